// The export library of the WebAssembly targets.

#include "asmlists/aasmdata.h"
#include "link/t_wasm.h"
#include "symbols/symcpu.h"
#include "symbols/symsym.h"
#include "wasm/aasmcpu.h"

void texportlibwasi::prepare_exports(const std::string&) {
  exported_names.clear();
  guarded_exports.clear();
  export_guards.clear();
}

void texportlibwasi::add_exported_routine(std::unique_ptr<texported_item> item) {
  auto* sym = dynamic_cast<tprocsym*>(item->sym);
  if (sym == nullptr || sym->overloads.count() == 0) return;
  // The definition the item names (one overload of several reaches its
  // own code), else the symbol's first.
  tprocdef* def = item->def != nullptr ? item->def : sym->overloads.item_at(0);
  const bool first = item->options.contains(eo_promising_first);
  if (first || item->options.contains(eo_promising_last)) {
    set_wasm_promising_export(def, item->name, !first);
    return;
  }
  // A module with two exports of one name is loaded by no engine.
  if (!exported_names.insert(item->name).second) {
    report_duplicate_export(item->name);
    return;
  }
  if (current_asm_data == nullptr) return;
  auto* export_item = new tai_export_name(item->name, def->assembler_name(), ie_Func);
  current_asm_data->list(al_exports).append_item(export_item);
  if (exports_need_exception_guard()) guarded_exports.emplace_back(export_item, def);
}

void texportlibwasi::add_exported_variable(std::unique_ptr<texported_item>) {}
