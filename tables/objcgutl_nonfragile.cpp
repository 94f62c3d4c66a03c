// The records of the non-fragile Objective-C ABI: protocols with their
// method-type lists, categories, classes and metaclasses with their
// read-only parts, instance-variable offsets and lists, and the module's
// class and category lists.

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "nodes/nobjc.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/objcenc.h"
#include "tables/objcgutl.h"
#include "tables/objcgutl_impl.h"

namespace {

std::unique_ptr<ttai_typedconstbuilder> builder_with(ttcasmlistoptions options) {
  return objc_new_builder(options);
}

// Refers to a data symbol by name alone, so a record can point to one that is written later or
// that another module defines.
TAsmSymbol* referenced_symbol(const std::string& name) {
  return current_asm_data->reference_symbol(name, AT_DATA);
}

// Whether the runtime must set the class or category up when the program
// loads: it has a class method "load".
bool is_non_lazy(tobjectdef* def) {
  // Looks only at the member table of the type itself and does not walk the parent chain.
  if (def->member_table == nullptr) return false;
  // The table is searched by the upper-case name, which finds candidates whatever their spelling.
  // The selector test in the loop is exact, so an instance method, or a class method whose
  // selector is "load:", does not count.
  tsym* sym = def->member_table->find_symbol("LOAD");
  if (sym == nullptr || sym->kind != procsym) return false;
  const tprocdeflist& overloads = static_cast<tprocsym*>(sym)->overloads;
  for (int32_t i = 0; i < overloads.count(); ++i) {
    tprocdef* routine = overloads.item_at(i);
    if (routine->proc_options.contains(po_classmethod) && objc_message_name(routine) == "load")
      return true;
  }
  return false;
}

// The binding of a field's offset variable: visible to other modules
// unless the field is private.
TAsmsymbind ivar_offset_bind(const tfieldvarsym* field) {
  // A subclass in another module may use a protected field and then needs to link against its
  // offset variable, so protected binds like public.
  switch (field->visibility) {
    case vis_protected:
    case vis_strictprotected:
    case vis_public:
      return AB_GLOBAL;
    default:
      return AB_PRIVATE_EXTERN;
  }
}

}  // namespace

tobjcrttiwriter_nonfragile::tobjcrttiwriter_nonfragile() : tobjcrttiwriter(true) {}

// The reference is made on first use and kept, so all class and metaclass records share one
// symbol. The Objective-C runtime library defines it.
TAsmSymbol* tobjcrttiwriter_nonfragile::cache_symbol() {
  if (empty_cache_symbol == nullptr)
    empty_cache_symbol = referenced_symbol(target_info.c_prefix + "_objc_empty_cache");
  return empty_cache_symbol;
}

// The systems listed get null, which the class records turn into a nil field. Any other system
// gets a reference that is made once and kept like the one for the cache.
TAsmSymbol* tobjcrttiwriter_nonfragile::vtable_symbol() {
  switch (target_info.system) {
    case system_arm_ios:
    case system_aarch64_ios:
    case system_aarch64_darwin:
    case system_i386_iphonesim:
    case system_x86_64_iphonesim:
    case system_aarch64_iphonesim:
      return nullptr;
    default:
      break;
  }
  if (empty_vtable_symbol == nullptr)
    empty_vtable_symbol = referenced_symbol(target_info.c_prefix + "_objc_empty_vtable");
  return empty_vtable_symbol;
}

