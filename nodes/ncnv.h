#ifndef ZEK_NODES_NCNV_H
#define ZEK_NODES_NCNV_H

// Type conversions and the `is` and `as` operators.  The conversion node
// has its constructors with their hints, its stored form, its dump, the
// three tables over the conversion kinds, its type check choosing the kind
// (ncnv_check.cpp), the per-kind checks (ncnv_string.cpp, ncnv_kinds.cpp,
// ncnv_proc.cpp), its folding (ncnv_fold.cpp) and its first pass with the
// per-kind lowerings (ncnv_pass.cpp); the `is` and `as` nodes have their
// classes (ncnv_asis.cpp).

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>

#include "base/constexp.h"
#include "nodes/node.h"
#include "symbols/symsym.h"  // tconverttype

class tdef;
class tnode_walker;
class tprocdef;

enum ttypeconvnodeflag : uint8_t {
  tcnf_proc_2_procvar_2_voidpointer,
  tcnf_proc_2_procvar_get_offset_only,
};
using ttypeconvnodeflags = tenumset<ttypeconvnodeflag, 8>;

struct ctor_node_create_proc_as_procvar {};

// ---------------------------------------------------------------------------
// Conversion node

// Internal errors of the conversion node.
inline constexpr int32_t ie_typeconv_without_target = 200103281;
inline constexpr int32_t ie_typeconv_first_pass_without_entry = 200312081;
// Kinds whose type check always replaces the node reaching the first pass.
inline constexpr int32_t ie_typeconv_cchar_2_pchar_left = 200104021;
inline constexpr int32_t ie_typeconv_cstring_2_int_left = 200510014;
inline constexpr int32_t ie_typeconv_arrayconstructor_2_set_left = 200104022;
inline constexpr int32_t ie_typeconv_cord_2_pointer_left = 200104043;
// A character conversion other than AnsiChar to WideChar or back.
inline constexpr int32_t ie_typeconv_char_pair = 2007081201;
// A class-to-interface conversion: no class up the chain implements the
// interface; delegation to a field or getter for a target that is no COM
// or CORBA interface (a class target, or another, for a getter); the
// delegating property or getter routine is missing.
inline constexpr int32_t ie_typeconv_interface_entry_missing = 200802164;
inline constexpr int32_t ie_typeconv_field_interface_kind = 200802213;
inline constexpr int32_t ie_typeconv_getter_to_class = 200802211;
inline constexpr int32_t ie_typeconv_getter_interface_kind = 200802231;
inline constexpr int32_t ie_typeconv_interface_getter_missing = 2026121700;
// A conversion kind out of range (read from a unit file, or passed in).
inline constexpr int32_t ie_typeconv_kind_range = 2026121461;

class ttypeconvnode : public tunarynode {
public:
  // An implicit conversion of the operand to the definition (internal
  // error 200103281 for a nil definition).  Every constructor hints at a
  // real division converted to an ordinal (4015) and at an ordinal
  // addition, subtraction or multiplication converted to a wider ordinal
  // (4079, 4080, 4081).
  ttypeconvnode(ctor_node_create, tnode* operand, tdef* def);
  // Marked nf_explicit.
  ttypeconvnode(ctor_node_create_explicit, tnode* operand, tdef* def);
  // Marked nf_explicit and nf_internal.
  ttypeconvnode(ctor_node_create_internal, tnode* operand, tdef* def);
  // A routine converted to a routine variable: the void type as target and
  // tc_proc_2_procvar; the type check works out the routine-variable type.
  ttypeconvnode(ctor_node_create_proc_as_procvar, tnode* routine);
  // The unary part, the target's reference, convtype, convnodeflags.
  ttypeconvnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttypeconvnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // Chooses the conversion kind: drops a conversion that changes nothing,
  // calls a user conversion operator, applies the rules of explicit casts
  // (4054, 4039, 4040, the checked class cast under cs_check_object) or
  // reports 4001, hints at ordinal/pointer casts (4055, 4056), then folds
  // and runs the kind's own check.  The node keeps the target type.
  tnode* check_types() override;
  // Folds a conversion of a constant into a constant of the target type,
  // drops integer conversions that do nothing without overflow and range
  // checks, and computes a 64-bit expression narrowed at once in 32 bits.
  // `for_inline` is true when the first pass or the tree simplifier asks:
  // an explicit cast of an ordinal constant then folds without a message.
  tnode* try_simplify(bool for_inline) override;
  // Warning 4082 for a pointer made a signed ordinal; the operand's first
  // pass; then the kind's lowering.
  tnode* first_pass() override;
  // Passed on to the operand, except by a pointer read as an array.
  void mark_written() override;
  // The inherited comparison, the same kind and flags and equal targets.
  bool fields_equal(const tnode* other) const override;
  // Copies convtype, convnodeflags, totypedef and assignment_side.
  tnode* clone() const override;
  // The inherited line, then totypedef, convtype, assignment_side and
  // convnodeflags.
  void dump_info(std::ostream& out) const override;
  tnode* create_blank() const override;

