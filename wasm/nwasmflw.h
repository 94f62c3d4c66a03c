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
// The node class table (wasm/nwasmclasses.h) puts these classes into the
// node class variables at start-up.
//
//   init_nwasmclasses();                  // once, at start-up
//   generate_node_code(loop);             // loop->location is LOC_VOID
//
// Try statements, on-clauses and raise (nwasmflw_try.cpp) compile in one
// of four exception modes, chosen by the target switches:
//
//   none       (ts_wasm_no_exceptions)             nothing is ever caught
//   branchful  (ts_wasm_bf_exceptions)             a flag tested after calls
//   exnref     (ts_wasm_native_exnref_exceptions)  try_table and throw
//   legacy     (ts_wasm_native_legacy_exceptions)  try, catch, rethrow
//
// A try/except in the exnref mode, for example:
//
//   block                       ; A: the end of the whole statement
//     block                     ; B
//       try_table (catch __ZEK_exception 0)
//         protected statements
//       end_try_table
//       br 1                    ; no exception: leaves A
//     end_block                 ; the catch lands here
//     on-clauses                ; each an if on "zek_catches"
//     throw __ZEK_exception     ; (without an else part)
//   end_block
//
// A try/finally stores why its protected statements were left (0 normal
// end, 1 exception, 2 exit, 3 break, 4 continue) and branches to the
// finally statements, after which the reason sends control on:
//
//   block                       ; #1: the finally statements follow it
//     block                     ; #2: exit label after it, reason 2
//       block                   ; #3: break label after it, reason 3
//         block                 ; #4: continue label after it, reason 4
//           protected part      ; stores 0 (or 1) and leaves #1
//         end_block  (reason 4; br 2)
//       end_block    (reason 3; br 1)
//     end_block      (reason 2)
//   end_block
//   finally statements
//   br_if on reasons 2, 3, 4 to the labels outside; re-raise on reason 1
//
// An exception that a native catch takes has unwound the routines that
// raised it without their exit code, so "__stack_pointer" is reloaded
// from the catching routine's frame pointer where the catch lands.

#include "codegen/cgexcept.h"
#include "codegen/nodes/ncgflw.h"

class TAsmList;

// Internal errors of the exception nodes: no exception-mode switch is set
// (try/except, try/finally, on-clause); an on-clause in the mode that
// catches nothing.
inline constexpr int32_t ie_wasm_try_except_no_mode = 2021091705;
inline constexpr int32_t ie_wasm_try_finally_no_mode = 2021091704;
inline constexpr int32_t ie_wasm_on_no_mode = 2021092802;
inline constexpr int32_t ie_wasm_on_without_catching_mode = 2021092803;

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

// ---------------------------------------------------------------------------
// Exception-state handlers of the four modes.  None of them emits code
// when a frame opens or closes: the nodes below build the modes' blocks
// themselves.  Opening a frame only notes the flow-control set in the
// state and starts a new one, {fc_inflowcontrol, fc_catching_exceptions}.

// Mode none: only the exit-reason temp exists (the other two references
// stay cleared); a nested exception is only a comment.
class twasmexceptionstatehandler_noexceptions : public tcgexceptionstatehandler {
public:
  void allocate_exception_temps(TAsmList* list, texceptiontemps& temps) const override;
  void release_exception_temps(TAsmList* list, const texceptiontemps& temps) const override;
  void open_exception_frame(TAsmList* list, const texceptiontemps& temps, texceptframekind kind,
                            texceptionstate& state) const override;
  void close_exception_frame(TAsmList* list, const texceptiontemps& temps,
                             const texceptionstate& state, int64_t reason_value,
                             TAsmLabel* target, bool only_unlink) const override;
  void raise_nested_exception(TAsmList* list, texceptiontemps& temps,
                              texceptionstate& entry_state) const override;
};

