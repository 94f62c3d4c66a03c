/*
 * Holds the text and register tables of the target and the lookups over them. Both text tables are
 * expanded from the one opcode list, so an opcode indexes either directly, and the alignment is
 * read out of the current text name rather than kept in a table. Register questions go through a
 * search by number or get one fixed answer.
 */
#include "wasm/cpubase.h"

#include "base/verbose.h"

namespace {

constexpr std::string_view older_text(const char* legacy, const char* text) {
  return legacy != nullptr ? legacy : text;
}

}  // namespace

const op2strtable opcode_text_names = {
#define ZEK_WASM_TEXT_ROW(name, text, ...) std::string_view(text),
    ZEK_WASM_OPCODES(ZEK_WASM_TEXT_ROW)
#undef ZEK_WASM_TEXT_ROW
};

const op2strtable legacy_opcode_text_names = {
#define ZEK_WASM_LEGACY_ROW(name, text, legacy, ...) older_text(legacy, text),
    ZEK_WASM_OPCODES(ZEK_WASM_LEGACY_ROW)
#undef ZEK_WASM_LEGACY_ROW
};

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
  // Must come before the name is read: "memory.grow 0" holds none of the prefixes and would
  // otherwise fall through to the last line and give 3.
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
  // "i64.load32_s" gives 2 by its digits although it is an i64 access. "i64.atomic.rmw.add" has no
  // digits after "rmw", so the type at the start of the name decides and gives 3.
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
  // Finds the first position whose number is not below the wanted one. For 0x01000003 low goes
  // from 0 to 3 to 4, where it meets high.
  while (low != high) {
    const int32_t middle = (low + high) / 2;
    if (number_at(middle) < wanted)
      low = middle + 1;
    else
      high = middle;
  }
  // The search ends on some entry even for an unknown register, so equality is tested last.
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
