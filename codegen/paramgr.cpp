/*
 * Answers, for a routine and its calling convention, how each parameter and result travels: by
 * value, by reference, through a hidden pointer or with a hidden high bound. A location is a
 * TCGPara whose linked TCGParaLocation parts name a register or a stack slot; the methods here
 * copy such chains, turn them into temporaries, describe them for RTTI, and claim or release their
 * physical registers. Methods that end in abstract_method_error have no usable answer here and
 * need an override, and others such as parameter_stack_size and store_result_location call them.
 * Caller-side locations have to be computed on the routine before they are read.
 */
#include "codegen/paramgr.h"

#include "base/drvglobals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/tgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

// A reference, not a copy: a change made through either name is seen by
// passes_hidden_high_parameter, which tests cdecl_like_conventions.
tproccalloptions& no_high_parameter_conventions = cdecl_like_conventions;
tparamanager* parameter_manager = nullptr;

// Resetting the pointer makes a repeated call a no-op, since deleting null does nothing.
void done_paramgr() {
  delete parameter_manager;
  parameter_manager = nullptr;
}

namespace {

// The stack-pointer register: integer register 1, no sub-register.
constexpr TRegister stack_pointer_register = make_register(R_INTREGISTER, R_SUBNONE, 1);
// Physical registers are the super-register numbers below 4.
constexpr TSuperRegister first_virtual_register = 4;

// Only the super-register number is compared, so numbers 0 to 3 of any register type count as
// physical and 4 upwards as virtual.
bool is_physical(TRegister reg) { return super_register_of(reg) < first_virtual_register; }

}  // namespace

bool tparamanager::parameter_used_in_place(const TCGPara&) { return false; }

// Two results in one: the return value tells whether the question is settled, and `answer` is
// meaningful only then. A false return leaves the decision to the caller's own test of the result
// type.
bool tparamanager::result_via_hidden_parameter_common(const tdef* result,
                                                      const tabstractprocdef* routine,
                                                      bool& answer) const {
  answer = true;
  if (target_info.flags.contains(tf_safecall_exceptions) &&
      routine->calling_convention == pocall_safecall)
    return true;
  const bool constructor = routine->proc_type == potype_constructor;
  if (constructor) {
    // A constructor returning a record, or one inside a helper whose result is not an object, uses
    // the hidden parameter. These cases must come before the final return, which would otherwise
    // settle them as "no".
    if (result->kind == recorddef) return true;
    const TSymtable* owner = routine->owner;
    if (result->kind != objectdef && owner != nullptr &&
        owner->symtable_type == ObjectSymtable && is_helper_def(owner->def_owner))
      return true;
  }
  // Applies to constructors as well: a type that needs initialisation or finalisation is returned
  // through memory supplied by the caller.
  if (result->needs_init_final()) return true;
  answer = false;
  // For a remaining constructor this settles the matter with `answer` false, so the type switch in
  // result_via_hidden_parameter is not reached; for other routines it means undecided.
  return constructor;
}

bool tparamanager::result_via_hidden_parameter(const tdef* result,
                                               const tabstractprocdef* routine) {
  bool answer = false;
  if (result_via_hidden_parameter_common(result, routine, answer)) return answer;
  // Reached only when the common rules left the matter open. Arrays, records and strings go
  // through memory; a procedural variable does so when it is more than a bare address, and a set
  // when it does not fit a register.
  switch (result->kind) {
    case arraydef:
    case recorddef:
    case stringdef:
      return true;
    case procvardef:
      return !static_cast<const tabstractprocdef*>(result)->is_address_only();
    case objectdef:
      return is_object_def(result);
    case setdef:
      return !def_is_register_sized_set(result);
    default:
      return false;
  }
}

// Must be asked only of assembler routines; any other is an internal error. For those the answer
// is yes whatever the result type.
bool tparamanager::assembler_routine_needs_result_variable(const tdef*,
                                                          const tabstractprocdef* routine) {
  if (!routine->proc_options.contains(po_assembler))
    report_internal_error(ie_assembler_result_not_assembler);
  return true;
}

bool tparamanager::passes_hidden_high_parameter(tvarspez, const tdef* def,
                                                tproccalloption calloption) {
  // The convention is tested first, so an open array under a cdecl-like convention gets no high
  // parameter although its type would call for one.
  if (cdecl_like_conventions.contains(calloption)) return false;
  return def_is_open_array(def) || def_is_open_shortstring(def) || def_is_array_of_const(def);
}

