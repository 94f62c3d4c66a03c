#ifndef ZEK_ASMLISTS_AASMCNST_H
#define ZEK_ASMLISTS_AASMCNST_H

// The builder of typed-constant data: constant nodes, typed constants and
// type information write their values through it.  Until the builder is
// written (asmlists/standins.cpp) it records every item it is given, in
// order (kind, size, value, symbol, section), as items of its finished
// data (ttypedconstdata), so that the data can be read back; no data
// reaches an object file.  Also the typed-constant list items and the
// bookkeeping of the aggregates a builder fills.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"

#include "base/globals.h"
#include "base/globutil.h"
#include "base/widestr.h"
#include "symbols/symdef_ord.h"

class tabstractvarsym;
class tconstsym;
class tdef;
class tfieldvarsym;
class tprocdef;
class trecorddef;

inline constexpr int32_t ie_typedconst_builder_missing = 2026121250;
// A record built on the fly closed without being open, or the list
// finished while one is still open.
inline constexpr int32_t ie_typedconst_record_not_open = 2026122150;
inline constexpr int32_t ie_typedconst_record_left_open = 2026122151;
// An address begun while another is pending, or finished without one.
inline constexpr int32_t ie_typedconst_address_pending = 2014062101;
inline constexpr int32_t ie_typedconst_no_address = 2026123511;
// A separate block begun inside another.
inline constexpr int32_t ie_typedconst_nested_separate = 2016082801;
// An ordinal of a size other than 1, 2, 4 or 8 bytes.
inline constexpr int32_t ie_typedconst_ordinal_size = 2014100501;
// An aggregate closed that is not the innermost one open.
inline constexpr int32_t ie_typedconst_aggregate_not_open = 2026123512;
// A field chosen while no aggregate is open.
inline constexpr int32_t ie_typedconst_field_outside_aggregate = 2014091206;
// A dynamic-array header whose size is not the label offset.
inline constexpr int32_t ie_typedconst_dynarray_header_size = 2018020601;
// A placeholder that does not name a reserved item of this builder.
inline constexpr int32_t ie_typedconst_bad_placeholder = 2026126301;
// A character item of a size other than 1 or 2.
inline constexpr int32_t ie_typedconst_character_size = 2010030701;

// One item of typed-constant data as the builder records it, in order:
// - tci_ordinal: an integer of `size` bytes (the type's size when 0);
// - tci_characters: a run of bytes (`characters`, terminator included);
// - tci_record_start, tci_record_end: a record built on the fly (its type at the end);
// - tci_real: a floating-point value of `size` bytes; `value` holds the bits
//   of the double it was made from (of the single for 4 bytes);
// - tci_comp: a 64-bit integer of the comp kind;
// - tci_address: the address of `symbol` plus `value` (signed), `size`
//   bytes; an empty symbol is the nil address (or an address given as a number);
// - tci_aggregate_start, tci_aggregate_end: an array, record, object, set or
//   routine-variable value of type `def`;
// - tci_field: the field filled next in the innermost aggregate, named
//   `symbol` and of type `def` (no bytes of its own);
// - tci_label: the start of a separate block named `symbol` in section
//   `section`, aligned to `value`;
// - tci_data_label: a label named `symbol` placed inside the data, typed
//   `def` (no bytes of its own);
// - tci_symbol_end: the end of the symbol or label named `symbol`, typed
//   `def` (no bytes of its own).
enum ttypedconstitemkind : uint8_t {
  tci_ordinal,
  tci_characters,
  tci_record_start,
  tci_record_end,
  tci_real,
  tci_comp,
  tci_address,
  tci_aggregate_start,
  tci_aggregate_end,
  tci_label,
  tci_field,
  tci_data_label,
  tci_symbol_end
};

struct ttypedconstitem {
  ttypedconstitemkind kind;
  uint64_t value = 0;
  tdef* def = nullptr;     // the item's type; the record's type at its end
  std::string characters;  // tci_characters
  int32_t size = 0;        // bytes; 0: the type's size (ordinals)
  std::string symbol = {};  // tci_address, tci_label, tci_field
  TAsmSectiontype section = sec_none;  // tci_label
};

// The finished data of the recording builder: the data symbol, its type,
// section kind and alignment, and the items in order.
class ttypedconstdata {
public:
  // The items laid out one after another (records built on the fly are
  // packed), ordinals little-endian in their type's size.
  std::vector<uint8_t> bytes() const;

  TAsmSymbol* symbol = nullptr;
  tdef* definition = nullptr;
  int32_t section_kind = 0;
  std::string section_name;
  int32_t alignment = 1;
  std::vector<ttypedconstitem> items;
};

