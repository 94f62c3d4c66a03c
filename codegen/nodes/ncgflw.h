#ifndef ZEK_CODEGEN_NODES_NCGFLW_H
#define ZEK_CODEGEN_NODES_NCGFLW_H

// Code generation of the statements that steer control flow without an
// exception frame: while and repeat loops, if statements, exit, break,
// continue, goto and label statements (and the for loop, which never gets
// here).  Loops and jumps reach their targets through the exit, break and
// continue labels of the current routine's record.  init_ncgflw puts these
// classes into the node class variables at start-up.
//
//   init_ncgflw();                        // once, before any module
//   tnode* loop = twhilerepeatnode_impl->create(ctor_node_create{}, condition,
//                                               body, true, false);
//   generate_node_code(loop);             // loop->location is LOC_VOID

#include <memory>

#include "codegen/ncgutil.h"
#include "nodes/nflw.h"

class TAsmLabel;

class tcgwhilerepeatnode : public twhilerepeatnode {
public:
  using twhilerepeatnode::twhilerepeatnode;
  // Jump to the test first when the loop tests at its start; loop label,
  // body, continue label, the condition's jumps, break label.  The
  // routine's break and continue labels point into the loop while its
  // body is generated and are restored afterwards.
  void generate_code() override;
  tnode* create_blank() const override;
  // Register-sync markers for the register variables the loop uses, at
  // its start (`start`) and at its end, so that every path into and out
  // of the loop finds them in the same registers.  Only with cs_opt_regvar
  // in a routine without goto labels.
  void synchronise_loop_register_variables(bool start);

  // The register variables of the loop, while its code is generated.
  std::unique_ptr<register_work_lists> used_registers;
};

class tcgifnode : public tifnode {
public:
  using tifnode::tifnode;
  // The condition's jumps to a true and a false label; the then-part at
  // the true label, the else-part at the false label.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgfornode : public tfornode {
public:
  using tfornode::tfornode;
  // Internal error 2015082501 (inherited): the first pass has turned every
  // for loop into a while loop.
  tnode* create_blank() const override;
};

class tcgexitnode : public texitnode {
public:
  using texitnode::texitnode;
  // The result assignment, then a jump to the routine's exit label (out of
  // the protected blocks in between when there are some).
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgbreaknode : public tbreaknode {
public:
  using tbreaknode::tbreaknode;
  // A jump to the innermost loop's break label; error 6044 outside a loop.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgcontinuenode : public tcontinuenode {
public:
  using tcontinuenode::tcontinuenode;
  // A jump to the innermost loop's continue label; error 6045 outside a
  // loop.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcggotonode : public tgotonode {
public:
  using tgotonode::tgotonode;
  // A jump to the target label node's assembler label.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcglabelnode : public tlabelnode {
public:
  using tlabelnode::tlabelnode;
  // Places the label as a goto target, and the label that assembler
  // blocks use for it when they asked for one.
  void generate_code() override;
  tnode* create_blank() const override;
  // The node's assembler label, made on first use: global when the label
  // is reached from another routine.
  TAsmLabel* asm_label();

 private:
  TAsmLabel* asm_label_ = nullptr;  // owned by the assembler data
};

// Stores the classes in twhilerepeatnode_impl, tifnode_impl, tfornode_impl,
// texitnode_impl, tbreaknode_impl, tcontinuenode_impl, tgotonode_impl and
// tlabelnode_impl.
void init_ncgflw();

#endif