// Writes the lists the protocol points to, then the method types, the protocol record and last a
// pointer to that record in the protocol list section. The label returned is that of the record,
// not of the pointer.
void tobjcrttiwriter_nonfragile::write_protocol(TAsmList& list, tobjectdef* protocol,
                                                TAsmSymbol*& label) {
  TAsmSymbol* protocol_list = write_protocol_list(list, protocol);
  TAsmSymbol* required_instance = nullptr;
  TAsmSymbol* optional_instance = nullptr;
  TAsmSymbol* required_class = nullptr;
  TAsmSymbol* optional_class = nullptr;
  write_protocol_method_lists(list, protocol, required_instance, optional_instance,
                              required_class, optional_class);

  // The type encodings of all methods, in the order of the four lists.
  std::vector<tprocdef*> methods;
  // The outer loop splits required from optional and the inner one instance from class methods. A
  // required instance method a, an optional instance method b and a required class method c
  // therefore give a, c, b. The encodings carry no names, so their position alone ties them to the
  // methods, and the address fields of the record below follow the same order.
  for (bool optional : {false, true})
    for (bool class_methods : {false, true})
      for (tprocdef* routine : objc_own_methods(protocol, class_methods))
        if (routine->proc_options.contains(po_optional) == optional) methods.push_back(routine);
  TAsmSymbol* method_types = nullptr;
  if (!methods.empty()) {
    std::unique_ptr<ttai_typedconstbuilder> builder =
        builder_with(ttcasmlistoptions{tcalo_new_section});
    // The count is part of the type name because the layout depends on it: a list of three gets a
    // name ending in $3 and cannot be taken for a list of another length.
    objc_open_record(*builder, "$objc_prot_ext_methods$" + std::to_string(methods.size()));
    for (tprocdef* routine : methods)
      objc_emit_var_type(*builder, objc_method_type_encoding(routine));
    method_types = objc_finish_record(list, *builder,
                                      protocol->type_info_label(objcprotocolmethodstypelist),
                                      AB_LOCAL, sec_objc_const, "OBJC_PROTOCOL_METHOD_TYPES", 4,
                                      nullptr);
  }

  // The layout is the one declared in the unit OBJC, so the items emitted below must match its
  // fields in number, order and size.
  tdef* record = objc_unit_type("OBJC_PROTOCOL");
  // A protocol may be written by every module that uses it. Weak definitions let the linker keep
  // one of them without reporting duplicates.
  std::unique_ptr<ttai_typedconstbuilder> builder =
      builder_with(ttcasmlistoptions{tcalo_new_section, tcalo_weak});
  builder->open_named_aggregate(record);
  builder->emit_item(tai_const::create_null_data_address(), objc_unit_type("ID"));
  objc_emit_class_name(*builder, objc_name(protocol));
  objc_emit_address(*builder, protocol_list, nullptr);
  objc_emit_address(*builder, required_instance, nullptr);
  objc_emit_address(*builder, required_class, nullptr);
  objc_emit_address(*builder, optional_instance, nullptr);
  objc_emit_address(*builder, optional_class, nullptr);
  objc_emit_nil(*builder);
  // Taken from the declared record, so it follows the pointer size of the target, unlike the
  // constant in the category record.
  objc_emit_u32(*builder, record->byte_size());
  objc_emit_u32(*builder, 0);
  objc_emit_address(*builder, method_types, nullptr);
  objc_emit_nil(*builder);
  objc_emit_nil(*builder);
  builder->close_named_aggregate(record);
  // Only a minimum version that is set and below 10.6 chooses the coalesced section: 10.5 does,
  // 10.6 does not, and with no minimum set the plain data section is used.
  const bool old_macos =
      minimum_macos_version.has_name() && minimum_macos_version.compare_with(10, 6, 0) < 0;
  TAsmSymbol* symbol = current_asm_data->declare_symbol(
      protocol->type_info_label(objcclassrtti), AB_PRIVATE_EXTERN, AT_DATA, record);
  list.append_list(*builder->finished_list(symbol, record,
                                           old_macos ? sec_data_coalesced : sec_data,
                                           "_OBJC_PROTOCOL", 4));

  // The runtime finds protocols by walking this section, not through a symbol. Nothing refers to
  // the entry by name, so the linker would drop it without tcalo_no_dead_strip.
  std::unique_ptr<ttai_typedconstbuilder> entry =
      builder_with(ttcasmlistoptions{tcalo_new_section, tcalo_no_dead_strip, tcalo_weak});
  objc_emit_address(*entry, symbol, record);
  // The entry takes the metaclass kind of label so that its name differs from that of the record,
  // which has the class kind.
  TAsmSymbol* entry_symbol = current_asm_data->declare_symbol(
      protocol->type_info_label(objcmetartti), AB_PRIVATE_EXTERN, AT_DATA, void_pointer);
  list.append_list(
      *entry->finished_list(entry_symbol, void_pointer, sec_objc_protolist, "_OBJC_PROTOLIST", 4));
  label = symbol;
}

