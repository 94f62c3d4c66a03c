// Code generation of loops, conditions and jumps.

#include "codegen/nodes/ncgflw.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgexcept.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "symbols/symsym.h"

namespace {

// Padding before a jump target that only a jump reaches.
void emit_jump_alignment(TAsmList* list) {
  // Padding affects speed, not correctness, so optimising for size leaves it out.
  if (active_settings.optimizer_switch_set.contains(cs_opt_size)) return;
  const talignmentinfo& align = active_settings.align_info;
  // The second number limits the padding: if reaching the boundary would take more bytes than
  // that, the label stays unaligned.
  list->append_item(alignment_item_class->create(ctor_align_create_limited{}, align.jump_align,
                                                 align.jump_align_max_skip));
}

// Padding before a label where two paths join.
void emit_join_alignment(TAsmList* list) {
  // Here execution can also fall through the padding, so it has its own alignment settings,
  // separate from those for jump targets.
  if (active_settings.optimizer_switch_set.contains(cs_opt_size)) return;
  const talignmentinfo& align = active_settings.align_info;
  list->append_item(alignment_item_class->create(ctor_align_create_limited{}, align.extra_align,
                                                 align.extra_align_max_skip));
}

// A jump to `label` that leaves the protected blocks in between when the
// flow-control state says there are some (`unwind`).
void jump_leaving_frames(TAsmList* list, TAsmLabel* label, tenumflowcontrol unwind) {
  // Inside a protected block a plain jump would skip the clean-up of its frame. Break and continue
  // pass fc_unwind_loop, exit passes fc_unwind_exit, since an exit can leave blocks that lie
  // outside the loop.
  if (flow_control_state.contains(unwind))
    current_high_level_generator->jump_out_of_protected_block(list, label);
  else
    current_high_level_generator->jump_to_label(list, label);
}

// Break and continue: a jump to the innermost loop's label, or the error
// when there is no loop around the statement.
void generate_loop_jump(tnode* node, tenumflowcontrol event, TAsmLabel* target,
                        int32_t outside_loop_message) {
  clear_location(node->location, LOC_VOID, OS_NO);
  // Recorded before the target is checked, so the surrounding nodes see the event even when the
  // statement is in error. The enclosing loop removes it again.
  flow_control_state.include(event);
  if (target == nullptr) {
    emit_message_guarded_at(node->fileposinfo, outside_loop_message);
    return;
  }
  TAsmList* list = code_list();
  jump_leaving_frames(list, target, fc_unwind_loop);
  // What follows the jump can be reached only through a label.
  emit_jump_alignment(list);
}

}  // namespace

// ---------------------------------------------------------------------------
// Loops

void tcgwhilerepeatnode::generate_code() {
  // The code is laid out as body, continue label, condition, break label, with the condition at
  // the bottom for both loop forms. A repeat loop falls into the body; a loop tested at the start
  // first jumps to the condition. Each further round then costs one test at the end and no extra
  // jump back to the top.
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  tcg& cg = *current_code_generator;
  TAsmLabel* loop_label = nullptr;
  TAsmLabel* continue_label = nullptr;
  TAsmLabel* break_label = nullptr;
  current_asm_data->new_jump_label(loop_label);
  current_asm_data->new_jump_label(continue_label);
  current_asm_data->new_jump_label(break_label);
  // The flow state and the two labels are shared by the whole procedure, and an inner loop
  // overwrites them. They are saved here and put back at the end so that a break after an inner
  // loop finds the outer loop's label.
  const tflowcontrol saved_flow = flow_control_state;
  TAsmLabel* const saved_continue = current_procinfo->continue_label;
  TAsmLabel* const saved_break = current_procinfo->break_label;

  // Protected blocks around the loop are not left by its own break or continue, so the flag starts
  // cleared for the body.
  flow_control_state.exclude(fc_unwind_loop);
  flow_control_state.include(fc_inflowcontrol);
  // Stands before the entry jump, so it is executed once on entry and not in each round.
  synchronise_loop_register_variables(true);
  if (loopflags.contains(lnf_testatbegin))
    current_high_level_generator->jump_to_label(list, continue_label);
  emit_jump_alignment(list);
  cg.emit_label(list, loop_label);

  // Must be set before the body is generated, because break and continue nodes read their targets
  // from here.
  current_procinfo->continue_label = continue_label;
  current_procinfo->break_label = break_label;
  if (right != nullptr) generate_node_code(right);
  cg.emit_label(list, continue_label);

  // For `while x < 10` true goes to the loop label and false to the break label. With
  // lnf_checknegate, as for `until x = 10`, the two are swapped and a true condition ends the
  // loop.
  const bool ends_when_true = loopflags.contains(lnf_checknegate);
  TAsmLabel* true_label = ends_when_true ? break_label : loop_label;
  TAsmLabel* false_label = ends_when_true ? loop_label : break_label;
  generate_node_code(left);
  current_high_level_generator->turn_node_result_into_jump(list, left, true_label, false_label);

  cg.emit_label(list, break_label);
  // Placed after the break label, so that a break and a normal end both pass through it.
  synchronise_loop_register_variables(false);

  current_procinfo->continue_label = saved_continue;
  current_procinfo->break_label = saved_break;
  // Break and continue belong to this loop; they do not leave it.
  tflowcontrol inside = flow_control_state;
  inside.exclude(fc_break);
  inside.exclude(fc_continue);
  inside.exclude(fc_inflowcontrol);
  // Merges instead of just restoring: an exit or goto seen in the body must stay visible to the
  // enclosing code, while flags cleared for the body, such as fc_unwind_loop, come back if they
  // were set before.
  flow_control_state = inside + saved_flow;
}

