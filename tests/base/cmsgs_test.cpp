/*
 * Checks the message catalogue TMessage, the line splitter read_buffer_line and the msgcomp tool
 * that turns a catalogue text into C++ source. A message number is its group times 1000 plus its
 * slot, and a table is a run of entries such as 02001_W_w with zero bytes between them. The tests
 * begin with the built-in table, go on to small hand-made tables and then to message files written
 * into a temporary folder. The last part runs msgcomp as a child process and reads the files it
 * leaves. File loading and msgcomp read the same line format but report errors differently, so a
 * change to the format touches both halves.
 */
#include "base/cmsgs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "msgidx.h"
#include "tests/support/files.h"

// POSIX leaves the declaration of environ to the program; posix_spawn below gets it so that
// msgcomp runs with the environment of the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The unique_ptr takes over the raw pointer and deletes it. A null would pass through unnoticed,
// so the BuiltinCatalogue tests assert on the result before they use it.
std::unique_ptr<TMessage> builtin_catalogue() { return std::unique_ptr<TMessage>(create_builtin_catalogue()); }

// A catalogue of two groups (3 and 20 slots) over its own table, which it
// uses in place.
struct tsmall_catalogue {
  // Declared before the catalogue so that it is built first and destroyed last: the catalogue
  // points into this string. Moving or copying the struct would leave the new catalogue pointing
  // at the old text.
  std::string table;
  TMessage catalogue;
  // With 3 and 20 slots the valid numbers are 1000 to 1002 and 2000 to 2019. The checks are EXPECT
  // and not ASSERT because a fatal gtest assertion returns from the function, which a constructor
  // does not allow.
  explicit tsmall_catalogue(std::string text) : table(std::move(text)) {
    const int32_t sizes[] = {3, 20};
    EXPECT_TRUE(catalogue.init(2, sizes));
    // size() does not count the zero byte that c_str() puts at the end, which fits the rule that
    // the size of a table leaves out the last terminator.
    EXPECT_TRUE(catalogue.load_builtin_text(table.c_str(), static_cast<int32_t>(table.size()), 20127));
  }
  // Lets the tests write catalogue->get_text(...) for this struct just as they do for a
  // unique_ptr.
  TMessage* operator->() { return &catalogue; }
};

// A temporary folder per test for the message files.
class TempFolderTest : public testing::Test {
 protected:
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and folder_
  // can be set from pattern only after the call.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cmsgs_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  // The overload with an error code keeps a failed removal from throwing out of TearDown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = folder_ / name;
    write_file(path, content);
    return path.string();
  }
  fs::path folder_;
};

}  // namespace

// --- The built-in catalogue ------------------------------------------------

TEST(BuiltinCatalogue, IndexesEveryEntry) {
  auto catalogue = builtin_catalogue();
  ASSERT_NE(catalogue, nullptr);
  EXPECT_TRUE(catalogue->holds_builtin_text);
  EXPECT_EQ(catalogue->text_code_page, 20127);
  int32_t found = 0;
  // The range spans twenty groups, the most that init accepts, with up to 1000 numbers each. Two
  // entries with the same number would fill one slot and be counted once, so found would fall
  // below the entry count.
  for (int32_t number = 1000; number < 21000; ++number) {
    found += catalogue->has_message(number) ? 1 : 0;
  }
  // Every entry has its own number inside the groups.
  EXPECT_EQ(found, builtin_message_count);
  // The equality above would also hold for an empty table, with 0 on both sides; this lower bound
  // rules that out.
  EXPECT_GT(builtin_message_count, 800);
}

