// The scanner's inputs: opening the main file, reading across blocks and
// line breaks, the byte-order mark, 0 and 26 bytes, texts and files read on
// top of the main file, parking and resuming, positions and the scanner in
// use.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/finput.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "msgidx.h"
#include "scanner_fixture.h"

namespace scanner_test {
namespace {

using InputTest = ScannerTest;

TEST_F(InputTest, EveryKindOfLineBreakCountsOnce) {
  struct tcase {
    const char* name;
    std::string eol;
  };
  for (const tcase& c : {tcase{"CR LF", "\r\n"}, tcase{"LF CR", "\n\r"}, tcase{"CR", "\r"},
                         tcase{"LF", "\n"}}) {
    SCOPED_TRACE(c.name);
    // The counter is a global that SetUp clears once per test, so without this the second kind of
    // break would start at 4 and end at 8.
    compile_status.lines_compiled = 0;
    const std::vector<tread> reads = tokens_of("a" + c.eol + "  bb" + c.eol + c.eol + "c" + c.eol);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].line, 1);
    EXPECT_EQ(reads[0].column, 1);
    EXPECT_EQ(reads[1].line, 2);
    EXPECT_EQ(reads[1].column, 3);
    EXPECT_EQ(reads[2].line, 4);
    EXPECT_EQ(reads[2].column, 1);
    // The final break counts as well although no token follows it, which gives 4 and not 3.
    EXPECT_EQ(compile_status.lines_compiled, 4);
  }
}

TEST_F(InputTest, ALineBreakPairSplitByABlockBoundaryIsOneLineBreak) {
  for (const std::string pair : {"\r\n", "\n\r"}) {
    SCOPED_TRACE(pair == "\r\n" ? "CR LF" : "LF CR");
    // The first half is the last byte of the first 32 KB block.
    std::string text = "first";
    // "first" has 5 bytes, so 32762 blanks follow and the pair begins at index 32767. A change to
    // the leading word keeps that place because the fill is computed from its size.
    text.append(32767 - text.size(), ' ');
    text += pair;
    text += "second\nthird";
    ASSERT_EQ(text[32767], pair[0]);
    const std::vector<tread> reads = tokens_of(text);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[1].text, "second");
    EXPECT_EQ(reads[1].line, 2);
    EXPECT_EQ(reads[1].column, 1);
    EXPECT_EQ(reads[2].line, 3);
  }
}

// The text runs past 98404 bytes, so it takes at least four blocks of 32768, and names, numbers or
// line ends fall wherever the block edges happen to be. A lost or repeated byte at an edge would
// show as a changed name or a shifted line.
TEST_F(InputTest, TokensAcrossBlocksOfALargeFileKeepTheirPositions) {
  std::string text;
  int32_t lines = 0;
  while (text.size() < 3 * 32768 + 100) {
    ++lines;
    text += "ident" + std::to_string(lines) + " := " + std::to_string(lines) + ";\n";
  }
  const std::vector<tread> reads = tokens_of(text);
  ASSERT_EQ(reads.size(), static_cast<std::size_t>(4 * lines));
  for (int32_t line = 1; line <= lines; ++line) {
    const tread& id = reads[static_cast<std::size_t>(4 * (line - 1))];
    ASSERT_EQ(id.text, "ident" + std::to_string(line));
    ASSERT_EQ(id.line, line);
    ASSERT_EQ(id.column, 1);
    ASSERT_EQ(reads[static_cast<std::size_t>(4 * (line - 1) + 2)].text, std::to_string(line));
  }
}

TEST_F(InputTest, AByteOrderMarkSwitchesToUtf8) {
  // Switched on beforehand so that the check for its absence below shows that the mark removed it.
  active_settings.module_switch_set.include(cs_system_codepage);
  const std::vector<tread> reads = tokens_of("\xEF\xBB\xBFword next");
  ASSERT_EQ(reads.size(), 2u);
  // The three bytes of the mark count as columns 1 to 3, so the first word starts at column 4.
  EXPECT_EQ(reads[0].column, 4);
  EXPECT_EQ(messages.count_of(msg_scan_utf_8_signature_found_using_utf), 1);
  EXPECT_EQ(active_settings.source_text_code_page, 65001);
  EXPECT_TRUE(active_settings.module_switch_set.contains(cs_explicit_codepage));
  EXPECT_FALSE(active_settings.module_switch_set.contains(cs_system_codepage));

  // A file that is nothing but the mark is empty.
  messages.clear();
  // The code page is already 65001 from the first read, and the mark is still reported once.
  EXPECT_TRUE(tokens_of("\xEF\xBB\xBF").empty());
  EXPECT_EQ(messages.count_of(msg_scan_utf_8_signature_found_using_utf), 1);
}

