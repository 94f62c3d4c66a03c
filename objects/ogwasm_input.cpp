// The WebAssembly object-file reader: the whole file is first parsed into
// per-file tables (types, functions, tables, memories, globals, tags, code
// bodies, data segments, symbol-table and relocation entries) with every
// count and index checked; then the sections are made and loaded, the
// object symbols made from the symbol table, and the relocations placed.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogleb128.h"
#include "objects/ogwasm_body.h"
#include "objects/ogwasm.h"

namespace {

constexpr uint8_t wasm_magic[4] = {0x00, 0x61, 0x73, 0x6D};
constexpr uint8_t wasm_version[4] = {0x01, 0x00, 0x00, 0x00};

// The version of the "linking" section this reader knows.
constexpr uint32_t linking_version = 2;

// The largest power of two a segment may be aligned to: a section's
// alignment is a 32-bit signed number.
constexpr uint32_t max_segment_alignment_power = 30;

std::string hex2(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

const char* symbol_kind_name(uint8_t kind) {
  switch (kind) {
    case SYMTAB_FUNCTION: return "SYMTAB_FUNCTION";
    case SYMTAB_DATA: return "SYMTAB_DATA";
    case SYMTAB_GLOBAL: return "SYMTAB_GLOBAL";
    case SYMTAB_SECTION: return "SYMTAB_SECTION";
    case SYMTAB_EVENT: return "SYMTAB_EVENT";
    case SYMTAB_TABLE: return "SYMTAB_TABLE";
    default: return "SYMTAB_ZEK_CUSTOM";
  }
}

// What an import or an export says of an entry of an index space.
struct tnames {
  bool is_import = false;
  std::string import_module;
  std::string import_name;
  bool exported = false;
  std::string export_name;
};

struct tfunction : tnames {
  uint32_t type_index = 0;
  int32_t body_index = -1;  // the position among the defined functions
};

struct tlimits {
  uint32_t min = 0;
  int64_t max = -1;
  bool has_max = false;
};

struct ttable : tnames {
  TWasmBasicType element_type = wbt_funcref;
  tlimits limits;
};

struct tmemory : tnames {
  tlimits limits;
};

struct tglobal : tnames {
  TWasmBasicType type = wbt_Unknown;
  bool is_mutable = false;
  TWasmGlobalInitializer initializer;
};

struct ttag : tnames {
  uint8_t attribute = 0;
  uint32_t type_index = 0;
};

struct tcodebody {
  uint32_t payload_offset = 0;
  uint32_t size = 0;
  uint32_t file_position = 0;
  std::string name;
  bool named = false;
  bool keep = false;
};

struct tdatasegment {
  uint32_t payload_offset = 0;
  bool active = true;
  uint32_t memory_index = 0;
  uint32_t length = 0;
  int32_t memory_offset = 0;
  uint32_t file_position = 0;
};

struct tsegmentinfo {
  std::string name;
  uint32_t alignment = 0;  // a power of two
  uint32_t flags = 0;
};

struct tsymentry {
  uint32_t flags = 0;
  uint32_t target_section = 0;
  uint32_t index = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  int32_t debug_slot = -1;  // of a SYMTAB_ZEK_CUSTOM entry
  uint8_t kind = SYMTAB_FUNCTION;
  std::string name;
  TWasmObjSymbol* symbol = nullptr;
  TWasmObjSection* section = nullptr;  // of a SYMTAB_SECTION entry

  bool undefined() const { return (flags & WASM_SYM_UNDEFINED) != 0; }
  bool explicit_name() const { return (flags & WASM_SYM_EXPLICIT_NAME) != 0; }
  bool local() const { return (flags & WASM_SYM_BINDING_LOCAL) != 0; }
  bool weak() const { return (flags & WASM_SYM_BINDING_WEAK) != 0; }
  bool thread_local_() const { return (flags & WASM_SYM_TLS) != 0; }
};

struct trelocentry {
  uint8_t type = 0;
  uint32_t offset = 0;
  uint32_t index = 0;
  int32_t addend = 0;
};

// Relocation groups: code, data, then one per debug section.
constexpr int32_t reloc_group_code = 0;
constexpr int32_t reloc_group_data = 1;
constexpr int32_t reloc_group_count = 2 + wasm_custom_debug_section_count;

// The debug sections by their position in TWasmCustomDebugSectionType.
int32_t debug_slot_of_name(std::string_view name) {
  for (int32_t type = wcstDebugFrame; type <= wcstDebugStr; ++type)
    if (name == wasm_custom_section_names[type]) return type - wcstDebugFrame;
  return -1;
}

bool has_addend(uint8_t type) {
  return type == 3 || type == 4 || type == 5 || type == 8 || type == 9;
}

// The bytes a relocated field takes: five for the LEB128 kinds, four for
// the 32-bit ones.
uint32_t relocated_field_size(uint8_t type) {
  switch (type) {
    case 2:
    case 5:
    case 8:
    case 9:
    case 13:
      return 4;
    default:
      return 5;
  }
}

// The one table a linked module has, as objects import it.
constexpr const char* indirect_function_table_name = "__indirect_function_table";

// The name an import gets when the symbol table gives none: the field,
// after the module and a full stop unless the module is "env".
std::string import_symbol_name(const tnames& names) {
  if (names.import_module == "env") return names.import_name;
  return names.import_module + "." + names.import_name;
}

// One read of one file.
class twasmfilereader {
public:
  twasmfilereader(TWasmObjInput& input, TWasmObjData* data)
      : input_(input), reader_(input.Reader), fields_(input.Reader), data_(data) {}

  bool read();

private:
  bool fail(const std::string& text) {
    input_.report_read_error(text);
    return false;
  }

  // A single byte straight from the file, without the section bound.
  bool read_file_byte(uint8_t& value) { return reader_->read_bytes(&value, 1); }
  // A single byte inside the section bound.
  bool read_byte(uint8_t& value) { return fields_.read_section_bytes(&value, 1); }
  int64_t position() const { return reader_->read_position(); }
  int64_t payload_end() const {
    return int64_t{fields_.section_payload_start} + fields_.section_payload_size;
  }
  // A count of entries of at least min_entry_bytes each: more than the
  // section still holds is as bad as a count that cannot be read.
  bool read_count(uint32_t& count, uint32_t min_entry_bytes = 1) {
    return fields_.read_uleb32(count) &&
           uint64_t{count} * min_entry_bytes <= fields_.bytes_left();
  }
  bool check_duplicate(bool& met, const char* text) {
    if (met) return fail(text);
    met = true;
    return true;
  }
  bool check_end(const char* text) {
    if (position() != payload_end()) return fail(text);
    return true;
  }
  bool check_type_index(uint32_t index) const { return index < input_.FuncTypes.size(); }

  bool read_header();
  bool read_wasm_section();
  bool read_type_section();
  bool read_import_section();
  bool read_limits(tlimits& limits, const char* kind_error, const char* min_error,
                   const char* max_error, const char* order_error, const char* unsupported);
  bool read_function_section();
  bool read_global_section();
  bool read_global_initializer(TWasmGlobalInitializer& initializer);
  bool read_export_section();
  bool read_element_section();
  bool read_tag_section();
  bool read_code_section();
  // Decodes one function body (locals and instructions) against the
  // object's types, functions, globals, tables and tags.
  bool check_code_body(uint32_t defined_index, const tcodebody& body);
  bool read_data_count_section();
  bool read_data_section();
  bool read_offset_expression(int32_t& offset);
  bool read_custom_section();
  bool read_debug_section(const std::string& name, int32_t slot);
  bool read_linking_section();
  bool read_symbol_table();
  bool read_segment_info();
  bool read_relocation_section();
  bool check_relocation_target(const trelocentry& entry);

  bool check_delivered();
  bool name_code_bodies();
  bool make_code_sections();
  void make_data_sections();
  bool make_symbols();
  bool make_function_symbol(tsymentry& entry);
  void make_data_symbol(tsymentry& entry);
  bool make_global_symbol(tsymentry& entry);
  bool make_tag_symbol(tsymentry& entry);
  // The section of a defined global, tag or thread-local offset global.
  TWasmObjSection* value_section(const std::string& name);
  bool make_relocations();
  // The body or segment whose payload range holds the offset, or -1.
  int32_t find_code_segment(uint32_t offset) const;
  int32_t find_data_segment(uint32_t offset) const;
  int32_t debug_section_of_index(uint32_t file_section_index) const;

  TWasmObjInput& input_;
  tobjectreader* reader_;
  TWasmBoundedReader fields_;
  TWasmObjData* data_;

  std::vector<tfunction> functions_;
  std::vector<uint8_t> body_bytes_;  // the body being checked
  std::vector<ttable> tables_;
  std::vector<tmemory> memories_;
  std::vector<tglobal> globals_;
  std::vector<ttag> tags_;
  int32_t function_import_count_ = 0;
  int32_t table_import_count_ = 0;
  int32_t memory_import_count_ = 0;
  int32_t global_import_count_ = 0;
  int32_t tag_import_count_ = 0;
  int32_t defined_function_count_ = 0;
  std::vector<tcodebody> bodies_;
  std::vector<tdatasegment> segments_;
  // The number of segments the DataCount or the Data section announces.
  uint32_t segment_count_ = 0;
  std::vector<tsegmentinfo> segment_infos_;
  std::vector<tsymentry> symbols_;
  std::vector<trelocentry> relocs_[reloc_group_count];

  int64_t file_section_index_ = -1;
  uint8_t section_id_ = 0;
  bool met_[wasm_section_id_count] = {};
  bool symbol_table_met_ = false;
  bool segment_info_met_ = false;
  int64_t code_file_index_ = -1;
  int64_t data_file_index_ = -1;
  int64_t debug_file_index_[wasm_custom_debug_section_count];
  TWasmObjSection* debug_sections_[wasm_custom_debug_section_count] = {};

  std::vector<TWasmObjSection*> code_sections_;
  std::vector<TWasmObjSection*> data_sections_;
};

bool twasmfilereader::read() {
  std::fill(std::begin(debug_file_index_), std::end(debug_file_index_), -1);
  if (!read_header()) return false;
  while (position() < reader_->total_size())
    if (!read_wasm_section()) return false;
  fields_.bounded_to_section = false;
  if (!check_delivered()) return false;
  if (!name_code_bodies()) return false;
  if (!make_code_sections()) return false;
  make_data_sections();
  if (!input_.load_section_bytes(data_)) return false;
  if (!make_symbols()) return false;
  return make_relocations();
}

bool twasmfilereader::read_header() {
  uint8_t bytes[4];
  if (!reader_->read_bytes(bytes, 4) || !std::equal(bytes, bytes + 4, wasm_magic))
    return fail("Not a WebAssembly object file: wrong magic number");
  if (!reader_->read_bytes(bytes, 4) || !std::equal(bytes, bytes + 4, wasm_version))
    return fail("Unsupported WebAssembly binary format version");
  return true;
}

bool twasmfilereader::read_wasm_section() {
  ++file_section_index_;
  fields_.bounded_to_section = false;
  if (!read_file_byte(section_id_)) return fail("Error reading section ID");
  uint32_t size = 0;
  if (!fields_.read_uleb32(size)) return fail("Error reading section size");
  const int64_t start = position();
  if (start + size > reader_->total_size()) return fail("Section exceeds beyond the end of file");
  fields_.section_payload_start = static_cast<int32_t>(start);
  fields_.section_payload_size = size;
  fields_.bounded_to_section = true;
  bool ok = false;
  const char* failure = nullptr;
  switch (section_id_) {
    case wsiCustom:
      ok = read_custom_section();
      failure = "Error encountered, while reading a custom section";
      break;
    case wsiType:
      ok = read_type_section();
      failure = "Error reading the type section";
      break;
    case wsiImport:
      ok = read_import_section();
      failure = "Error reading the import section";
      break;
    case wsiFunction:
      ok = read_function_section();
      failure = "Error reading the function section";
      break;
    case wsiGlobal:
      ok = read_global_section();
      failure = "Error reading the global section";
      break;
    case wsiExport:
      ok = read_export_section();
      failure = "Error reading the export section";
      break;
    case wsiElement:
      ok = read_element_section();
      failure = "Error reading the element section";
      break;
    case wsiCode:
      ok = read_code_section();
      failure = "Error reading the code section";
      break;
    case wsiData:
      ok = read_data_section();
      failure = "Error reading the data section";
      break;
    case wsiDataCount:
      ok = read_data_count_section();
      failure = "Error reading the data count section";
      break;
    case wsiTag:
      ok = read_tag_section();
      failure = "Error reading the tag section";
      break;
    default:
      return fail("Unknown section: " + std::to_string(section_id_));
  }
  if (!ok) return fail(failure);
  if (size != 0) reader_->set_read_position(static_cast<int32_t>(start + size));
  fields_.bounded_to_section = false;
  return true;
}

// ---------------------------------------------------------------------------
// The standard sections

bool twasmfilereader::read_type_section() {
  if (!check_duplicate(met_[wsiType], "Type section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the func types count");
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t form = 0;
    if (!read_file_byte(form)) return fail("Error reading the function type identifier");
    if (form != 0x60)
      return fail("Incorrect function type identifier (expected $60, got $" + hex2(form) + ")");
    input_.FuncTypes.push_back(std::make_unique<TWasmFuncType>(TWasmResultType{}, TWasmResultType{}));
    TWasmFuncType& type = *input_.FuncTypes.back();
    uint32_t params = 0;
    if (!read_count(params)) return fail("Error reading the function parameters count");
    for (uint32_t p = 0; p < params; ++p) {
      uint8_t byte = 0;
      TWasmBasicType value_type;
      if (!read_file_byte(byte)) return fail("Error reading a function parameter basic type");
      if (!wasm_value_type_from_byte(byte, value_type))
        return fail("Unknown function parameter basic type: $" + hex2(byte));
      type.append_param_type(value_type);
    }
    uint32_t results = 0;
    if (!read_count(results)) return fail("Error reading the function results count");
    for (uint32_t r = 0; r < results; ++r) {
      uint8_t byte = 0;
      TWasmBasicType value_type;
      if (!read_file_byte(byte)) return fail("Error reading a function result basic type");
      if (!wasm_value_type_from_byte(byte, value_type))
        return fail("Unknown function result basic type: $" + hex2(byte));
      type.append_result_type(value_type);
    }
  }
  return check_end("Unexpected type section size");
}

bool twasmfilereader::read_limits(tlimits& limits, const char* kind_error, const char* min_error,
                                  const char* max_error, const char* order_error,
                                  const char* unsupported) {
  uint8_t kind = 0;
  if (!read_file_byte(kind)) return fail(kind_error);
  switch (kind) {
    case 0:
      if (!fields_.read_uleb32(limits.min)) return fail(min_error);
      return true;
    case 1: {
      if (!fields_.read_uleb32(limits.min)) return fail(min_error);
      uint32_t max = 0;
      if (!fields_.read_uleb32(max)) return fail(max_error);
      limits.max = max;
      limits.has_max = true;
      if (max < limits.min) return fail(order_error);
      return true;
    }
    default:
      return fail(unsupported + hex2(kind));
  }
}

bool twasmfilereader::read_import_section() {
  if (!check_duplicate(met_[wsiImport], "Import section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the imports count");
  for (uint32_t i = 0; i < count; ++i) {
    tnames names;
    names.is_import = true;
    if (!fields_.read_wasm_name(names.import_module))
      return fail("Error reading import module name");
    if (!fields_.read_wasm_name(names.import_name)) return fail("Error import name");
    uint8_t kind = 0;
    if (!read_file_byte(kind)) return fail("Error reading import type");
    switch (kind) {
      case 0: {
        tfunction function;
        static_cast<tnames&>(function) = names;
        if (!fields_.read_uleb32(function.type_index))
          return fail("Error reading type index for func import");
        if (!check_type_index(function.type_index))
          return fail("Type index in func import exceeds bounds of the types table");
        functions_.push_back(std::move(function));
        ++function_import_count_;
        break;
      }
      case 1: {
        ttable table;
        static_cast<tnames&>(table) = names;
        uint8_t byte = 0;
        if (!read_file_byte(byte))
          return fail("Error reading table element type for table import");
        if (!wasm_value_type_from_byte(byte, table.element_type))
          return fail("Invalid table element type for table import: $" + hex2(byte));
        if (table.element_type != wbt_funcref && table.element_type != wbt_externref)
          return fail("Table element type for table import must be a reference type");
        if (!read_limits(table.limits, "Error reading table limits kind for table import",
                         "Error reading table limits min for table import",
                         "Error reading table limits max for table import",
                         "Table limits min exceed table limits max in table import",
                         "Unsupported table limits kind for table import: $"))
          return false;
        tables_.push_back(std::move(table));
        ++table_import_count_;
        break;
      }
      case 2: {
        tmemory memory;
        static_cast<tnames&>(memory) = names;
        if (!read_limits(memory.limits, "Error reading memory limits kind for memory import",
                         "Error reading memory limits min for memory import",
                         "Error reading memory limits max for memory import",
                         "Memory limits min exceed memory limits max in memory import",
                         "Unsupported memory limits kind for memory import: $"))
          return false;
        memories_.push_back(std::move(memory));
        ++memory_import_count_;
        break;
      }
      case 3: {
        tglobal global;
        static_cast<tnames&>(global) = names;
        uint8_t byte = 0;
        if (!read_file_byte(byte)) return fail("Error reading global type for global import");
        if (!wasm_value_type_from_byte(byte, global.type))
          return fail("Unsupported global type for global import: " + hex2(byte));
        if (!read_file_byte(byte))
          return fail("Error reading global mutability flag for global import");
        if (byte > 1)
          return fail("Unknown global mutability flag for global import: $" + hex2(byte));
        global.is_mutable = byte == 1;
        globals_.push_back(std::move(global));
        ++global_import_count_;
        break;
      }
      case 4: {
        ttag tag;
        static_cast<tnames&>(tag) = names;
        if (!read_file_byte(tag.attribute)) return fail("Error reading import tag attribute");
        if (!fields_.read_uleb32(tag.type_index))
          return fail("Error reading import tag type index");
        if (!check_type_index(tag.type_index))
          return fail("Type index in tag import exceeds bounds of the types table");
        tags_.push_back(std::move(tag));
        ++tag_import_count_;
        break;
      }
      default:
        return fail("Unknown import type: $" + hex2(kind));
    }
  }
  return check_end("Unexpected import section size");
}

bool twasmfilereader::read_function_section() {
  if (!check_duplicate(met_[wsiFunction], "Function section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the functions count");
  for (uint32_t i = 0; i < count; ++i) {
    tfunction function;
    if (!fields_.read_uleb32(function.type_index))
      return fail("Error reading type index for function");
    if (!check_type_index(function.type_index))
      return fail("Type index in the function section exceeds bounds of the types table");
    function.body_index = defined_function_count_++;
    functions_.push_back(std::move(function));
  }
  return check_end("Unexpected function section size");
}

bool twasmfilereader::read_global_initializer(TWasmGlobalInitializer& initializer) {
  for (;;) {
    uint8_t opcode = 0;
    if (!read_byte(opcode)) return false;
    switch (opcode) {
      case 0x0B:
        return true;
      case 0x41: {
        int32_t value = 0;
        if (!fields_.read_sleb32(value)) return false;
        initializer.typ = wbt_i32;
        initializer.value = value;
        break;
      }
      case 0x42: {
        int64_t value = 0;
        if (!fields_.read_sleb64(value)) return false;
        initializer.typ = wbt_i64;
        initializer.value = value;
        break;
      }
      case 0x43:
      case 0x44: {
        const uint32_t length = opcode == 0x43 ? 4 : 8;
        uint8_t bytes[8] = {};
        if (!fields_.read_section_bytes(bytes, length)) return false;
        uint64_t bits = 0;
        for (uint32_t i = 0; i < length; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
        initializer.typ = opcode == 0x43 ? wbt_f32 : wbt_f64;
        initializer.value = static_cast<int64_t>(bits);
        break;
      }
      case 0xD0: {
        uint8_t heap_type = 0;
        TWasmBasicType type;
        if (!read_byte(heap_type) || !wasm_value_type_from_byte(heap_type, type) ||
            (type != wbt_funcref && type != wbt_externref))
          return false;
        initializer.typ = type;
        initializer.value = 0;
        break;
      }
      default:
        return fail("Unsupported opcode in global initializer");
    }
  }
}

bool twasmfilereader::read_global_section() {
  if (!check_duplicate(met_[wsiGlobal], "Global section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the globals count from the global section");
  for (uint32_t i = 0; i < count; ++i) {
    tglobal global;
    uint8_t byte = 0;
    if (!read_byte(byte)) return fail("Error reading the type of a global from the global section");
    if (!wasm_value_type_from_byte(byte, global.type))
      return fail("Unsupported type of global in the global section");
    if (!read_byte(byte))
      return fail("Error reading the mutability flag of a global in the global section");
    if (byte > 1)
      return fail("Unsupported value (" + std::to_string(byte) +
                  ") for the mutability flag of a global in the global section");
    global.is_mutable = byte == 1;
    if (!read_global_initializer(global.initializer))
      return fail("Error parsing the global initializer expression in the global section");
    if (global.initializer.typ != global.type)
      return fail("Initializer expression for global produces a type, which does not match the "
                  "type of the global");
    globals_.push_back(std::move(global));
  }
  return check_end("Unexpected global section size");
}

bool twasmfilereader::read_export_section() {
  if (!check_duplicate(met_[wsiExport], "Export section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the exports count from the export section");
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!fields_.read_wasm_name(name))
      return fail("Error reading an export name from the export section");
    uint8_t kind = 0;
    if (!read_byte(kind)) return fail("Error reading an export type from the export section");
    tnames* target = nullptr;
    uint32_t index = 0;
    auto read_index = [&](auto& entries, const char* read_error, const char* range_error) {
      if (!fields_.read_uleb32(index)) return fail(read_error);
      if (index >= entries.size()) return fail(range_error);
      target = &entries[index];
      return true;
    };
    bool ok = false;
    switch (kind) {
      case 0:
        ok = read_index(functions_, "Error reading a func index from the export section",
                        "Func index too high in the export section");
        break;
      case 1:
        ok = read_index(tables_, "Error reading a table index from the export section",
                        "Table index too high in the export section");
        break;
      case 2:
        ok = read_index(memories_, "Error reading a mem index from the export section",
                        "Mem index too high in the export section");
        break;
      case 3:
        ok = read_index(globals_, "Error reading a global index from the export section",
                        "Global index too high in the export section");
        break;
      case 4:
        ok = read_index(tags_, "Error reading a tag index from the export section",
                        "Tag index too high in the export section");
        break;
      default:
        return fail("Unsupported export type in the export section: " + std::to_string(kind));
    }
    if (!ok) return false;
    target->exported = true;
    target->export_name = std::move(name);
  }
  return check_end("Unexpected export section size");
}

bool twasmfilereader::read_element_section() {
  // Only a table import can hold elements; the content is not needed.
  return check_duplicate(met_[wsiElement], "Element section is duplicated");
}

bool twasmfilereader::read_tag_section() {
  if (!check_duplicate(met_[wsiTag], "Tag section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the tag count from the tag section");
  for (uint32_t i = 0; i < count; ++i) {
    ttag tag;
    if (!read_byte(tag.attribute)) return fail("Error reading tag attribute");
    if (!fields_.read_uleb32(tag.type_index)) return fail("Error reading tag type index");
    if (!check_type_index(tag.type_index))
      return fail("Type index in tag import exceeds bounds of the types table");
    tags_.push_back(std::move(tag));
  }
  return check_end("Unexpected tag section size");
}

bool twasmfilereader::read_code_section() {
  if (!check_duplicate(met_[wsiCode], "Code section is duplicated")) return false;
  code_file_index_ = file_section_index_;
  uint32_t count = 0;
  if (!read_count(count))
    return fail("Error reading the code entries cound from the code section");
  if (count != static_cast<uint32_t>(defined_function_count_))
    return fail("Code segment count in the code section does not match the function definition "
                "count in the function section");
  for (uint32_t i = 0; i < count; ++i) {
    tcodebody body;
    if (!fields_.read_uleb32(body.size))
      return fail("Error reading the code size of an entry in the code section");
    const int64_t start = position();
    if (start + body.size > payload_end())
      return fail("Code segment exceeds the bounds of the code section");
    body.file_position = static_cast<uint32_t>(start);
    body.payload_offset = static_cast<uint32_t>(start - fields_.section_payload_start);
    if (!check_code_body(i, body)) return false;
    bodies_.push_back(std::move(body));
    reader_->set_read_position(static_cast<int32_t>(start + bodies_.back().size));
  }
  return check_end("Unexpected code section size");
}

namespace {

// The most locals a function may declare.
constexpr uint64_t max_function_locals = 50000;

// Checks each operand of a body against the object's index spaces.
struct tbodychecker : TWasmBodyVisitor {
  uint64_t local_count = 0;
  std::size_t type_count = 0;
  std::size_t function_count = 0;
  std::size_t table_count = 0;
  std::size_t tag_count = 0;

  // The opcode of the instruction being decoded, for the messages.
  uint8_t current_opcode = 0;

  bool local_group(uint32_t count, uint8_t /*type*/) {
    local_count += count;
    return local_count <= max_function_locals;
  }
  // The decoder also knows call_ref, return_call_ref and the SIMD prefix;
  // the compiler emits none of them, and an object holding them is refused.
  bool opcode(const TWasmInstruction& ins) {
    current_opcode = ins.opcode;
    return ins.opcode != 0x14 && ins.opcode != 0x15 && ins.opcode != 0xFD;
  }
  bool block_type(const TWasmInstruction& /*ins*/, int64_t value) {
    if (value < 0)
      return value == -64 /* 0x40, empty */ ||
             is_wasm_value_type_byte(static_cast<uint8_t>(value & 0x7F));
    return static_cast<uint64_t>(value) < type_count;
  }
  // The label of a try_table's catch clause is checked against the blocks
  // open with the try_table's own.
  bool label(const TWasmInstruction& ins, uint32_t label, uint64_t depth) {
    return label < (ins.opcode == 0x1F ? depth + 1 : depth);
  }
  bool function(const TWasmInstruction& /*ins*/, uint32_t index) { return index < function_count; }
  bool type(const TWasmInstruction& /*ins*/, uint32_t index) { return index < type_count; }
  // call_indirect names table 0 of an object without tables.
  bool table(const TWasmInstruction& ins, uint32_t index) {
    if (ins.opcode == 0x11 || ins.opcode == 0x13)
      return index < std::max<std::size_t>(table_count, 1);
    return index < table_count;
  }
  bool tag(const TWasmInstruction& /*ins*/, uint32_t index) { return index < tag_count; }
  bool local(const TWasmInstruction& /*ins*/, uint32_t index) { return index < local_count; }
  // Globals are not checked: a global's field is relocated against a
  // symbol, which may name a global the object leaves to the linker
  // (GOT.mem.*).
  bool memory(const TWasmInstruction& /*ins*/, uint32_t index) { return index < 1; }
  // funcref, externref or exnref, in a single byte.
  bool heap_type(const TWasmInstruction& /*ins*/, int64_t value, uint32_t length) {
    return length == 1 && (value == 0x70 - 0x80 || value == 0x6F - 0x80 || value == 0x69 - 0x80);
  }
  bool reserved(const TWasmInstruction& /*ins*/, uint8_t value) { return value == 0; }
};

}  // namespace

bool twasmfilereader::check_code_body(uint32_t defined_index, const tcodebody& body) {
  auto bad = [&](const std::string& text) {
    emit_message_2args(msg_asmw_invalid_function_body_in_object, input_.InputFileName,
                       "function " + std::to_string(defined_index) + ": " + text);
    return false;
  };
  const std::size_t import_count = functions_.size() - static_cast<std::size_t>(defined_function_count_);
  const tfunction& function = functions_[import_count + defined_index];
  if (function.type_index >= input_.FuncTypes.size()) return bad("unknown type");
  body_bytes_.resize(body.size);
  if (body.size > 0 && !reader_->read_bytes(body_bytes_.data(), static_cast<int32_t>(body.size)))
    return bad("body exceeds the file");
  TWasmByteCursor at(body_bytes_.data(), 0, body.size);
  tbodychecker checker;
  checker.local_count = input_.FuncTypes[function.type_index]->params.size();
  checker.type_count = input_.FuncTypes.size();
  checker.function_count = functions_.size();
  checker.table_count = tables_.size();
  checker.tag_count = tags_.size();
  switch (decode_wasm_body(at, checker)) {
    case wbf_none: return true;
    case wbf_bad_locals: return bad("bad local declarations");
    case wbf_bad_local_type: return bad("bad local type");
    case wbf_locals_refused: return bad("too many locals");
    case wbf_missing_end: return bad("missing end");
    case wbf_unknown_opcode: return bad("unknown opcode 0x" + hex2(checker.current_opcode));
    case wbf_bad_memory_operand: return bad("bad memory operand");
    case wbf_bad_operand: return bad("bad operand of opcode 0x" + hex2(checker.current_opcode));
    case wbf_code_after_end: return bad("code after the final end");
  }
  return bad("does not decode");
}

bool twasmfilereader::read_data_count_section() {
  if (!check_duplicate(met_[wsiDataCount], "Data count section is duplicated")) return false;
  if (met_[wsiData]) return fail("The data count section must occur before the data section");
  // The count sizes nothing: the Data section has to deliver the segments.
  if (!fields_.read_uleb32(segment_count_))
    return fail("Error reading the data count from the data count section");
  return check_end("Unexpected data count section size");
}

bool twasmfilereader::read_offset_expression(int32_t& offset) {
  uint8_t byte = 0;
  if (!read_byte(byte)) return false;
  if (byte != 0x41) return fail("Only i32.const expressions supported");
  if (!fields_.read_sleb32(offset)) return false;
  if (!read_byte(byte)) return false;
  if (byte != 0x0B) return fail("Only single const expressions supported");
  return true;
}

bool twasmfilereader::read_data_section() {
  if (!check_duplicate(met_[wsiData], "Data section is duplicated")) return false;
  data_file_index_ = file_section_index_;
  uint32_t count = 0;
  if (!read_count(count))
    return fail("Error reading the data entries count from the data section");
  if (met_[wsiDataCount]) {
    if (count != segment_count_)
      return fail("Data entries count in the data section do not match the number, specified "
                  "in the data count section");
  } else {
    segment_count_ = count;
  }
  for (uint32_t i = 0; i < count; ++i) {
    tdatasegment segment;
    uint8_t kind = 0;
    if (!read_byte(kind)) return fail("Error reading data type of segment from the data section");
    switch (kind) {
      case 0:
        break;
      case 1:
        return fail("Passive memory segments not supported");
      case 2:
        if (!fields_.read_uleb32(segment.memory_index))
          return fail("Error reading MemIdx of segment from the data section");
        if (segment.memory_index != 0)
          return fail("Memory index other than 0 not supported (got " +
                      std::to_string(segment.memory_index) + ")");
        break;
      default:
        return fail("Unsupported data type of segment in the data section: " +
                    std::to_string(kind));
    }
    if (!read_offset_expression(segment.memory_offset))
      return fail("Error reading memory offset of segment from the data section");
    if (!fields_.read_uleb32(segment.length)) return fail("Error reading data segment length");
    const int64_t start = position();
    if (start + segment.length > payload_end())
      return fail("Data segment exceeds the bounds of the data section");
    segment.file_position = static_cast<uint32_t>(start);
    segment.payload_offset = static_cast<uint32_t>(start - fields_.section_payload_start);
    reader_->set_read_position(static_cast<int32_t>(start + segment.length));
    segments_.push_back(std::move(segment));
  }
  return check_end("Unexpected data section size");
}

// ---------------------------------------------------------------------------
// Custom sections

bool twasmfilereader::read_custom_section() {
  std::string name;
  if (!fields_.read_wasm_name(name)) return false;
  if (name.starts_with("reloc.")) {
    if (!read_relocation_section())
      return fail("Error reading the relocation section '" + name + "'");
    return true;
  }
  if (name == "linking") {
    if (!read_linking_section()) return fail("Error reading the 'linking' section");
    return true;
  }
  if (name == "producers" || name == "target_features") return true;
  const int32_t slot = debug_slot_of_name(name);
  if (slot >= 0) {
    if (!read_debug_section(name, slot)) return fail("Error reading section " + name);
    return true;
  }
  // Reported, but the rest of the file is still read.
  input_.report_read_error("Unsupported custom section: '" + name + "'");
  return true;
}

bool twasmfilereader::read_debug_section(const std::string& name, int32_t slot) {
  if (debug_file_index_[slot] != -1) return fail("Duplicated debug section: " + name);
  debug_file_index_[slot] = file_section_index_;
  auto* section = static_cast<TWasmObjSection*>(
      data_->find_or_create_section(name, 1, {oso_Data, oso_debug}, false));
  section->DataPos = static_cast<uint32_t>(position());
  section->Size = static_cast<uint32_t>(payload_end() - position());
  debug_sections_[slot] = section;
  return true;
}

bool twasmfilereader::read_linking_section() {
  uint32_t version = 0;
  if (!fields_.read_uleb32(version))
    return fail("Error reading the version of the 'linking' section");
  if (version != linking_version)
    return fail("The 'linking' section has an unsupported version (expected version " +
                std::to_string(linking_version) + ", got version " + std::to_string(version) +
                ")");
  while (position() < payload_end()) {
    uint8_t code = 0;
    if (!read_byte(code)) return fail("Error reading subsection type in the 'linking' section");
    uint32_t size = 0;
    if (!fields_.read_uleb32(size))
      return fail("Error reading subsection size in the 'linking' section");
    const int64_t start = position();
    if (start + size > payload_end())
      return fail("Subsection size exceeds bounds of its parent 'linking' section");
    const int32_t saved_start = fields_.section_payload_start;
    const uint32_t saved_size = fields_.section_payload_size;
    fields_.section_payload_start = static_cast<int32_t>(start);
    fields_.section_payload_size = size;
    bool ok = false;
    std::string failure;
    switch (code) {
      case WASM_SEGMENT_INFO:
        ok = read_segment_info();
        failure = "Error reading the WASM_SEGMENT_INFO subsection of the 'linking' section";
        break;
      case WASM_SYMBOL_TABLE:
        ok = read_symbol_table();
        failure = "Error reading the WASM_SYMBOL_TABLE subsection of the 'linking' section";
        break;
      default:
        failure = "Unsupported 'linking' section subsection type " + std::to_string(code);
        break;
    }
    fields_.section_payload_start = saved_start;
    fields_.section_payload_size = saved_size;
    if (!ok) return fail(failure);
    reader_->set_read_position(static_cast<int32_t>(start + size));
  }
  return true;
}

int32_t twasmfilereader::debug_section_of_index(uint32_t file_section_index) const {
  for (int32_t slot = 0; slot < wasm_custom_debug_section_count; ++slot)
    if (debug_file_index_[slot] == int64_t{file_section_index}) return slot;
  return -1;
}

bool twasmfilereader::read_symbol_table() {
  if (!check_duplicate(symbol_table_met_, "The WASM_SYMBOL_TABLE subsection is duplicated"))
    return false;
  uint32_t count = 0;
  if (!read_count(count, 2))
    return fail("Error reading the symbol count from the WASM_SYMBOL_TABLE subsection of the "
                "'linking' section");
  for (uint32_t i = 0; i < count; ++i) {
    tsymentry entry;
    if (!read_byte(entry.kind))
      return fail("Error reading symbol type from the WASM_SYMBOL_TABLE subsection of the "
                  "'linking' section");
    if (entry.kind > SYMTAB_ZEK_CUSTOM)
      return fail("Unsupported symbol type from the WASM_SYMBOL_TABLE subsection of the "
                  "'linking' section");
    if (!fields_.read_uleb32(entry.flags))
      return fail("Error reading symbol flags from the WASM_SYMBOL_TABLE subsection of the "
                  "'linking' section");
    const std::string kind_name = symbol_kind_name(entry.kind);
    switch (entry.kind) {
      case SYMTAB_FUNCTION:
      case SYMTAB_GLOBAL:
      case SYMTAB_EVENT:
      case SYMTAB_TABLE: {
        if (!fields_.read_uleb32(entry.index))
          return fail("Error reading the index of a " + kind_name + " symbol");
        // The index is followed into its table when the symbol is made.
        if ((entry.kind == SYMTAB_FUNCTION && entry.index >= functions_.size()) ||
            (entry.kind == SYMTAB_GLOBAL && entry.index >= globals_.size()) ||
            (entry.kind == SYMTAB_EVENT && entry.index >= tags_.size()) ||
            (entry.kind == SYMTAB_TABLE && entry.index >= tables_.size()))
          return fail("Symbol index too high");
        if (!(entry.undefined() && !entry.explicit_name()) &&
            !fields_.read_wasm_name(entry.name))
          return fail("Error reading symbol name of a " + kind_name + " symbol");
        break;
      }
      case SYMTAB_DATA:
        if (!fields_.read_wasm_name(entry.name))
          return fail("Error reading symbol name of a SYMTAB_DATA symbol");
        if (!entry.undefined()) {
          if (!fields_.read_uleb32(entry.index))
            return fail("Error reading the data segment index of a SYMTAB_DATA symbol");
          if (entry.index >= segment_count_)
            return fail("Data segment index of SYMTAB_DATA symbol out of bounds");
          if (!fields_.read_uleb32(entry.offset))
            return fail("Error reading the offset of a SYMTAB_DATA symbol");
          if (!fields_.read_uleb32(entry.size))
            return fail("Error reading the size of a SYMTAB_DATA symbol");
        }
        break;
      case SYMTAB_SECTION:
        if (!fields_.read_uleb32(entry.target_section))
          return fail("Error reading the target section of a SYMTAB_SECTION symbol");
        break;
      default: {  // SYMTAB_ZEK_CUSTOM
        if (!fields_.read_wasm_name(entry.name))
          return fail("Error reading symbol name of a SYMTAB_ZEK_CUSTOM symbol");
        if (!entry.undefined()) {
          uint32_t custom_index = 0;
          if (!fields_.read_uleb32(custom_index))
            return fail("Error reading the custom section index of a SYMTAB_ZEK_CUSTOM symbol");
          entry.debug_slot = debug_section_of_index(custom_index);
          if (entry.debug_slot < 0)
            return fail("Custom section index of SYMTAB_ZEK_CUSTOM symbol not pointing to a "
                        "debug section");
          if (!fields_.read_uleb32(entry.offset))
            return fail("Error reading the offset of a SYMTAB_ZEK_CUSTOM symbol");
          if (!fields_.read_uleb32(entry.size))
            return fail("Error reading the size of a SYMTAB_ZEK_CUSTOM symbol");
        }
        break;
      }
    }
    symbols_.push_back(std::move(entry));
  }
  return check_end("Unexpected WASM_SYMBOL_TABLE section size");
}

bool twasmfilereader::read_segment_info() {
  if (!check_duplicate(segment_info_met_, "The WASM_SEGMENT_INFO subsection is duplicated"))
    return false;
  uint32_t count = 0;
  if (!read_count(count, 3))
    return fail("Error reading the segment count from the WASM_SEGMENT_INFO subsection of the "
                "'linking' section");
  if (count != segment_count_)
    return fail("Segment count in the WASM_SEGMENT_INFO subsection does not match the data "
                "count in the data section");
  for (uint32_t i = 0; i < count; ++i) {
    tsegmentinfo info;
    if (!fields_.read_wasm_name(info.name))
      return fail("Error reading segment name from the WASM_SEGMENT_INFO subsection of the "
                  "'linking' section");
    if (!fields_.read_uleb32(info.alignment))
      return fail("Error reading segment alignment from the WASM_SEGMENT_INFO subsection of the "
                  "'linking' section");
    if (info.alignment > max_segment_alignment_power)
      return fail("Segment alignment too large in the WASM_SEGMENT_INFO subsection of the "
                  "'linking' section: " + std::to_string(info.alignment));
    if (!fields_.read_uleb32(info.flags))
      return fail("Error reading segment flags from the WASM_SEGMENT_INFO subsection of the "
                  "'linking' section");
    segment_infos_.push_back(std::move(info));
  }
  return check_end("Unexpected WASM_SEGMENT_INFO section size");
}

bool twasmfilereader::check_relocation_target(const trelocentry& entry) {
  if (entry.type == 6) {
    if (entry.index >= input_.FuncTypes.size())
      return fail("Relocation index of R_WASM_TYPE_INDEX_LEB outside the bounds of the func "
                  "types, defined in the func section of the module");
    return true;
  }
  if (entry.index >= symbols_.size())
    return fail("Relocation index outside the bounds of the symbol table");
  const tsymentry& target = symbols_[entry.index];
  switch (entry.type) {
    case 9:
      if (target.kind != SYMTAB_SECTION)
        return fail("R_WASM_SECTION_OFFSET_I32 must point to a SYMTAB_SECTION symbol");
      return true;
    case 7:
    case 13: {
      if (target.kind == SYMTAB_GLOBAL) return true;
      if (active_settings.target_switch_set.contains(ts_wasm_threads)) {
        if (target.kind == SYMTAB_DATA && target.thread_local_()) return true;
        return fail("Relocation must point to a SYMTAB_GLOBAL symbol or a SYMTAB_DATA symbol "
                    "with the WASM_SYM_TLS flag set");
      }
      return fail("Relocation must point to a SYMTAB_GLOBAL symbol");
    }
    case 10:
      if (target.kind != SYMTAB_EVENT) return fail("Relocation must point to a SYMTAB_EVENT symbol");
      return true;
    case 20: {
      if (target.kind != SYMTAB_TABLE) return fail("Relocation must point to a SYMTAB_TABLE symbol");
      // The linked module has one table, the indirect function table; a
      // reference to any other would be bound to the wrong table.
      const ttable& table = tables_[target.index];
      if (table.element_type != wbt_funcref || table.import_name != indirect_function_table_name)
        return fail("R_WASM_TABLE_NUMBER_LEB must point to the table " +
                    std::string(indirect_function_table_name));
      return true;
    }
    case 0:
    case 1:
    case 2:
    case 8:
      if (target.kind != SYMTAB_FUNCTION)
        return fail("Relocation must point to a SYMTAB_FUNCTION symbol");
      return true;
    default:  // 3, 4, 5
      if (target.kind != SYMTAB_DATA) return fail("Relocation must point to a SYMTAB_DATA symbol");
      return true;
  }
}

bool twasmfilereader::read_relocation_section() {
  uint32_t target = 0;
  if (!fields_.read_uleb32(target))
    return fail("Error reading the index of the target section of a relocation section");
  int32_t group = -1;
  if (int64_t{target} == code_file_index_) {
    group = reloc_group_code;
  } else if (int64_t{target} == data_file_index_) {
    group = reloc_group_data;
  } else {
    const int32_t slot = debug_section_of_index(target);
    if (slot >= 0) group = 2 + slot;
  }
  if (group < 0) return fail("Relocation found for a custom section, that is not supported");
  uint32_t count = 0;
  if (!read_count(count, 3))
    return fail("Error reading the relocation entries count from a relocation section");
  std::vector<trelocentry>& entries = relocs_[group];
  entries.clear();
  for (uint32_t i = 0; i < count; ++i) {
    trelocentry entry;
    if (!read_byte(entry.type)) return fail("Error reading the relocation type of a relocation entry");
    if (entry.type > 10 && entry.type != 13 && entry.type != 20)
      return fail("Unsupported relocation type: " + std::to_string(entry.type));
    if (!fields_.read_uleb32(entry.offset))
      return fail("Error reading the relocation offset of a relocation entry");
    if (!fields_.read_uleb32(entry.index))
      return fail("Error reading the relocation index of a relocation entry");
    if (has_addend(entry.type) && !fields_.read_sleb32(entry.addend))
      return fail("Error reading the relocation addend of a relocation entry");
    if (!check_relocation_target(entry)) return false;
    entries.push_back(entry);
  }
  return check_end("Unexpected relocation section size");
}

// ---------------------------------------------------------------------------
// Sections of the object data

bool twasmfilereader::check_delivered() {
  // A DataCount section without a Data section announces segments nobody
  // delivered; symbols and relocations would look for their sections.
  if (segments_.size() != segment_count_)
    return fail("Data segments announced by the data count section are missing from the data "
                "section");
  // Likewise functions of the Function section without a Code section.
  if (bodies_.size() != static_cast<std::size_t>(defined_function_count_))
    return fail("Code segment count in the code section does not match the function definition "
                "count in the function section");
  return true;
}

bool twasmfilereader::name_code_bodies() {
  for (const tsymentry& entry : symbols_) {
    if (entry.kind != SYMTAB_FUNCTION || entry.undefined()) continue;
    const tfunction& function = functions_[entry.index];
    if (function.is_import)
      return fail("WASM_SYM_UNDEFINED not set on a SYMTAB_FUNCTION symbol, that is an import");
    if (entry.explicit_name()) continue;
    tcodebody& body = bodies_[static_cast<std::size_t>(function.body_index)];
    body.name = ".text.n_" + entry.name;
    body.named = true;
    body.keep = function.exported;
  }
  return true;
}

bool twasmfilereader::make_code_sections() {
  const bool smart = active_settings.global_switch_set.contains(cs_link_smart);
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    const tcodebody& body = bodies_[i];
    if (!body.named)
      return fail("Code section " + std::to_string(i) +
                  " does not have a main symbol defined in the symbol table");
    TObjSectionOptions options{oso_Data, oso_load, oso_executable, oso_keep};
    if (smart && !body.keep) options.exclude(oso_keep);
    auto* section =
        static_cast<TWasmObjSection*>(data_->find_or_create_section(body.name, 1, options, false));
    section->DataPos = body.file_position;
    section->Size = body.size;
    code_sections_.push_back(section);
  }
  return true;
}

void twasmfilereader::make_data_sections() {
  const bool smart = active_settings.global_switch_set.contains(cs_link_smart);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const tdatasegment& segment = segments_[i];
    const tsegmentinfo info = i < segment_infos_.size() ? segment_infos_[i] : tsegmentinfo{};
    TObjSectionOptions options{oso_Data, oso_load, oso_write, oso_keep};
    if (smart) options.exclude(oso_keep);
    auto* section = static_cast<TWasmObjSection*>(data_->find_or_create_section(
        info.name, int32_t{1} << info.alignment, options, false));
    section->DataPos = segment.file_position;
    section->MemPos = static_cast<uint32_t>(segment.memory_offset);
    section->Size = segment.length;
    data_sections_.push_back(section);
  }
}

// ---------------------------------------------------------------------------
// Symbols

TWasmObjSection* twasmfilereader::value_section(const std::string& name) {
  auto* section = static_cast<TWasmObjSection*>(
      data_->find_or_create_section(name, 1, {oso_Data, oso_load}, true));
  if (section->Size == 0) section->write_zeros(1);
  return section;
}

bool twasmfilereader::make_function_symbol(tsymentry& entry) {
  const tfunction& function = functions_[entry.index];
  TWasmObjSymbol* symbol;
  if (entry.undefined()) {
    if (!function.is_import)
      return fail("WASM_SYM_UNDEFINED set on a SYMTAB_FUNCTION symbol, that is not an import");
    symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(
        entry.explicit_name() ? entry.name : import_symbol_name(function)));
    symbol->bind = AB_EXTERNAL;
    symbol->objsection = nullptr;
    symbol->offset = 0;
    symbol->size = 0;
    if (entry.explicit_name()) {
      symbol->LinkingData->ImportModule = function.import_module;
      symbol->LinkingData->ImportName = function.import_name;
    }
  } else {
    symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(entry.name));
    // A weak definition yields to a strong one; a local one is not entered
    // among the global names.
    symbol->bind = entry.weak() ? AB_WEAK_EXTERNAL : entry.local() ? AB_LOCAL : AB_GLOBAL;
    TWasmObjSection* section = code_sections_[static_cast<std::size_t>(function.body_index)];
    symbol->objsection = section;
    if (!entry.explicit_name()) section->MainFuncSymbol = symbol;
    symbol->offset = 0;
    symbol->size = section->Size;
  }
  symbol->typ = AT_FUNCTION;
  symbol->LinkingData->FuncType = std::make_unique<TWasmFuncType>(
      ctor_wasmfunctype_create_copy{}, *input_.FuncTypes[function.type_index]);
  symbol->LinkingData->IsExported = function.exported;
  symbol->LinkingData->ExportName = function.export_name;
  entry.symbol = symbol;
  return true;
}

void twasmfilereader::make_data_symbol(tsymentry& entry) {
  auto* symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(entry.name));
  symbol->bind = entry.undefined() ? AB_EXTERNAL : entry.local() ? AB_LOCAL : AB_GLOBAL;
  symbol->typ = entry.thread_local_() ? AT_TLS : AT_DATA;
  if (entry.undefined()) {
    symbol->objsection = nullptr;
    symbol->offset = 0;
    symbol->size = 0;
  } else {
    symbol->objsection = data_sections_[entry.index];
    symbol->offset = entry.offset;
    symbol->size = entry.size;
  }
  if (entry.thread_local_()) {
    const std::string global_name = "GOT.mem." + entry.name;
    auto* global = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(global_name));
    symbol->TlsGlobalSym = global;
    global->TlsDataSym = symbol;
    global->typ = AT_WASM_GLOBAL;
    global->bind = symbol->bind;
    global->offset = 0;
    global->size = 1;
    global->LinkingData->GlobalType = wbt_i32;
    global->LinkingData->GlobalIsMutable = true;
    global->objsection = nullptr;
    if (!entry.undefined()) {
      TWasmObjSection* section = value_section(".wasm_globals.n_" + global_name);
      section->MainFuncSymbol = global;
      global->objsection = section;
    }
  }
  entry.symbol = symbol;
}

