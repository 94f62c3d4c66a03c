// The macro, include and output-name directives, read through a scanner
// as in a source file.

#include <cstdlib>
#include <filesystem>

#include "base/finput.h"
#include "base/globals.h"
#include "directive_fixture.h"
#include "scanner/macros.h"
#include "scanner/scanexpr.h"
#include "symbols/predefmacros.h"
#include "symbols/symconstsym.h"

namespace scanner_test {
namespace {

class MacroDirectiveTest : public DirectiveTest {
protected:
  void SetUp() override {
    DirectiveTest::SetUp();
    clear_predefined_macros();
  }
  void TearDown() override {
    DirectiveTest::TearDown();
    clear_predefined_macros();
  }

  void macros_on() { active_settings.module_switch_set.include(cs_support_macro); }

  static std::string value_of(const tmacro* m) { return std::string(m->value_text()); }

  // Scans the text and answers whether the compilation was ended.
  bool scan_aborts(const std::string& text) {
    return aborts([&] { scan(text); });
  }

  // The names the information fields and output-name directives read or set.
  tsavedglobal<std::optional<std::string>> saved_prefix{library_name_prefix};
  tsavedglobal<std::optional<std::string>> saved_suffix{library_name_suffix};
  tsavedglobal<std::string> saved_output{output_exe_name};
  tsavedglobal<std::string> saved_main{main_source_name};
  tsavedglobal<std::string> saved_date{date_text};
};

TEST_F(MacroDirectiveTest, DefineStoresTheValueUpToTheClosingBrace) {
  struct tcase {
    std::string text;
    bool macros;
    bool has_value;       // a text macro
    std::string value;
    std::vector<int32_t> messages;  // errors and warnings, in order
  };
  const std::vector<tcase> cases = {
      {"{$DEFINE DEBUG}", true, false, "", {}},
      {"{$define debug  }", true, false, "", {}},
      // Up to the brace, the trailing blank included.
      {"{$DEFINE DEBUG := 5 }", true, true, "5 ", {}},
      // Inner braces are counted and kept.
      {"{$DEFINE DEBUG:={a}b}", true, true, "{a}b", {}},
      {"{$DEFINE DEBUG:={a{b}}c}", true, true, "{a{b}}c", {}},
      // ":" without "=" ends the definition: defined without value.
      {"{$DEFINE DEBUG: 5}", true, false, "", {}},
      // An empty value: a text macro that expands to nothing.
      {"{$DEFINE DEBUG:=}", true, true, "", {}},
      // Macros off: the value is refused.
      {"{$DEFINE DEBUG:=1}", false, false, "", {2057}},
      {"{$DEFINE DEBUG 1}", false, false, "", {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    clear_predefined_macros();
    messages.clear();
    active_settings.module_switch_set.exclude(cs_support_macro);
    if (c.macros) macros_on();
    EXPECT_EQ(scan(c.text + " z"), strings{"z"});
    const tmacro* m = find_predefined_macro("DEBUG");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->is_defined);
    EXPECT_TRUE(m->is_used);
    EXPECT_FALSE(m->is_compile_time_variable);
    EXPECT_EQ(m->has_value, c.has_value);
    EXPECT_EQ(value_of(m), c.value);
    EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_warning), c.messages);
    EXPECT_EQ(messages.texts_of(3101), strings{"Macro defined: DEBUG"});
  }
}

TEST_F(MacroDirectiveTest, DefineErrors) {
  macros_on();
  // A reserved word is still entered, with error 2028.
  EXPECT_EQ(scan("{$DEFINE BEGIN:=X} z"), strings{"z"});
  EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_warning), (std::vector<int32_t>{2028}));
  ASSERT_NE(find_predefined_macro("BEGIN"), nullptr);
  EXPECT_EQ(value_of(find_predefined_macro("BEGIN")), "X");
  // A reserved word without value is no error.
  messages.clear();
  scan("{$DEFINE BEGIN} z");
  EXPECT_EQ(messages.count_of(2028), 0);
  // No name.
  for (const char* text : {"{$DEFINE} z", "{$DEFINE :=1} z", "{$UNDEF} z"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_EQ(scan(text), strings{"z"});
    EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_warning), (std::vector<int32_t>{2106}));
  }
}

TEST_F(MacroDirectiveTest, AValueOverTheBufferSizeIsFatal) {
  macros_on();
  const std::string fits(max_macro_value_length, 'a');
  EXPECT_FALSE(scan_aborts("{$DEFINE X:=" + fits + "} z"));
  EXPECT_EQ(find_predefined_macro("X")->value_length, max_macro_value_length);
  EXPECT_TRUE(scan_aborts("{$DEFINE X:=" + fits + "a} z"));
  EXPECT_EQ(messages.count_of(2029), 1);
  // A value that reaches the end of the file.
  messages.clear();
  EXPECT_TRUE(scan_aborts("{$DEFINE X:=abc"));
  EXPECT_EQ(messages.count_of(2000), 1);
}

