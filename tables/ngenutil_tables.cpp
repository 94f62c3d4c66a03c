// The tables a program needs at run time to start and stop its units: the
// unit table, the lists of typed constants completed at start-up and their
// tables, the resource-string table of tables, the resource location, and
// the identification, stack and heap symbols.

#include <memory>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tables/ngenutil.h"

namespace {

// The options of every table here: a section of its own that the linker
// may drop when nothing refers to it.
ttcasmlistoptions table_options() {
  return ttcasmlistoptions{tcalo_new_section, tcalo_make_dead_strippable};
}

std::unique_ptr<ttai_typedconstbuilder> new_table_builder(ttcasmlistoptions options) {
  return std::unique_ptr<ttai_typedconstbuilder>(
      typed_const_builder_class->create(ctor_tcb_create{}, options));
}

// The table of several fields: one anonymous record with the default
// packing, record alignment 4 and the target's minimum record alignment.
void open_table_record(ttai_typedconstbuilder& builder) {
  builder.open_record_on_the_fly("", 0, 4,
                                 static_cast<int8_t>(target_info.alignment.record_align_min));
}

// Finishes the builder's data under the symbol into a section of that name
// and appends it to the module's global data.
void finish_table(ttai_typedconstbuilder& builder, const std::string& name, TAsmsymbind bind,
                  tdef* def, TAsmSectiontype section, int32_t alignment) {
  TAsmSymbol* symbol = current_asm_data->declare_symbol(name, bind, AT_DATA, def);
  current_asm_data->list(al_globals)
      .append_list(*builder.finished_list(symbol, def, section, name, alignment));
}

// The table that names a module's assembler symbols: the interface table of
// a unit (its implementation table when that is all a unit has), the
// implementation table of a program.
TSymtable* naming_table(tmodule* module) {
  if (module->is_unit && module->global_symtable != nullptr) return module->global_symtable;
  return module->local_symtable;
}

void visit_used_units(tmodule* module, std::vector<tinitfinalentry>& entries);

// The entry of the module when it has an initialisation or finalisation
// routine.
void add_init_final_entry(tmodule* module, std::vector<tinitfinalentry>& entries) {
  const bool has_init = module->module_flags.contains(mf_init);
  const bool has_final = module->module_flags.contains(mf_finalize);
  if (!has_init && !has_final) return;
  TSymtable* table = naming_table(module);
  tinitfinalentry entry;
  if (has_init) entry.init_name = build_assembler_name("INIT$", table, "");
  if (has_final) entry.final_name = build_assembler_name("FINALIZE$", table, "");
  entry.owner_module = module;
  entries.push_back(std::move(entry));
}

void visit_used_units(tmodule* module, std::vector<tinitfinalentry>& entries) {
  if (module->used_units == nullptr) return;
  for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next) {
    tmodule* used = static_cast<tused_unit*>(item)->module;
    if (used == nullptr || used->walk_mark == current_module_graph_walk()) continue;
    used->walk_mark = current_module_graph_walk();
    visit_used_units(used, entries);
    add_init_final_entry(used, entries);
  }
}

// Records the routine symbols of another unit that the entry names as
// imported by the current module; internal error 2016041401 when a name is
// not among that unit's routines.  A unit read from its unit file keeps no
// implementation table: its routines are known by name only.
void import_init_final_routine_symbols(const tinitfinalentry& entry) {
  tmodule* owner = entry.owner_module;
  if (owner == current_module || owner->local_symtable == nullptr) return;
  TSymtable* table = owner->local_symtable;
  for (const std::string* name : {&entry.init_name, &entry.final_name}) {
    if (name->empty()) continue;
    tprocsym* found = nullptr;
    for (int32_t i = 0; i < table->sym_list->count() && found == nullptr; ++i) {
      tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
      if (sym == nullptr || sym->kind != procsym) continue;
      auto* routine_sym = static_cast<tprocsym*>(sym);
      for (int32_t d = 0; d < routine_sym->overloads.count() && found == nullptr; ++d) {
        tprocdef* def = routine_sym->overloads.item_at(d);
        if (def != nullptr && def->is_known_by_name(*name)) found = routine_sym;
      }
    }
    if (found == nullptr) {
      // The routines of a unit read from its unit file are known by name
      // only; the table names them all the same.
      if (owner->from_unit_file) continue;
      report_internal_error(ie_init_final_routine_not_found);
    }
    current_module->addimportedsym(found, true);
  }
}

