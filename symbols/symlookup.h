#ifndef ZEK_SYMBOLS_SYMLOOKUP_H
#define ZEK_SYMBOLS_SYMLOOKUP_H

// Name lookup.
//
// Every identifier the parser meets is resolved here: the stack search walks
// symtable_stack from the top, asks each scope for the key and applies the
// rules that make a found symbol acceptable (visibility, unit symbols only
// from the module being compiled, the search flags).  Also here: the lookups
// by unit and in the system unit, the searches for overloaded operators, the
// recording of every accepted use, the messages about types, and (Part
// 3.113) member lookup in records, classes and helpers, the visibility
// rule, the helper registry, message methods, default properties, formal
// classes and Objective-C categories.  The macro operations are declared in
// symbols/predefmacros.h.
//
// Outputs: the searches that answer "found, symbol, table" return the
// Boolean and write the symbol and the table through references.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/constexp.h"
#include "base/settypes.h"
#include "base/widestr.h"
#include "symbols/symbase.h"
#include "symbols/symconst.h"
#include "scanner/tokens.h"
#include "symbols/symconstsym.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

class tmodule;
class tscannerfile;

// The overloadable operators are the first tokens of the token table,
// NOTOKEN to _OP_DEC.
inline constexpr int32_t overloaded_operator_count = _OP_DEC + 1;

// ---------------------------------------------------------------------------
// Search flags

enum tsymbol_search_flag : uint8_t {
  // Only symbols whose options contain a given option are accepted; an
  // ObjectSymtable on the stack ends the search without result.
  ssf_search_option,
  // Member lookups in classes also consult the helpers of each class.
  ssf_search_helper,
  // The lookup comes from an inherited call: a helper's own table is
  // skipped.
  ssf_has_inherited,
  // An accepted symbol is not recorded as used.
  ssf_no_addsymref,
  // Only unit and namespace symbols are accepted; ObjectSymtables are
  // searched as plain tables.
  ssf_unit_or_namespace_only,
};
using tsymbol_search_flags = tenumset<tsymbol_search_flag, 5>;

// ---------------------------------------------------------------------------
// Tables

// The keys under which operator overloads are stored, by token (lower case,
// so that no user identifier has them).
extern const char* const overloaded_operator_names[overloaded_operator_count];
// The token of each management operator.
extern const ttoken management_operator_tokens[tmanagementoperator_count];
// The display name of each routine option in messages.
extern const char* const routine_option_names[tprocoption_count];

// ---------------------------------------------------------------------------
// Stack search

// A key whose first character has the code 1 is searched without it and
// with ssf_unit_or_namespace_only; any other key without flags.
bool lookup_symbol(std::string_view key, tsym*& sym, TSymtable*& table);
bool lookup_symbol_flagged(std::string_view key, tsym*& sym, TSymtable*& table,
                           tsymbol_search_flags flags);
// With ssf_search_option: only symbols whose options contain the option.
bool lookup_symbol_having_option(std::string_view key, tsym*& sym, TSymtable*& table,
                                 tsymoption option);
bool lookup_symbol_with_flags(std::string_view key, tsym*& sym, TSymtable*& table,
                              tsymbol_search_flags flags, tsymoption option);
// The search for a type name: fields, parameters, properties, routines and
// labels never hide a type; classes are searched with their ancestors and
// without helpers.
bool lookup_type_symbol(std::string_view key, tsym*& sym, TSymtable*& table);

// ---------------------------------------------------------------------------
// Lookups by unit

// The module's interface table, then (for the current module only) its
// implementation table; the use is recorded.  A nil module gives false and
// leaves the outputs alone.
bool lookup_symbol_in_unit(tmodule* module, std::string_view key, tsym*& sym, TSymtable*& table);
// The first interface table of that (upper-case) name on the stack, then
// the current module's implementation table when it has that name.  The
// use is not recorded.
bool lookup_symbol_in_named_unit(std::string_view unit_name, std::string_view key, tsym*& sym,
                                 TSymtable*& table);
// A type symbol of the current unit; nil when the name is absent.
// Internal error 2014091207 when it names something else.
tsym* lookup_current_unit_type(std::string_view name);
// The type symbol in the named unit; nil when absent or not a type, with
// `report` fatal message 6050 then.
tsym* lookup_unit_type(std::string_view unit_name, std::string_view type_name, bool report);

// ---------------------------------------------------------------------------
// The system unit

