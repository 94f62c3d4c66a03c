// The object file and link lists of a finished module: what a unit, a
// program and a library record to be linked, where the object file goes,
// when the call-frame information is written, and what making the object
// file asks of the linker.

#include "parser/pmodules.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "msgidx.h"
#include "objects/asmreg.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

using items = std::vector<std::pair<std::string, uint32_t>>;

items items_of(const tlinkcontainer& container) {
  items result;
  for (TLinkedListItem* item = container.first; item != nullptr; item = item->next) {
    const auto& link = *static_cast<tlinkcontaineritem*>(item);
    result.emplace_back(link.name, link.flags);
  }
  return result;
}

constexpr uint32_t own_code_flags =
    unit_flag_smart_linkable | unit_flag_static_linked | unit_flag_lto_linkable;

enum tmodulekind { mk_unit, mk_program, mk_library };

// An assembler that writes nothing and notes the smart flag of each run.
std::vector<bool> assembler_runs;

class trecordingassembler : public TAssembler {
public:
  trecordingassembler(ctor_assembler_create tag, const tasminfo* info, bool smart_files)
      : TAssembler(tag, info, smart_files) {}
  void produce_object_file() override { assembler_runs.push_back(smart); }
};

const TClassOf<trecordingassembler, TAssemblerClass> recording_assembler_class;

class ModuleObjectFile : public ::testing::Test {
protected:
  void SetUp() override {
    recorder = std::make_unique<tmessagecapture>(true);
    target_info = tsysteminfo{};
    target_info.system = system_wasm32_wasip1;
    target_info.obj_ext = ".o";
    target_info.unit_ext = ".zaz";
    target_info.static_lib_prefix = "libp";
    target_info.static_lib_ext = ".a";
    target_asm = tasminfo{};
    target_asm.id = as_wasm32_wasm;
    assembler_classes[as_wasm32_wasm] = &recording_assembler_class;
    assembler_runs.clear();
    target_dbg = tdbginfo{};
    active_settings.module_switch_set = {};
    active_settings.global_switch_set = {};
    unit_output_dir = "/out/units/";
    exe_unit_output_dir.clear();
    lto_extension = ".bc";
    make_linker_instance();
  }
  void TearDown() override {
    make_module_current(nullptr);
    modules.clear();
    free_linker_instance();
    recorder.reset();
  }

  tmodule* made(const std::string& name, tmodulekind kind, const std::string& source) {
    modules.push_back(std::make_unique<tppumodule>(nullptr, name, source, kind == mk_unit));
    tmodule* module = modules.back().get();
    module->is_library = kind == mk_library;
    return module;
  }

  // The smart-linked-library set-up: a target that makes such libraries
  // and an assembler that does not smart-link by sections.
  void make_smart_libraries() {
    active_settings.module_switch_set.include(cs_create_smart);
    target_info.flags.include(tf_smartlink_library);
  }

  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tasminfo> saved_asm{target_asm};
  tsavedglobal<std::array<const TAssemblerClass*, as_count>> saved_classes{assembler_classes};
  tsavedglobal<tdbginfo> saved_dbg{target_dbg};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<std::string> saved_unit_dir{unit_output_dir};
  tsavedglobal<std::string> saved_exe_dir{exe_unit_output_dir};
  tsavedglobal<std::string> saved_lto{lto_extension};
  std::unique_ptr<tmessagecapture> recorder;
  std::vector<std::unique_ptr<tmodule>> modules;
};

