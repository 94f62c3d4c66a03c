#ifndef ZEK_PARSER_PFUNCREF_H
#define ZEK_PARSER_PFUNCREF_H

// Function references: a routine, a routine value or an anonymous routine
// turned into a value of a function-reference interface, through a method
// of the capturer object of the routine being compiled.

#include <string>

#include "base/globtype.h"

class tabstractprocdef;
class tcgprocinfo;
class tnode;
class tobjectdef;
class tprocdef;
class tprocinfo;
class tdef;
class tstatementnode;
class tsym;
class ttypesym;

// The function-reference interface the routine or routine-variable
// expression converts to, or nil after an error (4131, 5099).  The
// capturer variable comes back in `capturer` (nil when there is none);
// when `assignment_target` comes back set, the expression's value must be
// assigned to it before the conversion is used.
tobjectdef* routine_to_function_reference(tprocinfo* routine_info, tnode* expression,
                                          tsym*& capturer, tnode*& assignment_target);
// The same for an anonymous routine whose body has been parsed; nil after
// error 5099.
tobjectdef* anonymous_routine_to_function_reference(tprocinfo* routine_info,
                                                    tprocdef* anonymous_routine,
                                                    tsym*& capturer);

// Completes the capturer object type of the routine being parsed once its
// body is read (the captured variables are then known).
void finish_capturer_type();

// Appends to the statement list the creation and filling of the routine's
// capturer object, when the routine has one.
void emit_capturer_creation(tprocinfo* routine_info, tstatementnode*& last_statement);

// Rewrites the body's accesses to captured variables into accesses through
// the routine's capturer object.
void redirect_captured_variables(tprocdef* def, tnode*& code);

// A routine-variable type marked as a function reference turned into its
// invokable interface type (named after `declared_sym` when given).
tdef* finish_function_reference_type(tdef* procvar, ttypesym* declared_sym, tsym* generic_dummy);

// The decimal numbers of the position (module, file, line, column) joined
// by "_": generated names that must be unique per source place end in it.
std::string position_name_suffix(const tfileposinfo& position);

// Replaces the routine-variable type `def` (with po_is_function_ref) in
// place by a function-reference interface named `name` ("$FuncRef_" and
// the position suffix of the current position when empty).
void make_function_reference_interface(const std::string& name, tdef*& def);
// The implicit function-reference interface of a routine's or a routine
// variable's signature, made once per suffix in the table that owns the
// routine.
tobjectdef* function_reference_interface_for(tabstractprocdef* routine,
                                             const std::string& suffix);

// --- Capturers: the reference-counted object that holds what the function
// references made in a routine capture.

// The "$Capturer" variable of the routine, made with its class on first use.
tsym* get_or_create_capturer(tprocdef* routine);
// The "$Capturer" and "$Capturer_keepalive" variables of a routine that
// has a capturer.
tsym* capturer_variable_of(tprocdef* routine);
tsym* capturer_keepalive_of(tprocdef* routine);
// Whether `sym` may be held in a capturer field for a function reference
// made of `routine` (nil: an anonymous routine).
bool can_capture_symbol(tsym* sym, tprocdef* routine);
// Gives every capturable symbol of the generated method's captured list a
// field in the capturer of the routine that owns it, linking the capturers
// on the way with "OuterSelf".
void capture_symbols_into_capturers(tprocdef* method, tprocinfo* routine_info,
                                    tobjectdef* capturer_class, tprocdef* wrapped_routine);

#endif
