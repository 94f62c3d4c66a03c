// Try statements of whole programs through the front end on the recording
// target (compile_harness.h): the exit reasons stored on the way out of a
// try-finally, control flow in a finally part, the nested frame of an
// except part and the temp of an exception variable.  The compiled lines
// are run on the fixture's line interpreter, with the runtime helpers
// counted instead of called.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "compile_harness.h"
#include "hlcgobj_fixture.h"

namespace {

using lines_t = std::vector<std::string>;

// Routines of the programs below: "fin" marks a finally or except part,
// "after" the statement after a try statement or loop.
constexpr const char* program_head =
    "program p;\n"
    "{$mode objzek}\n"
    "procedure fin;\n"
    "begin\n"
    "end;\n"
    "procedure after;\n"
    "begin\n"
    "end;\n";

class TryCompileTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }

  // Compiles the routines between the program's head and an empty main
  // block.
  bool compile_routines(const std::string& routines, const std::string& options = "") {
    return harness.compile(std::string(program_head) + routines + "begin\nend.\n", options,
                           "p.pp");
  }

  // The compiled routine whose full name starts with `prefix`.
  const tcompiledroutine* routine_named(const std::string& prefix) const {
    for (const tcompiledroutine& r : harness.routines)
      if (r.name.rfind(prefix, 0) == 0) return &r;
    return nullptr;
  }

  // The short name of a called routine: "fin" of "P$P_$$_FIN", the helper
  // itself for "zek_...".
  static std::string callee_name(const std::string& called) {
    if (called.rfind("zek_", 0) == 0) return called;
    const size_t start = called.rfind('_');
    std::string name = called.substr(start == std::string::npos ? 0 : start + 1);
    name = name.substr(0, name.find('$'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
  }

  // The routine's lines in a form the interpreter runs: each call counts
  // in "calls_<name>"; zek_setjmp answers the next of `setjmp_results`
  // (0 when they are used up); a re-raise, a nested raise and the routine's
  // exit stop the run, the exit counting in "exits".
  static lines_t runnable(const lines_t& lines, const std::vector<int>& setjmp_results) {
    lines_t result;
    size_t setjmp_calls = 0;
    for (const std::string& line : lines) {
      std::vector<std::string> w;
      std::istringstream in(line);
      for (std::string t; in >> t;) w.push_back(t);
      if (w.empty() || w[0] == "symbol" || w[0] == "entry") continue;
      if (w[0] == "exit") {
        result.push_back("OP_ADD OS_32 1 -> exits");
        result.push_back("jump STOPPED");
      } else if (w[0] == "call" && w.size() == 2) {
        const std::string name = callee_name(w[1]);
        result.push_back("OP_ADD OS_32 1 -> calls_" + name);
        if (name == "zek_setjmp") {
          const int answer =
              setjmp_calls < setjmp_results.size() ? setjmp_results[setjmp_calls] : 0;
          ++setjmp_calls;
          result.push_back("load OS_S32 " + std::to_string(answer) + " -> ireg0");
        }
        if (name == "zek_reraise" || name == "zek_raise_nested") result.push_back("jump STOPPED");
      } else {
        result.push_back(line);
      }
    }
    result.push_back("STOPPED:");
    return result;
  }

  // Runs the lines with the frame at 0 and the outgoing parameters at 128;
  // the byte at 128 is the routine's first (Boolean) parameter.
  static tlineinterpreter run(const lines_t& program, uint8_t first_parameter = 0) {
    tlineinterpreter machine;
    machine.memory.assign(256, 0);
    machine.memory[128] = first_parameter;
    machine.reg("ireg1") = 128;
    machine.reg("ireg3") = 0;
    machine.step_limit = 10000;
    machine.run(program);
    return machine;
  }

  // The memory operand of the first store of register `reg` ("store SIZE
  // SIZE reg -> [ireg3+28]" gives "[ireg3+28]") at or after `from`.
  static std::string store_target(const lines_t& lines, const std::string& reg, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
      std::istringstream in(lines[i]);
      std::vector<std::string> w;
      for (std::string t; in >> t;) w.push_back(t);
      if (w.size() == 6 && w[0] == "store" && w[3] == reg) return w[5];
    }
    return std::string();
  }

  // Where the constant is stored first: the register a "load SIZE value ->
  // reg" line fills, then the store of that register.
  static std::string constant_store_target(const lines_t& lines, int value) {
    const std::string load = " " + std::to_string(value) + " -> ";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("load ", 0) != 0) continue;
      const size_t at = lines[i].find(load);
      if (at == std::string::npos || lines[i].find('[') != std::string::npos) continue;
      const std::string target = store_target(lines, lines[i].substr(at + load.size()), i + 1);
      if (!target.empty()) return target;
    }
    return std::string();
  }

  // The displacement of "[ireg3+28]".
  static int32_t frame_displacement(const std::string& operand) {
    const size_t plus = operand.rfind('+');
    return std::stoi(operand.substr(plus + 1, operand.size() - plus - 2));
  }

  tcompileharness harness;
};

