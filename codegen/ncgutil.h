#ifndef ZEK_CODEGEN_NCGUTIL_H
#define ZEK_CODEGEN_NCGUTIL_H

// Code-generation utilities that the routine code generator and the node
// code generators share: the locations of a routine's variables, its
// prologue and epilogue with the saving of registers, and register
// locations of values.

#include "asmlists/cgbase.h"

class TAsmList;
class TSymtable;
class tdef;
class tprocdef;

// Every variable of the table gets its initial and current location.
void allocate_symbol_locations(TAsmList* list, tprocdef* routine, TSymtable* table);
// The variables of the table give their locations back.
void release_symbol_locations(TAsmList* list, TSymtable* table);
// The routine's frame set up and taken down (error 3324 for a nostackframe
// routine that needs a frame).
void emit_routine_prologue(TAsmList* list);
void emit_routine_epilogue(TAsmList* list);
// The registers the routine must keep, saved and restored.
void save_callee_registers_of_routine(TAsmList* list);
void restore_callee_registers_of_routine(TAsmList* list);
// New registers of the def's kind for the location (the constant register
// kinds with `constant`).
void allocate_register_location(TAsmList* list, tlocation& location, tdef* def, bool constant);

#endif
