// The linker driver and the WebAssembly linkers: what a module hands over,
// the wasm-ld command lines, the internal link script, tools that are
// missing or fail, and static libraries made by an archiver (a fake
// program that records its arguments).

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/cfileutl.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "link/i_embed.h"
#include "link/i_wasi.h"
#include "link/link.h"
#include "link/t_embed.h"
#include "link/t_wasm.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the linker tests. GoogleTest builds a new object for each test, so the member guards
// take their copies of the globals before SetUp changes any of them. SetUp then chooses a WASI
// target, the startup settings and an empty folder, and a test only has to set what it differs in.
class LinkerTest : public ::testing::Test {
protected:
  void SetUp() override {
    target_info = system_wasm32_wasip1_info;
    active_settings = startup_settings;
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Within one process the tests run one after another, so they can share the name.
    dir = fs::temp_directory_path() / ("zek-linker-test-" + std::to_string(::getpid()));
    // A run that broke off may have left a folder with the same process id. Its files would be
    // found by the object and library searches, so it is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    active_settings = startup_settings;
    fs::remove_all(dir);
  }

  // An empty file in the test folder; its path.
  std::string touch(const std::string& name, const std::string& content = "x") {
    // The default content gives a file of one byte. Only a caller that passes "" gets a file of
    // zero bytes, which matters because the archiver leaves empty object files out.
    write_file(dir / name, content);
    return (dir / name).string();
  }

  // These guards are initialized in the constructor, which runs before SetUp, so they hold the
  // values from before the test. A test that changes a further global, such as target_asm, needs a
  // guard of its own.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tsettings> saved_active{active_settings};
  tsavedglobal<int64_t> saved_heap{heap_size};
  tsavedglobal<int64_t> saved_max_heap{max_heap_size};
  tsavedglobal<int32_t> saved_stack{stack_size};
  tsavedglobal<std::string> saved_utilities{utilities_dir};
  tmessagecapture capture{true};
  // A reference into capture, so it must stay declared after it: members are initialized in the
  // order of their declaration and destroyed in reverse.
  tmessagerecorder& messages = capture.messages;
  fs::path dir;

  // The numbers of the numbered messages given.
  std::vector<int32_t> numbers() const {
    std::vector<int32_t> result;
    // Messages recorded with number 0 are skipped, so the lists compared in the tests hold
    // numbered messages only, in the order they were given. They add up over a test until
    // messages.clear() is called.
    for (int32_t n : capture.messages.numbers())
      if (n != 0) result.push_back(n);
    return result;
  }
};

// ---------------------------------------------------------------------------
// The wasm-ld command lines

