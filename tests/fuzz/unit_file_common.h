#ifndef ZEK_TESTS_FUZZ_UNIT_FILE_COMMON_H
#define ZEK_TESTS_FUZZ_UNIT_FILE_COMMON_H

// The unit-file fuzz target and its seed writer share a fresh module
// registry with a main program in the fuzz folder.

#include "modules/fppu.h"

// Frees every module of the last run and registers a new main program.
tppumodule* fuzz_fresh_program();

#endif
