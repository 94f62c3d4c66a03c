#ifndef ZEK_NODES_NOPT_H
#define ZEK_NODES_NOPT_H

// Concatenation chains: a + b + c ... of strings, or of dynamic arrays with
// array operators, becomes one call of a runtime routine that joins all
// operands at once.  The addition node's first pass asks for them.

class tnode;

// The node's type is a string and it starts at least two additions down
// its left links.
bool is_string_concat_chain(const tnode* node);
// One call of zek_<kind>_concat_multi: into the target of the assignment
// whose value the chain is, or into a temp whose reference is the value.
tnode* lower_string_concat_chain(tnode* node);
// The same test for a dynamic array type.
bool is_dynarray_concat_chain(const tnode* node);
// One call of zek_dynarray_concat_multi, always in a block.
tnode* lower_dynarray_concat_chain(tnode* node);

#endif
