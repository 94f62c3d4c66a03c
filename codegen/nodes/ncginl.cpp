// Code generation of the built-in routines.

#include "codegen/nodes/ncginl.h"

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "msgidx.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "wasm/cpubase.h"

namespace {

// The operation of Inc, Dec and the in-place built-ins.
topcg operation_of(int32_t number) {
  // The three callers, generate_inc_dec, generate_op_assign and generate_unary_assign, are reached
  // from generate_code only with numbers listed here. A new in-place built-in needs an entry both
  // here and in that dispatch, or its slot would work with OP_NONE.
  switch (number) {
    case in_inc_x: return OP_ADD;
    case in_dec_x: return OP_SUB;
    case in_and_assign_x_y: return OP_AND;
    case in_or_assign_x_y: return OP_OR;
    case in_xor_assign_x_y: return OP_XOR;
    case in_sar_assign_x_y: return OP_SAR;
    case in_shl_assign_x_y: return OP_SHL;
    case in_shr_assign_x_y: return OP_SHR;
    case in_rol_assign_x_y: return OP_ROL;
    case in_ror_assign_x_y: return OP_ROR;
    case in_neg_assign_x: return OP_NEG;
    case in_not_assign_x: return OP_NOT;
    default: return OP_NONE;
  }
}

// The arguments of the first and second parameter nodes of a chain; the
// second is nil when there is no second node.
tnode* first_argument(tnode* chain) { return static_cast<tcallparanode*>(chain)->left; }
// What the two positions hold depends on the built-in. Inc, Dec, Include and Exclude have the
// variable or set first and the amount or element second; the assigning operators have the value
// first and the variable second; the two-operand rotates have the count first.
tcallparanode* second_parameter(tnode* chain) {
  return static_cast<tcallparanode*>(static_cast<tcallparanode*>(chain)->right);
}

// The reference to the header field of type `field_def` just before the
// data that `data` points to.
void header_field_reference(treference& reference, tdef* pointer_def, TRegister data,
                            tdef* field_def) {
  // The field ends where the data begins, so its offset is minus its own size: a 4-byte field lies
  // at -4. The size is cast to a signed type before the minus sign, so the offset is negative even
  // where byte_size is unsigned.
  current_high_level_generator->clear_reference_to_base(
      reference, pointer_def, data, -static_cast<int32_t>(field_def->byte_size()),
      treftemppos{no_temp_position}, field_def->natural_alignment(), tvolatilityset{});
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatch

void tcginlinenode::generate_code() {
  // The in-place slots rely on this: they never set a result of their own kind, so LOC_VOID is
  // what remains after them. Slots that yield a value overwrite the location once their operands
  // have been generated.
  clear_location(location, LOC_VOID, OS_NO);
  switch (inlinenumber) {
    case in_sizeof_x:
    case in_typeof_x:
      generate_sizeof_typeof();
      break;
    case in_length_x:
      generate_length();
      break;
    case in_pred_x:
    case in_succ_x:
      generate_pred_succ();
      break;
    case in_inc_x:
    case in_dec_x:
      generate_inc_dec();
      break;
    case in_and_assign_x_y:
    case in_or_assign_x_y:
    case in_xor_assign_x_y:
    case in_sar_assign_x_y:
    case in_shl_assign_x_y:
    case in_shr_assign_x_y:
    case in_rol_assign_x_y:
    case in_ror_assign_x_y:
      generate_op_assign();
      break;
    case in_neg_assign_x:
    case in_not_assign_x:
      generate_unary_assign();
      break;
    case in_typeinfo_x:
      generate_typeinfo();
      break;
    case in_include_x_y:
    case in_exclude_x_y:
      generate_include_exclude();
      break;
    case in_pi_real:
      generate_pi();
      break;
    case in_arctan_real:
      generate_arctan();
      break;
    case in_abs_real:
      generate_abs_real();
      break;
    case in_sqr_real:
      generate_sqr_real();
      break;
    case in_sqrt_real:
      generate_sqrt_real();
      break;
    case in_ln_real:
      generate_ln();
      break;
    case in_cos_real:
      generate_cos();
      break;
    case in_sin_real:
      generate_sin();
      break;
    case in_assigned_x:
      generate_assigned();
      break;
    case in_get_frame:
      generate_get_frame();
      break;
    case in_get_caller_frame:
      generate_get_caller_frame();
      break;
    case in_get_caller_addr:
      generate_get_caller_address();
      break;
    case in_prefetch_var:
      generate_prefetch();
      break;
    case in_round_real:
      generate_round();
      break;
    case in_trunc_real:
      generate_trunc();
      break;
    case in_int_real:
      generate_int_real();
      break;
    case in_abs_long:
      generate_abs_integer();
      break;
    case in_ror_x:
    case in_ror_x_y:
    case in_rol_x:
    case in_rol_x_y:
    case in_sar_x_y:
    case in_sar_x:
      generate_rotate_sar();
      break;
    case in_bsf_x:
    case in_bsr_x:
      generate_bit_scan();
      break;
    case in_new_x:
      generate_new();
      break;
    case in_setlength_x:
      generate_setlength();
      break;
    case in_box_x:
      generate_box();
      break;
    case in_popcnt_x:
      generate_popcount();
      break;
    case in_seg_x:
      generate_seg();
      break;
    case in_fma_single:
    case in_fma_double:
    case in_fma_extended:
    case in_fma_float128:
      generate_fused_multiply_add();
      break;
    case in_frac_real:
      generate_frac();
      break;
    case in_high_x:
      generate_high();
      break;
    case in_max_single:
    case in_max_double:
    case in_min_single:
    case in_min_double:
    case in_min_dword:
    case in_min_longint:
    case in_max_dword:
    case in_max_longint:
    case in_min_qword:
    case in_min_int64:
    case in_max_qword:
    case in_max_int64:
      generate_min_max();
      break;
    case in_unaligned_x:
    case in_aligned_x:
    case in_volatile_x:
      generate_memory_attribute();
      break;
    // A number without a case of its own ends in the virtual target slot, which is an internal
    // error unless a derived class overrides it.
    default:
      generate_target_builtin();
      break;
  }
}

// The result is the operand's own place, not a loaded value: the operand's location is copied and
// only the alignment or the access flags of the copy are changed. The later load or store through
// this location is what takes the attribute into account.
void tcginlinenode::generate_memory_attribute() {
  tnode* operand = operand_slot();
  generate_node_code(operand);
  duplicate_location(location, operand->location);
  switch (inlinenumber) {
    case in_unaligned_x:
      // A value that is not in memory has no address whose alignment could matter, so the user
      // gets a message and the location stays as it was.
      if (is_memory_location(location))
        location.mem_ref.align_bytes = 1;
      else
        emit_message(msg_parser_unaligned_is_useless_here);
      break;
    case in_aligned_x:
      if (is_memory_location(location))
        location.mem_ref.align_bytes = static_cast<uint8_t>(resultdef->natural_alignment());
      else
        emit_message(msg_parser_aligned_is_useless_here);
      break;
    // Volatile is the one number left, as generate_code sends only three here. Reads and writes
    // are both marked, because this node cannot tell which of them its user will do.
    default: {
      tvolatilityset both;
      both.include(vol_read);
      both.include(vol_write);
      // A bit-packed part keeps its memory reference inside sub_ref, so the flags must go to the
      // container there and not to mem_ref. A value in any other non-memory location passes
      // through unchanged and without a message.
      if (location.kind == LOC_SUBSETREF || location.kind == LOC_CSUBSETREF)
        location.sub_ref.container_ref.access_flags = both;
      else if (is_memory_location(location))
        location.mem_ref.access_flags = both;
      break;
    }
  }
}

// generate_inc_dec does its arithmetic in this type and converts a run-time amount to it, so an
// override changes the width of the whole operation. The step size is still taken from the
// variable's own type.
tdef* tcginlinenode::first_argument_def() { return left->resultdef; }

// ---------------------------------------------------------------------------
// The slots a target supplies

void tcginlinenode::generate_target_builtin() { report_internal_error(ie_cginl_target_builtin); }
void tcginlinenode::generate_sizeof_typeof() { report_internal_error(ie_cginl_sizeof_typeof); }
void tcginlinenode::generate_typeinfo() { report_internal_error(ie_cginl_typeinfo); }
void tcginlinenode::generate_pi() { report_internal_error(ie_cginl_pi); }
void tcginlinenode::generate_arctan() { report_internal_error(ie_cginl_arctan); }
void tcginlinenode::generate_abs_real() { report_internal_error(ie_cginl_abs_real); }
void tcginlinenode::generate_sqr_real() { report_internal_error(ie_cginl_sqr_real); }
void tcginlinenode::generate_sqrt_real() { report_internal_error(ie_cginl_sqrt_real); }
void tcginlinenode::generate_ln() { report_internal_error(ie_cginl_ln); }
void tcginlinenode::generate_cos() { report_internal_error(ie_cginl_cos); }
void tcginlinenode::generate_sin() { report_internal_error(ie_cginl_sin); }
void tcginlinenode::generate_assigned() { report_internal_error(ie_cginl_assigned); }
void tcginlinenode::generate_round() { report_internal_error(ie_cginl_round); }
void tcginlinenode::generate_trunc() { report_internal_error(ie_cginl_trunc); }
void tcginlinenode::generate_int_real() { report_internal_error(ie_cginl_int_real); }
void tcginlinenode::generate_new() { report_internal_error(ie_cginl_new); }
void tcginlinenode::generate_popcount() { report_internal_error(ie_cginl_popcount); }
void tcginlinenode::generate_fused_multiply_add() {
  report_internal_error(ie_cginl_fused_multiply_add);
}
void tcginlinenode::generate_frac() { report_internal_error(ie_cginl_frac); }
void tcginlinenode::generate_min_max() { report_internal_error(ie_cginl_min_max); }
void tcginlinenode::generate_setlength() {
  abstract_method_error("tcginlinenode.generate_setlength");
}
void tcginlinenode::generate_box() { abstract_method_error("tcginlinenode.generate_box"); }
void tcginlinenode::generate_seg() { abstract_method_error("tcginlinenode.generate_seg"); }

// ---------------------------------------------------------------------------
// Length and High

void tcginlinenode::generate_length() {
  // There are two ways through: a short string only has its location relabelled, while everything
  // else is a pointer that is tested for nil and then used to reach the header field.
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  generate_node_code(left);
  if (def_is_shortstring(left->resultdef)) {
    // The length byte at the start of the string.
    duplicate_location(location, left->location);
    // The string's address is also that of its length byte, so narrowing the location to one
    // unsigned byte is enough and no load is emitted here.
    location.value_size = OS_8;
    return;
  }
  // A pointer to the data, nil for an empty value.
  hlcg.make_location_a_register(list, left->location, left->resultdef, left->resultdef, false);
  TAsmLabel* done = nullptr;
  current_asm_data->new_jump_label(done);
  // The test has to come before the load, as the header field of a nil pointer would lie at a
  // negative address.
  hlcg.compare_constant_with_register_and_jump(list, left->resultdef, OC_EQ, 0,
                                               left->location.reg, done);
  // The field's type decides both its offset and how much is read: a widestring has an unsigned
  // field of type ulong_def, the other types a signed one of pointer size.
  const bool wide = def_is_widestring(left->resultdef);
  tdef* field_def = wide ? ulong_def : ptr_sint_def;
  treference field;
  header_field_reference(field, left->resultdef, left->location.reg, field_def);
  // The result reuses the pointer's register in the width of the result type. A new register would
  // have no value on the nil path, where the load is skipped. After the load the pointer itself is
  // gone.
  const TRegister result =
      current_code_generator->resize_register(list, left->location.reg, size_class_of_def(resultdef));
  // For five characters a widestring holds 10, and 10 shr 1 is 5. For five elements a dynamic
  // array holds 4, and 4 + 1 is 5. For other types the loaded value is already the length.
  hlcg.load_memory_to_register(list, field_def, resultdef, field, result);
  // A widestring keeps twice the length, a dynamic array the length minus
  // one.
  if (wide)
    hlcg.apply_op_constant_to_register(list, OP_SHR, resultdef, 1, result);
  else if (def_is_dynamic_array(left->resultdef))
    hlcg.apply_op_constant_to_register(list, OP_ADD, resultdef, 1, result);
  // The label stands after the adjustment as well as the load. If nil ran through the adjustment,
  // an empty dynamic array would get length 0 + 1 = 1.
  current_code_generator->emit_label(list, done);
  // Nil reaches the label with the register still 0.
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = result;
}

void tcginlinenode::generate_high() {
  // Other operands are rejected before any code is emitted, because the code below takes the
  // header field as the highest index, which holds only for dynamic arrays.
  if (!def_is_dynamic_array(left->resultdef)) report_internal_error(ie_cginl_high_kind);
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  generate_node_code(left);
  hlcg.make_location_a_register(list, left->location, left->resultdef, left->resultdef, false);
  // Two labels are needed here, where generate_length needs one, because nil takes its own
  // correction and the loaded field takes none.
  TAsmLabel* nil_array = nullptr;
  TAsmLabel* done = nullptr;
  current_asm_data->new_jump_label(nil_array);
  current_asm_data->new_jump_label(done);
  hlcg.compare_constant_with_register_and_jump(list, left->resultdef, OC_EQ, 0,
                                               left->location.reg, nil_array);
  treference field;
  header_field_reference(field, left->resultdef, left->location.reg, ptr_sint_def);
  // As in generate_length, the result shares the pointer's register, so the nil path can compute
  // its answer from the 0 already there.
  const TRegister result =
      current_code_generator->resize_register(list, left->location.reg, size_class_of_def(resultdef));
  hlcg.load_memory_to_register(list, ptr_sint_def, resultdef, field, result);
  // The field is already the highest index, 4 for five elements. Without this jump it would fall
  // into the nil path's subtraction and come out as 3.
  hlcg.jump_to_label(list, done);
  // Nil: the register holds 0, and High is -1.
  current_code_generator->emit_label(list, nil_array);
  hlcg.apply_op_constant_to_register(list, OP_SUB, resultdef, 1, result);
  current_code_generator->emit_label(list, done);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = result;
}

// ---------------------------------------------------------------------------
// Pred, Succ, Inc, Dec and the in-place operators

void tcginlinenode::generate_pred_succ() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  generate_node_code(left);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  if (!is_register_location(left->location))
    hlcg.make_location_a_register(list, left->location, left->resultdef, left->resultdef, false);
  // The result gets a register of its own, so the operand keeps its value: its register may be the
  // one a variable lives in, and Succ(x) must not change x.
  location.reg = hlcg.new_register_of_def_kind(list, resultdef);
  hlcg.apply_op_constant_register_into_register(list, inlinenumber == in_pred_x ? OP_SUB : OP_ADD,
                                                resultdef, 1, left->location.reg, location.reg);
}

void tcginlinenode::generate_inc_dec() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // Here the variable comes first in the chain and the amount second; a missing second node means
  // a step of one unit.
  tnode* variable = first_argument(left);
  tcallparanode* second = second_parameter(left);
  tnode* amount = second != nullptr ? second->left : nullptr;
  tdef* variable_def = first_argument_def();

