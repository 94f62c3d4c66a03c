#ifndef ZEK_OBJECTS_OGWASM_EXE_H
#define ZEK_OBJECTS_OGWASM_EXE_H

// The linked WebAssembly module: the output side of the internal linker of
// the WASI targets.  The generic passes of TExeOutput collect the objects,
// place their sections into exe sections and drop what nothing reaches;
// TWasmExeOutput numbers the functions, globals, tags, types and table
// entries, lays the data out in linear memory from address 1024, patches
// the relocations, makes the symbols and bodies the linker owns (stack
// pointer, thread-local storage, shared-memory start function, invoke
// helper) and writes one module in the binary format, version 1, with a
// "name" section and the debug custom sections.
//
// ogwasm_exe.cpp holds the index spaces, the memory layout and the writing
// of the module; ogwasm_exe_reloc.cpp the relocations, the linker-made
// symbols and code and their map listings.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/cstores.h"
#include "objects/ogbase_exe.h"
#include "objects/ogwasm.h"

// ---------------------------------------------------------------------------
// Internal errors of the linked module.

// Index assignment.
inline constexpr int32_t ie_wexe_no_text_section = 2023123106;
inline constexpr int32_t ie_wexe_function_without_main_symbol = 2023123107;
inline constexpr int32_t ie_wexe_function_without_signature = 2023123108;
inline constexpr int32_t ie_wexe_function_indexed_twice = 2023123109;
inline constexpr int32_t ie_wexe_function_symbol_unindexed = 2024010102;
inline constexpr int32_t ie_wexe_tag_without_main_symbol = 2024010703;
inline constexpr int32_t ie_wexe_tag_without_signature = 2024010704;
inline constexpr int32_t ie_wexe_tag_indexed_twice = 2024010705;
inline constexpr int32_t ie_wexe_tag_type_indexed_twice = 2024010706;
inline constexpr int32_t ie_wexe_tag_symbol_unindexed = 2024010707;
// Writing the sections.
inline constexpr int32_t ie_wexe_code_no_text_section = 2023123102;
inline constexpr int32_t ie_wexe_text_without_data = 2023123103;
inline constexpr int32_t ie_wexe_function_section_without_data_option = 2023123104;
inline constexpr int32_t ie_wexe_function_section_without_data = 2023123105;
inline constexpr int32_t ie_wexe_function_index_mismatch = 2024010101;
inline constexpr int32_t ie_wexe_segment_section_without_data_option = 2024010104;
inline constexpr int32_t ie_wexe_segment_section_without_data = 2024010105;
inline constexpr int32_t ie_wexe_segment_gap_too_large = 2024010106;
inline constexpr int32_t ie_wexe_segment_size_mismatch = 2024010107;
inline constexpr int32_t ie_wexe_no_globals_section = 2024010112;
inline constexpr int32_t ie_wexe_globals_size_mismatch = 2024010113;
inline constexpr int32_t ie_wexe_global_bad_initializer = 2024010114;
inline constexpr int32_t ie_wexe_tags_size_mismatch = 2024010702;
// Relocations.
inline constexpr int32_t ie_wexe_reloc_function_unindexed = 2024010103;
inline constexpr int32_t ie_wexe_reloc_offset_of_non_function = 2024010602;
inline constexpr int32_t ie_wexe_reloc_absolute_bad_symbol = 2024010108;
inline constexpr int32_t ie_wexe_reloc_bad_symbol_type = 2024010109;
inline constexpr int32_t ie_wexe_reloc_sleb_bad_target = 2024010110;
inline constexpr int32_t ie_wexe_reloc_global_bad_symbol = 2024010111;
inline constexpr int32_t ie_wexe_reloc_tag_bad_symbol = 2024010708;
inline constexpr int32_t ie_wexe_reloc_section_bad_type = 2024010601;
// The invoke helper.
inline constexpr int32_t ie_wexe_invoke_bad_value_type = 2025012501;

// ---------------------------------------------------------------------------
// Module-level types.

// Memory types (TWasmMemoryType, TWasmMemoryFlag) are those of wasm/cpubase.h.

struct TWasmFunctionImport {
  std::string ModName;
  std::string Name;
  uint32_t TypeIdx = 0;
};

struct TWasmTagImport {
  std::string ModName;
  std::string Name;
  uint32_t TypeIdx = 0;
};

struct TWasmMemoryImport {
  std::string ModName;
  std::string Name;
  TWasmMemoryType MemType;
};

