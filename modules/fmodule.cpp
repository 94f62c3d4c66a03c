#include "modules/fmodule.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "debuginfo/dbgbase.h"
#include "modules/globstat.h"
#include "modules/fppu.h"
#include "modules/pmodules_driver.h"
#include "scanner/directives.h"
#include "scanner/scanner.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symstack.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

tmodule* current_module = nullptr;
tmodule* main_module = nullptr;
TLinkedList* loaded_units = nullptr;
TCmdStrList pending_namespaces;
TCmdStrList* active_namespaces = nullptr;
std::string current_source_file_name;

namespace {

// Modules indexed by unit_index; slot 0 is never used.  The table grows to
// 32 slots, then doubles, so that one growth step always makes room for the
// next index.
std::vector<tmodule*> loaded_module_table;

// Buckets of the shared-definition sets and blocks of the reference data.
constexpr int32_t shared_def_set_size = 64;
constexpr int32_t deref_data_block_size = 1024;

void register_module(tmodule* module) {
  const std::size_t id = module->unit_index;
  if (id >= loaded_module_table.size()) {
    const std::size_t length = loaded_module_table.size();
    loaded_module_table.resize(length < 32 ? 32 : 2 * length, nullptr);
  }
  loaded_module_table[id] = module;
}

// The file name without directory and extension.
std::string bare_file_name(const std::string& file_name) {
  return std::filesystem::path(file_name).stem().string();
}

std::string working_name(const std::string& name, const std::string& source_file_name) {
  return name.empty() ? bare_file_name(source_file_name) : name;
}

// Keys are copied into the sets; the shared types belong to their tables.
std::unique_ptr<THashSet> new_shared_def_set() {
  return std::make_unique<THashSet>(shared_def_set_size, true, false);
}

std::unique_ptr<TSearchPathList> new_search_path() { return std::make_unique<TSearchPathList>(); }

void release_table(TSymtable*& table) {
  if (table != nullptr) table->release();
  table = nullptr;
}

// Frees a scanner, uninstalling it first when it is the one in use.
void free_scanner(tscannerfile*& scanner) {
  if (scanner == nullptr) return;
  if (active_scanner() == scanner) install_active_scanner(nullptr);
  delete scanner;
  scanner = nullptr;
}

void free_asmdata(TAsmData*& data) {
  if (data == nullptr) return;
  if (current_asm_data == data) current_asm_data = nullptr;
  delete data;
  data = nullptr;
}

bool state_in(tmodulestate state, tmodulestate first, tmodulestate last) {
  return state >= first && state <= last;
}

}  // namespace

tmodule::tmodule(tmodule* loaded_from_module, const std::string& name,
                 const std::string& source_file_name, bool unit)
    : tmodulebase(unit ? working_name(name, source_file_name) : std::string("Program")),
      loaded_from(loaded_from_module),
      is_unit(unit) {
  const std::string working = working_name(name, source_file_name);
  main_source = source_file_name.empty() ? working : source_file_name;
  register_module(this);
  file_base_name = normalise_file_name(working);
  derive_file_names(main_source, true);
  used_units = std::make_unique<TLinkedList>();
  dependent_units = std::make_unique<TLinkedList>();
  // The attributes belong to the lists of their symbols and definitions;
  // the module only notes them.
  attribute_lists = std::make_unique<TZEObjectList>(false);
  create_compile_containers();
  asmdata = asm_data_class->create(ctor_asmdata_create{}, module_name);
  create_module_debug_info(this, false);
}

void tmodule::create_compile_containers() {
  deref_data = std::make_unique<tdynamicarray>(deref_data_block_size);
  def_list = std::make_unique<TZEObjectList>(false);
  sym_list = std::make_unique<TZEObjectList>(false);
  shared_pointer_defs = new_shared_def_set();
  shared_array_defs = new_shared_def_set();
  shared_procvar_defs = new_shared_def_set();
  wpo_info = std::make_unique<tunitwpoinfo>();
  unit_search_path = new_search_path();
  object_search_path = new_search_path();
  include_search_path = new_search_path();
  library_search_path = new_search_path();
  framework_search_path = new_search_path();
}

void tmodule::free_procinfo() {
  // Clears the globals that point into the routine information, then frees
  // its whole tree from the outermost routine (tprocinfo comes with
  // modules/globstat.h).
  if (procinfo == nullptr) return;
  if (current_procinfo == procinfo) {
    current_procinfo = nullptr;
    current_struct_def = nullptr;
    current_generic_def = nullptr;
    current_specialization_def = nullptr;
  }
  tprocinfo* info = procinfo;
  procinfo = nullptr;
  info->free_from_outermost();
}

