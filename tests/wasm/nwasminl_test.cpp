// The WebAssembly class of built-in routine calls (nwasminl), checked on
// whole sources: every routine passes the validator and ends at stack
// height 0, and the lines show the instructions chosen.  Then the order in
// which a three-argument built-in pushes its arguments, the
// thread-local-storage globals, and the internal errors of numbers and
// operands the class does not know.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/verbose.h"
#include "driver/compiler.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "symbols/symdef.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/nwasminl.h"
#include "wasm_code_cases.h"

namespace {

// Adjacent literals join the macro to the text after it, so a case supplies just the statement
// part. The text ends inside the var section, which lets a case add further variables before its
// begin. The program name and the variable names form the symbols the expected lines look for: f
// of program p appears as U_$P$P_$$_F, so renaming either breaks the cases.
#define DECLS                                                                         \
  "program p;\n"                                                                      \
  "var f: Single; x: Double; r: Int64; i: Int64; q: QWord; by: Byte; w: Word;\n"      \
  "    c: Cardinal; n: LongInt; s: AnsiString; u: UnicodeString; ws: WideString;\n"  \
  "    ss: ShortString; da: array of LongInt;\n"

// The range check before a truncation has an inclusive lower bound and an exclusive upper one,
// because -2^63 fits an Int64 and 2^63 does not. ISO rounding of 2.5 truncates to 2, finds the
// fraction 0.5 and adds 1 with the sign of x, giving 3; -2.5 gives -3, where f64.nearest would
// give 2 and -2. A dynamic array stores its high bound 4 bytes before its data: with three
// elements High loads 2 and Length adds 1 to get 3, while nil yields -1 and 0 without a load.
const twasmcodecase inl_cases[] = {
    {"Trunc of a Single truncates to 64 bits, trapping out of range",
     DECLS "begin r := Trunc(f) end.\n", "", "",
     {"f32.load U_$P$P_$$_F", "f32.const -9223372036854775808", "f32.ge",
      "f32.const 9223372036854775808", "f32.lt", "i32.and", "i32.eqz", "if",
      "call zek_invalidfloatop", "end_if", "i64.trunc_f32_s"},
     {}, {"i64.trunc_sat", "call zek_trunc_real"}},
    {"Trunc of a Single under the saturating switch saturates",
     DECLS "begin r := Trunc(f) end.\n", "-CTSATURATINGFLOATTOINT", "",
     {"f32.load U_$P$P_$$_F", "call zek_invalidfloatop", "i64.trunc_sat_f32_s"}, {},
     {"i64.trunc_f32_s"}},
    {"Round of a Double is nearest then truncation",
     DECLS "begin r := Round(x) end.\n", "", "",
     {"f64.nearest", "call zek_invalidfloatop", "i64.trunc_f64_s"}, {},
     {"call zek_round_real", "f64.copysign"}},
    {"Round of a Single under the saturating switch",
     DECLS "begin r := Round(f) end.\n", "-CTSATURATINGFLOATTOINT", "",
     {"f32.nearest", "call zek_invalidfloatop", "i64.trunc_sat_f32_s"}, {},
     {"i64.trunc_f32_s"}},
    // ISO 7185: halves away from zero.  The truncation, then one step away
    // from zero when the fraction is at least one half.
    {"Round in ISO mode takes halves away from zero",
     "program p(output);\nvar x: real; r: integer;\nbegin r := round(x) end.\n", "-Miso", "",
     {"f64.trunc", "f64.sub", "f64.abs", "f64.const 0.5", "f64.ge", "if", "f64.const 1",
      "f64.copysign", "f64.add", "end_if", "call zek_invalidfloatop", "i64.trunc_f64_s"},
     {}, {"f64.nearest"}},
    {"Abs, Sqrt and Int of a Double are single instructions",
     DECLS "begin x := Abs(x); x := Sqrt(x); x := Int(x) end.\n", "", "",
     {"f64.abs", "f64.sqrt", "f64.trunc"}, {},
     {"call zek_abs_real", "call zek_sqrt_real", "call zek_int_real"}},
    {"Abs of a Single stays in single precision",
     DECLS "begin f := Abs(f) end.\n", "", "",
     {"f32.load U_$P$P_$$_F", "f32.abs"}, {}, {"f64.abs", "f64.promote_f32"}},
    {"Sqr pushes the value twice and multiplies",
     DECLS "begin x := Sqr(x); f := Sqr(f) end.\n", "", "",
     {"f64.mul", "f32.mul"}, {}, {}},
    {"PopCnt of an Int64 counts in 64 bits",
     DECLS "begin r := PopCnt(i); q := PopCnt(q) end.\n", "", "",
     {"i64.popcnt", "i64.popcnt"}, {}, {"i32.popcnt", "call zek_popcnt"}},
    {"PopCnt of a Byte, Word and Cardinal counts in 32 bits",
     DECLS "begin by := PopCnt(by); w := PopCnt(w); c := PopCnt(c) end.\n", "", "",
     {"i32.popcnt", "i32.popcnt", "i32.popcnt"}, {}, {"i64.popcnt", "call zek_popcnt"}},
    {"PopCnt of a ShortInt counts only its own eight bits",
     "program p; var sh: ShortInt; begin sh := PopCnt(sh) end.\n", "", "",
     {}, {"i32.const 255", "i32.and", "i32.popcnt"}, {}},
    {"Length of an ansistring loads the field only when not nil",
     DECLS "begin n := Length(s) end.\n", "", "",
     {"i32.load U_$P$P_$$_S", "i32.const 0", "i32.eq", "if () -> (i32)", "i32.const 0", "else",
      "i32.load", "end_if"},
     {}, {"i32.shr_u"}},
    {"Length of a dynamic array adds one to the high bound",
     DECLS "begin n := Length(da) end.\n", "", "",
     {"if () -> (i32)", "i32.const 0", "else", "i32.load", "i32.const 1", "i32.add", "end_if"},
     {}, {}},
    {"Length of a short string reads its length byte",
     DECLS "begin n := Length(ss) end.\n", "", "",
     {"i32.load8_u U_$P$P_$$_SS"}, {}, {"if"}},
    {"High of a dynamic array is the stored bound or -1",
     DECLS "begin n := High(da) end.\n", "", "",
     {"if () -> (i32)", "i32.const 4", "i32.sub", "i32.load", "else", "i32.const -1", "end_if"},
     {}, {}},
    {"memory size and grow",
     DECLS "begin c := zek_wasm32_memory_size; c := zek_wasm32_memory_grow(c) end.\n", "", "",
     {"memory.size", "i32.load U_$P$P_$$_C", "memory.grow"}, {}, {}},
    {"memory fill and copy leave nothing on the stack",
     DECLS "begin zek_wasm32_memory_fill(@n, 0, 4); zek_wasm32_memory_copy(@n, @c, 4) end.\n",
     "", "", {"memory.fill", "memory.copy"}, {}, {}},
};

// Carries nothing but the table row, so the cases share no state and a new case needs only a new
// row in inl_cases.
class WasmInlineNodeTest : public ::testing::TestWithParam<twasmcodecase> {};

TEST_P(WasmInlineNodeTest, CodeIsValidAndAsExpected) {
  REQUIRE_RUNTIME_LIBRARY();
  check_wasm_code_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmInlineNodeTest, ::testing::ValuesIn(inl_cases),
                         [](const ::testing::TestParamInfo<twasmcodecase>& info) {
                           // GoogleTest wants parameter names that are unique within the suite and
                           // free of spaces and punctuation, so the prose titles of the table
                           // cannot serve as they stand.
                           return wasm_case_test_name(info.param);
                         });

// memory.copy takes destination, source, count from the bottom of the
// stack up: the destination is pushed first, the count last.
TEST(WasmInlineNodeOrderTest, ThreeArgumentsArePushedFirstArgumentFirst) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  // The three variables are separate globals so that each load names the argument it belongs to.
  // All three values are i32 on this target, so the validator would accept them in any order; only
  // the line comparison at the end of the test can tell a swapped destination and source apart.
  ASSERT_TRUE(harness.compile(
      "program p;\n"
      "var dst, src: Pointer; count: SizeUInt;\n"
      "begin zek_wasm32_memory_copy(dst, src, count) end.\n"))
      << harness.listing();
  const twasmroutine* main = harness.main_routine();
  // Stops the test here when the program has no main routine, as the pointer is dereferenced from
  // the next line on.
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->validated) << harness.listing();
  EXPECT_EQ(main->stack_height, 0);
  const std::vector<std::string>& lines = main->lines;
  // Each argument is loaded from its global into a local of its own.
  std::map<std::string, std::string> local_of;
  // Looks at neighbouring pairs of lines; writing the bound as i + 1 keeps it correct for an empty
  // list, where size() - 1 would wrap around. The 10 passed to substr is the length of "local.set
  // ", so "local.set 3" records "3" for the global loaded on the line before.
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    for (const char* name : {"DST", "SRC", "COUNT"})
      if (lines[i] == std::string("i32.load U_$P$P_$$_") + name &&
          lines[i + 1].rfind("local.set ", 0) == 0)
        local_of[name] = lines[i + 1].substr(10);
  // A load not followed directly by a local.set leaves its name out of the map. This has to stop
  // the test, since operator[] below would otherwise insert an empty local for the missing name.
  ASSERT_EQ(local_of.size(), 3u) << harness.listing();
  // Index of the first line that begins with memory.copy; only the start is compared, so operands
  // after the mnemonic do not matter.
  size_t copy = 0;
  while (copy < lines.size() && lines[copy].rfind("memory.copy", 0) != 0) ++copy;
  // The index is unsigned, so copy - 3 would wrap around if fewer than three lines came before it.
  ASSERT_GE(copy, 3u) << harness.listing();
  // The farthest of the three lines is the first push and so the bottom of the stack. The pushes
  // must stand directly before the copy, with no other instruction between them.
  EXPECT_EQ(lines[copy - 3], "local.get " + local_of["DST"]) << harness.listing();
  EXPECT_EQ(lines[copy - 2], "local.get " + local_of["SRC"]) << harness.listing();
  EXPECT_EQ(lines[copy - 1], "local.get " + local_of["COUNT"]) << harness.listing();
}