TEST(BuiltinCatalogue, KeepsExactTextsAndLevels) {
  // Checked while compiling: the constants have to be constant expressions, and renumbering one of
  // these messages stops the build before a test runs.
  static_assert(msg_option_unknown_codepage == 11039);
  static_assert(msg_scan_illegal_char_constant == 2011);
  auto catalogue = builtin_catalogue();
  ASSERT_NE(catalogue, nullptr);
  const struct {
    int32_t number;
    const char* text;
  } cases[] = {
      {msg_option_unknown_codepage, "E_Unknown codepage \"$1\""},
      {1018, "F_Compilation aborted"},
      {1019, "bytes code"},
      {1012, "Fatal:"},
      {2003, "F_Syntax error, \"$1\" expected but \"$2\" found"},
      {3101, "C_Macro defined: $1"},
      {4001, "E_Incompatible types: got \"$1\" expected \"$2\""},
      {4109, "E_Range check error while evaluating constants ($1 must be between $2 and $3)"},
      {5024, "H_Parameter \"$1\" not used"},
      {6043, "E_Local variables size exceeds supported limit"},
      {6050, "F_Cannot find type \"$1\" in unit \"$2\". Check if you use the correct run time library."},
      {7027, "W_Escape sequence ignored: $1"},
      {8037, "E_Wasm32 symbol $1 without index value error"},
      {10026, "F_There were $1 errors compiling module, stopping"},
      {12000, "F_Cannot open whole program optimization feedback file \"$1\""},
      {13003, "E_Duplicate package $1"},
  };
  for (const auto& c : cases) {
    // Without arguments the placeholders stay as they are, and the level letter with its
    // underscore belongs to the returned text.
    EXPECT_EQ(catalogue->get_text(c.number), c.text) << c.number;
  }
  EXPECT_EQ(catalogue->get_text(msg_option_unknown_codepage, {"cp999"}), "E_Unknown codepage \"cp999\"");
}

TEST(BuiltinCatalogue, NumbersWithoutTextGiveTheirNumber) {
  auto catalogue = builtin_catalogue();
  ASSERT_NE(catalogue, nullptr);
  // 2006 is an empty slot; 2123 lies behind group 2; 14000 is the only slot
  // of group 14 and empty; 99999 and 0 are in no group.
  for (int32_t number : {2006, 2123, 14000, 99999, 0, -5}) {
    EXPECT_FALSE(catalogue->has_message(number)) << number;
    // The fallback text has no placeholder, so the argument passed along must leave no trace: 2006
    // gives "msg nr 2006".
    EXPECT_EQ(catalogue->get_text(number, {"x"}), "msg nr " + std::to_string(number));
  }
}

TEST(BuiltinCatalogue, SomeMessagesStartSwitchedOff) {
  auto catalogue = builtin_catalogue();
  ASSERT_NE(catalogue, nullptr);
  // A state byte has two nibbles, the lower for the state in force and the upper for the global
  // one. Off in both is 0x22 and on in both is 0x11, so a message that starts switched off is
  // still off after reset_states.
  EXPECT_EQ(catalogue->state_of(4106), ms_off_global);
  EXPECT_EQ(catalogue->state_of(4107), ms_off_global);
  EXPECT_EQ(catalogue->state_of(4116), ms_off_global);
  // A neighbour in the same group that is on shows that the mark works per message and not per
  // group.
  EXPECT_EQ(catalogue->state_of(4104), ms_on_global);
  // The "-" is not part of the text.
  EXPECT_EQ(catalogue->get_text(4106, {"A", "B"}), "W_Explicit string typecast from \"A\" to \"B\"");
}

TEST(BuiltinCatalogue, LogoAndInformationPage) {
  auto catalogue = builtin_catalogue();
  ASSERT_NE(catalogue, nullptr);
  const std::string logo = catalogue->get_text(11023);
  // Named placeholders such as $ZEKCPU are still in the text that get_text returns, because just a
  // "$" followed by an argument digit is replaced.
  EXPECT_EQ(logo.substr(0, logo.find('\n')), "Velmar Compiler version $ZEKFULLVERSION [$ZEKDATE] for $ZEKCPU");
  // One line feed means two lines, with none after the second.
  EXPECT_EQ(std::count(logo.begin(), logo.end(), '\n'), 1);
  const std::string info = catalogue->get_text(11024);
  for (const char* placeholder :
       {"$OSTARGETS", "$INSTRUCTIONSETS", "$FPUINSTRUCTIONSETS", "$ABITARGETS", "$OPTIMIZATIONS", "$WPOPTIMIZATIONS",
        "$MODESWITCHES", "$ASMMODES", "$CONTROLLERTYPES", "$FEATURELIST", "$CODEGENERATIONBACKEND", "$LLVMVERSIONS"}) {
    EXPECT_NE(info.find(placeholder), std::string::npos) << placeholder;
  }
}

