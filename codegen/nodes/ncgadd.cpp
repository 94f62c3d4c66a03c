// Code generation of binary operators.

#include "codegen/nodes/ncgadd.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/ncgutil.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ptr.h"

namespace {

// Operands an operation takes without a register of their own: constants
// and register variables.
bool is_constant_or_register_variable(const tlocation& location) {
  // A plain LOC_REGISTER gives false here, so load_operands_to_registers tests for that kind
  // separately before it asks this.
  return location.kind == LOC_CONSTANT || location.kind == LOC_CREGISTER;
}

// Jumps or flags become a register of the operator's result type.
void make_jumps_or_flags_a_register(TAsmList* list, tnode* operand, tdef* result_def) {
  // Locations of other kinds pass through untouched, so a constant or a register variable is still
  // recognisable when load_operands_to_registers decides what to load.
  if (operand->location.kind != LOC_JUMP && operand->location.kind != LOC_FLAGS) return;
  current_high_level_generator->make_location_a_register(list, operand->location,
                                                         operand->resultdef, result_def, false);
}

// The operand's own def is both source and target type, so the load changes where the value lives
// but not its type. Register variables are copied as well, which gives the operation an operand of
// its own.
void load_into_own_register(TAsmList* list, tnode* operand) {
  current_high_level_generator->make_location_a_register(list, operand->location,
                                                         operand->resultdef, operand->resultdef,
                                                         false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatch

void tcgaddnode::generate_code() {
  // The left operand's def alone selects the family; the right one is consulted only to confirm a
  // boolean pair. Arithmetic leaves its result in a register, while a short-circuit and or or
  // leaves a pair of jump labels in location instead.
  tdef* left_def = left->resultdef;
  switch (left_def->kind) {
    case arraydef:
      // A dynamic array takes the ordinal path, as a single register-sized value. Other arrays are
      // accepted only as vectors, and only with cs_support_vectors on; anything else stops with an
      // internal error.
      if (def_is_dynamic_array(left_def))
        dispatch_ordinal_operation();
      else if (active_settings.global_switch_set.contains(cs_support_vectors) &&
               def_is_vector_array(left_def))
        generate_vector_operation();
      else
        report_internal_error(ie_cgadd_array_operand);
      break;
    case orddef:
      // Both sides must be boolean. A boolean on the left with some other ordinal on the right is
      // treated as plain ordinal arithmetic or comparison.
      if (def_is_boolean(left_def) && def_is_boolean(right->resultdef))
        dispatch_boolean_operation();
      else
        dispatch_ordinal_operation();
      break;
    case stringdef:
      generate_string_operation();
      break;
    case setdef:
      // The set code below works on whole registers, so a larger set must have been turned into
      // something else before it gets this far.
      if (!def_is_register_sized_set(left_def)) report_internal_error(ie_cgadd_set_too_large);
      dispatch_set_operation();
      break;
    case floatdef:
      dispatch_float_operation();
      break;
    default:
      // Pointers arrive here too, along with the other kinds not named above. That is why
      // needs_overflow_check has to look for pointer operands.
      dispatch_ordinal_operation();
      break;
  }
}

tnode* tcgaddnode::create_blank() const { return new tcgaddnode(ctor_node_blank{}); }

void tcgaddnode::dispatch_ordinal_operation() {
  if (is_comparison_kind(nodetype))
    generate_ordinal_comparison();
  else
    generate_ordinal_arithmetic();
}

void tcgaddnode::dispatch_boolean_operation() {
  if (is_comparison_kind(nodetype))
    generate_boolean_comparison();
  else
    generate_boolean_operation();
}

void tcgaddnode::dispatch_float_operation() {
  if (is_comparison_kind(nodetype))
    generate_float_comparison();
  else
    generate_float_arithmetic();
}

void tcgaddnode::dispatch_set_operation() {
  // A setelementn operand is exempt from the size test because it stands for an element to be
  // added, not for a whole set.
  for (const tnode* operand : {left, right})
    if (operand->nodetype != setelementn && !def_is_register_sized_set(operand->resultdef))
      report_internal_error(ie_cgadd_large_set_operand);
  // The element test comes before the comparison test, so a comparison with an element operand
  // ends in generate_set_element_include, which rejects every kind but addn.
  if (left->nodetype == setelementn || right->nodetype == setelementn)
    generate_set_element_include();
  else if (is_comparison_kind(nodetype))
    generate_set_comparison();
  else
    generate_set_operation();
}

// Same split as for ordinals. The comparison half has no generic body, and the arithmetic half
// refuses multiplication, so a target that wants either must supply it.
void tcgaddnode::dispatch_64bit_operation() {
  if (is_comparison_kind(nodetype))
    generate_64bit_comparison();
  else
    generate_64bit_arithmetic();
}

// ---------------------------------------------------------------------------
// Shared steps

void tcgaddnode::generate_operands() {
  TAsmList* list = code_list();
  // This may exchange the operands. Later steps test nf_swapped to find the source order again,
  // which matters for subtraction and set difference but not for the commutative operations.
  choose_operand_order(this);
  // A constant goes to the right, where the operations can take it without a register. For 5 - x
  // the operands become x and 5, and generate_ordinal_arithmetic exchanges them back before it
  // subtracts.
  if (left->nodetype == ordconstn) swap_operands();
  generate_node_code(left);
  // This has to happen before the right operand's code is generated: that code may overwrite the
  // processor flags, and a left operand that is still a pair of jumps has no value in a register
  // yet.
  make_jumps_or_flags_a_register(list, left, resultdef);
  generate_node_code(right);
  make_jumps_or_flags_a_register(list, right, resultdef);
}

// Afterwards the left operand is in a register or register variable, never a constant, and at most
// the right one is a constant. With allow_constant false both end in registers of their own. A
// caller that later restores the source order may bring the constant back to the left.
void tcgaddnode::load_operands_to_registers(bool allow_swap, bool allow_constant) {
  TAsmList* list = code_list();
  if (left->location.kind != LOC_REGISTER &&
      !(allow_constant && is_constant_or_register_variable(left->location)))
    load_into_own_register(list, left);
  // The right operand may stay as it is only if the left one is not a constant, since an operation
  // needs at least one register. With 3 and 4 both constant, 4 is loaded here and 3 is dealt with
  // below.
  if (right->location.kind != LOC_REGISTER &&
      !(allow_constant && is_constant_or_register_variable(right->location) &&
        left->location.kind != LOC_CONSTANT))
    load_into_own_register(list, right);
  // With allow_swap the constant 3 moves to the right and the register holding 4 to the left.
  // Without it 3 is loaded too, and the operands keep their places.
  if (left->location.kind == LOC_CONSTANT) {
    if (allow_swap)
      swap_operands();
    else
      load_into_own_register(list, left);
  }
}

// The result gets a fresh register so that the operation does not overwrite an operand, which may
// be a register variable whose value is still needed.
void tcgaddnode::result_in_new_register() {
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = current_high_level_generator->new_int_register(code_list(), resultdef);
}

// Signedness matters for the four order relations only: the byte $FF against 1 is less when read
// as -1 but above when read as 255. Only nodetype is read, not nf_swapped, so a caller with
// exchanged operands must allow for that itself.
TOpCmp tcgaddnode::comparison_condition(bool is_unsigned) const {
  switch (nodetype) {
    case ltn: return is_unsigned ? OC_B : OC_LT;
    case lten: return is_unsigned ? OC_BE : OC_LTE;
    case gtn: return is_unsigned ? OC_A : OC_GT;
    case gten: return is_unsigned ? OC_AE : OC_GTE;
    case equaln: return OC_EQ;
    case unequaln: return OC_NE;
    default:
      report_internal_error(is_unsigned ? ie_cgadd_unsigned_condition
                                        : ie_cgadd_signed_condition);
  }
}

bool tcgaddnode::needs_overflow_check() const {
  // Pointer arithmetic shares the ordinal path but is not checked, and neither are nodes marked
  // nf_internal. The switch is a local one, so the answer depends on the settings active when the
  // node is generated.
  return active_settings.local_switch_set.contains(cs_check_overflow) &&
         !def_is_pointer(left->resultdef) && !def_is_pointer(right->resultdef) &&
         !flags.contains(nf_internal);
}

// ---------------------------------------------------------------------------
// Families the target supplies

void tcgaddnode::generate_string_operation() {
  // A string operator must have been replaced by other nodes before code generation, or be handled
  // by an override; reaching this body stops the compilation.
  report_internal_error(ie_cgadd_string_operation);
}

// No generic code exists for this family or for the ones below that end the same way. The dispatch
// calls them without asking first, so a target class has to override each one whose operands it
// lets through.
void tcgaddnode::generate_float_arithmetic() {
  abstract_method_error("tcgaddnode.generate_float_arithmetic");
}

void tcgaddnode::generate_vector_operation() {
  abstract_method_error("tcgaddnode.generate_vector_operation");
}

void tcgaddnode::generate_float_comparison() {
  abstract_method_error("tcgaddnode.generate_float_comparison");
}

void tcgaddnode::generate_set_comparison() {
  abstract_method_error("tcgaddnode.generate_set_comparison");
}

void tcgaddnode::generate_64bit_comparison() {
  abstract_method_error("tcgaddnode.generate_64bit_comparison");
}

void tcgaddnode::generate_ordinal_comparison() {
  abstract_method_error("tcgaddnode.generate_ordinal_comparison");
}

// Booleans compare like ordinals, so a target that overrides the ordinal comparison gets this one
// with it.
void tcgaddnode::generate_boolean_comparison() { generate_ordinal_comparison(); }

// ---------------------------------------------------------------------------
// Booleans

void tcgaddnode::generate_boolean_operation() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // Only and and or can be decided by their left operand; xor needs both. The flag anf_short_bool
  // forces short-circuit evaluation even where cs_full_boolean_eval is on.
  const bool short_circuit =
      (nodetype == orn || nodetype == andn) &&
      (!active_settings.local_switch_set.contains(cs_full_boolean_eval) ||
       addnodeflags.contains(anf_short_bool));
  if (short_circuit) {
    // generate_operands is avoided here because it may exchange the operands, and in short-circuit
    // evaluation the left one of the source must run first.
    generate_node_code(left);
    hlcg.turn_node_result_into_jump_with_new_labels(list, left);
    // An operand in error made no jumps; labels of its own keep the code
    // well formed.
    if (left->location.kind != LOC_JUMP) {
      TAsmLabel* unused_true = nullptr;
      TAsmLabel* unused_false = nullptr;
      current_asm_data->new_jump_label(unused_true);
      current_asm_data->new_jump_label(unused_false);
      clear_location_to_jump(left->location, unused_true, unused_false);
    }
    // This is the one new label of the result; the other is taken over from the left operand. In a
    // or b, a true a jumps straight to the result's true label, and own_label serves as the
    // result's false label.
    TAsmLabel* own_label = nullptr;
    current_asm_data->new_jump_label(own_label);
    // The right operand runs only where the left one does not decide: after
    // its false label for or, after its true label for and.
    if (nodetype == orn) {
      current_code_generator->emit_label(list, left->location.jump_if_false);
      clear_location_to_jump(location, left->location.jump_if_true, own_label);
    } else {
      current_code_generator->emit_label(list, left->location.jump_if_true);
      clear_location_to_jump(location, own_label, left->location.jump_if_false);
    }
    // The right operand runs conditionally, so its code is generated with fc_inflowcontrol set.
    const tflowcontrol saved_flow = flow_control_state;
    flow_control_state.include(fc_inflowcontrol);
    generate_node_code(right);
    // Both operands now end at the same pair of labels. Neither label is emitted here; that is
    // left to whoever consumes this LOC_JUMP location.
    hlcg.turn_node_result_into_jump(list, right, location.jump_if_true, location.jump_if_false);
    // Whatever the right operand added to the state is kept, but fc_inflowcontrol survives only if
    // it was already set on entry. Restoring saved_flow alone would lose what the operand
    // recorded.
    tflowcontrol inside = flow_control_state;
    inside.exclude(fc_inflowcontrol);
    flow_control_state = inside + saved_flow;
    return;
  }

  // With full evaluation both operands always run and are combined as values. All three operations
  // are commutative, so nf_swapped needs no attention here.
  generate_operands();
  load_operands_to_registers(false, true);
  result_in_new_register();
  topcg operation = OP_NONE;
  switch (nodetype) {
    case orn: operation = OP_OR; break;
    case xorn: operation = OP_XOR; break;
    case andn: operation = OP_AND; break;
    default: report_internal_error(ie_cgadd_boolean_kind);
  }
  if (right->location.kind == LOC_CONSTANT)
    hlcg.apply_op_constant_register_into_register(list, operation, resultdef,
                                                  right->location.const_value, left->location.reg,
                                                  location.reg);
  else
    hlcg.apply_op_registers_into_register(list, operation, resultdef, left->location.reg,
                                          right->location.reg, location.reg);
}

// ---------------------------------------------------------------------------
// Small sets

void tcgaddnode::generate_set_operation() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  generate_operands();
  load_operands_to_registers(true, true);
  result_in_new_register();
  topcg operation = OP_NONE;
  switch (nodetype) {
    case addn: operation = OP_OR; break;
    case muln: operation = OP_AND; break;
    case symdifn: operation = OP_XOR; break;
    // Difference is an and with the complement of the subtrahend, which is formed below before the
    // and is emitted.
    case subn: operation = OP_AND; break;
    default: report_internal_error(ie_cgadd_set_kind);
  }
  if (nodetype == subn) {
    // a - b is a and not b; the subtrahend is the right operand of the
    // source, on the left when the operands were exchanged.
    tnode* subtrahend = flags.contains(nf_swapped) ? left : right;
    if (subtrahend->location.kind == LOC_CONSTANT) {
      // The complement is taken at compile time, and the common code at the end then emits a
      // single and. Removing element 1, mask 2, from a set means an and with ...11111101.
      subtrahend->location.const_value = ~subtrahend->location.const_value;
    } else {
      // Back to source order, so that right is the set to be complemented and left the one it is
      // taken from. The left one may now be a constant, which the code below allows for.
      if (flags.contains(nf_swapped)) swap_operands();
      // The complement and the and work in place on one register that also becomes the result, so
      // all three locations must have the same size.
      if (right->location.value_size != left->location.value_size ||
          right->location.value_size != location.value_size)
        report_internal_error(ie_cgadd_set_difference_sizes);
      // A plain register belongs to this operand and may be overwritten with its complement. A
      // register variable must keep its value, so its complement goes into a new register.
      const TRegister result =
          right->location.kind == LOC_REGISTER
              ? right->location.reg
              : current_code_generator->new_int_register(list, location.value_size);
      hlcg.apply_op_register_to_register(list, OP_NOT, resultdef, right->location.reg, result);
      if (left->location.kind == LOC_CONSTANT)
        hlcg.apply_op_constant_to_register(list, OP_AND, resultdef, left->location.const_value,
                                           result);
      else
        hlcg.apply_op_register_to_register(list, OP_AND, resultdef, left->location.reg, result);
      // The result is the register just computed, not the one result_in_new_register assigned.
      location.reg = result;
      return;
    }
  }
  // The operations that get this far are commutative, so the exchange needs no correction for
  // subtraction.
  if (left->location.kind == LOC_CONSTANT) swap_operands();
  if (right->location.kind == LOC_CONSTANT)
    hlcg.apply_op_constant_register_into_register(list, operation, resultdef,
                                                  right->location.const_value, left->location.reg,
                                                  location.reg);
  else
    hlcg.apply_op_registers_into_register(list, operation, resultdef, right->location.reg,
                                          left->location.reg, location.reg);
}

void tcgaddnode::generate_set_element_include() {
  if (nodetype != addn) report_internal_error(ie_cgadd_set_element_kind);
  const tnode* element = left->nodetype == setelementn ? left : right;
  // The right child of an element node holds the upper bound of a range. Only a single element can
  // be included here, so x..y is refused.
  if (static_cast<const tbinarynode*>(element)->right != nullptr)
    report_internal_error(ie_cgadd_set_element_range);
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  generate_operands();
  // From here on left is the set and right the element; the set base below is read from left's
  // def, so this exchange must come first.
  if (flags.contains(nf_swapped) && left->nodetype == setelementn) swap_operands();
  load_operands_to_registers(false, false);
  result_in_new_register();

  const int64_t set_base = static_cast<const tsetdef*>(left->resultdef)->set_base;
  const int32_t bits = 8 * static_cast<int32_t>(resultdef->byte_size());
  const bool big_endian = target_info.endian == endian_big;
  if (right->location.kind == LOC_CONSTANT) {
    const int64_t bit = right->location.const_value - set_base;
    int64_t mask = 0;
    if (big_endian)
      mask = static_cast<int64_t>((uint64_t{1} << ((bits - 1) & 63)) >> (bit & 63));
    else
      mask = static_cast<int64_t>(static_cast<uint32_t>(uint32_t{1} << (bit & 31)));
    hlcg.apply_op_constant_register_into_register(list, OP_OR, resultdef, mask,
                                                  left->location.reg, location.reg);
    return;
  }
  const TRegister shifted = hlcg.new_int_register(list, resultdef);
  // The bit for element 0 is the lowest one on a little-endian target and the highest on a
  // big-endian one. For a four-byte set with base 0, element 5 gives 1 shl 5 = $20 in the first
  // case and $80000000 shr 5 = $04000000 in the second.
  hlcg.load_constant_to_register(
      list, resultdef,
      big_endian ? static_cast<int64_t>(uint64_t{1} << ((bits - 1) & 63)) : 1, shifted);
  // The element is widened to the set's type first, because the subtraction accepts only a
  // register location and the shift works at the set's size.
  hlcg.make_location_a_register(list, right->location, right->resultdef, resultdef, true);
  // Bits are counted from the set's base: with a base of 32, element 35 becomes bit 3.
  subtract_constant_from_register_location(list, resultdef, right->location, set_base);
  hlcg.apply_op_register_to_register(list, big_endian ? OP_SHR : OP_SHL, resultdef,
                                     right->location.reg, shifted);
  if (left->location.kind == LOC_CONSTANT)
    hlcg.apply_op_constant_register_into_register(list, OP_OR, resultdef,
                                                  left->location.const_value, shifted,
                                                  location.reg);
  else
    hlcg.apply_op_registers_into_register(list, OP_OR, resultdef, shifted, left->location.reg,
                                          location.reg);
}

// ---------------------------------------------------------------------------
// Ordinal arithmetic

void tcgaddnode::generate_ordinal_arithmetic() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The checked operations receive this location, and emit_overflow_check_at gets it afterwards;
  // it starts out as LOC_VOID.
  tlocation overflow;
  clear_location(overflow, LOC_VOID, OS_NO);
  generate_operands();
  load_operands_to_registers(true, true);
  result_in_new_register();

