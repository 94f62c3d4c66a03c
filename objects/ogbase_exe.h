#ifndef ZEK_OBJECTS_OGBASE_EXE_H
#define ZEK_OBJECTS_OGBASE_EXE_H

// The output side of the internal linker.  The linker interprets its link
// script in passes and calls one operation of a TExeOutput per statement:
// the output collects the input object datas, enters their symbols into one
// table of exe symbols and settles references, groups the object sections
// into exe sections in script order, removes what nothing reaches, assigns
// memory and file positions, lets the format patch relocations and writes
// the image.  The format supplies the image writer and the relocation
// arithmetic through the abstract operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/chashlists.h"
#include "base/classref.h"
#include "base/clists.h"
#include "objects/ogbase.h"
#include "objects/owbase.h"

class TExeOutput;
class TExeVTable;

enum TExeWriteMode : uint8_t { ewm_exefull, ewm_dbgonly, ewm_exeonly };

// What is known of a global name; resolved means above symstate_undefweak.
enum TSymbolState : uint8_t {
  symstate_undefined,
  symstate_undefweak,
  symstate_defined,
  symstate_defweak,
  symstate_common,
  symstate_dynamic
};

enum TlibKind : uint8_t { lkArchive, lkObject, lkGroup };

// Internal errors of the executable output and the link steps.
inline constexpr int32_t ie_exe_close_without_section = 200602184;
inline constexpr int32_t ie_exe_objsection_without_section = 200602181;
inline constexpr int32_t ie_exe_place_unknown_symbol = 200603041;
inline constexpr int32_t ie_exe_place_unknown_provided = 2006030403;
inline constexpr int32_t ie_exe_provided_not_entered = 201206301;
inline constexpr int32_t ie_exe_zeros_too_many = 200602254;
inline constexpr int32_t ie_exe_values_too_many = 2006022505;
inline constexpr int32_t ie_exe_reloc_section_unused = 200603301;
inline constexpr int32_t ie_exe_reloc_without_data = 2002051801;
inline constexpr int32_t ie_exe_wrong_data_size = 2010092801;
inline constexpr int32_t ie_exe_write_position_behind = 2012103002;
inline constexpr int32_t ie_exe_write_without_data = 2006030404;
inline constexpr int32_t ie_exe_write_bad_position = 2006022503;
inline constexpr int32_t ie_lib_not_archive = 2012071501;
inline constexpr int32_t ie_lib_not_group = 2012071502;
inline constexpr int32_t ie_lib_not_object = 2012071503;
inline constexpr int32_t ie_link_bad_bind = 2019050510;
inline constexpr int32_t ie_link_common_not_common = 200606241;
inline constexpr int32_t ie_link_external_not_external = 200606242;
inline constexpr int32_t ie_vt_inherit_no_separator = 200603311;
inline constexpr int32_t ie_vt_inherit_unknown_table = 200603312;
inline constexpr int32_t ie_vt_size_twice = 200603313;
inline constexpr int32_t ie_vt_entry_bad_index = 200603318;
inline constexpr int32_t ie_vt_entry_no_separator = 200603319;
inline constexpr int32_t ie_vt_entry_unknown_table = 2006033110;
// A VTENTRY record for a table that no VTINHERIT record described.
inline constexpr int32_t ie_vt_entry_table_undescribed = 2006033113;
inline constexpr int32_t ie_vt_slot_without_reloc = 200604011;
inline constexpr int32_t ie_vt_table_undefined = 200604012;
inline constexpr int32_t ie_gc_section_not_placed = 202102001;
inline constexpr int32_t ie_vt_ref_no_separator = 200603314;
inline constexpr int32_t ie_vt_ref_unknown_table = 200603315;
inline constexpr int32_t ie_vt_ref_bad_index = 200603317;
inline constexpr int32_t ie_vt_ref_undescribed_table = 2006033112;
inline constexpr int32_t ie_gc_symbol_not_entered = 200603063;
inline constexpr int32_t ie_gc_reloc_without_target = 200603316;
inline constexpr int32_t ie_gc_map_reloc_without_target = 2006033111;

