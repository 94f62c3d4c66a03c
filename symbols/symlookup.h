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
//
// What the lookups read of definitions, symbols, modules, the scanner and
// the routine being compiled that tdef, tsym and TSymtable do not carry yet
// goes through symlookup_link (end of this header); its defaults answer as
// if no definition or symbol were of the kinds that later units add.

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
// Message 5088 for every overload of the system unit's routine; internal
// error 2016060302 when the name is absent or not a routine.
void list_system_routine_overloads(std::string_view name);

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

// The value of a constant symbol, as constant_values_equal compares it.
struct tconstsymvalue {
  tconsttyp kind = constnone;
  Tconstexprint ord_value;                          // constord
  double real_value = 0;                            // constreal (8 bytes)
  std::array<uint8_t, 32> set_value{};              // constset
  uint32_t pointer_value = 0;                       // constpointer
  const tcompilerwidestring* wide_value = nullptr;  // constwstring
  std::string text_value;                           // conststring, constresourcestring
};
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

// ---------------------------------------------------------------------------
// What the lookups need of neighbours declared elsewhere
//
// Of the record, object and routine definitions, the routine, constant and
// property symbols, the module record, the scanner and the routine being
// compiled.  Those
// units install their answers in symlookup_link; the default answers as if
// no definition or symbol were of those kinds: no object options, no
// helpers, no overloads, no messages, no unit map.

class tsymlookup_link {
public:
  virtual ~tsymlookup_link() = default;

  // --- Record and object types

  virtual tobjectoptions object_options(const tdef* def) const;
  // odt_class, odt_interfacecom, odt_interfacecorba or odt_dispinterface:
  // the kinds whose members helpers may hide.
  virtual bool has_helper_kind(const tdef* def) const;
  // odt_class.
  virtual bool is_class(const tdef* def) const;
  // odt_helper.
  virtual bool is_helper(const tdef* def) const;
  virtual bool is_objc_class(const tdef* def) const;
  virtual bool is_objc_category(const tdef* def) const;
  virtual bool is_objc_protocol_or_java_interface(const tdef* def) const;
  // Two object types of the same object kind.
  virtual bool same_object_kind(const tdef* a, const tdef* b) const;
  // The type a helper (or Objective-C category) extends; nil when none.
  virtual tdef* extended_type(const tdef* helper) const;
  // The generic a specialisation was made from; nil when none.
  virtual tdef* generic_definition(const tdef* def) const;
  virtual bool has_bound_generic_parameter(const tdef* def) const;
  // The interface types the type implements, in list order.
  virtual std::vector<tdef*> implemented_interfaces(const tdef* def) const;
  // The class a unique alias ("type TB = type TA") of a class copies; nil
  // for anything else.
  virtual tdef* unique_alias_source(const tdef* def) const;
  // External class name and import library name; empty when none.
  virtual std::string external_name(const tdef* def) const;
  virtual std::string import_library_name(const tdef* def) const;
  // def_derives_from; here: an object type derives from
  // itself and its ancestors.  Internal error 2013102303 for nil.
  virtual bool def_derives_from(const tdef* def, const tdef* other) const;
  // tabstractrecorddef.readable_name; here tdef.readable_type_name.
  virtual std::string readable_name(const tdef* def) const;
  // The name of a record or object type as declared; here the real name
  // of its own table, else its type symbol's declared name.
  virtual std::string struct_real_name(const tdef* def) const;
  // build_assembler_name.  Here without routine levels (a
  // local or parameter table is internal error 200204173): record and
  // object names joined by "_$_", the unit name, the prefix and suffix,
  // shortened by hash beyond 126 characters.
  virtual std::string build_assembler_name(const std::string& type_prefix, TSymtable* table,
                                           const std::string& suffix) const;

  // --- Routine definitions and symbols

  virtual std::vector<tdef*> overloads(const tsym* proc_sym) const;
  // A generic placeholder's generic overloads (routine symbols).
  virtual std::vector<tsym*> generic_overloads(const tsym* proc_sym) const;
  virtual tsym* routine_symbol(const tdef* routine_def) const;
  virtual tvisibility routine_visibility(const tdef* routine_def) const;
  // With po_msgint, the message number; with po_msgstr, the message text.
  virtual bool message_number(const tdef* routine_def, int32_t& id) const;
  virtual bool message_text(const tdef* routine_def, std::string& text) const;
  // potype_operator.
  virtual bool is_operator_routine(const tdef* routine_def) const;
  virtual tdef* result_type(const tdef* routine_def) const;
  // tprocsym.best_conversion_operator, best_enumerator_operator.
  virtual tdef* best_conversion_operator(tsym* proc_sym, tdef* source, tdef* destination,
                                         tequaltype& grade, bool is_explicit) const;
  virtual tdef* best_enumerator_operator(tsym* proc_sym, tdef* source, tdef* destination,
                                         tequaltype& grade) const;
  // Message 5088 for every overload (the routine symbol's listing).
  virtual void list_overloads(tsym* proc_sym) const;

  // --- Other definitions and symbols

  // A short string type and its maximum length.
  virtual bool is_shortstring(const tdef* def, int32_t& length) const;
  // A pointer type other than the untyped pointer.
  virtual bool is_typed_pointer(const tdef* def) const;
  virtual tdef* untyped_pointer_type() const;
  // A property with ppo_defaultproperty.
  virtual bool is_default_property(const tsym* sym) const;
  // The kind and value of a constant symbol; constnone here.
  virtual tconstsymvalue constant_value(const tsym* sym) const;
  // The error symbol and the error type made with it.  Here a terrorsym
  // and a plain definition of kind errordef whose type symbol it is.
  virtual tsym* create_error_symbol() const;
  virtual tdef* create_error_type(tsym* error_sym) const;

  // --- The routine being compiled (current_procinfo)

  // Its routine definition; nil outside routine bodies.
  virtual tdef* current_routine() const;
  // Includes pi_uses_static_symtable in its flags.
  virtual void note_static_symtable_use() const;

  // --- Modules

  // The module's local macro table; nil while it has none.
  virtual TSymtable* local_macro_symtable(const tmodule* module) const;
  // The number of entries of the module's unit map; -1 while the module
  // record has none (nothing is counted then).
  virtual int32_t unit_map_size(const tmodule* module) const;
  // One more use of the unit of that module id.
  virtual void count_unit_use(tmodule* module, int32_t unit_module_id) const;
  // tmodule.addimportedsym with the no-duplicates flag.
  virtual void add_imported_symbol(tmodule* module, tsym* sym) const;
  // Whether the module has registered helpers at all, and the list
  // registered under the key (nil when none).
  virtual bool has_registered_helpers(const tmodule* module) const;
  virtual TZEObjectList* registered_helpers(const tmodule* module, std::string_view key) const;

  // --- The scanner

  // Whether it is evaluating the expression of $IF, $ELSEIF or $SETC.
  virtual bool evaluating_conditional_expression(const tscannerfile* scanner) const;
};
extern const tsymlookup_link* symlookup_link;

#endif
