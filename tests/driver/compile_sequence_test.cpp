// Several compiles in one process, as the fuzz targets and the in-process
// tests run them: what one compile leaves behind must not change the
// messages of the next.  Each program is compiled twice, with the others in
// between, against the runtime library the build compiled.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/verbose.h"
#include "driver/compiler.h"
#include "tests/support/message_recorder.h"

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
const tsequenceprogram sequence_programs[] = {
    {"objzek_classes.pp", 0,
     "program objzek_classes;\n"
     "{$mode objzek}\n"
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
     "  for i := 1 to Length(s) do\n"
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
     "program delphi_errors;\n"
     "{$mode delphi}\n"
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
};

class CompileSequence : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_units(); }
  void SetUp() override {
    folder = std::filesystem::path(::testing::TempDir()) / "compile_sequence";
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

TEST_F(CompileSequence, EachProgramGivesTheSameMessagesWhateverWasCompiledBefore) {
  if (!std::filesystem::exists(std::filesystem::path(ZEK_RTL_UNIT_DIR) / "system.zaz"))
    GTEST_SKIP() << "runtime library not built";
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

}  // namespace

#endif
