#ifndef ZEK_WASM_NWASMLD_H
#define ZEK_WASM_NWASMLD_H

// Symbol loads on WebAssembly: with the target switch ts_wasm_threads a
// thread variable is addressed relative to the thread's TLS base, through
// a TLS reference to its symbol; a variable of the section
// "WebAssembly.Global", and any static variable of a WebAssembly reference
// type (thread variables too: every thread has its own instance and so its
// own globals), is a WebAssembly global, in its own unit as in any other;
// everything else takes the generic forms.
//
//   init_nwasmclasses();                   // once, at start-up

#include "codegen/nodes/ncgld.h"

class twasmloadnode : public tcgloadnode {
public:
  using tcgloadnode::tcgloadnode;
  tnode* create_blank() const override;

  // The inherited check; then error 4138 for a variable of a reference
  // type of an enclosing routine (used by a nested or an anonymous
  // routine), which would have to live in memory.
  tnode* check_types() override;
  // A variable that is a WebAssembly global: a reference to its global
  // symbol, which the generator reads with global.get and writes with
  // global.set.  Inherited otherwise.
  void generate_code() override;

  // Under ts_wasm_threads: the location becomes a TLS-relative reference
  // (addr_got_tls) to the variable's symbol, weak for a weak external
  // variable, displacement 0; inherited otherwise.
  void load_threadvar(tstaticvarsym* symbol) override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmloadnode, tloadnodeclass> twasmloadnode_class;

#endif