  // Target hooks: false here, and false on this target.
  virtual bool check_target_conversion();
  virtual bool allow_target_explicit_cast();
  static bool needs_conversion_for_equal_types(const tdef* from, const tdef* to);

  // Steps of the type check: the call of a user conversion operator;
  // incompatible types (true: the check ends with `replacement`); a routine
  // written without arguments as a routine value; the checked class cast;
  // the common tail.
  tnode* call_conversion_operator(tprocdef* operator_def);
  bool check_incompatible(tnode*& replacement);
  tnode* routine_as_value(bool invokable_target);
  tnode* checked_class_cast();
  tnode* check_common_tail();

  // The kind's type check through the type-check table: nil for a kind
  // without one, else what the kind's (virtual) check answers.
  tnode* check_by_kind(tconverttype kind);
  // The kind's lowering through the first-pass table (internal error
  // 200312081 for a kind without one).
  tnode* first_pass_by_kind(tconverttype kind);
  // The kind's code-generation entry.
  void generate_by_kind(tconverttype kind);

  // The per-kind type checks.
  virtual tnode* check_int_2_int();
  virtual tnode* check_cord_2_pointer();
  virtual tnode* check_chararray_2_string();
  virtual tnode* check_string_2_chararray();
  virtual tnode* check_string_2_string();
  virtual tnode* check_char_2_string();
  virtual tnode* check_char_2_chararray();
  virtual tnode* check_int_2_real();
  virtual tnode* check_real_2_real();
  virtual tnode* check_real_2_currency();
  virtual tnode* check_cchar_2_pchar();
  virtual tnode* check_cstring_2_pchar();
  virtual tnode* check_cstring_2_int();
  virtual tnode* check_char_2_char();
  virtual tnode* check_arrayconstructor_2_set();
  virtual tnode* check_set_to_set();
  virtual tnode* check_pchar_2_string();
  virtual tnode* check_intf_2_string();
  virtual tnode* check_intf_2_guid();
  virtual tnode* check_dynarray_2_openarray();
  virtual tnode* check_pwchar_2_string();
  virtual tnode* check_variant_2_dynarray();
  virtual tnode* check_dynarray_2_variant();
  virtual tnode* check_variant_2_enum();
  virtual tnode* check_enum_2_variant();
  virtual tnode* check_proc_2_procvar();
  virtual tnode* check_variant_2_interface();
  virtual tnode* check_interface_2_variant();
  virtual tnode* check_array_2_dynarray();
  virtual tnode* check_elem_2_openarray();
  virtual tnode* check_arrayconstructor_2_dynarray();
  virtual tnode* check_arrayconstructor_2_array();
  virtual tnode* check_anonproc_2_funcref();
  virtual tnode* check_procvar_2_funcref();
  // The per-kind lowerings.
  virtual tnode* lower_int_2_int();
  virtual tnode* lower_cstring_2_pchar();
  virtual tnode* lower_cstring_2_int();
  virtual tnode* lower_string_2_chararray();
  virtual tnode* lower_char_2_string();
  virtual tnode* lower_char_2_chararray();
  virtual tnode* lower_nothing();
  virtual tnode* lower_array_2_pointer();
  virtual tnode* lower_int_2_real();
  virtual tnode* lower_real_2_real();
  virtual tnode* lower_pointer_2_array();
  virtual tnode* lower_cchar_2_pchar();
  virtual tnode* lower_bool_2_int();
  virtual tnode* lower_int_2_bool();
  virtual tnode* lower_bool_2_bool();
  virtual tnode* lower_proc_2_procvar();
  virtual tnode* lower_nil_2_methodprocvar();
  virtual tnode* lower_set_to_set();
  virtual tnode* lower_cord_2_pointer();
  virtual tnode* lower_ansistring_2_pchar();
  virtual tnode* lower_arrayconstructor_2_set();
  virtual tnode* lower_class_2_intf();
  virtual tnode* lower_char_2_char();
  virtual tnode* lower_string_2_string();
  // The code-generation entries: each calls the emitting operation of the
  // same suffix.
  virtual void generate_int_2_int();
  virtual void generate_unmapped_1();
  virtual void generate_cstring_2_pchar();
  virtual void generate_cstring_2_int();
  virtual void generate_string_2_chararray();
  virtual void generate_array_2_pointer();
  virtual void generate_pointer_2_array();
  virtual void generate_unmapped_2();
  virtual void generate_char_2_string();
  virtual void generate_int_2_real();
  virtual void generate_real_2_real();
  virtual void generate_cord_2_pointer();
  virtual void generate_proc_2_procvar();
  virtual void generate_nil_2_methodprocvar();
  virtual void generate_bool_2_int();
  virtual void generate_int_2_bool();
  virtual void generate_bool_2_bool();
  virtual void generate_unmapped_3();
  virtual void generate_ansistring_2_pchar();
  virtual void generate_class_2_intf();
  virtual void generate_char_2_char();
  virtual void generate_elem_2_openarray();
  virtual void generate_nothing();
  // The emitting operations, implemented by the code generator's class.
  virtual void emit_int_2_int();
  virtual void emit_unmapped_1();
  virtual void emit_cstring_2_pchar();
  virtual void emit_cstring_2_int();
  virtual void emit_string_2_chararray();
  virtual void emit_array_2_pointer();
  virtual void emit_pointer_2_array();
  virtual void emit_unmapped_2();
  virtual void emit_char_2_string();
  virtual void emit_int_2_real();
  virtual void emit_real_2_real();
  virtual void emit_cord_2_pointer();
  virtual void emit_proc_2_procvar();
  virtual void emit_nil_2_methodprocvar();
  virtual void emit_bool_2_int();
  virtual void emit_int_2_bool();
  virtual void emit_bool_2_bool();
  virtual void emit_unmapped_3();
  virtual void emit_ansistring_2_pchar();
  virtual void emit_class_2_intf();
  virtual void emit_char_2_char();
  virtual void emit_elem_2_openarray();
  virtual void emit_nothing();

