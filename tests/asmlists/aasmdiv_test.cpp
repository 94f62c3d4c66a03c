// Division by constants: the magic numbers are checked against known ones
// and, through the quotient formulas the code generator uses, against
// ordinary division for the dividends where rounding and overflow go wrong.

#include "asmlists/aasmdiv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/internal_errors.h"

namespace {

using int128 = __int128;
using uint128 = unsigned __int128;

// The quotient of an n-bit signed dividend as the code generator forms it.
int64_t signed_quotient(uint8_t bits, int64_t divisor, const tsigneddivisionmagic& magic,
                        int64_t n) {
  // Takes the high half of multiplier times n, corrects it where the multiplier's sign differs
  // from the divisor's, shifts, and rounds toward zero. The multiplier for 7 is 0x92492493, which
  // is -1840700269 when signed. For n = 7 the high half is -3, adding n gives 4, and 4 >> 2 is the
  // quotient 1.
  int64_t h;
  if (bits == 32) {
    const auto m = static_cast<int32_t>(magic.multiplier);
    h = static_cast<int32_t>((static_cast<int64_t>(m) * n) >> 32);
    // A negative multiplier for a positive divisor stands for itself plus 2^32, and the missing
    // 2^32 * n is one n in the high half. The next line is the mirror case for negative divisors.
    if (divisor > 0 && m < 0) h = static_cast<int32_t>(h + n);
    if (divisor < 0 && m > 0) h = static_cast<int32_t>(h - n);
  } else {
    // Two 64-bit factors need a 128-bit product before the high half can be taken.
    h = static_cast<int64_t>((static_cast<int128>(magic.multiplier) * n) >> 64);
    // Wrapping, as the machine adds.
    const auto un = static_cast<uint64_t>(n);
    const auto uh = static_cast<uint64_t>(h);
    if (divisor > 0 && magic.multiplier < 0) h = static_cast<int64_t>(uh + un);
    if (divisor < 0 && magic.multiplier > 0) h = static_cast<int64_t>(uh - un);
  }
  h >>= magic.shift;
  // The arithmetic shift rounds down while division truncates, so a negative result needs one
  // more. For -7 / 7 the high half 2 becomes -5, shifts to -2 and ends as -1.
  return h < 0 ? h + 1 : h;
}

// When add is set, the real multiplier is 2^bits larger than the stored one, so the quotient needs
// n + h, which may not fit in the word. Halving n - h before adding h gives (n + h) / 2 without
// overflow, and the final shift is one smaller. For 14 / 7, h is 2, the halved sum is 8, and 8 >>
// 2 is 2. A shift of 0 would make that last count negative.
uint64_t unsigned_quotient(uint8_t bits, const tunsigneddivisionmagic& magic, uint64_t n) {
  const uint64_t h =
      bits == 32 ? (magic.multiplier * n) >> 32
                 : static_cast<uint64_t>((static_cast<uint128>(magic.multiplier) * n) >> 64);
  if (!magic.add) return h >> magic.shift;
  return (((n - h) >> 1) + h) >> (magic.shift - 1);
}

TEST(DivisionMagic, KnownNumbersAt32Bits) {
  const tsigneddivisionmagic by3 = compute_signed_division_magic(32, 3);
  EXPECT_EQ(static_cast<uint32_t>(by3.multiplier), 0x55555556u);
  EXPECT_EQ(by3.shift, 0);
  const tsigneddivisionmagic by7 = compute_signed_division_magic(32, 7);
  EXPECT_EQ(static_cast<uint32_t>(by7.multiplier), 0x92492493u);
  EXPECT_LT(by7.multiplier, 0);  // sign-extended from 32 bits
  EXPECT_EQ(by7.shift, 2);
  const tsigneddivisionmagic by_minus7 = compute_signed_division_magic(32, -7);
  // Negating the divisor negates the multiplier and keeps the shift. This one is positive, so
  // signed_quotient takes its subtracting branch.
  EXPECT_EQ(by_minus7.multiplier, -by7.multiplier);
  EXPECT_EQ(by_minus7.shift, 2);

  // 2^35 / 7 rounded up is 0x124924925, one bit too wide for 32 bits, hence the add flag. For 10
  // the same power gives 0xCCCCCCCD, which fits.
  const tunsigneddivisionmagic u7 = compute_unsigned_division_magic(32, 7);
  EXPECT_EQ(u7.multiplier, 0x24924925u);
  EXPECT_TRUE(u7.add);
  EXPECT_EQ(u7.shift, 3);
  const tunsigneddivisionmagic u10 = compute_unsigned_division_magic(32, 10);
  EXPECT_EQ(u10.multiplier, 0xCCCCCCCDu);
  EXPECT_FALSE(u10.add);
  EXPECT_EQ(u10.shift, 3);
  // A divisor of 1 gives the pair the quotient formula cannot use.
  const tunsigneddivisionmagic u1 = compute_unsigned_division_magic(32, 1);
  EXPECT_TRUE(u1.add);
  EXPECT_EQ(u1.shift, 0);
}

TEST(DivisionMagic, QuotientsEqualOrdinaryDivision) {
  for (uint8_t bits : {uint8_t{32}, uint8_t{64}}) {
    SCOPED_TRACE(static_cast<int>(bits));
    const int64_t min = bits == 32 ? std::numeric_limits<int32_t>::min()
                                   : std::numeric_limits<int64_t>::min();
    const int64_t max = bits == 32 ? std::numeric_limits<int32_t>::max()
                                   : std::numeric_limits<int64_t>::max();
    const uint64_t umax = bits == 32 ? std::numeric_limits<uint32_t>::max()
                                     : std::numeric_limits<uint64_t>::max();
    std::vector<int64_t> divisors = {2, 3, 5, 6, 7, 9, 10, 11, 12, 25, 100, 125, 641, 1000,
                                     1 << 16, 65537, 1000000007, max / 3, max - 1, max};
    const std::size_t positive = divisors.size();
    // The bound is the size taken beforehand, because the loop itself makes the vector grow.
    for (std::size_t i = 0; i < positive; ++i) divisors.push_back(-divisors[i]);
    // Added apart from the loop, since the minimum is not the negation of any positive value of
    // its width.
    divisors.push_back(min);
    divisors.push_back(min + 1);

    for (int64_t d : divisors) {
      SCOPED_TRACE(d);
      const tsigneddivisionmagic magic = compute_signed_division_magic(bits, d);
      // Negating the 64-bit minimum would overflow, so max takes its place as the magnitude.
      const int64_t ad = d == min ? max : (d < 0 ? -d : d);
      for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{-1}, min, min + 1, max, max - 1, ad,
                        ad - 1, -ad, 1 - ad, int64_t{12345}, int64_t{-12345}}) {
        // The plain division cannot overflow here, since -1 is not among the divisors.
        ASSERT_EQ(signed_quotient(bits, d, magic, n), n / d) << n;
      }
    }

