/*
 * Converts value types to and from their binary bytes and text names, and implements function
 * signatures with their comparison, text form and engine limits. The name and byte tables are
 * indexed directly by TWasmBasicType, so their entries must stay in the order of that enumeration.
 */
#include "wasm/wasmtypes.h"

#include <typeinfo>
#include <utility>

#include "base/verbose.h"
#include "msgidx.h"

const std::array<std::string_view, wasm_basic_type_count> wasm_basic_type_names = {
    "unknown", "i32", "i64", "f32", "f64", "funcref", "externref", "v128"};
const std::array<std::string_view, wasm_basic_type_count> asm_value_type_names = {
    "unknown", "i32", "i64", "f32", "f64", "funcref", "externref", "v128"};

namespace {

// The type byte of each value type; 0 for wbt_Unknown, which has none.
constexpr std::array<uint8_t, wasm_basic_type_count> value_type_bytes = {
    0x00, 0x7F, 0x7E, 0x7D, 0x7C, 0x70, 0x6F, 0x7B};

void append_names(std::string& text, const TWasmResultType& types) {
  for (size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += ", ";
    text += wasm_basic_type_names[types[i]];
  }
}

}  // namespace

uint8_t wasm_value_type_byte(TWasmBasicType type) {
  // The table holds a 0 for wbt_Unknown, so without this check a meaningless byte would be
  // returned as if it were a type.
  if (type == wbt_Unknown) report_internal_error(ie_wasm_unknown_value_type_byte);
  return value_type_bytes[type];
}

bool wasm_value_type_from_byte(uint8_t byte, TWasmBasicType& type) {
  // The search starts at wbt_i32 to pass over the placeholder 0 of wbt_Unknown; a byte of 0x00 is
  // thus reported as no value type. For 0x7E it stops at the second step with wbt_i64.
  for (int32_t i = wbt_i32; i < wasm_basic_type_count; ++i) {
    if (value_type_bytes[i] == byte) {
      type = static_cast<TWasmBasicType>(i);
      return true;
    }
  }
  type = wbt_Unknown;
  return false;
}

// Both lists are taken by value and moved into place, so a caller that passes temporaries pays for
// no copy.
TWasmFuncType::TWasmFuncType(TWasmResultType params, TWasmResultType results)
    : params(std::move(params)), results(std::move(results)) {}

TWasmFuncType::TWasmFuncType(ctor_wasmfunctype_create_copy, const TWasmFuncType& other)
    : params(other.params), results(other.results) {}

void TWasmFuncType::append_param_type(TWasmBasicType type) { params.push_back(type); }

void TWasmFuncType::append_result_type(TWasmBasicType type) { results.push_back(type); }

bool TWasmFuncType::equals(const TZEObject* other) const {
  // Identity settles the answer without comparing lists, and the null test has to precede the
  // typeid below, which dereferences the pointer.
  if (other == this) return true;
  if (other == nullptr) return false;
  // Signatures are compared by the hundred while a module's types are
  // gathered: a plain signature needs no run-time cast.
  const auto* signature = typeid(*other) == typeid(TWasmFuncType)
                              ? static_cast<const TWasmFuncType*>(other)
                              : dynamic_cast<const TWasmFuncType*>(other);
  if (signature == nullptr) return false;
  // Order and length both count: (i32, i64) differs from (i64, i32).
  return params == signature->params && results == signature->results;
}

std::string TWasmFuncType::to_text() const {
  std::string text = "(";
  append_names(text, params);
  text += ") -> (";
  append_names(text, results);
  text += ")";
  return text;
}

bool report_wasm_function_type_limits(const std::string& name, const TWasmFuncType& type) {
  // The two limits are tested independently, so a type with 1001 parameters and 1001 results gives
  // two messages in one call. Exactly 1000 of either passes.
  if (type.params.size() > wasm_max_function_params)
    emit_message_3args(msg_asmw_wasm_routine_too_many_parameters, name,
                       std::to_string(type.params.size()),
                       std::to_string(wasm_max_function_params));
  if (type.results.size() > wasm_max_function_results)
    emit_message_3args(msg_asmw_wasm_routine_too_many_results, name,
                       std::to_string(type.results.size()),
                       std::to_string(wasm_max_function_results));
  return wasm_function_type_within_limits(type);
}
