#ifndef ZEK_NODES_NADD_H
#define ZEK_NODES_NADD_H

// Binary operators.  The operator node has its fields, stored form, copies
// and dump (nadd.cpp), its type check with the currency scaling
// (nadd_check.cpp, nadd_currency.cpp), its folding and simplification
// (nadd_simplify.cpp) and its first pass (nadd_pass.cpp).

#include <cstdint>
#include <iosfwd>
#include <string>

#include "base/constexp.h"
#include "nodes/node.h"

enum taddnodeflag : uint8_t {
  anf_has_pointerdiv,
  anf_short_bool,  // and/or evaluated with short-circuit
};
using taddnodeflags = tenumset<taddnodeflag, 8>;

class tdef;

// Internal error of common_real_type: neither operand is a float.
inline constexpr int32_t ie_common_real_type_without_float = 200508061;

class taddnode : public tbinopnode {
public:
  // No flags; resultrealdef nil.
  taddnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node);
  // Also marked nf_internal.
  taddnode(ctor_node_create_internal, tnodetype kind, tnode* left_node, tnode* right_node);
  // The binary part, addnodeflags, resultrealdef's reference.
  taddnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit taddnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* check_types() override;
  tnode* first_pass() override;
  // Constant folding and simplification: a constant for a pair of
  // constants, a cheaper tree for identities (and, under the level-2
  // optimizer switch, reassociations and patterns); nil keeps the node.
  tnode* try_simplify(bool keep_type) override;
  // Equal operator nodes (operands of a swappable node may be exchanged)
  // with equal types of their real operations.
  bool fields_equal(const tnode* other) const override;
  // Copies addnodeflags and resultrealdef.
  tnode* clone() const override;
  // "addnodeflags = [...]", then the operands.
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  // --- First pass: the lowering slots, in slot order (nodes/nadd_pass.cpp)
  // Strings: concatenation into the assignment target or a temp; empty
  // operands of comparisons as Length or nil tests; other comparisons
  // through zek_<kind>_compare[_equal].
  virtual tnode* lower_string_op();
  // Sets that are not register-sized (and register-sized unions with a
  // range element) through the zek_varset_ helpers.
  virtual tnode* lower_set_op();
  // zek_dynarray_concat; comparisons stay (LOC_FLAGS).
  virtual tnode* lower_dynarray_concat();
  // A 64-bit product: shl by a power of two, or a zek_mul_ helper.
  virtual tnode* lower_mul64();
  virtual tnode* lower_register_result();  // LOC_REGISTER; nil
  virtual tnode* lower_flags_result();     // LOC_FLAGS; nil
  // Target hooks; no node class of this system overrides them.
  virtual bool mul_32_to_64_needs_helper();  // true
  virtual bool mul_64_needs_helper();        // true
  virtual bool can_use_fma(tdef* left_def, tdef* right_def);  // false
  // Software floating point; the first pass of this system calls neither.
  virtual tnode* lower_soft_float_if_enabled();
  virtual tnode* lower_soft_float();
  // The call of a two-set helper (left, right, destination, size) into the
  // assignment target or a temp.
  tnode* lower_set_op_by_helper(const std::string& helper_name);

  // The float (or currency) type a real operation is carried out in, and
  // the result type of `/`; nil before the first type check.
  tdef* resultrealdef = nullptr;
  tderef resultrealdef_deref;
  taddnodeflags addnodeflags;
};

using taddnodeclass = tnodeclass_of<
    taddnode, tbinopnodeclass,
    TClassCtor<ctor_node_create_internal, taddnode, tnodetype, tnode*, tnode*>>;
extern const taddnodeclass* taddnode_impl;

// Enters the operator node class in the node class table for every kind it
// serves.
void register_nadd_node_classes();

// The real type of a mixed real operation: the float one when only one is a
// float; of two floats the best real type when either is a comp or currency
// float or excess precision is on, else the higher-ranking kind (the left
// one on a tie).  Internal error 200508061 when neither is a float.
tdef* common_real_type(tdef* left_def, tdef* right_def);

