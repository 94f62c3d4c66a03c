// The low-level code generator: values put into the locations of outgoing
// parameters, loads, stores and moves of integer, floating-point and
// vector values, the byte-wise forms for unaligned memory, and the
// helpers that dispatch on a location's kind.  Everything here is built
// from the slots the target supplies.

#include <cstdint>

#include "asmlists/aasmbase.h"
#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/tgobj.h"
#include "modules/fmodule.h"
#include "symbols/symdef.h"

namespace {

// The memory of a stack part, with the given alignment.
treference stack_part_reference(const TCGParaLocation* part, int32_t alignment) {
  // The part's index_reg serves as the base register and its disp as the offset from it. No temp
  // position and no volatility are attached.
  treference reference;
  clear_reference_to_base(reference, part->stack_ref.index_reg, part->stack_ref.disp,
                          treftemppos{no_temp_position}, alignment, tvolatilityset{});
  return reference;
}

int32_t byte_size_of(TCgSize size) { return operand_size_bytes[size]; }

// A reference's alignment as the byte that stores it.
int32_t alignment_of(const treference& reference) { return reference.align_bytes; }

// The shuffle a vector part of this size moves with: the scalar move for a
// float size, none for a vector size; false for any other size.
bool vector_part_shuffle(TCgSize size, pmmshuffle& shuffle) {
  // The result tells success, and shuffle is set only then. A null shuffle is a valid answer for
  // the vector sizes, so callers must test the result and not the pointer.
  switch (size) {
    case OS_F32:
    case OS_F64:
    case OS_F128:
      shuffle = scalar_move_shuffle;
      return true;
    case OS_M8:
    case OS_M16:
    case OS_M32:
    case OS_M64:
    case OS_M128:
    case OS_M256:
    case OS_M512:
      shuffle = nullptr;
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters

void tcg::pass_register_as_parameter(TAsmList* list, TCgSize size, TRegister reg,
                                     const TCGPara& parameter) {
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  // The check comes before the first use of part, since an empty chain has no next_loc to look at.
  if (part == nullptr) parameter.require_single_location();
  if (part->next_loc != nullptr) {
    // A value split over several parts goes through memory.
    treference temp;
    // The temp takes the size of the parameter's definition, and the register is stored at its
    // start. pass_memory_as_parameter then reads it back part by part, and the temp is released
    // once those reads have been emitted.
    current_temp_generator->reserve_temp(list, parameter.para_def,
                                         static_cast<int32_t>(parameter.para_def->byte_size()),
                                         tt_persistent, temp);
    store_register_to_memory(list, size, size, reg, temp);
    pass_memory_as_parameter(list, size, temp, parameter);
    current_temp_generator->give_back_temp(list, temp);
    return;
  }
  if (const int32_t shift = left_shift_of(part); shift != 0) {
    // Shift a copy: the caller's register keeps its value.  The shifted
    // value fills the part's size, and moves on with it whole.
    const TRegister shifted = new_int_register(list, part->loc_size);
    // For example, the byte 0x12 with a shift of 24 in a 32-bit part becomes 0x12000000. Had size
    // stayed at one byte, the move below would be told that just the low 8 bits count, and these
    // are now zero.
    apply_op_constant_register_into_register(list, OP_SHL, part->loc_size, shift, reg, shifted);
    reg = shifted;
    size = part->loc_size;
  }
  if (is_register_kind(part->loc_kind)) {
    move_register_to_register(list, size, part->loc_size, reg, part->loc_reg);
  } else if (is_float_register_kind(part->loc_kind)) {
    // The integer bits reach a float register by way of a temp: stored as an integer, then loaded
    // with the part's size by the float routine.
    treference temp;
    const int32_t bytes = byte_size_of(size);
    current_temp_generator->reserve_temp_of_size(list, bytes, bytes, tt_normal, temp);
    store_register_to_memory(list, size, size, reg, temp);
    pass_float_memory_as_parameter(list, part->loc_size, temp, parameter);
    current_temp_generator->give_back_temp(list, temp);
  } else if (is_vector_register_kind(part->loc_kind)) {
    // The general form of this move, further down, accepts 4-byte sizes on both sides and reports
    // others.
    move_int_register_to_vector_register(list, size, part->loc_size, reg, part->loc_reg,
                                         scalar_move_shuffle);
  } else if (is_memory_kind(part->loc_kind)) {
    store_register_to_memory(list, size, part->loc_size, reg,
                             stack_part_reference(part, parameter.align_bytes));
  } else {
    report_internal_error(ie_cg_pass_register_part_kind);
  }
}

// The size argument is left unnamed because the part's own size decides how wide the constant is
// loaded or stored.
void tcg::pass_constant_as_parameter(TAsmList* list, TCgSize, int64_t value,
                                     const TCGPara& parameter) {
  parameter.require_single_location();
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  // The shift is done unsigned, so that a negative value or one that reaches the top bit shifts
  // with defined results. A value of 5 with a shift of 24 becomes 0x05000000, and no shift
  // instruction has to be emitted.
  if (const int32_t shift = left_shift_of(part); shift != 0)
    value = static_cast<int64_t>(static_cast<uint64_t>(value) << shift);
  if (is_register_kind(part->loc_kind))
    load_constant_to_register(list, part->loc_size, value, part->loc_reg);
  else if (is_memory_kind(part->loc_kind))
    store_constant_to_memory(list, part->loc_size, value,
                             stack_part_reference(part, parameter.align_bytes));
  else
    report_internal_error(ie_cg_pass_constant_part_kind);
}

// Walks the parameter's parts in order. source is the address of the bytes that the current part
// takes, and remaining counts the bytes from there to the end of the value; both move on together
// at the bottom of the loop.
void tcg::pass_memory_as_parameter(TAsmList* list, TCgSize size, const treference& reference,
                                   const TCGPara& parameter) {
  treference source = reference;
  int64_t remaining = parameter.byte_size;
  // A value of at most 8 bytes goes whole into a single register part;
  // a value split over several parts goes part by part, by its bytes.
  const bool small_value =
      size != OS_NO && byte_size_of(size) <= 8 && parameter.location_count() == 1;
  for (const TCGParaLocation* part = parameter.first_location; part != nullptr;
       part = part->next_loc) {
    // Claimed before any load is emitted into the part, so that the register allocator knows the
    // part's register is taken.
    parameter_manager->claim_location_part(list, part);
    const TCgSize part_size = part->loc_size;
    if (is_register_kind(part->loc_kind)) {
      const int32_t shift = left_shift_of(part);
      // The shift is applied in the part's register itself, after the value is complete there. The
      // branch for a full part leaves it out.
      auto shift_into_place = [&] {
        if (shift != 0) apply_op_constant_to_register(list, OP_SHL, part_size, shift, part->loc_reg);
      };
      if (small_value) {
        parameter.require_single_location();
        // Loads by the value's own size and lets the load widen to the part's size. This is the
        // path on which a signed size keeps its meaning, since the byte-count paths below pick
        // their size from the number of bytes alone.
        load_memory_to_register(list, size, part_size, source, part->loc_reg);
        shift_into_place();
      } else if (remaining > 8 || remaining > byte_size_of(part_size)) {
        // More than the part holds: the part's share.
        load_memory_to_register(list, part_size, part_size, source, part->loc_reg);
      } else if (remaining == 1 || remaining == 2 || remaining == 4 || remaining == 8) {
        // Reads exactly what is left and nothing beyond the value. A 12-byte value in two 8-byte
        // parts fills the first, then arrives here with remaining = 4 and is read as 4 bytes.
        load_memory_to_register(list, int_operand_size_of_bytes(remaining, false), part_size,
                                source, part->loc_reg);
        shift_into_place();
      } else {
        // 3, 5, 6 or 7 bytes: a 4-, a 2- and a 1-byte chunk as far as they
        // go, put together in the target's byte order.
        if (part->next_loc != nullptr) report_internal_error(ie_cg_odd_size_part_not_last);
        // The chunks move source and remaining on as they go. The starting count is kept so that
        // both can be put back afterwards.
        const int64_t original = remaining;
        int32_t loaded = 0;
        auto load_chunk = [&](int32_t bytes) {
          // For 7 bytes the chunks are 4, 2 and 1. Little-endian shifts them by 0, 32 and 48 bits.
          // Big-endian computes remaining - bytes as 3, 1 and 0 and shifts by 24, 8 and 0. In both
          // cases the value ends up in the low 56 bits.
          const TCgSize chunk_size = int_operand_size_of_bytes(bytes, false);
          // Little-endian: a chunk lands above the bits already loaded;
          // big-endian: above the bits still to come.
          const int32_t chunk_shift =
              little_endian() ? 8 * loaded : 8 * static_cast<int32_t>(remaining - bytes);
          // The first little-endian chunk has a shift of 0, so a 4-byte one can be loaded straight
          // into the part's register.
          if (loaded == 0 && little_endian() && bytes == 4) {
            load_memory_to_register(list, chunk_size, part_size, source, part->loc_reg);
          } else if (loaded == 0) {
            // The first chunk must define the whole part register, because later chunks are joined
            // to it with OR. The shift writes its result there and so discards whatever the
            // register held.
            const TRegister chunk = new_int_register(list, part_size);
            load_memory_to_register(list, chunk_size, part_size, source, chunk);
            apply_op_constant_register_into_register(list, OP_SHL, part_size, chunk_shift, chunk,
                                                     part->loc_reg);
          } else {
            // A later chunk needs a register of its own: loading it into the part's register would
            // wipe out the chunks already collected.
            const TRegister chunk = new_int_register(list, part_size);
            load_memory_to_register(list, chunk_size, part_size, source, chunk);
            // The final big-endian chunk has no bytes after it and stays where it is, so no shift
            // is emitted for it.
            if (chunk_shift != 0)
              apply_op_constant_to_register(list, OP_SHL, part_size, chunk_shift, chunk);
            apply_op_register_to_register(list, OP_OR, part_size, chunk, part->loc_reg);
          }
          // These updates come last because chunk_shift is worked out from the values before the
          // chunk. The tests below also depend on them to choose the next chunk.
          remaining -= bytes;
          source.displacement += bytes;
          loaded += bytes;
        };
        // Each test sees what the chunk before it left over: 7 goes 4, 2, 1; 6 goes 4, 2; 5 goes
        // 4, 1; and 3 goes 2, 1.
        if (remaining >= 4) load_chunk(4);
        if (remaining >= 2) load_chunk(2);
        if (remaining == 1) load_chunk(1);
        // The chunks are joined first and shifted into place once as a whole. Shifting earlier
        // would put the later chunks at the wrong bits.
        shift_into_place();
        // Back to the start of the part, so that the step at the bottom of the loop, which moves
        // on by the part's full size, does not count these bytes twice.
        source.displacement -= static_cast<int32_t>(original);
        remaining = original;
      }
    } else if (is_float_register_kind(part->loc_kind)) {
      // A float no larger than the part is read with its own size and widened: a 4-byte float for
      // an 8-byte part is read as 4 bytes. A larger one is read in pieces of the part's size, as
      // for an 8-byte float spread over two 4-byte parts.
      const TCgSize from_size =
          is_float_operand_size(size) && byte_size_of(size) <= byte_size_of(part_size) ? size
                                                                                       : part_size;
      load_memory_to_float_register(list, from_size, part_size, source, part->loc_reg);
    } else if (is_vector_register_kind(part->loc_kind)) {
      // A null shuffle can be a proper result, so it is the returned flag that decides on the
      // error.
      pmmshuffle shuffle = nullptr;
      if (!vector_part_shuffle(part_size, shuffle))
        report_internal_error(ie_cg_pass_memory_vector_size);
      load_memory_to_vector_register(list, part_size, part_size, source, part->loc_reg, shuffle);
    } else if (is_memory_kind(part->loc_kind)) {
      // The bytes already placed in earlier parts limit the alignment that is still known. If 8
      // bytes of a 16-aligned value went into registers, the rest is treated as 8-aligned.
      const uint32_t passed = static_cast<uint32_t>(parameter.byte_size - remaining);
      const treference destination = stack_part_reference(
          part, static_cast<int32_t>(largest_common_power_of_two(
                    static_cast<uint8_t>(parameter.align_bytes), passed)));
      // The size describes the whole value, not what is left of it.
      copy_memory_into_memory_parameter(list, byte_size_of(size) == remaining ? size : OS_NO,
                                        remaining, source, destination, parameter, *part);
    } else {
      report_internal_error(ie_cg_pass_memory_part_kind);
    }
    const int32_t part_bytes = byte_size_of(part_size);
    // The step is the part's size, even when the value ended inside the part. With 4 bytes left in
    // an 8-byte part, remaining becomes -4; the loop ends with the chain of parts and not with
    // this count.
    source.displacement += part_bytes;
    remaining -= part_bytes;
  }
}

void tcg::copy_memory_into_memory_parameter(TAsmList* list, TCgSize size, int64_t length,
                                            const treference& source,
                                            const treference& destination, const TCGPara&,
                                            const TCGParaLocation& part) {
  // A memory part receives the whole rest of the value, so another part after it would have no
  // bytes left to take.
  if (part.next_loc != nullptr) report_internal_error(ie_cg_memory_parameter_part_not_last);
  // A known size of up to 8 bytes travels through one register and is converted to the part's size
  // on the way. Larger values and those without a size are copied as a block of length bytes.
  // OS_NO is tested first so that it never reaches the size lookup.
  if (size != OS_NO && byte_size_of(size) <= 8)
    copy_memory_to_memory(list, size, part.loc_size, source, destination);
  else
    copy_block(list, source, destination, length);
}

void tcg::pass_address_as_parameter(TAsmList* list, const treference& reference,
                                    const TCGPara& parameter) {
  parameter.require_single_location();
  const TCGParaLocation* part = parameter.first_location;
  if (is_register_kind(part->loc_kind)) {
    // The claim is made in this branch alone. The other one ends in pass_register_as_parameter,
    // which claims the parameter itself.
    parameter_manager->claim_location_part(list, part);
    load_address_to_register(list, reference, part->loc_reg);
    return;
  }
  // For the other kinds of part the address is first worked out in a register of its own and then
  // passed on like any 32-bit integer value.
  const TRegister address = new_address_register(list);
  load_address_to_register(list, reference, address);
  pass_register_as_parameter(list, OS_32, address, parameter);
}

// Float and vector register locations are not accepted here. For a constant or a register the
// value's size comes along with it, and each of the routines called does its own claiming.
void tcg::pass_location_as_parameter(TAsmList* list, const tlocation& location,
                                     const TCGPara& parameter) {
  if (location.kind == LOC_CONSTANT)
    pass_constant_as_parameter(list, location.value_size, location.const_value, parameter);
  else if (is_register_kind(location.kind))
    pass_register_as_parameter(list, location.value_size, location.reg, parameter);
  else if (is_memory_kind(location.kind))
    pass_memory_as_parameter(list, location.value_size, location.mem_ref, parameter);
  else
    report_internal_error(ie_cg_pass_location_kind);
}

void tcg::pass_float_register_as_parameter(TAsmList* list, TCgSize size, TRegister reg,
                                           const TCGPara& parameter) {
  // The whole parameter is claimed before the kinds are told apart, which also covers the route
  // through memory below, where nothing further is claimed.
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  if (part == nullptr) parameter.require_single_location();
  if (is_register_kind(part->loc_kind)) {
    // A float in integer registers goes through memory.
    treference temp;
    // This branch does not insist on a single location: a float may be spread over several integer
    // registers, such as an 8-byte one over two of 4 bytes. pass_float_memory_as_parameter fills
    // them one after another from the temp.
    const int32_t bytes = byte_size_of(size);
    current_temp_generator->reserve_temp_of_size(list, bytes, bytes, tt_normal, temp);
    store_float_register_to_memory(list, size, size, reg, temp);
    pass_float_memory_as_parameter(list, size, temp, parameter);
    current_temp_generator->give_back_temp(list, temp);
  } else if (is_float_register_kind(part->loc_kind)) {
    parameter.require_single_location();
    // The value keeps its own size on this move, whereas the stack branch below converts to the
    // part's size as it stores.
    move_float_register(list, size, size, reg, part->loc_reg);
  } else if (is_memory_kind(part->loc_kind)) {
    parameter.require_single_location();
    store_float_register_to_memory(list, size, part->loc_size, reg,
                                   stack_part_reference(part, parameter.align_bytes));
  } else {
    report_internal_error(ie_cg_pass_float_register_part_kind);
  }
}

// Fills the parts from a float in memory, moving source and remaining on by each part's size. It
// claims no location itself: both callers here have claimed the whole parameter beforehand, and a
// new caller has to do the same.
void tcg::pass_float_memory_as_parameter(TAsmList* list, TCgSize size,
                                         const treference& reference, const TCGPara& parameter) {
  treference source = reference;
  int64_t remaining = parameter.byte_size;
  for (const TCGParaLocation* part = parameter.first_location; part != nullptr;
       part = part->next_loc) {
    const TCgSize part_size = part->loc_size;
    const int32_t part_bytes = byte_size_of(part_size);
    if (is_register_kind(part->loc_kind)) {
      // The register takes the raw bits, read as an integer of the part's width. No float
      // conversion happens, so consecutive parts can each take a slice of one value.
      const TCgSize int_size = int_operand_size_of_bytes(part_bytes, false);
      load_memory_to_register(list, int_size, int_size, source, part->loc_reg);
    } else if (is_float_register_kind(part->loc_kind)) {
      // A float register part may be described by a size that is not a float size. The float size
      // with the same number of bytes is then used in its place.
      const TCgSize to_size =
          is_float_operand_size(part_size) ? part_size : float_operand_size_of_bytes(part_bytes);
      // A source float that fits the part is read with its own size and widened by the load. One
      // that is larger is read in slices of the part's size.
      const TCgSize from_size =
          is_float_operand_size(size) && byte_size_of(size) <= part_bytes ? size : to_size;
      load_memory_to_float_register(list, from_size, to_size, source, part->loc_reg);
    } else if (is_memory_kind(part->loc_kind)) {
      // The block copy below takes all the bytes that remain, so the chain must end with this
      // part.
      if (part->next_loc != nullptr) report_internal_error(ie_cg_float_memory_part_not_last);
      // The destination's alignment is reduced by the bytes already passed: with 4 bytes gone, an
      // 8-aligned value is known to be 4-aligned here.
      const uint32_t passed = static_cast<uint32_t>(parameter.byte_size - remaining);
      copy_block(list, source,
                 stack_part_reference(part, static_cast<int32_t>(largest_common_power_of_two(
                                                static_cast<uint8_t>(parameter.align_bytes),
                                                passed))),
                 remaining);
    } else {
      report_internal_error(ie_cg_pass_float_memory_part_kind);
    }
    source.displacement += part_bytes;
    remaining -= part_bytes;
  }
}

// Passes a vector register in a single location. The caller's shuffle goes along to a vector
// register or to the stack; an integer register part accepts none.
void tcg::pass_vector_register_as_parameter(TAsmList* list, TCgSize size, TRegister reg,
                                            const TCGPara& parameter, pmmshuffle shuffle) {
  parameter.require_single_location();
  parameter_manager->claim_parameter_location(list, parameter);
  const TCGParaLocation* part = parameter.first_location;
  if (is_register_kind(part->loc_kind)) {
    // The move to an integer register uses the scalar shuffle. A caller's shuffle that does
    // something would be lost on the way, so it is reported and not dropped silently.
    if (shuffle != nullptr && !shuffle_is_empty(shuffle))
      report_internal_error(ie_cg_vector_into_int_register_shuffle);
    move_vector_register_to_int_register(list, size, part->loc_size, reg, part->loc_reg,
                                         scalar_move_shuffle);
  } else if (is_vector_register_kind(part->loc_kind)) {
    move_vector_register(list, size, part->loc_size, reg, part->loc_reg, shuffle);
  } else if (is_memory_kind(part->loc_kind)) {
    store_vector_register_to_memory(list, size, part->loc_size, reg,
                                    stack_part_reference(part, parameter.align_bytes), shuffle);
  } else {
    report_internal_error(ie_cg_pass_vector_register_part_kind);
  }
}

void tcg::pass_vector_memory_as_parameter(TAsmList* list, TCgSize size,
                                          const treference& reference, const TCGPara& parameter,
                                          pmmshuffle shuffle) {
  // This has to come before the next line, which reads the first location without a test of its
  // own.
  parameter.require_single_location();
  const TCgSize part_size = parameter.first_location->loc_size;
  // The register has the part's size, so any change of size happens in the load and the value is
  // passed on with part_size on both sides.
  const TRegister reg = new_vector_register(list, part_size);
  load_memory_to_vector_register(list, size, part_size, reference, reg, shuffle);
  if (shuffle_moves_elements(shuffle)) {
    // The load has already applied the shuffle, and passing the original on would rearrange the
    // elements a second time. The adjustment is made to a local copy, because the caller still
    // owns the shuffle behind the pointer.
    tmmshuffle merged = *shuffle;
    shuffle_merge_nibbles(&merged);
    pass_vector_register_as_parameter(list, part_size, reg, parameter, &merged);
  } else {
    pass_vector_register_as_parameter(list, part_size, reg, parameter, shuffle);
  }
}

void tcg::pass_vector_location_as_parameter(TAsmList* list, const tlocation& location,
                                            const TCGPara& parameter, pmmshuffle shuffle) {
  // Constants and integer registers have no route here and are reported. The memory form loads a
  // register first and then joins the register form.
  if (is_vector_register_kind(location.kind))
    pass_vector_register_as_parameter(list, location.value_size, location.reg, parameter,
                                      shuffle);
  else if (is_memory_kind(location.kind))
    pass_vector_memory_as_parameter(list, location.value_size, location.mem_ref, parameter,
                                    shuffle);
  else
    report_internal_error(ie_cg_pass_vector_location_kind);
}

void tcg::call_runtime_helper(TAsmList* list, const std::string& name) {
  // A called helper may overwrite the volatile registers. They are claimed before the call is
  // emitted and released after it, so that no live value is kept in them across the call.
  claim_volatile_registers(list);
  // The helper is declared as an external function for the current module. This is left out for
  // the module flagged as the system unit, and when there is no current module to declare it in.
  if (current_module != nullptr && !current_module->module_flags.contains(mf_system_unit))
    current_module->declare_referenced_asm_symbol(name, AB_EXTERNAL, AT_FUNCTION);
  emit_call_by_name(list, name, false);
  release_volatile_registers(list);
}

// ---------------------------------------------------------------------------
// Integer loads, stores and moves

void tcg::store_constant_to_memory(TAsmList* list, TCgSize size, int64_t value,
                                   const treference& reference) {
  // The general form needs a register in between: the constant is loaded at the size of the field
  // and then stored without any conversion.
  const TRegister reg = new_int_register(list, size);
  load_constant_to_register(list, size, value, reg);
  store_register_to_memory(list, size, size, reg, reference);
}

void tcg::copy_memory_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                const treference& source, const treference& destination) {
  // Source and destination being the same place means there is nothing to emit.
  // store_location_to_memory relies on this when a value already lies at its target.
  if (references_equal(source, destination)) return;
  // The register has the destination's size. Any widening or narrowing is done by the load, and
  // the store writes exactly to_size.
  const TRegister reg = new_int_register(list, to_size);
  load_memory_to_register(list, from_size, to_size, source, reg);
  store_register_to_memory(list, to_size, to_size, reg, destination);
}

// The bytes that reach memory are those of the stored size: the pieces
// follow it, so that a narrowing store never writes past its field.
void tcg::store_register_to_unaligned_memory(TAsmList* list, TCgSize from_size,
                                             TCgSize to_size, TRegister reg,
                                             const treference& reference) {
  const int32_t bytes = byte_size_of(to_size);
  // Enough alignment for the stored size means that one ordinary store will do.
  if (alignment_of(reference) >= bytes) {
    store_register_to_memory(list, from_size, to_size, reg, reference);
    return;
  }
  treference piece_reference;
  copy_reference_with_alignment(piece_reference, reference, 0);
  // Only 2- and 4-byte fields are taken apart. Other sizes go out as a single store, through the
  // copied reference whose alignment is set to 0.
  if (bytes != 2 && bytes != 4) {
    store_register_to_memory(list, from_size, to_size, reg, piece_reference);
    return;
  }
  const TCgSize unit = bytes == 2 ? OS_16 : OS_32;
  const TRegister value = new_int_register(list, unit);
  // The loop shifts the value down as it goes, so it works on a copy and leaves the caller's
  // register as it was.
  move_register_to_register(list, from_size, unit, reg, value);
  // The lowest byte is stored first, and it belongs at the field's last address when big-endian.
  // For 0x11223344, little-endian writes 44, 33, 22, 11 from offset 0 up; big-endian writes the
  // same bytes from offset 3 down to 0.
  if (!little_endian()) piece_reference.displacement += bytes - 1;
  for (int32_t i = 0; i < bytes; ++i) {
    // The first byte is already in place. Shifting before each further byte, and not after it,
    // avoids a useless shift and address step at the end.
    if (i > 0) {
      apply_op_constant_to_register(list, OP_SHR, unit, 8, value);
      piece_reference.displacement += little_endian() ? 1 : -1;
    }
    // The 8-bit view of the working register picks out its lowest byte, so the bits above it need
    // no masking.
    store_register_to_memory(list, OS_8, OS_8, resize_register(list, value, OS_8),
                             piece_reference);
  }
}

void tcg::load_unaligned_memory_to_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                            const treference& reference, TRegister reg) {
  const int32_t alignment = alignment_of(reference);
  const bool half = from_size == OS_16 || from_size == OS_S16;
  const bool word = from_size == OS_32 || from_size == OS_S32;
  // Pieces are needed for 2-byte values at alignment 1 and for 4-byte values at alignment 1 or 2.
  // All other cases take the plain load, including a 2-byte value at alignment 2 and an alignment
  // of 0.
  if ((alignment != 1 && alignment != 2) || (!half && !word) || (half && alignment == 2)) {
    load_memory_to_register(list, from_size, to_size, reference, reg);
    return;
  }
  // Pieces are read from the most significant one down.
  const int32_t step = little_endian() ? -1 : 1;
  treference piece_reference = reference;
  if (half) {
    const TCgSize byte_size = from_size == OS_S16 ? OS_S8 : OS_8;
    // The more significant byte lies at the higher address when little-endian, so reading starts
    // there and steps back by one.
    if (little_endian()) piece_reference.displacement += 1;
    TRegister high = new_int_register(list, OS_8);
    load_memory_to_register(list, byte_size, OS_8, piece_reference, high);
    // The byte's register is viewed at 16 bits before the shift, since an 8-bit one would lose
    // everything that is shifted up. Little-endian bytes 34 12 give 0x12 << 8, and OR with 0x34
    // makes 0x1234.
    high = resize_register(list, high, from_size);
    apply_op_constant_to_register(list, OP_SHL, from_size, 8, high);
    piece_reference.displacement += step;
    // The low piece goes into the destination register itself. That is the last read from memory,
    // so the address may depend on reg without harm.
    const TRegister low = resize_register(list, reg, OS_16);
    load_memory_to_register(list, OS_8, OS_16, piece_reference, low);
    apply_op_register_to_register(list, OP_OR, OS_16, high, low);
    // The pieces are joined at 16 bits, and this move makes the step to to_size. It starts from
    // from_size, so the signedness of the value takes part in the widening.
    move_register_to_register(list, from_size, to_size, low, reg);
  } else if (alignment == 2) {
    // Two aligned 16-bit reads, the upper half first. Little-endian begins at offset 2 and steps
    // back to 0; big-endian begins at 0 and goes on to 2.
    if (little_endian()) piece_reference.displacement += 2;
    const TRegister high = new_int_register(list, OS_32);
    load_memory_to_register(list, OS_16, OS_32, piece_reference, high);
    apply_op_constant_to_register(list, OP_SHL, OS_32, 16, high);
    piece_reference.displacement += 2 * step;
    // As in the 2-byte case, the destination register is written by the last read, after the upper
    // half is in a register of its own.
    const TRegister low = resize_register(list, reg, OS_32);
    load_memory_to_register(list, OS_16, OS_32, piece_reference, low);
    apply_op_register_to_register(list, OP_OR, OS_32, high, low);
    move_register_to_register(list, from_size, to_size, low, reg);
  } else {
    // Four single bytes, starting with the most significant, which little-endian keeps at offset
    // 3.
    if (little_endian()) piece_reference.displacement += 3;
    const TRegister value = new_int_register(list, OS_32);
    load_memory_to_register(list, OS_8, OS_32, piece_reference, value);
    // Each round makes room for 8 bits and adds the next byte. The little-endian bytes 44 33 22 11
    // build up as 0x11, 0x1122, 0x112233 and 0x11223344.
    for (int32_t i = 0; i < 3; ++i) {
      apply_op_constant_to_register(list, OP_SHL, OS_32, 8, value);
      piece_reference.displacement += step;
      // The byte is loaded into a new register and not into value, which already holds the
      // collected bytes.
      const TRegister next = new_int_register(list, OS_32);
      load_memory_to_register(list, OS_8, OS_32, piece_reference, next);
      apply_op_register_to_register(list, OP_OR, OS_32, next, value);
    }
    // reg is written here for the first time, after all four reads, so the address may have used
    // it.
    move_register_to_register(list, from_size, to_size, value, reg);
  }
}

// ---------------------------------------------------------------------------
// Floating-point values

void tcg::move_int_register_to_float_register(TAsmList* list, TCgSize from_size,
                                              TCgSize to_size, TRegister int_register,
                                              TRegister float_register) {
  // The bits are carried over unchanged and no number is converted, so both sizes must be equal,
  // and either 4 or 8 bytes. The float register ends up with the same bit pattern that the integer
  // register held.
  const int32_t bytes = byte_size_of(from_size);
  if ((bytes != 4 && bytes != 8) || bytes != byte_size_of(to_size))
    report_internal_error(ie_cg_int_to_float_size);
  treference temp;
  current_temp_generator->reserve_temp_of_size(list, bytes, bytes, tt_normal, temp);
  // The store uses the integer size and the load the float size, both on the same bytes of the
  // temp. It can be given back once both instructions are in the list.
  store_register_to_memory(list, from_size, from_size, int_register, temp);
  load_memory_to_float_register(list, to_size, to_size, temp, float_register);
  current_temp_generator->give_back_temp(list, temp);
}

void tcg::move_float_register_to_int_register(TAsmList* list, TCgSize from_size,
                                              TCgSize to_size, TRegister float_register,
                                              TRegister int_register) {
  // The counterpart of move_int_register_to_float_register, with the same rule: equal sizes of 4
  // or 8 bytes, and the bit pattern kept as it is.
  const int32_t bytes = byte_size_of(from_size);
  if ((bytes != 4 && bytes != 8) || bytes != byte_size_of(to_size))
    report_internal_error(ie_cg_float_to_int_size);
  treference temp;
  current_temp_generator->reserve_temp_of_size(list, bytes, bytes, tt_normal, temp);
  store_float_register_to_memory(list, from_size, from_size, float_register, temp);
  load_memory_to_register(list, to_size, to_size, temp, int_register);
  current_temp_generator->give_back_temp(list, temp);
}

void tcg::copy_float_memory_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                      const treference& source, const treference& destination) {
  // The register has the wider of the two sizes, so precision can be lost in the final store and
  // nowhere earlier. A 4-byte source for an 8-byte target is widened by the load; in the other
  // direction the store does the narrowing.
  const TCgSize larger = byte_size_of(from_size) >= byte_size_of(to_size) ? from_size : to_size;
  const TRegister reg = new_float_register(list, larger);
  load_memory_to_float_register(list, from_size, larger, source, reg);
  store_float_register_to_memory(list, larger, to_size, reg, destination);
}

