// The type information of the object kinds: classes, old-style objects,
// COM, CORBA and dispatch interfaces and helpers.  Every table starts with
// the kind byte and the type's name, then the attribute pointer; the full
// table of a class or helper holds its class body (class table, parent,
// unit, property tables), that of an interface its interface body (parent,
// flags, GUID, unit, identifier, properties and methods), that of an
// old-style object its field list.  The initialisation table of a class,
// object or helper lists the fields the runtime initialises and
// finalises, with the routines of records whose Initialize operator
// applies to a field.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "tables/ncgrtti.h"

namespace {

// Lays out the kind-specific part of an object type's table as nested records in one builder. The
// object-kind body emits the kind byte, name and attributes, then picks a class, interface or
// object body by table kind and object kind. In an initialisation table, classes, objects and
// helpers share the object body, while an interface ends with its size. The operator offset table
// alone goes into a separate builder, and the main table points to it through a label. The order
// of the emits is the layout, so moving one shifts everything behind it.
constexpr uint8_t tk_interface = 14;
constexpr uint8_t tk_class = 15;
constexpr uint8_t tk_object = 16;
constexpr uint8_t tk_interface_raw = 22;
constexpr uint8_t tk_helper = 26;

constexpr int32_t ie_unknown_object_kind = 200611034;
constexpr int32_t ie_full_object_body_of_other_kind = 2017011801;
constexpr int32_t ie_helper_without_extended_type = 2011033001;
constexpr int32_t ie_corba_without_identifier = 2016021901;

// Interface flags.
constexpr uint8_t intf_has_guid = 1u << 0;
constexpr uint8_t intf_dispatch = 1u << 1;
// Value 8; this code leaves bit 2 (value 4) unset, so the flags byte is a combination of 1, 2 and
// 8.
constexpr uint8_t intf_has_identifier = 1u << 3;

// Cut to 255 characters, the most a short string's length byte can count; empty when no module is
// current.
std::string current_unit_name() {
  return current_module != nullptr ? current_module->real_module_name.substr(0, 255)
                                   : std::string();
}

bool guid_is_zero(const tguid& guid) {
  if (guid.d1 != 0 || guid.d2 != 0 || guid.d3 != 0) return false;
  return std::all_of(std::begin(guid.d4), std::end(guid.d4), [](uint8_t b) { return b == 0; });
}

}  // namespace

// The kind byte of an object type's tables; 0 for the kinds this target
// has no tables of its own for.
uint8_t tcgrttiwriter::object_kind_code(const tobjectdef* def) {
  switch (def->object_kind) {
    case odt_class:
      return tk_class;
    case odt_object:
      return tk_object;
    // Dispatch interfaces share the kind byte of COM interfaces; in the full table the
    // intf_dispatch flag tells them apart.
    case odt_interfacecom:
    case odt_dispinterface:
      return tk_interface;
    case odt_interfacecorba:
      return tk_interface_raw;
    case odt_helper:
      return tk_helper;
    default:
      report_internal_error(ie_unknown_object_kind);
  }
}

