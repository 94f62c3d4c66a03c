// The parser base: required, optional and skipped tokens with their syntax
// messages, unknown identifiers, symbol references qualified by units,
// dotted unit names and default namespaces, and the hint directives.
//
// The sources are real texts read by a scanner; the program P being
// compiled uses the units UTILS, SYSTEM, ORG (also a namespace),
// ORG.TOOLS.TEXT and, through the default namespace Company,
// COMPANY.NET and COMPANY.LIB.EXTRA.

#include "parser/pbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/scanner.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;
using scanner_test::delphi_mode;
using scanner_test::tp_mode;

// A symbol of no particular class: types, variables and the like of the
// units, which the parser base only finds and reports.
class tplainsym : public tsym {
public:
  tplainsym(tsymtyp kind, std::string_view name) : tsym(kind, name) {}
};

// Each test runs against a small compiled world. SetUp builds program P, the units it uses and a
// symbol table for each; start() then opens a text in a scanner, makes that scanner the active one
// and reads the first token. The parser functions under test get their input from globals: the
// active scanner, symtable_stack, active_namespaces, current_module and active_settings. Tests
// change those globals and read the outcome from the scanner's current token and the recorded
// messages.
class ParserBaseTest : public scanner_test::ScannerTest {
protected:
  // The order matters: the symbol globals exist before the first table, the modules before their
  // tables, and the units before the unit symbols that point at them. The symbol table stack comes
  // last, when P's table is already filled.
  void SetUp() override {
    ScannerTest::SetUp();
    init_symsym();
    create_symtable_globals();
    current_module = nullptr;

    program = new tmodule(nullptr, "P", "", false);
    current_module = program;
    // The table carries the unit index of its module. add() relies on it, since it goes from the
    // table back to the module to list the new symbol there.
    program->local_symtable = new tstaticsymtable("P", id(program));
    utils = new_unit("Utils");
    system = new_unit("System");
    org = new_unit("Org");
    text = new_unit("Org.Tools.Text");
    net = new_unit("Company.Net");
    extra = new_unit("Company.Lib.Extra");
    system_unit_symtable = system->global_symtable;

    // What P uses.
    TSymtable* uses = program->local_symtable;
    counter = add(uses, staticvarsym, "Counter");
    utils_unit_symbol = uses_unit(uses, "Utils", utils);
    uses_unit(uses, "System", system);
    auto* org_namespace = add_namespace(uses, "Org");
    add_namespace(uses, "Org.Tools");
    uses_unit(uses, "Org.Tools.Text", text);
    // A plain variable whose name looks like a unit inside the namespace ORG.
    // InconsistentTablesAreInternalErrors needs it to reach a dotted name that is found but is not
    // a unit.
    add(uses, staticvarsym, "Org.Bad");
    add_namespace(uses, "Company");
    uses_unit(uses, "Company.Net", net);
    // LIB is a namespace of its own, so Lib.Extra starts out as a valid dotted prefix. P has no
    // symbol LIB.EXTRA, which makes the lookup depend on the default namespace COMPANY in front of
    // it.
    add_namespace(uses, "Lib");
    add_namespace(uses, "Company.Lib");
    uses_unit(uses, "Company.Lib.Extra", extra);
    // Unit ORG shares its name with the namespace: the namespace carries it.
    org_unit_symbol = std::make_unique<tunitsym>(ctor_sym_create{}, "Org", org);
    // This symbol is not added to P's table, because the namespace already holds the name ORG
    // there. Its owner is therefore set by hand: resolving a unit symbol without an owner ends in
    // an internal error, as the row Orphan.X shows.
    org_unit_symbol->owner = uses;
    org_namespace->unit_symbol = org_unit_symbol.get();

    // What the units declare.
    thing = add(utils->global_symtable, typesym, "TThing");
    old = add(utils->global_symtable, typesym, "TOld");
    old->sym_options.include(sp_hint_deprecated);
    // This option and the deprecation_message below belong together. TGone further down has
    // neither, and its warning ends after the word deprecated.
    old->sym_options.include(sp_has_deprecated_msg);
    old->deprecation_message = std::make_unique<std::string>("use TThing");
    gone = add(utils->global_symtable, typesym, "TGone");
    gone->sym_options.include(sp_hint_deprecated);
    gone->sym_options.include(sp_hint_platform);
    serial = add(utils->global_symtable, typesym, "Serial");
    // Serial and SerialAttribute are a pair: with cuf_check_attr_suffix a reference to Serial must
    // pick the longer name, and without it the exact one.
    serial_attribute = add(utils->global_symtable, typesym, "SerialAttribute");
    list = add(utils->global_symtable, typesym, "TList");
    specialize_named = add(utils->global_symtable, typesym, "Specialize");
    // The order is part of the test data. SystemUnitCharAndString names its expected type by
    // index, from 0 for AnsiChar to 4 for UnicodeString.
    for (const char* name : {"AnsiChar", "WideChar", "ShortString", "AnsiString", "UnicodeString"})
      system_types.push_back(add(system->global_symtable, typesym, name));
    version = add(org->global_symtable, constsym, "Version");
    wrap = add(text->global_symtable, procsym, "Wrap");
    send = add(net->global_symtable, procsym, "Send");
    extra_thing = add(extra->global_symtable, typesym, "Thing");

    symtable_stack = new TSymtablestack();
    // Only P's own table is on the stack. A name declared in a unit, such as TThing, is therefore
    // not found by itself and must be reached through its unit.
    symtable_stack->push(program->local_symtable);
    // By default no namespace is put in front of unknown unit names. Tests that want one fill
    // company and point active_namespaces at it.
    active_namespaces = &no_namespaces;
    active_settings.module_switch_set.exclude(cs_compilesystem);
    active_settings.local_switch_set.exclude(cs_refcountedstrings);
  }

