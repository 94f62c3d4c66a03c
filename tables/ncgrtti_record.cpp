// The type information of records and old-style objects: the record and
// object bodies, their field tables (the fields the runtime library
// initialises, copies and finalises), the extended field and property
// tables of a record's full information with the property records and
// their access values, and the table of a record's management operators.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ncgrtti.h"

namespace {

// Writes record bodies, the field tables that object types share, and the property tables. Data
// kept behind a label is produced in two ways: a record's operator table is only queued in
// pending_record_operators and written later by flush_record_operators, while property records and
// parameter lists are built at once in builders of their own. write_property_table numbers the
// property names and publishes the numbering through the file-level current_names, which
// write_property_info reads, and then restores the previous value. property_access reduces each
// access list to one value and a two-bit kind, and the kinds are packed into a single byte.
constexpr uint8_t tk_record = 13;

constexpr int32_t ie_operator_without_routine = 201603021;
constexpr int32_t ie_property_name_missing = 200512201;
constexpr int32_t ie_subscript_not_after_record = 200402171;
constexpr int32_t ie_index_not_after_array = 200402172;
constexpr int32_t ie_index_offset_too_large = 200706101;
constexpr int32_t ie_unknown_access_step = 2019050523;
constexpr int32_t ie_indexed_parameter_not_parameter = 2024103101;

// Access kinds of a property, two bits each in the access-kind byte.
constexpr uint8_t access_field = 0;
constexpr uint8_t access_routine = 1;
constexpr uint8_t access_virtual = 2;
// Also the kind of a property that has no access list; its value is then the default passed to
// property_access.
constexpr uint8_t access_constant = 3;

std::string short_name(const std::string& text) { return text.substr(0, 255); }

// Accepts null and answers false, so callers can pass a symbol table item unchecked and cast it to
// a field afterwards.
bool is_own_instance_field(const tsym* sym) {
  return sym != nullptr && sym->kind == fieldvarsym && !sym->sym_options.contains(sp_static);
}

// The fields a field table lists: instance fields whose type is no
// Objective-C class or protocol; for an initialisation table only those
// that need initialisation.
bool listed_field(const tsym* sym, trttitype rtti_kind) {
  if (!is_own_instance_field(sym)) return false;
  tdef* type = static_cast<const tabstractvarsym*>(sym)->var_type;
  if (type == nullptr || is_objc_class_or_protocol_def(type)) return false;
  // A full table takes the field whatever its type needs; an initialisation table takes it only if
  // the type must be initialised or finalised.
  return rtti_kind != initrtti || type->needs_init_final();
}

// The visibility's numeric value is the bit number: value 2 is tested against mask 4.
bool in_mask(tvisibility visibility, uint32_t mask) { return (mask & (1u << visibility)) != 0; }

// The property names of a table, each with its position: an ancestor's
// names first, a redeclared name keeping the ancestor's position.
class TPropNameList {
public:
  // Recurses to the ancestor before reading the type's own symbols, with the same mask at each
  // level. With A and B in the ancestor and B and C in the type, A gets 0, B keeps 1 and C gets 2,
  // so count() is 3.
  void collect(tabstractrecorddef* def, uint32_t mask) {
    if (def == nullptr) return;
    if (def->kind == objectdef)
      if (auto* parent = static_cast<tobjectdef*>(def)->ancestor_def())
        collect(static_cast<tabstractrecorddef*>(parent), mask);
    TSymtable* table = def->member_table;
    if (table == nullptr) return;
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
      tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
      if (sym == nullptr || sym->kind != propertysym || !in_mask(sym->visibility, mask)) continue;
      const std::string name = sym->name_string();
      if (indices.count(name) == 0) {
        // The position is the map's size before the insertion, so it is read before indices[name]
        // adds the entry.
        const int32_t index = static_cast<int32_t>(indices.size());
        indices[name] = index;
      }
    }
  }

  // The property's name must have been collected under a mask that admits its visibility; a
  // missing name is an internal error, not a new entry.
  int32_t property_index(const tsym* property) const {
    auto found = indices.find(property->name_string());
    if (found == indices.end()) report_internal_error(ie_property_name_missing);
    return found->second;
  }

