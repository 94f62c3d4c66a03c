// Reading tokens: operators, identifiers and words, numbers, comments,
// macro expansion and the tokens of preprocessor expressions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgidx.h"
#include "scanner_fixture.h"
#include "symbols/predefmacros.h"

namespace scanner_test {
namespace {

using ReadTest = ScannerTest;

struct texpected {
  ttoken token;
  // Left empty where the text does not matter, as for operators; expect_reads then compares the
  // token alone.
  std::string text = "";
};

void expect_reads(const std::vector<tread>& reads, const std::vector<texpected>& expected) {
  // The sizes are asserted first because the loop indexes both lists by the same i; on a mismatch
  // the helper returns before it can run past the shorter one.
  ASSERT_EQ(reads.size(), expected.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].token, expected[i].token) << "token " << i;
    if (!expected[i].text.empty()) {
      EXPECT_EQ(reads[i].text, expected[i].text) << "token " << i;
    }
  }
}

// The longest operator wins: "**" is one token and "..." is not ".." and ".". The blanks in the
// rows keep neighbours from joining, and "(." and ".)" give the same tokens as "[" and "]".
TEST_F(ReadTest, OperatorsAndPunctuation) {
  struct tcase {
    std::string text;
    std::vector<ttoken> tokens;
  };
  const std::vector<tcase> cases = {
      {"+ += - -= * *= ** / /=",
       {_PLUS, _PLUSASN, _MINUS, _MINUSASN, _STAR, _STARASN, _STARSTAR, _SLASH, _SLASHASN}},
      {"= < <= <> << > >= >< >>", {_EQ, _LT, _LTE, _NE, _OP_SHL, _GT, _GTE, _SYMDIF, _OP_SHR}},
      {":= : ; , @", {_ASSIGNMENT, _COLON, _SEMICOLON, _COMMA, _KLAMMERAFFE}},
      {". .. ... .)", {_POINT, _POINTPOINT, _POINTPOINTPOINT, _RECKKLAMMER}},
      {"( ) [ ] (. .)", {_LKLAMMER, _RKLAMMER, _LECKKLAMMER, _RECKKLAMMER, _LECKKLAMMER,
                         _RECKKLAMMER}},
      {"a<>b", {_ID, _NE, _ID}},
      {"x:=y+1;", {_ID, _ASSIGNMENT, _ID, _PLUS, _INTCONST, _SEMICOLON}},
      {"a.b", {_ID, _POINT, _ID}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<tread> reads = tokens_of(c.text);
    EXPECT_EQ(kinds(reads), c.tokens);
    for (const tread& r : reads)
      if (r.token != _ID && r.token != _INTCONST) {
        // _NOID tells the parser that a symbol is no word, while a plain identifier has _ID as its
        // keyword token. Names and numbers are therefore left out of this check.
        EXPECT_EQ(r.keyword, _NOID);
      }
  }
}

TEST_F(ReadTest, AnglesAreGenericBracketsInTypeDeclarations) {
  // A new scanner starts in bt_general; the parser sets the block.
  const auto tokens_in = [&](tblock_type block, const std::string& text) {
    tscannerfile& s = open_text(text);
    EXPECT_EQ(current_block_type, bt_general);
    // Set after open_text, since a new scanner puts the block type back to bt_general and would
    // undo an earlier setting.
    current_block_type = block;
    return kinds(read_all(s));
  };
  // In a type block an angle ends the token at once, so "<>" gives two brackets and ">=" a bracket
  // and "=". In a body or in bt_general the same characters are comparisons, as the last two
  // checks show.
  EXPECT_EQ(tokens_in(bt_type, "TList<Integer>"),
            (std::vector<ttoken>{_ID, _LSHARPBRACKET, _ID, _RSHARPBRACKET}));
  // Nothing after the angle is looked at.
  EXPECT_EQ(tokens_in(bt_type, "<> >="),
            (std::vector<ttoken>{_LSHARPBRACKET, _RSHARPBRACKET, _RSHARPBRACKET, _EQ}));
  for (tblock_type block : {bt_const_type, bt_var_type})
    EXPECT_EQ(tokens_in(block, "<"), (std::vector<ttoken>{_LSHARPBRACKET}));
  EXPECT_EQ(tokens_in(bt_body, "a<>b"), (std::vector<ttoken>{_ID, _NE, _ID}));
  EXPECT_EQ(tokens_in(bt_general, "a<b"), (std::vector<ttoken>{_ID, _LT, _ID}));
}

// The token depends on the mode, the keyword token does not: "shl" is _OP_SHL by default and _ID
// in the ISO mode, with _SHL as its keyword both times. A parser can thus still recognise a word
// that arrives as an identifier.
TEST_F(ReadTest, WordsAreDeliveredByTheModeAndAlwaysNamedByTheirKeywordToken) {
  struct tcase {
    tmodeswitches mode;
    std::string text;
    ttoken token;
    ttoken keyword;
  };
  const std::vector<tcase> cases = {
      {default_mode, "begin", _BEGIN, _BEGIN},
      {default_mode, "Begin", _BEGIN, _BEGIN},
      {default_mode, "BEGIN", _BEGIN, _BEGIN},
      {default_mode, "and", _OP_AND, _AND},
      {default_mode, "shl", _OP_SHL, _SHL},
      {iso_mode, "shl", _ID, _SHL},
      {default_mode, "try", _ID, _TRY},
      {delphi_mode, "try", _TRY, _TRY},
      {default_mode, "operator", _OPERATOR, _OPERATOR},
      {delphi_mode, "operator", _ID, _OPERATOR},
      {default_mode, "enumerator", _ID, _ENUMERATOR},
      {default_mode, "forward", _ID, _FORWARD},
      {default_mode, "GreaterThanOrEqual", _ID, _GREATERTHANOREQUAL},
      {default_mode, "GreaterThanOrEqualX", _ID, _ID},
      {default_mode, "_begin", _ID, _ID},
      {default_mode, "zz", _ID, _ID},
      {default_mode, "x1_y", _ID, _ID},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    active_settings.mode_switch_set = c.mode;
    const std::vector<tread> reads = tokens_of(c.text);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].token, c.token);
    EXPECT_EQ(reads[0].keyword, c.keyword);
    // read_all has gone on to the end of the file by now, and reading _EOF leaves raw_pattern as
    // it was, spelled as in the source.
    EXPECT_EQ(scanner->raw_pattern, c.text);
  }
}