  // The globals are cleared before the modules they refer to are deleted, so none of them points
  // at freed memory meanwhile. The symbol of unit ORG is freed by hand because no table holds it,
  // and the symbol globals go last. The values from before the test come back later still, when
  // the saved_ members are destroyed with the fixture.
  void TearDown() override {
    ScannerTest::TearDown();
    delete symtable_stack;
    symtable_stack = nullptr;
    system_unit_symtable = nullptr;
    current_module = nullptr;
    active_namespaces = nullptr;
    delete program;
    for (tmodule* unit : units) delete unit;
    org_unit_symbol.reset();
    free_symtable_globals();
  }

  static uint16_t id(const tmodule* module) { return static_cast<uint16_t>(module->unit_index); }

  // The new unit is the current module while its global table is created, and the module that was
  // current before is put back afterwards. The caller gets a plain pointer; the entry in units is
  // what TearDown deletes.
  tmodule* new_unit(const std::string& name) {
    auto* unit = new tmodule(nullptr, name, "", true);
    tmodule* const using_module = current_module;
    current_module = unit;
    unit->global_symtable = new tglobalsymtable(name, id(unit));
    current_module = using_module;
    units.push_back(unit);
    return unit;
  }

  // A symbol in the table, listed by the table's module as a compiled unit
  // lists it, so that uses from P import it.
  tsym* add(TSymtable* table, tsymtyp kind, const std::string& name) {
    auto* sym = new tplainsym(kind, name);
    table->add_symbol(sym, false);
    // The table's id must belong to an existing module, because the symbol is appended to that
    // module's list and takes its position there as sym_id. A table without a module, like Nowhere
    // in a later test, can only be given symbols through uses_unit() or add_namespace().
    tmodule* owner = module_of_symtable(table);
    sym->sym_id = owner->sym_list->append(sym);
    return sym;
  }
  // Unlike add(), this does not list the symbol in a module, so it also works for a table that
  // belongs to none. The unit symbol points at the module but does not own it.
  tunitsym* uses_unit(TSymtable* table, const std::string& name, tmodule* unit) {
    auto* sym = new tunitsym(ctor_sym_create{}, name, unit);
    table->add_symbol(sym, false);
    return sym;
  }
  tnamespacesym* add_namespace(TSymtable* table, const std::string& name) {
    auto* sym = new tnamespacesym(ctor_sym_create{}, name);
    table->add_symbol(sym, false);
    return sym;
  }

  // A scanner over the text, in use for P, at the first token.
  tscannerfile& start(const std::string& source) {
    // No module is current while the text is opened; P becomes current before the scanner is
    // installed and the first token is read. The messages are cleared at the end, so a test sees
    // only what its own calls report. Every call gives a new scanner, and a test must go on with
    // the one returned last.
    current_module = nullptr;
    tscannerfile& s = open_text(source);
    current_module = program;
    install_active_scanner(&s);
    s.read_next_token(true);
    messages.clear();
    return s;
  }

  // Runs the action, which must end the compile with one fatal message;
  // answers its text.
  std::string fatal_text(const std::function<void()>& action) {
    // Clearing first makes the list belong to this action alone, which is why callers may look at
    // the last message for the number right afterwards. If the action does not abort or reports no
    // fatal message, the expectations fail and the empty string returned matches none of the
    // expected texts.
    messages.clear();
    EXPECT_TRUE(aborts(action));
    const std::vector<int32_t> fatal = messages.numbers_at_levels(vl_fatal);
    EXPECT_EQ(fatal.size(), 1u);
    for (const trecordedmessage& m : messages.messages)
      if ((m.level & vl_fatal) != 0) return m.text;
    return std::string();
  }

  tmodule* program = nullptr;
  tmodule* utils = nullptr;
  tmodule* system = nullptr;
  tmodule* org = nullptr;
  tmodule* text = nullptr;
  tmodule* net = nullptr;
  tmodule* extra = nullptr;
  // Owns the units; the named pointers above refer to the same modules and must not be deleted
  // separately.
  std::vector<tmodule*> units;
  std::unique_ptr<tunitsym> org_unit_symbol;
  tunitsym* utils_unit_symbol = nullptr;
  tsym* counter = nullptr;
  tsym* thing = nullptr;
  tsym* old = nullptr;
  tsym* gone = nullptr;
  tsym* serial = nullptr;
  tsym* serial_attribute = nullptr;
  tsym* list = nullptr;
  tsym* specialize_named = nullptr;
  std::vector<tsym*> system_types;  // AnsiChar, WideChar, ShortString, AnsiString, UnicodeString
  tsym* version = nullptr;
  tsym* wrap = nullptr;
  tsym* send = nullptr;
  tsym* extra_thing = nullptr;
  TCmdStrList no_namespaces;
  // Empty until a test appends to it. The fixture is built anew for each test, so an entry added
  // in one does not reach the next.
  TCmdStrList company{};

