// Code generation of try statements and raise.
//
// The frames come from exception_state_handler_class.  Inside a protected
// block the routine's exit label (and in a loop its break and continue
// labels) point to way-out labels of the frame, so that exit, break and
// continue pass through the frame's bookkeeping before they reach their
// real targets.

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cgexcept.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/nodes/ncgflw.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "msgidx.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// Emits the code of try-except, on-clauses, try-finally and raise around an exception-state
// handler that supplies the frame operations. Each try statement saves the routine's exit, break
// and continue labels, swaps in labels of its own, generates its parts, and afterwards places
// those labels with code that leads to the saved ones. In nested statements a saved label is the
// enclosing frame's label, so a jump leaves one frame at a time. flow_control_state records which
// jumps occurred, and that decides which ways out are emitted. Labels, flow-control set and
// current_end_except_label are shared state that each statement must restore for the one around
// it.
TAsmLabel* current_end_except_label = nullptr;

namespace {

// The exit reason of the frame in a new register.
TRegister load_exit_reason(TAsmList* list, const texceptiontemps& temps) {
  // Callers load the reason after the finally statements have been generated, so it crosses that
  // code in the frame's temp and not in a register.
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* reason_def = setjmp_result_type();
  const TRegister reason = hlcg.new_int_register(list, reason_def);
  hlcg.load_frame_exit_reason(list, reason_def, reason_def, temps.reason, reason);
  return reason;
}

// Being inside a protected block or a handler is the try statement's own
// business: it does not leave the statement.
tflowcontrol without_frame_events(tflowcontrol set) {
  // Callers add the old flow-control set afterwards, so the two flags survive when an enclosing
  // statement had already set them. With new set {fc_inflowcontrol, fc_exit} and an empty old set,
  // just fc_exit is passed outward.
  set.exclude(fc_inflowcontrol);
  set.exclude(fc_catching_exceptions);
  return set;
}

// The routine's exit, break and continue labels, saved while a part of a
// try statement is generated with labels of its own.
struct tsavedlabels {
  // The labels are read at construction, so an object must be created before the statement
  // installs its own labels. A null break label means there is no loop around the statement.
  tsavedlabels()
      : exit(current_procinfo->exit_label),
        break_(current_procinfo->break_label),
        continue_(current_procinfo->continue_label),
        in_loop(current_procinfo->break_label != nullptr) {}
  void restore() const {
    current_procinfo->exit_label = exit;
    // Outside a loop the try statements never replace the break and continue labels, so there is
    // nothing to put back.
    if (in_loop) {
      current_procinfo->continue_label = continue_;
      current_procinfo->break_label = break_;
    }
  }
  TAsmLabel* exit;
  TAsmLabel* break_;
  TAsmLabel* continue_;
  bool in_loop;  // the statement is in a loop
};

}  // namespace

// ---------------------------------------------------------------------------
// Try-except

void tcgtryexceptnode::leave_try_except_frame(TAsmList* list, bool from_handler,
                                              const texceptionstate&,
                                              const texceptiontemps& temps, TAsmLabel* way_out,
                                              TAsmLabel* target) {
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  // The frame is unlinked before the jump because the target belongs to the surroundings: the real
  // target, or the way-out label of the next frame outward, which then does its own unlinking.
  place_label(list, way_out);
  handler.unlink_exception_frame(list);
  current_high_level_generator->discard_frame_exit_reason(list, setjmp_result_type(),
                                                          temps.reason);
  // A jump out of the protected statements has no exception in progress. One out of a handler
  // does, and it must be finished here because the normal end of the handler is bypassed.
  if (from_handler) {
    handler.finish_current_exception(list);
    handler.finish_on_clause(list);
  }
  current_high_level_generator->jump_to_label(list, target);
}

void tcgtryexceptnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  thlcgobj& hlcg = *current_high_level_generator;

  // Initialised to empty because its flow-control set is read at the end even when an error skips
  // the whole handler part.
  texceptionstate handler_state{};
  texceptionstate state;
  texceptiontemps temps;
  // A try-except nested in either part sets this global to its own end label and puts it back, so
  // on-clauses generated later still find the label of their own statement.
  TAsmLabel* const saved_end_except = current_end_except_label;
  const tsavedlabels saved;

  // There are two sets of labels because leaving the handler also has to finish the exception,
  // while leaving the protected statements must not. A label is placed further down only if the
  // matching event was recorded.
  TAsmLabel* const exit_try = new_label();
  TAsmLabel* const exit_except = new_label();
  TAsmLabel* break_try = nullptr;
  TAsmLabel* continue_try = nullptr;
  TAsmLabel* break_except = nullptr;
  TAsmLabel* continue_except = nullptr;
  if (saved.in_loop) {
    break_try = new_label();
    continue_try = new_label();
    break_except = new_label();
    continue_except = new_label();
  }
  current_end_except_label = new_label();
  TAsmLabel* const last_on = new_label();

  handler.allocate_exception_temps(list, temps);
  handler.open_exception_frame(list, temps, tek_except, state);

  // Must precede the generation of the protected statements: exit, break and continue nodes jump
  // to whatever label the routine's record holds at that moment.
  current_procinfo->exit_label = exit_try;
  if (saved.in_loop) {
    current_procinfo->continue_label = continue_try;
    current_procinfo->break_label = break_try;
  }
  generate_node_code(left);

  // After an error no more code is emitted, but the labels and the flow-control set below are
  // still restored for the enclosing statement.
  if (!error_already_shown) {
    append_marker(list, mark_NoLineInfoStart);
    handler.finish_protected_statements(list, tek_except, temps, state,
                                        current_end_except_label);
    handler.place_exception_label(list, tek_except, state, temps);
    // A normal end jumps past the handler.
    handler.close_exception_frame(list, temps, state, exit_reason_normal,
                                  current_end_except_label, false);
    append_marker(list, mark_NoLineInfoEnd);

    // From here on jumps belong to the handler. If the labels of the protected part stayed in
    // place, an exit in an on-clause would reach exit_try and leave without finishing the
    // exception.
    current_procinfo->exit_label = exit_except;
    if (saved.in_loop) {
      current_procinfo->continue_label = continue_except;
      current_procinfo->break_label = break_except;
    }
    // The product is a set intersection: it drops the events of the protected statements, so that
    // after_on below holds what the on-clauses did and their ways out are not mixed up with those
    // of the protected part.
    flow_control_state = state.old_flow_control * tflowcontrol{fc_catching_exceptions};
    flow_control_state.include(fc_inflowcontrol);
    // The on-clauses form a chain. A clause whose class does not match continues at the label
    // after it, so an exception that none of them takes falls out of the chain into the code
    // below.
    if (right != nullptr) generate_node_code(right);
    const tflowcontrol after_on = flow_control_state;
    append_marker(list, mark_NoLineInfoStart);
    place_label(list, last_on);

    // An exception that no on-clause took.
    tnode* const else_part = loop_field1;
    // Without an else part the exception goes on to the next handler outward, and the on-clauses
    // are the one source of jumps out of the handler.
    if (else_part == nullptr) {
      handler.reraise_exception(list, temps, state, tek_except);
      handler_state.new_flow_control = after_on;
    } else {
      handler.start_catch_everything(list);
      // An empty else part swallows the exception. No statement can raise a new one here, so the
      // nested frame is left out and the exception is finished at once.
      if (is_empty_code_tree(else_part)) {
        handler_state.new_flow_control = after_on;
        handler.finish_current_exception(list);
        handler.finish_catch_everything(list);
        hlcg.jump_to_label(list, current_end_except_label);
      } else {
        // The else part runs in a frame of its own: an exception raised
        // there replaces the one being handled.
        flow_control_state =
            state.old_flow_control * tflowcontrol{fc_inflowcontrol, fc_catching_exceptions};
        texceptiontemps else_temps;
        handler.allocate_exception_temps(list, else_temps);
        handler.open_exception_frame(list, else_temps, tek_except, handler_state);
        handler.catch_everything_hook(list);
        // The on-clauses' events are merged back after the reset above, because on-clauses and
        // else part share the labels exit_except, break_except and continue_except. Without this
        // an on-clause could jump to a label that is never placed.
        flow_control_state += after_on;
        append_marker(list, mark_NoLineInfoEnd);
        generate_node_code(else_part);
        handler.raise_nested_exception(list, else_temps, handler_state);
        handler.release_exception_temps(list, else_temps);
        handler.finish_catch_everything(list);
        hlcg.jump_to_label(list, current_end_except_label);
      }
    }

    // The ways out of the handler, then of the protected statements.  A
    // break or continue outside a loop has been reported and has no label.
    const tflowcontrol& from_handler = handler_state.new_flow_control;
    // Each way out ends in a jump, so the blocks can follow one another without falling through.
    // An exit in an on-clause runs from exit_on to exit_except here and then to saved.exit.
    if (from_handler.contains(fc_exit))
      leave_try_except_frame(list, true, handler_state, temps, exit_except, saved.exit);
    if (from_handler.contains(fc_break) && saved.in_loop)
      leave_try_except_frame(list, true, handler_state, temps, break_except, saved.break_);
    if (from_handler.contains(fc_continue) && saved.in_loop)
      leave_try_except_frame(list, true, handler_state, temps, continue_except, saved.continue_);
    // These jumps come from the protected statements, hence false for from_handler: the frame is
    // unlinked and its reason discarded, but no exception is finished.
    const tflowcontrol& from_protected = state.new_flow_control;
    if (from_protected.contains(fc_exit))
      leave_try_except_frame(list, false, state, temps, exit_try, saved.exit);
    if (from_protected.contains(fc_break) && saved.in_loop)
      leave_try_except_frame(list, false, state, temps, break_try, saved.break_);
    if (from_protected.contains(fc_continue) && saved.in_loop)
      leave_try_except_frame(list, false, state, temps, continue_try, saved.continue_);

    handler.release_exception_temps(list, temps);
    // The common end of the protected statements, the on-clauses and the else part. It stands
    // after the ways out so that those who arrive here skip them.
    place_label(list, current_end_except_label);
    append_marker(list, mark_NoLineInfoEnd);
  }

  current_end_except_label = saved_end_except;
  saved.restore();
  // The events of both parts are passed outward. An enclosing try statement sees fc_exit, for
  // example, and emits its own way out for the label this statement jumped to.
  flow_control_state =
      without_frame_events(handler_state.new_flow_control + state.new_flow_control) +
      state.old_flow_control;
}