// ---------------------------------------------------------------------------
// Exe sections and exe symbols.

struct ctor_exesec_create {};
using TExeSectionClass =
    TClassObject<TExeSection,
                 TClassCtor<ctor_exesec_create, TExeSection, TZEHashObjectList*, std::string_view>>;

class TExeSection : public TZEHashObject {
public:
  TExeSection(ctor_exesec_create, TZEHashObjectList* owner, std::string_view name);

  // Appends the object section and marks it used; unless the properties are
  // ignored, the first section gives the options and a later one that
  // differs in oso_Data is the error "Incompatible section options".
  virtual void place_object_section(TObjSection* section, bool ignore_properties);
  // "0x" and 8 upper-case hexadecimal digits of the low 32 bits of MemPos
  // plus delta.
  virtual std::string location_hex_text(int64_t delta) const;

  int32_t SecIndex = 0;
  TZETypedList<TObjSection> ObjSections;  // not owned
  uint64_t Size = 0;
  uint64_t DataPos = 0;
  uint64_t MemPos = 0;
  int32_t SecAlign = 0;
  bool Disabled = false;
  TObjSectionOptions Options;
};

extern const TExeSectionClass& exe_section_class;

class TExeSymbol : public TZEHashObject {
public:
  TExeSymbol(TZEHashObjectList* owner, std::string_view name, TObjSymbol* symbol);
  ~TExeSymbol() override;

  TObjSymbol* ObjSymbol;
  TSymbolState State = symstate_undefined;
  bool Used = false;
  std::unique_ptr<TExeVTable> VTable;
  // Two references the format writer keeps.
  TZEObject* format_ref1 = nullptr;
  TZEObject* format_ref2 = nullptr;
};

// ---------------------------------------------------------------------------
// Libraries.

// The format's object reader as the output makes one for an archive member.
// A reader class installed here needs a constructor taking the tag.
struct ctor_objinput_create {};
using TObjInputClass = TClassObject<TObjInput, TClassCtor<ctor_objinput_create, TObjInput>>;

class TStaticLibrary : public TZEObject {
public:
  struct create_archive {};
  struct create_object {};
  struct create_group {};
  // Each takes over what it is given.
  TStaticLibrary(create_archive, const std::string& name, tobjectreader* reader,
                 const TObjInputClass* input_class);
  TStaticLibrary(create_object, TObjData* data, bool as_needed = false);
  explicit TStaticLibrary(create_group);
  ~TStaticLibrary() override;
  TStaticLibrary(const TStaticLibrary&) = delete;
  TStaticLibrary& operator=(const TStaticLibrary&) = delete;

  // The payload by kind; internal errors 2012071501, 2012071503 and
  // 2012071502 for a library of another kind.
  tobjectreader* archive_source() const;
  TObjData* object_item() const;
  TZETypedObjectList<TStaticLibrary>* member_libraries() const;

  std::string Name;
  const TObjInputClass* ObjInputClass = nullptr;
  TlibKind Kind;
  bool AsNeeded = false;

private:
  std::unique_ptr<tobjectreader> reader_;
  std::unique_ptr<TObjData> object_;
  std::unique_ptr<TZETypedObjectList<TStaticLibrary>> members_;
};

class TImportSymbol : public TZEHashObject {
public:
  // The mangled name is cut to 255 characters.
  TImportSymbol(TZEHashObjectList* owner, std::string_view name, const std::string& mangled_name,
                int32_t ordinal, bool is_variable);

  int32_t OrdNr;
  bool IsVar;
  std::string MangledName;
};

class TImportLibrary : public TZEHashObject {
public:
  TImportLibrary(TZEHashObjectList* owner, std::string_view module_name)
      : TZEHashObject(owner, module_name) {}

  TZETypedHashObjectList<TImportSymbol> ImportSymbols{true};
};

// ---------------------------------------------------------------------------
// Virtual-method tables, as the inputs describe them for removing unused
// slots.

