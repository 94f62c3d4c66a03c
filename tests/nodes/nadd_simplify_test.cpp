/*
 * Hand-built operator trees are folded through try_simplify and the result is checked for node
 * kind, constant value, type and reported messages. op gives an operator its type directly and
 * simplified then performs a single fold on it, so the tests decide which stage of compilation is
 * imitated through keep_type. Trees are owned from the root: a test deletes what simplified
 * returned and nothing below it. The optimizer and local switches in active_settings and the list
 * in shown_messages outlive a loop iteration, so the loops reset them or order their cases to
 * suit.
 */
#include "nodes/nadd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"

namespace {

class NaddSimplifyTest : public NodeKindsTest {
protected:
  // An operator node over type-checked operands with the type the type
  // check would give it.
  taddnode* op(tnodetype kind, tnode* a, tnode* b, tdef* result, tdef* real = nullptr) {
    // Only the operands go through the type check. The operator itself is left out so that the
    // later try_simplify call is the one that folds it, with the types passed in here.
    run_type_check(a);
    run_type_check(b);
    auto* node = static_cast<taddnode*>(taddnode_impl->create(ctor_node_create{}, kind, a, b));
    node->resultdef = result;
    // Stays null for integer, boolean, string and set operators; the tests pass a type here only
    // for real arithmetic.
    node->resultrealdef = real;
    return node;
  }
  // The simplified tree (the node itself when it is kept), type-checked.
  static tnode* simplified(tnode* node, bool keep_type = false) {
    // A null result means that no rule applied. The node then comes back untouched, so tests
    // recognise a refused fold by the operator kind being unchanged. keep_type false imitates
    // folding during the type check, true folding from the first pass on.
    tnode* result = node->try_simplify(keep_type);
    if (result == nullptr) return node;
    // The old tree goes before the result is used, so a fold has to detach or copy the operands it
    // reuses. The pointer the caller passed in is dead after a successful fold; only the returned
    // one may be used.
    delete node;
    run_type_check(result);
    return result;
  }
  tnode* real(double v, tdef* def) {
    return trealconstnode_impl->create(ctor_node_create{}, v, def);
  }
  tnode* set_of(std::initializer_list<int> elements, tdef* def) {
    tconstsetbytes bytes{};
    // Element e is bit e mod 8 of byte e div 8: 9 sets mask 0x02 in byte 1. Order and duplicates
    // do not matter because the bits are merged with or. Elements must be nonnegative and lie
    // within the byte array.
    for (int e : elements) bytes[e / 8] |= static_cast<uint8_t>(1u << (e % 8));
    return tsetconstnode_impl->create(ctor_node_create{}, &bytes, def);
  }
  static int64_t ord_of(const tnode* node) {
    EXPECT_EQ(node->nodetype, ordconstn);
    return static_cast<const tordconstnode*>(node)->value.svalue();
  }
  // Looks through internal conversions.
  static tnode* stripped(tnode* node) {
    while (node != nullptr && node->nodetype == typeconvn) node = left_of(node);
    // Null when it is given null or when a chain of conversions ends without an operand.
    return node;
  }
  // Only adds a switch. It stays on for the rest of the test, so anything that needs it off has to
  // run earlier.
  void with_optimizer(toptimizerswitch s) { active_settings.optimizer_switch_set.include(s); }
};

// Integers fold to a constant of the smallest type during the type check
// and of the node's type from the first pass; an overflow is reported and
// leaves 0.
TEST_F(NaddSimplifyTest, IntegerPairsFold) {
  struct tcase {
    const char* name;
    tnodetype kind;
    int64_t a, b;
    bool keep_type;
    int64_t folded;
    bool node_type;  // the constant has the node's type
    // The exact numbers expected, in order; an empty list demands that the fold reports nothing.
    std::vector<int32_t> messages;
  };
  // Both operands are Int64 constants in each row, so a smaller result type can only come from the
  // fold. For the bitwise row, 1100 and 1010 in binary give 1000, which is 8.
  const tcase cases[] = {
      {"3 + 4 in the type check", addn, 3, 4, false, 7, false, {}},
      {"3 + 4 from the first pass", addn, 3, 4, true, 7, true, {}},
      {"High(Int64) + 1", addn, INT64_MAX, 1, false, 0, false,
       {msg_parser_overflow_in_arithmetic_operation}},
      {"2 - 5", subn, 2, 5, false, -3, false, {}},
      {"6 * 7", muln, 6, 7, true, 42, true, {}},
      {"-1 < 0", ltn, -1, 0, false, 1, false, {}},
      {"12 and 10", andn, 12, 10, false, 8, false, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the overflow reported by the High(Int64) row would still be listed when the
    // following rows compare their messages.
    shown_messages.clear();
    tdef* type = c.kind == ltn ? boolean_def : int64_def;
    tnode* tree = simplified(op(c.kind, constant(c.a, int64_def), constant(c.b, int64_def), type),
                             c.keep_type);
    EXPECT_EQ(ord_of(tree), c.folded);
    if (c.node_type) {
      EXPECT_EQ(tree->resultdef, int64_def);
    } else if (c.kind != ltn) {
      // The smallest type is obtained by building the same value afresh instead of naming a type
      // per row, so the test follows whatever type the constant builder picks.
      tnode* expected = create_integer_constant(constexpr_from_int64(c.folded));
      run_type_check(expected);
      EXPECT_EQ(tree->resultdef, expected->resultdef);
      // Guards the comparison above: if the builder itself chose Int64, a fold that merely kept
      // the node's type would pass unnoticed.
      EXPECT_NE(tree->resultdef, int64_def);
      delete expected;
    }
    EXPECT_EQ(message_numbers(), c.messages);
    delete tree;
  }
}

TEST_F(NaddSimplifyTest, StringAndSetConstantsFold) {
  tdef* shortstring =
      keep(cstringdef->create(ctor_def_create_short_string_type{}, int32_t{255}, false));
  tnode* joined = simplified(op(addn, tstringconstnode_impl->create(ctor_node_create{}, "ab"),
                                tstringconstnode_impl->create(ctor_node_create{}, "c"), shortstring));
  ASSERT_EQ(joined->nodetype, stringconstn);
  EXPECT_EQ(static_cast<tstringconstnode*>(joined)->value_as_string(), "abc");
  EXPECT_EQ(joined->resultdef, shortstring);
  delete joined;

  // A chain folded from the left, as a + b + c + ... is: char constants on
  // either side, an empty string, and a zero byte inside keep every byte.
  {
    // The length is passed explicitly because a zero byte may sit inside the text: "c\0d" has
    // length 3, while a scan for the terminator would stop after 1.
    auto str = [](const char* text, int32_t length) {
      return tstringconstnode_impl->create(ctor_node_create_from_buffer{}, text, length, nullptr);
    };
    // The length grows 3, 4, 4, 7, 7 over the five folds. The character comes first on the left
    // and then on the right, and so the empty string on the right and then on the left, which
    // covers both operand orders. Each call consumes the previous chain.
    tnode* chain = simplified(op(addn, constant('x', ansichar_def), str("ab", 2), shortstring));
    chain = simplified(op(addn, chain, constant(0, ansichar_def), shortstring));
    chain = simplified(op(addn, chain, str("", 0), shortstring));
    chain = simplified(op(addn, chain, str("c\0d", 3), shortstring));
    chain = simplified(op(addn, str("", 0), chain, shortstring));
    ASSERT_EQ(chain->nodetype, stringconstn);
    const auto* folded = static_cast<tstringconstnode*>(chain);
    ASSERT_EQ(folded->length, 7);
    // The buffer holds one byte more than the length, for the closing zero: 7 characters make 8
    // bytes.
    ASSERT_EQ(folded->value.size(), 8u);
    // Both strings are built with a count of 8, so the comparison runs past the inner zeros and
    // includes the closing one.
    EXPECT_EQ(std::string(folded->char_data(), 8), std::string("xab\0c\0d\0", 8));
    delete chain;
  }

  tnode* shorter = simplified(op(ltn, tstringconstnode_impl->create(ctor_node_create{}, "ab"),
                                 tstringconstnode_impl->create(ctor_node_create{}, "abc"),
                                 boolean_def));
  EXPECT_EQ(ord_of(shorter), 1);  // the shorter string is smaller
  delete shorter;

  tdef* set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  struct tcase {
    tnodetype kind;
    std::initializer_list<int> a, b;
    int64_t result;
  };
  // On sets, <= tests for a subset and >= for a superset: {1} does not contain {1, 2}, hence 0.
  // The pair {1, 9} and {9, 1} spans two bytes and shows that the order of listing has no effect.
  const tcase cases[] = {{lten, {1, 2}, {1, 2, 3}, 1}, {gten, {1}, {1, 2}, 0},
                         {equaln, {1, 9}, {9, 1}, 1}, {unequaln, {1}, {2}, 1}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(node_type_names[c.kind]);
    tnode* tree = simplified(op(c.kind, set_of(c.a, set), set_of(c.b, set), boolean_def));
    EXPECT_EQ(ord_of(tree), c.result);
    delete tree;
  }
  tnode* difference = simplified(op(subn, set_of({1, 2, 9}, set), set_of({2}, set), set));
  ASSERT_EQ(difference->nodetype, setconstn);
  // Refers to bytes held by the constant node, so they must be read before the node is deleted.
  const tconstsetbytes& bytes = *static_cast<tsetconstnode*>(difference)->value;
  // {1, 2, 9} without {2} leaves 1 and 9, which is bit 1 of byte 0 and bit 1 of byte 1, so both
  // bytes are 0x02.
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[1], 0x02);
  delete difference;
}

// A real division by zero under IEEE error checks is reported and leaves
// 1.0; without them it folds to an infinity.
TEST_F(NaddSimplifyTest, RealDivisionByZero) {
  for (bool checks : {true, false}) {
    SCOPED_TRACE(checks);
    shown_messages.clear();
    if (checks)
      active_settings.local_switch_set.include(cs_ieee_errors);
    else
      active_settings.local_switch_set.exclude(cs_ieee_errors);
    // keep_type is left false, the setting under which the division is folded. With it true the
    // same division stays a slashn, as SelfCancellingOperandsFoldOnceChecked verifies.
    tnode* tree =
        simplified(op(slashn, real(1.0, s64real_def), real(0.0, s64real_def), s64real_def, s64real_def));
    ASSERT_EQ(tree->nodetype, realconstn);
    const double value = static_cast<trealconstnode*>(tree)->value;
    if (checks) {
      EXPECT_EQ(value, 1.0);
      EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_division_by_zero});
    } else {
      EXPECT_TRUE(std::isinf(value));
      EXPECT_TRUE(shown_messages.empty());
    }
    delete tree;
  }
}

