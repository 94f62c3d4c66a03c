// Stand-ins for the parts of the module subsystem that are not written yet.
// Each goes when its owner lands.

#include "modules/fmodule.h"
#include "modules/fppu.h"


// ---------------------------------------------------------------------------
// Package exports.  No target of this compiler makes packages (every one
// lacks tf_supports_packages, so a package always ends with error 3344
// before its exports), so reaching these is an internal error.

#include "base/verbose.h"
#include "modules/fpackage.h"

void export_unit_symbols_to_package(tmodule*) { report_internal_error(2026123890); }
void create_indirect_package_references() { report_internal_error(2026123891); }