// ---------------------------------------------------------------------------
// Parts of incoming parameters

namespace {

bool is_int_register_type(TRegisterType type) {
  return type == R_INTREGISTER || type == R_ADDRESSREGISTER;
}

// The reference `offset` bytes further on, with the alignment that is
// still known there.
treference reference_at_offset(const treference& reference, int32_t offset) {
  treference result = reference;
  result.displacement += offset;
  // An offset of 0 changes nothing, and an alignment of 0 is left at 0. Otherwise the alignment
  // shrinks to what both share: an 8-aligned reference is 4-aligned at offset 4 and 2-aligned at
  // offset 6.
  if (offset != 0 && result.align_bytes != 0)
    result.align_bytes = static_cast<uint8_t>(
        largest_common_power_of_two(result.align_bytes, static_cast<uint32_t>(offset)));
  return result;
}

// A register part's value with its shift undone, in a new register when
// it has one; the part's register otherwise.
TRegister unshifted_part_register(tcg& cg, TAsmList* list, const TCGParaLocation& part) {
  // Without a shift the caller gets the part's own register, so the result must be treated as
  // read-only.
  if (part.shift_bits == 0) return part.loc_reg;
  const TRegister value = cg.new_int_register(list, part.loc_size);
  // The sign gives the direction: a positive count is undone by shifting left and a negative one
  // by shifting right. With -24, the 32-bit register value 0x12000000 becomes 0x12.
  if (part.shift_bits > 0)
    cg.apply_op_constant_register_into_register(list, OP_SHL, part.loc_size, part.shift_bits,
                                                part.loc_reg, value);
  else
    cg.apply_op_constant_register_into_register(list, OP_SHR, part.loc_size, -part.shift_bits,
                                                part.loc_reg, value);
  return value;
}

}  // namespace

