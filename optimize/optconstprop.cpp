// Constant propagation: after an assignment of a constant to a simple
// variable, later reads of the variable in the same block become the
// constant, until something may change the variable or the control flow
// becomes too complex to follow.

#include "optimize/optconstprop.h"

#include <memory>

#include "base/globals.h"
#include "codegen/procinfo.h"
#include "nodes/compinnr.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/optutils.h"
#include "optimize/opttree.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The kinds through which propagation cannot see: it stops there.
const tnodetypeset opaque_kinds = {
    derefn,         addrn,          asmn,          breakn,        continuen,
    whilerepeatn,   casen,          labeln,        goton,         tryexceptn,
    raisen,         tryfinallyn,    onn,           asn,           arrayconstructorn,
    arrayconstructorrangen,         addoptn,       loadvmtaddrn,  guidconstn,
    rttin,          loadparentfpn,  objcselectorn, objcprotocoln};

const tnodetypeset call_kind = {calln};

tabstractvarsym* loaded_variable(const tnode* node) {
  if (node == nullptr || node->nodetype != loadn) return nullptr;
  tsym* sym = static_cast<const tloadnode*>(node)->symbol;
  if (sym == nullptr) return nullptr;
  switch (sym->kind) {
    case localvarsym: case paravarsym: case staticvarsym:
      return static_cast<tabstractvarsym*>(sym);
    default:
      return nullptr;
  }
}

bool may_live_in_register(const tnode* target) {
  const tabstractvarsym* variable = loaded_variable(target);
  if (variable == nullptr) return false;
  const tvarregable kind = variable->register_class;
  return kind == vr_intreg || kind == vr_fpureg || kind == vr_mmreg;
}

bool address_taken(const tnode* target) {
  const tabstractvarsym* variable = loaded_variable(target);
  return variable != nullptr && variable->address_taken();
}

bool is_propagatable_constant(const tnode* value) {
  return is_integer_constant(value) || is_real_constant(value) || is_boolean_constant(value) ||
         is_char_constant(value) || is_widechar_constant(value) || is_enum_constant(value) ||
         is_pointer_or_nil_constant(value) || is_narrow_string_constant(value) ||
         is_wide_string_constant(value);
}

struct twrite_search {
  const tnode* target;
};

foreachnoderesult find_write(tnode*& slot, void* arg) {
  const tnode* target = static_cast<twrite_search*>(arg)->target;
  if ((slot->flags.contains(nf_write) || slot->flags.contains(nf_modify)) &&
      nodes_equal(slot, target))
    return fen_norecurse_true;
  return fen_false;
}

bool has_write_of(tnode*& tree, const tnode* target) {
  twrite_search search{target};
  return walk_nodes(tree, find_write, &search);
}

foreachnoderesult find_read(tnode*& slot, void* arg) {
  const tnode* target = static_cast<twrite_search*>(arg)->target;
  return nodes_equal(slot, target) ? fen_norecurse_true : fen_false;
}

bool mentions(tnode*& tree, const tnode* target) {
  twrite_search search{target};
  return walk_nodes(tree, find_read, &search);
}

tnode* counter_under_conversions(tnode*& counter) { return strip_noop_conversions(counter); }

// Operations that some constant operands make a fault of the program, which
// folding would turn into an error of the compile (or, for Abs, into a
// value): division and remainder by zero, Succ and Pred beyond their type,
// a negation or Abs that overflows under overflow checks, Trunc and Round
// beyond Int64, the domain and overflow errors of the real functions and
// real conversions out of range under IEEE error checks.
bool may_fault_when_folded(const tnode* node) {
  switch (node->nodetype) {
    case divn: case modn: case slashn:
      return true;
    case unaryminusn:
      return node->localswitches.contains(cs_check_overflow);
    case typeconvn:
      return node->resultdef != nullptr && node->resultdef->kind == floatdef;
    case inlinen: {
      const auto number = static_cast<const tinlinenode*>(node)->inlinenumber;
      if (number == in_abs_long) return node->localswitches.contains(cs_check_overflow);
      return number == in_succ_x || number == in_pred_x || number == in_trunc_real ||
             number == in_round_real || number == in_exp_real || number == in_sqrt_real ||
             number == in_ln_real;
    }
    default:
      return false;
  }
}