// The TLS built-ins read their globals as i32: the validator types the
// global.get by the symbol's recorded type and checks it against the
// i32 local the result goes to.  The system unit itself is compiled, as
// only a module compiled for threads declares the globals.
TEST(WasmInlineNodeTlsTest, GlobalsAreReadAsI32) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  // Each internproc number ties a Pascal name to the built-in of that number, so 10073 to 10076
  // have to stay in step with the in_wasm32_ constants. Every built-in is used once in read_them:
  // the three reads store into globals of the unit, and the last call passes b back as the new
  // base pointer.
  ASSERT_TRUE(harness.compile(
      "unit system;\n"
      "interface\n"
      "type HRESULT = LongInt;\n"
      "  TTypeKind = (tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkSet,\n"
      "    tkMethod, tkSString, tkLString, tkAString, tkWString, tkVariant, tkArray,\n"
      "    tkRecord, tkInterface, tkClass, tkObject, tkWChar, tkBool, tkInt64, tkQWord,\n"
      "    tkDynArray, tkInterfaceRaw, tkProcVar, tkUString, tkUChar, tkHelper, tkFile,\n"
      "    tkClassRef, tkPointer);\n"
      "function zek_wasm32_tls_size: LongWord; internproc: 10073;\n"
      "function zek_wasm32_tls_align: LongWord; internproc: 10074;\n"
      "function zek_wasm32_tls_base: Pointer; internproc: 10075;\n"
      "procedure zek_wasm32_set_base_pointer(base: Pointer); internproc: 10076;\n"
      "var b: Pointer; s, a: LongWord;\n"
      "procedure read_them;\n"
      "implementation\n"
      "procedure read_them;\n"
      "begin s := zek_wasm32_tls_size; a := zek_wasm32_tls_align; b := zek_wasm32_tls_base;\n"
      "  zek_wasm32_set_base_pointer(b) end;\n"
      "end.\n",
      "-Us -CTWASMTHREADS", "system.pp"))
      << harness.listing();
  // The internproc declarations have no body and produce no routine, so read_them must be the only
  // one. The front() call below also relies on the list not being empty.
  ASSERT_EQ(harness.routines.size(), 1u) << harness.listing();
  const twasmroutine& routine = harness.routines.front();
  EXPECT_TRUE(routine.validated) << harness.listing();
  EXPECT_EQ(routine.stack_height, 0);
  // The order is that of the statements in read_them: size, alignment, base.
  EXPECT_TRUE(lines_in_order(routine.lines, {"global.get __tls_size", "global.get __tls_align",
                                             "global.get __tls_base"}))
      << harness.listing();
  // The base pointer is set from the argument, and restored from at exit.
  EXPECT_TRUE(lines_in_order(routine.lines, {"global.get __tls_base", "local.set", "local.get",
                                             "local.set", "local.get", "global.set __stack_pointer"}))
      << harness.listing();
}

