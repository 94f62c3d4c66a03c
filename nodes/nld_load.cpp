// The load node: type check and first pass by the kind of the symbol, and
// the queries the tree utilities ask of loads.

#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "optimize/wpobase.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The kinds whose symbols the code below casts to tabstractvarsym. Absolute variables are left out
// and handled apart.
bool is_variable_kind(tsymtyp kind) {
  return kind == staticvarsym || kind == localvarsym || kind == paravarsym;
}

// The routine that owns a local or parameter table.
tprocdef* routine_of(TSymtable* table) {
  // Only a routine's definition has the kind procdef.
  if (table == nullptr || table->def_owner == nullptr || table->def_owner->kind != procdef)
    return nullptr;
  // Callers have to expect null: the parent frame code falls back on the table's own level, and
  // the by-reference test on pocall_none.
  return static_cast<tprocdef*>(table->def_owner);
}

}  // namespace

// The base expression starts as null. Later left holds what the symbol is reached through: an
// instance or class for a method, or a parent frame for a variable or nested routine.
tloadnode::tloadnode(ctor_node_create, tsym* sym, TSymtable* table)
    : tunarynode(ctor_node_create{}, loadn, nullptr), symbol(sym), symtable(table) {
  if (sym == nullptr) report_internal_error(ie_load_without_symbol);
}

// Fixes the overload in advance. With the other constructor procdef stays null, and check_types
// takes the first overload of the symbol.
tloadnode::tloadnode(ctor_node_create_procedure_load, tsym* sym, tprocdef* def, TSymtable* table)
    : tunarynode(ctor_node_create{}, loadn, nullptr), procdef(def), symbol(sym), symtable(table) {
  if (sym == nullptr) report_internal_error(ie_procedure_load_without_symbol);
}

tloadnode::tloadnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  // Just the references are read here. symbol, symtable and procdef are set in resolve_deref_info,
  // so methods that look at the symbol must wait for that.
  symbol_ref = file.read_deref();
  procdef_ref = file.read_deref();
  uint8_t bits = 0;
  file.read_set_bytes(&bits, 0);
  loadnodeflags = tloadnodeflags::from_bits(bits);
}

tloadnode::tloadnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void tloadnode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  // Writes the references and not the pointers, which means build_deref_info must have filled them
  // before.
  file.write_deref(symbol_ref);
  file.write_deref(procdef_ref);
  uint8_t bits = static_cast<uint8_t>(loadnodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
}

void tloadnode::build_deref_info() {
  tunarynode::build_deref_info();
  symbol_ref.encode_symbol(symbol);
  procdef_ref.encode_definition(procdef);
}

void tloadnode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  symbol = symbol_ref.resolve_symbol();
  // The table is not stored in the unit file; it is derived from the symbol's owner, which is also
  // what create_symbol_load passes in.
  symtable = symbol != nullptr ? symbol->owner : nullptr;
  procdef = static_cast<tprocdef*>(procdef_ref.resolve_definition());
}

bool tloadnode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const tloadnode*>(other);
  return tunarynode::fields_equal(other) && symbol == o->symbol && procdef == o->procdef &&
         symtable == o->symtable;
}

tnode* tloadnode::clone() const {
  auto* copy = static_cast<tloadnode*>(tunarynode::clone());
  copy->symtable = symtable;
  copy->symbol = symbol;
  copy->procdef = procdef;
  copy->loadnodeflags = loadnodeflags;
  // A copy that takes a label's address loads the label of the copied
  // label node, which gets a label symbol of its own on first use.
  if (symbol->kind == labelsym) {
    // Applies when the label already has its label node. Otherwise the copy goes on loading the
    // original label symbol.
    auto* label = static_cast<tlabelsym*>(symbol);
    if (label->label_code != nullptr && label->label_code->nodetype == labeln) {
      auto* original = static_cast<tlabelnode*>(label->label_code);
      auto* label_copy = static_cast<tlabelnode*>(original->clone());
      if (label_copy->label_symbol == nullptr) {
        if (original->label_symbol == nullptr) {
          // The unfinished copy is released first, because the error report is not expected to
          // return: the code below reads the missing symbol.
          delete copy;
          report_internal_error(ie_copied_label_without_symbol);
        }
        // A label named done gives the copy the name $copiedlabelfrom$done.
        auto* fresh = clabelsym->create(ctor_sym_create{},
                                        "$copiedlabelfrom$" + original->label_symbol->real_name);
        // Symbol and label node must point at each other, so both links are set together. The next
        // clone that meets this label node finds its symbol there and makes no second one.
        fresh->label_code = label_copy;
        label_copy->label_symbol = fresh;
      }
      copy->symbol = label_copy->label_symbol;
    }
  }
  return copy;
}

