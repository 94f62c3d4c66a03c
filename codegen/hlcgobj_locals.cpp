// The high-level code generator: where each variable lives, the copy of
// incoming parameters into their working locations, local copies and
// reference counts of value parameters, values moved into parameter and
// result locations, and the function result loaded at the routine's end.

#include <string>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

namespace {

// An array of const counts here as well, which matters for local copies and their release. Code
// that walks managed elements tests def_is_open_array alone, so the two tests are not
// interchangeable.
bool is_open_array_like(const tdef* def) {
  return def_is_open_array(def) || def_is_array_of_const(def);
}

// A convention whose open arrays come without a hidden high parameter.
bool is_c_style_convention(tproccalloption convention) {
  return cdecl_like_conventions.contains(convention);
}

// The high bound of an open-array parameter: its companion's initial
// location when the convention passes a hidden high parameter (a missing
// companion is the internal error), else LOC_INVALID.
tlocation high_bound_location(tparavarsym* parameter, int32_t missing_companion_error) {
  tlocation high;
  // The question is asked with the convention of the routine being generated, so the parameter
  // must belong to current_procinfo's routine.
  if (parameter_manager->passes_hidden_high_parameter(
          parameter->var_kind, parameter->var_type,
          current_procinfo->procdef->calling_convention)) {
    auto* companion = static_cast<tabstractnormalvarsym*>(parameter->find_high_companion());
    // Each caller passes its own error number, so a failure tells which step missed the companion.
    // The line below dereferences the companion and so relies on the report not returning.
    if (companion == nullptr) report_internal_error(missing_companion_error);
    high = companion->initial_location;
  }
  return high;
}

// The reference of a managed parameter's data in the location: through the
// pointer it holds for an open array.
void managed_parameter_reference(thlcgobj& hlcg, TAsmList* list, tparavarsym* parameter,
                                 const tlocation& location, int32_t alignment,
                                 treference& reference) {
  hlcg.memory_reference_of_location(list, parameter->var_type, location, reference,
                                    def_is_open_array(parameter->var_type), alignment);
}

// Calls the type-information routine on every element of an open-array
// parameter whose data `reference` addresses.
void apply_to_open_array_elements(thlcgobj& hlcg, TAsmList* list, tparavarsym* parameter,
                                  treference& reference, const tlocation& high,
                                  const std::string& routine_name) {
  // The cast holds because callers come here just when def_is_open_array has accepted the type.
  auto* array = static_cast<tarraydef*>(parameter->var_type);
  // The routine steps from element to element, so the reference must first be typed as a pointer
  // to an element instead of a pointer to the whole array.
  hlcg.retype_pointer_memory(list, tpointerdef::get_shared(array),
                             tpointerdef::get_shared(array->element_def), reference);
  hlcg.apply_type_info_routine_to_array(list, array->element_def, reference, high, routine_name);
}

}  // namespace

// The untyped second argument lets this serve as a callback over a symbol table; it must be a
// TAsmList. Symbols other than static variables are passed over, and a variable without a location
// needs no code. A static variable in memory is not expected here and ends in the internal error.
void thlcgobj::clear_register_variable(tsym* symbol, void* list_argument) {
  if (symbol->kind != staticvarsym) return;
  auto* list = static_cast<TAsmList*>(list_argument);
  auto* variable = static_cast<tstaticvarsym*>(symbol);
  const tlocation& location = variable->initial_location;
  tdef* def = variable->var_type;
  switch (location.kind) {
    case LOC_INVALID:
      break;
    case LOC_CREGISTER:
      // A 128-bit value lives in the two registers of reg_pair128, so the single reg field must
      // not be used for it. The size recorded in the location decides, not the type.
      if (location.value_size == OS_128 || location.value_size == OS_S128) {
        // No pair code generator on this target: both halves are cleared.
        tdef* half = qword_def;
        load_constant_to_register(list, half, 0, location.reg_pair128.low);
        load_constant_to_register(list, half, 0, location.reg_pair128.high);
      } else {
        load_constant_to_register(list, def, 0, location.reg);
      }
      break;
    case LOC_CFPUREGISTER: {
      treference reference;
      // A float register is not given a constant: it is loaded from the variable's own data symbol
      // at offset 0, and so starts with what is stored there.
      clear_reference_to_symbol(
          reference, current_asm_data->reference_symbol(variable->linker_name(), AT_DATA), 0,
          clamp_var_alignment(def->natural_alignment()), tvolatilityset{});
      load_memory_to_float_register(list, def, def, reference, location.reg);
      break;
    }
    case LOC_CMMREGISTER: {
      // An exclusive-or of a register with itself gives zero whatever it held before. The register
      // is rebuilt with the whole-register part so that no bits outside the variable's own part
      // survive.
      const TRegister whole =
          make_register(R_MMREGISTER, R_SUBMMWHOLE, super_register_of(location.reg));
      apply_vector_op_register_to_register(list, OP_XOR, def, whole, whole, nullptr);
      break;
    }
    default:
      report_internal_error(ie_hlcg_clear_register_variable);
  }
}

