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

// Keeps the items until the export section is written; a promising export
// marks its routine for the wrapper that is exported in its place.
#include "symbols/symcpu.h"
#include "symbols/symsym.h"

void texportlibwasi::add_exported_routine(std::unique_ptr<texported_item> item) {
  auto* sym = dynamic_cast<tprocsym*>(item->sym);
  if (sym != nullptr && sym->overloads.count() > 0) {
    const bool first = item->options.contains(eo_promising_first);
    if (first || item->options.contains(eo_promising_last)) {
      set_wasm_promising_export(sym->overloads.item_at(0), item->name, !first);
      return;
    }
  }
  kept_items.push_back(std::move(item));
}
// Exported variables are kept as well.
void texportlibwasi::add_exported_variable(std::unique_ptr<texported_item> item) {
  kept_items.push_back(std::move(item));
}

// No program or library is linked yet, so the module-definition file that
// goes with it is not written either: nothing is done.
#include "symbols/symdef_procdef.h"
void tdeffile::write_definition_file() {}
