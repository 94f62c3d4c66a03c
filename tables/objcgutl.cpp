// The Objective-C metadata writers: the parts both ABIs share (pools of
// strings and references, method and protocol lists, the collection of the
// classes of a table) and the entry point.  The records of each ABI are in
// objcgutl_fragile.cpp and objcgutl_nonfragile.cpp.

#include "tables/objcgutl.h"

#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmtai.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/nodes/ncgmem.h"
#include "modules/fmodule.h"
#include "nodes/nobjc.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "tables/ngenutil.h"
#include "tables/objcgutl_impl.h"

// ---------------------------------------------------------------------------
// Shared helpers

std::unique_ptr<ttai_typedconstbuilder> objc_new_builder(ttcasmlistoptions options) {
  // The builder keeps only the compiler's own sections from being dropped
  // by the linker; a metadata block asked to stay gets a section of its
  // own instead, which nothing else shares.
  if (options.contains(tcalo_no_dead_strip)) {
    // For example, a request for tcalo_is_lab, tcalo_new_section and tcalo_no_dead_strip reaches
    // the builder as tcalo_is_lab and tcalo_new_section. The set is a by-value copy, so the
    // caller's options stay as they were.
    options.exclude(tcalo_no_dead_strip);
    options.include(tcalo_new_section);
  }
  return std::unique_ptr<ttai_typedconstbuilder>(
      typed_const_builder_class->create(ctor_tcb_create{}, options));
}

// Opens a record laid out with C field alignment, capped at the target's maximum C record
// alignment. Fields are then emitted in order, and the record must be closed through one of the
// objc_finish_record functions, which obtain its type. Callers with a variable number of entries
// put the count into the name, such as "$objc_method_list$3", because each count gives a different
// layout.
void objc_open_record(ttai_typedconstbuilder& builder, std::string_view name) {
  builder.open_record_on_the_fly(name, c_field_alignment, 1,
                                 static_cast<int8_t>(target_info.alignment.max_c_record_align));
}

// The integer helpers differ only in the type they hand to the builder, and that type fixes the
// width of the field in the record. They take a 64-bit value so that counts and sizes can be
// passed as they are; the value must fit the narrower type.
void objc_emit_u32(ttai_typedconstbuilder& builder, int64_t value) {
  builder.emit_ordinal(value, ulong_def);
}
void objc_emit_s32(ttai_typedconstbuilder& builder, int64_t value) {
  builder.emit_ordinal(value, longint_def);
}
void objc_emit_u16(ttai_typedconstbuilder& builder, int64_t value) {
  builder.emit_ordinal(value, word_def);
}
// Pointer-sized, so the field's width follows the target; the count of a protocol list is written
// this way.
void objc_emit_uptr(ttai_typedconstbuilder& builder, int64_t value) {
  builder.emit_ordinal(value, ptr_uint_def);
}
void objc_emit_nil(ttai_typedconstbuilder& builder) {
  builder.emit_item(tai_const::create_null_data_address(), void_pointer);
}

// A nil symbol becomes a nil pointer, so the result of a list writer that had nothing to write can
// be passed on unchecked. Without a type the address is emitted as an untyped pointer; with one,
// `def` must be the type of the data at the symbol, not a pointer to it.
void objc_emit_address(ttai_typedconstbuilder& builder, TAsmSymbol* symbol, tdef* def) {
  if (symbol == nullptr) {
    objc_emit_nil(builder);
  } else if (def == nullptr) {
    builder.emit_item(tai_const::create_symbol_address(symbol), void_pointer);
  } else {
    builder.begin_address(void_pointer);
    builder.finish_address_of_symbol(symbol, def);
  }
}

void objc_emit_string_address(ttai_typedconstbuilder& builder, std::string_view text,
                              TConstPoolType pool, TAsmSectiontype section) {
  TAsmSymbol* label = nullptr;
  tdef* def = nullptr;
  objc_string_entry(text, pool, section, label, def);
  // objc_string_entry hands back a pointer type, while objc_emit_address wants the type of the
  // data itself, hence the step to pointed_def. The cast holds because that function builds its
  // result with tpointerdef::get_shared.
  objc_emit_address(builder, label, static_cast<tpointerdef*>(def)->pointed_def);
}