// A code address by assembler name, or nil.
void emit_code_address(ttai_typedconstbuilder& builder, const std::string& name) {
  if (name.empty())
    builder.emit_item(tai_const::create_null_code_address(), code_pointer);
  else
    builder.emit_item(tai_const::create_named_symbol_address_of_type(name, AT_FUNCTION, 0),
                      code_pointer);
}

// The modules whose lists enter a program-wide table: the used units in
// the order they were first added, then the program.
std::vector<tmodule*> program_modules() {
  std::vector<tmodule*> modules;
  if (all_used_units != nullptr)
    for (TLinkedListItem* item = all_used_units->first; item != nullptr; item = item->next)
      if (tmodule* unit = static_cast<tused_unit*>(item)->module;
          unit != nullptr && unit != current_module)
        modules.push_back(unit);
  if (current_module != nullptr) modules.push_back(current_module);
  return modules;
}

}  // namespace

std::vector<tinitfinalentry> collect_init_final_entries(tmodule* main_module) {
  std::vector<tinitfinalentry> entries;
  start_module_graph_walk();
  main_module->walk_mark = current_module_graph_walk();
  visit_used_units(main_module, entries);
  add_init_final_entry(main_module, entries);
  return entries;
}

// ---------------------------------------------------------------------------
// The unit table

// "INITFINAL" on wasm32 (little-endian, 4-byte aligned, in writable data):
//
//   offset        size  field
//   0             8     number of entries n (unsigned)
//   8             8     0
//   16 + 12*i     4     entry i: table index of the initialisation routine, or 0
//   20 + 12*i     4     entry i: table index of the finalisation routine, or 0
//   24 + 12*i     4     entry i: address of the unit's name as a short string
//                       (length byte, characters), or 0
//
// Each unit comes after every unit it uses, each unit once, the program
// last; only modules with an initialisation or finalisation routine have
// an entry.  A routine address is the routine's index in the indirect
// function table, so the runtime calls it through a procedure variable.
void tnodeutils::write_init_final_table(tmodule* module) {
  write_init_final_entries(collect_init_final_entries(module));
}

void tnodeutils::write_init_final_entries(const std::vector<tinitfinalentry>& entries) {
  std::unique_ptr<ttai_typedconstbuilder> builder = new_table_builder(table_options());
  open_table_record(*builder);
  builder->emit_ordinal(static_cast<int64_t>(entries.size()), qword_def);
  builder->emit_ordinal(0, qword_def);
  for (const tinitfinalentry& entry : entries) {
    import_init_final_routine_symbols(entry);
    emit_code_address(*builder, entry.init_name);
    emit_code_address(*builder, entry.final_name);
    const std::string& name = entry.owner_module->real_module_name;
    if (name.empty())
      builder->emit_item(tai_const::create_null_data_address(), void_pointer);
    else
      builder->emit_pooled_shortstring_address(name);
  }
  tdef* def = builder->close_record_on_the_fly();
  finish_table(*builder, "INITFINAL", AB_GLOBAL, def, sec_data, 4);
}

// ---------------------------------------------------------------------------
// Thread variables: every target here keeps them in a section of their own,
// so no list of them is needed.

void tnodeutils::write_unit_threadvar_table() {}
void tnodeutils::write_program_threadvar_tables() {}

// ---------------------------------------------------------------------------
// Typed constants completed at start-up