void tloadnode::dump_data(std::ostream& out) const {
  tunarynode::dump_data(out);
  out << tree_indent << "symbol = " << symbol->real_name;
  // The symbol name alone does not tell overloads apart, so the chosen routine's assembler name is
  // added.
  if (symbol->kind == procsym && procdef != nullptr)
    out << tree_indent << "procdef = " << procdef->assembler_name();
  out << '\n';
}

tnode* tloadnode::create_blank() const { return new tloadnode(ctor_node_blank{}); }

// Called by the assignment node for its target, right after the target's type check.
void tloadnode::mark_written() { flags.include(nf_write); }

// check_types returns this result for thread variables; null means that the load stays as it is.
tnode* tloadnode::reserved_query() { return nullptr; }

// Tells whether the parameter's slot holds an address instead of the value. A load that asks for
// the address itself is excluded, since it does not go through to the value.
bool tloadnode::is_by_reference_param_load() const {
  if (symtable == nullptr || symtable->symtable_type != parasymtable ||
      symbol->kind != paravarsym || loadnodeflags.contains(loadnf_load_addr))
    return false;
  const auto* parameter = static_cast<const tparavarsym*>(symbol);
  // With a local copy the load works on the copy, which is held by value.
  if (parameter->var_options.contains(vo_has_local_copy)) return false;
  const tprocdef* routine = routine_of(symtable);
  // Whether a parameter goes by reference depends on its kind, its type and the calling
  // convention, so the decision is left to the parameter manager.
  return parameter_manager->passes_parameter_by_reference(
      parameter->var_kind, parameter->var_type,
      routine != nullptr ? routine->calling_convention : pocall_none);
}

tnode* routine_value_base(const tnode* methodpointer, const tprocdef* def) {
  if (methodpointer == nullptr) return nullptr;
  // The caller gets a tree of its own and the given one stays untouched.
  if (methodpointer->nodetype != typen) return methodpointer->copy_tree();
  // A type name in front of a routine gives a base just for a non-static class method of a class:
  // for TFoo.Create-like access to such a method the class's VMT address is used. The other cases
  // have no base and yield null.
  if (def == nullptr || !def->proc_options.contains(po_classmethod) ||
      def->proc_options.contains(po_staticmethod) ||
      static_cast<const ttypenode*>(methodpointer)->type_def == nullptr ||
      !is_class_def(static_cast<const ttypenode*>(methodpointer)->type_def))
    return nullptr;
  tnode* base = tloadvmtaddrnode_impl->create(ctor_node_create{}, methodpointer->copy_tree());
  run_type_check(base);
  return base;
}

bool tloadnode::loads_class_method_pointer() const {
  // Relies on left having been type checked; with no type on it yet the answer is false.
  return symbol->kind == procsym && procdef != nullptr && left != nullptr &&
         procdef->proc_options.contains(po_classmethod) &&
         !procdef->proc_options.contains(po_staticmethod) && left->resultdef != nullptr &&
         left->resultdef->kind == classrefdef;
}

void tloadnode::set_base_expression(tnode* node) {
  // A type has no value to pass along. routine_value_base turns it into a VMT address or null
  // beforehand.
  if (node != nullptr && node->nodetype == typen) report_internal_error(ie_load_base_is_type);
  left = node;
}

