#ifndef ZEK_NODES_NFLW_H
#define ZEK_NODES_NFLW_H

// Flow-control statements: loops, if, goto and labels, try and raise.
// Their node classes are not written yet; what the node core asks of them
// is stood in for by nodes/standins.cpp.

#include <cstdint>

class tnode;
class tnode_walker;

inline constexpr int32_t ie_loop_node_missing = 2026121259;
inline constexpr int32_t ie_goto_label_node_missing = 2026121260;

// The node is a loop node (tloopnode or a subclass).
bool is_loop_node(const tnode* node);
// The mark (lnf_simplify_processing) simplify_tree sets on a loop node
// while the loop simplifies itself.
bool loop_simplify_processing(const tnode* loop);
void set_loop_simplify_processing(tnode* loop, bool on);
// The walker's visit of the two further children of ifn, whilerepeatn,
// forn and tryexceptn; true: go on with left and right.
bool walk_loop_node_slots(tnode* loop, tnode_walker& walker);

// copy_tree: a goto of the copy whose label was copied with it jumps to
// the label's copy; a label of the source forgets its copy.
void retarget_goto_to_label_copy(tnode* goto_node);
void clear_label_copy(tnode* label_node);

#endif