TEST_F(LinkerTest, TheWasmLdParametersFollowTheTargetAndTheSettings) {
  // The template has no program name, since wasm_ld_parameters yields the parameters alone. An
  // empty placeholder leaves the blanks around it in place: with $SONAME, $GCSECTIONS and $MAP all
  // empty, four blanks stand between "wasm32" and "-z", and the expected texts must keep them.
  const std::string wasi_template =
      "-m wasm32 $SONAME $GCSECTIONS $MAP -z stack-size=$STACKSIZE $OPT -o $EXE";
  TCmdStrList objects;
  objects.append_string("/r/si_prc.o");
  // A semicolon, a dollar sign and parentheses mean something to a shell, so this name has to come
  // out in single quotes, while the plain one before it stays bare.
  objects.append_string("./odd;$(x).o");
  // One call of wasm_ld_parameters. The sizes heap and max_heap are in bytes, and 0 adds no memory
  // option; switches are added to the startup settings, and options is the text that replaces
  // $OPT.
  struct tcase {
    const char* what;
    bool library;
    bool embedded;
    bool exports;
    bool threads;
    int64_t heap;
    int64_t max_heap;
    std::vector<tglobalswitch> switches;
    const char* options;
    const char* expected;
  };
  // Except for the embedded libraries, the stack area is stack_size plus one page of 65536 bytes:
  // 8388608 + 65536 = 8454144, which is 129 pages. A heap of 8454145 is one byte more and rounds
  // up to 130 pages, hence --initial-memory=8519680. The embedded cases pass stack_size unchanged.
  const tcase cases[] = {
      {"a program, heap 0", false, false, false, false, 0, 0, {}, "",
       "-m wasm32    -z stack-size=8454144  -o p.wasm /r/si_prc.o './odd;$(x).o' --no-entry --stack-first"},
      // A minimum that the stack, which comes first, already covers is left
      // to wasm-ld, which refuses one below what the program needs.
      {"a program, heap 1", false, false, false, false, 1, 0, {}, "",
       "-m wasm32    -z stack-size=8454144  -o p.wasm /r/si_prc.o './odd;$(x).o' --no-entry --stack-first"},
      {"a program, heap just the stack area", false, false, false, false, 8454144, 0, {}, "",
       "-m wasm32    -z stack-size=8454144  -o p.wasm /r/si_prc.o './odd;$(x).o' --no-entry --stack-first"},
      {"a program, heap above the stack area", false, false, false, false, 8454145, 0, {}, "",
       "-m wasm32    -z stack-size=8454144  -o p.wasm /r/si_prc.o './odd;$(x).o' --no-entry --stack-first"
       " --initial-memory=8519680"},
      // The maximum is passed as given, even below the need: wasm-ld then
      // fails the link, as the internal linker does.
      {"a program with threads and a maximum", false, false, false, true, 65537, 65536, {}, "",
       "-m wasm32    -z stack-size=8454144  -o p.wasm /r/si_prc.o './odd;$(x).o' --no-entry --stack-first"
       " --import-memory --shared-memory --global-base=1024 --max-memory=65536"},
      // Sizes of 2 GiB and more do not wrap around.
      {"a program with 4 GiB as heap and maximum", false, false, false, false, 0x100000000LL,
       0x100000000LL, {}, "",
       "-m wasm32    -z stack-size=8454144  -o p.wasm /r/si_prc.o './odd;$(x).o' --no-entry --stack-first"
       " --initial-memory=4294967296 --max-memory=4294967296"},
      {"map, smart linking, strip and options", false, false, false, false, 0, 0,
       {cs_link_map, cs_link_smart, cs_link_strip}, "--verbose",
       "-m wasm32  --gc-sections -Map p.map -z stack-size=8454144 --verbose -o p.wasm"
       " /r/si_prc.o './odd;$(x).o' --no-entry --stack-first --strip-all"},
      {"a WASI library gets no memory or thread options", true, false, true, true, 65536, 65536,
       {}, "", "-m wasm32    -z stack-size=8454144  -o p.wasm /r/si_prc.o './odd;$(x).o' --no-entry --stack-first"},
      {"an embedded library with exports", true, true, true, false, 65536, 0, {}, "",
       "-m wasm32    -z stack-size=8388608  -o p.wasm /r/si_prc.o './odd;$(x).o'"
       " --export-dynamic --no-entry --allow-undefined --stack-first"},
      {"an embedded library without exports, stripped", true, true, false, false, 0, 0,
       {cs_link_strip}, "",
       "-m wasm32    -z stack-size=8388608  -o p.wasm /r/si_prc.o './odd;$(x).o'"
       " --no-entry --allow-undefined --stack-first --strip-all"},
  };
  // The expected texts are worked out from this size of 8 MiB, so changing it changes the
  // stack-size in each case and the heap sizes around the limit.
  stack_size = 8388608;
  tsavedglobal<tasminfo> saved_asm(target_asm);
  // The flag is set for all cases, yet --gc-sections is expected only where cs_link_smart is on as
  // well, so the flag alone must not bring the option in.
  target_asm.flags.include(af_smartlink_sections);
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting again from the startup settings keeps the switches of one case, such as
    // cs_link_strip or the threads switch, out of the next.
    active_settings = startup_settings;
    heap_size = c.heap;
    max_heap_size = c.max_heap;
    if (c.threads) active_settings.target_switch_set.include(ts_wasm_threads);
    for (tglobalswitch s : c.switches) active_settings.global_switch_set.include(s);
    EXPECT_EQ(wasm_ld_parameters(wasi_template, "p.wasm", objects, c.library, c.embedded,
                                 c.exports, c.options),
              c.expected);
  }
}

