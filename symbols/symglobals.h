#ifndef ZEK_SYMBOLS_SYMGLOBALS_H
#define ZEK_SYMBOLS_SYMGLOBALS_H

// The symbol table's global objects (the scope stacks, the error symbol and
// error type), created at compiler start and freed at compiler end.  None
// of them exists yet, so both calls have nothing to do.

void create_symtable_globals();
void free_symtable_globals();

#endif
