// Code generation of the basic nodes.

#include "codegen/nodes/ncgbas.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "msgidx.h"
#include "nodes/nld.h"
#include "symbols/defutil.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

namespace {

// Generates the statements of the chain that starts at `first`; each
// element takes its statement's location.  With `block`, the block takes
// each element's location in turn.
void generate_statement_chain(tnode* first, tnode* block) {
  // Walks the chain in a loop along right instead of recursing, so a long statement list does not
  // deepen the stack.
  for (tnode* element = first; element != nullptr;
       element = static_cast<tstatementnode*>(element)->right) {
    auto* statement = static_cast<tstatementnode*>(element);
    // An element without a statement generates nothing and keeps the location it already had.
    if (statement->left != nullptr) {
      generate_node_code(statement->left);
      statement->location = statement->left->location;
    }
    // Since this is overwritten at each step, the block ends with the location of its last
    // element, which is how a block can yield a value.
    if (block != nullptr) block->location = statement->location;
  }
}

// Only a local label of the block is renamed in a copy: the copy's own
// alternative, made once per copy.
TAsmSymbol* relabelled(TAsmSymbol* symbol) {
  auto* label = dynamic_cast<TAsmLabel*>(symbol);
  if (label == nullptr || label->bind != AB_LOCAL) return symbol;
  // The alternative is made when the label is first met, whether at its definition or at a use, so
  // both end up naming the same new label within one copy.
  if (label->alternative == nullptr) current_asm_data->make_alternative_symbol(label);
  TAsmSymbol* alternative = label->alternative;
  // The new label counts its own references; each place that is redirected to it adds one.
  alternative->add_reference();
  return alternative;
}

// The register variable kinds, such as LOC_CREGISTER, are deliberately not matched: tcgtemprefnode
// lets those be referenced repeatedly.
bool is_plain_register_kind(TCGLoc kind) {
  return kind == LOC_REGISTER || kind == LOC_FPUREGISTER || kind == LOC_MMREGISTER;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statements and blocks

void tcgnothingnode::generate_code() { clear_location(location, LOC_VOID, OS_NO); }

// Starts the chain at this node itself, so generating the first statement also generates those
// linked after it.
void tcgstatementnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  generate_statement_chain(this, nullptr);
}

// Generates the statements and takes over their last location. A block with nf_block_with_exit
// also acts as a small routine: an exit inside it jumps to the end of the block, not to the end of
// the enclosing routine.
void tcgblocknode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  const bool own_exit = flags.contains(nf_block_with_exit);
  TAsmLabel* saved_exit_label = nullptr;
  tflowcontrol saved_flow;
  if (own_exit) {
    // Saved in locals, so such blocks can be nested: each puts back what it found.
    saved_exit_label = current_procinfo->exit_label;
    saved_flow = flow_control_state;
    // Overwrites the exit label of the routine, so code generated below that asks for it gets the
    // end of this block.
    current_asm_data->new_jump_label(current_procinfo->exit_label);
    flow_control_state.exclude(fc_exit);
    // Tells the code inside that an exit may not leave the routine directly.
    flow_control_state.include(fc_no_direct_exit);
  }
  generate_statement_chain(left, this);
  if (own_exit) {
    // The label must be placed before the saved one is put back, as both live in the same field.
    current_code_generator->emit_label(code_list(), current_procinfo->exit_label);
    current_procinfo->exit_label = saved_exit_label;
    // Events inside the block stay visible after it, except its exits,
    // which left only the block.
    tflowcontrol inside = flow_control_state;
    inside.exclude(fc_exit);
    inside.exclude(fc_no_direct_exit);
    // Adding the saved set brings back an fc_exit or fc_no_direct_exit that was present before the
    // block. If the set was empty before and the block contains an exit, the result has no
    // fc_exit; if fc_exit was already set, it stays.
    tflowcontrol flow = saved_flow + inside;
    flow_control_state = flow;
  }
}

