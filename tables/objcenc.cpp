#include "tables/objcenc.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Internal errors of the encoder.
constexpr int32_t ie_ordinal_size_without_encoding = 2009081502;
constexpr int32_t ie_object_kind_without_encoding = 2009081509;
constexpr int32_t ie_routine_definition_encoded = 2009081511;
constexpr int32_t ie_variant_offset_mismatch = 2009081601;
constexpr int32_t ie_objc_class_body_failed = 2009081702;
constexpr int32_t ie_variant_stack_empty = 2009081805;
constexpr int32_t ie_kind_without_encoding = 2009150812;
// ... and of the encodability check.
constexpr int32_t ie_object_kind_not_checkable = 2009081709;
constexpr int32_t ie_kind_not_checkable = 2009170812;

// The deepest nesting level: records and objects are named only.
constexpr int32_t named_only_level = 2;

int32_t next_level(int32_t level) { return level < named_only_level ? level + 1 : named_only_level; }

// The name a structure is given in an encoding: the type's qualified name,
// "?" for an anonymous type.
std::string struct_name_of(const tdef* def) {
  return def->type_symbol != nullptr ? def->qualified_type_name() : std::string("?");
}

// The name an Objective-C class has in its runtime metadata.
std::string objc_class_name_of(const tobjectdef* def) {
  return def->external_name != nullptr ? *def->external_name : def->struct_real_name;
}

// The type of the type symbol of that name in the unit OBJC; nil when the
// unit or the name is absent.
const tdef* objc_unit_type(std::string_view name) {
  tsym* sym = lookup_unit_type("OBJC", name, false);
  return sym != nullptr ? static_cast<ttypesym*>(sym)->type_def : nullptr;
}

bool is_objc_unit_type(const tdef* def, std::string_view name) {
  const tdef* predefined = objc_unit_type(name);
  return predefined != nullptr && predefined == def;
}

// The system unit's record TVARDATA, which describes the storage of a
// Variant; nil while the system unit or the record is absent.
trecorddef* variant_layout_record() {
  if (system_unit_symtable == nullptr) return nullptr;
  tsym* sym = lookup_system_type_if_present("TVARDATA");
  if (sym == nullptr) return nullptr;
  tdef* def = static_cast<ttypesym*>(sym)->type_def;
  return def != nullptr && def->kind == recorddef ? static_cast<trecorddef*>(def) : nullptr;
}

// The instance fields of a member table in declaration order.  Static
// fields live outside the instances and have no place in their layout.
std::vector<tfieldvarsym*> instance_fields_of(TSymtable* table) {
  std::vector<tfieldvarsym*> fields;
  if (table == nullptr) return fields;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != fieldvarsym || sym->sym_options.contains(sp_static))
      continue;
    fields.push_back(static_cast<tfieldvarsym*>(sym));
  }
  return fields;
}

bool is_bit_packed_table(TSymtable* table) {
  const auto* record_table = dynamic_cast<const tabstractrecordsymtable*>(table);
  return record_table != nullptr && record_table->is_bit_packed();
}

// The member table of a record or object definition.
TSymtable* member_table_of(tdef* def) {
  return static_cast<tabstractrecorddef*>(def)->member_table;
}

// A record or object: named only at the deepest level, else its body.
bool encode_structure(tdef* def, int32_t level, std::string& encoding, tdef*& failing_def) {
  if (level == named_only_level) {
    encoding += "{" + struct_name_of(def) + "}";
    return true;
  }
  return objc_encode_record_body(struct_name_of(def), member_table_of(def), encoding, failing_def);
}

bool fail_with(tdef* def, tdef*& failing_def) {
  failing_def = def;
  return false;
}

// "c", "s", "i", "q" by the byte size, upper case for unsigned types.
void append_ordinal(tdef* def, std::string& encoding) {
  char code;
  switch (def->byte_size()) {
    case 1:
      code = 'c';
      break;
    case 2:
      code = 's';
      break;
    case 4:
      code = 'i';
      break;
    case 8:
      code = 'q';
      break;
    default:
      report_internal_error(ie_ordinal_size_without_encoding);
  }
  if (!def_is_signed(def)) code = static_cast<char>(code - 'a' + 'A');
  encoding += code;
}

