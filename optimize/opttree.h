#ifndef ZEK_OPTIMIZE_OPTTREE_H
#define ZEK_OPTIMIZE_OPTTREE_H

// The node-tree optimisations that the compile sequence of a routine runs
// over its lowered body, each switched by its optimisation switch.  The
// lowering of for loops (convert_for_loops_in_tree) belongs to the node
// tree (nodes/nflw.h).

#include <cstdint>

class tnode;
class tprocdef;

// Calls of routines with an inline body become a copy of the body;
// answers whether a call was expanded.
bool expand_inline_calls(tnode*& code);
// Self-recursive calls in tail position become a jump to the start.
void eliminate_tail_recursion(tnode*& code, tprocdef* def);
// Constant propagation; `changed` is set when the tree changed.
void propagate_constants(tnode*& code, bool& changed);
// Induction-variable optimisation; answers whether the tree changed.
bool reduce_induction_variables(tnode*& code);
// Rewrites eligible for loops to run over a computed count.
bool normalise_for_loop_bounds(tnode*& code);
// Frequent field accesses of local records in loops go through temps.
bool cache_record_fields_in_loops(tnode*& code);
// Reports the read of a variable before any write, at `use`.
void check_uninitialised_variable_uses(tnode* entry, tnode* use);
// Preparation for dead-store elimination; answers whether the tree is usable.
bool normalise_node_tree(tnode*& code);
void eliminate_dead_stores(tnode*& code, bool& changed);
void eliminate_common_subexpressions(tnode*& code);
void rewrite_inplace_assigns_in_tree(tnode*& code);
void hoist_repeated_real_constants(tnode*& code);
// Gives every node an estimated execution weight starting from `weight`.
void assign_node_weights(tnode* code, int32_t weight);

#endif
