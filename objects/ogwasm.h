#ifndef ZEK_OBJECTS_OGWASM_H
#define ZEK_OBJECTS_OGWASM_H

// The object model of relocatable WebAssembly objects: the object data with
// its function-type table and the extra data that the module's directive
// items give each symbol name, the section, symbol and relocation classes,
// and the writer (TWasmObjOutput) that turns a filled object data into a
// WebAssembly object file with the linking and relocation custom sections.
//
// The internal assembler fills a TWasmObjData in three passes: the first
// creates sections and symbols and hands the directive items to the
// note_* handlers; the size pass and the write pass hand the local and
// function-type items to their size_pass_* and write_pass_* handlers, and
// every instruction sizes and encodes itself, writing its relocated fields
// through emit_relocated_value.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chashlists.h"
#include "base/cstores.h"
#include "objects/ogbase.h"
#include "objects/owbase.h"
#include "wasm/aasmcpu.h"
#include "wasm/wasmtypes.h"

class TWasmObjData;
class TWasmObjSection;
class TWasmObjSymbol;

// ---------------------------------------------------------------------------
// Internal errors.

inline constexpr int32_t ie_wasm_functype_index = 2023123101;
inline constexpr int32_t ie_wasm_locals_encoded_twice = 2024081502;
inline constexpr int32_t ie_wasm_global_symbol_type = 2021092706;
inline constexpr int32_t ie_wasm_tag_symbol_type = 2021092707;
// A local item whose function has no extra data: its function-type item
// was not seen first.
inline constexpr int32_t ie_wasm_locals_without_function = 2026139001;
// emit_relocated_value
inline constexpr int32_t ie_wasm_reloc_no_section = 200403072;
inline constexpr int32_t ie_wasm_reloc_abs_length = 2021092607;
inline constexpr int32_t ie_wasm_reloc_abs_symbol = 2021092608;
inline constexpr int32_t ie_wasm_reloc_func_value = 2021092502;
inline constexpr int32_t ie_wasm_reloc_leb_length = 2021092503;
inline constexpr int32_t ie_wasm_reloc_leb_symbol = 2021092504;
inline constexpr int32_t ie_wasm_reloc_mem_negative = 2021092602;
inline constexpr int32_t ie_wasm_reloc_type_length = 2021092612;
inline constexpr int32_t ie_wasm_reloc_type_symbol = 2021092613;
inline constexpr int32_t ie_wasm_reloc_global_length = 2021092701;
inline constexpr int32_t ie_wasm_reloc_global_value = 2021092702;
inline constexpr int32_t ie_wasm_reloc_global_symbol = 2021092703;
inline constexpr int32_t ie_wasm_reloc_tag_length = 2021092712;
inline constexpr int32_t ie_wasm_reloc_tag_value = 2021092713;
inline constexpr int32_t ie_wasm_reloc_tag_symbol = 2021092714;
inline constexpr int32_t ie_wasm_reloc_bad_type = 2021092501;
// The object writer
inline constexpr int32_t ie_wasm_global_without_initializer = 2022052801;
inline constexpr int32_t ie_wasm_tag_binding = 2021092715;
inline constexpr int32_t ie_wasm_debug_symbol_binding = 2024090701;
inline constexpr int32_t ie_wasm_data_symbol_binding = 2021092506;
inline constexpr int32_t ie_wasm_resolve_no_symbol = 2021092509;
inline constexpr int32_t ie_wasm_resolve_sleb_no_symbol = 2021092605;
inline constexpr int32_t ie_wasm_resolve_mem_no_symbol = 2021092606;
inline constexpr int32_t ie_wasm_resolve_tag_no_symbol = 2021092716;
inline constexpr int32_t ie_wasm_resolve_bad_type = 2021092510;
inline constexpr int32_t ie_wasm_entry_func_no_symbol = 2021092508;
inline constexpr int32_t ie_wasm_entry_mem_no_symbol = 2021092603;
inline constexpr int32_t ie_wasm_entry_sleb_no_symbol = 2021092604;
inline constexpr int32_t ie_wasm_entry_global_no_symbol = 2021092704;
inline constexpr int32_t ie_wasm_entry_tag_no_symbol = 2021092717;
inline constexpr int32_t ie_wasm_entry_bad_type = 2021092507;
inline constexpr int32_t ie_wasm_entry_bad_debug_section = 2022071601;

