// The binary encoding of WebAssembly instructions: one walk, led by the
// opcode table's bytes and immediate kinds, serves the size passes
// (counting) and the write pass (writing into the object data's current
// section).  Immediates are
// minimal LEB128; fields that name a symbol are five-byte fields written
// by the object data together with their relocation.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/verbose.h"
#include "objects/ogbase.h"
#include "objects/ogwasm.h"
#include "wasm/aasmcpu.h"

namespace {

// Internal errors of the operand checks, common to both passes unless two
// numbers are given (size pass, write pass).
// A local opcode raises the same number on purpose in the size pass.
constexpr int32_t ie_const_operand_count = 2021092001;
// Shared by memory_argument() and constant(), which both raise it for a reference that has no
// symbol but names a base or index register.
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
// Raised by label() and also by call_indirect(), so the number alone does not tell which of the
// two kinds of instruction had the wrong operand count.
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

// Holds the two numbers of one check whose error differs between the passes; pass_error() picks
// one by the writing flag.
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

// Takes seven bits at a time, lowest first, and sets 0x80 on each byte that another follows. 300
// gives AC 02: its low seven bits are 2C, marked as continued, and 300 >> 7 is 2. Zero still
// yields one byte, since the loop tests at its end. The buffer needs room for ten bytes, the
// length of a full 64-bit value.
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

// Signed form of the same scheme, where bit 0x40 of the last byte is the sign the reader extends.
// -1 gives the single byte 7F. 64 gives C0 00, because a lone 40 would read back as -64. The
// buffer again needs room for ten bytes.
int32_t encode_sleb(int64_t value, uint8_t* buffer) {
  int32_t length = 0;
  while (true) {
    uint8_t byte = value & 0x7F;
    value >>= 7;  // arithmetic
    // Stopping is right only when the bits left over are pure sign and agree with bit 0x40 of this
    // byte. For -65 the first byte is 3F and the rest is -1, but 0x40 is clear, so a second byte
    // follows: BF 7F.
    const bool done = (value == 0 && (byte & 0x40) == 0) || (value == -1 && (byte & 0x40) != 0);
    if (!done) byte |= 0x80;
    buffer[length++] = byte;
    if (done) return length;
  }
}

// The object symbol a relocated field names, asked of the object data in
// the write pass.
enum class tfieldtarget : uint8_t { none, plain, global, tag };

// Declared ahead because tencoder::field calls it, while its definition needs wasm_data(), which
// comes after the class.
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
  // Capturing counts as writing, so the write-pass branches run and real bytes are produced, for
  // example in float_constant(). The object data is null here, so a path that needs it has to
  // refuse the capture first, as call_indirect() does.
  explicit tencoder(taicpu_encoded::tcapture& into)
      : data(nullptr), writing(true), capture(&into) {}

