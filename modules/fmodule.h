#ifndef ZEK_MODULES_FMODULE_H
#define ZEK_MODULES_FMODULE_H

// Module records, the registry of loaded modules and the current module.
//
// For now the module record holds only what the compile driver and the
// message machinery use: the names and state of tmodulebase, the module
// that caused it to be loaded and whether it is a unit.  The registry
// (module_by_id, loaded_units) and make_module_current are complete for
// what a module has so far; the scanner and assembler data that switching
// modules also switches do not exist yet.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/clinkedlists.h"
#include "base/finput.h"
#include "optimize/wpobase.h"

class tprocdef;

// A routine or variable the module imports from an external library.
struct timportedsymbol {
  std::string import_name;
  std::string assembler_name;
  int32_t ordinal = 0;
  bool is_variable = false;
  bool further = false;  // passed on to the import writer as given
};

// An external library with the symbols imported from it, in order.
struct timportlibrary {
  std::string name;
  std::vector<timportedsymbol> symbols;
};

// A compilation unit being loaded or compiled.
class tmodule : public tmodulebase {
public:
  // Creates the module and registers it under its unit_index.  An empty
  // name is derived from the source file name (without directory and
  // extension); a module that is not a unit is called "Program" until its
  // header names it.  The main source is the source file name, or the
  // working name when no file is given.
  tmodule(tmodule* loaded_from, const std::string& name, const std::string& source_file_name,
          bool is_unit);
  // Clears the module's slot in the registry.  The module must already be
  // unlinked from loaded_units by whoever frees it.
  ~tmodule() override;

  // Modules are never copied.
  TLinkedListItem* make_copy() const override { return nullptr; }

  // Records an imported routine or variable of an external library; the
  // library's entry is made on first use.
  void add_import(const std::string& library_name, const std::string& import_name,
                  const std::string& assembler_name, int32_t ordinal, bool is_variable,
                  bool further);

  tmodule* loaded_from = nullptr;  // whose uses clause loaded it; nil for the main module
  bool is_unit = false;            // false for a program, library or package
  bool sources_available = true;   // a source file of the module was found
  // What the whole-program optimiser learns of this module.
  std::unique_ptr<tunitwpoinfobase> wpo_info = std::make_unique<tunitwpoinfobase>();
  // The external libraries the module imports from, in order of first use.
  std::vector<timportlibrary> import_libraries;
  // Assembler names that a library scanner resolves, with their routines;
  // filled only on targets with a library scanner.
  std::map<std::string, tprocdef*> library_scanner_names;
};

// The module of a compiled-unit file, which may be compiled from source.
// Every module the compiler creates is one.
class tppumodule : public tmodule {
public:
  tppumodule(tmodule* loaded_from, const std::string& name, const std::string& source_file_name,
             bool is_unit);
};

// The module being compiled or loaded; nil before the first module exists
// and between modules.  Only make_module_current changes it.
extern tmodule* current_module;
// The module created for the command line's source file.
extern tmodule* main_module;
// Every module in the order it was added; the list owns the modules.
// Created by start_parser_globals (or by the first add_to_loaded_modules)
// and freed, with the modules, by end_parser_globals.
extern TLinkedList* loaded_units;

// The name of the current source file; empty when no source is being read.
extern std::string current_source_file_name;

// The loaded module registered under that index; nil when there is none.
tmodule* module_by_id(int32_t index);
// Appends the module to loaded_units, which takes it over.
void add_to_loaded_modules(tmodule* module);
// Makes the module (or no module, for nil) the current one: the source
// position is cleared and takes the module's index; no file is being read.
void make_module_current(tmodule* module);

// Create and free the parser's global lists at compiler start and end;
// end_parser_globals frees every loaded module and leaves no current or
// main module.
void start_parser_globals();
void end_parser_globals();

#endif