void objc_emit_class_name(ttai_typedconstbuilder& builder, std::string_view text) {
  objc_emit_string_address(builder, text, sp_objcclassnames, sec_objc_class_names);
}
void objc_emit_var_name(ttai_typedconstbuilder& builder, std::string_view text) {
  objc_emit_string_address(builder, text, sp_objcvarnames, sec_objc_meth_var_names);
}
void objc_emit_var_type(ttai_typedconstbuilder& builder, std::string_view text) {
  objc_emit_string_address(builder, text, sp_objcvartypes, sec_objc_meth_var_types);
}

// Closing comes first because it yields the record type, which both the symbol's declaration and
// the finished list need. The data is appended to `list` at once, so records stand there in the
// order in which they are finished. `record_def` may be nil when the caller has no use for the
// type.
TAsmSymbol* objc_finish_record(TAsmList& list, ttai_typedconstbuilder& builder,
                               std::string_view symbol_name, TAsmsymbind bind,
                               TAsmSectiontype section, std::string_view section_name,
                               int32_t alignment, tdef** record_def) {
  tdef* def = builder.close_record_on_the_fly();
  TAsmSymbol* symbol = current_asm_data->declare_symbol(symbol_name, bind, AT_DATA, def);
  list.append_list(*builder.finished_list(symbol, def, section, section_name, alignment));
  if (record_def != nullptr) *record_def = def;
  return symbol;
}

// The same steps for a record that needs no fixed symbol name: a fresh data label takes the place
// of the declared symbol, so other records can reach it only through the returned label.
TAsmSymbol* objc_finish_record_under_label(TAsmList& list, ttai_typedconstbuilder& builder,
                                           TAsmSectiontype section,
                                           std::string_view section_name, int32_t alignment,
                                           tdef** record_def) {
  tdef* def = builder.close_record_on_the_fly();
  TAsmLabel* label = nullptr;
  current_asm_data->new_data_label(label);
  list.append_list(*builder.finished_list(label, def, section, section_name, alignment));
  if (record_def != nullptr) *record_def = def;
  return label;
}

// The external name wins over the declared one. Protocol labels are stored and looked up under
// this name and method list symbols are built from it, so all users must go through this function
// to agree.
std::string objc_name(const tobjectdef* def) {
  return def->external_name ? *def->external_name : def->struct_real_name;
}

// Returns the class itself when it has no parent; `class_def` must not be nil.
tobjectdef* objc_root_class(tobjectdef* class_def) {
  while (class_def->parent_def != nullptr) class_def = class_def->parent_def;
  return class_def;
}

// True for a class held in the static symbol table of a unit. The same table kind in a module that
// is not a unit does not count. The answer depends on current_module, and is false while none is
// set.
bool objc_class_is_hidden(const tobjectdef* class_def) {
  return class_def->owner != nullptr && class_def->owner->symtable_type == staticsymtable &&
         current_module != nullptr && current_module->is_unit;
}

// Selects from the method table the routines whose owning structure is `def` itself; an entry
// whose routine belongs to another structure, such as an ancestor, is passed over. The result
// keeps the order of the table, and that becomes the order of the emitted lists.
std::vector<tprocdef*> objc_own_methods(tobjectdef* def, bool class_methods) {
  std::vector<tprocdef*> methods;
  for (const tvmtentry& entry : def->vmt_entries) {
    tprocdef* routine = entry.routine;
    if (routine == nullptr || routine->owning_struct != def) continue;
    if (routine->proc_options.contains(po_classmethod) != class_methods) continue;
    methods.push_back(routine);
  }
  return methods;
}

// The fields come in the order of the member table's symbol list; a definition without a member
// table gives an empty result. The pointers remain the property of the symbol table.
std::vector<tfieldvarsym*> objc_own_fields(tobjectdef* def) {
  std::vector<tfieldvarsym*> fields;
  if (def->member_table == nullptr) return fields;
  TSymList* symbols = def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i)
    if (tsym* sym = symbols->item_at(i); sym->kind == fieldvarsym)
      fields.push_back(static_cast<tfieldvarsym*>(sym));
  return fields;
}

// A routine without a message name gives an empty string instead of failing.
std::string objc_message_name(const tprocdef* routine) {
  return routine->message_info.text ? *routine->message_info.text : std::string();
}

// Nil when the unit OBJC offers no such symbol; callers must allow for that.
tdef* objc_unit_type(std::string_view name) {
  tsym* sym = lookup_unit_type("OBJC", name, true);
  return sym != nullptr ? sym->symbol_type() : nullptr;
}

