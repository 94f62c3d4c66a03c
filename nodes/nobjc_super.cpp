// The superclass load of an Objective-C message to super.  It depends on the
// Objective-C runtime of the target, and no WebAssembly target has one, so
// reaching it is an internal error.

#include "base/verbose.h"
#include "nodes/ninl.h"
#include "nodes/nobjc.h"

tnode* load_objc_superclass(tdef*) { report_internal_error(ie_objc_superclass_not_built); }
