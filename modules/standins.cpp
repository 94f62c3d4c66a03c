// Stand-ins for the parts of the module subsystem that are not written yet.
// Each goes when its owner lands.

#include "modules/fmodule.h"
#include "modules/fppu.h"