// Whether the node is an integer division under overflow checks by the
// constant -1, which overflows for the lowest value of its type.
bool is_checked_division_by_minus_one(const tnode* node) {
  if (node->nodetype != divn || !node->localswitches.contains(cs_check_overflow)) return false;
  const tordconstnode* divisor = as_ordinal_constant(static_cast<const tbinarynode*>(node)->right);
  return divisor != nullptr && constexpr_equal(divisor->value, constexpr_from_int64(-1));
}

// The part of such an operation whose constant value makes the fault, when
// the propagated variable appears in it: the divisor, the dividend of a
// checked division by -1, or the built-in as a whole; nullptr when the
// variable appears in none of them.
tnode** faulting_part(tnode*& slot, const tnode* target) {
  switch (slot->nodetype) {
    case divn: case modn: case slashn: {
      auto* division = static_cast<tbinarynode*>(slot);
      if (mentions(division->right, target)) return &division->right;
      if (is_checked_division_by_minus_one(slot) && mentions(division->left, target))
        return &division->left;
      return nullptr;
    }
    default:
      return mentions(slot, target) ? &slot : nullptr;
  }
}

// Whether the signed integer value is the lowest of the type def.
bool is_lowest_value(const Tconstexprint& value, const tdef* def) {
  if (def == nullptr || !def_is_integer(def) || !def_is_signed(def)) return false;
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(def, low, high);
  return constexpr_equal(value, low);
}

// The operand as it folds: itself when it is a constant already, else a
// folded copy (held by `folded`), as the simplification after propagation
// will make it.
const tnode* folded_operand(const tnode* operand, std::unique_ptr<tnode>& folded) {
  if (operand == nullptr || operand->nodetype == ordconstn || operand->nodetype == realconstn)
    return operand;
  tnode* copy = operand->copy_tree();
  simplify_tree(copy);
  folded.reset(copy);
  return copy;
}

// Whether the negation of the value lies outside the integer type def.
bool negation_out_of_range(const Tconstexprint& value, const tdef* def) {
  if (def == nullptr || !def_is_integer(def)) return false;
  const Tconstexprint negated = constexpr_neg(value);
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(def, low, high);
  return negated.overflow || negated < low || high < negated;
}

// Whether the operand, once folded, is a real constant out of the range of
// the float type it is converted to.
bool real_conversion_faults(const tnode* operand, const tdef* type,
                            std::unique_ptr<tnode>& folded) {
  if (type == nullptr || type->kind != floatdef) return false;
  const tnode* value = folded_operand(operand, folded);
  return value != nullptr && value->nodetype == realconstn &&
         real_constant_out_of_range(static_cast<const trealconstnode*>(value)->value, type);
}