// A list is a sequence of pairs, then a nil address:
//   4 bytes: the address of the place (the constant, or the block holding
//            it, plus the place's offset)
//   4 bytes: the address of the data to store there
void tnodeutils::write_runtime_init_list(const char* prefix, TAsmList* items,
                                         tmoduleflag flag) {
  if (items == nullptr || items->is_empty()) return;
  std::unique_ptr<ttai_typedconstbuilder> builder = new_table_builder(table_options());
  open_table_record(*builder);
  for (TLinkedListItem* entry = items->first; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<TTCInitItem*>(entry);
    tsym* constant = item->constant_symbol;
    const bool in_interface = constant->owner != nullptr &&
                              constant->owner->symtable_type == globalsymtable;
    if (constant->use_count <= 0 && !in_interface) continue;
    const auto offset = static_cast<int32_t>(item->offset);
    if (item->block_label != nullptr)
      builder->emit_item(tai_const::create_symbol_address_plus(item->block_label, offset),
                         void_pointer);
    else
      builder->emit_item(tai_const::create_named_symbol_address(constant->linker_name(), offset),
                         void_pointer);
    builder->emit_item(tai_const::create_symbol_address(item->data_label), item->def);
  }
  builder->emit_item(tai_const::create_null_data_address(), void_pointer);
  tdef* def = builder->close_record_on_the_fly();
  const std::string name = build_assembler_name(prefix, current_module->local_symtable, "");
  finish_table(*builder, name, AB_GLOBAL, def, sec_data, 4);
  current_module->module_flags.include(flag);
}

void tnodeutils::write_unit_wideinit_table() {
  write_runtime_init_list("WIDEINITS", current_asm_data->wide_string_inits.get(), mf_wideinits);
}

void tnodeutils::write_unit_resstrinit_table() {
  write_runtime_init_list("RESSTRINITS", current_asm_data->resourcestring_inits.get(),
                          mf_resstrinits);
}

// A table of lists: a 4-byte count, then the address of every module's
// list.
void tnodeutils::write_runtime_init_tables_table(const char* prefix, const char* table_name,
                                                 tmoduleflag flag) {
  std::unique_ptr<ttai_typedconstbuilder> builder = new_table_builder(table_options());
  open_table_record(*builder);
  ttypedconstplaceholder* count_place = builder->reserve_placeholder(longint_def);
  int32_t count = 0;
  for (tmodule* module : program_modules()) {
    TSymtable* table = naming_table(module);
    if (!module->module_flags.contains(flag) || table == nullptr) continue;
    const std::string name = build_assembler_name(prefix, table, "");
    builder->emit_item(tai_const::create_symbol_address(
                           current_asm_data->reference_symbol(name, AT_DATA)),
                       void_pointer);
    ++count;
  }
  count_place->replace_with(tai_const::create_int32(count), longint_def);
  delete count_place;
  tdef* def = builder->close_record_on_the_fly();
  finish_table(*builder, table_name, AB_GLOBAL, def, sec_data, 4);
}

void tnodeutils::write_program_wideinit_tables() {
  write_runtime_init_tables_table("WIDEINITS", "ZEK_WIDEINITTABLES", mf_wideinits);
}

void tnodeutils::write_program_resstrinit_tables() {
  write_runtime_init_tables_table("RESSTRINITS", "ZEK_RESSTRINITTABLES", mf_resstrinits);
}

// ---------------------------------------------------------------------------
// Resource strings and resources

// "ZEK_RESOURCESTRINGTABLES" on wasm32 (little-endian, read-only data):
//
//   offset     size  field
//   0          4     number of modules n (signed)
//   4 + 8*i    4     module i: address of the start of its "RESSTR" vector
//   8 + 8*i    4     module i: address of the end of its "RESSTR" vector
//
// The modules are those with resource strings, in the order they were
// loaded.
void tnodeutils::write_resourcestring_tables() {
  std::unique_ptr<ttai_typedconstbuilder> builder = new_table_builder(table_options());
  open_table_record(*builder);
  ttypedconstplaceholder* count_place = builder->reserve_placeholder(longint_def);
  int32_t count = 0;
  const ttcdeadstripsectionsymboloptions symbol_options{tcdssso_register_asmsym,
                                                        tcdssso_use_indirect};
  if (loaded_units != nullptr) {
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
      auto* module = static_cast<tmodule*>(item);
      if (!module->module_flags.contains(mf_has_resourcestrings)) continue;
      TSymtable* table = module->local_symtable != nullptr ? module->local_symtable
                                                           : module->global_symtable;
      if (table == nullptr) continue;
      TAsmSymbol* start =
          ttai_typedconstbuilder::vector_start_symbol("RESSTR", table, symbol_options);
      TAsmSymbol* end = ttai_typedconstbuilder::vector_end_symbol("RESSTR", table, symbol_options);
      builder->emit_item(tai_const::create_symbol_address(start), void_pointer);
      builder->emit_item(tai_const::create_symbol_address(end), void_pointer);
      ++count;
    }
  }
  count_place->replace_with(tai_const::create_int32(count), longint_def);
  delete count_place;
  tdef* def = builder->close_record_on_the_fly();
  finish_table(*builder, "ZEK_RESOURCESTRINGTABLES", AB_GLOBAL, def, sec_rodata, 4);
}