// Makes the initial location the working one as well. The comment in the assembler output is an
// extra for variables addressed by base register and offset; those reached through a symbol get
// none.
void thlcgobj::record_local_variable_location(TAsmList* list, tabstractnormalvarsym* symbol) {
  const tlocation& initial = symbol->initial_location;
  if (active_settings.global_switch_set.contains(cs_asm_source) && initial.kind == LOC_REFERENCE &&
      initial.mem_ref.target_symbol == nullptr) {
    // std::to_string writes a minus sign but no plus sign, so one is added by hand below: 8 is
    // shown as +8, 0 as +0 and -8 as -8.
    const int32_t offset = initial.mem_ref.displacement;
    list->append_item(new tai_comment("Var " + symbol->real_name + " located at " +
                                      wasm_register_name(initial.mem_ref.base_register) +
                                      (offset >= 0 ? "+" : "") + std::to_string(offset) +
                                      ", size=" + operand_size_name(initial.value_size)));
  }
  // Done whether or not a comment was written. A value parameter may later have both locations
  // replaced by make_local_copy_of_value_parameter.
  symbol->local_location = initial;
}

// Points the parameter at the place where the caller put it, so that it can be used there without
// a copy. The memory reference is the one thing set; the kind and size of the initial location
// stay as they are.
void thlcgobj::locate_parameter_at_incoming_memory(tparavarsym* parameter) {
  const TCGPara& incoming = parameter->callee_location;
  const TCGParaLocation* part = incoming.first_location;
  if (part == nullptr) report_internal_error(ie_paraloc_without_part);
  clear_reference_to_base(parameter->initial_location.mem_ref, void_pointer,
                          part->stack_ref.index_reg, part->stack_ref.disp,
                          treftemppos{no_temp_position}, incoming.align_bytes, tvolatilityset{});
}

// Runs in three passes whose order matters. First the incoming values reach their initial
// locations, then value parameters that need it get local copies made from there, and last the
// reference counts are adjusted. Counting before copying would act on the caller's data instead of
// the copy.
void thlcgobj::load_incoming_parameters(TAsmList* list) {
  tprocdef* routine = current_procinfo->procdef;
  // Assembler routines and exception filters get no generated code for their parameters at all.
  if (routine->proc_options.contains(po_assembler) || routine->proc_type == potype_exceptfilter)
    return;
  if (routine->para_list != nullptr) {
    for (int32_t i = 0; i < routine->para_list->count(); ++i) {
      tparavarsym* parameter = routine->para_list->item_at(i);
      if (!parameter->counts_as_used()) continue;
      const TCGPara& incoming = parameter->callee_location;
      // The last argument tells whether the parameter stays where the caller put it, in which case
      // the call checks the locations but emits no copy.
      copy_incoming_parameter_to_location(list, incoming.para_def, incoming,
                                          parameter->initial_location,
                                          parameter_manager->parameter_used_in_place(incoming));
    }
  }
  if (routine->para_symtable == nullptr) return;
  TSymList& symbols = *routine->para_symtable->sym_list;
  // This pass is completed for all symbols before the next begins, because it replaces the initial
  // locations that the next one reads.
  for (int32_t i = 0; i < symbols.count(); ++i)
    make_local_copy_of_value_parameter(symbols.item_at(i), list);
  for (int32_t i = 0; i < symbols.count(); ++i) initialize_value_parameter(symbols.item_at(i), list);
}

