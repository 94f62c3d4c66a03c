// The WebAssembly object-file reader: objects of the object writer read
// back with the same sections, symbols and relocations; hand-made and
// damaged files with the reader's messages; the checks that keep a crafted
// file from reaching outside the reader's tables.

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
#include "objects/aginternal.h"
#include "tests/objects/wasm_test_lists.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/wasm_bytes.h"

namespace fs = std::filesystem;

namespace {

// A string as the format stores it: the length as an unsigned LEB128 number, then the bytes with
// no terminator. "env" gives 03 65 6E 76.
tbytes name(const std::string& text) {
  return cat({uleb(text.size()), tbytes(text.begin(), text.end())});
}

// A section: its id, the payload's size and the payload.
tbytes section(uint8_t id, const tbytes& payload) {
  // The size is taken from the payload, so a section built here has a true size. The cases with a
  // false section size spell out their bytes by hand instead.
  return cat({{id}, uleb(payload.size()), payload});
}

// The name belongs to the payload and counts in the section's size. custom("name", {0x00}) gives
// id 0, size 6, then 04 and the four letters, then the one content byte.
tbytes custom(const std::string& section_name, const tbytes& content) {
  return section(0, cat({name(section_name), content}));
}

// The magic bytes, a zero and "asm", followed by version 1 as a little-endian 32-bit number.
const tbytes header = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};

// The pieces of a small module: one type () -> (), the function "f"
// imported from "env", and one defined function whose body is `end`.
const tbytes type_section = section(1, {0x01, 0x60, 0x00, 0x00});
// One import of kind 0, a function, with type index 0. Imports come first in the function index
// space, so in a module with this section "f" is function 0 and the first defined function is 1.
const tbytes import_f = section(2, cat({{0x01}, name("env"), name("f"), {0x00, 0x00}}));
// A count of one and the type index 0. The body stands apart in the code section, and the two
// counts have to agree.
const tbytes one_function = section(3, {0x01, 0x00});
// A count of one, a body size of 2, no local groups, and end. Count and size take the payload
// offsets 0 and 1, so the body starts at offset 2, from which the relocation offsets below are
// reckoned.
const tbytes one_body = section(10, {0x01, 0x02, 0x00, 0x0B});

// The leading 2 is the version of the linking data. The case with version 1 therefore goes through
// custom() directly.
tbytes linking(const tbytes& subsections) { return custom("linking", cat({{0x02}, subsections})); }
// Builds subsection 8. The count is the caller's word and is not compared with the entries; the
// subsection's size is computed over both.
tbytes symbol_table(uint32_t count, const tbytes& entries) {
  const tbytes content = cat({uleb(count), entries});
  return cat({{8}, uleb(content.size()), content});
}
// A defined function symbol of function index `index`.
tbytes function_symbol(uint32_t flags, uint32_t index, const std::string& symbol_name) {
  // Kind 0, flags, function index, name. An undefined function symbol without the explicit-name
  // flag carries no name in the format, so the case that needs one writes its entry by hand.
  return cat({{0x00}, uleb(flags), uleb(index), name(symbol_name)});
}