// Until the builder writes list items itself, the module end turns the
// data it recorded into list items: each named data block becomes a
// section, an alignment, its symbol, its bytes and the symbol's end in the
// typed-constant list (read-only data in its own list).  The recorded
// image holds the offsets of addresses, not their symbols, and data
// without a symbol of its own is left out.  Empties constant_data.
void write_recorded_constant_data(TAsmData& data);

// The options a builder is created with.
enum ttcasmlistoption : uint8_t {
  tcalo_is_lab,
  tcalo_new_section,
  tcalo_make_dead_strippable,
  tcalo_no_dead_strip,
  tcalo_vectorized_dead_strip_start,
  tcalo_vectorized_dead_strip_item,
  tcalo_vectorized_dead_strip_end,
  tcalo_weak,
  tcalo_is_public_asm,
  tcalo_data_force_indirect,
  tcalo_apply_constalign
};
using ttcasmlistoptions = tenumset<ttcasmlistoption, tcalo_apply_constalign + 1>;

// A separate block's label and the offset of its payload in it.
struct tasmlabofs {
  TAsmLabel* label = nullptr;
  int32_t offset = 0;
};

// A place reserved in the recorded data: an item of def's size whose value
// is written later (reserve_placeholder, then replace_placeholder).
struct trecordedplaceholder {
  size_t item_index = 0;
  tdef* def = nullptr;
};

// A character item: an 8-bit ordinal for size 1, a 16-bit one for size 2.
ttypedconstitem create_character_item(int32_t size, uint32_t code);

class ttai_typedconstbuilder {
public:
  ttai_typedconstbuilder() = default;
  explicit ttai_typedconstbuilder(ttcasmlistoptions options) : options(options) {}
  ttai_typedconstbuilder(const ttai_typedconstbuilder&) = delete;
  ttai_typedconstbuilder& operator=(const ttai_typedconstbuilder&) = delete;

  // Starts an anonymous record whose fields are the items that follow
  // (packing, alignment and minimum alignment as for record types).
  void open_record_on_the_fly(std::string_view name, int8_t packing, int32_t alignment,
                              int8_t min_alignment);
  // Ends the innermost open record; answers its type, made in the current
  // module with one field per item.
  trecorddef* close_record_on_the_fly();
  // The characters and a zero byte.
  void emit_zero_terminated_chars(const char* characters, int32_t length);
  // The list of everything emitted, named by the symbol, of the
  // definition; the builder is empty afterwards.
  std::unique_ptr<ttypedconstdata> finished_list(TAsmSymbol* symbol, tdef* def, int32_t section_kind,
                                          std::string_view section_name, int32_t alignment);

  // An ordinal of def's size (1, 2, 4 or 8 bytes).
  void emit_ordinal(uint64_t value, tdef* def);
  // A floating-point item of the kind (single, double, or an extended
  // padded to stored_size) typed def.
  void emit_real(tfloattype kind, double value, int64_t stored_size, tdef* def);
  // A comp item (64-bit integer) typed def.
  void emit_comp(int64_t value, tdef* def);
  // A data or code address item (null: the null address) typed def.
  void emit_address(bool code_address, bool is_null, uint32_t value, tdef* def);
  // A short-string record: length byte and characters.
  void emit_shortstring_record(const std::string& text);
  // The separate data of an ansistring in the constant list, then a
  // pointer to it of that string kind.
  void emit_ansistring(const char* characters, int32_t length, uint16_t code_page,
                       tstringtype kind);
  // The separate data of a wide or unicode string, then a pointer to it.
  void emit_widestring(const tcompilerwidestring* text, uint16_t code_page, bool windows_like,
                       tstringtype kind);
  // A record with the fields DATA1 (32 bits), DATA2, DATA3 (16 bits) and
  // DATA4 (8 bytes).
  void emit_guid_record(const tguid& guid);

  // An aggregate of an array, record or set type; closing pads with zero
  // bytes up to the type's size.
  void open_named_aggregate(tdef* def);
  void close_named_aggregate(tdef* def);
  // The field filled next in the innermost aggregate, recorded as a
  // tci_field item (internal error ie_typedconst_field_outside_aggregate
  // when no aggregate is open).
  void select_next_field(tfieldvarsym* field);
  // The item as given, typed def.
  void emit_item(ttypedconstitem item, tdef* def);