// The full command is the program name followed by the template of the parameter test. The
// embedded linker has an empty command for programs, and its link_program accordingly returns
// false with a message instead of starting a tool.
TEST_F(LinkerTest, TheLinkersHoldTheWasmLdTemplates) {
  const std::string command =
      "wasm-ld -m wasm32 $SONAME $GCSECTIONS $MAP -z stack-size=$STACKSIZE $OPT -o $EXE";
  tlinkerwasi wasi;
  EXPECT_EQ(wasi.linker_info.exe_commands[0], command);
  EXPECT_EQ(wasi.linker_info.library_commands[0], command);
  TLinkerEmbedded_Wasm embedded;
  EXPECT_EQ(embedded.linker_info.exe_commands[0], "");
  EXPECT_EQ(embedded.linker_info.library_commands[0], command);
  EXPECT_EQ(embedded.linker_info.response_file_name,
            TExternalLinker::name_with_process_id("link") + ".res");
  EXPECT_FALSE(embedded.link_program());
  EXPECT_EQ(numbers(), std::vector<int32_t>{msg_exec_creation_of_executables_not_supported});
}

// ---------------------------------------------------------------------------
// The internal link script

TEST_F(LinkerTest, TheWasiLinkScriptReadsTheObjectsAndPlacesTheSections) {
  // The part of the script that is the same with and without threads. The order counts:
  // __heap_base follows the .bss object sections, so it lies behind all of their data, and the
  // debug sections come last.
  const std::vector<std::string> tail = {
      "EXESECTION .rodata",        "  OBJSECTION .rodata*",        "ENDEXESECTION",
      "EXESECTION .data",          "  OBJSECTION .data*",          "ENDEXESECTION",
      "EXESECTION zek.resources",  "  OBJSECTION zek.resources*",  "ENDEXESECTION",
      "EXESECTION zek.reshandles", "  OBJSECTION zek.reshandles*", "ENDEXESECTION",
      "EXESECTION .bss",           "  OBJSECTION .bss*",           "  SYMBOL __heap_base",
      "ENDEXESECTION",
      "EXESECTION .debug_frame",   "  OBJSECTION .debug_frame*",   "ENDEXESECTION",
      "EXESECTION .debug_info",    "  OBJSECTION .debug_info*",    "ENDEXESECTION",
      "EXESECTION .debug_line",    "  OBJSECTION .debug_line*",    "ENDEXESECTION",
      "EXESECTION .debug_abbrev",  "  OBJSECTION .debug_abbrev*",  "ENDEXESECTION",
      "EXESECTION .debug_aranges", "  OBJSECTION .debug_aranges*", "ENDEXESECTION",
      "EXESECTION .debug_ranges",  "  OBJSECTION .debug_ranges*",  "ENDEXESECTION",
      "EXESECTION .debug_str",     "  OBJSECTION .debug_str*",     "ENDEXESECTION",
  };
  for (bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "threads" : "no threads");
    active_settings = startup_settings;
    if (threads) active_settings.target_switch_set.include(ts_wasm_threads);
    // A new linker for each pass, because build_link_script uses up the object list: it is empty
    // afterwards, as the last check of the loop shows.
    TInternalLinkerWasi linker;
    linker.object_files.append_string("/r/a b.o");
    linker.object_files.append_string("p.o");
    linker.build_link_script();
    // The script quotes a file name with a blank and leaves a plain one bare. The objects are read
    // first, in the order they were appended, before any section is placed.
    std::vector<std::string> expected = {"READOBJECT '/r/a b.o'", "READOBJECT p.o",
                                         "EXESECTION .wasm_globals", "  SYMBOL __stack_pointer"};
    // With threads four more symbols follow __stack_pointer. They still stand before the
    // .wasm_globals.* object sections, so the linker's own globals come ahead of those from the
    // objects.
    if (threads)
      expected.insert(expected.end(),
                      {"  SYMBOL __tls_base", "  SYMBOL __tls_size", "  SYMBOL __tls_align",
                       "  SYMBOL __zek_stack_limit"});
    expected.insert(expected.end(), {"  OBJSECTION .wasm_globals.*", "ENDEXESECTION",
                                     "EXESECTION .wasm_tags", "  OBJSECTION .wasm_tags*",
                                     "ENDEXESECTION"});
    // Threads also add three symbols at the end of .text and a .tbss section for thread-local data
    // between .text and .rodata. Without threads neither may appear in the script.
    if (threads)
      expected.insert(expected.end(),
                      {"EXESECTION .text", "  OBJSECTION .text*", "  SYMBOL __wasm_init_tls",
                       "  SYMBOL __zek_wasm_init_shared_memory",
                       "  SYMBOL __zek_stack_pointer_set", "ENDEXESECTION",
                       "EXESECTION .tbss", "  OBJSECTION .tbss*", "ENDEXESECTION"});
    else
      expected.insert(expected.end(),
                      {"EXESECTION .text", "  OBJSECTION .text*", "ENDEXESECTION"});
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(strings_of(linker.link_script), expected);
    EXPECT_TRUE(linker.object_files.first == nullptr);
  }
}

