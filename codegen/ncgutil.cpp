// Code-generation utilities shared by the routine compile sequence and the
// node code generators.

#include "codegen/ncgutil.h"

#include <string>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "msgidx.h"
#include "nodes/nbas_temp.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

namespace {

// Values of these sizes occupy two 64-bit registers, reg and reg_high. Code that allocates, syncs
// or releases registers asks this first, so that the second half is not forgotten.
bool is_pair_size(TCgSize size) { return size == OS_128 || size == OS_S128; }

// Decides whether register variables get sync markers, both when they are allocated and when their
// symbols are released. It reads current_procinfo, which must be set.
bool routine_has_labels() { return current_procinfo->flags.contains(pi_has_label); }

// These are the kinds that may be cast to tabstractnormalvarsym. The release loop and the node
// walk below both rely on this test before such a cast.
bool is_normal_variable(const tsym* symbol) {
  return symbol->kind == staticvarsym || symbol->kind == localvarsym ||
         symbol->kind == paravarsym;
}

// Register-sync markers for the register (both of a pair, the first first).
void sync_location_registers(TAsmList* list, const tlocation& location) {
  // The high register is looked at only for LOC_CREGISTER, as the other register kinds here use a
  // single register.
  current_code_generator->emit_register_sync(list, location.reg);
  if (location.kind == LOC_CREGISTER && is_pair_size(location.value_size))
    current_code_generator->emit_register_sync(list, location.reg_high);
}

// The location kind and size of a register variable of the def.
void set_register_variable_kind(tabstractvarsym* variable, tlocation& location, TCgSize size) {
  // Sets only the kind, chosen by the variable's register class, and the size. The registers are
  // still missing afterwards, so allocate_register_variable has to follow.
  clear_location(location, register_variable_location_kind[variable->register_class], size);
}

// Where a parameter kept in registers is spilled: its incoming location,
// part by part.
void set_parameter_spill_locations(tparavarsym* parameter) {
  // Walks the registers of the parameter and the parts of its incoming location side by side, and
  // gives the register allocator the matching memory for each register. A register that must be
  // spilled can then use the place where the value arrived.
  const tlocation& location = parameter->initial_location;
  const TCGParaLocation* part = parameter->callee_location.first_location;
  if (part == nullptr) return;
  tlocation incoming;
  parameter->callee_location.to_location(incoming);
  treference reference = incoming.mem_ref;
  const bool pair = location.kind == LOC_CREGISTER && is_pair_size(location.value_size);
  // Every target of this system is little-endian: the first register holds
  // the lower-addressed half.
  const TRegister registers[2] = {location.reg, pair ? location.reg_high : NR_NO};
  // Counts the bytes not yet matched. For a 16-byte value in two 64-bit registers, the first round
  // leaves 8 and the second leaves 0, which ends the walk.
  int64_t remaining = parameter->callee_location.byte_size;
  for (int32_t i = 0;; ++i) {
    // Bytes are left but the registers are used up: the incoming size and the register location
    // contradict each other.
    if (i >= (pair ? 2 : 1)) report_internal_error(ie_ncg_spill_location_walk);
    const TRegister reg = registers[i];
    const int64_t size = operand_size_bytes[operand_size_of_register(reg)];
    // Stops when the parts run out or when the register is smaller than the part, since such a
    // part could not be served by this one register.
    if (part == nullptr || size < operand_size_bytes[part->loc_size]) return;
    trgobj* allocator = current_code_generator->allocators[register_type_of(reg)];
    // A register type may have no allocator, in which case there is nobody to tell.
    if (allocator != nullptr) allocator->set_initial_spill_location(super_register_of(reg), reference);
    remaining -= size;
    if (remaining <= 0) return;
    part = part->next_loc;
    // A part with its own stack position supplies base and displacement anew. Otherwise the next
    // half is taken to follow directly, so an 8-byte register moves the displacement on by 8.
    if (part != nullptr && part->loc_kind == LOC_REFERENCE) {
      reference.base_register = part->stack_ref.index_reg;
      reference.displacement = part->stack_ref.disp;
    } else {
      reference.displacement += static_cast<int32_t>(size);
    }
  }
}

}  // namespace

// Variable locations ------------------------------------------------------------------------

