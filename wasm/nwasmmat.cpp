// The WebAssembly code of div and mod, shifts, boolean not and negation.

#include "wasm/nwasmmat.h"

#include <string_view>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"
#include "wasm/wasmtypes.h"

namespace {

// Whether the location is a constant whose value, in the operation's
// width, is not `value`.
bool is_constant_other_than(const tlocation& location, bool wide, int64_t value) {
  if (location.kind != LOC_CONSTANT) return false;
  const int64_t constant =
      wide ? location.const_value : static_cast<int32_t>(static_cast<uint32_t>(location.const_value));
  return constant != value;
}

bool overflow_checking() {
  return active_settings.local_switch_set.contains(cs_check_overflow);
}

// The bounds of an ordinal type as 64-bit values (an unsigned 64-bit
// bound keeps its bits).
int64_t low_bound_of(const tdef* def) {
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(def, low, high);
  return static_cast<int64_t>(low.value);
}
int64_t high_bound_of(const tdef* def) {
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(def, low, high);
  return static_cast<int64_t>(high.value);
}

// `block`, the branch past the call when `test` answers, the call of
// "zek_overflow" and the pending-exception branch, the label, `end_block`.
// `test` emits a compare-and-branch to the label it is given.
template <typename Test>
void call_overflow_unless(TAsmList* list, Test test) {
  thlcgwasm& hlcg = wasm_hlcg();
  TAsmLabel* no_overflow = nullptr;
  current_asm_data->new_jump_label(no_overflow);
  emit(list, a_block);
  test(no_overflow);
  hlcg.call_error_routine(list, "zek_overflow");
  current_code_generator->emit_label(list, no_overflow);
  emit(list, a_end_block);
}

}  // namespace

// ---------------------------------------------------------------------------
// Div and mod

tnode* twasmmoddivnode::create_blank() const { return new twasmmoddivnode(ctor_node_blank{}); }

void twasmmoddivnode::generate_code() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_node_code(left);
  if (error_already_shown) return;
  generate_node_code(right);
  if (error_already_shown) return;

  clear_location(location, LOC_REGISTER, left->location.value_size);
  location.reg = hlcg.new_int_register(list, resultdef);
  const bool is_signed = def_is_signed(resultdef);
  const bool wide = right->resultdef->byte_size() == 8;

  // A divisor that may be 0 is tested first: the instructions trap on it,
  // and the program is to end with runtime error 200 instead (raised as an
  // exception where exceptions are caught).
  if (!is_constant_other_than(right->location, wide, 0)) {
    hlcg.push_location(list, right->resultdef, right->location);
    emit(list, wide ? a_i64_eqz : a_i32_eqz);
    hlcg.call_error_routine_if(list, "zek_divbyzero");
  }

  if (nodetype == divn) {
    // The only division that overflows, the lowest value by -1, traps in
    // the instruction: the check must come first.  The dividend plus the
    // highest value is -1 exactly for the lowest dividend, and anded with
    // the divisor it stays -1 exactly when the divisor is -1 too.
    const bool may_be_minus_one = is_signed && !is_constant_other_than(right->location, wide, -1);
    if (overflow_checking() && is_signed) {
      const TRegister test = hlcg.new_int_register(list, resultdef);
      hlcg.make_location_a_register(list, left->location, left->resultdef, resultdef, false);
      hlcg.apply_op_constant_register_into_register(list, OP_ADD, resultdef,
                                                    high_bound_of(resultdef), left->location.reg,
                                                    test);
      hlcg.make_location_a_register(list, right->location, right->resultdef, resultdef, false);
      hlcg.apply_op_register_to_register(list, OP_AND, resultdef, right->location.reg, test);
      call_overflow_unless(list, [&](TAsmLabel* no_overflow) {
        hlcg.compare_constant_with_register_and_jump(list, resultdef, OC_NE, -1, test,
                                                     no_overflow);
      });
    }
    if (may_be_minus_one) {
      // Dividing by -1 is negating, which wraps for the lowest value where
      // div_s would trap.
      hlcg.push_location(list, right->resultdef, right->location);
      hlcg.push_constant(list, right->resultdef, -1, R_INTREGISTER);
      hlcg.emit_comparison_on_stack(list, right->resultdef, OC_EQ);
      emit_if_with_result(list, wide ? wbt_i64 : wbt_i32);
      hlcg.stack_height_down(list, 1);
      hlcg.push_constant(list, resultdef, 0, R_INTREGISTER);
      hlcg.push_location(list, left->resultdef, left->location);
      hlcg.apply_op_on_stack(list, OP_SUB, resultdef);
      emit(list, a_else);
      hlcg.stack_height_down(list, 1);
    }
    hlcg.push_location(list, left->resultdef, left->location);
    hlcg.apply_op_location_on_stack(list, is_signed ? OP_IDIV : OP_DIV, right->resultdef,
                                    right->location);
    if (may_be_minus_one) emit(list, a_end_if);
  } else {
    // A remainder by -1 is 0 for every dividend, the lowest included: no
    // trap there.
    TAsmOp remainder = A_None;
    switch (resultdef->kind == orddef ? static_cast<torddef*>(resultdef)->ord_kind : uvoid) {
      case u32bit: remainder = a_i32_rem_u; break;
      case u64bit: remainder = a_i64_rem_u; break;
      case s32bit: remainder = a_i32_rem_s; break;
      case s64bit:
      case scurrency: remainder = a_i64_rem_s; break;
      default: report_internal_error(ie_wasmmat_remainder_kind);
    }
    hlcg.push_location(list, left->resultdef, left->location);
    hlcg.push_location(list, right->resultdef, right->location);
    emit(list, remainder);
    hlcg.stack_height_down(list, 1);
  }
  hlcg.pop_to_register(list, resultdef, location.reg);
}

