// The statement rewrites of the node-tree optimiser: in-place assignments,
// normalised statement expressions, constant propagation and dead-store
// elimination, over type-checked trees of a routine being compiled.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../nodes/node_kinds_fixture.h"
#include "nodes/compinnr.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "optimize/optconstprop.h"
#include "optimize/optdeadstore.h"
#include "optimize/optdfa.h"
#include "optimize/optinplace.h"
#include "optimize/opttree.h"
#include "optimize/optutils.h"
#include "symbols/symdef_procdef.h"
#include "../support/internal_errors.h"

namespace {

class OptRewriteTest : public NodeKindsTest {
public:
  void SetUp() override {
    NodeKindsTest::SetUp();
    routine.procdef = &owner;
  }
  void TearDown() override {
    routine.flags.exclude(pi_dfaavailable);
    NodeKindsTest::TearDown();
  }

  // A new local variable of the routine being compiled, already written.
  tsym* local(const std::string& name, tdef* def) {
    auto* sym = new tlocalvarsym(ctor_sym_create{}, name, vs_value, def, tvaroptions{});
    sym->var_state = vs_written;
    owner.local_symtable->add_symbol(sym, false);
    return sym;
  }
  // A type-checked load of the variable.
  static tnode* load(tsym* sym) {
    tnode* node = create_symbol_load(sym);
    run_type_check(node);
    return node;
  }
  static tnode* binary(tnodetype kind, tnode* left, tnode* right) {
    return taddnode_impl->create(ctor_node_create{}, kind, left, right);
  }
  // target := value, type-checked (the value is converted to the target's
  // type as the compiler does).
  static tassignmentnode* assignment(tsym* target, tnode* value) {
    tnode* node = tassignmentnode_impl->create(ctor_node_create{}, load(target), value);
    run_type_check(node);
    EXPECT_EQ(node->nodetype, assignn);
    return static_cast<tassignmentnode*>(node);
  }
  static tnode* block(std::initializer_list<tnode*> statements) {
    tnode* list = nullptr;
    for (auto it = std::rbegin(statements); it != std::rend(statements); ++it)
      list = tstatementnode_impl->create(ctor_node_create{}, *it, list);
    return tblocknode_impl->create(ctor_node_create{}, list);
  }
  static bool loads(const tnode* node, const tsym* sym) {
    return node != nullptr && node->nodetype == loadn &&
           static_cast<const tloadnode*>(node)->symbol == sym;
  }
  static tnode* value_call(tdef* def, int32_t id) { return call_of(def, id); }
  tdef* pointer_type(tdef* def) { return pointer_to(def); }

  tprocdef owner{2, false};
};

tnode* ord(int64_t value) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), longint_def,
                                    false);
}

// ---------------------------------------------------------------------------
// In-place assignments

struct tinplace_case {
  const char* text;
  // The value of the assignment to i (a LongInt), j (another LongInt), b (a
  // Byte) or s (a ShortInt); the target is named by `target`.
  char target;
  std::function<tnode*(tsym* i, tsym* j, tsym* b, tsym* s, OptRewriteTest&)> value;
  int32_t builtin;  // 0: no rewrite
  // For the two-argument built-ins: whether the target is the chain's head
  // (Inc and Dec) or its second node (the and-, or- and xor-assignments).
  bool target_first;
};

