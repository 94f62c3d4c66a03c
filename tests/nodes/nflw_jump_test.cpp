/*
 * Builds exit, break, continue, goto and label nodes by hand, runs the type check and the first
 * pass over them, and compares the nodes and message numbers that come out. The outcome depends on
 * global state as well as on the tree: current_procinfo names the routine being compiled,
 * current_exception_block the block a new node belongs to, and active_settings holds the mode and
 * target switches. Tests therefore set that state first, then create and check the nodes. Labels
 * come in two kinds, owned by their node or by a routine's symbol table, and gotos find their
 * targets through the shared label symbol. Several tests also copy a tree or send it through a
 * unit file to see that jumps are bound again.
 */
#include <gtest/gtest.h>

#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_procdef.h"

namespace {

// Fixture that gives each test a fresh procedure as the current routine, with helpers for labels,
// gotos and statement blocks.
class NflwJumpTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // Tests add symbols to this definition's local table and may turn it into a function, so it is
    // never shared between them.
    routine.procdef = keep(new tprocdef(2, false));
  }
  void TearDown() override {
    // This global is not part of the saved settings; a block number left here would be picked up
    // by nodes created in the next test.
    current_exception_block = 0;
    NodeKindsTest::TearDown();
  }
  // A label symbol that belongs to its label node.
  static tsym* own_label(const char* name) { return clabelsym->create(ctor_sym_create{}, name); }
  // A label declared in the routine's local table.
  static tsym* declared_label(tprocdef* owner, const char* name) {
    tsym* label = clabelsym->create(ctor_sym_create{}, name);
    // The table holds the symbol from here on, so it outlives the label nodes made for it.
    owner->local_symtable->add_symbol(label, false);
    return label;
  }
  // Label and goto nodes record current_exception_block at creation, so it must be set before
  // either helper is called.
  static tnode* label_node(tsym* label) {
    return tlabelnode_impl->create(ctor_node_create{}, nullptr, label);
  }
  static tnode* goto_node(tsym* label) { return tgotonode_impl->create(ctor_node_create{}, label); }
  // Chains the nodes in the order given, with last moving along to the newest statement. The block
  // owns them afterwards, so deleting the block is enough.
  static tnode* block_of(std::initializer_list<tnode*> nodes) {
    tstatementnode* last = nullptr;
    tblocknode* block = create_internal_block(last);
    for (tnode* n : nodes) append_statement(last, n);
    return block;
  }
  // Tests change switches without undoing them; this puts the whole settings back when the fixture
  // is destroyed.
  tsavedglobal<tsettings> saved{active_settings};
};

// exit(5) assigns the result and exits; a plain exit stays what it is.
TEST_F(NflwJumpTest, ExitWithAValueAssignsTheResultFirst) {
  tprocdef& function = *routine.procdef;
  // Turns the fixture's procedure into a function. This comes before the exit node is created,
  // because an exit value in a routine without a result is an internal error.
  function.return_def = longint_def;
  auto* result = new tlocalvarsym(ctor_sym_create{}, "result", vs_value, longint_def, tvaroptions{});
  function.local_symtable->add_symbol(result, false);
  function.result_sym = result;

  tnode* tree = texitnode_impl->create(ctor_node_create{}, constant(5, byte_def));
  // The check may replace the node and update the pointer passed to it: an exit goes in, a block
  // of two statements comes out.
  checked(tree);
  ASSERT_EQ(tree->nodetype, blockn);
  std::vector<tnode*> parts = statements(tree);
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(parts[0]->nodetype, assignn);
  auto* assignment = static_cast<tassignmentnode*>(parts[0]);
  EXPECT_EQ(static_cast<tloadnode*>(assignment->left)->symbol, result);
  // The value went in as a byte constant, so a longint here shows it was converted to the result's
  // type.
  EXPECT_EQ(assignment->right->resultdef, longint_def);
  EXPECT_EQ(parts[1]->nodetype, exitn);
  // The value has moved into the assignment; if the exit still held it, two nodes would own the
  // same constant.
  EXPECT_EQ(static_cast<texitnode*>(parts[1])->left, nullptr);
  EXPECT_TRUE(parts[1]->flags.contains(nf_internal));
  run_first_pass(tree);
  delete tree;

  tnode* plain = texitnode_impl->create(ctor_node_create{}, nullptr);
  checked(plain);
  EXPECT_EQ(plain->nodetype, exitn);
  EXPECT_EQ(plain->resultdef, void_def);
  run_first_pass(plain);
  EXPECT_EQ(plain->expectloc, LOC_VOID);
  delete plain;
}