// 2.5 * 4 in currency with 4 unscaled: 25000 * 40000, scaled back once, is
// 100000 (10.0).  With both operands scaled under a currency product, the
// product is the one that the rounding division around it scales back: it
// folds as it is.
TEST_F(NaddSimplifyTest, CurrencyProductFoldsScaledOnce) {
  tnode* a = constant(25000, s64currency_def);
  tnode* b = constant(4, s64currency_def);
  // The flag marks an operand that already carries the currency scale of 10000. Only the 2.5 has
  // it, so the plain 4 is brought to 40000 before the product 1000000000 is divided by 10000.
  a->flags.include(nf_is_currency);
  taddnode* node = op(muln, a, b, s64currency_def);
  node->flags.include(nf_is_currency);
  node->flags.include(nf_internal);
  tnode* tree = simplified(node);
  EXPECT_EQ(ord_of(tree), 100000);
  // The folded constant has to carry the flag on, or an enclosing currency operation would take
  // 100000 for an unscaled number.
  EXPECT_TRUE(tree->flags.contains(nf_is_currency));
  delete tree;

  a = constant(25000, s64currency_def);
  b = constant(40000, s64currency_def);
  a->flags.include(nf_is_currency);
  b->flags.include(nf_is_currency);
  node = op(muln, a, b, s64currency_def);
  node->flags.include(nf_is_currency);
  node->flags.include(nf_internal);
  tree = simplified(node);
  // 25000 * 40000 with no division. Scaling back here as well would divide twice once the
  // surrounding division is applied.
  EXPECT_EQ(ord_of(tree), 1000000000);
  delete tree;
}

