#ifndef ZEK_LINK_I_WASI_H
#define ZEK_LINK_I_WASI_H

// The descriptions of the three WebAssembly System Interface targets and
// of their resource format.

#include "base/targetreg.h"

// The fields all four WebAssembly targets share; each target's record
// starts from it.
tsysteminfo wasm32_common_description();

extern const tsysteminfo system_wasm32_wasip1_info;
extern const tsysteminfo system_wasm32_wasip1threads_info;
extern const tsysteminfo system_wasm32_wasip2_info;
// The resource format of the WASI targets (its class is given when it is
// registered).
extern const tresinfo res_wasm_info;

// Registers the three WASI targets, then the res_wasm resource format with
// its resource-file class TWinLikeResourceFile (link/resfiles.h).
void register_wasi_targets();

#endif
