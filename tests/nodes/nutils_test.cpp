// Tree walkers and tree queries: the order of a walk and how callbacks steer
// it, the further child slots of node kinds, the fixed-point simplifier, the
// cost estimate, side effects, node counts, non-zero values and the small
// predicates and rewrites.

#include "nodes/nutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "symbols/symdef_ord.h"
#include "symbols/symvar.h"
#include "test_node_classes.h"

namespace {

class NutilsTest : public NodeTestBase {
private:
  tsavedglobal<toptimizerswitches> saved_optimizer{active_settings.optimizer_switch_set};
};

// Records the leaves' values (and -1 for other nodes) in visiting order.
foreachnoderesult record_visit(tnode*& slot, void* arg) {
  // The caller has to pass a std::vector<int32_t> as arg, since the cast is unchecked. The leaf
  // test goes by class and not by node kind, so a ttestleaf made as loadn or realconstn still logs
  // its value.
  auto* seen = static_cast<std::vector<int32_t>*>(arg);
  auto* leaf_node = dynamic_cast<ttestleaf*>(slot);
  seen->push_back(leaf_node != nullptr ? leaf_node->value : -1);
  // Never asks for a stop or reports a hit, so a walk with this callback covers the whole tree and
  // returns false.
  return fen_false;
}

// ---------------------------------------------------------------------------
// Walker

TEST_F(NutilsTest, WalkOrdersVisitLeftRightButNotThird) {
  struct tcase {
    tforeachprocmethod order;
    std::vector<int32_t> expected;
  };
  // The tree is a notn over a vecn over leaves 1, 2 and 3. Preprocess reports children before
  // their parent, postprocess the parent first, and postandagain each node both before and after
  // its children, which is why 1 and 2 appear twice in a row there.
  const tcase cases[] = {
      {pm_preprocess, {1, 2, -1, -1}},
      {pm_postprocess, {-1, -1, 1, 2}},
      {pm_postandagain, {-1, -1, 1, 1, 2, 2, -1, -1}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    // The third child of a kind without further slots is not a walker
    // child.
    tnode* root = unary(tertiary(leaf(1), leaf(2), leaf(3), vecn));
    std::vector<int32_t> seen;
    EXPECT_FALSE(walk_nodes_ordered(c.order, root, record_visit, &seen));
    EXPECT_EQ(seen, c.expected);
    delete root;
  }
}

// Logs the node first and then ends the descent at a notn, so the log shows which nodes had been
// reached by the time the stop took effect.
foreachnoderesult stop_at_root(tnode*& slot, void* arg) {
  record_visit(slot, arg);
  return slot->nodetype == notn ? fen_norecurse_true : fen_false;
}

TEST_F(NutilsTest, NoRecurseTrueStopsBelowTheNodeButChildrenCameFirstInPreprocess) {
  tnode* root = unary(leaf(7));
  std::vector<int32_t> seen;
  // The default walk calls back on the parent before its children. The stop at the root therefore
  // keeps leaf 7 out of the log, and the true half of the callback's result becomes the result of
  // the walk.
  EXPECT_TRUE(walk_nodes(root, stop_at_root, &seen));
  EXPECT_EQ(seen, (std::vector<int32_t>{-1}));
  seen.clear();
  // Here the child has been visited by the time the root asks for the stop, so 7 is logged
  // although the callback is the same.
  EXPECT_TRUE(walk_nodes_ordered(pm_preprocess, root, stop_at_root, &seen));
  EXPECT_EQ(seen, (std::vector<int32_t>{7, -1}));
  delete root;
}

// Works on the slot and not on the node: the old leaf is freed and the new tree is stored through
// the reference, so the parent never keeps a dangling child. The new leaves hold 10 and 11, which
// the test for 1 does not match, so a replacement cannot trigger another one.
foreachnoderesult replace_ordconst(tnode*& slot, void*) {
  if (slot->nodetype == ordconstn && static_cast<ttestleaf*>(slot)->value == 1) {
    delete slot;
    slot = binary(leaf(10), leaf(11), addn);
    return fen_true;
  }
  return fen_false;
}

TEST_F(NutilsTest, ACallbackReplacementIsWalkedInItsSlot) {
  tnode* root = unary(leaf(1));
  std::vector<int32_t> seen;
  EXPECT_TRUE(walk_nodes(root, replace_ordconst, nullptr));
  // A second walk reads back the changed tree: the notn root and the new addn give -1 each, then
  // come the leaves 10 and 11.
  walk_nodes(root, record_visit, &seen);
  EXPECT_EQ(seen, (std::vector<int32_t>{-1, -1, 10, 11}));
  delete root;
}

TEST_F(NutilsTest, FurtherSlotsOfAKindComeBeforeLeftAndRight) {
  for (tnodetype kind : {raisen, tryfinallyn}) {
    SCOPED_TRACE(node_type_names[kind]);
    tnode* root = tertiary(leaf(1), unary(leaf(2)), leaf(3), kind);
    std::vector<int32_t> seen;
    walk_nodes(root, record_visit, &seen);
    // After the root's own -1 comes the third child, 3, then the left leaf 1, and last the right
    // operand as -1 with its leaf 2 below it.
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 3, 1, -1, 2}));
    delete root;
  }
}

