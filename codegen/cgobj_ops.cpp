// The low-level code generator: arithmetic and logical operations on
// registers and memory with their simplification when one operand is a
// constant, comparisons with a conditional jump, block copies, overflow
// checks, division by a constant through multiplication and the hooks of
// the routine frame.

#include <cstdint>
#include <vector>

#include "asmlists/aasmdiv.h"
#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// A reference with a symbol becomes a plain address in a register first,
// so that the load and the store of a read-modify-write use the same
// simple address.
static treference simple_address(tcg& generator, TAsmList* list, const treference& reference) {
  // A reference without a symbol goes back unchanged and costs no instruction. Otherwise the whole
  // address is computed once into a new register, and the caller uses the result for both the load
  // and the store.
  if (reference.target_symbol == nullptr) return reference;
  const TRegister address = generator.new_address_register(list);
  generator.load_address_to_register(list, reference, address);
  treference result;
  // The register now holds the complete address, so the displacement is 0. Temp position and
  // alignment are carried over from the original reference because they can't be recovered from
  // the register.
  clear_reference_to_base(result, address, 0, reference.temp_position, reference.align_bytes,
                          tvolatilityset{});
  return result;
}

// ---------------------------------------------------------------------------
// Operations

void tcg::apply_op_constant_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                      int64_t value, const treference& reference) {
  // There is one address computation for two accesses. Loading and storing through the original
  // reference would resolve its symbol twice.
  const treference place = simple_address(*this, list, reference);
  const TRegister reg = new_int_register(list, size);
  load_memory_to_register(list, size, size, place, reg);
  apply_op_constant_to_register(list, operation, size, value, reg);
  store_register_to_memory(list, size, size, reg, place);
}

// Memory becomes memory op reg. The result is built in a fresh register, so the caller's reg keeps
// its value and can be used again afterwards.
void tcg::apply_op_register_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                      TRegister reg, const treference& reference) {
  const treference place = simple_address(*this, list, reference);
  const TRegister result = new_int_register(list, size);
  // Negation and inversion need only the register's value.
  if (!is_unary(operation)) load_memory_to_register(list, size, size, place, result);
  apply_op_register_to_register(list, operation, size, reg, result);
  store_register_to_memory(list, size, size, result, place);
}

// Memory is the right operand: with OP_SUB, reg becomes reg minus the memory value. For a unary
// operation the old content of reg doesn't count, and reg receives the negated or inverted memory
// value.
void tcg::apply_op_memory_to_register(TAsmList* list, topcg operation, TCgSize size,
                                      const treference& reference, TRegister reg) {
  if (is_unary(operation)) {
    // The operand can be loaded straight into reg, since a unary operation doesn't read the old
    // value that this overwrites. The binary path below needs that value and therefore loads into
    // a separate register.
    load_memory_to_register(list, size, size, reference, reg);
    apply_op_register_to_register(list, operation, size, reg, reg);
    return;
  }
  const TRegister loaded = new_int_register(list, size);
  load_memory_to_register(list, size, size, reference, loaded);
  apply_op_register_to_register(list, operation, size, loaded, reg);
}

void tcg::apply_op_constant_register_into_register(TAsmList* list, topcg operation,
                                                   TCgSize size, int64_t value, TRegister source,
                                                   TRegister destination) {
  // Operation and value are this method's own copies, so the simplification can rewrite them
  // without the caller noticing. A multiplication by 8 without overflow checking arrives below as
  // OP_SHL with value 3.
  simplify_op_with_constant(size, operation, value);
  if (operation == OP_NONE) {
    // The operation has no effect, as with adding 0, but destination must still receive source.
    // When both are the same register no code is needed at all.
    if (source != destination) move_register_to_register(list, size, size, source, destination);
  } else if (operation == OP_MOVE) {
    // The result no longer depends on source: an OP_AND with 0 gives 0 whatever source holds, so
    // loading the constant is enough.
    load_constant_to_register(list, size, value, destination);
  } else {
    move_register_to_register(list, size, size, source, destination);
    apply_op_constant_to_register(list, operation, size, value, destination);
  }
}

