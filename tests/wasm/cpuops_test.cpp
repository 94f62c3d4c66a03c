// The opcode table against its users: for every row, the encoder writes
// the row's bytes and immediates, the body decoder of the object reader
// reads them back with the row's immediate kind, and the validator applies
// the row's stack effect.

#include "wasm/cpuops.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "objects/ogwasm.h"
#include "objects/ogwasm_body.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "tests/support/wasm_bytes.h"
#include "wasm/aasmcpu.h"
#include "wasm/wasmvalid.h"

namespace {

// The opcode bytes of a row: the byte, or the prefix and the sub-opcode.
tbytes opcode_bytes(TWasmOpPrefix prefix, uint8_t code) {
  if (prefix == wop_plain) return {code};
  return {wasm_prefix_byte(prefix), code};
}

// Names the operands the decoder hands over, one word each, and the
// opcode of the last instruction it finished.
struct tkindrecorder : TWasmBodyVisitor {
  std::string trace;
  uint8_t last_opcode = 0;
  uint32_t last_sub_opcode = 0;
  bool say(const char* word) {
    if (!trace.empty()) trace += ' ';
    trace += word;
    return true;
  }
  bool block_type(const TWasmDecodedInstruction&, int64_t) { return say("block"); }
  bool label(const TWasmDecodedInstruction&, uint32_t, uint64_t) { return say("label"); }
  bool function(const TWasmDecodedInstruction&, uint32_t) { return say("function"); }
  bool type(const TWasmDecodedInstruction&, uint32_t) { return say("type"); }
  bool table(const TWasmDecodedInstruction&, uint32_t) { return say("table"); }
  bool tag(const TWasmDecodedInstruction&, uint32_t) { return say("tag"); }
  bool local(const TWasmDecodedInstruction&, uint32_t) { return say("local"); }
  bool global(const TWasmDecodedInstruction&, uint32_t, uint32_t) { return say("global"); }
  bool memory(const TWasmDecodedInstruction&, uint32_t) { return say("memory"); }
  bool memarg(const TWasmDecodedInstruction&, uint32_t, uint64_t) { return say("memarg"); }
  bool data_segment(const TWasmDecodedInstruction&, uint32_t) { return say("data"); }
  bool element_segment(const TWasmDecodedInstruction&, uint32_t) { return say("elem"); }
  bool heap_type(const TWasmDecodedInstruction&, int64_t, uint32_t) { return say("heap"); }
  bool reserved(const TWasmDecodedInstruction&, uint8_t) { return say("reserved"); }
  bool select_type(const TWasmDecodedInstruction&, uint8_t) { return say("valtype"); }
  bool i32_const(const TWasmDecodedInstruction&, int32_t) { return say("i32"); }
  bool i64_const(const TWasmDecodedInstruction&, int64_t) { return say("i64"); }
  bool f32_const(const TWasmDecodedInstruction&, uint32_t) { return say("f32"); }
  bool f64_const(const TWasmDecodedInstruction&, uint64_t) { return say("f64"); }
  bool instruction_end(const TWasmDecodedInstruction& ins) {
    last_opcode = ins.opcode;
    last_sub_opcode = ins.sub_opcode;
    return true;
  }
};

// What the decoder hands over for each immediate kind.
const std::map<TWasmImmediate, std::string> decoded_words = {
    {wim_none, ""},
    {wim_block_type, "block"},
    {wim_try_table, "block"},
    {wim_label, "label"},
    {wim_label_table, "label label"},
    {wim_tag, "tag"},
    {wim_function, "function"},
    {wim_type, "type"},
    {wim_type_table, "type table"},
    {wim_select_types, "valtype"},
    {wim_local, "local"},
    {wim_global, "global"},
    {wim_i32, "i32"},
    {wim_i64, "i64"},
    {wim_f32, "f32"},
    {wim_f64, "f64"},
    {wim_memarg, "memarg"},
    {wim_memory, "memory"},
    {wim_memory_pair, "memory memory"},
    {wim_data_memory, "data memory"},
    {wim_data, "data"},
    {wim_table, "table"},
    {wim_table_pair, "table table"},
    {wim_elem_table, "elem table"},
    {wim_elem, "elem"},
    {wim_heap_type, "heap"},
    {wim_fence, "reserved"},
};

// Immediates of each kind as the binary format has them, for the opcodes
// the compiler does not encode.
const std::map<TWasmImmediate, tbytes> sample_immediates = {
    {wim_none, {}},
    {wim_label_table, {0x01, 0x00, 0x00}},
    {wim_function, {0x00}},
    {wim_type, {0x00}},
    {wim_type_table, {0x00, 0x00}},
    {wim_select_types, {0x01, 0x7F}},
    {wim_table, {0x00}},
    {wim_table_pair, {0x00, 0x00}},
    {wim_elem_table, {0x00, 0x00}},
    {wim_elem, {0x00}},
    {wim_memarg, {0x04, 0x00}},  // v128: 16-byte alignment
};

// A function body around one instruction: a try around a delegate, and
// the ends of what the instruction opens and of the function.
tbytes body_around(const tbytes& instruction, TWasmImmediate kind) {
  const uint8_t op = instruction[0];
  tbytes body = {0x00};  // no locals
  if (op == 0x18) body.insert(body.end(), {0x06, 0x40});
  body.insert(body.end(), instruction.begin(), instruction.end());
  if (op == 0x0B) return body;  // it ends the function itself
  if (kind == wim_block_type || kind == wim_try_table) body.push_back(0x0B);
  body.push_back(0x0B);
  return body;
}

class WasmOpcodeTableTest : public ::testing::Test {
protected:
  WasmOpcodeTableTest()
      : saved_switches(active_settings.target_switch_set),
        saved_data(current_asm_data, asm_data.get()) {
    active_settings.target_switch_set.include(ts_wasm_threads);
    section = data->find_or_create_section(".text.n_f", 1, TObjSectionOptions{oso_Data}, false);
    data->set_current_section(section);
    function = asm_data->reference_symbol("F", AT_FUNCTION);
    global = asm_data->reference_symbol("G", AT_WASM_GLOBAL);
    tag = asm_data->reference_symbol("T", AT_WASM_EXCEPTION_TAG);
  }