tmodule::~tmodule() {
  unit_map.clear();
  deref_map.clear();
  free_scanner(scanner);
  main_scanner = nullptr;
  // A module whose compile ended early (it waited for a unit whose compile
  // stopped the run) still holds its stacks.
  release_compile_stacks();
  free_asmdata(asmdata);
  free_procinfo();
  bool was_current = false;
  free_module_debug_info(this, was_current);
  // Definitions this module registered forget their module.
  if (def_list) {
    for (int32_t i = 0; i < def_list->count(); ++i)
      if (auto* def = dynamic_cast<tdef*>(def_list->item_at(i));
          def != nullptr && def->registering_module == this)
        def->registering_module = nullptr;
  }
  code_page_ansistring_def = nullptr;
  // The attributes noted so far go with the tables that own them.
  attribute_lists->release_all();
  release_table(global_symtable);
  release_table(local_symtable);
  release_table(global_macro_symtable);
  release_table(local_macro_symtable);
  if (active_namespaces == &namespaces) active_namespaces = nullptr;
  task = nullptr;
  if (unit_index < loaded_module_table.size() && loaded_module_table[unit_index] == this)
    loaded_module_table[unit_index] = nullptr;
  if (current_module == this) make_module_current(nullptr);
  if (main_module == this) main_module = nullptr;
}

void tmodule::discard_compiled_state(bool drop_used_units) {
  is_reset = true;
  do_recompile = false;
  from_unit_file = false;

  free_scanner(scanner);
  main_scanner = nullptr;
  free_procinfo();
  free_asmdata(asmdata);
  bool debug_was_current = false;
  free_module_debug_info(this, debug_was_current);

  release_table(global_symtable);
  release_table(local_symtable);
  release_table(global_macro_symtable);
  release_table(local_macro_symtable);
  create_compile_containers();
  import_libraries.release_all();
  public_asm_symbols.release_all();
  external_asm_symbols.release_all();
  library_scanner_names.clear();
  imported_syms.release_all();
  for (TLinkedList* list : {static_cast<TLinkedList*>(&external_import_names),
                            static_cast<TLinkedList*>(&resource_files),
                            static_cast<TLinkedList*>(&noted_symbol_names),
                            static_cast<TLinkedList*>(&link_unit_objects),
                            static_cast<TLinkedList*>(&link_unit_static_libraries),
                            static_cast<TLinkedList*>(&link_unit_shared_libraries),
                            static_cast<TLinkedList*>(&link_other_objects),
                            static_cast<TLinkedList*>(&link_other_shared_libraries),
                            static_cast<TLinkedList*>(&link_other_static_libraries),
                            static_cast<TLinkedList*>(&link_other_frameworks)})
    list->free_all_items();
  code_page_ansistring_def = nullptr;
  // The helpers and generic dummies registered for the scope stack name
  // types of the tables just released; so do the specialisations whose
  // bodies were still to be generated and those deferred for forward
  // classes.
  scope_registries.reset();
  pending_specializations.clear();
  deferred_specializations.release_all();
  interface_specializations.clear();
  interface_specializations_table = nullptr;

  unit_map.clear();
  deref_map.clear();
  unit_map_size = 0;
  derefmapsize = 0;
  deref_map_count = 0;
  deref_data_interface_length = 0;

  source_files = std::make_unique<tinputfilemanager>();
  asmdata = asm_data_class->create(ctor_asmdata_create{}, module_name);
  if (current_module == this) current_asm_data = asmdata;
  create_module_debug_info(this, debug_was_current);

  if (drop_used_units) used_units = std::make_unique<TLinkedList>();

  if (!waiting_for.empty()) {
    std::string line = module_name + ") is reset while still waiting for units: ";
    for (const tmodule* other : waiting_for)
      line += other->module_name + " (state:" + module_state_value_names[other->state] + ") ";
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    report_internal_error(ie_reset_while_waiting);
  }
  main_name.reset();
  deprecated_message.reset();
  default_namespace.reset();
  rtti_directive = trttidirective();
  do_reload = false;
  interface_compiled = false;
  crc_final = false;
  in_interface = true;
  global_directives_allowed = true;
  mode_directive_allowed = true;
  uses_semicolon_pending = false;
  init_final_routines.reset();
  module_options = tmoduleoptions();
  crc = 0;
  interface_crc = 0;
  indirect_crc = 0;
  unit_header_flags = 0;
  long_version = 0;
  module_flags = tmoduleflags();
  recompile_reason = rr_unknown;
}

void tmodule::release_compile_stacks() {
  if (symtable_stack == compile_symtable_stack) symtable_stack = nullptr;
  if (macro_symtable_stack == compile_macro_stack) macro_symtable_stack = nullptr;
  delete compile_symtable_stack;
  compile_symtable_stack = nullptr;
  delete compile_macro_stack;
  compile_macro_stack = nullptr;
}

void tmodule::release_compile_state() {
  if (memory_left_to_process_exit && this == main_module && asmdata != nullptr) {
    // The main module's lists and object data are written; nothing reads
    // them again before the process ends.
    if (current_asm_data == asmdata) current_asm_data = nullptr;
    asmdata = nullptr;
  }
  free_asmdata(asmdata);
  free_scanner(scanner);
  main_scanner = nullptr;
  release_compile_stacks();
  waiting_for.clear();
  release_table(local_macro_symtable);
  shared_pointer_defs.reset();
  shared_array_defs.reset();
  shared_procvar_defs.reset();
  unit_search_path.reset();
  object_search_path.reset();
  include_search_path.reset();
  library_search_path.reset();
  framework_search_path.reset();
}