// The 45 characters beyond the limit are skipped together with the name. If they were left in the
// input they would come back as a second identifier before "next".
TEST_F(ReadTest, IdentifiersAreCutAt255Characters) {
  const std::string name(300, 'q');
  const std::vector<tread> reads = tokens_of(name + " next");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].text, std::string(255, 'q'));
  EXPECT_EQ(reads[1].text, "next");
  EXPECT_EQ(messages.count_of(msg_scan_constant_strings_cannot_be_longer_than), 1);

  // "$" belongs to identifiers only when the scanner is told so.
  tscannerfile& s = open_text("a$b");
  // Set on the new scanner before its first read, as the flag decides how far that read goes.
  s.dollar_in_identifiers = true;
  s.read_next_token(true);
  EXPECT_EQ(s.raw_pattern, "a$b");
}

TEST_F(ReadTest, Numbers) {
  struct tcase {
    tmodeswitches mode;
    std::string text;
    std::vector<texpected> expected;
  };
  // A point belongs to a number when a digit follows it: "1.5" is one token, while "1..10", "1.)"
  // and "1.e3" end the number at 1. An exponent is given back with a capital E. In the Delphi mode
  // underscores between digits are dropped, so "1_000" is 1000, but "$_1" has no digit before its
  // underscore and stops after "$".
  const std::vector<tcase> cases = {
      {default_mode, "1..10", {{_INTCONST, "1"}, {_POINTPOINT}, {_INTCONST, "10"}}},
      {default_mode, "1.5", {{_REALNUMBER, "1.5"}}},
      {default_mode, "1e3", {{_REALNUMBER, "1E3"}}},
      {default_mode, "2.5e-3 1E+2", {{_REALNUMBER, "2.5E-3"}, {_REALNUMBER, "1E+2"}}},
      {default_mode, "1.e3", {{_INTCONST, "1"}, {_POINT}, {_ID, "e3"}}},
      {default_mode, "a[1.)", {{_ID, "a"}, {_LECKKLAMMER}, {_INTCONST, "1"}, {_RECKKLAMMER}}},
      {default_mode, "$FF %1010 &17", {{_INTCONST, "$FF"}, {_INTCONST, "%1010"}, {_INTCONST, "&17"}}},
      {default_mode, "$ffz", {{_INTCONST, "$ff"}, {_ID, "z"}}},
      {default_mode, "1_000", {{_INTCONST, "1"}, {_ID, "_000"}}},
      {delphi_mode, "1_000 3.14_15 $F_F", {{_INTCONST, "1000"}, {_REALNUMBER, "3.1415"},
                                          {_INTCONST, "$FF"}}},
      {delphi_mode, "$_1", {{_INTCONST, "$"}, {_ID, "_1"}}},
      {macpas_mode, "&17", {{_AMPERSAND}, {_INTCONST, "17"}}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    active_settings.mode_switch_set = c.mode;
    expect_reads(tokens_of(c.text), c.expected);
  }
}

// To tell "12..34" from "12.3" the scanner must read beyond the first point, so the ".." is
// already known when 12 is delivered. It is kept for the next read and must then report column 5,
// not the column of the number.
TEST_F(ReadTest, ATokenPendingAfterANumberHasItsOwnPosition) {
  const std::vector<tread> reads = tokens_of("  12..34");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].column, 3);
  EXPECT_EQ(reads[1].token, _POINTPOINT);
  EXPECT_EQ(reads[1].column, 5);
  EXPECT_EQ(reads[2].column, 7);
}

