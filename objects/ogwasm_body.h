#ifndef ZEK_OBJECTS_OGWASM_BODY_H
#define ZEK_OBJECTS_OGWASM_BODY_H

// The decoder of WebAssembly function bodies, shared by the object-file
// reader (which checks every index operand of a body it reads) and the
// guard on thread stacks (which finds the changes of the stack pointer in
// a module wasm-ld linked).
//
// decode_wasm_body walks one body, local declarations and instructions up
// to the end of the function's own block, and hands each operand to its
// visitor by kind.  The visitor is a template parameter: a struct derived
// from TWasmBodyVisitor that hides the member functions it cares about,
// so every call is resolved at compile time and nothing is allocated.
// Each member function answers whether the value is acceptable; a value
// the visitor refuses fails the instruction as a bad operand.
//
// The decoder knows the MVP instructions and those of the bulk-memory,
// reference-type, exception-handling (legacy and try_table), threads,
// typed-function-reference calls and SIMD proposals: the immediates of
// every opcode but the SIMD ones come from the opcode table
// (wasm/cpuops.h).  A visitor that knows fewer refuses the others in its
// opcode member function.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wasm/cpuops.h"

// A bounded reader over the bytes [pos, end) of a buffer.  Every read
// checks the bytes that remain; a failed read may have consumed some.
class TWasmByteCursor {
public:
  TWasmByteCursor(const uint8_t* data, std::size_t pos, std::size_t end)
      : data_(data), pos_(pos), end_(end) {}
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return end_ - pos_; }
  bool at_end() const { return pos_ == end_; }
  [[gnu::always_inline]] bool byte(uint8_t& value) {
    if (pos_ >= end_) return false;
    value = data_[pos_++];
    return true;
  }
  bool skip(std::size_t count) {
    if (count > left()) return false;
    pos_ += count;
    return true;
  }
  // count bytes; bytes points at them in the buffer.
  bool bytes(const uint8_t*& bytes, std::size_t count) {
    if (count > left()) return false;
    bytes = data_ + pos_;
    pos_ += count;
    return true;
  }
  // An unsigned value of at most `bits` bits; `length` is its byte count.
  bool uleb(uint64_t& value, int32_t bits, uint32_t* length = nullptr) {
    value = 0;
    const std::size_t start = pos_;
    for (int32_t shift = 0;; shift += 7) {
      uint8_t b = 0;
      if (shift >= bits + 7 || !byte(b)) return false;
      if (shift < 64) value |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (length != nullptr) *length = static_cast<uint32_t>(pos_ - start);
        return bits >= 64 || (value >> bits) == 0;
      }
    }
  }
  [[gnu::always_inline]] bool uleb32(uint32_t& value, uint32_t* length = nullptr) {
    // Most fields are a single byte.
    if (pos_ < end_ && data_[pos_] < 0x80) {
      value = data_[pos_++];
      if (length != nullptr) *length = 1;
      return true;
    }
    return uleb32_long(value, length);
  }
  // A signed value of at most `bits` bits; `length` is its byte count.
  [[gnu::always_inline]] bool sleb(int64_t& value, int32_t bits, uint32_t* length = nullptr) {
    // A single byte fits any width: bit 6 is its sign.
    if (pos_ < end_ && data_[pos_] < 0x80) {
      const uint8_t b = data_[pos_++];
      value = (b & 0x40) != 0 ? static_cast<int64_t>(b) - 0x80 : static_cast<int64_t>(b);
      if (length != nullptr) *length = 1;
      return true;
    }
    return sleb_long(value, bits, length);
  }
  // A count of entries of at least min_entry_bytes each: more than the
  // bytes left can hold fails.
  bool count(uint32_t& value, uint32_t min_entry_bytes) {
    return uleb32(value) && uint64_t{value} * min_entry_bytes <= left();
  }
  // A length and that many bytes.
  bool name(std::string_view& text) {
    uint32_t length = 0;
    if (!uleb32(length) || length > left()) return false;
    text = std::string_view(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return true;
  }
  // A little-endian value of `size` bytes (at most 8).
  bool fixed(uint64_t& value, std::size_t size) {
    const uint8_t* field = nullptr;
    if (!bytes(field, size)) return false;
    value = 0;
    for (std::size_t k = size; k-- > 0;) value = (value << 8) | field[k];
    return true;
  }

private:
  // The general forms, kept apart so that the one-byte paths stay small.
  bool uleb32_long(uint32_t& value, uint32_t* length) {
    uint64_t wide = 0;
    if (!uleb(wide, 32, length)) return false;
    value = static_cast<uint32_t>(wide);
    return true;
  }
  bool sleb_long(int64_t& value, int32_t bits, uint32_t* length) {
    const std::size_t start = pos_;
    uint64_t result = 0;
    int32_t shift = 0;
    uint8_t b = 0;
    do {
      if (shift >= bits + 7 || !byte(b)) return false;
      if (shift < 64) result |= static_cast<uint64_t>(b & 0x7F) << shift;
      shift += 7;
    } while ((b & 0x80) != 0);
    if (shift < 64 && (b & 0x40) != 0) result |= ~uint64_t{0} << shift;
    value = static_cast<int64_t>(result);
    if (length != nullptr) *length = static_cast<uint32_t>(pos_ - start);
    return true;
  }

  const uint8_t* data_;
  std::size_t pos_;
  std::size_t end_;
};