  // An instruction of the opcode with a sample operand for its immediates,
  // and the immediates the encoder must write for it.
  std::pair<taicpu*, tbytes> sample(TAsmOp op) {
    const tbytes field = {0x80, 0x80, 0x80, 0x80, 0x00};  // a relocated 0
    switch (wasm_opcode_info[op].immediate) {
      case wim_block_type:
        return {taicpu::create_plain(op), {0x40}};
      case wim_try_table:
        return {taicpu::create_plain(op), {0x40, 0x00}};
      case wim_label:
      case wim_local:
        return {taicpu::create_with_constant(op, 2), {0x02}};
      case wim_tag:
        return {taicpu::create_with_symbol(op, tag), field};
      case wim_global:
        return {taicpu::create_with_symbol(op, global), field};
      case wim_function:
        return {taicpu::create_with_symbol_and_functype(op, function, new TWasmFuncType({}, {})),
                field};
      case wim_type_table: {
        tbytes bytes = field;
        bytes.push_back(0x00);
        return {taicpu::create_with_functype(op, new TWasmFuncType({}, {})), bytes};
      }
      case wim_i32:
      case wim_i64:
        return {taicpu::create_with_constant(op, -2), {0x7E}};
      case wim_f32:
        return {taicpu::create_with_single(op, 1.0f), {0x00, 0x00, 0x80, 0x3F}};
      case wim_f64:
        return {taicpu::create_with_double(op, 1.0),
                {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}};
      case wim_memarg:
        return {taicpu::create_with_constant(op, 8),
                {static_cast<uint8_t>(natural_alignment_log2(op)), 0x08}};
      case wim_memory:
      case wim_fence:
        return {taicpu::create_plain(op), {0x00}};
      case wim_memory_pair:
        return {taicpu::create_plain(op), {0x00, 0x00}};
      case wim_data_memory:
        return {taicpu::create_with_constant(op, 3), {0x03, 0x00}};
      case wim_data:
        return {taicpu::create_with_constant(op, 3), {0x03}};
      case wim_heap_type:
        return {taicpu::create_plain(op),
                {op == a_ref_null_funcref ? uint8_t{0x70} : uint8_t{0x6F}}};
      default:
        return {taicpu::create_plain(op), {}};
    }
  }

