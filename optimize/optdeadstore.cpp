// Dead-store elimination: an assignment to a variable of the routine whose
// value is never read afterwards goes.  It judges whole statements, so it
// runs on a normalised tree (normalise_node_tree), with life information.

#include "optimize/optdeadstore.h"

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "optimize/optutils.h"
#include "optimize/opttree.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Tells whether the routine being compiled owns the variable, so that its life information settles
// whether a store is read. A parameter must be passed by value or const; a store to any other kind
// can reach the caller.
bool is_routine_variable(const tabstractvarsym* variable) {
  const tprocdef* routine = current_procinfo->procdef;
  const TSymtable* owner = variable->owner;
  if (owner == nullptr || routine == nullptr) return false;
  switch (variable->kind) {
    case localvarsym:
      return owner == routine->local_symtable;
    case paravarsym:
      return owner == routine->para_symtable &&
             (variable->var_kind == vs_value || variable->var_kind == vs_const);
    case staticvarsym:
      // A static variable outlives the routine, so it counts only when no other scope accesses it,
      // and never in a unit's initialisation routine.
      return owner->symtable_type == staticsymtable &&
             !variable->accessed_from_other_scope() && routine->proc_type != potype_unitinit;
    default:
      return false;
  }
}

// Tells whether the right side may vanish along with the store. Ordinal and real constants stay
// while the checks they could trigger are on. Other values need cs_opt_dead_values and no possible
// side effects, exceptions included.
bool value_may_go(tnode* value) {
  switch (value->nodetype) {
    case pointerconstn: case stringconstn: case niln: case setconstn: case guidconstn:
      return true;
    case ordconstn:
      return !active_settings.local_switch_set.contains(cs_check_range);
    case realconstn:
      return !active_settings.local_switch_set.contains(cs_ieee_errors);
    default:
      return active_settings.optimizer_switch_set.contains(cs_opt_dead_values) &&
             !has_possible_side_effects(value, tmhs_flags{mhs_exceptions});
  }
}

}  // namespace

bool is_dead_store(const tassignmentnode* assignment) {
  const tnode* target = assignment->left;
  if (target == nullptr || target->nodetype != loadn || target->optinfo == nullptr) return false;
  tsym* sym = static_cast<const tloadnode*>(target)->symbol;
  if (sym == nullptr ||
      (sym->kind != localvarsym && sym->kind != paravarsym && sym->kind != staticvarsym))
    return false;
  const auto* variable = static_cast<const tabstractvarsym*>(sym);
  // Such a variable can be read without a visible load: through a pointer, from outside, or by the
  // caller as the function result.
  if (variable->address_taken() || variable->var_options.contains(vo_volatile) ||
      variable->var_options.contains(vo_is_funcret))
    return false;
  if (!is_routine_variable(variable)) return false;
  if (assignment->right == nullptr || !value_may_go(assignment->right)) return false;
  const tnode* next = assignment->successor;
  // Nothing runs after the assignment, so nothing can read the value.
  if (next == nullptr) return true;
  if (next->optinfo == nullptr) return false;
  // In x := 1; x := 2; y := x the first store is dead, as x is not live at its successor. The
  // second is kept, because its successor reads x.
  return !dynset_contains(next->optinfo->life, static_cast<uint32_t>(target->optinfo->dfa_index));
}

namespace {

foreachnoderesult remove_dead_store(tnode*& slot, void* arg) {
  if (slot->nodetype != statementn) return fen_false;
  tnode*& content = static_cast<tstatementnode*>(slot)->left;
  if (content == nullptr || content->nodetype != assignn) return fen_false;
  if (!is_dead_store(static_cast<tassignmentnode*>(content))) return fen_false;
  // The empty statement keeps the position of the store it stands for.
  tnode* nothing = tnothingnode_impl->create(ctor_node_create{});
  nothing->fileposinfo = content->fileposinfo;
  delete content;
  // The statement node stays and only its content changes, so the chain of statements remains
  // intact.
  content = nothing;
  *static_cast<bool*>(arg) = true;
  return fen_false;
}

}  // namespace

void eliminate_dead_stores(tnode*& code, bool& changed) {
  // Set before the early return below, so the caller gets a defined answer there too.
  changed = false;
  if (current_procinfo == nullptr || !current_procinfo->flags.contains(pi_dfaavailable))
    report_internal_error(ie_dead_stores_without_life_info);
  // A nested routine may read the routine's variables.
  if (current_procinfo->owns_nested_routines()) return;
  walk_nodes(code, remove_dead_store, &changed);
}
