// Code generation of calls.

#include "codegen/cglocs.h"
#include "codegen/nodes/ncgcal.h"

#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "optimize/wpobase.h"
#include "parser/pblocks.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Only the first part of a location decides, so a parameter split between memory and registers
// counts as a memory one when its first part is in memory. A location without parts gives false.
bool starts_in_memory(const TCGPara& location) {
  const TCGParaLocation* first = location.first_location;
  return first != nullptr && is_memory_kind(first->loc_kind);
}

// The caller-saved set has room for the first few super-registers only:
// the physical registers of a target.
void include_register(tcpuregisterset& set, TRegister reg) {
  // Numbers from 8 up are dropped without an error, so a virtual register that turns up in a
  // result location leaves the set as it was.
  const TSuperRegister number = super_register_of(reg);
  if (number < 8) set.include(static_cast<uint8_t>(number));
}
void exclude_register(tcpuregisterset& set, TRegister reg) {
  const TSuperRegister number = super_register_of(reg);
  if (number < 8) set.exclude(static_cast<uint8_t>(number));
}

// Every node of the parameter chain has to be a tcgcallparanode for this unchecked cast to hold;
// init_ncgcal sees to that by putting the class of this unit into tcallparanode_impl.
tcgcallparanode* first_parameter(tnode* chain) { return static_cast<tcgcallparanode*>(chain); }

}  // namespace

// result_parameter can own temporary parts. It is released here for the last value it held, and
// before each later assignment in the call methods.
tcgcallnode::~tcgcallnode() { result_parameter.release_if_temporary(); }

tnode* tcgcallnode::create_blank() const { return new tcgcallnode(ctor_node_blank{}); }

// These hooks are empty points in the call sequence for a target class to override. The default
// answer false of target_usable_as_memory_operand makes both indirect call paths load the target
// address into a register, so that emit_call_through_memory is never reached.
void tcgcallnode::release_pushed_parameters(int32_t) {}
void tcgcallnode::hook_before_call() {}
void tcgcallnode::hook_at_call_start() {}
void tcgcallnode::hook_at_call() {}
void tcgcallnode::hook_after_call() {}
bool tcgcallnode::target_usable_as_memory_operand(treference&) { return false; }
void tcgcallnode::adjust_call_reference(treference&) {}
void tcgcallnode::release_call_target_register(TRegister) {}

// A target that lets target_usable_as_memory_operand return true must override this method as
// well, because the call paths then come here instead of calling through a register.
TCGPara tcgcallnode::emit_call_through_memory(const treference&) {
  report_internal_error(ie_call_through_memory);
}

// Reached from call_directly for the pocall_syscall convention. A target with such calls has to
// supply the whole call here, as call_directly returns straight afterwards without running its
// hooks or emitting a call by name.
void tcgcallnode::emit_system_call() { abstract_method_error("tcgcallnode.emit_system_call"); }

TRegister tcgcallnode::new_call_target_register() {
  return current_high_level_generator->new_address_register(code_list(),
                                                            called_procdef->code_address_def());
}

// ---------------------------------------------------------------------------
// System calls through a library base

const TCGParaLocation* tcgcallnode::system_call_base_location() {
  // The library base travels as a parameter named SYSCALLLIB of the called routine. Its
  // caller-side location is used, so the value is read from where the caller has put it, and the
  // location must have at least one part.
  tsym* found = called_procdef->para_symtable != nullptr
                    ? called_procdef->para_symtable->find_symbol("SYSCALLLIB")
                    : nullptr;
  if (found == nullptr || found->kind != paravarsym)
    report_internal_error(ie_call_syscall_lib_missing);
  const TCGParaLocation* first = static_cast<tparavarsym*>(found)->caller_location.first_location;
  if (first == nullptr) report_internal_error(ie_call_syscall_lib_location);
  return first;
}

// Builds the address the system call jumps to: the library base minus the number of the routine.
// With ext_number 30 the reference is the base register with displacement -30. `reg` is written
// only when the base was passed in memory; otherwise the register that already holds the base is
// used directly.
void tcgcallnode::system_call_target_reference(treference& reference, TRegister reg) {
  const TCGParaLocation* base = system_call_base_location();
  TRegister base_register = NR_NO;
  if (base->loc_kind == LOC_REGISTER) {
    base_register = base->loc_reg;
  } else if (base->loc_kind == LOC_REFERENCE) {
    treference slot;
    clear_reference_to_base(slot, base->stack_ref.index_reg, base->stack_ref.disp,
                            treftemppos{no_temp_position}, 4, tvolatilityset{});
    current_code_generator->load_memory_to_register(code_list(), OS_32, OS_32, slot, reg);
    base_register = reg;
  } else {
    clear_reference(reference, 4, tvolatilityset{});
    report_internal_error(ie_call_syscall_lib_kind);
  }
  // A procedural variable type carries no ext_number, so its offset is 0 and the reference points
  // at the base itself.
  const int32_t offset =
      called_procdef->kind == procdef ? static_cast<tprocdef*>(called_procdef)->ext_number : 0;
  clear_reference_to_base(reference, base_register, -offset, treftemppos{no_temp_position}, 4,
                          tvolatilityset{});
}

