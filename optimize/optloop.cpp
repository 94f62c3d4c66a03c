#include "optimize/optloop.h"

#include <algorithm>
#include <cmath>

#include "base/constexp.h"
#include "base/globals.h"
#include "base/cstores.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/opttree.h"
#include "optimize/optutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef_ord.h"
#include "symbols/symvar.h"

// ---------------------------------------------------------------------------
// Unrolling counted loops

namespace {

// The counted nodes of a body stop being counted here.
constexpr int32_t unroll_count_limit = 21;

// The nodes that make a copy of the body jump elsewhere than to the next
// copy.
const tnodetypeset unroll_blocking_kinds{breakn, continuen, exitn, labeln, goton, raisen};

// A variable that neither an address nor a nested routine reaches.
bool is_private_variable(const tsym* sym) {
  const auto* var = dynamic_cast<const tabstractvarsym*>(sym);
  return var != nullptr && !var->address_taken() && !var->accessed_from_other_scope();
}

struct tcounter_replacement {
  const tnode* counter;
  Tconstexprint value;
};

// Every node equal to the counter becomes the constant of this copy.
foreachnoderesult replace_counter(tnode*& slot, void* arg) {
  const auto* replacement = static_cast<const tcounter_replacement*>(arg);
  if (!nodes_equal(slot, replacement->counter)) return fen_false;
  if (slot->flags.contains(nf_write) || slot->flags.contains(nf_modify) ||
      slot->flags.contains(nf_address_taken))
    report_internal_error(ie_unrolled_counter_written);
  tnode* constant = tordconstnode_impl->create(ctor_node_create{}, replacement->value,
                                               replacement->counter->resultdef, false);
  constant->fileposinfo = slot->fileposinfo;
  delete slot;
  slot = constant;
  run_first_pass(slot);
  return fen_norecurse_false;
}

}  // namespace

uint32_t unroll_factor(tnode* body) {
  const int32_t counted = count_code_nodes(body, unroll_count_limit);
  const double budget = counted < 15 ? 90.0 : 30.0;
  // nearbyint rounds in the default mode: to the nearest, ties to even.
  const double factor = std::nearbyint(budget / static_cast<double>(std::max(counted, 1)));
  return factor < 1.0 ? 1U : static_cast<uint32_t>(factor);
}

tnode* unroll_counted_loop(tnode* node) {
  if (active_settings.optimizer_switch_set.contains(cs_opt_size) || counted_errors() != 0 ||
      node == nullptr || node->nodetype != forn)
    return nullptr;
  auto* loop = static_cast<tfornode*>(node);
  tnode* body = loop->loop_field2;
  uint64_t factor = unroll_factor(body);
  if (factor <= 1) return nullptr;
  tnode* counter = loop->left;
  if (counter == nullptr || counter->resultdef == nullptr) return nullptr;
  if (counter->nodetype == loadn && !is_private_variable(static_cast<tloadnode*>(counter)->symbol))
    return nullptr;
  if (loop->right == nullptr || loop->loop_field1 == nullptr ||
      loop->right->nodetype != ordconstn || loop->loop_field1->nodetype != ordconstn)
    return nullptr;
  const bool backward = loop->loopflags.contains(lnf_backward);
  const Tconstexprint start = static_cast<tordconstnode*>(loop->right)->value;
  const Tconstexprint end = static_cast<tordconstnode*>(loop->loop_field1)->value;
  const Tconstexprint one = constexpr_from_int64(1);
  const Tconstexprint span = backward ? constexpr_add(constexpr_sub(start, end), one)
                                      : constexpr_add(constexpr_sub(end, start), one);
  // A trip count beyond 64 bits (the whole range of a 64-bit counter)
  // wraps: such a loop is certainly not short.
  if (span.overflow || constexpr_is_negative(span)) return nullptr;
  const uint64_t count = constexpr_to_qword(span);
  if (count == 0) return nullptr;
  const bool jumps = tree_contains_node_kind(body, unroll_blocking_kinds);
  if (2 * factor >= count) factor = count;
  if (factor != count || jumps || active_settings.mode_switch_set.contains(m_tp7) ||
      active_settings.mode_switch_set.contains(m_mac))
    return nullptr;

  tstatementnode* last = nullptr;
  tblocknode* copies = create_internal_block(last);
  tcounter_replacement replacement{counter, start};
  for (uint64_t k = 0; k < count; ++k) {
    tnode* copy = body != nullptr ? body->copy_tree()
                                  : tnothingnode_impl->create(ctor_node_create{});
    const Tconstexprint offset = constexpr_from_qword(k);
    replacement.value = backward ? constexpr_sub(start, offset) : constexpr_add(start, offset);
    walk_nodes(copy, replace_counter, &replacement);
    append_statement(last, copy);
  }
  // The counter ends at the end value, as after the loop the copies stand
  // for; whether anything reads it is not known yet.
  tnode* final_value =
      tordconstnode_impl->create(ctor_node_create{}, end, counter->resultdef, false);
  final_value->fileposinfo = loop->fileposinfo;
  tnode* final_store =
      tassignmentnode_impl->create(ctor_node_create_internal{}, counter->copy_tree(), final_value);
  final_store->fileposinfo = loop->fileposinfo;
  append_statement(last, final_store);
  tstatementnode* outer_last = nullptr;
  tnode* result = create_internal_block(outer_last);
  append_statement(outer_last, copies);
  simplify_tree(result);
  return result;
}

