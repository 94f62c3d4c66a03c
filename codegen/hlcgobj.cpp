// The high-level code generator's object: creation and release, the
// helper class, the register operations and the primitives left to the
// target.

#include "codegen/hlcgobj.h"

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"

// Turns requests phrased in terms of types (tdef) into calls on the low-level generator, which
// works with size classes and register types. The forwarding methods go straight through
// current_code_generator without a null test, so that object has to exist before they are called
// and must outlive their last use. register_type_of_def holds the classification that
// new_register_of_def_kind acts on. The primitives in the last section do nothing except report
// themselves by name, so a target has to supply the ones its code reaches.
thlcgobj* current_high_level_generator = nullptr;
// Null until a function is installed, which has to happen before anything calls through it.
tcreatecodegeneratorshook create_code_generators_hook = nullptr;
// The fallback helper that the constructor uses. It is const and has static storage, so any number
// of generators can point to it.
const thlcgobjhelpers hlcgobjhelpers_class;

// The operation's name travels as text because all callers share one error number, and the number
// alone would not tell them apart.
void hlcg_operation_not_built(const char* operation) {
  report_internal_error_with_text(ie_hlcg_operation_not_built, operation);
}

// Ends both generators in one call, the high-level one first, because its methods forward to the
// low-level one.
void free_code_generators() {
  delete current_high_level_generator;
  // Cleared so that a repeated call deletes a null pointer, which has no effect, and no stale
  // pointer stays behind in the global.
  current_high_level_generator = nullptr;
  destroy_code_generators();
}

// A null helper selects the shared default. A helper passed in is kept by address, not copied, so
// it has to live as long as this object uses it; the default is a static object and must not be
// deleted through helper_class.
thlcgobj::thlcgobj(const thlcgobjhelpers* helper)
    : helper_class(helper != nullptr ? helper : &hlcgobjhelpers_class) {}

// Registers ------------------------------------------------------------------

void thlcgobj::setup_register_allocators() { current_code_generator->setup_register_allocators(); }
void thlcgobj::release_register_allocators() {
  current_code_generator->release_register_allocators();
}
void thlcgobj::set_live_range_direction(TRADirection direction) {
  current_code_generator->set_live_range_direction(direction);
}
// Only the size class of def reaches the low-level generator. Two different types with the same
// size class therefore make identical requests.
TRegister thlcgobj::new_int_register(TAsmList* list, tdef* def) {
  return current_code_generator->new_int_register(list, size_class_of_def(def));
}
// The type is ignored, since the low-level call takes no size: the request is the same whatever
// def is passed.
TRegister thlcgobj::new_address_register(TAsmList* list, tdef*) {
  return current_code_generator->new_address_register(list);
}
TRegister thlcgobj::new_float_register(TAsmList* list, tdef* def) {
  return current_code_generator->new_float_register(list, size_class_of_def(def));
}
TRegister thlcgobj::new_vector_register(TAsmList* list, tdef* def) {
  return current_code_generator->new_vector_register(list, size_class_of_def(def));
}
TRegister thlcgobj::new_flags_register(TAsmList* list, tdef* def) {
  return current_code_generator->new_flags_register(list, size_class_of_def(def));
}
TRegister thlcgobj::new_temp_register(TAsmList* list, tdef*) {
  return current_code_generator->new_temp_register(list);
}
// Classifies def first and then asks the matching allocator. A pointerdef, for example, gives
// R_ADDRESSREGISTER and ends in new_address_register, while a method pointer gives R_INTREGISTER
// and ends in new_int_register with the size class of the whole def.
TRegister thlcgobj::new_register_of_def_kind(TAsmList* list, tdef* def) {
  switch (register_type_of_def(def)) {
    case R_INTREGISTER:
      return new_int_register(list, def);
    case R_FPUREGISTER:
      return new_float_register(list, def);
    case R_MMREGISTER:
      return new_vector_register(list, def);
    case R_ADDRESSREGISTER:
      return new_address_register(list, def);
    // R_INVALIDREGISTER arrives here, so callers must rule out file, forward, variant and
    // undefined types beforehand. No value is returned after the report, so the function relies on
    // it not coming back.
    default:
      report_internal_error(ie_hlcg_register_of_def_kind);
  }
}
void thlcgobj::claim_cpu_register(TAsmList* list, TRegister reg) {
  current_code_generator->claim_cpu_register(list, reg);
}
void thlcgobj::release_cpu_register(TAsmList* list, TRegister reg) {
  current_code_generator->release_cpu_register(list, reg);
}
void thlcgobj::claim_cpu_register_set(TAsmList* list, TRegisterType type,
                                      const tcpuregisterset& set) {
  current_code_generator->claim_cpu_register_set(list, type, set);
}
void thlcgobj::release_cpu_register_set(TAsmList* list, TRegisterType type,
                                        const tcpuregisterset& set) {
  current_code_generator->release_cpu_register_set(list, type, set);
}
void thlcgobj::claim_volatile_registers(TAsmList* list) {
  current_code_generator->claim_volatile_registers(list);
}
void thlcgobj::release_volatile_registers(TAsmList* list) {
  current_code_generator->release_volatile_registers(list);
}

