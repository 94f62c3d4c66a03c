#ifndef ZEK_NODES_NMAT_H
#define ZEK_NODES_NMAT_H

// Integer arithmetic and logic: div and mod, shl and shr, unary minus and
// plus, and not.  Each type-checks its operands, folds constants, rewrites
// algebraic special cases and lowers what code generation must not see (a
// division by a power of two, the ISO remainder).

#include <cstdint>

#include "nodes/node.h"

class tdef;

// Internal errors of these classes.
inline constexpr int32_t ie_moddiv_simplify_kind = 2019050518;
inline constexpr int32_t ie_moddiv_fold_kind = 2019050519;
inline constexpr int32_t ie_shift_kind = 2019050517;
inline constexpr int32_t ie_shift_count_mask_size = 2013122302;
inline constexpr int32_t ie_unary_plus_first_pass = 201012250;

enum TModDivNodeFlag : uint8_t {
  mdnf_isomod,  // the ISO remainder: never negative, the divisor must be positive
};
using TModDivNodeFlags = tenumset<TModDivNodeFlag, 8>;

// divn and modn: left is the dividend, right the divisor.
class tmoddivnode : public tbinopnode {
public:
  tmoddivnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node);
  // The binary part, then moddiv_flags as one byte.
  tmoddivnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tmoddivnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  tnode* clone() const override;
  tnode* check_types() override;
  tnode* try_simplify(bool keep_type) override;
  tnode* first_pass() override;
  tnode* create_blank() const override;

  // False: 64-bit division reaches code generation as a node.
  virtual bool needs_64bit_helper() const;
  // A call of zek_div_/zek_mod_ + int64/qword (dividend, divisor).
  virtual tnode* lower_64bit_helper_call();
  // An unsigned division or remainder by 2^k becomes shr k or and 2^k-1.
  virtual tnode* lower_power_of_two_divisor();
  // Nil: no target-specific lowering.
  virtual tnode* lower_target_specific();

  TModDivNodeFlags moddiv_flags;

private:
  tnode* iso_remainder_block();
};

using tmoddivnodeclass = tnodeclass_of<tmoddivnode, tbinopnodeclass>;
extern const tmoddivnodeclass* tmoddivnode_impl;

// shln and shrn: left is the value, right the count.
class tshlshrnode : public tbinopnode {
public:
  tshlshrnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node);
  tshlshrnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tshlshrnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* try_simplify(bool keep_type) override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tshlshrnodeclass = tnodeclass_of<tshlshrnode, tbinopnodeclass>;
extern const tshlshrnodeclass* tshlshrnode_impl;

class tunaryminusnode : public tunarynode {
public:
  tunaryminusnode(ctor_node_create, tnode* operand);
  tunaryminusnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tunaryminusnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* try_simplify(bool keep_type) override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tunaryminusnodeclass = tnodeclass_of<tunaryminusnode, tnodeclass,
                                           TClassCtor<ctor_node_create, tunaryminusnode, tnode*>>;
extern const tunaryminusnodeclass* tunaryminusnode_impl;

// Never survives the type check.
class tunaryplusnode : public tunarynode {
public:
  tunaryplusnode(ctor_node_create, tnode* operand);
  tunaryplusnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tunaryplusnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;  // internal error 201012250
  tnode* create_blank() const override;
};

using tunaryplusnodeclass = tnodeclass_of<tunaryplusnode, tnodeclass,
                                          TClassCtor<ctor_node_create, tunaryplusnode, tnode*>>;
extern const tunaryplusnodeclass* tunaryplusnode_impl;

class tnotnode : public tunarynode {
public:
  tnotnode(ctor_node_create, tnode* operand);
  tnotnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tnotnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* try_simplify(bool keep_type) override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tnotnodeclass =
    tnodeclass_of<tnotnode, tnodeclass, TClassCtor<ctor_node_create, tnotnode, tnode*>>;
extern const tnotnodeclass* tnotnode_impl;

// Enters the classes of this unit in the node class table.
void register_nmat_node_classes();

#endif
