#ifndef ZEK_NODES_NOBJC_H
#define ZEK_NODES_NOBJC_H

// The Objective-C selector and protocol expressions.  Their kinds have no
// class in the node class table: a tree holding them is never stored.
// Outside the Objective-C mode switch both are fatal.

#include <cstdint>
#include <string>

#include "nodes/node.h"

#include <string_view>

// OBJC_OBJECT has no field of the name asked for.
inline constexpr int32_t ie_objc_object_field_missing = 200911301;
// The superclass of a type that is no Objective-C class or class reference.
inline constexpr int32_t ie_objc_superclass_of_non_class = 2009090901;

class tdef;
class tobjectdef;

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

// Whether the target's Objective-C runtime is the non-fragile one (the
// Darwin and iOS families; none of them is a target here).
bool objc_runtime_is_nonfragile();

// The name an Objective-C class has in the runtime: its external name, else
// its name as declared.
std::string objc_external_name(const tobjectdef* def);

// The field "ISA" or "SUPERCLASS" of OBJC_OBJECT read from an object or
// class expression (taken over), not yet type-checked: ISA through a
// pointer to a pointer to Pointer, any other field through ID.
tnode* load_objc_class_field(tnode* expression, std::string_view name);

// The type-checked expression of the superclass (or, for a class
// reference, the metaclass's superclass) of an Objective-C class, for a
// message to super.  Under the legacy runtime (every target here) the
// class record's SUPERCLASS field is read.
tnode* load_objc_superclass(tdef* def);

// Exports, without a symbol, the offset names of the class's fields that
// are not private: C prefix + "OBJC_IVAR_$_" + class name + "." + field.
void export_objc_ivar_symbols(tobjectdef* def);
// Exports the names the runtime finds the class under: on the non-fragile
// runtime its class and metaclass records and its field offsets, else
// ".objc_class_name_" + its name.
void export_objc_class_symbols(tobjectdef* def);

// --- Type encodings of method signatures (nodes/nobjc_encoding.cpp)

class tabstractprocdef;
class tparavarsym;

// A parameter without an encoding, and a result without one.
inline constexpr int32_t ie_objc_param_not_encodable = 2009081701;
inline constexpr int32_t ie_objc_result_not_encodable = 2009081801;

// The bytes a parameter adds to the running offset of a method's type
// encoding: the size of its caller-side location, at least 4 for ordinal
// types.  The routine's locations must be computed.
int32_t objc_param_alignment(const tparavarsym& param);

// The Objective-C type encoding of a method: the result's encoding, the
// total size of the parameters, then each parameter's encoding followed by
// its offset ("^" in front of a by-reference parameter that a C value
// parameter would not pass by reference; "@?" for the frame parameter of a
// block).  The hidden result parameter takes no part; self and the
// selector are parameters like the others, so a method
// "function f(a: LongInt): LongInt" of a class reads "i12@0:4i8".
std::string objc_method_type_encoding(tabstractprocdef* routine);

#endif