// The mark asks for a change of the source code page. Once the current module no longer allows
// global directives that change is refused, and the page set in SetUp, 28591, has to stay as it
// was.
TEST_F(InputTest, AByteOrderMarkAfterTheGlobalPartOfAnotherCodePageIsFatal) {
  auto module = std::make_unique<tppumodule>(nullptr, "Unit1", "", true);
  make_module_current(module.get());
  // Must be set before the file is opened, because the mark is dealt with in open_first_file and
  // not at the first token.
  module->global_directives_allowed = false;
  EXPECT_TRUE(aborts([&] { open_text("\xEF\xBB\xBFx"); }));
  EXPECT_EQ(messages.count_of(msg_scan_it_is_not_possible_to_include), 1);
  EXPECT_EQ(active_settings.source_text_code_page, 28591);

  // Already in UTF-8 the mark is only reported.
  messages.clear();
  active_settings.source_text_code_page = 65001;
  EXPECT_FALSE(aborts([&] { tokens_of("\xEF\xBB\xBFx"); }));
  EXPECT_EQ(messages.count_of(msg_scan_utf_8_signature_found_using_utf), 1);
  // The module is a local and is freed when the test body ends, before TearDown runs. The scanner
  // is therefore released and the current module cleared here, while the module still exists.
  scanner.reset();
  make_module_current(nullptr);
}

TEST_F(InputTest, AZeroByteIsABlankAndCharacter26EndsTheFile) {
  // The length 3 keeps the 0 byte, which would otherwise end the string after "a". The 26 stands
  // in a literal of its own because a "c" directly behind it would be taken as another hexadecimal
  // digit.
  std::vector<tread> reads = tokens_of(std::string("a\0b", 3) + "\x1a" + "c d");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].text, "a");
  EXPECT_EQ(reads[1].text, "b");
  // The 0 byte takes up column 2 like a blank, so "b" is at 3. The "c d" behind character 26 gives
  // no tokens.
  EXPECT_EQ(reads[1].column, 3);
  // The end stays the end.
  scanner->read_next_token(true);
  EXPECT_EQ(scanner->token, _EOF);
  scanner->read_next_token(true);
  EXPECT_EQ(scanner->token, _EOF);

  // A 0 byte right at the start of the second block.
  std::string text(32768, ' ');
  // The 0 byte is at index 32768, the first byte of the second block, where it could be mistaken
  // for the mark of a used-up buffer.
  text += std::string("\0z", 2);
  reads = tokens_of(text);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "z");
}

TEST_F(InputTest, AZeroByteAfterALineBreakBeforeTheLastBlockLosesNoText) {
  // The buffer ends by its length: a line break followed by a 0 byte in the
  // first of two blocks is no end of the buffer.
  std::string text = std::string("first\n\0second\n", 15);
  int32_t lines = 2;
  // 40000 bytes are more than one block of 32768, so the early 0 bytes lie in a block that is not
  // the last.
  while (text.size() < 40000) {
    text += "w" + std::to_string(lines) + "\n";
    ++lines;
  }
  text += "last";
  const std::vector<tread> reads = tokens_of(text);
  // The loop leaves lines one above the last number written: "first", "second", the words w2 to
  // w(lines - 1) and "last" make 2 + (lines - 2) + 1 tokens.
  ASSERT_EQ(reads.size(), static_cast<std::size_t>(lines + 1));
  EXPECT_EQ(reads[0].text, "first");
  EXPECT_EQ(reads[1].text, "second");
  EXPECT_EQ(reads[1].line, 2);
  EXPECT_EQ(reads[1].column, 2);  // the 0 byte read as a blank
  EXPECT_EQ(reads[2].text, "w2");
  EXPECT_EQ(reads.back().text, "last");
  EXPECT_EQ(reads.back().line, lines + 1);
}

TEST_F(InputTest, AMissingMainFileIsFatal) {
  // The scanner is made directly because open_text would create the file. Making it for a missing
  // file is no error yet; the failure comes with open_first_file.
  scanner = std::make_unique<tscannerfile>((folder / "missing.pas").string(), false);
  EXPECT_TRUE(aborts([&] { scanner->open_first_file(); }));
  const trecordedmessage* message = messages.first_of(msg_scan_cannot_open_file);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->text.find("missing.pas"), std::string::npos);
}

