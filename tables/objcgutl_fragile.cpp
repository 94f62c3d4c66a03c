// The records of the fragile (old) Objective-C ABI: protocols with their
// extensions, categories, classes with their metaclasses and
// instance-variable lists, and the module's symbol table and module record.

#include <memory>
#include <set>
#include <string>

#include "asmlists/aasmtai.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symvar.h"
#include "tables/objcenc.h"
#include "tables/objcgutl.h"
#include "tables/objcgutl_impl.h"

namespace {

// Every block of this ABI gets a section of its own that stays.
std::unique_ptr<ttai_typedconstbuilder> fragile_builder() {
  // Each call hands out a fresh builder for one record, so a method that writes two records, such
  // as a metaclass and its class, takes two.
  return objc_new_builder(ttcasmlistoptions{tcalo_new_section, tcalo_no_dead_strip});
}

// This is or-ed into the flag word of both records of a class, so a hidden class carries 0x20001
// and its metaclass 0x20002.
constexpr int64_t hidden_class_flag = 0x20000;

}  // namespace

tobjcrttiwriter_fragile::tobjcrttiwriter_fragile() : tobjcrttiwriter(false) {}

// The blocks a protocol points to are written first, because the record can only hold symbols that
// are already known. The order is the adopted protocols, the method lists, the extension if there
// is one, then the record itself, whose label goes back to the caller.
void tobjcrttiwriter_fragile::write_protocol(TAsmList& list, tobjectdef* protocol,
                                             TAsmSymbol*& label) {
  TAsmSymbol* protocol_list = write_protocol_list(list, protocol);
  TAsmSymbol* required_instance = nullptr;
  TAsmSymbol* optional_instance = nullptr;
  TAsmSymbol* required_class = nullptr;
  TAsmSymbol* optional_class = nullptr;
  write_protocol_method_lists(list, protocol, required_instance, optional_instance,
                              required_class, optional_class);
  // Optional methods have no slot in the protocol record and are reached through the extension.
  // Without any, no extension is written and the first field of the protocol record becomes nil.
  TAsmSymbol* extension = nullptr;
  if (optional_instance != nullptr || optional_class != nullptr) {
    std::unique_ptr<ttai_typedconstbuilder> builder = fragile_builder();
    objc_open_record(*builder, "$objc_fr_protocol_ext$");
    // This equals the size of the extension with 4-byte pointers: this word and the three pointers
    // after it make 4 * 4 = 16. A field added below has to be counted here too.
    objc_emit_u32(*builder, 16);
    objc_emit_address(*builder, optional_instance, nullptr);
    objc_emit_address(*builder, optional_class, nullptr);
    objc_emit_nil(*builder);
    extension = objc_finish_record_under_label(list, *builder, sec_objc_protocol_ext,
                                               "_OBJC_PROTOCOLEXT", 4, nullptr);
  }
  std::unique_ptr<ttai_typedconstbuilder> builder = fragile_builder();
  objc_open_record(*builder, "$objc_fr_protocol$");
  objc_emit_address(*builder, extension, nullptr);
  objc_emit_class_name(*builder, objc_name(protocol));
  objc_emit_address(*builder, protocol_list, nullptr);
  objc_emit_address(*builder, required_instance, nullptr);
  objc_emit_address(*builder, required_class, nullptr);
  label = objc_finish_record_under_label(list, *builder, sec_objc_protocol, "_OBJC_PROTOCOL", 4,
                                         nullptr);
}

// A category names its class by a string and not by a symbol, so the record can be written whether
// or not the class is in this module. The nonfragile writer refers to the class symbol instead.
void tobjcrttiwriter_fragile::write_category(TAsmList& list, tobjectdef* category,
                                             TAsmSymbol*& label, tdef*& record_def) {
  TAsmSymbol* instance_methods = write_method_list(list, category, false);
  TAsmSymbol* class_methods = write_method_list(list, category, true);
  TAsmSymbol* protocol_list = write_protocol_list(list, category);
  std::unique_ptr<ttai_typedconstbuilder> builder = fragile_builder();
  objc_open_record(*builder, "$objc_fr_category$");
  objc_emit_class_name(*builder, objc_name(category));
  // A category without a parent gets the address of an empty string here, not nil.
  objc_emit_class_name(*builder, category->parent_def != nullptr
                                     ? objc_name(category->parent_def)
                                     : std::string());
  objc_emit_address(*builder, instance_methods, nullptr);
  objc_emit_address(*builder, class_methods, nullptr);
  objc_emit_address(*builder, protocol_list, nullptr);
  // Seven fields of 4 bytes, this one and the zero after it included, give 28.
  objc_emit_u32(*builder, 28);
  objc_emit_u32(*builder, 0);
  label = objc_finish_record(list, *builder, category->type_info_label(objcclassrtti), AB_LOCAL,
                             sec_objc_category, "_OBJC_CATEGORY", 4, &record_def);
}

