// Induction variables of for loops: a product of the counter with a value
// that does not change in the loop, and the address of an array element
// indexed by the counter, become temps set before the loop and stepped once
// per iteration.

#include <utility>
#include <vector>

#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/nodes/ncgmem.h"
#include "codegen/procinfo.h"
#include "nodes/compinnr.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/optloop.h"
#include "optimize/opttree.h"
#include "optimize/optutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symvar.h"

namespace {

// A variable whose value only the routine's own statements change: a local
// variable or a value parameter that no address and no nested routine
// reaches.  A called routine may change any other variable.
bool is_private_variable(const tsym* sym) {
  if (sym == nullptr) return false;
  if (sym->kind != localvarsym && sym->kind != paravarsym) return false;
  const auto* var = static_cast<const tabstractvarsym*>(sym);
  if (sym->kind == paravarsym && var->var_kind != vs_value) return false;
  return !var->address_taken() && !var->accessed_from_other_scope();
}

bool is_counter_read(const tfornode* loop, const tnode* node) {
  return node != nullptr && node->nodetype == loadn && nodes_equal(node, loop->left) &&
         !node->flags.contains(nf_write) && !node->flags.contains(nf_modify);
}

bool fits_a_register(const tdef* def) {
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  return stored != nullptr && (stored->fits_integer_register() || stored->fits_fpu_register());
}

class toptimizeinductionvariablescontext {
public:
  tfornode* loop = nullptr;
  tblocknode* init_block = nullptr;
  tstatementnode* init_last = nullptr;
  tblocknode* step_block = nullptr;
  tstatementnode* step_last = nullptr;
  tblocknode* delete_block = nullptr;
  tstatementnode* delete_last = nullptr;
  // The temps and the expressions they replace (detached, owned here).
  std::vector<std::pair<ttempcreatenode*, tnode*>> pairs;
  std::size_t count = 0;
  bool found = false;
  bool step_at_end = true;
  // The start value evaluated once into a temp (the loop's start then
  // refers to it), or nil while it is cheap or not cached yet.
  ttempcreatenode* start_temp = nullptr;
  bool start_checked = false;

  ~toptimizeinductionvariablescontext() { forget_pairs(); }

  // Starts a loop: no blocks, no pairs.
  void reset(tfornode* for_node) {
    forget_pairs();
    loop = for_node;
    init_block = step_block = delete_block = nullptr;
    init_last = step_last = delete_last = nullptr;
    step_at_end = true;
    start_temp = nullptr;
    start_checked = false;
  }

  void forget_pairs() {
    for (std::size_t i = 0; i < count; ++i) delete pairs[i].second;
    count = 0;
  }

  void add_pair(ttempcreatenode* temp, tnode* expression) {
    if (count == pairs.size()) pairs.resize(count + count / 2 + 4);
    pairs[count++] = {temp, expression};
  }

  ttempcreatenode* earlier_temp_for(const tnode* expression) const {
    for (std::size_t i = 0; i < count; ++i)
      if (nodes_equal(pairs[i].second, expression)) return pairs[i].first;
    return nullptr;
  }

  // The three blocks, made when the first temp is.
  void ensure_blocks() {
    if (init_block != nullptr) return;
    init_block = create_internal_block(init_last);
    step_block = create_internal_block(step_last);
    delete_block = create_internal_block(delete_last);
    step_at_end = !tree_contains_node_kind(loop->loop_field2, tnodetypeset{continuen});
  }

  // A copy of the start value; a start value that is not cheap is first
  // evaluated once into a temp that the loop then starts from.
  tnode* start_value() {
    if (!start_checked) {
      start_checked = true;
      start_temp = cache_in_temp_ref_if_complex(
          loop->right, init_block, init_last,
          static_cast<int32_t>(loop->right->resultdef->byte_size()), true);
      if (start_temp != nullptr) run_first_pass(loop->right);
    }
    return loop->right->copy_tree();
  }