TEST_F(InputTest, ATextPushedOnTopIsReadThenTheEnclosingInputContinues) {
  tscannerfile& s = open_text("alpha omega\nlast");
  s.read_next_token(true);
  ASSERT_EQ(s.raw_pattern, "alpha");
  // current_char is the blank after "alpha"; it is read again after the text.
  s.push_text_as_input("INFO", "b c", 3, 7, 1, false);
  EXPECT_EQ(s.macro_nesting, 1);
  EXPECT_EQ(s.input_file->name, "_Macro_.INFO");
  EXPECT_TRUE(s.input_file->closed);
  EXPECT_FALSE(s.input_file->next->closed);  // the file below stays open
  s.read_next_token(true);
  EXPECT_EQ(s.raw_pattern, "b");
  EXPECT_EQ(current_token_position.line, 7);
  EXPECT_EQ(current_token_position.fileindex, 1);
  const std::vector<tread> rest = read_all(s);
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[0].text, "c");
  EXPECT_EQ(rest[1].text, "omega");
  EXPECT_EQ(rest[1].line, 1);
  // In "alpha omega" the second word starts at column 7, so neither the pushed text nor the blank
  // that is read again has moved the count.
  EXPECT_EQ(rest[1].column, 7);
  EXPECT_EQ(rest[2].text, "last");
  EXPECT_EQ(rest[2].line, 2);
  EXPECT_EQ(s.macro_nesting, 0);
  const trecordedmessage* back = messages.first_of(msg_scan_back_in);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->text.find("source.pas"), std::string::npos);
}

// With nothing to read, current_char is 0 right after the push. load_next_buffer finds the text
// used up, drops it and returns to the blank behind "x", without a token in between.
TEST_F(InputTest, AnEmptyPushedTextReturnsAtOnce) {
  tscannerfile& s = open_text("x y");
  s.read_next_token(true);
  s.push_text_as_input("EMPTY", "", 0, 1, 0, false);
  EXPECT_EQ(s.current_char, '\0');
  s.load_next_buffer();
  EXPECT_EQ(s.macro_nesting, 0);
  EXPECT_EQ(s.input_file->next, nullptr);
  EXPECT_EQ(s.current_char, ' ');
  const std::vector<tread> rest = read_all(s);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].text, "y");
}

TEST_F(InputTest, CharacterOneBelongsToIdentifiersOnlyInCompilerMadeText) {
  tscannerfile& s = open_text(" x");
  // The length 8 is two bytes of value 1, "tmp", "1", the blank and "y". The literal is split
  // because "\x01" followed directly by "1" would be read as one longer escape. The last argument,
  // true, marks the text as made by the compiler.
  s.push_text_as_input("GEN", "\x01tmp\x01" "1 y", 8, 1, 0, true);
  s.read_next_token(true);
  EXPECT_EQ(s.token, _ID);
  EXPECT_EQ(s.raw_pattern, "\x01tmp\x01" "1");
  s.read_next_token(true);
  EXPECT_EQ(s.raw_pattern, "y");
  s.read_next_token(true);
  EXPECT_EQ(s.raw_pattern, "x");

  // The same character in a source file is illegal. tokens_of replaces the fixture's scanner, so s
  // must not be used from here on.
  EXPECT_TRUE(aborts([&] { tokens_of("\x01tmp"); }));
  EXPECT_EQ(messages.count_of(msg_scan_illegal_character), 1);
}

// What the include directive does: park the current file, read another on
// top of it and come back.
void enter_included_file(tscannerfile& s, const std::string& name) {
  // The depth is raised by hand here; the scanner lowers it again itself when the included file
  // ends, so a test finds 0 after reading on.
  ++s.include_depth;
  // current_char has already been taken from the buffer. Stepping back one place makes the scanner
  // read it again after the included file: with "a b" stopped after "a", that is the blank.
  --s.read_pointer;
  s.current_char = '\0';
  // Parking works on the file being read, so it has to come before enter_input_file puts the new
  // one on top.
  s.park_input_file();
  tinputfile* f = open_input_file_hook(name);
  s.enter_input_file(f);
  // A failed assertion returns from this helper and not from the test that called it.
  ASSERT_TRUE(s.open_input_file());
  s.load_next_buffer();
}

