#ifndef ZEK_ASMLISTS_AASMTAI_H
#define ZEK_ASMLISTS_AASMTAI_H

// The items of an assembler list: the item base classes, the items that
// structure a list (sections, symbol definitions and ends, labels,
// directives, symbol pairs, comments, stabs, line and name markers, cut
// points, position markers, notes about temporaries, registers and
// variable locations), the alignment item that opens every section, and
// the data items (integer and address constants, floating-point
// constants, byte strings, uninitialised blocks).  Storing items in unit
// files follows with the instruction items; until then the stand-ins
// (asmlists/standins.cpp) handle the end record of a stored list and
// report internal error ie_asm_item_missing for an item.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/classref.h"
#include "base/clinkedlists.h"
#include "base/globtype.h"

class Tcompilerppufile;
class tdef;
class tabstractnormalvarsym;
class TObjSection;

inline constexpr int32_t ie_asm_item_missing = 2026121251;

// The marker byte that starts every item record.
inline constexpr uint8_t asm_item_record_marker = 254;
// The highest item kind a record may name.
inline constexpr uint8_t asm_item_kind_max = 34;
// Internal errors of reading an item record: a wrong marker, a kind beyond
// the last, and a kind without a registered item class.
inline constexpr int32_t ie_asm_item_bad_marker = 200208181;
inline constexpr int32_t ie_asm_item_bad_kind = 200208182;
inline constexpr int32_t ie_asm_item_no_class = 200208183;

// Writes the marker, then for an item its kind and data, for nil the kind
// byte 0 (the end of a list).
void write_item_to_unit_file(Tcompilerppufile& file, TLinkedListItem* item);
// Reads one record: the item, or nil for the end record.
TLinkedListItem* load_item_from_unit_file(Tcompilerppufile& file);
// The item's own operations that turn its references into stored ones
// before writing and back after loading.
void build_item_deref_info(TLinkedListItem* item);
void resolve_item_deref_info(TLinkedListItem* item);
// Counts a loaded item in the list's section count when it is a section
// item.
void count_section_item(TAsmList& list, TLinkedListItem* item);

// ---------------------------------------------------------------------------
// Item kinds and the enumerations of the items

// The item kinds, in order; stored as one byte.
enum taitype : uint8_t {
  ait_none,
  ait_align,
  ait_section,
  ait_comment,
  ait_string,
  ait_instruction,
  ait_datablock,
  ait_symbol,
  ait_symbol_end,
  ait_directive,
  ait_label,
  ait_const,
  ait_realconst,
  ait_typedconst,
  ait_stab,
  ait_force_line,
  ait_function_name,
  ait_symbolpair,
  ait_cutobject,
  ait_regalloc,
  ait_tempalloc,
  ait_marker,
  ait_varloc,
  ait_export_name,
  ait_local,
  ait_globaltype,
  ait_functype,
  ait_tagtype,
  ait_import_module,
  ait_import_name,
  ait_wasm_structured_instruction,
  ait_seh_directive,
  ait_cfi,
  ait_eabi_attribute,
  ait_attribute
};
static_assert(ait_attribute == asm_item_kind_max, "the last item kind is the highest stored kind");

enum TAsmDirective : uint8_t {
  asd_indirect_symbol,
  asd_extern,
  asd_nasm_import,
  asd_toc_entry,
  asd_reference,
  asd_no_dead_strip,
  asd_weak_reference,
  asd_lazy_reference,
  asd_weak_definition,
  asd_jclass,
  asd_jinterface,
  asd_jsuper,
  asd_jfield,
  asd_jlimit,
  asd_jline,
  asd_ent,
  asd_ent_end,
  asd_data_region,
  asd_end_data_region,
  asd_thumb_func,
  asd_code,
  asd_force_thumb,
  asd_cpu,
  asd_omf_linnum_line,
  asd_option
};
static_assert(asd_option == 24, "25 directives");

enum TStabType : uint8_t {
  stab_stabs,
  stab_stabn,
  stab_stabd,
  stab_stabx,
  stabx_bi,
  stabx_ei,
  stabx_bf,
  stabx_ef,
  stabx_bs,
  stabx_es,
  stabx_line,
  stabx_function
};

enum TCutPlace : uint8_t { cut_normal, cut_begin, cut_end };

