#ifndef ZEK_SYMBOLS_PREDEFMACROS_H
#define ZEK_SYMBOLS_PREDEFMACROS_H

// Macros: the lookup of a macro over the macro tables and the operations
// with which the option reader, the target switches and the directives
// define, set and undefine macros before and while a source is read.  Names
// are keys (upper case); the definition operations take any case and
// upper-case it.  Each change is reported at the conditional level (-vc).
//
// The macros are tmacro symbols (symbols/symconstsym.h) in the macro
// tables: the current module's local macro table, or initial_macro_symtable
// while no module is current.

#include <string>
#include <string_view>

#include "symbols/symconstsym.h"

// The macro of the key: the current module's local macro table first, then
// each table of macro_symtable_stack from the top (the initial macro table
// when there is no stack); nil when absent.
tmacro* lookup_macro(std::string_view key);
// Whether the macro of that name (any case) is defined; a found macro is
// marked as used.
bool macro_is_defined(const std::string& name);
// Defines the macro without value (message 3101); internal error
// 2004121202 for an empty name.
void define_predefined_macro(const std::string& name);
// Defines the macro with a value that the scanner substitutes for its name
// (message 3103); an existing macro stops being a compile-time variable.
// Internal error 2004121203 for an empty name.
void set_predefined_macro_value(const std::string& name, const std::string& value);
// Defines the name as a compile-time variable with the value (message
// 3103); internal error 2004121204 for an empty name.
void set_predefined_compile_time_variable(const std::string& name, const std::string& value);
// Undefines the macro when it exists (message 3102); an unknown name is
// ignored silently.  Internal error 2004121205 for an empty name.
void undefine_predefined_macro(const std::string& name);

// The macro of the name (any case), nil when none was ever made; unlike
// macro_is_defined it does not mark the macro as used.
const tmacro* find_predefined_macro(const std::string& name);
// Forgets every macro of the initial macro table (creating the table when
// it does not exist yet).
void clear_predefined_macros();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_define_macro_without_name = 2004121202;
inline constexpr int32_t ie_macro_value_without_name = 2004121203;
inline constexpr int32_t ie_compile_time_variable_without_name = 2004121204;
inline constexpr int32_t ie_undefine_macro_without_name = 2004121205;

#endif
