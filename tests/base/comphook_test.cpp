// The compile status hooks: the message line writer, the verbosity test, the
// progress line, the exceptions, the interrupt handling and the helpers.

#include "base/comphook.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// Runs the default comment hook with its output going to a temporary
// redirect file, and reads back what it wrote.
class CommentHookTest : public ::testing::Test {
protected:
  // Leaves each case at prog.pp(12,5) with no main source name, so a case changes just what it is
  // about.
  void SetUp() override {
    setup_messages();  // a fresh status for every case
    compile_status.source_name = "prog.pp";
    compile_status.position_line = 12;
    compile_status.position_column = 5;
    main_source_name.clear();
    compile_status.redirect_file = std::tmpfile();
    // The check comes before redirect_open is set, so the status does not claim an open redirect
    // file when none could be made.
    ASSERT_NE(compile_status.redirect_file, nullptr);
    compile_status.redirect_open = true;
  }
  void TearDown() override { close_message_files(); }

  // Everything written to the redirect file so far.
  std::string written() {
    std::FILE* f = compile_status.redirect_file;
    // Writing and reading share one stream, and C requires a flush or a reposition when changing
    // from one to the other. rewind then starts reading at the first byte.
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
  }

  // The catalogue; the status comes back at the end.
  tmessagecatalogue catalogue_{false};
  // Members are built before SetUp runs, so this one stores main_source_name before SetUp clears
  // it, and puts it back after TearDown.
  tsavedglobal<std::string> saved_main_source_name_{main_source_name};
};

TEST_F(CommentHookTest, PrefixAndPositionForms) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they change the
    // global status after SetUp has filled it.
    void (*prepare)();
    int32_t level;
    const char* expected;
  };
  // The position needs a source name, a line above 0 and the vl_line_info flag; a zero column is
  // left out by itself. In gcc style a fatal is written as "error" and a hint as "warning".
  // Errors, fatals and normal output pass with the starting mask, while warnings, notes and hints
  // need their bit added first.
  const Case cases[] = {
      {"error", [] {}, vl_error | vl_line_info, "prog.pp(12,5) Error: text\n"},
      {"fatal", [] {}, vl_fatal | vl_line_info, "prog.pp(12,5) Fatal: text\n"},
      {"no line info flag", [] {}, vl_error, "Error: text\n"},
      {"column 0", [] { compile_status.position_column = 0; }, vl_error | vl_line_info,
       "prog.pp(12) Error: text\n"},
      {"line 0", [] { compile_status.position_line = 0; }, vl_error | vl_line_info,
       "Error: text\n"},
      {"no source name", [] { compile_status.source_name.clear(); }, vl_error | vl_line_info,
       "Error: text\n"},
      {"gcc error", [] { compile_status.gcc_style = true; }, vl_error | vl_line_info,
       "prog.pp:12:5: error: text\n"},
      {"gcc fatal column 0",
       [] {
         compile_status.gcc_style = true;
         compile_status.position_column = 0;
       },
       vl_fatal | vl_line_info, "prog.pp:12: error: text\n"},
      {"gcc hint",
       [] {
         compile_status.gcc_style = true;
         compile_status.verbosity_mask |= vl_hint;
       },
       vl_hint | vl_line_info, "prog.pp:12:5: warning: text\n"},
      {"gcc backslashes",
       [] {
         compile_status.gcc_style = true;
         compile_status.source_name = "sub\\Prog.pp";
       },
       vl_error | vl_line_info, "sub/Prog.pp:12:5: error: text\n"},
      {"warning as error",
       [] {
         compile_status.verbosity_mask |= vl_warning;
         compile_status.warnings_as_errors = true;
       },
       vl_warning, "Warning: (treated as error) text\n"},
      {"note as error",
       [] {
         compile_status.verbosity_mask |= vl_note;
         compile_status.notes_as_errors = true;
       },
       vl_note, "Note: (treated as error) text\n"},
      {"hint as error",
       [] {
         compile_status.verbosity_mask |= vl_hint;
         compile_status.hints_as_errors = true;
       },
       vl_hint, "Hint: (treated as error) text\n"},
      {"plain hint", [] { compile_status.verbosity_mask |= vl_hint; }, vl_hint, "Hint: text\n"},
      {"normal output", [] {}, vl_normal, "text\n"},
      {"unit info padded",
       [] {
         compile_status.verbosity_mask |= vl_unit_info;
         compile_status.module_name = "SYSTEM";
       },
       vl_unit_info, "(SYSTEM)   text\n"},
      {"main source and module",
       [] {
         compile_status.verbosity_mask |= vl_main_source;
         compile_status.module_name = "PROG";
         main_source_name = "prog.pp";
       },
       vl_error, "Error:(prog.pp/PROG) text\n"},
      {"main source only",
       [] {
         compile_status.verbosity_mask |= vl_main_source;
         main_source_name = "prog.pp";
       },
       vl_error, "Error:(prog.pp) text\n"},
      {"module only",
       [] {
         compile_status.verbosity_mask |= vl_main_source;
         compile_status.module_name = "PROG";
       },
       vl_normal, "(PROG) text\n"},
      {"full names with sources",
       [] {
         compile_status.full_file_names = true;
         compile_status.sources_available = true;
         compile_status.source_path = "/src/";
       },
       vl_error | vl_line_info, "/src/prog.pp(12,5) Error: text\n"},
      {"full names without sources",
       [] {
         compile_status.full_file_names = true;
         compile_status.unit_file_name = "prog.zaz";
       },
       vl_error | vl_line_info, "prog.zaz:prog.pp(12,5) Error: text\n"},
      {"hidden level", [] {}, vl_warning, ""},
      {"level 0", [] {}, 0, ""},
  };
  for (const Case& c : cases) {
    // gtest has already run SetUp once, so that file is closed before SetUp makes a new one. Every
    // case thus starts with an empty file and a fresh status.
    TearDown();
    SetUp();
    c.prepare();
    // The hook returns false for written and hidden levels alike, so the output alone tells
    // whether the message was shown.
    EXPECT_FALSE(default_comment_hook(c.level, "text"));
    EXPECT_EQ(written(), c.expected) << c.name;
  }
}