// Whether folding the node, now that constants stand for its operands,
// would decide at compile time a fault that the program meets only at run
// time (if ever): reported as an error, or (Abs of the most negative value)
// folded to that value where the code stops with an overflow.
bool folding_faults(const tnode* node) {
  const Tconstexprint zero = constexpr_from_int64(0);
  std::unique_ptr<tnode> folded;
  switch (node->nodetype) {
    case divn: case modn: {
      const tordconstnode* divisor =
          as_ordinal_constant(folded_operand(static_cast<const tbinarynode*>(node)->right, folded));
      if (divisor == nullptr) return false;
      if (node->nodetype == modn &&
          static_cast<const tmoddivnode*>(node)->moddiv_flags.contains(mdnf_isomod))
        return constexpr_less_equal(divisor->value, zero);
      if (constexpr_equal(divisor->value, zero)) return true;
      // The lowest value by -1 overflows under overflow checks.
      if (node->nodetype != divn || !node->localswitches.contains(cs_check_overflow) ||
          !constexpr_equal(divisor->value, constexpr_from_int64(-1)))
        return false;
      std::unique_ptr<tnode> folded_dividend;
      const tordconstnode* dividend = as_ordinal_constant(
          folded_operand(static_cast<const tbinarynode*>(node)->left, folded_dividend));
      return dividend != nullptr && is_lowest_value(dividend->value, node->resultdef);
    }
    case slashn: {
      const tnode* divisor = folded_operand(static_cast<const tbinarynode*>(node)->right, folded);
      if (const tordconstnode* ordinal = as_ordinal_constant(divisor))
        return constexpr_equal(ordinal->value, zero);
      return divisor != nullptr && divisor->nodetype == realconstn &&
             static_cast<const trealconstnode*>(divisor)->value == 0.0;
    }
    case unaryminusn: {
      const tordconstnode* operand =
          as_ordinal_constant(folded_operand(static_cast<const tunarynode*>(node)->left, folded));
      return operand != nullptr && negation_out_of_range(operand->value, node->resultdef);
    }
    case typeconvn:
      return real_conversion_faults(static_cast<const tunarynode*>(node)->left, node->resultdef,
                                    folded);
    case inlinen: {
      const auto* builtin = static_cast<const tinlinenode*>(node);
      if (builtin->inlinenumber == in_abs_long) {
        const tordconstnode* argument =
            as_ordinal_constant(folded_operand(builtin->argument_value(0), folded));
        return argument != nullptr && argument->value < zero &&
               negation_out_of_range(argument->value, node->resultdef);
      }
      if (builtin->inlinenumber != in_succ_x && builtin->inlinenumber != in_pred_x)
        return builtin->real_folding_reports_error(
            folded_operand(builtin->argument_value(0), folded));
      const tordconstnode* argument =
          as_ordinal_constant(folded_operand(builtin->argument_value(0), folded));
      if (argument == nullptr || argument->resultdef == nullptr) return false;
      Tconstexprint low;
      Tconstexprint high;
      ordinal_bounds(argument->resultdef, low, high);
      return builtin->inlinenumber == in_succ_x ? !(argument->value < high)
                                                : !(low < argument->value);
    }
    default:
      return false;
  }
}

// Whether a call may change the variable: one kept in memory, which is
// neither a temp nor a variable that may live in a register.
bool calls_may_change(const tnode* target) {
  return target->nodetype != temprefn && !may_live_in_register(target);
}

// Whether the expression has a part with possible side effects; of an
// assignment, its value and its target (the store itself is not one).
bool expression_has_side_effects(tnode* expression) {
  if (expression->nodetype == assignn) {
    auto* store = static_cast<tassignmentnode*>(expression);
    return (store->right != nullptr && has_possible_side_effects(store->right, tmhs_flags{})) ||
           (store->left != nullptr && has_possible_side_effects(store->left, tmhs_flags{}));
  }
  return has_possible_side_effects(expression, tmhs_flags{});
}

// Propagates into what stands in the place of a statement, a condition or
// a loop bound: each is evaluated as a whole before what follows it.
// Within an expression the code generator picks the order of the operands
// (the costlier first) and reads an operand kept in memory only when it
// combines the operands, so a read of the variable may come after a call
// or an inlined assignment that the propagation meets after it.  When the
// variable is one that a call may change, an expression with side effects
// therefore gets no constant at all and ends the propagation, as a call
// does.  Inc and Dec are handled by the propagation itself.
bool propagate_into_statement(tnode*& slot, tassignmentnode* assignment, bool& modified) {
  modified = false;
  tnode* node = slot;
  if (node == nullptr) return true;
  switch (node->nodetype) {
    case statementn: case blockn: case ifn: case forn:
      break;
    case inlinen: {
      const auto number = static_cast<const tinlinenode*>(node)->inlinenumber;
      if (number == in_inc_x || number == in_dec_x) break;
      [[fallthrough]];
    }
    default:
      if (calls_may_change(assignment->left) && expression_has_side_effects(node)) return false;
      break;
  }
  return propagate_into(slot, assignment, modified);
}

class tpropagation {
public:
  foreachnoderesult visit(tnode*& slot, void* arg);
  bool changed = false;
};

