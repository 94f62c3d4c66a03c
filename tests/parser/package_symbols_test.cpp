// The symbols of packages, over a unit and a program compiled in process:
// what a unit that goes into a package exports, and the imports a module
// outside the package makes from the package library for what it uses of
// that unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/systeminfo.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/fpackage.h"
#include "modules/fpackage_pcp.h"
#include "modules/fppu.h"
#include "modules/pmodules_driver.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "tests/support/scratch_compile.h"

namespace {

// The exports as they are handed over: "routine NAME" or "variable NAME".
class trecordingexportlib : public texportlib {
public:
  void add_exported_routine(std::unique_ptr<texported_item> item) override {
    EXPECT_TRUE(item->options.contains(eo_name)) << item->name;
    names.push_back("routine " + item->name);
  }
  void add_exported_variable(std::unique_ptr<texported_item> item) override {
    EXPECT_TRUE(item->options.contains(eo_name)) << item->name;
    names.push_back("variable " + item->name);
  }
  std::vector<std::string> names;
};

const char* const unit_source =
    "{$mode objzek}\n"
    "unit pku;\n"
    "interface\n"
    "type\n"
    "  TThing = class\n"
    "    procedure Run; virtual;\n"
    "  end;\n"
    "var\n"
    "  Shared: LongInt;\n"
    "procedure Visible;\n"
    "procedure Outside; external 'm' name 'outside';\n"
    "resourcestring\n"
    "  Hello = 'hello';\n"
    "implementation\n"
    "var\n"
    "  Hidden: LongInt;\n"
    "procedure Helper; begin Hidden := 1 end;\n"
    "procedure Published; public name 'PKU_PUBLISHED'; begin end;\n"
    "procedure TThing.Run; begin end;\n"
    "procedure Visible; begin Helper end;\n"
    "initialization\n"
    "  Shared := 1;\n"
    "end.\n";

const char* const program_source =
    "program pkp;\n"
    "uses pku;\n"
    "begin\n"
    "  Visible;\n"
    "  Shared := 2;\n"
    "end.\n";

// What the hook saw, with the main module compiled and its units alive.
struct tobserved {
  std::vector<std::string> exports;
  std::vector<std::string> expected_present;
  std::vector<std::string> expected_absent;
  std::vector<timportedsymbol> imports;
  bool ran = false;
};
tobserved* observed = nullptr;

tmodule* loaded_unit(const std::string& name) {
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next)
    if (static_cast<tmodule*>(item)->module_name == name) return static_cast<tmodule*>(item);
  return nullptr;
}

std::string routine_name(TSymtable* table, const char* name) {
  auto* sym = dynamic_cast<tprocsym*>(table->find_symbol(name));
  return sym != nullptr ? sym->overloads.item_at(0)->assembler_name() : std::string("?");
}

