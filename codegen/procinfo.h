#ifndef ZEK_CODEGEN_PROCINFO_H
#define ZEK_CODEGEN_PROCINFO_H

// The record of one routine while its body is compiled.  So far it holds
// only what the node passes read and change: the flags they collect about
// the body and the estimate of its temporary space.  The code generator
// completes the record (its lists, labels, frame sizes and hooks).

#include <cstdint>

#include "base/clinkedlists.h"
#include "symbols/symdef_procdef.h"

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

class tprocinfo : public TLinkedListItem {
public:
  tprocdef* procdef = nullptr;        // the routine whose body this is
  tprocinfoflags flags;               // facts about the body
  int32_t estimated_temp_size = 0;    // temp space that lowering adds up
};

// The routine whose body is being compiled; nil outside routine bodies.
extern tprocinfo* current_procinfo;

class tsym;

// The function result symbol of the routine whose body is being compiled;
// nil outside routine bodies and for routines without a result.
tsym* current_routine_result_symbol();

#endif
