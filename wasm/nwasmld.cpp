// Symbol loads on WebAssembly.

#include "wasm/nwasmld.h"

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/globals.h"
#include "symbols/symvar.h"

tnode* twasmloadnode::create_blank() const { return new twasmloadnode(ctor_node_blank{}); }

void twasmloadnode::load_threadvar(tstaticvarsym* variable) {
  if (!active_settings.target_switch_set.contains(ts_wasm_threads)) {
    tcgloadnode::load_threadvar(variable);
    return;
  }
  TAsmSymbol* symbol =
      variable->var_options.contains(vo_is_weak_external)
          ? current_asm_data->weak_reference_symbol(variable->linker_name(), AT_TLS)
          : current_asm_data->reference_symbol(variable->linker_name(), AT_TLS,
                                               needs_indirect_symbol(variable));
  clear_reference_to_symbol(location.mem_ref, symbol, 0, location.mem_ref.align_bytes,
                            tvolatilityset{});
  location.mem_ref.addressing = addr_got_tls;
}

namespace {
const TClassOf<twasmloadnode, tloadnodeclass> twasmloadnode_class;
}  // namespace

void init_nwasmld() { tloadnode_impl = &twasmloadnode_class; }
