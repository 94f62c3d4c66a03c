// The WebAssembly try statements, on-clauses and raise in the four
// exception modes, and the exception-state handlers of those modes.
//
// The constructs are emitted as flat opening and end instructions; the
// depths of the branches that leave a whole try statement are constants
// counted from where they stand, every other branch names a label that
// the routine's post-processing turns into a depth.  Inside a handler
// (an on-clause or the else part) the routine's exit label, and in a
// loop its break and continue labels, are replaced by labels of three
// blocks around the handler's statements, so that leaving the handler
// that way first finishes the exception being handled:
//
//   block                     ; exit
//     block                   ; break
//       block                 ; continue
//         statements
//         "zek_doneexception"; br <to the end of the try statement>
//       end_block  continue label  ("zek_doneexception"; br outer continue)
//     end_block    break label     ("zek_doneexception"; br outer break)
//   end_block      exit label      ("zek_doneexception"; br outer exit)

#include <initializer_list>
#include <string>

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
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"
#include "wasm/nwasmflw.h"

const twasmexceptionstatehandler_nativeexnrefexceptions
    twasmexceptionstatehandler_nativeexnrefexceptions_class;
const twasmexceptionstatehandler_nativelegacyexceptions
    twasmexceptionstatehandler_nativelegacyexceptions_class;
const twasmexceptionstatehandler_noexceptions twasmexceptionstatehandler_noexceptions_class;
const twasmexceptionstatehandler_bfexceptions twasmexceptionstatehandler_bfexceptions_class;

