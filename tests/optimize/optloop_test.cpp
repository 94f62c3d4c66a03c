// The loop rewrites on hand-built trees: the unroll factor by body size and
// the complete unrolling it allows, and the strength reduction of an array
// element indexed by the counter, which depends on the element size.

#include "optimize/optloop.h"

#include <gtest/gtest.h>

#include "codegen/nodes/ncgmem.h"
#include "nodes/nflw.h"
#include "nodes/compinnr.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/opttree.h"
#include "optimize/optutils.h"
#include "tests/nodes/node_kinds_fixture.h"

namespace {

class OptLoopTest : public NodeKindsTest {
protected:
  // A block of `count` statements, each a load of a variable of its own:
  // `count` counted nodes.
  tnode* body_of(int32_t count) {
    tstatementnode* last = nullptr;
    tblocknode* block = create_internal_block(last);
    for (int32_t i = 0; i < count; ++i) append_statement(last, var(longint_def, 100 + i));
    return block;
  }
  tnode* for_loop(tnode* counter, int64_t start, int64_t end, tnode* body, bool backward = false) {
    return tfornode_impl->create(ctor_node_create{}, counter, constant(start, longint_def),
                                 constant(end, longint_def), body, backward);
  }
};

TEST_F(OptLoopTest, UnrollFactorByBodySize) {
  struct tcase {
    int32_t nodes;
    uint32_t factor;
  };
  // 90 / n below 15 counted nodes and 30 / n from there, rounded to the
  // nearest with ties to even (22.5 gives 22, 7.5 gives 8, 1.5 gives 2);
  // counting stops at 21.
  const tcase cases[] = {{0, 90}, {1, 90}, {2, 45}, {3, 30}, {4, 22}, {7, 13}, {12, 8},
                         {14, 6}, {15, 2}, {20, 2}, {21, 1}, {40, 1}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.nodes);
    tnode* body = body_of(c.nodes);
    EXPECT_EQ(unroll_factor(body), c.factor);
    delete body;
  }
}

// With factor 2, a loop is unrolled when it runs at most 2 × 2 times.
TEST_F(OptLoopTest, FifteenNodeBodyUnrollsFourIterationsNotFive) {
  for (int64_t iterations : {4, 5}) {
    SCOPED_TRACE(iterations);
    tnode* counter = var(longint_def, 1);
    tnode* loop = for_loop(counter, 1, iterations, body_of(15));
    checked(loop);
    ASSERT_EQ(loop->nodetype, forn);
    tnode* unrolled = unroll_counted_loop(loop);
    if (iterations == 4) {
      ASSERT_NE(unrolled, nullptr);
      EXPECT_EQ(tree_contains_node_kind(unrolled, tnodetypeset{forn, whilerepeatn}), false);
      EXPECT_EQ(count_tree_nodes(unrolled, 1000) >= 4 * 15, true);
      delete unrolled;
    } else {
      EXPECT_EQ(unrolled, nullptr);
    }
    delete loop;
  }
}

// The counter becomes its value in each copy: 1, 2, 3 upward; 3, 2, 1
// downward.
TEST_F(OptLoopTest, UnrolledCopiesHoldTheCounterValues) {
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward);
    tnode* counter = var(longint_def, 1);
    tnode* body = tassignmentnode_impl->create(ctor_node_create{}, var(longint_def, 2),
                                               counter->copy_tree());
    tnode* loop = backward ? for_loop(counter, 3, 1, body, true) : for_loop(counter, 1, 3, body);
    checked(loop);
    tnode* unrolled = unroll_counted_loop(loop);
    ASSERT_NE(unrolled, nullptr);
    std::vector<int64_t> values;
    walk_nodes(
        unrolled,
        [](tnode*& slot, void* arg) -> foreachnoderesult {
          if (slot->nodetype == ordconstn)
            static_cast<std::vector<int64_t>*>(arg)->push_back(
                static_cast<tordconstnode*>(slot)->value.svalue());
          return fen_false;
        },
        &values);
    // The copies, then the store of the end value into the counter.
    EXPECT_EQ(values, backward ? (std::vector<int64_t>{3, 2, 1, 1})
                               : (std::vector<int64_t>{1, 2, 3, 3}));
    delete unrolled;
    delete loop;
  }
}