// Whether the kind is a comparison (ltn, lten, gtn, gten, equaln, unequaln).
bool is_comparison_kind(tnodetype kind);
// The comparison with its operands exchanged (a < b is b > a); other kinds
// stay.
tnodetype mirrored_kind(tnodetype kind);

// An and/or node whose add-node flags carry anf_short_bool.
bool has_short_bool_flag(const tnode* operator_node);

// --- The type check of the operator and its currency scaling.

// Internal errors of the type check.
inline constexpr int32_t ie_add_procvar_compare_kind = 2013091601;
inline constexpr int32_t ie_add_method_record_without_proc = 200412043;
inline constexpr int32_t ie_add_procvar_record_without_proc = 2004120405;
inline constexpr int32_t ie_add_append_of_range = 2018052501;

// Whether a comparison of an integer constant with an ordinal expression of
// the same family is decided by the expression type's bounds; `outcome` is
// then the comparison's value.
bool comparison_result_by_range(const tnode* node, bool& outcome);

// Keeps currency operands and results in their scaled form (the value
// times 10000, marked nf_is_currency): nil keeps the node, possibly with
// rescaled operands; a replacement is to be type-checked again.
tnode* adjust_currency_scaling(taddnode* node);
// a := a + [x] and a := [x] + a on a dynamic array a: the in-place Insert
// built-in, with the assignment marked done; nil otherwise.
tnode* try_dynarray_append_as_insert(taddnode* node);
// Converts the integer constant to the type when its value lies within the
// type's bounds; false changes nothing.
bool fit_constant_to_other_operand(tnode*& constant, tdef* def);
// The number of elements of an array constructor's element list.
// Internal error 2018052501 for a range element.
int32_t count_array_constructor_elements(const tnode* first);

// --- Folding and simplification of operator nodes

// Internal errors of folding: a kind the type check never lets through to
// a pair of ordinal, real, wide string, narrow string or set constants; a
// typed pointer difference that was not divided by the element size; a
// joined equality of operands of an unusual size.
inline constexpr int32_t ie_add_fold_ordinal_kind = 2008022101;
inline constexpr int32_t ie_add_fold_real_kind = 2008022102;
inline constexpr int32_t ie_add_fold_wide_string_kind = 2008022103;
inline constexpr int32_t ie_add_fold_string_kind = 2008022104;
inline constexpr int32_t ie_add_fold_set_kind = 2008022105;
inline constexpr int32_t ie_add_fold_undivided_pointer_difference = 2008030101;
inline constexpr int32_t ie_add_equalities_size = 2020060101;

// --- First pass of binary operators (nodes/nadd_pass.cpp)

// Char addition reaching the first pass.
inline constexpr int32_t ie_add_char_addition_in_first_pass = 200103291;
// String operation of another kind.
inline constexpr int32_t ie_add_string_op_kind = 2019050520;
// Dynamic-array operation of another kind.
inline constexpr int32_t ie_add_dynarray_op_kind = 2018030301;
// Set operation of another kind.
inline constexpr int32_t ie_add_set_op_kind = 200609241;
// Fused multiply-add of an unknown float kind.
inline constexpr int32_t ie_add_fma_float_kind = 2014042601;
// Software floating point of another float kind.
inline constexpr int32_t ie_add_soft_float_kind = 2005082601;

// A set constant with at most 4 elements.
bool is_small_set_constant(const tnode* node);
// A 64-bit product whose operands came from 32-bit values: the widening
// conversions go and both operands become LongInt (or LongWord); false
// (operands as they were) when the operands do not qualify.
bool narrow_mul_to_32x32(taddnode* node);
// A conversion node whose operand is an integer narrower than 64 bits.
bool is_widened_32bit_operand(const tnode* node);
// An ordinal constant that fits 32 bits, with the signednesses it fits.
bool is_32bit_constant_operand(const tnode* node, bool& may_be_signed, bool& may_be_unsigned);
bool constant_fits_32bit(Tconstexprint value, bool& may_be_signed, bool& may_be_unsigned);
// a*b + c and the like as a fused multiply-add built-in under fast math
// where the node's class allows it; nil otherwise.
tnode* try_fused_multiply_add(taddnode* node, tdef* left_def, tdef* right_def);

#endif