TEST_F(InputTest, AnIncludedFileIsReadAndTheIncludingFileContinuesAfterIt) {
  // The file ends inside a line comment with no line break. The comment must end with the file, or
  // it would run on into the including file and swallow "b".
  const std::string included = write_in_folder("part.inc", "x //comment at the very end");
  tscannerfile& s = open_text("a b\nc");
  s.read_next_token(true);
  ASSERT_EQ(s.raw_pattern, "a");
  enter_included_file(s, included);
  // Taken while the included file is still on top, since s.input_file points to the including file
  // once it has been read. It also keeps the object alive for the check of closed at the end.
  std::unique_ptr<tinputfile> owned(s.input_file);  // no module takes it over
  EXPECT_EQ(s.include_depth, 1);
  const std::vector<tread> reads = read_all(s);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].text, "x");
  EXPECT_EQ(reads[1].text, "b");
  EXPECT_EQ(reads[1].line, 1);
  EXPECT_EQ(reads[2].text, "c");
  EXPECT_EQ(reads[2].line, 2);
  EXPECT_EQ(s.include_depth, 0);
  EXPECT_TRUE(owned->closed);
}

// The "y" behind character 26 is dropped, but "b" of the including file still comes, so the end
// applies to one input and not to the whole scan.
TEST_F(InputTest, ACharacter26InAnIncludedFileEndsOnlyThatFile) {
  const std::string included = write_in_folder("part.inc", "x\x1a y");
  tscannerfile& s = open_text("a b");
  s.read_next_token(true);
  enter_included_file(s, included);
  std::unique_ptr<tinputfile> owned(s.input_file);
  const std::vector<tread> reads = read_all(s);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].text, "x");
  EXPECT_EQ(reads[1].text, "b");
}

TEST_F(InputTest, AParkedFileHoldsNoHandleAndResumesWhereItStopped) {
  std::string text;
  // The words and their separators come to 34890 bytes, a little more than one block of 32768.
  for (int32_t i = 0; i < 6000; ++i) text += "w" + std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
  // Read through without parking, as the reference. This comes before s is opened because opening
  // a text destroys the previous scanner.
  const std::vector<tread> expected = tokens_of(text);

  tscannerfile& s = open_text(text);
  std::vector<tread> reads;
  for (int32_t i = 0; i < static_cast<int32_t>(expected.size()); ++i) {
    s.read_next_token(true);
    reads.push_back(current_token(s));
    // Parks after the tokens 5, 1002, 1999 and so on up to 5987. The last one lies beyond byte
    // 32768, so resuming also has to find its way back into the second block.
    if (i % 997 == 5) {
      s.park_input_file();
      EXPECT_TRUE(s.input_file->closed);
      EXPECT_EQ(s.input_file->buffer, nullptr);
      // Parking twice is harmless.
      s.park_input_file();
      EXPECT_TRUE(s.resume_input_file());
      EXPECT_FALSE(s.input_file->closed);
      // Resuming an open file changes nothing.
      EXPECT_TRUE(s.resume_input_file());
    }
  }
  s.read_next_token(true);
  EXPECT_EQ(s.token, _EOF);
  ASSERT_EQ(reads.size(), expected.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    ASSERT_EQ(reads[i].text, expected[i].text) << i;
    ASSERT_EQ(reads[i].line, expected[i].line) << i;
    ASSERT_EQ(reads[i].column, expected[i].column) << i;
  }
  // A main file that has ended is not opened again.
  EXPECT_TRUE(s.resume_input_file());
  EXPECT_TRUE(s.input_file->closed);
}

TEST_F(InputTest, ParkingWhileATextIsReadClosesTheFileBelowIt) {
  // The blanks put both words into the second block, so the file below the text has to be reopened
  // at a place other than its start.
  std::string text(40000, ' ');
  text += "before after\nend";
  tscannerfile& s = open_text(text);
  s.read_next_token(true);
  ASSERT_EQ(s.raw_pattern, "before");
  s.push_text_as_input("M", "m1 m2", 5, 9, 0, false);
  s.read_next_token(true);
  EXPECT_EQ(s.raw_pattern, "m1");
  // Remembered here because the text is the input on top; the file that has to be closed is the
  // one beneath it.
  tinputfile* below = s.input_file->next;
  s.park_input_file();
  EXPECT_TRUE(below->closed);
  EXPECT_EQ(below->buffer, nullptr);
  // The text itself needs no resuming.
  EXPECT_FALSE(s.resume_input_file());
  const std::vector<tread> rest = read_all(s);
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[0].text, "m2");
  EXPECT_EQ(rest[1].text, "after");
  EXPECT_EQ(rest[1].line, 1);
  // "before" fills columns 40001 to 40006 and the blank is 40007, so "after" starts at 40008, the
  // same as if nothing had been parked or pushed.
  EXPECT_EQ(rest[1].column, 40008);
  EXPECT_EQ(rest[2].text, "end");
  EXPECT_EQ(rest[2].line, 2);
}

