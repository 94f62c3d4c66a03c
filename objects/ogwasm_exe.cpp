// The linked WebAssembly module: import binding, the index spaces, the
// layout of linear memory and the byte layout of the module's sections.

#include "objects/ogwasm_exe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "objects/ogleb128.h"
#include "objects/ogmap.h"
#include "objects/ogwasm_code.h"

namespace {

// Turns the linked object sections and symbols into a WebAssembly module. Import binding comes
// first and marks the imported symbols as defined. Index assignment then numbers imports,
// functions and tags in the symbols' linking data and interns their signatures in FuncTypes, and
// layout gives sections their addresses. Writing fills one buffer for each module section from
// that state, then sends the buffers to Writer in the order the format demands. Numbers given out
// early are used again much later, so the order of object sections within an exe section must not
// change between index assignment and writing.
constexpr uint32_t buffer_block_size = 4096;

// An object section of ".wasm_globals" whose global has no main symbol.
constexpr int32_t ie_wexe_global_without_main_symbol = 2026147002;
// A bound import whose object symbol has no signature.
constexpr int32_t ie_wexe_import_without_signature = 2026147003;

std::unique_ptr<tdynamicarray> new_buffer() {
  return std::make_unique<tdynamicarray>(buffer_block_size);
}

// A text shorter than the prefix is no error: compare clamps the length to the text's end, so
// ".de" against ".debug_" just compares unequal.
bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Exe sections laid out from address 0 in a space of their own rather than
// in linear memory.
bool is_own_space_section(const std::string& name) {
  // Both layout_exe_section_memory and first_data_exe_section rely on this list. A section missing
  // from it would be given linear memory addresses and could be taken for the start of the data.
  return name == ".wasm_globals" || name == ".wasm_tags" || name == ".gnu_debuglink" ||
         starts_with(name, ".debug_");
}

// 65536 pages of 64 KiB are the 4 GiB that a 32-bit address can reach. The minimum is taken before
// the cast, so a huge count cannot wrap: 70000 pages give 65536.
int32_t clamp_pages(uint64_t pages) {
  return static_cast<int32_t>(std::min<uint64_t>(pages, 65536));
}

// An unchecked downcast, right only for symbols made by the wasm object classes. Null stays null,
// which lets callers cast first and test afterwards.
TWasmObjSymbol* as_wasm(TObjSymbol* symbol) { return static_cast<TWasmObjSymbol*>(symbol); }

std::string type_name_of(TWasmBasicType type) {
  return std::string(wasm_basic_type_names[static_cast<std::size_t>(type)]);
}

// Gives 15 digits after the point, so 1.5 becomes 1.500000000000000E+00. The longest double takes
// 23 characters and the terminator, well within the buffer.
std::string scientific_text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15E", value);
  return text;
}

// Pairs a linked section's name with the custom section buffer that receives its bytes. The name
// written into the module comes from wasm_custom_section_names, by way of reset_output_buffers.
struct tdebugsectionentry {
  const char* name;
  TWasmCustomSectionType type;
};

// The debug custom sections in the order the module holds them.
constexpr tdebugsectionentry debug_sections_in_order[] = {
    {".debug_abbrev", wcstDebugAbbrev}, {".debug_info", wcstDebugInfo},
    {".debug_str", wcstDebugStr},       {".debug_line", wcstDebugLine},
    {".debug_frame", wcstDebugFrame},   {".debug_aranges", wcstDebugAranges},
    {".debug_ranges", wcstDebugRanges}};

}  // namespace

// ---------------------------------------------------------------------------
// Name maps

void TCustomSectionNameMap::add(uint32_t idx, const std::string& name) {
  // Names are cut to 255 bytes. Entries are written in the order they were added and the format
  // wants rising indices, so callers must add them by ascending index.
  entries_.push_back({idx, name.substr(0, 255)});
}

// The layout of a name map: the count, then an index and a name for each entry. A single entry {3,
// "ab"} gives the bytes 01 03 02 61 62.
void TCustomSectionNameMap::write_to(tdynamicarray& buffer) const {
  put_uleb(buffer, entries_.size());
  for (const TCustomSectionNameMapEntry& entry : entries_) {
    put_uleb(buffer, entry.idx);
    put_wasm_name(buffer, entry.name);
  }
}

// ---------------------------------------------------------------------------
// Creation

TWasmExeOutput::TWasmExeOutput(create tag)
    : TExeOutput(tag), FuncTypes(std::make_unique<TWasmFuncTypeTable>()) {
  ObjDataClass = &wasm_obj_data_class;
  MemAlignment = 16;
  // The last address of a 32-bit linear memory.
  MaxMemPos = 0xFFFFFFFFu;
  // Slot 0 of the function table holds no function, so a table index of 0 can stand for a null
  // function pointer. write_table_and_element_sections relies on this entry: it starts its
  // elements at slot 1 and subtracts one from the size.
  IndirectFunctionTable.push_back(-1);
  // The buffers are made once and live as long as the output. reset_output_buffers empties them
  // for each image and uses them without a null test.
  for (auto& buffer : SectionData) buffer = new_buffer();
  for (auto& buffer : CustomSectionData) buffer = new_buffer();
  for (auto& buffer : NameSubsectionData) buffer = new_buffer();
}

TWasmExeOutput::~TWasmExeOutput() = default;

// ---------------------------------------------------------------------------
// Shared helpers

bool TWasmExeOutput::has_thread_support() {
  // Chooses between two module shapes. With threads the memory is imported and shared, the data
  // segments are passive and a start function is written; without them the module defines its own
  // memory and its segments are active.
  return active_settings.target_switch_set.contains(ts_wasm_threads);
}

// The position in the returned vector is the segment's index in the module. Sections that are
// absent or empty are skipped and take no index, so with an empty ".rodata" the ".data" section
// becomes segment 0.
std::vector<TExeSection*> TWasmExeOutput::data_segments() const {
  std::vector<TExeSection*> segments;
  const auto add = [&](const std::string& name) {
    TExeSection* section = exe_section_by_name(name);
    if (section != nullptr && section->Size != 0) segments.push_back(section);
  };
  add(".rodata");
  add(".data");
  for (const std::string& name : UserDataSections) add(name);
  add("zek.resources");
  return segments;
}

