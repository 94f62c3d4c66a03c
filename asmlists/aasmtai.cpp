#include "asmlists/aasmtai.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "base/verbose.h"

TLinkedListItem* tai::make_copy() const { return new tai(*this); }

tailineinfo::tailineinfo(taitype item_kind)
    : tai(item_kind), source_position(current_source_position) {}
TLinkedListItem* tailineinfo::make_copy() const { return new tailineinfo(*this); }

TLinkedListItem* tai_force_line::make_copy() const { return new tai_force_line(*this); }

TLinkedListItem* tai_marker::make_copy() const { return new tai_marker(*this); }

// ---------------------------------------------------------------------------
// Register notes

tai_regalloc::tai_regalloc(TRegister reg, TRegAllocType how, tai* instruction_item)
    : tai(ait_regalloc), register_(reg), action(how), instruction(instruction_item) {}

tai_regalloc* tai_regalloc::create_allocation(TRegister reg, tai* instruction_item) {
  if (instruction_item != nullptr && instruction_item->kind != ait_instruction)
    report_internal_error(ie_regalloc_allocation_not_instruction);
  return new tai_regalloc(reg, ra_alloc, instruction_item);
}

tai_regalloc* tai_regalloc::create_release(TRegister reg, tai* instruction_item) {
  if (instruction_item != nullptr && instruction_item->kind != ait_instruction)
    report_internal_error(ie_regalloc_release_not_instruction);
  return new tai_regalloc(reg, ra_dealloc, instruction_item);
}

tai_regalloc* tai_regalloc::create_usage_mark(TRegister reg) {
  return new tai_regalloc(reg, ra_markused, nullptr);
}

TLinkedListItem* tai_regalloc::make_copy() const { return new tai_regalloc(*this); }

// ---------------------------------------------------------------------------
// Constants

tai_const::tai_const(taiconst_type constant_kind, int64_t constant_value)
    : tai(ait_const), value(constant_value), const_kind(constant_kind) {}

tai_const* tai_const::create_int8(uint8_t value) { return new tai_const(aitconst_8bit, value); }
tai_const* tai_const::create_int16(uint16_t value) { return new tai_const(aitconst_16bit, value); }
tai_const* tai_const::create_int32(int32_t value) { return new tai_const(aitconst_32bit, value); }
tai_const* tai_const::create_ptrsized_int(int32_t value) { return create_int32(value); }

namespace {

// The module's symbol of that name, declared as an external data symbol
// on first use; nil while no assembler data is current.
TAsmSymbol* reference_symbol_by_name(const std::string& name) {
  if (current_asm_data == nullptr) return nullptr;
  return current_asm_data->reference_symbol(name, AT_DATA);
}

}  // namespace

tai_const* tai_const::create_named_symbol_address(const std::string& name, int32_t offset) {
  auto* item = new tai_const(aitconst_32bit, offset);
  item->symbol = reference_symbol_by_name(name);
  item->symbol_name = name;
  item->symbol_offset = offset;
  return item;
}

TLinkedListItem* tai_const::make_copy() const { return new tai_const(*this); }

int32_t tai_const::byte_size() const {
  switch (const_kind) {
    case aitconst_64bit:
    case aitconst_64bit_unaligned:
    case aitconst_darwin_dwarf_delta64: return 8;
    case aitconst_32bit:
    case aitconst_32bit_unaligned:
    case aitconst_rva_symbol:
    case aitconst_secrel32_symbol:
    case aitconst_darwin_dwarf_delta32:
    case aitconst_farptr:
    case aitconst_got:
    case aitconst_gotoff_symbol:
    case aitconst_dtpoff:
    case aitconst_gottpoff:
    case aitconst_tpoff:
    case aitconst_tlsgd:
    case aitconst_tlsdesc: return 4;
    case aitconst_16bit:
    case aitconst_16bit_unaligned:
    case aitconst_half16bit:
    case aitconst_gs:
    case aitconst_seg:
    case aitconst_dgroup:
    case aitconst_fardataseg: return 2;
    case aitconst_8bit: return 1;
    default: return 0;
  }
}
