#ifndef ZEK_WASM_HLCGCPU_H
#define ZEK_WASM_HLCGCPU_H

// The WebAssembly high-level code generator.

class TAsmSymbol;

// The global "__stack_pointer" of the module's assembler data, referenced
// on first use as an i32 WebAssembly global.
TAsmSymbol* wasm_stack_pointer_symbol();

#endif