enum TAsmMarker : uint8_t {
  mark_NoPropInfoStart,
  mark_NoPropInfoEnd,
  mark_AsmBlockStart,
  mark_AsmBlockEnd,
  mark_NoLineInfoStart,
  mark_NoLineInfoEnd,
  mark_BlockStart,
  mark_Position
};

enum TRegAllocType : uint8_t { ra_alloc, ra_dealloc, ra_sync, ra_resize, ra_markused };


// ---------------------------------------------------------------------------
// Item base classes

// The base of every item: its kind and the assembler-level optimizer's
// information (owned by the optimizer).
class tai : public TLinkedListItem {
public:
  explicit tai(taitype item_kind) : kind(item_kind) {}
  TLinkedListItem* make_copy() const override;

  void* optimizer_info = nullptr;
  taitype kind;

protected:
  tai(const tai&) = default;
};

// An item that keeps the source position it was made at.
class tailineinfo : public tai {
public:
  explicit tailineinfo(taitype item_kind);
  TLinkedListItem* make_copy() const override;

  tfileposinfo source_position;

protected:
  tailineinfo(const tailineinfo&) = default;
};

// An item of any kind without data.
class tai_simple : public tai {
public:
  explicit tai_simple(taitype item_kind) : tai(item_kind) {}
  TLinkedListItem* make_copy() const override;

protected:
  tai_simple(const tai_simple&) = default;
};

// ---------------------------------------------------------------------------
// Structural items.  Items own their names and texts; a copy owns copies.

// The start of a section.
class tai_section : public tai {
public:
  // Flags and contents are the object layer's defaults for the section
  // type; a sec_user section named ".noinit" holds no bits.
  tai_section(TAsmSectiontype type, std::string_view section_name, int32_t section_alignment,
              TAsmSectionOrder order);
  // The same, then code: SPB_PROGBITS, executable and not writable.
  static tai_section* create_executable(TAsmSectiontype type, std::string_view section_name,
                                        int32_t section_alignment, TAsmSectionOrder order);
  TLinkedListItem* make_copy() const override;

  TAsmSectiontype section_type;
  TAsmSectionOrder section_order;
  int32_t alignment;
  std::string name;  // at most 255 characters
  TObjSection* object_section = nullptr;  // set by the object writers
  TSectionFlags flags;
  TSectionProgbits contents = SPB_None;

protected:
  tai_section(const tai_section&) = default;
};

// Internal errors of symbol definitions.
inline constexpr int32_t ie_symbol_local_definition_bind = 2013081601;
inline constexpr int32_t ie_symbol_weak_definition_bind = 2021092801;
inline constexpr int32_t ie_symbol_end_missing = 2013080301;

// The definition of a symbol at this place.
class tai_symbol : public tai {
public:
  // A local definition: the symbol's bind must be AB_NONE or AB_LOCAL
  // (internal error 2013081601) and becomes AB_LOCAL.
  static tai_symbol* create(TAsmSymbol* symbol, int32_t size);
  // The bind becomes AB_GLOBAL unless it is AB_GLOBAL or AB_PRIVATE_EXTERN.
  static tai_symbol* create_with_global_bind(TAsmSymbol* symbol, int32_t size);
  // The bind must be AB_NONE or AB_WEAK_EXTERNAL (internal error
  // 2021092801) and becomes AB_WEAK.
  static tai_symbol* create_with_weak_bind(TAsmSymbol* symbol, int32_t size);
  // The symbol declared by name in the current assembler data.
  static tai_symbol* create_for_name(std::string_view name, TAsmsymtype typ, int32_t size,
                                     tdef* def);
  static tai_symbol* create_for_name_global_bind(std::string_view name, TAsmsymtype typ,
                                                 int32_t size, tdef* def);
  static tai_symbol* create_for_name_private_bind(std::string_view name, TAsmsymtype typ,
                                                  int32_t size, tdef* def);
  static tai_symbol* create_for_name_with_value(std::string_view name, TAsmsymtype typ,
                                                int32_t size, int64_t value, tdef* def);
  TLinkedListItem* make_copy() const override;

  TAsmSymbol* symbol;
  int32_t value = 0;
  int32_t size;
  bool is_global = false;
  bool has_value = false;

protected:
  tai_symbol(TAsmSymbol* defined, int32_t symbol_size, bool global);
  tai_symbol(const tai_symbol&) = default;
};

