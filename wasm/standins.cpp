// Stand-ins for the WebAssembly units until they are written.

#include "wasm/cpubase.h"

// Until the target's register table is written, every register has its
// generic name.
std::string wasm_register_name(TRegister reg) { return register_to_generic_text(reg); }