  // The amount's code is emitted before the variable's, so a call inside the amount has run by the
  // time the variable's address is computed.
  if (amount != nullptr) generate_node_code(amount);
  generate_node_code(variable);

  // The step of one unit of the variable.
  tdef* type = variable->resultdef;
  // Ordinals and enumerations move by 1, and so does an untyped pointer. A typed pointer moves by
  // the size of what it points to, so for a pointer to 4-byte elements the step is 4.
  Tconstexprint step(int64_t{1});
  if (type->kind == pointerdef) {
    tdef* pointed = static_cast<tpointerdef*>(type)->pointed_def;
    if (!def_is_void(pointed)) step = Tconstexprint(static_cast<int64_t>(pointed->byte_size()));
  } else if (type->kind != orddef && type->kind != enumdef) {
    report_internal_error(ie_cginl_inc_dec_kind);
  }

  bool constant_mode = true;
  if (amount == nullptr) {
    // Inc(x): one step.
  } else if (is_integer_constant(amount)) {
    // The scaling is done at compile time: Inc(p, 3) on a pointer to 8-byte records becomes one
    // addition of 8 * 3 = 24.
    step = constexpr_mul(step, ordinal_value_of(amount));
  } else if (is_pointer_or_nil_constant(amount)) {
    // nil is 0.
    const uint32_t value =
        amount->nodetype == pointerconstn ? static_cast<tpointerconstnode*>(amount)->value : 0;
    // A pointer constant is scaled by the step just like an integer. With nil the product is 0, so
    // the variable keeps its value.
    step = constexpr_mul(step, Tconstexprint(static_cast<int64_t>(value)));
  } else {
    constant_mode = false;
    // An amount known only at run time can be applied from where it is if it needs no scaling,
    // already has the variable's type and sits in a register or in memory. If any of these fails,
    // it is first brought into a register.
    const bool unit_step = step.svalue() <= 1;
    const tlocation& where = amount->location;
    const bool usable_in_place = (is_register_location(where) || is_memory_location(where)) &&
                                 unit_step && types_are_equal(amount->resultdef, variable_def);
    if (!usable_in_place) {
      // The amount is converted to the variable's type before it is scaled, so the product is
      // computed in the width of the variable. For a pointer to 8-byte records and an amount of 3,
      // the register ends up holding 24.
      hlcg.make_location_a_register(list, amount->location, amount->resultdef, variable_def,
                                    unit_step);
      if (!unit_step)
        hlcg.apply_op_constant_to_register(list, OP_IMUL, variable_def, step.svalue(),
                                           amount->location.reg);
    }
  }