tnode* tcgnothingnode::create_blank() const { return new tcgnothingnode(ctor_node_blank{}); }
tnode* tcgstatementnode::create_blank() const { return new tcgstatementnode(ctor_node_blank{}); }
tnode* tcgblocknode::create_blank() const { return new tcgblocknode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Assembler blocks

void tcgasmnode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  // In this mode no assembler is emitted: the marker records the place in the code, and
  // position_item keeps it so that it can be found later. Nothing is claimed, so returning early
  // leaves nothing to release.
  if (asmnodeflags.contains(asmnf_get_asm_position)) {
    list->append_item(new tai_marker(mark_Position));
    position_item = list->last;
    return;
  }
  // The block may be written for another processor kind than the generated code, so the setting is
  // switched here and switched back at the end.
  list->append_item(new tai_directive(asd_cpu, cpu_type_names[active_settings.asm_cpu_kind]));
  // Without a register list, nothing tells which registers the block changes, so the volatile ones
  // are claimed around it.
  const bool saves_registers = !asmnodeflags.contains(asmnf_has_registerlist);
  if (saves_registers) current_code_generator->claim_volatile_registers(list);

  if (current_procinfo->procdef->proc_options.contains(po_inline)) {
    // Every copy of an inlined body gets labels of its own; the block's
    // own list stays as it is for the next copy.
    for (auto* item = asm_list != nullptr ? asm_list->first : nullptr; item != nullptr;
         item = item->next) {
      // The changes below are made to the copy. Resolving an operand deletes its op_local record,
      // so a copy must own its operand records or the next inlining would find them gone.
      auto* copy = static_cast<tai*>(item->make_copy());
      switch (copy->kind) {
        case ait_label: {
          auto* label = static_cast<tai_label*>(copy);
          // The cast relies on the alternative of a label being a label itself.
          label->label = static_cast<TAsmLabel*>(relabelled(label->label));
          break;
        }
        case ait_const: {
          auto* constant = static_cast<tai_const*>(copy);
          // A constant can hold the difference of two symbols; both ends have to be renamed, or
          // the distance would be measured between different copies.
          if (constant->symbol != nullptr) constant->symbol = relabelled(constant->symbol);
          if (constant->end_symbol != nullptr)
            constant->end_symbol = relabelled(constant->end_symbol);
          break;
        }
        case ait_instruction: {
          auto* instruction = static_cast<tai_cpu_abstract*>(copy);
          for (int32_t i = 0; i < instruction->allocated_operands; ++i) {
            toper& operand = *instruction->operands[i];
            // Resolving comes first because it can turn a local operand into a top_ref, which the
            // test below then has to see.
            resolve_asm_operand(instruction->source_position, operand);
            if (operand.op_kind == top_ref) {
              treference& reference = *operand.op_ref;
              if (reference.target_symbol != nullptr)
                reference.target_symbol = relabelled(reference.target_symbol);
              if (reference.minus_symbol != nullptr)
                reference.minus_symbol = relabelled(reference.minus_symbol);
            }
          }
          break;
        }
        default:
          break;
      }
      list->append_item(copy);
    }
    // Must follow the last item: dropping the alternatives earlier would split one copy's labels,
    // and keeping them would make the next copy define the same labels again.
    current_asm_data->clear_alternative_symbols();
  } else if (asm_list != nullptr) {
    // A routine that is not inlined has its block emitted once, so operands and constants are
    // changed in place.
    tprocdef* routine = current_procinfo->procdef;
    for (auto* item = asm_list->first; item != nullptr; item = item->next) {
      auto* entry = static_cast<tai*>(item);
      if (entry->kind == ait_instruction) {
        auto* instruction = static_cast<tai_cpu_abstract*>(entry);
        for (int32_t i = 0; i < instruction->allocated_operands; ++i)
          resolve_asm_operand(instruction->source_position, *instruction->operands[i]);
      } else if (entry->kind == ait_const) {
        auto* constant = static_cast<tai_const*>(entry);
        // Numbers, and symbols that are already bound, stay as they are.
        if (constant->symbol == nullptr || constant->symbol->bind != AB_NONE) continue;
        // A name the block used without defining it: a parameter or local
        // of the routine, whose frame offset the constant becomes.
        const std::string& name = constant->symbol->name();
        // Parameters are searched before locals, so a parameter wins if both tables hold the name.
        tsym* found = routine->para_symtable != nullptr
                          ? routine->para_symtable->find_symbol(name)
                          : nullptr;
        if (found == nullptr && routine->local_symtable != nullptr)
          found = routine->local_symtable->find_symbol(name);
        auto* variable = dynamic_cast<tabstractnormalvarsym*>(found);
        // The cast gives null both for a name that was not found and for a symbol that is no
        // variable, such as a type.
        if (variable == nullptr) report_internal_error(ie_asm_constant_unknown_variable);
        // A variable in a register has no frame offset that could be put into the constant.
        if (variable->local_location.kind != LOC_REFERENCE)
          report_internal_error(ie_asm_constant_variable_not_in_memory);
        // The offset written in the source is kept: with symbol_offset 4 and a displacement of 16
        // the constant becomes 20.
        constant->value = constant->symbol_offset + variable->local_location.mem_ref.displacement;
        // With the symbol and its offset cleared, the entry is a plain number and the 4 of the
        // example is not added twice.
        constant->symbol = nullptr;
        constant->symbol_offset = 0;
      }
    }
    list->append_list(*asm_list);
  }

  // Released after the block's items have been appended, so the claim spans all of them.
  if (saves_registers) current_code_generator->release_volatile_registers(list);
  list->append_item(new tai_directive(asd_cpu, cpu_type_names[active_settings.target_cpu_kind]));
}