  // Puts a captured byte straight into the vector. The size and write passes go through bytes()
  // with a length of one, which also does the counting for them.
  [[gnu::always_inline]] void byte(uint8_t value) {
    if (capture != nullptr) {
      capture->bytes.push_back(value);
      ++size;
      return;
    }
    bytes(&value, 1);
  }
  void uleb(uint64_t value) {
    // Most immediates take one byte.
    if (value < 0x80) {
      byte(static_cast<uint8_t>(value));
      return;
    }
    // Ten bytes hold any 64-bit value: nine groups of seven bits cover 63 bits, and the tenth byte
    // takes the last one.
    uint8_t buffer[10];
    bytes(buffer, encode_uleb(value, buffer));
  }
  void sleb(int64_t value) {
    // These are the values that fit in seven bits of two's complement, -64 to 63. Masking with
    // 0x7F leaves the sign in bit 0x40, so -2 becomes 7E, just as encode_sleb would write it.
    if (value >= -0x40 && value < 0x40) {
      byte(static_cast<uint8_t>(value & 0x7F));
      return;
    }
    uint8_t buffer[10];
    bytes(buffer, encode_sleb(value, buffer));
  }
  void bytes(const void* buffer, int32_t length) {
    if (capture != nullptr) {
      // Appended byte by byte: the fields are a few bytes long, and a
      // range insert costs more than the bytes.
      const auto* first = static_cast<const uint8_t*>(buffer);
      std::vector<uint8_t>& into = capture->bytes;
      for (int32_t i = 0; i < length; ++i) into.push_back(first[i]);
    } else if (writing) {
      data->emit_bytes(buffer, static_cast<uint32_t>(length));
    }
    // Counted in every mode, so the size pass reaches the same total as the write pass without
    // emitting anything.
    size += length;
  }
  // A five-byte relocated field; its object symbol is asked only in the
  // write pass.
  void field(int32_t value, tfieldtarget target, TAsmSymbol* symbol, TObjRelocationType type) {
    // The recorded offset is the number of captured bytes before the field. The field's own five
    // bytes are not put into the captured bytes, so offsets count only the plain bytes, and
    // taicpu_encoded adds five for each field. The symbol is kept as it is and looked up when the
    // run is written.
    if (capture != nullptr)
      capture->fields.push_back({symbol, static_cast<uint32_t>(capture->bytes.size()), value,
                                 static_cast<uint8_t>(type), static_cast<uint8_t>(target)});
    else if (writing)
      data->emit_relocated_value(value, 5, field_symbol(data, target, symbol), type);
    // The width is fixed whatever the value, so the size pass can count the field before symbols
    // and indexes are settled.
    size += 5;
  }

  // Null while capturing. The size pass does not emit through it, but call_indirect() uses it
  // there to register a signature.
  TObjData* data;
  bool writing;
  taicpu_encoded::tcapture* capture = nullptr;
  int32_t size = 0;
};

// Global symbols, tags and function signatures are known only to the WebAssembly object data, so
// object data of another class ends in an internal error.
TWasmObjData& wasm_data(TObjData* data) {
  auto* wasm = dynamic_cast<TWasmObjData*>(data);
  if (wasm == nullptr) report_internal_error(ie_wasm_foreign_object_data);
  return *wasm;
}

// The target chosen when the field was made decides which lookup is used. A type index has no
// symbol and takes the null of the default case. It runs only when bytes are really written, from
// tencoder::field or from taicpu_encoded::encode.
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

// True for a bare symbol, with no displacement or registers. Index fields such as functions,
// globals and tags need this, because they are written with the value 0 and an offset would have
// nowhere to go.
bool is_plain_symbol(const treference& reference) {
  return reference.target_symbol != nullptr && reference.displacement == 0 &&
         reference.base_register == NR_NO && reference.index_register == NR_NO;
}

// While capturing, writing is true and the write-pass number is picked, but fail() then throws the
// refusal and the number goes unused.
int32_t pass_error(const tpasserrors& errors, bool writing) {
  return writing ? errors.write_pass : errors.size_pass;
}

// Encodes one instruction: construct it, call run() once and drop it. The size in `out` starts at
// zero and only grows, so a second run on the same object would return the sum of both.
class tinstructionencoder {
public:
  tinstructionencoder(taicpu& instruction, TObjData* data, bool writing)
      : ins(instruction), out(data, writing) {}
  tinstructionencoder(taicpu& instruction, taicpu_encoded::tcapture& capture)
      : ins(instruction), out(capture) {}

  int32_t run();

private:
  // Does no bounds check, so each caller tests operand_count before it asks for an operand.
  const toper& operand(int32_t index) const { return *ins.operands[index]; }
  bool writing() const { return out.writing; }
  // An internal error of the passes; a capture refuses the instruction.
  [[noreturn]] void fail(int32_t code) const {
    // encode_ahead() catches this and rolls the capture back. The same check fails again in the
    // ordinary passes, where it becomes the internal error.
    if (out.capture != nullptr) throw tcapturerefused{};
    report_internal_error(code);
  }