TEST_F(NutilsTest, KindQueriesAndTheKindAssertion) {
  tnode* root = binary(leaf(1), unary(leaf(2, realconstn)), statementn);
  EXPECT_TRUE(tree_contains_node_kind(root, {realconstn}));
  EXPECT_FALSE(tree_contains_node_kind(root, {exitn, labeln}));
  assert_tree_node_kinds(root, {statementn, ordconstn, notn, realconstn});
  // The root and the unary node are in the allowed set, but the two leaves are of kinds ordconstn
  // and realconstn, so the assertion has to look below the permitted nodes to fail.
  expect_internal_error(200610141, [&] { assert_tree_node_kinds(root, {statementn, notn}); });
  delete root;
}

TEST_F(NutilsTest, TreeWideFieldChanges) {
  // The right leaf is of kind assignn and the left one an ordinal constant, so that the reset can
  // be seen to treat their types differently.
  tnode* root = binary(leaf(1), leaf(2, assignn), addn);
  root->flags.include(nf_write);
  root->flags.include(nf_modify);
  root->flags.include(nf_internal);
  root->transient_flags.include(tnf_pass1_done);
  tdef* some_type = in_module(new torddef(ctor_def_create{}, u8bit, constexpr_from_int64(0),
                                           constexpr_from_int64(255), false));
  static_cast<tbinarynode*>(root)->right->resultdef = some_type;
  static_cast<tbinarynode*>(root)->left->resultdef = some_type;
  reset_tree_for_recheck(root);
  // nf_write and nf_modify describe how a node is used and are dropped by the reset, while
  // nf_internal survives it.
  EXPECT_EQ(root->flags, tnodeflags{nf_internal});
  EXPECT_FALSE(root->transient_flags.contains(tnf_pass1_done));
  EXPECT_EQ(static_cast<tbinarynode*>(root)->right->resultdef, nullptr);  // the assignment
  EXPECT_NE(static_cast<tbinarynode*>(root)->left->resultdef, nullptr);
  static_cast<tbinarynode*>(root)->left->resultdef = nullptr;

  // Switching on is checked on the left child and switching off on the right one. Neither is the
  // root, so the change must have gone down the tree.
  set_tree_local_switch(root, cs_check_range, true);
  EXPECT_TRUE(static_cast<tbinarynode*>(root)->left->localswitches.contains(cs_check_range));
  set_tree_local_switch(root, cs_check_range, false);
  EXPECT_FALSE(static_cast<tbinarynode*>(root)->right->localswitches.contains(cs_check_range));

  const tfileposinfo position{42, 7, 1, 0};
  set_tree_fileposinfo(root, position);
  EXPECT_EQ(static_cast<tbinarynode*>(root)->right->fileposinfo, position);

  // The first set names node flags and the second transient ones. nf_internal was the last flag
  // left on the root after the reset, so its flag set ends up empty.
  clear_tree_flags(root, {nf_internal}, {tnf_error});
  EXPECT_TRUE(root->flags.empty());
  delete root;
}

// ---------------------------------------------------------------------------
// Simplifier

