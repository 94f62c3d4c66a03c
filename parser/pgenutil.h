#ifndef ZEK_PARSER_PGENUTIL_H
#define ZEK_PARSER_PGENUTIL_H

// Generics of the declaration parser: the module's generic placeholders,
// the internal names of generic types, and the specialisation of generic
// routines that overload resolution asks for.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clists.h"
#include "base/constexp.h"
#include "base/globtype.h"
#include "scanner/tokens.h"

class tsym;
class tstoreddef;
class tconstsym;
class tnode;
class tmodule;
class tprocsym;
class TSymtablestack;
struct tmodulescoperegistries;
class tprocdef;
class tabstractprocdef;
class tcallparanode;
class tdef;
class TSymtable;
struct tcallcandidates;

// The parsed argument list of a specialisation: one symbol per argument
// (a type's symbol, or a constant symbol made from a constant argument),
// their positions, the readable and the unique text of the arguments, and
// the generic they were found to specialise.  A call keeps the one of an
// implicit specialisation in its candidate object.
class tspecializationcontext : public TZEObject {
public:
  tspecializationcontext() = default;
  tspecializationcontext(const tspecializationcontext&) = delete;
  tspecializationcontext& operator=(const tspecializationcontext&) = delete;
  // Frees the constant symbols of the arguments that no table took.
  ~tspecializationcontext() override;
  // A new context with the same arguments, texts, generic and forward
  // definition; a constant no table took yet is copied for it.
  tspecializationcontext* copy() const;

  // Not owned, except the constant symbols made for constant arguments:
  // those belong to the context until a specialisation's table takes them.
  std::vector<tsym*> argument_syms;
  std::vector<tfileposinfo> argument_positions;
  std::string readable_arguments;  // "Integer,3"
  std::string unique_arguments;    // "$" + one name part per argument
  std::string generic_name;        // name + "$" + argument count, as written
  tsym* generic_sym = nullptr;
  TSymtable* generic_symtable = nullptr;
  tdef* forward_def = nullptr;  // a deferred specialisation of a forward class
};

// The generic parameter names of a specialisation, each standing for the
// argument symbol at the same position.  The declaration parsers that
// read a generic's replayed tokens take it where a generic's own parameter
// list is taken, and attach_generic_parameters enters the arguments under
// the parameter names.
class tgenericparammap : public TZEObjectList {
public:
  tgenericparammap();
  ~tgenericparammap();
  tgenericparammap(const tgenericparammap&) = delete;
  tgenericparammap& operator=(const tgenericparammap&) = delete;
  void add(const std::string& name, tsym* sym);
  std::vector<std::string> names;
};
// The list as a parameter map; nil for a generic's own parameter list.
tgenericparammap* as_param_map(TZEObjectList* list);
// The name of a list's parameter: the map's name, else the symbol's.
std::string generic_param_list_name(TZEObjectList* list, int32_t index);

// While a generic routine's recorded heading is read again: the name of
// its specialisation, which the heading declares; empty otherwise.
extern std::string current_routine_specialization_name;

// What begin_specialization saves and end_specialization restores.
struct tspecializationstate {
  tspecializationstate() = default;
  // Ends the specialisation when it is still in force (a way out by an
  // exception).
  ~tspecializationstate();
  tspecializationstate(const tspecializationstate&) = delete;
  tspecializationstate& operator=(const tspecializationstate&) = delete;
  tmodule* module = nullptr;
  TSymtablestack* saved_stack = nullptr;
  std::unique_ptr<TSymtablestack> own_stack;
  std::unique_ptr<tmodulescoperegistries> saved_registries;
  tstoreddef* saved_generic = nullptr;
  ttoken saved_operator = NOTOKEN;
};
// The states of the specialisations being parsed, innermost last.
std::vector<tspecializationstate*>& specialization_states();

// --- Parameters and constraints

// The type (or a constant's type) an argument or parameter symbol holds.
tdef* generic_argument_def(tsym* sym);
// Checks the arguments of a specialisation against the generic's
// constraints, reporting at each argument's position; false when any
// failed.
bool verify_generic_constraints(tdef* generic, const std::vector<tsym*>& actuals,
                                const std::vector<tfileposinfo>& positions);
// Whether a constant argument of the actual type fits a constant
// parameter of the formal type.
bool generic_constant_fits(tdef* actual, tdef* formal, tconstsym* constant);
bool ordinal_in_range_of(tdef* formal, const Tconstexprint& value);

// --- Contexts

// Reads the arguments up to ">" (the first one may already be parsed);
// false when an argument was not usable.
bool parse_specialization_arguments(std::vector<tsym*>* syms,
                                    std::vector<tfileposinfo>* positions, std::string& readable,
                                    std::string& unique, tdef* first, const tfileposinfo& first_pos);
void append_specialization_name_part(tdef* def, bool is_first, const std::string& constant_text,
                                     std::string& readable, std::string& unique);
tconstsym* create_generic_constant_symbol(tdef* type, tnode* node, std::string& text);
// Reads the argument list (unless its first argument is given) and finds
// the generic of that name and argument count: the definition to
// specialise or the error type (the context is then nil).
tdef* parse_specialization_context(tspecializationcontext*& context, tdef* generic_def,
                                   bool unit_only, tdef* first, const std::string& generic_name,
                                   TSymtable* table, const tfileposinfo& first_pos);
