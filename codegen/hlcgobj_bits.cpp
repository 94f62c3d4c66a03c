// The high-level code generator: bit fields in registers and in memory.
//
// A field in memory is read through one or two load units (1, 2, 4 or 8
// bytes, chosen by the field's width) into 64-bit working registers; a
// store is a read-modify-write of those units.  Bit 0 of a unit is the
// least significant bit of its first byte, and a field that does not fit
// continues at bit 0 of the next unit.

#include <cstdint>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/hlcgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace {

// The value with the `bits` lowest bits set (all ones for 64 or more).
int64_t low_mask(int32_t bits) {
  // A shift by 64 is undefined in C++, so full-width masks are answered before the shift.
  // low_mask(5) is 31, and low_mask(64) is -1.
  if (bits >= 64) return -1;
  // outside_mask reaches this with a start of 0, where a field that fills the whole word leaves no
  // bits outside it.
  if (bits <= 0) return 0;
  return static_cast<int64_t>((uint64_t{1} << bits) - 1);
}

// All ones except the bits of a field at `start` of width `width` in a
// 64-bit word.
int64_t outside_mask(int32_t start, int32_t width) {
  // A field that reaches bit 63 has nothing above it, so only the bits below its start remain.
  // This also covers a width of 64 at start 0, which gives 0. A field at 60 of width 4 gives
  // low_mask(60).
  if (start + width >= 64) return low_mask(start);
  // The shift is done unsigned so that bits moving into the sign position are well defined. Start
  // 3 and width 5 turn 31 into 0xF8, and the complement then has only bits 3 to 7 clear.
  return ~static_cast<int64_t>(static_cast<uint64_t>(low_mask(width)) << start);
}

// The width in bits of a register's own sub-register, 0 when it has no
// limit of its own.
int32_t subregister_width(TRegister reg) {
  // The 0 of the default case is not a width. load_subset_register_to_register reads it as "no
  // known limit" and then keeps its explicit mask.
  switch (subregister_of(reg)) {
    case R_SUBL:
    case R_SUBH:
      return 8;
    case R_SUBW:
      return 16;
    case R_SUBD:
      return 32;
    case R_SUBQ:
      return 64;
    default:
      return 0;
  }
}

// The integer type of a container register's size.
tdef* container_type(const tsubsetregister& field) {
  return int_type_for_size_class(field.container_size);
}
int32_t container_bits(const tsubsetregister& field) {
  // The width comes from the recorded container size, not from the register's sub-register, so the
  // two can differ. Shift counts for sign extension are computed from this one.
  return 8 * operand_size_bytes[field.container_size];
}

