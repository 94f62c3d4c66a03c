#ifndef ZEK_PARSER_PGENUTIL_H
#define ZEK_PARSER_PGENUTIL_H

// Generics of the declaration parser: the module's generic placeholders,
// the internal names of generic types, and the specialisation of generic
// routines that overload resolution asks for.

#include <cstdint>
#include <string>
#include <string_view>

class tsym;
class tnode;
class tprocsym;
class tprocdef;
class tcallcandidates;
class tspecializationcontext;
class TZEList;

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

// Adds to the candidate collection the specialisations of the symbol's
// generic overloads that the argument chain implies; true when it added
// one.  The context of the last specialisation made is handed back, and
// has_overload tells whether an added routine is marked overload.
bool infer_generic_routine_specialization(tprocsym* sym, tnode* arguments, TZEList* collection,
                                          tspecializationcontext*& context,
                                          tcallcandidates* candidates, bool& has_overload);
// Replaces the generic routine in the slot by its specialisation for the
// context; true when nothing was to be done (no context) or the routine was
// specialised, false when a constraint is not met.
bool specialize_generic_routine(tprocdef*& def, tspecializationcontext* context);

#endif
