// The linked WebAssembly module on hand-made object datas shaped as the
// object reader leaves them: the link steps run in the internal linker's
// order, then the index spaces, the memory layout, the section bytes and
// the written module (checked by wasm-validate when the machine has it).

#include "objects/ogwasm_exe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "objects/ogmap.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/wasm_bytes.h"

namespace fs = std::filesystem;

namespace {

// Encodes a name as the binary format does: the byte length in unsigned LEB128, then the bytes
// with no terminator. "env" becomes 03 'e' 'n' 'v'.
tbytes name_bytes(const std::string& text) {
  return cat({uleb(text.size()), tbytes(text.begin(), text.end())});
}

// One module section as read back from the file.
struct tsection {
  uint8_t id;
  std::string custom_name;  // custom sections only
  tbytes payload;           // after the custom section's name
};

// Decodes one unsigned LEB128 number and leaves "at" on the byte after it. Seven bits per byte are
// added, lowest group first, until a byte without the top bit: 80 01 gives 0 | 1 << 7 = 128. At
// the end of the bytes it returns what it has gathered so far. The encoding must fit 64 bits, that
// is ten bytes at most.
uint64_t read_uleb(const tbytes& bytes, std::size_t& at) {
  uint64_t value = 0;
  int shift = 0;
  while (at < bytes.size()) {
    const uint8_t b = bytes[at++];
    value |= uint64_t{b & 0x7Fu} << shift;
    shift += 7;
    if ((b & 0x80) == 0) break;
  }
  return value;
}

// Cuts a written module into its sections, in file order. The sizes are taken as they stand, so
// the file must be a complete module. Reading starts at 8, behind the four magic bytes and the
// four version bytes.
std::vector<tsection> split_module(const tbytes& file) {
  std::vector<tsection> sections;
  std::size_t at = 8;
  while (at < file.size()) {
    tsection s;
    s.id = file[at++];
    const uint64_t size = read_uleb(file, at);
    // The end is fixed before a custom section's name is read, because the section size covers the
    // name too. The payload is then whatever lies between the name and this end.
    const std::size_t end = at + size;
    if (s.id == 0) {
      const uint64_t length = read_uleb(file, at);
      s.custom_name.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += length;
    }
    s.payload.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
    sections.push_back(s);
  }
  return sections;
}

// Answers the first section with this id and name, or nullptr. Sections other than custom ones
// have an empty custom_name, so the default argument suits them; for id 0 the name has to be
// given. The pointer refers into the vector and is valid only while that lives unchanged.
const tsection* find_section(const std::vector<tsection>& sections, uint8_t id,
                             const std::string& custom_name = "") {
  for (const tsection& s : sections)
    if (s.id == id && s.custom_name == custom_name) return &s;
  return nullptr;
}

// Asks the shell whether the tool is on the path; "command -v" exits with 0 when it finds it.
bool have_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The shared signatures list the parameters first and the results second, so i32_void takes one
// i32 and returns nothing.
const TWasmFuncType void_void({}, {});
const TWasmFuncType i32_void({wbt_i32}, {});
const TWasmFuncType i32x4_i32({wbt_i32, wbt_i32, wbt_i32, wbt_i32}, {wbt_i32});

// Builds one input object data as the object reader makes it.
struct tinput {
  // The object data is created through its class object and kept as a plain pointer. This struct
  // does not delete it; the tests hand it to the output with take_object_data and go on looking up
  // symbols through it afterwards.
  explicit tinput(const std::string& name)
      : data(static_cast<TWasmObjData*>(
            wasm_obj_data_class.create(ctor_objdata_create{}, name))) {}

  // Looks the symbol up by name and creates it when it is new. A reference made before the
  // definition therefore yields the same object that function() or global() fills in later, and
  // tests use the same call to read the results of the link.
  TWasmObjSymbol* symbol(const std::string& name) {
    return static_cast<TWasmObjSymbol*>(data->find_or_create_symbol(name));
  }

  // A function with its body (locals and code, without the size field).
  TWasmObjSymbol* function(const std::string& name, TWasmFuncType signature, tbytes body,
                           const std::string& export_name = "") {
    // The name prefix makes the section match the ".text*" pattern of the order pass. The keep
    // option holds it in the link even when nothing refers to it; a test that wants a function
    // dropped has to remove that option.
    auto* section = static_cast<TWasmObjSection*>(data->find_or_create_section(
        ".text.n_" + name, 1, {oso_Data, oso_load, oso_executable, oso_keep}, false));
    // The body starts with its locals count, so relocation offsets count from that byte and not
    // from the size field, which is added only in the module.
    section->write_bytes(body.data(), static_cast<uint32_t>(body.size()));
    TWasmObjSymbol* s = symbol(name);
    s->bind = AB_GLOBAL;
    s->typ = AT_FUNCTION;
    s->objsection = section;
    // The size can be read only after the body is written, as writing is what makes the section
    // grow.
    s->size = section->Size;
    // The section must know its function symbol: the link ends with
    // ie_wexe_function_without_main_symbol for a code section that has none.
    section->MainFuncSymbol = s;
    s->LinkingData->FuncType = std::make_unique<TWasmFuncType>(signature);
    if (!export_name.empty()) {
      s->LinkingData->IsExported = true;
      s->LinkingData->ExportName = export_name;
    }
    return s;
  }

  // A function imported under its own name.
  TWasmObjSymbol* imported_function(const std::string& name, TWasmFuncType signature) {
    // An import has a signature but no section. The module it comes from is not recorded here;
    // import_from has to supply a library holding the same name, which symbol resolution then
    // finds.
    TWasmObjSymbol* s = symbol(name);
    s->bind = AB_EXTERNAL;
    s->typ = AT_FUNCTION;
    s->LinkingData->FuncType = std::make_unique<TWasmFuncType>(signature);
    return s;
  }

