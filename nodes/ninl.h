#ifndef ZEK_NODES_NINL_H
#define ZEK_NODES_NINL_H

// The built-in routines.  The built-in node has its number, flags, stored
// form, copy, comparison and dump (ninl.cpp), its type check (ninl_check.cpp
// with ninl_modify.cpp, ninl_textio.cpp, ninl_strval.cpp, ninl_pack.cpp),
// its folding (ninl_fold*.cpp), its first pass (ninl_pass.cpp) and its
// lowerings into blocks and helper calls (ninl_lower.cpp).

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>

#include "base/globals.h"
#include "base/settypes.h"
#include "nodes/compinnr.h"
#include "nodes/node.h"

class tcallparanode;

enum tinlinenodeflag : uint8_t {
  inf_inlineconst,  // the built-in was asked for as a constant
};
using tinlinenodeflags = tenumset<tinlinenodeflag, 8>;

class tinlinenode : public tunarynode {
public:
  tinlinenode(ctor_node_create, int32_t number, bool is_const, tnode* arguments);
  // Also marked nf_internal.
  tinlinenode(ctor_node_create_internal, int32_t number, bool is_const, tnode* arguments);
  tinlinenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tinlinenode(ctor_node_blank);

  // After the arguments: the flags (one set byte) and the number (4 bytes).
  void write_to_unit_file(Tcompilerppufile& file) override;
  // Checks the arguments, then the rule of the built-in's number (a
  // replacement, or the result type set and nil), then folds what is kept
  // unless an error was shown.
  tnode* check_types() override;
  tnode* first_pass() override;
  // Unaligned and Aligned pass the mark to their argument.
  void mark_written() override;
  // Folds the call (nodes/ninl_fold.cpp): a constant-only built-in always
  // becomes a constant or an error node; the others a constant, a simpler
  // node or nil to keep the call.  With for_inline false (the type check)
  // folded integers get the smallest type that holds them, with it true
  // (the first pass) the call's own type.
  tnode* try_simplify(bool for_inline) override;
  // The inherited comparison and the same number; the flags are not
  // compared.
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;
  // The common fields, then ", inlinenumber = " and the number's name.
  void dump_info(std::ostream& out) const override;

  // Fatal 6063 naming the number; a target's subclass checks its own
  // numbers first.
  virtual tnode* check_unknown();
  // Seg: the argument is read; the constant 0 of LongInt.
  virtual tnode* check_seg();
  // The lowering slots, called by the first pass; each answers the
  // replacement, or nil with expectloc set.  A target's subclass replaces
  // single ones.  Those of Inc and Dec, SetLength, Copy, New, Assert, PopCnt
  // and the atomics are in nodes/ninl_lower.cpp.  lower_box and lower_unbox
  // are left to a subclass: the first pass reports Box and Unbox as
  // unsupported instead.
  virtual tnode* lower_pack_unpack();
  virtual tnode* lower_pi();
  virtual tnode* lower_arctan();
  virtual tnode* lower_abs_real();
  virtual tnode* lower_sqr_real();
  virtual tnode* lower_sqrt();
  virtual tnode* lower_ln();
  virtual tnode* lower_cos();
  virtual tnode* lower_sin();
  virtual tnode* lower_exp();
  virtual tnode* lower_frac();
  virtual tnode* lower_round();
  virtual tnode* lower_trunc();
  virtual tnode* lower_int();
  virtual tnode* lower_abs_long();
  virtual tnode* lower_inc_dec();
  virtual tnode* lower_include_exclude();
  virtual tnode* lower_get_frame();
  virtual tnode* lower_setlength();
  virtual tnode* lower_copy();
  virtual tnode* lower_new();
  virtual tnode* lower_length();
  virtual tnode* lower_high();
  virtual tnode* lower_box();
  virtual tnode* lower_unbox();
  virtual tnode* lower_assigned();
  virtual tnode* lower_assert();
  virtual tnode* lower_popcnt();
  virtual tnode* lower_bit_scan();
  virtual tnode* lower_seg();
  virtual tnode* lower_sar();
  virtual tnode* lower_fma();
  virtual tnode* lower_min_max();
  virtual tnode* lower_op_assign();
  virtual tnode* lower_unary_op_assign();
  virtual tnode* lower_atomic();
  virtual tnode* lower_unknown();

