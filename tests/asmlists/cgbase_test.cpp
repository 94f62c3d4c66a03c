// The code generator's vocabulary: register numbers and their texts, the
// super-register sets and work lists, operand sizes, comparisons,
// shuffles, references and locations.

#include "asmlists/cgbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/internal_errors.h"

namespace {

// ---------------------------------------------------------------------------
// Register numbers

TEST(RegisterNumbers, PartsAreTypeSubregisterAndSuperRegister) {
  // The type goes in the top byte, the subregister in the next and the super register in the low
  // 16 bits. Here 0x01, 0x04 and 0x0005 make 0x01040005.
  const TRegister reg = make_register(R_INTREGISTER, R_SUBD, 5);
  EXPECT_EQ(static_cast<uint32_t>(reg), 0x01040005u);
  EXPECT_EQ(register_type_of(reg), R_INTREGISTER);
  EXPECT_EQ(subregister_of(reg), R_SUBD);
  EXPECT_EQ(super_register_of(reg), 5);

  TRegister changed = reg;
  // 300 is 0x12C and needs more than eight bits, so the result 0x0104012C shows that the setter
  // replaces the full 16-bit part and keeps the type and subregister above it.
  set_super_register(changed, 300);
  EXPECT_EQ(static_cast<uint32_t>(changed), 0x01040000u + 300);
  set_subregister(changed, R_SUBQ);
  EXPECT_EQ(changed, make_register(R_INTREGISTER, R_SUBQ, 300));
  // The highest parts do not spill into each other.
  const TRegister top = make_register(R_FUNCREFREGISTER, R_SUBMETASTRING, 65535);
  // 65535 sets all 16 low bits. One bit too many would change the subregister read back on the
  // next line.
  EXPECT_EQ(register_type_of(top), R_FUNCREFREGISTER);
  EXPECT_EQ(subregister_of(top), R_SUBMETASTRING);
  EXPECT_EQ(super_register_of(top), 65535);
  // NR_NO is an ordinary packed value with an invalid type, so the accessors and the text function
  // can take it like other registers.
  EXPECT_EQ(make_register(R_INVALIDREGISTER, R_SUBNONE, 0), NR_NO);
}

// The text is a prefix for the type, the super register in decimal and letters for the
// subregister: "ireg", 12 and "d" give "ireg12d". R_SUBNONE adds no letters.
TEST(RegisterNumbers, GenericText) {
  struct Case {
    TRegisterType type;
    TSubRegister sub;
    TSuperRegister super;
    const char* text;
  };
  const Case cases[] = {
      {R_INTREGISTER, R_SUBD, 12, "ireg12d"},
      {R_INTREGISTER, R_SUBNONE, 0, "ireg0"},
      {R_FPUREGISTER, R_SUBFD, 7, "freg7fd"},
      {R_MMXREGISTER, R_SUBL, 1, "xreg1l"},
      {R_MMREGISTER, R_SUBMMWHOLE, 65535, "mreg65535ma"},
      {R_SPECIALREGISTER, R_SUBW, 3, "sreg3w"},
      {R_ADDRESSREGISTER, R_SUBMMZ, 40, "areg40mz"},
      // Every other type is INVALID whatever its subregister.
      {R_TEMPREGISTER, R_SUBFLAGZERO, 2, "INVALID"},
      {R_INVALIDREGISTER, R_SUBD, 0, "INVALID"},
      {R_FUNCREFREGISTER, R_SUBNONE, 1, "INVALID"},
  };
  // The type is looked at before the subregister: R_SUBFLAGZERO with an invalid type gives
  // "INVALID". With a printable type, a subregister that has no letters raises an internal error
  // instead.
  for (const Case& c : cases)
    EXPECT_EQ(register_to_generic_text(make_register(c.type, c.sub, c.super)), c.text) << c.text;
  // Subregisters without letters.
  for (TSubRegister sub : {R_SUBFQ, R_SUBFLAGCARRY, R_SUBFLAGDIRECTION, R_SUBMETASTRING})
    expect_internal_error(ie_register_text_subregister,
                          [&] { register_to_generic_text(make_register(R_INTREGISTER, sub, 1)); });
}

// ---------------------------------------------------------------------------
// Super-register sets and work lists

TEST(SuperRegisterSets, BitsAndResets) {
  // One bit for each of 65536 registers takes 8192 bytes, so the set lives on the heap and not on
  // the test's stack.
  auto set = std::make_unique<tsuperregisterset>();
  reset_super_register_set(*set, false, 65536);
  // The values sit on both sides of a byte edge (7, 8) and of a block edge (255, 256), and at both
  // ends of the range. Each is checked as absent first, so including an earlier one must not have
  // set it.
  for (TSuperRegister s : {0, 7, 8, 255, 256, 65535}) {
    EXPECT_FALSE(is_in_super_register_set(*set, s));
    include_in_super_register_set(*set, s);
    EXPECT_TRUE(is_in_super_register_set(*set, s));
  }
  // Register s is bit s mod 8 of byte s div 8. Registers 0 and 7 give 0x01 + 0x80 = 0x81, while 8
  // is already in the next byte.
  EXPECT_EQ(set->bytes[0], 0x81);
  EXPECT_EQ(set->bytes[31], 0x80);  // 255: the last bit of the first block
  EXPECT_EQ(set->bytes[32], 0x01);  // 256: the first bit of the second
  exclude_from_super_register_set(*set, 7);
  EXPECT_FALSE(is_in_super_register_set(*set, 7));
  EXPECT_TRUE(is_in_super_register_set(*set, 8));

  // Nine registers fill two whole bytes, and no more.
  reset_super_register_set(*set, false, 65536);
  // The count is in registers but the reset works in whole bytes: nine round up to two bytes, so
  // registers 0 to 15 are set, seven more than asked for.
  reset_super_register_set(*set, true, 9);
  for (int s = 0; s < 24; ++s)
    EXPECT_EQ(is_in_super_register_set(*set, static_cast<TSuperRegister>(s)), s < 16) << s;
  // A reset leaves the bytes beyond its count as they are.
  include_in_super_register_set(*set, 100);
  // Register 100 is in byte 12, beyond the two bytes this reset clears. Whoever reuses a set must
  // pass a count that covers the highest register put in before.
  reset_super_register_set(*set, false, 9);
  EXPECT_TRUE(is_in_super_register_set(*set, 100));
  EXPECT_FALSE(is_in_super_register_set(*set, 0));
}

// Copies the first count elements through the checked accessor, so slots beyond the count, which
// may hold old values, do not show up in a comparison.
std::vector<TSuperRegister> contents(const Tsuperregisterworklist& list) {
  std::vector<TSuperRegister> values;
  for (uint32_t i = 0; i < list.count; ++i) values.push_back(list.element_at(i));
  return values;
}

// append grows the array as soon as the new element would fill the last slot, so the sixteenth
// append already enlarges an array of 16. The growth step doubles after each enlargement until it
// reaches 256.
TEST(SuperRegisterWorkLists, GrowthKeepsOneSlotSpare) {
  Tsuperregisterworklist list;
  // A new list has no array yet. growth_step is what the next enlargement will add, not what the
  // last one added.
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.growth_step, 16);
  std::vector<uint16_t> capacities;
  for (int i = 1; i <= 1000; ++i) {
    const uint16_t before = list.capacity;
    list.append(static_cast<TSuperRegister>(i));
    if (list.capacity != before) capacities.push_back(list.capacity);
    // Two enlargements have happened by now: 0 + 16 = 16 and 16 + 32 = 48. The step has gone from
    // 16 over 32 to 64.
    if (i == 17) {
      EXPECT_EQ(list.capacity, 48);
      EXPECT_EQ(list.growth_step, 64);
    }
    ASSERT_LT(list.count, list.capacity);
  }
  // The differences are 16, 32, 64, 128, 256, 256 and 256. 1008 is the first of these capacities
  // above the 1000 elements.
  EXPECT_EQ(capacities, (std::vector<uint16_t>{16, 48, 112, 240, 496, 752, 1008}));
  EXPECT_EQ(list.take_last(), 1000);
  EXPECT_EQ(list.take_last(), 999);
  EXPECT_EQ(list.count, 998);
}