  // One unsigned operand is enough to make the operation unsigned. The only choice that depends on
  // it is OP_MUL against OP_IMUL.
  const bool is_unsigned = !(def_is_signed(left->resultdef) && def_is_signed(right->resultdef));
  topcg operation = OP_NONE;
  bool may_be_checked = false;
  switch (nodetype) {
    case addn: operation = OP_ADD; may_be_checked = true; break;
    case muln: operation = is_unsigned ? OP_MUL : OP_IMUL; may_be_checked = true; break;
    case subn: operation = OP_SUB; may_be_checked = true; break;
    case orn: operation = OP_OR; break;
    case xorn: operation = OP_XOR; break;
    case andn: operation = OP_AND; break;
    default: report_internal_error(ie_cgadd_ordinal_kind);
  }
  // The bitwise operations cannot overflow, so they are not checked whatever the switch says.
  const bool check = may_be_checked && needs_overflow_check();

  if (nodetype == subn) {
    // Subtraction needs the source order, so the exchange is undone after the loading. This can
    // put a constant on the left, hence the first case below.
    if (flags.contains(nf_swapped)) swap_operands();
    if (left->location.kind == LOC_CONSTANT) {
      // A constant minuend needs a register, as the subtraction takes its minuend from one. For 5
      // - x, 5 is loaded and x is subtracted from it: the first register passed is subtracted from
      // the second.
      const TRegister minuend = hlcg.new_int_register(list, resultdef);
      hlcg.load_constant_to_register(list, resultdef, left->location.const_value, minuend);
      hlcg.apply_op_registers_into_register_checked(list, OP_SUB, resultdef, right->location.reg,
                                                    minuend, location.reg, check, overflow);
    } else if (right->location.kind == LOC_CONSTANT) {
      hlcg.apply_op_constant_register_into_register_checked(
          list, OP_SUB, resultdef, right->location.const_value, left->location.reg, location.reg,
          check, overflow);
    } else {
      hlcg.apply_op_registers_into_register_checked(list, OP_SUB, resultdef, right->location.reg,
                                                    left->location.reg, location.reg, check,
                                                    overflow);
    }
  } else if (right->location.kind == LOC_CONSTANT) {
    hlcg.apply_op_constant_register_into_register_checked(list, operation, resultdef,
                                                          right->location.const_value,
                                                          left->location.reg, location.reg, check,
                                                          overflow);
  } else {
    hlcg.apply_op_registers_into_register_checked(list, operation, resultdef, left->location.reg,
                                                  right->location.reg, location.reg, check,
                                                  overflow);
  }
  // The check follows the operation directly, before other code can disturb the state it left
  // behind.
  if (check) hlcg.emit_overflow_check_at(list, location, resultdef, overflow);
}