  const topcg operation = operation_of(inlinenumber);
  if (constant_mode) {
    // In this mode step is the complete amount, scaling included, so the amount node's location is
    // not needed.
    hlcg.apply_op_constant_to_location(list, operation, variable_def,
                                       static_cast<int64_t>(step.value), variable->location);
  } else if (is_register_location(amount->location)) {
    hlcg.apply_op_register_to_location(list, operation, variable_def, amount->location.reg,
                                       variable->location);
  } else if (is_memory_location(amount->location)) {
    hlcg.apply_op_memory_to_location(list, operation, variable_def, amount->location.mem_ref,
                                     variable->location);
  } else {
    // The block above leaves a run-time amount in a register or in memory, so another kind of
    // location here means that the load did not do what this method counts on.
    report_internal_error(ie_cginl_inc_dec_amount_location);
  }

  // The first pass makes a checked Inc or Dec of a non-pointer an
  // assignment.
  if (type->kind != pointerdef &&
      (active_settings.local_switch_set.contains(cs_check_overflow) ||
       active_settings.local_switch_set.contains(cs_check_range)))
    report_internal_error(ie_cginl_inc_dec_checked);
}

namespace {

// A Byte or Word rotated in place.  A 32-bit rotation would bring the bits
// that leave the value's top back in above it instead of at its bottom, so
// the value is first repeated over the whole 32 bits (multiplied by
// $01010101 or $00010001): every 32-bit rotation of that pattern, by any
// count, has the narrow rotation in its low bits, which the store keeps.
void narrow_rotate_assign(topcg operation, tdef* operation_def, tnode* count, tnode* variable) {
  // For example, $81 rotated left by 1 as a Byte: the pattern $81818181 becomes $03030303, whose
  // low byte $03 is the 8-bit result.
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  const bool is_byte = operation_def->byte_size() == 1;
  // The work is done in a new register, so the variable changes only through the final store.
  const TRegister wide = hlcg.new_int_register(list, ulong_def);
  hlcg.load_location_to_register(list, operation_def, ulong_def, variable->location, wide);
  // A signed value arrives sign-extended: only its own bits are repeated.
  if (def_is_signed(operation_def))
    hlcg.apply_op_constant_to_register(list, OP_AND, ulong_def, is_byte ? 0xFF : 0xFFFF, wide);
  // Without the mask above, a signed $81 would enter as $FFFFFF81 and the product would be
  // $80808081. Rotating that left by 8 gives a low byte of $80, although a full turn must give $81
  // back.
  hlcg.apply_op_constant_to_register(list, OP_MUL, ulong_def,
                                     is_byte ? 0x01010101 : 0x00010001, wide);
  if (is_integer_constant(count)) {
    // Dropping multiples of 32 does not change the result, since 32 is a whole number of turns for
    // both 8 and 16 bits. A count of 35 becomes 3.
    const int64_t amount = static_cast<int64_t>(ordinal_value_of(count).value) & 31;
    hlcg.apply_op_constant_to_register(list, operation, ulong_def, amount, wide);
  } else {
    // A run-time count needs no mask, as WebAssembly's 32-bit rotates take the count modulo 32
    // themselves.
    hlcg.make_location_a_register(list, count->location, count->resultdef, ulong_def, true);
    hlcg.apply_op_register_to_register(list, operation, ulong_def, count->location.reg, wide);
  }
  hlcg.store_register_to_location(list, ulong_def, operation_def, wide, variable->location);
}

}  // namespace