// ---------------------------------------------------------------------------
// Function types

// The signatures of an object in order of first use; an entry's position is
// its index in the Type section.
class TWasmFuncTypeTable {
public:
  TWasmFuncTypeTable() = default;
  TWasmFuncTypeTable(const TWasmFuncTypeTable&) = delete;
  TWasmFuncTypeTable& operator=(const TWasmFuncTypeTable&) = delete;

  // The index of the first equal signature; otherwise a copy is appended.
  int32_t intern_signature(const TWasmFuncType& signature);
  int32_t count() const { return static_cast<int32_t>(types_.size()); }
  // Internal error 2023123101 outside 0 .. count-1.
  TWasmFuncType* item(int32_t index) const;
  // The Type section payload: the count, then per signature 0x60, the
  // parameters and the results.
  void write_type_section(tdynamicarray& payload) const;

private:
  std::vector<std::unique_ptr<TWasmFuncType>> types_;
};

// ---------------------------------------------------------------------------
// Extra data of a symbol name

// What the module's directive items say about one name.
class TWasmObjSymbolExtraData : public TZEHashObject {
public:
  TWasmObjSymbolExtraData(TZEHashObjectList* owner, std::string_view name)
      : TZEHashObject(owner, name) {}

  // Stores the locals and encodes them: the number of runs of equal
  // consecutive types, then per run its length and the type byte.
  // Internal error 2024081502 when they were encoded already.
  void set_locals(const TWasmLocalsDynArray& locals);

  int32_t TypeIdx = -1;
  int32_t ExceptionTagTypeIdx = -1;
  std::string ImportModule;
  std::string ImportName;
  // The first name the function is exported under; the names after it,
  // in order and each once, in FurtherExportNames.
  std::string ExportName;
  std::vector<std::string> FurtherExportNames;
  TWasmBasicType GlobalType = wbt_Unknown;
  bool GlobalIsImmutable = false;
  TWasmLocalsDynArray Locals;
  std::unique_ptr<tdynamicarray> EncodedLocals;
};

// ---------------------------------------------------------------------------
// Sections

// Section kinds by name: ".text..." holds code, ".debug..." debug data,
// every other section data.
bool is_wasm_code_section_name(std::string_view name);
bool is_wasm_debug_section_name(std::string_view name);

class TWasmObjSection : public TObjSection {
public:
  TWasmObjSection(ctor_objsec_create tag, TZEHashObjectList* owner, std::string_view name,
                  int32_t alignment, TObjSectionOptions options)
      : TObjSection(tag, owner, name, alignment, options) {}

  bool is_code_section() const { return is_wasm_code_section_name(name_string()); }
  bool is_debug_section() const { return is_wasm_debug_section_name(name_string()); }
  bool is_data_section() const { return !is_code_section() && !is_debug_section(); }

  int32_t SegIdx = -1;
  int32_t SegSymIdx = -1;
  int64_t SegOfs = 0;
  int64_t FileSectionOfs = 0;
  TWasmObjSymbol* MainFuncSymbol = nullptr;
  int32_t CustomSectionIdx = -1;
};

extern const TObjSectionClass& wasm_obj_section_class;

// ---------------------------------------------------------------------------
// Symbols

// The constant a global's initializer produces; floating-point values keep
// their bits.
struct TWasmGlobalInitializer {
  TWasmBasicType typ = wbt_Unknown;
  int64_t value = 0;
};

// What the object reader learns of a symbol and the linked-module writer
// assigns.
class TWasmObjSymbolLinkingData {
public:
  std::string ImportModule;
  std::string ImportName;
  std::unique_ptr<TWasmFuncType> FuncType;
  int32_t ExeFunctionIndex = -1;
  int32_t ExeIndirectFunctionTableIndex = -1;
  int32_t ExeTypeIndex = -1;
  int32_t ExeTagIndex = -1;
  TWasmBasicType GlobalType = wbt_Unknown;
  bool GlobalIsMutable = false;
  TWasmGlobalInitializer GlobalInitializer;
  bool IsExported = false;
  std::string ExportName;
};

class TWasmObjSymbol : public TObjSymbol {
public:
  TWasmObjSymbol(ctor_objsym_create tag, TObjSymbolList* owner, std::string_view name)
      : TObjSymbol(tag, owner, name) {}