// The callee can know the range only through the hidden high parameter, so both questions share
// one answer.
bool tparamanager::open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                                    tproccalloption calloption) {
  return passes_hidden_high_parameter(kind, def, calloption);
}

bool tparamanager::passes_parameter_by_reference(tvarspez, const tdef*, tproccalloption) {
  abstract_method_error("tparamanager.passes_parameter_by_reference");
}

bool tparamanager::passes_copy_out_parameter(tvarspez, const tdef*, tproccalloption) {
  return false;
}

// Size of the parameter as passed, not of its type: anything passed by reference takes one
// pointer. Parameter kinds not listed yield -1, which callers must not use as a size.
int32_t tparamanager::parameter_stack_size(tvarspez kind, const tdef* def,
                                           tproccalloption calloption) {
  switch (kind) {
    case vs_value:
    case vs_const:
      // By-reference passing is checked before the array-of-const case; the size 0 is therefore
      // given only when such an array is not passed by reference.
      if (passes_parameter_by_reference(kind, def, calloption)) return target_pointer_size;
      if (def_is_array_of_const(def)) return 0;
      return static_cast<int32_t>(def->byte_size());
    case vs_var:
    case vs_out:
    case vs_constref:
      return target_pointer_size;
    default:
      return -1;
  }
}

uint8_t tparamanager::parameter_alignment(tproccalloption) { return 1; }

// The caller-saved queries return empty sets for every convention.
tcpuregisterset tparamanager::caller_saved_int_registers(tproccalloption) { return {}; }
tcpuregisterset tparamanager::caller_saved_address_registers(tproccalloption) { return {}; }
tcpuregisterset tparamanager::caller_saved_float_registers(tproccalloption) { return {}; }
tcpuregisterset tparamanager::caller_saved_other_registers(tproccalloption) { return {}; }
tcpuregisterset tparamanager::caller_saved_vector_registers(tproccalloption) { return {}; }
tcpuregisterarray tparamanager::callee_saved_int_registers(tproccalloption) { return {65535}; }
tcpuregisterarray tparamanager::callee_saved_address_registers(tproccalloption) {
  return {65535};
}
tcpuregisterarray tparamanager::callee_saved_float_registers(tproccalloption) { return {65535}; }
tcpuregisterarray tparamanager::callee_saved_vector_registers(tproccalloption) {
  return {65535};
}

// `number` counts from 1: with three parameters 1 to 3 are valid and map to items 0 to 2. A
// routine without a parameter list has a count of 0, so every number is an internal error.
void tparamanager::location_of_routine_parameter(TAsmList*, tabstractprocdef* routine,
                                                 int32_t number, TCGPara& location) {
  const int32_t count = routine->para_list != nullptr ? routine->para_list->count() : 0;
  if (number < 1 || number > count) report_internal_error(ie_routine_parameter_number);
  // Fills the caller_location fields that the next line copies from.
  routine->compute_param_locations(callerside);
  routine->para_list->item_at(number - 1)->caller_location.copy_to(location);
}

// Counterpart of release_parameter_location. Parts that are not physical registers pass through
// without effect.
void tparamanager::claim_parameter_location(TAsmList* list, const TCGPara& location) {
  for (const TCGParaLocation* part = location.first_location; part != nullptr;
       part = part->next_loc)
    claim_location_part(list, part);
}

// Undoes the claims part by part. Unlike claiming, it is strict: a part that is neither void,
// register nor memory is an internal error.
void tparamanager::release_parameter_location(TAsmList* list, const TCGPara& location) {
  for (const TCGParaLocation* part = location.first_location; part != nullptr;
       part = part->next_loc) {
    if (part->loc_kind == LOC_VOID) continue;
    if (is_any_register_kind(part->loc_kind)) {
      if (is_physical(part->loc_reg))
        current_code_generator->release_cpu_register(list, part->loc_reg);
    } else if (part->loc_kind == LOC_CREFERENCE || part->loc_kind == LOC_REFERENCE) {
      // Stack slots are handed back only when the outgoing area is preallocated. The temp
      // generator works on a treference, so one is rebuilt from the part's base register and
      // displacement.
      if (outgoing_parameters_preallocated()) {
        treference slot;
        clear_reference_to_base(slot, part->stack_ref.index_reg, part->stack_ref.disp,
                                treftemppos{part->stack_ref.disp}, 1, tvolatilityset{});
        current_temp_generator->give_back_if_temp(list, slot);
      }
    } else {
      report_internal_error(ie_release_parameter_location_kind);
    }
  }
}

