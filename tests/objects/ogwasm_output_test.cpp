// The WebAssembly object-file writer over small modules that the test
// assembler builds: section order and indices, imports, the symbol table
// and its flags, data segments, in-place resolution, relocation entries,
// exports, threads, debug sections and a missing index.

#include "objects/ogwasm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "objects/aginternal.h"
#include "tests/objects/wasm_test_lists.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace fs = std::filesystem;

namespace {

using tbytes = std::vector<uint8_t>;

// A reader of the module bytes.
struct tcursor {
  // A reference, not a copy: the vector has to outlive the cursor. The tests bind it to the
  // payload of a section held in their local list of sections, which lives to the end of the test.
  const tbytes& bytes;
  // May pass end: name() and take() add the full length even when they cut what they return, so
  // done() compares with >= rather than ==.
  std::size_t at = 0;
  std::size_t end;
  // The default upper bound is clamped to the vector's size, so leaving it out means reading to
  // the last byte. A start beyond a short or empty vector makes done() true at once.
  explicit tcursor(const tbytes& b, std::size_t from = 0, std::size_t to = SIZE_MAX)
      : bytes(b), at(from), end(std::min(to, b.size())) {}
  bool done() const { return at >= end; }
  // At the end this yields 0 without moving. As 0 has no continuation bit, a number cut off by the
  // end stops there instead of looping.
  uint8_t byte() { return at < end ? bytes[at++] : 0; }
  // Unsigned LEB128: seven bits a byte, the lowest group first, the top bit set while more follow.
  // Padding does no harm: 91 80 80 80 00 gives 0x11 and four groups of zero, so 17.
  uint64_t uleb() {
    uint64_t value = 0;
    int shift = 0;
    uint8_t b;
    do {
      b = byte();
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      shift += 7;
    } while ((b & 0x80) != 0 && !done());
    return value;
  }
  // Signed LEB128, gathered as in uleb() and then sign-extended from bit 6 of the last byte. A
  // single 7F gives 127 with shift 7; or-ing in -128 makes it -1.
  int64_t sleb() {
    int64_t value = 0;
    int shift = 0;
    uint8_t b;
    do {
      b = byte();
      value |= static_cast<int64_t>(b & 0x7F) << shift;
      shift += 7;
    } while ((b & 0x80) != 0 && !done());
    // A ten-byte number brings shift to 70 and has already filled all 64 bits; shifting by 64 or
    // more would be undefined, hence the bound.
    if (shift < 64 && (b & 0x40) != 0) value |= -(int64_t{1} << shift);
    return value;
  }
  // A length in LEB128, then that many bytes. Needs at to be no further than end on entry; a
  // length that reaches beyond end gives a shortened text and leaves the cursor done.
  std::string name() {
    const auto length = static_cast<std::size_t>(uleb());
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + length, end)));
    at += length;
    return text;
  }
  tbytes take(std::size_t count) {
    tbytes result(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + count, end)));
    at += count;
    return result;
  }
};

struct tsection {
  // The standard section number; 0 marks a custom section, which is told apart by its name
  // instead.
  uint8_t id;
  std::string name;  // of a custom section
  tbytes payload;    // after the name of a custom section
  std::size_t payload_start;  // in the file
};

// Splits a module into its sections, in file order. The position in the result matters: relocation
// sections and section symbols name their target by this number, counted from 0 with custom
// sections included. An empty file gives an empty list.
std::vector<tsection> parse_module(const tbytes& file) {
  std::vector<tsection> sections;
  // The magic number and the version take the first eight bytes and are not examined here.
  tcursor c(file, 8);
  while (!c.done()) {
    tsection s{};
    s.id = c.byte();
    const auto size = static_cast<std::size_t>(c.uleb());
    // The size of a custom section covers its name too, so the end is fixed before the name is
    // read. With size 10 and the name "abc" (four bytes with its length), six bytes of payload
    // remain.
    const std::size_t end = c.at + size;
    if (s.id == 0) s.name = c.name();
    s.payload_start = c.at;
    s.payload = c.take(end - c.at);
    sections.push_back(s);
  }
  return sections;
}

std::string section_label(const tsection& s) {
  // Indexed by section id, so an id must be at most 13. This is the order of the ids, not of the
  // file: DataCount has id 12 but stands before Code (10) in a module.
  static const char* const names[] = {"custom", "Type", "Import", "Function", "Table",
                                      "Memory", "Global", "Export", "Start", "Element",
                                      "Code", "Data", "DataCount", "Tag"};
  return s.id == 0 ? s.name : names[s.id];
}

std::vector<std::string> labels(const std::vector<tsection>& sections) {
  std::vector<std::string> result;
  for (const tsection& s : sections) result.push_back(section_label(s));
  return result;
}

// The first section with that label, or null. The pointer goes into the caller's vector, which
// therefore has to be kept in a variable and left unchanged while the pointer is in use.
const tsection* find(const std::vector<tsection>& sections, const std::string& label) {
  for (const tsection& s : sections)
    if (section_label(s) == label) return &s;
  return nullptr;
}

