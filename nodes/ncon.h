#ifndef ZEK_NODES_NCON_H
#define ZEK_NODES_NCON_H

// Constant nodes: the leaves that carry compile-time constants in the node
// tree (ordinal, floating-point, pointer, string, set, nil and GUID
// constants), the helpers that make them (above all the integer constant
// whose type follows from its value, and the node for a constant symbol),
// the conversion of a string constant between string kinds and code pages,
// and the small predicates other node classes use to inspect constants.
//
// Every constant node is created through the class-reference variable of its
// class (tordconstnode_impl, ...), so that the code generator can put its
// subclasses in place; code generation itself belongs to those subclasses.
//
// The field that the other node units call "typedef" is named typedef_ here,
// as typedef is a reserved word of C++.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/constexp.h"
#include "base/globutil.h"
#include "base/widestr.h"
#include "nodes/node.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"

class tdef;
class tsym;
class tenumsym;
class TAsmSymbol;
class ttai_typedconstbuilder;

// ---------------------------------------------------------------------------
// Kinds of string constants; one stored byte.  The last two are the wide
// kinds.

enum tconststringtype : uint8_t {
  cst_conststring,  // a literal that has no string type yet
  cst_shortstring,
  cst_longstring,
  cst_ansistring,
  cst_widestring,
  cst_unicodestring,
};

bool is_wide_const_string_kind(tconststringtype kind);

// ---------------------------------------------------------------------------
// Abstract base of the constant nodes (except the set constant, which is a
// unary node).

class tconstnode : public tnode {
public:
  using tnode::tnode;

  // Writes the constant's value through a typed-constant builder and
  // returns the number of bytes it occupies; abstract here.
  virtual int64_t emit_data(ttai_typedconstbuilder* builder);
};

// ---------------------------------------------------------------------------
// Floating-point constants

class trealconstnode : public tconstnode {
public:
  // Internal errors 2008022401 without a floating-point unit, 2002022402
  // when def is not a float definition, 2013102701 for 128-bit floats.  The
  // value is rounded to def's precision; value_currency is value * 10000.
  trealconstnode(ctor_node_create, double value, tdef* def);
  trealconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit trealconstnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* first_pass() override;   // LOC_CREFERENCE
  tnode* check_types() override;  // typedef_; error 3035 for values out of range
  // A fractional value of the currency type is scaled by 10000 once.
  tnode* try_simplify(bool for_inline) override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  int64_t emit_data(ttai_typedconstbuilder* builder) override;
  tnode* create_blank() const override;

  // The constant 10000.0 of def marked nf_internal and nf_is_currency: the
  // scale factor of currency arithmetic.
  static trealconstnode* create_currency_scale(tdef* def);

  tdef* typedef_ = nullptr;
  tderef typedef_ref;
  double value = 0.0;
  int64_t value_currency = 0;
  TAsmSymbol* data_label = nullptr;  // set by code generation; not owned
  // A literal typed Double whose value a Single holds exactly: beside a
  // Single operand it becomes Single, so that it neither widens nor
  // narrows that operation.  Not stored in unit files.
  bool narrows_to_single = false;
};

using trealconstnodeclass =
    tnodeclass_of<trealconstnode, tnodeclass,
                  TClassCtor<ctor_node_create, trealconstnode, double, tdef*>>;
extern const trealconstnodeclass* trealconstnode_impl;

// ---------------------------------------------------------------------------
// Ordinal constants

class tordconstnode : public tconstnode {
public:
  tordconstnode(ctor_node_create, Tconstexprint value, tdef* def, bool range_check);
  // range_check is not stored: a loaded node has it false.
  tordconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tordconstnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* first_pass() override;   // LOC_CONSTANT
  // typedef_; an ordinal or enumeration value is fitted to the type (error
  // 4109 with range_check, warning 4110 without, silent when internal).
  tnode* check_types() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;  // range_check is not copied
  void dump_data(std::ostream& out) const override;
  int64_t emit_data(ttai_typedconstbuilder* builder) override;
  tnode* create_blank() const override;

  // The signed constant 10000 of def, range check off, marked nf_internal
  // and nf_is_currency.
  static tordconstnode* create_currency_scale(tdef* def);

  tdef* typedef_ = nullptr;
  tderef typedef_ref;
  Tconstexprint value;
  bool range_check = false;
  // The program gave the constant its type (a cast), rather than the
  // type following from the value: operations on it fold to what the
  // code computes in that type at run time.  Kept by the conversions that
  // retype the constant; not stored in unit files.
  bool type_given = false;
};