// A bit-packed array is described as one byte per eight elements,
// whatever the bit size of an element: the runtime reads the description
// that way.
int64_t bit_packed_array_bytes(const tarraydef* def) {
  const uint64_t count = static_cast<uint32_t>(def->element_count());
  return static_cast<int64_t>((count + 7) / 8);
}

bool encode_array(tarraydef* def, std::string& encoding, tdef*& failing_def) {
  // The values of an array of const are described one by one by the
  // caller; the array itself adds nothing.
  if (def_is_array_of_const(def)) return true;
  if (def_is_special_array(def)) return fail_with(def, failing_def);
  if (def_is_bitpacked_array(def)) {
    encoding += "[" + std::to_string(bit_packed_array_bytes(def)) + "C]";
    return true;
  }
  encoding += "[" + std::to_string(static_cast<uint32_t>(def->element_count()));
  if (!objc_type_encoding_build(def->element_def, 0, false, encoding, failing_def)) return false;
  encoding += "]";
  return true;
}

bool encode_pointer(tpointerdef* def, int32_t level, std::string& encoding, tdef*& failing_def) {
  if (def_is_pchar(def)) {
    encoding += "*";
  } else if (is_objc_unit_type(def, "ID")) {
    encoding += "@";
  } else if (is_objc_unit_type(def, "SEL")) {
    encoding += ":";
  } else if (is_objc_unit_type(def, "POBJC_CLASS")) {
    encoding += "#";
  } else {
    encoding += "^";
    return objc_type_encoding_build(def->pointed_def, next_level(level), false, encoding,
                                    failing_def);
  }
  return true;
}

bool encode_class_reference(tclassrefdef* def, int32_t level, std::string& encoding,
                            tdef*& failing_def) {
  encoding += "^";
  const int32_t target_level = next_level(level);
  if (is_objc_class_ref_def(def)) {
    auto* class_def = static_cast<tobjectdef*>(def->pointed_def);
    const std::string name = objc_class_name_of(class_def);
    if (target_level == named_only_level) {
      encoding += "{" + name + "}";
      return true;
    }
    // Whoever asks for the encoding of an Objective-C class reference has
    // checked the class's fields already.
    if (!objc_encode_record_body(name, class_def->member_table, encoding, failing_def))
      report_internal_error(ie_objc_class_body_failed);
    return true;
  }
  // Other class references point to a class table the runtime knows
  // nothing about: an opaque structure.
  encoding += "{" + struct_name_of(def);
  if (target_level != named_only_level) encoding += "=";
  encoding += "}";
  return true;
}

bool encode_object(tobjectdef* def, int32_t level, std::string& encoding, tdef*& failing_def) {
  switch (def->object_kind) {
    case odt_objcclass:
    case odt_objcprotocol:
      encoding += "@";
      return true;
    case odt_interfacecorba:
      encoding += "^{" + struct_name_of(def) + "=}";
      return true;
    case odt_class:
    case odt_helper:
      // A reference to an instance: the instance named only.
      encoding += "^{" + struct_name_of(def) + "}";
      return true;
    case odt_object:
    case odt_cppclass:
      return encode_structure(def, level, encoding, failing_def);
    case odt_interfacecom:
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_dispinterface:
      return fail_with(def, failing_def);
    case odt_none:
    case odt_objccategory:
    case odt_javaclass:
    case odt_interfacejava:
      break;
  }
  report_internal_error(ie_object_kind_without_encoding);
}

}  // namespace

// ---------------------------------------------------------------------------
// Building encodings

bool objc_type_encoding_of_def(tdef* def, std::string& encoding, tdef*& failing_def) {
  encoding.clear();
  failing_def = nullptr;
  return objc_type_encoding_build(def, 0, false, encoding, failing_def);
}

