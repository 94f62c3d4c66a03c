// The WebAssembly high-level code generator: the code around a routine's
// body.  The entry declares the function's signature, calls the stack
// check of a routine compiled with one and, unless the
// routine has no frame, saves "__stack_pointer" in the base-pointer local
// and lowers it by the frame size into the frame-pointer local; the exit
// restores it and ends the function.  Two blocks enclose the body: the
// inner one ends before the routine's exit label, so that an exit is a
// branch out of it, and the outer one in the exit actions.

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_procdef.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"
#include "wasm/tgcpu.h"

namespace {

tcpuprocdef* wasm_routine(tprocdef* routine) {
  auto* cpu = dynamic_cast<tcpuprocdef*>(routine);
  if (cpu == nullptr) report_internal_error(ie_wasm_routine_class);
  return cpu;
}

ttgwasm* wasm_temps() {
  auto* temps = dynamic_cast<ttgwasm*>(current_temp_generator);
  if (temps == nullptr) report_internal_error(ie_wasm_temp_generator_class);
  return temps;
}

tcpuprocinfo* wasm_procinfo() {
  auto* info = dynamic_cast<tcpuprocinfo*>(current_procinfo);
  if (info == nullptr) report_internal_error(ie_wasm_procinfo_class);
  return info;
}

bool is_assembler_routine() {
  return current_procinfo->procdef->proc_options.contains(po_assembler);
}

}  // namespace

void thlcgwasm::declare_function_type(TAsmList* list, tprocdef* routine,
                                      bool repeat_declaration) {
  if (routine->is_open_generic()) return;
  list->append_item(new tai_functype(routine->assembler_name(),
                                     wasm_routine(routine)->wasm_function_type(),
                                     repeat_declaration));
}

void thlcgwasm::emit_routine_entry(TAsmList* list, int32_t frame_size, bool no_frame) {
  tcpuprocdef* routine = wasm_routine(current_procinfo->procdef);
  declare_function_type(list, routine, false);
  if (const auto* declared = static_cast<const tai*>(list->last);
      declared != nullptr && declared->kind == ait_functype)
    check_wasm_signature_limits(routine,
                                *static_cast<const tai_functype*>(declared)->function_type);
  // The stack check comes before the frame: a frame that does not fit is
  // reported while the stack pointer is still the caller's.
  if (wasm_procinfo()->checks_stack_at_entry) {
    list->append_item(taicpu::create_with_constant(a_i32_const, frame_size));
    stack_height_up(list, 1);
    thlcgobj::call_stack_check(list);
  }
  if (no_frame) return;

  ttgwasm* temps = wasm_temps();
  temps->allocate_frame_pointer_local(list, routine->frame_pointer_reference);
  if (!is_wasm_local_reference(routine->base_pointer_reference))
    temps->allocate_base_pointer_local(list, routine->base_pointer_reference);

  TAsmSymbol* stack_pointer = wasm_stack_pointer_symbol();
  list->append_item(taicpu::create_with_symbol(a_global_get, stack_pointer));
  stack_height_up(list, 1);
  list->append_item(taicpu::create_with_reference(a_local_set, routine->base_pointer_reference));
  stack_height_down(list, 1);
  if (frame_size < 1) return;

  list->append_item(taicpu::create_with_reference(a_local_get, routine->base_pointer_reference));
  stack_height_up(list, 1);
  list->append_item(taicpu::create_with_constant(a_i32_const, frame_size));
  stack_height_up(list, 1);
  list->append_item(taicpu::create_plain(a_i32_sub));
  stack_height_down(list, 1);
  list->append_item(taicpu::create_with_reference(a_local_set, routine->frame_pointer_reference));
  stack_height_down(list, 1);
  list->append_item(taicpu::create_with_reference(a_local_get, routine->frame_pointer_reference));
  stack_height_up(list, 1);
  list->append_item(taicpu::create_with_symbol(a_global_set, stack_pointer));
  stack_height_down(list, 1);
}

void thlcgwasm::emit_routine_exit(TAsmList* list, int32_t, bool no_frame) {
  if (!no_frame) {
    tcpuprocdef* routine = wasm_routine(current_procinfo->procdef);
    list->append_item(taicpu::create_with_reference(a_local_get, routine->base_pointer_reference));
    stack_height_up(list, 1);
    list->append_item(taicpu::create_with_symbol(a_global_set, wasm_stack_pointer_symbol()));
    stack_height_down(list, 1);
  }
  list->append_item(taicpu::create_plain(a_end_function));
}

void thlcgwasm::emit_entry_actions(TAsmList* list) {
  thlcgobj::emit_entry_actions(list);
  if (is_assembler_routine()) return;
  list->append_item(taicpu::create_plain(a_block));
  list->append_item(taicpu::create_plain(a_block));
}

void thlcgwasm::emit_exit_actions(TAsmList* list) {
  if (!is_assembler_routine()) {
    list->append_item(taicpu::create_plain(a_end_block));
    // The tests for a pending exception branch here.
    if (active_settings.target_switch_set.contains(ts_wasm_bf_exceptions)) {
      TAsmLabel* raise_label = wasm_procinfo()->raise_label;
      if (raise_label == nullptr) report_internal_error(ie_wasm_no_raise_label);
      current_code_generator->emit_label(list, raise_label);
    }
    if (stack_height != 0) report_internal_error(ie_wasm_stack_not_empty_at_exit);
  }
  thlcgobj::emit_exit_actions(list);
}

// The entry code passes the frame size and calls the check
// (emit_routine_entry); here the routine is only marked.
void thlcgwasm::pass_stack_check_size(TAsmList*) {}

void thlcgwasm::call_stack_check(TAsmList*) { wasm_procinfo()->checks_stack_at_entry = true; }
