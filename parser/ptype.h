#ifndef ZEK_PARSER_PTYPE_H
#define ZEK_PARSER_PTYPE_H

// The type reader: a type at the current token, as written in a type
// section, a variable, a constant, a parameter or a result.

class tdef;

// A type that has no name of its own (a variable's, a typed constant's):
// the definition it denotes.  `parse_procvar_directives`: directives of a
// procedure type may follow.  `generic_def`: the generic being specialised
// (nil when none).
void parse_anonymous_type(tdef*& def, bool parse_procvar_directives, tdef* generic_def);

#endif