// Each pass asks for linkers for three targets, first with internal and then with external
// linking. The dynamic_cast checks also accept a derived class, whereas typeid demands exactly
// TLinker, which is needed here because the other linkers derive from it.
TEST_F(LinkerTest, TheTargetRegistrationsChooseTheLinkerClasses) {
  init_target_registrations();
  for (bool external : {false, true}) {
    SCOPED_TRACE(external ? "-Xe" : "internal");
    active_settings = startup_settings;
    if (external) active_settings.global_switch_set.include(cs_link_extern);
    // The target is set anew in each pass because the end of the loop body overwrites its two
    // linker fields.
    target_info = system_wasm32_wasip2_info;
    make_linker_instance();
    if (external)
      EXPECT_NE(dynamic_cast<tlinkerwasi*>(current_linker), nullptr);
    else
      EXPECT_NE(dynamic_cast<TInternalLinkerWasi*>(current_linker), nullptr);
    // The embedded target has only an external linker, which the option
    // reader always selects.
    target_info = system_wasm32_embedded_info;
    make_linker_instance();
    if (external)
      EXPECT_NE(dynamic_cast<TLinkerEmbedded_Wasm*>(current_linker), nullptr);
    else
      EXPECT_EQ(typeid(*current_linker), typeid(TLinker));
    // A target without linker classes gets the base linker, which links
    // nothing.
    target_info.link = ld_bsd;
    // Both fields are changed so that the lookup ends at the base linker whichever of the two the
    // external switch selects.
    target_info.link_extern = ld_linux;
    make_linker_instance();
    EXPECT_EQ(typeid(*current_linker), typeid(TLinker));
    free_linker_instance();
  }
}

// ---------------------------------------------------------------------------
// Taking over a module's link lists

class ModuleLinkTest : public LinkerTest {
protected:
  // The base SetUp has to run first: it creates dir, which the module's path is built from, and it
  // resets active_settings, which would wipe out the no-link switch added below.
  void SetUp() override {
    LinkerTest::SetUp();
    module = new tmodule(nullptr, "UNITA", "", true);
    module->real_module_name = "UnitA";
    module->file_path = dir.string() + "/";
    // Objects are looked for in the module's folder; the warnings of
    // missing ones are not what these tests are about.
    active_settings.global_switch_set.include(cs_link_nolink);
  }
  void TearDown() override {
    delete module;
    LinkerTest::TearDown();
  }
  // Owned by the fixture: made in SetUp and deleted in TearDown, so each test starts with a module
  // whose link lists are its own.
  tmodule* module = nullptr;
};

