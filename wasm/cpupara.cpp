// The WebAssembly parameter manager: by value or by address, results
// through a hidden parameter, and the numbered locations of parameters and
// results.

#include "wasm/cpupara.h"

#include "base/drvglobals.h"
#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"
#include "wasm/hlcgcpu.h"
#include "wasm/wasmdef.h"
#include "wasm/wasmtypes.h"

namespace {

// The index register of a location part: the operand stack for the caller,
// the locals for the callee.
TRegister index_register_of_side(tcallercallee side) {
  switch (side) {
    case callerside:
      return NR_EVAL_STACK_TOP_POINTER_REG;
    case calleeside:
      return NR_LOCAL_STACK_POINTER_REG;
    default:
      // Any side other than the two named gets NR_NO, so a location built for it has no base
      // register.
      return NR_NO;
  }
}

// Fills a released location with one LOC_REFERENCE part of that size class
// and def at displacement n.
void fill_location(TCGPara& location, TCgSize size, tdef* def, TRegister index, int32_t n) {
  // The caller must pass a cleared location, because append_location adds a part to those already
  // there.
  location.align_bytes = 1;
  location.cg_size = size;
  location.byte_size = operand_size_bytes[size];
  location.para_def = def;
  TCGParaLocation* part = location.append_location();
  part->loc_kind = LOC_REFERENCE;
  part->loc_size = size;
  part->loc_def = def;
  part->stack_ref.index_reg = index;
  // The displacement is an ordinal, not a byte offset: after an 8-byte parameter 0, the next
  // parameter still has displacement 1.
  part->stack_ref.disp = n;
}

}  // namespace

bool tcpuparamanager::is_single_element_array(const tarraydef* def) {
  // The size is tested first and covers the whole array. With a 4-byte element, bounds 5..5
  // qualify, while 0..1 pass the size test at 8 bytes but fail on the element count.
  return register_sized(def->byte_size()) && def_is_static_array(def) &&
         def->element_count() == 1;
}

bool tcpuparamanager::is_single_field_record(const trecorddef* def) {
  if (!register_sized(def->byte_size()) || def->member_table == nullptr) return false;
  const tsym* field = nullptr;
  const TSymList* symbols = def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    const tsym* sym = symbols->item_at(i);
    // Only instance fields with a type count; other symbols in the member table are skipped and do
    // not spoil the answer.
    if (sym->kind != fieldvarsym || sym->sym_options.contains(sp_static) ||
        static_cast<const tfieldvarsym*>(sym)->var_type == nullptr)
      continue;
    // A second counted field settles the matter, whatever its type or size.
    if (field != nullptr) return false;
    field = sym;
  }
  if (field == nullptr) return false;
  const tdef* type = static_cast<const tfieldvarsym*>(field)->var_type;
  // The nested type must pass the same tests in turn. An 8-byte record whose one field is an array
  // of two 4-byte elements gets this far and is then refused, because that array has two elements.
  if (type->kind == recorddef) return is_single_field_record(static_cast<const trecorddef*>(type));
  if (type->kind == arraydef) return is_single_element_array(static_cast<const tarraydef*>(type));
  return true;
}

bool tcpuparamanager::parameter_used_in_place(const TCGPara&) { return false; }

bool tcpuparamanager::passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                                    tproccalloption calloption) {
  // These kinds are settled before def is looked at, so def may be null for them but not for the
  // value kinds below.
  if (kind == vs_var || kind == vs_out || kind == vs_constref) return true;
  if (def == nullptr) report_internal_error(ie_paramgr_by_reference_not_built);
  switch (def->kind) {
    case arraydef: {
      // These array forms must be answered before the bounds test at the end of this case, which
      // would otherwise judge them by their declared bounds.
      if (def_is_open_array(def) || def_is_array_of_const(def) || def_is_array_constructor(def))
        return true;
      if (def_is_dynamic_array(def)) return false;
      const auto* array = static_cast<const tarraydef*>(def);
      // Bounds 0..-1 hold nothing and give false, so the array goes by value. Bounds 0..0 give
      // true: a bare one-element array goes by address, although a record wrapping it can go by
      // value.
      return array->high_range >= array->low_range;
    }
    case recorddef:
      // A const record goes by address even when it has a single field; the field test matters
      // only for the other value kinds.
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
      // Either condition is enough for passing by value: a C-like convention, or a procedural type
      // that is just a code address.
      return !cdecl_like_conventions.contains(calloption) &&
             !static_cast<const tabstractprocdef*>(def)->is_plain_code_address_for_target();
    default:
      return false;
  }
}

bool tcpuparamanager::result_via_hidden_parameter(const tdef* result,
                                                  const tabstractprocdef* routine) {
  bool answer = false;
  // The shared rules return true when they have decided, with the decision in answer; only then is
  // answer meaningful.
  if (result_via_hidden_parameter_common(result, routine, answer)) return answer;
  // This must precede the generic rule, which would otherwise decide for single-field records too.
  if (result->kind == recorddef && is_single_field_record(static_cast<const trecorddef*>(result)))
    return false;
  return tparamanager::result_via_hidden_parameter(result, routine);
}

bool tcpuparamanager::open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                                       tproccalloption calloption) {
  return def_is_array_of_const(def) ||
         tparamanager::open_array_range_known_to_callee(kind, def, calloption);
}

int32_t tcpuparamanager::parameter_stack_size(tvarspez kind, const tdef* def,
                                              tproccalloption calloption) {
  return tparamanager::parameter_stack_size(kind, def, calloption);
}

tcpuregisterarray tcpuparamanager::callee_saved_int_registers(tproccalloption) { return {0}; }

