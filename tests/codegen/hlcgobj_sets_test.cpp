// The high-level code generator's single-bit tests and changes on the
// recording target: every kind of value (register, bit field of a
// register, memory, constant) with constant and run-time bit numbers,
// run on the line interpreter; the byte and alignment a bit in memory is
// reached through; and the location kinds refused.

#include <gtest/gtest.h>

#include "hlcgobj_fixture.h"

namespace {

using SingleBitTest = HighLevelGeneratorTest;
using lines_t = std::vector<std::string>;

enum tvaluekind { in_reg, in_field, in_mem, in_const };

std::vector<uint8_t> pattern() {
  std::vector<uint8_t> memory(32);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(0x5A ^ (i * 29));
  return memory;
}

bool bit_of(const std::vector<uint8_t>& memory, int64_t bit) {
  return (memory[bit / 8] >> (bit % 8)) & 1;
}

// The registers the tests give are numbered far above the ones the
// generator hands out.

// The field of a register holding the tested value: bits 8..39 of a 64-bit
// container.
constexpr int32_t field_start = 8;

TEST_F(SingleBitTest, TestsReadTheBitOfEveryKindOfValue) {
  const uint64_t value = 0x9C3A5E61u;  // the 32-bit value tested in registers
  const TRegister value_reg = ireg(900, R_SUBNONE);
  const TRegister container = ireg(901, R_SUBNONE);
  const TRegister index = ireg(902, R_SUBNONE);
  const TRegister result = ireg(903, R_SUBNONE);
  for (tvaluekind kind : {in_reg, in_field, in_mem, in_const}) {
    for (bool run_time : {false, true}) {
      if (kind == in_const && !run_time) continue;  // not taken: no code for two constants
      const int64_t last = kind == in_mem ? 255 : 31;
      for (int64_t bit : {int64_t{0}, int64_t{5}, int64_t{13}, int64_t{19}, int64_t{31}, last}) {
        tlineinterpreter machine;
        machine.memory = pattern();
        machine.reg("ireg900") = value;
        machine.reg("ireg901") = (value << field_start) | 0xF0000000000000FFu;
        machine.reg("ireg902") = static_cast<uint64_t>(bit);
        machine.reg("ireg903") = 0xDEAD;
        tlocation location;
        switch (kind) {
          case in_reg:
            clear_location(location, LOC_CREGISTER, OS_32);
            location.reg = value_reg;
            break;
          case in_field:
            clear_location(location, LOC_SUBSETREG, OS_32);
            location.sub_reg = in_register(container, field_start, 32, OS_64);
            break;
          case in_mem:
            clear_location_to_reference(location, LOC_CREFERENCE, OS_NO, 4, tvolatilityset{});
            break;
          case in_const:
            clear_location(location, LOC_CONSTANT, OS_32);
            location.const_value = static_cast<int64_t>(value);
            break;
        }
        if (run_time)
          hlcg().test_bit_register_index_in_location(&list, ulong_def, ulong_def, ulong_def,
                                                     index, location, result);
        else
          hlcg().test_bit_constant_index_in_location(&list, ulong_def, ulong_def, bit, location,
                                                     result);
        machine.run(lines());
        const uint64_t expected = kind == in_mem ? bit_of(pattern(), bit) : (value >> bit) & 1;
        EXPECT_EQ(machine.reg("ireg903"), expected)
            << "kind " << kind << (run_time ? " run-time" : " constant") << " bit " << bit;
        // The tested value is left as it was.
        EXPECT_EQ(machine.reg("ireg900"), value);
        EXPECT_EQ(machine.memory, pattern());
      }
    }
  }
}

TEST_F(SingleBitTest, SetsAndClearsChangeOnlyTheirBit) {
  const uint64_t value = 0x9C3A5E61u;
  const uint64_t container_value = (value << field_start) | 0xF0000000000000FFu;
  const TRegister value_reg = ireg(900, R_SUBNONE);
  const TRegister container = ireg(901, R_SUBNONE);
  const TRegister index = ireg(902, R_SUBNONE);
  for (tvaluekind kind : {in_reg, in_field, in_mem}) {
    for (bool run_time : {false, true}) {
      for (bool set : {true, false}) {
        const int64_t last = kind == in_mem ? 250 : 31;
        for (int64_t bit : {int64_t{0}, int64_t{1}, int64_t{5}, int64_t{13}, int64_t{31}, last}) {
          tlineinterpreter machine;
          machine.memory = pattern();
          machine.reg("ireg900") = value;
          machine.reg("ireg901") = container_value;
          machine.reg("ireg902") = static_cast<uint64_t>(bit);
          tlocation location;
          switch (kind) {
            case in_reg:
              clear_location(location, LOC_CREGISTER, OS_32);
              location.reg = value_reg;
              break;
            case in_field:
              clear_location(location, LOC_CSUBSETREG, OS_32);
              location.sub_reg = in_register(container, field_start, 32, OS_64);
              break;
            default:
              clear_location_to_reference(location, LOC_REFERENCE, OS_NO, 4, tvolatilityset{});
              break;
          }
          if (run_time)
            hlcg().set_or_clear_bit_register_index_in_location(&list, set, ulong_def, ulong_def,
                                                               index, location);
          else
            hlcg().set_or_clear_bit_constant_index_in_location(&list, set, ulong_def, bit,
                                                               location);
          machine.run(lines());
          const std::string what = std::string("kind ") + std::to_string(kind) +
                                   (run_time ? " run-time " : " constant ") +
                                   (set ? "set" : "clear") + " bit " + std::to_string(bit);
          const uint64_t bit_mask = bit < 64 ? uint64_t{1} << bit : 0;
          const uint64_t changed = set ? value | bit_mask : value & ~bit_mask;
          if (kind == in_reg) {
            EXPECT_EQ(machine.reg("ireg900") & 0xFFFFFFFFu, changed) << what;
          } else if (kind == in_field) {
            const uint64_t outside = ~(uint64_t{0xFFFFFFFF} << field_start);
            EXPECT_EQ(machine.reg("ireg901"),
                      (container_value & outside) | (changed << field_start))
                << what;
          } else {
            std::vector<uint8_t> expected = pattern();
            const uint8_t m = static_cast<uint8_t>(1u << (bit % 8));
            expected[bit / 8] = set ? expected[bit / 8] | m : expected[bit / 8] & ~m;
            EXPECT_EQ(machine.memory, expected) << what;
          }
        }
      }
    }
  }
}

// A bit in memory is a one-bit field of the byte that holds it: that byte's
// displacement and the alignment the reference still guarantees for it.
TEST_F(SingleBitTest, ABitInMemoryIsReachedThroughItsByte) {
  struct tcase {
    int64_t bit;
    int32_t displacement, start, alignment;
  } cases[] = {
      {0, 8, 0, 4},   // bit 0 keeps the displacement and the alignment
      {13, 9, 5, 1},  // byte 1, bit 5: an odd byte is aligned to 1
      {23, 10, 7, 2},
      {37, 12, 5, 4},
  };
  for (const tcase& c : cases) {
    treference reference = at(8);
    reference.align_bytes = 4;
    const tsubsetreference field = hlcg().one_bit_subset_reference(c.bit, reference);
    EXPECT_EQ(field.container_ref.displacement, c.displacement) << c.bit;
    EXPECT_EQ(field.container_ref.align_bytes, c.alignment) << c.bit;
    EXPECT_EQ(field.start_bit, c.start) << c.bit;
    EXPECT_EQ(field.bit_count, 1) << c.bit;
    EXPECT_EQ(field.bit_index_reg, NR_NO) << c.bit;
  }
}

// A run-time bit number selects the byte through the reference's index
// register (number shr 3) and the bit through the bit-index register
// (number and 7); a reference that has an index already is first turned
// into an address.
TEST_F(SingleBitTest, ARunTimeBitNumberSelectsByteAndBit) {
  const TRegister index = ireg(902, R_SUBNONE);
  const tsubsetreference plain =
      hlcg().one_bit_subset_reference_indexed(&list, longint_def, ulong_def, index, at(4));
  EXPECT_EQ(lines(), (lines_t{"move OS_S32 OS_32 ireg902 -> ireg4", "OP_SHR OS_32 3 -> ireg4",
                              "move OS_S32 OS_64 ireg902 -> ireg5", "OP_AND OS_64 7 -> ireg5"}));
  EXPECT_EQ(plain.container_ref.index_register, ireg(4, R_SUBNONE));
  EXPECT_EQ(plain.container_ref.displacement, 4);
  EXPECT_EQ(plain.bit_index_reg, ireg(5, R_SUBNONE));
  EXPECT_EQ(plain.start_bit, 0);

  treference indexed = at(4);
  indexed.index_register = ireg(930, R_SUBNONE);
  const tsubsetreference based =
      hlcg().one_bit_subset_reference_indexed(&list, longint_def, ulong_def, index, indexed);
  const lines_t recorded = lines();
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[2].rfind("address [ireg930+4] -> ", 0), 0u) << recorded[2];
  EXPECT_NE(based.container_ref.base_register, NR_NO);
  EXPECT_EQ(based.container_ref.displacement, 0);
  EXPECT_NE(based.container_ref.index_register, ireg(930, R_SUBNONE));

