// The WebAssembly call, load and address nodes through whole programs
// (wasm_compile_harness.h): the order of argument evaluation and parameter
// pushes, the drop of unused results, the refusal of reference values
// passed by reference (3366) and of the address of an externref (4132);
// and the TLS reference of a thread variable on the node itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "codegen/cgpass.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tests/codegen/hlcgobj_fixture.h"
#include "wasm/nwasmld.h"
#include "wasm_compile_harness.h"

namespace {

using lines_t = std::vector<std::string>;

// The index of the first line at or after `from` that starts with the
// text; -1 when there is none.
int32_t find_line(const lines_t& lines, const std::string& text, size_t from = 0) {
  // The match is on a prefix, so "call P$P_$$_G" finds the call whatever follows the routine's
  // name. A line shorter than the text never matches, and a `from` past the end gives -1.
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].compare(0, text.size(), text) == 0) return static_cast<int32_t>(i);
  return -1;
}

// Whole lines are compared here, unlike the prefix match of find_line: "drop" counts only lines
// that are exactly that.
int32_t count_lines(const lines_t& lines, const std::string& text) {
  return static_cast<int32_t>(std::count(lines.begin(), lines.end(), text));
}

// The lines strictly between two indexes, without the pending-exception
// test that follows every call in the branchful exception mode.
lines_t between(const lines_t& lines, int32_t from, int32_t to) {
  lines_t result;
  for (int32_t i = from + 1; i < to; ++i)
    if (lines[i] != "call zek_raised_exception_flag" && lines[i].compare(0, 5, "br_if") != 0)
      result.push_back(lines[i]);
  // An empty segment yields one empty line, so that callers may use front() and back() without a
  // check; their comparisons then fail as ordinary expectations.
  if (result.empty()) result.push_back("");
  return result;
}

// The assembler name of a routine of program p starts with this.
std::string call_of(const std::string& routine) { return "call P$P_$$_" + routine; }

// Nested calls make the order visible: the calls of g, h and f serve as marks in main's lines, and
// the segments between them show when values are loaded.
TEST(WasmCallNodeTest, EveryArgumentIsEvaluatedBeforeAnyParameterIsPushed) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile("program p;\n"
                              "function g(a: LongInt): LongInt; begin g := a + 1 end;\n"
                              "function h(a: LongInt): LongInt; begin h := a * 2 end;\n"
                              "function f(a, b: LongInt): LongInt; begin f := a - b end;\n"
                              "var x, y, z: LongInt;\n"
                              "begin x := 1; y := 2; z := f(g(x), h(y)) end.\n"))
      << harness.listing();
  const twasmroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  EXPECT_TRUE(main->validated) << harness.listing();
  EXPECT_EQ(main->stack_height, 0) << harness.listing();
  const lines_t& lines = main->lines;
  const int32_t g = find_line(lines, call_of("G"));
  const int32_t h = find_line(lines, call_of("H"));
  const int32_t f = find_line(lines, call_of("F"));
  // The indexes must be found and ascending before they bound a segment; a -1 for g would make
  // between() start at the routine's first line.
  ASSERT_TRUE(g >= 0 && h > g && f > h) << harness.listing();
  // g's result goes into its temp, and h's argument (y) is the only value
  // loaded before h is called: g's value is not pushed as f's parameter
  // until every argument is evaluated.  Then both temps are loaded.
  auto loads = [](const lines_t& segment) {
    // Eight characters are compared, so narrower loads such as i32.load8_u would count as well.
    return std::count_if(segment.begin(), segment.end(), [](const std::string& line) {
      return line.compare(0, 8, "i32.load") == 0;
    });
  };
  // The segment from g to h holds the store of g's result and the evaluation of h's argument. A
  // second load here would mean that g's value was pushed for f too early.
  const lines_t first = between(lines, g, h);
  EXPECT_EQ(first.front().compare(0, 9, "local.set"), 0) << harness.listing();
  EXPECT_EQ(loads(first), 1) << harness.listing();
  // With y as the last line before the call, nothing else is pushed between h's argument and h
  // itself.
  EXPECT_EQ(first.back(), "i32.load U_$P$P_$$_Y") << harness.listing();
  // After h only the two saved results are loaded, one for each parameter of f.
  EXPECT_EQ(loads(between(lines, h, f)), 2) << harness.listing();
}