// The end of a symbol's code or data.
class tai_symbol_end : public tailineinfo {
public:
  explicit tai_symbol_end(TAsmSymbol* ended);
  // The symbol of that name in the current assembler data; internal error
  // 2013080301 when there is none.
  static tai_symbol_end* create_for_name(std::string_view name);
  TLinkedListItem* make_copy() const override;

  TAsmSymbol* symbol;

protected:
  tai_symbol_end(const tai_symbol_end&) = default;
};

// Places a label here and marks it placed.
class tai_label : public tai {
public:
  explicit tai_label(TAsmLabel* placed);
  TLinkedListItem* make_copy() const override;

  TAsmLabel* label;

protected:
  tai_label(const tai_label&) = default;
};

class tai_directive : public tailineinfo {
public:
  tai_directive(TAsmDirective which, std::string_view directive_name);
  TLinkedListItem* make_copy() const override;

  std::string name;
  TAsmDirective directive;

protected:
  tai_directive(const tai_directive&) = default;
};

// Defines one symbol as another.
class tai_symbolpair : public tai {
public:
  tai_symbolpair(TSymbolPairKind kind_of_pair, std::string_view symbol, std::string_view value);
  TLinkedListItem* make_copy() const override;

  TSymbolPairKind pair_kind;
  std::string symbol_name;  // at most 255 characters
  std::string value_name;   // at most 255 characters

protected:
  tai_symbolpair(const tai_symbolpair&) = default;
};

class tai_comment : public tai {
public:
  explicit tai_comment(std::string comment_text);
  TLinkedListItem* make_copy() const override;

  std::string text;

protected:
  tai_comment(const tai_comment&) = default;
};

class tai_stab : public tai {
public:
  tai_stab(TStabType type, std::string stab_text);
  static tai_stab* create_from_short_string(TStabType type, std::string_view text);
  static tai_stab* create_from_string(TStabType type, std::string_view text);
  TLinkedListItem* make_copy() const override;

  std::string text;
  TStabType stab_type;

protected:
  tai_stab(const tai_stab&) = default;
};

// Forces a line-number entry at its place.
class tai_force_line : public tailineinfo {
public:
  tai_force_line() : tailineinfo(ait_force_line) {}
  TLinkedListItem* make_copy() const override;

protected:
  tai_force_line(const tai_force_line&) = default;
};

class tai_function_name : public tai {
public:
  explicit tai_function_name(std::string_view function_name);
  TLinkedListItem* make_copy() const override;

  std::string name;  // at most 255 characters

protected:
  tai_function_name(const tai_function_name&) = default;
};

// A point where the object file may be cut for smart linking.
class tai_cutobject : public tai {
public:
  explicit tai_cutobject(TCutPlace where = cut_normal) : tai(ait_cutobject), place(where) {}
  static tai_cutobject* create_begin() { return new tai_cutobject(cut_begin); }
  static tai_cutobject* create_end() { return new tai_cutobject(cut_end); }
  TLinkedListItem* make_copy() const override;

  TCutPlace place;

protected:
  tai_cutobject(const tai_cutobject&) = default;
};

// A position marker.
class tai_marker : public tai {
public:
  explicit tai_marker(TAsmMarker kind_of_marker) : tai(ait_marker), marker(kind_of_marker) {}
  TLinkedListItem* make_copy() const override;

  TAsmMarker marker;

protected:
  tai_marker(const tai_marker&) = default;
};

// A note that a temporary at a frame position is allocated or released.
class tai_tempalloc : public tai {
public:
  static tai_tempalloc* create_allocation_note(int32_t position, int32_t size);
  static tai_tempalloc* create_release_note(int32_t position, int32_t size);
  TLinkedListItem* make_copy() const override;

  bool is_allocation;
  int32_t position;
  int32_t size;

protected:
  tai_tempalloc(bool allocation, int32_t temp_position, int32_t temp_size)
      : tai(ait_tempalloc), is_allocation(allocation), position(temp_position), size(temp_size) {}
  tai_tempalloc(const tai_tempalloc&) = default;
};

// Internal errors of the register notes: tied to an item that is not an
// instruction.
inline constexpr int32_t ie_regalloc_allocation_not_instruction = 200411011;
inline constexpr int32_t ie_regalloc_release_not_instruction = 200411012;

