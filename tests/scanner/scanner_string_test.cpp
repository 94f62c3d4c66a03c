// String and character constants: quoted text, character codes, control
// letters, the "^" of pointers, UTF-8 source text, and multi-line strings
// with their line endings and indentation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/systems.h"
#include "msgidx.h"
#include "scanner_fixture.h"

namespace scanner_test {
namespace {

using StringTest = ScannerTest;

// One row pairs source text with the token and text the scanner must give. The token matters as
// much as the text: 'A' and #65 must be _CCHAR, while an empty or longer text must be _CSTRING.
struct tconstant {
  std::string source;
  ttoken token;
  std::string text;  // 8-bit text, or the wide string's units in decimal
};

// Constants read on their own (after an optional "x :=" for the control
// letters): the last token is compared.
class ConstantTest : public StringTest {
protected:
  // Tokens before the last one are not checked, so a row may lead with "x :=" to put the scanner
  // after an assignment. The ASSERT leaves just this helper when it fails, and the calling test
  // then goes on.
  void expect_constants(const std::vector<tconstant>& cases) {
    for (const tconstant& c : cases) {
      SCOPED_TRACE(c.source);
      const std::vector<tread> reads = tokens_of(c.source);
      ASSERT_FALSE(reads.empty());
      EXPECT_EQ(reads.back().token, c.token);
      EXPECT_EQ(reads.back().text, c.text);
    }
  }
};

TEST_F(ConstantTest, EightBitConstants) {
  // One character makes a _CCHAR; none or several make a _CSTRING. Adjoining parts join into one
  // constant: #$41#&7#%1 is hexadecimal 41, octal 7 and binary 1. A control letter is its code
  // minus 64 in either case, so ^M and ^m are 77 - 64 = 13 and ^[ is 91 - 64 = 27. Expected texts
  // holding a zero byte need the explicit length, or std::string would stop at it.
  expect_constants(
                   {
                       {"'It''s'", _CSTRING, "It's"},
                       {"''", _CSTRING, ""},
                       {"'A'", _CCHAR, "A"},
                       {"''''", _CCHAR, "'"},
                       {"'abc'#13#10'def'", _CSTRING, "abc\r\ndef"},
                       {"#65", _CCHAR, "A"},
                       {"#$41#&7#%1", _CSTRING, "A\x07\x01"},
                       {"#128", _CCHAR, "\x80"},
                       {"#255#0", _CSTRING, std::string("\xFF\0", 2)},
                       {"x := ^M", _CCHAR, "\r"},
                       {"x := ^@^[^m", _CSTRING, std::string("\0\x1B\r", 3)},
                       {"'a'^M'b'", _CSTRING, "a\rb"},
                       {"'`'", _CCHAR, "`"},
                       {"'\xC3\xA9'", _CSTRING, "\xC3\xA9"},
                       {"'" + std::string(1000, 'x') + "'", _CSTRING, std::string(1000, 'x')},
                   });
  EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_fatal), std::vector<int32_t>{});
}

TEST_F(ConstantTest, WideConstants) {
  // In these rows a code turns wide by its value or by how it is written: #0128, #$0041 and #&101
  // are wide with values below 256, while #128 above is 8-bit. One wide code makes the whole
  // constant wide, including an 'x' collected before it. Codes past $FFFF take two units: #$10000
  // gives $D800 $DC00, that is 55296 56320, and so a _CWSTRING instead of a _CWCHAR.
  expect_constants(
                   {
                       {"#$20AC", _CWCHAR, "8364"},
                       {"'x'#$20AC", _CWSTRING, "120 8364"},
                       {"#$20AC'x'#$E9", _CWSTRING, "8364 120 233"},
                       {"#0128", _CWCHAR, "128"},
                       {"#$0041", _CWCHAR, "65"},
                       {"#&101", _CWCHAR, "65"},
                       {"#$10000", _CWSTRING, "55296 56320"},
                       {"#1114111", _CWSTRING, "56319 57343"},
                   });
}

TEST_F(ConstantTest, BadCharacterCodesAreErrorsAndAddNothing) {
  struct tcase {
    std::string source;
    std::vector<ttoken> tokens;
    std::string text;
  };
  // $110000, or 1114112, is one past the last code point. The bad code is left out and the
  // constant goes on, so 'a' and 'b' join to "ab", and a lone bad code still yields an empty
  // _CSTRING. With #1234567890 the digits that the code does not take come back as a separate
  // _INTCONST.
  for (const tcase& c : {tcase{"'a'#$110000'b'", {_CSTRING}, "ab"},
                         tcase{"#1114112", {_CSTRING}, ""},
                         tcase{"#;", {_CSTRING, _SEMICOLON}, ""},
                         tcase{"'a'#$", {_CCHAR}, "a"},
                         tcase{"#1234567890", {_CSTRING, _INTCONST}, ""}}) {
    SCOPED_TRACE(c.source);
    messages.clear();
    const std::vector<tread> reads = tokens_of(c.source);
    EXPECT_EQ(kinds(reads), c.tokens);
    EXPECT_EQ(reads[0].text, c.text);
    EXPECT_EQ(messages.count_of(msg_scan_illegal_char_constant), 1);
  }
}

