// The WebAssembly object-file writer: numbering, the standard sections, the
// data segments, in-place resolution, the relocation entries and the
// custom sections of the linking conventions.

#include <algorithm>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogleb128.h"
#include "objects/ogwasm.h"
#include "objects/ogwasm_code.h"

namespace {

const TClassOf<TWasmObjOutput, TObjOutputClass> wasm_obj_output_class_object;

constexpr uint32_t payload_block_size = 4096;

std::unique_ptr<tdynamicarray> new_buffer() {
  return std::make_unique<tdynamicarray>(payload_block_size);
}

// The debug sections in the order the file holds them.
struct tdebugsection {
  const char* name;
  TWasmCustomSectionType type;
};
// Three passes use this order: numbering the section symbols, writing the sections and writing
// their relocations. The first two must agree, because a debug section's index in the file is
// worked out from its place here before it is written.
constexpr tdebugsection debug_section_order[] = {
    {".debug_abbrev", wcstDebugAbbrev}, {".debug_info", wcstDebugInfo},
    {".debug_str", wcstDebugStr},       {".debug_line", wcstDebugLine},
    {".debug_frame", wcstDebugFrame},   {".debug_aranges", wcstDebugAranges},
    {".debug_ranges", wcstDebugRanges}};

// Maps a debug section type to its place in DebugRelocs, with .debug_frame as slot 0. The same
// slot added to wcstRelocDebugFrame gives the matching relocation section. In
// wasm_custom_section_names .debug_line is entry 8 and .debug_frame entry 6, so its slot is 2, and
// entry 13 + 2 is reloc..debug_line.
int32_t debug_slot(TWasmCustomSectionType type) { return type - wcstDebugFrame; }

TWasmObjSection* section_of(const TObjSymbol* symbol) {
  return static_cast<TWasmObjSection*>(symbol->objsection);
}

// The power of two of an alignment: the position of its highest set bit;
// an alignment of 0 counts as 1.
uint32_t alignment_power(int32_t alignment) {
  // Negative alignments count as 1 too. 16 is shifted four times and gives 4; a value that is no
  // power of two rounds down, so 12 gives 3.
  uint32_t value = alignment > 1 ? static_cast<uint32_t>(alignment) : 1;
  uint32_t power = 0;
  while (value > 1) {
    value >>= 1;
    ++power;
  }
  return power;
}

// Bytes count of a store starting at offset, onto the end of a payload.
void append_section_bytes(tdynamicarray& payload, tdynamicarray* bytes, uint32_t offset,
                          uint32_t count) {
  uint32_t copied = 0;
  // A missing store, or an offset at or past its end, copies nothing and leaves count zeros to be
  // written. With a store of 10 bytes, offset 8 and count 6, two bytes are copied and four zeros
  // follow. The read position of the store is moved.
  if (bytes != nullptr && offset < bytes->byte_size()) {
    bytes->set_position(static_cast<int32_t>(offset));
    copied = std::min(count, bytes->byte_size() - offset);
    copy_dynamic_array_bytes(*bytes, payload, copied);
  }
  // Space reserved but never written reads as zeros.
  put_zero_bytes(payload, count - copied);
}

}  // namespace

const TObjOutputClass& wasm_obj_output_class = wasm_obj_output_class_object;

// Indexed by TWasmCustomSectionType, so the order must follow that enumeration. The debug names
// and their relocation names must also run in the same order, since debug_slot carries a position
// from one group to the other.
const char* const wasm_custom_section_names[wasm_custom_section_type_count] = {
    "linking",
    "reloc.CODE",
    "reloc.DATA",
    "name",
    "producers",
    "target_features",
    ".debug_frame",
    ".debug_info",
    ".debug_line",
    ".debug_abbrev",
    ".debug_aranges",
    ".debug_ranges",
    ".debug_str",
    "reloc..debug_frame",
    "reloc..debug_info",
    "reloc..debug_line",
    "reloc..debug_abbrev",
    "reloc..debug_aranges",
    "reloc..debug_ranges",
    "reloc..debug_str"};

// The buffers are made up front, so the section writers can append without testing for them.
// write_object_contents adds to the buffers and counts without clearing them first, so one
// instance fits one object file.
TWasmObjOutput::TWasmObjOutput(tobjectwriter* writer) : TObjOutput(writer) {
  ObjDataClass = &wasm_obj_data_class;
  CodeRelocs.bytes = new_buffer();
  DataRelocs.bytes = new_buffer();
  for (treloc_buffer& buffer : DebugRelocs) buffer.bytes = new_buffer();
  SymbolTable = new_buffer();
  for (auto& buffer : SectionPayloads) buffer = new_buffer();
  for (auto& buffer : CustomSections) buffer = new_buffer();
  for (auto& buffer : LinkingSubsections) buffer = new_buffer();
}

// Goes by the symbol's extra data and not by its typ: an external symbol is a function when a
// function type was recorded under its name. The binding is tested first because the other test
// costs a name lookup.
bool TWasmObjOutput::is_function_import(const TWasmObjSymbol* symbol) const {
  if (symbol->bind != AB_EXTERNAL) return false;
  const TWasmObjSymbolExtraData* extra = ObjData->find_extra_data(symbol->name_string());
  return extra != nullptr && extra->TypeIdx != -1;
}

// An alias has no body of its own, so it gets no entry in the Function and Code sections;
// write_symbol_table gives it a symbol for its target's function instead.
bool TWasmObjOutput::is_function(const TWasmObjSymbol* symbol) {
  return symbol->typ == AT_FUNCTION && !symbol->is_alias();
}

bool TWasmObjOutput::is_exported_function(const TWasmObjSymbol* symbol) const {
  if (!is_function(symbol)) return false;
  const TWasmObjSymbolExtraData* extra = ObjData->find_extra_data(symbol->name_string());
  return extra != nullptr && !extra->ExportName.empty();
}

// Besides looking the data up, this stores it in the symbol. Later steps read symbol->ExtraData
// directly, such as the forwarder loop of write_function_section, and depend on this call having
// been made for that symbol.
TWasmObjSymbolExtraData* TWasmObjOutput::required_extra_data(TWasmObjSymbol* symbol) {
  TWasmObjSymbolExtraData* extra = ObjData->find_extra_data(symbol->name_string());
  if (extra == nullptr) report_internal_error(ie_wasm_symbol_without_directive);
  symbol->ExtraData = extra;
  return extra;
}

// A negative index means that the symbol was given no number. The error is reported by name and 0
// stands in for the index, so that writing can go on and report further symbols.
uint64_t TWasmObjOutput::checked_index(int32_t index, const std::string& name) {
  if (index >= 0) return static_cast<uint64_t>(index);
  emit_message_1arg(msg_asmw_wasm32_symbol_without_index_value_error, name);
  return 0;
}