void tcginlinenode::generate_op_assign() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The order is the reverse of Inc and Dec: the value or count is the first parameter and the
  // variable to change is the second.
  tnode* value = first_argument(left);
  tcallparanode* second = second_parameter(left);
  tnode* variable = second->left;
  // The type comes from the parameter node and not from the variable node. It sets the width for
  // the narrow rotate test, the count mask and the operation itself.
  tdef* operation_def = second->resultdef;
  // This depends on the numbering of the built-ins: and, or and xor must lie below
  // in_sar_assign_x_y, and the shifts and rotates at or above it. A number added on the wrong side
  // would have its value masked, or its count left unmasked.
  const bool is_shift = inlinenumber >= in_sar_assign_x_y;

  generate_node_code(value);
  generate_node_code(variable);
  const topcg operation = operation_of(inlinenumber);
  // Only rotates need the detour for narrow types, since their bits re-enter at the other end.
  // Narrow shifts go on below with the other operators.
  if ((operation == OP_ROL || operation == OP_ROR) && operation_def->byte_size() < 4) {
    narrow_rotate_assign(operation, operation_def, value, variable);
    return;
  }
  if (is_integer_constant(value)) {
    Tconstexprint count = ordinal_value_of(value);
    if (is_shift) {
      const TCgSize size = size_class_of_def(operation_def);
      // A constant 35 becomes 3 for a 32-bit variable and stays 35 for a 64-bit one. Narrower
      // variables also use 31, so shifting a Byte by 9 is not turned into a shift by 1. The values
      // of and, or and xor are full operands and must not be masked.
      const int64_t mask = size == OS_64 || size == OS_S64 ? 63 : 31;
      count = constexpr_and(count, Tconstexprint(mask));
    }
    hlcg.apply_op_constant_to_location(list, operation, operation_def,
                                       static_cast<int64_t>(count.value), variable->location);
  } else {
    // A count in a register is used as it is, but in the width of a 64-bit
    // operation: the machine shifts and rotates a value by a count of its
    // own width.
    tdef* count_def = is_shift && operation_def->byte_size() < 8 ? value->resultdef : operation_def;
    // For and, or and xor the value is converted to the operation's type, so both operands have
    // the same width.
    hlcg.make_location_a_register(list, value->location, value->resultdef, count_def, true);
    hlcg.apply_op_register_to_location(list, operation, operation_def, value->location.reg,
                                       variable->location);
  }
}

