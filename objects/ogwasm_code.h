#ifndef ZEK_OBJECTS_OGWASM_CODE_H
#define ZEK_OBJECTS_OGWASM_CODE_H

// Writing the code the linker makes itself: every opcode goes through the
// opcode table (wasm/cpuops.h), the immediates through the LEB128 writers.
//
//   put_opcode(code, a_local_get);
//   put_uleb(code, 0);

#include <cstdint>
#include <vector>

#include "objects/ogleb128.h"
#include "wasm/cpubase.h"

// The binary form of an opcode: its byte, or its prefix byte followed by
// its code as an unsigned LEB128.
inline void put_opcode(tdynamicarray& sink, TAsmOp op) {
  const TWasmOpInfo& info = wasm_opcode_info[op];
  if (info.prefix == wop_plain) {
    put_byte(sink, info.code);
  } else {
    put_byte(sink, wasm_prefix_byte(info.prefix));
    put_uleb(sink, info.code);
  }
}
inline void put_opcode(std::vector<uint8_t>& sink, TAsmOp op) {
  const TWasmOpInfo& info = wasm_opcode_info[op];
  if (info.prefix == wop_plain) {
    sink.push_back(info.code);
  } else {
    sink.push_back(wasm_prefix_byte(info.prefix));
    put_uleb(sink, info.code);
  }
}

// The block type of a block, loop or if without parameters or results.
inline constexpr uint8_t wasm_empty_block_type = 0x40;

#endif