  // The value of argument `index` (0 = the first), reading the parameter
  // list when the arguments are one; nil when there is none.
  tnode* argument_value(int32_t index) const;
  int32_t argument_count() const;
  // Chain node `position` counted from left (1 = left itself); nil when
  // the arguments are not a chain or the chain is shorter.
  tcallparanode* chain_node(int32_t position) const;
  // The slot of the operand: the value of left when left is a chain node,
  // else left.
  tnode*& operand_slot();
  // The slot of the value of chain node `position` (left itself for
  // position 1 when the argument is not a chain); internal error 2026121900
  // when there is no such argument.
  tnode*& chain_value_slot(int32_t position);
  // Marks the first `count` arguments read: with 1 the value of a single
  // chain node or the expression itself, with more the values of that many
  // chain nodes, with 0 nothing.
  void mark_parameters_read(tnode* arguments, int32_t count);

  // Inc or Dec under range or overflow checks as a checked assignment of
  // the sum or difference (nodes/ninl_lower.cpp); the block after its
  // first pass.
  tnode* inc_dec_to_assignment();

  int32_t inlinenumber = 0;
  tinlinenodeflags inlinenodeflags;

  // The folding of the rotations, shifts, bit scans, population count and
  // Min and Max, and of the floating-point built-ins: parts of
  // try_simplify, nil to keep the call.
  tnode* try_simplify_bits(bool for_inline);
  tnode* try_simplify_real(bool for_inline);
  // Whether folding this floating-point built-in on the constant argument
  // would report an error (a result outside the Int64 range, a domain or
  // overflow error under IEEE error checks); false when the argument is no
  // constant.
  bool real_folding_reports_error(const tnode* argument) const;

  // The rewrites the first pass does itself (nodes/ninl_pass.cpp): Lo and
  // Hi, SizeOf and TypeOf of classes, Pred and Succ under checks, TypeInfo
  // and GetTypeKind; and the call of a real-function helper on the operand
  // (detached), marked for floating-point exception checks when asked.
  tnode* lower_lo_hi();
  tnode* lower_sizeof_typeof();
  tnode* lower_pred_succ();
  tnode* lower_typeinfo();
  tnode* lower_gettypekind();
  tnode* call_real_helper(const char* name, bool check_fpu_exceptions);

private:
  // The rules of the type check that compute a value.
  tnode* check_by_number();
  void mark_chain_values_read(int32_t count);
  tnode* check_lo_hi();
  tnode* check_ord();
  tnode* check_length();
  tnode* check_sizeof();
  tnode* check_typeof();
  tnode* check_low_high();
  tnode* check_pred_succ();
  tnode* check_assigned();
  tnode* check_typeinfo();
  tnode* check_slice();
  tnode* check_bit_scan();
  tnode* check_popcnt();
  tnode* check_trunc_round();
  tnode* check_objc_encode();
  // The parts of try_simplify (nodes/ninl_fold.cpp).
  tnode* fold_constant_only(bool for_inline);
  tnode* fold_lo_hi();
  tnode* fold_ord();
  tnode* fold_length();
  tnode* fold_assigned();
  tnode* fold_low_high();
  tnode* low_high_of_type(tdef* def);
  tnode* fold_pred_succ(bool for_inline);
  tnode* fold_abs();
};

using tinlinenodeclass = tnodeclass_of<
    tinlinenode, tnodeclass, TClassCtor<ctor_node_create, tinlinenode, int32_t, bool, tnode*>,
    TClassCtor<ctor_node_create_internal, tinlinenode, int32_t, bool, tnode*>>;
extern const tinlinenodeclass* tinlinenode_impl;
// Stores the built-in node class in the node class table.
void register_ninl_node_classes();

