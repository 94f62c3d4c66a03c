// The WebAssembly object-file reader: the whole file is first parsed into
// per-file tables (types, functions, tables, memories, globals, tags, code
// bodies, data segments, symbol-table and relocation entries) with every
// count and index checked; then the sections are made and loaded, the
// object symbols made from the symbol table, and the relocations placed.
// A linked module is read with the same section readers, for the places of
// its sections, exports and bodies (read_wasm_module_layout).

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogleb128.h"
#include "objects/ogwasm_body.h"
#include "objects/ogwasm_code.h"
#include "objects/ogwasm.h"

namespace {

// The four bytes that open objects and linked modules alike, with the version bytes right after
// them. read_header, accepts_object_file and wasm_object_file_whole all compare against this pair,
// so a change here alters what each of them accepts.
constexpr uint8_t wasm_magic[4] = {0x00, 0x61, 0x73, 0x6D};
constexpr uint8_t wasm_version[4] = {0x01, 0x00, 0x00, 0x00};

// The version of the "linking" section this reader knows.
constexpr uint32_t linking_version = 2;

// The largest power of two a segment may be aligned to: a section's
// alignment is a 32-bit signed number.
constexpr uint32_t max_segment_alignment_power = 30;

// Two hex digits and the terminating zero fill text exactly. A uint8_t needs at most two digits,
// so snprintf has nothing to cut off: 0x0B gives "0B".
std::string hex2(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Every value without a case of its own gets the SYMTAB_ZEK_CUSTOM name. read_symbol_table refuses
// kinds above that one before it asks for a name, so a damaged kind byte is not reported under it.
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
  // Holds the last export read for the entry: read_export_section overwrites an earlier name. A
  // module layout lists each export separately, so nothing is lost there when one entry is
  // exported twice.
  std::string export_name;
};

struct tfunction : tnames {
  // An index into FuncTypes. It is range-checked when the import or function section is read,
  // which is why later code subscripts FuncTypes with it directly.
  uint32_t type_index = 0;
  // Stays -1 for an import. It subscripts bodies_ and code_sections_, so an import has to be
  // turned away before the value is used; name_code_bodies does that for symbols marked as
  // defined.
  int32_t body_index = -1;  // the position among the defined functions
};

// The maximum is 64 bits wide so that -1 for "none" cannot clash with a real one: a file's
// 0xFFFFFFFF is held as 4294967295.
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

// For a defined global the initializer's own type must equal the declared type, which
// read_global_section compares. An imported global keeps the default initializer and
// is_i32_constant false.
struct tglobal : tnames {
  TWasmBasicType type = wbt_Unknown;
  bool is_mutable = false;
  TWasmGlobalInitializer initializer;
  // Whether the initializer is a single i32.const.
  bool is_i32_constant = false;
};

struct ttag : tnames {
  uint8_t attribute = 0;
  uint32_t type_index = 0;
};

// One function body, located in two ways. payload_offset counts from the start of the code
// section's payload, the unit in which relocations give their offsets; file_position counts from
// the start of the file and becomes the section's DataPos. With a payload at 100 and a body at 105
// they are 5 and 105. Both point past the body's size field, at its local declarations.
struct tcodebody {
  uint32_t payload_offset = 0;
  uint32_t size = 0;
  uint32_t file_position = 0;
  std::string name;
  // Set by name_code_bodies once a defined function symbol without an explicit name refers to the
  // body. make_code_sections refuses a body for which it is still false, since the section would
  // have no name.
  bool named = false;
  // Whether the function is exported. Under smart linking it decides if the section retains
  // oso_keep.
  bool keep = false;
};

// Like a code body, a segment has a payload offset, by which relocations find it, and a file
// position, from which its bytes are loaded. memory_offset is the constant of its offset
// expression and becomes the section's MemPos.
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
  // The exponent, not the byte count: 3 stands for 1 << 3 = 8 bytes. read_segment_info limits it
  // to max_segment_alignment_power so that the shift in make_data_sections stays within a positive
  // int32_t.
  uint32_t alignment = 0;  // a power of two
  uint32_t flags = 0;
};

// One entry of the symbol table. Relocations name entries by their position in symbols_, so each
// entry read must be stored, in file order, even when no symbol is made of it. What index means
// depends on kind: a place among the functions, globals, tags or tables, or a data segment for
// SYMTAB_DATA.
struct tsymentry {
  uint32_t flags = 0;
  // For SYMTAB_SECTION, the position of a section in the file, custom sections included. It is
  // turned into a debug section when make_symbols runs.
  uint32_t target_section = 0;
  uint32_t index = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  int32_t debug_slot = -1;  // of a SYMTAB_ZEK_CUSTOM entry
  uint8_t kind = SYMTAB_FUNCTION;
  std::string name;
  // Filled by make_symbols. It stays null for SYMTAB_SECTION entries, which use section instead,
  // and for SYMTAB_TABLE entries, whose relocations need no symbol.
  TWasmObjSymbol* symbol = nullptr;
  TWasmObjSection* section = nullptr;  // of a SYMTAB_SECTION entry

  bool undefined() const { return (flags & WASM_SYM_UNDEFINED) != 0; }
  bool explicit_name() const { return (flags & WASM_SYM_EXPLICIT_NAME) != 0; }
  bool local() const { return (flags & WASM_SYM_BINDING_LOCAL) != 0; }
  bool weak() const { return (flags & WASM_SYM_BINDING_WEAK) != 0; }
  bool thread_local_() const { return (flags & WASM_SYM_TLS) != 0; }
};

// One relocation as the file gives it. The offset is relative to the contents of the patched
// section; index is a position in the symbol table, except for type 6, where it is a signature
// index. The addend stays 0 for types that carry none.
struct trelocentry {
  uint8_t type = 0;
  uint32_t offset = 0;
  uint32_t index = 0;
  int32_t addend = 0;
};

// Relocation groups: code, data, then one per debug section.
constexpr int32_t reloc_group_code = 0;
constexpr int32_t reloc_group_data = 1;
// The group of debug slot k is 2 + k. read_relocation_section computes it that way and
// make_relocations takes the 2 off again, so both depend on the code and data groups being 0 and
// 1.
constexpr int32_t reloc_group_count = 2 + wasm_custom_debug_section_count;

// The debug sections by their position in TWasmCustomDebugSectionType.
int32_t debug_slot_of_name(std::string_view name) {
  // Relies on the debug enumerators being contiguous and in the order of
  // wasm_custom_section_names. The result is a slot counted from 0 at wcstDebugFrame, the
  // subscript of the debug arrays, not the enumerator itself.
  for (int32_t type = wcstDebugFrame; type <= wcstDebugStr; ++type)
    if (name == wasm_custom_section_names[type]) return type - wcstDebugFrame;
  return -1;
}

// A relocation entry does not state its own length, so this answer decides where the next entry
// starts. A wrong answer for one type would make all following entries of the section be read from
// the wrong place.
bool has_addend(uint8_t type) {
  return type == 3 || type == 4 || type == 5 || type == 8 || type == 9;
}

// The bytes a relocated field takes: five for the LEB128 kinds, four for
// the 32-bit ones.
uint32_t relocated_field_size(uint8_t type) {
  // Five bytes at seven bits each hold any 32-bit value, so a padded LEB128 field can be rewritten
  // in place without moving the bytes behind it. Both the bounds check in make_relocations and the
  // check of operand places count on these widths.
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
  // The field "write" imported from "env" becomes "write"; imported from module "m" it becomes
  // "m.write". Symbols are looked up by name, so equal results from two imports lead to the same
  // symbol.
  if (names.import_module == "env") return names.import_name;
  return names.import_module + "." + names.import_name;
}

struct ttypedbodychecker;

// One read of one file.
class twasmfilereader {
public:
  // Leaves module_ and failure_ null. The other methods test module_ to tell an object from a
  // linked module, and fail uses failure_ to decide where its text goes.
  twasmfilereader(TWasmObjInput& input, TWasmObjData* data)
      : input_(input), reader_(input.Reader), fields_(input.Reader), data_(data) {}
  // A reader of a linked module, which keeps the first failure's text.
  twasmfilereader(TWasmObjInput& input, TWasmModuleLayout& module, std::string& failure)
      : input_(input), reader_(input.Reader), fields_(input.Reader), data_(nullptr),
        module_(&module), failure_(&failure) {}

  bool read();
  bool read_module();

private:
  // Returns false in every case so that callers can write "return fail(...)". Callers further out
  // add their own broader text: for an object each text is reported, from the innermost cause
  // outwards, while for a module only the first is kept, as it is the most precise.
  bool fail(const std::string& text) {
    if (failure_ != nullptr) {
      if (failure_->empty()) *failure_ = text;
    } else {
      input_.report_read_error(text);
    }
    return false;
  }
  // Where the entries of the section being read start, after its count.
  void note_entries() {
    // back() is the section being read, because read_wasm_section appends its layout entry before
    // it calls the section's reader. Called right after a count was read, this records the
    // position of the first entry.
    if (module_ != nullptr) module_->sections.back().entries = static_cast<uint32_t>(position());
  }

  // A single byte straight from the file, without the section bound.
  bool read_file_byte(uint8_t& value) { return reader_->read_bytes(&value, 1); }
  // A single byte inside the section bound.
  bool read_byte(uint8_t& value) { return fields_.read_section_bytes(&value, 1); }
  // reader_ and fields_ work on the same underlying reader, so this position also reflects what
  // was read through fields_.
  int64_t position() const { return reader_->read_position(); }
  int64_t payload_end() const {
    // Widened before the addition, since a payload start and a 32-bit size can add up to more than
    // an int32_t holds.
    return int64_t{fields_.section_payload_start} + fields_.section_payload_size;
  }
  // A count of entries of at least min_entry_bytes each: more than the
  // section still holds is as bad as a count that cannot be read.
  bool read_count(uint32_t& count, uint32_t min_entry_bytes = 1) {
    // The product is formed in 64 bits so a large count cannot wrap to a small one. With
    // min_entry_bytes 3 and 14 bytes left, a count of 4 passes and 5 fails. Callers depend on this
    // bound when they reserve or resize by the count.
    return fields_.read_uleb32(count) &&
           uint64_t{count} * min_entry_bytes <= fields_.bytes_left();
  }
  // The first call sets the flag and succeeds; a second call with the same flag fails. The flag is
  // set before the content is read, so it means "started", which is enough because a failing
  // reader ends the read.
  bool check_duplicate(bool& met, const char* text) {
    if (met) return fail(text);
    met = true;
    return true;
  }
  // Demands that reading stopped exactly at the end of the payload. It catches bytes left over as
  // well as an overrun by read_file_byte, which does not observe the section bound. Inside
  // "linking" the payload is the current subsection.
  bool check_end(const char* text) {
    if (position() != payload_end()) return fail(text);
    return true;
  }
  // Compares with the signatures read so far. A section that refers to a type therefore fails here
  // when the type section comes after it or is absent.
  bool check_type_index(uint32_t index) const { return index < input_.FuncTypes.size(); }

  bool read_header();
  bool read_wasm_section();
  // The entry count of a linked module's table or memory section, as that
  // many entries of no further detail.
  template <typename T>
  bool count_module_entries(std::vector<T>& entries, uint32_t min_entry_bytes);
  bool read_type_section();
  bool read_import_section();
  bool read_limits(tlimits& limits, const char* kind_error, const char* min_error,
                   const char* max_error, const char* order_error, const char* unsupported);
  bool read_function_section();
  bool read_global_section();
  bool read_global_initializer(TWasmGlobalInitializer& initializer, bool& is_i32_constant);
  bool read_export_section();
  bool read_element_section();
  bool read_tag_section();
  bool read_code_section();
  // Decodes one function body (locals and instructions) against the
  // object's types, functions, globals, tables and tags.
  bool check_code_body(uint32_t defined_index, const tcodebody& body,
                       ttypedbodychecker& checker);
  bool read_data_count_section();
  bool read_data_section();
  bool read_offset_expression(int32_t& offset);
  bool read_custom_section();
  // A custom section of a linked module: the global names of "name".
  void read_module_custom_section(const std::string& name);
  bool read_target_features_section();
  bool read_producers_section();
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
  // The symbol of an entry that makes it a symbol of the kind given;
  // false (with error 9226) when an earlier entry of the file made it a
  // symbol of another kind.
  bool entry_symbol(const std::string& name, TAsmsymtype typ, TWasmObjSymbol*& symbol);
  // The same for a defined entry; false (with the message) as well when an
  // earlier entry of the file defined that name already, whose symbol the
  // second definition would take over.
  bool defined_symbol(const std::string& name, TAsmsymtype typ, TWasmObjSymbol*& symbol);
  bool make_function_symbol(tsymentry& entry);
  bool make_data_symbol(tsymentry& entry);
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
  // Null while a linked module is read. The methods that make sections, symbols and relocations
  // use it without a test, so they belong to read() only.
  TWasmObjData* data_;

  // The function index space: imports and definitions in the order in which their sections are
  // read. Symbol, export and call indices all subscript it.
  std::vector<tfunction> functions_;
  std::vector<uint8_t> body_bytes_;  // the body being checked
  // The index fields of all bodies (their payload offset, the relocation
  // type they need, the defined function's position), checked against the
  // code relocations once these are read.
  struct tindexfield {
    uint32_t offset;
    uint8_t relocation;
    uint32_t function;
    uint32_t value;  // the index the body holds there
  };
  std::vector<tindexfield> index_fields_;
  // The instructions of every body that a code relocation may patch, at
  // code-section payload offsets, in order.
  struct tpatchablerange {
    uint32_t start;
    uint32_t end;
    uint8_t opcode;
  };
  std::vector<tpatchablerange> patchable_;
  bool check_index_fields();
  bool check_code_relocation_places();
  std::vector<ttable> tables_;
  std::vector<tmemory> memories_;
  std::vector<tglobal> globals_;
  std::vector<ttag> tags_;
  // In each WebAssembly index space the imports come before the definitions, so these counts also
  // say where the defined entries begin. read_module passes the function and global counts on for
  // that purpose.
  int32_t function_import_count_ = 0;
  int32_t table_import_count_ = 0;
  int32_t memory_import_count_ = 0;
  int32_t global_import_count_ = 0;
  int32_t tag_import_count_ = 0;
  // Counts the entries of the function section only. It hands out body_index values while that
  // section is read and must then equal the number of bodies in the code section.
  int32_t defined_function_count_ = 0;
  std::vector<tcodebody> bodies_;
  std::vector<tdatasegment> segments_;
  // The number of segments the DataCount or the Data section announces.
  uint32_t segment_count_ = 0;
  std::vector<tsegmentinfo> segment_infos_;
  std::vector<tsymentry> symbols_;
  // Filled by read_relocation_section while the file is parsed, and turned into relocation objects
  // only after all sections and symbols exist.
  std::vector<trelocentry> relocs_[reloc_group_count];
  // Which sections have had their relocation section: a second one for the
  // same section means a damaged file.
  bool relocs_read_[reloc_group_count] = {};