  int32_t count() const { return static_cast<int32_t>(indices.size()); }

private:
  // Iteration order is alphabetical and says nothing about position; only the mapped number does.
  std::map<std::string, int32_t> indices;
};

// The name list of the property records being written (one table at a
// time; the property records of a table are written while it is open).
TPropNameList* current_names = nullptr;

// Keeps helper methods out of the virtual case of property_access: even a virtual one is stored by
// its address and not by a slot.
bool is_helper_routine(const tprocdef* routine) {
  return routine->owning_struct != nullptr && routine->owning_struct->kind == objectdef &&
         static_cast<const tobjectdef*>(routine->owning_struct)->object_kind == odt_helper;
}

// The value and kind of a property's access of that kind.
struct taccessvalue {
  // Tells emit_access to write the routine's address instead of the number. It stays false for a
  // virtual method, whose value is the slot offset.
  bool is_routine = false;
  tprocdef* routine = nullptr;
  int64_t value = 0;
  uint8_t kind = access_constant;
};

// Tries the cases in order: no list or no first step gives the default as a constant, a virtual
// method of an object type gives its VMT slot offset, another routine gives its address, and a
// chain of fields and indexes gives a byte offset. Callers pass 0 as the default for read and
// write, and 1 for stored.
taccessvalue property_access(const tpropertysym* property, tpropaccesslisttypes access_kind,
                             int64_t default_value) {
  taccessvalue result;
  result.value = default_value;
  tpropaccesslist* list = nullptr;
  property->find_access_list(access_kind, list);
  if (list == nullptr || list->first_step == nullptr) return result;
  if (list->routine_def != nullptr && list->routine_def->kind == procdef) {
    auto* routine = static_cast<tprocdef*>(list->routine_def);
    if (routine->proc_options.contains(po_virtualmethod) && !is_helper_routine(routine) &&
        routine->owning_struct != nullptr && routine->owning_struct->kind == objectdef) {
      auto* owner = static_cast<tobjectdef*>(routine->owning_struct);
      result.value = owner->vmt_slot_offset(routine->ext_number);
      // The property record holds just the slot offset and no reference to the method itself, so
      // the use of the slot is reported to the owning class here.
      owner->note_vmt_entry_use(routine->ext_number);
      result.kind = access_virtual;
      return result;
    }
    result.is_routine = true;
    result.routine = routine;
    result.kind = access_routine;
    return result;
  }
  // Sums the steps into one offset while current follows the type reached so far. A field at
  // offset 8 holding an array [2..5] of 4-byte elements, indexed with 4, gives 8 + (4 - 2) * 4 =
  // 16.
  int64_t offset = 0;
  tdef* current = nullptr;
  for (tpropaccesslistitem* step = list->first_step; step != nullptr; step = step->next) {
    switch (step->kind) {
      case sl_load:
      case sl_subscript: {
        // A subscript adds to the offset only if the part is embedded in what came before, as in a
        // record or old-style object. A class field holds a reference, and a single offset cannot
        // follow it.
        if (step->kind == sl_subscript &&
            (current == nullptr ||
             !(current->kind == recorddef ||
               (current->kind == objectdef &&
                static_cast<tobjectdef*>(current)->object_kind == odt_object))))
          report_internal_error(ie_subscript_not_after_record);
        if (step->sym == nullptr || step->sym->kind != fieldvarsym)
          report_internal_error(ie_unknown_access_step);
        auto* field = static_cast<tfieldvarsym*>(step->sym);
        offset += field->field_offset;
        current = field->var_type;
        break;
      }
      case sl_vec: {
        if (current == nullptr || current->kind != arraydef)
          report_internal_error(ie_index_not_after_array);
        auto* array = static_cast<tarraydef*>(current);
        // Indexes count from the array's low bound, so the first element adds 0 whatever the
        // declared range is.
        const int64_t index = step->value.svalue() - array->low_range;
        const int64_t add = index * array->element_byte_size();
        // Keeps the sum below 2147483647, as emit_access narrows the value to 32 bits. With 100
        // already summed, adding 2147483546 passes and 2147483547 is refused.
        if (add >= 2147483647 - offset) report_internal_error(ie_index_offset_too_large);
        offset += add;
        current = array->element_def;
        break;
      }
      default:
        report_internal_error(ie_unknown_access_step);
    }
  }
  result.value = offset;
  // The result started out as a constant, so the kind must be set here or the offset would be read
  // as a fixed value.
  result.kind = access_field;
  return result;
}