// i32, i64, f32, f64, v128, funcref, externref, exnref.
inline bool is_wasm_value_type_byte(uint8_t b) {
  switch (b) {
    case 0x7F: case 0x7E: case 0x7D: case 0x7C: case 0x7B: case 0x70: case 0x6F: case 0x69:
      return true;
    default:
      return false;
  }
}

// The instruction being decoded.
struct TWasmDecodedInstruction {
  // The cursor position of its opcode byte.
  std::size_t start = 0;
  uint8_t opcode = 0;
  // The opcode after a prefix byte (0xFC, 0xFD, 0xFE); 0 elsewhere.
  uint32_t sub_opcode = 0;
};

// Why a body did not decode.
enum TWasmBodyFault : uint8_t {
  wbf_none,
  // The local declarations do not decode.
  wbf_bad_locals,
  // A local declaration names no value type.
  wbf_bad_local_type,
  // The visitor refused a local declaration.
  wbf_locals_refused,
  // The body ends before the end of the function's block.
  wbf_missing_end,
  // An opcode the decoder or the visitor does not know.
  wbf_unknown_opcode,
  // The memory operand of a plain load or store (0x28 .. 0x3E) does not
  // decode or was refused.
  wbf_bad_memory_operand,
  // Any other operand does not decode or was refused.
  wbf_bad_operand,
  // Bytes follow the end of the function's block.
  wbf_code_after_end,
  // The visitor refused an instruction once its operands were decoded.
  wbf_instruction_refused,
};

