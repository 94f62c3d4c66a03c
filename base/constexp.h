#ifndef ZEK_BASE_CONSTEXP_H
#define ZEK_BASE_CONSTEXP_H

// Integers of constant expressions: a 64-bit pattern read as a signed or an
// unsigned number, so that every value from -2^63 to 2^64 - 1 fits, with a
// sticky overflow flag.  The arithmetic never fails: it sets the flag and the
// caller chooses the message.  Only the conversions out of the type treat an
// overflowed or unrepresentable value as an internal error.

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

struct Tconstexprint {
  // The value is not the exact result of the operations that produced it.
  bool overflow = false;
  // `value` is read as int64 (true) or as uint64 (false).
  bool is_signed = true;
  uint64_t value = 0;

  // Signed zero.
  constexpr Tconstexprint() = default;
  // The number itself, signed for a signed C++ type and unsigned for an
  // unsigned one, as constexpr_from_int64 and constexpr_from_qword make it:
  // Tconstexprint(-1) is -1, never a value with the overflow flag set.  The
  // constructors also keep the type from being an aggregate, whose
  // parenthesised form would fill the fields in order.  A Boolean is no
  // number here.
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  constexpr explicit Tconstexprint(T number)
      : is_signed(std::is_signed_v<T>), value(static_cast<uint64_t>(number)) {}

  int64_t svalue() const { return static_cast<int64_t>(value); }
};

// Construction and conversion.
Tconstexprint constexpr_from_qword(uint64_t value);
Tconstexprint constexpr_from_int64(int64_t value);
// Internal error 200706091 on overflow, 200706092 for a negative value.
uint64_t constexpr_to_qword(Tconstexprint v);
// Internal error 200706093 on overflow, 200706094 for an unsigned value of
// 2^63 or more.
int64_t constexpr_to_int64(Tconstexprint v);
// Internal error 200706095 on overflow.
double constexpr_to_real(Tconstexprint v);
double constexpr_real_value(const Tconstexprint& v);
// Decimal text of the number (the overflow flag is not shown).
std::string constexpr_to_str(Tconstexprint v);
bool constexpr_is_negative(Tconstexprint v);
// The absolute value (2^63 for -2^63); answers whether v was negative.
bool constexpr_magnitude(Tconstexprint v, uint64_t& magnitude);

// Arithmetic.  A result has overflow set when an operand had it, besides the
// operation's own rule; the bitwise operations and shifts never carry it.
Tconstexprint constexpr_add(Tconstexprint a, Tconstexprint b);
Tconstexprint constexpr_sub(Tconstexprint a, Tconstexprint b);
Tconstexprint constexpr_neg(Tconstexprint a);
Tconstexprint constexpr_mul(Tconstexprint a, Tconstexprint b);
// Quotient truncated towards zero; a zero divisor gives 2^64 - 1 with overflow.
Tconstexprint constexpr_div(Tconstexprint a, Tconstexprint b);
// Remainder with the sign of the dividend; a zero divisor gives 0 with overflow.
Tconstexprint constexpr_mod(Tconstexprint a, Tconstexprint b);
double constexpr_real_div(Tconstexprint a, Tconstexprint b);
Tconstexprint constexpr_and(Tconstexprint a, Tconstexprint b);
Tconstexprint constexpr_or(Tconstexprint a, Tconstexprint b);
Tconstexprint constexpr_xor(Tconstexprint a, Tconstexprint b);
// Shifts of the 64 bits (logical, also for negative values); a count of 64
// or more gives 0.
Tconstexprint constexpr_shl(Tconstexprint a, Tconstexprint count);
Tconstexprint constexpr_shr(Tconstexprint a, Tconstexprint count);

// Comparisons of the numbers, whatever their forms; overflow is ignored.
bool constexpr_equal(Tconstexprint a, Tconstexprint b);
bool constexpr_less(Tconstexprint a, Tconstexprint b);
bool constexpr_greater(Tconstexprint a, Tconstexprint b);
bool constexpr_greater_equal(Tconstexprint a, Tconstexprint b);
bool constexpr_less_equal(Tconstexprint a, Tconstexprint b);

Tconstexprint min_constexpr(Tconstexprint a, Tconstexprint b);
Tconstexprint max_constexpr(Tconstexprint a, Tconstexprint b);

// Whether the value is a positive power of two, with its exponent (2^63 in
// its unsigned form included).
bool test_power_of_two_const(Tconstexprint value, int32_t& exponent);
// The same for the absolute value of a negative number (-2^63 excluded).
bool magnitude_is_power_of_two(Tconstexprint value, int32_t& exponent);

// Operator forms of the routines above.
inline Tconstexprint operator+(Tconstexprint a, Tconstexprint b) { return constexpr_add(a, b); }
inline Tconstexprint operator-(Tconstexprint a, Tconstexprint b) { return constexpr_sub(a, b); }
inline Tconstexprint operator-(Tconstexprint a) { return constexpr_neg(a); }
inline Tconstexprint operator*(Tconstexprint a, Tconstexprint b) { return constexpr_mul(a, b); }
inline Tconstexprint operator/(Tconstexprint a, Tconstexprint b) { return constexpr_div(a, b); }
inline Tconstexprint operator%(Tconstexprint a, Tconstexprint b) { return constexpr_mod(a, b); }
inline Tconstexprint operator&(Tconstexprint a, Tconstexprint b) { return constexpr_and(a, b); }
inline Tconstexprint operator|(Tconstexprint a, Tconstexprint b) { return constexpr_or(a, b); }
inline Tconstexprint operator^(Tconstexprint a, Tconstexprint b) { return constexpr_xor(a, b); }
inline Tconstexprint operator<<(Tconstexprint a, Tconstexprint b) { return constexpr_shl(a, b); }
inline Tconstexprint operator>>(Tconstexprint a, Tconstexprint b) { return constexpr_shr(a, b); }
inline bool operator==(Tconstexprint a, Tconstexprint b) { return constexpr_equal(a, b); }
inline bool operator<(Tconstexprint a, Tconstexprint b) { return constexpr_less(a, b); }
inline bool operator>(Tconstexprint a, Tconstexprint b) { return constexpr_greater(a, b); }
inline bool operator<=(Tconstexprint a, Tconstexprint b) { return constexpr_less_equal(a, b); }
inline bool operator>=(Tconstexprint a, Tconstexprint b) { return constexpr_greater_equal(a, b); }

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_constexpr_qword_overflow = 200706091;
inline constexpr int32_t ie_constexpr_qword_negative = 200706092;
inline constexpr int32_t ie_constexpr_int64_overflow = 200706093;
inline constexpr int32_t ie_constexpr_int64_too_large = 200706094;
inline constexpr int32_t ie_constexpr_real_overflow = 200706095;

#endif
