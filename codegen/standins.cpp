// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner lands.

#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/rgobj.h"
#include "driver/options.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {
bool register_sized(int64_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }
}  // namespace

bool tparamanager::is_single_element_array(const tarraydef* def) {
  return register_sized(def->byte_size()) && def_is_static_array(def) &&
         def->element_count() == 1;
}

bool tparamanager::is_single_field_record(const trecorddef* def) {
  if (!register_sized(def->byte_size()) || def->member_table == nullptr) return false;
  const tsym* field = nullptr;
  const TSymList* symbols = def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    const tsym* sym = symbols->item_at(i);
    if (sym->kind != fieldvarsym || sym->sym_options.contains(sp_static) ||
        static_cast<const tfieldvarsym*>(sym)->var_type == nullptr)
      continue;
    if (field != nullptr) return false;
    field = sym;
  }
  if (field == nullptr) return false;
  const tdef* type = static_cast<const tfieldvarsym*>(field)->var_type;
  if (type->kind == recorddef) return is_single_field_record(static_cast<const trecorddef*>(type));
  if (type->kind == arraydef) return is_single_element_array(static_cast<const tarraydef*>(type));
  return true;
}

// Answers as the WebAssembly parameter manager.
bool tparamanager::passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                                 tproccalloption calloption) {
  if (kind == vs_var || kind == vs_out || kind == vs_constref) return true;
  if (def == nullptr) report_internal_error(ie_paramgr_by_reference_not_built);
  switch (def->kind) {
    case arraydef: {
      const auto* array = static_cast<const tarraydef*>(def);
      if (def_is_open_array(def) || def_is_array_of_const(def) || def_is_array_constructor(def))
        return true;
      if (def_is_dynamic_array(def)) return false;
      return array->high_range >= array->low_range;
    }
    case recorddef:
      return kind == vs_const || !is_single_field_record(static_cast<const trecorddef*>(def));
    case stringdef:
      return def_is_shortstring(def) || def_is_longstring(def);
    case objectdef:
      return is_object_def(def);
    case formaldef:
    case variantdef:
      return true;
    case setdef:
      return !def_is_register_sized_set(def);
    case procvardef:
      return !cdecl_like_conventions.contains(calloption) &&
             !static_cast<const tabstractprocdef*>(def)->is_plain_code_address_for_target();
    default:
      return false;
  }
}

bool tparamanager::result_via_hidden_parameter_common(const tdef* result,
                                                      const tabstractprocdef* routine,
                                                      bool& answer) const {
  answer = true;
  if (target_info.flags.contains(tf_safecall_exceptions) &&
      routine->calling_convention == pocall_safecall)
    return true;
  const bool constructor = routine->proc_type == potype_constructor;
  if (constructor) {
    if (result->kind == recorddef) return true;
    const TSymtable* owner = routine->owner;
    if (result->kind != objectdef && owner != nullptr &&
        owner->symtable_type == ObjectSymtable && is_helper_def(owner->def_owner))
      return true;
  }
  if (result->needs_init_final()) return true;
  answer = false;
  return constructor;
}

bool tparamanager::assembler_routine_needs_result_variable(const tdef*,
                                                          const tabstractprocdef* routine) {
  if (!routine->proc_options.contains(po_assembler)) report_internal_error(2018021501);
  return true;
}

// The WebAssembly answer: the shared rules, then single-field records come
// back as values, then the generic rule.
bool tparamanager::result_via_hidden_parameter(const tdef* result,
                                               const tabstractprocdef* routine) {
  bool answer = false;
  if (result_via_hidden_parameter_common(result, routine, answer)) return answer;
  switch (result->kind) {
    case recorddef:
      return !is_single_field_record(static_cast<const trecorddef*>(result));
    case arraydef:
    case stringdef:
      return true;
    case procvardef:
      return !static_cast<const tabstractprocdef*>(result)->is_plain_code_address_for_target();
    case objectdef:
      return is_object_def(result);
    case setdef:
      return !def_is_register_sized_set(result);
    default:
      return false;
  }
}

bool tparamanager::passes_hidden_high_parameter(tvarspez, const tdef* def,
                                                tproccalloption calloption) {
  if (cdecl_like_conventions.contains(calloption)) return false;
  return def_is_open_array(def) || def_is_open_shortstring(def) || def_is_array_of_const(def);
}

bool tparamanager::open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                                    tproccalloption calloption) {
  return def_is_array_of_const(def) || passes_hidden_high_parameter(kind, def, calloption);
}