// The same field moved `bytes` further in memory with another width.
tsubsetreference shifted_field(const tsubsetreference& field, int32_t bytes, int32_t width) {
  // The start bit and the index register are copied unchanged, so the moved part begins at the
  // same bit offset within its own first unit. A 128-bit field is split into two parts of 64 bits,
  // at byte distances 0 and 8.
  tsubsetreference result = field;
  result.container_ref.displacement += bytes;
  result.bit_count = static_cast<uint8_t>(width);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// The load unit of a field in memory

void thlcgobj::subset_load_unit(const tsubsetreference& field, tdef*& unit_def,
                                bool& two_units) {
  // Wider fields have to be split by the caller first, because no load unit and no 64-bit working
  // register can hold them.
  const int32_t width = field.bit_count;
  if (width > 64) report_internal_error(ie_hlcg_subset_too_wide);
  int32_t bytes;
  // The unit is not simply the width rounded up to bytes. Width 3 at start 7 covers bits 7 to 9
  // and still fits a 2-byte unit, and width 11 at start 7 ends at bit 17, which a 4-byte unit
  // holds.
  switch (width) {
    case 1:
    case 2:
    case 4:
    case 8:
      bytes = 1;
      break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 12:
    case 16:
      bytes = 2;
      break;
    case 11:
    case 13:
    case 14:
    case 15:
      bytes = 4;
      break;
    // Widths 17 to 32 use a 4-byte unit and 33 to 64 an 8-byte unit. Even the largest unit can be
    // too small, since width 60 at start 7 ends beyond bit 63, which the second unit then covers.
    default:
      bytes = width >= 17 && width <= 32 ? 4 : 8;
      break;
  }
  unit_def = int_type_for_size_class(int_operand_size_of_bytes(bytes, true));
  // With an index register the offset is known only at run time, so a field of more than one bit
  // must be assumed to cross into the next unit. With a fixed offset the sum decides: width 10
  // uses 16-bit units, so start 6 fits exactly and start 7 needs two. A single bit cannot straddle
  // units.
  two_units = width != 1 &&
              (field.bit_index_reg != NR_NO || field.start_bit + width > 8 * bytes);
}

// ---------------------------------------------------------------------------
// Fields in registers

void thlcgobj::load_subset_register_to_register(TAsmList* list, tdef* subset_def, tdef* to_def,
                                                const tsubsetregister& source,
                                                TRegister destination) {
  tdef* container = container_type(source);
  const int32_t bits = container_bits(source);
  const int32_t start = source.start_bit;
  const int32_t width = source.bit_count;
  const TRegister temp = new_int_register(list, container);
  // A field at bit 0 that covers the whole target needs no extraction, because whatever lies above
  // it is dropped when the value is narrowed to the target type.
  if (start == 0 && width >= 8 * to_def->byte_size()) {
    move_register_to_register(list, container, container, source.container_reg, temp);
  } else if (def_is_signed(subset_def)) {
    // The left shift puts the field's top bit at the container's top, and the arithmetic right
    // shift brings the field down to bit 0 while copying the sign. In a 32-bit container, start 4
    // and width 3 give shifts of 25 and 29.
    apply_op_constant_register_into_register(list, OP_SHL, container, bits - start - width,
                                             source.container_reg, temp);
    apply_op_constant_to_register(list, OP_SAR, container, bits - width, temp);
  } else {
    // The shift goes into a fresh register, so the container itself keeps its other fields. For
    // start 4 and width 3 it is followed by a mask of 7.
    apply_op_constant_register_into_register(list, OP_SHR, container, start,
                                             source.container_reg, temp);
    const int32_t own_width = subregister_width(source.container_reg);
    // When the field ends exactly at the top of the register's own sub-register, the right shift
    // is taken to leave nothing above the field and the mask is omitted. Bits 24 to 31 of a 32-bit
    // sub-register are such a case; bits 20 to 27 still need it.
    if (own_width == 0 || start + width < own_width)
      apply_op_constant_to_register(list, OP_AND, container, low_mask(width), temp);
  }
  // The value passes through the field's own type before the target type, so the last conversion
  // starts from subset_def and not from the container's type.
  const TRegister value = new_int_register(list, subset_def);
  move_register_to_register(list, container, subset_def, temp, value);
  move_register_to_register(list, subset_def, to_def, value, destination);
}

void thlcgobj::store_register_to_subset_register(TAsmList* list, tdef* from_def,
                                                 tdef* subset_def, TRegister source,
                                                 const tsubsetregister& destination) {
  // SL_REG makes the store mask the source, so the caller may pass a register with unrelated or
  // sign bits above the field's width.
  store_value_to_subset_register_with_option(list, from_def, subset_def, source, destination,
                                             SL_REG);
}

void thlcgobj::move_subset_register_to_subset_register(TAsmList* list, tdef* from_subset_def,
                                                       tdef* to_subset_def,
                                                       const tsubsetregister& source,
                                                       const tsubsetregister& destination) {
  // A narrower source has to be widened according to its type, which moving raw bits cannot do.
  // The value is therefore extracted in full and then inserted like an ordinary register.
  if (source.bit_count < destination.bit_count) {
    const TRegister temp = new_int_register(list, to_subset_def);
    load_subset_register_to_register(list, from_subset_def, to_subset_def, source, temp);
    store_register_to_subset_register(list, to_subset_def, to_subset_def, temp, destination);
    return;
  }
  tdef* source_container = container_type(source);
  tdef* destination_container = container_type(destination);
  TRegister temp;
  // From here the bits are shifted directly from one position to the other, without going through
  // bit 0. A source at bit 0 and a destination at bit 3 need one left shift by 3. This one runs in
  // the destination's container, which has room for the result.
  if (source.start_bit <= destination.start_bit) {
    temp = new_int_register(list, destination_container);
    move_register_to_register(list, source_container, destination_container,
                              source.container_reg, temp);
    apply_op_constant_to_register(list, OP_SHL, destination_container,
                                  destination.start_bit - source.start_bit, temp);
  } else {
    // The right shift must come before the change of container. A field at bit 40 of a 64-bit
    // source that goes to bit 0 of a 32-bit container would be lost if the register were narrowed
    // first.
    const TRegister shifted = new_int_register(list, source_container);
    apply_op_constant_register_into_register(list, OP_SHR, source_container,
                                             source.start_bit - destination.start_bit,
                                             source.container_reg, shifted);
    temp = new_int_register(list, destination_container);
    move_register_to_register(list, source_container, destination_container, shifted, temp);
  }
  // The source bits are already held in temp at this point, so source and destination may be
  // fields of the same container register. Clearing the destination earlier could destroy the
  // source.
  const int64_t mask = outside_mask(destination.start_bit, destination.bit_count);
  apply_op_constant_to_register(list, OP_AND, destination_container, mask,
                                destination.container_reg);
  // The complement of the mask removes the neighbours that were shifted along with the source
  // field. Without it the OR would spill them into the destination's other fields.
  apply_op_constant_to_register(list, OP_AND, destination_container, ~mask, temp);
  apply_op_register_to_register(list, OP_OR, destination_container, temp,
                                destination.container_reg);
}

void thlcgobj::store_constant_to_subset_register(TAsmList* list, tdef*, int64_t value,
                                                 const tsubsetregister& destination) {
  tdef* container = container_type(destination);
  const int64_t mask = outside_mask(destination.start_bit, destination.bit_count);
  // Bits of the constant beyond the field's width are cut off here, so negative or oversized
  // values cannot reach neighbouring fields. Value 5 at start 4 with width 3 becomes 0x50, and the
  // field covers 0x70.
  const int64_t bits =
      static_cast<int64_t>(static_cast<uint64_t>(value) << destination.start_bit) & ~mask;
  // When the constant sets every bit of the field, the OR alone gives the right result and the
  // clearing step is left out.
  if (bits != ~mask)
    apply_op_constant_to_register(list, OP_AND, container, mask, destination.container_reg);
  apply_op_constant_to_register(list, OP_OR, container, bits, destination.container_reg);
}

void thlcgobj::store_value_to_subset_register_with_option(TAsmList* list, tdef* from_def,
                                                          tdef* subset_def, TRegister source,
                                                          const tsubsetregister& destination,
                                                          tsubsetloadopt option) {
  (void)subset_def;
  // The option decides how much work is emitted. SL_SETZERO only clears the field, SL_SETMAX only
  // sets it, and the two register options clear the field and then OR in the shifted source. The
  // source register is read only for the register options, so the others may pass NR_NO.
  tdef* container = container_type(destination);
  const int32_t bits = container_bits(destination);
  const int32_t start = destination.start_bit;
  const int32_t width = destination.bit_count;
  const bool from_register = option == SL_REG || option == SL_REGNOSRCMASK;
  int64_t mask = outside_mask(start, width);
  TRegister temp = NR_NO;
  if (from_register) {
    temp = new_int_register(list, container);
    move_register_to_register(list, from_def, container, source, temp);
    apply_op_constant_to_register(list, OP_SHL, container, start, temp);
    // SL_REGNOSRCMASK omits this mask and so requires a source with no bits above the field's
    // width. Such bits would be shifted into the fields above and ORed over them.
    if (option == SL_REG) apply_op_constant_to_register(list, OP_AND, container, ~mask, temp);
  }
  // Clearing is pointless when all bits are about to be set, or when a 64-bit value replaces the
  // whole register.
  if (option != SL_SETMAX && !(width == 64 && from_register)) {
    // The mask was built for a 64-bit word and is cut to the container here. This has to follow
    // the source masking above, which uses the complement: trimming first would turn the bits
    // beyond the container into ones there.
    if (bits < 64) mask &= low_mask(bits);
    apply_op_constant_to_register(list, OP_AND, container, mask, destination.container_reg);
  }
  switch (option) {
    case SL_SETZERO:
      break;
    case SL_SETMAX:
      // A 64-bit field is the entire register, so the constant -1 is loaded instead of being ORed
      // into the old contents.
      if (width == 64)
        load_constant_to_register(list, container, -1, destination.container_reg);
      else
        apply_op_constant_to_register(
            list, OP_OR, container,
            static_cast<int64_t>(static_cast<uint64_t>(low_mask(width)) << start),
            destination.container_reg);
      break;
    case SL_REG:
    case SL_REGNOSRCMASK:
      // The old contents were not cleared for this width, so the value must replace the register;
      // an OR would mix in the previous bits.
      if (width == 64)
        move_register_to_register(list, container, container, temp, destination.container_reg);
      else
        apply_op_register_to_register(list, OP_OR, container, temp, destination.container_reg);
      break;
  }
}

// ---------------------------------------------------------------------------
// Fields in memory: loads

void thlcgobj::load_subset_memory_to_register(TAsmList* list, tdef* subset_def, tdef* to_def,
                                              const tsubsetreference& source,
                                              TRegister destination) {
  const int32_t width = source.bit_count;
  const int32_t start = source.start_bit;
  if (width > 64) {
    // The low 64 bits and the rest, each as a field of its own.
    const TRegister low = new_int_register(list, to_def);
    load_subset_memory_to_register(list, native_sint_def, to_def, shifted_field(source, 0, 64),
                                   low);
    const TRegister high = new_int_register(list, to_def);
    load_subset_memory_to_register(list, native_sint_def, to_def,
                                   shifted_field(source, 8, width - 64), high);
    const TRegister high_shifted = new_int_register(list, to_def);
    apply_op_constant_register_into_register(list, OP_SHL, to_def, 64, high, high_shifted);
    if (def_is_signed(subset_def))
      apply_op_constant_to_register(list, OP_AND, to_def, low_mask(64), low);
    apply_op_registers_into_register(list, OP_OR, to_def, low, high_shifted, destination);
    return;
  }
  // The first unit is needed in all cases below, so it is loaded before the offset is examined. It
  // goes into a 64-bit register, which lets the later shifts and masks work alike for each unit
  // size.
  tdef* unit_def = nullptr;
  bool two_units = false;
  subset_load_unit(source, unit_def, two_units);
  const int32_t unit_bits = static_cast<int32_t>(8 * unit_def->byte_size());
  tdef* word = w64();
  const TRegister value = new_int_register(list, word);
  load_memory_to_register(list, unit_def, word, source.container_ref, value);
  const TRegister index = source.bit_index_reg;
  // With a fixed offset inside one unit, the loaded word is just a container register, and the
  // register version does the extraction and the sign handling.
  if (!two_units && index == NR_NO) {
    load_subset_register_to_register(list, subset_def, to_def,
                                     subset_register(value, start, width, OS_64), destination);
    return;
  }
  // Only a one-bit field gets here, since subset_load_unit asks for two units for other widths
  // with an index. The index register then holds the complete bit offset, so a fixed start as well
  // would be ignored and is reported.
  if (!two_units) {
    if (start != 0) report_internal_error(ie_hlcg_load_subset_start_and_index);
    apply_op_register_to_register(list, OP_SHR, word, index, value);
    if (def_is_signed(subset_def)) {
      // For the single bit both shifts are by 63, so a set bit in a signed field reads as -1 and a
      // clear one as 0. The unsigned path gives 1 and 0.
      apply_op_constant_to_register(list, OP_SHL, word, 64 - width, value);
      apply_op_constant_to_register(list, OP_SAR, word, 64 - width, value);
    } else {
      apply_op_constant_to_register(list, OP_AND, word, low_mask(width), value);
    }
  } else if (index == NR_NO) {
    // The second unit can be read unconditionally, because two_units with a fixed offset means
    // that the field really ends beyond the first unit.
    const TRegister extra = new_int_register(list, word);
    load_memory_to_register(list, unit_def, word, next_unit(source.container_ref, unit_bits),
                            extra);
    combine_subset_memory_words_constant_offset(list, subset_def, unit_bits, source, value,
                                                extra);
  } else {
    if (start != 0) report_internal_error(ie_hlcg_load_subset_two_units_start_and_index);
    combine_subset_memory_words_register_offset(list, subset_def, unit_bits, source, value);
  }
  move_register_to_register(list, word, to_def, value, destination);
}

void thlcgobj::combine_subset_memory_words_constant_offset(TAsmList* list, tdef* subset_def,
                                                           int32_t unit_bits,
                                                           const tsubsetreference& source,
                                                           TRegister first_unit,
                                                           TRegister second_unit) {
  // Both words are modified in place, and the joined value ends up in first_unit. For width 6 at
  // start 12 with 16-bit units, the first unit supplies four bits at positions 0 to 3 and the
  // second unit supplies two at positions 4 and 5. The first word must be zero above its unit, or
  // those bits would also enter the OR.
  tdef* word = w64();
  const int32_t start = source.start_bit;
  const int32_t width = source.bit_count;
  apply_op_constant_to_register(list, OP_SHR, word, start, first_unit);
  if (def_is_signed(subset_def)) {
    // In the same example the shift is 58 + 16 - 12 = 62, which puts the second unit's two field
    // bits at 62 and 63. The arithmetic shift by 58 brings them to 4 and 5 with the sign copied
    // above and zeros left below for the first unit's bits.
    apply_op_constant_to_register(list, OP_SHL, word, (64 - width) + unit_bits - start,
                                  second_unit);
    apply_op_constant_to_register(list, OP_SAR, word, 64 - width, second_unit);
  } else {
    // A shift by 16 - 12 = 4 makes room for the first unit's bits, and the mask of 63 then drops
    // what follows the field in the second unit.
    apply_op_constant_to_register(list, OP_SHL, word, unit_bits - start, second_unit);
    if (width != 64)
      apply_op_constant_to_register(list, OP_AND, word, low_mask(width), second_unit);
  }
  apply_op_register_to_register(list, OP_OR, word, second_unit, first_unit);
}

void thlcgobj::combine_subset_memory_words_register_offset(TAsmList* list, tdef* subset_def,
                                                           int32_t unit_bits,
                                                           const tsubsetreference& source,
                                                           TRegister first_unit) {
  tdef* word = w64();
  const int32_t width = source.bit_count;
  const TRegister index = source.bit_index_reg;
  // When the field crosses the boundary, this leaves its low part at bit 0. The same register is
  // completed below, so it holds the result on both paths.
  apply_op_register_to_register(list, OP_SHR, word, index, first_unit);
  // The field lies within the first unit when the index, unsigned, is at
  // most unit_bits - width: then the second unit is not read.
  TAsmLabel* skip = nullptr;
  current_asm_data->new_jump_label(skip);
  // The jump also keeps the later shift in range: past it, unit_bits minus the index is less than
  // the width. Without it, index 0 with 64-bit units would ask for a shift by 64. For width 6 and
  // 16-bit units, indexes 0 to 10 jump.
  compare_constant_with_register_and_jump(list, word, OC_BE, unit_bits - width, index, skip);
  const TRegister remaining = new_int_register(list, word);
  // The subtraction yields index minus unit_bits, and the negation turns it into the number of
  // field bits the first unit supplied. Index 14 with 16-bit units gives -2 and then 2, so the
  // second unit is shifted left by 2.
  apply_op_constant_register_into_register(list, OP_SUB, word, unit_bits, index, remaining);
  apply_op_register_to_register(list, OP_NEG, word, remaining, remaining);
  const TRegister extra = new_int_register(list, word);
  tdef* unit_def = int_type_for_size_class(int_operand_size_of_bytes(unit_bits / 8, true));
  load_memory_to_register(list, unit_def, word, next_unit(source.container_ref, unit_bits),
                          extra);
  apply_op_register_to_register(list, OP_SHL, word, remaining, extra);
  apply_op_register_to_register(list, OP_OR, word, extra, first_unit);
  // The label stands before the extension because both paths still carry foreign bits above the
  // field, from the first unit or from the second.
  emit_label(list, skip);
  if (def_is_signed(subset_def)) {
    apply_op_constant_to_register(list, OP_SHL, word, 64 - width, first_unit);
    apply_op_constant_to_register(list, OP_SAR, word, 64 - width, first_unit);
  } else {
    apply_op_constant_to_register(list, OP_AND, word, low_mask(width), first_unit);
  }
}

// ---------------------------------------------------------------------------
// Fields in memory: stores

void thlcgobj::store_register_to_subset_memory(TAsmList* list, tdef* from_def, tdef* subset_def,
                                               TRegister source,
                                               const tsubsetreference& destination) {
  const int32_t width = destination.bit_count;
  if (width <= 64) {
    store_value_to_subset_memory_with_option(list, from_def, subset_def, source, destination,
                                             SL_REG);
    return;
  }
  // Wide register stores work in whole 64-bit pieces, so a width such as 96 is reported as an
  // internal error.
  if (width % 64 != 0) report_internal_error(ie_hlcg_store_register_subset_width);
  tdef* word = w64();
  const TRegister low = new_int_register(list, word);
  // The move to a 64-bit type keeps the low half of the source. The upper part is then shifted
  // down in the full source type and stored by the same method, which splits again if more than 64
  // bits remain.
  move_register_to_register(list, from_def, word, source, low);
  store_register_to_subset_memory(list, word, word, low, shifted_field(destination, 0, 64));
  const TRegister high = new_int_register(list, from_def);
  apply_op_constant_register_into_register(list, OP_SHR, from_def, 64, source, high);
  store_register_to_subset_memory(list, from_def, subset_def, high,
                                  shifted_field(destination, 8, width - 64));
}

void thlcgobj::store_constant_to_subset_memory(TAsmList* list, tdef* subset_def, int64_t value,
                                               const tsubsetreference& destination) {
  const int32_t width = destination.bit_count;
  if (width > 64) {
    if (width % 64 != 0) report_internal_error(ie_hlcg_store_constant_subset_width);
    // The constant is a 64-bit value: the bits above it are its sign
    // extension for a signed field and zero otherwise.
    store_constant_to_subset_memory(list, subset_def, value, shifted_field(destination, 0, 64));
    const int64_t upper = def_is_signed(subset_def) && value < 0 ? -1 : 0;
    store_constant_to_subset_memory(list, subset_def, upper,
                                    shifted_field(destination, 8, width - 64));
    return;
  }
  // Cutting the value to the field's width must precede the comparisons below. For width 3 the
  // constant -1 becomes 7, which is then recognised as all ones.
  if (width != 64) value &= low_mask(width);
  tsubsetloadopt option;
  TRegister reg = NR_NO;
  // All ones and zero need no source register, so reg stays NR_NO for them and no constant load is
  // emitted.
  if (value == low_mask(width)) {
    option = SL_SETMAX;
  } else if (value == 0) {
    option = SL_SETZERO;
  } else {
    // The constant was already cut to the width above, so the source mask can be left out.
    option = SL_REGNOSRCMASK;
    reg = new_int_register(list, subset_def);
    load_constant_to_register(list, subset_def, value, reg);
  }
  store_value_to_subset_memory_with_option(list, subset_def, subset_def, reg, destination, option);
}

void thlcgobj::store_value_to_subset_memory_with_option(TAsmList* list, tdef* from_def,
                                                        tdef* subset_def, TRegister source,
                                                        const tsubsetreference& destination,
                                                        tsubsetloadopt option) {
  const int32_t width = destination.bit_count;
  const int32_t start = destination.start_bit;
  const TRegister index = destination.bit_index_reg;
  // The source type must hold the whole field, whatever the option. Otherwise the bits to store
  // would not all exist in the register.
  if (8 * from_def->byte_size() < width) report_internal_error(ie_hlcg_subset_value_too_narrow);
  tdef* unit_def = nullptr;
  bool two_units = false;
  subset_load_unit(destination, unit_def, two_units);
  const int32_t unit_bits = static_cast<int32_t>(8 * unit_def->byte_size());
  tdef* word = w64();
  const bool from_register = option == SL_REG || option == SL_REGNOSRCMASK;
  const TRegister value = new_int_register(list, word);
  load_memory_to_register(list, unit_def, word, destination.container_ref, value);
  // The working register is 64 bits wide, so the value is first narrowed to the unit. Bits that a
  // shift pushed beyond the unit are dropped here and do not reach the memory after it.
  auto store_back = [&](TRegister reg, const treference& reference) {
    const TRegister unit = new_int_register(list, unit_def);
    move_register_to_register(list, word, unit_def, reg, unit);
    store_register_to_memory(list, unit_def, unit_def, unit, reference);
  };
  // Clears the field in the first unit and inserts the value there, at the
  // run-time bit offset; false when a one-bit special case has already
  // written the unit back.
  auto first_unit_at_index = [&](bool one_bit_cases) {
    // For SL_SETMAX the later OR overwrites the field anyway, so the clearing mask is not built.
    if (option != SL_SETMAX) {
      if (one_bit_cases && option == SL_SETZERO && width == 1) {
        set_or_clear_bit_register_index_in_register(list, false, word, word, index, value);
        store_back(value, destination.container_ref);
        return false;
      }
      // The mask is built at run time because the index is a register. Width 6 at index 14 shifts
      // 63 to cover bits 14 to 19; in a 16-bit unit only bits 14 and 15 matter, and the rest
      // disappear in store_back.
      const TRegister mask = new_int_register(list, word);
      load_constant_to_register(list, word, low_mask(width), mask);
      apply_op_register_to_register(list, OP_SHL, word, index, mask);
      apply_op_register_to_register(list, OP_NOT, word, mask, mask);
      apply_op_register_to_register(list, OP_AND, word, mask, value);
    }
    if (option != SL_SETZERO) {
      const TRegister temp = new_int_register(list, word);
      if (from_register) move_register_to_register(list, from_def, word, source, temp);
      if (option == SL_SETMAX) {
        if (one_bit_cases && width == 1) {
          set_or_clear_bit_register_index_in_register(list, true, word, word, index, value);
          store_back(value, destination.container_ref);
          return false;
        }
        load_constant_to_register(list, word, low_mask(width), temp);
      }
      // Masking has to come before the shift, while the field still starts at bit 0. Afterwards
      // the constant mask would no longer line up with it.
      if (option == SL_REG) apply_op_constant_to_register(list, OP_AND, word, low_mask(width), temp);
      apply_op_register_to_register(list, OP_SHL, word, index, temp);
      apply_op_register_to_register(list, OP_OR, word, temp, value);
    }
    return true;
  };

  // The loaded word serves as the container register, and the neighbours in it survive the round
  // trip because the register version changes only the field's bits.
  if (!two_units && index == NR_NO) {
    store_value_to_subset_register_with_option(list, from_def, subset_def, source,
                                               subset_register(value, start, width, OS_64),
                                               option);
    store_back(value, destination.container_ref);
    return;
  }
  if (!two_units) {
    if (start != 0) report_internal_error(ie_hlcg_store_subset_start_and_index);
    if (width == 64) report_internal_error(ie_hlcg_store_subset_64_with_index);
    // A false result means the unit has already been written, so storing it here again would only
    // repeat the write.
    if (first_unit_at_index(true)) store_back(value, destination.container_ref);
    return;
  }
  const treference second_reference = next_unit(destination.container_ref, unit_bits);
  if (index == NR_NO) {
    const TRegister extra = new_int_register(list, word);
    load_memory_to_register(list, unit_def, word, second_reference, extra);
    // The field is split at the unit boundary. Width 6 at start 12 with 16-bit units gives 4 bits
    // for the first unit and 2 for the second, which always begin at bit 0 there.
    const int32_t first_width = unit_bits - start;
    const int32_t second_width = width - first_width;
    const TCgSize source_size = size_class_of_def(from_def);
    const tsubsetregister first_destination = subset_register(value, start, first_width, OS_64);
    const tsubsetregister second_destination = subset_register(extra, 0, second_width, OS_64);
    if (from_register) {
      // Source and destination parts have equal widths, so the bits are shifted straight into
      // place and masked there. That happens for both register options.
      move_subset_register_to_subset_register(
          list, subset_def, subset_def, subset_register(source, 0, first_width, source_size),
          first_destination);
    } else {
      store_value_to_subset_register_with_option(list, from_def, subset_def, source,
                                                 first_destination, option);
    }
    store_back(value, destination.container_ref);
    if (from_register) {
      // The second part starts in the source where the first one ended, at bit 4 in the example,
      // and is moved down to bit 0 of the second unit.
      move_subset_register_to_subset_register(
          list, subset_def, subset_def,
          subset_register(source, first_width, second_width, source_size), second_destination);
    } else {
      store_value_to_subset_register_with_option(list, from_def, subset_def, source,
                                                 second_destination, option);
    }
    store_back(extra, second_reference);
    return;
  }
  // From here the crossing is decided at run time. The index alone gives the position, so neither
  // a fixed start nor a 64-bit field is accepted.
  if (start != 0) report_internal_error(ie_hlcg_store_subset_two_units_start_and_index);
  if (width == 64) report_internal_error(ie_hlcg_store_subset_two_units_64_with_index);
  // The result can be ignored because without the one-bit cases the lambda always returns true and
  // leaves the write to its caller.
  first_unit_at_index(false);
  // The first unit is written before the conditional jump, since the path that skips the second
  // unit writes nothing more.
  store_back(value, destination.container_ref);
  TAsmLabel* skip = nullptr;
  current_asm_data->new_jump_label(skip);
  // As in the load, a field that ends within the first unit jumps past everything below. The
  // second unit is then neither read nor written, so memory beyond the field stays untouched.
  compare_constant_with_register_and_jump(list, word, OC_BE, unit_bits - width, index, skip);
  const TRegister extra = new_int_register(list, word);
  load_memory_to_register(list, unit_def, word, second_reference, extra);
  const TRegister remaining = new_int_register(list, word);
  // This yields the count of field bits already stored in the first unit, computed as a
  // subtraction and a negation. It is used as a right shift, to discard those bits from both the
  // mask and the value.
  apply_op_constant_register_into_register(list, OP_SUB, word, unit_bits, index, remaining);
  apply_op_register_to_register(list, OP_NEG, word, remaining, remaining);
  TRegister part = NR_NO;
  if (option != SL_SETZERO) {
    part = new_int_register(list, word);
    if (from_register)
      move_register_to_register(list, from_def, word, source, part);
    else
      load_constant_to_register(list, word, low_mask(width), part);
  }
  if (option != SL_SETMAX) {
    const TRegister mask = new_int_register(list, word);
    // Shifting the mask right leaves ones only for the bits that belong to the second unit. Width
    // 6 at index 14 stored 2 bits already, so 63 becomes 15 and bits 0 to 3 are cleared.
    load_constant_to_register(list, word, low_mask(width), mask);
    apply_op_register_to_register(list, OP_SHR, word, remaining, mask);
    apply_op_register_to_register(list, OP_NOT, word, mask, mask);
    apply_op_register_to_register(list, OP_AND, word, mask, extra);
  }
  if (option != SL_SETZERO) {
    // The mask must be applied before the right shift. Afterwards, source bits from above the
    // field would have moved down next to it and would be ORed over the neighbours in the second
    // unit.
    if (option == SL_REG) apply_op_constant_to_register(list, OP_AND, word, low_mask(width), part);
    apply_op_register_to_register(list, OP_SHR, word, remaining, part);
    apply_op_register_to_register(list, OP_OR, word, part, extra);
  }
  store_back(extra, second_reference);
  emit_label(list, skip);
}

// ---------------------------------------------------------------------------
// Compositions through a register

void thlcgobj::store_subset_register_to_memory(TAsmList* list, tdef* subset_def, tdef* to_def,
                                               const tsubsetregister& source,
                                               const treference& destination) {
  // The temporary has the target's type, so sign or zero extension is finished in the register and
  // the memory write is a plain one of that size.
  const TRegister temp = new_int_register(list, to_def);
  load_subset_register_to_register(list, subset_def, to_def, source, temp);
  store_register_to_memory(list, to_def, to_def, temp, destination);
}

void thlcgobj::load_memory_to_subset_register(TAsmList* list, tdef* from_def, tdef* subset_def,
                                              const treference& source,
                                              const tsubsetregister& destination) {
  // The value is converted to the field's type while loading. Bits beyond the field's width are
  // removed by the register store, which masks its source.
  const TRegister temp = new_int_register(list, subset_def);
  load_memory_to_register(list, from_def, subset_def, source, temp);
  store_register_to_subset_register(list, subset_def, subset_def, temp, destination);
}

void thlcgobj::copy_subset_memory_to_subset_memory(TAsmList* list, tdef* from_subset_def,
                                                   tdef* to_subset_def,
                                                   const tsubsetreference& source,
                                                   const tsubsetreference& destination) {
  // The complete source value is in the temporary before any unit of the destination is loaded.
  // Two fields that share a unit can therefore be copied without the store working on stale
  // contents.
  const TRegister temp = new_int_register(list, to_subset_def);
  load_subset_memory_to_register(list, from_subset_def, to_subset_def, source, temp);
  store_register_to_subset_memory(list, to_subset_def, to_subset_def, temp, destination);
}

void thlcgobj::copy_subset_memory_to_memory(TAsmList* list, tdef* subset_def, tdef* to_def,
                                            const tsubsetreference& source,
                                            const treference& destination) {
  // Only the reading side deals with units and bit offsets; the destination is written as a whole
  // value of type to_def.
  const TRegister temp = new_int_register(list, to_def);
  load_subset_memory_to_register(list, subset_def, to_def, source, temp);
  store_register_to_memory(list, to_def, to_def, temp, destination);
}

void thlcgobj::copy_memory_to_subset_memory(TAsmList* list, tdef* from_def, tdef* subset_def,
                                            const treference& source,
                                            const tsubsetreference& destination) {
  // The destination's units are read, changed and written only after the plain load, so its
  // neighbouring fields are kept.
  const TRegister temp = new_int_register(list, subset_def);
  load_memory_to_register(list, from_def, subset_def, source, temp);
  store_register_to_subset_memory(list, subset_def, subset_def, temp, destination);
}

void thlcgobj::load_subset_memory_to_subset_register(TAsmList* list, tdef* from_subset_def,
                                                     tdef* to_subset_def,
                                                     const tsubsetreference& source,
                                                     const tsubsetregister& destination) {
  // The temporary takes the destination field's type, so a narrower source is extended by the load
  // before the insertion cuts it to the destination's width.
  const TRegister temp = new_int_register(list, to_subset_def);
  load_subset_memory_to_register(list, from_subset_def, to_subset_def, source, temp);
  store_register_to_subset_register(list, to_subset_def, to_subset_def, temp, destination);
}

void thlcgobj::store_subset_register_to_subset_memory(TAsmList* list, tdef* from_subset_def,
                                                      tdef* to_subset_def,
                                                      const tsubsetregister& source,
                                                      const tsubsetreference& destination) {
  // Going through a register leaves the choice between one and two units to the memory store, and
  // the source field may sit at any position in its container.
  const TRegister temp = new_int_register(list, to_subset_def);
  load_subset_register_to_register(list, from_subset_def, to_subset_def, source, temp);
  store_register_to_subset_memory(list, to_subset_def, to_subset_def, temp, destination);
}

// ---------------------------------------------------------------------------
// Location dispatchers

void thlcgobj::store_location_to_subset_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                 const tlocation& location,
                                                 const tsubsetregister& destination) {
  // Here the location is the source: from_def describes its contents and to_def the field. A
  // constant needs only the field's type, so from_def is not used for it. A kind that matches no
  // test is an internal error.
  if (location.kind == LOC_CONSTANT)
    store_constant_to_subset_register(list, to_def, location.const_value, destination);
  else if (is_register_kind(location.kind))
    store_register_to_subset_register(list, from_def, to_def, location.reg, destination);
  else if (is_subset_register_kind(location.kind))
    move_subset_register_to_subset_register(list, from_def, to_def, location.sub_reg,
                                            destination);
  else if (is_subset_memory_kind(location.kind))
    load_subset_memory_to_subset_register(list, from_def, to_def, location.sub_ref, destination);
  else if (is_memory_kind(location.kind))
    load_memory_to_subset_register(list, from_def, to_def, location.mem_ref, destination);
  else
    report_internal_error(ie_hlcg_store_location_to_subset_register);
}

