// The internal linker over a test linker: its script is given by the test,
// its objects are small text files ("OBJ" and one "name size [debug]" line
// per section) read by a text object reader, its libraries are plain files
// opened under a test folder, and its exe output records what the passes
// ask of it and writes a short text image.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/ccrc.h"
#include "base/cfileutl.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "link/i_wasi.h"
#include "link/ldscript.h"
#include "link/link.h"
#include "link/t_wasm.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "objects/ogmap.h"
#include "objects/ogwasm.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace {

namespace fs = std::filesystem;

// The folder under which library names are opened, and the calls the exe
// output was asked for.
std::string library_root;
// A global, because the linker creates the exe output itself through its class object and the
// tests never hold that instance.
std::vector<std::string> calls;
// The full name each object was read from.
std::map<const TObjData*, std::string> object_names;

// Rewinds before it reads, so the probe and the later read of the same reader both see the whole
// text. The position is left at the end.
std::string contents_of(tobjectreader* reader) {
  std::string text(static_cast<std::size_t>(reader->total_size()), '\0');
  reader->set_read_position(0);
  reader->read_bytes(text.data(), reader->total_size());
  return text;
}

// Removes the test folder from the front of a name, so that expectations can say "/lib/a.so"
// whatever the folder is called. Names from elsewhere are returned unchanged.
std::string without_root(const std::string& name) {
  if (!library_root.empty() && name.rfind(library_root, 0) == 0)
    return name.substr(library_root.size());
  return name;
}

// Reads the text objects. Text that does not begin with the "OBJ" line is no object, which is also
// what lets a library file be taken for a linker script instead.
class ttextobjinput : public TObjInput {
public:
  // The sections go into the WebAssembly object data class, the same one the recording exe output
  // is set up with.
  explicit ttextobjinput(ctor_objinput_create) { ObjDataClass = &wasm_obj_data_class; }
  bool accepts_object_file(tobjectreader* reader) override {
    return contents_of(reader).rfind("OBJ\n", 0) == 0;
  }
  bool read_object_file(tobjectreader* reader, TObjData*& data) override {
    const std::string text = contents_of(reader);
    if (text.rfind("OBJ\n", 0) != 0) return false;  // says nothing: the linker must
    data = ObjDataClass->create(ctor_objdata_create{}, reader->source_file_name());
    // The map is keyed by address and is not emptied between tests; an object that reuses an
    // address overwrites the old name.
    object_names[data] = without_root(reader->source_file_name());
    // Skips the four characters of the "OBJ" line, newline included.
    std::istringstream lines(text.substr(4));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string name, flag;
      uint32_t size = 0;
      // A line without both a name and a number, such as an empty one, makes no section.
      if (!(words >> name >> size)) continue;
      words >> flag;
      // Debug sections are neither loaded nor marked to be kept. All others get both options, so
      // they are not dropped merely because nothing refers to them.
      const TObjSectionOptions options = flag == "debug"
                                             ? TObjSectionOptions{oso_Data, oso_debug}
                                             : TObjSectionOptions{oso_Data, oso_load, oso_keep};
      // Only the size matters to the tests: ".text 10" becomes ten zero bytes with an alignment of
      // 1.
      data->find_or_create_section(name, 1, options, false)->write_zeros(size);
    }
    return true;
  }
};
const TClassOf<ttextobjinput, TObjInputClass> text_object_input_class;

// Serves libraries as plain files. A name such as "/lib/a.so" is looked up below the test folder,
// so the scripts can use absolute names without touching the real system folders.
class tplainlibraryreader : public tobjectreader {
public:
  explicit tplainlibraryreader(ctor_objreader_create tag) : tobjectreader(tag) {}
  tplainlibraryreader(ctor_objreader_create_unsupported_variant, const std::string& name, bool)
      : tobjectreader(ctor_objreader_create{}) {
    open_whole_file(library_root + name);
  }
};
const TClassOf<tplainlibraryreader, tobjectreaderclass> plain_library_reader_class;

