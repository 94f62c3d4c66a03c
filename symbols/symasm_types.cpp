// Compiler-made record types: the internal records of the table generators
// and of thread variables, made once per name and module.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The type a type symbol names; nil for other symbols.
tdef* named_type(const tsym* sym) {
  const auto* type_sym = dynamic_cast<const ttypesym*>(sym);
  return type_sym != nullptr ? type_sym->type_def : nullptr;
}


// The internal record of that name ("$..."), looked up as a type over the
// scope stack, then in the current module; nil when there is none.  The
// lookup key of a compiler-made name is the name without its "$".
trecorddef* find_internal_record(std::string_view name) {
  const std::string_view key = name.substr(1);
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  if (!lookup_type_symbol(key, sym, table) &&
      !lookup_symbol_in_unit(current_module, key, sym, table))
    return nullptr;
  return dynamic_cast<trecorddef*>(named_type(sym));
}

// A new compiler-made record of that name in the current module, with the
// packing and the target's minimum record alignment.
trecorddef* new_internal_record(std::string_view name, int8_t packing) {
  return crecorddef->create(ctor_def_create_compiler_record{}, name, packing,
                            static_cast<int8_t>(target_info.alignment.record_align_min));
}

// The field at that position of the record's table; nil when the table
// holds fewer symbols.
tfieldvarsym* field_at(const trecorddef* record, int32_t index) {
  const TSymList* fields = record->member_table->sym_list;
  return index < fields->count()
             ? dynamic_cast<tfieldvarsym*>(fields->item_at(static_cast<uint64_t>(index)))
             : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal record types

trecorddef* internal_record_def_for(tinternaltypeprefix prefix, std::span<tdef* const> field_types,
                                    int8_t packing) {
  const std::string_view name = internal_type_prefix_names[prefix];
  if (trecorddef* found = find_internal_record(name)) return found;
  trecorddef* record = new_internal_record(name, packing);
  for (tdef* type : field_types) record->append_field(std::string_view(), type);
  return record;
}

trecorddef* internal_record_def_for(tinternaltypeprefix prefix,
                                    std::initializer_list<tdef*> field_types, int8_t packing) {
  return internal_record_def_for(
      prefix, std::span<tdef* const>(field_types.begin(), field_types.size()), packing);
}

void internal_record_with_array_for(tinternaltypeprefix prefix, tdef* header_type,
                                    tdef* element_type, int32_t element_count, int8_t packing,
                                    trecorddef*& record, tarraydef*& array) {
  std::string name = internal_type_prefix_names[prefix];
  name += std::to_string(element_count);
  record = find_internal_record(name);
  if (record != nullptr) {
    const tsym* field = record->member_table->first_field_from_offset(
        static_cast<int32_t>(header_type->byte_size()));
    // A header of size 0 shares offset 0 with the array: the array is the
    // field after it.
    if (field != nullptr && field == field_at(record, 0)) field = field_at(record, 1);
    const auto* array_field = dynamic_cast<const tfieldvarsym*>(field);
    array = array_field != nullptr ? dynamic_cast<tarraydef*>(array_field->var_type) : nullptr;
    return;
  }
  record = new_internal_record(name, packing);
  record->append_field(std::string_view(), header_type);
  array = nullptr;
  if (element_count <= 0) return;
  array = carraydef->create(ctor_def_create{}, 0, element_count - 1, size_uint_def);
  array->assign_element_type(element_type);
  record->append_field(std::string_view(), array);
}

trecorddef* threadvar_record_def_for(tdef* var_type, tfieldvarsym*& index_field,
                                     tfieldvarsym*& value_field) {
  std::string name = internal_type_prefix_names[itp_threadvar_record];
  name += var_type->id_as_hex_text();
  trecorddef* record = nullptr;
  if (const tsym* sym = lookup_current_unit_type(name))
    record = dynamic_cast<trecorddef*>(named_type(sym));
  if (record != nullptr) {
    index_field = field_at(record, 0);
    value_field = field_at(record, 1);
    return record;
  }
  constexpr int8_t threadvar_record_packing = 4;
  constexpr int8_t threadvar_record_alignment = 4;
  record = crecorddef->create(ctor_def_create_compiler_record{}, name, threadvar_record_packing,
                              threadvar_record_alignment);
  index_field = record->append_field(std::string_view(), ulong_def);
  value_field = record->append_field(std::string_view(), var_type);
  return record;
}
