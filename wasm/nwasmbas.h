#ifndef ZEK_WASM_NWASMBAS_H
#define ZEK_WASM_NWASMBAS_H

// The WebAssembly forms of the block node and the assembler-block node.
// WebAssembly reaches a label only by leaving the construct that ends
// there, so a block with an exit of its own (an inlined routine's body, for
// instance) is wrapped in a `block`: its exit label stands directly before
// the `end_block`, and an exit inside leaves exactly this block.  Every
// other block is the generic one.  An assembler block that calls a routine
// is followed by the test for a pending exception that follows every call
// in the branchful exception mode.
// The node class table (wasm/nwasmclasses.h) puts the class into its node
// class variable at start-up.
//
//   init_nwasmclasses();                  // once, at start-up
//   generate_node_code(block);            // block ... exit label: end_block

#include "codegen/nodes/ncgbas.h"

class twasmblocknode : public tcgblocknode {
public:
  using tcgblocknode::tcgblocknode;
  // With nf_block_with_exit: `block`, the generic block code, `end_block`.
  void generate_code() override;
  tnode* create_blank() const override;
};

class twasmasmnode : public tcgasmnode {
public:
  using tcgasmnode::tcgasmnode;
  // The generic assembler block; when it holds a call (call or
  // call_indirect) and the routine is not an assembler routine (whose
  // caller tests after calling it), the pending-exception test follows.
  void generate_code() override;
  tnode* create_blank() const override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmblocknode, tblocknodeclass> twasmblocknode_class;
extern const TClassOf<twasmasmnode, tasmnodeclass> twasmasmnode_class;

#endif
