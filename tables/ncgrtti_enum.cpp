// The lookup tables beside an enumeration's full type information: from
// ordinal values to names ("_o2s") and from names to ordinal values
// ("_s2o").  Their entries point into the name short strings of the
// enumeration's own table, so the names are stored once.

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
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tables/ncgrtti.h"

namespace {

constexpr int32_t ie_enum_record_missing = 2015071402;

// The address of a value's name inside the enumeration's table.
void emit_name_address(ttai_typedconstbuilder& builder, trecorddef* table_record,
                       TAsmSymbol* table_symbol, const tenumsym* sym) {
  // The entry is a pointer: the table's layout gets a pointer field, not
  // a copy of the whole type information.
  builder.begin_address(tpointerdef::get_shared(table_record));
  const std::vector<std::string> path = {"$size_start_rec", "$typ_union_rec", "$min_max_rec",
                                         "$basetype_array_rec", "$" + sym->name_string()};
  builder.address_add_field_path(table_record, path, static_cast<int32_t>(path.size()) - 1);
  builder.finish_address_of_symbol(table_symbol, table_record);
}

// Puts the finished table under its global symbol into al_rtti.
void finish_table(ttai_typedconstbuilder& builder, trecorddef* layout, const std::string& name) {
  TAsmSymbol* symbol =
      current_asm_data->declare_symbol(name, AB_GLOBAL, AT_DATA_NOINDIRECT, layout);
  current_asm_data->list(al_rtti)
      .append_list(*builder.finished_list(symbol, layout, sec_rodata, name, 4));
  if (current_module != nullptr) current_module->declare_defined_asm_symbol_of(*symbol);
}

}  // namespace

std::vector<tenumsym*> tcgrttiwriter::listed_enum_values(const tenumdef* def) {
  std::vector<tenumsym*> values;
  const tenumdef* names_of = def->root_enum();
  TSymtable* table = names_of->enum_symtable;
  if (table == nullptr) return values;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != enumsym) continue;
    auto* value = static_cast<tenumsym*>(sym);
    if (value->enum_value < def->min_value()) continue;
    if (value->enum_value > def->max_value()) break;
    values.push_back(value);
  }
  return values;
}

bool tcgrttiwriter::enum_names_need_search(const std::vector<tenumsym*>& by_value,
                                           int32_t low, int32_t high) {
  if (by_value.empty()) return false;
  // A direct table is indexed from the enumeration's bounds, which the
  // runtime reads from the type information: it must start and end there.
  if (by_value.front()->enum_value != low || by_value.back()->enum_value != high) return true;
  float holes = 0;
  for (std::size_t i = 1; i < by_value.size(); ++i) {
    const int64_t previous = by_value[i - 1]->enum_value;
    const int64_t current = by_value[i]->enum_value;
    // Two values that are equal share no slot: every pair is compared,
    // the last one too.
    if (previous == current) return true;
    holes += static_cast<float>(current - previous - 1);
  }
  return holes > static_cast<float>(by_value.size());
}

void tcgrttiwriter::write_lookup_tables(tenumdef* def) {
  const std::string table_name = def->type_info_label(fullrtti);
  tsym* record_sym = lookup_current_unit_type("$rttidef$" + table_name);
  tdef* record_def = record_sym != nullptr ? static_cast<ttypesym*>(record_sym)->type_def : nullptr;
  if (record_def == nullptr || record_def->kind != recorddef)
    report_internal_error(ie_enum_record_missing);
  auto* table_record = static_cast<trecorddef*>(record_def);
  TAsmSymbol* table_symbol = current_asm_data->reference_symbol(table_name, AT_DATA);

  const std::vector<tenumsym*> values = listed_enum_values(def);

  // Names to ordinals, sorted by the upper-case names byte by byte.
  std::vector<tenumsym*> by_name = values;
  std::stable_sort(by_name.begin(), by_name.end(), [](const tenumsym* a, const tenumsym* b) {
    const std::string& left = a->name_string();
    const std::string& right = b->name_string();
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  {
    std::unique_ptr<ttai_typedconstbuilder> builder =
        new_builder(ttcasmlistoptions{tcalo_make_dead_strippable, tcalo_data_force_indirect});
    builder->open_record_on_the_fly("", 1, small_alignment(),
                                    static_cast<int8_t>(target_info.alignment.record_align_min));
    builder->emit_ordinal(static_cast<int64_t>(by_name.size()), longint_def);
    for (const tenumsym* sym : by_name) {
      builder->emit_ordinal(sym->enum_value, longint_def);
      emit_name_address(*builder, table_record, table_symbol, sym);
    }
    trecorddef* layout = builder->close_record_on_the_fly();
    finish_table(*builder, layout, table_name + "_s2o");
  }

  // Ordinals to names: direct, or searched by value.  Equal values keep
  // their declared order, so a search finds the first name of a value.
  std::vector<tenumsym*> by_value = values;
  std::stable_sort(by_value.begin(), by_value.end(), [](const tenumsym* a, const tenumsym* b) {
    return a->enum_value < b->enum_value;
  });
  const bool search = enum_names_need_search(by_value, def->min_value(), def->max_value());
  std::unique_ptr<ttai_typedconstbuilder> builder =
      new_builder(ttcasmlistoptions{tcalo_make_dead_strippable, tcalo_data_force_indirect});
  builder->open_record_on_the_fly("", 1, small_alignment(),
                                  static_cast<int8_t>(target_info.alignment.record_align_min));
  builder->emit_ordinal(search ? 1 : 0, ulong_def);
  if (search) {
    builder->emit_ordinal(static_cast<int64_t>(by_value.size()), ulong_def);
    for (const tenumsym* sym : by_value) {
      builder->emit_ordinal(sym->enum_value, longint_def);
      emit_name_address(*builder, table_record, table_symbol, sym);
    }
  } else if (!by_value.empty()) {
    std::size_t next = 0;
    for (int64_t ordinal = by_value.front()->enum_value; ordinal <= by_value.back()->enum_value;
         ++ordinal) {
      if (next < by_value.size() && by_value[next]->enum_value == ordinal) {
        emit_name_address(*builder, table_record, table_symbol, by_value[next]);
        ++next;
      } else {
        builder->emit_item(tai_const::create_ptrsized_int(0), ptr_uint_def);
      }
    }
  }
  trecorddef* layout = builder->close_record_on_the_fly();
  finish_table(*builder, layout, table_name + "_o2s");
}
