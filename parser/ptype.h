#ifndef ZEK_PARSER_PTYPE_H
#define ZEK_PARSER_PTYPE_H

// The type reader: a type at the current token, as written in a type
// section, a variable, a constant, a parameter or a result.

#include <cstdint>
#include <string>
#include <vector>

#include "base/settypes.h"
#include "symbols/symdef.h"

class TZEObjectList;
class tabstractrecorddef;
class tdef;
class tobjectdef;
class tprocvardef;
class trecorddef;
class trtti_attribute_list;
class tsym;
class ttypesym;
enum thelpertype : uint8_t;

// Options of the named-type reader.
enum TSingleTypeOption : uint8_t {
  stoIsForwardDef,         // an identifier may become a forward definition
  stoAllowTypeDef,         // anonymous definitions may be written here
  stoAllowSpecialization,  // a generic may be specialised here
  stoParseClassParent,     // the parent of a class heading
  sto_count
};
using tsingletypeoptions = tenumset<TSingleTypeOption, sto_count>;

// One type at the current token.  `declared_sym`: the type symbol of a
// type-section entry (nil for anonymous types); `generic_def` and
// `generic_params`: the generic being specialised and the parameter list
// of a generic being declared (nil when none); `parse_procvar_directives`:
// routine directives may follow a procedure type; `had_type_keyword`: the
// declaration wrote TYPE before the type (the type-helper form clears it).
// The result is never nil: the error type at worst.
void parse_type_expression(tdef*& def, ttypesym* declared_sym, tdef* generic_def,
                           TZEObjectList* generic_params, bool parse_procvar_directives,
                           bool& had_type_keyword);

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

// "." and a member type after a record, object or class type, repeated:
// the nested type (Outer.Inner).  `chain`: the enclosing types of the one
// being declared, walked from its end (nil when none).
void parse_nested_type_reference(tdef*& def, bool allow_forward, bool allow_specialization,
                                 std::vector<tabstractrecorddef*>* chain);
// An identifier naming `start` or a record or object type enclosing it:
// consumes it, reads the nested references after it and answers true;
// false (nothing consumed) when no enclosing type has the name.
bool resolve_enclosing_struct_reference(tdef*& def, tabstractrecorddef* start,
                                        bool allow_forward);

// A generic named without specialisation where a plain type is wanted:
// the non-generic type of the same name, else error 3236 and the error
// type.
tdef* resolve_unspecialized_generic(tsym* sym);

// ---------------------------------------------------------------------------
// Arrays, sets and procedure types

// "ARRAY" current: a static, dynamic or multi-dimensional array type.
void parse_array_type(tdef*& def, bool bit_packed, tdef* generic_def,
                      TZEObjectList* generic_params);
// The bounds and index type of an array index given as a type: the range
// of a small ordinal or of an enumeration, 0..1 for a generic parameter
// (which also sets `generic_range`).  Errors 3170 and 5007 leave the bounds
// alone and give the error type; after error 4038 the enumeration's range
// is still taken.
void set_array_index_from_type(tdef* index_type, int64_t& low, int64_t& high, tdef*& range_def,
                               bool& generic_range);
// "SET" current: the set type, or the error type when the element type is
// refused.
void parse_set_type(tdef*& def);
// "PROCEDURE" or "FUNCTION" current: a routine-variable type.  `declared_sym`
// stands for the type while its parameters are read; `register_def`: the
// definition is registered with the module; `parse_directives`: routine
// directives may follow the type.
tprocvardef* parse_procedure_type(tdef* generic_def, TZEObjectList* generic_params,
                                  ttypesym* declared_sym, bool register_def,
                                  bool parse_directives);

// ---------------------------------------------------------------------------
// Records

// The token after "RECORD" current: the record type up to and with "END"
// and an "ALIGN n" suffix.  `name`: the record's name as written (empty for
// an anonymous record).
trecorddef* parse_record_type(const std::string& name, ttypesym* declared_sym, tdef* generic_def,
                              TZEObjectList* generic_params);
// The member loop of an advanced record, up to and with "END".
void parse_record_members(ttypesym* declared_sym);
// Error 3351 for a pending attribute list that no declaration took; frees
// the list in any case.
void report_unbound_attributes(trtti_attribute_list*& pending_attributes);
// Whether the record being declared has no name or is declared inside a
// routine.
bool is_local_or_anonymous_record();

// ---------------------------------------------------------------------------
// Classes, objects, interfaces and helpers

// The declaration of an object-like type after its keyword: the new (or the
// completed forward) definition, or nil after an error.
tobjectdef* parse_object_type(tobjecttyp kind, const std::string& name, ttypesym* declared_sym,
                              tdef* generic_def, TZEObjectList* generic_params,
                              tobjectdef* forward_def, thelpertype helper_kind);

// Lays out the class table of a completed object type and checks its
// overrides and interfaces.  The class-table builder of the generated
// tables defines it (tables/nobj.cpp).
void run_vmt_builder(tobjectdef* def);

#endif