// ---------------------------------------------------------------------------
// Caller-saved registers

void tcgcallnode::add_result_registers_to_caller_saved(bool add) {
  // Called with true before the call and with false after it. The two sets of error numbers tell
  // which of the two passes met the unexpected location.
  const int32_t type_error =
      add ? ie_call_result_register_type : ie_call_result_register_type_after;
  const int32_t kind_error =
      add ? ie_call_result_location_kind : ie_call_result_location_kind_after;
  auto apply = [add](tcpuregisterset& set, TRegister reg) {
    if (add)
      include_register(set, reg);
    else
      exclude_register(set, reg);
  };
  // A result may be spread over several registers, so all parts are walked. Parts in memory or
  // without a location occupy no register and are passed over, as are registers of the type
  // R_TEMPREGISTER.
  for (const TCGParaLocation* part = result_parameter.first_location; part != nullptr;
       part = part->next_loc) {
    switch (part->loc_kind) {
      case LOC_REGISTER:
        switch (register_type_of(part->loc_reg)) {
          case R_INTREGISTER:
            apply(saved_int_registers_, part->loc_reg);
            break;
          case R_ADDRESSREGISTER:
            apply(saved_address_registers_, part->loc_reg);
            break;
          case R_TEMPREGISTER:
            break;
          default:
            report_internal_error(type_error);
        }
        break;
      case LOC_FPUREGISTER:
        apply(saved_float_registers_, part->loc_reg);
        break;
      case LOC_MMREGISTER:
        apply(saved_vector_registers_, part->loc_reg);
        break;
      case LOC_VOID:
      case LOC_REFERENCE:
        break;
      default:
        report_internal_error(kind_error);
    }
  }
}

// Marks the registers the callee may overwrite as in use from here on, so the register allocator
// keeps values that live across the call out of them. This has to follow the moves into the
// parameter registers and precede the call instruction. Integer registers are claimed
// unconditionally, the other types only when the code generator uses them.
void tcgcallnode::claim_caller_saved_registers() {
  TAsmList* list = code_list();
  tcg& cg = *current_code_generator;
  cg.claim_cpu_register_set(list, R_INTREGISTER, saved_int_registers_);
  if (cg.registers_of_type_used(R_ADDRESSREGISTER))
    cg.claim_cpu_register_set(list, R_ADDRESSREGISTER, saved_address_registers_);
  if (cg.registers_of_type_used(R_FPUREGISTER))
    cg.claim_cpu_register_set(list, R_FPUREGISTER, saved_float_registers_);
  if (cg.registers_of_type_used(R_MMREGISTER))
    cg.claim_cpu_register_set(list, R_MMREGISTER, saved_vector_registers_);
}

// Mirrors claim_caller_saved_registers in reverse order and with the same conditions. The result
// registers have been taken out of the sets by then, so they stay claimed until the result has
// been copied.
void tcgcallnode::release_caller_saved_registers() {
  TAsmList* list = code_list();
  tcg& cg = *current_code_generator;
  if (cg.registers_of_type_used(R_MMREGISTER))
    cg.release_cpu_register_set(list, R_MMREGISTER, saved_vector_registers_);
  if (cg.registers_of_type_used(R_FPUREGISTER))
    cg.release_cpu_register_set(list, R_FPUREGISTER, saved_float_registers_);
  if (cg.registers_of_type_used(R_ADDRESSREGISTER))
    cg.release_cpu_register_set(list, R_ADDRESSREGISTER, saved_address_registers_);
  cg.release_cpu_register_set(list, R_INTREGISTER, saved_int_registers_);
}

// ---------------------------------------------------------------------------
// Parameters

void tcgcallnode::order_memory_parameters_first() {
  // Splits the chain into two groups and joins them again, keeping the order inside each group:
  // memory parameters A and C with register parameters B and D turn A, B, C, D into A, C, B, D.
  // Memory stores can need scratch registers, so they are done before the parameter registers are
  // filled.
  std::vector<tcallparanode*> memory;
  std::vector<tcallparanode*> registers;
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next()) {
    const bool in_memory_slot =
        p->parasym != nullptr && starts_in_memory(p->parasym->caller_location);
    (in_memory_slot ? memory : registers).push_back(p);
  }
  memory.insert(memory.end(), registers.begin(), registers.end());
  // The nodes themselves are relinked through `right`, and the last one must get a null link, as
  // it may have had a successor in the old order. Later walks over `left` see the new order too.
  for (size_t i = 0; i < memory.size(); ++i)
    memory[i]->right = i + 1 < memory.size() ? memory[i + 1] : nullptr;
  left = memory.empty() ? nullptr : memory.front();
}

