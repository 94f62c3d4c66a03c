// The WebAssembly high-level code generator: bit fields in memory whose
// second load unit is read or written only when the field reaches into it.
// The generic forms branch around that part; here it is a structured
// if ... end_if on the truth value of the test.  All work is done in
// unsigned 64-bit registers, as in the generic forms.

#include <cstdint>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/hlcgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"

namespace {

// The value with the field's `width` lowest bits set, width taken modulo
// 64.
int64_t field_mask(int32_t width) {
  const int32_t bits = width % 64;
  return static_cast<int64_t>((uint64_t{1} << bits) - 1);
}

// All bits of the field set: -1 for a 64-bit field, else the mask.
int64_t field_all_ones(int32_t width) { return width == 64 ? -1 : field_mask(width); }

}  // namespace

void thlcgwasm::begin_if_on_stack_top(TAsmList* list) {
  list->append_item(taicpu::create_plain(a_if));
  stack_height_down(list, 1);
}

void thlcgwasm::end_if(TAsmList* list) { list->append_item(taicpu::create_plain(a_end_if)); }

// ---------------------------------------------------------------------------
// Reading a field at a run-time bit offset

void thlcgwasm::combine_subset_memory_words_register_offset(TAsmList* list, tdef* subset_def,
                                                            int32_t unit_bits,
                                                            const tsubsetreference& source,
                                                            TRegister first_unit) {
  tdef* word = w64();
  const int32_t width = source.bit_count;
  const TRegister index = source.bit_index_reg;
  const TRegister shift = new_int_register(list, word);
  const TRegister second_unit = new_int_register(list, word);
  apply_op_register_to_register(list, OP_SHR, word, index, first_unit);
  // The field reaches into the second unit when the offset, unsigned, is
  // above unit_bits - width.
  compare_register_with_constant(list, word, OC_A, unit_bits - width, index);
  begin_if_on_stack_top(list);
  apply_op_constant_register_into_register(list, OP_SUB, word, unit_bits, index, shift);
  apply_op_register_to_register(list, OP_NEG, word, shift, shift);
  tdef* unit_def = int_type_for_size_class(int_operand_size_of_bytes(unit_bits / 8, true));
  load_memory_to_register(list, unit_def, word, next_unit(source.container_ref, unit_bits),
                          second_unit);
  apply_op_register_to_register(list, OP_SHL, word, shift, second_unit);
  apply_op_register_to_register(list, OP_OR, word, second_unit, first_unit);
  end_if(list);
  if (def_is_signed(subset_def)) {
    apply_op_constant_to_register(list, OP_SHL, word, 64 - width, first_unit);
    apply_op_constant_to_register(list, OP_SAR, word, 64 - width, first_unit);
  } else {
    apply_op_constant_to_register(list, OP_AND, word, field_mask(width), first_unit);
  }
}

// ---------------------------------------------------------------------------
// Writing a field

