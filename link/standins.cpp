// Stand-ins for the linking units that are not written yet.

#include "link/link.h"

// ---------------------------------------------------------------------------
// The WebAssembly linker.  No object file is written yet, so there is
// nothing to take over or to link: each of these does nothing and reports
// success, and no "not supported" message is given.

#include "link/t_wasm.h"

void tlinkerwasi::take_module_link_files(tmodule*) {}
bool tlinkerwasi::link_program() { return true; }
bool tlinkerwasi::link_library() { return true; }
void tlinkerembedded::take_module_link_files(tmodule*) {}
bool tlinkerembedded::link_program() { return true; }
bool tlinkerembedded::link_library() { return true; }