int32_t tparamanager::assign_parameter_locations(tabstractprocdef*, tcallercallee) {
  abstract_method_error("tparamanager.assign_parameter_locations");
}

void tparamanager::function_result_location(TCGPara&, tabstractprocdef*, tcallercallee,
                                            tdef*) {
  abstract_method_error("tparamanager.function_result_location");
}

// Describes a longint result in a single register part. NR_NO means that no register has been
// chosen yet.
void tparamanager::default_result_location(TCGPara& location) {
  location = TCGPara();
  tdef* type = longint_def;
  location.para_def = type;
  location.byte_size = type->byte_size();
  location.cg_size = size_class_of_def(type);
  location.align_bytes = static_cast<int8_t>(type->natural_alignment());
  location.is_temporary = true;
  TCGParaLocation* part = location.append_location();
  part->loc_kind = LOC_REGISTER;
  part->loc_size = location.cg_size;
  part->loc_def = type;
  part->loc_reg = NR_NO;
}

int32_t tparamanager::parameter_area_size(tabstractprocdef* routine) {
  // The area size is read from the callee side, so both sides are computed first.
  routine->compute_param_locations(callbothsides);
  return routine->callee_arg_area_size;
}

int32_t tparamanager::assign_parameter_locations_with_varargs(tabstractprocdef*,
                                                              tcallercallee) {
  abstract_method_error("tparamanager.assign_parameter_locations_with_varargs");
}

// Null is accepted and gives false. The whole register is compared, so a memory part based on any
// other register, such as a pointer to a copy, does not count as being on the stack.
bool tparamanager::location_part_on_stack(const TCGParaLocation* part) {
  return part != nullptr && part->loc_kind == LOC_REFERENCE &&
         part->stack_ref.index_reg == stack_pointer_register;
}

// Builds a location of the same shape as the parameter's caller location, part for part, in which
// the value can be evaluated before it is moved to its final place.
void tparamanager::temporary_parameter_location(TAsmList* list, tproccalloption calloption,
                                                tparavarsym* parameter,
                                                bool may_use_final_location,
                                                TCGPara& location) {
  // `caller` is a reference and `location` is cleared next, so `location` must not be the
  // parameter's own caller_location.
  const TCGPara& caller = parameter->caller_location;
  location = TCGPara();
  location.cg_size = caller.cg_size;
  location.byte_size = caller.byte_size;
  location.align_bytes = caller.align_bytes;
  location.para_def = caller.para_def;
  for (const TCGParaLocation* p = caller.first_location; p != nullptr; p = p->next_loc) {
    // A part without a size class has no entry in the size table; the stack size of the whole
    // parameter is used instead.
    const int32_t byte_size =
        p->loc_size != OS_NO
            ? operand_size_bytes[p->loc_size]
            : parameter_stack_size(parameter->var_kind, parameter->var_type, calloption);
    TCGParaLocation* part = location.append_location();
    part->loc_size = p->loc_size;
    part->loc_def = p->loc_def;
    const bool memory = p->loc_kind == LOC_REFERENCE || p->loc_kind == LOC_CREFERENCE;
    if (!memory) part->shift_bits = p->shift_bits;
    const bool on_stack = location_part_on_stack(p);
    // A part keeps its kind if its final stack slot may be written directly, if it exceeds 4
    // bytes, or if its size class lies outside OS_8 to OS_S128. Otherwise it becomes a fresh
    // register: a 4-byte OS_32 stack part does so when the area is preallocated and the final
    // location is barred.
    if (((may_use_final_location || !outgoing_parameters_preallocated()) && on_stack) ||
        byte_size > 4 || p->loc_size < OS_8 || p->loc_size > OS_S128)
      part->loc_kind = p->loc_kind;
    else
      part->loc_kind = LOC_REGISTER;
    switch (part->loc_kind) {
      case LOC_REGISTER:
        // An explicitly placed parameter that ends in an address register gets a temporary of that
        // same register type.
        if (parameter->var_options.contains(vo_has_explicit_paraloc) &&
            p->loc_kind == LOC_REGISTER && register_type_of(p->loc_reg) == R_ADDRESSREGISTER)
          part->loc_reg = current_code_generator->new_address_register(list);
        else
          part->loc_reg = current_code_generator->new_int_register(list, part->loc_size);
        break;
      case LOC_FPUREGISTER:
        part->loc_reg = current_code_generator->new_float_register(list, p->loc_size);
        break;
      case LOC_MMREGISTER:
        part->loc_reg = current_code_generator->new_vector_register(list, p->loc_size);
        break;
      case LOC_REFERENCE:
        // The exact opposite of the stack test above. A 16-byte stack part in a preallocated area
        // goes to a new temp when the final location is barred, and straight to its own slot when
        // it is allowed; memory not based on the stack pointer gets a temp in both cases.
        if ((!may_use_final_location && outgoing_parameters_preallocated()) || !on_stack) {
          treference reference;
          if (location.para_def != nullptr)
            current_temp_generator->reserve_temp(list, location.para_def, byte_size,
                                                 tt_persistent, reference);
          else
            current_temp_generator->reserve_temp_of_size(list, byte_size, location.align_bytes,
                                                         tt_persistent, reference);
          part->stack_ref.index_reg = reference.base_register;
          part->stack_ref.disp = reference.displacement;
        } else {
          part->stack_ref = p->stack_ref;
        }
        break;
      default:
        break;
    }
  }
}

