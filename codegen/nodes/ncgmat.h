#ifndef ZEK_CODEGEN_NODES_NCGMAT_H
#define ZEK_CODEGEN_NODES_NCGMAT_H

// Code generation of integer and floating-point negation, div and mod,
// shl and shr, and not, with the run-time checks they need: negating the
// lowest value of a type under overflow checking calls "zek_overflow", a
// division by a divisor that is not a constant first tests it for zero
// (runtime error 200 through "zek_handleerror").  init_ncgmat puts these
// classes into the node class variables at start-up; tcghlnotnode, whose
// boolean result is a pair of jumps, is for a target to install.
//
//   init_ncgmat();                        // once, before any module
//   tnode* n = tunaryminusnode_impl->create(ctor_node_create{}, operand);
//   generate_node_code(n);                // n->location is LOC_REGISTER

#include <cstdint>

#include "asmlists/cgbase.h"
#include "nodes/nmat.h"

class tdef;

// Internal errors of this unit: a float negation whose result register is
// neither a float nor a vector register, or whose operand is in no place a
// float can be loaded from; the sign flip's store, def and load (a def
// that is no float type, a float type without a sign word); a soft-float
// negation of a size other than 4 or 8 bytes; a shift node of another
// kind; not of a boolean constant whose location is a pair of jumps.
inline constexpr int32_t ie_cgmat_negation_register_type = 2015091004;
inline constexpr int32_t ie_cgmat_negation_location = 200306021;
inline constexpr int32_t ie_cgmat_sign_flip_store = 2015091005;
inline constexpr int32_t ie_cgmat_sign_flip_not_float = 2014012211;
inline constexpr int32_t ie_cgmat_sign_flip_float_kind = 200406021;
inline constexpr int32_t ie_cgmat_sign_flip_load = 2015091006;
inline constexpr int32_t ie_cgmat_soft_float_size = 2014033101;
inline constexpr int32_t ie_cgmat_shift_kind = 2013120102;
inline constexpr int32_t ie_cgmat_not_constant_jump = 2014010101;

class tcgunaryminusnode : public tunaryminusnode {
public:
  using tunaryminusnode::tunaryminusnode;
  // A float operand is negated in a float register (or in integer
  // registers under cs_fp_emulation), anything else as an integer.
  void generate_code() override;
  tnode* create_blank() const override;

  // Flips the sign bit of the float of type `def` in `reg` through a temp
  // in memory.
  virtual void flip_float_sign_bit(TRegister reg, tdef* def);
  // OP_NEG into a new register; under cs_check_overflow a result equal to
  // the lowest value of the type calls "zek_overflow".
  virtual void generate_integer_negation();
  // The operand into a new float (or vector) register, then its sign
  // flipped.
  virtual void generate_float_negation();
  // The operand in an integer register, its most significant bit flipped.
  virtual void generate_soft_float_negation();
};

class tcgmoddivnode : public tmoddivnode {
public:
  using tmoddivnode::tmoddivnode;
  // 32-bit div and mod: a division by a constant power of two becomes a
  // shift; otherwise the divisor is tested for zero (unless it is a
  // constant) and the target's division or remainder runs.  A 64-bit
  // operation that the first pass left as a node is done the same way on
  // 64 bits.
  void generate_code() override;
  tnode* create_blank() const override;

  // result := dividend div divisor (or mod); abstract here.
  virtual void emit_division(bool is_signed, TRegister divisor, TRegister dividend,
                             TRegister result);
  virtual void emit_modulo(bool is_signed, TRegister divisor, TRegister dividend,
                           TRegister result);
};

class tcgshlshrnode : public tshlshrnode {
public:
  using tshlshrnode::tshlshrnode;
  // Both operands, then generate_integer_shift.
  void generate_code() override;
  tnode* create_blank() const override;

  // A 32-bit shift for a value of at most 4 bytes, else a 64-bit one; a
  // constant count is masked to 5 or 6 bits.
  virtual void generate_integer_shift();
};

class tcgnotnode : public tnotnode {
public:
  using tnotnode::tnotnode;
  // generate_boolean_not for a boolean result, else generate_integer_not.
  void generate_code() override;
  tnode* create_blank() const override;

  // Abstract here.
  virtual void generate_boolean_not();
  // OP_NOT into a new register of the operand's size.
  virtual void generate_integer_not();
  // When the operand's result is a pair of jumps: the node's location
  // becomes the same pair exchanged and the answer is true.
  bool jump_result_of_operand();
};

// not of a boolean as jumps: no instruction, the operand's true and false
// labels exchanged.
class tcghlnotnode : public tcgnotnode {
public:
  using tcgnotnode::tcgnotnode;
  // The inherited pass; a boolean not that stays expects LOC_JUMP.
  tnode* first_pass() override;
  tnode* create_blank() const override;
  void generate_boolean_not() override;
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgmoddivnode, tmoddivnodeclass> tcgmoddivnode_class;
extern const TClassOf<tcgunaryminusnode, tunaryminusnodeclass> tcgunaryminusnode_class;
extern const TClassOf<tcgshlshrnode, tshlshrnodeclass> tcgshlshrnode_class;
extern const TClassOf<tcgnotnode, tnotnodeclass> tcgnotnode_class;

// Stores tcgmoddivnode, tcgunaryminusnode, tcgshlshrnode and tcgnotnode in
// tmoddivnode_impl, tunaryminusnode_impl, tshlshrnode_impl and
// tnotnode_impl.
void init_ncgmat();

#endif
