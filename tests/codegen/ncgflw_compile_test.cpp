// Jumps of whole programs through the front end on the recording target
// (compile_harness.h): break and continue outside a loop, exits and gotos.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "compile_harness.h"

namespace {

// The harness is a plain member, and gtest builds a new fixture for each test, so messages,
// routines and listings of one compile are not seen by the next test.
class FlowControlCompileTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  tcompileharness harness;
};

TEST_F(FlowControlCompileTest, BreakAndContinueOutsideALoopFailTheCompile) {
  struct tcase {
    const char* statement;
    const char* text;
  } cases[] = {
      {"break", "BREAK not allowed"},
      {"continue", "CONTINUE not allowed"},
  };
  // Both statements stand directly in the main block, where no loop encloses them, so the front
  // end has no label to jump to and the compile has to fail.
  for (const tcase& c : cases) {
    EXPECT_FALSE(harness.compile(std::string("program p;\nbegin\n  ") + c.statement + ";\nend.\n",
                                 "", "p.pp"))
        << harness.listing();
    // The search compares whole message texts, so other messages may stand before or after the
    // expected one.
    const auto found = std::find_if(
        harness.messages.begin(), harness.messages.end(),
        [&c](const trecordedmessage& m) { return m.text == c.text; });
    ASSERT_NE(found, harness.messages.end()) << harness.listing();
    // The level is tested as a bit mask, so further bits beside vl_error do not disturb the check.
    EXPECT_NE(found->level & vl_error, 0);
  }
}

TEST_F(FlowControlCompileTest, ExitsAndGotosJumpToTheirLabels) {
  ASSERT_TRUE(harness.compile(
      "program p;\n"
      "label 1;\n"
      "procedure q;\n"
      "begin\n"
      "  exit;\n"
      "end;\n"
      "begin\n"
      "  goto 1;\n"
      "  1:\n"
      "end.\n",
      "-Sg", "p.pp"))
      << harness.listing();
  const tcompiledroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  // The goto jumps to the label the label statement placed.
  std::string target;
  // A line such as "jump X" gives "X", because "jump " is five characters long. Conditional jumps
  // contain " if " and are passed over; the last plain jump wins.
  for (const std::string& line : main->lines)
    if (line.rfind("jump ", 0) == 0 && line.find(" if ") == std::string::npos)
      target = line.substr(5);
  ASSERT_FALSE(target.empty()) << harness.listing();
  // Finding "X:" in the same routine shows that the goto's target was really placed and not merely
  // named.
  EXPECT_TRUE(harness.routine_has_line(main->name, target + ":")) << harness.listing();
  // The exit jumps to the routine's exit label, which is placed.
  const tcompiledroutine* q = nullptr;
  // Only the start of the name is compared, so whatever follows the q in the routine's assembler
  // name does not matter.
  for (const tcompiledroutine& r : harness.routines)
    if (r.name.rfind("q", 0) == 0) q = &r;
  ASSERT_NE(q, nullptr) << harness.listing();
  std::string exit_label;
  for (const std::string& line : q->lines)
    if (line.rfind("jump ", 0) == 0) exit_label = line.substr(5);
  ASSERT_FALSE(exit_label.empty()) << harness.listing();
  EXPECT_TRUE(harness.routine_has_line(q->name, exit_label + ":")) << harness.listing();
}

}  // namespace
