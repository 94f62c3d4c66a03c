#ifndef ZEK_PARSER_PSTATMNT_H
#define ZEK_PARSER_PSTATMNT_H

// The statement parser.  So far only its flag that the ASMMODE and ASMCPU
// directives read.

// Set while an inline assembler statement is being read.
extern bool in_asm_statement;

#endif
