#ifndef ZEK_NODES_NFILEVAR_H
#define ZEK_NODES_NFILEVAR_H

// File variables that live in a routine's frame or on the heap: they start
// closed (never opened, so that Rewrite or Reset makes a scratch file of
// their own) whatever the memory held before, and those still open when
// the storage goes are closed.  A file anywhere inside a record, an
// old-style object or a static array counts.

class tdef;
class tnode;
class tsym;
class tstatementnode;
class TSymtable;

// Whether a value of the type holds at least one file.
bool type_holds_files(const tdef* def);
// Whether the routine's local variable holds files that its body sets up
// and closes (a used local of the frame; not a typed constant, an external
// or a captured variable).
bool local_holds_files(const tsym* sym);
// Appends the statements that set every file inside the value of `target`
// closed.  `target` is a variable reference without side effects; it is
// consumed.
void append_file_initialisation(tnode* target, tstatementnode*& last_statement);
// Appends the statements that close every file inside the value of
// `target` that is still open (text files are flushed first); same rules
// for `target`.
void append_file_finalisation(tnode* target, tstatementnode*& last_statement);

// Whether the module-level table has a variable holding files that the
// module's finalisation closes (append_global_file_finalisation).
bool globals_hold_files(const TSymtable* table);
// Appends the statements that close every file still open inside the
// static variables of the module-level table (not thread variables or
// externals), so that buffered data reaches the file and descriptors are
// given back when the program ends.
void append_global_file_finalisation(const TSymtable* table, tstatementnode*& last_statement);

#endif