// Second half of parameter passing: generate_parameters has evaluated the arguments into
// temp_parameter, and here the values go to the places the calling convention demands. Keeping the
// two apart stops the evaluation of one argument, which may itself contain a call, from destroying
// a parameter register that is already filled.
void tcgcallnode::move_parameters_to_final_locations() {
  TAsmList* list = code_list();
  tcg& cg = *current_code_generator;
  for (tcgcallparanode* p = first_parameter(left); p != nullptr;
       p = static_cast<tcgcallparanode*>(p->right)) {
    // An argument that is an empty node or whose parameter can be left out has no value to move.
    if (p->left->nodetype == nothingn || parameter_can_be_left_out(p->parasym)) continue;
    parameter_manager->release_parameter_location(list, p->temp_parameter);
    const TCGPara& final_location = p->parasym->caller_location;
    const TCGPara& temp = p->temp_parameter;
    if (final_location.align_bytes == 0 || temp.align_bytes == 0)
      report_internal_error(ie_call_para_without_alignment);
    // Counts the bytes not yet covered by parts of a known size. It matters for a last part of
    // size OS_NO: for a parameter of 20 bytes whose first part is OS_64, 20 - 8 leaves 12 bytes
    // for copy_block to move.
    int64_t remaining = final_location.byte_size;
    // False only when the outgoing area is allocated in advance and a later parameter contains a
    // call that passes parameters in memory. In that case the value was kept in a temporary and
    // must be copied now; in the other cases a part on the stack is already in place and is
    // skipped below.
    const bool use_stack = !(parameter_manager->outgoing_parameters_preallocated() &&
                             p->followed_by_memory_parameter_call);
    const TCGParaLocation* temp_part = temp.first_location;
    // The temporary and the final location are walked in step and must be split alike: as many
    // temporary parts as final ones at least, with equal sizes pair by pair. The null check comes
    // first in the body, so the step expression can follow temp_part without testing it.
    for (const TCGParaLocation* part = final_location.first_location; part != nullptr;
         part = part->next_loc, temp_part = temp_part->next_loc) {
      if (temp_part == nullptr) report_internal_error(ie_call_para_missing_temp_part);
      if (temp_part->loc_size != part->loc_size) report_internal_error(ie_call_para_part_sizes);
      // The size of the current part is taken off before the part is handled, so `remaining` is
      // right for an OS_NO part, which subtracts nothing.
      if (temp_part->loc_size != OS_NO) remaining -= operand_size_bytes[temp_part->loc_size];
      const TCgSize size = part->loc_size;
      switch (part->loc_kind) {
        case LOC_VOID:
          break;
        case LOC_REGISTER:
          if (temp_part->loc_kind != LOC_REGISTER)
            report_internal_error(ie_call_para_register_part);
          if (super_register_of(part->loc_reg) < 4) cg.claim_cpu_register(list, part->loc_reg);
          cg.move_register_to_register(list, size, size, temp_part->loc_reg, part->loc_reg);
          break;
        case LOC_FPUREGISTER:
          if (temp_part->loc_kind != LOC_FPUREGISTER)
            report_internal_error(ie_call_para_float_part);
          if (super_register_of(part->loc_reg) < 4) cg.claim_cpu_register(list, part->loc_reg);
          cg.move_float_register(list, size, size, temp_part->loc_reg, part->loc_reg);
          break;
        case LOC_MMREGISTER:
          if (temp_part->loc_kind != LOC_MMREGISTER)
            report_internal_error(ie_call_para_vector_part);
          if (super_register_of(part->loc_reg) < 4) cg.claim_cpu_register(list, part->loc_reg);
          cg.move_vector_register(list, size, size, temp_part->loc_reg, part->loc_reg,
                                  scalar_move_shuffle);
          break;
        case LOC_REFERENCE: {
          if (use_stack && parameter_manager->location_part_on_stack(part)) break;
          // A part without a size can only be copied from memory to memory, and only as the last
          // part, since its length is whatever `remaining` holds.
          if (size == OS_NO && !(temp_part->loc_kind == LOC_REFERENCE && part->next_loc == nullptr))
            report_internal_error(ie_call_para_memory_without_size);
          treference destination;
          clear_reference_to_base(destination, part->stack_ref.index_reg, part->stack_ref.disp,
                                  treftemppos{no_temp_position}, final_location.align_bytes,
                                  tvolatilityset{});
          // The final place is memory, while the temporary may be a register of any of the three
          // types or memory itself; the kind of the temporary picks the store instruction.
          switch (temp_part->loc_kind) {
            case LOC_REGISTER:
              cg.store_register_to_memory(list, size, size, temp_part->loc_reg, destination);
              break;
            case LOC_FPUREGISTER:
              cg.store_float_register_to_memory(list, size, size, temp_part->loc_reg, destination);
              break;
            case LOC_MMREGISTER:
              cg.store_vector_register_to_memory(list, size, size, temp_part->loc_reg, destination,
                                                 scalar_move_shuffle);
              break;
            case LOC_REFERENCE: {
              treference source;
              clear_reference_to_base(source, temp_part->stack_ref.index_reg,
                                      temp_part->stack_ref.disp, treftemppos{no_temp_position},
                                      temp.align_bytes, tvolatilityset{});
              cg.copy_block(list, source, destination,
                            size != OS_NO ? operand_size_bytes[size] : remaining);
              break;
            }
            default:
              report_internal_error(ie_call_para_store_kind);
          }
          break;
        }
        default:
          report_internal_error(ie_call_para_destination_kind);
      }
    }
  }
  // The list holds pointers to the locations inside the parameter symbols, not copies, in the
  // declared order of the parameters and not in the reordered order of the chain. It is handed to
  // the emit functions and cleared in release_argument_temps.
  parameter_locations.clear();
  const int32_t count =
      called_procdef->para_list != nullptr ? called_procdef->para_list->count() : 0;
  for (int32_t i = 0; i < count; ++i)
    parameter_locations.push_back(&called_procdef->para_list->item_at(i)->caller_location);
}