// Called in pairs, first with true and then with false. The first call collects the register
// variables used in the loop and keeps the set, so that the second handles the same ones.
void tcgwhilerepeatnode::synchronise_loop_register_variables(bool start) {
  if (!active_settings.optimizer_switch_set.contains(cs_opt_regvar)) return;
  // With labels in the procedure, a goto could enter or leave the loop without passing the two
  // synchronising points.
  if (current_procinfo->flags.contains(pi_has_label)) return;
  TAsmList* list = code_list();
  if (start) {
    used_registers = std::make_unique<register_work_lists>();
    collect_used_register_variables(this, *used_registers);
    synchronise_register_variables(list, *used_registers);
  } else if (used_registers != nullptr) {
    synchronise_register_variables(list, *used_registers);
    // Dropped so that generating the node again collects a fresh set.
    used_registers.reset();
  }
}

tnode* tcgwhilerepeatnode::create_blank() const {
  return new tcgwhilerepeatnode(ctor_node_blank{});
}

tnode* tcgfornode::create_blank() const { return new tcgfornode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// If statements

void tcgifnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  tcg& cg = *current_code_generator;
  const tflowcontrol saved_flow = flow_control_state;
  flow_control_state.include(fc_inflowcontrol);

  // The condition comes first and ends in jumps to two new labels. Both must be emitted below
  // whichever branches exist, or a jump would have no target.
  generate_node_code(left);
  current_high_level_generator->turn_node_result_into_jump_with_new_labels(list, left);
  // The condition's location now holds its two labels; a condition in
  // error made no jumps, and the labels only keep the code well formed.
  if (left->location.kind != LOC_JUMP) {
    TAsmLabel* unused_true = nullptr;
    TAsmLabel* unused_false = nullptr;
    current_asm_data->new_jump_label(unused_true);
    current_asm_data->new_jump_label(unused_false);
    clear_location_to_jump(left->location, unused_true, unused_false);
  }
  // Read only after the replacement above, so both labels are valid even for a condition in error.
  TAsmLabel* const true_label = left->location.jump_if_true;
  TAsmLabel* const false_label = left->location.jump_if_false;

  tnode* const then_part = right;
  tnode* const else_part = loop_field1;
  if (then_part != nullptr) {
    cg.emit_label(list, true_label);
    generate_node_code(then_part);
  }
  // With both parts, the then-part jumps over the else-part to an end label. With only an
  // else-part there is nothing to jump over, and the true label is placed behind it further down.
  if (else_part != nullptr) {
    TAsmLabel* end_label = nullptr;
    if (then_part != nullptr) {
      current_asm_data->new_jump_label(end_label);
      // The jump over the else-part belongs to the then-part's last line.
      if (const auto position = list->last_line_info_position())
        current_source_position = *position;
      current_high_level_generator->jump_to_label(list, end_label);
      emit_jump_alignment(list);
    }
    cg.emit_label(list, false_label);
    generate_node_code(else_part);
    if (then_part != nullptr) cg.emit_label(list, end_label);
  } else {
    // Without an else-part the false label is where the then-part and the failed condition join.
    // If both parts are missing, both labels end up here, one after the other.
    emit_join_alignment(list);
    cg.emit_label(list, false_label);
  }
  if (then_part == nullptr) {
    emit_join_alignment(list);
    cg.emit_label(list, true_label);
  }

  // Unlike a loop, an if statement leaves fc_break and fc_continue set, because they concern the
  // loop around it.
  tflowcontrol inside = flow_control_state;
  inside.exclude(fc_inflowcontrol);
  flow_control_state = inside + saved_flow;
}

tnode* tcgifnode::create_blank() const { return new tcgifnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Exit, break and continue

void tcgexitnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  // Where a direct exit is ruled out, the exit also counts as a goto for the code that inspects
  // the flow state.
  if (flow_control_state.contains(fc_no_direct_exit)) flow_control_state.include(fc_gotolabel);
  flow_control_state.include(fc_exit);
  // The operand must be generated before the jump; after it, the code would not be reached.
  if (left != nullptr) generate_node_code(left);
  jump_leaving_frames(list, current_procinfo->exit_label, fc_unwind_exit);
  emit_jump_alignment(list);
}