bool twasmfilereader::make_global_symbol(tsymentry& entry) {
  const tglobal& global = globals_[entry.index];
  if (entry.undefined() && !global.is_import)
    return fail("WASM_SYM_UNDEFINED set on a SYMTAB_GLOBAL symbol, that is not an import");
  if (!entry.undefined() && global.is_import)
    return fail("WASM_SYM_UNDEFINED not set on a SYMTAB_GLOBAL symbol, that is an import");
  TWasmObjSymbol* symbol;
  if (entry.undefined()) {
    symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(
        entry.explicit_name() ? entry.name : import_symbol_name(global)));
    symbol->bind = AB_EXTERNAL;
    symbol->objsection = nullptr;
    if (entry.explicit_name()) {
      symbol->LinkingData->ImportModule = global.import_module;
      symbol->LinkingData->ImportName = global.import_name;
    }
  } else {
    symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(entry.name));
    symbol->bind = AB_GLOBAL;
    TWasmObjSection* section = value_section(".wasm_globals.n_" + entry.name);
    if (!entry.explicit_name()) section->MainFuncSymbol = symbol;
    symbol->objsection = section;
    symbol->LinkingData->GlobalInitializer = global.initializer;
  }
  symbol->typ = AT_WASM_GLOBAL;
  symbol->offset = 0;
  symbol->size = 1;
  symbol->LinkingData->GlobalType = global.type;
  symbol->LinkingData->GlobalIsMutable = global.is_mutable;
  symbol->LinkingData->IsExported = global.exported;
  symbol->LinkingData->ExportName = global.export_name;
  entry.symbol = symbol;
  return true;
}