  // Both passes over one instruction: the bytes written.
  tbytes encode(taicpu& instruction) {
    const uint32_t start = section->Size;
    const int32_t size = instruction.encoded_size(data.get());
    instruction.encode(data.get());
    EXPECT_EQ(section->Size - start, static_cast<uint32_t>(size));
    const tbytes all = bytes_of(*section->data);
    return tbytes(all.begin() + start, all.end());
  }

  // The instruction decodes alone in a body, with the operands of its
  // immediate kind and as the opcode of the row.
  static void expect_decoded(const tbytes& instruction, TWasmOpPrefix prefix, uint8_t code,
                             TWasmImmediate kind) {
    const tbytes body = body_around(instruction, kind);
    tkindrecorder recorder;
    TWasmByteCursor at(body.data(), 0, body.size());
    EXPECT_EQ(decode_wasm_body(at, recorder), wbf_none);
    std::string words = recorder.trace;
    if (instruction[0] == 0x18 && words.starts_with("block")) words = words.substr(6);
    EXPECT_EQ(words, decoded_words.at(kind));
    if (instruction[0] != 0x0B && kind != wim_block_type && kind != wim_try_table &&
        instruction[0] != 0x18) {
      // The instruction is followed by the function's end only.
      TWasmByteCursor again(body.data(), 0, body.size() - 1);
      tkindrecorder first;
      EXPECT_EQ(decode_wasm_body(again, first), wbf_missing_end);
      EXPECT_EQ(first.last_opcode, prefix == wop_plain ? code : wasm_prefix_byte(prefix));
      EXPECT_EQ(first.last_sub_opcode, prefix == wop_plain ? 0u : code);
    }
  }

