/*
 * Hands out registers, records their uses and emits labels and allocation notes for the code
 * generator, with defaults for the operations a target supplies. Register requests go to one
 * allocator per register type. setup_register_allocators empties that table, so allocators have to
 * be entered after it; code is then generated with virtual registers, run_register_allocation
 * assigns real ones, and release_register_allocators ends the cycle. A default either does
 * nothing, falls back on another operation, or stops with an error, depending on whether leaving
 * the operation out would still give correct code.
 */
#include "codegen/cgobj.h"

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "wasm/cpubase.h"

// Both generators are owned through these globals: destroy_code_generators deletes what they point
// to, so nobody else may delete the objects or point the globals at something not allocated with
// new.
tcg* current_code_generator = nullptr;
tcg128* pair_code_generator = nullptr;

// Deleting null does nothing and the pointers are cleared, so a second call, or one before any
// generator was created, has no effect.
void destroy_code_generators() {
  delete current_code_generator;
  current_code_generator = nullptr;
  delete pair_code_generator;
  pair_code_generator = nullptr;
}

tregister128 make_register_pair(TRegister low, TRegister high) { return {low, high}; }

// ---------------------------------------------------------------------------
// Register allocators and registers

void tcg::setup_register_allocators() {
  // A register type for which no allocator is entered afterwards stays null, and the methods below
  // test for that. Only the pointers are cleared; no allocator is deleted.
  allocators.fill(nullptr);
  // A reference without base or index register reports NR_NO, which no
  // allocator hands out.
  register_use_hook = {this, [](void* object, tai_cpu_abstract* instruction, TRegister reg) {
                         // The function captures nothing and gets the generator back from the
                         // object pointer stored beside it. The hook therefore refers to this
                         // generator and must not outlive it.
                         if (reg != NR_NO)
                           static_cast<tcg*>(object)->note_register_use(instruction, reg);
                       }};
  // note_register_use passes this weight on with a use, so uses noted before it is changed count
  // with 100.
  execution_weight = 100;
}

void tcg::release_register_allocators() {
  allocators.fill(nullptr);
  // The hook goes together with the allocators; otherwise instructions built later would still
  // report their registers to this generator.
  register_use_hook = {};
}

// The register is a virtual one whose subregister encodes the size; a real register takes its
// place during allocation. Asking for a type without an allocator is an internal error, as there
// is no register to answer with.
TRegister tcg::new_int_register(TAsmList* list, TCgSize size) {
  trgobj* allocator = allocators[R_INTREGISTER];
  if (allocator == nullptr) report_internal_error(ie_cg_no_int_allocator);
  return allocator->new_virtual_register(list, subregister_for_size(R_INTREGISTER, size));
}

TRegister tcg::new_address_register(TAsmList* list) {
  trgobj* allocator = allocators[R_ADDRESSREGISTER];
  // A target without separate address registers keeps addresses in integer registers. If it enters
  // only an integer allocator, the request ends up there, and the error is left for the case that
  // both are missing. No size is asked for, hence R_SUBNONE.
  if (allocator == nullptr) allocator = allocators[R_INTREGISTER];
  if (allocator == nullptr) report_internal_error(ie_cg_no_address_allocator);
  return allocator->new_virtual_register(list, R_SUBNONE);
}

// Unlike an address register, a floating-point one has no substitute: a target without this
// allocator must not get as far as asking.
TRegister tcg::new_float_register(TAsmList* list, TCgSize size) {
  trgobj* allocator = allocators[R_FPUREGISTER];
  if (allocator == nullptr) report_internal_error(ie_cg_no_float_allocator);
  return allocator->new_virtual_register(list, subregister_for_size(R_FPUREGISTER, size));
}

// Works as for floating-point registers, with the subregister chosen for the vector type.
TRegister tcg::new_vector_register(TAsmList* list, TCgSize size) {
  trgobj* allocator = allocators[R_MMREGISTER];
  if (allocator == nullptr) report_internal_error(ie_cg_no_vector_allocator);
  return allocator->new_virtual_register(list, subregister_for_size(R_MMREGISTER, size));
}

TRegister tcg::new_flags_register(TAsmList*, TCgSize) {
  // There is no allocator to ask for flags, so a target that keeps conditions in registers has to
  // supply this itself.
  report_internal_error(ie_cg_flags_register);
}

// Temp registers have an allocator of their own, which run_register_allocation does not go
// through.
TRegister tcg::new_temp_register(TAsmList* list) {
  trgobj* allocator = allocators[R_TEMPREGISTER];
  if (allocator == nullptr) report_internal_error(ie_cg_no_temp_allocator);
  return allocator->new_virtual_register(list, R_SUBNONE);
}

