#ifndef ZEK_CODEGEN_NODES_NCGINL_H
#define ZEK_CODEGEN_NODES_NCGINL_H

// Code generation of the built-in routines that are still built-in nodes
// after the first pass.  tcginlinenode hands each built-in number to one
// virtual operation per group; the generic class generates the integer,
// pointer, small-set, memory-attribute and frame built-ins, and leaves the
// floating-point ones and a few others to a target (they are internal
// errors here).  init_ncginl puts the class into tinlinenode_impl at
// start-up.
//
//   init_ncginl();                         // once, before any module
//   tnode* n = tinlinenode_impl->create(ctor_node_create{}, in_length_x, false, s);
//   ... type check, first pass ...
//   generate_node_code(n);                 // n->location is LOC_REGISTER

#include <cstdint>

#include "nodes/ninl.h"

class tdef;

// The internal errors of the slots a target supplies.
inline constexpr int32_t ie_cginl_target_builtin = 2017110103;
inline constexpr int32_t ie_cginl_sizeof_typeof = 2015122701;
inline constexpr int32_t ie_cginl_typeinfo = 2013060301;
inline constexpr int32_t ie_cginl_pi = 2002071801;
inline constexpr int32_t ie_cginl_arctan = 2002071802;
inline constexpr int32_t ie_cginl_abs_real = 2002071803;
inline constexpr int32_t ie_cginl_round = 2002071804;
inline constexpr int32_t ie_cginl_trunc = 2002071805;
inline constexpr int32_t ie_cginl_sqr_real = 2002071806;
inline constexpr int32_t ie_cginl_sqrt_real = 2002071807;
inline constexpr int32_t ie_cginl_ln = 2002071808;
inline constexpr int32_t ie_cginl_cos = 2002071809;
inline constexpr int32_t ie_cginl_sin = 2002071810;
inline constexpr int32_t ie_cginl_assigned = 2013091602;
inline constexpr int32_t ie_cginl_int_real = 2016112702;
inline constexpr int32_t ie_cginl_new = 2011012202;
inline constexpr int32_t ie_cginl_popcount = 2012082602;
inline constexpr int32_t ie_cginl_fused_multiply_add = 2014032701;
inline constexpr int32_t ie_cginl_frac = 2017052104;
inline constexpr int32_t ie_cginl_min_max = 2020120510;
// High of something other than a dynamic array; Inc or Dec of a variable
// that is neither a pointer, an ordinal nor an enumeration; an Inc or Dec
// amount in a location kind it cannot be taken from; a checked Inc or Dec
// of a non-pointer (the first pass makes those assignments); the rotate
// and shift slot reached with another number.
inline constexpr int32_t ie_cginl_high_kind = 2019122801;
inline constexpr int32_t ie_cginl_inc_dec_kind = 2020100814;
inline constexpr int32_t ie_cginl_inc_dec_amount_location = 2020042802;
inline constexpr int32_t ie_cginl_inc_dec_checked = 2006111010;
inline constexpr int32_t ie_cginl_rotate_number = 2013120110;

class tcginlinenode : public tinlinenode {
public:
  using tinlinenode::tinlinenode;
  // Clears the location, then the slot of the built-in number; Unaligned,
  // Aligned and Volatile are handled here.
  void generate_code() override;
  tnode* create_blank() const override;

  // Every slot leaves its result in `location`; the in-place built-ins
  // (Inc, Dec, Include, Exclude and the assigning operators) leave
  // LOC_VOID.
  virtual void generate_target_builtin();
  virtual void generate_sizeof_typeof();
  // Short string: its length byte.  Otherwise the header field before the
  // data (halved for a widestring, plus one for a dynamic array); nil
  // gives 0.
  virtual void generate_length();
  virtual void generate_pred_succ();
  virtual void generate_inc_dec();
  // The assigning and, or, xor, sar, shl, shr, rol and ror; a constant
  // count is masked to the variable's width.
  virtual void generate_op_assign();
  virtual void generate_unary_assign();
  virtual void generate_typeinfo();
  virtual void generate_include_exclude();
  virtual void generate_pi();
  virtual void generate_arctan();
  virtual void generate_abs_real();
  virtual void generate_sqr_real();
  virtual void generate_sqrt_real();
  virtual void generate_ln();
  virtual void generate_cos();
  virtual void generate_sin();
  virtual void generate_assigned();
  virtual void generate_get_frame();
  // The frame-pointer register for a constant operand or a routine
  // addressed through the stack pointer; otherwise nil, as no caller frame
  // is kept in linear memory on this target.
  virtual void generate_get_caller_frame();
  // Nil: no return address is kept in linear memory on this target.
  virtual void generate_get_caller_address();
  // Nothing, not even the operand.
  virtual void generate_prefetch();
  virtual void generate_round();
  virtual void generate_trunc();
  virtual void generate_int_real();
  virtual void generate_abs_integer();
  virtual void generate_rotate_sar();
  virtual void generate_bit_scan();
  virtual void generate_new();
  // Abstract: the first pass replaces SetLength, Box and Seg.
  virtual void generate_setlength();
  virtual void generate_box();
  virtual void generate_popcount();
  virtual void generate_seg();
  virtual void generate_fused_multiply_add();
  virtual void generate_frac();
  // Dynamic arrays only: the header field, or -1 for nil.
  virtual void generate_high();
  virtual void generate_min_max();
  // The result type of left: for Inc and Dec that of the first parameter
  // node, which is the variable's.
  virtual tdef* first_argument_def();

private:
  void generate_memory_attribute();
};

// The class objects of the classes of this unit.
extern const TClassOf<tcginlinenode, tinlinenodeclass> tcginlinenode_class;

// Stores tcginlinenode in tinlinenode_impl.
void init_ncginl();

#endif