// Despite the field's name, the main symbol is also the global or the tag of a ".wasm_globals" or
// ".wasm_tags" section. A null section gives null, and so may a section without a main symbol, so
// callers must test the result.
TWasmObjSymbol* TWasmExeOutput::main_symbol_of(const TObjSection* section) {
  return section != nullptr ? static_cast<const TWasmObjSection*>(section)->MainFuncSymbol
                            : nullptr;
}

// Text for the link map, such as "index type: i32, pages: initial=2 max=16, shared". The maximum
// appears only when its flag is set.
std::string TWasmExeOutput::memory_type_text(const TWasmMemoryType& type) {
  std::string text = "index type: ";
  text += type.flags.contains(wmfMemory64) ? "i64" : "i32";
  text += ", pages: initial=" + std::to_string(type.minimum_size);
  if (type.flags.contains(wmfHasMaximumBound)) text += " max=" + std::to_string(type.maximum_size);
  text += type.flags.contains(wmfShared) ? ", shared" : ", unshared";
  return text;
}

// ---------------------------------------------------------------------------
// Import binding

void TWasmExeOutput::resolve_against_import_libraries(
    TZETypedHashObjectList<TImportLibrary>* libraries) {
  // The pointer is kept, not the list: assign_import_indices walks the same libraries again, so
  // they must live at least until then.
  ImportLibraries = libraries;
  ImportBindings.clear();
  if (libraries != nullptr) {
    for (int32_t l = 0; l < libraries->count(); ++l) {
      TImportLibrary* library = libraries->item_at(static_cast<uint64_t>(l));
      if (library == nullptr) continue;
      for (int32_t i = 0; i < library->ImportSymbols.count(); ++i) {
        TImportSymbol* import = library->ImportSymbols.item_at(static_cast<uint64_t>(i));
        if (import == nullptr) continue;
        TExeSymbol* exe_symbol = ExeSymbols.lookup(import->MangledName);
        // The first library that offers a name wins. Binding marks the symbol defined, so a later
        // import of the same name, or one the program defines itself, is passed over here.
        if (exe_symbol == nullptr || exe_symbol->State == symstate_defined) continue;
        ImportBindings[import] = exe_symbol;
        exe_symbol->State = symstate_defined;
      }
    }
  }
  // Runs after the binding loop, so that bound symbols already count as defined when the
  // unresolved ones are dealt with. The kind check comes last because it looks at what each
  // reference was finally bound to.
  pack_unresolved_symbols("after module imports");
  check_reference_kinds();
}

namespace {

// Whether two symbols of one kind have one type: the signature of a
// function or tag, the value type and mutability of a global (a symbol
// without its type, as made by hand, has any).
bool same_type(const TWasmObjSymbol* reference, const TWasmObjSymbol* bound) {
  // The caller has already found both symbols to be of one kind, so the switch looks at the
  // reference's kind alone. Kinds without a type to compare, such as data, match by default.
  const TWasmObjSymbolLinkingData& wanted = *reference->LinkingData;
  const TWasmObjSymbolLinkingData& found = *bound->LinkingData;
  switch (reference->typ) {
    case AT_FUNCTION:
    case AT_WASM_EXCEPTION_TAG:
      return wanted.FuncType == nullptr || found.FuncType == nullptr ||
             wanted.FuncType->equals(found.FuncType.get());
    case AT_WASM_GLOBAL:
      return wanted.GlobalType == wbt_Unknown || found.GlobalType == wbt_Unknown ||
             (wanted.GlobalType == found.GlobalType &&
              wanted.GlobalIsMutable == found.GlobalIsMutable);
    default:
      return true;
  }
}

// Whether the relocation can be applied against a symbol of the kind:
// the kinds each relocation of apply_section_relocations writes.
bool relocation_takes(const TWasmObjRelocation* reloc, TAsmsymtype kind, bool threads) {
  switch (reloc->effective_type()) {
    case RELOC_ABSOLUTE:
      // This form of absolute relocation wants a function's offset, which no other kind of symbol
      // has.
      if (reloc->IsFunctionOffsetI32) return kind == AT_FUNCTION;
      return kind == AT_FUNCTION || kind == AT_DATA || kind == AT_TLS || kind == AT_WASM_GLOBAL;
    case RELOC_FUNCTION_INDEX_LEB: return kind == AT_FUNCTION;
    case RELOC_MEMORY_ADDR_LEB: return kind == AT_DATA;
    case RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB: return kind == AT_FUNCTION || kind == AT_DATA;
    // With threads a thread-local variable is reached through a global, so its symbol can stand
    // where a global index is wanted. Without threads the pair is refused and
    // check_reference_kinds reports it.
    case RELOC_GLOBAL_INDEX_LEB: return kind == AT_WASM_GLOBAL || (kind == AT_TLS && threads);
    case RELOC_TAG_INDEX_LEB: return kind == AT_WASM_EXCEPTION_TAG;
    default: return true;
  }
}

}  // namespace