void allocate_symbol_locations(TAsmList* list, tprocdef* routine, TSymtable* table) {
  // Chooses for each static, local and parameter symbol of the table whether it lives in
  // registers, in a temporary or where it arrived, and stores that in initial_location. Locals and
  // parameters are then recorded with the high-level generator; statics are recorded only if they
  // become register variables. Other symbol kinds are passed over, and a missing table means no
  // work.
  if (table == nullptr) return;
  thlcgobj& hlcg = *current_high_level_generator;
  const bool assembler = routine->proc_options.contains(po_assembler);
  TSymList& symbols = *table->sym_list;
  for (int32_t i = 0; i < symbols.count(); ++i) {
    tsym* symbol = symbols.item_at(i);
    switch (symbol->kind) {
      case staticvarsym: {
        auto* variable = static_cast<tstaticvarsym*>(symbol);
        // A static that is no register candidate leaves the loop step here, with its location
        // unchanged.
        if (!variable->is_register_candidate(false)) break;
        set_register_variable_kind(variable, variable->initial_location,
                                   size_class_of_def(variable->var_type));
        allocate_register_variable(list, variable, true);
        hlcg.record_local_variable_location(list, variable);
        break;
      }
      case localvarsym: {
        auto* variable = static_cast<tlocalvarsym*>(symbol);
        tdef* def = variable->var_type;
        const TCgSize size = size_class_of_def(def);
        const bool result = variable->var_options.contains(vo_is_funcret);
        tlocation& location = variable->initial_location;
        // An assembler routine without a stack frame has no local slot for its result, so the
        // result symbol stands for the place where the result is returned. That place has to be
        // computed for the callee side before it is read.
        if (assembler && routine->proc_options.contains(po_nostackframe) && result) {
          parameter_manager->store_result_location(routine, calleeside);
          const TCGPara& result_location = routine->result_location(calleeside);
          // A single tlocation cannot describe a result spread over several places, so the symbol
          // is marked invalid instead of naming just one of them.
          if (result_location.location_count() > 1)
            clear_location(location, LOC_INVALID, OS_NO);
          else
            result_location.to_location(location);
        } else if (mode_on(m_delphi) && assembler && result &&
                   variable->use_count == 0) {
          // In Delphi mode, a result symbol the assembler body does not use gets integer register
          // 0 as its location, and no temporary is reserved for it.
          clear_location(location, LOC_REGISTER, OS_32);
          location.reg = make_register(R_INTREGISTER, R_SUBNONE, 0);
        } else if (variable->is_register_candidate(false)) {
          set_register_variable_kind(variable, location, size);
          allocate_register_variable(list, variable, true);
        } else {
          // The location is first set up as an empty reference; the reservation then fills in
          // mem_ref with the temporary's address.
          clear_location_to_reference(location, LOC_REFERENCE, size, 0, tvolatilityset{});
          hlcg.reserve_local_copy_temp(list, variable, static_cast<int32_t>(variable->storage_size()),
                                       def->natural_alignment(), def, location.mem_ref);
        }
        hlcg.record_local_variable_location(list, variable);
        break;
      }
      case paravarsym: {
        auto* parameter = static_cast<tparavarsym*>(symbol);
        tdef* def = parameter->var_type;
        tlocation& location = parameter->initial_location;
        if (assembler) {
          // Assembler code finds its parameters where the caller put them, so there is no copy to
          // a register or temporary.
          parameter->callee_location.to_location(location);
        } else if (routine->proc_type == potype_exceptfilter &&
                   parameter->var_options.contains(vo_is_parentfp)) {
          // In an exception filter the parent frame parameter is the frame pointer register
          // itself. load_parent_frame_pointer_in_exception_filter moves the incoming value there.
          clear_location(location, LOC_REGISTER, OS_32);
          location.reg = NR_FRAME_POINTER_REG;
        } else if (!parameter->counts_as_used() &&
                   active_settings.optimizer_switch_set.contains(cs_opt_unused_para)) {
          // With the optimisation on, an unused parameter keeps its incoming location, which saves
          // a register or a temporary.
          parameter->callee_location.to_location(location);
        } else {
          // The high companion holds the bound of such an array and may be needed even if the
          // source does not name it, so its use count is raised along with the array's.
          if (def_is_open_array(def) || def_is_array_of_const(def))
            if (tsym* high = parameter->find_high_companion()) ++high->use_count;
          const bool by_address = parameter_manager->passes_parameter_by_reference(
              parameter->var_kind, def, routine->calling_convention);
          // A parameter passed by address is represented by its pointer, so the size is that of a
          // pointer and not that of the value.
          const TCgSize size = size_class_of_def(by_address ? void_pointer : def);
          if (parameter->is_register_candidate(by_address)) {
            set_register_variable_kind(parameter, location, size);
          } else {
            clear_location_to_reference(location, LOC_REFERENCE, size, 0, tvolatilityset{});
            // Where the incoming memory can serve as the parameter's home, the location points at
            // it and no temporary is reserved.
            if (parameter_manager->parameter_used_in_place(parameter->callee_location)) {
              hlcg.locate_parameter_at_incoming_memory(parameter);
            } else if (by_address) {
              // The slot holds the address only, so size and alignment come from the pointer def.
              // A large record passed by address still takes just a pointer's room.
              tdef* pointer_def = tpointerdef::get_shared(def);
              hlcg.reserve_local_copy_temp(list, parameter,
                                           static_cast<int32_t>(pointer_def->byte_size()),
                                           pointer_def->natural_alignment(), pointer_def,
                                           location.mem_ref);
            } else {
              // The slot holds the value itself, so it gets the full storage size, with the
              // alignment that the callee location asks for.
              hlcg.reserve_local_copy_temp(list, parameter,
                                           static_cast<int32_t>(parameter->storage_size()),
                                           parameter->callee_location.align_bytes, def,
                                           location.mem_ref);
            }
          }
        }
        hlcg.record_local_variable_location(list, parameter);
        break;
      }
      default:
        break;
    }
  }
}