// Gives the routine data of its own to change, so that the caller's value stays as it was. An open
// array has a length known at run time alone and is copied to the heap; any other value has a
// fixed size and goes to a temporary. Symbols that are not parameters, and unused parameters, are
// passed over.
void thlcgobj::make_local_copy_of_value_parameter(tsym* symbol, void* list_argument) {
  if (symbol->kind != paravarsym) return;
  auto* parameter = static_cast<tparavarsym*>(symbol);
  if (!parameter->counts_as_used()) return;
  tdef* def = parameter->var_type;
  // No target of this system has its caller copy value parameters passed
  // by address, so open arrays passed by value are always the callee's.
  if (!parameter->var_options.contains(vo_has_local_copy) &&
      !(is_open_array_like(def) && parameter->var_kind == vs_value))
    return;
  auto* list = static_cast<TAsmList*>(list_argument);
  tprocdef* routine = current_procinfo->procdef;

  if (is_open_array_like(def)) {
    // The C-style conventions pass no high bound: the callee works on the
    // caller's data.
    if (is_c_style_convention(routine->calling_convention)) return;
    treference data;
    // The initial location holds the address of the data, hence the true argument; the alignment
    // of 1 promises nothing about that address.
    memory_reference_of_location(list, def, parameter->initial_location, data, true, 1);
    const tlocation high = high_bound_location(parameter, ie_hlcg_local_copy_high);
    if (def_is_bitpacked_array(def)) report_internal_error(ie_hlcg_local_copy_bitpacked);
    tdef* pointer_def = tpointerdef::get_shared(def);
    const TRegister copy = new_address_register(list, pointer_def);
    heap_copy_of_open_array_parameter(list, data, high, def, copy);
    // The pointer to the copy overwrites the pointer to the caller's data, so later code finds the
    // copy through the same location. finalize_value_parameter releases the heap copy again.
    store_register_to_location(list, pointer_def, pointer_def, copy, parameter->initial_location);
    return;
  }

  treference data;
  memory_reference_of_location(list, def, parameter->initial_location, data, true, 1);
  const int64_t size = parameter->storage_size();
  tlocation copy;
  // Prepares a memory location of the right size; its reference is still empty and is filled in by
  // reserve_local_copy_temp, which must therefore come before any of the copies.
  clear_location_to_reference(copy, LOC_REFERENCE, int_operand_size_of_bytes(size, false), 0,
                              tvolatilityset{});
  reserve_local_copy_temp(list, parameter, static_cast<int32_t>(size), def->natural_alignment(),
                          def, copy.mem_ref);
  // Short strings and variants are copied by routines that emit calls, which the routine's flags
  // must show. Other types are copied as a plain block and leave the flag alone.
  if (def_is_shortstring(def)) {
    duplicate_shortstring(list, data, copy.mem_ref, def);
    current_procinfo->flags.include(pi_do_call);
  } else if (def->kind == variantdef) {
    duplicate_variant(list, data, copy.mem_ref, def);
    current_procinfo->flags.include(pi_do_call);
  } else {
    copy_block_of_def(list, def, data, copy.mem_ref);
  }
  // The old temporary is given back after the copy has been made and the new one reserved. Given
  // back earlier, its space could be handed out again while the incoming address is still needed.
  if (parameter->local_location.kind == LOC_REFERENCE)
    current_temp_generator->give_back_local_variable_temp(list, parameter->local_location.mem_ref);
  // Both locations must change together: initialize_value_parameter works on the initial one and
  // finalize_value_parameter on the local one, and the two have to meet the same data.
  parameter->local_location = copy;
  parameter->initial_location = copy;
}