  // The number of the section being read, counted from 0 with custom sections included. It starts
  // at -1 because read_wasm_section increments it first. Relocation sections and section symbols
  // name their target by this number.
  int64_t file_section_index_ = -1;
  uint8_t section_id_ = 0;
  bool met_[wasm_section_id_count] = {};
  bool symbol_table_met_ = false;
  bool segment_info_met_ = false;
  // -1 until the section is met. The type is 64 bits wide so that no 32-bit index from the file,
  // not even 0xFFFFFFFF, can equal the -1.
  int64_t code_file_index_ = -1;
  int64_t data_file_index_ = -1;
  // Has no initializer: read() fills it with -1. read_module leaves it unfilled, as custom
  // sections of a linked module take another path that does not consult it.
  int64_t debug_file_index_[wasm_custom_debug_section_count];
  TWasmObjSection* debug_sections_[wasm_custom_debug_section_count] = {};

  // Runs parallel to bodies_, as data_sections_ does to segments_: element i of one belongs to
  // element i of the other. Symbols and relocations find their sections through these positions.
  std::vector<TWasmObjSection*> code_sections_;
  std::vector<TWasmObjSection*> data_sections_;
  // An object this compile wrote itself, unchanged since: its code is
  // taken as written, without the body, index-field and relocation-place
  // checks (its structure is read and checked as any file's).
  bool own_object_ = false;
  // Set while a linked module is read (read_module).
  TWasmModuleLayout* module_ = nullptr;
  std::string* failure_ = nullptr;
};

// Parses the whole file into the tables first and builds from them afterwards, since symbols refer
// to sections and relocations to symbols. The order of the later steps matters: each one
// subscripts tables that an earlier step has filled or checked.
bool twasmfilereader::read() {
  std::fill(std::begin(debug_file_index_), std::end(debug_file_index_), -1);
  const uint8_t* bytes = reader_->memory_bytes();
  // Needs the file's bytes in memory. When memory_bytes returns null or the file is empty the flag
  // stays false and the code gets the full checks.
  own_object_ = bytes != nullptr && reader_->total_size() > 0 &&
                written_by_this_compile(bytes, static_cast<std::size_t>(reader_->total_size()));
  if (!read_header()) return false;
  while (position() < reader_->total_size())
    if (!read_wasm_section()) return false;
  fields_.bounded_to_section = false;
  // Has to precede the steps below. Until here a symbol's segment index is checked only against
  // the announced count and a body_index only against the function section; this step makes sure
  // that the segments and bodies behind them exist.
  if (!check_delivered()) return false;
  if (!name_code_bodies()) return false;
  if (!make_code_sections()) return false;
  make_data_sections();
  // The sections made so far have a place in the file, given by DataPos and Size. make_symbols
  // adds sections for globals and tags that have no such place and get a zero byte written
  // instead, so the loading comes before it.
  if (!input_.load_section_bytes(data_)) return false;
  if (!make_symbols()) return false;
  if (!check_index_fields()) return false;
  // After the relocations are placed, whose own faults say more.
  return make_relocations() && check_code_relocation_places();
}

// Shares the section readers with read() but makes no sections, symbols or relocations. Once all
// sections are read, it moves or copies the tables into the layout that the caller passed in.
bool twasmfilereader::read_module() {
  if (!read_header()) return false;
  while (position() < reader_->total_size())
    if (!read_wasm_section()) return false;
  fields_.bounded_to_section = false;
  // read_code_section compares the two counts when there is a code section. What is left for this
  // test is a module whose functions have no code section at all.
  if (defined_function_count_ > 0 && !met_[wsiCode])
    return fail("The module has functions but no code section");
  // Leaves input_.FuncTypes empty. That is acceptable here because the index checks against it are
  // over and the input object belongs to read_wasm_module_layout alone.
  module_->types = std::move(input_.FuncTypes);
  module_->imported_functions = static_cast<uint32_t>(function_import_count_);
  module_->function_types.reserve(functions_.size());
  for (const tfunction& function : functions_) module_->function_types.push_back(function.type_index);
  module_->imported_globals = static_cast<uint32_t>(global_import_count_);
  module_->globals.reserve(globals_.size());
  // The value means something only when is_i32_constant is true. An import or a computed
  // initializer may carry a default or partial value, so the flag travels with it.
  for (const tglobal& global : globals_)
    module_->globals.push_back({global.type, global.is_mutable, global.is_import,
                                global.import_name, global.is_i32_constant,
                                global.initializer.value});
  module_->bodies.reserve(bodies_.size());
  for (const tcodebody& body : bodies_) module_->bodies.push_back({body.file_position, body.size});
  return true;
}

// An index field without its relocation would reach the module as the
// object wrote it, an index of the object's own spaces that means another
// entry there (a call, global or signature the byte never named).  This
// holds as well in an object without any code relocation, which a cut or a
// dropped section leaves: only bodies without index fields need none.  The
// relocation must name the entry the field holds: the body was checked
// against that entry's type, and a relocation changed to another function,
// global, signature or tag would put an entry of another type there.
bool twasmfilereader::check_index_fields() {
  const std::vector<trelocentry>& relocations = relocs_[reloc_group_code];
  // Also the way out for an object this compile wrote itself: its bodies are not decoded, so no
  // index fields were collected.
  if (index_fields_.empty()) return true;
  // A relocation reduced to what the walk needs. The order is by offset and then by type; index
  // takes no part in it, so two entries that differ only in index count as alike.
  struct trelocated {
    uint32_t offset;
    uint8_t type;
    uint32_t index;
    bool operator<(const trelocated& other) const {
      return offset != other.offset ? offset < other.offset : type < other.type;
    }
  };
  std::vector<trelocated> relocated;
  relocated.reserve(relocations.size());
  for (const trelocentry& entry : relocations)
    relocated.push_back({entry.offset, entry.type, entry.index});
  // A writer puts them in order already; only then is the sort left out
  // (with two alike it could change which of them is found).
  const bool strictly_ordered =
      std::adjacent_find(relocated.begin(), relocated.end(),
                         [](const trelocated& a, const trelocated& b) { return !(a < b); }) ==
      relocated.end();
  // The walk below moves forward only and would miss a relocation that stands too late in the
  // list, so an unordered list must be sorted first.
  if (!strictly_ordered) std::sort(relocated.begin(), relocated.end());
  auto bad = [&](const tindexfield& field, const char* text) {
    emit_message_2args(msg_asmw_invalid_function_body_in_object, input_.InputFileName,
                       "function " + std::to_string(field.function) + ": index at offset " +
                           std::to_string(field.offset) + text);
    return false;
  };
  // The fields come in the order of their offsets (the bodies follow each
  // other, and an instruction has at most one such field), so one walk
  // over both finds each field's first relocation at or after it.
  auto found = relocated.begin();
  // A worked case: the relocations lie at offsets 5 and 20, both of type 0, and the field lies at
  // 20 and needs type 0. The walk skips 5, stops at 20, and offset and type match. With a
  // relocation at 24 in place of 20, it would stop there and the field would be reported as
  // lacking its relocation.
  for (const tindexfield& field : index_fields_) {
    const trelocated key{field.offset, field.relocation, 0};
    while (found != relocated.end() && *found < key) ++found;
    if (found == relocated.end() || found->offset != field.offset ||
        found->type != field.relocation)
      return bad(field, " without its relocation");
    // The relocations' targets were checked against the symbol table as
    // they were read.
    uint32_t named = field.value;
    // For a signature the relocation's index is already the type index, with no symbol in between.
    if (field.relocation == 6) {
      named = found->index;
    } else if (found->index < symbols_.size()) {
      const tsymentry& target = symbols_[found->index];
      // Maps the three remaining relocation types of index fields to the symbol kind whose index
      // counts in the same space: 0 functions, 7 globals, and otherwise 10 for tags.
      const uint8_t kind = field.relocation == 0 ? SYMTAB_FUNCTION
                           : field.relocation == 7 ? SYMTAB_GLOBAL
                                                   : SYMTAB_EVENT;
      if (target.kind == kind) named = target.index;
    }
    if (named != field.value) return bad(field, " relocated to another entry");
  }
  return true;
}

// Each code relocation patches an operand of an instruction that takes
// one of its kind, inside that instruction: one placed elsewhere (a
// changed offset, an opcode changed under it) would rewrite bytes the body
// check has passed, into code no engine accepts.
bool twasmfilereader::check_code_relocation_places() {
  // Without decoded bodies patchable_ is empty, and every relocation would be refused below.
  if (own_object_) return true;
  for (const trelocentry& entry : relocs_[reloc_group_code]) {
    // Finds the first range that starts behind the offset; the one before it is the only range
    // that can hold the offset. With ranges starting at 10, 20 and 30 and an offset of 21, the
    // search stops at 30 and the range from 20 is examined.
    const auto after = std::upper_bound(
        patchable_.begin(), patchable_.end(), entry.offset,
        [](uint32_t offset, const tpatchablerange& range) { return offset < range.start; });
    // False when no patchable instruction starts at or before the offset. It also guards
    // std::prev, which must not be applied to the first position.
    bool fits = after != patchable_.begin();
    if (fits) {
      const tpatchablerange& range = *std::prev(after);
      // Formed in 64 bits, so an offset close to the 32-bit limit cannot wrap round and appear to
      // end inside the instruction.
      const uint64_t field_end = uint64_t{entry.offset} + relocated_field_size(entry.type);
      // The opcodes paired with this test take a single byte, so their first operand begins one
      // byte after the start of the range.
      const bool first_operand = entry.offset == range.start + 1;
      const uint8_t op = range.opcode;
      // The field must begin after the opcode byte and end no later than the instruction does. An
      // offset in the unlisted instruction after a range fails the second part, as the field would
      // then reach past the range's end.
      fits = entry.offset > range.start && field_end <= range.end;
      switch (entry.type) {
        case 0:  // a function index
          fits = fits && first_operand && (op == 0x10 || op == 0x12 || op == 0xD2);
          break;
        case 6:  // a signature
          // Besides the two indirect calls, the opcodes that open a block qualify: their block
          // type may be the index of a signature.
          fits = fits && first_operand &&
                 (op == 0x11 || op == 0x13 || (op >= 0x02 && op <= 0x06) || op == 0x1F);
          break;
        case 7:  // a global
          fits = fits && first_operand && (op == 0x23 || op == 0x24);
          break;
        // Not bound to the first operand, because try_table (0x1F) names its tags inside the catch
        // clauses, behind the block type.
        case 10:  // a tag
          fits = fits && (op == 0x07 || op == 0x08 || op == 0x1F);
          break;
        case 1: case 4: case 11: case 12: case 21:  // the constant of i32.const
          fits = fits && first_operand && op == 0x41;
          break;
        // The alignment, and for 0xFE also the sub-opcode, precede the offset and vary in length.
        // The field is therefore tied to the end of the instruction instead of its start.
        case 3:  // the offset of a memory access, its last operand
          fits = fits && field_end == range.end && ((op >= 0x28 && op <= 0x3E) || op == 0xFE);
          break;
        // In the indirect calls the table follows the signature, and behind 0xFC it follows the
        // sub-opcode, so the field need not be the first operand.
        case 20:  // a table
          fits = fits && (op == 0x11 || op == 0x13 || op == 0x25 || op == 0x26 || op == 0xFC);
          break;
        default:  // a 32-bit field, which no instruction has
          fits = false;
          break;
      }
    }
    if (!fits) {
      emit_message_2args(msg_asmw_invalid_function_body_in_object, input_.InputFileName,
                         "relocation at offset " + std::to_string(entry.offset) +
                             " patches no operand of its kind");
      return false;
    }
  }
  return true;
}

// Takes the first eight bytes, magic and version separately so that each has its own message. A
// file too short for either gives the same message as one with wrong bytes.
bool twasmfilereader::read_header() {
  uint8_t bytes[4];
  if (!reader_->read_bytes(bytes, 4) || !std::equal(bytes, bytes + 4, wasm_magic))
    return fail(module_ != nullptr ? "Not a WebAssembly module: wrong magic number"
                                   : "Not a WebAssembly object file: wrong magic number");
  if (!reader_->read_bytes(bytes, 4) || !std::equal(bytes, bytes + 4, wasm_version))
    return fail("Unsupported WebAssembly binary format version");
  return true;
}

// Reads one section's header, bounds fields_ to its payload and hands over to the reader for its
// id. On a failure it adds a message naming the section to the one the reader gave. Afterwards it
// moves to the end given by the header, however much of the payload was read.
bool twasmfilereader::read_wasm_section() {
  ++file_section_index_;
  // The id and size lie outside any payload, so the bound of the previous section must be off
  // while they are read.
  fields_.bounded_to_section = false;
  const int64_t section_start = position();
  if (!read_file_byte(section_id_)) return fail("Error reading section ID");
  uint32_t size = 0;
  if (!fields_.read_uleb32(size)) return fail("Error reading section size");
  const int64_t start = position();
  // start is 64 bits wide, so adding a 32-bit size cannot overflow, and a size pointing past the
  // file is caught before any payload is read.
  if (start + size > reader_->total_size()) return fail("Section exceeds beyond the end of file");
  fields_.section_payload_start = static_cast<int32_t>(start);
  fields_.section_payload_size = size;
  fields_.bounded_to_section = true;
  if (module_ != nullptr) {
    TWasmModuleLayout::tsection& section = module_->sections.emplace_back();
    section.id = section_id_;
    section.start = static_cast<uint32_t>(section_start);
    section.payload = static_cast<uint32_t>(start);
    // A default for sections whose reader does not call note_entries. Where it is called, this is
    // replaced by the position behind the count.
    section.entries = section.payload;
    section.end = static_cast<uint32_t>(start + size);
  }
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
      // Of a linked module only the place counts.
      ok = module_ != nullptr ? check_duplicate(met_[wsiData], "Data section is duplicated")
                              : read_data_section();
      failure = "Error reading the data section";
      break;
    // A linked module's table, memory and start sections: only their places
    // count, and the number of tables and memories, which exports name.
    // An object has none of them.
    case wsiTable:
    case wsiMemory:
    case wsiStart:
      // Refuses these sections before they are marked as met. Objects import their table and
      // memory, so only a linked module defines them.
      if (module_ == nullptr) return fail("Unknown section: " + std::to_string(section_id_));
      // section_id_ serves directly as the subscript of met_; the case labels limit it to the
      // three ids above.
      ok = check_duplicate(met_[section_id_], "A table, memory or start section is duplicated");
      // A table entry takes at least three bytes: element type, limits kind and minimum. A memory
      // entry takes two, having no element type.
      if (ok && section_id_ == wsiTable) ok = count_module_entries(tables_, 3);
      if (ok && section_id_ == wsiMemory) ok = count_module_entries(memories_, 2);
      failure = "Error reading a table, memory or start section";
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
  // Skips what the section's reader left unread, such as an element section, the contents of a
  // debug section or a linked module's data. An empty section has nothing to skip.
  if (size != 0) reader_->set_read_position(static_cast<int32_t>(start + size));
  fields_.bounded_to_section = false;
  return true;
}

// ---------------------------------------------------------------------------
// The standard sections