// Follows the alias names through the symbol list to a symbol that is no alias and returns its
// function index. A name that is not found, or a cycle, gives -1, which the callers pass to
// checked_index to be reported.
int32_t TWasmObjOutput::function_index_of(const TWasmObjSymbol* symbol) const {
  // A chain longer than the symbol list is a cycle.
  for (int32_t steps = ObjData->Symbols->count(); symbol != nullptr && symbol->is_alias();
       --steps) {
    if (steps < 0) return -1;
    symbol = static_cast<const TWasmObjSymbol*>(ObjData->Symbols->lookup(symbol->AliasOf));
  }
  return symbol != nullptr ? symbol->FuncIndex : -1;
}

// ---------------------------------------------------------------------------
// Writing sections to the file

void TWasmObjOutput::write_section(TWasmSectionID id) {
  // The size goes before the contents, so the payload must be complete when this is called.
  // Nothing added to it afterwards reaches the file.
  const tdynamicarray& bytes = payload(id);
  const uint8_t id_byte = id;
  Writer->append_bytes(&id_byte, 1);
  put_uleb(*Writer, bytes.byte_size());
  Writer->append_dynamic_array(bytes);
}

void TWasmObjOutput::write_custom_section(TWasmCustomSectionType type) {
  // The buffer already begins with the section's name, put there by write_object_contents, so the
  // size written here covers the name as the format demands.
  const tdynamicarray& bytes = custom(type);
  const uint8_t id_byte = wsiCustom;
  Writer->append_bytes(&id_byte, 1);
  put_uleb(*Writer, bytes.byte_size());
  Writer->append_dynamic_array(bytes);
}

void TWasmObjOutput::write_linking_subsection(TWasmLinkingSubsectionType type) {
  tdynamicarray& content = subsection(type);
  // An empty subsection is left out altogether, without even its type byte.
  if (content.byte_size() == 0) return;
  tdynamicarray& linking = custom(wcstLinking);
  put_byte(linking, type);
  put_uleb(linking, content.byte_size());
  // Copying starts at the buffer's current position, which appending has left at the end.
  content.set_position(0);
  copy_dynamic_array_bytes(content, linking, content.byte_size());
}

// ---------------------------------------------------------------------------
// The standard sections

void TWasmObjOutput::write_import_section() {
  tdynamicarray& imports = payload(wsiImport);
  // The 2 stands for the memory and the function table, which are imported in every object. The
  // other counts come from write_object_contents and must match what the loops below emit: one
  // global, three functions and no tags make 6.
  put_uleb(imports, static_cast<uint64_t>(GlobalImportCount + FunctionImportCount +
                                          TagImportCount + 2));
  put_wasm_name(imports, "env");
  put_wasm_name(imports, "__linear_memory");
  put_byte(imports, 0x02);  // memory
  put_byte(imports, 0x00);  // no maximum
  put_uleb(imports, 1);

  const int32_t symbol_count = ObjData->Symbols->count();
  // Globals, functions and tags are numbered apart, each from 0 and in symbol order. Imports come
  // first in each index space, so the sections of defined items go on from the import counts.
  int32_t global_index = 0;
  for (int32_t i = 0; i < symbol_count; ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (symbol->typ == AT_WASM_GLOBAL && symbol->bind == AB_EXTERNAL) {
      TWasmObjSymbolExtraData* extra = required_extra_data(symbol);
      symbol->GlobalIndex = global_index++;
      put_wasm_name(imports, extra->ImportModule.empty() ? "env" : extra->ImportModule);
      put_wasm_name(imports, symbol->name_string());
      put_byte(imports, 0x03);  // global
      put_value_type(imports, extra->GlobalType);
      put_byte(imports, extra->GlobalIsImmutable ? 0x00 : 0x01);
    } else if (symbol->typ == AT_TLS && wasm_threads_on()) {
      // A thread-local variable is reached through its offset global.
      symbol->GlobalIndex = global_index++;
      symbol->ExtraData = nullptr;
      // The binding is not tested: a thread-local variable defined in this object is imported here
      // as well. The counting loop of write_object_contents uses the same condition, and the two
      // must change together.
      put_wasm_name(imports, "GOT.mem");
      put_wasm_name(imports, symbol->name_string());
      put_byte(imports, 0x03);  // global
      put_value_type(imports, wbt_i32);
      put_byte(imports, 0x01);  // mutable
    }
  }

  int32_t function_index = 0;
  for (int32_t i = 0; i < symbol_count; ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (!is_function_import(symbol)) continue;
    // The extra data is known to exist, as is_function_import has just found it; the call is
    // needed to store it in the symbol, where write_symbol_table looks for the import module.
    TWasmObjSymbolExtraData* extra = required_extra_data(symbol);
    symbol->FuncIndex = function_index++;
    put_wasm_name(imports, extra->ImportModule.empty() ? "env" : extra->ImportModule);
    put_wasm_name(imports, symbol->name_string());
    put_byte(imports, 0x00);  // function
    put_uleb(imports, static_cast<uint64_t>(extra->TypeIdx));
  }

  put_wasm_name(imports, "env");
  put_wasm_name(imports, "__indirect_function_table");
  put_byte(imports, 0x01);  // table
  put_value_type(imports, wbt_funcref);
  put_byte(imports, 0x00);  // no maximum
  put_uleb(imports, 1);

  int32_t tag_index = 0;
  for (int32_t i = 0; i < symbol_count; ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (symbol->typ != AT_WASM_EXCEPTION_TAG || symbol->bind != AB_EXTERNAL) continue;
    TWasmObjSymbolExtraData* extra = required_extra_data(symbol);
    // A missing type must be stopped here, because the cast below would turn -1 into a huge index.
    if (extra->ExceptionTagTypeIdx < 0) report_internal_error(ie_wasm_symbol_without_directive);
    symbol->TagIndex = tag_index++;
    put_wasm_name(imports, extra->ImportModule.empty() ? "env" : extra->ImportModule);
    put_wasm_name(imports, symbol->name_string());
    put_byte(imports, 0x04);  // tag
    put_byte(imports, 0x00);  // exception
    put_uleb(imports, static_cast<uint64_t>(extra->ExceptionTagTypeIdx));
  }
}

