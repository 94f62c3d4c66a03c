/*
 * Walks the compiler's syntax trees to answer questions about them and to rewrite them in place.
 * Most of the work goes through one walker: a query or an edit hands it a callback with an untyped
 * argument, and the callback's answer decides whether the walk goes below the node and whether the
 * whole walk yields true. Callbacks get the slot that holds a node, not just the node, so they can
 * replace it and the walk carries on with the replacement. Cost estimates, register needs and
 * shape tests recurse by hand instead. Apart from marks on the nodes, the state kept between calls
 * is the FPU pass number, which must move on before needs are asked for on a changed tree.
 */
#include "nodes/nutils.h"

#include <algorithm>
#include <utility>

#include "base/globals.h"
#include "base/verbose.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/htypechk.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"

namespace {

constexpr int32_t ie_unexpected_node_kind = 200610141;
constexpr int32_t ie_simplify_without_flag = 201008181;
constexpr int32_t ie_not_an_ordinal_constant = 2002080202;

// Doubles as the ceiling of an estimate and as the answer for node kinds that have no price, so
// 255 means "255 or more, or unknown".
constexpr uint32_t max_complexity = 255;

// The children of a node, nil where the node has no such child.
inline tnode* left_child_or_nil(const tnode* node) {
  // The child count is what permits the cast: a count of at least 1 is taken to mean that the node
  // has the layout of tunarynode, and at least 2 that of tbinarynode.
  return node->structural_child_count() >= 1 ? static_cast<const tunarynode*>(node)->left
                                             : nullptr;
}
inline tnode* right_child_or_nil(const tnode* node) {
  return node->structural_child_count() >= 2 ? static_cast<const tbinarynode*>(node)->right
                                             : nullptr;
}

// Temp references: the cost (0 for a temp that may live in a register and
// needs no initialisation and finalisation, else 1), a constant temp, and
// the initialisation the temp runs on creation (nil when none).
uint32_t temp_reference_cost(const tnode* reference) {
  const ttempinfo* info = static_cast<const ttempbasenode*>(reference)->tempinfo;
  // Without temp information nothing shows that the temp could live in a register, so the dearer
  // cost applies.
  if (info == nullptr) return 1;
  const tdef* def = info->temptypedef;
  return temp_flags_of(*info).contains(ti_may_be_in_reg) &&
                 !(def != nullptr && def->needs_init_final())
             ? 0
             : 1;
}

bool is_constant_temp_reference(const tnode* reference) {
  const ttempinfo* info = static_cast<const ttempbasenode*>(reference)->tempinfo;
  return info != nullptr && temp_flags_of(*info).contains(ti_const);
}

tnode* executed_temp_init(tnode* reference) {
  ttempinfo* info = static_cast<ttempbasenode*>(reference)->tempinfo;
  if (info == nullptr || !temp_flags_of(*info).contains(ti_executeinitialisation)) return nullptr;
  return info->tempinit;
}

}  // namespace

// ---------------------------------------------------------------------------
// Walker

void tnode_walker::call_back(tnode*& slot) {
  // Serves the visit after the children, where it is too late for a norecurse answer to hold
  // anything back. The result is set and not cleared here, so one true answer makes the whole walk
  // true.
  const foreachnoderesult answer = callback_(slot, arg_);
  if (answer == fen_true || answer == fen_norecurse_true) result = true;
}

// The order is relative to the children: pm_preprocess walks them before the callback sees the
// node, while the other orders call back first and then descend. pm_postandagain adds a second
// callback once the children are done. An empty slot is skipped, so callbacks can read the node on
// their first visit without a null test.
void tnode_walker::walk_slot(tnode*& slot) {
  if (slot == nullptr) return;
  // Statement lists chain through right and can be very long, so they take the looping path to
  // keep the call stack shallow.
  if (slot->nodetype == statementn) {
    walk_statement_list(slot);
    return;
  }
  if (order_ == pm_preprocess) walk_children(slot);
  const foreachnoderesult answer = callback_(slot, arg_);
  if (answer == fen_true || answer == fen_norecurse_true) result = true;
  // Under pm_preprocess the children have been walked by now and a norecurse answer changes
  // nothing. Under the other orders it skips the children and also the second callback of
  // pm_postandagain.
  if (answer == fen_norecurse_false || answer == fen_norecurse_true) return;
  // The callback may have replaced the node or cleared the slot.
  if (order_ != pm_preprocess && slot != nullptr) {
    walk_children(slot);
    if (order_ == pm_postandagain) call_back(slot);
  }
}