TEST_F(ReadTest, BadNumbersAndCharactersAreFatal) {
  struct tcase {
    tmodeswitches mode;
    std::string text;
    int32_t message;
  };
  // An exponent needs at least one digit, with or without a sign. "%" and "&" do not start numbers
  // in the TP mode, and "&" with no word or digit right behind it is a syntax error, not an
  // illegal character.
  const std::vector<tcase> cases = {
      {default_mode, "1e ", msg_scan_illegal_character},
      {default_mode, "1.5e+x", msg_scan_illegal_character},
      {tp_mode, "%1010", msg_scan_illegal_character},
      {tp_mode, "&17", msg_scan_illegal_character},
      {default_mode, "& x", msg_scan_syntax_error_expected_but_found},
      {default_mode, "|", msg_scan_illegal_character},
      {default_mode, "}", msg_scan_illegal_character},
      {default_mode, "`", msg_scan_illegal_character},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    active_settings.mode_switch_set = c.mode;
    messages.clear();
    EXPECT_TRUE(aborts([&] { tokens_of(c.text); }));
    EXPECT_EQ(messages.count_of(c.message), 1);
  }
  const trecordedmessage* message = messages.first_of(msg_scan_syntax_error_expected_but_found);
  ASSERT_EQ(message, nullptr);  // cleared by the last case
  messages.clear();
  // Whether it aborts has been checked above; here the wording counts, which names the character
  // found after the "&".
  aborts([&] { tokens_of("&;"); });
  message = messages.first_of(msg_scan_syntax_error_expected_but_found);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->text.find("\"identifier\" expected but \";\" found"), std::string::npos);
}

// The escaped word is an identifier in both tokens, so nothing later can take it for a keyword.
// The "&" is not part of the text, and pattern holds the name in capitals while raw_pattern keeps
// the spelling.
TEST_F(ReadTest, AnAmpersandEscapesAWord) {
  for (const tmodeswitches& mode : {default_mode, delphi_mode}) {
    active_settings.mode_switch_set = mode;
    const std::vector<tread> reads = tokens_of("&end &Begin1");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].token, _ID);
    EXPECT_EQ(reads[0].keyword, _ID);
    EXPECT_EQ(reads[0].text, "end");
    EXPECT_EQ(scanner->pattern, "BEGIN1");
  }
  active_settings.mode_switch_set = macpas_mode;
  // In the MacPas mode "&" and "|" are operators, so the same "&" escapes nothing there.
  EXPECT_EQ(kinds(tokens_of("a & b | c")), (std::vector<ttoken>{_ID, _AMPERSAND, _ID, _PIPE, _ID}));
}

