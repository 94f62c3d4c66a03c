// The module compile driver: the choice of the parser by the first token,
// the per-module start (count, settings, message 3104, the checks), the
// tidying up after a compiled module, and the start-up of the run's
// globals (heap limit, script and definition-file names).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/compiler.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "link/link.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/pmodules_driver.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symcpu.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

class CompileDriverTest : public ::testing::Test {
protected:
  void SetUp() override {
    internal_exception_reported = false;
    // The definition and symbol classes as the compiler's start-up
    // installs them: the module steps create their symbols through these.
    init_symbol_units();
    init_symcpu();
    init_keyword_index();
    create_symtable_globals();
    start_parser_globals();
    create_task_handler();
    make_export_library_instance();
    // A folder per test: tests of this fixture run side by side.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("pmodules_driver_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder);
    // The files of a module are named as a target names them, each with
    // an extension of its own: an output named like an input stops the
    // compile.
    target_info.obj_ext = ".o";
    target_info.unit_ext = ".zaz";
    target_info.exe_ext = ".wasm";
  }
  void TearDown() override {
    release_units_after_main = false;
    free_export_library_instance();
    free_task_handler();
    end_parser_globals();
    free_symtable_globals();
    done_keyword_index();
    internal_exception_reported = false;
    std::filesystem::remove_all(folder);
  }

  // Whether a recorded line holds the text.
  bool shown(const std::string& text) const {
    for (const trecordedmessage& m : capture.messages.messages)
      if (m.text.find(text) != std::string::npos) return true;
    return false;
  }
  std::string source(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    write_file(path, text);
    return path.string();
  }
  tppumodule* make_module(const std::string& file, bool is_main) {
    auto* m = new tppumodule(is_main ? nullptr : main_module, is_main ? "" : "U", file, !is_main);
    m->state = ms_compile;
    add_to_loaded_modules(m);
    if (is_main) {
      m->is_main_module = true;
      main_module = m;
    }
    return m;
  }
  // compile_module as the task handler calls it for a module in
  // ms_compile: the macro stack of the start-up is given up first.  Every
  // compile here ends before its module is done.
  void compile(tmodule* m) {
    if (macro_symtable_stack != nullptr) {
      macro_symtable_stack->clear();
      delete macro_symtable_stack;
      macro_symtable_stack = nullptr;
    }
    EXPECT_THROW(compile_module(m), ECompilerAbort);
  }
  // The text of the last line shown.
  std::string last_text() const {
    return capture.messages.empty() ? std::string() : capture.messages.messages.back().text;
  }

  // Every message shown with its number and recorded; internal errors
  // recorded.
  tmessagecapture capture{true};
  std::filesystem::path folder;

private:
  tsavedglobal<tsysteminfo> saved_target_{target_info};
  tsavedglobal<tsettings> saved_startup_{startup_settings};
  tsavedglobal<tsettings> saved_active_{active_settings};
  tsavedglobal<int64_t> saved_max_heap_{max_heap_size};
  tsavedglobal<int32_t> saved_stack_{stack_size};
};

// The compile status's record of what the main module is, as the last
// message line of a compile found it.
struct tcompilingflags {
  bool program = false;
  bool library = false;
  bool package = false;
};
tcompilingflags flags_at_last_line;
tcommentfunction recorder_hook = nullptr;
bool record_flags_and_line(int32_t level, const std::string& line) {
  flags_at_last_line = {compile_status.compiling_program, compile_status.compiling_library,
                        compile_status.compiling_package};
  return recorder_hook(level, line);
}