  // These take the values of the globals when the fixture is constructed, before SetUp changes
  // them, and give them back when it is destroyed, after TearDown.
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  tsavedglobal<TCmdStrList*> saved_namespaces{active_namespaces};
  tsavedglobal<tfileposinfo> saved_end{last_end_position};
};

// ---------------------------------------------------------------------------
// Required, optional and skipped tokens

TEST_F(ParserBaseTest, ExpectTokenConsumesOrReportsWhatWasFound) {
  // In the first row the source is \"program s begin end.\" and skip is 2: start() makes PROGRAM
  // current, two more reads pass S and stop at BEGIN, and the semicolon is required there. In
  // every failing row next is the token that was found, because a failed requirement consumes
  // nothing.
  struct expect_case {
    const char* source;
    int32_t skip;       // tokens read before the required one
    ttoken required;
    const char* error;  // the fatal text; nil when the token is taken
    ttoken next;        // the token current afterwards
  };
  const expect_case cases[] = {
      {"program s begin end.", 2, _SEMICOLON,
       "Syntax error, \";\" expected but \"BEGIN\" found", _BEGIN},
      {"foo", 0, _SEMICOLON, "Syntax error, \";\" expected but \"identifier FOO\" found", _ID},
      {"end", 0, _SEMICOLON, "Syntax error, \";\" expected but \"END\" found", _END},
      {"42", 0, _ID, "Syntax error, \"identifier\" expected but \"ordinal const\" found",
       _INTCONST},
      {"", 0, _SEMICOLON, "Syntax error, \";\" expected but \"end of file\" found", _EOF},
      {"x := 1", 1, _COLON, "Syntax error, \":\" expected but \":=\" found", _ASSIGNMENT},
      // A word that is a keyword only in some places arrives as an
      // identifier and is taken by its keyword token.
      {"name 'xy'", 0, _NAME, nullptr, _CSTRING},
      {"begin x", 0, _BEGIN, nullptr, _ID},
      {"foo;", 0, _ID, nullptr, _SEMICOLON},
  };
  for (const expect_case& c : cases) {
    SCOPED_TRACE(c.source);
    tscannerfile& s = start(c.source);
    for (int32_t i = 0; i < c.skip; ++i) s.read_next_token(true);
    if (c.error != nullptr) {
      // An identifier is named with its upper-case text when it was found, as in \"identifier
      // FOO\", but only by its kind when it was required. A number is reported by its kind alone,
      // so 42 does not appear in the message.
      EXPECT_EQ(fatal_text([&] { expect_token(c.required); }), c.error);
      EXPECT_EQ(messages.messages.back().number, 2003);
    } else {
      messages.clear();
      expect_token(c.required);
      EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(s.token, c.next);
  }
}

TEST_F(ParserBaseTest, OpenMultiLineStringIsReportedInsteadOfTheSyntaxError) {
  tscannerfile& s = start("x");
  // The open string is simulated by setting the scanner's fields directly. The text is just x, so
  // requiring a semicolon would normally give message 2003; with the flag set, message 2119 takes
  // its place and names the start of the string, not the current position.
  s.in_multiline_string = true;
  s.multiline_start_line = 12;
  s.multiline_start_column = 7;
  EXPECT_EQ(fatal_text([] { expect_token(_SEMICOLON); }),
            "Unterminated multi-line string starting at line 12, column 7.");
  EXPECT_EQ(messages.messages.back().number, 2119);
  EXPECT_EQ(s.token, _ID);
}

TEST_F(ParserBaseTest, AcceptTokenAndTheEndPosition) {
  // Earlier tests may have read an END.
  tsavedglobal saved_end(last_end_position, tfileposinfo{});
  tscannerfile& s = start("begin end;\n  end end");
  // A refused token leaves everything as it was, so the same token can be offered to the next
  // accept_token.
  EXPECT_FALSE(accept_token(_END));
  EXPECT_EQ(s.token, _BEGIN);
  EXPECT_TRUE(accept_token(_BEGIN));
  EXPECT_EQ(last_end_position, tfileposinfo{});
  // The position has to be copied before END is accepted, since accepting it reads the next token
  // and moves current_token_position on.
  const tfileposinfo first_end = current_token_position;
  EXPECT_TRUE(accept_token(_END));
  EXPECT_EQ(last_end_position, first_end);
  EXPECT_TRUE(accept_token(_SEMICOLON));
  // An END read past by the scanner itself does not count.
  s.read_next_token(true);
  EXPECT_EQ(last_end_position, first_end);
  // expect_token records it as well.
  const tfileposinfo last_end = current_token_position;
  // The second line starts with two blanks, so its first END covers columns 3 to 5 and the second
  // begins at column 7. The direct read above passed the first of them without recording it.
  EXPECT_EQ(last_end.line, 2);
  EXPECT_EQ(last_end.column, 7);
  expect_token(_END);
  EXPECT_EQ(last_end_position, last_end);
  EXPECT_EQ(s.token, _EOF);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ParserBaseTest, SkipToTokenAndSemicolons) {
  // A pointer is used because the test later switches to a second scanner, which a reference could
  // not do.
  tscannerfile* s = &start("a b (c) ; ;; d end");
  // The skip stops in front of the wanted token and leaves it current; the caller still has to
  // consume it. That is why the second call, made when the semicolon is already current, must not
  // move.
  skip_to_token(_SEMICOLON);
  EXPECT_EQ(s->token, _SEMICOLON);
  skip_to_token(_SEMICOLON);  // already there
  EXPECT_EQ(s->token, _SEMICOLON);
  // Three semicolons follow here, one alone and two together. The whole run is taken in one call,
  // and D becomes current.
  skip_semicolons();
  EXPECT_EQ(s->token, _ID);
  EXPECT_EQ(s->raw_pattern, "d");
  skip_semicolons();  // none there
  EXPECT_EQ(s->raw_pattern, "d");
  skip_to_token(_END);
  EXPECT_EQ(s->token, _END);
  EXPECT_TRUE(messages.empty());

  s = &start("a b c");
  // If the wanted token never comes, the skip ends at the end of the file with the ordinary syntax
  // error for that token, so it cannot loop forever.
  EXPECT_EQ(fatal_text([] { skip_to_token(_SEMICOLON); }),
            "Syntax error, \";\" expected but \"end of file\" found");
}

TEST_F(ParserBaseTest, ModuleEndDot) {
  tscannerfile* s = &start("end. rest");
  // The function starts after END, with the dot expected as the current token, so each part of
  // this test first reads past END.
  s->read_next_token(true);
  expect_module_end_dot();
  EXPECT_EQ(s->token, _ID);
  EXPECT_TRUE(messages.empty());

  // With the look-ahead character at 0 the dot stays current.
  s = &start("end.");
  s->read_next_token(true);
  // Setting the look-ahead character to 0 imitates a text that ends right after the dot. Compare
  // the case above, where the dot was consumed and REST became current.
  s->current_char = '\0';
  expect_module_end_dot();
  EXPECT_EQ(s->token, _POINT);

  s = &start("end x");
  s->read_next_token(true);
  EXPECT_EQ(fatal_text([] { expect_module_end_dot(); }),
            "Syntax error, \".\" expected but \"identifier X\" found");
}

// ---------------------------------------------------------------------------
// Unknown identifiers

TEST_F(ParserBaseTest, UnknownIdentifierAndTheClassModeHint) {
  // A row with two numbers must end the compile and a row with one must not, since 5000 alone is
  // an error the parser goes on from. The second message, 3162, needs three things at once: the
  // name is the identifier just read, that word is a keyword of the class modes, and the current
  // mode does not have it.
  struct unknown_case {
    tmodeswitches modes;
    const char* source;  // the identifier just read
    const char* name;    // the name reported
    std::vector<int32_t> numbers;
  };
  const unknown_case cases[] = {
      {default_mode, "class", "class", {5000, 3162}},
      {default_mode, "Is", "Is", {5000, 3162}},
      {tp_mode, "dispinterface", "dispinterface", {5000, 3162}},
      {default_mode, "Foo", "Foo", {5000}},
      // Not the identifier just read.
      {default_mode, "foo", "class", {5000}},
      // A mode with classes knows the word.
      {delphi_mode, "foo", "foo", {5000}},
  };
  for (const unknown_case& c : cases) {
    SCOPED_TRACE(c.source);
    active_settings.mode_switch_set = c.modes;
    start(c.source);
    messages.clear();
    const bool fatal = aborts([&] { complain_unknown_identifier(c.name); });
    // The size of the expected list stands for the outcome: {5000, 3162} has two entries and must
    // abort, {5000} has one and must return normally.
    EXPECT_EQ(fatal, c.numbers.size() > 1);
    EXPECT_EQ(messages.numbers(), c.numbers);
    EXPECT_EQ(messages.messages.front().text,
              std::string("Identifier not found \"") + c.name + "\"");
  }
  EXPECT_EQ(messages.messages.front().position.line, 1);

  // At a given position, both messages.
  active_settings.mode_switch_set = default_mode;
  start("\n  class");
  messages.clear();
  const tfileposinfo at{9, 4, 0, id(program)};
  EXPECT_TRUE(aborts([&] { complain_unknown_identifier_at("class", at); }));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages.messages[0].position, at);
  EXPECT_EQ(messages.messages[1].position, at);
  EXPECT_EQ(messages.messages[1].text,
            "You need ObjZek (-S2) or Delphi (-Sd) mode to compile this module");

  // A name already consumed: the keyword it was read with decides, not the
  // token the scanner holds now.
  start("end");
  messages.clear();
  EXPECT_TRUE(aborts([&] { complain_unknown_identifier_read("class", at, _CLASS); }));
  EXPECT_EQ(messages.numbers(), (std::vector<int32_t>{5000, 3162}));
  messages.clear();
  // NOTOKEN says that the name was not read as any keyword, so only the plain error comes and the
  // compile continues.
  EXPECT_FALSE(aborts([&] { complain_unknown_identifier_read("foo", at, NOTOKEN); }));
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{5000});
}