// What switching the current module does to the scanners of the modules
// left and entered.
void switch_scanner(tscannerfile* from, tscannerfile* to) {
  // The scanner being left gives up its file before the next one opens its own, so the two are not
  // held open together. On the first turn there is none to leave.
  if (from != nullptr) from->park_input_file();
  install_active_scanner(to);
  to->resume_input_file();
  // The position globals still describe the scanner just left, so they are set again from the one
  // entered, as is the file name after them.
  to->set_global_positions();
  current_source_file_name = to->input_file_name();
}

TEST_F(InputTest, ScannersOfModulesTakeTurnsWithoutHoldingFiles) {
  std::string first_text;
  std::string second_text;
  for (int32_t i = 0; i < 20000; ++i) {
    first_text += "a" + std::to_string(i) + (i % 5 == 0 ? "\n" : " ");
    second_text += "b" + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "  ");
  }
  const std::vector<tread> first_expected = tokens_of(first_text);
  const std::vector<tread> second_expected = tokens_of(second_text);
  // These two are locals because the fixture has room for one scanner, and they are made after the
  // reference reads, which go through that one.
  tscannerfile first(write_in_folder("first.pas", first_text), false);
  tscannerfile second(write_in_folder("second.pas", second_text), false);
  first.open_first_file();
  // Both start out parked, so the first switch to either has to resume it like any later one.
  first.park_input_file();
  second.open_first_file();
  second.park_input_file();
  tscannerfile* current = nullptr;
  std::size_t first_read = 0;
  std::size_t second_read = 0;
  for (int32_t turn = 0; first_read < first_expected.size() || second_read < second_expected.size();
       ++turn) {
    // Even turns go to the first scanner and odd turns to the second. When one has no tokens left
    // its turns go to the other, which is then parked and resumed by itself.
    const bool take_first = turn % 2 == 0 ? first_read < first_expected.size()
                                          : second_read >= second_expected.size();
    tscannerfile* next = take_first ? &first : &second;
    switch_scanner(current, next);
    current = next;
    EXPECT_TRUE((take_first ? second : first).input_file->closed);
    // A few tokens per turn.
    for (int32_t k = 0; k < 1 + turn % 4; ++k) {
      // Turns read 1, 2, 3 and 4 tokens in rotation. Even turns thus read 1 or 3 and odd turns 2
      // or 4, so the second text is finished earlier and the first one runs on alone.
      std::size_t& done = take_first ? first_read : second_read;
      const std::vector<tread>& expected = take_first ? first_expected : second_expected;
      if (done >= expected.size()) break;
      next->read_next_token(true);
      const tread r = current_token(*next);
      ASSERT_EQ(r.text, expected[done].text);
      ASSERT_EQ(r.line, expected[done].line);
      ASSERT_EQ(r.column, expected[done].column);
      ++done;
    }
  }
  EXPECT_EQ(current_source_file_name, current == &first ? "first.pas" : "second.pas");
  // Both scanners are destroyed when the body ends, before TearDown, so the global must stop
  // pointing to one of them here.
  install_active_scanner(nullptr);
}

// A parked file holds no handle, so it can vanish from the disk in the meantime. Resuming opens it
// by name again and ends with the same message as a missing main file.
TEST_F(InputTest, AParkedFileThatWentAwayIsFatalWhenResumed) {
  tscannerfile& s = open_text("a b c");
  s.read_next_token(true);
  s.park_input_file();
  std::filesystem::remove(folder / "source.pas");
  EXPECT_TRUE(aborts([&] { s.resume_input_file(); }));
  EXPECT_EQ(messages.count_of(msg_scan_cannot_open_file), 1);
}