// A leaf that simplifies to the leaf of the next value, until it reaches 0.
class tcountdown : public ttestleaf {
public:
  // The log is borrowed and passed on to each successor leaf, so it has to outlive the whole tree.
  tcountdown(int32_t v, std::vector<std::string>* log)
      : ttestleaf(ctor_node_create{}, ordconstn, v), log_(log) {
    resultdef = reinterpret_cast<tdef*>(log);  // typed, so no type check runs
  }
  // Returning a new node asks the simplifier to put it in place of this one, and nullptr says that
  // nothing is left to do. Starting from 2, the chain is 2, 1, 0 and then nullptr. The node does
  // not free itself; that is left to whoever replaces it.
  tnode* try_simplify(bool for_inline) override {
    EXPECT_TRUE(for_inline);
    log_->push_back("leaf " + std::to_string(value));
    return value > 0 ? new tcountdown(value - 1, log_) : nullptr;
  }

private:
  std::vector<std::string>* log_;
};

TEST_F(NutilsTest, SimplifyTreeWalksUntilNothingChanges) {
  std::vector<std::string> log;
  tnode* root = unary(binary(new tcountdown(2, &log), nullptr, statementn));
  // Both inner nodes get a non-null type for the same reason as the leaf. The pointer is really
  // the log's address, so it may be compared with null but never followed as a tdef.
  root->resultdef = reinterpret_cast<tdef*>(&log);
  static_cast<tunarynode*>(root)->left->resultdef = reinterpret_cast<tdef*>(&log);
  simplify_tree(root);
  // Guards the slice of three entries below. The count is a lower bound because a further walk
  // asks the final leaf again and logs another "leaf 0".
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(log.begin(), log.begin() + 3)),
            (std::vector<std::string>{"leaf 2", "leaf 1", "leaf 0"}));
  // The last walk changed nothing: its leaf was already 0.
  EXPECT_EQ(log.back(), "leaf 0");
  auto* statement = static_cast<tbinarynode*>(static_cast<tunarynode*>(root)->left);
  // The folded leaf must sit in the same slot of the statement as the one it started from, which
  // shows that the replacements were stored in the tree.
  auto* folded = dynamic_cast<tcountdown*>(statement->left);
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->value, 0);
  delete root;
}

// ---------------------------------------------------------------------------
// Cost estimate and register need

TEST_F(NutilsTest, ComplexityEstimates) {
  struct tcase {
    const char* name;
    tnode* tree;
    uint32_t expected;
  };
  // String constants cost 1, real constants 2, ordinal constants 0.
  tnode* chain = leaf(0, ordconstn);
  // Each round makes the tree so far the left operand of a new addition, giving a left-leaning
  // tree 300 levels deep.
  for (int i = 0; i < 300; ++i) chain = binop(chain, leaf(0, ordconstn), addn);
  // Costs add up from the leaves. Two strings cost 1 + 1, to which a multiplication adds 4 (6) and
  // a division 10 (12); an addition adds 1, and statements and blocks add nothing. The estimate
  // stops at 255: 300 additions would come to 300, and wrapping in eight bits would give 44. A
  // call is at the cap from the start, so the deref above it cannot raise it.
  const tcase cases[] = {
      {"0 + 0", binop(leaf(0), leaf(0), addn), 1},
      {"s div s", binary(leaf(1, stringconstn), leaf(1, stringconstn), divn), 12},
      {"s * s", binop(leaf(1, stringconstn), leaf(1, stringconstn), muln), 6},
      {"s in s", binary(leaf(1, stringconstn), leaf(1, setconstn), inn), 5},
      {"call", leaf(0, calln), 255},
      {"call below a deref", unary(leaf(0, calln), derefn), 255},
      {"not real", unary(leaf(0, realconstn), notn), 3},
      {"statements",
       binary(leaf(1, stringconstn), binary(leaf(2, realconstn), nullptr), statementn), 3},
      {"block", unary(leaf(0, nothingn), blockn), 0},
      {"300 additions", chain, 255},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(estimate_complexity(c.tree), c.expected);
    delete c.tree;
  }
  EXPECT_EQ(estimate_complexity(nullptr), 0u);
}

TEST_F(NutilsTest, FpuRegisterNeed) {
  tnode* sum = binop(leaf(1, loadn), leaf(2, loadn), addn);
  // Locations are set by hand, as no pass has run on these nodes. One operand in an FPU register
  // gives a need of 2, and placing the sum there as well raises it to 3.
  static_cast<tbinarynode*>(sum)->left->expectloc = LOC_FPUREGISTER;
  EXPECT_EQ(fpu_register_need(sum), 2);
  sum->expectloc = LOC_FPUREGISTER;
  EXPECT_EQ(fpu_register_need(sum), 3);
  // The call takes over the sum, whose own need is 3, yet the answer for the call is 0: the need
  // below a call is not passed up. Deleting the call frees the sum too.
  tnode* call = unary(sum, calln);
  EXPECT_EQ(fpu_register_need(call), 0);
  delete call;
}