// Writes the value only. A slot offset, a field offset and a constant look alike in the table, so
// the kind must reach the reader through the access-kind byte.
void emit_access(ttai_typedconstbuilder& builder, const taccessvalue& access) {
  if (access.is_routine)
    builder.emit_routine_address(access.routine);
  else
    builder.emit_item(tai_const::create_ptrsized_int(static_cast<int32_t>(access.value)),
                      ptr_sint_def);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void tcgrttiwriter::write_record_body(ttai_typedconstbuilder& builder, trecorddef* def,
                                      trttitype rtti_kind) {
  write_header(builder, def, tk_record);
  open_record(builder, "");
  write_attribute_table_of(builder, def, rtti_kind);
  // Two records are open from here on, the outer one with the attributes and this one with the
  // body; the two closes at the end match them.
  open_record(builder, "");
  if (rtti_kind == fullrtti)
    builder.emit_item(tai_const::create_symbol_address(type_info_label(def, initrtti, false)),
                      void_pointer);
  else
    emit_nil(builder);
  builder.emit_ordinal(def->byte_size(), ulong_def);
  if (rtti_kind == initrtti) {
    // Management-operator offsets: none for records.
    emit_nil(builder);
    trecordsymtable* table = def->record_table();
    if (table != nullptr && !table->declared_operators.empty()) {
      TAsmLabel* label = nullptr;
      current_asm_data->new_global_data_label(label);
      // The pointer is emitted now, but the table behind the label is only queued.
      // flush_record_operators has to run afterwards, or the label is left without data.
      builder.emit_item(tai_const::create_symbol_address(label), void_pointer);
      pending_record_operators.emplace_back(def, label);
    } else {
      emit_nil(builder);
    }
  }
  write_field_table(builder, def, rtti_kind);
  if (rtti_kind == fullrtti) {
    // The extended fields, methods and properties follow the plain field table in a full table
    // only; an initialisation table ends with the field table.
    write_extended_field_table(builder, def, field_packing);
    write_method_table(builder, def, field_packing);
    write_property_table(builder, def, true,
                         visibility_mask_of(def->rtti_visibilities[ro_properties]));
  }
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_record_operators(trecorddef* def, TAsmLabel* label) {
  std::unique_ptr<ttai_typedconstbuilder> table =
      new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_make_dead_strippable});
  open_record_packed(*table, "", field_packing);
  trecordsymtable* symbols = def->record_table();
  // Each operator has a fixed slot, in this order, and an undeclared one is filled with a null
  // code address so that the others keep their place. A record that declares just Finalize gets
  // null, address, null, null.
  for (tmanagementoperator op : {mop_initialize, mop_finalize, mop_addref, mop_copy}) {
    if (symbols == nullptr || !symbols->declared_operators.contains(op)) {
      table->emit_item(tai_const::create_null_code_address(), code_pointer);
      continue;
    }
    // The operator is in the declared set, so the lookup must find a procedure; a null slot would
    // pass it off as undeclared.
    tdef* routine = record_management_operator(op, def);
    if (routine == nullptr || routine->kind != procdef)
      report_internal_error(ie_operator_without_routine);
    table->emit_routine_address(static_cast<tprocdef*>(routine));
  }
  trecorddef* layout = table->close_record_on_the_fly();
  current_asm_data->list(al_rtti)
      .append_list(*table->finished_list(label, layout, sec_rodata, label->name(), 4));
}

void tcgrttiwriter::flush_record_operators() {
  while (!pending_record_operators.empty()) {
    // The pair is copied out and removed before it is written, so no reference into the vector is
    // held if writing a table queues another record. The loop runs until the queue is empty and
    // would pick that one up too.
    auto [def, label] = pending_record_operators.front();
    pending_record_operators.erase(pending_record_operators.begin());
    write_record_operators(def, label);
  }
}

// ---------------------------------------------------------------------------
// Field tables

