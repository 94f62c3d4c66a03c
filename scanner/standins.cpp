// Stand-ins for the parts of the scanner that are not written yet: the
// directive handlers beyond the scanner's own.  Each goes when its owner
// lands.

#include "base/verbose.h"
#include "scanner/directives.h"

// Installs nothing: the directives beyond the scanner's own are not written
// yet, so they stay unknown directives.
void install_directive_handlers() {}