// Loops that stay: a jump in the body, a counter whose address is taken,
// optimising for size.
TEST_F(OptLoopTest, LoopsThatAreNotUnrolled) {
  struct tcase {
    const char* name;
    bool with_break;
    bool address_taken;
    bool for_size;
  };
  const tcase cases[] = {
      {"break", true, false, false},
      {"address taken", false, true, false},
      {"optimising for size", false, false, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tsavedglobal<tsettings> settings{active_settings};
    if (c.for_size) active_settings.optimizer_switch_set.include(cs_opt_size);
    tnode* counter = var(longint_def, 1);
    if (c.address_taken)
      static_cast<tabstractvarsym*>(static_cast<tloadnode*>(counter)->symbol)
          ->set_address_taken(true);
    tnode* body = body_of(1);
    if (c.with_break) {
      tstatementnode* last = last_statement_of_block(static_cast<tblocknode*>(body));
      append_statement(last, tbreaknode_impl->create(ctor_node_create{}));
    }
    tnode* loop = for_loop(counter, 1, 2, body);
    checked(loop);
    EXPECT_EQ(unroll_counted_loop(loop), nullptr);
    delete loop;
  }
}

class StrengthReductionTest : public OptLoopTest {
protected:
  void SetUp() override {
    OptLoopTest::SetUp();
    // The code generator's indexing node knows the element stride.
    init_ncgmem();
    routine.flags.include(pi_dfaavailable);
  }

private:
  tsavedglobal<const taddrnodeclass*> saved_addr{taddrnode_impl};
  tsavedglobal<const tderefnodeclass*> saved_deref{tderefnode_impl};
  tsavedglobal<const tsubscriptnodeclass*> saved_subscript{tsubscriptnode_impl};
  tsavedglobal<const tvecnodeclass*> saved_vec{tvecnode_impl};
  tsavedglobal<const tloadvmtaddrnodeclass*> saved_vmt{tloadvmtaddrnode_impl};
  tsavedglobal<const tloadparentfpnodeclass*> saved_parentfp{tloadparentfpnode_impl};
};

// for i := 1 to 10 do y := a[i]: elements of 12 bytes are reached through a
// pointer temp stepped by 12; elements of 8 bytes (a power of two) stay
// indexed.
TEST_F(StrengthReductionTest, ArrayElementsBySize) {
  struct tcase {
    int32_t element_longints;
    bool reduced;
  };
  for (const tcase& c : {tcase{3, true}, tcase{2, false}}) {
    SCOPED_TRACE(c.element_longints);
    tdef* element = static_array(0, c.element_longints - 1, longint_def);
    tdef* array = static_array(1, 10, element);
    tnode* counter = var(longint_def, 1);
    tnode* access = tvecnode_impl->create(ctor_node_create{}, var(array, 2), counter->copy_tree());
    tnode* body = tassignmentnode_impl->create(ctor_node_create{}, var(element, 3), access);
    tnode* tree = for_loop(counter, 1, 10, body);
    checked(tree);
    run_first_pass(tree);
    ASSERT_EQ(tree->nodetype, forn);
    EXPECT_EQ(reduce_induction_variables(tree), c.reduced);
    if (c.reduced) {
      // The initialisation, the loop, the deletion of the temp.
      const std::vector<tnode*> parts = statements(tree);
      ASSERT_EQ(parts.size(), 3U);
      EXPECT_TRUE(tree_contains_node_kind(parts[0], tnodetypeset{tempcreaten}));
      EXPECT_TRUE(tree_contains_node_kind(parts[2], tnodetypeset{tempdeleten}));
      tnode* loop = parts[1];
      ASSERT_EQ(loop->nodetype, forn);
      // The step by 12 bytes follows the old body.
      bool steps_by_12 = false;
      walk_nodes(
          loop,
          [](tnode*& slot, void* arg) -> foreachnoderesult {
            if (slot->nodetype == inlinen &&
                static_cast<tinlinenode*>(slot)->inlinenumber == in_inc_x) {
              tnode* amount = static_cast<tbinarynode*>(static_cast<tunarynode*>(slot)->left)->right;
              tnode* value = amount != nullptr ? static_cast<tunarynode*>(amount)->left : nullptr;
              if (value != nullptr && value->nodetype == ordconstn &&
                  static_cast<tordconstnode*>(value)->value.svalue() == 12)
                *static_cast<bool*>(arg) = true;
            }
            return fen_false;
          },
          &steps_by_12);
      EXPECT_TRUE(steps_by_12);
      EXPECT_FALSE(tree_contains_node_kind(loop, tnodetypeset{vecn}));
      EXPECT_TRUE(tree_contains_node_kind(loop, tnodetypeset{derefn}));
    } else {
      EXPECT_EQ(tree->nodetype, forn);
      EXPECT_TRUE(tree_contains_node_kind(tree, tnodetypeset{vecn}));
    }
    delete tree;
  }
}

// Without life information nothing is reduced.
TEST_F(StrengthReductionTest, NothingWithoutLifeInformation) {
  routine.flags.exclude(pi_dfaavailable);
  tdef* element = static_array(0, 2, longint_def);
  tnode* counter = var(longint_def, 1);
  tnode* access = tvecnode_impl->create(ctor_node_create{}, var(static_array(1, 10, element), 2),
                                        counter->copy_tree());
  tnode* tree = for_loop(counter, 1, 10,
                         tassignmentnode_impl->create(ctor_node_create{}, var(element, 3), access));
  checked(tree);
  run_first_pass(tree);
  EXPECT_FALSE(reduce_induction_variables(tree));
  EXPECT_FALSE(normalise_for_loop_bounds(tree));
  EXPECT_EQ(tree->nodetype, forn);
  delete tree;
}

}  // namespace