template <typename T>
bool twasmfilereader::count_module_entries(std::vector<T>& entries, uint32_t min_entry_bytes) {
  uint32_t count = 0;
  if (!read_count(count, min_entry_bytes)) return false;
  // Adds to the entries that imports put there, so that an export's index is checked against
  // imports and definitions together. The added entries hold defaults only.
  entries.resize(entries.size() + count);
  return true;
}

// Appends the signatures to FuncTypes in file order; their position there is the type index that
// all other sections use.
bool twasmfilereader::read_type_section() {
  if (!check_duplicate(met_[wsiType], "Type section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the func types count");
  note_entries();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t form = 0;
    // read_file_byte reads without regard to the section bound. Should the entries run past the
    // payload, the position no longer matches its end and check_end refuses the section.
    if (!read_file_byte(form)) return fail("Error reading the function type identifier");
    if (form != wasm_function_type_form)
      return fail("Incorrect function type identifier (expected $60, got $" + hex2(form) + ")");
    input_.FuncTypes.push_back(std::make_unique<TWasmFuncType>(TWasmResultType{}, TWasmResultType{}));
    // The signature is already in the list and is filled through this reference. Nothing is
    // appended to FuncTypes before the reference is last used, and it refers to the object behind
    // the unique_ptr.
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
  // The caller supplies the texts, so one routine serves both table and memory imports and still
  // names which of them is at fault.
  uint8_t kind = 0;
  if (!read_file_byte(kind)) return fail(kind_error);
  // A linked module may import a shared memory, which has a maximum.
  if (module_ != nullptr && kind == 3) kind = 1;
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
      // Equal bounds are allowed: a minimum of 4 with a maximum of 4 passes, and with a maximum of
      // 3 it fails.
      if (max < limits.min) return fail(order_error);
      return true;
    }
    default:
      return fail(unsupported + hex2(kind));
  }
}

// Appends each import to the index space of its kind and counts it there. Type indices are checked
// at once, so the type section has to come first.
bool twasmfilereader::read_import_section() {
  if (!check_duplicate(met_[wsiImport], "Import section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the imports count");
  note_entries();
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
        // Copies only the tnames part, so the function's own fields keep their defaults. The other
        // kinds do the same with their entries.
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
        // wasm_value_type_from_byte also accepts number types, which a table cannot hold, so the
        // result is narrowed to the two reference types.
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
        // Only 0 for constant and 1 for mutable are defined. Anything else is refused here, so
        // that the comparison below does not take it for constant.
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
  note_entries();
  for (uint32_t i = 0; i < count; ++i) {
    tfunction function;
    if (!fields_.read_uleb32(function.type_index))
      return fail("Error reading type index for function");
    if (!check_type_index(function.type_index))
      return fail("Type index in the function section exceeds bounds of the types table");
    // The n-th entry here belongs to the n-th body of the code section. After two imports the
    // first entry becomes functions_[2] with body_index 0.
    function.body_index = defined_function_count_++;
    functions_.push_back(std::move(function));
  }
  return check_end("Unexpected function section size");
}

bool twasmfilereader::read_global_initializer(TWasmGlobalInitializer& initializer,
                                              bool& is_i32_constant) {
  // Runs until the end opcode or a failure. Each round takes at least one byte through the
  // section-bounded reader, so damaged input cannot keep it going. The initializer's typ follows
  // the instructions so that read_global_section can compare it with the declared type.
  for (uint32_t instructions = 0;; ++instructions) {
    uint8_t opcode = 0;
    if (!read_byte(opcode)) return false;
    if (instructions == 0) is_i32_constant = opcode == 0x41;
    switch (opcode) {
      case 0x0B:
        // instructions is the number of instructions before the end. For 41 05 0B it is 1 here and
        // the flag stays true; for 41 05 41 03 6A 0B the end comes after three, so the flag
        // becomes false although the first opcode was i32.const.
        is_i32_constant = is_i32_constant && instructions == 1;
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
        // Assembles the little-endian bytes into a bit pattern, whatever the byte order of the
        // host. The f32 bytes 00 00 80 3F give 0x3F800000 and leave the upper half zero. The value
        // field holds these bits, not a converted number.
        for (uint32_t i = 0; i < length; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
        initializer.typ = opcode == 0x43 ? wbt_f32 : wbt_f64;
        initializer.value = static_cast<int64_t>(bits);
        break;
      }
      case 0xD0: {
        uint8_t heap_type = 0;
        TWasmBasicType type;
        // A null reference needs no value besides its type. Heap types other than the two
        // reference types that tables use are refused.
        if (!read_byte(heap_type) || !wasm_value_type_from_byte(heap_type, type) ||
            (type != wbt_funcref && type != wbt_externref))
          return false;
        initializer.typ = type;
        initializer.value = 0;
        break;
      }
      // A linked module's initializers may also read an earlier global,
      // name a function and compute (the extended constant expressions).
      case 0x23: {
        uint32_t index = 0;
        if (module_ == nullptr) return fail("Unsupported opcode in global initializer");
        // globals_ holds the imports and the globals completed so far, so an initializer cannot
        // name its own global or a later one. Only the type is taken over; the value is not known
        // while reading.
        if (!fields_.read_uleb32(index) || index >= globals_.size()) return false;
        initializer.typ = globals_[index].type;
        break;
      }
      case 0xD2: {
        uint32_t index = 0;
        if (module_ == nullptr) return fail("Unsupported opcode in global initializer");
        if (!fields_.read_uleb32(index) || index >= functions_.size()) return false;
        initializer.typ = wbt_funcref;
        break;
      }
      // Each operator gives the type of its operands, which typ already holds after they were
      // read, so nothing needs to be set.
      case 0x6A: case 0x6B: case 0x6C:  // i32.add, i32.sub, i32.mul
      case 0x7C: case 0x7D: case 0x7E:  // i64.add, i64.sub, i64.mul
        if (module_ == nullptr) return fail("Unsupported opcode in global initializer");
        break;
      default:
        return fail("Unsupported opcode in global initializer");
    }
  }
}

bool twasmfilereader::read_global_section() {
  if (!check_duplicate(met_[wsiGlobal], "Global section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the globals count from the global section");
  note_entries();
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
    if (!read_global_initializer(global.initializer, global.is_i32_constant))
      return fail("Error parsing the global initializer expression in the global section");
    // Compared after the whole expression, when typ holds what its last value-giving instruction
    // produced.
    if (global.initializer.typ != global.type)
      return fail("Initializer expression for global produces a type, which does not match the "
                  "type of the global");
    // Appended only now, after the initializer was read, which is what limits global.get to
    // earlier globals.
    globals_.push_back(std::move(global));
  }
  return check_end("Unexpected global section size");
}

// Marks the exported entries in their own tables, where the symbol-making methods later pick up
// the export name. For a linked module each export is also added to the layout with the file
// positions of its entry and its index.
bool twasmfilereader::read_export_section() {
  if (!check_duplicate(met_[wsiExport], "Export section is duplicated")) return false;
  uint32_t count = 0;
  if (!read_count(count)) return fail("Error reading the exports count from the export section");
  note_entries();
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t entry_start = position();
    std::string name;
    if (!fields_.read_wasm_name(name))
      return fail("Error reading an export name from the export section");
    uint8_t kind = 0;
    if (!read_byte(kind)) return fail("Error reading an export type from the export section");
    tnames* target = nullptr;
    uint32_t index = 0;
    const int64_t index_offset = position();
    // Written once for all five index spaces, whose entry types share the base tnames. The pointer
    // it leaves in target stays valid because none of the vectors grows while this section is
    // read.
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
    // Must come before the name is moved into the target below, as the layout needs a copy of it.
    if (module_ != nullptr)
      module_->exports.push_back({name, kind, index, static_cast<uint32_t>(entry_start),
                                  static_cast<uint32_t>(index_offset)});
    target->exported = true;
    target->export_name = std::move(name);
  }
  return check_end("Unexpected export section size");
}

// Leaves the position at the start of the payload; read_wasm_section then skips to the section's
// end. Only a second element section is a failure.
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
    // Defined tags follow the imported ones, so tags_ is the whole tag index space by the time a
    // body or symbol refers to it.
    tags_.push_back(std::move(tag));
  }
  return check_end("Unexpected tag section size");
}

// The most locals a function may declare.
constexpr uint64_t max_function_locals = 50000;

// Checks each operand of a body against the object's index spaces.
struct tbodychecker : TWasmBodyVisitor {
  // check_code_body starts it with the number of parameters, since they share the index space of
  // the declared locals. With 64 bits, adding 32-bit counts cannot wrap before the limit stops the
  // body.
  uint64_t local_count = 0;
  std::size_t type_count = 0;
  std::size_t function_count = 0;
  std::size_t table_count = 0;
  std::size_t tag_count = 0;

  // The opcode of the instruction being decoded, for the messages.
  uint8_t current_opcode = 0;

  // One group may declare billions of locals in a few bytes. The sum is therefore tested before
  // the typed checker stores a type per local.
  bool local_group(uint32_t count, uint8_t /*type*/) {
    local_count += count;
    return local_count <= max_function_locals;
  }
  // The decoder also knows call_ref, return_call_ref and the SIMD prefix;
  // the compiler emits none of them, and an object holding them is refused.
  bool opcode(const TWasmDecodedInstruction& ins) {
    current_opcode = ins.opcode;
    return ins.opcode != 0x14 && ins.opcode != 0x15 && ins.opcode != 0xFD;
  }
  bool block_type(const TWasmDecodedInstruction& /*ins*/, int64_t value) {
    // Block types are signed LEB128 numbers. A one-byte value type comes out negative: 0x7F reads
    // as -1, and masking with 0x7F gives the byte back. Zero and above is the index of a
    // signature.
    if (value < 0)
      return value == -64 /* 0x40, empty */ ||
             is_wasm_value_type_byte(static_cast<uint8_t>(value & 0x7F));
    return static_cast<uint64_t>(value) < type_count;
  }
  // The label of a try_table's catch clause is checked against the blocks
  // open with the try_table's own.
  bool label(const TWasmDecodedInstruction& ins, uint32_t label, uint64_t depth) {
    return label < (ins.opcode == 0x1F ? depth + 1 : depth);
  }
  bool function(const TWasmDecodedInstruction& /*ins*/, uint32_t index) {
    return index < function_count;
  }
  bool type(const TWasmDecodedInstruction& /*ins*/, uint32_t index) { return index < type_count; }
  // call_indirect names table 0 of an object without tables.
  bool table(const TWasmDecodedInstruction& ins, uint32_t index) {
    if (ins.opcode == 0x11 || ins.opcode == 0x13)
      return index < std::max<std::size_t>(table_count, 1);
    return index < table_count;
  }
  bool tag(const TWasmDecodedInstruction& /*ins*/, uint32_t index) { return index < tag_count; }
  bool local(const TWasmDecodedInstruction& /*ins*/, uint32_t index) { return index < local_count; }
  // Globals are not checked: a global's field is relocated against a
  // symbol, which may name a global the object leaves to the linker
  // (GOT.mem.*).
  bool memory(const TWasmDecodedInstruction& /*ins*/, uint32_t index) { return index < 1; }
  // funcref, externref or exnref, in a single byte.
  bool heap_type(const TWasmDecodedInstruction& /*ins*/, int64_t value, uint32_t length) {
    // Subtracting 0x80 gives the value such a byte has as signed LEB128: 0x70 becomes -16. The
    // length test refuses longer encodings of the same number.
    return length == 1 && (value == 0x70 - 0x80 || value == 0x6F - 0x80 || value == 0x69 - 0x80);
  }
  bool reserved(const TWasmDecodedInstruction& /*ins*/, uint8_t value) { return value == 0; }
};

// The value types of the object, coded as in the binary format (0x7F i32
// .. 0x69 exnref); 0 stands for a value of unknown type, which only code
// that cannot be reached holds.
uint8_t value_type_code(TWasmBasicType type) {
  // The enumerators are turned into the bytes of the binary format, so that types from signatures
  // compare directly with types decoded from a body. A type not listed gives 0, the same as
  // vt_unknown.
  switch (type) {
    case wbt_i32: return 0x7F;
    case wbt_i64: return 0x7E;
    case wbt_f32: return 0x7D;
    case wbt_f64: return 0x7C;
    case wbt_v128: return 0x7B;
    case wbt_funcref: return 0x70;
    case wbt_externref: return 0x6F;
    default: return 0;
  }
}

constexpr uint8_t vt_unknown = 0;
constexpr uint8_t vt_i32 = 0x7F;
constexpr uint8_t vt_i64 = 0x7E;
constexpr uint8_t vt_f32 = 0x7D;
constexpr uint8_t vt_f64 = 0x7C;
constexpr uint8_t vt_exnref = 0x69;

bool is_reference_code(uint8_t code) { return code == 0x70 || code == 0x6F || code == vt_exnref; }

// Each byte value stands for itself: a one-type list points into it.
constexpr std::array<uint8_t, 256> value_type_cells = [] {
  std::array<uint8_t, 256> cells{};
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>(i);
  return cells;
}();

// A list of value types.
struct ttypelist {
  // Borrowed, not owned. The list points into the vectors of tbodytypes or into value_type_cells
  // and is good only as long as those stay unchanged. An empty list may have a null pointer, so
  // count decides.
  const uint8_t* types = nullptr;
  uint32_t count = 0;
};

// Takes the address of the cell whose value is the code itself, for instance cell 0x7F for i32.
// The cells have static lifetime, so the one-element list needs no storage of its own.
ttypelist one_type(uint8_t code) { return {&value_type_cells[code], 1}; }

// The types of the object's index spaces that a body refers to, coded.
struct tbodytypes {
  // Subscripted by type index, as results is. read_code_section fills both once before the first
  // body; the checker holds lists that point into them, so they must not change while bodies are
  // checked.
  std::vector<std::vector<uint8_t>> params;   // per signature
  std::vector<std::vector<uint8_t>> results;  // per signature
  std::vector<uint32_t> function_types;       // per function, imports first
  std::vector<uint8_t> global_types;          // per global, imports first
  std::vector<bool> global_mutable;
  std::vector<uint8_t> table_types;           // element type per table
  std::vector<uint32_t> tag_types;            // signature per tag
  // Does no range check. The index must be one that tbodychecker::type, block_type or
  // check_type_index has passed.
  ttypelist params_of(uint32_t type) const {
    return {params[type].data(), static_cast<uint32_t>(params[type].size())};
  }
  ttypelist results_of(uint32_t type) const {
    return {results[type].data(), static_cast<uint32_t>(results[type].size())};
  }
};

// The natural alignment (log2) of the plain loads and stores 0x28 .. 0x3E.
constexpr uint8_t plain_memory_alignment[23] = {2, 3, 2, 3, 0, 0, 1, 1, 0, 0, 1, 1, 2, 2,
                                                2, 3, 2, 3, 0, 1, 0, 1, 2};
// The loaded or stored type of 0x28 .. 0x3E.
constexpr uint8_t plain_memory_type[23] = {vt_i32, vt_i64, vt_f32, vt_f64, vt_i32, vt_i32,
                                           vt_i32, vt_i32, vt_i64, vt_i64, vt_i64, vt_i64,
                                           vt_i64, vt_i64, vt_i32, vt_i64, vt_f32, vt_f64,
                                           vt_i32, vt_i32, vt_i64, vt_i64, vt_i64};