  // The start value one step before the first iteration, when the step
  // comes at the start of the body.
  tnode* first_step_base() {
    tnode* start = start_value();
    if (step_at_end) return start;
    tnode* one = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1),
                                            start->resultdef, false);
    const bool backward = loop->loopflags.contains(lnf_backward);
    return taddnode_impl->create(ctor_node_create_internal{}, backward ? addn : subn, start, one);
  }

  void append_step(ttempcreatenode* temp, tnode* amount) {
    const int32_t builtin = loop->loopflags.contains(lnf_backward) ? in_dec_x : in_inc_x;
    tnode* arguments = call_argument(ttemprefnode_impl->create(ctor_node_create{}, temp),
                                     call_argument(amount, nullptr));
    append_statement(step_last,
                     tinlinenode_impl->create(ctor_node_create_internal{}, builtin, false, arguments));
  }
};

// The element of an indexed array through the pointer temp.
tnode* element_through(ttempcreatenode* temp, tnode* replaced) {
  tnode* deref = tderefnode_impl->create(ctor_node_create{},
                                         ttemprefnode_impl->create(ctor_node_create{}, temp));
  if (replaced->flags.contains(nf_write)) deref->flags.include(nf_write);
  if (replaced->flags.contains(nf_modify)) deref->flags.include(nf_modify);
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, deref, replaced->resultdef);
}

// Puts the replacement into the slot, keeping the replaced node for
// comparisons (or freeing it when an earlier pair already holds one).
void install(tnode*& slot, tnode* replacement, bool keep_old) {
  tnode* old = slot;
  replacement->fileposinfo = old->fileposinfo;
  slot = replacement;
  if (!keep_old) delete old;
  run_first_pass(slot);
}

tnode* replacement_for(ttempcreatenode* temp, tnode* replaced) {
  switch (replaced->nodetype) {
    case muln:
      return ttemprefnode_impl->create(ctor_node_create{}, temp);
    case vecn: {
      tnode* result = element_through(temp, replaced);
      if ((replaced->flags.contains(nf_write) || replaced->flags.contains(nf_modify)) &&
          (result->nodetype != typeconvn ||
           static_cast<tunarynode*>(result)->left->nodetype != derefn))
        report_internal_error(ie_induction_written_shape);
      return result;
    }
    default:
      report_internal_error(ie_induction_reuse_kind);
  }
}

bool reduce_multiplication(toptimizeinductionvariablescontext& context, tnode*& slot) {
  auto* product = static_cast<tbinarynode*>(slot);
  tfornode* loop = context.loop;
  if (is_counter_read(loop, product->right) && keeps_value_in_loop(loop, product->left))
    product->swap_operands();
  if (!is_counter_read(loop, product->left) || !keeps_value_in_loop(loop, product->right))
    return false;
  // With overflow checks the extra step after the last iteration could
  // report an overflow that the loop itself never computes.
  if (product->localswitches.contains(cs_check_overflow) ||
      loop->localswitches.contains(cs_check_overflow))
    return false;
  context.found = true;
  if (ttempcreatenode* earlier = context.earlier_temp_for(slot)) {
    install(slot, replacement_for(earlier, slot), false);
    return true;
  }
  tdef* type = slot->resultdef;
  context.ensure_blocks();
  auto* temp = static_cast<ttempcreatenode*>(
      ttempcreatenode_impl->create(ctor_node_create{}, type, static_cast<int32_t>(type->byte_size()),
                                   tt_persistent, fits_a_register(type)));
  context.add_pair(temp, slot);
  context.append_step(temp, product->right->copy_tree());
  append_statement(context.init_last, temp);
  tnode* base = context.first_step_base();
  append_statement(context.init_last,
                   tassignmentnode_impl->create(
                       ctor_node_create_internal{},
                       ttemprefnode_impl->create(ctor_node_create{}, temp),
                       taddnode_impl->create(ctor_node_create_internal{}, muln, base,
                                             product->right->copy_tree())));
  append_statement(context.delete_last, ttempdeletenode_impl->create(ctor_node_create{}, temp));
  install(slot, replacement_for(temp, slot), true);
  return true;
}

