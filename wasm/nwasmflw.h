#ifndef ZEK_WASM_NWASMFLW_H
#define ZEK_WASM_NWASMFLW_H

// The WebAssembly form of the statements that steer control flow.
// WebAssembly has no jumps, only structured constructs and branches out of
// them, so an if statement becomes `if` / `else` / `end_if` on the
// condition's value, and a while or repeat loop a `block` around a `loop`
// around a `block` for the body:
//
//   block                    ; left by the loop's end: the break label follows
//     loop                   ; continue label here when tested at the start
//       (test)   br_if 1     ; leaves the outer block: the loop ends
//       block
//         body               ; break and continue branch to their labels
//         br 1               ; tested at the start: repeat (and re-test)
//       end_block            ; continue label here when tested at the end
//       (test)   br_if 1
//       br 0                 ; repeat
//     end_loop
//   end_block
//   break label
//
// Every label stands where the routine's post-processing can turn a
// branch to it into a depth.  Break, continue, exit, goto and label
// statements keep their generic nodes; for loops arrive as while loops.
// init_nwasmflw puts these classes into the node class variables at
// start-up.
//
//   init_nwasmflw();                      // after init_ncgflw
//   generate_node_code(loop);             // loop->location is LOC_VOID

#include "codegen/nodes/ncgflw.h"

class TAsmList;

class twasmifnode : public tcgifnode {
public:
  using tcgifnode::tcgifnode;
  // The condition's value (a 64-bit one compared with 0), `if`, the then
  // statements, `else` and the else statements when present, `end_if`.
  void generate_code() override;
  tnode* create_blank() const override;
};

class twasmwhilerepeatnode : public tcgwhilerepeatnode {
public:
  using tcgwhilerepeatnode::tcgwhilerepeatnode;
  // The nesting above; the routine's break and continue labels are the
  // loop's while its body is generated and are restored afterwards.
  void generate_code() override;
  tnode* create_blank() const override;

 private:
  // The condition's value and a `br_if 1` that ends the loop: when the
  // value is false, or true for a loop with lnf_checknegate.
  void emit_condition_test(TAsmList* list);
};

// Stores the classes in tifnode_impl and twhilerepeatnode_impl.
void init_nwasmflw();

#endif