  // Defines a WebAssembly global. Its type, mutability and start value travel in the linking data,
  // while the section content serves only to number it.
  TWasmObjSymbol* global(const std::string& name, TWasmBasicType type, bool is_mutable,
                         int64_t value) {
    auto* section = static_cast<TWasmObjSection*>(data->find_or_create_section(
        ".wasm_globals.n_" + name, 1, {oso_Data, oso_load, oso_keep}, false));
    // One byte per global makes an address inside ".wasm_globals" equal to the global's index:
    // with the stack pointer at 0, the next global lands at address 1.
    section->write_zeros(1);
    TWasmObjSymbol* s = symbol(name);
    s->bind = AB_GLOBAL;
    s->typ = AT_WASM_GLOBAL;
    s->objsection = section;
    s->size = 1;
    section->MainFuncSymbol = s;
    s->LinkingData->GlobalType = type;
    s->LinkingData->GlobalIsMutable = is_mutable;
    s->LinkingData->GlobalInitializer = {type, value};
    return s;
  }

  // Defines an exception tag in the same way as a global, with one byte per tag. The signature
  // gives the types of the values the exception carries.
  TWasmObjSymbol* tag(const std::string& name, TWasmFuncType signature) {
    auto* section = static_cast<TWasmObjSection*>(data->find_or_create_section(
        ".wasm_tags.n_" + name, 1, {oso_Data, oso_load, oso_keep}, false));
    section->write_zeros(1);
    TWasmObjSymbol* s = symbol(name);
    s->bind = AB_GLOBAL;
    s->typ = AT_WASM_EXCEPTION_TAG;
    s->objsection = section;
    s->size = 1;
    section->MainFuncSymbol = s;
    s->LinkingData->FuncType = std::make_unique<TWasmFuncType>(signature);
    return s;
  }

  // Adds raw bytes under a full section name, whose prefix decides which output section collects
  // it. Without oso_Data in the options the bytes are ignored. No symbol is attached, so a ".text"
  // section made this way lacks its function symbol.
  TWasmObjSection* data_section(const std::string& name, tbytes bytes, int32_t alignment,
                                TObjSectionOptions options = {oso_Data, oso_load, oso_write,
                                                              oso_keep}) {
    auto* section = static_cast<TWasmObjSection*>(
        data->find_or_create_section(name, alignment, options, false));
    if (options.contains(oso_Data))
      section->write_bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return section;
  }

  // Zero-filled data as the reader makes it; a huge one only claims its
  // size, as nothing writes it.
  TWasmObjSection* bss_section(const std::string& name, uint32_t size, int32_t alignment) {
    auto* section = static_cast<TWasmObjSection*>(data->find_or_create_section(
        name, alignment, {oso_Data, oso_load, oso_write, oso_keep}, false));
    // Up to 64 KiB real zeros are written. Above that reserve() raises the size alone, which lets
    // a test claim nearly 4 GiB without allocating it.
    if (size <= 65536)
      section->write_zeros(size);
    else
      section->reserve(size);
    return section;
  }

  // A function () -> () that reads the stack pointer, as every compiled
  // routine with a frame does: global.get with a five-byte index, drop.
  TWasmObjSymbol* stack_user(const std::string& name, const std::string& export_name = "") {
    // The nine bytes are: no locals (00), global.get (23), index 0 stretched to five bytes, drop
    // (1A) and end (0B). The stretched index leaves room for any 32-bit value.
    TWasmObjSymbol* f = function(name, void_void,
                                 {0x00, 0x23, 0x80, 0x80, 0x80, 0x80, 0x00, 0x1A, 0x0B},
                                 export_name);
    // The symbol is only referenced here and gets no section. Its definition comes from the script
    // symbol of the same name that load() announces before it takes the objects.
    TWasmObjSymbol* sp = symbol("__stack_pointer");
    sp->typ = AT_WASM_GLOBAL;
    relocate(f->objsection, 2, sp, RELOC_GLOBAL_INDEX_LEB);
    return f;
  }

  // A call to the function: "call" with a five-byte index field.
  static tbytes call_bytes() { return {0x10, 0x80, 0x80, 0x80, 0x80, 0x00}; }

  // Records that the field at "offset" in the section is to receive the target's index. The offset
  // points at the index itself, one byte past the opcode. The list is created with the first
  // relocation, so sections without any keep a null list.
  void relocate(TObjSection* section, uint32_t offset, TObjSymbol* target,
                TObjRelocationType type) {
    if (section->Relocations == nullptr)
      section->Relocations = std::make_unique<TZETypedObjectList<TObjRelocation>>(true);
    section->Relocations->append(
        new TWasmObjRelocation(TObjRelocation::for_symbol{}, offset, target, type));
  }

