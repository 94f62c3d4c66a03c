// Stand-ins for the assembler driver until the assembler writers exist.

#include "objects/asmreg.h"

// Writes nothing: no assembler writer exists yet, so a module ends without
// an object file.
void run_target_assembler(bool) {}
