#ifndef ZEK_PARSER_PTCONST_H
#define ZEK_PARSER_PTCONST_H

// Typed constants and initialised variables: the value after "=" parsed by
// the declared type and written, item by item, as initialised data through
// the typed-constant data builder.
//
//   parse_typed_constant_decl(list, sym, false);   // after "=": value, hints, ";"

#include <cstdint>
#include <memory>

#include "base/classref.h"
#include "parser/pbase.h"

class TAsmList;
enum TAsmSectiontype : uint8_t;
class TAsmSymbol;
class tabstractvarsym;
class tarraydef;
class tdef;
class tnode;
class ttai_typedconstbuilder;

// Called with "=" consumed: reads the value of the variable's type into
// `list` (when nil, the module's list of typed constants of the data's
// section kind: read-only or writable), then the hint
// directives, ";" and, outside a record or object (`within_structure`
// false), the linkage directives and the section name that may follow.
void parse_typed_constant_decl(TAsmList* list, tabstractvarsym* sym, bool within_structure);

// The builder of one typed constant: the parse operations read the tokens
// of a structured value, the emit operations write an already parsed
// value (passed by reference: they may replace it; the caller frees what
// is left).
class ttypedconstbuilder {
public:
  explicit ttypedconstbuilder(tabstractvarsym* sym) : sym(sym) {}
  virtual ~ttypedconstbuilder() = default;
  ttypedconstbuilder(const ttypedconstbuilder&) = delete;
  ttypedconstbuilder& operator=(const ttypedconstbuilder&) = delete;

  virtual void parse_array_value(tdef* def);
  virtual void parse_procvar_value(tdef* def);
  virtual void parse_record_value(tdef* def);
  virtual void parse_object_value(tdef* def);
  virtual void emit_ordinal_value(tdef* def, tnode*& node);
  virtual void emit_float_value(tdef* def, tnode*& node);
  virtual void emit_classref_value(tdef* def, tnode*& node);
  virtual void emit_pointer_value(tdef* def, tnode*& node);
  virtual void emit_set_value(tdef* def, tnode*& node);
  virtual void emit_enum_value(tdef* def, tnode*& node);
  virtual void emit_string_value(tdef* def, tnode*& node);

  tblock_type outer_block_type = bt_none;  // the block type when this value was entered
  tabstractvarsym* sym = nullptr;          // the variable being initialised
};

struct ctor_typedconstbuilder_create {};

// The builder that writes into assembler lists: the data of the constant
// through `data_builder`, string bodies, dynamic-array bodies and PChar
// texts into `separate_data_list`.
class tasmlisttypedconstbuilder : public ttypedconstbuilder {
public:
  explicit tasmlisttypedconstbuilder(tabstractvarsym* sym);
  tasmlisttypedconstbuilder(ctor_typedconstbuilder_create, tabstractvarsym* sym)
      : tasmlisttypedconstbuilder(sym) {}
  ~tasmlisttypedconstbuilder() override;

  // The structured values (arrays, records, objects, routine variables).
  void parse_array_value(tdef* def) override;
  void parse_procvar_value(tdef* def) override;
  void parse_record_value(tdef* def) override;
  void parse_object_value(tdef* def) override;
  // The scalar values, strings, pointers and sets.
  void emit_ordinal_value(tdef* def, tnode*& node) override;
  void emit_float_value(tdef* def, tnode*& node) override;
  void emit_classref_value(tdef* def, tnode*& node) override;
  void emit_pointer_value(tdef* def, tnode*& node) override;
  void emit_widechar_block(tdef* def, tnode*& node);
  void emit_address_path(tdef* def, tnode*& node);
  void emit_set_value(tdef* def, tnode*& node) override;
  void emit_enum_value(tdef* def, tnode*& node) override;
  void emit_string_value(tdef* def, tnode*& node) override;
  // Whether a value that needs run-time initialisation gets it here.
  bool starts_up_here() const;
  // A start-up item (data symbol, pointer type) for the value being parsed:
  // at value_offset in the constant, or in the block of dynamic-array
  // elements being read.
  void record_init_item(TAsmSymbol* data, tdef* pointer_def, bool resource_string);

  // The elements of a dynamic-array constant after its opening bracket, up
  // to and with `closing`: a separate block with the array header, and the
  // address of its first element in the constant.
  void parse_dynamic_array_elements(tarraydef* array, ttoken closing);
  // One value of type `def` at the current token, written through the
  // builder (the aggregate operations call it for each element and field).
  void dispatch_typed_const(tdef* def);
  // The value of the symbol's type.
  void parse_into_data();

  tabstractvarsym* var_sym = nullptr;
  // Byte offset of the value being parsed in the whole constant, or from
  // `value_block_label` while elements of a dynamic array are read.
  int32_t value_offset = 0;
  TAsmSymbol* value_block_label = nullptr;
  std::unique_ptr<ttai_typedconstbuilder> data_builder;
  std::unique_ptr<TAsmList> separate_data_list;
};

// The data of a finished value: its list, placed in its section under the
// variable's data symbol, and the separate blocks its value made; both
// stay the builder's (callers move their items).  `section` is the
// section kind chosen.
void finish_typed_constant_data(tasmlisttypedconstbuilder& builder, TAsmList*& data_list,
                                TAsmList*& separate_list, TAsmSectiontype& section);

using ttypedconstbuilderclass =
    TClassObject<tasmlisttypedconstbuilder,
                 TClassCtor<ctor_typedconstbuilder_create, tasmlisttypedconstbuilder,
                            tabstractvarsym*>>;
// The builder class parse_typed_constant_decl instantiates.
extern const ttypedconstbuilderclass* typed_constant_builder_class;

// ---------------------------------------------------------------------------
// Bit packing of bit-packed arrays and records

// The bits collected for bit-packed data, written a byte at a time, low
// byte first.
struct tpackedbitsbuffer {
  uint64_t pending_bits = 0;   // collected and not yet written, bit 0 first
  uint64_t overflow_bits = 0;  // bits of the last value that did not fit
  int16_t bit_count = 0;       // bits used in pending_bits
  uint8_t element_bits = 0;    // bit width of the current element
};

void init_bitpack_state(tpackedbitsbuffer& state, uint8_t bit_size);
// The n low bits set (all 64 for n of 64 or more).
uint64_t low_bit_mask(int32_t n);
// Appends the value's element_bits bits after the bits collected.
void add_packed_value(uint64_t value, tpackedbitsbuffer& state);
// Writes the collected bits (rounded up to whole bytes, at most 64) as
// 8-bit items.
void flush_packed_bytes(tpackedbitsbuffer& state, ttai_typedconstbuilder& builder);
// One element value: an ordinal constant of the element's type or family
// in the element's range is packed (error 4109 otherwise); any other value
// reports 4001 and skips to ";" (false: the caller stops).
bool parse_packed_element(tdef* element_def, tpackedbitsbuffer& state,
                          ttai_typedconstbuilder& builder);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_typed_const_string_type = 2014010501;

#endif