// A register whose type has no allocator is passed over silently, because there is nobody to keep
// its live range. The claim and release methods treat the same situation as an error.
void tcg::note_register_use(tai* item, TRegister reg) {
  if (trgobj* allocator = allocator_of(register_type_of(reg)))
    allocator->add_register_use(item, reg, execution_weight);
}

// The first operand alone selects the allocator. An instruction without operands, or whose first
// operand is missing or is not a register, leaves the allocator null and ends in the internal
// error.
void tcg::note_register_move(tai_cpu_abstract* instruction) {
  trgobj* allocator = nullptr;
  if (instruction->operand_count > 0 && instruction->operands[0] != nullptr &&
      instruction->operands[0]->op_kind == top_reg)
    allocator = allocator_of(register_type_of(instruction->operands[0]->op_reg));
  if (allocator == nullptr) report_internal_error(ie_cg_move_without_allocator);
  allocator->add_move_instruction(instruction);
}

// False covers two cases, a type without an allocator and one whose allocator has handed out
// nothing. Callers can thus test a type before using methods that insist on an allocator.
bool tcg::registers_of_type_used(TRegisterType type) {
  trgobj* allocator = allocator_of(type);
  return allocator != nullptr && allocator->registers_used();
}

// Takes a particular real register, so that virtual registers live at this point are kept out of
// it. A missing allocator is an error because the reservation would otherwise be lost unnoticed.
// Each claim needs a matching release_cpu_register.
void tcg::claim_cpu_register(TAsmList* list, TRegister reg) {
  trgobj* allocator = allocator_of(register_type_of(reg));
  if (allocator == nullptr) report_internal_error(ie_cg_claim_without_allocator);
  allocator->claim_cpu_register(list, reg);
}

void tcg::release_cpu_register(TAsmList* list, TRegister reg) {
  trgobj* allocator = allocator_of(register_type_of(reg));
  if (allocator == nullptr) report_internal_error(ie_cg_release_without_allocator);
  allocator->release_cpu_register(list, reg);
}

// Does for a whole set of one register type what claim_cpu_register does for a single register.
// The type is passed separately because the set itself does not select an allocator.
void tcg::claim_cpu_register_set(TAsmList* list, TRegisterType type,
                                 const tcpuregisterset& set) {
  trgobj* allocator = allocator_of(type);
  if (allocator == nullptr) report_internal_error(ie_cg_claim_set_without_allocator);
  allocator->claim_cpu_register_set(list, set);
}

void tcg::release_cpu_register_set(TAsmList* list, TRegisterType type,
                                   const tcpuregisterset& set) {
  trgobj* allocator = allocator_of(type);
  if (allocator == nullptr) report_internal_error(ie_cg_release_set_without_allocator);
  allocator->release_cpu_register_set(list, set);
}

// The caller-saved registers of the standard calling convention: the
// integer ones always, the address and floating-point ones when the routine
// uses registers of those types.
void tcg::claim_volatile_registers(TAsmList* list) {
  claim_cpu_register_set(list, R_INTREGISTER,
                         parameter_manager->caller_saved_int_registers(pocall_stdcall));
  // The test also guards the call: claiming a set for a type without an allocator would be an
  // internal error. The integer set has no such test, so an integer allocator is required.
  if (registers_of_type_used(R_ADDRESSREGISTER))
    claim_cpu_register_set(list, R_ADDRESSREGISTER,
                           parameter_manager->caller_saved_address_registers(pocall_stdcall));
  if (registers_of_type_used(R_FPUREGISTER))
    claim_cpu_register_set(list, R_FPUREGISTER,
                           parameter_manager->caller_saved_float_registers(pocall_stdcall));
}

// Gives back the same sets under the same conditions as claim_volatile_registers. The two have to
// be changed together, or registers stay claimed or are released without a claim.
void tcg::release_volatile_registers(TAsmList* list) {
  release_cpu_register_set(list, R_INTREGISTER,
                           parameter_manager->caller_saved_int_registers(pocall_stdcall));
  if (registers_of_type_used(R_ADDRESSREGISTER))
    release_cpu_register_set(list, R_ADDRESSREGISTER,
                             parameter_manager->caller_saved_address_registers(pocall_stdcall));
  if (registers_of_type_used(R_FPUREGISTER))
    release_cpu_register_set(list, R_FPUREGISTER,
                             parameter_manager->caller_saved_float_registers(pocall_stdcall));
}

