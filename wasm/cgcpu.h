#ifndef ZEK_WASM_CGCPU_H
#define ZEK_WASM_CGCPU_H

// The WebAssembly register-level generator: it hands out the virtual
// registers of the five register types used here (integer, float, vector,
// funcref and externref) and, once a routine's code is complete, turns
// them into locals (trgcpu.map_registers_to_locals).  All instructions come
// from the high-level generator; the refused operations are thlbasecgcpu's.

#include "wasm/cghlcpu.h"

class TCgWasm : public thlbasecgcpu {
public:
  ~TCgWasm() override;

  // The inherited setup, then one trgcpu per register type used here,
  // each with the single usable register 0 and virtual registers from 4.
  void setup_register_allocators() override;
  // Frees the allocators, then the inherited release.
  void release_register_allocators() override;
  // R_SUBQ for OS_64 and OS_S64, else R_SUBD.
  TRegister new_int_register(TAsmList* list, TCgSize size) override;
  // An integer register with R_SUBD.
  TRegister new_address_register(TAsmList* list) override;
  // R_SUBFD for OS_F64, else R_SUBFS.
  TRegister new_float_register(TAsmList* list, TCgSize size) override;
  // Virtual registers of the WebAssembly reference types.
  TRegister new_funcref_register(TAsmList* list);
  TRegister new_externref_register(TAsmList* list);
  void run_register_allocation(TAsmList* list, tai* header) override;
  void emit_goto_target_label(TAsmList* list, TAsmLabel* label) override;

private:
  void free_allocators();
};

// current_code_generator becomes a new TCgWasm.
void create_wasm_low_level_generator();

#endif
