#ifndef ZEK_PARSER_PSTATMNT_H
#define ZEK_PARSER_PSTATMNT_H

// The statement parser.

#include "scanner/tokens.h"

class tnode;

// Set while an inline assembler statement is being read.
extern bool in_asm_statement;

// The statement block opened by `opening` (BEGIN, INITIALIZATION or
// FINALIZATION) up to and including its END: a block node.
tnode* parse_statement_block(ttoken opening);

// The body of an assembler routine (ASM ... END).
tnode* parse_assembler_body();

#endif