void tcg::run_register_allocation(TAsmList* list, tai* header) {
  // Integer and address registers come last: if an earlier allocator needs further ones while it
  // works, for instance to address spilled values, they are still virtual and get allocated
  // afterwards. Types without an allocator are skipped.
  for (TRegisterType type :
       {R_FPUREGISTER, R_MMXREGISTER, R_MMREGISTER, R_SPECIALREGISTER, R_INTREGISTER,
        R_ADDRESSREGISTER})
    if (trgobj* allocator = allocators[type]) allocator->allocate_registers(list, header);
}

// Only the subregister part changes; the result names the same register in another size. No
// instruction is emitted, so the value is neither extended nor truncated. A register that already
// has the size comes back as it was, without a note in the list.
TRegister tcg::resize_register(TAsmList* list, TRegister reg, TCgSize size) {
  TRegister result = reg;
  set_subregister(result, subregister_for_size(register_type_of(reg), size));
  if (result != reg) list->append_item(tai_regalloc::create_resize_note(result));
  return result;
}

void tcg::set_live_range_direction(TRADirection direction) {
  for (trgobj* allocator : allocators)
    if (allocator != nullptr) allocator->set_live_range_direction(direction);
}

// Replaces a virtual register by the one allocated to it, in the caller's variable, so it is
// meaningful only after allocation. A register of a type without an allocator is left alone.
void tcg::resolve_allocated_register(TRegister& reg) {
  if (trgobj* allocator = allocator_of(register_type_of(reg))) allocator->translate_register(reg);
}

void tcg::emit_register_alloc_marker(TAsmList* list, TRegister reg) {
  // Only a note in the list; the allocator itself is not told, in contrast to claim_cpu_register.
  list->append_item(tai_regalloc::create_allocation(reg, nullptr));
}

void tcg::emit_register_release_marker(TAsmList* list, TRegister reg) {
  // Lets callers pass the base or index of a reference without testing whether there is one. The
  // allocation marker has no such test and needs a real register.
  if (reg == NR_NO) return;
  list->append_item(tai_regalloc::create_release(reg, nullptr));
}

void tcg::emit_register_sync(TAsmList* list, TRegister reg) {
  tai_regalloc* note = tai_regalloc::create_sync_note(reg);
  list->append_item(note);
  // The note is not an instruction, so its use of the register is recorded by hand. The register's
  // live range then extends to this place. The note is appended first, so the recorded use refers
  // to an item already in the list.
  note_register_use(note, reg);
}

// ---------------------------------------------------------------------------
// Labels

void tcg::emit_label(TAsmList* list, TAsmLabel* label) { list->append_item(new tai_label(label)); }

// A slot of its own, so that a target can emit something extra where a goto arrives; by default it
// is an ordinary label.
void tcg::emit_goto_target_label(TAsmList* list, TAsmLabel* label) { emit_label(list, label); }

// ---------------------------------------------------------------------------
// Slots with their generic behaviour here

void tcg::emit_static_call_by_name(TAsmList* list, const std::string& name) {
  // Goes through emit_call_by_name, so a target that supplies that one gets this one with it.
  emit_call_by_name(list, name, false);
}

void tcg::bit_scan_register(TAsmList*, bool, bool, TCgSize, TCgSize, TRegister, TRegister) {
  // From here to the vector operations there is no generic instruction sequence to fall back on. A
  // target that lets such an operation be requested has to supply it, and the separate error codes
  // tell which one was reached.
  report_internal_error(ie_cg_bit_scan);
}

void tcg::multiply_to_register_pair(TAsmList*, TCgSize, TRegister, TRegister, TRegister,
                                    TRegister) {
  report_internal_error(ie_cg_multiply_to_pair);
}

void tcg::move_vector_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister, pmmshuffle) {
  // The vector defaults suit a target without vector registers, where none of them is requested.
  report_internal_error(ie_cg_move_vector);
}

void tcg::load_memory_to_vector_register(TAsmList*, TCgSize, TCgSize, const treference&,
                                         TRegister, pmmshuffle) {
  report_internal_error(ie_cg_load_vector);
}

void tcg::store_vector_register_to_memory(TAsmList*, TCgSize, TCgSize, TRegister,
                                          const treference&, pmmshuffle) {
  report_internal_error(ie_cg_store_vector);
}

void tcg::apply_vector_op_register_to_register(TAsmList*, topcg, TCgSize, TRegister, TRegister,
                                               pmmshuffle) {
  report_internal_error(ie_cg_vector_op);
}

void tcg::apply_vector_op_registers_into_register(TAsmList*, topcg, TCgSize, TRegister,
                                                  TRegister, TRegister, pmmshuffle) {
  report_internal_error(ie_cg_vector_op_registers);
}

void tcg::apply_vector_op_memory_register_into_register(TAsmList*, topcg, TCgSize,
                                                        const treference&, TRegister, TRegister,
                                                        pmmshuffle) {
  report_internal_error(ie_cg_vector_op_memory_register);
}

