// Stand-ins for the WebAssembly units until they are written.

#include "asmlists/aasmdata.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/cpupara.h"
#include "wasm/hlcgcpu.h"

// The answers of the WebAssembly parameter manager that the front end asks
// for until the target's parameter unit is written.

namespace {
bool register_sized(int64_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }
}  // namespace

bool tcpuparamanager::is_single_element_array(const tarraydef* def) {
  return register_sized(def->byte_size()) && def_is_static_array(def) &&
         def->element_count() == 1;
}

bool tcpuparamanager::is_single_field_record(const trecorddef* def) {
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

bool tcpuparamanager::passes_parameter_by_reference(tvarspez kind, const tdef* def,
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

bool tcpuparamanager::assembler_routine_needs_result_variable(const tdef* result,
                                                              const tabstractprocdef* routine) {
  return tparamanager::assembler_routine_needs_result_variable(result, routine);
}

bool tcpuparamanager::result_via_hidden_parameter(const tdef* result,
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

bool tcpuparamanager::passes_hidden_high_parameter(tvarspez kind, const tdef* def,
                                                   tproccalloption calloption) {
  return tparamanager::passes_hidden_high_parameter(kind, def, calloption);
}

bool tcpuparamanager::open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                                       tproccalloption calloption) {
  return def_is_array_of_const(def) || passes_hidden_high_parameter(kind, def, calloption);
}

// WebAssembly parameters are the function's numbered locals: every
// parameter gets one reference part whose offset is its position in the
// signature, sized as the value travels (an address for var, out and
// constref).  Nothing lives in linear memory, so the area is empty.
int32_t tcpuparamanager::assign_parameter_locations(tabstractprocdef* signature,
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
    part->loc_def = address ? void_pointer : parameter->var_type;
    part->loc_kind = LOC_REFERENCE;
    part->stack_ref.disp = i;
  }
  return 0;
}
int32_t tcpuparamanager::assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                                 tcallercallee side) {
  return assign_parameter_locations(signature, side);
}


bool tcpuparamanager::location_part_on_stack(const TCGParaLocation*) { return true; }
                                             
void init_cpupara() {
  if (parameter_manager == nullptr) parameter_manager = new tcpuparamanager;
}
