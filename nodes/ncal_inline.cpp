// The call's side of inlining.  The first pass decides whether a call of
// an inline routine is expanded; the inliner then asks the call to bind
// each argument to its parameter (substituted as it is, or through a temp
// holding its value or its address), to make temps for the routine's
// locals, to replace the loads of parameters and locals in its copy of the
// body, and at last to reduce a body that only assigns the function result
// to that result's expression.

#include <cmath>
#include <string>

#include "base/clists.h"
#include "base/comphook.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// The texts of refused inlining are debug texts with the call's position.
constexpr int32_t not_inlining_level = vl_line_info | vl_debug;

// The called routine when it is an inline routine definition.
tprocdef* inline_routine_of(const tcallnode* call) {
  // The kind test has to come before the cast: a call through a procedure variable carries another
  // kind of definition, which is no tprocdef. Callers take null to mean that the call is not one
  // of an inline routine.
  if (call->called_procdef == nullptr || call->called_procdef->kind != procdef) return nullptr;
  auto* routine = static_cast<tprocdef*>(call->called_procdef);
  return routine->proc_options.contains(po_inline) ? routine : nullptr;
}

// A definition without a symbol has no real name, so the call's own name for the routine stands
// in.
std::string routine_display_name(const tcallnode* call, const tprocdef* routine) {
  if (routine->proc_sym != nullptr) return routine->proc_sym->real_name;
  return call->routine_name();
}

// The global source position is moved to the call while the text is emitted and put back on both
// ways out, since an exception from emit_text would otherwise leave later messages at the call's
// position.
void report_not_inlining(const tcallnode* call, const tprocdef* routine, const char* reason) {
  const tfileposinfo saved = current_source_position;
  current_source_position = call->fileposinfo;
  try {
    emit_text(not_inlining_level,
              "Not inlining \"" + routine_display_name(call, routine) + "\", " + reason);
  } catch (...) {
    current_source_position = saved;
    throw;
  }
  current_source_position = saved;
}

// The routine is declared, directly or inside records and objects, in the
// interface table of a unit other than the one being compiled.
bool declared_in_other_unit(const tprocdef* routine) {
  // Climbs from a method or nested type through the enclosing records and objects to the table
  // that holds the outermost one. If a record or object table has no def_owner the climb stops
  // there, and the answer is false because that table is no globalsymtable.
  TSymtable* table = routine->owner;
  while (table != nullptr &&
         (table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable) &&
         table->def_owner != nullptr)
    table = table->def_owner->owner;
  return table != nullptr && table->symtable_type == globalsymtable &&
         !table->belongs_to_current_module();
}

// Appends the statement to the block in the slot, making the block when
// there is none; an empty statement at the end gives way to it.
void append_inline_statement(tnode*& block, tnode* statement) {
  // The block is passed by reference so that a new one lands in the caller's slot. The new block
  // comes with one statement, whose content is freed and replaced by the given one.
  if (block == nullptr) {
    tstatementnode* last = nullptr;
    block = create_internal_block(last);
    delete last->left;
    last->left = statement;
    return;
  }
  auto* as_block = static_cast<tblocknode*>(block);
  tstatementnode* last = last_statement_of_block(as_block);
  // A block without any statement gets its first one directly as the head of the chain.
  if (last == nullptr) {
    delete as_block->left;
    as_block->left = tstatementnode_impl->create(ctor_node_create{}, statement, nullptr);
    return;
  }
  if (last->left != nullptr && last->left->nodetype == nothingn) {
    delete last->left;
    last->left = statement;
    return;
  }
  append_statement(last, statement);
}

// Makes a new node for each use, because each reference ends up owned by a different place in the
// tree, while all of them name the same temp.
tnode* reference_to(ttempcreatenode* temp) {
  return ttemprefnode_impl->create(ctor_node_create{}, temp);
}

// The body never writes the parameter.
bool never_written(const tparavarsym* parameter) {
  return parameter->var_state == vs_declared || parameter->var_state == vs_initialised ||
         parameter->var_state == vs_read;
}

// Registers, constants and flags give false. inline_arg_needs_temp uses this to tell a complex
// argument whose address can be kept from one whose value must be stored.
bool is_memory_location(TCGLoc location) {
  return location == LOC_REFERENCE || location == LOC_CREFERENCE ||
         location == LOC_SUBSETREF || location == LOC_CSUBSETREF;
}

