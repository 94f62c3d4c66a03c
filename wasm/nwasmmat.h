#ifndef ZEK_WASM_NWASMMAT_H
#define ZEK_WASM_NWASMMAT_H

// The WebAssembly code of div and mod, shl and shr, boolean not and
// negation.  A divisor that is not a constant other than 0 is tested
// before the instruction, which would trap on it: 0 calls "zek_divbyzero"
// (runtime error 200, raised as an exception where exceptions are caught).
// The one division that overflows, the lowest value of a signed type
// divided by -1, calls "zek_overflow" first under overflow checking and
// otherwise wraps (a division by -1 is a negation), where div_s would
// trap.  A remainder never overflows (the lowest value mod -1 is 0).  Shift
// counts are taken modulo the operand's width, as the instructions take
// them.  The node class table (wasm/nwasmclasses.h) puts these classes
// into the node class variables.
//
//   init_nwasmclasses();                  // once, at start-up
//   tnode* q = tmoddivnode_impl->create(ctor_node_create{}, divn, a, b);
//   generate_node_code(q);                // q->location is LOC_REGISTER

#include <cstdint>

#include "codegen/nodes/ncgmat.h"
#include "nodes/nmat.h"

// Internal error: a remainder of a result type that is no 32- or 64-bit
// integer.
inline constexpr int32_t ie_wasmmat_remainder_kind = 2022062201;

class twasmmoddivnode : public tmoddivnode {
public:
  using tmoddivnode::tmoddivnode;
  tnode* create_blank() const override;
  // Both operands; the divisor's test for 0; under cs_check_overflow a
  // signed division then calls "zek_overflow" for the lowest value divided
  // by -1; then div_s (a negation for the divisor -1), div_u, rem_s or
  // rem_u into a new register.
  void generate_code() override;
};

class twasmshlshrnode : public tshlshrnode {
public:
  using tshlshrnode::tshlshrnode;
  tnode* create_blank() const override;
  // The count converted to the width of the shifted value, then shl or the
  // logical shr_u.
  void generate_code() override;
};

class twasmnotnode : public tcgnotnode {
public:
  using tcgnotnode::tcgnotnode;
  tnode* create_blank() const override;
  // OP_NOT of the boolean in a new register: eqz for Pascal booleans, the
  // all-ones value or 0 for C booleans.
  void generate_boolean_not() override;
};

class twasmunaryminusnode : public tcgunaryminusnode {
public:
  using tcgunaryminusnode::tcgunaryminusnode;
  tnode* create_blank() const override;
  // Under cs_check_overflow the lowest value of the type calls
  // "zek_overflow" before the negation.
  void generate_integer_negation() override;
  // f32.neg or f64.neg.
  void generate_float_negation() override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmmoddivnode, tmoddivnodeclass> twasmmoddivnode_class;
extern const TClassOf<twasmshlshrnode, tshlshrnodeclass> twasmshlshrnode_class;
extern const TClassOf<twasmnotnode, tnotnodeclass> twasmnotnode_class;
extern const TClassOf<twasmunaryminusnode, tunaryminusnodeclass> twasmunaryminusnode_class;

#endif
