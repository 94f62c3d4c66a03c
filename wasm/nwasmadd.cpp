// The WebAssembly code of the binary operators.

#include "wasm/nwasmadd.h"

#include <utility>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/npass.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"
#include "wasm/wasmtypes.h"

// Checks the operands of a binary operator, settles where the result is expected, and then emits
// WebAssembly stack code for it. The type check turns away built-in operators on references before
// any code is made. The generators evaluate both operands first, except short-circuit `and` and
// `or`, then push them in an order that depends on nf_swapped, combine them and pop the value into
// a register. Where an instruction is emitted directly, the method adjusts the tracked stack
// height itself, so the two must be changed together.
tnode* twasmaddnode::create_blank() const { return new twasmaddnode(ctor_node_blank{}); }

tnode* twasmaddnode::check_types() {
  // Without both operands there are no result types to inspect, so the inherited check takes over
  // before anything below dereferences them.
  if (left == nullptr || right == nullptr) return tcgaddnode::check_types();
  // Both operands are checked first because the reference tests below read their resultdef.
  run_type_check(left);
  run_type_check(right);
  if (error_already_shown) return tcgaddnode::check_types();
  if (!def_is_wasm_reference_type(left->resultdef) && !def_is_wasm_reference_type(right->resultdef))
    return tcgaddnode::check_types();
  // The only test of a reference is whether it is null.
  if ((nodetype == equaln || nodetype == unequaln) &&
      (left->nodetype == niln || right->nodetype == niln)) {
    // The reference first, so that nil takes its type (equality does not
    // depend on the order).
    if (left->nodetype == niln) std::swap(left, right);
    // For example, `nil = r` arrives here as `r = nil`, and `r = s` with two references does not
    // get here at all.
    return tcgaddnode::check_types();
  }
  // An operator routine declared for the operands is called; every
  // operator built into the language is refused.
  tnode* self = this;
  // The lookup runs in check-only mode, and the inherited check then deals with the operator as
  // usual.
  if (find_binary_operator_overload(self, toverload_check_flags{ocf_check_only}))
    return tcgaddnode::check_types();
  emit_message_guarded_3args(msg_parser_operator_is_not_overloaded_error_3284,
                             left->resultdef->display_name(), operator_text_of_node_kind(nodetype),
                             right->resultdef->display_name());
  return nullptr;
}

tnode* twasmaddnode::first_pass() {
  // The location is adjusted only if the inherited pass returns no replacement, since otherwise
  // another node takes the place of this one.
  tnode* replacement = tcgaddnode::first_pass();
  if (replacement == nullptr && (expectloc == LOC_JUMP || expectloc == LOC_FLAGS))
    expectloc = LOC_REGISTER;
  return replacement;
}

void twasmaddnode::generate_operands() { tcgaddnode::generate_operands(); }

// ---------------------------------------------------------------------------
// Floating point

void twasmaddnode::generate_float_arithmetic() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_operands();
  clear_location(location, LOC_FPUREGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_float_register(list, resultdef);
  // The result has the type of the operands here, so the size just stored in location picks
  // between the f32 and f64 instructions.
  const bool is_f64 = location.value_size == OS_F64;
  TAsmOp op = A_None;
  bool exchangeable = false;
  switch (nodetype) {
    case addn: op = is_f64 ? a_f64_add : a_f32_add; exchangeable = true; break;
    case muln: op = is_f64 ? a_f64_mul : a_f32_mul; exchangeable = true; break;
    case subn: op = is_f64 ? a_f64_sub : a_f32_sub; break;
    case slashn: op = is_f64 ? a_f64_div : a_f32_div; break;
    default: report_internal_error(ie_wasmadd_float_kind);
  }
  // Addition and multiplication give the same result in either order, so nf_swapped can be ignored
  // for them. Subtraction and division cannot: for 7.0 - 2.0 held as left = 2.0 and right = 7.0,
  // the exchange pushes 7.0 and then 2.0, giving 5.0 instead of -5.0.
  if (exchangeable) {
    if (is_float_register_kind(left->location.kind) && is_float_register_kind(right->location.kind))
      swap_operands();
  } else if (flags.contains(nf_swapped)) {
    // The operands go on the stack in the order of the source.
    swap_operands();
  }
  hlcg.push_location(list, left->resultdef, left->location);
  hlcg.push_location(list, right->resultdef, right->location);
  emit(list, op);
  // The instruction took two values and left one, so the tracked height falls by one before the
  // pop accounts for the last.
  hlcg.stack_height_down(list, 1);
  hlcg.pop_to_register(list, resultdef, location.reg);
}

