#ifndef ZEK_WASM_WASMTYPES_H
#define ZEK_WASM_WASMTYPES_H

// WebAssembly value types and function signatures, as the symbol table
// builds them for routines and routine-variable types, with the byte of
// each value type in the binary format and its text name.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clists.h"

class tdef;

enum TWasmBasicType : uint8_t {
  wbt_Unknown,
  wbt_i32,
  wbt_i64,
  wbt_f32,
  wbt_f64,
  wbt_funcref,
  wbt_externref,
  wbt_v128,
};
inline constexpr int32_t wasm_basic_type_count = wbt_v128 + 1;

// Parameter or result lists, and the local types of a routine.
using TWasmResultType = std::vector<TWasmBasicType>;
using TWasmLocalsDynArray = std::vector<TWasmBasicType>;

// The text name of each value type ("unknown", "i32", ...): the one the
// signature texts use, and the one the GNU-style assembler writer prints.
extern const std::array<std::string_view, wasm_basic_type_count> wasm_basic_type_names;
extern const std::array<std::string_view, wasm_basic_type_count> asm_value_type_names;

// wbt_Unknown has no byte in the binary format.
// The validator's value stack raises the same number on purpose (ie_wasmvalid_value_read_outside).
inline constexpr int32_t ie_wasm_unknown_value_type_byte = 2024011702;

// The byte that stands for the value type in the binary format (0x7F for
// i32 down to 0x6F for externref); internal error 2024011702 for
// wbt_Unknown.
uint8_t wasm_value_type_byte(TWasmBasicType type);
// The value type of a type byte; false and wbt_Unknown for a byte that is
// no value type (0x40, the empty block type, among them).
bool wasm_value_type_from_byte(uint8_t byte, TWasmBasicType& type);

struct ctor_wasmfunctype_create_copy {};

// A function signature: parameter and result value types, in order.  It
// holds its lists by value, so what it was made from may change or go.
class TWasmFuncType : public TZEObject {
public:
  TWasmFuncType(TWasmResultType params, TWasmResultType results);
  // A signature with copies of the other's lists.
  TWasmFuncType(ctor_wasmfunctype_create_copy, const TWasmFuncType& other);

  void append_param_type(TWasmBasicType type);
  void append_result_type(TWasmBasicType type);

  // True for the receiver itself and for another signature with the same
  // parameter and result lists; false for nil and for an object of any
  // other class.
  bool equals(const TZEObject* other) const;
  // "(i32, i64) -> (f64)"; "() -> ()" without parameters and results.
  std::string to_text() const;

  TWasmResultType params;
  TWasmResultType results;
};

// The limits that WebAssembly engines share: a module with a function type
// or a function beyond one of them is valid and loads in none of them.
// Locals count the parameters; the body size counts the locals'
// declaration, the instructions and the final end.
inline constexpr size_t wasm_max_function_params = 1000;
inline constexpr size_t wasm_max_function_results = 1000;
inline constexpr size_t wasm_max_function_locals = 50000;
inline constexpr uint64_t wasm_max_function_body_size = 7654321;

// Whether a function type stays within both limits of engines.
inline bool wasm_function_type_within_limits(const TWasmFuncType& type) {
  return type.params.size() <= wasm_max_function_params &&
         type.results.size() <= wasm_max_function_results;
}
// Reports (messages 8039 and 8040) each limit of engines that the function
// type of the named routine passes; true when it stays within both.
bool report_wasm_function_type_limits(const std::string& name, const TWasmFuncType& type);

// The value type that holds a value of `def`: reference types as such,
// pointers as i32, currency and the 64-bit ordinals as i64, the other
// ordinals as i32, floating-point types as f32 or f64, a record of size 1,
// 2, 4 or 8 with exactly one instance field as that field's type, and an
// array of such a size with one element as its element's type.  False when
// the type has no value type.  Defined with the temporaries (wasm/tgcpu).
bool wasm_type_of_def(const tdef* def, TWasmBasicType& type);

#endif