namespace {

// ---------------------------------------------------------------------------
// Shared pieces

enum class texceptionmode { none, exnref, legacy, branchful, unset };

// The mode of the exception nodes: the first switch set in the order none,
// exnref, legacy, branchful.
texceptionmode node_exception_mode() {
  const ttargetswitches& switches = active_settings.target_switch_set;
  if (switches.contains(ts_wasm_no_exceptions)) return texceptionmode::none;
  if (switches.contains(ts_wasm_native_exnref_exceptions)) return texceptionmode::exnref;
  if (switches.contains(ts_wasm_native_legacy_exceptions)) return texceptionmode::legacy;
  if (switches.contains(ts_wasm_bf_exceptions)) return texceptionmode::branchful;
  return texceptionmode::unset;
}

tcpuprocinfo& wasm_procinfo() { return static_cast<tcpuprocinfo&>(*current_procinfo); }

void emit_branch(TAsmList* list, TAsmOp op, int64_t depth) {
  list->append_item(taicpu::create_with_constant(op, depth));
}

void emit_branch_to(TAsmList* list, TAsmLabel* label) {
  list->append_item(taicpu::create_with_symbol(a_br, label));
}

// The exception tag, referenced weakly: the object file's extras declare it
// in the native modes.
TAsmSymbol* exception_tag() {
  return current_asm_data->weak_reference_symbol("__ZEK_exception", AT_WASM_EXCEPTION_TAG);
}

// A try_table whose one clause catches the tag into the end of the block
// around it.
taicpu* try_table_catching_tag() {
  return taicpu::create_with_instruction_array(
      a_try_table, TCatchArray{taicpu::create_with_symbol_and_constant(a_catch, exception_tag(), 0)});
}

void call_runtime(TAsmList* list, const char* name) {
  TCGPara result =
      current_high_level_generator->call_runtime_routine_by_name(list, name, tcgparaarray{}, nullptr);
  result.release_if_temporary();
}

// Where a native catch lands, the routines the exception unwound have not
// restored "__stack_pointer": it is set back to this routine's frame
// pointer (the frame-pointer register becomes the routine's frame-pointer
// local, or its base-pointer local when it has no frame, once the routine
// is finished).
void reload_stack_pointer(TAsmList* list) {
  thlcgwasm& hlcg = wasm_hlcg();
  list->append_item(taicpu::create_with_register(a_local_get, NR_FRAME_POINTER_REG));
  hlcg.stack_height_up(list, 1);
  list->append_item(taicpu::create_with_symbol(a_global_set, wasm_stack_pointer_symbol()));
  hlcg.stack_height_down(list, 1);
}

// Being inside a protected region or a handler does not leave the
// statement.
tflowcontrol without_frame_events(tflowcontrol set) {
  return set - tflowcontrol{fc_inflowcontrol, fc_catching_exceptions};
}

void clear_exception_temps(texceptiontemps& temps) {
  clear_reference(temps.jump_buffer, 1, tvolatilityset{});
  clear_reference(temps.address_record, 1, tvolatilityset{});
  clear_reference(temps.reason, 1, tvolatilityset{});
}

// The routine's exit, break and continue labels while a part of a try
// statement replaces them.
struct tsavedlabels {
  tsavedlabels()
      : exit(current_procinfo->exit_label),
        break_(current_procinfo->break_label),
        continue_(current_procinfo->continue_label),
        in_loop(current_procinfo->break_label != nullptr) {}
  void restore() const {
    current_procinfo->exit_label = exit;
    current_procinfo->break_label = break_;
    current_procinfo->continue_label = continue_;
  }
  TAsmLabel* exit;
  TAsmLabel* break_;
  TAsmLabel* continue_;
  bool in_loop;  // the statement is in a loop
};

// The exit reason stored in the frame's temp.
void store_reason(TAsmList* list, const texceptiontemps& temps, int64_t reason) {
  current_high_level_generator->store_frame_exit_reason_constant(list, setjmp_result_type(),
                                                                 reason, temps.reason);
}

// The truth value of "exit reason = value" on the operand stack.
void push_reason_equals(TAsmList* list, const texceptiontemps& temps, int64_t value) {
  thlcgwasm& hlcg = wasm_hlcg();
  tdef* reason_def = setjmp_result_type();
  const TRegister reason = hlcg.new_int_register(list, reason_def);
  hlcg.load_frame_exit_reason(list, reason_def, reason_def, temps.reason, reason);
  hlcg.compare_register_with_constant(list, reason_def, OC_EQ, value, reason);
}

// The on-clause's "if" on the object that "zek_catches" answers for the
// class.
void start_catching_on_clause(TAsmList* list, tobjectdef* exception_class, tdef*& value_def,
                              TRegister& value_register) {
  thlcgwasm& hlcg = wasm_hlcg();
  tdef* result_def = nullptr;
  TCGPara result = call_zek_catches(list, exception_class, result_def);
  tlocation object;
  clear_location(object, LOC_REGISTER, size_class_of_def(result_def));
  object.reg = hlcg.new_address_register(list, result_def);
  hlcg.copy_incoming_parameter_to_location(list, result_def, result, object, false);
  result.release_if_temporary();

  hlcg.compare_register_with_constant(list, result_def, OC_NE, 0, object.reg);
  hlcg.begin_if_on_stack_top(list);
  value_def = result_def;
  value_register = object.reg;
}

// Opening a frame emits nothing in any mode.
void open_frame_without_code(texceptionstate& state) {
  state.exception_label = nullptr;
  state.finally_code_label = nullptr;
  state.old_flow_control = flow_control_state;
  flow_control_state = tflowcontrol{fc_inflowcontrol, fc_catching_exceptions};
}

[[noreturn]] void nested_exception_unsupported() {
  emit_message_1arg(msg_parser_use_of_unsupported_feature, "nested exception");
  throw ECompilerAbort();
}

// ---------------------------------------------------------------------------
// Handler regions: the else part of a try/except and the statements of an
// on-clause.  An exception raised inside them is caught again and reaches
// "zek_raise_nested"; their normal end finishes the exception and leaves
// the whole try statement with a br of `leave_depth`.

struct thandlerregion {
  texceptionmode mode;
  int64_t leave_depth;
  TAsmLabel* saved_raise_label = nullptr;  // branchful mode
  TAsmLabel* raise_label = nullptr;        // branchful mode
};

void open_region(TAsmList* list, thandlerregion& region) {
  switch (region.mode) {
    case texceptionmode::exnref:
      emit(list, a_block);
      emit(list, a_block);
      list->append_item(try_table_catching_tag());
      break;
    case texceptionmode::legacy:
      emit(list, a_legacy_try);
      break;
    case texceptionmode::branchful:
      emit(list, a_block);
      emit(list, a_block);
      region.saved_raise_label = wasm_procinfo().raise_label;
      region.raise_label = new_label();
      wasm_procinfo().raise_label = region.raise_label;
      break;
    default:
      break;
  }
}

void close_region(TAsmList* list, thandlerregion& region) {
  switch (region.mode) {
    case texceptionmode::exnref:
      emit(list, a_end_try_table);
      emit_branch(list, a_br, 1);
      emit(list, a_end_block);
      reload_stack_pointer(list);
      call_runtime(list, "zek_raise_nested");
      emit(list, a_end_block);
      break;
    case texceptionmode::legacy:
      list->append_item(taicpu::create_with_symbol(a_legacy_catch, exception_tag()));
      reload_stack_pointer(list);
      call_runtime(list, "zek_raise_nested");
      emit(list, a_end_legacy_try);
      break;
    case texceptionmode::branchful:
      emit(list, a_end_block);
      place_label(list, region.raise_label);
      wasm_procinfo().raise_label = region.saved_raise_label;
      call_runtime(list, "zek_clear_exception_flag");
      call_runtime(list, "zek_raise_nested");
      wasm_hlcg().branch_on_pending_exception(list);
      emit(list, a_end_block);
      break;
    default:
      break;
  }
}

// The end of one of the three way-out blocks: the label (none for break and
// continue outside a loop) and, when the statements left that way, the
// exception finished and a branch on to the label outside.
void close_way_out_block(TAsmList* list, TAsmLabel* label, TAsmLabel* outer_label, bool reached) {
  emit(list, a_end_block);
  if (label == nullptr) return;
  place_label(list, label);
  if (!reached) return;
  exception_state_handler_class->finish_current_exception(list);
  emit_branch_to(list, outer_label);
}

// The region around `statements`, with `state` opened and finished around
// them.  The flow-control set of the statements starts as the frame's plus
// `extra_flow`.
void generate_handler_region(TAsmList* list, thandlerregion& region, tnode* statements,
                             texceptionstate& state, const tflowcontrol& extra_flow) {
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  texceptiontemps temps;
  clear_exception_temps(temps);
  handler.open_exception_frame(list, temps, tek_except, state);
  flow_control_state += extra_flow;
  open_region(list, region);

  const tsavedlabels saved;
  TAsmLabel* const exit_label = new_label();
  TAsmLabel* const break_label = saved.in_loop ? new_label() : nullptr;
  TAsmLabel* const continue_label = saved.in_loop ? new_label() : nullptr;
  current_procinfo->exit_label = exit_label;
  if (saved.in_loop) {
    current_procinfo->break_label = break_label;
    current_procinfo->continue_label = continue_label;
  }
  emit(list, a_block);
  emit(list, a_block);
  emit(list, a_block);
  if (statements != nullptr) generate_node_code(statements);
  handler.finish_protected_statements(list, tek_except, temps, state, nullptr);
  handler.finish_current_exception(list);
  emit_branch(list, a_br, region.leave_depth);

  const tflowcontrol& reached = state.new_flow_control;
  close_way_out_block(list, continue_label, saved.continue_,
                      saved.in_loop && reached.contains(fc_continue));
  close_way_out_block(list, break_label, saved.break_,
                      saved.in_loop && reached.contains(fc_break));
  close_way_out_block(list, exit_label, saved.exit, reached.contains(fc_exit));
  saved.restore();
  close_region(list, region);
}

// ---------------------------------------------------------------------------
// The guard around the finally statements of a try/finally.  When they run
// because an exception left the protected statements (exit reason 1) and
// raise an exception of their own, that exception replaces the first one,
// which "zek_raise_nested" finishes before the new one goes on; on the
// other ways into the finally statements their exception just goes on.
//
//   exnref:    block, block, try_table (catch tag 0), statements,
//              end_try_table, br 1, end_block, [reason 1: "zek_raise_nested"],
//              throw tag, end_block
//   legacy:    try, statements, catch tag, [reason 1: "zek_raise_nested"],
//              rethrow 0, end_try
//   branchful: block, block with a raise label of its own, statements, br 1,
//              end_block, the raise label, "zek_clear_exception_flag",
//              [reason 1: "zek_raise_nested"], "zek_reraise", the
//              pending-exception test, end_block
// The guard opens as a handler region does (open_region); only its end
// differs.

void finish_replaced_exception(TAsmList* list, const texceptiontemps& temps) {
  thlcgwasm& hlcg = wasm_hlcg();
  push_reason_equals(list, temps, 1);
  hlcg.begin_if_on_stack_top(list);
  call_runtime(list, "zek_raise_nested");
  hlcg.end_if(list);
}

void close_finally_guard(TAsmList* list, thandlerregion& guard, const texceptiontemps& temps) {
  switch (guard.mode) {
    case texceptionmode::exnref:
      emit(list, a_end_try_table);
      emit_branch(list, a_br, 1);
      emit(list, a_end_block);
      reload_stack_pointer(list);
      finish_replaced_exception(list, temps);
      list->append_item(taicpu::create_with_symbol(a_throw, exception_tag()));
      emit(list, a_end_block);
      break;
    case texceptionmode::legacy:
      list->append_item(taicpu::create_with_symbol(a_legacy_catch, exception_tag()));
      reload_stack_pointer(list);
      finish_replaced_exception(list, temps);
      emit_branch(list, a_legacy_rethrow, 0);
      emit(list, a_end_legacy_try);
      break;
    case texceptionmode::branchful:
      emit_branch(list, a_br, 1);
      emit(list, a_end_block);
      place_label(list, guard.raise_label);
      wasm_procinfo().raise_label = guard.saved_raise_label;
      call_runtime(list, "zek_clear_exception_flag");
      finish_replaced_exception(list, temps);
      call_runtime(list, "zek_reraise");
      wasm_hlcg().branch_on_pending_exception(list);
      emit(list, a_end_block);
      break;
    default:
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Exception-state handlers

void twasmexceptionstatehandler_noexceptions::allocate_exception_temps(
    TAsmList* list, texceptiontemps& temps) const {
  clear_exception_temps(temps);
  tdef* reason_def = setjmp_result_type();
  current_temp_generator->reserve_temp(
      list, reason_def, static_cast<int32_t>(reason_def->byte_size()), tt_persistent, temps.reason);
}

void twasmexceptionstatehandler_noexceptions::release_exception_temps(
    TAsmList* list, const texceptiontemps& temps) const {
  current_temp_generator->give_back_temp(list, temps.reason);
}

void twasmexceptionstatehandler_noexceptions::open_exception_frame(TAsmList*,
                                                                   const texceptiontemps&,
                                                                   texceptframekind,
                                                                   texceptionstate& state) const {
  open_frame_without_code(state);
}

void twasmexceptionstatehandler_noexceptions::close_exception_frame(TAsmList*,
                                                                    const texceptiontemps&,
                                                                    const texceptionstate&, int64_t,
                                                                    TAsmLabel*, bool) const {}

void twasmexceptionstatehandler_noexceptions::raise_nested_exception(
    TAsmList *list, texceptiontemps &, texceptionstate &) const {
  list->append_item(new tai_comment("TODO: handle_nested_exception"));
}

void twasmexceptionstatehandler_catching::open_exception_frame(TAsmList*, const texceptiontemps&,
                                                               texceptframekind,
                                                               texceptionstate& state) const {
  open_frame_without_code(state);
}

void twasmexceptionstatehandler_catching::close_exception_frame(TAsmList*, const texceptiontemps&,
                                                                const texceptionstate&, int64_t,
                                                                TAsmLabel*, bool) const {}

void twasmexceptionstatehandler_catching::raise_nested_exception(TAsmList*, texceptiontemps&,
                                                                 texceptionstate&) const {
  nested_exception_unsupported();
}

void twasmexceptionstatehandler_catching::start_on_clause(TAsmList* list,
                                                          tobjectdef* exception_class, TAsmLabel*,
                                                          tdef*& value_def,
                                                          TRegister& value_register) const {
  start_catching_on_clause(list, exception_class, value_def, value_register);
}

void twasmexceptionstatehandler_catching::finish_on_clause(TAsmList* list) const {
  wasm_hlcg().end_if(list);
}

// ---------------------------------------------------------------------------
// Raise

tnode* twasmraisenode::first_pass() {
  const texceptionmode mode = node_exception_mode();
  if (mode == texceptionmode::unset) return tcgraisenode::first_pass();

  tstatementnode* last = nullptr;
  tblocknode* result = create_internal_block(last);
  tcallnode* call = nullptr;
  if (left != nullptr) {
    run_first_pass(left);
    tnode* address = take_right();
    tnode* frame = take_third();
    if (address == nullptr) {
      delete frame;
      frame = tinlinenode_impl->create(ctor_node_create{}, in_get_frame, false, nullptr);
      address = tpointerconstnode_impl->create(ctor_node_create{}, 0, void_pointer);
      if (target_info.flags.contains(tf_use_psabieh))
        address = taddnode_impl->create(
            ctor_node_create_internal{}, addn, address,
            tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1), longint_def,
                                       false));
    } else {
      run_first_pass(address);
      if (frame != nullptr)
        run_first_pass(frame);
      else
        frame = tpointerconstnode_impl->create(ctor_node_create{}, 0, void_pointer);
    }
    tnode* parameters = tcallparanode_impl->create(
        ctor_node_create{}, frame,
        tcallparanode_impl->create(
            ctor_node_create{}, address,
            tcallparanode_impl->create(ctor_node_create{}, take_left(), nullptr)));
    call = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_raiseexception",
                                  parameters);
  } else if (mode == texceptionmode::none) {
    append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                  "zek_popaddrstack", nullptr));
    call = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_reraise",
                                  nullptr);
  } else {
    call = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_reraise2",
                                  nullptr);
  }
  call->callflags.include(cnf_call_never_returns);
  append_statement(last, call);
  delete take_left();
  delete take_right();
  delete take_third();
  return result;
}