// Stores one part of an incoming parameter at its place in memory. size_left counts the value's
// bytes from this part to the end, this part included, and limits how much is written. The
// alignment argument describes the stack slot a memory part is read from, and not the destination.
void tcg::store_parameter_part_to_memory(TAsmList* list, const TCGParaLocation& part,
                                         const treference& reference, int64_t size_left,
                                         int32_t alignment) {
  const TCgSize part_size = part.loc_size;
  if (is_register_kind(part.loc_kind)) {
    const int32_t part_bytes = byte_size_of(part_size);
    // A part without a byte size, or a value with nothing left, cannot be stored and is reported
    // before any code is emitted.
    if (part_bytes == 0 || size_left < 1) report_internal_error(ie_cg_store_part_byte_count);
    const TRegister value = unshifted_part_register(*this, list, part);
    if (size_left > part_bytes) {
      // More is left than the part holds: all of it.
      store_register_to_memory(list, part_size, part_size, value, reference);
      return;
    }
    // From here on the value ends within this part. No more than size_left bytes may be written,
    // or the store would run into whatever follows the value in memory.
    switch (size_left) {
      case 1:
      case 2:
      case 4:
      case 8:
        // The store narrows from the register's size to the bytes that are left: 4 bytes left in
        // an 8-byte register give a 4-byte store.
        store_register_to_memory(list, part_size,
                                 int_operand_size_of_bytes(static_cast<uint32_t>(size_left), false),
                                 value, reference);
        return;
      // No single store has one of these widths, so they leave the switch for the piecewise form
      // below.
      case 3:
      case 5:
      case 6:
      case 7:
        break;
      default:
        report_internal_error(ie_cg_store_part_byte_count);
    }
    // A 4-, a 2- and a 1-byte piece as far as they go, at rising
    // addresses, each the value shifted right so that the piece's bytes
    // are its lowest: little-endian by the bits already stored, big-endian
    // by the bits still to come after the piece.
    const int32_t total = static_cast<int32_t>(size_left);
    int32_t stored = 0;
    for (const int32_t bytes : {4, 2, 1}) {
      // Pieces that no longer fit are passed over: 3 bytes skip the 4 and use 2 and 1, while 5
      // bytes use 4, skip the 2 and use 1.
      if (total - stored < bytes) continue;
      // For 7 bytes the shifts are 0, 32 and 48 bits when little-endian and 24, 8 and 0 when
      // big-endian. These are the same as when pass_memory_as_parameter puts such a value
      // together.
      const int32_t shift = 8 * (little_endian() ? stored : total - stored - bytes);
      TRegister piece = value;
      if (shift != 0) {
        // Each piece is shifted from the untouched value into a new register. Shifting in place
        // would spoil the later pieces and could change the parameter's own register.
        piece = new_int_register(list, part_size);
        apply_op_constant_register_into_register(list, OP_SHR, part_size, shift, value, piece);
      }
      // Pieces after the first start at an offset and may be less aligned than the whole, which
      // reference_at_offset works into their references.
      store_register_to_memory(list, part_size,
                               int_operand_size_of_bytes(static_cast<uint32_t>(bytes), false),
                               piece, reference_at_offset(reference, stored));
      stored += bytes;
    }
  } else if (is_float_register_kind(part.loc_kind)) {
    // A float part is written in its full size; size_left plays no role for it, nor for a vector
    // part.
    store_float_register_to_memory(list, part_size, part_size, part.loc_reg, reference);
  } else if (is_vector_register_kind(part.loc_kind)) {
    pmmshuffle shuffle = nullptr;
    if (!vector_part_shuffle(part_size, shuffle))
      report_internal_error(ie_cg_store_part_vector_size);
    store_vector_register_to_memory(list, part_size, part_size, part.loc_reg, reference, shuffle);
  } else if (is_memory_kind(part.loc_kind)) {
    // The rest of the value, unless it is already where it belongs.
    if (size_left < 1) report_internal_error(ie_cg_store_part_byte_count);
    const treference source = stack_part_reference(&part, alignment);
    // A parameter whose home is its own stack slot needs no copy.
    if (!references_equal(source, reference)) copy_block(list, source, reference, size_left);
  } else {
    report_internal_error(ie_cg_store_part_kind);
  }
}

