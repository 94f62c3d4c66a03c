// The compile driver: the timing line, the final message and result of each
// way a compile can end, the start-up order, the default code page and the
// process exit handler.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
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

namespace {

// Every line the comment hook receives: level and text.
std::vector<std::pair<int32_t, std::string>> captured;

bool capture_comment(int32_t level, const std::string& s) {
  captured.emplace_back(level, s);
  return false;
}

std::vector<std::string> captured_texts() {
  std::vector<std::string> texts;
  for (const auto& line : captured) texts.push_back(line.second);
  return texts;
}

// The index of the first captured line starting with text; -1 when none.
int index_of(const std::string& text) {
  for (std::size_t i = 0; i < captured.size(); ++i)
    if (captured[i].second.rfind(text, 0) == 0) return static_cast<int>(i);
  return -1;
}

bool shown(const std::string& text) { return index_of(text) >= 0; }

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
  void SetUp() override {
    setup_messages();
    saved_hook_ = comment_hook;
    comment_hook = capture_comment;
    captured.clear();
  }
  void TearDown() override {
    comment_hook = saved_hook_;
    release_messages();
  }

private:
  tcommentfunction saved_hook_ = nullptr;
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
  EXPECT_EQ(captured_texts(),
            (std::vector<std::string>{"1234 lines compiled, 0.5 sec, 5678 bytes code, 90 bytes data",
                                      "1234 lines compiled, 3.0 sec"}));
  EXPECT_EQ(captured[0].first & vl_info, vl_info);
}

// ---------------------------------------------------------------------------
// Whole compiles, ended through the task handler's main loop

class CompileRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_units(); }
  void SetUp() override {
    captured.clear();
    saved_hook_ = comment_hook;
    comment_hook = capture_comment;
    task_main_loop_hook = nullptr;
    internal_exception_reported = false;
    interrupt_requested = 0;
  }
  void TearDown() override {
    comment_hook = saved_hook_;
    task_main_loop_hook = nullptr;
    internal_exception_reported = false;
    interrupt_requested = 0;
  }

private:
  tcommentfunction saved_hook_ = nullptr;
};

