// The binary encoding of WebAssembly instructions: one walk over the
// opcode families serves the size passes (counting) and the write pass
// (writing into the object data's current section).  Immediates are
// minimal LEB128; fields that name a symbol are five-byte fields written
// by the object data together with their relocation.

#include <algorithm>
#include <cstring>

#include "base/verbose.h"
#include "objects/ogbase.h"
#include "objects/ogwasm.h"
#include "wasm/aasmcpu.h"

namespace {

// Internal errors of the operand checks, common to both passes unless two
// numbers are given (size pass, write pass).
// A local opcode raises the same number on purpose in the size pass.
constexpr int32_t ie_const_operand_count = 2021092001;
constexpr int32_t ie_reference_registers = 2021092018;
constexpr int32_t ie_const_operand_kind = 2021092615;
// A constant opcode raises the same number on purpose.
constexpr int32_t ie_local_operand_count_size = 2021092001;
constexpr int32_t ie_local_operand_count_write = 2021092004;
constexpr int32_t ie_local_with_symbol = 2021092005;
constexpr int32_t ie_local_base_register = 2021092006;
constexpr int32_t ie_local_index_register = 2021092007;
constexpr int32_t ie_local_operand_kind = 2021092008;
constexpr int32_t ie_global_operand_count = 2021092010;
constexpr int32_t ie_global_not_reference = 2021092011;
constexpr int32_t ie_global_without_symbol = 2021092012;
constexpr int32_t ie_global_not_plain = 2021092013;
constexpr int32_t ie_block_operand_count = 2021092015;
constexpr int32_t ie_block_not_functype = 2021092620;
constexpr int32_t ie_block_type_shape = 2021092621;
constexpr int32_t ie_memory_operand_count = 2021092016;
constexpr int32_t ie_memory_operand_kind = 2021092017;
constexpr int32_t ie_call_operand_count = 2021092021;
constexpr int32_t ie_call_not_reference = 2021092022;
constexpr int32_t ie_call_not_plain = 2021092023;
constexpr int32_t ie_branch_operand_count = 2021092610;
constexpr int32_t ie_call_indirect_without_functype = 2021092611;
constexpr int32_t ie_branch_not_constant = 2021092625;
constexpr int32_t ie_tag_operand_count = 2021092709;
constexpr int32_t ie_tag_not_reference = 2021092710;
constexpr int32_t ie_tag_not_plain = 2021092711;
constexpr int32_t ie_f32_operand_count = 2021092619;
constexpr int32_t ie_f32_operand_kind = 2021092618;
constexpr int32_t ie_f64_operand_count = 2021092616;
constexpr int32_t ie_f64_operand_kind = 2021092617;

struct tpasserrors {
  int32_t size_pass;
  int32_t write_pass;
};
constexpr tpasserrors ie_memory_init_count = {2022052802, 2022052806};
constexpr tpasserrors ie_memory_init_kind = {2022052803, 2022052807};
constexpr tpasserrors ie_data_drop_count = {2022052804, 2022052808};
constexpr tpasserrors ie_data_drop_kind = {2022052805, 2022052809};
constexpr tpasserrors ie_catch_clause_opcode = {2025100514, 2025100501};
constexpr tpasserrors ie_catch_operand_count = {2025100508, 2025100502};
constexpr tpasserrors ie_catch_not_plain = {2025100509, 2025100503};
constexpr tpasserrors ie_catch_not_reference = {2025100510, 2025100504};
constexpr tpasserrors ie_catch_depth_not_constant = {2025100511, 2025100505};
constexpr tpasserrors ie_catch_all_operand_count = {2025100512, 2025100506};
constexpr tpasserrors ie_catch_all_not_constant = {2025100513, 2025100507};

int32_t encode_uleb(uint64_t value, uint8_t* buffer) {
  int32_t length = 0;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    buffer[length++] = byte;
  } while (value != 0);
  return length;
}

