#ifndef ZEK_OBJECTS_OGBASE_H
#define ZEK_OBJECTS_OGBASE_H

// The object model: the in-memory form of one object file.  An object data
// holds its sections (bytes and relocations), its symbols and its section
// groups; the internal assembler fills it pass by pass, an object writer
// turns it into a file, an object reader fills one from a file, and the
// internal linker lays the sections of many out.  These are the
// format-neutral bases: every object is created through a class object
// stored in the object data, so that a format can put its subclasses there.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "asmlists/aasmbase.h"
#include "base/chashlists.h"
#include "base/classref.h"
#include "base/clinkedlists.h"
#include "base/clists.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/settypes.h"

class TObjData;
class TObjSection;
class TObjSectionGroup;
class TObjSymbol;
class TExeSection;
class TExeSymbol;

// What a section is and does; a section's options are a set of these held
// in 16 bits (bit n = value n).
enum TObjSectionOption : uint8_t {
  oso_Data,          // the section holds bytes
  oso_load,          // occupies memory at run time
  oso_write,
  oso_executable,
  oso_keep,          // never removed by section garbage collection
  oso_plt,
  oso_debug,
  oso_strings,
  oso_debug_copy,
  oso_rela_relocs,
  oso_sparse_data,   // reserving space writes zero bytes
  oso_comdat,
  oso_threadvar,
  oso_note,
  oso_arm_attributes
};
static_assert(oso_arm_attributes == 14, "fifteen options in 16 bits");
using TObjSectionOptions = tenumset<TObjSectionOption, 16>;

enum TObjSectionComdatSelection : uint8_t {
  oscs_none,
  oscs_any,
  oscs_same_size,
  oscs_exact_match,
  oscs_associative,
  oscs_largest
};

enum TObjRelocationType : uint8_t {
  RELOC_ABSOLUTE,
  RELOC_FUNCTION_INDEX_LEB,
  RELOC_MEMORY_ADDR_LEB,
  RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB,
  RELOC_TYPE_INDEX_LEB,
  RELOC_GLOBAL_INDEX_LEB,
  RELOC_TAG_INDEX_LEB,
  RELOC_RELATIVE,
  RELOC_RVA,
  RELOC_SECREL32,
  RELOC_ZERO,
  RELOC_NONE,
  RELOC_PIC_PAIR,
  RELOC_GOTOFF,
  RELOC_RAW,
  RELOC_DTPOFF
};
static_assert(RELOC_DTPOFF == 15, "relocation types 0 to 15");

// The value names of the enumerations, as the dump texts show them.
const char* asm_symbind_name(TAsmsymbind bind);
const char* asm_symtype_name(TAsmsymtype typ);
const char* obj_relocation_type_name(TObjRelocationType typ);

// Internal errors of the object model.
inline constexpr int32_t ie_objsym_bad_bind = 200603016;
inline constexpr int32_t ie_objsym_no_section = 200603017;
inline constexpr int32_t ie_objsym_moved_forward = 200603014;
inline constexpr int32_t ie_objreloc_no_symbol = 200603034;
inline constexpr int32_t ie_objreloc_no_section = 200603036;
inline constexpr int32_t ie_objreloc_no_group = 2015111201;
inline constexpr int32_t ie_objsec_bad_alignment = 2022010401;
inline constexpr int32_t ie_objsec_no_data = 200602289;
inline constexpr int32_t ie_objsec_size_mismatch = 200602281;
inline constexpr int32_t ie_objsec_unsupported = 2012081501;
inline constexpr int32_t ie_objdata_foreign_section = 200403041;
inline constexpr int32_t ie_objdata_define_no_section = 2006030504;
inline constexpr int32_t ie_objdata_asmsym_no_type = 2018062800;
inline constexpr int32_t ie_objdata_reference_no_section = 200603052;
inline constexpr int32_t ie_objdata_emit_no_section = 200402251;
inline constexpr int32_t ie_objdata_reserve_no_section = 200402252;
inline constexpr int32_t ie_objdata_align_no_section = 200402253;

// Rounds value up to a multiple of alignment, a power of two; 0 counts as 1.
uint32_t align_up(uint32_t value, int32_t alignment);
uint64_t align_up(uint64_t value, int32_t alignment);

// ---------------------------------------------------------------------------
// Symbols.

// The symbol list of an object data: owns its symbols and knows its data.
class TObjSymbolList : public TZETypedHashObjectList<TObjSymbol> {
public:
  explicit TObjSymbolList(TObjData* owner)
      : TZETypedHashObjectList<TObjSymbol>(true), OwnerData(owner) {}
  TObjData* OwnerData;
};

struct ctor_objsym_create {};
using TObjSymbolClass =
    TClassObject<TObjSymbol,
                 TClassCtor<ctor_objsym_create, TObjSymbol, TObjSymbolList*, std::string_view>>;

