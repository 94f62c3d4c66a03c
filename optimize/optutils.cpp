/*
 * Supplies the groundwork for data-flow analysis on node trees: numbering of equal expressions,
 * links from each statement to the one that runs next, definition and use sums of subtrees, and
 * execution weights. The parts meet in the optinfo record of a node, where dfa_index is the
 * element number that stands for an expression in the def, use and life sets. The sums only gather
 * def and use sets already stored in the nodes, so those must be filled in first. Linking also
 * creates the iteration marker of each for loop. The printing functions at the end show the
 * collected state.
 */
#include "optimize/optutils.h"

#include <cinttypes>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "base/verbose.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"

namespace {

constexpr int32_t ie_goto_without_label = 2007050701;
constexpr int32_t ie_exception_node_in_successors = 2007050501;

}  // namespace

// The marker is made by link_statement_successors, which deletes the old one on each run, so a
// pointer obtained here must not be kept across another linking.
tnode* for_iteration_node(const tnode* for_node) {
  if (for_node == nullptr || for_node->nodetype != forn) return nullptr;
  return static_cast<const tfornode*>(for_node)->iteration_marker;
}

// ---------------------------------------------------------------------------
// The indexed node set

bool TIndexedNodeSet::add_node(tnode* node) {
  toptinfo* info = node->ensure_optinfo();
  // Membership goes by nodes_equal, not by address. Adding a, b and another a gives the indexes 0,
  // 1 and 0: the second a shares the number of the first and is not stored. Members got their
  // record when they were added, so it is read without a test.
  if (tnode* member = find_node(node)) {
    info->dfa_index = member->optinfo->dfa_index;
    return false;
  }
  nodes_.push_back(node);
  info->dfa_index = static_cast<int64_t>(nodes_.size()) - 1;
  return true;
}

tnode* TIndexedNodeSet::find_node(const tnode* node) const {
  for (tnode* member : nodes_)
    if (member != nullptr && nodes_equal(member, node)) return member;
  return nullptr;
}

bool TIndexedNodeSet::remove_node(const tnode* node) {
  for (tnode*& member : nodes_)
    if (member != nullptr && nodes_equal(member, node)) {
      // The entry becomes a hole instead of being erased, because dfa_index is a position and the
      // later members must keep theirs. If a is removed from a, b and added again, it gets index
      // 2, not 0.
      member = nullptr;
      return true;
    }
  return false;
}

void TIndexedNodeSet::print(std::FILE* file) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    std::ostringstream out;
    // A removed member still prints its index, followed by nothing.
    if (nodes_[i] != nullptr) nodes_[i]->dump_info(out);
    std::fprintf(file, "[%zu] %s\n", i, out.str().c_str());
  }
}

// ---------------------------------------------------------------------------
// Successors

