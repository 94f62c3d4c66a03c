#ifndef ZEK_CODEGEN_CGEXCEPT_H
#define ZEK_CODEGEN_CGEXCEPT_H

// Exception frames of try statements.  The generic frame follows the
// runtime library's setjmp model: three temps of the routine (a jump
// buffer, an address record the runtime links into its chain of frames,
// and the frame's exit reason); "zek_pushexceptaddr" pushes the frame,
// "zek_setjmp" records where the runtime comes back to with an exception
// (a non-zero answer), "zek_popaddrstack" pops the frame.
//
// The handler is a class that is never given state: its operations are
// reached through exception_state_handler_class, which a target replaces
// by a subclass of its own.  A try statement drives a frame like this:
//
//   texceptiontemps temps;
//   texceptionstate state;
//   auto* handler = exception_state_handler_class;
//   handler->allocate_exception_temps(list, temps);
//   handler->open_exception_frame(list, temps, tek_except, state);
//   ... protected statements ...
//   handler->finish_protected_statements(list, tek_except, temps, state, end);
//   handler->place_exception_label(list, tek_except, state, temps);
//   handler->close_exception_frame(list, temps, state, 0, end, false);
//   ... handler ...
//   handler->release_exception_temps(list, temps);

#include <cstdint>

#include "asmlists/cgbase.h"
#include "codegen/cgpass.h"

class TAsmLabel;
class TAsmList;
class tdef;
class tobjectdef;

enum texceptframekind : uint8_t {
  tek_except,           // a try-except frame, and the nested frames of handlers
  tek_implicitfinally,  // the compiler's try-finally around a body with managed variables
  tek_normalfinally,    // a try-finally statement of the source
};

// Exit reasons stored in texceptiontemps::reason; any other value is an
// exception.
inline constexpr int64_t exit_reason_normal = 0;
inline constexpr int64_t exit_reason_exit = 2;
inline constexpr int64_t exit_reason_break = 3;
inline constexpr int64_t exit_reason_continue = 4;

// The result type of "zek_setjmp", the type of a frame's exit reason:
// looked up once for the system unit in use.
tdef* setjmp_result_type();

// Calls "zek_catches" with the address of the exception class's class table
// (declared as an external symbol when another unit owns the class) and
// answers its result parameter; result_def is the routine's result type.
TCGPara call_zek_catches(TAsmList* list, tobjectdef* exception_class, tdef*& result_def);

struct texceptiontemps {
  treference jump_buffer;     // a "JMP_BUF" of the system unit
  treference address_record;  // a "TEXCEPTADDR", linked into the runtime's chain
  treference reason;          // the result type of "zek_setjmp"
};

struct texceptionstate {
  TAsmLabel* exception_label = nullptr;  // where an exception caught here arrives
  tflowcontrol old_flow_control;         // before the frame was opened
  tflowcontrol new_flow_control;         // at the end of the protected statements
  TAsmLabel* finally_code_label = nullptr;  // nil when opened; for a target's use
};

class tcgexceptionstatehandler {
public:
  virtual ~tcgexceptionstatehandler() = default;

  // Three persistent temps: the address record, the jump buffer, the
  // reason.
  virtual void allocate_exception_temps(TAsmList* list, texceptiontemps& temps) const;
  virtual void release_exception_temps(TAsmList* list, const texceptiontemps& temps) const;
  // Pushes the frame and records the return point; an exception arrives
  // at state.exception_label.  The flow-control set becomes
  // {fc_inflowcontrol, fc_catching_exceptions}.
  virtual void open_exception_frame(TAsmList* list, const texceptiontemps& temps,
                                    texceptframekind kind, texceptionstate& state) const;
  virtual void place_exception_label(TAsmList* list, texceptframekind kind,
                                     texceptionstate& state, texceptiontemps& temps) const;
  // Saves the flow-control set of the protected statements in the state
  // and restores the one from before the frame.  No code.
  virtual void finish_protected_statements(TAsmList* list, texceptframekind kind,
                                           const texceptiontemps& temps, texceptionstate& state,
                                           TAsmLabel* end_label) const;
  // Pops the frame; unless `only_unlink`, jumps to `target` when the exit
  // reason equals `reason_value`.
  virtual void close_exception_frame(TAsmList* list, const texceptiontemps& temps,
                                     const texceptionstate& state, int64_t reason_value,
                                     TAsmLabel* target, bool only_unlink) const;
  // Ends a handler whose statements were protected by a nested frame of
  // these temps and entry state: normally on, or "zek_raise_nested".
  virtual void raise_nested_exception(TAsmList* list, texceptiontemps& temps,
                                      texceptionstate& entry_state) const;
  virtual void reraise_exception(TAsmList* list, const texceptiontemps& temps,
                                 const texceptionstate& entry_state, texceptframekind kind) const;
  // Asks the runtime whether the exception is of the class; on nil goes to
  // `next_handler`, else leaves the exception object in `value_register`
  // (of `value_def`).
  virtual void start_on_clause(TAsmList* list, tobjectdef* exception_class,
                               TAsmLabel* next_handler, tdef*& value_def,
                               TRegister& value_register) const;
  virtual void finish_on_clause(TAsmList* list) const;
  virtual void start_catch_everything(TAsmList* list) const;
  virtual void catch_everything_hook(TAsmList* list) const;
  virtual void finish_catch_everything(TAsmList* list) const;
  // "zek_doneexception": the exception being handled is finished.
  virtual void finish_current_exception(TAsmList* list) const;
  // "zek_popaddrstack": the innermost frame leaves the runtime's chain.
  virtual void unlink_exception_frame(TAsmList* list) const;

  // Whether a frame of the kind is the compiler's finalisation frame that
  // the target does not handle as a safecall routine's.
  static bool implicit_finally_frame(texceptframekind kind);
};

using tcgexceptionstatehandlerclass = tcgexceptionstatehandler;

// The generic handler.
extern const tcgexceptionstatehandler tcgexceptionstatehandler_class;
// The handler in force: the generic one until a target installs its own.
extern const tcgexceptionstatehandlerclass* exception_state_handler_class;

#endif