  bool is_alias() const { return !AliasOf.empty(); }

  int32_t FuncIndex = -1;
  int32_t SymbolIndex = -1;
  int32_t GlobalIndex = -1;
  int32_t TagIndex = -1;
  std::string AliasOf;
  TWasmObjSymbolExtraData* ExtraData = nullptr;  // not owned

private:
  // Held in the symbol itself, so that a symbol is one allocation.
  TWasmObjSymbolLinkingData linking_data_;

public:
  TWasmObjSymbolLinkingData* const LinkingData = &linking_data_;
  TWasmObjSymbol* TlsGlobalSym = nullptr;
  TWasmObjSymbol* TlsDataSym = nullptr;
};

extern const TObjSymbolClass& wasm_obj_symbol_class;

// How error 9226 names the kind of a symbol: "a function", "a variable",
// "a thread variable", "a global", "an exception tag"; and the kind with
// the symbol's type ("a function (i32) -> ()", "a mutable global of type
// i32").
std::string wasm_symbol_kind_name(TAsmsymtype typ);
std::string wasm_symbol_kind_text(const TWasmObjSymbol* symbol);

// ---------------------------------------------------------------------------
// Relocations

class TWasmObjRelocation : public TObjRelocation {
public:
  struct type_index {};
  struct function_type {};
  struct table_number {};

  TWasmObjRelocation(for_symbol tag, uint32_t data_offset, TObjSymbol* target,
                     TObjRelocationType type)
      : TObjRelocation(tag, data_offset, target, type) {}
  TWasmObjRelocation(for_section tag, uint32_t data_offset, TObjSection* target,
                     TObjRelocationType type)
      : TObjRelocation(tag, data_offset, target, type) {}
  // RELOC_TYPE_INDEX_LEB without a target, for the type index given.
  TWasmObjRelocation(type_index, uint32_t data_offset, int32_t type_index_value);
  // The same with TypeIndex -1 and a copy of the signature.
  TWasmObjRelocation(function_type, uint32_t data_offset, const TWasmFuncType& signature);
  // The number of the module's function table, as a padded LEB128; it has
  // no target, since a linked module has that one table only.  Its kind is
  // RELOC_TYPE_INDEX_LEB with IsTableNumber set.
  TWasmObjRelocation(table_number, uint32_t data_offset);

  std::string dump_text() const;

  int32_t TypeIndex = 0;
  int32_t Addend = 0;
  std::unique_ptr<TWasmFuncType> FuncType;
  int32_t ExeTypeIndex = -1;
  bool IsFunctionOffsetI32 = false;
  bool IsTableNumber = false;
};

// ---------------------------------------------------------------------------
// Object data

class TWasmObjData : public TObjData {
public:
  TWasmObjData(ctor_objdata_create tag, const std::string& name);
  ~TWasmObjData() override;

  std::string name_of_section_type(TAsmSectiontype kind, const std::string& base_name,
                                   TAsmSectionOrder order) override;
  void emit_relocated_value(int64_t value, uint32_t length, TObjSymbol* target,
                            TObjRelocationType type) override;
  void define_alias_symbol(TSymbolPairKind kind, const std::string& name,
                           const std::string& target_name) override;
  // Besides the alignment of every section: sections that together pass
  // 2 GiB are fatal error 8031 once the layout pass knows their sizes,
  // before a byte of their contents is built.
  void finish_size_pass() override;

  // The entry of that name, created when missing.
  TWasmObjSymbolExtraData* extra_data_for_name(std::string_view name);
  // The entry of that name, or nil.
  TWasmObjSymbolExtraData* find_extra_data(std::string_view name) const;

  // The object symbols of global and tag operands; nil for nil.  Internal
  // errors 2021092706 and 2021092707 for a symbol of another type.
  TWasmObjSymbol* reference_global_symbol(TAsmSymbol* asm_symbol);
  TWasmObjSymbol* reference_tag_symbol(TAsmSymbol* asm_symbol);

  // The directive items, first pass.
  void note_export_name(const tai_export_name& item);
  void note_import_module(const tai_import_module& item);
  void note_import_name(const tai_import_name& item);
  void note_global_type(const tai_globaltype& item);
  void note_function_type(const tai_functype& item);
  void note_tag_type(const tai_tagtype& item);
  void note_locals(const tai_local& item);
  // The size pass and the write pass.
  void size_pass_function_type(const tai_functype& item);
  void write_pass_function_type(const tai_functype& item);
  void size_pass_locals(const tai_local& item);
  void write_pass_locals(const tai_local& item);

