/*
 * Matches assignments whose value reads their own target and builds the built-in that does the
 * same work on the target alone. The entry function filters out unsuitable assignments, then picks
 * a rewriter by the node kind of the value. Each rewriter runs its tests on the intact tree and
 * detaches the target read and the amount only once a shape has matched, so a nil result means
 * nothing was touched and another shape may still be tried. The tree walk at the end applies this
 * to each assignment it meets, frees the old node and passes the new one through type check and
 * first pass.
 */
#include "optimize/optinplace.h"

#include "base/globals.h"
#include "base/verbose.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/opttree.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace {

// Looks at the node's own switches only, not at those of its operands.
bool has_checks(const tnode* node) {
  return node->localswitches.contains(cs_check_overflow) ||
         node->localswitches.contains(cs_check_range);
}

bool integer_typed(const tnode* node) {
  return node != nullptr && def_is_integer(node->resultdef);
}

bool is_int_conversion(const tnode* node) {
  return node != nullptr && node->nodetype == typeconvn &&
         static_cast<const ttypeconvnode*>(node)->convtype == tc_int_2_int;
}

// The read of the target inside the value: equal to it, a variable and
// free of side effects.
bool is_target_read(const tnode* target, tnode* candidate) {
  // The target is evaluated twice in the assignment but once in the built-in, so a side effect in
  // it would be lost: a[f(i)] := a[f(i)] + 1 calls f twice and must stay as it is.
  return candidate != nullptr && nodes_equal(target, candidate) &&
         check_var_argument(candidate, false) &&
         !has_possible_side_effects(candidate, tmhs_flags{});
}

// The new node stands in for the whole assignment, so it takes over switches, position and
// verbosity from it; the assignment must therefore still exist here. The arguments now belong to
// the new node.
tnode* make_inline(const tassignmentnode* assignment, int32_t number, tnode* arguments) {
  tnode* result = tinlinenode_impl->create(ctor_node_create_internal{}, number, false, arguments);
  result->localswitches = assignment->localswitches;
  result->fileposinfo = assignment->fileposinfo;
  result->verbosity = assignment->verbosity;
  return result;
}

// The built-in of a binary operator; sub only where the target is the left
// operand.  Nil (0) for an operator outside the table.
int32_t binary_builtin(tnodetype kind, bool target_left) {
  switch (kind) {
    case addn: return in_inc_x;
    // Dec computes x - k and cannot stand for k - x: with x = 3 and k = 10 it would leave -7 where
    // 7 is wanted.
    case subn: return target_left ? in_dec_x : 0;
    case andn: return in_and_assign_x_y;
    case orn: return in_or_assign_x_y;
    case xorn: return in_xor_assign_x_y;
    default: return 0;
  }
}

// Accepts exactly the operators binary_builtin maps for the same side, which keeps the internal
// error in binary_result out of reach. An operator added to one of the two switches has to be
// added to the other.
bool is_binary_candidate(const tnode* node, bool target_left) {
  if (node == nullptr) return false;
  switch (node->nodetype) {
    case addn: case andn: case orn: case xorn: return true;
    case subn: return target_left;
    default: return false;
  }
}

// The in-place built-in for target and amount, both detached: Inc and Dec
// take (target, amount) in chain order, the others (amount, target).
tnode* binary_result(const tassignmentnode* assignment, tnodetype kind, bool target_left,
                     tnode* target, tnode* amount, int32_t internal_error) {
  const int32_t number = binary_builtin(kind, target_left);
  if (number == 0) report_internal_error(internal_error);
  if (number == in_inc_x || number == in_dec_x)
    return make_inline(assignment, number, parameter(target, parameter(amount, nullptr)));
  return make_inline(assignment, number, parameter(amount, parameter(target, nullptr)));
}

