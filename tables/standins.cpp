// Stand-ins for the parts of the generated tables and generated-code
// services that are not written yet.  Each goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "tables/ngenutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"

namespace {
// Filling a variable with a trash pattern is not built yet.
constexpr int32_t ie_trash_assignment_not_built = 2026122120;
// The fail code of classes and objects comes with them.
constexpr int32_t ie_fail_code_not_built = 2026123410;
constexpr int32_t ie_fail_outside_class_or_object = 200305132;
}  // namespace

// Internal error 200305132 outside a class or object; inside one the code
// is not built yet (internal error 2026123410).
tnode* tnodeutils::make_fail_statements() {
  if (!is_class_def(current_struct_def) && !is_object_def(current_struct_def))
    report_internal_error(ie_fail_outside_class_or_object);
  report_internal_error(ie_fail_code_not_built);
  return nullptr;
}

// Appends nothing while trashing is off; with it on, internal error
// 2026122120.
void tnodeutils::add_trash_assignment(tnode*&, tsym*, const tnode*) {
  if (trash_state == -1) return;
  report_internal_error(ie_trash_assignment_not_built);
}

// The body stays as it is: the generated statements come later.
tnode* tnodeutils::wrap_routine_body(tprocdef*, tnode* code) { return code; }
void write_class_tables(TSymtable*, bool) {}
void write_objc_metadata(TSymtable*, TSymtable*) {}