// Sets the compiler's globals up for a wasm32 target and gives each test its own folder. Objects
// come either from hand-made bytes through read_bytes() or from the assembler lists through
// assemble_and_write() and read_object(). Both ways end in read_, which symbol() searches, while
// the messages collect in capture_ for errors().
class WasmObjInputTest : public ::testing::Test {
protected:
  WasmObjInputTest()
      : saved_system_(target_info.system, system_wasm32_wasip1),
        saved_short_name_(target_info.short_name, "Wasip1"),
        saved_flags_(target_info.flags, tsystemflagset{tf_smartlink_sections}),
        saved_asm_flags_(target_asm.flags, tasmflagset{af_smartlink_sections}),
        saved_cpu_name_(target_cpu_name, "wasm32"),
        saved_switches_(active_settings.target_switch_set),
        saved_global_switches_(active_settings.global_switch_set),
        saved_data_(current_asm_data, asm_data_.get()),
        capture_(true) {
    // Threads are off unless a test turns them on before it reads. The thread-local test does so,
    // and then turns them off again to see the same bytes refused.
    active_settings.target_switch_set.exclude(ts_wasm_threads);
    active_settings.global_switch_set.exclude(cs_link_smart);
    std::string pattern = (fs::temp_directory_path() / "ogwasm_input_test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and root_ can be
    // set only after the call.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  ~WasmObjInputTest() override {
    std::error_code ec;
    // The overload with an error code reports a failure through ec rather than by an exception,
    // which must not leave a destructor.
    fs::remove_all(root_, ec);
  }

  std::string path(const std::string& file) const { return (root_ / file).string(); }

  // Writes the bytes as a file and reads it; the object data stays in
  // read_.
  bool read_bytes(const tbytes& bytes, const std::string& file = "in.o") {
    // The length is passed explicitly because the bytes contain zeros. The very first byte of the
    // header is one, so a view made from a plain C string would be empty.
    write_file(path(file),
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return read_object(file);
  }
  // Reads the object file in the test's folder; the object data stays in
  // read_.
  bool read_object(const std::string& file) {
    // The reader lives only for this call, whereas input_ and read_ stay for the test to inspect.
    tobjectreader reader{ctor_objreader_create{}};
    EXPECT_TRUE(reader.open_whole_file(path(file)));
    input_ = std::make_unique<TWasmObjInput>();
    // Stays null if the input creates no object data. read_ is then emptied below, so a test
    // cannot look at the object of an earlier read by mistake.
    TObjData* data = nullptr;
    const bool ok = input_->read_object_file(&reader, data);
    // Ownership is taken whether or not the read succeeded, so data left by a failed read is freed
    // too. The result of the read is returned separately.
    read_.reset(static_cast<TWasmObjData*>(data));
    return ok;
  }

  // The error texts, without the " while reading " and the file name that
  // each must end with.
  std::vector<std::string> errors(const std::string& file = "in.o") const {
    // "Error: Unknown section: 4 while reading <path>" becomes "Unknown section: 4". The file must
    // be the one that was read, since its full path is part of the suffix.
    std::vector<std::string> result;
    const std::string suffix = " while reading " + path(file);
    for (const std::string& text : capture_.messages.texts()) {
      std::string t = text;
      if (t.starts_with("Error: ")) t = t.substr(7);
      // A text without the suffix fails the test here but is still returned, uncut, so that the
      // later comparison shows it. The messages about function bodies carry the path in their
      // middle, and the tests for them read the captured texts directly.
      EXPECT_TRUE(t.ends_with(suffix)) << t;
      if (t.ends_with(suffix)) t.resize(t.size() - suffix.size());
      result.push_back(t);
    }
    return result;
  }

  // Needs a read that left object data in read_. A missing name gives a null pointer, which the
  // tests compare with nullptr before they use the symbol.
  TWasmObjSymbol* symbol(const std::string& symbol_name) const {
    return static_cast<TWasmObjSymbol*>(read_->Symbols->lookup(symbol_name));
  }

  // Assembles the lists and writes them to the file through the writer; the
  // object data written stays in written_.
  void assemble_and_write(const std::string& file) {
    TWasmAssembler assembler(ctor_assembler_create{}, &target_asm, false);
    assembler.object_file_name = path(file);
    // Set before the object is produced: the tests compare the file with the object data in
    // memory, which is taken out of the assembler below.
    assembler.keep_object_data = true;
    assembler.produce_object_file();
    // A failed ASSERT leaves this helper only, not the test that called it. The test would then go
    // on with whatever written_ held before.
    ASSERT_NE(assembler.object_data, nullptr);
    // release() gives up the assembler's ownership, so the data outlives the local assembler.
    written_.reset(static_cast<TWasmObjData*>(assembler.object_data.release()));
  }

  TAsmList& list() { return asm_data_->list(al_procedures); }
  // A new type object at each call, so no two functions or imports of a test are handed the same
  // pointer.
  TWasmFuncType* void_type() { return new TWasmFuncType({}, {}); }

  tsavedglobal<tsystem> saved_system_;
  tsavedglobal<std::string> saved_short_name_;
  tsavedglobal<tsystemflagset> saved_flags_;
  tsavedglobal<tasmflagset> saved_asm_flags_;
  tsavedglobal<std::string> saved_cpu_name_;
  tsavedglobal<ttargetswitches> saved_switches_;
  tsavedglobal<tglobalswitches> saved_global_switches_;
  // Members are initialised in the order of their declaration. The target globals above are set by
  // then, and the assembler data exists when saved_data_ takes its pointer. Destruction runs the
  // other way, so saved_data_ goes before the data it points to.
  std::unique_ptr<TAsmData> asm_data_{asm_data_class->create(ctor_asmdata_create{}, "test")};
  tsavedglobal<TAsmData*> saved_data_;
  tmessagecapture capture_;
  std::unique_ptr<TWasmObjData> written_;
  std::unique_ptr<TWasmObjInput> input_;
  // Declared after input_ and so destroyed before it.
  std::unique_ptr<TWasmObjData> read_;
  fs::path root_;
};

std::vector<uint8_t> section_bytes(TObjSection* section) {
  // A section without a data stream gives an empty vector, and the test below then skips the
  // stream access, which would go through a null pointer.
  std::vector<uint8_t> bytes(section->data != nullptr ? section->data->byte_size() : 0);
  if (!bytes.empty()) {
    // Reads from the start wherever the stream stood, and leaves it at the end. Calls can
    // therefore be repeated on the same section.
    section->data->set_position(0);
    section->data->read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  return bytes;
}

// One object with every kind of symbol the test knows goes through the writer and the reader.
// First written_ and read_ are compared section by section, relocations included; then the symbols
// are checked against a table of fixed expectations, which would also show an error that both
// sides share.
TEST_F(WasmObjInputTest, WriterObjectReadsBackWithItsSectionsSymbolsAndRelocations) {
  TAsmSymbol* fd_write = add_test_import(list(), *asm_data_, "fd_write",
                                         new TWasmFuncType({wbt_i32}, {wbt_i32}),
                                         "wasi_snapshot_preview1", "fd_write");
  TAsmSymbol* ext = add_test_import(list(), *asm_data_, "ext", void_type());
  // The false comes back as a mutable global, and the true of own_global below as an immutable
  // one, so the flag states that the global is constant.
  list().append_item(new tai_globaltype(ctor_globaltype_create_external{}, "__stack_pointer",
                                        wbt_i32, false));
  list().append_item(new tai_globaltype(ctor_globaltype_create_global{}, "own_global", wbt_i64,
                                        true, nullptr));
  list().append_item(new tai_tagtype("exc", {wbt_i32}));
  TAsmSymbol* stack_pointer = asm_data_->find_symbol("__stack_pointer");
  TAsmSymbol* tag = asm_data_->reference_symbol("exc", AT_WASM_EXCEPTION_TAG);
  // Six bytes with a local binding, which the final false asks for. Both are checked on the symbol
  // read back.
  TAsmSymbol* message = add_test_data(list(), *asm_data_, sec_rodata, "message", "Hello\n", false);
  // Declared ahead of its function because the code, the table and the debug data below need the
  // symbol's pointer for their relocations.
  TAsmSymbol* callee = asm_data_->declare_symbol("callee", AB_GLOBAL, AT_FUNCTION, nullptr);
  add_test_function(list(), *asm_data_, "callee", void_type(), {}, {new ttestcode({0x0B})});
  // Each piece is an opcode, followed by the field its relocation fills. The operands fit: the i32
  // of global.get is the argument of fd_write, and the address of message plus 2 is the value
  // thrown. The result of fd_write may stay on the stack, since the code after a throw is
  // unreachable.
  add_test_function(list(), *asm_data_, "caller", void_type(), {wbt_i32},
                    {new ttestcode({0x23}, RELOC_GLOBAL_INDEX_LEB, stack_pointer, 0),
                     new ttestcode({0x10}, RELOC_FUNCTION_INDEX_LEB, fd_write, 0),
                     new ttestcode({0x10}, RELOC_FUNCTION_INDEX_LEB, ext, 0),
                     new ttestcode({0x10}, RELOC_FUNCTION_INDEX_LEB, callee, 0),
                     new ttestcode({0x41}, RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, message, 2),
                     new ttestcode({0x08}, RELOC_TAG_INDEX_LEB, tag, 0, {0x0B})});
  // A second name for the same body. It must come back with the section of caller but without
  // taking the section's main symbol away from it.
  list().append_item(new tai_symbolpair(spk_set_global, "caller_alias", "caller"));
  // A table of addresses: a function's table index and a data address.
  TAsmSymbol* table = asm_data_->declare_symbol("table", AB_GLOBAL, AT_DATA, nullptr);
  // Two addresses of four bytes each, which gives the size of 8 checked at the end. The 3 added to
  // message exercises an addend in data, as the 2 in caller does in code.
  list().append_item(new tai_section(sec_data, "table", 0, secorder_default));
  list().append_item(tai_symbol::create_with_global_bind(table, 0));
  list().append_item(tai_const::create_symbol_address(callee));
  list().append_item(tai_const::create_symbol_address_plus(message, 3));
  list().append_item(new tai_symbol_end(table));
  // Debug data: a function offset and an offset inside the section itself.
  TAsmSymbol* info = asm_data_->declare_symbol("info_start", AB_LOCAL, AT_DATA, nullptr);
  // The two entries take different ways through the file: the first refers to a function, the
  // second to a symbol inside the debug section, which is written as a relocation against the
  // section itself.
  list().append_item(new tai_section(sec_debug_info, "", 0, secorder_default));
  list().append_item(tai_symbol::create(info, 0));
  list().append_item(tai_const::create_symbol_address_plus(callee, 1));
  list().append_item(tai_const::create_symbol_address_plus(info, 0));
  list().append_item(new tai_symbol_end(info));
  assemble_and_write("rt.o");

  // An ASSERT, because everything below dereferences read_.
  ASSERT_TRUE(read_object("rt.o"));
  EXPECT_TRUE(capture_.messages.empty()) << capture_.messages.texts()[0];

  // Every section with bytes comes back under its name with its bytes and
  // its relocations (type, place, target, addend).
  for (int32_t i = 0; i < written_->Sections->count(); ++i) {
    TWasmObjSection* original = written_->wasm_section_at(i);
    // Sections without bytes are left out of the comparison; the test makes no claim about whether
    // they come back.
    if (original->Size == 0) continue;
    SCOPED_TRACE(original->name_string());
    auto* copy = static_cast<TWasmObjSection*>(read_->find_section(original->name_string()));
    ASSERT_NE(copy, nullptr);
    // A code section comes back as the function's body, which the writer
    // takes from the start of the function's section.
    std::vector<uint8_t> want_bytes = section_bytes(original);
    if (original->is_code_section()) {
      // Needed before the size is read through the pointer. Each non-empty code section of the
      // writer is expected to have its main function.
      ASSERT_NE(original->MainFuncSymbol, nullptr);
      EXPECT_EQ(copy->Size, original->MainFuncSymbol->size);
      // The minimum only lets the expected bytes shrink. A plain resize to a larger copy would pad
      // them with zeros and could hide a difference.
      want_bytes.resize(std::min<std::size_t>(want_bytes.size(), copy->Size));
    }
    EXPECT_EQ(section_bytes(copy), want_bytes);
    EXPECT_EQ(copy->Options.contains(oso_executable), original->is_code_section());
    EXPECT_EQ(copy->Options.contains(oso_debug), original->is_debug_section());
    // Equal counts keep item_at below within both lists. The lists are compared by position, so
    // the order of the relocations has to survive as well.
    ASSERT_EQ(copy->Relocations->count(), original->Relocations->count());
    for (int32_t r = 0; r < original->Relocations->count(); ++r) {
      auto* want = static_cast<TWasmObjRelocation*>(original->Relocations->item_at(r));
      auto* got = static_cast<TWasmObjRelocation*>(copy->Relocations->item_at(r));
      SCOPED_TRACE(r);
      EXPECT_EQ(got->DataOffset, want->DataOffset);
      EXPECT_EQ(got->Addend, want->Addend);
      // A relocation against a section has no symbol to compare, so the section's name stands in
      // for it and the rest of the loop is skipped.
      if (want->symbol == nullptr && want->objsection != nullptr) {
        ASSERT_NE(got->objsection, nullptr);
        EXPECT_EQ(got->objsection->name_string(), want->objsection->name_string());
        continue;
      }
      ASSERT_NE(got->symbol, nullptr);
      // A function used from debug data comes back against the function
      // whose body holds it, with the offset in the addend.
      if (want->symbol->name_string() != "callee" || !copy->is_debug_section()) {
        // This branch covers all targets but callee, and callee too when it is used from code or
        // ordinary data.
        EXPECT_EQ(got->symbol->name_string(), want->symbol->name_string());
        EXPECT_EQ(got->effective_type(), want->effective_type());
      } else {
        // The name is not compared here, only the mark that the field holds an offset within a
        // function. The place and the addend were already compared above, as for the other
        // relocations.
        EXPECT_TRUE(got->IsFunctionOffsetI32);
      }
    }
  }

  // Symbols: bindings, types and the linking data.
  struct texpected {
    const char* name;
    TAsmsymbind bind;
    TAsmsymtype typ;
    // Null means that the symbol must have no section at all, as is the case for imports.
    const char* section;
  };
  // Some rows are not plain copies of the input: message was put into sec_rodata and returns in a
  // .data section, the tag exc returns external and without a section, and caller_alias shares the
  // section of caller.
  const texpected expected[] = {
      {"fd_write", AB_EXTERNAL, AT_FUNCTION, nullptr},
      {"ext", AB_EXTERNAL, AT_FUNCTION, nullptr},
      {"__stack_pointer", AB_EXTERNAL, AT_WASM_GLOBAL, nullptr},
      {"own_global", AB_GLOBAL, AT_WASM_GLOBAL, ".wasm_globals.n_own_global"},
      {"exc", AB_EXTERNAL, AT_WASM_EXCEPTION_TAG, nullptr},
      {"message", AB_LOCAL, AT_DATA, ".data.n_message"},
      {"callee", AB_GLOBAL, AT_FUNCTION, ".text.n_callee"},
      {"caller", AB_GLOBAL, AT_FUNCTION, ".text.n_caller"},
      {"caller_alias", AB_GLOBAL, AT_FUNCTION, ".text.n_caller"},
      {"table", AB_GLOBAL, AT_DATA, ".data.n_table"},
  };
  for (const texpected& want : expected) {
    SCOPED_TRACE(want.name);
    TWasmObjSymbol* got = symbol(want.name);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->bind, want.bind);
    EXPECT_EQ(got->typ, want.typ);
    if (want.section == nullptr) {
      EXPECT_EQ(got->objsection, nullptr);
    } else {
      ASSERT_NE(got->objsection, nullptr);
      EXPECT_EQ(got->objsection->name_string(), want.section);
    }
  }
  // A place inside debug data is written as no symbol: its uses are
  // relocations against the section (checked above).
  EXPECT_EQ(symbol("info_start"), nullptr);
  EXPECT_EQ(symbol("fd_write")->LinkingData->ImportModule, "wasi_snapshot_preview1");
  EXPECT_EQ(symbol("fd_write")->LinkingData->ImportName, "fd_write");
  // Checked before the next line goes through the pointer.
  ASSERT_NE(symbol("fd_write")->LinkingData->FuncType, nullptr);
  EXPECT_EQ(symbol("fd_write")->LinkingData->FuncType->to_text(), "(i32) -> (i32)");
  EXPECT_EQ(symbol("__stack_pointer")->LinkingData->GlobalType, wbt_i32);
  EXPECT_TRUE(symbol("__stack_pointer")->LinkingData->GlobalIsMutable);
  EXPECT_EQ(symbol("own_global")->LinkingData->GlobalType, wbt_i64);
  EXPECT_FALSE(symbol("own_global")->LinkingData->GlobalIsMutable);
  // own_global was given no initial value, yet its initializer must still have the global's own
  // type.
  EXPECT_EQ(symbol("own_global")->LinkingData->GlobalInitializer.typ, wbt_i64);
  EXPECT_EQ(symbol("exc")->LinkingData->FuncType->to_text(), "(i32) -> ()");
  // The body's section belongs to the function, not to its alias.
  auto* caller_section = static_cast<TWasmObjSection*>(symbol("caller")->objsection);
  EXPECT_EQ(caller_section->MainFuncSymbol, symbol("caller"));
  // A function's section holds exactly its body, so both sizes are the same number.
  EXPECT_EQ(symbol("caller")->size, caller_section->Size);
  EXPECT_EQ(symbol("message")->size, 6u);
  EXPECT_EQ(symbol("table")->size, 8u);
  // The section of a global counts 1, not the 8 bytes that an i64 would take in memory.
  EXPECT_EQ(read_->find_section(".wasm_globals.n_own_global")->Size, 1u);
}

// An object without any section is valid. The second half asks only whether a file looks like an
// object of this format: a refusal there must give no message, although read_object_file reports
// an error for the same wrong magic or version.
TEST_F(WasmObjInputTest, HeaderAloneIsAnEmptyObjectAndTheProbeIsSilent) {
  ASSERT_TRUE(read_bytes(header));
  EXPECT_EQ(read_->Sections->count(), 0);
  EXPECT_EQ(read_->Symbols->count(), 0);
  EXPECT_TRUE(capture_.messages.empty());

  struct tprobe {
    tbytes bytes;
    bool accepted;
  };
  // The header, a later version, the magic of an ELF file, and a file of three bytes that ends
  // inside the magic.
  const tprobe probes[] = {{header, true},
                           {{0x00, 0x61, 0x73, 0x6D, 0x02, 0x00, 0x00, 0x00}, false},
                           {{0x7F, 0x45, 0x4C, 0x46, 0x01, 0x00, 0x00, 0x00}, false},
                           {{0x00, 0x61, 0x73}, false}};
  for (const tprobe& probe : probes) {
    write_file_bytes(path("probe.o"), probe.bytes);
    // Each probe gets a fresh reader and input, so no read position or state carries over from the
    // one before.
    tobjectreader reader{ctor_objreader_create{}};
    ASSERT_TRUE(reader.open_whole_file(path("probe.o")));
    TWasmObjInput input;
    EXPECT_EQ(input.accepts_object_file(&reader), probe.accepted);
  }
  EXPECT_TRUE(capture_.messages.empty());
}

// The frame check a unit's object passes before the unit is loaded: the
// header, then sections that end exactly at the end of the file.
TEST_F(WasmObjInputTest, TheFrameCheckFindsFilesCutShort) {
  // Appends raw bytes to the header without computing a size, which allows sections that are cut
  // or have a wrong size.
  auto with = [](tbytes more) {
    tbytes bytes = header;
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  struct tcase {
    const char* what;
    tbytes bytes;
    bool whole;
  };
  // In "two sections" the second size is 82 00, a padded LEB128 for 2, and it is accepted. That
  // section's payload, 61 62, would announce a name of 97 bytes, so the check looks at frames and
  // not at contents. A 32-bit LEB128 has at most five bytes: six are refused even for the value 0,
  // and in FF FF FF FF 7F the fifth byte sets bits above bit 31.
  const tcase cases[] = {
      {"header alone", header, true},
      {"two sections", with({0x01, 0x01, 0x00, 0x00, 0x82, 0x00, 0x61, 0x62}), true},
      {"empty", {}, false},
      {"header cut", {0x00, 0x61, 0x73, 0x6D, 0x01}, false},
      {"other version", {0x00, 0x61, 0x73, 0x6D, 0x02, 0x00, 0x00, 0x00}, false},
      {"section cut", with({0x01, 0x01, 0x00, 0x00, 0x03, 0x61}), false},
      {"id alone", with({0x01}), false},
      {"size cut inside its bytes", with({0x00, 0x80}), false},
      {"size of six bytes", with({0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), false},
      {"size past 32 bits", with({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), false},
  };
  for (const tcase& c : cases) {
    write_file_bytes(path("frame.o"), c.bytes);
    EXPECT_EQ(wasm_object_file_whole(path("frame.o")), c.whole) << c.what;
  }
  // A file that does not exist and a folder both count as not whole, again without a message.
  EXPECT_FALSE(wasm_object_file_whole(path("missing.o")));
  EXPECT_FALSE(wasm_object_file_whole(root_.string()));
  EXPECT_TRUE(capture_.messages.empty());
}

// Damaged files and the messages they give, innermost first.
struct tdamaged {
  const char* what;
  tbytes bytes;
  // The complete list in the order of reporting: a missing, extra or reordered message fails the
  // case.
  std::vector<std::string> messages;
};

// Each case breaks one rule and has to fail with exactly the listed messages. Errors found inside
// a section are followed by one line for each enclosing level, while those that concern the object
// as a whole stand alone.
TEST_F(WasmObjInputTest, DamagedFilesGiveTheirMessages) {
  // The sizes and counts are wrong on purpose: the section past the end announces 16 bytes and has
  // one, the type count is 127 in a payload of four bytes, and the body past its section claims 9
  // bytes where 2 are left. In reloc.CODE the first byte is the index of the section patched,
  // counted from 0 in file order: type 0, function 1, code 2. After it come the number of entries
  // and then the type, offset and symbol of each.
  const tdamaged cases[] = {
      {"wrong magic",
       {0x7F, 0x45, 0x4C, 0x46, 0x01, 0x00, 0x00, 0x00},
       {"Not a WebAssembly object file: wrong magic number"}},
      {"wrong version",
       {0x00, 0x61, 0x73, 0x6D, 0x02, 0x00, 0x00, 0x00},
       {"Unsupported WebAssembly binary format version"}},
      {"second type section",
       cat({header, type_section, type_section}),
       {"Type section is duplicated", "Error reading the type section"}},
      {"import kind 5",
       cat({header, type_section, section(2, cat({{0x01}, name("env"), name("x"), {0x05}}))}),
       {"Unknown import type: $05", "Error reading the import section"}},
      {"2 bodies for 3 functions",
       cat({header, type_section, section(3, {0x03, 0x00, 0x00, 0x00}),
            section(10, {0x02, 0x02, 0x00, 0x0B, 0x02, 0x00, 0x0B})}),
       {"Code segment count in the code section does not match the function definition count "
        "in the function section",
        "Error reading the code section"}},
      {"data before data count",
       cat({header, section(11, {0x00}), section(12, {0x00})}),
       {"The data count section must occur before the data section",
        "Error reading the data count section"}},
      {"linking version 1",
       cat({header, custom("linking", {0x01})}),
       {"The 'linking' section has an unsupported version (expected version 2, got version 1)",
        "Error reading the 'linking' section",
        "Error encountered, while reading a custom section"}},
      {"relocation type 11",
       cat({header, type_section, one_function, one_body,
            linking(symbol_table(1, function_symbol(0, 0, "g"))),
            custom("reloc.CODE", {0x02, 0x01, 11, 0x01, 0x00})}),
       {"Unsupported relocation type: 11", "Error reading the relocation section 'reloc.CODE'",
        "Error encountered, while reading a custom section"}},
      {"body named only by an explicit name",
       cat({header, type_section, one_function, one_body,
            linking(symbol_table(1, function_symbol(WASM_SYM_EXPLICIT_NAME, 0, "g")))}),
       {"Code section 0 does not have a main symbol defined in the symbol table"}},
      {"table section",
       cat({header, section(4, {0x00})}),
       {"Unknown section: 4"}},
      {"section past the end of the file",
       cat({header, {0x01, 0x10, 0x01}}),
       {"Section exceeds beyond the end of file"}},
      {"type count beyond the section",
       cat({header, section(1, {0x7F, 0x60, 0x00, 0x00})}),
       {"Error reading the func types count", "Error reading the type section"}},
      {"body past its section",
       cat({header, type_section, one_function, section(10, {0x01, 0x09, 0x00, 0x0B})}),
       {"Code segment exceeds the bounds of the code section", "Error reading the code section"}},
      {"undefined flag on a defined function",
       cat({header, type_section, one_function, one_body,
            linking(symbol_table(2, cat({function_symbol(0, 0, "g"),
                                         {0x00}, uleb(WASM_SYM_UNDEFINED), uleb(0)})))}),
       {"WASM_SYM_UNDEFINED set on a SYMTAB_FUNCTION symbol, that is not an import"}},
      {"defined symbol on an imported function",
       cat({header, type_section, import_f, linking(symbol_table(1, function_symbol(0, 0, "f")))}),
       {"WASM_SYM_UNDEFINED not set on a SYMTAB_FUNCTION symbol, that is an import"}},
  };
  for (const tdamaged& damaged : cases) {
    SCOPED_TRACE(damaged.what);
    // errors() returns everything captured so far, so the messages of the previous case have to go
    // first.
    capture_.messages.clear();
    EXPECT_FALSE(read_bytes(damaged.bytes));
    EXPECT_EQ(errors(), damaged.messages);
  }
}

// Crafted files that reached outside the reader's tables or left the
// linker a field to patch outside its section.
TEST_F(WasmObjInputTest, CraftedIndicesAndOffsetsAreReadErrors) {
  // A data segment of 4 bytes at Data payload offset 5.
  const tbytes data_count_1 = section(12, {0x01});
  // Count, flags, the offset expression i32.const 0 end, the size 4, then the four bytes. The
  // first of these is at index 6 of the payload.
  const tbytes one_segment = section(11, {0x01, 0x00, 0x41, 0x00, 0x0B, 0x04, 1, 2, 3, 4});
  // Kind 1, no flags, the name, then segment 0, offset 0 and size 4, so the symbol covers the
  // whole segment.
  const tbytes data_symbol = cat({{0x01}, uleb(0), name("d"), uleb(0), uleb(0), uleb(4)});
  // The size 6 is written by hand: one byte for the count, three for the name ".d", one for the
  // alignment and one for the flags. A longer name needs another number here.
  const tbytes segment_info = cat({{5}, uleb(6), {0x01}, name(".d"), {0x00, 0x00}});
  // The code field at offset 2 would take the five bytes of a padded index, but the body has two.
  // The data field at offset 7 is byte 1 of the segment, and four bytes from there end one past
  // it. Offset 0 holds the count of bodies, before the first body at 2. The alignment 40 is an
  // exponent, meaning 2 to the 40. Relocation type 3 wants a data symbol and is given the function
  // g, with an addend as its last byte.
  const tdamaged cases[] = {
      {"global symbol index outside the globals",
       cat({header, linking(symbol_table(1, cat({{0x02}, uleb(0), uleb(7), name("g")})))}),
       {"Symbol index too high", "Error reading the WASM_SYMBOL_TABLE subsection of the 'linking' section",
        "Error reading the 'linking' section", "Error encountered, while reading a custom section"}},
      {"data count without a data section",
       cat({header, data_count_1}),
       {"Data segments announced by the data count section are missing from the data section"}},
      {"data count without data, with a data symbol",
       cat({header, data_count_1, linking(cat({symbol_table(1, data_symbol), segment_info}))}),
       {"Data segments announced by the data count section are missing from the data section"}},
      {"functions without a code section",
       cat({header, type_section, one_function,
            linking(symbol_table(1, function_symbol(0, 0, "g")))}),
       {"Code segment count in the code section does not match the function definition count "
        "in the function section"}},
      {"relocated code field past the end of its body",
       cat({header, type_section, one_function, one_body,
            linking(symbol_table(1, function_symbol(0, 0, "g"))),
            custom("reloc.CODE", {0x02, 0x01, 0x00, 0x02, 0x00})}),
       {"Relocated field exceeds the bounds of its code segment"}},
      {"relocated data field past the end of its segment",
       cat({header, type_section, one_function, one_body, data_count_1, one_segment,
            linking(cat({symbol_table(2, cat({function_symbol(0, 0, "g"), data_symbol})),
                         segment_info})),
            custom("reloc.DATA", {0x04, 0x01, 0x05, 0x07, 0x01, 0x00})}),
       {"Relocated field exceeds the bounds of its data segment"}},
      {"relocation offset outside every body",
       cat({header, type_section, one_function, one_body,
            linking(symbol_table(1, function_symbol(0, 0, "g"))),
            custom("reloc.CODE", {0x02, 0x01, 0x00, 0x00, 0x00})}),
       {"Relocation offset not found in code segment"}},
      {"segment alignment beyond 2 to the 30",
       cat({header, data_count_1, one_segment,
            linking(cat({{5}, uleb(6), {0x01}, name(".d"), {40, 0x00}}))}),
       {"Segment alignment too large in the WASM_SEGMENT_INFO subsection of the 'linking' "
        "section: 40",
        "Error reading the WASM_SEGMENT_INFO subsection of the 'linking' section",
        "Error reading the 'linking' section", "Error encountered, while reading a custom section"}},
      {"relocation against a symbol of the wrong kind",
       cat({header, type_section, one_function, one_body,
            linking(symbol_table(1, function_symbol(0, 0, "g"))),
            custom("reloc.CODE", {0x02, 0x01, 0x03, 0x00, 0x00, 0x00})}),
       {"Relocation must point to a SYMTAB_DATA symbol",
        "Error reading the relocation section 'reloc.CODE'",
        "Error encountered, while reading a custom section"}},
  };
  for (const tdamaged& damaged : cases) {
    SCOPED_TRACE(damaged.what);
    capture_.messages.clear();
    // The read has to fail as a whole; a message alone would not be enough.
    EXPECT_FALSE(read_bytes(damaged.bytes));
    EXPECT_EQ(errors(), damaged.messages);
  }
}

// Reads one object with three bindings, a global, a data segment and relocations in both code and
// data. The file is spelled out by hand, so the expected numbers follow from the bytes and not
// from what the writer does.
TEST_F(WasmObjInputTest, RelocationsAndBindingsOfAHandMadeObject) {
  // Two bodies: a global function with a call at payload offset 4 and a
  // global.get (type 13 in data) ; a local one and a weak one.
  const tbytes types = section(1, {0x01, 0x60, 0x00, 0x00});
  const tbytes functions = section(3, {0x03, 0x00, 0x00, 0x00});
  // One mutable i32 whose initial value is the expression i32.const 0x2A end, which is the 42
  // checked below.
  const tbytes globals = section(6, {0x01, 0x7F, 0x01, 0x41, 0x2A, 0x0B});
  const tbytes code = section(
      10, {0x03, 0x08, 0x00, 0x10, 0x81, 0x80, 0x80, 0x80, 0x00, 0x0B, 0x02, 0x00, 0x0B, 0x02, 0x00,
           0x0B});
  // The segment's offset expression is i32.const 0x10, hence the memory position 16. Its four
  // bytes start at payload offset 6.
  const tbytes data = section(11, {0x01, 0x00, 0x41, 0x10, 0x0B, 0x04, 0, 0, 0, 0});
  // The order fixes the symbol indices that the relocations use: main 0, helper 1, maybe 2,
  // counter 3, cell 4.
  const tbytes symbols = symbol_table(
      5, cat({function_symbol(0, 0, "main"), function_symbol(WASM_SYM_BINDING_LOCAL, 1, "helper"),
              function_symbol(WASM_SYM_BINDING_WEAK, 2, "maybe"),
              cat({{0x02}, uleb(0), uleb(0), name("counter")}),
              cat({{0x01}, uleb(0), name("cell"), uleb(0), uleb(0), uleb(4)})}));
  // The size 8 is the count, five bytes for ".bss", the alignment exponent 2 and the flags. The
  // exponent 2 becomes a section alignment of 4.
  const tbytes info = cat({{5}, uleb(8), {0x01}, name(".bss"), {0x02, 0x00}});
  // The extra global section moves the numbers: code is section 3 here and data is section 4,
  // which are the first bytes of the two relocation sections.
  const tbytes file = cat({header, types, functions, globals, code, data,
                           linking(cat({symbols, info})),
                           custom("reloc.CODE", {0x03, 0x01, 0x00, 0x04, 0x01}),
                           custom("reloc.DATA", {0x04, 0x01, 13, 0x06, 0x03}),
                           custom("name", {0x00})});
  // The "name" section is reported, and the rest of the file still read.
  EXPECT_TRUE(read_bytes(file));
  EXPECT_EQ(errors(), (std::vector<std::string>{"Unsupported custom section: 'name'"}));

  EXPECT_EQ(symbol("main")->bind, AB_GLOBAL);
  EXPECT_EQ(symbol("helper")->bind, AB_LOCAL);
  // A weak function counts as weak external although this object defines it.
  EXPECT_EQ(symbol("maybe")->bind, AB_WEAK_EXTERNAL);
  EXPECT_EQ(symbol("counter")->LinkingData->GlobalInitializer.value, 42);
  TObjSection* data_section = symbol("cell")->objsection;
  ASSERT_NE(data_section, nullptr);
  // The name comes from the segment info, and the segment keeps it even though it has bytes in the
  // file.
  EXPECT_EQ(data_section->name_string(), ".bss");
  EXPECT_EQ(data_section->SecAlign, 4);
  EXPECT_EQ(data_section->MemPos, 16u);

  TObjSection* main_section = symbol("main")->objsection;
  // An ASSERT, since item_at(0) needs an entry.
  ASSERT_EQ(main_section->Relocations->count(), 1);
  auto* call = static_cast<TWasmObjRelocation*>(main_section->Relocations->item_at(0));
  EXPECT_EQ(call->DataOffset, 2u);  // the body starts at payload offset 2
  EXPECT_EQ(call->symbol, symbol("helper"));
  EXPECT_EQ(call->effective_type(), RELOC_FUNCTION_INDEX_LEB);
  ASSERT_EQ(data_section->Relocations->count(), 1);
  auto* global_index = static_cast<TWasmObjRelocation*>(data_section->Relocations->item_at(0));
  // Payload offset 6 less the segment's start at 6.
  EXPECT_EQ(global_index->DataOffset, 0u);
  EXPECT_EQ(global_index->symbol, symbol("counter"));
  // In data the global's index is a plain 32-bit field, so type 13 is read as an absolute
  // relocation, unlike the LEB128 field of the call above.
  EXPECT_EQ(global_index->effective_type(), RELOC_ABSOLUTE);
}

TEST_F(WasmObjInputTest, WrittenLocalFunctionReadsBackLocal) {
  // A routine private to its object keeps its local binding through the
  // writer, so two objects may each define one of the same name.
  add_test_function(list(), *asm_data_, "entry", void_type(), {}, {new ttestcode({0x0B})});
  // The final false asks for a local symbol. entry, made without it, serves as the global
  // counterpart.
  add_test_function(list(), *asm_data_, "helper", void_type(), {}, {new ttestcode({0x0B})},
                    false);
  assemble_and_write("local.o");
  ASSERT_TRUE(read_object("local.o"));
  EXPECT_EQ(symbol("entry")->bind, AB_GLOBAL);
  EXPECT_EQ(symbol("helper")->bind, AB_LOCAL);
}

// With threads on, a thread-local variable may be the target of a global index relocation: the
// code reads its offset from a global. The file contains no such global, so the reader has to make
// it and link it with the variable.
TEST_F(WasmObjInputTest, ThreadLocalDataGetsItsOffsetGlobal) {
  // Has to come before the read, which decides by this switch whether the relocation is allowed.
  active_settings.target_switch_set.include(ts_wasm_threads);
  const tbytes types = section(1, {0x01, 0x60, 0x00, 0x00});
  const tbytes functions = section(3, {0x01, 0x00});
  // global.get (its index relocated); drop; end.
  const tbytes code =
      section(10, {0x01, 0x09, 0x00, 0x23, 0x80, 0x80, 0x80, 0x80, 0x00, 0x1A, 0x0B});
  // One segment of four zero bytes. The symbol tv covers all of it and carries the thread-local
  // flag; the segment info below marks the segment as well, with flags 2.
  const tbytes data = section(11, {0x01, 0x00, 0x41, 0x00, 0x0B, 0x04, 0, 0, 0, 0});
  const tbytes symbols = symbol_table(
      2, cat({function_symbol(0, 0, "f"),
              cat({{0x01}, uleb(WASM_SYM_TLS), name("tv"), uleb(0), uleb(0), uleb(4)})}));
  // The size 9 is the count, six bytes for ".tbss", the alignment exponent 2 and the flags 2.
  const tbytes info = cat({{5}, uleb(9), {0x01}, name(".tbss"), {0x02, 0x02}});
  ASSERT_TRUE(read_bytes(cat({header, types, functions, code, data, linking(cat({symbols, info})),
                              custom("reloc.CODE", {0x02, 0x01, 0x07, 0x04, 0x01})})));
  TWasmObjSymbol* tv = symbol("tv");
  EXPECT_EQ(tv->typ, AT_TLS);
  // The name is GOT.mem. followed by the variable's name. It appears nowhere in the file's symbol
  // table, which has only f and tv.
  TWasmObjSymbol* got = symbol("GOT.mem.tv");
  ASSERT_NE(got, nullptr);
  // The link goes both ways, from the variable to its global and back.
  EXPECT_EQ(tv->TlsGlobalSym, got);
  EXPECT_EQ(got->TlsDataSym, tv);
  EXPECT_EQ(got->typ, AT_WASM_GLOBAL);
  EXPECT_EQ(got->LinkingData->GlobalType, wbt_i32);
  ASSERT_NE(got->objsection, nullptr);
  EXPECT_EQ(got->objsection->name_string(), ".wasm_globals.n_GOT.mem.tv");
  // The global index field gets a second relocation against the offset
  // global.
  TObjSection* body = symbol("f")->objsection;
  // Both relocations concern the one index field in the body. The order matters to the checks:
  // first the relocation from the file against the variable, then the one that was added.
  ASSERT_EQ(body->Relocations->count(), 2);
  EXPECT_EQ(body->Relocations->item_at(0)->symbol, tv);
  EXPECT_EQ(body->Relocations->item_at(1)->symbol, got);
  // Payload offset 4 less the body's start at 2, the same place as the relocation from the file.
  EXPECT_EQ(body->Relocations->item_at(1)->DataOffset, 2u);

  // Without threads the same relocation is refused.
  active_settings.target_switch_set.exclude(ts_wasm_threads);
  capture_.messages.clear();
  EXPECT_FALSE(read_bytes(cat({header, types, functions, code, data,
                               linking(cat({symbols, info})),
                               custom("reloc.CODE", {0x02, 0x01, 0x07, 0x04, 0x01})})));
  ASSERT_FALSE(errors().empty());
  // The messages after the first are left open. It shows that without threads the relocation falls
  // under the ordinary rule and needs a global symbol.
  EXPECT_EQ(errors()[0], "Relocation must point to a SYMTAB_GLOBAL symbol");
}

// llvm-mc refers to the function table of every call_indirect through an
// undefined table symbol and relocation type 20 against it.
TEST_F(WasmObjInputTest, TableNumberRelocationAgainstTheFunctionTable) {
  const tbytes types = section(1, {0x01, 0x60, 0x00, 0x00});
  // One import of kind 1, a table: the element type, then limits without a maximum and with a
  // minimum of 0. The name and the element type vary so that cases can import a table that is not
  // the function table.
  auto table_import = [](const std::string& field, uint8_t element_type) {
    return section(2, cat({{0x01}, name("env"), name(field), {0x01, element_type, 0x00, 0x00}}));
  };
  const tbytes functions = section(3, {0x01, 0x00});
  // i32.const 0; call_indirect type 0, table (padded LEB128 at payload
  // offset 11, behind the body's size and locals); end.
  const tbytes code = section(10, {0x01, 0x0F, 0x00, 0x41, 0x00, 0x11, 0x80, 0x80, 0x80, 0x80,
                                   0x00, 0x80, 0x80, 0x80, 0x80, 0x00, 0x0B});
  // The table symbol has kind 5 and is undefined, so it carries no name of its own, and its name
  // comes from the import. The index is a parameter for the case that points outside the tables.
  auto symbols = [](uint32_t table_index) {
    return linking(symbol_table(2, cat({function_symbol(0, 0, "f"),
                                        {0x05}, uleb(WASM_SYM_UNDEFINED), uleb(table_index)})));
  };
  // Two entries against section 3, the code: type 6 at offset 6 with type index 0, and type 20 at
  // offset 11 with symbol 1. The number in the first entry is a type index and not a symbol.
  const tbytes relocs = custom("reloc.CODE", {0x03, 0x02, 0x06, 0x06, 0x00, 20, 0x0B, 0x01});
  const tbytes table = table_import("__indirect_function_table", 0x70);

  ASSERT_TRUE(read_bytes(cat({header, types, table, functions, code, symbols(0), relocs})));
  EXPECT_TRUE(errors().empty());
  TObjSection* body = symbol("f")->objsection;
  ASSERT_EQ(body->Relocations->count(), 2);
  auto* number = static_cast<TWasmObjRelocation*>(body->Relocations->item_at(1));
  // The mark is all that describes the target: the relocation has neither symbol nor section. Code
  // that follows a relocation's target has to test for this first.
  EXPECT_TRUE(number->IsTableNumber);
  EXPECT_EQ(number->DataOffset, 9u);  // the body starts at payload offset 2
  EXPECT_EQ(number->symbol, nullptr);
  EXPECT_EQ(number->objsection, nullptr);
  EXPECT_FALSE(static_cast<TWasmObjRelocation*>(body->Relocations->item_at(0))->IsTableNumber);

  // The two outer messages that follow each error found while the relocation section is read.
  const std::vector<std::string> in_relocs = {"Error reading the relocation section 'reloc.CODE'",
                                              "Error encountered, while reading a custom section"};
  auto with_relocs = [&](const std::string& first) {
    std::vector<std::string> all = {first};
    all.insert(all.end(), in_relocs.begin(), in_relocs.end());
    return all;
  };
  // With symbol index 1 and a single table the index is one too high. The case without a table has
  // its code at section 2, which the relocations do not match, but the symbol table fails before
  // this counts. In the last case the field at offset 13 takes five bytes and ends at 18, while
  // the body ends at 17; that error is found for the object as a whole and comes without outer
  // messages.
  const tdamaged cases[] = {
      {"table symbol index outside the tables",
       cat({header, types, table, functions, code, symbols(1), relocs}),
       {"Symbol index too high", "Error reading the WASM_SYMBOL_TABLE subsection of the 'linking' section",
        "Error reading the 'linking' section", "Error encountered, while reading a custom section"}},
      {"table symbol without any table",
       cat({header, types, functions, code, symbols(0), relocs}),
       {"Symbol index too high", "Error reading the WASM_SYMBOL_TABLE subsection of the 'linking' section",
        "Error reading the 'linking' section", "Error encountered, while reading a custom section"}},
      {"table number against a function symbol",
       cat({header, types, table, functions, code, symbols(0),
            custom("reloc.CODE", {0x03, 0x01, 20, 0x0B, 0x00})}),
       with_relocs("Relocation must point to a SYMTAB_TABLE symbol")},
      {"table number relocation past the symbols",
       cat({header, types, table, functions, code, symbols(0),
            custom("reloc.CODE", {0x03, 0x01, 20, 0x0B, 0x07})}),
       with_relocs("Relocation index outside the bounds of the symbol table")},
      {"another table than the function table",
       cat({header, types, table_import("other", 0x70), functions, code, symbols(0), relocs}),
       with_relocs("R_WASM_TABLE_NUMBER_LEB must point to the table __indirect_function_table")},
      {"an externref table",
       cat({header, types, table_import("__indirect_function_table", 0x6F), functions, code,
            symbols(0), relocs}),
       with_relocs("R_WASM_TABLE_NUMBER_LEB must point to the table __indirect_function_table")},
      // The type index keeps its relocation, which every index field needs.
      {"table number field past the end of its body",
       cat({header, types, table, functions, code, symbols(0),
            custom("reloc.CODE", {0x03, 0x02, 0x06, 0x06, 0x00, 20, 0x0D, 0x01})}),
       {"Relocated field exceeds the bounds of its code segment"}},
  };
  for (const tdamaged& damaged : cases) {
    SCOPED_TRACE(damaged.what);
    capture_.messages.clear();
    EXPECT_FALSE(read_bytes(damaged.bytes));
    EXPECT_EQ(errors(), damaged.messages);
  }
}

}  // namespace

// Each function body is decoded against the object's index spaces: a body
// that does not decode, or names an index outside them, is refused with its
// reason.  The object has the types () -> () and (i32) -> (), the imported
// function "f", an imported function table and one tag; the body checked
// is that of the defined function, of type (i32) -> ().  The call, the
// signatures and the tag of a body that decodes need their code
// relocations (written as the object writer writes them), even in an
// object without any, where they would keep the object's own numbers.
TEST_F(WasmObjInputTest, FunctionBodiesAreDecodedAgainstTheIndexSpaces) {
  // Type 0 takes and gives nothing, type 1 takes an i32. The defined function has type 1, so its
  // parameter is local 0 and its declared locals start at 1.
  const tbytes types = section(1, {0x02, 0x60, 0x00, 0x00, 0x60, 0x01, 0x7F, 0x00});
  const tbytes imports =
      section(2, cat({{0x02}, name("env"), name("f"), {0x00, 0x00},
                      name("env"), name("__indirect_function_table"), {0x01, 0x70, 0x00, 0x00}}));
  const tbytes functions = section(3, {0x01, 0x01});
  // One tag with attribute 0 and type 0, so throw 0 takes no operands.
  const tbytes tags = section(13, {0x01, 0x00, 0x00});
  // The symbols: 0 the defined function (index 1), 1 the tag.
  const tbytes symbols =
      linking(symbol_table(2, cat({function_symbol(0, 1, "g"), {0x04, 0x00, 0x00}, name("t")})));
  // The relocations: their count and entries, against the code section
  // (the file's section 4).
  auto object = [&](const tbytes& body, const tbytes& relocations) {
    // The code is section 4 after types, imports, functions and tags, and that number is put in
    // front of the case's relocations. With none given, no reloc.CODE section is written at all,
    // rather than one with a count of zero.
    return cat({header, types, imports, functions, tags,
                section(10, cat({{0x01}, uleb(body.size()), body})), symbols,
                relocations.empty() ? tbytes{} : custom("reloc.CODE", cat({{0x04}, relocations}))});
  };
  // A complete v128.const with its 16 bytes and a drop. The instruction is well formed, so it is
  // refused for its prefix and not for a missing operand.
  const tbytes v128_const = cat({{0xFD, 0x0C}, tbytes(16, 0x00), {0x1A}});
  // An index field of five bytes, as the writer leaves room for its
  // relocation.
  auto padded = [](uint8_t index) {
    // Holds for an index below 128: padded(1) is 81 80 80 80 00, which decodes to 1 like the
    // single byte 01.
    return tbytes{static_cast<uint8_t>(index | 0x80), 0x80, 0x80, 0x80, 0x00};
  };
  struct tcase {
    const char* what;
    tbytes body;
    // Only the part after the function's number. The loop below puts the fixed beginning and the
    // file's path in front of it.
    const char* reason;  // empty: the body is accepted
    // The count followed by the entries. The section index is added by object().
    tbytes relocations = {};  // empty: the object has no reloc.CODE
  };
  // In the big case call 1 is relocated against symbol 0, which is the function of index 1, so
  // symbol and function numbers differ. In the case without a relocation, offset 4 counts from the
  // start of the code payload: count, size, local groups and the call opcode take 0 to 3. A block
  // type may be padded, FF 7F for 7F, but the heap type of ref.null may not. In memory flags 0x42
  // the bit 0x40 announces a memory index, and the rest is the alignment exponent 2.
  const tcase cases[] = {
      {"end alone", {0x00, 0x0B}, ""},
      // Fields at payload offsets 8, 22, 32 and 72 (the body starts at 2).
      {"every index at its limit",
       cat({{0x01, 0x01, 0x7E,                       // one i64 local
             0x41, 0x00, 0x02}, padded(1),           // i32.const block (type 1)
            {0x0C, 0x01, 0x0B,                       // br 1 end
             0x20, 0x01, 0x1A, 0x41, 0x00, 0x10}, padded(1),  // local.get 1 drop call 1
            {0x41, 0x00, 0x41, 0x00, 0x11}, padded(1), {0x00},  // call_indirect type 1 table 0
            {0x41, 0x00, 0x25, 0x00, 0x1A,           // table.get 0
             0xD0, 0x70, 0x1A, 0xD0, 0x69, 0x1A,     // ref.null func, exn
             0x3F, 0x00, 0x1A, 0x41, 0x00, 0x28, 0x02, 0x00, 0x1A,  // memory.size 0, i32.load
             0xFE, 0x03, 0x00, 0xFC, 0x10, 0x00, 0x1A,  // atomic.fence, table.size 0
             0x1F, 0x40, 0x01, 0x02, 0x00, 0x0B,     // try_table catch_all 0
             0x08}, padded(0),                       // throw 0
            {0x0B}}),
       "",
       {0x04, 0x06, 8, 0x01, 0x00, 22, 0x00, 0x06, 32, 0x01, 0x0A, 72, 0x01}},
      {"a call without its relocation, in an object without any",
       cat({{0x00, 0x10}, padded(0), {0x0B}}), "index at offset 4 without its relocation"},
      {"a local group count beyond the body", {0x05, 0x0B}, "bad local declarations"},
      {"a cut local group", {0x01, 0x01}, "bad local declarations"},
      {"a local of no value type", {0x01, 0x01, 0x40, 0x0B}, "bad local type"},
      {"50000 locals besides the parameter",
       cat({{0x01}, uleb(50000), {0x7F, 0x0B}}), "too many locals"},
      {"no final end", {0x00, 0x02, 0x40, 0x0B}, "missing end"},
      {"bytes after the final end", {0x00, 0x0B, 0x01}, "code after the final end"},
      {"opcode 0xFF", {0x00, 0xFF, 0x0B}, "unknown opcode 0xFF"},
      {"a SIMD instruction", cat({{0x00}, v128_const, {0x0B}}), "unknown opcode 0xFD"},
      {"call_ref", {0x00, 0xD2, 0x00, 0x14, 0x00, 0x0B}, "unknown opcode 0x14"},
      {"a load aligned beyond the flags", {0x00, 0x41, 0x00, 0x28, 0x80, 0x01, 0x00, 0x1A, 0x0B},
       "bad memory operand"},
      {"a load from memory 1", {0x00, 0x41, 0x00, 0x28, 0x42, 0x01, 0x00, 0x1A, 0x0B},
       "bad memory operand"},
      // Naming the memory is the multi-memory encoding, also for memory 0.
      {"a load that names memory 0", {0x00, 0x41, 0x00, 0x28, 0x42, 0x00, 0x00, 0x1A, 0x0B},
       "bad memory operand"},
      {"an atomic load from memory 1",
       {0x00, 0x41, 0x00, 0xFE, 0x10, 0x42, 0x01, 0x00, 0x1A, 0x0B}, "bad operand of opcode 0xFE"},
      {"block type 2", {0x00, 0x02, 0x02, 0x0B, 0x0B}, "bad operand of opcode 0x02"},
      {"block type 0x7F in two bytes", {0x00, 0x02, 0xFF, 0x7F, 0x41, 0x00, 0x0B, 0x1A, 0x0B}, ""},
      {"br past the function", {0x00, 0x0C, 0x01, 0x0B}, "bad operand of opcode 0x0C"},
      {"br_table count beyond the body", {0x00, 0x41, 0x00, 0x0E, 0x7F, 0x00, 0x0B},
       "bad operand of opcode 0x0E"},
      {"local 1 of one parameter", {0x00, 0x20, 0x01, 0x1A, 0x0B}, "bad operand of opcode 0x20"},
      {"call 2 of two functions", {0x00, 0x10, 0x02, 0x0B}, "bad operand of opcode 0x10"},
      {"call_indirect type 2", {0x00, 0x41, 0x00, 0x11, 0x02, 0x00, 0x0B},
       "bad operand of opcode 0x11"},
      {"call_indirect table 1", {0x00, 0x41, 0x00, 0x11, 0x00, 0x01, 0x0B},
       "bad operand of opcode 0x11"},
      {"table.get 1", {0x00, 0x41, 0x00, 0x25, 0x01, 0x1A, 0x0B}, "bad operand of opcode 0x25"},
      {"throw 1 of one tag", {0x00, 0x08, 0x01, 0x0B}, "bad operand of opcode 0x08"},
      {"a try_table catch of tag 1", {0x00, 0x1F, 0x40, 0x01, 0x00, 0x01, 0x00, 0x0B, 0x0B},
       "bad operand of opcode 0x1F"},
      {"a try_table catch two blocks out", {0x00, 0x1F, 0x40, 0x01, 0x02, 0x02, 0x0B, 0x0B},
       "bad operand of opcode 0x1F"},
      {"ref.null of i32", {0x00, 0xD0, 0x7F, 0x1A, 0x0B}, "bad operand of opcode 0xD0"},
      {"ref.null func in two bytes", {0x00, 0xD0, 0xF0, 0x7F, 0x1A, 0x0B},
       "bad operand of opcode 0xD0"},
      {"memory.grow of memory 1", {0x00, 0x41, 0x00, 0x40, 0x01, 0x1A, 0x0B},
       "bad operand of opcode 0x40"},
      {"memory.copy into memory 1",
       {0x00, 0x41, 0x00, 0x41, 0x00, 0x41, 0x00, 0xFC, 0x0A, 0x01, 0x00, 0x0B},
       "bad operand of opcode 0xFC"},
      {"table.size 1", {0x00, 0xFC, 0x10, 0x01, 0x1A, 0x0B}, "bad operand of opcode 0xFC"},
      {"prefix 0xFC opcode 18", {0x00, 0xFC, 0x12, 0x0B}, "bad operand of opcode 0xFC"},
      {"atomic.fence 1", {0x00, 0xFE, 0x03, 0x01, 0x0B}, "bad operand of opcode 0xFE"},
      // The fence's reserved field is a byte, not a LEB128 number.
      {"atomic.fence 0 in two bytes", {0x00, 0xFE, 0x03, 0x80, 0x00, 0x0B},
       "bad operand of opcode 0xFE"},
      {"prefix 0xFE opcode 5", {0x00, 0xFE, 0x05, 0x0B}, "bad operand of opcode 0xFE"},
      {"select of no value type", {0x00, 0x41, 0x00, 0x41, 0x00, 0x41, 0x00, 0x1C, 0x01, 0x40, 0x0B},
       "bad operand of opcode 0x1C"},
      // The operand types, as an engine checks them.
      {"code after unreachable takes operands of any type", {0x00, 0x00, 0x6A, 0x1A, 0x0B}, ""},
      {"i32.add of an i64", {0x00, 0x42, 0x00, 0x41, 0x00, 0x6A, 0x1A, 0x0B},
       "type mismatch at opcode 0x6A"},
      {"i64.add of one operand", {0x00, 0x42, 0x00, 0x7C, 0x1A, 0x0B},
       "operand stack underflow at opcode 0x7C"},
      {"a value left at the function's end", {0x00, 0x41, 0x00, 0x0B},
       "values left at the end of a block at opcode 0x0B"},
      {"an i32 block that ends empty", {0x00, 0x02, 0x7F, 0x0B, 0x1A, 0x0B},
       "operand stack underflow at opcode 0x0B"},
      {"local.set of the i32 parameter to an i64", {0x00, 0x42, 0x00, 0x21, 0x00, 0x0B},
       "type mismatch at opcode 0x21"},
      {"call with an f32 argument", {0x00, 0x43, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x0B},
       "type mismatch at opcode 0x10"},
      {"call_indirect with an i64 index",
       {0x00, 0x41, 0x00, 0x42, 0x00, 0x11, 0x01, 0x00, 0x0B}, "type mismatch at opcode 0x11"},
      {"i32.load8_s aligned to 2 bytes", {0x00, 0x41, 0x00, 0x2C, 0x01, 0x00, 0x1A, 0x0B},
       "bad alignment at opcode 0x2C"},
      {"i64.store of an i32", {0x00, 0x41, 0x00, 0x41, 0x00, 0x37, 0x03, 0x00, 0x0B},
       "type mismatch at opcode 0x37"},
      {"an atomic load aligned below its width",
       {0x00, 0x41, 0x00, 0xFE, 0x10, 0x01, 0x00, 0x1A, 0x0B}, "bad alignment at opcode 0xFE"},
      {"an atomic add of an i64 to an i32",
       {0x00, 0x41, 0x00, 0x42, 0x00, 0xFE, 0x1E, 0x02, 0x00, 0x1A, 0x0B},
       "type mismatch at opcode 0xFE"},
      {"if without else that gives a value",
       {0x00, 0x41, 0x00, 0x04, 0x7F, 0x41, 0x00, 0x0B, 0x1A, 0x0B},
       "if without else of another result type at opcode 0x0B"},
      {"if and else that give an i32",
       {0x00, 0x41, 0x00, 0x04, 0x7F, 0x41, 0x00, 0x05, 0x41, 0x01, 0x0B, 0x1A, 0x0B}, ""},
      {"else that gives an i64 for an i32",
       {0x00, 0x41, 0x00, 0x04, 0x7F, 0x41, 0x00, 0x05, 0x42, 0x01, 0x0B, 0x1A, 0x0B},
       "type mismatch at opcode 0x0B"},
      {"else in a block", {0x00, 0x02, 0x40, 0x05, 0x0B, 0x0B}, "else without if at opcode 0x05"},
      {"br_if that carries an i64 to an i32 block",
       {0x00, 0x02, 0x7F, 0x42, 0x00, 0x41, 0x00, 0x0D, 0x00, 0x1A, 0x41, 0x00, 0x0B, 0x1A, 0x0B},
       "type mismatch at opcode 0x0D"},
      {"br to a loop carries its parameters",
       cat({{0x00, 0x41, 0x00, 0x03}, padded(1), {0x0C, 0x00, 0x0B, 0x0B}}), "",
       {0x01, 0x06, 6, 0x01}},
      {"br_table to blocks of other arities",
       {0x00, 0x02, 0x7F, 0x02, 0x40, 0x41, 0x00, 0x41, 0x00, 0x0E, 0x01, 0x00, 0x01, 0x0B,
        0x41, 0x00, 0x0B, 0x1A, 0x0B},
       "br_table labels of other arity at opcode 0x0E"},
      {"select of an i32 and an i64", {0x00, 0x41, 0x00, 0x42, 0x00, 0x41, 0x00, 0x1B, 0x1A, 0x0B},
       "type mismatch at opcode 0x1B"},
      {"select of two references", {0x00, 0xD0, 0x70, 0xD0, 0x70, 0x41, 0x00, 0x1B, 0x1A, 0x0B},
       "select without type of a reference at opcode 0x1B"},
      {"select with the type of its references",
       {0x00, 0xD0, 0x70, 0xD0, 0x70, 0x41, 0x00, 0x1C, 0x01, 0x70, 0x1A, 0x0B}, ""},
      {"a try_table catch_all_ref to a block without values",
       {0x00, 0x1F, 0x40, 0x01, 0x03, 0x00, 0x0B, 0x0B},
       "catch clause of another type than its label at opcode 0x1F"},
      {"return from a function without results", {0x00, 0x0F, 0x0B}, ""},
      {"ref.is_null of an i32", {0x00, 0x41, 0x00, 0xD1, 0x1A, 0x0B},
       "ref.is_null of a number at opcode 0xD1"},
      {"i32.trunc_sat_f32_s of an f64",
       {0x00, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0xFC, 0x00, 0x1A, 0x0B},
       "type mismatch at opcode 0xFC"},
  };
  // Several cases call or throw with indices that have no relocation and still expect another
  // reason. An index out of range or a wrong operand type is thus reported ahead of a missing
  // relocation, and a new case needs relocations only if its body decodes.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    capture_.messages.clear();
    const bool read = read_bytes(object(c.body, c.relocations));
    // Taken directly and not through errors(), because these messages have the path in the middle
    // and not at the end.
    const std::vector<std::string> texts = capture_.messages.texts();
    // An accepted body must also leave no message behind.
    if (*c.reason == '\0') {
      EXPECT_TRUE(read);
      EXPECT_TRUE(texts.empty()) << (texts.empty() ? "" : texts[0]);
      continue;
    }
    EXPECT_FALSE(read);
    ASSERT_FALSE(texts.empty());
    // The 0 counts the defined functions. The body belongs to function index 1, after the import,
    // but is the first body in the code section.
    EXPECT_EQ(texts[0], "Invalid function body in object " + path("in.o") + ": function 0: " +
                            c.reason);
  }
}

// An object of the compiler's own code that this compile wrote and that is
// unchanged since is taken as written: its bodies are not decoded again.  The same kind of body from
// a file nothing here wrote, or the written file changed afterwards, is
// checked as any input is.
TEST_F(WasmObjInputTest, AnObjectTheCompileWroteIsTakenAsWritten) {
  // i64.const 0, i32.const 0, then an add of either width: a type mismatch.
  auto object = [](uint8_t add) {
    // With 6A the i64 is the wrong operand, with 7C the i32 is, so both bodies fail when decoded
    // and differ in a single byte.
    const tbytes body = {0x00, 0x42, 0x00, 0x41, 0x00, add, 0x1A, 0x0B};
    return cat({header, type_section, one_function,
                section(10, cat({{0x01}, uleb(body.size()), body})),
                linking(symbol_table(1, function_symbol(0, 0, "g")))});
  };
  const std::string mismatch = "Invalid function body in object ";
  // read_bytes writes the file with the test's helper and not through the object writer, so the
  // body is checked.
  EXPECT_FALSE(read_bytes(object(0x6A), "elsewhere.o"));
  ASSERT_FALSE(capture_.messages.texts().empty());
  EXPECT_EQ(capture_.messages.texts()[0],
            mismatch + path("elsewhere.o") + ": function 0: type mismatch at opcode 0x6A");

  // This body is as wrong as the one refused above. A successful read can therefore only mean that
  // it was not decoded.
  const tbytes written = object(0x7C);
  {
    tobjectwriter writer{ctor_objwriter_create{}};
    // Set before the file is opened, so that it holds for the whole of the writing.
    writer.keep_known = true;
    ASSERT_TRUE(writer.open_new_file(path("own.o")));
    writer.append_bytes(written.data(), static_cast<uint32_t>(written.size()));
    // The file is finished and the writer gone at the end of this block, before the file is read.
    writer.finish_file();
  }
  capture_.messages.clear();
  EXPECT_TRUE(read_object("own.o"));
  EXPECT_TRUE(capture_.messages.texts().empty());
  // The object itself is still read in full, with its symbol table; only the check of the bodies
  // is left out.
  ASSERT_NE(symbol("g"), nullptr);

  // The add changed in the file: no longer the bytes written.
  tbytes changed = written;
  *std::find(changed.begin() + 8, changed.end(), uint8_t{0x7C}) = 0x6A;
  // Same path, same length and one other byte: path and size alone would not tell this file from
  // the one written.
  write_file_bytes(path("own.o"), changed);
  capture_.messages.clear();
  EXPECT_FALSE(read_object("own.o"));
  ASSERT_FALSE(capture_.messages.texts().empty());
  // The opcode named is 6A, the changed byte, so the bodies decoded are those now in the file.
  EXPECT_EQ(capture_.messages.texts()[0],
            mismatch + path("own.o") + ": function 0: type mismatch at opcode 0x6A");
}
