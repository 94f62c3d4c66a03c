// Variable declarations: groups, types, linkage directives, section names,
// hint directives and the string types the type reader takes, read from
// real texts by a scanner into the table of program P (or a routine's
// local table).  Clauses whose target or value is an expression are
// covered by the command-line tests.

#include "parser/pvar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;
using scanner_test::delphi_mode;
using scanner_test::tp_mode;

// Declarations are read from small texts into the symbol tables of program P, and the resulting
// symbols are checked for type, options, linker name, section and messages. A test calls start()
// to place the scanner, read() to run the declaration reader, and then global() or find() to fetch
// the symbols. After enter_routine() a routine's local table is on top of the stack, and the same
// reader makes local variables instead. P's table lasts for the whole test, so loops that declare
// the same name again remove the symbol after each round.
class VariableDeclarationTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();

    // Initial values, library names and section names are expressions: the
    // system table holds the base types their nodes are typed with.
    open_parser_program();
    // The test's own Integer goes into P's table, which lies above the System table on the stack.
    // Tests compare var_type with this very pointer, so a type that merely has the same range
    // would not pass.
    integer = corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(-2147483648LL),
                              constexpr_from_int64(2147483647LL), false);
    program->local_symtable->add_def(integer);
    program->local_symtable->add_symbol(ctypesym->create(ctor_sym_create{}, "Integer", integer),
                                        false);
  }

  void TearDown() override {
    // The stack goes before the routine whose local table it may hold.
    delete symtable_stack;
    // close_program_with_system deletes the stack as well; the null pointer turns that second
    // delete into a no-op.
    symtable_stack = nullptr;
    // Still null in tests that did not call enter_routine, where the delete does nothing.
    delete routine;
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // Reads the declarations of a VAR section; false when generic_seen.
  bool read(tvar_dec_options options = tvar_dec_options{vd_check_generic}) {
    // The reader reports through this reference that it stopped at a generic routine. The value is
    // returned unchanged, so true means that the word GENERIC was read and the routine keyword is
    // the current token.
    bool generic_seen = false;
    parse_variable_declarations(options, generic_seen);
    return generic_seen;
  }

  tstaticvarsym* global(const std::string& name) {
    // The lookup is in P's table alone, not along the stack, so a routine's local variable is not
    // found here.
    tsym* sym = find(program->local_symtable, name);
    EXPECT_NE(sym, nullptr) << name;
    // A missing symbol is compared as abstractsym, which fails the check without dereferencing
    // null.
    EXPECT_EQ(sym != nullptr ? sym->kind : abstractsym, staticvarsym) << name;
    return static_cast<tstaticvarsym*>(sym);
  }

  // Makes a routine's local table the table on top of the stack.
  void enter_routine() {
    // Call this at most once in a test: a second call would overwrite the pointer, and TearDown
    // deletes just the routine it finds there.
    routine = new tprocdef(2, false);
    local_table = routine->local_symtable;
    symtable_stack->push(local_table);
  }

  tdef* integer = nullptr;
  tprocdef* routine = nullptr;
  TSymtable* local_table = nullptr;
  // These members are initialised before SetUp, so they hold the values from before a test sets
  // the block type or edits target_info.
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tsysteminfo> saved_target{target_info};
};

// ---------------------------------------------------------------------------
// Groups