// Units, programs and libraries record their own files alike.
TEST_F(ModuleObjectFile, OwnFilesAreRecordedWithTheirLinkKindsAndHeaderFlags) {
  struct tcase {
    const char* what;
    bool smart;               // cs_create_smart
    bool smart_library;       // the target makes smart-linked libraries
    bool sections;            // assembler and target smart-link by sections
    bool lto;                 // cs_lto
    items objects;
    items static_libraries;
    uint32_t flags;
  };
  const tcase cases[] = {
      {"plain", false, false, false, false, {{"/out/units/a.o", link_kind_static}}, {},
       unit_flag_static_linked},
      {"smart linking into a library",
       true, true, false, false,
       {{"/out/units/a.o", link_kind_static}},
       {{"/out/units/libpa.a", link_kind_smart}},
       unit_flag_static_linked | unit_flag_smart_linkable},
      {"smart linking by sections makes no library",
       true, true, true, false,
       {{"/out/units/a.o", link_kind_static}}, {}, unit_flag_static_linked},
      {"a target without smart-linked libraries", true, false, false, false,
       {{"/out/units/a.o", link_kind_static}}, {}, unit_flag_static_linked},
      {"a library target without smart linking on", false, true, false, false,
       {{"/out/units/a.o", link_kind_static}}, {}, unit_flag_static_linked},
      {"link-time optimisation",
       false, false, false, true,
       {{"/out/units/a.o", link_kind_static}, {"/out/units/a.bc", link_kind_lto}},
       {},
       unit_flag_static_linked | unit_flag_lto_linkable},
      {"all together",
       true, true, false, true,
       {{"/out/units/a.o", link_kind_static}, {"/out/units/a.bc", link_kind_lto}},
       {{"/out/units/libpa.a", link_kind_smart}},
       own_code_flags},
  };
  for (const tcase& c : cases) {
    for (tmodulekind kind : {mk_unit, mk_program, mk_library}) {
      SCOPED_TRACE(std::string(c.what) + ", module kind " + std::to_string(kind));
      active_settings.module_switch_set = {};
      target_info.flags = {};
      target_asm.flags = {};
      if (c.smart) active_settings.module_switch_set.include(cs_create_smart);
      if (c.smart_library) target_info.flags.include(tf_smartlink_library);
      if (c.sections) {
        target_asm.flags.include(af_smartlink_sections);
        target_info.flags.include(tf_smartlink_sections);
      }
      if (c.lto) active_settings.module_switch_set.include(cs_lto);
      tmodule* module = made("A", kind, "src/a.pp");
      // Flags the module had before stay.
      module->unit_header_flags = unit_flag_in_library;

      add_unit_object_file(module);
      EXPECT_EQ(items_of(module->link_unit_objects), c.objects);
      EXPECT_EQ(items_of(module->link_unit_static_libraries), c.static_libraries);
      EXPECT_EQ(module->unit_header_flags & own_code_flags, c.flags);
      EXPECT_NE(module->unit_header_flags & unit_flag_in_library, 0u);
      EXPECT_EQ(module->link_unit_shared_libraries.count, 0);
      EXPECT_EQ(module->link_other_objects.count, 0);
    }
  }
  EXPECT_TRUE(recorder->messages.empty());
}

// The object file goes to the unit output directory, else to the common
// output directory, else beside the source; the link-time-optimisation
// object beside it, with only the file part's extension replaced.
TEST_F(ModuleObjectFile, ObjectFilesGoWhereTheOutputOptionsSay) {
  struct tcase {
    const char* unit_dir;
    const char* exe_dir;
    const char* source;
    const char* object_ext;
    const char* lto_ext;
    items objects;
  };
  const tcase cases[] = {
      {"/out/units/", "/out/all/", "src/a.pp", ".o", ".bc",
       {{"/out/units/a.o", link_kind_static}, {"/out/units/a.bc", link_kind_lto}}},
      {"", "/out/all/", "src/a.pp", ".o", ".bc",
       {{"/out/all/a.o", link_kind_static}, {"/out/all/a.bc", link_kind_lto}}},
      {"", "", "src/a.pp", ".o", ".bc",
       {{"src/a.o", link_kind_static}, {"src/a.bc", link_kind_lto}}},
      // A dot in a directory is no extension.
      {"/out.d/", "", "src/a.pp", "", ".bc",
       {{"/out.d/a", link_kind_static}, {"/out.d/a.bc", link_kind_lto}}},
      {"/out/", "", "src/a.b.pp", ".o", ".lto",
       {{"/out/a.b.o", link_kind_static}, {"/out/a.b.lto", link_kind_lto}}},
  };
  active_settings.module_switch_set.include(cs_lto);
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source + std::string(" with -FU") + c.unit_dir + " -FE" + c.exe_dir);
    unit_output_dir = c.unit_dir;
    exe_unit_output_dir = c.exe_dir;
    target_info.obj_ext = c.object_ext;
    lto_extension = c.lto_ext;
    tmodule* module = made("A", mk_unit, c.source);
    add_unit_object_file(module);
    EXPECT_EQ(items_of(module->link_unit_objects), c.objects);
  }
}