std::string tmodule::describe_state() const {
  std::string text = module_state_value_names[state];
  if (do_recompile) text = "do_recompile," + text;
  if (do_reload) text = "do_reload," + text;
  return text;
}

void tmodule::checkstate() const {
  const char* violation = nullptr;
  int32_t code = 0;
  if (interface_compiled && (state == ms_registered || state_in(state, ms_compile, ms_compiling_waitintf))) {
    violation = " interface_compiled=true";
    code = ie_checkstate_interface_compiled;
  } else if (!interface_compiled && state_in(state, ms_compiling_waitimpl, ms_processed)) {
    violation = " interface_compiled=false";
    code = ie_checkstate_interface_not_compiled;
  } else if (crc_final &&
             (state == ms_registered || state_in(state, ms_compile, ms_compiling_waitfinish))) {
    violation = " crc_final=true";
    code = ie_checkstate_crc_final;
  } else if (!crc_final && state_in(state, ms_compiled_waitcrc, ms_processed)) {
    violation = " crc_final=false";
    code = ie_checkstate_crc_not_final;
  }
  if (violation == nullptr) return;
  std::fprintf(stdout, "tmodule.checkstate %s %s%s\n", module_name.c_str(),
               describe_state().c_str(), violation);
  std::fflush(stdout);
  report_internal_error(code);
}

std::string tmodule::to_string() const {
  if (!module_name.empty()) return "(" + module_name + ")";
  return "(<" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ">)";
}

void tmodule::rename(const std::string& new_name) {
  module_name = upper_short(new_name);
  real_module_name = new_name;
}

void tmodule::adopt_pending_namespaces() {
  while (!pending_namespaces.is_empty())
    namespaces.append_string(pending_namespaces.take_first_string());
  active_namespaces = &namespaces;
}

THashSet* module_shared_def_set(std::unique_ptr<THashSet>& slot) {
  if (!slot) slot = new_shared_def_set();
  return slot.get();
}

tmodule* module_by_id(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= loaded_module_table.size()) return nullptr;
  return loaded_module_table[static_cast<std::size_t>(index)];
}

void note_used_attribute(trtti_attribute* attribute) {
  if (current_module != nullptr) current_module->attribute_lists->append(attribute);
}

tmodule* module_of_symtable(const TSymtable* table) {
  return table != nullptr ? module_by_id(table->module_id) : nullptr;
}

std::size_t loaded_module_table_size() { return loaded_module_table.size(); }

void add_to_loaded_modules(tmodule* module) {
  if (loaded_units == nullptr) loaded_units = new TLinkedList;
  loaded_units->append_item(module);
}

void make_module_current(tmodule* module) {
  // The scanner in use lets go of its file while another module reads.
  if (tscannerfile* scanner = active_scanner()) scanner->park_input_file();
  current_module = module;
  current_source_position = tfileposinfo();
  current_source_file_name.clear();
  if (module == nullptr) {
    current_asm_data = nullptr;
    install_active_scanner(nullptr);
    current_debug_info = nullptr;
    return;
  }
  current_asm_data = module->asmdata;
  current_debug_info = module->debuginfo;
  install_active_scanner(module->scanner);
  if (tscannerfile* scanner = active_scanner()) {
    scanner->resume_input_file();
    scanner->set_global_positions();
    current_source_file_name = scanner->input_file_name();
  } else {
    current_source_position.moduleindex = module->unit_index;
  }
}

namespace {
void clear_current_compile_objects() {
  make_module_current(nullptr);
  current_asm_data = nullptr;
  current_procinfo = nullptr;
  current_struct_def = nullptr;
  current_generic_def = nullptr;
  current_specialization_def = nullptr;
}
}  // namespace

