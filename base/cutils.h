#ifndef ZEK_BASE_CUTILS_H
#define ZEK_BASE_CUTILS_H

// General routines: numbers and alignment, case tables, strings, LEB128 and
// the internal-error procedure variable of the base services.

#include <cstdint>

// Reports an internal error.  Starts as internal_error_fallback; the message
// system installs its own report when it starts.  Never returns.
using tinternalerrorproc = void (*)(int64_t number);
extern tinternalerrorproc internal_error_proc;

// Writes "Internal error <number>" to standard output and ends the process
// with exit code 255.
[[noreturn]] void internal_error_fallback(int64_t number);

// ASCII-only case tables: only a-z and A-Z change case.
extern unsigned char upper_case_table[256];
extern unsigned char lower_case_table[256];

#endif