// The zero rules of real arithmetic change IEEE results (NaN, infinities,
// signed zeros) and apply only under fast math; x - 0.0 is always x.
TEST_F(NaddSimplifyTest, RealZeroRulesNeedFastMath) {
  struct tcase {
    const char* name;
    tnodetype kind;
    // Which side the 0.0 stands on; the variable takes the other side.
    bool zero_left;
    bool fast;
    tnodetype result;  // the kind of the result; the node kept when it is the same
  };
  // Examples of what the plain rows protect: 0.0 * NaN is NaN and not 0.0, 0.0 + x is +0.0 for x =
  // -0.0, and 0.0 - x is +0.0 for x = 0.0 where a negation gives -0.0. Subtracting 0.0 leaves even
  // -0.0 as it was, so that row needs no fast math.
  const tcase cases[] = {
      {"0.0 * x", muln, true, false, muln},       {"0.0 * x, fast", muln, true, true, realconstn},
      {"x * 0.0", muln, false, false, muln},      {"x * 0.0, fast", muln, false, true, realconstn},
      {"0.0 / x", slashn, true, false, slashn},   {"0.0 / x, fast", slashn, true, true, realconstn},
      {"0.0 + x", addn, true, false, addn},       {"0.0 + x, fast", addn, true, true, loadn},
      {"x + 0.0", addn, false, false, addn},      {"x + 0.0, fast", addn, false, true, loadn},
      {"0.0 - x", subn, true, false, subn},       {"0.0 - x, fast", subn, true, true, unaryminusn},
      {"x - 0.0", subn, false, false, loadn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set or cleared for each row, since the rows alternate and the switch would otherwise carry
    // over from the row before.
    if (c.fast)
      active_settings.optimizer_switch_set.include(cs_opt_fastmath);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_fastmath);
    tnode* zero = real(0.0, s64real_def);
    tnode* x = var(s64real_def);
    tnode* tree = simplified(c.zero_left ? op(c.kind, zero, x, s64real_def, s64real_def)
                                         : op(c.kind, x, zero, s64real_def, s64real_def));
    EXPECT_EQ(stripped(tree)->nodetype, c.result);
    delete tree;
  }
}

