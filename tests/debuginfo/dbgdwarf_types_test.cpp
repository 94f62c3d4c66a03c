// The fixed facts of the DWARF type entries: the base types of the ordinal
// kinds, bit-field placement, and the location expressions of dynamic
// arrays and strings, run on a small evaluator of DWARF expressions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debuginfo/dbgdwarf_layout.h"
#include "debuginfo/dwarfconst.h"
#include "symbols/symdef_ord.h"

namespace {

// One row of the expected base types. The name is compared character by character and the size is
// in bytes.
struct ordinal_case {
  tordtype kind;
  const char* name;
  int32_t encoding;
  int32_t size;
};

TEST(DwarfTypes, FixedOrdinalKindsGiveTheirBaseType) {
  const ordinal_case cases[] = {
      {uvoid, "Void", DW_ATE_unsigned, 0},
      {u64bit, "QWord", DW_ATE_unsigned, 8},
      {s64bit, "Int64", DW_ATE_signed, 8},
      {u128bit, "Int128", DW_ATE_unsigned, 16},
      {s128bit, "Int128", DW_ATE_signed, 16},
      {pasbool1, "Boolean", DW_ATE_boolean, 1},
      {pasbool8, "Boolean8", DW_ATE_boolean, 1},
      {pasbool16, "Boolean16", DW_ATE_boolean, 2},
      {pasbool32, "Boolean32", DW_ATE_boolean, 4},
      {pasbool64, "Boolean64", DW_ATE_boolean, 8},
      {bool8bit, "ByteBool", DW_ATE_boolean, 1},
      {bool16bit, "WordBool", DW_ATE_boolean, 2},
      {bool32bit, "LongBool", DW_ATE_boolean, 4},
      {bool64bit, "QWordBool", DW_ATE_boolean, 8},
      {uchar, "Char", DW_ATE_unsigned_char, 1},
      {uwidechar, "WideChar", DW_ATE_unsigned_char, 2},
      {scurrency, "Currency", DW_ATE_signed, 8},
  };
  for (const ordinal_case& c : cases) {
    // A fresh, zeroed record per row keeps values left by the previous kind from satisfying the
    // checks.
    tdwarf_base_type_info info{};
    // A kind without a fixed entry ends the whole test here, while the checks below only record a
    // mismatch and let the loop go on.
    ASSERT_TRUE(dwarf_fixed_ordinal_info(c.kind, info)) << c.name;
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.encoding, c.encoding) << c.name;
    EXPECT_EQ(info.byte_size, c.size) << c.name;
  }
  // The 8-, 16- and 32-bit integers are written as ranges.
  for (tordtype kind : {u8bit, u16bit, u32bit, s8bit, s16bit, s32bit, customint}) {
    tdwarf_base_type_info info{};
    EXPECT_FALSE(dwarf_fixed_ordinal_info(kind, info)) << int(kind);
  }
}

TEST(DwarfTypes, CustomRangesMapToTheSmallestKindThatHoldsThem) {
  struct range_case {
    int64_t low;
    uint64_t high;
    bool negative;
    tordtype expected;
  };
  // The rows sit on both sides of each limit: 255 still fits u8bit and 256 needs u16bit. With a
  // negative low bound the signed limits count, so -1..32768 needs s32bit because s16bit ends at
  // 32767.
  const range_case cases[] = {
      {0, 255, false, u8bit},          {0, 256, false, u16bit},
      {0, 65535, false, u16bit},       {0, 0xffffffffu, false, u32bit},
      {0, 0x100000000u, false, u64bit}, {-128, 127, true, s8bit},
      {-129, 127, true, s16bit},       {-1, 32768, true, s32bit},
      {INT32_MIN, static_cast<uint64_t>(INT32_MAX), true, s32bit},
      {INT64_MIN, 0, true, s64bit},
  };
  for (const range_case& c : cases)
    EXPECT_EQ(dwarf_ordinal_kind_for_range(c.low, c.high, c.negative), c.expected)
        << c.low << ".." << c.high;
}

