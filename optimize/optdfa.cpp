/*
 * Computes by backward data flow which variables and temps are live at the nodes of a routine. A
 * build makes the node map and the result node, links the successors, then repeats a recursive
 * walk until no life set changes. The walk handles a node's successor first, gathers the node's
 * reads and writes into use and def, and combines them with the successor's life by the rule for
 * its kind. The sets sit in the nodes' optinfo and hold map indexes, so they mean nothing without
 * that map. Old life is merged into new, so a changed tree must be cleared first.
 */
#include "optimize/optdfa.h"

#include <vector>

#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symvar.h"

namespace {

// Raised for a node kind that compute_life_of_node has no case for; a new statement kind needs a
// rule there.
constexpr int32_t ie_no_life_rule = 2007050502;
// Raised when an exit that ends its path still carries a value: its rule takes over just the use
// of the result and would miss the reads in that value.
constexpr int32_t ie_exit_with_value = 2020122901;

// The walk state of gather_uses_and_defs: the sets it fills and the map.
struct tgather_state {
  TDynSet* use;
  TDynSet* def;
  TIndexedNodeSet* map;
};

// Needs a node that has optinfo: callers add the node to the map or test optinfo first.
uint32_t index_of(const tnode* node) { return static_cast<uint32_t>(node->optinfo->dfa_index); }

// Walk callback: a load or temp reference enters the map and its index goes
// into use, def or both; an initialised temp creation defines its temp.
foreachnoderesult gather_uses_and_defs(tnode*& slot, void* arg) {
  auto* state = static_cast<tgather_state*>(arg);
  tnode* node = slot;
  switch (node->nodetype) {
    case loadn:
    case temprefn:
      state->map->add_node(node);
      // Tested before nf_write because a modified variable is read as well; as a plain write it
      // would look dead just before this node.
      if (node->flags.contains(nf_modify)) {
        dynset_include(*state->use, index_of(node));
        dynset_include(*state->def, index_of(node));
      } else if (node->flags.contains(nf_write)) {
        dynset_include(*state->def, index_of(node));
      } else {
        dynset_include(*state->use, index_of(node));
      }
      break;
    case tempcreaten:
      // Without an initial value the creation gives the temp no value, so it defines nothing.
      if (static_cast<ttempcreatenode*>(node)->initial_value != nullptr) {
        state->map->add_node(node);
        dynset_include(*state->def, index_of(node));
      }
      break;
    default:
      break;
  }
  // Goes on into the children, so loads nested in an index or an argument are gathered too.
  return fen_false;
}

bool is_ordinal_constant(const tnode* node) {
  return node != nullptr && node->resultdef != nullptr && is_constant_value(node) &&
         def_is_ordinal(node->resultdef);
}

// Whether every read of the counter after the loop is in this routine's own
// tree, where the life information sees it: a local variable or a value
// parameter of the routine, or a variable of the main program's static
// table read by no routine (all of them are parsed before the main block),
// never one whose address is taken. Any other variable may be read by a
// routine that the life information does not follow.
bool counter_is_routine_private(const tnode* counter) {
  // A counter held in a temp fails here, which keeps lnf_dont_mind_loopvar_on_exit off for its
  // loop.
  if (counter == nullptr || counter->nodetype != loadn) return false;
  const auto* variable =
      dynamic_cast<const tabstractvarsym*>(static_cast<const tloadnode*>(counter)->symbol);
  const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
  if (variable == nullptr || routine == nullptr || variable->owner == nullptr) return false;
  if (variable->address_taken() || variable->accessed_from_other_scope()) return false;
  switch (variable->kind) {
    case localvarsym:
      return variable->owner == routine->local_symtable;
    case paravarsym:
      return variable->owner == routine->para_symtable && variable->var_kind == vs_value;
    case staticvarsym:
      return routine->proc_type == potype_proginit &&
             variable->owner->symtable_type == staticsymtable;
    default:
      return false;
  }
}

// Empty sets double as the sign that nothing was gathered yet. A node that really reads and writes
// nothing is therefore walked again in each round, with the same outcome.
bool has_no_use_def(const toptinfo* info) { return info->use.empty() && info->def.empty(); }

// A missing node or record counts as nothing live, so the rules can pass a null successor or
// branch. The result refers to the node's own set; copy it before changing it.
const TDynSet& life_of(const tnode* node) {
  static const TDynSet empty;
  return node != nullptr && node->optinfo != nullptr ? node->optinfo->life : empty;
}

}  // namespace

// ---------------------------------------------------------------------------
// The builder

