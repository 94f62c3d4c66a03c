// The shared decoder of WebAssembly function bodies: each operand reaches
// the visitor by its kind, the faults and where decoding stops, the
// visitor's refusals, and bodies cut short.

#include "objects/ogwasm_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/wasm_bytes.h"

namespace {

// Writes down every operand it is handed, its kind and values; refuses
// nothing.
struct trecorder : TWasmBodyVisitor {
  std::string trace;
  // Appends the kind and then each value as a decimal number, with single spaces between, so that
  // a whole body can be compared as one string: local_group(3, 0x7F) adds "locals 3 127". The
  // result of true tells the decoder to go on.
  template <typename... T>
  bool say(const char* kind, T... values) {
    if (!trace.empty()) trace += ' ';
    trace += kind;
    ((trace += ' ' + std::to_string(values)), ...);
    return true;
  }

  bool local_group(uint32_t count, uint8_t type) { return say("locals", count, type); }
  bool block_type(const TWasmDecodedInstruction&, int64_t value) { return say("block", value); }
  bool label(const TWasmDecodedInstruction&, uint32_t label, uint64_t depth) {
    return say("label", label, depth);
  }
  bool function(const TWasmDecodedInstruction&, uint32_t index) { return say("function", index); }
  bool type(const TWasmDecodedInstruction&, uint32_t index) { return say("type", index); }
  bool table(const TWasmDecodedInstruction&, uint32_t index) { return say("table", index); }
  bool tag(const TWasmDecodedInstruction&, uint32_t index) { return say("tag", index); }
  bool local(const TWasmDecodedInstruction&, uint32_t index) { return say("local", index); }
  // The index, its field's length and where the instruction starts.
  bool global(const TWasmDecodedInstruction& ins, uint32_t index, uint32_t length) {
    return say("global", index, length, ins.start);
  }
  bool memory(const TWasmDecodedInstruction&, uint32_t index) { return say("memory", index); }
  bool memarg(const TWasmDecodedInstruction&, uint32_t align, uint64_t offset) {
    return say("memarg", align, offset);
  }
  bool data_segment(const TWasmDecodedInstruction&, uint32_t index) { return say("data", index); }
  bool element_segment(const TWasmDecodedInstruction&, uint32_t index) {
    return say("elem", index);
  }
  bool heap_type(const TWasmDecodedInstruction&, int64_t value, uint32_t length) {
    return say("heap", value, length);
  }
  bool reserved(const TWasmDecodedInstruction&, uint8_t value) { return say("reserved", value); }
  bool i32_const(const TWasmDecodedInstruction&, int32_t value) { return say("i32", value); }
  bool i64_const(const TWasmDecodedInstruction&, int64_t value) { return say("i64", value); }
  // The floating-point constants come as raw bits, so the trace holds exact integers and no
  // rounded decimals: 1.0f is 1065353216.
  bool f32_const(const TWasmDecodedInstruction&, uint32_t bits) { return say("f32", bits); }
  bool f64_const(const TWasmDecodedInstruction&, uint64_t bits) { return say("f64", bits); }
  // The sub-opcode, the first and the last byte.
  bool v128_bytes(const TWasmDecodedInstruction& ins, const uint8_t* bytes) {
    return say("v128", ins.sub_opcode, bytes[0], bytes[15]);
  }
  bool lane(const TWasmDecodedInstruction&, uint8_t lane) { return say("lane", lane); }
};

// Decodes the body from its first byte. If asked for, it also hands out the cursor's position,
// which after a fault shows how far decoding got.
TWasmBodyFault decode(const tbytes& body, trecorder& recorder, std::size_t* stop = nullptr) {
  TWasmByteCursor at(body.data(), 0, body.size());
  const TWasmBodyFault fault = decode_wasm_body(at, recorder);
  if (stop != nullptr) *stop = at.pos();
  return fault;
}

// The trace fixes the order of the calls as well as the values. Block types are signed LEB128
// numbers, so 40 arrives as -64 and 7F as -1, and heap types likewise: 70 and the longer F0 7F are
// both -16, with lengths 1 and 2.
TEST(WasmBodyDecoder, HandsEachOperandByItsKind) {
  const struct {
    // A body starts with the count of its local groups, which is why most cases begin with 00, and
    // finishes with the 0B that closes the function itself.
    tbytes body;
    // The second number of a label is the nesting depth, with the function as 1: inside a block
    // and a loop it is 3. The clauses of 1F report 1, as the block they belong to is not counted
    // yet. In 28 42 03 10 the first byte is the alignment 2 plus the flag 0x40, which announces a
    // memory index, so memory 3 comes before offset 16; without the flag there is no memory call.
    const char* trace;
  } cases[] = {
      {{0x02, 0x03, 0x7F, 0x01, 0x7E, 0x0B}, "locals 3 127 locals 1 126"},
      {{0x00, 0x02, 0x40, 0x03, 0x7F, 0x0C, 0x01, 0x0B, 0x0B, 0x0B},
       "block -64 block -1 label 1 3"},
      {{0x00, 0x41, 0x00, 0x0E, 0x02, 0x00, 0x01, 0x00, 0x0B}, "i32 0 label 0 1 label 1 1 label 0 1"},
      {{0x00, 0x1F, 0x40, 0x02, 0x00, 0x03, 0x00, 0x02, 0x00, 0x0B, 0x0B},
       "block -64 tag 3 label 0 1 label 0 1"},
      {{0x00, 0x06, 0x40, 0x08, 0x02, 0x07, 0x02, 0x18, 0x00, 0x0B}, "block -64 tag 2 tag 2 label 0 2"},
      {{0x00, 0x10, 0x07, 0x11, 0x05, 0x02, 0xD2, 0x04, 0x14, 0x06, 0x0B},
       "function 7 type 5 table 2 function 4 type 6"},
      {{0x00, 0x20, 0x01, 0x24, 0x80, 0x80, 0x80, 0x80, 0x00, 0x23, 0x02, 0x0B},
       "local 1 global 0 5 3 global 2 1 9"},
      {{0x00, 0x28, 0x42, 0x03, 0x10, 0x36, 0x02, 0x80, 0x01, 0x3F, 0x00, 0x0B},
       "memory 3 memarg 2 16 memarg 2 128 memory 0"},
      {{0x00, 0xFC, 0x08, 0x04, 0x00, 0xFC, 0x0C, 0x01, 0x02, 0xFC, 0x0E, 0x03, 0x04, 0xFC, 0x0D,
        0x05, 0xFC, 0x09, 0x06, 0xFC, 0x00, 0x0B},
       "data 4 memory 0 elem 1 table 2 table 3 table 4 elem 5 data 6"},
      {{0x00, 0x41, 0x7F, 0x42, 0x80, 0x7F, 0x43, 0x00, 0x00, 0x80, 0x3F, 0x44, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xF0, 0x3F, 0x0B},
       "i32 -1 i64 -128 f32 1065353216 f64 4607182418800017408"},
      {{0x00, 0xD0, 0x70, 0xD0, 0xF0, 0x7F, 0x0B}, "heap -16 1 heap -16 2"},
      {{0x00, 0xFE, 0x03, 0x00, 0xFE, 0x10, 0x02, 0x08, 0xFE, 0x00, 0x42, 0x01, 0x00, 0x0B},
       "reserved 0 memarg 2 8 memory 1 memarg 2 0"},
      {cat({{0x00, 0xFD, 0x0C, 0x01}, tbytes(14, 0x00), {0x02, 0xFD, 0x0D}, tbytes(16, 0x05),
            {0xFD, 0x15, 0x03, 0xFD, 0x54, 0x00, 0x08, 0x07, 0xFD, 0x5C, 0x03, 0x00, 0xFD, 0x6E,
             0x0B}}),
       "v128 12 1 2 v128 13 5 5 lane 3 memarg 0 8 lane 7 memarg 3 0"},
  };
  for (const auto& c : cases) {
    trecorder recorder;
    EXPECT_EQ(decode(c.body, recorder), wbf_none) << c.trace;
    EXPECT_EQ(recorder.trace, c.trace);
  }
}

// Checks the fault together with the exact position, so moving a check before or after the read it
// depends on changes a result here.
TEST(WasmBodyDecoder, FaultsStopWhereTheBodyFails) {
  const struct {
    tbytes body;
    TWasmBodyFault fault;
    // Decoding stops behind the byte that settles the fault. A count too large for the bytes left
    // is refused before its items are read: 0E 7F asks for 127 labels with two bytes left and
    // stops at 3. Constants are taken whole or not at all, so 44 with three bytes left instead of
    // eight stops at 2, right behind the opcode.
    std::size_t stop;
  } cases[] = {
      {{}, wbf_bad_locals, 0},
      {{0x03, 0x01, 0x7F}, wbf_bad_locals, 1},  // more groups than bytes
      {{0x01, 0x01, 0x40, 0x0B}, wbf_bad_local_type, 3},
      {{0x00}, wbf_missing_end, 1},
      {{0x00, 0x02, 0x40, 0x0B}, wbf_missing_end, 4},
      {{0x00, 0x0B, 0x00}, wbf_code_after_end, 2},
      {{0x00, 0x0B, 0x0B}, wbf_code_after_end, 2},
      {{0x00, 0xEE, 0x0B}, wbf_unknown_opcode, 2},
      {{0x00, 0x28, 0x80, 0x01, 0x00, 0x0B}, wbf_bad_memory_operand, 4},
      {{0x00, 0x28, 0x00}, wbf_bad_memory_operand, 3},
      {{0x00, 0xFE, 0x10, 0x80, 0x01, 0x00, 0x0B}, wbf_bad_operand, 5},
      {{0x00, 0xFC, 0x12, 0x0B}, wbf_bad_operand, 3},
      {{0x00, 0xFE, 0x05, 0x0B}, wbf_bad_operand, 3},
      {{0x00, 0x0E, 0x7F, 0x00, 0x0B}, wbf_bad_operand, 3},  // more labels than bytes
      {{0x00, 0x1F, 0x40, 0x02, 0x02, 0x00, 0x0B}, wbf_bad_operand, 4},  // 2 clauses need 4 bytes
      {{0x00, 0x1F, 0x40, 0x01, 0x04, 0x00, 0x0B, 0x0B}, wbf_bad_operand, 5},  // clause kind 4
      {{0x00, 0x1C, 0x01, 0x40, 0x0B}, wbf_bad_operand, 4},
      {{0x00, 0x20, 0x80, 0x80, 0x80, 0x80, 0x10, 0x0B}, wbf_bad_operand, 7},  // beyond 32 bits
      {{0x00, 0x44, 0x00, 0x00, 0x0B}, wbf_bad_operand, 2},
      {{0x00, 0xFD, 0x0C, 0x00, 0x0B}, wbf_bad_operand, 3},
  };
  for (const auto& c : cases) {
    trecorder recorder;
    std::size_t stop = 0;
    EXPECT_EQ(decode(c.body, recorder, &stop), c.fault) << ::testing::PrintToString(c.body);
    EXPECT_EQ(stop, c.stop) << ::testing::PrintToString(c.body);
  }
}

// Refuses what it is asked to: the refusal decides the fault.
struct trefuser : TWasmBodyVisitor {
  // With all flags off nothing is refused; a test switches on one of them at a time.
  bool refuse_locals = false;
  bool refuse_opcode = false;
  bool refuse_memory = false;
  bool refuse_local = false;
  bool local_group(uint32_t, uint8_t) { return !refuse_locals; }
  // Only opcode 20 is refused, so the instructions around it still pass.
  bool opcode(const TWasmDecodedInstruction& ins) { return !refuse_opcode || ins.opcode != 0x20; }
  bool memory(const TWasmDecodedInstruction&, uint32_t) { return !refuse_memory; }
  bool local(const TWasmDecodedInstruction&, uint32_t) { return !refuse_local; }
};

// A refusal gets its fault from the place where it happens: the same refused memory is a bad
// memory operand in a plain load, but a bad operand in an atomic access and in 3F.
TEST(WasmBodyDecoder, RefusalsOfTheVisitorAreFaults) {
  const tbytes locals = {0x01, 0x01, 0x7F, 0x0B};
  const tbytes get = {0x00, 0x20, 0x00, 0x1A, 0x0B};
  // The alignment byte 42 has the flag 0x40 set, so the memory index is written out and the
  // visitor is asked about it. With a plain 02 there would be no memory call to refuse.
  const tbytes load = {0x00, 0x41, 0x00, 0x28, 0x42, 0x00, 0x00, 0x1A, 0x0B};
  const tbytes atomic = {0x00, 0x41, 0x00, 0xFE, 0x10, 0x42, 0x00, 0x00, 0x1A, 0x0B};
  const tbytes size = {0x00, 0x3F, 0x00, 0x1A, 0x0B};
  const struct {
    bool trefuser::*refuse;
    const tbytes* body;
    TWasmBodyFault fault;
  } cases[] = {
      {&trefuser::refuse_locals, &locals, wbf_locals_refused},
      {&trefuser::refuse_opcode, &get, wbf_unknown_opcode},
      {&trefuser::refuse_local, &get, wbf_bad_operand},
      {&trefuser::refuse_memory, &load, wbf_bad_memory_operand},
      {&trefuser::refuse_memory, &atomic, wbf_bad_operand},
      {&trefuser::refuse_memory, &size, wbf_bad_operand},
  };
  for (const auto& c : cases) {
    // The body is first decoded with nothing refused. This proves it well formed, so the fault
    // found afterwards can come only from the refusal.
    trefuser accepting;
    TWasmByteCursor all(c.body->data(), 0, c.body->size());
    EXPECT_EQ(decode_wasm_body(all, accepting), wbf_none);
    trefuser refusing;
    refusing.*c.refuse = true;
    TWasmByteCursor at(c.body->data(), 0, c.body->size());
    EXPECT_EQ(decode_wasm_body(at, refusing), c.fault) << ::testing::PrintToString(*c.body);
  }
}

// Every prefix of a body holding each operand form fails without reading
// past its end, and the cursor's bound holds inside a larger buffer.
TEST(WasmBodyDecoder, EveryCutBodyFailsInsideItsBytes) {
  // The decoder looks at the form and not at the operand stack: the 0E right after the block opens
  // has no value to branch on, and the body is still accepted. The last 0B is what closes the
  // function, so every shorter prefix is incomplete.
  const tbytes body = cat(
      {{0x01, 0x02, 0x7F, 0x02, 0x40, 0x0E, 0x01, 0x00, 0x00, 0x0B, 0x1F, 0x40, 0x01, 0x00, 0x00,
        0x00, 0x0B, 0x11, 0x00, 0x00, 0x24, 0x80, 0x80, 0x80, 0x80, 0x00, 0x28, 0x42, 0x00, 0x10,
        0x42, 0x80, 0x7F, 0x43, 0x00, 0x00, 0x80, 0x3F, 0xD0, 0x70, 0xFC, 0x0E, 0x00, 0x00, 0xFE,
        0x03, 0x00, 0x1C, 0x01, 0x7F, 0xFD, 0x0C},
       tbytes(16, 0x00),
       {0xFD, 0x54, 0x00, 0x00, 0x01, 0x0B}});
  trecorder whole;
  // If the full body did not decode, the cut ones would fail for some other reason and the loop
  // below would prove nothing.
  ASSERT_EQ(decode(body, whole), wbf_none);
  // The same bytes followed by others that the cursor must not reach.
  tbytes padded = body;
  // More end opcodes behind the body would let a decoder that runs over its bound find the end it
  // is looking for.
  padded.insert(padded.end(), {0x0B, 0x0B, 0x0B, 0x0B});
  for (std::size_t length = 0; length < body.size(); ++length) {
    trecorder recorder;
    // The bound is the cut length while the buffer goes on with the real continuation. At one byte
    // short the missing 0B is the very next byte, so reading past the bound would turn the
    // expected fault into a success.
    TWasmByteCursor at(padded.data(), 0, length);
    EXPECT_NE(decode_wasm_body(at, recorder), wbf_none) << length;
    EXPECT_LE(at.pos(), length);
  }
}

}  // namespace
