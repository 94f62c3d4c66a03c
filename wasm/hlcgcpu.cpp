// The WebAssembly high-level code generator: the operand stack, constants,
// locations, the lowering of references, loads, stores, moves, block
// copies and the low-address check, and the operations on the stack top.

#include "wasm/hlcgcpu.h"

#include "asmlists/aasmdata.h"
#include "base/verbose.h"
#include "wasm/aasmcpu.h"

TAsmSymbol* wasm_stack_pointer_symbol() {
  TAsmSymbol* symbol = current_asm_data->reference_symbol_of_class(
      wasm_global_asm_symbol_class, "__stack_pointer", AT_WASM_GLOBAL, false);
  auto* global = dynamic_cast<TWasmGlobalAsmSymbol*>(symbol);
  if (global == nullptr) report_internal_error(ie_wasm_global_symbol_class);
  global->set_global_type(wbt_i32);
  return global;
}