namespace {

bool keep_system_unit = false;
// Between compiles: the kept system units, in no list, the one used last
// at the end.  Each was loaded under other settings (a mode or a switch
// before the program header changes them), so that inputs that alternate
// between a few settings all find theirs.
// Never destroyed: the units stay reachable, not leaked, when the process
// ends with units kept.
std::vector<tmodule*>& kept_system_units_ = *new std::vector<tmodule*>;
// How many system units stay kept at most; the one used longest ago goes.
constexpr std::size_t kept_system_unit_limit = 8;
// During a compile: its system unit, to be kept when the compile ends.
tmodule* system_unit_to_keep = nullptr;

// The directive tables of the compile that ended, while the system unit is
// kept between compiles: they hold the same registrations every time, and
// the next compile takes them over instead of registering every directive
// again.  Out of the globals, so that tables made in between are not
// mistaken for them.
tdirectivelist* kept_turbo_directives = nullptr;
tdirectivelist* kept_mac_directives = nullptr;

void free_kept_directive_tables() {
  delete kept_turbo_directives;
  kept_turbo_directives = nullptr;
  delete kept_mac_directives;
  kept_mac_directives = nullptr;
}

bool in_loaded_units(const tmodule* module) {
  if (loaded_units == nullptr) return false;
  for (const TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next)
    if (item == module) return true;
  return false;
}

// A unit read whole from its unit file, which no compile of its own and no
// reload is pending for.
bool can_keep(const tmodule* unit) {
  return unit->is_unit && unit->from_unit_file && unit->interface_compiled &&
         (unit->state == ms_compiled || unit->state == ms_processed) && !unit->do_reload &&
         !unit->do_recompile && !unit->recompiling_from_source && unit->global_symtable != nullptr &&
         (unit->used_units == nullptr || unit->used_units->is_empty()) && unit->waiting_for.empty();
}

// What ties the unit to the compile that ends: the modules that used it and
// waited for it (freed now), its task and the scheduling marks.
void detach_from_compile(tmodule* unit) {
  unit->dependent_units->free_all_items();
  unit->waited_by.clear();
  unit->loaded_from = nullptr;
  unit->task = nullptr;
  unit->scc_finished = false;
  unit->scc_root = nullptr;
  unit->scc_next = nullptr;
  unit->scc_index = 0;
  unit->scc_lowlink = 0;
  unit->scc_on_stack = false;
  unit->walk_mark = 0;
  unit->scc_tree_unfinished = false;
  unit->scc_waits_for_other = false;
  unit->scc_tree_crc_wait = nullptr;
  unit->function_types_declared = false;
}

// Parameter locations may name definitions of the modules that asked for
// them (pointer types made on the way), which go with the compile: the
// next compile works those out again.  Locations that name only the unit's
// own types stay.  Called while the other modules still exist.
void clear_foreign_param_locations(tmodule* unit) {
  if (unit->def_list != nullptr)
    for (int32_t i = 0; i < unit->def_list->count(); ++i) {
      auto* def = static_cast<tdef*>(unit->def_list->item_at(i));
      if (def == nullptr || (def->kind != procdef && def->kind != procvardef)) continue;
      auto* routine = static_cast<tabstractprocdef*>(def);
      if (!routine->param_locations_within_module(unit->unit_index))
        routine->clear_param_locations(callbothsides);
    }
}

}  // namespace

void keep_system_unit_between_compiles(bool keep) { keep_system_unit = keep; }

bool keeping_system_unit_between_compiles() { return keep_system_unit; }

const std::vector<tmodule*>& kept_system_units() { return kept_system_units_; }

void take_kept_system_unit(tmodule* unit) {
  std::erase(kept_system_units_, unit);
}

void offer_system_unit_for_keeping(tmodule* unit) { system_unit_to_keep = unit; }

tmodule* system_unit_offered_for_keeping() { return system_unit_to_keep; }

bool is_system_unit_to_keep(const tmodule* unit) {
  return keep_system_unit && unit != nullptr && unit == system_unit_to_keep;
}

void start_parser_globals() {
  clear_current_compile_objects();
  forget_compile_files();
  // A list made before (modules added ahead of start-up) is kept.
  if (loaded_units == nullptr) loaded_units = new TLinkedList;
  if (all_used_units == nullptr) all_used_units = new TLinkedList;
  if (unloaded_units == nullptr) unloaded_units = new TLinkedList;
  active_settings.global_switch_set = startup_settings.global_switch_set;
  active_settings.source_text_code_page = startup_settings.source_text_code_page;
  if (keep_system_unit && turbo_directives == nullptr && mac_directives == nullptr &&
      kept_turbo_directives != nullptr && kept_mac_directives != nullptr) {
    turbo_directives = kept_turbo_directives;
    mac_directives = kept_mac_directives;
    kept_turbo_directives = nullptr;
    kept_mac_directives = nullptr;
  } else {
    free_kept_directive_tables();
    init_directive_tables();
    install_directive_handlers();
  }
  install_active_scanner(nullptr);
  switch_state_stack_depth = 0;
  start_compile_driver_globals();
}

