#include "nodes/nflw.h"

#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"

namespace {

class NflwTest : public NodeKindsTest {
protected:
  tnode* for_loop(tnode* counter, tnode* start, tnode* end, tnode* body, bool backward = false) {
    return tfornode_impl->create(ctor_node_create{}, counter, start, end, body, backward);
  }
  tnode* a_statement(int32_t id = 7) { return call_of(void_def, id); }
};

// Constant bounds decide before the loop runs.
TEST_F(NflwTest, ConstantBoundsSimplifyTheForLoop) {
  struct tcase {
    const char* name;
    int64_t start, end;
    bool backward;
    bool vanishes;
  };
  const tcase cases[] = {
      {"1 to 0", 1, 0, false, true},
      {"0 downto 1", 0, 1, true, true},
      {"3 to 3", 3, 3, false, false},
      {"5 downto 1", 5, 1, true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree = for_loop(var(longint_def), constant(c.start, longint_def),
                           constant(c.end, longint_def), a_statement(), c.backward);
    checked(tree);
    if (c.vanishes) {
      EXPECT_EQ(tree->nodetype, nothingn);
    } else {
      ASSERT_EQ(tree->nodetype, forn);
      EXPECT_FALSE(static_cast<tloopnode*>(tree)->loopflags.contains(lnf_testatbegin));
    }
    delete tree;
  }
}

// A constant condition selects a branch; the dropped one is unreachable.
TEST_F(NflwTest, ConstantConditionsSelectABranch) {
  tnode* then_branch = a_statement(1);
  tnode* else_branch = a_statement(2);
  else_branch->fileposinfo.line = 12;
  tnode* tree = tifnode_impl->create(ctor_node_create{}, constant(1, boolean_def), then_branch,
                                     else_branch);
  checked(tree);
  EXPECT_EQ(tree, then_branch);
  ASSERT_EQ(message_numbers(), (std::vector<int32_t>{msg_cg_unreachable_code}));
  EXPECT_EQ(shown_messages[0].position.line, 12);
  delete tree;

  // Nothing is dropped from if true then a; if false then a drops a.
  shown_messages.clear();
  tnode* kept = a_statement(3);
  tnode* without_else =
      tifnode_impl->create(ctor_node_create{}, constant(1, boolean_def), kept, nullptr);
  checked(without_else);
  EXPECT_EQ(without_else, kept);
  EXPECT_TRUE(shown_messages.empty());
  delete without_else;
  tnode* nothing =
      tifnode_impl->create(ctor_node_create{}, constant(0, boolean_def), a_statement(), nullptr);
  checked(nothing);
  EXPECT_EQ(nothing->nodetype, nothingn);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_cg_unreachable_code}));
  delete nothing;
  // A compiler-made if warns about nothing.
  shown_messages.clear();
  tnode* internal = tifnode_impl->create(ctor_node_create_internal{}, constant(0, boolean_def),
                                         a_statement(), nullptr);
  checked(internal);
  EXPECT_TRUE(shown_messages.empty());
  delete internal;
  shown_messages.clear();

  // while false do s: the body is unreachable, the loop stays.
  tnode* loop = twhilerepeatnode_impl->create(ctor_node_create{}, constant(0, boolean_def),
                                              a_statement(), true, false);
  checked(loop);
  EXPECT_EQ(loop->nodetype, whilerepeatn);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_cg_unreachable_code}));
  delete loop;
}

// while not c tests c with the opposite sense; repeat until not c too.
TEST_F(NflwTest, NegatedConditionsToggleTheSense) {
  for (bool test_at_begin : {true, false}) {
    SCOPED_TRACE(test_at_begin);
    tnode* condition = tnotnode_impl->create(ctor_node_create{}, var(boolean_def));
    auto* loop = static_cast<twhilerepeatnode*>(twhilerepeatnode_impl->create(
        ctor_node_create{}, condition, a_statement(), test_at_begin, !test_at_begin));
    tnode* slot = loop;
    checked(slot);
    EXPECT_EQ(loop->left->nodetype, loadn);
    EXPECT_EQ(loop->loopflags.contains(lnf_checknegate), test_at_begin);
    delete slot;
  }
}