// Fatal message 5100 while the system unit is not loaded.
void require_system_unit();
// Fatal 6047 when the name is absent or not a type symbol.
tsym* lookup_system_type(std::string_view key);
// Nil when the name is absent; fatal 6047 when it names something else.
tsym* lookup_system_type_if_present(std::string_view key);
// The first overload of the system unit's routine of that name; fatal 6046
// when there is none.  While the system unit itself is compiled the
// upper-cased name is tried too.
tdef* lookup_system_routine(std::string_view name);
// The routine of the system unit of the name, as a routine definition.
tprocdef* system_routine(std::string_view name);
// Message 5088 for every overload of the system unit's routine; internal
// error 2016060302 when the name is absent or not a routine.
void list_system_routine_overloads(std::string_view name);
// Message 5088 at the position for every overload of the system unit's
// helper routine, shown as a form of the built-in it implements (the
// built-in's name with the helper's parameters); nothing when the system
// unit has no such routine.
void list_system_routine_forms(std::string_view name, std::string_view shown,
                               const tfileposinfo& position);

// ---------------------------------------------------------------------------
// Operators

// The best conversion operator of that token (_ASSIGNMENT or _OP_EXPLICIT)
// over all scopes; nil when none fits.
tdef* lookup_conversion_operator(ttoken token, tdef* source, tdef* destination);
// The explicit operator first (with the flag), then the assignment
// operator, also from inside the two types; a typed-pointer destination is
// retried as the untyped pointer.
tdef* lookup_assignment_operator(tdef* source, tdef* destination, bool is_explicit);
tdef* lookup_enumerator_operator(tdef* source, tdef* destination);
// The routine implementing the management operator in the record's own
// table; nil when it declares none.
tdef* record_management_operator(tmanagementoperator op, tdef* record_def);

// ---------------------------------------------------------------------------
// Use recording

// Counts the use of the symbol, of its unit and imports it into the
// current module when it comes from another unit.  The routine definition
// (the chosen overload, or nil) does not change what is recorded.  Internal
// error 2017050601 without an active scanner; nothing while the scanner
// evaluates a conditional-compilation expression.
void record_symbol_use(tsym* sym, tdef* routine_def);
void record_symbol_use_plain(tsym* sym);

// ---------------------------------------------------------------------------
// Messages about types

// The name of a type for messages, qualified with its unit when the other
// type's name is the same.  At most 255 characters.
std::string def_name_for_message(tdef* def, tdef* other);
// Guarded error 4001 unless either type is the error type.
void complain_type_mismatch(tdef* got, tdef* expected);
// The names of the record and object tables from the table outwards,
// outermost first, joined by the separator.  At most 255 characters.
std::string nested_struct_path_name(TSymtable* table, std::string_view separator);
// The display name of the lowest option; internal error 2018051700 for an
// empty set.
std::string first_routine_option_name(const tprocoptions& options);

// ---------------------------------------------------------------------------
// Small predicates

// A local, parameter or absolute variable with vo_is_funcret.
bool is_function_result_symbol(const tsym* sym);
// A field without sp_static.
bool is_instance_field(const tsym* sym);

// Whether two constant symbols have equal values; reals compare bitwise
// with the flag.
bool constant_values_equal(const tsym* a, const tsym* b, bool bitwise_reals);

// ---------------------------------------------------------------------------
// Visibility

// Whether a member of the record or object table M with visibility v may be
// used by code whose context type is C (nil: none).  Internal error
// 200810285 unless M is an ObjectSymtable or recordsymtable.
bool visibility_allows_access(TSymtable* member_table, tvisibility visibility, tdef* context);
// The rule for the routine definition's owner and visibility.
bool procdef_visible_from_struct(tdef* routine_def, tdef* context);
// A routine symbol is visible when one of its overloads declared in its own
// table is (or, with implicit function specialisation, one of a
// placeholder's generic overloads; a placeholder without overloads by its
// own visibility); another symbol by its owner and visibility.
bool symbol_visible_from_struct(const tsym* sym, tdef* context);
// The type is the outer type or is declared (outside routines) inside it.
bool def_is_nested_in(const tdef* def, const tdef* outer);
bool symbol_declared_within(const tsym* sym, const TSymtable* table);
// Both types end at the same definition when each is replaced by its owner
// while that owner is a generic.
bool same_outermost_generic(const tdef* a, const tdef* b);
// From the record or object type outwards, the first whose name up to its
// first "$" is the symbol's name; internal error 2012051501 for other types.
tdef* enclosing_generic_struct_named(const tsym* sym, tdef* def);
// From the record or object type outwards, the first that specialises the
// generic; internal error 2012051601 for other types.
bool enclosing_specialization_of_generic(tdef* def, const tdef* generic, tdef*& result);

// ---------------------------------------------------------------------------
// Member lookup

bool lookup_member_in_class(tdef* class_def, tdef* context, std::string_view key, tsym*& sym,
                            TSymtable*& table, tsymbol_search_flags flags);
bool lookup_member_in_record(tdef* record_def, std::string_view key, tsym*& sym, TSymtable*& table);
bool lookup_member_in_helper(tdef* helper, tdef* context, std::string_view key, tsym*& sym,
                             TSymtable*& table, tsymbol_search_flags flags);
bool lookup_member_in_helper_chain(std::string_view key, tdef* helper, tdef* context, tsym*& sym,
                                   TSymtable*& table);

