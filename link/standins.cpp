// Stand-ins for the linking units that are not written yet.

#include "link/link.h"

// Compiles nothing: no object file or program is written yet, so there is
// nothing to link the resources into.
void build_module_resources() {}