// Sets the routine and brings left in line with it. A routine of level above 2 is nested and needs
// the frame of the routine around it, while one that does not need it must not keep a frame load
// from an earlier choice. keep_left stops the nested case from replacing left.
void tloadnode::choose_procdef(tprocdef* def, bool keep_left) {
  procdef = def;
  resultdef = def;
  if (def->param_level() > 2 && !keep_left &&
      (!def->proc_options.contains(po_anonymous) ||
       def->proc_options.contains(po_delphi_nested_cc))) {
    if (active_settings.mode_switch_set.contains(m_nested_procvars)) {
      // The former base is freed before the frame load takes its place, so choosing a routine
      // repeatedly does not stack up nodes.
      delete left;
      left = tloadparentfpnode_impl->create(ctor_node_create{}, routine_of(def->owner), lpf_forpara);
      run_type_check(left);
    } else {
      emit_message_guarded(msg_type_cant_take_address_of_a_subroutine);
    }
  } else if (left != nullptr && left->nodetype == loadparentfpn) {
    // A frame load that is no longer needed is expected just for anonymous routines; for others it
    // means an earlier step went wrong.
    if (!def->proc_options.contains(po_anonymous))
      report_internal_error(ie_load_parent_frame_not_anonymous);
    delete left;
    left = nullptr;
  }
}

// Gives the load its type from the symbol and records what the use implies for the current
// routine: references, captured variables, frames and registers. The result is null except where
// reserved_query supplies a replacement for a thread variable.
tnode* tloadnode::check_types() {
  tnode* result = nullptr;
  tprocdef* routine = current_routine();
  switch (symbol->kind) {
    case absolutevarsym:
      resultdef = static_cast<tabsolutevarsym*>(symbol)->var_type;
      break;
    case constsym: {
      // Resource strings have to be fetched at run time and so are loaded through their symbol.
      // Another kind of constant is not expected in a load.
      const tconsttyp kind = static_cast<tconstsym*>(symbol)->const_kind;
      if (kind == constresourcestring)
        resultdef = ansistring_def_for_code_page();
      else if (kind == constwresourcestring)
        resultdef = unicodestring_def;
      else
        report_internal_error(ie_load_constant_kind);
      break;
    }
    case staticvarsym: {
      auto* variable = static_cast<tstaticvarsym*>(symbol);
      symbol->add_references(1);
      // A unit-level variable used from a routine of another level, or from the finalization, is
      // shared by separate bodies of code. It must stay in memory, since a register kept in one
      // body is unknown to the other.
      if (routine != nullptr && symtable != nullptr && symtable->symtable_type == staticsymtable &&
          ((routine->local_symtable != nullptr &&
            symtable->symtable_level != routine->local_symtable->symtable_level) ||
           routine->proc_type == potype_unitfinalize))
        forbid_register_allocation_simple(this, tregableinfoflags{ra_different_scope});
      resultdef = variable->var_type;
      if (variable->var_options.contains(vo_is_thread_var)) result = reserved_query();
      break;
    }
    case localvarsym:
    case paravarsym: {
      auto* variable = static_cast<tabstractvarsym*>(symbol);
      symbol->add_references(1);
      resultdef = variable->var_type;
      // The levels tell whose variable it is: a local of level 2 loaded in a routine of level 3
      // belongs to the enclosing one, while equal levels mean the routine's own.
      if (routine != nullptr && symtable != nullptr &&
          (symtable->symtable_type == localsymtable || symtable->symtable_type == parasymtable) &&
          symtable->symtable_level != routine->param_level()) {
        // A variable of an enclosing routine: reached through its frame.
        if (left != nullptr) report_internal_error(ie_load_parent_frame_base_set);
        tprocdef* owner_routine = routine_of(symtable);
        // Since left is filled here, checking the same node a second time through this branch
        // would end in the internal error above.
        left = tloadparentfpnode_impl->create(ctor_node_create{}, owner_routine, lpf_forload);
        current_procinfo->mark_parent_frame_use(
            owner_routine != nullptr ? owner_routine->param_level() : symtable->symtable_level);
        current_procinfo->record_symbol_capture(symbol, variable->var_type, fileposinfo);
        // The owner and the nested routine both reach the variable through the frame, so it cannot
        // live in a register of one of them.
        forbid_register_allocation_simple(this, tregableinfoflags{ra_different_scope});
      } else if (routine != nullptr && variable->var_options.contains(vo_is_self) &&
                 symtable != nullptr && symtable->symtable_level > 2) {
        // Self of a routine nested deeper than level 2 is recorded as captured even when the
        // levels agree.
        current_procinfo->record_symbol_capture(symbol, variable->var_type, fileposinfo);
      }
      // The node then stands for the address, so a variable of type T gives a pointer to T.
      if (loadnodeflags.contains(loadnf_load_addr))
        resultdef = tpointerdef::get_shared(resultdef);
      // In an Objective-C class method self is the class and not an instance, so the declared id
      // type is replaced by a class reference. This comes after the address case and overrides its
      // type.
      if (variable->var_options.contains(vo_is_self) && variable->var_type == objc_id_def) {
        tprocdef* self_routine = routine_of(symtable);
        if (self_routine != nullptr && self_routine->proc_options.contains(po_classmethod) &&
            self_routine->owning_struct != nullptr)
          resultdef = cclassrefdef->create(ctor_def_create{}, self_routine->owning_struct);
      }
      break;
    }
    case procsym: {
      auto* routines = static_cast<tprocsym*>(symbol);
      // With no overload in the list procdef stays null, which is why the steps below test it.
      if (procdef == nullptr) {
        if (routines->overloads.count() > 0) procdef = routines->overloads.item_at(0);
      } else if (procdef->proc_options.contains(po_kylixlocal)) {
        emit_message_guarded(msg_type_cant_take_address_of_a_subroutine);
      }
      resultdef = procdef;
      // One nested routine referring to another needs the frame they share. For two routines of
      // level 3 inside one of level 2, the use of level 2 is marked.
      if (procdef != nullptr && routine != nullptr && procdef->param_level() > 2 &&
          routine->param_level() > 2 && routine_of(procdef->owner) != nullptr)
        current_procinfo->mark_parent_frame_use(routine_of(procdef->owner)->param_level());
      if (left != nullptr) {
        run_type_check(left);
        // A class method expects the class, not an instance, so an instance on the left is
        // replaced by its VMT address. A nil base is left alone, having no VMT to read.
        if (procdef != nullptr && procdef->proc_options.contains(po_classmethod) &&
            left->resultdef != nullptr && is_class_def(left->resultdef) && left->nodetype != niln) {
          left = tloadvmtaddrnode_impl->create(ctor_node_create{}, left);
          run_type_check(left);
        }
      }
      // Code of a routine the earlier link dropped creates nothing.
      if (procdef != nullptr && procdef->creates_instance(left) &&
          (wpo_manager == nullptr || wpo_manager->current_routine_is_live())) {
        // The type of the base expression is preferred as it names the class used at this place;
        // the routine's own class is the fallback.
        if (left != nullptr && left->resultdef != nullptr)
          left->resultdef->note_class_instantiation();
        else if (procdef->owning_struct != nullptr)
          procdef->owning_struct->note_class_instantiation();
      }
      break;
    }
    case labelsym:
      static_cast<tlabelsym*>(symbol)->is_used = true;
      resultdef = void_def;
      break;
    default:
      report_internal_error(ie_load_check_symbol_kind);
  }
  // The assignment node compares this mark on both sides to decide whether the value has to be
  // wrapped.
  if (resultdef != nullptr && def_is_currency(resultdef)) flags.include(nf_is_currency);
  return result;
}

