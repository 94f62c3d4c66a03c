#ifndef ZEK_TESTS_MODULES_UNIT_FILE_FIXTURE_H
#define ZEK_TESTS_MODULES_UNIT_FILE_FIXTURE_H

// The fixture of the compiled-unit module tests: a program "prog.pas" in
// <folder>/main run from a temporary <folder>, with recorded messages and
// internal errors, its own target, settings and search paths, and a writer
// of hand-made unit files whose entries a test chooses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "modules/ctask.h"
#include "modules/globstat.h"
#include "modules/pmodules_driver.h"
#include "driver/systems.h"
#include "modules/fppu.h"
#include "msgidx.h"
#include "symbols/symconst.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace {

inline std::vector<std::pair<std::string, uint32_t>> items_of(const tlinkcontainer& container) {
  std::vector<std::pair<std::string, uint32_t>> result;
  for (TLinkedListItem* item = container.first; item != nullptr; item = item->next) {
    const auto& entry = *static_cast<tlinkcontaineritem*>(item);
    result.emplace_back(entry.name, entry.flags);
  }
  return result;
}

constexpr uint32_t bit(tmoduleflag flag) { return 1u << flag; }

// Whether two names, relative or absolute, name the same existing file.
inline bool same_file(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

// ---------------------------------------------------------------------------
// Hand-made compiled-unit files

struct used_spec {
  std::string name;
  uint32_t crc = 0;
  uint32_t interface_crc = 0;
  uint32_t indirect_crc = 0;
};

// What a unit file holds: entry 242, the name, the source files, the used
// units of both parts, empty symbol tables and whatever the extra writers
// add to the interface (after entry 3) or the implementation.
struct unit_layout {
  std::string name;
  std::string version = "209";
  uint32_t module_flags = bit(mf_symansistr);
  bool extra_header_byte = false;
  uint32_t header_flags = 0;
  uint32_t crc = 0x11111111;
  uint32_t interface_crc = 0x22222222;
  uint32_t indirect_crc = 0x33333333;
  std::vector<std::pair<std::string, int32_t>> sources = {};
  std::vector<used_spec> interface_uses = {};
  std::vector<used_spec> implementation_uses = {};
  std::function<void(Tcompilerppufile&)> interface_extra = nullptr;
  std::function<void(Tcompilerppufile&)> implementation_extra = nullptr;
  bool end_interface = true;  // false: the file ends inside the interface
};

inline void write_empty_table(Tcompilerppufile& f) {
  f.write_byte(0);
  f.finish_entry(ibsymtableoptions);
  f.write_int32(0);
  f.finish_entry(ibstartdefs);
  f.finish_entry(ibenddefs);
  f.write_int32(0);
  f.finish_entry(ibstartsyms);
  f.finish_entry(ibendsyms);
}

inline void write_uses(Tcompilerppufile& f, const std::vector<used_spec>& uses) {
  for (const used_spec& used : uses) {
    f.write_short_string(used.name);
    f.write_uint32(used.crc);
    f.write_uint32(used.interface_crc);
    f.write_uint32(used.indirect_crc);
  }
  f.finish_entry(ibloadunit);
}

inline void write_unit(const std::string& file_name, const unit_layout& layout) {
  std::filesystem::create_directories(std::filesystem::path(file_name).parent_path());
  Tcompilerppufile f(file_name);
  ASSERT_TRUE(f.create_for_writing());
  f.write_int32(32);
  f.write_byte(8);
  const uint8_t flag_bytes[4] = {
      static_cast<uint8_t>(layout.module_flags), static_cast<uint8_t>(layout.module_flags >> 8),
      static_cast<uint8_t>(layout.module_flags >> 16), static_cast<uint8_t>(layout.module_flags >> 24)};
  f.write_set_bytes(flag_bytes, 3);
  if (layout.extra_header_byte) f.write_byte(0);
  f.finish_entry(ibextraheader);
  f.write_short_string(layout.name);
  f.finish_entry(ibmodulename);
  if (!layout.sources.empty()) {
    for (const auto& [name, time] : layout.sources) {
      f.write_short_string(name);
      f.write_int32(time);
    }
    f.finish_entry(ibsourcefiles);
  }
  write_uses(f, layout.interface_uses);
  if (layout.interface_extra) layout.interface_extra(f);
  if (layout.end_interface) {
    f.write_int32(0);
    f.finish_entry(ibderefmap);
    f.finish_entry(ibderefdata);
    f.finish_entry(ibendinterface);
    write_empty_table(f);
    f.write_byte(0);
    f.finish_entry(ibexportedmacros);
    write_uses(f, layout.implementation_uses);
    for (uint8_t kind : {0, 1}) {
      f.write_byte(kind);
      f.write_int32(0);
      f.finish_entry(ibasmsymbols);
    }
    if (layout.implementation_extra) layout.implementation_extra(f);
    f.write_int32(0);
    f.finish_entry(ibunitimportsyms);
    f.finish_entry(ibendimplementation);
    if ((layout.module_flags & bit(mf_local_symtable)) != 0) write_empty_table(f);
    // The whole-program record: no classes, no called slots.
    for (int i = 0; i < 4; ++i) f.write_int32(0);
    f.finish_entry(ibwpoinfo);
  }
  std::memcpy(f.header.version, layout.version.data(), 3);
  f.header.compiler = unit_file_compiler_version;
  f.header.cpu = static_cast<uint16_t>(target_info.cpu);
  f.header.target = static_cast<uint16_t>(target_info.system);
  f.header.flags = layout.header_flags;
  f.header.checksum = layout.crc;
  f.header.interface_checksum = layout.interface_crc;
  f.header.indirect_checksum = layout.indirect_crc;
  f.store_header();
}

inline void touch(const std::string& file_name) {
  std::filesystem::create_directories(std::filesystem::path(file_name).parent_path());
  write_file(file_name, "unit x;\n");
}

// ---------------------------------------------------------------------------
// Fixture: a program "prog.pas" in <folder>/main, run from <folder>

class UnitLoadTest : public ::testing::Test {
protected:
  // Every message shown with its number and recorded; internal errors
  // recorded.
  tmessagecapture capture{true};
  tmessagerecorder& messages = capture.messages;
  std::vector<trecordedmessage>& shown = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;

  // The globals a unit load reads or changes, back as they were after each
  // test; the search paths and the namespaces start empty.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tfilesearchvariants> saved_variants{file_search_variants};
  tsavedglobal<std::unique_ptr<TSearchPathList>> saved_unit_path{
      unit_search_path, std::make_unique<TSearchPathList>()};
  tsavedglobal<std::unique_ptr<TSearchPathList>> saved_include_path{
      include_search_path, std::make_unique<TSearchPathList>()};
  tsavedglobal<std::unique_ptr<TCmdStrList>> saved_unit_scope_list{
      unit_scope_list, std::make_unique<TCmdStrList>()};
  tsavedglobal<TCmdStrList*> saved_active_namespaces{active_namespaces, nullptr};
  tsavedglobal<tfeatures> saved_features{features};
  tsavedglobal<std::string> saved_main_routine_name{main_routine_name, "main"};
  tsavedglobal<std::string> saved_wpo_input{wpo_feedback_input_file, ""};
  tsavedglobal<bool> saved_build_all{build_all, false};
  tsavedglobal<bool> saved_tasks_changed{tasks_changed, false};
  tsavedglobal<TLinkedList*> saved_all_used_units{all_used_units, nullptr};

  void SetUp() override {
    // The definition and symbol classes as the compiler's start-up
    // installs them: the module steps create their symbols through these.
    init_symbol_units();
    init_symcpu();
    target_info.unit_ext = ".zaz";
    target_info.cpu = tsystemcpu::cpu_wasm32;
    target_info.system = system_wasm32_wasip1;
    target_info.flags = tsystemflagset();
    active_settings.target_switch_set = ttargetswitches{};

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(::testing::TempDir()) /
             (std::string("fppu_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "main");
    saved_cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    forget_cached_current_dir();

    start_parser_globals();
    register_program();
  }

  // Registers "prog.pas" in <folder>/main as the main module, in ms_compile.
  void register_program() {
    program = new tppumodule(nullptr, "", (folder / "main" / "prog.pas").string(), false);
    program->state = ms_compile;
    program->is_main_module = true;
    add_to_loaded_modules(program);
    main_module = program;
  }

  void TearDown() override {
    end_parser_globals();
    clear_global_def_slots();
    std::filesystem::current_path(saved_cwd);
    forget_cached_current_dir();
    std::filesystem::remove_all(folder);
  }

  std::string path(const std::string& relative) const { return (folder / relative).string(); }

  tppumodule* unit(const std::string& name, tmodule* loader = nullptr) {
    bool is_new = false;
    return find_or_add_unit_module(loader != nullptr ? loader : program, name, "", is_new);
  }

  void add_unit_dir(const std::string& relative) {
    std::filesystem::create_directories(folder / relative);
    unit_search_path->add_directories(path(relative), false);
  }

  // The fatal message number that `action` ended with (0 when none).
  template <typename F>
  int32_t fatal_of(F action) {
    const std::size_t before = shown.size();
    try {
      action();
    } catch (const ECompilerAbort&) {
      for (std::size_t i = shown.size(); i-- > before;)
        if (shown[i].level & vl_fatal) return shown[i].number;
      return -1;
    }
    return 0;
  }

  // A unit compiled from source and made the current module: its files
  // are named after it in <folder>, it has an empty interface table, and
  // its unit maps are ready for stored references.
  tppumodule* compiling_unit(const std::string& name) {
    tppumodule* module = unit(name);
    module->state = ms_compiling_waitintf;
    module->derive_file_names(path(lower_string(name) + ".pas"), false);
    module->global_symtable = new tglobalsymtable(module->real_module_name, module->unit_index);
    module->grow_unit_maps();
    make_module_current(module);
    return module;
  }

  // Takes the module out of the registry and frees it.
  static void drop(tmodule* module) {
    if (current_module == module) make_module_current(nullptr);
    loaded_units->unlink_item(module);
    delete module;
  }

  // A type symbol of an ordinal type 0..9, in the table.
  static tsym* add_ordinal_type(TSymtable* table, const std::string& name) {
    init_symdef_ord();
    init_symsym();
    init_symvar();
    torddef* def = corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(0),
                                   constexpr_from_int64(9), false);
    table->add_def(def);
    tsym* sym = ctypesym->create(ctor_sym_create{}, name, def);
    table->add_symbol(sym, false);
    return sym;
  }

  // Hides the unit-information and tried-file classes.
  static void hide_unit_messages() {
    compile_status.verbosity_mask = vl_all & ~(vl_unit_info | vl_tried);
  }

  std::filesystem::path folder;
  std::filesystem::path saved_cwd;
  tppumodule* program = nullptr;
};

}  // namespace

#endif
