// Compiler-made source text and synthetic routines: a body given by text
// for a routine declared in source, the context's scanner, place and mode
// switches, and the call-through template with its argument list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "parser/pbase.h"
#include "parser/pgentext.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/internal_errors.h"

namespace {

using parser_test::RoutineBodyTest;

// Declares small programs from source, stops at their statement part, and then has the parser fill
// forward routines from text instead of from that source. Some tests open a context and pass the
// text themselves; others mark a routine with a synthetic kind and let the parser write and read
// the body. The active scanner, source position, mode switches, verbosity mask and error count are
// global, so the tests save or check them around each step. A context has to be open while text is
// parsed and closed before the source is read further.
class GeneratedTextTest : public RoutineBodyTest {
protected:
  // P's main routine is current; the declarations of the source are read
  // up to its statement part.
  tscannerfile& declare(const std::string& source,
                        const tmodeswitches& mode = parser_test::default_mode) {
    make_routine(1, potype_proginit);
    program->procinfo = info.get();
    tscannerfile& s = start(source, mode);
    // A program knows its own name as a unit name, which qualifies its
    // routines in generated text.
    program->local_symtable->add_symbol(cunitsym->create(ctor_sym_create{}, "P", program), true);
    // Stops with the statement part's opening token current, which is why the tests find _BEGIN
    // and the routines already in the program's table.
    parse_declaration_part(false);
    return s;
  }

  // Gives the first overload only, and null if the name is missing, belongs to another kind of
  // symbol or has no overload.
  tprocdef* routine_named(const std::string& name) {
    auto* sym = dynamic_cast<tprocsym*>(find(program->local_symtable, name));
    if (sym == nullptr || sym->overloads.count() == 0) return nullptr;
    return sym->overloads.item_at(0);
  }
};

TEST_F(GeneratedTextTest, BodyOfADeclaredRoutineIsReadFromText) {
  tscannerfile& s = declare("procedure X; forward;\nbegin end.");
  ASSERT_EQ(s.token, _BEGIN);
  tprocdef* x = routine_named("X");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->is_forward());
  // A copy, taken before the context opens, because reading the text works on the same global
  // position.
  const tfileposinfo position = current_source_position;

  tgeneratedcodecontext context;
  open_generated_code_context("test", context);
  EXPECT_NE(active_scanner(), &s);
  EXPECT_TRUE(parse_generated_routine("begin end;", x, false));
  close_generated_code_context(context);

  EXPECT_FALSE(x->is_forward());
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
  // The source goes on where it stopped.
  EXPECT_EQ(active_scanner(), &s);
  EXPECT_EQ(s.token, _BEGIN);
  EXPECT_EQ(current_source_position, position);
  // Reading one token further shows that the place in the input was kept too, not just the current
  // token: after "begin" comes "end".
  s.read_next_token(true);
  EXPECT_EQ(s.token, _END);
}

TEST_F(GeneratedTextTest, ErrorsInTextPointAtTheCallersPlace) {
  tscannerfile& s = declare("procedure X; forward;\n\n\nbegin end.");
  ASSERT_EQ(s.token, _BEGIN);
  const int32_t caller_line = current_source_position.line;
  ASSERT_EQ(caller_line, 4);
  tgeneratedcodecontext context;
  open_generated_code_context("test", context);
  parse_generated_routine("begin Nowhere; end;", routine_named("X"), false);
  close_generated_code_context(context);
  ASSERT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{5000});
  for (const trecordedmessage& m : messages.messages)
    if (m.number == 5000) {
      EXPECT_EQ(m.position.line, caller_line);
    }
  EXPECT_EQ(s.token, _BEGIN);
}

TEST_F(GeneratedTextTest, ContextFixesTheModeSwitchesAndRestoresThem) {
  // Delphi mode differs from what a context sets, so both the change on opening and the return on
  // closing can be seen.
  declare("begin end.", scanner_test::delphi_mode);
  const tmodeswitches outside = active_settings.mode_switch_set;

  tgeneratedcodecontext context;
  open_generated_code_context("test", context);
  EXPECT_TRUE(mode_on(m_objzek));
  EXPECT_TRUE(mode_on(m_result));
  EXPECT_TRUE(mode_on(m_multiline_strings));
  EXPECT_FALSE(mode_on(m_delphi));
  // Contexts nest: each gives back what it found.
  tgeneratedcodecontext inner;
  open_generated_code_context("inner", inner);
  // Kept only to compare addresses after the inner context is closed; it must not be dereferenced
  // then.
  tscannerfile* inner_scanner = active_scanner();
  close_generated_code_context(inner);
  EXPECT_NE(active_scanner(), inner_scanner);
  // Closing the inner context goes back to the outer one's switches, not to the Delphi mode of the
  // source.
  EXPECT_TRUE(mode_on(m_objzek));
  close_generated_code_context(context);
  EXPECT_EQ(active_settings.mode_switch_set, outside);
  EXPECT_TRUE(mode_on(m_delphi));
}