// The helper registry key of a type; internal error 2013020501 for nil.
std::string helper_registry_key(tdef* def);
// The helpers registered in the current module for the type, in
// registration order; nil when there are none or the type cannot have
// helpers.
TZEObjectList* helpers_of_type(tdef* def);
bool lookup_member_in_all_helpers(std::string_view key, tdef* def, tdef* context, tsym*& sym,
                                  TSymtable*& table);
bool last_visible_helper_for(tdef* def, tdef* context, tdef*& helper);
bool lookup_member_in_helpers(tdef* def, tdef* context, std::string_view key, tsym*& sym,
                              TSymtable*& table);

bool lookup_message_method_by_number(tdef* class_def, int32_t id, tdef*& routine_def, tsym*& sym,
                                     TSymtable*& table);
bool lookup_message_method_by_text(tdef* class_def, std::string_view text, tsym*& sym,
                                   TSymtable*& table);

// Without visibility check, for the compiler's own use.
tsym* lookup_struct_member(tdef* struct_def, std::string_view key);
tsym* lookup_struct_member_without_helpers(tdef* struct_def, std::string_view key);
tsym* default_property_of(tdef* struct_def);

// The full declaration of a formally declared class (errors 5080, 5082,
// 5083 with `report`); other classes unchanged.
tdef* full_class_definition_of_formal(tdef* class_def, bool report);
// The same for any definition: non-object definitions are returned as they
// are.
tdef* full_definition_of_formal(tdef* def, bool report);

// Category methods are registered in unit tables under this prefix.
inline constexpr std::string_view objc_category_method_prefix = "CH$";
bool lookup_objc_category_method(tdef* class_def, std::string_view key, tsym*& sym,
                                 TSymtable*& table);
bool lookup_objc_method_anywhere(std::string_view key, tsym*& sym, TSymtable*& table);

// ---------------------------------------------------------------------------
// Helpers shared by the lookups

// An ObjectSymtable or recordsymtable.
inline bool is_struct_symtable(const TSymtable* table) {
  return table != nullptr &&
         (table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable);
}
// A unit's interface or implementation table.
inline bool is_unit_symtable(const TSymtable* table) {
  return table != nullptr &&
         (table->symtable_type == globalsymtable || table->symtable_type == staticsymtable);
}
// A record or object type.
inline bool is_record_or_object_def(const tdef* def) {
  return def != nullptr && (def->kind == recorddef || def->kind == objectdef);
}
// Sets pi_uses_static_symtable of the routine being compiled when the
// symbol lies in an implementation table: the routine cannot be inlined
// outside its unit then.
void note_static_symtable_use_of(const tsym* sym);

// ---------------------------------------------------------------------------
// Globals of symtable.h held as classes not declared yet

// current_struct_def and current_specialization_def as definitions (both
// classes derive from tdef alone).
tdef* current_struct_as_def();
tdef* current_specialization_as_def();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_current_unit_type_kind = 2014091207;
inline constexpr int32_t ie_system_routine_kind = 2016060302;
inline constexpr int32_t ie_conversion_operator_kind = 200402031;
inline constexpr int32_t ie_enumerator_operator_kind = 200910241;
inline constexpr int32_t ie_management_operator_token = 201602280;
inline constexpr int32_t ie_management_operator_record = 201602281;
inline constexpr int32_t ie_management_operator_kind = 201602282;
inline constexpr int32_t ie_symbol_use_without_scanner = 2017050601;
inline constexpr int32_t ie_symbol_use_module_id = 200501152;
inline constexpr int32_t ie_routine_option_name_missing = 2018051700;
inline constexpr int32_t ie_visibility_owner_generic_missing = 2024041201;
inline constexpr int32_t ie_visibility_owner_generic_kind = 2024020901;
inline constexpr int32_t ie_visibility_context_generic_missing = 2024041202;
inline constexpr int32_t ie_visibility_context_generic_kind = 2024020902;
inline constexpr int32_t ie_visibility_struct_generic_missing = 2024041203;
inline constexpr int32_t ie_visibility_struct_generic_kind = 2024030903;
inline constexpr int32_t ie_member_visibility_none = 2019050702;
inline constexpr int32_t ie_access_check_not_struct_table = 200810285;
inline constexpr int32_t ie_enclosing_generic_struct_kind = 2012051501;
inline constexpr int32_t ie_enclosing_specialization_kind = 2012051601;
inline constexpr int32_t ie_class_member_lookup_extended = 200811161;
inline constexpr int32_t ie_helper_lookup_not_helper = 2011030101;
inline constexpr int32_t ie_helper_lookup_not_current = 2019110101;
inline constexpr int32_t ie_helper_chain_kind = 2014041101;
inline constexpr int32_t ie_helper_registry_without_def = 2013020501;
inline constexpr int32_t ie_objc_category_method_kind = 2009111505;
inline constexpr int32_t ie_objc_method_anywhere_kind = 2009112005;

#endif