// The help writer reads message 11025 line by line: two selection
// characters, a level digit, the option up to "_", the description.
TEST(BuiltinCatalogue, HelpLinesHaveTheSelectionFormat) {
  auto catalogue = builtin_catalogue();
  ASSERT_NE(catalogue, nullptr);
  const std::string help = catalogue->get_text(11025);
  // The cursor points into help, so that string must stay alive and unchanged until the loop ends.
  // read_buffer_line moves the cursor on and sets it to null after the last line.
  const char* cursor = help.c_str();
  std::string line;
  std::vector<std::string> options;
  while (cursor != nullptr) {
    read_buffer_line(line, cursor);
    // Five is the shortest possible line: two selection characters, the digit, one option
    // character and the "_". Stopping here keeps the index accesses below within the line.
    ASSERT_GE(line.size(), 5u) << line;
    EXPECT_NE(std::string_view("*WF").find(line[0]), std::string_view::npos) << line;
    EXPECT_NE(std::string_view("*Lg").find(line[1]), std::string_view::npos) << line;
    EXPECT_TRUE(line[2] >= '0' && line[2] <= '3') << line;
    // The search begins at the option itself. In "**0*_first" the "_" is at index 4, so the option
    // is the single character at index 3.
    const size_t underscore = line.find('_', 3);
    // Has to be fatal, since npos minus 3 would give a huge length and the whole rest of the line
    // would pass as an option.
    ASSERT_NE(underscore, std::string::npos) << line;
    EXPECT_LE(underscore - 3, 32u) << line;
    options.push_back(line.substr(3, underscore - 3));
  }
  // A few options of each family are there.
  for (const char* option : {"@<x>", "Adefault", "Cr", "Fu<x>", "gw4", "iV", "Mdelphi", "O2", "Sd", "Twasip1", "Xs", "?",
                             "h", "vm<x>,<y>"}) {
    // This one is not looked up among the collected option names; a piece of its help line is
    // searched for in the whole text instead.
    if (std::string(option) == "vm<x>,<y>") {
      EXPECT_NE(help.find("m<x>,<y> : Do not show messages"), std::string::npos);
      continue;
    }
    EXPECT_NE(std::find(options.begin(), options.end(), option), options.end()) << option;
  }
}

// --- Index, texts and states over a small table ------------------------------

TEST(MessageCatalogue, InitChecksTheGroupTable) {
  TMessage catalogue;
  const int32_t two[] = {5, 3};
  const int32_t negative[] = {5, -1};
  // Parentheses give 21 groups of one slot each; braces would make a vector of the two numbers 21
  // and 1.
  const std::vector<int32_t> too_many(21, 1);
  // The count has to agree with the length of the size table, and here 3 groups are claimed for 2
  // sizes.
  EXPECT_FALSE(catalogue.init(3, two));
  EXPECT_FALSE(catalogue.init(0, {}));
  EXPECT_FALSE(catalogue.init(21, too_many));
  EXPECT_FALSE(catalogue.init(2, negative));
  // The same object is used after four refused calls, so a failed init must leave it fit for
  // another try.
  ASSERT_TRUE(catalogue.init(2, two));
  EXPECT_EQ(catalogue.group_count, 2);
  // group_sizes counts from 0, so index 1 is group 2, whose last number is 2002.
  EXPECT_EQ(catalogue.group_sizes[1], 3);
  EXPECT_EQ(catalogue.state_of(2002), ms_on_global);
  EXPECT_FALSE(catalogue.has_message(1000));
}

TEST(MessageCatalogue, IndexSkipsEntriesOutsideTheCatalogue) {
  // 01003 is behind group 1's three slots; "abc" has no number; the last
  // entry's terminator is not counted in the size.
  const std::string table = std::string("01000_E_first\0", 14) + std::string("01003_E_outside\0", 16) +
                            std::string("abc\0", 4) + std::string("02019_-W_last", 13);
  // The lengths passed above count the zero bytes, 14 for the 13 characters of "01000_E_first" and
  // its terminator. Without a length each string would end at its first zero and the entries would
  // run together.
  tsmall_catalogue catalogue(table);
  EXPECT_EQ(catalogue->get_text(1000), "E_first");
  EXPECT_FALSE(catalogue->has_message(1003));
  // 2019 is the last slot of group 2 and also the last entry of the table, so both ends are tested
  // at once. The "-" after the number switches the message off and is not returned.
  EXPECT_EQ(catalogue->get_text(2019), "W_last");
  EXPECT_EQ(catalogue->state_of(2019), ms_off_global);
  EXPECT_EQ(catalogue->state_of(1000), ms_on_global);
}

