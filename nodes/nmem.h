#ifndef ZEK_NODES_NMEM_H
#define ZEK_NODES_NMEM_H

// Memory access: address-of and dereference, and (in their least form until
// their unit is written) field access, indexing, and the loads of a class
// table and of a parent frame.

#include <cstdint>
#include <iosfwd>

#include "nodes/node.h"

class tdef;
class tsym;
class tprocdef;

// Internal errors of the address-of node.
inline constexpr int32_t ie_addr_proc_field_missing = 200412041;
inline constexpr int32_t ie_addr_empty_operand_chain = 200412042;

// ---------------------------------------------------------------------------
// Address-of

enum taddrnodeflag : uint8_t {
  anf_ofs,        // the offset of the operand, as with Ofs
  anf_typedaddr,  // a pointer to the operand's type rather than Pointer
};
using taddrnodeflags = tenumset<taddrnodeflag, 8>;

class taddrnode : public tunarynode {
public:
  // No routine-variable type, no flags, mark_read_written true.
  taddrnode(ctor_node_create, tnode* operand);
  // Also nf_internal: constants and operands that are not addressable are
  // accepted.
  taddrnode(ctor_node_create_internal, tnode* operand);
  // As create_internal, with mark_read_written false.
  struct unmarked {};
  taddrnode(ctor_node_create_internal, tnode* operand, unmarked);
  // The unary part, procvar_def, addrnodeflags; mark_read_written false.
  taddrnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit taddrnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* check_types() override;
  tnode* first_pass() override;  // LOC_REGISTER
  // The address of a field or element reached from nil folds to a
  // pointer constant of the offset.
  tnode* try_simplify(bool for_inline) override;
  void mark_written() override;  // passed on to the operand
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  // The inherited line, then ", addrnodeflags = [...]".
  void dump_info(std::ostream& out) const override;
  tnode* create_blank() const override;

  // resultdef := the code-pointer type.
  virtual void set_untyped_pointer_result();
  // What the address of the innermost operand means; false when it has
  // none.  `result` is a replacement node when one was made.
  virtual bool resolve_address_operand(tnode* innermost, tnode*& result);

private:
  // The address of a routine or (in the TP procedure-variable modes) of a
  // routine variable; nil keeps the node.
  tnode* resolve_routine_address(bool tp_procvar);

public:

  tdef* procvar_def = nullptr;
  tderef procvar_def_ref;
  taddrnodeflags addrnodeflags;
  bool mark_read_written = false;  // not stored
};

using taddrnodeclass = tnodeclass_of<
    taddrnode, tnodeclass, TClassCtor<ctor_node_create, taddrnode, tnode*>,
    TClassCtor<ctor_node_create_internal, taddrnode, tnode*>,
    TClassCtor<ctor_node_create_internal, taddrnode, tnode*, taddrnode::unmarked>>;
extern const taddrnodeclass* taddrnode_impl;

// An address-of without anf_typedaddr whose operand is larger than a byte.
bool is_address_of_multibyte(const tnode* node);

// ---------------------------------------------------------------------------
// Dereference

enum TDerefNodeFlag : uint8_t {
  drnf_no_checkpointer,  // no pointer check, even with cs_checkpointer
};
using TDerefNodeFlags = tenumset<TDerefNodeFlag, 8>;

class tderefnode : public tunarynode {
public:
  tderefnode(ctor_node_create, tnode* pointer);
  // The unary part, derefnodeflags.
  tderefnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tderefnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  // The pointed-to type; error 3205 for anything but a pointer.
  tnode* check_types() override;
  tnode* first_pass() override;  // LOC_REFERENCE
  void mark_written() override;  // this node only
  tnode* clone() const override;
  tnode* create_blank() const override;

  TDerefNodeFlags derefnodeflags;
};

using tderefnodeclass =
    tnodeclass_of<tderefnode, tnodeclass, TClassCtor<ctor_node_create, tderefnode, tnode*>>;
extern const tderefnodeclass* tderefnode_impl;

// ---------------------------------------------------------------------------
// Field access and indexing

// Internal errors of field access and indexing.
inline constexpr int32_t ie_subscript_operand_location = 20060521;
inline constexpr int32_t ie_index_of_variant_array = 200707031;
inline constexpr int32_t ie_open_array_index_without_parameter = 2014040601;

class tsubscriptnode : public tunarynode {
public:
  tsubscriptnode(ctor_node_create, tsym* field, tnode* record);
  // The unary part, then the field's reference.
  tsubscriptnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tsubscriptnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // The field's type; a routine-variable operand is called first.
  tnode* check_types() override;
  // By the operand's location (internal error 20060521 for another).
  tnode* first_pass() override;
  // Passed on unless the record is reached through an implicit pointer.
  void mark_written() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  // The operand, then "field = " and the field's name.
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  tsym* field = nullptr;  // a field symbol
  tderef field_ref;
};

