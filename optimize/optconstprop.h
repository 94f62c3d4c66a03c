#ifndef ZEK_OPTIMIZE_OPTCONSTPROP_H
#define ZEK_OPTIMIZE_OPTCONSTPROP_H

// Constant propagation (the entry propagate_constants is in
// optimize/opttree.h): the pieces the entry is built of.

class tassignmentnode;
class tnode;

// An assignment of a constant (ordinal, real, boolean, character, pointer,
// nil or string) to a temp, to a local variable or value parameter of the
// routine being compiled, or to a variable of a unit's or program's
// implementation, whose address is never taken.
bool is_constant_propagation_source(const tassignmentnode* assignment);
// Replaces the reads of the assignment's target under the node in the slot
// by its constant; answers whether propagation may go on after the node.
// `modified` tells whether the tree below the slot changed.
bool propagate_into(tnode*& slot, tassignmentnode* assignment, bool& modified);

#endif