struct tsymentry {
  uint8_t kind;
  uint32_t flags;
  std::string name;
  // For an undefined data symbol index, offset and size are not in the file and stay 0.
  uint64_t index = 0;  // function, global, tag, section; segment of data
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Decodes the symbol table out of the "linking" section, keeping the order of the entries, since
// relocations refer to a symbol by its position. Without a "linking" section the result is empty.
std::vector<tsymentry> symbol_table(const std::vector<tsection>& sections) {
  std::vector<tsymentry> result;
  const tsection* linking = find(sections, "linking");
  if (linking == nullptr) return result;
  tcursor c(linking->payload);
  c.uleb();  // version
  while (!c.done()) {
    const uint8_t code = c.byte();
    const auto size = static_cast<std::size_t>(c.uleb());
    const std::size_t end = c.at + size;
    // Subsection 8 is the symbol table. Others are skipped by their size, so their contents need
    // not be understood.
    if (code != 8) {
      c.at = end;
      continue;
    }
    const uint64_t count = c.uleb();
    for (uint64_t i = 0; i < count; ++i) {
      tsymentry e{};
      e.kind = c.byte();
      e.flags = static_cast<uint32_t>(c.uleb());
      // Flag 0x10 is "undefined". It decides which fields follow, so a wrong reading here would
      // put the cursor out of step for the rest of the table.
      const bool undefined = (e.flags & 0x10) != 0;
      switch (e.kind) {
        case 0:
        case 2:
        case 4:
          e.index = c.uleb();
          // An undefined function, global or tag normally takes its name from its import and
          // stores none here; flag 0x40 says that an explicit name follows nonetheless. Entries
          // without one keep an empty name.
          if (!undefined || (e.flags & 0x40) != 0) e.name = c.name();
          break;
        // Data symbols have their name first, defined or not; the place in a segment follows just
        // for defined ones.
        case 1:
          e.name = c.name();
          if (!undefined) {
            e.index = c.uleb();
            e.offset = c.uleb();
            e.size = c.uleb();
          }
          break;
        // A section symbol has no name, just the number of its section in the file.
        case 3:
          e.index = c.uleb();
          break;
        // Above the highest kind, 5, that the debug section test accepts. Its fields are read all
        // the same so that the entries after it decode properly and that test can report this one
        // by name.
        case 6:
          e.name = c.name();
          e.index = c.uleb();
          e.offset = c.uleb();
          e.size = c.uleb();
          break;
      }
      result.push_back(e);
    }
  }
  return result;
}

// The first entry of that name, whatever its kind, or null. Subtracting table.data() from the
// result gives the symbol's number as relocations use it. An empty name finds the first entry
// stored without one.
const tsymentry* symbol_named(const std::vector<tsymentry>& table, const std::string& name) {
  for (const tsymentry& e : table)
    if (e.name == name) return &e;
  return nullptr;
}

struct trelocentry {
  uint8_t type;
  // Counted from the start of the target section's payload, not from the start of the file.
  uint64_t offset;
  uint64_t index;
  int64_t addend = 0;
};

// The target section index, then the entries.
std::pair<uint64_t, std::vector<trelocentry>> reloc_entries(const tsection& section) {
  tcursor c(section.payload);
  const uint64_t target = c.uleb();
  const uint64_t count = c.uleb();
  std::vector<trelocentry> result;
  for (uint64_t i = 0; i < count; ++i) {
    trelocentry e{};
    e.type = c.byte();
    e.offset = c.uleb();
    e.index = c.uleb();
    // Types 3, 4 and 5 (memory addresses), 8 (offset in a function) and 9 (offset in a section)
    // carry an addend. Index relocations such as 0, 2, 7 and 10 do not, and reading one there
    // would swallow the next entry's type.
    if (e.type == 3 || e.type == 4 || e.type == 5 || e.type == 8 || e.type == 9) e.addend = c.sleb();
    result.push_back(e);
  }
  return {target, result};
}

// Sets up a wasm32 target with section-wise smart linking, fresh assembler data, message capture
// and a temporary folder for each test. Tests fill the lists, call assemble_and_write() and decode
// the bytes with the readers above. The order of the members matters: the target globals are dealt
// with before asm_data_ is created, and saved_data_ after it, because it takes its pointer.
// Destruction runs the other way round.
class WasmObjOutputTest : public ::testing::Test {
protected:
  WasmObjOutputTest()
      : saved_system_(target_info.system, system_wasm32_wasip1),
        saved_short_name_(target_info.short_name, "Wasip1"),
        saved_flags_(target_info.flags, tsystemflagset{tf_smartlink_sections}),
        saved_asm_flags_(target_asm.flags, tasmflagset{af_smartlink_sections}),
        saved_cpu_name_(target_cpu_name, "wasm32"),
        saved_switches_(active_settings.target_switch_set),
        saved_data_(current_asm_data, asm_data_.get()),
        capture_(true) {
    // Threads change the imports, the symbol flags and the feature list, so they start out off
    // whatever the host settings were; the thread test turns them on itself.
    active_settings.target_switch_set.exclude(ts_wasm_threads);
    // mkdtemp() writes the chosen name over the six X's, so it needs a modifiable buffer, and
    // root_ can be set only after the call.
    std::string pattern = (fs::temp_directory_path() / "ogwasm_test_XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  ~WasmObjOutputTest() override {
    // The overload with an error code does not throw when removal fails, as an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::unique_ptr<TWasmObjData> new_data() {
    // The cast is right as long as wasm_obj_data_class creates a TWasmObjData.
    return std::unique_ptr<TWasmObjData>(static_cast<TWasmObjData*>(
        wasm_obj_data_class.create(ctor_objdata_create{}, std::string("test.o"))));
  }

  // Writes the test module's lists (the current assembler data's) through
  // the WebAssembly internal assembler; answers the file's bytes (empty
  // when no file was left).
  tbytes assemble_and_write(const std::vector<TAsmList*>&, TAsmList* = nullptr,
                            const std::string& file = "test.o") {
    // The list parameters have no names and select nothing; they just show at the call what the
    // module is made of. To leave something out, its list must be emptied first, as the export
    // test does with exports().
    std::unique_ptr<TAssembler> assembler(
        wasm_assembler_class.create(ctor_assembler_create{}, &target_asm, false));
    const std::string path = (root_ / file).string();
    assembler->object_file_name = path;
    assembler->produce_object_file();
    return read_file_bytes(path);
  }

  TAsmList& list() { return asm_data_->list(al_procedures); }
  TAsmList& exports() { return asm_data_->list(al_exports); }
  // A new object at each call, yet equal signatures share one entry of the Type section: the first
  // test expects type 0 for its import and for both of its functions.
  TWasmFuncType* void_type() { return new TWasmFuncType({}, {}); }

  tsavedglobal<tsystem> saved_system_;
  tsavedglobal<std::string> saved_short_name_;
  tsavedglobal<tsystemflagset> saved_flags_;
  tsavedglobal<tasmflagset> saved_asm_flags_;
  tsavedglobal<std::string> saved_cpu_name_;
  tsavedglobal<ttargetswitches> saved_switches_;
  // Created after the saved target settings above have been initialised, and before saved_data_
  // asks for its address.
  std::unique_ptr<TAsmData> asm_data_{asm_data_class->create(ctor_asmdata_create{}, "test")};
  tsavedglobal<TAsmData*> saved_data_;
  tmessagecapture capture_;
  std::unique_ptr<TWasmObjData> data_;
  fs::path root_;
};

TEST_F(WasmObjOutputTest, ObjectWithoutDataHoldsTheFixedSectionsAndResolvesLocalCalls) {
  TAsmSymbol* imported = add_test_import(list(), *asm_data_, "ext", void_type());
  // Declared before its definition is added so that the caller's code below has a symbol to refer
  // to.
  TAsmSymbol* callee = asm_data_->declare_symbol("callee", AB_GLOBAL, AT_FUNCTION, nullptr);
  add_test_function(list(), *asm_data_, "callee", void_type(), {}, {new ttestcode({0x0B})});
  add_test_function(list(), *asm_data_, "caller", void_type(), {wbt_i32},
                    {new ttestcode({0x10}, RELOC_FUNCTION_INDEX_LEB, imported, 0),
                     new ttestcode({0x10}, RELOC_FUNCTION_INDEX_LEB, callee, 0),
                     new ttestcode({0x0B})});
  const tbytes file = assemble_and_write({&list()});
  ASSERT_FALSE(file.empty());
  // Checked here because parse_module() steps over these eight bytes: "\0asm" and version 1.
  EXPECT_EQ(tbytes(file.begin(), file.begin() + 8),
            (tbytes{0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}));
  const std::vector<tsection> sections = parse_module(file);
  EXPECT_EQ(labels(sections),
            (std::vector<std::string>{"Type", "Import", "Function", "Code", "linking",
                                      "reloc.CODE", "producers", "target_features"}));

  // Imports: the memory, the function, the table.
  tcursor imports(find(sections, "Import")->payload);
  EXPECT_EQ(imports.uleb(), 3u);
  EXPECT_EQ(imports.name(), "env");
  EXPECT_EQ(imports.name(), "__linear_memory");
  // Kind 2 (memory), limits without a maximum, at least one page.
  EXPECT_EQ(imports.take(3), (tbytes{0x02, 0x00, 0x01}));
  EXPECT_EQ(imports.name(), "env");
  EXPECT_EQ(imports.name(), "ext");
  EXPECT_EQ(imports.take(2), (tbytes{0x00, 0x00}));
  EXPECT_EQ(imports.name(), "env");
  EXPECT_EQ(imports.name(), "__indirect_function_table");
  // Kind 1 (table) of funcref (70), no maximum, at least one element.
  EXPECT_EQ(imports.take(4), (tbytes{0x01, 0x70, 0x00, 0x01}));
  EXPECT_TRUE(imports.done());

  // Functions after the import: callee 1, caller 2; caller's body is its
  // locals, then the two calls with their final indices.
  EXPECT_EQ(find(sections, "Function")->payload, (tbytes{0x02, 0x00, 0x00}));
  const tsection& code = *find(sections, "Code");
  tcursor bodies(code.payload);
  EXPECT_EQ(bodies.uleb(), 2u);
  EXPECT_EQ(bodies.uleb(), 2u);
  EXPECT_EQ(bodies.take(2), (tbytes{0x00, 0x0B}));
  EXPECT_EQ(bodies.uleb(), 16u);
  const std::size_t caller_body = bodies.at;
  // One group of one i32 local (01 01 7F), two calls of six bytes, and the end: 3 + 6 + 6 + 1 =
  // 16. The indices are padded to five bytes, 80 80 80 80 00 for the import 0 and 81 80 80 80 00
  // for callee 1, which leaves room for a linker to put in another index without moving code.
  EXPECT_EQ(bodies.take(16), (tbytes{0x01, 0x01, 0x7F, 0x10, 0x80, 0x80, 0x80, 0x80, 0x00, 0x10,
                                     0x81, 0x80, 0x80, 0x80, 0x00, 0x0B}));

  // Both calls keep their relocation entries, at their offsets in the
  // Code payload; Code is file section 3.
  auto [target, entries] = reloc_entries(*find(sections, "reloc.CODE"));
  EXPECT_EQ(target, 3u);
  ASSERT_EQ(entries.size(), 2u);
  const std::vector<tsymentry> table = symbol_table(sections);
  EXPECT_EQ(entries[0].type, 0);
  // Three bytes of locals and the call's opcode come before the first index field; the second lies
  // one six-byte call further on, at 10.
  EXPECT_EQ(entries[0].offset, caller_body + 4);
  EXPECT_EQ(entries[1].type, 0);
  EXPECT_EQ(entries[1].offset, caller_body + 10);
  // The index of a relocation is a position in the symbol table, not a function index.
  EXPECT_EQ(entries[1].index, static_cast<uint64_t>(symbol_named(table, "callee") - table.data()));

  // The import without module: undefined, no name; the defined functions
  // with their names and indices.
  ASSERT_EQ(table.size(), 3u);
  const tsymentry* import_entry = symbol_named(table, "");
  ASSERT_NE(import_entry, nullptr);
  EXPECT_EQ(import_entry->kind, 0);
  EXPECT_EQ(import_entry->flags, 0x10u);
  EXPECT_EQ(import_entry->index, 0u);
  EXPECT_EQ(entries[0].index, static_cast<uint64_t>(import_entry - table.data()));
  EXPECT_EQ(symbol_named(table, "callee")->index, 1u);
  EXPECT_EQ(symbol_named(table, "caller")->index, 2u);
  EXPECT_EQ(symbol_named(table, "caller")->flags, 0x00u);

  // The producers and the features.
  tcursor producers(find(sections, "producers")->payload);
  EXPECT_EQ(producers.uleb(), 2u);
  EXPECT_EQ(producers.name(), "language");
  EXPECT_EQ(producers.uleb(), 1u);
  EXPECT_EQ(producers.name(), "Pascal");
  EXPECT_EQ(producers.name(), "");
  EXPECT_EQ(producers.name(), "processed-by");
  EXPECT_EQ(producers.uleb(), 1u);
  EXPECT_EQ(producers.name(), "Velmar Compiler (ZEK)");
  EXPECT_EQ(producers.name(), "3.3.1 [2026/10/15] for wasm32 - Wasip1");
  tcursor features(find(sections, "target_features")->payload);
  EXPECT_EQ(features.uleb(), 3u);
  // 2B is the character '+', the prefix for a feature that the object uses.
  EXPECT_EQ(features.byte(), 0x2B);
  EXPECT_EQ(features.name(), "bulk-memory");
  EXPECT_TRUE(capture_.messages.empty());
}

TEST_F(WasmObjOutputTest, DataSegmentsFollowEachOtherAndAddressesAreResolved) {
  // Sixteen bytes fill the first segment exactly, so the second block starts at 16 without a gap
  // and the resolved addresses below differ from 0.
  add_test_data(list(), *asm_data_, sec_data, "first", std::string(16, 'a'));
  TAsmSymbol* second = add_test_data(list(), *asm_data_, sec_data, "second", "bbbb");
  // A pointer to the second block, 8 bytes with the padding to 8.
  TAsmSymbol* holder = asm_data_->declare_symbol("holder", AB_GLOBAL, AT_DATA, nullptr);
  list().append_item(new tai_section(sec_rodata_norel, "holder", 0, secorder_default));
  list().append_item(tai_symbol::create_with_global_bind(holder, 0));
  list().append_item(tai_const::create_symbol_address_plus(second, 2));
  list().append_item(new tai_symbol_end(holder));
  add_test_function(list(), *asm_data_, "f", void_type(), {},
                    {new ttestcode({0x41}, RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, second, 1,
                                   {0x1A, 0x0B})});
  const tbytes file = assemble_and_write({&list()});
  const std::vector<tsection> sections = parse_module(file);
  EXPECT_EQ(labels(sections),
            (std::vector<std::string>{"Type", "Import", "Function", "DataCount", "Code", "Data",
                                      "linking", "reloc.CODE", "reloc.DATA", "producers",
                                      "target_features"}));
  EXPECT_EQ(find(sections, "DataCount")->payload, (tbytes{0x03}));
  // Segments at 0, 16 and 32 (the second block padded to its alignment of
  // 16, the pointer's to 4).
  tcursor data(find(sections, "Data")->payload);
  EXPECT_EQ(data.uleb(), 3u);
  // A segment's header: 00 for an active segment in memory 0, the address as i32.const 0 and end,
  // then the length 16.
  EXPECT_EQ(data.take(5), (tbytes{0x00, 0x41, 0x00, 0x0B, 0x10}));
  EXPECT_EQ(data.take(16), tbytes(16, 'a'));
  EXPECT_EQ(data.take(5), (tbytes{0x00, 0x41, 0x10, 0x0B, 0x10}));
  EXPECT_EQ(data.take(16), (tbytes{'b', 'b', 'b', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(data.take(5), (tbytes{0x00, 0x41, 0x20, 0x0B, 0x04}));
  const std::size_t pointer_at = data.at;
  // The pointer holds second's address plus 2 already.
  EXPECT_EQ(data.take(4), (tbytes{0x12, 0x00, 0x00, 0x00}));
  // So does the constant in the code.
  const tsection& code = *find(sections, "Code");
  tcursor body(code.payload);
  body.uleb();
  body.uleb();
  // No locals, then i32.const with the address 16 + 1 = 17, padded to five bytes (91 80 80 80 00),
  // then drop and end.
  EXPECT_EQ(body.take(9), (tbytes{0x00, 0x41, 0x91, 0x80, 0x80, 0x80, 0x00, 0x1A, 0x0B}));

  const std::vector<tsymentry> table = symbol_table(sections);
  const tsymentry* second_entry = symbol_named(table, "second");
  ASSERT_NE(second_entry, nullptr);
  EXPECT_EQ(second_entry->kind, 1);
  EXPECT_EQ(second_entry->index, 1u);  // segment
  EXPECT_EQ(second_entry->offset, 0u);
  // The symbol's own size; the twelve bytes of padding belong to the segment but not to the
  // symbol.
  EXPECT_EQ(second_entry->size, 4u);
  auto [data_target, data_entries] = reloc_entries(*find(sections, "reloc.DATA"));
  // Counting from 0: Type, Import, Function, DataCount, Code (4), Data (5).
  EXPECT_EQ(data_target, 5u);
  ASSERT_EQ(data_entries.size(), 1u);
  EXPECT_EQ(data_entries[0].type, 5);
  EXPECT_EQ(data_entries[0].offset, pointer_at);
  // The addend stays in the entry although the field already includes it, so the final address can
  // be worked out afresh from the symbol.
  EXPECT_EQ(data_entries[0].addend, 2);
  auto [code_target, code_entries] = reloc_entries(*find(sections, "reloc.CODE"));
  EXPECT_EQ(code_target, 4u);
  ASSERT_EQ(code_entries.size(), 1u);
  EXPECT_EQ(code_entries[0].type, 4);
  EXPECT_EQ(code_entries[0].addend, 1);

  // The segment information: names, alignments as powers of two, flags.
  tcursor linking(find(sections, "linking")->payload);
  linking.uleb();
  // Looks at the subsection code without consuming it, so that the loop stops in front of
  // subsection 5 and the check below can read its code.
  while (!linking.done() && linking.bytes[linking.at] != 5) {
    linking.byte();
    // The right side is evaluated before at is read for the addition, so the size is added to the
    // position behind the size field.
    linking.at += static_cast<std::size_t>(linking.uleb());
  }
  ASSERT_EQ(linking.byte(), 5);
  linking.uleb();
  EXPECT_EQ(linking.uleb(), 3u);
  EXPECT_EQ(linking.name(), ".data.n_first");
  // An exponent and the flags: 2 to the power 4 is the alignment of 16. The pointer's segment has
  // 2, for an alignment of 4.
  EXPECT_EQ(linking.take(2), (tbytes{0x04, 0x00}));
  EXPECT_EQ(linking.name(), ".data.n_second");
  EXPECT_EQ(linking.take(2), (tbytes{0x04, 0x00}));
  EXPECT_EQ(linking.name(), ".rodata.n_holder");
  EXPECT_EQ(linking.take(2), (tbytes{0x02, 0x00}));
}

// Zero is no power of two and so has no exponent of its own; the writer is expected to store 0,
// the same as for an alignment of 1. The object data is filled directly, without the assembler, to
// pass the alignment 0 as it stands.
TEST_F(WasmObjOutputTest, SegmentOfAlignmentZeroIsWrittenWithPowerZero) {
  data_ = new_data();
  data_->CurrPass = 1;
  data_->find_or_create_section(".data.n_z", 0, TObjSectionOptions{oso_Data, oso_load, oso_write}, true);
  data_->write_uint8(7);
  tobjectwriter writer{ctor_objwriter_create{}};
  TWasmObjOutput output(&writer);
  const std::string path = (root_ / "align.o").string();
  output.open_output_file(path);
  output.write_object_file(data_.get());
  const tbytes file = read_file_bytes(path);
  const std::vector<tsection> sections = parse_module(file);
  const tsection* linking = find(sections, "linking");
  ASSERT_NE(linking, nullptr);
  const tbytes& p = linking->payload;
  const std::string name = ".data.n_z";
  // The name is looked up in the raw payload instead of walking the subsections; the two bytes
  // right behind it are the exponent and the flags.
  auto at = std::search(p.begin(), p.end(), name.begin(), name.end());
  ASSERT_NE(at, p.end());
  EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(name.size())), 0x00);
  EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(name.size()) + 1), 0x00);
}

TEST_F(WasmObjOutputTest, ExportNameGivesExportEntryAndFlag) {
  // The exported name differs from the symbol's, so the test can tell which of the two ends up in
  // the Export section.
  exports().append_item(new tai_export_name("f", "W", ie_Func));
  // Placed before W to give W the function index 1; with W at 0, an index left at zero would go
  // unnoticed.
  add_test_function(list(), *asm_data_, "other", void_type(), {}, {new ttestcode({0x0B})});
  add_test_function(list(), *asm_data_, "W", void_type(), {}, {new ttestcode({0x0B})});
  const std::vector<tsection> sections =
      parse_module(assemble_and_write({&list()}, &exports(), "with.o"));
  EXPECT_EQ(labels(sections)[3], "Export");
  tcursor entries(find(sections, "Export")->payload);
  EXPECT_EQ(entries.uleb(), 1u);
  EXPECT_EQ(entries.name(), "f");
  EXPECT_EQ(entries.byte(), 0x00);
  EXPECT_EQ(entries.uleb(), 1u);
  const std::vector<tsymentry> table = symbol_table(sections);
  // Flag 0x20 is "exported", and it goes to the symbol behind the export, not to its neighbour.
  EXPECT_EQ(symbol_named(table, "W")->flags, 0x20u);
  EXPECT_EQ(symbol_named(table, "other")->flags, 0x00u);
  // Code is one further with the Export section.
  EXPECT_EQ(reloc_entries(*find(sections, "reloc.CODE")).first, 4u);

  // The same module without the export item has no Export section.
  exports().free_all_items();
  const std::vector<tsection> plain =
      parse_module(assemble_and_write({&list()}, &exports(), "without.o"));
  EXPECT_EQ(find(plain, "Export"), nullptr);
  const std::vector<tsymentry> plain_table = symbol_table(plain);
  EXPECT_EQ(symbol_named(plain_table, "W")->flags, 0x00u);
}

TEST_F(WasmObjOutputTest, ImportsAliasesGlobalsAndTags) {
  TAsmSymbol* fd_write = add_test_import(list(), *asm_data_, "fd_write",
                                         new TWasmFuncType({wbt_i32}, {wbt_i32}),
                                         "wasi_snapshot_preview1", "fd_write");
  // The last argument before any initial value says whether the global is constant: false here
  // shows up as mutable (01) in the import, true for own_global as immutable (00) in the Global
  // section.
  list().append_item(new tai_globaltype(ctor_globaltype_create_external{}, "__stack_pointer",
                                        wbt_i32, false));
  list().append_item(new tai_globaltype(ctor_globaltype_create_global{}, "own_global", wbt_i64,
                                        true, nullptr));
  list().append_item(new tai_tagtype("exc", {wbt_i32}));
  TAsmSymbol* stack_pointer = asm_data_->find_symbol("__stack_pointer");
  TAsmSymbol* tag = asm_data_->reference_symbol("exc", AT_WASM_EXCEPTION_TAG);
  // The opcodes are global.get (23), call (10) and throw (08), one for each index space that needs
  // its own kind of relocation.
  add_test_function(list(), *asm_data_, "f", void_type(), {},
                    {new ttestcode({0x23}, RELOC_GLOBAL_INDEX_LEB, stack_pointer, 0),
                     new ttestcode({0x10}, RELOC_FUNCTION_INDEX_LEB, fd_write, 0),
                     new ttestcode({0x08}, RELOC_TAG_INDEX_LEB, tag, 0, {0x0B})});
  list().append_item(new tai_symbolpair(spk_set_global, "f_alias", "f"));
  const std::vector<tsection> sections = parse_module(assemble_and_write({&list()}));
  EXPECT_EQ(labels(sections),
            (std::vector<std::string>{"Type", "Import", "Function", "Global", "Code", "linking",
                                      "reloc.CODE", "producers", "target_features"}));
  // Global import first, then the function, the table, the tag.
  tcursor imports(find(sections, "Import")->payload);
  EXPECT_EQ(imports.uleb(), 5u);
  // Steps over the memory import: two names and three bytes.
  imports.name();
  imports.name();
  imports.take(3);
  EXPECT_EQ(imports.name(), "env");
  EXPECT_EQ(imports.name(), "__stack_pointer");
  EXPECT_EQ(imports.take(3), (tbytes{0x03, 0x7F, 0x01}));
  EXPECT_EQ(imports.name(), "wasi_snapshot_preview1");
  EXPECT_EQ(imports.name(), "fd_write");
  EXPECT_EQ(imports.take(2), (tbytes{0x00, 0x00}));
  imports.name();
  imports.name();
  imports.take(4);
  EXPECT_EQ(imports.name(), "env");
  EXPECT_EQ(imports.name(), "exc");
  // Kind 4 (tag), the attribute byte 0, then type index 1. The tag is imported, which is why the
  // list of sections above has no Tag section.
  EXPECT_EQ(imports.take(3), (tbytes{0x04, 0x00, 0x01}));
  // The own global after the imported one, immutable, initialised to 0.
  EXPECT_EQ(find(sections, "Global")->payload, (tbytes{0x01, 0x7E, 0x00, 0x42, 0x00, 0x0B}));

  const std::vector<tsymentry> table = symbol_table(sections);
  const tsymentry* fd = symbol_named(table, "fd_write");
  ASSERT_NE(fd, nullptr);
  // 0x10 undefined plus 0x40 explicit name: this import names its module and field, unlike the one
  // in the first test, which has 0x10 alone.
  EXPECT_EQ(fd->flags, 0x50u);
  EXPECT_EQ(fd->index, 0u);
  const tsymentry* f = symbol_named(table, "f");
  const tsymentry* alias = symbol_named(table, "f_alias");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->kind, 0);
  // 0x40 explicit name plus 0x80, which keeps the symbol from being stripped. An alias is a second
  // symbol with the same function index; no second body is written.
  EXPECT_EQ(alias->flags, 0xC0u);
  EXPECT_EQ(alias->index, f->index);
  EXPECT_EQ(symbol_named(table, "own_global")->index, 1u);
  // The global index, function index and tag index resolved in place.
  tcursor body(find(sections, "Code")->payload);
  body.uleb();
  body.uleb();
  // No locals and two instructions of six bytes make 13; the throw opcode and the first three
  // bytes of its padded index 0 bring it to 17.
  EXPECT_EQ(body.take(17), (tbytes{0x00, 0x23, 0x80, 0x80, 0x80, 0x80, 0x00, 0x10, 0x80, 0x80,
                                   0x80, 0x80, 0x00, 0x08, 0x80, 0x80, 0x80}));
  auto entries = reloc_entries(*find(sections, "reloc.CODE")).second;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].type, 7);
  EXPECT_EQ(entries[1].type, 0);
  EXPECT_EQ(entries[2].type, 10);
}

