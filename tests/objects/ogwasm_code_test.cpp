// The opcodes of the code the linker makes: each written from its row of
// the opcode table, plain or after its prefix, the same on both sinks.

#include "objects/ogwasm_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using tbytes = std::vector<uint8_t>;

tbytes bytes_of(tdynamicarray& store) {
  tbytes result(store.byte_size());
  store.set_position(0);
  store.read_bytes(result.data(), static_cast<int32_t>(result.size()));
  return result;
}

TEST(WasmLinkerCode, OpcodesAreWrittenFromTheTableWithTheirPrefix) {
  struct tcase {
    TAsmOp op;
    tbytes expected;
  };
  const tcase cases[] = {
      {a_call, {0x10}},
      {a_global_set, {0x24}},
      {a_end_function, {0x0B}},
      {a_unreachable, {0x00}},
      {a_ref_null_funcref, {0xD0}},
      {a_memory_init, {0xFC, 0x08}},
      {a_data_drop, {0xFC, 0x09}},
      {a_i32_atomic_store, {0xFE, 0x17}},
      {a_i32_atomic_rmw_cmpxchg, {0xFE, 0x48}},
      {a_memory_atomic_notify, {0xFE, 0x00}},
  };
  for (const tcase& c : cases) {
    tdynamicarray store(64);
    put_opcode(store, c.op);
    EXPECT_EQ(bytes_of(store), c.expected) << opcode_text_names[c.op];
    tbytes vector;
    put_opcode(vector, c.op);
    EXPECT_EQ(vector, c.expected) << opcode_text_names[c.op];
  }
}

}  // namespace