// ---------------------------------------------------------------------------
// Symbol references

TEST_F(ParserBaseTest, SymbolReferencesThroughUnitsAndNamespaces) {
  // The table expected is the one that holds the symbol itself. For a qualified name that is the
  // global table of the unit, not P's table where the unit symbol was found.
  struct reference_case {
    const char* source;
    TCmdStrList* namespaces;
    std::function<tsym*()> expected;
    std::function<TSymtable*()> table;
    const char* name;  // the last identifier as written
  };
  company.append_string("Company");
  // The helper takes the fixture's pointer by reference and reads the unit's table only when the
  // row is checked.
  auto in = [](tmodule*& m) { return [&m] { return m->global_symtable; }; };
  const reference_case cases[] = {
      {"Counter;", &no_namespaces, [&] { return counter; },
       [&] { return program->local_symtable; }, "Counter"},
      {"utils.TThing;", &no_namespaces, [&] { return thing; }, in(utils), "TThing"},
      // A.B.C.X: the namespaces ORG and ORG.TOOLS lead to the unit.
      {"Org.Tools.Text.Wrap;", &no_namespaces, [&] { return wrap; }, in(text), "Wrap"},
      // The namespace ORG is also the unit ORG.
      {"Org.Version;", &no_namespaces, [&] { return version; }, in(org), "Version"},
      // Default namespace in front of a unit name not found by itself.
      {"Net.Send;", &company, [&] { return send; }, in(net), "Send"},
      // LIB.EXTRA is no unit; COMPANY.LIB.EXTRA is.
      {"Lib.Extra.Thing;", &company, [&] { return extra_thing; }, in(extra), "Thing"},
  };
  for (const reference_case& c : cases) {
    SCOPED_TRACE(c.source);
    active_namespaces = c.namespaces;
    tscannerfile& s = start(c.source);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    std::string name;
    // The name answered keeps the spelling of the source, and only the last identifier of a dotted
    // name is given: Org.Tools.Text.Wrap yields Wrap.
    EXPECT_TRUE(parse_symbol_reference_named(sym, table, name));
    EXPECT_EQ(sym, c.expected());
    EXPECT_EQ(table, c.table());
    EXPECT_EQ(name, c.name);
    // The reference is consumed completely, and the token after it is left for the caller.
    EXPECT_EQ(s.token, _SEMICOLON);
    EXPECT_TRUE(messages.empty());
  }
}