// The expected bit offset is the unit's bits, minus the position inside the unit, minus the
// field's width. Bit 70 with 10 bits in an 8-byte unit lies 6 bits into the second unit: byte
// offset 8 and 64 - 6 - 10 = 48. A 1-byte type still gets a 4-byte unit, so bit 5 with 3 bits
// gives 32 - 5 - 3 = 24.
TEST(DwarfTypes, BitFieldsAreCountedFromTheTopOfTheirUnit) {
  struct bit_case {
    int64_t bit_offset, bits, type_size, extra;
    int64_t unit, byte_offset, dwarf_bit_offset;
  };
  const bit_case cases[] = {
      // A 3-bit field at bit 5 of a bit-packed record.
      {5, 3, 1, 0, 4, 0, 24},
      {0, 1, 1, 0, 4, 0, 31},
      // The second 32-bit unit.
      {37, 3, 1, 0, 4, 4, 24},
      // A field of an 8-byte type uses an 8-byte unit.
      {70, 10, 8, 0, 8, 8, 48},
      // A property's extra offset moves the unit.
      {5, 3, 1, 12, 4, 12, 24},
  };
  for (const bit_case& c : cases) {
    const tdwarf_bit_field layout =
        dwarf_bit_field_layout(c.bit_offset, c.bits, c.type_size, c.extra);
    EXPECT_EQ(layout.unit_size, c.unit) << c.bit_offset;
    EXPECT_EQ(layout.byte_offset, c.byte_offset) << c.bit_offset;
    EXPECT_EQ(layout.bit_offset, c.dwarf_bit_offset) << c.bit_offset;
  }
}

// A DWARF expression evaluator for the operators the type entries use, over
// a little-endian 32-bit memory of a few words.  Answers the top of the
// stack, or nothing when the expression is malformed.
class expression_machine {
public:
  // Holds single bytes by address; an address that was never stored reads as zero.
  std::map<uint32_t, uint8_t> memory;
  // The address of the variable itself, not of the data it may point to. Set it before run, since
  // DW_OP_push_object_address pushes it.
  uint32_t object_address = 0;