TEST_F(ReadTest, BraceCommentsNestOnlyWithNestedComments) {
  // The default mode nests comments.
  std::vector<tread> reads = tokens_of("{ outer { inner } still } x");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "x");
  // The second "{" raises the level to 2 and gives the one warning. The first "}" lowers it to 1,
  // so "still" is comment text too.
  ASSERT_EQ(messages.count_of(msg_scan_comment_level_found), 1);
  const trecordedmessage* warning = messages.first_of(msg_scan_comment_level_found);
  EXPECT_NE(warning->text.find("Comment level 2 found"), std::string::npos);

  messages.clear();
  active_settings.mode_switch_set = tp_mode;
  // Without nesting the inner "{" is plain text and the first "}" ends the comment, which is why
  // "x" is read although two braces were opened.
  reads = tokens_of("{ outer { inner } x");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "x");
  EXPECT_EQ(messages.count_of(msg_scan_comment_level_found), 0);
  // Level and style must be back at their resting values, or the next brace or star would be
  // judged as if still in a comment.
  EXPECT_EQ(scanner->comment_level, 0);
  EXPECT_EQ(scanner->comment_style, comment_none);
}

TEST_F(ReadTest, ParenthesisStarComments) {
  struct tcase {
    tmodeswitches mode;
    std::string text;
    std::vector<ttoken> tokens;
  };
  // In "(* a (* b *) c *) x" the TP mode stops at the first "*)" and reads c, "*", ")" and x,
  // while the nesting mode reads x alone. The opener of the other style does not count inside a
  // comment, and a line comment hides both.
  const std::vector<tcase> cases = {
      // "(*)" inside a comment closes it, with or without nesting.
      {default_mode, "(* (*) *)", {_STAR, _RKLAMMER}},
      {tp_mode, "(* (*) *)", {_STAR, _RKLAMMER}},
      {default_mode, "(* a (* b *) c *) x", {_ID}},
      {tp_mode, "(* a (* b *) c *) x", {_ID, _STAR, _RKLAMMER, _ID}},
      {default_mode, "(**) (***) (* ** *) x", {_ID}},
      {default_mode, "(* { *) x", {_ID}},
      {default_mode, "{ (* } x", {_ID}},
      {default_mode, "// (* { \n x", {_ID}},
      // In ISO mode "*)" also closes a brace comment and "}" a
      // parenthesis-star comment.
      {iso_mode, "{ a *) x", {_ID}},
      {iso_mode, "(* a } x", {_ID}},
      {default_mode, "{ a *) x }", {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    active_settings.mode_switch_set = c.mode;
    EXPECT_EQ(kinds(tokens_of(c.text)), c.tokens);
  }
}

TEST_F(ReadTest, CommentsCountTheirLines) {
  const std::vector<tread> reads = tokens_of("{\n\n} a (*\r\n*) b // c\n d");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].line, 3);
  EXPECT_EQ(reads[1].line, 4);
  EXPECT_EQ(reads[2].line, 5);
  EXPECT_EQ(reads[2].column, 2);
}

// The text after "//" looks like a switch and gives one warning. The same switch in braces gives
// none, so the count stays at 1.
TEST_F(ReadTest, ASwitchInALineCommentIsNotRun) {
  const std::vector<tread> reads = tokens_of("//$R+\nx {$R+} y");
  EXPECT_EQ(kinds(reads), (std::vector<ttoken>{_ID, _ID}));
  EXPECT_EQ(messages.count_of(msg_scan_compiler_switches_are_not_supported_in), 1);
}