void tcginlinenode::generate_unary_assign() {
  generate_node_code(left);
  clear_location(location, LOC_VOID, OS_NO);
  // The operand's location is both source and destination, so its address is computed only once.
  current_high_level_generator->apply_unary_op_to_location(
      code_list(), operation_of(inlinenumber), left->resultdef, left->location);
}

// ---------------------------------------------------------------------------
// Include and Exclude

void tcginlinenode::generate_include_exclude() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tnode* set = first_argument(left);
  tnode* element = second_parameter(left)->left;
  const bool include = inlinenumber == in_include_x_y;
  // Bit 0 of the set stands for the element set_base. With a base of 8, the element 10 is bit 10 -
  // 8 = 2.
  const int64_t base = static_cast<tsetdef*>(set->resultdef)->set_base;

  generate_node_code(set);
  generate_node_code(element);
  // With a constant element the bit index is worked out at compile time, and no subtraction is
  // emitted.
  if (element->location.kind == LOC_CONSTANT) {
    hlcg.set_or_clear_bit_constant_index_in_location(
        list, include, set->resultdef, element->location.const_value - base, set->location);
  } else {
    // The element is widened to ulong_def before the base is taken off, so the index is computed
    // in the same type in which the bit operation receives it.
    hlcg.make_location_a_register(list, element->location, element->resultdef, ulong_def, true);
    subtract_constant_from_register_location(list, ulong_def, element->location, base);
    hlcg.set_or_clear_bit_register_index_in_location(list, include, ulong_def, set->resultdef,
                                                     element->location.reg, set->location);
  }
}

