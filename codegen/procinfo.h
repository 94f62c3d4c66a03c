#ifndef ZEK_CODEGEN_PROCINFO_H
#define ZEK_CODEGEN_PROCINFO_H

// The information of the routine whose body is being compiled
// (current_procinfo, declared with the global-state snapshot).
//
// The front end reads the routine definition and tests or adds flags; the
// code generator fills in the rest of the record when it is written.

#include <cstdint>

#include "base/settypes.h"

class tprocdef;

// Facts about a routine gathered while parsing and lowering it.  The
// order is the one of the 4-byte set kept with an inline body in the
// compiled-unit file.
enum tprocinfoflag : uint8_t {
  pi_do_call,
  pi_has_assembler_block,
  pi_uses_exceptions,
  pi_is_assembler,
  pi_needs_implicit_finally,
  pi_has_implicit_finally,
  pi_needs_got,
  pi_uses_static_symtable,
  pi_has_label,
  pi_is_recursive,
  pi_dfaavailable,
  pi_has_interproclabel,
  pi_has_global_goto,
  pi_has_inherited,
  pi_has_nested_exit,
  pi_calls_c_varargs,
  pi_uses_threadvar,
  pi_has_except_table_data,
  pi_needs_tls,
  pi_uses_get_frame,
  pi_needs_stackframe,
  pi_has_stackparameter,
  pi_has_saved_regs,
  pi_has_open_array_parameter,
  pi_uses_ymm,
  pi_uses_fpu,
  pi_normalized,
  pi_no_framepointer_needed,
  pi_has_unwind_info,
  pi_has_stack_allocs,
  pi_estimatestacksize,
};
static_assert(pi_estimatestacksize == 30, "31 flags fit the 4-byte set");
using tprocinfoflagset = tenumset<tprocinfoflag, 32>;

class tprocinfo {
public:
  tprocdef* procdef = nullptr;
  tprocinfoflagset flags;
};

#endif