// Ends the life of what the table's variables occupy: register variables get a closing sync marker
// if the routine has labels, and locals in memory give their temporaries back. It reads
// local_location, not the initial_location filled in at allocation.
void release_symbol_locations(TAsmList* list, TSymtable* table) {
  if (table == nullptr) return;
  const bool constructor =
      current_procinfo->procdef != nullptr && current_procinfo->procdef->proc_type == potype_constructor;
  TSymList& symbols = *table->sym_list;
  for (int32_t i = 0; i < symbols.count(); ++i) {
    tsym* symbol = symbols.item_at(i);
    if (!is_normal_variable(symbol)) continue;
    auto* variable = static_cast<tabstractnormalvarsym*>(symbol);
    const tlocation& location = variable->local_location;
    switch (location.kind) {
      // Nothing to do for these kinds: they hold no temporary and are not register variables.
      case LOC_INVALID:
      case LOC_VOID:
      case LOC_REGISTER:
      case LOC_FPUREGISTER:
      case LOC_MMREGISTER:
        break;
      case LOC_CREGISTER:
      case LOC_CFPUREGISTER:
      case LOC_CMMXREGISTER:
      case LOC_CMMREGISTER:
        // Matches the marker emitted at allocation, so in a routine with labels the register is
        // mentioned at both ends of the variable's life.
        if (routine_has_labels()) sync_location_registers(list, location);
        break;
      case LOC_REFERENCE: {
        // Statics do not live in the routine's temporaries, so there is nothing to give back.
        if (symbol->kind == staticvarsym) break;
        const tvaroptions& options = variable->var_options;
        // The slots of the function result, and of self in a constructor, are left reserved. The
        // result still has to reach the caller after the variables are released, so its slot must
        // not be reused before that.
        if (options.contains(vo_is_funcret) || options.contains(vo_is_result) ||
            (constructor && options.contains(vo_is_self)))
          break;
        current_temp_generator->give_back_local_variable_temp(list, location.mem_ref);
        break;
      }
      default:
        report_internal_error(ie_ncg_release_symbol_location);
    }
  }
}

// Prologue and epilogue ------------------------------------------------------------------------

namespace {
std::string frame_position_text(int32_t position) {
  // A negative number brings its own minus sign, so only zero and positive positions need an
  // explicit plus: 8 gives "+8" and -16 gives "-16" after the register name.
  return wasm_register_name(current_procinfo->frame_pointer) + (position >= 0 ? "+" : "") +
         std::to_string(position);
}
}  // namespace

// Emits the start of the current routine. The call frame information is opened before anything
// else, so that the entry code falls inside the frame; the epilogue closes it last.
void emit_routine_prologue(TAsmList* list) {
  tprocdef* routine = current_procinfo->procdef;
  if (current_asm_data->cfi != nullptr) current_asm_data->cfi->begin_routine_frame(*list);
  current_procinfo->routine_entry_hook(list);
  // The program's entry routine has no caller to unwind to, so its frame is marked as the
  // outermost one. The frame has to be open already at this point.
  if (routine->proc_type == potype_proginit && current_asm_data->cfi != nullptr)
    current_asm_data->cfi->mark_outermost_frame(*list);

  const ttgobj& temps = *current_temp_generator;
  // The note about temporaries is useful only to a reader of the assembler source, and equal first
  // and last positions mean that none were allocated.
  if (active_settings.global_switch_set.contains(cs_asm_source) &&
      temps.first_temp != temps.last_temp) {
    // Temporaries may grow towards lower addresses, and then last_temp is the smaller number. With
    // first -8 and last -40 the text runs from -40 to -8, the low end first in both directions.
    const bool upwards = temps.direction > 0;
    const int32_t low = upwards ? temps.first_temp : temps.last_temp;
    const int32_t high = upwards ? temps.last_temp : temps.first_temp;
    list->append_item(new tai_comment("Temps allocated between " + frame_position_text(low) +
                                      " and " + frame_position_text(high)));
  }

  const int32_t frame_size = current_procinfo->frame_size();
  const bool no_frame = routine->proc_options.contains(po_nostackframe);
  // A routine declared without a stack frame cannot hold local data, so a frame size other than
  // zero is reported with the number of bytes it would need.
  if (frame_size != 0 && no_frame)
    emit_message_1arg(msg_parser_procedure_function_declared_with_call_option_error_3324,
                      std::to_string(frame_size));
  current_high_level_generator->emit_routine_entry(list, frame_size, no_frame);
}