// Works in three passes. The first compares the types of external references with their
// definitions and merely notes whether some pair differs in kind. The second looks for weak
// definitions replaced by a symbol of another kind. The third goes through the relocations, the
// costly part, and runs only if the first pass noted such a pair.
void TWasmExeOutput::check_reference_kinds() {
  // The references reported, each once.
  std::unordered_set<const TObjSymbol*> reported;
  auto report = [&](TObjSymbol* reference, TObjSymbol* bound) {
    // One reference may be met in several passes and in many relocations; the set lets only its
    // first mismatch through.
    if (!reported.insert(reference).second) return;
    const TObjData* reference_data = reference->owner_data();
    const TObjData* bound_data = bound->owner_data();
    emit_message_4args(msg_exec_symbol_kind_mismatch, reference->name_string(),
                       wasm_symbol_kind_text(as_wasm(reference)),
                       reference_data != nullptr ? reference_data->Name : "",
                       wasm_symbol_kind_text(as_wasm(bound)) +
                           (bound_data != nullptr ? " in " + bound_data->Name : ""));
  };
  // A reference of the kind of its symbol: a call bound to a function of
  // another signature would make a module that no engine accepts.
  bool other_kinds = false;
  for (int32_t i = 0; i < ExternalObjSymbols.count(); ++i) {
    TObjSymbol* reference = ExternalObjSymbols.item_at(i);
    if (reference == nullptr || reference->exesym == nullptr) continue;
    TObjSymbol* bound = reference->exesym->ObjSymbol;
    // A reference bound to itself has nothing to be compared with.
    if (bound == nullptr || bound == reference) continue;
    if (reference->typ != bound->typ)
      other_kinds = true;
    else if (!same_type(as_wasm(reference), as_wasm(bound)))
      report(reference, bound);
  }
  // A weak definition that yielded to a definition of another kind under
  // its name (a strong one yielding is error 9209 already): its module
  // would keep an entry of its own where every other module takes the
  // name for something else.
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TObjSymbolList& symbols = *data->Symbols;
    for (int32_t i = 0; i < symbols.count(); ++i) {
      TObjSymbol* weak = symbols.item_at(static_cast<uint64_t>(i));
      // A weak definition that won is its exe symbol's own ObjSymbol and is passed over below; one
      // without a section defines nothing here.
      if (weak == nullptr || weak->bind != AB_WEAK_EXTERNAL || weak->objsection == nullptr ||
          weak->exesym == nullptr)
        continue;
      TObjSymbol* bound = weak->exesym->ObjSymbol;
      if (bound != nullptr && bound != weak && bound->typ != weak->typ) report(weak, bound);
    }
  }
  if (!other_kinds) return;
  // A reference of another kind (the address of a variable that debug
  // information takes for a global's index) is bound when each of its
  // relocations can be applied to the symbol it is bound to.
  const bool threads = has_thread_support();
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TZETypedHashObjectList<TObjSection>& sections = *data->Sections;
    for (int32_t s = 0; s < sections.count(); ++s) {
      TObjSection* section = sections.item_at(static_cast<uint64_t>(s));
      if (section == nullptr || section->Relocations == nullptr) continue;
      for (int32_t r = 0; r < section->Relocations->count(); ++r) {
        const auto* reloc = static_cast<const TWasmObjRelocation*>(section->Relocations->item_at(r));
        TObjSymbol* reference = reloc != nullptr ? reloc->symbol : nullptr;
        if (reference == nullptr || reference->exesym == nullptr) continue;
        TObjSymbol* bound = reference->exesym->ObjSymbol;
        // Pairs of the same kind had their types compared in the first pass, so only differing
        // kinds are left to judge by relocation.
        if (bound == nullptr || bound->typ == reference->typ) continue;
        if (!relocation_takes(reloc, bound->typ, threads)) report(reference, bound);
      }
    }
  }
}

// Gives null for an import that no unresolved symbol asked for, which assign_import_indices takes
// as the sign to leave it out of the module.
TExeSymbol* TWasmExeOutput::bound_exe_symbol(const TImportSymbol* import) const {
  auto found = ImportBindings.find(import);
  return found != ImportBindings.end() ? found->second : nullptr;
}

// ---------------------------------------------------------------------------
// Index assignment

int32_t TWasmExeOutput::add_function_import(const std::string& module_name,
                                            const std::string& name, TWasmObjSymbol* symbol) {
  // An import entry names its type by index, so an import without a signature cannot be written at
  // all.
  if (symbol->LinkingData->FuncType == nullptr)
    report_internal_error_with_text(ie_wexe_import_without_signature, symbol->name_string());
  const int32_t type_index = FuncTypes->intern_signature(*symbol->LinkingData->FuncType);
  FuncImports.push_back({module_name, name, static_cast<uint32_t>(type_index)});
  // Imported functions take the first function indices, in the order they are added: the third
  // import gets index 2. No import may be added once assign_function_indices has run, because it
  // numbers the defined functions from the import count.
  const int32_t function_index = static_cast<int32_t>(FuncImports.size()) - 1;
  symbol->LinkingData->ExeFunctionIndex = function_index;
  return function_index;
}

void TWasmExeOutput::assign_import_indices() {
  if (ImportLibraries != nullptr) {
    for (int32_t l = 0; l < ImportLibraries->count(); ++l) {
      TImportLibrary* library = ImportLibraries->item_at(static_cast<uint64_t>(l));
      if (library == nullptr) continue;
      bool library_named = false;
      for (int32_t i = 0; i < library->ImportSymbols.count(); ++i) {
        TImportSymbol* import = library->ImportSymbols.item_at(static_cast<uint64_t>(i));
        TExeSymbol* exe_symbol = import != nullptr ? bound_exe_symbol(import) : nullptr;
        // An import that was bound but is not used by the linked program gets no index and no
        // entry in the Import section.
        if (exe_symbol == nullptr || !exe_symbol->Used || exe_symbol->ObjSymbol == nullptr)
          continue;
        // The library's heading is put in the map just before its first import that is really
        // used, so a library that contributes nothing is not listed.
        if (!library_named && current_link_map != nullptr) {
          current_link_map->put_line("");
          current_link_map->put_line("Importing from module " + library->name_string());
        }
        library_named = true;
        TWasmObjSymbol* symbol = as_wasm(exe_symbol->ObjSymbol);
        const int32_t index = add_function_import(library->name_string(), import->name_string(),
                                                  symbol);
        FunctionNames.add(static_cast<uint32_t>(index), import->MangledName);
        if (current_link_map != nullptr)
          current_link_map->put_line("  Importing Function[" + std::to_string(index) + "] " +
                                     import->MangledName +
                                     symbol->LinkingData->FuncType->to_text());
      }
    }
  }
  // The references to an imported function take its index.
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TObjSymbolList& symbols = *data->Symbols;
    for (int32_t i = 0; i < symbols.count(); ++i) {
      TWasmObjSymbol* symbol = as_wasm(symbols.item_at(static_cast<uint64_t>(i)));
      // At this point only imports have an index, so an index found through the exe symbol is an
      // import's. References to functions defined in the program find -1 there and are left for
      // assign_function_indices.
      if (symbol == nullptr || symbol->LinkingData->ExeFunctionIndex != -1 ||
          symbol->exesym == nullptr || symbol->exesym->ObjSymbol == nullptr)
        continue;
      const int32_t index = as_wasm(symbol->exesym->ObjSymbol)->LinkingData->ExeFunctionIndex;
      if (index != -1) symbol->LinkingData->ExeFunctionIndex = index;
    }
  }
}