    std::vector<uint64_t> udivisors = {2, 3, 5, 6, 7, 10, 14, 641, 1u << 16, 0x80000000u,
                                       umax / 3, umax - 1, umax};
    for (int k = 1; k < bits; k += 7) udivisors.push_back(uint64_t{1} << k);
    for (uint64_t d : udivisors) {
      SCOPED_TRACE(d);
      const tunsigneddivisionmagic magic = compute_unsigned_division_magic(bits, d);
      for (uint64_t n : {uint64_t{0}, uint64_t{1}, umax, umax - 1, umax / 2, umax / 2 + 1, d,
                         d - 1, d + 1, uint64_t{1000000}}) {
        // With d equal to umax, d + 1 is 2^32 at 32 bits, no valid dividend, and is skipped. At 64
        // bits it wraps to 0 and is checked as such.
        if (n > umax) continue;
        ASSERT_EQ(unsigned_quotient(bits, magic, n), n / d) << n;
      }
    }
  }
}

// Unlike the unsigned routine, which answers for a divisor of 1, the signed one must raise the
// internal error.
TEST(DivisionMagic, SignedDivisorsMinusOneToOneAreRefused) {
  for (int64_t d : {-1, 0, 1})
    expect_internal_error(ie_division_magic_divisor, [&] { compute_signed_division_magic(32, d); });
}

TEST(DivisionMagic, MultiplicativeInverse) {
  for (uint8_t bits : {uint8_t{32}, uint8_t{64}}) {
    // Shifting a 64-bit value by 64 is undefined, so the full mask is written out separately.
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    for (uint64_t d : {uint64_t{3}, uint64_t{5}, uint64_t{7}, uint64_t{641}, uint64_t{0xFFFFFFFF},
                       mask}) {
      const tmultiplicativeinverse inverse = compute_multiplicative_inverse(bits, d);
      EXPECT_EQ(inverse.shift, 0);
      EXPECT_EQ((inverse.reciprocal * d) & mask, 1u) << d;
      // Exact division by it.
      const uint64_t n = (d * 12345) & mask;
      // The product may have wrapped. At 32 bits, 0xFFFFFFFF * 12345 masks to 4294954951, whose
      // plain quotient is 0, so it is no longer an exact multiple to check.
      if (n / d == 12345) {
        EXPECT_EQ((n * inverse.reciprocal) & mask, 12345u);
      }
    }
  }
  // An even divisor: the shift of its power of two and the inverse of its
  // odd part.
  const tmultiplicativeinverse six = compute_multiplicative_inverse(32, 6);
  EXPECT_EQ(six.shift, 1);
  EXPECT_EQ(six.reciprocal, compute_multiplicative_inverse(32, 3).reciprocal);
  // Shifting first leaves 300, and 300 times the inverse of 3 is 100 modulo 2^32. This works only
  // because 600 is an exact multiple of 6.
  EXPECT_EQ(((600 >> six.shift) * six.reciprocal) & 0xFFFFFFFF, 100u);
  // A power of two has no odd part to invert.
  EXPECT_EQ(compute_multiplicative_inverse(32, 8).reciprocal, 0u);
  EXPECT_EQ(compute_multiplicative_inverse(32, 8).shift, 3);
  expect_internal_error(ie_multiplicative_inverse_zero,
                        [] { compute_multiplicative_inverse(32, 0); });
}

}  // namespace