TEST_F(ReadTest, AnUnterminatedCommentIsFatal) {
  // In "{ { }" the one closing brace ends the inner level. In "x (*)" the star belongs to the
  // opening, so the ")" behind it is comment text and does not close anything.
  for (const std::string text : {"{ open", "(* open", "{ { }", "x (*)"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_TRUE(aborts([&] { tokens_of(text); }));
    EXPECT_EQ(messages.count_of(msg_scan_unexpected_end_of_file), 1);
  }
}

TEST_F(ReadTest, LongRunsOfCommentsAreRead) {
  std::string text;
  for (int32_t i = 0; i < 200000; ++i) text += i % 2 == 0 ? "(**)" : "//\n";
  text += "last";
  const std::vector<tread> reads = tokens_of(text);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "last");
  EXPECT_EQ(reads[0].line, 100001);
}

TEST_F(ReadTest, EndOfFileAndItsPosition) {
  tscannerfile& s = open_text("a\n  ");
  s.read_next_token(true);
  s.read_next_token(true);
  EXPECT_EQ(s.token, _EOF);
  // The end of the file is no word, so its keyword token is _NOID as for a symbol.
  EXPECT_EQ(s.keyword_token, _NOID);
  EXPECT_EQ(current_token_position.line, 2);
  EXPECT_EQ(tokens_of("").size(), 0u);
}

// Macros are on and the macro table is empty.
class MacroTest : public ScannerTest {
protected:
  // The base SetUp switches macros off and sets the modes anew, so macros are switched on after
  // it. The macro table is a global that the fixture does not save, hence it is cleared here and
  // again in TearDown.
  void SetUp() override {
    ScannerTest::SetUp();
    clear_predefined_macros();
    active_settings.module_switch_set.include(cs_support_macro);
  }
  void TearDown() override {
    clear_predefined_macros();
    ScannerTest::TearDown();
  }
};

TEST_F(MacroTest, ATextMacroIsReplacedByItsValue) {
  set_predefined_macro_value("OnePlus", "1 +");
  set_predefined_macro_value("Empty", "");
  // The name is found whatever its case. "Empty" leaves no token behind, and reading goes on with
  // "y" in the same call.
  const std::vector<tread> reads = tokens_of("x := onePlus 2; Empty y");
  expect_reads(reads, {{_ID, "x"}, {_ASSIGNMENT}, {_INTCONST, "1"}, {_PLUS}, {_INTCONST, "2"},
                       {_SEMICOLON}, {_ID, "y"}});
  EXPECT_TRUE(lookup_macro("ONEPLUS")->is_used);
  EXPECT_EQ(scanner->macro_nesting, 0);
  // The count of expansions belongs to one name in the source and must be back at 0, or later
  // macros would reach the limits too early.
  EXPECT_EQ(scanner->macro_expansions, 0);
  // The source goes on at its own positions after the value.
  EXPECT_EQ(reads[4].column, 14);
  EXPECT_EQ(reads[5].column, 15);
  EXPECT_EQ(reads[6].column, 23);
}

// A becomes "B B" and each B becomes "(1)", so six tokens come from the one name before the ";" of
// the source.
TEST_F(MacroTest, MacrosExpandInsideMacros) {
  set_predefined_macro_value("A", "B B");
  set_predefined_macro_value("B", "(1)");
  EXPECT_EQ(kinds(tokens_of("A;")), (std::vector<ttoken>{_LKLAMMER, _INTCONST, _RKLAMMER,
                                                          _LKLAMMER, _INTCONST, _RKLAMMER,
                                                          _SEMICOLON}));
}

TEST_F(MacroTest, OnlyTextMacrosAreExpandedAndOnlyWhileMacrosAreOn) {
  define_predefined_macro("DEFINEDONLY");
  set_predefined_compile_time_variable("CTV", "1");
  set_predefined_macro_value("TEXT", "1");
  // A name that is merely defined and a compile-time variable stay identifiers even though the
  // latter has a value; TEXT alone turns into its number.
  expect_reads(tokens_of("DEFINEDONLY CTV TEXT"), {{_ID}, {_ID}, {_INTCONST}});
  // A reserved word is never a macro.
  set_predefined_macro_value("BEGIN", "1");
  EXPECT_EQ(kinds(tokens_of("begin")), (std::vector<ttoken>{_BEGIN}));
  active_settings.module_switch_set.exclude(cs_support_macro);
  EXPECT_EQ(kinds(tokens_of("TEXT")), (std::vector<ttoken>{_ID}));
}