// Numbers outside both the generic built-ins and 10000 to 10076, and High
// of something other than a dynamic array, are internal errors before any
// code is emitted.
class WasmInlineNodeErrorTest : public NodeKindsTest {
protected:
  // The WebAssembly class is installed after the base fixture's SetUp, so nothing done there can
  // replace it. From then on builtin() creates its nodes through this class.
  void SetUp() override {
    NodeKindsTest::SetUp();
    tinlinenode_impl = &twasminlinenode_class;
  }
  // Makes a built-in call node by hand and gives it the result type directly, since no
  // type-checking pass is run on it. The operand may be null for a call without arguments. Returns
  // null when the installed class creates some other kind of node, which the tests check before
  // they use the result.
  std::unique_ptr<twasminlinenode> builtin(int32_t number, tnode* operand, tdef* result) {
    std::unique_ptr<tnode> node(tinlinenode_impl->create(ctor_node_create{}, number, false, operand));
    auto* wasm = dynamic_cast<twasminlinenode*>(node.get());
    if (wasm == nullptr) return nullptr;
    // Ownership moves from the base-class pointer to the one returned. The release comes only
    // after the cast has succeeded, so a node of the wrong class is still freed on the early
    // return; without it two owners would delete the same node.
    node.release();
    wasm->resultdef = result;
    return std::unique_ptr<twasminlinenode>(wasm);
  }
  // Initialised while the fixture is constructed, before SetUp changes the global, so the value it
  // holds is the earlier one.
  tsavedglobal<const tinlinenodeclass*> saved_inline{tinlinenode_impl};
};

