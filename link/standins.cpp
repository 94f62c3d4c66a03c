// Stand-ins for the linking units that are not written yet.

#include "link/link.h"

// Compiles nothing: no object file or program is written yet, so there is
// nothing to link the resources into.
void build_module_resources() {}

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
// The exports are collected once the export section is written.
void texportlibwasi::prepare_exports(const std::string&) {}
