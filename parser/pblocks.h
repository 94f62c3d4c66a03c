#ifndef ZEK_PARSER_PBLOCKS_H
#define ZEK_PARSER_PBLOCKS_H

// Block literals: a routine assigned to a procedure type declared as a
// block becomes the address of a literal in the block layout (isa pointer,
// flags, invoke routine, descriptor).

#include <cstdint>

class tabstractprocdef;
class tdef;
class tnode;
class tprocdef;
class tprocvardef;
class tstaticvarsym;

// The flags of a block literal.
inline constexpr int32_t block_has_signature = 0x40000000;
inline constexpr int32_t block_is_global = 0x10000000;    // a plain code address
inline constexpr int32_t block_has_struct_result = 0x20000000;

// The literal record type of "BLOCKRTL" for a block routine type
// ("ZEK_BLOCK_LITERAL_BASE"), a plain routine ("ZEK_BLOCK_LITERAL_STATIC")
// or a method ("ZEK_BLOCK_LITERAL_COMPLEX_PROCVAR"); fatal 6050 when the
// unit does not declare it.
tdef* block_literal_record_type(tabstractprocdef* def);

// The type-checked node of the block literal's address for the routine
// that the load names: the address of a static literal for a plain
// routine, of a literal built on the stack for any other.
tnode* build_block_literal(tnode* routine_load);

// The isa variable of "BLOCKRTL": the global block's for a plain routine,
// the stack block's otherwise.
tstaticvarsym* block_isa_symbol(tprocdef* routine);
// The literal's flags for the routine and its invoke routine.
int32_t block_flags(tprocdef* routine, tprocdef* invoke);
// The descriptor of the invoke routine ("__ZEK_BLOCK_DESCRIPTOR_SIMPLE_" +
// its id), made in the table on top of the stack when it does not exist.
tstaticvarsym* block_descriptor_symbol(tprocdef* invoke, int64_t literal_size);
// The routine the block runtime calls, with the literal as its first
// parameter, made in the module's implementation table when it does not
// exist: a call-through to a plain routine, else a call of the routine
// value kept in the literal.
tprocdef* block_invoke_routine(tprocdef* routine, tprocvardef* block_type);
// The static literal of a plain routine ("$block_literal_for_" + its name).
tstaticvarsym* static_block_literal(tdef* literal_type, tstaticvarsym* isa, int32_t flags,
                                    tprocdef* invoke, tstaticvarsym* descriptor);
// The type-checked block that fills a persistent temp with the literal of
// the routine value (a copy is taken) and yields its address.
tnode* build_block_literal_on_stack(tdef* literal_type, tstaticvarsym* isa, int32_t flags,
                                    tnode* routine_value, tprocdef* invoke,
                                    tprocvardef* block_type, tstaticvarsym* descriptor);

#endif
