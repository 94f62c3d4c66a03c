// The WebAssembly if statements and loops (try statements and raise are in
// nwasmflw_try.cpp).

#include "wasm/nwasmflw.h"

#include "asmlists/aasmdata.h"
#include "base/classref.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/procinfo.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"

namespace {

// Pushes the value of a generated condition as an i32 truth value: a
// 64-bit boolean is compared with 0.  The stack height rises by one.
void push_condition_value(TAsmList* list, tnode* condition) {
  thlcgwasm& hlcg = wasm_hlcg();
  // A boolean of 32 bits or less is left as it is, since `if` and `br_if` take any nonzero i32 as
  // true.
  hlcg.push_location(list, condition->resultdef, condition->location);
  if (def_is_64bit_ordinal(condition->resultdef)) {
    hlcg.push_constant(list, condition->resultdef, 0, R_INTREGISTER);
    emit(list, a_i64_ne);
    // The constant raised the count by one and i64.ne turns two values into one, so one is taken
    // off and the net rise is one.
    hlcg.stack_height_down(list, 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// If statements

void twasmifnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  // The state before the statement is kept so that fc_inflowcontrol can be set for the parts and
  // put back afterwards.
  const tflowcontrol saved_flow = flow_control_state;
  flow_control_state.include(fc_inflowcontrol);

  generate_node_code(left);
  push_condition_value(list, left);
  emit(list, a_if);
  // The `if` takes the condition off the stack before either branch starts.
  hlcg.stack_height_down(list, 1);
  if (right != nullptr) generate_node_code(right);
  if (loop_field1 != nullptr) {
    emit(list, a_else);
    generate_node_code(loop_field1);
  }
  emit(list, a_end_if);

  // What the branches added, such as a break, is passed on to the enclosing loop. The
  // fc_inflowcontrol flag survives only if it was set before this statement.
  tflowcontrol inside = flow_control_state;
  inside.exclude(fc_inflowcontrol);
  flow_control_state = saved_flow + inside;
}

tnode* twasmifnode::create_blank() const { return new twasmifnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// While and repeat loops

void twasmwhilerepeatnode::emit_condition_test(TAsmList* list) {
  thlcgwasm& hlcg = wasm_hlcg();
  generate_node_code(left);
  push_condition_value(list, left);
  // The branch has to be taken when the loop ends. A plain condition ends it when false and is
  // inverted; with lnf_checknegate it ends the loop when true and is used directly.
  if (!loopflags.contains(lnf_checknegate)) emit(list, a_i32_eqz);
  // The test is emitted directly inside `loop` in both forms, so depth 0 is the loop and depth 1
  // the outer block, whose end is the way out.
  list->append_item(taicpu::create_with_constant(a_br_if, 1));
  hlcg.stack_height_down(list, 1);
}

void twasmwhilerepeatnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  tcg& cg = *current_code_generator;
  TAsmLabel* continue_label = nullptr;
  TAsmLabel* break_label = nullptr;
  current_asm_data->new_jump_label(continue_label);
  current_asm_data->new_jump_label(break_label);
  const tflowcontrol saved_flow = flow_control_state;
  // The fc_unwind_loop flag of the surroundings does not apply inside this loop; it returns with
  // saved_flow at the end.
  flow_control_state.exclude(fc_unwind_loop);
  flow_control_state.include(fc_inflowcontrol);
  TAsmLabel* const saved_continue = current_procinfo->continue_label;
  TAsmLabel* const saved_break = current_procinfo->break_label;
  const bool test_at_begin = loopflags.contains(lnf_testatbegin);

  // Three constructs are nested: the outer block to leave the loop, the loop to repeat it, and an
  // inner block around the body.
  emit(list, a_block);
  emit(list, a_loop);
  if (test_at_begin) {
    // Directly after `loop`: a continue repeats the loop and re-tests.
    cg.emit_label(list, continue_label);
    emit_condition_test(list);
  }

  emit(list, a_block);
  current_procinfo->continue_label = continue_label;
  current_procinfo->break_label = break_label;
  if (right != nullptr) generate_node_code(right);
  // Seen from the body, depth 0 is the inner block and depth 1 the loop, so this goes back to the
  // test at the top.
  if (test_at_begin) list->append_item(taicpu::create_with_constant(a_br, 1));
  emit(list, a_end_block);

  if (!test_at_begin) {
    // Directly after the body's block: a continue leaves the body and
    // reaches the test.
    cg.emit_label(list, continue_label);
    emit_condition_test(list);
  }
  // A branch to a `loop` jumps to its start, while running into its end would leave it. In the
  // form with the test at the end, this is what repeats the body.
  list->append_item(taicpu::create_with_constant(a_br, 0));
  emit(list, a_end_loop);
  emit(list, a_end_block);
  // The label stands behind the outer block, where a taken br_if also arrives.
  cg.emit_label(list, break_label);

  // The labels of the enclosing loop come back, so a break after this loop belongs to that one
  // again.
  current_procinfo->continue_label = saved_continue;
  current_procinfo->break_label = saved_break;
  // Break and continue belong to this loop; they do not leave it.
  tflowcontrol inside = flow_control_state;
  // Dropping fc_break and fc_continue affects only those set inside; one recorded before the loop
  // is added again from saved_flow.
  inside.exclude(fc_break);
  inside.exclude(fc_continue);
  inside.exclude(fc_inflowcontrol);
  flow_control_state = inside + saved_flow;
}

tnode* twasmwhilerepeatnode::create_blank() const {
  return new twasmwhilerepeatnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Class objects

const TClassOf<twasmifnode, tifnodeclass> twasmifnode_class;
const TClassOf<twasmwhilerepeatnode, twhilerepeatnodeclass> twasmwhilerepeatnode_class;
// The class objects from here on belong to the raise and try classes; their addresses go into the
// node class table like the two above.
const TClassOf<twasmraisenode, traisenodeclass> twasmraisenode_class;
const TClassOf<twasmtryexceptnode, ttryexceptnodeclass> twasmtryexceptnode_class;
const TClassOf<twasmtryfinallynode, ttryfinallynodeclass> twasmtryfinallynode_class;
const TClassOf<twasmonnode, tonnodeclass> twasmonnode_class;