bool objc_type_encoding_build(tdef* def, int32_t level, bool bitpacked, std::string& encoding,
                              tdef*& failing_def) {
  switch (def->kind) {
    case orddef:
    case enumdef:
      if (def_is_void(def)) {
        encoding += "v";
      } else if (bitpacked) {
        encoding += "b" + std::to_string(def->size_in_bits());
      } else if (def_is_boolean(def) && def->byte_size() == 1) {
        encoding += "B";
      } else {
        append_ordinal(def, encoding);
      }
      return true;
    case floatdef:
      switch (static_cast<tfloatdef*>(def)->float_kind) {
        case s32real:
          encoding += "f";
          return true;
        case s64real:
          encoding += "d";
          return true;
        default:
          encoding += "!";
          return fail_with(def, failing_def);
      }
    case pointerdef:
      return encode_pointer(static_cast<tpointerdef*>(def), level, encoding, failing_def);
    case arraydef:
      return encode_array(static_cast<tarraydef*>(def), encoding, failing_def);
    case recorddef:
      return encode_structure(def, level, encoding, failing_def);
    case stringdef: {
      const auto* string_def = static_cast<tstringdef*>(def);
      if (string_def->string_kind != st_shortstring) return fail_with(def, failing_def);
      encoding += "[" + std::to_string(string_def->max_length + 1) + "C]";
      return true;
    }
    case setdef: {
      const std::string bytes = "[" + std::to_string(def->byte_size()) + "C]";
      // A set that a routine of the C calling convention receives by value
      // travels like a structure around its bytes ("{?=[4C]}"); one it
      // receives by reference is the bytes alone ("[32C]").
      if (parameter_manager->passes_parameter_by_reference(vs_value, def, pocall_cdecl))
        encoding += bytes;
      else
        encoding += "{?=" + bytes + "}";
      return true;
    }
    case formaldef:
      encoding += "^v";
      return true;
    case procvardef:
      encoding += def_is_block_type(def) ? "@?" : "^?";
      return true;
    case classrefdef:
      return encode_class_reference(static_cast<tclassrefdef*>(def), level, encoding,
                                    failing_def);
    case variantdef: {
      trecorddef* layout = variant_layout_record();
      if (layout == nullptr) return fail_with(def, failing_def);
      return encode_structure(layout, level, encoding, failing_def);
    }
    case objectdef:
      return encode_object(static_cast<tobjectdef*>(def), level, encoding, failing_def);
    case errordef:
    case filedef:
    case undefineddef:
      return fail_with(def, failing_def);
    case procdef:
      report_internal_error(ie_routine_definition_encoded);
    default:
      report_internal_error(ie_kind_without_encoding);
  }
}

bool objc_encode_record_body(std::string_view name, TSymtable* record_table,
                             std::string& encoding, tdef*& failing_def) {
  const bool bitpacked = is_bit_packed_table(record_table);
  const std::vector<tfieldvarsym*> fields = instance_fields_of(record_table);

  // The first field opens a variant part only when another field that
  // starts a variant lies at the same offset; any other field opens an
  // alternative exactly when it starts a variant.
  bool first_opens_variant = false;
  if (!fields.empty()) {
    for (std::size_t i = 1; i < fields.size(); ++i) {
      if (fields[i]->var_options.contains(vo_is_first_field) &&
          fields[i]->field_offset == fields[0]->field_offset) {
        first_opens_variant = true;
        break;
      }
    }
  }

  encoding += "{";
  encoding += name;
  encoding += "=";
  // The fields that opened the enclosing variant levels, innermost last.
  std::vector<const tfieldvarsym*> open_variants;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const tfieldvarsym* field = fields[i];
    const bool opens_alternative =
        i == 0 ? first_opens_variant : field->var_options.contains(vo_is_first_field);
    if (opens_alternative) {
      if (open_variants.empty() || open_variants.back()->field_offset < field->field_offset) {
        // A new union, its first alternative an anonymous structure.
        encoding += "(?={?=";
        open_variants.push_back(field);
      } else {
        // Close the nested variant parts this field lies before.
        while (field->field_offset < open_variants.back()->field_offset) {
          encoding += "})";
          open_variants.pop_back();
          if (open_variants.empty()) report_internal_error(ie_variant_stack_empty);
        }
        if (field->field_offset != open_variants.back()->field_offset)
          report_internal_error(ie_variant_offset_mismatch);
        // The next alternative of the same union.
        encoding += "}{?=";
      }
    }
    if (!objc_type_encoding_build(field->var_type, 1, bitpacked, encoding, failing_def))
      return false;
  }
  for (std::size_t i = 0; i < open_variants.size(); ++i) encoding += "})";
  encoding += "}";
  return true;
}