void thlcgobj::store_location_to_subset_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                               const tlocation& location,
                                               const tsubsetreference& destination) {
  // The constant is tested first so that it keeps its own path, where zero and all ones avoid a
  // source register. Other kinds go straight to the memory store or through a temporary.
  if (location.kind == LOC_CONSTANT)
    store_constant_to_subset_memory(list, to_def, location.const_value, destination);
  else if (is_register_kind(location.kind))
    store_register_to_subset_memory(list, from_def, to_def, location.reg, destination);
  else if (is_subset_register_kind(location.kind))
    store_subset_register_to_subset_memory(list, from_def, to_def, location.sub_reg,
                                           destination);
  else if (is_subset_memory_kind(location.kind))
    copy_subset_memory_to_subset_memory(list, from_def, to_def, location.sub_ref, destination);
  else if (is_memory_kind(location.kind))
    copy_memory_to_subset_memory(list, from_def, to_def, location.mem_ref, destination);
  else
    report_internal_error(ie_hlcg_store_location_to_subset_memory);
}

void thlcgobj::store_subset_register_to_location(TAsmList* list, tdef* subset_def, tdef* to_def,
                                                 const tsubsetregister& source,
                                                 const tlocation& location) {
  // In this direction the location is the destination, and to_def is its type. There is no branch
  // for a constant, because nothing can be stored into one, so it ends in the internal error.
  if (is_register_kind(location.kind))
    load_subset_register_to_register(list, subset_def, to_def, source, location.reg);
  else if (is_subset_register_kind(location.kind))
    move_subset_register_to_subset_register(list, subset_def, to_def, source, location.sub_reg);
  else if (is_subset_memory_kind(location.kind))
    store_subset_register_to_subset_memory(list, subset_def, to_def, source, location.sub_ref);
  else if (is_memory_kind(location.kind))
    store_subset_register_to_memory(list, subset_def, to_def, source, location.mem_ref);
  else
    report_internal_error(ie_hlcg_store_subset_register_to_location);
}

void thlcgobj::store_subset_memory_to_location(TAsmList* list, tdef* subset_def, tdef* to_def,
                                               const tsubsetreference& source,
                                               const tlocation& location) {
  // The kinds are the same as for a register field, but each branch starts with a read from
  // memory. A constant destination is again reported as an internal error.
  if (is_register_kind(location.kind))
    load_subset_memory_to_register(list, subset_def, to_def, source, location.reg);
  else if (is_subset_register_kind(location.kind))
    load_subset_memory_to_subset_register(list, subset_def, to_def, source, location.sub_reg);
  else if (is_subset_memory_kind(location.kind))
    copy_subset_memory_to_subset_memory(list, subset_def, to_def, source, location.sub_ref);
  else if (is_memory_kind(location.kind))
    copy_subset_memory_to_memory(list, subset_def, to_def, source, location.mem_ref);
  else
    report_internal_error(ie_hlcg_store_subset_memory_to_location);
}
