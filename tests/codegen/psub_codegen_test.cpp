// The routine compile sequence with code generation, through the whole
// front end on the recording target (compile_harness.h): what the entry
// and exit code of programs and libraries call, where stack checks go,
// and the frame of nostackframe routines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_harness.h"

namespace {

using lines_t = std::vector<std::string>;

class CompileSequenceCodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tcompileharness::rtl_available()) GTEST_SKIP() << "runtime library not built";
  }
  tcompileharness harness;
};

TEST_F(CompileSequenceCodeTest, ProgramsAndLibrariesStartTheUnitsTheirWay) {
  struct tcase {
    const char* source;
    const char* file;
    const char* start_call;
    bool exits;
  } cases[] = {
      {"program p; begin end.", "p.pp", "zek_initializeunits", true},
      {"library l; begin end.", "l.pp", "zek_libinitializeunits", false},
  };
  for (const tcase& c : cases) {
    ASSERT_TRUE(harness.compile(c.source, "", c.file)) << harness.listing();
    const tcompiledroutine* main = harness.main_routine();
    ASSERT_NE(main, nullptr) << harness.listing();
    EXPECT_TRUE(harness.routine_calls(main->name, c.start_call)) << harness.listing();
    EXPECT_EQ(harness.routine_calls(main->name, "zek_do_exit"), c.exits) << harness.listing();
  }
}

TEST_F(CompileSequenceCodeTest, StackChecksOnlyUnderTheSwitchAndNeverOnTheEmbeddedTarget) {
  // Only the WebAssembly System Interface's runtime library is built, so the
  // embedded case compiles a system unit of its own.
  struct tcase {
    const char* source;
    const char* options;
    const char* file;
    bool checks;
  } cases[] = {
      {"program p; {$S+} procedure q; begin end; begin end.", "", "p.pp", true},
      {"program p; {$S-} procedure q; begin end; begin end.", "", "p.pp", false},
      {"unit system; interface implementation {$S+} procedure q; begin end; end.",
       "-Tembedded -Us", "system.pp", false},
  };
  for (const tcase& c : cases) {
    ASSERT_TRUE(harness.compile(c.source, c.options, c.file)) << harness.listing();
    const tcompiledroutine* q = nullptr;
    for (const tcompiledroutine& r : harness.routines)
      if (r.name.rfind("q", 0) == 0) q = &r;
    ASSERT_NE(q, nullptr) << harness.listing();
    EXPECT_EQ(harness.routine_calls(q->name, "zek_stackcheck"), c.checks)
        << c.source << " " << c.options << "\n" << harness.listing();
    // A main block is never checked.
    if (const tcompiledroutine* main = harness.main_routine())
      EXPECT_FALSE(harness.routine_calls(main->name, "zek_stackcheck"));
  }
}

TEST_F(CompileSequenceCodeTest, ANoStackFrameRoutineWithLocalsIsAnError) {
  EXPECT_FALSE(harness.compile(
      "program p;\n"
      "procedure q; assembler; nostackframe;\n"
      "var a, b: longint;\n"
      "asm end;\n"
      "begin q end.\n",
      "", "p.pp"));
  EXPECT_TRUE(harness.has_message(
      "Procedure/Function declared with call option NOSTACKFRAME but local stack size is 8"))
      << harness.listing();
}

// Each of a routine's names is defined once: its own name (which also heads
// its alias list) as a symbol, every further alias set to it.
TEST_F(CompileSequenceCodeTest, EachNameOfARoutineIsDefinedOnce) {
  struct tcase {
    const char* source;
    const char* routine;
    lines_t names;
  } cases[] = {
      {"program p; function f: LongInt; begin end; begin end.", "f:system.LongInt;",
       {"symbol P$P_$$_F$$LONGINT"}},
      {"program p; procedure q; alias: 'qq'; begin end; begin end.", "q;",
       {"symbol P$P_$$_Q", "set qq = P$P_$$_Q"}},
      {"program p; procedure q; alias: 'qq'; alias: 'qq'; begin end; begin end.", "q;",
       {"symbol P$P_$$_Q", "set qq = P$P_$$_Q"}},
      {"program p; begin end.", "$main;", {"symbol main", "set PASCALMAIN = main"}},
  };
  for (const tcase& c : cases) {
    ASSERT_TRUE(harness.compile(c.source, "", "p.pp")) << c.source << "\n" << harness.listing();
    EXPECT_FALSE(harness.has_message("Duplicate label")) << harness.listing();
    const tcompiledroutine* r = harness.routine(c.routine);
    ASSERT_NE(r, nullptr) << c.source << "\n" << harness.listing();
    lines_t names;
    for (const std::string& line : r->lines)
      if (line.rfind("symbol ", 0) == 0 || line.rfind("set ", 0) == 0) names.push_back(line);
    EXPECT_EQ(names, c.names) << c.source << "\n" << harness.listing();
  }
}

}  // namespace
