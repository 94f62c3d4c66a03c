/*
 * Checks constant integer arithmetic on Tconstexprint, a value held as 64 bits plus a signed or
 * unsigned form and an overflow flag. Operands come from S, U and overflowed, pass through an
 * operation, and same compares the three fields with an expectation from s or u. Larger tests keep
 * operands and expected results in a table and loop over it. The last test covers conversions that
 * must refuse a value with a numbered internal error.
 */
#include "base/constexp.h"

#include "base/cutils.h"
#include "tests/support/internal_errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace {

constexpr uint64_t two63 = uint64_t{1} << 63;
constexpr uint64_t qword_max = ~uint64_t{0};
constexpr int64_t int64_min = std::numeric_limits<int64_t>::min();
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();

// S and U build operands through the conversion functions, while s and u below fill in the
// expected fields by hand, so an expectation does not depend on the code under test.
Tconstexprint S(int64_t v) { return constexpr_from_int64(v); }
Tconstexprint U(uint64_t v) { return constexpr_from_qword(v); }
Tconstexprint overflowed(Tconstexprint v) {
  v.overflow = true;
  return v;
}

// The expected result: the 64 bits, the form and the overflow flag.
struct texpect {
  uint64_t value;
  bool is_signed;
  bool overflow;
};
// The cast wraps modulo 2^64, so s(-1) holds the same bits as u(qword_max) and only the form tells
// them apart.
texpect s(int64_t v, bool ov = false) { return {static_cast<uint64_t>(v), true, ov}; }
texpect u(uint64_t v, bool ov = false) { return {v, false, ov}; }

::testing::AssertionResult same(const Tconstexprint& r, const texpect& e) {
  // Compares the raw fields instead of calling constexpr_equal, which takes S(5) and U(5) as equal
  // and ignores the overflow flag.
  if (r.value == e.value && r.is_signed == e.is_signed && r.overflow == e.overflow)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << constexpr_to_str(r) << (r.is_signed ? " signed" : " unsigned")
         << (r.overflow ? " overflow" : "") << ", bits " << r.value;
}

using tbinary = Tconstexprint (*)(Tconstexprint, Tconstexprint);

struct tbinarycase {
  const char* what;
  tbinary op;
  Tconstexprint a, b;
  texpect result;
};

}  // namespace

// Not an aggregate, so that Tconstexprint(-1) cannot fill the fields in
// order; a Boolean is no number.
static_assert(!std::is_aggregate_v<Tconstexprint>);
static_assert(!std::is_constructible_v<Tconstexprint, bool>);

// A number given to the constructor keeps its value and takes its form from
// the C++ type; the overflow flag stays clear.
TEST(ConstExprInt, ConstructedFromANumber) {
  EXPECT_TRUE(same(Tconstexprint(), s(0)));
  EXPECT_TRUE(same(Tconstexprint{}, s(0)));
  EXPECT_TRUE(same(Tconstexprint(-1), s(-1)));
  EXPECT_TRUE(same(Tconstexprint(1), s(1)));
  EXPECT_TRUE(same(Tconstexprint(int8_t{-128}), s(-128)));
  EXPECT_TRUE(same(Tconstexprint(int64_min), s(int64_min)));
  // uint8_t would promote to int in arithmetic, yet the expected form is unsigned: the constructor
  // goes by the argument's own type, not by the promoted one.
  EXPECT_TRUE(same(Tconstexprint(uint8_t{255}), u(255)));
  EXPECT_TRUE(same(Tconstexprint(qword_max), u(qword_max)));
  EXPECT_TRUE(same(Tconstexprint(2u), u(2)));
}

