#ifndef VELMAR_SYMBOLS_DEFCMP_H
#define VELMAR_SYMBOLS_DEFCMP_H

// Type compatibility: whether a value of one type may be used where another
// is expected, how good the match is and which conversion it needs; class
// derivation and implemented interfaces.
//
// The grades (tequaltype), conversion kinds (tconverttype) and options
// (tcompare_defs_option) are declared in symbols/symsym.h together with
// classify_type_conversion, types_are_equal and type_compatibility, whose
// definitions live in defcmp.cpp.

#include <cstdint>

#include "symbols/symsym.h"

class tdef;
class TZEObjectList;

// classify_type_conversion with node kind nothingn and options
// cdo_check_operator, cdo_allow_variant and cdo_strict_undefined_check.
tequaltype type_compatibility_strict_undefined(tdef* source, tdef* target);

// True when both lists are nil; false when exactly one is nil or the
// counts differ; otherwise whether `same` holds for every pair of entries
// at the same index.
bool lists_match_elementwise(const TZEObjectList* a, const TZEObjectList* b,
                             bool (*same)(void* item_a, void* item_b));
// The two comparisons used with it: types_are_equal on two definitions,
// and on the interface types of two implemented-interface entries (the
// entries are the interface types themselves until the object definitions
// carry entry records).
bool list_items_are_equal_types(void* a, void* b);
bool list_interfaces_are_equal(void* a, void* b);

// Two ordinal types of one family (integers, booleans, chars, wide chars,
// custom ranges with equal bounds), or two enumerations with the same root
// enumeration.  False for nil.
bool same_ordinal_family(const tdef* a, const tdef* b);

// Whether `def` is `other` or descends from it.  Only object types descend
// from anything.  Internal error 2013102303 for a nil definition.
bool def_derives_from(tdef* def, tdef* other);

// The entry of the class's own list of implemented interfaces whose
// interface type equals `interface_def`; nil when there is none.  Ancestors
// are not searched.  The entry is, for now, the interface type in the list.
// Internal errors 2013102301 (nil class) and 2013102302 (nil interface).
tdef* implemented_interface_entry(tdef* class_def, tdef* interface_def);

// Equal types, or two reference object types with b descending from a.
bool types_equal_or_interface_descendant(tdef* a, tdef* b);

// `interface_def` is `other` or extends it through its list of implemented
// interfaces (depth first, in list order).
bool interface_extends(tdef* interface_def, tdef* other);

// ---------------------------------------------------------------------------
// What the type-compatibility test needs of the routine and object
// definitions that do not provide it yet.  The owners of those units
// install their answers in defcmp_link.

class tdefcmp_link {
public:
  virtual ~tdefcmp_link() = default;

  // The interface types an object type implements, in list order; empty
  // when it has no list.  Here: symlookup_link's answer.
  virtual int32_t implemented_interface_count(const tdef* def) const;
  virtual tdef* implemented_interface_at(const tdef* def, int32_t index) const;
  // The grade of two function-reference interfaces whose "INVOKE" methods
  // are compared; here function_references_match.
  virtual tequaltype function_references_match(tdef* a, tdef* b) const;
  // An anonymous routine, or a routine or routine variable, against a
  // function-reference interface; here routine_matches_function_reference
  // (te_incompatible when the routine is not a routine definition).
  virtual tequaltype routine_matches_function_reference(tdef* routine, tdef* funcref) const;
  // A routine (variable) that is a plain code address for the target;
  // here symdef_link's is_address_only.
  virtual bool is_plain_code_address_for_target(const tdef* routine) const;
  // Whether the routine definition has the routine option po_anonymous.
  virtual bool is_anonymous_routine(const tdef* routine) const;
  // The symbols an anonymous routine captures, in order; none here until
  // the routine definitions record them.
  virtual int32_t captured_symbol_count(const tprocdef* routine) const;
  virtual tsym* captured_symbol_at(const tprocdef* routine, int32_t index) const;
};
extern const tdefcmp_link* defcmp_link;

// ---------------------------------------------------------------------------
// Parameter lists and routine-variable matching
//
// grade_parameter_lists, routine_matches_procvar and
// routine_fits_function_reference are declared in symbols/symsym.h; while
// a test has replaced standin_type_rules they answer through it.

class TSymtable;

// Both types are generic parameters (type symbols with sp_generic_para),
// type 1 declared in owner1 and type 2 in owner2; type 2 is an undefined
// type that is not a constraint, type 1 an undefined or a constraint type.
bool generic_parameters_correspond(const tdef* type1, const tdef* type2, const TSymtable* owner1,
                                   const TSymtable* owner2);
// Whether passing a value of type 1 as a "univ" parameter of type 2 through
// a routine variable may read or write the wrong kind of storage.
bool univ_coercion_unsafe(const tdef* type1, const tdef* type2);
// The grade of assigning routine (or routine variable) `source` to the
// routine-variable type or method `target`; `invoke_target` when `target`
// is a function-reference interface's "INVOKE" method.
tequaltype routine_to_procvar_grade(tabstractprocdef* source, tabstractprocdef* target,
                                    bool check_univ, bool invoke_target);
// te_incompatible when either is nil; internal error 2022011601 when the
// interface is not invokable.
tequaltype routine_matches_function_reference(tabstractprocdef* source, tdef* function_ref);
// Two function-reference interfaces compared through their "INVOKE"
// methods; grades above te_convert_operator become te_equal.  Internal
// errors 2022010714 (a) and 2022010715 (b) for other types.
tequaltype function_references_match(tdef* a, tdef* b);

#endif
