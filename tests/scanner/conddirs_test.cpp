// The conditional-compilation directives (IF, IFDEF, IFNDEF, IFOPT, ELSEIF,
// ELSE, ENDIF, IFEND and the Mac-mode IFC, ELIFC, ELSEC, ENDC), read by the
// scanner as they stand in a source file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "directive_fixture.h"
#include "symbols/predefmacros.h"

namespace scanner_test {
namespace {

class ConditionalDirectiveTest : public DirectiveTest {
protected:
  void SetUp() override {
    DirectiveTest::SetUp();
    clear_predefined_macros();
    define_predefined_macro("WASI");
    active_settings.local_switch_set.exclude(cs_legacyifend);
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.include(cs_check_io);
  }
  void TearDown() override {
    DirectiveTest::TearDown();
    clear_predefined_macros();
  }
  // Errors and warnings shown, by number, in order.
  std::vector<int32_t> problems() const {
    std::vector<int32_t> result;
    for (const trecordedmessage& m : messages.messages)
      if (m.number == 2009 || m.number == 2019 || m.number == 2021 || m.number == 2052 ||
          m.number == 2072 || m.number == 2107 || m.number == 2108 || m.number == 4001)
        result.push_back(m.number);
    return result;
  }
};

struct tcondcase {
  std::string text;
  strings tokens;
  std::vector<int32_t> problems;
};

class CondTest : public ConditionalDirectiveTest {
protected:
  // Each text scanned from a fresh scanner: its tokens and problems, and no
  // level left open.
  void check(const std::vector<tcondcase>& cases) {
    for (const tcondcase& c : cases) {
      SCOPED_TRACE(c.text);
      messages.clear();
      EXPECT_EQ(scan(c.text), c.tokens);
      EXPECT_EQ(problems(), c.problems);
      EXPECT_EQ(scanner->conditional_stack, nullptr);
    }
  }
};

TEST_F(CondTest, IfdefAndIfndefFollowTheMacros) {
  check({
      {"{$IFDEF WASI} a {$ELSE} b {$ENDIF} c", {"a", "c"}, {}},
      {"{$IFDEF wasi} a {$ENDIF} c", {"a", "c"}, {}},
      {"{$IFDEF NOPE} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {}},
      {"{$IFNDEF NOPE} a {$ELSE} b {$ENDIF} c", {"a", "c"}, {}},
      {"{$IFNDEF WASI} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {}},
      // A macro defined in the text counts from there on.
      {"{$IFDEF LATE} a {$ENDIF} {$DEFINE LATE} {$IFDEF LATE} b {$ENDIF}", {"b"}, {}},
      {"{$DEFINE GONE} {$UNDEF GONE} {$IFDEF GONE} a {$ELSE} b {$ENDIF}", {"b"}, {}},
      // Nesting: an inner level in rejected text is skipped whole, its
      // ELSE included.
      {"{$IFDEF NOPE} {$IFDEF WASI} a {$ELSE} b {$ENDIF} c {$ELSE} d {$ENDIF} e", {"d", "e"}, {}},
      {"{$IFDEF WASI} {$IFNDEF WASI} a {$ELSE} b {$ENDIF} c {$ELSE} d {$ENDIF} e",
       {"b", "c", "e"},
       {}},
      // Parenthesis-star directives and the Turbo end word.
      {"(*$IFDEF WASI*) a (*$ELSE*) b (*$IFEND*) c", {"a", "c"}, {}},
      // Without a name: error 2019; IFDEF rejects, IFNDEF negates.
      {"{$IFDEF} a {$ENDIF} c", {"c"}, {2019}},
      {"{$IFNDEF} a {$ENDIF} c", {"a", "c"}, {2019}},
      // An end or else without an open level.
      {"a {$ENDIF} b", {"a", "b"}, {2021}},
      {"a {$ELSE} b", {"a", "b"}, {2021}},
      {"{$IFDEF WASI} a {$ELSE} b {$ELSE} c {$ENDIF} d", {"a", "d"}, {2021}},
  });
}

TEST_F(CondTest, IfTakesBooleanExpressions) {
  check({
      {"{$IF DEFINED(WASI)} a {$ELSE} b {$ENDIF} c", {"a", "c"}, {}},
      {"{$IF DEFINED(NOPE) OR NOT DEFINED(WASI)} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {}},
      {"{$IF 1 + 1 = 2} a {$ELSE} b {$IFEND} c", {"a", "c"}, {}},
      // Integers 0 and 1 count as booleans.
      {"{$IF 1} a {$ENDIF} c", {"a", "c"}, {}},
      {"{$IF 0} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {}},
      // Anything else is error 2072 and a rejected level.
      {"{$IF 2} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {2072}},
      {"{$IF 'text'} a {$ENDIF} c", {"c"}, {2072}},
      // ELSEIF: the first true branch is taken, the others are not.
      {"{$IF 0} a {$ELSEIF 1} b {$ELSEIF 1} c {$ELSE} d {$ENDIF} e", {"b", "e"}, {}},
      {"{$IF 0} a {$ELSEIF 0} b {$ELSEIF 1=1} c {$ELSE} d {$ENDIF} e", {"c", "e"}, {}},
      {"{$IF 0} a {$ELSEIF 0} b {$ELSE} d {$ENDIF} e", {"d", "e"}, {}},
      {"{$IF 1} a {$ELSEIF 1} b {$ELSE} d {$ENDIF} e", {"a", "e"}, {}},
      // A non-boolean ELSEIF is an error and a rejected branch.
      {"{$IF 0} a {$ELSEIF 5} b {$ELSE} d {$ENDIF} e", {"d", "e"}, {2072}},
      // ELSEIF after IFDEF.
      {"{$IFDEF NOPE} a {$ELSEIF DEFINED(WASI)} b {$ENDIF} e", {"b", "e"}, {}},
      // Conditions in rejected text are not evaluated: no error from them.
      {"{$IF 0} {$IF 2} a {$ELSEIF 'x'} b {$ENDIF} {$ENDIF} e", {"e"}, {}},
  });
}

TEST_F(CondTest, IfoptReadsTheSwitchState) {
  check({
      {"{$IFOPT R+} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {}},
      {"{$IFOPT R-} a {$ELSE} b {$ENDIF} c", {"a", "c"}, {}},
      {"{$IFOPT I+} a {$ELSE} b {$ENDIF} c", {"a", "c"}, {}},
      // A switch set earlier in the text counts at once.
      {"{$R+} {$IFOPT R+} a {$ELSE} b {$ENDIF} {$R-} c", {"a", "c"}, {}},
      // The state word after blanks.
      {"{$IFOPT R OFF} a {$ENDIF} c", {"a", "c"}, {}},
      // A long switch name: warning 2009, rejected.
      {"{$IFOPT RANGECHECKS+} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {2009}},
      // No state: error 2052 from reading it, then 2019; rejected.
      {"{$IFOPT R} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {2052, 2019}},
      {"{$IFOPT R MAYBE} a {$ENDIF} c", {"c"}, {2052, 2019}},
  });
}

TEST_F(CondTest, LegacyEndCheckMatchesEndToOpening) {
  active_settings.local_switch_set.include(cs_legacyifend);
  check({
      // Matching ends are quiet.
      {"{$IFDEF WASI} a {$ENDIF} {$IF 1} b {$IFEND} c", {"a", "b", "c"}, {}},
      {"{$IFNDEF WASI} a {$ELSE} b {$ENDIF} c", {"b", "c"}, {}},
      {"{$IF 0} a {$ELSEIF 1} b {$ELSE} d {$IFEND} e", {"b", "e"}, {}},
      // Mismatches are errors, and the level is closed all the same.
      {"{$IF 1} a {$ENDIF} c", {"a", "c"}, {2108}},
      {"{$IFDEF NOPE} a {$ELSE} b {$IFEND} c", {"b", "c"}, {2107}},
      {"{$IFOPT R-} a {$ENDIF} c", {"a", "c"}, {2108}},
      {"{$IFOPT R-} a {$IFEND} c", {"a", "c"}, {2107}},
      // A mismatched end inside rejected text is checked as well.
      {"{$IFDEF NOPE} {$IF 1} a {$ENDIF} {$ENDIF} c", {"c"}, {2108}},
      // Without an open level only 2021 is given.
      {"a {$IFEND} b", {"a", "b"}, {2021}},
  });
  // With the switch off any end closes any level.
  active_settings.local_switch_set.exclude(cs_legacyifend);
  check({
      {"{$IF 1} a {$ENDIF} {$IFDEF WASI} b {$IFEND} {$IFOPT R-} c {$ENDIF}", {"a", "b", "c"}, {}},
  });
}

TEST_F(CondTest, MacModeWords) {
  active_settings.mode_switch_set = macpas_mode;
  check({
      {"{$IFC DEFINED WASI} a {$ELSEC} b {$ENDC} c", {"a", "c"}, {}},
      {"{$IFC 0} a {$ELIFC 1} b {$ELSEC} d {$ENDC} e", {"b", "e"}, {}},
      {"{$IFC 0} a {$ELIFC 0} b {$ELSEC} d {$ENDIF} e", {"d", "e"}, {}},
  });
}

TEST_F(CondTest, LevelMessagesNameTheCondition) {
  scan("{$IFDEF WASI} a {$ELSE} b {$ENDIF} {$IF 1=1} {$ENDIF} {$IFOPT R+} {$ENDIF} {$IFNDEF X} {$ENDIF}");
  EXPECT_EQ(messages.texts_of(2034), strings{"IFDEF WASI found, accepted"});
  EXPECT_EQ(messages.texts_of(2038), strings{"ELSE WASI found, rejected"});
  // A boolean condition is named by its value: 1 for true.
  EXPECT_EQ(messages.texts_of(2036), strings{"IF 1 found, accepted"});
  EXPECT_EQ(messages.texts_of(2035), strings{"IFOPT R found, rejected"});
  EXPECT_EQ(messages.texts_of(2037), strings{"IFNDEF X found, accepted"});
  EXPECT_EQ(messages.texts_of(2033), (strings{"ENDIF WASI found", "ENDIF 1 found", "ENDIF R found",
                                     "ENDIF X found"}));
}

TEST_F(CondTest, TheEndOfTheFileInsideAnElseifConditionEndsTheDirective) {
  // Reading the condition meets the end of the file, which reports and
  // closes the open levels; the directive then uses none of them.
  for (const std::string text : {"{$IF}{$ELSEIF", "{$IF 0}{$ELSEIF 1", "{$IF 0}{$ELSEIF",
                                 "{$IFDEF NO}{$IF 1}{$ELSEIF 1"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_TRUE(aborts([&] { scan(text); }));
    EXPECT_EQ(scanner->conditional_stack, nullptr);
    EXPECT_GE(messages.count_of(2017), 1);
    EXPECT_EQ(messages.count_of(2000), 1);  // the end of the file, once
  }
}

}  // namespace
}  // namespace scanner_test