// Answers true whenever the callee cannot be inspected: for a procedural variable type, for a
// routine without a parameter table and for one without a PARENTFP parameter. It is false only
// when that parameter exists and can be left out.
bool tcgcallnode::passes_parent_frame() {
  if (called_procdef->kind != procdef) return true;
  auto* routine = static_cast<tprocdef*>(called_procdef);
  if (routine->para_symtable == nullptr) return true;
  tsym* parent = routine->para_symtable->find_symbol("PARENTFP");
  if (parent == nullptr || parent->kind != paravarsym) return true;
  return !parameter_can_be_left_out(static_cast<tparavarsym*>(parent));
}

// ---------------------------------------------------------------------------
// Call targets

void tcgcallnode::load_procvar_call_target(TRegister& reg, tdef*& def) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The variable holds more than a code address, so `def` becomes the variant of the type that is
  // just the address. The caller needs it as well, both to compute the parameter locations and to
  // emit the call.
  def = tprocvardef::get_shared(called_procdef, pc_address_only);
  reg = hlcg.new_address_register(list, def);
  tlocation& value = right->location;
  if (value.kind == LOC_REGISTER || value.kind == LOC_CREGISTER) {
    // A code/data pair: the code address is the first half on a
    // little-endian target.  A 32-bit target holds the pair in two 32-bit
    // registers of a 64-bit location.
    TRegister code = NR_NO;
    if (value.value_size == OS_128 || value.value_size == OS_S128)
      code = value.reg_pair128.low;
    else if ((value.value_size == OS_64 || value.value_size == OS_S64) && value.reg_high != NR_NO)
      code = value.reg;
    else
      report_internal_error(ie_call_procvar_register_size);
    hlcg.move_register_to_register(list, def, def, code, reg);
    return;
  }
  // A value that is in no integer register is forced into memory. The code address is at the start
  // of the pair, so retyping the pointer is enough and no offset is added. The retyping works on a
  // copy of the reference, leaving right->location as it is.
  hlcg.make_location_memory(list, value, right->resultdef);
  treference reference = value.mem_ref;
  hlcg.retype_pointer_memory(list, tpointerdef::get_shared(right->resultdef),
                             tpointerdef::get_shared(def), reference);
  hlcg.load_memory_to_register(list, def, def, reference, reg);
}

// Calls through the value of `right`. The target address is worked out before the parameters go to
// their final registers, because evaluating it needs registers of its own and could overwrite
// them.
void tcgcallnode::call_through_procvar() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  generate_node_code(right);
  bool memory = false;
  treference reference;
  // A block is a pointer to a literal record and not to code, so its value can never serve
  // directly as the memory operand of the call.
  const bool block = called_procdef->proc_options.contains(po_is_block);
  if (!block && is_memory_location(right->location)) {
    reference = right->location.mem_ref;
    memory = target_usable_as_memory_operand(reference);
  }
  TRegister target = NR_NO;
  tabstractprocdef* through = called_procdef;
  if (!memory) {
    // Three forms of target: a block, whose code address is loaded from the INVOKE field of its
    // literal; a plain code address, which is loaded as it is; and a code/data pair, from which
    // only the code half is taken.
    if (block) {
      tdef* literal = block_literal_record_type(called_procdef);
      tdef* literal_pointer = tpointerdef::get_shared(literal);
      hlcg.make_location_a_register(list, right->location, right->resultdef, literal_pointer,
                                    true);
      tprocvardef* code_def = tprocvardef::get_shared(called_procdef, pc_address_only);
      target = hlcg.new_address_register(list, code_def);
      treference literal_reference;
      hlcg.clear_reference_to_base(literal_reference, literal_pointer, right->location.reg, 0,
                                   treftemppos{no_temp_position}, 4, tvolatilityset{});
      hlcg.load_record_field_to_register(list, static_cast<tabstractrecorddef*>(literal), code_def,
                                         "INVOKE", literal_reference, target);
      through = code_def;
    } else if (called_procdef->is_plain_code_address_for_target()) {
      target = hlcg.new_address_register(list, called_procdef);
      hlcg.load_location_to_register(list, right->resultdef, called_procdef, right->location,
                                     target);
    } else {
      tdef* def = nullptr;
      load_procvar_call_target(target, def);
      through = static_cast<tabstractprocdef*>(def);
    }
    // `through` may be a type other than called_procdef, whose own caller-side locations
    // generate_code has checked, so they are computed here before the type is used to emit the
    // call.
    through->compute_param_locations(callerside);
  }
  release_location_temp(list, right->location);

  if (left != nullptr) {
    order_memory_parameters_first();
    move_parameters_to_final_locations();
  }
  claim_caller_saved_registers();
  // The reference is adjusted after the parameters are in place and the registers are claimed,
  // directly before it is used in the call.
  if (memory) adjust_call_reference(reference);
  if (called_procdef->proc_options.contains(po_interrupt)) hook_before_call();
  hook_at_call();
  // The expected result location set up by generate_code is replaced by the one the emit function
  // returns, so temporary parts of the old one are given back first. Assigning over them would
  // lose them.
  result_parameter.release_if_temporary();
  result_parameter = memory ? emit_call_through_memory(reference)
                            : hlcg.emit_call_through_register(list, through, target,
                                                              parameter_locations);
  hook_after_call();
}