// The conditions on conv1(op) and the operation of forms 3, 5 and 7:
// integer conversions that narrow the operation's result back to the
// target's own integer kind.
bool narrowing_pair_fits(const tnode* outer, const tnode* operation, const tnode* inner,
                         const tnode* target_read) {
  if (!is_int_conversion(outer) || !is_int_conversion(inner)) return false;
  if (!integer_typed(operation) || !integer_typed(target_read) || !integer_typed(inner))
    return false;
  // A result widened after the operation must not match. With a 64-bit x holding 2^32 + 5,
  // int64(longint(x) + 1) gives 6, while a 64-bit Inc would give 2^32 + 6; here 8 bytes against 4
  // rejects it.
  if (outer->resultdef->byte_size() > operation->resultdef->byte_size()) return false;
  return same_integer_kind(target_read->resultdef, outer->resultdef);
}

// Forms 2 and 4: x op k and k op x.
tnode* rewrite_binary(tassignmentnode* assignment, tnode*& value) {
  auto* operation = static_cast<tbinarynode*>(value);
  if (!integer_typed(operation->left) || !integer_typed(operation->right)) return nullptr;
  const tnode* target = assignment->left;
  // The left operand is tried first, so x := x + x takes the left x as target and keeps the right
  // one as amount.
  if (is_binary_candidate(operation, true) && is_target_read(target, operation->left)) {
    tnode* read = operation->take_left();
    tnode* amount = operation->take_right();
    return binary_result(assignment, operation->nodetype, true, read, amount,
                         ie_inplace_operator_form2);
  }
  // Passing false leaves subtraction out, so only the commutative operators match with the target
  // on the right.
  if (is_binary_candidate(operation, false) && is_target_read(target, operation->right)) {
    tnode* read = operation->take_right();
    tnode* amount = operation->take_left();
    return binary_result(assignment, operation->nodetype, false, read, amount,
                         ie_inplace_operator_form4);
  }
  return nullptr;
}

// Forms 3 and 5: conv1(conv2(x) op k) and conv1(k op conv2(x)).
tnode* rewrite_widened_binary(tassignmentnode* assignment, tnode*& value) {
  auto* outer = static_cast<ttypeconvnode*>(value);
  tnode* inner_value = outer->left;
  // Only an operation of forms 3 and 5 is looked into (subtraction covers
  // every kind either side accepts).
  if (!is_binary_candidate(inner_value, true)) return nullptr;
  auto* operation = static_cast<tbinarynode*>(inner_value);
  const tnode* target = assignment->left;
  for (const bool target_left : {true, false}) {
    if (!is_binary_candidate(operation, target_left)) continue;
    tnode* inner = target_left ? operation->left : operation->right;
    tnode* amount = target_left ? operation->right : operation->left;
    if (!is_int_conversion(inner) || !integer_typed(amount)) continue;
    tnode* read = static_cast<ttypeconvnode*>(inner)->left;
    // The last tests before anything is detached; a failure on the left side still leaves the
    // right side to be tried.
    if (!narrowing_pair_fits(outer, operation, inner, read)) continue;
    if (!is_target_read(target, read)) continue;
    tnode* detached_read = static_cast<ttypeconvnode*>(inner)->take_left();
    tnode* detached_amount = target_left ? operation->take_right() : operation->take_left();
    // The amount was computed in the wider type, while the built-in works in the target's. The low
    // bits of these operators depend only on the low bits of their operands, so cutting the amount
    // is harmless: for a byte x = 10, 10 + 300 = 310 stores 54, and 300 cut to a byte is 44, with
    // 10 + 44 = 54.
    insert_internal_conversion(detached_amount, assignment->left->resultdef);
    return binary_result(assignment, operation->nodetype, target_left, detached_read,
                         detached_amount,
                         target_left ? ie_inplace_operator_form3 : ie_inplace_operator_form5);
  }
  return nullptr;
}

int32_t unary_builtin(const tnode* node) {
  if (node == nullptr) return 0;
  if (node->nodetype == unaryminusn) return in_neg_assign_x;
  if (node->nodetype == notn) return in_not_assign_x;
  return 0;
}