// The seven widths of an atomic group (load, store, each read-modify-write
// operation): i32, i64, i32 8 bit, i32 16 bit, i64 8, 16 and 32 bit.
constexpr uint8_t atomic_width_type[7] = {vt_i32, vt_i64, vt_i32, vt_i32, vt_i64, vt_i64, vt_i64};
// Runs parallel to atomic_width_type: the same position gives type and alignment. Position 3, for
// example, is an i32 accessed as 16 bits, with an alignment of 1 << 1 = 2 bytes.
constexpr uint8_t atomic_width_alignment[7] = {2, 3, 0, 1, 0, 1, 2};

// What a numeric operator (0x45 .. 0xC4) takes and gives: its operand
// type, the operand count (1 or 2) and its result type.
struct tnumericop {
  uint8_t operand;
  uint8_t operands;
  uint8_t result;
};

// The upper bounds ascend, so each test covers just the opcodes above the previous one. 0x6A fails
// all tests up to 0x69 and meets the one for 0x78: two i32 operands and an i32 result. Reordering
// the tests would give wrong rules.
constexpr tnumericop numeric_op(uint8_t op) {
  if (op == 0x45) return {vt_i32, 1, vt_i32};
  if (op <= 0x4F) return {vt_i32, 2, vt_i32};
  if (op == 0x50) return {vt_i64, 1, vt_i32};
  if (op <= 0x5A) return {vt_i64, 2, vt_i32};
  if (op <= 0x60) return {vt_f32, 2, vt_i32};
  if (op <= 0x66) return {vt_f64, 2, vt_i32};
  if (op <= 0x69) return {vt_i32, 1, vt_i32};
  if (op <= 0x78) return {vt_i32, 2, vt_i32};
  if (op <= 0x7B) return {vt_i64, 1, vt_i64};
  if (op <= 0x8A) return {vt_i64, 2, vt_i64};
  if (op <= 0x91) return {vt_f32, 1, vt_f32};
  if (op <= 0x98) return {vt_f32, 2, vt_f32};
  if (op <= 0x9F) return {vt_f64, 1, vt_f64};
  if (op <= 0xA6) return {vt_f64, 2, vt_f64};
  // The conversions have no common pattern of operand and result, so they are listed one by one.
  // Each takes a single operand.
  switch (op) {
    case 0xA7: return {vt_i64, 1, vt_i32};
    case 0xA8: case 0xA9: return {vt_f32, 1, vt_i32};
    case 0xAA: case 0xAB: return {vt_f64, 1, vt_i32};
    case 0xAC: case 0xAD: return {vt_i32, 1, vt_i64};
    case 0xAE: case 0xAF: return {vt_f32, 1, vt_i64};
    case 0xB0: case 0xB1: return {vt_f64, 1, vt_i64};
    case 0xB2: case 0xB3: return {vt_i32, 1, vt_f32};
    case 0xB4: case 0xB5: return {vt_i64, 1, vt_f32};
    case 0xB6: return {vt_f64, 1, vt_f32};
    case 0xB7: case 0xB8: return {vt_i32, 1, vt_f64};
    case 0xB9: case 0xBA: return {vt_i64, 1, vt_f64};
    case 0xBB: return {vt_f32, 1, vt_f64};
    case 0xBC: return {vt_f32, 1, vt_i32};
    case 0xBD: return {vt_f64, 1, vt_i64};
    case 0xBE: return {vt_i32, 1, vt_f32};
    case 0xBF: return {vt_i64, 1, vt_f64};
    case 0xC0: case 0xC1: return {vt_i32, 1, vt_i32};
    default: return {vt_i64, 1, vt_i64};  // 0xC2 .. 0xC4
  }
}

// numeric_op of 0x45 .. 0xC4, by the opcode less 0x45.
constexpr std::array<tnumericop, 0xC5 - 0x45> numeric_ops = [] {
  std::array<tnumericop, 0xC5 - 0x45> table{};
  for (std::size_t k = 0; k < table.size(); ++k)
    table[k] = numeric_op(static_cast<uint8_t>(0x45 + k));
  return table;
}();

// The types on the operand stack: pushing and popping stay inline, and
// only growing goes out of line.
class tvaluestack {
public:
  // The number of values in use. data_.size() is the storage at hand and may be larger, since
  // popping lowers size_ only; code that wants the stack's depth must ask here.
  std::size_t size() const { return size_; }
  // Needs a stack that is not empty. Like the pops below it tests nothing: the checker compares
  // size() with the height of the open construct first.
  uint8_t back() const { return data_[size_ - 1]; }
  // The type `depth` places below the top (0 for the top).
  uint8_t below_top(std::size_t depth) const { return data_[size_ - 1 - depth]; }
  void pop_back() { --size_; }
  void pop(std::size_t count) { size_ -= count; }
  [[gnu::always_inline]] void push_back(uint8_t type) {
    if (size_ == data_.size()) grow(size_ + 1);
    data_[size_++] = type;
  }
  void append(const uint8_t* types, std::size_t count) {
    // Compares with the room left and not with a sum. A count of 0 copies nothing, so an empty
    // list with a null pointer is fine.
    if (count > data_.size() - size_) grow(size_ + count);
    std::copy(types, types + count, data_.data() + size_);
    size_ += count;
  }
  void resize(std::size_t count) {
    if (count > size_) {
      if (count > data_.size()) grow(count);
      // The cells above size_ may still hold types popped earlier. Growing therefore writes 0, the
      // unknown type, over them; shrinking leaves the old bytes where they are.
      std::fill(data_.data() + size_, data_.data() + count, uint8_t{0});
    }
    size_ = count;
  }
  // Keeps the storage, so the next body starts with the room the earlier ones needed.
  void clear() { size_ = 0; }

private:
  // Starting from nothing the storage becomes 16 cells, then 48, then 112. Doubling keeps the
  // copying rare, and the maximum covers an append larger than that.
  void grow(std::size_t needed) { data_.resize(std::max(needed, data_.size() * 2 + 16)); }

  std::vector<uint8_t> data_;
  std::size_t size_ = 0;
};

// The index checks of tbodychecker, and the value types on the operand
// stack, as an engine validates a body: every instruction finds operands
// of the types it takes, every construct ends with the values its type
// says, and each branch carries what its target expects.  The operands of
// an instruction are collected as the decoder hands them over and checked
// once the instruction is whole; the first fault leaves its text in
// `fault`.
struct ttypedbodychecker : tbodychecker {
  explicit ttypedbodychecker(const tbodytypes& object_types) : types(object_types) {}

  // One open construct. Its block type is -64 for empty, another negative number for a single
  // result, or a signature index. height is the operand count beneath the construct, without its
  // parameters, and marks the depth below which its code may not reach.
  struct tframe {
    uint8_t opcode = 0;      // 0 for the function's own block
    int64_t block_type = -64;
    uint32_t height = 0;
    // Set after an instruction that does not continue, such as a branch or return. From then on
    // pop supplies unknown types once the construct's own values are used up, and the else or a
    // catch clears the flag again.
    bool unreachable = false;
  };

  const tbodytypes& types;
  // The types of all locals by index: the parameters from start(), then the declared groups in
  // order.
  std::vector<uint8_t> local_types;
  tvaluestack values;
  std::vector<tframe> frames;
  std::string fault;

  // Operands of the instruction being decoded.
  int64_t block_type_operand = -64;
  // The first index the instruction names; second_index takes a later one. For call_indirect the
  // signature comes first and the table second. The values stay from one instruction to the next,
  // so they count only for opcodes that name an index.
  uint32_t index_operand = 0;
  uint32_t second_index = 0;
  uint32_t align_operand = 0;
  uint8_t heap_operand = 0;
  uint8_t select_operand = 0;
  uint32_t select_count = 0;
  // All labels of the instruction in order. For br_table the last one is the default target; for
  // try_table they pair up with catch_kinds.
  std::vector<uint32_t> label_operands;
  std::vector<uint8_t> catch_kinds;
  std::vector<uint32_t> catch_tags;
  uint32_t index_count = 0;
  // The index fields of the body that name an entry of the object's own
  // index spaces (functions, signatures, globals, tags): the linker
  // rewrites them through their relocations only, so each must have one.
  // Body position of the field, the relocation type it needs and the index
  // the field holds.
  struct tbodyindexfield {
    uint32_t position;
    uint8_t relocation;
    uint32_t value;
  };
  std::vector<tbodyindexfield> index_fields;
  // The instructions whose operands a code relocation may patch, with the
  // body positions of their opcode and of the next instruction: a
  // relocation anywhere else would rewrite bytes after they were checked.
  struct tpatchable {
    uint32_t start;
    uint32_t end;
    uint8_t opcode;
  };
  std::vector<tpatchable> patchable;

  // Has to list each opcode that check_code_relocation_places accepts for some relocation type. An
  // instruction not listed gets no range, and relocations inside it are then refused.
  static bool may_carry_relocation(uint8_t op) {
    switch (op) {
      case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: case 0x08: case 0x10:
      case 0x11: case 0x12: case 0x13: case 0x1F: case 0x23: case 0x24: case 0x25:
      case 0x26: case 0x41: case 0xD2: case 0xFC: case 0xFE:
        return true;
      default:
        return op >= 0x28 && op <= 0x3E;
    }
  }

  // Starts a body of the function type given (its parameters are the
  // first locals).
  void start(uint32_t function_type) {
    // The checker is reused for all bodies, so everything that collects across instructions is
    // reset here. The per-instruction operands are reset by opcode().
    local_types.assign(types.params[function_type].begin(), types.params[function_type].end());
    values.clear();
    frames.clear();
    // The function itself is the outermost frame, with opcode 0 and its signature as block type. A
    // return and a branch to the outermost label thus find the function's results through
    // frame_results.
    frames.push_back({0, static_cast<int64_t>(function_type), 0, false});
    fault.clear();
    index_fields.clear();
    patchable.clear();
  }

  bool fail(const char* text) {
    // Keeps the first text, which is closest to the cause. The opcode is that of the instruction
    // being decoded, stored by tbodychecker::opcode.
    if (fault.empty()) fault = std::string(text) + " at opcode 0x" + hex2(current_opcode);
    return false;
  }

  // --- The operand stack and the open constructs.

  ttypelist frame_params(const tframe& frame) const {
    // A function's parameters are locals and not operands, so its own frame has none on the stack.
    // Block types that are not signatures have no parameters either.
    if (frame.opcode == 0 || frame.block_type < 0) return {};
    return types.params_of(static_cast<uint32_t>(frame.block_type));
  }
  ttypelist frame_results(const tframe& frame) const {
    if (frame.block_type == -64) return {};
    // Masking turns the signed form back into the type byte: -1 & 0x7F is 0x7F, an i32.
    if (frame.block_type < 0) return one_type(static_cast<uint8_t>(frame.block_type & 0x7F));
    return types.results_of(static_cast<uint32_t>(frame.block_type));
  }
  // What a branch to the frame carries.
  ttypelist label_types(const tframe& frame) const {
    // A branch to a loop goes back to its start and carries the parameters. A branch to any other
    // construct leaves it and carries the results.
    return frame.opcode == 0x03 ? frame_params(frame) : frame_results(frame);
  }
  // Takes one operand and compares its type with the expected one; vt_unknown on either side
  // matches anything. With got the caller learns the actual type, which is vt_unknown when the
  // value was supplied by unreachable code.
  [[gnu::always_inline]] bool pop(uint8_t expected, uint8_t* got = nullptr) {
    const tframe& frame = frames.back();
    uint8_t actual = vt_unknown;
    // At the construct's height nothing of its own is left. The values below belong to the
    // enclosing construct and may not be taken, so this is an underflow unless the code here
    // cannot be reached.
    if (values.size() == frame.height) {
      if (!frame.unreachable) return fail("operand stack underflow");
    } else {
      actual = values.back();
      values.pop_back();
    }
    if (actual != expected && actual != vt_unknown && expected != vt_unknown)
      return fail("type mismatch");
    if (got != nullptr) *got = actual;
    return true;
  }
  bool pop_list(ttypelist list) {
    // Runs from the last type to the first, because the last value of a list is on top of the
    // stack. For (i32, i64) the i64 is popped first.
    for (uint32_t i = list.count; i-- > 0;)
      if (!pop(list.types[i])) return false;
    return true;
  }
  void push_list(ttypelist list) { values.append(list.types, list.count); }
  // Pops the list and pushes it back: what a branch that may not be taken
  // leaves.
  bool check_list(ttypelist list) {
    // In unreachable code the push puts the expected types where unknown ones were supplied, so
    // the instructions that follow see concrete types.
    if (!pop_list(list)) return false;
    push_list(list);
    return true;
  }
  void set_unreachable() {
    // Only ever shrinks: pop keeps the stack from falling below the frame's height. The operands
    // the construct still had are dropped, as no path leads on from here.
    values.resize(frames.back().height);
    frames.back().unreachable = true;
  }
  bool open(uint8_t opcode, int64_t block_type) {
    tframe frame{opcode, block_type, 0, false};
    const ttypelist params = frame_params(frame);
    // The parameters are popped while the enclosing frame is still the innermost, so they must be
    // values of that frame. Only then is the height taken and the new frame opened, with the
    // parameters pushed back on top as its own.
    if (!pop_list(params)) return false;
    frame.height = static_cast<uint32_t>(values.size());
    frames.push_back(frame);
    push_list(params);
    return true;
  }
  // Ends the innermost construct's current part: its results must be all
  // that is left above its height.
  bool close_part() {
    const tframe& frame = frames.back();
    if (!pop_list(frame_results(frame))) return false;
    // The results have been popped, so anything above the height is a value nobody consumed. The
    // frame stays open, which lets else and catch go on with it.
    if (values.size() != frame.height) return fail("values left at the end of a block");
    return true;
  }
  bool label_frame(uint32_t label, const tframe*& frame) const {
    if (label >= frames.size()) return false;
    // Label 0 is the innermost construct. With three frames open, label 2 gives frames[0], the
    // function's own block.
    frame = &frames[frames.size() - 1 - label];
    return true;
  }

  // --- The decoder's operands.