// ---------------------------------------------------------------------------
// Side effects, conditional code, counts

TEST_F(NutilsTest, SideEffectsOfCheckedArithmeticOnlyCountWithExceptions) {
  // Overflow checking is on just while the sum is built and off again before the queries, so the
  // answer has to come from the switches the node took over at its creation.
  active_settings.local_switch_set.include(cs_check_overflow);
  tnode* sum = binop(leaf(1), leaf(2), addn);
  active_settings.local_switch_set.exclude(cs_check_overflow);
  EXPECT_FALSE(has_possible_side_effects(sum, {}));
  EXPECT_TRUE(has_possible_side_effects(sum, {mhs_exceptions}));
  // Unlike the sum, the division is built with overflow checking off and still counts as able to
  // raise an exception, even though its divisor is the constant 2.
  tnode* division = binary(leaf(1), leaf(2), divn);
  EXPECT_FALSE(has_possible_side_effects(division, {}));
  EXPECT_TRUE(has_possible_side_effects(division, {mhs_exceptions}));
  // The sum now belongs to this statement and is freed with it, which is why it has no delete of
  // its own below.
  tnode* with_call = binary(sum, unary(leaf(0, ordconstn), calln), statementn);
  EXPECT_TRUE(has_possible_side_effects(with_call, {}));
  delete with_call;
  delete division;

  // Loads and built-ins are asked about their own side effects: a plain
  // local has none, a volatile one has.
  tlocalvarsym local(ctor_sym_create{}, "v", vs_value, nullptr, tvaroptions{});
  tnode* load = tloadnode_impl->create(ctor_node_create{}, &local, nullptr);
  EXPECT_FALSE(has_possible_side_effects(load, {}));
  // The change is made to the symbol after the load was built, so the query must read the symbol's
  // current options and not a copy in the node.
  local.var_options.include(vo_volatile);
  EXPECT_TRUE(has_possible_side_effects(load, {}));
  // A decrement writes to its operand, which is a side effect in itself; the successor below just
  // computes a value from an operand of the same form.
  tnode* decrement = tinlinenode_impl->create(ctor_node_create{}, in_dec_x, false, leaf(1));
  EXPECT_TRUE(has_possible_side_effects(decrement, {}));
  tnode* successor = tinlinenode_impl->create(ctor_node_create{}, in_succ_x, false, leaf(1));
  EXPECT_FALSE(has_possible_side_effects(successor, {}));
  delete load;
  delete decrement;
  delete successor;
}

TEST_F(NutilsTest, ConditionalCode) {
  tnode* plain = binary(leaf(1), leaf(2), statementn);
  EXPECT_FALSE(has_conditional_code(plain));
  // The plain statement is reused as the left child, so the conditional is found through the right
  // one. The tree now owns it, and one delete frees both.
  tnode* with_if = binary(plain, tertiary(leaf(3), nullptr, nullptr, ifn), statementn);
  EXPECT_TRUE(has_conditional_code(with_if));
  delete with_if;
}

// The conditional found wherever the walker would reach it, and only there.
TEST_F(NutilsTest, ConditionalCodeWhereTheWalkerLooks) {
  struct tcase {
    const char* name;
    tnode* tree;
    bool expected;
  };
  // The raise and the vecn hold the same if node as third child. Only the raise has that slot
  // visited by the walker, so the two answers differ.
  const tcase cases[] = {
      {"deep in the right operands",
       binop(leaf(1), binop(leaf(2), unary(tertiary(leaf(3), nullptr, nullptr, ifn)))), true},
      {"a loop down a statement list",
       binary(leaf(1), binary(leaf(2), binary(unary(tertiary(leaf(3), nullptr, nullptr,
                                                                 whilerepeatn)),
                                                 nullptr))),
       true},
      {"the third child of a raise",
       tertiary(leaf(1), leaf(2), tertiary(leaf(3), nullptr, nullptr, ifn), raisen), true},
      {"the third child of a kind that does not hold one",
       tertiary(leaf(1), leaf(2), tertiary(leaf(3), nullptr, nullptr, ifn), vecn), false},
      {"plain operators", binop(unary(leaf(1)), binop(leaf(2), leaf(3), muln), subn), false},
  };
  for (const tcase& c : cases) {
    EXPECT_EQ(has_conditional_code(c.tree), c.expected) << c.name;
    delete c.tree;
  }
}