TEST_F(CompileDriverTest, FirstTokenChoosesTheParser) {
  // No system unit is on the unit path, so every compile ends before its
  // module is done, each with a clear fatal message; which parser the
  // driver chose shows in the flags it set before handing the module over,
  // in what the program parser read first (a PROGRAM or LIBRARY header
  // names the module), in that message and in what the compile status
  // tells a host at that message: a program, library or package header
  // sets "program", a main unit clears it, and a package is flagged only
  // while its step runs.  Each compile starts with "program" left set.
  const struct {
    const char* text;
    bool is_main;
    bool is_unit;
    bool is_package;
    bool is_library;
    const char* module_name;  // nil: not checked
    const char* last;         // the fatal message the compile ends with; nil: 3344 and 10026
    tcompilingflags flags;    // at that message
  } cases[] = {
      {"unit u; interface implementation end.", true, true, false, false, nullptr,
       "Can't find unit system used by u", {false, false, false}},
      // Not the main module: the unit parser, and the status is the main
      // module's.
      {"program p; begin end.", false, true, false, false, nullptr,
       "Syntax error, \"UNIT\" expected but \"PROGRAM\" found", {true, false, false}},
      {"program p; begin end.", true, false, false, false, "P", "Can't find unit system used by p",
       {true, false, false}},
      {"library l; begin end.", true, false, false, true, "L", "Can't find unit system used by l",
       {true, true, false}},
      // The package step: error 3344 on these targets, then fatal 10026
      // (whose count includes the errors of the cases before).
      {"package pk; end.", true, false, true, false, nullptr, nullptr, {true, false, true}},
      // No header, or another identifier first: a program without header.
      {"begin end.", true, false, false, false, nullptr, "Can't find unit system used by Program",
       {true, false, false}},
      {"writeln('x'); end.", true, false, false, false, nullptr,
       "Can't find unit system used by Program", {true, false, false}},
  };
  recorder_hook = comment_hook;
  tsavedglobal<tcommentfunction> hook{comment_hook, record_flags_and_line};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    compile_status.compiling_program = true;
    compile_status.compiling_library = false;
    compile_status.compiling_package = false;
    if (!c.is_main) make_module(source("main.pas", "program m; begin end."), true);
    const std::string file = source("case" + std::to_string(index++) + ".pas", c.text);
    tmodule* m = make_module(file, c.is_main);
    capture.messages.clear();
    capture.internal_errors.codes.clear();
    compile(m);
    // The aborted compile leaves no symbol-table stacks behind.
    EXPECT_EQ(symtable_stack, nullptr);
    EXPECT_EQ(macro_symtable_stack, nullptr);
    EXPECT_EQ(m->is_unit, c.is_unit);
    EXPECT_EQ(m->is_package, c.is_package);
    EXPECT_EQ(m->is_library, c.is_library);
    if (c.module_name != nullptr) {
      EXPECT_EQ(m->module_name, c.module_name);
    }
    EXPECT_EQ(m->compile_count, 1);
    EXPECT_TRUE(shown("Compiling " + file));
    // The module's scanner is the active one and has read the first token.
    EXPECT_EQ(current_module, m);
    ASSERT_NE(m->scanner, nullptr);
    EXPECT_EQ(m->main_scanner, m->scanner);
    EXPECT_EQ(active_scanner(), m->scanner);
    ASSERT_NE(m->local_macro_symtable, nullptr);
    if (c.last != nullptr) {
      EXPECT_EQ(last_text(), c.last);
    } else {
      EXPECT_TRUE(shown("Dynamic packages not supported for target OS"));
      EXPECT_EQ(capture.messages.messages.back().number, 10026);
    }
    EXPECT_NE(capture.messages.messages.back().level & vl_fatal, 0);
    EXPECT_EQ(flags_at_last_line.program, c.flags.program);
    EXPECT_EQ(flags_at_last_line.library, c.flags.library);
    EXPECT_EQ(flags_at_last_line.package, c.flags.package);
    // However the package step ends, the package flag goes with it.
    EXPECT_FALSE(compile_status.compiling_package);
    EXPECT_TRUE(capture.internal_errors.codes.empty());
    m->release_compile_state();
    end_parser_globals();
    start_parser_globals();
  }
}

TEST_F(CompileDriverTest, EveryCompileStartsFromTheStartUpSettings) {
  tmodule* m = make_module(source("p.pas", "program p; begin end."), true);
  startup_settings.source_text_code_page = 65001;
  active_settings.source_text_code_page = 28591;
  compile(m);
  EXPECT_EQ(active_settings.source_text_code_page, 65001);
  m->release_compile_state();
  m->state = ms_compile;
  active_settings.source_text_code_page = 28591;
  compile(m);
  EXPECT_EQ(m->compile_count, 2);
  EXPECT_EQ(active_settings.source_text_code_page, 65001);
  m->release_compile_state();
}

TEST_F(CompileDriverTest, StateAndLeftoverChecksAreInternalErrors) {
  tmodule* m = make_module(source("p.pas", "program p; begin end."), true);
  m->state = ms_compiling_wait;
  compile(m);
  EXPECT_EQ(capture.internal_errors.codes, std::vector<int32_t>{ie_compile_not_ms_compile});
  m->release_compile_state();
}

TEST_F(CompileDriverTest, MissingSourceEndsWithTheScannersFatalMessage) {
  const std::string file = (folder / "absent.pas").string();
  tmodule* m = make_module(file, true);
  compile(m);
  EXPECT_EQ(last_text(), "Cannot open file \"" + file + "\"");
  m->release_compile_state();
}

