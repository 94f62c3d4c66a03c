#ifndef ZEK_CODEGEN_NODES_NCGCNV_H
#define ZEK_CODEGEN_NODES_NCGCNV_H

// Code generation of type conversions and of the `as` operator.  The
// conversion node generates its operand (the boolean kinds generate it
// themselves) and reaches the emitting operation of its kind through the
// node's dispatch table; each operation leaves the converted value in the
// node's location, as a retyped view of the operand's location where the
// bits stay the same.  Integer to boolean and integer to real are left to
// the target's class.  init_ncgcnv puts these classes into the node class
// variables at start-up.
//
//   init_ncgcnv();                        // once, before any module
//   tnode* n = ttypeconvnode_impl->create(ctor_node_create{}, value, byte_def);
//   generate_node_code(n);                // n->location holds the Byte

#include <cstdint>

#include "nodes/ncnv.h"

// The runtime library's empty character: a nil string converted to a
// character pointer points here, never to nil.
inline constexpr const char* empty_char_symbol_name = "ZEK_EMPTYCHAR";

// Internal errors of conversions: kinds the type check always replaces;
// a boolean operand that was expected to jump or set flags and did not;
// real conversions between locations the code generator does not take;
// a string constant conversion of something else or to another type; a
// long string constant; a string-to-array conversion of a non-array; a
// pointer read as an array from another location; a character converted
// to a string other than a short string; routine-variable conversions of
// operands in the wrong location; an instance not in a register, memory
// or constant; an interface provided otherwise than by the instance
// itself; an interface no class up the chain implements.
inline constexpr int32_t ie_cgcnv_cstring_2_int = 200510013;
inline constexpr int32_t ie_cgcnv_cord_2_pointer = 47423985;
inline constexpr int32_t ie_cgcnv_char_2_char = 2007081202;
inline constexpr int32_t ie_cgcnv_bool_location = 2010081601;
inline constexpr int32_t ie_cgcnv_real_from_fpu = 2003012262;
inline constexpr int32_t ie_cgcnv_real_from_vector = 2003012261;
inline constexpr int32_t ie_cgcnv_real_location = 2002032215;
inline constexpr int32_t ie_cgcnv_cstring_operand = 200601131;
inline constexpr int32_t ie_cgcnv_cstring_target = 2014032802;
inline constexpr int32_t ie_cgcnv_longstring = 8888;
inline constexpr int32_t ie_cgcnv_string_2_chararray = 200108292;
inline constexpr int32_t ie_cgcnv_pointer_2_array = 2002032216;
inline constexpr int32_t ie_cgcnv_char_2_string = 4179;
inline constexpr int32_t ie_cgcnv_proc_not_in_memory = 2013031501;
inline constexpr int32_t ie_cgcnv_method_pointer_location = 2013031502;
inline constexpr int32_t ie_cgcnv_proc_to_method_not_in_memory = 2013031503;
inline constexpr int32_t ie_cgcnv_instance_location = 121120001;
inline constexpr int32_t ie_cgcnv_interface_entry_kind = 200802163;
inline constexpr int32_t ie_cgcnv_interface_not_implemented = 2002081301;

class tcgtypeconvnode : public ttypeconvnode {
public:
  using ttypeconvnode::ttypeconvnode;
  // The operand (unless the kind is a boolean one, whose operations
  // generate it), then the kind's operation; nothing more after an error
  // in the operand.
  void generate_code() override;
  tnode* create_blank() const override;

  // Range check of an implicit conversion, then the operand's location
  // read as the target: retyped in place where the bits allow, else made
  // a register of the target type.
  void emit_int_2_int() override;
  // Internal errors: these kinds never reach code generation.
  void emit_cstring_2_int() override;
  void emit_cord_2_pointer() override;
  void emit_char_2_char() override;
  // The address of the characters of a string constant; an empty managed
  // string constant gives the address of the empty character.
  void emit_cstring_2_pchar() override;
  // The operand's location, for a character-array source only.
  void emit_string_2_chararray() override;
  // The address of the array in a new register.
  void emit_array_2_pointer() override;
  // Memory at the pointer's value.
  void emit_pointer_2_array() override;
  // A short string of one character built in a temp.
  void emit_char_2_string() override;
  // Between float and vector registers and memory, by the expected kind.
  void emit_real_2_real() override;
  // A routine as a code address, a method pointer's code half, or a plain
  // routine widened to a method or nested-routine pointer in a temp.
  void emit_proc_2_procvar() override;
  // Two zero registers.
  void emit_nil_2_methodprocvar() override;
  // The operand's location with the target's size, or a register of the
  // target type.
  void emit_bool_2_int() override;
  // Jumps and flags stay; otherwise as bool_2_int or int_2_bool.
  void emit_bool_2_bool() override;
  // The string's characters; a nil string gives the empty character.
  void emit_ansistring_2_pchar() override;
  // The instance plus the interface's offset; nil stays nil.
  void emit_class_2_intf() override;
  void emit_elem_2_openarray() override;
  // The operand's location with the target's size; a value whose bits
  // change register class is reinterpreted through memory.
  void emit_nothing() override;
};

class tcgasnode : public tasnode {
public:
  using tasnode::tasnode;
  // The lowered call's code; its location is the node's.
  void generate_code() override;
  tnode* create_blank() const override;
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgtypeconvnode, ttypeconvnodeclass> tcgtypeconvnode_class;
extern const TClassOf<tcgasnode, tasnodeclass> tcgasnode_class;

// Stores the two classes in ttypeconvnode_impl and tasnode_impl.
void init_ncgcnv();

#endif