// When the value is used up the scanner returns to a file with nothing left in it. The name must
// not be taken up again there, and the next token has to be the end.
TEST_F(MacroTest, AMacroAtTheVeryEndOfTheFileIsExpandedOnce) {
  set_predefined_macro_value("LAST", "1");
  const std::vector<tread> reads = tokens_of("x LAST");
  expect_reads(reads, {{_ID, "x"}, {_INTCONST, "1"}});
  EXPECT_EQ(current_token_position.line, 1);
}

// The value is the name itself, so each expansion leads to the next. After 16 the name is
// delivered as an identifier with a warning, and the way out passes through the 16 texts, with one
// "Back in" message for each.
TEST_F(MacroTest, AMacroNamingItselfStopsAfterSixteenExpansions) {
  set_predefined_macro_value("SELFISH", "SELFISH");
  const std::vector<tread> reads = tokens_of("SELFISH;");
  expect_reads(reads, {{_ID, "SELFISH"}, {_SEMICOLON}});
  EXPECT_EQ(messages.count_of(msg_scan_expanding_of_macros_exceeds_a_depth), 1);
  EXPECT_EQ(messages.count_of(msg_scan_back_in), 16);
  EXPECT_EQ(scanner->macro_expansions, 0);
}

// Values that name their own macro (directly, at their end, twice, or
// through another macro): the expansion of each name in the source stops at
// the depth limit with one warning, and the names met after it are read as
// they are.  Without the count of the expansions that led to a name, a
// value ending with its own name was expanded without end, and one naming
// itself twice 2^16 times.
TEST_F(MacroTest, MacrosNamedInTheirOwnExpansionEnd) {
  struct tcase {
    std::vector<std::pair<const char*, const char*>> macros;
    const char* text;
    std::size_t tokens;
    int32_t warnings;
  };
  // In "TWICE + TWICE" the 17 names and the ";" make 18, and the 16 values add one "+" each. With
  // P and Q in turn, 16 values bring two brackets each, then come the name where it stops and the
  // ";", 34 in all. The second TAIL in the last row has no ";" and so gives 33.
  const std::vector<tcase> cases = {
      // 16 times "1 +", the name and ";".
      {{{"TAIL", "1 + TAIL"}}, "TAIL;", 34, 1},
      // 17 names: the innermost value's two and one from each other value.
      {{{"TWICE", "TWICE TWICE"}}, "TWICE;", 18, 1},
      {{{"TWICE", "TWICE + TWICE"}}, "TWICE;", 18 + 16, 1},
      // The second Q of P's value is not inside an expansion of Q: it expands
      // once more, to two names.
      {{{"P", "Q Q"}, {"Q", "P P"}}, "P;", 19, 1},
      {{{"P", "(Q)"}, {"Q", "[P]"}}, "P;", 16 * 2 + 1 + 1, 1},
      // Each name in the source expands on its own, with its own warning.
      {{{"TAIL", "1 + TAIL"}}, "TAIL; TAIL", 34 + 33, 2},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    // The rows use the same names with other values, and a macro left over from one row could
    // expand in the next.
    clear_predefined_macros();
    for (const auto& [name, value] : c.macros) set_predefined_macro_value(name, value);
    messages.clear();
    const std::vector<tread> reads = tokens_of(c.text);
    EXPECT_EQ(reads.size(), c.tokens);
    EXPECT_EQ(messages.count_of(msg_scan_expanding_of_macros_exceeds_a_depth), c.warnings);
    EXPECT_EQ(scanner->macro_nesting, 0);
    EXPECT_EQ(scanner->macro_expansions, 0);
  }
}