// A register note: allocation, release, usage mark and the others.
class tai_regalloc : public tai {
public:
  tai_regalloc(TRegister reg, TRegAllocType how, tai* instruction_item);
  static tai_regalloc* create_allocation(TRegister reg, tai* instruction_item);
  static tai_regalloc* create_release(TRegister reg, tai* instruction_item);
  static tai_regalloc* create_sync_note(TRegister reg);
  static tai_regalloc* create_resize_note(TRegister reg);
  static tai_regalloc* create_usage_mark(TRegister reg);
  TLinkedListItem* make_copy() const override;

  TRegister register_ = NR_NO;
  TRegAllocType action;
  bool keep = false;           // set by the assembler-level optimizer
  tai* instruction = nullptr;  // not owned

protected:
  tai_regalloc(const tai_regalloc&) = default;
};

// A variable's new register location from here on.
class tai_varloc : public tai {
public:
  tai_varloc(tabstractnormalvarsym* var, TRegister reg)
      : tai(ait_varloc), new_register(reg), variable(var) {}
  static tai_varloc* create_pair(tabstractnormalvarsym* var, TRegister low, TRegister high);
  TLinkedListItem* make_copy() const override;

  TRegister new_register;
  TRegister new_register_high = NR_NO;
  tabstractnormalvarsym* variable;  // not owned

protected:
  tai_varloc(const tai_varloc&) = default;
};

// ---------------------------------------------------------------------------
// Alignment items.  The target installs its own class in
// alignment_item_class; the base class is what the lists make until then.

// Internal error: padding of more than 64 bytes asked for.
inline constexpr int32_t ie_align_fill_too_large = 200404293;

struct ctor_align_create {};
struct ctor_align_create_with_fill {};
struct ctor_align_create_limited {};
struct ctor_align_create_with_fill_limited {};

class tai_align_abstract;
using tai_align_class =
    TClassObject<tai_align_abstract, TClassCtor<ctor_align_create, tai_align_abstract, int32_t>,
                 TClassCtor<ctor_align_create_with_fill, tai_align_abstract, int32_t, uint8_t>,
                 TClassCtor<ctor_align_create_limited, tai_align_abstract, int32_t, int32_t>,
                 TClassCtor<ctor_align_create_with_fill_limited, tai_align_abstract, int32_t,
                            uint8_t, int32_t>>;

class tai_align_abstract : public tai {
public:
  // Alignment 1, 2, 4, 8, 16, 32 or 64, else 1; no fill byte.
  tai_align_abstract(ctor_align_create, int32_t boundary);
  // Alignment 1 to 32, else 1; padded with the fill byte.
  tai_align_abstract(ctor_align_create_with_fill, int32_t boundary, uint8_t fill);
  // Alignment as with a fill byte; at most `maximum` bytes of padding.
  tai_align_abstract(ctor_align_create_limited, int32_t boundary, int32_t maximum);
  tai_align_abstract(ctor_align_create_with_fill_limited, int32_t boundary, uint8_t fill,
                     int32_t maximum);
  // Aligned as with a fill byte, padded with zero bytes.
  static tai_align_abstract* create_zero_fill(int32_t boundary);
  TLinkedListItem* make_copy() const override;

  // The first fill_size bytes of the buffer (of at least 64 bytes) set to
  // the fill byte; internal error 200404293 for a fill size above 64.
  uint8_t* fill_padding_buffer(uint8_t* buffer) const;

  uint8_t alignment;
  uint8_t max_bytes;
  uint8_t fill_size = 0;
  uint8_t fill_byte = 0;
  bool use_fill_byte = false;

protected:
  tai_align_abstract(const tai_align_abstract&) = default;
};

// The class through which alignment items are made.
extern const tai_align_class* alignment_item_class;
extern const tai_align_class& alignment_item_base_class;

// ---------------------------------------------------------------------------
// List operations

// Appends a section item and its alignment item (through
// alignment_item_class) and counts the section; returns the section item.
tai_section* begin_section(TAsmList& list, TAsmSectiontype type, std::string_view name,
                           int32_t alignment, TAsmSectionOrder order = secorder_default);
tai_section* begin_executable_section(TAsmList& list, TAsmSectiontype type,
                                      std::string_view name, int32_t alignment,
                                      TAsmSectionOrder order = secorder_default);
// A cut point of place cut_normal when smart linking by library.
void mark_object_file_cut(TAsmList& list);