// The record needs no protection from dead stripping of its own, because the category list written
// at the end is kept and points to it.
void tobjcrttiwriter_nonfragile::write_category(TAsmList& list, tobjectdef* category,
                                                TAsmSymbol*& label, tdef*& record_def) {
  TAsmSymbol* instance_methods = write_method_list(list, category, false);
  TAsmSymbol* class_methods = write_method_list(list, category, true);
  TAsmSymbol* protocol_list = write_protocol_list(list, category);
  std::unique_ptr<ttai_typedconstbuilder> builder =
      builder_with(ttcasmlistoptions{tcalo_new_section});
  objc_open_record(*builder, "$objc_nf_category$");
  objc_emit_class_name(*builder, objc_name(category));
  // The class is reached through its symbol, which may belong to another module. A category
  // without a parent gets nil.
  objc_emit_address(*builder,
                    category->parent_def != nullptr
                        ? referenced_symbol(category->parent_def->type_info_label(objcclassrtti))
                        : nullptr,
                    nullptr);
  objc_emit_address(*builder, instance_methods, nullptr);
  objc_emit_address(*builder, class_methods, nullptr);
  objc_emit_address(*builder, protocol_list, nullptr);
  objc_emit_nil(*builder);
  objc_emit_nil(*builder);
  // With 8-byte pointers the seven pointers above take 56 bytes and the two 32-bit words 8,
  // together 64.
  objc_emit_s32(*builder, 64);
  objc_emit_s32(*builder, 0);
  label = objc_finish_record(list, *builder, category->type_info_label(objcclassrtti), AB_LOCAL,
                             sec_objc_const, "_OBJC_CATEGORY", 4, &record_def);
}

// Called twice for each class, once for the metaclass and once for the class. The flag chooses the
// sizes, the label kind and whether instance variables are listed; the caller passes the method
// list that fits.
TAsmSymbol* tobjcrttiwriter_nonfragile::write_class_ro_part(TAsmList& list,
                                                            tobjectdef* class_def,
                                                            bool metaclass,
                                                            TAsmSymbol* method_list,
                                                            TAsmSymbol* protocol_list,
                                                            TAsmSymbol* ivar_list) {
  // The bits add up: the metaclass of a hidden root class gets 1 + 2 + 16 = 19, and a visible
  // class with a parent gets 0.
  int64_t flags = 0;
  if (metaclass) flags |= 1;
  if (class_def->parent_def == nullptr) flags |= 2;
  if (objc_class_is_hidden(class_def)) flags |= 16;
  int64_t start = 0;
  int64_t size = 0;
  // A metaclass adds no variables of its own, so its data starts where it ends, at the size of
  // OBJC_OBJECT.
  if (metaclass) {
    size = objc_unit_type_size("OBJC_OBJECT");
    start = size;
  } else {
    size = class_def->member_table != nullptr ? class_def->member_table->data_size : 0;
    // The start is the offset of the first field the class declares itself, which relies on that
    // field having the lowest offset. With inherited data up to 8 and two 8-byte fields at 8 and
    // 16, start is 8 and size 24. Without own fields start equals size, an empty range.
    const std::vector<tfieldvarsym*> fields = objc_own_fields(class_def);
    start = fields.empty() ? size : fields.front()->field_offset;
  }
  std::unique_ptr<ttai_typedconstbuilder> builder =
      builder_with(ttcasmlistoptions{tcalo_new_section});
  objc_open_record(*builder, "$objc_nf_class_ro_part$");
  objc_emit_u32(*builder, flags);
  objc_emit_u32(*builder, start);
  objc_emit_u32(*builder, size);
  objc_emit_nil(*builder);
  objc_emit_class_name(*builder, objc_name(class_def));
  objc_emit_address(*builder, method_list, nullptr);
  objc_emit_address(*builder, protocol_list, nullptr);
  // The metaclass gets nil here whatever the caller passes.
  objc_emit_address(*builder, metaclass ? nullptr : ivar_list, nullptr);
  objc_emit_nil(*builder);
  objc_emit_nil(*builder);
  // The two parts of a class differ in label kind, so their symbols do not clash although both go
  // to the same section.
  return objc_finish_record(list, *builder,
                            class_def->type_info_label(metaclass ? objcmetarortti : objcclassrortti),
                            AB_LOCAL, sec_objc_const, "_OBJC_META_CLASS", 4, nullptr);
}