  void opcode(const TWasmOpInfo& info);
  void immediates(const TWasmOpInfo& info);
  void block_type();
  void catch_clauses();
  void label();
  void tag();
  void call();
  void call_indirect();
  void float_constant(int32_t size);
  void memory_argument();
  void constant();
  void local();
  void global();
  void tag_field(const treference& reference);
  void data_segment(const tpasserrors& count_error, const tpasserrors& kind_error);

  taicpu& ins;
  tencoder out;
};

// Writes the opcode and then its immediates, the order of the binary format, and returns the
// number of bytes counted on the way.
int32_t tinstructionencoder::run() {
  const TAsmOp op = ins.opcode;
  // The range test has to come first, because the opcode is used as an index into the table right
  // after it.
  if (op >= asm_op_count || !wasm_opcode_info[op].encoded)
    fail(writing() ? ie_wasm_unencodable_write : ie_wasm_unencodable_size);
  const TWasmOpInfo& info = wasm_opcode_info[op];
  opcode(info);
  immediates(info);
  return out.size;
}

// A plain opcode is a single byte. The others are a prefix byte followed by the code as LEB128, so
// a code of 0x80 or more takes two bytes after the prefix: 0x80 is written as 80 01.
void tinstructionencoder::opcode(const TWasmOpInfo& info) {
  if (info.prefix == wop_plain) {
    out.byte(info.code);
  } else {
    out.byte(wasm_prefix_byte(info.prefix));
    out.uleb(info.code);
  }
}

// The table's immediate kind alone selects what follows the opcode. The operand checks sit in the
// methods called here, so an instruction of a kind without operands, such as wim_none, is not
// checked for stray ones.
void tinstructionencoder::immediates(const TWasmOpInfo& info) {
  switch (info.immediate) {
    case wim_none:
      break;
    case wim_block_type:
      block_type();
      break;
    case wim_try_table:
      // The block type has to precede the clause count and the clauses, as the format lays out
      // try_table.
      block_type();
      catch_clauses();
      break;
    case wim_label:
      label();
      break;
    case wim_tag:
      tag();
      break;
    case wim_function:
      call();
      break;
    case wim_type_table:
      call_indirect();
      break;
    case wim_i32:
    case wim_i64:
      constant();
      break;
    case wim_f32:
      float_constant(4);
      break;
    case wim_f64:
      float_constant(8);
      break;
    case wim_local:
      local();
      break;
    case wim_global:
      global();
      break;
    case wim_memarg:
      memory_argument();
      break;
    case wim_memory:  // memory 0
    case wim_fence:   // the reserved byte
      out.byte(0x00);
      break;
    case wim_memory_pair:
      out.byte(0x00);
      out.byte(0x00);
      break;
    case wim_data_memory:
      // The segment index comes first and the memory index after it, the reverse of the order in
      // the name of the kind.
      data_segment(ie_memory_init_count, ie_memory_init_kind);
      out.byte(0x00);
      break;
    case wim_data:
      data_segment(ie_data_drop_count, ie_data_drop_kind);
      break;
    case wim_heap_type:
      // The heap type's byte is that of the reference type ref.null pushes.
      out.byte(wasm_value_type_byte(info.effect.result));
      break;
    // Kinds that stand only inside a try_table, such as wim_tag_label, also land here, since
    // catch_clauses() encodes those itself.
    default:
      fail(writing() ? ie_wasm_unencodable_write : ie_wasm_unencodable_size);
  }
}

// The operand has to be the nesting depth as a number by now. Depth 0 is the innermost enclosing
// construct and is written as the single byte 00.
void tinstructionencoder::label() {
  if (ins.operand_count != 1) fail(ie_branch_operand_count);
  if (operand(0).op_kind != top_const) fail(ie_branch_not_constant);
  out.uleb(static_cast<uint64_t>(operand(0).op_const));
}

// The order of the checks matters: op_ref is followed only once the operand is known to be a
// reference. The index itself is left to the relocation made by tag_field().
void tinstructionencoder::tag() {
  if (ins.operand_count != 1) fail(ie_tag_operand_count);
  if (operand(0).op_kind != top_ref) fail(ie_tag_not_reference);
  if (!is_plain_symbol(*operand(0).op_ref)) fail(ie_tag_not_plain);
  tag_field(*operand(0).op_ref);
}