const tinplace_case inplace_cases[] = {
    {"i := i + 1", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(addn, OptRewriteTest::load(i), ord(1));
     }, in_inc_x, true},
    {"i := 5 + i", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(addn, ord(5), OptRewriteTest::load(i));
     }, in_inc_x, true},
    {"i := i - 1", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(subn, OptRewriteTest::load(i), ord(1));
     }, in_dec_x, true},
    {"i := 1 - i", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(subn, ord(1), OptRewriteTest::load(i));
     }, 0, false},
    {"i := i or j", 'i', [](tsym* i, tsym* j, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(orn, OptRewriteTest::load(i), OptRewriteTest::load(j));
     }, in_or_assign_x_y, false},
    {"i := j and i", 'i', [](tsym* i, tsym* j, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(andn, OptRewriteTest::load(j), OptRewriteTest::load(i));
     }, in_and_assign_x_y, false},
    {"i := i xor 3", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(xorn, OptRewriteTest::load(i), ord(3));
     }, in_xor_assign_x_y, false},
    {"i := i * 2", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(muln, OptRewriteTest::load(i), ord(2));
     }, 0, false},
    {"i := j + 1", 'i', [](tsym*, tsym* j, tsym*, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(addn, OptRewriteTest::load(j), ord(1));
     }, 0, false},
    {"b := b + 1 (widened and narrowed back)", 'b',
     [](tsym*, tsym*, tsym* b, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(addn, OptRewriteTest::load(b), ord(1));
     }, in_inc_x, true},
    {"b := 7 + b", 'b', [](tsym*, tsym*, tsym* b, tsym*, OptRewriteTest&) {
       return OptRewriteTest::binary(addn, ord(7), OptRewriteTest::load(b));
     }, in_inc_x, true},
    {"i := -i", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return tunaryminusnode_impl->create(ctor_node_create{}, OptRewriteTest::load(i));
     }, in_neg_assign_x, true},
    {"i := not i", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return tnotnode_impl->create(ctor_node_create{}, OptRewriteTest::load(i));
     }, in_not_assign_x, true},
    {"s := -s (widened and narrowed back)", 's', [](tsym*, tsym*, tsym*, tsym* s, OptRewriteTest&) {
       return tunaryminusnode_impl->create(ctor_node_create{}, OptRewriteTest::load(s));
     }, in_neg_assign_x, true},
    {"i := -j", 'i', [](tsym*, tsym* j, tsym*, tsym*, OptRewriteTest&) {
       return tunaryminusnode_impl->create(ctor_node_create{}, OptRewriteTest::load(j));
     }, 0, false},
    {"i := Succ(i)", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return tinlinenode_impl->create(ctor_node_create{}, in_succ_x, false,
                                       OptRewriteTest::load(i));
     }, in_inc_x, true},
    {"i := Pred(i)", 'i', [](tsym* i, tsym*, tsym*, tsym*, OptRewriteTest&) {
       return tinlinenode_impl->create(ctor_node_create{}, in_pred_x, false,
                                       OptRewriteTest::load(i));
     }, in_dec_x, true},
};

class InplaceCases : public OptRewriteTest,
                     public ::testing::WithParamInterface<tinplace_case> {};

TEST_P(InplaceCases, RewritesTheMatchingForms) {
  const tinplace_case& c = GetParam();
  tsym* i = local("i", longint_def);
  tsym* j = local("j", longint_def);
  tsym* b = local("b", byte_def);
  tsym* s = local("s", shortint_def);
  tsym* target = c.target == 'i' ? i : c.target == 'b' ? b : s;
  tassignmentnode* node = assignment(target, c.value(i, j, b, s, *this));
  tnode* result = rewrite_inplace_assign(node);
  if (c.builtin == 0) {
    EXPECT_EQ(result, nullptr) << c.text;
    delete node;
    return;
  }
  ASSERT_NE(result, nullptr) << c.text;
  // The old assignment no longer holds what moved.
  delete node;
  ASSERT_EQ(result->nodetype, inlinen) << c.text;
  auto* builtin = static_cast<tinlinenode*>(result);
  EXPECT_EQ(builtin->inlinenumber, c.builtin) << c.text;
  EXPECT_TRUE(builtin->flags.contains(nf_internal)) << c.text;
  if (c.builtin == in_neg_assign_x || c.builtin == in_not_assign_x) {
    EXPECT_TRUE(loads(builtin->left, target)) << c.text << ": the operand is the target itself";
  } else if (c.builtin == in_inc_x || c.builtin == in_dec_x) {
    ASSERT_NE(builtin->chain_node(1), nullptr);
    EXPECT_TRUE(loads(builtin->chain_node(1)->left, target)) << c.text;
  } else {
    ASSERT_NE(builtin->chain_node(2), nullptr);
    EXPECT_TRUE(loads(builtin->chain_node(2)->left, target)) << c.text;
  }
  // The rewritten built-in type-checks like one the user wrote.
  run_type_check(result);
  EXPECT_TRUE(result->resultdef == void_def) << c.text;
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{}) << c.text;
  delete result;
}