// A defined function's index is the number of imports plus its place in ".text": with 3 imports,
// the second function gets 4. The second loop then hands each index to the other symbols of the
// same section.
void TWasmExeOutput::assign_function_indices() {
  TExeSection* text = exe_section_by_name(".text");
  if (text == nullptr) report_internal_error(ie_wexe_no_text_section);
  const int32_t import_count = static_cast<int32_t>(FuncImports.size());
  int32_t position = 0;
  for (TObjSection* section : text->ObjSections) {
    TWasmObjSymbol* main = main_symbol_of(section);
    if (main == nullptr) report_internal_error(ie_wexe_function_without_main_symbol);
    TWasmObjSymbolLinkingData& linking = *main->LinkingData;
    if (linking.FuncType == nullptr) report_internal_error(ie_wexe_function_without_signature);
    // An index already present would mean that the symbol is main in two sections or is also
    // imported; overwriting it would leave two users with different numbers for one function.
    if (linking.ExeFunctionIndex != -1 || linking.ExeTypeIndex != -1)
      report_internal_error(ie_wexe_function_indexed_twice);
    linking.ExeTypeIndex = FuncTypes->intern_signature(*linking.FuncType);
    linking.ExeFunctionIndex = import_count + position;
    FunctionNames.add(static_cast<uint32_t>(linking.ExeFunctionIndex), main->name_string());
    ++position;
  }
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TObjSymbolList& symbols = *data->Symbols;
    for (int32_t i = 0; i < symbols.count(); ++i) {
      TWasmObjSymbol* symbol = as_wasm(symbols.item_at(static_cast<uint64_t>(i)));
      // These are further names of a function that already has its number. Symbols without a
      // section, or in a section dropped from the link, keep -1.
      if (symbol == nullptr || symbol->typ != AT_FUNCTION ||
          symbol->LinkingData->ExeFunctionIndex != -1 || symbol->objsection == nullptr ||
          !symbol->objsection->Used)
        continue;
      TWasmObjSymbol* main = main_symbol_of(symbol->objsection);
      if (main == nullptr) continue;
      if (main->LinkingData->ExeFunctionIndex == -1)
        report_internal_error(ie_wexe_function_symbol_unindexed);
      symbol->LinkingData->ExeFunctionIndex = main->LinkingData->ExeFunctionIndex;
    }
  }
}

// Works as assign_function_indices does, in the separate index space of tags. A tag's payload is
// described by a function type, so its signature goes into the same type table.
void TWasmExeOutput::assign_tag_indices() {
  TExeSection* tags = exe_section_by_name(".wasm_tags");
  if (tags == nullptr || tags->Disabled) return;
  const int32_t import_count = static_cast<int32_t>(TagImports.size());
  int32_t position = 0;
  for (TObjSection* section : tags->ObjSections) {
    TWasmObjSymbol* main = main_symbol_of(section);
    if (main == nullptr) report_internal_error(ie_wexe_tag_without_main_symbol);
    TWasmObjSymbolLinkingData& linking = *main->LinkingData;
    if (linking.FuncType == nullptr) report_internal_error(ie_wexe_tag_without_signature);
    if (linking.ExeTagIndex != -1) report_internal_error(ie_wexe_tag_indexed_twice);
    if (linking.ExeTypeIndex != -1) report_internal_error(ie_wexe_tag_type_indexed_twice);
    linking.ExeTypeIndex = FuncTypes->intern_signature(*linking.FuncType);
    linking.ExeTagIndex = import_count + position;
    ++position;
  }
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TObjSymbolList& symbols = *data->Symbols;
    for (int32_t i = 0; i < symbols.count(); ++i) {
      TWasmObjSymbol* symbol = as_wasm(symbols.item_at(static_cast<uint64_t>(i)));
      if (symbol == nullptr || symbol->typ != AT_WASM_EXCEPTION_TAG ||
          symbol->LinkingData->ExeTagIndex != -1 || symbol->objsection == nullptr ||
          !symbol->objsection->Used)
        continue;
      TWasmObjSymbol* main = main_symbol_of(symbol->objsection);
      if (main == nullptr) continue;
      if (main->LinkingData->ExeTagIndex == -1)
        report_internal_error(ie_wexe_tag_symbol_unindexed);
      symbol->LinkingData->ExeTagIndex = main->LinkingData->ExeTagIndex;
    }
  }
}

// The order matters. Imports must all be counted before defined functions and tags are numbered,
// and the indices must be there before relocations write them into code. The types are listed
// after the tags, since numbering tags can still add signatures.
void TWasmExeOutput::finish_section_selection() {
  assign_import_indices();
  assign_function_indices();
  if (current_link_map != nullptr) map_list_defined_functions();
  assign_tag_indices();
  if (current_link_map != nullptr) {
    const TExeSection* tags = exe_section_by_name(".wasm_tags");
    if (tags != nullptr && !tags->Disabled) map_list_tags();
    map_list_types();
  }
  RelocationPass = 1;
  apply_all_relocations();
  RelocationPass = 2;
  generate_invoke_helper_body();
  if (current_link_map != nullptr) map_list_indirect_table();
}

// ---------------------------------------------------------------------------
// Memory layout

uint64_t TWasmExeOutput::stack_top_address() {
  return (free_low_area_size + static_cast<uint64_t>(std::max<int32_t>(stack_size, 0)) + 15) &
         ~uint64_t{15};
}

uint64_t TWasmExeOutput::first_data_address() { return stack_top_address() + 16; }

// Gives the first enabled section in list order that lies in linear memory, or null if there is
// none. Code and the sections with a space of their own do not count.
TExeSection* TWasmExeOutput::first_data_exe_section() const {
  for (int32_t i = 0; i < ExeSections.count(); ++i) {
    TExeSection* section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (section == nullptr || section->Disabled) continue;
    const std::string& name = section->name_string();
    if (name == ".text" || is_own_space_section(name)) continue;
    return section;
  }
  return nullptr;
}

// Must be called in the order of the exe sections: a data section that is not the first one
// continues at the CurrMemPos its predecessor left behind.
void TWasmExeOutput::layout_exe_section_memory(const std::string& name) {
  TExeSection* section = exe_section_by_name(name);
  CurrExeSection = section;
  if (section == nullptr) return;
  if (name == ".text") {
    // Functions are numbered by their place in the Code section: a body's
    // position is its offset there, behind its size field.
    set_current_mem_pos(0);
    section->MemPos = 0;
    // Leaves room for the function count that opens the Code section. With bodies of 10 and 200
    // bytes and no padding, the count takes 1 byte and the first size 1, so the first body lies at
    // 2 to 12; the size 200 takes 2 bytes, so the second lies at 14 to 214.
    set_current_mem_pos(static_cast<uint64_t>(uleb_length(section->ObjSections.count())));
    for (TObjSection* object_section : section->ObjSections) {
      set_current_mem_pos(CurrMemPos + static_cast<uint64_t>(uleb_length(object_section->Size)));
      set_current_mem_pos(object_section->place_in_memory(CurrMemPos));
    }
    // Counts the size fields as well as the bodies, to match what write_function_and_code_sections
    // puts into the Code section. Debug information for WebAssembly gives code addresses as such
    // offsets, so the two methods must agree.
    section->Size = CurrMemPos;
    return;
  }
  if (is_own_space_section(name))
    set_current_mem_pos(0);
  else if (section == first_data_exe_section())
    // Whichever data section comes first, present after dropping the empty
    // ones, starts the data.
    set_current_mem_pos(first_data_address());
  place_exe_section_in_memory(section);
}

