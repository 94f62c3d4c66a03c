// The high-level code generator: values passed as parameters and the
// location of a call's result.  A parameter location is a chain of parts,
// each a register, a floating-point register, a vector register or a
// stack slot; these operations put a constant, a register, memory or a
// location where the parameter manager placed the parameter.

#include <cstdint>

#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/tgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"

// The reference of a stack part, with the given alignment.
static void stack_part_reference(thlcgobj& generator, const TCGParaLocation* part,
                                 int32_t alignment, treference& reference) {
  // Describes the slot as base register plus displacement, taken from the part. The slot is no
  // temp of the current routine, hence no_temp_position, and the reference carries no volatility.
  // Callers pass the alignment because a part later in the chain may be less aligned than the
  // parameter as a whole.
  generator.clear_reference_to_base(reference, void_pointer, part->stack_ref.index_reg,
                                    part->stack_ref.disp, treftemppos{no_temp_position},
                                    alignment, tvolatilityset{});
}

// Handles a value that fits a single part. It claims the location first, so that the target
// register is reserved before the code that fills it is generated.
void thlcgobj::pass_register_as_parameter(TAsmList* list, tdef* def, TRegister reg,
                                          const TCGPara& parameter) {
  parameter.require_single_location();
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  if (const int32_t shift = left_shift_of(part); shift != 0) {
    // Shift a copy: the caller's register keeps its value.  The shifted
    // value fills the part's type, and moves on with it whole.
    const TRegister shifted = new_int_register(list, part->loc_def);
    // The shift puts a small value at the place in the register where the part expects it: a value
    // of 0x12 with a shift of 8 arrives as 0x1200.
    apply_op_constant_register_into_register(list, OP_SHL, part->loc_def, shift, reg, shifted);
    reg = shifted;
    def = part->loc_def;
  }
  if (is_register_kind(part->loc_kind)) {
    move_register_to_register(list, def, part->loc_def, reg, part->loc_reg);
  } else if (is_vector_register_kind(part->loc_kind)) {
    move_int_register_to_vector_register(list, def, part->loc_def, reg, part->loc_reg,
                                         scalar_move_shuffle);
  } else if (is_float_register_kind(part->loc_kind)) {
    // The value reaches a floating-point register by way of memory: it is stored in a temp as def
    // and loaded again as the part's type. The temp may be given back only after the load has been
    // generated, since until then its contents are needed.
    treference temp;
    current_temp_generator->reserve_temp(list, def, static_cast<int32_t>(def->byte_size()),
                                         tt_normal, temp);
    store_register_to_memory(list, def, def, reg, temp);
    pass_float_memory_as_parameter(list, part->loc_def, temp, parameter);
    current_temp_generator->give_back_temp(list, temp);
  } else if (is_memory_kind(part->loc_kind)) {
    treference slot;
    // As the only part of the parameter, the slot has the full alignment of the parameter.
    stack_part_reference(*this, part, parameter.align_bytes, slot);
    store_register_to_memory(list, def, part->loc_def, reg, slot);
  } else {
    report_internal_error(ie_hlcg_pass_register_part_kind);
  }
}

// The type passed by the caller is not used; the constant is written in the type of the part,
// which fills the part completely. Only integer registers and stack slots can take a constant
// here, other kinds are an internal error.
void thlcgobj::pass_constant_as_parameter(TAsmList* list, tdef*, int64_t value,
                                          const TCGPara& parameter) {
  parameter.require_single_location();
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  // The shift is done at compile time on the unsigned form, so the bits of a negative value are
  // moved without shifting a negative number: -1 shifted by 8 ends in 0xFF00.
  if (const int32_t shift = left_shift_of(part); shift != 0)
    value = static_cast<int64_t>(static_cast<uint64_t>(value) << shift);
  if (is_register_kind(part->loc_kind)) {
    load_constant_to_register(list, part->loc_def, value, part->loc_reg);
  } else if (is_memory_kind(part->loc_kind)) {
    treference slot;
    stack_part_reference(*this, part, parameter.align_bytes, slot);
    store_constant_to_memory(list, part->loc_def, value, slot);
  } else {
    report_internal_error(ie_hlcg_pass_constant_part_kind);
  }
}