INSTANTIATE_TEST_SUITE_P(Forms, InplaceCases, ::testing::ValuesIn(inplace_cases),
                         [](const ::testing::TestParamInfo<tinplace_case>& info) {
                           return "case" + std::to_string(info.index);
                         });

// i := i + 1 with the amount as a list (i, 1); with range or overflow
// checks at the assignment nothing is rewritten.
TEST_F(OptRewriteTest, InplaceKeepsTheAmountAndRespectsChecks) {
  tsym* i = local("i", longint_def);
  tassignmentnode* plain =
      assignment(i, binary(addn, load(i), ord(4)));
  std::unique_ptr<tnode> rewritten(rewrite_inplace_assign(plain));
  delete plain;
  ASSERT_NE(rewritten, nullptr);
  auto* builtin = static_cast<tinlinenode*>(rewritten.get());
  ASSERT_NE(builtin->chain_node(2), nullptr);
  EXPECT_EQ(constant_value(builtin->chain_node(2)->left), 4);
  EXPECT_EQ(builtin->chain_node(3), nullptr);

  for (tlocalswitch check : {cs_check_range, cs_check_overflow}) {
    tassignmentnode* node = assignment(i, binary(addn, load(i), ord(1)));
    node->localswitches.include(check);
    EXPECT_EQ(rewrite_inplace_assign(node), nullptr);
    delete node;
  }
}

// a[f] := a[f] + 1 is left alone when f is a call that may have side
// effects: the element would be found once instead of twice.
TEST_F(OptRewriteTest, InplaceLeavesTargetsWithSideEffectsAlone) {
  tsym* a = local("a", static_array(1, 3, longint_def));
  auto element = [&] {
    return tvecnode_impl->create(ctor_node_create{}, load(a), call_of(longint_def, 3));
  };
  tnode* node = tassignmentnode_impl->create(
      ctor_node_create{}, element(), binary(addn, element(), ord(1)));
  run_type_check(node);
  ASSERT_EQ(node->nodetype, assignn);
  EXPECT_EQ(rewrite_inplace_assign(static_cast<tassignmentnode*>(node)), nullptr);
  delete node;
}

// ---------------------------------------------------------------------------
// Normalising statement expressions

class NormaliseTest : public OptRewriteTest {
protected:
  // A block that computes a value: a statement, then the value.
  tnode* value_block(tnode* value) {
    tnode* node = block({call_of(void_def, 1), value});
    run_type_check(node);
    return node;
  }
  static std::vector<tnode*> contents(const tnode* tree) { return statements(tree); }
};

// A block ending in a constant moves before its statement and the constant
// takes its place; one ending in another value leaves it through a temp:
// create T; the block with T := value; the statement using T; delete T.
TEST_F(NormaliseTest, ValueBlocksMoveOutOfTheirStatements) {
  tsym* x = local("x", longint_def);
  tnode* tree = block({assignment(x, value_block(ord(5)))});
  EXPECT_TRUE(normalise_node_tree(tree));
  std::vector<tnode*> found = contents(tree);
  ASSERT_EQ(kinds(found), "blockn assignn ");
  EXPECT_EQ(constant_value(right_of(found[1])), 5);
  delete tree;

  tree = block({assignment(x, value_block(call_of(longint_def, 2)))});
  EXPECT_TRUE(normalise_node_tree(tree));
  found = contents(tree);
  ASSERT_EQ(kinds(found), "tempcreaten blockn assignn tempdeleten ");
  EXPECT_EQ(right_of(found[2])->nodetype, temprefn);
  // The block's last statement now stores its value into the temp.
  std::vector<tnode*> inner = statements(found[1]);
  ASSERT_FALSE(inner.empty());
  EXPECT_EQ(inner.back()->nodetype, assignn);
  EXPECT_EQ(left_of(inner.back())->nodetype, temprefn);
  delete tree;
}