inline constexpr int32_t ie_inline_node_missing = 2026121257;

// ---------------------------------------------------------------------------
// The type check of the built-ins

// A built-in lacks an argument its rule reads.
inline constexpr int32_t ie_inline_argument_missing = 2026121900;
// Length or High of an open array that is not the load of a parameter.
inline constexpr int32_t ie_inline_high_without_load = 2026121901;
// The system unit's TMethod record has no field Code.
inline constexpr int32_t ie_inline_method_code_missing = 2026121902;

using tfloattypes = tenumset<tfloattype, float_type_count>;
// A real argument made fit for a float built-in: drops an implicit
// conversion around a float operand whose kind is allowed, or converts the
// argument to the best real type; answers the argument's type afterwards.
tdef* adjust_float_argument(tnode*& arg, const tfloattypes& allowed);

// The checks of text I/O, Str and Val, and of Default, typed Reset and
// Rewrite, SetLength and Copy.  Each answers the replacement of the node,
// or nil with the node's result type set.
tnode* check_read_write(tinlinenode* node);
tnode* check_str(tinlinenode* node);
tnode* check_val(tinlinenode* node);
tnode* check_default(tinlinenode* node);
tnode* check_typed_reset_rewrite(tinlinenode* node);
tnode* check_setlength(tinlinenode* node);
tnode* check_copy(tinlinenode* node);

// Text I/O: the steps of check_read_write.  The lowerings append one
// helper call per value of the source-ordered chain `values` (and, for text
// files, the end call) after `last`, passing copies of the value of `file`;
// each answers whether an error occurred.
class tstatementnode;
bool lower_text_io_parameters(tinlinenode* node, tcallparanode* file, tcallparanode* values,
                              tstatementnode*& last);
bool lower_typed_io_parameters(tinlinenode* node, tcallparanode* file, tcallparanode* values,
                               tstatementnode*& last);
// A string constant typed as a character array becomes a short string
// (shorter than 256 characters) or an ansi string, one typed as a wide
// character array a unicode string; anything else stays.
void convert_char_array_constant_for_write(tnode*& value);
// The kind word of the text helpers for an integer type and the type the
// helper takes (internal errors 2013032601, 2013032602 for other kinds).
void text_io_integer_kind(const tdef* def, std::string& word, tdef*& helper_type);

// Str, Val, Default, typed Reset and Rewrite, SetLength and Copy
// (nodes/ninl_strval.cpp).
// The word of Val's integer helpers for the integer type: "sint" or "uint"
// up to the native integer, else the kind's name ("int64", "qword", ...).
void val_integer_kind(const tdef* def, std::string& word);
// A load of the module's zero-filled variable of the type (made on first
// use), or an error node outside a routine.
tnode* default_zero_variable_load(tdef* def);
// Error 4000 (wrong_type) or 3026 at the position, then the declarations of
// Copy: all of them for an empty name, the dynamic-array form for
// "zek_dynarray_copy", else those of the named helper.
void report_copy_overloads(tinlinenode* node, bool wrong_type, const std::string& name,
                           const tfileposinfo& position);
// Message 5088 with the dynamic-array form of Copy, at the node.
void report_dynarray_copy_declaration(tinlinenode* node);
// The double nearest to pi.
double pi_value();

// A built-in node made through the registered built-in node class (the
// code generator's subclass once it is registered).
tnode* create_inline_node(int32_t number, bool is_const, tnode* arguments);

// Internal errors of integer_helper_kind.
inline constexpr int32_t ie_integer_helper_not_integer = 2013032603;
inline constexpr int32_t ie_integer_helper_wide_kind = 2013032604;

class tdef;
// The word that ends the names of the runtime helpers converting an integer
// of this type to a string: "qword" and "int64" for the types wider than
// the native integer, "uint" for the native unsigned integer, "sint" for
// the rest.
std::string integer_helper_kind(const tdef* def);