TEST_F(ConstantTest, Utf8SourceText) {
  active_settings.source_text_code_page = 65001;
  // Under code page 65001 a byte sequence is decoded to its code point, so C3 A9 becomes the
  // single unit 233 and a _CWCHAR, where the 8-bit test gets two bytes. F0 9F 98 80 lies past
  // $FFFF and takes two units. Plain ASCII stays 8-bit. The literal with the euro sign is split
  // before b because C++ would otherwise read that b as a further digit of the \xAC escape.
  expect_constants(
                   {
                       {"'\xC3\xA9'", _CWCHAR, "233"},
                       {"'a\xE2\x82\xAC" "b'", _CWSTRING, "97 8364 98"},
                       {"'\xF0\x9F\x98\x80'", _CWSTRING, "55357 56832"},
                       // Codes collected before the switch stand for themselves.
                       {"#200'\xC3\xA9'", _CWSTRING, "200 233"},
                       {"'ab'", _CSTRING, "ab"},
                   });
  EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_fatal), std::vector<int32_t>{});

  struct tcase {
    std::string source;
    std::string text;
  };
  // The first two malformed sequences still yield a value. C3 followed by "(" combines the low
  // bits of both bytes, 3 * 64 + 40 = 232, so the bracket is used up and x follows as 120. The
  // overlong form of zero gives 0. F4 90 80 80 would be 1114112, which has no unit pair, so
  // nothing is added after the 97.
  for (const tcase& c : {tcase{"'\xC3(x'", "232 120"},                  // a missing continuation
                         tcase{"'\xF0\x80\x80\x80'", "0"},              // four bytes for a small value
                         tcase{"'a\xF4\x90\x80\x80'", "97"}}) {         // beyond the last code point
    SCOPED_TRACE(c.text);
    messages.clear();
    const std::vector<tread> reads = tokens_of(c.source);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, c.text);
    EXPECT_EQ(messages.count_of(msg_scan_malformed_utf_8_string), 1);
  }
}

TEST_F(StringTest, ACaretIsAPointerAfterOperandsAndInTypesElseAControlLetter) {
  EXPECT_EQ(kinds(tokens_of("p^.x")), (std::vector<ttoken>{_ID, _CARET, _POINT, _ID}));
  EXPECT_EQ(kinds(tokens_of("f()^ a[1]^ nil^ p^^")),
            (std::vector<ttoken>{_ID, _LKLAMMER, _RKLAMMER, _CARET, _ID, _LECKKLAMMER, _INTCONST,
                                 _RECKKLAMMER, _CARET, _NIL, _CARET, _ID, _CARET, _CARET}));
  // In a type the identifier after "^" keeps its spelling.
  tscannerfile& s = open_text("P = ^tNode;");
  // The block type is set between opening the text and reading it. The caret follows "=" here, not
  // an operand, so the block type is what makes it a pointer.
  current_block_type = bt_type;
  const std::vector<tread> reads = read_all(s);
  EXPECT_EQ(kinds(reads), (std::vector<ttoken>{_ID, _EQ, _CARET, _ID, _SEMICOLON}));
  EXPECT_EQ(reads[3].text, "tNode");
  // The last token read is the semicolon, yet pattern still holds the identifier in upper case:
  // reading a symbol leaves it untouched.
  EXPECT_EQ(scanner->pattern, "TNODE");

  // After ":=" no operand stands before the caret, so it takes the next letter as a control code:
  // M gives 13, and i gives 73 - 64 = 9, the tab.
  const std::vector<tread> control = tokens_of("c := ^M; d := ^i");
  EXPECT_EQ(kinds(control), (std::vector<ttoken>{_ID, _ASSIGNMENT, _CCHAR, _SEMICOLON, _ID,
                                                 _ASSIGNMENT, _CCHAR}));
  EXPECT_EQ(control[2].text, "\r");
  EXPECT_EQ(control[6].text, "\t");
}