TEST(SuperRegisterWorkLists, RemovalsAndUniqueAppends) {
  Tsuperregisterworklist list;
  for (TSuperRegister s : {10, 20, 30}) list.append(s);
  // The last element moves into the gap, so {10, 20, 30} becomes {30, 20}. The order is not kept,
  // and a loop that removes while counting upwards has to look at the same index again.
  list.remove_at(0);
  EXPECT_EQ(contents(list), (std::vector<TSuperRegister>{30, 20}));
  // The result tells whether the value was added. A duplicate gives false and leaves the count
  // alone.
  EXPECT_FALSE(list.append_unique(20));
  EXPECT_EQ(list.count, 2);
  EXPECT_TRUE(list.append_unique(40));
  // The list is {30, 20, 40} at this point. The value is searched for and then taken out like an
  // index, which moves 40 to the front.
  EXPECT_TRUE(list.remove_register(30));
  EXPECT_EQ(contents(list), (std::vector<TSuperRegister>{40, 20}));
  EXPECT_FALSE(list.remove_register(30));

  // A copy has its own elements.
  Tsuperregisterworklist copy(list);
  // The copy takes over the capacity and the growth step too, so it grows from here on exactly as
  // the original would.
  EXPECT_EQ(copy.capacity, list.capacity);
  EXPECT_EQ(copy.growth_step, list.growth_step);
  copy.append(50);
  EXPECT_EQ(contents(list), (std::vector<TSuperRegister>{40, 20}));
  EXPECT_EQ(contents(copy), (std::vector<TSuperRegister>{40, 20, 50}));

  // Emptying keeps the array: the same slots are used again.
  list.make_empty();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 16);
  // The old 20 is still in its slot, but the search ends at the count, which is zero, so 20 counts
  // as new.
  EXPECT_TRUE(list.append_unique(20));
  // Without an array nothing is found.
  Tsuperregisterworklist empty;
  EXPECT_FALSE(empty.remove_register(0));
}

