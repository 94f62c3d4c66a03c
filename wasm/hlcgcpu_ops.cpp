// The WebAssembly high-level code generator: operations between registers
// and with memory, the checked operations and their overflow tests, the
// comparisons that leave a truth value on the operand stack, compare and
// branch, branches, calls, range, overflow and pending-exception checks,
// and the operations this target refuses.
//
// Every operation here is built from the stack primitives: it pushes its
// operands, lets the stack-top operations combine them and stores the
// result, so that the stack is back at its height when it ends (a
// comparison leaves its one truth value).  Branches name their target
// label; the routine's post-processing turns labels into block depths.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/procinfo.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"
#include "wasm/wasmdef.h"
#include "wasm/wasmtypes.h"

namespace {

// These types hold opaque references rather than numbers. compare_constant_with_memory uses this
// test to switch from a numeric comparison to a null test.
bool is_reference_type(TRegisterType type) {
  return type == R_EXTERNREFREGISTER || type == R_FUNCREFREGISTER;
}

// A reference with this base register stands for a value that already lies on the operand stack.
// The comparisons below then skip the address and the load, and must take the value's position on
// the stack as given.
bool on_evaluation_stack(const treference& reference) {
  return reference.base_register == NR_EVAL_STACK_TOP_POINTER_REG;
}

// The definitions whose overflow test is the unsigned one: pointers,
// unsigned ordinals, characters and Pascal booleans.
bool overflows_unsigned(const tdef* def) {
  // Neither pointers nor ordinals outside the list need a range here: a pointer takes the unsigned
  // test at once, while a definition that is neither pointer nor ordinal, or an ordinal not
  // listed, takes the signed one. The kind test must precede the cast to torddef.
  if (def->kind == pointerdef) return true;
  if (def->kind != orddef) return false;
  switch (static_cast<const torddef*>(def)->ord_kind) {
    case u8bit:
    case u16bit:
    case u32bit:
    case u64bit:
    case uchar:
    case pasbool1:
    case pasbool8:
    case pasbool16:
    case pasbool32:
    case pasbool64:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations between registers and with memory

void thlcgwasm::apply_op_constant_to_register(TAsmList* list, topcg operation, tdef* def,
                                              int64_t value, TRegister reg) {
  // The register is both operand and destination. This works because the three-operand form pushes
  // the source before it pops into the destination.
  apply_op_constant_register_into_register(list, operation, def, value, reg, reg);
}

// The destination is also the left operand: the result is destination op source, so OP_SUB
// computes destination - source. A unary operation reads the source alone and overwrites the
// destination.
void thlcgwasm::apply_op_register_to_register(TAsmList* list, topcg operation, tdef* def,
                                              TRegister source, TRegister destination) {
  apply_op_registers_into_register(list, operation, def, source, destination, destination);
}

// Computes source op value. The simplification runs first and may change both the operation and
// the value, so the switch must look at the operation only afterwards.
void thlcgwasm::apply_op_constant_register_into_register(TAsmList* list, topcg operation,
                                                         tdef* def, int64_t value,
                                                         TRegister source,
                                                         TRegister destination) {
  simplify_op_with_constant(def, operation, value);
  switch (operation) {
    // Nothing is left to compute, but the destination must still receive the source when the two
    // are different registers.
    case OP_NONE:
      move_register_to_register(list, def, def, source, destination);
      return;
    // The result no longer depends on the source, so the source is not read at all.
    case OP_MOVE:
      load_constant_to_register(list, def, value, destination);
      return;
    default:
      push_register(list, def, source);
      apply_op_constant_on_stack(list, operation, def, value);
      pop_to_register(list, def, destination);
  }
}

// Computes source2 op source1: source2 is pushed first and becomes the left operand. With OP_SUB,
// source1 = 3 and source2 = 10 give 7. A unary operation uses source1 only, and source2 is then
// neither checked nor pushed.
void thlcgwasm::apply_op_registers_into_register(TAsmList* list, topcg operation, tdef* def,
                                                 TRegister source1, TRegister source2,
                                                 TRegister destination) {
  if (!is_unary(operation)) {
    // Both operands are combined as one definition, so registers of different widths cannot be
    // mixed.
    if (subregister_of(source1) != subregister_of(source2))
      report_internal_error(ie_wasm_operand_subregisters);
    push_register(list, def, source2);
  }
  push_register(list, def, source1);
  apply_op_on_stack(list, operation, def);
  pop_to_register(list, def, destination);
}

// The register is the left operand and the memory value the right one, so OP_SUB leaves reg -
// memory in the register. For a unary operation the old register value is not pushed, since
// nothing would consume it.
void thlcgwasm::apply_op_memory_to_register(TAsmList* list, topcg operation, tdef* def,
                                            const treference& reference, TRegister reg) {
  if (!is_unary(operation)) push_register(list, def, reg);
  apply_op_memory_on_stack(list, operation, def, reference);
  pop_to_register(list, def, reg);
}

// A read-modify-write of one memory operand. The simplified cases are settled first: OP_NONE
// touches no memory, and OP_MOVE becomes a plain store without a load.
void thlcgwasm::apply_op_constant_to_memory(TAsmList* list, topcg operation, tdef* def,
                                            int64_t value, const treference& reference) {
  simplify_op_with_constant(def, operation, value);
  if (operation == OP_NONE) return;
  if (operation == OP_MOVE) {
    store_constant_to_memory(list, def, value, reference);
    return;
  }
  // The address is pushed twice: the load takes one copy, the store the
  // other.
  treference prepared = reference;
  // The reference is copied because this call rewrites it to match what it put on the stack. The
  // load and the store must both use the rewritten copy and the same `pushed` flag, or they would
  // disagree about the address on the stack.
  const bool pushed = ref_address_to_stack(list, prepared, true);
  load_memory_to_stack(list, def, prepared, pushed);
  apply_op_constant_on_stack(list, operation, def, value);
  if (register_type_of_def(def) == R_INTREGISTER && prepared.target_symbol != nullptr)
    convert_stack_top(list, def, def, true);
  // The store comes last because it needs the result on top of the stack with the second copy of
  // the address right below it.
  store_stack_to_memory(list, def, prepared, pushed);
}

// ---------------------------------------------------------------------------
// Operations with overflow detection

void thlcgwasm::apply_op_constant_register_into_register_checked(
    TAsmList* list, topcg operation, tdef* def, int64_t value, TRegister source,
    TRegister destination, bool check_overflow, tlocation& overflow) {
  // Without a check the generic form does the work, and the location `overflow` is left for it to
  // handle.
  if (!check_overflow) {
    thlcgobj::apply_op_constant_register_into_register_checked(
        list, operation, def, value, source, destination, false, overflow);
    return;
  }
  // The register form needs both operands in registers, because its tests push them again after
  // the operation. The constant goes in as the first source, which is the right operand, so a
  // subtraction stays source - value.
  const TRegister constant = new_int_register(list, def);
  load_constant_to_register(list, def, value, constant);
  apply_op_registers_into_register_checked(list, operation, def, constant, source, destination,
                                           true, overflow);
}

// Computes source2 op source1 and then derives a truth value, 1 on overflow and 0 otherwise, from
// the operands and the result. The value ends in a new 32-bit register described by `overflow`,
// which emit_overflow_check_at tests later. WebAssembly integer arithmetic wraps and sets no
// flags, so the test has to be computed from the values.
void thlcgwasm::apply_op_registers_into_register_checked(TAsmList* list, topcg operation,
                                                         tdef* def, TRegister source1,
                                                         TRegister source2,
                                                         TRegister destination,
                                                         bool check_overflow,
                                                         tlocation& overflow) {
  if (!check_overflow) {
    thlcgobj::apply_op_registers_into_register_checked(list, operation, def, source1, source2,
                                                       destination, false, overflow);
    return;
  }
  const int64_t size = def->byte_size();
  // Only 4- and 8-byte operations get a test. For other sizes `overflow` becomes LOC_VOID, which
  // emit_overflow_check_at takes as nothing to check.
  const bool tested = size == 4 || size == 8;
  // The test needs the operands as they were before the destination was
  // written.
  TRegister a = source1;
  TRegister b = source2;
  if (tested) {
    // In r := r + s the operation would destroy r, and a test reading it afterwards would compare
    // the result with itself. The old value is therefore copied first; a source that is not the
    // destination is still intact later and needs no copy. If both sources are the destination,
    // both are copied.
    if (source1 == destination) {
      a = new_int_register(list, def);
      move_register_to_register(list, def, def, source1, a);
    }
    if (source2 == destination) {
      b = new_int_register(list, def);
      move_register_to_register(list, def, def, source2, b);
    }
  }
  // The original registers still hold their values here, so the operation reads them directly; the
  // copies serve the test only.
  apply_op_registers_into_register(list, operation, def, source1, source2, destination);
  if (!tested) {
    clear_location(overflow, LOC_VOID, OS_NO);
    return;
  }
  // Every branch below must leave exactly one 32-bit truth value on the stack, which the single
  // pop at the end stores in this register.
  clear_location(overflow, LOC_REGISTER, OS_S32);
  overflow.reg = new_int_register(list, longint_def);
  // The choice rests on the definition and not on the operation: OP_MUL on a signed definition is
  // still tested as a signed product.
  const bool is_unsigned = overflows_unsigned(def);

  if (operation == OP_MUL || operation == OP_IMUL) {
    // For example, the unsigned factors 65536 and 65536 give 4294967296 in 64 bits, while the
    // 32-bit result is 0. Extended it stays 0, the two differ, and the overflow value is 1.
    if (size == 4) {
      // The whole product in 64 bits differs from the 32-bit result
      // extended in the same way exactly when the product does not fit.
      tdef* wide = is_unsigned ? qword_def : int64_def;
      push_register(list, def, a);
      convert_stack_top(list, def, wide);
      push_register(list, def, b);
      convert_stack_top(list, def, wide);
      apply_op_on_stack(list, is_unsigned ? OP_MUL : OP_IMUL, wide);
      // The extension must follow the signedness of the definition: a signed result of -6 has to
      // widen to -6, or a product that fits would be reported as an overflow.
      push_register(list, def, destination);
      convert_stack_top(list, def, wide);
      emit_comparison_on_stack(list, wide, OC_NE);
    } else {
      // A 64-bit product fits exactly when dividing it by one factor gives
      // back the other.  A factor of 0 always fits; a signed factor of -1
      // only overflows with the lowest value as the other factor (the
      // division back would trap there).
      push_register(list, def, a);
      emit(list, a_i64_eqz);
      // Each arm of this if must leave one i32. The test for 0 has to enclose the division below,
      // because WebAssembly traps on a division by zero.
      emit_if_with_result(list, wbt_i32);
      stack_height_down(list, 1);
      push_constant(list, longint_def, 0, R_INTREGISTER);
      emit(list, a_else);
      // The truth value of the first arm was counted, but only one arm runs. The count is taken
      // back so that the second arm starts from the same height and adds its own value; the same
      // happens at each else below.
      stack_height_down(list, 1);
      // Unsigned definitions need no such case: their largest value is an ordinary divisor, and
      // the division cannot trap on it.
      if (!is_unsigned) {
        push_register(list, def, a);
        push_constant(list, def, -1, R_INTREGISTER);
        emit_comparison_on_stack(list, def, OC_EQ);
        emit_if_with_result(list, wbt_i32);
        stack_height_down(list, 1);
        // With a factor of -1 the product is the negated other factor, which fits for each value
        // except the lowest. The comparison itself is the overflow value.
        push_register(list, def, b);
        push_constant(list, def, INT64_MIN, R_INTREGISTER);
        emit_comparison_on_stack(list, def, OC_EQ);
        emit(list, a_else);
        stack_height_down(list, 1);
      }
      // For example, with both factors 4294967296 the 64-bit result wraps to 0. Dividing 0 by one
      // factor gives 0, not the other factor, so the comparison leaves 1.
      push_register(list, def, destination);
      push_register(list, def, a);
      apply_op_on_stack(list, is_unsigned ? OP_DIV : OP_IDIV, def);
      push_register(list, def, b);
      emit_comparison_on_stack(list, def, OC_NE);
      // This closes the if for the factor -1, which was opened for signed definitions only; the
      // next end_if closes the test for 0. Their number must match the ifs emitted above.
      if (!is_unsigned) emit(list, a_end_if);
      emit(list, a_end_if);
    }
  } else if (is_unsigned) {
    // compare_registers puts its second register on the left, so this asks whether b is below a.
    // For 3 - 5, b is 3 and a is 5, and the test gives 1.
    if (operation == OP_SUB) {
      // b - a borrows when b < a.
      compare_registers(list, def, OC_B, a, b);
    } else {
      // The result lies below both operands.
      compare_registers(list, def, OC_A, destination, a);
      // A 32-bit sum of 4294967295 and 1 wraps to 0, below both operands, so both tests give 1.
      // For 2 + 3 = 5 both give 0.
      compare_registers(list, def, OC_A, destination, b);
      apply_op_on_stack(list, OP_AND, longint_def);
    }
  } else {
    // The sign bit of (not (b xor a)) and (b xor result) for an addition,
    // of (b xor a) and (b xor result) for a subtraction.
    push_register(list, def, b);
    // Inverting b here cancels the NOT that follows the XOR: not ((not b) xor a) equals b xor a.
    // The two operations can so share the rest of the sequence.
    if (operation == OP_SUB) apply_op_on_stack(list, OP_NOT, def);
    push_register(list, def, a);
    // This half has its sign bit set when overflow is possible at all: for an addition when the
    // operands have equal signs, for a subtraction when they differ.
    apply_op_on_stack(list, OP_XOR, def);
    apply_op_on_stack(list, OP_NOT, def);
    push_register(list, def, b);
    push_register(list, def, destination);
    // The other half has its sign bit set when the result's sign differs from that of b. In 32
    // bits, 2147483647 + 1 gives -2147483648: the operands agree in sign, the result does not, so
    // both sign bits are 1 and the overflow value is 1.
    apply_op_on_stack(list, OP_XOR, def);
    apply_op_on_stack(list, OP_AND, def);
    // The shift is by 31 or 63 and must be the logical one: it brings the sign bit down to bit 0
    // with zeros above it, so that the value is 0 or 1 and not -1.
    apply_op_constant_on_stack(list, OP_SHR, def, 8 * size - 1);
    // The arithmetic was done in 64 bits, but the overflow register holds 32. The other branches
    // end in a comparison or an AND of comparisons, which are i32 already.
    if (size == 8) emit(list, a_i32_wrap_i64);
  }
  pop_to_register(list, longint_def, overflow.reg);
}

// ---------------------------------------------------------------------------
// Comparisons leaving the truth value on the stack

void thlcgwasm::compare_constant_with_memory(TAsmList* list, tdef* def, TOpCmp comparison,
                                             int64_t value, const treference& reference) {
  // Leaves the truth value of memory op value, with the memory value as the left operand. A value
  // already on the operand stack is used as it lies there, and neither the address check nor the
  // load is emitted.
  if (!on_evaluation_stack(reference)) {
    check_low_address(list, reference, 1024);
    treference prepared = reference;
    const bool pushed = ref_address_to_stack(list, prepared, false);
    load_memory_to_stack(list, def, prepared, pushed);
  }
  if (is_reference_type(register_type_of_def(def))) {
    // A reference can only be compared with null, written as the constant 0, and only for
    // equality; it has no order and no numeric value.
    if (value != 0) report_internal_error(ie_wasm_reference_memory_compare_constant);
    if (comparison != OC_EQ && comparison != OC_NE)
      report_internal_error(ie_wasm_reference_memory_compare_condition);
    emit(list, a_ref_is_null);
    // ref.is_null answers the question for OC_EQ. For OC_NE the answer is inverted by comparing it
    // with 0: 1 becomes 0 and 0 becomes 1.
    if (comparison == OC_NE) {
      push_constant(list, longint_def, 0, R_INTREGISTER);
      emit_comparison_on_stack(list, longint_def, OC_EQ);
    }
    return;
  }
  push_constant(list, def, value, register_type_of_def(def));
  emit_comparison_on_stack(list, def, comparison);
}

// Leaves the truth value of location op value. A field is first extracted into a temporary
// register, while a memory operand goes through the memory form and returns early, as it needs no
// register.
void thlcgwasm::compare_location_with_constant(TAsmList* list, tdef* def, TOpCmp comparison,
                                               int64_t value, const tlocation& location) {
  TRegister reg = NR_NO;
  if (is_register_kind(location.kind)) {
    reg = location.reg;
  } else if (is_subset_register_kind(location.kind)) {
    reg = new_int_register(list, def);
    load_subset_register_to_register(list, def, def, location.sub_reg, reg);
  } else if (is_subset_memory_kind(location.kind)) {
    reg = new_int_register(list, def);
    load_subset_memory_to_register(list, def, def, location.sub_ref, reg);
  } else if (is_memory_kind(location.kind)) {
    compare_constant_with_memory(list, def, comparison, value, location.mem_ref);
    return;
  } else {
    report_internal_error(ie_hlcg_compare_constant_with_location);
  }
  compare_register_with_constant(list, def, comparison, value, reg);
}

// Leaves the truth value of register2 op register1: the second register is pushed first and is the
// left operand. Callers rely on this order, so OC_B asks whether register2 is below register1.
void thlcgwasm::compare_registers(TAsmList* list, tdef* def, TOpCmp comparison,
                                  TRegister register1, TRegister register2) {
  push_register(list, def, register2);
  push_register(list, def, register1);
  emit_comparison_on_stack(list, def, comparison);
}

// Leaves the truth value of reg op memory. The register is pushed before the address is prepared,
// so that the loaded value ends up on top as the right operand.
void thlcgwasm::compare_memory_with_register(TAsmList* list, tdef* def, TOpCmp comparison,
                                             const treference& reference, TRegister reg) {
  push_register(list, def, reg);
  if (on_evaluation_stack(reference)) {
    // The memory value lies below the register's.
    emit_comparison_on_stack(list, def, swapped_comparison(comparison));
    return;
  }
  check_low_address(list, reference, 1024);
  treference prepared = reference;
  const bool pushed = ref_address_to_stack(list, prepared, false);
  load_memory_to_stack(list, def, prepared, pushed);
  emit_comparison_on_stack(list, def, comparison);
}

// The counterpart of compare_memory_with_register: it leaves the truth value of memory op reg. A
// memory value already on the stack has the right position here, below the register, so the
// condition is not swapped.
void thlcgwasm::compare_register_with_memory(TAsmList* list, tdef* def, TOpCmp comparison,
                                             TRegister reg, const treference& reference) {
  if (!on_evaluation_stack(reference)) {
    check_low_address(list, reference, 1024);
    treference prepared = reference;
    const bool pushed = ref_address_to_stack(list, prepared, false);
    load_memory_to_stack(list, def, prepared, pushed);
  }
  push_register(list, def, reg);
  emit_comparison_on_stack(list, def, comparison);
}

// The field is extracted to a full register of type `def` first, so the result is reg op field, in
// the operand order of compare_registers.
void thlcgwasm::compare_subset_register_with_register(TAsmList* list, tdef* subset_def,
                                                      tdef* def, TOpCmp comparison,
                                                      const tsubsetregister& field,
                                                      TRegister reg) {
  const TRegister temp = new_int_register(list, def);
  load_subset_register_to_register(list, subset_def, def, field, temp);
  compare_registers(list, def, comparison, temp, reg);
}

// As for a field in a register, the result is reg op field. The extraction finishes before
// anything is pushed for the comparison.
void thlcgwasm::compare_subset_memory_with_register(TAsmList* list, tdef* subset_def, tdef* def,
                                                    TOpCmp comparison,
                                                    const tsubsetreference& field,
                                                    TRegister reg) {
  const TRegister temp = new_int_register(list, def);
  load_subset_memory_to_register(list, subset_def, def, field, temp);
  compare_registers(list, def, comparison, temp, reg);
}

// Leaves the truth value of reg op location for each kind of location. All the forms called here
// keep the register on the left, so the condition is passed on unchanged; a new kind must follow
// the same order.
void thlcgwasm::compare_register_with_location(TAsmList* list, tdef* def, TOpCmp comparison,
                                               const tlocation& location, TRegister reg) {
  if (location.kind == LOC_CONSTANT)
    compare_register_with_constant(list, def, comparison, location.const_value, reg);
  else if (is_register_kind(location.kind))
    compare_registers(list, def, comparison, location.reg, reg);
  else if (is_subset_register_kind(location.kind))
    compare_subset_register_with_register(list, def, def, comparison, location.sub_reg, reg);
  else if (is_subset_memory_kind(location.kind))
    compare_subset_memory_with_register(list, def, def, comparison, location.sub_ref, reg);
  else if (is_memory_kind(location.kind))
    compare_memory_with_register(list, def, comparison, location.mem_ref, reg);
  else
    report_internal_error(ie_hlcg_compare_location_with_register);
}

// Asks location op reg by mirroring the condition: location < reg becomes reg > location.
// Mirroring is not negation, so OC_EQ and OC_NE must stay as they are.
void thlcgwasm::compare_location_with_register(TAsmList* list, tdef* def, TOpCmp comparison,
                                               TRegister reg, const tlocation& location) {
  compare_register_with_location(list, def, swapped_comparison(comparison), location, reg);
}

// Leaves the truth value of location op memory. The constant case swaps the condition because
// compare_constant_with_memory has the memory value on the left; the register form already has it
// on the right.
void thlcgwasm::compare_memory_with_location(TAsmList* list, tdef* def, TOpCmp comparison,
                                             const treference& reference,
                                             const tlocation& location) {
  if (location.kind == LOC_CONSTANT) {
    compare_constant_with_memory(list, def, swapped_comparison(comparison), location.const_value,
                                 reference);
  } else if (is_register_kind(location.kind)) {
    compare_memory_with_register(list, def, comparison, reference, location.reg);
  } else if (is_subset_register_kind(location.kind) || is_subset_memory_kind(location.kind) ||
             is_memory_kind(location.kind)) {
    // The location is brought into a register first, which reduces the remaining kinds to the
    // register case. If the reference is a value on the operand stack, the load works above it and
    // leaves it in place.
    const TRegister temp = new_int_register(list, def);
    if (is_subset_register_kind(location.kind))
      load_subset_register_to_register(list, def, def, location.sub_reg, temp);
    else if (is_subset_memory_kind(location.kind))
      load_subset_memory_to_register(list, def, def, location.sub_ref, temp);
    else
      load_memory_to_register(list, def, def, location.mem_ref, temp);
    compare_memory_with_register(list, def, comparison, reference, temp);
  } else {
    report_internal_error(ie_hlcg_compare_memory_with_location);
  }
}

// ---------------------------------------------------------------------------
// Compare and branch

namespace {

// br_if pops the truth value whether or not it branches, so the height is lowered once for both
// paths. Exactly one i32 must have been left on top by the comparison before it.
void branch_if(thlcgwasm& generator, TAsmList* list, TAsmLabel* label) {
  list->append_item(taicpu::create_with_symbol(a_br_if, label));
  generator.stack_height_down(list, 1);
}

}  // namespace

// The branch is taken when reg op value holds; otherwise control falls through. In both cases the
// stack is back at the height it had before the comparison.
void thlcgwasm::compare_constant_with_register_and_jump(TAsmList* list, tdef* def,
                                                        TOpCmp comparison, int64_t value,
                                                        TRegister reg, TAsmLabel* label) {
  compare_register_with_constant(list, def, comparison, value, reg);
  branch_if(*this, list, label);
}

// Branches when memory op value holds. For a reference type the limits of
// compare_constant_with_memory apply: the constant 0, and equality or inequality only.
void thlcgwasm::compare_constant_with_memory_and_jump(TAsmList* list, tdef* def,
                                                      TOpCmp comparison, int64_t value,
                                                      const treference& reference,
                                                      TAsmLabel* label) {
  compare_constant_with_memory(list, def, comparison, value, reference);
  branch_if(*this, list, label);
}

// Branches when register2 op register1 holds; note that the second register is the left operand.
void thlcgwasm::compare_registers_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                           TRegister register1, TRegister register2,
                                           TAsmLabel* label) {
  compare_registers(list, def, comparison, register1, register2);
  branch_if(*this, list, label);
}

// Branches when reg op memory holds, also if the memory value was already on the operand stack.
void thlcgwasm::compare_memory_with_register_and_jump(TAsmList* list, tdef* def,
                                                      TOpCmp comparison,
                                                      const treference& reference, TRegister reg,
                                                      TAsmLabel* label) {
  compare_memory_with_register(list, def, comparison, reference, reg);
  branch_if(*this, list, label);
}

// Branches when memory op reg holds, the reverse of the form above; for an ordering condition the
// two cannot be exchanged without swapping it.
void thlcgwasm::compare_register_with_memory_and_jump(TAsmList* list, tdef* def,
                                                      TOpCmp comparison, TRegister reg,
                                                      const treference& reference,
                                                      TAsmLabel* label) {
  compare_register_with_memory(list, def, comparison, reg, reference);
  branch_if(*this, list, label);
}

// ---------------------------------------------------------------------------
// Branches

void thlcgwasm::jump_to_label(TAsmList* list, TAsmLabel* label) {
  // Structured control flow reaches only the labels that close a construct
  // the code generator opened: the routine's end, and the end and the
  // start of the innermost loop.
  const tprocinfo* routine = current_procinfo;
  // A null label is refused before the comparisons, since it would otherwise match a break or
  // continue label that is null outside a loop.
  if (label == nullptr || routine == nullptr ||
      (label != routine->exit_label && label != routine->break_label &&
       label != routine->continue_label))
    report_internal_error(ie_wasm_jump_to_foreign_label);
  list->append_item(taicpu::create_with_symbol(a_br, label));
}

// Unlike jump_to_label, this accepts a label that closes no construct of the code generator. The
// mark on the instruction tells such a branch apart from a structured one.
void thlcgwasm::jump_to_goto_label(TAsmList* list, TAsmLabel* label) {
  taicpu* branch = taicpu::create_with_symbol(a_br, label);
  branch->is_goto_branch = true;
  list->append_item(branch);
}

// The unreachable instruction traps if it is ever executed. To the WebAssembly validator the code
// after it may assume any operand stack, so no value has to be supplied for a path that does not
// return.
void thlcgwasm::mark_unreachable(TAsmList* list) { emit(list, a_unreachable); }

// ---------------------------------------------------------------------------
// Calls

TCGPara thlcgwasm::emit_call_by_name(TAsmList* list, tprocdef* routine, const std::string& name,
                                     const tcgparaarray&, tdef* forced_result, bool) {
  // Only the call itself is emitted: the arguments must be on the stack already, and the height is
  // not changed here. emit_runtime_routine_call does that afterwards with
  // adjust_stack_height_for_call.
  TAsmSymbol* function = current_asm_data->reference_symbol(name, AT_FUNCTION);
  list->append_item(taicpu::create_with_symbol_and_functype(a_call, function,
                                                            build_wasm_function_type(routine)));
  return call_result_parameter(routine, forced_result);
}

namespace {

// The position of the parent-frame parameter of a nested routine-variable
// type among the signature's parameters; -1 for any other type.
int32_t parent_frame_position(const tabstractprocdef* routine) {
  // All these cases give -1, and emit_call_through_register then makes a single plain indirect
  // call. The list is tested for null before the loop reads it.
  if (routine->kind != procvardef || routine->param_level() <= 2 ||
      routine->is_method_pointer() || routine->proc_options.contains(po_is_block) ||
      routine->para_list == nullptr)
    return -1;
  for (int32_t i = 0; i < routine->para_list->count(); ++i)
    if (routine->para_list->item_at(i)->var_options.contains(vo_is_parentfp)) return i;
  // A nested type without a marked parameter is also called plainly.
  return -1;
}

}  // namespace

// Picks a register whose local has the given value type. For numbers the type alone decides; for
// references the definition is needed to choose between the register kinds. Any other type is an
// internal error.
TRegister thlcgwasm::new_register_of_value_type(TAsmList* list, TWasmBasicType type,
                                               tdef* def) {
  switch (type) {
    case wbt_i32:
      return new_int_register(list, longint_def);
    case wbt_i64:
      return new_int_register(list, int64_def);
    case wbt_f32:
      return new_float_register(list, s32real_def);
    case wbt_f64:
      return new_float_register(list, s64real_def);
    case wbt_funcref:
    case wbt_externref:
      return new_register_of_def_kind(list, def);
    default:
      report_internal_error(ie_wasm_nested_call_value_type);
  }
}

// A nested routine variable holds a global routine with a nil frame: that
// routine's signature has no frame parameter.  The arguments are set aside
// in locals, and the frame chooses the call.
void thlcgwasm::emit_nested_call_through_register(TAsmList* list, tabstractprocdef* routine,
                                                  TRegister reg, int32_t frame_position) {
  // The signature is owned here and freed on return, so each call instruction below gets a copy of
  // its own.
  const std::unique_ptr<TWasmFuncType> with_frame(build_wasm_function_type(routine));
  check_wasm_call_type_limits(current_procinfo->procdef, *with_frame);
  const auto count = static_cast<int32_t>(with_frame->params.size());
  // The frame must be an i32, because it is tested with i32.eqz below, and there may be at most
  // one result, because the if that encloses both calls declares a single result type.
  if (frame_position >= count || with_frame->results.size() > 1 ||
      with_frame->params[static_cast<size_t>(frame_position)] != wbt_i32)
    report_internal_error(ie_wasm_nested_call_signature);
  std::vector<TRegister> arguments(static_cast<size_t>(count), NR_NO);
  // The last argument lies on top of the stack, so the locals are filled from the last to the
  // first. Signature parameter i is paired with item i of the parameter list.
  for (int32_t i = count - 1; i >= 0; --i) {
    const auto index = static_cast<size_t>(i);
    arguments[index] = new_register_of_value_type(list, with_frame->params[index],
                                                  routine->para_list->item_at(i)->var_type);
    pop_to_register(list, void_pointer, arguments[index]);
  }
  const TRegister frame = arguments[static_cast<size_t>(frame_position)];
  const TWasmBasicType result =
      with_frame->results.empty() ? wbt_Unknown : with_frame->results.front();
  const auto produced = static_cast<int32_t>(with_frame->results.size());

  // For a signature (i32, i64, i32) with the frame at position 0, the copy becomes (i64, i32). An
  // indirect call traps when the signature does not match the function's, so a global routine
  // needs this shorter one.
  auto* without_frame = new TWasmFuncType(ctor_wasmfunctype_create_copy{}, *with_frame);
  without_frame->params.erase(without_frame->params.begin() + frame_position);
  push_register(list, void_pointer, frame);
  // A nil frame gives 1 and selects the first arm, the call without the frame.
  emit(list, a_i32_eqz);
  if (result == wbt_Unknown)
    emit(list, a_if);
  else
    emit_if_with_result(list, result);
  stack_height_down(list, 1);
  for (int32_t i = 0; i < count; ++i)
    if (i != frame_position) push_register(list, void_pointer, arguments[static_cast<size_t>(i)]);
  // The table index of the routine has to be on top, above the arguments.
  push_register(list, ptr_sint_def, reg);
  list->append_item(taicpu::create_with_functype(a_call_indirect, without_frame));
  // count - 1 arguments and the table index were consumed, which makes count values. In the other
  // arm the frame is passed as well, and count + 1 are consumed.
  stack_height_down(list, count);
  stack_height_up(list, produced);
  emit(list, a_else);
  // Both arms produce the result, but it may be counted only once, so it is removed before the
  // second arm starts.
  stack_height_down(list, produced);
  for (int32_t i = 0; i < count; ++i) push_register(list, void_pointer, arguments[static_cast<size_t>(i)]);
  push_register(list, ptr_sint_def, reg);
  list->append_item(taicpu::create_with_functype(
      a_call_indirect, new TWasmFuncType(ctor_wasmfunctype_create_copy{}, *with_frame)));
  stack_height_down(list, count + 1);
  stack_height_up(list, produced);
  emit(list, a_end_if);
  // The caller counts the arguments as still pushed until it adjusts the
  // height for the call.
  stack_height_up(list, count - produced);
}

TCGPara thlcgwasm::emit_call_through_register(TAsmList* list, tabstractprocdef* routine,
                                              TRegister reg, const tcgparaarray&) {
  // A routine variable that carries a parent frame needs the choice between two signatures; any
  // other one is called directly.
  if (const int32_t frame_position = parent_frame_position(routine); frame_position >= 0) {
    emit_nested_call_through_register(list, routine, reg, frame_position);
    return call_result_parameter(routine, nullptr);
  }
  push_register(list, ptr_sint_def, reg);
  TWasmFuncType* type = build_wasm_function_type(routine);
  check_wasm_call_type_limits(current_procinfo->procdef, *type);
  list->append_item(taicpu::create_with_functype(a_call_indirect, type));
  // Only the table index is taken off the count. The arguments and the result are left to the
  // caller's adjustment, as for a call by name.
  stack_height_down(list, 1);
  return call_result_parameter(routine, nullptr);
}

// Applies the net effect of a call on the height: 3 parameters and 1 result lower it by 2, no
// parameters and 1 result raise it by 1, and equal numbers leave it alone.
void thlcgwasm::adjust_stack_height_for_call(TAsmList* list, tabstractprocdef* def) {
  // Only the lengths are read: one signature serves every call.
  static TWasmFuncType type{TWasmResultType{}, TWasmResultType{}};
  // The static object is refilled at each call, so its contents must not be kept or handed to an
  // instruction.
  fill_wasm_function_type(def, type);
  const auto consumed = static_cast<int32_t>(type.params.size());
  const auto produced = static_cast<int32_t>(type.results.size());
  if (consumed > produced)
    stack_height_down(list, consumed - produced);
  else if (consumed < produced)
    stack_height_up(list, produced - consumed);
}

TCGPara thlcgwasm::emit_runtime_routine_call(TAsmList* list, tprocdef* routine,
                                             const tcgparaarray& parameters,
                                             tdef* forced_result, bool weak) {
  TCGPara result =
      thlcgobj::emit_runtime_routine_call(list, routine, parameters, forced_result, weak);
  // The caller-side parameter locations are computed before the signature is read for the
  // adjustment. The adjustment follows the call because the arguments are counted as pushed until
  // then.
  routine->compute_param_locations(callerside);
  adjust_stack_height_for_call(list, routine);
  return result;
}

// Small unsigned constants are passed as the signed type of the same size, with the value
// reinterpreted to match: 200 as a byte becomes -56, and 40000 as a word becomes -25536. Wider
// constants are passed unchanged.
void thlcgwasm::pass_constant_as_parameter(TAsmList* list, tdef* def, int64_t value,
                                           const TCGPara& parameter) {
  tdef* passed = signed_def_for_small_unsigned(def);
  if (passed == shortint_def)
    value = static_cast<int8_t>(value);
  else if (passed == smallint_def)
    value = static_cast<int16_t>(value);
  thlcgobj::pass_constant_as_parameter(list, passed, value, parameter);
}

// ---------------------------------------------------------------------------
// Range, overflow and pending-exception checks

void thlcgwasm::call_error_routine(TAsmList* list, const char* name) {
  // The call may return with an exception pending instead of leaving the routine, so the
  // pending-exception test must follow it directly.
  TCGPara result = call_runtime_routine_by_name(list, name, tcgparaarray{}, nullptr);
  result.release_if_temporary();
  branch_on_pending_exception(list);
}

// Consumes the truth value on top of the stack and reports the error when it is not 0. The height
// inside the if must return to its starting value, because the if has no result.
void thlcgwasm::call_error_routine_if(TAsmList* list, const char* name) {
  begin_if_on_stack_top(list);
  call_error_routine(list, name);
  end_if(list);
}

void thlcgwasm::emit_range_check(TAsmList* list, const tlocation& location, tdef* from_def,
                                 tdef* to_def) {
  // The plan decides whether code is needed: no check at all, an unconditional error call, or the
  // comparison below.
  const trangecheckplan plan = plan_range_check(from_def, to_def);
  if (plan.kind == trangecheckplan::rc_none) return;
  if (plan.kind == trangecheckplan::rc_always_fails) {
    call_error_routine(list, "zek_rangeerror");
    return;
  }
  push_location(list, from_def, location);
  convert_stack_top(list, from_def, plan.check_def);
  push_constant(list, plan.check_def, plan.low, R_INTREGISTER);
  // Subtracting the low bound lets one unsigned comparison test both ends. With low 10 and bound
  // 5, the value 12 gives 2 and passes, 16 gives 6 and fails, and 9 wraps to a huge number and
  // fails too.
  apply_op_on_stack(list, OP_SUB, plan.check_def);
  push_constant(list, plan.check_def, plan.bound, R_INTREGISTER);
  emit_comparison_on_stack(list, plan.check_def, OC_A);
  emit(list, a_if);
  stack_height_down(list, 1);
  call_error_routine(list, "zek_rangeerror");
  emit(list, a_end_if);
}

void thlcgwasm::emit_overflow_check_at(TAsmList* list, const tlocation&, tdef*,
                                       const tlocation& overflow) {
  if (!switch_on(cs_check_overflow)) return;
  // LOC_VOID comes from a checked operation whose size has no test, so there is no register to
  // compare.
  if (overflow.kind == LOC_VOID) return;
  TAsmLabel* no_overflow = nullptr;
  current_asm_data->new_jump_label(no_overflow);
  // The block gives the branch a target: an overflow value of 0 leaves it and skips the error
  // call. The label stands just after end_block, where a branch out of the block arrives.
  emit(list, a_block);
  compare_constant_with_location_and_jump(list, longint_def, OC_EQ, 0, overflow, no_overflow);
  call_error_routine(list, "zek_overflow");
  emit(list, a_end_block);
  emit_label(list, no_overflow);
}

void thlcgwasm::branch_on_pending_exception(TAsmList* list) {
  // Without this target switch no flag is tested, and the calls to this method emit nothing.
  if (!active_settings.target_switch_set.contains(ts_wasm_bf_exceptions)) return;
  // The flag comes back as an i32 on the operand stack, where the branch consumes it. A set flag
  // branches to the raise label, which emit_exit_actions places after the end of the inner block.
  TCGPara result = call_runtime_routine_by_name(list, "zek_raised_exception_flag",
                                                tcgparaarray{}, nullptr);
  result.release_if_temporary();
  // The routine record of this target keeps the raise label.
  branch_if(*this, list, static_cast<tcpuprocinfo*>(current_procinfo)->raise_label);
}

// ---------------------------------------------------------------------------
// Refused operations

void thlcgwasm::reserved_abstract_operation() {
  // Each method from here on stops code generation with an error code of its own, so a report
  // identifies the refused operation.
  report_internal_error(ie_wasm_refused_reserved_operation);
}
// The register kinds used for values in this code are integer, floating-point and reference ones;
// the vector forms are refused one by one.
void thlcgwasm::move_vector_register(TAsmList*, tdef*, tdef*, TRegister, TRegister, pmmshuffle) {
  report_internal_error(ie_wasm_refused_move_vector_register);
}
void thlcgwasm::load_memory_to_vector_register(TAsmList*, tdef*, tdef*, const treference&,
                                               TRegister, pmmshuffle) {
  report_internal_error(ie_wasm_refused_load_vector_register);
}
void thlcgwasm::store_vector_register_to_memory(TAsmList*, tdef*, tdef*, TRegister,
                                                const treference&, pmmshuffle) {
  report_internal_error(ie_wasm_refused_store_vector_register);
}
void thlcgwasm::load_location_to_vector_register(TAsmList*, tdef*, tdef*, const tlocation&,
                                                 TRegister, pmmshuffle) {
  report_internal_error(ie_wasm_refused_load_location_vector_register);
}
void thlcgwasm::apply_vector_op_register_to_register(TAsmList*, topcg, tdef*, TRegister,
                                                     TRegister, pmmshuffle) {
  report_internal_error(ie_wasm_refused_vector_operation);
}
void thlcgwasm::move_int_register_to_vector_register(TAsmList*, tdef*, tdef*, TRegister,
                                                     TRegister, pmmshuffle) {
  report_internal_error(ie_wasm_refused_int_to_vector_register);
}
void thlcgwasm::move_vector_register_to_int_register(TAsmList*, tdef*, tdef*, TRegister,
                                                     TRegister, pmmshuffle) {
  report_internal_error(ie_wasm_refused_vector_to_int_register);
}
// This form has no parameter for the overflow value. The target has no flags to read instead, so
// the check must go through emit_overflow_check_at with the location filled by the checked
// operation.
void thlcgwasm::emit_overflow_check(TAsmList*, const tlocation&, tdef*) {
  report_internal_error(ie_wasm_refused_overflow_check);
}
// Stack space is reserved once, in emit_routine_entry, by lowering the stack pointer by the whole
// frame size.
void thlcgwasm::allocate_stack_space(TAsmList*, int32_t) {
  report_internal_error(ie_wasm_refused_allocate_stack_space);
}
void thlcgwasm::emit_interface_method_thunk(TAsmList*, tprocdef*, const std::string&, int32_t) {
  report_internal_error(ie_wasm_refused_interface_thunk);
}
void thlcgwasm::adjust_self_parameter(TAsmList*, tprocdef*, int32_t) {
  report_internal_error(ie_wasm_refused_adjust_self);
}
void thlcgwasm::jump_out_of_protected_block(TAsmList*, TAsmLabel*) {
  report_internal_error(ie_wasm_refused_jump_out_of_protected_block);
}