class TObjSymbol : public TZEHashObject {
public:
  // Registers the symbol under its name in the list: AB_EXTERNAL, AT_NONE,
  // no section, symidx -1.
  TObjSymbol(ctor_objsym_create, TObjSymbolList* owner, std::string_view name);
  ~TObjSymbol() override = default;

  // Defines the symbol at the current end of the section in that pass.
  void place(uint8_t new_pass, TObjSection* section, TAsmsymbind new_bind, TAsmsymtype new_typ);
  // The section's MemPos plus offset; 0 without a section.
  uint64_t address() const;
  // "0x" and 8 upper-case hexadecimal digits of the low 32 bits of the
  // address plus delta.
  virtual std::string location_hex_text(int64_t delta) const;
  TObjData* owner_data() const;
  std::string dump_text() const;

  TAsmsymbind bind = AB_EXTERNAL;
  TAsmsymtype typ = AT_NONE;
  uint8_t pass = 0;
  uint8_t refs = 0;  // free for the format code
  int32_t symidx = -1;
  TObjSection* objsection = nullptr;
  uint32_t offset = 0;
  uint32_t size = 0;
  TExeSymbol* exesym = nullptr;
  // The symbol an indirect symbol stands for; nil for the others.
  TObjSymbol* indsym = nullptr;
  // Two references the format code keeps; the base carries them only (the
  // linker copies the second from a definition to the references it
  // settles).
  TZEObject* format_ref1 = nullptr;
  TZEObject* format_ref2 = nullptr;
};

extern const TObjSymbolClass& obj_symbol_class;

// ---------------------------------------------------------------------------
// Relocations.

// Bits of TObjRelocation.flags.
inline constexpr uint8_t rf_raw = 0x01;          // ftype is format-specific
inline constexpr uint8_t rf_vtable_slot = 0x04;  // not followed until found in use

class TObjRelocation : public TZEObject {
public:
  struct for_symbol {};
  struct for_section {};
  struct for_group {};
  struct raw {};
  // Internal errors 200603034, 200603036 and 2015111201 for a missing
  // target; the raw form accepts no symbol and sets the raw flag.
  TObjRelocation(for_symbol, uint32_t data_offset, TObjSymbol* target, TObjRelocationType type);
  TObjRelocation(for_section, uint32_t data_offset, TObjSection* target, TObjRelocationType type);
  TObjRelocation(for_group, uint32_t data_offset, TObjSectionGroup* target,
                 TObjRelocationType type);
  TObjRelocation(raw, uint32_t data_offset, TObjSymbol* target, uint8_t raw_type);

  // RELOC_RAW while the raw flag is set, else ftype.
  TObjRelocationType effective_type() const;
  // Stores the type and clears the raw flag.
  void set_type(TObjRelocationType type);
  std::string target_name() const;
  std::string dump_text() const;

  uint32_t DataOffset = 0;
  uint32_t orgsize = 0;
  TObjSymbol* symbol = nullptr;
  TObjSection* objsection = nullptr;
  TObjSectionGroup* group = nullptr;
  uint8_t ftype = 0;
  uint8_t size = 0;
  uint8_t flags = 0;
};

// ---------------------------------------------------------------------------
// Sections and groups.

struct ctor_objsec_create {};
using TObjSectionClass =
    TClassObject<TObjSection, TClassCtor<ctor_objsec_create, TObjSection, TZEHashObjectList*,
                                         std::string_view, int32_t, TObjSectionOptions>>;

class TObjSection : public TZEHashObject {
public:
  // Registers the section in the list; internal error 2022010401 for an
  // alignment that is neither 0 nor a power of two.
  TObjSection(ctor_objsec_create, TZEHashObjectList* owner, std::string_view name,
              int32_t alignment, TObjSectionOptions options);
  ~TObjSection() override;
  TObjSection(const TObjSection&) = delete;
  TObjSection& operator=(const TObjSection&) = delete;

  // Text appended to the name in the full name; empty here.
  virtual std::string name_suffix() const;
  // Always internal error 2012081501.
  [[noreturn]] virtual void unsupported_hook();
  // "0x" and 8 upper-case hexadecimal digits of the low 32 bits of MemPos
  // plus delta.
  virtual std::string location_hex_text(int64_t delta) const;

