// Stand-ins for the parts of the module subsystem that are not written yet.
// Each goes when its owner lands.

#include "modules/fmodule.h"
#include "modules/fppu.h"

// The module keeps no list of used attributes yet: nothing is recorded.
void note_used_attribute(trtti_attribute*) {}
