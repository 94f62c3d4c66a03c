// Case statements and in-tests compiled as whole programs through the
// WebAssembly generators (wasm_compile_harness.h): the chains of tests
// branch out of one block per statement block by depth, the validator
// passes and the stack ends empty.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "wasm_compile_harness.h"
#include "wasm_lines.h"

namespace {

struct tsetsource {
  const char* name;
  const char* source;
  const char* options;
};

void PrintTo(const tsetsource& c, std::ostream* out) { *out << c.name; }

std::string test_name_of(const char* text) {
  std::string name;
  for (const char* p = text; *p != 0; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

// Selectors of every ordinal kind and size, both chains, empty statement
// blocks with and without level 2, and in-tests against constant and
// variable sets.
const char* const case_program =
    "program p;\n"
    "type tcolour = (red, green, blue, cyan, magenta);\n"
    "var b: Byte; s: ShortInt; w: Word; l: LongInt; c: Cardinal; i: Int64; q: QWord;\n"
    "    ch: Char; e: tcolour; r: LongInt; f: Boolean; small: set of 0..31;\n"
    "    large: set of Byte;\n"
    "begin\n"
    "  case b of 0: r := 1; 1: r := 2; 5..9: r := 3; 200..255: r := 4 else r := 5 end;\n"
    "  case s of -128..-100: r := 1; -1: r := 2; 1..3: r := 3; 4..6: ; 127: r := 4 end;\n"
    "  case w of 1: ; 2: r := 1; 1000..2000: r := 2 end;\n"
    "  case l of -5..-3: r := 1; 0: r := 2 else r := 3 end;\n"
    "  case c of 0..10: r := 1; 4000000000: r := 2 end;\n"
    "  case i of -1: r := 1; 5000000000..6000000000: r := 2 else r := 3 end;\n"
    "  case q of 1: r := 1; 2..3: ; 18446744073709551615: r := 2 end;\n"
    "  case ch of 'a'..'z': r := 1; '0'..'9': r := 2; #0: r := 3 else r := 4 end;\n"
    "  case e of red: r := 1; green, blue: r := 2; magenta: r := 3 end;\n"
    "  case r of 1: case b of 3: r := 2; 4: r := 3 end; 2: r := 3 end;\n"
    "  f := b in [1, 3, 5..9];\n"
    "  if b in [2, 4] then r := 1;\n"
    "  f := b in small;\n"
    "  if b in large then r := 2\n"
    "end.\n";

const tsetsource set_sources[] = {
    {"case and in without optimisation", case_program, "-O-"},
    {"case and in at level 1", case_program, "-O1"},
    {"case and in at level 2", case_program, "-O2"},
    {"case in loops with break and continue",
     "program p;\n"
     "var b: Byte; f: Boolean; r: LongInt;\n"
     "begin\n"
     "  while f do\n"
     "    case b of 1: break; 2: continue; 3..5: r := 1 else begin r := 2; break end end;\n"
     "  repeat case b of 0: continue; 1: ; 2: break end until f\n"
     "end.\n",
     ""},
};

class WasmSetTest : public ::testing::TestWithParam<tsetsource> {};

TEST_P(WasmSetTest, BranchesResolveByDepthAndRoutinesValidate) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile(GetParam().source, GetParam().options)) << harness.listing();
  ASSERT_NE(harness.main_routine(), nullptr) << harness.listing();
  for (const twasmroutine& routine : harness.routines) {
    SCOPED_TRACE(routine.name);
    EXPECT_TRUE(routine.validated) << harness.listing();
    EXPECT_EQ(routine.stack_height, 0) << harness.listing();
    EXPECT_FALSE(harness.routine_has_line(routine.name, "labels resolved via state machine"))
        << harness.listing();
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmSetTest, ::testing::ValuesIn(set_sources),
                         [](const ::testing::TestParamInfo<tsetsource>& info) {
                           return test_name_of(info.param.name);
                         });

class WasmCaseLinesTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  // The main block's lines after a successful compile.
  std::vector<std::string> main_lines(const std::string& source, const std::string& options) {
    EXPECT_TRUE(harness.compile(source, options)) << harness.listing();
    const twasmroutine* main = harness.main_routine();
    if (main == nullptr) {
      ADD_FAILURE() << harness.listing();
      return {};
    }
    EXPECT_TRUE(main->validated) << harness.listing();
    return main->lines;
  }
  twasmcompileharness harness;
};

TEST_F(WasmCaseLinesTest, AnUnsignedSelectorGoesThroughTheSubtractionChain) {
  // A statement follows the case, so its end label is reached by leaving
  // the outer block: the blocks, innermost first, are those of 0, 1, 5..9,
  // the else statements and the outer block.
  const auto lines = main_lines(
      "program p;\n"
      "var b: Byte; r: LongInt;\n"
      "begin\n"
      "  case b of 0: r := 1; 1: r := 2; 5..9: r := 3 else r := 4 end;\n"
      "  r := 5\n"
      "end.\n",
      "-O-");
  EXPECT_TRUE(lines_have_runs_in_order(
      lines, {{"block", "block", "block", "block", "block"},
              // 0: no subtraction; 1: the copy (the value before) equals 1.
              {"i32.const 0", "i32.eq", "br_if 0"},
              {"i32.const 1", "i32.sub"},
              {"i32.const 1", "i32.eq", "br_if 1"},
              // 5..9: below 5 (the copy below 4) is the else part; then
              // the copy at most 4 is the block.
              {"i32.const 4", "i32.sub"},
              {"i32.const 4", "i32.lt_u", "br_if 3"},
              {"i32.const 4", "i32.sub"},
              {"i32.const 4", "i32.le_u", "br_if 2"},
              {"br 3", "end_block"},
              // Each statement block ends with a branch to the end label.
              {"i32.const 1", "i32.store U_$P$P_$$_R", "br 3", "end_block"},
              {"i32.const 2", "i32.store U_$P$P_$$_R", "br 2", "end_block"},
              {"i32.const 3", "i32.store U_$P$P_$$_R", "br 1", "end_block"},
              {"i32.const 4", "i32.store U_$P$P_$$_R", "end_block"}}))
      << harness.listing();
  EXPECT_EQ(count_lines(lines, "i32.sub"), 3) << harness.listing();
}

TEST_F(WasmCaseLinesTest, ANegativeSignedLabelGoesThroughTheComparisonChain) {
  // Blocks innermost first: -1, 1..3, 4..6, outer (no else statements:
  // the else label is the end label).  The range 4..6 follows 1..3
  // directly and gets no lower-bound test.
  const auto lines = main_lines(
      "program p;\n"
      "var s: ShortInt; r: LongInt;\n"
      "begin\n"
      "  case s of -1: r := 1; 1..3: r := 2; 4..6: r := 3 end;\n"
      "  r := 5\n"
      "end.\n",
      "-O-");
  EXPECT_TRUE(lines_have_runs_in_order(lines, {{"i32.const -1", "i32.eq", "br_if 0"},
                                               {"i32.const 1", "i32.lt_s", "br_if 3"},
                                               {"i32.const 3", "i32.le_s", "br_if 1"},
                                               {"i32.const 6", "i32.le_s", "br_if 2"},
                                               {"br 3", "end_block"}}))
      << harness.listing();
  EXPECT_EQ(count_lines(lines, "i32.lt_s"), 1) << harness.listing();
  EXPECT_EQ(count_lines(lines, "i32.sub"), 0) << harness.listing();
}

TEST_F(WasmCaseLinesTest, ASignedSelectorWithoutNegativeLabelsSubtractsWithSignedTests) {
  const auto lines = main_lines(
      "program p;\n"
      "var l: LongInt; r: LongInt;\n"
      "begin\n"
      "  case l of 0: r := 1; 1: r := 2; 3..4: r := 3 end;\n"
      "  r := 5\n"
      "end.\n",
      "-O-");
  // Negative values go to the else part (the end label) first.
  EXPECT_TRUE(lines_have_runs_in_order(lines, {{"i32.const 0", "i32.lt_s", "br_if 3"},
                                               {"i32.const 0", "i32.eq", "br_if 0"},
                                               {"i32.const 1", "i32.sub"},
                                               {"i32.const 1", "i32.eq", "br_if 1"},
                                               {"i32.const 2", "i32.sub"},
                                               {"i32.const 2", "i32.lt_s", "br_if 3"},
                                               {"i32.const 1", "i32.sub"},
                                               {"i32.const 1", "i32.le_s", "br_if 2"}}))
      << harness.listing();
}

TEST_F(WasmCaseLinesTest, AnEmptyStatementGetsNoBlockOnlyAtLevelTwo) {
  const char* source =
      "program p;\n"
      "var w: Word; r: LongInt;\n"
      "begin\n"
      "  case w of 1: ; 2: r := 1 end;\n"
      "  r := 5\n"
      "end.\n";
  // Level 2: the empty statement branches to the end label (leaving the
  // block of 2 and the outer block); no block of its own.
  const auto optimised = main_lines(source, "-O2");
  EXPECT_EQ(count_lines(optimised, "block"), 4) << harness.listing();
  EXPECT_TRUE(lines_have_runs_in_order(optimised, {{"i32.const 1", "i32.eq", "br_if 1"},
                                                   {"i32.const 1", "i32.eq", "br_if 0"},
                                                   {"br 1", "end_block"}}))
      << harness.listing();
  // Without it the empty statement has an empty block.
  const auto plain = main_lines(source, "-O-");
  EXPECT_EQ(count_lines(plain, "block"), 5) << harness.listing();
  EXPECT_TRUE(lines_have_runs_in_order(plain, {{"i32.const 1", "i32.eq", "br_if 0"},
                                               {"i32.const 1", "i32.eq", "br_if 1"},
                                               {"br 2", "end_block"},
                                               {"br 1", "end_block"},
                                               {"br 0", "end_block"}}))
      << harness.listing();
}

TEST_F(WasmCaseLinesTest, AnInTestIsABitTestNeverAComparisonChain) {
  const auto lines = main_lines(
      "program p;\n"
      "var b: Byte; r: LongInt;\n"
      "begin if b in [1, 3, 5..9] then r := 1 end.\n",
      "-O2");
  // The generic comparison chain would branch; the bit test only computes.
  EXPECT_EQ(count_lines(lines, "br_if 0") + count_lines(lines, "br_if 1"), 0)
      << harness.listing();
  EXPECT_TRUE(lines_have_runs_in_order(lines, {{"if"}, {"end_if"}})) << harness.listing();
}

}  // namespace
