// Stand-ins for what the module record does not keep yet.  Each goes when
// its owner is written.

#include "modules/fmodule.h"

// The module keeps no list of used attributes yet: nothing is recorded.
void note_used_attribute(trtti_attribute*) {}
