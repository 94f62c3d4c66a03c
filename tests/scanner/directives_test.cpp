// The directive tables, the dispatch of directive comments (names, switch
// lists, names not registered) and the argument readers of handlers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directive_fixture.h"

namespace scanner_test {
namespace {

// Feeds short source texts to the scanner and compares three results: the tokens returned, the
// messages recorded by number, and the strings that test handlers push into `handled`. The mode in
// `active_settings` decides which of the two directive tables a name is looked up in. The first
// test rebuilds both tables without the test entries, and the last runs with no tables at all; the
// others rely on test directives such as NOTE, TEXT and STATE. Since `handled` and `messages` keep
// growing from scan to scan, a test that loops over cases clears what it compares before each one.
TEST_F(DirectiveTest, TheScannersOwnDirectivesAreRegisteredPerMode) {
  struct tentry {
    const char* name;
    tdirectivemode mode;
    bool conditional;
    tdirectiveproc handler;
  };
  const std::vector<tentry> entries = {
      {"I", directive_all, false, directive_include},
      {"DEFINE", directive_all, false, directive_define},
      {"UNDEF", directive_all, false, directive_undef},
      {"IF", directive_all, true, directive_if},
      {"IFDEF", directive_all, true, directive_ifdef},
      {"IFNDEF", directive_all, true, directive_ifndef},
      {"ELSE", directive_all, true, directive_else},
      {"ELSEIF", directive_all, true, directive_elseif},
      {"ENDIF", directive_all, true, directive_endif},
      {"INCLUDE", directive_turbo, false, directive_include},
      {"LIBPREFIX", directive_turbo, false, directive_libprefix},
      {"LIBSUFFIX", directive_turbo, false, directive_libsuffix},
      {"EXTENSION", directive_turbo, false, directive_extension},
      {"IFEND", directive_turbo, true, directive_ifend},
      {"IFOPT", directive_turbo, true, directive_ifopt},
      {"SETC", directive_mac, false, directive_setc},
      {"DEFINEC", directive_mac, false, directive_definec},
      {"UNDEFC", directive_mac, false, directive_undef},
      {"IFC", directive_mac, true, directive_if},
      {"ELSEC", directive_mac, true, directive_else},
      {"ELIFC", directive_mac, true, directive_elseif},
      {"ENDC", directive_mac, true, directive_endif},
  };
  // The tables as they are at compiler start, without the test entries.
  init_directive_tables();
  // The mode of an entry says which table must hold it and also which must not: IFOPT, a turbo
  // entry, has to be found in the turbo table and be absent from the mac one, while a
  // `directive_all` entry has to be in both.
  for (const tentry& e : entries) {
    SCOPED_TRACE(e.name);
    tdirectiveitem* turbo = turbo_directives->lookup(e.name);
    tdirectiveitem* mac = mac_directives->lookup(e.name);
    EXPECT_EQ(turbo != nullptr, e.mode != directive_mac);
    EXPECT_EQ(mac != nullptr, e.mode != directive_turbo);
    for (tdirectiveitem* item : {turbo, mac}) {
      // A null item is no failure at this point, because the two checks above have already
      // compared presence with the mode.
      if (item == nullptr) continue;
      EXPECT_EQ(item->is_conditional, e.conditional);
      EXPECT_EQ(item->handler, e.handler);
      EXPECT_EQ(item->name(), e.name);
    }
  }
  // The totals catch an entry that is registered but not listed above. Nine names are in both
  // tables; six more for turbo give 15, and seven more for mac give 16. A new directive needs both
  // a line in the list and a new total here.
  EXPECT_EQ(turbo_directives->count(), 15);
  EXPECT_EQ(mac_directives->count(), 16);

  // The lookup follows the Mac mode switch.
  active_settings.mode_switch_set = macpas_mode;
  EXPECT_EQ(find_directive("INCLUDE"), nullptr);
  EXPECT_NE(find_directive("ENDC"), nullptr);
  active_settings.mode_switch_set = default_mode;
  EXPECT_NE(find_directive("INCLUDE"), nullptr);
  EXPECT_EQ(find_directive("ENDC"), nullptr);
  // Names are stored in upper case and looked up exactly.
  EXPECT_EQ(find_directive("include"), nullptr);

  // Teardown has to reset both pointers to null, and a lookup afterwards has to answer null
  // instead of reaching into a table that is gone.
  done_directive_tables();
  EXPECT_EQ(turbo_directives, nullptr);
  EXPECT_EQ(mac_directives, nullptr);
  EXPECT_EQ(find_directive("I"), nullptr);
}

// Adding the same name twice raises no failure, but the lookup keeps finding the first entry, so a
// handler cannot be replaced by registering its name again.
TEST_F(DirectiveTest, ASecondRegistrationOfANameIsNeverFound) {
  add_directive("TWICE", directive_all, [] { handled.push_back("first"); });
  add_directive("TWICE", directive_all, [] { handled.push_back("second"); });
  EXPECT_EQ(scan("{$TWICE}x"), strings{"x"});
  EXPECT_EQ(handled, strings{"first"});
}

// A handler reads only as much of the comment as it wants. Whatever it leaves, including nested
// braces and line ends, must be skipped up to the real end of the comment, or it would turn up
// among the tokens.
TEST_F(DirectiveTest, DirectivesRunTheirHandlerAndTheRestOfTheCommentIsSkipped) {
  struct tcase {
    std::string text;
    strings handled;
    strings tokens;
  };
  const std::vector<tcase> cases = {
      {"a {$NOTE X more words} b", {"X"}, {"a", "b"}},
      {"a (*$NOTE X more words*) b", {"X"}, {"a", "b"}},
      {"{$note lower}b", {"LOWER"}, {"b"}},
      // A parenthesis-star comment whose text ends in two stars.
      {"(*$NOTE X **) b", {"X"}, {"b"}},
      // Nested braces in the rest belong to the comment (nested comments on).
      {"{$NOTE X {inner} tail} b", {"X"}, {"b"}},
      // The rest spans lines.
      {"{$NOTE X\n more\n} b", {"X"}, {"b"}},
      // The scanner's own directives: DEFINE reads the name, IFDEF takes
      // its branch and skips the ELSE branch, and the empty include file
      // adds no token.
      {"{$DEFINE X more} {$IFDEF X} a {$ELSE} b {$ENDIF} (*$I file.inc*) c",
       {},
       {"a", "c"}},
  };
  // The file has to exist for `$I` to open it, and it is empty so that the expected tokens come
  // from the main text alone.
  write_in_folder("file.inc", "");
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    handled.clear();
    // Clearing for each case means that after the loop only the messages of the last case are
    // left, and the check of the 2032 texts below depends on that. The case with the scanner's own
    // directives must therefore stay last.
    messages.clear();
    EXPECT_EQ(scan(c.text), c.tokens);
    EXPECT_EQ(handled, c.handled);
    // 2042 reports a name that is not registered and 2009 an empty one; neither may appear for a
    // directive that ran.
    EXPECT_EQ(messages.count_of(2042), 0);
    EXPECT_EQ(messages.count_of(2009), 0);
  }
  // Each named directive is reported as handled.
  EXPECT_EQ(messages.texts_of(2032),
            (strings{"Handling switch \"$DEFINE\"", "Handling switch \"$IFDEF\"",
                     "Handling switch \"$ELSE\"", "Handling switch \"$ENDIF\"",
                     "Handling switch \"$I\""}));
}

TEST_F(DirectiveTest, TheLineAfterADirectiveIsCounted) {
  tscannerfile& s = open_active("{$NOTE X\n\n} a\nb");
  std::vector<tread> reads = read_all(s);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].line, 3);
  EXPECT_EQ(reads[0].column, 3);
  EXPECT_EQ(reads[1].line, 4);
}