// Values that each name the next macro many times end, but their expansion
// grows with the power of the depth: past 100,000 expansions started by one
// name in the source it stops with a fatal error naming that macro.
TEST_F(MacroTest, AnExpansionOfTooManyExpansionsStops) {
  const char* names[] = {"M1", "M2", "M3", "M4", "M5", "M6"};
  // M1 to M5 each hold the next name ten times, separated by commas, and M6 is set apart because
  // it has no successor. The chain is six deep, so the depth limit of 16 plays no part.
  for (int32_t i = 0; i < 5; ++i) {
    std::string value;
    for (int32_t k = 0; k < 10; ++k) value += std::string(k > 0 ? "," : "") + names[i + 1];
    set_predefined_macro_value(names[i], value);
  }
  set_predefined_macro_value("M6", "1");
  compile_status.verbosity_mask = vl_default;  // not the "Back in" lines
  // 11,111 expansions: read whole.
  EXPECT_EQ(tokens_of("M2").size(), 10000u * 2 - 1);
  EXPECT_EQ(messages.count_of(msg_scan_expanding_macro_takes_more_than_expansions), 0);
  // 111,111: stopped.
  EXPECT_TRUE(aborts([&] { tokens_of("M1"); }));
  const trecordedmessage* message =
      messages.first_of(msg_scan_expanding_macro_takes_more_than_expansions);
  ASSERT_NE(message, nullptr);
  // The message must name M1, which stands in the source, and not the inner macro at which the
  // count ran over.
  EXPECT_NE(message->text.find("\"M1\" takes more than 100000"), std::string::npos);
}

TEST_F(MacroTest, LongRunsOfEmptyMacrosAreRead) {
  set_predefined_macro_value("E", "");
  std::string text;
  // Each name is replaced by nothing, so one call of read_next_token has to get through 200,000
  // expansions before it can deliver "z". The limit for one name is not touched, as each of them
  // starts its own count.
  for (int32_t i = 0; i < 200000; ++i) text += "E ";
  text += "z";
  compile_status.verbosity_mask = vl_default;  // not the "Back in" lines
  const std::vector<tread> reads = tokens_of(text);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "z");
}

TEST_F(ReadTest, PreprocessorTokens) {
  tscannerfile& s = open_text(
      "$FF + 'it''s' , NOT AND x <> <= >= < > = 1.5 2e3 7 ( ) * / - [ ] . DIV SHL shr in MOD "
      "or xor &17 &name %11 }");
  // Names come back in capitals and numbers with their prefix. NOT is an ordinary identifier here,
  // whereas AND, OR, DIV and the like arrive as operators in either case.
  const std::vector<std::pair<ttoken, std::string>> expected = {
      {_INTCONST, "$FF"}, {_PLUS, ""},       {_CSTRING, "it's"}, {_COMMA, ""},
      {_ID, "NOT"},       {_OP_AND, "NOT"},  {_ID, "X"},         {_NE, ""},
      {_LTE, ""},         {_GTE, ""},        {_LT, ""},          {_GT, ""},
      {_EQ, ""},          {_REALNUMBER, "1.5"}, {_REALNUMBER, "2E3"}, {_INTCONST, "7"},
      {_LKLAMMER, ""},    {_RKLAMMER, ""},   {_STAR, ""},        {_SLASH, ""},
      {_MINUS, ""},       {_LECKKLAMMER, ""}, {_RECKKLAMMER, ""}, {_POINT, ""},
      {_OP_DIV, ""},      {_OP_SHL, ""},     {_OP_SHR, ""},      {_OP_IN, ""},
      {_OP_MOD, ""},      {_OP_OR, ""},      {_OP_XOR, ""},      {_INTCONST, "&17"},
      {_ID, "NAME"},      {_INTCONST, "%11"},
  };
  // Symbols have no text, so their rows leave it empty and preproc_pattern is not looked at for
  // them.
  for (const auto& [token, text] : expected) {
    SCOPED_TRACE(token_table[token].text);
    EXPECT_EQ(s.read_preproc_token(), token);
    // The text of the last identifier, number or string.
    if (!text.empty() && token != _OP_AND) {
      EXPECT_EQ(s.preproc_pattern, text);
    }
  }
  EXPECT_EQ(s.read_preproc_token(), _END);
  // The closing brace is reported as _END but not consumed, so asking again gives _END again and
  // the directive's caller can still find the brace.
  EXPECT_EQ(s.current_char, '}');
  EXPECT_EQ(s.read_preproc_token(), _END);
}