// Prepares managed parameters on entry. A value parameter shares its contents with the caller, so
// its reference counts go up; an out parameter is put into its initial state. For var, const and
// other kinds nothing is done, since the data stays the caller's.
void initialize_value_parameter(tsym* symbol, void* list_argument) {
  if (symbol->kind != paravarsym) return;
  auto* parameter = static_cast<tparavarsym*>(symbol);
  tdef* def = parameter->var_type;
  if (!def->needs_init_final()) return;
  auto* list = static_cast<TAsmList*>(list_argument);
  thlcgobj& hlcg = *current_high_level_generator;
  const tproccalloption convention = current_procinfo->procdef->calling_convention;
  // Without a high bound the elements of an open array cannot be counted:
  // such a parameter is the caller's, as it gets no local copy either.
  if (def_is_open_array(def) && is_c_style_convention(convention)) return;
  treference reference;
  switch (parameter->var_kind) {
    case vs_value:
      // A variant passed by address is left out, because its local copy is made by
      // duplicate_variant and not by copying its bytes.
      if (def->kind == variantdef &&
          parameter_manager->passes_parameter_by_reference(vs_value, def, convention))
        return;
      // By now the initial location leads to the local copy, if one was made, so the references
      // are added for the routine's own data.
      managed_parameter_reference(hlcg, list, parameter, parameter->initial_location, 4, reference);
      if (!def_is_open_array(def))
        hlcg.add_reference_to_managed_value(list, def, reference);
      else
        apply_to_open_array_elements(hlcg, list, parameter, reference,
                                     high_bound_location(parameter, ie_hlcg_initialize_value_high),
                                     "zek_addref_array");
      break;
    case vs_out:
      // An out parameter is reached through an address whatever its type, so the location is
      // followed as a pointer here, not just for open arrays. Nothing is assumed about the
      // alignment of the caller's variable.
      hlcg.memory_reference_of_location(list, def, parameter->initial_location, reference, true, 1);
      if (!def_is_open_array(def))
        hlcg.initialize_managed_value(list, def, reference);
      else
        apply_to_open_array_elements(hlcg, list, parameter, reference,
                                     high_bound_location(parameter, ie_hlcg_initialize_out_high),
                                     "zek_initialize_array");
      break;
    default:
      break;
  }
}

// The exit counterpart of initialize_value_parameter. It undoes the work done for value parameters
// alone: an out parameter now holds a result that belongs to the caller.
void finalize_value_parameter(tsym* symbol, void* list_argument) {
  if (symbol->kind != paravarsym) return;
  auto* parameter = static_cast<tparavarsym*>(symbol);
  tdef* def = parameter->var_type;
  if (parameter->var_kind != vs_value) return;
  auto* list = static_cast<TAsmList*>(list_argument);
  thlcgobj& hlcg = *current_high_level_generator;
  const tproccalloption convention = current_procinfo->procdef->calling_convention;
  // An open array of a C-style convention is the caller's (see
  // initialize_value_parameter).
  const bool callers_open_array = is_open_array_like(def) && is_c_style_convention(convention);
  // Elements that need finalizing are handled before the heap copy is freed further down, as they
  // live inside that memory.
  if (def->needs_init_final() && !callers_open_array) {
    current_procinfo->flags.include(pi_needs_implicit_finally);
    treference reference;
    // Takes the local location where the entry code took the initial one;
    // make_local_copy_of_value_parameter keeps them the same.
    managed_parameter_reference(hlcg, list, parameter, parameter->local_location, 4, reference);
    if (!def_is_open_array(def)) {
      hlcg.finalize_managed_value(list, def, reference);
    } else {
      // A copy of the location, so that the adjustment below does not alter the one recorded for
      // the companion parameter.
      tlocation high = high_bound_location(parameter, ie_hlcg_finalize_value_high);
      // Inside an exception filter, references to the routine's memory need adjusting before use.
      // A bound that is not in memory has no reference to adjust.
      if (current_procinfo->exception_filter_info != nullptr && is_memory_kind(high.kind))
        current_code_generator->adjust_reference_in_exception_filter(high.mem_ref);
      apply_to_open_array_elements(hlcg, list, parameter, reference, high, "zek_finalize_array");
    }
  }
  // Independent of the block above: an open array of plain integers has nothing to finalize, yet
  // its heap copy must still be freed. The convention test matches the one that decided whether to
  // make the copy.
  if (is_open_array_like(def) && !is_c_style_convention(convention))
    hlcg.free_heap_copy_of_open_array_parameter(list, def, parameter->local_location);
}

void thlcgobj::reserve_local_copy_temp(TAsmList* list, tsym* symbol, int32_t size,
                                       int32_t alignment, tdef* def, treference& reference) {
  // Zero means that the type makes no demand beyond the given alignment. Records with a member
  // table replace it by their minimum field alignment.
  int32_t required_alignment = 0;
  if (def->kind == recorddef) {
    auto* table = static_cast<tabstractrecorddef*>(def)->member_table;
    if (table != nullptr) required_alignment = table->min_field_alignment;
  }
  current_temp_generator->reserve_local_variable_temp(list, size, alignment, required_alignment,
                                                      def, symbol, reference);
  // Comes after the reservation because the reference it reports is set there.
  note_new_symbol_location(list, symbol, def, reference, true);
}

// Does nothing here; it is the place to act on the new home of a symbol.
void thlcgobj::note_new_symbol_location(TAsmList*, tsym*, tdef*, const treference&, bool) {}

