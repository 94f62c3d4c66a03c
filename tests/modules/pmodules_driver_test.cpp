// The module compile driver: the choice of the parser by the first token,
// the per-module start (count, settings, message 3104, exceptions), the
// tidying up after a compiled module, and the start-up of the run's
// globals (heap limit, script and definition-file names).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/compiler.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/pmodules_driver.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"

namespace {

std::vector<std::string> messages;
bool record_comment(int32_t, const std::string& text) {
  messages.push_back(text);
  return false;
}
bool shown(const std::string& text) {
  for (const std::string& m : messages)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

// Which parser entry the driver chose.
std::string chosen;
bool record_unit(tmodule*) {
  chosen = "unit";
  return true;
}
bool record_program(tmodule*, bool is_library) {
  chosen = is_library ? "library" : "program";
  return true;
}
bool record_package(tmodule*) {
  chosen = "package";
  return true;
}

class CompileDriverTest : public ::testing::Test {
protected:
  void SetUp() override {
    setup_messages();
    saved_status = compile_status;
    compile_status.verbosity_mask = vl_all;
    compile_status.error_limit = 1000;
    compile_status.error_total = 0;
    saved_comment_hook = comment_hook;
    comment_hook = record_comment;
    messages.clear();
    chosen.clear();
    saved_target = target_info;
    saved_startup = startup_settings;
    saved_active = active_settings;
    saved_max_heap = max_heap_size;
    saved_stack = stack_size;
    internal_exception_reported = false;
    init_keyword_index();
    create_symtable_globals();
    start_parser_globals();
    create_task_handler();
    module_parser_hook = start_module_parser;
    module_parser_entries = default_module_parser_entries();
    module_parser_entries.parse_unit_header = record_unit;
    module_parser_entries.parse_program_header = record_program;
    module_parser_entries.compile_package = record_package;
    // A folder per test: tests of this fixture run side by side.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("pmodules_driver_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    module_parser_hook = module_parser_not_available;
    module_parser_entries = default_module_parser_entries();
    release_units_after_main = false;
    free_task_handler();
    end_parser_globals();
    free_symtable_globals();
    done_keyword_index();
    internal_exception_reported = false;
    target_info = saved_target;
    startup_settings = saved_startup;
    active_settings = saved_active;
    max_heap_size = saved_max_heap;
    stack_size = saved_stack;
    comment_hook = saved_comment_hook;
    compile_status = saved_status;
    std::filesystem::remove_all(folder);
    release_messages();
  }

  std::string source(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << text;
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
  // ms_compile: the macro stack of the start-up is given up first.
  bool compile(tmodule* m) {
    if (macro_symtable_stack != nullptr) {
      macro_symtable_stack->clear();
      delete macro_symtable_stack;
      macro_symtable_stack = nullptr;
    }
    const bool result = compile_module(m);
    return result;
  }

  std::filesystem::path folder;

private:
  TCompilerStatus saved_status;
  tcommentfunction saved_comment_hook = nullptr;
  tsysteminfo saved_target;
  tsettings saved_startup;
  tsettings saved_active;
  int64_t saved_max_heap = 0;
  int32_t saved_stack = 0;
};

TEST_F(CompileDriverTest, FirstTokenChoosesTheParser) {
  const struct {
    const char* text;
    bool is_main;
    const char* parser;
    bool is_unit;
    bool is_package;
  } cases[] = {
      {"unit u; interface implementation end.", true, "unit", true, false},
      {"program p; begin end.", false, "unit", true, false},  // not the main module
      {"program p; begin end.", true, "program", false, false},
      {"library l; begin end.", true, "library", false, false},
      {"package pk; end.", true, "package", false, true},
      {"begin end.", true, "program", false, false},        // no header
      {"writeln('x'); end.", true, "program", false, false},  // another identifier
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.is_main) make_module(source("main.pas", "program m; begin end."), true);
    const std::string file = source("case" + std::to_string(index++) + ".pas", c.text);
    tmodule* m = make_module(file, c.is_main);
    chosen.clear();
    messages.clear();
    EXPECT_TRUE(compile(m));
    EXPECT_EQ(chosen, c.parser);
    EXPECT_EQ(m->is_unit, c.is_unit);
    EXPECT_EQ(m->is_package, c.is_package);
    EXPECT_EQ(m->compile_count, 1);
    EXPECT_TRUE(shown("Compiling " + file));
    // The module's scanner is the active one and reads the source.
    EXPECT_EQ(current_module, m);
    ASSERT_NE(m->scanner, nullptr);
    EXPECT_EQ(m->main_scanner, m->scanner);
    EXPECT_EQ(active_scanner(), m->scanner);
    ASSERT_NE(symtable_stack, nullptr);
    ASSERT_NE(m->local_macro_symtable, nullptr);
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
  EXPECT_THROW(compile(m), ECompilerAbort);
  EXPECT_TRUE(shown("200212281"));
  m->release_compile_state();
}

TEST_F(CompileDriverTest, MissingSourceEndsWithTheScannersFatalMessage) {
  tmodule* m = make_module((folder / "absent.pas").string(), true);
  EXPECT_THROW(compile(m), ECompilerAbort);
  EXPECT_EQ(chosen, "");
  m->release_compile_state();
}

TEST_F(CompileDriverTest, WithoutModuleParserTheCompileEndsWithTheNotImplementedText) {
  module_parser_hook = module_parser_not_available;
  tmodule* m = make_module((folder / "absent.pas").string(), true);
  EXPECT_THROW(compile(m), ECompilerAbort);
  EXPECT_TRUE(shown("Compiling source files is not implemented yet"));
  // The aborted compile leaves no symbol-table stacks behind.
  EXPECT_EQ(symtable_stack, nullptr);
  EXPECT_EQ(macro_symtable_stack, nullptr);
  m->release_compile_state();
}

TEST_F(CompileDriverTest, UnexpectedExceptionsGiveMessage1026OncePerRun) {
  module_parser_hook = [](tmodule*) -> bool { throw std::logic_error("broken"); };
  tmodule* first = make_module(source("p.pas", "program p; begin end."), true);
  EXPECT_THROW(compile(first), std::logic_error);
  first->release_compile_state();
  auto* second = new tppumodule(first, "U", "u.pas", true);
  second->state = ms_compile;
  add_to_loaded_modules(second);
  EXPECT_THROW(compile(second), std::logic_error);
  second->release_compile_state();
  int count = 0;
  for (const std::string& text : messages)
    if (text.find("Compilation raised exception internally") != std::string::npos) ++count;
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(internal_exception_reported);
  // A compile abort passes without the message.
  module_parser_hook = [](tmodule*) -> bool { throw ECompilerAbort(); };
  internal_exception_reported = false;
  messages.clear();
  auto* third = new tppumodule(first, "V", "v.pas", true);
  third->state = ms_compile;
  add_to_loaded_modules(third);
  EXPECT_THROW(compile(third), ECompilerAbort);
  third->release_compile_state();
  EXPECT_FALSE(shown("Compilation raised exception internally"));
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
  const struct {
    tsystem system;
    bool threads;
    int64_t expected;
  } cases[] = {
      {system_wasm32_wasip1threads, true, 0x10000000},
      {system_wasm32_wasip1threads, false, 0},
      {system_wasm32_wasip1, true, 0x10000000},
      {system_wasm32_wasip2, false, 0},
      {system_wasm32_embedded, true, 12345},  // left as it was
  };
  for (const auto& c : cases) {
    end_parser_globals();
    target_info.system = c.system;
    startup_settings.target_switch_set = ttargetswitches{};
    if (c.threads) startup_settings.target_switch_set.include(ts_wasm_threads);
    max_heap_size = 12345;
    start_parser_globals();
    EXPECT_EQ(max_heap_size, c.expected) << static_cast<int>(c.system);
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
  EXPECT_EQ(module_def_file_name(), "out/hello.def");
  exe_unit_output_dir = saved_dir;
  main_source_name = saved_name;
  EXPECT_NE(rtti_writer, nullptr);
  EXPECT_NE(asm_script, nullptr);
  EXPECT_NE(module_def_file, nullptr);
  EXPECT_NE(object_file_names, nullptr);
  EXPECT_NE(all_used_units, nullptr);
  end_parser_globals();
  EXPECT_EQ(asm_script, nullptr);
  EXPECT_EQ(all_used_units, nullptr);
  EXPECT_EQ(unloaded_units, nullptr);
  start_parser_globals();
}

}  // namespace
