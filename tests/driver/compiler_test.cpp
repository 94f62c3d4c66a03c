// The compile driver: the timing line, the final message and result of each
// way a compile can end, the main module, the default code page and the
// process exit handler.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "driver/compiler.h"
#include "link/link.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// ---------------------------------------------------------------------------
// The timing line

TEST(TimingLine, SecondsAreRoundedToTenthsHalvesToEven) {
  const struct {
    double elapsed;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},   {0.04, "0.0"},  {0.46, "0.5"},   {2.96, "3.0"},
      {9.96, "10.0"}, {3.25, "3.2"},  {3.75, "3.8"},   {12.0, "12.0"},
      {61.5, "61.5"}, {0.95, "1.0"},  {86399.96, "86400.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compile_seconds_text(c.elapsed), c.text) << "elapsed " << c.elapsed;
}

TEST(TimingLine, ElapsedTimeOverMidnightStaysPositive) {
  EXPECT_DOUBLE_EQ(elapsed_compile_seconds(100.0, 102.5), 2.5);
  EXPECT_DOUBLE_EQ(elapsed_compile_seconds(86399.5, 0.25), 0.75);
}

class TimingLineMessages : public ::testing::Test {
protected:
  tmessagecatalogue catalogue{false};
  tmessagerecorder recorder;
};

TEST_F(TimingLineMessages, SizeTextNamesBothSizesOrNothing) {
  EXPECT_EQ(compile_size_text(5678, 90), ", 5678 bytes code, 90 bytes data");
  // All bits set in the code size: no size was computed.
  EXPECT_EQ(compile_size_text(~uint64_t(0), 90), "");
  // Printed unsigned; the text is cut to 64 characters.
  const std::string big = compile_size_text(~uint64_t(0) - 1, ~uint64_t(0) - 1);
  EXPECT_EQ(big.size(), 64u);
  EXPECT_EQ(big.substr(0, 35), ", 18446744073709551614 bytes code, ");
}

TEST_F(TimingLineMessages, TimingLineIsMessage1008WithItsThreeParts) {
  compile_status.verbosity_mask |= vl_info;
  compile_status.lines_compiled = 1234;
  compile_status.generated_code_size = 5678;
  compile_status.generated_data_size = 90;
  emit_timing_line(0.46);
  compile_status.generated_code_size = ~uint64_t(0);
  emit_timing_line(2.96);
  EXPECT_EQ(recorder.texts(),
            (std::vector<std::string>{"1234 lines compiled, 0.5 sec, 5678 bytes code, 90 bytes data",
                                      "1234 lines compiled, 3.0 sec"}));
  EXPECT_EQ(recorder.messages[0].level & vl_info, vl_info);
}

// ---------------------------------------------------------------------------
// Whole compiles.  The module parser is not there yet, so a compile that
// reaches it ends in its fatal message; what comes before and after that
// is tested here.

class CompileRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_units(); }
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(::testing::TempDir()) /
             (std::string("compile_run_") + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    internal_exception_reported = false;
    interrupt_requested = 0;
  }
  void TearDown() override {
    internal_exception_reported = false;
    interrupt_requested = 0;
    std::filesystem::remove_all(folder);
  }

  // A source file in the test's folder; its full name.
  std::string source(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << text;
    return path.string();
  }
  // The index of the first line starting with text; -1 when none.
  int index_of(const std::string& text) const {
    for (std::size_t i = 0; i < recorder.messages.size(); ++i)
      if (recorder.messages[i].text.rfind(text, 0) == 0) return static_cast<int>(i);
    return -1;
  }
  bool shown(const std::string& text) const { return index_of(text) >= 0; }

  std::filesystem::path folder;
  tmessagerecorder recorder;
};

