// Value types with their type bytes and names, and function signatures.

#include "wasm/wasmtypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"

namespace {

TEST(WasmValueTypes, EachValueTypeHasItsByteBothWays) {
  struct tcase {
    TWasmBasicType type;
    uint8_t byte;
    const char* name;
  };
  const tcase cases[] = {
      {wbt_i32, 0x7F, "i32"},         {wbt_i64, 0x7E, "i64"},
      {wbt_f32, 0x7D, "f32"},         {wbt_f64, 0x7C, "f64"},
      {wbt_funcref, 0x70, "funcref"}, {wbt_externref, 0x6F, "externref"},
      {wbt_v128, 0x7B, "v128"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wasm_value_type_byte(c.type), c.byte);
    TWasmBasicType back = wbt_Unknown;
    EXPECT_TRUE(wasm_value_type_from_byte(c.byte, back));
    EXPECT_EQ(back, c.type);
    EXPECT_EQ(wasm_basic_type_names[c.type], c.name);
    EXPECT_EQ(asm_value_type_names[c.type], c.name);
  }
  EXPECT_EQ(wasm_basic_type_names[wbt_Unknown], "unknown");
}

TEST(WasmValueTypes, BytesThatAreNoValueTypeAnswerFalseAndUnknown) {
  // 0x40 is the empty block type; 0x00 is what wbt_Unknown would have.
  for (const uint8_t byte : {0x40, 0x00, 0x60, 0x71, 0x7A, 0x80, 0xFF}) {
    SCOPED_TRACE(byte);
    TWasmBasicType type = wbt_i32;
    EXPECT_FALSE(wasm_value_type_from_byte(byte, type));
    EXPECT_EQ(type, wbt_Unknown);
  }
}

TEST(WasmValueTypes, UnknownHasNoByte) {
  expect_internal_error(2024011702, [] { wasm_value_type_byte(wbt_Unknown); });
}

TEST(WasmFuncType, TextNamesParametersAndResults) {
  struct tcase {
    TWasmResultType params;
    TWasmResultType results;
    const char* text;
  };
  const tcase cases[] = {
      {{wbt_i32, wbt_i64}, {wbt_f64}, "(i32, i64) -> (f64)"},
      {{}, {wbt_externref}, "() -> (externref)"},
      {{}, {}, "() -> ()"},
      {{wbt_funcref, wbt_v128, wbt_f32}, {wbt_i32, wbt_i64}, "(funcref, v128, f32) -> (i32, i64)"},
  };
  for (const tcase& c : cases) {
    EXPECT_EQ(TWasmFuncType(c.params, c.results).to_text(), c.text);
  }
}

// A function type past the limits engines share (reached from the linker
// for functions of objects from other writers, and for results, which no
// routine of this compiler has more than one of) is reported once per
// limit passed, under the routine's name; at the limits nothing is said.
TEST(WasmFuncType, LimitsOfEnginesAreReportedOncePerLimitPassed) {
  struct tcase {
    size_t params;
    size_t results;
    bool within;
    std::vector<int32_t> numbers;
  };
  const tcase cases[] = {
      {1000, 1000, true, {}},
      {1001, 1, false, {8039}},
      {0, 1001, false, {8040}},
      {1001, 1001, false, {8039, 8040}},
  };
  tmessagecatalogue catalogue(true);
  for (const tcase& c : cases) {
    const TWasmFuncType type(TWasmResultType(c.params, wbt_i32),
                             TWasmResultType(c.results, wbt_i64));
    EXPECT_EQ(wasm_function_type_within_limits(type), c.within);
    tmessagerecorder recorder;
    EXPECT_EQ(report_wasm_function_type_limits("far", type), c.within);
    EXPECT_EQ(recorder.numbers(), c.numbers) << c.params << " " << c.results;
    for (const std::string& text : recorder.texts())
      EXPECT_NE(text.find("Routine \"far\""), std::string::npos) << text;
  }
}

// An owned object of another class, to compare a signature with.
class tother : public TZEObject {};

TEST(WasmFuncType, EqualListsCompareEqualAndOtherObjectsDoNot) {
  const TWasmFuncType signature({wbt_i32, wbt_i64}, {wbt_f64});
  const TWasmFuncType same({wbt_i32, wbt_i64}, {wbt_f64});
  const TWasmFuncType other_params({wbt_i64, wbt_i32}, {wbt_f64});
  const TWasmFuncType fewer_params({wbt_i32}, {wbt_f64});
  const TWasmFuncType other_results({wbt_i32, wbt_i64}, {});
  // The parameters of one are the results of the other.
  const TWasmFuncType swapped({wbt_f64}, {wbt_i32, wbt_i64});
  const tother stranger;
  EXPECT_TRUE(signature.equals(&signature));
  EXPECT_TRUE(signature.equals(&same));
  EXPECT_TRUE(same.equals(&signature));
  EXPECT_FALSE(signature.equals(&other_params));
  EXPECT_FALSE(signature.equals(&fewer_params));
  EXPECT_FALSE(signature.equals(&other_results));
  EXPECT_FALSE(signature.equals(&swapped));
  EXPECT_FALSE(signature.equals(&stranger));
  EXPECT_FALSE(signature.equals(nullptr));
  EXPECT_TRUE(TWasmFuncType({}, {}).equals(std::make_unique<TWasmFuncType>(
                                                TWasmResultType{}, TWasmResultType{})
                                                .get()));
}

TEST(WasmFuncType, ACopyAndTheGivenListsAreIndependent) {
  TWasmResultType params{wbt_i32};
  TWasmFuncType signature(params, {wbt_f32});
  params.push_back(wbt_i64);
  EXPECT_EQ(signature.to_text(), "(i32) -> (f32)");

  TWasmFuncType copy(ctor_wasmfunctype_create_copy{}, signature);
  EXPECT_TRUE(copy.equals(&signature));
  copy.append_param_type(wbt_f64);
  copy.append_result_type(wbt_externref);
  EXPECT_EQ(copy.to_text(), "(i32, f64) -> (f32, externref)");
  EXPECT_EQ(signature.to_text(), "(i32) -> (f32)");
  EXPECT_FALSE(copy.equals(&signature));
}

}  // namespace
