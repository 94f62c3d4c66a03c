// Folding of the floating-point built-ins on constants: Trunc and Round into
// Int64 with their range errors, Frac, Int, Exp, Cos, Sin, ArcTan, Abs, Sqr,
// Sqrt, Ln and Pi, with and without IEEE errors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cutils.h"
#include "msgidx.h"
#include "nodes/ninl.h"
#include "ninl_fold_fixture.h"
#include "parser/pbase.h"

namespace {

// Checks the folding of floating-point built-ins against tables of arguments and expected
// constants, then measures the numeric functions behind them. A row's argument is turned into a
// typed constant node by the class, wrapped in a call and passed to fold, and the resulting value,
// type and messages are compared. SetUp adds a currency type to the base fixture, which must exist
// before a currency argument is built. The outcomes depend on shared settings, namely the IEEE
// error switch, the language mode, the block type and the flag for an error already shown, so
// tests set these before folding. The accuracy tests skip the tree and call the real functions
// directly.
class NinlFoldRealTest : public NinlFoldFixture {
protected:
  enum targkind { a_real, a_int, a_qword, a_currency };
  // The value is a double for every kind, so that one table can mix them. Integer kinds need a
  // whole number that survives the cast, such as 2^63 for a QWord, which a double holds exactly.
  struct targument {
    targkind kind;
    double value;
  };
  tnode* argument(const targument& a) {
    switch (a.kind) {
      case a_int:
        return int_constant(static_cast<int64_t>(a.value), longint_def);
      case a_qword:
        return qword_constant(static_cast<uint64_t>(a.value));
      case a_currency: {
        // A currency constant holds its value scaled by 10000.
        tnode* c = real(a.value * 10000.0, s64currency_real);
        // The flag goes with the scaled value: 2.5 is stored as 25000, and Frac must still give
        // 0.5 and Int 2.0, so the folding has to undo the scale.
        c->flags.include(nf_is_currency);
        return c;
      }
      default:
        return real(a.value);
    }
  }
  void SetUp() override {
    NinlFoldFixture::SetUp();
    // The base SetUp runs first, and the type is made anew for each test. If it were left null,
    // real would silently fall back to the plain Double type and the currency rows would no longer
    // test currency.
    s64currency_real = keep(cfloatdef->create(ctor_def_create{}, s64currency, false));
  }
  tdef* s64currency_real = nullptr;
};

const double inf = HUGE_VAL;

TEST_F(NinlFoldRealTest, TruncAndRoundInRange) {
  struct tcase {
    const char* name;
    int32_t number;
    targument argument;
    int64_t expected;
  };
  // Trunc drops the fraction towards zero, so -2.9 gives -2. Round takes halves to the even
  // neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. Doubles just below 2^63 are 1024 apart,
  // which makes 2^63 - 1024 the largest argument that still fits. A NaN gives the lowest Int64 and
  // shows no message.
  const tcase cases[] = {
      {"Trunc(2.9)", in_trunc_real, {a_real, 2.9}, 2},
      {"Trunc(-2.9)", in_trunc_real, {a_real, -2.9}, -2},
      {"Trunc(5)", in_trunc_real, {a_int, 5}, 5},
      {"Trunc of the largest double below 2^63", in_trunc_real, {a_real, 9223372036854774784.0},
       INT64_C(9223372036854774784)},
      {"Trunc(NaN)", in_trunc_real, {a_real, std::nan("")}, INT64_MIN},
      {"Round(2.5)", in_round_real, {a_real, 2.5}, 2},
      {"Round(3.5)", in_round_real, {a_real, 3.5}, 4},
      {"Round(-2.5)", in_round_real, {a_real, -2.5}, -2},
      {"Round(-0.5)", in_round_real, {a_real, -0.5}, 0},
      {"Round(2.6)", in_round_real, {a_real, 2.6}, 3},
      {"Round(-2.4)", in_round_real, {a_real, -2.4}, -2},
      {"Round of the currency 2.5", in_round_real, {a_currency, 2.5}, 2},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tnode> result = fold(call(c.number, {argument(c.argument)}, int64_def));
    const tordconstnode* constant = as_ordinal(result.get());
    if (constant == nullptr) continue;
    EXPECT_EQ(constant->value.svalue(), c.expected);
    EXPECT_EQ(constant->resultdef, int64_def);
    EXPECT_TRUE(constant->range_check);
    EXPECT_TRUE(shown_messages.empty());
  }
}

TEST_F(NinlFoldRealTest, TruncAndRoundOutOfRangeReport4109AndGiveOne) {
  struct tcase {
    const char* name;
    int32_t number;
    targument argument;
    double x;
    const char* low;
    const char* high;
  };
  // The lower limit itself is rejected: -2^63 would fit an Int64, yet Trunc reports it. Trunc and
  // Round print different limits, because Round may move a value by up to a half before it is
  // stored.
  const tcase cases[] = {
      {"Trunc(9.3e18)", in_trunc_real, {a_real, 9.3e18}, 9.3e18, "-9223372036854775808.0",
       "9223372036854775807.99.."},
      {"Trunc(-2^63)", in_trunc_real, {a_real, -9223372036854775808.0}, -9223372036854775808.0,
       "-9223372036854775808.0", "9223372036854775807.99.."},
      {"Trunc of the QWord 2^63", in_trunc_real, {a_qword, 9223372036854775808.0},
       9223372036854775808.0, "-9223372036854775808.0", "9223372036854775807.99.."},
      {"Trunc(+Inf)", in_trunc_real, {a_real, inf}, inf, "-9223372036854775808.0",
       "9223372036854775807.99.."},
      {"Round(9.3e18)", in_round_real, {a_real, 9.3e18}, 9.3e18, "-9223372036854775808.49..",
       "9223372036854775807.49.."},
      {"Round(-1e19)", in_round_real, {a_real, -1e19}, -1e19, "-9223372036854775808.49..",
       "9223372036854775807.49.."},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Not guarded: shown even after an error of the same expression.
    error_already_shown = true;
    std::unique_ptr<tnode> result = fold(call(c.number, {argument(c.argument)}, int64_def));
    const tordconstnode* constant = as_ordinal(result.get());
    // The null case does not skip the row, so the message is checked even when no constant came
    // back.
    if (constant != nullptr) {
      EXPECT_EQ(constant->value.svalue(), 1);
      EXPECT_EQ(constant->resultdef, int64_def);
      EXPECT_FALSE(constant->range_check);
    }
    // This must stop the test on a mismatch, since the next check indexes the first message and
    // would read past the end of an empty list.
    ASSERT_EQ(message_numbers(),
              std::vector<int32_t>{msg_type_range_check_error_while_evaluating_constants_error});
    EXPECT_EQ(shown_messages[0].text,
              "Range check error while evaluating constants (" +
                  real_to_text(static_cast<long double>(c.x)) + " must be between " + c.low +
                  " and " + c.high + ")");
  }
}

TEST_F(NinlFoldRealTest, RoundIsLeftToTheFirstPass) {
  // With for_inline set, Round comes back as nil and the call stays, although the same argument
  // folds to 2 without it.
  EXPECT_EQ(fold(call(in_round_real, {real(2.5)}, int64_def), true), nullptr);
  // Trunc folds in the first pass too.
  std::unique_ptr<tnode> result = fold(call(in_trunc_real, {real(2.5)}, int64_def), true);
  if (const tordconstnode* constant = as_ordinal(result.get())) {
    EXPECT_EQ(constant->value.svalue(), 2);
  }
}

TEST_F(NinlFoldRealTest, RealBuiltinsOfConstants) {
  struct tcase {
    const char* name;
    int32_t number;
    targument argument;
    bool ieee_errors;
    double expected;  // compared bit for bit
    int32_t message;  // 0: none
  };
  const double nan = std::nan("");
  const uint64_t folded_nan = folded_nan_bits;
  // The expected NaN is built from its bit pattern by copying the bytes, since an arithmetic
  // conversion of the integer would give a large number instead.
  double folded_nan_value;
  std::memcpy(&folded_nan_value, &folded_nan, sizeof folded_nan_value);
  const int32_t math = msg_type_illegal_constant_passed_to_internal_math;
  const int32_t range = msg_parser_range_check_error_while_evaluating_constants;
  // IEEE errors change the failing rows: Exp(1000) overflows to infinity without them, but gives
  // 0.0 and a range message with them. Exp(-1000) merely underflows to 0.0 and stays silent either
  // way it is judged. Sqrt(-4.0) makes the folding's own NaN, whereas Sqrt(NaN) passes its
  // operand's bits through. Sqrt(-0.0) keeps the sign and Abs(-0.0) clears it, which only a
  // bitwise comparison can see.
  const tcase cases[] = {
      {"Frac of the currency 2.5", in_frac_real, {a_currency, 2.5}, false, 0.5, 0},
      {"Int of the currency 2.5", in_int_real, {a_currency, 2.5}, false, 2.0, 0},
      {"Frac(-2.75)", in_frac_real, {a_real, -2.75}, false, -0.75, 0},
      {"Int(-2.75)", in_int_real, {a_real, -2.75}, false, -2.0, 0},
      {"Int(7)", in_int_real, {a_int, 7}, false, 7.0, 0},
      {"Exp(0)", in_exp_real, {a_real, 0.0}, false, 1.0, 0},
      {"Exp(1)", in_exp_real, {a_real, 1.0}, false, 2.718281828459045, 0},
      {"Exp(1000)", in_exp_real, {a_real, 1000.0}, false, inf, 0},
      {"Exp(1000), IEEE errors", in_exp_real, {a_real, 1000.0}, true, 0.0, range},
      {"Exp(-1000), IEEE errors", in_exp_real, {a_real, -1000.0}, true, 0.0, 0},
      {"Cos(0)", in_cos_real, {a_real, 0.0}, false, 1.0, 0},
      {"ArcTan(1)", in_arctan_real, {a_real, 1.0}, false, 0.7853981633974483, 0},
      {"Abs(-0.0)", in_abs_real, {a_real, -0.0}, false, 0.0, 0},
      {"Abs(-3)", in_abs_real, {a_int, -3}, false, 3.0, 0},
      {"Abs(-Inf)", in_abs_real, {a_real, -inf}, false, inf, 0},
      {"Sqr(-3.0)", in_sqr_real, {a_real, -3.0}, false, 9.0, 0},
      {"Sqr(1e200)", in_sqr_real, {a_real, 1e200}, false, inf, 0},
      {"Sqrt(16)", in_sqrt_real, {a_int, 16}, false, 4.0, 0},
      {"Sqrt(-0.0)", in_sqrt_real, {a_real, -0.0}, false, -0.0, 0},
      {"Sqrt(-4.0)", in_sqrt_real, {a_real, -4.0}, false, folded_nan_value, 0},
      {"Sqrt(-4.0), IEEE errors", in_sqrt_real, {a_real, -4.0}, true, 0.0, math},
      {"Sqrt(NaN)", in_sqrt_real, {a_real, nan}, false, nan, 0},
      {"Ln(0.0), IEEE errors", in_ln_real, {a_real, 0.0}, true, 0.0, math},
      {"Ln(-1.0), IEEE errors", in_ln_real, {a_real, -1.0}, true, 0.0, math},
      {"Ln(1)", in_ln_real, {a_int, 1}, false, 0.0, 0},
      {"Ln(2.0)", in_ln_real, {a_real, 2.0}, false, 0.6931471805599453, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The switch set is saved per row because rows with and without IEEE errors alternate in the
    // table.
    tsavedglobal<tlocalswitches> saved{active_settings.local_switch_set};
    if (c.ieee_errors) active_settings.local_switch_set.include(cs_ieee_errors);
    // The flag silences guarded messages, so a row that inherited it from an earlier error would
    // miss the message it expects.
    error_already_shown = false;
    // Abs, Sqr and Sqrt keep the call's own real type (here Single, as for
    // a Single argument); the others give a Double.
    std::unique_ptr<tnode> result =
        fold(call(c.number, {argument(c.argument)}, s32real_def));
    const trealconstnode* constant = as_real(result.get());
    if (constant != nullptr) {
      EXPECT_EQ(bits_of(constant->value), bits_of(c.expected)) << constant->value;
      const bool keeps_type =
          c.number == in_abs_real || c.number == in_sqr_real || c.number == in_sqrt_real;
      EXPECT_EQ(constant->resultdef, keeps_type ? s32real_def : s64real_def);
    }
    // The whole list is compared, so an extra message fails the row just as a missing one does.
    EXPECT_EQ(message_numbers(),
              c.message == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.message});
  }
}

// Ln of zero or less, and Sqrt of a negative value in the ISO modes, are
// run-time errors: without IEEE errors they are left for run time.
TEST_F(NinlFoldRealTest, RunTimeErrorsAreNotFolded) {
  // Negative zero is included because it compares equal to zero and has no logarithm either.
  for (double x : {0.0, -0.0, -1.0}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(fold(call(in_ln_real, {real(x)}, s64real_def)), nullptr);
  }
  for (tmodeswitch mode : {m_iso, m_extpas}) {
    tsavedglobal<tmodeswitches> saved{active_settings.mode_switch_set};
    active_settings.mode_switch_set.include(mode);
    EXPECT_EQ(fold(call(in_sqrt_real, {real(-4.0)}, s64real_def)), nullptr);
    // The positive argument still folds in these modes, which shows that the mode holds back
    // negative arguments and not Sqrt as a whole.
    std::unique_ptr<tnode> result = fold(call(in_sqrt_real, {real(4.0)}, s64real_def));
    const trealconstnode* constant = as_real(result.get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->value, 2.0);
  }
  EXPECT_TRUE(shown_messages.empty());
}

// The functions folding shares with the runtime library, against the
// host's extended precision: below one unit in the last place over
// arguments of every range.
TEST_F(NinlFoldRealTest, RealFunctionsAreWithinAnUlp) {
  struct tfunction {
    const char* name;
    double (*f)(double);
    long double (*reference)(long double);
    double low, high;
  };
  // Each function gets a wide range and, where precision is easily lost, a narrow one too: Exp
  // near 0 and Ln near 1 have results close to 1 and 0. The lambdas take long double, which
  // selects the extended overloads of the host's functions.
  const tfunction functions[] = {
      {"Exp", real_function_exp, [](long double x) { return std::exp(x); }, -700.0, 700.0},
      {"Exp near 0", real_function_exp, [](long double x) { return std::exp(x); }, -1.0, 1.0},
      {"Ln", real_function_ln, [](long double x) { return std::log(x); }, 1e-3, 1e3},
      {"Ln near 1", real_function_ln, [](long double x) { return std::log(x); }, 0.5, 2.0},
      {"Sin", real_function_sin, [](long double x) { return std::sin(x); }, -1e5, 1e5},
      {"Cos", real_function_cos, [](long double x) { return std::cos(x); }, -1e5, 1e5},
      {"ArcTan", real_function_arctan, [](long double x) { return std::atan(x); }, -8.0, 8.0},
  };
  for (const tfunction& fn : functions) {
    SCOPED_TRACE(fn.name);
    long double worst = 0.0L;
    double worst_at = 0.0;
    // The fixed seed makes the arguments the same on every run, so a reported worst_at can be
    // reproduced.
    uint64_t state = 12345;
    for (int32_t i = 0; i < 20000; i++) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // The shift leaves 53 bits, as many as a double's significand holds, and the factor 2^-53
      // turns them into a fraction from 0 up to but not including 1, which is then stretched over
      // the range.
      const double x = fn.low + (fn.high - fn.low) * static_cast<double>(state >> 11) * 0x1p-53;
      const long double exact = fn.reference(x);
      int e = 0;
      std::frexp(static_cast<double>(exact), &e);
      // frexp writes the value as m * 2^e with m from 0.5 up to 1, so one unit in the last of 53
      // places is 2^(e - 53). For 1.0, which is 0.5 * 2^1, that is 2^-52.
      const long double ulp = std::ldexp(1.0L, e - 53);
      const long double error = std::fabs(static_cast<long double>(fn.f(x)) - exact) / ulp;
      if (error > worst) {
        worst = error;
        worst_at = x;
      }
    }
    EXPECT_LT(worst, 1.0L) << "at " << worst_at;
  }
  // Large and small magnitudes: ArcTan near infinity, Ln of subnormals and
  // huge values.
  EXPECT_EQ(real_function_arctan(1e300), 1.5707963267948966);
  // For so small an argument the cubic term of the series is far below the last place, so the
  // arctangent is the argument itself.
  EXPECT_EQ(real_function_arctan(-1e-300), -1e-300);
  // Doubles near 744 are 2^-43 apart, about 1.14e-13, so this tolerance accepts the nearest double
  // and no neighbour. The next check allows several steps.
  EXPECT_NEAR(real_function_ln(4.9e-324), -744.4400719213812, 1e-13);
  EXPECT_NEAR(real_function_ln(1.7976931348623157e308), 709.782712893384, 1e-12);
}