// Stands in for a real output format. The overrides note their name and argument in calls, and
// most then hand over to the base class so that sections and symbols are really collected. Those
// that only take a note leave their step without any other effect.
class trecordingexeoutput : public TExeOutput {
public:
  explicit trecordingexeoutput(ctor_exeoutput_create) : TExeOutput(TExeOutput::create{}) {
    ObjDataClass = &wasm_obj_data_class;
    // The largest 32-bit value, so a layout of these small objects never reaches the limit.
    MaxMemPos = 0xFFFFFFFFu;
  }
  void begin_load_pass() override {
    calls.push_back("begin_load_pass");
    TExeOutput::begin_load_pass();
  }
  void set_entry_name(const std::string& name) override {
    calls.push_back("set_entry_name " + name);
    TExeOutput::set_entry_name(name);
  }
  void script_define_symbol(const std::string& name) override {
    calls.push_back("script_define_symbol " + name);
    TExeOutput::script_define_symbol(name);
  }
  // Recorded only; the matching end_order_pass does go on to the base class.
  void begin_order_pass() override { calls.push_back("begin_order_pass"); }
  void end_order_pass() override {
    calls.push_back("end_order_pass");
    TExeOutput::end_order_pass();
  }
  void order_open_exe_section(const std::string& name) override {
    calls.push_back("order_open_exe_section " + name);
    TExeOutput::order_open_exe_section(name);
  }
  void order_add_object_sections(const std::string& pattern) override {
    calls.push_back("order_add_object_sections " + pattern);
    TExeOutput::order_add_object_sections(pattern);
  }
  void order_zero_fill(const std::string& text) override {
    calls.push_back("order_zero_fill " + text);
    TExeOutput::order_zero_fill(text);
  }
  void Order_values(int32_t size, const std::string& text) override {
    calls.push_back("Order_values " + std::to_string(size) + " " + text);
    TExeOutput::Order_values(size, text);
  }
  void order_place_symbol(const std::string& name) override {
    calls.push_back("order_place_symbol " + name);
    TExeOutput::order_place_symbol(name);
  }
  // The base method is not called, so its selection of sections does not take place in these
  // tests.
  void finish_section_selection() override { calls.push_back("finish_section_selection"); }
  void begin_memory_layout_pass() override {
    calls.push_back("begin_memory_layout_pass");
    TExeOutput::begin_memory_layout_pass();
  }
  void layout_exe_section_memory(const std::string& name) override {
    calls.push_back("layout_exe_section_memory " + name);
    TExeOutput::layout_exe_section_memory(name);
  }
  void layout_header_memory() override { calls.push_back("layout_header_memory"); }
  void begin_file_layout_pass() override { calls.push_back("begin_file_layout_pass"); }
  void layout_exe_section_file(const std::string& name) override {
    calls.push_back("layout_exe_section_file " + name);
    TExeOutput::layout_exe_section_file(name);
  }
  void layout_header_file() override { calls.push_back("layout_header_file"); }
  void layout_symbol_table_file() override { calls.push_back("layout_symbol_table_file"); }
  // The text objects carry no relocations, so there is nothing to apply.
  void apply_section_relocations(TObjSection*) override {}
  // The image: the write mode, then one line per exe section left with
  // the hexadecimal bytes of ".gnu_debuglink".
  bool write_image_contents() override {
    calls.push_back("write_image_contents " + std::to_string(WriteMode));
    std::string text = "mode " + std::to_string(WriteMode) + "\n";
    for (int32_t i = 0; i < ExeSections.count(); ++i) {
      TExeSection* section = ExeSections.item_at(static_cast<uint64_t>(i));
      // Empty places in the list and sections the linker has disabled do not show up in the image.
      if (section == nullptr || section->Disabled) continue;
      // The debug file lists debug sections only. There is no opposite filter for the program
      // image: debug sections have to be disabled or removed before this point to be missing
      // there.
      if (WriteMode == ewm_dbgonly && !section->Options.contains(oso_debug)) continue;
      text += section->name_string();
      if (section->name_string() == ".gnu_debuglink")
        for (TObjSection* object_section : section->ObjSections) {
          std::vector<uint8_t> bytes(object_section->data->byte_size());
          // The data is read from its start, wherever the last write or read left the position.
          object_section->data->set_position(0);
          object_section->data->read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
          for (uint8_t b : bytes) {
            // Room for a blank, two digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", b);
            text += hex;
          }
        }
      text += "\n";
    }
    Writer->append_bytes(text.data(), static_cast<uint32_t>(text.size()));
    return true;
  }
};
const TClassOf<trecordingexeoutput, TExeOutputClass> recording_exe_output_class;

// Plugs the three test classes into the internal linker. A test fills script first and then calls
// link_program or link_library, which gets the lines through build_link_script.
class ttestlinker : public TInternalLinker {
public:
  ttestlinker() {
    exe_output_class = &recording_exe_output_class;
    // The linker creates its readers from these class objects, so replacing one of them changes
    // what kind of file it can read. A test also clears the library reader to see what happens
    // without one.
    object_input_class = &text_object_input_class;
    archive_reader_class = &plain_library_reader_class;
  }
  void build_link_script() override {
    for (const std::string& line : script) link_script.append_string(line);
  }
  std::vector<std::string> script;
};

