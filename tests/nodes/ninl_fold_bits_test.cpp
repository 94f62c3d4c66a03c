// Folding of the rotations, arithmetic right shifts, bit scans, population
// count, and Min and Max of integers and of floating-point values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nodes/ninl.h"
#include "ninl_fold_fixture.h"

namespace {

// Exercises constant folding of bit operations and of Min and Max by handing small call trees to
// the fixture's fold and inspecting what comes back. The table-driven tests run in one shape: a
// row gives the built-in's number, its operands and the outcome, the loop builds the operand nodes
// and the call, and fold returns a replacement node or nil when the call stays. fold owns the call
// and frees it before returning, so operands may be looked at afterwards only through a returned
// node or a copy taken earlier. The switches and the message list live in state shared through the
// fixture.
class NinlFoldBitsTest : public NinlFoldFixture {};

// ---------------------------------------------------------------------------
// Rotations and arithmetic shifts

TEST_F(NinlFoldBitsTest, RotationsAndShiftsOfConstants) {
  // The type is held as the address of a type pointer, so the loop dereferences it with *c.type
  // when it builds the row's nodes.
  struct tcase {
    const char* name;
    int32_t number;
    int64_t value;
    tdef** type;     // of the value and of the call
    int64_t count;   // -1: the one-argument form
    bool for_inline;
    int64_t expected;  // as the constant's type check leaves it
  };
  // The rows check that bits wrap at the type's own width. $81 is 1000 0001, so ror by 1 gives
  // 1100 0000 ($C0) and rol gives 0000 0011 (3). On 32 bits, $80000001 rol 4 moves the low 1 to
  // $10 and brings the top 8 round to the bottom, giving $18. Counts that are multiples of the
  // width change nothing, as 32 is for a Word, and 33 on a Byte acts as 33 mod 8 = 1. For sar,
  // signed values keep their sign while the unsigned Byte $80 fills with zero and gives $40.
  const tcase cases[] = {
      {"ror of the Byte $81", in_ror_x, 0x81, &byte_def, -1, false, 0xC0},
      {"rol of the Byte $81", in_rol_x, 0x81, &byte_def, -1, false, 0x03},
      {"rol of the LongWord $80000001 by 4", in_rol_x_y, 0x80000001, &ulong_def, 4, false, 0x18},
      {"ror of the Word 1 by 1", in_ror_x_y, 1, &word_def, 1, false, 0x8000},
      {"rol of the Int64 -2^63 + 1 by 1", in_rol_x_y, INT64_MIN + 1, &int64_def, 1, false, 3},
      {"ror of the Byte $81 by 8 is itself", in_ror_x_y, 0x81, &byte_def, 8, false, 0x81},
      {"rol of the Word $1234 by 32 is itself", in_rol_x_y, 0x1234, &word_def, 32, false, 0x1234},
      {"ror of the ShortInt -2 by 0 is itself", in_ror_x_y, -2, &shortint_def, 0, false, -2},
      {"ror of the Byte $81 by 33, first pass", in_ror_x_y, 0x81, &byte_def, 33, true, 0xC0},
      {"sar of the ShortInt -8 by 1", in_sar_x_y, -8, &shortint_def, 1, false, -4},
      {"sar of the LongInt -8", in_sar_x, -8, &longint_def, -1, false, -4},
      {"sar of the LongInt -1 by 31", in_sar_x_y, -1, &longint_def, 31, false, -1},
      {"sar of the Int64 16 by 4", in_sar_x_y, 16, &int64_def, 4, false, 1},
      {"sar of the Int64 -2^63 by 63", in_sar_x_y, INT64_MIN, &int64_def, 63, false, -1},
      {"sar of the Byte $80 by 1 keeps the top bit clear", in_sar_x_y, 0x80, &byte_def, 1,
       false, 0x40},
      {"sar of the ShortInt -128 by 9 is cut to 1", in_sar_x_y, -128, &shortint_def, 9, true,
       -64},
      {"sar of the ShortInt -128 by 33 is reduced to 1", in_sar_x_y, -128, &shortint_def, 33,
       true, -64},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The value has the same type as the call's result, so the width that the bits wrap at is
    // unambiguous.
    std::vector<tnode*> arguments{int_constant(c.value, *c.type)};
    // A count of -1 adds no second argument, which leaves the value alone in the call's left
    // instead of a parameter chain. A count of 0 is a real count and must still be added.
    if (c.count >= 0) arguments.push_back(int_constant(c.count, longint_def));
    std::unique_ptr<tnode> result = fold(call(c.number, arguments, *c.type), c.for_inline);
    const tordconstnode* constant = as_ordinal(result.get());
    // as_ordinal has already recorded the failure, so the row is skipped to avoid reading through
    // a null pointer while later rows still run.
    if (constant == nullptr) continue;
    EXPECT_EQ(constant->value.svalue(), c.expected);
    EXPECT_EQ(constant->resultdef, *c.type);
    EXPECT_FALSE(constant->range_check);
    // fold empties the message list before it simplifies, so this sees the messages of the current
    // row alone.
    EXPECT_TRUE(shown_messages.empty());
  }
}

// A count that is known to leave the value alone lets the call be replaced by its variable, even
// though the variable's value is unknown. Other constant counts must leave the call in place.
TEST_F(NinlFoldBitsTest, ConstantCountOnAVariable) {
  struct tcase {
    const char* name;
    int32_t number;
    tdef** type;
    int64_t count;
    bool for_inline;
    bool gives_value;  // else the call stays
  };
  // The LongInt rows differ just in for_inline: with it, 32 becomes 32 mod 32 = 0 and x comes
  // back, without it the call stays. The two ShortInt rows show that a first-pass sar count of 32
  // vanishes too, whereas a count of 8 does not, although it equals the number of bits in the
  // type.
  const tcase cases[] = {
      {"rol of x by 0", in_rol_x_y, &longint_def, 0, false, true},
      {"sar of x by 0", in_sar_x_y, &int64_def, 0, false, true},
      {"ror of x by 3", in_ror_x_y, &longint_def, 3, false, false},
      // The first pass reduces the count by the call's width first.
      {"ror of a LongInt x by 32, first pass", in_ror_x_y, &longint_def, 32, true, true},
      {"ror of a LongInt x by 32", in_ror_x_y, &longint_def, 32, false, false},
      {"sar of a ShortInt x by 32, first pass", in_sar_x_y, &shortint_def, 32, true, true},
      {"sar of a ShortInt x by 8, first pass", in_sar_x_y, &shortint_def, 8, true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // This raw pointer is kept only for the identity comparison below. If the call stays, fold has
    // freed x along with it, so x must not be dereferenced after that.
    tnode* x = typed_var(*c.type);
    std::unique_ptr<tnode> result =
        fold(call(c.number, {x, int_constant(c.count, longint_def)}, *c.type), c.for_inline);
    // Comparing pointers checks that the operand node itself is returned, not an equal copy. The
    // folding therefore has to detach x from the call, or fold would free x with the call and
    // return a dangling pointer.
    if (c.gives_value)
      EXPECT_EQ(result.get(), x);
    else
      EXPECT_EQ(result, nullptr);
  }
  // The one-argument forms of a variable stay.
  EXPECT_EQ(fold(call(in_ror_x, {typed_var(byte_def)}, byte_def)), nullptr);
  EXPECT_EQ(fold(call(in_sar_x, {typed_var(longint_def)}, longint_def)), nullptr);
}

// A value whose bits are all 0 or all 1 within its type's width looks the same after a rotation by
// whatever count, and sar leaves 0 and -1 unchanged. The count then need not be known, but
// dropping it is acceptable only if its evaluation can be lost.
TEST_F(NinlFoldBitsTest, ConstantValueThatNoCountChanges) {
  // A variable can be dropped without effect, while a call might do something when it runs and so
  // blocks the folding below level 4.
  enum tcount { variable, side_effect };
  struct tcase {
    const char* name;
    int32_t number;
    int64_t value;
    tdef** type;
    tcount count;
    bool level4;
    bool folds;
    int64_t expected;
  };
  // $FF fills a Byte and folds, but $7F has one clear bit whose position depends on the count, so
  // it stays. In rows that do not fold, the expected value is a placeholder 0 that the loop never
  // reads.
  const tcase cases[] = {
      {"ror of the QWord 0 by x", in_ror_x_y, 0, &qword_def, variable, false, true, 0},
      {"ror of the QWord 0 by a call", in_ror_x_y, 0, &qword_def, side_effect, false, false, 0},
      {"ror of the QWord 0 by a call, level 4", in_ror_x_y, 0, &qword_def, side_effect, true,
       true, 0},
      {"rol of the Byte $FF by x", in_rol_x_y, 0xFF, &byte_def, variable, false, true, 0xFF},
      {"rol of the Byte $7F by x", in_rol_x_y, 0x7F, &byte_def, variable, false, false, 0},
      {"rol of the Int64 -1 by x", in_rol_x_y, -1, &int64_def, variable, false, true, -1},
      {"sar of the LongInt -1 by x", in_sar_x_y, -1, &longint_def, variable, false, true, -1},
      {"sar of the ShortInt -1 by x", in_sar_x_y, -1, &shortint_def, variable, false, true, -1},
      {"sar of the Int64 0 by x", in_sar_x_y, 0, &int64_def, variable, false, true, 0},
      {"sar of the ShortInt 5 by x", in_sar_x_y, 5, &shortint_def, variable, false, false, 0},
      {"sar of the LongInt -1 by a call", in_sar_x_y, -1, &longint_def, side_effect, false,
       false, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The saved switch set belongs to a single iteration, because level 4 turned on for one row
    // must not reach the next. The last row relies on it being off: there the call used as the
    // count has to survive.
    tsavedglobal<toptimizerswitches> saved{active_settings.optimizer_switch_set};
    if (c.level4) active_settings.optimizer_switch_set.include(cs_opt_level4);
    tnode* count = c.count == variable ? typed_var(longint_def) : typed(call_of(longint_def));
    std::unique_ptr<tnode> result =
        fold(call(c.number, {int_constant(c.value, *c.type), count}, *c.type));
    if (!c.folds) {
      EXPECT_EQ(result, nullptr);
      continue;
    }
    const tordconstnode* constant = as_ordinal(result.get());
    if (constant == nullptr) continue;
    EXPECT_EQ(constant->value.svalue(), c.expected);
    EXPECT_EQ(constant->resultdef, *c.type);
    // Here the constant carries range_check set, unlike the result of rotating or shifting a
    // constant by a constant count, which the first test expects with it clear.
    EXPECT_TRUE(constant->range_check);
  }
}

// ---------------------------------------------------------------------------
// Bit scans and population count

TEST_F(NinlFoldBitsTest, BitScansAndPopulationCountOfConstants) {
  struct tcase {
    const char* name;
    int32_t number;
    int64_t value;
    tdef** type;
    int64_t expected;
  };
  // Positions count from 0 at the lowest bit, and a zero operand gives 255 because there is no bit
  // to find. Negative values must be cut to their type's width first: ShortInt -1 is $FF, so bsr
  // gives 7, where a scan of the sign-extended 64-bit value would give 63. In the same way
  // SmallInt -2 is $FFFE, which has 15 bits set.
  const tcase cases[] = {
      {"bsf of 0", in_bsf_x, 0, &longint_def, 255},
      {"bsr of 0", in_bsr_x, 0, &byte_def, 255},
      {"bsr of the Word $8000", in_bsr_x, 0x8000, &word_def, 15},
      {"bsf of the LongWord $10", in_bsf_x, 0x10, &ulong_def, 4},
      {"bsr of the Int64 -2^63", in_bsr_x, INT64_MIN, &int64_def, 63},
      {"bsf of the Int64 -2^63", in_bsf_x, INT64_MIN, &int64_def, 63},
      {"bsr of the ShortInt -1 scans 8 bits", in_bsr_x, -1, &shortint_def, 7},
      {"bsr of the SmallInt -1 scans 16 bits", in_bsr_x, -1, &smallint_def, 15},
      {"popcnt of the Word $FF00", in_popcnt_x, 0xFF00, &word_def, 8},
      {"popcnt of 0", in_popcnt_x, 0, &byte_def, 0},
      // Negative values count the bits of their type's width.
      {"popcnt of the ShortInt -1", in_popcnt_x, -1, &shortint_def, 8},
      {"popcnt of the SmallInt -2", in_popcnt_x, -2, &smallint_def, 15},
      {"popcnt of the LongInt -1", in_popcnt_x, -1, &longint_def, 32},
      {"popcnt of the Int64 -1", in_popcnt_x, -1, &int64_def, 64},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The call's type as the type check sets it.
    tdef* result_type = *c.type;
    // The scans return an unsigned type chosen by operand size, QWord for 8 bytes and LongWord
    // below that, while popcnt keeps the operand's type. The call must be given this type by hand,
    // since the fixture builds it already type-checked.
    if (c.number != in_popcnt_x) result_type = (*c.type)->byte_size() == 8 ? qword_def : ulong_def;
    std::unique_ptr<tnode> result =
        fold(call(c.number, {int_constant(c.value, *c.type)}, result_type));
    EXPECT_TRUE(internal_errors.empty());
    const tordconstnode* constant = as_ordinal(result.get());
    if (constant == nullptr) continue;
    EXPECT_EQ(constant->value.svalue(), c.expected);
    EXPECT_EQ(constant->resultdef, result_type);
  }
  // With a variable operand there is nothing to compute, so both kinds of call must stay.
  EXPECT_EQ(fold(call(in_bsf_x, {typed_var(longint_def)}, ulong_def)), nullptr);
  EXPECT_EQ(fold(call(in_popcnt_x, {typed_var(longint_def)}, longint_def)), nullptr);
}

// ---------------------------------------------------------------------------
// Min and Max of integers

TEST_F(NinlFoldBitsTest, MinAndMaxOfIntegers) {
  // An operand: a constant of the call's type, x, or a call with side
  // effects.
  enum tkind { k_const, k_var, k_call };
  // The value matters for k_const only; the other kinds carry 0 there.
  struct toperand {
    tkind kind;
    int64_t value;
  };
  // The copy outcomes mean that the result equals that operand in structure; they do not ask
  // whether the node was moved or duplicated.
  enum toutcome { kept, constant_value, copy_of_first, copy_of_second };
  struct tcase {
    const char* name;
    int32_t number;
    tdef** type;
    toperand first, second;
    toutcome outcome;
    int64_t expected;
  };
  const toperand x{k_var, 0};
  const toperand f{k_call, 0};
  auto k = [](int64_t v) { return toperand{k_const, v}; };
  // Two constants are compared under the call's type: on LongWord, 1 is less than $FFFFFFFF, which
  // would be -1 if read as signed. With a single constant, only a bound of the type decides. Min
  // with the lowest value is that value, so the other operand vanishes, even a call; Min with the
  // highest value is the other operand. Max mirrors this, so Max(0, x) on LongWord gives x. A
  // constant such as 5 settles nothing and the call stays.
  const tcase cases[] = {
      {"Min(5, 3)", in_min_longint, &longint_def, k(5), k(3), constant_value, 3},
      {"Max(5, 3)", in_max_longint, &longint_def, k(5), k(3), constant_value, 5},
      {"Min(-1, 1) on LongInt", in_min_longint, &longint_def, k(-1), k(1), constant_value, -1},
      {"Min(1, $FFFFFFFF) on LongWord", in_min_dword, &ulong_def, k(1), k(0xFFFFFFFF),
       constant_value, 1},
      {"Max(1, $FFFFFFFF) on LongWord", in_max_dword, &ulong_def, k(1), k(0xFFFFFFFF),
       constant_value, 0xFFFFFFFF},
      {"Min(-5, 3) on Int64", in_min_int64, &int64_def, k(-5), k(3), constant_value, -5},
      {"Max(-5, 3) on Int64", in_max_int64, &int64_def, k(-5), k(3), constant_value, 3},
      {"Min(7, 9) on QWord", in_min_qword, &qword_def, k(7), k(9), constant_value, 7},
      {"Min(5, x)", in_min_longint, &longint_def, k(5), x, kept, 0},
      {"Max(x, 5)", in_max_longint, &longint_def, x, k(5), kept, 0},
      {"Min(x, y)", in_min_longint, &longint_def, x, x, kept, 0},
      {"Min(-2147483648, x)", in_min_longint, &longint_def, k(INT32_MIN), x, constant_value,
       INT32_MIN},
      {"Min(-2147483648, f()) drops the call", in_min_longint, &longint_def, k(INT32_MIN), f,
       constant_value, INT32_MIN},
      {"Min(x, 2147483647)", in_min_longint, &longint_def, x, k(INT32_MAX), copy_of_first, 0},
      {"Max(x, 4294967295) on LongWord", in_max_dword, &ulong_def, x, k(0xFFFFFFFF),
       constant_value, 0xFFFFFFFF},
      {"Max(0, x) on LongWord", in_max_dword, &ulong_def, k(0), x, copy_of_second, 0},
      {"Max(0, 7) on LongWord", in_max_dword, &ulong_def, k(0), k(7), constant_value, 7},
      {"Min(INT64_MIN, x) on Int64", in_min_int64, &int64_def, k(INT64_MIN), x, constant_value,
       INT64_MIN},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&](const toperand& o, int32_t id) -> tnode* {
      switch (o.kind) {
        case k_const: return int_constant(o.value, *c.type);
        case k_var: return typed_var(*c.type, id);
        default: return typed(call_of(*c.type));
      }
    };
    // The ids 1 and 2 make two variable operands distinct, so Min(x, y) is not a call on the same
    // variable twice, and a result holding the wrong operand is noticed.
    tnode* first = make(c.first, 1);
    tnode* second = make(c.second, 2);
    // The copies have to be taken before folding, because fold frees the call together with
    // whatever operands are still attached to it.
    std::unique_ptr<tnode> copy_first(first->copy_tree());
    std::unique_ptr<tnode> copy_second(second->copy_tree());
    std::unique_ptr<tnode> result = fold(call(c.number, {first, second}, *c.type));
    switch (c.outcome) {
      case kept:
        EXPECT_EQ(result, nullptr);
        break;
      case constant_value: {
        const tordconstnode* constant = as_ordinal(result.get());
        if (constant == nullptr) break;
        EXPECT_EQ(constant->value.svalue(), c.expected);
        EXPECT_EQ(constant->resultdef, *c.type);
        EXPECT_FALSE(constant->range_check);
        break;
      }
      case copy_of_first:
      case copy_of_second:
        // This has to be an assertion that ends the test, since the comparison below would
        // otherwise be handed a null node.
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(nodes_equal(result.get(),
                                c.outcome == copy_of_first ? copy_first.get() : copy_second.get()));
        break;
    }
  }
}

// The search for a type bound makes sense for ordinal types only. A mismatched call, an integer
// Min with a floating-point result type, must end in an internal error and not in a wrong bound.
TEST_F(NinlFoldBitsTest, MinMaxBoundTestNeedsAnIntegerType) {
  // One operand is constant and the other is not, which steers folding to the bound test; two
  // constants would be compared directly.
  tinlinenode* node =
      call(in_min_longint, {int_constant(1, longint_def), typed_var(longint_def)}, s64real_def);
  // The call is simplified without going through fold, so the test has to own the tree itself.
  std::unique_ptr<tinlinenode> owner(node);
  expect_internal_error(ie_fold_min_max_bound_type, [&] { node->try_simplify(false); });
}

// ---------------------------------------------------------------------------
// Min and Max of floating-point values

TEST_F(NinlFoldBitsTest, MinAndMaxOfReals) {
  const double inf = HUGE_VAL;
  const double nan = std::nan("");
  enum toutcome { kept, constant_value, copy_of_first, copy_of_second };
  struct tcase {
    const char* name;
    int32_t number;
    bool first_constant;
    double first;
    bool second_constant;
    double second;
    toutcome outcome;
    double expected;
  };
  // An infinity decides the result whatever x is: Min(x, -Inf) is -Inf, while Min(x, +Inf) is x. A
  // NaN as first operand gives the second operand, in line with a comparison that is false for
  // unordered values. Zeros of opposite sign compare equal, so Min(0.0, -0.0) gives the second,
  // -0.0. Rows that return an operand leave expected at 0, which is not read.
  const tcase cases[] = {
      {"Min(2.5, 1.5)", in_min_double, true, 2.5, true, 1.5, constant_value, 1.5},
      {"Max(2.5, 1.5)", in_max_double, true, 2.5, true, 1.5, constant_value, 2.5},
      {"Max(x, +Inf)", in_max_double, false, 0, true, inf, constant_value, inf},
      {"Min(x, +Inf)", in_min_double, false, 0, true, inf, copy_of_first, 0},
      {"Min(x, -Inf)", in_min_double, false, 0, true, -inf, constant_value, -inf},
      {"Max(x, -Inf)", in_max_double, false, 0, true, -inf, copy_of_first, 0},
      {"Min(NaN, x)", in_min_double, true, nan, false, 0, copy_of_second, 0},
      {"Max(NaN, 2.0)", in_max_double, true, nan, true, 2.0, copy_of_second, 0},
      {"Min(-Inf, x)", in_min_double, true, -inf, false, 0, constant_value, -inf},
      {"Max(-Inf, x)", in_max_double, true, -inf, false, 0, copy_of_second, 0},
      {"Min(+Inf, x)", in_min_double, true, inf, false, 0, copy_of_second, 0},
      {"Max(+Inf, x)", in_max_double, true, inf, false, 0, constant_value, inf},
      {"Min(1.0, x)", in_min_double, true, 1.0, false, 0, kept, 0},
      {"Max(x, 1.0)", in_max_double, false, 0, true, 1.0, kept, 0},
      {"Min(x, y)", in_min_double, false, 0, false, 0, kept, 0},
      // Equal values and unordered ones give the second.
      {"Min(0.0, -0.0)", in_min_double, true, 0.0, true, -0.0, constant_value, -0.0},
      {"Max(-0.0, 0.0)", in_max_double, true, -0.0, true, 0.0, constant_value, 0.0},
      {"Min(1.0, NaN)", in_min_double, true, 1.0, true, nan, constant_value, nan},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* first = c.first_constant ? real(c.first) : typed_var(s64real_def, 1);
    tnode* second = c.second_constant ? real(c.second) : typed_var(s64real_def, 2);
    // As in the integer test, the operands are duplicated first because they may be freed with the
    // call.
    std::unique_ptr<tnode> copy_first(first->copy_tree());
    std::unique_ptr<tnode> copy_second(second->copy_tree());
    std::unique_ptr<tnode> result = fold(call(c.number, {first, second}, s64real_def));
    switch (c.outcome) {
      case kept:
        EXPECT_EQ(result, nullptr);
        break;
      case constant_value: {
        const trealconstnode* constant = as_real(result.get());
        if (constant == nullptr) break;
        // Comparing bit patterns tells 0.0 from -0.0, which == treats as equal, and lets a NaN
        // match itself, which == never does.
        EXPECT_EQ(bits_of(constant->value), bits_of(c.expected));
        EXPECT_EQ(constant->resultdef, s64real_def);
        break;
      }
      case copy_of_first:
      case copy_of_second:
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(nodes_equal(result.get(),
                                c.outcome == copy_of_first ? copy_first.get() : copy_second.get()));
        break;
    }
  }
}

TEST_F(NinlFoldBitsTest, RealMinMaxConstantsTakeTheCallsType) {
  // Min(x, NaN) makes the folding's own NaN.
  std::unique_ptr<tnode> result = fold(
      call(in_min_double, {typed_var(s64real_def), real(std::nan(""))}, s64real_def));
  // The pattern must be the fixture's folded_nan_bits and not that of the NaN passed in. Two
  // constant operands behave differently: Min(1.0, NaN) above hands on the operand's own bits.
  if (const trealconstnode* constant = as_real(result.get())) {
    EXPECT_EQ(bits_of(constant->value), folded_nan_bits);
  }

  // A Single call rounds the chosen value to Single.
  result = fold(call(in_min_single, {real(0.1), real(1.0)}, s32real_def));
  // 0.1 has no exact binary form, so its nearest Single, widened back, differs from the Double
  // 0.1. The comparison would fail if the value kept its Double precision under a Single type.
  if (const trealconstnode* constant = as_real(result.get())) {
    EXPECT_EQ(constant->value, static_cast<double>(0.1f));
    EXPECT_EQ(constant->resultdef, s32real_def);
  }
}

}  // namespace