// A comment hook in front of the recorder that runs an action when the
// compile driver names the source it compiles (message 3104, shown with
// -vi): the main module exists and its compile starts.
class twhencompiling {
public:
  explicit twhencompiling(void (*action)()) : saved_(comment_hook, hook) {
    forward_ = saved_.saved();
    action_ = action;
  }

private:
  static bool hook(int32_t level, const std::string& line) {
    if (line.rfind("Compiling ", 0) == 0) action_();
    return forward_(level, line);
  }
  inline static tcommentfunction forward_ = nullptr;
  inline static void (*action_)() = nullptr;
  tsavedglobal<tcommentfunction> saved_;
};

TEST_F(CompileRun, EachAbortEndsInItsOneFinalMessage) {
  const std::string program = source("p.pp", "program p;\nbegin\nend.\n");
  // A header without its name: the program parser's syntax error is fatal.
  const std::string nameless = source("n.pp", "program ;\nbegin\nend.\n");
  const std::string missing = (folder / "missing.pp").string();
  const std::string no_folder = (folder / "none" / "info.xml").string();
  const struct {
    const char* name;
    std::string command;
    int32_t result;
    const char* before_final;  // the line before the final one; nullptr: not checked
    const char* final_text;    // nullptr: the options' own output ends it
  } cases[] = {
      {"fatal message of the module parser", "-n " + nameless, 1, "Syntax error",
       "Compilation aborted"},
      {"fatal message of the scanner", "-n " + missing, 1, "Cannot open file", "Compilation aborted"},
      // The help pages end the compile silently and without an error.
      {"help only", "-n -h", 0, nullptr, nullptr},
      // A silent end after an error keeps that error's message last.
      {"illegal option", "-n -Q " + program, 1, nullptr, "Illegal parameter: -Q"},
      {"input/output error", "-n -ix" + no_folder, 1, nullptr, "I/O error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.clear();
    EXPECT_EQ(run_compile(c.command), c.result);
    const std::vector<std::string> texts = recorder.texts();
    ASSERT_FALSE(texts.empty());
    if (c.final_text != nullptr) {
      EXPECT_EQ(texts.back().rfind(c.final_text, 0), 0u) << texts.back();
    }
    if (c.before_final != nullptr) {
      ASSERT_GE(texts.size(), 2u);
      EXPECT_EQ(texts[texts.size() - 2].rfind(c.before_final, 0), 0u) << texts[texts.size() - 2];
    }
    // "Compilation aborted" comes only as the final message of an abort.
    const bool aborted = c.final_text != nullptr && std::string(c.final_text) == "Compilation aborted";
    EXPECT_EQ(index_of("Compilation aborted"), aborted ? static_cast<int>(texts.size()) - 1 : -1);
    EXPECT_FALSE(shown("0 lines compiled"));
  }
}

TEST_F(CompileRun, InterruptBeforeTheMainModuleExistsStopsTheCompiler) {
  // The interrupt is acted on at the first message call, before the main
  // module is created.
  interrupt_requested = 1;
  EXPECT_EQ(run_compile("-n x.pp"), 1);
  ASSERT_FALSE(recorder.empty());
  EXPECT_EQ(recorder.texts().back(), "Compiler stopped");
  EXPECT_FALSE(shown("Compilation aborted"));
}

TEST_F(CompileRun, InterruptWhileTheMainModuleCompilesAbortsTheCompilation) {
  // The header's syntax error is the first message after the compile
  // starts: the interrupt is acted on there, before it is shown.
  const std::string program = source("p.pp", "program ;\nbegin\nend.\n");
  twhencompiling interrupt([] { interrupt_requested = 1; });
  EXPECT_EQ(run_compile("-n -vi " + program), 1);
  ASSERT_FALSE(recorder.empty());
  EXPECT_EQ(recorder.texts().back(), "Compilation aborted");
  // The interrupt ends the compile at the next message, which is not shown.
  EXPECT_FALSE(shown("Syntax error"));
  EXPECT_FALSE(shown("Compiler stopped"));
}

TEST_F(CompileRun, MainModuleIsTheInitialProgramModuleOfTheSourceFile) {
  struct tseen {
    bool compiling = false;
    std::vector<tmodule*> queued;
    tmodule* main = nullptr;
    tmodule* by_id = nullptr;
    tmodulestate state = ms_unknown;
    bool is_main_module = false;
    bool is_unit = true;
    std::string main_source;
    std::string module_name;
    bool linker = false;
  };
  static tseen seen;
  seen = tseen();
  const std::string program = source("x.pp", "program x;\nbegin\nend.\n");
  twhencompiling look([] {
    seen.compiling = true;
    seen.queued = current_task_handler->queued_modules();
    seen.main = main_module;
    seen.by_id = module_by_id(main_module->unit_index);
    seen.state = main_module->state;
    seen.is_main_module = main_module->is_main_module;
    seen.is_unit = main_module->is_unit;
    seen.main_source = main_module->main_source;
    seen.module_name = main_module->module_name;
    seen.linker = current_linker != nullptr;
  });
  EXPECT_EQ(run_compile("-n -vi " + program), 1);
  ASSERT_TRUE(seen.compiling);
  EXPECT_EQ(seen.queued, std::vector<tmodule*>{seen.main});
  EXPECT_EQ(seen.by_id, seen.main);
  EXPECT_EQ(seen.state, ms_compile);
  EXPECT_TRUE(seen.is_main_module);
  EXPECT_FALSE(seen.is_unit);
  EXPECT_EQ(seen.main_source, program);
  EXPECT_EQ(seen.module_name, "PROGRAM");
  EXPECT_TRUE(seen.linker);
  // Shut-down freed the modules and every subsystem object.
  EXPECT_EQ(main_module, nullptr);
  EXPECT_EQ(loaded_units, nullptr);
  EXPECT_EQ(current_linker, nullptr);
  EXPECT_EQ(current_task_handler, nullptr);
  EXPECT_FALSE(compiler_initialised);
  EXPECT_FALSE(compiler_subsystems_ready);
}

TEST_F(CompileRun, AbortWhileReadingOptionsLeavesTheLaterSubsystemsUntouched) {
  // No source file: fatal 11004 while the options are read; no module is
  // compiled.
  EXPECT_EQ(run_compile("-n -vi"), 1);
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"No source file name in command line",
                                                        "Compilation aborted"}));
  EXPECT_EQ(current_linker, nullptr);
  EXPECT_EQ(current_task_handler, nullptr);
  EXPECT_FALSE(compiler_initialised);
}

