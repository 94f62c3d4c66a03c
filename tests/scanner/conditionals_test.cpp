// Conditional levels (push, ELSE, ELSEIF, pop), the skipping of rejected
// text up to the next conditional directive, and the report of levels left
// open.  The conditional directives here are the test directives of the
// fixture (TIF, TIFDEF, TELSEIF, TELSE, TEND).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directive_fixture.h"

namespace scanner_test {
namespace {

using ConditionalTest = DirectiveTest;

TEST_F(ConditionalTest, BranchesTakenAndConditionsEvaluated) {
  struct tcase {
    std::string text;
    strings tokens;
    strings evaluated;
  };
  const std::vector<tcase> cases = {
      {"{$TIF YES} a {$TEND} b", {"a", "b"}, {"YES"}},
      {"{$TIF NO} a {$TEND} b", {"b"}, {"NO"}},
      {"{$TIFDEF NO} a {$TELSE} b {$TEND} c", {"b", "c"}, {"NO"}},
      {"{$TIFDEF YES} a {$TELSE} b {$TEND} c", {"a", "c"}, {"YES"}},
      // The first true branch is taken; later conditions are not evaluated.
      {"{$TIF N1} a {$TELSEIF Y2} b {$TELSEIF Y3} c {$TELSE} d {$TEND} e",
       {"b", "e"},
       {"N1", "Y2"}},
      {"{$TIF N1} a {$TELSEIF N2} b {$TELSEIF Y3} c {$TELSE} d {$TEND} e",
       {"c", "e"},
       {"N1", "N2", "Y3"}},
      {"{$TIF N1} a {$TELSEIF N2} b {$TELSE} d {$TEND} e", {"d", "e"}, {"N1", "N2"}},
      {"{$TIF Y1} a {$TELSEIF Y2} b {$TELSE} d {$TEND} e", {"a", "e"}, {"Y1"}},
      // Inside a rejected level nothing of a nested condition is read; its
      // ELSE stays rejected and its end closes it.
      {"{$TIF NO} {$TIF YES} a {$TELSE} b {$TEND} c {$TELSE} d {$TEND} e", {"d", "e"}, {"NO"}},
      {"{$TIF NO} {$TIF N2} a {$TELSEIF Y3} b {$TEND} {$TELSE} d {$TEND} e", {"d", "e"}, {"NO"}},
      {"{$TIF YES} {$TIF NO} a {$TELSE} b {$TEND} c {$TEND} e", {"b", "c", "e"}, {"YES", "NO"}},
      // The scanner's own conditional directives nest inside a rejected level.
      {"{$TIF NO} a {$IFDEF X} b {$ENDIF} c {$TEND} d", {"d"}, {"NO"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    evaluated.clear();
    messages.clear();
    EXPECT_EQ(scan(c.text), c.tokens);
    EXPECT_EQ(evaluated, c.evaluated);
    EXPECT_EQ(scanner->conditional_stack, nullptr);
    EXPECT_EQ(messages.count_of(2021), 0);
    EXPECT_EQ(messages.count_of(2017), 0);
  }
}

TEST_F(ConditionalTest, LevelMessages) {
  scan("{$TIFDEF NO} a {$TELSE} b {$TEND} {$TIF YES} {$TELSEIF YES2} {$TEND}");
  EXPECT_EQ(messages.texts_of(2034), strings{"IFDEF NO found, rejected"});
  EXPECT_EQ(messages.texts_of(2036), strings{"IF YES found, accepted"});
  EXPECT_EQ(messages.texts_of(2038),
            (strings{"ELSE NO found, accepted", "ELSE YES found, rejected"}));
  EXPECT_EQ(messages.texts_of(2033), (strings{"ENDIF NO found", "ENDIF YES found"}));
  // Skipped after the rejected IFDEF and after the ELSEIF of a taken IF.
  EXPECT_EQ(messages.texts_of(2039), (strings{"Skipping until...", "Skipping until..."}));
  // Each conditional directive run is reported as handled, the ones that
  // end the skipping included.
  EXPECT_EQ(messages.texts_of(2032),
            (strings{"Handling switch \"$TIFDEF\"", "Handling switch \"$TELSE\"",
                     "Handling switch \"$TEND\"", "Handling switch \"$TIF\"",
                     "Handling switch \"$TELSEIF\"", "Handling switch \"$TEND\""}));
}

TEST_F(ConditionalTest, UnbalancedDirectivesAreErrors) {
  struct tcase {
    std::string text;
    strings tokens;
  };
  const std::vector<tcase> cases = {
      {"{$TEND} a", {"a"}},
      {"{$TELSE} a", {"a"}},
      {"{$TELSEIF YES} a", {"a"}},
      // A second ELSE on one level: the level is unchanged (still accepted).
      {"{$TIF NO} a {$TELSE} b {$TELSE} c {$TEND} d", {"b", "c", "d"}},
      {"{$TIF NO} a {$TELSE} b {$TELSEIF YES} c {$TEND} d", {"b", "c", "d"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    EXPECT_EQ(scan(c.text), c.tokens);
    EXPECT_EQ(messages.texts_of(2021), strings{"ENDIF without IF(N)DEF"});
  }
}

TEST_F(ConditionalTest, OnlyRealDirectivesEndTheSkipping) {
  // Each text sits in a rejected branch that TEND ends: when the text
  // were taken for a directive, "b" would be read.
  const strings tricks = {
      "'{$TEND}' b",
      "'it''s {$TEND}' b",
      "// {$TEND}\n b",
      "{ {$TEND} } b",
      "{ $TEND} b",
      "{\n$TEND} b",
      "(* {$TEND} *) b",
      "(* (*$TEND*) *) b",
      "{ (*$TEND*) } b",
      "{ '{$TEND}' } b",
  };
  for (const std::string& trick : tricks) {
    SCOPED_TRACE(trick);
    messages.clear();
    EXPECT_EQ(scan("{$TIF NO} a " + trick + " {$TEND} c"), strings{"c"});
    EXPECT_EQ(messages.count_of(2021), 0);
    EXPECT_EQ(messages.count_of(2042), 0);
  }
}

TEST_F(ConditionalTest, DirectivesInRejectedTextAreIgnoredSilently) {
  EXPECT_EQ(scan("{$TIF NO} {$NOTE X} {$UNKNOWN} {$R+} {$} (*$NOTE Y*) a {$TEND} b"),
            strings{"b"});
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(messages.count_of(2042), 0);
  EXPECT_EQ(messages.count_of(2009), 0);
  // Only the two conditional directives were handled.
  EXPECT_EQ(messages.count_of(2032), 2);
}

TEST_F(ConditionalTest, EveryCommentFormEndsTheSkipping) {
  const strings forms = {
      "{$TIF NO} a (*$TEND*) c",
      "{$TIF NO} a (*$TEND trailing *) c",
      "(*$TIF NO*) a {$TEND} c",
      "(*$TIF NO*) a (*$TEND*) c",
      "{$TIF NO more text} a {$tend trailing {nested} text} c",
  };
  for (const std::string& text : forms) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan(text), strings{"c"});
  }
}

TEST_F(ConditionalTest, BacktickStringsInRejectedText) {
  active_settings.mode_switch_set = delphi_mode;
  EXPECT_EQ(scan("{$TIF NO} a `x\n{$TEND}\n``y` b {$TEND} c"), strings{"c"});
  // Without multi-line strings a backtick is an illegal character there too.
  active_settings.mode_switch_set = default_mode;
  messages.clear();
  EXPECT_TRUE(aborts([&] { scan("{$TIF NO} a `x` {$TEND} c"); }));
  EXPECT_EQ(messages.count_of(2002), 1);
}

TEST_F(ConditionalTest, LinesAreCountedWhileSkipping) {
  tscannerfile& s = open_active("{$TIF NO}\na 'str\n' { c\nd }\r\n(* e\n*) // f\n{$TEND} b\nz");
  const int32_t lines_before = compile_status.lines_compiled;
  std::vector<tread> reads = read_all(s);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].text, "b");
  EXPECT_EQ(reads[0].line, 7);
  EXPECT_EQ(reads[0].column, 9);
  EXPECT_EQ(reads[1].line, 8);
  EXPECT_EQ(compile_status.lines_compiled - lines_before, 7);
  // The skipping is reported at the end of the directive that began it.
  const trecordedmessage* skipping = messages.first_of(2039);
  ASSERT_NE(skipping, nullptr);
  EXPECT_EQ(skipping->position.line, 1);
}

TEST_F(ConditionalTest, RejectedTextAcrossManyBuffers) {
  // Far more than one 32 KB block of rejected text, with a line break pair
  // split across the ends of blocks somewhere.
  std::string rejected;
  for (int32_t i = 0; rejected.size() < 200000; ++i)
    rejected += "x := 'a{$TEND}' + y; { comment } (* more *) // $TEND\r\n";
  tscannerfile& s = open_active("{$TIF NO}\r\n" + rejected + "{$TEND} b");
  std::vector<tread> reads = read_all(s);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "b");
  std::size_t line_breaks = 1;
  for (std::size_t i = 0; i + 1 < rejected.size(); ++i)
    if (rejected[i] == '\r') ++line_breaks;
  EXPECT_EQ(reads[0].line, static_cast<int32_t>(line_breaks) + 1);
  EXPECT_EQ(messages.count_of(2021), 0);
}

TEST_F(ConditionalTest, LevelsOpenAtTheEndAreReported) {
  std::vector<tread> reads = read_all(open_active("{$TIF YES} a\n  {$TIFDEF YES2} b"));
  EXPECT_EQ(reads.size(), 2u);
  EXPECT_EQ(messages.texts_of(2017),
            (strings{"$ENDIF expected for $IFDEF YES2 defined in source.pas line 2",
                     "$ENDIF expected for $IF YES defined in source.pas line 1"}));
  EXPECT_EQ(scanner->conditional_stack, nullptr);
}

TEST_F(ConditionalTest, TheReportNamesTheKindAfterElse) {
  read_all(open_active("{$TIF NO} a\n{$TELSE} b"));
  EXPECT_EQ(messages.texts_of(2017),
            strings{"$ENDIF expected for $ELSE NO defined in source.pas line 2"});
}

TEST_F(ConditionalTest, TheEndOfTheFileWhileSkippingIsFatal) {
  for (const std::string text :
       {"{$TIF NO} a", "{$TIF NO} a { b", "{$TIF NO} a (* b", "{$TIF NO} a 'b"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_TRUE(aborts([&] { read_all(open_active(text)); }));
    // The open level first, then the end of the file.
    EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_fatal), (std::vector<int32_t>{2017, 2000}));
  }
}

TEST_F(ConditionalTest, AScannerFreedWithOpenLevelsFreesThem) {
  tscannerfile& s = open_active("{$TIF NO} a {$TELSE} b");
  s.read_next_token(true);
  ASSERT_NE(s.conditional_stack, nullptr);
  // No module has compiled: the levels go without a report.
  messages.clear();
  scanner.reset();
  EXPECT_EQ(messages.count_of(2017), 0);
}

}  // namespace
}  // namespace scanner_test
