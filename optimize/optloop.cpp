#include "optimize/optloop.h"

#include <algorithm>
#include <cmath>

#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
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
  tstatementnode* outer_last = nullptr;
  tnode* result = create_internal_block(outer_last);
  append_statement(outer_last, copies);
  simplify_tree(result);
  return result;
}