void twasmaddnode::generate_float_comparison() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_operands();
  // The width comes from the left operand, since the result is a boolean and says nothing about
  // it. It is read after generate_operands, which fills in the location.
  const bool is_f64 = left->location.value_size == OS_F64;
  TAsmOp op = A_None;
  bool exchangeable = false;
  // Each operator has its own instruction rather than the negation of another. With a NaN operand
  // the ordered tests and eq yield 0 while ne yields 1, so `a >= b` must not be rewritten as not
  // (a < b).
  switch (nodetype) {
    case ltn: op = is_f64 ? a_f64_lt : a_f32_lt; break;
    case lten: op = is_f64 ? a_f64_le : a_f32_le; break;
    case gtn: op = is_f64 ? a_f64_gt : a_f32_gt; break;
    case gten: op = is_f64 ? a_f64_ge : a_f32_ge; break;
    case equaln: op = is_f64 ? a_f64_eq : a_f32_eq; exchangeable = true; break;
    case unequaln: op = is_f64 ? a_f64_ne : a_f32_ne; exchangeable = true; break;
    default: report_internal_error(ie_wasmadd_float_kind);
  }
  if (exchangeable) {
    if (is_float_register_kind(left->location.kind) && is_float_register_kind(right->location.kind))
      swap_operands();
  } else if (flags.contains(nf_swapped)) {
    swap_operands();
  }
  hlcg.push_location(list, left->resultdef, left->location);
  hlcg.push_location(list, right->resultdef, right->location);
  emit(list, op);
  hlcg.stack_height_down(list, 1);
  result_in_new_register();
  hlcg.pop_to_location(list, resultdef, location);
}

// ---------------------------------------------------------------------------
// Integer comparisons

void twasmaddnode::generate_integer_comparison(bool is_unsigned) {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_operands();
  // This exchange has to precede the test of nf_swapped below, so that the condition matches the
  // final order of the operands.
  if (is_register_kind(left->location.kind) && is_register_kind(right->location.kind))
    swap_operands();
  // Signedness matters for the ordering: the 32-bit pattern FFFFFFFF is below 1 when signed but
  // above it when unsigned. As an example of mirroring, `3 < x` held as left = x and right = 3 is
  // tested as x > 3.
  TOpCmp condition = comparison_condition(is_unsigned);
  // Exchanged operands are compared under the mirrored condition.
  if (flags.contains(nf_swapped)) condition = swapped_comparison(condition);

  tdef* def = left->resultdef;
  if (is_register_kind(left->location.kind)) {
    hlcg.compare_register_with_location(list, def, condition, right->location, left->location.reg);
  } else {
    switch (right->location.kind) {
      case LOC_CONSTANT:
        hlcg.compare_location_with_constant(list, def, condition, right->location.const_value,
                                            left->location);
        break;
      case LOC_REGISTER:
      case LOC_CREGISTER:
        hlcg.compare_location_with_register(list, def, condition, right->location.reg,
                                            left->location);
        break;
      case LOC_REFERENCE:
      case LOC_CREFERENCE:
        hlcg.compare_memory_with_location(list, def, condition, right->location.mem_ref,
                                          left->location);
        break;
      default:
        // A right operand of another kind is first loaded into a register with its type unchanged,
        // after which the register form applies.
        hlcg.make_location_a_register(list, right->location, right->resultdef, right->resultdef,
                                      false);
        hlcg.compare_location_with_register(list, def, condition, right->location.reg,
                                            left->location);
    }
  }
  result_in_new_register();
  hlcg.pop_to_location(list, resultdef, location);
}

// Unsigned, so that a True stored with all bits set still orders above False instead of counting
// as -1.
void twasmaddnode::generate_boolean_comparison() { generate_integer_comparison(true); }

void twasmaddnode::generate_64bit_comparison() {
  // The left operand's type alone decides the signedness, and it is also the type in which both
  // operands are compared.
  generate_integer_comparison(!def_is_signed(left->resultdef));
}

void twasmaddnode::generate_ordinal_comparison() {
  generate_integer_comparison(!def_is_signed(left->resultdef));
}

// ---------------------------------------------------------------------------
// Small sets