// The lists come first, then the metaclass, then the class, whose first field needs the metaclass
// symbol. Both records point to the same protocol list. Class methods hang on the metaclass and
// instance methods on the class.
void tobjcrttiwriter_fragile::write_class(TAsmList& list, tobjectdef* class_def,
                                          TAsmSymbol*& label, tdef*& record_def) {
  const int64_t hidden = objc_class_is_hidden(class_def) ? hidden_class_flag : 0;
  tobjectdef* superclass = class_def->parent_def;
  TAsmSymbol* protocol_list = write_protocol_list(list, class_def);
  TAsmSymbol* class_methods = write_method_list(list, class_def, true);
  TAsmSymbol* instance_methods = write_method_list(list, class_def, false);
  TAsmSymbol* ivars = write_ivar_list(list, class_def);

  std::unique_ptr<ttai_typedconstbuilder> meta = fragile_builder();
  objc_open_record(*meta, "$objc_fr_meta_class$");
  // The first field holds the name of the root class, not an address. A class without a parent is
  // its own root, so its metaclass names the class itself.
  objc_emit_class_name(*meta, objc_name(objc_root_class(class_def)));
  if (superclass != nullptr)
    objc_emit_class_name(*meta, objc_name(superclass));
  else
    objc_emit_nil(*meta);
  objc_emit_class_name(*meta, objc_name(class_def));
  objc_emit_u32(*meta, 0);
  // The low bits tell the two records apart: 2 for the metaclass here, 1 for the class below.
  objc_emit_u32(*meta, hidden | 2);
  // The metaclass record has twelve fields of 4 bytes, which makes 48. The class record below has
  // the same twelve slots, but holds the instance size at this place.
  objc_emit_u32(*meta, 48);
  objc_emit_u32(*meta, 0);
  objc_emit_address(*meta, class_methods, nullptr);
  // The class record has its instance-variable list in this slot; a metaclass has none, and a
  // 32-bit zero fills the 4-byte pointer.
  objc_emit_u32(*meta, 0);
  objc_emit_address(*meta, protocol_list, nullptr);
  objc_emit_u32(*meta, 0);
  objc_emit_u32(*meta, 0);
  tdef* meta_def = nullptr;
  TAsmSymbol* meta_symbol =
      objc_finish_record(list, *meta, class_def->type_info_label(objcmetartti), AB_LOCAL,
                         sec_objc_meta_class, "_OBJC_META_CLASS", 4, &meta_def);

  std::unique_ptr<ttai_typedconstbuilder> builder = fragile_builder();
  objc_open_record(*builder, "$objc_fr_class$");
  objc_emit_address(*builder, meta_symbol, meta_def);
  if (superclass != nullptr)
    objc_emit_class_name(*builder, objc_name(superclass));
  else
    objc_emit_nil(*builder);
  objc_emit_class_name(*builder, objc_name(class_def));
  objc_emit_u32(*builder, 0);
  objc_emit_u32(*builder, hidden | 1);
  // The instance size comes from the member table; a class without one reports 0.
  objc_emit_u32(*builder, class_def->member_table != nullptr ? class_def->member_table->data_size
                                                             : 0);
  objc_emit_address(*builder, ivars, nullptr);
  objc_emit_address(*builder, instance_methods, nullptr);
  objc_emit_nil(*builder);
  objc_emit_address(*builder, protocol_list, nullptr);
  objc_emit_nil(*builder);
  objc_emit_nil(*builder);
  label = objc_finish_record(list, *builder, class_def->type_info_label(objcclassrtti), AB_LOCAL,
                             sec_objc_class, "_OBJC_CLASS", 4, &record_def);
}