bool is_generic_in_progress(tdef* def);
// The argument list, the generic and its instantiation: the specialised
// type or the error type.
tdef* parse_and_instantiate_specialization(tdef* generic_def, bool unit_only,
                                           bool parsing_class_parent,
                                           const std::string& readable_name,
                                           const std::string& generic_name, TSymtable* table);

// --- Instantiation

// The specialised type or routine of the context, made by replaying the
// generic's declaration unless it exists; the error type when a
// constraint fails.
tdef* instantiate_generic(tspecializationcontext* context, tdef* generic, bool parsing_class_parent,
                          const std::string& readable_name);
void build_specialization_name(std::string& name, const std::string& generic_name,
                               const std::string& unique, const std::string& owner_text);
void begin_specialization(tdef* generic, tspecializationstate& state);
void end_specialization(tspecializationstate& state);
// Makes the current module wait for the unit of a generic that has not
// yet recorded its bodies.
void note_generic_from_unfinished_module(tdef* def);
void clear_forward_flags(tdef* def);
bool has_open_generic_arguments(const tdef* def);
// Inside the declaration of a specialised record or class, the type that
// the declaration of that name made in the generic; nil elsewhere.
tdef* generic_counterpart_type(const std::string& name);

// --- Deferred and pending specialisations

// Stores a copy of the context for a class declared forward.
void defer_forward_class_specialization(tdef* specialization, tspecializationcontext* context);
// Adds a specialisation whose bodies this module must generate.
void note_pending_specialization(tdef* def);
// A call was bound to a specialised routine: its placeholder symbols
// (may be nil) go into its parameter table, and it becomes pending.
void note_specialized_routine_use(tprocdef* def, std::vector<tsym*>* symbols);

// Records a placeholder of a generic in the current module's placeholder
// map when the symbol carries sp_generic_dummy, under its lookup name (the
// given name when that is empty).  The entry resolves to the symbol the
// name finds on the scope stack for a type symbol whose type is undefined
// or an open generic, to the symbol itself for a routine symbol; nothing
// is recorded when there is no resolved symbol.
void register_generic_dummy(tsym* sym, std::string_view name);

// Splits an internal generic name base + "$" + n at its last "$" into the
// base name and the number n of type parameters; a name without such a
// suffix (or whose suffix is not a 32-bit number) is the base, with 0.
void split_generic_parameter_count(const std::string& name, std::string& base, int32_t& count);

// Adds to `collected` the implicit specialisations of the symbol's generic
// overloads that the arguments allow; true when it added any.  The
// context made for them is returned; `has_overload` tells whether one of
// them is marked overload.
bool infer_generic_routine_specialization(tprocsym* sym, tcallparanode* params,
                                          std::vector<tprocdef*>& collected,
                                          tspecializationcontext*& spez_context,
                                          tcallcandidates& candidates, bool& has_overload);
// Frees placeholder type symbols that inference made and no routine took
// (their types lose them as type symbols again), and empties the list.
void free_inferred_symbols(std::vector<tsym*>& symbols);
// Replaces the generic routine definition in the slot by its
// specialisation under the context; true when nothing was to be done or
// the replacement was made.
bool specialize_generic_routine(tprocdef*& def, tspecializationcontext* spez_context);

// The symbol the last placeholder recorded under the name resolved to; nil
// when none.
tsym* lookup_generic_dummy(std::string_view name);
// The symbol the first placeholder recorded under the name resolved to: the
// real symbol behind a name that turned out not to start a specialisation;
// nil when none.
tsym* first_generic_dummy(std::string_view name);
// Whether a generic placeholder of the name exists in the current module.
bool has_generic_dummy(std::string_view name);
// The same for a name given as its upper-case lookup key.
bool has_generic_dummy_key(std::string_view key);
// The first placeholder of a generic under the (upper-case) key on the
// scope stack, nil when none.  The name found first may be another symbol:
// the plain type of a unit used after the generic's unit, or a type of an
// inner scope.
tsym* generic_placeholder_on_stack(std::string_view key);
// Reads the type arguments in angle brackets after a generic's name and
// answers the definition to specialise (a type, or the first routine
// definition of a routine symbol) or the error type; the context is nil
// after a failure.
tdef* parse_specialization_parameters(tspecializationcontext*& context, tdef* generic_def,
                                      bool unit_only, const std::string& generic_name,
                                      TSymtable* table);

// Reads the generic parameters of a generic declaration after "<" up to
// (not including) the closing ">": a list of the parameter symbols, owned
// by the caller; `allow_constraints` when constraints may be written.  The
// list does not own its symbols: the caller frees it with
// free_generic_parameter_list.
TZEObjectList* parse_generic_parameter_list(bool allow_constraints);
// Frees a list from parse_generic_parameter_list with the parameter
// symbols no table took (and the undefined or constraint types made for
// them), clearing their places in the module's lists.  Symbols a table
// took belong to it and stay.
void free_generic_parameter_list(TZEObjectList* params);
// Enters the generic parameters (a list from the reader, whose symbols the
// definition takes over) into the definition.
void attach_generic_parameters(tdef* def, TZEObjectList* params);

// Declares, inside a generic being declared, its own name without the
// parameter suffix so that the declaration can name itself.
void declare_generic_own_name(const std::string& name, TZEObjectList* params);
// Makes the specialisations that waited for the forward class `def` to be
// completed.
void complete_deferred_specializations(tdef* def);

// Generates the bodies of the pending specialisations of generic routines
// and methods.
void implement_pending_specializations();

#endif