// The object layer's defaults of a section type: SF_A when the section is
// loaded, SF_W when writable, SF_X when executable; SPB_NOBITS for a
// section without data, SPB_NOTE and SPB_ARM_ATTRIBUTES for note and
// attribute sections, else SPB_None.
void object_section_flags_and_kind(TAsmSectiontype type, TSectionProgbits& contents,
                                   TSectionFlags& flags);

// ---------------------------------------------------------------------------
// Data items

// The constant kinds, in order; stored as one byte.
enum taiconst_type : uint8_t {
  aitconst_128bit,
  aitconst_64bit,
  aitconst_32bit,
  aitconst_16bit,
  aitconst_8bit,
  aitconst_sleb128bit,
  aitconst_uleb128bit,
  aitconst_rva_symbol,
  aitconst_secrel32_symbol,
  aitconst_darwin_dwarf_delta64,
  aitconst_darwin_dwarf_delta32,
  aitconst_half16bit,
  aitconst_gs,
  aitconst_16bit_unaligned,
  aitconst_32bit_unaligned,
  aitconst_64bit_unaligned,
  aitconst_farptr,
  aitconst_seg,
  aitconst_dgroup,
  aitconst_fardataseg,
  aitconst_got,
  aitconst_gotoff_symbol,
  aitconst_dtpoff,
  aitconst_gottpoff,
  aitconst_tpoff,
  aitconst_tlsgd,
  aitconst_tlsdesc
};

// Internal errors of the constants: the size of a 128-bit constant or of
// an unknown kind; the LEB128 size of a constant of another kind; a
// character constant of a size other than 1 or 2.
inline constexpr int32_t ie_const_no_size = 200603253;
inline constexpr int32_t ie_const_not_leb128 = 2019030301;
inline constexpr int32_t ie_const_character_size = 2010030701;

// An integer constant, the address of a symbol plus an offset, or the
// difference of two symbols.  A constant that holds a symbol owns one
// reference of it (and of its end symbol); nothing drops them.
class tai_const : public tai {
public:
  tai_const(taiconst_type constant_kind, int64_t constant_value);
  static tai_const* create_of_kind(taiconst_type kind, int64_t value);
  static tai_const* create_128bit(int64_t value);
  static tai_const* create_int64(int64_t value);
  static tai_const* create_uint64(uint64_t value);
  static tai_const* create_int32(int32_t value);
  static tai_const* create_ptrsized_int(int32_t value);
  static tai_const* create_int16(uint16_t value);
  static tai_const* create_int8(uint8_t value);
  static tai_const* create_unaligned_int64(int64_t value);
  static tai_const* create_unaligned_int32(int32_t value);
  static tai_const* create_unaligned_ptrsized_int(int32_t value);
  static tai_const* create_unaligned_int16(uint16_t value);
  // Size 1: the low byte; size 2: the low 16 bits; else internal error
  // 2010030701.
  static tai_const* create_character(int32_t size, uint32_t code);
  static tai_const* create_signed_leb128(int64_t value);
  static tai_const* create_unsigned_leb128(uint64_t value);
  // Integers used as addresses (32 bits wide on the target).
  static tai_const* create_code_address_value(int32_t value);
  static tai_const* create_data_address_value(int32_t value);
  static tai_const* create_unaligned_code_address_value(int32_t value);
  static tai_const* create_unaligned_data_address_value(int32_t value);
  static tai_const* create_null_code_address();
  static tai_const* create_null_data_address();
  static tai_const* create_unaligned_null_code_address();
  static tai_const* create_unaligned_null_data_address();
  // Symbol constants.
  static tai_const* create_symbol_of_kind(taiconst_type kind, TAsmSymbol* symbol);
  static tai_const* create_symbol_of_kind_plus(taiconst_type kind, TAsmSymbol* symbol,
                                               int32_t offset);
  static tai_const* create_symbol_address(TAsmSymbol* symbol);
  static tai_const* create_symbol_address_plus(TAsmSymbol* symbol, int32_t offset);
  static tai_const* create_rva_symbol(TAsmSymbol* symbol);
  static tai_const* create_symbol_difference(taiconst_type kind, TAsmSymbol* symbol,
                                             TAsmSymbol* end_symbol);
  static tai_const* create_symbol_difference_plus(taiconst_type kind, TAsmSymbol* symbol,
                                                  TAsmSymbol* end_symbol, int32_t offset);
  // Symbols referenced by name in the current assembler data.
  static tai_const* create_named_symbol_address(std::string_view name, int32_t offset);
  static tai_const* create_named_symbol_address_of_type(std::string_view name, TAsmsymtype typ,
                                                        int32_t offset);
  // No reference is added for the end symbol.
  static tai_const* create_named_symbol_difference(std::string_view name,
                                                   std::string_view end_name);
  static tai_const* create_named_symbol_of_kind(taiconst_type kind, std::string_view name,
                                                int32_t offset);
  static tai_const* create_named_symbol_of_kind_and_type(taiconst_type kind,
                                                         std::string_view name, TAsmsymtype typ,
                                                         int32_t offset);
  static tai_const* create_named_symbol_of_class(taiconst_type kind, std::string_view name,
                                                 const TAsmSymbolClass& symbol_class,
                                                 TAsmsymtype typ, int32_t offset);
  // A copy adds one reference to each symbol it holds.
  TLinkedListItem* make_copy() const override;

