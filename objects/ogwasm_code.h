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
template <typename Sink>
inline void put_opcode_bytes(Sink& sink, TWasmOpPrefix prefix, uint8_t code) {
  if (prefix == wop_plain) {
    put_byte(sink, code);
  } else {
    put_byte(sink, wasm_prefix_byte(prefix));
    put_uleb(sink, code);
  }
}
template <typename Sink>
inline void put_opcode(Sink& sink, TAsmOp op) {
  put_opcode_bytes(sink, wasm_opcode_info[op].prefix, wasm_opcode_info[op].code);
}
template <typename Sink>
inline void put_opcode(Sink& sink, TWasmReaderOp op) {
  put_opcode_bytes(sink, wasm_reader_opcode_info[op].prefix, wasm_reader_opcode_info[op].code);
}

// The byte that opens a function type in the Type section.
inline constexpr uint8_t wasm_function_type_form = 0x60;

// The block type of a block, loop or if without parameters or results.
inline constexpr uint8_t wasm_empty_block_type = 0x40;

#endif