void end_parser_globals() {
  clear_current_compile_objects();
  forget_compile_files();
  main_module = nullptr;
  // The system unit to keep leaves the list first; one kept before that
  // this compile did not take over goes with the others when keeping has
  // been turned off.
  tmodule* keep = nullptr;
  if (system_unit_to_keep != nullptr && keep_system_unit && in_loaded_units(system_unit_to_keep) &&
      can_keep(system_unit_to_keep)) {
    keep = system_unit_to_keep;
    loaded_units->unlink_item(keep);
    clear_foreign_param_locations(keep);
  }
  system_unit_to_keep = nullptr;
  // Kept units beyond the limit (the ones used longest ago), or all of them
  // when keeping has been turned off, go with the others.
  const std::size_t room = keep_system_unit ? kept_system_unit_limit - (keep != nullptr ? 1 : 0) : 0;
  if (kept_system_units_.size() > room) {
    const auto end = kept_system_units_.end() - static_cast<std::ptrdiff_t>(room);
    for (auto unit = kept_system_units_.begin(); unit != end; ++unit) add_to_loaded_modules(*unit);
    kept_system_units_.erase(kept_system_units_.begin(), end);
  }
  // Freeing the list destroys every module still in it, each with the
  // scope stacks its compile made (a module that was current when the
  // compile was aborted leaves them installed: the globals are cleared).
  if (memory_left_to_process_exit) {
    // The process ends after this compile: the modules only close their
    // unit files, their memory goes with the process.
    for (TLinkedList* list : {loaded_units, unloaded_units})
      if (list != nullptr)
        for (TLinkedListItem* item = list->first; item != nullptr; item = item->next)
          if (auto* unit = dynamic_cast<tppumodule*>(static_cast<tmodule*>(item)))
            unit->close_unit_file();
  } else {
    delete loaded_units;
    delete all_used_units;
    delete unloaded_units;
  }
  loaded_units = nullptr;
  all_used_units = nullptr;
  unloaded_units = nullptr;
  // Stacks that belong to no module.
  delete symtable_stack;
  symtable_stack = nullptr;
  delete macro_symtable_stack;
  macro_symtable_stack = nullptr;
  if (keep != nullptr) {
    detach_from_compile(keep);
    kept_system_units_.push_back(keep);
  }
  // Module ids count on from the highest one still in use (the kept units',
  // or none), so that a process running compile after compile neither runs
  // out of ids nor makes every module's reference maps as long as the ids
  // it used before.
  uint16_t highest_id = 0;
  for (std::size_t id = 0; id < loaded_module_table.size(); ++id)
    if (loaded_module_table[id] != nullptr) highest_id = static_cast<uint16_t>(id);
  module_counter = highest_id;
  clear_global_def_slots();
  if (tscannerfile* scanner = active_scanner()) {
    install_active_scanner(nullptr);
    delete scanner;
  }
  free_kept_directive_tables();
  if (keep_system_unit) {
    kept_turbo_directives = turbo_directives;
    kept_mac_directives = mac_directives;
    turbo_directives = nullptr;
    mac_directives = nullptr;
  } else {
    done_directive_tables();
  }
  end_compile_driver_globals();
}

// ---------------------------------------------------------------------------
// The uses graph

namespace {

// The number of the graph walk in progress; modules it visited carry it in
// walk_mark.
int32_t module_graph_walk = 0;

template <class Item, class Action>
void for_each_item(const TLinkedList& list, Action action) {
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next)
    action(*static_cast<Item*>(item));
}

bool state_has_final_crc(tmodulestate state) {
  return state == ms_load || state == ms_compiled_waitcrc || state == ms_compiled ||
         state == ms_processed;
}

}  // namespace

void start_module_graph_walk() {
  if (module_graph_walk == 2147483647) report_internal_error(ie_module_graph_walk_overflow);
  ++module_graph_walk;
}

int32_t current_module_graph_walk() { return module_graph_walk; }

tused_unit::tused_unit(tmodule* used, bool from_interface, bool named_in_uses, tsym* unit_symbol)
    : in_uses(named_in_uses), in_interface(from_interface), module(used), unitsym(unit_symbol) {
  if (state_has_final_crc(used->state)) crc = used->crc;
  if (used->interface_compiled) {
    interface_crc = used->interface_crc;
    indirect_crc = used->indirect_crc;
  }
}

tused_unit::~tused_unit() {
  if (owns_unitsym) delete unitsym;
}

void tused_unit::warn_unit_hints() const {
  const tfileposinfo position = unitsym != nullptr ? unitsym->file_pos : current_source_position;
  const tmoduleoptions& options = module->module_options;
  const std::string& name = module->real_module_name;
  if (options.contains(mo_hint_deprecated)) {
    if (options.contains(mo_has_deprecated_msg) && module->deprecated_message)
      emit_message_at_2args(position, msg_sym_unit_is_deprecated_warning_5075, name,
                            *module->deprecated_message);
    else
      emit_message_at_1arg(position, msg_sym_unit_is_deprecated_warning_5074, name);
  }
  if (options.contains(mo_hint_experimental))
    emit_message_at_1arg(position, msg_sym_unit_is_experimental, name);
  if (options.contains(mo_hint_platform))
    emit_message_at_1arg(position, msg_sym_unit_is_not_portable, name);
  if (options.contains(mo_hint_library))
    emit_message_at_1arg(position, msg_sym_unit_is_belongs_to_a_library, name);
  if (options.contains(mo_hint_unimplemented))
    emit_message_at_1arg(position, msg_sym_unit_is_not_implemented, name);
}

void tlinkcontainer::append_entry(const std::string& name, uint32_t flags) {
  append_item(new tlinkcontaineritem(name, flags));
}

void tlinkcontainer::pop_first(std::string& name, uint32_t& flags) {
  std::unique_ptr<tlinkcontaineritem> item(static_cast<tlinkcontaineritem*>(take_first()));
  name = item ? item->name : std::string();
  flags = item ? item->flags : 0;
}

std::string tlinkcontainer::pop_first_matching(uint32_t mask) {
  while (!is_empty()) {
    std::unique_ptr<tlinkcontaineritem> item(static_cast<tlinkcontaineritem*>(take_first()));
    if ((item->flags & mask) != 0) return item->name;
  }
  return std::string();
}