namespace {

// Counting down: for loops whose counter neither the body nor the code
// after the loop reads (life information stands in by hand: the counter's
// data-flow index is 1).
class CountDownTest : public OptLoopTest {
protected:
  void SetUp() override {
    OptLoopTest::SetUp();
    routine.flags.include(pi_dfaavailable);
  }
  // for counter := start to end do body, type-checked and lowered, with
  // the counter not needed after the loop.
  tfornode* loop_of(tnode* counter, tnode* start, tnode* end, tnode* body, bool backward = false) {
    counter->ensure_optinfo()->dfa_index = 1;
    tnode* tree = tfornode_impl->create(ctor_node_create{}, counter, start, end, body, backward);
    checked(tree);
    run_first_pass(tree);
    EXPECT_EQ(tree->nodetype, forn);
    auto* loop = static_cast<tfornode*>(tree);
    loop->loopflags.include(lnf_dont_mind_loopvar_on_exit);
    return loop;
  }
  tnode* a_call() { return call_of(void_def, 7); }
};

TEST_F(CountDownTest, LoopsCountDownOnlyWhenTheCountFitsAndTheCounterIsUnused) {
  struct tcase {
    const char* name;
    tdef* type;
    int64_t start;
    bool variable_start;
    bool backward;
    bool counter_read;
    bool range_checks;
    bool rewritten;
  };
  const tcase cases[] = {
      {"1 to n", longint_def, 1, false, false, false, false, true},
      {"counter read in the body", longint_def, 1, false, false, true, false, false},
      {"variable start", longint_def, 1, true, false, false, false, false},
      {"downto", longint_def, 1, false, true, false, false, false},
      {"range checks", longint_def, 1, false, false, false, true, false},
      // Byte counters: from 1 the count fits a byte for every end value;
      // from 2 an end of 0 would give the count -1, 255 as a byte, and from
      // 0 an end of 255 the count 256, 0 as a byte.
      {"byte 1 to b", byte_def, 1, false, false, false, false, true},
      {"byte 2 to b", byte_def, 2, false, false, false, false, false},
      {"byte 0 to b", byte_def, 0, false, false, false, false, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tsavedglobal<tsettings> settings{active_settings};
    if (c.range_checks) active_settings.local_switch_set.include(cs_check_range);
    tnode* counter = var(c.type, 1);
    tnode* body;
    if (c.counter_read) {
      tnode* read = counter->copy_tree();
      dynset_include(read->ensure_optinfo()->use, 1);
      read->optinfo->dfa_index = 1;
      body = tassignmentnode_impl->create(ctor_node_create{}, var(c.type, 2), read);
    } else {
      body = a_call();
    }
    tnode* start = c.variable_start ? var(c.type, 3) : constant(c.start, c.type);
    tfornode* loop = loop_of(counter, start, var(c.type, 4), body, c.backward);
    tnode* tree = loop;
    EXPECT_EQ(normalise_for_loop_bounds(tree), c.rewritten);
    ASSERT_EQ(tree, loop);
    EXPECT_EQ(loop->loopflags.contains(lnf_counter_not_used), c.rewritten);
    EXPECT_EQ(loop->loopflags.contains(lnf_backward), c.rewritten || c.backward);
    if (c.rewritten) {
      // From (n - start) + 1 down to 1.
      EXPECT_EQ(constant_value(loop->loop_field1), 1);
      EXPECT_NE(loop->right->nodetype, ordconstn);
    }
    delete tree;
  }
}

}  // namespace
