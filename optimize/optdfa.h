#ifndef ZEK_OPTIMIZE_OPTDFA_H
#define ZEK_OPTIMIZE_OPTDFA_H

// The life information of a routine's node tree: which variables and temps
// are live at each statement-level node, a backward analysis along the
// successor links (optimize/optutils.h) to a fixed point, and the checks
// for variables read before they are written that build on it.

#include <cstdint>
#include <memory>

#include "optimize/optutils.h"

class tnode;

class TDFABuilder {
public:
  TDFABuilder() = default;
  ~TDFABuilder();
  TDFABuilder(const TDFABuilder&) = delete;
  TDFABuilder& operator=(const TDFABuilder&) = delete;

  // Makes the node map when there is none and the result node, sets the
  // successors with the result node last, and computes the use, def and
  // life sets of every statement-level node to a fixed point.
  void build_life_info(tnode*& code);
  // clear_life_info, build_life_info, and the routine's pi_dfaavailable.
  void rebuild_life_info(tnode*& code);
  // Frees the node map and the result node, and the use, def, life and
  // defsum sets of every node of the tree (use_sum stays).
  void clear_life_info(tnode*& code);

  // Whether the variable of node-map index `index` is live at the node.
  bool is_live_at(const tnode* node, int32_t index) const;

  // The node standing for the routine's result at its end: a load of the
  // result (or self, or the safecall result), live at every path's end;
  // a nothing node for a routine without result.  Owned.
  tnode* end_node = nullptr;
  // The routine's node map: every load, temp reference and initialised
  // temp creation met; nil until built.  Owned (not its nodes).
  TIndexedNodeSet* variables = nullptr;

private:
  void create_end_node();
  void iterate_life_info(tnode* code);
  void compute_life_of_node(tnode* node);
  void update_life(tnode* node, const TDynSet& life);
  void collect_uses_and_defs(tnode* tree, toptinfo* into);

  bool changed_ = false;
};

// Reports every read of the variable that `searched` denotes (a member of
// the node map) that may come before any write on some path from the
// start of `tree`, and a function result not assigned before an exit.
void check_uninitialised_variable_uses(tnode* tree, tnode* searched);

#endif