TEST_F(NutilsTest, NodeCountsStayWithinTheLimit) {
  // statement(statement(1, 2), nothing): 5 nodes, 3 of them code.
  tnode* tree = binary(binary(leaf(1), leaf(2), statementn), leaf(0, nothingn), statementn);
  // A limit of 0 gives 0 even for a tree that exists, and a limit of 3 ends the count at 3 of the
  // 5 nodes. The result is therefore exact only when it is below the limit.
  EXPECT_EQ(count_tree_nodes(tree, 0), 0);
  EXPECT_EQ(count_tree_nodes(tree, 3), 3);
  EXPECT_EQ(count_tree_nodes(tree, 100), 5);
  // Leaves 1 and 2 are what counts here: the two statement nodes and the nothing node are left
  // out, giving 2.
  EXPECT_EQ(count_code_nodes(tree, 100), 2);
  EXPECT_EQ(count_code_nodes(tree, 1), 1);
  delete tree;
}

TEST_F(NutilsTest, EmptyCodeAndConstantValues) {
  // Nests every shape that counts as empty: a nothing node, a block without content and a
  // statement without a successor. The counterpart below differs in holding a single real leaf,
  // which is enough to make the tree non-empty.
  tnode* empty = unary(binary(leaf(0, nothingn), binary(unary(nullptr, blockn), nullptr,
                                                       statementn), statementn), blockn);
  EXPECT_TRUE(is_empty_code_tree(empty));
  EXPECT_TRUE(is_empty_code_tree(nullptr));
  tnode* not_empty = unary(binary(leaf(0, nothingn), binary(leaf(1), nullptr), statementn),
                           blockn);
  EXPECT_FALSE(is_empty_code_tree(not_empty));
  delete empty;
  delete not_empty;
  tnode* nil_node = leaf(0, niln);
  EXPECT_TRUE(is_constant_value(nil_node));
  // nil takes part in ordinal constant handling with the value 0. For a node that is not a
  // constant the same call is an internal error, so callers have to ask is_constant_value first.
  EXPECT_EQ(constant_ordinal_value(nil_node).value, 0u);
  tnode* deref = leaf(1, derefn);
  EXPECT_FALSE(is_constant_value(deref));
  expect_internal_error(2002080202, [&] { constant_ordinal_value(deref); });
  // A const parameter is a constant value, a value parameter is not.
  tparavarsym parameter(ctor_sym_create{}, "p", 1, vs_const, nullptr, tvaroptions{});
  tnode* load = tloadnode_impl->create(ctor_node_create{}, &parameter, nullptr);
  EXPECT_TRUE(is_constant_value(load));
  // The same load node changes its answer, because the kind of parameter is looked up in the
  // symbol at each query.
  parameter.var_kind = vs_value;
  EXPECT_FALSE(is_constant_value(load));
  delete nil_node;
  delete deref;
  delete load;
}

TEST_F(NutilsTest, KnownNonzeroValues) {
  init_symdef_ord();
  auto make = [](tordtype kind, int64_t low, int64_t high) {
    return corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                           constexpr_from_int64(high), false);
  };
  torddef* int64_def = make(s64bit, INT64_MIN, INT64_MAX);
  torddef* int8_def = make(s8bit, -128, 127);
  torddef* positive = make(s32bit, 1, 10);

  auto constant = [&](int32_t value, tdef* def) {
    tnode* node =
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), def, false);
    // No type check runs on these nodes, so the type is filled in by hand; the conversion helper
    // below does the same and also sets its convtype.
    node->resultdef = def;
    return node;
  };
  auto conversion = [&](tnode* operand, tdef* def) {
    auto* node = ttypeconvnode_impl->create(ctor_node_create{}, operand, def);
    node->resultdef = def;
    node->convtype = tc_int_2_int;
    return node;
  };
  struct tcase {
    const char* name;
    tnode* tree;
    bool expected;
  };
  // The range case rests on the type alone: nothing is known of the loaded operand, but 1..10
  // leaves out 0. In the or case the bits of 3 stay set whatever the load yields, so one non-zero
  // operand is enough.
  const tcase cases[] = {
      {"constant 5", constant(5, int64_def), true},
      {"constant 0", constant(0, int64_def), false},
      {"range 1..10", conversion(leaf(0, loadn), positive), true},
      {"or with a non-zero operand",
       binop(leaf(0, loadn), constant(3, int8_def), orn), true},
      {"load", leaf(1, loadn), false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_known_nonzero(c.tree), c.expected);
    delete c.tree;
  }
  // A widening integer conversion of a non-zero value is non-zero; a
  // narrowing one may cut the value to zero.
  tnode* widening = conversion(constant(5, int8_def), int64_def);
  EXPECT_TRUE(is_known_nonzero(widening));
  // 256 is 0x100, whose low eight bits are all zero, so the converted value would be 0 although
  // the operand is not.
  tnode* narrowing = conversion(constant(256, int64_def), int8_def);
  EXPECT_FALSE(is_known_nonzero(narrowing));
  delete widening;
  delete narrowing;
  // The types go after the trees, whose nodes hold plain pointers to them.
  delete int64_def;
  delete int8_def;
  delete positive;
}

