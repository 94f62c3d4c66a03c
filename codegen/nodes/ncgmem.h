#ifndef ZEK_CODEGEN_NODES_NCGMEM_H
#define ZEK_CODEGEN_NODES_NCGMEM_H

// Code generation of memory access: the address of a class table, the
// frame pointer of an enclosing routine, address-of, dereference (with the
// pointer check of heap tracing), field access (records in memory, records
// held in registers, bit-packed records) and indexing of arrays and
// strings.  Each leaves a location that its consumer reads or writes: a
// register for the addresses, a reference (or a bit field) for the rest.
// init_ncgmem puts these classes into the node class variables at
// start-up.
//
//   init_ncgmem();                        // once, before any module
//   tnode* n = tvecnode_impl->create(ctor_node_create{}, array, index);
//   generate_node_code(n);                // n->location: the element

#include <cstdint>
#include <string>

#include "asmlists/cgbase.h"
#include "nodes/nmem.h"

class TAsmSymbol;
class tdef;
struct treference;

// The class references of the Objective-C metadata, which the class-table
// load of an Objective-C class reads.  The class is never given state: the
// metadata writer installs its subclass in objc_class_references at
// start-up; this one reports the abstract-method error.
class tobjcclassreferences {
public:
  virtual ~tobjcclassreferences() = default;
  // The label of the cell that holds the class reference of the class of
  // that external name, made on first use in the current module.
  virtual TAsmSymbol* class_reference(const std::string& class_name) const;
};

extern const tobjcclassreferences tobjcclassreferences_class;
// The class references in force: the abstract ones until the metadata
// writer installs its own.
extern const tobjcclassreferences* objc_class_references;

// Internal errors of the class-table load (of a non-type), the parent
// frame (no enclosing record; a parent-frame parameter not in memory),
// address-of (of a value not in memory), dereference (a pointer in
// another location kind), field access (an interface; a class-like type
// without fields; the pointer in another location kind; a record in
// another location kind; an Objective-C field without offset symbol) and
// the pointer check (the checking routine missing, for dereferences and
// for field access).
inline constexpr int32_t ie_vmtaddr_not_type = 2015052801;
inline constexpr int32_t ie_parentfp_no_parent = 200311201;
inline constexpr int32_t ie_parentfp_param_not_memory = 200309283;
inline constexpr int32_t ie_addr_not_memory = 2006111510;
inline constexpr int32_t ie_deref_location = 200507031;
inline constexpr int32_t ie_subscript_interface = 2011011901;
inline constexpr int32_t ie_subscript_not_record = 2018021601;
inline constexpr int32_t ie_subscript_pointer_location = 2009092401;
inline constexpr int32_t ie_subscript_record_location = 2006031901;
inline constexpr int32_t ie_subscript_objc_offset = 2009092402;
inline constexpr int32_t ie_checkpointer_missing_deref = 2012010601;
inline constexpr int32_t ie_checkpointer_missing_field = 2012010602;

// Internal errors of indexing: a string made unique here; a string or a
// dynamic array in another location kind; an array without location; the
// element not in memory; a load size that is no power of two (constant
// and variable index); a variable index on a value not in memory; an
// index that jumps when it should not, or the reverse; a reference
// without alignment; a bit-packed stride above 64 bits.
inline constexpr int32_t ie_vec_callunique = 200304236;
inline constexpr int32_t ie_vec_string_location = 2002032218;
inline constexpr int32_t ie_vec_dynarray_location = 2002032219;
inline constexpr int32_t ie_vec_invalid_location = 2019061101;
inline constexpr int32_t ie_vec_not_reference = 200411013;
inline constexpr int32_t ie_vec_constant_load_size = 2006081212;
inline constexpr int32_t ie_vec_variable_not_reference = 200304237;
inline constexpr int32_t ie_vec_index_jump = 2006010801;
inline constexpr int32_t ie_vec_no_alignment = 2009020704;
inline constexpr int32_t ie_vec_bitpacked_stride = 200608051;
inline constexpr int32_t ie_vec_variable_load_size = 2006081201;