// The same steps as walk_slot takes for each node, but along a statement
// list (right) in a loop instead of a call nested per statement: the
// callbacks that follow the rest of the list (preprocess, and the second
// one of pm_postandagain) wait on pending_ and run in reverse list order.
void tnode_walker::walk_statement_list(tnode*& first) {
  // Nested lists share pending_, since a statement's left child may hold a list of its own. Each
  // call drains only what it pushed above this mark and leaves the entries of the outer lists
  // waiting.
  const std::size_t base = pending_.size();
  tnode** slot = &first;
  while (slot != nullptr) {
    tnode** next = nullptr;
    if (order_ == pm_preprocess) {
      tnode* node = *slot;
      if (walk_extra_slots(node)) {
        walk_slot(static_cast<tbinarynode*>(node)->left);
        next = &static_cast<tbinarynode*>(node)->right;
      }
      // What waits is the address of the slot, so that the later callback can replace the
      // statement. Past the first statement that slot is the right field of the preceding
      // statement, which therefore has to stay alive until the entry has been handled.
      pending_.push_back(slot);
    } else {
      const foreachnoderesult answer = callback_(*slot, arg_);
      if (answer == fen_true || answer == fen_norecurse_true) result = true;
      // Ends the list at this statement, as a norecurse answer covers its right child too. Earlier
      // statements already on pending_ still get their second callback below.
      if (answer == fen_norecurse_false || answer == fen_norecurse_true) break;
      // The callback may have replaced the node or cleared the slot.
      tnode* node = *slot;
      if (node == nullptr) break;
      // A callback may turn the statement into another kind, such as a block. The new node then
      // ends this list: its children are walked in the normal way, and the old continuation counts
      // only if the callback kept it somewhere inside the replacement.
      if (node->nodetype != statementn) {
        walk_children(node);
        if (order_ == pm_postandagain) call_back(*slot);
        break;
      }
      if (walk_extra_slots(node)) {
        walk_slot(static_cast<tbinarynode*>(node)->left);
        next = &static_cast<tbinarynode*>(node)->right;
      }
      if (order_ == pm_postandagain) pending_.push_back(slot);
    }
    slot = nullptr;
    if (next != nullptr && *next != nullptr) {
      // A tail that is not a statement leaves the loop and is walked as an ordinary child, after
      // which slot stays null and the list is finished.
      if ((*next)->nodetype == statementn)
        slot = next;
      else
        walk_slot(*next);
    }
  }
  // Last in, first out: for S1, S2, S3 the callbacks run on S3, then S2, then S1, just as nested
  // calls would return. The order also protects the slots, because the slot of S3 lies inside S2
  // and would dangle if the callback on S2 freed its node first.
  while (pending_.size() > base) {
    tnode** waiting = pending_.back();
    pending_.pop_back();
    call_back(*waiting);
  }
}

// The slots of the node kinds whose classes hold children outside left,
// right and third, visited before left and right; false when left and right
// are not visited (an `as` node with a call).
bool tnode_walker::walk_extra_slots(tnode* node) {
  switch (node->nodetype) {
    case calln:
      return walk_call_node_slots(node, *this);
    case callparan:
      return walk_callpara_node_slots(node, *this);
    case ifn: case whilerepeatn: case forn: case tryexceptn:
      return walk_loop_node_slots(node, *this);
    case casen:
      return walk_case_blocks(node, *this);
    case raisen: case tryfinallyn:
      // walk_children goes no further than right, so a third child is reached only if its kind is
      // dealt with here.
      if (node->structural_child_count() >= 3) walk_slot(static_cast<ttertiarynode*>(node)->third);
      return true;
    case asn:
      return walk_as_node_slots(node, *this);
    case tempcreaten:
      // The initialisation hangs off the temp's shared information and not off a child field, so
      // the child count does not reveal it.
      if (ttempinfo* info = static_cast<ttempcreatenode*>(node)->tempinfo)
        walk_slot(info->tempinit);
      return true;
    default:
      return true;
  }
}

void tnode_walker::walk_children(tnode* node) {
  if (!walk_extra_slots(node)) return;
  const int32_t children = node->structural_child_count();
  if (children >= 2) {
    auto* binary = static_cast<tbinarynode*>(node);
    walk_slot(binary->left);
    walk_slot(binary->right);
  } else if (children == 1) {
    walk_slot(static_cast<tunarynode*>(node)->left);
  }
}

bool walk_nodes_ordered(tforeachprocmethod order, tnode*& slot,
                        staticforeachnodefunction callback, void* arg) {
  // A fresh walker for each walk gives it its own result and pending list, so callbacks may start
  // walks of their own, as simplify_node and find_side_effect do.
  tnode_walker walker(order, callback, arg);
  walker.walk_slot(slot);
  return walker.result;
}

bool walk_nodes(tnode*& slot, staticforeachnodefunction callback, void* arg) {
  // Parents come before their children here, which is what lets a norecurse answer prune the tree
  // below a node.
  return walk_nodes_ordered(pm_postprocess, slot, callback, arg);
}

