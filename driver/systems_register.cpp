// The registrations of the compiler's units into the target registry, in
// their start-up order.

#include "driver/systems.h"

#include "debuginfo/dbgreg.h"
#include "driver/i_linux.h"
#include "inlineasm/rabase.h"
#include "inlineasm/rawasm.h"
#include "link/i_embed.h"
#include "link/i_wasi.h"
#include "link/linkreg.h"
#include "objects/asmreg.h"

void init_target_registrations() {
  done_systems();
  init_systems();
  // Emptied first because add_asm_mode_record prints a warning for an occupied slot; a repeated
  // call, as tests may make, would otherwise print it for a mode registered again.
  release_asm_mode_table();
  // Filling with null only forgets the class pointers; nothing they point to is freed.
  assembler_classes.fill(nullptr);
  debug_info_classes.fill(nullptr);

  register_debug_format_none();
  register_internal_wasm_assembler();
  register_archiver_descriptions();
  register_wasi_targets();
  register_embedded_target();
  register_wasa_assembler();
  register_binaryen_assembler();
  register_llvm_mc_assemblers();
  register_wasm_asm_mode();
  register_dwarf_debug_formats();
  register_host_description();
}