// ---------------------------------------------------------------------------
// Encodability

bool objc_def_is_encodable(tdef* def, tdef*& failing_def) {
  failing_def = nullptr;
  return objc_def_is_encodable_at(def, 0, failing_def);
}

bool objc_def_is_encodable_at(tdef* def, int32_t level, tdef*& failing_def) {
  switch (def->kind) {
    case orddef:
    case enumdef:
    case formaldef:
    case setdef:
    case procvardef:
      return true;
    case arraydef: {
      auto* array_def = static_cast<tarraydef*>(def);
      if (def_is_array_of_const(def) || def_is_bitpacked_array(def)) return true;
      if (def_is_special_array(def)) return fail_with(def, failing_def);
      return objc_def_is_encodable_at(array_def->element_def, 0, failing_def);
    }
    case pointerdef:
      return objc_def_is_encodable_at(static_cast<tpointerdef*>(def)->pointed_def,
                                      next_level(level), failing_def);
    case recorddef:
      if (level == named_only_level) return true;
      return objc_fields_are_encodable(member_table_of(def), level, failing_def);
    case stringdef:
      if (static_cast<tstringdef*>(def)->string_kind == st_shortstring) return true;
      return fail_with(def, failing_def);
    case floatdef: {
      const tfloattype float_kind = static_cast<tfloatdef*>(def)->float_kind;
      if (float_kind == s32real || float_kind == s64real) return true;
      return fail_with(def, failing_def);
    }
    case objectdef: {
      auto* object_def = static_cast<tobjectdef*>(def);
      switch (object_def->object_kind) {
        case odt_interfacecom:
        case odt_interfacecom_property:
        case odt_interfacecom_function:
        case odt_dispinterface:
          return fail_with(def, failing_def);
        case odt_interfacecorba:
        case odt_objcclass:
        case odt_objcprotocol:
        // Classes and helpers are references: the instance is named only.
        case odt_class:
        case odt_helper:
          return true;
        case odt_object:
        case odt_cppclass:
          if (level == named_only_level) return true;
          return objc_fields_are_encodable(object_def->member_table, level, failing_def);
        case odt_none:
        case odt_objccategory:
        case odt_javaclass:
        case odt_interfacejava:
          break;
      }
      report_internal_error(ie_object_kind_not_checkable);
    }
    case classrefdef: {
      if (!is_objc_class_ref_def(def)) return true;
      const int32_t target_level = next_level(level);
      if (target_level == named_only_level) return true;
      auto* class_def = static_cast<tobjectdef*>(static_cast<tclassrefdef*>(def)->pointed_def);
      return objc_fields_are_encodable(class_def->member_table, target_level, failing_def);
    }
    case variantdef: {
      // Even the named form needs the layout record's name.
      trecorddef* layout = variant_layout_record();
      if (layout == nullptr) return fail_with(def, failing_def);
      if (level == named_only_level) return true;
      return objc_fields_are_encodable(layout->member_table, level, failing_def);
    }
    case procdef:
    case errordef:
    case filedef:
    case undefineddef:
      return fail_with(def, failing_def);
    default:
      report_internal_error(ie_kind_not_checkable);
  }
}

bool objc_fields_are_encodable(TSymtable* record_table, int32_t level, tdef*& failing_def) {
  // A body gives its fields level 1, as the encoder does; asked at level 2
  // the fields are examined at level 2.
  const int32_t field_level = level < 1 ? 1 : level;
  for (const tfieldvarsym* field : instance_fields_of(record_table)) {
    if (!objc_def_is_encodable_at(field->var_type, field_level, failing_def)) return false;
  }
  return true;
}
