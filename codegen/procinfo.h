#ifndef ZEK_CODEGEN_PROCINFO_H
#define ZEK_CODEGEN_PROCINFO_H

// The information kept per routine while its body is compiled.

#include <cstdint>

class tsym;

// Routine information is set although its class is not written yet.
inline constexpr int32_t ie_no_routine_information = 2026121210;

// The function result symbol of the routine whose body is being compiled;
// nil outside routine bodies and for routines without a result.
tsym* current_routine_result_symbol();

#endif