TEST_F(CompileRun, EachAbortEndsInItsOneFinalMessage) {
  const struct {
    const char* name;
    ttaskmainloophook hook;
    int32_t result;
    const char* final_text;  // nullptr: no message at all
  } cases[] = {
      {"ECompilerAbort", [](ttask_handler&) { throw ECompilerAbort(); }, 1, "Compilation aborted"},
      {"EControlCAbort", [](ttask_handler&) { throw EControlCAbort(); }, 1, "Compilation aborted"},
      {"ECompilerAbortSilent", [](ttask_handler&) { throw ECompilerAbortSilent(); }, 0, nullptr},
      {"silent after an error",
       [](ttask_handler&) {
         emit_text(vl_error, "reported before");
         throw ECompilerAbortSilent();
       },
       1, "reported before"},
      {"bad_alloc", [](ttask_handler&) { throw std::bad_alloc(); }, 1, "No memory left"},
      {"EInOutError", [](ttask_handler&) { throw EInOutError(101, "Disk Write Error"); }, 1,
       "I/O error: Disk Write Error"},
      {"system_error",
       [](ttask_handler&) {
         throw std::system_error(std::make_error_code(std::errc::permission_denied), "spawn");
       },
       1, "Operating system error: spawn"},
      {"fatal text",
       [](ttask_handler&) { emit_text(vl_fatal, "cannot go on"); }, 1, "Compilation aborted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    captured.clear();
    task_main_loop_hook = c.hook;
    EXPECT_EQ(run_compile("-n x.pp"), c.result);
    if (c.final_text == nullptr) {
      EXPECT_TRUE(captured.empty());
    } else {
      ASSERT_FALSE(captured.empty());
      EXPECT_EQ(captured.back().second.rfind(c.final_text, 0), 0u) << captured.back().second;
    }
    EXPECT_FALSE(shown("0 lines compiled"));
  }
}

TEST_F(CompileRun, UnexpectedExceptionsArePassedOnAndEndWith217) {
  task_main_loop_hook = [](ttask_handler&) { throw std::logic_error("broken"); };
  EXPECT_THROW(run_compile("-n x.pp"), std::logic_error);
  EXPECT_EQ(captured_texts(), std::vector<std::string>{"Compilation raised exception internally"});
  EXPECT_TRUE(internal_exception_reported);

  // Once 1026 was given (here, or by the module compiler), 1018 follows.
  captured.clear();
  EXPECT_EQ(run_compile_process("-n x.pp"), 217);
  EXPECT_EQ(captured_texts(), std::vector<std::string>{"Compilation aborted"});

  // Something that is not an exception object passes without a message.
  captured.clear();
  task_main_loop_hook = [](ttask_handler&) { throw 42; };
  EXPECT_EQ(run_compile_process("-n x.pp"), 217);
  EXPECT_TRUE(captured.empty());
}

TEST_F(CompileRun, InterruptBeforeTheMainModuleExistsStopsTheCompiler) {
  // The interrupt is acted on at the first message call, before the main
  // module is created.
  interrupt_requested = 1;
  EXPECT_EQ(run_compile("-n x.pp"), 1);
  ASSERT_FALSE(captured.empty());
  EXPECT_EQ(captured.back().second, "Compiler stopped");
  EXPECT_FALSE(shown("Compilation aborted"));
}

TEST_F(CompileRun, MainModuleIsTheInitialProgramModuleOfTheSourceFile) {
  static tmodule* seen = nullptr;
  task_main_loop_hook = [](ttask_handler& handler) {
    ASSERT_EQ(handler.queued_modules().size(), 1u);
    seen = handler.queued_modules()[0];
    EXPECT_EQ(seen, main_module);
    EXPECT_EQ(module_by_id(seen->unit_index), seen);
    EXPECT_EQ(seen->state, ms_compile);
    EXPECT_TRUE(seen->is_main_module);
    EXPECT_FALSE(seen->is_unit);
    EXPECT_EQ(seen->main_source, "x.pp");
    EXPECT_EQ(seen->module_name, "PROGRAM");
    EXPECT_NE(current_linker, nullptr);
  };
  EXPECT_EQ(run_compile("-n x.pp"), 0);
  ASSERT_NE(seen, nullptr);
  // Shut-down freed the modules and every subsystem object.
  EXPECT_EQ(main_module, nullptr);
  EXPECT_EQ(loaded_units, nullptr);
  EXPECT_EQ(current_linker, nullptr);
  EXPECT_EQ(current_task_handler, nullptr);
  EXPECT_FALSE(compiler_initialised);
  EXPECT_FALSE(compiler_subsystems_ready);
}

TEST_F(CompileRun, AbortWhileReadingOptionsLeavesTheLaterSubsystemsUntouched) {
  static bool loop_ran = false;
  task_main_loop_hook = [](ttask_handler&) { loop_ran = true; };
  // No source file: fatal 11004 while the options are read.
  EXPECT_EQ(run_compile("-n"), 1);
  EXPECT_FALSE(loop_ran);
  EXPECT_EQ(captured_texts(), (std::vector<std::string>{"No source file name in command line",
                                                        "Compilation aborted"}));
  EXPECT_EQ(current_linker, nullptr);
  EXPECT_EQ(current_task_handler, nullptr);
  EXPECT_FALSE(compiler_initialised);
}

TEST_F(CompileRun, EndWithoutErrorsReportsTimeThenWarningsHintsNotes) {
  const ttaskmainloophook counts = [](ttask_handler&) {
    emit_text(vl_note, "a note");
    emit_text(vl_warning, "a warning");
    emit_text(vl_hint, "a hint");
    emit_text(vl_warning, "another warning");
  };
  task_main_loop_hook = counts;
  EXPECT_EQ(run_compile("-n -vwhni x.pp"), 0);
  const int timing = index_of("0 lines compiled, ");
  const int warnings = index_of("2 warning(s) issued");
  const int hints = index_of("1 hint(s) issued");
  const int notes = index_of("1 note(s) issued");
  ASSERT_GE(timing, 0);
  EXPECT_EQ(warnings, timing + 1);
  EXPECT_EQ(hints, timing + 2);
  EXPECT_EQ(notes, timing + 3);

  // Hidden levels are still counted by emit_text, but their totals are
  // not reported.
  captured.clear();
  EXPECT_EQ(run_compile("-n -vi x.pp"), 0);
  EXPECT_TRUE(shown("0 lines compiled, "));
  EXPECT_FALSE(shown("2 warning(s) issued"));
  EXPECT_FALSE(shown("1 hint(s) issued"));
  EXPECT_FALSE(shown("1 note(s) issued"));

  // With an error none of them is given.
  captured.clear();
  task_main_loop_hook = [](ttask_handler&) {
    emit_text(vl_warning, "a warning");
    emit_text(vl_error, "an error");
  };
  EXPECT_EQ(run_compile("-n -vwi x.pp"), 1);
  EXPECT_FALSE(shown("0 lines compiled"));
  EXPECT_FALSE(shown("1 warning(s) issued"));
}

TEST_F(CompileRun, MessageStatesFromTheOptionsTakeEffect) {
  task_main_loop_hook = [](ttask_handler&) {
    emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
  };
  EXPECT_EQ(run_compile("-n -vw -vm2010 x.pp"), 0);
  EXPECT_FALSE(shown("Misplaced global compiler switch, ignored"));
  EXPECT_EQ(compile_status.warning_total, 0);

  captured.clear();
  EXPECT_EQ(run_compile("-n -vw x.pp"), 0);
  EXPECT_TRUE(shown("Misplaced global compiler switch, ignored"));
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