// The subsections of the "name" custom section, by id.
enum TWasmNameSubsectionType : uint8_t {
  wnstModuleName = 0,
  wnstFunctionNames = 1,
  wnstLocalNames = 2,
  wnstLabelNames = 3,
  wnstTypeNames = 4,
  wnstTableNames = 5,
  wnstMemoryNames = 6,
  wnstGlobalNames = 7,
  wnstElemSegmentNames = 8,
  wnstDataSegmentNames = 9,
  wnstFieldNames = 10,
  wnstTagNames = 11
};
inline constexpr int32_t wasm_name_subsection_type_count = wnstTagNames + 1;

struct TCustomSectionNameMapEntry {
  uint32_t idx = 0;
  std::string name;  // at most 255 characters
};

// Entries in the order they were added; add() cuts names to 255 characters.
class TCustomSectionNameMap {
public:
  void add(uint32_t idx, const std::string& name);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<TCustomSectionNameMapEntry>& entries() const { return entries_; }
  // The name map: count, then per entry the index and the name.
  void write_to(tdynamicarray& buffer) const;

private:
  std::vector<TCustomSectionNameMapEntry> entries_;
};

// ---------------------------------------------------------------------------
// The linked module.

class TWasmExeOutput : public TExeOutput {
public:
  explicit TWasmExeOutput(create);
  ~TWasmExeOutput() override;

  // -- Overrides of TExeOutput ----------------------------------------------
  bool write_image_contents() override;
  // Relocation passes 1 and 2 (ogwasm_exe_reloc.cpp).
  void apply_section_relocations(TObjSection* section) override;
  // The linker-made globals and functions (ogwasm_exe_reloc.cpp).
  void script_define_symbol(const std::string& name) override;
  void layout_exe_section_memory(const std::string& name) override;
  void finish_section_selection() override;
  void resolve_against_import_libraries(TZETypedHashObjectList<TImportLibrary>* libraries) override;

  // -- Index spaces (ogwasm_exe.cpp) ----------------------------------------
  // Every reference is bound to a symbol that its relocations can be
  // applied to, and one of its own kind to a symbol of its type: a
  // variable's address bound to a function, or a call bound to a function
  // of another signature, would make a module that no engine accepts
  // (error 9226).
  void check_reference_kinds();
  void assign_import_indices();
  // Appends the import and answers its function index.
  int32_t add_function_import(const std::string& module_name, const std::string& name,
                              TWasmObjSymbol* symbol);
  void assign_function_indices();
  void assign_tag_indices();

  // -- Shared helpers (ogwasm_exe.cpp) --------------------------------------
  // ts_wasm_threads among the target switches.
  static bool has_thread_support();
  // The data segments: the exe sections ".rodata", ".data", those of
  // UserDataSections and "zek.resources" that exist with a size other than
  // 0, in this order.
  std::vector<TExeSection*> data_segments() const;
  // "index type: i32, pages: initial=N max=M, shared".
  static std::string memory_type_text(const TWasmMemoryType& type);
  // The object section's main symbol (MainFuncSymbol).
  static TWasmObjSymbol* main_symbol_of(const TObjSection* section);
  // Linear memory: the lowest 64 KiB hold nothing, so that a write through
  // nil near address 0 reaches neither data nor the runtime's state; the
  // main stack lies above them and below the data, so that it overflows
  // into that free area and then out of the memory, never into data or
  // heap.  stack_top_address() is where the stack starts (it grows down to
  // free_low_area_size); the word there is the start-up flag of the shared
  // memory, and the data starts 16 bytes above it.
  static constexpr uint64_t free_low_area_size = 65536;
  static uint64_t stack_top_address();
  static uint64_t first_data_address();

  // -- Writing the module (ogwasm_exe.cpp) ----------------------------------
  void write_memory_type(tdynamicarray& buffer, const TWasmMemoryType& type);
  void prepare_memories();
  void write_type_section();
  void write_import_section();
  void write_function_and_code_sections();
  void write_data_count_and_data_sections();
  void write_table_and_element_sections();
  void write_global_section();
  void write_tag_section();
  void write_memory_section();
  void write_export_section();
  void write_start_section();
  void write_name_section();
  // The exe section's object sections laid out after the buffer's name;
  // internal errors as for the data segments.
  void copy_exe_section_to_custom_section(TExeSection* exe_section, tdynamicarray& buffer);
  // The id byte, the size and the contents.
  void write_section_to_file(uint8_t id, const tdynamicarray& contents);
  void write_custom_section_to_file(const tdynamicarray& contents);