TEST_F(GeneratedTextTest, ClosingAContextNeverOpenedDoesNothing) {
  tscannerfile& s = declare("begin end.");
  const tmodeswitches mode = active_settings.mode_switch_set;
  tgeneratedcodecontext context;
  close_generated_code_context(context);
  EXPECT_EQ(active_scanner(), &s);
  EXPECT_EQ(active_settings.mode_switch_set, mode);
  // Closing twice is the same as closing once.
  open_generated_code_context("test", context);
  close_generated_code_context(context);
  close_generated_code_context(context);
  EXPECT_EQ(active_scanner(), &s);
}

TEST_F(GeneratedTextTest, OpeningOnAStringTokenIsAnInternalError) {
  tscannerfile& s = declare("begin end.");
  // The token is set by hand; the source holds no string, and the check looks at the scanner's
  // current token.
  s.token = _CSTRING;
  tgeneratedcodecontext context;
  expect_internal_error(2011032201, [&] { open_generated_code_context("test", context); });
  // A failed opening must leave the context marked as not open, so that closing it has nothing to
  // undo.
  EXPECT_FALSE(context.valid);
  s.token = _BEGIN;
}

TEST_F(GeneratedTextTest, ByteOneIsALetterInGeneratedTextOnly) {
  declare("procedure A; begin end;\nprocedure X; forward;\nbegin end.");
  tgeneratedcodecontext context;
  open_generated_code_context("test", context);
  // A name beginning with the byte 1 is looked up as a unit name only.
  parse_generated_routine("begin \x01P.A; end;", routine_named("X"), false);
  close_generated_code_context(context);
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
  // In a source file the same byte is an illegal character.
  EXPECT_EQ(fatal_of([&] { start("\x01P.A"); }), "Illegal character \"#1\" ($01)");
}

// ---------------------------------------------------------------------------
// Synthetic routines

TEST_F(GeneratedTextTest, CallThroughPassesEveryVisibleParameter) {
  tscannerfile& s = declare(
      "function T(a, &type: Integer): Integer; begin end;\n"
      "function R(a, &type: Integer): Integer; forward;\n"
      "procedure U; begin end;\n"
      "procedure V; forward;\n"
      "begin end.");
  ASSERT_EQ(s.token, _BEGIN);
  tprocdef* r = routine_named("R");
  tprocdef* v = routine_named("V");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(v, nullptr);
  // The kind and the target are attached after parsing, since the source can only declare R and V
  // as forward routines.
  r->synthetic_kind = tsk_callthrough;
  r->set_synthetic_data(routine_named("T"));
  v->synthetic_kind = tsk_callthrough;
  v->set_synthetic_data(routine_named("U"));
  // T is a function, so its value goes to result. The & lets a parameter named type, a reserved
  // word, be read as an identifier. In the C++ literal the escape ends at P because P is no
  // hexadecimal digit; a program name starting with A to F would be swallowed by it.
  EXPECT_EQ(synthetic_body_text(r), "begin result:=\x01P.T(&a,&type) end;");
  // Without visible parameters the argument list is empty.
  EXPECT_EQ(synthetic_body_text(v), "begin \x01P.U() end;");

  // No context is opened here: the call does that itself and must hand back the source's scanner
  // on the same token.
  implement_synthetic_routines(program->local_symtable);
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
  EXPECT_FALSE(r->is_forward());
  EXPECT_FALSE(v->is_forward());
  EXPECT_EQ(active_scanner(), &s);
  EXPECT_EQ(s.token, _BEGIN);
}

