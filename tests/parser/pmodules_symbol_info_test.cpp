// What a host of the compiler sees of a compile, over programs, libraries
// and units compiled in process against the runtime library: the compile
// status's record of what the main module is, the symbol-information
// extractor called once the main module compiled without errors, and the
// routines' tables kept for it when a host or the browser switch asks.

#include <gtest/gtest.h>

#include <string>

#include "base/comphook.h"
#include "base/verbose.h"
#include "modules/pmodules_driver.h"
#include "modules/fmodule.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/support/saved_global.h"
#include "tests/support/scratch_compile.h"

namespace {

// What the extractor saw when it was called.
struct tsymbolinfoseen {
  int calls = 0;
  bool compiling_program = false;
  bool compiling_library = false;
  bool compiling_package = false;
  bool keep_symbol_info = false;
  bool main_compiled = false;
  // The local table of the main module's routine Work (with a local
  // variable) was still there.
  bool work_table_kept = false;
};
tsymbolinfoseen* seen = nullptr;

bool work_table_kept() {
  if (main_module == nullptr) return false;
  TSymtable* table = main_module->is_unit ? main_module->global_symtable
                                          : main_module->local_symtable;
  if (table == nullptr) return false;
  auto* work = dynamic_cast<tprocsym*>(table->find_symbol("WORK"));
  if (work == nullptr || work->overloads.count() == 0) return false;
  return work->overloads.item_at(0)->local_symtable != nullptr;
}

void extract_symbol_info() {
  ++seen->calls;
  seen->compiling_program = compile_status.compiling_program;
  seen->compiling_library = compile_status.compiling_library;
  seen->compiling_package = compile_status.compiling_package;
  seen->keep_symbol_info = keep_symbol_info;
  seen->main_compiled = main_module != nullptr && main_module->state == ms_compiled;
  seen->work_table_kept = work_table_kept();
}

const char* const program_source =
    "program host_prog;\n"
    "procedure Work;\n"
    "var n: longint;\n"
    "begin\n"
    "  n := 3;\n"
    "  writeln(n)\n"
    "end;\n"
    "begin\n"
    "  Work\n"
    "end.\n";

const char* const library_source =
    "library host_lib;\n"
    "procedure Work;\n"
    "var n: longint;\n"
    "begin\n"
    "  n := 3;\n"
    "  if n = 0 then halt\n"
    "end;\n"
    "exports Work;\n"
    "begin\n"
    "end.\n";

const char* const unit_source =
    "unit host_unit;\n"
    "interface\n"
    "procedure Work;\n"
    "implementation\n"
    "procedure Work;\n"
    "var n: longint;\n"
    "begin\n"
    "  n := 3;\n"
    "  writeln(n)\n"
    "end;\n"
    "end.\n";

class SymbolInfoTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
    seen = &observed;
  }
  void TearDown() override { seen = nullptr; }

  tscratchcompile compile{"symbolinfo"};
  tsymbolinfoseen observed;
  tsavedglobal<bool> saved_keep{keep_symbol_info, false};
};

// A host's extractor is called once, with the main module compiled; the
// status tells a program, a library and a unit apart, and the routines'
// tables are still there for the extractor to read.
TEST_F(SymbolInfoTest, AHostsExtractorSeesTheCompiledMainModule) {
  tsavedglobal<textractsymbolinfoproc> hook{extract_symbol_info_hook, extract_symbol_info};
  const struct {
    const char* file;
    const char* text;
    bool program;
    bool library;
  } cases[] = {
      {"host_prog.pp", program_source, true, false},
      {"host_lib.pp", library_source, true, true},
      {"host_unit.pp", unit_source, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    observed = tsymbolinfoseen{};
    keep_symbol_info = false;
    ASSERT_EQ(compile.run_source(c.text, "", c.file), 0) << compile.message_listing();
    EXPECT_EQ(observed.calls, 1);
    EXPECT_TRUE(observed.main_compiled);
    EXPECT_EQ(observed.compiling_program, c.program);
    EXPECT_EQ(observed.compiling_library, c.library);
    EXPECT_FALSE(observed.compiling_package);
    EXPECT_TRUE(observed.keep_symbol_info);
    EXPECT_TRUE(observed.work_table_kept);
  }
}

// After errors the extractor is not called.
TEST_F(SymbolInfoTest, NoExtractionAfterErrors) {
  tsavedglobal<textractsymbolinfoproc> hook{extract_symbol_info_hook, extract_symbol_info};
  const char* const broken =
      "program host_broken;\n"
      "var n: longint;\n"
      "begin\n"
      "  n := 'text'\n"
      "end.\n";
  EXPECT_NE(compile.run_source(broken, "", "host_broken.pp"), 0);
  EXPECT_EQ(observed.calls, 0);
}

// Without a host's extractor a unit's routine tables are freed once its
// unit file is written, unless browser information is asked for (-b,
// -bl): then they are kept to the end.  The module-compiled hook, which
// does not keep them by itself for a unit, looks at the main module last.
TEST_F(SymbolInfoTest, TheBrowserSwitchKeepsTheSymbolTables) {
  static bool table_kept = false;
  tsavedglobal<void (*)(tmodule*)> compiled{module_compiled_hook,
                                            [](tmodule*) { table_kept = work_table_kept(); }};
  const struct {
    const char* options;
    bool kept;
  } cases[] = {
      {"", false},
      {"-b", true},
      {"-bl", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    keep_symbol_info = false;
    table_kept = !c.kept;
    ASSERT_EQ(compile.run_source(unit_source, c.options, "host_unit.pp"), 0)
        << compile.message_listing();
    EXPECT_EQ(keep_symbol_info, c.kept);
    EXPECT_EQ(table_kept, c.kept);
  }
}

}  // namespace