// Works out how many bytes of parameters the routine itself must take off the stack, then emits
// the exit. This depends on whether the calling convention leaves the cleaning to the caller.
void emit_routine_epilogue(TAsmList* list) {
  tprocdef* routine = current_procinfo->procdef;
  int32_t removed_size;
  if (caller_clears_stack_conventions.contains(routine->calling_convention)) {
    // Even where the caller cleans up, the callee removes the hidden result parameter, which takes
    // 4 bytes. Without such a parameter nothing is removed.
    removed_size =
        parameter_manager->result_via_hidden_parameter(routine->return_def, routine) ? 4 : 0;
  } else {
    // Here the callee removes its whole parameter area. Under the nested Delphi convention 4 bytes
    // of it stay for the caller, unless outgoing parameters are preallocated: an area of 12 bytes
    // then gives 8.
    removed_size = current_procinfo->parameter_area_size;
    if (routine->proc_options.contains(po_delphi_nested_cc) &&
        !parameter_manager->outgoing_parameters_preallocated())
      removed_size -= 4;
  }
  current_high_level_generator->emit_routine_exit(list, removed_size,
                                                  routine->proc_options.contains(po_nostackframe));
  current_procinfo->routine_exit_hook(list);
  // The result location is released only after the exit code has been emitted, because the result
  // must stay intact until then. A void routine has no such location.
  if (!def_is_void(routine->return_def))
    parameter_manager->release_parameter_location(list, routine->result_location(calleeside));
  if (current_asm_data->cfi != nullptr) current_asm_data->cfi->end_routine_frame(*list);
}

void save_callee_registers_of_routine(TAsmList* list) {
  const tprocoptions& options = current_procinfo->procdef->proc_options;
  // A routine that does not return never needs the old values back, and an assembler routine looks
  // after its own registers.
  if (options.contains(po_noreturn) || options.contains(po_assembler)) return;
  current_code_generator->save_used_registers(list);
}

void restore_callee_registers_of_routine(TAsmList* list) {
  const tprocoptions& options = current_procinfo->procdef->proc_options;
  // The same test as for saving. The two must stay alike, or registers would be restored that were
  // not saved, or saved and not restored.
  if (options.contains(po_noreturn) || options.contains(po_assembler)) return;
  current_code_generator->restore_used_registers(list);
}

// Alignment -----------------------------------------------------------------

int32_t routine_code_alignment() {
  // Profiling overrides the configured alignment with 16, even if proc_align is larger.
  if (active_settings.module_switch_set.contains(cs_profile)) return 16;
  return active_settings.align_info.proc_align;
}

// Register variables --------------------------------------------------------------------------

void allocate_register_variable(TAsmList* list, tabstractnormalvarsym* symbol, bool allocate) {
  // Expects the kind and size in initial_location to be set. It takes the registers if asked to,
  // emits the sync markers, and appends an item that ties the symbol to its registers. With
  // allocate false, the registers must already be in the location.
  tlocation& location = symbol->initial_location;
  auto* parameter = symbol->kind == paravarsym ? static_cast<tparavarsym*>(symbol) : nullptr;
  // For a parameter the def comes from the callee location, as what arrives can differ from the
  // declared type, for instance an address in place of the value.
  if (allocate)
    allocate_registers_of_location(
        list, location, parameter != nullptr ? parameter->callee_location.para_def : symbol->var_type);
  const bool pair = location.kind == LOC_CREGISTER && is_pair_size(location.value_size);
  if (routine_has_labels()) sync_location_registers(list, location);
  list->append_item(pair ? tai_varloc::create_pair(symbol, location.reg, location.reg_high)
                         : new tai_varloc(symbol, location.reg));
  // Only a parameter that can be used where it arrived has incoming memory that may serve as its
  // spill slot.
  if (parameter != nullptr && parameter_manager->parameter_used_in_place(parameter->callee_location))
    set_parameter_spill_locations(parameter);
}