// Works in two passes: the first writes one offset variable for each field, the second the list
// that points to them. The runtime can move the fields of a class when its superclass has grown,
// and does so by changing these variables; that is why the list holds their addresses and not the
// offsets.
TAsmSymbol* tobjcrttiwriter_nonfragile::write_ivar_list(TAsmList& list, tobjectdef* class_def) {
  const std::vector<tfieldvarsym*> fields = objc_own_fields(class_def);
  if (fields.empty()) return nullptr;
  // Keeps what the second pass needs, so that neither the symbol nor the encoding has to be worked
  // out again.
  struct ivar {
    tfieldvarsym* field;
    TAsmSymbol* offset_symbol;
    std::string encoding;
  };
  std::vector<ivar> ivars;
  for (tfieldvarsym* field : fields) {
    std::string encoding;
    tdef* failing = nullptr;
    if (!objc_type_encoding_of_def(field->var_type, encoding, failing))
      report_internal_error(ie_objc_nf_ivar_not_encodable);
    std::unique_ptr<ttai_typedconstbuilder> builder =
        builder_with(ttcasmlistoptions{tcalo_new_section});
    // The variable is as wide as a pointer, matching the type ptr_uint_def it is declared with
    // below.
    objc_emit_uptr(*builder, field->field_offset);
    // With the prefix "_", field bar of class Foo gives _OBJC_IVAR_$_Foo.bar. Code that reads the
    // offset from another module links by this name, so its form is part of the ABI.
    const std::string name = target_info.c_prefix + "OBJC_IVAR_$_" + objc_name(class_def) + "." +
                             field->real_name;
    TAsmSymbol* symbol =
        current_asm_data->declare_symbol(name, ivar_offset_bind(field), AT_DATA, ptr_uint_def);
    list.append_list(
        *builder->finished_list(symbol, ptr_uint_def, sec_objc_const, "_OBJC_IVAR_OFFSETS", 4));
    ivars.push_back({field, symbol, encoding});
  }
  std::unique_ptr<ttai_typedconstbuilder> builder =
      builder_with(ttcasmlistoptions{tcalo_is_lab, tcalo_new_section, tcalo_no_dead_strip});
  objc_open_record(*builder, "$objc_nf_ivars$" + std::to_string(ivars.size()));
  // The list opens with the size of one entry and the number of entries, and a reader steps
  // through it by that size. The five items in the loop must therefore fill exactly one OBJC_IVAR:
  // with 8-byte pointers 3 * 8 + 2 * 4 = 32 bytes.
  objc_emit_u32(*builder, objc_unit_type_size("OBJC_IVAR"));
  objc_emit_u32(*builder, static_cast<int64_t>(ivars.size()));
  for (const ivar& one : ivars) {
    objc_emit_address(*builder, one.offset_symbol, ptr_uint_def);
    objc_emit_var_name(*builder, one.field->real_name);
    objc_emit_var_type(*builder, one.encoding);
    objc_emit_u32(*builder, one.field->var_type->natural_alignment());
    objc_emit_u32(*builder, one.field->var_type->byte_size());
  }
  return objc_finish_record_under_label(list, *builder, sec_objc_instance_vars,
                                        "_OBJC_INSTANCE_VARS", 4, nullptr);
}

