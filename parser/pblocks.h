#ifndef ZEK_PARSER_PBLOCKS_H
#define ZEK_PARSER_PBLOCKS_H

// Block literals: a routine assigned to a procedure type declared as a
// block becomes the address of a literal in the block layout (isa pointer,
// flags, invoke routine, descriptor).

class tnode;

// The type-checked node of the block literal's address for the routine
// that the load names.
tnode* build_block_literal(tnode* routine_load);

#endif
