#ifndef ZEK_OPTIMIZE_OPTDFA_H
#define ZEK_OPTIMIZE_OPTDFA_H

// The data-flow builder of a routine's node tree: the indexed set of the
// nodes that denote variables (the node map) and, per node, the sets of the
// variables used, defined and live there.

#include <cstdint>
#include <vector>

class tnode;

class TDFABuilder {
public:
  // Builds the data-flow information of the tree.
  void build_life_info(tnode*& code);
  // Discards and rebuilds it (after a pass changed the tree).
  void rebuild_life_info(tnode*& code);
  // Whether the variable of node-map index `index` is live at `node`.
  bool is_live_at(const tnode* node, int32_t index) const;

  std::vector<tnode*> node_map;  // not owned: the nodes of the tree
};

#endif
