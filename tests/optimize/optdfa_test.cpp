#include "optimize/optdfa.h"

#include <gtest/gtest.h>

#include "optimize_fixture.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symvar.h"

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

// The counter's value after a for loop matters only when it is read there.
// The mark is set exactly: one set beforehand (the parser sets it for some
// modes) goes when the counter is read after the loop. Only a variable of
// the routine itself is judged by the routine's own tree: one of another
// table may be read by a routine the life information does not follow.
TEST_F(OptdfaTest, ForLoopCounterAfterTheLoop) {
  tprocdef owner{2, false};
  routine.procdef = &owner;
  struct tcase {
    const char* name;
    bool read_after;
    bool marked_before;
    bool routine_local;
    bool dont_mind;
  };
  const tcase cases[] = {
      {"read after the loop", true, false, true, false},
      {"not read after the loop", false, false, true, true},
      {"marked, read after the loop", true, true, true, false},
      {"marked, not read after the loop", false, true, true, true},
      {"another table's variable, not read here", false, true, false, false},
  };
  int32_t n = 0;
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    auto variable = [&](const std::string& name) -> tsym* {
      if (!c.routine_local) return local(name + std::to_string(n));
      auto* sym = new tlocalvarsym(ctor_sym_create{}, name + std::to_string(n), vs_value,
                                   longint_def, tvaroptions{});
      owner.local_symtable->add_symbol(sym, false);
      return sym;
    };
    tsym* i = variable("i");
    tsym* y = variable("y");
    tnode* loop = tfornode_impl->create(ctor_node_create{}, load(i), constant(1, longint_def),
                                        constant(3, longint_def), statement(1), false);
    if (c.marked_before)
      static_cast<tloopnode*>(loop)->loopflags.include(lnf_dont_mind_loopvar_on_exit);
    loop->ensure_optinfo();
    tnode* after = assign(y, c.read_after ? load(i) : constant(0, longint_def));
    tnode* tree = block({loop, after});
    TDFABuilder builder;
    builder.build_life_info(tree);
    EXPECT_EQ(static_cast<tloopnode*>(loop)->loopflags.contains(lnf_dont_mind_loopvar_on_exit),
              c.dont_mind);
    ASSERT_NE(for_iteration_node(loop), nullptr);
    delete tree;
  }
  routine.procdef = nullptr;
}

}  // namespace
