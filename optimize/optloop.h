#ifndef ZEK_OPTIMIZE_OPTLOOP_H
#define ZEK_OPTIMIZE_OPTLOOP_H

// Loop rewrites of the node-tree optimiser: counted loops with constant
// bounds and a short trip count unrolled into copies of their body (called
// from the for node's type check), induction variables of for loops reduced
// to temps stepped once per iteration, fields of local records cached in
// temps around while and repeat loops, and for loops whose counter nothing
// reads turned into loops counting down to 1.  The entry points the routine
// compile sequence calls (reduce_induction_variables,
// normalise_for_loop_bounds, cache_record_fields_in_loops) are declared in
// optimize/opttree.h.

#include <cstdint>

class tnode;
class tfornode;

// Internal errors of the loop rewrites.
// A copy of an unrolled body writes the loop counter or takes its address.
inline constexpr int32_t ie_unrolled_counter_written = 2012090402;
// An earlier induction temp is reused for a node that is neither a
// multiplication nor an indexing.
inline constexpr int32_t ie_induction_reuse_kind = 200809211;
// A written array element was replaced by something other than a
// conversion of a dereference.
inline constexpr int32_t ie_induction_written_shape = 2021091501;
// Counting a loop down without life information.
inline constexpr int32_t ie_count_down_without_dfa = 2017122801;

// How many iterations of a loop with this body are worth unrolling: 90
// (30 for bodies of 15 counted nodes or more) divided by the number of
// counted nodes (at most 21), rounded to the nearest integer with ties to
// even, and at least 1.
uint32_t unroll_factor(tnode* body);

// A for loop with constant bounds whose iterations all fit twice the unroll
// factor becomes a block of copies of its body, the counter replaced by its
// value in each; nil when the loop stays (optimising for size, an error
// counted, jumps in the body, a counter whose address is taken or that a
// nested routine reaches, TP7 and Mac modes).
tnode* unroll_counted_loop(tnode* node);

// Whether the expression has the same value in every iteration of the for
// loop: constants, loads of variables the body does not define and whose
// address is not taken, and conversions, indexings, additions and
// subtractions of such values.
bool keeps_value_in_loop(tfornode* loop, tnode* expression);

#endif