TEST_F(ParserBaseTest, UnknownReferencesGiveTheErrorSymbol) {
  struct missing_case {
    const char* source;
    const char* reported;  // also the last identifier read
    ttoken next;
  };
  const missing_case cases[] = {
      {"Missing;", "Missing", _SEMICOLON},
      {"Utils.Nothing;", "Nothing", _SEMICOLON},
      // Without the default namespace NET is no unit.
      {"Net.Send;", "Net", _POINT},
      // Neither ORG.TOOLS.NONE nor a unit ORG.TOOLS: the identifier after
      // the dots is reported.
      {"Org.Tools.None.X;", "None", _POINT},
  };
  for (const missing_case& c : cases) {
    SCOPED_TRACE(c.source);
    tscannerfile& s = start(c.source);
    tsym* sym = nullptr;
    // The table starts out set, so that finding it null afterwards shows the call cleared it.
    TSymtable* table = program->local_symtable;
    std::string name;
    messages.clear();
    // The result is true even though nothing was found. A caller recognises the failure by
    // error_symbol together with a null table, and error_symbol lets it carry on after the single
    // message.
    EXPECT_TRUE(parse_symbol_reference_named(sym, table, name));
    EXPECT_EQ(name, c.reported);
    EXPECT_EQ(sym, error_symbol);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{std::string("Identifier not found \"") + c.reported + "\""});
    // Reading stops right behind the identifier that was reported. For \"Net.Send;\" that leaves
    // the dot current and Send unread, while for \"Utils.Nothing;\" the qualifier was already
    // consumed and the semicolon is next.
    EXPECT_EQ(s.token, c.next);
  }

  // No identifier at all.
  tscannerfile& s = start("123;");
  EXPECT_EQ(fatal_text([] {
              tsym* sym = nullptr;
              TSymtable* table = nullptr;
              parse_symbol_reference(sym, table);
            }),
            "Syntax error, \"identifier\" expected but \"ordinal const\" found");
  // The number is not consumed when the identifier is missing.
  EXPECT_EQ(s.token, _INTCONST);
}