class tcgloadvmtaddrnode : public tloadvmtaddrnode {
public:
  using tloadvmtaddrnode::tloadvmtaddrnode;
  // LOC_REGISTER with the address of the class table of the type node's
  // class; a table of another module is declared as an external symbol.
  // An Objective-C class's reference is the pointer held in its class
  // reference cell (objc_class_references).
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgloadparentfpnode : public tloadparentfpnode {
public:
  using tloadparentfpnode::tloadparentfpnode;
  // LOC_REGISTER with the frame pointer of parent_procdef: the own frame
  // pointer at the same level, else the hidden parent-frame parameter and
  // one stored parent-frame pointer per level climbed.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgaddrnode : public taddrnode {
public:
  using taddrnode::taddrnode;
  // LOC_REGISTER with the operand's address; an internal node's operand
  // not in memory is stored into a temp first.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgderefnode : public tderefnode {
public:
  using tderefnode::tderefnode;
  // LOC_REFERENCE based on the pointer; a constant added to or subtracted
  // from the pointer becomes the displacement, a constant pointer an
  // absolute address.  Under pointer checks the address is checked first.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgsubscriptnode : public tsubscriptnode {
public:
  using tsubscriptnode::tsubscriptnode;
  // The field inside the record's location: a reference moved by the
  // field's offset, a bit field of a reference (bit-packed records) or of
  // the register that holds the record.
  void generate_code() override;
  tnode* create_blank() const override;
  // Where a target reaches fields in memory its own way: true when it set
  // the location.  False here.
  virtual bool target_field_access();
};

class tcgvecnode : public tvecnode {
public:
  using tvecnode::tvecnode;
  // The element of the array or string: a reference moved by the scaled
  // index, or a bit field for a bit-packed element off a byte boundary;
  // the range check of a dynamic array or a string under {$R+}.
  void generate_code() override;
  tnode* create_blank() const override;

  // The shared pointer type to the element type.
  virtual tdef* pointer_to_element_def();
  // Adds index × element size (bytes) to the location's reference.
  virtual void add_variable_index(TRegister index, tdef* index_def, int64_t element_size);
  // The bit field of the element at the index (element size in bits).
  virtual void add_bitpacked_index(TRegister index, tdef* index_def, int64_t element_bits);
  // displacement += index × element size.
  virtual void add_constant_index(treference& reference, int64_t index, int64_t element_size);
  virtual void index_hook_first();
  virtual void index_hook_second();
  // Whether an index of the size class is used in its register as it is.
  virtual bool index_size_is_32bit(TCgSize size);

  // The distance between elements: bits for a bit-packed array, bytes
  // otherwise; byte_stride is the distance in bytes.
  int64_t element_stride(int64_t& byte_stride);
  // Calls the range-check routine of the dynamic array or string with
  // the array and the index (of that type) in their current locations.
  void emit_dynamic_array_range_check(tdef* index_def);
  void emit_string_range_check(tdef* index_def);

 private:
  void emit_range_check_call(const char* routine_name, tdef* index_def);
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgloadvmtaddrnode, tloadvmtaddrnodeclass> tcgloadvmtaddrnode_class;
extern const TClassOf<tcgloadparentfpnode, tloadparentfpnodeclass> tcgloadparentfpnode_class;
extern const TClassOf<tcgaddrnode, taddrnodeclass> tcgaddrnode_class;
extern const TClassOf<tcgderefnode, tderefnodeclass> tcgderefnode_class;
extern const TClassOf<tcgsubscriptnode, tsubscriptnodeclass> tcgsubscriptnode_class;
extern const TClassOf<tcgvecnode, tvecnodeclass> tcgvecnode_class;

// Stores the classes in tloadvmtaddrnode_impl, tloadparentfpnode_impl,
// taddrnode_impl, tderefnode_impl, tsubscriptnode_impl and tvecnode_impl.
void init_ncgmem();

#endif
