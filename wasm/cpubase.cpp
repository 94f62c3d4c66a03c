#include "wasm/cpubase.h"

#include "base/verbose.h"

// clang-format off
const op2strtable opcode_text_names = {
    // 0
    "<none>",
    // 1-15
    "block", "loop", "br", "br_if", "br_table", "if", "else", "end_block", "end_loop", "end_if",
    "end_function", "return", "unreachable", "nop", "drop",
    // 16-19
    "i32.const", "i64.const", "f32.const", "f64.const",
    // 20-24
    "local.get", "local.set", "local.tee", "global.get", "global.set",
    // 25
    "select",
    // 26-27
    "call", "call_indirect",
    // 28-57
    "i32.add", "i64.add", "i32.sub", "i64.sub", "i32.mul", "i64.mul", "i32.div_s", "i64.div_s",
    "i32.div_u", "i64.div_u", "i32.rem_s", "i64.rem_s", "i32.rem_u", "i64.rem_u", "i32.and",
    "i64.and", "i32.or", "i64.or", "i32.xor", "i64.xor", "i32.shl", "i64.shl", "i32.shr_s",
    "i64.shr_s", "i32.shr_u", "i64.shr_u", "i32.rotl", "i64.rotl", "i32.rotr", "i64.rotr",
    // 58-63
    "i32.clz", "i64.clz", "i32.ctz", "i64.ctz", "i32.popcnt", "i64.popcnt",
    // 64-65
    "i32.eqz", "i64.eqz",
    // 66-93
    "f32.add", "f64.add", "f32.sub", "f64.sub", "f32.mul", "f64.mul", "f32.div", "f64.div",
    "f32.sqrt", "f64.sqrt", "f32.min", "f64.min", "f32.max", "f64.max", "f32.ceil", "f64.ceil",
    "f32.floor", "f64.floor", "f32.trunc", "f64.trunc", "f32.nearest", "f64.nearest", "f32.abs",
    "f64.abs", "f32.neg", "f64.neg", "f32.copysign", "f64.copysign",
    // 94-113
    "i32.eq", "i64.eq", "i32.ne", "i64.ne", "i32.lt_s", "i64.lt_s", "i32.lt_u", "i64.lt_u",
    "i32.le_s", "i64.le_s", "i32.le_u", "i64.le_u", "i32.gt_s", "i64.gt_s", "i32.gt_u",
    "i64.gt_u", "i32.ge_s", "i64.ge_s", "i32.ge_u", "i64.ge_u",
    // 114-125
    "f32.eq", "f64.eq", "f32.ne", "f64.ne", "f32.lt", "f64.lt", "f32.le", "f64.le", "f32.gt",
    "f64.gt", "f32.ge", "f64.ge",
    // 126-155
    "i32.wrap_i64", "i64.extend_i32_s", "i64.extend_i32_u", "i32.extend8_s", "i32.extend16_s",
    "i64.extend8_s", "i64.extend16_s", "i64.extend32_s", "i32.trunc_f32_s", "i32.trunc_f64_s",
    "i64.trunc_f32_s", "i64.trunc_f64_s", "i32.trunc_f32_u", "i32.trunc_f64_u",
    "i64.trunc_f32_u", "i64.trunc_f64_u", "f32.demote_f64", "f64.promote_f32",
    "f32.convert_i32_s", "f32.convert_i64_s", "f64.convert_i32_s", "f64.convert_i64_s",
    "f32.convert_i32_u", "f32.convert_i64_u", "f64.convert_i32_u", "f64.convert_i64_u",
    "i32.reinterpret_f32", "i64.reinterpret_f64", "f32.reinterpret_i32", "f64.reinterpret_i64",
    // 156-178
    "i32.load", "i64.load", "f32.load", "f64.load", "i32.store", "i64.store", "f32.store",
    "f64.store", "i32.load8_s", "i32.load16_s", "i64.load8_s", "i64.load16_s", "i64.load32_s",
    "i32.load8_u", "i32.load16_u", "i64.load8_u", "i64.load16_u", "i64.load32_u", "i32.store8",
    "i32.store16", "i64.store8", "i64.store16", "i64.store32",
    // 179-184
    "memory.grow 0", "memory.size 0", "memory.copy 0,0", "memory.fill 0", "memory.init",
    "data.drop",
    // 185-188
    "ref.null_func", "ref.null_extern", "ref.is_null", "ref.func",
    // 189-196
    "table.get", "table.set", "table.size", "table.grow", "table.fill", "table.copy",
    "table.init", "elem.drop",
    // 197-204
    "i32.trunc_sat_f32_s", "i32.trunc_sat_f32_u", "i32.trunc_sat_f64_s", "i32.trunc_sat_f64_u",
    "i64.trunc_sat_f32_s", "i64.trunc_sat_f32_u", "i64.trunc_sat_f64_s", "i64.trunc_sat_f64_u",
    // 205-211
    "try", "catch", "catch_all", "delegate", "throw", "rethrow", "end_try",
    // 212-219
    "try_table", "catch", "catch_ref", "catch_all", "catch_all_ref", "throw", "throw_ref",
    "end_try_table",
    // 220-233
    "i32.atomic.load8_u", "i32.atomic.load16_u", "i32.atomic.load", "i64.atomic.load8_u",
    "i64.atomic.load16_u", "i64.atomic.load32_u", "i64.atomic.load", "i32.atomic.store8",
    "i32.atomic.store16", "i32.atomic.store", "i64.atomic.store8", "i64.atomic.store16",
    "i64.atomic.store32", "i64.atomic.store",
    // 234-282
    "i32.atomic.rmw8.add_u", "i32.atomic.rmw16.add_u", "i32.atomic.rmw.add",
    "i64.atomic.rmw8.add_u", "i64.atomic.rmw16.add_u", "i64.atomic.rmw32.add_u",
    "i64.atomic.rmw.add", "i32.atomic.rmw8.sub_u", "i32.atomic.rmw16.sub_u",
    "i32.atomic.rmw.sub", "i64.atomic.rmw8.sub_u", "i64.atomic.rmw16.sub_u",
    "i64.atomic.rmw32.sub_u", "i64.atomic.rmw.sub", "i32.atomic.rmw8.and_u",
    "i32.atomic.rmw16.and_u", "i32.atomic.rmw.and", "i64.atomic.rmw8.and_u",
    "i64.atomic.rmw16.and_u", "i64.atomic.rmw32.and_u", "i64.atomic.rmw.and",
    "i32.atomic.rmw8.or_u", "i32.atomic.rmw16.or_u", "i32.atomic.rmw.or", "i64.atomic.rmw8.or_u",
    "i64.atomic.rmw16.or_u", "i64.atomic.rmw32.or_u", "i64.atomic.rmw.or",
    "i32.atomic.rmw8.xor_u", "i32.atomic.rmw16.xor_u", "i32.atomic.rmw.xor",
    "i64.atomic.rmw8.xor_u", "i64.atomic.rmw16.xor_u", "i64.atomic.rmw32.xor_u",
    "i64.atomic.rmw.xor", "i32.atomic.rmw8.xchg_u", "i32.atomic.rmw16.xchg_u",
    "i32.atomic.rmw.xchg", "i64.atomic.rmw8.xchg_u", "i64.atomic.rmw16.xchg_u",
    "i64.atomic.rmw32.xchg_u", "i64.atomic.rmw.xchg", "i32.atomic.rmw8.cmpxchg_u",
    "i32.atomic.rmw16.cmpxchg_u", "i32.atomic.rmw.cmpxchg", "i64.atomic.rmw8.cmpxchg_u",
    "i64.atomic.rmw16.cmpxchg_u", "i64.atomic.rmw32.cmpxchg_u", "i64.atomic.rmw.cmpxchg",
    // 283-286
    "memory.atomic.wait32", "memory.atomic.wait64", "memory.atomic.notify", "atomic.fence",
};