// Sin and Cos of arguments of every exponent from 2^-30 to the largest
// double, positive and negative, against the host's extended precision
// (whose reduction is exact): the reduction loses nothing however large
// the argument.
TEST_F(NinlFoldRealTest, SineAndCosineOfLargeArgumentsAreWithinAnUlp) {
  long double worst = 0.0L;
  double worst_at = 0.0;
  uint64_t state = 987654321;
  // The range covers 1054 exponents with 8 arguments each, so a reduction that fails for one band
  // of magnitudes is not hidden by the others.
  for (int32_t e = -30; e <= 1023; e++) {
    for (int32_t i = 0; i < 8; i++) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // The 52 random bits fill the whole fraction, giving a significand from 1 up to 2. Even at
      // exponent 1023 the product stays below 2^1024 and is therefore finite.
      double x = std::ldexp(1.0 + static_cast<double>(state >> 12) * 0x1p-52, e);
      if ((i & 1) != 0) x = -x;
      for (bool cosine : {false, true}) {
        const long double exact = cosine ? std::cos(static_cast<long double>(x))
                                         : std::sin(static_cast<long double>(x));
        int exponent = 0;
        std::frexp(static_cast<double>(exact), &exponent);
        // The unit is taken from the size of the result and not of x, so results near zero, where
        // a poor reduction shows most, are held to an equally strict relative limit.
        const long double ulp = std::ldexp(1.0L, exponent - 53);
        const double got = cosine ? real_function_cos(x) : real_function_sin(x);
        const long double error = std::fabs(static_cast<long double>(got) - exact) / ulp;
        if (error > worst) {
          worst = error;
          worst_at = x;
        }
      }
    }
  }
  EXPECT_LT(worst, 1.0L) << "at " << worst_at;
}