  tdef* totypedef = nullptr;
  tderef totypedef_deref;
  tconverttype convtype = tc_none;
  ttypeconvnodeflags convnodeflags;
  bool warn_pointer_to_signed = false;  // not stored, not copied
  bool assignment_side = false;         // not stored
};

// Internal errors of the string and character conversions: an array
// target with an inverted range, an operand of a string-to-array conversion
// that is no string, an AnsiChar/WideChar constant conversion between
// other types, a string-constant-to-integer conversion of a non-constant.
inline constexpr int32_t ie_string_to_chararray_range = 2005010502;
inline constexpr int32_t ie_string_to_chararray_operand = 2026121620;
inline constexpr int32_t ie_char_to_char_types = 200105131;
inline constexpr int32_t ie_cstring_to_int_operand = 200510012;

// A block whose value is a new temp of `def` filled by the runtime helper
// `helper`: the temp (persistent, not in a register) is made, the helper is
// called with a reference to it as first argument followed by `arguments`
// (in source order, taken over), the temp is released to a normal one, and
// a reference to it ends the block.
tnode* create_helper_result_block(tdef* def, const std::string& helper,
                                  std::initializer_list<tnode*> arguments);

// Internal errors of the per-kind checks of numbers, pointer constants,
// sets, arrays and interfaces: a target or operand of the wrong kind, and
// malformed array constructors.
inline constexpr int32_t ie_real_to_currency_target = 200304221;
inline constexpr int32_t ie_cord_to_pointer_operand = 200104023;
inline constexpr int32_t ie_arrayconstructor_to_set_operand = 5546;
inline constexpr int32_t ie_arrayconstructor_to_dynarray_target = 2017050102;
inline constexpr int32_t ie_dynarray_constructor_range = 2016021902;
inline constexpr int32_t ie_dynarray_constructor_no_element = 2017050103;
inline constexpr int32_t ie_dynarray_constructor_continuation = 2016021903;
inline constexpr int32_t ie_array_constructor_range = 2020041402;
inline constexpr int32_t ie_array_constructor_no_element = 2020041403;
inline constexpr int32_t ie_array_constructor_continuation = 2020041404;
inline constexpr int32_t ie_interface_without_name = 2013112913;
inline constexpr int32_t ie_interface_without_guid = 2013112914;

