// Try statements, on-clauses and raise in the WebAssembly exception modes,
// compiled as whole programs through the WebAssembly generators
// (wasm_compile_harness.h): the routines validate with an empty stack and
// every branch resolves by depth; the blocks, catches and depths of each
// mode; and the stack-pointer reload where a native catch lands.  The
// branchful mode is the runtime library's; for the legacy mode and mode
// none the units the programs use are compiled in that mode first, in the
// test's folder (the compiler searches it before the library's).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "wasm_compile_harness.h"
#include "wasm_lines.h"
#include "tests/support/files.h"

namespace {

struct ttrysource {
  const char* name;
  const char* source;
};

void PrintTo(const ttrysource& c, std::ostream* out) { *out << c.name; }

std::string test_name_of(const char* text) {
  std::string name;
  for (const char* p = text; *p != 0; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

// Programs whose every routine must come out valid in each mode that
// catches.
const ttrysource try_sources[] = {
    {"try except with on clauses and every kind of else part",
     "{$mode objzek}\n"
     "program p;\n"
     "var i: LongInt;\n"
     "begin\n"
     "  try i := 1 except on TObject do i := 2 end;\n"
     "  try i := 1 except on e: TObject do if e = nil then i := 2; on TObject do ; end;\n"
     "  try i := 1 except on TObject do i := 2 else i := 3 end;\n"
     "  try i := 1 except end;\n"
     "  try i := 1 except i := 4; i := 5 end\n"
     "end.\n"},
    {"exit break and continue out of handlers",
     "{$mode objzek}\n"
     "program p;\n"
     "var i, j: LongInt;\n"
     "function f(k: LongInt): LongInt;\n"
     "begin\n"
     "  f := 0;\n"
     "  try f := k except on TObject do exit(1) else exit(2) end;\n"
     "  while k > 0 do begin\n"
     "    k := k - 1;\n"
     "    try if k = 3 then break; if k = 5 then continue; if k = 7 then exit(3)\n"
     "    except on TObject do begin if k = 1 then break; if k = 2 then continue end\n"
     "    else if k = 4 then break else continue end\n"
     "  end\n"
     "end;\n"
     "begin\n"
     "  for i := 1 to 3 do try j := f(i) except on TObject do continue end\n"
     "end.\n"},
    {"try finally with every way out nested and inside handlers",
     "{$mode objzek}\n"
     "program p;\n"
     "var i, j: LongInt;\n"
     "procedure q(k: LongInt);\n"
     "begin\n"
     "  try\n"
     "    try if k = 1 then exit; j := 1 finally j := 2 end;\n"
     "    repeat\n"
     "      try if k = 2 then break; if k = 3 then continue; if k = 4 then exit\n"
     "      finally j := 3 end\n"
     "    until k > 9\n"
     "  finally\n"
     "    try j := 4 except j := 5 end\n"
     "  end\n"
     "end;\n"
     "begin\n"
     "  try q(1) except on TObject do try q(2) finally j := 6 end end;\n"
     "  try finally end\n"
     "end.\n"},
};

// The harness, with the units of a program compiled in an exception mode
// into its folder when the mode is not the runtime library's.
class ttryharness : public twasmcompileharness {
public:
  // Compiles system, si_prc, zeintres and objpas with `mode_option`; false
  // (with the messages kept) when one fails.
  bool compile_units(const std::string& mode_option) {
    // This file's name as the build gave it, relative to the build folder
    // (two levels above the runtime library's units) when not absolute.
    std::filesystem::path source(__FILE__);
    if (source.is_relative())
      source = std::filesystem::path(rtl_unit_folder()).parent_path().parent_path() / source;
    const std::filesystem::path rtl =
        source.lexically_normal().parent_path().parent_path().parent_path() / "rtl";
    if (!std::filesystem::exists(rtl / "system.pp")) {
      ADD_FAILURE() << "no runtime library sources at " << rtl;
      return false;
    }
    for (const char* unit : {"system", "si_prc", "zeintres", "objpas"}) {
      const std::string text = read_file(rtl / (std::string(unit) + ".pp"));
      const std::string options = mode_option + " \"-Fi" + rtl.string() + "\"" +
                                  (std::string(unit) == "system" ? " -Us" : "");
      if (run_source(text, options, std::string(unit) + ".pp") != 0) return false;
    }
    return true;
  }
};

class WasmTryTest : public ::testing::TestWithParam<ttrysource> {};

TEST_P(WasmTryTest, RoutinesOfTheBranchfulModeValidateAndResolveByDepth) {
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

INSTANTIATE_TEST_SUITE_P(Sources, WasmTryTest, ::testing::ValuesIn(try_sources),
                         [](const ::testing::TestParamInfo<ttrysource>& info) {
                           return test_name_of(info.param.name);
                         });

class WasmTryLinesTest : public ::testing::Test {
protected:
  // Without ZEKDIR, and away from the build's folders, the compiler
  // searches only the folders the harness names, its own folder first, so
  // the units compiled in another mode there are the ones found.
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
    saved_folder = std::filesystem::current_path();
    std::filesystem::current_path(::testing::TempDir());
    forget_cached_current_dir();
    if (const char* dir = std::getenv("ZEKDIR"); dir != nullptr) {
      saved_zekdir = dir;
      had_zekdir = true;
      unsetenv("ZEKDIR");
    }
  }
  void TearDown() override {
    if (had_zekdir) setenv("ZEKDIR", saved_zekdir.c_str(), 1);
    if (!saved_folder.empty()) std::filesystem::current_path(saved_folder);
    forget_cached_current_dir();
  }
  // The lines of the routine after a successful compile.
  const std::vector<std::string>& lines_of(const std::string& name) {
    const twasmroutine* routine = name.empty() ? harness.main_routine() : harness.routine(name);
    if (routine == nullptr) {
      ADD_FAILURE() << harness.listing();
      return no_lines;
    }
    EXPECT_TRUE(routine->validated) << harness.listing();
    EXPECT_EQ(routine->stack_height, 0) << harness.listing();
    return routine->lines;
  }
  ttryharness harness;
  const std::vector<std::string> no_lines;
  std::string saved_zekdir;
  bool had_zekdir = false;
  std::filesystem::path saved_folder;
};

// The local that the line after `after` sets (the prologue's base-pointer
// and frame-pointer locals); empty when there is none.
std::string local_set_after(const std::vector<std::string>& lines, const tlinerun& after) {
  const auto found = std::search(lines.begin(), lines.end(), after.begin(), after.end());
  if (found == lines.end()) return std::string();
  const auto next = found + static_cast<std::ptrdiff_t>(after.size());
  if (next == lines.end() || next->rfind("local.set ", 0) != 0) return std::string();
  return next->substr(std::string("local.set ").size());
}

TEST_F(WasmTryLinesTest, BranchfulTryExceptHandlesAtItsRaiseLabel) {
  ASSERT_TRUE(harness.compile("{$mode objzek}\n"
                              "program p;\n"
                              "var i: LongInt;\n"
                              "begin\n"
                              "  try i := 1 except on TObject do i := 2 end;\n"
                              "  try i := 3 except i := 4 end\n"
                              "end.\n"))
      << harness.listing();
  const auto& lines = lines_of("");
  // No exception: br 1 leaves the statement; the raise label after the
  // inner block clears the flag; the on-clause's region leaves the whole
  // statement with br 6 (past its own if), and an exception inside it
  // reaches "zek_raise_nested" and the routine's pending test; no handler:
  // "zek_reraise" and the pending test.  The else part's region leaves
  // with br 4.  No catch lands, so nothing reloads the stack pointer.
  EXPECT_TRUE(lines_have_runs_in_order(
      lines, {{"block", "block", "block", "block"},
              {"br 1", "end_block"},
              {"call zek_clear_exception_flag", "i32.const VMT_$SYSTEM_$$_TOBJECT"},
              {"call zek_catches"},
              {"if"},
              {"block", "block", "block", "block", "block"},
              {"call zek_doneexception", "br 6", "end_block", "end_block", "end_block"},
              {"end_block"},
              {"call zek_clear_exception_flag", "call zek_raise_nested",
               "call zek_raised_exception_flag", "br_if 4", "end_block", "end_if",
               "call zek_reraise", "call zek_raised_exception_flag", "br_if 2", "end_block"},
              {"call zek_doneexception", "br 4"},
              {"call zek_clear_exception_flag", "call zek_raise_nested",
               "call zek_raised_exception_flag", "br_if 3", "end_block", "end_block"}}))
      << harness.listing();
  EXPECT_EQ(count_lines(lines, "global.set __stack_pointer"), 2) << harness.listing();
}

TEST_F(WasmTryLinesTest, BranchfulTryFinallyStoresTheExitReasonsAndDispatches) {
  ASSERT_TRUE(harness.compile("{$mode objzek}\n"
                              "program p;\n"
                              "var i: LongInt;\n"
                              "begin\n"
                              "  while i < 9 do\n"
                              "    try if i = 1 then break; if i = 2 then continue; i := 3\n"
                              "    finally i := i + 1 end\n"
                              "end.\n"))
      << harness.listing();
  const auto& lines = lines_of("");
  // The loop's body block, then #1 to #4 and the protected part's #5;
  // reason 0 leaves #1; the raise label after #5 clears the flag and
  // stores 1; the ends of #4, #3 and #2 store 4, 3 and 2; after the
  // finally statements, 3 (break) and 4 (continue) go on to the loop's
  // labels, and 1 re-raises.
  EXPECT_TRUE(lines_have_runs_in_order(
      lines, {{"block", "block", "block", "block", "block", "block"},
              {"i32.const 0", "i32.store [0]", "br 4", "end_block"},
              {"call zek_clear_exception_flag"},
              {"i32.const 1", "i32.store [0]", "br 3", "end_block"},
              {"i32.const 4", "i32.store [0]", "br 2", "end_block"},
              {"i32.const 3", "i32.store [0]", "br 1", "end_block"},
              {"i32.const 2", "i32.store [0]", "end_block"},
              {"i32.const 3", "i32.eq", "br_if 3"},
              {"i32.const 4", "i32.eq", "br_if 1"},
              {"i32.const 1", "i32.eq", "if", "call zek_reraise", "call zek_raised_exception_flag",
               "br_if 5", "end_if"}}))
      << harness.listing();
}

TEST_F(WasmTryLinesTest, LegacyCatchesReloadTheStackPointerFromTheFrame) {
  ASSERT_TRUE(harness.compile_units("-CTLEGACYEXCEPTIONS")) << harness.message_listing();
  ASSERT_TRUE(harness.compile("{$mode objzek}\n"
                              "program p;\n"
                              "var i: LongInt;\n"
                              "procedure frameless;\n"
                              "begin\n"
                              "  try i := 1 except i := 2 end\n"
                              "end;\n"
                              "procedure framed;\n"
                              "var r: array[0..9] of LongInt;\n"
                              "begin\n"
                              "  try r[i] := 1 except on TObject do i := 2 else i := 3 end;\n"
                              "  try i := 4 finally i := 5 end\n"
                              "end;\n"
                              "begin frameless; framed end.\n",
                              "-CTLEGACYEXCEPTIONS"))
      << harness.listing();

  // Without a frame the entry code sets only the base pointer, which the
  // catches reload: after the statement's catch and the on-clause's.
  const auto& frameless = lines_of("frameless;");
  const std::string base = local_set_after(frameless, {"global.get __stack_pointer"});
  ASSERT_FALSE(base.empty()) << harness.listing();
  const tlinerun reload{"local.get " + base, "global.set __stack_pointer"};
  EXPECT_TRUE(lines_have_runs_in_order(
      frameless, {{"try"},
                  {"catch __ZEK_exception"},
                  reload,
                  {"try", "block", "block", "block"},
                  {"call zek_doneexception", "br 4", "end_block", "end_block", "end_block"},
                  {"catch __ZEK_exception"},
                  reload,
                  {"call zek_raise_nested", "end_try", "end_try"}}))
      << harness.listing();

  // With a frame, the frame pointer the entry code set: after the
  // statement's catch, the on-clause's, the else part's, the
  // try/finally's and that of the guard around the finally statements,
  // which finishes the exception they replace.
  const auto& framed = lines_of("framed;");
  const std::string frame_pointer = local_set_after(framed, {"i32.sub"});
  ASSERT_FALSE(frame_pointer.empty()) << harness.listing();
  EXPECT_NE(frame_pointer, local_set_after(framed, {"global.get __stack_pointer"}));
  const tlinerun framed_reload{"local.get " + frame_pointer, "global.set __stack_pointer"};
  EXPECT_EQ(count_lines(framed, "catch __ZEK_exception"), 5) << harness.listing();
  EXPECT_TRUE(lines_have_runs_in_order(
      framed, {{"catch __ZEK_exception"}, framed_reload, {"call zek_catches"}, {"if"},
               {"try", "block", "block", "block"}, {"call zek_doneexception", "br 5"},
               {"catch __ZEK_exception"}, framed_reload,
               {"call zek_raise_nested", "end_try", "end_if", "try"},
               {"call zek_doneexception", "br 4"},
               {"catch __ZEK_exception"}, framed_reload,
               {"call zek_raise_nested", "end_try", "end_try"},
               {"br 4", "catch __ZEK_exception"}, framed_reload,
               {"i32.const 1", "i32.store [0]", "br 4", "end_try"},
               {"try"}, {"catch __ZEK_exception"}, framed_reload,
               {"i32.const 1", "i32.eq", "if", "call zek_raise_nested", "end_if", "rethrow 0",
                "end_try"},
               {"i32.const 1", "i32.eq", "if", "throw __ZEK_exception", "end_if"}}))
      << harness.listing();
}

TEST_F(WasmTryLinesTest, ModeNoneCompilesOnlyTheProtectedStatements) {
  ASSERT_TRUE(harness.compile_units("-CTNOEXCEPTIONS")) << harness.message_listing();
  ASSERT_TRUE(harness.compile("{$mode objzek}\n"
                              "program p;\n"
                              "var i: LongInt;\n"
                              "begin\n"
                              "  try i := 1 except i := 2 end;\n"
                              "  try i := 3 finally i := 4 end;\n"
                              "  if i = 5 then raise TObject.Create\n"
                              "end.\n",
                              "-CTNOEXCEPTIONS"))
      << harness.listing();
  const auto& lines = lines_of("");
  // The except part is not compiled; the finally part runs after reason 0
  // is stored; nothing re-raises after it; a raise still calls
  // "zek_raiseexception".
  EXPECT_FALSE(lines_have_runs_in_order(lines, {{"i32.const 2", "i32.store U_$P$P_$$_I"}}))
      << harness.listing();
  EXPECT_EQ(count_lines(lines, "call zek_doneexception"), 0) << harness.listing();
  EXPECT_EQ(count_lines(lines, "call zek_reraise"), 0) << harness.listing();
  EXPECT_EQ(count_lines(lines, "call zek_raiseexception"), 1) << harness.listing();
  EXPECT_TRUE(lines_have_runs_in_order(
      lines, {{"i32.const 1", "i32.store U_$P$P_$$_I"},
              {"block", "block", "block", "block"},
              {"i32.const 3", "i32.store U_$P$P_$$_I"},
              {"i32.const 0", "i32.store [0]", "br 3", "end_block"},
              {"i32.const 4", "i32.store U_$P$P_$$_I"},
              {"call zek_raiseexception"}}))
      << harness.listing();

}

}  // namespace