// Appends the items straight to the list without a builder: a 32-bit count, then a name pointer, a
// type pointer and an offset for each field. With 4-byte pointers three fields take 4 + 3 * 12 =
// 40 bytes. A class with no fields of its own writes nothing and returns null, which the class
// record turns into nil.
TAsmSymbol* tobjcrttiwriter_fragile::write_ivar_list(TAsmList& list, tobjectdef* class_def) {
  const std::vector<tfieldvarsym*> fields = objc_own_fields(class_def);
  if (fields.empty()) return nullptr;
  // The section has to be open before the label is placed, and the label has to stand before the
  // count, as the class record points to the count.
  begin_section(list, sec_objc_instance_vars, "_OBJC_INSTANCE_VARS", 4);
  TAsmLabel* label = nullptr;
  current_asm_data->new_data_label(label);
  list.append_item(new tai_label(label));
  list.append_item(tai_const::create_int32(static_cast<int32_t>(fields.size())));
  for (tfieldvarsym* field : fields) {
    std::string encoding;
    tdef* failing = nullptr;
    // A field type without an encoding is an internal error at this stage, not a message about the
    // user's source.
    if (!objc_type_encoding_of_def(field->var_type, encoding, failing))
      report_internal_error(ie_objc_ivar_not_encodable);
    TAsmSymbol* name_label = nullptr;
    TAsmSymbol* type_label = nullptr;
    tdef* unused = nullptr;
    objc_string_entry(field->real_name, sp_objcvarnames, sec_objc_meth_var_names, name_label,
                      unused);
    objc_string_entry(encoding, sp_objcvartypes, sec_objc_meth_var_types, type_label, unused);
    list.append_item(tai_const::create_symbol_address(name_label));
    list.append_item(tai_const::create_symbol_address(type_label));
    // The offset is a plain number fixed at compile time, whereas the nonfragile list points to a
    // variable that holds it.
    list.append_item(tai_const::create_int32(field->field_offset));
  }
  return label;
}

// The module record is written even when the unit has no classes or categories; its symbol table
// pointer is then nil.
void tobjcrttiwriter_fragile::write_class_and_category_lists(TAsmList& list) {
  TAsmSymbol* symbols = nullptr;
  if (!class_defs.empty() || !category_defs.empty()) {
    std::unique_ptr<ttai_typedconstbuilder> builder = fragile_builder();
    objc_open_record(*builder, "");
    objc_emit_nil(*builder);
    objc_emit_nil(*builder);
    // The counts come from the definitions but the addresses from the record labels, so both must
    // have the same length. Two classes and one category give the counts 2 and 1 and then three
    // addresses, classes first; only the counts tell where the categories begin.
    objc_emit_u16(*builder, static_cast<int64_t>(class_defs.size()));
    objc_emit_u16(*builder, static_cast<int64_t>(category_defs.size()));
    for (std::size_t i = 0; i < class_record_labels.size(); ++i)
      objc_emit_address(*builder, class_record_labels[i], class_record_defs[i]);
    for (std::size_t i = 0; i < category_record_labels.size(); ++i)
      objc_emit_address(*builder, category_record_labels[i], category_record_defs[i]);
    symbols = objc_finish_record(list, *builder, target_asm.label_prefix + "_OBJC_SYMBOLS_$",
                                 AB_LOCAL, sec_objc_symbols, "_OBJC_SYMBOLS", 4, nullptr);
  }
  std::unique_ptr<ttai_typedconstbuilder> builder = fragile_builder();
  objc_open_record(*builder, "");
  objc_emit_uptr(*builder, 7);
  // The module record's four pointer-sized fields make 16 bytes when pointers have 4.
  objc_emit_uptr(*builder, 16);
  objc_emit_class_name(*builder, "");
  objc_emit_address(*builder, symbols, nullptr);
  objc_finish_record_under_label(list, *builder, sec_objc_module_info, "_OBJC_MODULE_INFO", 4,
                                 nullptr);

  // The classes these build on, which other modules define.
  std::set<std::string> referenced;
  // The set is shared by both loops below, so a parent used by two classes and a category gets a
  // single directive. Root classes and parentless categories pass null and are skipped.
  auto lazy_reference = [&](tobjectdef* def) {
    if (def == nullptr) return;
    const std::string name = objc_name(def);
    if (!referenced.insert(name).second) return;
    list.append_item(new tai_directive(asd_lazy_reference, ".objc_class_name_" + name));
  };
  for (tobjectdef* class_def : class_defs) lazy_reference(class_def->parent_def);
  for (tobjectdef* category : category_defs) lazy_reference(category->parent_def);
  // These are the definitions that the lazy references resolve to: a module that subclasses Foo
  // refers to .objc_class_name_Foo, and the module that writes Foo defines it. Both sides must
  // spell the prefix alike.
  for (tobjectdef* class_def : class_defs)
    list.append_item(tai_symbol::create_for_name_global_bind(
        ".objc_class_name_" + objc_name(class_def), AT_DATA, 0, nullptr));
  // The symbol joins the class name and the category name: category Bar on class Foo gives
  // .objc_category_name_Foo_Bar.
  for (tobjectdef* category : category_defs) {
    const std::string class_name =
        category->parent_def != nullptr ? objc_name(category->parent_def) : std::string();
    list.append_item(tai_symbol::create_for_name_global_bind(
        ".objc_category_name_" + class_name + "_" + objc_name(category), AT_DATA, 0, nullptr));
  }
}