tnode* twasmraisenode::create_blank() const { return new twasmraisenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Try/except

void twasmtryexceptnode::generate_code() {
  const texceptionmode mode = node_exception_mode();
  if (mode == texceptionmode::unset) report_internal_error(ie_wasm_try_except_no_mode);
  clear_location(location, LOC_VOID, OS_NO);
  if (mode == texceptionmode::none) {
    // Nothing is ever caught.
    generate_node_code(left);
    return;
  }

  TAsmList* list = code_list();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  tcpuprocinfo& routine = wasm_procinfo();
  texceptiontemps temps;
  clear_exception_temps(temps);
  texceptionstate state;
  texceptionstate else_state;

  handler.open_exception_frame(list, temps, tek_except, state);
  TAsmLabel* saved_raise_label = nullptr;
  TAsmLabel* raise_label = nullptr;
  switch (mode) {
    case texceptionmode::exnref:
      emit(list, a_block);
      emit(list, a_block);
      list->append_item(try_table_catching_tag());
      break;
    case texceptionmode::legacy:
      emit(list, a_legacy_try);
      break;
    default:
      emit(list, a_block);
      emit(list, a_block);
      saved_raise_label = routine.raise_label;
      raise_label = new_label();
      routine.raise_label = raise_label;
      break;
  }

  generate_node_code(left);
  if (error_already_shown) {
    if (mode == texceptionmode::branchful) routine.raise_label = saved_raise_label;
    flow_control_state = state.old_flow_control;
    return;
  }
  handler.finish_protected_statements(list, tek_except, temps, state, nullptr);

  // Where an exception lands.
  switch (mode) {
    case texceptionmode::exnref:
      emit(list, a_end_try_table);
      emit_branch(list, a_br, 1);
      emit(list, a_end_block);
      reload_stack_pointer(list);
      break;
    case texceptionmode::legacy:
      list->append_item(taicpu::create_with_symbol(a_legacy_catch, exception_tag()));
      reload_stack_pointer(list);
      break;
    default:
      emit_branch(list, a_br, 1);
      emit(list, a_end_block);
      place_label(list, raise_label);
      call_runtime(list, "zek_clear_exception_flag");
      routine.raise_label = saved_raise_label;
      break;
  }

  flow_control_state = state.old_flow_control * tflowcontrol{fc_catching_exceptions};
  flow_control_state.include(fc_inflowcontrol);
  if (right != nullptr) generate_node_code(right);
  const tflowcontrol after_on = flow_control_state;

  tnode* const else_part = loop_field1;
  if (else_part == nullptr) {
    // No handler took the exception: it goes on.
    switch (mode) {
      case texceptionmode::exnref:
        list->append_item(taicpu::create_with_symbol(a_throw, exception_tag()));
        break;
      case texceptionmode::legacy:
        emit_branch(list, a_legacy_rethrow, 0);
        break;
      default:
        call_runtime(list, "zek_reraise");
        wasm_hlcg().branch_on_pending_exception(list);
        break;
    }
    else_state.new_flow_control = after_on;
  } else if (is_empty_code_tree(else_part)) {
    handler.finish_current_exception(list);
    else_state.new_flow_control = after_on;
  } else {
    flow_control_state =
        state.old_flow_control * tflowcontrol{fc_inflowcontrol, fc_catching_exceptions};
    thandlerregion region{mode, mode == texceptionmode::exnref ? 6 : 4};
    generate_handler_region(list, region, else_part, else_state, after_on);
  }

  emit(list, mode == texceptionmode::legacy ? a_end_legacy_try : a_end_block);
  flow_control_state =
      without_frame_events(else_state.new_flow_control + state.new_flow_control) +
      state.old_flow_control;
}

tnode* twasmtryexceptnode::create_blank() const {
  return new twasmtryexceptnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// On-clauses

void twasmonnode::generate_code() {
  const texceptionmode mode = node_exception_mode();
  if (mode == texceptionmode::unset) report_internal_error(ie_wasm_on_no_mode);
  if (mode == texceptionmode::none) report_internal_error(ie_wasm_on_without_catching_mode);
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;

  tdef* value_def = nullptr;
  TRegister value_register = NR_NO;
  handler.start_on_clause(list, static_cast<tobjectdef*>(exception_class), nullptr, value_def,
                          value_register);

  tabstractnormalvarsym* variable = bind_exception_variable(list, value_def, value_register);

  // Counted from inside the region's innermost block up to the outermost
  // construct of the try statement, past this clause's if.
  const int64_t leave_depth = mode == texceptionmode::exnref   ? 7
                              : mode == texceptionmode::legacy ? 5
                                                               : 6;
  texceptionstate state;
  thandlerregion region{mode, leave_depth};
  generate_handler_region(list, region, right, state, tflowcontrol{});

  release_exception_variable(list, variable);
  handler.finish_on_clause(list);
  flow_control_state = without_frame_events(state.new_flow_control) + state.old_flow_control;
  if (left != nullptr) generate_node_code(left);
}

tnode* twasmonnode::create_blank() const { return new twasmonnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Try/finally

void twasmtryfinallynode::generate_code() {
  const texceptionmode mode = node_exception_mode();
  if (mode == texceptionmode::unset) report_internal_error(ie_wasm_try_finally_no_mode);
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  thlcgwasm& hlcg = wasm_hlcg();
  tcpuprocinfo& routine = wasm_procinfo();
  const texceptframekind kind = implicit_frame ? tek_implicitfinally : tek_normalfinally;

  texceptiontemps temps;
  texceptionstate state;
  handler.allocate_exception_temps(list, temps);
  handler.open_exception_frame(list, temps, kind, state);

  // The ways out of the protected statements: blocks whose ends store the
  // exit reason and reach the finally statements.
  const tsavedlabels saved;
  TAsmLabel* const exit_label = new_frame_exit_label(state);
  TAsmLabel* const break_label = saved.in_loop ? new_frame_exit_label(state) : nullptr;
  TAsmLabel* const continue_label = saved.in_loop ? new_frame_exit_label(state) : nullptr;
  emit(list, a_block);  // #1, the finally entry
  emit(list, a_block);  // #2, exit
  current_procinfo->exit_label = exit_label;
  emit(list, a_block);  // #3, break
  emit(list, a_block);  // #4, continue
  if (saved.in_loop) {
    current_procinfo->break_label = break_label;
    current_procinfo->continue_label = continue_label;
  }

  TAsmLabel* saved_raise_label = nullptr;
  TAsmLabel* raise_label = nullptr;
  switch (mode) {
    case texceptionmode::exnref:
      emit(list, a_block);  // #5, where the catch lands
      list->append_item(try_table_catching_tag());
      break;
    case texceptionmode::legacy:
      emit(list, a_legacy_try);
      break;
    case texceptionmode::branchful:
      emit(list, a_block);  // #5, where the raise label follows
      saved_raise_label = routine.raise_label;
      raise_label = new_label();
      routine.raise_label = raise_label;
      break;
    default:
      break;
  }

  // Whatever stops the statement early leaves the routine's labels and the
  // flow-control set as they were before it.
  auto stop = [&] {
    saved.restore();
    if (mode == texceptionmode::branchful) routine.raise_label = saved_raise_label;
    flow_control_state = state.old_flow_control;
  };

  if (left != nullptr) generate_node_code(left);
  if (error_already_shown) return stop();

  append_marker(list, mark_NoLineInfoStart);
  handler.finish_protected_statements(list, kind, temps, state, nullptr);
  switch (mode) {
    case texceptionmode::none:
      store_reason(list, temps, exit_reason_normal);
      emit_branch(list, a_br, 3);
      break;
    case texceptionmode::exnref:
      emit(list, a_end_try_table);
      store_reason(list, temps, exit_reason_normal);
      emit_branch(list, a_br, 4);
      emit(list, a_end_block);
      reload_stack_pointer(list);
      store_reason(list, temps, 1);
      emit_branch(list, a_br, 3);
      break;
    case texceptionmode::legacy:
      store_reason(list, temps, exit_reason_normal);
      emit_branch(list, a_br, 4);
      list->append_item(taicpu::create_with_symbol(a_legacy_catch, exception_tag()));
      reload_stack_pointer(list);
      store_reason(list, temps, 1);
      emit_branch(list, a_br, 4);
      emit(list, a_end_legacy_try);
      break;
    default:
      store_reason(list, temps, exit_reason_normal);
      emit_branch(list, a_br, 4);
      emit(list, a_end_block);
      place_label(list, raise_label);
      call_runtime(list, "zek_clear_exception_flag");
      store_reason(list, temps, 1);
      emit_branch(list, a_br, 3);
      break;
  }

  emit(list, a_end_block);  // #4
  if (continue_label != nullptr) place_label(list, continue_label);
  store_reason(list, temps, exit_reason_continue);
  emit_branch(list, a_br, 2);
  emit(list, a_end_block);  // #3
  if (break_label != nullptr) place_label(list, break_label);
  store_reason(list, temps, exit_reason_break);
  emit_branch(list, a_br, 1);
  emit(list, a_end_block);  // #2
  place_label(list, exit_label);
  store_reason(list, temps, exit_reason_exit);
  emit(list, a_end_block);  // #1
  if (mode == texceptionmode::branchful) routine.raise_label = saved_raise_label;
  append_marker(list, mark_NoLineInfoEnd);

  const tflowcontrol finally_flow =
      state.old_flow_control * tflowcontrol{fc_inflowcontrol, fc_catching_exceptions};
  flow_control_state = finally_flow;
  if (right != nullptr) {
    // An exception that leaves the finally statements of a frame the
    // source wrote replaces the one they ran for, which is finished then.
    const bool replacing = mode != texceptionmode::none && !implicit_frame &&
                           !is_empty_code_tree(right);
    thandlerregion guard{mode, 0};
    if (replacing) open_region(list, guard);
    generate_node_code(right);
    if (replacing) close_finally_guard(list, guard, temps);
  }
  tflowcontrol after_finally = flow_control_state;
  after_finally.exclude(fc_gotolabel);
  if (after_finally != finally_flow)
    emit_message_guarded(msg_cg_control_flow_statements_are_not_allowed);

  if (!error_already_shown) {
    append_marker(list, mark_NoLineInfoStart);
    const tflowcontrol& reached = state.new_flow_control;
    struct tdispatch {
      tenumflowcontrol event;
      int64_t reason;
      TAsmLabel* target;
    };
    for (const tdispatch& way : {tdispatch{fc_exit, exit_reason_exit, saved.exit},
                                 tdispatch{fc_break, exit_reason_break, saved.break_},
                                 tdispatch{fc_continue, exit_reason_continue, saved.continue_}}) {
      if (!reached.contains(way.event) || way.target == nullptr) continue;
      if (way.event != fc_exit && !saved.in_loop) continue;
      push_reason_equals(list, temps, way.reason);
      list->append_item(taicpu::create_with_symbol(a_br_if, way.target));
      hlcg.stack_height_down(list, 1);
    }
    if (mode != texceptionmode::none) {
      // An exception goes on once the finally statements have run.
      push_reason_equals(list, temps, 1);
      hlcg.begin_if_on_stack_top(list);
      switch (mode) {
        case texceptionmode::exnref:
          list->append_item(taicpu::create_with_symbol(a_throw, exception_tag()));
          break;
        case texceptionmode::legacy:
          list->append_item(taicpu::create_with_symbol(a_legacy_throw, exception_tag()));
          break;
        default:
          call_runtime(list, "zek_reraise");
          hlcg.branch_on_pending_exception(list);
          break;
      }
      hlcg.end_if(list);
    }
    handler.release_exception_temps(list, temps);
    append_marker(list, mark_NoLineInfoEnd);
  }

  saved.restore();
  flow_control_state = without_frame_events(state.new_flow_control) + state.old_flow_control;
}

tnode* twasmtryfinallynode::create_blank() const {
  return new twasmtryfinallynode(ctor_node_blank{});
}