  tsavedglobal<ttargetswitches> saved_switches;
  std::unique_ptr<TAsmData> asm_data{asm_data_class->create(ctor_asmdata_create{}, "test")};
  tsavedglobal<TAsmData*> saved_data;
  std::unique_ptr<TWasmObjData> data{static_cast<TWasmObjData*>(
      wasm_obj_data_class.create(ctor_objdata_create{}, std::string("test.o")))};
  TObjSection* section = nullptr;
  TAsmSymbol* function = nullptr;
  TAsmSymbol* global = nullptr;
  TAsmSymbol* tag = nullptr;
};

TEST_F(WasmOpcodeTableTest, EveryRowEncodesAndDecodesAsItSays) {
  for (int32_t n = 0; n < asm_op_count; ++n) {
    const auto op = static_cast<TAsmOp>(n);
    const TWasmOpInfo& row = wasm_opcode_info[op];
    SCOPED_TRACE(opcode_text_names[op]);
    auto [made, immediates] = sample(op);
    std::unique_ptr<taicpu> instruction(made);
    if (!row.encoded) {
      expect_internal_error(ie_wasm_unencodable_size,
                            [&] { instruction->encoded_size(data.get()); });
      if (row.prefix == wop_none || row.prefix == wop_clause) continue;
      immediates = sample_immediates.at(row.immediate);
    }
    tbytes expected = opcode_bytes(row.prefix, row.code);
    expected.insert(expected.end(), immediates.begin(), immediates.end());
    if (row.encoded) {
      EXPECT_EQ(encode(*instruction), expected);
    }
    expect_decoded(expected, row.prefix, row.code, row.immediate);
  }
}

TEST_F(WasmOpcodeTableTest, TheReaderOnlyOpcodesDecodeAsTheySay) {
  struct trow {
    TWasmOpPrefix prefix;
    uint8_t code;
    TWasmImmediate immediate;
  };
  const std::vector<trow> rows = {
#define ZEK_TEST_READER_ROW(name, prefix, code, immediate) {prefix, code, immediate},
      ZEK_WASM_READER_OPCODES(ZEK_TEST_READER_ROW)
#undef ZEK_TEST_READER_ROW
  };
  for (const trow& row : rows) {
    SCOPED_TRACE(row.code);
    tbytes bytes = opcode_bytes(row.prefix, row.code);
    const tbytes& immediates = sample_immediates.at(row.immediate);
    bytes.insert(bytes.end(), immediates.begin(), immediates.end());
    expect_decoded(bytes, row.prefix, row.code, row.immediate);
    // No row of the compiler's opcodes has the same number.
    for (int32_t n = 0; n < asm_op_count; ++n)
      EXPECT_FALSE(wasm_opcode_info[n].prefix == row.prefix && wasm_opcode_info[n].code == row.code)
          << opcode_text_names[n];
  }
}

// Two rows share an opcode only where the binary format has one
// instruction for two of the compiler's: the ends of every construct,
// throw in both exception forms, and ref.null of either heap type.
TEST(WasmOpcodeTable, OnlyTheKnownRowsShareTheirOpcode) {
  std::map<std::pair<int32_t, int32_t>, std::vector<std::string>> users;
  for (int32_t n = 0; n < asm_op_count; ++n) {
    const TWasmOpInfo& row = wasm_opcode_info[n];
    if (row.prefix == wop_none) continue;
    users[{row.prefix, row.code}].push_back(std::string(opcode_text_names[n]));
  }
  std::vector<std::string> shared;
  for (const auto& [number, names] : users)
    if (names.size() > 1)
      for (const std::string& name : names) shared.push_back(name);
  const std::vector<std::string> expected = {
      "throw",   "throw",         "end_block",     "end_loop",       "end_if",
      "end_function", "end_try", "end_try_table", "ref.null_func", "ref.null_extern"};
  EXPECT_EQ(shared, expected);
}

class WasmOpcodeEffectTest : public WasmOpcodeTableTest {};

// A row with a fixed effect pops its parameters (the top one last in the
// row) and pushes its results; every other row the validator checks by
// hand or refuses.
TEST_F(WasmOpcodeEffectTest, TheValidatorAppliesEachRowsStackEffect) {
  for (int32_t n = 0; n < asm_op_count; ++n) {
    const auto op = static_cast<TAsmOp>(n);
    const TWasmStackEffect& effect = wasm_opcode_info[op].effect;
    SCOPED_TRACE(opcode_text_names[op]);
    std::unique_ptr<taicpu> instruction(sample(op).first);
    TWasmValidationStacks stacks([](int32_t) { return wbt_i32; }, nullptr);
    if (effect.kind == wek_unsupported) {
      expect_internal_error(ie_wasmvalid_unsupported, [&] { stacks.validate(*instruction); });
      continue;
    }
    if (effect.kind != wek_fixed) continue;
    for (int32_t i = 0; i < effect.param_count; ++i) stacks.push_val(effect.params[i]);
    stacks.validate(*instruction);
    ASSERT_EQ(stacks.value_stack->count(), effect.result_count);
    if (effect.result_count != 0) {
      EXPECT_EQ(stacks.value_stack->item_from_top(0), effect.result);
    }
    if (effect.param_count == 0) continue;
    // The parameter below the top is looked at too: a wrong one fails.
    TWasmValidationStacks wrong([](int32_t) { return wbt_i32; }, nullptr);
    for (int32_t i = 0; i < effect.param_count; ++i)
      wrong.push_val(i == 0 && effect.params[0] != wbt_f64 ? wbt_f64
                     : i == 0                                ? wbt_i32
                                                             : effect.params[i]);
    expect_internal_error(ie_wasmvalid_type_mismatch, [&] { wrong.validate(*instruction); });
  }
}

}  // namespace
