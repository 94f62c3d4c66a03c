// Stand-ins for the whole-program optimiser that is not written yet.

#include "optimize/wpobase.h"

// Every routine counts as live: its class instantiations are recorded.
bool twpoinfomanagerbase::current_routine_is_live() const { return true; }
