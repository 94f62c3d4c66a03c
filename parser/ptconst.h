#ifndef ZEK_PARSER_PTCONST_H
#define ZEK_PARSER_PTCONST_H

// Typed constants and initialised variables: their values become
// initialised data of the current module.

#include <cstdint>

class tstaticvarsym;
enum TAsmListType : uint8_t;

// Called with "=" consumed and the value current: parses the value by the
// variable's type into the module list `list` (al_typedconsts or
// al_rotypedconsts for constants), then the hint directives, ";" and the
// directives that may follow (none inside a record or object:
// `within_structure`).
void parse_typed_constant_decl(TAsmListType list, tstaticvarsym* sym, bool within_structure);

#endif