// Forms 6 and 7: -x, not x, conv1(-conv2(x)), conv1(not conv2(x)).
tnode* rewrite_unary(tassignmentnode* assignment, tnode*& value) {
  const tnode* target = assignment->left;
  // A value that is itself a negation or a not is settled inside this branch; only a conversion
  // gets past it.
  if (const int32_t number = unary_builtin(value)) {
    auto* operation = static_cast<tunarynode*>(value);
    if (!integer_typed(operation->left) || !is_target_read(target, operation->left))
      return nullptr;
    return make_inline(assignment, number, operation->take_left());
  }
  if (value->nodetype != typeconvn) return nullptr;
  auto* outer = static_cast<tunarynode*>(value);
  const int32_t number = unary_builtin(outer->left);
  if (number == 0) return nullptr;
  auto* operation = static_cast<tunarynode*>(outer->left);
  tnode* inner = operation->left;
  if (!is_int_conversion(inner)) return nullptr;
  tnode* read = static_cast<tunarynode*>(inner)->left;
  if (!narrowing_pair_fits(outer, operation, inner, read)) return nullptr;
  if (!is_target_read(target, read)) return nullptr;
  // Both conversions and the operator stay behind in the assignment and are freed with it; only
  // the innermost read moves.
  return make_inline(assignment, number, static_cast<tunarynode*>(inner)->take_left());
}

// Form 1: Succ(x) and Pred(x).
tnode* rewrite_succ_pred(tassignmentnode* assignment, tnode*& value) {
  // Unlike the other forms, this one does not ask for an integer type. The step is implied, so the
  // built-in gets the target as its sole argument.
  auto* builtin = static_cast<tinlinenode*>(value);
  if (builtin->inlinenumber != in_succ_x && builtin->inlinenumber != in_pred_x) return nullptr;
  if (builtin->argument_count() != 1) return nullptr;
  tnode*& argument = builtin->operand_slot();
  if (!is_target_read(assignment->left, argument)) return nullptr;
  tnode* read = argument;
  // Clearing the slot detaches the read; otherwise deleting the assignment would free a node the
  // new built-in holds.
  argument = nullptr;
  return make_inline(assignment, builtin->inlinenumber == in_succ_x ? in_inc_x : in_dec_x,
                     parameter(read, nullptr));
}

}  // namespace

tnode* rewrite_inplace_assign(tassignmentnode* assignment) {
  if (assignment == nullptr || assignment->left == nullptr || assignment->right == nullptr)
    return nullptr;
  if (assignment->left->resultdef == nullptr || assignment->right->resultdef == nullptr)
    return nullptr;
  if (assignment->assignmentnodeflags.contains(anf_assign_done_in_right)) return nullptr;
  tnode*& value = assignment->right;
  // Forms 3, 5 and 7 drop the conversion back to the target's type, and with it the place where an
  // out-of-range value would show, so checked assignments stay.
  if (has_checks(assignment) || has_checks(value)) return nullptr;
  switch (value->nodetype) {
    case inlinen:
      return rewrite_succ_pred(assignment, value);
    case addn: case subn: case andn: case orn: case xorn:
      return rewrite_binary(assignment, value);
    case typeconvn:
      if (!is_int_conversion(value)) return nullptr;
      // A failed attempt has detached nothing, so the unary forms can examine the same value.
      if (tnode* result = rewrite_widened_binary(assignment, value)) return result;
      return rewrite_unary(assignment, value);
    case unaryminusn: case notn:
      return rewrite_unary(assignment, value);
    default:
      return nullptr;
  }
}

namespace {

foreachnoderesult rewrite_one(tnode*& slot, void*) {
  if (slot->nodetype != assignn) return fen_false;
  tnode* replacement = rewrite_inplace_assign(static_cast<tassignmentnode*>(slot));
  if (replacement == nullptr) return fen_false;
  // The replacement shares no node with the assignment any more, so the old tree can go before the
  // slot is overwritten. The type check has to come before the first pass, as the built-in arrives
  // unchecked.
  delete slot;
  slot = replacement;
  run_type_check(slot);
  run_first_pass(slot);
  return fen_true;
}

}  // namespace

void rewrite_inplace_assigns_in_tree(tnode*& code) { walk_nodes(code, rewrite_one, nullptr); }