// Records that the class-table slot of the method is needed, but only for methods of an object
// type. When whole-program information says that the routine being compiled does not survive, its
// calls do not count. Without such information, or outside a routine, the use is noted.
void tcgcallnode::note_vmt_entry_use() {
  if (called_procdef->kind != procdef) return;
  auto* routine = static_cast<tprocdef*>(called_procdef);
  if (routine->owning_struct == nullptr || routine->owning_struct->kind != objectdef) return;
  if (current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
      wpo_manager != nullptr &&
      !wpo_manager->symbol_survives(current_procinfo->procdef->assembler_name()))
    return;
  static_cast<tobjectdef*>(routine->owning_struct)->note_vmt_entry_use(routine->ext_number);
}

// Asks the whole-program optimiser for a fixed target, based on the type of the instance
// expression. On true `name` holds the symbol to call, and generate_code then skips the
// class-table lookup and uses call_directly.
bool tcgcallnode::devirtualised_name(std::string& name) {
  if (wpo_manager == nullptr || called_procdef->kind != procdef || methodpointer == nullptr)
    return false;
  return wpo_manager->devirtualised_call_target(methodpointer->resultdef,
                                                static_cast<tprocdef*>(called_procdef), name);
}

void tcgcallnode::call_virtual_method() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // 0xFFFF stands for a method that has been given no slot number, and such a method cannot be
  // called through the class table.
  if (static_cast<tprocdef*>(called_procdef)->ext_number == 0xFFFF)
    report_internal_error(ie_call_virtual_without_index);
  // The class-table entry is evaluated while the parameters are still in their temporaries, as it
  // may need registers. The code address is loaded here too, unless the target can call through
  // the memory reference.
  generate_node_code(vmt_entry);
  note_vmt_entry_use();
  if (!is_memory_location(vmt_entry->location)) report_internal_error(ie_call_vmt_entry_not_memory);
  treference reference = vmt_entry->location.mem_ref;
  const bool memory = target_usable_as_memory_operand(reference);
  TRegister target = NR_NO;
  if (!memory) {
    target = new_call_target_register();
    hlcg.load_memory_to_register(list, vmt_entry->resultdef, vmt_entry->resultdef, reference,
                                 target);
  }
  if (left != nullptr) {
    order_memory_parameters_first();
    move_parameters_to_final_locations();
  }
  claim_caller_saved_registers();
  if (memory) adjust_call_reference(reference);
  hook_at_call();
  result_parameter.release_if_temporary();
  if (memory) {
    result_parameter = emit_call_through_memory(reference);
  } else {
    // The register was loaded with the type of the table entry; it has to be seen as a pointer to
    // the called routine before the call is emitted with the routine's signature.
    hlcg.retype_pointer_register(list, vmt_entry->resultdef,
                                 tpointerdef::get_shared(called_procdef), target);
    result_parameter =
        hlcg.emit_call_through_register(list, called_procdef, target, parameter_locations);
    release_call_target_register(target);
  }
  hook_after_call();
}

// Calls a routine by its symbol name. `devirtualised` is empty for an ordinary call; otherwise it
// replaces the routine's own name, while the signature, the options and the owner still come from
// called_procdef.
void tcgcallnode::call_directly(const std::string& devirtualised) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  if (left != nullptr) {
    order_memory_parameters_first();
    move_parameters_to_final_locations();
  }
  claim_caller_saved_registers();
  if (called_procdef->calling_convention == pocall_syscall) {
    emit_system_call();
    return;
  }
  if (called_procdef->proc_options.contains(po_interrupt)) hook_before_call();
  hook_at_call();
  result_parameter.release_if_temporary();
  // The cast holds because generate_code comes here only when `right` is null, so the callee is a
  // declared routine and not a procedural variable.
  auto* routine = static_cast<tprocdef*>(called_procdef);
  const std::string name = !devirtualised.empty() ? devirtualised : routine->assembler_name();
  tdef* forced = callflags.contains(cnf_typedefset) ? result_typedef : nullptr;
  const tprocoptions& options = routine->proc_options;
  const TSymtable* owner = routine->owner;
  const TSymtable* current_owner =
      current_procinfo != nullptr && current_procinfo->procdef != nullptr
          ? current_procinfo->procdef->owner
          : nullptr;
  // Inherited calls are tested first, whatever the owner. A static call needs a callee with the
  // same owner as the current routine, or one owned by a static or local symbol table, and neither
  // external nor weak external. All others take the general call, which is told about weak
  // symbols.
  if (callflags.contains(cnf_inherited)) {
    result_parameter = hlcg.emit_inherited_call_by_name(list, routine, name, parameter_locations);
  } else if ((owner == current_owner ||
              (owner != nullptr && (owner->symtable_type == staticsymtable ||
                                    owner->symtable_type == localsymtable))) &&
             !options.contains(po_external) && !options.contains(po_weakexternal)) {
    result_parameter =
        hlcg.emit_static_call_by_name(list, routine, name, parameter_locations, forced);
  } else {
    result_parameter = hlcg.emit_call_by_name(list, routine, name, parameter_locations, forced,
                                              options.contains(po_weakexternal));
  }
  hook_after_call();
}