TEST_F(CommentHookTest, TimeStampHasThreeDecimals) {
  compile_status.verbosity_mask |= vl_timestamps;
  // The time depends on the clock, so the pattern fixes just the form: brackets, whole seconds and
  // exactly three decimals.
  compile_start_seconds = 0;
  default_comment_hook(vl_error | vl_line_info, "text");
  const std::regex expected(R"(\[[0-9]+\.[0-9]{3}\] prog\.pp\(12,5\) Error: text\n)");
  const std::string line = written();
  EXPECT_TRUE(std::regex_match(line, expected)) << line;
}

// A position names a file that an editor opens: a long name is not cut,
// nor are the line and column after it.
TEST_F(CommentHookTest, PositionKeepsALongFileNameWhole) {
  // 300 characters are more than the 255 to which copy_short_string cuts a string.
  compile_status.source_name = std::string(300, 'a');
  default_comment_hook(vl_error | vl_line_info, "text");
  EXPECT_EQ(written(), std::string(300, 'a') + "(12,5) Error: text\n");
}

TEST_F(CommentHookTest, InternalErrorTextHookWritesFatalLine) {
  // An empty text leaves out the colon as well, so this line looks the same as one from
  // default_internal_error_hook. These hooks return true, unlike the comment hook.
  EXPECT_TRUE(default_internal_error_text_hook(200601231, ""));
  EXPECT_TRUE(default_internal_error_text_hook(2022120701, "bad node"));
  EXPECT_TRUE(default_internal_error_hook(7));
  EXPECT_EQ(written(),
            "prog.pp(12,5) Fatal: Internal error 200601231\n"
            "prog.pp(12,5) Fatal: Internal error 2022120701: bad node\n"
            "prog.pp(12,5) Fatal: Internal error 7\n");
  // The hook itself counts nothing.
  EXPECT_EQ(compile_status.error_total, 0);
}

TEST(CheckVerbosityHook, AcceptsWhenEveryDisplayBitIsInTheMask) {
  setup_messages();
  struct Case {
    int32_t mask;
    int32_t level;
    bool expected;
  };
  // One display bit missing from the mask is enough to refuse, as vl_error | vl_warning shows.
  // Level 0 is refused although it has no bit that could be missing, while vl_line_info alone is
  // accepted.
  const Case cases[] = {
      {vl_default, 0, false},
      {vl_default, vl_error, true},
      {vl_default, vl_fatal | vl_error, true},
      {vl_default, vl_warning, false},
      {vl_default, vl_error | vl_warning, false},
      {vl_default, vl_error | vl_line_info, true},  // flags take no part
      {vl_default, vl_line_info, true},
      {16, vl_fatal, false},
      {vl_all, vl_tools | vl_debug, true},
  };
  for (const Case& c : cases) {
    compile_status.verbosity_mask = c.mask;
    EXPECT_EQ(default_check_verbosity_hook(c.level), c.expected)
        << "mask " << c.mask << " level " << c.level;
  }
  // With the bug-report file open everything passes, even level 0.
  compile_status.bug_report_open = true;
  compile_status.verbosity_mask = vl_default;
  EXPECT_TRUE(default_check_verbosity_hook(0));
  EXPECT_TRUE(default_check_verbosity_hook(vl_tools));
  // No file stands behind the flag in this test, so it is cleared again before release_messages
  // runs.
  compile_status.bug_report_open = false;
  release_messages();
}

