// Tail recursion: a call of the routine to itself that is the last thing
// the routine does becomes assignments of the new argument values to the
// parameters and a jump back to the routine's start.

#include "optimize/opttail.h"

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/opttree.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// The node kinds a call's clean-up block may hold when the call is
// replaced: the clean-up only ends temps, so it may follow the jump.
const tnodetypeset cleanup_kinds = {blockn, statementn, temprefn, tempdeleten, nothingn};

// Only tc_equal conversions are peeled off. Any other conversion stays, and since it is neither a
// call nor a load it makes the callers' kind tests fail. The answer is nil when the node or the
// innermost operand is nil.
tnode* strip_equal_conversions(tnode* node) {
  while (node != nullptr && node->nodetype == typeconvn &&
         static_cast<ttypeconvnode*>(node)->convtype == tc_equal)
    node = static_cast<ttypeconvnode*>(node)->left;
  return node;
}

// The clean-up block holds only kinds that may follow the jump.
bool cleanup_may_follow_jump(tnode* cleanup) {
  if (cleanup == nullptr) return true;
  // The tree search answers whether a listed kind occurs, so the allowed set is turned into its
  // complement: one hit among the others is enough to refuse the clean-up.
  tnodetypeset others;
  for (int32_t kind = 0; kind < node_type_count; ++kind)
    if (!cleanup_kinds.contains(static_cast<tnodetype>(kind)))
      others.include(static_cast<tnodetype>(kind));
  return !tree_contains_node_kind(cleanup, others);
}

// Decides whether the new value of a parameter is an address or the value itself. Both the type of
// the temp and the kind of store in rewrite_tail_call follow from the answer.
// eliminate_tail_recursion turns away routines with vs_out parameters before this is asked.
bool argument_passed_by_address(const tparavarsym* formal, const tabstractprocdef* def) {
  switch (formal->var_kind) {
    case vs_var:
    case vs_constref:
      return true;
    case vs_const:
      return parameter_manager->passes_parameter_by_reference(vs_const, formal->var_type,
                                                              def->calling_convention);
    case vs_value:
      return def_is_open_array(formal->var_type);
    default:
      return false;
  }
}

tnode* temp_ref(tnode* create) {
  return ttemprefnode_impl->create(ctor_node_create{}, static_cast<ttempcreatenode*>(create));
}

// Rewrites the remembered tail call found under the node in the slot.
void rewrite_tail_call(tnode*& slot, ttailcallsearch& search) {
  tcallnode* call = search.call;
  // Two blocks keep the steps apart: every argument is calculated into a temp before the first
  // parameter is overwritten. With a = 1 and b = 2, the call f(b, a) fills the temps with 2 and 1
  // and then sets a = 2, b = 1. Assigning a directly first would make b receive the new a, 2.
  tstatementnode* calculation_last = nullptr;
  tblocknode* calculation = create_internal_block(calculation_last);
  tstatementnode* copy_last = nullptr;
  tblocknode* copy = create_internal_block(copy_last);

  for (tnode* item = call->left; item != nullptr && item->nodetype == callparan;
       item = static_cast<tcallparanode*>(item)->right) {
    auto* parameter = static_cast<tcallparanode*>(item);
    if (parameter->parainit != nullptr) {
      append_statement(calculation_last, parameter->parainit);
      // Whatever moves into the new blocks is detached from the call, because the call is deleted
      // at the end while the moved node lives on.
      parameter->parainit = nullptr;
    }
    tparavarsym* formal = parameter->parasym;
    tnode* argument = parameter->left;
    parameter->left = nullptr;
    const bool by_address = argument_passed_by_address(formal, search.routine);
    tnode* temp;
    if (by_address) {
      temp = persistent_temp(void_pointer, true);
      // The temp holds a pointer to the argument here, hence its type void_pointer instead of the
      // argument's own type.
      argument = taddrnode_impl->create(ctor_node_create_internal{}, argument);
    } else {
      temp = persistent_temp(argument->resultdef, true);
    }
    append_statement(calculation_last, temp);
    append_statement(calculation_last, tassignmentnode_impl->create(
                                           ctor_node_create_internal{}, temp_ref(temp), argument));

    auto* target = static_cast<tloadnode*>(
        tloadnode_impl->create(ctor_node_create{}, formal, formal->owner));
    // Parameters of the kinds vs_const and vs_constref are assigned here as well, although the
    // source could not write to them.
    target->loadnodeflags.include(loadnf_isinternal_ignoreconst);
    // The store must replace the address the parameter holds. Without the flag it would write
    // through that address into the caller's variable.
    if (by_address) target->loadnodeflags.include(loadnf_load_addr);
    append_statement(copy_last, tassignmentnode_impl->create(ctor_node_create_internal{}, target,
                                                             temp_ref(temp)));
    append_statement(copy_last, ttempdeletenode_impl->create(
                                    ctor_node_create{}, static_cast<ttempcreatenode*>(temp)));
  }

  // The order matters: the call's preparation, the argument values, the parameter stores, then the
  // jump. The clean-up behind the jump is not reached by falling through.
  tstatementnode* last = nullptr;
  tblocknode* replacement = create_internal_block(last);
  if (call->callinitblock != nullptr) {
    append_statement(last, call->callinitblock);
    call->callinitblock = nullptr;
  }
  append_statement(last, calculation);
  append_statement(last, copy);
  append_statement(last, tgotonode_impl->create(ctor_node_create{}, search.label));
  if (call->callcleanupblock != nullptr) {
    assert_tree_node_kinds(call->callcleanupblock, cleanup_kinds);
    append_statement(last, call->callcleanupblock);
    call->callcleanupblock = nullptr;
  }
  // The slot holds the call or the assignment around it, and both go. From here on search.call
  // points to a deleted node until the next call is accepted.
  delete slot;
  slot = replacement;
  run_first_pass(slot);
}

}  // namespace