int32_t encode_sleb(int64_t value, uint8_t* buffer) {
  int32_t length = 0;
  while (true) {
    uint8_t byte = value & 0x7F;
    value >>= 7;  // arithmetic
    const bool done = (value == 0 && (byte & 0x40) == 0) || (value == -1 && (byte & 0x40) != 0);
    if (!done) byte |= 0x80;
    buffer[length++] = byte;
    if (done) return length;
  }
}

// The object symbol a relocated field names, asked of the object data in
// the write pass.
enum class tfieldtarget : uint8_t { none, plain, global, tag };

TObjSymbol* field_symbol(TObjData* data, tfieldtarget target, TAsmSymbol* symbol);

// Thrown by a capturing encoder where the instruction cannot be encoded
// ahead of the object data; the instruction then stays as it is, and the
// passes of the assembler report its fault as before.
struct tcapturerefused {};

// Counts the bytes of an instruction, and writes them in the write pass;
// with a capture, appends them and its fields to the capture instead.
class tencoder {
public:
  tencoder(TObjData* object_data, bool write_pass) : data(object_data), writing(write_pass) {}
  explicit tencoder(taicpu_encoded::tcapture& into)
      : data(nullptr), writing(true), capture(&into) {}

  void byte(uint8_t value) {
    if (capture != nullptr) {
      capture->bytes.push_back(value);
      ++size;
      return;
    }
    bytes(&value, 1);
  }
  void uleb(uint64_t value) {
    uint8_t buffer[10];
    bytes(buffer, encode_uleb(value, buffer));
  }
  void sleb(int64_t value) {
    uint8_t buffer[10];
    bytes(buffer, encode_sleb(value, buffer));
  }
  void bytes(const void* buffer, int32_t length) {
    if (capture != nullptr) {
      const auto* first = static_cast<const uint8_t*>(buffer);
      capture->bytes.insert(capture->bytes.end(), first, first + length);
    } else if (writing) {
      data->emit_bytes(buffer, static_cast<uint32_t>(length));
    }
    size += length;
  }
  // A five-byte relocated field; its object symbol is asked only in the
  // write pass.
  void field(int32_t value, tfieldtarget target, TAsmSymbol* symbol, TObjRelocationType type) {
    if (capture != nullptr)
      capture->fields.push_back({symbol, static_cast<uint32_t>(capture->bytes.size()), value,
                                 static_cast<uint8_t>(type), static_cast<uint8_t>(target)});
    else if (writing)
      data->emit_relocated_value(value, 5, field_symbol(data, target, symbol), type);
    size += 5;
  }

  TObjData* data;
  bool writing;
  taicpu_encoded::tcapture* capture = nullptr;
  int32_t size = 0;
};

TWasmObjData& wasm_data(TObjData* data) {
  auto* wasm = dynamic_cast<TWasmObjData*>(data);
  if (wasm == nullptr) report_internal_error(ie_wasm_foreign_object_data);
  return *wasm;
}

TObjSymbol* field_symbol(TObjData* data, tfieldtarget target, TAsmSymbol* symbol) {
  switch (target) {
    case tfieldtarget::plain:
      return data->reference_asm_symbol(symbol);
    case tfieldtarget::global:
      return wasm_data(data).reference_global_symbol(symbol);
    case tfieldtarget::tag:
      return wasm_data(data).reference_tag_symbol(symbol);
    default:
      return nullptr;
  }
}

bool is_plain_symbol(const treference& reference) {
  return reference.target_symbol != nullptr && reference.displacement == 0 &&
         reference.base_register == NR_NO && reference.index_register == NR_NO;
}

int32_t pass_error(const tpasserrors& errors, bool writing) {
  return writing ? errors.write_pass : errors.size_pass;
}