// How a built-in adds to the cost estimate; the built-in numbers map onto
// these groups.
enum tinline_cost_kind : uint8_t {
  ick_costly,          // 255
  ick_unary,           // +1, go on with left (lo, hi, length, pred, succ, trunc, ...)
  ick_size_query,      // +1, stop at a type node, else go on with left (sizeof, typeof)
  ick_two_arguments,   // +1, the first argument, then the second (inc, dec, include, ...)
  ick_leaf,            // +1, stop (typeinfo, get_frame, ...)
  ick_abs_long,        // +3, go on with left
  ick_sqr_real,        // +2, go on with left
  ick_transcendental,  // +15, go on with left (cos, sqrt, arctan, ln, sin)
};

// Internal errors of the folding of built-in calls.
inline constexpr int32_t ie_fold_const_without_arguments = 200501231;
inline constexpr int32_t ie_fold_const_unknown_number = 88;
inline constexpr int32_t ie_fold_ord_kind = 2019050513;
inline constexpr int32_t ie_fold_low_high_kind = 2019050512;
inline constexpr int32_t ie_fold_low_high_of_type_kind = 87;
inline constexpr int32_t ie_fold_enum_bound_without_symbol = 309993;

// Internal errors of the folding of bit, Min/Max and floating-point
// built-ins: widths and numbers the type check never produces.
inline constexpr int32_t ie_fold_rotate_count_width = 2013122304;
inline constexpr int32_t ie_fold_shift_count_width = 2013122303;
inline constexpr int32_t ie_fold_rotate_number = 2011061901;
inline constexpr int32_t ie_fold_rotate_left_width = 2011061902;
inline constexpr int32_t ie_fold_rotate_right_width = 2011061903;
inline constexpr int32_t ie_fold_rotate_constant_width = 2017050101;
inline constexpr int32_t ie_fold_bsf_width = 2017042401;
inline constexpr int32_t ie_fold_bsr_width = 2017042402;
inline constexpr int32_t ie_fold_min_max_bound_type = 2024031501;
// A floating-point built-in folded with an argument that is neither an
// ordinal nor a real constant.
inline constexpr int32_t ie_fold_real_argument_kind = 309992;

tinline_cost_kind inline_node_cost_kind(const tnode* inline_node);
// Whether the built-in has effects beyond its value (nodes/ninl_pass.cpp):
// the numbers below 256 that change state, and Assert when the node's own
// switches compile assertions.
bool inline_node_has_side_effects(const tnode* inline_node);
// The built-in's number (inlinenumber).
int32_t inline_node_number(const tnode* inline_node);

// The type checks of the built-ins that change a variable or exist for
// their effect, and of Insert, Delete and Concat.  Each sets the node's
// resultdef and answers nil, or answers the node's replacement; Insert,
// Delete and Concat always answer a replacement (an error node after their
// messages).
tnode* check_inc_dec(tinlinenode* node);
tnode* check_include_exclude(tinlinenode* node);
tnode* check_op_assign(tinlinenode* node);
tnode* check_unary_op_assign(tinlinenode* node);
tnode* check_atomic(tinlinenode* node);
tnode* check_assert(tinlinenode* node);
tnode* check_settextbuf(tinlinenode* node);
tnode* check_new(tinlinenode* node);
tnode* check_box(tinlinenode* node);
tnode* check_unbox(tinlinenode* node);
tnode* check_insert(tinlinenode* node);
tnode* check_delete(tinlinenode* node);
tnode* check_concat(tinlinenode* node);
// Error 3026 for the built-in, then the forms it accepts (5088).
void report_insert_overloads(tinlinenode* node);
void report_delete_overloads(tinlinenode* node);
void report_concat_overloads(tinlinenode* node);
// ---------------------------------------------------------------------------
// The first pass of the built-ins

