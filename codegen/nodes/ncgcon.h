#ifndef ZEK_CODEGEN_NODES_NCGCON_H
#define ZEK_CODEGEN_NODES_NCGCON_H

// Code generation of the constant nodes.  Ordinal, pointer, nil and
// register-sized set constants become LOC_CONSTANT locations and emit no
// data.  Real, string, larger set and GUID constants are written once per
// module as read-only data into the typed-constant list, shared through the
// module's constant pools; the node's location refers to the data by label
// and the node keeps the label in its data_label, so that generating the
// node again reuses it.  init_ncgcon puts these classes into the node class
// variables at start-up.
//
//   init_ncgcon();                        // once, before any module
//   tnode* n = trealconstnode_impl->create(ctor_node_create{}, 1.0, s64real_def);
//   generate_node_code(n);                // n->location is LOC_CREFERENCE

#include <cstdint>

#include "nodes/ncon.h"

class TAsmLabel;

// Internal errors of constants: a 128-bit float; a long string constant
// (character types, data); an empty ansistring or wide string reaching the
// data path; the string builder placing the characters at another offset
// behind the label than its string-label offset says (ansistrings, wide
// strings).
inline constexpr int32_t ie_cgcon_real_128bit = 10120;
inline constexpr int32_t ie_cgcon_longstring_types = 2014032803;
inline constexpr int32_t ie_cgcon_longstring_data = 2013120103;
inline constexpr int32_t ie_cgcon_empty_ansistring = 2008032301;
inline constexpr int32_t ie_cgcon_empty_widestring = 2008032302;
inline constexpr int32_t ie_cgcon_ansistring_offset = 2012051703;
inline constexpr int32_t ie_cgcon_widestring_offset = 2012051702;

class tcgrealconstnode : public trealconstnode {
public:
  using trealconstnode::trealconstnode;
  // LOC_CREFERENCE to the module's one copy of the value of this float
  // type; comp and currency values outside the 64-bit range report error
  // 3035 and emit no item.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgordconstnode : public tordconstnode {
public:
  using tordconstnode::tordconstnode;
  // LOC_CONSTANT of the type's size class.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgpointerconstnode : public tpointerconstnode {
public:
  using tpointerconstnode::tpointerconstnode;
  // LOC_CONSTANT OS_32, the value sign-extended.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgstringconstnode : public tstringconstnode {
public:
  using tstringconstnode::tstringconstnode;
  // Literals and short strings: LOC_CREFERENCE to their characters.
  // Ansistrings and wide strings: LOC_REGISTER holding the address of the
  // first character behind the string's header; an empty one is the
  // constant nil.
  void generate_code() override;
  tnode* create_blank() const override;
  // Loads the address of the first character of the data into the
  // location's register.
  void load_string_data_address(tdef* pointer_def, tdef* char_def, bool windows_like);
};

class tcgsetconstnode : public tsetconstnode {
public:
  using tsetconstnode::tsetconstnode;
  // Sets of 1, 2 or 4 bytes: LOC_CONSTANT; larger sets: LOC_CREFERENCE to
  // the module's one copy of the bytes.
  void generate_code() override;
  tnode* create_blank() const override;
  // Writes the set's bytes under a new data label, which the node keeps;
  // returns the label.
  TAsmLabel* emit_set_constant_data();
};

class tcgnilnode : public tnilnode {
public:
  using tnilnode::tnilnode;
  // LOC_CONSTANT OS_32, 0.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgguidconstnode : public tguidconstnode {
public:
  using tguidconstnode::tguidconstnode;
  // LOC_CREFERENCE to the module's one copy of the GUID record.
  void generate_code() override;
  tnode* create_blank() const override;
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgrealconstnode, trealconstnodeclass> tcgrealconstnode_class;
extern const TClassOf<tcgordconstnode, tordconstnodeclass> tcgordconstnode_class;
extern const TClassOf<tcgpointerconstnode, tpointerconstnodeclass> tcgpointerconstnode_class;
extern const TClassOf<tcgstringconstnode, tstringconstnodeclass> tcgstringconstnode_class;
extern const TClassOf<tcgsetconstnode, tsetconstnodeclass> tcgsetconstnode_class;
extern const TClassOf<tcgnilnode, tnilnodeclass> tcgnilnode_class;
extern const TClassOf<tcgguidconstnode, tguidconstnodeclass> tcgguidconstnode_class;

// Stores the seven classes in trealconstnode_impl, tordconstnode_impl,
// tpointerconstnode_impl, tstringconstnode_impl, tsetconstnode_impl,
// tnilnode_impl and tguidconstnode_impl.
void init_ncgcon();

#endif
