// The high-level code generator's bit fields on the recording target: the
// load unit of a field in memory, loads and stores with constant and
// run-time bit offsets, run on a small interpreter of the recorded lines,
// the store kinds of constants, fields in registers, and the internal
// errors.

#include <gtest/gtest.h>

#include "hlcgobj_fixture.h"

namespace {

using BitFieldTest = HighLevelGeneratorTest;
using lines_t = std::vector<std::string>;

// The 16 bytes at displacement 0 with `width` bits from bit `start`
// replaced by the value.
std::vector<uint8_t> with_field(std::vector<uint8_t> memory, int32_t start, int32_t width,
                                uint64_t value) {
  for (int32_t i = 0; i < width; ++i) {
    const int32_t bit = start + i;
    const uint8_t m = static_cast<uint8_t>(1u << (bit % 8));
    if ((value >> i) & 1)
      memory[bit / 8] |= m;
    else
      memory[bit / 8] &= static_cast<uint8_t>(~m);
  }
  return memory;
}

std::vector<uint8_t> pattern() {
  std::vector<uint8_t> memory(32);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
  return memory;
}

TEST_F(BitFieldTest, TheLoadUnitFollowsTheWidthAndTheFieldsEnd) {
  const TRegister index = ireg(40, R_SUBNONE);
  struct tcase {
    int32_t width, start;
    bool with_index;
    int64_t unit_bytes;
    bool two_units;
  } cases[] = {
      {3, 6, false, 2, false},   // bits 6..8 of a 2-byte unit
      {9, 7, false, 2, false},   // ends exactly at bit 16
      {10, 7, false, 2, true},   // 7 + 10 = 17 crosses into the next unit
      {1, 7, false, 1, false},   // one bit never takes two units
      {1, 0, true, 1, false},
      {8, 0, false, 1, false},
      {8, 1, false, 1, true},
      {6, 0, true, 2, true},     // a run-time offset may cross
      {11, 0, false, 4, false},
      {17, 15, false, 4, false},
      {30, 20, false, 4, true},
      {33, 0, false, 8, false},
      {64, 0, false, 8, false},
      {40, 30, false, 8, true},
  };
  for (const tcase& c : cases) {
    tdef* unit = nullptr;
    bool two = false;
    hlcg().subset_load_unit(in_memory(0, c.start, c.width, c.with_index ? index : NR_NO), unit,
                            two);
    EXPECT_EQ(unit->byte_size(), c.unit_bytes) << c.width << " at " << c.start;
    EXPECT_FALSE(def_is_signed(unit));
    EXPECT_EQ(two, c.two_units) << c.width << " at " << c.start;
  }
  tdef* unit = nullptr;
  bool two = false;
  expect_internal_error(2006081312, [&] { hlcg().subset_load_unit(in_memory(0, 0, 65), unit, two); });
}

TEST_F(BitFieldTest, ReadingUsesOneLoadPerUnit) {
  hlcg().load_subset_memory_to_register(&list, word_def, longint_def, in_memory(0, 6, 3),
                                        ireg(50));
  EXPECT_EQ(lines_starting("load").size(), 1u);
  hlcg().load_subset_memory_to_register(&list, word_def, longint_def, in_memory(0, 7, 10),
                                        ireg(50));
  EXPECT_EQ(lines_starting("load"),
            (lines_t{"load OS_16 OS_64 [0] -> ireg7", "load OS_16 OS_64 [2] -> ireg8"}));
}

// Fields read from memory, extended by the signedness of the field's type,
// with constant and run-time bit offsets.
TEST_F(BitFieldTest, LoadedFieldsAreExtendedByTheirType) {
  struct tcase {
    int32_t start, width;
    bool signed_field, run_time_index;
    uint64_t bits;
    int64_t expected;
  } cases[] = {
      {3, 5, true, false, 0b10110, -10},
      {3, 5, false, false, 0b10110, 22},
      {6, 3, false, false, 0b101, 5},
      {7, 10, false, false, 0x2B5, 0x2B5},
      {7, 10, true, false, 0x2B5, 0x2B5 - 1024},
      {20, 30, true, false, 0x2ABCDEF1, 0x2ABCDEF1 - (int64_t{1} << 30)},
      {30, 40, false, false, 0xABCDEF1234, 0xABCDEF1234},
      {0, 64, true, false, 0x8000000000000001, static_cast<int64_t>(0x8000000000000001)},
      {5, 6, true, true, 0b100101, 0b100101 - 64},
      {12, 6, false, true, 0b100101, 0b100101},  // crosses the 2-byte unit at run time
      {12, 6, true, true, 0b110101, 0b110101 - 64},
      {3, 1, false, true, 1, 1},
  };
  for (const tcase& c : cases) {
    tlineinterpreter machine;
    machine.memory = with_field(pattern(), c.start, c.width, c.bits);
    tdef* field_def = c.signed_field ? int64_def : qword_def;
    const TRegister index = ireg(40, R_SUBNONE);
    if (c.run_time_index) machine.reg(trecordinghlcg::text(index)) = static_cast<uint64_t>(c.start);
    hlcg().load_subset_memory_to_register(
        &list, field_def, int64_def,
        in_memory(0, c.run_time_index ? 0 : c.start, c.width, c.run_time_index ? index : NR_NO),
        ireg(50, R_SUBNONE));
    machine.run(lines());
    EXPECT_EQ(static_cast<int64_t>(machine.reg("ireg50")), c.expected)
        << c.width << " bits at " << c.start;
  }
}

// Stores replace exactly the field's bits: from a register with bits
// beyond the field (masked away), and from constants of each store kind.
TEST_F(BitFieldTest, StoresReplaceOnlyTheFieldsBits) {
  struct tcase {
    int32_t start, width;
    bool run_time_index;
    uint64_t value;
  } cases[] = {
      {6, 3, false, 5},     {6, 3, false, 7},      {6, 3, false, 0},
      {7, 10, false, 0x2B5}, {7, 10, false, 0},    {7, 10, false, 0x3FF},
      {20, 30, false, 0x2ABCDEF1}, {30, 40, false, 0xABCDEF1234}, {0, 64, false, 0x0123456789ABCDEF},
      {5, 6, true, 0b100101}, {12, 6, true, 0b100101}, {12, 6, true, 0}, {12, 6, true, 63},
      {5, 1, true, 1},      {5, 1, true, 0},
  };
  const TRegister index = ireg(40, R_SUBNONE);
  const TRegister source = ireg(41, R_SUBNONE);
  for (const tcase& c : cases) {
    const tsubsetreference field =
        in_memory(0, c.run_time_index ? 0 : c.start, c.width, c.run_time_index ? index : NR_NO);
    const std::vector<uint8_t> expected = with_field(pattern(), c.start, c.width, c.value);
    // From a register whose bits above the field are set.
    {
      tlineinterpreter machine;
      machine.memory = pattern();
      machine.reg("ireg40") = static_cast<uint64_t>(c.start);
      machine.reg("ireg41") = c.width == 64 ? c.value : c.value | (~uint64_t{0} << c.width);
      hlcg().store_register_to_subset_memory(&list, qword_def, qword_def, source, field);
      machine.run(lines());
      EXPECT_EQ(machine.memory, expected) << "register, " << c.width << " bits at " << c.start;
    }
    // The same value as a constant.
    {
      tlineinterpreter machine;
      machine.memory = pattern();
      machine.reg("ireg40") = static_cast<uint64_t>(c.start);
      hlcg().store_constant_to_subset_memory(&list, qword_def, static_cast<int64_t>(c.value),
                                             field);
      machine.run(lines());
      EXPECT_EQ(machine.memory, expected) << "constant, " << c.width << " bits at " << c.start;
    }
  }
}

// A constant is masked to the field's width first and then stored with the
// cheapest store kind: all ones is one OR, zero one AND, anything else a
// register whose value needs no further mask.
TEST_F(BitFieldTest, ConstantsChooseTheirStoreKind) {
  struct tcase {
    int64_t value;
    lines_t constants;  // constant loads
    size_t ands, ors;
  } cases[] = {
      {7, {}, 0, 1},
      {0, {}, 1, 0},
      {5, {"load OS_16 5 -> ireg4"}, 1, 1},
      {13, {"load OS_16 5 -> ireg4"}, 1, 1},
  };
  for (const tcase& c : cases) {
    // Fresh registers from the same number for every case.
    cg.release_register_allocators();
    cg.setup_register_allocators();
    hlcg().store_constant_to_subset_memory(&list, word_def, c.value, in_memory(0, 6, 3));
    lines_t constants, ands, ors;
    for (const std::string& line : lines()) {
      if (line.compare(0, 5, "load ") == 0 && line.find('[') == std::string::npos)
        constants.push_back(line);
      if (line.compare(0, 6, "OP_AND") == 0) ands.push_back(line);
      if (line.compare(0, 5, "OP_OR") == 0) ors.push_back(line);
    }
    EXPECT_EQ(constants, c.constants) << c.value;
    EXPECT_EQ(ands.size(), c.ands) << c.value;
    EXPECT_EQ(ors.size(), c.ors) << c.value;
  }
}

// A constant stored into a field of 128 bits: the upper half receives the
// constant's sign extension (by the field type's signedness), not the
// constant again.
TEST_F(BitFieldTest, AConstantIntoAFieldWiderThan64BitsExtendsIntoTheUpperHalf) {
  auto s = [](int64_t v) { return constexpr_from_int64(v); };
  tdef* signed128 = keep(corddef->create(ctor_def_create{}, s128bit, s(INT64_MIN), s(INT64_MAX), false));
  tdef* unsigned128 = keep(corddef->create(ctor_def_create{}, u128bit, s(0), s(INT64_MAX), false));
  struct tcase {
    tdef* def;
    int64_t value;
    uint64_t low, high;
  } cases[] = {
      {unsigned128, 5, 5, 0},
      {signed128, 5, 5, 0},
      {signed128, -2, ~uint64_t{1}, ~uint64_t{0}},
      {unsigned128, -2, ~uint64_t{1}, 0},
  };
  for (const tcase& c : cases) {
    tlineinterpreter machine;
    machine.memory = pattern();
    hlcg().store_constant_to_subset_memory(&list, c.def, c.value, in_memory(0, 0, 128));
    machine.run(lines());
    EXPECT_EQ(machine.read_bytes(0, 8), c.low) << c.value;
    EXPECT_EQ(machine.read_bytes(8, 8), c.high) << c.value;
    const std::vector<uint8_t> before = pattern();
    EXPECT_EQ(std::vector<uint8_t>(machine.memory.begin() + 16, machine.memory.end()),
              std::vector<uint8_t>(before.begin() + 16, before.end()));
  }
  expect_internal_error(2019052902, [&] {
    hlcg().store_constant_to_subset_memory(&list, signed128, 1, in_memory(0, 0, 100));
  });
}

// Fields in a register: an unsigned field that ends at the top of its
// 32-bit container needs no mask; a signed one is shifted up and back.
TEST_F(BitFieldTest, FieldsInRegistersAreShiftedOut) {
  const TRegister container = ireg(60, R_SUBD);
  hlcg().load_subset_register_to_register(&list, byte_def, ulong_def,
                                          in_register(container, 24, 8, OS_32), ireg(61));
  EXPECT_EQ(lines(), (lines_t{"move OS_32 OS_32 ireg60d -> ireg4", "OP_SHR OS_32 24 -> ireg4",
                              "move OS_32 OS_8 ireg4 -> ireg5", "move OS_8 OS_32 ireg5 -> ireg61d"}));
  hlcg().load_subset_register_to_register(&list, shortint_def, longint_def,
                                          in_register(container, 4, 8, OS_32), ireg(61));
  EXPECT_EQ(lines(), (lines_t{"move OS_32 OS_32 ireg60d -> ireg6", "OP_SHL OS_32 20 -> ireg6",
                              "OP_SAR OS_32 24 -> ireg6", "move OS_32 OS_S8 ireg6 -> ireg7",
                              "move OS_S8 OS_S32 ireg7 -> ireg61d"}));
  // Storing into a register field and reading it back.
  struct tcase {
    int32_t start, width;
    int64_t value;
  } cases[] = {{4, 8, 0x5A}, {0, 3, 7}, {29, 3, 0}, {10, 12, 0xABC}};
  for (const tcase& c : cases) {
    tlineinterpreter machine;
    machine.reg("ireg60d") = 0x12345678;
    machine.reg("ireg62") = static_cast<uint64_t>(c.value) | 0xFFFF0000;
    const tsubsetregister field = in_register(container, c.start, c.width, OS_32);
    hlcg().store_register_to_subset_register(&list, ulong_def, ulong_def, ireg(62, R_SUBNONE),
                                             field);
    hlcg().load_subset_register_to_register(&list, ulong_def, ulong_def, field,
                                            ireg(63, R_SUBNONE));
    machine.run(lines());
    const uint64_t mask = ((uint64_t{1} << c.width) - 1) << c.start;
    EXPECT_EQ(machine.reg("ireg60d"),
              (0x12345678 & ~mask) | ((static_cast<uint64_t>(c.value) << c.start) & mask));
    EXPECT_EQ(machine.reg("ireg63"), static_cast<uint64_t>(c.value));
  }
}

TEST_F(BitFieldTest, MisusedFieldsAreInternalErrors) {
  const TRegister index = ireg(40, R_SUBNONE);
  tlocation jump;
  clear_location_to_jump(jump, nullptr, nullptr);
  struct tcase {
    int32_t code;
    std::function<void()> action;
  } cases[] = {
      {2006081510, [&] { hlcg().load_subset_memory_to_register(&list, word_def, word_def, in_memory(0, 2, 1, index), ireg(9)); }},
      {2006080610, [&] { hlcg().load_subset_memory_to_register(&list, word_def, word_def, in_memory(0, 2, 5, index), ireg(9)); }},
      {2006081710, [&] { hlcg().store_register_to_subset_memory(&list, word_def, word_def, ireg(9), in_memory(0, 2, 1, index)); }},
      {2006081812, [&] { hlcg().store_register_to_subset_memory(&list, word_def, word_def, ireg(9), in_memory(0, 2, 5, index)); }},
      {2006081713, [&] { hlcg().store_register_to_subset_memory(&list, qword_def, qword_def, ireg(9), in_memory(0, 0, 64, index)); }},
      {2006081613, [&] { hlcg().store_register_to_subset_memory(&list, byte_def, word_def, ireg(9), in_memory(0, 0, 10)); }},
      {2019052901, [&] { hlcg().store_register_to_subset_memory(&list, qword_def, qword_def, ireg(9), in_memory(0, 0, 70)); }},
      {2010120404, [&] { hlcg().store_location_to_subset_register(&list, word_def, word_def, jump, in_register(ireg(9), 0, 3, OS_32)); }},
      {2010120405, [&] { hlcg().store_location_to_subset_memory(&list, word_def, word_def, jump, in_memory(0, 0, 3)); }},
      {2010120406, [&] { hlcg().store_subset_register_to_location(&list, word_def, word_def, in_register(ireg(9), 0, 3, OS_32), jump); }},
      {2010120407, [&] { hlcg().store_subset_memory_to_location(&list, word_def, word_def, in_memory(0, 0, 3), jump); }},
  };
  for (const tcase& c : cases) expect_internal_error(c.code, c.action);
}

}  // namespace
