// Stand-ins for the parts of the module subsystem that are not written yet.
// Each goes when its owner lands.

#include "modules/fmodule.h"
#include "modules/fppu.h"

// Answers false: no unit is taken from a package until the units of
// packages can be read, so every unit is loaded from its own file.
bool tppumodule::try_load_from_packages() { return false; }

// The module keeps no list of used attributes yet: nothing is recorded.
void note_used_attribute(trtti_attribute*) {}