// Walks along the chain of parts. Two variables carry the state from part to part: source points
// at the next byte to pass and remaining counts the bytes not yet passed. A 12-byte record in two
// 8-byte registers is loaded as 8 bytes at offset 0 and then as the last 4 bytes at offset 8.
void thlcgobj::pass_memory_as_parameter(TAsmList* list, tdef* def, const treference& reference,
                                        const TCGPara& parameter) {
  // A copy is advanced, because the caller's reference must keep its displacement.
  treference source = reference;
  int64_t remaining = parameter.byte_size;
  // A type without a size class, such as a record of odd size, cannot be loaded with one
  // instruction and has to be passed according to the bytes remaining.
  const bool sized = size_class_of_def(def) != OS_NO;
  for (const TCGParaLocation* part = parameter.first_location; part != nullptr;
       part = part->next_loc) {
    parameter_manager->claim_location_part(list, part);
    tdef* part_def = part->loc_def;
    if (is_register_kind(part->loc_kind)) {
      const int32_t shift = left_shift_of(part);
      auto shift_into_place = [&] {
        if (shift != 0) apply_op_constant_to_register(list, OP_SHL, part_def, shift, part->loc_reg);
      };
      // Registers are often wider than the value, so the width of the load comes from def and not
      // from the part. Loading a 2-byte value with the type of a 4-byte part would also read the 2
      // bytes after it. Such a value must occupy exactly one part.
      if (sized && def->byte_size() <= 8) {
        parameter.require_single_location();
        load_memory_to_register(list, def, part_def, source, part->loc_reg);
        shift_into_place();
      } else if (remaining > 8) {
        // More than 8 bytes remain, so this part is filled completely and further parts follow. A
        // full register leaves no room for a shift.
        load_memory_to_register(list, part_def, part_def, source, part->loc_reg);
      } else if (remaining == 1 || remaining == 2 || remaining == 4 || remaining == 8) {
        // The rest of the data has a size that one load can fetch. As this is the end of the
        // value, the part may still need its shift.
        load_memory_to_register(list, part_def, part_def, source, part->loc_reg);
        shift_into_place();
      } else {
        // 3, 5, 6 or 7 bytes: 4-, 2- and 1-byte loads, each shifted past
        // the bytes before it.
        if (part->next_loc != nullptr) report_internal_error(ie_hlcg_odd_size_part_not_last);
        // The pieces change remaining and source as they go; the original count is kept so that
        // this can be undone afterwards.
        const int64_t original = remaining;
        int32_t loaded = 0;
        auto load_piece = [&](tdef* piece_def, int32_t bytes) {
          if (loaded == 0) {
            if (bytes == 4) {
              load_memory_to_register(list, piece_def, part_def, source, part->loc_reg);
            } else {
              // A first piece of 2 bytes, as in a 3-byte value, is loaded into a register of its
              // own and then moved to the parameter register.
              const TRegister piece = new_int_register(list, part_def);
              load_memory_to_register(list, piece_def, part_def, source, piece);
              move_register_to_register(list, part_def, part_def, piece, part->loc_reg);
            }
          } else {
            const TRegister piece = new_int_register(list, part_def);
            load_memory_to_register(list, piece_def, part_def, source, piece);
            // Each later piece is moved above the bytes already loaded and merged with OR. For 7
            // bytes, the 4-byte piece stays at bit 0, the 2-byte piece is shifted by 32 and the
            // last byte by 48.
            apply_op_constant_to_register(list, OP_SHL, part_def, 8 * loaded, piece);
            apply_op_register_to_register(list, OP_OR, part_def, piece, part->loc_reg);
          }
          remaining -= bytes;
          source.displacement += bytes;
          loaded += bytes;
        };
        // Going from large to small covers each odd size: 3 is 2 + 1, 5 is 4 + 1, 6 is 4 + 2 and 7
        // is 4 + 2 + 1. Each test looks at what the previous piece left over.
        if (remaining >= 4) load_piece(int_type_for_size_class(OS_32), 4);
        if (remaining >= 2) load_piece(int_type_for_size_class(OS_16), 2);
        if (remaining == 1) load_piece(int_type_for_size_class(OS_8), 1);
        shift_into_place();
        // Takes back the steps of the pieces, because the end of the loop advances source and
        // remaining for the whole part. Without this the bytes would be counted twice.
        source.displacement -= static_cast<int32_t>(original);
        remaining = original;
      }
    } else if (is_vector_register_kind(part->loc_kind)) {
      // The size class decides how the register is loaded: a floating-point class moves one scalar
      // element, while the classes from OS_M8 to OS_M128 move the contents whole and so take no
      // shuffle.
      switch (part->loc_size) {
        case OS_F32:
        case OS_F64:
        case OS_F128:
          load_memory_to_vector_register(list, part_def, part_def, source, part->loc_reg,
                                         scalar_move_shuffle);
          break;
        case OS_M8:
        case OS_M16:
        case OS_M32:
        case OS_M64:
        case OS_M128:
          load_memory_to_vector_register(list, part_def, part_def, source, part->loc_reg,
                                         nullptr);
          break;
        default:
          report_internal_error(ie_hlcg_pass_memory_vector_size);
      }
    } else if (is_memory_kind(part->loc_kind)) {
      // A stack slot takes everything that is left, so no part may follow it.
      if (part->next_loc != nullptr) report_internal_error(ie_hlcg_stack_part_not_last);
      treference slot;
      // These are the bytes already placed in earlier parts. The slot's alignment can be no better
      // than this offset allows: with a parameter alignment of 16 and 8 bytes passed in a
      // register, 8 is used.
      const uint32_t passed = static_cast<uint32_t>(parameter.byte_size - remaining);
      stack_part_reference(
          *this, part,
          static_cast<int32_t>(largest_common_power_of_two(
              static_cast<uint32_t>(static_cast<uint8_t>(parameter.align_bytes)), passed)),
          slot);
      // A plain load and store is enough when the whole value is still to be passed and fits 8
      // bytes. If part of it went into registers, or it has no size class, the rest is copied as a
      // block.
      if (sized && def->byte_size() == remaining && remaining <= 8)
        copy_memory_to_memory(list, def, part_def, source, slot);
      else
        copy_block_of_def(list, part_def, source, slot);
    } else {
      report_internal_error(ie_hlcg_pass_memory_part_kind);
    }
    // The advance follows the size of the part and not the number of bytes really loaded, so
    // remaining may drop below zero after the last part. The loop ends with the chain and does not
    // test remaining.
    const int32_t part_bytes = operand_size_bytes[part->loc_size];
    source.displacement += part_bytes;
    remaining -= part_bytes;
  }
}