// The opcode bytes of the numeric, comparison and conversion instructions
// a_i32_add .. a_f64_reinterpret_i64, in enumeration order.
constexpr uint8_t numeric_opcode_bytes[a_f64_reinterpret_i64 - a_i32_add + 1] = {
    // add, sub, mul, div_s, div_u, rem_s, rem_u, and, or, xor, shl, shr_s,
    // shr_u, rotl, rotr: i32 then i64
    0x6A, 0x7C, 0x6B, 0x7D, 0x6C, 0x7E, 0x6D, 0x7F, 0x6E, 0x80, 0x6F, 0x81, 0x70, 0x82, 0x71,
    0x83, 0x72, 0x84, 0x73, 0x85, 0x74, 0x86, 0x75, 0x87, 0x76, 0x88, 0x77, 0x89, 0x78, 0x8A,
    // clz, ctz, popcnt
    0x67, 0x79, 0x68, 0x7A, 0x69, 0x7B,
    // eqz
    0x45, 0x50,
    // add, sub, mul, div, sqrt, min, max, ceil, floor, trunc, nearest, abs,
    // neg, copysign: f32 then f64
    0x92, 0xA0, 0x93, 0xA1, 0x94, 0xA2, 0x95, 0xA3, 0x91, 0x9F, 0x96, 0xA4, 0x97, 0xA5, 0x8D,
    0x9B, 0x8E, 0x9C, 0x8F, 0x9D, 0x90, 0x9E, 0x8B, 0x99, 0x8C, 0x9A, 0x98, 0xA6,
    // eq, ne, lt_s, lt_u, le_s, le_u, gt_s, gt_u, ge_s, ge_u: i32 then i64
    0x46, 0x51, 0x47, 0x52, 0x48, 0x53, 0x49, 0x54, 0x4C, 0x57, 0x4D, 0x58, 0x4A, 0x55, 0x4B,
    0x56, 0x4E, 0x59, 0x4F, 0x5A,
    // eq, ne, lt, le, gt, ge: f32 then f64
    0x5B, 0x61, 0x5C, 0x62, 0x5D, 0x63, 0x5F, 0x65, 0x5E, 0x64, 0x60, 0x66,
    // conversions
    0xA7, 0xAC, 0xAD, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xA8, 0xAA, 0xAE, 0xB0, 0xA9, 0xAB, 0xAF,
    0xB1, 0xB6, 0xBB, 0xB2, 0xB4, 0xB7, 0xB9, 0xB3, 0xB5, 0xB8, 0xBA, 0xBC, 0xBD, 0xBE, 0xBF};

// a_i32_load .. a_i64_store32 in enumeration order.
constexpr uint8_t memory_opcode_bytes[a_i64_store32 - a_i32_load + 1] = {
    0x28, 0x29, 0x2A, 0x2B, 0x36, 0x37, 0x38, 0x39, 0x2C, 0x2E, 0x30, 0x32,
    0x34, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E};

// The sub-opcodes after 0xFE of a_i32_atomic_load8_u .. a_i64_atomic_store.
constexpr uint8_t atomic_access_opcode_bytes[a_i64_atomic_store - a_i32_atomic_load8_u + 1] = {
    0x12, 0x13, 0x10, 0x14, 0x15, 0x16, 0x11, 0x19, 0x1A, 0x17, 0x1B, 0x1C, 0x1D, 0x18};

// The sub-opcode after 0xFE of an atomic memory instruction.
uint8_t atomic_opcode_byte(TAsmOp op) {
  if (op <= a_i64_atomic_store) return atomic_access_opcode_bytes[op - a_i32_atomic_load8_u];
  if (op <= a_i64_atomic_rmw_cmpxchg) {
    // Seven widths per operation: i32 8, i32 16, i32, i64 8, i64 16,
    // i64 32, i64; the core numbering puts the two full widths first.
    constexpr uint8_t width_offsets[7] = {2, 3, 0, 4, 5, 6, 1};
    const int32_t position = op - a_i32_atomic_rmw8_add_u;
    return static_cast<uint8_t>(0x1E + 7 * (position / 7) + width_offsets[position % 7]);
  }
  switch (op) {
    case a_memory_atomic_wait32:
      return 0x01;
    case a_memory_atomic_wait64:
      return 0x02;
    default:
      return 0x00;  // a_memory_atomic_notify
  }
}

