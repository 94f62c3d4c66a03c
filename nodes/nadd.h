#ifndef ZEK_NODES_NADD_H
#define ZEK_NODES_NADD_H

// Binary operators.  The operator node exists so far in its least form: it
// keeps its operands and kind, and type-checks to Boolean for a comparison
// and to the left operand's type otherwise; operand conversions, folding
// and lowering come with the type checker.

#include <cstdint>

#include "nodes/node.h"

enum taddnodeflag : uint8_t {
  anf_has_pointerdiv,
  anf_short_bool,  // and/or evaluated with short-circuit
};
using taddnodeflags = tenumset<taddnodeflag, 8>;

class taddnode : public tbinopnode {
public:
  taddnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node);
  // Also marked nf_internal.
  taddnode(ctor_node_create_internal, tnodetype kind, tnode* left_node, tnode* right_node);
  taddnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit taddnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  taddnodeflags addnodeflags;
};

using taddnodeclass = tnodeclass_of<
    taddnode, tbinopnodeclass,
    TClassCtor<ctor_node_create_internal, taddnode, tnodetype, tnode*, tnode*>>;
extern const taddnodeclass* taddnode_impl;

// Whether the kind is a comparison (ltn, lten, gtn, gten, equaln, unequaln).
bool is_comparison_kind(tnodetype kind);

// An and/or node whose add-node flags carry anf_short_bool.
bool has_short_bool_flag(const tnode* operator_node);

#endif