TDFABuilder::~TDFABuilder() {
  delete variables;
  delete end_node;
}

void TDFABuilder::collect_uses_and_defs(tnode* tree, toptinfo* into) {
  if (tree == nullptr) return;
  tgather_state state{&into->use, &into->def, variables};
  walk_nodes(tree, gather_uses_and_defs, &state);
}

void TDFABuilder::create_end_node() {
  const tprocdef* def = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
  // Without a result nothing has to be live at the routine's end, so the end node keeps empty
  // sets.
  if (def == nullptr || def->return_def == nullptr || def_is_void(def->return_def)) {
    end_node = tnothingnode_impl->create(ctor_node_create{});
    end_node->ensure_optinfo();
    return;
  }
  if (def->proc_type == potype_constructor)
    end_node = make_self_load();
  else if (def->calling_convention == pocall_safecall &&
           target_info.flags.contains(tf_safecall_exceptions))
    end_node = make_safecall_result_load();
  else
    end_node = make_result_load();
  // The result's own read becomes its life. From here it flows backward, which keeps the last
  // assignment to the result from looking dead.
  toptinfo* info = end_node->ensure_optinfo();
  tgather_state state{&info->use, &info->def, variables};
  tnode* slot = end_node;
  gather_uses_and_defs(slot, &state);
  info->life = info->use;
}

void TDFABuilder::build_life_info(tnode*& code) {
  // An existing map and end node are reused and old life sets stay in place; rebuild_life_info
  // starts afresh.
  if (variables == nullptr) variables = new TIndexedNodeSet();
  if (end_node == nullptr) create_end_node();
  // Must come before the iteration, which finds its way through the tree by these links.
  link_statement_successors(code, end_node);
  iterate_life_info(code);
}

void TDFABuilder::rebuild_life_info(tnode*& code) {
  // Needed after a change to the tree: the rules add to the life already stored, so an index that
  // is no longer live would stay in the sets.
  clear_life_info(code);
  build_life_info(code);
  if (current_procinfo != nullptr) current_procinfo->flags.include(pi_dfaavailable);
}

namespace {

foreachnoderesult clear_sets(tnode*& slot, void*) {
  tnode* node = slot;
  if (toptinfo* info = node->optinfo.get()) {
    info->use.clear();
    info->def.clear();
    info->life.clear();
    info->defsum.clear();
  }
  // The rule for forn stores a life set in the iteration node too, so it has to be emptied with
  // the others.
  if (tnode* iteration = for_iteration_node(node); iteration != nullptr && iteration->optinfo)
    iteration->optinfo->life.clear();
  return fen_false;
}

}  // namespace

void TDFABuilder::clear_life_info(tnode*& code) {
  delete variables;
  variables = nullptr;
  delete end_node;
  end_node = nullptr;
  if (code != nullptr) walk_nodes(code, clear_sets, nullptr);
}

bool TDFABuilder::is_live_at(const tnode* node, int32_t index) const {
  // A negative index counts as not live and must not reach the unsigned cast. For an assignment
  // the set tells what is live before it runs; for the state after it, ask its successor.
  return index >= 0 && node != nullptr && node->optinfo != nullptr &&
         dynset_contains(node->optinfo->life, static_cast<uint32_t>(index));
}

// ---------------------------------------------------------------------------
// The fixed point

namespace {

// The nodes marked tnf_processing in one round; unmarked at its end.
std::vector<tnode*>* processed_nodes = nullptr;

}  // namespace

void TDFABuilder::iterate_life_info(tnode* code) {
  std::vector<tnode*> processed;
  // Restored at the end, so that a run started inside another leaves the outer list in place.
  std::vector<tnode*>* saved = processed_nodes;
  processed_nodes = &processed;
  // One round is not enough for loops: the body needs the life of the loop node, which in turn
  // needs the life of the body.
  do {
    changed_ = false;
    compute_life_of_node(code);
    // Without this the next round would return at the first node and report no change.
    for (tnode* node : processed) node->transient_flags.exclude(tnf_processing);
    processed.clear();
    if (end_node != nullptr) end_node->transient_flags.exclude(tnf_processing);
  } while (changed_);
  processed_nodes = saved;
}

void TDFABuilder::update_life(tnode* node, const TDynSet& life) {
  toptinfo* info = node->ensure_optinfo();
  // Only a real difference asks for another round; setting the flag on every store would keep the
  // iteration from ending.
  if (dynset_differs(info->life, life)) changed_ = true;
  info->life = life;
}