// Blocks of an expression under a short-circuit and stay where they are,
// and so do the blocks of a loop condition; statements in the branch of an
// if or the body of a loop move within that branch or body only.
TEST_F(NormaliseTest, ConditionalCodeStaysConditional) {
  tsym* x = local("x", longint_def);
  tsym* c = local("c", boolean_def);
  tnode* guarded = taddnode_impl->create(ctor_node_create{}, andn, load(c),
                                         value_block(load(c)));
  run_type_check(guarded);
  ASSERT_TRUE(is_short_circuit_op(guarded));
  tnode* tree = block({tifnode_impl->create(ctor_node_create{}, guarded,
                                            assignment(x, ord(1)), nullptr)});
  EXPECT_TRUE(normalise_node_tree(tree));
  EXPECT_EQ(kinds(contents(tree)), "ifn ");
  delete tree;

  // The branch gets a list of its own to hold the moved block.
  tnode* branch = tifnode_impl->create(ctor_node_create{}, load(c),
                                       assignment(x, value_block(ord(7))),
                                       nullptr);
  tree = block({branch});
  run_type_check(tree);
  EXPECT_TRUE(normalise_node_tree(tree));
  ASSERT_EQ(kinds(contents(tree)), "ifn ");
  tnode* then_branch = right_of(contents(tree)[0]);
  ASSERT_EQ(then_branch->nodetype, blockn);
  EXPECT_EQ(kinds(statements(then_branch)), "blockn assignn ");
  delete tree;

  tnode* loop = twhilerepeatnode_impl->create(
      ctor_node_create{}, load(c), assignment(x, value_block(ord(8))), true,
      false);
  tree = block({loop});
  run_type_check(tree);
  EXPECT_TRUE(normalise_node_tree(tree));
  ASSERT_EQ(kinds(contents(tree)), "whilerepeatn ");
  EXPECT_EQ(kinds(statements(right_of(contents(tree)[0]))), "blockn assignn ");
  delete tree;

  tnode* condition = value_block(load(c));
  tree = block({twhilerepeatnode_impl->create(ctor_node_create{}, condition,
                                              assignment(x, ord(1)), true,
                                              false)});
  run_type_check(tree);
  EXPECT_FALSE(normalise_node_tree(tree));
  EXPECT_EQ(kinds(contents(tree)), "whilerepeatn ");
  delete tree;
}

// A routine without blocks in its expressions normalises to itself.
TEST_F(NormaliseTest, FlatRoutineIsAlreadyNormal) {
  tsym* x = local("x", longint_def);
  tnode* tree = block({assignment(x, ord(1)), call_of(void_def, 4)});
  const std::string before = dump(tree);
  EXPECT_TRUE(normalise_node_tree(tree));
  EXPECT_EQ(dump(tree), before);
  delete tree;
}

// ---------------------------------------------------------------------------
// Constant propagation

struct tpropagation_case {
  const char* text;
  // Builds the statements over x and y; answers the node whose value is
  // checked afterwards (its right side), and the expected constant there
  // (or -1: it must still read x).
  std::function<std::vector<tnode*>(tsym* x, tsym* y, OptRewriteTest&)> statements;
  int32_t checked_statement;
  int64_t expected;
};

class PropagationCases : public OptRewriteTest,
                         public ::testing::WithParamInterface<tpropagation_case> {};

