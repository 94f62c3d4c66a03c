// Stand-ins for the parts of the code generator that are not written yet.
// Each is deleted by the commit that brings its owner.

#include "codegen/paramgr.h"

// The parameter manager of this system pushes outgoing parameters.
bool tparamanager::outgoing_parameters_pushed() const { return true; }

namespace {
tparamanager standin_paramanager;
}  // namespace

// The base parameter manager until the target's is created at start-up.
tparamanager* paramanager = &standin_paramanager;
