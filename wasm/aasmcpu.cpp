#include "wasm/aasmcpu.h"

void init_instruction_tables() {}

void done_instruction_tables() {}