void observe(tmodule* program) {
  observed->ran = true;
  tmodule* unit = loaded_unit("PKU");
  ASSERT_NE(unit, nullptr);
  TSymtable* interface = unit->global_symtable;
  TSymtable* implementation = unit->local_symtable;
  target_info.flags.include(tf_supports_packages);

  // The exports of the unit.
  trecordingexportlib library;
  {
    tsavedglobal<texportlib*> saved{current_export_library, &library};
    export_unit_symbols_to_package(unit);
  }
  observed->exports = library.names;
  auto* thing = dynamic_cast<ttypesym*>(interface->find_symbol("TTHING"));
  ASSERT_NE(thing, nullptr);
  auto* thing_def = static_cast<tobjectdef*>(thing->type_def);
  observed->expected_present = {
      "variable " + interface->find_symbol("SHARED")->linker_name(),
      "routine " + routine_name(interface, "VISIBLE"),
      "routine PKU_PUBLISHED",
      "variable " + build_assembler_name("RESSTR", interface, "HELLO"),
      "variable " + thing_def->vmt_label_name(),
      "routine " + build_assembler_name("INIT$", interface, ""),
  };
  const std::string run_name =
      routine_name(thing_def->own_symtable(gs_record), "RUN");
  observed->expected_present.push_back("routine " + run_name);
  if (thing_def->def_states.contains(ds_rtti_table_written))
    observed->expected_present.push_back("variable " + thing_def->type_info_label(fullrtti));
  observed->expected_absent = {
      "variable " + implementation->find_symbol("HIDDEN")->linker_name(),
      "routine " + routine_name(implementation, "HELPER"),
      "routine " + routine_name(interface, "OUTSIDE"),
  };

  // The unit as one taken from the package "pk"; the program imports what
  // it uses of it from the package's library.
  auto* package = new tpcppackage("pk");
  package->ppl_file_name = "libpk.wasm";
  package->add_contained_unit("PKU", unit, "pku.zaz");
  auto* entry = new tpackageentry;
  entry->package = package;
  entry->real_package_name = "pk";
  entry->is_direct = true;
  if (package_list == nullptr) start_package_list();
  package_list->append("PK", entry);
  unit->package_entry = package;
  unit->unit_header_flags |= unit_flag_in_library;
  tmodule* saved_current = current_module;
  make_module_current(program);
  create_indirect_package_references();
  auto* imported = static_cast<timportlibrary*>(program->import_libraries.lookup("libpk.wasm"));
  if (imported != nullptr) observed->imports = imported->symbols;
  make_module_current(saved_current);
  unit->package_entry = nullptr;
}

class PackageSymbolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  tscratchcompile compile{"pkgsym"};
};

// A unit that goes into a package exports its interface variables and
// routines, the public routines of its implementation, its resource
// strings, the tables of its classes with their methods and its
// initialisation; external routines, implementation variables and routines
// that are not public stay out.  A program outside the package imports the
// variable it uses through its "$indirect" name and the routine it calls
// under its name, both from the package library.
TEST_F(PackageSymbolsTest, UnitsExportTheirPublicSymbolsAndProgramsImportThem) {
  ASSERT_EQ(compile.run_source(unit_source, "", "pku.pp"), 0) << compile.message_listing();
  tobserved seen;
  tsavedglobal<tobserved*> saved_observed{observed, &seen};
  tsavedglobal<void (*)(tmodule*)> hook{module_compiled_hook, observe};
  EXPECT_EQ(compile.run_source(program_source, "", "pkp.pp"), 0) << compile.message_listing();
  ASSERT_TRUE(seen.ran);

  auto exported = [&](const std::string& name) {
    return std::find(seen.exports.begin(), seen.exports.end(), name) != seen.exports.end();
  };
  for (const std::string& name : seen.expected_present)
    EXPECT_TRUE(exported(name)) << name;
  for (const std::string& name : seen.expected_absent)
    EXPECT_FALSE(exported(name)) << name;

  const std::string shared = seen.expected_present[0].substr(9);   // after "variable "
  const std::string visible = seen.expected_present[1].substr(8);  // after "routine "
  auto import_of = [&](const std::string& name) -> const timportedsymbol* {
    for (const timportedsymbol& symbol : seen.imports)
      if (symbol.import_name == name) return &symbol;
    return nullptr;
  };
  const timportedsymbol* variable = import_of(shared);
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->assembler_name, shared + "$indirect");
  EXPECT_TRUE(variable->is_variable);
  const timportedsymbol* routine = import_of(visible);
  ASSERT_NE(routine, nullptr);
  EXPECT_EQ(routine->assembler_name, visible);
  EXPECT_FALSE(routine->is_variable);
  // Each name once.
  for (const timportedsymbol& symbol : seen.imports)
    EXPECT_EQ(std::count_if(seen.imports.begin(), seen.imports.end(),
                            [&](const timportedsymbol& other) {
                              return other.import_name == symbol.import_name;
                            }),
              1)
        << symbol.import_name;
}

}  // namespace
