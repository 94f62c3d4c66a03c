// Whole programs through the front end and the WebAssembly code generators
// (wasm_compile_harness.h): every routine's finished code passes the
// validator and leaves the operand stack as it found it.  The sources use
// no if, loop or case statement: their generic code generators branch to
// arbitrary labels, which this generator takes only from the WebAssembly
// control-flow nodes.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "wasm_compile_harness.h"

namespace {

struct tsourcecase {
  const char* name;
  const char* source;
};

const tsourcecase valid_sources[] = {
    {"integer arithmetic of every size",
     "program p;\n"
     "var b: Byte; s: ShortInt; w: Word; m: SmallInt; l: LongInt; c: Cardinal;\n"
     "    i: Int64; q: QWord;\n"
     "begin\n"
     "  b := 200; b := b + 3; s := -5; s := -s * 2; w := w - b; m := m xor 7;\n"
     "  l := l * l + 5; l := not l; c := c shr 3; c := c or 1; i := i * 3 - l;\n"
     "  i := i shl 2; q := q and $FF; q := q + c\n"
     "end.\n"},
    {"float loads, stores and moves",
     "program p;\n"
     "type tpair = record a: Double; b: Single end;\n"
     "var x, y: Double; f, g: Single; r: tpair;\n"
     "begin\n"
     "  x := 1.5; y := x; f := 2.0; g := f; r.a := y; r.b := g; x := r.a\n"
     "end.\n"},
    {"calls without parameters or results",
     "program p;\n"
     "var v: LongInt;\n"
     "procedure h; begin v := v + 1 end;\n"
     "procedure k; begin h; h end;\n"
     "begin k; h end.\n"},
    {"nested routines reach the enclosing routine's locals and parameters",
     "program p;\n"
     "procedure outer(a: LongInt);\n"
     "var t: LongInt; w: Word;\n"
     "  procedure inner; var u: Int64; begin u := a; t := a + t; w := w * 3 end;\n"
     "begin t := a; w := 2 end;\n"
     "begin end.\n"},
    {"exit",
     "program p;\n"
     "function f(a: LongInt): LongInt; begin f := a; exit; f := 0 end;\n"
     "function g(a: Word): Word; begin exit(a + 1) end;\n"
     "procedure h; begin exit end;\n"
     "var v: LongInt;\n"
     "begin v := 1; h; exit; v := 0 end.\n"},
    {"gotos forward and backward",
     "program p;\n"
     "{$goto on}\n"
     "label 1, 2;\n"
     "var i: LongInt;\n"
     "begin\n"
     "  i := 0;\n"
     "  goto 1;\n"
     "2: i := i + 1;\n"
     "  exit;\n"
     "1: i := i + 2;\n"
     "  goto 2\n"
     "end.\n"},
};

// The case's name without blanks and punctuation, as the test's name.
std::string test_name_of(const tsourcecase& c) {
  std::string name;
  for (const char* p = c.name; *p != 0; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

// The case's name in the test's output instead of its bytes.
void PrintTo(const tsourcecase& c, std::ostream* out) { *out << c.name; }

class WasmCompileTest : public ::testing::TestWithParam<tsourcecase> {};

TEST_P(WasmCompileTest, RoutinesPassTheValidatorAndEndAtStackHeightZero) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile(GetParam().source)) << harness.listing();
  ASSERT_NE(harness.main_routine(), nullptr) << harness.listing();
  for (const twasmroutine& routine : harness.routines) {
    SCOPED_TRACE(routine.name);
    EXPECT_TRUE(routine.validated) << harness.listing();
    EXPECT_EQ(routine.stack_height, 0) << harness.listing();
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmCompileTest, ::testing::ValuesIn(valid_sources),
                         [](const ::testing::TestParamInfo<tsourcecase>& info) {
                           return test_name_of(info.param);
                         });

// Calls that pass parameters or use a result: the WebAssembly call node
// corrects the stack height after the call by the callee's parameters and
// results (else internal error 2021091801 at the exit), and takes the
// result into a temp instead of a register (else a small result's register
// is refused, 2011010308).
const tsourcecase call_sources[] = {
    {"calls with results and var parameters",
     "program p;\n"
     "function add(a, b: LongInt): LongInt; begin add := a + b end;\n"
     "function twice(x: Int64): Int64; begin twice := x + x end;\n"
     "function g(a: Word): Word; begin g := a end;\n"
     "procedure bump(var x: LongInt; by: Byte); begin x := x + by end;\n"
     "var v: LongInt; w: Int64;\n"
     "begin v := add(1, 2); bump(v, 3); w := twice(v); v := add(v, add(v, 1)); v := g(2) end.\n"},
    {"calls of nested routines",
     "program p;\n"
     "procedure outer(a: LongInt);\n"
     "var t: LongInt;\n"
     "  function inner(b: LongInt): LongInt; begin t := a + b; inner := t * 2 end;\n"
     "begin t := inner(4) + a end;\n"
     "begin outer(3) end.\n"},
};

class WasmCompileCallTest : public ::testing::TestWithParam<tsourcecase> {};

TEST_P(WasmCompileCallTest, RoutinesPassTheValidatorAndEndAtStackHeightZero) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile(GetParam().source)) << harness.listing();
  for (const twasmroutine& routine : harness.routines) {
    SCOPED_TRACE(routine.name);
    EXPECT_TRUE(routine.validated) << harness.listing();
    EXPECT_EQ(routine.stack_height, 0) << harness.listing();
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmCompileCallTest, ::testing::ValuesIn(call_sources),
                         [](const ::testing::TestParamInfo<tsourcecase>& info) {
                           return test_name_of(info.param);
                         });

TEST(WasmCompileGotoTest, ARoutineWithGotosIsResolvedAsAStateMachine) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile("program p;\n"
                              "{$goto on}\n"
                              "label 1;\n"
                              "procedure plain; begin end;\n"
                              "begin goto 1; 1: plain end.\n"))
      << harness.listing();
  const twasmroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  EXPECT_TRUE(harness.routine_has_line(main->name, "labels resolved via state machine"))
      << harness.listing();
  // A routine without gotos keeps its branches as depths.
  const twasmroutine* plain = nullptr;
  for (const twasmroutine& r : harness.routines)
    if (r.name.rfind("plain", 0) == 0 || r.name.rfind("PLAIN", 0) == 0) plain = &r;
  ASSERT_NE(plain, nullptr) << harness.listing();
  EXPECT_FALSE(harness.routine_has_line(plain->name, "labels resolved via state machine"))
      << harness.listing();
}

}  // namespace
