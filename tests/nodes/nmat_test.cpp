#include "nodes/nmat.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"

namespace {

class NmatTest : public NodeKindsTest {
protected:
  tnode* division(tnodetype kind, tnode* a, tnode* b, bool iso = false) {
    auto* node = static_cast<tmoddivnode*>(tmoddivnode_impl->create(ctor_node_create{}, kind, a, b));
    if (iso) node->moddiv_flags.include(mdnf_isomod);
    return node;
  }
  static Tconstexprint value_of(const tnode* node) {
    return static_cast<const tordconstnode*>(node)->value;
  }
};

foreachnoderesult count_calls(tnode*& slot, void* arg) {
  if (slot->nodetype == calln && dynamic_cast<tcallvalue*>(slot) != nullptr) ++*static_cast<int*>(arg);
  return fen_false;
}

foreachnoderesult count_temp_creations(tnode*& slot, void* arg) {
  if (slot->nodetype == tempcreaten) ++*static_cast<int*>(arg);
  return fen_false;
}

// Constant dividends fold by the rule of the remainder; a divisor of 0 or
// (ISO) a negative one is reported once and taken as 1.
TEST_F(NmatTest, ConstantDivisorsFoldAndReport) {
  struct tcase {
    const char* name;
    tnodetype kind;
    int64_t dividend;  // INT64_MIN: a variable
    int64_t divisor;
    bool iso;
    int64_t folded;    // INT64_MIN: the variable itself
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"-7 mod 3, ISO", modn, -7, 3, true, 2, {}},
      {"-7 mod 3", modn, -7, 3, false, -1, {}},
      {"-6 mod 3, ISO", modn, -6, 3, true, 0, {}},
      {"-6 mod 3", modn, -6, 3, false, 0, {}},
      {"7 div -2", divn, 7, -2, false, -3, {}},
      {"x div 1", divn, INT64_MIN, 1, false, INT64_MIN, {}},
      {"x div 0 goes on as x div 1", divn, INT64_MIN, 0, false, INT64_MIN,
       {msg_parser_division_by_zero}},
      {"x mod 1", modn, INT64_MIN, 1, false, 0, {}},
      {"x mod -1", modn, INT64_MIN, -1, false, 0, {}},
      {"x mod -3, ISO, goes on with 1", modn, INT64_MIN, -3, true, 0,
       {msg_cg_in_iso_mode_the_mod_operator}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    tnode* x = c.dividend == INT64_MIN ? var(longint_def) : constant(c.dividend, longint_def);
    tnode* tree = division(c.kind, x, constant(c.divisor, longint_def), c.iso);
    checked(tree);
    if (c.folded == INT64_MIN) {
      EXPECT_EQ(tree->nodetype, loadn);
    } else {
      ASSERT_EQ(tree->nodetype, ordconstn);
      EXPECT_EQ(value_of(tree).svalue(), c.folded);
    }
    EXPECT_EQ(message_numbers(), c.messages);
    delete tree;
  }
}

TEST_F(NmatTest, DivisionByMinusOneNegates) {
  tnode* tree = division(divn, var(longint_def), constant(-1, longint_def));
  checked(tree);
  EXPECT_EQ(tree->nodetype, unaryminusn);
  delete tree;
}

// A remainder by 1 or -1 is 0 only when the dividend does nothing else: a
// call in the dividend must still run.
TEST_F(NmatTest, RemainderByOneKeepsADividendWithSideEffects) {
  for (int64_t divisor : {1, -1}) {
    SCOPED_TRACE(divisor);
    tnode* tree = division(modn, call_of(longint_def), constant(divisor, longint_def));
    checked(tree);
    ASSERT_EQ(tree->nodetype, modn);
    EXPECT_EQ(left_of(tree)->nodetype, calln);
    delete tree;
  }
}

TEST_F(NmatTest, DivisionDoesNotFoldInsideGenericsSilently) {
  tnode* tree = division(divn, var(longint_def), constant(0, longint_def));
  tree->flags.include(nf_generic_para);
  checked(tree);
  EXPECT_TRUE(shown_messages.empty());
  delete tree;
}

// The operand and result types of division and remainder.
TEST_F(NmatTest, OperandTypesFollowTheMixOfSignedness) {
  struct tcase {
    const char* name;
    tdef** left;
    tdef** right;
    tdef** operands;  // the type both operands end with
    tdef** result;
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"Byte div Byte", &byte_def, &byte_def, &ulong_def, &ulong_def, {}},
      {"LongInt div LongWord", &longint_def, &ulong_def, &int64_def, &int64_def,
       {msg_type_mixing_signed_expressions_and_longwords_gives}},
      {"ShortInt div ShortInt", &shortint_def, &shortint_def, &longint_def, &longint_def, {}},
      {"QWord div Int64", &qword_def, &int64_def, &int64_def, &int64_def, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    tnode* tree = division(divn, var(*c.left, 1), var(*c.right, 2));
    checked(tree);
    ASSERT_EQ(tree->nodetype, divn);
    EXPECT_EQ(left_of(tree)->resultdef, *c.operands);
    EXPECT_EQ(right_of(tree)->resultdef, *c.operands);
    EXPECT_EQ(tree->resultdef, *c.result);
    EXPECT_EQ(message_numbers(), c.messages);
    delete tree;
  }
  // Currency div LongInt: the divisor is converted to the scaled form as
  // well, so the quotient is a plain number of the currency type; it stays a
  // division, unmarked, and whoever uses it scales it.
  tnode* money = division(divn, var(s64currency_def, 1), var(longint_def, 2));
  checked(money);
  ASSERT_EQ(money->nodetype, divn);
  EXPECT_FALSE(money->flags.contains(nf_is_currency));
  EXPECT_EQ(money->resultdef, s64currency_def);
  // The converted divisor is scaled: its conversion times 10000.
  ASSERT_EQ(right_of(money)->nodetype, muln);
  EXPECT_TRUE(right_of(money)->flags.contains(nf_is_currency));
  EXPECT_EQ(right_of(money)->resultdef, s64currency_def);
  EXPECT_EQ(left_of(right_of(money))->nodetype, typeconvn);
  delete money;
  // A scaled dividend over an unscaled divisor of the currency type (a
  // conversion the compiler made) is scaled back by 10000.
  tnode* unscaled = ttypeconvnode_impl->create(ctor_node_create_internal{}, var(longint_def, 2), s64currency_def);
  tnode* rescaled = division(divn, var(s64currency_def, 1), unscaled);
  checked(rescaled);
  ASSERT_EQ(rescaled->nodetype, muln);
  EXPECT_TRUE(rescaled->flags.contains(nf_is_currency));
  // Scaled once: the quotient times the constant 10000, not scaled again by
  // the operator check.
  ASSERT_EQ(right_of(rescaled)->nodetype, ordconstn);
  EXPECT_EQ(value_of(right_of(rescaled)), constexpr_from_int64(10000));
  tnode* quotient = left_of(rescaled);
  ASSERT_EQ(quotient->nodetype, divn);
  EXPECT_FALSE(right_of(quotient)->flags.contains(nf_is_currency));
  EXPECT_EQ(quotient->resultdef, s64currency_def);
  delete rescaled;
}

// Unsigned division and remainder by a power of two become a shift and a
// mask in the first pass; signed ones stay.
TEST_F(NmatTest, UnsignedPowerOfTwoDivisorsBecomeShiftsAndMasks) {
  struct tcase {
    const char* name;
    tnodetype kind;
    tdef** type;
    tnodetype lowered;
    int64_t operand;
  };
  const tcase cases[] = {
      {"x div 8, unsigned", divn, &ulong_def, shrn, 3},
      {"x mod 8, unsigned", modn, &ulong_def, andn, 7},
      {"x div 8, signed", divn, &longint_def, divn, 8},
      {"x mod 8, signed", modn, &longint_def, modn, 8},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree = division(c.kind, var(*c.type), constant(8, *c.type));
    run_first_pass(tree);
    EXPECT_EQ(tree->nodetype, c.lowered);
    ASSERT_EQ(right_of(tree)->nodetype, ordconstn);
    EXPECT_EQ(value_of(right_of(tree)).svalue(), c.operand);
    delete tree;
  }
}

// The ISO remainder becomes a block; a dividend or divisor with side
// effects is evaluated once, into a temp.
TEST_F(NmatTest, IsoRemainderEvaluatesEachOperandOnce) {
  tnode* tree = division(modn, call_of(longint_def, 1), call_of(longint_def, 2), true);
  checked(tree);
  ASSERT_EQ(tree->nodetype, blockn);
  int calls = 0;
  walk_nodes(tree, count_calls, &calls);
  EXPECT_EQ(calls, 2);
  // The value of the block is the result temp.
  tnode* last = last_statement_content(tree);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->nodetype, temprefn);
  delete tree;