// What the body of the inlined routine might change behind the
// parameter's back: memory reached through a pointer, variables of
// global, object and the routine's own static tables, variables whose
// address is taken, and fields of objects.
struct tchangeablesearch {
  // Compared by identity, so a static table other than this one does not count as reachable by the
  // body.
  const TSymtable* static_table;
};

// Runs over the argument, not over the body, so a hit means only that the body could change the
// value, not that it does. The first matching node settles it; fen_false lets the walk go on into
// the children.
foreachnoderesult find_changeable_value(tnode*& slot, void* arg) {
  const tnode* node = slot;
  const auto* search = static_cast<const tchangeablesearch*>(arg);
  switch (node->nodetype) {
    case derefn:
      return fen_norecurse_true;
    case loadn: {
      const tsym* sym = static_cast<const tloadnode*>(node)->symbol;
      if (sym == nullptr) return fen_false;
      const TSymtable* owner = sym->owner;
      if (owner != nullptr &&
          (owner->symtable_type == globalsymtable || owner->symtable_type == ObjectSymtable ||
           (owner->symtable_type == staticsymtable && owner == search->static_table)))
        return fen_norecurse_true;
      // The cast to tabstractvarsym holds for these three kinds only, so the kind is tested first.
      // A caller's local counts once its address is taken, as a pointer may then reach it.
      if ((sym->kind == localvarsym || sym->kind == paravarsym || sym->kind == staticvarsym) &&
          static_cast<const tabstractvarsym*>(sym)->address_taken())
        return fen_norecurse_true;
      return fen_false;
    }
    case subscriptn: {
      const tnode* record = static_cast<const tunarynode*>(node)->left;
      // Only fields of objects count by themselves. For a plain record the walk goes on to the
      // record expression, so a field of a global record is still found through the load of that
      // record.
      if (record != nullptr && record->resultdef != nullptr &&
          record->resultdef->kind == objectdef)
        return fen_norecurse_true;
      return fen_false;
    }
    default:
      return fen_false;
  }
}

// A reference to the temp anywhere in the tree.
foreachnoderesult find_temp_reference(tnode*& slot, void* arg) {
  if (slot->nodetype == temprefn &&
      static_cast<const ttemprefnode*>(slot)->tempinfo == static_cast<const ttempinfo*>(arg))
    return fen_norecurse_true;
  return fen_false;
}

bool is_funcret_temp_reference(const tnode* node) {
  return node != nullptr && node->nodetype == temprefn && node->flags.contains(nf_is_funcret);
}

}  // namespace

// ---------------------------------------------------------------------------
// The decision

void tcallnode::decide_inlining() {
  // Clearing the flag first makes the decision start afresh when it is taken again. A body that is
  // too large leaves it clear without a message; the later refusals report their reason.
  callflags.exclude(cnf_do_inline);
  tprocdef* routine = inline_routine_of(this);
  if (routine == nullptr || !routine->has_inline_tree() || !inline_body_small_enough()) return;
  callflags.include(cnf_do_inline);
  // Without hidden symbols, a body from another unit that uses that unit's private symbols cannot
  // be expanded here, because the expanded code would have to reach symbols this unit cannot name.
  // The same routine stays inlinable within its own unit.
  if (!target_info.flags.contains(tf_supports_hidden_symbols) && routine->inline_info != nullptr &&
      routine->inline_info->flags.contains(pi_uses_static_symtable) &&
      declared_in_other_unit(routine)) {
    callflags.exclude(cnf_do_inline);
    report_not_inlining(this, routine, "references private symbols from other unit");
    return;
  }
  // One unsupported argument refuses the whole call, and the first one found ends the search, so
  // the reason is reported once.
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next())
    if (!p->is_safe_for_inlining()) {
      callflags.exclude(cnf_do_inline);
      report_not_inlining(this, routine,
                          "invocation parameter contains an unsafe/unsupported construct");
      return;
    }
}

