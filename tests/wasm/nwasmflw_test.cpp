// If statements, while and repeat loops and blocks with an exit of their
// own, compiled as whole programs through the WebAssembly generators
// (wasm_compile_harness.h): every label a branch names is reached by depth
// (no state machine), the validator passes and the stack ends empty; and
// the branches leave the constructs they should.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "wasm_compile_harness.h"
#include "wasm_lines.h"

namespace {

struct tflowsource {
  const char* name;
  const char* source;
};

void PrintTo(const tflowsource& c, std::ostream* out) { *out << c.name; }

std::string test_name_of(const char* text) {
  std::string name;
  for (const char* p = text; *p != 0; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

const tflowsource flow_sources[] = {
    {"if with and without else, empty parts and nesting",
     "program p;\n"
     "var b, c: Boolean; i: LongInt;\n"
     "begin\n"
     "  if b then i := 1 else i := 2;\n"
     "  if b then i := 3;\n"
     "  if b then else i := 4;\n"
     "  if b then begin if c then i := 5 else if b then i := 6 end else i := 7\n"
     "end.\n"},
    {"conditions of every boolean width",
     "program p;\n"
     "var b8: ByteBool; b16: WordBool; b32: LongBool; b64: QWordBool; q: Boolean64;\n"
     "    i: LongInt;\n"
     "begin\n"
     "  if b8 then i := 1; if b16 then i := 2; if b32 then i := 3;\n"
     "  if b64 then i := 4 else i := 5;\n"
     "  while q do begin i := i + 1; if b64 then break end;\n"
     "  repeat i := i - 1 until b64;\n"
     "  repeat i := i - 1 until q\n"
     "end.\n"},
    {"nested loops with break and continue",
     "program p;\n"
     "var b, c: Boolean; i: LongInt;\n"
     "begin\n"
     "  while b do begin\n"
     "    repeat\n"
     "      if c then continue;\n"
     "      while c do begin if b then break; i := i + 1; continue end;\n"
     "      if b then break\n"
     "    until c;\n"
     "    if c then continue;\n"
     "    if b then break\n"
     "  end\n"
     "end.\n"},
    {"exit out of loops and ifs in a routine",
     "program p;\n"
     "var b: Boolean;\n"
     "function f(a: LongInt): LongInt;\n"
     "begin\n"
     "  f := a;\n"
     "  while b do begin if b then exit(1); repeat if b then exit until b end;\n"
     "  if b then exit(2) else f := 3\n"
     "end;\n"
     "begin end.\n"},
    {"for loops and conditions that compare and call",
     "program p;\n"
     "var i, j, r: LongInt; b: Boolean; q: Int64;\n"
     "function f(x: LongInt): Boolean; begin f := x > 3 end;\n"
     "begin\n"
     "  for i := 1 to 10 do begin if i = 3 then continue; if i > 8 then break; r := r + i end;\n"
     "  for j := 10 downto i do r := r - 1;\n"
     "  while (i < 100) and not b do i := i * 2;\n"
     "  repeat j := j + 1 until (j > 50) or b;\n"
     "  if (i < j) and (q <> 0) or b then r := 1 else if f(i) then r := 2;\n"
     "  while f(j) do j := j - 1\n"
     "end.\n"},
};

class WasmFlowTest : public ::testing::TestWithParam<tflowsource> {};

TEST_P(WasmFlowTest, BranchesResolveByDepthAndRoutinesValidate) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile(GetParam().source)) << harness.listing();
  ASSERT_NE(harness.main_routine(), nullptr) << harness.listing();
  for (const twasmroutine& routine : harness.routines) {
    SCOPED_TRACE(routine.name);
    EXPECT_TRUE(routine.validated) << harness.listing();
    EXPECT_EQ(routine.stack_height, 0) << harness.listing();
    EXPECT_FALSE(harness.routine_has_line(routine.name, "labels resolved via state machine"))
        << harness.listing();
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmFlowTest, ::testing::ValuesIn(flow_sources),
                         [](const ::testing::TestParamInfo<tflowsource>& info) {
                           return test_name_of(info.param.name);
                         });

class WasmFlowLinesTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  // The main block's lines after a successful compile.
  const std::vector<std::string>& main_lines(const std::string& source) {
    EXPECT_TRUE(harness.compile(source)) << harness.listing();
    const twasmroutine* main = harness.main_routine();
    if (main == nullptr) {
      ADD_FAILURE() << harness.listing();
      return no_lines;
    }
    EXPECT_TRUE(main->validated) << harness.listing();
    return main->lines;
  }
  twasmcompileharness harness;
  const std::vector<std::string> no_lines;
};

TEST_F(WasmFlowLinesTest, AWhileLoopTestsFirstAndItsContinueRepeatsTheLoop) {
  const auto& lines = main_lines(
      "program p;\n"
      "var b, c: Boolean; i: LongInt;\n"
      "begin\n"
      "  while b do begin if c then continue; i := 1; if c then break; i := 2 end;\n"
      "  i := 3\n"
      "end.\n");
  // The test ends the loop through the outer block; continue (inside the
  // if and the body's block) goes back to the loop's start, break leaves
  // the outer block; the body's end repeats the loop.
  EXPECT_TRUE(lines_have_runs_in_order(
      lines, {{"block", "loop"},
              {"i32.load8_u U_$P$P_$$_B", "i32.eqz", "br_if 1", "block"},
              {"if", "br 2", "end_if"},
              {"if", "br 3", "end_if"},
              {"br 1", "end_block", "br 0", "end_loop", "end_block"}}))
      << harness.listing();
}

TEST_F(WasmFlowLinesTest, ARepeatLoopTestsAfterItsBodyWithoutNegation) {
  const auto& lines = main_lines(
      "program p;\n"
      "var b, c: Boolean; i: LongInt;\n"
      "begin\n"
      "  repeat i := 1; if c then continue; if c then break; i := 2 until b;\n"
      "  i := 3\n"
      "end.\n");
  // Continue leaves the body's block and reaches the test; the test ends
  // the loop when the condition is true, with no i32.eqz.
  EXPECT_TRUE(lines_have_runs_in_order(
      lines, {{"block", "loop", "block"},
              {"if", "br 1", "end_if"},
              {"if", "br 3", "end_if"},
              {"end_block"},
              {"i32.load8_u U_$P$P_$$_B", "br_if 1", "br 0", "end_loop", "end_block"}}))
      << harness.listing();
  EXPECT_EQ(count_lines(lines, "i32.eqz"), 0) << harness.listing();
}

TEST_F(WasmFlowLinesTest, SixtyFourBitConditionsAreComparedWithZero) {
  const auto& lines = main_lines(
      "program p;\n"
      "var q: Boolean64; i: LongInt;\n"
      "begin\n"
      "  if q then i := 1;\n"
      "  while q do i := 2;\n"
      "  repeat i := 3 until q\n"
      "end.\n");
  EXPECT_TRUE(lines_have_runs_in_order(
      lines, {{"i64.load U_$P$P_$$_Q", "i64.const 0", "i64.ne", "if"},
              {"i64.load U_$P$P_$$_Q", "i64.const 0", "i64.ne", "i32.eqz", "br_if 1"},
              {"i64.load U_$P$P_$$_Q", "i64.const 0", "i64.ne", "br_if 1"}}))
      << harness.listing();
}

TEST_F(WasmFlowLinesTest, ABlockWithoutAnExitOfItsOwnGetsNoBlock) {
  // The main block's statements are a block without an exit of its own:
  // only the routine's two blocks.
  const auto& lines = main_lines(
      "program p;\n"
      "var i: LongInt;\n"
      "begin begin i := 1; i := 2 end end.\n");
  EXPECT_EQ(count_lines(lines, "block"), 2) << harness.listing();
}

}  // namespace