// A missing type counts as size 0, so a list header that asks for its entry size then receives 0
// and no error is raised.
int64_t objc_unit_type_size(std::string_view name) {
  tdef* def = objc_unit_type(name);
  return def != nullptr ? def->byte_size() : 0;
}

// ---------------------------------------------------------------------------
// Pools

void objc_string_entry(std::string_view name, TConstPoolType pool, TAsmSectiontype section,
                       TAsmSymbol*& label, tdef*& def) {
  const auto length = static_cast<int32_t>(name.size());
  THashSet* set = current_asm_data->constant_pool(pool);
  THashSetItem* entry = set->lookup_or_insert(name.data(), length);
  // An entry without data is new to this pool, so its characters are emitted now; later calls
  // reuse the label, and their `section` has no effect. Pools are separate: the same text in two
  // of them is emitted twice, under two labels.
  if (entry->data == nullptr) {
    TAsmLabel* new_label = nullptr;
    current_asm_data->new_data_label(new_label);
    std::unique_ptr<ttai_typedconstbuilder> builder =
        objc_new_builder(ttcasmlistoptions{tcalo_new_section});
    tdef* chars_def = builder->emit_zero_terminated_chars(name.data(), length);
    current_asm_data->list(al_objc_pools)
        .append_list(*builder->finished_list(new_label, chars_def, section, new_label->name(), 1));
    // Stored only after the characters are in the list, so a filled entry means that the string
    // has been emitted.
    entry->data = new_label;
  }
  label = static_cast<TAsmSymbol*>(entry->data);
  // The entry keeps only the label, so the type is worked out on every call. The extra element is
  // the terminating zero: "init" has length 4 and gives a pointer to an array of 5 characters.
  def = tpointerdef::get_shared(tarraydef::get_shared_plain(ansichar_def, length + 1));
}

// `name_pool` must not be the pool that holds `entry`. Both would use the item of the same key,
// and the string's label and the reference's label would compete for its one data field.
void objc_class_reference_entry(THashSetItem* entry, TConstPoolType name_pool,
                                TAsmSectiontype reference_section,
                                TAsmSectiontype name_section) {
  if (entry->data != nullptr) return;
  // The key is copied with its explicit length, so nothing here relies on a terminating zero in
  // the pool.
  const std::string name(static_cast<const char*>(entry->key),
                         static_cast<std::size_t>(entry->key_length));
  TAsmSymbol* name_label = nullptr;
  tdef* name_def = nullptr;
  objc_string_entry(name, name_pool, name_section, name_label, name_def);
  TAsmLabel* label = nullptr;
  current_asm_data->new_data_label(label);
  std::unique_ptr<ttai_typedconstbuilder> builder =
      objc_new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_new_section, tcalo_no_dead_strip});
  // The cell's content is the address of the name string, so its type is the pointer type returned
  // with the string, and the same type describes the finished list.
  builder->emit_item(tai_const::create_symbol_address(name_label), name_def);
  current_asm_data->list(al_objc_pools)
      .append_list(*builder->finished_list(label, name_def, reference_section, label->name(), 4));
  entry->data = label;
  // For a class named Foo the directive names ".objc_class_name_Foo". Since it sits behind the
  // early return for a filled entry, it is emitted once per entry, together with the cell.
  if (reference_section == sec_objc_cls_refs && !objc_runtime_is_nonfragile())
    current_asm_data->list(al_pure_assembler)
        .append_item(new tai_directive(asd_lazy_reference, ".objc_class_name_" + name));
}

namespace {

// A class's reference cell is the entry of its name in the pool of class
// references.
class tobjcmetadataclassreferences : public tobjcclassreferences {
public:
  // Although const, this may add to the module's pools: the first request for a name emits the
  // cell, and later ones return the label kept in the entry.
  TAsmSymbol* class_reference(const std::string& class_name) const override {
    THashSet* references = current_asm_data->constant_pool(sp_objcclassnamerefs);
    THashSetItem* entry =
        references->lookup_or_insert(class_name.data(), static_cast<int32_t>(class_name.size()));
    objc_class_reference_entry(entry, sp_objcclassnames, sec_objc_cls_refs,
                               sec_objc_class_names);
    return static_cast<TAsmSymbol*>(entry->data);
  }
};

// init_objcgutl publishes the address of this object, so it needs static lifetime. It holds no
// state of its own; everything lives in the pools of current_asm_data.
const tobjcmetadataclassreferences tobjcmetadataclassreferences_class;

}  // namespace