// Fills in registers for a location whose kind and value_size are already chosen, and changes
// neither. Kinds other than the three handled are left as they are.
void allocate_registers_of_location(TAsmList* list, tlocation& location, tdef* def) {
  tcg& cg = *current_code_generator;
  switch (location.kind) {
    case LOC_CREGISTER:
      if (is_pair_size(location.value_size)) {
        location.reg = cg.new_int_register(list, OS_64);
        location.reg_high = cg.new_int_register(list, OS_64);
      } else if (current_high_level_generator->register_type_of_def(def) == R_ADDRESSREGISTER) {
        // An address def needs a register of the address type, which the generic integer request
        // by size would not express.
        location.reg = current_high_level_generator->new_address_register(list, def);
      } else {
        location.reg = cg.new_int_register(list, location.value_size);
      }
      break;
    case LOC_CFPUREGISTER:
      location.reg = cg.new_float_register(list, location.value_size);
      break;
    case LOC_CMMREGISTER:
      location.reg = cg.new_vector_register(list, location.value_size);
      break;
    default:
      break;
  }
}

// Unlike allocate_registers_of_location, this also chooses the kind, from the def alone. The
// constant flag selects the register-variable kinds, whose value later code must not overwrite at
// will.
void allocate_register_location(TAsmList* list, tlocation& location, tdef* def, bool constant) {
  thlcgobj& hlcg = *current_high_level_generator;
  const TCgSize size = size_class_of_def(def);
  // Under floating-point emulation, floats are handled like integers, so they take this branch
  // too.
  if (def->kind != floatdef || active_settings.module_switch_set.contains(cs_fp_emulation)) {
    clear_location(location, constant ? LOC_CREGISTER : LOC_REGISTER, size);
    // OS_F128 joins the pair sizes here, since a 128-bit float that reaches this branch is kept in
    // two 64-bit integer registers as well.
    if (size == OS_128 || size == OS_S128 || size == OS_F128) {
      location.reg = current_code_generator->new_int_register(list, OS_64);
      location.reg_high = current_code_generator->new_int_register(list, OS_64);
    } else {
      location.reg = hlcg.new_register_of_def_kind(list, def);
    }
  } else if (float_in_vector_registers(def)) {
    clear_location(location, constant ? LOC_CMMREGISTER : LOC_MMREGISTER, size);
    location.reg = hlcg.new_vector_register(list, def);
  } else {
    clear_location(location, constant ? LOC_CFPUREGISTER : LOC_FPUREGISTER, size);
    location.reg = hlcg.new_float_register(list, def);
  }
}

void release_location_registers(TAsmList* list, const tlocation& location) {
  auto release = [list](TRegister reg) {
    // Only registers numbered 0 to 3 are handed back explicitly; for higher numbers the call does
    // nothing.
    if (super_register_of(reg) < 4) current_code_generator->release_cpu_register(list, reg);
  };
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
      release(location.reg);
      if (is_pair_size(location.value_size)) release(location.reg_high);
      break;
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      release(location.reg);
      break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
      // The temporary behind a memory location is freed here only when outgoing parameters are
      // preallocated. Otherwise the location is left alone.
      if (parameter_manager->outgoing_parameters_preallocated()) release_location_temp(list, location);
      break;
    case LOC_VOID:
      break;
    default:
      report_internal_error(ie_ncg_release_location_registers);
  }
}

void subtract_constant_from_register_location(TAsmList* list, tdef* def, tlocation& location,
                                              int64_t value) {
  // Returns before the kind is looked at, so subtracting zero emits no code and accepts a location
  // of any kind.
  if (value == 0) return;
  thlcgobj& hlcg = *current_high_level_generator;
  switch (location.kind) {
    case LOC_REGISTER:
      // A plain register belongs to the expression, so it may be changed in place.
      hlcg.apply_op_constant_to_register(list, OP_SUB, def, value, location.reg);
      break;
    case LOC_CREGISTER: {
      // A register variable keeps its value: the difference goes elsewhere.
      const TRegister difference = hlcg.new_int_register(list, def);
      hlcg.apply_op_constant_register_into_register(list, OP_SUB, def, value, location.reg,
                                                    difference);
      // From here on the location names the new register, and as a plain LOC_REGISTER it may be
      // overwritten. A second subtraction would therefore work in place.
      location.kind = LOC_REGISTER;
      location.reg = difference;
      break;
    }
    default:
      report_internal_error(ie_ncg_subtract_constant_location);
  }
}

// Operand order ---------------------------------------------------------------------------------