// ---------------------------------------------------------------------------
// Abs, rotates and bit scans

void tcginlinenode::generate_abs_integer() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* def = left->resultdef;
  generate_node_code(left);
  hlcg.make_location_a_register(list, left->location, def, def, false);
  // The copy supplies the kind and size of the location. Its register is then replaced by a new
  // one, so the operand's register keeps its value.
  duplicate_location(location, left->location);
  location.reg = hlcg.new_int_register(list, def);
  const TRegister sign = hlcg.new_int_register(list, def);
  const TRegister flipped = hlcg.new_int_register(list, def);
  // sign := x sar (bits - 1) is 0 or -1; (x xor sign) - sign is |x|.
  hlcg.apply_op_constant_register_into_register(list, OP_SAR, def,
                                                8 * static_cast<int64_t>(def->byte_size()) - 1,
                                                left->location.reg, sign);
  // With x = -5, sign is -1, -5 xor -1 is 4, and 4 - (-1) is 5. With x = 5, sign is 0 and both
  // steps leave 5 as it is.
  hlcg.apply_op_registers_into_register(list, OP_XOR, def, sign, left->location.reg, flipped);
  // Only the lowest value of the type has no positive counterpart. For 32 bits, flipped is then
  // 2147483647, and subtracting -1 goes beyond the range. The checked subtraction records this in
  // overflow, which the check emitted after it reads.
  if (active_settings.local_switch_set.contains(cs_check_overflow)) {
    tlocation overflow;
    hlcg.apply_op_registers_into_register_checked(list, OP_SUB, resultdef, sign, flipped,
                                                  location.reg, true, overflow);
    hlcg.emit_overflow_check_at(list, location, resultdef, overflow);
  } else {
    // The first register is subtracted from the second, so this is flipped - sign; exchanging the
    // two would negate the result.
    hlcg.apply_op_registers_into_register(list, OP_SUB, resultdef, sign, flipped, location.reg);
  }
}

