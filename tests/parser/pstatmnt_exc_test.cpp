// Try, raise, goto and fail statements: the exception-block numbers and
// block types a try statement keeps, re-raise outside an except part, the
// handlers of an except part and their scopes, goto across routines and
// numeric label names by mode, and fail outside a constructor.
//
// The sources are real texts read by a scanner.  Program P sees a system
// table with the base types and its own table with the LongInt variable X,
// the record type R, the class type TC and the labels 7 and 10; the
// statements are read in P's main routine or in a routine Q of P.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pstatmnt.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;
using scanner_test::iso_mode;

// The object mode: try, raise, except and finally are keywords.
const tmodeswitches objzek_mode{m_objzek, m_class, m_except};

// Builds program P and its symbols, enters a routine, reads one statement at a time through the
// scanner and parser, and compares the node tree, the messages and the parser's global state with
// what is expected. SetUp leaves P's main routine current, and a test that needs another routine
// calls enter_routine, which first drops the old one. The parser works on globals such as
// current_procinfo, the symbol table stack and the exception-block counters. They are therefore
// set before a statement is read, and the saved members keep their earlier values.
class ExceptionStatementTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    startup_settings.fpu_kind = fpu_standard;
    compile_status.error_limit = 50;
    open_parser_program();
    // Labels and gotos need this switch: the "without -Sg" case below turns it off and gets an
    // error for the same goto that is otherwise accepted.
    active_settings.module_switch_set.include(cs_support_goto);
    add(cstaticvarsym->create(ctor_sym_create{}, "X", vs_value, longint_def, tvaroptions{}));
    record = crecorddef->create(ctor_def_create{}, "R", new trecordsymtable("R", 0, 1));
    // The record is added only while it has no owner, so a definition that a table already holds
    // is not entered twice.
    if (record->owner == nullptr) program->local_symtable->add_def(record);
    record->type_symbol = ctypesym->create(ctor_sym_create{}, "R", record);
    add(record->type_symbol);
    init_symdef_object();
    klass = cobjectdef->create(ctor_def_create{}, odt_class, "TC", nullptr, true);
    add(ctypesym->create(ctor_sym_create{}, "TC", klass));
    // The order matters to the tests: labels[0] is label 7 and labels[1] is label 10.
    for (const char* name : {"7", "10"}) {
      auto* label = new tlabelsym(ctor_sym_create{}, name);
      add(label);
      labels.push_back(label);
    }
    // Starting from zero makes the block numbers in the tests predictable: the first try statement
    // takes 1 and 2.
    exception_block_counter = 0;
    current_exception_block = 0;
    current_block_type = bt_body;
    enter_main_routine();
  }

  // The routine goes first, because leave_routine still compares its table with P's and pops the
  // symbol table stack, which needs the program to be open.
  void TearDown() override {
    leave_routine();
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  void add(tsym* sym) { program->local_symtable->add_symbol(sym, true); }

  // P's main routine, whose local table is P's own.
  void enter_main_routine() {
    // Ends a routine entered before, so that its table leaves the stack and its information is
    // freed before the pointers are overwritten.
    leave_routine();
    routine = new tprocdef(1, false);
    routine->proc_type = potype_proginit;
    // The routine comes with a local table of its own. It is released here because the next line
    // overwrites the only pointer the fixture has to it. P's table is then only borrowed, and
    // leave_routine takes it away again before the routine is deleted.
    routine->local_symtable->release();
    routine->local_symtable = static_cast<tstoredsymtable*>(program->local_symtable);
    info.reset(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = routine;
    current_procinfo = info.get();
  }

  // A routine Q of P with its own local table on top of the stack.
  void enter_routine(tproctypeoption kind = potype_procedure) {
    // As in enter_main_routine, the old routine must be gone first. Calling this twice in a test
    // therefore gives a new routine information with none of the flags the first one collected.
    leave_routine();
    routine = new tprocdef(2, false);
    routine->proc_type = kind;
    info.reset(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = routine;
    current_procinfo = info.get();
    // Names are now looked up in Q's table before P's, so P's labels and variables can still be
    // found from Q. The pushed flag tells leave_routine to take the table off again.
    symtable_stack->push(routine->local_symtable);
    pushed = true;
  }

  // May be called when no routine is entered: pushed is then false, info is empty and routine is
  // null. The table is popped before the routine is deleted, since the pop still needs the
  // routine's pointer to it.
  void leave_routine() {
    if (pushed) symtable_stack->pop(routine->local_symtable);
    pushed = false;
    info.reset();
    current_procinfo = nullptr;
    // A main routine only borrows P's table. The pointer is cleared before the delete so that the
    // routine's destruction cannot reach a table the program still uses.
    if (routine != nullptr && routine->local_symtable == program->local_symtable)
      routine->local_symtable = nullptr;
    delete routine;
    routine = nullptr;
  }

  // The statement read from the source, with its messages.
  std::unique_ptr<tnode> statement(const std::string& source,
                                   const tmodeswitches& mode = objzek_mode) {
    // Loops over cases compare errors() without clearing the messages themselves, so they count on
    // each start beginning with an empty list.
    start(source, mode);
    // Set anew for each source, because a test may have left another block type behind.
    current_block_type = block_type;
    return std::unique_ptr<tnode>(parse_statement());
  }

  // The block type the statement is read in.
  tblock_type block_type = bt_body;

  // Takes messages of error level only. Tests that must see the other levels too use
  // messages.numbers() instead.
  std::vector<int32_t> errors() const { return messages.numbers_at_levels(vl_error); }

  trecorddef* record = nullptr;
  tobjectdef* klass = nullptr;
  std::vector<tlabelsym*> labels;
  // Owned by the fixture and deleted in leave_routine, after info, which points to it.
  tprocdef* routine = nullptr;
  std::unique_ptr<tcgprocinfo> info;
  bool pushed = false;
  // The saved members are initialised when the fixture is constructed, which is before SetUp
  // changes these globals, so they hold the values from before the test.
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<int32_t> saved_counter{exception_block_counter};
  tsavedglobal<int32_t> saved_current_block{current_exception_block};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tfileposinfo> saved_token_position{current_token_position};
};

// The statement of a block's first statement node.
const tnode* first_statement(const tnode* block) { return left_of(left_of(block)); }

// ---------------------------------------------------------------------------
// Exception blocks

TEST_F(ExceptionStatementTest, EachTryTakesTwoBlockNumbersAndRestoresTheState) {
  struct tcase {
    const char* source;
    int32_t counter_after;
  };
  // A try statement takes one number for its protected part and one for its finally or except
  // part. Two nested statements therefore end at 4, whether the inner one stands in the protected
  // part or in the except part.
  const std::vector<tcase> cases = {
      {"try x := 1 finally x := 2 end", 2},
      {"try x := 1 except x := 2 end", 2},
      {"try try x := 1 finally end except end", 4},
      {"try x := 1 except try x := 2 except end end", 4},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    // Each case counts from zero, so counter_after is the number of blocks in its own source.
    exception_block_counter = 0;
    current_exception_block = 0;
    current_block_type = bt_body;
    auto tree = statement(c.source);
    EXPECT_EQ(errors(), std::vector<int32_t>{});
    EXPECT_EQ(exception_block_counter, c.counter_after);
    EXPECT_EQ(current_exception_block, 0);
    EXPECT_EQ(current_block_type, bt_body);
  }
  // The counter only grows: a second statement goes on from it.
  auto tree = statement("try x := 1 finally end");
  // The last case left the counter at 4 and nothing has reset it since, so the two blocks of this
  // statement bring it to 6.
  EXPECT_EQ(exception_block_counter, 6);
}

TEST_F(ExceptionStatementTest, LabelsAndGotosRecordTheirExceptionBlock) {
  // Blocks 1 and 2 belong to the first try, 3 and 4 to the second.
  auto tree = statement("try 10: finally end");
  ASSERT_EQ(tree->nodetype, tryfinallyn);
  const tnode* label = first_statement(left_of(tree.get()));
  ASSERT_EQ(label->nodetype, labeln);
  // The label stands in the protected part, which has the first of the two numbers.
  EXPECT_EQ(static_cast<const tlabelnode*>(label)->exception_block, 1);

  tree = statement("try except goto 10 end");
  ASSERT_EQ(tree->nodetype, tryexceptn);
  // The statements of an except part without handlers are in loop_field1, not in left, which holds
  // the protected part.
  const tnode* jump = first_statement(static_cast<const tloopnode*>(tree.get())->loop_field1);
  ASSERT_EQ(jump->nodetype, goton);
  // The first statement left the counter at 2, so this protected part is block 3 and the except
  // part with the goto is block 4.
  EXPECT_EQ(static_cast<const tgotonode*>(jump)->exception_block, 4);
}

TEST_F(ExceptionStatementTest, TryExceptWithoutHandlersKeepsItsStatementsAsTheElseBlock) {
  auto tree = statement("try x := 1 except x := 2; x := 3 end");
  ASSERT_EQ(tree->nodetype, tryexceptn);
  const auto* node = static_cast<const ttryexceptnode*>(tree.get());
  // The right side is for the chain of "on" handlers, and there is none here.
  EXPECT_EQ(node->right, nullptr);
  ASSERT_NE(node->loop_field1, nullptr);
  EXPECT_EQ(node->loop_field1->nodetype, blockn);
  // The left of the block is its first statement node, for x := 2. The right of that is the next
  // one, whose left is the assignment x := 3.
  const tnode* second = right_of(left_of(node->loop_field1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(left_of(second)->nodetype, assignn);
}

// ---------------------------------------------------------------------------
// Raise

TEST_F(ExceptionStatementTest, ReRaiseOnlyInsideAnExceptPart) {
  struct tcase {
    const char* source;
    std::vector<int32_t> errors;
  };
  // What counts is the nearest enclosing try part: an if, a begin block or an "on" handler in
  // between does not take the re-raise away, while a finally statement's protected part does.
  const std::vector<tcase> cases = {
      {"raise;", {msg_parser_re_raise_isnt_possible_there}},
      {"try raise finally end", {msg_parser_re_raise_isnt_possible_there}},
      {"try except raise end", {}},
      {"try except if x = 1 then begin x := 2; raise end end", {}},
      {"try except on TC do raise end", {}},
      // A try statement inside an except part protects its statements
      // again: no re-raise there, but after it.
      {"try except try raise finally end; raise end", {msg_parser_re_raise_isnt_possible_there}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    auto tree = statement(c.source);
    EXPECT_EQ(errors(), c.errors);
  }
}

TEST_F(ExceptionStatementTest, RaiseReadsObjectAddressAndFrame) {
  auto tree = statement("raise x at nil, nil");
  ASSERT_EQ(tree->nodetype, raisen);
  const auto* node = static_cast<const traisenode*>(tree.get());
  // The three operands stay in the node although its type check fails.
  EXPECT_NE(node->left, nullptr);
  EXPECT_NE(node->right, nullptr);
  EXPECT_NE(node->third, nullptr);
  // X is no class: the raise node's own type check reports it.
  EXPECT_EQ(errors(), std::vector<int32_t>{msg_type_class_type_expected_but_got});
}

TEST_F(ExceptionStatementTest, RaiseInANoreturnRoutineBeforeAnyTry) {
  enter_routine();
  routine->proc_options.include(po_noreturn);
  // Looks for one number instead of comparing the whole list, because X is a LongInt and "raise x"
  // also reports that a class type was expected.
  auto reports_noreturn = [&] {
    const std::vector<int32_t> numbers = errors();
    return std::find(numbers.begin(), numbers.end(),
                     msg_parser_raise_in_subroutines_declared_as_noreturn) != numbers.end();
  };
  auto tree = statement("raise x");
  EXPECT_TRUE(reports_noreturn());
  // Stands for a try statement read earlier in the routine: with a counter above zero the raise is
  // no longer reported.
  exception_block_counter = 2;
  tree = statement("raise x");
  EXPECT_FALSE(reports_noreturn());
}

// ---------------------------------------------------------------------------
// Handlers

TEST_F(ExceptionStatementTest, HandlersDeclareTheirVariableInTheirOwnScope) {
  // Each handler has a scope of its own while it is read. The same table must be on top
  // afterwards, or later names would be looked up in a dead handler's scope.
  const TSymtable* top_before = symtable_stack->top();
  auto tree = statement("try except on E: TC do x := 1; on TC do ; else x := 2 end");
  EXPECT_EQ(errors(), std::vector<int32_t>{});
  EXPECT_EQ(symtable_stack->top(), top_before);
  ASSERT_EQ(tree->nodetype, tryexceptn);
  const auto* node = static_cast<const ttryexceptnode*>(tree.get());
  EXPECT_NE(node->loop_field1, nullptr);  // the else part

  // The handlers form a chain: right of the try node is the first one, and left of a handler is
  // the next.
  ASSERT_NE(node->right, nullptr);
  ASSERT_EQ(node->right->nodetype, onn);
  const auto* first = static_cast<const tonnode*>(node->right);
  EXPECT_EQ(first->exception_class, klass);
  ASSERT_NE(first->exception_symtable, nullptr);
  EXPECT_EQ(first->exception_symtable->symtable_type, exceptsymtable);
  EXPECT_EQ(first->exception_symtable->def_owner, routine);
  const tsym* variable = find(first->exception_symtable, "E");
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->kind, localvarsym);
  EXPECT_EQ(static_cast<const tabstractvarsym*>(variable)->var_type, klass);
  // The variable must not end up in P's table, where it would remain visible after its handler.
  EXPECT_EQ(find(program->local_symtable, "E"), nullptr);

  ASSERT_NE(first->left, nullptr);
  ASSERT_EQ(first->left->nodetype, onn);
  const auto* second = static_cast<const tonnode*>(first->left);
  EXPECT_EQ(second->left, nullptr);
  ASSERT_NE(second->exception_symtable, nullptr);
  // A handler that names no variable still gets a symbol in its table, under a name no source
  // identifier can have.
  EXPECT_NE(find(second->exception_symtable, "$exceptsym"), nullptr);
}

TEST_F(ExceptionStatementTest, ABadHandlerTypeMakesAnErrorNodeAtTheEndOfTheHandlers) {
  struct tcase {
    const char* source;
    std::vector<int32_t> errors;
    bool keeps_first_handler;
  };
  // Each bad type gives exactly one error. A record is a type but no class, X is no type at all,
  // and Nothing is not declared, so the three kinds have different messages.
  const std::vector<tcase> cases = {
      {"try except on E: R do x := 1 end", {msg_type_class_type_expected_but_got}, false},
      {"try except on R do x := 1 end", {msg_type_class_type_expected_but_got}, false},
      {"try except on TC do ; on R do ; end", {msg_type_class_type_expected_but_got}, true},
      {"try except on X do ; end", {msg_type_type_identifier_expected}, false},
      {"try except on Nothing do ; end", {msg_sym_identifier_not_found}, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    const TSymtable* top_before = symtable_stack->top();
    auto tree = statement(c.source);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(symtable_stack->top(), top_before);
    ASSERT_EQ(tree->nodetype, tryexceptn);
    const tnode* handlers = right_of(tree.get());
    ASSERT_NE(handlers, nullptr);
    // With a good handler in front, the error node hangs to its left, where the next handler would
    // be. Otherwise it takes the place of the first handler.
    if (c.keeps_first_handler) {
      ASSERT_EQ(handlers->nodetype, onn);
      handlers = left_of(handlers);
      ASSERT_NE(handlers, nullptr);
    }
    EXPECT_EQ(handlers->nodetype, errorn);
  }
}

TEST_F(ExceptionStatementTest, ExceptionClassTypeCheck) {
  messages.clear();
  // The check takes the definition by reference and may replace it, so it is given a local copy
  // and klass keeps its value.
  tdef* def = klass;
  check_exception_class_type(def);
  EXPECT_EQ(def, klass);
  // An error type passes without a message, so a type that has already been reported does not
  // cause a second error.
  def = error_type;
  check_exception_class_type(def);
  EXPECT_EQ(def, error_type);
  EXPECT_TRUE(messages.empty());
  def = record;
  check_exception_class_type(def);
  EXPECT_EQ(def, error_type);
  ASSERT_EQ(messages.numbers(), std::vector<int32_t>{msg_type_class_type_expected_but_got});
  // The text names the type that was found, not only the kind that was expected.
  EXPECT_NE(messages.messages.back().text.find("\"R\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// Goto and numeric labels

TEST_F(ExceptionStatementTest, GotoTargetsAndTheirErrors) {
  struct tcase {
    const char* name;
    const char* source;
    tmodeswitches mode;
    bool support_goto;
    std::vector<int32_t> errors;
    tnodetype kind;
  };
  // In the default mode "007" is looked up as written and does not match label "7". In ISO mode it
  // becomes "7" and finds labels[0]. Without goto support the error is reported but the goto node
  // is still made, unlike in the cases where no label is found.
  const std::vector<tcase> cases = {
      {"a label of the routine", "goto 10", default_mode, true, {}, goton},
      {"without -Sg", "goto 10", default_mode, false, {msg_sym_goto_and_label_are_not_supported},
       goton},
      {"no label", "goto x", default_mode, true, {msg_sym_identifier_isnt_a_label}, errorn},
      {"unknown", "goto 11", default_mode, true, {msg_sym_identifier_not_found}, errorn},
      {"no name", "goto ;", default_mode, true, {msg_sym_label_not_found}, errorn},
      {"leading zeros are the label's text", "goto 007", default_mode, true,
       {msg_sym_identifier_not_found}, errorn},
      {"ISO drops leading zeros", "goto 007", iso_mode, true, {}, goton},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.support_goto)
      active_settings.module_switch_set.include(cs_support_goto);
    else
      active_settings.module_switch_set.exclude(cs_support_goto);
    // Cleared because an earlier case may have used the same label: the first goto 10 would
    // otherwise hide a later one that fails to mark it.
    labels[0]->is_used = false;
    labels[1]->is_used = false;
    auto tree = statement(c.source, c.mode);
    EXPECT_EQ(errors(), c.errors);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodetype, c.kind);
    if (c.kind == goton) {
      const auto* jump = static_cast<const tgotonode*>(tree.get());
      ASSERT_NE(jump->label_symbol, nullptr);
      EXPECT_TRUE(static_cast<const tlabelsym*>(jump->label_symbol)->is_used);
    }
    // The labels are in P's table, which is also the main routine's local table, so none of these
    // jumps leaves the routine.
    EXPECT_FALSE(info->flags.contains(pi_has_global_goto));
  }
}

TEST_F(ExceptionStatementTest, GotoOutOfTheRoutine) {
  enter_routine();
  auto tree = statement("goto 10");
  EXPECT_EQ(errors(), std::vector<int32_t>{msg_parser_goto_statements_are_not_allowed_between});
  // The flag is set even when the mode forbids the jump and an error is reported.
  EXPECT_TRUE(info->flags.contains(pi_has_global_goto));
  EXPECT_EQ(tree->nodetype, goton);

  // A new routine information starts without the flag, so the check below shows that the second
  // goto set it.
  enter_routine();
  tree = statement("goto 10", tmodeswitches{m_objzek, m_non_local_goto});
  EXPECT_EQ(errors(), std::vector<int32_t>{});
  EXPECT_TRUE(info->flags.contains(pi_has_global_goto));
}

TEST_F(ExceptionStatementTest, NumericLabelDefinitions) {
  // Label 7 is declared; 007 names it in ISO mode only.
  auto tree = statement("007: ;", iso_mode);
  EXPECT_EQ(errors(), std::vector<int32_t>{});
  EXPECT_EQ(tree->nodetype, labeln);
  // The ISO text 007 has defined the symbol named "7". The last statement of this test depends on
  // that.
  EXPECT_TRUE(labels[0]->is_defined);

  tree = statement("007: ;", default_mode);
  ASSERT_EQ(messages.numbers(), std::vector<int32_t>{msg_sym_label_used_but_not_defined});
  EXPECT_NE(messages.messages.back().text.find("\"007\""), std::string::npos);
  EXPECT_EQ(tree->nodetype, nothingn);

  // Label 7 was defined through 007 above, so this is its second definition although the two texts
  // differ.
  tree = statement("7: ;", default_mode);
  EXPECT_EQ(errors(), std::vector<int32_t>{msg_sym_label_already_defined});
}

// ---------------------------------------------------------------------------
// Fail

TEST_F(ExceptionStatementTest, FailOutsideAClassOrObjectConstructorIsAnErrorNode) {
  // FAIL is a keyword only while a constructor's body is read.
  const tokenrec fail_entry = token_table[_FAIL];
  // No constructor body is read here, so the keyword is switched on by hand, for the same mode the
  // statement is read in.
  token_table[_FAIL].keyword_modes = default_mode;
  struct tcase {
    const char* name;
    tproctypeoption kind;
    tabstractrecorddef* owner;
  };
  const std::vector<tcase> cases = {
      {"a procedure", potype_procedure, nullptr},
      {"a constructor of no structure", potype_constructor, nullptr},
      {"a record constructor", potype_constructor, record},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    enter_routine(c.kind);
    routine->owning_struct = c.owner;
    auto tree = statement("fail", default_mode);
    EXPECT_EQ(errors(), std::vector<int32_t>{msg_parser_fail_can_be_used_in_constructors});
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodetype, errorn);
    // The keyword is consumed even though it is refused, so the parser does not meet it a second
    // time.
    EXPECT_EQ(active_scanner()->token, _EOF);
    // The record belongs to the program, so the pointer is cleared before the next enter_routine
    // deletes this routine.
    routine->owning_struct = nullptr;
  }
  // The token table is global, so its entry is put back for the tests that run after this one.
  token_table[_FAIL] = fail_entry;
}

}  // namespace
