// Code generation of assignments.

#include <algorithm>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgld.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncon.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// What the walk of the target's tree needs to move its variable.
struct trelocation {
  // References are compared with the old place to find the variable that really lives there; the
  // new place is the temp that holds the value.
  treference old_reference;
  treference new_reference;
  // Stays null when the routine has no result in use, and then no variable can match it.
  tsym* result_symbol = nullptr;
};

// Whether an element (field or array item) covers the whole of its base,
// so that moving the base moves exactly the element.
bool element_covers_base(tnode* node) {
  // Field and array nodes both keep their base in the left side. A 4-byte field in a 4-byte record
  // covers its base; the same field in an 8-byte record does not, and moving the record would
  // leave its other half without a value.
  tnode* base = static_cast<tunarynode*>(node)->left;
  if (base == nullptr || base->resultdef == nullptr || node->resultdef == nullptr) return false;
  tdef* def = base->resultdef;
  switch (def->kind) {
    case arraydef:
      // Special arrays are refused whatever their size.
      if (def_is_special_array(def)) return false;
      break;
    case recorddef:
    case stringdef:
    case objectdef:
      break;
    default:
      return false;
  }
  return def->byte_size() == node->resultdef->byte_size();
}

// Called for the nodes of the target's tree. The result says how to go on: fen_false looks further
// down, fen_norecurse_false gives up on this branch, and fen_norecurse_true reports that the
// variable has been moved and stops there.
foreachnoderesult relocate_variable(tnode*& node, void* argument) {
  const auto& relocation = *static_cast<const trelocation*>(argument);
  switch (node->nodetype) {
    case loadn: {
      auto* load = dynamic_cast<tcgloadnode*>(node);
      auto* variable =
          load != nullptr ? dynamic_cast<tabstractnormalvarsym*>(load->symbol) : nullptr;
      if (variable == nullptr) return fen_false;
      // Such variables are reached through an imported address, a thread lookup or another
      // routine's frame, so they have no temp of this routine that could be exchanged.
      if (variable->var_options.contains(vo_is_dll_var) ||
          variable->var_options.contains(vo_is_thread_var) || load->left != nullptr)
        return fen_false;
      // A result that an exit returns must stay where the exit finds it.
      if ((variable == relocation.result_symbol || variable->var_options.contains(vo_is_funcret)) &&
          flow_control_state.contains(fc_exit))
        return fen_false;
      // The variable must live exactly where the target was found. If its address was taken or
      // another scope uses it, somebody may still reach the old place, and a move would split the
      // variable in two.
      if (variable->local_location.kind != LOC_REFERENCE ||
          !references_equal(variable->local_location.mem_ref, relocation.old_reference) ||
          variable->address_taken() || variable->accessed_from_other_scope())
        return fen_false;
      load->change_reference_location(relocation.new_reference);
      return fen_norecurse_true;
    }
    case temprefn: {
      auto* reference = dynamic_cast<tcgtemprefnode*>(node);
      if (reference == nullptr) return fen_false;
      ttempinfo& info = *reference->tempinfo;
      const ttempinfoflags flags = temp_flags_of(info);
      // A temp node follows the same rules as a variable: it must be valid, in memory, at the old
      // place, and without its address taken.
      if (!flags.contains(ti_valid) || info.location.kind != LOC_REFERENCE ||
          !references_equal(info.location.mem_ref, relocation.old_reference) ||
          flags.contains(ti_addr_taken))
        return fen_false;
      reference->move_to_reference(relocation.new_reference);
      return fen_norecurse_true;
    }
    case subscriptn:
    case vecn:
      // If the element is the whole of its base, the walk goes on to the variable below. Otherwise
      // the value would replace just a part, and the variable must stay.
      return element_covers_base(node) ? fen_false : fen_norecurse_false;
    // Variables below these nodes are operands, pointers or arguments, not the storage being
    // assigned. In an assignment through p^, for instance, moving p would be wrong, so the walk
    // does not enter.
    case addn: case muln: case subn: case divn: case ltn: case lten: case gtn: case gten:
    case equaln: case unequaln: case inn: case orn: case xorn: case shrn: case shln:
    case slashn: case andn: case derefn: case addrn: case calln: case notn: case inlinen:
    case casen: case isn: case asn:
      return fen_norecurse_false;
    default:
      return fen_false;
  }
}

}  // namespace

void tcgassignmentnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();

  // The side that is cheaper, or that must not be disturbed, goes first.
  if (right->expectloc == LOC_JUMP || right->expectloc == LOC_FLAGS ||
      estimate_complexity(right) <= estimate_complexity(left) || has_conditional_code(right)) {
    generate_node_code(left);
    if (error_already_shown) return;
    // While the right side is generated, the flag tells nested code that a left side is already
    // done. The old state is remembered, so a nested assignment does not clear the flag for the
    // one around it.
    const bool was_handled = flow_control_state.contains(fc_lefthandled);
    flow_control_state.include(fc_lefthandled);
    generate_node_code(right);
    if (!was_handled) flow_control_state.exclude(fc_lefthandled);
  } else {
    generate_node_code(right);
    if (error_already_shown) return;
    generate_node_code(left);
  }
  // After an error the locations may be incomplete, so no move is attempted.
  if (error_already_shown) return;

  // A constant temp keeps the value's temp as its own.
  bool release_value = true;
  if (left->nodetype == temprefn &&
      temp_flags_of(*static_cast<ttemprefnode*>(left)->tempinfo).contains(ti_const))
    release_value = false;

  // Short strings are sorted out first, since the moves below would not keep the length byte in
  // step with the characters.
  if (def_is_shortstring(left->resultdef)) {
    assign_to_shortstring(list);
  } else if (right->location.kind == LOC_REFERENCE &&
             hand_over_temp(list, left, right->location.mem_ref)) {
    // The target now lives where the value is: nothing to copy, and the
    // temp is the target's, whatever its kind.
    release_value = false;
  } else {
    thlcgobj& hlcg = *current_high_level_generator;
    // A register variable may get another register here. This is done before anything is moved,
    // and the references taken below show the locations as they are afterwards.
    hlcg.give_register_variable_fresh_register(list, left, false);
    hlcg.give_register_variable_fresh_register(list, right, true);
    tdef* const from = right->resultdef;
    tdef* const to = left->resultdef;
    const tlocation& value = right->location;
    const tlocation& target = left->location;
    switch (value.kind) {
      // A right side without a value has done all its work while it was generated.
      case LOC_VOID:
        break;
      case LOC_CONSTANT:
        hlcg.store_constant_to_location(list, to, value.const_value, target);
        break;
      case LOC_JUMP: {
        TAsmLabel* done = nullptr;
        current_asm_data->new_jump_label(done);
        // The value exists only as two jump targets, so each gets its own store, and the first
        // jumps over the second. True is 1 for a Pascal boolean and -1, with all bits set, for
        // other types; false is 0 for both.
        current_code_generator->emit_label(list, value.jump_if_true);
        hlcg.store_constant_to_location(list, to, def_is_pascal_boolean(to) ? 1 : -1, target);
        hlcg.jump_to_label(list, done);
        current_code_generator->emit_label(list, value.jump_if_false);
        hlcg.store_constant_to_location(list, to, 0, target);
        current_code_generator->emit_label(list, done);
        break;
      }
      case LOC_REGISTER:
      case LOC_CREGISTER:
        // Memory is given the whole location, so a value held in a pair of registers, such as a
        // method pointer, can be stored with both halves. Other targets take the single register.
        if (is_memory_kind(target.kind))
          hlcg.store_location_to_memory(list, from, to, value, target.mem_ref);
        else
          hlcg.store_register_to_location(list, from, to, value.reg, target);
        break;
      case LOC_FPUREGISTER:
      case LOC_CFPUREGISTER:
        if (is_vector_register_kind(target.kind)) {
          tdef* vector_def = from;
          // The conversion changes the right side's location in place, and the move that follows
          // reads the new register from there.
          hlcg.make_location_a_vector_register(list, right->location, vector_def, false);
          hlcg.move_vector_register(list, vector_def, to, right->location.reg, target.reg,
                                    scalar_move_shuffle);
        } else {
          hlcg.store_float_register_to_location(list, from, to, value.reg, target);
        }
        break;
      case LOC_MMREGISTER:
      case LOC_CMMREGISTER: {
        // A vector array is moved with all its elements, so it gets no shuffle. Other types take
        // the scalar one.
        const pmmshuffle shuffle = def_is_vector_array(to) ? nullptr : scalar_move_shuffle;
        if (is_vector_register_kind(target.kind))
          hlcg.move_vector_register(list, from, to, value.reg, target.reg, shuffle);
        else if (is_memory_kind(target.kind))
          hlcg.store_vector_register_to_memory(list, from, to, value.reg, target.mem_ref, shuffle);
        else
          report_internal_error(ie_assign_vector_target_location);
        break;
      }
      case LOC_SUBSETREG:
      case LOC_CSUBSETREG:
        hlcg.store_subset_register_to_location(list, from, to, value.sub_reg, target);
        break;
      case LOC_SUBSETREF:
      case LOC_CSUBSETREF:
        hlcg.store_subset_memory_to_location(list, from, to, value.sub_ref, target);
        break;
      case LOC_REFERENCE:
      case LOC_CREFERENCE:
        // Each kind of target has its own way to take a value from memory. Only the move from
        // memory to memory needs further choices and has a method of its own.
        if (is_register_kind(target.kind))
          hlcg.load_memory_to_register(list, from, to, value.mem_ref, target.reg);
        else if (is_float_register_kind(target.kind))
          hlcg.load_memory_to_float_register(list, from, to, value.mem_ref, target.reg);
        else if (is_vector_register_kind(target.kind))
          hlcg.load_memory_to_vector_register(list, from, to, value.mem_ref, target.reg,
                                              scalar_move_shuffle);
        else if (is_subset_register_kind(target.kind))
          hlcg.load_memory_to_subset_register(list, from, to, value.mem_ref, target.sub_reg);
        else if (is_subset_memory_kind(target.kind))
          hlcg.copy_memory_to_subset_memory(list, from, to, value.mem_ref, target.sub_ref);
        else if (is_memory_kind(target.kind))
          move_memory_to_memory(list);
        else
          report_internal_error(ie_assign_memory_target_location);
        break;
      default:  // LOC_INVALID, LOC_FLAGS and the MMX registers
        report_internal_error(ie_assign_value_location);
    }
  }

  // The value's temp is given back only after the move has read it. It is kept if the target has
  // taken it over or is a constant temp.
  if (release_value) release_location_temp(list, right->location);
}

