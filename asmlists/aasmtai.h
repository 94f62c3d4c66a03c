#ifndef ZEK_ASMLISTS_AASMTAI_H
#define ZEK_ASMLISTS_AASMTAI_H

// The items of an assembler list: the item base classes, the items that
// structure a list (sections, symbol definitions and ends, labels,
// directives, symbol pairs, comments, stabs, line and name markers, cut
// points, position markers, notes about temporaries, registers and
// variable locations), the alignment item that opens every section,
// unwind directives, attributes and call-frame information, machine
// instructions with their operands, and the data items (integer and
// address constants, floating-point constants, byte strings, uninitialised
// blocks).  Every item can be written to a unit file as one record (the
// marker byte, its kind and its fields); the kinds registered in
// item_class_by_kind can be loaded again (asmlists/aasmtai_ppu.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/cheap.h"
#include "base/classref.h"
#include "base/clinkedlists.h"
#include "base/globtype.h"
#include "symbols/symppu.h"

class Tcompilerppufile;
class tdef;
class tabstractnormalvarsym;
class TObjSection;

// Internal error: a list entry to be stored that is no assembler item.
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
// Internal errors of operands that have no stored form: on writing and on
// reading.
inline constexpr int32_t ie_asm_operand_not_writable = 2007010211;
inline constexpr int32_t ie_asm_operand_not_readable = 2007010210;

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

class tai;

// The constructor that loads an item of a kind from a unit file, reading
// its fields in the order they were written.
struct ctor_item_load {};
using tai_class = TClassObject<tai, TClassCtor<ctor_item_load, tai, taitype, Tcompilerppufile&>>;

