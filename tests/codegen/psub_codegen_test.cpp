// The routine compile sequence with code generation, through the whole
// front end on the recording target (compile_harness.h): what the entry
// and exit code of programs and libraries call, where stack checks go,
// and the frame of nostackframe routines.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compile_harness.h"

namespace {

using lines_t = std::vector<std::string>;

class CompileSequenceCodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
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
    if (const tcompiledroutine* main = harness.main_routine()) {
      EXPECT_FALSE(harness.routine_calls(main->name, "zek_stackcheck"));
    }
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
      {"program p; begin end.", "$main; StdCall;", {"symbol main", "set PASCALMAIN = main"}},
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

// A managed value parameter is referenced once more at entry and
// finalised at exit, which then must also run when the routine raises; a
// const one is neither.  An open array of managed elements passed without
// a high bound (cdecl) gets no local copy, so neither the reference nor
// the finalisation of its elements.
TEST_F(CompileSequenceCodeTest, ManagedValueParametersAreReferencedAtEntryAndFinalisedAtExit) {
  struct tcase {
    const char* source;
    const char* routine;
    const char* add_reference;  // nil: no reference is taken
    const char* finalize;
  } cases[] = {
      {"program p; type r = record s: AnsiString; end;\n"
       "procedure q(v: r); begin end; begin end.",
       "q(r);", "zek_addref", "zek_finalize"},
      {"program p; procedure q(s: AnsiString); begin end; begin end.", "q(AnsiString);",
       "zek_ansistr_incr_ref", "zek_ansistr_decr_ref"},
      {"program p; type r = record s: AnsiString; end;\n"
       "procedure q(const v: r); begin end; begin end.",
       "q(const r);", nullptr, nullptr},
      {"program p; procedure q(a: array of AnsiString); cdecl; begin end; begin end.",
       "q({Open} Array Of AnsiString); CDecl;", nullptr, nullptr},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_TRUE(harness.compile(c.source, "", "p.pp")) << harness.listing();
    EXPECT_FALSE(harness.has_message("Internal error")) << harness.listing();
    const tcompiledroutine* q = harness.routine(c.routine);
    ASSERT_NE(q, nullptr) << harness.listing();
    const auto position = [q](const std::string& line) {
      return std::find(q->lines.begin(), q->lines.end(), line) - q->lines.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(q->lines.size());
    if (c.add_reference != nullptr) {
      // The reference is taken before the finalisation, both before the
      // exit label.
      const auto add_reference = position(std::string("call ") + c.add_reference);
      const auto finalize = position(std::string("call ") + c.finalize);
      EXPECT_LT(add_reference, finalize) << harness.listing();
      EXPECT_LT(finalize, end) << harness.listing();
      EXPECT_TRUE(q->implicit_finally);
    } else {
      for (const char* call : {"zek_addref", "zek_addref_array", "zek_finalize",
                               "zek_finalize_array", "zek_ansistr_incr_ref"})
        EXPECT_FALSE(harness.routine_calls(c.routine, call)) << call << "\n" << harness.listing();
      // The front end marks every routine with a managed value parameter;
      // only a const one is left unmarked.
      if (std::string(c.routine).find("const") != std::string::npos) {
        EXPECT_FALSE(q->implicit_finally);
      }
    }
  }
}

}  // namespace