TEST_F(NaddSimplifyTest, RealIdentitiesAndReciprocals) {
  tnode* doubled = simplified(op(muln, real(2.0, s64real_def), var(s64real_def), s64real_def, s64real_def));
  ASSERT_EQ(doubled->nodetype, addn);
  // Doubling becomes x + x, so the variable must now appear as two equal operands.
  EXPECT_TRUE(nodes_equal(left_of(doubled), right_of(doubled)));
  delete doubled;

  // The plain run has to come first, because the switch is only ever included in this loop.
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    if (fast) active_settings.optimizer_switch_set.include(cs_opt_fastmath);
    // 1/4 is a power of two and exact in binary, so multiplying by 0.25 gives the same result as
    // the division and needs no fast math. 1/3 has to be rounded, so the division by 3.0 turns
    // into a product only when fast math allows the difference.
    tnode* quarter = simplified(op(slashn, var(s64real_def), real(4.0, s64real_def), s64real_def, s64real_def));
    ASSERT_EQ(quarter->nodetype, muln);
    EXPECT_EQ(static_cast<trealconstnode*>(right_of(quarter))->value, 0.25);
    delete quarter;
    tnode* third = simplified(op(slashn, var(s64real_def), real(3.0, s64real_def), s64real_def, s64real_def));
    EXPECT_EQ(third->nodetype, fast ? muln : slashn);
    delete third;
  }
}

