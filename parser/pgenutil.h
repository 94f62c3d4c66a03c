#ifndef ZEK_PARSER_PGENUTIL_H
#define ZEK_PARSER_PGENUTIL_H

// Generics in the declaration parser: parameter lists, specialisation and
// the internal names of generic types.

#include <cstdint>
#include <string>

// Splits an internal generic name base + "$" + n at its last "$" into the
// base name and the number n of type parameters; a name without such a
// suffix (or whose suffix is not a 32-bit number) is the base, with 0.
void split_generic_parameter_count(const std::string& name, std::string& base, int32_t& count);

#endif