// Computes destination := source2 op source1. The order matters for operations that don't commute:
// OP_SUB with source1 holding 3 and source2 holding 10 gives 7. The registers may overlap, and the
// branches differ only in how they keep an operand from being overwritten before it is read.
void tcg::apply_op_registers_into_register(TAsmList* list, topcg operation, TCgSize size,
                                           TRegister source1, TRegister source2,
                                           TRegister destination) {
  if (destination != source1) {
    // Overwriting destination first is harmless here because it isn't source1, the operand still
    // to be read. If it is source2, the move copies the register to itself.
    move_register_to_register(list, size, size, source2, destination);
    apply_op_register_to_register(list, operation, size, source1, destination);
  } else if (operation_is_commutative(operation)) {
    // Destination already holds source1, and the operands may change places, so source2 can be
    // applied directly without a temporary register.
    apply_op_register_to_register(list, operation, size, source2, destination);
  } else {
    // destination := source2 op destination needs the old destination as
    // the right operand: compute into a fresh register first.
    const TRegister temp = new_int_register(list, size);
    move_register_to_register(list, size, size, source2, temp);
    apply_op_register_to_register(list, operation, size, source1, temp);
    move_register_to_register(list, size, size, temp, destination);
  }
}

void tcg::apply_op_constant_register_into_register_checked(TAsmList* list, topcg operation,
                                                           TCgSize size, int64_t value,
                                                           TRegister source,
                                                           TRegister destination,
                                                           tlocation& overflow) {
  // The generic version emits the plain operation and sets up nothing that records an overflow.
  // LOC_VOID tells the caller that there is no location to test.
  apply_op_constant_register_into_register(list, operation, size, value, source, destination);
  overflow.kind = LOC_VOID;
}

void tcg::apply_op_registers_into_register_checked(TAsmList* list, topcg operation,
                                                   TCgSize size, TRegister source1,
                                                   TRegister source2, TRegister destination,
                                                   tlocation& overflow) {
  apply_op_registers_into_register(list, operation, size, source1, source2, destination);
  // As in the variant with a constant, no overflow location is produced. The caller must not
  // expect a register or flag in this result.
  overflow.kind = LOC_VOID;
}

void tcg::apply_unary_op_to_register(TAsmList* list, topcg operation, TCgSize size,
                                     TRegister reg) {
  // A binary operation would silently use reg as both of its operands here, turning OP_ADD into a
  // doubling, so it ends in an internal error instead.
  if (!is_unary(operation)) report_internal_error(ie_cg_unary_op_register);
  apply_op_register_to_register(list, operation, size, reg, reg);
}

void tcg::apply_unary_op_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                   const treference& reference) {
  if (!is_unary(operation)) report_internal_error(ie_cg_unary_op_memory);
  const treference place = simple_address(*this, list, reference);
  const TRegister reg = new_int_register(list, size);
  // Unlike the register-to-memory form, the operand itself comes from memory, so the load is
  // needed even though the operation is unary.
  load_memory_to_register(list, size, size, place, reg);
  apply_op_register_to_register(list, operation, size, reg, reg);
  store_register_to_memory(list, size, size, reg, place);
}

void tcg::apply_op_constant_to_location(TAsmList* list, topcg operation, TCgSize size,
                                        int64_t value, const tlocation& location) {
  // The location is the destination as well as the left operand, so it has to be a register or
  // memory. A kind that is neither has nowhere to take the result and ends in an internal error.
  if (is_register_kind(location.kind))
    apply_op_constant_to_register(list, operation, size, value, location.reg);
  else if (is_memory_kind(location.kind))
    apply_op_constant_to_memory(list, operation, size, value, location.mem_ref);
  else
    report_internal_error(ie_cg_op_constant_location_kind);
}

void tcg::apply_op_register_to_location(TAsmList* list, topcg operation, TCgSize size,
                                        TRegister reg, const tlocation& location) {
  if (is_register_kind(location.kind))
    apply_op_register_to_register(list, operation, size, reg, location.reg);
  else if (is_memory_kind(location.kind))
    apply_op_register_to_memory(list, operation, size, reg, location.mem_ref);
  else
    report_internal_error(ie_cg_op_register_location_kind);
}

