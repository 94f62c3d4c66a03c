#ifndef ZEK_ASMLISTS_AASMCNST_H
#define ZEK_ASMLISTS_AASMCNST_H

// The builder of typed-constant data (ttai_typedconstbuilder): typed
// constants, literal data and generated tables are laid out through it as
// assembler lists, field by field with the padding between fields, string
// and dynamic-array bodies in separate blocks, linker-assembled vectors
// and indirect pointers.  The class in use is the low-level builder, which
// reserves places with marker items.  Also the typed-constant list items
// and the bookkeeping of the aggregates a builder fills.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"

#include "base/clists.h"
#include "base/constexp.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/widestr.h"
#include "symbols/symdef_ord.h"

class tabstractvarsym;
class TSymtable;
class tconstsym;
class tdef;
class tfieldvarsym;
class tprocdef;
class trecorddef;

inline constexpr int32_t ie_typedconst_builder_missing = 2026121250;
// An address begun while another is pending.
inline constexpr int32_t ie_typedconst_address_pending = 2014062101;
// A separate block begun inside another.
inline constexpr int32_t ie_typedconst_nested_separate = 2016082801;
// An ordinal of a size other than 1, 2, 4 or 8 bytes.
inline constexpr int32_t ie_typedconst_ordinal_size = 2014100501;
// A field chosen while no aggregate is open.
inline constexpr int32_t ie_typedconst_field_outside_aggregate = 2014091206;
// A dynamic-array header whose size is not the label offset.
inline constexpr int32_t ie_typedconst_dynarray_header_size = 2018020601;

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

// ---------------------------------------------------------------------------
// The typed-constant builder

// How the boundary symbols of a linker-assembled vector are made.
enum ttcdeadstripsectionsymboloption : uint8_t {
  tcdssso_define,
  tcdssso_register_asmsym,
  tcdssso_use_indirect
};
using ttcdeadstripsectionsymboloptions =
    tenumset<ttcdeadstripsectionsymboloption, tcdssso_use_indirect + 1>;

// The name and kind of a section that receives separate data.
struct tinternal_data_section_info {
  std::string name;
  TAsmSectiontype kind = sec_none;
};

// Internal errors of the builder.
inline constexpr int32_t ie_tcb_address_left_pending = 2014062901;
inline constexpr int32_t ie_tcb_name_outside_aggregate = 2015071502;
inline constexpr int32_t ie_tcb_aggregate_kind = 2014091001;
inline constexpr int32_t ie_tcb_address_pending_at_open = 2015073001;
inline constexpr int32_t ie_tcb_no_aggregate_open = 2014091002;
inline constexpr int32_t ie_tcb_not_innermost_aggregate = 2014091205;
inline constexpr int32_t ie_tcb_named_type_not_record = 2015071401;
inline constexpr int32_t ie_tcb_close_not_record = 2014080201;
inline constexpr int32_t ie_tcb_aggregate_left_open = 2015072301;
inline constexpr int32_t ie_tcb_vector_not_finished_as_vector = 2015110602;
inline constexpr int32_t ie_tcb_no_dead_strip_section = 2015101402;
inline constexpr int32_t ie_tcb_nested_padding_without_marker = 2014091401;
inline constexpr int32_t ie_tcb_placeholder_not_allowed = 2015091001;
inline constexpr int32_t ie_tcb_placeholder_def = 2015091007;
inline constexpr int32_t ie_tcb_vector_start_item_name = 2015110801;
inline constexpr int32_t ie_tcb_vector_end_item_name = 2015110802;
inline constexpr int32_t ie_tcb_smart_target_missing = 2015032101;
inline constexpr int32_t ie_tcb_other_target_list = 2015032102;
inline constexpr int32_t ie_tcb_section_name_differs = 2015032401;
inline constexpr int32_t ie_tcb_string_record_kind = 2014080402;
inline constexpr int32_t ie_tcb_string_type_kind = 2015122101;
inline constexpr int32_t ie_tcb_string_header_kind = 2014080401;
inline constexpr int32_t ie_tcb_string_header_size = 2012051701;
inline constexpr int32_t ie_tcb_widechar_size = 200904271;
inline constexpr int32_t ie_tcb_windows_string_offset = 2015031502;
inline constexpr int32_t ie_tcb_field_path_empty = 2015071601;
inline constexpr int32_t ie_tcb_field_path_not_record = 2015071505;
inline constexpr int32_t ie_tcb_routine_address_offset = 2014092101;
inline constexpr int32_t ie_tcb_not_resourcestring = 2014062102;
inline constexpr int32_t ie_tcb_resourcestring_offset = 2014062103;

// The offset of a builder without a pending address expression.
inline constexpr int32_t tcb_no_address_pending = INT32_MIN;

