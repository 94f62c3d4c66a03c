#ifndef ZEK_WASM_NWASMSET_H
#define ZEK_WASM_NWASMSET_H

// The WebAssembly forms of the membership test and of the case statement.
// A membership test is always a bit test: the comparison chains of the
// generic code would need jumps.  A case statement opens one block per
// statement block inside an outer block and branches out of them from a
// chain of tests (no jump table, no branch table):
//
//   block                     ; the end label follows it
//     block                   ; the else statements' block
//       block                 ; the last statement block's
//         block               ; the first statement block's (innermost)
//           chain: br_if to a block's label, at last br to the else label
//         end_block
//         label 0: statements of block 0; br to the end label
//       end_block
//       label 1: statements of block 1; br to the end label
//     end_block
//     else label: the else statements
//   end_block
//   end label
//
// A branch to the label of statement block k leaves the blocks of
// statement blocks 0 to k.  The node class table (wasm/nwasmclasses.h)
// puts these classes into the node class variables at start-up.
//
//   init_nwasmclasses();                  // once, at start-up
//   generate_node_code(case_node);        // case_node->location is LOC_VOID

#include <cstdint>

#include "codegen/nodes/ncgset.h"

class TAsmLabel;
class TAsmList;

class twasminnode : public tcginnode {
public:
  using tcginnode::tcginnode;
  // Runs the inherited question for its out values and answers false, so
  // that the test is always the generic bit test.
  bool test_by_comparisons_possible(Tsetparts& parts, uint8_t& count, bool& small_set) override;
  tnode* create_blank() const override;
};

class twasmcasenode : public tcgcasenode {
public:
  using tcgcasenode::tcgcasenode;
  // The nesting above; internal error 2006050501 when the selector's
  // expected and actual location disagree about LOC_JUMP.
  void generate_code() override;
  tnode* create_blank() const override;

  // Selector - last is kept in the selector's register; a negative lowest
  // label of a signed selector, or a single label, take the shorter forms.
  void branch_by_subtraction_chain(tcaselabel* root) override;
  // Tests of the selector against each label's bounds.
  void branch_by_comparison_chain(tcaselabel* root) override;

  // The label of a statement block (or of the else statements): the end
  // label for empty statements, which get no block; else a new label and
  // a `block`.  With optimisation level 2 a nothing node reached through
  // blocks and one-statement lists is empty too; true when empty.
  bool open_block_for_statement(tnode* statement, TAsmLabel*& label);

 private:
  // A br to one of the case's labels.
  void emit_branch(TAsmList* list, TAsmLabel* label);
};

// The class objects of the classes of this unit.
extern const TClassOf<twasminnode, tinnodeclass> twasminnode_class;
extern const TClassOf<twasmcasenode, tcasenodeclass> twasmcasenode_class;

#endif