void tcg::apply_op_location_to_register(TAsmList* list, topcg operation, TCgSize size,
                                        const tlocation& location, TRegister reg) {
  // Here the location is only read, which is why a constant is accepted as well. The constant case
  // goes through the constant form of the operation, not through a register loaded beforehand.
  if (location.kind == LOC_CONSTANT)
    apply_op_constant_to_register(list, operation, size, location.const_value, reg);
  else if (is_register_kind(location.kind))
    apply_op_register_to_register(list, operation, size, location.reg, reg);
  else if (is_memory_kind(location.kind))
    apply_op_memory_to_register(list, operation, size, location.mem_ref, reg);
  else
    report_internal_error(ie_cg_op_location_register_kind);
}

void tcg::apply_op_memory_to_location(TAsmList* list, topcg operation, TCgSize size,
                                      const treference& reference, const tlocation& location) {
  if (is_register_kind(location.kind)) {
    apply_op_memory_to_register(list, operation, size, reference, location.reg);
  } else if (is_memory_kind(location.kind)) {
    // With both operands in memory, the source is loaded first and the register-to-memory form
    // does the rest. That form also covers unary operations, where the old content of the
    // destination isn't loaded.
    const TRegister reg = new_int_register(list, size);
    load_memory_to_register(list, size, size, reference, reg);
    apply_op_register_to_memory(list, operation, size, reg, location.mem_ref);
  } else {
    report_internal_error(ie_cg_op_memory_location_kind);
  }
}

void tcg::apply_unary_op_to_location(TAsmList* list, topcg operation, TCgSize size,
                                     const tlocation& location) {
  if (is_register_kind(location.kind))
    apply_unary_op_to_register(list, operation, size, location.reg);
  else if (is_memory_kind(location.kind))
    apply_unary_op_to_memory(list, operation, size, location.mem_ref);
  else
    report_internal_error(ie_cg_unary_op_location_kind);
}

// ---------------------------------------------------------------------------
// Comparisons and jumps

void tcg::compare_constant_with_register_and_jump(TAsmList* list, TCgSize size,
                                                  TOpCmp comparison, int64_t value,
                                                  TRegister reg, TAsmLabel* label) {
  // The generic version has no compare with an immediate value, so the constant takes a register
  // of its own. It must stay the first operand of the register comparison, since changing places
  // would turn a less-than test into a greater-than test.
  const TRegister constant = new_int_register(list, size);
  load_constant_to_register(list, size, value, constant);
  compare_registers_and_jump(list, size, comparison, constant, reg, label);
}

void tcg::compare_constant_with_memory_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                                int64_t value, const treference& reference,
                                                TAsmLabel* label) {
  // Only the memory operand is loaded here. The constant is left to the register form, which
  // decides how to compare with it.
  const TRegister reg = new_int_register(list, size);
  load_memory_to_register(list, size, size, reference, reg);
  compare_constant_with_register_and_jump(list, size, comparison, value, reg, label);
}

void tcg::compare_memory_with_register_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                                const treference& reference, TRegister reg,
                                                TAsmLabel* label) {
  // The loaded value goes first and reg second. The next method passes them the other way round,
  // and this order is the only difference between the two.
  const TRegister loaded = new_int_register(list, size);
  load_memory_to_register(list, size, size, reference, loaded);
  compare_registers_and_jump(list, size, comparison, loaded, reg, label);
}

void tcg::compare_register_with_memory_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                                TRegister reg, const treference& reference,
                                                TAsmLabel* label) {
  const TRegister loaded = new_int_register(list, size);
  load_memory_to_register(list, size, size, reference, loaded);
  compare_registers_and_jump(list, size, comparison, reg, loaded, label);
}

void tcg::compare_constant_with_location_and_jump(TAsmList* list, TCgSize size,
                                                  TOpCmp comparison, int64_t value,
                                                  const tlocation& location, TAsmLabel* label) {
  if (is_register_kind(location.kind))
    compare_constant_with_register_and_jump(list, size, comparison, value, location.reg, label);
  else if (is_memory_kind(location.kind))
    compare_constant_with_memory_and_jump(list, size, comparison, value, location.mem_ref,
                                          label);
  else
    report_internal_error(ie_cg_compare_constant_location_kind);
}