void thlcgwasm::store_value_to_subset_memory_with_option(TAsmList* list, tdef* from_def,
                                                         tdef* subset_def, TRegister source,
                                                         const tsubsetreference& destination,
                                                         tsubsetloadopt option) {
  const int32_t width = destination.bit_count;
  const int32_t start = destination.start_bit;
  const TRegister index = destination.bit_index_reg;
  if (8 * from_def->byte_size() < width) report_internal_error(ie_hlcg_subset_value_too_narrow);
  tdef* unit_def = nullptr;
  bool two_units = false;
  subset_load_unit(destination, unit_def, two_units);
  const int32_t unit_bits = static_cast<int32_t>(8 * unit_def->byte_size());
  tdef* word = w64();
  const int64_t mask = field_mask(width);
  const TRegister value = new_int_register(list, word);
  load_memory_to_register(list, unit_def, word, destination.container_ref, value);

  // The value to insert in a new register; masked for SL_REG when asked.
  auto value_to_insert = [&](bool masked) {
    const TRegister inserted = new_int_register(list, word);
    if (option == SL_SETMAX)
      load_constant_to_register(list, word, field_all_ones(width), inserted);
    else
      move_register_to_register(list, from_def, word, source, inserted);
    if (masked && option == SL_REG) apply_op_constant_to_register(list, OP_AND, word, mask, inserted);
    return inserted;
  };
  auto store_back = [&](TRegister reg, const treference& reference) {
    const TRegister unit = new_int_register(list, unit_def);
    move_register_to_register(list, word, unit_def, reg, unit);
    store_register_to_memory(list, unit_def, unit_def, unit, reference);
  };
  if (index != NR_NO) {
    // The field at a run-time bit offset: cleared and the value inserted
    // in the first unit, then, when the field may reach past it, in the
    // second one.
    if (start != 0)
      report_internal_error(two_units ? ie_hlcg_store_subset_two_units_start_and_index
                                      : ie_hlcg_store_subset_start_and_index);
    if (width == 64)
      report_internal_error(two_units ? ie_hlcg_store_subset_two_units_64_with_index
                                      : ie_hlcg_store_subset_64_with_index);
    if (option != SL_SETMAX) {
      const TRegister cleared = new_int_register(list, word);
      load_constant_to_register(list, word, mask, cleared);
      apply_op_register_to_register(list, OP_SHL, word, index, cleared);
      apply_op_register_to_register(list, OP_NOT, word, cleared, cleared);
      apply_op_register_to_register(list, OP_AND, word, cleared, value);
    }
    if (option != SL_SETZERO) {
      const TRegister inserted = value_to_insert(true);
      apply_op_register_to_register(list, OP_SHL, word, index, inserted);
      apply_op_register_to_register(list, OP_OR, word, inserted, value);
    }
    store_back(value, destination.container_ref);
    if (!two_units) return;
    const treference second_reference = next_unit(destination.container_ref, unit_bits);
    compare_register_with_constant(list, word, OC_A, unit_bits - width, index);
    begin_if_on_stack_top(list);
    const TRegister extra = new_int_register(list, word);
    load_memory_to_register(list, unit_def, word, second_reference, extra);
    // The field's bits in the second unit are its bits from unit_bits - X
    // on.
    const TRegister shift = new_int_register(list, word);
    apply_op_constant_register_into_register(list, OP_SUB, word, unit_bits, index, shift);
    apply_op_register_to_register(list, OP_NEG, word, shift, shift);
    TRegister inserted = NR_NO;
    if (option != SL_SETZERO) inserted = value_to_insert(false);
    if (option != SL_SETMAX) {
      const TRegister cleared = new_int_register(list, word);
      load_constant_to_register(list, word, mask, cleared);
      apply_op_register_to_register(list, OP_SHR, word, shift, cleared);
      apply_op_register_to_register(list, OP_NOT, word, cleared, cleared);
      apply_op_register_to_register(list, OP_AND, word, cleared, extra);
    }
    if (option != SL_SETZERO) {
      if (option == SL_REG) apply_op_constant_to_register(list, OP_AND, word, mask, inserted);
      apply_op_register_to_register(list, OP_SHR, word, shift, inserted);
      apply_op_register_to_register(list, OP_OR, word, inserted, extra);
    }
    store_back(extra, second_reference);
    end_if(list);
    return;
  }

  if (!two_units) {
    store_value_to_subset_register_with_option(list, from_def, subset_def, source,
                                               subset_register(value, start, width, OS_64),
                                               option);
    store_back(value, destination.container_ref);
    return;
  }

  // A constant offset: the part up to the end of the first unit, then the
  // rest from bit 0 of the second.
  const treference second_reference = next_unit(destination.container_ref, unit_bits);
  const TRegister extra = new_int_register(list, word);
  load_memory_to_register(list, unit_def, word, second_reference, extra);
  const int32_t first_width = unit_bits - start;
  const int32_t second_width = width - first_width;
  const TCgSize source_size = size_class_of_def(from_def);
  auto insert_part = [&](int32_t source_start, const tsubsetregister& part) {
    if (option == SL_SETZERO || option == SL_SETMAX)
      store_value_to_subset_register_with_option(list, from_def, subset_def, source, part, option);
    else
      move_subset_register_to_subset_register(
          list, subset_def, subset_def,
          subset_register(source, source_start, part.bit_count, source_size), part);
  };
  insert_part(0, subset_register(value, start, first_width, OS_64));
  store_back(value, destination.container_ref);
  insert_part(first_width, subset_register(extra, 0, second_width, OS_64));
  store_back(extra, second_reference);
}
