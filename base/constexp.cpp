/*
 * Computes on raw 64-bit patterns modulo 2^64 and works out separately how the wrapped pattern is
 * to be read and whether it is still exact. Addition and subtraction choose their rule by the
 * signs of the operands, while multiplication, division and remainder work on magnitudes and put
 * the sign back at the end. A non-negative result below 2^63 takes the signed form and a larger
 * one the unsigned form. Arithmetic passes the overflow flag along, so calls can be chained and
 * the flag looked at once; the conversions to C++ numbers are where it gets reported. No state is
 * kept between calls.
 */
#include "base/constexp.h"

#include "base/cutils.h"

namespace {

// 2^63 is both the first number that needs the unsigned form and the bit pattern of -2^63, so it
// is the boundary in most range checks below.
constexpr uint64_t top_bit = uint64_t{1} << 63;

// Tests only the top bit, which makes it the chooser of the result form: a pattern below 2^63 can
// be signed, a higher one would turn negative if it were.
inline bool int64_reading_non_negative(uint64_t bits) { return static_cast<int64_t>(bits) >= 0; }

// The result of a two-operand operation starts with the operands' overflow.
inline Tconstexprint result_of(Tconstexprint a, Tconstexprint b) {
  Tconstexprint r;
  r.overflow = a.overflow || b.overflow;
  return r;
}

// Quotient and remainder share everything except the result's magnitude and
// which operands decide its sign.
Tconstexprint divide(Tconstexprint a, Tconstexprint b, bool remainder) {
  Tconstexprint r = result_of(a, b);
  if (b.value == 0) {
    r.overflow = true;
    r.is_signed = false;
    r.value = remainder ? 0 : ~uint64_t{0};
    return r;
  }
  uint64_t ma, mb;
  const bool a_negative = constexpr_magnitude(a, ma);
  const bool b_negative = constexpr_magnitude(b, mb);
  // With a = -7 and b = 2 the magnitudes 7 and 2 give quotient 3 and remainder 1, which become -3
  // and -1 because a is negative. For 7 and -2 the quotient is again -3, but the remainder stays
  // 1.
  const uint64_t m = remainder ? ma % mb : ma / mb;
  const bool negative = remainder ? a_negative : a_negative != b_negative;
  if (negative) {
    r.is_signed = true;
    r.value = 0 - m;
    // A magnitude above 2^63 has no negative counterpart.
    if (static_cast<int64_t>(r.value) > 0) r.overflow = true;
  } else {
    r.is_signed = int64_reading_non_negative(m);
    r.value = m;
  }
  return r;
}

}  // namespace

Tconstexprint constexpr_from_qword(uint64_t value) {
  Tconstexprint r;
  r.is_signed = false;
  r.value = value;
  return r;
}

Tconstexprint constexpr_from_int64(int64_t value) {
  Tconstexprint r;
  r.is_signed = true;
  r.value = static_cast<uint64_t>(value);
  return r;
}

uint64_t constexpr_to_qword(Tconstexprint v) {
  if (v.overflow) {
    internal_error_proc(ie_constexpr_qword_overflow);
    return 0;
  }
  if (constexpr_is_negative(v)) {
    internal_error_proc(ie_constexpr_qword_negative);
    return 0;
  }
  return v.value;
}

int64_t constexpr_to_int64(Tconstexprint v) {
  if (v.overflow) {
    internal_error_proc(ie_constexpr_int64_overflow);
    return 0;
  }
  // Signed values need no check, since their pattern already is an int64. Only an unsigned one
  // from 2^63 up would come out negative.
  if (!v.is_signed && v.value >= top_bit) {
    internal_error_proc(ie_constexpr_int64_too_large);
    return 0;
  }
  return v.svalue();
}

double constexpr_to_real(Tconstexprint v) { return constexpr_real_value(v); }

double constexpr_real_value(const Tconstexprint& v) {
  if (v.overflow) {
    internal_error_proc(ie_constexpr_real_overflow);
    return 0.0;
  }
  // The form has to be chosen before the cast: the pattern of all ones is -1.0 when signed and
  // about 1.8e19 when unsigned. Magnitudes above 2^53 may be rounded.
  if (v.is_signed) return static_cast<double>(v.svalue());
  return static_cast<double>(v.value);
}

std::string constexpr_to_str(Tconstexprint v) {
  return v.is_signed ? std::to_string(v.svalue()) : std::to_string(v.value);
}