// Decides mostly from the kind of type; only arrays, procedural variables and floats need a
// further test.
TRegisterType thlcgobj::register_type_of_def(tdef* def) {
  switch (def->kind) {
    case arraydef:
      // The vector test has to come first: a vector small enough for an integer register would
      // otherwise be classified as R_INTREGISTER.
      if (static_cast<tarraydef*>(def)->is_vector()) return R_MMREGISTER;
      return static_cast<tstoreddef*>(def)->fits_integer_register() ? R_INTREGISTER
                                                                    : R_ADDRESSREGISTER;
    // Unlike arrays, these kinds get no size test. R_INTREGISTER for a record therefore does not
    // prove that its value fits in one register.
    case recorddef:
    case orddef:
    case enumdef:
    case setdef:
      return R_INTREGISTER;
    case pointerdef:
    case stringdef:
    case procdef:
    case objectdef:
    case formaldef:
    case classrefdef:
      return R_ADDRESSREGISTER;
    // A method pointer pairs a code address with an instance, so it is not a single address and is
    // classed as integer data. A plain procedural variable is just an address.
    case procvardef:
      return static_cast<tabstractprocdef*>(def)->is_method_pointer() ? R_INTREGISTER
                                                                      : R_ADDRESSREGISTER;
    // The answer depends on the current module's switches as well as on the type. With
    // cs_fp_emulation set, the same floatdef yields R_INTREGISTER, and new_register_of_def_kind
    // then allocates an integer register for it.
    case floatdef:
      // No float type of this system lives in vector registers.
      return active_settings.module_switch_set.contains(cs_fp_emulation) ? R_INTREGISTER
                                                                         : R_FPUREGISTER;
    // These kinds get an answer instead of an error, so a caller can ask whether a type has a
    // register type at all.
    case filedef:
    case forwarddef:
    case variantdef:
    case undefineddef:
      return R_INVALIDREGISTER;
    // Leaves the switch for the internal error below. There is no default case, so a kind missing
    // from the list ends there too.
    case abstractdef:
    case errordef:
      break;
  }
  report_internal_error(ie_hlcg_register_type_of_def);
}

// The type is not used. The leading :: in the body is needed because the unqualified name would
// find this method and hide the free function.
void thlcgobj::clear_reference_to_base(treference& reference, tdef*, TRegister base, int32_t offset,
                                       treftemppos temp_position, int32_t alignment,
                                       const tvolatilityset& access) {
  ::clear_reference_to_base(reference, base, offset, temp_position, alignment, access);
}

// Forwarders to the low-level generator --------------------------------------

bool thlcgobj::registers_of_type_used(TRegisterType type) {
  return current_code_generator->registers_of_type_used(type);
}
void thlcgobj::run_register_allocation(TAsmList* list, tai* header) {
  current_code_generator->run_register_allocation(list, header);
}
// Passes reg on by reference, so the low-level generator can replace the register in the caller's
// own variable. Copies taken earlier keep the old value.
void thlcgobj::resolve_allocated_register(TRegister& reg) {
  current_code_generator->resolve_allocated_register(reg);
}
void thlcgobj::emit_label(TAsmList* list, TAsmLabel* label) {
  current_code_generator->emit_label(list, label);
}
void thlcgobj::emit_goto_target_label(TAsmList* list, TAsmLabel* label) {
  current_code_generator->emit_goto_target_label(list, label);
}
void thlcgobj::emit_register_alloc_marker(TAsmList* list, TRegister reg) {
  current_code_generator->emit_register_alloc_marker(list, reg);
}
void thlcgobj::emit_register_release_marker(TAsmList* list, TRegister reg) {
  current_code_generator->emit_register_release_marker(list, reg);
}
void thlcgobj::emit_register_sync(TAsmList* list, TRegister reg) {
  current_code_generator->emit_register_sync(list, reg);
}

// Primitives left to the target ----------------------------------------------

