#ifndef ZEK_CODEGEN_NODES_NCGADD_H
#define ZEK_CODEGEN_NODES_NCGADD_H

// Code generation of the binary operators: addition, subtraction,
// multiplication, and/or/xor, the six comparisons and the operations on
// register-sized sets.  By the time code is generated the first pass has
// turned string operations, large sets and the multiplications a target
// cannot do into runtime calls, so every operand here fits a register.
// tcgaddnode chooses a family by the type of the left operand and gives
// the shared steps (generating and loading the operands, the result
// register, comparison conditions, the overflow-check decision); the
// families that need knowledge of the target (floats, comparisons,
// vectors) report the abstract-method error here and are the target's.
// init_ncgadd puts the class into the node class variable of the operator
// nodes at start-up.
//
//   init_ncgadd();                        // once, before any module
//   tnode* sum = taddnode_impl->create(ctor_node_create{}, addn, a, b);
//   generate_node_code(sum);              // sum->location is LOC_REGISTER

#include <cstdint>

#include "asmlists/cgbase.h"
#include "nodes/nadd.h"

// Internal errors of the operator nodes: an array operand that is neither
// a dynamic array nor an enabled vector type; a set larger than 4 bytes;
// a set operand of a large set; a string operation; a boolean operation,
// a set operation or an ordinal operation of another kind; a set
// difference of operands of different sizes; a set plus element of
// another kind or with a range; a 64-bit multiplication; a 64-bit
// operation or subtraction of another kind; the comparison condition of a
// kind that is no comparison (unsigned, signed).
inline constexpr int32_t ie_cgadd_array_operand = 200306016;
inline constexpr int32_t ie_cgadd_set_too_large = 200109041;
inline constexpr int32_t ie_cgadd_large_set_operand = 200203302;
inline constexpr int32_t ie_cgadd_string_operation = 2002072402;
inline constexpr int32_t ie_cgadd_boolean_kind = 200203247;
inline constexpr int32_t ie_cgadd_set_kind = 2002072701;
inline constexpr int32_t ie_cgadd_set_difference_sizes = 2010123001;
inline constexpr int32_t ie_cgadd_set_element_kind = 20080302;
inline constexpr int32_t ie_cgadd_set_element_range = 20080303;
inline constexpr int32_t ie_cgadd_ordinal_kind = 2013120104;
inline constexpr int32_t ie_cgadd_64bit_multiplication = 200109051;
inline constexpr int32_t ie_cgadd_64bit_kind = 2002072705;
inline constexpr int32_t ie_cgadd_64bit_subtraction_kind = 2002072803;
inline constexpr int32_t ie_cgadd_unsigned_condition = 2011010412;
inline constexpr int32_t ie_cgadd_signed_condition = 2011010403;

class tcgaddnode : public taddnode {
public:
  using taddnode::taddnode;

  // By the kind of the left operand's type: dynamic arrays, pointers,
  // enumerations, classes and integers as ordinals, two booleans as
  // booleans, strings, register-sized sets, floats and vectors to their
  // own families.
  void generate_code() override;
  tnode* create_blank() const override;

  // Both operands generated, an ordinal constant moved to the right; an
  // operand in jumps or flags becomes a register of the result type.
  virtual void generate_operands();
  // Each operand into a register of its own type, except a register and,
  // with `allow_constant`, a constant or register variable (not both
  // constants); a constant still on the left is swapped to the right with
  // `allow_swap`, else loaded.
  virtual void load_operands_to_registers(bool allow_swap, bool allow_constant);
  // Internal error 2002072402: the first pass lowers string operations.
  virtual void generate_string_operation();
  virtual void generate_float_arithmetic();  // the target's
  // and, or and xor of booleans: short-circuit jumps for and/or unless
  // full evaluation is on (anf_short_bool always short-circuits), else
  // the operation on registers.
  virtual void generate_boolean_operation();
  // Union, difference, intersection and symmetric difference of small
  // sets as or, and-not, and and xor.
  virtual void generate_set_operation();
  // A small set plus one element: the set or'ed with the element's bit.
  virtual void generate_set_element_include();
  virtual void generate_vector_operation();  // the target's
  // 64-bit arithmetic for a target without 64-bit registers; nothing in
  // the generic dispatch selects it.
  virtual void generate_64bit_arithmetic();
  // Integer and pointer arithmetic and logic, with the overflow check of
  // addition, subtraction and multiplication under cs_check_overflow.
  virtual void generate_ordinal_arithmetic();
  virtual void generate_float_comparison();  // the target's
  // The ordinal comparison.
  virtual void generate_boolean_comparison();
  virtual void generate_set_comparison();      // the target's
  virtual void generate_64bit_comparison();    // the target's
  virtual void generate_ordinal_comparison();  // the target's

  // location := a new register of the result type.
  void result_in_new_register();
  // The condition of the comparison kind; internal error 2011010412
  // (unsigned) or 2011010403 (signed) for any other kind.
  TOpCmp comparison_condition(bool is_unsigned) const;
  // cs_check_overflow in the local switches, no pointer operand and not
  // made by the compiler (nf_internal).
  bool needs_overflow_check() const;
  // Comparison kinds to the family's comparison, the rest to its
  // arithmetic.
  void dispatch_ordinal_operation();
  void dispatch_boolean_operation();
  void dispatch_float_operation();
  // A large-set operand is internal error 200203302; a set element
  // operand goes to generate_set_element_include.
  void dispatch_set_operation();
  // The same for 64-bit operations; a target may call it.
  void dispatch_64bit_operation();
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgaddnode, taddnodeclass> tcgaddnode_class;

// Stores tcgaddnode in taddnode_impl.
void init_ncgadd();

#endif