// The three calls stand as statements, with a 32-bit result, a 64-bit result and none. A value
// left behind would show in the final stack height, a drop too many in the count.
TEST(WasmCallNodeTest, AResultNobodyUsesIsDroppedAndAProcedureLeavesNothing) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile("program p;\n"
                              "{$extendedsyntax on}\n"
                              "function g(a: LongInt): LongInt; begin g := a + 1 end;\n"
                              "function w(a: Int64): Int64; begin w := a end;\n"
                              "procedure q(a: LongInt); begin end;\n"
                              "begin g(3); w(4); q(5) end.\n"))
      << harness.listing();
  const twasmroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  EXPECT_TRUE(main->validated) << harness.listing();
  EXPECT_EQ(main->stack_height, 0) << harness.listing();
  const lines_t& lines = main->lines;
  const int32_t g = find_line(lines, call_of("G"));
  const int32_t w = find_line(lines, call_of("W"));
  const int32_t q = find_line(lines, call_of("Q"));
  ASSERT_TRUE(g >= 0 && w > g && q > w) << harness.listing();
  // The exception test is already filtered out by between(), so front() is the first line that
  // deals with the result itself.
  EXPECT_EQ(between(lines, g, w).front(), "drop") << harness.listing();
  EXPECT_EQ(between(lines, w, q).front(), "drop") << harness.listing();
  // The total covers the whole main block: with one drop after g and one after w, none is left for
  // the procedure q.
  EXPECT_EQ(count_lines(lines, "drop"), 2) << harness.listing();
}

// Each case declares the routine on line 3 and calls it on line 5 with an
// externref variable (a local: those live in WebAssembly locals).
struct treferencepassing {
  // Also serves as the test's suffix, once the spaces are taken out.
  const char* name;
  const char* declaration;
  // When true, the compile must fail with exactly one refusal message; when false, it must succeed
  // without any.
  bool refused;
};

// The four untyped forms need the address of the argument and are refused whatever their modifier.
// A const parameter typed WasmExternRef is accepted just like a value parameter.
const treferencepassing reference_passing[] = {
    {"untyped var", "procedure q(var e); begin end;", true},
    {"untyped out", "procedure q(out e); begin end;", true},
    {"untyped const", "procedure q(const e); begin end;", true},
    {"untyped constref", "procedure q(constref e); begin end;", true},
    {"value", "procedure q(e: WasmExternRef); begin end;", false},
    {"typed const", "procedure q(const e: WasmExternRef); begin end;", false},
};

class WasmReferencePassingTest : public ::testing::TestWithParam<treferencepassing> {};

TEST_P(WasmReferencePassingTest, OnlyByValueIsAccepted) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  const bool compiled = harness.compile(std::string("program p;\n{$mode delphi}\n") +
                                        GetParam().declaration +
                                        "\nprocedure r; var e: WasmExternRef;\n"
                                        "begin e := nil; q(e) end;\n"
                                        "begin r end.\n");
  // The result alone does not tell why a compile failed, so the messages are searched as well.
  EXPECT_EQ(compiled, !GetParam().refused) << harness.listing();
  int32_t refusals = 0;
  for (const trecordedmessage& m : harness.messages)
    if (m.text.find("WebAssembly reference types can only be passed by value") !=
        std::string::npos) {
      ++refusals;
      EXPECT_EQ(m.position.line, 5) << harness.listing();
    }
  // Exactly one message is expected for a refused case, so a refusal reported twice for the same
  // argument fails too.
  EXPECT_EQ(refusals, GetParam().refused ? 1 : 0) << harness.listing();
}

INSTANTIATE_TEST_SUITE_P(Parameters, WasmReferencePassingTest,
                         ::testing::ValuesIn(reference_passing),
                         [](const ::testing::TestParamInfo<treferencepassing>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "untyped var" becomes "untypedvar".
                           std::string name;
                           for (const char* c = info.param.name; *c != 0; ++c)
                             if (*c != ' ') name += *c;
                           return name;
                         });

TEST(WasmAddressNodeTest, TheAddressOfAnExternrefIsRefusedAtTheOperand) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  EXPECT_FALSE(harness.compile("program p;\n"
                               "var e: WasmExternRef; p1: Pointer; i: LongInt;\n"
                               "begin\n"
                               "  p1 := @i;\n"
                               "  p1 := @e\n"
                               "end.\n"));
  int32_t refusals = 0;
  for (const trecordedmessage& m : harness.messages)
    if (m.text.find("Cannot take the address of a WebAssembly externref") != std::string::npos) {
      ++refusals;
      EXPECT_EQ(m.position.line, 5) << harness.listing();
      // In "  p1 := @e" the @ is at column 9 and the e at column 10, so the position is that of
      // the operand and not of the operator.
      EXPECT_EQ(m.position.column, 10) << harness.listing();
    }
  EXPECT_EQ(refusals, 1) << harness.listing();
}