// Replaces a reference to a local variable by its actual place, which is known only now: a
// register, a memory reference or a constant offset. Other operands are left alone, so a second
// call on the same operand does nothing.
void tcgasmnode::resolve_asm_operand(const tfileposinfo& position, toper& operand) {
  if (operand.op_kind != top_local) return;
  // Copied by value because the record is deleted next, while its symbol, displacement and index
  // register are still needed below.
  const tlocaloper local = *operand.op_local;
  delete operand.op_local;
  operand.op_local = nullptr;
  // This refers to the location inside the symbol, not inside the deleted record, so it stays
  // valid.
  const tlocation& where = local.sym->local_location;

  auto make_register = [&operand](TRegister reg) {
    operand.op_kind = top_reg;
    operand.op_reg = reg;
  };
  // The operand gets a reference allocated for it alone, so changing it later does not touch the
  // variable's own location.
  auto make_reference = [&operand](const treference& reference) {
    operand.op_kind = top_ref;
    operand.op_ref = new treference(reference);
  };
  // A displacement can lower the alignment: a variable aligned to 8 that is accessed at offset 4
  // is only aligned to 4 there.
  auto alignment_with = [&local](const treference& base) {
    return static_cast<int32_t>(
        largest_common_power_of_two(base.align_bytes, static_cast<uint32_t>(local.disp)));
  };

  switch (where.kind) {
    case LOC_INVALID:
      // A function result without a place can come from the user's code and gets a normal error
      // message; for another variable it means that the compiler itself is in error.
      if (local.sym->var_options.contains(vo_is_funcret))
        emit_message_at(position, msg_asmr_this_functions_result_location_cannot_be);
      else
        report_internal_error(ie_asm_operand_unplaced_variable);
      // After the message the operand still becomes a well-formed register operand, so later steps
      // do not meet a half-resolved one.
      make_register(NR_NO);
      break;
    case LOC_REGISTER:
      if (local.take_offset) emit_message_at(position, msg_asmr_invalid_reference_syntax);
      // The register is taken to hold an address when the source demands a reference or gives a
      // displacement: a displacement of 8 yields the memory at register plus 8. The alignment is 1
      // because nothing is known about where the register points.
      if (local.must_be_ref || local.disp != 0) {
        treference reference;
        clear_reference_to_base(reference, where.reg, local.disp,
                                treftemppos{no_temp_position}, 1, tvolatilityset{});
        reference.index_register = local.index_reg;
        make_reference(reference);
      } else {
        make_register(where.reg);
      }
      break;
    case LOC_FPUREGISTER:
    case LOC_MMXREGISTER:
    case LOC_MMREGISTER:
      // Set up as "no register" first; the two error branches leave it so, and the valid case
      // below fills in the real register.
      make_register(NR_NO);
      if (local.take_offset) {
        emit_message_at(position, msg_asmr_invalid_reference_syntax);
      } else if (local.must_be_ref || local.disp != 0) {
        emit_message_at_1arg(position, msg_asmr_invalid_register_used_in_memory_reference,
                             wasm_register_name(where.reg));
      } else {
        operand.op_reg = where.reg;
      }
      break;
    case LOC_REFERENCE: {
      const treference& variable = where.mem_ref;
      // The offset of a variable without an index is a plain number: displacement 16 plus 4 from
      // the operand gives the constant 20. The sum is formed in 64 bits.
      if (local.take_offset && local.index_reg == NR_NO) {
        operand.op_kind = top_const;
        operand.op_const = static_cast<int64_t>(variable.displacement) + local.disp;
        break;
      }
      treference reference;
      // With an index the offset is no longer constant. The index register becomes the base and
      // the frame register is left out, since the offset and not the address is wanted.
      if (local.take_offset)
        clear_reference_to_base(reference, local.index_reg, variable.displacement + local.disp,
                                variable.temp_position, alignment_with(variable),
                                tvolatilityset{});
      else {
        // The usual access: frame register plus both displacements, with the index added on top.
        clear_reference_to_base(reference, variable.base_register,
                                variable.displacement + local.disp, variable.temp_position,
                                alignment_with(variable), tvolatilityset{});
        reference.index_register = local.index_reg;
      }
      make_reference(reference);
      break;
    }
    default:
      report_internal_error(ie_asm_operand_location_kind);
  }
}