bool reduce_indexing(toptimizeinductionvariablescontext& context, tnode*& slot) {
  auto* access = static_cast<tvecnode*>(slot);
  tfornode* loop = context.loop;
  tnode* array = access->left;
  tnode* index = access->right;
  if (array == nullptr || index == nullptr || array->resultdef == nullptr) return false;
  const tdef* array_def = array->resultdef;
  if (array_def->kind != arraydef || def_is_special_array(array_def) ||
      def_is_bitpacked_array(array_def))
    return false;
  const tnode* counter = index;
  if (index->nodetype == typeconvn) counter = static_cast<tunarynode*>(index)->left;
  if (counter == nullptr || !nodes_equal(counter, loop->left) ||
      index->flags.contains(nf_write) || index->flags.contains(nf_modify) ||
      counter->flags.contains(nf_write) || counter->flags.contains(nf_modify))
    return false;
  if (array->nodetype != loadn) return false;
  auto* cg_access = dynamic_cast<tcgvecnode*>(access);
  if (cg_access == nullptr) return false;
  int64_t byte_stride = 0;
  const int64_t stride = cg_access->element_stride(byte_stride);
  int32_t exponent = 0;
  if (stride <= 0 || test_power_of_two_const(constexpr_from_int64(stride), exponent)) return false;
  // The pointer skips the range check of every element and the start value
  // may lie outside the array when the loop does not run.
  if (access->localswitches.contains(cs_check_range) ||
      loop->localswitches.contains(cs_check_range))
    return false;
  context.found = true;
  if (ttempcreatenode* earlier = context.earlier_temp_for(slot)) {
    install(slot, replacement_for(earlier, slot), false);
    return true;
  }
  context.ensure_blocks();
  auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
      ctor_node_create{}, void_pointer, static_cast<int32_t>(void_pointer->byte_size()),
      tt_persistent, true));
  context.add_pair(temp, slot);
  context.append_step(temp, tordconstnode_impl->create(ctor_node_create{},
                                                       constexpr_from_int64(stride), ulong_def,
                                                       false));
  append_statement(context.init_last, temp);
  tnode* start = context.start_value();
  tnode* first = taddrnode_impl->create(
      ctor_node_create_internal{},
      tvecnode_impl->create(ctor_node_create{}, array->copy_tree(),
                            ttypeconvnode_impl->create(ctor_node_create_internal{}, start,
                                                       index->resultdef)));
  if (!context.step_at_end) {
    const bool backward = loop->loopflags.contains(lnf_backward);
    first = taddnode_impl->create(
        ctor_node_create_internal{}, backward ? addn : subn,
        ttypeconvnode_impl->create(ctor_node_create_internal{}, first, void_pointer),
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(stride), ulong_def,
                                   false));
  }
  append_statement(context.init_last,
                   tassignmentnode_impl->create(ctor_node_create_internal{},
                                                ttemprefnode_impl->create(ctor_node_create{}, temp),
                                                first));
  append_statement(context.delete_last, ttempdeletenode_impl->create(ctor_node_create{}, temp));
  install(slot, replacement_for(temp, slot), true);
  return true;
}

foreachnoderesult strength_reduce_node(tnode*& slot, void* arg) {
  auto& context = *static_cast<toptimizeinductionvariablescontext*>(arg);
  if (slot->nodetype == muln && reduce_multiplication(context, slot)) return fen_norecurse_false;
  if (slot->nodetype == vecn && reduce_indexing(context, slot)) return fen_norecurse_false;
  return fen_false;
}