tused_unit* tmodule::append_used_unit(tmodule* used, bool in_uses, tsym* unitsym) {
  auto* entry = new tused_unit(used, in_interface, in_uses, unitsym);
  used_units->append_item(entry);
  return entry;
}

tused_unit* tmodule::find_used_unit(const tmodule* used) const {
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next)
    if (static_cast<tused_unit*>(item)->module == used) return static_cast<tused_unit*>(item);
  return nullptr;
}

void tmodule::record_dependent_module(tmodule* user, bool from_interface) {
  if (has_dependent(user)) return;
  if (is_unit)
    emit_message_2args(msg_unit_adding_dependency_depends_on, user->module_name, module_name);
  if (user->scc_finished) report_internal_error(ie_dependency_on_finished_scc);
  dependent_units->append_item(new tdependent_unit(user, from_interface));
}

void tmodule::remove_dependent(const tmodule* user) {
  TLinkedListItem* item = dependent_units->first;
  while (item != nullptr) {
    TLinkedListItem* next = item->next;
    if (static_cast<tdependent_unit*>(item)->module == user) {
      dependent_units->unlink_item(item);
      delete item;
    }
    item = next;
  }
}

bool tmodule::has_dependent(const tmodule* user) const {
  for (TLinkedListItem* item = dependent_units->first; item != nullptr; item = item->next)
    if (static_cast<tdependent_unit*>(item)->module == user) return true;
  return false;
}

void tmodule::unlink_from_used_units() {
  for_each_item<tused_unit>(*used_units, [this](tused_unit& entry) {
    entry.module->remove_dependent(this);
    entry.dependency_recorded = false;
  });
}

bool tmodule::dependent_needs_reload(const tdependent_unit& dependent) const {
  const tmodule* user = dependent.module;
  if (state_in(user->state, ms_compiling_waitfinish, ms_processed)) return true;
  return dependent.in_interface && user->interface_compiled;
}

void tmodule::flagdependent() {
  if (!interface_compiled) return;
  for (TLinkedListItem* item = dependent_units->first; item != nullptr; item = item->next) {
    const auto& dependent = *static_cast<tdependent_unit*>(item);
    tmodule* user = dependent.module;
    if (user->state == ms_compiled || user->state == ms_processed) {
      print_debug_line("tmodule.flagdependent " + module_name + " state=" + describe_state() +
                       ", is used by " +
                       (dependent.in_interface ? "interface" : "implementation") + " of " +
                       user->module_name + " " + user->describe_state());
      for (tmodule* m : {this, user}) {
        tmodule* incomplete = m->find_incomplete_used_module();
        if (incomplete != nullptr)
          print_debug_line("tmodule.flagdependent " + m->module_name + " is using (indirectly) " +
                           incomplete->module_name + " " + incomplete->describe_state());
        else
          print_debug_line("tmodule.flagdependent " + m->module_name +
                           " is not using any incomplete unit.");
      }
      WriteUsedUnits(this);
      WriteUsedUnits(user);
      report_internal_error(ie_module_circular_dependency);
    }
    if (!user->do_reload && dependent_needs_reload(dependent)) {
      user->do_reload = true;
      emit_message_1arg(msg_unit_flag_for_reload, user->module_name);
      user->flagdependent();
    }
  }
}

namespace {

tmodule* find_incomplete_below(tmodule* start) {
  for (TLinkedListItem* item = start->used_units->first; item != nullptr; item = item->next) {
    tmodule* used = static_cast<tused_unit*>(item)->module;
    if (used->walk_mark == module_graph_walk) continue;
    used->walk_mark = module_graph_walk;
    if (used->do_reload) return used;
    switch (used->state) {
      case ms_compiled:
      case ms_processed:
        break;
      case ms_load:
        if (!used->loading_waits_for_crc) return used;
        [[fallthrough]];
      case ms_compiled_waitcrc:
        if (tmodule* found = find_incomplete_below(used)) return found;
        break;
      default:
        return used;
    }
  }
  return nullptr;
}

}  // namespace

tmodule* tmodule::find_incomplete_used_module() {
  start_module_graph_walk();
  walk_mark = module_graph_walk;
  return find_incomplete_below(this);
}

bool tmodule::used_units_ready(bool of_interface, tmodule*& blocking) const {
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next) {
    const auto& entry = *static_cast<tused_unit*>(item);
    if (entry.in_interface != of_interface) continue;
    if (!entry.module->interface_compiled || entry.module->do_reload) {
      blocking = entry.module;
      return false;
    }
  }
  return true;
}

bool tmodule::first_waiting_for(tmodule*& module) const {
  module = waiting_for.empty() ? nullptr : waiting_for.front();
  return waiting_for.empty();
}

bool tmodule::crc_wait_module(tmodule*& module) const {
  module = scc_tree_crc_wait;
  return module == nullptr;
}