  // Adds options; adding oso_Data creates the byte store.
  void add_options(TObjSectionOptions options);
  // Appends the bytes; returns the offset they were written at.
  uint32_t write_bytes(const void* buffer, uint32_t length);
  uint32_t write_zeros(uint32_t count);
  // Grows the section by length: zero bytes with oso_sparse_data, else
  // only Size.
  void reserve(uint32_t length);
  // Grows only Size, whatever the options: the size passes lay sparse data
  // out without building its zeros.
  void grow(uint32_t length);
  void place_in_file(uint32_t& position);
  // Sets MemPos; returns the position after the section.
  uint64_t place_in_memory(uint64_t position);
  void add_symbol_reloc(uint32_t data_offset, TObjSymbol* target, TObjRelocationType type);
  void add_section_reloc(uint32_t data_offset, TObjSection* target, TObjRelocationType type);
  void add_raw_reloc(uint32_t data_offset, TObjSymbol* target, uint8_t raw_type);
  // Frees the bytes, the relocation list and the cached full name.
  void release_data();
  // The name with its suffix, inside "owner name(...)" when the section has
  // an owner data; computed once.
  const std::string& full_name();
  std::string dump_text() const;

  // The number writers; each appends and returns the offset written at.
  uint32_t write_int8(int8_t value);
  uint32_t write_uint8(uint8_t value);
  uint32_t write_int16_le(int16_t value);
  uint32_t write_uint16_le(uint16_t value);
  uint32_t write_int32_le(int32_t value);
  uint32_t write_uint32_le(uint32_t value);
  uint32_t write_int64_le(int64_t value);
  uint32_t write_uint64_le(uint64_t value);
  uint32_t write_int16_be(int16_t value);
  uint32_t write_uint16_be(uint16_t value);
  uint32_t write_int32_be(int32_t value);
  uint32_t write_uint32_be(uint32_t value);
  uint32_t write_int64_be(int64_t value);
  uint32_t write_uint64_be(uint64_t value);
  // The bytes of a short text (at most 255), and the same followed by a zero.
  uint32_t write_short_text(std::string_view text);
  uint32_t write_short_text_z(std::string_view text);

  std::unique_ptr<tdynamicarray> data;  // present while oso_Data is set
  TObjSectionOptions Options;
  uint32_t MaxSize = 0xFFFFFFFFu;
  TObjData* OwnerData = nullptr;
  uint32_t index = 0;
  int32_t SecSymIdx = 0;
  int32_t SecAlign = 0;
  uint32_t Size = 0;
  uint32_t DataPos = 0;
  uint64_t MemPos = 0;
  TObjSectionGroup* SecGroup = nullptr;
  TObjSection* format_section = nullptr;  // for the format code
  TObjSectionComdatSelection ComdatSel = oscs_none;
  int8_t DataAlignBytes = 0;
  std::unique_ptr<TZETypedObjectList<TObjRelocation>> Relocations;
  TExeSection* OwnerExeSection = nullptr;
  bool Used = false;
  TZETypedList<TObjSymbol> VtableRefs;

private:
  // Fatal 8030 or 8031 when growing by length passes MaxSize.
  void check_growth(uint32_t length) const;
  void append_reloc(TObjRelocation* reloc);

  std::string cached_full_name_;
  bool full_name_cached_ = false;
};

extern const TObjSectionClass& obj_section_class;

struct ctor_objgroup_create {};
using TObjSectionGroupClass =
    TClassObject<TObjSectionGroup, TClassCtor<ctor_objgroup_create, TObjSectionGroup,
                                              TZEHashObjectList*, std::string_view>>;

// A named group of sections; the linker reads its name and IsComdat, the
// other two fields belong to the format code.
class TObjSectionGroup : public TZEHashObject {
public:
  TObjSectionGroup(ctor_objgroup_create, TZEHashObjectList* owner, std::string_view name)
      : TZEHashObject(owner, name) {}

  uint64_t format_field1 = 0;
  uint64_t format_field2 = 0;
  bool IsComdat = false;
};

extern const TObjSectionGroupClass& obj_section_group_class;

// ---------------------------------------------------------------------------
// Stab entries (12 bytes, in the host's byte order).

#pragma pack(push, 1)
struct TObjStabEntry {
  uint32_t strpos;
  uint8_t ntype;
  uint8_t nother;
  uint16_t ndesc;
  uint32_t nvalue;
};
#pragma pack(pop)
static_assert(sizeof(TObjStabEntry) == 12, "stab entry layout");

// Swaps the bytes of strpos, ndesc and nvalue.
void swap_stab_entry(TObjStabEntry& entry);

// ---------------------------------------------------------------------------
// Object data.

struct ctor_objdata_create {};
using TObjDataClass =
    TClassObject<TObjData, TClassCtor<ctor_objdata_create, TObjData, const std::string&>>;

class TObjData : public TLinkedListItem {
public:
  explicit TObjData(ctor_objdata_create, const std::string& name);
  // Clears the bound-object-symbol field of every assembler symbol it bound,
  // then frees its lists.
  ~TObjData() override;
  TObjData(const TObjData&) = delete;
  TObjData& operator=(const TObjData&) = delete;