// Two operands are required, though only the first, the function's symbol, is encoded. The field
// holds 0, and the relocation supplies the function index.
void tinstructionencoder::call() {
  if (ins.operand_count != 2) fail(ie_call_operand_count);
  if (operand(0).op_kind != top_ref) fail(ie_call_not_reference);
  const treference& reference = *operand(0).op_ref;
  if (!is_plain_symbol(reference)) fail(ie_call_not_plain);
  out.field(0, tfieldtarget::plain, reference.target_symbol, RELOC_FUNCTION_INDEX_LEB);
}

// Unlike the other relocated fields, this one carries a real value, the index of the signature,
// and no symbol. It needs WebAssembly object data already in the size pass, because the signature
// is registered there.
void tinstructionencoder::call_indirect() {
  if (ins.operand_count != 1) fail(ie_branch_operand_count);
  if (operand(0).op_kind != top_functype) fail(ie_call_indirect_without_functype);
  // The size pass registers the signature so that its index exists when
  // the instruction is written; the index is the object's own, so a
  // capture leaves the instruction as it is.
  if (out.capture != nullptr) throw tcapturerefused{};
  const int32_t type_index =
      wasm_data(out.data).FuncTypes->intern_signature(*operand(0).op_functype);
  out.field(type_index, tfieldtarget::none, nullptr, RELOC_TYPE_INDEX_LEB);
  out.byte(0x00);  // table 0
}

// The bytes of an f32 or f64 constant; the size pass only counts them.
void tinstructionencoder::float_constant(int32_t size) {
  // Leaves before the operand checks, so an operand of the wrong count or kind is reported in the
  // write pass, or refused by a capture.
  if (!writing()) {
    out.size += size;
    return;
  }
  const bool single = size == 4;
  if (ins.operand_count != 1) fail(single ? ie_f32_operand_count : ie_f64_operand_count);
  if (operand(0).op_kind != (single ? top_single : top_double))
    fail(single ? ie_f32_operand_kind : ie_f64_operand_kind);
  // The bit pattern is copied unchanged, so 1.0 as a single, 3F800000, is written as 00 00 80 3F.
  // The buffer has room for the larger of the two formats.
  uint8_t bytes[8];
  if (single) {
    const float value = operand(0).op_single;
    std::memcpy(bytes, &value, 4);
  } else {
    const double value = operand(0).op_double;
    std::memcpy(bytes, &value, 8);
  }
  out.bytes(bytes, size);  // the host is little-endian, as the format
}

// Writes the one-byte forms of a block type: 40 for no result, or the value type's byte for a
// single result. Parameters or several results would need an index into the type section, which is
// not written here, so such a type fails.
void tinstructionencoder::block_type() {
  if (ins.operand_count > 1) fail(ie_block_operand_count);
  if (ins.operand_count == 0) {
    out.byte(0x40);
    return;
  }
  if (operand(0).op_kind != top_functype) fail(ie_block_not_functype);
  const TWasmFuncType& type = *operand(0).op_functype;
  if (!type.params.empty() || type.results.size() > 1) fail(ie_block_type_shape);
  // A signature without results gives the same 40 as an instruction without an operand.
  out.byte(type.results.empty() ? 0x40 : wasm_value_type_byte(type.results[0]));
}