// Handles four forms of value: a string already stored by the right side, an empty constant, a
// constant character, and a character known only at run time. Anything else is an internal error.
void tcgassignmentnode::assign_to_shortstring(TAsmList* list) {
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* const target_def = left->resultdef;
  if ((right->nodetype == calln || right->nodetype == blockn) &&
      def_is_shortstring(right->resultdef)) {
    // The call or block stored the string into the target itself.
    if (!assignmentnodeflags.contains(anf_assign_done_in_right))
      report_internal_error(ie_assign_shortstring_not_done_in_right);
    return;
  }
  // This is a copy, as the steps below give it another pointer type and the left side's location
  // should keep its own.
  treference target = left->location.mem_ref;
  tdef* const target_pointer = tpointerdef::get_shared(target_def);
  tdef* const char_pointer = tpointerdef::get_shared(ansichar_def);
  if (right->nodetype == stringconstn && static_cast<tstringconstnode*>(right)->length == 0) {
    hlcg.retype_pointer_memory(list, target_pointer, char_pointer, target);
    // An empty string needs only its length byte set to 0; the characters behind it are not
    // touched.
    hlcg.store_constant_to_memory(list, ansichar_def, 0, target);
    return;
  }
  if (!def_is_char(right->resultdef)) report_internal_error(ie_assign_shortstring_value_not_char);
  if (right->nodetype == ordconstn) {
    // Length and character in one 16-bit store.
    const int64_t character =
        constexpr_to_int64(static_cast<tordconstnode*>(right)->value) & 0xFF;
    // The length 1 must come first in memory. For the character 0x41 little endian needs the word
    // 0x4101 and big endian 0x0141; both leave the bytes 01 41.
    const int64_t word = target_info.endian == endian_little ? (character << 8) | 1
                                                             : character | 0x100;
    hlcg.retype_pointer_memory(list, target_pointer, tpointerdef::get_shared(word_def), target);
    treference unaligned;
    // A short string may begin at any byte, so the 16-bit store must not assume an even address.
    copy_reference_with_alignment(unaligned, target, 1);
    hlcg.store_constant_to_memory(list, word_def, word, unaligned);
    return;
  }
  hlcg.retype_pointer_memory(list, target_pointer, char_pointer, target);
  hlcg.store_constant_to_memory(list, ansichar_def, 1, target);
  treference character;
  copy_reference_with_alignment(character, target, 1);
  // The length has just been stored at offset 0, so the only character goes to offset 1.
  character.displacement += 1;
  const tlocation& value = right->location;
  switch (value.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER: {
      // The value may sit in a wider register, so it is first brought to the size of one character
      // and only that byte is stored.
      TRegister reg = hlcg.new_int_register(list, ansichar_def);
      hlcg.move_register_to_register(list, right->resultdef, ansichar_def, value.reg, reg);
      hlcg.store_register_to_memory(list, ansichar_def, ansichar_def, reg, character);
      break;
    }
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      hlcg.copy_memory_to_memory(list, right->resultdef, ansichar_def, value.mem_ref, character);
      break;
    default:
      report_internal_error(ie_assign_shortstring_char_location);
  }
}

