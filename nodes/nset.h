#ifndef ZEK_NODES_NSET_H
#define ZEK_NODES_NSET_H

// Sets and case statements.  The case node class is not written yet; what
// the node core asks of it is stood in for by nodes/standins.cpp.

#include <cstdint>

class tnode;
class tnode_walker;

inline constexpr int32_t ie_case_node_missing = 2026121261;

// The walker's visit of a case node's blocks (the statement of each case
// block, then the else block); true: go on with left and right.
bool walk_case_blocks(tnode* case_node, tnode_walker& walker);

#endif