// x - x, x xor x and, under fast math, x - x and x / x of reals fold only
// once the tree is checked: folded during the check, the 0 would be a
// zero of the source to a division by it, an error instead of a fault at
// run time.  A real division by such a zero is left to run time then.
TEST_F(NaddSimplifyTest, SelfCancellingOperandsFoldOnceChecked) {
  // With all three switches on, the checked flag is the only thing that separates a row that folds
  // from one that stays.
  with_optimizer(cs_opt_level2);
  with_optimizer(cs_opt_level3);
  with_optimizer(cs_opt_fastmath);
  struct tcase {
    const char* name;
    tnodetype kind;
    tdef* def;
    tnodetype folded;
  };
  const tcase cases[] = {
      {"x - x", subn, longint_def, ordconstn},
      {"x xor x", xorn, longint_def, ordconstn},
      {"real x - x", subn, s64real_def, realconstn},
      {"real x / x", slashn, s64real_def, realconstn},
  };
  for (const tcase& c : cases) {
    for (bool checked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (checked ? ", checked" : ""));
      // Hides the fixture's real() inside the loop; the calls after the loop reach the helper
      // again.
      tdef* real = def_is_float(c.def) ? c.def : nullptr;
      tnode* x = var(c.def);
      // The two operands must be equal but separate nodes, because deleting the operator deletes
      // both sides.
      tnode* tree = simplified(op(c.kind, x, x->copy_tree(), c.def, real), checked);
      EXPECT_EQ(tree->nodetype, checked ? c.folded : c.kind);
      delete tree;
    }
  }
  // Error reporting is switched on deliberately: even then the fold from the first pass must
  // neither report the zero divisor nor replace the division.
  active_settings.local_switch_set.include(cs_ieee_errors);
  shown_messages.clear();
  tnode* quotient = simplified(
      op(slashn, real(1.0, s64real_def), real(0.0, s64real_def), s64real_def, s64real_def), true);
  EXPECT_EQ(quotient->nodetype, slashn);
  EXPECT_TRUE(shown_messages.empty());
  delete quotient;
}