// Brings one part of an incoming parameter into reg. The kind of the part is looked at first and
// the type of the register second, and each pair has its own move or load. Pairs without one are
// reported.
void tcg::load_parameter_part_to_register(TAsmList* list, TCgSize register_size,
                                          const TCGParaLocation& part, TRegister reg,
                                          int32_t alignment) {
  const TCgSize part_size = part.loc_size;
  const TRegisterType type = register_type_of(reg);
  if (is_register_kind(part.loc_kind)) {
    // Checked before the shift is undone, so that the final else below can take the register for a
    // vector register.
    if (!is_int_register_type(type) && type != R_FPUREGISTER && type != R_MMREGISTER)
      report_internal_error(ie_cg_load_register_part_register_type);
    // The shift is undone at the part's size before any conversion, because the moves that follow
    // expect the value at the bottom of the register.
    const TRegister value = unshifted_part_register(*this, list, part);
    if (is_int_register_type(type))
      move_register_to_register(list, part_size, register_size, value, reg);
    else if (type == R_FPUREGISTER)
      move_int_register_to_float_register(list, part_size, register_size, value, reg);
    else
      move_int_register_to_vector_register(list, part_size, register_size, value, reg,
                                           scalar_move_shuffle);
  } else if (is_float_register_kind(part.loc_kind)) {
    if (type != R_FPUREGISTER) report_internal_error(ie_cg_load_float_part_register_type);
    // A float register part goes into a float register and no other type.
    move_float_register(list, part_size, register_size, part.loc_reg, reg);
  } else if (is_vector_register_kind(part.loc_kind)) {
    // A vector part may also end up in an integer register, using the scalar shuffle. The general
    // form of that move accepts 4-byte sizes on both sides.
    if (is_int_register_type(type)) {
      move_vector_register_to_int_register(list, part_size, register_size, part.loc_reg, reg,
                                           scalar_move_shuffle);
    } else if (type == R_MMREGISTER) {
      pmmshuffle shuffle = nullptr;
      if (!vector_part_shuffle(part_size, shuffle))
        report_internal_error(ie_cg_load_vector_part_size);
      move_vector_register(list, part_size, register_size, part.loc_reg, reg, shuffle);
    } else {
      report_internal_error(ie_cg_load_vector_part_register_type);
    }
  } else if (is_memory_kind(part.loc_kind)) {
    // The slot's alignment comes from the caller, since the part is read here without the
    // parameter it belongs to.
    const treference source = stack_part_reference(&part, alignment);
    if (is_int_register_type(type)) {
      load_memory_to_register(list, part_size, register_size, source, reg);
    } else if (type == R_FPUREGISTER) {
      // A float passed in an integer-sized slot is read as the float.
      load_memory_to_float_register(
          list, is_float_operand_size(part_size) ? part_size : register_size, register_size,
          source, reg);
    } else if (type == R_MMREGISTER) {
      // Read with the register's size: the slot's may be an integer size.
      load_memory_to_vector_register(
          list, register_size, register_size, source, reg,
          is_float_operand_size(register_size) ? scalar_move_shuffle : nullptr);
    } else {
      report_internal_error(ie_cg_load_memory_part_register_type);
    }
  } else {
    report_internal_error(ie_cg_load_part_kind);
  }
}