TEST_F(WasmObjOutputTest, ThreadsMakeTlsSymbolsGotImportsAndAddAtomics) {
  active_settings.target_switch_set.include(ts_wasm_threads);
  // Four bytes without contents; the segment gets the .tbss prefix searched for below.
  list().append_item(new tai_section(sec_threadvar, "tvar", 0, secorder_default));
  list().append_item(tai_datablock::create_with_global_bind("tvar", 4, nullptr, AT_TLS));
  add_test_function(list(), *asm_data_, "f", void_type(), {}, {new ttestcode({0x0B})});
  const std::vector<tsection> sections = parse_module(assemble_and_write({&list()}));
  tcursor features(find(sections, "target_features")->payload);
  EXPECT_EQ(features.uleb(), 4u);
  EXPECT_EQ(features.byte(), 0x2B);
  EXPECT_EQ(features.name(), "atomics");
  tcursor imports(find(sections, "Import")->payload);
  EXPECT_EQ(imports.uleb(), 3u);
  imports.name();
  imports.name();
  imports.take(3);
  EXPECT_EQ(imports.name(), "GOT.mem");
  EXPECT_EQ(imports.name(), "tvar");
  // Kind 3, a mutable i32 global, through which the address of the variable is reached.
  EXPECT_EQ(imports.take(3), (tbytes{0x03, 0x7F, 0x01}));
  const std::vector<tsymentry> table = symbol_table(sections);
  const tsymentry* entry = symbol_named(table, "tvar");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, 1);
  // 0x100 marks a thread-local data symbol; the undefined bit is clear although the module also
  // imports a GOT entry of the same name.
  EXPECT_EQ(entry->flags, 0x100u);
  // The thread-local segment is marked so.
  const tbytes& linking = find(sections, "linking")->payload;
  const std::string name = ".tbss.n_tvar";
  auto at = std::search(linking.begin(), linking.end(), name.begin(), name.end());
  ASSERT_NE(at, linking.end());
  // The byte after the name is the alignment exponent; the one after that holds the flags, where 2
  // means thread-local.
  EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(name.size()) + 1), 0x02);
}