  TWasmObjData* data;
};


// Runs a link in steps on one output, out_. The usual order is load(), order_and_select(),
// layout(), relocate_and_write(), all inside one run() call so that an abort in a step skips the
// later ones. The target, the settings, the stack and heap sizes and the link map are process-wide
// globals, which the fixture replaces for the length of a test.
class WasmExeOutputTest : public ::testing::Test {
protected:
  WasmExeOutputTest()
      : saved_system_(target_info.system, system_wasm32_wasip1),
        saved_short_name_(target_info.short_name, "Wasip1"),
        saved_settings_(active_settings),
        saved_map_(current_link_map),
        saved_stack_(stack_size, 65536),
        saved_heap_(heap_size, 0),
        saved_max_heap_(max_heap_size, 0) {
    // Threads and smart linking start switched off. A test that wants threads has to include the
    // switch before load(), since load() and order() both consult it.
    active_settings.target_switch_set.exclude(ts_wasm_threads);
    active_settings.global_switch_set.exclude(cs_link_smart);
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the name of the new directory.
    std::string pattern = (fs::temp_directory_path() / "ogwasm_exe_test_XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // The global map pointer is cleared before the map is destroyed, so that it does not dangle in
  // between. The error code overload keeps remove_all from reporting a failure by exception, which
  // must not leave a destructor.
  ~WasmExeOutputTest() override {
    current_link_map = nullptr;
    map_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static bool threads() { return active_settings.target_switch_set.contains(ts_wasm_threads); }

  // Runs the action; answers the internal error that ended it (0 for none).
  int32_t run(const std::function<void()>& action) {
    // Codes of an earlier run are cleared first, so a test may call run() repeatedly. An abort
    // caused by an ordinary fatal message records no internal error and also gives 0; such tests
    // must look at the captured messages as well.
    capture_.internal_errors.codes.clear();
    try {
      action();
    } catch (const ECompilerAbort&) {
    }
    return capture_.internal_errors.codes.empty() ? 0 : capture_.internal_errors.codes.back();
  }

  // The load pass and symbol resolution of the WASI link script.
  void load(std::vector<tinput*> inputs) {
    // The script symbols are announced before the objects are taken, and the import libraries are
    // consulted only after undefined symbols have been bound among the objects. Each input is
    // handed over once.
    out_.begin_load_pass();
    out_.script_define_symbol("__stack_pointer");
    if (threads())
      for (const char* name : {"__tls_base", "__tls_size", "__tls_align", "__wasm_init_tls",
                               "__zek_wasm_init_shared_memory"})
        out_.script_define_symbol(name);
    for (tinput* input : inputs) out_.take_object_data(input->data);
    out_.bind_undefined_symbols(nullptr);
    out_.resolve_against_import_libraries(&imports_);
    out_.settle_external_references();
  }

  // Fills one output section: the named symbols first, then the object sections matching the
  // pattern, then the trailing symbols. Position matters, because globals and functions are
  // numbered in placement order. That is how "__stack_pointer" gets global index 0 and the
  // shared-memory initialiser becomes the last function.
  void exe_section(const std::string& name, std::vector<std::string> symbols,
                   const std::string& pattern, std::vector<std::string> symbols_after = {}) {
    out_.order_open_exe_section(name);
    for (const std::string& s : symbols) out_.order_place_symbol(s);
    out_.order_add_object_sections(pattern);
    for (const std::string& s : symbols_after) out_.order_place_symbol(s);
    out_.order_close_exe_section();
  }

  // The order pass of the WASI link script, section removal and the index
  // spaces.
  void order_and_select(bool debug = false) {
    order(debug);
    out_.finish_section_selection();
  }
  // Separate from order_and_select() so that a test can go on to the memory layout without
  // finish_section_selection(). The debug sections are placed only on request.
  void order(bool debug = false) {
    out_.begin_order_pass();
    if (threads())
      exe_section(".wasm_globals", {"__stack_pointer", "__tls_base", "__tls_size", "__tls_align"},
                  ".wasm_globals.*");
    else
      exe_section(".wasm_globals", {"__stack_pointer"}, ".wasm_globals.*");
    exe_section(".wasm_tags", {}, ".wasm_tags*");
    if (threads()) {
      exe_section(".text", {}, ".text*", {"__wasm_init_tls", "__zek_wasm_init_shared_memory"});
      exe_section(".tbss", {}, ".tbss*");
    } else {
      exe_section(".text", {}, ".text*");
    }
    // This sequence is also the order in memory, so ".rodata" comes before ".data" and ".bss" lies
    // last. Each pattern is the name plus a star, which takes in the per-symbol sections such as
    // ".data.n_a".
    for (const char* name : {".rodata", ".data", "zek.resources", "zek.reshandles", ".bss"})
      exe_section(name, {}, std::string(name) + "*");
    if (debug)
      for (const char* name : {".debug_info", ".debug_abbrev"})
        exe_section(name, {}, std::string(name) + "*");
    out_.end_order_pass();
    // Unreachable sections go first, because dropping them can leave an output section empty, and
    // that is what the next call looks for.
    out_.drop_unreachable_sections();
    out_.disable_empty_sections();
  }

  // Lays the output sections out one after another in their placed order. Each one is finished
  // before the next is started, so addresses follow from the sections before.
  void layout() {
    out_.begin_memory_layout_pass();
    for (int32_t i = 0; i < out_.ExeSections.count(); ++i) {
      out_.layout_exe_section_memory(out_.ExeSections.item_at(static_cast<uint64_t>(i))->name());
      out_.finish_exe_section_memory();
    }
  }

  // The relocations must be applied before the image is saved, or the index fields would still
  // hold their zero placeholders. The path is kept in path_ for the checks. ASSERT_TRUE leaves
  // only this function, which is why it returns void.
  void relocate_and_write(const std::string& file = "prog.wasm") {
    out_.apply_all_relocations();
    path_ = (fs::path(root_) / file).string();
    ASSERT_TRUE(out_.save_image_file(path_));
  }

  // The lines of errors and worse.
  std::vector<std::string> errors() const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : capture_.messages.messages)
      if ((m.level & (vl_error | vl_fatal)) != 0) result.push_back(m.line);
    return result;
  }

  // Empty when the validator passes or is missing; its output otherwise.
  std::string validate(const std::string& path, bool with_threads = false) {
    // A machine without the tool gives the same empty answer as a valid module, so the byte
    // comparisons in the tests have to stand on their own.
    if (!have_tool("wasm-validate")) return "";
    const std::string log = (fs::path(root_) / "validate.log").string();
    // A shared memory is accepted only with the threads feature named on the command line. Both
    // output streams go to a log, whose text becomes the failure message.
    const std::string command = "wasm-validate " +
                                std::string(with_threads ? "--enable-threads " : "") + path +
                                " >" + log + " 2>&1";
    if (std::system(command.c_str()) == 0) return "";
    return "wasm-validate failed: " + read_file(log);
  }

  // Must be called before the link steps, as the map receives its lines through the global pointer
  // while they run.
  void open_map() {
    map_path_ = (fs::path(root_) / "prog.map").string();
    map_ = std::make_unique<texemap>(map_path_);
    current_link_map = map_.get();
  }
  // Flushes first, since the file is read back while the map is still open.
  std::string map_text() {
    map_->flush();
    return read_file(map_path_);
  }

  // The usual program: "_start" (exported) calls the imported "ext" and
  // "helper"; "helper" and the unused "unused" (not kept) follow.
  void program(tinput& in) {
    // The body of "_start" is 23 bytes long: the locals count at 0, four i32.const 0 at 1 to 8,
    // call at 9, drop at 15, call at 16 and end at 22. The index fields to relocate therefore
    // start at 10 and 17.
    TWasmObjSymbol* ext = in.imported_function("ext", i32x4_i32);
    TWasmObjSymbol* helper_ref = in.symbol("helper");
    // Four arguments, call ext, drop its result, call helper.
    const tbytes start_body = cat({{0x00},
                      {0x41, 0x00, 0x41, 0x00, 0x41, 0x00, 0x41, 0x00},
                      tinput::call_bytes(),
                      {0x1A},
                      tinput::call_bytes(),
                      {0x0B}});
    TWasmObjSymbol* start = in.function("_start", void_void, start_body, "_start");
    in.relocate(start->objsection, 10, ext, RELOC_FUNCTION_INDEX_LEB);
    in.relocate(start->objsection, 17, helper_ref, RELOC_FUNCTION_INDEX_LEB);
    in.stack_user("helper");
    TWasmObjSymbol* unused = in.function("unused", i32_void, {0x00, 0x0B});
    // With the keep option gone and no relocation pointing at it, this function is unreachable and
    // must get no index.
    unused->objsection->Options.exclude(oso_keep);
  }

  // Makes a function available for import. A library is created once per module name, so a second
  // import from "env" joins the first one. Being listed here does not put a function into the
  // module; some object has to refer to it.
  void import_from(const std::string& module, const std::string& name) {
    TImportLibrary* library = imports_.lookup(module);
    if (library == nullptr) library = new TImportLibrary(&imports_, module);
    new TImportSymbol(&library->ImportSymbols, name, name, 0, false);
  }

  // Members are built in this order and destroyed in reverse. The saved globals stand before out_,
  // so the output is created with the WebAssembly target already set and is gone before the old
  // values come back.
  tmessagecapture capture_{true};
  tsavedglobal<tsystem> saved_system_;
  tsavedglobal<std::string> saved_short_name_;
  tsavedglobal<tsettings> saved_settings_;
  tsavedglobal<texemap*> saved_map_;
  tsavedglobal<int32_t> saved_stack_;
  tsavedglobal<int64_t> saved_heap_;
  tsavedglobal<int64_t> saved_max_heap_;
  TZETypedHashObjectList<TImportLibrary> imports_{true};
  TWasmExeOutput out_{TExeOutput::create{}};
  std::string root_;
  std::string path_;
  std::unique_ptr<texemap> map_;
  std::string map_path_;
};

// ---------------------------------------------------------------------------

TEST_F(WasmExeOutputTest, WholeProgramWithoutThreads) {
  tinput in("prog.o");
  program(in);
  in.global("counter", wbt_i64, true, -5);
  // No read-only data: ".data" holds the first data and starts 16 bytes
  // above the stack's top.
  in.data_section(".data.n_a", {1, 2, 3}, 1);
  // The alignment of 4 moves these bytes from offset 3 to offset 4, which leaves the one-byte gap
  // checked below.
  in.data_section(".data.n_b", {9, 9, 9, 9}, 4);
  in.bss_section(".bss.n_z", 100, 8);
  import_from("env", "ext");
  // No object refers to this function, so it must appear neither in the Import section nor in the
  // map.
  import_from("env", "never_called");
  open_map();
  ASSERT_EQ(run([&] {
              load({&in});
              order_and_select();
              layout();
              relocate_and_write();
            }),
            0);
  EXPECT_EQ(errors(), std::vector<std::string>{});

  // Index spaces: the used import first, then ".text" in placement order.
  EXPECT_EQ(out_.FuncImports.size(), 1u);
  EXPECT_EQ(out_.FuncImports[0].ModName, "env");
  EXPECT_EQ(out_.FuncImports[0].Name, "ext");
  // Imported functions take the first indexes, so "ext" is 0 and the module's own functions start
  // at 1. The dropped function keeps -1, meaning no index.
  EXPECT_EQ(in.symbol("ext")->LinkingData->ExeFunctionIndex, 0);
  EXPECT_EQ(in.symbol("_start")->LinkingData->ExeFunctionIndex, 1);
  EXPECT_EQ(in.symbol("helper")->LinkingData->ExeFunctionIndex, 2);
  EXPECT_EQ(in.symbol("unused")->LinkingData->ExeFunctionIndex, -1);
  // Types by first interning: the import's, then () -> ().
  ASSERT_EQ(out_.FuncTypes->count(), 2);
  EXPECT_TRUE(out_.FuncTypes->item(0)->equals(&i32x4_i32));
  EXPECT_EQ(in.symbol("_start")->LinkingData->ExeTypeIndex, 1);
  // Globals: the stack pointer first, then the objects' globals.
  EXPECT_EQ(out_.StackPointerSym->address(), 0u);
  EXPECT_EQ(in.symbol("counter")->address(), 1u);

  // Memory layout.
  TExeSection* data = out_.exe_section_by_name(".data");
  TExeSection* bss = out_.exe_section_by_name(".bss");
  ASSERT_NE(data, nullptr);
  ASSERT_NE(bss, nullptr);
  EXPECT_EQ(out_.exe_section_by_name(".rodata"), nullptr);
  const uint64_t first_data = TWasmExeOutput::first_data_address();
  EXPECT_EQ(first_data, TWasmExeOutput::stack_top_address() + 16);
  EXPECT_EQ(data->MemPos, first_data);
  EXPECT_EQ(data->Size, 8u);  // 3 bytes, a gap of 1, 4 bytes
  // ".data" ends 8 bytes above its start and the next output section begins on a 16-byte boundary,
  // hence the distance of 16.
  EXPECT_EQ(bss->MemPos, first_data + 16u);
  // A function's position is the offset of its body in the Code contents:
  // count (1 byte), then per body its size byte and the body.
  TExeSection* text = out_.exe_section_by_name(".text");
  // Position 2 follows the count byte and the size byte of the first body. "helper" starts after
  // those 2, the 23 bytes of "_start" and its own size byte, at 26, and its 9 bytes bring the
  // section to 35.
  EXPECT_EQ(in.symbol("_start")->objsection->MemPos, 2u);
  EXPECT_EQ(in.symbol("helper")->objsection->MemPos, 2u + 23u + 1u);
  EXPECT_EQ(text->Size, 2u + 23u + 1u + 9u);

  const tbytes file = read_file_bytes(path_);
  EXPECT_EQ(validate(path_), "");
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(tbytes(file.begin(), file.begin() + 8),
            (tbytes{0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}));
  const std::vector<tsection> sections = split_module(file);
  std::vector<int> ids;
  for (const tsection& s : sections) ids.push_back(s.id);
  // The ids do not simply ascend: DataCount (12) has its place before Code (10), as the format
  // demands. The "name" section, a custom one with id 0, closes the file. There is no Start
  // section (8) without threads.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9, 12, 10, 11, 0}));
  EXPECT_EQ(sections.back().custom_name, "name");

  // One import: module, name, kind 0 for a function and type index 0.
  EXPECT_EQ(find_section(sections, 2)->payload,
            cat({{0x01}, name_bytes("env"), name_bytes("ext"), {0x00, 0x00}}));
  // Two functions, both of type 1, which is () -> (). The import is not counted here.
  EXPECT_EQ(find_section(sections, 3)->payload, (tbytes{0x02, 0x01, 0x01}));
  // No address taken: the null entry alone, an empty element segment at 1.
  EXPECT_EQ(find_section(sections, 4)->payload, (tbytes{0x01, 0x70, 0x01, 0x01, 0x01}));
  // One active segment at i32.const 1 with no functions in it. Index 0 of the table is left as the
  // null entry.
  EXPECT_EQ(find_section(sections, 9)->payload, (tbytes{0x01, 0x00, 0x41, 0x01, 0x0B, 0x00}));
  // Maximum heap size 0: a memory without maximum.
  const uint64_t pages = static_cast<uint64_t>(out_.InitialMemoryPages);
  EXPECT_EQ(find_section(sections, 5)->payload, cat({{0x01, 0x00}, uleb(pages)}));
  // Globals: the stack pointer (mutable i32) and counter (mutable i64, -5).
  const tbytes& globals = find_section(sections, 6)->payload;
  ASSERT_GE(globals.size(), 3u);
  EXPECT_EQ(globals[0], 0x02);
  // Type i32 (7F), mutable (01), then i32.const (41). The start value depends on the stack's
  // place, so it is left out of the comparison.
  EXPECT_EQ(tbytes(globals.begin() + 1, globals.begin() + 4), (tbytes{0x7F, 0x01, 0x41}));
  // Type i64 (7E), mutable (01), i64.const (42), the value and end (0B). In signed LEB128 -5 is
  // the seven-bit value 128 - 5 = 123, or 7B.
  EXPECT_EQ(tbytes(globals.end() - 5, globals.end()), (tbytes{0x7E, 0x01, 0x42, 0x7B, 0x0B}));
  EXPECT_EQ(find_section(sections, 7)->payload,
            cat({{0x02}, name_bytes("memory"), {0x02, 0x00}, name_bytes("_start"), {0x00, 0x01}}));
  EXPECT_EQ(find_section(sections, 12)->payload, (tbytes{0x01}));
  // The calls now hold the import's index 0 and helper's index 2.
  const tbytes& code = find_section(sections, 10)->payload;
  // The code starts at 2, behind the count and size bytes, and the first call stands at offset 9
  // of the body. Indexes keep their five-byte width after relocation, so no later offset shifts: 0
  // is 80 80 80 80 00 and 2 is 82 80 80 80 00.
  EXPECT_EQ(tbytes(code.begin() + 2 + 9, code.begin() + 2 + 15),
            (tbytes{0x10, 0x80, 0x80, 0x80, 0x80, 0x00}));
  EXPECT_EQ(tbytes(code.begin() + 2 + 16, code.begin() + 2 + 22),
            (tbytes{0x10, 0x82, 0x80, 0x80, 0x80, 0x00}));
  // One active segment above the stack with the alignment gap filled.
  EXPECT_EQ(find_section(sections, 11)->payload,
            cat({{0x01, 0x00, 0x41}, sleb(static_cast<int64_t>(first_data)),
                 {0x0B, 0x08, 1, 2, 3, 0, 9, 9, 9, 9}}));

  const tsection* names = find_section(sections, 0, "name");
  ASSERT_NE(names, nullptr);
  // Each subsection is an id, a byte length and a list. For the functions (01) the length is 1 for
  // the count, 2 for the index and length byte of each of the three names, and 3 + 6 + 6 letters,
  // which makes 22. Globals (07) and data segments (09) are counted likewise, giving 27 and 8.
  const tbytes expected_names =
      cat({{0x00}, uleb(1), {0x00},  // module name: none outside a compilation
           {0x01}, uleb(1 + 3 * 2 + 3 + 6 + 6),
           {0x03, 0x00}, name_bytes("ext"), {0x01}, name_bytes("_start"), {0x02},
           name_bytes("helper"),
           {0x07}, uleb(1 + 2 * 2 + 15 + 7),
           {0x02, 0x00}, name_bytes("__stack_pointer"), {0x01}, name_bytes("counter"),
           {0x09}, uleb(1 + 2 + 5),
           {0x01, 0x00}, name_bytes(".data")});
  EXPECT_EQ(names->payload, expected_names);

  // The init value of the stack pointer and the page count are cut off in the expected lines, as
  // they depend on the layout. On failure the whole map is printed.
  const std::string map = map_text();
  for (const char* line :
       {"\nImporting from module env\n  Importing Function[0] ext(i32, i32, i32, i32) -> (i32)\n",
        "\nImport section\n  Function[0] sig=0 <- env.ext\n",
        "\nGlobal section\n  Global[0] i32 mutable=TRUE <__stack_pointer> - init i32=",
        "  Global[1] i64 mutable=TRUE <counter> - init i64=-5\n",
        "\nMemory section\n  Memory[0] index type: i32, pages: initial=",
        "\nExport section\n  Memory[0] -> \"memory\"\n  Function[1] -> \"_start\"\n"}) {
    EXPECT_NE(map.find(line), std::string::npos) << line << "\nin\n" << map;
  }
  EXPECT_EQ(map.find("never_called"), std::string::npos);
}

TEST_F(WasmExeOutputTest, FirstPresentDataSectionStartsAboveTheStack) {
  // One row per combination of sections present; "first" names the section that has to start at
  // first_data_address().
  struct tcase {
    const char* what;
    bool with_threads;
    bool rodata;
    bool tdata;
    const char* first;
  };
  const tcase cases[] = {
      {"read-only data first", false, true, false, ".rodata"},
      {"no read-only data", false, false, false, ".data"},
      {"threads, thread variables", true, true, true, ".tbss"},
      {"threads, no thread variables", true, true, false, ".rodata"},
      {"threads, neither", true, false, false, ".data"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.with_threads)
      active_settings.target_switch_set.include(ts_wasm_threads);
    else
      active_settings.target_switch_set.exclude(ts_wasm_threads);
    // Each case gets its own output and input, because an output keeps the objects and sections of
    // its link. It is created after the thread switch has been set for the case.
    TWasmExeOutput out{TExeOutput::create{}};
    tinput in("prog.o");
    in.function("_start", void_void, {0x00, 0x0B}, "_start");
    if (c.rodata) in.data_section(".rodata.n_r", {7, 7, 7}, 1);
    if (c.tdata) in.data_section(".tbss.n_t", {0, 0, 0, 0}, 4);
    in.data_section(".data.n_d", {1}, 1);
    ASSERT_EQ(run([&] {
                out.begin_load_pass();
                out.take_object_data(in.data);
                out.bind_undefined_symbols(nullptr);
                // The order pass is written out here without script symbols, so only the five
                // sections that matter are opened.
                out.begin_order_pass();
                for (const char* name : {".text", ".tbss", ".rodata", ".data", ".bss"}) {
                  out.order_open_exe_section(name);
                  out.order_add_object_sections(std::string(name) + "*");
                  out.order_close_exe_section();
                }
                out.end_order_pass();
                out.drop_unreachable_sections();
                out.disable_empty_sections();
                out.begin_memory_layout_pass();
                // All five names are laid out in every case, including those that have no input
                // and were disabled. Such a call must pass without an error.
                for (const char* name : {".text", ".tbss", ".rodata", ".data", ".bss"})
                  out.layout_exe_section_memory(name);
              }),
              0);
    TExeSection* first = out.exe_section_by_name(c.first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->MemPos, TWasmExeOutput::first_data_address());
    // Whatever follows stays above it, on 16-byte boundaries.
    TExeSection* data = out.exe_section_by_name(".data");
    EXPECT_GE(data->MemPos, TWasmExeOutput::first_data_address());
    EXPECT_EQ(data->MemPos % 16, 0u);
    if (data != first) {
      EXPECT_GT(data->MemPos, first->MemPos);
    }
  }
}

TEST_F(WasmExeOutputTest, MemoryLimits) {
  struct tcase {
    const char* what;
    int64_t heap;
    int64_t max_heap;
    bool has_max;
    uint64_t max_pages;  // 0: the initial pages
  };
  // The limits are in bytes and the expected maximum in pages of 65536 bytes. 16 * 65536 * 10
  // bytes are 160 pages, and one byte more than 200 pages already needs 201.
  const tcase cases[] = {
      {"no maximum heap size", 0, 0, false, 0},
      {"maximum above the need", 0, 16 * 65536 * 10, true, 160},
      {"maximum rounded up to pages", 0, 65536 * 200 + 1, true, 201},
      // The link has already failed where the maximum is below what stack
      // and data need; a maximum below a larger heap minimum gives way to it.
      {"maximum below the heap minimum", 65536 * 3, 65536, true, 0},
      {"heap size above the stack", 65536 * 40, 65536 * 100, true, 100},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    heap_size = c.heap;
    max_heap_size = c.max_heap;
    TWasmExeOutput out{TExeOutput::create{}};
    out.InitialMemoryPages = 0;
    // No layout has run, so the page counts are set by hand, rounded up. In the fourth case the
    // heap needs 3 pages and the maximum is 1, so the memory type must carry 3 as its maximum.
    out.MaxMemoryPages = static_cast<int32_t>((c.max_heap + 65535) / 65536);
    out.InitialMemoryPages = std::max<int32_t>(2, static_cast<int32_t>((c.heap + 65535) / 65536));
    out.prepare_memories();
    ASSERT_EQ(out.Memories.size(), 1u);
    EXPECT_TRUE(out.MemoryImports.empty());
    const TWasmMemoryType& memory = out.Memories[0];
    EXPECT_EQ(memory.flags.contains(wmfHasMaximumBound), c.has_max);
    EXPECT_FALSE(memory.flags.contains(wmfShared));
    if (c.has_max) {
      EXPECT_EQ(memory.maximum_size,
                c.max_pages != 0 ? c.max_pages : static_cast<uint64_t>(out.InitialMemoryPages));
    }
    EXPECT_EQ(memory.minimum_size, static_cast<uint64_t>(out.InitialMemoryPages));
  }
  // With threads the memory is imported, shared, and always bounded.
  active_settings.target_switch_set.include(ts_wasm_threads);
  // Against 130 initial pages the limits 0 and 1 are both raised to 130, while 300 stays. Unlike
  // the case without threads, a limit of 0 still leads to a maximum.
  for (int32_t max_pages : {0, 1, 300}) {
    SCOPED_TRACE(max_pages);
    TWasmExeOutput out{TExeOutput::create{}};
    out.InitialMemoryPages = 130;
    out.MaxMemoryPages = max_pages;
    out.prepare_memories();
    EXPECT_TRUE(out.Memories.empty());
    ASSERT_EQ(out.MemoryImports.size(), 1u);
    EXPECT_EQ(out.MemoryImports[0].ModName, "env");
    EXPECT_EQ(out.MemoryImports[0].Name, "memory");
    const TWasmMemoryType& memory = out.MemoryImports[0].MemType;
    EXPECT_TRUE(memory.flags.contains(wmfShared));
    EXPECT_TRUE(memory.flags.contains(wmfHasMaximumBound));
    EXPECT_EQ(memory.maximum_size, static_cast<uint64_t>(std::max(130, max_pages)));
    EXPECT_EQ(TWasmExeOutput::memory_type_text(memory),
              "index type: i32, pages: initial=130 max=" + std::to_string(std::max(130, max_pages)) +
                  ", shared");
  }
}

TEST_F(WasmExeOutputTest, WholeProgramWithThreads) {
  // Has to come before load(), which adds the thread symbols only when the switch is set.
  active_settings.target_switch_set.include(ts_wasm_threads);
  max_heap_size = 4096LL * 65536;
  tinput in("prog.o");
  in.stack_user("_start", "_start");
  in.data_section(".rodata.n_r", {1, 2, 3, 4}, 4);
  in.data_section(".data.n_d", {5}, 1);
  ASSERT_EQ(run([&] {
              load({&in});
              order_and_select();
              layout();
              relocate_and_write();
            }),
            0);
  EXPECT_EQ(out_.exe_section_by_name(".rodata")->MemPos, TWasmExeOutput::first_data_address());
  const tbytes file = read_file_bytes(path_);
  EXPECT_EQ(validate(path_, true), "");
  const std::vector<tsection> sections = split_module(file);
  std::vector<int> ids;
  for (const tsection& s : sections) ids.push_back(s.id);
  // No Memory section; a Start section.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 12, 10, 11, 0}));
  // The memory import comes first: shared, bounded by 4096 pages.
  const uint64_t pages = static_cast<uint64_t>(out_.InitialMemoryPages);
  // Kind 2 is a memory. The flags byte 03 combines the maximum bit (1) with the shared bit (2), so
  // both page counts follow it.
  EXPECT_EQ(find_section(sections, 2)->payload,
            cat({{0x01}, name_bytes("env"), name_bytes("memory"), {0x02, 0x03}, uleb(pages),
                 uleb(4096)}));
  // The start function is the shared-memory initialiser, the last function.
  ASSERT_NE(out_.InitSharedMemorySym, nullptr);
  const int32_t start = out_.InitSharedMemorySym->LinkingData->ExeFunctionIndex;
  // No function is imported, so function indexes equal positions in ".text", and the last position
  // is the count less one.
  EXPECT_EQ(start, out_.exe_section_by_name(".text")->ObjSections.count() - 1);
  EXPECT_EQ(find_section(sections, 8)->payload, uleb(static_cast<uint64_t>(start)));
  // Both segments passive.
  EXPECT_EQ(find_section(sections, 11)->payload,
            (tbytes{0x02, 0x01, 0x04, 1, 2, 3, 4, 0x01, 0x01, 5}));
}

TEST_F(WasmExeOutputTest, LongNamesAreCut) {
  // The same 300 letters serve as symbol and as export name, so both the Export section and the
  // "name" section are covered. The expected form is the first 255 letters.
  const std::string long_name(300, 'f');
  tinput in("prog.o");
  in.stack_user(long_name, long_name);
  ASSERT_EQ(run([&] {
              load({&in});
              order_and_select();
              layout();
              relocate_and_write();
            }),
            0);
  EXPECT_EQ(validate(path_), "");
  const std::vector<tsection> sections = split_module(read_file_bytes(path_));
  const std::string cut(255, 'f');
  EXPECT_EQ(find_section(sections, 7)->payload,
            cat({{0x02}, name_bytes("memory"), {0x02, 0x00}, name_bytes(cut), {0x00, 0x00}}));
  ASSERT_EQ(out_.FunctionNames.size(), 1u);
  EXPECT_EQ(out_.FunctionNames.entries()[0].name, cut);
}

TEST_F(WasmExeOutputTest, TagsNoDataAndStripping) {
  // Two tags, no data at all, debug sections dropped by stripping.
  active_settings.global_switch_set.include(cs_link_strip);
  tinput in("prog.o");
  in.stack_user("_start", "_start");
  in.tag("first_tag", i32_void);
  in.tag("second_tag", TWasmFuncType({wbt_i64, wbt_f64}, {}));
  // Debug data has neither the load nor the keep option. The debug output sections are placed all
  // the same, so it is the strip switch that has to remove them.
  in.data_section(".debug_info.n_a", {0xAA, 0xBB}, 1, {oso_Data, oso_debug});
  ASSERT_EQ(run([&] {
              load({&in});
              order_and_select(true);
              layout();
              relocate_and_write();
            }),
            0);
  EXPECT_EQ(errors(), std::vector<std::string>{});
  // Tags have an index space of their own that starts at 0, in placement order. Type 0 is taken by
  // the () -> () of "_start".
  EXPECT_EQ(in.symbol("first_tag")->LinkingData->ExeTagIndex, 0);
  EXPECT_EQ(in.symbol("second_tag")->LinkingData->ExeTagIndex, 1);
  // Types: the function's, then the tags' in order.
  EXPECT_EQ(in.symbol("first_tag")->LinkingData->ExeTypeIndex, 1);
  EXPECT_EQ(in.symbol("second_tag")->LinkingData->ExeTypeIndex, 2);
  const std::vector<tsection> sections = split_module(read_file_bytes(path_));
  // Nothing is imported in this program, yet an Import section (2) is expected in the list.
  std::vector<int> ids;
  for (const tsection& s : sections) ids.push_back(s.id);
  // The Tag section between Memory and Global; Data and DataCount stay.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 13, 6, 7, 9, 12, 10, 11, 0}));
  // Two tags, each an attribute byte 0 and a type index, here 1 and 2.
  EXPECT_EQ(find_section(sections, 13)->payload, (tbytes{0x02, 0x00, 0x01, 0x00, 0x02}));
  EXPECT_EQ(find_section(sections, 12)->payload, (tbytes{0x00}));
  EXPECT_EQ(find_section(sections, 11)->payload, (tbytes{0x00}));
  EXPECT_EQ(find_section(sections, 0, ".debug_info"), nullptr);
  // The tag names close the "name" section.
  const tbytes& names = find_section(sections, 0, "name")->payload;
  // Subsection 11 (0B) holds the tag names. Its length is the count, two bytes beside each name
  // and the 9 and 10 letters: 24.
  const tbytes tag_names = cat({{0x0B}, uleb(1 + 2 + 9 + 2 + 10), {0x02, 0x00},
                                name_bytes("first_tag"), {0x01}, name_bytes("second_tag")});
  ASSERT_GE(names.size(), tag_names.size());
  EXPECT_EQ(tbytes(names.end() - static_cast<std::ptrdiff_t>(tag_names.size()), names.end()),
            tag_names);
  // Tags need the exceptions feature, for which validate() has no flag, so the tool is called
  // directly.
  if (have_tool("wasm-validate")) {
    EXPECT_EQ(std::system(("wasm-validate --enable-exceptions " + path_ + " >/dev/null 2>&1")
                              .c_str()),
              0);
  }
}

TEST_F(WasmExeOutputTest, SeparateDebugFile) {
  // The program keeps the link to the debug file; the debug file holds the
  // debug sections and nothing else.
  tinput in("prog.o");
  in.stack_user("_start", "_start");
  in.data_section(".debug_info.n_a", {0xAA, 0xBB}, 1, {oso_Data, oso_debug});
  in.data_section(".debug_abbrev.n_a", {0x01, 0x00}, 1, {oso_Data, oso_debug});
  ASSERT_EQ(run([&] {
              load({&in});
              order_and_select(true);
              // The link section is added after the selection and before the layout, so that it
              // takes part in the layout like the others. Its two values are the debug file's name
              // and a checksum, which the test makes up.
              out_.add_debug_link_section("prog.dbg", 0x11223344);
              layout();
              out_.apply_all_relocations();
              // One finished link is written several times; only the write mode changes between
              // the saves, so the relocations are applied just once.
              out_.WriteMode = ewm_exeonly;
              ASSERT_TRUE(out_.save_image_file((fs::path(root_) / "prog.wasm").string()));
              out_.WriteMode = ewm_dbgonly;
              ASSERT_TRUE(out_.save_image_file((fs::path(root_) / "prog.dbg").string()));
            }),
            0);
  const std::string program = (fs::path(root_) / "prog.wasm").string();
  const std::string debug = (fs::path(root_) / "prog.dbg").string();
  EXPECT_EQ(validate(program), "");
  EXPECT_EQ(validate(debug), "");
  const std::vector<tsection> in_program = split_module(read_file_bytes(program));
  EXPECT_EQ(find_section(in_program, 0, ".debug_info"), nullptr);
  const tsection* link = find_section(in_program, 0, ".gnu_debuglink");
  ASSERT_NE(link, nullptr);
  // The name takes 8 bytes and its terminator 1. Three more zeros bring that to 12, a multiple of
  // 4, and the checksum follows with its lowest byte first.
  EXPECT_EQ(link->payload,
            (tbytes{'p', 'r', 'o', 'g', '.', 'd', 'b', 'g', 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
  EXPECT_NE(find_section(in_program, 10), nullptr);

  const std::vector<tsection> in_debug = split_module(read_file_bytes(debug));
  // Exactly two sections, so there is not even a "name" section. ".debug_abbrev" comes first in
  // the file although order() opens ".debug_info" first.
  ASSERT_EQ(in_debug.size(), 2u);
  EXPECT_EQ(in_debug[0].custom_name, ".debug_abbrev");
  EXPECT_EQ(in_debug[0].payload, (tbytes{0x01, 0x00}));
  EXPECT_EQ(in_debug[1].custom_name, ".debug_info");
  EXPECT_EQ(in_debug[1].payload, (tbytes{0xAA, 0xBB}));

  // Written whole, the program carries the debug sections itself.
  out_.WriteMode = ewm_exefull;
  ASSERT_EQ(run([&] {
              ASSERT_TRUE(out_.save_image_file((fs::path(root_) / "full.wasm").string()));
            }),
            0);
  const std::vector<tsection> full = split_module(read_file_bytes(fs::path(root_) / "full.wasm"));
  EXPECT_NE(find_section(full, 0, ".debug_info"), nullptr);
  EXPECT_NE(find_section(full, 0, ".debug_abbrev"), nullptr);
}

TEST_F(WasmExeOutputTest, ImageTooBigIsFatal9200) {
  tinput in("prog.o");
  in.function("_start", void_void, {0x00, 0x0B}, "_start");
  in.data_section(".data.n_d", {1}, 1);
  // This size is 256 bytes short of 4 GiB. Together with the 64 KiB stack and the data below it,
  // the end passes what a 32-bit memory can address.
  in.bss_section(".bss.n_huge", 0xFFFFFF00u, 16);
  const int32_t code = run([&] {
    load({&in});
    order();
    layout();
  });
  // The failure is an ordinary message and not an internal error, so run() answers 0 and the
  // recorded messages are searched instead.
  EXPECT_EQ(code, 0);
  bool seen = false;
  for (const trecordedmessage& m : capture_.messages.messages)
    if (m.number == msg_exec_executable_image_size_is_too_big) {
      seen = true;
      // The fixture sets the short name "Wasip1", but the message is expected to carry it in lower
      // case.
      EXPECT_NE(m.text.find("wasip1"), std::string::npos) << m.text;
    }
  EXPECT_TRUE(seen);
}

TEST_F(WasmExeOutputTest, InconsistentInputsAreInternalErrors) {
  // Each row builds an object that breaks one rule the linker relies on, and names the internal
  // error this must end with.
  struct tcase {
    const char* what;
    std::function<void(tinput&)> build;
    int32_t code;
  };
  const tcase cases[] = {
      {"no code at all", [](tinput& in) { in.data_section(".data.n_d", {1}, 1); },
       ie_wexe_no_text_section},
      {"a code section without its function symbol",
       [](tinput& in) {
         in.function("_start", void_void, {0x00, 0x0B}, "_start");
         in.data_section(".text.n_orphan", {0x00, 0x0B}, 1,
                         {oso_Data, oso_load, oso_executable, oso_keep});
       },
       ie_wexe_function_without_main_symbol},
      {"a function without a signature",
       [](tinput& in) {
         // Builds a complete function first and then takes its signature away, so that nothing
         // else is wrong with the input.
         in.function("_start", void_void, {0x00, 0x0B}, "_start")->LinkingData->FuncType.reset();
       },
       ie_wexe_function_without_signature},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    TWasmExeOutput out{TExeOutput::create{}};
    tinput in("prog.o");
    c.build(in);
    const int32_t code = run([&] {
      out.begin_load_pass();
      out.take_object_data(in.data);
      out.bind_undefined_symbols(nullptr);
      out.begin_order_pass();
      out.order_open_exe_section(".text");
      out.order_add_object_sections(".text*");
      out.order_close_exe_section();
      out.order_open_exe_section(".data");
      out.order_add_object_sections(".data*");
      out.order_close_exe_section();
      out.end_order_pass();
      out.drop_unreachable_sections();
      out.disable_empty_sections();
      // Here the layout pass is begun before finish_section_selection(), the other way round than
      // in the fixture. No section is laid out, so the error has to come from the steps listed.
      out.begin_memory_layout_pass();
      out.finish_section_selection();
    });
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