void tcgassignmentnode::move_memory_to_memory(TAsmList* list) {
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* const from = right->resultdef;
  tdef* const to = left->resultdef;
  const treference& source = right->location.mem_ref;
  const treference& destination = left->location.mem_ref;
  // The sizes compared are those of the two locations. Equal sizes need no conversion and go on to
  // the block copy below.
  if (from->kind == floatdef && to->kind == floatdef &&
      left->location.value_size != right->location.value_size) {
    // Reals of different sizes are converted on the way.
    if (float_in_vector_registers(from) && float_in_vector_registers(to))
      hlcg.copy_vector_memory_to_memory(list, from, to, source, destination, scalar_move_shuffle);
    else
      hlcg.copy_float_memory_to_memory(list, from, to, source, destination);
    return;
  }
  // The unit is the size of the target, limited to 1 through 8. A 2-byte value gives 2, a 12-byte
  // record gives 8, and a size of 0 counts as 4.
  int64_t unit = to->byte_size();
  if (unit == 0) unit = 4;
  unit = std::clamp<int64_t>(unit, 1, 8);
  auto aligned_to_unit = [unit](const treference& reference) {
    // With a unit of 8, displacement 16 passes and 12 fails. An alignment of 0 sets no limit,
    // while a smaller one, such as 4, fails.
    return reference.displacement % unit == 0 &&
           (reference.align_bytes == 0 || reference.align_bytes >= unit);
  };
  // The plain copy needs both places and the type of the value to fit the unit. One miss is enough
  // for the unaligned copy.
  if (aligned_to_unit(source) && aligned_to_unit(destination) &&
      from->natural_alignment() >= unit)
    hlcg.copy_block_of_def(list, to, source, destination);
  else
    hlcg.copy_unaligned_block_of_def(list, to, source, destination);
}

// All tests up to the walk only read, so a refusal leaves everything as it was and the caller
// copies the value as usual. The walk is the step that moves the variable.
bool tcgassignmentnode::hand_over_temp(TAsmList*, tnode* target,
                                       const treference& value_reference) {
  if (!active_settings.optimizer_switch_set.contains(cs_opt_level2)) return false;
  if (target->location.kind != LOC_REFERENCE) return false;
  // Inside a loop or near a goto, code already generated for the old place may run again after
  // this assignment and would look for the variable there.
  if (flow_control_state.contains(fc_inflowcontrol) || flow_control_state.contains(fc_gotolabel))
    return false;
  if (target->resultdef->needs_init_final()) return false;
  ttgobj& temps = *current_temp_generator;
  const treference& target_reference = target->location.mem_ref;
  // Both must be whole temps. A reference into the middle of one would hand over a part of
  // somebody else's storage.
  if (!temps.is_exact_temp_reference(value_reference) ||
      !temps.is_exact_temp_reference(target_reference))
    return false;
  // The value's temp must be a normal one that is free to be given away. The target may also be
  // persistent, and the new temp then takes over that kind.
  const ttemptype target_kind = temps.kind_of_temp(target_reference);
  if (temps.kind_of_temp(value_reference) != tt_normal ||
      (target_kind != tt_normal && target_kind != tt_persistent))
    return false;
  // The variable must fit its new place exactly, so an 8-byte temp is not exchanged for one of 16
  // bytes.
  if (temps.size_of_temp(code_list(), value_reference) !=
      temps.size_of_temp(code_list(), target_reference))
    return false;

  trelocation relocation;
  relocation.old_reference = target_reference;
  relocation.new_reference = value_reference;
  if (current_procinfo != nullptr && current_procinfo->procdef != nullptr) {
    tprocdef* routine = current_procinfo->procdef;
    tsym* result = routine->result_sym;
    if (result != nullptr && result->use_count != 0) {
      relocation.result_symbol = result;
      // A constructor returns its instance, so "self" is the variable that an exit must find in
      // place there.
      if (routine->proc_type == potype_constructor && routine->para_symtable != nullptr)
        relocation.result_symbol = routine->para_symtable->find_symbol("self");
    }
  }
  // The walk takes the node pointer by reference, so it is given a copy.
  tnode* walked = target;
  if (!walk_nodes(walked, relocate_variable, &relocation)) return false;
  // The walk updates only the variable's own node. If the target is a field or item above it, its
  // location still names the old temp and is set here.
  target->location.mem_ref = value_reference;
  return true;
}

tnode* tcgassignmentnode::create_blank() const { return new tcgassignmentnode(ctor_node_blank{}); }
