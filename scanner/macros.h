#ifndef ZEK_SCANNER_MACROS_H
#define ZEK_SCANNER_MACROS_H

// The directives that define and undefine macros and compile-time
// variables (DEFINE, UNDEF, and in the Mac mode DEFINEC, UNDEFC, SETC), the
// include directive (I, INCLUDE) with its search and its information
// fields written between percent signs (%DATE%, %FILE%, %LINE%, ...), and
// the directives that change the names of the output files (LIBPREFIX,
// LIBSUFFIX, EXTENSION).
//
// The handlers themselves are declared with the other directive handlers
// in scanner/directives.h; this header holds what other units use:
//
//   {$DEFINE DEBUG}          define_macro(false): DEBUG defined, no value
//   {$DEFINE X := 5 }        the value "5 " (up to the closing brace)
//   {$I %DATE%}              '2026/12/31' read in place of the directive
//   {$I *.inc}               the current file's name with ".inc"
//
// Macros made here go into the current module's local macro table (the
// initial macro table while no module is current); a macro of a used unit
// or a predefined one is hidden by a new local macro of the same name.

#include <cstdint>
#include <string>

#include "base/globtype.h"

class tmacro;

// The most include files open at the same time in one scanner.
inline constexpr int32_t max_include_depth = 32;
// The most characters of a macro value read from a DEFINE.
inline constexpr int32_t max_macro_value_length = 16384;

// Reads a DEFINE (text_macro false) or DEFINEC (true) after its name:
// the macro's name and, with macro support on, its optional value.
void define_macro(bool text_macro);

// Looks for an include file: a directory that starts at the root is
// searched alone; otherwise directory + name is looked for next to the
// current input file and in the current directory, then in the module's
// include directories, then in the command line's.  found is the name
// found (or the name tried when nothing is found).
bool find_include_file(const std::string& directory, const std::string& name,
                       std::string& found);
// The same with here (a directory, with its trailing separator, or empty)
// standing for the current input file's directory.
bool find_include_file_from(const std::string& here, const std::string& directory,
                            const std::string& name, std::string& found);

// The search of an include file named in a directive (argument, already
// without quotes): "*.ext" stands for the current file's name with that
// extension; without a file found, the name plus ".inc", ".pp" and ".pas"
// (unless it has one of these extensions), then a name ending in a dot
// without the dot.  here_path and here_name are the directory and name of
// the file that holds the directive; directory is the directory part of the
// argument and found the file found.
bool search_include_file(const std::string& argument, const std::string& here_path,
                         const std::string& here_name, std::string& directory,
                         std::string& found);
// The same search from the active scanner's current input file.
bool search_include_file_here(const std::string& argument);

// The text that {$I %NAME%} reads for the upper-case field name (without
// percent signs), and whether that text reads as a string constant
// (quoted) rather than a number.  An unknown name is looked up in the
// environment; the text is empty when there is no such variable.
std::string include_field_text(const std::string& name, bool& quoted);

// Forgets the value position recorded for the macro (its value is gone).
void forget_macro_value_position(const tmacro* macro);

// ---------------------------------------------------------------------------
// The value of a compile-time expression as SETC needs it.  The evaluator
// of preprocessor expressions (scanner/scanexpr.h) is the reader installed
// in setc_expression_reader.

struct tsetcvalue {
  bool boolean_or_integer = false;  // the value's type is a boolean or an integer
  bool is_boolean = false;          // a boolean, or an integer 0 or 1
  bool boolean_value = false;       // its truth when is_boolean
  std::string text;                 // the value as text
  std::string type_name;            // the type's name, for message 2072
};

using tsetcexpressionreader = tsetcvalue (*)();
// Reads the expression from the active scanner's current character on.
extern tsetcexpressionreader setc_expression_reader;

#endif