// The local e carries the value from the read to the write, so one routine shows both directions.
// The symbol's U_$SYSTEM prefix shows that it belongs to another unit than p.
TEST(WasmLoadNodeTest, AWebAssemblyGlobalOfAnotherUnitIsReadAndWrittenAsAGlobal) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile("program p;\n"
                              "procedure r;\n"
                              "var e: WasmExternRef;\n"
                              "begin e := __zek_wasm_suspender; __zek_wasm_suspender := e end;\n"
                              "begin r end.\n"))
      << harness.listing();
  const twasmroutine* routine = harness.routine("r;");
  ASSERT_NE(routine, nullptr) << harness.listing();
  EXPECT_TRUE(routine->validated) << harness.listing();
  EXPECT_EQ(routine->stack_height, 0) << harness.listing();
  EXPECT_TRUE(harness.routine_has_line("r;", "global.get U_$SYSTEM_$$___ZEK_WASM_SUSPENDER"))
      << harness.listing();
  EXPECT_TRUE(harness.routine_has_line("r;", "global.set U_$SYSTEM_$$___ZEK_WASM_SUSPENDER"))
      << harness.listing();
}

// ---------------------------------------------------------------------------
// Thread variables

class WasmThreadVariableTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    // Nodes are created through this variable, so it has to name the WebAssembly class before a
    // test calls create.
    tloadnode_impl = &twasmloadnode_class;
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
  }
  // Makes a LongInt thread variable and enters it in the fixture's scope. The weak flag comes on
  // top of the thread variable flag and does not replace it.
  tstaticvarsym* threadvar(const char* name, const char* assembler_name, bool weak) {
    auto* variable = new tstaticvarsym(ctor_sym_create_with_assembler_name{}, name,
                                       assembler_name, vs_value, longint_def);
    variable->var_options.include(vo_is_thread_var);
    if (weak) variable->var_options.include(vo_is_weak_external);
    scope->add_symbol(variable, false);
    return variable;
  }
  // Both savers are members, so they are constructed before SetUp runs and see the globals as they
  // were before its assignment and the tests' changes.
  tsavedglobal<const tloadnodeclass*> saved_loads{tloadnode_impl};
  tsavedglobal<tsettings> saved_settings{active_settings};
};

// Two variables, one plain and one weak external, must differ only in the binding of their symbol;
// type, addressing and offset are the same.
TEST_F(WasmThreadVariableTest, WithThreadsAThreadVariableIsATlsReference) {
  active_settings.target_switch_set.include(ts_wasm_threads);
  struct {
    const char* assembler_name;
    bool weak;
  } const cases[] = {{"U_$P_T", false}, {"U_$P_W", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assembler_name);
    tstaticvarsym* variable = threadvar("t", c.assembler_name, c.weak);
    std::unique_ptr<tnode> load(tloadnode_impl->create(ctor_node_create{}, variable, nullptr));
    // The node is built directly and not from parsed source, so its type is set by hand before
    // code is generated.
    load->resultdef = longint_def;
    generate_node_code(load.get());
    const treference& reference = load->location.mem_ref;
    EXPECT_EQ(load->location.kind, LOC_REFERENCE);
    ASSERT_NE(reference.target_symbol, nullptr);
    EXPECT_EQ(reference.target_symbol->name(), c.assembler_name);
    EXPECT_EQ(reference.target_symbol->typ, AT_TLS);
    EXPECT_EQ(reference.target_symbol->bind, c.weak ? AB_WEAK_EXTERNAL : AB_EXTERNAL);
    EXPECT_EQ(reference.addressing, addr_got_tls);
    EXPECT_EQ(reference.displacement, 0);
    EXPECT_EQ(reference.base_register, NR_NO);
    // Loading the variable only describes where it is: the reference is filled in, but no
    // instruction is emitted yet.
    EXPECT_TRUE(lines().empty());
  }
}

// With the thread switch off, the symbol is still of type AT_TLS because the target is given
// section thread variables. What tells the two forms apart is the addressing: addr_no here,
// addr_got_tls with threads.
TEST_F(WasmThreadVariableTest, WithoutThreadsTheGenericFormRuns) {
  active_settings.target_switch_set.exclude(ts_wasm_threads);
  // Taken before the flag is included below, so that the saved copy is the unchanged target.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  target_info.flags.include(tf_section_threadvars);
  tstaticvarsym* variable = threadvar("t", "U_$P_T", false);
  std::unique_ptr<tnode> load(tloadnode_impl->create(ctor_node_create{}, variable, nullptr));
  load->resultdef = longint_def;
  generate_node_code(load.get());
  ASSERT_NE(load->location.mem_ref.target_symbol, nullptr);
  EXPECT_EQ(load->location.mem_ref.target_symbol->typ, AT_TLS);
  EXPECT_EQ(load->location.mem_ref.addressing, addr_no);
}

}  // namespace