void TWasmObjOutput::write_function_section() {
  tdynamicarray& functions = payload(wsiFunction);
  // The Code section states the same count and holds its bodies in the same order, symbols first
  // and forwarders after them: a signature and its body are paired by position alone.
  put_uleb(functions, static_cast<uint64_t>(FunctionCount) + ExportForwarders.size());
  // Defined functions are numbered after the imported ones. With three imports, two functions and
  // one forwarder, the functions get 3 and 4 and the forwarder 5.
  int32_t function_index = FunctionImportCount;
  for (int32_t i = 0; i < ObjData->Symbols->count(); ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (!is_function(symbol)) continue;
    TWasmObjSymbolExtraData* extra = required_extra_data(symbol);
    if (extra->TypeIdx < 0) report_internal_error(ie_wasm_symbol_without_directive);
    symbol->FuncIndex = function_index++;
    put_uleb(functions, static_cast<uint64_t>(extra->TypeIdx));
  }
  // The forwarders have the signatures of the functions they call.
  for (texport_forwarder& forwarder : ExportForwarders) {
    // The target's ExtraData was stored by required_extra_data in the loop above, so the
    // forwarders have to come second.
    forwarder.type_index = forwarder.target->ExtraData->TypeIdx;
    forwarder.func_index = function_index++;
    put_uleb(functions, static_cast<uint64_t>(forwarder.type_index));
  }
}

void TWasmObjOutput::write_tag_section() {
  tdynamicarray& tags = payload(wsiTag);
  put_uleb(tags, static_cast<uint64_t>(DefinedTagCount));
  // Defined tags are numbered after the imported ones, as write_import_section left off at
  // TagImportCount.
  int32_t tag_index = TagImportCount;
  for (int32_t i = 0; i < ObjData->Symbols->count(); ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (symbol->typ != AT_WASM_EXCEPTION_TAG || symbol->bind == AB_EXTERNAL) continue;
    TWasmObjSymbolExtraData* extra = required_extra_data(symbol);
    if (extra->ExceptionTagTypeIdx < 0) report_internal_error(ie_wasm_symbol_without_directive);
    symbol->TagIndex = tag_index++;
    put_byte(tags, 0x00);
    put_uleb(tags, static_cast<uint64_t>(extra->ExceptionTagTypeIdx));
  }
}

void TWasmObjOutput::write_global_section() {
  tdynamicarray& globals = payload(wsiGlobal);
  put_uleb(globals, static_cast<uint64_t>(DefinedGlobalCount));
  int32_t global_index = GlobalImportCount;
  for (int32_t i = 0; i < ObjData->Symbols->count(); ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (symbol->typ != AT_WASM_GLOBAL || symbol->bind == AB_EXTERNAL) continue;
    TWasmObjSymbolExtraData* extra = required_extra_data(symbol);
    symbol->GlobalIndex = global_index++;
    // Types without a known zero are refused before a byte of the entry is written. This also lets
    // the default branch of the second switch stand for externref alone.
    switch (extra->GlobalType) {
      case wbt_i32:
      case wbt_i64:
      case wbt_f32:
      case wbt_f64:
      case wbt_funcref:
      case wbt_externref:
        break;
      default:
        report_internal_error(ie_wasm_global_without_initializer);
    }
    put_value_type(globals, extra->GlobalType);
    put_byte(globals, extra->GlobalIsImmutable ? 0x00 : 0x01);
    // A zero of the global's type, then end.
    switch (extra->GlobalType) {
      // Integer constants are LEB128 numbers, so a zero takes one byte whatever the width. Float
      // constants are stored raw and take their full 4 or 8 bytes.
      case wbt_i32:
        put_opcode(globals, a_i32_const);
        put_byte(globals, 0x00);
        break;
      case wbt_i64:
        put_opcode(globals, a_i64_const);
        put_byte(globals, 0x00);
        break;
      case wbt_f32:
        put_opcode(globals, a_f32_const);
        put_zero_bytes(globals, 4);
        break;
      case wbt_f64:
        put_opcode(globals, a_f64_const);
        put_zero_bytes(globals, 8);
        break;
      case wbt_funcref:
        // The null reference instruction takes a reference type as its operand, so the type is
        // written again after the opcode.
        put_opcode(globals, a_ref_null_funcref);
        put_value_type(globals, wbt_funcref);
        break;
      default:  // wbt_externref
        put_opcode(globals, a_ref_null_externref);
        put_value_type(globals, wbt_externref);
        break;
    }
    put_opcode(globals, a_end_block);
  }
}

void TWasmObjOutput::write_export_section() {
  tdynamicarray& exports = payload(wsiExport);
  // The count covers both loops. A function with an export name and two further names counts as
  // three: one entry from the symbol loop and two from the forwarders.
  put_uleb(exports, static_cast<uint64_t>(ExportedFunctionCount));
  for (int32_t i = 0; i < ObjData->Symbols->count(); ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (!is_exported_function(symbol)) continue;
    TWasmObjSymbolExtraData* extra = required_extra_data(symbol);
    put_wasm_name(exports, extra->ExportName);
    put_byte(exports, 0x00);  // function
    // The function index is given out by write_function_section, which therefore has to run before
    // this.
    put_uleb(exports, checked_index(symbol->FuncIndex, symbol->name_string()));
  }
  for (const texport_forwarder& forwarder : ExportForwarders) {
    put_wasm_name(exports, forwarder.export_name);
    put_byte(exports, 0x00);  // function
    put_uleb(exports, static_cast<uint64_t>(forwarder.func_index));
  }
}

std::string TWasmObjOutput::forwarder_symbol_name(const std::string& target_name,
                                                  const std::string& export_name) {
  // Builds the name under which a forwarder stands in the symbol table, distinct for each further
  // export name of a target. Target "run" with export name "start" gives "run$export$start".
  return target_name + "$export$" + export_name;
}

// ---------------------------------------------------------------------------
// The symbol table

void TWasmObjOutput::add_debug_section_symbol(std::string_view name,
                                              uint32_t& file_section_index) {
  // A debug section the object lacks uses up neither a symbol nor a file index. The index is
  // advanced by reference, so the calls must follow the order in which the sections are later
  // written.
  auto* section = static_cast<TWasmObjSection*>(ObjData->find_section(name));
  if (section == nullptr) return;
  // Both numbers are needed later: CustomSectionIdx tells a relocation section which section it
  // patches, and SegSymIdx is the symbol that section-offset relocations refer to.
  section->CustomSectionIdx = static_cast<int32_t>(file_section_index);
  section->SegSymIdx = static_cast<int32_t>(SymbolCount);
  ++SymbolCount;
  put_byte(*SymbolTable, SYMTAB_SECTION);
  put_uleb(*SymbolTable, WASM_SYM_BINDING_LOCAL);
  put_uleb(*SymbolTable, file_section_index);
  ++file_section_index;
}