  TWasmObjSection* wasm_section_at(int32_t index) const {
    return static_cast<TWasmObjSection*>(Sections->item_at(static_cast<uint64_t>(index)));
  }
  TWasmObjSymbol* wasm_symbol_at(int32_t index) const {
    return static_cast<TWasmObjSymbol*>(Symbols->item_at(static_cast<uint64_t>(index)));
  }

  std::unique_ptr<TWasmFuncTypeTable> FuncTypes;
  std::unique_ptr<TZETypedHashObjectList<TWasmObjSymbolExtraData>> ObjSymbolsExtraDataList;
  std::string CurrFuncName;  // at most 255 characters

private:
  // The extra data of CurrFuncName; internal error 2026139001 when there is
  // none.
  TWasmObjSymbolExtraData* current_function_extra_data() const;
  void append_reloc(TWasmObjRelocation* reloc);
};

extern const TObjDataClass& wasm_obj_data_class;

// ---------------------------------------------------------------------------
// The object-file writer

// Section ids of the binary format.
enum TWasmSectionID : uint8_t {
  wsiCustom = 0,
  wsiType = 1,
  wsiImport = 2,
  wsiFunction = 3,
  wsiTable = 4,
  wsiMemory = 5,
  wsiGlobal = 6,
  wsiExport = 7,
  wsiStart = 8,
  wsiElement = 9,
  wsiCode = 10,
  wsiData = 11,
  wsiDataCount = 12,
  wsiTag = 13
};
inline constexpr int32_t wasm_section_id_count = wsiTag + 1;

enum TWasmCustomSectionType : uint8_t {
  wcstLinking,
  wcstRelocCode,
  wcstRelocData,
  wcstName,
  wcstProducers,
  wcstTargetFeatures,
  wcstDebugFrame,
  wcstDebugInfo,
  wcstDebugLine,
  wcstDebugAbbrev,
  wcstDebugAranges,
  wcstDebugRanges,
  wcstDebugStr,
  wcstRelocDebugFrame,
  wcstRelocDebugInfo,
  wcstRelocDebugLine,
  wcstRelocDebugAbbrev,
  wcstRelocDebugAranges,
  wcstRelocDebugRanges,
  wcstRelocDebugStr
};
inline constexpr int32_t wasm_custom_section_type_count = wcstRelocDebugStr + 1;
// The debug sections: wcstDebugFrame .. wcstDebugStr.
using TWasmCustomDebugSectionType = TWasmCustomSectionType;
inline constexpr int32_t wasm_custom_debug_section_count = wcstDebugStr - wcstDebugFrame + 1;
static_assert(wcstRelocDebugFrame - wcstDebugFrame == wasm_custom_debug_section_count,
              "one relocation section per debug section, in the same order");

extern const char* const wasm_custom_section_names[wasm_custom_section_type_count];

enum TWasmLinkingSubsectionType : uint8_t {
  WASM_SEGMENT_INFO = 5,
  WASM_INIT_FUNCS = 6,
  WASM_COMDAT_INFO = 7,
  WASM_SYMBOL_TABLE = 8
};

enum TWasmSymbolType : uint8_t {
  SYMTAB_FUNCTION = 0,
  SYMTAB_DATA = 1,
  SYMTAB_GLOBAL = 2,
  SYMTAB_SECTION = 3,
  SYMTAB_EVENT = 4,
  SYMTAB_TABLE = 5,
  SYMTAB_ZEK_CUSTOM = 6  // a symbol inside a debug section
};

// Symbol flags of the linking conventions.
inline constexpr uint32_t WASM_SYM_BINDING_WEAK = 0x01;
inline constexpr uint32_t WASM_SYM_BINDING_LOCAL = 0x02;
inline constexpr uint32_t WASM_SYM_UNDEFINED = 0x10;
inline constexpr uint32_t WASM_SYM_EXPORTED = 0x20;
inline constexpr uint32_t WASM_SYM_EXPLICIT_NAME = 0x40;
inline constexpr uint32_t WASM_SYM_NO_STRIP = 0x80;
inline constexpr uint32_t WASM_SYM_TLS = 0x100;
// The data-segment flag of a thread-local segment.
inline constexpr uint32_t WASM_SEG_FLAG_TLS = 0x02;