TEST_F(StringTest, UnterminatedStringsAreFatal) {
  struct tcase {
    tmodeswitches mode;
    std::string source;
    int32_t message;
  };
  // Which message appears depends on how the string was opened. In the default mode ''' is an
  // opening quote and a doubled quote, so the line break ends it with an error. In Delphi mode '''
  // at a line end, or a backtick, opens a multi-line string, and running out of text names its
  // start. The last row shows that a quoted part joined to a backtick part also gets the
  // multi-line message.
  for (const tcase& c : {tcase{default_mode, "'abc\nx'", msg_scan_string_exceeds_line},
                         tcase{default_mode, "'''\nx\n'''", msg_scan_string_exceeds_line},
                         tcase{delphi_mode, "'abc''\nx'", msg_scan_string_exceeds_line},
                         tcase{default_mode, "'abc", msg_scan_unexpected_end_of_file},
                         tcase{delphi_mode, "x := `abc\n", msg_scan_unterminated_multi_line_string_starting_at},
                         tcase{delphi_mode, "'''\nabc", msg_scan_unterminated_multi_line_string_starting_at},
                         tcase{delphi_mode, "`a\nb`'c\n'", msg_scan_unterminated_multi_line_string_starting_at}}) {
    SCOPED_TRACE(c.source);
    active_settings.mode_switch_set = c.mode;
    messages.clear();
    EXPECT_TRUE(aborts([&] { tokens_of(c.source); }));
    EXPECT_EQ(messages.count_of(c.message), 1);
  }
  // The start of the string is named.
  active_settings.mode_switch_set = delphi_mode;
  messages.clear();
  aborts([&] { tokens_of("\n  x := `abc\n"); });
  const trecordedmessage* message =
      messages.first_of(msg_scan_unterminated_multi_line_string_starting_at);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->text.find("starting at line 2, column 8."), std::string::npos) << message->text;
}

class MultilineTest : public StringTest {
protected:
  void SetUp() override {
    StringTest::SetUp();
    // This comes after the base SetUp so that nothing done there can replace the mode. Without
    // Delphi mode ''' at a line end is an unterminated string.
    active_settings.mode_switch_set = delphi_mode;
  }
  // The text of the one constant in source.
  std::string constant_of(const std::string& source) {
    const std::vector<tread> reads = tokens_of(source);
    // The helper returns a value, so it cannot use ASSERT_EQ; the check for an empty list below
    // keeps reads[0] from being touched after a failure.
    EXPECT_EQ(reads.size(), 1u);
    return reads.empty() ? std::string() : reads[0].text;
  }
  tsavedglobal<std::string> saved_newline{target_info.newline};
};

TEST_F(MultilineTest, BacktickStringsStoreLineBreaksAsTheSettingSays) {
  // The target's line break differs from the "\n" in the le_platform row, so that row can tell the
  // target's choice from a break copied out of the source.
  target_info.newline = "\r\n";
  struct tcase {
    tlineendingtype ending;
    std::string source;
    std::string text;
  };
  // With le_source each break keeps its own form, even mixed ones; the other settings turn LF, CR
  // and CRLF alike into one form, with CRLF counting as one break. A doubled backtick stands for
  // one, so the three at the end of the quoted row are a character and the closing delimiter.
  for (const tcase& c : {tcase{le_lf, "`a\nb`", "a\nb"},
                         tcase{le_lf, "`a\r\nb\rc`", "a\nb\nc"},
                         tcase{le_crlf, "`a\nb`", "a\r\nb"},
                         tcase{le_crlf, "`a\r\nb`", "a\r\nb"},
                         tcase{le_cr, "`a\nb`", "a\rb"},
                         tcase{le_platform, "`a\nb`", "a\r\nb"},
                         tcase{le_source, "`a\r\nb\nc\rd`", "a\r\nb\nc\rd"},
                         tcase{le_lf, "`it's ``quoted```", "it's `quoted`"},
                         tcase{le_lf, "`a`#10`b`", "a\nb"}}) {
    SCOPED_TRACE(c.source);
    active_settings.string_line_ending = c.ending;
    EXPECT_EQ(constant_of(c.source), c.text);
  }
}

TEST_F(MultilineTest, LinesAfterAMultiLineStringAreCountedWithTheirColumns) {
  const std::vector<tread> reads = tokens_of("s := `one\r\ntwo\nthree`; x\ny");
  ASSERT_EQ(reads.size(), 6u);
  EXPECT_EQ(reads[3].token, _SEMICOLON);
  EXPECT_EQ(reads[3].line, 3);
  EXPECT_EQ(reads[3].column, 7);
  EXPECT_EQ(reads[4].line, 3);
  EXPECT_EQ(reads[4].column, 9);
  EXPECT_EQ(reads[5].line, 4);
}