tnode* tcgasmnode::create_blank() const { return new tcgasmnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Temps

namespace {

// Whether initialising a value of the type runs an Initialize operator: a
// record or object that declares one, or a static array of them, also the
// array of an array constructor.
bool initialisation_runs_operator(const tdef* def) {
  while (def_is_array_constructor(def)) def = static_cast<const tarraydef*>(def)->element_def;
  // The loop above has peeled off array constructors, nested ones too; a static array is left for
  // this call to look into.
  return def_runs_initialize_operator(def);
}

}  // namespace

// Gives the temp its place, marks it valid and, if it has an initialisation, leaves that pending
// for the first tcgtemprefnode. The state is in tempinfo, which the create, reference and delete
// nodes share.
void tcgtempcreatenode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  ttempinfo& info = *tempinfo;
  const ttempinfoflags flags_now = temp_flags_of(info);
  // A temp that is still valid has not been deleted, and a second creation would lose its first
  // place.
  if (flags_now.contains(ti_valid)) report_internal_error(ie_temp_created_twice);
  TAsmList* list = code_list();
  tdef* def = info.temptypedef;
  // A referring temp takes its location from its initialisation, at the
  // first reference.
  if (!flags_now.contains(ti_reference)) {
    // Managed types always go to memory, even when a register is allowed, because finalisation
    // needs their address. Constant temps are exempt and take one of the other two ways.
    if (def->needs_init_final() && !flags_now.contains(ti_const)) {
      clear_location_to_reference(info.location, LOC_REFERENCE, size_class_of_def(def), 0,
                                  tvolatilityset{});
      current_temp_generator->reserve_typed_temp(list, def, info.temptype, info.location.mem_ref);
      // The routine's entry initialised the temp and its exit finalises it;
      // the value of a former use goes here.  A record with an Initialize
      // operator gets its fresh state back, so that every Finalize follows
      // an Initialize (or an AddRef) and a Copy into the temp meets an
      // initialised destination.
      if (!flags_now.contains(ti_nofini)) {
        current_high_level_generator->finalize_managed_value(list, def, info.location.mem_ref);
        if (initialisation_runs_operator(def))
          current_high_level_generator->initialize_managed_value(list, def,
                                                                 info.location.mem_ref);
      }
    } else if (flags_now.contains(ti_may_be_in_reg)) {
      allocate_register_location(list, info.location, def, info.temptype == tt_persistent);
    } else {
      clear_location_to_reference(info.location, LOC_REFERENCE, size_class_of_def(def), 0,
                                  tvolatilityset{});
      // The size comes from the node here, not from the type, so a temp can be given a size of its
      // own.
      current_temp_generator->reserve_temp(list, def, size, info.temptype, info.location.mem_ref);
    }
  }
  // Set for a referring temp too, although its location is filled in only by its first reference.
  include_temp_flag(info, ti_valid);
  if (info.tempinit != nullptr) include_temp_flag(info, ti_executeinitialisation);
}

