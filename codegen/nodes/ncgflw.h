#ifndef ZEK_CODEGEN_NODES_NCGFLW_H
#define ZEK_CODEGEN_NODES_NCGFLW_H

// Code generation of the statements that steer control flow: while and
// repeat loops, if statements, exit, break, continue, goto and label
// statements (and the for loop, which never gets here), and the try
// statements with their exception frames (ncgflw_try.cpp).  Loops and jumps
// reach their targets through the exit, break and continue labels of the
// current routine's record.  init_ncgflw puts these classes into the node
// class variables at start-up.
//
//   init_ncgflw();                        // once, before any module
//   tnode* loop = twhilerepeatnode_impl->create(ctor_node_create{}, condition,
//                                               body, true, false);
//   generate_node_code(loop);             // loop->location is LOC_VOID

#include <memory>

#include "codegen/cgexcept.h"
#include "codegen/ncgutil.h"
#include "nodes/nflw.h"

class TAsmLabel;
class TAsmList;
class tabstractnormalvarsym;
class tdef;

// Internal errors of the try statements: an on-clause without its symbol
// table; a class routine calling the safecall handler without a Self
// parameter.
inline constexpr int32_t ie_on_node_without_symtable = 2011020401;
inline constexpr int32_t ie_safecall_handler_without_self = 2011123101;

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

// ---------------------------------------------------------------------------
// Try statements and raise (ncgflw_try.cpp)
//
// The frame code comes from exception_state_handler_class; the try
// statements decide the order of its operations and how exit, break and
// continue leave a protected block: each jumps to a way-out label of the
// frame, which unlinks the frame (try-except) or stores the exit reason
// (2 exit, 3 break, 4 continue) and runs the finally statements, after
// which the reason sends control on to the real target (try-finally).

// The end label of the innermost try-except being generated: on-clauses
// jump there when their handler is done.
extern TAsmLabel* current_end_except_label;

class tcgtryexceptnode : public ttryexceptnode {
public:
  using ttryexceptnode::ttryexceptnode;
  // The protected statements in a frame; on an exception the on-clauses
  // (right), then the else part (loop_field1) in a nested frame, or a
  // re-raise; the ways out of both parts.
  void generate_code() override;
  tnode* create_blank() const override;
  // Places `way_out`, unlinks the innermost frame, forgets the exit
  // reason, finishes the exception when leaving from a handler, and jumps
  // to `target`.
  virtual void leave_try_except_frame(TAsmList* list, bool from_handler,
                                      const texceptionstate& state, const texceptiontemps& temps,
                                      TAsmLabel* way_out, TAsmLabel* target);
};

class tcgonnode : public tonnode {
public:
  using tonnode::tonnode;
  // Asks whether the exception is of the handler's class (else on to the
  // next handler), stores it into the exception variable's temp and runs
  // the statement in a nested frame; then the next on-clause (left).
  void generate_code() override;
  tnode* create_blank() const override;

protected:
  // The clause's exception variable (the first symbol of its table, which
  // it must have: internal error 2011020401), or nullptr.  The variable
  // gets a local temp of its type, with the size class and alignment of
  // an untyped pointer, and the exception object in `value_register` is
  // stored there.
  tabstractnormalvarsym* bind_exception_variable(TAsmList* list, tdef* value_def,
                                                 TRegister value_register);
  // Gives the temp of a variable bound above back; its location becomes
  // invalid.  Nothing for nullptr.
  static void release_exception_variable(TAsmList* list, tabstractnormalvarsym* variable);
};

class tcgtryfinallynode : public ttryfinallynode {
public:
  using ttryfinallynode::ttryfinallynode;
  // The protected statements in a frame, then the finally statements,
  // then the dispatch of the exit reason.  Error 6040 for an exit, break
  // or continue inside the finally statements.
  void generate_code() override;
  tnode* create_blank() const override;
  // A new label for a way out of the frame.
  virtual TAsmLabel* new_frame_exit_label(texceptionstate& state);
  // Places `way_out`, stores `reason` as the frame's exit reason and
  // jumps to the finally statements at `finally_target`.
  virtual void leave_through_finally(TAsmList* list, int64_t reason, TAsmLabel* finally_target,
                                     const texceptiontemps& temps, TAsmLabel* way_out);

 private:
  // The exit reason in `reason` sends control to the end, or to the
  // saved exit, break or continue label; any other reason is an exception
  // (re-raised, or unreachable).  Then the ways into the finally code.
  struct tfinallyexits {
    TAsmLabel* end_finally;
    TAsmLabel* exit_target;
    TAsmLabel* break_target;
    TAsmLabel* continue_target;
    TAsmLabel* exit_way_out;
    TAsmLabel* break_way_out;
    TAsmLabel* continue_way_out;
  };
  void dispatch_exit_reasons(TAsmList* list, TRegister reason, const tfinallyexits& exits,
                             TAsmLabel* finally_target, bool reraise,
                             const texceptionstate& state, const texceptiontemps& temps);
  // A re-raise, or the safecall handler for a far-call routine.
  void end_implicit_frame(TAsmList* list, const texceptionstate& state,
                          const texceptiontemps& temps, texceptframekind kind,
                          TAsmLabel* exit_target, bool jump_to_exit);
};

class tcgraisenode : public traisenode {
public:
  using traisenode::traisenode;
  // A re-raise on a target with table-driven unwinding stays a raise
  // node for the target's code generator; otherwise the inherited
  // lowering to runtime calls.
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgwhilerepeatnode, twhilerepeatnodeclass> tcgwhilerepeatnode_class;
extern const TClassOf<tcgifnode, tifnodeclass> tcgifnode_class;
extern const TClassOf<tcgfornode, tfornodeclass> tcgfornode_class;
extern const TClassOf<tcgexitnode, texitnodeclass> tcgexitnode_class;
extern const TClassOf<tcgbreaknode, tbreaknodeclass> tcgbreaknode_class;
extern const TClassOf<tcgcontinuenode, tcontinuenodeclass> tcgcontinuenode_class;
extern const TClassOf<tcggotonode, tgotonodeclass> tcggotonode_class;
extern const TClassOf<tcglabelnode, tlabelnodeclass> tcglabelnode_class;
extern const TClassOf<tcgraisenode, traisenodeclass> tcgraisenode_class;
extern const TClassOf<tcgtryexceptnode, ttryexceptnodeclass> tcgtryexceptnode_class;
extern const TClassOf<tcgtryfinallynode, ttryfinallynodeclass> tcgtryfinallynode_class;
extern const TClassOf<tcgonnode, tonnodeclass> tcgonnode_class;

// Stores the classes in twhilerepeatnode_impl, tifnode_impl, tfornode_impl,
// texitnode_impl, tbreaknode_impl, tcontinuenode_impl, tgotonode_impl,
// tlabelnode_impl, traisenode_impl, ttryexceptnode_impl,
// ttryfinallynode_impl and tonnode_impl, and the generic exception-state
// handler in exception_state_handler_class.
void init_ncgflw();

#endif
