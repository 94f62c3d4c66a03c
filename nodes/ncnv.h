#ifndef ZEK_NODES_NCNV_H
#define ZEK_NODES_NCNV_H

// Type conversions and the `is` and `as` operators.  The conversion node
// has its constructors with their hints, its stored form, its dump, the
// three tables over the conversion kinds and its type check choosing the
// kind (nodes/ncnv_check.cpp); the `is` and `as` nodes have their classes
// (nodes/ncnv_asis.cpp).  The per-kind checks and lowerings are stood in
// for by nodes/standins.cpp.

#include <cstdint>
#include <iosfwd>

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

// Internal error of the least type check: the routine-variable type a
// routine converts to is worked out by the type checker, not written yet.
inline constexpr int32_t ie_proc_to_procvar_type_missing = 2026121382;

struct ctor_node_create_proc_as_procvar {};

// ---------------------------------------------------------------------------
// Conversion node

// Internal errors of the conversion node.
inline constexpr int32_t ie_typeconv_without_target = 200103281;
inline constexpr int32_t ie_typeconv_first_pass_without_entry = 200312081;
// The per-kind lowerings come with the conversion's first pass, not written
// yet.
inline constexpr int32_t ie_typeconv_lowering_missing = 2026121460;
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
  tnode* try_simplify(bool for_inline) override;
  // The operand's expected location.
  tnode* first_pass() override;
  void mark_written() override;  // passed on to the operand
  // The inherited comparison and the same target type.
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
// The walker's visit of an `as` node: only its call, when it has one
// (answers false then, so that left and right are not visited).
bool walk_as_node_slots(tnode* as_node, tnode_walker& walker);

#endif