// Doing nothing is a valid default here: a routine without profiling code still works.
void tcg::emit_profiling_code(TAsmList*) {}

void tcg::allocate_stack_space(TAsmList*, int32_t) {
  // An error rather than an empty body, because code that goes on without the requested space
  // would write over other data.
  report_internal_error(ie_cg_allocate_stack_space);
}

// Two points at which a target may add code to a routine's entry; leaving them empty changes
// nothing.
void tcg::emit_entry_hook_first(TAsmList*) {}
void tcg::emit_entry_hook_second(TAsmList*) {}

void tcg::jump_out_of_protected_block(TAsmList* list, TAsmLabel* label) {
  // A plain jump is enough where leaving a protected block takes no further action. A target that
  // has to tell its exception mechanism about it replaces this.
  jump_to_label(list, label);
}

// Empty for targets that need no explicit check after floating-point code, and likewise below for
// those whose exception filters use references unchanged.
void tcg::check_fpu_exceptions(TAsmList*, bool, bool) {}
void tcg::adjust_reference_in_exception_filter(treference&) {}

// ---------------------------------------------------------------------------
// The abstract slots: the target supplies them

void tcg::emit_call_by_name(TAsmList*, const std::string&, bool) {
  // These operations have no default at all, and code generation cannot go on without them. The
  // text passed on names the operation, so the message shows which one a target lacks.
  abstract_method_error("tcg.emit_call_by_name");
}
void tcg::emit_call_through_register(TAsmList*, TRegister) {
  abstract_method_error("tcg.emit_call_through_register");
}
void tcg::load_constant_to_register(TAsmList*, TCgSize, int64_t, TRegister) {
  abstract_method_error("tcg.load_constant_to_register");
}
void tcg::store_register_to_memory(TAsmList*, TCgSize, TCgSize, TRegister, const treference&) {
  abstract_method_error("tcg.store_register_to_memory");
}
void tcg::move_register_to_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister) {
  abstract_method_error("tcg.move_register_to_register");
}
void tcg::load_memory_to_register(TAsmList*, TCgSize, TCgSize, const treference&, TRegister) {
  abstract_method_error("tcg.load_memory_to_register");
}
void tcg::load_address_to_register(TAsmList*, const treference&, TRegister) {
  abstract_method_error("tcg.load_address_to_register");
}
void tcg::move_float_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister) {
  abstract_method_error("tcg.move_float_register");
}
void tcg::load_memory_to_float_register(TAsmList*, TCgSize, TCgSize, const treference&,
                                        TRegister) {
  abstract_method_error("tcg.load_memory_to_float_register");
}
void tcg::store_float_register_to_memory(TAsmList*, TCgSize, TCgSize, TRegister,
                                         const treference&) {
  abstract_method_error("tcg.store_float_register_to_memory");
}
void tcg::apply_op_constant_to_register(TAsmList*, topcg, TCgSize, int64_t, TRegister) {
  abstract_method_error("tcg.apply_op_constant_to_register");
}
void tcg::apply_op_register_to_register(TAsmList*, topcg, TCgSize, TRegister, TRegister) {
  abstract_method_error("tcg.apply_op_register_to_register");
}
void tcg::compare_registers_and_jump(TAsmList*, TCgSize, TOpCmp, TRegister, TRegister,
                                     TAsmLabel*) {
  // Registers are compared and the jump is taken in one operation, so a target without a flags
  // register can supply it as well as one with flags.
  abstract_method_error("tcg.compare_registers_and_jump");
}
void tcg::jump_to_symbol_name(TAsmList*, const std::string&) {
  abstract_method_error("tcg.jump_to_symbol_name");
}
void tcg::jump_to_label(TAsmList*, TAsmLabel*) { abstract_method_error("tcg.jump_to_label"); }
void tcg::copy_block(TAsmList*, const treference&, const treference&, int64_t) {
  // No generic copy loop stands behind this; how to move a block is left wholly to the target.
  abstract_method_error("tcg.copy_block");
}
void tcg::emit_overflow_check(TAsmList*, const tlocation&, tdef*) {
  abstract_method_error("tcg.emit_overflow_check");
}
void tcg::emit_routine_entry(TAsmList*, int32_t, bool) {
  // Unlike the two entry hooks above, entry and exit cannot default to nothing: without them a
  // routine would have no frame set up and no way back to its caller.
  abstract_method_error("tcg.emit_routine_entry");
}
void tcg::emit_routine_exit(TAsmList*, int32_t, bool) {
  abstract_method_error("tcg.emit_routine_exit");
}