// The search is written only after the last test, so a refused call leaves the previously
// remembered one in place.
bool is_call_of_current_routine(tnode* node, ttailcallsearch& search) {
  node = strip_equal_conversions(node);
  if (node == nullptr || node->nodetype != calln) return false;
  auto* call = static_cast<tcallnode*>(node);
  if (call->called_procdef == nullptr || call->called_procdef != search.routine) return false;
  if (call->methodpointer != nullptr || call->right != nullptr) return false;
  // A result the call stores itself would be lost by the jump.
  if (call->funcretnode != nullptr) return false;
  for (tnode* item = call->left; item != nullptr && item->nodetype == callparan;
       item = static_cast<tcallparanode*>(item)->right) {
    auto* parameter = static_cast<tcallparanode*>(item);
    // Copying back happens after the call returns, and a jump never returns to this place.
    if (parameter->fparacopyback != nullptr) return false;
    // rewrite_tail_call uses both without testing them.
    if (parameter->parasym == nullptr || parameter->left == nullptr) return false;
    if (parameter->parasym->var_options.contains(vo_is_funcret)) return false;
  }
  // Tested here so that the assertion on the clean-up in rewrite_tail_call holds.
  if (!cleanup_may_follow_jump(call->callcleanupblock)) return false;
  search.call = call;
  return true;
}

// Descends from the body to the statements after which nothing else runs, and rewrites each
// matching call in its own slot. A nil slot, such as a missing else branch, counts as nothing
// replaced.
bool replace_tail_calls(tnode*& slot, ttailcallsearch& search) {
  tnode* node = slot;
  if (node == nullptr) return false;
  switch (node->nodetype) {
    case statementn: {
      tstatementnode* last = last_statement_of_block_list(node);
      return replace_tail_calls(last->left, search);
    }
    case blockn:
      return replace_tail_calls(static_cast<tblocknode*>(node)->left, search);
    case ifn: {
      auto* branch = static_cast<tifnode*>(node);
      // Both results are stored before they are combined; a direct || would skip the else branch
      // once the then branch had a replacement.
      const bool then_replaced = replace_tail_calls(branch->right, search);
      const bool else_replaced = replace_tail_calls(branch->loop_field1, search);
      return then_replaced || else_replaced;
    }
    case calln:
      // A function call whose result is dropped is left alone; only a call without a result may
      // stand here by itself.
      if (!def_is_void(node->resultdef) || !is_call_of_current_routine(node, search)) return false;
      break;
    case assignn: {
      auto* assignment = static_cast<tassignmentnode*>(node);
      tnode* target = strip_equal_conversions(assignment->left);
      // The assignment may disappear only if it sets the routine's own result: after the jump, the
      // repeated body sets that result instead. For any other target the value would be lost.
      if (target == nullptr || target->nodetype != loadn ||
          search.routine->result_sym == nullptr ||
          static_cast<tloadnode*>(target)->symbol != search.routine->result_sym)
        return false;
      if (!is_call_of_current_routine(assignment->right, search)) return false;
      break;
    }
    default:
      return false;
  }
  rewrite_tail_call(slot, search);
  return true;
}

// The parameter checks come before any change, so a refused routine keeps its tree as it was. A
// single vs_out parameter, or one whose type needs initialising and finalising, rules out the
// whole routine.
void eliminate_tail_recursion(tnode*& code, tprocdef* def) {
  if (code == nullptr || def == nullptr || def->para_list == nullptr) return;
  for (int32_t i = 0; i < def->para_list->count(); ++i) {
    const tparavarsym* parameter = def->para_list->item_at(i);
    if (parameter->var_kind == vs_out) return;
    if (parameter->var_type != nullptr && parameter->var_type->needs_init_final()) return;
  }
  // The label has to exist before the search, because each replacement builds its goto from
  // search.label.
  tsym* label = clabelsym->create(ctor_sym_create{}, "$opttail");
  // The label node owns a label that belongs to no table.
  tnode* label_node = tlabelnode_impl->create(ctor_node_create{}, nullptr, label);
  ttailcallsearch search{def, nullptr, label};
  if (!replace_tail_calls(code, search)) {
    // No goto refers to the label in this case, so it can go together with its node.
    delete label_node;
    return;
  }
  // The label stands in front of the entire old body, so a jump runs every statement again with
  // the new parameter values.
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  append_statement(last, label_node);
  append_statement(last, code);
  code = block;
  run_first_pass(code);
}
