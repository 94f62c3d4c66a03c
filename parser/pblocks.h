#ifndef ZEK_PARSER_PBLOCKS_H
#define ZEK_PARSER_PBLOCKS_H

// Block literals: a routine assigned to a procedure type declared as a
// block becomes the address of a literal in the block layout (isa pointer,
// flags, invoke routine, descriptor).

class tabstractprocdef;
class tdef;
class tnode;

// The literal record type of "BLOCKRTL" for a block routine type
// ("ZEK_BLOCK_LITERAL_BASE"), a plain routine ("ZEK_BLOCK_LITERAL_STATIC")
// or a method ("ZEK_BLOCK_LITERAL_COMPLEX_PROCVAR"); fatal 6050 when the
// unit does not declare it.
tdef* block_literal_record_type(tabstractprocdef* def);

// The type-checked node of the block literal's address for the routine
// that the load names.
tnode* build_block_literal(tnode* routine_load);

#endif