TEST_F(GeneratedTextTest, TemplatesOfTheOtherKinds) {
  declare(
      "function M(x: Integer): Integer; begin M := x; end;\n"
      "function W(x: Integer): Integer; forward;\n"
      "procedure A; begin end;\n"
      "procedure N(x: Integer); forward;\n"
      "begin end.");
  tprocdef* w = routine_named("W");
  tprocdef* n = routine_named("N");
  // Holds the wrapped method and the number taken off self before the call: 12 here becomes
  // "pointer(self) - 12" in the text. W keeps only a pointer to this local, so it is cleared
  // below.
  tinterfacewrapperdata data{routine_named("M"), 12};
  w->synthetic_kind = tsk_interface_wrapper;
  w->set_synthetic_data(&data);
  EXPECT_EQ(synthetic_body_text(w),
            "begin pointer(self):=pointer(self) - 12;result:=&M(&x) end;");
  w->set_synthetic_data(nullptr);
  // An interface wrapper without its data cannot be made.
  expect_internal_error(2015090801, [&] { implement_interface_wrapper(w); });
  // Takes W out of the later pass over the whole table, which should fail on N's kind and not on
  // W's absent data.
  w->synthetic_kind = tsk_none;

  n->synthetic_kind = tsk_call_no_parameters;
  n->set_synthetic_data(routine_named("A"));
  // N's own parameter x is left out of the call, unlike in a call-through.
  EXPECT_EQ(synthetic_body_text(n), "begin \x01P.A; end;");
  n->synthetic_kind = tsk_block_invoke_procvar;
  EXPECT_EQ(synthetic_body_text(n),
            "begin __ZEK_BLOCK_INVOKE_PV_TYPE(PZEK_Block_literal_complex_procvar("
            "ZEK_Block_Self)^.pv)(&x) end;");
  n->synthetic_kind = tsk_jvm_enum_values;
  // With errors counted the pass would generate nothing, and the internal error expected below
  // would not come.
  compile_status.error_total = 0;
  expect_internal_error(2011032801,
                        [&] { implement_synthetic_routines(program->local_symtable); });
  n->synthetic_kind = tsk_none;
}

TEST_F(GeneratedTextTest, NoParameterCallSilencesWarningsForItsBody) {
  declare(
      "procedure A; begin end;\n"
      "procedure N; forward;\n"
      "begin end.");
  tprocdef* n = routine_named("N");
  n->synthetic_kind = tsk_call_no_parameters;
  n->set_synthetic_data(routine_named("A"));
  const int32_t mask = compile_status.verbosity_mask;
  // Set beforehand so that the check after the call can tell a restored bit from one left cleared.
  compile_status.verbosity_mask |= 0x8;
  implement_synthetic_routines(program->local_symtable);
  EXPECT_NE(compile_status.verbosity_mask & 0x8, 0);
  compile_status.verbosity_mask = mask;
  EXPECT_FALSE(n->is_forward());
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
}

TEST_F(GeneratedTextTest, NothingIsGeneratedAfterErrors) {
  declare(
      "procedure A; begin end;\n"
      "procedure N; forward;\n"
      "procedure J; forward;\n"
      "begin end.");
  tprocdef* n = routine_named("N");
  n->synthetic_kind = tsk_call_no_parameters;  // would get a body
  n->set_synthetic_data(routine_named("A"));
  tprocdef* j = routine_named("J");
  j->synthetic_kind = tsk_jvm_enum_values;  // would be an internal error
  // One counted error is enough to stop the pass; no message needs to be recorded.
  compile_status.error_total = 1;
  // The result 0 means that no internal error was raised: J's kind was not even looked at, and N,
  // which could have been given a body, stays forward.
  EXPECT_EQ(internal_error_of([&] { implement_synthetic_routines(program->local_symtable); }), 0);
  compile_status.error_total = 0;
  EXPECT_TRUE(n->is_forward());
  EXPECT_TRUE(j->is_forward());
  n->synthetic_kind = tsk_none;
  j->synthetic_kind = tsk_none;
}

TEST_F(GeneratedTextTest, SyntheticRoutineSymbols) {
  declare("const K = 1;\nbegin end.");
  // A new routine gets a symbol under its upper-case key.
  auto* def = new tprocdef(2, false);
  // Set before the declaration because the routine's type decides the case of its key.
  def->proc_type = potype_procedure;
  declare_synthetic_routine(def, "Made", program->local_symtable, nullptr);
  ASSERT_NE(def->proc_sym, nullptr);
  EXPECT_EQ(find(program->local_symtable, "MADE"), def->proc_sym);
  EXPECT_EQ(def->owner, program->local_symtable);
  // A class constructor's key is in lower case: no source name reaches it.
  auto* init = new tprocdef(2, false);
  init->proc_type = potype_class_constructor;
  declare_synthetic_routine(init, "Init", program->local_symtable, nullptr);
  // This lookup takes the key exactly as given, so "init" and "INIT" are different entries.
  EXPECT_EQ(program->local_symtable->find_symbol("init"), init->proc_sym);
  EXPECT_EQ(program->local_symtable->find_symbol("INIT"), nullptr);
  // A name taken by another kind of symbol.
  auto* clash = new tprocdef(2, false);
  clash->proc_type = potype_procedure;
  // Added by hand because the declaration below fails, so the new definition still has a table as
  // its owner.
  program->local_symtable->add_def(clash);
  expect_internal_error(2011040601, [&] {
    declare_synthetic_routine(clash, "K", program->local_symtable, nullptr);
  });
}

}  // namespace