void choose_operand_order(tnode* node) {
  // The caller has to pass a binary node, as the cast is unchecked. The operand that needs more
  // registers or work is moved to the left, so that it is evaluated first and fewer registers are
  // held meanwhile.
  auto* binary = static_cast<tbinarynode*>(node);
  if ((node->nodetype == orn || node->nodetype == andn) &&
      def_is_boolean(binary->left->resultdef) && def_is_boolean(binary->right->resultdef) &&
      is_short_circuit_op(node)) {
    // Short-circuit operators fix the order, because the right side may not be evaluated at all.
    // Such a node must not have been swapped earlier either.
    if (node->flags.contains(nf_swapped)) report_internal_error(ie_ncg_operand_order_swapped);
    return;
  }
  const int32_t left_fpu = fpu_register_need(binary->left);
  const int32_t right_fpu = fpu_register_need(binary->right);
  const uint32_t left_cost = estimate_complexity(binary->left);
  const uint32_t right_cost = estimate_complexity(binary->right);
  // Float need decides first: 1 on the left and 2 on the right swaps. With equal needs, or none on
  // the right, the complexity decides: costs 3 and 7 swap, unless the right side contains
  // conditional code. A need of 0 on the left and 2 on the right meets neither rule and stays.
  if ((left_fpu > 0 && left_fpu < right_fpu) ||
      ((left_fpu == right_fpu || right_fpu == 0) && left_cost < right_cost &&
       !has_conditional_code(binary->right)))
    binary->swap_operands();
}

// Register variables across jumps -----------------------------------------------------------

namespace {

// Sorts the registers of a register variable into the list for their type. Only the super register
// number is stored, and once at most, so a variable used many times gets one entry. Other
// locations add nothing.
void add_location_registers(const tlocation& location, register_work_lists& lists) {
  switch (location.kind) {
    case LOC_CREGISTER:
      if (is_pair_size(location.value_size)) {
        lists.int_registers.append_unique(super_register_of(location.reg));
        lists.int_registers.append_unique(super_register_of(location.reg_high));
      } else if (register_type_of(location.reg) == R_INTREGISTER) {
        lists.int_registers.append_unique(super_register_of(location.reg));
      } else {
        lists.address_registers.append_unique(super_register_of(location.reg));
      }
      break;
    case LOC_CFPUREGISTER:
      lists.float_registers.append_unique(super_register_of(location.reg));
      break;
    case LOC_CMMREGISTER:
      lists.vector_registers.append_unique(super_register_of(location.reg));
      break;
    default:
      break;
  }
}

// Called by the node walk for each node, with the work lists passed through the untyped argument.
// It only gathers registers and returns fen_false in all cases, so it leaves the tree unchanged.
foreachnoderesult collect_register_variables_of_node(tnode*& node, void* argument) {
  auto& lists = *static_cast<register_work_lists*>(argument);
  switch (node->nodetype) {
    case loadn: {
      tsym* symbol = static_cast<tloadnode*>(node)->symbol;
      if (symbol != nullptr && is_normal_variable(symbol))
        add_location_registers(static_cast<tabstractnormalvarsym*>(symbol)->local_location, lists);
      break;
    }
    case temprefn: {
      ttempinfo* info = static_cast<ttemprefnode*>(node)->tempinfo;
      // The location of a temporary means something only while the temporary is valid.
      if (info != nullptr && info->flags.contains(ti_valid))
        add_location_registers(info->location, lists);
      break;
    }
    case loadparentfpn: {
      tprocdef* parent = static_cast<tloadparentfpnode*>(node)->parent_procdef;
      tprocdef* routine = current_procinfo->procdef;
      // A routine reaches the frame of an outer routine through its own parent frame parameter, so
      // that parameter's register is in use too. This holds only if the wanted parent lies further
      // out, as with level 2 seen from level 3.
      if (parent != nullptr && parent->para_symtable != nullptr &&
          routine->para_symtable != nullptr &&
          parent->para_symtable->symtable_level < routine->para_symtable->symtable_level)
        add_location_registers(routine->parent_frame_param()->local_location, lists);
      break;
    }
    case vecn: {
      // A range check reads the array's high bound, yet no load node for the bound appears under
      // the index node. The companion's register is therefore added by hand, and only where
      // checking is switched on.
      if (!node->localswitches.contains(cs_check_range)) break;
      tnode* operand = static_cast<tbinarynode*>(node)->left;
      if (operand->nodetype != loadn) break;
      tsym* symbol = static_cast<tloadnode*>(operand)->symbol;
      if (symbol == nullptr || symbol->kind != paravarsym) break;
      auto* parameter = static_cast<tparavarsym*>(symbol);
      tdef* def = parameter->var_type;
      if (!def_is_open_array(def) && !def_is_array_of_const(def)) break;
      auto* owner = parameter->owner != nullptr
                        ? static_cast<tabstractprocdef*>(parameter->owner->def_owner)
                        : nullptr;
      // Parameters of routines with a cdecl-like convention are left out, as are those whose owner
      // is unknown.
      if (owner == nullptr || cdecl_like_conventions.contains(owner->calling_convention)) break;
      if (auto* high = static_cast<tabstractnormalvarsym*>(parameter->find_high_companion()))
        add_location_registers(high->local_location, lists);
      break;
    }
    default:
      break;
  }
  return fen_false;
}

}  // namespace

