#include "optimize/optutils.h"

#include <gtest/gtest.h>

#include <limits>

#include "optimize_fixture.h"

namespace {

using OptutilsTest = OptimizeTest;

// Loops multiply the weight by 8, branches of an if halve it, branches of
// a case divide it by the number of labels.
TEST_F(OptutilsTest, ExecutionWeightsFollowLoopsAndBranches) {
  tnode* first = statement(1);
  tnode* inner = statement(2);
  tnode* then_branch = statement(3);
  tnode* else_branch = statement(4);
  tnode* case_statements[3] = {statement(5), statement(6), statement(7)};
  auto* selection =
      static_cast<tcasenode*>(tcasenode_impl->create(ctor_node_create{}, call_of(longint_def)));
  selection->left->resultdef = longint_def;
  for (int32_t i = 0; i < 3; ++i) {
    selection->add_ordinal_label(i, s(i), s(i));
    selection->store_block(i, case_statements[i]);
  }
  tnode* tree = block({first, while_loop(condition(), while_loop(condition(), inner)),
                       if_node(condition(), then_branch, else_branch), selection});
  // A record an optimiser made already gets the weight too; weighing makes
  // no record for the other nodes.
  then_branch->ensure_optinfo();
  assign_node_weights(tree, 100);

  EXPECT_EQ(then_branch->optinfo->execution_weight, 50);
  EXPECT_EQ(first->optinfo, nullptr);
  EXPECT_EQ(inner->optinfo, nullptr);
  EXPECT_EQ(weight_of(tree), 100);
  EXPECT_EQ(weight_of(first), 100);
  EXPECT_EQ(weight_of(inner), 6400);
  EXPECT_EQ(weight_of(then_branch), 50);
  EXPECT_EQ(weight_of(else_branch), 50);
  for (tnode* statement : case_statements) EXPECT_EQ(weight_of(statement), 33);
  EXPECT_EQ(weight_of(selection->left), 100);
  delete tree;
}

// Deep down the weights stay within 1 and the largest int32, and a case
// without labels leads every way to its else block.
TEST_F(OptutilsTest, ExecutionWeightsAreBounded) {
  tnode* deep_in_loops = statement(1);
  tnode* loops = deep_in_loops;
  for (int i = 0; i < 12; ++i) loops = while_loop(condition(), loops);
  tnode* deep_in_branches = statement(2);
  tnode* branches = deep_in_branches;
  for (int i = 0; i < 10; ++i) branches = if_node(condition(), branches, nullptr);
  tnode* only_else = statement(3);
  auto* no_labels =
      static_cast<tcasenode*>(tcasenode_impl->create(ctor_node_create{}, call_of(longint_def)));
  no_labels->left->resultdef = longint_def;
  no_labels->set_else_block(only_else);
  tnode* tree = block({loops, branches, no_labels});
  assign_node_weights(tree, 100);

  EXPECT_EQ(weight_of(deep_in_loops), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(weight_of(deep_in_branches), 1);
  EXPECT_EQ(weight_of(only_else), 100);
  delete tree;

  // A weight below 1 is taken as 1.
  tnode* single = statement(4);
  assign_node_weights(single, 0);
  EXPECT_EQ(weight_of(single), 1);
  delete single;
}

// Successors: statements run in order, loop bodies lead back to the loop,
// a break leaves it, an endless loop has no successor.
TEST_F(OptutilsTest, SuccessorsFollowTheControlFlow) {
  tnode* last = tnothingnode_impl->create(ctor_node_create{});
  tnode* only = statement(1);
  link_statement_successors(only, last);
  EXPECT_EQ(only->successor, last);
  delete only;

  tnode* body = statement(2);
  tnode* leave = tbreaknode_impl->create(ctor_node_create{});
  tnode* loop = while_loop(condition(), block({body, leave}));
  tnode* always = constant(1, boolean_def);
  tnode* not_once = constant(0, boolean_def);
  checked(always);
  checked(not_once);
  tnode* endless = while_loop(always, statement(3));
  tnode* never = while_loop(not_once, statement(4));
  tnode* after = statement(5);
  tnode* tree = block({loop, endless, never, after});
  link_statement_successors(tree, last);

  auto* loop_statement = static_cast<tstatementnode*>(static_cast<tblocknode*>(tree)->left);
  auto* endless_statement = static_cast<tstatementnode*>(loop_statement->right);
  auto* never_statement = static_cast<tstatementnode*>(endless_statement->right);
  EXPECT_EQ(loop_statement->successor, loop);
  EXPECT_EQ(loop->successor, endless_statement);
  // The body: its statement leads to the break, which leaves the loop.
  EXPECT_EQ(leave->successor, endless_statement);
  EXPECT_EQ(endless->successor, nullptr);
  EXPECT_EQ(never->successor, static_cast<tstatementnode*>(never_statement)->right);
  EXPECT_EQ(after->successor, last);
  delete tree;
  delete last;
}

// Equal nodes share one index; removing a member keeps the others' places.
TEST_F(OptutilsTest, IndexedNodeSetNumbersEqualNodesOnce) {
  tsym* x = local("x");
  tsym* y = local("y");
  tnode* loads[] = {load(x), load(y), load(x)};
  TIndexedNodeSet set;
  EXPECT_TRUE(set.add_node(loads[0]));
  EXPECT_TRUE(set.add_node(loads[1]));
  EXPECT_FALSE(set.add_node(loads[2]));
  EXPECT_EQ(loads[0]->optinfo->dfa_index, 0);
  EXPECT_EQ(loads[1]->optinfo->dfa_index, 1);
  EXPECT_EQ(loads[2]->optinfo->dfa_index, 0);
  EXPECT_EQ(set.find_node(loads[2]), loads[0]);
  EXPECT_TRUE(set.remove_node(loads[0]));
  EXPECT_EQ(set.find_node(loads[2]), nullptr);
  EXPECT_EQ(set.count(), 2);
  for (tnode* node : loads) delete node;
}

}  // namespace