TEST(SuperRegisterWorkLists, IndexAndEmptinessErrors) {
  Tsuperregisterworklist list;
  expect_internal_error(ie_worklist_take_empty, [&] { list.take_last(); });
  list.append(1);
  // With one element the only valid index is 0. An index equal to the count is refused even though
  // the array has a slot there.
  expect_internal_error(ie_worklist_remove_index, [&] { list.remove_at(1); });
  expect_internal_error(ie_worklist_element_index, [&] { list.element_at(1); });
  EXPECT_EQ(list.element_at(0), 1);
}

TEST(SuperRegisterWorkLists, AFullListRefusesAnotherElement) {
  // The 16-bit capacity stops at 65535 instead of wrapping to a smaller
  // array than the count.
  Tsuperregisterworklist list;
  // From 1008 the capacity rises by 256 at a time to 65520. The next step would give 65776, which
  // is 240 in 16 bits, so the capacity is set to 65535 instead.
  for (uint32_t i = 0; i < 65535; ++i) list.append(static_cast<TSuperRegister>(i));
  // At the limit the spare slot is used as well, so here the count may equal the capacity.
  EXPECT_EQ(list.count, 65535);
  EXPECT_EQ(list.capacity, 65535);
  EXPECT_EQ(list.element_at(65534), 65534);
  expect_internal_error(ie_worklist_full, [&] { list.append(1); });
  // The error is raised before the list changes, so a caller that catches it still has its 65535
  // elements.
  EXPECT_EQ(list.count, 65535);
}

// ---------------------------------------------------------------------------
// Operand sizes

