#ifndef ZEK_LINK_I_EMBED_H
#define ZEK_LINK_I_EMBED_H

// The description of the embedded WebAssembly target (no operating system).

#include "base/systeminfo.h"

extern const tsysteminfo system_wasm32_embedded_info;

void register_embedded_target();

#endif