TEST(MessageCatalogue, ReplacesPlaceholders) {
  const struct {
    const char* text;
    std::vector<std::string_view> args;
    const char* expected;
  } cases[] = {
      {"A $1 B", {"x"}, "A x B"},
      {"$1$2", {"a", "b"}, "ab"},
      {"$10", {"a"}, "a0"},                        // argument 1, then "0"
      {"$0 and $$1", {"a"}, "$0 and $a"},          // "$0" and a lone "$" stay
      {"$1 $2", {"$2", "b"}, "$2 b"},              // arguments are not scanned again
      {"$3 missing", {"a"}, "$3 missing"},         // no third argument
      {"ends with $", {"a"}, "ends with $"},
      {"$9$1", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "91"},
  };
  for (const auto& c : cases) {
    // Each text becomes message 2001 of a fresh catalogue. None of them has a level letter, which
    // get_text does not ask for.
    tsmall_catalogue catalogue(std::string("02001_") + c.text);
    // A placeholder is "$" and one digit, so nine arguments are the limit. In "$9$1" the ninth
    // argument "9" and the first argument "1" follow each other and give "91".
    EXPECT_EQ(catalogue->get_text(2001, c.args), c.expected) << c.text;
  }
}

TEST(MessageCatalogue, SetsAndResetsStates) {
  tsmall_catalogue catalogue(std::string("02001_W_w"));
  // Group 2 ends at 2019, so 2020 is the first number without a state byte. A refused call must
  // not raise states_changed either.
  EXPECT_FALSE(catalogue->set_state(2020, ms_off));
  EXPECT_FALSE(catalogue->set_state(99999, ms_off));
  EXPECT_FALSE(catalogue->states_changed);

  const struct {
    tmsgstate set;
    uint8_t expected;
  } steps[] = {
      {ms_error, 0x13},         // a plain state changes the state in force
      {ms_off_global, 0x22},    // a global state replaces both nibbles
      {ms_on, 0x21},
      {ms_error_global, 0x33},
  };
  // The steps build on each other and their order matters: from 0x11 the byte goes to 0x13, 0x22,
  // 0x21 and 0x33.
  for (const auto& step : steps) {
    EXPECT_TRUE(catalogue->set_state(2001, step.set));
    EXPECT_EQ(catalogue->state_of(2001), step.expected);
  }
  EXPECT_TRUE(catalogue->states_changed);
  // This makes the byte 0x31. reset_states then copies the upper nibble over the lower one, which
  // gives 0x33 again and clears states_changed.
  catalogue->set_state(2001, ms_on);
  catalogue->reset_states();
  EXPECT_EQ(catalogue->state_of(2001), 0x33);
  // 2002 has no text, yet it has a state byte that starts at 0x11 and is not touched by the
  // changes to 2001.
  EXPECT_EQ(catalogue->state_of(2002), 0x11);
  EXPECT_FALSE(catalogue->states_changed);

  // Setting the value the byte already has is no change.
  catalogue->set_state(2001, ms_error);
  EXPECT_FALSE(catalogue->states_changed);
}

TEST(ReadBufferLine, SplitsAtLineFeedsAndAfter255Characters) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\ndef", {"abc", "def"}},
      {"abc\n", {"abc"}},
      {"a\n\nb", {"a", "", "b"}},
      {"", {""}},
      {std::string(300, 'x'), {std::string(255, 'x'), std::string(45, 'x')}},
      {std::string(255, 'y') + "\nz", {std::string(255, 'y'), "z"}},
      {std::string(510, 'w'), {std::string(255, 'w'), std::string(255, 'w')}},
  };
  // A line feed at the end adds no empty line, and neither does one that directly follows 255
  // characters, where it is consumed with the full line. The 510 characters give two lines without
  // an empty third, while an empty text still gives one empty line.
  for (const auto& c : cases) {
    const char* cursor = c.text.c_str();
    std::vector<std::string> lines;
    std::string line;
    // The limit of ten ends the test if the reader fails to set the cursor to null; otherwise such
    // an error would loop forever.
    while (cursor != nullptr && lines.size() < 10) {
      read_buffer_line(line, cursor);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20);
  }
  const char* cursor = nullptr;
  // The old content shows that a null cursor clears the line instead of leaving it as it was.
  std::string line = "old";
  read_buffer_line(line, cursor);
  EXPECT_EQ(line, "");
  EXPECT_EQ(cursor, nullptr);
}