bool twasmfilereader::make_tag_symbol(tsymentry& entry) {
  const ttag& tag = tags_[entry.index];
  if (entry.undefined() && !tag.is_import)
    return fail("WASM_SYM_UNDEFINED set on a SYMTAB_EVENT symbol, that is not an import");
  if (!entry.undefined() && tag.is_import)
    return fail("WASM_SYM_UNDEFINED not set on a SYMTAB_EVENT symbol, that is an import");
  TWasmObjSymbol* symbol;
  if (entry.undefined()) {
    symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(
        entry.explicit_name() ? entry.name : import_symbol_name(tag)));
    symbol->bind = AB_EXTERNAL;
    symbol->objsection = nullptr;
    if (entry.explicit_name()) {
      symbol->LinkingData->ImportModule = tag.import_module;
      symbol->LinkingData->ImportName = tag.import_name;
    }
  } else {
    symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(entry.name));
    symbol->bind = entry.weak() ? AB_WEAK_EXTERNAL : entry.local() ? AB_LOCAL : AB_GLOBAL;
    TWasmObjSection* section = value_section(".wasm_tags.n_" + entry.name);
    if (!entry.explicit_name()) section->MainFuncSymbol = symbol;
    symbol->objsection = section;
  }
  symbol->typ = AT_WASM_EXCEPTION_TAG;
  symbol->offset = 0;
  symbol->size = 1;
  symbol->LinkingData->FuncType = std::make_unique<TWasmFuncType>(
      ctor_wasmfunctype_create_copy{}, *input_.FuncTypes[tag.type_index]);
  symbol->LinkingData->IsExported = tag.exported;
  symbol->LinkingData->ExportName = tag.export_name;
  entry.symbol = symbol;
  return true;
}

