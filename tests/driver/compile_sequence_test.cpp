// Several compiles in one process, as the fuzz targets and the in-process
// tests run them: what one compile leaves behind must not change the
// messages of the next.  Each program is compiled twice, with the others in
// between, against the runtime library the build compiled.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/finput.h"
#include "base/verbose.h"
#include "driver/compiler.h"
#include "modules/fmodule.h"
#include "parser/pexpr.h"
#include "tests/support/message_recorder.h"
#include "tests/support/runtime_library.h"

#ifdef ZEK_RTL_UNIT_DIR

namespace {

struct tsequenceprogram {
  const char* name;
  int32_t result;
  const char* text;
};

// Programs that reach much of the system unit (classes and virtual methods,
// strings, sets and enumerations, the ISO and Delphi mode units) and give
// notes, hints and errors, some of which depend on the state of symbols.
// The classes program leaves out implicit exception frames and Length of a
// heap string, which the code generator does not compile yet.
const tsequenceprogram sequence_programs[] = {
    {"objzek_classes.pp", 0,
     "program objzek_classes;\n"
     "{$mode objzek}\n"
     "{$implicitexceptions off}\n"
     "type\n"
     "  TBase = class\n"
     "    function Name: string; virtual;\n"
     "  end;\n"
     "  TDerived = class(TBase)\n"
     "    function Name: string; override;\n"
     "  end;\n"
     "function TBase.Name: string; begin Result := 'base' end;\n"
     "function TDerived.Name: string; begin Result := 'derived' end;\n"
     "var\n"
     "  o: TBase;\n"
     "  s: ansistring;\n"
     "  unused: longint;\n"
     "  i: longint;\n"
     "begin\n"
     "  o := TDerived.Create;\n"
     "  s := o.Name + 'x';\n"
     "  for i := 1 to 8 do\n"
     "    s[i] := UpCase(s[i]);\n"
     "  WriteLn(s, Pos('E', s));\n"
     "  o.Free\n"
     "end.\n"},
    {"iso_sets.pp", 0,
     "program iso_sets(output);\n"
     "{$mode iso}\n"
     "type\n"
     "  colour = (red, green, blue);\n"
     "var\n"
     "  c: colour;\n"
     "  s: set of colour;\n"
     "  r: real;\n"
     "  n: integer;\n"
     "procedure show(x: integer);\n"
     "begin\n"
     "  writeln(x)\n"
     "end;\n"
     "begin\n"
     "  s := [red, blue];\n"
     "  n := 0;\n"
     "  for c := red to blue do\n"
     "    if c in s then n := n + 1;\n"
     "  r := sqrt(2.0);\n"
     "  show(trunc(r) + n);\n"
     "  writeln(abs(-3), odd(3), round(r), maxint)\n"
     "end.\n"},
    {"delphi_errors.pp", 1,
     "{$mode delphi}\n"
     "program delphi_errors;\n"
     "uses sysutils_missing;\n"
     "begin\n"
     "end.\n"},
    {"default_errors.pp", 1,
     "program default_errors;\n"
     "type\n"
     "  TRec = record\n"
     "    a: longint;\n"
     "    b: string;\n"
     "  end;\n"
     "var\n"
     "  r: TRec;\n"
     "  p: ^TRec;\n"
     "  w: word;\n"
     "begin\n"
     "  New(p);\n"
     "  p^.a := 'text';\n"
     "  r.b := 1;\n"
     "  w := r.a;\n"
     "  Dispose(p)\n"
     "end.\n"},
    // A unit (its unit file is written), a fatal in a nested routine and the
    // Macintosh mode, with its macro tables.  Two programs switch modes
    // before their headers, so that the system unit is loaded under three
    // settings.
    {"seq_unit.pp", 0,
     "unit seq_unit;\n"
     "interface\n"
     "type TPair = record a, b: longint end;\n"
     "function Sum(const p: TPair): longint; inline;\n"
     "implementation\n"
     "function Sum(const p: TPair): longint; begin Sum := p.a + p.b end;\n"
     "initialization\n"
     "  WriteLn(Sum(Default(TPair)))\n"
     "end.\n"},
    {"nested_fatal.pp", 1,
     "program nested_fatal;\n"
     "procedure a;\n"
     "  procedure b;\n"
     "  begin\n"
     "    {$fatal stop here}\n"
     "  end;\n"
     "begin end;\n"
     "begin end.\n"},
    {"mac_mode.pp", 0,
     "{$mode macpas}\n"
     "program mac_mode;\n"
     "{$setc DEBUGGING := TRUE}\n"
     "var i: integer;\n"
     "begin\n"
     "  {$ifc DEBUGGING}\n"
     "  i := 1;\n"
     "  {$endc}\n"
     "  writeln(i)\n"
     "end.\n"},
};

class CompileSequence : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_units(); }
  void SetUp() override {
    // A folder per test: ctest runs the tests of the suite side by side.
    folder = std::filesystem::path(::testing::TempDir()) /
             (std::string("compile_sequence_") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The result and the message lines of one compile; the timing line is
  // left out, as its seconds vary.
  struct toutcome {
    int32_t result = -1;
    std::vector<std::string> lines;
    bool operator==(const toutcome&) const = default;
  };

  toutcome compile(const tsequenceprogram& program) {
    const std::filesystem::path source = folder / program.name;
    std::ofstream(source) << program.text;
    const std::string out = folder.string();
    tmessagerecorder recorder;
    toutcome outcome;
    outcome.result = run_compile("-n -Twasip1 -vewnhi \"-Fu" + std::string(ZEK_RTL_UNIT_DIR) +
                                 "\" \"-FU" + out + "\" \"-FE" + out + "\" \"" +
                                 source.string() + "\"");
    for (const trecordedmessage& m : recorder.messages)
      if (m.text.find(" lines compiled, ") == std::string::npos) outcome.lines.push_back(m.line);
    return outcome;
  }

  std::filesystem::path folder;
};

// Switches the keeping of the system unit on for one test and off again;
// one last compile frees the kept unit.
class tkeepsystemunit {
public:
  explicit tkeepsystemunit(std::function<void()> last_compile)
      : last_compile_(std::move(last_compile)) {
    keep_system_unit_between_compiles(true);
  }
  ~tkeepsystemunit() {
    keep_system_unit_between_compiles(false);
    last_compile_();
  }

private:
  std::function<void()> last_compile_;
};

TEST_F(CompileSequence, EachProgramGivesTheSameMessagesWhateverWasCompiledBefore) {
  REQUIRE_RUNTIME_LIBRARY();
  std::vector<toutcome> first;
  for (const tsequenceprogram& program : sequence_programs) {
    first.push_back(compile(program));
    EXPECT_EQ(first.back().result, program.result) << program.name;
    EXPECT_FALSE(first.back().lines.empty()) << program.name;
  }
  // Again in the opposite order, so that each program follows another one.
  for (std::size_t i = std::size(sequence_programs); i-- > 0;)
    EXPECT_EQ(compile(sequence_programs[i]), first[i]) << sequence_programs[i].name;
  // And one program twice in a row.
  EXPECT_EQ(compile(sequence_programs[0]), first[0]);
}

// Module ids start again with each compile: a process running compile
// after compile would otherwise run out of the 16-bit ids, and every
// module's reference maps would grow with the ids used before.
TEST_F(CompileSequence, ModuleIdsDoNotGrowFromCompileToCompile) {
  REQUIRE_RUNTIME_LIBRARY();
  compile(sequence_programs[0]);
  const uint16_t after_first = module_counter;
  for (int i = 0; i < 3; ++i) {
    for (const tsequenceprogram& program : sequence_programs) compile(program);
    EXPECT_EQ(module_counter, after_first);
  }
  // Kept system units hold their ids: once one is kept per settings, the
  // ids stop growing.
  tkeepsystemunit keeping([&] { compile(sequence_programs[0]); });
  for (const tsequenceprogram& program : sequence_programs) compile(program);
  const uint16_t kept_first = module_counter;
  for (int i = 0; i < 2; ++i)
    for (const tsequenceprogram& program : sequence_programs) {
      compile(program);
      EXPECT_EQ(module_counter, kept_first) << program.name;
    }
}

// The system unit kept from one compile to the next (as the fuzz target
// keeps it) gives every program what a freshly read one gives.
TEST_F(CompileSequence, AKeptSystemUnitGivesWhatAFreshlyReadOneGives) {
  REQUIRE_RUNTIME_LIBRARY();
  std::vector<toutcome> fresh;
  for (const tsequenceprogram& program : sequence_programs) fresh.push_back(compile(program));
  tkeepsystemunit keeping([&] { EXPECT_EQ(compile(sequence_programs[1]), fresh[1]); });
  std::set<const tmodule*> kept_after_first_pass;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < std::size(sequence_programs); ++i)
      EXPECT_EQ(compile(sequence_programs[i]), fresh[i]) << sequence_programs[i].name;
    for (std::size_t i = std::size(sequence_programs); i-- > 0;)
      EXPECT_EQ(compile(sequence_programs[i]), fresh[i]) << sequence_programs[i].name;
    // The programs switch modes before their headers: one unit is kept per
    // mode, and the second pass takes each over instead of reading it again.
    const std::set<const tmodule*> kept(kept_system_units().begin(), kept_system_units().end());
    EXPECT_GT(kept.size(), 1U);
    if (pass == 0)
      kept_after_first_pass = kept;
    else
      EXPECT_EQ(kept, kept_after_first_pass);
  }
}

// A compile that ends inside the right side of an assignment to a
// procedure variable leaves no target behind: the next compile would take
// the freed type for the target of its own assignments.
TEST_F(CompileSequence, AnAbortedRightSideLeavesNoAssignmentTarget) {
  REQUIRE_RUNTIME_LIBRARY();
  const tsequenceprogram aborted = {"aborted_right_side.pp", 1,
                                    "program aborted_right_side;\n"
                                    "type TProc = procedure;\n"
                                    "var p: TProc;\n"
                                    "begin\n"
                                    "  p := (nil {$fatal stop here});\n"
                                    "end.\n"};
  const toutcome outcome = compile(aborted);
  EXPECT_EQ(outcome.result, 1);
  bool fatal_seen = false;
  for (const std::string& line : outcome.lines)
    fatal_seen = fatal_seen || line.find("User defined: stop here") != std::string::npos;
  EXPECT_TRUE(fatal_seen);
  EXPECT_EQ(assignment_procvar_target, nullptr);
  EXPECT_EQ(assignment_funcref_target, nullptr);
}

}  // namespace

#endif