// ---------------------------------------------------------------------------
// The function result

void tcgcallnode::choose_result_location(tdef* def) {
  TAsmList* list = code_list();
  const auto* stored = static_cast<const tstoreddef*>(def);
  // Takes in an 8-byte record returned in one integer register: the type fits no register class
  // itself, yet it must first be received in a register. handle_function_result moves it to memory
  // afterwards.
  const bool one_register = result_parameter.location_count() == 1 &&
                            result_parameter.first_location->loc_kind == LOC_REGISTER;
  if (stored->fits_integer_register() || stored->fits_fpu_register() ||
      (def->byte_size() == 8 && one_register)) {
    allocate_register_location(list, location, def, false);
    return;
  }
  // Everything else is received in a temporary as large as the result parameter, which may differ
  // from the size of the type.
  clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(def), 0,
                              tvolatilityset{});
  current_temp_generator->reserve_temp(list, def, static_cast<int32_t>(result_parameter.byte_size),
                                       tt_normal, location.mem_ref);
}

// Managed values need finalising before their memory is given back, or what they refer to would
// never be released. Results outside memory have nothing to clean up here.
void tcgcallnode::discard_unused_result() {
  if (location.kind != LOC_REFERENCE) return;
  TAsmList* list = code_list();
  if (resultdef->needs_init_final())
    current_high_level_generator->finalize_managed_value(list, resultdef, location.mem_ref);
  current_temp_generator->give_back_if_temp(list, location.mem_ref);
}

void tcgcallnode::handle_function_result() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The callee has written such a result through the hidden parameter, so there is nothing to
  // copy, but `location` must already describe that memory by now.
  if (parameter_manager->result_via_hidden_parameter(resultdef, called_procdef)) {
    if (location.kind != LOC_REFERENCE) report_internal_error(ie_call_hidden_result_not_memory);
    return;
  }
  tdef* def = callflags.contains(cnf_typedefset) && result_typedef != nullptr ? result_typedef
                                                                             : resultdef;
  // The registers named in result_parameter are still claimed at this point. The value is copied
  // out of them only if somebody wants it, either the surrounding expression or funcretnode.
  choose_result_location(def);
  if (callflags.contains(cnf_return_value_used) || funcretnode != nullptr)
    hlcg.copy_incoming_parameter_to_location(list, def, result_parameter, location, false);
  const auto* stored = static_cast<const tstoreddef*>(def);
  // True when the value is in a register of a type its definition does not allow: a record in an
  // integer register, or a floating-point value in a vector register where it belongs in a
  // floating-point one, or the other way round. Later code goes by the type, so the value is moved
  // to memory.
  const bool wrong_register =
      (location.kind == LOC_REGISTER && !stored->fits_integer_register()) ||
      ((location.kind == LOC_FPUREGISTER || location.kind == LOC_MMREGISTER) &&
       (!stored->fits_fpu_register() ||
        (location.kind == LOC_MMREGISTER) != float_in_vector_registers(def)));
  if (wrong_register) {
    hlcg.make_location_memory(list, location, def);
    location.value_size = size_class_of_def(def);
  }
  if (funcretnode == nullptr) return;

  // The destination is evaluated after the call, when the result is already held in `location`.
  funcretnode->generate_code();
  // The destination is about to be overwritten, so the managed value it still holds is finalised
  // first. A reference to a compiler temporary is left out of this.
  if (funcretnode->resultdef->needs_init_final() && funcretnode->nodetype != temprefn)
    hlcg.finalize_managed_value(list, funcretnode->resultdef, funcretnode->location.mem_ref);
  const tlocation& destination = funcretnode->location;
  tdef* destination_def = funcretnode->resultdef;
  // The outer switch goes by where the result is now, the inner one by where it has to go. Each
  // branch gives back the registers or the temporary of the result once the value has been stored.
  switch (location.kind) {
    case LOC_REGISTER:
      hlcg.store_register_to_location(list, def, destination_def, location.reg, destination);
      release_location_registers(list, location);
      break;
    case LOC_FPUREGISTER:
      hlcg.store_float_register_to_location(list, def, destination_def, location.reg, destination);
      release_location_registers(list, location);
      break;
    case LOC_MMREGISTER:
      hlcg.store_vector_register_to_location(list, def, destination_def, location.reg,
                                             destination, scalar_move_shuffle);
      release_location_registers(list, location);
      break;
    case LOC_REFERENCE:
      switch (destination.kind) {
        case LOC_REGISTER:
        case LOC_CREGISTER:
          hlcg.load_memory_to_register(list, def, destination_def, location.mem_ref,
                                       destination.reg);
          break;
        case LOC_FPUREGISTER:
        case LOC_CFPUREGISTER:
          hlcg.load_memory_to_float_register(list, def, destination_def, location.mem_ref,
                                             destination.reg);
          break;
        case LOC_MMREGISTER:
        case LOC_CMMREGISTER:
          hlcg.load_memory_to_vector_register(list, def, destination_def, location.mem_ref,
                                              destination.reg, scalar_move_shuffle);
          break;
        case LOC_REFERENCE:
        case LOC_CREFERENCE:
          hlcg.copy_block_of_def(list, def, location.mem_ref, destination.mem_ref);
          break;
        default:
          report_internal_error(ie_call_funcret_node_location);
      }
      release_location_temp(list, location);
      break;
    default:
      report_internal_error(ie_call_result_transfer_kind);
  }
  // The old registers or temporary are gone by now, so users of this node must read the result
  // from the destination.
  duplicate_location(location, destination);
}

