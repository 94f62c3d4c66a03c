// Folding of the floating-point built-ins on constants: Trunc, Round, Frac,
// Int, Exp, Cos, Sin, ArcTan, Abs, Sqr, Sqrt, Ln, and Pi in constant
// declarations.  Part of tinlinenode::try_simplify.  Abs, Sqr and Sqrt give
// a constant of the argument's real type, the others Double constants;
// what is not folded stays for the first pass, which lowers it to an
// instruction or a helper call.  Exp, Ln, Sin, Cos and ArcTan compute as
// the runtime library does (ninl_math.cpp), so that a folded call and one
// at run time agree to the bit; a call that is a run-time error (Ln of
// zero or less, Sqrt of a negative value in the ISO modes) is left for
// run time.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "parser/pbase.h"
#include "symbols/symdef.h"

namespace {

// The 80-bit extended type of the folding: the host's long double, which
// is that type on x86 hosts.
struct textended {
  long double value;

  static textended of(double x) { return {static_cast<long double>(x)}; }
  double to_double() const { return static_cast<double>(value); }
  std::string text() const { return real_to_text(value); }

  textended integer_part() const { return {std::trunc(value)}; }
  textended fraction() const { return {value - std::trunc(value)}; }
  bool at_or_above(long double bound) const { return value >= bound; }
};

double without_sign(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= ~(uint64_t{1} << 63);
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Halves go to the even neighbour, independent of the rounding mode in
// force on the host.
double round_half_even(double x) {
  double r = std::floor(x);
  const double d = x - r;
  if (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

tnode* real_result(double value, tdef* def = s64real_def) {
  return trealconstnode_impl->create(ctor_node_create{}, value, def);
}

bool is_constant_argument(const tnode* argument) {
  return argument != nullptr &&
         (argument->nodetype == ordconstn || argument->nodetype == realconstn);
}

// The value of an ordinal or real constant as a double; a currency
// constant holds its value scaled by 10000.
double argument_real_value(const tnode* argument) {
  if (argument != nullptr && argument->nodetype == ordconstn)
    return constexpr_to_real(static_cast<const tordconstnode*>(argument)->value);
  if (argument != nullptr && argument->nodetype == realconstn) {
    const double value = static_cast<const trealconstnode*>(argument)->value;
    return argument->flags.contains(nf_is_currency) ? value / 10000.0 : value;
  }
  report_internal_error(ie_fold_real_argument_kind);
}

// The ISO and Extended Pascal modes.
bool iso_modes() {
  return active_settings.mode_switch_set.contains(m_iso) ||
         active_settings.mode_switch_set.contains(m_extpas);
}

// Trunc and Round into Int64: out of range (-2^63 itself included) reports
// 4109 and gives 1 so that compilation goes on.  A NaN passes the bounds
// and converts to the most negative value.
// Round as the run-time code of the mode does: halves away from zero in
// the ISO and Extended Pascal modes, to the even neighbour elsewhere.
double rounded(double x) {
  if (iso_modes()) return std::round(x);
  return round_half_even(x);
}

// Whether Trunc or Round of x lies outside the Int64 range.
bool int64_conversion_overflows(double x, bool round) {
  const bool above = round ? textended::of(x).at_or_above(9223372036854775807.5L)
                           : x >= 9223372036854775808.0;
  return above || x <= -9223372036854775808.0;
}

tnode* fold_to_int64(double x, bool round) {
  if (int64_conversion_overflows(x, round)) {
    emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                       textended::of(x).text(),
                       round ? "-9223372036854775808.49.." : "-9223372036854775808.0",
                       round ? "9223372036854775807.49.." : "9223372036854775807.99..");
    return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1), int64_def,
                                      false);
  }
  int64_t value = INT64_MIN;
  if (!std::isnan(x)) value = static_cast<int64_t>(round ? rounded(x) : std::trunc(x));
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), int64_def,
                                    true);
}

// Sqrt of a negative value is NaN, as the instruction gives it, but in the
// ISO modes a run-time error, which is left for run time.
tnode* fold_sqrt(double x, tdef* def) {
  if (x < 0.0) {
    if (ieee_errors_enabled()) {
      emit_message_guarded(msg_type_illegal_constant_passed_to_internal_math);
      return real_result(0.0, def);
    }
    if (iso_modes()) return nullptr;
    return real_result(folded_nan(), def);
  }
  // Rounded once more to a Single result: the square root of a Single
  // computed in Double and rounded is the correctly rounded Single one.
  return real_result(std::sqrt(x), def);
}

// Ln of zero or less is a run-time error, left for run time.
tnode* fold_ln(double x) {
  if (x <= 0.0) {
    if (ieee_errors_enabled()) {
      emit_message_guarded(msg_type_illegal_constant_passed_to_internal_math);
      return real_result(0.0);
    }
    return nullptr;
  }
  return real_result(real_function_ln(x));
}

}  // namespace

tnode* tinlinenode::try_simplify_real(bool for_inline) {
  if (inlinenumber == in_pi_real) {
    // In statements the first pass makes the constant.
    if (current_block_type != bt_const) return nullptr;
    return real_result(3.141592653589793);
  }
  const tnode* argument = argument_value(0);
  if (!is_constant_argument(argument)) return nullptr;
  if (inlinenumber == in_round_real && for_inline) return nullptr;
  const double x = argument_real_value(argument);
  const textended e = textended::of(x);
  // Abs, Sqr and Sqrt keep the argument's real type, as the code does.
  tdef* own_type = resultdef != nullptr && def_is_float(resultdef) &&
                           (def_is_single(resultdef) || def_is_double(resultdef))
                       ? resultdef
                       : s64real_def;
  switch (inlinenumber) {
    case in_trunc_real:
      return fold_to_int64(x, false);
    case in_round_real:
      return fold_to_int64(x, true);
    case in_frac_real:
      return real_result(e.fraction().to_double());
    case in_int_real:
      return real_result(e.integer_part().to_double());
    case in_exp_real: {
      const double value = real_function_exp(x);
      if (value == HUGE_VAL && ieee_errors_enabled()) {
        emit_message_guarded(msg_parser_range_check_error_while_evaluating_constants);
        return real_result(0.0);
      }
      return real_result(value);
    }
    case in_cos_real:
      return real_result(real_function_cos(x));
    case in_abs_real:
      return real_result(without_sign(x), own_type);
    case in_sqr_real:
      return real_result(x * x, own_type);
    case in_sqrt_real:
      return fold_sqrt(x, own_type);
    case in_arctan_real:
      return real_result(real_function_arctan(x));
    case in_ln_real:
      return fold_ln(x);
    case in_sin_real:
      return real_result(real_function_sin(x));
    default:
      return nullptr;
  }
}

bool tinlinenode::real_folding_reports_error(const tnode* argument) const {
  if (!is_constant_argument(argument)) return false;
  const double x = argument_real_value(argument);
  switch (inlinenumber) {
    case in_trunc_real:
      return int64_conversion_overflows(x, false);
    case in_round_real:
      return int64_conversion_overflows(x, true);
    case in_exp_real:
      return ieee_errors_enabled() && real_function_exp(x) == HUGE_VAL;
    case in_sqrt_real:
      return ieee_errors_enabled() && x < 0.0;
    case in_ln_real:
      return ieee_errors_enabled() && x <= 0.0;
    default:
      return false;
  }
}