struct TExeVTableEntry {
  TObjRelocation* Reloc = nullptr;
  uint8_t OrgType = 0;
  uint8_t OrgFlags = 0;
  uint8_t Flags = 0;
  bool Used = false;
};

class TExeVTable {
public:
  // Internal error 200604012 for a table whose exe symbol has no definition.
  explicit TExeVTable(TExeSymbol* exe_symbol);

  // EntryCount := size div 4 with zeroed slots; internal error 200603313
  // when the table has slots already.
  void set_size(uint32_t byte_size);
  void add_child(TExeVTable* table);
  // Binds the relocation that fills the slot to it and disables the
  // relocation until the slot is found used; internal error 200604011 when
  // no relocation fills it.
  void add_entry(int32_t index);
  void ensure_entry(int32_t index);
  // The first time a slot is enabled, its relocation gets back its type and
  // flags and is answered; otherwise none.
  TObjRelocation* enable_entry(int32_t index);

  TExeSymbol* ExeSym;
  int32_t EntryCount = 0;
  std::vector<TExeVTableEntry> Entries;
  bool Reserved = false;
  TZETypedList<TExeVTable> Children;
};

// ---------------------------------------------------------------------------
// The output.

// A COMDAT group already loaded, with the input that brought it.
class TSeenComdatGroup : public TZEHashObject {
public:
  TSeenComdatGroup(TZEHashObjectList* owner, std::string_view name, TObjData* data)
      : TZEHashObject(owner, name), FirstData(data) {}
  TObjData* FirstData;
};

class TExeOutput {
public:
  struct create {};
  explicit TExeOutput(create);
  virtual ~TExeOutput();
  TExeOutput(const TExeOutput&) = delete;
  TExeOutput& operator=(const TExeOutput&) = delete;

  // Writes the image through Writer; abstract.
  virtual bool write_image_contents();
  virtual void arrange_matched_sections(TZETypedList<TObjSection>& sections,
                                        const std::string& pattern);
  // Patches the section's data for its relocations; abstract.
  virtual void apply_section_relocations(TObjSection* section);
  virtual void begin_load_pass();
  virtual void set_entry_name(const std::string& name);
  virtual void script_define_symbol(const std::string& name);
  virtual void script_provide_symbol(const std::string& name);
  virtual void library_object_hook(TObjData* data, bool as_needed);
  virtual void begin_order_pass();
  virtual void end_order_pass();
  virtual void order_open_exe_section(const std::string& name);
  virtual void order_alignment_fill(const std::string& text);
  virtual void order_zero_fill(const std::string& text);
  virtual void Order_values(int32_t element_size, const std::string& text);
  virtual void order_place_symbol(const std::string& name);
  virtual void order_place_provided_symbol(const std::string& name);
  virtual void order_close_exe_section();
  virtual void order_add_object_sections(const std::string& pattern);
  virtual void begin_memory_layout_pass();
  virtual void layout_header_memory();
  virtual void layout_exe_section_memory(const std::string& name);
  virtual void finish_exe_section_memory();
  virtual void begin_file_layout_pass();
  virtual void layout_header_file();
  virtual void layout_exe_section_file(const std::string& name);
  virtual void finish_exe_section_file();
  virtual void layout_symbol_table_file();
  virtual void apply_all_relocations();
  virtual void keep_extra_sections(TZETypedList<TObjSection>& work_list);
  virtual void finish_section_selection();
  virtual void resolve_against_import_libraries(TZETypedHashObjectList<TImportLibrary>* libraries);
  virtual void before_order_pass(const std::vector<std::string>& script);

  void take_object_data(TObjData* data);
  void set_shared_library();
  void set_image_base(const std::string& text);
  TExeSection* exe_section_by_name(std::string_view name) const;
  uint64_t memory_alignment_of(const TExeSection* section) const;
  uint64_t file_alignment_of(const TExeSection* section) const;
  void set_current_mem_pos(uint64_t value);
  void place_exe_section_in_memory(TExeSection* section);
  void place_exe_section_in_file(TExeSection* section);
  void drop_disabled_sections();
  void drop_debug_sections();
  void combine_stab_sections();
  void add_debug_link_section(const std::string& debug_file_name, uint32_t checksum);
  void list_memory_layout();
  bool save_image_file(const std::string& file_name);
  void write_exe_section_contents();
  void reorder_exe_sections(const std::vector<TExeSection*>& sections);

