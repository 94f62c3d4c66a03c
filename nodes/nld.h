#ifndef ZEK_NODES_NLD_H
#define ZEK_NODES_NLD_H

// Loads, assignments, array constructors, and the type and type-information
// nodes.

#include <cstdint>
#include <iosfwd>

#include "nodes/node.h"
#include "symbols/symconst.h"

class tdef;
class tprocdef;
class tsym;
class ttypesym;
class TSymtable;

// ---------------------------------------------------------------------------
// Load: the use of a named entity.  left is the expression the symbol is
// reached through (a method pointer or a parent frame), or nil.

enum tloadnodeflag : uint8_t {
  loadnf_is_self,
  loadnf_load_addr,  // yields the symbol's address, typed as a pointer to its type
  loadnf_inherited,
  loadnf_isinternal_ignoreconst,
  loadnf_only_uninitialized_hint,
};
using tloadnodeflags = tenumset<tloadnodeflag, 8>;

// Internal errors of the load node.
inline constexpr int32_t ie_load_without_symbol = 200108121;
inline constexpr int32_t ie_procedure_load_without_symbol = 200108122;
inline constexpr int32_t ie_load_of_overlaying_absolute = 2020122601;
// Copying the load of a label whose label node has no label symbol.
inline constexpr int32_t ie_copied_label_without_symbol = 2019091301;
inline constexpr int32_t ie_load_base_is_type = 200301042;
inline constexpr int32_t ie_load_constant_kind = 22799;
inline constexpr int32_t ie_load_parent_frame_base_set = 200309289;
inline constexpr int32_t ie_load_check_symbol_kind = 200104141;
inline constexpr int32_t ie_load_pass_symbol_kind = 200104143;
inline constexpr int32_t ie_load_parent_frame_not_anonymous = 2010072201;

struct ctor_node_create_procedure_load {};

class tloadnode : public tunarynode {
public:
  // Internal error 200108121 for a nil symbol.
  tloadnode(ctor_node_create, tsym* sym, TSymtable* table);
  // Internal error 200108122 for a nil symbol.
  tloadnode(ctor_node_create_procedure_load, tsym* sym, tprocdef* def, TSymtable* table);
  // The unary part, symbol, procdef, loadnodeflags; symtable becomes the
  // symbol's owner when the references are resolved.
  tloadnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tloadnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* check_types() override;
  tnode* first_pass() override;
  void mark_written() override;  // nf_write
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  // Nil; no class answers otherwise.
  virtual tnode* reserved_query();
  // A parameter reached through its address.
  virtual bool is_by_reference_param_load() const;
  // A class method (not static) loaded through its class or an instance:
  // the routine value is a method pointer whose Self is the class.
  bool loads_class_method_pointer() const;

  // left := node; internal error 200301042 for a type node.
  void set_base_expression(tnode* node);
  // The routine chosen by overload resolution (and the first pass).
  void choose_procdef(tprocdef* def, bool keep_left);

  tprocdef* procdef = nullptr;
  tderef procdef_ref;
  tloadnodeflags loadnodeflags;
  tsym* symbol = nullptr;
  tderef symbol_ref;
  TSymtable* symtable = nullptr;
};

using tloadnodeclass = tnodeclass_of<
    tloadnode, tnodeclass, TClassCtor<ctor_node_create, tloadnode, tsym*, TSymtable*>,
    TClassCtor<ctor_node_create_procedure_load, tloadnode, tsym*, tprocdef*, TSymtable*>>;
extern const tloadnodeclass* tloadnode_impl;

// A load of the symbol from its own table; for nil error 3203 and an
// error node.
tnode* create_symbol_load(tsym* sym);

// The base expression of the routine value made from a call of `def`
// through `methodpointer` (which stays the caller's): a copy of the
// instance expression; for a type, the class reference when `def` is a
// class method that takes its class as Self, else nil; nil without one.
tnode* routine_value_base(const tnode* methodpointer, const tprocdef* def);

// ---------------------------------------------------------------------------
// Type node: a type name inside an expression.  It type-checks to its type
// and may only stay where type_allowed was set.

class ttypenode : public tnode {
public:
  // type_sym := the definition's type symbol; both permissions false.
  ttypenode(ctor_node_create, tdef* def);
  // The common part, type_def, type_sym, type_allowed, helper_allowed.
  ttypenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttypenode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // type_def; error 3203 for the error type.
  tnode* check_types() override;
  // LOC_VOID; error 3046 unless type_allowed, error 3277 for a helper type
  // unless helper_allowed.
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  bool type_allowed = false;
  bool helper_allowed = false;
  tdef* type_def = nullptr;
  tderef type_def_ref;
  tsym* type_sym = nullptr;  // nil for a type without a name
  tderef type_sym_ref;
};

using ttypenodeclass =
    tnodeclass_of<ttypenode, tnodeclass, TClassCtor<ctor_node_create, ttypenode, tdef*>>;
extern const ttypenodeclass* ttypenode_impl;

// ---------------------------------------------------------------------------
// Type-information node: the address of a type's information table.

enum Trttidatatype : uint8_t {
  rdt_normal,
  rdt_ord2str,  // table from ordinal values to names
  rdt_str2ord,  // table from names to ordinal values
};

class trttinode : public tnode {
public:
  trttinode(ctor_node_create, tdef* def, trttitype table, Trttidatatype data_type);
  // The common part, rtti_def, rtti_type, rtti_data_type.
  trttinode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit trttinode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* check_types() override;  // the untyped Pointer
  tnode* first_pass() override;   // LOC_CREFERENCE
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  trttitype rtti_type = fullrtti;
  tdef* rtti_def = nullptr;
  tderef rtti_def_ref;
  Trttidatatype rtti_data_type = rdt_normal;
};

