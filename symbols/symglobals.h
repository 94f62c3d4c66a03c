#ifndef ZEK_SYMBOLS_SYMGLOBALS_H
#define ZEK_SYMBOLS_SYMGLOBALS_H

// The symbol table's global objects, created at compiler start and freed at
// compiler end: the error symbol and the error type given to erroneous
// identifiers and expressions, the initial macro table with the stack of
// macro tables above it, and the system unit's interface table.  The scope
// stack itself (symtable_stack, symbols/symtable.h) belongs to the module
// being compiled and is nil between modules.

#include <cstdint>

class tdef;
class tsym;
class TSymtable;

// The interface table of the system unit once it is loaded; nil before.
extern TSymtable* system_unit_symtable;
// Counts the loads of a system unit in this process: a table made by a
// later compile may sit where a freed one was, so what is kept from one
// load is known by this count rather than by the table's address.
extern int64_t system_unit_loads;
// Given to erroneous identifiers (a terrorsym) and expressions (the error
// type, made with the error symbol as its type symbol).
extern tsym* error_symbol;
extern tdef* error_type;
// A local macro table for the macros defined before any module exists
// (command line, target and feature defines); the bottom of
// macro_symtable_stack.
extern TSymtable* initial_macro_symtable;

// symtable_stack and system_unit_symtable := nil; creates the error symbol
// and type, the initial macro table and macro_symtable_stack holding it;
// duplicate_counter := 0; installs the symbol side of stored references.
// An initial macro table made before (macros defined before the globals
// existed) is kept.
void create_symtable_globals();
// Frees the error symbol and type (clearing their owners first), the
// initial macro table and the macro stack.
void free_symtable_globals();

#endif