class ttai_typedconstbuilder;
struct ctor_tcb_create {};
using ttai_typedconstbuilderclass =
    TClassObject<ttai_typedconstbuilder,
                 TClassCtor<ctor_tcb_create, ttai_typedconstbuilder, ttcasmlistoptions>>;

// The builder class every part of the compiler makes its builders through:
// the low-level builder.
extern const ttai_typedconstbuilderclass* typed_const_builder_class;
// The class of the records of open aggregates: tlowlevelaggregateinformation.
extern const taggregateinformationclass* aggregate_information_class;

// One block of initialised data, built as an assembler list.  Callers open
// records and arrays, emit values typed by their definitions and close
// them; the builder emits the zero bytes of the padding before fields and
// at the end of records.  The finished list starts with its section and
// symbol and ends with the symbol's end; it stays the builder's, so
// callers move its items into another list before freeing the builder.
// Operations that need no builder are static.
class ttai_typedconstbuilder : public TZEObject {
public:
  ttai_typedconstbuilder(ctor_tcb_create, ttcasmlistoptions list_options);
  // Internal error 2014062901 when an address is still pending and no
  // error has been counted.
  ~ttai_typedconstbuilder() override;

  // tck_record for records, files, variants, objects and method pointers;
  // tck_array for arrays that are not dynamic, sets not of 1, 2 or 4
  // bytes and short strings; tck_simple for everything else.
  static ttypedconstkind constant_kind_of_def(tdef* def);

  // Section start (or alignment), the symbol (or label) in front of the
  // list and the symbol's end behind it.
  virtual void wrap_list_in_section(TAsmSymbol* symbol, tdef* def, TAsmSectiontype section,
                                    std::string_view section_name, int32_t alignment,
                                    ttcasmlistoptions list_options);
  // With tcalo_data_force_indirect, for a global or common data symbol, a
  // pointer to it under its "$indirect" name in the indirect-globals list.
  virtual void add_indirect_symbol(TAsmSymbol* symbol, tdef* def, TAsmSectiontype section,
                                   std::string_view section_name, int32_t alignment,
                                   ttcasmlistoptions list_options);
  // The finishing of the start symbol, an item or the end symbol of a
  // linker-assembled vector.
  virtual void wrap_list_as_vector_item(tdef* def, std::string_view base_name,
                                        std::string_view item_name, TSymtable* table,
                                        int32_t alignment, ttcasmlistoptions list_options);
  // Appends to the list without any check.
  virtual void append_item(tai* item);
  // The label of separately emitted constant data: global when smart
  // linking by library, else local.
  static TAsmLabel* new_constant_data_label();
  static TAsmLabel* new_smartlinkable_data_label();
  // Appends the symbol's name to the current module's noted symbol names.
  virtual void note_symbol_in_module(TAsmSymbol* symbol, std::string_view section_name);

  // The one way values enter the data: checked against the open
  // aggregate, preceded by the padding before its field.
  virtual void emit_item(tai* item, tdef* def);
  virtual void emit_procvar_item(tai* item, tdef* procvar_def);
  // Zero bytes up to the size of the record (innermost aggregate).
  virtual void pad_to_record_end(tdef* def);
  virtual void open_aggregate(tdef* def, bool anonymous);
  virtual void close_aggregate(tdef* def, bool anonymous);
  // Abstract here; the low-level builder places a marker and inserts the
  // padding of a nested anonymous record there once its layout is known.
  virtual void mark_nested_record_start();
  virtual void insert_nested_record_padding(tdef* nested_def);

  // The boundary symbols of a linker-assembled vector: the assembler name
  // of the base name in the table with "START" or "END".
  static TAsmSymbol* vector_boundary_symbol(std::string_view base_name, TSymtable* table,
                                            ttcdeadstripsectionsymboloptions symbol_options,
                                            bool start);
  // A target that names vector items itself answers true; none here.
  static bool target_vector_item_name(std::string_view base_name, TSymtable* table,
                                      ttcasmlistoptions list_options, std::string& name);
  static TAsmSymbol* vector_start_symbol(std::string_view base_name, TSymtable* table,
                                         ttcdeadstripsectionsymboloptions symbol_options);
  static TAsmSymbol* vector_end_symbol(std::string_view base_name, TSymtable* table,
                                       ttcdeadstripsectionsymboloptions symbol_options);
  // True where the target smart-links by sections (all targets here).
  static bool vector_items_need_own_section();