// With optimisation level 2 a while loop becomes a guarded post-test loop.
TEST_F(NflwTest, WhileLoopsRotate) {
  active_settings.optimizer_switch_set.include(cs_opt_level2);
  auto countdown = [&](int32_t builtin) {
    tnode* x = var(longint_def, 3);
    tnode* test = taddnode_impl->create(ctor_node_create{}, gtn, x, constant(0, longint_def));
    tstatementnode* last = nullptr;
    tblocknode* body = create_internal_block(last);
    append_statement(last, a_statement());
    // Dec takes its arguments as a chain, Succ its one expression.
    tnode* argument = x->copy_tree();
    if (builtin == in_dec_x)
      argument = tcallparanode_impl->create(ctor_node_create{}, argument, nullptr);
    append_statement(last, tinlinenode_impl->create(ctor_node_create{}, builtin, false, argument));
    return twhilerepeatnode_impl->create(ctor_node_create{}, test, body, true, false);
  };
  // while x > 0 do begin ...; Dec(x) end: if x > 0 then repeat ... until x = 0.
  tnode* tree = countdown(in_dec_x);
  checked(tree);
  tnode* rotated = tree->try_simplify(false);
  ASSERT_NE(rotated, nullptr);
  ASSERT_EQ(rotated->nodetype, ifn);
  EXPECT_TRUE(rotated->flags.contains(nf_internal));
  EXPECT_EQ(left_of(rotated)->nodetype, gtn);
  auto* inner = static_cast<twhilerepeatnode*>(right_of(rotated));
  ASSERT_EQ(inner->nodetype, whilerepeatn);
  EXPECT_EQ(inner->left->nodetype, equaln);
  EXPECT_FALSE(inner->loopflags.contains(lnf_testatbegin));
  EXPECT_TRUE(inner->loopflags.contains(lnf_checknegate));
  delete rotated;
  delete tree;

  // ... ending in Inc(x) instead is not rotated at all.
  tnode* counting_up = countdown(in_succ_x);
  checked(counting_up);
  EXPECT_EQ(counting_up->try_simplify(false), nullptr);
  delete counting_up;

  // while c do s: if c then repeat s while c.
  tnode* plain = twhilerepeatnode_impl->create(ctor_node_create{}, var(boolean_def), a_statement(),
                                               true, false);
  checked(plain);
  tnode* guarded = plain->try_simplify(false);
  ASSERT_NE(guarded, nullptr);
  ASSERT_EQ(guarded->nodetype, ifn);
  auto* post_test = static_cast<twhilerepeatnode*>(right_of(guarded));
  EXPECT_FALSE(post_test->loopflags.contains(lnf_testatbegin));
  EXPECT_FALSE(post_test->loopflags.contains(lnf_checknegate));
  delete guarded;
  delete plain;

  // Not without optimisation level 2.
  active_settings.optimizer_switch_set.exclude(cs_opt_level2);
  tnode* unoptimised = twhilerepeatnode_impl->create(ctor_node_create{}, var(boolean_def),
                                                     a_statement(), true, false);
  checked(unoptimised);
  EXPECT_EQ(unoptimised->try_simplify(false), nullptr);
  delete unoptimised;
}

// for i := 1 to 10 do s: [i := pred(1); repeat i := succ(i); s until i >= 10],
// without guard or temps.
TEST_F(NflwTest, ForLoopWithConstantBoundsBecomesAPostTestLoop) {
  tnode* body = a_statement();
  auto* loop = static_cast<tfornode*>(for_loop(var(longint_def), constant(1, longint_def),
                                               constant(10, longint_def), body));
  tnode* slot = loop;
  checked(slot);
  ASSERT_EQ(slot, loop);
  tnode* result = loop->to_while_loop();
  EXPECT_EQ(loop->loop_field2, nullptr);
  std::vector<tnode*> outer = statements(result);
  ASSERT_EQ(outer.size(), 1u);
  std::vector<tnode*> guarded = statements(outer[0]);
  ASSERT_EQ(guarded.size(), 2u);
  ASSERT_EQ(guarded[0]->nodetype, assignn);
  tnode* first_value = right_of(guarded[0]);
  ASSERT_EQ(first_value->nodetype, inlinen);
  EXPECT_EQ(static_cast<tinlinenode*>(first_value)->inlinenumber, in_pred_x);
  ASSERT_EQ(guarded[1]->nodetype, whilerepeatn);
  auto* post_test = static_cast<twhilerepeatnode*>(guarded[1]);
  EXPECT_FALSE(post_test->loopflags.contains(lnf_testatbegin));
  EXPECT_TRUE(post_test->loopflags.contains(lnf_checknegate));
  EXPECT_EQ(post_test->left->nodetype, gten);
  std::vector<tnode*> inside = statements(post_test->right);
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(static_cast<tinlinenode*>(right_of(inside[0]))->inlinenumber, in_succ_x);
  EXPECT_EQ(inside[1], body);
  EXPECT_FALSE(tree_contains_node_kind(result, tnodetypeset{tempcreaten, ifn}));
  delete result;
  delete loop;
}