// Each list entry carries a mask of the link kinds it is for, and the unit's header flags together
// with the settings decide which kind is wanted. With static linking wanted but only smart linking
// possible, the linker switches to the .a file and reports it. An entry marked link_kind_always is
// taken in every case, even for a unit with nothing to link.
TEST_F(ModuleLinkTest, TheUsageMaskChoosesTheUnitsFilesAndDropsTheOthers) {
  // Both files exist in the module's folder, so the search turns their names into full paths. No
  // other.o is created, which is why that one keeps a name that was not found.
  const std::string own = touch("unita.o");
  const std::string smart = touch("unita.a");
  struct tcase {
    const char* what;
    uint32_t header_flags;
    std::vector<tglobalswitch> switches;
    std::vector<std::string> objects;
    std::vector<std::string> libraries;
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"static linking takes the object", unit_flag_static_linked | unit_flag_smart_linkable,
       {cs_link_static}, {own, "other.o"}, {}, {}},
      {"a unit only smart linkable", unit_flag_smart_linkable, {cs_link_static},
       {"other.o"}, {smart}, {msg_exec_unit_cannot_be_statically_linked_switching}},
      {"nothing to link", unit_flag_nothing_to_link | unit_flag_static_linked, {cs_link_static},
       {"other.o"}, {}, {}},
      {"neither smart nor static", 0, {cs_link_static}, {"other.o"}, {},
       {msg_exec_unit_cannot_be_smart_or_static}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Messages add up over the test, so without this a case would also see the warnings of the
    // cases before it.
    messages.clear();
    active_settings = startup_settings;
    active_settings.global_switch_set.include(cs_link_nolink);
    for (tglobalswitch s : c.switches) active_settings.global_switch_set.include(s);
    module->unit_header_flags = c.header_flags;
    module->link_unit_objects.append_entry("unita.o", link_kind_static);
    // The library is entered without its extension, and the search adds it: the entry "unita" in
    // the folder is expected back as the full path of unita.a.
    module->link_unit_static_libraries.append_entry(dir.string() + "/unita", link_kind_smart);
    module->link_other_objects.append_entry("other.o", link_kind_always);
    TLinker linker;
    linker.take_module_link_files(module);
    std::vector<std::string> objects = strings_of(linker.object_files);
    // The other object is not found: it keeps its name as searched.
    ASSERT_EQ(objects.size(), c.objects.size());
    // The size check above ends the test on a mismatch, so front and back are not called on an
    // empty list. Where only other.o is expected, both name the same entry.
    EXPECT_EQ(objects.front(), c.objects.front());
    EXPECT_EQ(fs::path(objects.back()).filename(), "other.o");
    EXPECT_EQ(strings_of(linker.static_library_files), c.libraries);
    EXPECT_EQ(numbers(), c.messages);
    // The lists are empty afterwards, their entries taken or dropped;
    // those of a unit with nothing to link are not looked at.
    if ((c.header_flags & unit_flag_nothing_to_link) == 0) {
      EXPECT_EQ(module->link_unit_objects.first, nullptr);
      EXPECT_EQ(module->link_unit_static_libraries.first, nullptr);
    }
    EXPECT_EQ(module->link_other_objects.first, nullptr);
    // The case with nothing to link leaves its unit entries in the module. Freeing them here lets
    // the next case start with exactly one of each.
    module->link_unit_objects.free_all_items();
    module->link_unit_static_libraries.free_all_items();
  }
}

// Duplicates are recognized by the file found, not by the text of the entry: "unita.o" and its
// full path give one object. Shared libraries are compared after the extension is cut, so "helper"
// and "helper.wasm" become one "helper", and the order of first mention is kept.
TEST_F(ModuleLinkTest, AFileNamedTwiceIsListedOnceAndSharedLibrariesLoseTheirExtension) {
  const std::string own = touch("unita.o");
  module->unit_header_flags = unit_flag_static_linked;
  module->module_flags.include(mf_has_exports);
  active_settings.global_switch_set.include(cs_link_static);
  TLinker linker;
  module->link_unit_objects.append_entry("unita.o", link_kind_static);
  module->link_other_objects.append_entry(own, link_kind_always);
  module->link_other_shared_libraries.append_entry("helper", link_kind_always);
  module->link_other_shared_libraries.append_entry("helper.wasm", link_kind_always);
  module->link_other_shared_libraries.append_entry("other.wasm", link_kind_always);
  linker.take_module_link_files(module);
  EXPECT_EQ(strings_of(linker.object_files), std::vector<std::string>{own});
  EXPECT_EQ(strings_of(linker.shared_library_files), (std::vector<std::string>{"helper", "other"}));
  // The module flag for exports is carried over to the linker. The module has no flag for
  // resources, so that field stays false.
  EXPECT_TRUE(linker.has_exports);
  EXPECT_FALSE(linker.has_resources);
}