  // -- Relocations and linker-made code (ogwasm_exe_reloc.cpp) --------------
  // The table entry of the function, appended when it has none (entries
  // from 1).
  int32_t indirect_table_index(int32_t function_index);
  // The signature index of an imported or defined function.
  int32_t type_index_of_function(int32_t function_index);
  void set_stack_and_initial_memory();
  void set_tls_globals();
  void set_tls_address_globals();
  void generate_init_tls_body();
  void generate_init_shared_memory_body();
  // With thread support: the body of "__zek_stack_pointer_set", which every
  // global.set of "__stack_pointer" in the code calls instead (relocation
  // pass 2 turns the instruction into the call, of the same length and the
  // same effect on the operand stack).  It traps when the new stack pointer
  // lies below "__zek_stack_limit": the free area's end in the main thread,
  // the end of its block of thread variables in a thread ("__wasm_init_tls"
  // sets it), so that a thread's stack that overflows never writes below.
  void generate_stack_pointer_set_body();
  // Whether the relocation patches the global of "global.set
  // $__stack_pointer" in a function body, which then calls the setter.
  bool set_of_stack_pointer(TObjSection* section, const TWasmObjRelocation* reloc,
                            TWasmObjSymbol* symbol);
  void generate_invoke_helper_body();
  // The br_table dispatch over table entries first .. last; block_numbers
  // holds the block number of every table entry.
  void emit_invoke_dispatch(tdynamicarray& code, int32_t first, int32_t last, int32_t depth,
                            const std::vector<int32_t>& block_numbers);
  // Loads the arguments, calls through the table and stores the results.
  void emit_invoke_call(tdynamicarray& code, int32_t type_index);
  // Map listings made during index assignment.
  void map_list_defined_functions();
  void map_list_tags();
  void map_list_types();
  void map_list_indirect_table();

  // -- Fields ---------------------------------------------------------------
  TZETypedHashObjectList<TImportLibrary>* ImportLibraries = nullptr;  // not owned
  std::unique_ptr<TWasmFuncTypeTable> FuncTypes;
  std::vector<TWasmFunctionImport> FuncImports;
  std::vector<TWasmTagImport> TagImports;
  std::vector<int32_t> IndirectFunctionTable;
  std::vector<TWasmMemoryImport> MemoryImports;
  std::vector<TWasmMemoryType> Memories;
  int32_t RelocationPass = 0;
  std::array<std::unique_ptr<tdynamicarray>, wasm_section_id_count> SectionData;
  std::array<std::unique_ptr<tdynamicarray>, wasm_custom_section_type_count> CustomSectionData;
  std::array<std::unique_ptr<tdynamicarray>, wasm_name_subsection_type_count> NameSubsectionData;
  TWasmObjSymbol* StackPointerSym = nullptr;
  TWasmObjSymbol* TlsBaseSym = nullptr;
  TWasmObjSymbol* TlsSizeSym = nullptr;
  TWasmObjSymbol* TlsAlignSym = nullptr;
  TWasmObjSymbol* InitTlsSym = nullptr;
  TWasmObjSymbol* InitSharedMemorySym = nullptr;
  TWasmObjSymbol* StackLimitSym = nullptr;
  TWasmObjSymbol* StackPointerSetSym = nullptr;
  int32_t InitialMemoryPages = 0;
  int32_t MaxMemoryPages = 0;
  // The bytes the stack and the data take from address 0.
  uint64_t MemoryBytesNeeded = 0;
  TCustomSectionNameMap FunctionNames;
  TCustomSectionNameMap GlobalNames;
  TCustomSectionNameMap DataSegmentNames;
  TCustomSectionNameMap TagNames;
  // The exe sections that the linker made for data sections of a name of
  // their own (a variable declared in a named section), in their order.
  std::vector<std::string> UserDataSections;

protected:
  // The exe symbol an import was bound to, or nil.
  TExeSymbol* bound_exe_symbol(const TImportSymbol* import) const;
  // The first exe section of linear memory still present: it starts at
  // first_data_address().
  TExeSection* first_data_exe_section() const;
  // Empties every buffer and writes each custom section's name into its own.
  void reset_output_buffers();
  void write_debug_sections_to_file();
  // The ".gnu_debuglink" exe section, when there is one, as a custom section.
  void write_debug_link_to_file();

  std::unordered_map<const TImportSymbol*, TExeSymbol*> ImportBindings;

  tdynamicarray& section_data(TWasmSectionID id) { return *SectionData[id]; }
  tdynamicarray& custom_data(TWasmCustomSectionType type) { return *CustomSectionData[type]; }
  tdynamicarray& name_subsection(TWasmNameSubsectionType type) {
    return *NameSubsectionData[type];
  }

  // Linker-made symbols in the internal data (ogwasm_exe_reloc.cpp).
  TWasmObjSymbol* make_linker_global(const std::string& name, bool is_mutable);
  TWasmObjSymbol* make_linker_function(const std::string& name, const TWasmResultType& params,
                                       const TWasmResultType& results);
};

// The size of a WebAssembly memory page.
inline constexpr uint64_t wasm_page_size = 65536;

// The pages that hold the bytes.
inline uint64_t pages_for(uint64_t bytes) { return (bytes + wasm_page_size - 1) / wasm_page_size; }

#endif