using tsubscriptnodeclass = tnodeclass_of<
    tsubscriptnode, tnodeclass, TClassCtor<ctor_node_create, tsubscriptnode, tsym*, tnode*>>;
extern const tsubscriptnodeclass* tsubscriptnode_impl;

enum TVecNodeFlag : uint8_t {
  vnf_memindex,   // kept for code generation
  vnf_memseg,     // kept for code generation
  vnf_callunique, // the indexed string is written: made unique first
};
using TVecNodeFlags = tenumset<TVecNodeFlag, 8>;

// left is the indexed expression, right the index (a rangen for a slice).
class tvecnode : public tbinarynode {
public:
  tvecnode(ctor_node_create, tnode* array, tnode* index);
  // The binary part, then vecnodeflags.
  tvecnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tvecnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  // Converts the index to the indexed type's index type; the element,
  // character or pointed-to type; errors 4001, 4033 and 6035.
  tnode* check_types() override;
  // Makes a written reference-counted string unique; 3203 for a slice.
  tnode* first_pass() override;
  // A character of a constant string at a constant position.
  tnode* try_simplify(bool for_inline) override;
  // Passed on unless the indexed type lives on the heap.
  void mark_written() override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  // expectloc of an indexed array; nil.
  virtual tnode* set_expected_location();
  // The explicit range check of an open-array index, or nil.
  virtual tnode* insert_range_check();

  TVecNodeFlags vecnodeflags;
};

using tvecnodeclass =
    tnodeclass_of<tvecnode, tnodeclass, TClassCtor<ctor_node_create, tvecnode, tnode*, tnode*>>;
extern const tvecnodeclass* tvecnode_impl;

// ---------------------------------------------------------------------------
// Class-table and parent-frame loads

// Internal errors of the parent-frame load and the class-table load.
inline constexpr int32_t ie_parentfp_without_routine = 200309288;
inline constexpr int32_t ie_parentfp_not_enclosing = 200309284;
inline constexpr int32_t ie_objc_classclass_missing = 2011080601;

enum tloadparentfpkind : uint8_t {
  lpf_forpara,  // passed as the hidden parameter of a nested routine
  lpf_forload,  // to reach a variable of the enclosing routine
};

// The frame pointer of an enclosing routine; left is always nil.
class tloadparentfpnode : public tunarynode {
public:
  // Internal error 200309288 for a nil routine, 200309284 for one whose
  // parameter table lies deeper than that of the routine being compiled.
  tloadparentfpnode(ctor_node_create, tprocdef* routine, tloadparentfpkind kind);
  // The unary part, the routine's reference, kind.
  tloadparentfpnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tloadparentfpnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* check_types() override;  // the parent-frame pointer type
  tnode* first_pass() override;   // LOC_REGISTER
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  tprocdef* parent_procdef = nullptr;  // the routine whose frame is loaded
  tderef parent_procdef_ref;
  tloadparentfpkind kind = lpf_forload;
};

using tloadparentfpnodeclass = tnodeclass_of<
    tloadparentfpnode, tnodeclass,
    TClassCtor<ctor_node_create, tloadparentfpnode, tprocdef*, tloadparentfpkind>>;
extern const tloadparentfpnodeclass* tloadparentfpnode_impl;

// The class reference of a class, object or class-reference expression
// (left: an instance, a class reference or a type node).
class tloadvmtaddrnode : public tunarynode {
public:
  tloadvmtaddrnode(ctor_node_create, tnode* operand);
  // The unary part only: for_call is not stored.
  tloadvmtaddrnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tloadvmtaddrnode(ctor_node_blank);

  // A new class reference of an object type, a class reference's own type;
  // error 3075 for anything else.
  tnode* check_types() override;
  // LOC_REGISTER; an instance is replaced by its checked class table.
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  bool for_call = false;  // loads the implicit self of a class-method call
};

using tloadvmtaddrnodeclass = tnodeclass_of<
    tloadvmtaddrnode, tnodeclass, TClassCtor<ctor_node_create, tloadvmtaddrnode, tnode*>>;
extern const tloadvmtaddrnodeclass* tloadvmtaddrnode_impl;

// Enters the field-access, indexing, class-table and parent-frame load
// classes in the node class table.
void register_nmem_access_node_classes();

// Enters the address-of and dereference classes in the node class table.
void register_nmem_node_classes();

// The cost of a field access without its left: 2 through an implicit
// pointer or to unaligned bit-packed data; 1 for a register-sized field at
// an odd bit offset; else 0.
uint32_t subscript_node_cost(const tnode* subscript);
// The record is reached through an implicitly dereferenced type.
bool is_implicit_deref_subscript(const tnode* subscript);

#endif