TEST_F(WasmObjOutputTest, FunctionAddressInDataIsATableIndex) {
  add_test_function(list(), *asm_data_, "f", void_type(), {}, {new ttestcode({0x0B})});
  TAsmSymbol* f = asm_data_->find_symbol("f");
  TAsmSymbol* table = asm_data_->declare_symbol("table", AB_GLOBAL, AT_DATA, nullptr);
  list().append_item(new tai_section(sec_data, "table", 0, secorder_default));
  list().append_item(tai_symbol::create_with_global_bind(table, 0));
  list().append_item(tai_const::create_symbol_address(f));
  list().append_item(new tai_symbol_end(table));
  const std::vector<tsection> sections = parse_module(assemble_and_write({&list()}));
  auto [target, entries] = reloc_entries(*find(sections, "reloc.DATA"));
  ASSERT_EQ(entries.size(), 1u);
  // Type 2 asks for a 32-bit table index. A function has no address in memory, so a pointer to it
  // is its place in the indirect function table.
  EXPECT_EQ(entries[0].type, 2);
  const std::vector<tsymentry> symbols = symbol_table(sections);
  EXPECT_EQ(entries[0].index, static_cast<uint64_t>(symbol_named(symbols, "f") - symbols.data()));
  // Left for the linker: the field is not resolved in place.
  tcursor data(find(sections, "Data")->payload);
  data.uleb();
  // The header of the single segment, laid out as in the data test, precedes the field.
  data.take(5);
  EXPECT_EQ(data.take(4), (tbytes{0, 0, 0, 0}));
}