// Propagates into the statements from `first` on in their list, each in
// turn; a statement whose node was replaced is processed again.  Answers
// whether propagation may go on after the last one.
bool propagate_through_list(tnode* first, tassignmentnode* assignment, bool& modified) {
  for (tnode* item = first; item != nullptr && item->nodetype == statementn;
       item = static_cast<tstatementnode*>(item)->right) {
    auto* statement = static_cast<tstatementnode*>(item);
    for (;;) {
      tnode* before = statement->left;
      bool part = false;
      const bool goes_on = propagate_into(item, assignment, part);
      modified = modified || part;
      if (statement->left != before && statement->left != nullptr) continue;
      if (!goes_on) return false;
      break;
    }
  }
  return true;
}

// Propagates into the statements that follow `first` in its list; answers
// whether the tree changed.
bool propagate_along(tnode* first, tassignmentnode* assignment) {
  bool changed = false;
  propagate_through_list(first, assignment, changed);
  return changed;
}

// Into an assignment: its value, then its target; propagation stops after
// an assignment that writes the variable.
bool propagate_into_assignment(tassignmentnode* other, tassignmentnode* assignment,
                               bool& modified) {
  const tnode* target = assignment->left;
  bool value_modified = false;
  bool target_modified = false;
  // A real value is converted to the target's type: a constant out of its
  // range keeps the value's variables, as other faulting folds do.  The
  // assignment itself stays: its statement is not processed again.
  const tdef* target_type = other->left != nullptr ? other->left->resultdef : nullptr;
  std::unique_ptr<tnode> unpropagated_value;
  if (target_type != nullptr && target_type->kind == floatdef && other->right != nullptr &&
      mentions(other->right, target))
    unpropagated_value.reset(other->right->copy_tree());
  bool value_goes_on = propagate_into(other->right, assignment, value_modified);
  std::unique_ptr<tnode> folded;
  if (value_modified && unpropagated_value != nullptr &&
      real_conversion_faults(other->right, target_type, folded)) {
    delete other->right;
    other->right = unpropagated_value.release();
    value_modified = false;
    value_goes_on = false;
  }
  const bool target_goes_on = propagate_into(other->left, assignment, target_modified);
  modified = value_modified || target_modified;
  return value_goes_on && target_goes_on && !has_write_of(other->left, target);
}

// Into a for loop: its bounds, then, with life information, its body when
// the body neither writes the variable nor counts with it.
bool propagate_into_for(tfornode* loop, tassignmentnode* assignment, bool& modified) {
  const tnode* target = assignment->left;
  bool part = false;
  bool result = propagate_into_statement(loop->right, assignment, part);
  modified = part;
  if (result) {
    result = propagate_into_statement(loop->loop_field1, assignment, part);
    modified = modified || part;
  }
  if (!result || !dfa_available() || loop->loop_field2 == nullptr ||
      loop->loop_field2->optinfo == nullptr || target->optinfo == nullptr)
    return false;
  tnode*& body = loop->loop_field2;
  compute_subtree_defs(body);
  const auto index = static_cast<uint32_t>(target->optinfo->dfa_index);
  if (nodes_equal(counter_under_conversions(loop->left), target) ||
      (target->nodetype != temprefn && address_taken(target)) ||
      dynset_contains(body->optinfo->defsum, index))
    return false;
  // A call in the body may change the variable for the next iteration,
  // after the reads before it.
  if (target->nodetype != temprefn && !may_live_in_register(target) &&
      tree_contains_node_kind(body, call_kind))
    return false;
  result = propagate_into_statement(body, assignment, part);
  modified = modified || part;
  return result;
}

// Into an if statement: its condition, then both branches.
bool propagate_into_if(tifnode* choice, tassignmentnode* assignment, bool& modified) {
  bool part = false;
  const bool result = propagate_into_statement(choice->left, assignment, part);
  modified = part;
  if (!result) return false;
  const bool then_goes_on = propagate_into_statement(choice->right, assignment, part);
  modified = modified || part;
  if (choice->loop_field1 == nullptr) return then_goes_on;
  const bool else_goes_on = propagate_into_statement(choice->loop_field1, assignment, part);
  modified = modified || part;
  return then_goes_on && else_goes_on;
}