// Binds the parameter to the named register on both sides. The parts are appended even when the
// result is false, so the caller has to check it: false means the name gave no register or gave
// the stack pointer.
bool tparamanager::explicit_parameter_register(tparavarsym* parameter,
                                               const std::string& register_name) {
  const TRegister reg = register_from_name(register_name);
  TCGPara& caller = parameter->caller_location;
  caller.align_bytes = 4;
  TCGParaLocation* part = caller.append_location();
  part->loc_kind = LOC_REGISTER;
  part->loc_size = size_class_of_def(parameter->var_type);
  part->loc_def = parameter->var_type;
  part->loc_reg = reg;
  TCGParaLocation* callee_part = parameter->callee_location.append_location();
  *callee_part = *part;
  // The assignment also copied the chain link, and the callee's chain must end here rather than
  // run into the caller's.
  callee_part->next_loc = nullptr;
  return reg != NR_NO && reg != stack_pointer_register;
}

bool tparamanager::explicit_result_register(tabstractprocdef*, const std::string&) {
  report_internal_error(ie_explicit_result_register);
}

bool tparamanager::signature_must_match_exactly(const tparavarsym*) { return false; }

// Packs one part for RTTI: 128 in loc_class marks memory, and the register type is or-ed into the
// lower bits. frame_offset holds the displacement for memory and the shift count otherwise.
trttiparaloc tparamanager::rtti_location_of_part(const TCGParaLocation* part) {
  trttiparaloc result{};
  TRegister reg = NR_NO;
  if (part->loc_kind == LOC_REFERENCE) {
    result.loc_class = 128;
    reg = part->stack_ref.index_reg;
    result.frame_offset = part->stack_ref.disp;
  } else {
    reg = part->loc_reg;
    result.frame_offset = part->shift_bits;
  }
  const TRegisterType type = register_type_of(reg);
  // For a register type outside this range the register fields stay zero and loc_class stays 0 or
  // 128.
  if (type >= R_INTREGISTER && type <= R_ADDRESSREGISTER) {
    result.loc_class = static_cast<uint8_t>(result.loc_class | type);
    result.sub_part = static_cast<uint8_t>(subregister_of(reg));
    result.reg_index = super_register_of(reg);
  }
  return result;
}

void tparamanager::claim_location_part(TAsmList* list, const TCGParaLocation* part) {
  if (is_any_register_kind(part->loc_kind) && is_physical(part->loc_reg))
    current_code_generator->claim_cpu_register(list, part->loc_reg);
}

// Steers both release_parameter_location and temporary_parameter_location;
// outgoing_parameters_pushed is its negation, so overriding this one keeps the two consistent.
bool tparamanager::outgoing_parameters_preallocated() const { return false; }

bool tparamanager::outgoing_parameters_pushed() const {
  return !outgoing_parameters_preallocated();
}