namespace {

foreachnoderesult check_node_kind(tnode*& slot, void* arg) {
  if (!static_cast<const tnodetypeset*>(arg)->contains(slot->nodetype))
    report_internal_error(ie_unexpected_node_kind);
  return fen_false;
}

foreachnoderesult find_node_kind(tnode*& slot, void* arg) {
  // The answer stops the descent below the match, but siblings elsewhere in the tree may still be
  // visited; the walker's result stays true regardless.
  return static_cast<const tnodetypeset*>(arg)->contains(slot->nodetype) ? fen_norecurse_true
                                                                          : fen_false;
}

foreachnoderesult find_label_statement(tnode*& slot, void*) {
  return slot->nodetype == labeln && !slot->flags.contains(nf_internal) ? fen_norecurse_true
                                                                        : fen_false;
}

}  // namespace

// The slot walked is this function's own parameter. A callback that replaced the root would change
// only the local copy, so functions that take the node by value must use callbacks that leave
// nodes in place.
void assert_tree_node_kinds(tnode* node, const tnodetypeset& kinds) {
  walk_nodes(node, check_node_kind, const_cast<tnodetypeset*>(&kinds));
}

bool tree_contains_node_kind(tnode* node, const tnodetypeset& kinds) {
  return walk_nodes(node, find_node_kind, const_cast<tnodetypeset*>(&kinds));
}

bool holds_label_statement(tnode* node) {
  return node != nullptr && walk_nodes(node, find_label_statement, nullptr);
}

namespace {

// Runs under pm_postandagain, so a node is tried before its children and again after them, when
// folded operands may allow a step that was not possible the first time. The argument points to
// the flag that makes simplify_tree go round again.
foreachnoderesult simplify_node(tnode*& slot, void* arg) {
  tnode* node = slot;
  if (is_loop_node(node) && !loop_simplify_processing(node)) {
    // The condition first, so that the loop sees its simplest form.
    tnode*& condition = static_cast<tunarynode*>(node)->left;
    if (condition != nullptr) simplify_tree(condition);
    // The mark makes the nested call below skip this branch and go on to try_simplify; without it
    // the call would repeat itself without end.
    set_loop_simplify_processing(node, true);
    simplify_node(slot, arg);
    // The slot is read again because the nested call may have freed the loop and put another node
    // in its place. The mark is cleared only if a loop is still there, so that the next visit can
    // process it afresh.
    if (is_loop_node(slot)) set_loop_simplify_processing(slot, false);
    return fen_false;
  }
  // Null means nothing to simplify. A replacement must already be detached from the old node,
  // which is deleted below while the replacement lives on in its slot.
  if (tnode* replacement = node->try_simplify(true)) {
    if (arg == nullptr) report_internal_error(ie_simplify_without_flag);
    *static_cast<bool*>(arg) = true;
    // In a tree already lowered (as the optimisers simplify it), the
    // replacement is lowered too: a folded Str is an assignment of a string
    // constant that the code generator takes only from its first pass.
    const bool lowered = node->transient_flags.contains(tnf_pass1_done);
    // The lowered state has to be read before this point, since the flags disappear with the node.
    // The type check comes before the first pass, and both receive the slot itself, so either may
    // substitute a further node.
    delete node;
    slot = replacement;
    run_type_check(slot);
    if (lowered) run_first_pass(slot);
  }
  return fen_false;
}

}  // namespace

// Repeats whole walks until one of them replaces nothing, because a change high in the tree can
// open up another one elsewhere. It ends only if try_simplify eventually returns null for each
// node, so two simplifications must not undo each other.
void simplify_tree(tnode*& slot) {
  bool changed;
  do {
    changed = false;
    walk_nodes_ordered(pm_postandagain, slot, simplify_node, &changed);
  } while (changed);
}

namespace {

foreachnoderesult set_position(tnode*& slot, void* arg) {
  slot->fileposinfo = *static_cast<const tfileposinfo*>(arg);
  return fen_false;
}

struct tclear_flags {
  const tnodeflags* node_flags;
  const TTransientNodeFlags* transient;
};

// Takes away the given flags by set difference and leaves the others as they were; an empty set
// changes nothing.
foreachnoderesult clear_flags(tnode*& slot, void* arg) {
  const auto* clear = static_cast<const tclear_flags*>(arg);
  slot->flags = slot->flags - *clear->node_flags;
  slot->transient_flags = slot->transient_flags - *clear->transient;
  return fen_false;
}

struct tswitch_change {
  tlocalswitch local_switch;
  bool on;
};

foreachnoderesult change_local_switch(tnode*& slot, void* arg) {
  const auto* change = static_cast<const tswitch_change*>(arg);
  if (change->on)
    slot->localswitches.include(change->local_switch);
  else
    slot->localswitches.exclude(change->local_switch);
  return fen_false;
}

// Clears the marks of earlier passes so that the tree can go through them again. Only assignments
// lose their result type; other nodes keep theirs.
foreachnoderesult reset_for_recheck(tnode*& slot, void*) {
  slot->flags.exclude(nf_write);
  slot->flags.exclude(nf_modify);
  slot->transient_flags.exclude(tnf_pass1_done);
  if (slot->nodetype == assignn) slot->resultdef = nullptr;
  return fen_false;
}

}  // namespace