namespace {

// Walks the tree from the outside in, handing each construct the node that runs after it. Jumps
// ignore that node and take their target from the state kept here.
class tsuccessor_linker {
public:
  // Sets the successors below `node`, which runs before `succ`; answers
  // the node when it is a statement-level node, else nil.
  tnode* link(tnode* node, tnode* succ);

private:
  struct tjump_targets {
    tnode* break_target;
    tnode* continue_target;
  };
  // Enclosing loops, innermost last; break and continue use the last entry and get nil outside any
  // loop.
  std::vector<tjump_targets> targets_;
  // Where an exit leads. Nil means that it leaves the routine.
  tnode* exit_successor_ = nullptr;
};

// Whether a while or repeat loop can only be left by a jump: its condition
// is a constant that keeps it running.
bool loops_for_ever(const tloopnode* loop) {
  // A true condition without lnf_checknegate (true != false) and a false one with it (false !=
  // true) run for ever. A true condition with the flag ends after the first round, and a false one
  // without it never starts the body.
  const tnode* condition = loop->left;
  if (condition == nullptr || !is_boolean_constant(condition)) return false;
  // The loop ends when the condition is false, or true with lnf_checknegate.
  return is_true_constant(condition) != loop->loopflags.contains(lnf_checknegate);
}

tnode* tsuccessor_linker::link(tnode* node, tnode* succ) {
  if (node == nullptr) return nullptr;
  switch (node->nodetype) {
    case statementn: {
      for (tnode* statement = node; statement != nullptr;
           statement = static_cast<tstatementnode*>(statement)->right) {
        tnode* next = static_cast<tstatementnode*>(statement)->right;
        if (next != nullptr && next->nodetype != statementn) next = nullptr;
        tnode* follow = next != nullptr ? next : succ;
        tnode* handled = link(static_cast<tstatementnode*>(statement)->left, follow);
        // The statement leads to its own content if that is a node of the flow, and otherwise
        // straight to what follows. The content in turn was linked to the following statement.
        statement->successor = handled != nullptr ? handled : follow;
        if (next == nullptr) break;
      }
      return node;
    }
    case blockn: {
      tnode* saved_exit = exit_successor_;
      // An exit inside such a block continues behind the block instead of leaving the routine. The
      // former target is restored afterwards, so these blocks can nest.
      if (node->flags.contains(nf_block_with_exit)) exit_successor_ = succ;
      tnode* first = static_cast<tblocknode*>(node)->left;
      link(first, succ);
      exit_successor_ = saved_exit;
      // An empty block is passed straight through.
      node->successor = first != nullptr ? first : succ;
      return node;
    }
    case forn: {
      auto* loop = static_cast<tfornode*>(node);
      targets_.push_back({succ, node});
      // Linking may run again on the same tree; the marker of the earlier run is released first.
      delete loop->iteration_marker;
      loop->iteration_marker = tnothingnode_impl->create(ctor_node_create{});
      // The end of the body leads to the marker, not to the loop node. The loop node's own
      // successor is what follows the loop; the body is found through the loop's fields.
      link(loop->loop_field2, loop->iteration_marker);
      targets_.pop_back();
      node->successor = succ;
      return node;
    }
    case whilerepeatn: {
      auto* loop = static_cast<twhilerepeatnode*>(node);
      targets_.push_back({succ, node});
      // The end of the body leads back to the loop node, which stands for the test of the
      // condition.
      link(loop->right, node);
      targets_.pop_back();
      // With nil here, the code behind an endless loop is reached only by jumps; a break still
      // gets there through its entry in targets_.
      node->successor = loops_for_ever(loop) ? nullptr : succ;
      return node;
    }
    case ifn: {
      auto* branch = static_cast<tifnode*>(node);
      // Both branches continue behind the whole if, not in each other.
      link(branch->right, succ);
      link(branch->loop_field1, succ);
      node->successor = succ;
      return node;
    }
    case casen: {
      auto* selection = static_cast<tcasenode*>(node);
      link(selection->else_block, succ);
      for (int32_t i = 0; i < selection->case_blocks.count(); ++i) {
        tcaseblock* block = selection->case_blocks.item_at(i);
        if (block != nullptr) link(block->block_statement, succ);
      }
      node->successor = succ;
      return node;
    }
    case breakn:
      node->successor = targets_.empty() ? nullptr : targets_.back().break_target;
      return node;
    case continuen:
      node->successor = targets_.empty() ? nullptr : targets_.back().continue_target;
      return node;
    case exitn:
      node->successor = exit_successor_;
      return node;
    case goton: {
      tlabelnode* label = static_cast<tgotonode*>(node)->target_label;
      if (label == nullptr) report_internal_error(ie_goto_without_label);
      node->successor = label;
      return node;
    }
    case calln:
      // Nothing runs after a call that does not return, just as after a raise.
      node->successor =
          static_cast<tcallnode*>(node)->callflags.contains(cnf_call_never_returns) ? nullptr
                                                                                      : succ;
      return node;
    case raisen:
      node->successor = nullptr;
      return node;
    case assignn:
    case loadn:
    case inlinen:
    case labeln:
    case tempcreaten:
    case tempdeleten:
    case nothingn:
      node->successor = succ;
      return node;
    case tryexceptn:
    case tryfinallyn:
    case onn:
      report_internal_error(ie_exception_node_in_successors);
    default:
      // Nil tells the statement case that this content has no place of its own in the flow.
      return nullptr;
  }
}

}  // namespace

void link_statement_successors(tnode* tree, tnode* last) {
  // A new linker starts without loops and without an exit target, so an exit outside every block
  // marked nf_block_with_exit gets nil, not the given last node.
  tsuccessor_linker linker;
  linker.link(tree, last);
}

// ---------------------------------------------------------------------------
// Definition and use sums

namespace {

struct tsum_walk {
  TDynSet* sum;
  bool defs;
};

foreachnoderesult add_to_sum(tnode*& slot, void* arg) {
  auto* walk = static_cast<tsum_walk*>(arg);
  tnode* node = slot;
  if (node->optinfo != nullptr)
    dynset_union_into(*walk->sum, walk->defs ? node->optinfo->def : node->optinfo->use);
  // The loop itself writes its counter, so the counter's index is added as a definition even if no
  // def set below mentions it.
  if (walk->defs && node->nodetype == forn) {
    const tnode* counter = static_cast<tfornode*>(node)->left;
    if (counter != nullptr && counter->optinfo != nullptr)
      dynset_include(*walk->sum, static_cast<uint32_t>(counter->optinfo->dfa_index));
  }
  return fen_false;
}

void compute_subtree_sum(tnode* node, bool defs) {
  if (node == nullptr) return;
  toptinfo* info = node->ensure_optinfo();
  TDynSet& target = defs ? info->defsum : info->use_sum;
  // A sum that is not empty is taken as finished and is not updated after later changes to the
  // sets below; it must be cleared to be gathered anew. An empty result cannot be told from a
  // missing one and is calculated again on each call.
  if (!target.empty()) return;
  // The walk may reach the node's own record again; gather apart.
  TDynSet sum;
  tsum_walk walk{&sum, defs};
  // The walk takes a reference to a slot, and the local variable serves as one.
  tnode* root = node;
  walk_nodes(root, add_to_sum, &walk);
  target = std::move(sum);
}

}  // namespace