// ---------------------------------------------------------------------------
// Vector values

void tcg::apply_vector_op_memory_to_register(TAsmList* list, topcg operation, TCgSize size,
                                             const treference& reference, TRegister reg,
                                             pmmshuffle shuffle) {
  // The general form loads the operand into a new register first and then works between registers.
  // The operation finds the loaded operand as its source and reg as its destination.
  const TRegister loaded = new_vector_register(list, size);
  load_memory_to_vector_register(list, size, size, reference, loaded, shuffle);
  // The load has used up the shuffle's rearrangement, so the operation gets an adjusted copy. The
  // caller's shuffle is dereferenced only once it is known to move elements.
  if (shuffle_moves_elements(shuffle)) {
    tmmshuffle merged = *shuffle;
    shuffle_merge_nibbles(&merged);
    apply_vector_op_register_to_register(list, operation, size, loaded, reg, &merged);
  } else {
    apply_vector_op_register_to_register(list, operation, size, loaded, reg, shuffle);
  }
}

void tcg::apply_vector_op_location_to_register(TAsmList* list, topcg operation, TCgSize size,
                                               const tlocation& location, TRegister reg,
                                               pmmshuffle shuffle) {
  // Register and memory operands are told apart here; the caller's shuffle is handed on unchanged
  // in both cases.
  if (is_vector_register_kind(location.kind))
    apply_vector_op_register_to_register(list, operation, size, location.reg, reg, shuffle);
  else if (is_memory_kind(location.kind))
    apply_vector_op_memory_to_register(list, operation, size, location.mem_ref, reg, shuffle);
  else
    report_internal_error(ie_cg_vector_op_location_kind);
}

