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
// The call SetString makes of its arguments (the chain, last argument
// first, taken over; nil for none): the "zek_setstring_" helper chosen by
// the destination's string kind and the buffer's character width, with an
// ansistring's code page added as the last argument.
tnode* build_setstring_call(tnode* arguments);
// Initialize (`is_initialize`) or Finalize.
tnode* parse_initialize_finalize(bool is_initialize);
// The statement Initialize or Finalize makes of its arguments (the chain,
// taken over): with one the value's initialisation or finalisation, with
// two (value, count) the call of "zek_initialize_array" or
// "zek_finalize_array"; otherwise error 3026 and an error node.
tnode* build_initialize_finalize(bool is_initialize, tnode* arguments);
// A parenthesised argument list into the inline node of `number`;
// `name` is the built-in's name for messages, `arguments_required`: the
// parentheses may not be left out.
tnode* parse_simple_intrinsic(int32_t number, const char* name, bool arguments_required);
tnode* parse_copy();
tnode* parse_insert();
tnode* parse_delete();
tnode* parse_concat();

#endif