TEST_F(MacroDirectiveTest, DefinedValuesExpandWithTheirOwnPositions) {
  macros_on();
  tscannerfile& s = open_active("{$DEFINE M:=\n  p q}\nM\n  r");
  const std::vector<tread> reads = read_all(s);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].text, "p");
  EXPECT_EQ(reads[1].text, "q");
  EXPECT_EQ(reads[2].text, "r");
  // The value starts on line 1; its "p" is on the value's second line.
  EXPECT_EQ(reads[0].line, 2);
  EXPECT_EQ(reads[2].line, 4);
  EXPECT_EQ(reads[2].column, 3);
  // Undefined again: the name is read as itself.
  EXPECT_EQ(scan("{$DEFINE M:=a}M{$UNDEF M}M"), (strings{"a", "M"}));
}

TEST_F(MacroDirectiveTest, UndefKeepsTheMacroObject) {
  EXPECT_EQ(scan("{$UNDEF NEVER} z"), strings{"z"});
  const tmacro* never = find_predefined_macro("NEVER");
  ASSERT_NE(never, nullptr);
  EXPECT_FALSE(never->is_defined);
  EXPECT_TRUE(never->is_used);
  EXPECT_EQ(messages.texts_of(3102), strings{"Macro undefined: NEVER"});

  macros_on();
  scan("{$DEFINE X:=1}{$UNDEF X} z");
  const tmacro* x = find_predefined_macro("X");
  EXPECT_FALSE(x->is_defined);
  EXPECT_FALSE(x->has_value);
  EXPECT_EQ(x->value_length, 0);
}

TEST_F(MacroDirectiveTest, MacModeSetcAndDefinec) {
  struct tcase {
    std::string text;
    bool has_value;  // a value is stored
    std::string value;
    std::vector<int32_t> messages;
  };
  const std::vector<tcase> cases = {
      // 1 and 0 count as booleans.
      {"{$SETC N := 1}", true, "TRUE", {}},
      {"{$SETC N := 0}", true, "FALSE", {}},
      {"{$SETC N = 2}", true, "2", {}},
      {"{$SETC N := -7}", true, "-7", {}},
      {"{$SETC N := false}", true, "FALSE", {}},
      // Neither boolean nor integer: error 2072, the text is kept.
      {"{$SETC N := 'a'}", true, "a", {2072}},
      // No "=", or nothing after it: an empty expression is an evaluation
      // error, its error value is neither boolean nor integer, and the text
      // is empty.
      {"{$SETC N 1}", false, "", {2018}},
      {"{$SETC N :=}", false, "", {2019, 2072, 2018}},
      // The value is a whole expression.
      {"{$SETC N := 2 * 3 + 1}", true, "7", {}},
      {"{$SETC N := 3 > 2}", true, "TRUE", {}},
  };
  active_settings.mode_switch_set = macpas_mode;
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    clear_predefined_macros();
    messages.clear();
    EXPECT_EQ(scan(c.text + " z"), strings{"z"});
    const tmacro* m = find_predefined_macro("N");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->is_defined);
    EXPECT_TRUE(m->is_compile_time_variable);
    EXPECT_FALSE(m->has_value);
    EXPECT_EQ(value_of(m), c.value);
    EXPECT_EQ(messages.count_of(3103), c.has_value ? 1 : 0);
    EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_warning), c.messages);
  }
  messages.clear();
  scan("{$SETC S := 'a'} z");
  EXPECT_EQ(messages.texts_of(2072),
            strings{"Compile time expression: Wanted Boolean, Integer but got " +
                    preproc_string_type->qualified_type_name() + " at SETC"});

  // DEFINEC always takes a value; UNDEFC undefines.
  macros_on();
  EXPECT_EQ(scan("{$DEFINEC X 5 y}X{$UNDEFC X}X"), (strings{"5", "y", "X"}));
  EXPECT_FALSE(find_predefined_macro("X")->is_defined);
}

// ---------------------------------------------------------------------------
// Include files

