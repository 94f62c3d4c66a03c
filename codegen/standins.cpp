// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner lands.

#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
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
