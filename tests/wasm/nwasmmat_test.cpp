// The WebAssembly code of div and mod, shifts, not and negation (nwasmmat),
// checked on whole sources: every routine passes the validator and ends at
// stack height 0, and the main block's lines show the operation and its
// overflow check.

#include <gtest/gtest.h>

#include "wasm_code_cases.h"

namespace {

#define DECLS                                                                      \
  "program p;\n"                                                                   \
  "var a, b: LongInt; c, d: Int64; c1, c2: Cardinal; q, u: QWord; by: Byte;\n"     \
  "    f: Single; x: Double; r, r1: Boolean; lb: LongBool;\n"

const twasmcodecase mat_cases[] = {
    // low(Int64) div -1 traps in the instruction: the check must come
    // before it.  The test is (dividend + high) and divisor = -1.
    {"a checked Int64 div tests the lowest value by -1 before dividing",
     DECLS "begin c := c div d end.\n", "-Co", "",
     {"i64.load U_$P$P_$$_C", "i64.const 9223372036854775807", "i64.add",
      "i64.load U_$P$P_$$_D", "i64.and", "block", "i64.const -1", "i64.ne", "br_if 0",
      "call zek_overflow", "end_block", "i64.div_s"},
     {}, {}},
    {"a checked LongInt div tests the lowest value by -1 before dividing",
     DECLS "begin a := a div b end.\n", "-Co", "",
     {"i32.const 2147483647", "i32.add", "i32.and", "block", "i32.const -1", "i32.ne",
      "br_if 0", "call zek_overflow", "end_block", "i32.div_s"},
     {}, {}},
    // low(Int64) mod -1 is 0: nothing to check.
    {"a checked mod has no check",
     DECLS "begin c := c mod d; a := a mod b end.\n", "-Co", "",
     {"i64.rem_s", "i32.rem_s"}, {}, {"call zek_overflow"}},
    {"unsigned div and mod have no check",
     DECLS "begin q := q div u; c1 := c1 mod c2; q := q mod u; c1 := c1 div c2 end.\n", "-Co", "",
     {"i64.div_u", "i32.rem_u", "i64.rem_u", "i32.div_u"}, {}, {"call zek_overflow"}},
    // The instructions trap on a zero divisor: a divisor that may be 0 is
    // tested first and 0 calls zek_divbyzero (runtime error 200).  Without
    // -Co a signed division by -1 is a negation, which wraps for the
    // lowest value where div_s would trap.
    {"a divisor that may be 0 is tested before div and mod",
     DECLS "begin a := a div b; c := c mod d; c1 := c1 div c2 end.\n", "", "",
     {"i32.eqz", "if", "call zek_divbyzero", "end_if", "i32.div_s", "i64.eqz", "if",
      "call zek_divbyzero", "end_if", "i64.rem_s", "i32.eqz", "if", "call zek_divbyzero",
      "end_if", "i32.div_u"},
     {}, {}},
    {"a signed div by a variable negates for the divisor -1",
     DECLS "begin c := c div d end.\n", "", "",
     {"call zek_divbyzero", "end_if", "i64.const -1", "i64.eq", "if () -> (i64)", "i64.const 0",
      "i64.sub", "else", "i64.div_s", "end_if"},
     {}, {"call zek_overflow"}},
    {"constant divisors other than 0 are not tested",
     DECLS "begin a := a div 7; a := a mod -3; c := c div 10; c1 := c1 mod 5 end.\n", "", "",
     {"i32.div_s", "i32.rem_s", "i64.div_s", "i32.rem_u"}, {}, {"call zek_divbyzero", "if"}},
    {"div without overflow checking has no check",
     DECLS "begin c := c div d; a := a div b end.\n", "", "",
     {"i64.div_s", "i32.div_s"}, {}, {"call zek_overflow"}},
    {"a checked negation tests the lowest value before negating",
     DECLS "begin a := -a end.\n", "-Co", "",
     {"block", "i32.const -2147483648", "i32.ne", "br_if 0", "call zek_overflow", "end_block",
      "i32.const -1", "i32.mul"},
     {}, {}},
    {"a checked Int64 negation",
     DECLS "begin c := -c end.\n", "-Co", "",
     {"i64.const -9223372036854775808", "i64.ne", "br_if 0", "call zek_overflow", "end_block",
      "i64.const -1", "i64.mul"},
     {}, {}},
    {"an Int64 shifted by a Byte count has the count widened and not masked",
     DECLS "begin c := c shl by; c := c shr by end.\n", "", "",
     {"i64.load U_$P$P_$$_C", "i64.extend_i32", "i64.shl", "i64.extend_i32", "i64.shr_u"},
     {}, {"i64.and", "i64.shr_s"}},
    {"shr of a signed value is a logical shift",
     DECLS "begin a := a shr b; a := a shl b end.\n", "", "",
     {"i32.shr_u", "i32.shl"}, {}, {"i32.shr_s", "i32.and"}},
    {"not of a Boolean is eqz",
     DECLS "begin r := not r1 end.\n", "", "",
     {"i32.load8_u U_$P$P_$$_R1", "i32.eqz"}, {}, {"if"}},
    {"not of a LongBool gives 0 or all ones",
     DECLS "begin lb := not lb end.\n", "", "",
     {"if () -> (i32)", "i32.const 0", "else", "i32.const -1", "end_if"}, {}, {}},
    {"float negation",
     DECLS "begin f := -f; x := -x end.\n", "", "",
     {"f32.load U_$P$P_$$_F", "f32.neg", "f64.load U_$P$P_$$_X", "f64.neg"}, {}, {"f32.mul"}},
};

class WasmMatNodeTest : public ::testing::TestWithParam<twasmcodecase> {};

TEST_P(WasmMatNodeTest, CodeIsValidAndAsExpected) {
  REQUIRE_RUNTIME_LIBRARY();
  check_wasm_code_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmMatNodeTest, ::testing::ValuesIn(mat_cases),
                         [](const ::testing::TestParamInfo<twasmcodecase>& info) {
                           return wasm_case_test_name(info.param);
                         });

}  // namespace