void set_tree_fileposinfo(tnode*& slot, const tfileposinfo& position) {
  walk_nodes(slot, set_position, const_cast<tfileposinfo*>(&position));
}

void clear_tree_flags(tnode* node, const tnodeflags& node_flags,
                      const TTransientNodeFlags& transient) {
  tclear_flags clear{&node_flags, &transient};
  walk_nodes(node, clear_flags, &clear);
}

void set_tree_local_switch(tnode* node, tlocalswitch local_switch, bool on) {
  tswitch_change change{local_switch, on};
  walk_nodes(node, change_local_switch, &change);
}

void reset_tree_for_recheck(tnode* node) { walk_nodes(node, reset_for_recheck, nullptr); }

// ---------------------------------------------------------------------------
// Complexity

namespace {

// A conversion costs nothing when it keeps the value, or when it views a
// constant or register value as an array; else one step.
uint32_t conversion_cost(const tnode* node) {
  if (conversion_keeps_value(node)) return 0;
  const auto* conversion = static_cast<const ttypeconvnode*>(node);
  const tnode* operand = conversion->left;
  if (conversion->convtype == tc_pointer_2_array && operand != nullptr &&
      (operand->expectloc == LOC_CONSTANT || operand->expectloc == LOC_REGISTER ||
       operand->expectloc == LOC_CREGISTER))
    return 0;
  return 1;
}

// The cost so far plus the cost of `node`; `cost` stays below 256 + 255 so
// that no sum overflows.
uint32_t add_complexity(uint32_t cost, const tnode* node) {
  while (node != nullptr && cost < max_complexity) {
    switch (node->nodetype) {
      case addn: case subn: case symdifn: case assignn: case ltn: case lten: case gtn:
      case gten: case equaln: case unequaln: case orn: case xorn: case shrn: case shln:
      case andn: case vecn:
        cost = add_complexity(cost + 1, left_child_or_nil(node));
        node = right_child_or_nil(node);
        break;
      case muln:
        cost = add_complexity(cost + 4, left_child_or_nil(node));
        node = right_child_or_nil(node);
        break;
      case divn: case modn: case slashn:
        cost = add_complexity(cost + 10, left_child_or_nil(node));
        node = right_child_or_nil(node);
        break;
      case inn:
        cost = add_complexity(cost + 3, left_child_or_nil(node));
        node = right_child_or_nil(node);
        break;
      case statementn:
        cost = add_complexity(cost, left_child_or_nil(node));
        node = right_child_or_nil(node);
        break;
      case loadn:
        cost = add_complexity(cost, left_child_or_nil(node)) + load_node_cost(node);
        node = nullptr;
        break;
      case subscriptn:
        cost += subscript_node_cost(node);
        node = left_child_or_nil(node);
        break;
      case derefn: case addrn: case notn:
        cost += 1;
        node = left_child_or_nil(node);
        break;
      case typeconvn:
        cost += conversion_cost(node);
        node = left_child_or_nil(node);
        break;
      case callparan:
        // Returns the ceiling at once, which rules the whole expression out as cheap whatever the
        // rest of it costs.
        if (is_managed_out_parameter(node)) return max_complexity;
        cost += 1;
        node = left_child_or_nil(node);
        break;
      case exitn:
        cost += 2;
        node = left_child_or_nil(node);
        break;
      case blockn:
        node = left_child_or_nil(node);
        break;
      case realconstn:
        cost += 2;
        node = nullptr;
        break;
      case stringconstn: case setconstn: case loadvmtaddrn: case rttin: case loadparentfpn:
        cost += 1;
        node = nullptr;
        break;
      case temprefn:
        cost += temp_reference_cost(node);
        node = nullptr;
        break;
      case ordconstn: case pointerconstn: case niln: case tempcreaten: case tempdeleten:
      case nothingn:
        node = nullptr;
        break;
      case inlinen: {
        tnode* left = left_child_or_nil(node);
        switch (inline_node_cost_kind(node)) {
          case ick_unary:
            cost += 1;
            node = left;
            break;
          case ick_size_query:
            cost += 1;
            // A type operand is not evaluated and adds nothing. Following it would reach the
            // default case and turn the estimate into 255.
            node = left != nullptr && left->nodetype == typen ? nullptr : left;
            break;
          case ick_two_arguments:
            cost += 1;
            // Both values are taken straight out of the parameter chain, because the callparan
            // case follows only left and would miss the second one. The parameter nodes themselves
            // are not charged for.
            if (left != nullptr && left->nodetype == callparan) {
              cost = add_complexity(cost, left_child_or_nil(left));
              const tnode* second = right_child_or_nil(left);
              node = second != nullptr ? left_child_or_nil(second) : nullptr;
            } else {
              node = left;
            }
            break;
          case ick_leaf:
            cost += 1;
            node = nullptr;
            break;
          case ick_abs_long:
            cost += 3;
            node = left;
            break;
          case ick_sqr_real:
            cost += 2;
            node = left;
            break;
          case ick_transcendental:
            cost += 15;
            node = left;
            break;
          case ick_costly:
          default:
            return max_complexity;
        }
        break;
      }
      // Kinds without a price, among them calls, branches and loops, count as the most expensive.
      default:
        return max_complexity;
    }
  }
  // The last addition can overshoot: 250 plus 15 for a transcendental gives 265, which is returned
  // as 255.
  return cost < max_complexity ? cost : max_complexity;
}

}  // namespace