// Internal errors of built-ins that earlier stages must have replaced, and
// of shapes the first pass cannot lower.
inline constexpr int32_t ie_first_pass_inline_const = 200104044;
inline constexpr int32_t ie_first_pass_ord_chr = 200104045;
inline constexpr int32_t ie_first_pass_seg = 200104046;
inline constexpr int32_t ie_first_pass_low = 200104047;
inline constexpr int32_t ie_first_pass_replaced_by_check = 2001082302;
inline constexpr int32_t ie_first_pass_ofs = 2000101002;
inline constexpr int32_t ie_first_pass_sizeof_kind = 2015122702;
inline constexpr int32_t ie_first_pass_typeinfo_enum = 2021032601;
inline constexpr int32_t ie_first_pass_type_kind_missing = 2017081101;
inline constexpr int32_t ie_first_pass_type_kind_not_enum = 2017081102;
inline constexpr int32_t ie_first_pass_high_not_dynamic_array = 2019122802;
inline constexpr int32_t ie_first_pass_soft_sqrt_kind = 2014052101;
// The WebAssembly built-ins raise the same number on purpose (ie_wasminl_unknown_first_pass).
inline constexpr int32_t ie_first_pass_unknown = 2017110101;

// Whether the built-in can stand as a statement: the atomics and every
// built-in whose result type is void.
bool inline_usable_as_statement(const tnode* inline_node);

// SetTextBuf reached without arguments.
inline constexpr int32_t ie_settextbuf_without_arguments = 2026121940;

// Internal errors of the lowerings into blocks and helper calls
// (nodes/ninl_lower.cpp).
inline constexpr int32_t ie_inc_dec_third_argument = 2025050601;
inline constexpr int32_t ie_copy_argument_count = 2012100703;
inline constexpr int32_t ie_copy_source_kind = 2012100704;
inline constexpr int32_t ie_popcnt_kind = 2012082601;
inline constexpr int32_t ie_atomic_unknown_number = 2022093008;
inline constexpr int32_t ie_atomic_result_kind = 2022093009;
inline constexpr int32_t ie_atomic_width = 2022100101;
// SetLength of a variable that is neither a dynamic array nor a string.
inline constexpr int32_t ie_setlength_kind = 2026122060;
inline constexpr int32_t ie_modify_extra_argument = 2006020901;
inline constexpr int32_t ie_shift_first_argument_missing = 2017032501;
inline constexpr int32_t ie_shift_second_argument_missing = 2017032502;
inline constexpr int32_t ie_shift_extra_argument = 2017032503;
inline constexpr int32_t ie_string_index_checks_on = 2017040703;
inline constexpr int32_t ie_atomic_first_argument_missing = 2022093001;
inline constexpr int32_t ie_atomic_second_argument_missing = 2022093002;
inline constexpr int32_t ie_atomic_xchg_extra_argument = 2022093003;
inline constexpr int32_t ie_atomic_argument_missing_or_bad = 2022093004;
inline constexpr int32_t ie_atomic_argument_unexpected = 2022093005;
inline constexpr int32_t ie_atomic_cmp_xchg_extra_argument = 2022093006;
inline constexpr int32_t ie_typed_intrinsic_not_type = 2011071701;
inline constexpr int32_t ie_array_literal_type_missing = 2017101001;
inline constexpr int32_t ie_textio_integer_size = 2022082601;
inline constexpr int32_t ie_textio_ordinal_type = 2013032602;
inline constexpr int32_t ie_textio_read_kind = 2013032601;
inline constexpr int32_t ie_textio_read_end_kind = 2019050501;

// Pack and Unpack (nodes/ninl_pack.cpp): checks the two arrays and the
// start index; sets the void type and answers nil, or a nothing node when
// the source array is empty.
tnode* check_pack_unpack(tinlinenode* node);

// The runtime library's Exp, Ln, Sin, Cos and ArcTan of a Double, with the
// same operations in the same order, so that folding gives the bits the
// call gives at run time (ninl_math.cpp).  Ln takes only values above 0.
double real_function_exp(double x);
double real_function_ln(double x);
double real_function_sin(double x);
double real_function_cos(double x);
double real_function_arctan(double x);

// The NaN the folding makes: a negative quiet NaN.
inline double folded_nan() {
  const uint64_t bits = 0xFFFC000000000000u;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

#endif