// The one-byte instructions without immediates; 0 for the other opcodes
// (a_unreachable is 0x00 itself and is handled apart).
uint8_t single_byte_opcode(TAsmOp op) {
  if (op >= a_i32_add && op <= a_f64_reinterpret_i64) return numeric_opcode_bytes[op - a_i32_add];
  switch (op) {
    case a_nop:
      return 0x01;
    case a_else:
      return 0x05;
    case a_end_block:
    case a_end_loop:
    case a_end_if:
    case a_end_function:
    case a_end_legacy_try:
    case a_end_try_table:
      return 0x0B;
    case a_return:
      return 0x0F;
    case a_drop:
      return 0x1A;
    case a_legacy_catch_all:
      return 0x19;
    case a_throw_ref:
      return 0x0A;
    case a_ref_is_null:
      return 0xD1;
    default:
      return 0;
  }
}

class tinstructionencoder {
public:
  tinstructionencoder(taicpu& instruction, TObjData* data, bool writing)
      : ins(instruction), out(data, writing) {}
  tinstructionencoder(taicpu& instruction, taicpu_encoded::tcapture& capture)
      : ins(instruction), out(capture) {}

  int32_t run();

private:
  const toper& operand(int32_t index) const { return *ins.operands[index]; }
  bool writing() const { return out.writing; }
  // An internal error of the passes; a capture refuses the instruction.
  [[noreturn]] void fail(int32_t code) const {
    if (out.capture != nullptr) throw tcapturerefused{};
    report_internal_error(code);
  }

  void block_type();
  void catch_clauses();
  void memory_argument();
  void constant();
  void local();
  void global();
  void tag_field(const treference& reference);
  void data_segment(const tpasserrors& count_error, const tpasserrors& kind_error);

  taicpu& ins;
  tencoder out;
};

