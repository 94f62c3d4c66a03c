#ifndef ZEK_NODES_NPASS_H
#define ZEK_NODES_NPASS_H

// The drivers of the two passes that run over every node tree before code
// generation: the type check, which gives every node its resultdef and may
// rebuild expressions, and the first pass, which lowers nodes to forms the
// code generator handles and sets their expectloc.
//
// Each driver works on a node slot (a variable holding the node, never nil)
// and stores a replacement there when a pass returns one; the node it
// replaces is freed with every child still attached to it.  While a node is
// processed the message context (current_source_position, the local
// switches of active_settings and the verbosity of compile_status) is the
// node's own; the drivers restore the caller's context on return.
//
// error_already_shown tells whether an error was reported for the tree
// being processed, so that the guarded messages stay silent for follow-up
// faults; a node with an error is marked tnf_error (and given error_type
// when it has no type yet), which sets the flag again on every later pass
// over it.

class tnode;

// Type-checks the node unless it already has a resultdef.
void run_type_check(tnode*& slot);
// error_already_shown := false, then run_type_check_worker; answers whether
// an error occurred while checking this tree.
bool run_type_check_checked(tnode*& slot);
// The same, also telling whether the node in the slot was replaced.
bool run_type_check_reporting(tnode*& slot, bool& changed);
// The type-check driver: nothing for a typed node (but an erroneous one
// sets error_already_shown); otherwise run_type_check_step with the
// caller's context and error flag restored afterwards (an error found
// stays visible in the flag).
void run_type_check_worker(tnode*& slot, bool& changed);
// Calls check_types on the node in the slot, and on each replacement that
// comes back without a type, until a node is kept or a typed one returned.
// Clears error_already_shown first and leaves the message context set to
// the last node processed.
void run_type_check_step(tnode*& slot, bool& changed);

// Type-checks the node if needed, then runs the first pass and the
// simplification until the node in the slot is stable; marks it
// tnf_pass1_done.  Internal error 2022112401 for a node a child was taken
// out of.
void run_first_pass(tnode*& slot);
// error_already_shown := false, then run_first_pass; answers whether an
// error occurred.
bool run_first_pass_checked(tnode*& slot);

#endif
