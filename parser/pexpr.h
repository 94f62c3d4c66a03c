#ifndef ZEK_PARSER_PEXPR_H
#define ZEK_PARSER_PEXPR_H

// The expression parser.  So far only the constant readers that the module
// parser needs.

#include <string>

// A checked expression that must be a string or character constant: its
// text, at most 255 characters (a wide constant in the source code page).
// Anything else is error 3203 "Illegal expression" and the empty text.
std::string parse_string_constant();

#endif
