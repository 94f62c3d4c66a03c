#ifndef ZEK_WASM_NWASMMEM_H
#define ZEK_WASM_NWASMMEM_H

// The address operator on WebAssembly: an external reference lives only on
// the operand stack and in locals and globals, so it has no address; nor
// has code, so a label has none either.
//
//   init_nwasmclasses();                   // once, at start-up

#include "codegen/nodes/ncgmem.h"

class twasmaddrnode : public tcgaddrnode {
public:
  using tcgaddrnode::tcgaddrnode;
  tnode* create_blank() const override;

  // The inherited check; then error 6064 at the operator for a label as
  // operand, error 4132 at the operand for an operand of an external
  // reference type, and no replacement.
  tnode* check_types() override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmaddrnode, taddrnodeclass> twasmaddrnode_class;

#endif
