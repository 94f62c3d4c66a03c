#ifndef ZEK_DRIVER_SYSTEMS_H
#define ZEK_DRIVER_SYSTEMS_H

// The driver's part of the target registry (base/targetreg.h): the
// registrations of the compiler's units, run in their start-up order, and
// the values of the target switches that hold texts.  The switch-list
// parsers that the registry declares are defined here too
// (systems_switches.cpp): the target switches define and undefine macros.

#include <string>

#include "base/targetreg.h"

// Runs every registration of the compiler's units in start-up order, after
// emptying the registries: debug formats without output, the internal
// assembler, the archivers, the WASI targets with their resource format,
// the embedded target, the external assemblers, the inline-assembler mode,
// the DWARF formats and the host.  Called once by the driver (and by tests).
void init_target_registrations();

// Values of the target switches AUTOGETTERPREFIX and AUTOSETTERPREFIX (at
// most 255 characters).
extern std::string auto_getter_prefix;
extern std::string auto_setter_prefix;

#endif