void tcg::compare_location_with_register_and_jump(TAsmList* list, TCgSize size,
                                                  TOpCmp comparison, const tlocation& location,
                                                  TRegister reg, TAsmLabel* label) {
  // The location is the first operand in all three cases, matching the order of the methods
  // called. A constant is allowed since nothing is written back.
  if (location.kind == LOC_CONSTANT)
    compare_constant_with_register_and_jump(list, size, comparison, location.const_value, reg,
                                            label);
  else if (is_register_kind(location.kind))
    compare_registers_and_jump(list, size, comparison, location.reg, reg, label);
  else if (is_memory_kind(location.kind))
    compare_memory_with_register_and_jump(list, size, comparison, location.mem_ref, reg, label);
  else
    report_internal_error(ie_cg_compare_location_register_kind);
}

void tcg::compare_register_with_location_and_jump(TAsmList* list, TCgSize size,
                                                  TOpCmp comparison, TRegister reg,
                                                  const tlocation& location, TAsmLabel* label) {
  // The operands change places, so the comparison is mirrored, not negated: less-than becomes
  // greater-than, while equal stays equal. Negating it would jump in exactly the opposite cases.
  compare_location_with_register_and_jump(list, size, swapped_comparison(comparison), location,
                                          reg, label);
}

void tcg::compare_memory_with_location_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                                const treference& reference,
                                                const tlocation& location, TAsmLabel* label) {
  if (is_register_kind(location.kind)) {
    compare_memory_with_register_and_jump(list, size, comparison, reference, location.reg, label);
  } else if (is_memory_kind(location.kind)) {
    // The second operand is loaded here and the first one by the method called below, so two
    // memory operands end up in two registers. The reference remains the first operand and the
    // comparison is passed on unmirrored.
    const TRegister reg = new_int_register(list, size);
    load_memory_to_register(list, size, size, location.mem_ref, reg);
    compare_memory_with_register_and_jump(list, size, comparison, reference, reg, label);
  } else {
    report_internal_error(ie_cg_compare_memory_location_kind);
  }
}

// ---------------------------------------------------------------------------
// Simplification