TEST_F(CompileDriverTest, MainModuleReleasesTheOtherUnitsWhenAsked) {
  tmodule* program = make_module("p.pas", true);
  tmodule* unit = make_module("u.pas", false);
  program->append_used_unit(unit, true, nullptr);
  unit->record_dependent_module(program, true);
  current_task_handler->enqueue_module(unit);
  unloaded_units->append_item(new TCmdStrListItem("entry"));
  static tmodule* hooked = nullptr;
  hooked = nullptr;
  module_compiled_hook = [](tmodule* m) { hooked = m; };
  release_units_after_main = true;
  // The task handler frees the start-up macro stack before it compiles the
  // main module; this program is compiled without that step.
  delete macro_symtable_stack;
  macro_symtable_stack = nullptr;
  program->state = ms_compiled;
  end_of_module(program);
  module_compiled_hook = nullptr;
  EXPECT_EQ(hooked, program);
  // Only the main module is left, and nothing points at the freed unit.
  EXPECT_EQ(loaded_units->first, program);
  EXPECT_EQ(loaded_units->first->next, nullptr);
  EXPECT_EQ(program->used_units->first, nullptr);
  EXPECT_EQ(unloaded_units->first, nullptr);
  EXPECT_EQ(current_task_handler->count, 0);
  // The handler's loop ends at once: the main module's tree is complete
  // apart from itself.
  program->crc_final = true;
  program->interface_compiled = true;
  current_task_handler->enqueue_module(program);
  current_task_handler->task_main_loop();
  EXPECT_EQ(program->state, ms_processed);
}

TEST_F(CompileDriverTest, StartUpSetsTheHeapLimitAndTheFileNames) {
  // A shared memory needs a maximum: without one given, it is 256 MiB, or
  // the minimum where that is larger. A maximum given (-Ch) is kept on
  // every system, and without threads none is made up.
  const struct {
    tsystem system;
    bool threads;
    int64_t given_heap;
    int64_t given_max;
    int64_t expected;
  } cases[] = {
      {system_wasm32_wasip1threads, true, 0, 0, 0x10000000},
      {system_wasm32_wasip1threads, true, 0x20000000, 0, 0x20000000},
      {system_wasm32_wasip1threads, true, 0, 12345, 12345},
      {system_wasm32_wasip1threads, false, 0, 0, 0},
      {system_wasm32_wasip1, true, 0, 0, 0x10000000},
      {system_wasm32_wasip1, false, 0, 65536, 65536},
      {system_wasm32_wasip2, false, 0, 0, 0},
      {system_wasm32_embedded, true, 0, 12345, 12345},
      {system_wasm32_embedded, true, 0, 0, 0},
  };
  tsavedglobal<int64_t> saved_heap{heap_size};
  for (const auto& c : cases) {
    end_parser_globals();
    target_info.system = c.system;
    startup_settings.target_switch_set = ttargetswitches{};
    if (c.threads) startup_settings.target_switch_set.include(ts_wasm_threads);
    heap_size = c.given_heap;
    max_heap_size = c.given_max;
    start_parser_globals();
    EXPECT_EQ(max_heap_size, c.expected)
        << static_cast<int>(c.system) << " " << c.given_heap << " " << c.given_max;
  }
  const std::string saved_dir = exe_unit_output_dir;
  const std::string saved_name = main_source_name;
  exe_unit_output_dir = "out/";
  main_source_name = "hello.pas";
  target_info.def_ext = ".def";
  startup_settings.global_switch_set.exclude(cs_link_on_target);
  EXPECT_EQ(asm_script_file_name(), "out/zoru");
  startup_settings.global_switch_set.include(cs_link_on_target);
  EXPECT_EQ(asm_script_file_name(), "out/hello_zoru");
  EXPECT_EQ(module_definition_file_name(), "out/hello.def");
  exe_unit_output_dir = saved_dir;
  main_source_name = saved_name;
  EXPECT_NE(rtti_writer, nullptr);
  EXPECT_NE(current_asm_script, nullptr);
  EXPECT_NE(module_definition_file, nullptr);
  EXPECT_NE(object_file_names, nullptr);
  EXPECT_NE(all_used_units, nullptr);
  end_parser_globals();
  EXPECT_EQ(current_asm_script, nullptr);
  EXPECT_EQ(module_definition_file, nullptr);
  EXPECT_EQ(all_used_units, nullptr);
  EXPECT_EQ(unloaded_units, nullptr);
  start_parser_globals();
}

}  // namespace
