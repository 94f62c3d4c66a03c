#ifndef ZEK_PARSER_PSYNTH_H
#define ZEK_PARSER_PSYNTH_H

#include <string>

// Declarations the compiler makes itself: the synthetic routines generated
// from body templates, the thunk classes of interfaces, and the calls of
// attribute constructors.

class TSymtable;
class TZEObjectList;
class tabstractrecorddef;
class tabstractrecordsymtable;
class tfieldvarsym;
class tnode;
class tprocdef;
class tstaticvarsym;

// Declares the symbols under which the routine's alias names are known.
void define_routine_alias_symbols(tprocdef* def);
// Finishes the layout of the frame record that holds the routine's
// variables used by nested routines, and makes the routine's locals aliases
// into that record.  No routine has such a record on the WebAssembly
// targets: both do nothing.
void finish_frame_record_layout(tprocdef* def);
void alias_locals_into_frame_record(tprocdef* def);

// Generates the bodies of the synthetic routines declared in the table.
void implement_synthetic_routines(TSymtable* symtable);
// Makes the thunk classes and invoke helpers of the interfaces of the
// table that need them.
void synthesize_interface_thunk_classes(TSymtable* symtable, bool make_classes, bool make_bodies);
// Generates the routines that call the constructors of the pending
// attributes (the list may be nil).
void synthesize_attribute_constructor_calls(TZEObjectList* pending);
// Turns a field of a record or object table into a static field and
// returns the static variable that stores it (class variables and typed
// constants inside a structure).
tstaticvarsym* turn_field_into_static_variable(tabstractrecordsymtable* table,
                                               tfieldvarsym* field);
// Lets a routine that was declared earlier and is made external now be
// implemented by a call: a compiler-made routine imported under the
// external name, which the routine's own body calls.
void create_external_redirect_routine(tprocdef* def, const std::string& external_name);
// The name of the routine that create_external_redirect_routine imports
// under the external name: a fixed prefix and the external name encoded
// as identifier characters, so that any external name gives a valid
// identifier in the generated call, and different names different
// identifiers (also when compared without case).
std::string external_redirect_routine_name(const std::string& external_name);
// The statement a package's main routine ends with to return 0: an empty
// statement on the WebAssembly targets, which need no result there.
tnode* main_result_zero_statement(tprocdef* main_routine);

// Declares a compiler-made routine: enters it under the name (a new
// routine symbol unless one exists) in the table, as a member of the
// structure when one is given, and matches it with earlier declarations
// (which may replace the definition).
void declare_synthetic_routine(tprocdef*& def, const std::string& name, TSymtable* table,
                               tabstractrecorddef* owning_struct);

#endif