  // Bit 19 of the memory from displacement 4 on, through the base register.
  tlineinterpreter machine;
  machine.memory = pattern();
  machine.reg("ireg930") = 3;  // the index already in the reference
  machine.reg("ireg902") = 19;
  tlocation location;
  clear_location_to_reference(location, LOC_REFERENCE, OS_NO, 4, tvolatilityset{});
  location.mem_ref = indexed;
  hlcg().test_bit_register_index_in_location(&list, longint_def, ulong_def, ulong_def, index,
                                             location, ireg(903, R_SUBNONE));
  machine.run(lines());
  EXPECT_EQ(machine.reg("ireg903"), static_cast<uint64_t>(bit_of(pattern(), (4 + 3) * 8 + 19)));
}

// Changing a register variable's bit with a constant number is one OR;
// clearing one at a run-time number inverts the mask 1 shl number and ANDs
// it in.
TEST_F(SingleBitTest, ARegisterVariableChangesInPlace) {
  tlocation location;
  clear_location(location, LOC_CREGISTER, OS_32);
  location.reg = ireg(900, R_SUBNONE);
  hlcg().set_or_clear_bit_constant_index_in_location(&list, true, ulong_def, 5, location);
  EXPECT_EQ(lines(), (lines_t{"OP_OR OS_32 32 -> ireg900"}));
  hlcg().set_or_clear_bit_register_index_in_location(&list, false, ulong_def, ulong_def,
                                                     ireg(902, R_SUBNONE), location);
  EXPECT_EQ(lines(), (lines_t{"load OS_32 1 -> ireg4", "OP_SHL OS_32 ireg902 -> ireg4",
                              "OP_NOT OS_32 ireg4 -> ireg4", "OP_AND OS_32 ireg4 -> ireg900"}));
}