int32_t tinstructionencoder::run() {
  const TAsmOp op = ins.opcode;
  if (op == a_unreachable) {
    out.byte(0x00);
    return out.size;
  }
  if (const uint8_t code = single_byte_opcode(op); code != 0) {
    out.byte(code);
    return out.size;
  }
  if (op >= a_i32_load && op <= a_i64_store32) {
    out.byte(memory_opcode_bytes[op - a_i32_load]);
    memory_argument();
    return out.size;
  }
  if (op >= a_i32_atomic_load8_u && op <= a_memory_atomic_notify) {
    out.byte(0xFE);
    out.byte(atomic_opcode_byte(op));
    memory_argument();
    return out.size;
  }
  if (op >= a_i32_trunc_sat_f32_s && op <= a_i64_trunc_sat_f64_u) {
    out.byte(0xFC);
    out.byte(static_cast<uint8_t>(op - a_i32_trunc_sat_f32_s));
    return out.size;
  }
  switch (op) {
    case a_block:
    case a_loop:
    case a_if:
    case a_legacy_try:
    case a_try_table: {
      out.byte(op == a_block         ? 0x02
               : op == a_loop        ? 0x03
               : op == a_if          ? 0x04
               : op == a_legacy_try  ? 0x06
                                     : 0x1F);
      block_type();
      if (op == a_try_table) catch_clauses();
      break;
    }
    case a_br:
    case a_br_if:
    case a_legacy_delegate:
    case a_legacy_rethrow:
      if (ins.operand_count != 1) fail(ie_branch_operand_count);
      if (operand(0).op_kind != top_const) fail(ie_branch_not_constant);
      out.byte(op == a_br            ? 0x0C
               : op == a_br_if       ? 0x0D
               : op == a_legacy_delegate ? 0x18
                                         : 0x09);
      out.uleb(static_cast<uint64_t>(operand(0).op_const));
      break;
    case a_legacy_catch:
    case a_legacy_throw:
    case a_throw:
      if (ins.operand_count != 1) fail(ie_tag_operand_count);
      if (operand(0).op_kind != top_ref) fail(ie_tag_not_reference);
      if (!is_plain_symbol(*operand(0).op_ref)) fail(ie_tag_not_plain);
      out.byte(op == a_legacy_catch ? 0x07 : 0x08);
      tag_field(*operand(0).op_ref);
      break;
    case a_call: {
      if (ins.operand_count != 2) fail(ie_call_operand_count);
      if (operand(0).op_kind != top_ref) fail(ie_call_not_reference);
      const treference& reference = *operand(0).op_ref;
      if (!is_plain_symbol(reference)) fail(ie_call_not_plain);
      out.byte(0x10);
      out.field(0, tfieldtarget::plain, reference.target_symbol, RELOC_FUNCTION_INDEX_LEB);
      break;
    }
    case a_call_indirect: {
      if (ins.operand_count != 1) fail(ie_branch_operand_count);
      if (operand(0).op_kind != top_functype) fail(ie_call_indirect_without_functype);
      // The size pass registers the signature so that its index exists
      // when the instruction is written; the index is the object's own, so
      // a capture leaves the instruction as it is.
      if (out.capture != nullptr) throw tcapturerefused{};
      const int32_t type_index =
          wasm_data(out.data).FuncTypes->intern_signature(*operand(0).op_functype);
      out.byte(0x11);
      out.field(type_index, tfieldtarget::none, nullptr, RELOC_TYPE_INDEX_LEB);
      out.byte(0x00);
      break;
    }
    case a_i32_const:
    case a_i64_const:
      constant();
      break;
    case a_f32_const:
      out.byte(0x43);
      if (writing()) {
        if (ins.operand_count != 1) fail(ie_f32_operand_count);
        if (operand(0).op_kind != top_single) fail(ie_f32_operand_kind);
        uint8_t bytes[4];
        const float value = operand(0).op_single;
        std::memcpy(bytes, &value, 4);
        out.bytes(bytes, 4);  // the host is little-endian, as the format
      } else {
        out.size += 4;
      }
      break;
    case a_f64_const:
      out.byte(0x44);
      if (writing()) {
        if (ins.operand_count != 1) fail(ie_f64_operand_count);
        if (operand(0).op_kind != top_double) fail(ie_f64_operand_kind);
        uint8_t bytes[8];
        const double value = operand(0).op_double;
        std::memcpy(bytes, &value, 8);
        out.bytes(bytes, 8);
      } else {
        out.size += 8;
      }
      break;
    case a_local_get:
    case a_local_set:
    case a_local_tee:
      local();
      break;
    case a_global_get:
    case a_global_set:
      global();
      break;
    case a_atomic_fence:
      out.byte(0xFE);
      out.byte(0x03);
      out.byte(0x00);
      break;
    case a_memory_size:
      out.byte(0x3F);
      out.byte(0x00);
      break;
    case a_memory_grow:
      out.byte(0x40);
      out.byte(0x00);
      break;
    case a_memory_copy:
      out.byte(0xFC);
      out.uleb(10);
      out.byte(0x00);
      out.byte(0x00);
      break;
    case a_memory_fill:
      out.byte(0xFC);
      out.uleb(11);
      out.byte(0x00);
      break;
    case a_memory_init:
      out.byte(0xFC);
      out.byte(0x08);
      data_segment(ie_memory_init_count, ie_memory_init_kind);
      out.byte(0x00);
      break;
    case a_data_drop:
      out.byte(0xFC);
      out.byte(0x09);
      data_segment(ie_data_drop_count, ie_data_drop_kind);
      break;
    case a_ref_null_funcref:
      out.byte(0xD0);
      out.byte(0x70);
      break;
    case a_ref_null_externref:
      out.byte(0xD0);
      out.byte(0x6F);
      break;
    default:
      // A_None, a_br_table, a_select, a_ref_func, the table instructions and
      // the catch clauses outside a try_table.
      fail(writing() ? ie_wasm_unencodable_write : ie_wasm_unencodable_size);
  }
  return out.size;
}

