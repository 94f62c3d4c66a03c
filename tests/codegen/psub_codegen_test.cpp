// The routine compile sequence with code generation, through the whole
// front end on the recording target (compile_harness.h): what the entry
// and exit code of programs and libraries call, where stack checks go,
// and the frame of nostackframe routines.

#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"

namespace {

// Disabled until the variable locations, entry and exit code, prologue and
// epilogue land (allocate_symbol_locations and its kin are still stand-ins
// that stop the compile with internal error 2026143301): enable the three
// tests then.
class CompileSequenceCodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tcompileharness::rtl_available()) GTEST_SKIP() << "runtime library not built";
  }
  tcompileharness harness;
};

TEST_F(CompileSequenceCodeTest, DISABLED_ProgramsAndLibrariesStartTheUnitsTheirWay) {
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

TEST_F(CompileSequenceCodeTest, DISABLED_StackChecksOnlyUnderTheSwitchAndNeverOnTheEmbeddedTarget) {
  struct tcase {
    const char* switches;
    const char* options;
    bool checks;
  } cases[] = {
      {"{$S+}", "", true},
      {"{$S-}", "", false},
      {"{$S+}", "-Tembedded", false},
  };
  for (const tcase& c : cases) {
    const std::string source = std::string("program p; ") + c.switches +
                               " procedure q; begin end; begin q end.";
    ASSERT_TRUE(harness.compile(source, c.options, "p.pp")) << harness.listing();
    const tcompiledroutine* q = nullptr;
    for (const tcompiledroutine& r : harness.routines)
      if (r.name.rfind("q", 0) == 0) q = &r;
    ASSERT_NE(q, nullptr) << harness.listing();
    EXPECT_EQ(harness.routine_calls(q->name, "zek_stackcheck"), c.checks)
        << c.switches << " " << c.options << "\n" << harness.listing();
    // The main block is never checked.
    EXPECT_FALSE(harness.routine_calls(harness.main_routine()->name, "zek_stackcheck"));
  }
}

TEST_F(CompileSequenceCodeTest, DISABLED_ANoStackFrameRoutineWithLocalsIsAnError) {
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

}  // namespace