TEST_F(ParserBaseTest, SystemUnitCharAndString) {
  // String depends on both switches: without long strings it is ShortString whatever the unicode
  // mode says, and with them the mode chooses between AnsiString and UnicodeString. The two Char
  // rows change both switches together.
  struct system_case {
    const char* source;
    bool long_strings;
    bool unicode;
    int32_t expected;  // index into system_types
  };
  const system_case cases[] = {
      {"System.Char;", false, false, 0},
      {"System.Char;", true, true, 1},
      {"System.String;", false, false, 2},
      {"System.String;", false, true, 2},
      {"System.String;", true, false, 3},
      {"System.String;", true, true, 4},
  };
  for (const system_case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.long_strings ? " long" : "") +
                 (c.unicode ? " unicode" : ""));
    // Mode and string switch are set afresh for each row, because a value included for one row
    // would otherwise still hold in the next.
    active_settings.mode_switch_set = default_mode;
    if (c.unicode) active_settings.mode_switch_set.include(m_default_unicodestring);
    if (c.long_strings)
      active_settings.local_switch_set.include(cs_refcountedstrings);
    else
      active_settings.local_switch_set.exclude(cs_refcountedstrings);
    tscannerfile& s = start(c.source);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    messages.clear();
    parse_symbol_reference(sym, table);
    EXPECT_EQ(sym, system_types[c.expected]);
    EXPECT_EQ(s.token, _SEMICOLON);
    EXPECT_TRUE(messages.empty());
  }

  // While the system unit itself is compiled, a qualified string is an error.
  active_settings.mode_switch_set = default_mode;
  active_settings.local_switch_set.exclude(cs_refcountedstrings);
  active_settings.module_switch_set.include(cs_compilesystem);
  start("System.String;");
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  messages.clear();
  parse_symbol_reference(sym, table);
  // The message is an ordinary error and not a fatal one: the alias is still resolved, here to
  // ShortString because long strings are off.
  EXPECT_EQ(sym, system_types[2]);
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{3370});
  // Another unit's string is no member name.
  start("Utils.String;");
  // start() has emptied the list, so the 3370 expected below is reported by this very reference.
  // It comes first, before the member is refused with the fatal 2003.
  EXPECT_TRUE(aborts([&] { parse_symbol_reference(sym, table); }));
  EXPECT_EQ(messages.numbers(), (std::vector<int32_t>{3370, 2003}));
  EXPECT_EQ(messages.messages[0].text,
            "Using 'string' alias is not allowed in the system unit. Use short-,ansi- or "
            "unicodestring.");
  // With the switch off again the same source gives only the syntax error, which shows that 3370
  // depends on compiling the system unit and not on which unit qualifies the word.
  active_settings.module_switch_set.exclude(cs_compilesystem);
  start("Utils.String;");
  EXPECT_EQ(fatal_text([&] { parse_symbol_reference(sym, table); }),
            "Syntax error, \"identifier\" expected but \"STRING\" found");
}

TEST_F(ParserBaseTest, HintsOfTheSymbolFound) {
  struct hint_case {
    const char* source;
    std::vector<std::string> warnings;
  };
  // TGone carries two hints and gets one warning for each, with deprecated first. TThing has none
  // and must stay silent.
  const hint_case cases[] = {
      {"Utils.TOld;", {"Symbol \"TOld\" is deprecated: \"use TThing\""}},
      {"Utils.TGone;",
       {"Symbol \"TGone\" is deprecated", "Symbol \"TGone\" is not portable"}},
      {"Utils.TThing;", {}},
  };
  for (const hint_case& c : cases) {
    SCOPED_TRACE(c.source);
    start(c.source);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    messages.clear();
    parse_symbol_reference(sym, table);
    EXPECT_EQ(messages.texts(), c.warnings);
  }
  start("Utils.TOld;");
  messages.clear();
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  parse_symbol_reference(sym, table);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].number, 5066);
  EXPECT_NE(messages.messages[0].level & vl_warning, 0);
  // The qualifier \"Utils.\" takes six columns, so column 7 is the start of TOld. The warning
  // points at the symbol and not at its unit.
  EXPECT_EQ(messages.messages[0].position.column, 7);
}

