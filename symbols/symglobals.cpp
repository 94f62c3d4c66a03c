#include "symbols/symglobals.h"

void create_symtable_globals() {}

void free_symtable_globals() {}