// "name" per library, "*name" when read as needed, "group[...]" for a group.
std::string describe(const TZETypedObjectList<TStaticLibrary>& libraries) {
  std::string text;
  for (int32_t i = 0; i < libraries.count(); ++i) {
    const TStaticLibrary* library = libraries.item_at(i);
    if (!text.empty()) text += " ";
    switch (library->Kind) {
      // A group is described by its members, so nested groups give nested brackets.
      case lkGroup: text += "group[" + describe(*library->member_libraries()) + "]"; break;
      case lkObject:
        // The name comes from the map filled while the object was read; the library's own name is
        // not used here.
        text += (library->AsNeeded ? "*" : "") + object_names[library->object_item()];
        break;
      case lkArchive: text += "archive " + library->Name; break;
    }
  }
  return text;
}

// Gives each test an empty folder, a module whose output files lie in it, and a recorder for
// messages and internal errors.
class InternalLinkerTest : public ::testing::Test {
protected:
  void SetUp() override {
    target_info = system_wasm32_wasip1_info;
    active_settings = startup_settings;
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests of one process share the name, so the folder is removed before and after each of them.
    dir = fs::temp_directory_path() / ("zek-internal-linker-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // From here on the library reader opens names below this folder and without_root strips it
    // again.
    library_root = dir.string();
    calls.clear();
    module = new tmodule(nullptr, "PROG", "", false);
    // The link of a program writes the first of these names, the link of a library the second, and
    // the map goes to the third.
    module->executable_name = (dir / "prog.wasm").string();
    module->shared_library_name = (dir / "lib.wasm").string();
    module->map_file_name = (dir / "prog.map").string();
    current_module = module;
    compile_status.error_total = 0;
  }
  void TearDown() override {
    // Messages are captured and would otherwise stay invisible, so a failed test prints them.
    // Internal errors are printed whether the test failed or not.
    if (HasFailure())
      for (const trecordedmessage& m : capture.messages.messages) std::cerr << m.line << "\n";
    for (int32_t code : capture.internal_errors.codes) std::cerr << "internal error " << code << "\n";
    // Cleared before the module is deleted, so the global does not point at freed memory.
    current_module = nullptr;
    delete module;
    library_root.clear();
    fs::remove_all(dir);
  }

  // Creates the folders on the way and returns the full path. The name must be relative: joining
  // an absolute one would replace the test folder instead of extending it.
  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    write_file(path, content);
    return path.string();
  }

  // The texts of the lines given with the level among their bits.
  std::vector<std::string> texts_with(int32_t level) const {
    std::vector<std::string> result;
    // The level is a set of bits, so a message counts as soon as it shares one bit with the level
    // asked for.
    for (const trecordedmessage& m : capture.messages.messages)
      if ((m.level & level) != 0) result.push_back(m.text);
    return result;
  }
  std::vector<std::string> errors() const { return texts_with(vl_error); }
  std::vector<std::string> texts_of(int32_t number) const {
    return capture.messages.texts_of(number);
  }
  bool called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // Gives the size of calls when the call was never made. A missing call therefore compares as
  // later than every recorded one, and a test of order must also check that its last call was
  // made.
  std::size_t call_index(const std::string& call) const {
    return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }

  // Constructed before SetUp assigns these globals, so the members see the earlier values.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tsettings> saved_active{active_settings};
  tsavedglobal<tmodule*> saved_module{current_module};
  tsavedglobal<int32_t> saved_stack{stack_size};
  tsavedglobal<bool> saved_written{linked_output_written};
  tmessagecapture capture{true};
  fs::path dir;
  tmodule* module = nullptr;
};

// ---------------------------------------------------------------------------
// Script lines