void tinstructionencoder::block_type() {
  if (ins.operand_count > 1) fail(ie_block_operand_count);
  if (ins.operand_count == 0) {
    out.byte(0x40);
    return;
  }
  if (operand(0).op_kind != top_functype) fail(ie_block_not_functype);
  const TWasmFuncType& type = *operand(0).op_functype;
  if (!type.params.empty() || type.results.size() > 1) fail(ie_block_type_shape);
  out.byte(type.results.empty() ? 0x40 : wasm_value_type_byte(type.results[0]));
}

void tinstructionencoder::catch_clauses() {
  const TAsmList* clauses = ins.catch_clauses.get();
  out.uleb(clauses == nullptr ? 0 : static_cast<uint64_t>(clauses->count));
  if (clauses == nullptr) return;
  for (TLinkedListItem* item = clauses->first; item != nullptr; item = item->next) {
    auto* clause = dynamic_cast<taicpu*>(item);
    const TAsmOp op = clause == nullptr ? A_None : clause->opcode;
    switch (op) {
      case a_catch:
      case a_catch_ref: {
        if (clause->operand_count != 2)
          fail(pass_error(ie_catch_operand_count, writing()));
        if (clause->operands[0]->op_kind != top_ref)
          fail(pass_error(ie_catch_not_reference, writing()));
        if (!is_plain_symbol(*clause->operands[0]->op_ref))
          fail(pass_error(ie_catch_not_plain, writing()));
        if (clause->operands[1]->op_kind != top_const)
          fail(pass_error(ie_catch_depth_not_constant, writing()));
        out.byte(op == a_catch ? 0x00 : 0x01);
        tag_field(*clause->operands[0]->op_ref);
        out.uleb(static_cast<uint64_t>(clause->operands[1]->op_const));
        break;
      }
      case a_catch_all:
      case a_catch_all_ref:
        if (clause->operand_count != 1)
          fail(pass_error(ie_catch_all_operand_count, writing()));
        if (clause->operands[0]->op_kind != top_const)
          fail(pass_error(ie_catch_all_not_constant, writing()));
        out.byte(op == a_catch_all ? 0x02 : 0x03);
        out.uleb(static_cast<uint64_t>(clause->operands[0]->op_const));
        break;
      default:
        fail(pass_error(ie_catch_clause_opcode, writing()));
    }
  }
}

void tinstructionencoder::memory_argument() {
  if (ins.operand_count != 1) fail(ie_memory_operand_count);
  out.uleb(static_cast<uint64_t>(natural_alignment_log2(ins.opcode)));
  const toper& offset = operand(0);
  if (offset.op_kind == top_const) {
    out.uleb(static_cast<uint64_t>(offset.op_const));
  } else if (offset.op_kind == top_ref) {
    const treference& reference = *offset.op_ref;
    if (reference.target_symbol == nullptr) {
      if (reference.base_register != NR_NO || reference.index_register != NR_NO)
        fail(ie_reference_registers);
      out.uleb(static_cast<uint64_t>(static_cast<int64_t>(reference.displacement)));
    } else {
      out.field(reference.displacement, tfieldtarget::plain, reference.target_symbol,
                RELOC_MEMORY_ADDR_LEB);
    }
  } else {
    fail(ie_memory_operand_kind);
  }
}

void tinstructionencoder::constant() {
  if (ins.operand_count != 1) fail(ie_const_operand_count);
  out.byte(ins.opcode == a_i32_const ? 0x41 : 0x42);
  const toper& value = operand(0);
  if (value.op_kind == top_const) {
    // i32.const takes the low 32 bits as a signed value.
    out.sleb(ins.opcode == a_i32_const ? static_cast<int64_t>(static_cast<int32_t>(value.op_const))
                                       : value.op_const);
  } else if (value.op_kind == top_ref) {
    const treference& reference = *value.op_ref;
    if (reference.target_symbol == nullptr) {
      if (reference.base_register != NR_NO || reference.index_register != NR_NO)
        fail(ie_reference_registers);
      out.sleb(reference.displacement);
    } else {
      out.field(reference.displacement, tfieldtarget::plain, reference.target_symbol,
                RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB);
    }
  } else {
    fail(ie_const_operand_kind);
  }
}