tnode* tloadnode::first_pass() {
  // The default, which the cases below replace where the symbol calls for it; absolute variables
  // keep it.
  expectloc = LOC_REFERENCE;
  switch (symbol->kind) {
    case staticvarsym:
    case localvarsym:
    case paravarsym: {
      auto* variable = static_cast<tabstractvarsym*>(symbol);
      if (left != nullptr) run_first_pass(left);
      // Tested before the register question: a parameter passed by reference is found through its
      // address, so its value sits in memory. The constant form marks it as not to be written.
      if (is_by_reference_param_load()) {
        expectloc = variable->var_kind == vs_const ? LOC_CREFERENCE : LOC_REFERENCE;
      } else if (variable->is_register_candidate(false)) {
        switch (variable->register_class) {
          case vr_intreg: case vr_addr: expectloc = LOC_CREGISTER; break;
          case vr_fpureg: expectloc = LOC_CFPUREGISTER; break;
          case vr_mmreg: expectloc = LOC_CMMREGISTER; break;
          case vr_none: expectloc = LOC_VOID; break;
        }
      } else if (variable->var_kind == vs_const) {
        expectloc = LOC_CREFERENCE;
      }
      // Reaching a thread variable can take a call, so the routine is marked as calling others
      // even if its source contains no call.
      if (variable->var_options.contains(vo_is_thread_var) && current_procinfo != nullptr) {
        current_procinfo->flags.include(pi_do_call);
        current_procinfo->flags.include(pi_uses_threadvar);
      }
      break;
    }
    case absolutevarsym:
      break;
    case procsym:
      // Repeats the choice so that a nested routine has its parent frame in left before the passes
      // go on. A method's instance survives this, because its level is not above 2.
      if (active_settings.mode_switch_set.contains(m_nested_procvars) && procdef != nullptr)
        choose_procdef(procdef, false);
      if (left != nullptr) {
        // With a base the load is more than the address of the routine, so it is no longer
        // expected as a plain reference.
        expectloc = LOC_CREGISTER;
        run_first_pass(left);
      }
      break;
    case constsym: {
      const tconsttyp kind = static_cast<tconstsym*>(symbol)->const_kind;
      if (kind == constresourcestring || kind == constwresourcestring) expectloc = LOC_CREFERENCE;
      break;
    }
    case labelsym: {
      const auto* label = static_cast<tlabelsym*>(symbol);
      // Neither an assembler label nor a label node exists yet, so there is nothing whose address
      // could be taken.
      if (label->asm_label == nullptr && label->label_code == nullptr)
        emit_message(msg_parser_taking_the_address_of_labels_defined);
      break;
    }
    default:
      report_internal_error(ie_load_pass_symbol_kind);
  }
  return nullptr;
}

