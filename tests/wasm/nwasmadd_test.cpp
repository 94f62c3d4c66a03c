// The WebAssembly code of the binary operators (nwasmadd), checked on whole
// sources: every routine passes the validator and ends at stack height 0,
// and the main block's lines show the operation.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "wasm_code_cases.h"

namespace {

// A macro rather than a constant, because each case joins it to its own body by literal
// concatenation. The set type spans 0..31, so its 32 possible members fit the single i32 that the
// set cases load and compare.
#define DECLS                                                                    \
  "program p;\n"                                                                 \
  "type tset = set of 0..31;\n"                                                  \
  "var a, b: LongInt; c, d: Int64; c1, c2: Cardinal; x, y, w, z: Double;\n"      \
  "    f, g: Single; r, r1, r2: Boolean; q1, q2: QWordBool; s1, s2: tset;\n"

// Exchanging the operands of a comparison mirrors its condition and does not negate it: 5 > a
// becomes a < 5, hence i32.lt_s, and an unsigned <= becomes i32.ge_u. For sets, >= means contains:
// with a = [1,2,3] and b = [1,2], a and b gives [1,2], which equals b. The i32.const 0 before a
// load is the address that load pops. In the checked product, 65536 * 65536 gives 0 in 32 bits but
// 4294967296 in 64 bits, a difference i64.ne detects.
const twasmcodecase add_cases[] = {
    {"single arithmetic and comparisons are f32",
     DECLS "begin f := f + g * f; r := f >= g; r := f <> g end.\n", "", "",
     {"f32.mul", "f32.add", "f32.ge", "f32.ne"}, {}, {"f64."}},
    {"two registers compared are exchanged under the mirrored signed condition",
     DECLS "begin r := (a + 1) < (b + 2) end.\n", "", "",
     {"i32.const 2", "i32.add"}, {"local.get", "local.get", "i32.gt_s"}, {"i32.lt_s"}},
    {"two registers compared are exchanged under the mirrored unsigned condition",
     DECLS "begin r := (c1 + 1) <= (c2 + 2) end.\n", "", "",
     {}, {"local.get", "local.get", "i32.ge_u"}, {"i32.le_u", "i32.ge_s"}},
    {"64-bit comparisons",
     DECLS "begin r := (c + 1) > (d + 2); r := c = d end.\n", "", "",
     {"i64.lt_s", "i64.eq"}, {}, {"i64.gt_s"}},
    {"a constant on the left is compared on the right with the mirrored condition",
     DECLS "begin r := 5 > a end.\n", "", "",
     {}, {"i32.load U_$P$P_$$_A", "i32.const 5", "i32.lt_s"}, {"i32.gt_s"}},
    {"small set a >= b computes (a and b) = b",
     DECLS "begin r := s1 >= s2 end.\n", "", "",
     {},
     {"i32.load U_$P$P_$$_S1", "i32.const 0", "i32.load U_$P$P_$$_S2", "i32.and",
      "i32.const 0", "i32.load U_$P$P_$$_S2", "i32.eq"},
     {}},
    {"small set a <= b computes (b and a) = a",
     DECLS "begin r := s1 <= s2 end.\n", "", "",
     {},
     {"i32.load U_$P$P_$$_S2", "i32.const 0", "i32.load U_$P$P_$$_S1", "i32.and",
      "i32.const 0", "i32.load U_$P$P_$$_S1", "i32.eq"},
     {}},
    {"small set equality is an integer comparison",
     DECLS "begin r := s1 <> s2 end.\n", "", "",
     {"i32.ne"}, {}, {"i32.and"}},
    {"short-circuit or evaluates its right operand only in the else arm",
     DECLS "begin r := r1 or (a = 0) end.\n", "", "",
     {"i32.load8_u U_$P$P_$$_R1", "if () -> (i32)", "i32.const 1", "else",
      "i32.load U_$P$P_$$_A", "i32.eq", "end_if"},
     {}, {}},
    {"short-circuit and evaluates its right operand only in the then arm",
     DECLS "begin r := r1 and (a = 0) end.\n", "", "",
     {"i32.load8_u U_$P$P_$$_R1", "if () -> (i32)", "i32.load U_$P$P_$$_A", "i32.eq", "else",
      "i32.const 0", "end_if"},
     {}, {}},
    {"short-circuit or of 64-bit booleans tests x <> 0 and gives a 64-bit value",
     DECLS "begin q1 := q1 or q2 end.\n", "", "",
     {"i64.load U_$P$P_$$_Q1", "i64.const 0", "i64.ne", "if () -> (i64)", "i64.const 1",
      "else", "i64.load U_$P$P_$$_Q2", "end_if"},
     {}, {}},
    {"full boolean evaluation uses the register operation",
     DECLS "begin {$B+} r := r1 or r2; r := r1 and r2 {$B-} end.\n", "", "",
     {"i32.or", "i32.and"}, {}, {"if"}},
    {"64-bit arithmetic takes the 64-bit instructions",
     DECLS "begin c := c + d - 5; c := c xor d; c := c or 3 end.\n", "", "",
     {"i64.add", "i64.sub", "i64.xor", "i64.or"}, {}, {}},
    {"a LongInt product is checked through its 64-bit value",
     DECLS "begin a := a * b end.\n", "-Co", "",
     {"i32.mul", "i64.mul", "i64.ne", "call zek_overflow"}, {}, {}},
};

class WasmAddNodeTest : public ::testing::TestWithParam<twasmcodecase> {};

TEST_P(WasmAddNodeTest, CodeIsValidAndAsExpected) {
  REQUIRE_RUNTIME_LIBRARY();
  check_wasm_code_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmAddNodeTest, ::testing::ValuesIn(add_cases),
                         [](const ::testing::TestParamInfo<twasmcodecase>& info) {
                           // The case titles contain spaces and signs, which GoogleTest does not
                           // accept in test names, so the suffix is derived by a helper.
                           return wasm_case_test_name(info.param);
                         });

// a - b where b needs more float registers than a: the code generator
// evaluates b first and exchanges the operands, and the operation must
// still take a as its first operand.
struct tswappedcase {
  // Becomes the test name suffix unchanged, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* type;
  const char* operation;
  // Its first three characters also serve as the prefix of the expected loads and multiplication,
  // so they must agree with the type.
  const char* instruction;
};

// Operand order matters to each of these operations; a sum or a product would give the same value
// either way and prove nothing.
const tswappedcase swapped_cases[] = {
    {"DoubleSubtraction", "Double", "-", "f64.sub"},
    {"DoubleDivision", "Double", "/", "f64.div"},
    {"SingleSubtraction", "Single", "-", "f32.sub"},
    {"DoubleOrdering", "Double", "<", "f64.lt"},
    {"SingleOrdering", "Single", ">=", "f32.ge"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// tswappedcase; otherwise failures print the raw bytes of the struct.
void PrintTo(const tswappedcase& c, std::ostream* out) { *out << c.name; }

class WasmSwappedFloatTest : public ::testing::TestWithParam<tswappedcase> {};

TEST_P(WasmSwappedFloatTest, TheLeftOperandOfTheSourceComesFirst) {
  REQUIRE_RUNTIME_LIBRARY();
  const tswappedcase& c = GetParam();
  // A comparison must be assigned to the Boolean r, arithmetic to z. A row with another comparison
  // operator has to be added here too, or its source would assign a Boolean to a float.
  const bool comparison = std::string(c.operation) == "<" || std::string(c.operation) == ">=";
  const std::string source = std::string("program p;\nvar x, y, w, z: ") + c.type +
                             "; r: Boolean;\nbegin\n  " + (comparison ? "r" : "z") +
                             " := (x * y) " + c.operation + " ((y * w) * (x * z))\nend.\n";
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile(source)) << harness.listing();
  const twasmroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  EXPECT_TRUE(main->validated) << harness.listing();
  EXPECT_EQ(main->stack_height, 0) << harness.listing();
  const std::vector<std::string>& lines = main->lines;
  // The local that receives x * y.
  const std::string float_type = std::string(c.instruction).substr(0, 3);
  std::string product_local;
  // Matches load x, address, load y, multiply, then takes the local's name from the local.set on
  // the fifth line. The right operand multiplies y by w and x by z, so neither of its inner
  // products fits. Writing i + 4 < size avoids the unsigned wraparound that size - 4 would have on
  // a short listing.
  for (std::size_t i = 0; i + 4 < lines.size(); ++i)
    if (lines[i] == float_type + ".load U_$P$P_$$_X" &&
        lines[i + 2] == float_type + ".load U_$P$P_$$_Y" && lines[i + 3] == float_type + ".mul")
      product_local = lines[i + 4].substr(std::string("local.set ").size());
  ASSERT_FALSE(product_local.empty()) << harness.listing();
  // The right operand was evaluated first: the operands were exchanged.
  EXPECT_TRUE(lines_in_order(lines, {float_type + ".load U_$P$P_$$_W",
                                     float_type + ".load U_$P$P_$$_X"}))
      << harness.listing();
  // WebAssembly takes the value pushed first as the left operand, so the local with x * y must be
  // read first. With x = 2, y = 3, w = 4, z = 1 the subtraction is 6 - 24 = -18; the other order
  // would give 18.
  EXPECT_TRUE(lines_in_a_row(lines, {"local.get " + product_local, "local.get", c.instruction}))
      << harness.listing();
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmSwappedFloatTest, ::testing::ValuesIn(swapped_cases),
                         [](const ::testing::TestParamInfo<tswappedcase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