bool constexpr_is_negative(Tconstexprint v) { return v.is_signed && v.svalue() < 0; }

bool constexpr_magnitude(Tconstexprint v, uint64_t& magnitude) {
  if (constexpr_is_negative(v)) {
    magnitude = 0 - v.value;  // wraps to 2^63 for -2^63
    return true;
  }
  magnitude = v.value;
  return false;
}

Tconstexprint constexpr_add(Tconstexprint a, Tconstexprint b) {
  Tconstexprint r = result_of(a, b);
  const uint64_t s = a.value + b.value;
  const bool a_negative = constexpr_is_negative(a);
  const bool b_negative = constexpr_is_negative(b);
  if (a_negative != b_negative) {
    // The exact sum always fits; it needs the unsigned form only at 2^63 and
    // above, which takes a non-negative operand with its top bit set.
    r.is_signed = int64_reading_non_negative(s) || ((a.value ^ b.value) & top_bit) != 0;
  } else if (a_negative) {
    r.is_signed = true;
    if (int64_reading_non_negative(s)) r.overflow = true;  // below -2^63
  } else {
    if (s < a.value) r.overflow = true;  // carry: above 2^64 - 1
    r.is_signed = int64_reading_non_negative(s);
  }
  r.value = s;
  return r;
}

Tconstexprint constexpr_sub(Tconstexprint a, Tconstexprint b) {
  Tconstexprint r = result_of(a, b);
  // The wrapped difference is the right pattern whenever the exact one is representable; the
  // branches below only decide its form and the flag. For example 3 - 5 gives 2^64 - 2, which is
  // read as -2.
  const uint64_t d = a.value - b.value;
  const bool a_negative = constexpr_is_negative(a);
  const bool b_negative = constexpr_is_negative(b);
  if (a_negative && b_negative) {
    r.is_signed = true;
  } else if (a_negative) {
    r.is_signed = true;
    // The first test cannot be left out: -2^63 - 2^63 wraps to 0, but -1 - (2^64 - 1) wraps to 0
    // as well, and larger operands can wrap back to a negative reading that the second test would
    // accept.
    if (b.value >= top_bit || int64_reading_non_negative(d)) r.overflow = true;
  } else if (b_negative) {
    // a + |b|: overflow when that addition carries.
    if (d < a.value) r.overflow = true;
    r.is_signed = int64_reading_non_negative(d);
  } else if (a.value < b.value) {
    r.is_signed = true;
    if (int64_reading_non_negative(d)) r.overflow = true;  // below -2^63
  } else {
    r.is_signed = int64_reading_non_negative(d);
  }
  r.value = d;
  return r;
}

Tconstexprint constexpr_neg(Tconstexprint a) {
  Tconstexprint r;
  r.overflow = a.overflow;
  r.value = 0 - a.value;
  if (constexpr_is_negative(a)) {
    // -(-2^63) = 2^63 exists only in the unsigned form.
    r.is_signed = a.value != top_bit;
  } else {
    r.is_signed = true;
    // Only magnitudes up to 2^63 have a negative counterpart.
    if (r.svalue() > 0) r.overflow = true;
  }
  return r;
}

Tconstexprint constexpr_mul(Tconstexprint a, Tconstexprint b) {
  Tconstexprint r = result_of(a, b);
  uint64_t ma, mb;
  const bool negative = constexpr_magnitude(a, ma) != constexpr_magnitude(b, mb);
  const uint64_t m = ma * mb;
  constexpr uint64_t half_range = uint64_t{1} << 32;
  // Two factors below 2^32 cannot exceed 64 bits, so the division is skipped for them. Otherwise
  // the product is too large exactly when ma exceeds the quotient of 2^64 - 1 and mb; the zero
  // test protects that division.
  if ((ma >= half_range || mb >= half_range) && mb != 0 && ~uint64_t{0} / mb < ma)
    r.overflow = true;
  if (negative) {
    r.is_signed = true;
    r.value = 0 - m;
    // A magnitude of 2^63 or more is flagged, -2^63 included.
    if (static_cast<int64_t>(m) < 0) r.overflow = true;
  } else {
    r.is_signed = int64_reading_non_negative(m);
    r.value = m;
  }
  return r;
}

Tconstexprint constexpr_div(Tconstexprint a, Tconstexprint b) { return divide(a, b, false); }

