#ifndef ZEK_WASM_CPUBASE_H
#define ZEK_WASM_CPUBASE_H

// The registers of the WebAssembly target as the front end sees them: the
// special registers and the lookup of a register by its name.

#include <string>

#include "asmlists/cgbase.h"

// "localsstackptr", the stack pointer of the locals (integer register 1),
// and "localframeptr", the frame pointer (integer register 3).
inline constexpr TRegister NR_LOCAL_STACK_POINTER_REG =
    make_register(R_INTREGISTER, R_SUBNONE, 1);
inline constexpr TRegister NR_FRAME_POINTER_REG = make_register(R_INTREGISTER, R_SUBNONE, 3);

// The register of that (lower-case) name: on this target no name names a
// register, so always NR_NO.
TRegister register_from_name(const std::string& name);
// The register's name from the target's register table, else its generic
// name (register_to_generic_text).
std::string wasm_register_name(TRegister reg);

#endif