// A procedure has no result to give an exit value to.
TEST_F(NflwJumpTest, ExitValueOutsideAFunctionIsAnInternalError) {
  // The error is raised while the node is being created, so delete is reached only if the expected
  // error fails to appear.
  expect_internal_error(ie_exit_value_without_result, [&] {
    delete texitnode_impl->create(ctor_node_create{}, constant(5, byte_def));
  });
}

// The tree is written without a type check. The exit has no value, and that absence must read back
// without upsetting the statements around it.
TEST_F(NflwJumpTest, BreakContinueAndExitSurviveAUnitFile) {
  tnode* tree = block_of({tbreaknode_impl->create(ctor_node_create{}),
                          tcontinuenode_impl->create(ctor_node_create{}),
                          texitnode_impl->create(ctor_node_create{}, nullptr)});
  std::unique_ptr<tnode> back = round_trip(tree);
  std::vector<tnode*> parts = statements(back.get());
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]->nodetype, breakn);
  EXPECT_EQ(parts[1]->nodetype, continuen);
  EXPECT_EQ(parts[2]->nodetype, exitn);
  delete tree;
}

// A local goto finds its label; crossing an exception block is 6039.
TEST_F(NflwJumpTest, LocalGotosCheckTheExceptionBlocks) {
  struct tcase {
    const char* name;
    int32_t label_block, goto_block;
    bool error;
  };
  // Block 0 is code outside any exception block. Only equality matters: label 2 with goto 0
  // differs and gives one message, label 4 with goto 4 matches and gives none.
  const tcase cases[] = {
      {"same block", 0, 0, false},
      {"into a try block", 2, 0, true},
      {"out of a try block", 0, 3, true},
      {"within one try block", 4, 4, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages pile up across cases; without this, the third case would still see the second one's
    // message.
    shown_messages.clear();
    error_already_shown = false;
    tsym* label = own_label("L");
    current_exception_block = c.label_block;
    tnode* target = label_node(label);
    current_exception_block = c.goto_block;
    tnode* jump = goto_node(label);
    // Both nodes already hold their numbers, so the passes compare those and not the global.
    current_exception_block = 0;
    tnode* tree = block_of({target, jump});
    checked(tree);
    run_first_pass(tree);
    // The goto is bound to its label in the failing cases too; the error does not stop the lookup.
    EXPECT_EQ(static_cast<tgotonode*>(jump)->target_label, target);
    EXPECT_EQ(message_numbers(), c.error ? std::vector<int32_t>{msg_cg_jump_in_or_outside_of_an}
                                         : std::vector<int32_t>{});
    EXPECT_TRUE(routine.flags.contains(pi_has_label));
    delete tree;
  }
}

// Gotos out of the routine being compiled.
TEST_F(NflwJumpTest, GotosOutOfTheRoutine) {
  tprocdef* outer = routine.procdef;
  tprocinfo* inner_info = new tprocinfo(&routine);
  inner_info->procdef = keep(new tprocdef(3, false));
  // The jump buffer of the outer routine is reached through its frame.
  inner_info->procdef->para_symtable->add_symbol(
      new tparavarsym("$parentfp", 1, vs_value, void_pointer, tvaroptions{}), false);
  // With the nested routine current, a goto to a label in outer's table leaves the routine being
  // compiled.
  current_procinfo = inner_info;

  {
    SCOPED_TRACE("without the mode switch: 6049 naming the label");
    active_settings.mode_switch_set.exclude(m_non_local_goto);
    tsym* label = declared_label(outer, "Outside");
    tnode* jump = goto_node(label);
    checked(jump);
    run_first_pass(jump);
    ASSERT_EQ(message_numbers(), std::vector<int32_t>{msg_cg_goto_label_not_defined_or_optimized});
    EXPECT_NE(shown_messages[0].text.find("Outside"), std::string::npos);
    delete jump;
  }
  active_settings.mode_switch_set.include(m_non_local_goto);
  {
    SCOPED_TRACE("with a jump buffer: zek_longjmp(buffer, 1)");
    shown_messages.clear();
    error_already_shown = false;
    tsym* label = declared_label(outer, "Far");
    auto* buffer = new tlocalvarsym(ctor_sym_create{}, "jb", vs_value, longint_def, tvaroptions{});
    outer->local_symtable->add_symbol(buffer, false);
    // The buffer makes the difference: this label has no label node either, yet the goto turns
    // into a call instead of reporting 6049.
    static_cast<tlabelsym*>(label)->jump_buffer = buffer;
    tnode* jump = goto_node(label);
    checked(jump);
    run_first_pass(jump);
    EXPECT_TRUE(message_numbers().empty());
    ASSERT_EQ(jump->nodetype, calln);
    auto* call = static_cast<tcallnode*>(jump);
    EXPECT_EQ(call->routine_name(), "zek_longjmp");
    ASSERT_EQ(call->parameter_count(), 2);
    EXPECT_EQ(static_cast<tloadnode*>(call->parameter_value(0))->symbol, buffer);
    EXPECT_TRUE(is_ordinal_constant_with_value(call->parameter_value(1), constexpr_from_int64(1)));
    delete jump;
  }
  {
    // The goto is an exception that runs the frames it leaves, except
    // where exceptions are never caught.
    SCOPED_TRACE("through routines with exception frames: 6053 for each in the none mode");
    tsavedglobal saved_targets(active_settings.target_switch_set);
    // Gives each of the two routines its own reason to have a frame: explicit exceptions in the
    // nested one, an implicit finally in the outer one.
    inner_info->flags.include(pi_uses_exceptions);
    routine.flags.include(pi_needs_implicit_finally);
    active_settings.module_switch_set.include(cs_implicit_exceptions);
    for (const bool none_mode : {true, false}) {
      SCOPED_TRACE(none_mode ? "none mode" : "a mode that catches");
      shown_messages.clear();
      error_already_shown = false;
      if (none_mode)
        active_settings.target_switch_set.include(ts_wasm_no_exceptions);
      else
        active_settings.target_switch_set.exclude(ts_wasm_no_exceptions);
      // Both rounds declare their label in the same outer table, so the names differ.
      tsym* label = declared_label(outer, none_mode ? "Again" : "Onward");
      tnode* jump = goto_node(label);
      checked(jump);
      run_first_pass(jump);
      // In the none mode the two frames give 6053 twice, and the label, having neither node nor
      // jump buffer, adds 6049: three messages. In the other mode only the 6049 remains.
      const std::vector<int32_t> frames =
          none_mode ? std::vector<int32_t>{msg_cg_leaving_procedures_containing_explicit_or_implicit,
                                           msg_cg_leaving_procedures_containing_explicit_or_implicit,
                                           msg_cg_goto_label_not_defined_or_optimized}
                    : std::vector<int32_t>{msg_cg_goto_label_not_defined_or_optimized};
      EXPECT_EQ(message_numbers(), frames);
      delete jump;
    }
    inner_info->flags.exclude(pi_uses_exceptions);
  }
  {
    SCOPED_TRACE("into a nested routine: 6051");
    shown_messages.clear();
    error_already_shown = false;
    // The roles are swapped: the goto now stands in the outer routine and its label in the nested
    // one, which need not have a frame to jump into.
    current_procinfo = &routine;
    tsym* label = declared_label(inner_info->procdef, "Deeper");
    tnode* jump = goto_node(label);
    checked(jump);
    run_first_pass(jump);
    EXPECT_EQ(message_numbers(),
              std::vector<int32_t>{msg_cg_interprocedural_gotos_are_allowed_only_to});
    delete jump;
  }
  current_procinfo = &routine;
}

// With non-local gotos, a label statement must stand in the routine that
// declares the label.
TEST_F(NflwJumpTest, LabelOutsideItsDeclaringRoutineIs6052) {
  active_settings.mode_switch_set.include(m_non_local_goto);
  tprocinfo* inner_info = new tprocinfo(&routine);
  inner_info->procdef = keep(new tprocdef(3, false));
  tsym* outer_label = declared_label(routine.procdef, "Outer");
  tsym* inner_label = declared_label(inner_info->procdef, "Inner");
  current_procinfo = inner_info;
  // Both labels are placed in the nested routine, but only "Inner" is declared there, so exactly
  // one message is due.
  tnode* tree = block_of({label_node(outer_label), label_node(inner_label)});
  checked(tree);
  run_first_pass(tree);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_cg_label_must_be_defined_in_the});
  EXPECT_TRUE(inner_info->flags.contains(pi_has_label));
  // The symbols stay in their routines' tables after this, so label_code must not go on pointing
  // at a deleted node.
  delete tree;
  // Freeing the label nodes unlinks the declared symbols.
  EXPECT_EQ(static_cast<tlabelsym*>(outer_label)->label_code, nullptr);
  current_procinfo = &routine;
}