// ---------------------------------------------------------------------------
// After the call

void tcgcallnode::release_argument_temps() {
  TAsmList* list = code_list();
  // An argument whose memory becomes the call's result must keep its temporary: a function-result
  // parameter, or the self of a constructor whose type is neither an object nor a class. Freeing
  // it would let the next temporary overwrite the result.
  const bool constructor = called_procdef->proc_type == potype_constructor;
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next()) {
    if (p->left == nullptr || p->left->nodetype == nothingn) continue;
    const tparavarsym* parameter = p->parasym;
    const bool becomes_result =
        parameter != nullptr &&
        (parameter->var_options.contains(vo_is_funcret) ||
         (constructor && parameter->var_options.contains(vo_is_self) &&
          !is_object_def(parameter->var_type) && !is_class_def(parameter->var_type)));
    if (!becomes_result) release_location_temp(list, p->left->location);
    // Type conversions are looked through to find the node that owns the memory, since the
    // conversion has a location of its own.
    tnode* argument = p->left;
    while (argument->nodetype == typeconvn) argument = static_cast<tunarynode*>(argument)->left;
    // A value passed by its address (a function result copied by a helper)
    // is used up by the call: its temp becomes free for the next value of
    // its type, as when the statement runs again in a loop.
    if (argument->nodetype == addrn) {
      release_location_temp(list, static_cast<tunarynode*>(argument)->left->location);
      continue;
    }
    // The elements of an array constructor can hold temporaries of their own, beyond the one of
    // the array. The elements are chained through `right`, and an element without a value, as in
    // an empty array, ends the walk.
    if (argument->nodetype != arrayconstructorn) continue;
    for (auto* element = static_cast<tbinarynode*>(argument);
         element != nullptr && element->left != nullptr;
         element = static_cast<tbinarynode*>(element->right)) {
      tnode* value = element->left;
      // One conversion around an address is removed, so the temporary behind the address is
      // released. Any other element releases its own location.
      if (value->nodetype == typeconvn && static_cast<tunarynode*>(value)->left->nodetype == addrn)
        value = static_cast<tunarynode*>(value)->left;
      if (value->nodetype == addrn)
        release_location_temp(list, static_cast<tunarynode*>(value)->left->location);
      else
        release_location_temp(list, value->location);
    }
  }
  parameter_locations.clear();
}

// Emits the check only when it is switched on and the callee is a directly called, non-virtual
// routine marked po_iocheck. Inside a routine that is itself marked so, no check is emitted, which
// leaves the pending error for the check after the call of that outer routine.
void tcgcallnode::emit_io_check() {
  if (!localswitches.contains(cs_check_io) || called_procdef->kind != procdef ||
      !called_procdef->proc_options.contains(po_iocheck) || right != nullptr ||
      called_procdef->proc_options.contains(po_virtualmethod))
    return;
  if (current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
      current_procinfo->procdef->proc_options.contains(po_iocheck))
    return;
  TAsmList* list = code_list();
  // The runtime call's own result is not used, so its location is released at once. The branch
  // after it leaves normal flow if the check has raised an exception.
  TCGPara result =
      current_high_level_generator->call_runtime_routine_by_name(list, "zek_iocheck", {}, nullptr);
  result.release_if_temporary();
  current_high_level_generator->branch_on_pending_exception(list);
}

// ---------------------------------------------------------------------------
// The call sequence