TEST_F(MacroDirectiveTest, IncludedTextIsReadInPlaceOfTheDirective) {
  write_in_folder("part.inc", "b\nc");
  tscannerfile& s = open_active("a {$I part.inc} d\n e");
  const std::vector<tread> reads = read_all(s);
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads[0].text, "a");
  EXPECT_EQ(reads[1].text, "b");
  EXPECT_EQ(reads[2].text, "c");
  EXPECT_EQ(reads[2].line, 2);
  // Back in the main file, right after the directive.
  EXPECT_EQ(reads[3].text, "d");
  EXPECT_EQ(reads[3].line, 1);
  EXPECT_EQ(reads[3].column, 17);
  EXPECT_EQ(reads[4].line, 2);
  EXPECT_EQ(s.include_depth, 0);
  ASSERT_EQ(messages.texts_of(2004).size(), 1u);
  EXPECT_EQ(messages.texts_of(2004)[0],
            "Start reading include file " + (folder / "part.inc").string());

  // The directive is the last thing of the file; the include file ends
  // without a line break.
  EXPECT_EQ(scan("a {$I part.inc}"), (strings{"a", "b", "c"}));
  EXPECT_EQ(scan("{$INCLUDE part.inc}{$I part.inc}"), (strings{"b", "c", "b", "c"}));
}

// A value that names its own macro and includes a file that names it again:
// each name in the include file once started a fresh count of expansions,
// so that the text was expanded, and the file included, 2^16 times.  The
// names there now belong to the expansion that opened the file.
TEST_F(MacroDirectiveTest, AnIncludeInAMacroValueCountsTowardItsExpansion) {
  macros_on();
  write_in_folder("again.inc", "{$DEFINE X:=(X{$I again.inc})}X");
  aborts([&] { scan("{$I again.inc}"); });
  EXPECT_LE(messages.texts_of(2004).size(), 64u);
  EXPECT_EQ(active_scanner()->macro_nesting, 0);
}

// The same when the directive's comment is left open in the value, so that
// the value has been read before the include begins: the names in the
// include file still belong to the expansion that opened it, and do not
// start a fresh one each time.
TEST_F(MacroDirectiveTest, AnIncludeOpenedAtTheEndOfAMacroValueCountsTowardItsExpansion) {
  macros_on();
  write_in_folder("again.inc", "{$DEFINE X:=X{$I again.inc}}X");
  aborts([&] { read_all(open_active("{$I again.inc}"), 20000); });
  EXPECT_LE(messages.texts_of(2004).size(), 64u);
}

