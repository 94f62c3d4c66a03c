#ifndef ZEK_NODES_NADD_H
#define ZEK_NODES_NADD_H

// Binary operators.  Their node class is not written yet; what the node
// core asks of it is stood in for by nodes/standins.cpp.

#include <cstdint>

class tnode;

inline constexpr int32_t ie_add_node_missing = 2026121258;

// An and/or node whose add-node flags carry anf_short_bool.
bool has_short_bool_flag(const tnode* operator_node);

#endif
