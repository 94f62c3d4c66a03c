#include "wasm/wasmtypes.h"

#include <utility>

#include "symbols/symconst.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_ord.h"

TWasmFuncType::TWasmFuncType(TWasmResultType params, TWasmResultType results)
    : params(std::move(params)), results(std::move(results)) {}

void TWasmFuncType::append_param_type(TWasmBasicType type) { params.push_back(type); }

void TWasmFuncType::append_result_type(TWasmBasicType type) { results.push_back(type); }

namespace {

bool integer_type_of_size(int64_t size, TWasmBasicType& type) {
  switch (size) {
    case 1:
    case 2:
    case 4:
      type = wbt_i32;
      return true;
    case 8:
      type = wbt_i64;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool wasm_type_of_def(const tdef* def, TWasmBasicType& type) {
  if (def == nullptr) return false;
  if (def_is_wasm_externref(def)) {
    type = wbt_externref;
    return true;
  }
  if (def_is_wasm_funcref(def)) {
    type = wbt_funcref;
    return true;
  }
  switch (def->kind) {
    case orddef:
    case enumdef:
    case pointerdef:
    case classrefdef:
    case recorddef:
      return integer_type_of_size(def->byte_size(), type);
    case floatdef:
      switch (def->byte_size()) {
        case 4:
          type = wbt_f32;
          return true;
        case 8:
          type = wbt_f64;
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}