void tcgaddnode::generate_64bit_arithmetic() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tlocation overflow;
  clear_location(overflow, LOC_VOID, OS_NO);
  generate_operands();
  // No exchange is allowed here, so a constant on the left is loaded instead of moved to the
  // right.
  load_operands_to_registers(false, true);
  result_in_new_register();

  topcg operation = OP_NONE;
  bool may_be_checked = false;
  switch (nodetype) {
    case addn: operation = OP_ADD; may_be_checked = true; break;
    // A 64-bit multiplication must have been turned into something else before this point.
    case muln: report_internal_error(ie_cgadd_64bit_multiplication);
    case subn: operation = OP_SUB; may_be_checked = true; break;
    case orn: operation = OP_OR; break;
    case xorn: operation = OP_XOR; break;
    case andn: operation = OP_AND; break;
    default: report_internal_error(ie_cgadd_64bit_kind);
  }
  const bool check = may_be_checked && needs_overflow_check();

  switch (nodetype) {
    case addn:
    case orn:
    case xorn:
    case andn:
      if (right->location.kind == LOC_CONSTANT)
        hlcg.apply_op_constant_register_into_register(list, operation, resultdef,
                                                      right->location.const_value,
                                                      left->location.reg, location.reg);
      else
        hlcg.apply_op_registers_into_register(list, operation, resultdef, right->location.reg,
                                              left->location.reg, location.reg);
      break;
    case subn:
      // As for ordinals, the source order is restored after loading, so a constant minuend can
      // turn up on the left.
      if (flags.contains(nf_swapped)) swap_operands();
      if (left->location.kind == LOC_CONSTANT) {
        // The constant is loaded into the left operand's own location, so the call below can use
        // left->location.reg directly.
        hlcg.make_location_a_register(list, left->location, left->resultdef, left->resultdef,
                                      true);
        hlcg.apply_op_registers_into_register_checked(list, OP_SUB, resultdef,
                                                      right->location.reg, left->location.reg,
                                                      location.reg, check, overflow);
      } else if (right->location.kind == LOC_CONSTANT) {
        hlcg.apply_op_constant_register_into_register_checked(
            list, OP_SUB, resultdef, right->location.const_value, left->location.reg,
            location.reg, check, overflow);
      } else {
        hlcg.apply_op_registers_into_register_checked(list, OP_SUB, resultdef,
                                                      right->location.reg, left->location.reg,
                                                      location.reg, check, overflow);
      }
      break;
    default:
      report_internal_error(ie_cgadd_64bit_subtraction_kind);
  }
  if (check) hlcg.emit_overflow_check_at(list, location, resultdef, overflow);
}

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgaddnode, taddnodeclass> tcgaddnode_class;

// Nodes created through taddnode_impl get this class from now on. The pointer refers to a static
// object, so it stays valid, and a later assignment replaces this one: a target with its own class
// must install it after this call.
void init_ncgadd() { taddnode_impl = &tcgaddnode_class; }