TEST_F(ParserBaseTest, AttributeSuffixAndSpecialize) {
  // Each row starts with the unit already looked up and its identifier current, which is the state
  // a caller is in when it asks for the member behind the dot. The member is looked up but stays
  // the current token, so the caller must consume it.
  struct flag_case {
    const char* source;  // the unit identifier is current
    tconsume_unitsym_flags flags;
    bool no_specialize;  // through the form that removes cuf_allow_specialize
    std::function<tsym*()> expected;
    bool specialize_seen;
    ttoken next;  // the member token, not consumed
  };
  const tconsume_unitsym_flags consume{cuf_consume_id};
  const tconsume_unitsym_flags attribute{cuf_consume_id, cuf_check_attr_suffix};
  const tconsume_unitsym_flags generic{cuf_consume_id, cuf_allow_specialize};
  const tconsume_unitsym_flags both{cuf_consume_id, cuf_allow_specialize, cuf_check_attr_suffix};
  const flag_case cases[] = {
      {"Utils.Serial", consume, false, [&] { return serial; }, false, _ID},
      {"Utils.Serial", attribute, false, [&] { return serial_attribute; }, false, _ID},
      {"Utils.specialize TList<", generic, false, [&] { return list; }, true, _ID},
      {"Utils.specialize Serial", both, false, [&] { return serial_attribute; }, true, _ID},
      // SPECIALIZE not followed by a name: the unit stays.
      {"Utils.specialize <", generic, false, [&] { return utils_unit_symbol; }, true, _LT},
      {"Utils.specialize TList", generic, true, [&] { return specialize_named; }, false, _ID},
      {"Utils.(", consume, false, [&] { return utils_unit_symbol; }, false, _LKLAMMER},
  };
  for (const flag_case& c : cases) {
    SCOPED_TRACE(c.source);
    tscannerfile& s = start(c.source);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    ASSERT_TRUE(lookup_symbol(s.pattern, sym, table));
    ttoken end_token = NOTOKEN;
    // The flag starts with the opposite of the expected value, so the check below passes only if
    // the call really sets it.
    bool specialize_seen = !c.specialize_seen;
    const bool handled =
        c.no_specialize
            ? resolve_unit_qualified_symbol_no_specialize(sym, table, end_token, c.flags, s.pattern)
            : resolve_unit_qualified_symbol(sym, table, end_token, c.flags, specialize_seen,
                                            s.pattern);
    EXPECT_TRUE(handled);
    EXPECT_EQ(sym, c.expected());
    // This is an identifier in every row, also where the member position holds < or a parenthesis.
    // It must therefore not be taken for the scanner's current token, which is checked separately.
    EXPECT_EQ(end_token, _ID);
    // The form without specialize has no such result, and the local flag still holds its starting
    // value there. In that row SPECIALIZE is an ordinary name and finds the type of that name
    // declared in UTILS.
    if (!c.no_specialize) {
      EXPECT_EQ(specialize_seen, c.specialize_seen);
    }
    EXPECT_EQ(s.token, c.next);
    EXPECT_TRUE(messages.empty());
  }

  // Without cuf_consume_id the unit identifier was taken by the caller.
  tscannerfile& s = start("Utils.TThing");
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol(s.pattern, sym, table));
  // The read consumes Utils, so the dot is current when the call starts. The flags are empty and
  // the unit's name is passed as text, because the scanner no longer holds it.
  s.read_next_token(true);
  ttoken end_token = NOTOKEN;
  EXPECT_TRUE(resolve_unit_qualified_symbol_no_specialize(sym, table, end_token, {}, "UTILS"));
  EXPECT_EQ(sym, thing);
}

TEST_F(ParserBaseTest, NamesThatAreNoQualifiedNames) {
  // A symbol that is no unit: nothing read, the symbol stays.
  tscannerfile* s = &start("Counter.X");
  tsym* sym = counter;
  TSymtable* table = program->local_symtable;
  ttoken end_token = NOTOKEN;
  // False means that the name was not handled here and that neither symbol nor scanner was
  // touched, so the caller goes on with the symbol it had.
  EXPECT_FALSE(resolve_unit_qualified_symbol_no_specialize(sym, table, end_token,
                                                           {cuf_consume_id}, "COUNTER"));
  EXPECT_EQ(sym, counter);
  EXPECT_EQ(s->token, _ID);
  // Nothing found, no namespaces.
  sym = nullptr;
  EXPECT_FALSE(resolve_unit_qualified_symbol_no_specialize(sym, table, end_token,
                                                           {cuf_consume_id}, "COUNTER"));
  EXPECT_EQ(sym, nullptr);

  // A unit used by another module cannot qualify a name here: nothing is
  // read and the caller reports the identifier.
  tunitsym* foreign = uses_unit(utils->global_symtable, "Helper", org);
  // HELPER is declared in the table of UTILS, not in the table of P, so P does not use it itself.
  // True is returned all the same, with symbol and table set to null; a caller that tests only the
  // result would go on with a null symbol.
  s = &start("Helper.Version");
  sym = foreign;
  EXPECT_TRUE(resolve_unit_qualified_symbol_no_specialize(sym, table, end_token,
                                                          {cuf_consume_id}, "HELPER"));
  EXPECT_EQ(sym, nullptr);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(s->token, _ID);
  EXPECT_EQ(s->raw_pattern, "Helper");
}

TEST_F(ParserBaseTest, InconsistentTablesAreInternalErrors) {
  company.append_string("Company");
  tunitsym* orphan = uses_unit(program->local_symtable, "Orphan", utils);
  // No module has the index 999, so a unit symbol in this table cannot be traced back to the
  // module that uses it. The table belongs to no module either, and the test has to release it at
  // the end.
  TSymtable* nowhere = new tglobalsymtable("Nowhere", 999);
  tunitsym* lost = uses_unit(nowhere, "Lost", utils);
  struct inconsistent_case {
    // The rows without a start symbol let lookup_symbol find it: UNKNOWN gives null and goes on to
    // the namespaces, while ORG gives the namespace symbol. The other two pass a unit symbol that
    // P's lookup alone would not show as broken.
    const char* source;
    std::function<void()> prepare;
    tsym* start_symbol;
    int32_t code;
  };
  const inconsistent_case cases[] = {
      // Namespaces to try, but no module at the current position.
      {"Unknown.X", [&] {
         active_namespaces = &company;
         current_source_position.moduleindex = 998;
       },
       nullptr, 2018050301},
      {"Orphan.X", [&] { orphan->owner = nullptr; }, orphan, 2005011503},
      {"Lost.X", [] {}, lost, 2010011201},
      // ORG.BAD is a symbol but no unit.
      {"Org.Bad.X", [] {}, nullptr, 2011082601},
  };
  for (const inconsistent_case& c : cases) {
    SCOPED_TRACE(c.source);
    tscannerfile& s = start(c.source);
    tsym* sym = c.start_symbol;
    TSymtable* table = nullptr;
    if (sym == nullptr) lookup_symbol(s.pattern, sym, table);
    // The damage is done last, after the scanner has started and the first name is looked up, so
    // only the call under test meets it.
    c.prepare();
    ttoken end_token = NOTOKEN;
    // A copy, so that the name stays the first identifier while the scanner reads on.
    const std::string name = s.pattern;
    expect_internal_error(c.code, [&] {
      resolve_unit_qualified_symbol_no_specialize(sym, table, end_token, {cuf_consume_id},
                                                  name);
    });
    active_namespaces = &no_namespaces;
  }
  // The owner was cleared for one row only and is put back here, so that P's tables are consistent
  // again before TearDown deletes them.
  orphan->owner = program->local_symtable;
  nowhere->release();
}