void TWasmObjOutput::write_symbol_table() {
  // The entries hold function, global, tag and segment indices, so this runs after those have been
  // given out. Relocations name a symbol by its position in this table, which makes the order of
  // entries part of the result.
  tdynamicarray& table = *SymbolTable;
  for (int32_t i = 0; i < ObjData->Symbols->count(); ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    const std::string& name = symbol->name_string();
    // Numbering a symbol and starting its entry happen together, so SymbolIndex stays equal to the
    // entry's position. A symbol that gets no entry here gets no number from this method either.
    auto begin_entry = [&](TWasmSymbolType kind, uint32_t flags) {
      symbol->SymbolIndex = static_cast<int32_t>(SymbolCount);
      ++SymbolCount;
      put_byte(table, kind);
      put_uleb(table, flags);
    };
    if (symbol->typ == AT_WASM_EXCEPTION_TAG) {
      uint32_t flags = 0;
      switch (symbol->bind) {
        case AB_GLOBAL: flags = 0x00; break;
        case AB_LOCAL: flags = WASM_SYM_BINDING_LOCAL; break;
        case AB_EXTERNAL: flags = WASM_SYM_UNDEFINED; break;
        case AB_WEAK: flags = WASM_SYM_BINDING_WEAK; break;
        default: report_internal_error(ie_wasm_tag_binding);
      }
      begin_entry(SYMTAB_EVENT, flags);
      put_uleb(table, checked_index(symbol->TagIndex, name));
      // An undefined symbol takes its name from its import entry, so the name is written just for
      // a tag defined here. Globals and functions below follow the same rule.
      if (symbol->bind != AB_EXTERNAL) put_wasm_name(table, name);
    } else if (symbol->typ == AT_WASM_GLOBAL) {
      if (symbol->bind == AB_EXTERNAL) {
        begin_entry(SYMTAB_GLOBAL, WASM_SYM_UNDEFINED);
        put_uleb(table, checked_index(symbol->GlobalIndex, name));
      } else {
        begin_entry(SYMTAB_GLOBAL, 0x00);
        put_uleb(table, checked_index(symbol->GlobalIndex, name));
        put_wasm_name(table, name);
      }
    } else if (is_function_import(symbol)) {
      if (symbol->ExtraData == nullptr || symbol->ExtraData->ImportModule.empty()) {
        begin_entry(SYMTAB_FUNCTION, WASM_SYM_UNDEFINED);
        put_uleb(table, checked_index(symbol->FuncIndex, name));
      } else {
        // With an import module of its own, the function's symbol name is spelled out, and the
        // flag tells the reader that a name follows although the symbol is undefined.
        begin_entry(SYMTAB_FUNCTION, WASM_SYM_UNDEFINED | WASM_SYM_EXPLICIT_NAME);
        put_uleb(table, checked_index(symbol->FuncIndex, name));
        put_wasm_name(table, name);
      }
    } else if (symbol->typ == AT_FUNCTION) {
      if (symbol->is_alias()) {
        begin_entry(SYMTAB_FUNCTION, WASM_SYM_NO_STRIP | WASM_SYM_EXPLICIT_NAME);
        // An alias is a second name for its target's function. If the target has function index 7,
        // the alias's entry holds 7 followed by the alias's own name. An unresolved target is
        // reported under the name in AliasOf.
        put_uleb(table, checked_index(function_index_of(symbol), symbol->AliasOf));
        put_wasm_name(table, name);
      } else {
        // A routine private to its object stays local (a weak one weak), so
        // that two objects may each have one of the same name.  An exported
        // one is bound globally even so: linkers export no local symbol.
        const bool exported = is_exported_function(symbol);
        uint32_t flags = exported ? WASM_SYM_EXPORTED : 0x00;
        if (symbol->bind == AB_LOCAL && !exported) flags |= WASM_SYM_BINDING_LOCAL;
        if (symbol->bind == AB_WEAK) flags |= WASM_SYM_BINDING_WEAK;
        begin_entry(SYMTAB_FUNCTION, flags);
        put_uleb(table, checked_index(symbol->FuncIndex, name));
        put_wasm_name(table, name);
      }
    } else if (symbol->typ == AT_DATA || symbol->typ == AT_METADATA || symbol->typ == AT_TLS ||
               (symbol->typ == AT_NONE && symbol->bind == AB_EXTERNAL)) {
      TWasmObjSection* section = section_of(symbol);
      if (symbol->bind != AB_EXTERNAL && section != nullptr && section->is_debug_section()) {
        // A place inside debug data has no symbol: the linking conventions
        // know none inside a custom section, and every reference to it
        // within the object is a relocation against its section's symbol
        // (TWasmObjData.emit_relocated_value).
        if (symbol->bind != AB_GLOBAL && symbol->bind != AB_LOCAL)
          report_internal_error(ie_wasm_debug_symbol_binding);
      } else {
        uint32_t flags = 0;
        // Data symbols know these three bindings; another one, a weak one included, is an internal
        // error.
        switch (symbol->bind) {
          case AB_GLOBAL: flags = 0x00; break;
          case AB_LOCAL: flags = WASM_SYM_BINDING_LOCAL; break;
          case AB_EXTERNAL: flags = WASM_SYM_UNDEFINED; break;
          default: report_internal_error(ie_wasm_data_symbol_binding);
        }
        // With threads on, a thread-local variable gives up its local binding. It is also reached
        // by name, through the GOT.mem import that write_import_section makes for it.
        if (symbol->typ == AT_TLS && wasm_threads_on())
          flags = (flags & ~WASM_SYM_BINDING_LOCAL) | WASM_SYM_TLS;
        begin_entry(SYMTAB_DATA, flags);
        put_wasm_name(table, name);
        if (symbol->bind != AB_EXTERNAL) {
          if (section == nullptr) report_internal_error(ie_wasm_data_symbol_binding);
          // A defined variable is placed by segment index, offset within that segment and size.
          // SegIdx must have been set by the segment loop of write_object_contents; undefined
          // symbols end after the name.
          put_uleb(table, checked_index(section->SegIdx, section->name_string()));
          put_uleb(table, symbol->offset);
          put_uleb(table, symbol->size);
        }
      }
    }
  }
  for (texport_forwarder& forwarder : ExportForwarders) {
    // Forwarders are numbered after the object's own symbols. They are exported and defined here,
    // and take over a weak binding from their target.
    uint32_t flags = WASM_SYM_EXPORTED;
    if (forwarder.target->bind == AB_WEAK) flags |= WASM_SYM_BINDING_WEAK;
    forwarder.symbol_index = static_cast<int32_t>(SymbolCount);
    ++SymbolCount;
    put_byte(table, SYMTAB_FUNCTION);
    put_uleb(table, flags);
    put_uleb(table, static_cast<uint64_t>(forwarder.func_index));
    put_wasm_name(table, forwarder_symbol_name(forwarder.target->name_string(),
                                               forwarder.export_name));
  }
}