// The permitted size shrinks with inline_depth, so that nested expansions, recursive ones
// included, die out instead of multiplying the code.
bool tcallnode::inline_body_small_enough() const {
  const tprocdef* routine = inline_routine_of(this);
  if (routine == nullptr || routine->inline_info == nullptr) return false;
  // 10000 at depth 0, 1000 at 1, 100 at 3, 10 at 9: each three levels
  // take one more root.
  const double depth = static_cast<double>(inline_depth);
  // Rounding matters because pow may return a value just under a whole number, which the cast
  // below would cut to one less. At depth 6 the cube root of 10000 is about 21.54, giving a limit
  // of 22.
  const double limit = std::round(std::pow(10000.0, 1.0 / (depth / 3.0 + 1.0)));
  const auto node_limit = static_cast<int32_t>(limit);
  // The comparison is strict: at depth 0 a body of 9999 nodes passes and one of 10000 is refused.
  return count_tree_nodes(routine->inline_info->code, node_limit) < node_limit;
}

// False only for an inline routine that will not be expanded here, either because its body cannot
// be inlined or because cnf_do_inline is clear. The answer therefore depends on decide_inlining
// having run.
bool tcallnode::is_inlinable_or_plain() const {
  const tprocdef* routine = inline_routine_of(this);
  if (routine == nullptr) return true;
  return !routine->impl_options.contains(pio_inline_not_possible) &&
         callflags.contains(cnf_do_inline);
}

// ---------------------------------------------------------------------------
// Arguments and locals

void tcallnode::prepare_inline_arguments() {
  // Must run before the body's loads are replaced, since replace_inline_symbol_load copies what is
  // left here in each argument and in inline_locals.
  tprocdef* routine = inline_routine_of(this);
  const bool dead_values = active_settings.optimizer_switch_set.contains(cs_opt_dead_values);
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next()) {
    if (p->parasym == nullptr || p->left == nullptr) continue;
    // An argument for an unused parameter needs no binding, but it may be skipped only if
    // evaluating it has no possible side effects.
    if (p->parasym->use_count == 0 && dead_values &&
        !has_possible_side_effects(p->left, tmhs_flags{}))
      continue;
    // The argument is replaced by a fresh copy and passed through the first pass, because the
    // choice of temp below reads its expected location.
    tnode* fresh = p->left->copy_tree();
    delete p->left;
    p->left = fresh;
    run_first_pass(p->left);
    bool complex = false;
    // There are three outcomes: a temp holding the value, a temp holding the address when the
    // argument is complex but got no value temp, or the expression itself, which is then evaluated
    // again at each use in the body.
    if (!bind_inline_argument(p, complex) && complex) inline_arg_to_temp(p);
  }
  if (routine == nullptr || routine->local_symtable == nullptr) return;
  const TSymList* locals = routine->local_symtable->sym_list;
  if (locals->count() == 0) return;
  if (inline_locals == nullptr) inline_locals = new TZETypedObjectList<tnode>;
  // The list is indexed by a symbol's position in the local table, not by a count of variables, so
  // slots of types, constants and the like stay empty.
  if (inline_locals->count() < locals->count()) inline_locals->resize_count(locals->count());
  for (int32_t i = 0; i < locals->count(); ++i) create_inline_local_temp(locals->item_at(i));
}

