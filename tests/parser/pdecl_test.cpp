// The declaration sections: the label list, the section loops with their
// end tests and GENERIC exits, the scope checks of THREADVAR, PROPERTY and
// RESOURCESTRING, and the typed-constant branch as far as it goes before
// the value.  What untyped constants and resource strings create needs the
// expression parser and is tested through the compiler (tests/lit/parser).

#include "parser/pdecl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"
#include "symbols/symattr.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using parser_test::RoutineBodyTest;
using scanner_test::default_mode;
using scanner_test::delphi_mode;
using scanner_test::iso_mode;

constexpr int32_t duplicate_identifier = 5002;

class DeclarationSectionTest : public RoutineBodyTest {
protected:
  void SetUp() override {
    RoutineBodyTest::SetUp();
    active_settings.module_switch_set.exclude(cs_support_goto);
    active_settings.local_switch_set.exclude(cs_typed_const_writable);
    features.exclude(f_threading);
    // Several errors in one section do not end the compile.
    compile_status.error_limit = 50;
  }

  // Reads the declarations inside a routine of P: its local table is on
  // top of the stack.
  TSymtable* enter_routine() {
    make_routine(2);
    symtable_stack->push(routine->local_symtable);
    return routine->local_symtable;
  }
  void TearDown() override {
    if (routine != nullptr && symtable_stack != nullptr &&
        symtable_stack->top() == routine->local_symtable)
      symtable_stack->pop(routine->local_symtable);
    RoutineBodyTest::TearDown();
  }

  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tfeatures> saved_features{features};
  tsavedglobal<tdef*> saved_jmp_buf{jmp_buf_def};
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
};

// ---------------------------------------------------------------------------
// Labels