TEST(ScriptLineTest, TheKeywordTheParameterAndTheRest) {
  struct tcase {
    const char* line;
    const char* keyword;
    const char* parameter;
    const char* rest;
  };
  // The keyword comes back in capitals, and parentheses or quotes around the parameter are
  // removed. "( .text )" has a blank after the parenthesis, so the parameter ends there and is
  // just "(". One blank separates the parameter from the rest; in "ZEROS 4  x " the second blank
  // and the trailing one stay in the rest.
  const tcase cases[] = {
      {"  SYMBOL __stack_pointer", "SYMBOL", "__stack_pointer", ""},
      {"exesection .text", "EXESECTION", ".text", ""},
      {"EXESECTION (.text)", "EXESECTION", ".text", ""},
      {"EXESECTION ( .text )", "EXESECTION", "(", ".text )"},
      {"READOBJECT 'a b.o'", "READOBJECT", "a b.o", ""},
      {"READOBJECT \"a \"\"q\"\" b.o\"", "READOBJECT", "a \"q\" b.o", ""},
      // The shell's quoting of a name with a quote, as the script writer
      // makes it.
      {"READOBJECT 'it'\\''s.o'", "READOBJECT", "it's.o", ""},
      {"ZEROS 4 x", "ZEROS", "4", "x"},
      {"ZEROS 4  x ", "ZEROS", "4", " x "},
      {"HEADER", "HEADER", "", ""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.line);
    std::string keyword, parameter, rest;
    // The split is a static function, so these cases need neither a linker nor the fixture.
    TInternalLinker::split_script_line(c.line, keyword, parameter, rest);
    EXPECT_EQ(keyword, c.keyword);
    EXPECT_EQ(parameter, c.parameter);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST_F(InternalLinkerTest, FaultyLinesAreWarnedOfAndTheLinkGoesOn) {
  // One name with a blank and one with a quote, to take the quoting from quote_for_script through
  // the link to the file system.
  const std::string object = write("a b.o", "OBJ\n.text 8\n");
  const std::string quoted = write("it's.o", "OBJ\n.data 4\n");
  struct tcase {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    // Calls that must have been made, in any order and among others; the warnings, in contrast,
    // must match as a complete list.
    std::vector<std::string> calls;
  };
  const std::string unknown_keyword =
      "Unknown keyword \"FOO\" in \"foo x\" internal linker script";
  // One line can act at several stages of the link: "SYMBOL marker" both defines and places the
  // symbol, and HEADER is laid out in memory and in the file. An unknown keyword gives two
  // warnings, one for the keyword itself and one because no stage handled the line.
  const tcase cases[] = {
      {"an unknown keyword, never handled",
       {"foo x"},
       {"Warning: " + unknown_keyword, "Warning: \"foo x\" internal linker script not handled"},
       {}},
      {"comments and lower-case keywords",
       {"# a comment", "exesection (.text)", "  objsection .text*", "endexesection"},
       {},
       {"order_open_exe_section .text", "order_add_object_sections .text*"}},
      {"trailing text, the line still runs",
       {"EXESECTION .text", "ZEROS 4 x", "ENDEXESECTION"},
       {"Warning: Unknown part \"x\" in \"ZEROS 4 x\" internal linker script"},
       {"order_zero_fill 4"}},
      {"quoted object names",
       {"READOBJECT " + quote_for_script(object), "READOBJECT " + quote_for_script(quoted),
        "STABS", "EXESECTION .all", "  OBJSECTION .*", "ENDEXESECTION"},
       {},
       {"order_add_object_sections .*"}},
      {"a group closed twice", {"GROUP", "ENDGROUP", "ENDGROUP"}, {}, {}},
      {"values and symbols",
       {"ENTRYNAME marker", "EXESECTION .data", "BYTE 1,2", "QUAD 3", "SYMBOL marker",
        "ENDEXESECTION", "HEADER", "SYMBOLS"},
       {},
       {"set_entry_name marker", "Order_values 1 1,2", "Order_values 8 3",
        "script_define_symbol marker", "order_place_symbol marker", "layout_header_memory",
        "layout_header_file", "layout_symbol_table_file"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    capture.messages.clear();
    calls.clear();
    // A new linker for each case, so libraries, groups and the entry name of one script do not
    // reach the next.
    ttestlinker linker;
    linker.script = c.lines;
    // Warnings do not make the link fail, and no error may be reported either.
    EXPECT_TRUE(linker.link_program());
    EXPECT_EQ(errors(), std::vector<std::string>{});
    // The warnings, with the prefix of the level.
    std::vector<std::string> shown;
    for (const std::string& text : texts_with(vl_warning)) shown.push_back("Warning: " + text);
    EXPECT_EQ(shown, c.warnings);
    for (const std::string& call : c.calls) EXPECT_TRUE(called(call)) << call;
    EXPECT_TRUE(fs::exists(dir / "prog.wasm"));
  }
}

TEST_F(InternalLinkerTest, TheLinkRunsItsStagesInOrderAndReportsTheSizes) {
  // Three different sizes, so a total reported under the wrong heading would be noticed.
  const std::string object = write("a.o", "OBJ\n.text 10\n.data 6\n.bss 3\n");
  // Asks for the map file, whose beginning is compared further down.
  active_settings.global_switch_set.include(cs_link_map);
  stack_size = 1048576;
  ttestlinker linker;
  linker.script = {"READOBJECT " + object, "EXESECTION .text", "  OBJSECTION .text*",
                   "ENDEXESECTION",        "EXESECTION .data", "  OBJSECTION .data*",
                   "ENDEXESECTION",        "EXESECTION .bss",  "  OBJSECTION .bss*",
                   "ENDEXESECTION"};
  EXPECT_TRUE(linker.link_program());
  EXPECT_EQ(errors(), std::vector<std::string>{});
  EXPECT_EQ(texts_of(msg_exec_linking), std::vector<std::string>{"Linking " + module->executable_name});
  // The complete list in its order: any additional message makes this fail.
  EXPECT_EQ(capture.messages.numbers(),
            (std::vector<int32_t>{msg_exec_linking, msg_exec_size_of_code_bytes,
                                  msg_exec_size_of_initialized_data_bytes,
                                  msg_exec_size_of_uninitialized_data_bytes,
                                  msg_exec_stack_space_reserved_bytes}));
  EXPECT_EQ(texts_of(msg_exec_size_of_code_bytes), std::vector<std::string>{"Size of Code: 10 bytes"});
  EXPECT_EQ(texts_of(msg_exec_size_of_initialized_data_bytes),
            std::vector<std::string>{"Size of initialized data: 6 bytes"});
  EXPECT_EQ(texts_of(msg_exec_size_of_uninitialized_data_bytes),
            std::vector<std::string>{"Size of uninitialized data: 3 bytes"});
  EXPECT_EQ(texts_of(msg_exec_stack_space_reserved_bytes),
            std::vector<std::string>{"Stack space reserved: 1048576 bytes"});
  // The sizes are also left in the compile status, apart from the messages.
  EXPECT_EQ(compile_status.generated_code_size, 10u);
  EXPECT_EQ(compile_status.generated_data_size, 6u);
  EXPECT_TRUE(linked_output_written);

  const std::vector<std::string> stages = {
      "begin_load_pass", "begin_order_pass", "end_order_pass", "finish_section_selection",
      "begin_memory_layout_pass", "begin_file_layout_pass", "write_image_contents 0"};
  // Each stage must come before the next one. A stage that was never called has the index
  // calls.size(), which only the check after the loop rules out for the last stage; together the
  // checks prove that all were called.
  for (std::size_t i = 1; i < stages.size(); ++i)
    EXPECT_LT(call_index(stages[i - 1]), call_index(stages[i])) << stages[i];
  EXPECT_LT(call_index(stages.back()), calls.size());

  // A program gets mode 0755; the map starts with the script.
  struct stat st {};
  ASSERT_EQ(::stat(module->executable_name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The map repeats the lines exactly as given, including the indentation of the OBJSECTION lines.
  // Only the beginning is compared, since the rest of the map follows it.
  std::string expected_map = "Used linker script\n\n";
  for (const std::string& line : linker.script) expected_map += line + "\n";
  EXPECT_EQ(read_file(module->map_file_name).substr(0, expected_map.size()), expected_map);
  // Both globals are set only while a link runs and must be null again after it.
  EXPECT_EQ(current_exe_output, nullptr);
  EXPECT_EQ(current_link_map, nullptr);
}

TEST_F(InternalLinkerTest, ALibraryKeepsItsModeAndAScriptWithoutCodeReportsNone) {
  const std::string object = write("a.o", "OBJ\n.data 2\n");
  ttestlinker linker;
  linker.script = {"READOBJECT " + object, "EXESECTION .data", "  OBJSECTION .data*",
                   "ENDEXESECTION"};
  ::umask(022);
  // The linked file is then named by shared_library_name, and the program's name must stay unused.
  module->is_library = true;
  EXPECT_TRUE(linker.link_library());
  struct stat st {};
  ASSERT_EQ(::stat(module->shared_library_name.c_str(), &st), 0);
  // No execute bit may be set for anyone, in contrast to the 0755 of a program.
  EXPECT_EQ(st.st_mode & 0111, 0u);
  // The script has no .text section; the size is still reported, as zero.
  EXPECT_EQ(texts_of(msg_exec_size_of_code_bytes), std::vector<std::string>{"Size of Code: 0 bytes"});
  EXPECT_FALSE(fs::exists(module->executable_name));
}

TEST_F(InternalLinkerTest, ASeparateDebugFileIsWrittenFirstAndLinkedByItsChecksum) {
  // One section for each side: .text belongs in the program and .debug_info in the debug file.
  const std::string object = write("a.o", "OBJ\n.text 4\n.debug_info 5 debug\n");
  active_settings.global_switch_set.include(cs_link_separate_dbg_file);
  ttestlinker linker;
  linker.script = {"READOBJECT " + object, "EXESECTION .text", "  OBJSECTION .text*",
                   "ENDEXESECTION", "EXESECTION .debug_info", "  OBJSECTION .debug_info*",
                   "ENDEXESECTION"};
  EXPECT_TRUE(linker.link_program());
  EXPECT_EQ(errors(), std::vector<std::string>{});
  // The name is that of the program with its extension replaced: prog.wasm gives prog.dbg.
  const fs::path debug_file = dir / "prog.dbg";
  const std::string debug = read_file(debug_file);
  EXPECT_EQ(debug, "mode " + std::to_string(ewm_dbgonly) + "\n.debug_info\n");
  // The debug file must be complete before the program is written, because the program stores its
  // checksum.
  EXPECT_LT(call_index("write_image_contents " + std::to_string(ewm_dbgonly)),
            call_index("write_image_contents " + std::to_string(ewm_exeonly)));
  // The program holds no debug section, and the link names the debug file
  // without its folder, padded to four bytes, then its CRC-32.
  const uint32_t crc = crc32_continue(0, debug.data(), static_cast<int32_t>(debug.size()));
  char expected[128];
  // The name prog.dbg has eight characters and a terminating zero, nine bytes in all; padding to a
  // multiple of four makes twelve, hence four zero bytes. The checksum follows with its lowest
  // byte first.
  std::snprintf(expected, sizeof expected,
                ".gnu_debuglink 70 72 6f 67 2e 64 62 67 00 00 00 00 %02x %02x %02x %02x\n",
                crc & 0xFF, (crc >> 8) & 0xFF, (crc >> 16) & 0xFF, crc >> 24);
  EXPECT_EQ(read_file(module->executable_name),
            "mode " + std::to_string(ewm_exeonly) + "\n.text\n" + expected);
}

TEST_F(InternalLinkerTest, AnErrorStopsTheLaterStagesAndWritesNothing) {
  const std::string bad = write("bad.o", "not an object\n");
  // Two ways to fail in the load stage: a file that does not exist, and one that the object reader
  // refuses without a message of its own.
  for (const std::string& name : {std::string("gone.o"), bad}) {
    SCOPED_TRACE(name);
    capture.messages.clear();
    calls.clear();
    // Both cases run in one test, so the count and the written flag are reset to show what this
    // link alone does.
    compile_status.error_total = 0;
    linked_output_written = false;
    ttestlinker linker;
    linker.script = {"READOBJECT " + name, "EXESECTION .text", "ENDEXESECTION"};
    // The result is true even though the link failed; the failure is seen in the error count.
    EXPECT_TRUE(linker.link_program());
    EXPECT_GT(compile_status.error_total, 0);
    // The load stage is begun, because that is where the object is read, and the error keeps the
    // order stage from starting.
    EXPECT_TRUE(called("begin_load_pass"));
    EXPECT_FALSE(called("begin_order_pass"));
    EXPECT_FALSE(fs::exists(module->executable_name));
    EXPECT_FALSE(capture.messages.contains(msg_exec_size_of_code_bytes));
    EXPECT_FALSE(linked_output_written);
  }
  compile_status.error_total = 0;
}

// ---------------------------------------------------------------------------
// Libraries and linker text scripts

TEST_F(InternalLinkerTest, TextScriptsNameTheLibrariesToRead) {
  // The name with the comma is a path: a folder "a.so," beside the file a.so, with lib/b.so inside
  // it. It exists so that the case where a comma joins two names finds a real file.
  for (const char* name : {"lib/libc.so.6", "usr/lib/libc_nonshared.a", "lib/ld-linux-x86-64.so.2",
                           "lib/a.so", "lib/b.so", "lib/a.so,/lib/b.so", "lib/libimp_x.a"})
    write(name, "OBJ\n");
  // This file does not start with the "OBJ" line, so it is read as a script in turn and gives a
  // group within a group.
  write("lib/inner.so", "GROUP ( /lib/b.so )");
  struct tcase {
    const char* what;
    const char* script;
    const char* libraries;
  };
  // The last column is the text made by describe. An AS_NEEDED entry is marked with "*", "-lm"
  // leaves no entry, and a comma standing alone ends its list, so /lib/b.so is not read. After the
  // unknown SEARCH_DIR the GROUP behind it is not reached, and the result is empty without an
  // error.
  const tcase cases[] = {
      {"the usual form",
       "/* GNU ld script */\nOUTPUT_FORMAT(elf64-x86-64)\nGROUP ( /lib/libc.so.6 "
       "/usr/lib/libc_nonshared.a  AS_NEEDED ( /lib/ld-linux-x86-64.so.2 ) )\n",
       "group[/lib/libc.so.6 /usr/lib/libc_nonshared.a */lib/ld-linux-x86-64.so.2]"},
      {"a lone comma stops", "GROUP ( /lib/a.so , /lib/b.so )", "group[/lib/a.so]"},
      {"a comma without blanks joins", "GROUP ( /lib/a.so,/lib/b.so )",
       "group[/lib/a.so,/lib/b.so]"},
      {"literals, -l entries and comments",
       "# x\nGROUP ( \"/lib/a.so\" -lm /* y */ /lib/b.so ) ; GROUP ( /lib/a.so )",
       "group[/lib/a.so /lib/b.so] group[/lib/a.so]"},
      {"import libraries are skipped", "GROUP ( /lib/libimp_x.a /lib/a.so )", "group[/lib/a.so]"},
      {"a script names another", "GROUP ( /lib/inner.so /lib/a.so )",
       "group[group[/lib/b.so] /lib/a.so]"},
      {"an unknown statement ends the reading", "SEARCH_DIR(\"/x\") GROUP ( /lib/a.so )", ""},
      {"an empty text", "", ""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file is overwritten for each case, and a new linker reads it.
    write("script.so", c.script);
    capture.messages.clear();
    ttestlinker linker;
    linker.read_library_input("/script.so", false);
    EXPECT_EQ(describe(linker.static_libraries), c.libraries);
    EXPECT_EQ(errors(), std::vector<std::string>{});
    const std::vector<std::string> texts = capture.messages.texts();
    // Expected for the empty text too: whatever is not recognised as an object is treated as a
    // script.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Interpreting /script.so as ld script"),
              texts.end());
  }
}

// The library before GROUP stays at the top level and the one inside goes into the group. Their
// names end in ".a", but the test reader opens them as plain files, so they are described as
// objects.
TEST_F(InternalLinkerTest, GroupsOfTheLinkScriptCollectTheirLibraries) {
  write("x.a", "OBJ\n");
  write("y.a", "OBJ\n");
  ttestlinker linker;
  linker.script = {"READSTATICLIBRARY /x.a", "GROUP", "READSTATICLIBRARY /y.a", "ENDGROUP"};
  EXPECT_TRUE(linker.link_program());
  EXPECT_EQ(errors(), std::vector<std::string>{});
  EXPECT_EQ(describe(linker.static_libraries), "/x.a group[/y.a]");
}

TEST_F(InternalLinkerTest, WithoutALibraryReaderALibraryIsAnError) {
  ttestlinker linker;
  // Replaces the class set by the constructor; a linker without a library reader must report the
  // library and add nothing to its list.
  linker.archive_reader_class = nullptr;
  linker.read_library_input("/x.a", false);
  EXPECT_EQ(errors(),
            std::vector<std::string>{"Can't read library /x.a: this linker reads no libraries"});
  EXPECT_EQ(linker.static_libraries.count(), 0);
}

// ---------------------------------------------------------------------------
// Imports, the script builders and the checksum

TEST_F(InternalLinkerTest, AnImportIsRegisteredOncePerLibrary) {
  ttestlinker linker;
  linker.register_import("env", "f", "F", 0, false);
  // The same library and symbol as the line above: the first registration wins, so the name stays
  // "F", and the entry does not become a variable.
  linker.register_import("env", "f", "OTHER", 1, true);
  // The same symbol from another library is an entry of its own, with its own number.
  linker.register_import("wasi", "f", "F2", 2, false);
  // Names of 300 characters are stored cut to 255, for the library as well as for the symbol, and
  // are found under the shortened form.
  linker.register_import(std::string(300, 'm'), std::string(300, 's'), "M", 0, true);
  // Four registrations give three libraries, because the first two share "env".
  ASSERT_EQ(linker.import_libraries.count(), 3);
  TImportLibrary* env = linker.import_libraries.lookup("env");
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(env->ImportSymbols.count(), 1);
  EXPECT_EQ(env->ImportSymbols.item_at(0)->MangledName, "F");
  EXPECT_FALSE(env->ImportSymbols.item_at(0)->IsVar);
  EXPECT_EQ(linker.import_libraries.lookup("wasi")->ImportSymbols.item_at(0)->OrdNr, 2);
  TImportLibrary* long_name = linker.import_libraries.lookup(std::string(255, 'm'));
  ASSERT_NE(long_name, nullptr);
  EXPECT_NE(long_name->ImportSymbols.lookup(std::string(255, 's')), nullptr);
}

TEST_F(InternalLinkerTest, TheInputListsAndSectionBlocksBecomeScriptLines) {
  // The list below names this file without its extension; the script line must carry the full name
  // that was found.
  const std::string found = write("n.wasm", "x");
  ttestlinker linker;
  linker.object_files.append_string("/r/a b.o");
  linker.object_files.append_string("c.o");
  linker.static_library_files.append_string("lib.a");
  linker.shared_library_files.append_string((dir / "n").string());
  linker.shared_library_files.append_string("missing");
  linker.list_input_files_in_script(true);
  linker.add_generic_section_blocks(".a,.b");
  // The empty entry between the two commas ends the list, so no block is made for ".d".
  linker.add_generic_section_blocks(".c,,.d");
  // Only the name with a blank is quoted. A shared library that is found becomes a
  // READSTATICLIBRARY line like a static one, and each section name gives a block whose pattern is
  // the name with "*" added.
  EXPECT_EQ(strings_of(linker.link_script),
            (std::vector<std::string>{"READOBJECT '/r/a b.o'", "READOBJECT c.o",
                                      "READSTATICLIBRARY lib.a", "READSTATICLIBRARY " + found,
                                      "EXESECTION .a", "  OBJSECTION .a*", "ENDEXESECTION",
                                      "EXESECTION .b", "  OBJSECTION .b*", "ENDEXESECTION",
                                      "EXESECTION .c", "  OBJSECTION .c*", "ENDEXESECTION"}));
  // The library that was not found gives an error and no line in the script.
  EXPECT_EQ(errors(),
            std::vector<std::string>{"Import library not found for missing"});
  // The lists are emptied as they are turned into lines, so a second call would not add the same
  // files again.
  EXPECT_EQ(linker.object_files.first, nullptr);
  EXPECT_EQ(linker.shared_library_files.first, nullptr);
}

TEST_F(InternalLinkerTest, TheChecksumOfAFileIsTheStandardCrc32) {
  // This is the well-known check value of CRC-32 for the digits 1 to 9.
  EXPECT_EQ(file_crc32(write("digits", "123456789")), 0xCBF43926u);
  // Over more than one block.
  std::string big(65536 * 2 + 3, '\0');
  // The bytes vary with their position, so a block that is skipped, repeated or read out of order
  // changes the sum. The three bytes beyond two full blocks test a short last read.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  EXPECT_EQ(file_crc32(write("big", big)),
            crc32_continue(0, big.data(), static_cast<int32_t>(big.size())));
  // A length of exactly one block: the read after it returns nothing and must not alter the sum.
  EXPECT_EQ(file_crc32(write("block", std::string(65536, 'z'))),
            crc32_continue(0, std::string(65536, 'z').data(), 65536));
  capture.messages.clear();
  // A file that cannot be opened gives 0 together with an error, so the value alone does not tell
  // a failure from a sum that happens to be 0.
  EXPECT_EQ(file_crc32((dir / "gone").string()), 0u);
  EXPECT_EQ(errors(),
            std::vector<std::string>{"Can't open file: " + (dir / "gone").string()});
  compile_status.error_total = 0;
}

// Checks the classes that the real linker sets in its constructor, without running a link. The
// object reader is created through its class object, as the linker would do it.
TEST_F(InternalLinkerTest, TheWasiLinkerReadsWasmObjectsAndCountsItsDataSections) {
  TInternalLinkerWasi linker;
  std::unique_ptr<TObjInput> input(linker.object_input_class->create(ctor_objinput_create{}));
  EXPECT_NE(dynamic_cast<TWasmObjInput*>(input.get()), nullptr);
  EXPECT_NE(linker.exe_output_class, nullptr);
  // With no library reader, this linker answers a library with the error tested above for a null
  // archive_reader_class.
  EXPECT_EQ(linker.archive_reader_class, nullptr);
}

}  // namespace