TEST(StatusHook, ProgressLineOnFirstLineAndEveryHundred) {
  setup_messages();
  // The memory figures differ from run to run, so just their form is checked: two numbers with a
  // dot before each group of three digits, such as 1.234/12.345.
  const std::regex memory(R"([0-9]{1,3}(\.[0-9]{3})*/[0-9]{1,3}(\.[0-9]{3})* Kb Used\n)");
  struct Case {
    int32_t mask;
    int32_t lines_compiled;
    int32_t line;
    const char* expected_prefix;  // nullptr: nothing written
  };
  const Case cases[] = {
      {vl_default, 1, 1200, nullptr},             // vl_status not set
      {vl_default | vl_status, 1, 1, "SYSTEM:1 "},  // first compiled line
      {vl_default | vl_status, 5, 1200, "SYSTEM:1200 "},
      {vl_default | vl_status, 5, 150, nullptr},
      {vl_default | vl_status, 5, 0, ""},  // no position: memory part only
  };
  compile_status.module_name = "SYSTEM";
  for (const Case& c : cases) {
    compile_status.verbosity_mask = c.mask;
    compile_status.lines_compiled = c.lines_compiled;
    compile_status.position_line = c.line;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(default_status_hook());
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.expected_prefix == nullptr) {
      EXPECT_EQ(out, "") << c.line;
      continue;
    }
    const std::string prefix = c.expected_prefix;
    // Fatal, because the substr below relies on the prefix being there.
    ASSERT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
    EXPECT_TRUE(std::regex_match(out.substr(prefix.size()), memory)) << out;
  }
  release_messages();
}

TEST(AbortExceptions, FixedMessagesAndStandardBase) {
  const EControlCAbort control_c;
  const ECompilerAbort abort;
  const ECompilerAbortSilent silent;
  // Pointers to std::exception show that the three types can be handled through the standard base.
  // Two of the texts are equal, so a handler has to tell the aborts apart by type.
  const std::exception* all[] = {&control_c, &abort, &silent};
  const char* texts[] = {"Ctrl-C Signaled!", "Compilation Aborted", "Compilation Aborted"};
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(all[i]->what(), texts[i]);
  // The silent abort is not caught as a reported abort.
  EXPECT_THROW(
      {
        try {
          // The inner handler must not match, so the exception travels on to EXPECT_THROW. If the
          // silent type were derived from ECompilerAbort, the handler would take it and both
          // checks would fail.
          throw ECompilerAbortSilent();
        } catch (const ECompilerAbort&) {
          FAIL() << "silent abort caught as ECompilerAbort";
        }
      },
      ECompilerAbortSilent);
}

TEST(Interrupt, SignalIsRaisedAtTheNextCheck) {
  // Other signals are ignored.
  sigint_to_abort(SIGTERM);
  EXPECT_NO_THROW(check_interrupt());

  // The handler is installed at start-up; the interrupt is only recorded...
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_NE(interrupt_requested, 0);
  // ...and raised in the running code by the next check, once.
  EXPECT_THROW(check_interrupt(), EControlCAbort);
  // The check clears the flag when it throws; otherwise the second check would throw again for the
  // same interrupt.
  EXPECT_EQ(interrupt_requested, 0);
  EXPECT_NO_THROW(check_interrupt());

  setup_messages();
  std::raise(SIGINT);
  // check_status notices a pending interrupt too, so code that calls it needs no separate
  // check_interrupt.
  EXPECT_THROW(check_status(), EControlCAbort);
  release_messages();
}

TEST(Helpers, GccFileName) {
  // The flag is global and is put back by hand at the end. That works because EXPECT does not
  // leave the function on a failure.
  const bool saved = host_file_names_keep_case;
  host_file_names_keep_case = true;
  // The backslashes change in both settings; the letters are lowered just when the host does not
  // keep case.
  EXPECT_EQ(gcc_file_name("C:\\Src\\Prog.PP"), "C:/Src/Prog.PP");
  host_file_names_keep_case = false;
  EXPECT_EQ(gcc_file_name("C:\\Src\\Prog.PP"), "c:/src/prog.pp");
  EXPECT_EQ(gcc_file_name(std::string(300, 'x')).size(), 300u);
  host_file_names_keep_case = saved;
}