  // Writes all four bytes, lowest first, so it fully replaces an earlier value: 0x208 at 0x100
  // becomes 08 02 00 00.
  void store32(uint32_t address, uint32_t value) {
    for (int i = 0; i < 4; ++i) memory[address + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void store8(uint32_t address, uint8_t value) { memory[address] = value; }

  // The stack starts empty on each call and memory is only read, so one machine can run several
  // expressions in turn. Values left below the top are ignored.
  std::optional<int64_t> run(const std::vector<uint8_t>& code) const {
    std::vector<int64_t> stack;
    size_t pc = 0;
    auto pop = [&](int64_t& value) {
      if (stack.empty()) return false;
      value = stack.back();
      stack.pop_back();
      return true;
    };
    // The bytes are zero-extended: four bytes of ff give 4294967295, not -1.
    auto load = [&](int64_t address, int size) {
      uint64_t value = 0;
      for (int i = 0; i < size; ++i) {
        auto it = memory.find(static_cast<uint32_t>(address + i));
        value |= static_cast<uint64_t>(it == memory.end() ? 0 : it->second) << (8 * i);
      }
      return static_cast<int64_t>(value);
    };
    // Branch distances are signed, so the bytes fd ff mean -3, a jump backwards.
    auto read16 = [&](size_t at) {
      return static_cast<int16_t>(code.at(at) | (code.at(at + 1) << 8));
    };
    while (pc < code.size()) {
      const uint8_t op = code[pc++];
      int64_t a = 0, b = 0;
      // The 32 literal operators carry their value in the opcode itself and have no operand byte.
      if (op >= DW_OP_lit0 && op <= DW_OP_lit0 + 31) {
        stack.push_back(op - DW_OP_lit0);
        continue;
      }
      switch (op) {
        case DW_OP_push_object_address: stack.push_back(object_address); break;
        case DW_OP_deref:
          if (!pop(a)) return std::nullopt;
          stack.push_back(load(a, 4));
          break;
        case DW_OP_deref_size:
          if (!pop(a) || pc >= code.size()) return std::nullopt;
          stack.push_back(load(a, code[pc++]));
          break;
        case DW_OP_dup:
          if (stack.empty()) return std::nullopt;
          stack.push_back(stack.back());
          break;
        case DW_OP_const1s:
          if (pc >= code.size()) return std::nullopt;
          // The operand is sign-extended, so the byte ff pushes -1.
          stack.push_back(static_cast<int8_t>(code[pc++]));
          break;
        case DW_OP_minus:
          // The top of the stack is the right operand, so b must be popped before a.
          if (!pop(b) || !pop(a)) return std::nullopt;
          // The difference wraps to 32 bits and keeps its sign, as in 0 - 1 = -1.
          stack.push_back(static_cast<int32_t>(a - b));
          break;
        case DW_OP_plus:
          if (!pop(b) || !pop(a)) return std::nullopt;
          stack.push_back(a + b);
          break;
        case DW_OP_shr:
          if (!pop(b) || !pop(a)) return std::nullopt;
          // The shift goes through an unsigned type to bring in zero bits from the left, even for
          // a negative value.
          stack.push_back(static_cast<int64_t>(static_cast<uint64_t>(a) >> b));
          break;
        case DW_OP_bra: {
          if (!pop(a)) return std::nullopt;
          const int16_t offset = read16(pc);
          // The distance counts from behind the two operand bytes, so they are stepped over
          // whether or not the branch is taken.
          pc += 2;
          if (a != 0) pc += offset;
          break;
        }
        case DW_OP_skip: {
          const int16_t offset = read16(pc);
          pc += 2 + offset;
          break;
        }
        case DW_OP_nop: break;
        default: return std::nullopt;
      }
      // A jump exactly to the end is a normal finish. A jump before the start wraps pc to a huge
      // value, so this one test catches both directions.
      if (pc > code.size()) return std::nullopt;
    }
    if (stack.empty()) return std::nullopt;
    return stack.back();
  }
};

TEST(DwarfTypes, DynamicArrayUpperBoundIsTheStoredHighOrMinusOne) {
  const std::vector<uint8_t> code = dwarf_dynamic_array_upper_bound(4);
  ASSERT_EQ(code.size(), 15u);
  expression_machine machine;
  machine.object_address = 0x100;
  // An empty (nil) array.
  machine.store32(0x100, 0);
  // An empty optional equals no number, so a malformed expression fails this check too.
  EXPECT_EQ(machine.run(code), -1);
  // Data at 0x208 with the high index 9 stored before it.
  machine.store32(0x100, 0x208);
  // The pointer 0x208 minus 4 gives 0x204, where the high index lies.
  machine.store32(0x204, 9);
  EXPECT_EQ(machine.run(code), 9);
}

// A nil string gives 0 where a nil array gives -1, as the bound here is the length itself. The
// pointer 0x310 leads to the length at 0x30c.
TEST(DwarfTypes, PointerStringUpperBoundIsTheStoredLengthOrZero) {
  const std::vector<uint8_t> code = dwarf_pointer_string_upper_bound(4);
  ASSERT_EQ(code.size(), 14u);
  expression_machine machine;
  machine.object_address = 0x40;
  machine.store32(0x40, 0);
  EXPECT_EQ(machine.run(code), 0);
  machine.store32(0x40, 0x310);
  machine.store32(0x30c, 5);
  EXPECT_EQ(machine.run(code), 5);

  // The byte count of a Windows-like wide string, halved.
  const std::vector<uint8_t> wide = dwarf_winlike_widestring_upper_bound();
  ASSERT_EQ(wide.size(), 17u);
  // The variable still points to 0x310, so only the count changes: 14 bytes shifted right by one
  // give 7 characters.
  machine.store32(0x30c, 14);
  EXPECT_EQ(machine.run(wide), 7);
  machine.store32(0x40, 0);
  EXPECT_EQ(machine.run(wide), 0);
}

TEST(DwarfTypes, CountedStringsReadTheirLengthPrefix) {
  expression_machine machine;
  machine.object_address = 0x80;
  machine.store8(0x80, 3);
  EXPECT_EQ(machine.run(dwarf_counted_string_upper_bound(1)), 3);
  // 70000 needs more than 16 bits: a read of only two bytes would give 4464. The store also
  // replaces the one-byte length 3.
  machine.store32(0x80, 70000);
  EXPECT_EQ(machine.run(dwarf_counted_string_upper_bound(4)), 70000);
  // The characters start behind the prefix, or at the stored pointer.
  EXPECT_EQ(machine.run(dwarf_string_data_location(1)), 0x81);
  EXPECT_EQ(machine.run(dwarf_string_data_location(4)), 0x84);
  // With a prefix size of 0 the result is the pointer stored in the variable, not an address
  // computed from the variable's own.
  machine.store32(0x80, 0x500);
  EXPECT_EQ(machine.run(dwarf_string_data_location(0)), 0x500);
}

TEST(DwarfTypes, Uleb128Sizes) {
  // Each byte carries 7 bits, so the size grows at 128 and 16384. The 32 bits of 0xffffffff need
  // five bytes, as four hold only 28.
  const std::pair<uint64_t, int32_t> cases[] = {
      {0, 1}, {127, 1}, {128, 2}, {16383, 2}, {16384, 3}, {0xffffffffu, 5}};
  for (const auto& [value, size] : cases) EXPECT_EQ(dwarf_uleb128_size(value), size) << value;
}

}  // namespace