  bool opcode(const TWasmDecodedInstruction& ins) {
    // Called at the start of an instruction, before its operands are handed over. Lists and
    // counters left by the previous instruction would otherwise mix with the new ones.
    label_operands.clear();
    catch_kinds.clear();
    catch_tags.clear();
    index_count = 0;
    select_count = 0;
    block_type_operand = -64;
    const auto start = static_cast<uint32_t>(ins.start);
    // An end of 0 marks a range as still open. The start of the next instruction is the end of the
    // previous one, so it is filled in here; 0 cannot be a real end, since the local declarations
    // precede the first instruction.
    if (!patchable.empty() && patchable.back().end == 0) patchable.back().end = start;
    if (may_carry_relocation(ins.opcode)) patchable.push_back({start, 0, ins.opcode});
    return tbodychecker::opcode(ins);
  }
  bool local_group(uint32_t count, uint8_t type) {
    // The base class tests the limit first. The insertion below thus never makes local_types
    // longer than max_function_locals.
    if (!tbodychecker::local_group(count, type)) return false;
    local_types.insert(local_types.end(), count, type);
    return true;
  }
  bool block_type(const TWasmDecodedInstruction& ins, int64_t value) {
    block_type_operand = value;
    return tbodychecker::block_type(ins, value);
  }
  bool label(const TWasmDecodedInstruction& ins, uint32_t label, uint64_t depth) {
    label_operands.push_back(label);
    return tbodychecker::label(ins, label, depth);
  }
  bool record_index(uint32_t index) {
    if (index_count == 0) index_operand = index;
    else second_index = index;
    ++index_count;
    return true;
  }
  bool function(const TWasmDecodedInstruction& ins, uint32_t index) {
    // The range test comes before the recording. When instruction_end runs, the index is known to
    // be good and subscripts the type tables without another test; the index methods for types,
    // tables, tags and locals work alike.
    return tbodychecker::function(ins, index) && record_index(index);
  }
  bool type(const TWasmDecodedInstruction& ins, uint32_t index) {
    return tbodychecker::type(ins, index) && record_index(index);
  }
  bool table(const TWasmDecodedInstruction& ins, uint32_t index) {
    return tbodychecker::table(ins, index) && record_index(index);
  }
  bool tag(const TWasmDecodedInstruction& ins, uint32_t index) {
    if (!tbodychecker::tag(ins, index)) return false;
    // A try_table can name several tags, more than index_operand and second_index hold, so these
    // are collected for catch_clauses.
    if (ins.opcode == 0x1F) catch_tags.push_back(index);
    return record_index(index);
  }
  bool local(const TWasmDecodedInstruction& ins, uint32_t index) {
    return tbodychecker::local(ins, index) && record_index(index);
  }
  bool global(const TWasmDecodedInstruction& /*ins*/, uint32_t index, uint32_t /*length*/) {
    // Recorded without a range test, unlike the other indices. The rule for global.get and
    // global.set therefore asks whether the index is known before it looks up a type.
    return record_index(index);
  }
  // A memory operand that names its memory is of the multi-memory
  // encoding, which the compiler never writes and engines without that
  // feature refuse.
  bool memory(const TWasmDecodedInstruction& ins, uint32_t index) {
    // Lets through an explicit memory index only for memory.size, memory.grow and the bulk
    // instructions behind 0xFC, and there it must be 0.
    if (ins.opcode != 0x3F && ins.opcode != 0x40 && ins.opcode != 0xFC) return false;
    return tbodychecker::memory(ins, index);
  }
  bool memarg(const TWasmDecodedInstruction& /*ins*/, uint32_t align, uint64_t offset) {
    align_operand = align;
    // A 32-bit memory takes 32-bit offsets.
    return offset <= 0xFFFFFFFFu;
  }
  bool heap_type(const TWasmDecodedInstruction& ins, int64_t value, uint32_t length) {
    // Turns the signed value back into a type byte, for example -16 into 0x70. The stored byte is
    // used only if the test below accepts the value.
    heap_operand = static_cast<uint8_t>(value & 0x7F);
    return tbodychecker::heap_type(ins, value, length);
  }
  bool select_type(const TWasmDecodedInstruction& /*ins*/, uint8_t type) {
    select_operand = type;
    ++select_count;
    return true;
  }
  bool catch_kind(const TWasmDecodedInstruction& /*ins*/, uint8_t kind) {
    catch_kinds.push_back(kind);
    return true;
  }

  // --- The instruction as a whole.

  bool memory_access(uint8_t natural_alignment, bool atomic) {
    // A plain access may state less than its natural alignment but not more; an atomic one must
    // state it exactly. For an i32 load with natural alignment 2 the values 0 to 2 pass, for an
    // i32 atomic only 2 does.
    if (atomic ? align_operand != natural_alignment : align_operand > natural_alignment)
      return fail("bad alignment");
    return true;
  }
  // The common part of direct and indirect calls: pops the parameters and pushes the results. A
  // tail call does not come back, so its results must be those of the current function and the
  // code after it is unreachable.
  bool call_signature(uint32_t type_index, bool tail) {
    if (!pop_list(types.params_of(type_index))) return false;
    if (tail) {
      const ttypelist mine = frame_results(frames.front());
      const ttypelist theirs = types.results_of(type_index);
      // The counts are compared first because std::equal walks as many types as the first list has
      // and would read past a shorter second one.
      if (mine.count != theirs.count || !std::equal(mine.types, mine.types + mine.count, theirs.types))
        return fail("tail call with other results");
      set_unreachable();
      return true;
    }
    push_list(types.results_of(type_index));
    return true;
  }
  // The quick path reads the operands in place and writes the result. It needs enough values above
  // the construct's height, and that test must come first, since below_top does not check the
  // depth. The slower path covers unreachable code with too few values and leaves the text of a
  // fault.
  [[gnu::always_inline]] bool numeric(uint8_t op) {
    const tnumericop& n = numeric_ops[op - 0x45];
    // Operands of the right types above the block's height: the result
    // takes the place of the first.  Anything else goes the long way, which
    // finds the fault.
    const auto fits = [&](std::size_t depth) {
      const uint8_t actual = values.below_top(depth);
      return actual == n.operand || actual == vt_unknown;
    };
    const std::size_t height = frames.back().height;
    if (values.size() >= height + n.operands && fits(0) && (n.operands == 1 || fits(1))) {
      values.pop(n.operands);
      values.push_back(n.result);
      return true;
    }
    for (uint8_t i = 0; i < n.operands; ++i)
      if (!pop(n.operand)) return false;
    values.push_back(n.result);
    return true;
  }
  bool atomic(uint32_t sub) {
    if (sub <= 0x02) {  // notify, wait32, wait64
      // For these three the operand is compared with alignment 3, eight bytes, for the 64-bit wait
      // and with 2, four bytes, for the others.
      if (!memory_access(sub == 0x02 ? 3 : 2, true)) return false;
      // Operands are popped from the top down. notify has a count above its address; a wait has an
      // i64 timeout above the expected value and the address. All of them leave an i32.
      if (sub == 0x00) {
        if (!pop(vt_i32) || !pop(vt_i32)) return false;
      } else if (!pop(vt_i64) || !pop(sub == 0x01 ? vt_i32 : vt_i64) || !pop(vt_i32)) {
        return false;
      }
      values.push_back(vt_i32);
      return true;
    }
    if (sub == 0x03) return true;  // fence
    // From 0x10 on the sub-opcodes run in groups of seven widths. 0x1E is 14 past the start, so
    // group 2 and width 0, an i32 read-modify-write; 0x48 is 56 past it, so group 8 and width 0,
    // the i32 compare and exchange. A sub-opcode below 0x10 must not get here.
    const uint32_t group = (sub - 0x10) / 7;
    const uint32_t width = (sub - 0x10) % 7;
    const uint8_t type = atomic_width_type[width];
    if (!memory_access(atomic_width_alignment[width], true)) return false;
    switch (group) {
      case 0:  // load
        if (!pop(vt_i32)) return false;
        values.push_back(type);
        return true;
      case 1:  // store
        return pop(type) && pop(vt_i32);
      case 8:  // compare and exchange
        // Compare and exchange takes two values of the type, the replacement and the expected one,
        // above the address. The other read-modify-write operations take one.
        if (!pop(type) || !pop(type) || !pop(vt_i32)) return false;
        values.push_back(type);
        return true;
      default:  // read-modify-write
        if (!pop(type) || !pop(vt_i32)) return false;
        values.push_back(type);
        return true;
    }
  }
  // The pops are chained with && from the top of the stack down, so the first mismatch stops the
  // chain and its text is the one kept.
  bool prefixed_fc(uint32_t sub) {
    switch (sub) {
      case 0: case 1: return pop(vt_f32) && push(vt_i32);
      case 2: case 3: return pop(vt_f64) && push(vt_i32);
      case 4: case 5: return pop(vt_f32) && push(vt_i64);
      case 6: case 7: return pop(vt_f64) && push(vt_i64);
      case 8: case 10: case 11: case 12: case 14:  // memory.init, copy, fill; table.init, copy
        return pop(vt_i32) && pop(vt_i32) && pop(vt_i32);
      case 9: case 13: return true;  // data.drop, elem.drop
      case 15:  // table.grow
        // index_operand is the table named by the instruction, already checked by table(). The
        // popped reference must be of that table's element type.
        return pop(vt_i32) && pop(types.table_types[index_operand]) && push(vt_i32);
      case 16: return push(vt_i32);  // table.size
      default:  // table.fill
        return pop(vt_i32) && pop(types.table_types[index_operand]) && pop(vt_i32);
    }
  }
  [[gnu::always_inline]] bool push(uint8_t type) {
    values.push_back(type);
    return true;
  }
  // A conditional branch leaves its values on the stack for the path that goes on. An
  // unconditional one takes them and makes the rest of the construct unreachable.
  bool branch_to(uint32_t label, bool conditional) {
    const tframe* target = nullptr;
    if (!label_frame(label, target)) return fail("bad label");
    const ttypelist carried = label_types(*target);
    if (conditional) return check_list(carried);
    if (!pop_list(carried)) return false;
    set_unreachable();
    return true;
  }
  // Pops the selector and then tests each label against the operands that lie below it. The labels
  // may name targets with different types as long as they have the same number and the operands
  // fit each.
  bool branch_table() {
    if (!pop(vt_i32)) return false;
    const tframe* fallback = nullptr;
    if (!label_frame(label_operands.back(), fallback)) return fail("bad label");
    const uint32_t arity = label_types(*fallback).count;
    // The default label is in the list too, so its types are tested here with the others.
    // check_list restores the stack after each label, which lets the next one look at the same
    // operands.
    for (uint32_t label : label_operands) {
      const tframe* target = nullptr;
      if (!label_frame(label, target)) return fail("bad label");
      const ttypelist carried = label_types(*target);
      if (carried.count != arity) return fail("br_table labels of other arity");
      if (!check_list(carried)) return false;
    }
    // The comma expression runs set_unreachable only after the pop succeeded and then yields true,
    // since set_unreachable itself returns nothing.
    return pop_list(label_types(*fallback)) && (set_unreachable(), true);
  }
  // Compares what each clause hands over with what its label expects. It works on the enclosing
  // frames, so it must run before the try_table's own frame is opened.
  bool catch_clauses() {
    // The tags of clauses of kind 0 and 1 come in order in catch_tags.
    std::size_t next_tag = 0;
    for (std::size_t c = 0; c < catch_kinds.size() && c < label_operands.size(); ++c) {
      const uint8_t kind = catch_kinds[c];
      std::vector<uint8_t> carried;
      // Kinds 0 and 1 name a tag and carry its parameters; kinds 2 and 3 catch everything and have
      // no tag. next_tag therefore advances for the first two only.
      if (kind < 2) {
        if (next_tag >= catch_tags.size()) return fail("bad catch clause");
        const ttypelist params = types.params_of(types.tag_types[catch_tags[next_tag++]]);
        carried.assign(params.types, params.types + params.count);
      }
      // Kinds 1 and 3 hand over the exception reference as well, after the tag's parameters. Kind
      // 1 with a tag of one i32 thus carries i32 and exnref.
      if (kind == 1 || kind == 3) carried.push_back(vt_exnref);
      const tframe* target = nullptr;
      // The label counts the try_table's own block, which is not open yet.
      if (label_operands[c] >= frames.size()) return fail("bad label");
      target = &frames[frames.size() - 1 - label_operands[c]];
      const ttypelist expected = label_types(*target);
      if (expected.count != carried.size() ||
          !std::equal(carried.begin(), carried.end(), expected.types))
        return fail("catch clause of another type than its label");
    }
    return true;
  }

  // The field follows the opcode byte at once in each case recorded.
  void record_index_field(const TWasmDecodedInstruction& ins) {
    // 0xFF stands for "no index field", as no relocation type recorded here has that number.
    uint8_t relocation = 0xFF;
    uint32_t value = index_operand;
    switch (ins.opcode) {
      case 0x10: case 0x12: case 0xD2: relocation = 0; break;  // function index
      case 0x11: case 0x13: relocation = 6; break;  // signature
      case 0x23: case 0x24: relocation = 7; break;  // global
      case 0x07: case 0x08: relocation = 10; break;  // tag
      case 0x02: case 0x03: case 0x04: case 0x06: case 0x1F:
        // An empty block type or a single value type means the same in each module, so it needs no
        // relocation. A signature index belongs to this object's own type list and does.
        if (block_type_operand >= 0) {  // a block type that is a signature
          relocation = 6;
          value = static_cast<uint32_t>(block_type_operand);
        }
        break;
      default:
        break;
    }
    if (relocation != 0xFF)
      index_fields.push_back({static_cast<uint32_t>(ins.start + 1), relocation, value});
  }