// Returns true when the argument now refers to a value temp. On false, complex tells the caller
// whether the expression is too costly to repeat and should go through an address temp.
bool tcallnode::bind_inline_argument(tcallparanode* argument, bool& complex) {
  tparavarsym* parameter = argument->parasym;
  const bool const_by_reference =
      parameter->var_kind == vs_const &&
      parameter_manager->passes_parameter_by_reference(vs_const, parameter->var_type,
                                                       called_procdef->calling_convention);
  complex = false;
  // A cost of 0 or 1 is cheap and above 2 is complex. At exactly 2 only the listed forms pass: a
  // dereference costing 2 is cheap for a var parameter but complex for a value parameter. A
  // function result node is not weighed at all.
  if (!argument->left->flags.contains(nf_is_funcret)) {
    const uint32_t cost = estimate_complexity(argument->left);
    if (cost > 2) {
      complex = true;
    } else if (cost == 2) {
      const tnode* bare = strip_noop_conversions(argument->left);
      const bool by_reference_kind = parameter->var_kind == vs_var ||
                                     parameter->var_kind == vs_out ||
                                     parameter->var_kind == vs_constref;
      const bool cheap =
          (bare->nodetype == derefn && by_reference_kind) ||
          (bare->nodetype == loadn &&
           static_cast<const tloadnode*>(bare)->is_by_reference_param_load()) ||
          bare->nodetype == realconstn;
      complex = !cheap;
    }
  }
  // The order of statements counts: the temp is created and then assigned before the body, and
  // deleted after it. The assignment takes ownership of the old argument node, so the argument
  // slot must be given a new reference.
  if (inline_arg_needs_temp(argument, const_by_reference, complex)) {
    const bool in_register = parameter->is_register_candidate(false);
    ttempcreatenode* temp = persistent_temp(parameter->var_type, in_register);
    append_inline_statement(inline_init_statements, temp);
    append_inline_statement(inline_init_statements,
                            tassignmentnode_impl->create(ctor_node_create{}, reference_to(temp),
                                                         argument->left));
    append_inline_statement(inline_cleanup_statements,
                            ttempdeletenode_impl->create(ctor_node_create{}, temp));
    argument->left = reference_to(temp);
    if (parameter->address_taken()) include_temp_flag(*temp->tempinfo, ti_addr_taken);
    // These flags are read again by inline_arg_needs_temp when the temp is itself passed to a
    // nested inline call; ti_const there keeps it from being bound to a parameter that is written.
    if (parameter->var_kind == vs_const) {
      include_temp_flag(*temp->tempinfo, ti_const);
      if (in_register) include_temp_flag(*temp->tempinfo, ti_may_be_in_reg);
    }
    run_type_check(argument->left);
    return true;
  }
  // An untyped parameter gets no value temp, so the body works on the argument itself. When the
  // parameter cannot live in a register, neither may the variable behind it.
  if (parameter->var_type != nullptr && parameter->var_type->kind == formaldef &&
      !parameter->is_register_candidate(true))
    forbid_register_allocation(argument->left, tregableinfoflags{ra_addr_regable});
  return false;
}

// The tests run from those that forbid a temp to those that demand one, so their order matters.
// With no rule applying, as for the constant 5 passed to a register value parameter that is never
// written, the value is substituted directly.
bool tcallnode::inline_arg_needs_temp(tcallparanode* argument, bool const_by_reference,
                                      bool complex) {
  const tparavarsym* parameter = argument->parasym;
  tnode* value = argument->left;
  // The body works on the variable itself.
  if (parameter->var_kind == vs_var || parameter->var_kind == vs_out) return false;
  // An untyped parameter has no type from which a temp could be made.
  if (parameter->var_type != nullptr && parameter->var_type->kind == formaldef) return false;
  const bool register_class_none =
      parameter->register_class == vr_none || parameter->register_class == vr_addr;
  // A temp already holds the value in a form the parameter can use.
  if (value->nodetype == temprefn) {
    // Reuse fails in two cases: a temp that may sit in a register while the parameter has to be in
    // memory, and a const temp for a parameter the body may write. Both go on to the tests below.
    const ttempinfoflags temp_flags = temp_flags_of(*static_cast<ttemprefnode*>(value)->tempinfo);
    if ((!temp_flags.contains(ti_may_be_in_reg) || !register_class_none) &&
        (!temp_flags.contains(ti_const) || never_written(parameter)))
      return false;
  }
  // A parameter that has to be in memory cannot stand for a value in a register or a constant,
  // which has no address.
  if (register_class_none && value->expectloc != LOC_CREFERENCE &&
      value->expectloc != LOC_REFERENCE)
    return true;
  if (complex && !is_memory_location(value->expectloc)) return true;
  // A complex value that is in memory could go through an address temp, but not if its address
  // cannot be taken or if it is a call or a constant; then its value is stored.
  if (complex && (!check_addressable(value, false) || value->nodetype == calln ||
                  is_constant_node(value)))
    return true;
  // A value the body might change while it still reads the parameter.
  if ((parameter->var_kind == vs_value && never_written(parameter)) ||
      (parameter->var_kind == vs_const && !const_by_reference)) {
    // Without a temp the parameter is an alias of the argument. If a global is passed by value and
    // the body assigns that global, later reads of the parameter would see the new value instead
    // of the one passed.
    tchangeablesearch search{procsym_table};
    if (walk_nodes(argument->left, find_changeable_value, &search)) return true;
  }
  // A value parameter that the body writes needs its own copy, or the write would reach the
  // caller's variable. A const parameter passed by reference needs a temp when the argument has no
  // address to pass.
  return (parameter->var_kind == vs_value && !never_written(parameter)) ||
         (parameter->var_kind == vs_const && !const_by_reference &&
          parameter->var_state == vs_readwritten) ||
         (const_by_reference && !check_addressable(value, false)) ||
         (parameter->var_kind == vs_value && complex);
}

