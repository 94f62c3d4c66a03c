#ifndef ZEK_TESTS_SUPPORT_WASM_BYTES_H
#define ZEK_TESTS_SUPPORT_WASM_BYTES_H

// Byte strings for tests that build or check WebAssembly encodings by hand.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/cstores.h"

using tbytes = std::vector<uint8_t>;

// The unsigned LEB128 of the value, in its shortest form.
inline tbytes uleb(uint64_t value) {
  tbytes out;
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (value != 0) b |= 0x80;
    out.push_back(b);
  } while (value != 0);
  return out;
}

// The signed LEB128 of the value, in its shortest form.
inline tbytes sleb(int64_t value) {
  tbytes out;
  for (;;) {
    const uint8_t b = value & 0x7F;
    value >>= 7;
    if ((value == 0 && (b & 0x40) == 0) || (value == -1 && (b & 0x40) != 0)) {
      out.push_back(b);
      return out;
    }
    out.push_back(b | 0x80);
  }
}

// The parts one after another.
inline tbytes cat(std::initializer_list<tbytes> parts) {
  tbytes out;
  for (const tbytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Every byte the store holds, block after block.
inline tbytes bytes_of(const tdynamicarray& store) {
  tbytes result;
  for (const tdynamicblock* block = store.first_block(); block != nullptr; block = block->next)
    result.insert(result.end(), block->data(), block->data() + block->used);
  return result;
}

#endif
