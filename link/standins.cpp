// Stand-ins for the linking units that are not written yet.

#include "link/link.h"

// ---------------------------------------------------------------------------
// The internal linker reads no object file and writes no module yet: it
// builds the target's link script, says that nothing was written and
// succeeds.  With -Xe the external linker writes the module.

#include "base/verbose.h"

bool TInternalLinker::link_program() { return link(false); }
bool TInternalLinker::link_library() { return link(true); }
bool TInternalLinker::link(bool) {
  build_link_script();
  emit_text(vl_normal, "Internal linking is not implemented yet: no program was written");
  return true;
}