void tcgrttiwriter::write_field_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                                      trttitype rtti_kind) {
  TSymtable* table = def->member_table;
  tdef* parent = nullptr;
  // An old-style object contains its ancestor's data, so the ancestor is listed like a field.
  // Classes and helpers list their own fields only.
  if (def->kind == objectdef && static_cast<tobjectdef*>(def)->object_kind == odt_object) {
    parent = static_cast<tobjectdef*>(def)->ancestor_def();
    // In an initialisation table an ancestor with nothing to initialise or finalise is left out,
    // just as such a field would be.
    if (parent != nullptr && rtti_kind != fullrtti && !parent->needs_init_final())
      parent = nullptr;
  }
  // The count comes before the entries, so the symbols are walked twice. Both walks must use
  // listed_field with the same table kind, or the count and the entries disagree. An object with
  // an ancestor and three listed fields counts 4.
  int32_t count = parent != nullptr ? 1 : 0;
  if (table != nullptr)
    for (int32_t i = 0; i < table->sym_list->count(); ++i)
      if (listed_field(table->sym_list->item_at(static_cast<uint64_t>(i)), rtti_kind)) ++count;
  write_comment(builder, "Field count");
  builder.emit_ordinal(count, ulong_def);
  // The ancestor's entry stands first, at offset 0, and is already included in the count.
  if (parent != nullptr) {
    write_rtti_reference(builder, parent, rtti_kind);
    builder.emit_item(tai_const::create_ptrsized_int(0), ptr_sint_def);
  }
  // A type without symbols ends here, with a count of 0, or 1 if the ancestor was listed.
  if (table == nullptr) return;
  int32_t index = 0;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (!listed_field(sym, rtti_kind)) continue;
    auto* field = static_cast<tfieldvarsym*>(sym);
    // The index numbers the listed fields only and is used just in the assembler comments, not in
    // the table data.
    const std::string entry = std::to_string(index) + ": " + field->real_name;
    write_comment(builder, "RTTI begin field " + entry);
    write_rtti_reference(builder, field->var_type, rtti_kind);
    builder.emit_ordinal(static_cast<uint32_t>(field->field_offset), ulong_def);
    write_comment(builder, "RTTI end field " + entry);
    ++index;
  }
}

// Selects by the type's field visibility setting and not by the need for initialisation. Unlike
// write_field_table it never lists the ancestor, and it keeps fields of Objective-C types. The
// fields are gathered first because their number is part of the layout's name and of the data.
void tcgrttiwriter::write_extended_field_table(ttai_typedconstbuilder& builder,
                                               tabstractrecorddef* def, int8_t packing) {
  const uint32_t mask = visibility_mask_of(def->rtti_visibilities[ro_fields]);
  TSymtable* table = def->member_table;
  std::vector<tfieldvarsym*> fields;
  if (table != nullptr)
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
      tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
      if (is_own_instance_field(sym) && in_mask(sym->visibility, mask))
        fields.push_back(static_cast<tfieldvarsym*>(sym));
    }
  // The number of entries decides the shape of the record, so it goes into the name: three fields
  // give "$extended_rtti_table$3".
  open_record_packed(builder, "$extended_rtti_table$" + std::to_string(fields.size()), packing);
  write_comment(builder, "RTTI: Extended Field count");
  builder.emit_ordinal(static_cast<int64_t>(fields.size()), word_def);
  for (tfieldvarsym* field : fields) {
    open_record_packed(builder, "$extended_rtti_field$" + std::to_string(field->field_offset),
                       packing);
    builder.emit_ordinal(static_cast<uint32_t>(field->field_offset), ulong_def);
    tdef* type = field->var_type;
    // Such a field stays in the list, so it is described as an untyped pointer.
    if (type == nullptr || is_objc_class_or_protocol_def(type)) type = void_pointer;
    builder.emit_item(tai_const::create_symbol_address(type_info_label(type, fullrtti, true)),
                      void_pointer);
    builder.emit_ordinal(visibility_code(field->visibility), byte_def);
    // The entry holds the address of a pooled string and not the characters, so its size does not
    // depend on the length of the name.
    builder.emit_pooled_shortstring_address(short_name(field->real_name));
    write_attribute_table(builder, field->attribute_list);
    builder.close_record_on_the_fly();
  }
  builder.close_record_on_the_fly();
}

// ---------------------------------------------------------------------------
// Properties