// Runs a pending initialisation, then hands out a copy of the temp's location.
void tcgtemprefnode::generate_code() {
  ttempinfo& info = *tempinfo;
  if (temp_flags_of(info).contains(ti_executeinitialisation)) {
    // The initialisation runs once, at the first reference.
    exclude_temp_flag(info, ti_executeinitialisation);
    // The pending flag is already cleared at this point: a reference to the same temp inside its
    // own initialisation would otherwise start it again without end.
    generate_node_code(info.tempinit);
    if (temp_flags_of(info).contains(ti_reference)) {
      const tlocation& value = info.tempinit->location;
      // A referring temp may stand for a register variable only if it is read-only, since the
      // location taken below is no longer tied to that variable.
      if ((value.kind == LOC_CREGISTER || value.kind == LOC_CFPUREGISTER ||
           value.kind == LOC_CMMREGISTER || value.kind == LOC_CSUBSETREG) &&
          !temp_flags_of(info).contains(ti_readonly))
        report_internal_error(ie_temp_reference_not_readonly);
      current_high_level_generator->copy_location_out_of_register_variables(
          code_list(), info.temptypedef, value, info.location);
    }
  }
  // Reached after deletion, before creation, or at a second reference to a value in a plain
  // register, because the first one clears ti_valid below.
  if (!temp_flags_of(info).contains(ti_valid)) report_internal_error(ie_temp_not_valid);
  location = info.location;
  // The adjustment applies to this node's copy; the shared location stays as the routine itself
  // sees it.
  if (location.kind == LOC_REFERENCE)
    current_code_generator->adjust_reference_in_exception_filter(location.mem_ref);
  // A value in a plain register is consumed by its one reference.
  if (is_plain_register_kind(info.location.kind)) exclude_temp_flag(info, ti_valid);
}

// Moves a valid memory temp to another place without copying its contents. The old place is given
// back, and the new one takes over the temp's kind.
void tcgtemprefnode::move_to_reference(const treference& reference) {
  ttempinfo& info = *tempinfo;
  if (!temp_flags_of(info).contains(ti_valid)) report_internal_error(ie_temp_move_not_valid);
  if (info.location.kind != LOC_REFERENCE) report_internal_error(ie_temp_move_not_in_memory);
  TAsmList* list = code_list();
  // A persistent temp is turned into a normal one before it is given back.
  if (info.temptype == tt_persistent)
    current_temp_generator->change_temp_kind(list, info.location.mem_ref, tt_normal);
  current_temp_generator->give_back_temp(list, info.location.mem_ref);
  info.location.mem_ref = reference;
  current_temp_generator->change_temp_kind(list, info.location.mem_ref, info.temptype);
  // This node copied the location when it was generated, so it has to be updated too. Other
  // reference nodes generated earlier keep the old place.
  location.mem_ref = reference;
}