TEST_F(ReadTest, PreprocessorTokensAtTheEndAndInError) {
  tscannerfile& s = open_text("`x`");
  EXPECT_EQ(s.read_preproc_token(), NOTOKEN);
  EXPECT_EQ(s.current_char, '`');
  // The mode is changed under the same scanner. The backquote was refused without being consumed,
  // so the next read starts from it and now finds a string.
  active_settings.mode_switch_set = delphi_mode;
  EXPECT_EQ(s.read_preproc_token(), _CSTRING);
  EXPECT_EQ(s.preproc_pattern, "x");
  EXPECT_EQ(s.read_preproc_token(), _EOF);

  // "1.x" has no digit behind the point, and unlike in ordinary source text the number is not
  // ended before it: the point makes it fatal.
  for (const std::string text : {"1.x", "#", ":"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_TRUE(aborts([&] { open_text(text).read_preproc_token(); }));
    EXPECT_EQ(messages.count_of(msg_scan_illegal_character), 1);
  }
}

// A doubled quote stands for one quote. A text of 300 characters is cut to 255 with a warning, but
// read up to its closing quote, so that "x" is what follows.
TEST_F(ReadTest, QuotedTextForDirectives) {
  tscannerfile& s = open_text("'a''b' " + std::string("'") + std::string(300, 'z') + "' x");
  std::string text;
  s.read_quoted_text(text);
  EXPECT_EQ(text, "a'b");
  s.skip_space();
  s.read_quoted_text(text);
  EXPECT_EQ(text, std::string(255, 'z'));
  EXPECT_EQ(messages.count_of(msg_scan_constant_strings_cannot_be_longer_than), 1);
  s.skip_space();
  s.read_quoted_text(text);
  // Without a quote at the current character the result is empty, the old content of text is
  // replaced and nothing is consumed.
  EXPECT_EQ(text, "");
  EXPECT_EQ(s.current_char, 'x');

  // A line break before the closing quote is fatal. The call opens a new scanner, so s is no
  // longer valid after it.
  EXPECT_TRUE(aborts([&] { open_text("'open\n'").read_quoted_text(text); }));
  EXPECT_EQ(messages.count_of(msg_scan_string_exceeds_line), 1);
}

TEST_F(ReadTest, NumbersAndNamesForDirectives) {
  struct tcase {
    std::string text;
    int32_t value;
    int64_t value64;
  };
  // "&17" is octal, 8 + 7 = 15. The 32-bit reader gives 0 for 4294967295 but -1 for $FFFFFFFF,
  // whose bits it keeps. The 64-bit reader gives 4294967295 for both, and a number too large even
  // for it becomes 0.
  for (const tcase& c : {tcase{"$FF", 255, 255}, tcase{"%101", 5, 5}, tcase{"&17", 15, 15},
                         tcase{"123", 123, 123}, tcase{"4294967295", 0, 4294967295LL},
                         tcase{"$FFFFFFFF", -1, 4294967295LL}, tcase{"$", 0, 0},
                         tcase{"99999999999999999999", 0, 0}}) {
    SCOPED_TRACE(c.text);
    // The text is opened anew for each reader because the first one uses up the digits.
    EXPECT_EQ(open_text(c.text).read_value(), c.value);
    EXPECT_EQ(open_text(c.text).read_value64(), c.value64);
  }
  tscannerfile& s = open_text("abc_1 rest");
  // The name is returned in capitals, and the blank that ended it stays current for whatever the
  // directive reads next.
  EXPECT_EQ(s.read_id(), "ABC_1");
  EXPECT_EQ(s.current_char, ' ');
}

}  // namespace
}  // namespace scanner_test