// Reads the memory operand, combines it with reg and writes the result back to the same reference.
// reg is just the source of the operation; the loaded copy is its destination and holds the
// result.
void tcg::apply_vector_op_register_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                             TRegister reg, const treference& reference,
                                             pmmshuffle shuffle) {
  const TRegister loaded = new_vector_register(list, size);
  load_memory_to_vector_register(list, size, size, reference, loaded, shuffle);
  // Declared outside the branch because used may point to it, and both the operation and the store
  // still need it after the branch has ended.
  tmmshuffle merged;
  pmmshuffle used = shuffle;
  if (shuffle_moves_elements(shuffle)) {
    merged = *shuffle;
    shuffle_merge_nibbles(&merged);
    used = &merged;
  }
  apply_vector_op_register_to_register(list, operation, size, reg, loaded, used);
  // The store takes the same shuffle as the operation, the adjusted one where the load has already
  // moved the elements.
  store_vector_register_to_memory(list, size, size, loaded, reference, used);
}

void tcg::apply_vector_op_location_register_into_register(TAsmList* list, topcg operation,
                                                          TCgSize size,
                                                          const tlocation& location,
                                                          TRegister source,
                                                          TRegister destination,
                                                          pmmshuffle shuffle) {
  // The three-operand form: the location and source are the operands, and the result goes to
  // destination. The location's kind decides whether its operand comes from a register or from
  // memory.
  if (is_vector_register_kind(location.kind))
    apply_vector_op_registers_into_register(list, operation, size, location.reg, source,
                                            destination, shuffle);
  else if (is_memory_kind(location.kind))
    apply_vector_op_memory_register_into_register(list, operation, size, location.mem_ref,
                                                  source, destination, shuffle);
  else
    report_internal_error(ie_cg_vector_op_location_register_kind);
}