  // Object data are never copied as list items.
  TLinkedListItem* make_copy() const override;

  // The name the format gives a section of that kind; abstract here.
  virtual std::string name_of_section_type(TAsmSectiontype kind, const std::string& base_name,
                                           TAsmSectionOrder order);
  virtual int32_t default_alignment_of(TAsmSectiontype kind);
  virtual void flags_and_kind_of(TAsmSectiontype kind, TSectionProgbits& progbits,
                                 TSectionFlags& flags);
  // Each of the three makes the section current and returns it.
  virtual TObjSection* make_section_of_type(TAsmSectiontype kind, const std::string& base_name,
                                            TAsmSectionOrder order);
  virtual TObjSection* make_section_from_flags(TAsmSectiontype kind, TSectionFlags flags,
                                               TSectionProgbits progbits,
                                               const std::string& base_name,
                                               TAsmSectionOrder order);
  virtual TObjSection* find_or_create_section(const std::string& name, int32_t alignment,
                                              TObjSectionOptions options, bool reuse);
  virtual void prepare_debug_sections();
  virtual void define_alias_symbol(TSymbolPairKind kind, const std::string& name,
                                   const std::string& target_name);
  // Writes a value that needs a relocation and records it; abstract here.
  virtual void emit_relocated_value(int64_t value, uint32_t length, TObjSymbol* target,
                                    TObjRelocationType type);
  virtual void start_size_pass();
  virtual void start_write_pass();
  virtual void finish_size_pass();
  virtual void finish_write_pass();

  TObjSectionOptions options_of_section_type(TAsmSectiontype kind) const;

  TObjSection* find_section(std::string_view name) const;
  // Internal error 200403041 for a section of another object data.
  void set_current_section(TObjSection* section);
  TObjSectionGroup* create_section_group(std::string_view name);

  TObjSymbol* find_or_create_symbol(std::string_view name);
  TObjSymbol* define_symbol(std::string_view name, TAsmsymbind bind, TAsmsymtype typ);
  TObjSymbol* define_asm_symbol(TAsmSymbol* asm_symbol);
  TObjSymbol* reference_symbol(std::string_view name);
  TObjSymbol* reference_asm_symbol(TAsmSymbol* asm_symbol);
  // Clears the bound field of every assembler symbol bound so far.
  void reset_bound_asm_symbols();

  uint32_t emit_bytes(const void* buffer, uint32_t length);
  void emit_bytes_if_any(const void* buffer, uint32_t length);
  void reserve(uint32_t length);
  void align_current_section(int32_t alignment);

  // The number writers of TObjSection, on the current section.
  uint32_t write_int8(int8_t value);
  uint32_t write_uint8(uint8_t value);
  uint32_t write_int16_le(int16_t value);
  uint32_t write_uint16_le(uint16_t value);
  uint32_t write_int32_le(int32_t value);
  uint32_t write_uint32_le(uint32_t value);
  uint32_t write_int64_le(int64_t value);
  uint32_t write_uint64_le(uint64_t value);
  uint32_t write_int16_be(int16_t value);
  uint32_t write_uint16_be(uint16_t value);
  uint32_t write_int32_be(int32_t value);
  uint32_t write_uint32_be(uint32_t value);
  uint32_t write_int64_be(int64_t value);
  uint32_t write_uint64_be(uint64_t value);

  // Every section back to size and positions 0 with its bytes emptied.
  void reset_sections();
  void place_sections_in_file(uint32_t& position);

  TObjSection* CurrentSection = nullptr;
  std::unique_ptr<TZETypedHashObjectList<TObjSection>> Sections;
  const TObjSymbolClass* SymbolClass = &obj_symbol_class;
  const TObjSectionClass* SectionClass = &obj_section_class;
  const TObjSectionGroupClass* GroupClass = &obj_section_group_class;
  std::unique_ptr<TObjSymbolList> Symbols;
  std::unique_ptr<TZETypedList<TAsmSymbol>> BoundAsmSymbols;
  TObjSection* StabSection = nullptr;
  TObjSection* StabStrSection = nullptr;
  std::unique_ptr<TZETypedHashObjectList<TObjSectionGroup>> Groups;
  tcputype CpuType = cpu_none;
  std::string Name;  // at most 80 characters
  uint8_t CurrPass = 0;
  // Between start_size_pass and start_write_pass: sections only grow,
  // nothing is written into them.
  bool SizingPass = false;
  bool MarkFlag = false;

private:
  void bind_asm_symbol(TAsmSymbol* asm_symbol, TObjSymbol* symbol);
  void write_stab_header();
};

extern const TObjDataClass& obj_data_class;

// The low 32 bits of the value as "0x" and eight hexadecimal digits.
std::string hex8(uint64_t value);

#endif