void tmodule::hint_unused_units() {
  for_each_item<tused_unit>(*used_units, [this](tused_unit& entry) {
    const tmodule* used = entry.module;
    if (used->global_symtable == nullptr) return;
    const auto id = static_cast<std::size_t>(used->unit_index);
    if (id >= unit_map.size() || unit_map[id].module != used)
      report_internal_error(ie_unit_map_entry_mismatch);
    if (unit_map[id].refs == 0 && entry.in_uses && !entry.added_implicitly &&
        !used->module_flags.contains(mf_init) &&
        !used->module_flags.contains(mf_finalize)) {
      const tfileposinfo position =
          entry.unitsym != nullptr ? entry.unitsym->file_pos : current_source_position;
      emit_message_guarded_at_2args(position, msg_sym_unit_not_used_in, used->real_module_name,
                                    real_module_name);
    }
  });
}

void WriteUsedUnits(const tmodule* module) {
  print_debug_line("tmodule.WriteUsedUnits " + module->module_name + " " +
                   module->describe_state());
  for (bool of_interface : {true, false}) {
    print_debug_line(of_interface ? "  interface uses:" : "  implementation uses:");
    for_each_item<tused_unit>(*module->used_units, [&](tused_unit& entry) {
      if (entry.in_interface == of_interface)
        print_debug_line("  " + entry.module->module_name + " " + entry.module->describe_state());
    });
  }
}

// ---------------------------------------------------------------------------
// Reference maps

void tmodule::grow_unit_maps() {
  const int32_t old_size = derefmapsize;
  // One slot per loaded module and slot 0.  The ids of one run start at 1;
  // when an earlier run of the same process used ids already, the maps
  // reach up to the highest id so that every loaded module has its slot.
  int32_t size = 1;
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next)
      size = std::max(size + 1, static_cast<tmodule*>(item)->unit_index + 1);
  unit_map_size = size;
  derefmapsize = size;
  unit_map.resize(static_cast<std::size_t>(unit_map_size));
  deref_map.resize(static_cast<std::size_t>(derefmapsize));
  if (loaded_units == nullptr) return;
  // Ids grow in list order; they leave gaps where a module was unloaded
  // (the resource unit, units without an interface), after which a unit
  // may still be compiled from source (the start-up unit).
  int32_t previous_id = 0;
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* module = static_cast<tmodule*>(item);
    const int32_t id = module->unit_index;
    if (id >= unit_map_size) report_internal_error(ie_unit_map_index_out_of_range);
    if (id <= previous_id) report_internal_error(ie_unit_map_order);
    previous_id = id;
    tunitmaprec& slot = unit_map[static_cast<std::size_t>(id)];
    if (id >= old_size) {
      slot.module = module;
      slot.deref_index = -1;
    } else if (slot.module != module) {
      report_internal_error(ie_unit_map_order);
    }
  }
}

int32_t tmodule::reference_map_index(int32_t module_id) {
  if (module_id < 0 || module_id >= unit_map_size)
    report_internal_error(ie_reference_map_module_id);
  tunitmaprec& slot = unit_map[static_cast<std::size_t>(module_id)];
  if (slot.deref_index == -1) {
    slot.deref_index = deref_map_count++;
    if (slot.deref_index < derefmapsize) deref_map[slot.deref_index].module = slot.module;
  }
  if (slot.deref_index >= derefmapsize) report_internal_error(ie_reference_map_index);
  return slot.deref_index;
}

tmodule* tmodule::resolve_unit(int32_t index) {
  if (index < 0 || index >= derefmapsize) {
    // A damaged unit file is the user's matter: only the compiler's own
    // fault gets the trace line.
    if (!from_unit_file)
      print_debug_line("tmodule.resolve_unit " + module_name + " " + describe_state() +
                       " id=" + std::to_string(index) +
                       " derefmapsize=" + std::to_string(derefmapsize));
    report_bad_reference_data(ie_deref_map_index, from_unit_file);
  }
  tderefmaprec& entry = deref_map[static_cast<std::size_t>(index)];
  if (entry.module != nullptr) return entry.module;
  if (entry.module_name.empty())
    report_bad_reference_data(ie_deref_map_unnamed_module, from_unit_file);
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
      auto* module = static_cast<tmodule*>(item);
      if (module->is_unit && module->module_name == entry.module_name) {
        entry.module = module;
        return module;
      }
    }
  report_bad_reference_data(ie_deref_map_module_not_found, from_unit_file);
}

// ---------------------------------------------------------------------------
// Imported symbols and imports

void tmodule::addimportedsym(tsym* sym, bool only_if_new) {
  if (only_if_new)
    for (int32_t i = 0; i < imported_syms.count(); ++i)
      if (static_cast<tunitimportsym*>(imported_syms.item_at(i))->sym == sym) return;
  const int32_t owner_id = sym->owner != nullptr ? sym->owner->module_id : 0;
  tmodule* owner = module_by_id(owner_id);
  if (owner == nullptr) {
    print_debug_line("tmodule.find_unitimportsymbol missing moduleid=" + std::to_string(owner_id));
    report_internal_error(ie_import_sym_owner_missing);
  }
  if (sym->sym_id < 0 || sym->sym_id >= owner->sym_list->count())
    report_internal_error(ie_import_sym_id_range);
  if (owner->sym_list->item_at(sym->sym_id) != sym) {
    print_debug_line("tmodule.addimportedsym " + module_name + " " + describe_state() + " " +
                     sym->real_name + " " + std::to_string(sym->sym_id) + " MISMATCH");
    report_internal_error(ie_import_sym_mismatch);
  }
  imported_syms.append(new tunitimportsym(owner, sym->sym_id, sym));
}