TEST_F(MultilineTest, BacktickStringsLoseLeadingBlanksByTheTrimSetting) {
  // The setting is an upper limit per line, the first one included: four blanks leave two, a
  // single blank is simply removed, and a tab counts as one.
  active_settings.multiline_trim_left = 2;
  EXPECT_EQ(constant_of("`  x\n    y\n z\n\t\tw`"), "x\n  y\nz\nw");
  active_settings.multiline_trim_left = 0xFFFF;
  EXPECT_EQ(constant_of("`x\n      y`"), "x\ny");
  // Automatic trimming takes the column of the opening backtick.
  active_settings.multiline_trim_left = 0;
  active_settings.multiline_trim_auto = true;
  // The backtick is in column 1, so one blank goes from the next line. In the following source it
  // is in column 6: the line with six blanks loses them all and the one with eight keeps two.
  EXPECT_EQ(constant_of("`a\n  b`"), "a\n b");
  std::vector<tread> reads = tokens_of("s := `a\n      b\n        c`");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[2].text, "a\nb\n  c");
  // Blanks inside a line stay.
  EXPECT_EQ(constant_of("`a  b\n c  d`"), "a  b\nc  d");
}

TEST_F(MultilineTest, QuotedMultiLineStringsLoseTheirLayout) {
  struct tcase {
    tlineendingtype ending;
    std::string source;
    std::string text;
  };
  // The blanks before the closing quotes set how much is cut from the lines, and the breaks after
  // the opening and before the closing quotes are not part of the text. An empty line needs no
  // indentation. Five quotes allow three inside, and doubled quotes stay two, as in x''.
  for (const tcase& c : {
           tcase{le_lf, "'''\n    line1\n      line2\n    '''", "line1\n  line2"},
           tcase{le_crlf, "'''\r\n    line1\r\n      line2\r\n    '''", "line1\r\n  line2"},
           tcase{le_source, "'''\r\n  a\r\n\r\n  b\r\n  '''", "a\r\n\r\nb"},
           tcase{le_lf, "'''\nno indent\n'''", "no indent"},
           tcase{le_lf, "'''''\n  it's '''\n  '''''", "it's '''"},
           tcase{le_lf, "'''\n  x''\n  '''", "x''"},
           tcase{le_lf, "'''\n  '''", ""},
       }) {
    SCOPED_TRACE(c.source);
    active_settings.string_line_ending = c.ending;
    messages.clear();
    EXPECT_EQ(constant_of(c.source), c.text);
    EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_fatal), std::vector<int32_t>{});
  }
}

TEST_F(MultilineTest, AQuotedMultiLineLineIndentedTooLittleIsAnErrorOnce) {
  const std::vector<tread> reads = tokens_of("\n s := '''\n    a\n  bc\n  d\n    ''';");
  ASSERT_EQ(reads.size(), 4u);
  // The closing quotes ask for four blanks. A line with two loses them and its first other
  // character as well, so "  bc" leaves "c" and "  d" leaves an empty line.
  EXPECT_EQ(reads[2].text, "a\nc\n");
  EXPECT_EQ(reads[3].token, _SEMICOLON);
  EXPECT_EQ(reads[3].line, 6);
  EXPECT_EQ(reads[3].column, 8);
  // Two lines fall short, but the string is reported once.
  EXPECT_EQ(messages.count_of(msg_scan_incorrectly_indented_multi_line_string_need), 1);
  const trecordedmessage* message =
      messages.first_of(msg_scan_incorrectly_indented_multi_line_string_need);
  EXPECT_NE(message->text.find("need 4 whitespace chars) starting at line 2, column 7."),
            std::string::npos)
      << message->text;
}

TEST_F(MultilineTest, AQuotedMultiLineStringOfWideText) {
  active_settings.source_text_code_page = 65001;
  // Trimming works on wide text too: two of the three blanks before x go, leaving the 32 after the
  // line break 10.
  EXPECT_EQ(constant_of("'''\n  \xE2\x82\xAC\n   x\n  '''"), "8364 10 32 120");
}

TEST_F(MultilineTest, ThreeQuotesThatDoNotEndTheLineAreAnOrdinaryString) {
  // Without a line break after them, the second and third quotes are a doubled quote, so the text
  // starts with one. Six quotes are an opening quote, two doubled ones and a closing quote.
  EXPECT_EQ(constant_of("'''abc'"), "'abc");
  EXPECT_EQ(constant_of("''''''"), "''");
}

TEST_F(ConstantTest, LongWideStringsAreRead) {
  // The wide code comes last, so the 100000 characters collected as 8-bit text must all be carried
  // over when the constant turns wide.
  std::string source = "'";
  for (int32_t i = 0; i < 100000; ++i) source += "x";
  source += "'#$20AC";
  const std::vector<tread> reads = tokens_of(source);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].token, _CWSTRING);
  EXPECT_EQ(widestring_length(scanner->wide_pattern), 100001);
}

}  // namespace
}  // namespace scanner_test