TEST_F(MacroDirectiveTest, IncludeFileSearch) {
  write_in_folder("foo.pp", "pp");
  write_in_folder("bar.pas", "pas");
  write_in_folder("both.inc", "inc");
  write_in_folder("both.pp", "pp");
  write_in_folder("plain", "plain");
  write_in_folder("source.inc", "own");
  write_in_folder("with space.inc", "spaced");
  std::filesystem::create_directory(folder / "sub");
  write_in_folder("sub/outer.inc", "outer {$I inner}");
  write_in_folder("sub/inner.inc", "inner");
  struct tcase {
    std::string text;
    strings tokens;
  };
  const std::vector<tcase> cases = {
      {"{$I foo}", {"pp"}},
      {"{$I bar}", {"pas"}},
      {"{$I both}", {"inc"}},
      {"{$I both.pp}", {"pp"}},
      // "name." finds the name without the dot.
      {"{$I plain.}", {"plain"}},
      // "*.inc": the current file's name with that extension.
      {"{$I *.inc}", {"own"}},
      {"{$I 'with space.inc' ignored}", {"spaced"}},
      {"{$I \"with space\"}", {"spaced"}},
      // An include file's own directory is searched for its includes.
      {"{$I sub/outer}", {"outer", "inner"}},
      {"(*$I foo*)", {"pp"}},
      // No argument: nothing is included.
      {"{$I }", {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    strings expected = c.tokens;
    expected.push_back("z");
    try {
      EXPECT_EQ(scan(c.text + " z"), expected);
    } catch (const ECompilerAbort&) {
      ADD_FAILURE() << "aborted";
    }
    for (const trecordedmessage& m : messages.messages)
      if ((m.level & (vl_error | vl_warning | vl_fatal)) != 0) ADD_FAILURE() << m.text;
  }
  // An absolute name.
  EXPECT_EQ(scan("{$I " + (folder / "foo.pp").string() + "} z"), (strings{"pp", "z"}));
}

TEST_F(MacroDirectiveTest, IncludeFailuresAreFatal) {
  EXPECT_TRUE(scan_aborts("{$I missing.inc} z"));
  EXPECT_EQ(messages.texts_of(2013), strings{"Cannot open include file \"missing.inc\""});
  // The extensions are not tried for a name that has one of them.
  write_in_folder("only.pp", "x");
  messages.clear();
  EXPECT_TRUE(scan_aborts("{$I only.inc} z"));
  EXPECT_EQ(messages.count_of(2013), 1);
  // A file that includes itself stops at 32 open include files.
  write_in_folder("self.inc", "{$I self.inc}\n");
  messages.clear();
  EXPECT_TRUE(scan_aborts("{$I self.inc}"));
  EXPECT_EQ(messages.texts_of(2062), strings{"Including include files exceeds a depth of 16."});
  EXPECT_EQ(messages.count_of(2004), max_include_depth);
}

TEST_F(MacroDirectiveTest, AnIncludeAsTheLastTextOfAFileCountsThatFileToo) {
  // Reading the directive ends the file that holds it before the next one
  // opens: the depth still counts it, so a file that includes itself at its
  // very end stops at the same depth as one with a line break after it.
  struct tcase {
    std::string main_text;
    std::string included_text;
  };
  const std::vector<tcase> cases = {
      {"{$I self.inc}", "{$I self.inc}"},
      {"{$I self.inc}", "{$I *}"},
      {"{$I source.pas}", ""},  // the main file includes itself
      {"{$I *}", ""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.main_text + " / " + c.included_text);
    if (!c.included_text.empty()) write_in_folder("self.inc", c.included_text);
    messages.clear();
    EXPECT_TRUE(scan_aborts(c.main_text));
    EXPECT_EQ(messages.count_of(2062), 1);
    EXPECT_EQ(messages.count_of(2004), max_include_depth);
    scanner.reset();
  }
  // Includes that end their files one after the other do not add up.
  std::string chain;
  for (int32_t i = 0; i < 2 * max_include_depth; ++i) {
    write_in_folder("last" + std::to_string(i) + ".inc", "x" + std::to_string(i) + " {$I back.inc}");
    chain += "{$I last" + std::to_string(i) + ".inc}\n";
  }
  write_in_folder("back.inc", "y");
  messages.clear();
  const strings tokens = scan(chain + "z");
  EXPECT_EQ(tokens.size(), 4u * max_include_depth + 1);
  EXPECT_EQ(messages.count_of(2062), 0);
  EXPECT_EQ(scanner->include_depth, 0);
}

TEST_F(MacroDirectiveTest, InformationFields) {
  date_text = "2026/12/31";
  setenv("ZEK_MACRO_TEST_QUOTE", "it's", 1);
  unsetenv("ZEK_MACRO_TEST_NONE");
  struct tcase {
    std::string text;
    ttoken token;
    std::string value;
    int32_t warnings;  // of 2054
  };
  const std::vector<tcase> cases = {
      {"{$I %DATE%}", _CSTRING, "2026/12/31", 0},
      {"{$I %date%}", _CSTRING, "2026/12/31", 0},
      // Without the closing percent sign.
      {"{$I %FILE}", _CSTRING, "source.pas", 0},
      {"\n\n{$I %LINENUM%}", _INTCONST, "3", 0},
      {"\n\n\n\n\n\n\n\n\n\n\n{$I %LINE%}", _CSTRING, "12", 0},
      {"{$I %ZEKDATE%}", _CSTRING, "2026/10/15", 0},
      // A quote of the environment's text stays inside the constant.
      {"{$I %ZEK_MACRO_TEST_QUOTE%}", _CSTRING, "it's", 0},
      {"{$I %ZEK_MACRO_TEST_NONE%}", _CSTRING, "", 1},
      // No routine is being compiled.
      {"{$I %CURRENTROUTINE%}", _CSTRING, "", 1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    tscannerfile& s = open_active(c.text + " z");
    const std::vector<tread> reads = read_all(s);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].token, c.token);
    EXPECT_EQ(reads[0].text, c.value);
    EXPECT_EQ(reads[1].text, "z");
    EXPECT_EQ(messages.count_of(2054), c.warnings);
  }
  bool quoted = true;
  EXPECT_FALSE(include_field_text("DATEYEAR", quoted).empty());
  EXPECT_FALSE(quoted);
  unsetenv("ZEK_MACRO_TEST_QUOTE");
}

// ---------------------------------------------------------------------------
// Output names

TEST_F(MacroDirectiveTest, OutputNameParts) {
  active_settings.mode_switch_set = tp_mode;
  scan("{$LIBPREFIX 'pre'}{$LIBSUFFIX '-2'} z");
  EXPECT_EQ(library_name_prefix, std::optional<std::string>("pre"));
  EXPECT_EQ(library_name_suffix, std::optional<std::string>("-2"));

  output_exe_name.clear();
  main_source_name = "prog.pas";
  scan("{$EXTENSION 'wasm'} z");
  EXPECT_EQ(output_exe_name, "prog.wasm");
  scan("{$EXTENSION 'cgi'} z");
  EXPECT_EQ(output_exe_name, "prog.cgi");

  for (const char* text : {"{$LIBPREFIX lib} z", "{$LIBSUFFIX} z", "{$EXTENSION wasm} z"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_TRUE(scan_aborts(text));
    EXPECT_EQ(messages.count_of(2003), 1);
  }
  EXPECT_EQ(messages.texts_of(2003), strings{"Syntax error, \"'\" expected but \"w\" found"});
}

}  // namespace
}  // namespace scanner_test
