#ifndef ZEK_PARSER_PGENUTIL_H
#define ZEK_PARSER_PGENUTIL_H

// Generics of the declaration parser: the module's generic placeholders,
// the internal names of generic types, and the specialisation of generic
// routines that overload resolution asks for.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clists.h"

class tsym;
class tprocsym;
class tprocdef;
class tabstractprocdef;
class tcallparanode;
class tdef;
class TSymtable;
struct tcallcandidates;

// What an implicit specialisation of a generic routine made for one call
// needs until the call has chosen its routine; owned by the call's
// candidate object.
class tspecializationcontext : public TZEObject {};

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
// Replaces the generic routine definition in the slot by its
// specialisation under the context; true when nothing was to be done or
// the replacement was made.
bool specialize_generic_routine(tprocdef*& def, tspecializationcontext* spez_context);

// The symbol the last placeholder recorded under the name resolved to; nil
// when none.
tsym* lookup_generic_dummy(std::string_view name);
// Whether a generic placeholder of the name exists in the current module.
bool has_generic_dummy(std::string_view name);
// Reads the type arguments in angle brackets after a generic's name and
// answers the definition to specialise (a type, or the first routine
// definition of a routine symbol) or the error type; the context is nil
// after a failure.
tdef* parse_specialization_parameters(tspecializationcontext*& context, tdef* generic_def,
                                      bool unit_only, const std::string& generic_name,
                                      TSymtable* table);

// Reads the generic parameters of a generic declaration after "<" up to
// (not including) the closing ">": a list of the parameter symbols, owned
// by the caller; `allow_constraints` when constraints may be written.
TZEObjectList* parse_generic_parameter_list(bool allow_constraints);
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
