#ifndef ZEK_DRIVER_I_LINUX_H
#define ZEK_DRIVER_I_LINUX_H

// The description of the host this compiler runs on: Linux on x86-64.

#include "driver/systems.h"

// The fields the x86-64 Unix hosts share (everything but the id, the
// names, the unit variable, the defines and the external linker).
tsysteminfo x86_64_unix_host_description();

extern const tsysteminfo system_x86_64_linux_info;

// Registers the Linux host as source_info.
void register_host_description();

#endif