// ---------------------------------------------------------------------------
// Shifts

tnode* twasmshlshrnode::create_blank() const { return new twasmshlshrnode(ctor_node_blank{}); }

void twasmshlshrnode::generate_code() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_node_code(left);
  generate_node_code(right);
  clear_location(location, LOC_REGISTER, left->location.value_size);
  location.reg = hlcg.new_int_register(list, resultdef);
  hlcg.push_location(list, left->resultdef, left->location);
  hlcg.push_location(list, right->resultdef, right->location);
  // The instruction takes the count modulo the width: no mask.
  hlcg.convert_stack_top(list, right->resultdef, left->resultdef);
  hlcg.apply_op_on_stack(list, nodetype == shln ? OP_SHL : OP_SHR, resultdef);
  hlcg.pop_to_register(list, resultdef, location.reg);
}

// ---------------------------------------------------------------------------
// Not

tnode* twasmnotnode::create_blank() const { return new twasmnotnode(ctor_node_blank{}); }

void twasmnotnode::generate_boolean_not() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_node_code(left);
  if (!is_register_kind(left->location.kind))
    hlcg.make_location_a_register(list, left->location, left->resultdef, left->resultdef, false);
  const TCgSize size = left->location.value_size;
  clear_location(location, LOC_REGISTER, size);
  location.reg = current_code_generator->new_int_register(list, size);
  hlcg.apply_op_register_to_register(list, OP_NOT, left->resultdef, left->location.reg,
                                     location.reg);
}

// ---------------------------------------------------------------------------
// Negation

tnode* twasmunaryminusnode::create_blank() const {
  return new twasmunaryminusnode(ctor_node_blank{});
}

void twasmunaryminusnode::generate_integer_negation() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_node_code(left);
  if (!is_register_kind(left->location.kind))
    hlcg.make_location_a_register(list, left->location, left->resultdef, resultdef, false);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = current_code_generator->new_int_register(list, location.value_size);
  // Only the lowest value of the type has no negation.
  if (overflow_checking())
    call_overflow_unless(list, [&](TAsmLabel* no_overflow) {
      hlcg.compare_constant_with_register_and_jump(list, resultdef, OC_NE,
                                                   low_bound_of(resultdef), left->location.reg,
                                                   no_overflow);
    });
  hlcg.apply_op_register_to_register(list, OP_NEG, resultdef, left->location.reg, location.reg);
}

void twasmunaryminusnode::generate_float_negation() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_node_code(left);
  clear_location(location, LOC_FPUREGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_float_register(list, resultdef);
  hlcg.push_location(list, left->resultdef, left->location);
  const bool single = left->resultdef->kind == floatdef &&
                      static_cast<tfloatdef*>(left->resultdef)->float_kind == s32real;
  emit(list, single ? a_f32_neg : a_f64_neg);
  hlcg.pop_to_register(list, resultdef, location.reg);
}

// ---------------------------------------------------------------------------
// Class objects

const TClassOf<twasmmoddivnode, tmoddivnodeclass> twasmmoddivnode_class;
const TClassOf<twasmshlshrnode, tshlshrnodeclass> twasmshlshrnode_class;
const TClassOf<twasmnotnode, tnotnodeclass> twasmnotnode_class;
const TClassOf<twasmunaryminusnode, tunaryminusnodeclass> twasmunaryminusnode_class;