using tordconstnodeclass =
    tnodeclass_of<tordconstnode, tnodeclass,
                  TClassCtor<ctor_node_create, tordconstnode, Tconstexprint, tdef*, bool>>;
extern const tordconstnodeclass* tordconstnode_impl;

// ---------------------------------------------------------------------------
// Pointer constants

class tpointerconstnode : public tconstnode {
public:
  tpointerconstnode(ctor_node_create, uint32_t value, tdef* def);
  tpointerconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tpointerconstnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* first_pass() override;   // LOC_CONSTANT
  // typedef_; the untyped pointer 0 becomes a nil node.
  tnode* check_types() override;
  bool fields_equal(const tnode* other) const override;  // the values only
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  int64_t emit_data(ttai_typedconstbuilder* builder) override;
  tnode* create_blank() const override;

  tdef* typedef_ = nullptr;
  tderef typedef_ref;
  uint32_t value = 0;
};

using tpointerconstnodeclass =
    tnodeclass_of<tpointerconstnode, tnodeclass,
                  TClassCtor<ctor_node_create, tpointerconstnode, uint32_t, tdef*>>;
extern const tpointerconstnodeclass* tpointerconstnode_impl;

// ---------------------------------------------------------------------------
// String constants

struct ctor_node_create_from_buffer {};
struct ctor_node_create_from_widestring {};

class tstringconstnode : public tconstnode {
public:
  // A literal (cst_conststring) holding the characters of s.
  tstringconstnode(ctor_node_create, const std::string& s);
  // length bytes from characters; cst_ansistring with ansi_def = def when
  // def is an ansistring definition, else cst_conststring.
  tstringconstnode(ctor_node_create_from_buffer, const char* characters, int32_t length, tdef* def);
  // A cst_unicodestring holding a copy of the code units.
  tstringconstnode(ctor_node_create_from_widestring, const tcompilerwidestring* w);
  tstringconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tstringconstnode(ctor_node_blank);
  ~tstringconstnode() override;

  // Whether an empty string constant converted to a pointer becomes nil.
  static bool empty_string_is_nil() { return true; }

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* first_pass() override;
  tnode* check_types() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  int64_t emit_data(ttai_typedconstbuilder* builder) override;
  tnode* create_blank() const override;

  // Converts the characters to the string definition def (decoding,
  // re-encoding or changing the code page as the kinds require), then
  // takes def's kind and type.  Internal error 200510011 when def is not a
  // string definition; error 11039 for a code page without a map.
  void convert_representation(tdef* def);
  // The characters up to the first zero byte.
  std::string value_as_string() const;
  // The first character, or a zero byte when value is empty.
  const char* char_data() const;

  // Narrow kinds: length + 1 bytes, the last 0 (may be empty for a wide
  // constant that never had narrow characters).
  std::vector<char> value;
  tcompilerwidestring* wide_value = nullptr;  // owned; wide kinds only
  int32_t length = 0;  // bytes (narrow) or code units (wide), no terminator
  TAsmSymbol* data_label = nullptr;  // set by code generation; not owned
  tdef* ansi_def = nullptr;
  tderef ansi_def_ref;
  tconststringtype kind = cst_conststring;

private:
  void set_bytes(const char* characters, int32_t count);
};

using tstringconstnodeclass = tnodeclass_of<
    tstringconstnode, tnodeclass, TClassCtor<ctor_node_create, tstringconstnode, const std::string&>,
    TClassCtor<ctor_node_create_from_buffer, tstringconstnode, const char*, int32_t, tdef*>,
    TClassCtor<ctor_node_create_from_widestring, tstringconstnode, const tcompilerwidestring*>>;
extern const tstringconstnodeclass* tstringconstnode_impl;

// ---------------------------------------------------------------------------
// Set constants: bit i mod 8 of byte i div 8 is element i, counted from 0
// whatever the set's lower bound.

class tsetconstnode : public tunarynode {
public:
  // The 32 bytes are copied; nil leaves value nil.
  tsetconstnode(ctor_node_create, const tconstsetbytes* value, tdef* def);
  tsetconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tsetconstnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* first_pass() override;
  tnode* check_types() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  // Moves the bits down by the set's base so that bit 0 is the base
  // element; internal error 2007091501 for a base that is not a multiple
  // of 8.
  void adjust_to_lower_bound();
  int32_t element_count() const;
  int32_t lowest_element() const;
  int32_t highest_element() const;
  // One ordinal for sets of 1, 2 or 4 bytes, else one byte item per byte;
  // returns the set's byte size.
  int64_t emit_data(ttai_typedconstbuilder* builder);