TEST_F(CompileRun, NoTimingLineOrTotalsFollowAnError) {
  // Two unknown directives before the program header: two warnings, then
  // the module parser's fatal message.
  const std::string program = source("w.pp", "{$FOO}{$BAR}program w;\nbegin\nend.\n");
  EXPECT_EQ(run_compile("-n -vwhni " + program), 1);
  EXPECT_EQ(compile_status.warning_total, 2);
  EXPECT_TRUE(shown("Illegal compiler directive \"$FOO\""));
  EXPECT_FALSE(shown("0 lines compiled"));
  EXPECT_FALSE(shown("2 warning(s) issued"));
}

TEST_F(CompileRun, MessageStatesFromTheOptionsTakeEffect) {
  const std::string program = source("w.pp", "{$FOO}program w;\nbegin\nend.\n");
  EXPECT_EQ(run_compile("-n -vw -vm2042 " + program), 1);
  EXPECT_FALSE(shown("Illegal compiler directive"));
  EXPECT_EQ(compile_status.warning_total, 0);

  recorder.clear();
  EXPECT_EQ(run_compile("-n -vw " + program), 1);
  EXPECT_TRUE(shown("Illegal compiler directive \"$FOO\""));
  EXPECT_EQ(compile_status.warning_total, 1);
}

TEST(CompilerStartStop, StopWithoutStartDoesNothing) {
  ASSERT_FALSE(compiler_initialised);
  stop_compiler();
  EXPECT_FALSE(compiler_initialised);
  EXPECT_FALSE(compiler_subsystems_ready);
}

// ---------------------------------------------------------------------------
// The default code page

