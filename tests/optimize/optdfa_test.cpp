#include "optimize/optdfa.h"

#include <gtest/gtest.h>

#include "optimize_fixture.h"

namespace {

using OptdfaTest = OptimizeTest;

bool live(const tnode* node, const tnode* variable) {
  return node->optinfo != nullptr && variable->optinfo != nullptr &&
         dynset_contains(node->optinfo->life,
                         static_cast<uint32_t>(variable->optinfo->dfa_index));
}

// x := 1; x := 2; y := x: the value the first assignment stores is never
// read, so x is not live where the second one starts.
TEST_F(OptdfaTest, OverwrittenValueIsNotLive) {
  tsym* x = local("x");
  tsym* y = local("y");
  tnode* first = assign(x, constant(1, longint_def));
  tnode* second = assign(x, constant(2, longint_def));
  tnode* read = assign(y, load(x));
  tnode* tree = block({first, second, read});
  TDFABuilder builder;
  builder.build_life_info(tree);

  tnode* x_load = static_cast<tbinarynode*>(read)->right;
  ASSERT_NE(x_load->optinfo, nullptr);
  EXPECT_FALSE(live(first, x_load));
  EXPECT_FALSE(live(second, x_load));
  EXPECT_TRUE(live(read, x_load));
  // Nothing is live at the start: every read follows a write.
  EXPECT_FALSE(live(tree, x_load));

  // A rebuild gives the same answers.
  builder.rebuild_life_info(tree);
  EXPECT_FALSE(live(second, x_load));
  EXPECT_TRUE(live(read, x_load));
  builder.clear_life_info(tree);
  delete tree;
}

// A variable written on one branch only is live at the start; one read in
// a loop body before the body writes it is live around the loop.
TEST_F(OptdfaTest, LifeFlowsThroughBranchesAndLoops) {
  tsym* x = local("x");
  tsym* y = local("y");
  tsym* z = local("z");
  tnode* branch = if_node(condition(), assign(x, constant(1, longint_def)), nullptr);
  tnode* read_x = assign(y, load(x));
  tnode* loop_read = assign(y, load(z));
  tnode* loop = while_loop(condition(), block({loop_read, assign(z, constant(3, longint_def))}));
  tnode* tree = block({branch, read_x, assign(z, constant(0, longint_def)), loop});
  TDFABuilder builder;
  builder.build_life_info(tree);

  tnode* x_load = static_cast<tbinarynode*>(read_x)->right;
  tnode* z_load = static_cast<tbinarynode*>(loop_read)->right;
  EXPECT_TRUE(live(tree, x_load));
  EXPECT_TRUE(live(branch, x_load));
  EXPECT_TRUE(live(loop, z_load));
  EXPECT_FALSE(live(tree, z_load));
  delete tree;
}

}  // namespace