// A copied tree's gotos jump to its copied labels, also when the goto
// comes before its label, and the source is left as it was.
TEST_F(NflwJumpTest, CopiedGotosTargetTheCopiedLabels) {
  tsym* first = own_label("A");
  tsym* second = own_label("B");
  tnode* jump_back = goto_node(first);
  tnode* label_a = label_node(first);
  tnode* label_b = label_node(second);
  tnode* jump_forward = goto_node(second);
  // Both gotos stand before their labels: statement 0 targets statement 1, and 2 targets 3. In
  // statement order, neither label has a copy yet when its goto is reached.
  tnode* tree = block_of({jump_back, label_a, jump_forward, label_b});
  checked(tree);
  run_first_pass(tree);

  std::unique_ptr<tnode> copy(tree->copy_tree());
  std::vector<tnode*> parts = statements(copy.get());
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(static_cast<tgotonode*>(parts[0])->target_label, parts[1]);
  EXPECT_EQ(static_cast<tgotonode*>(parts[2])->target_label, parts[3]);
  EXPECT_NE(parts[1], label_a);
  EXPECT_EQ(static_cast<tgotonode*>(jump_back)->target_label, label_a);
  // copied_label links a source label to its copy only during copying. Left set, it would point
  // into a tree with a lifetime of its own.
  EXPECT_EQ(static_cast<tlabelnode*>(label_a)->copied_label, nullptr);
  EXPECT_EQ(static_cast<tlabelnode*>(label_b)->copied_label, nullptr);
  // Never equal, so no comparison merges two jumps or two labels.
  EXPECT_FALSE(nodes_equal(jump_back, parts[0]));
  EXPECT_FALSE(nodes_equal(label_a, parts[1]));
  delete tree;
}