void simplify_op_with_constant_of_size(TCgSize size, topcg& operation, int64_t& value,
                                       int32_t rotate_size_error) {
  // The constant sign-extended (s) and zero-extended (u) from the size.
  int64_t s = value;
  int64_t u = value;
  // Both forms are needed because a caller may pass the same bit pattern in either way. For OS_8,
  // a value of 255 gives s = -1 and u = 255, and a value of -128 gives s = -128 and u = 128. Sizes
  // that aren't listed keep the value as it is in both.
  switch (size) {
    case OS_8:
    case OS_S8:
      s = static_cast<int8_t>(value);
      u = static_cast<uint8_t>(value);
      break;
    case OS_16:
    case OS_S16:
      s = static_cast<int16_t>(value);
      u = static_cast<uint16_t>(value);
      break;
    case OS_32:
    case OS_S32:
      s = static_cast<int32_t>(value);
      u = static_cast<uint32_t>(value);
      break;
    default:
      break;
  }
  int32_t exponent = 0;
  switch (operation) {
    case OP_NONE:
    case OP_MOVE:
    case OP_NEG:
    case OP_NOT:
      break;
    case OP_ADD:
    case OP_SUB:
    case OP_XOR:
    case OP_SAR:
    case OP_SHL:
    case OP_SHR:
      // The constant is the right operand, so 0 leaves the other operand unchanged in each of
      // these operations. For the shifts the constant is the count.
      if (value == 0) operation = OP_NONE;
      break;
    case OP_AND:
      // All bits set within the operand size makes the AND a no-op. Testing s catches both
      // spellings: for OS_8, 255 and -1 both give s = -1. With 0 the result is 0, and the value
      // already holds what OP_MOVE must load.
      if (s == -1)
        operation = OP_NONE;
      else if (value == 0)
        operation = OP_MOVE;
      break;
    case OP_OR:
      // This mirrors OP_AND: 0 changes nothing, and all bits set gives all bits set whatever the
      // other operand is. The value stays as passed and becomes the constant to load.
      if (value == 0)
        operation = OP_NONE;
      else if (s == -1)
        operation = OP_MOVE;
      break;
    case OP_DIV:
      // The test for 1 comes first because 1 is also a power of two, and would otherwise become a
      // shift by 0 instead of disappearing.
      if (value == 1) {
        operation = OP_NONE;
      } else if (test_power_of_two(u, exponent) && !switch_on(cs_check_overflow)) {
        // An unsigned division by a power of two is a logical right shift. Dividing by 8 becomes
        // OP_SHR with value 3, so from here on value is a shift count and no longer the divisor.
        operation = OP_SHR;
        value = exponent;
      }
      break;
    case OP_IDIV:
      // Signed division by a power of two isn't turned into an arithmetic shift, because the two
      // round differently: -7 divided by 2 is -3, while shifting -7 right by 1 gives -4.
      if (value == 1) operation = OP_NONE;
      break;
    case OP_IMUL:
    case OP_MUL:
      if (value == 1) {
        operation = OP_NONE;
      } else if (value == 0) {
        // The value is already 0, so OP_MOVE loads the correct product without reading the other
        // operand.
        operation = OP_MOVE;
      } else if (test_power_of_two(u, exponent) && !switch_on(cs_check_overflow)) {
        // The low bits of a product are the same for signed and unsigned operands, so one shift
        // serves both operations: multiplying by 16 becomes a shift by 4. With overflow checking
        // on, the multiplication itself is kept.
        operation = OP_SHL;
        value = exponent;
      }
      break;
    case OP_ROL:
    case OP_ROR:
      // A rotation by the full width returns to the starting point, so only the count modulo the
      // width matters. For an 8-bit operand a count of 9 becomes 1, and a count of 8 becomes 0 and
      // is dropped after the switch. A size without a known width ends in the error code chosen by
      // the caller.
      switch (size) {
        case OS_8:
        case OS_S8:
          value &= 7;
          break;
        case OS_16:
        case OS_S16:
          value &= 15;
          break;
        case OS_32:
        case OS_S32:
          value &= 31;
          break;
        case OS_64:
        case OS_S64:
          value &= 63;
          break;
        default:
          report_internal_error(rotate_size_error);
      }
      if (value == 0) operation = OP_NONE;
      break;
  }
}

void tcg::simplify_op_with_constant(TCgSize size, topcg& operation, int64_t& value) {
  simplify_op_with_constant_of_size(size, operation, value, ie_cg_rotate_size);
}

// ---------------------------------------------------------------------------
// Block copies and overflow checks

void tcg::copy_unaligned_block(TAsmList* list, const treference& source,
                               const treference& destination, int64_t length) {
  // The generic version makes no difference between aligned and unaligned blocks and passes the
  // arguments on unchanged.
  copy_block(list, source, destination, length);
}

// Move(const source; var dest; count: SizeInt) of the system unit: its
// parameter locations are those of the routine the lookup finds, and the
// call goes by the runtime library's fixed entry name between the claim
// and the release of the registers a call clobbers.
void tcg::copy_block_through_runtime_move(TAsmList* list, const treference& source,
                                          const treference& destination, int64_t length) {
  auto* routine = static_cast<tprocdef*>(lookup_system_routine("MOVE"));
  // Without the declaration there are no parameter locations to fill, so no call is emitted.
  if (routine == nullptr) return;  // reported by the lookup
  TCGPara source_parameter, destination_parameter, length_parameter;
  parameter_manager->location_of_routine_parameter(list, routine, 1, source_parameter);
  parameter_manager->location_of_routine_parameter(list, routine, 2, destination_parameter);
  parameter_manager->location_of_routine_parameter(list, routine, 3, length_parameter);
  // The length is passed as a signed 32-bit value and has to fit in one. The two blocks are passed
  // by address, because Move takes untyped const and var parameters.
  pass_constant_as_parameter(list, OS_S32, length, length_parameter);
  pass_address_as_parameter(list, destination, destination_parameter);
  pass_address_as_parameter(list, source, source_parameter);
  // The parameter locations are given up before the volatile registers are claimed, so a register
  // that is both a parameter register and a volatile one isn't held twice.
  parameter_manager->release_parameter_location(list, length_parameter);
  parameter_manager->release_parameter_location(list, destination_parameter);
  parameter_manager->release_parameter_location(list, source_parameter);
  claim_volatile_registers(list);
  emit_call_by_name(list, "ZEK_MOVE", false);
  release_volatile_registers(list);
}