void twasmaddnode::generate_set_comparison() {
  switch (nodetype) {
    case lten:
    case gten: {
      TAsmList* list = code_list();
      thlcgwasm& hlcg = wasm_hlcg();
      generate_operands();
      // Always the test whether left is a subset of right.
      const bool swapped = flags.contains(nf_swapped);
      // `a >= b` asks whether b is a subset of a. Unswapped, left is a and must be exchanged;
      // swapped, left is already b. For `a <= b` the two cases are reversed.
      if ((nodetype == gten && !swapped) || (nodetype == lten && swapped)) swap_operands();
      // With left = 0101 and right = 0111 the AND gives 0101, equal to left, so the result is
      // true. With right = 0011 it gives 0001 and the result is false. An empty left set always
      // passes. The left operand is pushed twice, so its location must still be readable after the
      // AND.
      hlcg.push_location(list, right->resultdef, right->location);
      hlcg.push_location(list, left->resultdef, left->location);
      hlcg.apply_op_on_stack(list, OP_AND, resultdef);
      hlcg.push_location(list, left->resultdef, left->location);
      hlcg.emit_comparison_on_stack(list, resultdef, OC_EQ);
      result_in_new_register();
      hlcg.pop_to_location(list, resultdef, location);
      break;
    }
    case equaln:
    case unequaln:
      // Equality depends only on the bits, so the unsigned form serves here.
      generate_integer_comparison(true);
      break;
    default:
      report_internal_error(ie_wasmadd_set_comparison_kind);
  }
}

// ---------------------------------------------------------------------------
// Booleans and 64-bit arithmetic

void twasmaddnode::generate_boolean_operation() {
  // anf_short_bool forces short-circuit evaluation even when full evaluation is switched on.
  // Operators other than `and` and `or` always take the inherited path.
  const bool short_circuit =
      (nodetype == orn || nodetype == andn) &&
      (!active_settings.local_switch_set.contains(cs_full_boolean_eval) ||
       addnodeflags.contains(anf_short_bool));
  if (!short_circuit) {
    tcgaddnode::generate_boolean_operation();
    return;
  }
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  // Only the left operand is generated here, because generate_operands would run the right one
  // unconditionally.
  generate_node_code(left);
  tdef* left_def = left->resultdef;
  const bool wide = def_is_64bit_ordinal(left_def);
  hlcg.push_location(list, left_def, left->location);
  // A WebAssembly `if` takes an i32 condition, so a 64-bit boolean is first reduced to one by
  // comparing it with zero.
  if (wide) {
    hlcg.push_constant(list, left_def, 0, R_INTREGISTER);
    emit(list, a_i64_ne);
    hlcg.stack_height_down(list, 1);
  }
  // The block's result type follows the left operand, and both branches must leave exactly one
  // value of that type.
  emit_if_with_result(list, wide ? wbt_i64 : wbt_i32);
  hlcg.stack_height_down(list, 1);

  // The right operand runs only where the left one does not decide.
  const tflowcontrol saved_flow = flow_control_state;
  flow_control_state.include(fc_inflowcontrol);
  // The conversion brings the right operand to the type declared for the block, which may differ
  // from its own.
  auto push_right = [&]() {
    generate_node_code(right);
    hlcg.push_location(list, right->resultdef, right->location);
    hlcg.convert_stack_top(list, right->resultdef, left_def);
  };
  const TAsmOp constant = wide ? a_i64_const : a_i32_const;
  if (nodetype == orn) {
    list->append_item(taicpu::create_with_constant(constant, 1));
    hlcg.stack_height_up(list, 1);
    emit(list, a_else);
    // Only one branch runs, so the value of the first is taken off the count before the second
    // adds its own. Without this the height after the block would be one too high.
    hlcg.stack_height_down(list, 1);
    push_right();
  } else {
    push_right();
    emit(list, a_else);
    hlcg.stack_height_down(list, 1);
    list->append_item(taicpu::create_with_constant(constant, 0));
    hlcg.stack_height_up(list, 1);
  }
  // Flow-control flags raised while generating the right operand are kept, but fc_inflowcontrol
  // survives only if it was already set before this node.
  tflowcontrol inside = flow_control_state;
  inside.exclude(fc_inflowcontrol);
  flow_control_state = inside + saved_flow;

  emit(list, a_end_if);
  result_in_new_register();
  hlcg.pop_to_location(list, resultdef, location);
}

void twasmaddnode::generate_64bit_arithmetic() { dispatch_ordinal_operation(); }

// ---------------------------------------------------------------------------
// Class objects

const TClassOf<twasmaddnode, taddnodeclass> twasmaddnode_class;