Tconstexprint constexpr_mod(Tconstexprint a, Tconstexprint b) { return divide(a, b, true); }

double constexpr_real_div(Tconstexprint a, Tconstexprint b) {
  // Both operands are converted first, so 7 / 2 gives 3.5. An overflowed operand is reported and
  // then counts as 0.0.
  return constexpr_real_value(a) / constexpr_real_value(b);
}

Tconstexprint constexpr_and(Tconstexprint a, Tconstexprint b) {
  Tconstexprint r;
  // One signed operand makes the result signed. The pattern of all ones therefore reads as -1 if
  // either side was signed and as 2^64 - 1 only if both were unsigned.
  r.is_signed = a.is_signed || b.is_signed;
  r.value = a.value & b.value;
  return r;
}

Tconstexprint constexpr_or(Tconstexprint a, Tconstexprint b) {
  Tconstexprint r;
  r.is_signed = a.is_signed || b.is_signed;
  r.value = a.value | b.value;
  return r;
}

Tconstexprint constexpr_xor(Tconstexprint a, Tconstexprint b) {
  Tconstexprint r;
  r.is_signed = a.is_signed || b.is_signed;
  r.value = a.value ^ b.value;
  return r;
}

Tconstexprint constexpr_shl(Tconstexprint a, Tconstexprint count) {
  Tconstexprint r;
  // C++ leaves a shift by 64 or more undefined, hence the early return. The count is compared as a
  // raw pattern, so a negative count such as -1 is huge and gives 0 too.
  if (count.value >= 64) return r;  // 0, signed
  // The form is kept and lost bits are not flagged: signed 1 shifted by 63 reads as -2^63.
  r.is_signed = a.is_signed;
  r.value = a.value << count.value;
  return r;
}

Tconstexprint constexpr_shr(Tconstexprint a, Tconstexprint count) {
  Tconstexprint r;
  if (count.value >= 64) return r;  // 0, signed
  r.is_signed = a.is_signed;
  // Zeros come in from the left, so -8 shifted by 1 gives 2^63 - 4, not -4.
  r.value = a.value >> count.value;
  return r;
}

bool constexpr_equal(Tconstexprint a, Tconstexprint b) {
  // Equal patterns are not enough, because -1 and 2^64 - 1 share one. Signed 5 and unsigned 5 do
  // count as equal.
  return a.value == b.value && constexpr_is_negative(a) == constexpr_is_negative(b);
}

bool constexpr_less(Tconstexprint a, Tconstexprint b) {
  // Among negative numbers the patterns keep the numeric order: -2 is 2^64 - 2 and -1 is 2^64 - 1,
  // so an unsigned comparison serves both branches once the signs are settled.
  if (constexpr_is_negative(b)) return constexpr_is_negative(a) && a.value < b.value;
  return constexpr_is_negative(a) || a.value < b.value;
}

bool constexpr_greater(Tconstexprint a, Tconstexprint b) { return constexpr_less(b, a); }

bool constexpr_greater_equal(Tconstexprint a, Tconstexprint b) { return !constexpr_less(a, b); }

bool constexpr_less_equal(Tconstexprint a, Tconstexprint b) { return !constexpr_less(b, a); }

Tconstexprint min_constexpr(Tconstexprint a, Tconstexprint b) {
  // On a tie a is returned, which matters when the two equal numbers differ in form or overflow
  // flag. max_constexpr does the same.
  return constexpr_less_equal(a, b) ? a : b;
}

Tconstexprint max_constexpr(Tconstexprint a, Tconstexprint b) {
  return constexpr_greater_equal(a, b) ? a : b;
}

bool test_power_of_two_const(Tconstexprint value, int32_t& exponent) {
  if (!value.is_signed && value.value >= top_bit) {
    // Any other pattern with the top bit set has at least one more bit set, so it is no power of
    // two; exponent is then left untouched.
    if (value.value != top_bit) return false;
    exponent = 63;
    return true;
  }
  return test_power_of_two(value.svalue(), exponent);
}

bool magnitude_is_power_of_two(Tconstexprint value, int32_t& exponent) {
  if (test_power_of_two_const(value, exponent)) return true;
  // -2^63 is kept out because negating it as int64 would overflow. For -8 the test runs on 8 and
  // the exponent is 3.
  return constexpr_is_negative(value) && value.value != top_bit &&
         test_power_of_two(-value.svalue(), exponent);
}