TEST(OperandSizes, TablesAgreeWithEachOther) {
  // The tables are indexed by the enum's number and hold enum values that serve as indexes again.
  // A size inserted into the enum without a row in every table would shift the later rows.
  for (int32_t i = 0; i < operand_size_count; ++i) {
    const auto size = static_cast<TCgSize>(i);
    SCOPED_TRACE(operand_size_name(size));
    // The unsigned and signed forms have the size's bytes and are their
    // own forms.
    EXPECT_EQ(operand_size_bytes[unsigned_operand_size[i]], operand_size_bytes[i]);
    EXPECT_EQ(operand_size_bytes[signed_operand_size[i]], operand_size_bytes[i]);
    // Converting twice gives the same as converting once, so callers need not know whether a size
    // was converted before.
    EXPECT_EQ(unsigned_operand_size[unsigned_operand_size[i]], unsigned_operand_size[i]);
    EXPECT_EQ(signed_operand_size[signed_operand_size[i]], signed_operand_size[i]);
  }
  EXPECT_EQ(signed_operand_size[OS_32], OS_S32);
  EXPECT_EQ(unsigned_operand_size[OS_S128], OS_128);
  // A float size has no separate signed form and maps to itself.
  EXPECT_EQ(signed_operand_size[OS_F64], OS_F64);
  EXPECT_EQ(operand_size_bytes[OS_F80], 10);
  EXPECT_EQ(operand_size_bytes[OS_M512], 64);
  EXPECT_EQ(float_type_operand_size[sc80real], OS_F80);
  // Currency gets a size of its own, OS_C64, which is_float_operand_size also counts as a float.
  EXPECT_EQ(float_type_operand_size[s64currency], OS_C64);
  EXPECT_EQ(register_variable_location_kind[vr_addr], LOC_CREGISTER);
  EXPECT_EQ(register_variable_location_kind[vr_none], LOC_VOID);
}