// A function with no section to hold its body, or a function, global or
// tag whose directive item was never seen.
inline constexpr int32_t ie_wasm_function_without_section = 2026139002;
inline constexpr int32_t ie_wasm_symbol_without_directive = 2026139003;

// Writes one filled TWasmObjData as a relocatable WebAssembly object file.
// It numbers the object's functions, globals, tags, data segments and
// symbols, lays the data segments out, resolves in place every relocated
// field whose target lies inside the object and writes the relocation
// entries of the linking conventions.  One output object per file.
class TWasmObjOutput : public TObjOutput {
public:
  explicit TWasmObjOutput(tobjectwriter* writer);
  TWasmObjOutput(ctor_objoutput_create, tobjectwriter* writer) : TWasmObjOutput(writer) {}

  bool write_object_contents(TObjData* data) override;

  // A symbol bound AB_EXTERNAL whose function-type item was seen.
  bool is_function_import(const TWasmObjSymbol* symbol) const;
  // A function (of type AT_FUNCTION, no alias).
  static bool is_function(const TWasmObjSymbol* symbol);
  bool is_exported_function(const TWasmObjSymbol* symbol) const;

  struct treloc_buffer {
    std::unique_ptr<tdynamicarray> bytes;
    uint32_t count = 0;
  };

  // A function of a relocatable object carries one export name, and
  // linkers keep only one.  Each further name of an exported function gets
  // a function of its own that passes its parameters on to the exported one
  // and returns its results; it is numbered after the object's functions,
  // and its symbol, named `forwarder_symbol_name`, is global (weak for a
  // weak function), as exported functions are.
  struct texport_forwarder {
    TWasmObjSymbol* target = nullptr;
    std::string export_name;
    int32_t type_index = -1;
    int32_t func_index = -1;
    int32_t symbol_index = -1;
    uint32_t call_offset = 0;  // of the call's function index in the Code payload
  };
  static std::string forwarder_symbol_name(const std::string& target_name,
                                           const std::string& export_name);
  std::vector<texport_forwarder> ExportForwarders;

  TWasmObjData* ObjData = nullptr;
  treloc_buffer CodeRelocs;
  treloc_buffer DataRelocs;
  treloc_buffer DebugRelocs[wasm_custom_debug_section_count];
  std::unique_ptr<tdynamicarray> SymbolTable;
  uint32_t SymbolCount = 0;
  std::unique_ptr<tdynamicarray> SectionPayloads[wasm_section_id_count];
  std::unique_ptr<tdynamicarray> CustomSections[wasm_custom_section_type_count];
  // Indexed by subsection code minus WASM_SEGMENT_INFO.
  std::unique_ptr<tdynamicarray> LinkingSubsections[WASM_SYMBOL_TABLE - WASM_SEGMENT_INFO + 1];

private:
  tdynamicarray& payload(TWasmSectionID id) { return *SectionPayloads[id]; }
  tdynamicarray& custom(TWasmCustomSectionType type) { return *CustomSections[type]; }
  tdynamicarray& subsection(TWasmLinkingSubsectionType type) {
    return *LinkingSubsections[type - WASM_SEGMENT_INFO];
  }
  // The extra data of a symbol that must have one; internal error
  // 2026139003 when its directive item was never seen.
  TWasmObjSymbolExtraData* required_extra_data(TWasmObjSymbol* symbol);
  // The index, or message 8037 naming the symbol or section when it is -1.
  uint64_t checked_index(int32_t index, const std::string& name);
  // The function index of a function symbol; an alias has the index of the
  // function it names (followed through aliases of aliases), -1 when that
  // is missing.
  int32_t function_index_of(const TWasmObjSymbol* symbol) const;

  void write_section(TWasmSectionID id);
  void write_custom_section(TWasmCustomSectionType type);
  void write_linking_subsection(TWasmLinkingSubsectionType type);
  void write_import_section();
  void write_function_section();
  void write_tag_section();
  void write_global_section();
  void write_export_section();
  void write_symbol_table();
  void add_debug_section_symbol(std::string_view name, uint32_t& file_section_index);
  void write_data_segments();
  void write_code_entry(TWasmObjSymbol* function);
  void write_forwarder_code(texport_forwarder& forwarder);
  void write_debug_section(TWasmObjSection* section, TWasmCustomSectionType type);
  void resolve_local_relocs();
  void write_reloc_entries();
  void write_producers();
  void write_target_features();