using trttinodeclass = tnodeclass_of<
    trttinode, tnodeclass, TClassCtor<ctor_node_create, trttinode, tdef*, trttitype, Trttidatatype>>;
extern const trttinodeclass* trttinode_impl;

// ---------------------------------------------------------------------------
// Assignment: left is the target, right the value.

enum TAssignmentNodeFlag : uint8_t {
  anf_assign_done_in_right,  // the value's lowering already stored into the target
};
using TAssignmentNodeFlags = tenumset<TAssignmentNodeFlag, 8>;

// The operator of a compound assignment; one stored byte.
enum tassigntype : uint8_t { at_normal, at_plus, at_minus, at_star, at_slash };

// Internal error: a managed value that ends in an empty statement list.
inline constexpr int32_t ie_assignment_value_without_statement = 2024111101;

class tassignmentnode : public tbinarynode {
public:
  // Empty flags, at_normal; a conversion as value no longer stands on the
  // written side.
  tassignmentnode(ctor_node_create, tnode* target, tnode* value);
  // Also marked nf_internal: no size warning, compiler-made conversions.
  tassignmentnode(ctor_node_create_internal, tnode* target, tnode* value);
  // The binary part, assignmentnodeflags, assigntype.
  tassignmentnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tassignmentnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  // Converts the value to the target's type and reports assignment errors.
  tnode* check_types() override;
  // Managed targets become calls of runtime helpers.
  tnode* first_pass() override;
  // Folds a real constant into the target's real type.
  tnode* try_simplify(bool for_inline) override;
  // The inherited comparison and the same assigntype.
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  // The value's type is the 8-bit char type or a string type.
  virtual bool right_is_char_or_string() const;

  TAssignmentNodeFlags assignmentnodeflags;
  tassigntype assigntype = at_normal;
};

using tassignmentnodeclass = tnodeclass_of<
    tassignmentnode, tnodeclass, TClassCtor<ctor_node_create, tassignmentnode, tnode*, tnode*>,
    TClassCtor<ctor_node_create_internal, tassignmentnode, tnode*, tnode*>>;
extern const tassignmentnodeclass* tassignmentnode_impl;

// ---------------------------------------------------------------------------
// Array constructors: a chain of nodes, one per element.

// A range a..b inside a constructor; it must become a set before lowering.
class tarrayconstructorrangenode : public tbinarynode {
public:
  tarrayconstructorrangenode(ctor_node_create, tnode* low, tnode* high);
  tarrayconstructorrangenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tarrayconstructorrangenode(ctor_node_blank);

  tnode* check_types() override;  // the low bound's type
  tnode* first_pass() override;   // error 3203
  tnode* create_blank() const override;
};

using tarrayconstructorrangenodeclass = tnodeclass_of<
    tarrayconstructorrangenode, tnodeclass,
    TClassCtor<ctor_node_create, tarrayconstructorrangenode, tnode*, tnode*>>;
extern const tarrayconstructorrangenodeclass* tarrayconstructorrangenode_impl;

// The flags of the first node govern the chain.
enum TArrayConstructorNodeFlag : uint8_t {
  acnf_allow_array_constructor,  // the context takes an array constructor
  acnf_forcevaria,               // treat as array of const
  acnf_novariaallowed,           // elements of other types make it variant
};
using TArrayConstructorNodeFlags = tenumset<TArrayConstructorNodeFlag, 8>;

// left is the element (nil only in []), right the next node of the chain.
class tarrayconstructornode : public tbinarynode {
public:
  tarrayconstructornode(ctor_node_create, tnode* element, tnode* rest);
  // The binary part, then the flags as one byte.
  tarrayconstructornode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tarrayconstructornode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  // A set constructor unless an array constructor is allowed and no element
  // is a range; else an array [0..count-1] of the elements' common type.
  tnode* check_types() override;
  tnode* first_pass() override;  // LOC_CREFERENCE, reserves its temp space
  tnode* clone() const override;
  tnode* create_blank() const override;

  // The element type becomes `def` and every element is converted to it.
  void convert_elements_to(tdef* def);

  TArrayConstructorNodeFlags arrayconstructornodeflags;
};

using tarrayconstructornodeclass = tnodeclass_of<
    tarrayconstructornode, tnodeclass,
    TClassCtor<ctor_node_create, tarrayconstructornode, tnode*, tnode*>>;
extern const tarrayconstructornodeclass* tarrayconstructornode_impl;

// Some element of the chain is a range.
bool has_range_element(const tnode* constructor);
// [] : neither element nor rest.
bool is_empty_array_constructor(const tnode* constructor);

// The assignment whose value is being type-checked or lowered; nil outside.
extern tassignmentnode* current_assignment_node;

// Enters the classes of this unit in the node class table.
void register_nld_node_classes();

// The cost of a load node without its left: 5 for a thread variable; else
// 0 for a variable held in a register, else 1; +1 for a parameter loaded
// through a reference.
uint32_t load_node_cost(const tnode* load);
// A load of an absolute variable at a fixed address or of a volatile one.
bool load_node_has_side_effects(const tnode* load);
// A load of a parameter passed const or constref.
bool is_constant_parameter_load(const tnode* load);
// The symbol a load node loads (its symtableentry).
tsym* loaded_symbol(const tnode* load);

// A new assignment of `right` to `left`, made through the assignment
// node's class reference.
tnode* create_assignment_node(tnode* left, tnode* right);

// A load of the symbol from its owner's table.
inline tnode* load_of(tsym* sym) {
  return tloadnode_impl->create(ctor_node_create{}, sym, sym->owner);
}

#endif