TEST_F(ModuleObjectFile, CallFrameInformationIsWrittenOnlyWhenNeeded) {
  struct tcase {
    const char* what;
    bool target_needs_cfi;
    tdbg format;
    bool smart_library;
    bool written;
  };
  const tcase cases[] = {
      {"no debug information", false, dbg_none, false, false},
      {"DWARF 2", false, dbg_dwarf2, false, true},
      {"DWARF 5", false, dbg_dwarf5, false, true},
      {"stabs", false, dbg_stabs, false, false},
      {"LLVM debug information", false, dbg_llvm, false, false},
      {"a target that needs it", true, dbg_none, false, true},
      {"a smart-linked library", true, dbg_dwarf3, true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    target_info.flags = {};
    active_settings.module_switch_set = {};
    if (c.target_needs_cfi) target_info.flags.include(tf_needs_dwarf_cfi);
    if (c.smart_library) make_smart_libraries();
    // The module is made under the format without output: stabs and LLVM
    // debug information have no writer class.
    target_dbg.id = dbg_none;
    tmodule* module = made("A", mk_unit, "src/a.pp");
    target_dbg.id = c.format;
    make_module_current(module);
    ASSERT_EQ(current_asm_data, module->asmdata);

    // A list written before is replaced by a new one.
    auto earlier = std::make_unique<TAsmList>();
    earlier->append_item(new tai_force_line());
    TAsmList* earlier_list = earlier.get();
    module->asmdata->lists[al_dwarf_frame] = std::move(earlier);

    insert_call_frame_information();
    TAsmList* list = &module->asmdata->list(al_dwarf_frame);
    if (c.written) {
      EXPECT_NE(list, earlier_list);
      EXPECT_TRUE(list->is_empty());
    } else {
      EXPECT_EQ(list, earlier_list);
    }
    make_module_current(nullptr);
  }
}

// A target that scans shared libraries must have a library scanner; none is
// registered, so such a module is an internal error rather than a module
// whose libraries are silently dropped.
TEST_F(ModuleObjectFile, SharedLibrariesWithoutALibraryScanner) {
  tmodule* module = made("A", mk_program, "src/a.pp");
  make_module_current(module);
  module->link_other_shared_libraries.append_entry("libc", link_kind_always);

  create_object_file(module);  // no scanning asked for: the libraries stay
  EXPECT_EQ(items_of(module->link_other_shared_libraries), (items{{"libc", link_kind_always}}));

  target_info.flags.include(tf_has_dllscanner);
  expect_internal_error(ie_no_library_scanner, [&] { create_object_file(module); });

  // Without shared libraries there is nothing to scan.
  module->link_other_shared_libraries.free_all_items();
  EXPECT_EQ(internal_error_of([&] { create_object_file(module); }), 0);
  make_module_current(nullptr);
}

// A scanner that takes over the libraries whose name begins with "take".
class tsomescanner : public TDLLScanner {
public:
  using TDLLScanner::TDLLScanner;
  bool scan(const std::string& library_file_name) override {
    return library_file_name.compare(0, 4, "take") == 0;
  }
};

// With a library scanner the shared libraries always linked are scanned;
// those it cannot take over stay, in order.
TEST_F(ModuleObjectFile, TheLibraryScannerTakesOverSharedLibraries) {
  static const TClassOf<tsomescanner, tdllscannerclass> scanner_class;
  tsavedglobal<std::array<timportlibraryslot, 2 * library_scanner_slot_offset>> saved_slots{
      import_library_classes};
  tmodule* module = made("A", mk_program, "src/a.pp");
  make_module_current(module);
  target_info.flags.include(tf_has_dllscanner);
  add_library_scanner_class(target_info.system, &scanner_class);
  // The scanner has a slot of its own beside the import-library class.
  EXPECT_EQ(import_library_classes[target_info.system].import_library,
            saved_slots.saved()[target_info.system].import_library);
  EXPECT_EQ(library_scanner_class_of(target_info.system), &scanner_class);
  for (const char* name : {"take1", "keep1", "take2", "keep2"})
    module->link_other_shared_libraries.append_entry(name, link_kind_always);
  create_object_file(module);
  EXPECT_EQ(items_of(module->link_other_shared_libraries),
            (items{{"keep1", link_kind_always}, {"keep2", link_kind_always}}));
  make_module_current(nullptr);
}

TEST_F(ModuleObjectFile, SmartLinkedLibrariesAreArchivedWhenTheAssemblerNeedsAnArchiver) {
  struct tcase {
    const char* what;
    bool smart_library;
    bool needs_archiver;
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"an archiver is needed", true, true, {msg_exec_creation_of_static_libraries_not_supported}},
      {"no archiver is needed", true, false, {}},
      {"no smart-linked library", false, true, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    recorder->messages.clear();
    active_settings.module_switch_set = {};
    target_info.flags = {};
    target_asm.flags = {};
    if (c.smart_library) make_smart_libraries();
    if (c.needs_archiver) target_asm.flags.include(af_needar);
    tmodule* module = made("A", mk_unit, "src/a.pp");
    make_module_current(module);
    assembler_runs.clear();
    create_object_file(module);
    EXPECT_EQ(recorder->messages.numbers(), c.messages);
    // The ordinary object first, then one per smart-linking unit.
    const std::vector<bool> expected_runs =
        c.smart_library ? std::vector<bool>{false, true} : std::vector<bool>{false};
    EXPECT_EQ(assembler_runs, expected_runs);
    make_module_current(nullptr);
  }
}

}  // namespace
