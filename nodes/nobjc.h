#ifndef ZEK_NODES_NOBJC_H
#define ZEK_NODES_NOBJC_H

// The Objective-C selector and protocol expressions.  Their kinds have no
// class in the node class table: a tree holding them is never stored.
// Outside the Objective-C mode switch both are fatal.

#include <cstdint>

#include "nodes/node.h"

// A protocol expression reaches its lowering, which calls a routine of the
// Objective-C runtime unit; no target here has that runtime.
inline constexpr int32_t ie_objc_protocol_lowering = 2026121441;
// The superclass of a message to super is asked for; no target here has
// the Objective-C runtime that would answer it.
inline constexpr int32_t ie_objc_superclass_not_built = 2026122141;

class tdef;

// @selector(...): left = a string constant or a routine.
class tobjcselectornode : public tunarynode {
public:
  tobjcselectornode(ctor_node_create, tnode* selector);

  tnode* check_types() override;
  tnode* first_pass() override;
};

// @protocol(...): left = a type node of the protocol.
class tobjcprotocolnode : public tunarynode {
public:
  tobjcprotocolnode(ctor_node_create, tnode* protocol);

  tnode* check_types() override;
  tnode* first_pass() override;
};

// Empty: invalid.  A name starting with ':' holds only ':'; otherwise only
// ':', digits, ASCII letters and '_', ending in ':' when it holds one.
bool is_valid_objc_selector_name(const char* characters, int32_t length);

// The type-checked expression of the superclass (or, for a class
// reference, the metaclass's superclass) of an Objective-C class, for a
// message to super.
tnode* load_objc_superclass(tdef* def);

#endif