// Chooses by where the value is now; the method called then looks at where the parameter must go.
// Bit fields, floating-point and vector registers are not accepted and end in the internal error.
void thlcgobj::pass_location_as_parameter(TAsmList* list, tdef* def, const tlocation& location,
                                          const TCGPara& parameter) {
  if (location.kind == LOC_CONSTANT)
    pass_constant_as_parameter(list, def, location.const_value, parameter);
  else if (is_register_kind(location.kind))
    pass_register_as_parameter(list, def, location.reg, parameter);
  else if (is_memory_kind(location.kind))
    pass_memory_as_parameter(list, def, location.mem_ref, parameter);
  else
    report_internal_error(ie_hlcg_pass_location_kind);
}

// Passes the address of the reference, not its contents, so the parameter must be a single part.
void thlcgobj::pass_address_as_parameter(TAsmList* list, tdef* def, const treference& reference,
                                         const TCGPara& parameter) {
  parameter.require_single_location();
  const TCGParaLocation* part = parameter.first_location;
  // The address can be formed directly in the parameter register. This path claims the part
  // itself, as it does not go through pass_register_as_parameter.
  if (is_register_kind(part->loc_kind)) {
    parameter_manager->claim_location_part(list, part);
    load_address_to_register(list, def, part->loc_def, reference, part->loc_reg);
    return;
  }
  // For other parts the address is formed in a temporary register first. The claim is left to
  // pass_register_as_parameter, which also takes care of the kind of the part.
  const TRegister address = new_address_register(list, parameter.para_def);
  load_address_to_register(list, def, part->loc_def, reference, address);
  pass_register_as_parameter(list, parameter.para_def, address, parameter);
}