// ---------------------------------------------------------------------------
// Data segments and code

void TWasmObjOutput::write_data_segments() {
  // Three lists are filled side by side: the count section, the segments and the segment details
  // for the linker. They must agree in number and order, and the order has to be the one in which
  // SegIdx was given out.
  tdynamicarray& data_count = payload(wsiDataCount);
  tdynamicarray& data = payload(wsiData);
  tdynamicarray& info = subsection(WASM_SEGMENT_INFO);
  put_uleb(data_count, static_cast<uint64_t>(SegmentCount));
  put_uleb(data, static_cast<uint64_t>(SegmentCount));
  put_uleb(info, static_cast<uint64_t>(SegmentCount));
  for (int32_t i = 0; i < ObjData->Sections->count(); ++i) {
    TWasmObjSection* section = ObjData->wasm_section_at(i);
    if (!section->is_data_section()) continue;
    put_wasm_name(info, section->name_string());
    put_uleb(info, alignment_power(section->SecAlign));
    put_uleb(info, wasm_threads_on() && section->Options.contains(oso_threadvar)
                       ? WASM_SEG_FLAG_TLS
                       : 0x00);
    put_byte(data, 0x00);  // active, memory 0
    put_byte(data, 0x41);  // i32.const
    // The constant is an i32: an offset of 2 GiB or more is negative.
    put_sleb(data, static_cast<int32_t>(static_cast<uint32_t>(section->SegOfs)));
    put_byte(data, 0x0B);  // end
    put_uleb(data, section->Size);
    // Records where the section's bytes start within the Data payload, for write_reloc_entries. If
    // they start at 40, a relocation at DataOffset 12 is recorded at 52. It has to be taken after
    // the segment's header and before its bytes are added.
    section->FileSectionOfs = data.byte_size();
    // A section without oso_Data passes no store, so its whole size is written as zeros.
    append_section_bytes(data,
                         section->Options.contains(oso_Data) ? section->data.get() : nullptr, 0,
                         section->Size);
  }
}

void TWasmObjOutput::write_code_entry(TWasmObjSymbol* function) {
  tdynamicarray& code = payload(wsiCode);
  TWasmObjSection* section = section_of(function);
  if (section == nullptr) report_internal_error(ie_wasm_function_without_section);
  put_uleb(code, function->size);
  // Relocation offsets count from the start of the section, not of the function, so the function's
  // offset is taken off. With 200 payload bytes so far and the function at offset 16 this gives
  // 184; a relocation at DataOffset 20 lands at 204, four bytes into the function. The size prefix
  // must already be written.
  section->FileSectionOfs = static_cast<int64_t>(code.byte_size()) - function->offset;
  append_section_bytes(code, section->data.get(), function->offset, function->size);
}

void TWasmObjOutput::write_forwarder_code(texport_forwarder& forwarder) {
  tdynamicarray& code = payload(wsiCode);
  // The body pushes every parameter in order, calls the target and ends, which leaves the target's
  // results as its own. The type index was filled in by write_function_section.
  const TWasmFuncType* signature = ObjData->FuncTypes->item(forwarder.type_index);
  // The body is built apart because its size must precede it in the Code payload.
  std::unique_ptr<tdynamicarray> body = new_buffer();
  put_uleb(*body, 0);  // no locals
  for (size_t i = 0; i < signature->params.size(); ++i) {
    put_byte(*body, 0x20);  // local.get
    put_uleb(*body, i);
  }
  put_byte(*body, 0x10);  // call
  const uint32_t call_offset = body->byte_size();
  // The index is padded to five bytes, so that a linker can overwrite it in place with any 32-bit
  // index without moving the code after it.
  put_uleb_fixed5(*body, checked_index(function_index_of(forwarder.target),
                                       forwarder.target->name_string()));
  put_byte(*body, 0x0B);  // end
  put_uleb(code, body->byte_size());
  // Turns the operand's place in the body into its place in the Code payload, so it must stand
  // between writing the size and copying the body. With two parameters the operand is at 6 in the
  // body: one byte for the locals, four for the two loads and one for the call. After 300 payload
  // bytes that makes 306.
  forwarder.call_offset = code.byte_size() + call_offset;
  body->set_position(0);
  copy_dynamic_array_bytes(*body, code, body->byte_size());
}

void TWasmObjOutput::write_debug_section(TWasmObjSection* section, TWasmCustomSectionType type) {
  append_section_bytes(custom(type), section->data.get(), 0, section->Size);
  write_custom_section(type);
}

// ---------------------------------------------------------------------------
// Relocations

