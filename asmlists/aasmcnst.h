#ifndef ZEK_ASMLISTS_AASMCNST_H
#define ZEK_ASMLISTS_AASMCNST_H

// The builder of typed-constant data: constant nodes, typed constants and
// type information write their values through it.  Until the builder is
// written (asmlists/standins.cpp) it records every item it is given, in
// order (kind, size, value, symbol, section), as items of the finished
// list, so that the data can be read back; no data reaches an object file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmdata.h"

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

// A place reserved in a builder's data: an item of def's size whose value
// is written later (reserve_placeholder, then replace_placeholder).
struct ttypedconstplaceholder {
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
  std::unique_ptr<TAsmList> finished_list(TAsmSymbol* symbol, tdef* def, int32_t section_kind,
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
  void begin_separate_data(TAsmList* target, TAsmSectiontype section, std::string_view name,
                           std::unique_ptr<ttai_typedconstbuilder>& builder, TAsmLabel*& label);
  void end_separate_data(std::unique_ptr<ttai_typedconstbuilder>& builder, TAsmLabel* label,
                         tdef* def, int32_t alignment);
  // The separate block of an ansistring: code page (16 bits), element size
  // (16 bits), reference count -1, length (32 bits), the characters and a
  // zero byte; the placeholder's offset is that of the characters.
  tasmlabofs emit_ansistring_data(TAsmList* target, const char* characters,
                                              int32_t length, uint16_t code_page);
  // The separate block of a wide or unicode string: for the Windows-like
  // kind the byte length (32 bits), else code page, element size 2,
  // reference count -1 and length; then the code units and a zero unit.
  tasmlabofs emit_widestring_data(TAsmList* target, const tcompilerwidestring* text,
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
                                  ttypedconstplaceholder& placeholder);
  // Writes element count - 1 into the reserved high index, ends the
  // element label's symbol (typed def) and closes the record, answered.
  trecorddef* finish_dynarray_constant(tdef* def, int64_t element_count,
                                       const ttypedconstplaceholder& placeholder,
                                       TAsmLabel* end_label);
  // Where the elements of a dynamic-array block begin behind its label:
  // 0, the label is placed at the first element.
  static int32_t dynarray_label_offset() { return 0; }
  // An item of def's size, written later with replace_placeholder.
  ttypedconstplaceholder reserve_placeholder(tdef* def);
  void replace_placeholder(const ttypedconstplaceholder& placeholder, uint64_t value);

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
  TAsmList* separate_target = nullptr;
  // Labels named by the caller, or made without a module's assembler data.
  std::vector<std::unique_ptr<TAsmLabel>> own_labels;

  struct topenrecord {
    std::string name;
    int8_t packing;
    int8_t min_alignment;
    size_t first_item;
  };
  std::vector<topenrecord> open_records;
};

#endif