const tpropagation_case propagation_cases[] = {
    {"x := 5; y := x + 1 folds to 6",
     [](tsym* x, tsym* y, OptRewriteTest&) {
       return std::vector<tnode*>{
           OptRewriteTest::assignment(x, ord(5)),
           OptRewriteTest::assignment(y, OptRewriteTest::binary(addn, OptRewriteTest::load(x),
                                                                ord(1)))};
     },
     1, 6},
    {"x := 5; x := x + 1; y := x gives 6 in the next round",
     [](tsym* x, tsym* y, OptRewriteTest&) {
       return std::vector<tnode*>{
           OptRewriteTest::assignment(x, ord(5)),
           OptRewriteTest::assignment(x, OptRewriteTest::binary(addn, OptRewriteTest::load(x),
                                                                ord(1))),
           OptRewriteTest::assignment(y, OptRewriteTest::load(x))};
     },
     2, 6},
    {"a while loop stops propagation",
     [](tsym* x, tsym* y, OptRewriteTest&) {
       return std::vector<tnode*>{
           OptRewriteTest::assignment(x, ord(5)),
           twhilerepeatnode_impl->create(ctor_node_create{},
                                         OptRewriteTest::value_call(boolean_def, 2),
                                         OptRewriteTest::value_call(void_def, 3), true, false),
           OptRewriteTest::assignment(y, OptRewriteTest::load(x))};
     },
     2, -1},
    {"a dereference stops propagation",
     [](tsym* x, tsym* y, OptRewriteTest& t) {
       tsym* p = t.local("p", t.pointer_type(longint_def));
       return std::vector<tnode*>{
           OptRewriteTest::assignment(x, ord(5)),
           [&] {
             tnode* node = tassignmentnode_impl->create(
                 ctor_node_create{}, tderefnode_impl->create(ctor_node_create{},
                                                             OptRewriteTest::load(p)),
                 ord(1));
             run_type_check(node);
             return node;
           }(),
           OptRewriteTest::assignment(y, OptRewriteTest::load(x))};
     },
     2, -1},
    {"a call between stops propagation into a variable that is not in a register",
     [](tsym* x, tsym* y, OptRewriteTest&) {
       static_cast<tabstractvarsym*>(x)->register_class = vr_none;
       return std::vector<tnode*>{OptRewriteTest::assignment(x, ord(5)),
                                  OptRewriteTest::value_call(void_def, 7),
                                  OptRewriteTest::assignment(y, OptRewriteTest::load(x))};
     },
     2, -1},
    {"a call between does not stop propagation into a register variable",
     [](tsym* x, tsym* y, OptRewriteTest&) {
       static_cast<tabstractvarsym*>(x)->register_class = vr_intreg;
       return std::vector<tnode*>{OptRewriteTest::assignment(x, ord(5)),
                                  OptRewriteTest::value_call(void_def, 7),
                                  OptRewriteTest::assignment(y, OptRewriteTest::load(x))};
     },
     2, 5},
};

TEST_P(PropagationCases, PropagatesUntilSomethingMayChangeTheVariable) {
  const tpropagation_case& c = GetParam();
  active_settings.optimizer_switch_set.include(cs_opt_level3);
  tsym* x = local("x", longint_def);
  tsym* y = local("y", longint_def);
  std::vector<tnode*> list = c.statements(x, y, *this);
  tnode* list_node = nullptr;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    list_node = tstatementnode_impl->create(ctor_node_create{}, *it, list_node);
  tnode* tree = tblocknode_impl->create(ctor_node_create{}, list_node);
  run_type_check(tree);
  bool changed = false;
  propagate_constants(tree, changed);
  // The checked statement, counting every statement of the block.
  tnode* item = left_of(tree);
  for (int32_t n = 0; n < c.checked_statement; ++n) item = right_of(item);
  tnode* checked = right_of(left_of(item));
  if (c.expected < 0) {
    EXPECT_TRUE(loads(checked, x)) << c.text;
  } else {
    EXPECT_TRUE(changed) << c.text;
    EXPECT_EQ(constant_value(checked), c.expected) << c.text;
  }
  delete tree;
}

INSTANTIATE_TEST_SUITE_P(Statements, PropagationCases, ::testing::ValuesIn(propagation_cases),
                         [](const ::testing::TestParamInfo<tpropagation_case>& info) {
                           return "case" + std::to_string(info.index);
                         });

