#ifndef ZEK_NODES_NMEM_H
#define ZEK_NODES_NMEM_H

// Memory access: address, dereference, field access and indexing.  The
// field-access node class is not written yet; what the node core asks of
// it is stood in for by nodes/standins.cpp.

#include <cstdint>

class tnode;

inline constexpr int32_t ie_subscript_node_missing = 2026121254;

// The cost of a field access without its left: 2 through an implicit
// pointer or to unaligned bit-packed data; 1 for a register-sized field at
// an odd bit offset; else 0.
uint32_t subscript_node_cost(const tnode* subscript);
// The record is reached through an implicitly dereferenced type.
bool is_implicit_deref_subscript(const tnode* subscript);

#endif