void init_objcgutl() { objc_class_references = &tobjcmetadataclassreferences_class; }

// Unlike objc_class_reference_entry, the cell points to the class record's symbol, not to a name
// string. The symbol is only referenced here, not defined. The entry's key is not read and a
// filled entry ignores `class_def`, so the caller must use the same entry for the same class each
// time.
void objc_superclass_reference_entry(THashSetItem* entry, tobjectdef* class_def) {
  if (entry->data != nullptr) return;
  TAsmSymbol* class_symbol =
      current_asm_data->reference_symbol(class_def->type_info_label(objcclassrtti), AT_DATA);
  TAsmLabel* label = nullptr;
  current_asm_data->new_data_label(label);
  std::unique_ptr<ttai_typedconstbuilder> builder =
      objc_new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_new_section});
  builder->emit_item(tai_const::create_symbol_address(class_symbol), void_pointer);
  current_asm_data->list(al_objc_pools)
      .append_list(*builder->finished_list(label, void_pointer, sec_objc_cls_refs, label->name(), 4));
  entry->data = label;
}

// Looks up without inserting, so asking about a protocol leaves no entry behind. An entry whose
// label is nil gives the same answer as no entry.
TAsmSymbol* objc_find_protocol_label(std::string_view name) {
  THashSet* set = current_asm_data->constant_pool(sp_objcprotocolrefs);
  THashSetItem* entry = set->lookup(name.data(), static_cast<int32_t>(name.size()));
  return entry != nullptr ? static_cast<TAsmSymbol*>(entry->data) : nullptr;
}

// The first label stays; storing another under the same name changes nothing.
void objc_store_protocol_label(std::string_view name, TAsmSymbol* label) {
  THashSet* set = current_asm_data->constant_pool(sp_objcprotocolrefs);
  THashSetItem* entry = set->lookup_or_insert(name.data(), static_cast<int32_t>(name.size()));
  if (entry->data == nullptr) entry->data = label;
}

// ---------------------------------------------------------------------------
// tobjcrttiwriter

tobjcrttiwriter::tobjcrttiwriter(bool nonfragile) : abi_is_nonfragile(nonfragile) {}

// The four methods are not pure virtual, so a descendant that lacks an override still compiles,
// and the omission is reported only when the method is called.
void tobjcrttiwriter::write_protocol(TAsmList&, tobjectdef*, TAsmSymbol*&) {
  abstract_method_error("tobjcrttiwriter.write_protocol");
}
void tobjcrttiwriter::write_category(TAsmList&, tobjectdef*, TAsmSymbol*&, tdef*&) {
  abstract_method_error("tobjcrttiwriter.write_category");
}
void tobjcrttiwriter::write_class(TAsmList&, tobjectdef*, TAsmSymbol*&, tdef*&) {
  abstract_method_error("tobjcrttiwriter.write_class");
}
void tobjcrttiwriter::write_class_and_category_lists(TAsmList&) {
  abstract_method_error("tobjcrttiwriter.write_class_and_category_lists");
}