void collect_used_register_variables(tnode* node, register_work_lists& lists) {
  // Only adds to the lists, so calls for several trees gather one common set. The caller supplies
  // lists that are ready for use.
  walk_nodes(node, collect_register_variables_of_node, &lists);
}

void synchronise_register_variables(TAsmList* list, const register_work_lists& lists) {
  // Rebuilds each register from its stored number and the type of its list, with no subregister.
  // This is why the collector has to keep the types apart: a number alone would not tell them from
  // each other.
  auto sync = [list](const Tsuperregisterworklist& registers, TRegisterType type) {
    for (uint16_t i = 0; i < registers.count; ++i)
      current_code_generator->emit_register_sync(
          list, make_register(type, R_SUBNONE, registers.element_at(i)));
  };
  sync(lists.int_registers, R_INTREGISTER);
  sync(lists.address_registers, R_ADDRESSREGISTER);
  sync(lists.float_registers, R_FPUREGISTER);
  sync(lists.vector_registers, R_MMREGISTER);
}

// Operations without a caller in this compiler ------------------------------------------------

void tcg_turn_node_result_into_jump(TAsmList* list, tnode* node, TAsmLabel* true_label,
                                    TAsmLabel* false_label) {
  // Ends the evaluation of a boolean with jumps: to true_label if the value is not zero, otherwise
  // to false_label. Control does not fall through after the emitted code, except where a jump
  // location already uses both labels and nothing is added.
  if (!def_is_boolean(node->resultdef)) report_internal_error(ie_ncg_jump_of_non_boolean);
  tcg& cg = *current_code_generator;
  tlocation& location = node->location;
  if (node->nodetype == ordconstn) {
    // A constant jumps directly.
    const tlocation& value = location;
    cg.jump_to_label(list, value.const_value != 0 ? true_label : false_label);
    return;
  }
  switch (location.kind) {
    case LOC_JUMP:
      // The value already exists as jumps to its own labels. Each of these is placed here and
      // followed by a jump to the wanted label. A label that is already the wanted one is skipped,
      // as it is placed elsewhere and must not be defined twice.
      if (location.jump_if_true != true_label) {
        cg.emit_label(list, location.jump_if_true);
        cg.jump_to_label(list, true_label);
      }
      if (location.jump_if_false != false_label) {
        cg.emit_label(list, location.jump_if_false);
        cg.jump_to_label(list, false_label);
      }
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_REFERENCE:
    case LOC_CREFERENCE: {
      if (is_pair_size(location.value_size)) {
        // Neither half alone decides the truth of a pair, so both are brought into registers and
        // joined by OR. With a low half of 0 and a high half of 1 the combined value is 1, which
        // counts as true.
        current_high_level_generator->make_location_a_register(list, location, node->resultdef,
                                                               node->resultdef, false);
        const TRegister combined = cg.new_int_register(list, OS_64);
        cg.apply_op_registers_into_register(list, OP_OR, OS_64, location.reg, location.reg_high,
                                            combined);
        cg.compare_constant_with_register_and_jump(list, OS_64, OC_NE, 0, combined, true_label);
      } else if (location.kind == LOC_REGISTER || location.kind == LOC_CREGISTER) {
        cg.compare_constant_with_register_and_jump(list, location.value_size, OC_NE, 0,
                                                   location.reg, true_label);
      } else {
        cg.compare_constant_with_memory_and_jump(list, location.value_size, OC_NE, 0,
                                                 location.mem_ref, true_label);
      }
      // Reached only if the comparison did not jump, so the value is zero.
      cg.jump_to_label(list, false_label);
      break;
    }
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: {
      const TRegister value = cg.new_int_register(list, OS_32);
      // A single bit needs no extraction: masking the container in place is enough, as only zero
      // or not zero matters. With start_bit 5 the mask is 32, and the result is 0 or 32. Other
      // fields are loaded in full below.
      if (location.kind == LOC_SUBSETREG && location.sub_reg.bit_count == 1) {
        cg.apply_op_constant_register_into_register(list, OP_AND, OS_32,
                                                    int64_t{1} << location.sub_reg.start_bit,
                                                    location.sub_reg.container_reg, value);
      } else {
        current_high_level_generator->load_location_to_register(list, node->resultdef,
                                                                 ulong_def,
                                                                 location, value);
      }
      cg.compare_constant_with_register_and_jump(list, OS_32, OC_NE, 0, value, true_label);
      cg.jump_to_label(list, false_label);
      break;
    }
    default:
      report_internal_error(ie_ncg_jump_of_location);
  }
}

