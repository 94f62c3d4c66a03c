#include "link/t_wasm.h"

bool is_wasm_target(tsystem system) {
  switch (system) {
    case system_wasm32_embedded:
    case system_wasm32_wasip1:
    case system_wasm32_wasip1threads:
    case system_wasm32_wasip2:
      return true;
    default:
      return false;
  }
}

void tlinkerwasi::choose_startup_unit(bool is_library) {
  startup_unit = is_library ? "si_dll" : "si_prc";
}

// Imports are entries of the WebAssembly module's import section, written
// with the module itself: no import library exists on these targets.
void timportlibwasi::produce_import_library() {}

// The exports go into the WebAssembly module's export section when it is
// linked: nothing is written at the end of the library's module.
void texportlibwasi::finish_exports() {}