// Every parameter counts as used until the routines record that their use
// of the parent frame is final: the caller always loads the value.
bool tparamanager::parameter_unused_by_callee(const tparavarsym*) { return false; }

// The parameter manager of this system pushes outgoing parameters.
bool tparamanager::outgoing_parameters_pushed() const { return true; }

// WebAssembly parameters are the function's numbered locals: every
// parameter gets one reference part whose offset is its position in the
// signature, sized as the value travels (an address for var, out and
// constref).  Nothing lives in linear memory, so the area is empty.
int32_t tparamanager::assign_parameter_locations(tabstractprocdef* signature,
                                                 tcallercallee side) {
  const int32_t count = signature->para_list != nullptr ? signature->para_list->count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    tparavarsym* parameter = signature->para_list->item_at(i);
    TCGPara& location = side == calleeside ? parameter->callee_location : parameter->caller_location;
    location = TCGPara();
    const bool address = parameter->var_kind == vs_var || parameter->var_kind == vs_out ||
                         parameter->var_kind == vs_constref;
    location.cg_size =
        address ? OS_32
                : (parameter->var_type != nullptr ? size_class_of_def(parameter->var_type) : OS_NO);
    location.para_def = parameter->var_type;
    TCGParaLocation* part = location.append_location();
    part->loc_size = location.cg_size;
    part->loc_kind = LOC_REFERENCE;
    part->stack_ref.disp = i;
  }
  return 0;
}
int32_t tparamanager::assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                              tcallercallee side) {
  return assign_parameter_locations(signature, side);
}

// Every calling convention passes the high bound of an open array until
// the code generator's calling conventions are written.
tproccalloptions no_high_parameter_conventions;

namespace {
tparamanager standin_parameter_manager;
}  // namespace

// The base class's instance until the target's parameter unit makes its own.
tparamanager* parameter_manager = &standin_parameter_manager;

// ---------------------------------------------------------------------------
// Spilling and translation of the register allocator: the spill code is not
// built yet.  The operations that need it report internal error 2026142005.

namespace {
[[noreturn]] void spilling_not_built(const char* operation) {
  report_internal_error_with_text(ie_rg_spilling_not_built, operation);
}
[[noreturn]] void cg_operation_not_built(const char* operation) {
  report_internal_error_with_text(ie_cg_operation_not_built, operation);
}
}  // namespace

// Spill-code registers take the allocator's default sub-register.
TSubRegister trgobj::subregister_for_spilling(TRegister) { return default_subregister; }
// The generic rewrite never uses memory operands directly.
bool trgobj::replace_register_by_memory(TAsmList*, tai_cpu_abstract*, TSuperRegister,
                                        const treference&) {
  return false;
}
void trgobj::emit_spill_load(TAsmList*, tai*, const treference&, TRegister, TRegister) {
  spilling_not_built("trgobj.emit_spill_load");
}
void trgobj::emit_spill_store(TAsmList*, tai*, const treference&, TRegister, TRegister) {
  spilling_not_built("trgobj.emit_spill_store");
}
bool trgobj::note_operand_spill_usage(tspillregsinfo&, const tsuperregisterset&,
                                      tai_cpu_abstract*, int32_t) {
  spilling_not_built("trgobj.note_operand_spill_usage");
}
void trgobj::replace_spilled_operand_registers(const tspillregsinfo&, tai_cpu_abstract*,
                                               int32_t) {
  spilling_not_built("trgobj.replace_spilled_operand_registers");
}
bool trgobj::rewrite_instruction_for_spills(TAsmList*, tai_cpu_abstract*,
                                            const tsuperregisterset&, Tspill_temp_list&) {
  spilling_not_built("trgobj.rewrite_instruction_for_spills");
}
void trgobj::allocate_spill_temp(TAsmList*, Tspill_temp_list&, TSuperRegister) {
  spilling_not_built("trgobj.allocate_spill_temp");
}
bool trgobj::insert_spill_code(TAsmList*, tai*) { spilling_not_built("trgobj.insert_spill_code"); }
void trgobj::set_initial_spill_location(TSuperRegister, const treference&) {
  spilling_not_built("trgobj.set_initial_spill_location");
}
// A register of the allocator's type becomes its colour.
void trgobj::translate_register(TRegister& reg) {
  if (register_type_of(reg) != register_type) report_internal_error(ie_rg_translate_other_type);
  const TSuperRegister s = super_register_of(reg);
  if (s >= max_register) report_internal_error(ie_rg_use_not_handed_out);
  set_super_register(reg, register_info[s].colour);
}
// A list whose registers are all physical stays as it is.
void trgobj::translate_registers(TAsmList*) {
  if (max_register == first_imaginary) return;
  spilling_not_built("trgobj.translate_registers");
}

