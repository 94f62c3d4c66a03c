#ifndef ZEK_CODEGEN_PROCINFO_H
#define ZEK_CODEGEN_PROCINFO_H

// The record of one routine while its body is compiled.  So far it holds
// what the node passes read and change: the routine, the record of the
// enclosing routine and those of the routines nested in it, the flags the
// passes collect about the body, the estimate of its temporary space, and
// the marks for frames of enclosing routines and captured symbols.  The
// code generator completes the record (its lists, labels, frame sizes and
// hooks).

#include <cstdint>

#include "base/clinkedlists.h"
#include "base/globals.h"
#include "symbols/symdef_procdef.h"
#include "wasm/cpubase.h"

// Facts about a routine's body; bit n of the flag set is value n.
enum tprocinfoflag : uint8_t {
  pi_has_assembler_block,
  pi_do_call,
  pi_uses_exceptions,
  pi_is_assembler,
  pi_needs_implicit_finally,
  pi_has_implicit_finally,
  pi_uses_fpu,
  pi_needs_got,
  pi_uses_static_symtable,
  pi_has_stackparameter,
  pi_has_label,
  pi_is_recursive,
  pi_needs_stackframe,
  pi_has_saved_regs,
  pi_dfaavailable,
  pi_has_interproclabel,
  pi_has_unwind_info,
  pi_has_global_goto,
  pi_has_inherited,
  pi_has_nested_exit,
  pi_has_stack_allocs,
  pi_estimatestacksize,
  pi_calls_c_varargs,
  pi_has_open_array_parameter,
  pi_uses_threadvar,
  pi_has_except_table_data,
  pi_needs_tls,
  pi_uses_get_frame,
  pi_uses_ymm,
  pi_no_framepointer_needed,
  pi_normalized,
};
static_assert(pi_normalized == 30, "the flag set is stored as 32 bits");

// The flow-control facts the code of a routine body collects while it is
// generated; the routine compile sequence empties the set before the first
// pass of a body.
enum tenumflowcontrol : uint8_t {
  fc_exit,
  fc_break,
  fc_continue,
  fc_inflowcontrol,
  fc_gotolabel,
  fc_catching_exceptions,
  fc_unwind_exit,
  fc_unwind_loop,
  fc_lefthandled,
  fc_no_direct_exit,  // an exit must pass through the routine's exit code
};
using tflowcontrol = tenumset<tenumflowcontrol, 10>;
extern tflowcontrol flow_control_state;

// Internal error: mark_parent_frame_use on a routine that is not nested.
inline constexpr int32_t ie_parent_frame_use_not_nested = 2020050302;

class tsym;
class tdef;

class tprocinfo : public TLinkedListItem {
public:
  // A record of the routine nested in `parent_info` (nil: none).  When the
  // parent's routine is at lexical level 2 or deeper, the record is put at
  // the head of the parent's nested records; a parent at unit level lists
  // it through register_with_parent.  The caller sets procdef.
  explicit tprocinfo(tprocinfo* parent_info = nullptr);
  // Frees the records of the nested routines.
  ~tprocinfo() override;

  tprocinfo(const tprocinfo&) = delete;
  tprocinfo& operator=(const tprocinfo&) = delete;
  // Records are not copied: no copy.
  TLinkedListItem* make_copy() const override;

  // Lists the record with its parent when the parent's routine is at unit
  // level (below 2); deeper parents list it on creation.
  void register_with_parent();
  // Puts the record at the head of the nested records.
  void add_nested_procinfo(tprocinfo* info);
  // The head of the nested records (the most recently added); nil when none.
  tprocinfo* first_child_procinfo() const;
  bool owns_nested_routines() const;

  // The record of the first enclosing routine, this one included, that is
  // not nested (lexical level 2 or less).
  tprocinfo* outermost_non_nested();
  // Frees the whole tree of records from the topmost one up the parent links.
  void free_from_outermost();
  // The routine reaches variables of the enclosing routine at `level`: its
  // parent-frame parameter and those of the routines in between are read,
  // those in between stay in memory and their routines are marked
  // pio_nested_access.  Internal error 2020050302 when this routine is not
  // nested.
  void mark_parent_frame_use(int32_t level);
  // The routine uses `sym` (of type `def`) of an enclosing routine at
  // `position`.
  void record_symbol_capture(tsym* sym, tdef* def, const tfileposinfo& position);

  // The lexical level of the routine: that of its parameter table (1 at
  // unit level, 2 for a routine, 3 and more nested); 0 without a routine.
  int32_t lexical_level() const;
  // Raises the largest outgoing parameter area of the routine to at least
  // `size` bytes.
  void raise_max_parameter_size(int32_t size);

  TLinkedList* nested_procinfos = nullptr;  // owned; nil until the first nested record
  tprocinfo* parent = nullptr;        // the enclosing routine's record
  tprocdef* procdef = nullptr;        // the routine whose body this is
  tprocinfoflags flags;               // facts about the body
  int32_t estimated_temp_size = 0;    // temp space that lowering adds up
  int32_t max_parameter_size = 0;     // largest outgoing parameter area of its calls
  bool calls_own_constructor = false; // calls a constructor on its own instance
  tfileposinfo entry_position;        // the start of the body
  tfileposinfo exit_position;         // its final END
  // The frame-pointer register; a pure assembler routine without
  // variables runs on the locals' stack pointer instead.
  TRegister frame_pointer = NR_FRAME_POINTER_REG;
  tlocalswitches entry_switches;      // local switches in force at the start of the body
  tlocalswitches exit_switches;       // and at its final END
  // The separate finaliser routine whose code goes at this routine's
  // finalisation point; nil as a rule.
  tprocinfo* exception_filter_info = nullptr;
  // The label (a tlabelsym in the routine's local table) that routines
  // nested in this one jump to when they exit it; nil when none does.
  tsym* nested_exit_label = nullptr;
};

// The routine whose body is being compiled; nil outside routine bodies.
extern tprocinfo* current_procinfo;

// The function result symbol of the routine whose body is being compiled;
// nil outside routine bodies and for routines without a result.
tsym* current_routine_result_symbol();

#endif