  // Runs when all operands of an instruction have been handed over, and applies the instruction's
  // typing rule to the stack and frames. A false result refuses the body, with the text in fault.
  [[gnu::always_inline]] bool instruction_end(const TWasmDecodedInstruction& ins) {
    const uint8_t op = ins.opcode;
    // Numeric operators carry no operands in the code, so there is no index field to record and
    // they can leave before the rest.
    if (op >= 0x45 && op <= 0xC4) return numeric(op);
    record_index_field(ins);
    if (op >= 0x28 && op <= 0x3E) {
      const uint8_t k = static_cast<uint8_t>(op - 0x28);
      if (!memory_access(plain_memory_alignment[k], false)) return false;
      // 0x28 to 0x35 are loads, which turn an address into a value. The stores from 0x36 on have
      // the value on top and the address below, hence the reverse order of the pops.
      if (op <= 0x35) return pop(vt_i32) && push(plain_memory_type[k]);
      return pop(plain_memory_type[k]) && pop(vt_i32);
    }
    switch (op) {
      case 0x00:  // unreachable
        set_unreachable();
        return true;
      case 0x01:  // nop
        return true;
      case 0x02: case 0x03: case 0x06:  // block, loop, try
        return open(op, block_type_operand);
      case 0x04:  // if
        // The condition is popped before the frame opens. It belongs to the enclosing construct
        // and must not count towards the parameters or the height.
        return pop(vt_i32) && open(op, block_type_operand);
      case 0x1F:  // try_table
        return catch_clauses() && open(op, block_type_operand);
      case 0x05: {  // else
        if (frames.back().opcode != 0x04) return fail("else without if");
        if (!close_part()) return false;
        tframe& frame = frames.back();
        // The frame turns from if into else. A second else is then refused, and the end no longer
        // asks that parameters and results agree, because both arms were checked. The parameters
        // are pushed again since the first arm used its own copy.
        frame.opcode = 0x05;
        frame.unreachable = false;
        push_list(frame_params(frame));
        return true;
      }
      case 0x07: case 0x19: {  // catch, catch_all
        const uint8_t opened = frames.back().opcode;
        if (opened != 0x06 && opened != 0x07) return fail("catch without try");
        if (!close_part()) return false;
        tframe& frame = frames.back();
        // Marks the frame as a catch, which allows further catches after it. The mark is also what
        // rethrow looks for, and what makes a later delegate be refused.
        frame.opcode = 0x07;
        frame.unreachable = false;
        // A catch begins with the parameters of its tag on the stack. A catch_all does not know
        // the tag and begins with none.
        if (op == 0x07) push_list(types.params_of(types.tag_types[index_operand]));
        return true;
      }
      case 0x0B: case 0x18: {  // end, delegate
        if (op == 0x18 && frames.back().opcode != 0x06) return fail("delegate without try");
        // An if without else passes its parameters on as its results.
        tframe ended = frames.back();
        // Without an else, the untaken path runs straight to the end with the parameters as they
        // were, so they have to be the results as well. An if of type (i32) -> (i32) passes; one
        // with no parameters and an i32 result does not.
        if (ended.opcode == 0x04) {
          const ttypelist params = frame_params(ended);
          const ttypelist results = frame_results(ended);
          if (params.count != results.count ||
              !std::equal(params.types, params.types + params.count, results.types))
            return fail("if without else of another result type");
        }
        if (!close_part()) return false;
        frames.pop_back();
        // The function's results were popped and compared by close_part, and there is no enclosing
        // construct to receive them.
        if (frames.empty()) return true;  // the function's end
        push_list(frame_results(ended));
        return true;
      }
      case 0x08:  // throw
        if (!pop_list(types.params_of(types.tag_types[index_operand]))) return false;
        set_unreachable();
        return true;
      case 0x09: {  // rethrow
        const tframe* target = nullptr;
        // The label must name a construct that is in its catch part, since only there is an
        // exception at hand to throw again.
        if (!label_frame(label_operands.front(), target) || target->opcode != 0x07)
          return fail("rethrow outside a catch");
        set_unreachable();
        return true;
      }
      case 0x0A:  // throw_ref
        if (!pop(vt_exnref)) return false;
        set_unreachable();
        return true;
      case 0x0C: case 0x0D:  // br, br_if
        // The condition of br_if lies above the values the branch carries, so it is popped first.
        if (op == 0x0D && !pop(vt_i32)) return false;
        return branch_to(label_operands.front(), op == 0x0D);
      case 0x0E:
        return branch_table();
      case 0x0F:  // return
        // frames.front() is the function's own block, however many constructs are open, so this
        // takes the function's results.
        if (!pop_list(frame_results(frames.front()))) return false;
        set_unreachable();
        return true;
      case 0x10: case 0x12:  // call, return_call
        return call_signature(types.function_types[index_operand], op == 0x12);
      case 0x11: case 0x13:  // call_indirect, return_call_indirect
        // The table is the function table the linker makes, whatever the
        // object's own import says.
        return pop(vt_i32) && call_signature(index_operand, op == 0x13);
      case 0x1A: {  // drop
        uint8_t ignored = 0;
        // Passing vt_unknown as the expected type lets a value of any type be dropped.
        return pop(vt_unknown, &ignored);
      }
      case 0x1B: case 0x1C: {  // select
        // The typed form carries a list of types, of which exactly one is allowed. The untyped
        // form has no list and takes its type from the operands.
        if (op == 0x1C && select_count != 1) return fail("select with other than one type");
        uint8_t first = 0, second = 0;
        if (!pop(vt_i32)) return false;
        const uint8_t expected = op == 0x1C ? select_operand : vt_unknown;
        // In the untyped form the second value is tested against the first one's type. If the
        // first is unknown, the test passes and the second determines the result below.
        if (!pop(expected, &first) || !pop(op == 0x1C ? expected : first, &second)) return false;
        const uint8_t result = first != vt_unknown ? first : second;
        // The short form is for numbers; references must use the form that names its type. In
        // unreachable code the result may be unknown, and that passes.
        if (op == 0x1B && is_reference_code(result))
          return fail("select without type of a reference");
        values.push_back(op == 0x1C ? expected : result);
        return true;
      }
      case 0x20:  // local.get
        return push(local_types[index_operand]);
      case 0x21:  // local.set
        return pop(local_types[index_operand]);
      case 0x22:  // local.tee
        return pop(local_types[index_operand]) && push(local_types[index_operand]);
      case 0x23: case 0x24: {  // global.get, global.set
        // A global the object leaves to the linker has no known type here.
        const bool known = index_operand < types.global_types.size();
        const uint8_t type = known ? types.global_types[index_operand] : vt_unknown;
        if (op == 0x23) return push(type);
        // Mutability can be tested only for a global of the object. For one that is known, the
        // value must then have its type; otherwise pop accepts any.
        if (known && !types.global_mutable[index_operand]) return fail("global.set of a constant");
        return pop(type);
      }
      case 0x25:  // table.get
        return pop(vt_i32) && push(types.table_types[index_operand]);
      case 0x26:  // table.set
        return pop(types.table_types[index_operand]) && pop(vt_i32);
      case 0x3F:  // memory.size
        return push(vt_i32);
      case 0x40:  // memory.grow
        return pop(vt_i32) && push(vt_i32);
      case 0x41: return push(vt_i32);
      case 0x42: return push(vt_i64);
      case 0x43: return push(vt_f32);
      case 0x44: return push(vt_f64);
      case 0xD0:  // ref.null
        return push(heap_operand);
      case 0xD1: {  // ref.is_null
        uint8_t got = 0;
        if (!pop(vt_unknown, &got)) return false;
        // The operand may be any reference type, which pop cannot express, so it is popped as
        // unknown and its actual type examined afterwards.
        if (got != vt_unknown && !is_reference_code(got)) return fail("ref.is_null of a number");
        return push(vt_i32);
      }
      case 0xD2:  // ref.func
        return push(0x70);
      case 0xFC:
        return prefixed_fc(ins.sub_opcode);
      case 0xFE:
        return atomic(ins.sub_opcode);
      default:
        return fail("instruction without a type rule");
    }
  }
};


// Locates the bodies and, for an object not written by this compile, decodes each one against the
// index spaces. The type, import, function, global and tag sections must have been read by then,
// since the types are taken from their tables once, before the first body.
bool twasmfilereader::read_code_section() {
  if (!check_duplicate(met_[wsiCode], "Code section is duplicated")) return false;
  // Remembered so that a relocation section can be matched to the code by its target number.
  code_file_index_ = file_section_index_;
  uint32_t count = 0;
  if (!read_count(count))
    return fail("Error reading the code entries cound from the code section");
  note_entries();
  // With equal counts, body i belongs to the function whose body_index is i. All later subscripts
  // of bodies_ by body_index rest on that.
  if (count != static_cast<uint32_t>(defined_function_count_))
    return fail("Code segment count in the code section does not match the function definition "
                "count in the function section");
  // The types the bodies refer to, once for all of them.
  tbodytypes types;
  types.params.reserve(input_.FuncTypes.size());
  types.results.reserve(input_.FuncTypes.size());
  for (const std::unique_ptr<TWasmFuncType>& signature : input_.FuncTypes) {
    std::vector<uint8_t>& params = types.params.emplace_back();
    for (TWasmBasicType type : signature->params) params.push_back(value_type_code(type));
    std::vector<uint8_t>& results = types.results.emplace_back();
    for (TWasmBasicType type : signature->results) results.push_back(value_type_code(type));
  }
  types.function_types.reserve(functions_.size());
  for (const tfunction& function : functions_) {
    if (function.type_index >= input_.FuncTypes.size())
      return fail("Type index of a function exceeds bounds of the types table");
    types.function_types.push_back(function.type_index);
  }
  for (const tglobal& global : globals_) {
    types.global_types.push_back(value_type_code(global.type));
    types.global_mutable.push_back(global.is_mutable);
  }
  for (const ttable& table : tables_) types.table_types.push_back(value_type_code(table.element_type));
  for (const ttag& tag : tags_) types.tag_types.push_back(tag.type_index);
  // One checker serves all bodies, so its vectors keep their storage. It refers to types, which
  // must therefore outlive it and stay unchanged.
  ttypedbodychecker checker(types);
  bodies_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    tcodebody body;
    if (!fields_.read_uleb32(body.size))
      return fail("Error reading the code size of an entry in the code section");
    const int64_t start = position();
    // Keeps a body inside the section before its bytes are read. The sum is 64 bits wide and
    // cannot wrap.
    if (start + body.size > payload_end())
      return fail("Code segment exceeds the bounds of the code section");
    body.file_position = static_cast<uint32_t>(start);
    body.payload_offset = static_cast<uint32_t>(start - fields_.section_payload_start);
    if (!own_object_ && module_ == nullptr && !check_code_body(i, body, checker)) return false;
    bodies_.push_back(std::move(body));
    // Set outright, because the bytes of a body were read only if it was checked. body itself has
    // been moved from, so the size comes from the stored copy.
    reader_->set_read_position(static_cast<int32_t>(start + bodies_.back().size));
  }
  return check_end("Unexpected code section size");
}

// Reads one body into body_bytes_, decodes it with the checker and, if it passes, adds its index
// fields and patchable ranges to those of the whole section. The reader must stand at the start of
// the body.
bool twasmfilereader::check_code_body(uint32_t defined_index, const tcodebody& body,
                                       ttypedbodychecker& checker) {
  auto bad = [&](const std::string& text) {
    emit_message_2args(msg_asmw_invalid_function_body_in_object, input_.InputFileName,
                       "function " + std::to_string(defined_index) + ": " + text);
    return false;
  };
  // The defined functions follow the imports. With five functions of which three are defined,
  // import_count is 2 and defined_index 0 means functions_[2].
  const std::size_t import_count = functions_.size() - static_cast<std::size_t>(defined_function_count_);
  const tfunction& function = functions_[import_count + defined_index];
  if (function.type_index >= input_.FuncTypes.size()) return bad("unknown type");
  body_bytes_.resize(body.size);
  if (body.size > 0 && !reader_->read_bytes(body_bytes_.data(), static_cast<int32_t>(body.size)))
    return bad("body exceeds the file");
  // The cursor starts at 0, so the positions the checker records count from the start of the body.
  TWasmByteCursor at(body_bytes_.data(), 0, body.size);
  checker.start(function.type_index);
  // The parameters take the first local indices; the declared groups are added to this as they are
  // decoded. start() has put their types into local_types, and both must agree.
  checker.local_count = input_.FuncTypes[function.type_index]->params.size();
  checker.type_count = input_.FuncTypes.size();
  checker.function_count = functions_.size();
  checker.table_count = tables_.size();
  checker.tag_count = tags_.size();
  switch (decode_wasm_body(at, checker)) {
    case wbf_none:
      // Converts body positions to payload offsets, the unit of the code relocations: a field at 7
      // in a body at payload offset 40 is stored as 47. Bodies are checked in file order, so the
      // list ends up sorted by offset, which check_index_fields needs.
      for (const ttypedbodychecker::tbodyindexfield& field : checker.index_fields)
        index_fields_.push_back(
            {body.payload_offset + field.position, field.relocation, defined_index, field.value});
      for (const ttypedbodychecker::tpatchable& range : checker.patchable)
        patchable_.push_back({body.payload_offset + range.start,
                              body.payload_offset + (range.end != 0 ? range.end : body.size),
                              range.opcode});
      return true;
    case wbf_bad_locals: return bad("bad local declarations");
    case wbf_bad_local_type: return bad("bad local type");
    case wbf_locals_refused: return bad("too many locals");
    case wbf_missing_end: return bad("missing end");
    case wbf_unknown_opcode: return bad("unknown opcode 0x" + hex2(checker.current_opcode));
    case wbf_bad_memory_operand: return bad("bad memory operand");
    case wbf_bad_operand: return bad("bad operand of opcode 0x" + hex2(checker.current_opcode));
    case wbf_code_after_end: return bad("code after the final end");
    case wbf_instruction_refused: return bad(checker.fault);
  }
  return bad("does not decode");
}

bool twasmfilereader::read_data_count_section() {
  if (!check_duplicate(met_[wsiDataCount], "Data count section is duplicated")) return false;
  // The count has to be there before the segments, because read_data_section compares its own
  // count with it.
  if (met_[wsiData]) return fail("The data count section must occur before the data section");
  // The count sizes nothing: the Data section has to deliver the segments.
  if (!fields_.read_uleb32(segment_count_))
    return fail("Error reading the data count from the data count section");
  return check_end("Unexpected data count section size");
}

// Accepts exactly one form: i32.const, its value, end. The bytes 41 80 08 0B give the offset 1024.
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
  // With a data count section the two counts must agree. Without one this count becomes
  // segment_count_, against which data symbols and segment info are checked later.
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
        // Kind 2 states its memory where kind 0 implies memory 0. Only 0 is accepted here, so both
        // kinds are treated alike from this point on.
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
    // Steps over the segment's bytes. Only their place is kept, and the bytes are loaded later
    // through the section made for them.
    reader_->set_read_position(static_cast<int32_t>(start + segment.length));
    segments_.push_back(std::move(segment));
  }
  return check_end("Unexpected data section size");
}

// ---------------------------------------------------------------------------
// Custom sections

bool twasmfilereader::read_custom_section() {
  // The name is part of the payload. The reader chosen by it starts with the position right behind
  // the name.
  std::string name;
  if (!fields_.read_wasm_name(name)) return false;
  if (module_ != nullptr) {
    read_module_custom_section(name);
    return true;
  }
  // Only the prefix counts. Which section the relocations belong to follows from the index at the
  // start of the content, not from the rest of the name.
  if (name.starts_with("reloc.")) {
    if (!read_relocation_section())
      return fail("Error reading the relocation section '" + name + "'");
    return true;
  }
  if (name == "linking") {
    if (!read_linking_section()) return fail("Error reading the 'linking' section");
    return true;
  }
  // Not taken into the linked module, but wasm-ld copies both: their names
  // must be names a module may hold.
  if (name == "producers") {
    if (!read_producers_section()) return fail("Error reading the 'producers' section");
    return true;
  }
  if (name == "target_features") {
    if (!read_target_features_section()) return fail("Error reading the 'target_features' section");
    return true;
  }
  const int32_t slot = debug_slot_of_name(name);
  if (slot >= 0) {
    if (!read_debug_section(name, slot)) return fail("Error reading section " + name);
    return true;
  }
  // Reported, but the rest of the file is still read.
  input_.report_read_error("Unsupported custom section: '" + name + "'");
  return true;
}

void twasmfilereader::read_module_custom_section(const std::string& name) {
  // Custom sections share one id, so the name is what tells them apart in the layout.
  module_->sections.back().name = name;
  if (name != "name") return;
  // The names found before a part that does not parse are kept.
  while (fields_.bytes_left() > 0) {
    uint8_t id = 0;
    uint32_t size = 0;
    // Stops without an error, as names are not needed to read the module. The names collected
    // before this point remain.
    if (!read_byte(id) || !fields_.read_uleb32(size) || size > fields_.bytes_left()) return;
    const int64_t end = position() + size;
    if (id == 1 || id == 7) {  // function or global names
      auto& names = id == 1 ? module_->function_names : module_->global_names;
      uint32_t count = 0;
      // An entry takes at least two bytes: an index and the length of a name that may be empty.
      if (!read_count(count, 2)) return;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        std::string entry_name;
        if (!fields_.read_uleb32(index) || !fields_.read_wasm_name(entry_name)) return;
        names.emplace_back(index, std::move(entry_name));
      }
    }
    // Passes over the parts with other ids, and over whatever a names part holds after its last
    // entry.
    reader_->set_read_position(static_cast<int32_t>(end));
  }
}