  // Symbol resolution and section removal.
  void bind_undefined_symbols(TZETypedObjectList<TStaticLibrary>* libraries);
  void load_object_symbols(TObjData* data);
  void load_archive_members(TStaticLibrary* library);
  void pack_unresolved_symbols(const std::string& stage);
  void build_vtable_tree(TZETypedList<TObjSymbol>& inherits, TZETypedList<TObjSymbol>& entries);
  void settle_external_references();
  void copy_definition(TObjSymbol* symbol);
  void drop_unreachable_sections();
  void process_gc_work_list();
  void follow_relocation(TObjRelocation* reloc);
  void add_to_gc_work_list(TObjSection* section);
  void mark_vtable_entry_used(TExeVTable* table, int32_t index);
  void disable_empty_sections();
  void drop_symbols_of_removed_sections();
  static int compare_symbol_addresses(const TObjSymbol* a, const TObjSymbol* b);

  const TObjSymbolClass* SymbolClass = &obj_symbol_class;
  const TObjDataClass* ObjDataClass = &obj_data_class;
  const TExeSectionClass* ExeSectionClass = &exe_section_class;
  TExeSection* CurrExeSection = nullptr;
  TZETypedHashObjectList<TExeSection> ExeSections{true};
  int32_t FillCounter = 0;
  int32_t ValuesCounter = 0;
  TZETypedHashObjectList<TExeSymbol> ExeSymbols{true};
  TZETypedList<TExeSymbol> UnresolvedSymbols;
  TZETypedList<TObjSymbol> ExternalObjSymbols;
  TZETypedList<TObjSymbol> CommonObjSymbols;
  TZETypedList<TObjSymbol> ProvidedObjSymbols;
  TZETypedList<TObjSymbol> IndirectObjSymbols;
  std::string EntryName;  // at most 255 characters
  TZETypedList<TExeVTable> ExeVTables;
  std::vector<std::unique_ptr<TObjData>> ObjDatas;
  uint64_t ImageBase = 0;
  uint64_t CurrMemPos = 0;
  TExeWriteMode WriteMode = ewm_exefull;
  std::unique_ptr<tobjectwriter> Writer;
  TObjSection* CommonSection = nullptr;
  TObjData* InternalData = nullptr;
  TObjSymbol* EntrySymbol = nullptr;
  uint64_t FileAlignment = 512;
  uint64_t MemAlignment = 4096;
  // The COMDAT groups loaded so far, each under its name with the input it
  // came from.
  TZETypedHashObjectList<TSeenComdatGroup> SeenComdatGroups{true};
  bool UseOutputAlignment = true;
  bool AllowUndefined = false;
  uint64_t CurrDataPos = 0;
  uint64_t MaxMemPos = 0;
  bool IsSharedLibrary = false;
  bool AnyMarkFlag = false;

private:
  TObjSection* make_internal_fill_section(const std::string& prefix, int32_t number,
                                          int32_t alignment);
  void load_library(TStaticLibrary* library);

  TZETypedList<TObjSection> gc_work_list_;
  // The virtual-table records met while loading, for build_vtable_tree.
  TZETypedList<TObjSymbol> vt_inherits_;
  TZETypedList<TObjSymbol> vt_entries_;
  bool archive_heading_written_ = false;
  std::unique_ptr<TObjData> type_probe_;
};

// Reads a number of the link script: leading blanks, an optional sign, then
// decimal digits, or hexadecimal after "$", "x", "X" or "0x", binary after
// "%", octal after "&".  No value when the text is not such a number or the
// value lies outside [low, high] (high as an unsigned bound).
std::optional<int64_t> parse_script_signed(const std::string& text, int64_t low, int64_t high);
std::optional<uint64_t> parse_script_unsigned(const std::string& text, uint64_t high);

#endif
