#ifndef ZEK_OPTIMIZE_OPTUTILS_H
#define ZEK_OPTIMIZE_OPTUTILS_H

// What the node-tree optimisers of one routine share: the optimiser record
// a node carries (toptinfo), the node set that numbers a routine's
// variables (TIndexedNodeSet), the successor links that lay a control-flow
// graph over the tree, the sums of the definitions and uses of a subtree,
// and the estimated execution weight of every node, which the code
// generator reads.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/cstores.h"
#include "nodes/node.h"

class tfornode;

// The optimiser record of a node (tnode::optinfo); allocated zeroed by
// tnode::ensure_optinfo and freed with the node.
struct toptinfo {
  // The node's data-flow index: the position of the equal node in the
  // routine's TIndexedNodeSet; 0 until the node is entered.
  int64_t dfa_index = 0;
  TDynSet def;   // what the node writes
  TDynSet use;   // what the node reads
  TDynSet life;  // what is live when control reaches the node
  // The unions of def (use) over the subtree rooted here; empty = not
  // computed yet.
  TDynSet defsum;
  TDynSet use_sum;
  // Estimated relative execution frequency (100 = once per call).
  int32_t execution_weight = 0;
};

// The iteration node of a for node (tfornode::iteration_marker): a nothing
// node, made while successors are set, that stands for the step to the
// next iteration and is the successor of the last node of the body; nil
// before successors were set.
tnode* for_iteration_node(const tnode* for_node);

// A list of nodes of which no two are equal by nodes_equal.  A member's
// position is the data-flow index of every node equal to it, so all loads
// of one variable share one index.  The nodes belong to the tree.
class TIndexedNodeSet {
public:
  // Gives the node an optimiser record.  When an equal node is a member,
  // copies its dfa_index into the node and answers false; otherwise
  // appends the node, sets its dfa_index to the new position and answers
  // true.
  bool add_node(tnode* node);
  // The first member equal to the node (from position 0 upward), or nil.
  tnode* find_node(const tnode* node) const;
  // Takes the first member equal to the node out of the set (its slot
  // becomes nil, so the other positions stay); answers whether one was.
  bool remove_node(const tnode* node);

  int32_t count() const { return static_cast<int32_t>(nodes_.size()); }
  // The member at a position; nil for a removed one.
  tnode* at(int32_t index) const { return nodes_[static_cast<std::size_t>(index)]; }
  // Writes "[i] node-description" lines, one per member.
  void print(std::FILE* file) const;

private:
  std::vector<tnode*> nodes_;
};

// Sets tnode::successor throughout a routine's tree; `last` is the
// successor of the tree as a whole.  Reports internal error 2007050701 for
// a goto without its label node and 2007050501 for exception-handling
// nodes.
void link_statement_successors(tnode* tree, tnode* last);

// Fill optinfo->defsum (use_sum) of the node from its whole subtree unless
// the sum exists; for a for node the defs include the counter's index.
void compute_subtree_defs(tnode* node);
void compute_subtree_uses(tnode* node);

// Sets the execution weight of every node of the tree (tnode's field, and
// optinfo->execution_weight where the node has a record already, without
// making one for the others), the root with
// `weight` (at least 1): the branches of an if get half, loop bodies and
// conditions eight times (held at the largest int32), the branches of a
// case the weight divided by its label count (all of it when it has no
// labels), never less than 1.
void assign_node_weights(tnode* tree, int32_t weight);

// Whether the node has a non-empty life set.
bool has_life_info(const tnode* node);
// Writes every node's life, def, use and defsum sets with its successor.
void print_dfa_info(std::FILE* file, tnode* tree);

#endif