int32_t tcgrttiwriter::property_name_count(tabstractrecorddef* def, uint32_t visibility_mask) {
  // Uses the same list that numbers the properties, so under the same mask the result is one more
  // than the highest index handed out.
  TPropNameList names;
  names.collect(def, visibility_mask);
  return names.count();
}

void tcgrttiwriter::write_property_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                                         bool extended, uint32_t visibility_mask) {
  TPropNameList names;
  // The names must be complete before the first property record is written, since each record asks
  // for its index in this list.
  names.collect(def, visibility_mask);
  // Kept so that it can be put back at the end; names is a local object, and current_names must
  // not go on pointing to it after the return.
  TPropNameList* saved_names = current_names;
  current_names = &names;
  TSymtable* table = def->member_table;
  std::vector<tpropertysym*> properties;
  if (table != nullptr)
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
      tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
      if (sym == nullptr || sym->kind != propertysym || !in_mask(sym->visibility, visibility_mask))
        continue;
      auto* property = static_cast<tpropertysym*>(sym);
      // The legacy table leaves out static properties and those with parameters, but their names
      // were still numbered above. If A has parameters and B does not, B is the sole legacy entry
      // and yet has index 1.
      if (!extended && (property->property_options.contains(ppo_hasparameters) ||
                        property->sym_options.contains(sp_static)))
        continue;
      properties.push_back(property);
    }
  open_record_packed(builder, "", field_packing);
  write_comment(builder, extended ? "RTTI: Extended property data: Property count"
                                  : "RTTI: Legacy property data: Property count");
  builder.emit_ordinal(static_cast<int64_t>(properties.size()), word_def);
  for (tpropertysym* property : properties) {
    // A legacy property record is written in place. An extended entry holds the visibility byte
    // and a pointer, and the record itself goes under a label of its own, so these entries do not
    // grow with the property's name.
    if (!extended) {
      write_property_info(builder, def, property, false, visibility_mask);
      continue;
    }
    write_comment(builder, "RTTI: begin property " + property->real_name);
    open_record_packed(builder, "", field_packing);
    write_comment(builder, "\tvisibility flags");
    builder.emit_ordinal(visibility_code(property->visibility), byte_def);
    TAsmLabel* label = nullptr;
    // The label is created first because it names the separate data and is then the value of the
    // pointer in the still open outer entry.
    current_asm_data->new_global_data_label(label);
    std::unique_ptr<ttai_typedconstbuilder> info =
        new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_make_dead_strippable});
    open_record_packed(*info, "", field_packing);
    write_property_info(*info, def, property, true, visibility_mask);
    trecorddef* layout = info->close_record_on_the_fly();
    current_asm_data->list(al_rtti)
        .append_list(*info->finished_list(label, layout, sec_rodata, label->name(),
                                          clamp_const_alignment(4)));
    write_comment(builder, "\tproperty info reference");
    builder.emit_item(tai_const::create_symbol_address(label), void_pointer);
    builder.close_record_on_the_fly();
    write_comment(builder, "RTTI: end property " + property->real_name);
  }
  builder.close_record_on_the_fly();
  // Ends the use of the local list; from here on, property indexes come from the enclosing table's
  // names, if there is one.
  current_names = saved_names;
}

