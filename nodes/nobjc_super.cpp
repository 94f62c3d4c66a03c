// Stand-ins for what the node classes ask of parts not written yet: the
// Objective-C runtime's superclass load.  Each goes when its owner lands.

#include "base/verbose.h"
#include "nodes/ninl.h"
#include "nodes/nobjc.h"

// ---------------------------------------------------------------------------
// Objective-C

// The superclass of a message to super depends on the Objective-C runtime
// of the target, and no target here has one.
tnode* load_objc_superclass(tdef*) { report_internal_error(ie_objc_superclass_not_built); }