bool twasmfilereader::read_target_features_section() {
  uint32_t count = 0;
  // Each feature needs at least two bytes, its prefix and the length byte of its name.
  if (!read_count(count, 2)) return fail("Error reading the feature count");
  std::string feature;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t prefix = 0;
    if (!read_byte(prefix)) return fail("Error reading a feature prefix");
    if (prefix != '+' && prefix != '-' && prefix != '=')
      return fail("Unsupported feature prefix: $" + hex2(prefix));
    if (!fields_.read_wasm_name(feature)) return fail("Error reading a feature name");
  }
  return check_end("Unexpected 'target_features' section size");
}

bool twasmfilereader::read_producers_section() {
  uint32_t field_count = 0;
  if (!read_count(field_count, 2)) return fail("Error reading the producers field count");
  std::string text;
  for (uint32_t i = 0; i < field_count; ++i) {
    uint32_t value_count = 0;
    // One buffer receives each string in turn. Only the fact that the strings can be read counts;
    // their content is not kept.
    if (!fields_.read_wasm_name(text) || !read_count(value_count, 2))
      return fail("Error reading a producers field");
    for (uint32_t k = 0; k < value_count; ++k)
      if (!fields_.read_wasm_name(text) || !fields_.read_wasm_name(text))
        return fail("Error reading a producers value");
  }
  return check_end("Unexpected 'producers' section size");
}

bool twasmfilereader::read_debug_section(const std::string& name, int32_t slot) {
  // The slot still holds -1 if no section of this name was met. Two sections of one name would
  // share one object section, and the second would replace the place of the first.
  if (debug_file_index_[slot] != -1) return fail("Duplicated debug section: " + name);
  debug_file_index_[slot] = file_section_index_;
  auto* section = static_cast<TWasmObjSection*>(
      data_->find_or_create_section(name, 1, {oso_Data, oso_debug}, false));
  // The name has been read, so the section begins at the contents behind it. Relocation offsets
  // for debug sections are used as they stand and thus count from here too.
  section->DataPos = static_cast<uint32_t>(position());
  section->Size = static_cast<uint32_t>(payload_end() - position());
  debug_sections_[slot] = section;
  return true;
}

// Reads a version and then a run of subsections, each with a type byte and a size. An unknown
// subsection type is a failure, not something to skip.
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
    // Narrows the bounded reader to the subsection, so that read_count and check_end inside it
    // measure against the subsection's end. The outer bounds are restored before the result is
    // looked at, as the loop condition uses them.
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
  // Finds only debug sections already met in the file. Slots still at -1 cannot match, because the
  // index is widened to 64 bits without a sign.
  for (int32_t slot = 0; slot < wasm_custom_debug_section_count; ++slot)
    if (debug_file_index_[slot] == int64_t{file_section_index}) return slot;
  return -1;
}