void tcpuparamanager::assign_parameter_location(tabstractprocdef* signature, tcallercallee side,
                                                tparavarsym* parameter, int32_t n) {
  tdef* type = parameter->var_type;
  const tproccalloption convention = signature->calling_convention;
  TCgSize size = OS_NO;
  tdef* def = nullptr;
  // Copy-out is tested before by-reference, so a parameter that satisfies both gets the plain
  // ptr_uint_def instead of a typed pointer.
  if (passes_copy_out_parameter(parameter->var_kind, type, convention)) {
    size = OS_32;
    def = ptr_uint_def;
  } else if (passes_parameter_by_reference(parameter->var_kind, type, convention)) {
    size = OS_32;
    def = tpointerdef::get_shared_unowned(type);
  } else {
    TWasmBasicType value_type = wbt_Unknown;
    // A record with a float field takes its size class from its WebAssembly value type, so one
    // wrapping a single f64 gets OS_F64. If wasm_type_of_def finds no value type, the record falls
    // through to the ordinary size class below.
    if (type->kind == recorddef && static_cast<const trecorddef*>(type)->contains_float_field() &&
        wasm_type_of_def(type, value_type)) {
      if (value_type == wbt_f32) size = OS_F32;
      else if (value_type == wbt_f64) size = OS_F64;
      else report_internal_error(ie_wasm_float_record_value_type);
    } else {
      size = size_class_of_def(type);
      // A type without a size class still takes a 32-bit slot, so every parameter has a sized
      // location under its number.
      if (size == OS_NO) size = OS_32;
    }
    def = type;
  }
  // Only the def is changed here; the size class chosen above stays as it is.
  def = signed_def_for_small_unsigned(def);
  TCGPara& location = side == calleeside ? parameter->callee_location : parameter->caller_location;
  // Clearing first makes repeated assignment safe to rely on: the old part is replaced instead of
  // gaining a second one beside it.
  location = TCGPara();
  fill_location(location, size, def, index_register_of_side(side), n);
}

int32_t tcpuparamanager::assign_locations_of_list(tabstractprocdef* signature,
                                                  tcallercallee side) {
  // A signature without a parameter list counts as having no parameters, and the result location
  // is still stored by the callers.
  const int32_t count = signature->para_list != nullptr ? signature->para_list->count() : 0;
  for (int32_t i = 0; i < count; ++i)
    assign_parameter_location(signature, side, signature->para_list->item_at(i), i);
  return count;
}

int32_t tcpuparamanager::assign_parameter_locations(tabstractprocdef* signature,
                                                    tcallercallee side) {
  const int32_t count = assign_locations_of_list(signature, side);
  store_result_location(signature, side);
  return count;
}

int32_t tcpuparamanager::assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                                 tcallercallee side) {
  return assign_parameter_locations_with_varargs(signature, side, nullptr);
}

int32_t tcpuparamanager::assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                                 tcallercallee side,
                                                                 tvarargsparalist* varargs) {
  int32_t count = assign_locations_of_list(signature, side);
  store_result_location(signature, side);
  if (varargs != nullptr) {
    // The test is on the pointer, so even an empty list is refused on the callee side.
    if (side != callerside) report_internal_error(ie_wasm_varargs_callee_side);
    // Numbering continues from the fixed parameters: with two of them, three variable arguments
    // get 2, 3 and 4, and the answer is 5.
    for (const std::unique_ptr<tparavarsym>& parameter : *varargs)
      assign_parameter_location(signature, side, parameter.get(), count++);
  }
  return count;
}

void tcpuparamanager::function_result_location(TCGPara& location, tabstractprocdef* routine,
                                               tcallercallee, tdef* forced) {
  // The side is ignored: caller and callee both get a location based on the evaluation stack,
  // unlike parameters, whose base register depends on the side.
  location = TCGPara();
  location.align_bytes = static_cast<int8_t>(parameter_alignment(routine->calling_convention));
  tdef* def = routine->return_def;
  // A forced def replaces the routine's return type for everything below, including the void test,
  // and marks the location as temporary.
  if (forced != nullptr) {
    def = forced;
    location.is_temporary = true;
  }
  def = signed_def_for_small_unsigned(def);
  location.para_def = def;
  // A missing def is treated like void. The part then gets void_def, while para_def stays null.
  if (def == nullptr || def_is_void(def)) {
    location.cg_size = OS_NO;
    location.byte_size = 0;
    TCGParaLocation* part = location.append_location();
    part->loc_kind = LOC_VOID;
    part->loc_size = OS_NO;
    part->loc_def = def != nullptr ? def : void_def;
    return;
  }
  // The routine's kind decides here, not the def, so a constructor's result is 4 bytes even with a
  // forced def; para_def still records that def.
  if (routine->proc_type == potype_constructor) {
    location.cg_size = OS_32;
    location.byte_size = 4;
  } else {
    location.cg_size = size_class_of_def(def);
    // The byte size is the def's own, whereas a parameter's is looked up from its size class.
    location.byte_size = def->byte_size();
  }
  TCGParaLocation* part = location.append_location();
  part->loc_kind = LOC_REFERENCE;
  part->loc_size = location.cg_size;
  part->loc_def = def;
  part->stack_ref.index_reg = NR_EVAL_STACK_TOP_POINTER_REG;
  part->stack_ref.disp = 0;
}

// The part is not read, so the LOC_VOID part of a void result counts as on the stack too.
bool tcpuparamanager::location_part_on_stack(const TCGParaLocation*) { return true; }

bool tcpuparamanager::signature_must_match_exactly(const tparavarsym*) { return true; }

void init_cpupara() {
  // Only the pointer is tested, so a manager of another type installed earlier is also kept.
  if (parameter_manager == nullptr) parameter_manager = new tcpuparamanager;
}
