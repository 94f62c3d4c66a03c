// The high-level code generator: single bits of sets and bit-packed
// arrays.  Every test and change becomes a one-bit field (in memory the
// byte that holds the bit) handled by the bit-field operations, or a
// shift and a mask in a register.

#include <cstdint>

#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/hlcgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ptr.h"

namespace {

// A bit in memory is read and written as a field of its byte.
tdef* bit_unit() { return byte_def; }

// The reference retyped from the value to the byte that holds a bit.
treference byte_reference(TAsmList* list, thlcgobj& hlcg, tdef* value_def,
                          const treference& reference) {
  // Copies the reference, so the caller's own keeps its type. The memory tests and changes call
  // this before they build a field, because their field operations name the byte as the container
  // and the reference's pointer type has to agree with that.
  treference result = reference;
  hlcg.retype_pointer_memory(list, tpointerdef::get_shared(value_def),
                             tpointerdef::get_shared(bit_unit()), result);
  return result;
}

// The one-bit field at `offset` bits above the field's own start.
tsubsetregister bit_of_field(const tsubsetregister& field, int64_t offset) {
  // Copies the field and narrows it to one bit, leaving the container register and its size as
  // they were. For a field that starts at bit 4, offset 2 gives start_bit 6. The offset has to lie
  // inside the field: nothing here compares it with the old bit_count, and a larger one would name
  // a neighbour's bit.
  tsubsetregister result = field;
  result.start_bit = static_cast<uint8_t>(field.start_bit + offset);
  result.bit_count = 1;
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// One-bit fields

tsubsetreference thlcgobj::one_bit_subset_reference(int64_t bit_number,
                                                    const treference& reference) {
  // Splits a bit number known at compile time into a byte displacement and a bit within that byte,
  // so no instruction is needed to find the bit. Bit 13 becomes displacement + 1 and start_bit 5,
  // since 13 / 8 is 1 and 13 % 8 is 5.
  tsubsetreference field{};
  field.container_ref = reference;
  const int64_t byte_offset = bit_number / 8;
  field.container_ref.displacement += static_cast<int32_t>(byte_offset);
  // Moving the reference can weaken its alignment, so the field only claims what the old alignment
  // and the byte offset have in common. A 4-byte aligned reference moved by 2 bytes is aligned to
  // 2.
  field.container_ref.align_bytes = static_cast<uint8_t>(largest_common_power_of_two(
      reference.align_bytes, static_cast<uint32_t>(byte_offset)));
  // No index register: the position is wholly given by start_bit, unlike in the indexed form
  // below.
  field.bit_index_reg = NR_NO;
  field.start_bit = static_cast<uint8_t>(bit_number % 8);
  field.bit_count = 1;
  return field;
}

// The container is the whole register, so the bit number is used undivided: bit 13 stays start_bit
// 13, where the memory form would split it into byte and bit. The number has to be below the width
// of the def, which also decides the container size.
tsubsetregister thlcgobj::one_bit_subset_register(tdef* def, int64_t bit_number, TRegister reg) {
  tsubsetregister field{};
  field.container_reg = reg;
  field.start_bit = static_cast<uint8_t>(bit_number);
  field.bit_count = 1;
  field.container_size = size_class_of_def(def);
  return field;
}

// Finds the bit when its number is known only at run time. Instructions put on the list compute
// the byte offset and the bit within the byte in two new registers, and the returned field refers
// to both. The caller must therefore use the field after these instructions, on the same list.
// Index 13 gives byte offset 1 and bit 5.
tsubsetreference thlcgobj::one_bit_subset_reference_indexed(TAsmList* list, tdef* index_def,
                                                            tdef* value_def, TRegister index,
                                                            const treference& reference) {
  tsubsetreference field{};
  field.container_ref = reference;
  // The fixed part of the position is zero, because the whole bit position comes from
  // bit_index_reg at run time.
  field.start_bit = 0;
  field.bit_count = 1;
  // The byte: the bit number shifted right by 3, as a byte offset.
  const TRegister byte_offset = new_int_register(list, ptr_uint_def);
  // The index is copied before the shift, since the shift changes its register in place and the
  // original value is needed again below for the bit within the byte.
  move_register_to_register(list, index_def, ptr_uint_def, index, byte_offset);
  apply_op_constant_to_register(list, OP_SHR, ptr_uint_def, 3, byte_offset);
  // A reference has one index register, and the byte offset is about to take it. If the incoming
  // reference already uses that place, its full address is computed into a register, and the
  // container restarts from that base with displacement 0. Without this step the old index would
  // be overwritten and lost from the address.
  if (reference.index_register != NR_NO) {
    // The reference's own index is taken into an address first.
    const TRegister address = new_address_register(list, tpointerdef::get_shared(value_def));
    load_address_to_register(list, value_def, tpointerdef::get_shared(value_def), reference,
                             address);
    ::clear_reference_to_base(field.container_ref, address, 0, reference.temp_position,
                            reference.align_bytes, tvolatilityset{});
  }
  field.container_ref.index_register = byte_offset;
  // The bit within that byte.
  tdef* w64 = int_type_for_size_class(OS_64);
  const TRegister bit = new_int_register(list, w64);
  // Starts again from the untouched index, not from the shifted copy, which has already lost the
  // low three bits that are wanted here.
  move_register_to_register(list, index_def, w64, index, bit);
  apply_op_constant_to_register(list, OP_AND, w64, 7, bit);
  field.bit_index_reg = bit;
  return field;
}

// ---------------------------------------------------------------------------
// Tests

void thlcgobj::test_bit_register_index_in_register(TAsmList* list, tdef* index_def,
                                                   tdef* value_def, tdef* result_def,
                                                   TRegister index, TRegister value,
                                                   TRegister result) {
  (void)index_def;
  // Shifts the wanted bit down to position 0 and masks off the rest, so the result is 0 or 1. With
  // value 10 (binary 1010) and index 3, the shift gives 1 and the mask keeps 1; with index 2 the
  // shift gives 2 and the mask gives 0. The work is done in a temporary, so the value register
  // survives. The index enters the shift as an operand of value_def, as index_def is not
  // consulted.
  const TRegister temp = new_int_register(list, value_def);
  apply_op_registers_into_register(list, OP_SHR, value_def, index, value, temp);
  apply_op_constant_to_register(list, OP_AND, value_def, 1, temp);
  move_register_to_register(list, value_def, result_def, temp, result);
}

// With a constant bit number the test is a plain load of a one-bit field, which the load converts
// from the byte type to result_def.
void thlcgobj::test_bit_constant_index_in_memory(TAsmList* list, tdef* value_def,
                                                 tdef* result_def, int64_t bit_number,
                                                 const treference& reference, TRegister result) {
  const treference byte = byte_reference(list, *this, value_def, reference);
  load_subset_memory_to_register(list, bit_unit(), result_def,
                                 one_bit_subset_reference(bit_number, byte), result);
}

// The register itself is the container, so the load extracts the bit without a change to the value
// register.
void thlcgobj::test_bit_constant_index_in_register(TAsmList* list, tdef* value_def,
                                                   tdef* result_def, int64_t bit_number,
                                                   TRegister value, TRegister result) {
  load_subset_register_to_register(list, value_def, result_def,
                                   one_bit_subset_register(value_def, bit_number, value), result);
}

// The bit number counts from the start of the field, not from the start of the container register,
// so it is added to the field's own start before the load.
void thlcgobj::test_bit_constant_index_in_subset_register(TAsmList* list, tdef* subset_def,
                                                          tdef* result_def, int64_t bit_number,
                                                          const tsubsetregister& value,
                                                          TRegister result) {
  load_subset_register_to_register(list, subset_def, result_def, bit_of_field(value, bit_number),
                                   result);
}

// The byte reference is made first and the indexed field is built from it, so the instructions
// that compute byte offset and bit come before the load that uses them.
void thlcgobj::test_bit_register_index_in_memory(TAsmList* list, tdef* index_def,
                                                 tdef* value_def, tdef* result_def,
                                                 TRegister index, const treference& reference,
                                                 TRegister result) {
  const treference byte = byte_reference(list, *this, value_def, reference);
  load_subset_memory_to_register(
      list, bit_unit(), result_def,
      one_bit_subset_reference_indexed(list, index_def, value_def, index, byte), result);
}

// Brings the value into a register where it is not there yet, then shares the shift-and-mask test.
// Memory is the exception: it goes to the indexed memory test and returns early, so only the
// addressed byte is needed and not the whole value.
void thlcgobj::test_bit_register_index_in_location(TAsmList* list, tdef* index_def,
                                                   tdef* value_def, tdef* result_def,
                                                   TRegister index, const tlocation& location,
                                                   TRegister result) {
  TRegister value = NR_NO;
  if (location.kind == LOC_CONSTANT) {
    // A constant set has no register or address to test, so it is materialised in a new register
    // first.
    value = new_int_register(list, value_def);
    load_constant_to_register(list, value_def, location.const_value, value);
  } else if (is_register_kind(location.kind)) {
    value = location.reg;
  } else if (is_subset_register_kind(location.kind)) {
    // The whole field is extracted, which moves its first bit to position 0. The index can then be
    // used as it is, without adding the field's start.
    value = new_int_register(list, value_def);
    load_subset_register_to_register(list, value_def, value_def, location.sub_reg, value);
  } else if (is_memory_kind(location.kind)) {
    test_bit_register_index_in_memory(list, index_def, value_def, result_def, index,
                                      location.mem_ref, result);
    return;
  } else {
    report_internal_error(ie_hlcg_test_bit_register_index_location);
  }
  test_bit_register_index_in_register(list, index_def, value_def, result_def, index, value,
                                      result);
}

// Picks the constant-index test that fits where the value lives. A constant location has no branch
// here, unlike in the register-index form, and ends in the internal error.
void thlcgobj::test_bit_constant_index_in_location(TAsmList* list, tdef* value_def,
                                                   tdef* result_def, int64_t bit_number,
                                                   const tlocation& location, TRegister result) {
  if (is_register_kind(location.kind))
    test_bit_constant_index_in_register(list, value_def, result_def, bit_number, location.reg,
                                        result);
  else if (is_subset_register_kind(location.kind))
    test_bit_constant_index_in_subset_register(list, value_def, result_def, bit_number,
                                               location.sub_reg, result);
  else if (is_memory_kind(location.kind))
    test_bit_constant_index_in_memory(list, value_def, result_def, bit_number, location.mem_ref,
                                      result);
  else
    report_internal_error(ie_hlcg_test_bit_constant_index_location);
}

// ---------------------------------------------------------------------------
// Sets and clears

void thlcgobj::set_or_clear_bit_register_index_in_register(TAsmList* list, bool set,
                                                           tdef* index_def, tdef* value_def,
                                                           TRegister index,
                                                           TRegister destination) {
  (void)index_def;
  // Builds a mask with a single one at the index and changes the destination in place, leaving its
  // other bits alone. For index 3 the mask is 8: a set ORs with 8, a clear ANDs with the
  // complement of 8.
  const TRegister mask = new_int_register(list, value_def);
  load_constant_to_register(list, value_def, 1, mask);
  apply_op_register_to_register(list, OP_SHL, value_def, index, mask);
  if (set) {
    apply_op_register_to_register(list, OP_OR, value_def, mask, destination);
  } else {
    // AND keeps the bits that are one in the mask, so the mask is inverted first. Without that
    // step the clear would wipe every bit but the chosen one.
    apply_op_register_to_register(list, OP_NOT, value_def, mask, mask);
    apply_op_register_to_register(list, OP_AND, value_def, mask, destination);
  }
}

void thlcgobj::set_or_clear_bit_constant_index_in_memory(TAsmList* list, bool set,
                                                         tdef* value_def, int64_t bit_number,
                                                         const treference& reference) {
  const treference byte = byte_reference(list, *this, value_def, reference);
  // Stores a constant 1 or 0 into the one-bit field, so the subset store has the task of keeping
  // the other seven bits of the byte.
  store_constant_to_subset_memory(list, bit_unit(), set ? 1 : 0,
                                  one_bit_subset_reference(bit_number, byte));
}

void thlcgobj::set_or_clear_bit_constant_index_in_register(TAsmList* list, bool set,
                                                           tdef* value_def, int64_t bit_number,
                                                           TRegister reg) {
  retype_pointer_register(list, tpointerdef::get_shared(value_def),
                          tpointerdef::get_shared(bit_unit()), reg);
  store_constant_to_subset_register(list, bit_unit(), set ? 1 : 0,
                                    one_bit_subset_register(value_def, bit_number, reg));
}

void thlcgobj::set_or_clear_bit_constant_index_in_subset_register(
    TAsmList* list, bool set, tdef* subset_def, int64_t bit_number,
    const tsubsetregister& destination) {
  (void)subset_def;
  // The constant is one bit wide whatever the field's type, so the field's def plays no part and
  // only its start position matters.
  store_constant_to_subset_register(list, bit_unit(), set ? 1 : 0,
                                    bit_of_field(destination, bit_number));
}

void thlcgobj::set_or_clear_bit_register_index_in_memory(TAsmList* list, bool set,
                                                         tdef* index_def, tdef* value_def,
                                                         TRegister index,
                                                         const treference& reference) {
  const treference byte = byte_reference(list, *this, value_def, reference);
  // The field construction puts its address instructions on the list while the arguments are
  // evaluated, so they precede the store.
  store_constant_to_subset_memory(
      list, bit_unit(), set ? 1 : 0,
      one_bit_subset_reference_indexed(list, index_def, value_def, index, byte));
}

void thlcgobj::set_or_clear_bit_register_index_in_location(TAsmList* list, bool set,
                                                           tdef* index_def, tdef* value_def,
                                                           TRegister index,
                                                           const tlocation& location) {
  // Only locations that hold a variable are accepted as destinations. A plain LOC_REGISTER falls
  // to the internal error, though the test of the same shape accepts the register kinds as a
  // group.
  switch (location.kind) {
    case LOC_CREGISTER:
      set_or_clear_bit_register_index_in_register(list, set, index_def, value_def, index,
                                                  location.reg);
      break;
    case LOC_CSUBSETREG: {
      // The bit position inside the field is known only at run time, so the field is taken out,
      // changed as a whole register, and written back. The final store is what makes the change
      // visible in the container; the temporary alone would be discarded.
      const TRegister temp = new_int_register(list, value_def);
      load_subset_register_to_register(list, value_def, value_def, location.sub_reg, temp);
      set_or_clear_bit_register_index_in_register(list, set, index_def, value_def, index, temp);
      store_register_to_subset_register(list, value_def, value_def, temp, location.sub_reg);
      break;
    }
    case LOC_REFERENCE:
      set_or_clear_bit_register_index_in_memory(list, set, index_def, value_def, index,
                                                location.mem_ref);
      break;
    default:
      report_internal_error(ie_hlcg_set_bit_register_index_location);
  }
}

void thlcgobj::set_or_clear_bit_constant_index_in_location(TAsmList* list, bool set,
                                                           tdef* value_def, int64_t bit_number,
                                                           const tlocation& location) {
  switch (location.kind) {
    case LOC_CREGISTER:
      set_or_clear_bit_constant_index_in_register(list, set, value_def, bit_number, location.reg);
      break;
    // With a constant bit number the field can be narrowed to the one bit directly, so the
    // extract, change and write-back of the register-index form are not needed.
    case LOC_CSUBSETREG:
      set_or_clear_bit_constant_index_in_subset_register(list, set, value_def, bit_number,
                                                         location.sub_reg);
      break;
    case LOC_REFERENCE:
      set_or_clear_bit_constant_index_in_memory(list, set, value_def, bit_number,
                                                location.mem_ref);
      break;
    default:
      report_internal_error(ie_hlcg_set_bit_constant_index_location);
  }
}

// ---------------------------------------------------------------------------
// The operand stack of targets that have one

void thlcgobj::compare_register_with_constant(TAsmList*, tdef*, TOpCmp, int64_t, TRegister) {
  hlcg_operation_not_built("thlcgobj.compare_register_with_constant");
}

void thlcgobj::stack_height_down(TAsmList*, int32_t) {
  hlcg_operation_not_built("thlcgobj.stack_height_down");
}
