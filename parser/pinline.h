#ifndef ZEK_PARSER_PINLINE_H
#define ZEK_PARSER_PINLINE_H

// The built-in routines that need more than an argument list: New and
// Dispose, SetLength, SetString, Initialize and Finalize, Copy, Insert,
// Delete and Concat.  Each is entered with the built-in's name consumed
// and reads its parenthesised arguments; the result is the statement or
// expression node (an error node after an error).

#include <cstdint>

class tnode;

// New (`is_new`) or Dispose used as a statement.
tnode* parse_new_dispose_statement(bool is_new);
// New used as a function: New(PType) or New(PType, Init(...)).
tnode* parse_new_function();
tnode* parse_setlength();
tnode* parse_setstring();
// Initialize (`is_initialize`) or Finalize.
tnode* parse_initialize_finalize(bool is_initialize);
// A parenthesised argument list into the inline node of `number`;
// `name` is the built-in's name for messages, `arguments_required`: the
// parentheses may not be left out.
tnode* parse_simple_intrinsic(int32_t number, const char* name, bool arguments_required);
tnode* parse_copy();
tnode* parse_insert();
tnode* parse_delete();
tnode* parse_concat();

#endif