// Writes the number of clauses and then each clause as its code, the tag field if it has one, and
// the branch depth. A try_table without a clause list gets a count of 0. The count comes from the
// list before the items are looked at, so an item that is not a clause has to fail and cannot be
// skipped.
void tinstructionencoder::catch_clauses() {
  const TAsmList* clauses = ins.catch_clauses.get();
  out.uleb(clauses == nullptr ? 0 : static_cast<uint64_t>(clauses->count));
  if (clauses == nullptr) return;
  for (TLinkedListItem* item = clauses->first; item != nullptr; item = item->next) {
    // An item that is not an instruction is treated as A_None, so that it goes through the same
    // opcode check as a wrong instruction.
    auto* clause = dynamic_cast<taicpu*>(item);
    const TAsmOp op = clause == nullptr ? A_None : clause->opcode;
    if (op >= asm_op_count || wasm_opcode_info[op].prefix != wop_clause)
      fail(pass_error(ie_catch_clause_opcode, writing()));
    // The wop_clause prefix only marks the opcode as a clause in the table. No prefix byte is
    // written, just the code below.
    const TWasmOpInfo& info = wasm_opcode_info[op];
    // A clause with a tag has the tag as its first operand and the depth as its second. The other
    // clauses have the depth alone, which is why it is read from a different operand in each
    // branch.
    if (info.immediate == wim_tag_label) {
      if (clause->operand_count != 2) fail(pass_error(ie_catch_operand_count, writing()));
      if (clause->operands[0]->op_kind != top_ref)
        fail(pass_error(ie_catch_not_reference, writing()));
      if (!is_plain_symbol(*clause->operands[0]->op_ref))
        fail(pass_error(ie_catch_not_plain, writing()));
      if (clause->operands[1]->op_kind != top_const)
        fail(pass_error(ie_catch_depth_not_constant, writing()));
      out.byte(info.code);
      tag_field(*clause->operands[0]->op_ref);
      out.uleb(static_cast<uint64_t>(clause->operands[1]->op_const));
    } else {
      if (clause->operand_count != 1) fail(pass_error(ie_catch_all_operand_count, writing()));
      if (clause->operands[0]->op_kind != top_const)
        fail(pass_error(ie_catch_all_not_constant, writing()));
      out.byte(info.code);
      out.uleb(static_cast<uint64_t>(clause->operands[0]->op_const));
    }
  }
}

// The natural alignment of the memory instructions, worked out once from
// their names; any other opcode is asked of natural_alignment_log2, which
// refuses it.
int32_t memory_alignment_log2(TAsmOp op) {
  // Built on the first call, with -1 for opcodes that are not memory accesses. The two ranges rely
  // on the order of the opcode enumeration: an opcode added inside one of them is passed to
  // natural_alignment_log2 while the table is built, whichever instruction asked first.
  static const std::array<int8_t, asm_op_count> alignments = [] {
    std::array<int8_t, asm_op_count> table{};
    for (int32_t code = 0; code < asm_op_count; ++code) {
      const auto op = static_cast<TAsmOp>(code);
      const bool access = (op >= a_i32_load && op <= a_i64_store32) ||
                          (op >= a_i32_atomic_load8_u && op <= a_memory_atomic_notify);
      table[code] = access ? static_cast<int8_t>(natural_alignment_log2(op)) : int8_t{-1};
    }
    return table;
  }();
  // The range test guards the table lookup. An opcode with -1 goes on to natural_alignment_log2.
  if (op < asm_op_count && alignments[op] >= 0) return alignments[op];
  return natural_alignment_log2(op);
}

// Writes the alignment as a power of two and then the offset. A four-byte access at the constant
// offset 16 gives 02 10: two for 2^2 bytes, then 16.
void tinstructionencoder::memory_argument() {
  if (ins.operand_count != 1) fail(ie_memory_operand_count);
  out.uleb(static_cast<uint64_t>(memory_alignment_log2(ins.opcode)));
  const toper& offset = operand(0);
  if (offset.op_kind == top_const) {
    out.uleb(static_cast<uint64_t>(offset.op_const));
  } else if (offset.op_kind == top_ref) {
    const treference& reference = *offset.op_ref;
    // Without a symbol the displacement is itself the offset and is written in minimal form. The
    // address operand comes from the WebAssembly stack, so a register in the reference has no
    // encoding.
    if (reference.target_symbol == nullptr) {
      if (reference.base_register != NR_NO || reference.index_register != NR_NO)
        fail(ie_reference_registers);
      out.uleb(static_cast<uint64_t>(static_cast<int64_t>(reference.displacement)));
    } else {
      // With a symbol the displacement becomes the value of a five-byte field, which the object
      // data writes together with the relocation against the symbol.
      out.field(reference.displacement, tfieldtarget::plain, reference.target_symbol,
                RELOC_MEMORY_ADDR_LEB);
    }
  } else {
    fail(ie_memory_operand_kind);
  }
}