TEST_F(ModuleLinkTest, AMissingObjectIsAWarningOutsideNoLinkMode) {
  // SetUp turned no-link mode on, and in that mode a missing object gives no warning.
  active_settings.global_switch_set.exclude(cs_link_nolink);
  // An empty name is returned as it is, without a warning: the list checked after the next call
  // holds just the one message for "gone".
  EXPECT_EQ(find_object_file("", "", false), "");
  // A name that is not found still gets its extension, but not the folder it was looked for in.
  EXPECT_EQ(find_object_file("gone", module->file_path, false), "gone.o");
  EXPECT_EQ(numbers(), std::vector<int32_t>{msg_exec_object_not_found_linking_may_fail});
  // A name with its full path is found where it names.
  const std::string own = touch("own.o");
  EXPECT_EQ(find_object_file(own, "", true), own);
  // Still the single warning from "gone", so finding the second file added none.
  EXPECT_EQ(numbers(), std::vector<int32_t>{msg_exec_object_not_found_linking_may_fail});
  const std::string lib = touch("libpfoo.a");
  std::string found;
  target_info.static_lib_prefix = "libp";
  // The prefix goes before the file name and not before the whole path: "foo" in the folder is
  // looked for as "libpfoo.a" in the same folder.
  EXPECT_TRUE(find_library_file(dir.string() + "/foo", "libp", ".a", found));
  EXPECT_EQ(found, lib);
}

// ---------------------------------------------------------------------------
// Tools that are missing or fail

TEST_F(ModuleLinkTest, AMissingToolSwitchesToNoLinkModeAndIsQueuedByName) {
  active_settings.global_switch_set.exclude(cs_link_nolink);
  tsavedglobal<std::string> path_guard(utilities_dir, dir.string() + "/");
  // The guard starts the test without a script, so make_asm_script_instance creates one that holds
  // only what this test queues.
  tsavedglobal<TAsmScript*> script_guard(current_asm_script, nullptr);
  make_asm_script_instance((dir / "zoru").string());
  const char* saved_path = std::getenv("PATH");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  const std::string old_path = saved_path ? saved_path : "";
  // The search is limited to the test folder, which holds no such tool, so the result does not
  // depend on what is installed on the machine.
  setenv("PATH", dir.string().c_str(), 1);
  tlinkerwasi linker;
  std::string program;
  EXPECT_FALSE(linker.find_utility("no-such-tool", program, true));
  setenv("PATH", old_path.c_str(), 1);
  // Even after a failed search the program name is filled in, because the queued command needs it.
  EXPECT_EQ(program, "no-such-tool");
  EXPECT_EQ(numbers(),
            std::vector<int32_t>{msg_exec_util_not_found_switching_to_external});
  EXPECT_TRUE(active_settings.global_switch_set.contains(cs_link_nolink));
  // In no-link mode the command is only queued, and that is no failure.
  EXPECT_TRUE(linker.run_linker_command(program, "-o 'a b'", true, false));
  ASSERT_FALSE(current_asm_script->has_no_lines());
  // The queued command is the tool's name and its parameters, followed by
  // its exit check.
  const std::vector<std::string> lines = strings_of(current_asm_script->lines);
  // The command is searched for among all lines, since the script holds others around it. The
  // quotes in the parameters are kept, so 'a b' remains one argument when the script is run later.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "no-such-tool -o 'a b'"), lines.end());
  free_asm_script_instance();
}

// A tool that starts and returns a nonzero exit code gives a different message from one that
// cannot be started, but both make the call return false and turn no-link mode on. The shell makes
// no difference to the message for a failing tool.
TEST_F(ModuleLinkTest, AToolThatFailsOrCannotStartSwitchesToNoLinkMode) {
  tsavedglobal<TAsmScript*> script_guard(current_asm_script, nullptr);
  make_asm_script_instance((dir / "zoru").string());
  const std::string failing = touch("fails", "#!/bin/sh\nexit 3\n");
  ::chmod(failing.c_str(), 0755);
  // This file gets no execute permission, unlike the failing script, so starting it is what fails.
  const std::string not_executable = touch("plain", "");
  struct tcase {
    const char* what;
    std::string program;
    bool use_shell;
    int32_t message;
  };
  const tcase cases[] = {
      {"a failing tool", failing, false, msg_exec_error_while_linking},
      {"a failing tool through the shell", failing, true, msg_exec_error_while_linking},
      {"a tool that cannot start", not_executable, false, msg_exec_cant_call_the_linker_switching_to},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    // Needed in each pass, since the failure before it turned no-link mode on. In that mode the
    // command would only be queued and the call would return true without starting the tool.
    active_settings.global_switch_set.exclude(cs_link_nolink);
    TExternalLinker linker;
    EXPECT_FALSE(linker.run_linker_command(c.program, "x", false, c.use_shell));
    EXPECT_EQ(numbers(), std::vector<int32_t>{c.message});
    EXPECT_TRUE(active_settings.global_switch_set.contains(cs_link_nolink));
  }
  free_asm_script_instance();
}

