#ifndef ZEK_WASM_NWASMCAL_H
#define ZEK_WASM_NWASMCAL_H

// Calls and their arguments on WebAssembly.  A call takes its arguments
// from the operand stack in order and leaves its results there, so every
// argument expression is evaluated before the first value is pushed into
// its parameter location; the stack height the generator counts follows
// the callee's signature after the call; a result goes into a temp (a
// local) and a result nobody uses is dropped.  Reference values
// (externref, funcref) exist only on the stack and in locals and globals,
// never in linear memory, so they cannot be passed by reference.
//
//   init_nwasmclasses();                   // once, at start-up
//   generate_node_code(call);              // call->location: the result temp

#include "codegen/nodes/ncgcal.h"

class twasmcallparanode : public tcgcallparanode {
public:
  using tcgcallparanode::tcgcallparanode;
  tnode* create_blank() const override;

  // On the first parameter node of a call: every argument of the chain
  // evaluated, then every value moved into its parameter location, both
  // in chain order.  Internal error 200304242 when this node has no
  // parameter symbol.
  void generate_parameters() override;

  // The argument code (or the move into the parameter location) of each
  // node of the chain from `first` whose value is not a nothing node.
  static void generate_all_arguments(twasmcallparanode* first);
  static void generate_all_parameters(twasmcallparanode* first);
};

// The static variable kept in a WebAssembly global that the operand
// loads, through type conversions; nil for any other operand.
const tstaticvarsym* wasm_global_of(const tnode* operand);

class twasmcallnode : public tcgcallnode {
public:
  using tcgcallnode::tcgcallnode;
  tnode* create_blank() const override;

  // The inherited check, then error 4141 for a call through a funcref,
  // error 3366 for a reference value passed to a var, out, constref or
  // untyped const parameter, and error 4139 for a variable that lives in
  // a WebAssembly global passed so (it has no address).  Answers what the
  // inherited check answered.
  tnode* check_types() override;
  // The stack height of the callee's signature, then the branch on a
  // pending exception.
  void hook_after_call() override;
  // Always a new temp of the result type.
  void choose_result_location(tdef* def) override;
  // One drop per result of the callee's signature.
  void discard_unused_result() override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmcallparanode, tcallparanodeclass> twasmcallparanode_class;
extern const TClassOf<twasmcallnode, tcallnodeclass> twasmcallnode_class;

#endif