void tcginlinenode::generate_rotate_sar() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tnode* value = left;
  tnode* count = nullptr;
  // A chain of two parameters carries the count first and the value second. Otherwise left is the
  // value itself, and count stays null, which stands for a count of one.
  if (left->nodetype == callparan && static_cast<tcallparanode*>(left)->right != nullptr) {
    count = first_argument(left);
    value = second_parameter(left)->left;
    generate_node_code(count);
  }
  generate_node_code(value);

  topcg operation = OP_NONE;
  switch (inlinenumber) {
    case in_ror_x:
    case in_ror_x_y:
      operation = OP_ROR;
      break;
    case in_rol_x:
    case in_rol_x_y:
      operation = OP_ROL;
      break;
    case in_sar_x_y:
    case in_sar_x:
      operation = OP_SAR;
      break;
    default:
      // The dispatch sends only the six numbers above here, so this catches a new number that was
      // added there but not given an operation here.
      report_internal_error(ie_cginl_rotate_number);
  }

  if (!is_register_location(value->location))
    hlcg.make_location_a_register(list, value->location, value->resultdef, resultdef, true);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  // The result has its own register, so rotating a variable held in a register does not alter that
  // variable.
  location.reg = hlcg.new_int_register(list, resultdef);
  if (count == nullptr) {
    hlcg.apply_op_constant_register_into_register(list, operation, resultdef, 1,
                                                  value->location.reg, location.reg);
  } else if (count->nodetype == ordconstn) {
    // The count is taken modulo the width.
    const int64_t width_mask = 8 * static_cast<int64_t>(resultdef->byte_size()) - 1;
    const int64_t amount = static_cast<int64_t>(ordinal_value_of(count).value) & width_mask;
    hlcg.apply_op_constant_register_into_register(list, operation, resultdef, amount,
                                                  value->location.reg, location.reg);
  } else {
    // The count is brought to the result's type even if it is already in a register, because both
    // register operands must have the width of the operation.
    if (!is_register_location(count->location) || !types_are_equal(count->resultdef, resultdef))
      hlcg.make_location_a_register(list, count->location, count->resultdef, resultdef, true);
    hlcg.apply_op_registers_into_register(list, operation, resultdef, count->location.reg,
                                          value->location.reg, location.reg);
  }
}