// Rewrites one for loop; the slot then holds the initialisation, the new
// loop and the deletions.
void reduce_loop(toptimizeinductionvariablescontext& context, tnode*& slot) {
  auto* loop = static_cast<tfornode*>(slot);
  if (loop->loop_field2 == nullptr) return;
  // A start value that is not cheap (a call, say) would have to be
  // evaluated once into a temp of its own before the loop: such loops are
  // left as they are.
  if (loop->right == nullptr || estimate_complexity(loop->right) > 4 ||
      has_possible_side_effects(loop->right, tmhs_flags{}))
    return;
  if (dfa_available()) compute_subtree_defs(loop->loop_field2);
  context.reset(loop);
  walk_nodes(loop->loop_field2, strength_reduce_node, &context);
  if (context.init_block == nullptr) {
    context.forget_pairs();
    return;
  }
  tnode* init = context.init_block;
  tnode* step = context.step_block;
  tnode* deletion = context.delete_block;
  run_first_pass(init);
  run_first_pass(step);
  run_first_pass(deletion);

  tstatementnode* body_last = nullptr;
  tblocknode* body = create_internal_block(body_last);
  tnode* old_body = loop->loop_field2;
  loop->loop_field2 = nullptr;
  if (context.step_at_end) {
    append_statement(body_last, old_body);
    append_statement(body_last, step);
  } else {
    append_statement(body_last, step);
    append_statement(body_last, old_body);
  }
  tnode* end = loop->loop_field1;
  loop->loop_field1 = nullptr;
  tnode* counter = loop->take_left();
  tnode* start = loop->take_right();
  auto* fresh = static_cast<tfornode*>(tfornode_impl->create(
      ctor_node_create{}, counter, start, end, body, loop->loopflags.contains(lnf_backward)));
  fresh->loopflags = loop->loopflags;
  fresh->fileposinfo = loop->fileposinfo;
  fresh->localswitches = loop->localswitches;
  // Typed already: the type check of a for loop would try to unroll it.
  fresh->resultdef = loop->resultdef;
  run_type_check(fresh->loop_field2);
  tnode* fresh_slot = fresh;
  run_first_pass(fresh_slot);

  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  block->fileposinfo = loop->fileposinfo;
  append_statement(last, init);
  append_statement(last, fresh_slot);
  append_statement(last, deletion);
  context.forget_pairs();
  delete loop;
  slot = block;
  run_type_check(slot);
  run_first_pass(slot);
}

foreachnoderesult reduce_for_node(tnode*& slot, void* arg) {
  if (slot->nodetype == forn) reduce_loop(*static_cast<toptimizeinductionvariablescontext*>(arg), slot);
  return fen_false;
}

}  // namespace

bool keeps_value_in_loop(tfornode* loop, tnode* expression) {
  if (expression == nullptr) return false;
  bool result = is_constant_node(expression);
  switch (expression->nodetype) {
    case loadn: {
      if (dfa_available() && loop->optinfo != nullptr && expression->optinfo != nullptr &&
          !nodes_equal(expression, loop->left)) {
        if (expression->flags.contains(nf_write) || expression->flags.contains(nf_modify))
          return false;
        const tnode* body = loop->loop_field2;
        const bool defined = body != nullptr && body->optinfo != nullptr &&
                             dynset_contains(body->optinfo->defsum,
                                                   static_cast<uint32_t>(expression->optinfo->dfa_index));
        result = is_private_variable(static_cast<tloadnode*>(expression)->symbol) && !defined;
      }
      break;
    }
    case typeconvn:
      result = keeps_value_in_loop(loop, static_cast<tunarynode*>(expression)->left);
      break;
    case vecn: {
      auto* access = static_cast<tbinarynode*>(expression);
      if (access->left != nullptr && access->left->nodetype == loadn)
        result = keeps_value_in_loop(loop, access->right);
      else
        result = keeps_value_in_loop(loop, access->left) && keeps_value_in_loop(loop, access->right);
      break;
    }
    case addn:
    case subn: {
      auto* operation = static_cast<tbinarynode*>(expression);
      result = keeps_value_in_loop(loop, operation->left) &&
               keeps_value_in_loop(loop, operation->right);
      break;
    }
    default:
      break;
  }
  return result;
}

bool reduce_induction_variables(tnode*& code) {
  if (!dfa_available()) return false;
  toptimizeinductionvariablescontext context;
  walk_nodes(code, reduce_for_node, &context);
  return context.found;
}