// --- External message files --------------------------------------------------

class MessageFile : public TempFolderTest {
 protected:
  // Loads the file into the built-in catalogue and returns what was printed.
  std::string load(const std::string& content, bool expected_result) {
    // Each call begins with a new built-in catalogue, so a test sees the effect of just the file
    // it passes. The catalogue stays in catalogue_ for the checks that follow.
    catalogue_ = builtin_catalogue();
    path_ = write("errors.msg", content);
    // gtest allows one capture of stdout at a time, so GetCapturedStdout has to end this one
    // before the next load.
    testing::internal::CaptureStdout();
    const bool result = catalogue_->load_file(path_);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, expected_result) << output;
    return output;
  }
  // Builds the full expected line with path_, so load must have run first. The tests compare the
  // whole output with it, and an extra error would fail them.
  std::string error_line(int line, const std::string& problem) const {
    return "*** QUR, file " + path_ + ", error in line " + std::to_string(line) + ": " + problem + "\n";
  }
  std::unique_ptr<TMessage> catalogue_;
  std::string path_;
};

TEST_F(MessageFile, ReplacesOnlyTheMessagesItHolds) {
  EXPECT_EQ(load("scan_illegal_char_constant=02011_E_Changed char constant\n", true), "");
  EXPECT_EQ(catalogue_->get_text(2011), "E_Changed char constant");
  // The first file is laid over the built-in texts, so a number it does not mention keeps its
  // text, and the empty slot 2006 stays empty.
  EXPECT_EQ(catalogue_->get_text(2012), "F_Cannot open file \"$1\"");
  EXPECT_EQ(catalogue_->get_text(2006), "msg nr 2006");
  // The flag goes down after a single replaced message, and the code page falls from 20127 to 0
  // because this file names none.
  EXPECT_FALSE(catalogue_->holds_builtin_text);
  EXPECT_EQ(catalogue_->text_code_page, 0);
}

// The groups of the parser, the object writer, the external tools and the
// unit files have room beyond their last built-in message; a number past a
// group's end is skipped.
TEST_F(MessageFile, TheWidenedGroupsTakeNewNumbers) {
  // Four numbers are the last slots of their groups and four are one past them. The latter are
  // passed over without a word and the load succeeds, whereas msgcomp reports 8100, 9300 and 10100
  // as errors.
  EXPECT_EQ(load("p=03399_E_parser\na=08099_E_writer\nb=09299_E_linker\nc=10099_E_units\n"
                 "q=03400_E_beyond\nd=08100_E_beyond\ne=09300_E_beyond\nf=10100_E_beyond\n",
                 true),
            "");
  EXPECT_EQ(catalogue_->get_text(3399), "E_parser");
  EXPECT_EQ(catalogue_->get_text(8099), "E_writer");
  EXPECT_EQ(catalogue_->get_text(9299), "E_linker");
  EXPECT_EQ(catalogue_->get_text(10099), "E_units");
  // is_valid_number asks whether the slot exists, whether or not it has a text.
  for (int32_t number : {3400, 8100, 9300, 10100}) {
    EXPECT_FALSE(catalogue_->is_valid_number(number)) << number;
  }
}

TEST_F(MessageFile, RejectsFourDigitNumber) {
  const std::string output = load("x=02012_E_fine\nx=1234_E_text\n", false);
  EXPECT_EQ(output, error_line(2, "number length is not 5"));
  // Nothing of the rejected file is used.
  EXPECT_TRUE(catalogue_->holds_builtin_text);
  EXPECT_EQ(catalogue_->get_text(2012), "F_Cannot open file \"$1\"");
}

