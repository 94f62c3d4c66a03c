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