// Only variables of the routine itself, written with a constant, are
// sources: not a variable of the unit's interface, not a parameter passed
// by reference, not one whose address is taken.
TEST_F(OptRewriteTest, PropagationSourcesAreTheRoutinesOwnVariables) {
  tsym* x = local("x", longint_def);
  std::unique_ptr<tassignmentnode> own(assignment(x, ord(5)));
  EXPECT_TRUE(is_constant_propagation_source(own.get()));
  std::unique_ptr<tassignmentnode> computed(assignment(x, call_of(longint_def, 2)));
  EXPECT_FALSE(is_constant_propagation_source(computed.get()));

  auto* global = new tstaticvarsym(ctor_sym_create{}, "g", vs_value, longint_def, tvaroptions{});
  scope->add_symbol(global, false);
  std::unique_ptr<tassignmentnode> interface_variable(assignment(global, ord(5)));
  EXPECT_FALSE(is_constant_propagation_source(interface_variable.get()));

  auto* by_reference = new tparavarsym("r", 1, vs_var, longint_def, tvaroptions{});
  owner.para_symtable->add_symbol(by_reference, false);
  std::unique_ptr<tassignmentnode> through_reference(assignment(by_reference, ord(5)));
  EXPECT_FALSE(is_constant_propagation_source(through_reference.get()));

  auto* by_value = new tparavarsym("v", 2, vs_value, longint_def, tvaroptions{});
  owner.para_symtable->add_symbol(by_value, false);
  std::unique_ptr<tassignmentnode> value_parameter(assignment(by_value, ord(5)));
  EXPECT_TRUE(is_constant_propagation_source(value_parameter.get()));

  static_cast<tabstractvarsym*>(x)->set_address_taken(true);
  EXPECT_FALSE(is_constant_propagation_source(own.get()));
}

// ---------------------------------------------------------------------------
// Dead-store elimination

class DeadStoreTest : public OptRewriteTest {
protected:
  // Builds life information of the tree as the compile sequence does and
  // eliminates the dead stores; answers whether any went.
  bool eliminate(tnode*& tree) {
    builder.build_life_info(tree);
    routine.flags.include(pi_dfaavailable);
    bool changed = false;
    eliminate_dead_stores(tree, changed);
    return changed;
  }
  TDFABuilder builder;
};

// x := 1; x := 2; y := x: the first assignment becomes a nothing node.
TEST_F(DeadStoreTest, OverwrittenStoreGoes) {
  tsym* x = local("x", longint_def);
  tsym* y = local("y", longint_def);
  tnode* tree = block({assignment(x, ord(1)), assignment(x, ord(2)), assignment(y, load(x)),
                       call_of(void_def, 5)});
  run_type_check(tree);
  tnode* list = left_of(tree);
  EXPECT_TRUE(eliminate(tree));
  EXPECT_EQ(left_of(list)->nodetype, nothingn);
  EXPECT_EQ(left_of(right_of(list))->nodetype, assignn);
  builder.clear_life_info(tree);
  delete tree;
}

// Stores that must stay: to a variable whose address is taken, to a
// parameter passed by reference, a value with side effects, an ordinal
// under range checks.
TEST_F(DeadStoreTest, StoresThatMustStay) {
  tsym* x = local("x", longint_def);
  auto* by_reference = new tparavarsym("r", 1, vs_var, longint_def, tvaroptions{});
  owner.para_symtable->add_symbol(by_reference, false);
  tsym* taken = local("t", longint_def);
  static_cast<tabstractvarsym*>(taken)->set_address_taken(true);
  active_settings.optimizer_switch_set.include(cs_opt_dead_values);

  tnode* tree = block({assignment(by_reference, ord(1)), assignment(taken, ord(1)),
                       assignment(x, call_of(longint_def, 3))});
  run_type_check(tree);
  EXPECT_FALSE(eliminate(tree));
  EXPECT_EQ(kinds(statements(tree)), "assignn assignn assignn ");
  builder.clear_life_info(tree);
  delete tree;

  active_settings.local_switch_set.include(cs_check_range);
  tree = block({assignment(x, ord(300))});
  run_type_check(tree);
  EXPECT_FALSE(eliminate(tree));
  builder.clear_life_info(tree);
  delete tree;
}

// Without life information the pass reports an internal error.
TEST_F(DeadStoreTest, NeedsLifeInformation) {
  tnode* tree = block({call_of(void_def, 1)});
  bool changed = false;
  expect_internal_error(ie_dead_stores_without_life_info,
                        [&] { eliminate_dead_stores(tree, changed); });
  delete tree;
}

}  // namespace