  // A constant address: begun with its type, moved by the steps, ended by
  // its base.  The recorded item is the base's symbol plus the offset.
  void begin_address(tdef* def);
  void address_add_index(tdef* array_def, int64_t index);
  void address_add_field(tdef* record_def, tfieldvarsym* field);
  void address_type_conversion(tdef* from, tdef* to);
  void address_add_pointer_offset(tdef* pointer_def, int64_t count);
  void address_subtract_pointer_offset(tdef* pointer_def, int64_t count);
  void finish_address_of_static(tabstractvarsym* variable);
  void finish_address_of_routine(tprocdef* routine);
  void finish_address_of_named_symbol(const std::string& name);
  void finish_address_of_resourcestring(tconstsym* constant);
  void finish_address_of_symbol(TAsmLabel* label, tdef* def);
  void finish_address_as_ordinal(int64_t value, tdef* def);
  // The address of a symbol given by name (empty: nil) plus an offset.
  void emit_symbol_address(const std::string& name, int64_t offset, tdef* def);

  // A block of data of its own, appended to `target` when it ends; the
  // new builder receives its contents.
  void begin_separate_data(ttypedconstdata* target, TAsmSectiontype section, std::string_view name,
                           std::unique_ptr<ttai_typedconstbuilder>& builder, TAsmLabel*& label);
  void end_separate_data(std::unique_ptr<ttai_typedconstbuilder>& builder, TAsmLabel* label,
                         tdef* def, int32_t alignment);
  // The separate block of an ansistring: code page (16 bits), element size
  // (16 bits), reference count -1, length (32 bits), the characters and a
  // zero byte; the placeholder's offset is that of the characters.
  tasmlabofs emit_ansistring_data(ttypedconstdata* target, const char* characters,
                                              int32_t length, uint16_t code_page);
  // The separate block of a wide or unicode string: for the Windows-like
  // kind the byte length (32 bits), else code page, element size 2,
  // reference count -1 and length; then the code units and a zero unit.
  tasmlabofs emit_widestring_data(ttypedconstdata* target, const tcompilerwidestring* text,
                                              uint16_t code_page, bool windows_like);
  // The address of a string block (nil without a label).
  void emit_string_pointer(const tasmlabofs& data, int32_t length, tstringtype kind,
                           bool windows_like, tdef* pointer_def);
  // The address of a block's elements: label plus offset, typed def.
  void emit_label_address(TAsmLabel* label, int32_t offset, tdef* def);
  // Opens the record of a dynamic-array block: reference count -1
  // (pointer-sized) and a reserved high-index field (size int), then the
  // label, typed label_def, placed at the first element.  `label` becomes
  // the record's own label, named as the first with "$dynarrlab" appended;
  // the first label is answered.
  TAsmLabel* emit_dynarray_header(tdef* label_def, TAsmLabel*& label,
                                  trecordedplaceholder& placeholder);
  // Writes element count - 1 into the reserved high index, ends the
  // element label's symbol (typed def) and closes the record, answered.
  trecorddef* finish_dynarray_constant(tdef* def, int64_t element_count,
                                       const trecordedplaceholder& placeholder,
                                       TAsmLabel* end_label);
  // Where the elements of a dynamic-array block begin behind its label:
  // 0, the label is placed at the first element.
  static int32_t dynarray_label_offset() { return 0; }
  // An item of def's size, written later with replace_placeholder.
  trecordedplaceholder reserve_placeholder(tdef* def);
  void replace_placeholder(const trecordedplaceholder& placeholder, uint64_t value);

  // Raw bytes typed def.
  void emit_bytes(const std::string& bytes, tdef* def);

  // The bytes recorded since the item at `first` (records built on the fly packed).
  int64_t recorded_size(size_t first) const;

  ttcasmlistoptions options;
  std::vector<ttypedconstitem> items;

private:
  struct tpendingaddress {
    bool active = false;
    tdef* def = nullptr;
    int64_t offset = 0;
  };
  void finish_address(const std::string& name);
  tpendingaddress pending_address;
  std::vector<size_t> open_aggregates;
  bool in_separate_data = false;
  ttypedconstdata* separate_target = nullptr;
  // Labels named by the caller, or made without a module's assembler data.
  TZETypedHashObjectList<TAsmSymbol> own_labels{true};

  struct topenrecord {
    std::string name;
    int8_t packing;
    int8_t min_alignment;
    size_t first_item;
  };
  std::vector<topenrecord> open_records;
};

// ---------------------------------------------------------------------------
// Typed-constant items and the bookkeeping of open aggregates

enum ttypedconstkind : uint8_t { tck_simple, tck_array, tck_record };

