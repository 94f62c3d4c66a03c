// Stand-ins for the parts of the generated tables and generated-code
// services that are not written yet.  Each goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "tables/ngenutil.h"

namespace {
// Filling a variable with a trash pattern is not built yet.
constexpr int32_t ie_trash_assignment_not_built = 2026122120;
}  // namespace

// Reserves nothing yet: the module's data is laid out once the code
// generator writes it, and the variable's storage is zero-filled then.
void tnodeutils::allocate_static_variable(tstaticvarsym*) {}

// Appends nothing while trashing is off; with it on, internal error
// 2026122120.
void tnodeutils::add_trash_assignment(tnode*&, tsym*, const tnode*) {
  if (trash_state == -1) return;
  report_internal_error(ie_trash_assignment_not_built);
}