const op2strtable legacy_opcode_text_names = {
    // 0
    "<none>",
    // 1-15
    "block", "loop", "br", "br_if", "br_table", "if", "else", "end", "end", "end", "", "return",
    "unreachable", "nop", "drop",
    // 16-19
    "i32.const", "i64.const", "f32.const", "f64.const",
    // 20-24
    "local.get", "local.set", "local.tee", "global.get", "global.set",
    // 25
    "select",
    // 26-27
    "call", "call_indirect",
    // 28-57
    "i32.add", "i64.add", "i32.sub", "i64.sub", "i32.mul", "i64.mul", "i32.div_s", "i64.div_s",
    "i32.div_u", "i64.div_u", "i32.rem_s", "i64.rem_s", "i32.rem_u", "i64.rem_u", "i32.and",
    "i64.and", "i32.or", "i64.or", "i32.xor", "i64.xor", "i32.shl", "i64.shl", "i32.shr_s",
    "i64.shr_s", "i32.shr_u", "i64.shr_u", "i32.rotl", "i64.rotl", "i32.rotr", "i64.rotr",
    // 58-63
    "i32.clz", "i64.clz", "i32.ctz", "i64.ctz", "i32.popcnt", "i64.popcnt",
    // 64-65
    "i32.eqz", "i64.eqz",
    // 66-93
    "f32.add", "f64.add", "f32.sub", "f64.sub", "f32.mul", "f64.mul", "f32.div", "f64.div",
    "f32.sqrt", "f64.sqrt", "f32.min", "f64.min", "f32.max", "f64.max", "f32.ceil", "f64.ceil",
    "f32.floor", "f64.floor", "f32.trunc", "f64.trunc", "f32.nearest", "f64.nearest", "f32.abs",
    "f64.abs", "f32.neg", "f64.neg", "f32.copysign", "f64.copysign",
    // 94-113
    "i32.eq", "i64.eq", "i32.ne", "i64.ne", "i32.lt_s", "i64.lt_s", "i32.lt_u", "i64.lt_u",
    "i32.le_s", "i64.le_s", "i32.le_u", "i64.le_u", "i32.gt_s", "i64.gt_s", "i32.gt_u",
    "i64.gt_u", "i32.ge_s", "i64.ge_s", "i32.ge_u", "i64.ge_u",
    // 114-125
    "f32.eq", "f64.eq", "f32.ne", "f64.ne", "f32.lt", "f64.lt", "f32.le", "f64.le", "f32.gt",
    "f64.gt", "f32.ge", "f64.ge",
    // 126-155
    "i32.wrap/i64", "i64.extend_s/i32", "i64.extend_u/i32", "i32.extend_s/8", "i32.extend_s/16",
    "i64.extend_s/8", "i64.extend_s/16", "i64.extend_s/32", "i32.trunc_s/f32", "i32.trunc_s/f64",
    "i64.trunc_s/f32", "i64.trunc_s/f64", "i32.trunc_u/f32", "i32.trunc_u/f64",
    "i64.trunc_u/f32", "i64.trunc_u/f64", "f32.demote/f64", "f64.promote/f32",
    "f32.convert_s/i32", "f32.convert_s/i64", "f64.convert_s/i32", "f64.convert_s/i64",
    "f32.convert_u/i32", "f32.convert_u/i64", "f64.convert_u/i32", "f64.convert_u/i64",
    "i32.reinterpret/f32", "i64.reinterpret/f64", "f32.reinterpret/i32", "f64.reinterpret/i64",
    // 156-178
    "i32.load", "i64.load", "f32.load", "f64.load", "i32.store", "i64.store", "f32.store",
    "f64.store", "i32.load8_s", "i32.load16_s", "i64.load8_s", "i64.load16_s", "i64.load32_s",
    "i32.load8_u", "i32.load16_u", "i64.load8_u", "i64.load16_u", "i64.load32_u", "i32.store8",
    "i32.store16", "i64.store8", "i64.store16", "i64.store32",
    // 179-184
    "grow_memory", "current_memory", "memory.copy", "memory.fill", "memory.init", "data.drop",
    // 185-188
    "ref.null_func", "ref.null_extern", "ref.is_null", "ref.func",
    // 189-196
    "table.get", "table.set", "table.size", "table.grow", "table.fill", "table.copy",
    "table.init", "elem.drop",
    // 197-204
    "i32.trunc_sat_f32_s", "i32.trunc_sat_f32_u", "i32.trunc_sat_f64_s", "i32.trunc_sat_f64_u",
    "i64.trunc_sat_f32_s", "i64.trunc_sat_f32_u", "i64.trunc_sat_f64_s", "i64.trunc_sat_f64_u",
    // 205-211
    "try", "catch", "catch_all", "delegate", "throw", "rethrow", "end",
    // 212-219
    "try_table", "catch", "catch_ref", "catch_all", "catch_all_ref", "throw", "throw_ref", "end",
    // 220-233
    "i32.atomic.load8_u", "i32.atomic.load16_u", "i32.atomic.load", "i64.atomic.load8_u",
    "i64.atomic.load16_u", "i64.atomic.load32_u", "i64.atomic.load", "i32.atomic.store8",
    "i32.atomic.store16", "i32.atomic.store", "i64.atomic.store8", "i64.atomic.store16",
    "i64.atomic.store32", "i64.atomic.store",
    // 234-282
    "i32.atomic.rmw8.add_u", "i32.atomic.rmw16.add_u", "i32.atomic.rmw.add",
    "i64.atomic.rmw8.add_u", "i64.atomic.rmw16.add_u", "i64.atomic.rmw32.add_u",
    "i64.atomic.rmw.add", "i32.atomic.rmw8.sub_u", "i32.atomic.rmw16.sub_u",
    "i32.atomic.rmw.sub", "i64.atomic.rmw8.sub_u", "i64.atomic.rmw16.sub_u",
    "i64.atomic.rmw32.sub_u", "i64.atomic.rmw.sub", "i32.atomic.rmw8.and_u",
    "i32.atomic.rmw16.and_u", "i32.atomic.rmw.and", "i64.atomic.rmw8.and_u",
    "i64.atomic.rmw16.and_u", "i64.atomic.rmw32.and_u", "i64.atomic.rmw.and",
    "i32.atomic.rmw8.or_u", "i32.atomic.rmw16.or_u", "i32.atomic.rmw.or", "i64.atomic.rmw8.or_u",
    "i64.atomic.rmw16.or_u", "i64.atomic.rmw32.or_u", "i64.atomic.rmw.or",
    "i32.atomic.rmw8.xor_u", "i32.atomic.rmw16.xor_u", "i32.atomic.rmw.xor",
    "i64.atomic.rmw8.xor_u", "i64.atomic.rmw16.xor_u", "i64.atomic.rmw32.xor_u",
    "i64.atomic.rmw.xor", "i32.atomic.rmw8.xchg_u", "i32.atomic.rmw16.xchg_u",
    "i32.atomic.rmw.xchg", "i64.atomic.rmw8.xchg_u", "i64.atomic.rmw16.xchg_u",
    "i64.atomic.rmw32.xchg_u", "i64.atomic.rmw.xchg", "i32.atomic.rmw8.cmpxchg_u",
    "i32.atomic.rmw16.cmpxchg_u", "i32.atomic.rmw.cmpxchg", "i64.atomic.rmw8.cmpxchg_u",
    "i64.atomic.rmw16.cmpxchg_u", "i64.atomic.rmw32.cmpxchg_u", "i64.atomic.rmw.cmpxchg",
    // 283-286
    "memory.atomic.wait32", "memory.atomic.wait64", "memory.atomic.notify", "atomic.fence",
};
// clang-format on