TEST(DefaultCodePage, LocaleNamesGiveTheirCodePage) {
  const struct {
    const char* locale;
    uint16_t code_page;
  } cases[] = {
      {"en_US.UTF-8", 65001},     {"C.utf8", 65001},        {"C", 20127},
      {"POSIX", 20127},           {"", 20127},              {"en_US", 20127},
      {"de_DE.ISO-8859-1", 28591}, {"de_DE.iso-8859-1@euro", 28591},
      {"pl_PL.ISO-8859-2", 28592}, {"xx_XX.NO-SUCH-CHARSET", 20127}, {"xx.", 20127},
  };
  for (const auto& c : cases)
    EXPECT_EQ(code_page_of_locale_name(c.locale), c.code_page) << "locale " << c.locale;
}

TEST(DefaultCodePage, FirstSetLocaleVariableDecides) {
  struct saved_variable {
    const char* name;
    std::string value;
    bool was_set;
  };
  std::vector<saved_variable> saved;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? value : "", value != nullptr});
  }

  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
  EXPECT_EQ(locale_default_code_page(), 20127);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(locale_default_code_page(), 65001);
  setenv("LC_CTYPE", "de_DE.ISO-8859-1", 1);
  EXPECT_EQ(locale_default_code_page(), 28591);
  // An empty variable counts as not set.
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(locale_default_code_page(), 28591);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(locale_default_code_page(), 20127);

  for (const auto& v : saved) {
    if (v.was_set)
      setenv(v.name, v.value.c_str(), 1);
    else
      unsetenv(v.name);
  }
}

// ---------------------------------------------------------------------------
// The process exit handler.  Each case ends a child process; its standard
// output is sent to standard error so that the death test can match it.

void prepare_exit_child() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  current_source_file_name = "prog.pp";
  current_source_position.line = 12;
  install_abort_exit_handler();
}

TEST(ExitHandlerDeathTest, NormalEndPrintsNothing) {
  EXPECT_EXIT(
      {
        prepare_exit_child();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(ExitHandlerDeathTest, KnownRunTimeErrorsReplaceTheRunTimeReport) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {100, "Error while reading file"},
      {101, "Error while writing file"},
      {202, "Error: Stack Overflow"},
      {203, "Error: Out of memory"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          prepare_exit_child();
          run_time_error(c.code);
        },
        ::testing::ExitedWithCode(c.code),
        std::string("^") + c.text + "\nCompilation aborted prog.pp:12\n$")
        << "code " << c.code;
  }
}

TEST(ExitHandlerDeathTest, OtherRunTimeErrorsKeepTheRunTimeReport) {
  EXPECT_EXIT(
      {
        prepare_exit_child();
        run_time_error(216);
      },
      ::testing::ExitedWithCode(216), "^Compilation aborted prog.pp:12\nRuntime error 216\n$");
}

TEST(ExitHandlerDeathTest, InternalErrorBeforeMessagesEndsWith255) {
  EXPECT_EXIT(
      {
        init_units();
        prepare_exit_child();
        internal_error_proc(2026101501);
      },
      ::testing::ExitedWithCode(255),
      "^Internal error 2026101501\nCompilation aborted prog.pp:12\nRuntime error 255\n$");
}

volatile int recursion_limit = INT_MAX;

int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= recursion_limit) return frame[0];
  return recurse(depth + 1) + frame[0];
}

TEST(ExitHandlerDeathTest, StackOverflowIsRunTimeError202) {
  EXPECT_EXIT(
      {
        prepare_exit_child();
        std::printf("before\n");
        recurse(0);
      },
      ::testing::ExitedWithCode(202), "^before\nError: Stack Overflow\nCompilation aborted prog.pp:12\n$");
}

TEST(ExitHandlerDeathTest, OtherAccessFaultIsRunTimeError216) {
  EXPECT_EXIT(
      {
        prepare_exit_child();
        raise(SIGBUS);
      },
      ::testing::ExitedWithCode(216), "^Compilation aborted prog.pp:12\nRuntime error 216\n$");
}

}  // namespace