// Inc or Dec of the variable by a constant becomes the assignment it
// stands for, which a later round propagates into; propagation stops here
// in any case.
void rewrite_inc_dec_of_target(tnode*& slot, const tnode* target, bool& modified) {
  auto* builtin = static_cast<tinlinenode*>(slot);
  tcallparanode* first = builtin->chain_node(1);
  tcallparanode* second = builtin->chain_node(2);
  if (first != nullptr && nodes_equal(first->left, target) &&
      !builtin->flags.contains(nf_internal) &&
      (second == nullptr || second->left->nodetype == ordconstn)) {
    tnode* replacement = builtin->inc_dec_to_assignment();
    replacement->flags.include(nf_internal);
    delete slot;
    slot = replacement;
    modified = true;
  }
}

// Into a call's parts, for a variable that no call can change.  The call
// itself is not lowered again: what changed are its arguments, each
// lowered where it was replaced.
bool propagate_into_call(tcallnode* call, tassignmentnode* assignment, bool& modified) {
  bool part = false;
  bool result = propagate_into(call->callinitblock, assignment, part);
  modified = part;
  bool parameters_modified = false;
  if (result) result = propagate_into(call->left, assignment, parameters_modified);
  if (result) result = propagate_into(call->vmt_entry, assignment, part);
  modified = modified || part || parameters_modified;
  if (result) result = propagate_into(call->right, assignment, part);
  modified = modified || part;
  if (result) result = propagate_into(call->callcleanupblock, assignment, part);
  modified = modified || part;
  return result;
}

// Into the operands of any other node: the left one, then the right one;
// tells which of a binary node's operands changed.
bool propagate_into_operands(tnode* node, tassignmentnode* assignment, bool& modified,
                             bool& left_modified, bool& right_modified) {
  const int32_t children = node->structural_child_count();
  if (children == 1)
    return propagate_into(static_cast<tunarynode*>(node)->left, assignment, modified);
  if (children < 2) return true;
  auto* binary = static_cast<tbinarynode*>(node);
  bool result = propagate_into(binary->left, assignment, left_modified);
  if (result) result = propagate_into(binary->right, assignment, right_modified);
  modified = left_modified || right_modified;
  return result;
}

}  // namespace

bool is_constant_propagation_source(const tassignmentnode* assignment) {
  const tnode* target = assignment->left;
  const tnode* value = assignment->right;
  if (target == nullptr || !is_propagatable_constant(value)) return false;
  if (target->nodetype == temprefn) return true;
  const tabstractvarsym* variable = loaded_variable(target);
  if (variable == nullptr || variable->address_taken() || current_procinfo == nullptr)
    return false;
  if (variable->var_options.contains(vo_volatile)) return false;
  const TSymtable* owner = variable->owner;
  if (owner == nullptr) return false;
  const tprocdef* routine = current_procinfo->procdef;
  switch (variable->kind) {
    case localvarsym:
      return routine != nullptr && owner == routine->local_symtable;
    case paravarsym:
      // Only a parameter passed by value is a variable of the routine's
      // own: another name may stand for the variable passed by reference.
      return routine != nullptr && owner == routine->para_symtable &&
             variable->var_kind == vs_value;
    case staticvarsym:
      return owner->symtable_type == staticsymtable;
    default:
      return false;
  }
}