void tcg::emit_overflow_check_at(TAsmList* list, const tlocation& location, tdef* def,
                                 const tlocation&) {
  // The extra overflow location isn't used, in line with the checked operations above, which
  // return LOC_VOID for it. The check works from the result's location and its type alone.
  emit_overflow_check(list, location, def);
}

void tcg::check_fpu_exceptions_after_call(TAsmList* list) { check_fpu_exceptions(list, false, true); }

// ---------------------------------------------------------------------------
// Routine frame

// The callee-saved registers of one kind that the routine used, in their
// saving order.  The lists hold 65535 (no register) where a convention
// saves none of a kind.
static std::vector<TRegister> used_callee_saved(const trgobj* allocator, TRegisterType type,
                                                TSubRegister sub,
                                                const tcpuregisterarray& saved) {
  std::vector<TRegister> result;
  if (allocator == nullptr) return result;
  // The size test has to come before the set lookup. The lookup narrows the number to 8 bits, so
  // the filler 65535 would turn into 255 and might be taken for a real register.
  for (TSuperRegister number : saved)
    if (number < tcpuregisterset::size &&
        allocator->used_in_routine.contains(static_cast<uint8_t>(number)))
      result.push_back(make_register(type, sub, number));
  return result;
}

namespace {

// The three kinds of callee-saved registers of the current routine that
// it used, as save and restore walk them.
struct tusedcalleesaved {
  std::vector<TRegister> integers, addresses, vectors;
  // These flags are kept apart from the lists because a kind can be in use while none of its
  // callee-saved registers are. The vector flag alone decides whether the save area includes the
  // alignment reserve.
  bool address_kind_used = false, vector_kind_used = false;
};

// Save and restore both call this and derive every slot's offset from the order of the result. The
// registers recorded as used must therefore be the same at both calls, or a register would be
// reloaded from another one's slot.
tusedcalleesaved find_used_callee_saved(tcg& generator) {
  const tproccalloption convention = current_procinfo->procdef->calling_convention;
  tusedcalleesaved used;
  used.integers = used_callee_saved(generator.allocators[R_INTREGISTER], R_INTREGISTER,
                                    R_SUBNONE,
                                    parameter_manager->callee_saved_int_registers(convention));
  used.address_kind_used = generator.registers_of_type_used(R_ADDRESSREGISTER);
  if (used.address_kind_used)
    used.addresses = used_callee_saved(
        generator.allocators[R_ADDRESSREGISTER], R_ADDRESSREGISTER, R_SUBNONE,
        parameter_manager->callee_saved_address_registers(convention));
  used.vector_kind_used = generator.registers_of_type_used(R_MMREGISTER);
  if (used.vector_kind_used)
    used.vectors = used_callee_saved(generator.allocators[R_MMREGISTER], R_MMREGISTER,
                                     R_SUBMMWHOLE,
                                     parameter_manager->callee_saved_vector_registers(convention));
  return used;
}

}  // namespace