void tcgrttiwriter::write_property_info(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                                        tpropertysym* property, bool extended,
                                        uint32_t /*visibility_mask*/) {
  const std::string name = short_name(property->real_name);
  const std::string owner =
      def->type_symbol != nullptr ? "(class/rec: " + def->type_symbol->real_name + ")" : "(anon)";
  write_comment(builder, "RTTI: begin propinfo record " + property->real_name + " " + owner);
  const bool stored = property->property_options.contains(ppo_stored);
  // The short string at the end makes the record's size depend on the name, so its length goes
  // into the layout's name: seven characters give "$rtti_prop$7". A property with the stored
  // option gets an unnamed layout instead.
  builder.open_record_on_the_fly(
      stored ? std::string() : "$rtti_prop$" + std::to_string(name.size()), 1, small_alignment(),
      static_cast<int8_t>(target_info.alignment.record_align_min));
  tdef* type = property->property_type;
  write_comment(builder, "\ttype info " + property->real_name + " (Type: " +
                             (type != nullptr ? type->display_name() : std::string()) + ")");
  write_rtti_reference(builder, type, fullrtti);
  // Gathered along the way, because the byte is emitted after the three values it describes. Bits
  // 0-1 are for read, 2-3 for write, 4-5 for stored, and bit 6 marks an indexed property. Read
  // from a field (0), write through a non-virtual routine (1) and no stored option (3) give 0 + 4
  // + 48 = 52, or 116 with an index.
  uint8_t kinds = 0;
  const taccessvalue read = property_access(property, palt_read, 0);
  write_comment(builder, "\tread access");
  emit_access(builder, read);
  kinds |= static_cast<uint8_t>(read.kind << 0);
  const taccessvalue write = property_access(property, palt_write, 0);
  write_comment(builder, "\twrite access");
  emit_access(builder, write);
  kinds |= static_cast<uint8_t>(write.kind << 2);
  write_comment(builder, "\tstored ?");
  if (stored) {
    // The default of 1 applies when the option is set without an access list, and makes stored a
    // constant true.
    const taccessvalue stored_access = property_access(property, palt_stored, 1);
    emit_access(builder, stored_access);
    kinds |= static_cast<uint8_t>(stored_access.kind << 4);
  } else {
    // Without the stored option the slot is still written, as the constant 0, so that the fields
    // behind it keep their place.
    builder.emit_item(tai_const::create_ptrsized_int(0), ptr_sint_def);
    kinds |= static_cast<uint8_t>(access_constant << 4);
  }
  if (property->property_options.contains(ppo_indexed)) kinds |= 0x40;
  write_comment(builder, "\tIndex");
  // Written for a property without an index as well; bit 6 of the access-kind byte tells whether
  // the value counts.
  builder.emit_ordinal(static_cast<uint32_t>(property->index_value), ulong_def);
  write_comment(builder, "\tdefault");
  builder.emit_ordinal(static_cast<uint32_t>(property->default_value), ulong_def);
  write_comment(builder, "\tproperty index");
  // The number counts the ancestors' names too, so it is not the entry's position in this table.
  // It is 0 when no property table is being written.
  builder.emit_ordinal(current_names != nullptr ? current_names->property_index(property) : 0,
                       word_def);
  write_comment(builder, "\tproc types");
  builder.emit_ordinal(kinds, byte_def);
  write_comment(builder, "\tis static prop");
  builder.emit_ordinal(property->sym_options.contains(sp_static) ? 1 : 0, byte_def);
  write_comment(builder, "\tindexed params");
  // Only an extended record can point to a parameter list; a legacy one has nil here, which fits,
  // as write_property_table leaves properties with parameters out of that table.
  if (extended && property->property_options.contains(ppo_hasparameters) &&
      property->param_table != nullptr) {
    TSymtable* parameters = property->param_table;
    TAsmLabel* label = nullptr;
    current_asm_data->new_global_data_label(label);
    std::unique_ptr<ttai_typedconstbuilder> table =
        new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_make_dead_strippable});
    open_record_packed(*table, "", field_packing);
    // The count is that of the whole symbol list, so each symbol must produce an entry. That is
    // why a symbol that is no parameter is an internal error below and is not skipped.
    table->emit_ordinal(parameters->sym_list->count(), ulong_def);
    for (int32_t i = 0; i < parameters->sym_list->count(); ++i) {
      tsym* sym = parameters->sym_list->item_at(static_cast<uint64_t>(i));
      if (sym == nullptr || sym->kind != paravarsym)
        report_internal_error(ie_indexed_parameter_not_parameter);
      write_parameter_entry(*table, static_cast<tparavarsym*>(sym));
    }
    trecorddef* layout = table->close_record_on_the_fly();
    // The list is finished under its label before the property record, still open in the other
    // builder, takes the label's address.
    current_asm_data->list(al_rtti)
        .append_list(*table->finished_list(label, layout, sec_rodata, label->name(), 4));
    builder.emit_item(tai_const::create_symbol_address(label), void_pointer);
  } else {
    emit_nil(builder);
  }
  write_comment(builder, "\tattributes");
  write_attribute_table(builder, property->attribute_list);
  write_comment(builder, "\tname");
  // The name comes last because its length varies; the fields before it then have offsets that do
  // not depend on it.
  builder.emit_shortstring_record(name);
  builder.close_record_on_the_fly();
  write_comment(builder, "RTTI: End propinfo record " + property->real_name);
}