void tcg::move_int_register_to_vector_register(TAsmList* list, TCgSize from_size,
                                               TCgSize to_size, TRegister int_register,
                                               TRegister vector_register, pmmshuffle shuffle) {
  // The transfer through a 4-byte slot keeps the bits as they are, so both sizes have to be 4
  // bytes. Callers with other sizes end in the report.
  if (byte_size_of(from_size) != 4 || byte_size_of(to_size) != 4)
    report_internal_error(ie_cg_int_to_vector_size);
  treference temp;
  current_temp_generator->reserve_temp_of_size(list, 4, 4, tt_normal, temp);
  // The integer store and the vector load meet in the same slot. The shuffle is applied on the
  // load, the vector side of the transfer.
  store_register_to_memory(list, from_size, from_size, int_register, temp);
  load_memory_to_vector_register(list, to_size, to_size, temp, vector_register, shuffle);
  current_temp_generator->give_back_temp(list, temp);
}

void tcg::move_vector_register_to_int_register(TAsmList* list, TCgSize from_size,
                                               TCgSize to_size, TRegister vector_register,
                                               TRegister int_register, pmmshuffle shuffle) {
  // The same rule as in the opposite direction: 4 bytes on both sides, with the bits moved and no
  // number converted.
  if (byte_size_of(from_size) != 4 || byte_size_of(to_size) != 4)
    report_internal_error(ie_cg_vector_to_int_size);
  treference temp;
  current_temp_generator->reserve_temp_of_size(list, 8, 8, tt_normal, temp);
  // The shuffle belongs to the vector store here, and the integer load then reads the bytes back
  // without one.
  store_vector_register_to_memory(list, from_size, from_size, vector_register, temp, shuffle);
  load_memory_to_register(list, to_size, to_size, temp, int_register);
  current_temp_generator->give_back_temp(list, temp);
}

