#ifndef ZEK_PARSER_PFUNCREF_H
#define ZEK_PARSER_PFUNCREF_H

// Function references: a routine, a routine value or an anonymous routine
// turned into a value of a function-reference interface, through a method
// of the capturer object of the routine being compiled.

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

#endif
