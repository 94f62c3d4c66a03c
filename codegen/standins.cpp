// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner is written.

#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "driver/globstat.h"

// No parameter manager yet: no locations are assigned and the area is empty.
int32_t assign_parameter_locations(tabstractprocdef*, tcallercallee, bool) { return 0; }

// Without routine information no routine body is being compiled: nil.
tsym* current_routine_result_symbol() {
  if (current_procinfo != nullptr) report_internal_error(ie_no_routine_information);
  return nullptr;
}