TEST_F(WasmObjOutputTest, DebugSectionsGetSectionSymbolsAndTheirRelocations) {
  add_test_function(list(), *asm_data_, "f", void_type(), {}, {new ttestcode({0x01, 0x0B})});
  TAsmSymbol* f = asm_data_->find_symbol("f");
  // A local symbol inside .debug_info, used below as the target of a reference within the same
  // section.
  TAsmSymbol* info = asm_data_->declare_symbol("info_start", AB_LOCAL, AT_DATA, nullptr);
  list().append_item(new tai_section(sec_debug_abbrev, "", 0, secorder_default));
  list().append_item(new tai_string("ab"));
  list().append_item(new tai_section(sec_debug_info, "", 0, secorder_default));
  list().append_item(tai_symbol::create(info, 0));
  list().append_item(tai_const::create_symbol_address_plus(f, 1));
  list().append_item(tai_const::create_symbol_address_plus(info, 0));
  list().append_item(new tai_symbol_end(info));
  const std::vector<tsection> sections = parse_module(assemble_and_write({&list()}));
  EXPECT_EQ(labels(sections),
            (std::vector<std::string>{"Type", "Import", "Function", "Code", ".debug_abbrev",
                                      ".debug_info", "linking", "reloc.CODE",
                                      "reloc..debug_info", "producers", "target_features"}));
  const std::vector<tsymentry> table = symbol_table(sections);
  ASSERT_GE(table.size(), 2u);
  // The section symbols first, naming their file sections 4 and 5.
  EXPECT_EQ(table[0].kind, 3);
  // 0x02 is local binding: a section symbol does not take part in matching names between objects.
  EXPECT_EQ(table[0].flags, 0x02u);
  EXPECT_EQ(table[0].index, 4u);
  EXPECT_EQ(table[1].kind, 3);
  EXPECT_EQ(table[1].index, 5u);
  // A place inside debug data gets no entry (the linking conventions know
  // no symbol inside a custom section): every entry has a standard kind.
  EXPECT_EQ(symbol_named(table, "info_start"), nullptr);
  for (const tsymentry& entry : table) EXPECT_LE(entry.kind, 5) << entry.name;
  // The doubled dot comes from joining "reloc." and the section's own name, ".debug_info".
  auto [target, entries] = reloc_entries(*find(sections, "reloc..debug_info"));
  EXPECT_EQ(target, 5u);
  ASSERT_EQ(entries.size(), 2u);
  // A function used from debug data: its offset in the function.
  EXPECT_EQ(entries[0].type, 8);
  EXPECT_EQ(entries[0].offset, 0u);
  EXPECT_EQ(entries[0].index, static_cast<uint64_t>(symbol_named(table, "f") - table.data()));
  EXPECT_EQ(entries[0].addend, 1);
  // A symbol of the debug section itself: the section and its offset.
  EXPECT_EQ(entries[1].type, 9);
  // The function reference before it takes four bytes, so the second field begins at 4.
  EXPECT_EQ(entries[1].offset, 4u);
  // The position of .debug_info's section symbol in the table, not its file section number, which
  // is 5.
  EXPECT_EQ(entries[1].index, 1u);
  EXPECT_EQ(entries[1].addend, 0);
}

TEST_F(WasmObjOutputTest, MissingIndexIsAnErrorAndLeavesNoObject) {
  // A label gets no symbol-table entry: a data address of it has no index.
  TAsmSymbol* label = asm_data_->declare_symbol("a_label", AB_LOCAL, AT_LABEL, nullptr);
  list().append_item(new tai_section(sec_data, "d", 0, secorder_default));
  list().append_item(tai_symbol::create(label, 0));
  list().append_item(tai_const::create_symbol_address_plus(label, 0));
  add_test_function(list(), *asm_data_, "f", void_type(), {}, {new ttestcode({0x0B})});
  ::testing::internal::CaptureStdout();
  const tbytes file = assemble_and_write({&list()});
  // The error has to arrive through the message capture, with nothing printed beside it.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(file.empty());
  // Checked apart from the bytes, because an empty file left behind would read as empty too.
  EXPECT_FALSE(fs::exists(root_ / "test.o"));
  EXPECT_EQ(capture_.messages.texts_of(msg_asmw_wasm32_symbol_without_index_value_error),
            (std::vector<std::string>{"Wasm32 symbol a_label without index value error"}));
}

}  // namespace