// Works from the leaves up: the lists, the two read-only parts, the metaclass, then the class that
// points to it. Superclass and root are only referred to by name, so the order in which classes
// are written does not matter.
void tobjcrttiwriter_nonfragile::write_class(TAsmList& list, tobjectdef* class_def,
                                             TAsmSymbol*& label, tdef*& record_def) {
  // A class from the interface part of a unit can be subclassed elsewhere and must be linkable;
  // any other, or one without an owner, stays inside the linked image. Class and metaclass share
  // this binding.
  const TAsmsymbind bind = class_def->owner != nullptr &&
                                   class_def->owner->symtable_type == globalsymtable
                               ? AB_GLOBAL
                               : AB_PRIVATE_EXTERN;
  tobjectdef* superclass = class_def->parent_def;
  TAsmSymbol* protocol_list = write_protocol_list(list, class_def);
  TAsmSymbol* class_methods = write_method_list(list, class_def, true);
  TAsmSymbol* instance_methods = write_method_list(list, class_def, false);
  TAsmSymbol* ivars = write_ivar_list(list, class_def);
  // Both parts point to the same protocol list, while the instance variables go to the class part
  // alone.
  TAsmSymbol* meta_ro =
      write_class_ro_part(list, class_def, true, class_methods, protocol_list, nullptr);
  TAsmSymbol* class_ro =
      write_class_ro_part(list, class_def, false, instance_methods, protocol_list, ivars);
  const std::string class_name = class_def->type_info_label(objcclassrtti);
  const std::string meta_name = class_def->type_info_label(objcmetartti);

  std::unique_ptr<ttai_typedconstbuilder> meta =
      builder_with(ttcasmlistoptions{tcalo_new_section});
  objc_open_record(*meta, "$objc_nf_meta_class$");
  // The first field of every metaclass is the metaclass of the root class. For a root class this
  // is the record being written, which refers to itself before it is declared.
  objc_emit_address(*meta,
                    referenced_symbol(objc_root_class(class_def)->type_info_label(objcmetartti)),
                    nullptr);
  // The metaclass of a root class has the class itself as its superclass, not nil. With Derived
  // below Base, the metaclass of Derived points to the metaclass of Base, and that one to the
  // class Base. Messages to a root class can so fall back on its instance methods.
  objc_emit_address(*meta,
                    referenced_symbol(superclass != nullptr
                                          ? superclass->type_info_label(objcmetartti)
                                          : class_name),
                    nullptr);
  objc_emit_address(*meta, cache_symbol(), nullptr);
  objc_emit_address(*meta, vtable_symbol(), nullptr);
  objc_emit_address(*meta, meta_ro, nullptr);
  tdef* meta_def = nullptr;
  TAsmSymbol* meta_symbol = objc_finish_record(list, *meta, meta_name, bind, sec_objc_data,
                                               "_OBJC_CLASS", 4, &meta_def);

  // Unlike the metaclass, the class asks for no section of its own, so keep the two records next
  // to each other with nothing appended between them.
  std::unique_ptr<ttai_typedconstbuilder> builder = builder_with(ttcasmlistoptions{});
  objc_open_record(*builder, "$objc_nf_class$");
  objc_emit_address(*builder, meta_symbol, meta_def);
  // Here a root class does get nil, which ends the superclass chain.
  objc_emit_address(*builder,
                    superclass != nullptr
                        ? referenced_symbol(superclass->type_info_label(objcclassrtti))
                        : nullptr,
                    nullptr);
  objc_emit_address(*builder, cache_symbol(), nullptr);
  objc_emit_address(*builder, vtable_symbol(), nullptr);
  objc_emit_address(*builder, class_ro, nullptr);
  label = objc_finish_record(list, *builder, class_name, bind, sec_objc_data, "_OBJC_CLASS", 4,
                             &record_def);
}

// A module without classes and categories gets no lists at all.
void tobjcrttiwriter_nonfragile::write_class_and_category_lists(TAsmList& list) {
  if (class_defs.empty() && category_defs.empty()) return;
  // Writes one array of addresses for the definitions that pass the filter. An empty selection
  // writes nothing, so a module in which no class has a "load" method gets no non-lazy list.
  auto write_array = [&](const std::vector<tobjectdef*>& defs, bool non_lazy_only,
                         const std::string& base_name, TAsmSectiontype section) {
    std::vector<tobjectdef*> listed;
    for (tobjectdef* def : defs)
      if (!non_lazy_only || is_non_lazy(def)) listed.push_back(def);
    if (listed.empty()) return;
    std::unique_ptr<ttai_typedconstbuilder> builder =
        builder_with(ttcasmlistoptions{tcalo_new_section, tcalo_no_dead_strip});
    objc_open_record(*builder, "");
    // The entries use the symbol names from write_class and write_category, so both must go on
    // declaring their records under the objcclassrtti label.
    for (tobjectdef* def : listed)
      objc_emit_address(*builder, referenced_symbol(def->type_info_label(objcclassrtti)), nullptr);
    const std::string name = target_asm.label_prefix + base_name;
    // The same text serves as symbol and as section name, which keeps the four arrays apart.
    objc_finish_record(list, *builder, name, AB_LOCAL, section, name, 4, nullptr);
  };
  // The non-lazy lists repeat entries of the full ones and do not replace them: of three classes,
  // one with a "load" method, three go to the class list and that one also to the non-lazy list.
  write_array(class_defs, false, "_OBJC_LABEL_CLASS_$", sec_objc_classlist);
  write_array(class_defs, true, "_OBJC_LABEL_NONLAZY_CLASS_$", sec_objc_nlclasslist);
  write_array(category_defs, false, "_OBJC_LABEL_CATEGORY_$", sec_objc_catlist);
  write_array(category_defs, true, "_OBJC_LABEL_NONLAZY_CATEGORY_$", sec_objc_nlcatlist);
}