// Exception blocks above 255 keep their numbers in a unit file, so a
// reloaded goto still tells its block from block 0.
TEST_F(NflwJumpTest, ExceptionBlocksAbove255SurviveAUnitFile) {
  tsym* label = own_label("L");
  // 256 is the smallest number that does not fit in a byte: cut to eight bits it becomes 0, the
  // same as no block.
  current_exception_block = 256;
  tnode* target = label_node(label);
  tnode* jump = goto_node(label);
  current_exception_block = 0;
  tnode* tree = block_of({jump, target});
  checked(tree);
  run_first_pass(tree);
  EXPECT_TRUE(message_numbers().empty());

  std::unique_ptr<tnode> back = round_trip(tree);
  std::vector<tnode*> parts = statements(back.get());
  ASSERT_EQ(parts.size(), 2u);
  auto* loaded_goto = static_cast<tgotonode*>(parts[0]);
  auto* loaded_label = static_cast<tlabelnode*>(parts[1]);
  EXPECT_EQ(loaded_goto->target_label, loaded_label);
  // If both numbers were cut to 0 they would still match and raise no message, so each is checked
  // by value.
  EXPECT_EQ(loaded_goto->exception_block, 256);
  EXPECT_EQ(loaded_label->exception_block, 256);
  // The loaded goto is checked against its label again: still one block.
  tnode* slot = loaded_goto;
  // Clears the mark that the pass is done, so that first_pass does its work on the loaded node.
  loaded_goto->transient_flags.exclude(tnf_pass1_done);
  loaded_goto->first_pass();
  EXPECT_EQ(slot, loaded_goto);
  EXPECT_TRUE(message_numbers().empty());
  delete tree;
}

// A goto whose label has no label node cannot be written.
TEST_F(NflwJumpTest, WritingAGotoWithoutTargetIsAnInternalError) {
  // No label node is created for this symbol, so the goto has no target to write. The unique_ptr
  // keeps the node owned by the test when the write stops with the error.
  tsym* label = declared_label(routine.procdef, "Unbound");
  std::unique_ptr<tnode> jump(goto_node(label));
  expect_internal_error(ie_goto_target_not_label, [&] { round_trip(jump.get()); });
}

}  // namespace
