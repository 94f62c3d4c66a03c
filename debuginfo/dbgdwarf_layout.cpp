// The fixed facts of the DWARF type entries.

#include "debuginfo/dbgdwarf_layout.h"

#include "debuginfo/dwarfconst.h"
#include "symbols/symdef_ord.h"

// Supplies the fixed parts of DWARF type entries as functions of their arguments, with no shared
// state. A switch gives name, encoding and size for ordinal kinds, arithmetic picks an ordinal
// kind for a range and places a bit field, and byte vectors hold the bound and data location
// expressions. The operands of DW_OP_bra and DW_OP_skip in those vectors are byte distances
// counted from behind the operand, low byte first, so adding or removing an opcode inside a branch
// means recounting them.
bool dwarf_fixed_ordinal_info(tordtype kind, tdwarf_base_type_info& info) {
  switch (kind) {
    case uvoid: info = {"Void", DW_ATE_unsigned, 0}; return true;
    case u64bit: info = {"QWord", DW_ATE_unsigned, 8}; return true;
    case u128bit: info = {"Int128", DW_ATE_unsigned, 16}; return true;
    case s64bit: info = {"Int64", DW_ATE_signed, 8}; return true;
    case s128bit: info = {"Int128", DW_ATE_signed, 16}; return true;
    case pasbool1: info = {"Boolean", DW_ATE_boolean, 1}; return true;
    case pasbool8: info = {"Boolean8", DW_ATE_boolean, 1}; return true;
    case pasbool16: info = {"Boolean16", DW_ATE_boolean, 2}; return true;
    case pasbool32: info = {"Boolean32", DW_ATE_boolean, 4}; return true;
    case pasbool64: info = {"Boolean64", DW_ATE_boolean, 8}; return true;
    case bool8bit: info = {"ByteBool", DW_ATE_boolean, 1}; return true;
    case bool16bit: info = {"WordBool", DW_ATE_boolean, 2}; return true;
    case bool32bit: info = {"LongBool", DW_ATE_boolean, 4}; return true;
    case bool64bit: info = {"QWordBool", DW_ATE_boolean, 8}; return true;
    case uchar: info = {"Char", DW_ATE_unsigned_char, 1}; return true;
    case uwidechar: info = {"WideChar", DW_ATE_unsigned_char, 2}; return true;
    case scurrency: info = {"Currency", DW_ATE_signed, 8}; return true;
    default: return false;
  }
}

// With low_negative the bounds must both fit the signed kind: -1..200 fails the s8bit test because
// 200 is above 127, and gives s16bit. Without it low is not looked at.
tordtype dwarf_ordinal_kind_for_range(int64_t low, uint64_t high, bool low_negative) {
  if (!low_negative) {
    if (high <= 0xffu) return u8bit;
    if (high <= 0xffffu) return u16bit;
    if (high <= 0xffffffffu) return u32bit;
    return u64bit;
  }
  // Brings back a negative high bound passed as its two's complement bits, so -5..-1 compares as h
  // = -1 and gives s8bit.
  const int64_t h = static_cast<int64_t>(high);
  if (low >= -128 && h <= 127) return s8bit;
  if (low >= -32768 && h <= 32767) return s16bit;
  if (low >= INT32_MIN && h <= INT32_MAX) return s32bit;
  return s64bit;
}

// Bit offset 37, size 3, type size 1 and no extra offset give a 4-byte unit at byte 4 and bit
// offset 32 - 5 - 3 = 24.
tdwarf_bit_field dwarf_bit_field_layout(int64_t field_bit_offset, int64_t bit_size,
                                        int64_t type_size, int64_t extra_offset) {
  tdwarf_bit_field result;
  result.unit_size = type_size < 4 ? 4 : type_size;
  const int64_t unit_bits = result.unit_size * 8;
  result.byte_offset = (field_bit_offset / unit_bits) * result.unit_size + extra_offset;
  // The targets are little-endian: DWARF 2 counts from the top of the unit.
  result.bit_offset = unit_bits - field_bit_offset % unit_bits - bit_size;
  return result;
}

// For nil the branch is not taken, -1 is pushed and the skip of 3 jumps over literal, minus and
// deref to the final nop. Otherwise the branch of 5 passes DW_OP_const1s, its operand and the
// 3-byte skip.
std::vector<uint8_t> dwarf_dynamic_array_upper_bound(int32_t pointer_size) {
  return {DW_OP_push_object_address,
          DW_OP_deref,
          DW_OP_dup,
          DW_OP_bra, 5, 0,
          DW_OP_const1s, 0xff,
          DW_OP_skip, 3, 0,
          static_cast<uint8_t>(DW_OP_lit0 + pointer_size),
          DW_OP_minus,
          DW_OP_deref,
          DW_OP_nop};
}

// DW_OP_lit0 is one byte shorter than DW_OP_const1s with its operand, hence a branch of 4 here.
std::vector<uint8_t> dwarf_pointer_string_upper_bound(int32_t pointer_size) {
  return {DW_OP_push_object_address,
          DW_OP_deref,
          DW_OP_dup,
          DW_OP_bra, 4, 0,
          DW_OP_lit0,
          DW_OP_skip, 3, 0,
          static_cast<uint8_t>(DW_OP_lit0 + pointer_size),
          DW_OP_minus,
          DW_OP_deref,
          DW_OP_nop};
}

// The skip is 6 because the non-nil path is six bytes long. Its shift right by one turns the byte
// count into 2-byte characters: 10 bytes give 5.
std::vector<uint8_t> dwarf_winlike_widestring_upper_bound() {
  return {DW_OP_push_object_address,
          DW_OP_deref,
          DW_OP_dup,
          DW_OP_bra, 4, 0,
          DW_OP_lit0,
          DW_OP_skip, 6, 0,
          static_cast<uint8_t>(DW_OP_lit0 + 4),
          DW_OP_minus,
          DW_OP_deref_size, 4,
          static_cast<uint8_t>(DW_OP_lit0 + 1),
          DW_OP_shr,
          DW_OP_nop};
}

std::vector<uint8_t> dwarf_counted_string_upper_bound(int32_t length_size) {
  return {DW_OP_push_object_address, DW_OP_deref_size, static_cast<uint8_t>(length_size)};
}

// A length size of 1 yields the variable's address plus 1, the first character.
std::vector<uint8_t> dwarf_string_data_location(int32_t length_size) {
  if (length_size == 0) return {DW_OP_push_object_address, DW_OP_deref};
  return {DW_OP_push_object_address, static_cast<uint8_t>(DW_OP_lit0 + length_size), DW_OP_plus};
}

// Seven bits go into each byte: 0 and 127 take one byte, 128 takes two.
int32_t dwarf_uleb128_size(uint64_t value) {
  int32_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}