TEST(OperandSizes, FromByteCounts) {
  struct Case {
    int64_t bytes;
    TCgSize integer, vector32, vector64;
  };
  // The two vector columns differ at 4 and 8 bytes: the 32-bit form turns 4 into OS_M32 and leaves
  // 8 an integer, the 64-bit form does the reverse. Counts that fit no size, zero and negative
  // ones included, give OS_NO and no error.
  const Case cases[] = {
      {1, OS_8, OS_8, OS_8},        {2, OS_16, OS_16, OS_16},      {3, OS_NO, OS_NO, OS_NO},
      {4, OS_32, OS_M32, OS_32},    {8, OS_64, OS_64, OS_M64},     {16, OS_128, OS_M128, OS_M128},
      {32, OS_NO, OS_M256, OS_M256}, {64, OS_NO, OS_M512, OS_M512}, {0, OS_NO, OS_NO, OS_NO},
      {-4, OS_NO, OS_NO, OS_NO},    {10, OS_NO, OS_NO, OS_NO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(int_operand_size_of_bytes(c.bytes, false), c.integer);
    EXPECT_EQ(vector_operand_size_32_of_bytes(c.bytes), c.vector32);
    EXPECT_EQ(vector_operand_size_64_of_bytes(c.bytes), c.vector64);
  }
  // Unlike the integer and vector forms, this one has no OS_NO answer: a count without a float
  // size is an internal error, so callers must know the value is a float.
  EXPECT_EQ(float_operand_size_of_bytes(4), OS_F32);
  EXPECT_EQ(float_operand_size_of_bytes(10), OS_F80);
  EXPECT_EQ(float_operand_size_of_bytes(16), OS_F128);
  for (int64_t bytes : {0, 2, 12})
    expect_internal_error(ie_float_operand_size, [&] { float_operand_size_of_bytes(bytes); });
  EXPECT_TRUE(is_float_operand_size(OS_C64));
  EXPECT_TRUE(is_float_operand_size(OS_F128));
  EXPECT_FALSE(is_float_operand_size(OS_S128));
  EXPECT_FALSE(is_float_operand_size(OS_M8));
}

// ---------------------------------------------------------------------------
// Operations, comparisons and names

TEST(Comparisons, InversionAndSwapping) {
  // Inverting negates the result, swapping exchanges the operands. "a below b" fails exactly when
  // a is above or equal to b, and it says the same as "b above a".
  EXPECT_EQ(inverted_comparison(OC_B), OC_AE);
  EXPECT_EQ(swapped_comparison(OC_B), OC_A);
  EXPECT_EQ(inverted_comparison(OC_GT), OC_LTE);
  EXPECT_EQ(swapped_comparison(OC_GT), OC_LT);
  // The loop relies on OC_NONE being the first and OC_A the last comparison in the enum. A
  // comparison added after OC_A would go unchecked.
  for (int i = OC_NONE; i <= OC_A; ++i) {
    const auto c = static_cast<TOpCmp>(i);
    SCOPED_TRACE(comparison_name(c));
    EXPECT_EQ(inverted_comparison(inverted_comparison(c)), c);
    EXPECT_EQ(swapped_comparison(swapped_comparison(c)), c);
    // Swapping commutes with inverting.
    EXPECT_EQ(inverted_comparison(swapped_comparison(c)),
              swapped_comparison(inverted_comparison(c)));
  }
}

TEST(Operations, CommutativeOnesAndNames) {
  std::vector<topcg> commutative;
  for (int i = OP_NONE; i <= OP_ROR; ++i) {
    const auto operation = static_cast<topcg>(i);
    if (operation_is_commutative(operation)) commutative.push_back(operation);
  }
  // The loop collects in enum order, so the expected list must be in that order too. OP_NONE
  // counts as commutative.
  EXPECT_EQ(commutative,
            (std::vector<topcg>{OP_NONE, OP_ADD, OP_AND, OP_IMUL, OP_MUL, OP_OR, OP_XOR}));
  EXPECT_EQ(operand_size_name(OS_32), "OS_32");
  EXPECT_EQ(operand_size_name(OS_M512), "OS_M512");
  EXPECT_EQ(operation_name(OP_ADD), "OP_ADD");
  EXPECT_EQ(operation_name(OP_ROR), "OP_ROR");
  EXPECT_EQ(comparison_name(OC_EQ), "OC_EQ");
  EXPECT_EQ(comparison_name(OC_A), "OC_A");
  // The kind names come back as C strings, so the characters are compared and not the addresses.
  // Two of them are shorter than their constants.
  EXPECT_STREQ(location_kind_name(LOC_REFERENCE), "LOC_REF");
  EXPECT_STREQ(location_kind_name(LOC_CONSTANT), "LOC_CONST");
  // A number that is no kind still gives a text, which lets a message print a damaged location.
  EXPECT_STREQ(location_kind_name(200), "LOC_?");
}

// ---------------------------------------------------------------------------
// Shuffles

TEST(Shuffles, EntriesAndTests) {
  // new_shuffle hands over ownership, so the result goes straight into a unique_ptr.
  std::unique_ptr<tmmshuffle> four(new_shuffle(4));
  EXPECT_EQ(four->count, 4);
  EXPECT_EQ(four->entries, (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_FALSE(shuffle_is_empty(four.get()));
  // Entry 1 is 0x0001; its bytes 0x00 and 0x01 differ, which counts as a move.
  EXPECT_TRUE(shuffle_moves_elements(four.get()));
  // Entries whose two bytes agree move nothing.
  four->entries = {0x0101, 0x0202, 0x0303, 0x0404};
  EXPECT_FALSE(shuffle_moves_elements(four.get()));
  four->entries = {0x12, 0x3F, 0xA0, 0x0404};
  // The two nibbles of the low byte are ORed and the high byte is dropped: 0x12 gives 1 | 2 = 3,
  // 0x3F gives 3 | F = F and 0x0404 gives 4.
  shuffle_merge_nibbles(four.get());
  EXPECT_EQ(four->entries, (std::vector<uint16_t>{0x03, 0x0F, 0x0A, 0x04}));

  // A negative count makes a shuffle without entries. Such a shuffle and a null pointer are both
  // accepted and move nothing.
  std::unique_ptr<tmmshuffle> negative(new_shuffle(-1));
  EXPECT_TRUE(negative->entries.empty());
  EXPECT_FALSE(shuffle_moves_elements(negative.get()));
  EXPECT_FALSE(shuffle_moves_elements(nullptr));

  init_cgbase();
  // The shared shuffle exists only between init_cgbase and done_cgbase. It is an object without
  // entries, which is not the same as a null pointer.
  ASSERT_NE(scalar_move_shuffle, nullptr);
  EXPECT_TRUE(shuffle_is_empty(scalar_move_shuffle));
  EXPECT_FALSE(shuffle_moves_elements(scalar_move_shuffle));
  done_cgbase();
  EXPECT_EQ(scalar_move_shuffle, nullptr);
}

// ---------------------------------------------------------------------------
// References and locations

TAsmSymbol* some_symbol() { return reinterpret_cast<TAsmSymbol*>(uintptr_t{0x1000}); }
// The addresses name no object and may only be compared, not followed. Labels 1 and 2 become
// 0x2010 and 0x2020.
TAsmLabel* some_label(uintptr_t n) {
  return reinterpret_cast<TAsmLabel*>(uintptr_t{0x2000} + 16 * n);
}

TEST(References, ClearedAlikeCompareEqual) {
  // Both ways must end in the same reference: one call with symbol, displacement, alignment and
  // volatility, or a plain clear followed by setting the two fields.
  treference by_symbol;
  clear_reference_to_symbol(by_symbol, some_symbol(), 12, 4, tvolatilityset{vol_read});
  treference by_hand;
  clear_reference(by_hand, 4, tvolatilityset{vol_read});
  by_hand.target_symbol = some_symbol();
  by_hand.displacement = 12;
  EXPECT_TRUE(references_equal(by_symbol, by_hand));
  EXPECT_EQ(by_symbol.temp_position.position, no_temp_position);
  EXPECT_EQ(by_symbol.base_register, NR_NO);

  // Each field counts.
  const std::vector<std::function<void(treference&)>> changes = {
      [](treference& r) { r.displacement = 13; },
      [](treference& r) { r.minus_symbol = some_symbol(); },
      [](treference& r) { r.temp_position.position = 0; },
      [](treference& r) { r.index_register = make_register(R_INTREGISTER, R_SUBD, 1); },
      [](treference& r) { r.addressing = addr_pic; },
      [](treference& r) { r.scale = 2; },
      [](treference& r) { r.access_flags.include(vol_write); },
  };
  // Each change starts from a fresh copy of a reference known to be equal, so a difference comes
  // from that one field. Position 0 differs from no_temp_position and counts as a real one.
  for (const auto& change : changes) {
    treference other = by_hand;
    change(other);
    EXPECT_FALSE(references_equal(by_symbol, other));
  }
  treference realigned;
  // Alignment takes part in the comparison, so a copy realigned from 4 to 8 is no longer equal,
  // while one given the same 4 is.
  copy_reference_with_alignment(realigned, by_symbol, 8);
  EXPECT_EQ(realigned.align_bytes, 8);
  EXPECT_FALSE(references_equal(realigned, by_symbol));
  copy_reference_with_alignment(realigned, by_symbol, 4);
  EXPECT_TRUE(references_equal(realigned, by_symbol));

  // A temporary's reference carries its position.
  treference temp;
  const TRegister frame = make_register(R_INTREGISTER, R_SUBNONE, 3);
  // The offset is passed twice, as the displacement from the frame register and as the temporary's
  // position. The two are separate fields, and later changes to one do not move the other.
  clear_reference_to_base(temp, frame, -16, treftemppos{-16}, 8, {});
  EXPECT_EQ(temp.base_register, frame);
  EXPECT_EQ(temp.displacement, -16);
  EXPECT_EQ(temp.temp_position.position, -16);
  EXPECT_EQ(temp.align_bytes, 8);
}

TEST(Locations, ClearOperations) {
  tlocation in_register;
  in_register.const_value = -1;
  clear_location(in_register, LOC_REGISTER, OS_32);
  EXPECT_EQ(in_register.kind, LOC_REGISTER);
  EXPECT_EQ(in_register.value_size, OS_32);
  EXPECT_EQ(in_register.reg, NR_NO);
  EXPECT_EQ(in_register.reg_high, NR_NO);
  EXPECT_TRUE(references_equal(in_register.mem_ref, treference()));
  // A location cleared for a register has position 0 in its unused reference, the value of a
  // default treference. Only clearing to a reference writes no_temp_position.
  EXPECT_EQ(in_register.mem_ref.temp_position.position, 0);

  for (TCGLoc kind : {LOC_JUMP, LOC_CREFERENCE, LOC_REFERENCE})
    expect_internal_error(ie_location_clear_kind,
                          [&] { clear_location(in_register, kind, OS_32); });

  tlocation in_memory;
  // Jumps and references are refused by clear_location because they need more than a size: labels
  // for the one, alignment and volatility for the other. They have their own functions.
  clear_location_to_reference(in_memory, LOC_REFERENCE, OS_64, 8, tvolatilityset{vol_write});
  EXPECT_EQ(in_memory.kind, LOC_REFERENCE);
  EXPECT_EQ(in_memory.mem_ref.temp_position.position, no_temp_position);
  EXPECT_EQ(in_memory.mem_ref.align_bytes, 8);
  EXPECT_TRUE(in_memory.mem_ref.access_flags.contains(vol_write));

  tlocation jump;
  jump.value_size = OS_32;
  clear_location_to_jump(jump, some_label(1), some_label(2));
  EXPECT_EQ(jump.kind, LOC_JUMP);
  // A jump has no operand size, so the OS_32 set before is overwritten.
  EXPECT_EQ(jump.value_size, OS_NO);
  EXPECT_EQ(jump.jump_if_true, some_label(1));
  EXPECT_EQ(jump.jump_if_false, some_label(2));

  // The whole contents change places, labels and reference included, so from here on the variable
  // named jump holds the memory reference.
  swap_locations(jump, in_memory);
  EXPECT_EQ(jump.kind, LOC_REFERENCE);
  EXPECT_EQ(in_memory.jump_if_false, some_label(2));
  tlocation copy;
  duplicate_location(copy, jump);
  EXPECT_EQ(copy.kind, LOC_REFERENCE);
  EXPECT_TRUE(references_equal(copy.mem_ref, jump.mem_ref));
}

TEST(Locations, RegisterText) {
  const TRegister low = make_register(R_INTREGISTER, R_SUBD, 4);
  const TRegister high = make_register(R_INTREGISTER, R_SUBD, 5);
  struct Case {
    TCGLoc kind;
    TCgSize size;
    TRegister reg_high;
    const char* text;
  };
  // A pair is written high before low. An integer register of 128 bits is written as a pair even
  // when the high part is NR_NO, hence "INVALID:ireg4d". The other register kinds show a pair only
  // when a high register is set.
  const Case cases[] = {
      {LOC_REGISTER, OS_32, NR_NO, "ireg4d"},
      // A 64-bit value in LOC_REGISTER is one register even with a high one.
      {LOC_REGISTER, OS_64, high, "ireg4d"},
      {LOC_CREGISTER, OS_128, high, "ireg5d:ireg4d"},
      {LOC_REGISTER, OS_S128, NR_NO, "INVALID:ireg4d"},
      {LOC_FPUREGISTER, OS_F64, high, "ireg5d:ireg4d"},
      {LOC_CMMREGISTER, OS_M128, NR_NO, "ireg4d"},
  };
  for (const Case& c : cases) {
    tlocation location;
    // Clearing sets both registers to NR_NO, so it has to come before they are filled in.
    clear_location(location, c.kind, c.size);
    location.reg = low;
    location.reg_high = c.reg_high;
    EXPECT_EQ(location_register_text(location), c.text) << location_kind_name(c.kind);
  }
  for (TCGLoc kind : {LOC_VOID, LOC_CONSTANT, LOC_SUBSETREG, LOC_REFERENCE}) {
    tlocation location;
    // The kind is set directly because clear_location itself refuses LOC_REFERENCE and would raise
    // a different error first.
    location.kind = kind;
    expect_internal_error(ie_location_not_register, [&] { location_register_text(location); });
  }
}

}  // namespace