TEST_F(DeclarationSectionTest, LabelNamesByMode) {
  struct tcase {
    const char* name;
    const char* source;
    tmodeswitches mode;
    std::vector<const char*> labels;  // the labels then found in the table
    std::vector<int32_t> errors;
  };
  const std::vector<tcase> cases = {
      {"digits are kept as written", "label 007, 7, Skip; begin", default_mode,
       {"007", "7", "Skip"}, {5017}},
      {"ISO drops leading zeros", "label 005, 5; begin", iso_mode, {"5"},
       {5017, duplicate_identifier}},
      {"the label 0 stays 0", "label 0, 00; begin", iso_mode, {"0"},
       {5017, duplicate_identifier}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    info.reset();
    current_procinfo = nullptr;  // the routine information just freed
    delete routine;
    routine = nullptr;
    jmp_buf_def = integer;
    make_routine(1);
    tscannerfile& s = start(c.source, c.mode);
    parse_label_section();
    EXPECT_EQ(s.token, _BEGIN);
    EXPECT_EQ(messages.numbers_at_levels(vl_error), c.errors);
    for (const char* name : c.labels) {
      tsym* label = find(program->local_symtable, name);
      ASSERT_NE(label, nullptr) << name;
      EXPECT_EQ(label->kind, labelsym);
    }
  }
}

TEST_F(DeclarationSectionTest, LabelsWithGotoSupportAndSyntaxErrors) {
  enter_routine();
  active_settings.module_switch_set.include(cs_support_goto);
  start("label 1; label 2; begin");
  parse_label_section();
  parse_label_section();
  EXPECT_TRUE(messages.empty());

  start("label 3 4;");
  EXPECT_EQ(fatal_of([] { parse_label_section(); }),
            "Syntax error, \",\" expected but \"ordinal const\" found");
  start("label 5, ;");
  EXPECT_EQ(fatal_of([] { parse_label_section(); }),
            "Syntax error, \"identifier\" expected but \";\" found");
}

TEST_F(DeclarationSectionTest, NonLocalLabelsGetJumpBuffers) {
  jmp_buf_def = integer;
  active_settings.module_switch_set.include(cs_support_goto);

  // In a routine: a local variable.
  TSymtable* locals = enter_routine();
  start("label Exit1; begin", iso_mode);
  parse_label_section();
  auto* label = static_cast<tlabelsym*>(find(locals, "Exit1"));
  ASSERT_NE(label, nullptr);
  tsym* buffer = find(locals, "LABEL$_EXIT1");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(label->jump_buffer, buffer);
  EXPECT_EQ(buffer->kind, localvarsym);
  EXPECT_TRUE(buffer->sym_options.contains(sp_internal));
  EXPECT_EQ(static_cast<tabstractvarsym*>(buffer)->var_state, vs_written);
  EXPECT_EQ(static_cast<tabstractvarsym*>(buffer)->var_type, integer);
  symtable_stack->pop(locals);

  // At program level: a static variable.
  start("label 9; begin", iso_mode);
  parse_label_section();
  tsym* global_buffer = find(program->local_symtable, "LABEL$_9");
  ASSERT_NE(global_buffer, nullptr);
  EXPECT_EQ(global_buffer->kind, staticvarsym);

  // Outside the modes with non-local gotos there is none.
  start("label 8; begin");
  parse_label_section();
  EXPECT_EQ(find(program->local_symtable, "LABEL$_8"), nullptr);

  // A system unit without JMP_BUF: the label is declared without buffer.
  jmp_buf_def = nullptr;
  start("label 7; begin", iso_mode);
  parse_label_section();
  auto* plain = static_cast<tlabelsym*>(find(program->local_symtable, "7"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->jump_buffer, nullptr);
  EXPECT_EQ(find(program->local_symtable, "LABEL$_7"), nullptr);
}

// ---------------------------------------------------------------------------
// TYPE sections

TEST_F(DeclarationSectionTest, TypeSectionEndsAtAGenericRoutine) {
  make_routine(1);
  bool generic_follows = false;
  tscannerfile& s = start("type A = Integer; generic procedure P;");
  current_block_type = bt_body;
  parse_type_section(generic_follows);
  EXPECT_TRUE(generic_follows);
  EXPECT_EQ(s.token, _PROCEDURE);
  EXPECT_EQ(current_block_type, bt_body);

  tmodeswitches with_classes = default_mode;
  with_classes.include(m_class);
  start("type B = Integer; generic class procedure P;", with_classes);
  parse_type_section(generic_follows);
  EXPECT_TRUE(generic_follows);
  EXPECT_EQ(active_scanner()->token, _CLASS);

  // GENERIC before a type name makes the next type generic.
  start("type C = Integer; generic G<T> = Integer;");
  parse_type_section(generic_follows);
  EXPECT_NE(symtable_stack->top()->find_symbol("G$1"), nullptr);
  messages.clear();

  // In Delphi mode GENERIC is a plain name.
  start("type D = Integer; generic = Integer; begin", delphi_mode);
  current_block_type = bt_body;
  parse_type_section(generic_follows);
  EXPECT_FALSE(generic_follows);
  EXPECT_NE(find(program->local_symtable, "generic"), nullptr);
  EXPECT_EQ(current_block_type, bt_body);
}

TEST_F(DeclarationSectionTest, TypeDeclarationsInAStructureStopAtVisibilityWords) {
  make_routine(1);
  bool generic_follows = false;
  trtti_attribute_list* pending = nullptr;

  tscannerfile& s = start("A = Integer; public");
  parse_type_declarations(true, generic_follows, pending);
  EXPECT_EQ(s.keyword_token, _PUBLIC);

  // FINAL is a visibility word only with final fields.
  start("B = Integer; final = Integer; strict");
  parse_type_declarations(true, generic_follows, pending);
  EXPECT_NE(find(program->local_symtable, "final"), nullptr);
  EXPECT_EQ(active_scanner()->keyword_token, _STRICT);

  tmodeswitches with_final = default_mode;
  with_final.include(m_final_fields);
  start("C = Integer; final", with_final);
  parse_type_declarations(true, generic_follows, pending);
  EXPECT_EQ(active_scanner()->keyword_token, _FINAL);

  // Outside a structure a visibility word is a type name like any other.
  start("D = Integer; private = Integer; begin");
  parse_type_declarations(false, generic_follows, pending);
  EXPECT_EQ(active_scanner()->token, _BEGIN);
  EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------------------
// CONST sections: the typed-constant branch up to the value

TEST_F(DeclarationSectionTest, TypedConstantsAreVariablesOfTheirWritability) {
  make_routine(1);
  bool generic_follows = false;
  for (const bool writable : {false, true}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    if (writable)
      active_settings.local_switch_set.include(cs_typed_const_writable);
    const std::string name = writable ? "W" : "R";
    // A first constant named GENERIC is an ordinary constant.
    start("const " + name + ": Integer = 1;");
    parse_const_section(generic_follows);
    EXPECT_TRUE(messages.empty());
    tsym* sym = find(program->local_symtable, name);
    ASSERT_NE(sym, nullptr);
    ASSERT_EQ(sym->kind, staticvarsym);
    auto* variable = static_cast<tabstractvarsym*>(sym);
    EXPECT_EQ(variable->var_kind, writable ? vs_value : vs_const);
    EXPECT_EQ(variable->var_type, integer);
    EXPECT_EQ(sym->file_pos.line, 1);
    EXPECT_EQ(sym->file_pos.column, 7);
  }

  start("const generic: Integer = 1;");
  parse_const_section(generic_follows);
  EXPECT_FALSE(generic_follows);
  EXPECT_NE(find(program->local_symtable, "generic"), nullptr);

  start("const X Integer;");
  EXPECT_EQ(fatal_of([&] { parse_const_section(generic_follows); }),
            "Syntax error, \"=\" expected but \"identifier INTEGER\" found");
  start("const generic procedure P;");
  EXPECT_EQ(fatal_of([&] { parse_const_section(generic_follows); }),
            "Syntax error, \"=\" expected but \"PROCEDURE\" found");
}

// ---------------------------------------------------------------------------
// Sections that belong at unit or program level

TEST_F(DeclarationSectionTest, SectionsThatMustBeGlobal) {
  struct tcase {
    const char* name;
    const char* source;
    void (*parse)();
    bool in_routine;
    bool threading;
    std::vector<int32_t> errors;
    const char* fatal;  // the fatal message that ends the section, or "" when it ends well
  };
  const std::vector<tcase> cases = {
      {"threadvar in a routine", "threadvar T: Integer;",
       [] { bool g = false; parse_threadvar_section(g); }, true, true, {3147}, ""},
      {"threadvar without threading", "threadvar T: Integer;",
       [] { bool g = false; parse_threadvar_section(g); }, false, false, {},
       "Use of unsupported feature: \"THREADING\"."},
      {"threadvar at program level", "threadvar T: Integer;",
       [] { bool g = false; parse_threadvar_section(g); }, false, true, {}, ""},
      {"resourcestring in a routine", "resourcestring S: Integer;",
       [] { bool g = false; parse_resourcestring_section(g); }, true, false, {3152},
       "Syntax error, \"=\" expected but \":\" found"},
      {"property in a routine", "property X: Integer;", [] { parse_property_section(); },
       true, false, {3335}, "Syntax error, \"READ\" expected but \";\" found"},
      {"property at program level", "property X: Integer;", [] { parse_property_section(); },
       false, false, {}, "Syntax error, \"READ\" expected but \";\" found"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    info.reset();
    current_procinfo = nullptr;  // the routine information just freed
    delete routine;
    routine = nullptr;
    if (c.in_routine) enter_routine();
    if (c.threading)
      features.include(f_threading);
    else
      features.exclude(f_threading);
    start(c.source);
    if (*c.fatal != '\0') {
      EXPECT_EQ(fatal_of(c.parse), c.fatal);
    } else {
      c.parse();
      EXPECT_EQ(messages.numbers_at_levels(vl_fatal), std::vector<int32_t>{});
      if (std::string(c.source).rfind("threadvar", 0) == 0) {
        EXPECT_NE(find(symtable_stack->top(), "T"), nullptr);  // still read after 3147
      }
    }
    EXPECT_EQ(messages.numbers_at_levels(vl_error), c.errors);
    if (c.in_routine) symtable_stack->pop(routine->local_symtable);
  }
}

}  // namespace
