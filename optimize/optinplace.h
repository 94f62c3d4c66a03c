#ifndef ZEK_OPTIMIZE_OPTINPLACE_H
#define ZEK_OPTIMIZE_OPTINPLACE_H

// In-place assignments: x := x op k, x := Succ(x), x := -x and their kin
// become one built-in in-place operation on x (Inc, Dec, the and-, or- and
// xor-assignments, the negate- and not-assignments), which the code
// generator carries out as one load-modify-store of x.
//
// The assignment's simplification asks for the rewrite at optimisation
// level 2 unless load-modify-store optimisation is on; with it the routine's
// compile sequence rewrites the whole tree at the end of the node-tree
// optimisations (rewrite_inplace_assigns_in_tree, optimize/opttree.h).

#include <cstdint>

class tassignmentnode;
class tnode;

// An operator the form does not map; a pattern that matched cannot reach
// them.
inline constexpr int32_t ie_inplace_operator_form2 = 2017032901;
inline constexpr int32_t ie_inplace_operator_form3 = 2017032903;
inline constexpr int32_t ie_inplace_operator_form4 = 2017032902;
inline constexpr int32_t ie_inplace_operator_form5 = 2017051101;

// The built-in that replaces the assignment, or nil when the assignment
// has no in-place form (it is then unchanged).  The pieces of the value that
// move into the built-in are detached from it, so the caller may free the
// assignment.  The built-in is not type-checked yet.
tnode* rewrite_inplace_assign(tassignmentnode* assignment);

#endif