// ---------------------------------------------------------------------------
// Counting for loops down

namespace {

// The values the end expression may have: a constant's own value, the
// range of an integer type converted to the counter's type when that range
// lies within the counter's, otherwise the counter type's range.
void end_value_range(const tnode* end, const torddef* counter_type, Tconstexprint& low,
                     Tconstexprint& high) {
  low = counter_type->low;
  high = counter_type->high;
  if (end->nodetype == ordconstn) {
    low = high = static_cast<const tordconstnode*>(end)->value;
    return;
  }
  if (end->nodetype != typeconvn) return;
  const tnode* inner = static_cast<const tunarynode*>(end)->left;
  if (inner == nullptr || inner->resultdef == nullptr || inner->resultdef->kind != orddef) return;
  const auto* inner_type = static_cast<const torddef*>(inner->resultdef);
  if (!def_is_integer(inner_type)) return;
  if (inner_type->low >= counter_type->low && inner_type->high <= counter_type->high) {
    low = inner_type->low;
    high = inner_type->high;
  }
}

// Whether the count (end - start + 1), truncated to the counter's type,
// stays the number of iterations for every end value: the counter's type
// holds 1, the last value counted down to (a subrange above it would decide
// the exit test at compile time), a positive count fits the type and a
// count of none stays at most 0.
bool count_fits_counter(const tnode* end, const torddef* counter_type, Tconstexprint start) {
  const Tconstexprint one = constexpr_from_int64(1);
  if (one < counter_type->low || counter_type->high < one) return false;
  Tconstexprint low;
  Tconstexprint high;
  end_value_range(end, counter_type, low, high);
  const Tconstexprint most = constexpr_add(constexpr_sub(high, start), one);
  if (most.overflow || most > counter_type->high) return false;
  if (low >= start) return true;
  const Tconstexprint least = constexpr_add(constexpr_sub(low, start), one);
  return !least.overflow && least >= counter_type->low;
}

foreachnoderesult count_loop_down(tnode*& slot, void* arg) {
  if (slot->nodetype != forn) return fen_false;
  auto* loop = static_cast<tfornode*>(slot);
  tnode* counter = loop->left;
  tnode* start = loop->right;
  tnode* end = loop->loop_field1;
  tnode* body = loop->loop_field2;
  if (counter == nullptr || start == nullptr || end == nullptr) return fen_false;
  if (loop->loopflags.contains(lnf_backward) ||
      !loop->loopflags.contains(lnf_dont_mind_loopvar_on_exit))
    return fen_false;
  if (!is_integer_constant(start)) return fen_false;
  for (const tnode* node : {static_cast<const tnode*>(loop), static_cast<const tnode*>(counter)})
    if (node->localswitches.contains(cs_check_overflow) ||
        node->localswitches.contains(cs_check_range))
      return fen_false;
  if (counter->nodetype != loadn ||
      !is_private_variable(static_cast<tloadnode*>(counter)->symbol))
    return fen_false;
  if (!current_procinfo->flags.contains(pi_dfaavailable))
    report_internal_error(ie_count_down_without_dfa);
  if (counter->optinfo == nullptr) return fen_false;
  if (body != nullptr) {
    compute_subtree_uses(body);
    compute_subtree_defs(body);
    const auto index = static_cast<uint32_t>(counter->optinfo->dfa_index);
    if (body->optinfo == nullptr || dynset_contains(body->optinfo->use_sum, index) ||
        dynset_contains(body->optinfo->defsum, index))
      return fen_false;
  }
  if (counter->resultdef == nullptr || counter->resultdef->kind != orddef) return fen_false;
  auto* counter_type = static_cast<torddef*>(counter->resultdef);
  const Tconstexprint first = static_cast<tordconstnode*>(start)->value;
  if (!count_fits_counter(end, counter_type, first)) return fen_false;

  loop->loopflags.include(lnf_backward);
  tnode* old_start = loop->take_right();
  loop->loop_field1 = nullptr;
  tnode* one = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1),
                                          counter_type, false);
  tnode* count = taddnode_impl->create(
      ctor_node_create_internal{}, addn,
      taddnode_impl->create(ctor_node_create_internal{}, subn, end, old_start), one);
  loop->right = ttypeconvnode_impl->create(ctor_node_create_internal{}, count, counter_type);
  loop->loop_field1 = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1),
                                                 counter_type, false);
  loop->transient_flags.exclude(tnf_do_not_execute);
  loop->loopflags.include(lnf_counter_not_used);
  loop->loopflags.include(lnf_testatbegin);
  run_type_check(loop->right);
  run_type_check(loop->loop_field1);
  loop->transient_flags.exclude(tnf_pass1_done);
  run_first_pass(slot);
  *static_cast<bool*>(arg) = true;
  return fen_false;
}

}  // namespace

bool normalise_for_loop_bounds(tnode*& code) {
  if (current_procinfo == nullptr || !current_procinfo->flags.contains(pi_dfaavailable))
    return false;
  bool changed = false;
  walk_nodes(code, count_loop_down, &changed);
  return changed;
}