// Integer and address registers take 8 bytes each; vector registers 16
// each at a multiple of 16, with 16 bytes more to reach that alignment from
// the temp's 8.
void tcg::save_used_registers(TAsmList* list) {
  const tusedcalleesaved used = find_used_callee_saved(*this);
  // Three integer registers and two vector registers need 3 * 8 + 16 + 2 * 16 = 72 bytes. The 16
  // bytes of reserve are added once, however many vector registers follow.
  int32_t size = 8 * static_cast<int32_t>(used.integers.size() + used.addresses.size());
  if (used.vector_kind_used) size += 16 + 16 * static_cast<int32_t>(used.vectors.size());
  // Nothing needs saving, so no temp is reserved and the flag below stays unset, which makes the
  // restore return at once.
  if (size <= 0) return;
  current_temp_generator->reserve_temp_of_size(list, size, 8, tt_noreuse,
                                               current_procinfo->saved_registers_ref);
  current_procinfo->flags.include(pi_has_saved_regs);
  // The walk advances a copy. The reference in current_procinfo must keep pointing to the start of
  // the area, where the restore begins and which it gives back at the end.
  treference reference = current_procinfo->saved_registers_ref;
  for (const std::vector<TRegister>* kind : {&used.integers, &used.addresses})
    for (TRegister reg : *kind) {
      store_register_to_memory(list, OS_32, OS_32, reg, reference);
      reference.displacement += 8;
    }
  if (!used.vector_kind_used) return;
  // The vector slots start at the next multiple of 16 after the last integer or address slot. The
  // restore repeats the same rounding to find them.
  reference.displacement = align_int32(reference.displacement, 16);
  for (TRegister reg : used.vectors) {
    store_vector_register_to_memory(list, OS_M128, OS_M128, reg, reference, nullptr);
    reference.displacement += 16;
  }
}

void tcg::restore_used_registers(TAsmList* list) {
  // The flag is set only after a save area has been reserved. Without it, saved_registers_ref
  // doesn't describe a temp that could be read or given back.
  if (!current_procinfo->flags.contains(pi_has_saved_regs)) return;
  const tusedcalleesaved used = find_used_callee_saved(*this);
  treference reference = current_procinfo->saved_registers_ref;
  for (const std::vector<TRegister>* kind : {&used.integers, &used.addresses})
    for (TRegister reg : *kind) {
      // The marker comes before the load, so the register counts as allocated from the moment its
      // old value is put back.
      emit_register_alloc_marker(list, reg);
      load_memory_to_register(list, OS_32, OS_32, reference, reg);
      reference.displacement += 8;
    }
  if (used.vector_kind_used) {
    reference.displacement = align_int32(reference.displacement, 16);
    for (TRegister reg : used.vectors) {
      emit_register_alloc_marker(list, reg);
      load_memory_to_vector_register(list, OS_M128, OS_M128, reference, reg, nullptr);
      reference.displacement += 16;
    }
  }
  // The area is released only after the last register has been reloaded, and through the untouched
  // starting reference instead of the advanced copy.
  current_temp_generator->give_back_temp(list, current_procinfo->saved_registers_ref);
}

void tcg::adjust_self_parameter(TAsmList* list, tprocdef* procdef, int32_t offset) {
  // The locations as the caller sees them must be computed before caller_location is read below.
  // The offset is then subtracted in place, wherever self was passed: with an offset of 8, a self
  // of 0x1008 becomes 0x1000.
  procdef->compute_param_locations(callerside);
  tsym* sym = procdef->para_symtable != nullptr ? procdef->para_symtable->find_symbol("self")
                                                : nullptr;
  if (sym == nullptr || sym->kind != paravarsym)
    report_internal_error(ie_cg_self_parameter_missing);
  const TCGPara& location = static_cast<tparavarsym*>(sym)->caller_location;
  // Self can lie in a register or on the stack, depending on the calling convention, so each part
  // is handled by its own kind. Other kinds end in an internal error.
  for (const TCGParaLocation* part = location.first_location; part != nullptr;
       part = part->next_loc) {
    if (part->loc_kind == LOC_REGISTER) {
      apply_op_constant_to_register(list, OP_SUB, part->loc_size, offset, part->loc_reg);
    } else if (part->loc_kind == LOC_REFERENCE) {
      treference reference;
      clear_reference_to_base(reference, part->stack_ref.index_reg, part->stack_ref.disp + 4,
                              treftemppos{no_temp_position}, 4, tvolatilityset{});
      apply_op_constant_to_memory(list, OP_SUB, part->loc_size, offset, reference);
    } else {
      report_internal_error(ie_cg_self_parameter_part_kind);
    }
  }
}