// for i := n downto 1 with a free counter: count after the body and test
// i = 0 instead of i < 1; a continue in the body forbids counting at end.
TEST_F(NflwTest, DowntoOneTestsForZero) {
  // The mark counts only where the routine's life information set it.
  routine.flags.include(pi_dfaavailable);
  auto make = [&](tnode* body) {
    auto* loop = static_cast<tfornode*>(
        for_loop(var(longint_def, 1), var(longint_def, 2), constant(1, longint_def), body, true));
    loop->loopflags.include(lnf_dont_mind_loopvar_on_exit);
    tnode* slot = loop;
    checked(slot);
    return loop;
  };
  tfornode* loop = make(a_statement());
  tnode* result = loop->to_while_loop();
  std::vector<tnode*> outer = statements(result);
  ASSERT_EQ(outer.size(), 1u);
  ASSERT_EQ(outer[0]->nodetype, ifn);
  EXPECT_EQ(left_of(outer[0])->nodetype, gten);
  std::vector<tnode*> guarded = statements(right_of(outer[0]));
  ASSERT_EQ(guarded.size(), 2u);
  EXPECT_EQ(right_of(guarded[0])->nodetype, loadn);  // i := n, no step before
  auto* post_test = static_cast<twhilerepeatnode*>(guarded[1]);
  ASSERT_EQ(post_test->left->nodetype, equaln);
  EXPECT_EQ(static_cast<tordconstnode*>(right_of(post_test->left))->value.svalue(), 0);
  std::vector<tnode*> inside = statements(post_test->right);
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(static_cast<tinlinenode*>(right_of(inside[1]))->inlinenumber, in_pred_x);
  delete result;
  delete loop;

  tnode* with_continue = tstatementnode_impl->create(
      ctor_node_create{}, new tvar(0, void_def, continuen), nullptr);
  tfornode* continued = make(with_continue);
  tnode* stepping_first = continued->to_while_loop();
  EXPECT_FALSE(tree_contains_node_kind(stepping_first, tnodetypeset{equaln}));
  EXPECT_TRUE(tree_contains_node_kind(stepping_first, tnodetypeset{lten}));
  delete stepping_first;
  delete continued;

  // Without life information the mark may come from the parser, which sets
  // it for the mode alone: the loop steps before the test and leaves the
  // counter at the last value.
  routine.flags.exclude(pi_dfaavailable);
  tfornode* marked = make(a_statement());
  tnode* keeping_last = marked->to_while_loop();
  EXPECT_FALSE(tree_contains_node_kind(keeping_last, tnodetypeset{equaln}));
  EXPECT_TRUE(tree_contains_node_kind(keeping_last, tnodetypeset{lten}));
  delete keeping_last;
  delete marked;
}

foreachnoderesult count_for_nodes(tnode*& slot, void* arg) {
  if (slot->nodetype == forn) ++*static_cast<int*>(arg);
  return fen_false;
}

// Every for loop of a tree, nested ones included, is converted.
TEST_F(NflwTest, ConvertingATreeReplacesEveryForLoop) {
  tnode* inner = for_loop(var(longint_def, 1), constant(1, longint_def), constant(3, longint_def),
                          a_statement());
  tnode* outer = for_loop(var(longint_def, 2), constant(1, longint_def), constant(4, longint_def),
                          inner);
  tnode* tree = tstatementnode_impl->create(ctor_node_create{}, outer, nullptr);
  checked(tree);
  EXPECT_TRUE(convert_for_loops_in_tree(tree));
  int remaining = 0;
  walk_nodes(tree, count_for_nodes, &remaining);
  EXPECT_EQ(remaining, 0);
  EXPECT_FALSE(convert_for_loops_in_tree(tree));
  delete tree;
}

TEST_F(NflwTest, ForNodesNeverReachCodeGeneration) {
  tnode* loop = for_loop(var(longint_def), var(longint_def, 2), var(longint_def, 3), nullptr);
  expect_internal_error(ie_for_node_generated, [&] { loop->generate_code(); });
  delete loop;
}

// Loop nodes keep their further children and flags through a copy and a
// unit file; the comparison looks at lnf_backward only.
TEST_F(NflwTest, LoopNodesCopyCompareAndRoundTrip) {
  auto* loop = static_cast<tloopnode*>(
      for_loop(constant(0, longint_def), constant(1, longint_def), constant(5, longint_def),
               constant(9, longint_def), true));
  loop->loopflags.include(lnf_dont_mind_loopvar_on_exit);
  std::unique_ptr<tnode> copy(loop->clone());
  EXPECT_TRUE(nodes_equal(copy.get(), loop));
  std::unique_ptr<tnode> back = round_trip(loop);
  ASSERT_EQ(back->nodetype, forn);
  auto* stored = static_cast<tloopnode*>(back.get());
  EXPECT_EQ(stored->loopflags, loop->loopflags);
  EXPECT_TRUE(nodes_equal(back.get(), loop));
  stored->loopflags.exclude(lnf_dont_mind_loopvar_on_exit);
  EXPECT_TRUE(nodes_equal(back.get(), loop));
  stored->loopflags.exclude(lnf_backward);
  EXPECT_FALSE(nodes_equal(back.get(), loop));

  tnode* choice = tifnode_impl->create(ctor_node_create{}, constant(1, boolean_def),
                                       constant(2, longint_def), constant(3, longint_def));
  std::unique_ptr<tnode> choice_back = round_trip(choice);
  EXPECT_TRUE(nodes_equal(choice_back.get(), choice));
  const std::string text = dump(choice);
  EXPECT_EQ(text.substr(0, 4), "(ifn");
  EXPECT_NE(text.find("nil"), std::string::npos);  // the absent fourth child
  delete choice;
  delete loop;
}

}  // namespace