void tinstructionencoder::local() {
  if (ins.operand_count != 1)
    fail(writing() ? ie_local_operand_count_write : ie_local_operand_count_size);
  const toper& index = operand(0);
  uint64_t local_index = 0;
  if (index.op_kind == top_const) {
    local_index = static_cast<uint64_t>(index.op_const);
  } else if (index.op_kind == top_ref) {
    const treference& reference = *index.op_ref;
    if (reference.target_symbol != nullptr) fail(ie_local_with_symbol);
    if (reference.base_register != NR_LOCAL_STACK_POINTER_REG)
      fail(ie_local_base_register);
    if (reference.index_register != NR_NO) fail(ie_local_index_register);
    local_index = static_cast<uint64_t>(static_cast<int64_t>(reference.displacement));
  } else {
    fail(ie_local_operand_kind);
  }
  out.byte(ins.opcode == a_local_get ? 0x20 : ins.opcode == a_local_set ? 0x21 : 0x22);
  out.uleb(local_index);
}

void tinstructionencoder::global() {
  if (ins.operand_count != 1) fail(ie_global_operand_count);
  if (operand(0).op_kind != top_ref) fail(ie_global_not_reference);
  const treference& reference = *operand(0).op_ref;
  if (reference.target_symbol == nullptr) fail(ie_global_without_symbol);
  if (!is_plain_symbol(reference)) fail(ie_global_not_plain);
  out.byte(ins.opcode == a_global_get ? 0x23 : 0x24);
  out.field(0, tfieldtarget::global, reference.target_symbol, RELOC_GLOBAL_INDEX_LEB);
}

void tinstructionencoder::tag_field(const treference& reference) {
  out.field(0, tfieldtarget::tag, reference.target_symbol, RELOC_TAG_INDEX_LEB);
}

void tinstructionencoder::data_segment(const tpasserrors& count_error,
                                       const tpasserrors& kind_error) {
  if (ins.operand_count != 1) fail(pass_error(count_error, writing()));
  if (operand(0).op_kind != top_const) fail(pass_error(kind_error, writing()));
  out.uleb(static_cast<uint64_t>(operand(0).op_const));
}

uint32_t current_section_size(TObjData* data) {
  if (data->CurrentSection == nullptr) report_internal_error(ie_objdata_emit_no_section);
  return data->CurrentSection->Size;
}

}  // namespace

int32_t taicpu::encoded_size(TObjData* data) {
  section_offset = static_cast<int32_t>(current_section_size(data));
  return tinstructionencoder(*this, data, false).run();
}

void taicpu::encode(TObjData* data) {
  if (current_section_size(data) != static_cast<uint32_t>(section_offset))
    report_internal_error(ie_wasm_section_offset_changed);
  tinstructionencoder(*this, data, true).run();
}

// ---------------------------------------------------------------------------
// Encoded instruction runs

taicpu_encoded::taicpu_encoded(tcapture& capture)
    : tai_cpu_abstract(ctor_cpu_create{}, A_None),
      byte_count(static_cast<uint32_t>(capture.bytes.size())),
      field_count(static_cast<uint32_t>(capture.fields.size())) {
  if (byte_count != 0) {
    bytes.reset(new uint8_t[byte_count]);
    std::memcpy(bytes.get(), capture.bytes.data(), byte_count);
  }
  if (field_count != 0) {
    fields.reset(new tfield[field_count]);
    std::copy(capture.fields.begin(), capture.fields.end(), fields.get());
  }
}