// ---------------------------------------------------------------------------
// Hint directives

TEST_F(ParserBaseTest, HintDirectives) {
  const std::string long_text(300, 'm');
  // Options and message are both results of the call, and the message is also an input: a text the
  // caller already has is kept, as the row with \"older\" shows. In the same way, a repeated
  // deprecated gives 3333 and its second text is read but dropped, so \"first\" stays.
  struct hint_case {
    tmodeswitches modes;
    std::string source;
    const char* earlier_message;  // the caller's message before; nil: none
    bool read;
    tsymoptions options;
    const char* message;  // nil: none
    std::vector<int32_t> numbers;
    ttoken next;
  };
  const hint_case cases[] = {
      {default_mode, "deprecated;", nullptr, true, {sp_hint_deprecated}, nullptr, {}, _SEMICOLON},
      {default_mode, "deprecated 'use New';", nullptr, true,
       {sp_hint_deprecated, sp_has_deprecated_msg}, "use New", {}, _SEMICOLON},
      {default_mode, "deprecated 'c';", nullptr, true,
       {sp_hint_deprecated, sp_has_deprecated_msg}, "c", {}, _SEMICOLON},
      {default_mode, "DEPRECATED 'first' deprecated 'second';", nullptr, true,
       {sp_hint_deprecated, sp_has_deprecated_msg}, "first", {3333}, _SEMICOLON},
      {default_mode, "deprecated 'new';", "older", true,
       {sp_hint_deprecated, sp_has_deprecated_msg}, "older", {}, _SEMICOLON},
      {default_mode, "deprecated '" + long_text + "';", nullptr, true,
       {sp_hint_deprecated, sp_has_deprecated_msg}, nullptr, {}, _SEMICOLON},
      // Only deprecated takes a message.
      {default_mode, "platform 'xy';", nullptr, true, {sp_hint_platform}, nullptr, {}, _CSTRING},
      {default_mode, "experimental library unimplemented platform;", nullptr, true,
       {sp_hint_experimental, sp_hint_library, sp_hint_unimplemented, sp_hint_platform},
       nullptr, {}, _SEMICOLON},
      {delphi_mode, "platform platform;", nullptr, true, {sp_hint_platform}, nullptr, {3333},
       _SEMICOLON},
      {default_mode, ";", nullptr, false, {}, nullptr, {}, _SEMICOLON},
      {default_mode, "inline;", nullptr, false, {}, nullptr, {}, _ID},
      // A mode without hint directives reads nothing.
      {tp_mode, "deprecated;", nullptr, false, {}, nullptr, {}, _ID},
  };
  for (const hint_case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40));
    active_settings.mode_switch_set = c.modes;
    tscannerfile& s = start(c.source);
    messages.clear();
    tsymoptions options;
    std::unique_ptr<std::string> message;
    if (c.earlier_message != nullptr) message = std::make_unique<std::string>(c.earlier_message);
    // The result tells whether at least one directive was read. When it is false, the current
    // token is untouched and the options stay empty.
    EXPECT_EQ(parse_hint_directives(options, message), c.read);
    EXPECT_EQ(options, c.options);
    if (c.source.find(long_text) != std::string::npos) {
      ASSERT_NE(message, nullptr);
      // The source holds 300 characters and the message keeps the first 255 of them, without a
      // warning.
      EXPECT_EQ(*message, long_text.substr(0, 255));
    } else if (c.message == nullptr) {
      EXPECT_EQ(message, nullptr);
    } else {
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(*message, c.message);
    }
    EXPECT_EQ(messages.numbers(), c.numbers);
    EXPECT_EQ(s.token, c.next);
  }
  // The text of the repeated directive.
  active_settings.mode_switch_set = default_mode;
  start("library library");
  messages.clear();
  tsymoptions options;
  std::unique_ptr<std::string> message;
  parse_hint_directives(options, message);
  // The directive is named in upper case, however it was written in the source.
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Directive \"LIBRARY\" not allowed here"});
}

}  // namespace
