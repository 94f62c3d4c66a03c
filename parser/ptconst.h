#ifndef ZEK_PARSER_PTCONST_H
#define ZEK_PARSER_PTCONST_H

// Typed constants and initialised variables: the value after "=" parsed by
// the declared type and written as initialised data.

class TAsmList;
class tabstractvarsym;

// Called with "=" consumed: reads the value of the variable's type into
// `list` (the module's typed-constant data when nil), then the hint
// directives, ";" and, outside a record or object (`within_structure`
// false), the linkage directives and the section name that may follow.
void parse_typed_constant_decl(TAsmList* list, tabstractvarsym* sym, bool within_structure);

#endif
