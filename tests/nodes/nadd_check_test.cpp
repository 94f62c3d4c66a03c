/*
 * Builds small operator trees over typed variables and constants, runs the type check on them and
 * inspects what comes back: the node kind left at the root, the types and flags of the operands,
 * and the numbers of the messages shown. The check may replace the root, so a test reads and
 * deletes the tree through the pointer it passed in. Switch sets, the recorded messages and the
 * error flag are shared state, which table-driven tests reset for each row before they build its
 * tree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nmat.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"

namespace {

class NaddCheckTest : public NodeKindsTest {
protected:
  void SetUp() override {
    // The base set-up goes first, so the override of the global below is what holds when a test
    // body starts.
    NodeKindsTest::SetUp();
    // Pointer arithmetic and differences are done in the signed
    // pointer-sized integer.
    size_sint_def = longint_def;
  }
  // The node gets no type here; finding one is the job of the check under test. Both operands hang
  // below the new node, so tests delete just the root.
  static tnode* op(tnodetype kind, tnode* a, tnode* b) {
    return taddnode_impl->create(ctor_node_create{}, kind, a, b);
  }
  // The cast is unchecked, so the node must be an ordconstn. The value is read as signed.
  static int64_t value_of(const tnode* node) {
    return static_cast<const tordconstnode*>(node)->value.svalue();
  }
};

// The type integer operands are promoted to, and the hint of mixing a
// LongWord with a signed operand.
TEST_F(NaddCheckTest, IntegerOperandsArePromoted) {
  // The tdef** fields point at the global type variables and are dereferenced in the loop. The
  // operands field is the type expected on both sides and on the result; internal is whether
  // nf_internal is expected on the operator.
  struct tcase {
    const char* name;
    tnodetype kind;
    tdef** left;
    tdef** right;
    bool iso;
    tdef** operands;
    bool internal;
    std::vector<int32_t> messages;
  };
  // The result type has to hold what the operands can produce. Byte - Byte can be 1 - 2 = -1, so
  // it is signed, while Byte + Byte reaches at most 510 and stays unsigned outside ISO mode.
  // LongInt with LongWord needs Int64, since no 32-bit type holds both -1 and 4294967295.
  const tcase cases[] = {
      {"LongInt + LongWord", addn, &longint_def, &ulong_def, false, &int64_def, false,
       {msg_type_mixing_signed_expressions_and_longwords_gives}},
      {"LongWord - LongWord", subn, &ulong_def, &ulong_def, false, &int64_def, true, {}},
      {"LongWord + LongWord", addn, &ulong_def, &ulong_def, false, &ulong_def, false, {}},
      {"Byte + Byte", addn, &byte_def, &byte_def, false, &ulong_def, false, {}},
      {"Byte - Byte", subn, &byte_def, &byte_def, false, &longint_def, false, {}},
      {"Byte + Byte, ISO", addn, &byte_def, &byte_def, true, &longint_def, false, {}},
      {"ShortInt * Word", muln, &shortint_def, &word_def, false, &longint_def, false, {}},
      {"Int64 + LongWord", addn, &int64_def, &ulong_def, false, &int64_def, false, {}},
      {"QWord + Byte", addn, &qword_def, &byte_def, false, &qword_def, false, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    // The whole set is replaced, so m_iso from the ISO row does not leak into the rows after it.
    active_settings.mode_switch_set = c.iso ? tmodeswitches{m_iso} : tmodeswitches{};
    tnode* tree = op(c.kind, var(*c.left, 1), var(*c.right, 2));
    checked(tree);
    ASSERT_EQ(tree->nodetype, c.kind);
    EXPECT_EQ(left_of(tree)->resultdef, *c.operands);
    EXPECT_EQ(right_of(tree)->resultdef, *c.operands);
    EXPECT_EQ(tree->resultdef, *c.operands);
    EXPECT_EQ(tree->flags.contains(nf_internal), c.internal);
    // An empty list is a check too: LongWord - LongWord widens to Int64 just as the first row
    // does, but without the hint.
    EXPECT_EQ(message_numbers(), c.messages);
    delete tree;
  }
}

// A comparison whose outcome the range of the variable's type decides.
TEST_F(NaddCheckTest, ComparisonsDecidedByRangeWarn) {
  struct tcase {
    const char* name;
    tnodetype kind;
    tdef** type;
    int64_t constant;
    bool constant_left;
    std::vector<int32_t> messages;
  };
  // Word covers 0..65535, so it is never below -1 and is at least 0 whatever it holds; Byte ends
  // at 255, so it differs from 300. The row with 300 on the left checks the mirrored form. Word <
  // 5 depends on the value and must stay silent.
  const tcase cases[] = {
      {"Word < -1", ltn, &word_def, -1, false, {msg_type_comparison_might_be_always_false_due}},
      {"Word >= 0", gten, &word_def, 0, false, {msg_type_comparison_might_be_always_true_due}},
      {"Byte <> 300", unequaln, &byte_def, 300, false,
       {msg_type_comparison_might_be_always_true_due}},
      {"300 > Byte", gtn, &byte_def, 300, true, {msg_type_comparison_might_be_always_true_due}},
      {"Word < 5", ltn, &word_def, 5, false, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    tnode* v = var(*c.type);
    // The constant gets a small type that holds it: -1 becomes a ShortInt, 0 and 5 a Byte, and 300
    // a LongInt.
    tnode* k = constant(c.constant, c.constant < -128 || c.constant > 255 ? longint_def
                                    : c.constant < 0                     ? shortint_def
                                                                          : byte_def);
    tnode* tree = c.constant_left ? op(c.kind, k, v) : op(c.kind, v, k);
    checked(tree);
    EXPECT_EQ(tree->resultdef, boolean_def);
    EXPECT_EQ(message_numbers(), c.messages);
    delete tree;
  }
}

// In a signed/unsigned comparison a constant that fits takes the other
// operand's type; one that does not keeps its own.
TEST_F(NaddCheckTest, ComparisonConstantTakesTheOtherTypeWhenItFits) {
  // 5 lies within LongInt, so the constant gives up LongWord and no widening to Int64 is needed.
  tnode* fits = op(ltn, var(longint_def), constant(5, ulong_def));
  checked(fits);
  EXPECT_EQ(right_of(fits)->resultdef, longint_def);
  delete fits;
  // A constant beyond the other operand's range keeps its value: the
  // operation widens.
  tnode* too_large = op(addn, var(longint_def), constant(3000000000LL, ulong_def));
  // 3000000000 fits LongWord but lies above 2147483647, the largest LongInt, so retyping it as
  // LongInt would change its value.
  checked(too_large);
  ASSERT_EQ(too_large->nodetype, addn);
  EXPECT_EQ(right_of(too_large)->resultdef, int64_def);
  delete too_large;
  // A comparison with it is decided by the range, with its warning.
  shown_messages.clear();
  // The largest LongInt, 2147483647, is still below 3000000000, so the comparison folds to 1
  // (True). Both messages must appear, in this order; the list was cleared first because the
  // addition above may have left its own.
  tnode* decided = op(ltn, var(longint_def), constant(3000000000LL, ulong_def));
  checked(decided);
  ASSERT_EQ(decided->nodetype, ordconstn);
  EXPECT_EQ(value_of(decided), 1);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4035, 4045}));
  delete decided;
}

// Comparing b with a constant either leaves its value alone or inverts it. Equal to True and
// unequal to False give back the load of b itself; the other two pairings give a notn node. The
// constant may stand on either side.
TEST_F(NaddCheckTest, BooleanComparedWithAConstantIsTheOperandOrItsNegation) {
  struct tcase {
    const char* name;
    tnodetype kind;
    int64_t constant;
    bool constant_left;
    tnodetype result;
  };
  const tcase cases[] = {
      {"b = True", equaln, 1, false, loadn},
      {"b <> True", unequaln, 1, false, notn},
      {"False = b", equaln, 0, true, notn},
      {"b <> False", unequaln, 0, false, loadn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* b = var(boolean_def);
    tnode* k = constant(c.constant, boolean_def);
    tnode* tree = c.constant_left ? op(c.kind, k, b) : op(c.kind, b, k);
    checked(tree);
    EXPECT_EQ(tree->nodetype, c.result);
    delete tree;
  }
}

// Subtracting addresses gives bytes, while the language counts elements: two LongInt pointers 16
// bytes apart differ by 16 div 4 = 4. The check therefore puts a divn above the subtraction.
// Extended syntax must be on, or the subtraction is rejected.
TEST_F(NaddCheckTest, PointerDifferenceIsDividedByTheElementSizeOnce) {
  active_settings.module_switch_set.include(cs_extsyntax);
  tdef* plong = tpointerdef::get_shared(longint_def);
  tnode* tree = op(subn, var(plong, 1), var(plong, 2));
  checked(tree);
  ASSERT_EQ(tree->nodetype, divn);
  tnode* difference = left_of(tree);
  ASSERT_EQ(difference->nodetype, subn);
  // This flag tells a later check that the division is already there. Without it a second check
  // would divide again, turning the 4 elements of a 16-byte distance into 1.
  EXPECT_TRUE(static_cast<taddnode*>(difference)->addnodeflags.contains(anf_has_pointerdiv));
  ASSERT_EQ(right_of(tree)->nodetype, ordconstn);
  EXPECT_EQ(value_of(right_of(tree)), 4);
  // Checked again, the marked subtraction stays as it is.
  difference->resultdef = nullptr;
  // The slot inside the tree is passed, so a replacement would be stored there and the next line
  // would see it.
  run_type_check(static_cast<tbinarynode*>(tree)->left);
  EXPECT_EQ(left_of(tree)->nodetype, subn);
  delete tree;

  // With one-byte elements the byte distance is already the element count, so the subtraction
  // stays at the root.
  tdef* pbyte = tpointerdef::get_shared(byte_def);
  tnode* bytes = op(subn, var(pbyte, 1), var(pbyte, 2));
  checked(bytes);
  EXPECT_EQ(bytes->nodetype, subn);
  delete bytes;
}

// The integer counts elements, so it is multiplied by the element size whichever side it stands
// on. Here cs_pointermath is switched on as well as extended syntax.
TEST_F(NaddCheckTest, PointerArithmeticScalesTheInteger) {
  active_settings.module_switch_set.include(cs_extsyntax);
  active_settings.local_switch_set.include(cs_pointermath);
  tdef* plong = tpointerdef::get_shared(longint_def);
  for (bool pointer_left : {true, false}) {
    SCOPED_TRACE(pointer_left ? "p + 3" : "3 + p");
    tnode* tree = pointer_left ? op(addn, var(plong), constant(3, byte_def))
                               : op(addn, constant(3, byte_def), var(plong));
    checked(tree);
    ASSERT_EQ(tree->nodetype, addn);
    EXPECT_EQ(tree->resultdef, plong);
    // 3 * 4, folded at once (the folding may move the constant right).
    tnode* scaled = left_of(tree)->nodetype == ordconstn ? left_of(tree) : right_of(tree);
    ASSERT_EQ(scaled->nodetype, ordconstn);
    EXPECT_EQ(value_of(scaled), 12);
    delete tree;
  }
}

// What is not allowed on pointers and sets.
TEST_F(NaddCheckTest, UnsupportedOperandsAreReported) {
  tdef* plong = tpointerdef::get_shared(longint_def);
  tdef* pword = tpointerdef::get_shared(word_def);
  tdef* set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, true));
  // Since make is a function, a row's tree is built only after the loop has set the switches for
  // that row.
  struct tcase {
    const char* name;
    bool extended;
    std::function<tnode*()> make;
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"pointer difference without extended syntax", false,
       [&] { return op(subn, var(plong, 1), var(plong, 2)); },
       {msg_type_operation_not_supported_for_types_and}},
      {"pointer comparison without extended syntax", false,
       [&] { return op(ltn, var(plong, 1), var(plong, 2)); },
       {msg_type_operation_not_supported_for_types_and}},
      {"unrelated pointers", true, [&] { return op(ltn, var(plong, 1), var(pword, 2)); },
       {msg_type_incompatible_types_got_expected}},
      // Operators the language does not build in for these operands may be
      // overloaded: without a user operator, 3082.
      {"pointer times pointer", true, [&] { return op(muln, var(plong, 1), var(plong, 2)); },
       {3082}},
      {"set < set", true, [&] { return op(ltn, var(set, 1), var(set, 2)); },
       {msg_type_operation_not_implemented_for_sets}},
      {"set = integer", true, [&] { return op(equaln, var(set, 1), var(longint_def, 2)); },
       {3082}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    // An error from one row must not influence the next, so the flag is cleared before each tree
    // and once more after the loop.
    error_already_shown = false;
    active_settings.module_switch_set = c.extended ? tmoduleswitches{cs_extsyntax}
                                                   : tmoduleswitches{};
    tnode* tree = c.make();
    checked(tree);
    EXPECT_EQ(message_numbers(), c.messages);
    delete tree;
  }
  error_already_shown = false;
}

// A currency value is an integer count of 1/10000 units, and nf_is_currency marks a node as
// already scaled. Adding the plain integer 2 must therefore add 20000, which is why the right
// operand turns into a marked product with 10000.
TEST_F(NaddCheckTest, CurrencyOperandsAreScaled) {
  // currency + integer: the integer is scaled before the addition.
  tnode* money = var(s64currency_def, 1);
  money->flags.include(nf_is_currency);
  tnode* sum = op(addn, money, var(longint_def, 2));
  checked(sum);
  ASSERT_EQ(sum->nodetype, addn);
  EXPECT_EQ(sum->resultdef, s64currency_def);
  EXPECT_TRUE(sum->flags.contains(nf_is_currency));
  ASSERT_EQ(right_of(sum)->nodetype, muln);
  EXPECT_TRUE(right_of(sum)->flags.contains(nf_is_currency));
  EXPECT_EQ(value_of(right_of(right_of(sum))), 10000);
  delete sum;

  // Two scaled factors: the helper divides the full product by 10000 and
  // rounds it, checked under overflow checking; the call keeps the scaled
  // currency.
  for (const bool overflow_checks : {false, true}) {
    tnode* a = var(s64currency_def, 1);
    tnode* b = var(s64currency_def, 2);
    a->flags.include(nf_is_currency);
    b->flags.include(nf_is_currency);
    tnode* product = op(muln, a, b);
    // Overflow checking is switched on in the node itself, after it was built, and not in the
    // active settings.
    if (overflow_checks) product->localswitches.include(cs_check_overflow);
    checked(product);
    ASSERT_EQ(product->nodetype, calln);
    EXPECT_EQ(static_cast<tcallnode*>(product)->routine_name(),
              overflow_checks ? "zek_mul_currency_checkoverflow" : "zek_mul_currency");
    EXPECT_TRUE(product->flags.contains(nf_is_currency));
    EXPECT_EQ(product->resultdef, s64currency_def);
    delete product;
  }

  // Two scaled constants fold to the product rounded to the nearest unit,
  // halves away from zero.
  struct tproduct {
    int64_t left, right, folded;
  };
  // The values are raw scaled integers. 10003 * 5000 is 50015000, and divided by 10000 that is
  // 5001.5, which rounds to 5002 and with a negative sign to -5002; 10003 * 4999 gives 5000.4997
  // and so 5000. The later rows need an intermediate product wider than 64 bits.
  for (const tproduct& p : {tproduct{10003, 5000, 5002}, tproduct{-10003, 5000, -5002},
                            tproduct{10003, 4999, 5000}, tproduct{2317199, 825, 191169},
                            tproduct{-1, 5000, -1}, tproduct{1, 4999, 0},
                            // Scaled product beyond 64 bits, result in range.
                            tproduct{1000000005000, 100005000, 10000500050002500},
                            tproduct{-INT64_MAX - 1, 5000, -4611686018427387904},
                            tproduct{10000000000001, -10000001, -10000001000001000}}) {
    SCOPED_TRACE(std::to_string(p.left) + " * " + std::to_string(p.right));
    tnode* x = constant(p.left, s64currency_def);
    tnode* y = constant(p.right, s64currency_def);
    x->flags.include(nf_is_currency);
    y->flags.include(nf_is_currency);
    tnode* folded = op(muln, x, y);
    checked(folded);
    ASSERT_EQ(folded->nodetype, ordconstn);
    EXPECT_EQ(value_of(folded), p.folded);
    EXPECT_TRUE(folded->flags.contains(nf_is_currency));
    delete folded;
  }

  // A scaled whole constant (3.0 as 30000) loses its scaling instead.
  tnode* c = var(s64currency_def, 1);
  c->flags.include(nf_is_currency);
  tnode* k = constant(30000, s64currency_def);
  k->flags.include(nf_is_currency);
  // Dropping the factor's scale avoids the division: 2.5 is stored as 25000, and 25000 * 3 = 75000
  // is 7.5. The constant must lose its mark along with its scale, or 3 would read as 0.0003.
  tnode* times_three = op(muln, c, k);
  checked(times_three);
  ASSERT_EQ(times_three->nodetype, muln);
  EXPECT_TRUE(times_three->flags.contains(nf_is_currency));
  EXPECT_EQ(value_of(right_of(times_three)), 3);
  EXPECT_FALSE(right_of(times_three)->flags.contains(nf_is_currency));
  delete times_three;
}

// While one operand's type is still undefined the operator cannot be judged, so the result is
// undefined as well and an error would be premature.
TEST_F(NaddCheckTest, GenericPlaceholderGivesUndefinedSilently) {
  tnode* tree = op(addn, var(undefined_def, 1), var(longint_def, 2));
  checked(tree);
  EXPECT_EQ(tree->resultdef, undefined_def);
  EXPECT_TRUE(shown_messages.empty());
  delete tree;
}

}  // namespace
