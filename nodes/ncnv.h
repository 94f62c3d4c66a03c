#ifndef ZEK_NODES_NCNV_H
#define ZEK_NODES_NCNV_H

// Type conversions and the `is` and `as` operators.  Their node classes
// are not written yet; what the node core asks of them is stood in for by
// nodes/standins.cpp.

#include <cstdint>

class tnode;
class tnode_walker;

inline constexpr int32_t ie_typeconv_node_missing = 2026121255;

// Whether the conversion keeps the value's bits.
bool conversion_keeps_value(const tnode* conversion);
// The cost of a conversion without its left: 0 for a value-keeping
// conversion and for a pointer-to-array conversion of a constant or
// register value, else 1.
uint32_t typeconv_node_cost(const tnode* conversion);
// An integer-to-integer conversion (tc_int_2_int).
bool is_int_to_int_conversion(const tnode* conversion);
// The walker's visit of an `as` node: only its call, when it has one
// (answers false then, so that left and right are not visited).
bool walk_as_node_slots(tnode* as_node, tnode_walker& walker);

#endif
