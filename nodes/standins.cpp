// Stand-ins for what the node classes ask of parts not written yet: the
// type checks and first passes of the conversion, operator, built-in and
// call nodes (they type-check to the type they name until their steps
// land), the built-in node's checking and lowering slots and the node kinds
// whose classes are still missing.  Where a node would reach a missing
// part, the stand-in reports the internal error of that part, except where
// it says otherwise.

#include <ostream>

#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nobjc.h"
#include "nodes/nopt.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"

// ---------------------------------------------------------------------------
// Built-ins

// The WebAssembly back end has no exception-handler data register.
int32_t exception_data_register(int32_t) { return -1; }

// ---------------------------------------------------------------------------
// Objective-C

// The superclass of a message to super depends on the Objective-C runtime
// of the target, and no target here has one.
tnode* load_objc_superclass(tdef*) { report_internal_error(ie_objc_superclass_not_built); }

// ---------------------------------------------------------------------------
// Classes not written yet


