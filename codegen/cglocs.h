#ifndef ZEK_CODEGEN_CGLOCS_H
#define ZEK_CODEGEN_CGLOCS_H

// Small helpers of the code generator and its node passes: the list that
// code goes into and the families of location kinds.

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"

// The list of the current assembler data that code goes into.
inline TAsmList* code_list() { return current_asm_data->current_list.get(); }

// An integer register, constant or not.
inline bool is_register_kind(TCGLoc kind) { return kind == LOC_REGISTER || kind == LOC_CREGISTER; }
// A floating-point register, constant or not.
inline bool is_float_register_kind(TCGLoc kind) {
  return kind == LOC_FPUREGISTER || kind == LOC_CFPUREGISTER;
}
// A vector register, constant or not.
inline bool is_vector_register_kind(TCGLoc kind) {
  return kind == LOC_MMREGISTER || kind == LOC_CMMREGISTER;
}
// A bit range of an integer register, constant or not.
inline bool is_subset_register_kind(TCGLoc kind) {
  return kind == LOC_SUBSETREG || kind == LOC_CSUBSETREG;
}
// Memory, constant or not.
inline bool is_memory_kind(TCGLoc kind) { return kind == LOC_REFERENCE || kind == LOC_CREFERENCE; }
// A bit range of memory, constant or not.
inline bool is_subset_memory_kind(TCGLoc kind) {
  return kind == LOC_SUBSETREF || kind == LOC_CSUBSETREF;
}

#endif
