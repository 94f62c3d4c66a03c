#ifndef ZEK_DRIVER_I_BSD_H
#define ZEK_DRIVER_I_BSD_H

// The description of an x86-64 FreeBSD host.  Kept as data: this compiler
// runs on Linux and registers the Linux host description instead.

#include "driver/systems.h"

extern const tsysteminfo system_x86_64_freebsd_info;

#endif