// ---------------------------------------------------------------------------
// Static libraries through an archiver

TEST_F(ModuleLinkTest, TheArchiverGetsTheObjectFilesQuotedInBatches) {
  active_settings.global_switch_set.exclude(cs_link_nolink);
  active_settings.global_switch_set.include(cs_asm_leave);
  // A fake "ar" that writes each argument on a line of its own.
  const std::string log = (dir / "ar.log").string();
  // The log is opened for appending, so it collects all calls, and the line "end" marks where each
  // one stops. With "$@" in quotes every argument is written as it arrived, which shows a name
  // that was split at its blank as several lines.
  const std::string ar = touch("ar", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + log +
                                         "'\necho end >> '" + log + "'\n");
  ::chmod(ar.c_str(), 0755);
  // The tool is looked for in this folder, so the fake program runs instead of an installed ar.
  tsavedglobal<std::string> path_guard(utilities_dir, dir.string() + "/");
  // Two commands make the archive: the first appends the files without writing a symbol table (S),
  // the second adds the table (s) once all files are in.
  tsavedglobal<tarinfo> ar_guard(target_ar, tarinfo{ar_gnu_ar, "", "", "ar qS $LIB $FILES",
                                                    "ar s $LIB"});
  tsavedglobal<TCmdStrList*> objects_guard(object_file_names, new TCmdStrList);
  // Unquoted, a shell would end the command at the semicolon, split the name at the blank and try
  // to run x.
  const std::string odd = touch("a;b $(x).o");
  const std::string plain = touch("p.o");
  touch("empty.o", "");
  object_file_names->append_string(odd);
  object_file_names->append_string((dir / "empty.o").string());
  object_file_names->append_string(plain);
  object_file_names->append_string((dir / "missing.o").string());
  module->static_library_name = (dir / "libpunita.a").string();
  module->assembler_file_name = (dir / "unita.wat").string();
  tmodule* saved_current = current_module;
  current_module = module;
  TExternalLinker linker;
  const bool built = linker.build_static_archive();
  current_module = saved_current;
  // The list belongs to this test and must be deleted while the global still points to it, before
  // the guard goes out of scope.
  delete object_file_names;
  EXPECT_TRUE(built);
  // One message for each of the two runs of the tool. All files fit into one batch here; a second
  // batch would mean another run and another message.
  EXPECT_EQ(numbers(), (std::vector<int32_t>{msg_exec_using_util, msg_exec_using_util}));
  // Empty and missing files are left out; the odd name stays one argument.
  EXPECT_EQ(read_file(log), "qS\n" + module->static_library_name + "\n" + odd + "\n" + plain +
                                "\nend\ns\n" + module->static_library_name + "\nend\n");
}

// With a limit of 22, " +aaaa.o" takes 8 characters and " '+b b.o'" takes 9, which makes 17.
// Another 8 for " +cccc.o" would give 25, so that name waits for the next batch. The "+" is put
// before each name, inside the quotes where the name needs them.
TEST(ArchiveBatchTest, ABatchStaysBelowTheLimit) {
  tsavedglobal<tsettings> saved(active_settings);
  // In no-link mode names of files that do not exist are accepted, so the test needs no files.
  // Outside it they are left out, as the archiver test shows.
  active_settings.global_switch_set.include(cs_link_nolink);
  TCmdStrList names;
  names.append_string("aaaa.o");
  names.append_string("b b.o");
  names.append_string("cccc.o");
  // The position is passed by reference. Each call moves it to the first name not yet taken and
  // sets it to null after the last, so a caller can loop until it is null.
  TLinkedListItem* item = names.first;
  EXPECT_EQ(next_archive_file_batch(22, item, "+"), " +aaaa.o '+b b.o'");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(next_archive_file_batch(22, item, "+"), " +cccc.o");
  EXPECT_EQ(item, nullptr);
}

}  // namespace