bool propagate_into(tnode*& slot, tassignmentnode* assignment, bool& modified) {
  modified = false;
  tnode* node = slot;
  if (node == nullptr) return true;
  if (opaque_kinds.contains(node->nodetype)) return false;
  // A variable declared absolute over another views its memory as another
  // type: the constant would be converted as a value instead.  Such a
  // view only reads (a write through it is seen by the assignment).
  if (node->nodetype == typeconvn && node->flags.contains(nf_absolute)) return true;
  const tnode* target = assignment->left;
  bool result = true;
  // An operation that would fault once folded keeps the variables of the
  // part that faults: the fault is the program's at run time, not an error
  // of the compile.  Only that part is copied, so that a long chain of
  // divisions is not copied once per operation.
  std::unique_ptr<tnode> unpropagated;
  tnode** guarded = nullptr;
  if (may_fault_when_folded(node)) {
    guarded = faulting_part(slot, target);
    if (guarded != nullptr) unpropagated.reset((*guarded)->copy_tree());
  }
  // Of a binary operation: whether its left and its right operand changed.
  bool left_modified = false;
  bool right_modified = false;

  if (node->nodetype == assignn) {
    result = propagate_into_assignment(static_cast<tassignmentnode*>(node), assignment, modified);
  } else if (!node->flags.contains(nf_write) && !node->flags.contains(nf_modify) &&
             nodes_equal(node, target)) {
    tnode* constant = assignment->right->copy_tree();
    insert_internal_conversion(constant, target->resultdef);
    delete slot;
    slot = constant;
    modified = true;
  } else {
    switch (node->nodetype) {
      case statementn:
        result = propagate_into_statement(static_cast<tstatementnode*>(node)->left, assignment,
                                          modified);
        break;
      case forn:
        result = propagate_into_for(static_cast<tfornode*>(node), assignment, modified);
        break;
      case blockn:
        result = propagate_through_list(static_cast<tblocknode*>(node)->left, assignment,
                                        modified);
        break;
      case ifn:
        result = propagate_into_if(static_cast<tifnode*>(node), assignment, modified);
        break;
      case inlinen: {
        auto* builtin = static_cast<tinlinenode*>(node);
        if (builtin->inlinenumber == in_inc_x || builtin->inlinenumber == in_dec_x) {
          rewrite_inc_dec_of_target(slot, target, modified);
          return false;
        }
        if (has_possible_side_effects(node, tmhs_flags{})) return false;
        result = propagate_into(builtin->left, assignment, modified);
        break;
      }
      case calln:
        if (target->nodetype != loadn || !may_live_in_register(target)) return false;
        return propagate_into_call(static_cast<tcallnode*>(node), assignment, modified);
      default:
        result = propagate_into_operands(node, assignment, modified, left_modified,
                                         right_modified);
        break;
    }
  }

  if (modified && unpropagated != nullptr && folding_faults(slot)) {
    delete *guarded;
    *guarded = unpropagated.release();
    if (guarded == &slot) {
      modified = false;
      return false;
    }
    // The other operand keeps what was propagated into it.
    modified = guarded == &static_cast<tbinarynode*>(slot)->right ? left_modified
                                                                   : right_modified;
    result = false;
  }

  // The containers are not lowered again: their statements were, where
  // they changed, and a block's simplification would rework the list
  // being walked.
  if (modified && slot->nodetype != callparan && slot->nodetype != statementn &&
      slot->nodetype != blockn) {
    slot->transient_flags.exclude(tnf_pass1_done);
    run_first_pass(slot);
  }
  return result;
}

namespace {

foreachnoderesult tpropagation::visit(tnode*& slot, void*) {
  tnode* node = slot;
  if (node->nodetype == calln) return fen_norecurse_false;
  if (node->nodetype != blockn) return fen_false;
  bool any = false;
  for (tnode* item = static_cast<tblocknode*>(node)->left;
       item != nullptr && item->nodetype == statementn;
       item = static_cast<tstatementnode*>(item)->right) {
    tnode* content = static_cast<tstatementnode*>(item)->left;
    if (content == nullptr) break;
    if (content->nodetype != assignn) continue;
    auto* assignment = static_cast<tassignmentnode*>(content);
    if (!is_constant_propagation_source(assignment)) continue;
    if (propagate_along(static_cast<tstatementnode*>(item)->right, assignment)) any = true;
  }
  if (any) changed = true;
  return any ? fen_true : fen_false;
}

}  // namespace

void propagate_constants(tnode*& code, bool& changed) {
  changed = false;
  if (code == nullptr) return;
  for (;;) {
    tpropagation propagation;
    walk_nodes_method_ordered(pm_postandagain, code, &propagation, &tpropagation::visit,
                              nullptr);
    changed = changed || propagation.changed;
    if (propagation.changed) simplify_tree(code);
    if (!propagation.changed ||
        !active_settings.optimizer_switch_set.contains(cs_opt_level3))
      break;
  }
}