// ---------------------------------------------------------------------------
// Location forms

void tcg::load_constant_to_location(TAsmList* list, TCgSize size, int64_t value,
                                    const tlocation& location) {
  // The caller's size is used for registers and memory alike, and the location's own value_size is
  // not consulted.
  if (is_register_kind(location.kind))
    load_constant_to_register(list, size, value, location.reg);
  else if (is_memory_kind(location.kind))
    store_constant_to_memory(list, size, value, location.mem_ref);
  else
    report_internal_error(ie_cg_load_constant_location_kind);
}

void tcg::store_register_to_location(TAsmList* list, TCgSize from_size, TRegister reg,
                                     const tlocation& location) {
  // The value is converted from from_size to the size recorded in the location. An integer may go
  // into a vector register as well; float registers are not accepted.
  if (is_register_kind(location.kind))
    move_register_to_register(list, from_size, location.value_size, reg, location.reg);
  else if (is_vector_register_kind(location.kind))
    move_int_register_to_vector_register(list, from_size, location.value_size, reg,
                                         location.reg, scalar_move_shuffle);
  else if (is_memory_kind(location.kind))
    store_register_to_memory(list, from_size, location.value_size, reg, location.mem_ref);
  else
    report_internal_error(ie_cg_store_register_location_kind);
}

void tcg::load_location_to_register(TAsmList* list, TCgSize to_size, const tlocation& location,
                                    TRegister reg) {
  // A constant has no width to convert from and is loaded directly at to_size. Registers and
  // memory are converted from the location's value_size, which therefore has to match what is
  // stored there.
  if (location.kind == LOC_CONSTANT)
    load_constant_to_register(list, to_size, location.const_value, reg);
  else if (is_register_kind(location.kind))
    move_register_to_register(list, location.value_size, to_size, location.reg, reg);
  else if (is_vector_register_kind(location.kind))
    move_vector_register_to_int_register(list, location.value_size, to_size, location.reg, reg,
                                         scalar_move_shuffle);
  else if (is_memory_kind(location.kind))
    load_memory_to_register(list, location.value_size, to_size, location.mem_ref, reg);
  else
    report_internal_error(ie_cg_load_location_kind);
}

void tcg::store_location_to_memory(TAsmList* list, TCgSize size, const tlocation& location,
                                   const treference& reference) {
  // size is the width written at the reference. A constant takes it directly, while registers and
  // memory convert from value_size; a memory location equal to the reference emits nothing.
  if (location.kind == LOC_CONSTANT)
    store_constant_to_memory(list, size, location.const_value, reference);
  else if (is_register_kind(location.kind))
    store_register_to_memory(list, location.value_size, size, location.reg, reference);
  else if (is_memory_kind(location.kind))
    copy_memory_to_memory(list, location.value_size, size, location.mem_ref, reference);
  else
    report_internal_error(ie_cg_store_location_kind);
}

void tcg::load_location_to_float_register(TAsmList* list, TCgSize size,
                                          const tlocation& location, TRegister reg) {
  // Float registers and memory are the accepted kinds; a float held in an integer register is
  // reported. Either way the value goes from the location's size to the size asked for.
  if (is_float_register_kind(location.kind))
    move_float_register(list, location.value_size, size, location.reg, reg);
  else if (is_memory_kind(location.kind))
    load_memory_to_float_register(list, location.value_size, size, location.mem_ref, reg);
  else
    report_internal_error(ie_cg_load_float_location_kind);
}

void tcg::store_float_register_to_location(TAsmList* list, TCgSize size, TRegister reg,
                                           const tlocation& location) {
  // The mirror image of the load above: size describes reg, and the location's value_size is what
  // gets written.
  if (is_float_register_kind(location.kind))
    move_float_register(list, size, location.value_size, reg, location.reg);
  else if (is_memory_kind(location.kind))
    store_float_register_to_memory(list, size, location.value_size, reg, location.mem_ref);
  else
    report_internal_error(ie_cg_store_float_location_kind);
}

void tcg::load_location_to_vector_register(TAsmList* list, TCgSize size,
                                           const tlocation& location, TRegister reg,
                                           pmmshuffle shuffle) {
  // Integer registers are accepted as a source for a vector register, and the caller's shuffle is
  // passed along where the other helpers use the scalar one. The general move behind it is limited
  // to 4 bytes.
  if (is_register_kind(location.kind))
    move_int_register_to_vector_register(list, location.value_size, size, location.reg, reg,
                                         shuffle);
  else if (is_vector_register_kind(location.kind))
    move_vector_register(list, location.value_size, size, location.reg, reg, shuffle);
  else if (is_memory_kind(location.kind))
    load_memory_to_vector_register(list, location.value_size, size, location.mem_ref, reg,
                                   shuffle);
  else
    report_internal_error(ie_cg_load_vector_location_kind);
}

void tcg::store_vector_register_to_location(TAsmList* list, TCgSize size, TRegister reg,
                                            const tlocation& location, pmmshuffle shuffle) {
  // Unlike the load, this takes no integer register; the value goes to a vector register or to
  // memory. The conversion is from size to the location's value_size, with the shuffle handed on
  // unchanged.
  if (is_vector_register_kind(location.kind))
    move_vector_register(list, size, location.value_size, reg, location.reg, shuffle);
  else if (is_memory_kind(location.kind))
    store_vector_register_to_memory(list, size, location.value_size, reg, location.mem_ref,
                                    shuffle);
  else
    report_internal_error(ie_cg_store_vector_location_kind);
}