// Writes a header of two 32-bit fields, then name, type encoding and code address for each method.
// A definition with no matching methods produces no record at all, and the nil result becomes a
// nil pointer through objc_emit_address.
TAsmSymbol* tobjcrttiwriter::write_method_list(TAsmList& list, tobjectdef* def,
                                               bool class_methods) {
  const std::vector<tprocdef*> methods = objc_own_methods(def, class_methods);
  if (methods.empty()) return nullptr;
  const bool category = is_objc_category_def(def);
  ttcasmlistoptions options{tcalo_new_section};
  if (abi_is_nonfragile) options.include(tcalo_no_dead_strip);
  std::unique_ptr<ttai_typedconstbuilder> builder = objc_new_builder(options);
  const auto count = static_cast<int64_t>(methods.size());
  objc_open_record(*builder, "$objc_method_list$" + std::to_string(count));
  // The first field is the size of one entry on the non-fragile ABI and 0 on the fragile one; the
  // field is present on both, so the count stays at the same place.
  objc_emit_u32(*builder, abi_is_nonfragile ? objc_unit_type_size("OBJC_METHOD") : 0);
  objc_emit_u32(*builder, count);
  for (tprocdef* routine : methods) {
    objc_emit_var_name(*builder, objc_message_name(routine));
    objc_emit_var_type(*builder, objc_method_type_encoding(routine));
    builder->emit_routine_address(routine);
  }
  const std::string which = class_methods ? "CLASS" : "INSTANCE";
  std::string symbol_name;
  TAsmSectiontype section;
  std::string section_name;
  if (category) {
    // A category Extra whose parent_def is Foo gives
    // "l_OBJC_$_CATEGORY_INSTANCE_METHODS_Extra_$_Foo" for its instance methods. Including the
    // parent keeps apart categories of the same name on different classes.
    symbol_name = "l_OBJC_$_CATEGORY_" + which + "_METHODS_" + objc_name(def) + "_$_" +
                  (def->parent_def != nullptr ? objc_name(def->parent_def) : std::string());
    section = class_methods ? sec_objc_cat_cls_meth : sec_objc_cat_inst_meth;
    section_name = class_methods ? "_OBJC_CAT_CLS_METH" : "_OBJC_CAT_INST_METH";
  } else {
    // The class methods of a class Foo get "l_OBJC_$_CLASS_METHODS_Foo".
    symbol_name = "l_OBJC_$_" + which + "_METHODS_" + objc_name(def);
    section = class_methods ? sec_objc_cls_meth : sec_objc_inst_meth;
    section_name = class_methods ? "_OBJC_CLS_METH" : "_OBJC_INST_METH";
  }
  return objc_finish_record(list, *builder, symbol_name, AB_LOCAL, section, section_name, 8,
                            nullptr);
}

void tobjcrttiwriter::write_protocol_method_lists(TAsmList& list, tobjectdef* protocol,
                                                  TAsmSymbol*& required_instance,
                                                  TAsmSymbol*& optional_instance,
                                                  TAsmSymbol*& required_class,
                                                  TAsmSymbol*& optional_class) {
  // Writes one of the four lists: the protocol's own methods of one kind, filtered by whether they
  // are optional. `kind` serves only to name the symbol, so each call needs its own kind or two
  // lists would share a name.
  auto write_one = [&](bool class_methods, bool optional, trttitype kind) -> TAsmSymbol* {
    std::vector<tprocdef*> methods;
    for (tprocdef* routine : objc_own_methods(protocol, class_methods))
      if (routine->proc_options.contains(po_optional) == optional) methods.push_back(routine);
    if (methods.empty()) return nullptr;
    std::unique_ptr<ttai_typedconstbuilder> builder =
        objc_new_builder(ttcasmlistoptions{tcalo_new_section});
    const auto count = static_cast<int64_t>(methods.size());
    objc_open_record(*builder, "$objc_cat_methods$" + std::to_string(count));
    // The header differs from write_method_list: on the fragile ABI the count stands alone, with
    // no field before it.
    if (abi_is_nonfragile) objc_emit_u32(*builder, objc_unit_type_size("OBJC_METHOD"));
    objc_emit_u32(*builder, count);
    for (tprocdef* routine : methods) {
      objc_emit_var_name(*builder, objc_message_name(routine));
      objc_emit_var_type(*builder, objc_method_type_encoding(routine));
      // A protocol declares methods without code, so the non-fragile entry, which has three
      // fields, gets nil where write_method_list puts the routine's address. The fragile entry
      // ends after the type.
      if (abi_is_nonfragile) objc_emit_nil(*builder);
    }
    return objc_finish_record(list, *builder, protocol->type_info_label(kind), AB_LOCAL,
                              class_methods ? sec_objc_cat_cls_meth : sec_objc_cat_inst_meth,
                              class_methods ? "_OBJC_CAT_CLS_METH" : "_OBJC_CAT_INST_METH", 4,
                              nullptr);
  };
  // The four combinations are disjoint and cover each own method once. A protocol with two
  // required instance methods and one optional class method sets the first and the last result and
  // leaves the other two nil.
  required_instance = write_one(false, false, objcinstancemethods);
  optional_instance = write_one(false, true, objcprotinstancemethodsopt);
  required_class = write_one(true, false, objcclassmethods);
  optional_class = write_one(true, true, objcprotclassmethodsopt);
}

