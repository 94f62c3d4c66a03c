#ifndef ZEK_WASM_CPUBASE_H
#define ZEK_WASM_CPUBASE_H

// The registers of the WebAssembly target as the front end sees them: the
// special registers and the lookup of a register by its name.

#include <string>

#include "asmlists/aasmtai.h"

// "localsstackptr", the stack pointer of the locals (integer register 1),
// and "localframeptr", the frame pointer (integer register 3).
inline constexpr TRegister NR_LOCAL_STACK_POINTER_REG = 0x1000001;
inline constexpr TRegister NR_FRAME_POINTER_REG = 0x1000003;

// The register of that (lower-case) name: on this target no name names a
// register, so always NR_NO.
TRegister register_from_name(const std::string& name);

#endif