  // Plain variables are copied, not cached: the result is the only temp.
  tnode* plain = division(modn, var(longint_def, 1), var(longint_def, 2), true);
  checked(plain);
  ASSERT_EQ(plain->nodetype, blockn);
  int temps = 0;
  walk_nodes(plain, count_temp_creations, &temps);
  EXPECT_EQ(temps, 1);
  delete plain;
}

TEST_F(NmatTest, ShiftsFoldAndCombine) {
  // 1 shl 40 on a 32-bit type: with keep_type the count is masked to 8.
  tnode* one = constant(1, longint_def);
  tnode* forty = constant(40, longint_def);
  checked(one);
  checked(forty);
  tnode* tree = tshlshrnode_impl->create(ctor_node_create{}, shln, one, forty);
  tree->resultdef = longint_def;
  tnode* kept = tree->try_simplify(true);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(value_of(kept).svalue(), 256);
  EXPECT_EQ(static_cast<tordconstnode*>(kept)->typedef_, longint_def);
  tnode* free_type = tree->try_simplify(false);
  ASSERT_NE(free_type, nullptr);
  EXPECT_EQ(value_of(free_type).svalue(), int64_t{1} << 40);
  delete kept;
  delete free_type;
  delete tree;

  // x shl 0 is x; (x shl 3) shl 4 is x shl 7.
  tnode* by_zero = tshlshrnode_impl->create(ctor_node_create{}, shln, var(longint_def),
                                            constant(0, longint_def));
  checked(by_zero);
  EXPECT_EQ(by_zero->nodetype, loadn);
  delete by_zero;
  tnode* inner = tshlshrnode_impl->create(ctor_node_create{}, shln, var(longint_def),
                                          constant(3, longint_def));
  tnode* outer = tshlshrnode_impl->create(ctor_node_create{}, shln, inner, constant(4, longint_def));
  checked(outer);
  ASSERT_EQ(outer->nodetype, shln);
  EXPECT_EQ(left_of(outer)->nodetype, loadn);
  EXPECT_EQ(value_of(right_of(outer)).svalue(), 7);
  delete outer;
}