void TDFABuilder::compute_life_of_node(tnode* node) {
  if (node == nullptr || node->transient_flags.contains(tnf_processing)) return;
  // Marked before the recursion, so a cycle of successor links ends here. A node met again on such
  // a cycle supplies the set it has so far, and later rounds complete it.
  node->transient_flags.include(tnf_processing);
  if (processed_nodes != nullptr) processed_nodes->push_back(node);
  toptinfo* info = node->ensure_optinfo();
  tnode* succ = node->successor;
  // Life flows backward, so the successor's set has to be brought up to date before this node
  // reads it.
  compute_life_of_node(succ);

  // L := (successor's life - def) + use + life.
  auto standard_step = [&] {
    TDynSet life;
    // Def is removed before use is added, so a variable both read and written stays live: x := x +
    // 1 gives {x}. With nothing live at the end, "a := 1; b := a" gives {a} for the second
    // assignment and {a} - {a}, hence the empty set, for the first.
    if (succ != nullptr) dynset_and_not(life, life_of(succ), info->def);
    dynset_union_into(life, info->use);
    dynset_union_into(life, info->life);
    update_life(node, life);
  };

  switch (node->nodetype) {
    case assignn:
    case loadn:
    case derefn:
    case typeconvn:
    case temprefn:
    case calln:
    case inlinen:
    case asn:
    case tempcreaten:
      if (has_no_use_def(info)) collect_uses_and_defs(node, info);
      standard_step();
      break;
    // Nothing is gathered for these kinds, so the step passes on the successor's life.
    case breakn:
    case continuen:
    case labeln:
    case goton:
    case tempdeleten:
    case nothingn:
      standard_step();
      break;
    case statementn:
      compute_life_of_node(static_cast<tstatementnode*>(node)->left);
      update_life(node, life_of(succ));
      break;
    case blockn: {
      compute_life_of_node(static_cast<tblocknode*>(node)->left);
      TDynSet life = info->life;
      if (succ != nullptr) dynset_union_into(life, life_of(succ));
      update_life(node, life);
      break;
    }
    case ifn: {
      auto* branch = static_cast<tifnode*>(node);
      // Only the condition is gathered here; the branches are nodes with sets of their own.
      if (has_no_use_def(info)) collect_uses_and_defs(branch->left, info);
      compute_life_of_node(branch->right);
      compute_life_of_node(branch->loop_field1);
      TDynSet life = info->life;
      // A missing branch continues at the successor. For "if c then a := 1" with a live
      // afterwards, the branch gives the empty set, the missing else adds a and the condition adds
      // c, which makes {a, c}.
      dynset_union_into(life, branch->right != nullptr ? life_of(branch->right) : life_of(succ));
      dynset_union_into(life, branch->loop_field1 != nullptr ? life_of(branch->loop_field1)
                                                             : life_of(succ));
      dynset_difference_into(life, info->def);
      dynset_union_into(life, info->use);
      update_life(node, life);
      break;
    }
    case whilerepeatn: {
      auto* loop = static_cast<twhilerepeatnode*>(node);
      if (has_no_use_def(info)) collect_uses_and_defs(loop->left, info);
      const bool test_at_begin = loop->loopflags.contains(lnf_testatbegin);
      TDynSet life;
      // What is live after the loop is live at the end of its body too, since the loop may stop
      // there; a loop without successor takes the routine's end instead.
      if (succ != nullptr)
        dynset_and_not(life, life_of(succ), info->def);
      else if (end_node != nullptr)
        dynset_and_not(life, life_of(end_node), info->def);
      // A repeat loop reads its condition after the body, so those variables are live at the
      // body's end. A while loop adds them further down, and they reach the body's end in the next
      // round through the loop's own life set.
      if (!test_at_begin) dynset_union_into(life, info->use);
      dynset_union_into(life, info->life);
      // The body sees the loop's life at its end while it is computed.
      TDynSet old_life = info->life;
      // Stored directly, not through update_life, so this provisional set does not count as a
      // change. The old set is put back below for update_life to compare with.
      info->life = life;
      compute_life_of_node(loop->right);
      info->life = std::move(old_life);
      if (loop->right != nullptr) life = life_of(loop->right);
      if (test_at_begin) {
        // For "while i < n do i := i + 1" with s live afterwards, round one gives the body {i, s}
        // and the loop {i, n, s}; round two brings n into the body as well. The successor's life
        // belongs here because the body may not run at all.
        dynset_union_into(life, info->use);
        dynset_union_into(life, life_of(succ));
      }
      update_life(node, life);
      compute_life_of_node(loop->right);
      break;
    }
    case forn: {
      auto* loop = static_cast<tfornode*>(node);
      tnode* iteration = for_iteration_node(loop);
      if (iteration != nullptr) iteration->ensure_optinfo();
      if (has_no_use_def(info)) {
        collect_uses_and_defs(loop->left, info);
        collect_uses_and_defs(loop->right, info);
        collect_uses_and_defs(loop->loop_field1, info);
      }
      compute_life_of_node(loop->loop_field2);
      const tnode* counter = loop->left;
      const bool counter_known = counter != nullptr && counter->optinfo != nullptr;
      // The flag tells the loop's lowering that it may leave the counter at
      // another value than the last one; it is set exactly, every round, so
      // that the final round's answer stands (and a mark that the parser set
      // for the mode does not outlive a read after the loop).
      if (counter_is_routine_private(counter) &&
          (!counter_known || succ == nullptr ||
           !dynset_contains(life_of(succ), index_of(counter))))
        loop->loopflags.include(lnf_dont_mind_loopvar_on_exit);
      else
        loop->loopflags.exclude(lnf_dont_mind_loopvar_on_exit);
      // After an iteration either the body runs again or the loop is left, so both lives hold at
      // the iteration node; the counter is live there as well because it carries over to the next
      // step.
      TDynSet life = life_of(loop->loop_field2);
      dynset_union_into(life, life_of(succ));
      if (counter_known) dynset_include(life, index_of(counter));
      if (iteration != nullptr) update_life(iteration, life);
      life = life_of(loop->loop_field2);
      // The body may run zero times unless both bounds are ordinal constants.
      if (!is_ordinal_constant(loop->right) || !is_ordinal_constant(loop->loop_field1))
        dynset_union_into(life, life_of(succ));
      // The loop gives the counter its start value, so an earlier value is not live on entry. Use
      // is added after this, which keeps the counter live when a bound reads it, as in "for i := i
      // to 9".
      if (counter_known) dynset_exclude(life, index_of(counter));
      dynset_union_into(life, info->use);
      update_life(node, life);
      compute_life_of_node(loop->loop_field2);
      break;
    }
    case exitn:
      if (succ != nullptr) {
        TDynSet life = info->life;
        dynset_union_into(life, life_of(succ));
        update_life(node, life);
      } else if (end_node != nullptr && end_node->nodetype != nothingn) {
        // Taken once per exit: the result's use is copied in and changed_ forces another round, so
        // that nodes already computed from this exit see the result as live.
        if (has_no_use_def(info)) {
          if (static_cast<texitnode*>(node)->left != nullptr)
            report_internal_error(ie_exit_with_value);
          info->use = end_node->optinfo->use;
          info->life = info->use;
          changed_ = true;
        }
      }
      break;
    case casen: {
      auto* selection = static_cast<tcasenode*>(node);
      if (has_no_use_def(info)) collect_uses_and_defs(selection->left, info);
      for (int32_t i = 0; i < selection->case_blocks.count(); ++i)
        if (tcaseblock* block = selection->case_blocks.item_at(i))
          compute_life_of_node(block->block_statement);
      compute_life_of_node(selection->else_block);
      // In "case n of 1: a := b; 2: ; end" with a live afterwards, the first block gives b, the
      // empty one lets a through and the selector adds n, which makes {a, b, n}.
      TDynSet life = info->life;
      bool reaches_successor = false;
      for (int32_t i = 0; i < selection->case_blocks.count(); ++i)
        if (tcaseblock* block = selection->case_blocks.item_at(i)) {
          // An empty block goes straight on.
          if (block->block_statement != nullptr)
            dynset_union_into(life, life_of(block->block_statement));
          else
            reaches_successor = true;
        }
      if (selection->else_block != nullptr) {
        dynset_union_into(life, life_of(selection->else_block));
      } else if (succ != nullptr) {
        const tdef* type = selection->left != nullptr ? selection->left->resultdef : nullptr;
        // The values of a selector that is not ordinal cannot be counted against the labels, so it
        // is taken to reach the successor.
        if (type == nullptr || !def_is_ordinal(type)) {
          reaches_successor = true;
        } else {
          Tconstexprint low;
          Tconstexprint high;
          ordinal_bounds(type, low, high);
          const Tconstexprint covered(selection->covered_value_count());
          if (covered < high - low) reaches_successor = true;
        }
      }
      if (reaches_successor) dynset_union_into(life, life_of(succ));
      dynset_union_into(life, info->use);
      update_life(node, life);
      break;
    }
    default:
      report_internal_error(ie_no_life_rule);
  }
}