// Encodes integer constants and addresses. An i32 constant held as 4294967295 is first narrowed to
// -1 and takes the one byte 7F; as a 64-bit value it would take five bytes and lie outside the i32
// range.
void tinstructionencoder::constant() {
  if (ins.operand_count != 1) fail(ie_const_operand_count);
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
      // The symbol's nature is not looked at here: the same relocation type is used whatever the
      // symbol stands for.
      out.field(reference.displacement, tfieldtarget::plain, reference.target_symbol,
                RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB);
    }
  } else {
    fail(ie_const_operand_kind);
  }
}

// A local is named either by a constant or by a reference based on NR_LOCAL_STACK_POINTER_REG,
// whose displacement is the index. Index 200 is written as C8 01 in both cases. encode_common()
// accepts the same two forms, so a change here has to be made there too.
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
  out.uleb(local_index);
}

// The missing symbol is tested before is_plain_symbol(), which would reject it as well, so that it
// is reported under its own number.
void tinstructionencoder::global() {
  if (ins.operand_count != 1) fail(ie_global_operand_count);
  if (operand(0).op_kind != top_ref) fail(ie_global_not_reference);
  const treference& reference = *operand(0).op_ref;
  if (reference.target_symbol == nullptr) fail(ie_global_without_symbol);
  if (!is_plain_symbol(reference)) fail(ie_global_not_plain);
  out.field(0, tfieldtarget::global, reference.target_symbol, RELOC_GLOBAL_INDEX_LEB);
}

// Serves both tag() and the catch clauses. It checks nothing, so the callers have to make sure
// first that the reference is a plain symbol.
void tinstructionencoder::tag_field(const treference& reference) {
  out.field(0, tfieldtarget::tag, reference.target_symbol, RELOC_TAG_INDEX_LEB);
}

// The error pairs come from the caller because two kinds of instruction share this operand form
// but report different numbers.
void tinstructionencoder::data_segment(const tpasserrors& count_error,
                                       const tpasserrors& kind_error) {
  if (ins.operand_count != 1) fail(pass_error(count_error, writing()));
  if (operand(0).op_kind != top_const) fail(pass_error(kind_error, writing()));
  out.uleb(static_cast<uint64_t>(operand(0).op_const));
}

// Both passes read their position here, so a section has to be current before an instruction is
// sized or written.
uint32_t current_section_size(TObjData* data) {
  if (data->CurrentSection == nullptr) report_internal_error(ie_objdata_emit_no_section);
  return data->CurrentSection->Size;
}

}  // namespace

// Size pass: remembers where the instruction starts in the section and counts its bytes without
// emitting them. It has to run before encode(), which compares against the remembered offset.
int32_t taicpu::encoded_size(TObjData* data) {
  section_offset = static_cast<int32_t>(current_section_size(data));
  return tinstructionencoder(*this, data, false).run();
}

void taicpu::encode(TObjData* data) {
  // The section must have grown to exactly the size seen in the size pass. If something ahead of
  // this instruction wrote more or fewer bytes than it had counted, the mismatch shows here,
  // before offsets worked out from the sizes are used.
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
  // The capture is copied and not taken over, since encode_instruction_runs keeps it for the next
  // run. With a count of zero the array stays null, and the loops that use it do nothing.
  if (byte_count != 0) {
    bytes.reset(new uint8_t[byte_count]);
    std::memcpy(bytes.get(), capture.bytes.data(), byte_count);
  }
  if (field_count != 0) {
    fields.reset(new tfield[field_count]);
    std::copy(capture.fields.begin(), capture.fields.end(), fields.get());
  }
}

