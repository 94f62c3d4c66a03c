#ifndef ZEK_PARSER_PVAR_H
#define ZEK_PARSER_PVAR_H

// Variable declarations: the groups of a VAR or THREADVAR section with their
// types, ABSOLUTE clauses, initial values and linkage directives, and the
// field lists of records and objects.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/settypes.h"

class TZEObjectList;
class tabstractvarsym;
class tdef;
struct tvariantrecdesc;

// Options of the variable and field readers.
enum tvar_dec_option : uint8_t {
  vd_record,         // record level: a variant part may follow
  vd_object,         // fields of an object or class
  vd_threadvar,      // thread variables
  vd_class,          // class fields become static variables
  vd_final,          // the fields become final
  vd_canreorder,     // the caller places the fields later
  vd_check_generic,  // GENERIC followed by a routine keyword starts a generic routine
  vd_option_count
};
using tvar_dec_options = tenumset<tvar_dec_option, vd_option_count>;

// Reads variable declarations while the token is an identifier into the
// table on top of the symbol-table stack; `generic_seen` tells the section
// parser that a generic routine follows.
void parse_variable_declarations(tvar_dec_options options, bool& generic_seen);
// The linkage directives after a variable (CVAR, EXTERNAL, WEAKEXTERNAL,
// PUBLIC, EXPORT, SECTION); also used by the typed-constant reader.
void parse_variable_linkage_directives(tabstractvarsym* sym);

// The three clauses after a group's type; each works on the group's first
// variable and refuses (3095, 3097) a group of more than one.
// "ABSOLUTE" and its target: the variable is replaced in its table and in
// the group by an absolute symbol (unless the target is refused).
void parse_absolute_clause(std::vector<tabstractvarsym*>& group);
// "=" and the value, read by the typed-constant reader.
void parse_initial_value(std::vector<tabstractvarsym*>& group);
// The linkage directives at the current word.
void parse_single_variable_linkage(std::vector<tabstractvarsym*>& group);
// "SECTION", a string constant and ";" when the word is SECTION: the name;
// otherwise the empty text and nothing is read.
std::string parse_section_name();

// ---------------------------------------------------------------------------
// Field lists and variant parts

// How many variant branches enclose the fields being read; above 0 a field
// type that needs initialisation is refused (3151).
extern int32_t variant_nesting_level;

// Reads field declarations while the token is an identifier, then the
// variant part ("CASE") at record level, into the record or object table on
// top of the symbol-table stack.  `reorder_list`: with vd_canreorder the
// fields are appended to it instead of being placed.  `variant_slot`: where
// the variant description goes (nil: the record definition's own slot).
// `generic_seen`: a generic method follows; `first_group_count`: the number
// of names of the first declaration group.
void parse_field_list(tvar_dec_options options, TZEObjectList* reorder_list,
                      std::unique_ptr<tvariantrecdesc>* variant_slot, bool& generic_seen,
                      int32_t& first_group_count);
// False (after error 4042) when a field of type `def` would hold the record
// or object type being declared, or one enclosing it.
bool check_field_type_not_enclosing(tdef* def, bool stop_at_dynamic_arrays);
// Reads routine directives after an anonymous routine type or
// function-reference interface of a field: true when it read them (and the
// ";" with them).
bool read_field_procvar_directives(tdef* def);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_variant_part_owner_missing = 2026123300;
inline constexpr int32_t ie_field_list_table_kind = 2026123301;

#endif
