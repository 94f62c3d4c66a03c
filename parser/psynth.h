#ifndef ZEK_PARSER_PSYNTH_H
#define ZEK_PARSER_PSYNTH_H

#include <string>

// Declarations the compiler makes itself: the synthetic routines generated
// from body templates, the thunk classes of interfaces, and the calls of
// attribute constructors.

class TSymtable;
class TZEObjectList;
class tabstractrecordsymtable;
class tfieldvarsym;
class tprocdef;
class tstaticvarsym;

// Declares the symbols under which the routine's alias names are known.
void define_routine_alias_symbols(tprocdef* def);
// Finishes the layout of the frame record that holds the routine's
// variables used by nested routines (nothing when it has none).
void finish_frame_record_layout(tprocdef* def);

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

#endif