bool twasmfilereader::make_symbols() {
  for (tsymentry& entry : symbols_) {
    switch (entry.kind) {
      case SYMTAB_FUNCTION:
        if (!make_function_symbol(entry)) return false;
        break;
      case SYMTAB_DATA:
        make_data_symbol(entry);
        break;
      case SYMTAB_GLOBAL:
        if (!make_global_symbol(entry)) return false;
        break;
      case SYMTAB_EVENT:
        if (!make_tag_symbol(entry)) return false;
        break;
      case SYMTAB_SECTION: {
        const int32_t slot = debug_section_of_index(entry.target_section);
        if (slot < 0) return fail("SYMTAB_SECTION entry points to an unsupported section");
        entry.section = debug_sections_[slot];
        break;
      }
      case SYMTAB_TABLE:
        break;
      default: {  // SYMTAB_ZEK_CUSTOM
        if (entry.thread_local_())
          report_internal_error(entry.undefined() ? ie_wasm_read_tls_debug_symbol_undefined
                                                  : ie_wasm_read_tls_debug_symbol_defined);
        auto* symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(entry.name));
        symbol->typ = AT_DATA;
        if (entry.undefined()) {
          symbol->bind = AB_EXTERNAL;
          symbol->objsection = nullptr;
          symbol->offset = 0;
          symbol->size = 0;
        } else {
          symbol->bind = entry.local() ? AB_LOCAL : AB_GLOBAL;
          symbol->objsection = debug_sections_[entry.debug_slot];
          symbol->offset = entry.offset;
          symbol->size = entry.size;
        }
        entry.symbol = symbol;
        break;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Relocations

int32_t twasmfilereader::find_code_segment(uint32_t offset) const {
  // The last body starting at or before the offset.
  auto after = std::upper_bound(
      bodies_.begin(), bodies_.end(), offset,
      [](uint32_t value, const tcodebody& body) { return value < body.payload_offset; });
  if (after == bodies_.begin()) return -1;
  const tcodebody& body = *(after - 1);
  if (offset - body.payload_offset >= body.size) return -1;
  return static_cast<int32_t>(after - 1 - bodies_.begin());
}

int32_t twasmfilereader::find_data_segment(uint32_t offset) const {
  auto after = std::upper_bound(
      segments_.begin(), segments_.end(), offset,
      [](uint32_t value, const tdatasegment& segment) { return value < segment.payload_offset; });
  if (after == segments_.begin()) return -1;
  const tdatasegment& segment = *(after - 1);
  if (offset - segment.payload_offset >= segment.length) return -1;
  return static_cast<int32_t>(after - 1 - segments_.begin());
}

bool twasmfilereader::make_relocations() {
  for (int32_t group = 0; group < reloc_group_count; ++group) {
    for (const trelocentry& entry : relocs_[group]) {
      TWasmObjSection* section = nullptr;
      uint32_t data_offset = entry.offset;
      const char* field_error = nullptr;
      if (group == reloc_group_code) {
        const int32_t body = find_code_segment(entry.offset);
        if (body < 0) return fail("Relocation offset not found in code segment");
        section = code_sections_[static_cast<std::size_t>(body)];
        data_offset = entry.offset - bodies_[static_cast<std::size_t>(body)].payload_offset;
        field_error = "Relocated field exceeds the bounds of its code segment";
      } else if (group == reloc_group_data) {
        const int32_t segment = find_data_segment(entry.offset);
        if (segment < 0) return fail("Relocation offset not found in data segment");
        section = data_sections_[static_cast<std::size_t>(segment)];
        data_offset = entry.offset - segments_[static_cast<std::size_t>(segment)].payload_offset;
        field_error = "Relocated field exceeds the bounds of its data segment";
      } else {
        section = debug_sections_[group - 2];
        field_error = "Relocated field exceeds the bounds of its debug section";
      }
      // The linker patches the whole field in place: it has to lie inside.
      if (uint64_t{data_offset} + relocated_field_size(entry.type) > section->Size)
        return fail(field_error);

      const tsymentry* target = entry.type == 6 ? nullptr : &symbols_[entry.index];
      TWasmObjSymbol* symbol = target != nullptr ? target->symbol : nullptr;
      auto add = [&](TObjRelocationType type, TWasmObjSymbol* against) {
        auto* reloc =
            new TWasmObjRelocation(TObjRelocation::for_symbol{}, data_offset, against, type);
        section->Relocations->append(reloc);
        return reloc;
      };
      switch (entry.type) {
        case 0:
          add(RELOC_FUNCTION_INDEX_LEB, symbol);
          break;
        case 1:
          add(RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, symbol);
          break;
        case 2:
          add(RELOC_ABSOLUTE, symbol);
          break;
        case 3:
          add(RELOC_MEMORY_ADDR_LEB, symbol)->Addend = entry.addend;
          break;
        case 4:
          add(RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, symbol)->Addend = entry.addend;
          break;
        case 5:
          add(RELOC_ABSOLUTE, symbol)->Addend = entry.addend;
          break;
        case 6:
          section->Relocations->append(new TWasmObjRelocation(
              TWasmObjRelocation::function_type{}, data_offset, *input_.FuncTypes[entry.index]));
          break;
        case 7:
        case 13: {
          const TObjRelocationType type = entry.type == 7 ? RELOC_GLOBAL_INDEX_LEB : RELOC_ABSOLUTE;
          add(type, symbol);
          if (target->kind == SYMTAB_DATA && symbol->TlsGlobalSym != nullptr)
            add(type, symbol->TlsGlobalSym);
          break;
        }
        case 8: {
          TWasmObjRelocation* reloc = add(RELOC_ABSOLUTE, symbol);
          reloc->IsFunctionOffsetI32 = true;
          reloc->Addend = entry.addend;
          break;
        }
        case 9: {
          auto* reloc = new TWasmObjRelocation(TObjRelocation::for_section{}, data_offset,
                                               target->section, RELOC_ABSOLUTE);
          reloc->Addend = entry.addend;
          section->Relocations->append(reloc);
          break;
        }
        case 20:
          section->Relocations->append(
              new TWasmObjRelocation(TWasmObjRelocation::table_number{}, data_offset));
          break;
        default:  // 10
          add(RELOC_TAG_INDEX_LEB, symbol);
          break;
      }
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TWasmObjInput

TWasmObjInput::TWasmObjInput() { ObjDataClass = &wasm_obj_data_class; }

TWasmObjInput::~TWasmObjInput() = default;

bool TWasmObjInput::accepts_object_file(tobjectreader* reader) {
  uint8_t bytes[4];
  if (!reader->read_bytes(bytes, 4) || !std::equal(bytes, bytes + 4, wasm_magic)) return false;
  return reader->read_bytes(bytes, 4) && std::equal(bytes, bytes + 4, wasm_version);
}

bool TWasmObjInput::read_object_file(tobjectreader* reader, TObjData*& data) {
  Reader = reader;
  InputFileName = reader->source_file_name().substr(0, 255);
  data = ObjDataClass->create(ctor_objdata_create{}, InputFileName);
  FuncTypes.clear();
  twasmfilereader file(*this, static_cast<TWasmObjData*>(data));
  return file.read();
}