// The copy gets arrays of its own, so either object can be deleted first. The symbols named in the
// fields are shared, as only their pointers are copied.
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

// A run cannot be stored, so lists must reach the unit file before encode_instruction_runs is
// applied to them.
void taicpu_encoded::write_to_unit_file(Tcompilerppufile&) {
  report_internal_error(ie_wasm_encoded_run_stored);
}

// The byte array leaves out the relocated fields, so each adds its five bytes here: 7 bytes and 2
// fields make 17. Like taicpu::encoded_size, it records the offset that encode() checks.
int32_t taicpu_encoded::encoded_size(TObjData* data) {
  section_offset = static_cast<int32_t>(current_section_size(data));
  return static_cast<int32_t>(byte_count + 5 * field_count);
}

// Weaves the plain bytes and the fields together again. With 4 bytes and fields at offsets 1 and 3
// it writes one byte, a field, two bytes, a field and the last byte, 14 in all. This relies on
// ascending offsets, which the capture gives because its bytes only grow while fields are added.
void taicpu_encoded::encode(TObjData* data) {
  if (current_section_size(data) != static_cast<uint32_t>(section_offset))
    report_internal_error(ie_wasm_section_offset_changed);
  uint32_t written = 0;
  for (uint32_t i = 0; i < field_count; ++i) {
    const tfield& field = fields[i];
    // Nothing is emitted when no plain bytes lie between the previous field, or the start, and
    // this one.
    if (field.offset > written) data->emit_bytes(bytes.get() + written, field.offset - written);
    written = field.offset;
    // The symbol is looked up only now, as in the ordinary write pass. Target and relocation type
    // were stored as single bytes and are cast back to their enumerations.
    data->emit_relocated_value(field.value, 5,
                               field_symbol(data, static_cast<tfieldtarget>(field.target),
                                            field.symbol),
                               static_cast<TObjRelocationType>(field.relocation));
  }
  // The bytes after the last field, or all of them when the run has no field.
  if (byte_count > written) data->emit_bytes(bytes.get() + written, byte_count - written);
}

