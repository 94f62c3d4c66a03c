// The magic numbers of division by invariant integers.  All arithmetic is
// on unsigned 64-bit values and wraps modulo 2^64.

#include "asmlists/aasmdiv.h"

#include <bit>

#include "base/verbose.h"

// Searches for the smallest p, from n up, at which 2^p exceeds anc × (ad − 2^p mod ad); the
// multiplier is 2^p / ad rounded up. For n = 8 and divisor 7, anc is 125 and the loop stops at p =
// 10 with q2 = 146, giving 147, returned as −109, and shift 2.
tsigneddivisionmagic compute_signed_division_magic(uint8_t bits, int64_t divisor) {
  if (divisor >= -1 && divisor <= 1) report_internal_error(ie_division_magic_divisor);
  const uint64_t d = static_cast<uint64_t>(divisor);
  const uint64_t two = uint64_t{1} << (bits - 1);
  const uint64_t ad = divisor < 0 ? uint64_t{0} - d : d;
  // Bit n-1 of the divisor: 1 for a negative divisor within the n-bit range.
  const uint64_t t = two + ((d >> (bits - 1)) & 1);
  const uint64_t anc = t - 1 - t % ad;
  uint32_t p = bits - 1;
  uint64_t q1 = two / anc;
  uint64_t r1 = two - q1 * anc;
  uint64_t q2 = two / ad;
  uint64_t r2 = two - q2 * ad;
  uint64_t delta;
  // Doubling keeps 2^p = q1 × anc + r1 = q2 × ad + r2 without forming 2^p, which may not fit in 64
  // bits.
  do {
    ++p;
    q1 *= 2;
    r1 *= 2;
    if (r1 >= anc) {
      ++q1;
      r1 -= anc;
    }
    q2 *= 2;
    r2 *= 2;
    if (r2 >= ad) {
      ++q2;
      r2 -= ad;
    }
    delta = ad - r2;
  } while (q1 < delta || (q1 == delta && r1 == 0));
  uint64_t multiplier = q2 + 1;
  if (bits < 64) {
    // Sign-extended from its low n bits.
    const uint32_t unused = 64 - bits;
    multiplier = static_cast<uint64_t>(static_cast<int64_t>(multiplier << unused) >> unused);
  }
  if (divisor < 0) multiplier = uint64_t{0} - multiplier;
  return {static_cast<int64_t>(multiplier), static_cast<uint8_t>(p - bits)};
}

// For n = 8 and d = 7 the loop ends at p = 11 with q2 = 292. The multiplier 293 needs nine bits,
// so its low eight, 37, are returned with add set and shift 3.
tunsigneddivisionmagic compute_unsigned_division_magic(uint8_t bits, uint64_t d) {
  const uint64_t two = uint64_t{1} << (bits - 1);
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  bool add = false;
  const uint64_t nc = mask;
  uint32_t p = bits - 1;
  uint64_t q1 = two / nc;
  uint64_t r1 = two - q1 * nc;
  uint64_t q2 = (two - 1) / d;
  uint64_t r2 = (two - 1) - q2 * d;
  uint64_t delta;
  do {
    ++p;
    // Tests 2 × r1 >= nc without doubling first, which could wrap when n is 64.
    if (r1 >= nc - r1) {
      q1 = 2 * q1 + 1;
      r1 = 2 * r1 - nc;
    } else {
      q1 = 2 * q1;
      r1 = 2 * r1;
    }
    if (r2 + 1 >= d - r2) {
      if (q2 >= two - 1) add = true;
      q2 = 2 * q2 + 1;
      r2 = 2 * r2 + 1 - d;
    } else {
      if (q2 >= two) add = true;
      q2 = 2 * q2;
      r2 = 2 * r2 + 1;
    }
    delta = d - 1 - r2;
  } while (p < 2u * bits && (q1 < delta || (q1 == delta && r1 == 0)));
  return {(q2 + 1) & mask, add, static_cast<uint8_t>(p - bits)};
}

// Euclid's algorithm modulo 2^n on the odd part of d. For n = 8 and d = 6 the shift is 1 and the
// reciprocal of 3 is 171, as 3 × 171 = 2 × 256 + 1.
tmultiplicativeinverse compute_multiplicative_inverse(uint8_t bits, uint64_t d) {
  if (d == 0) report_internal_error(ie_multiplicative_inverse_zero);
  uint64_t a = bits == 64 ? 0 : uint64_t{1} << bits;
  const uint64_t mask = a - 1;
  uint64_t prev = mask;
  const auto shift = static_cast<uint8_t>(std::countr_zero(d));
  d >>= shift;
  // With a = 2^n − d and prev = −1 the first step is already done, so 2^64 itself is never needed.
  a -= d;
  uint64_t reciprocal = 1;
  do {
    const uint64_t q = a / d;
    const uint64_t r = (a - q * d) & mask;
    a = d;
    d = r;
    const uint64_t t = (prev - reciprocal * q) & mask;
    prev = reciprocal;
    reciprocal = t;
  } while (d > 1);
  return {reciprocal, shift};
}