// ---------------------------------------------------------------------------
// Section contents

void TWasmExeOutput::write_memory_type(tdynamicarray& buffer, const TWasmMemoryType& type) {
  // The flag set's bits go out unchanged as the limits byte, so the order of the flag enumerators
  // must stay that of the binary format. The maximum follows only if its flag announces it;
  // otherwise a reader would take it for the next field.
  put_byte(buffer, static_cast<uint8_t>(type.flags.bits().to_ulong()));
  put_uleb(buffer, type.minimum_size);
  if (type.flags.contains(wmfHasMaximumBound)) put_uleb(buffer, type.maximum_size);
}

// Needs the final InitialMemoryPages and MaxMemoryPages. Both lists are emptied first, so a
// repeated write does not add a second memory.
void TWasmExeOutput::prepare_memories() {
  MemoryImports.clear();
  Memories.clear();
  TWasmMemoryType memory;
  memory.minimum_size = static_cast<uint64_t>(InitialMemoryPages);
  if (has_thread_support()) {
    memory.flags.include(wmfHasMaximumBound);
    memory.flags.include(wmfShared);
    // The format demands a maximum for a shared memory. With no maximum given, that is 0, the
    // initial size serves as the maximum: 20 initial pages give a maximum of 20, and the memory
    // cannot grow.
    memory.maximum_size = static_cast<uint64_t>(std::max(InitialMemoryPages, MaxMemoryPages));
    MemoryImports.push_back({"env", "memory", memory});
  } else {
    // A maximum below a larger heap minimum gives way to the minimum; it
    // never vanishes.
    if (MaxMemoryPages > 0) {
      memory.flags.include(wmfHasMaximumBound);
      memory.maximum_size = static_cast<uint64_t>(std::max(InitialMemoryPages, MaxMemoryPages));
    }
    Memories.push_back(memory);
  }
}

namespace {

// Reports a signature past what engines load, for functions that come from
// objects of other writers.
void check_linked_signature(const TWasmFuncType* type, const std::string& name) {
  if (type != nullptr) report_wasm_function_type_limits(name, *type);
}

}  // namespace

// Writes the type table as it stands, so every signature must have been interned before this; the
// indices already stored in imports, functions and tags point into it.
void TWasmExeOutput::write_type_section() { FuncTypes->write_type_section(section_data(wsiType)); }

void TWasmExeOutput::write_import_section() {
  tdynamicarray& imports = section_data(wsiImport);
  // One count covers both kinds of import. Each kind has its own index space, so writing the
  // memories first does not shift the function indices.
  put_uleb(imports, MemoryImports.size() + FuncImports.size());
  if (current_link_map != nullptr) current_link_map->put_heading("Import section");
  for (std::size_t i = 0; i < MemoryImports.size(); ++i) {
    const TWasmMemoryImport& import = MemoryImports[i];
    put_wasm_name(imports, import.ModName);
    put_wasm_name(imports, import.Name);
    // The byte after the two names tells the kind of import: 2 for a memory, followed by its
    // limits, and 0 for a function, followed by its type index.
    put_byte(imports, 0x02);
    write_memory_type(imports, import.MemType);
    if (current_link_map != nullptr)
      current_link_map->put_line("  Memory[" + std::to_string(i) + "] " +
                                 memory_type_text(import.MemType) + " <- " + import.ModName +
                                 "." + import.Name);
  }
  for (std::size_t i = 0; i < FuncImports.size(); ++i) {
    const TWasmFunctionImport& import = FuncImports[i];
    put_wasm_name(imports, import.ModName);
    put_wasm_name(imports, import.Name);
    put_byte(imports, 0x00);
    check_linked_signature(FuncTypes->item(static_cast<int32_t>(import.TypeIdx)), import.Name);
    put_uleb(imports, import.TypeIdx);
    if (current_link_map != nullptr)
      current_link_map->put_line("  Function[" + std::to_string(i) +
                                 "] sig=" + std::to_string(import.TypeIdx) + " <- " +
                                 import.ModName + "." + import.Name);
  }
}

// The two sections are parallel lists: entry n of the Function section holds the type of body n in
// the Code section. One loop fills both, so they cannot differ in length or order.
void TWasmExeOutput::write_function_and_code_sections() {
  TExeSection* text = exe_section_by_name(".text");
  tdynamicarray& functions = section_data(wsiFunction);
  tdynamicarray& code = section_data(wsiCode);
  // A module without code has its ".text" dropped as empty: both sections
  // hold a zero count.
  if (text == nullptr) {
    put_uleb(functions, 0);
    put_uleb(code, 0);
    return;
  }
  if (!text->Options.contains(oso_Data)) report_internal_error(ie_wexe_text_without_data);
  const uint64_t count = static_cast<uint64_t>(text->ObjSections.count());
  put_uleb(functions, count);
  put_uleb(code, count);
  const int32_t import_count = static_cast<int32_t>(FuncImports.size());
  int32_t position = 0;
  for (TObjSection* section : text->ObjSections) {
    if (!section->Options.contains(oso_Data))
      report_internal_error(ie_wexe_function_section_without_data_option);
    if (section->data == nullptr) report_internal_error(ie_wexe_function_section_without_data);
    TWasmObjSymbol* main = main_symbol_of(section);
    // Checks that ".text" still has the order in which the functions were numbered. A moved or
    // removed section would make calls already relocated reach the wrong function.
    if (main == nullptr || main->LinkingData->ExeFunctionIndex != import_count + position)
      report_internal_error(ie_wexe_function_index_mismatch);
    check_linked_signature(FuncTypes->item(main->LinkingData->ExeTypeIndex), main->name_string());
    put_uleb(functions, static_cast<uint64_t>(main->LinkingData->ExeTypeIndex));
    const uint32_t size = section->data->byte_size();
    // A body from an object of another assembler may pass what engines load.
    if (size > wasm_max_function_body_size)
      emit_message_3args(msg_asmw_wasm_routine_body_too_large, main->name_string(),
                         std::to_string(size), std::to_string(wasm_max_function_body_size));
    put_uleb(code, size);
    // Copying reads from the array's current position, which earlier work may have left anywhere,
    // so it is rewound first.
    section->data->set_position(0);
    copy_dynamic_array_bytes(*section->data, code, size);
    ++position;
  }
}