TEST_F(NutilsTest, ShortCircuitFollowsTheFullBooleanSwitch) {
  auto* both = static_cast<taddnode*>(taddnode_impl->create(ctor_node_create{}, andn, leaf(1), leaf(2)));
  EXPECT_TRUE(is_short_circuit_op(both));
  // With complete evaluation the operator's own flags decide.
  both->localswitches.include(cs_full_boolean_eval);
  EXPECT_FALSE(is_short_circuit_op(both));
  both->addnodeflags.include(anf_short_bool);
  EXPECT_TRUE(is_short_circuit_op(both));
  // The short-circuit flag is still set, but an addition is no boolean operator, so the node kind
  // has to be checked before the flag.
  both->nodetype = addn;
  EXPECT_FALSE(is_short_circuit_op(both));
  delete both;
}

// ---------------------------------------------------------------------------
// Statement shapes and rewrites

TEST_F(NutilsTest, StatementShapes) {
  tnode* third = leaf(3, assignn);
  tnode* chain = binary(leaf(1, calln), binary(leaf(2), binary(third, nullptr)), statementn);
  tnode* block = unary(chain, blockn);

  tnode* found[2] = {};
  // The array length is the number of statements asked for. Two out of three succeeds, so a longer
  // chain is no failure, while asking for four fails. The entries are the statement nodes
  // themselves and not their contents.
  EXPECT_TRUE(collect_statements(chain, found));
  EXPECT_EQ(found[0], chain);
  tnode* too_many[4] = {};
  EXPECT_FALSE(collect_statements(chain, too_many));

  // Goes through the block and along the chain to its end, and returns the content of the last
  // statement, here the assignment leaf.
  EXPECT_EQ(last_statement_content(block), third);
  tnode* content = nullptr;
  EXPECT_FALSE(single_statement_content(block, content));

  tnode* single = unary(binary(leaf(9, ifn), nullptr), blockn);
  EXPECT_TRUE(single_statement_content(single, content));
  EXPECT_EQ(static_cast<ttestleaf*>(content)->value, 9);
  // A node that is neither block nor statement counts as its own single content, so callers need
  // not tell a bare node from a wrapped one.
  EXPECT_TRUE(single_statement_content(third, content));
  EXPECT_EQ(content, third);
  delete single;
  delete block;
}