// The name of a conversion kind (tc_int_2_int, ...).
const char* convert_type_name(tconverttype kind);

using ttypeconvnodeclass = tnodeclass_of<
    ttypeconvnode, tnodeclass, TClassCtor<ctor_node_create, ttypeconvnode, tnode*, tdef*>,
    TClassCtor<ctor_node_create_explicit, ttypeconvnode, tnode*, tdef*>,
    TClassCtor<ctor_node_create_internal, ttypeconvnode, tnode*, tdef*>,
    TClassCtor<ctor_node_create_proc_as_procvar, ttypeconvnode, tnode*>>;
extern const ttypeconvnodeclass* ttypeconvnode_impl;

// Enters the conversion node class in the node class table.
void register_ncnv_node_classes();

// ---------------------------------------------------------------------------
// The `is` and `as` operators

// Common base: left is the instance (a class instance or an interface
// value), right the type (a class-reference value or an interface type).
class tasisnode : public tbinarynode {
public:
  tasisnode(ctor_node_create, tnodetype kind, tnode* instance, tnode* type);
  tasisnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tasisnode(ctor_node_blank);

  // Keeps the node; the operand checks come with the operators' type check.
  tnode* check_types() override;
  // Whether the target has checked the operand types already: false here.
  virtual bool target_checks_types();
};

class tisnode : public tasisnode {
public:
  tisnode(ctor_node_create, tnode* instance, tnode* type);
  // Marked nf_internal.
  tisnode(ctor_node_create_internal, tnode* instance, tnode* type);
  tisnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tisnode(ctor_node_blank);

  // Keeps the node until the operator's lowering is written.
  tnode* first_pass() override;
  // An `is` node never reaches code generation: nothing.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tasnode : public tasisnode {
public:
  tasnode(ctor_node_create, tnode* instance, tnode* type);
  // Marked nf_internal.
  tasnode(ctor_node_create_internal, tnode* instance, tnode* type);
  // The binary part, then the lowered call (or an empty node).
  tasnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tasnode(ctor_node_blank);
  ~tasnode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // The node stays; its code is that of the lowered call.
  tnode* first_pass() override;
  // The binary-node fields and equal lowered calls.
  bool fields_equal(const tnode* other) const override;
  // Copies the lowered call with it.
  tnode* clone() const override;
  // The inherited data, then the lowered call.
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  tnode* lowered_call = nullptr;  // owned; built by the first pass
};

using tisnodeclass =
    tnodeclass_of<tisnode, tnodeclass, TClassCtor<ctor_node_create, tisnode, tnode*, tnode*>,
                  TClassCtor<ctor_node_create_internal, tisnode, tnode*, tnode*>>;
extern const tisnodeclass* tisnode_impl;
using tasnodeclass =
    tnodeclass_of<tasnode, tnodeclass, TClassCtor<ctor_node_create, tasnode, tnode*, tnode*>,
                  TClassCtor<ctor_node_create_internal, tasnode, tnode*, tnode*>>;
extern const tasnodeclass* tasnode_impl;

// Enters the `is` and `as` node classes in the node class table.
void register_ncnv_asis_node_classes();

// How a conversion came about: as the language converts by itself, as a
// cast the user wrote, or as a cast the compiler makes for itself.
enum tconversionmode : uint8_t { cm_implicit, cm_explicit, cm_internal };