void TWasmObjOutput::resolve_local_relocs() {
  // A variable whose external name is that of a function of this module
  // (public name or import): its code would read memory at a function.
  // Reported once per symbol, as the linker reports it between modules.
  std::vector<const TWasmObjSymbol*> functions_read_as_variables;
  // Patches the section stores themselves, so that the bytes are right for this object taken
  // alone. The indices and segment offsets must be settled before this, and the Data and Code
  // payloads copied after it, or they would hold unpatched bytes. Variables of other objects are
  // left for the linker.
  for (int32_t i = 0; i < ObjData->Sections->count(); ++i) {
    TWasmObjSection* section = ObjData->wasm_section_at(i);
    if (section->Relocations == nullptr || section->data == nullptr) continue;
    tdynamicarray& bytes = *section->data;
    for (int32_t r = 0; r < section->Relocations->count(); ++r) {
      auto* reloc = static_cast<TWasmObjRelocation*>(section->Relocations->item_at(r));
      auto* symbol = static_cast<TWasmObjSymbol*>(reloc->symbol);
      // The type test first: it settles most targets without the name lookup
      // of the import test.
      const bool is_func =
          symbol != nullptr && (symbol->typ == AT_FUNCTION || is_function_import(symbol));
      // The address of the symbol in the object's own linear memory. A segment at 256 and a symbol
      // at offset 12 give 268, which the callers add to the value already in the bytes: a stored 4
      // becomes 272.
      auto place_of = [&]() -> int64_t {
        TWasmObjSection* target_section = section_of(symbol);
        return (target_section != nullptr ? target_section->SegOfs : 0) + symbol->offset;
      };
      bytes.set_position(static_cast<int32_t>(reloc->DataOffset));
      switch (reloc->effective_type()) {
        case RELOC_ABSOLUTE:
          // A function's address is a table index, which the linker gives out, so the bytes stay
          // as they are. The same holds for a relocation against a section, which has no symbol.
          if (symbol != nullptr && !is_func && symbol->bind != AB_EXTERNAL)
            add_to_int32(bytes, static_cast<int32_t>(place_of()));
          break;
        case RELOC_FUNCTION_INDEX_LEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_resolve_no_symbol);
          // Index operands are overwritten, while address operands are added to: an index has no
          // offset that would have to be kept. Aliases are resolved to the function they stand
          // for.
          put_uleb_fixed5(bytes, checked_index(function_index_of(symbol), symbol->name_string()));
          break;
        case RELOC_MEMORY_ADDR_LEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_resolve_mem_no_symbol);
          if (is_func) {
            if (std::find(functions_read_as_variables.begin(), functions_read_as_variables.end(),
                          symbol) == functions_read_as_variables.end()) {
              functions_read_as_variables.push_back(symbol);
              emit_message_4args(msg_exec_symbol_kind_mismatch, symbol->name_string(), "a variable",
                                 ObjData->Name,
                                 "a function in " + ObjData->Name);
            }
            break;
          }
          if (symbol->bind != AB_EXTERNAL)
            add_to_uleb_fixed5(bytes, static_cast<uint64_t>(place_of()));
          break;
        case RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_resolve_sleb_no_symbol);
          if (!is_func && symbol->bind != AB_EXTERNAL) add_to_sleb_fixed5(bytes, place_of());
          break;
        case RELOC_TYPE_INDEX_LEB:
          // The type index goes into the relocation entry, and the operand in the code is left as
          // it stands.
          break;
        case RELOC_GLOBAL_INDEX_LEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_resolve_no_symbol);
          put_uleb_fixed5(bytes, checked_index(symbol->GlobalIndex, symbol->name_string()));
          break;
        case RELOC_TAG_INDEX_LEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_resolve_tag_no_symbol);
          put_uleb_fixed5(bytes, checked_index(symbol->TagIndex, symbol->name_string()));
          break;
        default:
          report_internal_error(ie_wasm_resolve_bad_type);
      }
    }
    // Patching has moved the position into the middle of the store, so it is put back at the end.
    bytes.set_position(static_cast<int32_t>(bytes.byte_size()));
  }
}

void TWasmObjOutput::write_reloc_entries() {
  for (int32_t i = 0; i < ObjData->Sections->count(); ++i) {
    TWasmObjSection* section = ObjData->wasm_section_at(i);
    // Entries are gathered per target section with a count, because the count precedes them in the
    // file. This needs the symbol numbers of write_symbol_table and the FileSectionOfs values set
    // while the Data and Code payloads were filled.
    if (section->Relocations == nullptr || section->Relocations->count() == 0) continue;
    treloc_buffer* buffer = nullptr;
    if (section->is_code_section()) {
      buffer = &CodeRelocs;
    } else if (section->is_data_section()) {
      buffer = &DataRelocs;
    } else {
      // A section that is neither code nor data must be one of the debug sections. It is
      // recognised by its name, and its place among those names is its slot in DebugRelocs.
      for (int32_t d = wcstDebugFrame; d <= wcstDebugStr; ++d)
        if (section->name_string() == wasm_custom_section_names[d])
          buffer = &DebugRelocs[d - wcstDebugFrame];
      if (buffer == nullptr) report_internal_error(ie_wasm_entry_bad_debug_section);
    }
    tdynamicarray& out = *buffer->bytes;
    for (int32_t r = 0; r < section->Relocations->count(); ++r) {
      auto* reloc = static_cast<TWasmObjRelocation*>(section->Relocations->item_at(r));
      auto* symbol = static_cast<TWasmObjSymbol*>(reloc->symbol);
      // The type test first: it settles most targets without the name lookup
      // of the import test.
      const bool is_func =
          symbol != nullptr && (symbol->typ == AT_FUNCTION || is_function_import(symbol));
      uint8_t type = 0;
      uint64_t index = 0;
      bool with_addend = false;
      int64_t addend = reloc->Addend;
      // A lambda, so that the symbol is not touched until a branch has made sure there is one.
      auto symbol_index = [&]() { return checked_index(symbol->SymbolIndex, symbol->name_string()); };
      switch (reloc->effective_type()) {
        case RELOC_ABSOLUTE:
          // The order of these tests decides the type. A target without a symbol is a place in a
          // section. A function outside debug data becomes a table index, but in debug data it
          // falls through to the next test and becomes an offset in the code. What remains is a
          // global or a memory address.
          if (symbol == nullptr && reloc->objsection != nullptr) {
            auto* target = static_cast<TWasmObjSection*>(reloc->objsection);
            type = 9;  // R_WASM_SECTION_OFFSET_I32
            index = checked_index(target->SegSymIdx, target->name_string());
            with_addend = true;
          } else if (symbol == nullptr) {
            report_internal_error(ie_wasm_entry_bad_type);
          } else if (is_func && !section->is_debug_section()) {
            type = 2;  // R_WASM_TABLE_INDEX_I32
            index = symbol_index();
          } else if (section_of(symbol) != nullptr && section_of(symbol)->is_code_section()) {
            TWasmObjSection* target = section_of(symbol);
            type = 8;  // R_WASM_FUNCTION_OFFSET_I32
            // The relocation is made against the function that owns the section, so a label inside
            // it needs no symbol entry. A section without such a function is reported under its
            // own name through the index -1.
            index = target->MainFuncSymbol != nullptr
                        ? checked_index(target->MainFuncSymbol->SymbolIndex,
                                        target->MainFuncSymbol->name_string())
                        : checked_index(-1, target->name_string());
            with_addend = true;
            // The symbol's address joins the addend, since the entry names the owning function and
            // not the symbol. An addend of 4 and an address of 30 give 34.
            addend = reloc->Addend + static_cast<int64_t>(symbol->address());
          } else if (symbol->typ == AT_WASM_GLOBAL) {
            type = 13;  // R_WASM_GLOBAL_INDEX_I32
            index = symbol_index();
          } else {
            type = 5;  // R_WASM_MEMORY_ADDR_I32
            index = symbol_index();
            with_addend = true;
          }
          break;
        case RELOC_FUNCTION_INDEX_LEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_entry_func_no_symbol);
          type = 0;
          index = symbol_index();
          break;
        case RELOC_MEMORY_ADDR_LEB:
          // A function read as a variable was reported above; the object is
          // not kept.
          if (symbol == nullptr) report_internal_error(ie_wasm_entry_mem_no_symbol);
          type = 3;
          index = symbol_index();
          with_addend = true;
          break;
        case RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_entry_sleb_no_symbol);
          // The same operand serves both kinds of target: a function is meant as its table index
          // and takes no addend, a variable as its address with one.
          type = is_func ? 1 : 4;
          index = symbol_index();
          with_addend = !is_func;
          break;
        case RELOC_TYPE_INDEX_LEB:
          type = 6;
          // The entry holds the type index itself here, not a symbol's. An unset one is reported
          // under the section's name.
          index = checked_index(reloc->TypeIndex, section->name_string());
          break;
        case RELOC_GLOBAL_INDEX_LEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_entry_global_no_symbol);
          type = 7;
          index = symbol_index();
          break;
        case RELOC_TAG_INDEX_LEB:
          if (symbol == nullptr) report_internal_error(ie_wasm_entry_tag_no_symbol);
          type = 10;
          index = symbol_index();
          break;
        default:
          report_internal_error(ie_wasm_entry_bad_type);
      }
      ++buffer->count;
      // The entry is gathered and stored in one write.
      uint8_t entry[1 + 3 * 10];
      // The entry has room for the type byte and three LEB128 numbers. A 64-bit value at seven
      // bits a byte takes at most ten bytes, so 31 bytes are enough.
      int32_t n = 0;
      entry[n++] = type;
      n += encode_uleb_into(entry + n,
                            static_cast<uint64_t>(section->FileSectionOfs + reloc->DataOffset));
      n += encode_uleb_into(entry + n, index);
      if (with_addend) n += encode_sleb_into(entry + n, addend);
      out.write_bytes(entry, n);
    }
  }
}