taicpu_encoded::taicpu_encoded(const taicpu_encoded& other)
    : tai_cpu_abstract(other),
      byte_count(other.byte_count),
      field_count(other.field_count),
      section_offset(other.section_offset) {
  if (byte_count != 0) {
    bytes.reset(new uint8_t[byte_count]);
    std::memcpy(bytes.get(), other.bytes.get(), byte_count);
  }
  if (field_count != 0) {
    fields.reset(new tfield[field_count]);
    std::copy(other.fields.get(), other.fields.get() + field_count, fields.get());
  }
}

TLinkedListItem* taicpu_encoded::make_copy() const { return new taicpu_encoded(*this); }

void taicpu_encoded::write_to_unit_file(Tcompilerppufile&) {
  report_internal_error(ie_wasm_encoded_run_stored);
}

int32_t taicpu_encoded::encoded_size(TObjData* data) {
  section_offset = static_cast<int32_t>(current_section_size(data));
  return static_cast<int32_t>(byte_count + 5 * field_count);
}

void taicpu_encoded::encode(TObjData* data) {
  if (current_section_size(data) != static_cast<uint32_t>(section_offset))
    report_internal_error(ie_wasm_section_offset_changed);
  uint32_t written = 0;
  for (uint32_t i = 0; i < field_count; ++i) {
    const tfield& field = fields[i];
    if (field.offset > written) data->emit_bytes(bytes.get() + written, field.offset - written);
    written = field.offset;
    data->emit_relocated_value(field.value, 5,
                               field_symbol(data, static_cast<tfieldtarget>(field.target),
                                            field.symbol),
                               static_cast<TObjRelocationType>(field.relocation));
  }
  if (byte_count > written) data->emit_bytes(bytes.get() + written, byte_count - written);
}

namespace {

bool encode_ahead(taicpu& instruction, taicpu_encoded::tcapture& capture) {
  const size_t byte_mark = capture.bytes.size();
  const size_t field_mark = capture.fields.size();
  try {
    tinstructionencoder(instruction, capture).run();
    return true;
  } catch (const tcapturerefused&) {
    capture.bytes.resize(byte_mark);
    capture.fields.resize(field_mark);
    return false;
  }
}

// The items between instructions that the object writer passes over and
// nothing reads once the code is final: the allocators' notes, comments,
// markers and forced line entries.
bool passed_over(const TLinkedListItem* item) {
  switch (static_cast<const tai*>(item)->kind) {
    case ait_regalloc:
    case ait_tempalloc:
    case ait_comment:
    case ait_marker:
    case ait_force_line:
      return true;
    default:
      return false;
  }
}

void free_items(TAsmList& list, TLinkedListItem* first, TLinkedListItem* end) {
  for (TLinkedListItem* done = first; done != end;) {
    TLinkedListItem* following = done->next;
    list.unlink_item(done);
    delete done;
    done = following;
  }
}

}  // namespace

void encode_instruction_runs(TAsmList& list) {
  taicpu_encoded::tcapture capture;
  TLinkedListItem* item = list.first;
  while (item != nullptr) {
    taicpu* first = as_wasm_instruction(item);
    if (first == nullptr || !encode_ahead(*first, capture)) {
      item = item->next;
      continue;
    }
    // The run: the instructions after the first that encode as well, and
    // the passed-over items among them.  `end` follows the run's last
    // instruction.
    TLinkedListItem* end = first->next;
    int32_t count = 1;
    for (TLinkedListItem* next = end; next != nullptr; next = next->next) {
      if (passed_over(next)) continue;
      taicpu* instruction = as_wasm_instruction(next);
      if (instruction == nullptr || !encode_ahead(*instruction, capture)) break;
      end = next->next;
      ++count;
    }
    if (count > 1) {
      auto* run = new taicpu_encoded(capture);
      run->source_position = first->source_position;
      list.insert_item_before(run, first);
      free_items(list, first, end);
    }
    capture.bytes.clear();
    capture.fields.clear();
    item = end;
  }
}
