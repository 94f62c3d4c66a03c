#ifndef ZEK_WASM_NWASMADD_H
#define ZEK_WASM_NWASMADD_H

// The WebAssembly code of the binary operators.  WebAssembly has no flags
// and no jumps to arbitrary places, so every comparison and every boolean
// operation leaves its value in a register: the operands are pushed, one
// instruction combines them and the result is popped into a new register.
// Short-circuit `and` and `or` evaluate their right operand inside an
// `if` with one result.  Integer arithmetic, 64-bit values included, is
// the generic ordinal code.  The node class table (wasm/nwasmclasses.h)
// puts the class into the node class variable of the operator nodes.
//
//   init_nwasmclasses();                  // once, at start-up
//   tnode* lt = taddnode_impl->create(ctor_node_create{}, ltn, a, b);
//   generate_node_code(lt);               // lt->location is LOC_REGISTER

#include <cstdint>

#include "codegen/nodes/ncgadd.h"

// Internal errors: a float operation or comparison of another kind; a
// small-set comparison of another kind.
inline constexpr int32_t ie_wasmadd_float_kind = 2011010402;
inline constexpr int32_t ie_wasmadd_set_comparison_kind = 2021060103;

class twasmaddnode : public tcgaddnode {
public:
  using tcgaddnode::tcgaddnode;
  tnode* create_blank() const override;

  // The inherited check; an operator built into the language with a
  // WebAssembly reference operand is error 3284, as no instruction
  // compares or computes references: only the test against nil (= and
  // <>) is allowed, and an operator routine declared for the operands.
  tnode* check_types() override;
  // The inherited pass; a result expected in jumps or flags is expected
  // in a register instead.
  tnode* first_pass() override;

  void generate_operands() override;
  // + - * / of Single and Double: the f32 or f64 instruction; a
  // subtraction or division whose operands were exchanged is computed in
  // the source's order again.
  void generate_float_arithmetic() override;
  // Short-circuit and/or as an `if` with one result (i64 for 64-bit
  // booleans, whose condition is x <> 0); every other boolean operation
  // is the inherited one.
  void generate_boolean_operation() override;
  // The ordinal operation: 64-bit values have 64-bit instructions here.
  void generate_64bit_arithmetic() override;
  void generate_float_comparison() override;
  void generate_boolean_comparison() override;
  // Subset tests as (right and left) = left; equality as integers.
  void generate_set_comparison() override;
  void generate_64bit_comparison() override;
  void generate_ordinal_comparison() override;

  // The integer comparison of the operands, unsigned or signed, mirrored
  // when they were exchanged, into a new register.
  void generate_integer_comparison(bool is_unsigned);
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmaddnode, taddnodeclass> twasmaddnode_class;

#endif
