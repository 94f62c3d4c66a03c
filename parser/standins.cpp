// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner lands.

#include "parser/pmodules.h"
#include "parser/psub.h"
#include "parser/psystem.h"

// ---------------------------------------------------------------------------
// The module parser

// The module parser keeps no per-module globals yet: nothing to clear.
void clear_module_parser_globals() {}

// ---------------------------------------------------------------------------
// Routine bodies and the system unit

// Opens no log: no routine body is compiled yet, so there is nothing to log.
void open_tree_log() {}

// Fills nothing: no assembler-item class exists yet.
void fill_asm_item_class_table() {}
