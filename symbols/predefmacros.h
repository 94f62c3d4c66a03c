#ifndef ZEK_SYMBOLS_PREDEFMACROS_H
#define ZEK_SYMBOLS_PREDEFMACROS_H

// The macros defined before any source is read: the symbols of the target,
// the processor and the features, and those of the -d and -u options and of
// configuration files.  Names are looked up without regard to case (the key
// is the name in upper case).  Each change is reported at the conditional
// level (-vc).

#include <string>

struct tpredefinedmacro {
  std::string key;                        // the name in upper case
  bool defined = false;
  bool is_compile_time_variable = false;  // set by -d name:=value without -Sm
  bool has_value = false;                 // the scanner substitutes the value
  std::string value;
};

// Defines the macro without value (message 3101).
void define_predefined_macro(const std::string& name);
// Defines the macro with a value that the scanner substitutes for its name
// (message 3103).
void set_predefined_macro_value(const std::string& name, const std::string& value);
// Defines the name as a compile-time variable with the value (message 3103).
void set_predefined_compile_time_variable(const std::string& name, const std::string& value);
// Undefines the macro when it exists (message 3102); an unknown name is
// ignored silently.
void undefine_predefined_macro(const std::string& name);
// Whether a macro of that name is defined.
bool macro_is_defined(const std::string& name);

// The macro of the name, nil when none was ever made.
const tpredefinedmacro* find_predefined_macro(const std::string& name);
// Forgets every macro.
void clear_predefined_macros();

#endif
