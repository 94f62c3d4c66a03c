#ifndef ZEK_PARSER_PSYSTEM_H
#define ZEK_PARSER_PSYSTEM_H

// The system unit's base types, built-in routines and class tables.

// Fills the table of assembler-item classes (the class that loads each item
// kind from a unit file); called at start-up.
void fill_asm_item_class_table();

#endif