  // The address of a string body (label + offset) typed as the string
  // type of the kind.
  virtual void emit_string_pointer(const tasmlabofs& data, tstringtype kind, bool windows_like);
  // The address label + offset typed def.
  virtual void emit_label_address(TAsmLabel* label, int32_t offset, tdef* def);
  // Opens the record of a dynamic-array body on the fly: reference count
  // -1 and a placeholder for the high index, then the label (typed
  // label_def) at the first element; `label` becomes the record's own
  // label (its name with "$dynarrlab"), and the first label is answered.
  virtual TAsmLabel* emit_dynarray_header(tdef* label_def, TAsmLabel*& label,
                                          ttypedconstplaceholder*& placeholder);
  // Puts element count - 1 into the placeholder (and frees it), ends the
  // element label's symbol typed def, closes and answers the record.
  virtual trecorddef* finish_dynarray_constant(tdef* def, int64_t element_count,
                                               ttypedconstplaceholder*& placeholder,
                                               TAsmLabel* end_label);
  // A record whose fields are the values that follow; with a name of a
  // record type the current module has, that record is filled instead.
  virtual trecorddef* open_record_on_the_fly(std::string_view name, int8_t field_packing,
                                             int32_t record_alignment, int8_t min_alignment);
  virtual trecorddef* close_record_on_the_fly();
  // Abstract here; the low-level builder reserves a marker.
  virtual ttypedconstplaceholder* reserve_placeholder(tdef* def);

  // Address expressions: begun with the address's type, moved by indices,
  // fields and pointer offsets, ended by its base.
  virtual void begin_address(tdef* def);
  // Errors 3222 (bit-packed array), 3203 (not an array or string) and
  // 4109 (index or offset out of the 32-bit range).
  virtual void address_add_index(tdef* array_def, const Tconstexprint& index);
  virtual void address_add_field(tdef* record_def, tfieldvarsym* field);
  virtual void address_type_conversion(tdef* from, tdef* to);
  virtual void address_add_pointer_offset(tdef* pointer_def, int64_t count);
  virtual void address_subtract_pointer_offset(tdef* pointer_def, int64_t count);
  virtual void finish_address_of_routine(tprocdef* routine);
  virtual void finish_address_of_static(tabstractvarsym* variable);
  virtual void finish_address_of_named_symbol(std::string_view name);
  virtual void finish_address_of_resourcestring(tconstsym* constant);
  virtual void finish_address_of_symbol(TAsmSymbol* symbol, tdef* def);
  virtual void finish_address_as_ordinal(int64_t value, tdef* def);

  // Bytes between a string body's label and its characters: the 12-byte
  // header for ansistrings, unicode strings and wide strings that are not
  // Windows-like, else 0.
  static int32_t string_label_offset(tstringtype kind, bool windows_like);
  // Bytes between a dynamic-array body's label and its first element: 0.
  static int32_t dynarray_label_offset() { return 0; }

  // --- Other operations

  taggregateinformation* current_aggregate() const;
  // Internal error 2014091206 without an open aggregate.
  void select_next_field(tfieldvarsym* field);
  // "$" + name for the next field of a record built on the fly; internal
  // error 2015071502 without an open aggregate.
  void name_next_field(std::string_view name);
  void open_named_aggregate(tdef* def) { open_aggregate(def, false); }
  void close_named_aggregate(tdef* def) { close_aggregate(def, false); }
  void emit_comment(std::string_view text);
  bool address_pending() const { return pending_address_offset != tcb_no_address_pending; }
  // The first call wraps the list in its section (and adds the indirect
  // pointer); later calls answer the same list.
  TAsmList* finished_list(TAsmSymbol* symbol, tdef* def, TAsmSectiontype section,
                          std::string_view section_name, int32_t alignment);
  TAsmList* finished_vector_item_list(tdef* def, std::string_view base_name,
                                      std::string_view item_name, TSymtable* table,
                                      int32_t alignment);
  // A separate block of data for the target list in a section of its own;
  // `builder` fills it and end_separate_data moves it to the target list.
  void begin_separate_data(TAsmList* target, TAsmSectiontype section,
                           std::string_view section_name,
                           std::unique_ptr<ttai_typedconstbuilder>& builder, TAsmLabel*& label);
  void end_separate_data(std::unique_ptr<ttai_typedconstbuilder>& builder, TAsmLabel* label,
                         tdef* def, int32_t alignment);
  // The index of the section info of that kind; -1 when none.
  int32_t find_section_info(TAsmSectiontype section) const;