void tparamanager::store_result_location(tabstractprocdef* routine, tcallercallee side) {
  TCGPara& location = routine->result_location(side);
  // An already filled location is kept, so repeated calls for a side do not compute it again.
  if (location.first_location == nullptr)
    function_result_location(location, routine, side, nullptr);
}

void tparamanager::rtti_parameter_locations(trttiparalocs& locations,
                                            const TCGParaLocation* first_part) {
  int32_t count = 0;
  // The parts are counted first so that the list is sized once; a null first part leaves it empty.
  for (const TCGParaLocation* part = first_part; part != nullptr; part = part->next_loc) ++count;
  locations.resize(static_cast<std::size_t>(count));
  std::size_t i = 0;
  for (const TCGParaLocation* part = first_part; part != nullptr; part = part->next_loc)
    locations[i++] = rtti_location_of_part(part);
}

// Says yes only with the optimisation on, for a parameter owned by a procdef that is not an
// exception filter. The parameter must not count as used, and the use of the parent frame must
// already be known.
bool tparamanager::parameter_unused_by_callee(const tparavarsym* parameter) const {
  if (!active_settings.optimizer_switch_set.contains(cs_opt_unused_para)) return false;
  const TSymtable* table = parameter->owner;
  if (table == nullptr || table->def_owner == nullptr || table->def_owner->kind != procdef)
    return false;
  const auto* routine = static_cast<const tprocdef*>(table->def_owner);
  return routine->proc_type != potype_exceptfilter && !parameter->counts_as_used() &&
         routine->parent_frame_use_known();
}

void tparamanager::copy_caller_side_location(const tparavarsym* parameter, TCGPara& location) {
  parameter->caller_location.copy_to(location);
}

// Picks a type of exactly `size` bytes: 4 gives ulong_def, while an odd size such as 3 gives an
// array of 3 bytes. With keep_def the size is ignored.
tdef* tparamanager::def_for_location_size(tdef* def, int64_t size, bool keep_def) {
  if (keep_def) return def;
  switch (size) {
    case 1:
      return byte_def;
    case 2:
      return word_def;
    case 4:
      return ulong_def;
    case 8:
      return qword_def;
    default:
      return tarraydef::get_shared_plain(byte_def, static_cast<int32_t>(size));
  }
}

// Returns true when the result is fully dealt with, being void or passed through a hidden pointer.
// On false the type, size class and byte size are set but no part exists yet, and the caller still
// has to append the registers.
bool tparamanager::common_result_location(tabstractprocdef* routine, tdef* forced,
                                          int64_t& size, TCGPara& location) {
  location = TCGPara();
  if (forced != nullptr) {
    location.para_def = forced;
    location.is_temporary = true;
  } else {
    location.para_def = routine->return_def;
  }
  location.align_bytes = static_cast<int8_t>(parameter_alignment(routine->calling_convention));
  tdef* def = location.para_def;
  if (def == nullptr || def_is_void(def)) {
    TCGParaLocation* part = location.append_location();
    part->loc_kind = LOC_VOID;
    part->loc_size = OS_NO;
    location.cg_size = OS_NO;
    location.byte_size = 0;
    size = 0;
    return true;
  }
  // A constructor returns its owning type, or a pointer to it for an object type, and this
  // replaces even a forced type. The void test above runs first, so a void type ends the method
  // before this point.
  if (routine->proc_type == potype_constructor && routine->kind == procdef) {
    tdef* owner = static_cast<tprocdef*>(routine)->owning_struct;
    if (owner != nullptr) {
      def = owner;
      if (is_object_def(owner)) def = tpointerdef::get_shared(owner);
    }
  }
  location.para_def = def;
  location.cg_size = size_class_of_def(def);
  location.byte_size = def->byte_size();
  size = location.byte_size;
  if (result_via_hidden_parameter(def, routine)) {
    // From here the location describes the pointer, not the value: a 20-byte record is reported
    // with a `size` of target_pointer_size.
    location.para_def = tpointerdef::get_shared(def);
    location.cg_size = size_class_of_def(location.para_def);
    location.byte_size = target_pointer_size;
    size = location.byte_size;
    TCGParaLocation* part = location.append_location();
    part->loc_kind = LOC_REFERENCE;
    part->loc_size = location.cg_size;
    part->loc_def = location.para_def;
    return true;
  }
  return false;
}