// Two things decide the route: where the value is now and what kind of place the first part of the
// parameter is. Where the two do not fit, the value first moves to a register of the fitting
// class. The first part is read without a test, so the parameter must have one;
// load_location_into_parameter checks this beforehand.
void thlcgobj::load_float_location_into_parameter(TAsmList* list, tdef* def,
                                                  const tlocation& location,
                                                  const TCGPara& parameter, int32_t) {
  const TCGLoc part = parameter.first_location->loc_kind;
  // These kinds take a value from a float register or from memory directly. Vector parts are kept
  // apart since they need the vector routines.
  const bool register_or_memory = part == LOC_REGISTER || part == LOC_CREGISTER ||
                                  part == LOC_FPUREGISTER || part == LOC_CFPUREGISTER ||
                                  part == LOC_CREFERENCE || part == LOC_REFERENCE;
  const bool vector_part = part == LOC_MMREGISTER || part == LOC_CMMREGISTER;
  switch (location.kind) {
    // A value in an integer register is passed on without looking at the kind of the part.
    case LOC_REGISTER:
    case LOC_CREGISTER:
      pass_location_as_parameter(list, def, location, parameter);
      break;
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      if (register_or_memory) {
        pass_float_register_as_parameter(list, def, location.reg, parameter);
      } else if (vector_part) {
        // The conversion rewrites both the location and the type it is given, so it works on
        // copies and the caller's location stays valid.
        tlocation copy = location;
        tdef* vector_def = def;
        make_location_a_vector_register(list, copy, vector_def, false);
        pass_vector_register_as_parameter(list, vector_def, copy.reg, parameter,
                                          scalar_move_shuffle);
      } else {
        report_internal_error(ie_hlcg_float_register_part_kind);
      }
      break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      // Not the same list as register_or_memory: float register parts are missing, because a value
      // in a vector register must first move to a float register to reach them.
      if (part == LOC_REGISTER || part == LOC_CREGISTER || vector_part ||
          part == LOC_CREFERENCE || part == LOC_REFERENCE) {
        pass_vector_register_as_parameter(list, def, location.reg, parameter, scalar_move_shuffle);
      } else if (part == LOC_FPUREGISTER || part == LOC_CFPUREGISTER) {
        tlocation copy = location;
        make_location_a_float_register(list, copy, def, false);
        pass_float_register_as_parameter(list, def, copy.reg, parameter);
      } else {
        report_internal_error(ie_hlcg_vector_register_part_kind);
      }
      break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
      if (register_or_memory)
        pass_float_memory_as_parameter(list, def, location.mem_ref, parameter);
      else if (vector_part)
        pass_vector_memory_as_parameter(list, def, location.mem_ref, parameter,
                                        scalar_move_shuffle);
      else
        report_internal_error(ie_hlcg_float_memory_part_kind);
      break;
    default:
      report_internal_error(ie_hlcg_float_value_kind);
  }
}

// Emits nothing, so a result that the routine never used stays undefined for the caller.
void thlcgobj::load_default_function_result(TAsmList*, tprocdef*, tdef*, const TCGPara&) {}

// A result is delivered the same way as a parameter: the callee's side of the result location
// describes where the value has to end up.
void thlcgobj::load_location_as_function_result(TAsmList* list, tdef* def,
                                                const tlocation& location) {
  load_location_into_parameter(list, def, location,
                               current_procinfo->procdef->result_location(calleeside));
}