TEST(Helpers, DecimalTextAndShortCopy) {
  EXPECT_EQ(decimal_text(0), "0");
  // Written as a subtraction because 2147483648 does not fit an int. The smallest value is the
  // edge case, since its negation overflows.
  EXPECT_EQ(decimal_text(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(decimal_text(2022120701), "2022120701");

  std::string s(300, 'q');
  // The cut to 255 characters must also work in place, where clearing the destination first would
  // lose the source.
  copy_short_string(s, s);  // source and destination are the same string
  EXPECT_EQ(s, std::string(255, 'q'));
  std::string d = "old";
  copy_short_string("new", d);
  EXPECT_EQ(d, "new");
}

TEST(Helpers, NamedFileTime) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "comphook_time";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "a.pp").string();
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // stat looks at it.
  std::ofstream(file) << "x";
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The hook gives the modification time in seconds as a 32-bit value, so the expected time is
  // narrowed in the same way. A missing file and a directory both give -1.
  EXPECT_EQ(get_named_file_time_hook(file), static_cast<int32_t>(info.st_mtime));
  EXPECT_EQ(get_named_file_time_hook((dir / "missing.pp").string()), -1);
  EXPECT_EQ(get_named_file_time_hook(dir.string()), -1);  // a directory is no file
  std::filesystem::remove_all(dir);
}

TEST(Helpers, WriteColouredPlainWhenNotATerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // The answer of the first terminal test in the process is kept for later files. If that was a
  // real terminal, escapes would be written here as well, so the test is skipped.
  if (is_terminal_cached(f)) GTEST_SKIP() << "an earlier call found a terminal";
  write_coloured(f, 1, "Error:");
  std::rewind(f);
  char buffer[64] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  EXPECT_EQ(std::string(buffer, n), "Error:");
  std::fclose(f);
}

// The terminal test is made once: run in a fresh process, the first
// coloured write to a terminal gives escapes, and a later one to a plain
// file gives them too.
TEST(HelpersDeathTest, WriteColouredOnATerminalTestsOnce) {
  // The threadsafe style starts the test program anew for the child, so no terminal answer from an
  // earlier test is stored there. A plain fork would inherit it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child opens a pseudo-terminal and reads on its master side what was written to the
  // terminal side. Colour 1 gives the escape 31 and colour 5 gives 35, so the code is 30 plus the
  // colour. It exits with 0 when both outputs match, 1 when one differs and 2 when the
  // pseudo-terminal cannot be set up.
  EXPECT_EXIT(
      {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::_Exit(2);
        std::FILE* terminal = std::fopen(::ptsname(master), "w");
        if (terminal == nullptr) std::_Exit(2);
        write_coloured(terminal, 1, "Error:");
        std::fflush(terminal);
        char buffer[64] = {};
        const ssize_t n = ::read(master, buffer, sizeof buffer - 1);
        const bool red = n > 0 && std::string(buffer, n) == "\x1b[1m\x1b[31mError:\x1b[0m";
        std::FILE* plain = std::tmpfile();
        write_coloured(plain, 5, "W");
        std::rewind(plain);
        char again[64] = {};
        const std::size_t m = std::fread(again, 1, sizeof again - 1, plain);
        const bool magenta = std::string(again, m) == "\x1b[1m\x1b[35mW\x1b[0m";
        std::_Exit(red && magenta ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Hooks, DefaultsInPlace) {
  // The hooks are global pointers that can be replaced, so a test that leaves another function in
  // one of them makes this test fail when both run in one process.
  EXPECT_EQ(status_hook, &default_status_hook);
  EXPECT_EQ(comment_hook, &default_comment_hook);
  EXPECT_EQ(internal_error_hook, &default_internal_error_hook);
  EXPECT_EQ(internal_error_text_hook, &default_internal_error_text_hook);
  EXPECT_EQ(check_verbosity_hook, &default_check_verbosity_hook);
  EXPECT_FALSE(keep_symbol_info);
  // The three symbol hooks must be callable as they stand, without any set-up; the test passes if
  // the calls return.
  init_symbol_info_hook();
  done_symbol_info_hook();
  extract_symbol_info_hook();
}

}  // namespace