// ---------------------------------------------------------------------------
// Producers and features

void TWasmObjOutput::write_producers() {
  tdynamicarray& producers = custom(wcstProducers);
  // Two fields follow, each with its own count of name and version pairs. The language gives an
  // empty version, which must still be written to complete its pair.
  put_uleb(producers, 2);
  put_wasm_name(producers, "language");
  put_uleb(producers, 1);
  put_wasm_name(producers, "Pascal");
  put_wasm_name(producers, "");
  put_wasm_name(producers, "processed-by");
  put_uleb(producers, 1);
  put_wasm_name(producers, "Velmar Compiler (ZEK)");
  put_wasm_name(producers, long_version_text() + " [" + zek_build_date + "] for " +
                               target_cpu_name + " - " + target_info.short_name);
}

void TWasmObjOutput::write_target_features() {
  tdynamicarray& features = custom(wcstTargetFeatures);
  const bool threads = wasm_threads_on();
  // The count must match what the loop writes: four names, or three when "atomics" is skipped
  // without threads.
  put_uleb(features, threads ? 4 : 3);
  for (const char* name : {"atomics", "bulk-memory", "mutable-globals", "sign-ext"}) {
    if (!threads && std::string_view(name) == "atomics") continue;
    put_uleb(features, 0x2B);  // "+": used
    put_wasm_name(features, name);
  }
}

// ---------------------------------------------------------------------------
// The whole file