TCGPara thlcgobj::emit_call_by_name(TAsmList*, tprocdef*, const std::string&, const tcgparaarray&,
                                    tdef*, bool) {
  abstract_method_error("thlcgobj.emit_call_by_name");
}
TCGPara thlcgobj::emit_call_through_register(TAsmList*, tabstractprocdef*, TRegister,
                                             const tcgparaarray&) {
  abstract_method_error("thlcgobj.emit_call_through_register");
}
// The constant comes as 64 bits whatever the type, so an implementation has to fit it to the
// type's width: -1 is 64 one bits here but 0xFF in an 8-bit register.
void thlcgobj::load_constant_to_register(TAsmList*, tdef*, int64_t, TRegister) {
  abstract_method_error("thlcgobj.load_constant_to_register");
}
// Operands run from source to destination: the register precedes the reference here, and the
// reference precedes the register in load_memory_to_register. Swapping the two types would compile
// unnoticed, because both are tdef pointers.
void thlcgobj::store_register_to_memory(TAsmList*, tdef*, tdef*, TRegister, const treference&) {
  abstract_method_error("thlcgobj.store_register_to_memory");
}
void thlcgobj::move_register_to_register(TAsmList*, tdef*, tdef*, TRegister, TRegister) {
  abstract_method_error("thlcgobj.move_register_to_register");
}
void thlcgobj::load_memory_to_register(TAsmList*, tdef*, tdef*, const treference&, TRegister) {
  abstract_method_error("thlcgobj.load_memory_to_register");
}
void thlcgobj::load_address_to_register(TAsmList*, tdef*, tdef*, const treference&, TRegister) {
  abstract_method_error("thlcgobj.load_address_to_register");
}
void thlcgobj::reserved_abstract_operation() {
  abstract_method_error("thlcgobj.reserved_abstract_operation");
}
void thlcgobj::move_float_register(TAsmList*, tdef*, tdef*, TRegister, TRegister) {
  abstract_method_error("thlcgobj.move_float_register");
}
void thlcgobj::load_memory_to_float_register(TAsmList*, tdef*, tdef*, const treference&,
                                             TRegister) {
  abstract_method_error("thlcgobj.load_memory_to_float_register");
}
void thlcgobj::store_float_register_to_memory(TAsmList*, tdef*, tdef*, TRegister,
                                              const treference&) {
  abstract_method_error("thlcgobj.store_float_register_to_memory");
}
void thlcgobj::move_vector_register(TAsmList*, tdef*, tdef*, TRegister, TRegister, pmmshuffle) {
  abstract_method_error("thlcgobj.move_vector_register");
}
void thlcgobj::load_memory_to_vector_register(TAsmList*, tdef*, tdef*, const treference&, TRegister,
                                              pmmshuffle) {
  abstract_method_error("thlcgobj.load_memory_to_vector_register");
}
void thlcgobj::store_vector_register_to_memory(TAsmList*, tdef*, tdef*, TRegister,
                                               const treference&, pmmshuffle) {
  abstract_method_error("thlcgobj.store_vector_register_to_memory");
}
void thlcgobj::apply_vector_op_register_to_register(TAsmList*, topcg, tdef*, TRegister, TRegister,
                                                    pmmshuffle) {
  abstract_method_error("thlcgobj.apply_vector_op_register_to_register");
}
void thlcgobj::move_int_register_to_vector_register(TAsmList*, tdef*, tdef*, TRegister, TRegister,
                                                    pmmshuffle) {
  abstract_method_error("thlcgobj.move_int_register_to_vector_register");
}
void thlcgobj::move_vector_register_to_int_register(TAsmList*, tdef*, tdef*, TRegister, TRegister,
                                                    pmmshuffle) {
  abstract_method_error("thlcgobj.move_vector_register_to_int_register");
}
void thlcgobj::apply_op_constant_to_register(TAsmList*, topcg, tdef*, int64_t, TRegister) {
  abstract_method_error("thlcgobj.apply_op_constant_to_register");
}
void thlcgobj::apply_op_register_to_register(TAsmList*, topcg, tdef*, TRegister, TRegister) {
  abstract_method_error("thlcgobj.apply_op_register_to_register");
}
// Comparison and jump form one operation, so a caller cannot emit anything between them that would
// disturb the result of the comparison.
void thlcgobj::compare_registers_and_jump(TAsmList*, tdef*, TOpCmp, TRegister, TRegister,
                                          TAsmLabel*) {
  abstract_method_error("thlcgobj.compare_registers_and_jump");
}
void thlcgobj::jump_to_label(TAsmList*, TAsmLabel*) {
  abstract_method_error("thlcgobj.jump_to_label");
}
void thlcgobj::emit_overflow_check(TAsmList*, const tlocation&, tdef*) {
  abstract_method_error("thlcgobj.emit_overflow_check");
}
void thlcgobj::emit_overflow_check_at(TAsmList*, const tlocation&, tdef*, const tlocation&) {
  abstract_method_error("thlcgobj.emit_overflow_check_at");
}
void thlcgobj::allocate_stack_space(TAsmList*, int32_t) {
  abstract_method_error("thlcgobj.allocate_stack_space");
}
void thlcgobj::emit_routine_entry(TAsmList*, int32_t, bool) {
  abstract_method_error("thlcgobj.emit_routine_entry");
}
void thlcgobj::emit_routine_exit(TAsmList*, int32_t, bool) {
  abstract_method_error("thlcgobj.emit_routine_exit");
}
void thlcgobj::emit_interface_method_thunk(TAsmList*, tprocdef*, const std::string&, int32_t) {
  abstract_method_error("thlcgobj.emit_interface_method_thunk");
}
void thlcgobj::adjust_self_parameter(TAsmList*, tprocdef*, int32_t) {
  abstract_method_error("thlcgobj.adjust_self_parameter");
}
// Takes the same arguments as jump_to_label but is a separate operation, so a target can emit more
// than a plain jump here.
void thlcgobj::jump_out_of_protected_block(TAsmList*, TAsmLabel*) {
  abstract_method_error("thlcgobj.jump_out_of_protected_block");
}
