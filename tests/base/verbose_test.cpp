// Numbered messages: level letters, states, counting, verbosity, the error
// limit, the option letters, the message files and the internal errors.

#include "base/cfileutl.h"
#include "base/verbose.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/cutils.h"
#include "base/globutil.h"
#include "msgidx.h"
#include "scanner/switches.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// Every test starts from freshly set-up messages; lines written through the
// comment hook are recorded instead of printed.
class VerboseTest : public ::testing::Test {
protected:
  // Runs before each test and again by hand inside table loops, so it has to undo what a former
  // row left. The values reset here are globals that outlive a test: an error_already_shown left
  // true, for example, would silence the guarded message forms.
  void SetUp() override {
    setup_messages();
    recorder.emplace();
    current_source_position = tfileposinfo{};
    error_already_shown = false;
    pending_message_file_name.clear();
    free_message_state_list(pending_message_states);
    const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = std::filesystem::path(::testing::TempDir()) / ("verbose_" + test_name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // Table loops call this before SetUp and the framework calls it once more at the end, so the two
  // have to stay paired. A chain that a test moved out of pending_message_states is not freed
  // here.
  void TearDown() override {
    recorder.reset();
    free_message_state_list(pending_message_states);
    release_messages();
    std::filesystem::remove_all(dir_);
  }

  // Sends the default line writer's output to a file in the test folder.
  std::filesystem::path redirect_default_output() {
    // This takes the place of the recording hook, so the recorder gets nothing from here on. The
    // caller has to call close_message_files before it reads the returned file.
    comment_hook = default_comment_hook;
    const std::filesystem::path file = dir_ / "messages.txt";
    open_redirect_file(file.string());
    return file;
  }

  std::filesystem::path write_message_file(const std::string& name, const std::string& text) {
    const std::filesystem::path file = dir_ / name;
    write_file(file, text);
    return file;
  }

  std::filesystem::path dir_;
  // The lines given to the comment hook.
  std::optional<tmessagerecorder> recorder;
};

// Places the next message at line 12, column 5 of prog.pp.
void at_prog_line_12() {
  current_source_position.line = 12;
  current_source_position.column = 5;
  compile_status.source_name = "prog.pp";
}

TEST_F(VerboseTest, SetupGivesTheDefaults) {
  EXPECT_EQ(compile_status.verbosity_mask, 7);
  EXPECT_EQ(compile_status.error_limit, 50);
  EXPECT_EQ(compile_status.generated_code_size, ~uint64_t(0));
  EXPECT_EQ(compile_status.generated_data_size, ~uint64_t(0));
  EXPECT_EQ(compile_status.error_total, 0);
  EXPECT_EQ(last_status_module_index, -1);
  EXPECT_EQ(last_status_file_ref, -1);
  const std::string prefixes[] = {"Fatal:", "Error:", "Warning:", "Note:", "Hint:"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(level_prefixes[i], prefixes[i]);
  EXPECT_EQ(message_state_of(msg_scan_illegal_char_constant), ms_on_global);
  EXPECT_EQ(message_state_of(4106), ms_off_global);  // marked off in the catalogue
  EXPECT_EQ(message_state_of(99999), ms_on_global);  // outside the catalogue
}

TEST_F(VerboseTest, MessageLineFormats) {
  struct Case {
    const char* options;  // "-v" letters
    int32_t line;
    int32_t column;
    const char* source;
    const char* expected;
  };
  // A line of 0 drops the whole position, even with a column given, while a column of 0 drops just
  // the column. The q option puts the number between level word and text.
  const Case cases[] = {
      {"", 12, 5, "prog.pp", "prog.pp(12,5) Error: Illegal char constant\n"},
      {"q", 12, 5, "prog.pp", "prog.pp(12,5) Error: (2011) Illegal char constant\n"},
      {"", 12, 0, "prog.pp", "prog.pp(12) Error: Illegal char constant\n"},
      {"", 0, 5, "prog.pp", "Error: Illegal char constant\n"},
      {"", 12, 5, "", "Error: Illegal char constant\n"},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh folder: the redirect file is opened for appending under the same
    // name, so a second row would otherwise read the first row's line too.
    TearDown();
    SetUp();
    const std::filesystem::path out = redirect_default_output();
    ASSERT_TRUE(parse_verbosity_letters(c.options));
    current_source_position.line = c.line;
    current_source_position.column = static_cast<uint16_t>(c.column);
    compile_status.source_name = c.source;
    emit_message(msg_scan_illegal_char_constant);
    close_message_files();
    EXPECT_EQ(read_file(out), c.expected) << c.options << " " << c.line << "," << c.column;
  }
}

TEST_F(VerboseTest, GccStyleGoesToStandardError) {
  at_prog_line_12();
  comment_hook = default_comment_hook;
  ASSERT_TRUE(parse_verbosity_letters("r"));
  EXPECT_TRUE(compile_status.gcc_style);
  EXPECT_TRUE(compile_status.use_stderr);
  testing::internal::CaptureStderr();
  emit_message(msg_scan_illegal_char_constant);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog.pp:12:5: error: Illegal char constant\n");
}

// Both texts run with numbers switched on, and the second proves that the switch works. The
// recorder sees a line before default_comment_hook adds position and level word, so it holds
// (2011) Broken without Error: in front.
TEST_F(VerboseTest, NormalOutputNeverGetsANumber) {
  ASSERT_TRUE(parse_verbosity_letters("q"));
  emit_numbered_text("O_Banner line", 11000);
  emit_numbered_text("E_Broken", 2011);
  ASSERT_EQ(recorder->size(), 2u);
  EXPECT_EQ(recorder->messages[0].line, "Banner line");
  EXPECT_EQ(recorder->messages[0].level, vl_normal | vl_line_info);
  EXPECT_EQ(recorder->messages[1].line, "(2011) Broken");
}

// The queue receives every message, shown or not, and nothing is written.
TEST_F(VerboseTest, LevelLettersThroughTheQueue) {
  struct Queued {
    std::string text;
    int32_t level;
    int32_t number;
  };
  std::vector<Queued> queued;
  // The lambda captures nothing; the vector arrives through the data pointer. The cast is valid
  // just because the caller passes the address of a std::vector<Queued> along with this procedure.
  const tmessagequeueproc queue = [](void* data, const std::string& text, int32_t level,
                                     int32_t number) {
    static_cast<std::vector<Queued>*>(data)->push_back({text, level, number});
  };
  struct Case {
    const char* text;
    const char* expected_text;
    int32_t expected_level;
  };
  // The letters before the underscore combine their levels: ctx_ gives vl_conditional, vl_tried
  // and vl_tools together. An E_ text gets vl_line_info added by itself, whereas L_ asks for that
  // flag alone. Six characters before the underscore are too many to count as letters, yet they
  // are still removed.
  const Case cases[] = {
      {"E_Illegal char constant", "Illegal char constant", vl_error | vl_line_info},
      {"W_Comment level $1 found", "Comment level $1 found", vl_warning | vl_line_info},
      // Only the levels of the low twelve bits carry the position.
      {"ctx_Several letters", "Several letters", vl_conditional | vl_tried | vl_tools},
      {"L_Only the flag", "Only the flag", vl_line_info},
      {"U_Unit", "Unit", vl_unit_info},
      {"I_Info", "Info", vl_info},
      {"bytes code", "bytes code", 0},                  // no "_": level 0, text kept
      {"ABCDEF_cut", "cut", 0},                         // "_" too far: level 0, cut anyway
      {"_leading", "leading", 0},
      {"S_Stop letter", "Stop letter", 0},              // stop is not acted on when queued
      {"F_Fatal text", "Fatal text", vl_fatal | vl_line_info},
  };
  for (const Case& c : cases) {
    queued.clear();
    EXPECT_NO_THROW(emit_numbered_text(c.text, 2005, queue, &queued)) << c.text;
    ASSERT_EQ(queued.size(), 1u) << c.text;
    EXPECT_EQ(queued[0].text, c.expected_text);
    EXPECT_EQ(queued[0].level, c.expected_level) << c.text;
    EXPECT_EQ(queued[0].number, 2005);
  }
  EXPECT_TRUE(recorder->empty());
  // The error and the fatal letter were counted; the hidden warning was not.
  EXPECT_EQ(compile_status.error_total, 2);
  // The mask is still 7, without vl_warning, so the W_ text counts as hidden although the queue
  // received it.
  EXPECT_EQ(compile_status.warning_total, 0);
}

TEST_F(VerboseTest, WarningStatesDecideShowingAndCounting) {
  struct Case {
    tmsgstate state;
    bool shown;
    int32_t shown_level;
    int32_t errors;
    int32_t warnings;
  };
  // An error state turns the warning into a real error: its level changes and it lands in
  // error_total. An off state suppresses both the line and the count. For a single message the
  // global variants act the same as the plain ones.
  const Case cases[] = {
      {ms_on, true, vl_warning | vl_line_info, 0, 1},
      {ms_off, false, 0, 0, 0},
      {ms_error, true, vl_error | vl_line_info, 1, 0},
      {ms_off_global, false, 0, 0, 0},
      {ms_error_global, true, vl_error | vl_line_info, 1, 0},
  };
  const int32_t number = msg_scan_misplaced_global_compiler_switch_ignored;
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    ASSERT_TRUE(parse_verbosity_letters("w"));
    ASSERT_TRUE(set_message_state(number, c.state));
    emit_message(number);
    ASSERT_EQ(recorder->size(), c.shown ? 1u : 0u) << int(c.state);
    if (c.shown) {
      EXPECT_EQ(recorder->messages[0].level, c.shown_level);
      EXPECT_EQ(recorder->messages[0].line, "Misplaced global compiler switch, ignored");
    }
    EXPECT_EQ(compile_status.error_total, c.errors) << int(c.state);
    EXPECT_EQ(compile_status.warning_total, c.warnings) << int(c.state);
  }
  // An error message cannot be switched off.
  ASSERT_TRUE(set_message_state(msg_scan_illegal_char_constant, ms_off));
  recorder->clear();
  emit_message(msg_scan_illegal_char_constant);
  EXPECT_EQ(recorder->size(), 1u);
}

// The two ways in count differently. A catalogue warning that the mask hides is not counted, while
// emit_text counts its warning, note or hint even when no line is written.
TEST_F(VerboseTest, HiddenWarningsAreNotCountedButFreeTextsAre) {
  ASSERT_TRUE(parse_verbosity_letters("w-"));
  emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
  EXPECT_EQ(compile_status.warning_total, 0);
  EXPECT_TRUE(recorder->empty());

  emit_text(vl_warning, "free warning");
  EXPECT_EQ(compile_status.warning_total, 1);
  EXPECT_TRUE(recorder->empty());

  // Set directly instead of through parse_error_options, which would also add vl_note to the mask
  // and make the note visible. Here it has to stay hidden and still be counted.
  compile_status.notes_as_errors = true;
  emit_text(vl_note, "promoted note");
  emit_text(vl_hint, "hint");
  EXPECT_EQ(compile_status.error_total, 1);
  EXPECT_EQ(compile_status.note_total, 0);
  EXPECT_EQ(compile_status.hint_total, 1);

  emit_text(vl_error, "shown error $ZEKVERSION");
  ASSERT_EQ(recorder->size(), 1u);
  EXPECT_EQ(recorder->messages[0].level, vl_error | vl_line_info);
  EXPECT_EQ(recorder->messages[0].line, std::string("shown error ") + zek_version_text);
}

// Promotion by option differs from the ms_error state: the recorded level stays vl_warning and
// just the counter changes. The option also adds vl_warning to the mask, which is why the line
// shows.
TEST_F(VerboseTest, PromotedWarningsCountAsErrors) {
  parse_error_options("w");
  emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
  EXPECT_EQ(compile_status.error_total, 1);
  EXPECT_EQ(compile_status.warning_total, 0);
  ASSERT_EQ(recorder->size(), 1u);
  EXPECT_EQ(recorder->messages[0].level, vl_warning | vl_line_info);
}

TEST_F(VerboseTest, VerbosityLetters) {
  struct Case {
    const char* text;
    int32_t mask;
  };
  // Letters adjust the mask from left to right, and a number replaces it. So a0 first sets vl_all
  // and then ends at 7, because a mask of 0 falls back to the default; e- takes 2 from 7 and gives
  // 5.
  const Case cases[] = {
      {"16", 16},  // notes only: even fatal messages are hidden
      {"0", 7},
      {"", 7},
      {"w", 7 | vl_warning},
      {"w+", 7 | vl_warning},
      {"w-", 7},
      {"e-", 5},
      {"a", vl_all},
      {"a0", 7},
      {"ewnhi", 7 | vl_warning | vl_note | vl_hint | vl_info},
      {"WNH", 7 | vl_warning | vl_note | vl_hint},
      {"lstucdxj", 7 | vl_status | vl_timestamps | vl_tried | vl_unit_info | vl_conditional |
                       vl_debug | vl_tools | vl_main_source},
      {"a-", vl_all},   // the sign of "a" is consumed and ignored
      {"yk", 7},        // unknown letters are ignored
  };
  for (const Case& c : cases) {
    compile_status.verbosity_mask = 7;
    EXPECT_TRUE(parse_verbosity_letters(c.text)) << c.text;
    EXPECT_EQ(compile_status.verbosity_mask, c.mask) << c.text;
  }
  // A mask that would become 0 is the default.
  compile_status.verbosity_mask = 7;
  EXPECT_TRUE(parse_verbosity_letters("f-e-o-"));  // "f", "o" are no letters; e- clears 2
  EXPECT_EQ(compile_status.verbosity_mask, 5);
  compile_status.verbosity_mask = vl_error;
  EXPECT_TRUE(parse_verbosity_letters("e-"));
  EXPECT_EQ(compile_status.verbosity_mask, 7);
}

TEST_F(VerboseTest, VerbosityFlagLetters) {
  EXPECT_TRUE(parse_verbosity_letters("qbpz"));
  EXPECT_TRUE(compile_status.show_message_numbers);
  EXPECT_TRUE(compile_status.full_file_names);
  EXPECT_TRUE(tree_log_enabled);
  EXPECT_TRUE(compile_status.use_stderr);
  EXPECT_FALSE(compile_status.gcc_style);
  EXPECT_TRUE(parse_verbosity_letters("q-b-p-z-"));
  EXPECT_FALSE(compile_status.show_message_numbers);
  EXPECT_FALSE(compile_status.full_file_names);
  EXPECT_FALSE(tree_log_enabled);
  EXPECT_FALSE(compile_status.use_stderr);
  EXPECT_TRUE(parse_verbosity_letters("r"));
  EXPECT_TRUE(compile_status.gcc_style && compile_status.use_stderr);
  EXPECT_TRUE(parse_verbosity_letters("r-"));
  EXPECT_FALSE(compile_status.gcc_style || compile_status.use_stderr);
}

// The pending chain as (number, state) pairs, newest first.
std::vector<std::pair<int32_t, int>> pending_states() {
  std::vector<std::pair<int32_t, int>> result;
  for (const tmessagestaterecord* r = pending_message_states; r != nullptr; r = r->next)
    result.emplace_back(r->number, r->state);
  return result;
}

TEST_F(VerboseTest, MessageListsQueueStateChanges) {
  using States = std::vector<std::pair<int32_t, int>>;
  EXPECT_TRUE(parse_verbosity_letters("m5024,5025"));
  // Each number goes to the front of the chain, so 5025, read last, stands first. The option
  // merely queues; the states change once apply_message_states walks the chain.
  EXPECT_EQ(pending_states(), (States{{5025, ms_off_global}, {5024, ms_off_global}}));
  apply_message_states(pending_message_states);
  EXPECT_EQ(message_state_of(5024), ms_off_global);
  EXPECT_EQ(message_state_of(5025), ms_off_global);

  // "-vm-5024" switches it on again: the newest record of a number wins.
  EXPECT_TRUE(parse_verbosity_letters("m-5024"));
  EXPECT_EQ(pending_states().front(), (std::pair<int32_t, int>{5024, ms_on_global}));
  apply_message_states(pending_message_states);
  EXPECT_EQ(message_state_of(5024), ms_on_global);
  EXPECT_EQ(message_state_of(5025), ms_off_global);
  free_message_state_list(pending_message_states);
  EXPECT_EQ(pending_message_states, nullptr);

  // The letters before "m" count; the list ends the letters.
  compile_status.verbosity_mask = 7;
  EXPECT_TRUE(parse_verbosity_letters("wm5024"));
  EXPECT_EQ(compile_status.verbosity_mask, 7 | vl_warning);
  free_message_state_list(pending_message_states);

  // A bad item fails; the items before it stay queued.
  EXPECT_FALSE(parse_verbosity_letters("m5024,x"));
  EXPECT_EQ(pending_states(), (States{{5024, ms_off_global}}));
  free_message_state_list(pending_message_states);
  EXPECT_FALSE(parse_verbosity_letters("m99999"));  // outside the catalogue
  EXPECT_FALSE(parse_verbosity_letters("m2006"));   // an empty slot
  EXPECT_FALSE(parse_verbosity_letters("m5024,,5025"));
  // The two calls before this text queue nothing, so the record comes from the last one: 5024 is
  // queued, the empty item fails, and 5025 is not reached.
  EXPECT_EQ(pending_states(), (States{{5024, ms_off_global}}));
}

// The position on entry is the index of the m itself, not of the first digit. Afterwards the text
// is empty and the position is at or past its end, so a loop that walks the letters by position
// stops there.
TEST_F(VerboseTest, SetMessageStatesFromListMovesThePosition) {
  std::string text = "xm5024,5025";
  std::size_t position = 1;
  EXPECT_TRUE(set_message_states_from_list(text, position, ms_error_global));
  EXPECT_EQ(text, "");
  EXPECT_GE(position, text.size());
  EXPECT_EQ(pending_states().size(), 2u);
}

TEST_F(VerboseTest, ApplyingAChainResetsToTheGlobalStates) {
  ASSERT_TRUE(set_message_state(5024, ms_off_global));
  // The global state stays as it was, which is how ms_on_global can come back when the null chain
  // is applied further down.
  ASSERT_TRUE(set_message_state(5025, ms_error));  // current state only
  EXPECT_EQ(message_state_of(5025), 0x13);
  tmessagestaterecord* chain = nullptr;
  queue_message_state_change(5025, ms_on);  // the older record
  queue_message_state_change(5025, ms_error);
  // The swap moves the records out of pending_message_states and leaves it null. The local chain
  // now owns them, so the test has to free it; TearDown frees just the global one.
  std::swap(chain, pending_message_states);
  apply_message_states(chain);
  EXPECT_EQ(message_state_of(5024), ms_off_global);
  EXPECT_EQ(message_state_of(5025), 0x13);  // the newest record applied
  apply_message_states(nullptr);
  EXPECT_EQ(message_state_of(5025), ms_on_global);
  free_message_state_list(chain);
  EXPECT_FALSE(set_message_state(99999, ms_off));
}

TEST_F(VerboseTest, ErrorOptions) {
  struct Case {
    const char* text;
    int32_t limit;
    bool warnings, notes, hints;
    int32_t mask;
  };
  // A number sets the limit and may stand before or after the letters; letters alone leave it at
  // 50. Each promoting letter also adds its level to the mask, so 10w gives a limit of 10 and a
  // mask of 7 plus vl_warning. The unknown letter in x5 is skipped.
  const Case cases[] = {
      {"", 1, false, false, false, 7},
      {"0", 0, false, false, false, 7},
      {"10w", 10, true, false, false, 7 | vl_warning},
      {"w10", 10, true, false, false, 7 | vl_warning},
      {"hN", 50, false, true, true, 7 | vl_note | vl_hint},
      {"w-", 50, false, false, false, 7},
      {"99999999999", 1, false, false, false, 7},  // an unreadable number is 1
      {"x5", 5, false, false, false, 7},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    parse_error_options(c.text);
    EXPECT_EQ(compile_status.error_limit, c.limit) << c.text;
    EXPECT_EQ(compile_status.warnings_as_errors, c.warnings) << c.text;
    EXPECT_EQ(compile_status.notes_as_errors, c.notes) << c.text;
    EXPECT_EQ(compile_status.hints_as_errors, c.hints) << c.text;
    EXPECT_EQ(compile_status.verbosity_mask, c.mask) << c.text;
  }
  // The w- row began with the flag already false, so it is raised here to prove that the minus
  // clears it.
  compile_status.warnings_as_errors = true;
  parse_error_options("w-");
  EXPECT_FALSE(compile_status.warnings_as_errors);
}

// The first error brings the count to 1, the second to 2, which meets the limit. The second error
// is still written and the fatal line follows, which makes three lines. Its text says 2, so it
// does not include itself.
TEST_F(VerboseTest, ErrorLimitStopsOnce) {
  parse_error_options("2");
  emit_message(msg_scan_illegal_char_constant);
  EXPECT_THROW(emit_message(msg_scan_illegal_char_constant), ECompilerAbort);
  EXPECT_TRUE(compile_status.stopped);
  ASSERT_EQ(recorder->size(), 3u);
  EXPECT_EQ(recorder->messages[2].level, vl_fatal | vl_line_info);
  EXPECT_EQ(recorder->messages[2].line, "There were 2 errors compiling module, stopping");
  // Later errors no longer stop the compilation by themselves.
  recorder->clear();
  EXPECT_NO_THROW(emit_message(msg_scan_illegal_char_constant));
  EXPECT_EQ(recorder->size(), 1u);
}

// With a limit of 0 the count of 0 already meets it, but a hidden message does not trigger the
// check. A plain banner does, although it is no error: it is written first, and then the
// compilation stops.
TEST_F(VerboseTest, ErrorLimitZeroStopsAtTheFirstShownMessage) {
  parse_error_options("0");
  emit_message(msg_scan_misplaced_global_compiler_switch_ignored);  // hidden: no stop
  EXPECT_TRUE(recorder->empty());
  EXPECT_THROW(emit_text(vl_normal, "banner"), ECompilerAbort);
  ASSERT_EQ(recorder->size(), 2u);
  EXPECT_EQ(recorder->messages[1].line, "There were 0 errors compiling module, stopping");
}

TEST_F(VerboseTest, PromotedWarningsReachTheLimit) {
  parse_error_options("3w");
  emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
  emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
  EXPECT_THROW(emit_message(msg_scan_misplaced_global_compiler_switch_ignored), ECompilerAbort);
  EXPECT_EQ(recorder->messages.back().line, "There were 3 errors compiling module, stopping");
}

TEST_F(VerboseTest, StoppingMessagesRaise) {
  // The fatal letter, the stop letter and a hook asking to stop.
  EXPECT_THROW(emit_numbered_text("F_fatal", 1), ECompilerAbort);
  EXPECT_EQ(compile_status.error_total, 1);
  // The S asks for the stop and counts nothing; the O beside it makes the text normal output,
  // which the default mask lets through to the recorder.
  EXPECT_THROW(emit_numbered_text("OS_stop", 1), ECompilerAbort);
  EXPECT_EQ(compile_status.error_total, 1);
  EXPECT_THROW(emit_text(vl_fatal, "fatal text"), ECompilerAbort);
  EXPECT_EQ(recorder->size(), 3u);
  comment_hook = [](int32_t, const std::string&) { return true; };
  EXPECT_THROW(emit_text(vl_normal, "stop please"), ECompilerAbort);
}

TEST_F(VerboseTest, HiddenFatalMessageStillEndsTheCompilation) {
  // The mask becomes 16, so neither fatal line below is written. Unlike a hidden warning, a hidden
  // fatal message from the catalogue is still counted, and it raises.
  ASSERT_TRUE(parse_verbosity_letters("16"));
  EXPECT_THROW(emit_message_1arg(msg_unit_there_were_errors_compiling_module_stopping, "3"),
               ECompilerAbort);
  EXPECT_THROW(emit_text(vl_fatal, "hidden"), ECompilerAbort);
  EXPECT_TRUE(recorder->empty());
  EXPECT_EQ(compile_status.error_total, 2);
}

TEST_F(VerboseTest, ArgumentsAreNotExpandedAsMacros) {
  const auto file = write_message_file("m.msg", "x=02011_E_$ZEKVERSION $1 $2\n");
  pending_message_file_name = file.string();
  // The macro in the catalogue text is expanded before the arguments go in, and inserted text is
  // not scanned again: $1 becomes $ZEKDATE and $2 becomes $1, both kept literally. The other order
  // would rewrite an argument that happens to look like a macro.
  emit_message_2args(msg_scan_illegal_char_constant, "$ZEKDATE", "$1");
  EXPECT_TRUE(pending_message_file_name.empty());
  ASSERT_EQ(recorder->size(), 1u);
  EXPECT_EQ(recorder->messages[0].line, std::string(zek_version_text) + " $ZEKDATE $1");
}

TEST_F(VerboseTest, MessageFilesAndLevelPrefixes) {
  const auto good = write_message_file("good.msg", "# comment\ny=01013_Fehler:\n");
  load_message_file(good.string());
  // Number 1013 feeds the error prefix, which has room for the length of Error: and so loses the
  // colon here. The default Warning: is longer, so six is not the limit for every prefix.
  EXPECT_EQ(level_prefixes[1], "Fehler");  // cut to 6 characters
  EXPECT_EQ(level_prefixes[0], "Fatal:");
  EXPECT_EQ(message_text(msg_scan_illegal_char_constant), "E_Illegal char constant");

  // A rejected file leaves the built-in texts, also where the last file
  // had replaced them.
  const auto bad = write_message_file("bad.msg", "y=1013_x\n");
  testing::internal::CaptureStdout();
  load_message_file(bad.string());
  const std::string complaint = testing::internal::GetCapturedStdout();
  EXPECT_NE(complaint.find("number length is not 5"), std::string::npos);
  EXPECT_EQ(level_prefixes[1], "Error:");

  // The pending file is loaded by the next message call only.
  pending_message_file_name = good.string();
  EXPECT_EQ(level_prefixes[1], "Error:");
  EXPECT_EQ(message_text(1013), "Fehler:");
  EXPECT_EQ(level_prefixes[1], "Fehler");
}

TEST_F(VerboseTest, UnknownNumbersHaveLevelZero) {
  // The text made up for an unknown number has no underscore and so no level letters. Level 0
  // shares no bit with the mask, which keeps the message hidden. An empty catalogue slot such as
  // 2006 gets the same kind of text as a number outside the catalogue.
  emit_message(99999);
  EXPECT_TRUE(recorder->empty());
  EXPECT_EQ(message_text(99999), "msg nr 99999");
  EXPECT_EQ(message_text(2006), "msg nr 2006");
}

// Works in another directory for the length of a scope.
class DirectoryGuard {
public:
  // The initialiser saves the old folder before the body changes it. The cached folder has to be
  // dropped after each change, or relative names could still be resolved against the former one.
  explicit DirectoryGuard(const std::filesystem::path& dir)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
    forget_cached_current_dir();
  }
  ~DirectoryGuard() {
    std::filesystem::current_path(saved_);
    forget_cached_current_dir();
  }

private:
  std::filesystem::path saved_;
};

TEST_F(VerboseTest, BugReportFileTakesHiddenMessages) {
  std::string shown;
  {
    // The report file lands in the current folder, so the test moves there first. The block ends,
    // and the old folder is back, before TearDown deletes this one.
    DirectoryGuard in_test_dir(dir_);
    comment_hook = default_comment_hook;
    at_prog_line_12();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(parse_verbosity_letters("vw-"));
    EXPECT_TRUE(compile_status.bug_report_open);
    parse_verbosity_letters("v");  // already open: nothing happens
    emit_message(msg_scan_misplaced_global_compiler_switch_ignored);  // hidden warning
    emit_message(99999);                                              // no text
    emit_message(msg_scan_illegal_char_constant);                     // shown
    flush_message_output();
    shown = testing::internal::GetCapturedStdout();
    close_message_files();
    EXPECT_FALSE(compile_status.bug_report_open);
  }

  EXPECT_EQ(shown, "prog.pp(12,5) Error: Illegal char constant\n");
  // After the heading, each line starts with the level as eight hexadecimal digits: 10000008 is
  // vl_line_info with vl_warning, 10000002 is vl_line_info with vl_error. The hidden warning gets
  // its position but no level word, the shown error gets both, and the unknown number gets
  // neither.
  EXPECT_EQ(read_file(dir_ / "zekdebug.txt"),
            "ZEK bug report file\n"
            "10000008:prog.pp(12,5) Misplaced global compiler switch, ignored\n"
            "00000000:msg nr 99999\n"
            "10000002:prog.pp(12,5) Error: Illegal char constant\n");
}

TEST_F(VerboseTest, RedirectFileAppends) {
  const auto file = write_message_file("out.txt", "before\n");
  comment_hook = default_comment_hook;
  open_redirect_file(file.string());
  ASSERT_TRUE(compile_status.redirect_open);
  emit_text(vl_error, "one");
  open_redirect_file(file.string());  // reopening closes the old handle first
  emit_text(vl_normal, "two");
  // Closing writes out the held lines, so it has to come before the comparison. The error line has
  // its level word, the normal line has none.
  close_message_files();
  EXPECT_FALSE(compile_status.redirect_open);
  EXPECT_EQ(read_file(file), "before\nError: one\ntwo\n");

  open_redirect_file((dir_ / "no" / "such" / "dir.txt").string());
  EXPECT_FALSE(compile_status.redirect_open);
}

// The lines of a redirect file wait for the end of the compile: a file the
// compile then finds it reads, however it is named, is left as it was (or
// not made at all), and the lines come on standard output instead.
TEST_F(VerboseTest, RedirectFileThatIsAnInputIsGivenUp) {
  forget_option_files();
  comment_hook = default_comment_hook;
  const auto source = write_message_file("unit.pp", "unit u;\n");
  // A hard link is a second name for the same file, so comparing the paths as text would not find
  // the match.
  std::filesystem::create_hard_link(source, dir_ / "alias.txt");
  const auto made = dir_ / "later.pp";
  for (const std::filesystem::path& file : {dir_ / "alias.txt", made}) {
    SCOPED_TRACE(file.string());
    open_redirect_file(file.string());
    ASSERT_TRUE(compile_status.redirect_open);
    emit_text(vl_error, "one");
    EXPECT_EQ(read_file(file), file == made ? "" : "unit u;\n");
    testing::internal::CaptureStdout();
    // Noting the input is the moment of discovery: the redirect is given up, the held line goes to
    // standard output ahead of the complaint, and the compile aborts.
    EXPECT_THROW(note_option_input(file == made ? made.string() : source.string()),
                 ECompilerAbort);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(compile_status.redirect_open);
    EXPECT_EQ(shown.find("Error: one\n"), 0u) << shown;
    EXPECT_NE(shown.find("is the same file as the input"), std::string::npos) << shown;
    forget_option_files();
  }
  EXPECT_EQ(read_file(source), "unit u;\n");
  EXPECT_FALSE(std::filesystem::exists(made));
}

TEST_F(VerboseTest, InternalErrorCountsOneErrorAndAborts) {
  at_prog_line_12();
  // The count goes up by one, not once for the internal error and once more for the fatal message
  // that reports it.
  EXPECT_THROW(report_internal_error(2022120701), ECompilerAbort);
  EXPECT_EQ(compile_status.error_total, 1);
  EXPECT_EQ(compile_status.position_line, 12);  // the status was refreshed
  EXPECT_THROW(report_internal_error_with_text(200601231, "bad node"), ECompilerAbort);
  EXPECT_EQ(compile_status.error_total, 2);
  // The base services' internal errors come here once messages are set up.
  EXPECT_THROW(internal_error_proc(2022120702), ECompilerAbort);
  ASSERT_EQ(recorder->size(), 3u);
  EXPECT_EQ(recorder->messages[0].level, vl_fatal | vl_line_info);
  EXPECT_EQ(recorder->messages[0].line, "Internal error 2022120701");
  EXPECT_EQ(recorder->messages[1].line, "Internal error 200601231: bad node");
  EXPECT_EQ(recorder->messages[2].line, "Internal error 2022120702");
}

TEST_F(VerboseTest, CheckStatusRefreshesAndObeysTheStatusHook) {
  current_source_position.line = 300;
  current_source_position.column = 7;
  // The hook lambda captures nothing, so its counter has to be static. A static keeps its value
  // when the test is repeated in one process, hence the separate reset.
  static int calls;
  calls = 0;
  // The first check makes calls 1, and 1 > 1 is false, so it passes; the second makes it 2, and
  // the hook asks to stop.
  tsavedglobal stopping_hook(status_hook, [] {
    ++calls;
    return calls > 1;
  });
  EXPECT_NO_THROW(check_status());
  EXPECT_EQ(compile_status.position_line, 300);
  EXPECT_EQ(compile_status.position_column, 7);
  EXPECT_THROW(check_status(), ECompilerAbort);
}

TEST_F(VerboseTest, PositionedFormsRestoreThePosition) {
  compile_status.source_name = "prog.pp";
  current_source_position.line = 3;
  tfileposinfo where;
  where.line = 12;
  where.column = 5;
  emit_message_at_1arg(where, msg_scan_illegal_char_constant, "unused");
  EXPECT_EQ(compile_status.position_line, 12);
  EXPECT_EQ(current_source_position.line, 3);
  EXPECT_EQ(recorder->size(), 1u);
}

TEST_F(VerboseTest, GuardedFormsStaySilentAfterAnError) {
  // The flag goes up when a guarded call has raised the error count, so the hidden warning leaves
  // it down. Once it is up, guarded calls neither write nor count: the two calls after the first
  // error leave both the recorder and error_total at 1.
  emit_message_guarded_1arg(msg_scan_misplaced_global_compiler_switch_ignored, "x");
  EXPECT_FALSE(error_already_shown);  // hidden warning, no error counted
  emit_message_guarded(msg_scan_illegal_char_constant);
  EXPECT_TRUE(error_already_shown);
  emit_message_guarded_at(tfileposinfo{}, msg_scan_illegal_char_constant);
  emit_message_guarded_3args(msg_scan_illegal_char_constant, "a", "b", "c");
  EXPECT_EQ(recorder->size(), 1u);
  EXPECT_EQ(compile_status.error_total, 1);
}

TEST_F(VerboseTest, TreeIndent) {
  tree_indent.clear();
  indent_more();
  indent_more();
  EXPECT_EQ(tree_indent, "      ");
  indent_less();
  EXPECT_EQ(tree_indent, "   ");
  indent_less();
  indent_less();
  EXPECT_EQ(tree_indent, "");
  for (int i = 0; i < 100; ++i) indent_more();
  // A step is three spaces, so 100 steps would give 300, but growth ends at 255, reached after 85
  // steps. The string is a global, so it is cleared again afterwards.
  EXPECT_EQ(tree_indent.size(), 255u);
  tree_indent.clear();
}

// A failed check in clean-up code: thrown as usual on the normal way, shown
// and counted but not thrown while another abort unwinds, which goes on.
TEST_F(VerboseTest, InternalErrorInCleanupLetsTheFirstAbortGoOn) {
  tinternalerrorrecorder errors;
  EXPECT_THROW(report_internal_error_in_cleanup(200601232), ECompilerAbort);

  // The destructor runs while ECompilerAbortSilent unwinds the stack. An exception leaving it
  // would end the process through std::terminate, so both calls have to hold their abort back: the
  // one made for clean-up code, and run_cleanup around a report that does throw.
  struct tcleanup {
    ~tcleanup() {
      report_internal_error_in_cleanup(200601231);
      run_cleanup([] { report_internal_error(200601233); });
    }
  };
  bool first_caught = false;
  try {
    const tcleanup cleanup;
    throw ECompilerAbortSilent();
  } catch (const ECompilerAbortSilent&) {
    first_caught = true;
  }
  EXPECT_TRUE(first_caught);
  // The order is the direct call, then the two in the destructor. An abort that is held back is
  // still counted, so the total is 3.
  EXPECT_EQ(errors.codes, (std::vector<int32_t>{200601232, 200601231, 200601233}));
  EXPECT_EQ(compile_status.error_total, 3);
}

}  // namespace
