// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner lands.

#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

// Answers as the WebAssembly parameter manager does for the parameter kinds
// that go by address and for sets; any other type is an internal error.
bool tparamanager::passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                                 tproccalloption) {
  if (kind == vs_var || kind == vs_out || kind == vs_constref) return true;
  if (def->kind == setdef) return !def_is_register_sized_set(def);
  report_internal_error(ie_paramgr_by_reference_not_built);
}

// The parameter manager of this system pushes outgoing parameters.
bool tparamanager::outgoing_parameters_pushed() const { return true; }

// No locations are assigned yet and the parameter area is empty.
int32_t tparamanager::assign_parameter_locations(tabstractprocdef*, tcallercallee) { return 0; }
int32_t tparamanager::assign_parameter_locations_with_varargs(tabstractprocdef*, tcallercallee) {
  return 0;
}

// Every calling convention passes the high bound of an open array until
// the code generator's calling conventions are written.
tproccalloptions no_high_parameter_conventions;

namespace {
tparamanager standin_parameter_manager;
}  // namespace

// The base class's instance until the target's parameter unit makes its own.
tparamanager* parameter_manager = &standin_parameter_manager;