// Replaces the expression in the slot by a type-checked conversion to the
// definition, made by the mode's constructor, when it does not have that
// type already; an expression of an equal type only takes the definition
// as its type (a string constant keeps its own when RawByteString is asked
// for).  An expression whose type check fails is left as it is.
// The currency value of an integer constant (scaled by 10000); error
// 4109 when it leaves the currency range.
Tconstexprint scale_constant_to_currency(Tconstexprint value);
// Error 4109 when the real constant, read as a currency value, leaves the
// currency range.
class trealconstnode;
void check_real_constant_fits_currency(const trealconstnode* constant);

void insert_type_conversion(tnode*& node, tdef* def, tconversionmode mode);
void insert_implicit_conversion(tnode*& node, tdef* def);
void insert_explicit_conversion(tnode*& node, tdef* def);
void insert_internal_conversion(tnode*& node, tdef* def);

// Internal errors of the set constructor and of the ordinal-only check.
inline constexpr int32_t ie_set_from_non_array_constructor = 200205105;
inline constexpr int32_t ie_ordinal_check_without_constructor = 2015050401;
inline constexpr int32_t ie_ordinal_check_empty_with_rest = 2015050103;

// The set expression of a bracketed array constructor: one set constant
// holding the constant elements, under a left-deep chain of `addn` nodes
// adding one set-element node per other element or range; type-checked.
// The elements are moved out of the constructor; with `free_constructor`
// its emptied nodes are freed, else they stay linked for the caller to free.  Reports 4007, 4021, 4125, 3074 and 4001 per
// element and skips it; an element whose type check fails ends the walk.
tnode* set_from_array_constructor(tnode* constructor, bool free_constructor);
// The slot's array constructor becomes its set expression.
void replace_array_constructor_by_set(tnode*& node);
// Whether every element of the constructor can be a set element.
bool array_constructor_is_ordinal_only(const tnode* constructor);
// Converts, in place, an argument of a C variable argument list
// (`c_varargs`) or an "array of const" element to a type that can be
// passed that way (error 4024 for one that cannot, warning 4059 for a
// real constant to C varargs), and type-checks it.
void convert_varargs_elements(tnode*& node, bool c_varargs);

// A routine-to-routine-variable conversion checked against one routine
// variable type, made again for another: a plain routine variable type
// retargeted to a nested one (with nested routine variables on and
// Turbo-style routine variables off), or a class method's method pointer
// retargeted to another method pointer (its load gets the class table of
// the method's object type as base).  True when the slot now holds a new,
// type-checked conversion to the target; else the slot is unchanged.
bool retarget_routine_to_nested_procvar(tnode*& node, tdef* def);
bool retarget_class_method_to_method_pointer(tnode*& node, tdef* def);
// Narrowing a 64-bit integer expression to 32 bits.  The leaf kinds are
// the ordinal kinds a value may have to be taken as it is.
using tordtypeset = tenumset<tordtype, customint + 1>;
// Whether the expression only combines values of the leaf kinds, implicit
// widenings of them and constants within low .. high, by operations whose
// low 32 bits do not depend on the high bits of their operands; a div or
// mod only when every examined node has the same signedness, and never by
// a constant -1.  got_signed tells whether a signed value, a negative
// constant, a subtraction or a negation was met.  The tree is not changed.
bool can_narrow_64bit_expression(const tnode* expression, bool& got_signed,
                                 const tordtypeset& leaf_kinds, Tconstexprint low,
                                 Tconstexprint high);
// Rewrites the operator expression in the slot to compute in the signed or
// (with force_unsigned, or for an unsigned node) the unsigned type; leaves
// and the divisions below the top are converted to `target`.  A signed div
// or mod at the top whose operands do not both fit the signed type becomes
// a type-checked block that computes the case of the divisor -1 at full
// width.
void narrow_64bit_expression(int32_t depth, tnode*& n, tdef* target, bool force_unsigned,
                             tdef* signed_type, tdef* unsigned_type);

// The walker's visit of an `as` node: only its call, when it has one
// (answers false then, so that left and right are not visited).
bool walk_as_node_slots(tnode* as_node, tnode_walker& walker);

// An internal conversion of the value to the type (no checks of its own).
inline tnode* internal_conversion(tnode* value, tdef* def) {
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, value, def);
}

#endif
