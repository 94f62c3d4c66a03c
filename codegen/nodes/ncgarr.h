#ifndef ZEK_CODEGEN_NODES_NCGARR_H
#define ZEK_CODEGEN_NODES_NCGARR_H

// Code generation of array constructors and type-information references.
// An array constructor fills a fresh temp element after element: a plain
// array holds the elements themselves; an array of const holds one tagged
// record of the system unit's TVarRec per element, its "VTYPE" field
// telling which of the value fields holds the value (or the value's
// address, for values larger than a pointer, whose temps then stay).  A
// type-information reference is the symbol of a definition's table.
// init_ncgarr puts these classes into the node class variables at
// start-up.
//
//   init_ncgarr();                        // once, before any module
//   generate_node_code(constructor);      // constructor->location is
//                                         // LOC_CREFERENCE to the temp

#include <cstdint>

#include "nodes/nld.h"

class TAsmList;
class tdef;
class tfieldvarsym;
struct treference;

// Internal errors of array constructors: a bit-packed array type; an
// element that ends in jumps when not expected to, or not when expected
// to; an object type that is neither an interface nor a class; an element
// type without array-of-const code; a field of the element record that
// cannot be found.
inline constexpr int32_t ie_arrcon_bitpacked = 200608042;
inline constexpr int32_t ie_arrcon_element_jump = 2007103101;
inline constexpr int32_t ie_arrcon_object_kind = 200505171;
inline constexpr int32_t ie_arrcon_no_vtype = 14357;
inline constexpr int32_t ie_arrcon_field_missing = 2015102901;

// The type codes of the array-of-const element record ("VTYPE").
enum tvarrectype : uint8_t {
  vtype_integer = 0,
  vtype_boolean = 1,
  vtype_char = 2,
  vtype_extended = 3,
  vtype_string = 4,
  vtype_pointer = 5,
  vtype_pchar = 6,
  vtype_object = 7,
  vtype_class = 8,
  vtype_widechar = 9,
  vtype_pwidechar = 10,
  vtype_ansistring = 11,
  vtype_currency = 12,
  vtype_variant = 13,
  vtype_interface = 14,
  vtype_widestring = 15,
  vtype_int64 = 16,
  vtype_qword = 17,
  vtype_unicodestring = 18,
};

class tcgarrayconstructornode : public tarrayconstructornode {
public:
  using tarrayconstructornode::tarrayconstructornode;
  // A temp of the array type, then each element stored at its place.
  void generate_code() override;
  tnode* create_blank() const override;

  // Called once with the reference of the first element before any
  // element is stored; does nothing here.
  virtual void before_element_hook(treference& reference, tdef* element_def);
  // Moves the reference to the next element: the displacement grows by
  // the element size and the alignment becomes the largest power of two
  // that divides both the old alignment and that size.
  virtual void advance_element_reference(treference& reference, int64_t element_size);

private:
  // Stores `element` into the array-of-const record at `reference`;
  // false when the element's temp must stay (its address was stored, or
  // it is a string).
  bool store_variant_element(TAsmList* list, tnode* element, tdef* record_def,
                             tfieldvarsym* vtype_field, const treference& reference);
  // Stores `element` as a plain element of type `element_def`.
  void store_plain_element(TAsmList* list, tnode* element, tdef* element_def,
                           const treference& reference);
};

class tcgrttinode : public trttinode {
public:
  using trttinode::trttinode;
  // LOC_CREFERENCE to the symbol of the definition's type information of
  // the wanted kind, with the suffix of its data type.
  void generate_code() override;
  tnode* create_blank() const override;
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgarrayconstructornode, tarrayconstructornodeclass> tcgarrayconstructornode_class;
extern const TClassOf<tcgrttinode, trttinodeclass> tcgrttinode_class;

// Stores the classes in tarrayconstructornode_impl and trttinode_impl.
void init_ncgarr();

#endif