tnode* tcgtryexceptnode::create_blank() const { return new tcgtryexceptnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// On-clauses

tabstractnormalvarsym* tcgonnode::bind_exception_variable(TAsmList* list, tdef* value_def,
                                                          TRegister value_register) {
  if (exception_symtable == nullptr) report_internal_error(ie_on_node_without_symtable);
  tabstractnormalvarsym* variable = nullptr;
  // An empty table, or a first symbol of another kind, gives nullptr. The clause then runs without
  // storing the exception object, and the release is a no-op.
  if (exception_symtable->sym_list->count() > 0)
    variable = dynamic_cast<tabstractnormalvarsym*>(exception_symtable->sym_list->item_at(0));
  if (variable == nullptr) return nullptr;
  // The exception object lives in a temp of the routine while the clause
  // runs.
  const int32_t alignment = void_pointer->natural_alignment();
  // The location is made a memory reference first; reserving the temp then fills in its mem_ref,
  // which the store below uses as its destination.
  clear_location_to_reference(variable->local_location, LOC_REFERENCE,
                              size_class_of_def(void_pointer), alignment, tvolatilityset{});
  current_temp_generator->reserve_local_variable_temp(
      list, static_cast<int32_t>(variable->var_type->byte_size()), alignment, 0,
      variable->var_type, variable, variable->local_location.mem_ref);
  // The value changes type on the way, from the one start_on_clause reported to the declared type
  // of the variable.
  current_high_level_generator->store_register_to_memory(
      list, value_def, variable->var_type, value_register, variable->local_location.mem_ref);
  return variable;
}

void tcgonnode::release_exception_variable(TAsmList* list, tabstractnormalvarsym* variable) {
  if (variable == nullptr) return;
  current_temp_generator->give_back_local_variable_temp(list, variable->local_location.mem_ref);
  // The symbol outlives the clause, but its storage does not, so the location must not keep
  // pointing to a temp that can be reused.
  variable->local_location.kind = LOC_INVALID;
}

void tcgonnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  thlcgobj& hlcg = *current_high_level_generator;

  TAsmLabel* const next_on = new_label();
  tdef* value_def = nullptr;
  TRegister value_register = NR_NO;
  // Fills value_def and value_register, which is why the variable can be bound only after this
  // call. An exception of another class goes on at next_on.
  handler.start_on_clause(list, static_cast<tobjectdef*>(exception_class), next_on, value_def,
                          value_register);

  tabstractnormalvarsym* variable = bind_exception_variable(list, value_def, value_register);

  texceptiontemps temps;
  texceptionstate state;
  handler.allocate_exception_temps(list, temps);
  // The clause's statement gets its own frame so that an exception raised inside it can be told
  // apart from the one being handled.
  handler.open_exception_frame(list, temps, tek_except, state);

  // The labels saved here are those the try-except installed for its handler, so the jumps below
  // lead to exit_except and its companions and not directly out of the statement.
  const tsavedlabels saved;
  TAsmLabel* exit_on = nullptr;
  TAsmLabel* break_on = nullptr;
  TAsmLabel* continue_on = nullptr;
  // A clause without a statement keeps the labels as they are. It still takes the exception,
  // finishes it and jumps to the end.
  if (right != nullptr) {
    exit_on = new_label();
    current_procinfo->exit_label = exit_on;
    if (saved.in_loop) {
      break_on = new_label();
      continue_on = new_label();
      current_procinfo->break_label = break_on;
      current_procinfo->continue_label = continue_on;
    }
    generate_node_code(right);
  }
  handler.raise_nested_exception(list, temps, state);

  // The normal end of the clause: the variable's temp goes back, the clause is finished, and
  // control skips the remaining clauses and the else part.
  release_exception_variable(list, variable);
  handler.finish_on_clause(list);
  hlcg.jump_to_label(list, current_end_except_label);

  if (right != nullptr) {
    // The ways out lead to the try-except's handler ways out, which unlink
    // this clause's frame and finish the exception.
    const tflowcontrol& events = state.new_flow_control;
    // Just a relay: nothing is unlinked or finished here, since the code at the try-except's label
    // does both. Doing it here as well would do it twice.
    if (events.contains(fc_exit)) {
      place_label(list, exit_on);
      hlcg.jump_to_label(list, saved.exit);
    }
    if (events.contains(fc_break) && saved.in_loop) {
      place_label(list, break_on);
      hlcg.jump_to_label(list, saved.break_);
    }
    if (events.contains(fc_continue) && saved.in_loop) {
      place_label(list, continue_on);
      hlcg.jump_to_label(list, saved.continue_);
    }
    saved.restore();
  }

  handler.release_exception_temps(list, temps);
  // Reached when the class did not match. The next clause, or the code for an exception that
  // nobody took, follows directly.
  place_label(list, next_on);
  append_marker(list, mark_NoLineInfoEnd);

  // Set before the next clause is generated, so that the events of all clauses add up along the
  // chain and the try-except finds the union after the last one.
  flow_control_state = without_frame_events(state.new_flow_control) + state.old_flow_control;
  // The chain is walked by recursion, one level for each on-clause, in the order in which the
  // classes are tested.
  if (left != nullptr) generate_node_code(left);
}

