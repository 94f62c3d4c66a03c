#ifndef ZEK_NODES_NCNV_H
#define ZEK_NODES_NCNV_H

// Type conversions and the `is` and `as` operators.  The conversion node
// exists so far in its least form: it keeps its operand and target type,
// type-checks to the target type, and folds ordinal, real and string
// constants into the target type; choosing the conversion kind, the per-kind checks
// and lowerings come with the type checker.  What the node core asks of
// the `as` node is stood in for by nodes/standins.cpp.

#include <cstdint>

#include "nodes/node.h"
#include "symbols/symsym.h"  // tconverttype

class tdef;
class tnode_walker;

inline constexpr int32_t ie_typeconv_node_missing = 2026121255;

enum ttypeconvnodeflag : uint8_t {
  tcnf_proc_2_procvar_2_voidpointer,
  tcnf_proc_2_procvar_get_offset_only,
};
using ttypeconvnodeflags = tenumset<ttypeconvnodeflag, 8>;

// Internal error of the least conversion node: the routine-variable type a
// routine converts to is worked out by the type checker, not written yet.
inline constexpr int32_t ie_proc_to_procvar_type_missing = 2026121382;

struct ctor_node_create_proc_as_procvar {};

// ---------------------------------------------------------------------------
// Conversion node (least form)

class ttypeconvnode : public tunarynode {
public:
  // An implicit conversion of the operand to the definition.
  ttypeconvnode(ctor_node_create, tnode* operand, tdef* def);
  // Marked nf_explicit.
  ttypeconvnode(ctor_node_create_explicit, tnode* operand, tdef* def);
  // Marked nf_explicit and nf_internal.
  ttypeconvnode(ctor_node_create_internal, tnode* operand, tdef* def);
  // A routine converted to a routine variable; the target type comes from
  // the type check (tc_proc_2_procvar).
  ttypeconvnode(ctor_node_create_proc_as_procvar, tnode* routine);
  ttypeconvnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttypeconvnode(ctor_node_blank);

  // The operand, then the target type; an ordinal, real or string constant
  // operand folds into a constant of an ordinal, float or string target
  // type.
  tnode* check_types() override;
  // The operand's expected location.
  tnode* first_pass() override;
  void mark_written() override;  // passed on to the operand
  // The inherited comparison and the same target type.
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  tdef* totypedef = nullptr;
  tconverttype convtype = tc_none;
  ttypeconvnodeflags convnodeflags;
  bool assignment_side = false;
};

using ttypeconvnodeclass = tnodeclass_of<
    ttypeconvnode, tnodeclass, TClassCtor<ctor_node_create, ttypeconvnode, tnode*, tdef*>,
    TClassCtor<ctor_node_create_explicit, ttypeconvnode, tnode*, tdef*>,
    TClassCtor<ctor_node_create_internal, ttypeconvnode, tnode*, tdef*>,
    TClassCtor<ctor_node_create_proc_as_procvar, ttypeconvnode, tnode*>>;
extern const ttypeconvnodeclass* ttypeconvnode_impl;

// Replace the node by a conversion to the definition, unless it has that
// type already, and type-check the result: as the language converts by
// itself, as a cast the user wrote, and as a cast the compiler makes.
void insert_implicit_conversion(tnode*& node, tdef* def);
void insert_explicit_conversion(tnode*& node, tdef* def);
void insert_internal_conversion(tnode*& node, tdef* def);

// Internal error of the stand-in while set constructors cannot be made.
inline constexpr int32_t ie_set_constructor_missing = 2026121380;

// Replaces an array constructor by the equivalent set constructor.
void replace_array_constructor_by_set(tnode*& node);
// Converts an array-of-const element to the type the runtime's variant
// record takes.
void convert_varargs_elements(tnode*& element, bool flag);

// Whether the conversion keeps the value's bits.
bool conversion_keeps_value(const tnode* conversion);
// The cost of a conversion without its left: 0 for a value-keeping
// conversion and for a pointer-to-array conversion of a constant or
// register value, else 1.
uint32_t typeconv_node_cost(const tnode* conversion);
// An integer-to-integer conversion (tc_int_2_int).
bool is_int_to_int_conversion(const tnode* conversion);
// The walker's visit of an `as` node: only its call, when it has one
// (answers false then, so that left and right are not visited).
bool walk_as_node_slots(tnode* as_node, tnode_walker& walker);

#endif