TEST_F(MessageFile, MissingNumberGivesBothErrors) {
  const std::string output = load("x=_E_text\n", false);
  // With no digits at all both checks fail for the same line, first the missing number and then
  // its length.
  EXPECT_EQ(output, error_line(1, "no number found") + error_line(1, "number length is not 5"));
}

TEST_F(MessageFile, ListsEveryErrorOfTheFile) {
  const std::string output = load("# comment\nno equals sign\nx=02011_E_good\ny=123456_E_six\n", false);
  EXPECT_EQ(output, error_line(2, "no = found") + error_line(4, "number length is not 5"));
  EXPECT_EQ(catalogue_->get_text(2011), "E_Illegal char constant");
}

TEST_F(MessageFile, ReportsAnOpenMultiLineMessage) {
  const std::string output = load("x=02011_E_one\nm=11025_[\n**0*_first line\n", false);
  EXPECT_EQ(output, error_line(3, "still in multiline mode"));
}

TEST_F(MessageFile, JoinsTheLinesOfAMultiLineMessage) {
  // Between "[" and "]" a blank line and a "#" line are ordinary text. The lines are joined with
  // line feeds, with none after the last.
  EXPECT_EQ(load("m=11025_[\n**0*_first\n\n# not a comment here\n]\nx=02011_E_after\ne=02012_[\n]\n", true), "");
  EXPECT_EQ(catalogue_->get_text(11025), "**0*_first\n\n# not a comment here");
  EXPECT_EQ(catalogue_->get_text(2011), "E_after");
  // An opened and at once closed message is present with an empty text, unlike an empty slot,
  // which would give "msg nr 2012".
  EXPECT_TRUE(catalogue_->has_message(2012));
  EXPECT_EQ(catalogue_->get_text(2012), "");
}

TEST_F(MessageFile, SkipsCommentsAndReadsTheCodePage) {
  // The code page stands in a comment line, so such lines cannot simply be thrown away unread.
  EXPECT_EQ(load("# CodePage 28591\n% percent\n; semicolon\n\nx=02011_E_a\r\n", true), "");
  EXPECT_EQ(catalogue_->text_code_page, 28591);
  EXPECT_EQ(catalogue_->get_text(2011), "E_a");  // the carriage return is dropped
}

TEST_F(MessageFile, RejectsACodePageThatIsNoNumber) {
  const std::string output = load("# CodePage utf8\nx=02011_E_a\n", false);
  EXPECT_EQ(output, error_line(1, "code page is not a number"));
}

TEST_F(MessageFile, RejectsAZeroByte) {
  // The literal is split because "\0" directly before "02" would be read as one octal escape. The
  // length 31 keeps the zero byte inside the string: 11 characters, the zero, and 19 more. Entries
  // end at a zero byte, so the rest of the line could otherwise pass as an entry for 2012.
  const std::string output = load(std::string("x=02011_E_a\0" "02012_E_sneaked in\n", 31), false);
  EXPECT_EQ(output, error_line(1, "zero byte in line"));
  EXPECT_EQ(catalogue_->get_text(2012), "F_Cannot open file \"$1\"");
}

TEST_F(MessageFile, MarksDefaultOffMessagesAndCutsLongLines) {
  EXPECT_EQ(load("x=02011_-W_quiet\nl=02012_E_" + std::string(300, 'a') + "\nfar=99999_E_far\n", true), "");
  EXPECT_EQ(catalogue_->state_of(2011), ms_off_global);
  EXPECT_EQ(catalogue_->get_text(2011), "W_quiet");
  // The line is cut to 255 characters: "l=" and "02012_" take 8 of them.
  EXPECT_EQ(catalogue_->get_text(2012), "E_" + std::string(245, 'a'));
  // The number lies in no group, and the file still loads without an error.
  EXPECT_EQ(catalogue_->get_text(99999), "msg nr 99999");
}

TEST_F(MessageFile, SecondFileReplacesTheFirstCompletely) {
  load("x=02011_E_first file\n", true);
  const std::string second = write("second.msg", "y=02012_E_second file\n");
  // The catalogue no longer holds the built-in table at this point, so the second load has nothing
  // to build on and the other slots become empty.
  EXPECT_TRUE(catalogue_->load_file(second));
  // Without the built-in table in between nothing of the earlier texts stays.
  EXPECT_EQ(catalogue_->get_text(2011), "msg nr 2011");
  EXPECT_EQ(catalogue_->get_text(2012), "E_second file");
  EXPECT_TRUE(load_builtin_messages(*catalogue_));
  EXPECT_EQ(catalogue_->get_text(2011), "E_Illegal char constant");
  // The built-in table is used in place, so no memory of the earlier files may still be counted.
  EXPECT_EQ(catalogue_->allocated_size, 0);
}