TEST_F(WasmInlineNodeErrorTest, UnknownNumbersAndOperandsAreInternalErrors) {
  // One past the last number the class knows, that is 10077. Both entry points are tried with it,
  // the first pass and the code generation, because each has its own internal error.
  auto unknown = builtin(in_wasm32_set_base_pointer + 1, nullptr, ulong_def);
  ASSERT_NE(unknown, nullptr);
  expect_internal_error(ie_wasminl_unknown_first_pass, [&] { unknown->lower_unknown(); });
  expect_internal_error(ie_cginl_target_builtin, [&] { unknown->generate_target_builtin(); });

  // An operand typed as a plain LongInt. in_high_x is itself a known number, so the error expected
  // below can come only from the kind of the operand.
  auto* value = new tnothingnode(ctor_node_create{});
  value->resultdef = longint_def;
  auto high = builtin(in_high_x, value, longint_def);
  ASSERT_NE(high, nullptr);
  expect_internal_error(ie_cginl_high_kind, [&] { high->generate_high(); });
}

// The table: argument counts, result types and instructions by number.
// The predefined types are stood in for by distinct addresses, as no
// system unit is loaded here.
TEST(WasmInlineTableTest, CountsResultsAndInstructionsFollowTheNumbers) {
  // Only the addresses are compared and none is dereferenced, so single bytes are enough. Four
  // different ones are needed to make a mix-up visible, for example a LongInt result where a
  // LongWord is expected.
  static char stand_ins[4];
  tsavedglobal<tdef*> unsigned32(ulong_def, reinterpret_cast<tdef*>(&stand_ins[0]));
  tsavedglobal<tdef*> unsigned64(qword_def, reinterpret_cast<tdef*>(&stand_ins[1]));
  tsavedglobal<tdef*> signed32(longint_def, reinterpret_cast<tdef*>(&stand_ins[2]));
  tsavedglobal<tdef*> pointer(void_pointer, reinterpret_cast<tdef*>(&stand_ins[3]));
  // The result is held as the address of the global type variable and read when the row is
  // compared. That leaves a null pointer free to mean that the built-in returns nothing.
  struct tcase {
    int32_t number;
    int32_t arguments;
    tdef* const* result;  // nil: void
    TAsmOp op;
  } cases[] = {
      {in_wasm32_memory_size, 0, &ulong_def, a_memory_size},
      {in_wasm32_memory_grow, 1, &ulong_def, a_memory_grow},
      {in_wasm32_unreachable, 0, nullptr, a_unreachable},
      {in_wasm32_throw_zekexception, 0, nullptr, A_None},
      {in_wasm32_memory_copy, 3, nullptr, a_memory_copy},
      {in_wasm32_memory_fill, 3, nullptr, a_memory_fill},
      {in_wasm32_atomic_fence, 0, nullptr, a_atomic_fence},
      {in_wasm32_i32_atomic_rmw8_add_u, 2, &ulong_def, a_i32_atomic_rmw8_add_u},
      {in_wasm32_i32_atomic_rmw_add, 2, &ulong_def, a_i32_atomic_rmw_add},
      {in_wasm32_i64_atomic_rmw8_add_u, 2, &qword_def, a_i64_atomic_rmw8_add_u},
      {in_wasm32_i64_atomic_rmw32_xor_u, 2, &qword_def, a_i64_atomic_rmw32_xor_u},
      {in_wasm32_i32_atomic_rmw16_xchg_u, 2, &ulong_def, a_i32_atomic_rmw16_xchg_u},
      {in_wasm32_i64_atomic_rmw_xchg, 2, &qword_def, a_i64_atomic_rmw_xchg},
      {in_wasm32_i32_atomic_rmw_cmpxchg, 3, &ulong_def, a_i32_atomic_rmw_cmpxchg},
      {in_wasm32_i64_atomic_rmw8_cmpxchg_u, 3, &qword_def, a_i64_atomic_rmw8_cmpxchg_u},
      {in_wasm32_memory_atomic_wait32, 3, &longint_def, a_memory_atomic_wait32},
      {in_wasm32_memory_atomic_wait64, 3, &longint_def, a_memory_atomic_wait64},
      {in_wasm32_memory_atomic_notify, 2, &ulong_def, a_memory_atomic_notify},
      {in_i32_atomic_load, 1, &ulong_def, a_i32_atomic_load},
      {in_i64_atomic_load8_u, 1, &qword_def, a_i64_atomic_load8_u},
      {in_i32_atomic_store8, 2, nullptr, a_i32_atomic_store8},
      {in_i64_atomic_store, 2, nullptr, a_i64_atomic_store},
      {in_wasm32_tls_size, 0, &ulong_def, A_None},
      {in_wasm32_tls_base, 0, &void_pointer, A_None},
      {in_wasm32_set_base_pointer, 1, nullptr, A_None},
  };
  // In these rows the result type follows the i32 or i64 of the name and not the width accessed:
  // an 8-bit add in i64 form still returns a QWord. Stores return nothing. A_None marks the
  // built-ins for which the table gives no instruction, such as the thread-local-storage ones.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(wasm_builtin_argument_count(c.number), c.arguments);
    EXPECT_EQ(wasm_builtin_result_def(c.number), c.result == nullptr ? nullptr : *c.result);
    EXPECT_EQ(wasm_builtin_instruction(c.number), c.op);
  }
  // The numbers just outside either end of the range, 9999 and 10077, give -1. It cannot be 0,
  // which is a real count for built-ins without arguments such as the atomic fence.
  EXPECT_EQ(wasm_builtin_argument_count(in_wasm32_memory_size - 1), -1);
  EXPECT_EQ(wasm_builtin_argument_count(in_wasm32_set_base_pointer + 1), -1);
}

}  // namespace
