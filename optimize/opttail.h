#ifndef ZEK_OPTIMIZE_OPTTAIL_H
#define ZEK_OPTIMIZE_OPTTAIL_H

// Tail recursion elimination (the entry eliminate_tail_recursion is in
// optimize/opttree.h): the pieces the entry is built of.

class tcallnode;
class tnode;
class tprocdef;
class tsym;

// One search for tail calls: the routine being compiled, the call last
// accepted by is_call_of_current_routine and the label at the routine's
// start that the replaced calls jump to.
struct ttailcallsearch {
  tprocdef* routine = nullptr;
  tcallnode* call = nullptr;
  tsym* label = nullptr;
};

// A call of the routine itself, not through a method pointer or a routine
// variable, without copy-back arguments, with no result it stores itself
// and with a clean-up that only ends temps; also under conversions that keep
// the type.  Remembers the call in the search.
bool is_call_of_current_routine(tnode* node, ttailcallsearch& search);
// Replaces the tail calls under the node in the slot; true when at least one
// was replaced.  Only the last statement of a list is in tail position; both
// branches of an if are tried.
bool replace_tail_calls(tnode*& slot, ttailcallsearch& search);

#endif