void make_location_a_vector_register_low_level(TAsmList* list, tlocation& location,
                                               bool keep_constant) {
  // A variable's vector register is accepted as it is only if the caller promises to keep its
  // value. Otherwise the value is copied, so that the caller may overwrite the result.
  if (location.kind == LOC_MMREGISTER || (location.kind == LOC_CMMREGISTER && keep_constant))
    return;
  tcg& cg = *current_code_generator;
  const TRegister reg = cg.new_vector_register(list, location.value_size);
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
      cg.move_int_register_to_vector_register(list, location.value_size, location.value_size,
                                              location.reg, reg, scalar_move_shuffle);
      break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      cg.move_vector_register(list, location.value_size, location.value_size, location.reg, reg,
                              scalar_move_shuffle);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      cg.load_memory_to_vector_register(list, location.value_size, location.value_size,
                                        location.mem_ref, reg, scalar_move_shuffle);
      // Once loaded, the value no longer depends on memory, so its temporary can be reused.
      // Releasing it before the load would let the slot go while it is still needed.
      release_location_temp(list, location);
      break;
    default:
      report_internal_error(ie_ncg_vector_register_of_location);
  }
  // The size is saved first because clear_location resets the location. The location changes only
  // now, as the moves above still read the old register or reference from it.
  const TCgSize size = location.value_size;
  clear_location(location, LOC_MMREGISTER, size);
  location.reg = reg;
}

void initialize_value_parameter_low_level(tsym* symbol, TAsmList* list) {
  // Prepares a parameter of a managed type on entry to the routine: a value parameter gets its
  // references counted, an out parameter is initialised. Other symbols, and types that need no
  // initialisation or finalisation, are ignored.
  if (symbol->kind != paravarsym) return;
  auto* parameter = static_cast<tparavarsym*>(symbol);
  tdef* def = parameter->var_type;
  if (!def->needs_init_final()) return;
  thlcgobj& hlcg = *current_high_level_generator;
  const bool open_array = def_is_open_array(def);
  // Called only for open arrays, where a missing high companion is an internal error. The error
  // code passed in tells the value case from the out case.
  auto high_of = [parameter](int32_t error) {
    auto* high = static_cast<tabstractnormalvarsym*>(parameter->find_high_companion());
    if (high == nullptr) report_internal_error(error);
    return high->initial_location;
  };
  treference reference;
  switch (parameter->var_kind) {
    case vs_value:
      // A variant passed by reference gets no extra reference count here.
      if (def->kind == variantdef &&
          parameter_manager->passes_parameter_by_reference(
              vs_value, def, current_procinfo->procdef->calling_convention))
        return;
      hlcg.memory_reference_of_location(list, def, parameter->initial_location, reference,
                                        open_array, 4);
      // A value copy refers to the same managed data as the original, so the count must go up, or
      // finalising the copy would free data still in use. For an open array this is done for its
      // elements, up to the high bound.
      if (!open_array)
        hlcg.add_reference_to_managed_value(list, def, reference);
      else
        hlcg.apply_type_info_routine_to_array(list, static_cast<tarraydef*>(def)->element_def,
                                              reference, high_of(ie_ncg_value_parameter_high),
                                              "zek_addref_array");
      break;
    case vs_out:
      hlcg.memory_reference_of_location(list, def, parameter->initial_location, reference, true, 1);
      // An out parameter starts without a usable value, so it is initialised and not counted. Open
      // arrays again go through the type information of their elements.
      if (!open_array)
        hlcg.initialize_managed_value(list, def, reference);
      else
        hlcg.apply_type_info_routine_to_array(list, static_cast<tarraydef*>(def)->element_def,
                                              reference, high_of(ie_ncg_out_parameter_high),
                                              "zek_initialize_array");
      break;
    default:
      break;
  }
}

void load_parent_frame_pointer_in_exception_filter(TAsmList* list) {
  // Moves the incoming parent frame pointer into the frame pointer register, which is where
  // allocate_symbol_locations places that parameter for an exception filter.
  tprocdef* routine = current_procinfo->procdef;
  tparavarsym* first = routine->para_list != nullptr && routine->para_list->count() > 0
                           ? routine->para_list->item_at(0)
                           : nullptr;
  // The filter depends on the parent frame pointer being its first parameter. An empty parameter
  // list is treated as the same error.
  if (first == nullptr || !first->var_options.contains(vo_is_parentfp))
    report_internal_error(ie_ncg_parent_frame_not_first);
  const TCGParaLocation* part = first->callee_location.first_location;
  // The move below copies one register, so a parameter that is split into parts or arrives in
  // memory cannot be handled.
  if (part == nullptr || part->next_loc != nullptr || part->loc_kind != LOC_REGISTER)
    report_internal_error(ie_ncg_parent_frame_location);
  current_code_generator->move_register_to_register(list, OS_32, OS_32, part->loc_reg,
                                                    current_procinfo->frame_pointer);
}