TRegister tcg::load_symbol_address_indirect(TAsmList*, const std::string&, const tindsymflags&) {
  // The generic version emits nothing, and NR_NO tells the caller that no register holds the
  // address.
  return NR_NO;
}

// ---------------------------------------------------------------------------
// Division by a constant: a multiplication by the magic number, keeping
// the high half of the product, with every step in the operand size.

void tcg::divide_by_constant(TAsmList* list, TCgSize size, int64_t divisor, TRegister source,
                             TRegister destination) {
  // Source must be a different register from destination: the product's high half is written to
  // destination first, and source is read again afterwards for the corrections.
  const uint8_t bits = static_cast<uint8_t>(8 * operand_size_bytes[size]);
  if (size == OS_S32 || size == OS_S64) {
    const tsigneddivisionmagic magic = compute_signed_division_magic(bits, divisor);
    const TRegister temp = new_int_register(list, size);
    load_constant_to_register(list, size, magic.multiplier, temp);
    // The multiplier is used as a signed number. If its sign differs from the divisor's, the
    // product is off by source times two to the power of bits, and adding or subtracting source
    // once in the high half makes up for it. For divisor 7 with multiplier 0x92492493 and shift 2,
    // a source of 100 gives a high half of -43, and adding 100 gives 57.
    multiply_to_register_pair(list, size, source, temp, NR_NO, destination);
    if (divisor > 0 && magic.multiplier < 0)
      apply_op_registers_into_register(list, OP_ADD, size, source, destination, destination);
    else if (divisor < 0 && magic.multiplier > 0)
      apply_op_registers_into_register(list, OP_SUB, size, source, destination, destination);
    // The shift must be arithmetic to keep the sign: 57 shifted by 2 is 14. A shift count of 0 is
    // simplified away and emits nothing, since both registers are the same.
    apply_op_constant_register_into_register(list, OP_SAR, size, magic.shift, destination,
                                             destination);
    // Rounds towards zero: one more when the quotient is negative.
    apply_op_constant_register_into_register(list, OP_SHR, size, bits - 1,
                                             divisor >= 0 ? source : destination, temp);
    // Temp holds just the sign bit, 0 or 1, and the multiplier it held before is no longer needed.
    // The shift rounded down, so a negative quotient is one too low: for -100 divided by 7 it
    // leaves -15, and adding 1 gives -14.
    apply_op_registers_into_register(list, OP_ADD, size, temp, destination, destination);
  } else if (size == OS_32 || size == OS_64) {
    // The cast keeps the bit pattern, so a 64-bit divisor above the signed range, which arrives
    // here as a negative number, gets its unsigned value back.
    const tunsigneddivisionmagic magic =
        compute_unsigned_division_magic(bits, static_cast<uint64_t>(divisor));
    const TRegister temp = new_int_register(list, size);
    load_constant_to_register(list, size, static_cast<int64_t>(magic.multiplier), temp);
    multiply_to_register_pair(list, size, source, temp, NR_NO, destination);
    if (magic.add) {
      // The full multiplier needs one bit more than the operand size, so source has to be added to
      // the high half, and that sum could overflow. Halving the difference before adding gives
      // half the sum without the overflow. For 100 divided by 7, with multiplier 0x24924925 and
      // shift 3, the high half is 14: 100 - 14 = 86, halved 43, plus 14 is 57.
      apply_op_registers_into_register(list, OP_SUB, size, destination, source, temp);
      apply_op_constant_register_into_register(list, OP_SHR, size, 1, temp, temp);
      apply_op_registers_into_register(list, OP_ADD, size, destination, temp, temp);
      // One position of the shift was already done by the halving, so only shift - 1 remains: 57
      // shifted by 2 gives 14. Destination had to keep the high half until the addition above.
      apply_op_constant_register_into_register(list, OP_SHR, size, magic.shift - 1, temp,
                                               destination);
    } else {
      apply_op_constant_register_into_register(list, OP_SHR, size, magic.shift, destination,
                                               destination);
    }
  } else {
    // Only 32-bit and 64-bit operands are handled. A narrower operand has to be widened by the
    // caller first.
    report_internal_error(ie_cg_divide_by_constant_size);
  }
}