void tnodeutils::write_resource_info(bool keep_resources) {
  switch (target_info.res) {
    case res_elf:
    case res_xcoff:
    case res_macho:
    case res_wasm:
      break;
    default:
      return;
  }
  std::unique_ptr<ttai_typedconstbuilder> builder = new_table_builder(table_options());
  if (keep_resources)
    builder->emit_item(
        tai_const::create_symbol_address(current_asm_data->reference_symbol("ZEK_RESSYMBOL",
                                                                            AT_DATA)),
        void_pointer);
  else
    builder->emit_item(tai_const::create_null_data_address(), void_pointer);
  finish_table(*builder, "ZEK_RESLOCATION", AB_GLOBAL, void_pointer, sec_rodata, 4);
}

// ---------------------------------------------------------------------------
// Program symbols

namespace {

// A 4-byte unsigned value in a section of its own under a global symbol.
void write_program_value(const char* name, int64_t value, tdef* def) {
  std::unique_ptr<ttai_typedconstbuilder> builder = new_table_builder(table_options());
  builder->emit_ordinal(value, def);
  finish_table(*builder, name, AB_GLOBAL, def, sec_data, 4);
}

}  // namespace

void tnodeutils::write_program_symbols() {
  std::string ident = std::string("ZEK ") + zek_full_version_text + " [2026/10/15] for " +
                      target_cpu_name + " - " + target_info.short_name;
  if (ident.size() > 255) ident.resize(255);
  {
    std::unique_ptr<ttai_typedconstbuilder> builder =
        new_table_builder(ttcasmlistoptions{tcalo_no_dead_strip});
    tdef* def = tarraydef::get_shared_plain(ansichar_def, static_cast<int32_t>(ident.size()));
    builder->open_aggregate(def, false);
    builder->emit_item(
        tai_string::create_from_buffer(ident.data(), static_cast<int32_t>(ident.size()), false),
        def);
    builder->close_aggregate(def, false);
    TAsmSymbol* symbol = current_asm_data->declare_symbol("__zek_ident", AB_LOCAL, AT_DATA, def);
    current_asm_data->list(al_globals)
        .append_list(*builder->finished_list(symbol, def, sec_zek, "version", 32));
  }
  if (target_info.flags.contains(tf_emit_stklen) ||
      !target_info.flags.contains(tf_no_generic_stackcheck))
    write_program_value("__stklen", static_cast<uint32_t>(stack_size), ptr_uint_def);
  write_program_value("__heapsize", static_cast<uint32_t>(heap_size), ptr_uint_def);
  if (target_info.system == system_wasm32_embedded) {
    TAsmList& list = current_asm_data->list(al_globals);
    mark_object_file_cut(list);
    const auto size = static_cast<int32_t>(heap_size);
    tdef* def = tarraydef::get_shared_plain(byte_def, size);
    begin_section(list, sec_bss, "__zek_initialheap", active_settings.align_info.var_align_max);
    list.append_item(tai_datablock::create_with_global_bind("__zek_initialheap", size, def,
                                                            AT_DATA));
  }
  write_program_value(
      "__zek_valgrind",
      active_settings.global_switch_set.contains(cs_gdb_valgrind) ? 1 : 0, byte_def);
}

// ---------------------------------------------------------------------------
// Other services

// Nothing forces an initialisation or finalisation routine on these
// targets.
bool tnodeutils::init_routine_forced() { return false; }
bool tnodeutils::final_routine_forced() { return false; }

// The export library of these targets keeps no initialisation or
// finalisation routine names.
void tnodeutils::register_library_init_routine(tprocdef*) {}
void tnodeutils::register_library_final_routine(tprocdef*) {}