// Computes the argument's address once, before the body, and makes each use a dereference of it.
// For an array element this also fixes which element is meant, even if the body later changes the
// index variable.
void tcallnode::inline_arg_to_temp(tcallparanode* argument) {
  const tparavarsym* parameter = argument->parasym;
  // Read before the argument is wrapped, since the flag sits on the old node; it selects how the
  // temp is deleted and is set again on the new dereference.
  const bool was_funcret = argument->left->flags.contains(nf_is_funcret);
  tpointerdef* pointer_type = tpointerdef::get_shared(argument->left->resultdef);
  ttempcreatenode* temp = persistent_temp(pointer_type, true);
  append_inline_statement(inline_init_statements, temp);
  if (was_funcret)
    append_inline_statement(
        inline_cleanup_statements,
        ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  else
    append_inline_statement(inline_cleanup_statements,
                            ttempdeletenode_impl->create(ctor_node_create{}, temp));
  if (parameter->address_taken()) include_temp_flag(*temp->tempinfo, ti_addr_taken);
  if (parameter->var_kind == vs_const) include_temp_flag(*temp->tempinfo, ti_const);
  auto* address =
      static_cast<taddrnode*>(taddrnode_impl->create(ctor_node_create_internal{}, argument->left));
  // A typed address matches the temp's pointer type, which was made from the argument's own result
  // type.
  address->addrnodeflags.include(anf_typedaddr);
  append_inline_statement(inline_init_statements,
                          tassignmentnode_impl->create(ctor_node_create{}, reference_to(temp),
                                                       address));
  argument->left = tderefnode_impl->create(ctor_node_create{}, reference_to(temp));
  if (was_funcret) argument->left->flags.include(nf_is_funcret);
  run_type_check(argument->left);
}

void tcallnode::create_inline_local_temp(tsym* local) {
  if (local == nullptr || local->kind != localvarsym) return;
  auto* variable = static_cast<tlocalvarsym*>(local);
  // The same position is looked up by replace_inline_symbol_load, so both must use the owner's
  // symbol list.
  const int32_t index = local->owner->sym_list->position_of(local);
  if (index < 0) return;
  if (inline_locals == nullptr) inline_locals = new TZETypedObjectList<tnode>;
  // Grows with some spare room: index 12 in a list of 5 makes it 22 slots long.
  if (inline_locals->count() <= index) inline_locals->resize_count(index + 10);
  tnode* replacement;
  // The function result needs no temp of its own: its uses in the body go straight to a copy of
  // the call's result node, which must therefore exist by now. No creation or cleanup is added for
  // it.
  if (variable->var_options.contains(vo_is_funcret)) {
    if (funcretnode == nullptr) report_internal_error(ie_inline_funcret_missing);
    replacement = funcretnode->copy_tree();
  } else {
    ttempcreatenode* temp =
        persistent_temp(variable->var_type, variable->is_register_candidate(false));
    append_inline_statement(inline_init_statements, temp);
    replacement = reference_to(temp);
    node_utilities_class->add_trash_assignment(inline_init_statements, variable, replacement);
    append_inline_statement(inline_cleanup_statements,
                            ttempdeletenode_impl->create(ctor_node_create{}, temp));
    if (variable->address_taken()) include_temp_flag(*temp->tempinfo, ti_addr_taken);
  }
  // The list keeps this node as a pattern; the body receives copies of it, one for each load.
  inline_locals->store_at(index, replacement);
}

// ---------------------------------------------------------------------------
// The copied body

foreachnoderesult tcallnode::replace_inline_symbol_load(tnode*& slot, void*) {
  // Nodes of the copied body take the position of the call, so that messages and line information
  // point there and not into the routine's source.
  slot->fileposinfo = fileposinfo;
  if (slot->nodetype != loadn) return fen_false;
  const tprocdef* routine = inline_routine_of(this);
  if (routine == nullptr) return fen_false;
  const auto* load = static_cast<const tloadnode*>(slot);
  const tsym* sym = load->symbol;
  if (sym == nullptr || sym->owner == nullptr) return fen_false;
  tnode* replacement = nullptr;
  // The owner test keeps loads of other routines' variables as they are, even where their position
  // in their own table would match.
  if (sym->kind == localvarsym && sym->owner == routine->local_symtable) {
    const int32_t index = sym->owner->sym_list->position_of(sym);
    // A local without a prepared slot means that the locals were not set up before the body was
    // walked, hence an internal error and not a silent skip.
    if (inline_locals == nullptr || index < 0 || index >= inline_locals->count() ||
        inline_locals->item_at(index) == nullptr)
      report_internal_error(ie_inline_local_missing);
    replacement = inline_locals->item_at(index)->copy_tree();
  } else if (sym->kind == paravarsym && sym->owner == routine->para_symtable) {
    for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next())
      if (p->parasym == sym && p->left != nullptr) {
        replacement = p->left->copy_tree();
        break;
      }
  }
  // Globals and parameters without a matching argument keep their load, and the walk continues.
  if (replacement == nullptr) return fen_false;
  // These flags tell how the body uses the variable at this very place, which the shared pattern
  // cannot know. They are copied before the old load is deleted, as load points at that node.
  for (tnodeflag kept : {nf_write, nf_modify, nf_address_taken})
    if (load->flags.contains(kept)) replacement->flags.include(kept);
  replacement->fileposinfo = fileposinfo;
  delete slot;
  slot = replacement;
  run_type_check(slot);
  // The walk must not enter the replacement. Its loads belong to the caller, and in a recursive
  // call they may name this same routine's parameters, which would then be replaced a second time.
  return fen_norecurse_false;
}