// Ends a temp's life. With release_to_normal its storage is instead handed over to one last
// reference, so ti_valid stays set and the kind is changed to one that such a reference uses up.
void tcgtempdeletenode::generate_code() {
  ttempinfo& info = *tempinfo;
  const ttempinfoflags flags_now = temp_flags_of(info);
  // A referring temp owns no storage, so there is nothing to give back, nor anything that could be
  // released to normal.
  if (flags_now.contains(ti_reference)) {
    if (release_to_normal) report_internal_error(ie_temp_reference_released_to_normal);
    exclude_temp_flag(info, ti_valid);
    return;
  }
  clear_location(location, LOC_VOID, OS_NO);
  if (flags_now.contains(ti_cleanup_only)) return;
  TAsmList* list = code_list();
  // The value assigned to a constant temp may itself sit in a temp, which is given back here, at
  // the end of the constant's life.
  if (flags_now.contains(ti_const) && info.tempinit != nullptr) {
    if (info.tempinit->nodetype != assignn)
      report_internal_error(ie_temp_const_init_not_assignment);
    const tlocation& value = static_cast<tassignmentnode*>(info.tempinit)->right->location;
    if (value.kind == LOC_CREFERENCE || value.kind == LOC_REFERENCE)
      current_temp_generator->give_back_if_temp(list, value.mem_ref);
  }
  switch (info.location.kind) {
    case LOC_REFERENCE:
      if (release_to_normal) {
        current_temp_generator->change_temp_kind(list, info.location.mem_ref, tt_normal);
      } else {
        current_temp_generator->give_back_temp(list, info.location.mem_ref);
        exclude_temp_flag(info, ti_valid);
      }
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER: {
      // The sync is left out when register variables are on and the routine has no label, or when
      // the temp asks for none with ti_no_final_regsync.
      if ((!active_settings.optimizer_switch_set.contains(cs_opt_regvar) ||
           current_procinfo->flags.contains(pi_has_label)) &&
          !flags_now.contains(ti_no_final_regsync))
        current_code_generator->emit_register_sync(list, info.location.reg);
      if (release_to_normal) {
        // Changing to the plain kind makes tcgtemprefnode clear ti_valid at the next reference,
        // which then is the last one.
        if (info.location.kind == LOC_CREGISTER) info.location.kind = LOC_REGISTER;
        else if (info.location.kind == LOC_CFPUREGISTER) info.location.kind = LOC_FPUREGISTER;
        else if (info.location.kind == LOC_CMMREGISTER) info.location.kind = LOC_MMREGISTER;
      } else {
        exclude_temp_flag(info, ti_valid);
      }
      break;
    }
    default:
      report_internal_error(ie_temp_delete_location_kind);
  }
}

tnode* tcgtempcreatenode::create_blank() const { return new tcgtempcreatenode(ctor_node_blank{}); }
tnode* tcgtemprefnode::create_blank() const { return new tcgtemprefnode(ctor_node_blank{}); }
tnode* tcgtempdeletenode::create_blank() const { return new tcgtempdeletenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Finalisation point

void tcgfinalizetempsnode::generate_code() {
  // The finalisation code for the variables goes exactly where this node stands in the statement
  // order.
  current_high_level_generator->emit_variable_finalization(code_list());
  location.kind = LOC_VOID;
}

tnode* tcgfinalizetempsnode::create_blank() const {
  return new tcgfinalizetempsnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgnothingnode, tnothingnodeclass> tcgnothingnode_class;
const TClassOf<tcgstatementnode, tstatementnodeclass> tcgstatementnode_class;
const TClassOf<tcgblocknode, tblocknodeclass> tcgblocknode_class;
const TClassOf<tcgasmnode, tasmnodeclass> tcgasmnode_class;
const TClassOf<tcgtempcreatenode, ttempcreatenodeclass> tcgtempcreatenode_class;
const TClassOf<tcgtemprefnode, ttemprefnodeclass> tcgtemprefnode_class;
const TClassOf<tcgtempdeletenode, ttempdeletenodeclass> tcgtempdeletenode_class;
const TClassOf<tcgfinalizetempsnode, tfinalizetempsnodeclass> tcgfinalizetempsnode_class;

// Has to run before nodes are created, since creation goes through these variables; a class added
// to this unit needs its line here too.
void init_ncgbas() {
  tnothingnode_impl = &tcgnothingnode_class;
  tstatementnode_impl = &tcgstatementnode_class;
  tblocknode_impl = &tcgblocknode_class;
  tasmnode_impl = &tcgasmnode_class;
  ttempcreatenode_impl = &tcgtempcreatenode_class;
  ttemprefnode_impl = &tcgtemprefnode_class;
  ttempdeletenode_impl = &tcgtempdeletenode_class;
  tfinalizetempsnode_impl = &tcgfinalizetempsnode_class;
}