TEST_F(NaddSimplifyTest, IntegerIdentitiesAndSubtraction) {
  // (x + 3) + 4 is x + 7.
  tnode* inner = op(addn, var(longint_def), constant(3, longint_def), longint_def);
  tnode* root = simplified(op(addn, inner, constant(4, longint_def), longint_def));
  // Points into the tree under root, or at root itself, so only root is deleted at the end.
  tnode* sum = stripped(root);
  ASSERT_EQ(sum->nodetype, addn);
  EXPECT_EQ(stripped(left_of(sum))->nodetype, loadn);
  EXPECT_EQ(ord_of(stripped(right_of(sum))), 7);
  // x - (x mod 8) is (x div 8) * 8.
  tnode* x = var(longint_def);
  // The dividend must equal the left side of the subtraction for the rule to match, so it is a
  // copy of x. With x = 29 the remainder is 5 and 29 - 5 = 24, the same as (29 div 8) * 8 = 3 * 8.
  tnode* remainder = tmoddivnode_impl->create(ctor_node_create{}, modn, x->copy_tree(),
                                              constant(8, longint_def));
  tnode* tree = simplified(op(subn, x, remainder, longint_def));
  ASSERT_EQ(tree->nodetype, muln);
  EXPECT_EQ(left_of(tree)->nodetype, divn);
  EXPECT_EQ(ord_of(right_of(left_of(tree))), 8);
  EXPECT_EQ(ord_of(right_of(tree)), 8);
  delete tree;
  delete root;

  struct tcase {
    const char* name;
    tnodetype kind;
    int64_t c;
    bool constant_left;
    bool call;  // x has side effects
    tnodetype result;
  };
  // Multiplying by 0 may drop a variable but not a call, whose side effects would be lost. The -1
  // - x row rests on two's complement: for x = 5 both -1 - 5 and not 5 are -6.
  const tcase cases[] = {
      {"0 + x", addn, 0, true, false, loadn},       {"x - 0", subn, 0, false, false, loadn},
      {"x or 0", orn, 0, false, false, loadn},      {"x xor 0", xorn, 0, false, false, loadn},
      {"x * 0", muln, 0, false, false, ordconstn},  {"call * 0 is kept", muln, 0, false, true, muln},
      {"x * 1", muln, 1, false, false, loadn},      {"x * -1", muln, -1, false, false, unaryminusn},
      {"-1 - x", subn, -1, true, false, notn},      {"0 - x", subn, 0, true, false, unaryminusn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* x = c.call ? call_of(longint_def) : var(longint_def);
    tnode* k = constant(c.c, longint_def);
    tnode* result = simplified(c.constant_left ? op(c.kind, k, x, longint_def) : op(c.kind, x, k, longint_def));
    EXPECT_EQ(stripped(result)->nodetype, c.result);
    delete result;
  }
}

TEST_F(NaddSimplifyTest, BooleanIdentities) {
  // Each call makes a new node, because the tree that receives it also deletes it.
  auto t = [&] { return constant(1, boolean_def); };
  auto f = [&] { return constant(0, boolean_def); };
  struct tcase {
    const char* name;
    tnodetype kind;
    bool constant_value;
    tnodetype result;
  };
  const tcase cases[] = {{"b and True", andn, true, loadn},
                         {"b or False", orn, false, loadn},
                         {"b or True", orn, true, ordconstn},
                         {"b xor True", xorn, true, notn}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree = simplified(op(c.kind, var(boolean_def), c.constant_value ? t() : f(), boolean_def));
    // No conversions are looked through here: the operand itself has to come back as the root.
    EXPECT_EQ(tree->nodetype, c.result);
    delete tree;
  }
}

// The pattern rules run only under the level-2 optimizer switch.
TEST_F(NaddSimplifyTest, PatternRulesNeedLevelTwo) {
  tdef* ansi = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
  // The three builders return a fresh tree per call, since simplified consumes its argument and
  // each pattern is tried with the switch off and then on.
  auto range = [&] {
    tnode* x = var(byte_def, 1);
    return op(andn, op(gten, x->copy_tree(), constant(10, byte_def), boolean_def),
              op(lten, x, constant(20, byte_def), boolean_def), boolean_def);
  };
  auto length_is_zero = [&] {
    tnode* s = var(ansi, 2);
    tnode* length = tinlinenode_impl->create(ctor_node_create{}, in_length_x, false, s);
    return op(equaln, length, constant(0, longint_def), boolean_def);
  };
  // The shift counts 3 and 29 add up to 32, the width of the operand. That is what makes the two
  // halves a rotation, with no bit lost or taken twice.
  auto rotate = [&] {
    tnode* x = var(ulong_def, 3);
    tnode* a = tshlshrnode_impl->create(ctor_node_create{}, shln, x->copy_tree(), constant(3, longint_def));
    tnode* b = tshlshrnode_impl->create(ctor_node_create{}, shrn, x, constant(29, longint_def));
    return op(orn, a, b, ulong_def);
  };
  // The switch is added and not removed, so the run without it must come first.
  for (bool level2 : {false, true}) {
    SCOPED_TRACE(level2);
    if (level2) with_optimizer(cs_opt_level2);

    // (x >= 10) and (x <= 20) is Byte(x - 10) <= 10.
    tnode* test = simplified(range());
    ASSERT_EQ(test->nodetype, level2 ? lten : andn);
    if (level2) {
      // The new bound is the width of the range, 20 - 10 = 10. For x = 15 the test is 5 <= 10; for
      // x = 25 it is 15 <= 10 and fails.
      EXPECT_EQ(ord_of(right_of(test)), 10);
      EXPECT_EQ(right_of(test)->resultdef, byte_def);
      tnode* shifted = stripped(left_of(test));
      ASSERT_EQ(shifted->nodetype, subn);
      EXPECT_EQ(ord_of(right_of(shifted)), 10);
      // The difference must be compared as a byte: x = 5 gives -5, which wraps to 251 and fails
      // the test against 10. In a wider signed type -5 <= 10 would hold and accept a value below
      // the range.
      EXPECT_EQ(left_of(test)->resultdef, byte_def);
    }
    delete test;

    // Length(s) = 0 is Pointer(s) = nil.
    tnode* empty = simplified(length_is_zero());
    ASSERT_EQ(empty->nodetype, equaln);
    if (level2) {
      ASSERT_EQ(left_of(empty)->nodetype, typeconvn);
      // An empty ansistring is a nil pointer, so the comparison can use the string variable itself
      // and no length has to be read.
      EXPECT_EQ(left_of(empty)->resultdef, void_pointer);
      EXPECT_EQ(left_of(left_of(empty))->nodetype, loadn);
      // The nil may be a niln node or already a pointer constant after the type check; both are
      // accepted.
      EXPECT_TRUE(right_of(empty)->nodetype == niln || right_of(empty)->nodetype == pointerconstn);
    } else {
      EXPECT_TRUE(is_inline_node_of(left_of(empty), in_length_x));
    }
    delete empty;

    // (x shl 3) or (x shr 29) is a left rotation by 3.
    tnode* rotation = simplified(rotate());
    if (level2) {
      ASSERT_TRUE(is_inline_node_of(rotation, in_rol_x_y));
      auto* in = static_cast<tinlinenode*>(rotation);
      EXPECT_EQ(in->argument_value(0)->nodetype, loadn);
      // The rotation count comes from the left shift, 3, and not from the 29 of the right shift.
      EXPECT_EQ(ord_of(in->argument_value(1)), 3);
    } else {
      EXPECT_EQ(rotation->nodetype, orn);
    }
    delete rotation;
  }
}

TEST_F(NaddSimplifyTest, RangeTestsAndSingleBits) {
  with_optimizer(cs_opt_level2);
  // (x < 10) or (x > 20) is Byte(x - 10) > 10.
  tnode* x = var(byte_def, 1);
  // The same shift as for the inner range with the comparison reversed: x = 5 wraps to 251 and x =
  // 25 gives 15, both above 10, while x = 15 gives 5. Only copies of x are used, as the original
  // goes into the next tree.
  tnode* outside = simplified(op(orn, op(ltn, x->copy_tree(), constant(10, byte_def), boolean_def),
                                 op(gtn, x->copy_tree(), constant(20, byte_def), boolean_def), boolean_def));
  ASSERT_EQ(outside->nodetype, gtn);
  EXPECT_EQ(ord_of(right_of(outside)), 10);
  delete outside;
  // (x <= 10) and (20 <= x) is empty and stays.
  tnode* empty = simplified(op(andn, op(lten, x->copy_tree(), constant(10, byte_def), boolean_def),
                               op(lten, constant(20, byte_def), x, boolean_def), boolean_def));
  EXPECT_EQ(empty->nodetype, andn);
  delete empty;
  // (x and 8) = 8 is (x and 8) <> 0.
  tnode* bit = simplified(op(equaln, op(andn, var(longint_def), constant(8, longint_def), longint_def),
                             constant(8, longint_def), boolean_def));
  ASSERT_EQ(bit->nodetype, unequaln);
  EXPECT_EQ(left_of(bit)->nodetype, andn);
  EXPECT_EQ(ord_of(right_of(bit)), 0);
  delete bit;
  // (a = 1) and (b = 2) is ((a xor 1) or (b xor 2)) = 0.
  tnode* both = simplified(op(andn, op(equaln, var(longint_def, 1), constant(1, longint_def), boolean_def),
                              op(equaln, var(longint_def, 2), constant(2, longint_def), boolean_def),
                              boolean_def));
  ASSERT_EQ(both->nodetype, equaln);
  EXPECT_EQ(stripped(left_of(both))->nodetype, orn);
  delete both;
}

}  // namespace
