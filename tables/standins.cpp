// Stand-ins for the parts of the generated tables not written yet.

#include "tables/ngenutil.h"

// Reserves nothing yet: the module's data is laid out once the code
// generator writes it, and the variable's storage is zero-filled then.
void tnodeutils::allocate_static_variable(tstaticvarsym*) {}