  int32_t FunctionImportCount = 0;
  int32_t GlobalImportCount = 0;
  int32_t TagImportCount = 0;
  int32_t DefinedGlobalCount = 0;
  int32_t DefinedTagCount = 0;
  int32_t FunctionCount = 0;
  int32_t ExportedFunctionCount = 0;
  int32_t SegmentCount = 0;
};

extern const TObjOutputClass& wasm_obj_output_class;

// The section name of each section type.
extern const char* const wasm_section_type_names[sec_note + 1];

// ---------------------------------------------------------------------------
// The object-file reader

// Reads a relocatable WebAssembly object file into a new TWasmObjData: what
// TWasmObjOutput writes and the same subset from other producers (memories
// and tables only as imports, active segments of memory 0 with constant
// offsets, "linking" version 2, relocations of code, data and the debug
// sections).  Everything the file says is checked before it is used; every
// failure is reported through report_read_error.
class TWasmObjInput : public TObjInput {
public:
  TWasmObjInput();
  ~TWasmObjInput() override;

  // The 8 header bytes: the magic 00 61 73 6D and version 1.  Silent.
  bool accepts_object_file(tobjectreader* reader) override;
  // The object data is made first and handed out even when reading fails.
  bool read_object_file(tobjectreader* reader, TObjData*& data) override;

  // The Type section of the file read last.
  std::vector<std::unique_ptr<TWasmFuncType>> FuncTypes;
};

// Whether the file is a whole WebAssembly object as far as its frame tells:
// the 8 header bytes, then sections whose sizes lie within the file and
// end exactly at its end.  Reads only the header and the section heads;
// silent.  An empty file, one cut short or one of another kind is not.
bool wasm_object_file_whole(const std::string& file_name);

// A linked module as the object reader finds it, for a pass that rewrites
// the module: where its sections, exports and bodies lie (offsets from the
// module's first byte), its signatures, the signature of each function and
// each global's entry (imports first in both), and the global names of its
// "name" section.  The reader checks the sections an object may hold as it
// checks them in an object; of the table, memory, start, element and data
// sections it checks only that each comes once, and it leaves the bodies to
// the pass.
struct TWasmModuleLayout {
  struct tsection {
    uint8_t id = 0;
    std::string name;      // of a custom section
    uint32_t start = 0;    // the id byte
    uint32_t payload = 0;
    uint32_t entries = 0;  // after the count, in a section of counted entries
    uint32_t end = 0;
  };
  struct tglobal {
    TWasmBasicType type = wbt_Unknown;
    bool is_mutable = false;
    bool imported = false;
    std::string import_name;
    // Whether the initial value is a single i32.const, and its value.
    bool is_i32_constant = false;
    int64_t value = 0;
  };
  struct texport {
    std::string name;
    uint8_t kind = 0;
    uint32_t index = 0;
    uint32_t start = 0;         // the entry's first byte
    uint32_t index_offset = 0;  // the index's first byte
  };
  struct tbody {
    uint32_t start = 0;  // after the size
    uint32_t size = 0;
  };
  std::vector<tsection> sections;
  std::vector<std::unique_ptr<TWasmFuncType>> types;
  std::vector<uint32_t> function_types;
  uint32_t imported_functions = 0;
  std::vector<tglobal> globals;
  uint32_t imported_globals = 0;
  std::vector<texport> exports;
  std::vector<tbody> bodies;
  // The "name" section's function and global names, in its order, as far
  // as it parses.
  std::vector<std::pair<uint32_t, std::string>> function_names;
  std::vector<std::pair<uint32_t, std::string>> global_names;

  // The section of that id (not custom), or nil.
  const tsection* section(uint8_t id) const;
};

// Reads the module the reader holds; false, with the reason, when it does
// not parse.  Reports nothing.
bool read_wasm_module_layout(tobjectreader* reader, TWasmModuleLayout& layout,
                             std::string& reason);

// Whether the target's threads (shared memory and atomics) are on.
inline bool wasm_threads_on() {
  return active_settings.target_switch_set.contains(ts_wasm_threads);
}

#endif