// Appends the section's contents behind what the buffer already holds, such as a custom section's
// name, and rebuilds the gaps between object sections from their addresses. Sizes are therefore
// measured from the starting length, not from 0.
void TWasmExeOutput::copy_exe_section_to_custom_section(TExeSection* exe_section,
                                                        tdynamicarray& buffer) {
  const uint64_t start = buffer.byte_size();
  buffer.set_position(static_cast<int32_t>(start));
  for (TObjSection* section : exe_section->ObjSections) {
    if (!section->Options.contains(oso_Data))
      report_internal_error(ie_wexe_segment_section_without_data_option);
    if (section->data == nullptr) report_internal_error(ie_wexe_segment_section_without_data);
    const uint64_t written = buffer.byte_size() - start;
    const uint64_t target = section->MemPos - exe_section->MemPos;
    const uint64_t alignment = static_cast<uint64_t>(std::max(section->SecAlign, 1));
    // A gap can only be alignment padding, so it must be smaller than the alignment. With 10 bytes
    // written, a target of 16 and an alignment of 8, the gap of 6 is filled with zeros; a target
    // of 24 would be an internal error, and so would one below 10.
    if (target < written || target - written >= alignment)
      report_internal_error(ie_wexe_segment_gap_too_large);
    put_zero_bytes(buffer, target - written);
    section->data->set_position(0);
    copy_dynamic_array_bytes(*section->data, buffer, section->data->byte_size());
  }
  if (buffer.byte_size() - start != exe_section->Size)
    report_internal_error(ie_wexe_segment_size_mismatch);
}

void TWasmExeOutput::write_data_count_and_data_sections() {
  const std::vector<TExeSection*> segments = data_segments();
  // The format requires this count to equal the one that opens the Data section, so both are taken
  // from the same list.
  put_uleb(section_data(wsiDataCount), segments.size());
  tdynamicarray& data = section_data(wsiData);
  put_uleb(data, segments.size());
  const bool passive = has_thread_support();
  uint32_t index = 0;
  for (TExeSection* segment : segments) {
    DataSegmentNames.add(index++, segment->name_string());
    if (passive) {
      // A passive segment carries no address: code has to copy it into memory at run time. An
      // active one is mode 0 followed by a constant expression with its address, and is copied
      // when the module is instantiated.
      put_byte(data, 0x01);
    } else {
      put_byte(data, 0x00);
      put_opcode(data, a_i32_const);
      // The constant is a signed 32-bit number, so an address from 2 GiB up is written as the
      // negative number with the same bits: 0x80000000 becomes -2147483648.
      put_sleb(data, static_cast<int32_t>(static_cast<uint32_t>(segment->MemPos)));
      put_opcode(data, a_end_block);
    }
    put_uleb(data, segment->Size);
    tdynamicarray bytes(buffer_block_size);
    copy_exe_section_to_custom_section(segment, bytes);
    bytes.set_position(0);
    copy_dynamic_array_bytes(bytes, data, bytes.byte_size());
  }
}

// Writes one table of function references whose minimum and maximum are equal, so it cannot grow,
// and one active element segment that fills it from slot 1. A table of {-1, 7, 9} gives a size of
// 3, offset 1, a count of 2 and the functions 7 and 9.
void TWasmExeOutput::write_table_and_element_sections() {
  const uint64_t entries = IndirectFunctionTable.size();
  tdynamicarray& table = section_data(wsiTable);
  put_byte(table, 0x01);
  put_value_type(table, wbt_funcref);
  put_byte(table, 0x01);
  put_uleb(table, entries);
  put_uleb(table, entries);
  tdynamicarray& elements = section_data(wsiElement);
  put_byte(elements, 0x01);
  put_byte(elements, 0x00);
  put_opcode(elements, a_i32_const);
  put_sleb(elements, 1);
  put_opcode(elements, a_end_block);
  put_uleb(elements, entries - 1);
  for (std::size_t i = 1; i < IndirectFunctionTable.size(); ++i)
    put_uleb(elements, static_cast<uint32_t>(IndirectFunctionTable[i]));
}

void TWasmExeOutput::write_global_section() {
  TExeSection* globals = exe_section_by_name(".wasm_globals");
  // Without code nothing keeps even the stack pointer: a zero count.
  if (globals == nullptr) {
    put_uleb(section_data(wsiGlobal), 0);
    if (current_link_map != nullptr) current_link_map->put_heading("Global section");
    return;
  }
  // Each global takes one unit of its section's address space, so that an address there serves as
  // the global's index. A size other than the count would mean that the two no longer agree.
  if (static_cast<uint64_t>(globals->ObjSections.count()) != globals->Size)
    report_internal_error(ie_wexe_globals_size_mismatch);
  tdynamicarray& buffer = section_data(wsiGlobal);
  put_uleb(buffer, static_cast<uint64_t>(globals->ObjSections.count()));
  if (current_link_map != nullptr) current_link_map->put_heading("Global section");
  // Globals are numbered from 0, because the Import section holds only memories and functions.
  uint32_t index = 0;
  for (TObjSection* section : globals->ObjSections) {
    TWasmObjSymbol* main = main_symbol_of(section);
    if (main == nullptr) report_internal_error(ie_wexe_global_without_main_symbol);
    const TWasmObjSymbolLinkingData& linking = *main->LinkingData;
    const TWasmGlobalInitializer& init = linking.GlobalInitializer;
    put_value_type(buffer, linking.GlobalType);
    put_byte(buffer, linking.GlobalIsMutable ? 0x01 : 0x00);
    std::string value_text;
    switch (init.typ) {
      case wbt_i32: {
        // The initializer is kept as a wider integer, of which an i32 global takes the low 32
        // bits.
        const int32_t value = static_cast<int32_t>(init.value);
        put_opcode(buffer, a_i32_const);
        put_sleb(buffer, value);
        value_text = "i32=" + std::to_string(value);
        break;
      }
      case wbt_i64:
        put_opcode(buffer, a_i64_const);
        put_sleb(buffer, init.value);
        value_text = "i64=" + std::to_string(init.value);
        break;
      case wbt_f32: {
        // A float's initializer is stored as its bit pattern, so it is copied bit for bit and not
        // converted: 0x3F800000 gives 1.0, where a conversion would give 1065353216.
        const uint32_t bits = static_cast<uint32_t>(init.value);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        put_opcode(buffer, a_f32_const);
        put_float32(buffer, value);
        value_text = "f32=" + scientific_text(value);
        break;
      }
      case wbt_f64: {
        const uint64_t bits = static_cast<uint64_t>(init.value);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        put_opcode(buffer, a_f64_const);
        put_float64(buffer, value);
        value_text = "f64=" + scientific_text(value);
        break;
      }
      case wbt_funcref:
      case wbt_externref:
        put_opcode(buffer, a_ref_null_funcref);
        put_value_type(buffer, init.typ);
        value_text = "ref.null " + type_name_of(init.typ);
        break;
      default:
        report_internal_error(ie_wexe_global_bad_initializer);
    }
    // An initializer is a constant expression and has to be closed by an end opcode, whichever
    // type it has.
    put_opcode(buffer, a_end_block);
    GlobalNames.add(index, main->name_string());
    if (current_link_map != nullptr)
      current_link_map->put_line("  Global[" + std::to_string(index) + "] " +
                                 type_name_of(linking.GlobalType) + " mutable=" +
                                 (linking.GlobalIsMutable ? "TRUE" : "FALSE") + " <" +
                                 main->name_string() + "> - init " + value_text);
    ++index;
  }
}