TAsmSymbol* tobjcrttiwriter::write_protocol_list(TAsmList& list, tobjectdef* def) {
  if (!def->implemented_interfaces || def->implemented_interfaces->empty()) return nullptr;
  std::vector<tobjectdef*> protocols;
  for (const auto& entry : *def->implemented_interfaces) protocols.push_back(entry->interface_def);
  // Missing protocols are written before the list's own record is opened, so their records precede
  // it in `list`. The label is stored after each one, so a protocol named twice, or already
  // written for another class, is not written again.
  for (tobjectdef* protocol : protocols) {
    const std::string name = objc_name(protocol);
    if (objc_find_protocol_label(name) != nullptr) continue;
    TAsmSymbol* label = nullptr;
    write_protocol(list, protocol, label);
    objc_store_protocol_label(name, label);
  }
  std::unique_ptr<ttai_typedconstbuilder> builder =
      objc_new_builder(ttcasmlistoptions{tcalo_new_section});
  const auto count = static_cast<int64_t>(protocols.size());
  objc_open_record(*builder, "$objc_proto_list$" + std::to_string(count));
  // The nil stands before the count on the fragile ABI and after the entries on the non-fragile
  // one, and the count leaves it out. For protocols P and Q the fields are nil, 2, P, Q on the
  // former and 2, P, Q, nil on the latter.
  if (!abi_is_nonfragile) objc_emit_nil(*builder);
  objc_emit_uptr(*builder, count);
  for (tobjectdef* protocol : protocols) {
    TAsmSymbol* label = objc_find_protocol_label(objc_name(protocol));
    // Reached when write_protocol left the label nil: the first loop stores that nil, and the
    // lookup cannot tell it from a protocol never written.
    if (label == nullptr) report_internal_error(ie_objc_protocol_without_record);
    objc_emit_address(*builder, label, nullptr);
  }
  if (abi_is_nonfragile) objc_emit_nil(*builder);
  return objc_finish_record(list, *builder, def->type_info_label(objcprotocollist), AB_LOCAL,
                            sec_objc_cat_cls_meth, "_OBJC_PROTOCOLLIST", 4, nullptr);
}

// ---------------------------------------------------------------------------
// Collection and the entry point

void objc_collect_classes(tobjcrttiwriter& writer, TAsmList& list, TSymtable* table) {
  if (table == nullptr) return;
  TZEObjectList* defs = table->def_list;
  for (int32_t i = 0; i < defs->count(); ++i) {
    auto* def = static_cast<tdef*>(defs->item_at(i));
    // The type check comes before the filters below, so protocols and external classes are checked
    // too, although this loop writes no record for them. Protocols are written from
    // write_protocol_list, when something that is written lists them.
    if (is_objc_class_or_protocol_def(def) &&
        !static_cast<tobjectdef*>(def)->check_objc_compatible_types())
      continue;
    if (!is_objc_class_def(def)) continue;
    auto* class_def = static_cast<tobjectdef*>(def);
    if (class_def->object_options.contains(oo_is_external)) continue;
    TAsmSymbol* label = nullptr;
    tdef* record_def = nullptr;
    // Categories pass is_objc_class_def as well, so they are told apart here by their option.
    if (class_def->object_options.contains(oo_is_classhelper)) {
      writer.write_category(list, class_def, label, record_def);
      // The three category vectors grow together, as do the three class vectors below: one index
      // must give the definition, record type and label of the same item.
      writer.category_defs.push_back(class_def);
      writer.category_record_defs.push_back(record_def);
      writer.category_record_labels.push_back(label);
    } else {
      writer.write_class(list, class_def, label, record_def);
      writer.class_defs.push_back(class_def);
      writer.class_record_defs.push_back(record_def);
      writer.class_record_labels.push_back(label);
    }
  }
}

// Does nothing unless the Objective-C mode switch is set. One writer serves both symbol tables, so
// its vectors gather the classes of the whole module, those of the global table first.
void write_objc_metadata(TSymtable* global_symtable, TSymtable* local_symtable) {
  if (!active_settings.mode_switch_set.contains(m_objectivec1)) return;
  std::unique_ptr<tobjcrttiwriter> writer;
  if (objc_runtime_is_nonfragile())
    writer = std::make_unique<tobjcrttiwriter_nonfragile>();
  else
    writer = std::make_unique<tobjcrttiwriter_fragile>();
  TAsmList& list = current_asm_data->list(al_objc_data);
  objc_collect_classes(*writer, list, global_symtable);
  objc_collect_classes(*writer, list, local_symtable);
  // Must come last, since the module-level tables cover what the two collections above have
  // recorded in the writer.
  writer->write_class_and_category_lists(list);
}