TEST_F(InputTest, PositionsCarryTheFileAndModuleOfTheCurrentModule) {
  auto module = std::make_unique<tppumodule>(nullptr, "Prog", "", false);
  // The module has to be current before the scanner is made: making the scanner enters its file in
  // the module's list at index 1, even before the file is opened.
  make_module_current(module.get());
  const std::string main_file = write_in_folder("prog.pas", "\n  begin");
  scanner = std::make_unique<tscannerfile>(main_file, false);
  EXPECT_EQ(current_block_type, bt_general);
  EXPECT_EQ(module->source_files->file_of_index(1), scanner->input_file);
  scanner->open_first_file();
  EXPECT_EQ(current_source_file_name, "prog.pas");
  scanner->read_next_token(true);
  EXPECT_EQ(scanner->token, _BEGIN);
  const tfileposinfo expected{2, 3, 1, module->unit_index};
  EXPECT_EQ(current_token_position, expected);
  EXPECT_EQ(current_source_position, expected);
  // The end of the file is where its text ended.
  scanner->read_next_token(true);
  EXPECT_EQ(scanner->token, _EOF);
  EXPECT_EQ(current_token_position.line, 2);
  // "begin" covers columns 3 to 7, and the end of the file is reported at its last character, 7,
  // not at the column behind it.
  EXPECT_EQ(current_token_position.column, 7);
  scanner.reset();
  make_module_current(nullptr);
}

TEST_F(InputTest, TheScannerInUseIsTheInstalledOneElseTheCurrentModules) {
  EXPECT_EQ(active_scanner(), nullptr);
  auto module = std::make_unique<tppumodule>(nullptr, "M", "", true);
  module->scanner = new tscannerfile;
  make_module_current(module.get());
  // With nothing installed the current module's scanner is the one in use. Installing other then
  // takes precedence over it, without changing the module.
  install_active_scanner(nullptr);
  EXPECT_EQ(active_scanner(), module->scanner);
  tscannerfile other;
  install_active_scanner(&other);
  EXPECT_EQ(active_scanner(), &other);
  // other is a local, so it is taken out of use before the end of the body destroys it.
  install_active_scanner(nullptr);
  make_module_current(nullptr);
  EXPECT_EQ(active_scanner(), nullptr);
}

// A scanner made without a file has no input at all. Reading, resuming, parking and asking for the
// name must each cope with that: the results are _EOF, false, no effect and an empty name.
TEST_F(InputTest, AScannerWithoutInputReadsOnlyTheEnd) {
  tscannerfile s;
  s.read_next_token(true);
  EXPECT_EQ(s.token, _EOF);
  EXPECT_FALSE(s.resume_input_file());
  s.park_input_file();
  EXPECT_EQ(s.input_file_name(), "");
}

TEST_F(InputTest, IllegalCharactersAreNamedByTextOrCode) {
  struct tcase {
    std::string text;
    std::string shown;
  };
  // A printable character is shown in quotes and a control character as "#" with its number, both
  // followed by the hexadecimal code. The byte C8 is shown as it is, and "x !" fails after a good
  // token has been read.
  for (const tcase& c : {tcase{"~", "\"'~'\" ($7E)"}, tcase{"\x02", "\"#2\" ($02)"},
                         tcase{"\xC8", "\"'\xC8'\" ($C8)"}, tcase{"x !", "\"'!'\" ($21)"}}) {
    SCOPED_TRACE(c.shown);
    messages.clear();
    EXPECT_TRUE(aborts([&] { tokens_of(c.text); }));
    const trecordedmessage* message = messages.first_of(msg_scan_illegal_character);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->text.find(c.shown), std::string::npos) << message->text;
  }
}

TEST_F(InputTest, ReadingAcrossFilesGoesOnInTheEnclosingInputAndEndsFatallyAtTheEnd) {
  tscannerfile& s = open_text("ab");
  // The file's first character, "a", is already current when the text is pushed, so it is put back
  // and comes again after "x".
  s.push_text_as_input("T", "x", 1, 1, 0, false);
  EXPECT_EQ(s.current_char, 'x');
  EXPECT_EQ(s.read_char_across_files(), 'a');
  EXPECT_EQ(s.read_char_across_files(), 'b');
  // After "b" no enclosing input is left, so the call cannot return a character and ends the
  // compilation.
  EXPECT_TRUE(aborts([&] { s.read_char_across_files(); }));
  EXPECT_EQ(messages.count_of(msg_scan_unexpected_end_of_file), 1);
}

}  // namespace
}  // namespace scanner_test
