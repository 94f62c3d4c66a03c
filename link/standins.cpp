// Stand-ins for the linking units that are not written yet.

#include "link/link.h"

// Compiles nothing: no object file or program is written yet, so there is
// nothing to link the resources into.
void build_module_resources() {}

// ---------------------------------------------------------------------------
// The internal linker reads no object file and writes no module yet: it
// builds the target's link script, says that nothing was written and
// succeeds.  With -Xe the external linker writes the module.

#include "base/verbose.h"

bool TInternalLinker::link_program() { return link(false); }
bool TInternalLinker::link_library() { return link(true); }
bool TInternalLinker::link(bool) {
  build_link_script();
  emit_text(vl_normal, "Internal linking is not implemented yet: no program was written");
  return true;
}

#include "link/t_wasm.h"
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