TEST_F(SingleBitTest, LocationKindsNotTakenAreInternalErrors) {
  const TRegister index = ireg(902, R_SUBNONE);
  const TRegister result = ireg(903, R_SUBNONE);
  tlocation void_location;
  clear_location(void_location, LOC_VOID, OS_NO);
  expect_internal_error(2010120411, [&] {
    hlcg().test_bit_register_index_in_location(&list, ulong_def, ulong_def, ulong_def, index,
                                               void_location, result);
  });
  tlocation constant;
  clear_location(constant, LOC_CONSTANT, OS_32);
  expect_internal_error(2010120410, [&] {
    hlcg().test_bit_constant_index_in_location(&list, ulong_def, ulong_def, 3, constant, result);
  });
  // Changes take register variables, their fields and memory, nothing else.
  tlocation register_location, constant_memory, field_in_memory;
  clear_location(register_location, LOC_REGISTER, OS_32);
  register_location.reg = ireg(900, R_SUBNONE);
  clear_location_to_reference(constant_memory, LOC_CREFERENCE, OS_NO, 4, tvolatilityset{});
  clear_location_to_reference(field_in_memory, LOC_SUBSETREF, OS_NO, 4, tvolatilityset{});
  for (const tlocation* location : {&register_location, &constant_memory, &field_in_memory}) {
    expect_internal_error(2010120409, [&] {
      hlcg().set_or_clear_bit_constant_index_in_location(&list, true, ulong_def, 5, *location);
    });
    expect_internal_error(2010120408, [&] {
      hlcg().set_or_clear_bit_register_index_in_location(&list, true, ulong_def, ulong_def, index,
                                                         *location);
    });
  }
  list.free_all_items();
}

}  // namespace
