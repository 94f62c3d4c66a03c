#ifndef ZEK_WASM_AASMCPU_H
#define ZEK_WASM_AASMCPU_H

// The WebAssembly instruction items.  The compiler's start and end call the
// table set-up and release; WebAssembly instructions need no tables, so
// both do nothing.

void init_instruction_tables();
void done_instruction_tables();

#endif