void tcginlinenode::generate_bit_scan() {
  TAsmList* list = code_list();
  generate_node_code(left);
  // The operand is scanned as an unsigned value of its own width, so copies of a sign bit do not
  // count as set bits. For the 8-bit value $80 the highest set bit is 7, not 31.
  const TCgSize source_size = unsigned_operand_size[left->location.value_size];
  if (!is_register_location(left->location))
    current_high_level_generator->make_location_a_register(
        list, left->location, left->resultdef, int_type_for_size_class(source_size), true);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = current_code_generator->new_int_register(list, location.value_size);
  // The second argument chooses between the highest bit, for in_bsr_x, and the lowest. Zero has no
  // set bit to find, so the scan is also told whether the operand is known to be nonzero.
  current_code_generator->bit_scan_register(list, inlinenumber == in_bsr_x, is_known_nonzero(left),
                                            source_size, location.value_size, left->location.reg,
                                            location.reg);
}

// ---------------------------------------------------------------------------
// Frames and Prefetch

void tcginlinenode::generate_get_frame() {
  // The location names the frame pointer register itself, so no copy is made and no instruction is
  // emitted.
  clear_location(location, LOC_CREGISTER, OS_32);
  location.reg = current_procinfo->frame_pointer;
}

void tcginlinenode::generate_get_caller_frame() {
  bool frame_register = false;
  if (left != nullptr) {
    generate_node_code(left);
    // Whether the operand is a constant decides the outcome, not which constant it is. Any other
    // operand is still generated for its side effects, then its temporary is released and the
    // result is nil.
    if (left->location.kind == LOC_CONSTANT)
      frame_register = true;
    else
      release_location_temp(code_list(), left->location);
  } else {
    // Without an operand, the choice depends on whether the current routine uses the local stack
    // pointer as its frame pointer.
    frame_register = current_procinfo->frame_pointer == NR_LOCAL_STACK_POINTER_REG;
  }
  if (frame_register) {
    clear_location(location, LOC_CREGISTER, OS_32);
    location.reg = NR_FRAME_POINTER_REG;
    return;
  }
  // The word at a frame address would be the caller's frame, but
  // WebAssembly keeps no frame chain in linear memory: nil.
  clear_location(location, LOC_CONSTANT, OS_32);
  location.const_value = 0;
}

void tcginlinenode::generate_get_caller_address() {
  // Return addresses live on WebAssembly's own stack, never in linear
  // memory: nil.
  clear_location(location, LOC_CONSTANT, OS_32);
  // No code is generated for an operand here, unlike in generate_get_caller_frame.
  location.const_value = 0;
}

// A prefetch is only a hint, so leaving it out does not change what the program computes. The
// empty slot also keeps the number away from generate_target_builtin, where it would be an
// internal error.
void tcginlinenode::generate_prefetch() {}

// A derived class has to override this as well, or its blank nodes would be plain tcginlinenode
// objects without its slots.
tnode* tcginlinenode::create_blank() const { return new tcginlinenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcginlinenode, tinlinenodeclass> tcginlinenode_class;

// Only the address is stored, and the class object lives as long as the program. A later
// assignment to tinlinenode_impl replaces this one, so a class meant to take its place must be
// installed after this call.
void init_ncginl() { tinlinenode_impl = &tcginlinenode_class; }