TEST_F(VariableDeclarationTest, GroupsShareTheirTypeAndEndAtTheFirstNonIdentifier) {
  tscannerfile& s = start("a, b: Integer; c: Integer deprecated 'old'; begin");
  // A value set on purpose, so that the check after the read shows the reader putting the block
  // type back.
  current_block_type = bt_body;
  EXPECT_FALSE(read());
  EXPECT_EQ(s.token, _BEGIN);
  EXPECT_EQ(current_block_type, bt_body);
  EXPECT_TRUE(messages.empty());
  for (const char* name : {"a", "b", "c"}) {
    tstaticvarsym* v = global(name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->var_type, integer) << name;
    EXPECT_EQ(v->var_kind, vs_value) << name;
    EXPECT_GE(v->sym_id, 0) << name << " is registered with the module";
  }
  EXPECT_EQ(global("a")->real_name, "a");
  // Each name of a group keeps its own position: in "a, b" the a is at column 1 and the b at
  // column 4.
  EXPECT_EQ(global("a")->file_pos.column, 1);
  EXPECT_EQ(global("b")->file_pos.column, 4);
  ASSERT_NE(global("c")->deprecation_message, nullptr);
  EXPECT_EQ(*global("c")->deprecation_message, "old");
  // The hint belongs to the group it follows, so c is deprecated and a is not.
  EXPECT_TRUE(global("c")->sym_options.contains(sp_hint_deprecated));
  EXPECT_FALSE(global("a")->sym_options.contains(sp_hint_deprecated));
}

TEST_F(VariableDeclarationTest, ThreadVariablesAndLocalVariables) {
  start("t: Integer; begin");
  read(tvar_dec_options{vd_threadvar, vd_check_generic});
  EXPECT_TRUE(global("t")->var_options.contains(vo_is_thread_var));

  enter_routine();
  start("l: Integer; begin");
  read();
  tsym* l = find(local_table, "l");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, localvarsym);
  EXPECT_EQ(static_cast<tlocalvarsym*>(l)->var_type, integer);
  // The local variable must not appear in the program's table as well.
  EXPECT_EQ(find(program->local_symtable, "l"), nullptr);
}

TEST_F(VariableDeclarationTest, DuplicateNameIsReportedAndReadingGoesOn) {
  tscannerfile& s = start("a: Integer; a: Integer; begin");
  read();
  // The second a costs one error, and the reader still carries on to BEGIN.
  EXPECT_EQ(s.token, _BEGIN);
  EXPECT_EQ(messages.numbers_at_levels(vl_error),
            std::vector<int32_t>{msg_sym_duplicate_identifier_error});
}

// The names of a group are not yet visible while its type is read: a
// routine's variable may bear the name of the type it is declared with, and
// then hides that type from the groups after it.
TEST_F(VariableDeclarationTest, AGroupsNamesAreEnteredAfterItsType) {
  enter_routine();
  // The variable differs from its type's name only in case, and Pascal names ignore case. The type
  // is looked up before the names are entered, so both variables still get Integer.
  start("integer, other: Integer; begin");
  read();
  EXPECT_TRUE(messages.empty());
  for (const char* name : {"integer", "other"}) {
    tsym* local = find(local_table, name);
    ASSERT_NE(local, nullptr) << name;
    EXPECT_EQ(local->kind, localvarsym) << name;
    EXPECT_EQ(static_cast<tlocalvarsym*>(local)->var_type, integer) << name;
    EXPECT_GE(local->sym_id, 0) << name << " is registered with the module";
  }

  // Now the name finds the local variable first, which is no type. The error leaves x declared,
  // but with a type other than Integer.
  start("x: integer; begin");
  read();
  EXPECT_EQ(messages.numbers_at_levels(vl_error),
            std::vector<int32_t>{msg_sym_error_in_type_definition});
  EXPECT_NE(static_cast<tlocalvarsym*>(find(local_table, "x"))->var_type, integer);
}

TEST_F(VariableDeclarationTest, GenericAfterAVariableStartsAGenericRoutine) {
  tscannerfile& s = start("x: Integer; generic procedure P<T>;");
  EXPECT_TRUE(read());
  // GENERIC has been consumed, so the caller learns of it only from the returned flag.
  EXPECT_EQ(s.token, _PROCEDURE);
  EXPECT_EQ(find(program->local_symtable, "generic"), nullptr);

  // Without the option, as the first declaration, or in Delphi mode the
  // word is a variable name, so the routine keyword is a syntax error.
  const std::vector<std::pair<tvar_dec_options, tmodeswitches>> variants = {
      {tvar_dec_options{}, default_mode},
      {tvar_dec_options{vd_check_generic}, delphi_mode},
  };
  // x is already in P's table from the first text. fatal_of picks out the fatal message, so an
  // earlier message about that name does not disturb the check.
  for (const auto& [options, mode] : variants) {
    start("x: Integer; generic procedure P;", mode);
    EXPECT_NE(fatal_of([&] { read(options); }).find("\":\" expected"), std::string::npos);
  }
  // The option is on here, but no variable has been read yet, so "generic" is taken as a variable
  // name and the colon is missed after it.
  start("generic procedure P;");
  EXPECT_NE(fatal_of([&] { read(); }).find("\":\" expected"), std::string::npos);
}