// The class that loads items of each kind; nil for a kind that cannot be
// loaded.  Filled at start-up by fill_asm_item_class_table.
extern const tai_class* item_class_by_kind[asm_item_kind_max + 1];
// The classes that load instructions and alignment items: the generic ones
// until the target installs its own (beside instruction_item_class and
// alignment_item_class), before the table is filled.
extern const tai_class* instruction_load_class;
extern const tai_class* alignment_load_class;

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
  // A routine's items are made and freed by the thousand.
  ZEK_SMALL_OBJECT_OPERATORS
  // Sets the kind; reads nothing.
  tai(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  TLinkedListItem* make_copy() const override;

  // Writes the item's fields (not the marker and kind), each class its
  // parent's first.
  virtual void write_to_unit_file(Tcompilerppufile& file);
  // Pointers to stored references before writing, and back after loading.
  virtual void build_deref_info() {}
  virtual void resolve_deref_info() {}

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
  tailineinfo(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_section(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_symbol(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_symbol_end(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

  TAsmSymbol* symbol;

protected:
  tai_symbol_end(const tai_symbol_end&) = default;
};

// Places a label here and marks it placed.
class tai_label : public tai {
public:
  explicit tai_label(TAsmLabel* placed);
  TLinkedListItem* make_copy() const override;
  tai_label(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;
  // Marks the label placed when the item has one.
  void resolve_deref_info() override;

  TAsmLabel* label;

protected:
  tai_label(const tai_label&) = default;
};

class tai_directive : public tailineinfo {
public:
  tai_directive(TAsmDirective which, std::string_view directive_name);
  TLinkedListItem* make_copy() const override;
  tai_directive(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_symbolpair(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_comment(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_stab(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_force_line(ctor_item_load, taitype item_kind, Tcompilerppufile& file);

protected:
  tai_force_line(const tai_force_line&) = default;
};

class tai_function_name : public tai {
public:
  explicit tai_function_name(std::string_view function_name);
  TLinkedListItem* make_copy() const override;
  tai_function_name(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_cutobject(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

  TCutPlace place;

protected:
  tai_cutobject(const tai_cutobject&) = default;
};

// A position marker.
class tai_marker : public tai {
public:
  explicit tai_marker(TAsmMarker kind_of_marker) : tai(ait_marker), marker(kind_of_marker) {}
  TLinkedListItem* make_copy() const override;
  tai_marker(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_tempalloc(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_regalloc(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_align_abstract(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
// Unwind directives, attributes and call-frame information.  They belong to
// the item model, but nothing on this target makes them.

enum TAsmSehDirective : uint8_t {
  ash_proc,
  ash_endproc,
  ash_endprologue,
  ash_handler,
  ash_handlerdata,
  ash_eh,
  ash_32,
  ash_no32,
  ash_setframe,
  ash_stackalloc,
  ash_pushreg,
  ash_savereg,
  ash_savereg_x,
  ash_saveregp,
  ash_saveregp_x,
  ash_savexmm,
  ash_savefreg,
  ash_savefreg_x,
  ash_savefregp,
  ash_savefregp_x,
  ash_pushframe,
  ash_setfp,
  ash_addfp,
  ash_savefplr,
  ash_savefplr_x,
  ash_nop,
  ash_pushnv,
  ash_savenv
};
static_assert(ash_savenv == 27, "28 unwind directives");

// What data an unwind directive carries.
enum TSehDirectiveDatatype : uint8_t { sd_none, sd_string, sd_reg, sd_offset, sd_regoffset };

// The data kind each directive carries.
TSehDirectiveDatatype seh_directive_data_kind(TAsmSehDirective directive);

class tai_seh_directive : public tai {
public:
  explicit tai_seh_directive(TAsmSehDirective which);
  static tai_seh_directive* create_with_name(TAsmSehDirective which, std::string_view name);
  static tai_seh_directive* create_with_register(TAsmSehDirective which, TRegister reg);
  static tai_seh_directive* create_with_offset(TAsmSehDirective which, uint32_t offset);
  static tai_seh_directive* create_with_register_offset(TAsmSehDirective which, TRegister reg,
                                                        uint32_t offset);
  TLinkedListItem* make_copy() const override;
  tai_seh_directive(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;
  virtual void target_hook() {}

  TAsmSehDirective directive;
  TSehDirectiveDatatype data_kind;
  // sd_string
  std::string name;  // at most 255 characters
  uint8_t name_flags = 0;
  // sd_reg, sd_offset, sd_regoffset
  TRegister register_ = NR_NO;
  uint32_t offset = 0;

protected:
  tai_seh_directive(const tai_seh_directive&) = default;
};

enum teattrtyp : uint8_t { eattrtype_none, eattrtype_dword, eattrtype_ntbs };

// An attribute of kind ait_eabi_attribute or ait_attribute: a number or a
// text under a tag.
class tai_attribute : public tai {
public:
  static tai_attribute* create_dword(taitype item_kind, uint32_t tag, uint32_t value);
  static tai_attribute* create_text(taitype item_kind, uint32_t tag, std::string_view text);
  TLinkedListItem* make_copy() const override;
  void write_to_unit_file(Tcompilerppufile& file) override;

  teattrtyp attribute_type = eattrtype_none;
  uint32_t tag = 0;
  uint32_t value = 0;
  std::string text;

protected:
  explicit tai_attribute(taitype item_kind) : tai(item_kind) {}
  tai_attribute(const tai_attribute&) = default;
};

enum tcfikind : uint8_t {
  cfi_startproc,
  cfi_endproc,
  cfi_personality,
  cfi_personality_id,
  cfi_fde_data,
  cfi_lsda_encoding,
  cfi_inline_lsda,
  cfi_def_cfa,
  cfi_def_cfa_register,
  cfi_def_cfa_offset,
  cfi_adjust_cfa_offset,
  cfi_offset,
  cfi_val_offset,
  cfi_rel_offset,
  cfi_register,
  cfi_restore,
  cfi_undefined,
  cfi_same_value,
  cfi_remember_state,
  cfi_restore_state,
  cfi_return_column,
  cfi_signal_frame,
  cfi_window_save,
  cfi_escape,
  cfi_val_encoded_addr
};
static_assert(cfi_val_encoded_addr == 24, "25 call-frame information kinds");

// Call-frame information items, kind ait_cfi.
class tai_cfi_base : public tai {
public:
  explicit tai_cfi_base(tcfikind which) : tai(ait_cfi), cfi_kind(which) {}
  TLinkedListItem* make_copy() const override;

  tcfikind cfi_kind;

protected:
  tai_cfi_base(const tai_cfi_base&) = default;
};

class tai_cfi_op_none : public tai_cfi_base {
public:
  explicit tai_cfi_op_none(tcfikind which) : tai_cfi_base(which) {}
  TLinkedListItem* make_copy() const override;

protected:
  tai_cfi_op_none(const tai_cfi_op_none&) = default;
};

class tai_cfi_op_val : public tai_cfi_base {
public:
  tai_cfi_op_val(tcfikind which, int64_t operand) : tai_cfi_base(which), value(operand) {}
  TLinkedListItem* make_copy() const override;

  int64_t value;

protected:
  tai_cfi_op_val(const tai_cfi_op_val&) = default;
};

class tai_cfi_op_string : public tai_cfi_base {
public:
  tai_cfi_op_string(tcfikind which, std::string_view operand)
      : tai_cfi_base(which), text(operand) {}
  TLinkedListItem* make_copy() const override;

  std::string text;

protected:
  tai_cfi_op_string(const tai_cfi_op_string&) = default;
};

class tai_cfi_op_val_string : public tai_cfi_op_val {
public:
  tai_cfi_op_val_string(tcfikind which, int64_t operand, std::string_view operand_text)
      : tai_cfi_op_val(which, operand), text(operand_text) {}
  TLinkedListItem* make_copy() const override;

  std::string text;

protected:
  tai_cfi_op_val_string(const tai_cfi_op_val_string&) = default;
};

class tai_cfi_op_string_string : public tai_cfi_op_string {
public:
  tai_cfi_op_string_string(tcfikind which, std::string_view operand, std::string_view second)
      : tai_cfi_op_string(which, operand), text2(second) {}
  TLinkedListItem* make_copy() const override;

  std::string text2;

protected:
  tai_cfi_op_string_string(const tai_cfi_op_string_string&) = default;
};

class tai_cfi_op_reg : public tai_cfi_base {
public:
  tai_cfi_op_reg(tcfikind which, TRegister reg) : tai_cfi_base(which), register_(reg) {}
  TLinkedListItem* make_copy() const override;

  TRegister register_;

protected:
  tai_cfi_op_reg(const tai_cfi_op_reg&) = default;
};

class tai_cfi_op_reg_val : public tai_cfi_op_reg {
public:
  tai_cfi_op_reg_val(tcfikind which, TRegister reg, int64_t operand)
      : tai_cfi_op_reg(which, reg), value(operand) {}
  TLinkedListItem* make_copy() const override;

  int64_t value;

protected:
  tai_cfi_op_reg_val(const tai_cfi_op_reg_val&) = default;
};

class tai_cfi_op_reg_reg : public tai_cfi_op_reg {
public:
  tai_cfi_op_reg_reg(tcfikind which, TRegister reg, TRegister second)
      : tai_cfi_op_reg(which, reg), register2(second) {}
  TLinkedListItem* make_copy() const override;

  TRegister register2;

protected:
  tai_cfi_op_reg_reg(const tai_cfi_op_reg_reg&) = default;
};

// ---------------------------------------------------------------------------
// Instruction items.  The target declares its opcodes and condition codes
// (wasm/cpubase.h) and installs its own class in instruction_item_class;
// the generic class is what the lists make until then.

enum TAsmOp : uint16_t;
enum TAsmCond : uint8_t;
class TWasmFuncType;
class TObjData;

// The operand kinds, in order.
enum toptype : uint8_t {
  top_none,
  top_reg,
  top_ref,
  top_const,
  top_bool,
  top_local,
  top_functype,
  top_single,
  top_double
};

// How an instruction uses a register.
enum topertype : uint8_t { operand_read, operand_write, operand_readwrite };

// A local variable or parameter whose place is fixed later.  `sym_ref` is
// the stored form of `sym`, filled only for unit files.
struct tlocaloper {
  tabstractnormalvarsym* sym = nullptr;  // not owned
  tderef sym_ref;
  int32_t disp = 0;
  TRegister index_reg = NR_NO;
  uint8_t scale = 0;
  bool take_offset = false;
  bool must_be_ref = false;
};

// One operand record.  The reference, the local record and the function
// type are owned by the instruction that holds the record.
struct toper {
  ZEK_SMALL_OBJECT_OPERATORS
  int32_t type_mask;  // the target's per-operand information
  toptype op_kind;
  union {
    TRegister op_reg;
    treference* op_ref;
    int64_t op_const;
    bool op_bool;
    tlocaloper* op_local;
    TWasmFuncType* op_functype;
    float op_single;
    double op_double;
  };
};
static_assert(sizeof(toper) == 16, "an operand record is 16 bytes");

// The number of operand places of an instruction.
inline constexpr int32_t max_operands = 2;

// Internal errors of instructions: a reference to a symbol without an
// addressing mode while position-independent code is made; a local operand
// without a symbol; register-allocator queries the target does not answer;
// an operand index beyond the operand places.
inline constexpr int32_t ie_operand_symbol_without_addressing = 200502052;
inline constexpr int32_t ie_local_operand_without_symbol = 200204251;
inline constexpr int32_t ie_instruction_move_query = 2004040901;
inline constexpr int32_t ie_instruction_access_query = 2004040902;
inline constexpr int32_t ie_operand_index_out_of_range = 2026131301;

class tai_cpu_abstract;

// The method (code and object) the operand setters report each register
// they store to; empty while no register allocators exist.
struct tregisterusehook {
  using tcode = void (*)(void* object, tai_cpu_abstract* instruction, TRegister reg);

  void* object = nullptr;
  tcode code = nullptr;

  explicit operator bool() const { return code != nullptr; }
  void operator()(tai_cpu_abstract* instruction, TRegister reg) const {
    code(object, instruction, reg);
  }
};
extern tregisterusehook register_use_hook;

struct ctor_cpu_create {};

using tai_cpu_class =
    TClassObject<tai_cpu_abstract, TClassCtor<ctor_cpu_create, tai_cpu_abstract, TAsmOp>>;

// A machine instruction: opcode, condition and up to two operands.  Operand
// records are made on demand and kept; the instruction owns them and what
// they own, and a reference operand holds one reference of each of its
// symbols (never dropped).
class tai_cpu_abstract : public tailineinfo {
public:
  // Kind ait_instruction at the current source position, no operands,
  // condition C_None.
  tai_cpu_abstract(ctor_cpu_create, TAsmOp op);
  ~tai_cpu_abstract() override;
  // The copy owns its own records, references, local records and function
  // types; each reference operand adds one reference to its symbols.
  TLinkedListItem* make_copy() const override;
  tai_cpu_abstract(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;
  // Each operand through build_operand_deref_info and
  // resolve_operand_deref_info.
  void build_deref_info() override;
  void resolve_deref_info() override;

  // The stored form of an operand in unit files: its kind, type mask and
  // value.  An operand kind without a stored form is internal error
  // 2007010211 on writing and 2007010210 on reading.
  virtual void read_operand_from_unit_file(Tcompilerppufile& file, toper& operand);
  virtual void write_operand_to_unit_file(Tcompilerppufile& file, const toper& operand);
  // Stored references of an operand before writing and after loading; the
  // base reports the abstract-method error.
  virtual void build_operand_deref_info(toper& operand);
  virtual void resolve_operand_deref_info(toper& operand);
  // Makes the operand a copy of `source`, reporting its registers to the
  // hook; the copy owns its own reference, local record and function type,
  // and adds no symbol reference.
  virtual void copy_operand_from(int32_t index, const toper& source);
  // Frees what the operand owns; the kind becomes top_none.  Symbol
  // references are kept.
  virtual void reset_operand(int32_t index);
  // Queries of the register allocator; the target answers them (internal
  // errors 2004040901 and 2004040902 here).
  virtual bool is_move_within_register_type(TRegisterType type);
  virtual topertype operand_access(int32_t index);
  // operand_read.
  virtual topertype reference_register_access(int32_t index, TRegister reg);
  // The internal assembler's size and write passes: 0 and nothing here.
  virtual int32_t encoded_size(TObjData* data);
  virtual void encode(TObjData* data);
  virtual void extra_pass_hook() {}
  virtual void before_size_pass() {}

  // Makes records (kind top_none) until `count` exist; a count above the
  // operand places is internal error 2026131301.
  void ensure_operand_records(int32_t count);
  // The setters refuse an index of 2 or more (internal error 2026131301).
  void set_register_operand(int32_t index, TRegister reg);
  void set_const_operand(int32_t index, int64_t value);
  // A copy of the whole reference; the base and then the index register
  // go to the hook, one reference is added to each symbol.
  void set_reference_operand(int32_t index, const treference& reference);
  // A reference to the symbol plus offset, alignment 1, addressing addr_full.
  void set_symbol_operand(int32_t index, TAsmSymbol* symbol, int32_t offset);
  // Internal error 200204251 for a nil symbol; the hook is not called.
  void set_local_operand(int32_t index, tabstractnormalvarsym* symbol, int32_t displacement,
                         TRegister index_reg, uint8_t scale, bool take_offset, bool must_be_ref);
  void assign_condition(TAsmCond cond) { condition = cond; }

  TAsmCond condition;
  uint8_t operand_count = 0;       // set by the target's constructors
  uint8_t allocated_operands = 0;  // records made so far
  toper* operands[max_operands] = {nullptr, nullptr};
  TAsmOp opcode;
  uint8_t spare_flag = 0;

protected:
  // A byte copy: the records are still the source's.  make_copy gives the
  // copy its own.
  tai_cpu_abstract(const tai_cpu_abstract&) = default;
  // Gives a byte copy records of its own, as make_copy describes.
  void take_own_operands();
  // The record of an operand whose setter runs: ensured, and reset when it
  // holds another kind.
  toper& operand_for_kind(int32_t index, toptype kind);
};

// The generic instruction that handles local operands in unit files: every
// target's instruction class derives from it.
class tai_cpu_abstract_sym : public tai_cpu_abstract {
public:
  tai_cpu_abstract_sym(ctor_cpu_create, TAsmOp op) : tai_cpu_abstract(ctor_cpu_create{}, op) {}
  TLinkedListItem* make_copy() const override;
  tai_cpu_abstract_sym(ctor_item_load, taitype item_kind, Tcompilerppufile& file);

  // A local operand's symbol to its stored reference and back; other
  // operands are left alone.
  void build_operand_deref_info(toper& operand) override;
  void resolve_operand_deref_info(toper& operand) override;

protected:
  tai_cpu_abstract_sym(const tai_cpu_abstract_sym&) = default;
};

// The class through which instructions are made.
extern const tai_cpu_class* instruction_item_class;
extern const tai_cpu_class& instruction_item_base_class;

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
  tai_const(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_realconst(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_string(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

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
  tai_datablock(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  void write_to_unit_file(Tcompilerppufile& file) override;

  bool is_global;
  TAsmSymbol* symbol;
  int32_t size;

protected:
  tai_datablock(std::string_view name, int32_t block_size, tdef* def, TAsmsymtype typ,
                TAsmsymbind bind, bool global);
  tai_datablock(const tai_datablock&) = default;
};

#endif