tnode* tcgexitnode::create_blank() const { return new tcgexitnode(ctor_node_blank{}); }

void tcgbreaknode::generate_code() {
  generate_loop_jump(this, fc_break, current_procinfo->break_label, msg_cg_break_not_allowed);
}

tnode* tcgbreaknode::create_blank() const { return new tcgbreaknode(ctor_node_blank{}); }

// In while and repeat loops the target stands right before the condition, so a continue still runs
// the test.
void tcgcontinuenode::generate_code() {
  generate_loop_jump(this, fc_continue, current_procinfo->continue_label,
                     msg_cg_continue_not_allowed);
}

tnode* tcgcontinuenode::create_blank() const { return new tcgcontinuenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Goto and labels

void tcggotonode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  // The cast also yields null for a goto whose target was not resolved, so both cases end in the
  // internal error.
  auto* target = dynamic_cast<tcglabelnode*>(target_label);
  if (target == nullptr) report_internal_error(ie_goto_target_not_label);
  TAsmList* list = code_list();
  flow_control_state.include(fc_gotolabel);
  // Asking the target for its label creates it if needed, so a goto may come before its label in
  // the code.
  current_high_level_generator->jump_to_goto_label(list, target->asm_label());
  emit_jump_alignment(list);
}

tnode* tcggotonode::create_blank() const { return new tcggotonode(ctor_node_blank{}); }

// Created on first request, by either a goto or the label node itself; later requests get the same
// label, which ties them together. A nonlocal label has to be global because it is used from
// outside its own procedure.
TAsmLabel* tcglabelnode::asm_label() {
  if (asm_label_ == nullptr) {
    auto* symbol = dynamic_cast<tlabelsym*>(label_symbol);
    if (symbol != nullptr && symbol->is_nonlocal)
      current_asm_data->new_global_jump_label(asm_label_);
    else
      current_asm_data->new_jump_label(asm_label_);
  }
  return asm_label_;
}

void tcglabelnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  // Labels marked nf_internal do not count as goto targets in the flow state.
  if (!flags.contains(nf_internal)) flow_control_state.include(fc_gotolabel);
  current_code_generator->emit_goto_target_label(list, asm_label());
  auto* symbol = dynamic_cast<tlabelsym*>(label_symbol);
  // If the symbol carries an assembler label of its own, it is emitted at the same place, so
  // references through the symbol arrive here too.
  if (symbol != nullptr && symbol->asm_label != nullptr)
    current_code_generator->emit_label(list, symbol->asm_label);
}

tnode* tcglabelnode::create_blank() const { return new tcglabelnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgwhilerepeatnode, twhilerepeatnodeclass> tcgwhilerepeatnode_class;
const TClassOf<tcgifnode, tifnodeclass> tcgifnode_class;
const TClassOf<tcgfornode, tfornodeclass> tcgfornode_class;
const TClassOf<tcgexitnode, texitnodeclass> tcgexitnode_class;
const TClassOf<tcgbreaknode, tbreaknodeclass> tcgbreaknode_class;
const TClassOf<tcgcontinuenode, tcontinuenodeclass> tcgcontinuenode_class;
const TClassOf<tcggotonode, tgotonodeclass> tcggotonode_class;
const TClassOf<tcglabelnode, tlabelnodeclass> tcglabelnode_class;
const TClassOf<tcgraisenode, traisenodeclass> tcgraisenode_class;
const TClassOf<tcgtryexceptnode, ttryexceptnodeclass> tcgtryexceptnode_class;
const TClassOf<tcgtryfinallynode, ttryfinallynodeclass> tcgtryfinallynode_class;
const TClassOf<tcgonnode, tonnodeclass> tcgonnode_class;

// Must run before nodes are created through these variables, which keep the addresses of the class
// objects above. The last assignment is not for a node class: it selects the exception state
// handler.
void init_ncgflw() {
  twhilerepeatnode_impl = &tcgwhilerepeatnode_class;
  tifnode_impl = &tcgifnode_class;
  tfornode_impl = &tcgfornode_class;
  texitnode_impl = &tcgexitnode_class;
  tbreaknode_impl = &tcgbreaknode_class;
  tcontinuenode_impl = &tcgcontinuenode_class;
  tgotonode_impl = &tcggotonode_class;
  tlabelnode_impl = &tcglabelnode_class;
  traisenode_impl = &tcgraisenode_class;
  ttryexceptnode_impl = &tcgtryexceptnode_class;
  ttryfinallynode_impl = &tcgtryfinallynode_class;
  tonnode_impl = &tcgonnode_class;
  exception_state_handler_class = &tcgexceptionstatehandler_class;
}