tnode* create_symbol_load(tsym* sym) {
  if (sym == nullptr) {
    // The error node lets the caller go on with a valid tree after the message.
    emit_message_guarded(msg_parser_illegal_expression);
    return terrornode_impl->create(ctor_node_create{});
  }
  // A variable laid over another one is not loaded through its own symbol; callers must have
  // replaced it by the variable beneath.
  if (sym->kind == absolutevarsym && static_cast<tabsolutevarsym*>(sym)->absolute_kind == tovar)
    report_internal_error(ie_load_of_overlaying_absolute);
  return tloadnode_impl->create(ctor_node_create{}, sym, sym->owner);
}

// ---------------------------------------------------------------------------
// Queries of the tree utilities

uint32_t load_node_cost(const tnode* load) {
  const auto* node = static_cast<const tloadnode*>(load);
  // A plain variable in memory costs 1, a register candidate 0, and passing by reference adds 1
  // for the extra step through the address, so a by-reference parameter in memory costs 2. A
  // thread variable returns 5 at once. Routines and labels keep the 1.
  uint32_t cost = 1;
  if (is_variable_kind(node->symbol->kind)) {
    const auto* variable = static_cast<const tabstractvarsym*>(node->symbol);
    if (variable->var_options.contains(vo_is_thread_var)) return 5;
    if (variable->is_register_candidate(false)) cost = 0;
  }
  if (node->is_by_reference_param_load()) ++cost;
  return cost;
}

bool load_node_has_side_effects(const tnode* load) {
  const tsym* sym = static_cast<const tloadnode*>(load)->symbol;
  // A variable at a fixed address may be backed by hardware, where reading alone can change
  // something. It is treated like a volatile variable, so such loads are not taken for free of
  // effects.
  if (sym->kind == absolutevarsym)
    return static_cast<const tabsolutevarsym*>(sym)->absolute_kind == toaddr;
  if (is_variable_kind(sym->kind))
    return static_cast<const tabstractvarsym*>(sym)->var_options.contains(vo_volatile);
  return false;
}

bool is_constant_parameter_load(const tnode* load) {
  const tsym* sym = static_cast<const tloadnode*>(load)->symbol;
  // Answers for parameters alone; a const or constref parameter is not assigned to in its routine,
  // while value and var parameters give false.
  if (sym->kind != paravarsym) return false;
  const tvarspez kind = static_cast<const tparavarsym*>(sym)->var_kind;
  return kind == vs_const || kind == vs_constref;
}

// Like the other queries here it casts without looking at the node type, so the caller must have
// made sure that the node is a load.
tsym* loaded_symbol(const tnode* load) { return static_cast<const tloadnode*>(load)->symbol; }