// Reads the entries and checks their indices against tables filled by earlier sections. Symbols
// are not made yet, as the sections they lie in do not exist at this point.
bool twasmfilereader::read_symbol_table() {
  if (!check_duplicate(symbol_table_met_, "The WASM_SYMBOL_TABLE subsection is duplicated"))
    return false;
  uint32_t count = 0;
  if (!read_count(count, 2))
    return fail("Error reading the symbol count from the WASM_SYMBOL_TABLE subsection of the "
                "'linking' section");
  // The count was checked against the bytes left.
  symbols_.reserve(count);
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
    const char* const kind_name = symbol_kind_name(entry.kind);
    switch (entry.kind) {
      case SYMTAB_FUNCTION:
      case SYMTAB_GLOBAL:
      case SYMTAB_EVENT:
      case SYMTAB_TABLE: {
        if (!fields_.read_uleb32(entry.index))
          return fail(std::string("Error reading the index of a ") + kind_name + " symbol");
        // The index is followed into its table when the symbol is made.
        if ((entry.kind == SYMTAB_FUNCTION && entry.index >= functions_.size()) ||
            (entry.kind == SYMTAB_GLOBAL && entry.index >= globals_.size()) ||
            (entry.kind == SYMTAB_EVENT && entry.index >= tags_.size()) ||
            (entry.kind == SYMTAB_TABLE && entry.index >= tables_.size()))
          return fail("Symbol index too high");
        // An undefined symbol without an explicit name has no name in the file. The name stays
        // empty here, and the symbol-making methods derive one from the import.
        if (!(entry.undefined() && !entry.explicit_name()) &&
            !fields_.read_wasm_name(entry.name))
          return fail(std::string("Error reading symbol name of a ") + kind_name + " symbol");
        break;
      }
      case SYMTAB_DATA:
        if (!fields_.read_wasm_name(entry.name))
          return fail("Error reading symbol name of a SYMTAB_DATA symbol");
        // An undefined data symbol consists of flags and name alone; segment, offset and size
        // follow only for a defined one. Reading them regardless would shift all later entries.
        if (!entry.undefined()) {
          if (!fields_.read_uleb32(entry.index))
            return fail("Error reading the data segment index of a SYMTAB_DATA symbol");
          // The count may come from the data count section alone. That the segments really are
          // there is settled by check_delivered before anything subscripts them.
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
          // Resolved at once, so the debug section has to stand before the "linking" section in
          // the file. A section symbol, by contrast, keeps its number until make_symbols.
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
  // Three bytes is the smallest entry: the length of an empty name, an alignment and flags of one
  // byte each.
  if (!read_count(count, 3))
    return fail("Error reading the segment count from the WASM_SEGMENT_INFO subsection of the "
                "'linking' section");
  // Entry i describes segment i, which works only with equal counts.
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
  // Type 6 is handled before the symbol table is consulted: its index names a signature, and
  // comparing it with the number of symbols would be meaningless.
  if (entry.type == 6) {
    if (entry.index >= input_.FuncTypes.size())
      return fail("Relocation index of R_WASM_TYPE_INDEX_LEB outside the bounds of the func "
                  "types, defined in the func section of the module");
    return true;
  }
  if (entry.index >= symbols_.size())
    return fail("Relocation index outside the bounds of the symbol table");
  // The switch makes sure the symbol is of the kind the relocation patches in. check_index_fields
  // and make_relocations build on this and use the target without testing its kind again for most
  // types.
  const tsymentry& target = symbols_[entry.index];
  switch (entry.type) {
    case 9:
      if (target.kind != SYMTAB_SECTION)
        return fail("R_WASM_SECTION_OFFSET_I32 must point to a SYMTAB_SECTION symbol");
      return true;
    case 7:
    case 13: {
      if (target.kind == SYMTAB_GLOBAL) return true;
      // With the threads switch on, a global index may also refer to a thread-local variable:
      // make_data_symbol gives each such variable a global of its own, to which make_relocations
      // adds a second relocation.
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
      // A thread-local variable has no address of its own, only an offset
      // within each thread's block, which the 32-bit form alone takes.
      if (entry.type != 5 && target.thread_local_())
        return fail("Relocation must point to a SYMTAB_DATA symbol without the WASM_SYM_TLS flag");
      return true;
  }
}

bool twasmfilereader::read_relocation_section() {
  // The target section must precede its relocation section, because its number is known only once
  // it has been read. The symbol table must do so too, or check_relocation_target finds no
  // symbols.
  uint32_t target = 0;
  if (!fields_.read_uleb32(target))
    return fail("Error reading the index of the target section of a relocation section");
  int32_t group = -1;
  if (int64_t{target} == code_file_index_) {
    group = reloc_group_code;
  } else if (int64_t{target} == data_file_index_) {
    group = reloc_group_data;
  } else {
    // Neither code nor data, so it can only be one of the debug sections; its slot k leads to
    // group 2 + k.
    const int32_t slot = debug_section_of_index(target);
    if (slot >= 0) group = 2 + slot;
  }
  if (group < 0) return fail("Relocation found for a custom section, that is not supported");
  if (relocs_read_[group]) return fail("Duplicated relocation section for section " +
                                       std::to_string(target));
  relocs_read_[group] = true;
  uint32_t count = 0;
  // An entry takes at least three bytes: type, offset and index.
  if (!read_count(count, 3))
    return fail("Error reading the relocation entries count from a relocation section");
  std::vector<trelocentry>& entries = relocs_[group];
  entries.clear();
  for (uint32_t i = 0; i < count; ++i) {
    trelocentry entry;
    if (!read_byte(entry.type)) return fail("Error reading the relocation type of a relocation entry");
    // Accepts types 0 to 10, 13 and 20. The type also decides whether an addend follows, so an
    // unknown one cannot be skipped over.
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

// Names each body after the function symbol that defines it, since the object section made from
// the body needs a name before any symbol is made.
bool twasmfilereader::name_code_bodies() {
  for (const tsymentry& entry : symbols_) {
    if (entry.kind != SYMTAB_FUNCTION || entry.undefined()) continue;
    const tfunction& function = functions_[entry.index];
    // An import has body_index -1, which must not reach the subscript below. make_function_symbol
    // relies on this test as well when it looks up the code section of a defined function.
    if (function.is_import)
      return fail("WASM_SYM_UNDEFINED not set on a SYMTAB_FUNCTION symbol, that is an import");
    // An entry with an explicit name is an additional name for the function. It does not name the
    // section and does not become its main symbol.
    if (entry.explicit_name()) continue;
    tcodebody& body = bodies_[static_cast<std::size_t>(function.body_index)];
    // The function "main" gets the section ".text.n_main". Should several such entries refer to
    // one body, the last one names it.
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
    // Smart linking drops sections that nothing refers to, and oso_keep exempts a section from
    // that. Exported functions retain it, as their users are outside the program.
    if (smart && !body.keep) options.exclude(oso_keep);
    auto* section =
        static_cast<TWasmObjSection*>(data_->find_or_create_section(body.name, 1, options, false));
    section->DataPos = body.file_position;
    section->Size = body.size;
    // Appended once per body in order, which keeps code_sections_[i] and bodies_[i] together.
    code_sections_.push_back(section);
  }
  return true;
}

void twasmfilereader::make_data_sections() {
  const bool smart = active_settings.global_switch_set.contains(cs_link_smart);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const tdatasegment& segment = segments_[i];
    // A file without segment info gives each segment a default entry, with the alignment exponent
    // 0 and thus 1 byte. If the info was present its count was checked, so each segment has its
    // own entry.
    const tsegmentinfo info = i < segment_infos_.size() ? segment_infos_[i] : tsegmentinfo{};
    TObjSectionOptions options{oso_Data, oso_load, oso_write, oso_keep};
    // Unlike code, data has no exported mark here, so with smart linking no data section retains
    // oso_keep.
    if (smart) options.exclude(oso_keep);
    // The exponent becomes a byte count: 4 gives 16. The highest exponent allowed, 30, still fits
    // a positive int32_t.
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
  // The one zero byte gives the section a size that matches the size 1 of the symbol placed in it.
  // The test leaves a section alone that an earlier entry already filled.
  if (section->Size == 0) section->write_zeros(1);
  return section;
}

bool twasmfilereader::make_function_symbol(tsymentry& entry) {
  const tfunction& function = functions_[entry.index];
  TWasmObjSymbol* symbol;
  if (entry.undefined()) {
    if (!function.is_import)
      return fail("WASM_SYM_UNDEFINED set on a SYMTAB_FUNCTION symbol, that is not an import");
    // With an explicit name the symbol is called as the table says; otherwise the name is built
    // from module and field, so other entries with that name share the symbol.
    if (!entry_symbol(entry.explicit_name() ? entry.name : import_symbol_name(function),
                      AT_FUNCTION, symbol))
      return false;
    symbol->bind = AB_EXTERNAL;
    symbol->objsection = nullptr;
    symbol->offset = 0;
    symbol->size = 0;
    // An explicit name says nothing about where the function is imported from, so module and field
    // are stored beside it. A derived name already contains them.
    if (entry.explicit_name()) {
      symbol->LinkingData->ImportModule = function.import_module;
      symbol->LinkingData->ImportName = function.import_name;
    }
  } else {
    if (!defined_symbol(entry.name, AT_FUNCTION, symbol)) return false;
    // A weak definition yields to a strong one; a local one is not entered
    // among the global names.
    symbol->bind = entry.weak() ? AB_WEAK_EXTERNAL : entry.local() ? AB_LOCAL : AB_GLOBAL;
    TWasmObjSection* section = code_sections_[static_cast<std::size_t>(function.body_index)];
    symbol->objsection = section;
    // The section's main symbol is the one it was named after. Additional names refer to the same
    // section but leave this alone.
    if (!entry.explicit_name()) section->MainFuncSymbol = symbol;
    symbol->offset = 0;
    symbol->size = section->Size;
  }
  symbol->typ = AT_FUNCTION;
  // The symbol gets its own copy of the signature, since read_object_file clears FuncTypes before
  // the next file is read.
  symbol->LinkingData->FuncType = std::make_unique<TWasmFuncType>(
      ctor_wasmfunctype_create_copy{}, *input_.FuncTypes[function.type_index]);
  symbol->LinkingData->IsExported = function.exported;
  symbol->LinkingData->ExportName = function.export_name;
  entry.symbol = symbol;
  return true;
}

// Entries of one name share one symbol.  One of another kind would change
// the kind under the relocations of the earlier entry, which the linker
// would then apply to a symbol they cannot patch (a tag's index taken from
// a variable): the file is refused as the writer refuses a name of two
// kinds in its own module.
bool twasmfilereader::entry_symbol(const std::string& name, TAsmsymtype typ,
                                   TWasmObjSymbol*& symbol) {
  symbol = static_cast<TWasmObjSymbol*>(data_->find_or_create_symbol(name));
  // AT_NONE is a symbol that has no kind yet, such as one just created. The callers set the kind
  // afterwards, so a later entry of the same name is compared with it.
  if (symbol->typ == AT_NONE || symbol->typ == typ) return true;
  emit_message_4args(msg_exec_symbol_kind_mismatch, name, wasm_symbol_kind_name(typ),
                     input_.InputFileName,
                     wasm_symbol_kind_text(symbol) + " in " + input_.InputFileName);
  return false;
}

bool twasmfilereader::defined_symbol(const std::string& name, TAsmsymtype typ,
                                     TWasmObjSymbol*& symbol) {
  if (!entry_symbol(name, typ, symbol)) return false;
  // A symbol has a section only after a definition. An earlier undefined entry leaves it null, so
  // a reference followed by its definition is accepted.
  if (symbol->objsection != nullptr) return fail("Symbol " + name + " is defined twice");
  return true;
}

// Makes the symbol of a variable, or of a place outside the object when the entry is undefined. A
// thread-local variable gets a second symbol, a global that stands for it.
bool twasmfilereader::make_data_symbol(tsymentry& entry) {
  TWasmObjSymbol* symbol = nullptr;
  const TAsmsymtype typ = entry.thread_local_() ? AT_TLS : AT_DATA;
  if (entry.undefined() ? !entry_symbol(entry.name, typ, symbol)
                        : !defined_symbol(entry.name, typ, symbol))
    return false;
  symbol->bind = entry.undefined() ? AB_EXTERNAL : entry.local() ? AB_LOCAL : AB_GLOBAL;
  symbol->typ = typ;
  if (entry.undefined()) {
    symbol->objsection = nullptr;
    symbol->offset = 0;
    symbol->size = 0;
  } else {
    // The index was checked against segment_count_, and check_delivered made sure that as many
    // segments exist. The offset counts from the start of that segment.
    symbol->objsection = data_sections_[entry.index];
    symbol->offset = entry.offset;
    symbol->size = entry.size;
  }
  if (entry.thread_local_()) {
    // The variable "x" gets the global "GOT.mem.x", a mutable i32. The two symbols point at each
    // other, and make_relocations follows TlsGlobalSym to place a second relocation against the
    // global.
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
    // Only the object that defines the variable gives the global a section. In the others the
    // global stays without one, like the undefined variable itself.
    if (!entry.undefined()) {
      TWasmObjSection* section = value_section(".wasm_globals.n_" + global_name);
      section->MainFuncSymbol = global;
      global->objsection = section;
    }
  }
  entry.symbol = symbol;
  return true;
}

bool twasmfilereader::make_global_symbol(tsymentry& entry) {
  const tglobal& global = globals_[entry.index];
  // The flag of the entry and the origin of the global have to agree both ways. Otherwise an
  // import would be given a section, or a definition of this object would be left to others.
  if (entry.undefined() && !global.is_import)
    return fail("WASM_SYM_UNDEFINED set on a SYMTAB_GLOBAL symbol, that is not an import");
  if (!entry.undefined() && global.is_import)
    return fail("WASM_SYM_UNDEFINED not set on a SYMTAB_GLOBAL symbol, that is an import");
  TWasmObjSymbol* symbol;
  if (entry.undefined()) {
    if (!entry_symbol(entry.explicit_name() ? entry.name : import_symbol_name(global),
                      AT_WASM_GLOBAL, symbol))
      return false;
    symbol->bind = AB_EXTERNAL;
    symbol->objsection = nullptr;
    if (entry.explicit_name()) {
      symbol->LinkingData->ImportModule = global.import_module;
      symbol->LinkingData->ImportName = global.import_name;
    }
  } else {
    if (!defined_symbol(entry.name, AT_WASM_GLOBAL, symbol)) return false;
    symbol->bind = AB_GLOBAL;
    TWasmObjSection* section = value_section(".wasm_globals.n_" + entry.name);
    // make_symbols later demands that each defined global's section has a main symbol, so at least
    // one entry without an explicit name must define it.
    if (!entry.explicit_name()) section->MainFuncSymbol = symbol;
    symbol->objsection = section;
    // Taken over for defined globals only; an imported one has no initializer in this file.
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
    if (!entry_symbol(entry.explicit_name() ? entry.name : import_symbol_name(tag),
                      AT_WASM_EXCEPTION_TAG, symbol))
      return false;
    symbol->bind = AB_EXTERNAL;
    symbol->objsection = nullptr;
    if (entry.explicit_name()) {
      symbol->LinkingData->ImportModule = tag.import_module;
      symbol->LinkingData->ImportName = tag.import_name;
    }
  } else {
    if (!defined_symbol(entry.name, AT_WASM_EXCEPTION_TAG, symbol)) return false;
    // Weak is asked first and so takes precedence over local when both flags are set, as for
    // functions.
    symbol->bind = entry.weak() ? AB_WEAK_EXTERNAL : entry.local() ? AB_LOCAL : AB_GLOBAL;
    TWasmObjSection* section = value_section(".wasm_tags.n_" + entry.name);
    if (!entry.explicit_name()) section->MainFuncSymbol = symbol;
    symbol->objsection = section;
  }
  symbol->typ = AT_WASM_EXCEPTION_TAG;
  symbol->offset = 0;
  symbol->size = 1;
  // The signature describes what the exception carries. As with functions the symbol holds its own
  // copy.
  symbol->LinkingData->FuncType = std::make_unique<TWasmFuncType>(
      ctor_wasmfunctype_create_copy{}, *input_.FuncTypes[tag.type_index]);
  symbol->LinkingData->IsExported = tag.exported;
  symbol->LinkingData->ExportName = tag.export_name;
  entry.symbol = symbol;
  return true;
}

// Turns the entries into symbols in file order and leaves the result in each entry, where
// make_relocations finds it by position. The code and data sections must exist already, as defined
// symbols point to them.
bool twasmfilereader::make_symbols() {
  for (tsymentry& entry : symbols_) {
    switch (entry.kind) {
      case SYMTAB_FUNCTION:
        if (!make_function_symbol(entry)) return false;
        break;
      case SYMTAB_DATA:
        if (!make_data_symbol(entry)) return false;
        break;
      case SYMTAB_GLOBAL:
        if (!make_global_symbol(entry)) return false;
        break;
      case SYMTAB_EVENT:
        if (!make_tag_symbol(entry)) return false;
        break;
      case SYMTAB_SECTION: {
        const int32_t slot = debug_section_of_index(entry.target_section);
        // Checked only here because the entry kept the raw section number. Only debug sections can
        // be the target, as no other custom section gets an object section.
        if (slot < 0) return fail("SYMTAB_SECTION entry points to an unsupported section");
        entry.section = debug_sections_[slot];
        break;
      }
      case SYMTAB_TABLE:
        // Nothing to make: a relocation against a table is placed without a symbol, and its target
        // was checked when it was read.
        break;
      default: {  // SYMTAB_ZEK_CUSTOM
        // A place in debug information is no variable of a thread.
        if (entry.thread_local_())
          return fail("WASM_SYM_TLS set on a SYMTAB_ZEK_CUSTOM symbol");
        TWasmObjSymbol* symbol = nullptr;
        if (entry.undefined() ? !entry_symbol(entry.name, AT_DATA, symbol)
                              : !defined_symbol(entry.name, AT_DATA, symbol))
          return false;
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
  // A global or tag defined under an explicit name only leaves its section
  // without the main symbol that the linker numbers it by.
  for (const tsymentry& entry : symbols_) {
    // A separate pass, since the entry that provides the main symbol may come after one with an
    // explicit name. Imports have no section and are left out.
    if ((entry.kind != SYMTAB_GLOBAL && entry.kind != SYMTAB_EVENT) || entry.undefined() ||
        entry.symbol == nullptr)
      continue;
    const auto* section = static_cast<const TWasmObjSection*>(entry.symbol->objsection);
    if (section != nullptr && section->MainFuncSymbol == nullptr)
      return fail(std::string(entry.kind == SYMTAB_GLOBAL ? "Global " : "Tag ") + entry.name +
                  " does not have a main symbol defined in the symbol table");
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
  // The subtraction cannot go below zero, because the body found starts at or before the offset.
  // An offset in the gap between bodies, where the next body's size field lies, is refused: with a
  // body at 1 of size 5, offset 5 is inside and 6 is not.
  if (offset - body.payload_offset >= body.size) return -1;
  return static_cast<int32_t>(after - 1 - bodies_.begin());
}

int32_t twasmfilereader::find_data_segment(uint32_t offset) const {
  auto after = std::upper_bound(
      segments_.begin(), segments_.end(), offset,
      [](uint32_t value, const tdatasegment& segment) { return value < segment.payload_offset; });
  if (after == segments_.begin()) return -1;
  const tdatasegment& segment = *(after - 1);
  // An empty segment contains no offset at all, since any difference is at least its length of 0.
  if (offset - segment.payload_offset >= segment.length) return -1;
  return static_cast<int32_t>(after - 1 - segments_.begin());
}

// Turns each entry into a relocation of the section it patches, with the offset made relative to
// that section. Symbols and sections must be complete by now, as the new objects point to them.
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
        // From payload to body: an offset of 47 with a body at 40 becomes 7 in that body's
        // section.
        data_offset = entry.offset - bodies_[static_cast<std::size_t>(body)].payload_offset;
        field_error = "Relocated field exceeds the bounds of its code segment";
      } else if (group == reloc_group_data) {
        const int32_t segment = find_data_segment(entry.offset);
        if (segment < 0) return fail("Relocation offset not found in data segment");
        section = data_sections_[static_cast<std::size_t>(segment)];
        data_offset = entry.offset - segments_[static_cast<std::size_t>(segment)].payload_offset;
        field_error = "Relocated field exceeds the bounds of its data segment";
      } else {
        // Not null, because a debug group receives entries only after its section was met, which
        // is when the section was made.
        section = debug_sections_[group - 2];
        field_error = "Relocated field exceeds the bounds of its debug section";
      }
      // The linker patches the whole field in place: it has to lie inside.
      if (uint64_t{data_offset} + relocated_field_size(entry.type) > section->Size)
        return fail(field_error);

      // For type 6 the index is a signature, so no symbol is looked up. The other types passed the
      // bound of symbols_ in check_relocation_target.
      const tsymentry* target = entry.type == 6 ? nullptr : &symbols_[entry.index];
      TWasmObjSymbol* symbol = target != nullptr ? target->symbol : nullptr;
      // Makes a relocation at the current offset, hands it to the section's list and returns it,
      // so that the caller can still set an addend or a flag.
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
          // Shares its kind with type 4. The symbol tells the two apart: type 1 was let through
          // only for functions and type 4 only for data.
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
        // Type 7 is the LEB128 form and 13 the plain 32-bit form of a global index. For a
        // thread-local variable both relocations lie at the same offset, one against the variable
        // and one against its global.
        case 13: {
          const TObjRelocationType type = entry.type == 7 ? RELOC_GLOBAL_INDEX_LEB : RELOC_ABSOLUTE;
          add(type, symbol);
          if (target->kind == SYMTAB_DATA && symbol->TlsGlobalSym != nullptr)
            add(type, symbol->TlsGlobalSym);
          break;
        }
        case 8: {
          TWasmObjRelocation* reloc = add(RELOC_ABSOLUTE, symbol);
          // Types 2 and 8 both become RELOC_ABSOLUTE against a function. This flag is what marks
          // the second as an offset of the function's code.
          reloc->IsFunctionOffsetI32 = true;
          reloc->Addend = entry.addend;
          break;
        }
        case 9: {
          // Refers to a section instead of a symbol, because the target is a SYMTAB_SECTION entry,
          // whose symbol is null.
          auto* reloc = new TWasmObjRelocation(TObjRelocation::for_section{}, data_offset,
                                               target->section, RELOC_ABSOLUTE);
          reloc->Addend = entry.addend;
          section->Relocations->append(reloc);
          break;
        }
        case 20:
          // Carries no target: only the indirect function table passed check_relocation_target, so
          // there is just one table it can mean.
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

// Looks at the first eight bytes only, which an object and a linked module have in common. It does
// not move the position back, while read_header expects to read the same bytes from the start.
bool TWasmObjInput::accepts_object_file(tobjectreader* reader) {
  uint8_t bytes[4];
  if (!reader->read_bytes(bytes, 4) || !std::equal(bytes, bytes + 4, wasm_magic)) return false;
  return reader->read_bytes(bytes, 4) && std::equal(bytes, bytes + 4, wasm_version);
}

const TWasmModuleLayout::tsection* TWasmModuleLayout::section(uint8_t id) const {
  for (const tsection& entry : sections)
    if (entry.id == id && id != wsiCustom) return &entry;
  return nullptr;
}

bool read_wasm_module_layout(tobjectreader* reader, TWasmModuleLayout& layout,
                             std::string& reason) {
  // A temporary input that supplies the reader and the list of signatures. read_module moves the
  // signatures into the layout before this object goes away.
  TWasmObjInput input;
  input.Reader = reader;
  input.InputFileName = reader->source_file_name();
  // Emptied first because fail keeps an existing text: anything left from an earlier call would
  // hide the new reason.
  reason.clear();
  twasmfilereader file(input, layout, reason);
  return file.read_module();
}

bool TWasmObjInput::read_object_file(tobjectreader* reader, TObjData*& data) {
  Reader = reader;
  InputFileName = reader->source_file_name();
  // Created before reading and stored in the caller's reference, so data is set even when the read
  // fails and false is returned.
  data = ObjDataClass->create(ctor_objdata_create{}, InputFileName);
  // Type indices count from 0 in each file, so signatures of a previous file must not remain in
  // front.
  FuncTypes.clear();
  twasmfilereader file(*this, static_cast<TWasmObjData*>(data));
  return file.read();
}

// ---------------------------------------------------------------------------
// The frame of an object file

bool wasm_object_file_whole(const std::string& file_name) {
  int handle;
  do {
    // An open interrupted by a signal is repeated; other errors count as "not whole".
    handle = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  // Closes the handle on each of the returns below.
  struct closer {
    int handle;
    ~closer() { ::close(handle); }
  } close_at_end{handle};
  struct stat status;
  // Only a regular file has a size and positions that pread can use as they are needed here.
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  // Reads up to count bytes at a position; how many were read.
  auto read_at = [handle](uint8_t* bytes, std::size_t count, uint64_t position) {
    std::size_t total = 0;
    // pread may deliver less than asked for, so the rest is requested again. The end of the file
    // or an error stops the loop, and the shorter total tells the caller.
    while (total < count) {
      const ssize_t n = ::pread(handle, bytes + total, count - total,
                                static_cast<off_t>(position + total));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  };
  uint8_t header[8];
  if (size < sizeof header || read_at(header, sizeof header, 0) != sizeof header ||
      !std::equal(wasm_magic, wasm_magic + 4, header) ||
      !std::equal(wasm_version, wasm_version + 4, header + 4))
    return false;
  // A file that consists of the header alone has no sections; the loop does not run and the file
  // counts as whole.
  uint64_t position = sizeof header;
  while (position < size) {
    // The id byte and a size of at most 5 LEB128 bytes.
    uint8_t head[6];
    // Near the end of the file fewer than six bytes may come back. That is no fault in itself: an
    // empty last section takes only two, its id and a size of 0.
    const std::size_t got = read_at(head, sizeof head, position);
    if (got < 2) return false;
    uint64_t section_size = 0;
    std::size_t i = 1;
    for (int shift = 0;; shift += 7) {
      // Ends the loop for a size that is cut off by the end of the file, and also for one longer
      // than five bytes, since head has no more than six. The shift thus stays at 28 or less.
      if (i >= got) return false;
      const uint8_t byte = head[i++];
      section_size |= uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) break;
    }
    // Five bytes can encode up to 35 bits, so a value beyond 32 bits is possible and is refused
    // here.
    if (section_size > UINT32_MAX) return false;
    // i counts the id and the size bytes. A section at 8 with the single size byte 05 has i = 2,
    // so the next header is expected at 8 + 2 + 5 = 15.
    position += i + section_size;
  }
  // A last section whose stated size reaches past the file leaves position larger than size, which
  // is how a shortened file shows.
  return position == size;
}