TEST_F(NutilsTest, RewritesOfConversionsAndAddresses) {
  tnode* root = unary(leaf(1, loadn), derefn);
  // The function returns a reference to a slot, and the tests compare slot addresses: a caller can
  // replace the operand in place, which a returned node pointer would not allow. With nothing to
  // strip, the slot passed in comes back.
  EXPECT_EQ(&strip_noop_conversions(root), &root);
  // A conversion that keeps the bits is stripped, another one stays.
  init_symdef_ord();
  std::unique_ptr<tdef> target_def(corddef->create(ctor_def_create{}, s32bit,
                                                   constexpr_from_int64(0),
                                                   constexpr_from_int64(9), false));
  auto* conversion =
      ttypeconvnode_impl->create(ctor_node_create{}, leaf(1, loadn), target_def.get());
  conversion->convtype = tc_equal;
  // Without an operand type nothing is known to keep the value.
  tnode* slot = conversion;
  EXPECT_EQ(&strip_noop_conversions(slot), &slot);
  // The operand now has the very type the conversion leads to, so with tc_equal the slot returned
  // is the conversion's own operand slot.
  conversion->left->resultdef = target_def.get();
  EXPECT_EQ(&strip_noop_conversions(slot), &conversion->left);
  conversion->convtype = tc_int_2_real;
  // The types still match, but an integer to real conversion changes the representation, so the
  // convtype alone keeps it in place.
  EXPECT_EQ(&strip_noop_conversions(slot), &slot);
  delete conversion;

  tnode* target = leaf(2, loadn);
  tnode* deref = unary(unary(unary(unary(target, addrn), derefn), addrn), derefn);
  // Both address and deref pairs are skipped, not just the outer one. The result is still owned by
  // the tree, so deleting the outer deref later frees the target as well.
  EXPECT_EQ(skip_deref_of_address(deref), target);

  std::vector<int32_t> freed;
  // Freed leaves report their values to this vector, which makes the ownership changes below
  // visible.
  freed_leaves = &freed;
  tnode* destination = leaf(5);
  tnode* source = leaf(6);
  // The old content of the destination, leaf 5, is freed, and the source slot is set to null so
  // that leaf 6 keeps a single owner.
  move_node_into(destination, source);
  EXPECT_EQ(freed, (std::vector<int32_t>{5}));
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(static_cast<ttestleaf*>(destination)->value, 6);
  // Moving a slot into itself keeps the node.
  move_node_into(destination, destination);
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(freed.size(), 1u);
  // An operand moved into its parent's slot survives the parent.
  tnode* parent = unary(leaf(7), addrn);
  // The source slot lies inside the node that is about to be freed. The operand has to be detached
  // before the parent is deleted, or leaf 7 would be freed with it and the count would become 2.
  move_node_into(parent, static_cast<tunarynode*>(parent)->left);
  EXPECT_EQ(freed.size(), 1u);
  EXPECT_EQ(static_cast<ttestleaf*>(parent)->value, 7);
  delete parent;
  // Reset before the vector goes out of scope, so that no leaf freed later writes to it.
  freed_leaves = nullptr;
  delete destination;
  delete deref;
  delete root;
}

bool first_is_load(tnode* a, tnode*, void*) { return a->nodetype == loadn; }
// The new node takes ownership of both operands, so the test frees them by deleting the result and
// not one by one.
tnode* pair_of(tnode* a, tnode* b, void*) { return binop(a, b, addn); }
// Accepts a single arrangement, 4, 3, 1, 2. Starting from 1, 2, 3, 4 this needs the two pairs
// exchanged and also the operands within the pair 3, 4.
bool order_is_dcab(tnode* a, tnode* b, tnode* c, tnode* d, void*) {
  return static_cast<ttestleaf*>(a)->value == 4 && static_cast<ttestleaf*>(b)->value == 3 &&
         static_cast<ttestleaf*>(c)->value == 1 && static_cast<ttestleaf*>(d)->value == 2;
}
// Builds nothing and returns one of its arguments, so the result is an alias and must not be
// deleted a second time.
tnode* first_of_four(tnode* a, tnode*, tnode*, tnode*, void*) { return a; }

TEST_F(NutilsTest, CommutativeMatching) {
  tnode* a = leaf(1, ordconstn);
  tnode* b = leaf(2, loadn);
  tnode* result = nullptr;
  // The first order, constant then load, is refused, and the exchanged one is accepted. The
  // exchange also reaches the caller's variables, so a holds the load afterwards. The nullptr
  // after each callback is its unused user argument.
  ASSERT_TRUE(match_commutative_2(a, b, first_is_load, nullptr, pair_of, nullptr, result));
  EXPECT_EQ(a->nodetype, loadn);  // exchanged
  EXPECT_EQ(static_cast<tbinarynode*>(result)->left, a);
  tnode* c = leaf(3, ordconstn);
  tnode* d = leaf(4, ordconstn);
  tnode* none = nullptr;
  // With two constants neither order is accepted: the builder is not run, the result stays null,
  // and c and d remain with the test, which uses them again below.
  EXPECT_FALSE(match_commutative_2(c, d, first_is_load, nullptr, pair_of, nullptr, none));
  EXPECT_EQ(none, nullptr);

  tnode* first = nullptr;
  tnode* one = leaf(1);
  tnode* two = leaf(2);
  ASSERT_TRUE(match_commutative_4(one, two, c, d, order_is_dcab, nullptr, first_of_four,
                                  nullptr, first));
  EXPECT_EQ(first, d);
  delete result;
  delete one;
  delete two;
  delete c;
  delete d;
}

}  // namespace