// A letter followed by a sign is a switch, and a comma carries the list on. Words after a space
// are skipped without a message, as `trailing words` shows.
TEST_F(DirectiveTest, SwitchListsAreHandledLetterByLetter) {
  struct tcase {
    std::string text;
    tmodeswitches mode;
    strings switches;  // the texts of message 2032
    strings illegal;   // the texts of warning 2042
    strings tokens;
  };
  // The reported text has a dollar sign and an upper-case letter for each switch, whatever the
  // source looks like: `{$r+,q-}` is reported as `$R+` and `$Q-`.
  const auto switch_text = [](const char* s) { return std::string("Handling switch \"") + s + "\""; };
  const auto illegal_text = [](const char* s) {
    return std::string("Illegal compiler directive \"") + s + "\"";
  };
  const std::vector<tcase> cases = {
      {"{$R+} a", default_mode, {switch_text("$R+")}, {}, {"a"}},
      {"{$R+,I-} a", default_mode, {switch_text("$R+"), switch_text("$I-")}, {}, {"a"}},
      {"{$r+,q-,h+ trailing words} a",
       default_mode,
       {switch_text("$R+"), switch_text("$Q-"), switch_text("$H+")},
       {},
       {"a"}},
      {"{$R+,$I-} a", default_mode, {switch_text("$R+"), switch_text("$I-")}, {}, {"a"}},
      // Only the default mode allows a dollar sign inside the list.
      {"{$R+,$I-} a", tp_mode, {switch_text("$R+")}, {illegal_text("$$")}, {"a"}},
      {"{$R+,} a", default_mode, {switch_text("$R+")}, {illegal_text("$}")}, {"a"}},
      // The list ends at the star of the closing star-parenthesis.
      {"(*$R+*) a", default_mode, {switch_text("$R+")}, {}, {"a"}},
      {"(*$R+,I-*) a", default_mode, {switch_text("$R+"), switch_text("$I-")}, {}, {"a"}},
      // A name after a comma that is no switch is run as a directive.
      {"{$R+,NOTE X} a", default_mode, {switch_text("$R+"), switch_text("$NOTE")}, {}, {"a"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    // The mode is set for each case, since the tp_mode of one case would otherwise stay in force
    // for those after it.
    active_settings.mode_switch_set = c.mode;
    EXPECT_EQ(scan(c.text), c.tokens);
    EXPECT_EQ(messages.texts_of(2032), c.switches);
    EXPECT_EQ(messages.texts_of(2042), c.illegal);
  }
}

// `$FOO` on two lines and `$foo` count as one name, because names are compared in upper case. The
// comments are skipped each time, so all three tokens still arrive.
TEST_F(DirectiveTest, AnUnknownNameIsReportedOncePerScanner) {
  EXPECT_EQ(scan("{$FOO} a\n  {$FOO more text} b {$foo} c"), (strings{"a", "b", "c"}));
  ASSERT_EQ(messages.texts_of(2042), strings{"Illegal compiler directive \"$FOO\""});
  // Reported where the directive is.
  const trecordedmessage* m = messages.first_of(2042);
  EXPECT_EQ(m->position.line, 1);
  EXPECT_EQ(m->position.column, 2);
  // Message 2032 is kept for directives that are really handled; an unknown name must not produce
  // it.
  EXPECT_EQ(messages.count_of(2032), 0);

  // The next scanner (the next module) reports it again.
  messages.clear();
  EXPECT_EQ(scan("{$FOO} a"), strings{"a"});
  EXPECT_EQ(messages.count_of(2042), 1);
}

// `{$Q 1}` has no sign after the letter, so Q is looked up as a name, not found and reported.
// Having been reported must not stop `{$Q+}` from being taken as a switch later in the same
// scanner.
TEST_F(DirectiveTest, ALetterReportedAsADirectiveStillWorksAsASwitch) {
  EXPECT_EQ(scan("{$Q 1} {$Q+} a"), strings{"a"});
  EXPECT_EQ(messages.texts_of(2042), strings{"Illegal compiler directive \"$Q\""});
  EXPECT_EQ(messages.texts_of(2032), strings{"Handling switch \"$Q+\""});
}

// The name is empty when the dollar sign is followed by something other than a letter, here a
// space, a digit, a star or a brace. That gives 2009 instead of 2042, and the NOTE after the space
// is not run.
TEST_F(DirectiveTest, AnEmptyNameIsAnIllegalSwitch) {
  for (const std::string text : {"{$ NOTE X} a", "{$1} a", "(*$*) a", "{$} a"}) {
    SCOPED_TRACE(text);
    messages.clear();
    handled.clear();
    EXPECT_EQ(scan(text), strings{"a"});
    EXPECT_EQ(messages.texts_of(2009), strings{"Illegal compiler switch \"$\""});
    EXPECT_TRUE(handled.empty());
  }
}

// Only macpas_mode selects the mac table; the default, tp and delphi modes used here share the
// turbo one. A name from the other table is reported like any unknown name.
TEST_F(DirectiveTest, TheModeChoosesTheTable) {
  struct tcase {
    tmodeswitches mode;
    std::string text;
    strings handled;
    strings illegal;
  };
  const std::vector<tcase> cases = {
      {default_mode, "{$SETC X := 1}", {}, {"$SETC"}},
      {default_mode, "{$IFEND}", {}, {}},
      {macpas_mode, "{$IFEND}", {}, {"$IFEND"}},
      {macpas_mode, "{$SETC X := 1}{$IFC X}{$ENDC}", {}, {}},
      {macpas_mode, "{$INCLUDE x}{$I x}", {}, {"$INCLUDE"}},
      {tp_mode, "{$INCLUDE x}{$I x}", {}, {}},
      {macpas_mode, "{$MACONLY}{$TURBOONLY}{$NOTE X}", {"MACONLY", "X"}, {"$TURBOONLY"}},
      {delphi_mode, "{$MACONLY}{$TURBOONLY}{$NOTE X}", {"TURBOONLY", "X"}, {"$MACONLY"}},
  };
  // What the include directives find.
  write_in_folder("x.inc", "");
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    handled.clear();
    active_settings.mode_switch_set = c.mode;
    // The tokens are not compared, and of the messages only 2042 is. What else an `$IFEND` without
    // an open `$IF` may cause is left out of this test.
    scan(c.text + " a");
    EXPECT_EQ(handled, c.handled);
    strings illegal;
    for (const std::string& name : c.illegal) illegal.push_back("Illegal compiler directive \"" + name + "\"");
    EXPECT_EQ(messages.texts_of(2042), illegal);
  }
}

TEST_F(DirectiveTest, TheCommentTextReaders) {
  struct tcase {
    std::string text;
    std::string plain;        // read_comment_text without braces
    std::string with_braces;  // and with them
  };
  // Kept braces include the comment's closing brace.
  const std::vector<tcase> cases = {
      {"{$TEXT hello world} z", "hello world", "hello world}"},
      {"{$TEXT a {b} c} z", "a b c", "a {b} c}"},
      {"{$TEXT a {b {c}} d} z", "a b c d", "a {b {c}} d}"},
      {"(*$TEXT a*b**) z", "a*b*", "a*b*"},
      {"(*$TEXT a } { b*) z", "a   b", "a } { b"},
      {"{$TEXT a\r\nb\nc} z", "abc", "abc}"},
      {"{$TEXT} z", "", "}"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    handled.clear();
    EXPECT_EQ(scan(c.text), strings{"z"});
    std::string braced = c.text;
    // The first `TEXT` in each case is the directive name, so replacing it turns the same argument
    // into a call of another reader without touching the text to be read.
    braced.replace(braced.find("TEXT"), 4, "TEXTB");
    EXPECT_EQ(scan(braced), strings{"z"});
    std::string long_form = c.text;
    long_form.replace(long_form.find("TEXT"), 4, "LONGTEXT");
    EXPECT_EQ(scan(long_form), strings{"z"});
    // The three scans push their results in the order TEXT, TEXTB, LONGTEXT. For `a {b} c` that is
    // `a b c`, then `a {b} c}`, then `a b c` again, as the long reader drops braces just like the
    // short one.
    EXPECT_EQ(handled, (strings{c.plain, c.with_braces, c.plain}));
  }

  // Without nested comments the first closing brace ends the text.
  active_settings.mode_switch_set = tp_mode;
  handled.clear();
  EXPECT_EQ(scan("{$TEXTB a {b} c z"), (strings{"c", "z"}));
  EXPECT_EQ(handled, strings{"a {b}"});
}

// The short reader keeps the first 255 of the 300 characters but goes on reading to the closing
// brace; otherwise the other 45 would come out as a token before `z`. The long reader returns all
// 300.
TEST_F(DirectiveTest, TheShortCommentTextKeeps255Characters) {
  const std::string text(300, 'x');
  handled.clear();
  EXPECT_EQ(scan("{$TEXT " + text + "} z"), strings{"z"});
  EXPECT_EQ(scan("{$LONGTEXT " + text + "} z"), strings{"z"});
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[0], text.substr(0, 255));
  EXPECT_EQ(handled[1], text);
}

TEST_F(DirectiveTest, TheCommentTextEndsTheCompilationAtTheEndOfTheFile) {
  // The star at the end of the second text has no parenthesis after it, so it does not close the
  // comment. In the third text the end of the file is met after NOTE has read its word, while the
  // rest is being skipped.
  for (const std::string text : {"{$TEXT abc", "(*$TEXT abc *", "{$NOTE X abc"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_TRUE(aborts([&] { scan(text); }));
    EXPECT_EQ(messages.count_of(2000), 1);
  }
}

TEST_F(DirectiveTest, TheLongQuotedTextReader) {
  // 400 characters are more than the 255 at which the short comment reader stops, which shows that
  // this reader has no such limit.
  const std::string long_text(400, 'q');
  struct tcase {
    std::string text;
    std::string quoted;
  };
  const std::vector<tcase> cases = {
      {"{$QUOTE 'it''s'} z", "it's"},
      {"{$QUOTE ''} z", ""},
      {"{$QUOTE no quote} z", ""},
      {"{$QUOTE '" + long_text + "'} z", long_text},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    handled.clear();
    EXPECT_EQ(scan(c.text), strings{"z"});
    EXPECT_EQ(handled, strings{c.quoted});
  }
  messages.clear();
  // A quoted text has to end on its own line. The line end after `abc` gives message 2001 and
  // stops the compilation, although a quote follows on the next line.
  EXPECT_TRUE(aborts([&] { scan("{$QUOTE 'abc\ndef'} z"); }));
  EXPECT_EQ(messages.count_of(2001), 1);
}

// STATE accepts a sign, ON or OFF. STATED also accepts `*` and DEFAULT, both giving `*`, and
// reports a bad value as 2066 instead of 2052. STATEO takes a missing value as `+`, even with
// blanks before the closing brace, but still refuses a wrong word.
TEST_F(DirectiveTest, SwitchStates) {
  struct tcase {
    std::string text;
    // After an error this is the character right behind the directive name: a blank for `{$STATE
    // X}`, the closing brace for `{$STATE}`.
    char state;
    int32_t error;  // 0, 2052 or 2066
  };
  const std::vector<tcase> cases = {
      {"{$STATE+}", '+', 0},
      {"{$STATE-}", '-', 0},
      {"{$STATE ON}", '+', 0},
      {"{$STATE  off}", '-', 0},
      {"{$STATE\tON}", '+', 0},
      {"{$STATE ON more}", '+', 0},
      {"{$STATE X}", ' ', 2052},
      {"{$STATE}", '}', 2052},
      {"{$STATE*}", '*', 2052},
      {"{$STATE DEFAULT}", ' ', 2052},
      {"{$STATED+}", '+', 0},
      {"{$STATED OFF}", '-', 0},
      {"{$STATED*}", '*', 0},
      {"{$STATED DEFAULT}", '*', 0},
      {"{$STATED FOO}", ' ', 2066},
      {"{$STATED}", '}', 2066},
      {"{$STATEO}", '+', 0},
      {"{$STATEO   }", '+', 0},
      {"(*$STATEO*)", '+', 0},
      {"{$STATEO-}", '-', 0},
      {"{$STATEO OFF}", '-', 0},
      {"{$STATEO X}", ' ', 2052},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    handled.clear();
    messages.clear();
    EXPECT_EQ(scan(c.text + " z"), strings{"z"});
    EXPECT_EQ(handled, strings{std::string(1, c.state)});
    // Both numbers are counted for each case, so an error reported under the wrong one of the two
    // fails as well.
    EXPECT_EQ(messages.count_of(2052), c.error == 2052 ? 1 : 0);
    EXPECT_EQ(messages.count_of(2066), c.error == 2066 ? 1 : 0);
  }
}

TEST_F(DirectiveTest, ADirectiveInALineCommentIsNotRun) {
  EXPECT_EQ(scan("//$NOTE X\n//{$NOTE Y}\na"), strings{"a"});
  EXPECT_TRUE(handled.empty());
  // Both line comments hold a directive and neither runs it, but message 2031 is expected for just
  // one of them.
  EXPECT_EQ(messages.count_of(2031), 1);
}

// With both tables gone, even the registered NOTE counts as unknown. The comment must still be
// skipped to its end, so that `a` is the only token.
TEST_F(DirectiveTest, WithoutTablesEveryNameIsUnknown) {
  done_directive_tables();
  EXPECT_EQ(scan("{$NOTE X} a"), strings{"a"});
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(messages.texts_of(2042), strings{"Illegal compiler directive \"$NOTE\""});
}

}  // namespace
}  // namespace scanner_test
