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
// The comparison used with it: types_are_equal on two definitions.
bool list_items_are_equal_types(void* a, void* b);

// Two ordinal types of one family (integers, booleans, chars, wide chars,
// custom ranges with equal bounds), or two enumerations with the same root
// enumeration.  False for nil.
bool same_ordinal_family(const tdef* a, const tdef* b);

// Whether `def` is `other` or descends from it.  Only object types descend
// from anything.  Internal error 2013102303 for a nil definition.
bool def_derives_from(tdef* def, tdef* other);

// The entry of the class's own list of implemented interfaces whose
// interface type equals `interface_def`, given as that interface type; nil
// when there is none.  Ancestors are not searched.
// Internal errors 2013102301 (nil class) and 2013102302 (nil interface).
tdef* implemented_interface_entry(tdef* class_def, tdef* interface_def);

// Equal types, or two reference object types with b descending from a.
bool types_equal_or_interface_descendant(tdef* a, tdef* b);

// `interface_def` is `other` or extends it through its list of implemented
// interfaces (depth first, in list order).
bool interface_extends(tdef* interface_def, tdef* other);

// The interface types an object type implements, in list order: their
// number (0 when the kind has no list) and the one at the index (nil
// outside the list).
int32_t implemented_interface_count(const tdef* def);
tdef* implemented_interface_at(const tdef* def, int32_t index);

// ---------------------------------------------------------------------------
// Parameter lists and routine-variable matching
//
// grade_parameter_lists, routine_matches_procvar and
// routine_fits_function_reference are declared in symbols/symsym.h.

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

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_ordinal_compare_kind = 200210061;
inline constexpr int32_t ie_generic_params_one_sided = 2013030901;
inline constexpr int32_t ie_generic_params_count = 2012091301;
inline constexpr int32_t ie_generic_params_names = 2012091302;
inline constexpr int32_t ie_generic_param_symbol_kind = 2012121401;
inline constexpr int32_t ie_generic_without_params = 2014052306;
inline constexpr int32_t ie_generic_param_not_type = 2014052307;
inline constexpr int32_t ie_derives_from_without_def = 2013102303;
inline constexpr int32_t ie_interface_entry_without_class = 2013102301;
inline constexpr int32_t ie_interface_entry_without_interface = 2013102302;
inline constexpr int32_t ie_funcref_match_not_invokable = 2022011601;
inline constexpr int32_t ie_funcref_match_left_kind = 2022010714;
inline constexpr int32_t ie_funcref_match_right_kind = 2022010715;

#endif