namespace {

// The most frequent instructions of a routine, encoded without the
// general encoder: a one-byte opcode without immediate, with a local index,
// a constant without symbol or a branch depth.  False leaves any other
// instruction, and any operand the general encoder checks further, to it.
bool encode_common(const taicpu& instruction, std::vector<uint8_t>& into) {
  const TAsmOp op = instruction.opcode;
  if (op >= asm_op_count) return false;
  const TWasmOpInfo& info = wasm_opcode_info[op];
  if (!info.encoded || info.prefix != wop_plain) return false;
  // One byte of opcode and at most ten of LEB128.
  uint8_t buffer[11];
  int32_t length = 1;
  buffer[0] = info.code;
  if (info.immediate != wim_none) {
    if (instruction.operand_count != 1) return false;
    const toper& operand = *instruction.operands[0];
    switch (info.immediate) {
      case wim_label:
        if (operand.op_kind != top_const) return false;
        length += encode_uleb(static_cast<uint64_t>(operand.op_const), buffer + 1);
        break;
      case wim_local:
        if (operand.op_kind == top_const) {
          length += encode_uleb(static_cast<uint64_t>(operand.op_const), buffer + 1);
        } else if (operand.op_kind == top_ref && operand.op_ref->target_symbol == nullptr &&
                   operand.op_ref->base_register == NR_LOCAL_STACK_POINTER_REG &&
                   operand.op_ref->index_register == NR_NO) {
          length += encode_uleb(
              static_cast<uint64_t>(static_cast<int64_t>(operand.op_ref->displacement)),
              buffer + 1);
        } else {
          return false;
        }
        break;
      case wim_i32:
      case wim_i64:
        // A constant that is a reference is left to the general encoder, which may have to record
        // a relocated field for it.
        if (operand.op_kind != top_const) return false;
        // The same narrowing as in tinstructionencoder::constant(). The two must agree, or an
        // instruction would be encoded differently depending on the path it took.
        length += encode_sleb(op == a_i32_const
                                  ? static_cast<int64_t>(static_cast<int32_t>(operand.op_const))
                                  : operand.op_const,
                              buffer + 1);
        break;
      default:
        return false;
    }
  }
  // The vector is touched only here, after the last point of refusal, so a false result leaves
  // nothing to undo.
  for (int32_t i = 0; i < length; ++i) into.push_back(buffer[i]);
  return true;
}

// Appends one instruction to the capture and returns true, or leaves the capture as it was and
// returns false.
bool encode_ahead(taicpu& instruction, taicpu_encoded::tcapture& capture) {
  if (encode_common(instruction, capture.bytes)) return true;
  // The general encoder may refuse after it has appended something: call_indirect, for one, throws
  // when its opcode byte is already captured. These marks let the handler cut that off again and
  // keep the instructions captured before.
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

// Takes the items from `first` up to `end` out of the list as one chain,
// then frees them.
void free_items(TAsmList& list, TLinkedListItem* first, TLinkedListItem* end) {
  // Expects `first` to be in the list and `end` to follow it, or to be null for the rest of the
  // list. The neighbours, or the list's ends, are joined before anything is deleted.
  TLinkedListItem* before = first->previous;
  if (before != nullptr)
    before->next = end;
  else
    list.first = end;
  if (end != nullptr)
    end->previous = before;
  else
    list.last = before;
  int32_t freed = 0;
  // The links inside the chain are still intact, so the last item's next is still `end` and stops
  // the loop. The next item is read before the delete, which would take it away.
  for (TLinkedListItem* done = first; done != end;) {
    TLinkedListItem* following = done->next;
    delete done;
    ++freed;
    done = following;
  }
  // The items were cut out by hand, so the list's count has to be corrected by hand as well.
  list.count -= freed;
}

}  // namespace

// Replaces each stretch of two or more encodable instructions by a single taicpu_encoded item.
// Anything that cannot be encoded ahead stays in place and ends the stretch. It deletes the
// instructions it replaces, so pointers to them must not be kept.
void encode_instruction_runs(TAsmList& list) {
  // Kept from routine to routine: emptied after each run, its room stays.
  static taicpu_encoded::tcapture capture;
  capture.bytes.clear();
  capture.fields.clear();
  TLinkedListItem* item = list.first;
  while (item != nullptr) {
    taicpu* first = as_wasm_instruction(item);
    // A refused instruction leaves the capture empty here, so the next one can start a run without
    // clearing it.
    if (first == nullptr || !encode_ahead(*first, capture)) {
      item = item->next;
      continue;
    }
    // The run: the instructions after the first that encode as well, and
    // the passed-over items among them.  `end` follows the run's last
    // instruction.
    TLinkedListItem* end = first->next;
    int32_t count = 1;
    // `end` moves only past an instruction that was encoded. In instruction, comment, instruction,
    // comment, label, the first comment is freed with the run, while the second lies at `end` and
    // stays in the list.
    for (TLinkedListItem* next = end; next != nullptr; next = next->next) {
      if (passed_over(next)) continue;
      taicpu* instruction = as_wasm_instruction(next);
      if (instruction == nullptr || !encode_ahead(*instruction, capture)) break;
      end = next->next;
      ++count;
    }
    // A lone instruction gains nothing from being wrapped: it stays as it is, and its captured
    // bytes are dropped below.
    if (count > 1) {
      auto* run = new taicpu_encoded(capture);
      run->source_position = first->source_position;
      // Inserted while `first` is still linked, since that gives the place. free_items then finds
      // the new run before `first` and joins it to `end`.
      list.insert_item_before(run, first);
      free_items(list, first, end);
    }
    capture.bytes.clear();
    capture.fields.clear();
    // `end` lies at least one item past `first`, so the walk moves on. An instruction that broke
    // the run is tried once more from here, now as a possible start.
    item = end;
  }
}