TEST_F(MessageFile, ReportsAFileThatCannotBeOpened) {
  auto catalogue = builtin_catalogue();
  const std::string missing = (folder_ / "missing.msg").string();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(catalogue->load_file(missing));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** QUR, can not open message file " + missing + "\n");
  EXPECT_TRUE(catalogue->holds_builtin_text);
}

// The catalogue in base/ is a valid message file itself.
TEST_F(MessageFile, TheCatalogueSourceLoadsAsAFile) {
  const fs::path source = ZEK_MESSAGE_CATALOGUE;
  ASSERT_TRUE(fs::exists(source)) << source;
  auto catalogue = std::make_unique<TMessage>();
  // Begins with empty slots instead of the built-in texts, so a message that the file fails to
  // deliver shows up as "msg nr" in the comparison.
  ASSERT_TRUE(catalogue->init(message_group_count, builtin_message_group_sizes));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(catalogue->load_file(source.string()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  auto builtin = builtin_catalogue();
  for (int32_t number = 1000; number < 21000; ++number) {
    // ASSERT stops at the first difference; with EXPECT one shifted entry could print thousands of
    // failures.
    ASSERT_EQ(catalogue->get_text(number), builtin->get_text(number)) << number;
    ASSERT_EQ(catalogue->state_of(number), builtin->state_of(number)) << number;
  }
  // A file without a CodePage line would leave 0 here, so the source has to name its code page.
  EXPECT_EQ(catalogue->text_code_page, 20127);
}

// --- The catalogue compiler -------------------------------------------------

class MessageCompiler : public TempFolderTest {
 protected:
  void SetUp() override {
    // The base class has to run first because it creates the folder that run writes to.
    TempFolderTest::SetUp();
    // msgcomp is built next to the compiler, one folder above the tests.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // Two steps up from the test program: for /b/tests/name the tool is expected at /b/msgcomp.
    tool_ = self.parent_path().parent_path() / "msgcomp";
    ASSERT_TRUE(fs::exists(tool_)) << "msgcomp not found at " << tool_;
  }
  // Runs msgcomp on the catalogue text; returns the exit code, stderr in
  // errors_.
  int run(const std::string& catalogue) {
    const std::string input = write("input.msg", catalogue);
    const std::string log = (folder_ / "stderr.txt").string();
    const std::string output = folder_.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is the child's stderr. O_TRUNC empties the log for each run, so a test that
    // calls run in a loop does not find messages of an earlier case.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string tool = tool_.string();
    // posix_spawn wants an array of non-const pointers closed by a null but does not change the
    // strings, hence the casts. The arguments are the input file and the folder for the output.
    char* argv[] = {tool.data(), const_cast<char*>(input.c_str()), const_cast<char*>(output.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    // Waits for the child to end, so the log is complete when it is read.
    waitpid(pid, &status, 0);
    errors_ = read_file(log);
    // A child ended by a signal gives -1, which matches neither the 0 nor the 1 that the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path tool_;
  std::string errors_;
};

TEST_F(MessageCompiler, WritesTableAndConstants) {
  ASSERT_EQ(run("# a catalogue\ngeneral_first=01000_E_first \"quoted\"\nhelp=11025_[\nline one\n\nline\\three\n]\n"
                "sym_off=05024_-H_off\n"),
            0)
      << errors_;
  const std::string constants = read_file(folder_ / "msgidx.h");
  // The name gets the prefix msg_ and the number loses its leading zero, which C++ would otherwise
  // read as octal.
  EXPECT_NE(constants.find("constexpr int32_t msg_general_first = 1000;"), std::string::npos);
  EXPECT_NE(constants.find("constexpr int32_t msg_help = 11025;"), std::string::npos);
  EXPECT_NE(constants.find("constexpr int32_t msg_sym_off = 5024;"), std::string::npos);
  const std::string table = read_file(folder_ / "msgtxt.inc");
  // The table is C++ source, so quotes and backslashes appear escaped and the terminator is
  // written out as \0. A multi-line message gets one literal per line.
  EXPECT_NE(table.find("\"01000_E_first \\\"quoted\\\"\\0\""), std::string::npos) << table;
  EXPECT_NE(table.find("\"11025_line one\\n\""), std::string::npos) << table;
  EXPECT_NE(table.find("\"line\\\\three\\0\""), std::string::npos) << table;
  // Every entry with its terminator, the last terminator not counted.
  const size_t size = std::strlen("01000_E_first \"quoted\"") + 1 + std::strlen("11025_line one\n\nline\\three") + 1 +
                      std::strlen("05024_-H_off");
  // Here the sum is 22 + 1 for the first entry, 26 + 1 for the second and 12 for the last, which
  // makes 62.
  EXPECT_NE(table.find("builtin_message_size = " + std::to_string(size) + ";"), std::string::npos) << table;
  EXPECT_NE(table.find("builtin_message_count = 3;"), std::string::npos);
}

TEST_F(MessageCompiler, AcceptsTheLastSlotOfEachWidenedGroup) {
  // These are the same four numbers that load_file accepts above; the limits of the tool and of
  // the catalogue must agree.
  ASSERT_EQ(run("p=03399_E_parser\na=08099_E_writer\nb=09299_E_linker\nc=10099_E_units\n"), 0)
      << errors_;
  const std::string constants = read_file(folder_ / "msgidx.h");
  EXPECT_NE(constants.find("constexpr int32_t msg_p = 3399;"), std::string::npos);
  EXPECT_NE(constants.find("constexpr int32_t msg_a = 8099;"), std::string::npos);
  EXPECT_NE(constants.find("constexpr int32_t msg_b = 9299;"), std::string::npos);
  EXPECT_NE(constants.find("constexpr int32_t msg_c = 10099;"), std::string::npos);
}

TEST_F(MessageCompiler, RejectsMalformedCatalogues) {
  const struct {
    const char* catalogue;
    const char* error;
  } cases[] = {
      {"no equals sign\n", "input.msg:1: error: no \"=\" found"},
      {"x=1234_E_text\n", "input.msg:1: error: the message number must have exactly five digits"},
      {"x=_E_text\n", "input.msg:1: error: the message number must have exactly five digits"},
      {"x=01000-E_text\n", "\"_\" expected after the message number"},
      {"Bad=01000_E_text\n", "message name \"Bad\" is not a lower-case identifier"},
      {"x=01034_E_text\n", "message number 1034 does not fit group 1 (34 slots)"},
      {"x=08100_E_text\n", "message number 8100 does not fit group 8 (100 slots)"},
      {"x=09300_E_text\n", "message number 9300 does not fit group 9 (300 slots)"},
      {"x=10100_E_text\n", "message number 10100 does not fit group 10 (100 slots)"},
      {"x=21000_E_text\n", "message number 21000 is in no group of the catalogue"},
      {"a=01000_E_one\nb=01000_E_two\n", "input.msg:2: error: message 1000 is already defined in line 1"},
      {"a=01000_E_one\na=01001_E_two\n", "message name \"a\" is already used in line 1"},
      {"a=01000_Q_text\n", "\"Q\" is not a level letter"},
      {"m=11025_[\nline\n", "the multi-line message begun in line 1 has no closing \"]\" line"},
      {"a=01000_E_caf\xc3\xa9\n", "character outside US-ASCII"},
  };
  for (const auto& c : cases) {
    // The cases share one folder, so both files are removed first; if one exists after the run,
    // this run wrote it. Removing a file that is not there is no error.
    fs::remove(folder_ / "msgidx.h");
    fs::remove(folder_ / "msgtxt.inc");
    EXPECT_EQ(run(c.catalogue), 1) << c.catalogue;
    // The expected text is a part of stderr. Cases that begin with "input.msg:" also fix the line
    // number of the error.
    EXPECT_NE(errors_.find(c.error), std::string::npos) << c.catalogue << "\n" << errors_;
    EXPECT_NE(errors_.find("nothing written"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(folder_ / "msgidx.h"));
    EXPECT_FALSE(fs::exists(folder_ / "msgtxt.inc"));
  }
}