tnode* tcgonnode::create_blank() const { return new tcgonnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Try-finally

TAsmLabel* tcgtryfinallynode::new_frame_exit_label(texceptionstate&) { return new_label(); }

void tcgtryfinallynode::leave_through_finally(TAsmList* list, int64_t reason,
                                              TAsmLabel* finally_target,
                                              const texceptiontemps& temps,
                                              TAsmLabel* way_out) {
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* reason_def = setjmp_result_type();
  // The frame is not unlinked here, unlike in the try-except. The reason replaces the old one in
  // the temp, and the finally code and the dispatch after it do the rest.
  place_label(list, way_out);
  hlcg.discard_frame_exit_reason(list, reason_def, temps.reason);
  hlcg.store_frame_exit_reason_constant(list, reason_def, reason, temps.reason);
  hlcg.jump_to_label(list, finally_target);
}

void tcgtryfinallynode::dispatch_exit_reasons(TAsmList* list, TRegister reason,
                                              const tfinallyexits& exits,
                                              TAsmLabel* finally_target, bool reraise,
                                              const texceptionstate& state,
                                              const texceptiontemps& temps) {
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* reason_def = setjmp_result_type();
  const tflowcontrol& events = state.new_flow_control;
  // A break or continue outside a loop has been reported and has no
  // labels.
  const bool exits_loop = exits.break_target != nullptr && exits.break_way_out != nullptr;
  // The tests form a chain, and events that did not occur get none. For a break, the way out
  // stores 3 and jumps to the finally statements; the reason loaded afterwards is 3, fails the
  // tests for 0 and 2, and matches here for break_target.
  hlcg.compare_constant_with_register_and_jump(list, reason_def, OC_EQ, exit_reason_normal,
                                               reason, exits.end_finally);
  if (events.contains(fc_exit))
    hlcg.compare_constant_with_register_and_jump(list, reason_def, OC_EQ, exit_reason_exit,
                                                 reason, exits.exit_target);
  if (events.contains(fc_break) && exits_loop)
    hlcg.compare_constant_with_register_and_jump(list, reason_def, OC_EQ, exit_reason_break,
                                                 reason, exits.break_target);
  if (events.contains(fc_continue) && exits_loop)
    hlcg.compare_constant_with_register_and_jump(list, reason_def, OC_EQ, exit_reason_continue,
                                                 reason, exits.continue_target);
  // Without reraise the caller's copy of the finally statements is entered with the reasons tested
  // above and no exception, so control cannot get past the tests.
  if (reraise)
    exception_state_handler_class->reraise_exception(list, temps, state, tek_normalfinally);
  else
    hlcg.mark_unreachable(list);
  // The ways out can stand here because control does not fall into them from above. They jump back
  // to finally_target, so the dispatch just emitted is what handles their reason.
  if (events.contains(fc_exit))
    leave_through_finally(list, exit_reason_exit, finally_target, temps, exits.exit_way_out);
  if (events.contains(fc_break) && exits_loop)
    leave_through_finally(list, exit_reason_break, finally_target, temps, exits.break_way_out);
  if (events.contains(fc_continue) && exits_loop)
    leave_through_finally(list, exit_reason_continue, finally_target, temps,
                          exits.continue_way_out);
}

void tcgtryfinallynode::end_implicit_frame(TAsmList* list, const texceptionstate& state,
                                           const texceptiontemps& temps, texceptframekind kind,
                                           TAsmLabel* exit_target, bool jump_to_exit) {
  tprocdef* routine = current_procinfo->procdef;
  // Without a routine definition, or for an ordinary routine, the exception simply travels on to
  // the caller.
  if (routine == nullptr || !routine->is_far_call()) {
    exception_state_handler_class->reraise_exception(list, temps, state, kind);
    return;
  }
  // A far-call routine turns the exception into its safecall result.
  thlcgobj& hlcg = *current_high_level_generator;
  auto* safecall_handler = static_cast<tprocdef*>(lookup_system_routine("zek_safecallhandler"));
  TCGPara object;
  parameter_manager->location_of_routine_parameter(list, safecall_handler, 1, object);
  // A class method hands its Self to the handler; any other routine passes a null pointer instead.
  if (routine->owning_struct != nullptr && is_class_def(routine->owning_struct)) {
    tsym* self = routine->para_symtable != nullptr
                     ? routine->para_symtable->find_symbol(TSymtable::make_key("self"))
                     : nullptr;
    auto* self_parameter = dynamic_cast<tabstractnormalvarsym*>(self);
    if (self_parameter == nullptr) report_internal_error(ie_safecall_handler_without_self);
    hlcg.pass_location_as_parameter(list, self_parameter->var_type,
                                    self_parameter->local_location, object);
  } else {
    hlcg.pass_constant_as_parameter(list, void_pointer, 0, object);
  }
  parameter_manager->release_parameter_location(list, object);
  TCGPara result =
      hlcg.call_runtime_routine(list, safecall_handler, tcgparaarray{&object}, nullptr);
  tsym* result_symbol =
      routine->local_symtable != nullptr
          ? routine->local_symtable->find_symbol(TSymtable::make_key("safecallresult"))
          : nullptr;
  auto* result_variable = dynamic_cast<tabstractnormalvarsym*>(result_symbol);
  // The handler's return value goes into the routine's safecallresult variable. If there is no
  // such local, the value is dropped, but the result location is still released.
  if (result_variable != nullptr)
    hlcg.copy_incoming_parameter_to_location(list, safecall_handler->return_def, result,
                                             result_variable->local_location, false);
  result.release_if_temporary();
  // The jump is needed when the caller emits more code after this, namely the way out of the
  // implicit frame. Otherwise control just falls through to the end label.
  if (jump_to_exit) hlcg.jump_to_label(list, exit_target);
}

void tcgtryfinallynode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  const texceptframekind kind = implicit_frame ? tek_implicitfinally : tek_normalfinally;
  TAsmLabel* const end_finally = new_label();

  texceptiontemps temps;
  texceptionstate state;
  handler.allocate_exception_temps(list, temps);
  handler.open_exception_frame(list, temps, kind, state);

  const tsavedlabels saved;
  // Outside a loop the break and continue targets and ways out stay null, and
  // dispatch_exit_reasons uses that to leave them out.
  tfinallyexits exits{end_finally, saved.exit, saved.break_, saved.continue_, nullptr, nullptr,
                      nullptr};
  exits.exit_way_out = new_frame_exit_label(state);
  current_procinfo->exit_label = exits.exit_way_out;
  if (saved.in_loop) {
    exits.break_way_out = new_frame_exit_label(state);
    exits.continue_way_out = new_frame_exit_label(state);
    current_procinfo->break_label = exits.break_way_out;
    current_procinfo->continue_label = exits.continue_way_out;
  }

  // Whatever stops the statement early leaves the routine's labels and the
  // flow-control set as they were before it.
  auto stop = [&] {
    saved.restore();
    flow_control_state = state.old_flow_control;
  };

  if (left != nullptr) generate_node_code(left);
  if (error_already_shown) return stop();

  append_marker(list, mark_NoLineInfoStart);
  // From here state.new_flow_control stands for the events of the protected statements, which the
  // dispatch and the final flow-control set rely on.
  handler.finish_protected_statements(list, kind, temps, state, state.finally_code_label);

  // The starting set for the finally statements: what the surroundings had set, without the events
  // of the protected part. It is also what the check after them compares with.
  const tflowcontrol finally_flow =
      state.old_flow_control * tflowcontrol{fc_inflowcontrol, fc_catching_exceptions};
  if (third == nullptr) {
    handler.place_exception_label(list, kind, state, temps);
  } else {
    // The ways out that are no exceptions run the second copy of the
    // finally statements here; the exception path follows it.
    TAsmList exception_path;
    // The exception label goes into a separate list because its code has to come after the copy
    // generated next, although it is produced first.
    handler.place_exception_label(&exception_path, kind, state, temps);
    flow_control_state = finally_flow;
    TAsmLabel* const no_exception = new_label();
    // The ways out jump to this label, so an exit, break or continue runs the copy for the case
    // without an exception.
    place_label(list, no_exception);
    // Finally statements of an implicit frame stay inside the region without line information;
    // those written by the user get their line numbers back.
    if (!implicit_frame) append_marker(list, mark_NoLineInfoEnd);
    generate_node_code(third);
    if (error_already_shown) {
      // The separate list will not be appended to the main one any more, so its items have to be
      // freed here.
      exception_path.free_all_items();
      return stop();
    }
    if (!implicit_frame) append_marker(list, mark_NoLineInfoStart);
    const TRegister reason = load_exit_reason(list, temps);
    dispatch_exit_reasons(list, reason, exits, no_exception, false, state, temps);
    // The code before this cannot fall through, so the exception path starts at its own label and
    // continues into the frame's closing code and the finally statements below.
    list->append_list(exception_path);
  }

  // The reason 1 is none of 0, 2, 3 and 4, so in the dispatch it passes every test and ends in the
  // re-raise.
  handler.close_exception_frame(list, temps, state, 1, state.exception_label, true);
  append_marker(list, mark_NoLineInfoEnd);

  flow_control_state = finally_flow;
  generate_node_code(right);
  tflowcontrol after_finally = flow_control_state;
  // A label or goto in the finally statements is tolerated. Any other difference from the starting
  // set, such as an added fc_exit, means a jump out of them and is an error.
  after_finally.exclude(fc_gotolabel);
  if (after_finally != finally_flow)
    emit_message_guarded(msg_cg_control_flow_statements_are_not_allowed);
  if (error_already_shown) return stop();

  append_marker(list, mark_NoLineInfoStart);
  flow_control_state = state.old_flow_control * tflowcontrol{fc_catching_exceptions};
  flow_control_state.include(fc_inflowcontrol);
  if (third == nullptr) {
    const TRegister reason = load_exit_reason(list, temps);
    if (!implicit_frame) {
      // With a single copy of the finally statements, the ways out jump back to
      // state.exception_label in front of it, and the reason tells afterwards why the code was
      // run.
      dispatch_exit_reasons(list, reason, exits, state.exception_label, true, state, temps);
    } else {
      // An exit from the compiler's frame runs the finally statements with
      // reason 0 and leaves at the end like a normal end.
      current_high_level_generator->compare_constant_with_register_and_jump(
          list, setjmp_result_type(), OC_EQ, exit_reason_normal, reason, end_finally);
      // The order matters: reason 0 has already branched to the end, an exception is dealt with
      // here and does not fall through, and the way out behind it is reached by its label alone.
      end_implicit_frame(list, state, temps, kind, saved.exit, true);
      leave_through_finally(list, exit_reason_normal, state.exception_label, temps,
                            exits.exit_way_out);
    }
  } else if (implicit_frame) {
    end_implicit_frame(list, state, temps, kind, saved.exit, false);
  } else {
    handler.reraise_exception(list, temps, state, kind);
  }
  handler.release_exception_temps(list, temps);
  // Reason 0 ends here. The safecall ending without a jump also falls through to this point.
  place_label(list, end_finally);
  append_marker(list, mark_NoLineInfoEnd);

  saved.restore();
  // The jumps out of the protected statements are reported outward, so that enclosing try
  // statements emit their ways out as well. Events inside the finally statements were rejected
  // above.
  flow_control_state = without_frame_events(state.new_flow_control) + state.old_flow_control;
}

tnode* tcgtryfinallynode::create_blank() const {
  return new tcgtryfinallynode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Raise

tnode* tcgraisenode::first_pass() {
  // No operand means a re-raise. Returning nullptr keeps this node in the tree, and since the
  // inherited pass is skipped, the expected location has to be set here.
  if (target_info.flags.contains(tf_use_psabieh) && left == nullptr) {
    expectloc = LOC_VOID;
    return nullptr;
  }
  return traisenode::first_pass();
}

tnode* tcgraisenode::create_blank() const { return new tcgraisenode(ctor_node_blank{}); }