// ---------------------------------------------------------------------------
// Slots of the low-level code generator whose generic behaviour is not
// built yet: internal error 2026142003 naming the operation.

void tcg::claim_volatile_registers(TAsmList*) {
  cg_operation_not_built("tcg.claim_volatile_registers");
}
void tcg::release_volatile_registers(TAsmList*) {
  cg_operation_not_built("tcg.release_volatile_registers");
}
void tcg::pass_register_as_parameter(TAsmList*, TCgSize, TRegister, const TCGPara&) {
  cg_operation_not_built("tcg.pass_register_as_parameter");
}
void tcg::pass_constant_as_parameter(TAsmList*, TCgSize, int64_t, const TCGPara&) {
  cg_operation_not_built("tcg.pass_constant_as_parameter");
}
void tcg::pass_memory_as_parameter(TAsmList*, TCgSize, const treference&, const TCGPara&) {
  cg_operation_not_built("tcg.pass_memory_as_parameter");
}
void tcg::copy_memory_into_memory_parameter(TAsmList*, TCgSize, int64_t, const treference&,
                                            const treference&, const TCGPara&,
                                            const TCGParaLocation&) {
  cg_operation_not_built("tcg.copy_memory_into_memory_parameter");
}
void tcg::pass_address_as_parameter(TAsmList*, const treference&, const TCGPara&) {
  cg_operation_not_built("tcg.pass_address_as_parameter");
}
void tcg::store_constant_to_memory(TAsmList*, TCgSize, int64_t, const treference&) {
  cg_operation_not_built("tcg.store_constant_to_memory");
}
void tcg::store_register_to_unaligned_memory(TAsmList*, TCgSize, TCgSize, TRegister,
                                             const treference&) {
  cg_operation_not_built("tcg.store_register_to_unaligned_memory");
}
void tcg::load_unaligned_memory_to_register(TAsmList*, TCgSize, TCgSize, const treference&,
                                            TRegister) {
  cg_operation_not_built("tcg.load_unaligned_memory_to_register");
}
void tcg::copy_memory_to_memory(TAsmList*, TCgSize, TCgSize, const treference&,
                                const treference&) {
  cg_operation_not_built("tcg.copy_memory_to_memory");
}
void tcg::pass_float_register_as_parameter(TAsmList*, TCgSize, TRegister, const TCGPara&) {
  cg_operation_not_built("tcg.pass_float_register_as_parameter");
}
void tcg::pass_float_memory_as_parameter(TAsmList*, TCgSize, const treference&, const TCGPara&) {
  cg_operation_not_built("tcg.pass_float_memory_as_parameter");
}
void tcg::move_int_register_to_float_register(TAsmList*, TCgSize, TCgSize, TRegister,
                                              TRegister) {
  cg_operation_not_built("tcg.move_int_register_to_float_register");
}
void tcg::move_float_register_to_int_register(TAsmList*, TCgSize, TCgSize, TRegister,
                                              TRegister) {
  cg_operation_not_built("tcg.move_float_register_to_int_register");
}
void tcg::pass_vector_register_as_parameter(TAsmList*, TCgSize, TRegister, const TCGPara&,
                                            pmmshuffle) {
  cg_operation_not_built("tcg.pass_vector_register_as_parameter");
}
void tcg::pass_vector_memory_as_parameter(TAsmList*, TCgSize, const treference&, const TCGPara&,
                                          pmmshuffle) {
  cg_operation_not_built("tcg.pass_vector_memory_as_parameter");
}
void tcg::pass_vector_location_as_parameter(TAsmList*, const tlocation&, const TCGPara&,
                                            pmmshuffle) {
  cg_operation_not_built("tcg.pass_vector_location_as_parameter");
}
void tcg::apply_vector_op_memory_to_register(TAsmList*, topcg, TCgSize, const treference&,
                                             TRegister, pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_memory_to_register");
}
void tcg::apply_vector_op_location_to_register(TAsmList*, topcg, TCgSize, const tlocation&,
                                               TRegister, pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_location_to_register");
}
void tcg::apply_vector_op_register_to_memory(TAsmList*, topcg, TCgSize, TRegister,
                                             const treference&, pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_register_to_memory");
}
void tcg::apply_vector_op_location_register_into_register(TAsmList*, topcg, TCgSize,
                                                          const tlocation&, TRegister, TRegister,
                                                          pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_location_register_into_register");
}
void tcg::move_int_register_to_vector_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister,
                                               pmmshuffle) {
  cg_operation_not_built("tcg.move_int_register_to_vector_register");
}
void tcg::move_vector_register_to_int_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister,
                                               pmmshuffle) {
  cg_operation_not_built("tcg.move_vector_register_to_int_register");
}
void tcg::apply_op_constant_to_memory(TAsmList*, topcg, TCgSize, int64_t, const treference&) {
  cg_operation_not_built("tcg.apply_op_constant_to_memory");
}
void tcg::apply_op_register_to_memory(TAsmList*, topcg, TCgSize, TRegister, const treference&) {
  cg_operation_not_built("tcg.apply_op_register_to_memory");
}
void tcg::apply_op_memory_to_register(TAsmList*, topcg, TCgSize, const treference&, TRegister) {
  cg_operation_not_built("tcg.apply_op_memory_to_register");
}
void tcg::apply_op_constant_register_into_register(TAsmList*, topcg, TCgSize, int64_t, TRegister,
                                                   TRegister) {
  cg_operation_not_built("tcg.apply_op_constant_register_into_register");
}
void tcg::apply_op_registers_into_register(TAsmList*, topcg, TCgSize, TRegister, TRegister,
                                           TRegister) {
  cg_operation_not_built("tcg.apply_op_registers_into_register");
}
void tcg::apply_op_constant_register_into_register_checked(TAsmList*, topcg, TCgSize, int64_t,
                                                           TRegister, TRegister, tlocation&) {
  cg_operation_not_built("tcg.apply_op_constant_register_into_register_checked");
}
void tcg::apply_op_registers_into_register_checked(TAsmList*, topcg, TCgSize, TRegister,
                                                   TRegister, TRegister, tlocation&) {
  cg_operation_not_built("tcg.apply_op_registers_into_register_checked");
}
void tcg::apply_unary_op_to_register(TAsmList*, topcg, TCgSize, TRegister) {
  cg_operation_not_built("tcg.apply_unary_op_to_register");
}
void tcg::apply_unary_op_to_memory(TAsmList*, topcg, TCgSize, const treference&) {
  cg_operation_not_built("tcg.apply_unary_op_to_memory");
}
void tcg::compare_constant_with_register_and_jump(TAsmList*, TCgSize, TOpCmp, int64_t, TRegister,
                                                  TAsmLabel*) {
  cg_operation_not_built("tcg.compare_constant_with_register_and_jump");
}
void tcg::compare_constant_with_memory_and_jump(TAsmList*, TCgSize, TOpCmp, int64_t,
                                                const treference&, TAsmLabel*) {
  cg_operation_not_built("tcg.compare_constant_with_memory_and_jump");
}
void tcg::compare_memory_with_register_and_jump(TAsmList*, TCgSize, TOpCmp, const treference&,
                                                TRegister, TAsmLabel*) {
  cg_operation_not_built("tcg.compare_memory_with_register_and_jump");
}
void tcg::compare_register_with_memory_and_jump(TAsmList*, TCgSize, TOpCmp, TRegister,
                                                const treference&, TAsmLabel*) {
  cg_operation_not_built("tcg.compare_register_with_memory_and_jump");
}
void tcg::simplify_op_with_constant(TCgSize, topcg&, int64_t&) {
  cg_operation_not_built("tcg.simplify_op_with_constant");
}
void tcg::copy_block_through_runtime_move(TAsmList*, const treference&, const treference&,
                                          int64_t) {
  cg_operation_not_built("tcg.copy_block_through_runtime_move");
}
void tcg::copy_unaligned_block(TAsmList*, const treference&, const treference&, int64_t) {
  cg_operation_not_built("tcg.copy_unaligned_block");
}
void tcg::emit_overflow_check_at(TAsmList*, const tlocation&, tdef*, const tlocation&) {
  cg_operation_not_built("tcg.emit_overflow_check_at");
}
void tcg::save_used_registers(TAsmList*) { cg_operation_not_built("tcg.save_used_registers"); }
void tcg::restore_used_registers(TAsmList*) {
  cg_operation_not_built("tcg.restore_used_registers");
}
void tcg::adjust_self_parameter(TAsmList*, tprocdef*, int32_t) {
  cg_operation_not_built("tcg.adjust_self_parameter");
}
void tcg::divide_by_constant(TAsmList*, TCgSize, int64_t, TRegister, TRegister) {
  cg_operation_not_built("tcg.divide_by_constant");
}
TRegister tcg::load_symbol_address_indirect(TAsmList*, const std::string&, const tindsymflags&) {
  cg_operation_not_built("tcg.load_symbol_address_indirect");
}
