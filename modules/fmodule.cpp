#include "modules/fmodule.h"

#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/verbose.h"

tmodule* current_module = nullptr;
tmodule* main_module = nullptr;
TLinkedList* loaded_units = nullptr;
std::string current_source_file_name;

namespace {

// Modules indexed by unit_index; slot 0 is never used.  The table grows to
// 32 slots, then doubles, so that one growth step always makes room for the
// next index.
std::vector<tmodule*> loaded_module_table;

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

}  // namespace

tmodule::tmodule(tmodule* loaded_from_module, const std::string& name,
                 const std::string& source_file_name, bool unit)
    : tmodulebase(unit ? working_name(name, source_file_name) : std::string("Program")),
      loaded_from(loaded_from_module),
      is_unit(unit) {
  main_source = source_file_name.empty() ? working_name(name, source_file_name) : source_file_name;
  register_module(this);
  derive_file_names(main_source, true);
}

tmodule::~tmodule() {
  if (unit_index < loaded_module_table.size() && loaded_module_table[unit_index] == this)
    loaded_module_table[unit_index] = nullptr;
  if (current_module == this) make_module_current(nullptr);
  if (main_module == this) main_module = nullptr;
}

void tmodule::add_import(const std::string& library_name, const std::string& import_name,
                         const std::string& assembler_name, int32_t ordinal, bool is_variable,
                         bool further) {
  timportlibrary* library = nullptr;
  for (timportlibrary& candidate : import_libraries)
    if (candidate.name == library_name) {
      library = &candidate;
      break;
    }
  if (library == nullptr) library = &import_libraries.emplace_back(timportlibrary{library_name, {}});
  library->symbols.push_back({import_name, assembler_name, ordinal, is_variable, further});
}

tppumodule::tppumodule(tmodule* loaded_from_module, const std::string& name,
                       const std::string& source_file_name, bool unit)
    : tmodule(loaded_from_module, name, source_file_name, unit) {}

tmodule* module_by_id(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= loaded_module_table.size()) return nullptr;
  return loaded_module_table[static_cast<std::size_t>(index)];
}

void add_to_loaded_modules(tmodule* module) {
  if (loaded_units == nullptr) loaded_units = new TLinkedList;
  loaded_units->append_item(module);
}

void make_module_current(tmodule* module) {
  current_module = module;
  current_source_position = tfileposinfo();
  current_source_file_name.clear();
  if (module != nullptr) current_source_position.moduleindex = module->unit_index;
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
