// The high-level code generator: operations on memory, bit fields and
// locations, comparisons and jumps, the rewriting of an operation with a
// constant operand, and the exit reason of a try-finally frame.  Everything
// here is built from the target's four primitives (operation with a
// constant, operation between registers, compare two registers and jump,
// jump) and from the loads and stores.

#include <cstdint>

#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/hlcgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace {

// The operations whose operands may be exchanged when the destination is
// the first source: this includes OP_MOVE (destination := source2 either
// way) but not OP_NONE.
bool swaps_operands(topcg operation) {
  // Leaving an operation out costs apply_op_registers_into_register only a temp and two extra
  // moves. Listing one whose operands may not be exchanged gives a wrong result: for a subtraction
  // with source1 = 3 and source2 = 10 it would yield 3 - 10 instead of 10 - 3.
  switch (operation) {
    case OP_MOVE:
    case OP_ADD:
    case OP_AND:
    case OP_IMUL:
    case OP_MUL:
    case OP_OR:
    case OP_XOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations on memory and bit fields

void thlcgobj::apply_op_constant_to_memory(TAsmList* list, topcg operation, tdef* def,
                                           int64_t value, const treference& reference) {
  // The constant is the right operand: memory becomes memory op value. The calculation runs in a
  // fresh register, and the same reference serves both the load and the store, so the registers it
  // is built on must not change in between.
  const TRegister temp = new_int_register(list, def);
  load_memory_to_register(list, def, def, reference, temp);
  apply_op_constant_to_register(list, operation, def, value, temp);
  store_register_to_memory(list, def, def, temp, reference);
}

// Two types are at work: subset_def describes the bit field, def the register in which the
// calculation runs. The field is extracted into a full register, changed there and inserted again.
void thlcgobj::apply_op_constant_to_subset_register(TAsmList* list, topcg operation, tdef* def,
                                                    tdef* subset_def, int64_t value,
                                                    const tsubsetregister& destination) {
  const TRegister temp = new_int_register(list, def);
  load_subset_register_to_register(list, subset_def, def, destination, temp);
  apply_op_constant_to_register(list, operation, def, value, temp);
  // The type arguments are exchanged compared with the load, because the value now goes from the
  // calculation type back to the field type.
  store_register_to_subset_register(list, def, subset_def, temp, destination);
}

// The counterpart of apply_op_constant_to_subset_register for a field that lies in memory. Only
// the load and the store differ; the operation itself sees an ordinary register of type def.
void thlcgobj::apply_op_constant_to_subset_memory(TAsmList* list, topcg operation, tdef* def,
                                                  tdef* subset_def, int64_t value,
                                                  const tsubsetreference& destination) {
  const TRegister temp = new_int_register(list, def);
  load_subset_memory_to_register(list, subset_def, def, destination, temp);
  apply_op_constant_to_register(list, operation, def, value, temp);
  store_register_to_subset_memory(list, def, subset_def, temp, destination);
}

// A plain register is changed in place, while the other kinds go through a load, an operation and
// a store. For bit fields def is passed twice, as calculation type and as field type, so a caller
// whose field has another type must call the subset methods directly. Kinds that cannot be written
// this way, such as LOC_CONSTANT, end in the internal error.
void thlcgobj::apply_op_constant_to_location(TAsmList* list, topcg operation, tdef* def,
                                             int64_t value, const tlocation& location) {
  if (is_register_kind(location.kind))
    apply_op_constant_to_register(list, operation, def, value, location.reg);
  else if (is_subset_register_kind(location.kind))
    apply_op_constant_to_subset_register(list, operation, def, def, value, location.sub_reg);
  else if (is_subset_memory_kind(location.kind))
    apply_op_constant_to_subset_memory(list, operation, def, def, value, location.sub_ref);
  else if (is_memory_kind(location.kind))
    apply_op_constant_to_memory(list, operation, def, value, location.mem_ref);
  else
    report_internal_error(ie_hlcg_apply_op_constant_to_location);
}

// The memory operand is the left operand and reg the right one: memory becomes memory op reg. With
// memory holding 10 and reg holding 3, a subtraction stores 7. The register itself is only read.
void thlcgobj::apply_op_register_to_memory(TAsmList* list, topcg operation, tdef* def,
                                           TRegister reg, const treference& reference) {
  const TRegister temp = new_int_register(list, def);
  load_memory_to_register(list, def, def, reference, temp);
  // A unary operation has the memory value as its single operand, so the temp is both source and
  // destination and reg is ignored.
  if (is_unary(operation))
    apply_op_register_to_register(list, operation, def, temp, temp);
  else
    apply_op_register_to_register(list, operation, def, reg, temp);
  store_register_to_memory(list, def, def, temp, reference);
}

// Here the register is the left operand and receives the result: reg becomes reg op memory. A
// unary operation has no left operand, so reg becomes op memory and its old value is lost.
void thlcgobj::apply_op_memory_to_register(TAsmList* list, topcg operation, tdef* def,
                                           const treference& reference, TRegister reg) {
  if (is_unary(operation)) {
    // Loading straight into reg saves a temp. This is possible only because a unary operation does
    // not need the old value of reg.
    load_memory_to_register(list, def, def, reference, reg);
    apply_op_register_to_register(list, operation, def, reg, reg);
    return;
  }
  // The old value of reg is still needed as the left operand, so the memory operand must go into a
  // register of its own.
  const TRegister temp = new_int_register(list, def);
  load_memory_to_register(list, def, def, reference, temp);
  apply_op_register_to_register(list, operation, def, temp, reg);
}

// The field is the left operand: it becomes field op reg. Reading it into a temp first keeps both
// reg and the bits around the field out of the calculation.
void thlcgobj::apply_op_register_to_subset_register(TAsmList* list, topcg operation, tdef* def,
                                                    tdef* subset_def, TRegister reg,
                                                    const tsubsetregister& destination) {
  const TRegister temp = new_int_register(list, def);
  load_subset_register_to_register(list, subset_def, def, destination, temp);
  apply_op_register_to_register(list, operation, def, reg, temp);
  store_register_to_subset_register(list, def, subset_def, temp, destination);
}

// Follows the same three steps as the version for a field in a register, with the memory forms of
// the field load and store.
void thlcgobj::apply_op_register_to_subset_memory(TAsmList* list, topcg operation, tdef* def,
                                                  tdef* subset_def, TRegister reg,
                                                  const tsubsetreference& destination) {
  const TRegister temp = new_int_register(list, def);
  load_subset_memory_to_register(list, subset_def, def, destination, temp);
  apply_op_register_to_register(list, operation, def, reg, temp);
  store_register_to_subset_memory(list, def, subset_def, temp, destination);
}

// Picks the method by where the left operand lives. As with the constant form, def stands for both
// the field type and the calculation type of a bit field, and a kind that is neither register, bit
// field nor memory is an internal error.
void thlcgobj::apply_op_register_to_location(TAsmList* list, topcg operation, tdef* def,
                                             TRegister reg, const tlocation& location) {
  if (is_register_kind(location.kind))
    apply_op_register_to_register(list, operation, def, reg, location.reg);
  else if (is_subset_register_kind(location.kind))
    apply_op_register_to_subset_register(list, operation, def, def, reg, location.sub_reg);
  else if (is_subset_memory_kind(location.kind))
    apply_op_register_to_subset_memory(list, operation, def, def, reg, location.sub_ref);
  else if (is_memory_kind(location.kind))
    apply_op_register_to_memory(list, operation, def, reg, location.mem_ref);
  else
    report_internal_error(ie_hlcg_apply_op_register_to_location);
}

// The location is the left operand and the destination, the reference is the right operand. Two
// operands outside plain registers cannot be combined directly, so one of them is loaded first;
// which one depends on the kind of the location.
void thlcgobj::apply_op_memory_to_location(TAsmList* list, topcg operation, tdef* def,
                                           const treference& reference,
                                           const tlocation& location) {
  if (is_register_kind(location.kind)) {
    apply_op_memory_to_register(list, operation, def, reference, location.reg);
  } else if (is_subset_register_kind(location.kind)) {
    // For a bit field the left operand is brought into a temp. apply_op_memory_to_register then
    // fetches the right operand itself, and the temp holding the result is written back into the
    // field.
    const TRegister temp = new_int_register(list, def);
    load_subset_register_to_register(list, def, def, location.sub_reg, temp);
    apply_op_memory_to_register(list, operation, def, reference, temp);
    store_register_to_subset_register(list, def, def, temp, location.sub_reg);
  } else if (is_subset_memory_kind(location.kind)) {
    const TRegister temp = new_int_register(list, def);
    load_subset_memory_to_register(list, def, def, location.sub_ref, temp);
    apply_op_memory_to_register(list, operation, def, reference, temp);
    store_register_to_subset_memory(list, def, def, temp, location.sub_ref);
  } else if (is_memory_kind(location.kind)) {
    // When both operands are in memory the right one is loaded here, and
    // apply_op_register_to_memory does the load, operation and store on the destination. Two
    // registers are used in all, one for each operand.
    const TRegister temp = new_int_register(list, def);
    load_memory_to_register(list, def, def, reference, temp);
    apply_op_register_to_memory(list, operation, def, temp, location.mem_ref);
  } else {
    report_internal_error(ie_hlcg_apply_op_memory_to_location);
  }
}

// ---------------------------------------------------------------------------
// Operations into a register

void thlcgobj::apply_op_constant_register_into_register(TAsmList* list, topcg operation,
                                                        tdef* def, int64_t value,
                                                        TRegister source, TRegister destination) {
  // Computes destination := source op value; a left shift by 4 of a source holding 3 gives 48. The
  // constant occupies no register, so the move cannot overwrite an operand and, unlike in the form
  // with two source registers, no temp is needed even when source and destination are the same.
  move_register_to_register(list, def, def, source, destination);
  apply_op_constant_to_register(list, operation, def, value, destination);
}

// Computes destination := source2 op source1, so source2 is the left operand. For a subtraction
// with source1 = 3 and source2 = 10 the result is 7. The branches exist because the destination
// may be the same register as one of the sources.
void thlcgobj::apply_op_registers_into_register(TAsmList* list, topcg operation, tdef* def,
                                                TRegister source1, TRegister source2,
                                                TRegister destination) {
  // The move overwrites the destination, which is harmless as long as source1 is another register.
  // If the destination is source2, the move copies a register to itself and the operation still
  // finds the proper left operand.
  if (destination != source1) {
    move_register_to_register(list, def, def, source2, destination);
    apply_op_register_to_register(list, operation, def, source1, destination);
  } else if (swaps_operands(operation)) {
    // The destination already holds source1, so source2 can be applied to it directly. This
    // computes source1 op source2, which is right only for the operations swaps_operands accepts.
    apply_op_register_to_register(list, operation, def, source2, destination);
  } else {
    // destination := source2 op destination needs the old destination as
    // the right operand: compute into a fresh register first.
    const TRegister temp = new_int_register(list, def);
    // With source1 = destination = 3 and source2 = 10, a subtraction sets temp to 10, then to 7,
    // and only then replaces the 3. Moving source2 into the destination first would give 10 - 10.
    move_register_to_register(list, def, def, source2, temp);
    apply_op_register_to_register(list, operation, def, source1, temp);
    move_register_to_register(list, def, def, temp, destination);
  }
}

// This form can only deliver the unchecked result. It sets overflow to LOC_VOID, telling the
// caller that there is no overflow indication to test, and a request for a check is an internal
// error rather than being silently dropped.
void thlcgobj::apply_op_constant_register_into_register_checked(
    TAsmList* list, topcg operation, tdef* def, int64_t value, TRegister source,
    TRegister destination, bool check_overflow, tlocation& overflow) {
  overflow.kind = LOC_VOID;
  if (check_overflow) report_internal_error(ie_hlcg_checked_constant_operation);
  apply_op_constant_register_into_register(list, operation, def, value, source, destination);
}

// Keeps the same contract for two source registers: operand order and register overlap are handled
// by apply_op_registers_into_register, no overflow location is produced, and asking for one is an
// internal error.
void thlcgobj::apply_op_registers_into_register_checked(TAsmList* list, topcg operation,
                                                        tdef* def, TRegister source1,
                                                        TRegister source2, TRegister destination,
                                                        bool check_overflow,
                                                        tlocation& overflow) {
  overflow.kind = LOC_VOID;
  if (check_overflow) report_internal_error(ie_hlcg_checked_register_operation);
  apply_op_registers_into_register(list, operation, def, source1, source2, destination);
}

// ---------------------------------------------------------------------------
// Unary operations

void thlcgobj::apply_unary_op_to_register(TAsmList* list, topcg operation, tdef* def,
                                          TRegister reg) {
  // A binary operation must not get past this test: with the register as both operands, an
  // addition would double the value and a subtraction would clear it.
  if (!is_unary(operation)) report_internal_error(ie_hlcg_unary_op_register);
  apply_op_register_to_register(list, operation, def, reg, reg);
}

// Loads the value, applies the operation within the temp and stores it back to the same place.
void thlcgobj::apply_unary_op_to_memory(TAsmList* list, topcg operation, tdef* def,
                                        const treference& reference) {
  // The check comes before any instruction is added to the list, so a wrong operation is reported
  // before the load is generated.
  if (!is_unary(operation)) report_internal_error(ie_hlcg_unary_op_memory);
  const TRegister temp = new_int_register(list, def);
  load_memory_to_register(list, def, def, reference, temp);
  apply_op_register_to_register(list, operation, def, temp, temp);
  store_register_to_memory(list, def, def, temp, reference);
}

// There is no separate calculation type among the arguments. The width of the calculation comes
// from the register that contains the field, and the operation check is left to
// apply_unary_op_to_register.
void thlcgobj::apply_unary_op_to_subset_register(TAsmList* list, topcg operation,
                                                 tdef* subset_def,
                                                 const tsubsetregister& destination) {
  // The table turns the container's size into its unsigned counterpart, so the calculation is done
  // in an unsigned type as wide as the whole containing register.
  tdef* container = int_type_for_size_class(unsigned_operand_size[destination.container_size]);
  const TRegister temp = new_int_register(list, container);
  load_subset_register_to_register(list, subset_def, container, destination, temp);
  apply_unary_op_to_register(list, operation, container, temp);
  store_register_to_subset_register(list, container, subset_def, temp, destination);
}

// Works like the register version, but a field in memory has its calculation type derived from the
// size class of subset_def instead of from a containing register.
void thlcgobj::apply_unary_op_to_subset_memory(TAsmList* list, topcg operation, tdef* subset_def,
                                               const tsubsetreference& destination) {
  tdef* container = int_type_for_size_class(size_class_of_def(subset_def));
  const TRegister temp = new_int_register(list, container);
  load_subset_memory_to_register(list, subset_def, container, destination, temp);
  apply_unary_op_to_register(list, operation, container, temp);
  store_register_to_subset_memory(list, container, subset_def, temp, destination);
}

// For bit fields def is handed over as the field type, and the two subset methods choose their
// calculation type themselves. For registers and plain memory def is the type in which the
// operation runs.
void thlcgobj::apply_unary_op_to_location(TAsmList* list, topcg operation, tdef* def,
                                          const tlocation& location) {
  if (is_register_kind(location.kind))
    apply_unary_op_to_register(list, operation, def, location.reg);
  else if (is_subset_register_kind(location.kind))
    apply_unary_op_to_subset_register(list, operation, def, location.sub_reg);
  else if (is_subset_memory_kind(location.kind))
    apply_unary_op_to_subset_memory(list, operation, def, location.sub_ref);
  else if (is_memory_kind(location.kind))
    apply_unary_op_to_memory(list, operation, def, location.mem_ref);
  else
    report_internal_error(ie_hlcg_unary_op_location);
}

// ---------------------------------------------------------------------------
// Comparisons.  "compare X with Y and jump" jumps when Y cmp X holds.

void thlcgobj::compare_constant_with_register_and_jump(TAsmList* list, tdef* def,
                                                       TOpCmp comparison, int64_t value,
                                                       TRegister reg, TAsmLabel* label) {
  // The constant is first put into a register, which reduces the case to the register comparison.
  // With value 5 and a "less than" comparison the jump is taken when reg < 5. The temp is of the
  // register kind that def calls for, which need not be an integer register.
  const TRegister temp = new_register_of_def_kind(list, def);
  load_constant_to_register(list, def, value, temp);
  compare_registers_and_jump(list, def, comparison, temp, reg, label);
}

// Jumps when memory cmp value holds. The memory operand gets one temp here, and the constant gets
// a second one if compare_constant_with_register_and_jump has to load it.
void thlcgobj::compare_constant_with_memory_and_jump(TAsmList* list, tdef* def,
                                                     TOpCmp comparison, int64_t value,
                                                     const treference& reference,
                                                     TAsmLabel* label) {
  const TRegister temp = new_register_of_def_kind(list, def);
  load_memory_to_register(list, def, def, reference, temp);
  compare_constant_with_register_and_jump(list, def, comparison, value, temp, label);
}

// The constant stays the right side of the comparison for each kind of location, so the comparison
// is passed on unchanged. Both kinds of bit field share a branch because they differ only in how
// the field is loaded.
void thlcgobj::compare_constant_with_location_and_jump(TAsmList* list, tdef* def,
                                                       TOpCmp comparison, int64_t value,
                                                       const tlocation& location,
                                                       TAsmLabel* label) {
  if (is_register_kind(location.kind)) {
    compare_constant_with_register_and_jump(list, def, comparison, value, location.reg, label);
  } else if (is_subset_register_kind(location.kind) || is_subset_memory_kind(location.kind)) {
    const TRegister temp = new_int_register(list, def);
    if (is_subset_register_kind(location.kind))
      load_subset_register_to_register(list, def, def, location.sub_reg, temp);
    else
      load_subset_memory_to_register(list, def, def, location.sub_ref, temp);
    compare_constant_with_register_and_jump(list, def, comparison, value, temp, label);
  } else if (is_memory_kind(location.kind)) {
    compare_constant_with_memory_and_jump(list, def, comparison, value, location.mem_ref, label);
  } else {
    report_internal_error(ie_hlcg_compare_constant_with_location);
  }
}

// Jumps when reg cmp memory holds. The temp with the memory value takes the place of the first
// operand, so the comparison needs no change.
void thlcgobj::compare_memory_with_register_and_jump(TAsmList* list, tdef* def,
                                                     TOpCmp comparison,
                                                     const treference& reference, TRegister reg,
                                                     TAsmLabel* label) {
  const TRegister temp = new_int_register(list, def);
  load_memory_to_register(list, def, def, reference, temp);
  compare_registers_and_jump(list, def, comparison, temp, reg, label);
}

// The opposite direction of compare_memory_with_register_and_jump: the jump is taken when memory
// cmp reg holds. With reg = 5, memory = 3 and "less than", 3 < 5 holds and the code jumps.
void thlcgobj::compare_register_with_memory_and_jump(TAsmList* list, tdef* def,
                                                     TOpCmp comparison, TRegister reg,
                                                     const treference& reference,
                                                     TAsmLabel* label) {
  const TRegister temp = new_int_register(list, def);
  load_memory_to_register(list, def, def, reference, temp);
  // The order of reg and temp is all that separates this method from the previous one. Exchanging
  // them would turn "memory less than reg" into "reg less than memory".
  compare_registers_and_jump(list, def, comparison, reg, temp, label);
}

// Jumps when reg cmp field holds. The field is converted from subset_def to def during the load,
// so both sides are compared in the type of reg.
void thlcgobj::compare_subset_register_with_register_and_jump(TAsmList* list, tdef* subset_def,
                                                              tdef* def, TOpCmp comparison,
                                                              const tsubsetregister& field,
                                                              TRegister reg, TAsmLabel* label) {
  const TRegister temp = new_int_register(list, def);
  load_subset_register_to_register(list, subset_def, def, field, temp);
  compare_registers_and_jump(list, def, comparison, temp, reg, label);
}

// The same comparison for a field in memory: reg is the left side, the extracted field the right
// side.
void thlcgobj::compare_subset_memory_with_register_and_jump(TAsmList* list, tdef* subset_def,
                                                            tdef* def, TOpCmp comparison,
                                                            const tsubsetreference& field,
                                                            TRegister reg, TAsmLabel* label) {
  const TRegister temp = new_int_register(list, def);
  load_subset_memory_to_register(list, subset_def, def, field, temp);
  compare_registers_and_jump(list, def, comparison, temp, reg, label);
}

// Jumps when reg cmp location holds, whatever the location is. A constant is accepted here, unlike
// in the methods that write to a location, because the location is only read. Bit fields are taken
// to be of type def.
void thlcgobj::compare_location_with_register_and_jump(TAsmList* list, tdef* def,
                                                       TOpCmp comparison,
                                                       const tlocation& location, TRegister reg,
                                                       TAsmLabel* label) {
  if (location.kind == LOC_CONSTANT)
    compare_constant_with_register_and_jump(list, def, comparison, location.const_value, reg,
                                            label);
  else if (is_register_kind(location.kind))
    compare_registers_and_jump(list, def, comparison, location.reg, reg, label);
  else if (is_subset_register_kind(location.kind))
    compare_subset_register_with_register_and_jump(list, def, def, comparison, location.sub_reg,
                                                   reg, label);
  else if (is_subset_memory_kind(location.kind))
    compare_subset_memory_with_register_and_jump(list, def, def, comparison, location.sub_ref,
                                                 reg, label);
  else if (is_memory_kind(location.kind))
    compare_memory_with_register_and_jump(list, def, comparison, location.mem_ref, reg, label);
  else
    report_internal_error(ie_hlcg_compare_location_with_register);
}

// Jumps when location cmp memory holds. The helpers fix which operand is the left side, so in the
// branches where the memory value ends up there the comparison is swapped as well.
void thlcgobj::compare_memory_with_location_and_jump(TAsmList* list, tdef* def,
                                                     TOpCmp comparison,
                                                     const treference& reference,
                                                     const tlocation& location,
                                                     TAsmLabel* label) {
  // The helper tests memory cmp constant, but constant cmp memory is wanted. With the constant 5,
  // "5 less than memory" is therefore passed on as "memory greater than 5".
  if (location.kind == LOC_CONSTANT) {
    compare_constant_with_memory_and_jump(list, def, swapped_comparison(comparison),
                                          location.const_value, reference, label);
  } else if (is_register_kind(location.kind)) {
    compare_memory_with_register_and_jump(list, def, comparison, reference, location.reg, label);
  } else if (is_subset_register_kind(location.kind) || is_subset_memory_kind(location.kind)) {
    // The memory value goes into the temp and becomes the left side in the subset helpers, hence
    // the swapped comparison. The helper loads the field into a second register.
    const TRegister temp = new_int_register(list, def);
    load_memory_to_register(list, def, def, reference, temp);
    if (is_subset_register_kind(location.kind))
      compare_subset_register_with_register_and_jump(
          list, def, def, swapped_comparison(comparison), location.sub_reg, temp, label);
    else
      compare_subset_memory_with_register_and_jump(
          list, def, def, swapped_comparison(comparison), location.sub_ref, temp, label);
  } else if (is_memory_kind(location.kind)) {
    // Loading the location rather than the reference keeps the location on the left side, so the
    // comparison can be used as it is. Loading the other operand instead would require a swap.
    const TRegister temp = new_int_register(list, def);
    load_memory_to_register(list, def, def, location.mem_ref, temp);
    compare_memory_with_register_and_jump(list, def, comparison, reference, temp, label);
  } else {
    report_internal_error(ie_hlcg_compare_memory_with_location);
  }
}

// Jumps when location cmp reg holds. The method it relies on tests reg cmp location, so the
// operands change sides and the comparison is swapped: "location less than reg" becomes "reg
// greater than location". Equality is the same from both sides.
void thlcgobj::compare_register_with_location_and_jump(TAsmList* list, tdef* def,
                                                       TOpCmp comparison, TRegister reg,
                                                       const tlocation& location,
                                                       TAsmLabel* label) {
  compare_location_with_register_and_jump(list, def, swapped_comparison(comparison), location,
                                          reg, label);
}

// ---------------------------------------------------------------------------
// Jumps and markers

void thlcgobj::jump_to_goto_label(TAsmList* list, TAsmLabel* label) { jump_to_label(list, label); }

// Adds nothing to the list, so control simply continues with the next instruction after a call to
// this method.
void thlcgobj::branch_on_pending_exception(TAsmList*) {}

// Adds no instruction or marker either; the list is the same before and after.
void thlcgobj::mark_unreachable(TAsmList*) {}

// ---------------------------------------------------------------------------
// Rewriting an operation with a constant operand

void thlcgobj::simplify_op_with_constant(tdef* def, topcg& operation, int64_t& value) {
  // Only the size of def matters for the rewriting. Both operation and value are reference
  // parameters and may come back changed, so a caller must use the pair together afterwards and
  // not keep an earlier copy of one of them. The last argument is the internal error code to use
  // for rotates.
  simplify_op_with_constant_of_size(size_class_of_def(def), operation, value,
                                    ie_hlcg_rotate_size);
}

// ---------------------------------------------------------------------------
// The exit reason of a try-finally frame, kept in a temp of the frame

void thlcgobj::store_frame_exit_reason_from_register(TAsmList* list, tdef* from_def,
                                                     tdef* to_def, TRegister reg,
                                                     const treference& reference) {
  // The exit reason is stored like an ordinary value, converted from from_def to to_def on the
  // way. A later load must name the stored type as its source type, or it would read another width
  // than was written.
  store_register_to_memory(list, from_def, to_def, reg, reference);
}

// Writes a reason known at compile time straight into the frame's temp, so no register is
// requested here. The def given must match the type with which the temp is read later.
void thlcgobj::store_frame_exit_reason_constant(TAsmList* list, tdef* def, int64_t value,
                                                const treference& reference) {
  store_constant_to_memory(list, def, value, reference);
}

// Here from_def is the type in the temp and to_def the type wanted in reg. The load leaves the
// temp unchanged, so the reason can be read more than once.
void thlcgobj::load_frame_exit_reason(TAsmList* list, tdef* from_def, tdef* to_def,
                                      const treference& reference, TRegister reg) {
  load_memory_to_register(list, from_def, to_def, reference, reg);
}

// Reading the reason leaves nothing behind that needs undoing, so there is nothing to emit. The
// temp itself is not given back here.
void thlcgobj::discard_frame_exit_reason(TAsmList*, tdef*, treference) {}