bool TWasmObjOutput::write_object_contents(TObjData* data) {
  // The work goes in stages that depend on each other: check the size, count, number the items
  // while filling the first payloads, build the symbol table, patch the section stores, copy them
  // into the Code and Data payloads, then build the relocation entries and linking data. Sections
  // reach the file as soon as their payloads are complete.
  ObjData = static_cast<TWasmObjData*>(data);
  // An object file is read back with 32-bit signed sizes: sections that
  // together pass 2 GiB are refused before anything is written.
  uint64_t contents_size = 0;
  for (int32_t i = 0; i < ObjData->Sections->count(); ++i)
    if (const TObjSection* section = ObjData->Sections->item_at(static_cast<uint64_t>(i)))
      contents_size += section->Size;
  if (contents_size > static_cast<uint64_t>(INT32_MAX)) {
    emit_message(msg_asmw_data_segment_too_large);
    throw ECompilerAbort();
  }
  for (int32_t type = 0; type < wasm_custom_section_type_count; ++type)
    put_wasm_name(*CustomSections[type], wasm_custom_section_names[type]);
  put_uleb(custom(wcstLinking), 2);  // version

  // Counting.
  const bool threads = wasm_threads_on();
  // The counts are written in front of the entries and also fix the first index of the defined
  // items, so they are needed before a section is filled. The conditions must stay the same as in
  // the section writers.
  for (int32_t i = 0; i < ObjData->Symbols->count(); ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (symbol->typ == AT_WASM_EXCEPTION_TAG) {
      ++(symbol->bind == AB_EXTERNAL ? TagImportCount : DefinedTagCount);
    } else if (symbol->typ == AT_WASM_GLOBAL) {
      ++(symbol->bind == AB_EXTERNAL ? GlobalImportCount : DefinedGlobalCount);
    } else if (symbol->typ == AT_TLS && threads) {
      ++GlobalImportCount;
    }
    if (is_function_import(symbol)) ++FunctionImportCount;
    if (is_function(symbol)) {
      ++FunctionCount;
      TWasmObjSection* section = section_of(symbol);
      if (section == nullptr) report_internal_error(ie_wasm_function_without_section);
      // A code section is taken to hold one function: MainFuncSymbol and FileSectionOfs each have
      // room for one, and a second function would overwrite both.
      section->MainFuncSymbol = symbol;
      if (is_exported_function(symbol)) {
        ++ExportedFunctionCount;
        // The lookup cannot fail here, as is_exported_function has just found the same data.
        for (const std::string& name : ObjData->find_extra_data(symbol->name_string())
                                           ->FurtherExportNames) {
          // Each further export name gets a small function that calls the target. It counts as an
          // export but not in FunctionCount, which is why the Function and Code sections add the
          // number of forwarders to their counts.
          texport_forwarder forwarder;
          forwarder.target = symbol;
          forwarder.export_name = name;
          ExportForwarders.push_back(std::move(forwarder));
          ++ExportedFunctionCount;
        }
      }
    }
  }

  ObjData->FuncTypes->write_type_section(payload(wsiType));

  // Data segments in the object's linear memory, one after the other.
  int64_t segment_offset = 0;
  for (int32_t i = 0; i < ObjData->Sections->count(); ++i) {
    TWasmObjSection* section = ObjData->wasm_section_at(i);
    if (section->is_code_section()) {
      section->SegIdx = -1;
    } else if (section->is_data_section()) {
      section->SegIdx = SegmentCount++;
      // The segments are laid end to end without padding: sizes 10 and 6 give offsets 0 and 10,
      // and the next segment starts at 16. SegIdx follows the section order, which
      // write_data_segments repeats.
      section->SegOfs = segment_offset;
      segment_offset += section->Size;
    }
  }

  // These calls fill payloads and give out indices but write nothing to the file yet. The function
  // indices must exist before the exports are written, because an export entry holds one.
  write_import_section();
  write_function_section();
  if (DefinedTagCount > 0) write_tag_section();
  if (DefinedGlobalCount > 0) write_global_section();
  if (ExportedFunctionCount > 0) write_export_section();

  static const uint8_t header[8] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  Writer->append_bytes(header, sizeof header);
  write_target_features();
  write_producers();

  // Counts the sections from 0 as they stand in the file, because relocation sections name their
  // target by that index. Types, imports and functions take 0 to 2. With globals and exports but
  // no tags these are 3 and 4, then DataCount is 5, Code 6, Data 7 and the first debug section 8.
  // A section added or moved must be counted here too.
  uint32_t file_section_index = 0;
  write_section(wsiType);
  write_section(wsiImport);
  write_section(wsiFunction);
  file_section_index += 3;
  if (DefinedTagCount > 0) {
    write_section(wsiTag);
    ++file_section_index;
  }
  if (DefinedGlobalCount > 0) {
    write_section(wsiGlobal);
    ++file_section_index;
  }
  if (ExportedFunctionCount > 0) {
    write_section(wsiExport);
    ++file_section_index;
  }
  if (SegmentCount > 0) ++file_section_index;  // DataCount
  const uint32_t code_index = file_section_index++;
  // Without segments the 0 is a filler; it is read just where SegmentCount is above 0.
  const uint32_t data_index = SegmentCount > 0 ? file_section_index++ : 0;

  for (const tdebugsection& debug : debug_section_order)
    add_debug_section_symbol(debug.name, file_section_index);
  // The debug section symbols are already in the table, so the object's symbols are numbered after
  // them.
  write_symbol_table();

  resolve_local_relocs();

  if (SegmentCount > 0) write_data_segments();

  tdynamicarray& code = payload(wsiCode);
  put_uleb(code, static_cast<uint64_t>(FunctionCount) + ExportForwarders.size());
  // Runs through the symbols as write_function_section does, with the forwarders last, so that
  // each body meets its signature.
  for (int32_t i = 0; i < ObjData->Symbols->count(); ++i) {
    TWasmObjSymbol* symbol = ObjData->wasm_symbol_at(i);
    if (is_function(symbol)) write_code_entry(symbol);
  }
  for (texport_forwarder& forwarder : ExportForwarders) write_forwarder_code(forwarder);

  // DataCount goes before Code, so that a reader knows the number of segments when it meets
  // instructions that name one. The order up to the last debug section must match the indices
  // counted above.
  if (SegmentCount > 0) write_section(wsiDataCount);
  write_section(wsiCode);
  if (SegmentCount > 0) write_section(wsiData);
  for (const tdebugsection& debug : debug_section_order)
    if (auto* section = static_cast<TWasmObjSection*>(ObjData->find_section(debug.name)))
      write_debug_section(section, debug.type);

  // Comes after the Code and Data payloads, because filling them sets the FileSectionOfs values
  // that the entry offsets are based on.
  write_reloc_entries();
  // The forwarders' calls come last in the Code payload, so their entries
  // keep the relocations in the order of their offsets.
  for (const texport_forwarder& forwarder : ExportForwarders) {
    ++CodeRelocs.count;
    put_byte(*CodeRelocs.bytes, 0);  // R_WASM_FUNCTION_INDEX_LEB
    put_uleb(*CodeRelocs.bytes, forwarder.call_offset);
    // The entry names the target's symbol, whereas the call's operand holds its function index;
    // the linker goes from the one to the other.
    put_uleb(*CodeRelocs.bytes, checked_index(forwarder.target->SymbolIndex,
                                              forwarder.target->name_string()));
  }

  // The number of symbols precedes the entries and is known just when the last one is made, so the
  // entries were gathered in a buffer of their own and are copied in after it.
  put_uleb(subsection(WASM_SYMBOL_TABLE), SymbolCount);
  SymbolTable->set_position(0);
  copy_dynamic_array_bytes(*SymbolTable, subsection(WASM_SYMBOL_TABLE), SymbolTable->byte_size());
  write_linking_subsection(WASM_SYMBOL_TABLE);
  if (SegmentCount > 0) write_linking_subsection(WASM_SEGMENT_INFO);

  tdynamicarray& reloc_code = custom(wcstRelocCode);
  // A relocation section starts with the index of the section it patches and the number of
  // entries. For Code it is written even when there are none.
  put_uleb(reloc_code, code_index);
  put_uleb(reloc_code, CodeRelocs.count);
  CodeRelocs.bytes->set_position(0);
  copy_dynamic_array_bytes(*CodeRelocs.bytes, reloc_code, CodeRelocs.bytes->byte_size());
  // Without segments there are no data relocations to lose, since both come from the sections for
  // which is_data_section holds.
  if (SegmentCount > 0) {
    tdynamicarray& reloc_data = custom(wcstRelocData);
    put_uleb(reloc_data, data_index);
    put_uleb(reloc_data, DataRelocs.count);
    DataRelocs.bytes->set_position(0);
    copy_dynamic_array_bytes(*DataRelocs.bytes, reloc_data, DataRelocs.bytes->byte_size());
  }

  // The linking section goes before the relocation sections, as their entries refer to the symbol
  // table inside it.
  write_custom_section(wcstLinking);
  write_custom_section(wcstRelocCode);
  if (SegmentCount > 0) write_custom_section(wcstRelocData);
  for (const tdebugsection& debug : debug_section_order) {
    treloc_buffer& buffer = DebugRelocs[debug_slot(debug.type)];
    if (buffer.count == 0) continue;
    // The section must exist, because the entries counted in this buffer were made from it.
    auto* section = static_cast<TWasmObjSection*>(ObjData->find_section(debug.name));
    const auto reloc_type =
        static_cast<TWasmCustomSectionType>(wcstRelocDebugFrame + debug_slot(debug.type));
    tdynamicarray& out = custom(reloc_type);
    put_uleb(out, static_cast<uint64_t>(section->CustomSectionIdx));
    put_uleb(out, buffer.count);
    buffer.bytes->set_position(0);
    copy_dynamic_array_bytes(*buffer.bytes, out, buffer.bytes->byte_size());
    write_custom_section(reloc_type);
  }

  write_custom_section(wcstProducers);
  write_custom_section(wcstTargetFeatures);
  // Reaching this point gives true even when checked_index or resolve_local_relocs has reported
  // errors; those travel as messages and not through the result.
  return true;
}