void tcgrttiwriter::write_object_kind_body(ttai_typedconstbuilder& builder, tobjectdef* def,
                                           trttitype rtti_kind) {
  // The kind byte and the name come before the inner record opens, because the name's length
  // varies and the rest starts only behind it.
  builder.emit_ordinal(object_kind_code(def), byte_def);
  builder.emit_shortstring_record(def->struct_real_name.substr(0, 255));
  open_record(builder, "");
  write_attribute_table_of(builder, def, rtti_kind);
  const bool interface = def->object_kind == odt_interfacecom ||
                         def->object_kind == odt_dispinterface ||
                         def->object_kind == odt_interfacecorba;
  if (rtti_kind == fullrtti) {
    open_record(builder, "");
    if (interface)
      write_interface_body(builder, def);
    else if (def->object_kind == odt_object)
      write_object_body(builder, def, rtti_kind);
    else
      write_class_body(builder, def);
    builder.close_record_on_the_fly();
  } else if (!interface) {
    // Classes and helpers take the object body here, although their full tables use
    // write_class_body.
    write_object_body(builder, def, rtti_kind);
  } else {
    // An interface gets no field table, so its initialisation table closes with the byte size
    // alone.
    builder.emit_ordinal(static_cast<uint32_t>(def->byte_size()), ulong_def);
  }
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_object_body(ttai_typedconstbuilder& builder, tobjectdef* def,
                                      trttitype rtti_kind) {
  write_comment(builder, "RTTI begin fields " + def->struct_real_name);
  open_record(builder, "");
  if (rtti_kind == fullrtti) {
    // Full tables of classes and helpers go through write_class_body, so only an old-style object
    // may arrive here with fullrtti.
    if (def->object_kind != odt_object) report_internal_error(ie_full_object_body_of_other_kind);
    // The full table links to the type's initialisation table. The initialisation table holds nil
    // in the same slot, so the size that follows stands at the same place in both.
    builder.emit_item(tai_const::create_symbol_address(type_info_label(def, initrtti, false)),
                      void_pointer);
  } else {
    emit_nil(builder);
  }
  // The instance size: a class's own size is that of a reference.
  const int64_t size = def->member_table != nullptr ? def->member_table->data_size : 0;
  // The size is written as 32 bits and is 0 for a type without a member table.
  builder.emit_ordinal(static_cast<uint32_t>(size), ulong_def);
  // An initialisation table has two more pointer slots before the field table: the operator
  // offsets, filled for classes only, and the record operators. A full table goes straight from
  // the size to the fields.
  if (rtti_kind == initrtti) {
    if (def->object_kind == odt_class)
      write_mop_offset_table(builder, def, mop_initialize);
    else
      emit_nil(builder);
    // write_record_body puts a record's operator table in this slot; object types leave it nil so
    // that the field table follows at the same position.
    emit_nil(builder);
  }
  write_field_table(builder, def, rtti_kind);
  builder.close_record_on_the_fly();
  write_comment(builder, "RTTI end fields " + def->struct_real_name);
}

void tcgrttiwriter::write_class_body(ttai_typedconstbuilder& builder, tobjectdef* def) {
  const bool helper = def->object_kind == odt_helper;
  // A helper has no class table slot at all, whereas a class without a VMT keeps the slot and
  // fills it with nil.
  if (!helper) {
    if (def->object_options.contains(oo_has_vmt)) {
      TAsmSymbol* table =
          current_asm_data->reference_symbol(def->vmt_label_name(), AT_DATA_FORCEINDIRECT);
      builder.emit_item(tai_const::create_symbol_address(table),
                        tpointerdef::get_shared(def->vmt_layout_record()));
    } else {
      emit_nil(builder);
    }
  }
  write_comment(builder, "\tParent type info");
  write_rtti_reference(builder, def->parent_def, fullrtti);
  if (helper) {
    if (def->extended_def == nullptr) report_internal_error(ie_helper_without_extended_type);
    write_comment(builder, "\thelper for type info");
    write_rtti_reference(builder, def->extended_def, fullrtti);
  }
  write_comment(builder, "\tNumber of properties");
  // Counts distinct names over the ancestors too, so it can exceed the entries of the tables
  // below, which list the type's own properties. An ancestor with A and B and a class with B and C
  // give 3, while the class lists two.
  builder.emit_ordinal(property_name_count(def, published_mask()), word_def);
  write_comment(builder, "\tUnit name");
  builder.emit_shortstring_record(current_unit_name());
  write_property_table(builder, def, false, published_mask());
  write_property_table(builder, def, true,
                       visibility_mask_of(def->rtti_visibilities[ro_properties]));
}

void tcgrttiwriter::write_interface_body(ttai_typedconstbuilder& builder, tobjectdef* def) {
  const bool corba = def->object_kind == odt_interfacecorba;
  open_record(builder, "");
  write_rtti_reference(builder, def->parent_def, fullrtti);
  uint8_t flags = 0;
  // A GUID counts when one was declared; a CORBA identifier that is no
  // GUID leaves the GUID zero.
  if (def->interface_guid != nullptr && def->object_options.contains(oo_has_valid_guid) &&
      !(corba && guid_is_zero(*def->interface_guid)))
    flags |= intf_has_guid;
  if (def->object_kind == odt_dispinterface) flags |= intf_dispatch;
  if (corba && def->interface_guid_text != nullptr && !def->interface_guid_text->empty())
    flags |= intf_has_identifier;
  builder.emit_ordinal(flags, byte_def);
  // The GUID field is written whether or not the flag is set, so the fields behind it do not move.
  builder.emit_guid_record(def->interface_guid != nullptr ? *def->interface_guid : tguid{});
  write_rtti_reference(builder, def->thunk_class_def, fullrtti);
  builder.emit_shortstring_record(current_unit_name());
  open_record(builder, "");
  if (corba) {
    // The flag test above lets a missing identifier pass, but a CORBA interface must have the text
    // by this point; it may be empty, and then the flag stays clear and an empty string is
    // written.
    if (def->interface_guid_text == nullptr) report_internal_error(ie_corba_without_identifier);
    builder.emit_shortstring_record(def->interface_guid_text->substr(0, 255));
  }
  write_property_table(builder, def, false, published_mask());
  write_method_entries(builder, def->member_table, false, published_mask());
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
}

// Gathers the fields with the given operator from the type and its ancestors, writes them as a
// counted table under its own label, and leaves one pointer in the caller's record.
void tcgrttiwriter::write_mop_offset_table(ttai_typedconstbuilder& builder,
                                           tabstractrecorddef* def, tmanagementoperator op) {
  tmanagementoperator_offset_list entries;
  auto collect = [&entries, op](tabstractrecorddef* type) {
    if (auto* table = dynamic_cast<tabstractrecordsymtable*>(type->member_table))
      table->management_operator_offsets(op, &entries);
  };
  collect(def);
  if (def->kind == objectdef)
    for (tobjectdef* ancestor = static_cast<tobjectdef*>(def)->parent_def; ancestor != nullptr;
         ancestor = ancestor->parent_def)
      collect(ancestor);
  std::vector<tmanagementoperator_offset_entry*> sorted;
  for (int32_t i = 0; i < entries.count(); ++i) sorted.push_back(entries.item_at(i));
  // Gathering ran from the type up to its ancestors, so the entries are put in order of their
  // offset in the instance. Offsets 24 and 8 become a count of 2, then 8, then 24.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const tmanagementoperator_offset_entry* a,
                      const tmanagementoperator_offset_entry* b) { return a->offset < b->offset; });
  if (sorted.empty()) {
    // No entries means a nil pointer, not a table with a count of zero.
    emit_nil(builder);
    return;
  }
  std::unique_ptr<ttai_typedconstbuilder> table;
  TAsmLabel* label = nullptr;
  // The caller's record is still open, so the table needs its own builder; it is ended before the
  // label is emitted as the pointer's value.
  builder.begin_separate_data(&current_asm_data->list(al_rtti), sec_rodata, "", table, label);
  trecorddef* entry_def =
      internal_record_def_for(itp_init_mop_offset_entry, {code_pointer, ulong_def}, field_packing);
  open_record(*table, "");
  table->emit_ordinal(static_cast<int64_t>(sorted.size()), ulong_def);
  for (const tmanagementoperator_offset_entry* entry : sorted) {
    table->open_named_aggregate(entry_def);
    table->emit_routine_address(entry->routine);
    table->emit_ordinal(static_cast<uint32_t>(entry->offset), ulong_def);
    table->close_named_aggregate(entry_def);
  }
  trecorddef* layout = table->close_record_on_the_fly();
  builder.end_separate_data(table, label, layout, 4);
  // The entries are deleted only after the table has taken their routines and offsets; the early
  // return above has none to delete.
  for (tmanagementoperator_offset_entry* entry : sorted) delete entry;
  builder.emit_item(tai_const::create_symbol_address(label), void_pointer);
}