// Handles the cases in order: nothing to deliver, float values, values that can be passed in one
// go, and register values that must be split over several parts.
void thlcgobj::load_location_into_parameter(TAsmList* list, tdef* def, const tlocation& location,
                                            const TCGPara& parameter) {
  const TCGParaLocation* first = parameter.first_location;
  if (first == nullptr || first->loc_kind == LOC_VOID) return;
  // The float route is taken if the type, the present location or the target is a float one, so an
  // integer type bound for a float register goes there too.
  if (def->kind == floatdef || location.kind == LOC_FPUREGISTER ||
      location.kind == LOC_CFPUREGISTER || first->loc_kind == LOC_FPUREGISTER ||
      first->loc_kind == LOC_CFPUREGISTER) {
    load_float_location_into_parameter(list, def, location, parameter,
                                       static_cast<int32_t>(def->byte_size()));
    return;
  }
  // A value in memory can be passed even in several parts, since each part can be read at its own
  // offset. A value in a register qualifies when there is a single part.
  if (parameter.location_count() == 1 || is_memory_kind(location.kind)) {
    switch (location.kind) {
      case LOC_CONSTANT:
      case LOC_REGISTER:
      case LOC_CREGISTER:
      case LOC_CREFERENCE:
      case LOC_REFERENCE:
        pass_location_as_parameter(list, def, location, parameter);
        break;
      case LOC_MMREGISTER:
      case LOC_CMMREGISTER:
        if (def->kind == floatdef && float_in_vector_registers(def))
          pass_vector_location_as_parameter(list, def, location, parameter, scalar_move_shuffle);
        else
          report_internal_error(ie_hlcg_parameter_vector_kind);
        break;
      default:
        report_internal_error(ie_hlcg_parameter_location_kind);
    }
    return;
  }
  // A value in registers for a parameter of several parts goes through
  // memory.
  tlocation copy = location;
  // For example, a value in a register with a parameter of two parts fails the test above and is
  // written to memory here. A copy of the location is changed, as the caller's is constant.
  make_location_memory(list, copy, def);
  pass_location_as_parameter(list, def, copy, parameter);
  // The temporary must stay reserved until the value has been passed from it.
  release_location_temp(list, copy);
}

// Moves a parameter from where the caller left it to its working location, both of them in memory.
// The checks on the destination come before the reuse test, so they hold for parameters used in
// place as well.
void thlcgobj::copy_incoming_parameter_to_location(TAsmList* list, tdef* def,
                                                   const TCGPara& parameter,
                                                   const tlocation& destination, bool reuse) {
  parameter.require_single_location();
  const TCGParaLocation* part = parameter.first_location;
  // A parameter that takes up no space has nothing to copy, and its destination is not examined.
  if (part->loc_kind == LOC_VOID) return;
  if (destination.kind != LOC_REFERENCE) report_internal_error(ie_hlcg_incoming_destination_kind);
  if (reuse) return;
  if (!is_memory_kind(part->loc_kind)) report_internal_error(ie_hlcg_incoming_part_kind);
  treference incoming;
  // Builds the same address as locate_parameter_at_incoming_memory does, but in a local reference,
  // since the parameter has a separate home here.
  clear_reference_to_base(incoming, void_pointer, part->stack_ref.index_reg,
                          part->stack_ref.disp, treftemppos{no_temp_position},
                          parameter.align_bytes, tvolatilityset{});
  copy_memory_to_memory(list, def, def, incoming, destination.mem_ref);
}

// Runs at the end of the routine: it brings the result to where the caller expects it, then gives
// back the temporary that held it.
void thlcgobj::load_function_result(TAsmList* list) {
  tprocdef* routine = current_procinfo->procdef;
  // Set before it is known whether there is a value to load, so that the storage of a result
  // symbol is given back in a routine without a value too.
  tsym* released = routine->result_sym;
  const bool assembler = routine->proc_options.contains(po_assembler);
  // Besides void routines, an assembler routine has no value to load if its result symbol is
  // missing or unused, or if it has no stack frame; its own code then sees to the result.
  const bool no_value =
      def_is_void(routine->return_def) ||
      (assembler && (routine->result_sym == nullptr || routine->result_sym->use_count == 0 ||
                     routine->proc_options.contains(po_nostackframe)));
  if (!no_value) {
    tsym* result = nullptr;
    tdef* result_def = nullptr;
    if (!routine->result_symbol(result, result_def))
      report_internal_error(ie_hlcg_function_result_symbol);
    released = result;
    // A managed result is loaded even if the routine never mentions it. One returned through a
    // hidden parameter needs no load, because it was written directly to the caller's storage.
    if (result->use_count < 1 && !result_def->needs_init_final())
      load_default_function_result(list, routine, result_def,
                                   routine->result_location(calleeside));
    else if (!parameter_manager->result_via_hidden_parameter(result_def, routine))
      load_location_as_function_result(
          list, result_def, static_cast<tabstractnormalvarsym*>(result)->local_location);
  }
  // Must follow the load, which reads from this temporary. A result that is not held in memory has
  // none to give back.
  if (released != nullptr) {
    auto* variable = static_cast<tabstractnormalvarsym*>(released);
    if (variable->local_location.kind == LOC_REFERENCE)
      current_temp_generator->give_back_local_variable_temp(list, variable->local_location.mem_ref);
  }
}
