#ifndef ZEK_PARSER_PTYPE_H
#define ZEK_PARSER_PTYPE_H

// The type reader: a type at the current token, as written in a type
// section, a variable, a constant, a parameter or a result.

#include <cstdint>

#include "base/settypes.h"

class tdef;

// Options of the named-type reader.
enum TSingleTypeOption : uint8_t {
  stoIsForwardDef,         // an identifier may become a forward definition
  stoAllowTypeDef,         // anonymous definitions may be written here
  stoAllowSpecialization,  // a generic may be specialised here
  stoParseClassParent,     // the parent of a class heading
  sto_count
};
using tsingletypeoptions = tenumset<TSingleTypeOption, sto_count>;

// A type that has no name of its own (a variable's, a typed constant's):
// the definition it denotes.  `parse_procvar_directives`: directives of a
// procedure type may follow.  `generic_def`: the generic being specialised
// (nil when none).
void parse_anonymous_type(tdef*& def, bool parse_procvar_directives, tdef* generic_def);

// The named forms of a type only (identifier, STRING, FILE): parameter
// types, constraints, class parents.
void parse_named_type(tdef*& def, tsingletypeoptions options);
// A function result type: the named forms, then error 3234 for a file type.
tdef* parse_result_type(tsingletypeoptions options);

#endif