TEST(ConstExprInt, BinaryOperationsChooseFormAndOverflow) {
  // Where the true result does not fit, the bits wrap modulo 2^64 and the flag is set: -1 - 2^63
  // lies one below the int64 minimum and wraps to the int64 maximum. Division by zero gives all
  // ones and remainder by zero gives 0, both flagged, with no trap. A shift count outside 0 to 63
  // gives signed zero, even for the unsigned 1 shl 64. -1 shr 60 moves zeros in from the left,
  // which leaves four one bits, 15.
  const tbinarycase cases[] = {
      // Addition.
      {"max int64 + 1", constexpr_add, S(int64_max), S(1), u(two63)},
      {"max qword + 1", constexpr_add, U(qword_max), S(1), s(0, true)},
      {"-1 + max qword", constexpr_add, S(-1), U(qword_max), u(qword_max - 1)},
      {"-10 + 3", constexpr_add, S(-10), S(3), s(-7)},
      {"3 + -10 unsigned", constexpr_add, U(3), S(-10), s(-7)},
      {"min int64 + -1", constexpr_add, S(int64_min), S(-1), s(int64_max, true)},
      {"-5 + -6", constexpr_add, S(-5), S(-6), s(-11)},
      {"2^63 + 2^63 - 1", constexpr_add, U(two63), S(int64_max), u(qword_max)},
      // Subtraction.
      {"min int64 - 1", constexpr_sub, S(int64_min), S(1), s(int64_max, true)},
      {"-1 - 2^63", constexpr_sub, S(-1), U(two63), s(int64_max, true)},
      {"0u - 1u", constexpr_sub, U(0), U(1), s(-1)},
      {"0 - 2^63", constexpr_sub, S(0), U(two63), s(int64_min)},
      {"0 - (2^63 + 1)", constexpr_sub, S(0), U(two63 + 1), s(int64_max, true)},
      {"-1 - -1", constexpr_sub, S(-1), S(-1), s(0)},
      {"5 - -3", constexpr_sub, S(5), S(-3), s(8)},
      {"max int64 - -1", constexpr_sub, S(int64_max), S(-1), u(two63)},
      {"max qword - -1", constexpr_sub, U(qword_max), S(-1), s(0, true)},
      {"max qword - 1", constexpr_sub, U(qword_max), S(1), u(qword_max - 1)},
      // Multiplication.
      {"2^32 * 2^32", constexpr_mul, U(uint64_t{1} << 32), U(uint64_t{1} << 32), s(0, true)},
      {"2^31 * 2^31", constexpr_mul, S(int64_t{1} << 31), S(int64_t{1} << 31), s(int64_t{1} << 62)},
      {"-2^62 * 2", constexpr_mul, S(-(int64_t{1} << 62)), S(2), s(int64_min, true)},
      {"-3 * 4", constexpr_mul, S(-3), S(4), s(-12)},
      {"-3 * -4", constexpr_mul, S(-3), S(-4), s(12)},
      {"2^63 * 1", constexpr_mul, U(two63), S(1), u(two63)},
      {"max qword * 1", constexpr_mul, U(qword_max), S(1), u(qword_max)},
      {"max qword * 2", constexpr_mul, U(qword_max), S(2), u(qword_max - 1, true)},
      // Division and remainder.
      {"-7 div 2", constexpr_div, S(-7), S(2), s(-3)},
      {"-7 mod 2", constexpr_mod, S(-7), S(2), s(-1)},
      {"7 mod -2", constexpr_mod, S(7), S(-2), s(1)},
      {"7 div -2", constexpr_div, S(7), S(-2), s(-3)},
      {"7 div 0", constexpr_div, S(7), S(0), u(qword_max, true)},
      {"7 mod 0", constexpr_mod, S(7), U(0), u(0, true)},
      {"min int64 div -1", constexpr_div, S(int64_min), S(-1), u(two63)},
      {"max qword div -1", constexpr_div, U(qword_max), S(-1), s(1, true)},
      {"max qword div 3", constexpr_div, U(qword_max), U(3), s(0x5555555555555555)},
      {"max qword mod 10", constexpr_mod, U(qword_max), S(10), s(5)},
      // An operand's overflow is sticky.
      {"overflow + 1", constexpr_add, overflowed(S(1)), S(1), s(2, true)},
      {"1 * overflow", constexpr_mul, S(1), overflowed(S(3)), s(3, true)},
      {"overflow mod 2", constexpr_mod, overflowed(S(7)), S(2), s(1, true)},
      // Bitwise operations: signed when either operand is; overflow dropped.
      {"-1 and 255u", constexpr_and, S(-1), U(255), s(255)},
      {"1u or 2u", constexpr_or, U(1), U(2), u(3)},
      {"-1 xor 1", constexpr_xor, S(-1), S(1), s(-2)},
      {"overflow and 1", constexpr_and, overflowed(U(3)), U(1), u(1)},
      // Shifts keep the left operand's form.
      {"1 shl 64", constexpr_shl, U(1), S(64), s(0)},
      {"1 shl -1", constexpr_shl, S(1), S(-1), s(0)},
      {"1u shl 63", constexpr_shl, U(1), S(63), u(two63)},
      {"-1 shr 60", constexpr_shr, S(-1), S(60), s(15)},
      {"overflow shr 1", constexpr_shr, overflowed(S(8)), S(1), s(4)},
  };
  for (const tbinarycase& c : cases) EXPECT_TRUE(same(c.op(c.a, c.b), c.result)) << c.what;
}

