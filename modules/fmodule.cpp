#include "modules/fmodule.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/verbose.h"
#include "debuginfo/dbgbase.h"
#include "driver/globstat.h"
#include "scanner/scanner.h"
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
  attribute_lists = std::make_unique<TZEObjectList>(true);
  create_compile_containers();
  asmdata = new TAsmData(module_name);
  create_module_debug_info(this, false);
}

void tmodule::create_compile_containers() {
  deref_data = std::make_unique<tdynamicarray>(deref_data_block_size);
  def_list = std::make_unique<TZEObjectList>(false);
  sym_list = std::make_unique<TZEObjectList>(false);
  shared_pointer_defs = new_shared_def_set();
  shared_array_defs = new_shared_def_set();
  shared_procvar_defs = new_shared_def_set();
  wpo_info = std::make_unique<tunitwpoinfobase>();
  unit_search_path = new_search_path();
  object_search_path = new_search_path();
  include_search_path = new_search_path();
  library_search_path = new_search_path();
  framework_search_path = new_search_path();
}

void tmodule::free_procinfo() {
  // The routine information itself belongs to the code generator, which
  // frees its tree; the module only forgets it and clears the globals that
  // pointed into it.
  if (procinfo != nullptr && current_procinfo == procinfo) {
    current_procinfo = nullptr;
    current_struct_def = nullptr;
    current_generic_def = nullptr;
    current_specialization_def = nullptr;
  }
  procinfo = nullptr;
}

tmodule::~tmodule() {
  unit_map.clear();
  deref_map.clear();
  free_scanner(scanner);
  main_scanner = nullptr;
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
  library_scanner_names.clear();
  for (TCmdStrList* list : {&external_import_names, &resource_files, &noted_symbol_names,
                            &link_unit_objects, &link_unit_static_libraries,
                            &link_unit_shared_libraries, &link_other_objects,
                            &link_other_shared_libraries, &link_other_static_libraries,
                            &link_other_frameworks})
    list->free_all_items();
  code_page_ansistring_def = nullptr;

  unit_map.clear();
  deref_map.clear();
  unit_map_size = 0;
  derefmapsize = 0;
  deref_map_count = 0;
  deref_data_interface_length = 0;

  source_files = std::make_unique<tinputfilemanager>();
  asmdata = new TAsmData(module_name);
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
  do_reload = false;
  interface_compiled = false;
  crc_final = false;
  in_interface = true;
  global_directives_allowed = true;
  mode_directive_allowed = true;
  module_options = tmoduleoptions();
  crc = 0;
  interface_crc = 0;
  indirect_crc = 0;
  unit_header_flags = 0;
  long_version = 0;
  module_flags = 0;
  recompile_reason = rr_unknown;
}

void tmodule::release_compile_state() {
  free_asmdata(asmdata);
  free_scanner(scanner);
  main_scanner = nullptr;
  delete symtable_stack;
  symtable_stack = nullptr;
  delete macro_symtable_stack;
  macro_symtable_stack = nullptr;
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
    code = 2026021912;
  } else if (!interface_compiled && state_in(state, ms_compiling_waitimpl, ms_processed)) {
    violation = " interface_compiled=false";
    code = 2026021911;
  } else if (crc_final &&
             (state == ms_registered || state_in(state, ms_compile, ms_compiling_waitfinish))) {
    violation = " crc_final=true";
    code = 2026021910;
  } else if (!crc_final && state_in(state, ms_compiled_waitcrc, ms_processed)) {
    violation = " crc_final=false";
    code = 2026021909;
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
  if (current_asm_data != nullptr) current_asm_data->module_name_part = module_name;
}

void tmodule::adopt_pending_namespaces() {
  while (!pending_namespaces.is_empty())
    namespaces.append_string(pending_namespaces.take_first_string());
  active_namespaces = &namespaces;
}

void tmodule::add_import(const std::string& library_name, const std::string& import_name,
                         const std::string& assembler_name, int32_t ordinal, bool is_variable,
                         bool further) {
  auto* library = static_cast<timportlibrary*>(import_libraries.lookup(library_name));
  if (library == nullptr) library = new timportlibrary(&import_libraries, library_name);
  library->symbols.push_back({import_name, assembler_name, ordinal, is_variable, further});
}

THashSet* module_shared_def_set(std::unique_ptr<THashSet>& slot) {
  if (!slot) slot = new_shared_def_set();
  return slot.get();
}

tppumodule::tppumodule(tmodule* loaded_from_module, const std::string& name,
                       const std::string& source_file_name, bool unit)
    : tmodule(loaded_from_module, name, source_file_name, unit) {}

tmodule* module_by_id(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= loaded_module_table.size()) return nullptr;
  return loaded_module_table[static_cast<std::size_t>(index)];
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
  current_source_position.moduleindex = module->unit_index;
}

void start_parser_globals() {
  if (loaded_units == nullptr) loaded_units = new TLinkedList;
}

void end_parser_globals() {
  make_module_current(nullptr);
  main_module = nullptr;
  delete loaded_units;
  loaded_units = nullptr;
}