void TWasmExeOutput::write_tag_section() {
  TExeSection* tags = exe_section_by_name(".wasm_tags");
  // The buffer stays empty without tags, and write_image_contents then leaves the whole section
  // out.
  if (tags == nullptr) return;
  if (static_cast<uint64_t>(tags->ObjSections.count()) != tags->Size)
    report_internal_error(ie_wexe_tags_size_mismatch);
  tdynamicarray& buffer = section_data(wsiTag);
  put_uleb(buffer, static_cast<uint64_t>(tags->ObjSections.count()));
  uint32_t index = static_cast<uint32_t>(TagImports.size());
  for (TObjSection* section : tags->ObjSections) {
    TWasmObjSymbol* main = main_symbol_of(section);
    if (main == nullptr) report_internal_error(ie_wexe_tag_without_main_symbol);
    // The attribute byte, 0 for an exception, comes before the index of the type that describes
    // the tag's payload.
    put_byte(buffer, 0x00);
    put_uleb(buffer, static_cast<uint32_t>(main->LinkingData->ExeTypeIndex));
    TagNames.add(index++, main->name_string());
  }
}

// Used for modules that define their own memory. In the map, defined memories are numbered behind
// the imported ones, as in the module's index space.
void TWasmExeOutput::write_memory_section() {
  tdynamicarray& buffer = section_data(wsiMemory);
  put_uleb(buffer, Memories.size());
  if (current_link_map != nullptr) current_link_map->put_heading("Memory section");
  for (std::size_t i = 0; i < Memories.size(); ++i) {
    write_memory_type(buffer, Memories[i]);
    if (current_link_map != nullptr)
      current_link_map->put_line("  Memory[" + std::to_string(MemoryImports.size() + i) + "] " +
                                 memory_type_text(Memories[i]));
  }
}

// Exports the memory and then each function whose main symbol is marked as exported, in the order
// of ".text". The functions are collected first because their number has to stand before the
// entries.
void TWasmExeOutput::write_export_section() {
  std::vector<TWasmObjSymbol*> exported;
  if (TExeSection* text = exe_section_by_name(".text"))
    for (TObjSection* section : text->ObjSections) {
      TWasmObjSymbol* main = main_symbol_of(section);
      if (main != nullptr && main->LinkingData->IsExported) exported.push_back(main);
    }
  tdynamicarray& buffer = section_data(wsiExport);
  put_uleb(buffer, 1 + exported.size());
  put_wasm_name(buffer, "memory");
  put_byte(buffer, 0x02);
  // Memory 0 is the module's one memory, whether prepare_memories made it an import or a
  // definition.
  put_uleb(buffer, 0);
  if (current_link_map != nullptr) {
    current_link_map->put_heading("Export section");
    current_link_map->put_line("  Memory[0] -> \"memory\"");
  }
  for (TWasmObjSymbol* symbol : exported) {
    const std::string name = symbol->LinkingData->ExportName.substr(0, 255);
    const int32_t index = symbol->LinkingData->ExeFunctionIndex;
    put_wasm_name(buffer, name);
    put_byte(buffer, 0x00);
    put_uleb(buffer, static_cast<uint32_t>(index));
    if (current_link_map != nullptr)
      current_link_map->put_line("  Function[" + std::to_string(index) + "] -> \"" + name + "\"");
  }
}

// The start function runs when the module is instantiated. It is written only with threads, where
// it must already have an index; a missing symbol or a negative index stops the link.
void TWasmExeOutput::write_start_section() {
  if (InitSharedMemorySym == nullptr) report_internal_error(ie_wexe_function_symbol_unindexed);
  const int32_t index = InitSharedMemorySym->LinkingData->ExeFunctionIndex;
  if (index < 0) report_internal_error(ie_wexe_function_symbol_unindexed);
  put_uleb(section_data(wsiStart), static_cast<uint32_t>(index));
}

void TWasmExeOutput::write_name_section() {
  std::string module_file;
  if (current_module != nullptr) {
    module_file = current_module->executable_name;
    // Keeps only the file name, whichever slash the path uses: "out/app.wasm" gives "app.wasm".
    // Without a current module the name is empty.
    const std::size_t slash = module_file.find_last_of("/\\");
    if (slash != std::string::npos) module_file.erase(0, slash + 1);
  }
  put_wasm_name(name_subsection(wnstModuleName), module_file);
  FunctionNames.write_to(name_subsection(wnstFunctionNames));
  GlobalNames.write_to(name_subsection(wnstGlobalNames));
  DataSegmentNames.write_to(name_subsection(wnstDataSegmentNames));
  if (!TagNames.empty()) TagNames.write_to(name_subsection(wnstTagNames));
  tdynamicarray& names = custom_data(wcstName);
  // The format wants the subsections by rising id, each at most once, so this order must be kept.
  // Empty ones are left out, as the tag names are when there are no tags.
  for (TWasmNameSubsectionType type :
       {wnstModuleName, wnstFunctionNames, wnstGlobalNames, wnstDataSegmentNames, wnstTagNames}) {
    tdynamicarray& subsection = name_subsection(type);
    if (subsection.byte_size() == 0) continue;
    put_byte(names, type);
    put_uleb(names, subsection.byte_size());
    subsection.set_position(0);
    copy_dynamic_array_bytes(subsection, names, subsection.byte_size());
  }
}