// Internal errors of the aggregate bookkeeping and the typed-constant
// items.
inline constexpr int32_t ie_aggregate_name_pending = 2015071503;
inline constexpr int32_t ie_aggregate_unexpected_name = 2015071501;
inline constexpr int32_t ie_aggregate_variant_or_object = 2014091202;
inline constexpr int32_t ie_aggregate_past_last_field = 2026131102;
inline constexpr int32_t ie_typedconst_def_set_twice = 2014080203;
inline constexpr int32_t ie_typedconst_record_size_differs = 2015122402;
inline constexpr int32_t ie_typedconst_string_value_count = 2014070105;
inline constexpr int32_t ie_typedconst_merge_not_simple = 2014070103;
inline constexpr int32_t ie_typedconst_merge_count = 2014070104;
inline constexpr int32_t ie_typedconst_merge_const_size = 2014070101;
inline constexpr int32_t ie_typedconst_merge_item_kind = 2014070102;

struct ctor_aggregate_create {};
class taggregateinformation;
using taggregateinformationclass =
    TClassObject<taggregateinformation, TClassCtor<ctor_aggregate_create, taggregateinformation,
                                                   tdef*, ttypedconstkind>>;

// One record or array that a builder is filling: the next field and the
// padding before it.
class taggregateinformation : public TZEObject {
public:
  taggregateinformation(ctor_aggregate_create, tdef* aggregate_def, ttypedconstkind aggregate_kind);

  // Moves to the field that the next value (of next_def) fills and
  // returns the padding bytes before it.  Past the last field of a record
  // that is not built on the fly: internal error 2026131102.
  virtual int32_t advance_to_next_field(tdef* next_def);
  // The offset just past the current field; 0 before the first.
  int64_t end_of_current_field() const;
  // Internal error 2015071503 when a name is pending already or the
  // record is not built on the fly.
  void set_next_field_name(std::string_view name);

  std::string pending_field_name;
  tdef* def;
  ttypedconstkind kind;
  tfieldvarsym* current_field = nullptr;
  tfieldvarsym* chosen_next_field = nullptr;
  int32_t field_index = -1;
  bool built_on_the_fly = false;
};

// A place in the data reserved for a value known only later.
class ttypedconstplaceholder : public TZEObject {
public:
  explicit ttypedconstplaceholder(tdef* expected_def) : def(expected_def) {}
  // Abstract here: the low-level builder's placeholder implements it.
  virtual void replace_with(tai* item, tdef* item_def);

  tdef* def;
};

// A constant described as a tree of typed values.
class tai_abstracttypedconst : public tai {
public:
  tai_abstracttypedconst(ttypedconstkind constant_kind, tdef* constant_def)
      : tai(ait_typedconst), const_kind(constant_kind), def(constant_def) {}
  // Internal error 2014080203 when a def is set already.
  void set_def_once(tdef* new_def);

  ttypedconstkind const_kind;
  tdef* def;

protected:
  tai_abstracttypedconst(const tai_abstracttypedconst&) = default;
};

// A single value: one owned list item.
class tai_simpletypedconst : public tai_abstracttypedconst {
public:
  tai_simpletypedconst(tdef* constant_def, tai* value_item)
      : tai_abstracttypedconst(tck_simple, constant_def), value(value_item) {}
  ~tai_simpletypedconst() override;
  // The copy holds a copy of the value item.
  TLinkedListItem* make_copy() const override;
  void set_value(tai* item);

  tai* value;

protected:
  tai_simpletypedconst(const tai_simpletypedconst& other);
};

// An array or record value: an owning list of values; once it holds a
// string, exactly one simple value whose string takes every further value.
class tai_aggregatetypedconst : public tai_abstracttypedconst {
public:
  class tadeenumerator {
  public:
    explicit tadeenumerator(const tai_aggregatetypedconst& aggregate) : values(aggregate) {}
    bool move_next();
    tai_abstracttypedconst* current() const;
    void reset_to_first() { index = 0; }

    const tai_aggregatetypedconst& values;
    int32_t index = -1;
  };

  tai_aggregatetypedconst(ttypedconstkind constant_kind, tdef* constant_def)
      : tai_abstracttypedconst(constant_kind, constant_def) {}
  // The copy holds copies of the values.
  TLinkedListItem* make_copy() const override;

  virtual void add_value(tai_abstracttypedconst* value);
  tadeenumerator get_enumerator() const { return tadeenumerator(*this); }
  int32_t value_count() const { return static_cast<int32_t>(values.size()); }
  void insert_value_at(tai_abstracttypedconst* value, int32_t index);
  void replace_value_at(tai_abstracttypedconst* value, int32_t index);
  // Internal error 2015122402 when the set def's size differs.
  void change_to_record_def(tdef* record_def);
  // The string value's def becomes an array of its bytes as AnsiChar.
  void finish_string_def();

  std::vector<std::unique_ptr<tai_abstracttypedconst>> values;
  bool is_string = false;

protected:
  tai_aggregatetypedconst(const tai_aggregatetypedconst& other);
};

#endif