uint32_t estimate_complexity(const tnode* node) { return add_complexity(0, node); }

namespace {

inline bool in_fpu_register(const tnode* node) {
  return node != nullptr && (node->expectloc == LOC_FPUREGISTER || node->expectloc == LOC_CFPUREGISTER);
}

}  // namespace

namespace {

// Zero means that no pass has been started, and then nothing is remembered on the nodes.
uint32_t current_fpu_need_pass = 0;

int32_t work_out_fpu_register_need(const tnode* node);

}  // namespace

// Makes every remembered need stale at once, because the stamps on the nodes no longer match the
// number. Call it before asking about trees whose shape or expected locations have changed since
// the last pass.
void start_fpu_need_pass() { ++current_fpu_need_pass; }

// Within a pass each node is worked out once and later questions about it are answered from the
// node. That holds only as long as the children and expected locations stay the same during the
// pass.
int32_t fpu_register_need(const tnode* node) {
  if (node == nullptr) return 0;
  if (current_fpu_need_pass == 0) return work_out_fpu_register_need(node);
  if (node->fpu_need_pass == current_fpu_need_pass) return node->fpu_need;
  const int32_t need = work_out_fpu_register_need(node);
  // The node is const for callers; only the two cache fields are written, and the tree's meaning
  // does not change.
  auto* kept = const_cast<tnode*>(node);
  kept->fpu_need_pass = current_fpu_need_pass;
  kept->fpu_need = need;
  return need;
}

