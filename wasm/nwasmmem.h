#ifndef ZEK_WASM_NWASMMEM_H
#define ZEK_WASM_NWASMMEM_H

// The address operator on WebAssembly: a reference value (externref,
// funcref) lives only on the operand stack and in locals and globals, and
// a variable of the section "WebAssembly.Global" in a global, so none has
// an address; nor has code, so a label has none either.
//
//   init_nwasmclasses();                   // once, at start-up

#include "codegen/nodes/ncgmem.h"

class twasmaddrnode : public tcgaddrnode {
public:
  using tcgaddrnode::tcgaddrnode;
  tnode* create_blank() const override;

  // Error 4140 at the operand for a funcref operand, before the inherited
  // check (which would take it for a routine value); then the inherited
  // check, and error 6064 at the operator for a label as operand, error
  // 4132 at the operand for an operand of an external reference type,
  // error 4139 for a variable kept in a WebAssembly global, each without
  // replacement.
  tnode* check_types() override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmaddrnode, taddrnodeclass> twasmaddrnode_class;

#endif