// The reason the statement leaves by is stored in the frame's temp, the
// finally part runs, and the reason takes the run to the statement's
// target: the routine's exit label, or the loop's break label (the code
// after the loop); nothing is raised again.
TEST_F(TryCompileTest, ExitAndBreakInsideTryFinallyStoreTheirReasonRunTheFinallyPartAndJump) {
  ASSERT_TRUE(compile_routines(
      "procedure q;\n"
      "begin\n"
      "  try\n"
      "    exit;\n"
      "  finally\n"
      "    fin;\n"
      "  end;\n"
      "  after;\n"
      "end;\n"
      "procedure r(c: boolean);\n"
      "begin\n"
      "  while c do\n"
      "    try\n"
      "      break;\n"
      "    finally\n"
      "      fin;\n"
      "    end;\n"
      "  after;\n"
      "end;\n"))
      << harness.listing();
  struct tcase {
    const char* routine;
    int reason;
    uint64_t after_calls;  // exit leaves the routine; break reaches the code after the loop
  } cases[] = {{"q", 2, 0}, {"r", 3, 1}};
  for (const tcase& c : cases) {
    const tcompiledroutine* routine = routine_named(c.routine);
    ASSERT_NE(routine, nullptr) << harness.listing();
    const std::string reason_slot = constant_store_target(routine->lines, c.reason);
    ASSERT_FALSE(reason_slot.empty()) << c.routine << "\n" << harness.listing();
    const lines_t program = runnable(routine->lines, {0});
    tlineinterpreter machine = run(program, 1);
    EXPECT_EQ(machine.read_bytes(frame_displacement(reason_slot), 4),
              static_cast<uint64_t>(c.reason))
        << c.routine << "\n" << ::testing::PrintToString(program);
    EXPECT_EQ(machine.reg("calls_fin"), 1u) << c.routine;
    EXPECT_EQ(machine.reg("calls_after"), c.after_calls) << c.routine;
    EXPECT_EQ(machine.reg("exits"), 1u) << c.routine;
    EXPECT_EQ(machine.reg("calls_zek_popaddrstack"), 1u) << c.routine;
    EXPECT_EQ(machine.reg("calls_zek_reraise"), 0u) << c.routine;
  }
}