  // Strings, arrays and ordinals.
  // The record type name of a string body: "ansistrrec", "widestrrec"
  // (Windows-like) or "unicodestrrec" with the length; internal error
  // 2014080402 for another kind.
  static std::string string_record_type_name(tstringtype kind, bool windows_like, int64_t length);
  static int32_t string_record_header_size(tstringtype kind, bool windows_like);
  // AnsiString, UnicodeString or (Windows-like) WideString; internal
  // error 2015122101 for another kind.
  static tdef* string_type_of_kind(tstringtype kind, bool windows_like);
  // Opens the record of a string body on the builder and emits its header;
  // answers the label (the caller's) and the offset of the characters.
  static tasmlabofs emit_string_header(ttai_typedconstbuilder& builder, tstringtype kind,
                                       int64_t length, uint16_t code_page, TAsmLabel*& label);
  tasmlabofs emit_ansistring_data(TAsmList* target, const char* characters, int32_t length,
                                  uint16_t code_page);
  tasmlabofs emit_widestring_data(TAsmList* target, const tcompilerwidestring& text,
                                  uint16_t code_page, bool windows_like);
  tdef* emit_shortstring_record(std::string_view text);
  tdef* emit_zero_terminated_chars(const char* characters, int32_t length);
  // The address of the module's one copy of the short string.
  void emit_pooled_shortstring_address(std::string_view text);
  void emit_guid_record(const tguid& guid);
  // Internal error 2014100501 for a size other than 1, 2, 4 or 8.
  void emit_ordinal(int64_t value, tdef* def);
  void emit_routine_address(tprocdef* routine);
  // Adds the offsets of the named fields (each a member of the type
  // before it) to the pending address; answers the last field's type.
  tdef* address_add_field_path(tdef* record_def, const std::vector<std::string>& names,
                               int32_t last_index);

  TAsmList list;
  ttcasmlistoptions options;
  int32_t pending_address_offset = tcb_no_address_pending;
  tdef* pending_address_def = nullptr;
  // Innermost last; made at the first open_aggregate.
  std::unique_ptr<TZETypedObjectList<taggregateinformation>> aggregates;
  TAsmList* separate_data_target = nullptr;
  TAsmSectiontype separate_data_section = sec_none;
  std::vector<tinternal_data_section_info> section_infos;
  bool finished = false;
  bool vector_names_made = false;

protected:
  // Zero bytes before the field of def in the innermost aggregate.
  void pad_before_next_field(tdef* def);
  // Zero bytes typed as the unsigned 8-bit type.
  void append_zero_bytes(int64_t count);
  // Internal error 2015091001 unless an aggregate is open, no address is
  // pending and def is of kind tck_simple.
  void check_placeholder_allowed(tdef* def) const;
  // The pending address's end: the offset returns to "none".
  void end_address();
  // Whether padding applies to the innermost aggregate: a record or object
  // that is not bit-packed.
  bool innermost_is_padded_record() const;
};

// The open aggregate of the low-level builder: the marker in front of a
// nested anonymous record whose padding is not known yet.
class tlowlevelaggregateinformation : public taggregateinformation {
public:
  tlowlevelaggregateinformation(ctor_aggregate_create, tdef* aggregate_def,
                                ttypedconstkind aggregate_kind)
      : taggregateinformation(ctor_aggregate_create{}, aggregate_def, aggregate_kind) {}

  tai_marker* nested_record_marker = nullptr;  // an item of the builder's list
};

// A place reserved with a marker item in a list.
class tlowleveltypedconstplaceholder : public ttypedconstplaceholder {
public:
  tlowleveltypedconstplaceholder(TAsmList* marker_list, tai_marker* marker_item, tdef* def)
      : ttypedconstplaceholder(def), list(marker_list), marker(marker_item) {}
  // The item goes where the marker is, and the marker goes; internal
  // error 2015091007 when def is not the reserved one.
  void replace_with(tai* item, tdef* item_def) override;

  TAsmList* list;
  tai_marker* marker;
};

// The builder in use: places that are known only later are marked in the
// list and filled in when they are.
class ttai_lowleveltypedconstbuilder : public ttai_typedconstbuilder {
public:
  ttai_lowleveltypedconstbuilder(ctor_tcb_create, ttcasmlistoptions list_options)
      : ttai_typedconstbuilder(ctor_tcb_create{}, list_options) {}

  void mark_nested_record_start() override;
  // Internal error 2014091401 when no marker was stored.
  void insert_nested_record_padding(tdef* nested_def) override;
  ttypedconstplaceholder* reserve_placeholder(tdef* def) override;
};

// A floating-point item of the kind: a single or a double, an extended
// made from the double (stored in stored_size bytes), a 128-bit value held
// as an extended, or a comp (the value rounded).
tai_realconst* create_real_item(tfloattype kind, double value, int64_t stored_size);
// The 10 bytes of the 80-bit extended format (little-endian) holding the
// double exactly.
void double_to_extended_bytes(double value, uint8_t (&bytes)[10]);

// The module's list that receives a typed constant finished in the section
// kind: read-only data has a list of its own.
TAsmList& typed_constant_list(TAsmSectiontype section);

// A new builder of typed constants of the builder class in force.
inline std::unique_ptr<ttai_typedconstbuilder> new_builder(ttcasmlistoptions options) {
  return std::unique_ptr<ttai_typedconstbuilder>(
      typed_const_builder_class->create(ctor_tcb_create{}, options));
}

#endif
