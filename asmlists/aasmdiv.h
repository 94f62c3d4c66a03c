#ifndef ZEK_ASMLISTS_AASMDIV_H
#define ZEK_ASMLISTS_AASMDIV_H

// Division by constants: the magic multipliers and shifts with which the
// code generator replaces a division of an n-bit value (n = 1 .. 64,
// passed as `bits`) by a constant with a multiplication.
//
// Signed: h := high n bits of the signed 2n-bit product multiplier × n;
// h += n when d > 0 and the multiplier is negative, h -= n when d < 0 and
// it is positive; h := h shifted right arithmetically by shift; the
// quotient is h + 1 when h is negative, else h.
//
// Unsigned: h := high n bits of multiplier × n; the quotient is h shifted
// right by shift, or with `add` (((n − h) shr 1) + h) shr (shift − 1).

#include <cstdint>

struct tsigneddivisionmagic {
  int64_t multiplier;
  uint8_t shift;
};

struct tunsigneddivisionmagic {
  uint64_t multiplier;
  bool add;
  uint8_t shift;
};

struct tmultiplicativeinverse {
  uint64_t reciprocal;
  uint8_t shift;
};

// Internal error 2022081801 for a divisor of -1, 0 or 1.
tsigneddivisionmagic compute_signed_division_magic(uint8_t bits, int64_t divisor);
inline constexpr int32_t ie_division_magic_divisor = 2022081801;
// The divisor must not be 0.  For 1 the answer (add set, shift 0) cannot
// be used by the quotient formula; a divisor of 1 is not asked for.
tunsigneddivisionmagic compute_unsigned_division_magic(uint8_t bits, uint64_t divisor);
// For d = odd × 2^shift: (n shr shift) × reciprocal modulo 2^bits is n / d
// whenever d divides n.  Internal error 2021091001 for 0; for a power of
// two the reciprocal is 0.
tmultiplicativeinverse compute_multiplicative_inverse(uint8_t bits, uint64_t divisor);
// The register allocator raises the same number on purpose (ie_rg_spill_helper_uncoloured).
inline constexpr int32_t ie_multiplicative_inverse_zero = 2021091001;

#endif