// The three modes that catch share one behaviour: an on-clause is an `if`
// on the object that "zek_catches" answers (nil when the exception is of
// another class), ended by finish_on_clause; raise_nested_exception is
// fatal 3092 (the nodes call "zek_raise_nested" themselves).
class twasmexceptionstatehandler_catching : public tcgexceptionstatehandler {
public:
  void open_exception_frame(TAsmList* list, const texceptiontemps& temps, texceptframekind kind,
                            texceptionstate& state) const override;
  void close_exception_frame(TAsmList* list, const texceptiontemps& temps,
                             const texceptionstate& state, int64_t reason_value,
                             TAsmLabel* target, bool only_unlink) const override;
  void raise_nested_exception(TAsmList* list, texceptiontemps& temps,
                              texceptionstate& entry_state) const override;
  // The next-handler label is not used.
  void start_on_clause(TAsmList* list, tobjectdef* exception_class, TAsmLabel* next_handler,
                       tdef*& value_def, TRegister& value_register) const override;
  void finish_on_clause(TAsmList* list) const override;
};

class twasmexceptionstatehandler_bfexceptions : public twasmexceptionstatehandler_catching {};
class twasmexceptionstatehandler_nativeexnrefexceptions
    : public twasmexceptionstatehandler_catching {};
class twasmexceptionstatehandler_nativelegacyexceptions
    : public twasmexceptionstatehandler_catching {};

// The handlers that the routine record installs in
// exception_state_handler_class.
extern const twasmexceptionstatehandler_nativeexnrefexceptions
    twasmexceptionstatehandler_nativeexnrefexceptions_class;
extern const twasmexceptionstatehandler_nativelegacyexceptions
    twasmexceptionstatehandler_nativelegacyexceptions_class;
extern const twasmexceptionstatehandler_noexceptions twasmexceptionstatehandler_noexceptions_class;
extern const twasmexceptionstatehandler_bfexceptions twasmexceptionstatehandler_bfexceptions_class;

// ---------------------------------------------------------------------------
// Exception nodes.  Each chooses its mode by testing the switches in the
// order none, exnref, legacy, branchful.

class twasmraisenode : public tcgraisenode {
public:
  using tcgraisenode::tcgraisenode;
  // A block calling "zek_raiseexception" (object, address, frame): without
  // an address the frame is Get_Frame and the address nil; with an address
  // but no frame the frame is nil.  A re-raise calls "zek_popaddrstack"
  // and "zek_reraise" in mode none, "zek_reraise2" in the other modes.
  // Without a mode, the inherited lowering.
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

class twasmtryexceptnode : public tcgtryexceptnode {
public:
  using tcgtryexceptnode::tcgtryexceptnode;
  // Mode none: the protected statements only.  Otherwise the mode's
  // blocks around them, the on-clauses where an exception lands, then the
  // else part: absent, the exception goes on; empty, it is finished
  // ("zek_doneexception"); else its statements run in a region of their
  // own (an exception there reaches "zek_raise_nested").
  void generate_code() override;
  tnode* create_blank() const override;
};

class twasmtryfinallynode : public tcgtryfinallynode {
public:
  using tcgtryfinallynode::tcgtryfinallynode;
  // The frame above; error 6040 for an exit, break or continue inside the
  // finally statements.
  void generate_code() override;
  tnode* create_blank() const override;
};

class twasmonnode : public tcgonnode {
public:
  using tcgonnode::tcgonnode;
  // An if on "zek_catches"; the exception object goes to the clause's
  // variable; the statements run in a region whose normal end leaves the
  // whole try statement; then the next on-clause.  Mode none is internal
  // error 2021092803.
  void generate_code() override;
  tnode* create_blank() const override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmifnode, tifnodeclass> twasmifnode_class;
extern const TClassOf<twasmwhilerepeatnode, twhilerepeatnodeclass> twasmwhilerepeatnode_class;
extern const TClassOf<twasmraisenode, traisenodeclass> twasmraisenode_class;
extern const TClassOf<twasmtryexceptnode, ttryexceptnodeclass> twasmtryexceptnode_class;
extern const TClassOf<twasmtryfinallynode, ttryfinallynodeclass> twasmtryfinallynode_class;
extern const TClassOf<twasmonnode, tonnodeclass> twasmonnode_class;

#endif