// The result is signed when it fits: unsigned 2^63 becomes the int64 minimum, while 2^63 + 1 has
// no signed negative and wraps to the int64 maximum with the flag set. The int64 minimum goes the
// other way, to unsigned 2^63 without overflow.
TEST(ConstExprInt, Negation) {
  struct tcase {
    Tconstexprint a;
    texpect result;
  };
  const tcase cases[] = {
      {U(two63), s(int64_min)},
      {U(two63 + 1), s(int64_max, true)},
      {S(int64_min), u(two63)},
      {S(0), s(0)},
      {U(0), s(0)},
      {S(5), s(-5)},
      {S(-5), s(5)},
      {overflowed(S(5)), s(-5, true)},
  };
  for (const tcase& c : cases) EXPECT_TRUE(same(constexpr_neg(c.a), c.result)) << c.a.value;
}

// Order follows the mathematical value: S(-1) and U(qword_max) share their bits, yet the first is
// less and they are not equal. The overflow flag plays no part, as the last row shows.
TEST(ConstExprInt, ComparisonsTreatBothFormsAlike) {
  struct tcase {
    Tconstexprint a, b;
    bool equal, less;
  };
  const tcase cases[] = {
      {S(-1), U(0), false, true},
      {U(qword_max), S(-1), false, false},
      {S(5), U(5), true, false},
      {S(-1), U(qword_max), false, true},
      {S(-2), S(-1), false, true},
      {S(-1), S(-2), false, false},
      {S(int64_min), S(int64_max), false, true},
      {U(two63), U(two63 + 1), false, true},
      {S(int64_max), U(two63), false, true},
      {overflowed(S(3)), S(3), true, false},
  };
  for (const tcase& c : cases) {
    const std::string what = constexpr_to_str(c.a) + " vs " + constexpr_to_str(c.b);
    EXPECT_EQ(constexpr_equal(c.a, c.b), c.equal) << what;
    EXPECT_EQ(constexpr_less(c.a, c.b), c.less) << what;
    // Two expected answers cover five predicates: greater is less with the operands swapped,
    // greater-or-equal is the negation of less, and less-or-equal joins less and equal.
    EXPECT_EQ(constexpr_greater(c.b, c.a), c.less) << what;
    EXPECT_EQ(constexpr_greater_equal(c.a, c.b), !c.less) << what;
    EXPECT_EQ(constexpr_less_equal(c.a, c.b), c.less || c.equal) << what;
  }
}

TEST(ConstExprInt, MinAndMaxKeepTheChosenOperand) {
  EXPECT_TRUE(same(min_constexpr(S(-1), U(qword_max)), s(-1)));
  EXPECT_TRUE(same(max_constexpr(S(-1), U(qword_max)), u(qword_max)));
  // Equal values: the first operand wins in both.
  EXPECT_TRUE(same(min_constexpr(U(5), S(5)), u(5)));
  EXPECT_TRUE(same(max_constexpr(S(5), U(5)), s(5)));
}