// A part that is neither an integer register nor a stack slot ends in the internal error of
// pass_constant_as_parameter, so this method suits integer and stack parts only.
void thlcgobj::pass_undefined_value_as_parameter(TAsmList* list, tdef* def,
                                                 const TCGPara& parameter) {
  // A register part may hold anything; a stack slot is given a defined 0.
  if (parameter.first_location != nullptr && is_register_kind(parameter.first_location->loc_kind))
    return;
  pass_constant_as_parameter(list, def, 0, parameter);
}

TCGPara thlcgobj::emit_static_call_by_name(TAsmList* list, tprocdef* routine,
                                           const std::string& name,
                                           const tcgparaarray& parameters, tdef* forced_result) {
  return emit_call_by_name(list, routine, name, parameters, forced_result, false);
}

// Passes no forced result type, so the result is described by the routine's own declaration.
TCGPara thlcgobj::emit_inherited_call_by_name(TAsmList* list, tprocdef* routine,
                                              const std::string& name,
                                              const tcgparaarray& parameters) {
  return emit_call_by_name(list, routine, name, parameters, nullptr, false);
}

// Returns where the caller finds the result of a call. With a forced type the parameter manager is
// asked for a location for that type; otherwise the routine's own result location is copied.
TCGPara thlcgobj::call_result_parameter(tabstractprocdef* routine, tdef* forced_result) {
  TCGPara result;
  if (forced_result == nullptr) {
    // The locations must be computed before the result location is read from the routine.
    routine->compute_param_locations(callerside);
    routine->result_location(callerside).copy_to(result);
  } else {
    parameter_manager->function_result_location(result, routine, callerside, forced_result);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Floating-point values

void thlcgobj::pass_float_register_as_parameter(TAsmList* list, tdef* def, TRegister reg,
                                                const TCGPara& parameter) {
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  // An empty chain is turned over to require_single_location before the part is looked at.
  if (part == nullptr) parameter.require_single_location();
  if (is_float_register_kind(part->loc_kind)) {
    parameter.require_single_location();
    move_float_register(list, def, part->loc_def, reg, part->loc_reg);
  } else if (is_memory_kind(part->loc_kind)) {
    parameter.require_single_location();
    treference slot;
    stack_part_reference(*this, part, parameter.align_bytes, slot);
    store_float_register_to_memory(list, def, part->loc_def, reg, slot);
  } else if (is_register_kind(part->loc_kind)) {
    // A float in integer registers goes through memory.
    treference temp;
    // The temp has the size of the floating-point value and is needed only while its bits are
    // carried over to the integer register. It is given back after that code has been generated.
    current_temp_generator->reserve_temp(list, def, static_cast<int32_t>(def->byte_size()),
                                         tt_normal, temp);
    store_float_register_to_memory(list, def, def, reg, temp);
    pass_float_memory_as_parameter(list, def, temp, parameter);
    current_temp_generator->give_back_temp(list, temp);
  } else {
    report_internal_error(ie_hlcg_pass_float_register_part_kind);
  }
}

// The kind of the part decides how the bytes travel: into a floating-point register they are
// converted from def to the part's type, into a stack slot they are copied as a block, and into an
// integer register their bits are passed unchanged.
void thlcgobj::pass_float_memory_as_parameter(TAsmList* list, tdef* def,
                                              const treference& reference,
                                              const TCGPara& parameter) {
  const TCGParaLocation* part = parameter.first_location;
  if (part == nullptr) parameter.require_single_location();
  if (is_float_register_kind(part->loc_kind)) {
    parameter.require_single_location();
    parameter_manager->claim_parameter_location(list, parameter);
    load_memory_to_float_register(list, def, part->loc_def, reference, part->loc_reg);
  } else if (is_memory_kind(part->loc_kind)) {
    parameter.require_single_location();
    treference slot;
    stack_part_reference(*this, part, parameter.align_bytes, slot);
    copy_block_of_def(list, def, reference, slot);
  } else if (is_register_kind(part->loc_kind)) {
    parameter.require_single_location();
    // The bits are only reinterpreted, so both types must have the same size. An 8-byte value for
    // a 4-byte integer part is refused here.
    if (def->byte_size() != part->loc_def->byte_size())
      report_internal_error(ie_hlcg_float_in_int_register_size);
    // A pointer to the part's integer type gives the same memory a new type, so that the load
    // below is an integer load. The new reference keeps the temp position and the alignment of the
    // old one.
    tdef* pointer = tpointerdef::get_shared(part->loc_def);
    const TRegister address = new_address_register(list, pointer);
    load_address_to_register(list, def, pointer, reference, address);
    treference through;
    clear_reference_to_base(through, pointer, address, 0, reference.temp_position,
                            reference.align_bytes, tvolatilityset{});
    // With the part's own type as def, the value is loaded as an integer of the full part size.
    pass_memory_as_parameter(list, part->loc_def, through, parameter);
  } else {
    report_internal_error(ie_hlcg_pass_float_memory_part_kind);
  }
}

// ---------------------------------------------------------------------------
// Vector values

void thlcgobj::pass_vector_register_as_parameter(TAsmList* list, tdef* def, TRegister reg,
                                                 const TCGPara& parameter, pmmshuffle shuffle) {
  // The value has to fit one part. The parameter's type, not the part's, is the target type in all
  // three branches.
  parameter.require_single_location();
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  if (is_register_kind(part->loc_kind)) {
    // An integer register has no elements to rearrange, so only a missing or empty shuffle is
    // accepted and the move is done as a scalar.
    if (shuffle != nullptr && !shuffle_is_empty(shuffle))
      report_internal_error(ie_hlcg_vector_into_int_register_shuffle);
    move_vector_register_to_int_register(list, def, parameter.para_def, reg, part->loc_reg,
                                         scalar_move_shuffle);
  } else if (is_vector_register_kind(part->loc_kind)) {
    move_vector_register(list, def, parameter.para_def, reg, part->loc_reg, shuffle);
  } else if (is_memory_kind(part->loc_kind)) {
    treference slot;
    stack_part_reference(*this, part, parameter.align_bytes, slot);
    store_vector_register_to_memory(list, def, parameter.para_def, reg, slot, shuffle);
  } else {
    report_internal_error(ie_hlcg_pass_vector_register_part_kind);
  }
}

// Memory goes through a new vector register even when the parameter ends up on the stack. This
// leaves the choice of the part to pass_vector_register_as_parameter.
void thlcgobj::pass_vector_memory_as_parameter(TAsmList* list, tdef* def,
                                               const treference& reference,
                                               const TCGPara& parameter, pmmshuffle shuffle) {
  parameter.require_single_location();
  const TRegister reg = new_vector_register(list, parameter.para_def);
  load_memory_to_vector_register(list, def, parameter.para_def, reference, reg, shuffle);
  if (shuffle_moves_elements(shuffle)) {
    // The load has already applied the shuffle, so applying it again unchanged would move the
    // elements twice. The adjustment is made on a local copy, because the shuffle belongs to the
    // caller and may be used again.
    tmmshuffle merged = *shuffle;
    shuffle_merge_nibbles(&merged);
    pass_vector_register_as_parameter(list, parameter.para_def, reg, parameter, &merged);
  } else {
    pass_vector_register_as_parameter(list, parameter.para_def, reg, parameter, shuffle);
  }
}

// Accepts only vector registers and memory as the source; a value in an integer register or a
// constant is an internal error here.
void thlcgobj::pass_vector_location_as_parameter(TAsmList* list, tdef* def,
                                                 const tlocation& location,
                                                 const TCGPara& parameter, pmmshuffle shuffle) {
  if (is_vector_register_kind(location.kind))
    pass_vector_register_as_parameter(list, def, location.reg, parameter, shuffle);
  else if (is_memory_kind(location.kind))
    pass_vector_memory_as_parameter(list, def, location.mem_ref, parameter, shuffle);
  else
    report_internal_error(ie_hlcg_pass_vector_location_kind);
}
