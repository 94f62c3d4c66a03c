// The linked module's relocations and the code the linker makes: table
// entries, every relocation kind patched and its internal errors, the
// linker-made symbols, the stack top and initial pages, the thread-local
// values, the bodies of "__wasm_init_tls", "__zek_wasm_init_shared_memory"
// and the invoke helper (checked byte by byte and, where wasm-validate is
// installed, inside a small module that it validates), and the map lines.

#include "objects/ogwasm_exe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/globals.h"
#include "driver/options.h"
#include "objects/ogmap.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/wasm_bytes.h"

namespace fs = std::filesystem;

namespace {

// Returns the store's whole content wherever the last write left its position. Reading moves that
// position, so a later write through the same store has to set it again. An empty store is not
// read at all.
tbytes bytes_of(tdynamicarray& data) {
  tbytes out(data.byte_size());
  data.set_position(0);
  if (!out.empty()) data.read_bytes(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

// The four-byte form in which absolute relocations are expected, lowest byte first: 2058 is 0x080A
// and gives 0A 08 00 00.
tbytes int32_le(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// ---------------------------------------------------------------------------
// A module around generated bodies, for wasm-validate.

tbytes section(uint8_t id, const tbytes& payload) {
  // The size is a LEB number that counts the payload alone, without the id byte or itself, so the
  // payload has to be complete before the section can be put together.
  return cat({{id}, uleb(payload.size()), payload});
}
// A count followed by one byte per type. An empty list still gives one byte, the count 0, which a
// signature without parameters or results needs.
tbytes value_types(const TWasmResultType& types) {
  tbytes out = uleb(types.size());
  for (TWasmBasicType type : types) out.push_back(wasm_value_type_byte(type));
  return out;
}

// The indexes have to agree with the body under test: functions[i] is the type of bodies[i], and
// both vectors need the same length. Function, type, global and segment numbers inside a body
// count from 0 in the order given here.
struct tmodule {
  std::vector<TWasmFuncType> types;
  std::vector<uint32_t> functions;  // type index per function
  std::vector<tbytes> bodies;       // with their locals, without the size
  uint32_t table_size = 0;
  std::vector<uint32_t> elements;  // from offset 1
  bool shared_memory = false;
  uint32_t mutable_i32_globals = 0;
  std::vector<uint32_t> passive_segment_sizes;

  // Puts the sections in the order the binary format demands, which is not the order of their ids:
  // the data count (12) stands before the code (10), and the data (11) comes last. Sections that a
  // body does not need are left out.
  tbytes bytes() const {
    tbytes type_payload = uleb(types.size());
    for (const TWasmFuncType& type : types)
      type_payload = cat({type_payload, {0x60}, value_types(type.params), value_types(type.results)});
    tbytes function_payload = uleb(functions.size());
    for (uint32_t type : functions) function_payload = cat({function_payload, uleb(type)});
    tbytes code_payload = uleb(bodies.size());
    for (const tbytes& body : bodies) code_payload = cat({code_payload, uleb(body.size()), body});
    tbytes out = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    out = cat({out, section(1, type_payload), section(3, function_payload)});
    if (table_size > 0)
      out = cat({out, section(4, cat({{0x01, 0x70, 0x00}, uleb(table_size)}))});
    // A shared memory has to declare a maximum, so that form carries a minimum and a maximum of
    // one page, while the plain form has a minimum alone.
    out = cat({out, section(5, shared_memory ? tbytes{0x01, 0x03, 0x01, 0x01} : tbytes{0x01, 0x00, 0x01})});
    // A global.set is valid only on a mutable global, so a body that sets global 5 needs six of
    // these. Their type matters to the validator, their starting value 0 does not.
    if (mutable_i32_globals > 0) {
      tbytes globals = uleb(mutable_i32_globals);
      for (uint32_t i = 0; i < mutable_i32_globals; ++i)
        globals = cat({globals, {0x7F, 0x01, 0x41, 0x00, 0x0B}});
      out = cat({out, section(6, globals)});
    }
    // The element segment starts at offset 1, which leaves entry 0 null as in the linked table.
    // The table therefore has one entry more than there are elements: three functions need a
    // table_size of 4.
    if (table_size > 0) {
      tbytes element = cat({{0x01, 0x00, 0x41, 0x01, 0x0B}, uleb(elements.size())});
      for (uint32_t f : elements) element = cat({element, uleb(f)});
      out = cat({out, section(9, element)});
    }
    // A validator reads the code before the data section, so memory.init and data.drop can be
    // checked only against a segment count announced earlier.
    if (!passive_segment_sizes.empty()) out = cat({out, section(12, uleb(passive_segment_sizes.size()))});
    out = cat({out, section(10, code_payload)});
    // Passive segments have no address of their own; the body copies them with memory.init. They
    // are filled with zeros because the validator looks at their number and not at their content.
    if (!passive_segment_sizes.empty()) {
      tbytes data = uleb(passive_segment_sizes.size());
      for (uint32_t size : passive_segment_sizes)
        data = cat({data, {0x01}, uleb(size), tbytes(size, 0)});
      out = cat({out, section(11, data)});
    }
    return out;
  }
};

// Runs wasm-validate on the module; empty when it passes, else its output.
// Skips the calling test when the tool is missing.
std::string validate(const tmodule& module, const std::string& options = "") {
  // The process id keeps test processes that run at the same time from overwriting each other's
  // module and log.
  const fs::path path =
      fs::temp_directory_path() / ("zek_exereloc_" + std::to_string(::getpid()) + ".wasm");
  write_file_bytes(path, module.bytes());
  const fs::path log = path.string() + ".log";
  const std::string command =
      "wasm-validate " + options + " " + path.string() + " > " + log.string() + " 2>&1";
  // The shell puts both output streams into the log, so a failure can be reported with the tool's
  // own text. A nonzero status counts as a failure whatever its cause.
  const int status = std::system(command.c_str());
  const std::string text = read_file(log);
  // The log is already in memory here, so both files can go whether or not the module passed.
  fs::remove(path);
  fs::remove(log);
  return status == 0 ? "" : "failed: " + text;
}

// Tests ask this before they call validate and skip themselves, because GTEST_SKIP returns only
// from the function it stands in. Byte comparisons placed before the skip still count on machines
// without the tool.
bool have_wasm_validate() { return std::system("wasm-validate --version > /dev/null 2>&1") == 0; }

// ---------------------------------------------------------------------------

class WasmExeRelocTest : public ::testing::Test {
protected:
  // The globals are saved in the initializer list, before the body changes the thread switch, so a
  // test starts without thread support whatever ran before it. The load pass has to begin before
  // the input object is handed to the output.
  WasmExeRelocTest()
      : saved_settings_(active_settings),
        saved_stack_(stack_size),
        saved_heap_(heap_size),
        saved_map_(current_link_map) {
    threads(false);
    out_.begin_load_pass();
    input_ = static_cast<TWasmObjData*>(wasm_obj_data_class.create(ctor_objdata_create{}, "a.o"));
    out_.take_object_data(input_);
  }
  // The global pointer is cleared before the map object is destroyed, so nothing can reach a dead
  // map through it. The file is removed last, once its writer is gone; the path is empty in tests
  // that opened no map.
  void TearDown() override {
    current_link_map = nullptr;
    map_.reset();
    if (!map_path_.empty()) fs::remove(map_path_);
  }

  // Changes the global settings and not out_ itself, so a test can build its symbols with threads
  // on and then switch them off before calling the code under test.
  static void threads(bool on) {
    if (on)
      active_settings.target_switch_set.include(ts_wasm_threads);
    else
      active_settings.target_switch_set.exclude(ts_wasm_threads);
  }

  // Sets the position directly in place of a layout pass. For data it is an address, for code an
  // offset in the code, and for ".wasm_globals" and ".wasm_tags" the number of the global or tag.
  TExeSection* exe(const std::string& name, uint64_t mem_pos = 0) {
    TExeSection* section = exe_section_class.create(ctor_exesec_create{}, &out_.ExeSections, name);
    section->MemPos = mem_pos;
    return section;
  }
  // An input section of `size` zero bytes placed in the exe section at the
  // memory position.
  TWasmObjSection* place(TExeSection* exe_section, const std::string& name, uint64_t mem_pos,
                         uint32_t size = 0) {
    // The section is looked up by name first, so tests that need separate sections have to give
    // separate names.
    auto* section = static_cast<TWasmObjSection*>(
        input_->find_or_create_section(name, 1, {oso_Data, oso_load}, false));
    if (size > 0) section->write_zeros(size);
    exe_section->place_object_section(section, true);
    section->MemPos = mem_pos;
    // The exe section grows to the furthest end placed so far. With ".tbss" at 1024, a section of
    // 8 bytes at 1040 makes its size 24; placing something lower afterwards does not shrink it.
    exe_section->Size = std::max<uint64_t>(exe_section->Size, mem_pos - exe_section->MemPos + size);
    return section;
  }
  // The fields are overwritten on a symbol that already exists as well, so a second call with the
  // same name redefines it.
  TWasmObjSymbol* symbol(const std::string& name, TAsmsymtype typ, TObjSection* section,
                         uint32_t offset = 0) {
    auto* s = static_cast<TWasmObjSymbol*>(input_->find_or_create_symbol(name));
    s->bind = AB_GLOBAL;
    s->typ = typ;
    s->objsection = section;
    s->offset = offset;
    return s;
  }
  // A function defined in its own ".text" section, the section's main symbol.
  TWasmObjSymbol* function(TExeSection* text, const std::string& name, int32_t function_index,
                           const TWasmFuncType& signature, uint64_t mem_pos = 0) {
    // The section gets one byte of content, which the tests that check body sizes have to count:
    // three more bytes written to it make four.
    TWasmObjSection* section = place(text, ".text.n_" + name, mem_pos, 1);
    TWasmObjSymbol* s = symbol(name, AT_FUNCTION, section);
    section->MainFuncSymbol = s;
    s->LinkingData->FuncType = std::make_unique<TWasmFuncType>(ctor_wasmfunctype_create_copy{}, signature);
    s->LinkingData->ExeFunctionIndex = function_index;
    // The type index comes from the output's shared list, so functions with equal signatures get
    // the same number and the first signature a test uses becomes type 0.
    s->LinkingData->ExeTypeIndex = out_.FuncTypes->intern_signature(signature);
    return s;
  }
  // A global of ".wasm_globals" at its index.
  TWasmObjSymbol* global(TExeSection* globals, const std::string& name, uint64_t index) {
    // Globals take one byte each, so a position in ".wasm_globals" is the same number as the index
    // of the global there.
    TWasmObjSection* section = place(globals, ".wasm_globals.n_" + name, index, 1);
    TWasmObjSymbol* s = symbol(name, AT_WASM_GLOBAL, section);
    section->MainFuncSymbol = s;
    s->LinkingData->GlobalType = wbt_i32;
    return s;
  }

  // The object reader makes only relocations of the WebAssembly class.
  static TWasmObjRelocation* add_reloc(TObjSection* section, uint32_t offset, TObjSymbol* target,
                                       TObjRelocationType type) {
    auto* reloc = new TWasmObjRelocation(TObjRelocation::for_symbol{}, offset, target, type);
    section->Relocations->append(reloc);
    return reloc;
  }
  // Both relocation passes over the section.
  void relocate(TObjSection* section) {
    // Pass 1 gathers what the fields depend on, such as interned signatures, and leaves the data
    // alone. Pass 2 writes the fields, so the order cannot be turned round.
    out_.RelocationPass = 1;
    out_.apply_section_relocations(section);
    out_.RelocationPass = 2;
    out_.apply_section_relocations(section);
  }

  // The listing methods write to the map that current_link_map points to, so this has to run
  // before them.
  void open_map() {
    map_path_ = (fs::temp_directory_path() / ("zek_exereloc_" + std::to_string(::getpid()) + ".map"))
                    .string();
    map_ = std::make_unique<texemap>(map_path_);
    current_link_map = map_.get();
  }
  std::string map_text() {
    // Without the flush, text still held in the map's buffer would be absent from the file that is
    // read back.
    map_->flush();
    return read_file(map_path_);
  }

  // Members are destroyed in reverse order, so out_ goes away while the saved globals declared
  // before it are still held, and its destructor does not run under restored settings.
  tmessagecapture capture_{true};
  tsavedglobal<tsettings> saved_settings_;
  tsavedglobal<int32_t> saved_stack_;
  tsavedglobal<int64_t> saved_heap_;
  tsavedglobal<texemap*> saved_map_;
  TWasmExeOutput out_{TExeOutput::create{}};
  TWasmObjData* input_ = nullptr;
  std::unique_ptr<texemap> map_;
  std::string map_path_;
};

const TWasmFuncType sig_void({}, {});
// As the expected bodies use them, the parameters are the table index of the function to call, the
// address of its arguments and the address for its results.
const TWasmFuncType sig_helper({wbt_i32, wbt_i32, wbt_i32}, {});

// ---------------------------------------------------------------------------
// Table entries

TEST_F(WasmExeRelocTest, FirstAddressTakenFunctionGetsTableIndexOneOnce) {
  // Entries are handed out in order of first request and not by function number: function 7 gets
  // 1, function 3 gets 2, and asking for 7 again gives 1. Entry 0 holds -1, so no function has the
  // index of a null pointer.
  EXPECT_EQ(out_.indirect_table_index(7), 1);
  EXPECT_EQ(out_.indirect_table_index(3), 2);
  EXPECT_EQ(out_.indirect_table_index(7), 1);
  EXPECT_EQ(out_.IndirectFunctionTable, (std::vector<int32_t>{-1, 7, 3}));

  // Through the relocations: two references to one function from two
  // places (its own symbol and another object's reference) share entry 1.
  TExeSection* text = exe(".text");
  TWasmObjSymbol* f = function(text, "f", 5, sig_void);
  TWasmObjSymbol* ref = symbol("f_ref", AT_FUNCTION, f->objsection);
  // The second symbol is a different object with the same function number, so the entry can be
  // shared only if the table is searched by number.
  ref->LinkingData->ExeFunctionIndex = 5;
  // 13 bytes hold one padded LEB field of 5 bytes at offset 0 and two 32-bit words at 5 and 9.
  TWasmObjSection* code = place(text, ".text.n_user", 0, 13);
  add_reloc(code, 0, f, RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB);
  add_reloc(code, 5, ref, RELOC_ABSOLUTE);
  add_reloc(code, 9, f, RELOC_ABSOLUTE);
  // Drops the entries made by the direct calls above but keeps the null entry, so that function 5
  // becomes entry 1.
  out_.IndirectFunctionTable = {-1};
  relocate(code);
  EXPECT_EQ(out_.IndirectFunctionTable, (std::vector<int32_t>{-1, 5}));
  EXPECT_EQ(f->LinkingData->ExeIndirectFunctionTableIndex, 1);
  EXPECT_EQ(bytes_of(*code->data),
            (tbytes{0x81, 0x80, 0x80, 0x80, 0x00, 1, 0, 0, 0, 1, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Relocation kinds

TEST_F(WasmExeRelocTest, RelocationKindsPatchTheirFields) {
  // Needed for the relocation of a thread variable's global index further down, which is an
  // internal error without thread support.
  threads(true);
  TExeSection* text = exe(".text");
  TExeSection* globals = exe(".wasm_globals");
  TExeSection* tags = exe(".wasm_tags");
  TExeSection* tbss = exe(".tbss", 1024);
  TExeSection* data = exe(".data", 2048);

  // The position 37 shows in the code offset case: 37 plus the addend 3 is 40. Its table index and
  // function number, 1 and 4, differ from that, so a mix-up of the three would be seen.
  TWasmObjSymbol* func = function(text, "func", 4, sig_void, 37);
  // The address is 2048 + 8 = 2056. The cases add 4, 2 and -3000 to it and expect 2060, 2058 and
  // -944.
  TWasmObjSymbol* var = symbol("var", AT_DATA, place(data, ".data.n_var", 2048, 16), 8);
  // An absolute relocation of a thread variable gives its distance from the start of ".tbss" and
  // not its address: 1040 + 4 - 1024 = 20, and 21 with the addend 1.
  TWasmObjSymbol* tvar = symbol("tvar", AT_TLS, place(tbss, ".tbss.n_tvar", 1040, 8), 4);
  global(globals, "g0", 0);
  TWasmObjSymbol* g = global(globals, "g", 3);
  TWasmObjSymbol* got = global(globals, "GOT.mem.tvar", 6);
  // This link is what makes the global the companion of tvar; the matching name alone is not
  // relied on here.
  got->TlsDataSym = tvar;
  auto* tag_section = place(tags, ".wasm_tags.n_t", 2, 1);
  TWasmObjSymbol* tag = symbol("t", AT_WASM_EXCEPTION_TAG, tag_section);
  TWasmObjSection* rodata = place(exe(".rodata", 1024), ".rodata.n_r", 1056, 4);
  out_.FuncTypes->intern_signature(sig_helper);  // type 1 after the function's type 0

  // The number 4 padded to five bytes. The continuation bits of the extra bytes keep the field at
  // its full width, so patching a small number does not move the code after it.
  const tbytes uleb5_4 = {0x84, 0x80, 0x80, 0x80, 0x00};
  struct tcase {
    const char* what;
    TObjRelocationType type;
    TWasmObjSymbol* target;
    int32_t addend;
    bool function_offset;
    // The width of the patched field: 5 for the LEB kinds and 4 for the absolute ones.
    uint32_t field;  // bytes
    tbytes expected;
  };
  // In the padded forms the low seven bits come first: 2060 is 16 * 128 + 12, which gives 8C 90
  // and then padding. The negative value -944 is -8 * 128 + 80 and gives D0 F8, and its padding
  // repeats the sign as FF FF 7F.
  const std::vector<tcase> cases = {
      {"function index", RELOC_FUNCTION_INDEX_LEB, func, 0, false, 5, uleb5_4},
      {"memory address leb", RELOC_MEMORY_ADDR_LEB, var, 4, false, 5,
       {0x8C, 0x90, 0x80, 0x80, 0x00}},  // 2060
      {"memory address sleb, negative", RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, var, -3000, false,
       5, {0xD0, 0xF8, 0xFF, 0xFF, 0x7F}},  // -944
      {"table index sleb", RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, func, 0, false, 5,
       {0x81, 0x80, 0x80, 0x80, 0x00}},
      {"absolute data", RELOC_ABSOLUTE, var, 2, false, 4, int32_le(2058)},
      {"absolute function: table index", RELOC_ABSOLUTE, func, 0, false, 4, int32_le(1)},
      {"code offset", RELOC_ABSOLUTE, func, 3, true, 4, int32_le(40)},
      {"thread-local offset", RELOC_ABSOLUTE, tvar, 1, false, 4, int32_le(21)},
      {"absolute global", RELOC_ABSOLUTE, g, 0, false, 4, int32_le(3)},
      {"global index", RELOC_GLOBAL_INDEX_LEB, g, 0, false, 5, {0x83, 0x80, 0x80, 0x80, 0x00}},
      {"tag index", RELOC_TAG_INDEX_LEB, tag, 0, false, 5, {0x82, 0x80, 0x80, 0x80, 0x00}},
  };
  int32_t n = 0;
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // One spare byte on either side of the field, with the relocation at offset 1. Both have to
    // stay 0, so a write that is too wide or misplaced fails the comparison.
    TWasmObjSection* section = place(text, ".text.case" + std::to_string(n++), 0, c.field + 2);
    auto* reloc = new TWasmObjRelocation(TObjRelocation::for_symbol{}, 1, c.target, c.type);
    reloc->Addend = c.addend;
    // Selects between two meanings of the same relocation kind on a function: with the flag its
    // offset in the code, without it its table index.
    reloc->IsFunctionOffsetI32 = c.function_offset;
    section->Relocations->append(reloc);
    relocate(section);
    EXPECT_EQ(bytes_of(*section->data), cat({{0}, c.expected, {0}}));
  }

  // A thread variable's global index: the variable's own relocation writes
  // nothing, its companion's gives the index.
  TWasmObjSection* both = place(text, ".text.got", 0, 5);
  // Both relocations cover the same five bytes. The result is 6, the position of the companion in
  // ".wasm_globals".
  add_reloc(both, 0, tvar, RELOC_GLOBAL_INDEX_LEB);
  add_reloc(both, 0, got, RELOC_GLOBAL_INDEX_LEB);
  relocate(both);
  EXPECT_EQ(bytes_of(*both->data), (tbytes{0x86, 0x80, 0x80, 0x80, 0x00}));

  // Against a section: its address plus the addend.
  TWasmObjSection* by_section = place(text, ".text.sec", 0, 4);
  auto* section_reloc =
      new TWasmObjRelocation(TObjRelocation::for_section{}, 0, rodata, RELOC_ABSOLUTE);
  // The section lies at 1056, not at the start of ".rodata", so the expected 1062 shows that the
  // input section's own address is used.
  section_reloc->Addend = 6;
  by_section->Relocations->append(section_reloc);
  relocate(by_section);
  EXPECT_EQ(bytes_of(*by_section->data), int32_le(1062));

  // A call_indirect immediate: the signature is interned on pass 1.
  TWasmObjSection* typed = place(text, ".text.type", 0, 5);
  // This relocation carries a signature in place of a symbol or section. Types 0 and 1 are taken
  // by sig_void and sig_helper, so the new signature becomes type 2 and the list grows to three.
  auto* type_reloc = new TWasmObjRelocation(TWasmObjRelocation::function_type{}, 0,
                                            TWasmFuncType({wbt_f64}, {wbt_i32}));
  typed->Relocations->append(type_reloc);
  relocate(typed);
  EXPECT_EQ(type_reloc->ExeTypeIndex, 2);
  EXPECT_EQ(out_.FuncTypes->count(), 3);
  EXPECT_EQ(bytes_of(*typed->data), (tbytes{0x82, 0x80, 0x80, 0x80, 0x00}));

  // A call_indirect's table, as llvm-mc refers to it: the one function
  // table, number 0, whatever the object held there.
  TWasmObjSection* table = place(text, ".text.table", 0, 7);
  // Placing the section left zeros in it; going back to the start makes the write replace them, so
  // the section stays 7 bytes long.
  table->data->set_position(0);
  // The field at offset 1 holds the number 5 beforehand, so the expected 0 cannot come from bytes
  // that were zero already. The first and last byte have to survive.
  const uint8_t junk[7] = {0x11, 0x85, 0x80, 0x80, 0x80, 0x00, 0x0B};
  table->data->write_bytes(junk, 7);
  table->Relocations->append(
      new TWasmObjRelocation(TWasmObjRelocation::table_number{}, 1));
  relocate(table);
  EXPECT_EQ(bytes_of(*table->data), (tbytes{0x11, 0x80, 0x80, 0x80, 0x80, 0x00, 0x0B}));
}

// The check notices a write of any value, because even a padded zero would put continuation bits
// into the first four bytes.
TEST_F(WasmExeRelocTest, PassOneWritesNothing) {
  TExeSection* text = exe(".text");
  TWasmObjSymbol* var = symbol("var", AT_DATA, place(exe(".data", 4096), ".data.n_v", 4096, 4));
  TWasmObjSection* code = place(text, ".text.n_c", 0, 5);
  add_reloc(code, 0, var, RELOC_MEMORY_ADDR_LEB);
  out_.RelocationPass = 1;
  out_.apply_section_relocations(code);
  EXPECT_EQ(bytes_of(*code->data), tbytes(5, 0));
}

TEST_F(WasmExeRelocTest, RelocationErrors) {
  TExeSection* text = exe(".text");
  // Made with symbol and not with function, so it never receives a function number.
  TWasmObjSymbol* unindexed = symbol("unindexed", AT_FUNCTION, place(text, ".text.n_u", 0, 1));
  TWasmObjSymbol* func = function(text, "func", 1, sig_void);
  TWasmObjSymbol* var = symbol("var", AT_DATA, place(exe(".data", 1024), ".data.n_v", 1024, 4));
  TWasmObjSymbol* tvar = symbol("tvar", AT_TLS, place(exe(".tbss", 1024), ".tbss.n_t", 1024, 4));
  TWasmObjSymbol* g = global(exe(".wasm_globals"), "g", 0);
  // It lies in a data section and has an address, so only its type can be the reason for the
  // error.
  TWasmObjSymbol* untyped = symbol("untyped", AT_NONE, var->objsection);

  struct tcase {
    const char* what;
    TObjRelocationType type;
    TWasmObjSymbol* target;  // nil: against a section
    bool function_offset;
    int32_t code;
  };
  // Each case breaks one rule between relocation kind and target. The thread variable case depends
  // on the switch the fixture turned off; with threads on, the same relocation is accepted and
  // writes nothing.
  const std::vector<tcase> cases = {
      {"function index of an unindexed function", RELOC_FUNCTION_INDEX_LEB, unindexed, false,
       ie_wexe_reloc_function_unindexed},
      {"table index of an unindexed function", RELOC_ABSOLUTE, unindexed, false,
       ie_wexe_reloc_function_unindexed},
      {"code offset of data", RELOC_ABSOLUTE, var, true, ie_wexe_reloc_offset_of_non_function},
      {"code offset of a global", RELOC_ABSOLUTE, g, true, ie_wexe_reloc_offset_of_non_function},
      {"absolute of an untyped symbol", RELOC_ABSOLUTE, untyped, false,
       ie_wexe_reloc_absolute_bad_symbol},
      {"memory address of a function", RELOC_MEMORY_ADDR_LEB, func, false,
       ie_wexe_reloc_bad_symbol_type},
      {"type index with a symbol", RELOC_TYPE_INDEX_LEB, func, false, ie_wexe_reloc_bad_symbol_type},
      {"signed of a global", RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, g, false,
       ie_wexe_reloc_sleb_bad_target},
      {"global index of data", RELOC_GLOBAL_INDEX_LEB, var, false, ie_wexe_reloc_global_bad_symbol},
      {"global index of a thread variable without threads", RELOC_GLOBAL_INDEX_LEB, tvar, false,
       ie_wexe_reloc_global_bad_symbol},
      {"tag index of a global", RELOC_TAG_INDEX_LEB, g, false, ie_wexe_reloc_tag_bad_symbol},
      {"section with a LEB", RELOC_MEMORY_ADDR_LEB, nullptr, false, ie_wexe_reloc_section_bad_type},
  };
  int32_t n = 0;
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh section per case keeps a relocation that has already failed from being applied again
    // with the next one.
    TWasmObjSection* section = place(text, ".text.bad" + std::to_string(n++), 0, 5);
    TWasmObjRelocation* reloc =
        c.target != nullptr
            ? new TWasmObjRelocation(TObjRelocation::for_symbol{}, 0, c.target, c.type)
            : new TWasmObjRelocation(TObjRelocation::for_section{}, 0, var->objsection, c.type);
    reloc->IsFunctionOffsetI32 = c.function_offset;
    section->Relocations->append(reloc);
    // The error may come from either pass, so both run inside the check.
    expect_internal_error(c.code, [&] { relocate(section); });
  }

  // No target at all, and not a type index.
  TWasmObjSection* section = place(text, ".text.none", 0, 5);
  // Built with a signature, the relocation has neither symbol nor section. Changing its kind
  // afterwards gives a combination that the constructors do not make directly.
  auto* reloc = new TWasmObjRelocation(TWasmObjRelocation::function_type{}, 0, sig_void);
  reloc->set_type(RELOC_ABSOLUTE);
  section->Relocations->append(reloc);
  expect_internal_error(ie_wexe_reloc_sleb_bad_target, [&] { relocate(section); });
}

// ---------------------------------------------------------------------------
// Linker-made symbols

TEST_F(WasmExeRelocTest, LinkerMadeSymbolsByThreadSupport) {
  // The output is created inside the loop, so the second round does not find symbols left by the
  // first. The switch has to be set before script_define_symbol, which decides by it what a name
  // becomes.
  for (bool with_threads : {false, true}) {
    SCOPED_TRACE(with_threads ? "threads" : "no threads");
    threads(with_threads);
    TWasmExeOutput out{TExeOutput::create{}};
    out.begin_load_pass();
    for (const char* name : {"__stack_pointer", "__tls_base", "__tls_size", "__tls_align",
                             "__wasm_init_tls", "__zek_wasm_init_shared_memory"})
      out.script_define_symbol(name);

    ASSERT_NE(out.StackPointerSym, nullptr);
    EXPECT_EQ(out.StackPointerSym->typ, AT_WASM_GLOBAL);
    EXPECT_TRUE(out.StackPointerSym->LinkingData->GlobalIsMutable);
    auto* sp_section = static_cast<TWasmObjSection*>(out.StackPointerSym->objsection);
    EXPECT_EQ(sp_section->name_string(), "*__stack_pointer");
    EXPECT_EQ(sp_section->MainFuncSymbol, out.StackPointerSym);
    // The one byte of size and data makes the section count as one global when positions serve as
    // global numbers.
    EXPECT_EQ(sp_section->Size, 1u);
    EXPECT_EQ(sp_section->data->byte_size(), 1u);

    if (!with_threads) {
      EXPECT_EQ(out.TlsBaseSym, nullptr);
      EXPECT_EQ(out.InitTlsSym, nullptr);
      EXPECT_EQ(out.InitSharedMemorySym, nullptr);
      // The generic SYMBOL handling made them plain data symbols.
      EXPECT_EQ(out.InternalData->Symbols->lookup("__wasm_init_tls")->typ, AT_DATA);
      continue;
    }
    ASSERT_NE(out.TlsBaseSym, nullptr);
    // The thread base is set by code at run time and has to be mutable. The size and alignment are
    // fixed by the linker, so their globals are constants.
    EXPECT_TRUE(out.TlsBaseSym->LinkingData->GlobalIsMutable);
    EXPECT_FALSE(out.TlsSizeSym->LinkingData->GlobalIsMutable);
    EXPECT_FALSE(out.TlsAlignSym->LinkingData->GlobalIsMutable);
    ASSERT_NE(out.InitTlsSym, nullptr);
    EXPECT_EQ(out.InitTlsSym->typ, AT_FUNCTION);
    EXPECT_EQ(out.InitTlsSym->LinkingData->FuncType->to_text(), "(i32) -> ()");
    // Without oso_keep the function can be dropped when nothing refers to it, while the shared
    // memory initialization below is kept even when unreferenced.
    EXPECT_FALSE(out.InitTlsSym->objsection->Options.contains(oso_keep));
    ASSERT_NE(out.InitSharedMemorySym, nullptr);
    EXPECT_EQ(out.InitSharedMemorySym->LinkingData->FuncType->to_text(), "() -> ()");
    EXPECT_TRUE(out.InitSharedMemorySym->objsection->Options.contains(oso_keep));
    EXPECT_EQ(static_cast<TWasmObjSection*>(out.InitSharedMemorySym->objsection)->MainFuncSymbol,
              out.InitSharedMemorySym);
  }
}

// ---------------------------------------------------------------------------
// Stack and memory

TEST_F(WasmExeRelocTest, StackTopAndInitialPages) {
  // The stack lies between the free low 64 KiB and the data, which starts
  // 16 bytes above the stack's top; the memory covers the data.
  struct tcase {
    const char* what;
    bool with_bss;
    uint64_t end;  // end of ".bss", or of ".data" without it (above the stack)
    int32_t stack;
    int64_t heap;
    int32_t top;
    int32_t pages;
  };
  // The top is 65536 plus the stack size rounded up to 16: a size of 1000 becomes 1008 and gives
  // 66544. Pages are rounded up as well: the first case ends at 8459157, a little over 129 pages,
  // so it needs 130. In the heap case the data would need 3 pages, but the heap size of 33554432
  // asks for 512.
  const std::vector<tcase> cases = {
      {"default stack", true, 8454144 + 5013, 8388608, 0, 8454144, 130},
      {"unaligned stack size", true, 65536 + 1008 + 4096, 1000, 0, 65536 + 1008, 2},
      {"heap decides the pages", true, 131072 + 2048, 65536, 33554432, 131072, 512},
      {"without .bss: after the data", false, 131072 + 3001, 65536, 0, 131072, 3},
      {"data below the stack's end is not the end", true, 2000, 65536, 0, 131072, 3},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    TWasmExeOutput out{TExeOutput::create{}};
    out.begin_load_pass();
    out.script_define_symbol("__stack_pointer");
    // Both globals have to be set before first_data_address, which works out its result from the
    // stack size.
    stack_size = c.stack;
    heap_size = c.heap;
    const uint64_t data = TWasmExeOutput::first_data_address();
    EXPECT_EQ(data, static_cast<uint64_t>(c.top) + 16);
    auto add = [&](const char* name, uint64_t mem_pos, uint64_t size) {
      TExeSection* s = exe_section_class.create(ctor_exesec_create{}, &out.ExeSections, name);
      s->MemPos = mem_pos;
      s->Size = size;
    };
    add(".wasm_globals", 0, 1);
    // Counted as memory, this size alone would ask for more than 1500 pages, so a section wrongly
    // included shows at once in the page count.
    add(".text", 0, 100000000);  // code offsets, not addresses
    // Keeps the data at its place when a case names an end below it. For the end 2000, ".data"
    // still reaches 131104 and ".bss" is empty, so the memory has to cover 3 pages.
    const uint64_t end = std::max<uint64_t>(c.end, data + 32);
    add(".data", data, c.with_bss ? 16 : end - data);
    if (c.with_bss) add(".bss", data + 16, c.end > data + 16 ? c.end - data - 16 : 0);
    add(".debug_info", 0, 90000000);
    out.set_stack_and_initial_memory();
    const TWasmGlobalInitializer& init = out.StackPointerSym->LinkingData->GlobalInitializer;
    EXPECT_EQ(init.typ, wbt_i32);
    EXPECT_EQ(init.value, c.top);
    EXPECT_EQ(c.top % 16, 0);
    EXPECT_EQ(out.InitialMemoryPages, c.pages);
  }
}

// ---------------------------------------------------------------------------
// Thread-local storage

class WasmExeTlsTest : public WasmExeRelocTest {
protected:
  // Globals: __stack_pointer 0, __tls_base 1, __tls_size 2, __tls_align 3,
  // then the address globals of the thread variables a (offset 0) and b
  // (offset 8) of ".tbss" at 1024; "__wasm_init_tls" last in ".text".
  void build(bool with_tbss) {
    // Threads have to be on before the names are defined, otherwise the TLS members used below
    // would stay null.
    threads(true);
    for (const char* name : {"__stack_pointer", "__tls_base", "__tls_size", "__tls_align",
                             "__wasm_init_tls", "__zek_wasm_init_shared_memory"})
      out_.script_define_symbol(name);
    globals_ = exe(".wasm_globals");
    int32_t index = 0;
    // The order of this list gives the global numbers that the expected bodies contain, such as 1
    // for "__tls_base".
    for (TWasmObjSymbol* s : {out_.StackPointerSym, out_.TlsBaseSym, out_.TlsSizeSym, out_.TlsAlignSym}) {
      globals_->place_object_section(s->objsection, true);
      s->objsection->MemPos = static_cast<uint64_t>(index++);
    }
    text_ = exe(".text");
    function(text_, "main", 0, sig_void);
    for (TWasmObjSymbol* s : {out_.InitTlsSym, out_.InitSharedMemorySym})
      text_->place_object_section(s->objsection, true);
    // Without ".tbss" there are no thread variables and no address globals either, and tbss_ stays
    // null.
    if (!with_tbss) return;
    tbss_ = exe(".tbss", 1024);
    TWasmObjSection* tsec = place(tbss_, ".tbss.n_vars", 1024, 16);
    // This becomes the value of "__tls_align"; the section size of 16 becomes that of
    // "__tls_size".
    tbss_->SecAlign = 8;
    TWasmObjSymbol* a = symbol("a", AT_TLS, tsec, 0);
    TWasmObjSymbol* b = symbol("b", AT_TLS, tsec, 8);
    global(globals_, "GOT.mem.a", 4)->TlsDataSym = a;
    global(globals_, "GOT.mem.b", 5)->TlsDataSym = b;
  }
  TExeSection* globals_ = nullptr;
  TExeSection* text_ = nullptr;
  TExeSection* tbss_ = nullptr;
};

TEST_F(WasmExeTlsTest, InitTlsBodyForTwoThreadVariables) {
  build(true);
  out_.set_tls_globals();
  out_.set_tls_address_globals();
  out_.generate_init_tls_body();
  TObjSection* section = out_.InitTlsSym->objsection;
  ASSERT_TRUE(section->Options.contains(oso_Data));
  // The parameter is the address of the new thread's block. A variable at offset 0 takes it as it
  // is, with no addition, while b gets an i32.const 8 and an i32.add first. The globals are
  // written by number: 1, 4 and 5.
  const tbytes expected = {0x00,                          // no locals
                           0x20, 0x00, 0x24, 0x01,        // __tls_base := block
                           0x20, 0x00, 0x24, 0x04,        // GOT.mem.a := block
                           0x20, 0x00, 0x41, 0x08, 0x6A,  // GOT.mem.b := block + 8
                           0x24, 0x05, 0x0B};
  EXPECT_EQ(bytes_of(*section->data), expected);
  EXPECT_EQ(section->Size, expected.size());

  auto init = [](TWasmObjSymbol* s) { return s->LinkingData->GlobalInitializer.value; };
  EXPECT_EQ(init(out_.TlsSizeSym), 16);
  EXPECT_EQ(init(out_.TlsAlignSym), 8);
  // The starting values address ".tbss" itself: 1024 for the base and for a, and 1024 + 8 = 1032
  // for b. A call of "__wasm_init_tls" then replaces them with addresses in the given block.
  EXPECT_EQ(init(out_.TlsBaseSym), 1024);
  EXPECT_EQ(init(static_cast<TWasmObjSymbol*>(input_->Symbols->lookup("GOT.mem.a"))), 1024);
  EXPECT_EQ(init(static_cast<TWasmObjSymbol*>(input_->Symbols->lookup("GOT.mem.b"))), 1032);

  if (!have_wasm_validate()) GTEST_SKIP() << "wasm-validate is not installed";
  // Six mutable i32 globals and the body as function 0 of type (i32) -> ().
  tmodule module;
  module.types = {TWasmFuncType({wbt_i32}, {})};
  module.functions = {0};
  module.bodies = {expected};
  // The highest global set is 5, so six are declared. Making them all mutable is enough for the
  // validator, although the linker's size and alignment globals are constants.
  module.mutable_i32_globals = 6;
  EXPECT_EQ(validate(module), "");
}

TEST_F(WasmExeTlsTest, WithoutThreadVariables) {
  build(false);
  out_.set_tls_globals();
  out_.generate_init_tls_body();
  auto init = [](TWasmObjSymbol* s) { return s->LinkingData->GlobalInitializer.value; };
  // With no ".tbss" the size is 0 but the alignment is 1, as 0 would not be an alignment. The body
  // still sets the base from its parameter.
  EXPECT_EQ(init(out_.TlsSizeSym), 0);
  EXPECT_EQ(init(out_.TlsAlignSym), 1);
  EXPECT_EQ(bytes_of(*out_.InitTlsSym->objsection->data),
            (tbytes{0x00, 0x20, 0x00, 0x24, 0x01, 0x0B}));
}

// "__tls_base" that nothing else used was removed with the unreferenced
// sections: it has no index, so the body must not set one (index 0 would
// be the stack pointer).
TEST_F(WasmExeTlsTest, RemovedTlsBaseIsNotSet) {
  build(true);
  // Marks the section as the removal of unreferenced sections would. The expected body lacks the
  // first assignment, while those of the two address globals stay the same.
  out_.TlsBaseSym->objsection->Used = false;
  out_.generate_init_tls_body();
  EXPECT_EQ(bytes_of(*out_.InitTlsSym->objsection->data),
            (tbytes{0x00, 0x20, 0x00, 0x24, 0x04, 0x20, 0x00, 0x41, 0x08, 0x6A, 0x24, 0x05, 0x0B}));
}

TEST_F(WasmExeTlsTest, NothingWithoutThreadSupport) {
  build(true);
  // The symbols and ".tbss" were made with threads on, so the calls below have work in front of
  // them and leave it undone because of the switch alone.
  threads(false);
  out_.set_tls_globals();
  out_.set_tls_address_globals();
  out_.generate_init_tls_body();
  out_.generate_init_shared_memory_body();
  EXPECT_EQ(out_.TlsSizeSym->LinkingData->GlobalInitializer.value, 0);
  EXPECT_EQ(out_.InitTlsSym->objsection->data, nullptr);
  EXPECT_EQ(out_.InitSharedMemorySym->objsection->data, nullptr);
}

TEST_F(WasmExeTlsTest, SharedMemoryInitBody) {
  build(true);
  // Two segments: ".rodata" and ".data"; "zek.resources" is empty.
  place(exe(".rodata", 1024), ".rodata.n_r", 1024, 100);
  place(exe(".data", 1136), ".data.n_d", 1136, 20);
  // An exe section without content gets no segment and no copy, so the segment numbers are 0 for
  // ".rodata" and 1 for ".data", and ".tbss" at 1024 takes no number either.
  exe("zek.resources", 1168);
  out_.generate_init_shared_memory_body();
  // The flag word lies at the stack's top, just below the data.
  const tbytes flag = cat({{0x41}, sleb(static_cast<int64_t>(TWasmExeOutput::stack_top_address()))});
  // The flag goes from 0 to 1 to 2. A compare-exchange of 0 to 1 returns the old value, and
  // br_table picks the way: 0 copies both segments, stores 2, wakes the waiters and jumps over the
  // wait; 1 waits while the flag is still 1, without a time limit; 2 goes straight to the end. The
  // store has to come before the wake-up. The data.drop instructions follow the blocks, so a
  // thread reaches them on any of the three ways.
  const tbytes expected = cat({
      {0x00, 0x02, 0x40, 0x02, 0x40, 0x02, 0x40},
      flag, {0x41, 0x00, 0x41, 0x01, 0xFE, 0x48, 0x02, 0x00},
      {0x0E, 0x02, 0x00, 0x01, 0x02, 0x0B},
      {0x41}, sleb(1024), {0x41, 0x00, 0x41}, sleb(100), {0xFC, 0x08, 0x00, 0x00},
      {0x41}, sleb(1136), {0x41, 0x00, 0x41}, sleb(20), {0xFC, 0x08, 0x01, 0x00},
      flag, {0x41, 0x02, 0xFE, 0x17, 0x02, 0x00},
      flag, {0x41, 0x7F, 0xFE, 0x00, 0x02, 0x00, 0x1A, 0x0C, 0x01, 0x0B},
      flag, {0x41, 0x01, 0x42, 0x7F, 0xFE, 0x01, 0x02, 0x00, 0x1A, 0x0B},
      {0xFC, 0x09, 0x00, 0xFC, 0x09, 0x01, 0x0B},
  });
  EXPECT_EQ(bytes_of(*out_.InitSharedMemorySym->objsection->data), expected);

  if (!have_wasm_validate()) GTEST_SKIP() << "wasm-validate is not installed";
  tmodule module;
  module.types = {TWasmFuncType({}, {})};
  module.functions = {0};
  module.bodies = {expected};
  module.shared_memory = true;
  // The body names segments 0 and 1, so two have to exist. The option makes the validator accept
  // the atomic instructions.
  module.passive_segment_sizes = {100, 20};
  EXPECT_EQ(validate(module, "--enable-threads"), "");
}

// ---------------------------------------------------------------------------
// The invoke helper

class WasmExeInvokeTest : public WasmExeRelocTest {
protected:
  // Function 0 is the helper (placeholder body with one relocation), then
  // one function per signature given, all address-taken in that order.
  TObjSection* build(const std::vector<TWasmFuncType>& targets) {
    text_ = exe(".text");
    TWasmObjSymbol* helper = function(text_, "zek_wasm_invoke_helper", 0, sig_helper);
    // Enters the helper among the output's symbols. NoHelperNoBody leaves this out, and no body is
    // generated there.
    new TExeSymbol(&out_.ExeSymbols, "zek_wasm_invoke_helper", helper);
    TObjSection* section = helper->objsection;
    // With the byte from function the placeholder is 5 bytes long, just enough for the
    // relocation's field. A generated body has to replace both the bytes and the relocation, or
    // the relocation would patch the new code.
    section->write_zeros(4);
    add_reloc(section, 0, helper, RELOC_FUNCTION_INDEX_LEB);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      function(text_, "f" + std::to_string(i), static_cast<int32_t>(i + 1), targets[i]);
      // Asked for in order, the table entries equal the function numbers: target i is function i +
      // 1 in entry i + 1.
      out_.indirect_table_index(static_cast<int32_t>(i + 1));
    }
    return section;
  }
  // The helper and its targets in a module for wasm-validate.
  std::string validate_helper(const std::vector<TWasmFuncType>& targets, const tbytes& body) {
    tmodule module;
    // The types are copied in the order of the output's list, so the type numbers inside the
    // generated body mean the same here. The helper's own signature was interned first and is type
    // 0.
    for (int32_t i = 0; i < out_.FuncTypes->count(); ++i) module.types.push_back(*out_.FuncTypes->item(i));
    module.functions.push_back(0);
    module.bodies.push_back(body);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // The signature was interned by build, so this finds its existing number and adds no type
      // after the list was copied.
      module.functions.push_back(
          static_cast<uint32_t>(out_.FuncTypes->intern_signature(targets[i])));
      tbytes target_body = {0x00};
      // A body has to leave the declared results on the stack, so one zero constant is pushed per
      // result. Parameters need nothing because the body does not read them, which lets targets
      // take v128 values as well.
      for (TWasmBasicType type : targets[i].results) {
        switch (type) {
          case wbt_i32: target_body = cat({target_body, {0x41, 0x00}}); break;
          case wbt_i64: target_body = cat({target_body, {0x42, 0x00}}); break;
          case wbt_f32: target_body = cat({target_body, {0x43, 0, 0, 0, 0}}); break;
          case wbt_f64: target_body = cat({target_body, {0x44, 0, 0, 0, 0, 0, 0, 0, 0}}); break;
          default: break;
        }
      }
      module.bodies.push_back(cat({target_body, {0x0B}}));
      module.elements.push_back(static_cast<uint32_t>(i + 1));
    }
    module.table_size = static_cast<uint32_t>(targets.size() + 1);
    return validate(module);
  }
  TExeSection* text_ = nullptr;
};

TEST_F(WasmExeInvokeTest, TwoSignatures) {
  const TWasmFuncType a({wbt_i32, wbt_f64}, {wbt_i64});  // type 1
  const TWasmFuncType b({}, {});                         // type 2
  // The repeated signature gives entries 1 and 3 the same branch, so there are two signature
  // blocks for three functions.
  const std::vector<TWasmFuncType> targets = {a, b, a};
  TObjSection* section = build(targets);
  out_.generate_invoke_helper_body();
  // Label 0 leaves the innermost block and reaches unreachable; labels 1 and 2 reach the code of
  // the two signatures. The default is 0, so an index past the table ends there too. Arguments are
  // packed without gaps, which puts the f64 at offset 4 after the i32. The result address is
  // pushed before the arguments because the store needs it below the value. The first signature
  // has to return, or it would run on into the second.
  const tbytes expected = {
      0x00,                                      // no locals
      0x02, 0x40, 0x02, 0x40, 0x02, 0x40,        // two signature blocks and one more
      0x20, 0x00, 0x0E, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00,  // entries 0..3, default 0
      0x0B, 0x00,                                // null entry: unreachable
      0x0B,                                      // signature 1: (i32, f64) -> (i64)
      0x20, 0x02,                                // result block
      0x20, 0x01, 0x28, 0x02, 0x00,              // i32.load offset 0
      0x20, 0x01, 0x2B, 0x02, 0x04,              // f64.load offset 4
      0x20, 0x00, 0x11, 0x01, 0x00,              // call_indirect type 1
      0x37, 0x02, 0x00,                          // i64.store offset 0
      0x0F,                                      // return
      0x0B,                                      // signature 2: () -> ()
      0x20, 0x00, 0x11, 0x02, 0x00,
      0x0B};
  EXPECT_EQ(bytes_of(*section->data), expected);
  EXPECT_EQ(section->Size, expected.size());
  // The placeholder's relocation has to go with its bytes; left in place it would overwrite the
  // start of the new body.
  EXPECT_EQ(section->Relocations->count(), 0);

  if (!have_wasm_validate()) GTEST_SKIP() << "wasm-validate is not installed";
  EXPECT_EQ(validate_helper(targets, expected), "");
}

// Checks validity and not bytes, so without the tool there is nothing to test and the skip comes
// first. Several results reach the stack with the last on top, so the helper cannot store them in
// the plain way that suits a single one.
TEST_F(WasmExeInvokeTest, EveryValueTypeAndSeveralResultsValidate) {
  if (!have_wasm_validate()) GTEST_SKIP() << "wasm-validate is not installed";
  const std::vector<TWasmFuncType> targets = {
      TWasmFuncType({wbt_i64, wbt_f32, wbt_v128, wbt_f64}, {wbt_f32}),
      TWasmFuncType({wbt_i32}, {wbt_i32, wbt_f64, wbt_i32}),
      TWasmFuncType({}, {wbt_i64, wbt_i64}),
  };
  TObjSection* section = build(targets);
  out_.generate_invoke_helper_body();
  EXPECT_EQ(validate_helper(targets, bytes_of(*section->data)), "");
}

TEST_F(WasmExeInvokeTest, NoHelperNoBody) {
  text_ = exe(".text");
  TWasmObjSymbol* other = function(text_, "other", 0, sig_helper);
  other->objsection->write_zeros(3);
  out_.generate_invoke_helper_body();
  // The 4 bytes are the one from function and the three written above. The signature equals the
  // helper's, so the type alone does not select a function.
  EXPECT_EQ(other->objsection->data->byte_size(), 4u);
}

// A helper that nothing calls was removed with its data: it gets no body.
TEST_F(WasmExeInvokeTest, RemovedHelperGetsNoBody) {
  TObjSection* section = build({sig_void});
  section->Used = false;
  out_.generate_invoke_helper_body();
  // The placeholder of 1 + 4 bytes and its relocation are both as build left them.
  EXPECT_EQ(section->data->byte_size(), 5u);
  EXPECT_EQ(section->Relocations->count(), 1);
}

TEST_F(WasmExeInvokeTest, BadValueType) {
  // The signature is accepted when it is interned; the error comes when the helper has to load an
  // argument of a type it has no instruction for.
  build({TWasmFuncType({wbt_Unknown}, {})});
  expect_internal_error(ie_wexe_invoke_bad_value_type, [&] { out_.generate_invoke_helper_body(); });
}

// The dispatch with n table entries of one signature, as the layout of the
// helper requires it: above 1000 entries the range is halved with i32.lt_u.
tbytes expected_dispatch(int32_t first, int32_t last, int32_t depth, int32_t table_last) {
  tbytes out = {0x20, 0x00};
  if (last - first + 1 > 1000) {
    // The middle entry belongs to the upper half, as the comparison is "less than". For entries 0
    // to 1000 the middle is 500, which gives 0 to 499 and 500 to 1000. The if block adds a label
    // around both halves, so their branch depths are one higher.
    const int32_t middle = (first + last) / 2;
    out = cat({out, {0x41}, sleb(middle), {0x49, 0x04, 0x40},
               expected_dispatch(first, middle - 1, depth + 1, table_last), {0x05},
               expected_dispatch(middle, last, depth + 1, table_last), {0x0B}});
    return out;
  }
  // br_table counts from 0, so a range that starts later has its first entry subtracted from the
  // index.
  if (first > 0) out = cat({out, {0x41}, sleb(first), {0x6B}});
  // The range at the table's end lists its entries in full and adds the null block as default, for
  // indexes past the table. In other ranges the comparisons have already excluded larger indexes,
  // so the last entry's own label serves as the default: 0 to 499 is written with the count 499
  // and 500 labels.
  const bool at_end = last == table_last;
  out = cat({out, {0x0E}, uleb(at_end ? last - first + 1 : last - first)});
  for (int32_t k = first; k <= last; ++k) out = cat({out, uleb(depth + (k == 0 ? 0 : 1))});
  if (at_end) out = cat({out, uleb(depth)});
  return out;
}

TEST_F(WasmExeInvokeTest, DispatchSplitsAboveAThousandEntries) {
  // 1000 is the largest undivided range and 1001 the smallest divided one. With 2600 the halves, 0
  // to 1298 and 1299 to 2599, are still too large and are divided again, which tests the deeper
  // branch labels.
  for (int32_t entries : {1000, 1001, 2600}) {
    SCOPED_TRACE(entries);
    // Gives the block for each table entry: the null entry leads to block 0 and the others to
    // block 1, the one signature.
    std::vector<int32_t> blocks(static_cast<std::size_t>(entries), 1);
    blocks[0] = 0;
    tdynamicarray code(4096);
    out_.emit_invoke_dispatch(code, 0, entries - 1, 0, blocks);
    const tbytes bytes = bytes_of(code);
    EXPECT_EQ(bytes, expected_dispatch(0, entries - 1, 0, entries - 1));
    // 1000 entries stay one br_table; more are split.
    EXPECT_EQ(bytes[2] == 0x41, entries > 1000);
  }

  if (!have_wasm_validate()) GTEST_SKIP() << "wasm-validate is not installed";
  // With the null entry this makes 1501 table entries, so the divided dispatch is also validated
  // inside a complete helper, where its labels have to match the real blocks.
  std::vector<TWasmFuncType> targets(1500, TWasmFuncType({wbt_i32}, {wbt_i32}));
  TObjSection* section = build(targets);
  out_.generate_invoke_helper_body();
  EXPECT_EQ(validate_helper(targets, bytes_of(*section->data)), "");
}

// ---------------------------------------------------------------------------
// Map listings

TEST_F(WasmExeRelocTest, MapListings) {
  open_map();
  TExeSection* text = exe(".text");
  function(text, "main", 1, sig_void);
  function(text, "helper", 2, sig_helper);
  TExeSection* tags = exe(".wasm_tags");
  TWasmObjSymbol* tag = symbol("exc", AT_WASM_EXCEPTION_TAG, place(tags, ".wasm_tags.n_exc", 0, 1));
  static_cast<TWasmObjSection*>(tag->objsection)->MainFuncSymbol = tag;
  // The signature is set directly and not interned, so the type list below keeps the two entries
  // that came from the functions.
  tag->LinkingData->FuncType = std::make_unique<TWasmFuncType>(TWasmResultType{wbt_i32}, TWasmResultType{});
  tag->LinkingData->ExeTagIndex = 0;
  // Makes "helper", function 2, the first real entry. The listing starts at entry 1 and leaves out
  // the null entry.
  out_.indirect_table_index(2);
  out_.map_list_defined_functions();
  out_.map_list_tags();
  out_.map_list_types();
  out_.map_list_indirect_table();
  EXPECT_EQ(map_text(),
            "\nFunctions, defined in this module:\n"
            "  Function[1] main() -> ()\n"
            "  Function[2] helper(i32, i32, i32) -> ()\n"
            "\nTags, defined in this module:\n"
            "  Tag[0] exc(i32) -> ()\n"
            "\nType section\n"
            "  Type[0] () -> ()\n"
            "  Type[1] (i32, i32, i32) -> ()\n"
            "\nIndirect function table\n"
            "  Elem[1] = Function[2]\n");
}

}  // namespace
