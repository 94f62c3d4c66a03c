#ifndef ZEK_WASM_WASMTYPES_H
#define ZEK_WASM_WASMTYPES_H

// WebAssembly value types and function signatures, as the symbol table
// builds them for routines and routine-variable types.

#include <cstdint>
#include <vector>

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

using TWasmResultType = std::vector<TWasmBasicType>;

// A function signature: parameter and result value types, in order.
class TWasmFuncType {
public:
  TWasmFuncType(TWasmResultType params, TWasmResultType results);

  void append_param_type(TWasmBasicType type);
  void append_result_type(TWasmBasicType type);

  TWasmResultType params;
  TWasmResultType results;
};

// The value type that holds a value of `def`: reference types as such,
// ordinals and pointers as i32 or i64 by size, floating-point types as f32
// or f64, records of size 1, 2, 4 or 8 as an integer type.  False when the
// type has no single value type.
bool wasm_type_of_def(const tdef* def, TWasmBasicType& type);

#endif