// Recognizes exactly four statements: create the result temp, assign it, delete it, and yield it.
// A body that only sets its result to a + b thus becomes a + b. Anything else returns null and
// leaves the body as it is.
tnode* tcallnode::find_inlined_result_statement(tnode* body) {
  if (funcretnode == nullptr || !callflags.contains(cnf_return_value_used)) return nullptr;
  if (body == nullptr || body->nodetype != blockn) return nullptr;
  tnode* statements[4] = {};
  // The fourth statement must also be the last, so a longer body does not match.
  if (!collect_statements(static_cast<tblocknode*>(body)->left, statements) ||
      static_cast<tstatementnode*>(statements[3])->right != nullptr)
    return nullptr;
  const tnode* creation = static_cast<tstatementnode*>(statements[0])->left;
  tnode* assignment = static_cast<tstatementnode*>(statements[1])->left;
  const tnode* deletion = static_cast<tstatementnode*>(statements[2])->left;
  const tnode* result = static_cast<tstatementnode*>(statements[3])->left;
  if (creation == nullptr || creation->nodetype != tempcreaten ||
      !creation->flags.contains(nf_is_funcret))
    return nullptr;
  if (assignment == nullptr || assignment->nodetype != assignn) return nullptr;
  if (deletion == nullptr || deletion->nodetype != tempdeleten) return nullptr;
  if (!is_funcret_temp_reference(result)) return nullptr;
  const tnode* destination = static_cast<tbinarynode*>(assignment)->left;
  // A conversion between equal types changes nothing in the destination, so it is looked through
  // to find the temp.
  if (destination != nullptr && destination->nodetype == typeconvn &&
      static_cast<const ttypeconvnode*>(destination)->convtype == tc_equal)
    destination = static_cast<const tunarynode*>(destination)->left;
  if (!is_funcret_temp_reference(destination)) return nullptr;
  ttempinfo* temp = static_cast<const ttemprefnode*>(destination)->tempinfo;
  tnode*& value = static_cast<tbinarynode*>(assignment)->right;
  // A value that reads the result temp itself, as in adding 1 to the result so far, cannot stand
  // alone once the temp is gone.
  if (value == nullptr || walk_nodes(value, find_temp_reference, temp)) return nullptr;
  // Works on a copy, so the body stays intact and the reduced expression is a separate tree.
  tnode* copy = value->copy_tree();
  copy->flags.clear();
  // The assignment would have converted the value to the temp's type; the explicit conversion
  // keeps that effect, for instance when a byte value is assigned to a wider result.
  tnode* reduced = ttypeconvnode_impl->create(ctor_node_create_internal{}, copy,
                                              temp->temptypedef);
  run_type_check(reduced);
  run_first_pass(reduced);
  set_para_back_links(nullptr);
  return reduced;
}