  tdef* typedef_ = nullptr;
  tderef typedef_ref;
  std::unique_ptr<tconstsetbytes> value;
  TAsmSymbol* data_label = nullptr;  // copied by clone, not stored

private:
  int32_t set_byte_size() const;
};

using tsetconstnodeclass =
    tnodeclass_of<tsetconstnode, tnodeclass,
                  TClassCtor<ctor_node_create, tsetconstnode, const tconstsetbytes*, tdef*>>;
extern const tsetconstnodeclass* tsetconstnode_impl;

// ---------------------------------------------------------------------------
// nil

class tnilnode : public tconstnode {
public:
  explicit tnilnode(ctor_node_create);
  tnilnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tnilnode(ctor_node_blank);

  tnode* first_pass() override;   // LOC_CONSTANT
  tnode* check_types() override;  // Pointer
  int64_t emit_data(ttai_typedconstbuilder* builder) override;
  tnode* create_blank() const override;
};

using tnilnodeclass = tnodeclass_of<tnilnode, tnodeclass, TClassCtor<ctor_node_create, tnilnode>>;
extern const tnilnodeclass* tnilnode_impl;

// ---------------------------------------------------------------------------
// GUID constants

class tguidconstnode : public tconstnode {
public:
  tguidconstnode(ctor_node_create, const tguid& value);
  tguidconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tguidconstnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  tnode* first_pass() override;   // LOC_CREFERENCE
  tnode* check_types() override;  // TGUID
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  int64_t emit_data(ttai_typedconstbuilder* builder) override;
  tnode* create_blank() const override;

  tguid value;
  TAsmSymbol* data_label = nullptr;  // copied by clone, not stored
};

using tguidconstnodeclass =
    tnodeclass_of<tguidconstnode, tnodeclass, TClassCtor<ctor_node_create, tguidconstnode, const tguid&>>;
extern const tguidconstnodeclass* tguidconstnode_impl;

// ---------------------------------------------------------------------------
// Helpers

// An ordinal constant typed by its value (int_type_for_value), range check
// on.
tordconstnode* create_integer_constant(Tconstexprint value);
// The same, but def when the chosen type is smaller than def.
tordconstnode* create_integer_constant_at_least(Tconstexprint value, tdef* def);
// The enumeration value sign-extended, typed by its enumeration, range
// check on.
tordconstnode* create_ordinal_constant_from_symbol_value(const tenumsym* symbol);
// The node for a constant symbol.  Internal errors 200403232 (an ordinal
// without type) and 200205103 (resource strings and unknown kinds).
tnode* create_constant_from_symbol(tconstsym* symbol);
// Whether a real constant of this value is out of the range of the float
// type def, an error of its type check: for Comp and Currency always
// checked, for the other float types under IEEE error checks only.
bool real_constant_out_of_range(double value, const tdef* def);
// The value of an ordinal constant; else error 4052 (not a constant) or
// 4007 (another kind of constant) and signed 0.
Tconstexprint ordinal_value_of(const tnode* node);
// A new string constant of the string definition def made from a char
// constant or a copy of a string constant; anything else gives error 4089
// and an empty string.
tstringconstnode* string_constant_of_type(const tnode* node, tdef* def);
// A load of a resource-string constant.
bool is_resourcestring_load(const tnode* node);
// A set constant with no element.
bool is_empty_set_constant(const tnode* node);
// A boolean ordinal constant that is not 0; internal error 2013111601 for
// any other node.
bool is_true_constant(const tnode* node);
// Negative, 0 or positive; internal error 2009121701 for different kinds.
int32_t compare_string_constants(const tstringconstnode* a, const tstringconstnode* b);

// Enters the constant classes in the node class table.
void register_ncon_node_classes();

// A longint constant node of the value.
inline tnode* longint_constant(int64_t value, bool range_check) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), longint_def,
                                    range_check);
}

// An ordinal constant node of the value and type.
inline tnode* ordinal_constant(Tconstexprint value, tdef* def, bool range_check) {
  return tordconstnode_impl->create(ctor_node_create{}, value, def, range_check);
}

// A real constant node of the value and type.
inline tnode* real_constant(double value, tdef* def) {
  return trealconstnode_impl->create(ctor_node_create{}, value, def);
}

// The node as an ordinal constant; nil when it is none.
inline const tordconstnode* as_ordinal_constant(const tnode* node) {
  return node != nullptr && node->nodetype == ordconstn ? static_cast<const tordconstnode*>(node)
                                                        : nullptr;
}

#endif