void tmodule::resolve_imported_symbols() {
  for (int32_t i = 0; i < imported_syms.count(); ++i) {
    auto* entry = static_cast<tunitimportsym*>(imported_syms.item_at(i));
    if (entry->symid < 0 || entry->symid >= entry->module->sym_list->count())
      report_internal_error(ie_import_sym_entry_id_range);
    entry->sym = static_cast<tsym*>(entry->module->sym_list->item_at(entry->symid));
  }
}

void tmodule::add_import(const std::string& library_name, const std::string& import_name,
                         const std::string& assembler_name, int32_t ordinal, bool is_variable,
                         bool by_own_name) {
  auto* library = static_cast<timportlibrary*>(import_libraries.lookup(library_name));
  if (library == nullptr) library = new timportlibrary(&import_libraries, library_name);
  for (const timportedsymbol& symbol : library->symbols)
    if (symbol.import_name == import_name) return;
  if (import_libraries.count() > 1) {
    bool reported = false;
    for (int32_t i = 0; i < import_libraries.count() && !reported; ++i) {
      auto* other = static_cast<timportlibrary*>(import_libraries.item_at(i));
      for (const timportedsymbol& symbol : other->symbols)
        if (symbol.import_name == import_name && symbol.assembler_name == assembler_name) {
          emit_message_guarded_3args(msg_sym_possible_library_conflict_symbol_from_library,
                                     import_name, library_name, other->name());
          reported = true;
          break;
        }
    }
  }
  library->symbols.push_back(
      {import_name, assembler_name, by_own_name ? ordinal : -ordinal, is_variable});
}

// ---------------------------------------------------------------------------
// Assembler symbols the module defines

namespace {

void declare_module_asm_symbol(TZETypedHashObjectList<TAsmSymbol>& list, std::string_view name,
                               TAsmsymbind binding, TAsmsymtype type, int32_t error) {
  if (const TAsmSymbol* known = list.lookup(name)) {
    if (known->bind != binding || known->typ != type) report_internal_error(error);
    return;
  }
  asm_symbol_class.create(ctor_asmsym_create{}, &list, name, binding, type);
}

}  // namespace

void tmodule::declare_defined_asm_symbol(std::string_view name, TAsmsymbind binding,
                                         TAsmsymtype type) {
  declare_module_asm_symbol(public_asm_symbols, name, binding, type,
                            ie_defined_asm_symbol_conflict);
}

void tmodule::declare_defined_asm_symbol_of(const TAsmSymbol& symbol) {
  declare_defined_asm_symbol(symbol.name(), symbol.bind, symbol.typ);
}

void tmodule::declare_referenced_asm_symbol(std::string_view name, TAsmsymbind binding,
                                            TAsmsymtype type) {
  declare_module_asm_symbol(external_asm_symbols, name, binding, type,
                            ie_referenced_asm_symbol_conflict);
}

void tmodule::declare_referenced_asm_symbol_of(const TAsmSymbol& symbol) {
  declare_referenced_asm_symbol(symbol.name(), symbol.bind, symbol.typ);
}

// ---------------------------------------------------------------------------
// Wait lists

void tmodule::remove_waiting(const tmodule* module) {
  auto found = std::find(waiting_for.begin(), waiting_for.end(), module);
  if (found != waiting_for.end()) waiting_for.erase(found);
}

void tmodule::drop_wait_links() {
  for (tmodule* waiter : waited_by) waiter->remove_waiting(this);
  waited_by.clear();
}

namespace {

// Whether a chain of waiters starting at `waiter` leads back to `target`.
bool leads_back(tmodule* waiter, const tmodule* target) {
  if (waiter == target) return true;
  if (waiter->walk_mark == module_graph_walk) return false;
  waiter->walk_mark = module_graph_walk;
  for (auto it = waiter->waited_by.rbegin(); it != waiter->waited_by.rend(); ++it)
    if (leads_back(*it, target)) return true;
  return false;
}

}  // namespace

void tmodule::drop_cyclic_wait_links() {
  if (waited_by.empty()) return;
  start_module_graph_walk();
  for (std::size_t i = waited_by.size(); i-- > 0;) {
    tmodule* waiter = waited_by[i];
    if (!leads_back(waiter, this)) continue;
    waited_by.erase(waited_by.begin() + static_cast<std::ptrdiff_t>(i));
    waiter->remove_waiting(this);
    start_module_graph_walk();
  }
}

// ---------------------------------------------------------------------------
// The module registry as the message output sees it (base/verbose.h)

tmodulebase* loaded_module_base(int32_t index) { return module_by_id(index); }

bool module_sources_available(const tmodulebase& module) {
  // Every registered module is a tmodule.
  return static_cast<const tmodule&>(module).sources_available;
}

void print_debug_line(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}