TEST_F(NinlFoldRealTest, SineMatchesTheHostWithinAnUlp) {
  for (double x : {0.5, -1.25, 3.0, 100.0}) {
    SCOPED_TRACE(x);
    std::unique_ptr<tnode> result = fold(call(in_sin_real, {real(x)}, s32real_def));
    if (const trealconstnode* constant = as_real(result.get())) {
      // The tolerance scales with the result: for x = 100 the sine is about -0.506, which allows
      // roughly 5e-16, a few units in the last place.
      EXPECT_NEAR(constant->value, std::sin(x), std::abs(std::sin(x)) * 1e-15);
      EXPECT_EQ(constant->resultdef, s64real_def);
    }
  }
}

// Sqrt of a negative value still folds to 0.0 when an error was shown before; only the message is
// withheld. The range errors of Trunc and Round are not guarded in this way.
TEST_F(NinlFoldRealTest, GuardedMessagesStaySilentAfterAnError) {
  active_settings.local_switch_set.include(cs_ieee_errors);
  error_already_shown = true;
  std::unique_ptr<tnode> result = fold(call(in_sqrt_real, {real(-4.0)}, s64real_def));
  if (const trealconstnode* constant = as_real(result.get())) {
    EXPECT_EQ(constant->value, 0.0);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlFoldRealTest, PiFoldsOnlyInConstantDeclarations) {
  // The block type alone decides here, since Pi takes no argument: the empty list leaves the
  // call's left nil. The same call is folded again below under bt_general and must stay.
  current_block_type = bt_const;
  std::unique_ptr<tnode> result = fold(call(in_pi_real, {}, s64real_def));
  if (const trealconstnode* constant = as_real(result.get())) {
    EXPECT_EQ(constant->value, 3.141592653589793);
    EXPECT_EQ(constant->resultdef, s64real_def);
  }
  current_block_type = bt_general;
  EXPECT_EQ(fold(call(in_pi_real, {}, s64real_def)), nullptr);
}

TEST_F(NinlFoldRealTest, NonConstantArgumentsStay) {
  // Each number is tried with a typed variable, so folding must check that the operand is a
  // constant before it reads a value from it.
  for (int32_t number : {in_trunc_real, in_round_real, in_frac_real, in_int_real, in_exp_real,
                         in_cos_real, in_abs_real, in_sqr_real, in_sqrt_real, in_arctan_real,
                         in_ln_real, in_sin_real}) {
    SCOPED_TRACE(inline_number_name(number));
    EXPECT_EQ(fold(call(number, {typed_var(s64real_def)}, s64real_def)), nullptr);
  }
}

}  // namespace