namespace {

// The width given by the digits after `prefix` in the name ("load8_u",
// "rmw16.", "store32"): 0, 1 or 2; -1 when the prefix is absent or no
// width follows it.
int32_t width_after(std::string_view name, std::string_view prefix) {
  const size_t at = name.find(prefix);
  if (at == std::string_view::npos) return -1;
  const std::string_view rest = name.substr(at + prefix.size());
  if (rest.starts_with("8")) return 0;
  if (rest.starts_with("16")) return 1;
  if (rest.starts_with("32")) return 2;
  return -1;
}

}  // namespace

int32_t natural_alignment_log2(TAsmOp op) {
  const bool plain_access = op >= a_i32_load && op <= a_i64_store32;
  const bool atomic_access = op >= a_i32_atomic_load8_u && op <= a_memory_atomic_notify;
  if (!plain_access && !atomic_access) report_internal_error(ie_wasm_no_natural_alignment);
  switch (op) {
    case a_memory_atomic_wait32:
    case a_memory_atomic_notify:
      return 2;
    case a_memory_atomic_wait64:
      return 3;
    default:
      break;
  }
  const std::string_view name = opcode_text_names[op];
  for (const std::string_view prefix : {"load", "store", "rmw"}) {
    const int32_t width = width_after(name, prefix);
    if (width >= 0) return width;
  }
  return name.starts_with("i32") || name.starts_with("f32") ? 2 : 3;
}