// ---------------------------------------------------------------------------
// Writing the module

void TWasmExeOutput::write_section_to_file(uint8_t id, const tdynamicarray& contents) {
  Writer->append_bytes(&id, 1);
  put_uleb(*Writer, contents.byte_size());
  Writer->append_dynamic_array(contents);
}

// A custom section has no id of its own and is told apart by the name that opens its contents, so
// the buffer must already begin with that name.
void TWasmExeOutput::write_custom_section_to_file(const tdynamicarray& contents) {
  write_section_to_file(wsiCustom, contents);
}

// Makes it possible to write more than one image from one link, such as a program and its separate
// debug file, without bytes of the first ending up in the second.
void TWasmExeOutput::reset_output_buffers() {
  for (auto& buffer : SectionData) buffer->reset();
  for (auto& buffer : CustomSectionData) buffer->reset();
  for (auto& buffer : NameSubsectionData) buffer->reset();
  // The function names are those of index assignment; the others are
  // collected again while the sections are filled.
  GlobalNames = {};
  DataSegmentNames = {};
  TagNames = {};
  // Puts each custom section's name at the front of its buffer, so that the later writers only
  // append. It has to follow the resets above, which would wipe the names out.
  for (int32_t type = 0; type < wasm_custom_section_type_count; ++type)
    put_wasm_name(*CustomSectionData[static_cast<std::size_t>(type)],
                  wasm_custom_section_names[type]);
}

// Appends to buffers that hold just their names, so it may run only once after each reset. Debug
// sections missing from the link are skipped and leave no empty custom section.
void TWasmExeOutput::write_debug_sections_to_file() {
  for (const tdebugsectionentry& entry : debug_sections_in_order) {
    TExeSection* section = exe_section_by_name(entry.name);
    if (section == nullptr) continue;
    tdynamicarray& buffer = custom_data(entry.type);
    copy_exe_section_to_custom_section(section, buffer);
    write_custom_section_to_file(buffer);
  }
}

void TWasmExeOutput::write_debug_link_to_file() {
  TExeSection* link = exe_section_by_name(".gnu_debuglink");
  if (link == nullptr) return;
  // This section has no slot among the custom section buffers, so it gets a local one and writes
  // its own name. Object sections without data add nothing.
  tdynamicarray buffer(buffer_block_size);
  put_wasm_name(buffer, ".gnu_debuglink");
  for (TObjSection* section : link->ObjSections) {
    if (section->data == nullptr) continue;
    section->data->set_position(0);
    copy_dynamic_array_bytes(*section->data, buffer, section->data->byte_size());
  }
  write_custom_section_to_file(buffer);
}

bool TWasmExeOutput::write_image_contents() {
  // The magic number, a zero byte and "asm", followed by version 1 as a little-endian 32-bit
  // number.
  static const uint8_t header[8] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  reset_output_buffers();
  if (WriteMode == ewm_dbgonly) {
    // The separate debug file: the debug sections and nothing of the
    // program itself.
    Writer->append_bytes(header, sizeof header);
    write_debug_sections_to_file();
    return true;
  }
  const bool threads = has_thread_support();
  MaxMemoryPages = clamp_pages(pages_for(static_cast<uint64_t>(std::max<int64_t>(max_heap_size, 0))));
  set_stack_and_initial_memory();
  // A maximum is a limit of the whole memory: one below what the stack and
  // the data take cannot be kept, and the link fails as wasm-ld's does.
  if (MaxMemoryPages > 0 && static_cast<uint64_t>(MaxMemoryPages) < pages_for(MemoryBytesNeeded)) {
    emit_message_2args(msg_exec_maximum_memory_below_need, std::to_string(max_heap_size),
                       std::to_string(MemoryBytesNeeded));
    // Nothing has been handed to Writer by this point, so a failed link leaves no partial module
    // in it.
    return false;
  }
  // These steps set globals and generate function bodies, so they must come before the Global and
  // Code sections are filled; a body made later would be missing from the module.
  if (threads) {
    set_tls_globals();
    set_tls_address_globals();
    generate_init_tls_body();
    generate_init_shared_memory_body();
    generate_stack_pointer_set_body();
  }
  prepare_memories();

  // The sections are filled in buffers of their own, so this order need not be that of the module.
  // What counts is that memories, globals and generated bodies are final before they are read
  // here.
  write_type_section();
  write_import_section();
  write_function_and_code_sections();
  write_data_count_and_data_sections();
  write_table_and_element_sections();
  write_global_section();
  write_tag_section();
  if (!threads) write_memory_section();
  write_export_section();
  if (threads) write_start_section();
  write_name_section();

  // The format fixes the order of sections, which is not that of their ids: Tag stands between
  // Memory and Global, and DataCount comes before Code so that an engine can check data segment
  // indices while it reads the bodies.
  Writer->append_bytes(header, sizeof header);
  write_section_to_file(wsiType, section_data(wsiType));
  write_section_to_file(wsiImport, section_data(wsiImport));
  write_section_to_file(wsiFunction, section_data(wsiFunction));
  write_section_to_file(wsiTable, section_data(wsiTable));
  if (!threads) write_section_to_file(wsiMemory, section_data(wsiMemory));
  if (section_data(wsiTag).byte_size() != 0) write_section_to_file(wsiTag, section_data(wsiTag));
  write_section_to_file(wsiGlobal, section_data(wsiGlobal));
  write_section_to_file(wsiExport, section_data(wsiExport));
  if (threads) write_section_to_file(wsiStart, section_data(wsiStart));
  write_section_to_file(wsiElement, section_data(wsiElement));
  write_section_to_file(wsiDataCount, section_data(wsiDataCount));
  write_section_to_file(wsiCode, section_data(wsiCode));
  write_section_to_file(wsiData, section_data(wsiData));
  // A program whose debug information went to a separate file keeps only
  // the link to it.
  if (WriteMode != ewm_exeonly) write_debug_sections_to_file();
  write_debug_link_to_file();
  // The name section has its place after the Data section, and here it closes the module.
  write_custom_section_to_file(custom_data(wcstName));
  return true;
}