void tcgcallnode::generate_code() {
  // The caller-side locations must have been computed earlier, as the steps below read
  // caller_location of the parameters without computing it.
  if (called_procdef == nullptr || (called_procdef->locations_computed != callerside &&
                                    called_procdef->locations_computed != callbothsides))
    report_internal_error(ie_call_without_caller_locations);
  TAsmList* list = code_list();
  const tproccalloption cc = called_procdef->calling_convention;
  set_para_back_links(this);

  // The hook and the init block run before any argument is evaluated, so the arguments can use
  // temporaries that the block creates.
  hook_at_call_start();
  if (callinitblock != nullptr) generate_node_code(callinitblock);

  // The sets start from the calling convention and are kept in members, because the call methods
  // claim them and this method releases them after the call.
  saved_int_registers_ = parameter_manager->caller_saved_int_registers(cc);
  saved_address_registers_ = parameter_manager->caller_saved_address_registers(cc);
  saved_float_registers_ = parameter_manager->caller_saved_float_registers(cc);
  saved_vector_registers_ = parameter_manager->caller_saved_vector_registers(cc);

  const bool has_result = resultdef != nullptr && !def_is_void(resultdef);
  if (has_result) {
    // Result registers join the caller-saved sets so that they are claimed across the call even if
    // the convention does not list them. They are taken out again before the sets are released.
    result_parameter = current_high_level_generator->call_result_parameter(
        called_procdef, callflags.contains(cnf_typedefset) ? result_typedef : nullptr);
    add_result_registers_to_caller_saved(true);
  }
  // Evaluates the arguments into temporaries only; the chosen call method moves them to their
  // final places just before the call.
  if (left != nullptr) first_parameter(left)->generate_parameters();

  // A virtual method called on an instance has its class-table slot noted
  // as used, whichever way it is called.
  const bool virtual_on_instance =
      called_procdef->kind == procdef &&
      called_procdef->proc_options.contains(po_virtualmethod) && methodpointer != nullptr &&
      methodpointer->nodetype != typen &&
      !is_helper_def(static_cast<tprocdef*>(called_procdef)->owning_struct);
  // Stays empty unless the optimiser supplies a name, and call_directly takes an empty name to
  // mean the routine's own symbol.
  std::string devirtualised;
  const bool has_direct_target = virtual_on_instance && devirtualised_name(devirtualised);
  if (virtual_on_instance) note_vmt_entry_use();

  if (right != nullptr)
    call_through_procvar();
  else if (virtual_on_instance && !has_direct_target && vmt_entry != nullptr)
    call_virtual_method();
  else if (virtual_on_instance && !has_direct_target)
    report_internal_error(ie_call_vmt_entry_not_memory);
  else
    call_directly(devirtualised);

  // Post-call steps.
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next())
    if (p->left->nodetype != nothingn && p->parasym != nullptr &&
        !(p->parasym->caller_location.first_location != nullptr &&
          p->parasym->caller_location.first_location->loc_kind == LOC_REFERENCE))
      parameter_manager->release_parameter_location(list, p->parasym->caller_location);
  // Without this the release below would free the result registers too, and the allocator could
  // reuse them before handle_function_result has copied the value.
  if (has_result) add_result_registers_to_caller_saved(false);
  release_caller_saved_registers();

  if (caller_clears_stack_conventions.contains(cc)) {
    // The caller removes what it pushed. With a hidden result parameter 4 bytes fewer are removed,
    // so 16 pushed bytes give 12, except for safecall on targets with tf_safecall_exceptions,
    // where the full size counts.
    int32_t size = static_cast<int32_t>(pushed_para_size);
    if (has_result && parameter_manager->result_via_hidden_parameter(resultdef, called_procdef) &&
        !(cc == pocall_safecall && target_info.flags.contains(tf_safecall_exceptions)))
      size -= 4;
    release_pushed_parameters(size);
  } else if (!parameter_manager->outgoing_parameters_preallocated() &&
             called_procdef->proc_options.contains(po_delphi_nested_cc) && passes_parent_frame()) {
    // No target of this system pre-allocates its outgoing parameters, so
    // the dynamically aligned stack of that case never arises.
    release_pushed_parameters(4);
  }
  // No routine of this system asks for its safecall result to be checked.

  if (has_result)
    handle_function_result();
  else
    clear_location(location, LOC_VOID, OS_NO);
  // The cleanup block and the copy-backs run after the result has been taken over, so the calls
  // they may contain cannot overwrite the result registers. The arguments' temporaries are still
  // reserved here, as a copy-back may read them.
  if (callcleanupblock != nullptr) generate_node_code(callcleanupblock);
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next())
    if (p->fparacopyback != nullptr) generate_node_code(p->fparacopyback);
  // An unused result was perhaps never copied, so its registers can still be claimed; they are
  // released here. The node then reports LOC_VOID, so no later code reads a value from it.
  if (!callflags.contains(cnf_return_value_used)) {
    discard_unused_result();
    if (result_parameter.byte_size != 0)
      parameter_manager->release_parameter_location(list, result_parameter);
    clear_location(location, LOC_VOID, OS_NO);
  }
  release_argument_temps();
  if (callflags.contains(cnf_check_fpu_exceptions))
    current_code_generator->check_fpu_exceptions_after_call(list);
  // Comes last because it emits another call and may branch away; by then the result has been
  // saved and the temporaries of the arguments are given back.
  emit_io_check();
}

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgcallparanode, tcallparanodeclass> tcgcallparanode_class;
const TClassOf<tcgcallnode, tcallnodeclass> tcgcallnode_class;

// Must run before the front end creates call nodes, because nodes are made through these two
// variables. They point to objects of static lifetime, so nothing has to be freed.
void init_ncgcal() {
  tcallparanode_impl = &tcgcallparanode_class;
  tcallnode_impl = &tcgcallnode_class;
}
