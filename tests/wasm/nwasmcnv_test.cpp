// The WebAssembly code of type conversions (nwasmcnv), checked on whole
// sources: every routine passes the validator and ends at stack height 0,
// and the lines show the conversion.

#include <gtest/gtest.h>

#include "wasm_code_cases.h"

namespace {

// Shared head of the conversion sources. The adjacent literals join into one program, so a case
// adds only its main block. The variable names return in the expected lines in upper case: `by` is
// loaded as U_$P$P_$$_BY.
#define DECLS                                                                        \
  "program p;\n"                                                                     \
  "var a: LongInt; c: Int64; c1: Cardinal; q: QWord; by: Byte; sh: ShortInt;\n"      \
  "    f: Single; x: Double; r: Boolean; wb: WordBool; bb: ByteBool; lb: LongBool;\n" \
  "    qb: QWordBool; b64: Boolean64;\n"

// A Byte is at most 255, so it stays positive as a signed 32-bit value, while a Cardinal of
// 4294967295 would read as -1 and needs the unsigned conversion. True sets all bits of the wider
// booleans: 65535 in 16 bits, 255 in 8, -1 in 32 or 64. Boolean and Boolean64 take the
// comparison's own 0 or 1, hence no "if"; i64.ne yields an i32, which Boolean64 has to widen. For
// the interface, the addition is guarded because an offset added to nil would no longer be nil.
const twasmcodecase cnv_cases[] = {
    {"a Byte becomes a Single through a signed 32-bit conversion",
     DECLS "begin f := by end.\n", "", "",
     {"i32.load8_u U_$P$P_$$_BY", "f32.convert_i32_s"}, {}, {"f32.convert_i32_u"}},
    {"a ShortInt becomes a Double through a signed 32-bit conversion",
     DECLS "begin x := sh end.\n", "", "",
     {"i32.load8_s U_$P$P_$$_SH", "f64.convert_i32_s"}, {}, {}},
    {"integers to floats by width and signedness",
     DECLS "begin x := a; x := c1; f := c; x := q; f := c1; x := c end.\n", "", "",
     {"f64.convert_i32_s", "f64.convert_i32_u", "f32.convert_i64_s", "f64.convert_i64_u",
      "f32.convert_i32_u", "f64.convert_i64_s"},
     {}, {}},
    {"an integer to a WordBool gives 65535 for true",
     DECLS "begin wb := WordBool(a) end.\n", "", "",
     {"i32.load U_$P$P_$$_A", "i32.const 0", "i32.ne", "if () -> (i32)", "i32.const 65535",
      "else", "i32.const 0", "end_if"},
     {}, {}},
    {"an integer to a ByteBool gives 255 and to a LongBool -1 for true",
     DECLS "begin bb := ByteBool(a); lb := LongBool(a) end.\n", "", "",
     {"i32.const 255", "else", "i32.const -1", "else"}, {}, {}},
    {"an integer to a QWordBool gives a 64-bit -1 for true",
     DECLS "begin qb := QWordBool(c) end.\n", "", "",
     {"i64.load U_$P$P_$$_C", "i64.const 0", "i64.ne", "if () -> (i64)", "i64.const -1",
      "else", "i64.const 0", "end_if"},
     {}, {}},
    {"an integer to a Boolean gives 1 for true",
     DECLS "begin r := Boolean(a) end.\n", "", "",
     {}, {"i32.load U_$P$P_$$_A", "i32.const 0", "i32.ne"}, {"if"}},
    {"an Int64 to a Boolean64 compares in 64 bits and widens the truth value",
     DECLS "begin b64 := Boolean64(c) end.\n", "", "",
     {}, {"i64.const 0", "i64.ne", "i64.extend_i32_u"}, {"if"}},
    {"a nil ansistring becomes the address of the empty character",
     "program p;\n"
     "var pc: PChar;\n"
     "procedure take(const s: AnsiString); begin pc := PChar(s) end;\n"
     "begin end.\n",
     "", "take(const AnsiString);",
     {"i32.const 0", "i32.ne", "if () -> (i32)", "i32.load", "else", "i32.const ZEK_EMPTYCHAR",
      "end_if"},
     {}, {}},
    {"a nil instance stays nil as an interface",
     "program p;\n"
     "{$mode objzek}{$interfaces corba}\n"
     "type ii = interface ['{11111111-2222-3333-4444-555555555555}'] procedure m; end;\n"
     "  tc = class(TObject, ii) procedure m; end;\n"
     "procedure tc.m; begin end;\n"
     "var i: ii;\n"
     "procedure take(o: tc); begin i := o end;\n"
     "begin end.\n",
     "", "take(tc);",
     {"i32.load", "i32.const 0", "i32.ne", "if", "i32.add", "end_if"}, {}, {"else"}},
};

class WasmTypeConvNodeTest : public ::testing::TestWithParam<twasmcodecase> {};

// The whole check lies in check_wasm_code_case, so a new conversion needs only a row in cnv_cases.
TEST_P(WasmTypeConvNodeTest, CodeIsValidAndAsExpected) {
  REQUIRE_RUNTIME_LIBRARY();
  check_wasm_code_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sources, WasmTypeConvNodeTest, ::testing::ValuesIn(cnv_cases),
                         [](const ::testing::TestParamInfo<twasmcodecase>& info) {
                           // Test names are derived from the case descriptions, so two rows should
                           // not share one: GoogleTest requires unique names within a suite.
                           return wasm_case_test_name(info.param);
                         });

}  // namespace
