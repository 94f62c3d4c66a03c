#ifndef ZEK_NODES_NINL_H
#define ZEK_NODES_NINL_H

// The built-in routines.  Their node class is not written yet; what the
// node core asks of it is stood in for by nodes/standins.cpp.

#include <cstdint>

class tnode;

inline constexpr int32_t ie_inline_node_missing = 2026121257;

// How a built-in adds to the cost estimate; the built-in numbers map onto
// these groups.
enum tinline_cost_kind : uint8_t {
  ick_costly,          // 255
  ick_unary,           // +1, go on with left (lo, hi, length, pred, succ, trunc, ...)
  ick_size_query,      // +1, stop at a type node, else go on with left (sizeof, typeof)
  ick_two_arguments,   // +1, the first argument, then the second (inc, dec, include, ...)
  ick_leaf,            // +1, stop (typeinfo, get_frame, ...)
  ick_abs_long,        // +3, go on with left
  ick_sqr_real,        // +2, go on with left
  ick_transcendental,  // +15, go on with left (cos, sqrt, arctan, ln, sin)
};

tinline_cost_kind inline_node_cost_kind(const tnode* inline_node);
// Whether the built-in has side effects.
bool inline_node_has_side_effects(const tnode* inline_node);
// The built-in's number (inlinenumber).
int32_t inline_node_number(const tnode* inline_node);

#endif