TEST_F(VariableDeclarationTest, NoIdentifierIsASyntaxErrorUnlessEndOrCase) {
  // END and CASE straight away make an empty list without a message, while BEGIN in the same place
  // is fatal.
  start("end");
  read();
  EXPECT_TRUE(messages.empty());
  start("case");
  read();
  EXPECT_TRUE(messages.empty());
  start("begin");
  EXPECT_NE(fatal_of([&] { read(); }).find("\"identifier\" expected"), std::string::npos);
}

TEST_F(VariableDeclarationTest, EqualsIsNoInitialValueInTurboPascalMode) {
  // In this mode the reader does not take "=" as the start of an initial value, so it wants the
  // semicolon that ends the declaration.
  start("v: Integer = 3;", tp_mode);
  EXPECT_NE(fatal_of([&] { read(); }).find("\";\" expected but \"=\" found"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Linkage directives and sections

struct tlinkagecase {
  const char* name;
  const char* source;
  std::vector<int32_t> errors;
  tvaroptions present;     // options the variable has
  tvaroptions absent;      // options it does not have
  const char* asm_name;    // its assembler name, or nullptr when not set
  const char* section;     // its section name, or nullptr when none
};

TEST_F(VariableDeclarationTest, LinkageDirectives) {
  // Both values are fixed so that the expected names do not depend on the target: cvar turns v
  // into _v. The saved copy of target_info is what the fixture goes back to.
  target_info.c_prefix = "_";
  target_info.shared_lib_ext = ".wasm";
  // A refused directive can still leave its mark: weakexternal sets both external options, and a
  // section on an external variable is stored along with the error. For external followed by
  // public the first one wins.
  const std::vector<tlinkagecase> cases = {
      {"external", "v: Integer; external; begin", {}, {vo_is_external}, {vo_is_public}, "v",
       nullptr},
      {"external with a library and name", "v: Integer; external 'lib' name 'foo'; begin", {},
       {vo_is_external}, {}, "foo", nullptr},
      {"cvar and external get the C prefix", "v: Integer; cvar; external; begin", {},
       {vo_is_external}, {}, "_v", nullptr},
      {"cvar directly after the type", "v: Integer cvar; begin", {}, {}, {vo_is_external}, "_v",
       nullptr},
      {"weakexternal is refused but recorded", "v: Integer; weakexternal; begin",
       {msg_parser_weak_external_symbols_are_not_supported},
       {vo_is_external, vo_is_weak_external}, {}, "v", nullptr},
      {"external then public", "v: Integer; external; public; begin",
       {msg_parser_cannot_use_both_export_and_external}, {vo_is_external}, {vo_is_public}, "v",
       nullptr},
      {"public with name and section", "v: Integer; public name 'pv' section 'pd'; begin", {},
       {vo_is_public, vo_has_section}, {vo_is_external}, "pv", "pd"},
      {"export", "v: Integer; export; begin", {}, {vo_is_public}, {}, "v", nullptr},
      {"section after the type", "v: Integer section 'mydata'; begin", {}, {vo_has_section},
       {}, nullptr, "mydata"},
      {"section after the semicolon", "v: Integer; section 'mydata'; begin", {},
       {vo_has_section}, {}, nullptr, "mydata"},
      {"an empty section name sets nothing", "v: Integer; section ''; begin", {}, {},
       {vo_has_section}, nullptr, nullptr},
      {"section of an external variable", "v: Integer; external; section 'x'; begin",
       {msg_parser_variables_being_declared_as_external_cannot},
       {vo_is_external, vo_has_section}, {}, "v", "x"},
  };
  for (const tlinkagecase& c : cases) {
    SCOPED_TRACE(c.name);
    tscannerfile& s = start(c.source);
    read();
    EXPECT_EQ(s.token, _BEGIN);
    EXPECT_EQ(messages.numbers_at_levels(vl_error), c.errors);
    tstaticvarsym* v = global("v");
    ASSERT_NE(v, nullptr);
    // The option sets are walked by number, 0 to 31. An option listed in neither present nor
    // absent is not checked, so a case names just the ones it is about.
    for (int32_t o = 0; o < 32; ++o) {
      const auto option = static_cast<tvaroption>(o);
      if (c.present.contains(option)) {
        EXPECT_TRUE(v->var_options.contains(option)) << o;
      }
      if (c.absent.contains(option)) {
        EXPECT_FALSE(v->var_options.contains(option)) << o;
      }
    }
    // A null name skips this check, whereas a null section below demands that section_name is
    // empty.
    if (c.asm_name != nullptr) {
      EXPECT_TRUE(v->var_options.contains(vo_has_mangledname));
      EXPECT_EQ(v->linker_name(), c.asm_name);
    }
    EXPECT_EQ(v->section_name, c.section != nullptr ? c.section : "");
    // Such a variable is reached from other modules through its linker name, so it needs a place
    // in memory and may not be kept in a register.
    if (v->var_options.contains(vo_is_public) || v->var_options.contains(vo_is_external)) {
      EXPECT_EQ(v->register_class, vr_none);
    }
    // A public variable starts with one use, since it may be used from outside without a use in
    // this program. The refused public after external does not count.
    EXPECT_EQ(v->use_count, v->var_options.contains(vo_is_public) ? 1 : 0);
    // Every case declares v anew; left in the table, it would make the next case fail with a
    // duplicate identifier.
    program->local_symtable->remove_symbol(v);
  }
}

TEST_F(VariableDeclarationTest, DirectiveMessagesPointAtTheirWord) {
  start("v: Integer;\n  weakexternal;\nw: Integer; external;\n  section 'x';\nbegin");
  read();
  ASSERT_EQ(messages.numbers_at_levels(vl_error),
            (std::vector<int32_t>{msg_parser_weak_external_symbols_are_not_supported,
                                  msg_parser_variables_being_declared_as_external_cannot}));
  EXPECT_EQ(messages.messages[0].position.line, 2);
  EXPECT_EQ(messages.messages[0].position.column, 3);
  EXPECT_EQ(messages.messages[1].position.line, 4);
  EXPECT_EQ(messages.messages[1].position.column, 3);
}

TEST_F(VariableDeclarationTest, LibraryVariableIsRecordedAsAnImport) {
  target_info.shared_lib_ext = ".wasm";
  start("v: Integer; external 'lib' name 'foo'; w: Integer; external 'other.so'; begin");
  read();
  EXPECT_TRUE(messages.empty());
  // The library was written as 'lib'; without an extension it gets shared_lib_ext and is filed as
  // "lib.wasm".
  auto* lib = static_cast<timportlibrary*>(program->import_libraries.lookup("lib.wasm"));
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(lib->symbols.size(), 1u);
  // import_name holds the variable's own name, while the text of the NAME clause goes into
  // assembler_name.
  EXPECT_EQ(lib->symbols[0].import_name, "v");
  EXPECT_EQ(lib->symbols[0].assembler_name, "foo");
  EXPECT_TRUE(lib->symbols[0].is_variable);
  // A library name with an extension keeps it.
  EXPECT_NE(program->import_libraries.lookup("other.so"), nullptr);
}

TEST_F(VariableDeclarationTest, LinkageOfAGroupOrOfALocalVariableIsRefused) {
  // The directive is refused for a group of two, yet it is read to the end and applied to the
  // first name, so a gets the C prefix.
  tscannerfile& s = start("a, b: Integer cvar; begin");
  read();
  EXPECT_EQ(s.token, _BEGIN);
  ASSERT_EQ(messages.numbers_at_levels(vl_error),
            std::vector<int32_t>{msg_parser_can_be_associated_with_only_one});
  EXPECT_NE(messages.messages[0].text.find("CVAR"), std::string::npos);
  EXPECT_EQ(global("a")->linker_name(), target_info.c_prefix + "a");

  // The directives of a local variable are read, refused and not applied.
  enter_routine();
  tscannerfile& t = start("l: Integer; external 'lib'; begin");
  read();
  EXPECT_EQ(t.token, _BEGIN);
  EXPECT_EQ(messages.numbers_at_levels(vl_error),
            std::vector<int32_t>{msg_parser_cannot_declare_local_variable_as_external});
  // The library named in the refused directive must not be recorded, or the program would import
  // from it for nothing.
  EXPECT_EQ(program->import_libraries.count(), 0);
}

TEST_F(VariableDeclarationTest, MacintoshSwitchesMakeVariablesExternalOrVisible) {
  // The switch alone makes v external with the C prefix, as the text has no directive. It is
  // excluded again before w is read, so that w shows the effect of the other switch by itself.
  active_settings.local_switch_set.include(cs_external_var);
  start("v: Integer; begin", scanner_test::macpas_mode);
  read();
  active_settings.local_switch_set.exclude(cs_external_var);
  EXPECT_TRUE(global("v")->var_options.contains(vo_is_external));
  EXPECT_EQ(global("v")->linker_name(), target_info.c_prefix + "v");

  active_settings.local_switch_set.include(cs_externally_visible);
  start("w: Integer; begin", scanner_test::macpas_mode);
  read();
  active_settings.local_switch_set.exclude(cs_externally_visible);
  EXPECT_TRUE(global("w")->var_options.contains(vo_is_public));
  EXPECT_FALSE(global("w")->var_options.contains(vo_is_external));
}

// ---------------------------------------------------------------------------
// String types

TEST_F(VariableDeclarationTest, StringTypes) {
  struct tstringcase {
    const char* source;
    std::vector<int32_t> errors;
    int64_t length;  // of the short string type
    bool predefined;  // the predefined short string type itself
  };
  // Length 0 and the real constant fall back to the predefined type. Lengths above 255 are cut to
  // 255 but get a type of their own. $20 is hexadecimal, so 32.
  const std::vector<tstringcase> cases = {
      {"s: string; begin", {}, 255, true},
      {"s: string[255]; begin", {}, 255, true},
      {"s: string[10]; begin", {}, 10, false},
      {"s: string[$20]; begin", {}, 32, false},
      {"s: string[1]; begin", {}, 1, false},
      {"s: string[0]; begin", {msg_parser_string_length_must_be_a_value}, 255, true},
      {"s: string[256]; begin", {msg_parser_string_length_must_be_a_value}, 255, false},
      {"s: string[300]; begin", {msg_parser_string_length_must_be_a_value}, 255, false},
      // A literal too large for 64 bits is a real constant, no length.
      {"s: string[99999999999999999999999]; begin",
       {msg_parser_illegal_expression}, 255, true},
  };
  for (const tstringcase& c : cases) {
    SCOPED_TRACE(c.source);
    tscannerfile& s = start(c.source);
    read();
    EXPECT_EQ(s.token, _BEGIN);
    EXPECT_EQ(messages.numbers_at_levels(vl_error), c.errors);
    tstaticvarsym* v = global("s");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->var_type->kind, stringdef);
    auto* type = static_cast<tstringdef*>(v->var_type);
    EXPECT_EQ(type->string_kind, st_shortstring);
    EXPECT_EQ(type->max_length, c.length);
    // max_length is 255 for both the predefined type and a cut one, so the pointers are compared
    // to tell them apart.
    EXPECT_EQ(type == shortstring_def, c.predefined);
    // The next case declares s again and needs the name to be free.
    program->local_symtable->remove_symbol(v);
  }
}

}  // namespace
