#ifndef ZEK_WASM_NWASMCNV_H
#define ZEK_WASM_NWASMCNV_H

// The WebAssembly code of type conversions: integers to floats through
// the convert instructions (an operand narrower than 32 bits is widened
// to LongInt in the first pass), integers to booleans through a
// comparison with 0, a nil ansistring to the address of the runtime
// library's empty character and an instance to one of its interfaces,
// each with a structured `if` instead of a branch.  A WebAssembly
// reference (externref, funcref) converts only to a reference of its own
// kind: a cast to or from a number, a pointer, a Boolean or a class is
// refused (4054), as no instruction turns one into the other, and a
// routine cannot become a funcref (4142).
// The node class table (wasm/nwasmclasses.h) puts the class into the node
// class variable of the conversion nodes.
//
//   init_nwasmclasses();                  // once, at start-up
//   tnode* n = ttypeconvnode_impl->create(ctor_node_create{}, value, double_def);
//   generate_node_code(n);                // n->location is LOC_FPUREGISTER

#include <cstdint>

#include "codegen/nodes/ncgcnv.h"

// Internal errors: an integer converted to a float type other than Single
// and Double; an integer converted to a C boolean of another size.
inline constexpr int32_t ie_wasmcnv_int_2_real_target = 2021010501;
inline constexpr int32_t ie_wasmcnv_c_boolean_size = 2021100101;

class twasmtypeconvnode : public tcgtypeconvnode {
public:
  using tcgtypeconvnode::tcgtypeconvnode;
  tnode* create_blank() const override;

  // A WebAssembly reference converted to or from anything but a reference
  // of its own kind (nil aside) is refused: a routine made a funcref with
  // 4142, a cast or internal conversion with 4054; true then.  An implicit
  // conversion is left to the classification, which reports the mismatch.
  bool check_target_conversion() override;
  // An operand narrower than 4 bytes becomes a LongInt; the result is
  // expected in a float register.  No helper is called.
  tnode* lower_int_2_real() override;

  // f32/f64.convert_i32/i64_s/u by the target, the operand's width and
  // its signedness.
  void emit_int_2_real() override;
  // The operand compared with 0; 1 or the C boolean's all-ones value.
  void emit_int_2_bool() override;
  // The string pointer, or the address of "ZEK_EMPTYCHAR" when it is nil.
  void emit_ansistring_2_pchar() override;
  // The instance plus the interface's offset; nil stays nil.
  void emit_class_2_intf() override;
};

// The class objects of the classes of this unit.
extern const TClassOf<twasmtypeconvnode, ttypeconvnodeclass> twasmtypeconvnode_class;

#endif