// ---------------------------------------------------------------------------
// Registers

const TWasmRegisterTable wasm_register_table = {
    {NR_NO, make_register(R_INTREGISTER, R_SUBNONE, 0), NR_LOCAL_STACK_POINTER_REG,
     make_register(R_INTREGISTER, R_SUBNONE, 2), NR_FRAME_POINTER_REG},
    {"INVALID", "evalstacktopptr", "localsstackptr", "evalstacktop", "localframeptr"},
    {0, 1, 2, 3, 4},
    {0, 3, 1, 4, 2},
};

int32_t register_index_of_number(TRegister reg) {
  const auto number_at = [](int32_t position) {
    return static_cast<uint32_t>(
        wasm_register_table.numbers[wasm_register_table.by_number[position]]);
  };
  const auto wanted = static_cast<uint32_t>(reg);
  int32_t low = 0;
  int32_t high = wasm_register_entry_count - 1;
  while (low != high) {
    const int32_t middle = (low + high) / 2;
    if (number_at(middle) < wanted)
      low = middle + 1;
    else
      high = middle;
  }
  return number_at(low) == wanted ? wasm_register_table.by_number[low] : 0;
}

std::string wasm_register_name(TRegister reg) {
  const int32_t index = register_index_of_number(reg);
  if (index == 0) return register_to_generic_text(reg);
  return std::string(wasm_register_table.names[index]);
}

std::string register_assembler_name(TRegister reg) { return register_to_generic_text(reg); }

TCgSize operand_size_of_register(TRegister) { return OS_NO; }

TSubRegister subregister_for_size(TRegisterType, TCgSize) { return R_SUBNONE; }

TRegister register_from_name(const std::string&) { return NR_NO; }

int32_t debug_register_number(TRegister) {
  report_internal_error(ie_wasm_no_debug_register_numbers);
}

int32_t debug_register_number_or_none(TRegister) { return -1; }

int32_t exception_data_register(int32_t) { return -1; }
