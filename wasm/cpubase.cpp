#include "wasm/cpubase.h"

TRegister register_from_name(const std::string&) { return NR_NO; }
