#ifndef ZEK_OPTIMIZE_WPODEVIRT_H
#define ZEK_OPTIMIZE_WPODEVIRT_H

// Devirtualisation over the whole program: the component of the section
// "contextinsensitive_devirtualization".

#include "optimize/wpo.h"

// The registered class of the devirtualisation component.
extern const twpocomponentbaseclass& tprogdevirtinfo_class;

#endif