// Break, continue and exit may not leave a finally part; a goto to a label
// inside it, or a label alone, may stand there.
TEST_F(TryCompileTest, ControlFlowLeavingAFinallyPartIsAnErrorButAGotoOrALabelIsNot) {
  const std::string error = "Control flow statements are not allowed in a finally block";
  struct tcase {
    const char* statement;
    bool error;
  } cases[] = {
      {"break", true},          {"continue", true}, {"exit", true},
      {"goto 1;\n      1:", false}, {"1:", false},
  };
  for (const tcase& c : cases) {
    const bool compiled = compile_routines(
        std::string("procedure q(c: boolean);\n"
                    "label 1;\n"
                    "begin\n"
                    "  while c do\n"
                    "    try\n"
                    "      fin;\n"
                    "    finally\n"
                    "      ") +
        c.statement +
        "\n"
        "    end;\n"
        "end;\n",
        "-Sg");
    EXPECT_EQ(compiled, !c.error) << c.statement << "\n" << harness.listing();
    EXPECT_EQ(harness.has_message(error), c.error) << c.statement << "\n" << harness.listing();
  }
}

// An except part without on-clauses runs in a frame of its own: an
// exception raised there goes to zek_raise_nested; a handled exception is
// finished with zek_doneexception.
TEST_F(TryCompileTest, AnExceptionRaisedInAnExceptPartWithoutOnClausesIsRaisedNested) {
  ASSERT_TRUE(compile_routines(
      "procedure s;\n"
      "begin\n"
      "  try\n"
      "    fin;\n"
      "  except\n"
      "    raise;\n"
      "  end;\n"
      "  after;\n"
      "end;\n"))
      << harness.listing();
  const tcompiledroutine* routine = routine_named("s");
  ASSERT_NE(routine, nullptr) << harness.listing();
  struct tcase {
    std::vector<int> setjmp_results;  // the try's frame, the except part's frame
    uint64_t protected_part, raised_nested, reraised, after;
  } cases[] = {
      {{0}, 1, 0, 0, 1},     // no exception: past the except part
      {{1, 0}, 0, 0, 1, 0},  // the except part runs and raises the exception again
      {{1, 1}, 0, 1, 0, 0},  // an exception arrives in the except part's frame
  };
  for (const tcase& c : cases) {
    const lines_t program = runnable(routine->lines, c.setjmp_results);
    tlineinterpreter machine = run(program);
    EXPECT_EQ(machine.reg("calls_fin"), c.protected_part) << ::testing::PrintToString(program);
    EXPECT_EQ(machine.reg("calls_zek_raise_nested"), c.raised_nested)
        << ::testing::PrintToString(program);
    EXPECT_EQ(machine.reg("calls_zek_reraise"), c.reraised) << ::testing::PrintToString(program);
    EXPECT_EQ(machine.reg("calls_after"), c.after);
  }
}

// The temp of an on-clause's exception variable is given back after the
// clause: the variable of a later on-clause gets the same temp.
TEST_F(TryCompileTest, AnExceptionVariablesTempIsGivenBackAfterItsOnClause) {
  ASSERT_TRUE(compile_routines(
      "procedure t;\n"
      "begin\n"
      "  try\n"
      "    fin;\n"
      "  except\n"
      "    on e: TObject do fin;\n"
      "  end;\n"
      "  try\n"
      "    fin;\n"
      "  except\n"
      "    on f: TObject do fin;\n"
      "  end;\n"
      "end;\n"))
      << harness.listing();
  const tcompiledroutine* routine = routine_named("t");
  ASSERT_NE(routine, nullptr) << harness.listing();
  // The object zek_catches answers is stored in the variable's temp.
  std::vector<std::string> variable_temps;
  const lines_t& lines = routine->lines;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != "call zek_catches") continue;
    const std::string& move = lines[i + 1];  // "move OS_32 OS_32 ireg0 -> iregN"
    ASSERT_EQ(move.rfind("move ", 0), 0u) << harness.listing();
    variable_temps.push_back(store_target(lines, move.substr(move.rfind(' ') + 1), i + 2));
  }
  ASSERT_EQ(variable_temps.size(), 2u) << harness.listing();
  EXPECT_FALSE(variable_temps[0].empty()) << harness.listing();
  EXPECT_EQ(variable_temps[0], variable_temps[1]) << harness.listing();
}

}  // namespace