// not of a comparison inverts it, but not for floating-point operands,
// where a NaN makes both a < b and a >= b false.
TEST_F(NmatTest, NotInvertsComparisonsExceptOfReals) {
  struct tcase {
    const char* name;
    tdef** type;
    tnodetype expected;
  };
  const tcase cases[] = {
      {"integers", &longint_def, gten},
      {"reals", &s64real_def, notn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* comparison = taddnode_impl->create(ctor_node_create{}, ltn, var(*c.type, 1), var(*c.type, 2));
    tnode* tree = tnotnode_impl->create(ctor_node_create{}, comparison);
    checked(tree);
    EXPECT_EQ(tree->nodetype, c.expected);
    delete tree;
  }
  tnode* twice = tnotnode_impl->create(ctor_node_create{},
                                       tnotnode_impl->create(ctor_node_create{}, var(boolean_def)));
  checked(twice);
  EXPECT_EQ(twice->nodetype, loadn);
  delete twice;
}

TEST_F(NmatTest, UnaryOperators) {
  // -(x + 1) is not x when neither overflow nor range is checked.
  tnode* sum = taddnode_impl->create(ctor_node_create{}, addn, var(longint_def),
                                     constant(1, longint_def));
  tnode* negated = tunaryminusnode_impl->create(ctor_node_create{}, sum);
  checked(negated);
  EXPECT_EQ(negated->nodetype, notn);
  delete negated;

  // +x disappears; -c keeps the currency type; a real constant is negated
  // in place.
  tnode* plus = tunaryplusnode_impl->create(ctor_node_create{}, var(smallint_def));
  checked(plus);
  EXPECT_EQ(plus->nodetype, typeconvn);
  EXPECT_EQ(plus->resultdef, longint_def);
  delete plus;
  tnode* money = tunaryminusnode_impl->create(ctor_node_create{}, var(s64currency_def));
  checked(money);
  EXPECT_EQ(money->resultdef, s64currency_def);
  delete money;

  // -p for a pointer could be a user operator; without one it is 3283 and
  // the node becomes an empty one.
  tnode* pointer = tunaryminusnode_impl->create(ctor_node_create{}, var(void_pointer));
  checked(pointer);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{3283}));
  EXPECT_EQ(pointer->nodetype, nothingn);
  delete pointer;
}

TEST_F(NmatTest, RemainderFlagsRoundTrip) {
  tnode* tree = division(modn, constant(5, longint_def), constant(3, longint_def), true);
  tnode* copy = tree->clone();
  EXPECT_TRUE(static_cast<tmoddivnode*>(copy)->moddiv_flags.contains(mdnf_isomod));
  std::unique_ptr<tnode> back = round_trip(tree);
  ASSERT_EQ(back->nodetype, modn);
  EXPECT_TRUE(static_cast<tmoddivnode*>(back.get())->moddiv_flags.contains(mdnf_isomod));
  EXPECT_TRUE(nodes_equal(back.get(), tree));
  delete copy;
  delete tree;
}

}  // namespace

namespace {

// The classes without fields of their own come back as themselves.
TEST_F(NmatTest, ClassesWithoutOwnFieldsRoundTrip) {
  struct tcase {
    const char* name;
    tnode* tree;
  };
  const tcase cases[] = {
      {"shl", tshlshrnode_impl->create(ctor_node_create{}, shln, constant(1, longint_def),
                                       constant(2, longint_def))},
      {"unary minus", tunaryminusnode_impl->create(ctor_node_create{}, constant(1, longint_def))},
      {"unary plus", tunaryplusnode_impl->create(ctor_node_create{}, constant(1, longint_def))},
      {"not", tnotnode_impl->create(ctor_node_create{}, constant(1, longint_def))},
      {"while", twhilerepeatnode_impl->create(ctor_node_create{}, constant(1, boolean_def),
                                              constant(2, longint_def), true, false)},
      {"range", tarrayconstructorrangenode_impl->create(ctor_node_create{}, constant(1, longint_def),
                                                        constant(2, longint_def))},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tnode> back = round_trip(c.tree);
    EXPECT_EQ(typeid(*back), typeid(*c.tree));
    EXPECT_TRUE(nodes_equal(back.get(), c.tree));
    delete c.tree;
  }
}

}  // namespace