TEST(ConstExprInt, ConversionsAndText) {
  uint64_t magnitude = 0;
  // The return value tells whether the number was negative. The magnitude goes into an unsigned
  // variable because that of the int64 minimum, 2^63, exceeds int64.
  EXPECT_TRUE(constexpr_magnitude(S(int64_min), magnitude));
  EXPECT_EQ(magnitude, two63);
  EXPECT_FALSE(constexpr_magnitude(U(qword_max), magnitude));
  EXPECT_EQ(magnitude, qword_max);

  EXPECT_EQ(constexpr_to_qword(U(qword_max)), qword_max);
  EXPECT_EQ(constexpr_to_qword(S(7)), 7u);
  EXPECT_EQ(constexpr_to_int64(S(int64_min)), int64_min);
  EXPECT_EQ(constexpr_to_int64(U(int64_max)), int64_max);

  // The double literal itself rounds to 2^64, so the conversion is expected to give the rounded
  // value.
  EXPECT_EQ(constexpr_to_real(U(qword_max)), 18446744073709551615.0);
  EXPECT_EQ(constexpr_to_real(S(-5)), -5.0);
  EXPECT_EQ(constexpr_real_div(S(-7), S(2)), -3.5);
  EXPECT_TRUE(std::isinf(constexpr_real_div(S(1), S(0))));

  EXPECT_EQ(constexpr_to_str(S(int64_min)), "-9223372036854775808");
  EXPECT_EQ(constexpr_to_str(U(qword_max)), "18446744073709551615");
  EXPECT_EQ(constexpr_to_str(overflowed(S(-3))), "-3");
}

TEST(ConstExprInt, PowersOfTwo) {
  struct tcase {
    Tconstexprint v;
    // exact asks whether the value itself is a power of two, magnitude whether its absolute value
    // is: -8 fails the first and gives exponent 3 in the second. The int64 minimum is expected to
    // fail both, although unsigned 2^63 passes with 63.
    bool exact, magnitude;
    int32_t exponent;
  };
  const tcase cases[] = {
      {U(two63), true, true, 63},
      {U(two63 + 1), false, false, 0},
      {U(1), true, true, 0},
      {S(8), true, true, 3},
      {S(-8), false, true, 3},
      {S(int64_min), false, false, 0},
      {S(0), false, false, 0},
      {S(12), false, false, 0},
      {S(-12), false, false, 0},
  };
  for (const tcase& c : cases) {
    // No row expects -1, so an exponent left unwritten is noticed, also for the value 1, whose
    // exponent is 0.
    int32_t exponent = -1;
    EXPECT_EQ(test_power_of_two_const(c.v, exponent), c.exact) << constexpr_to_str(c.v);
    if (c.exact) {
      EXPECT_EQ(exponent, c.exponent) << constexpr_to_str(c.v);
    }
    exponent = -1;
    EXPECT_EQ(magnitude_is_power_of_two(c.v, exponent), c.magnitude) << constexpr_to_str(c.v);
    if (c.magnitude) {
      EXPECT_EQ(exponent, c.exponent) << constexpr_to_str(c.v);
    }
  }
}

namespace {

// Internal errors surface as a recorded code instead of ending the process.
using ConstExprIntInternalError = ::testing::Test;

}  // namespace

// The number tells which check refused: constexpr_to_qword separates overflow from a negative
// value, constexpr_to_int64 separates overflow from a value too large, and the real conversions
// share one number. constexpr_real_div gets its bad operand second, so the divisor is examined
// too.
TEST_F(ConstExprIntInternalError, ConversionsOutOfTheTypeRefuseBadValues) {
  expect_internal_error(200706091, [] { constexpr_to_qword(overflowed(U(1))); });
  expect_internal_error(200706092, [] { constexpr_to_qword(S(-1)); });
  expect_internal_error(200706093, [] { constexpr_to_int64(overflowed(S(1))); });
  expect_internal_error(200706094, [] { constexpr_to_int64(U(two63)); });
  expect_internal_error(200706095, [] { constexpr_to_real(overflowed(S(1))); });
  expect_internal_error(200706095, [] { constexpr_real_value(overflowed(S(1))); });
  expect_internal_error(200706095, [] { constexpr_real_div(S(1), overflowed(S(2))); });
  // Overflow is tested before the sign.
  expect_internal_error(200706091, [] { constexpr_to_qword(overflowed(S(-1))); });
  // Values in range raise nothing.
  EXPECT_EQ(internal_error_of([] { constexpr_to_int64(U(int64_max)); }), 0);
  // U(int64_max) above lies one below the refused U(two63), and here all 64 bits are in use; 0
  // stands for no error.
  EXPECT_EQ(internal_error_of([] { constexpr_to_qword(U(qword_max)); }), 0);
}
