// The refused register-level operations of the WebAssembly target.

#include "wasm/cghlcpu.h"

#include "base/verbose.h"

// Each refusal reports a code of its own, so the number alone identifies the operation that was
// reached. No return follows the report although a TRegister is due, so this relies on
// report_internal_error not coming back.
TRegister thlbasecgcpu::resize_register(TAsmList*, TRegister, TCgSize) {
  report_internal_error(ie_wasm_cg_resize_register);
}

void thlbasecgcpu::emit_call_by_name(TAsmList*, const std::string&, bool) {
  report_internal_error(ie_wasm_cg_call_by_name);
}

void thlbasecgcpu::emit_call_through_register(TAsmList*, TRegister) {
  report_internal_error(ie_wasm_cg_call_through_register);
}

// TCgWasm does not override this or the other refusals, so a call made through
// current_code_generator ends here as well.
void thlbasecgcpu::load_constant_to_register(TAsmList*, TCgSize, int64_t, TRegister) {
  report_internal_error(ie_wasm_cg_load_constant);
}

void thlbasecgcpu::store_register_to_memory(TAsmList*, TCgSize, TCgSize, TRegister,
                                            const treference&) {
  report_internal_error(ie_wasm_cg_store_register);
}

void thlbasecgcpu::move_register_to_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister) {
  report_internal_error(ie_wasm_cg_move_register);
}

void thlbasecgcpu::load_memory_to_register(TAsmList*, TCgSize, TCgSize, const treference&,
                                           TRegister) {
  report_internal_error(ie_wasm_cg_load_memory);
}

void thlbasecgcpu::load_address_to_register(TAsmList*, const treference&, TRegister) {
  report_internal_error(ie_wasm_cg_load_address);
}

void thlbasecgcpu::bit_scan_register(TAsmList*, bool, bool, TCgSize, TCgSize, TRegister,
                                     TRegister) {
  report_internal_error(ie_wasm_cg_bit_scan);
}

// Float moves, loads and stores have codes separate from their integer counterparts, which keeps
// the two paths distinguishable in a report.
void thlbasecgcpu::move_float_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister) {
  report_internal_error(ie_wasm_cg_move_float);
}

void thlbasecgcpu::load_memory_to_float_register(TAsmList*, TCgSize, TCgSize, const treference&,
                                                 TRegister) {
  report_internal_error(ie_wasm_cg_load_float);
}

void thlbasecgcpu::store_float_register_to_memory(TAsmList*, TCgSize, TCgSize, TRegister,
                                                  const treference&) {
  report_internal_error(ie_wasm_cg_store_float);
}

// The operation and the constant are not looked at, so even one that would leave the register
// unchanged is refused.
void thlbasecgcpu::apply_op_constant_to_register(TAsmList*, topcg, TCgSize, int64_t, TRegister) {
  report_internal_error(ie_wasm_cg_op_constant);
}

void thlbasecgcpu::apply_op_register_to_register(TAsmList*, topcg, TCgSize, TRegister,
                                                 TRegister) {
  report_internal_error(ie_wasm_cg_op_register);
}

void thlbasecgcpu::compare_registers_and_jump(TAsmList*, TCgSize, TOpCmp, TRegister, TRegister,
                                              TAsmLabel*) {
  report_internal_error(ie_wasm_cg_compare_registers);
}

void thlbasecgcpu::jump_to_symbol_name(TAsmList*, const std::string&) {
  report_internal_error(ie_wasm_cg_jump_to_symbol);
}

// Only the jump is refused; TCgWasm still emits the labels that gotos target through
// emit_goto_target_label.
void thlbasecgcpu::jump_to_label(TAsmList*, TAsmLabel*) {
  report_internal_error(ie_wasm_cg_jump_to_label);
}

// The length is not examined, so copying zero bytes is an error too.
void thlbasecgcpu::copy_block(TAsmList*, const treference&, const treference&, int64_t) {
  report_internal_error(ie_wasm_cg_copy_block);
}

void thlbasecgcpu::emit_overflow_check(TAsmList*, const tlocation&, tdef*) {
  report_internal_error(ie_wasm_cg_overflow_check);
}

// A request for zero bytes is refused like any other.
void thlbasecgcpu::allocate_stack_space(TAsmList*, int32_t) {
  report_internal_error(ie_wasm_cg_allocate_stack_space);
}

void thlbasecgcpu::emit_routine_entry(TAsmList*, int32_t, bool) {
  report_internal_error(ie_wasm_cg_routine_entry);
}

void thlbasecgcpu::emit_routine_exit(TAsmList*, int32_t, bool) {
  report_internal_error(ie_wasm_cg_routine_exit);
}

// Unlike the operations above, this one is accepted and adds nothing to the list, so a caller may
// invoke it for any routine without raising an error.
void thlbasecgcpu::save_used_registers(TAsmList*) {}

// Empty to match save_used_registers: nothing was saved, so there is nothing to bring back. Code
// added to one of the pair needs its counterpart in the other.
void thlbasecgcpu::restore_used_registers(TAsmList*) {}
