#ifndef ZEK_WASM_NWASMLD_H
#define ZEK_WASM_NWASMLD_H

// Symbol loads on WebAssembly: with the target switch ts_wasm_threads a
// thread variable is addressed relative to the thread's TLS base, through
// a TLS reference to its symbol; without it the generic forms apply.
//
//   init_nwasmld();                        // once, after init_ncgld

#include "codegen/nodes/ncgld.h"

class twasmloadnode : public tcgloadnode {
public:
  using tcgloadnode::tcgloadnode;
  tnode* create_blank() const override;

  // Under ts_wasm_threads: the location becomes a TLS-relative reference
  // (addr_got_tls) to the variable's symbol, weak for a weak external
  // variable, displacement 0; inherited otherwise.
  void load_threadvar(tstaticvarsym* symbol) override;
};

// Stores twasmloadnode in tloadnode_impl.
void init_nwasmld();

#endif