namespace {

// Takes the largest need among the children, not their sum, and then adjusts it for the node.
// Example: an addition held in an FPU register with two loads in FPU registers starts at 1, rises
// to 2 for the operands and ends at 3. A comparison of the same loads whose result lies elsewhere
// stays at 2.
int32_t work_out_fpu_register_need(const tnode* node) {
  int32_t need = 0;
  const int32_t children = node->structural_child_count();
  if (children >= 1) need = fpu_register_need(static_cast<const tunarynode*>(node)->left);
  if (children >= 2)
    need = std::max(need, fpu_register_need(static_cast<const tbinarynode*>(node)->right));
  if (children >= 3)
    need = std::max(need, fpu_register_need(static_cast<const ttertiarynode*>(node)->third));
  switch (node->nodetype) {
    case addn: case muln: case subn: case assignn: case ltn: case lten: case gtn: case gten:
    case equaln: case unequaln: case slashn:
      if (in_fpu_register(left_child_or_nil(node)) || in_fpu_register(right_child_or_nil(node)))
        need = std::max(need, 2);
      if (in_fpu_register(node)) ++need;
      return need;
    case loadn: case typeconvn: case realconstn:
      if (in_fpu_register(node)) need = std::max(need, 1);
      return need;
    case calln:
      // The needs of the arguments do not carry over to the expression around the call.
      return 0;
    default:
      return need;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Side effects and shapes of code

namespace {

const tlocalswitches overflow_or_range_checks = {cs_check_overflow, cs_check_range};

// Decides for the node alone, as the walker brings the children separately. Some kinds count
// whatever their type, integer arithmetic counts only under overflow or range checks, and
// arithmetic and comparisons on the listed real types count even without them.
bool may_raise(const tnode* node) {
  switch (node->nodetype) {
    case divn: case slashn: case derefn: case vecn:
      return true;
    case subscriptn:
      return is_implicit_deref_subscript(node);
    default:
      break;
  }
  if ((node->nodetype == addn || node->nodetype == muln || node->nodetype == subn ||
       node->nodetype == unaryminusn) &&
      node->localswitches.intersects(overflow_or_range_checks))
    return true;
  switch (node->nodetype) {
    case addn: case muln: case subn: case ltn: case lten: case gtn: case gten: case equaln:
    case unequaln: case slashn: case unaryminusn: {
      // The left operand's type decides, since the result of a comparison is not itself a real.
      const tnode* left = left_child_or_nil(node);
      return left != nullptr && def_is_binary_real_or_c_extended(left->resultdef);
    }
    default:
      return false;
  }
}

foreachnoderesult find_side_effect(tnode*& slot, void* arg) {
  const tmhs_flags& options = *static_cast<const tmhs_flags*>(arg);
  tnode* node = slot;
  bool found = false;
  switch (node->nodetype) {
    case assignn: case calln: case asmn: case finalizetempsn:
      found = true;
      break;
    case inlinen:
      found = inline_node_has_side_effects(node);
      break;
    case loadn:
      found = load_node_has_side_effects(node);
      break;
    case temprefn:
      // The initialisation belongs to the temp and is not a child of the reference, so the walker
      // does not come across it here. It is searched by a separate walk under the same options.
      if (tnode* init = executed_temp_init(node))
        found = has_possible_side_effects(init, options);
      break;
    default:
      break;
  }
  // Possible exceptions count only on request; without mhs_exceptions a division or a dereference
  // is no side effect.
  if (!found && options.contains(mhs_exceptions)) found = may_raise(node);
  return found ? fen_norecurse_true : fen_false;
}

// Whether the node itself is conditional code: a branch, a loop, an
// exception handler or a short-circuit boolean operator.
bool is_conditional_node(const tnode* node) {
  switch (node->nodetype) {
    case ifn: case whilerepeatn: case forn: case tryexceptn:
      return true;
    case orn: case andn:
      // The type test matters because the same node kinds also stand for bitwise operations, which
      // evaluate both operands without a branch.
      return def_is_boolean(node->resultdef) && is_short_circuit_op(node);
    default:
      return false;
  }
}

foreachnoderesult find_conditional_code(tnode*& slot, void*) {
  return is_conditional_node(slot) ? fen_norecurse_true : fen_false;
}

foreachnoderesult count_node(tnode*& slot, void* arg) {
  (void)slot;
  int32_t& budget = *static_cast<int32_t*>(arg);
  // A spent budget stops the descent, so large trees are not walked in full and the count never
  // passes the limit: five nodes under a limit of 3 give 3.
  if (budget == 0) return fen_norecurse_false;
  --budget;
  return fen_false;
}

foreachnoderesult count_code_node(tnode*& slot, void* arg) {
  int32_t& budget = *static_cast<int32_t*>(arg);
  if (budget == 0) return fen_norecurse_false;
  switch (slot->nodetype) {
    // Nodes that only group others are free. A block holding one statement that assigns a constant
    // to a plain load counts 3 here, against 5 in count_tree_nodes.
    case callparan: case blockn: case statementn: case nothingn:
      break;
    default:
      --budget;
  }
  return fen_false;
}

}  // namespace

bool has_possible_side_effects(tnode* node, const tmhs_flags& options) {
  return walk_nodes(node, find_side_effect, const_cast<tmhs_flags*>(&options));
}

namespace {

// has_conditional_code without the walker for the nodes of plain
// expressions and statement lists, which hold no children outside left
// and right; the other kinds go to the walker, which knows their slots.
bool tree_has_conditional_code(tnode* node) {
  while (node != nullptr) {
    if (is_conditional_node(node)) return true;
    switch (node->nodetype) {
      case calln: case callparan: case casen: case raisen: case tryfinallyn: case asn:
      case tempcreaten:
        // The walker covers this node and everything below it, so its answer is final for the rest
        // of the loop as well.
        return walk_nodes(node, find_conditional_code, nullptr);
      default:
        break;
    }
    // As in the walker, a third child is visited only by the kinds above.
    const int32_t children = node->structural_child_count();
    if (children >= 2) {
      if (tree_has_conditional_code(static_cast<tunarynode*>(node)->left)) return true;
      // Continuing with right in the loop keeps long statement lists from nesting a call per
      // statement.
      node = static_cast<tbinarynode*>(node)->right;
    } else if (children == 1) {
      node = static_cast<tunarynode*>(node)->left;
    } else {
      node = nullptr;
    }
  }
  return false;
}

}  // namespace

bool has_conditional_code(tnode* node) { return tree_has_conditional_code(node); }

int32_t count_tree_nodes(tnode* node, int32_t limit) {
  int32_t budget = limit;
  walk_nodes(node, count_node, &budget);
  return limit - budget;
}

int32_t count_code_nodes(tnode* node, int32_t limit) {
  int32_t budget = limit;
  walk_nodes(node, count_code_node, &budget);
  return limit - budget;
}

// Null, nothing nodes, and blocks or lists made up of nothing else count as empty. Any other node
// makes the tree non-empty, even if it has no effect.
bool is_empty_code_tree(const tnode* node) {
  while (node != nullptr) {
    switch (node->nodetype) {
      case blockn:
        node = left_child_or_nil(node);
        break;
      case statementn:
        for (const tnode* statement = node; statement != nullptr;
             statement = right_child_or_nil(statement)) {
          // A tail that is not a statement closes the list. Everything before it was found empty,
          // so it alone decides.
          if (statement->nodetype != statementn) return is_empty_code_tree(statement);
          if (!is_empty_code_tree(left_child_or_nil(statement))) return false;
        }
        return true;
      case nothingn:
        return true;
      default:
        return false;
    }
  }
  return true;
}

bool is_constant_value(const tnode* node) {
  if (node == nullptr) return false;
  if (is_constant_node(node)) return true;
  if (node->nodetype == temprefn) return is_constant_temp_reference(node);
  if (node->nodetype == loadn) return is_constant_parameter_load(node);
  return false;
}

namespace {

// The type's values all lie above 0 or all below it.
bool range_excludes_zero(const tdef* def) {
  if (const auto* ord = dynamic_cast<const torddef*>(def)) {
    // A void type has no values, so its bounds prove nothing.
    if (ord->ord_kind == uvoid) return false;
    const Tconstexprint zero = constexpr_from_int64(0);
    // Both bounds must lie on the same side: 1..10 and -5..-1 exclude zero, while -5..5 and 0..10
    // do not.
    return constexpr_less(zero, ord->low) || constexpr_less(ord->high, zero);
  }
  if (const auto* enumeration = dynamic_cast<const tenumdef*>(def))
    return enumeration->min_value() > 0 || enumeration->max_value() < 0;
  return false;
}

}  // namespace

// True is a proof, while false means only that nothing could be shown; a caller must not read it
// as "is zero".
bool is_known_nonzero(const tnode* node) {
  if (node == nullptr) return false;
  if (is_integer_constant(node))
    return static_cast<const tordconstnode*>(node)->value.value != 0;
  if (node->resultdef != nullptr && def_is_ordinal(node->resultdef) &&
      range_excludes_zero(node->resultdef))
    return true;
  if (node->nodetype == typeconvn &&
      static_cast<const ttypeconvnode*>(node)->convtype == tc_int_2_int) {
    const tnode* operand = left_child_or_nil(node);
    // Only a conversion that does not narrow keeps the proof. Cut to one byte, 256 becomes 0
    // although the operand is nonzero.
    return operand != nullptr && node->resultdef != nullptr && operand->resultdef != nullptr &&
           node->resultdef->byte_size() >= operand->resultdef->byte_size() &&
           is_known_nonzero(operand);
  }
  if (node->nodetype == orn)
    return is_known_nonzero(left_child_or_nil(node)) || is_known_nonzero(right_child_or_nil(node));
  return false;
}

bool is_short_circuit_op(const tnode* node) {
  if (node == nullptr || (node->nodetype != orn && node->nodetype != andn)) return false;
  // A node flagged as short-circuit stays so even under full boolean evaluation. The operand type
  // is not looked at, so callers that need a boolean operator have to test for it, as
  // is_conditional_node does.
  return !node->localswitches.contains(cs_full_boolean_eval) || has_short_bool_flag(node);
}

bool is_ordinal_constant_with_value(const tnode* node, const Tconstexprint& value) {
  return is_integer_constant(node) &&
         constexpr_equal(static_cast<const tordconstnode*>(node)->value, value);
}

// The caller must have established that the node is one of these three kinds; anything else is an
// internal error.
Tconstexprint constant_ordinal_value(const tnode* node) {
  switch (node->nodetype) {
    case ordconstn:
      return static_cast<const tordconstnode*>(node)->value;
    case pointerconstn:
      return constexpr_from_qword(static_cast<const tpointerconstnode*>(node)->value);
    case niln:
      return constexpr_from_int64(0);
    default:
      report_internal_error(ie_not_an_ordinal_constant);
  }
}

bool is_inline_node_of(const tnode* node, int32_t inline_number) {
  return node != nullptr && node->nodetype == inlinen &&
         inline_node_number(node) == inline_number;
}

// ---------------------------------------------------------------------------
// Statement shapes

bool collect_statements(tnode* node, std::span<tnode*> statements) {
  for (tnode*& entry : statements) {
    if (node == nullptr || node->nodetype != statementn) return false;
    entry = node;
    node = right_child_or_nil(node);
  }
  return true;
}

bool single_statement_content(tnode* node, tnode*& content) {
  while (node != nullptr) {
    switch (node->nodetype) {
      case assignn: case calln: case inlinen:
        content = node;
        return true;
      case blockn:
        node = left_child_or_nil(node);
        break;
      case statementn:
        // An empty statement or a second one rules the list out. Otherwise the content is handed
        // back whatever its kind, so a block inside the statement is returned as a block and not
        // opened.
        if (right_child_or_nil(node) != nullptr || left_child_or_nil(node) == nullptr) return false;
        content = left_child_or_nil(node);
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Follows the last statement down through nested blocks and lists. The result is null if that path
// ends in an empty block or statement, even when earlier statements have content.
tnode* last_statement_content(tnode* node) {
  while (node != nullptr) {
    if (node->nodetype == statementn) {
      while (right_child_or_nil(node) != nullptr) node = right_child_or_nil(node);
      node = left_child_or_nil(node);
    } else if (node->nodetype == blockn) {
      node = left_child_or_nil(node);
    } else {
      break;
    }
  }
  return node;
}

// ---------------------------------------------------------------------------
// Rewrites

tnode*& strip_noop_conversions(tnode*& slot) {
  tnode** current = &slot;
  while (*current != nullptr && (*current)->nodetype == typeconvn &&
         (*current)->structural_child_count() >= 1 &&
         conversion_keeps_value(*current))
    current = &static_cast<tunarynode*>(*current)->left;
  return *current;
}

// Each round drops one pair, so dereferencing the address of x gives x, however often the pair is
// nested. Nothing is freed or detached, and the tree still owns the returned node.
tnode* skip_deref_of_address(tnode* node) {
  while (node != nullptr && node->nodetype == derefn) {
    tnode* address = left_child_or_nil(node);
    if (address == nullptr || address->nodetype != addrn) break;
    node = left_child_or_nil(address);
  }
  return node;
}

// Takes ownership from the source slot and frees what the destination held. If the source was a
// slot of that freed node, the caller must not touch it after the call.
void move_node_into(tnode*& destination, tnode*& source) {
  if (&destination == &source) return;
  // The source may be a slot of the destination's own node (an operand
  // replacing its parent): it is emptied before that node is freed.
  tnode* moved = source;
  source = nullptr;
  delete destination;
  destination = moved;
}

bool match_commutative_2(tnode*& a, tnode*& b, TMatchProc2 match, void* match_arg,
                         TTransformProc2 transform, void* transform_arg, tnode*& result) {
  if (!match(a, b, match_arg)) {
    if (!match(b, a, match_arg)) return false;
    // Swaps the caller's own slots, so the tree keeps the matching order after the call. When
    // neither order matches, both slots and the result are left untouched.
    std::swap(a, b);
  }
  result = transform(a, b, transform_arg);
  return true;
}

bool match_commutative_4(tnode* a, tnode* b, tnode* c, tnode* d, TMatchProc4 match,
                         void* match_arg, TTransformProc4 transform, void* transform_arg,
                         tnode*& result) {
  // Of the 24 possible orders only these 8 keep a with b and c with d, as fits an expression such
  // as (a op b) op (c op d). The first match wins, and the caller's pointers are not swapped.
  tnode* const orders[8][4] = {{a, b, c, d}, {a, b, d, c}, {b, a, c, d}, {b, a, d, c},
                               {c, d, a, b}, {c, d, b, a}, {d, c, a, b}, {d, c, b, a}};
  for (const auto& o : orders) {
    if (match(o[0], o[1], o[2], o[3], match_arg)) {
      result = transform(o[0], o[1], o[2], o[3], transform_arg);
      return true;
    }
  }
  return false;
}

namespace {

struct tsymbolretarget {
  tsym* from;
  tsym* to;
};

foreachnoderesult retarget_symbol_load(tnode*& slot, void* arg) {
  auto* retarget = static_cast<tsymbolretarget*>(arg);
  if (slot->nodetype != loadn) return fen_true;
  auto* load = static_cast<tloadnode*>(slot);
  if (load->symbol != retarget->from) return fen_true;
  load->symbol = retarget->to;
  // The symbol table has to follow the symbol, so the replacement symbol must not be null here.
  load->symtable = retarget->to->owner;
  // The old type belongs to the old symbol. It is cleared so that the type check works it out
  // again from the new one.
  load->resultdef = nullptr;
  delete load->left;
  load->left = nullptr;
  run_type_check(slot);
  return fen_true;
}

}  // namespace

void retarget_symbol_loads(tnode*& tree, tsym* from, tsym* to) {
  tsymbolretarget retarget{from, to};
  // Children come first, so by the time a load drops its left child and is checked again the walk
  // has finished below it and does not return to the freed nodes.
  walk_nodes_ordered(pm_preprocess, tree, retarget_symbol_load, &retarget);
}
