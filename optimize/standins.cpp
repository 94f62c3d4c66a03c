// Stand-ins for the whole-program optimiser that is not written yet.

#include "optimize/wpobase.h"

// Every routine counts as live: its class instantiations are recorded.
bool twpoinfomanagerbase::current_routine_is_live() const { return true; }
// No whole-program information is gathered yet: no call gets a direct
// target, and every routine survives.
bool twpoinfomanagerbase::devirtualised_call_target(tdef*, tprocdef*, std::string&) const {
  return false;
}
bool twpoinfomanagerbase::symbol_survives(const std::string&) const { return true; }
// No class-table slot gets another target.
bool twpoinfomanagerbase::optimised_vmt_entry_target(tobjectdef*, tprocdef*, std::string&) const {
  return false;
}

// ---------------------------------------------------------------------------
// Node-tree optimisations: none is written yet, so each leaves the tree as
// it is and reports no change.

#include "optimize/opttree.h"

void expand_inline_calls(tnode*&) {}
bool reduce_induction_variables(tnode*&) { return false; }
bool normalise_for_loop_bounds(tnode*&) { return false; }
bool cache_record_fields_in_loops(tnode*&) { return false; }
void eliminate_common_subexpressions(tnode*&) {}
void hoist_repeated_real_constants(tnode*&) {}

