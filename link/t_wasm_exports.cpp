// The export library of the WebAssembly targets.

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "link/t_wasm.h"
#include "modules/fmodule.h"
#include "symbols/symcpu.h"
#include "symbols/symsym.h"
#include "wasm/aasmcpu.h"

namespace {

// The names the linked module exports without an exports clause, and those
// a WASI host reads: the memory (both linkers), and in a WASI program or
// library the entries "_start" (of a program) and "_initialize" (of a
// library), each of which the host refuses in the other kind of module,
// and "wasi_thread_start" of a program with threads.  A unit's exports go
// into whatever links it, so only the memory is taken for it.
bool is_reserved_export_name(const std::string& name) {
  if (name == "memory") return true;
  if (current_module == nullptr || current_module->is_unit) return false;
  const tsystem system = target_info.system;
  if (system != system_wasm32_wasip1 && system != system_wasm32_wasip1threads &&
      system != system_wasm32_wasip2)
    return false;
  if (name == "_start" || name == "_initialize") return true;
  return name == "wasi_thread_start" && !current_module->is_library &&
         active_settings.target_switch_set.contains(ts_wasm_threads);
}

}  // namespace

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
  // A module with two exports of one name is loaded by no engine; a
  // promising wrapper is exported under the name too.
  if (is_reserved_export_name(item->name) || !exported_names.insert(item->name).second) {
    report_duplicate_export(item->name);
    return;
  }
  const bool first = item->options.contains(eo_promising_first);
  if (first || item->options.contains(eo_promising_last)) {
    set_wasm_promising_export(def, item->name, !first);
    return;
  }
  if (current_asm_data == nullptr) return;
  auto* export_item = new tai_export_name(item->name, def->assembler_name(), ie_Func);
  current_asm_data->list(al_exports).append_item(export_item);
  if (exports_need_exception_guard()) guarded_exports.emplace_back(export_item, def);
}

void texportlibwasi::add_exported_variable(std::unique_ptr<texported_item>) {}