  // The size in bytes by kind; LEB128 constants are sized by their value
  // (cached), 6 when they hold a symbol.  Internal error 200603253 for a
  // 128-bit constant or an unknown kind.
  int32_t byte_size();
  // Computes and caches the LEB128 size; internal error 2019030301 for
  // another kind.
  int32_t compute_leb128_size();

  TAsmSymbol* symbol = nullptr;      // owned by the assembler data
  TAsmSymbol* end_symbol = nullptr;  // owned by the assembler data
  int64_t symbol_offset = 0;
  int64_t value = 0;
  taiconst_type const_kind;
  uint8_t leb128_size = 0;

protected:
  tai_const(const tai_const&) = default;
};

enum tairealconsttype : uint8_t {
  aitrealconst_s32bit,
  aitrealconst_s64bit,
  aitrealconst_s80bit,
  aitrealconst_s128bit,
  aitrealconst_s64comp
};

// A floating-point constant.  The 128-bit kind is held as an 80-bit
// extended; only its stored size differs.
class tai_realconst : public tai {
public:
  static tai_realconst* create_single(float value);
  static tai_realconst* create_double(double value);
  // `extended` holds the 10 bytes of the 80-bit value.
  static tai_realconst* create_extended(uint8_t stored, const uint8_t (&extended)[10]);
  static tai_realconst* create_float128(const uint8_t (&extended)[10]);
  static tai_realconst* create_comp(int64_t value);
  TLinkedListItem* make_copy() const override;

  // 4, 8, 10, 16 and 8 bytes for the five kinds in order.
  int32_t value_size() const;

  tairealconsttype real_kind;
  uint8_t stored_size;
  uint8_t real_value[16] = {};

protected:
  tai_realconst(tairealconsttype kind, uint8_t stored);
  tai_realconst(const tai_realconst&) = default;
};

// Raw bytes, emitted as they are.
class tai_string : public tailineinfo {
public:
  explicit tai_string(std::string_view text);
  static tai_string* create_from_text(std::string_view text) { return new tai_string(text); }
  // `length` bytes from the pointer, then a zero byte when asked.
  static tai_string* create_from_buffer(const void* data, int32_t length, bool add_terminator);
  TLinkedListItem* make_copy() const override;

  int32_t length() const { return static_cast<int32_t>(bytes.size()); }

  std::vector<uint8_t> bytes;

protected:
  tai_string(const tai_string&) = default;
};

// A block of uninitialised bytes named by its symbol.  A size of 0 or
// less becomes 8.
class tai_datablock : public tailineinfo {
public:
  static tai_datablock* create(std::string_view name, int32_t size, tdef* def, TAsmsymtype typ);
  static tai_datablock* create_with_global_bind(std::string_view name, int32_t size, tdef* def,
                                                TAsmsymtype typ);
  static tai_datablock* create_with_private_bind(std::string_view name, int32_t size, tdef* def,
                                                 TAsmsymtype typ);
  TLinkedListItem* make_copy() const override;

  bool is_global;
  TAsmSymbol* symbol;
  int32_t size;

protected:
  tai_datablock(std::string_view name, int32_t block_size, tdef* def, TAsmsymtype typ,
                TAsmsymbind bind, bool global);
  tai_datablock(const tai_datablock&) = default;
};

#endif