// The visitor that accepts everything; a visitor derives from it and
// hides what it checks or records.  `depth` is the number of blocks open
// at the instruction, the function's own included.
struct TWasmBodyVisitor {
  bool local_group(uint32_t /*count*/, uint8_t /*type*/) { return true; }
  // Called with the opcode byte, before its operands (and before the
  // sub-opcode of a prefix); false makes it an unknown opcode.
  bool opcode(const TWasmDecodedInstruction& /*ins*/) { return true; }
  // The s33 block type of block, loop, if, try and try_table.
  bool block_type(const TWasmDecodedInstruction& /*ins*/, int64_t /*value*/) { return true; }
  // A label of br, br_if, br_table, rethrow, delegate or of a try_table
  // catch clause.
  bool label(const TWasmDecodedInstruction& /*ins*/, uint32_t /*label*/, uint64_t /*depth*/) {
    return true;
  }
  bool function(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  bool type(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  bool table(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  bool tag(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  bool local(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  // `length` is the byte count of the index's LEB128 field.
  bool global(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/, uint32_t /*length*/) {
    return true;
  }
  // A memory index of memory.size, memory.grow, memory.init, memory.copy,
  // memory.fill, or one a memory operand gives explicitly.
  bool memory(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  // A memory operand once it is whole: the alignment exponent and the
  // offset (its memory went to `memory` when it names one).
  bool memarg(const TWasmDecodedInstruction& /*ins*/, uint32_t /*align*/, uint64_t /*offset*/) {
    return true;
  }
  bool data_segment(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  bool element_segment(const TWasmDecodedInstruction& /*ins*/, uint32_t /*index*/) { return true; }
  // The heap type of ref.null (s33) and the byte count of its field.
  bool heap_type(const TWasmDecodedInstruction& /*ins*/, int64_t /*value*/, uint32_t /*length*/) {
    return true;
  }
  // The reserved byte of atomic.fence.
  bool reserved(const TWasmDecodedInstruction& /*ins*/, uint8_t /*value*/) { return true; }
  // A value type of a select with types.
  bool select_type(const TWasmDecodedInstruction& /*ins*/, uint8_t /*type*/) { return true; }
  // The kind of a try_table catch clause (0 to 3), before its tag and label.
  bool catch_kind(const TWasmDecodedInstruction& /*ins*/, uint8_t /*kind*/) { return true; }
  // Called once the instruction and all its operands are decoded (the
  // final end of the function's block included); false refuses it.
  bool instruction_end(const TWasmDecodedInstruction& /*ins*/) { return true; }
  bool i32_const(const TWasmDecodedInstruction& /*ins*/, int32_t /*value*/) { return true; }
  bool i64_const(const TWasmDecodedInstruction& /*ins*/, int64_t /*value*/) { return true; }
  bool f32_const(const TWasmDecodedInstruction& /*ins*/, uint32_t /*bits*/) { return true; }
  bool f64_const(const TWasmDecodedInstruction& /*ins*/, uint64_t /*bits*/) { return true; }
  // The 16 bytes of v128.const or the lane indices of i8x16.shuffle.
  bool v128_bytes(const TWasmDecodedInstruction& /*ins*/, const uint8_t* /*bytes*/) { return true; }
  // The lane index of a SIMD lane instruction.
  bool lane(const TWasmDecodedInstruction& /*ins*/, uint8_t /*lane*/) { return true; }
};

namespace wasm_body_detail {

// The immediates of every opcode the decoder knows, by its byte and by the
// sub-opcode after the prefixes 0xFC and 0xFE; wim_unknown for the others.
struct TWasmDecodeTables {
  static constexpr uint32_t fc_count = 0x20;
  static constexpr uint32_t fe_count = 0x50;
  TWasmImmediate plain[256];
  TWasmImmediate fc[fc_count];
  TWasmImmediate fe[fe_count];
};

// Enters one row; two rows of one opcode must agree on its immediates.
constexpr void enter_opcode(TWasmDecodeTables& tables, TWasmOpPrefix prefix, uint32_t code,
                            TWasmImmediate immediate) {
  TWasmImmediate* slot = nullptr;
  switch (prefix) {
    case wop_plain:
      slot = &tables.plain[code];
      break;
    case wop_fc:
      if (code >= TWasmDecodeTables::fc_count) throw "a sub-opcode beyond the 0xFC table";
      slot = &tables.fc[code];
      break;
    case wop_fe:
      if (code >= TWasmDecodeTables::fe_count) throw "a sub-opcode beyond the 0xFE table";
      slot = &tables.fe[code];
      break;
    default:
      return;  // no opcode of its own
  }
  if (*slot != wim_unknown && *slot != immediate) throw "one opcode with two immediate kinds";
  *slot = immediate;
}

constexpr TWasmDecodeTables make_decode_tables() {
  TWasmDecodeTables tables{};
  for (TWasmImmediate& kind : tables.plain) kind = wim_unknown;
  for (TWasmImmediate& kind : tables.fc) kind = wim_unknown;
  for (TWasmImmediate& kind : tables.fe) kind = wim_unknown;
#define ZEK_WASM_DECODE_ROW(name, text, legacy, prefix, code, immediate, ...) \
  enter_opcode(tables, prefix, code, immediate);
  ZEK_WASM_OPCODES(ZEK_WASM_DECODE_ROW)
#undef ZEK_WASM_DECODE_ROW
#define ZEK_WASM_DECODE_READER_ROW(name, prefix, code, immediate) \
  enter_opcode(tables, prefix, code, immediate);
  ZEK_WASM_READER_OPCODES(ZEK_WASM_DECODE_READER_ROW)
#undef ZEK_WASM_DECODE_READER_ROW
  return tables;
}

inline constexpr TWasmDecodeTables decode_tables = make_decode_tables();

// The immediates after a prefix byte and its sub-opcode.
inline TWasmImmediate prefixed_immediate(uint8_t prefix, uint32_t sub_opcode) {
  if (prefix == 0xFC)
    return sub_opcode < TWasmDecodeTables::fc_count ? decode_tables.fc[sub_opcode] : wim_unknown;
  return sub_opcode < TWasmDecodeTables::fe_count ? decode_tables.fe[sub_opcode] : wim_unknown;
}

template <typename Visitor>
bool read_memarg(TWasmByteCursor& at, Visitor& visitor, const TWasmDecodedInstruction& ins) {
  uint32_t align = 0;
  if (!at.uleb32(align) || align >= 0x80) return false;
  if ((align & 0x40) != 0) {
    uint32_t memory = 0;
    if (!at.uleb32(memory) || !visitor.memory(ins, memory)) return false;
  }
  uint64_t offset = 0;
  return at.uleb(offset, 64) && visitor.memarg(ins, align & ~uint32_t{0x40}, offset);
}

// Reads the immediates of one instruction and hands each to the visitor.
template <typename Visitor>
class TWasmImmediateReader {
public:
  TWasmImmediateReader(TWasmByteCursor& cursor, Visitor& body_visitor,
                       const TWasmDecodedInstruction& instruction)
      : at(cursor), visitor(body_visitor), ins(instruction) {}

  // The immediates of that kind; `depth` is the number of blocks open.
  [[gnu::always_inline]] bool read(TWasmImmediate kind, uint64_t depth) {
    switch (kind) {
      case wim_none: return true;
      case wim_block_type: return block_type();
      case wim_try_table: return try_table(depth);
      case wim_label: return label(depth);
      case wim_label_table: return label_table(depth);
      case wim_tag: return tag();
      case wim_function: return at.uleb32(index) && visitor.function(ins, index);
      case wim_type: return type();
      case wim_type_table: return type() && table();
      case wim_select_types: return select_types();
      case wim_local: return at.uleb32(index) && visitor.local(ins, index);
      case wim_global: {
        uint32_t length = 0;
        return at.uleb32(index, &length) && visitor.global(ins, index, length);
      }
      case wim_i32: case wim_i64: case wim_f32: case wim_f64: return constant(kind);
      case wim_memarg: return read_memarg(at, visitor, ins);
      case wim_memory: return memory();
      case wim_memory_pair: return memory() && memory();
      case wim_data_memory: return data_segment() && memory();
      case wim_data: return data_segment();
      case wim_table: return table();
      case wim_table_pair: return table() && table();
      case wim_elem_table: return element_segment() && table();
      case wim_elem: return element_segment();
      case wim_heap_type: {
        int64_t value = 0;
        uint32_t length = 0;
        return at.sleb(value, 33, &length) && visitor.heap_type(ins, value, length);
      }
      case wim_fence: {
        uint8_t reserved = 0;
        return at.byte(reserved) && visitor.reserved(ins, reserved);
      }
      default: return false;
    }
  }

  // The operands of a SIMD instruction (its sub-opcode read).
  bool simd(uint32_t sub) {
    if (sub <= 0x0B || sub == 0x5C || sub == 0x5D)  // loads, stores, load_zero
      return read_memarg(at, visitor, ins);
    if (sub == 0x0C || sub == 0x0D) {  // v128.const, i8x16.shuffle
      const uint8_t* bytes = nullptr;
      return at.bytes(bytes, 16) && visitor.v128_bytes(ins, bytes);
    }
    if (sub >= 0x15 && sub <= 0x22) return lane();  // extract_lane, replace_lane
    if (sub >= 0x54 && sub <= 0x5B)  // load_lane, store_lane
      return read_memarg(at, visitor, ins) && lane();
    return true;
  }

private:
  bool label(uint64_t open) { return at.uleb32(index) && visitor.label(ins, index, open); }
  bool type() { return at.uleb32(index) && visitor.type(ins, index); }
  bool table() { return at.uleb32(index) && visitor.table(ins, index); }
  bool tag() { return at.uleb32(index) && visitor.tag(ins, index); }
  bool memory() { return at.uleb32(index) && visitor.memory(ins, index); }
  bool data_segment() { return at.uleb32(index) && visitor.data_segment(ins, index); }
  bool element_segment() { return at.uleb32(index) && visitor.element_segment(ins, index); }
  bool block_type() {
    int64_t value = 0;
    return at.sleb(value, 33) && visitor.block_type(ins, value);
  }
  bool lane() {
    uint8_t value = 0;
    return at.byte(value) && visitor.lane(ins, value);
  }
  // A block type, then the catch clauses: a kind, a tag for kinds 0 and 1,
  // a label.
  bool try_table(uint64_t depth) {
    uint32_t clauses = 0;
    bool ok = block_type() && at.count(clauses, 2);
    for (uint32_t c = 0; ok && c < clauses; ++c) {
      uint8_t kind = 0;
      ok = at.byte(kind) && kind <= 3 && visitor.catch_kind(ins, kind) && (kind >= 2 || tag()) &&
           label(depth);
    }
    return ok;
  }
  // A count of labels, those labels and the default one.
  bool label_table(uint64_t depth) {
    uint32_t labels = 0;
    bool ok = at.count(labels, 1);
    for (uint64_t n = 0; ok && n <= labels; ++n) ok = label(depth);
    return ok;
  }
  bool select_types() {
    uint32_t types = 0;
    bool ok = at.count(types, 1);
    for (uint32_t n = 0; ok && n < types; ++n) {
      uint8_t value_type = 0;
      ok = at.byte(value_type) && is_wasm_value_type_byte(value_type) &&
           visitor.select_type(ins, value_type);
    }
    return ok;
  }
  bool constant(TWasmImmediate kind) {
    int64_t value = 0;
    uint64_t bits = 0;
    switch (kind) {
      case wim_i32:
        return at.sleb(value, 32) && visitor.i32_const(ins, static_cast<int32_t>(value));
      case wim_i64:
        return at.sleb(value, 64) && visitor.i64_const(ins, value);
      case wim_f32:
        return at.fixed(bits, 4) && visitor.f32_const(ins, static_cast<uint32_t>(bits));
      default:
        return at.fixed(bits, 8) && visitor.f64_const(ins, bits);
    }
  }

  TWasmByteCursor& at;
  Visitor& visitor;
  const TWasmDecodedInstruction& ins;
  // The index operand being read.
  uint32_t index = 0;
};

// The local declarations of a body.
template <typename Visitor>
TWasmBodyFault decode_locals(TWasmByteCursor& at, Visitor& visitor) {
  uint32_t groups = 0;
  if (!at.count(groups, 1)) return wbf_bad_locals;
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t count = 0;
    uint8_t type = 0;
    if (!at.uleb32(count) || !at.byte(type)) return wbf_bad_locals;
    if (!is_wasm_value_type_byte(type)) return wbf_bad_local_type;
    if (!visitor.local_group(count, type)) return wbf_locals_refused;
  }
  return wbf_none;
}

// One instruction at the cursor; `depth` counts the blocks open and
// follows the blocks the instruction opens or ends.
template <typename Visitor>
TWasmBodyFault decode_instruction(TWasmByteCursor& at, Visitor& visitor,
                                  TWasmDecodedInstruction& ins, uint64_t& depth) {
  ins.start = at.pos();
  ins.sub_opcode = 0;
  if (!at.byte(ins.opcode)) return wbf_missing_end;
  const uint8_t op = ins.opcode;
  if (!visitor.opcode(ins)) return wbf_unknown_opcode;
  // The operand reader is made only for an instruction with operands.
  if (op == 0xFC || op == 0xFD || op == 0xFE) {
    if (!at.uleb32(ins.sub_opcode)) return wbf_bad_operand;
    TWasmImmediateReader<Visitor> reader(at, visitor, ins);
    const bool ok = op == 0xFD ? reader.simd(ins.sub_opcode)
                               : reader.read(prefixed_immediate(op, ins.sub_opcode), depth);
    if (!ok) return wbf_bad_operand;
  } else {
    const TWasmImmediate kind = decode_tables.plain[op];
    if (kind == wim_unknown) return wbf_unknown_opcode;
    // The plain loads and stores have a fault of their own.
    if (kind != wim_none && !TWasmImmediateReader<Visitor>(at, visitor, ins).read(kind, depth))
      return kind == wim_memarg ? wbf_bad_memory_operand : wbf_bad_operand;
    if (kind == wim_block_type || kind == wim_try_table) ++depth;
    if (op == 0x0B || op == 0x18) --depth;  // end; delegate ends its try
  }
  if (!visitor.instruction_end(ins)) return wbf_instruction_refused;
  return wbf_none;
}

}  // namespace wasm_body_detail

// Decodes the body in [at.pos(), end of the cursor): the local
// declarations, then instructions up to the end of the function's block,
// which must be the last byte.  On a fault the cursor stands where
// decoding stopped.  Counts are checked against the bytes left before
// they bound a loop.
template <typename Visitor>
TWasmBodyFault decode_wasm_body(TWasmByteCursor& at, Visitor& visitor) {
  if (const TWasmBodyFault fault = wasm_body_detail::decode_locals(at, visitor); fault != wbf_none)
    return fault;
  TWasmDecodedInstruction ins;
  uint64_t depth = 1;  // the function's own block
  while (depth > 0) {
    const TWasmBodyFault fault = wasm_body_detail::decode_instruction(at, visitor, ins, depth);
    if (fault != wbf_none) return fault;
  }
  return at.at_end() ? wbf_none : wbf_code_after_end;
}

#endif