void compute_subtree_defs(tnode* node) { compute_subtree_sum(node, true); }
void compute_subtree_uses(tnode* node) { compute_subtree_sum(node, false); }

// ---------------------------------------------------------------------------
// Execution weights

namespace {

constexpr int32_t loop_weight_factor = 8;

int32_t at_least_one(int32_t weight) { return weight >= 1 ? weight : 1; }

// w * 8, held at the largest int32.
int32_t loop_weight(int32_t weight) {
  // The division keeps the test itself from overflowing: 268435455 still gives 2147483640, while
  // 268435456 already yields the maximum.
  if (weight > std::numeric_limits<int32_t>::max() / loop_weight_factor)
    return std::numeric_limits<int32_t>::max();
  return weight * loop_weight_factor;
}

// Constructs whose parts run at different rates weigh their children themselves and stop the outer
// walk, which would otherwise overwrite those weights with its own. From weight 100, each branch
// of an if gets 50, and a while loop inside a branch gives its body 400.
foreachnoderesult weigh_node(tnode*& slot, void* arg) {
  const int32_t weight = at_least_one(*static_cast<int32_t*>(arg));
  tnode* node = slot;
  foreachnoderesult result = fen_false;
  switch (node->nodetype) {
    case ifn: {
      auto* branch = static_cast<tifnode*>(node);
      assign_node_weights(branch->left, weight);
      // Halving 1 gives 0, which the nested walk raises to 1 again.
      assign_node_weights(branch->right, weight / 2);
      assign_node_weights(branch->loop_field1, weight / 2);
      result = fen_norecurse_false;
      break;
    }
    case whilerepeatn: {
      auto* loop = static_cast<twhilerepeatnode*>(node);
      assign_node_weights(loop->right, loop_weight(weight));
      // The condition is evaluated in each round, so it weighs as much as the body.
      assign_node_weights(loop->left, loop_weight(weight));
      result = fen_norecurse_false;
      break;
    }
    case casen: {
      auto* selection = static_cast<tcasenode*>(node);
      assign_node_weights(selection->left, weight);
      // Without labels every way leads to the else block: it gets it all.
      const int32_t labels = selection->label_count();
      // The weight is shared out by labels, not by blocks. Weight 8 with 4 labels gives 2 to each
      // block and to the else block; with 10 labels the quotient 0 becomes 1. The test also avoids
      // a division by zero.
      const int32_t branch_weight = labels > 0 ? at_least_one(weight / labels) : weight;
      for (int32_t i = 0; i < selection->case_blocks.count(); ++i) {
        tcaseblock* block = selection->case_blocks.item_at(i);
        if (block != nullptr) assign_node_weights(block->block_statement, branch_weight);
      }
      assign_node_weights(selection->else_block, branch_weight);
      result = fen_norecurse_false;
      break;
    }
    // Other kinds, forn among them, pass their weight unchanged to everything below.
    default:
      break;
  }
  node->execution_weight = weight;
  if (node->optinfo != nullptr) node->optinfo->execution_weight = weight;
  return result;
}

}  // namespace

void assign_node_weights(tnode* tree, int32_t weight) {
  if (tree == nullptr) return;
  // The walk reads the weight through a pointer to this call's own parameter, so nested calls do
  // not disturb the weight of the outer walk.
  walk_nodes(tree, weigh_node, &weight);
}

// ---------------------------------------------------------------------------
// Inspection

bool has_life_info(const tnode* node) {
  // A node whose life set was calculated but came out empty also answers false.
  return node != nullptr && node->optinfo != nullptr && !node->optinfo->life.empty();
}

namespace {

foreachnoderesult print_node_sets(tnode*& slot, void* arg) {
  auto* file = static_cast<std::FILE*>(arg);
  tnode* node = slot;
  // Nodes without a record are left out, but the walk still goes on to their children.
  if (node->optinfo == nullptr) return fen_false;
  std::ostringstream out;
  node->dump_info(out);
  std::fprintf(file, "%s\n  life: ", out.str().c_str());
  dynset_write(file, node->optinfo->life);
  std::fprintf(file, "\n  def: ");
  dynset_write(file, node->optinfo->def);
  std::fprintf(file, "\n  use: ");
  dynset_write(file, node->optinfo->use);
  std::fprintf(file, "\n  defsum: ");
  dynset_write(file, node->optinfo->defsum);
  std::fprintf(file, "\n  successor: ");
  if (node->successor != nullptr) {
    std::ostringstream next;
    node->successor->dump_info(next);
    std::fprintf(file, "%s", next.str().c_str());
  } else {
    std::fprintf(file, "nil");
  }
  std::fprintf(file, "\n");
  return fen_false;
}

}  // namespace

void print_dfa_info(std::FILE* file, tnode* tree) {
  if (tree != nullptr) walk_nodes(tree, print_node_sets, file);
}
