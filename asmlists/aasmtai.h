#ifndef ZEK_ASMLISTS_AASMTAI_H
#define ZEK_ASMLISTS_AASMTAI_H

// The items of an assembler list as far as the assembler block node needs
// them: the item classes of assembler blocks and inline code (below),
// their unit-file records, their stored references and the section count
// of a loaded list.  Items are not stored in unit files yet: the
// stand-ins (asmlists/standins.cpp) handle the end record and report
// internal error ie_asm_item_missing for an item.

#include <cstdint>

#include <string>

#include "asmlists/cgbase.h"
#include "base/clinkedlists.h"
#include "base/globtype.h"

class Tcompilerppufile;
class TAsmSymbol;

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
void count_section_item(TLinkedList& list, TLinkedListItem* item);

// ---------------------------------------------------------------------------
// Item classes
//
// The items that assembler blocks and inline code put into a block's list:
// position markers, register notes, forced line entries and integer
// constants.  They carry their kind and their data so that the code
// generator and the tests read them; storing them in unit files follows
// with the rest of the assembler lists.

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

// The base of every item: its kind.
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

// Forces a line-number entry at its place.
class tai_force_line : public tailineinfo {
public:
  tai_force_line() : tailineinfo(ait_force_line) {}
  TLinkedListItem* make_copy() const override;

protected:
  tai_force_line(const tai_force_line&) = default;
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

// A register note: allocation, release, usage mark and the others.
class tai_regalloc : public tai {
public:
  tai_regalloc(TRegister reg, TRegAllocType how, tai* instruction_item);
  static tai_regalloc* create_allocation(TRegister reg, tai* instruction_item);
  static tai_regalloc* create_release(TRegister reg, tai* instruction_item);
  static tai_regalloc* create_usage_mark(TRegister reg);
  TLinkedListItem* make_copy() const override;

  TRegister register_ = NR_NO;
  TRegAllocType action;
  bool keep = false;
  tai* instruction = nullptr;  // not owned

protected:
  tai_regalloc(const tai_regalloc&) = default;
};

// Internal errors of the register notes: tied to an item that is not an
// instruction.
inline constexpr int32_t ie_regalloc_allocation_not_instruction = 200411011;
inline constexpr int32_t ie_regalloc_release_not_instruction = 200411012;

// An integer constant, or the address of a symbol plus an offset.  A
// symbol referred to by name keeps its name in `symbol_name`; `symbol` is
// the module's symbol of that name when assembler data is current.
class tai_const : public tai {
public:
  tai_const(taiconst_type constant_kind, int64_t constant_value);
  static tai_const* create_int8(uint8_t value);
  static tai_const* create_int16(uint16_t value);
  static tai_const* create_int32(int32_t value);
  // The target's address size: 32 bits.
  static tai_const* create_ptrsized_int(int32_t value);
  // A 32-bit item holding the address of the symbol of that name plus the
  // offset.
  static tai_const* create_named_symbol_address(const std::string& name, int32_t offset);
  TLinkedListItem* make_copy() const override;

  // The size of the constant in bytes: 8, 4, 2 or 1 for the fixed kinds
  // this list uses; 0 for the others.
  int32_t byte_size() const;

  TAsmSymbol* symbol = nullptr;      // not owned
  TAsmSymbol* end_symbol = nullptr;  // not owned
  std::string symbol_name;           // the name a named symbol item refers to
  int64_t symbol_offset = 0;
  int64_t value = 0;
  taiconst_type const_kind;
  uint8_t leb128_size = 0;

protected:
  tai_const(const tai_const&) = default;
};

#endif
