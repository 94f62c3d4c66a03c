#ifndef ZEK_TESTS_SCANNER_INSTALLED_DIRECTIVES_FIXTURE_H
#define ZEK_TESTS_SCANNER_INSTALLED_DIRECTIVES_FIXTURE_H

// What the tests of the installed directives share: the directive tables
// as at compiler start (the scanner's own and install_directive_handlers),
// a current module "PROG" whose main source is prog.pas, an empty pending
// state and switch stack, and the globals the directives set saved.
//
// The test directive PROBE (all modes) records the active record packing
// and enumeration size when it runs, so a test can tell a change made at
// once from one that waits for the next token.

#include <string>
#include <vector>

#include "base/systeminfo.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/directives.h"
#include "scanner/switches.h"
#include "scanner_fixture.h"

namespace scanner_test {

// What PROBE saw: record packing and enumeration size, per run.
inline std::vector<std::pair<int, int>> probed;

class InstalledDirectiveTest : public ScannerTest {
protected:
  void SetUp() override {
    ScannerTest::SetUp();
    probed.clear();
    pending_state = tpendingstate();
    switch_state_stack_depth = 0;
    active_settings.message_states = nullptr;
    init_directive_tables();
    install_directive_handlers();
    add_directive("PROBE", directive_all, [] {
      probed.emplace_back(active_settings.record_pack_size, active_settings.enum_pack_size);
    });
    module = new tmodule(nullptr, "PROG", "", false);
    module->main_source = "prog.pas";
    current_module = module;
    target_info.obj_ext = ".o";
    target_info.res_ext = ".res";
    target_info.static_c_lib_ext = ".a";
    target_info.res = res_wasm;
  }
  void TearDown() override {
    scanner.reset();
    install_active_scanner(nullptr);
    apply_pending_switches();
    free_message_state_list(active_settings.message_states);
    apply_message_states(nullptr);
    pending_state = tpendingstate();
    switch_state_stack_depth = 0;
    current_module = nullptr;
    delete module;
    done_directive_tables();
    ScannerTest::TearDown();
  }

  // Reads the whole text as the source of the current module; the tokens'
  // texts.
  std::vector<std::string> scan(const std::string& text) {
    tscannerfile& s = open_text(text);
    install_active_scanner(&s);
    std::vector<std::string> result;
    for (const tread& r : read_all(s)) result.push_back(r.text);
    return result;
  }

  tmodule* module = nullptr;
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tasminfo> saved_asm{target_asm};
  tsavedglobal<tdbginfo> saved_dbg{target_dbg};
  tsavedglobal<tresinfo> saved_res{target_res};
  tsavedglobal<tsettings> saved_startup{startup_settings};
  tsavedglobal<int32_t> saved_verbosity{compile_status.verbosity_mask};
  tsavedglobal<std::string> saved_main_name{main_routine_name, std::string("main")};
  tsavedglobal<std::string> saved_description{description_text};
  tsavedglobal<int32_t> saved_stack{stack_size};
  tsavedglobal<int64_t> saved_heap{heap_size, int64_t{0}};
  tsavedglobal<int64_t> saved_max_heap{max_heap_size, int64_t{0}};
  tsavedglobal<uint16_t> saved_pe_flags{pe_flags, uint16_t{0}};
  tsavedglobal<bool> saved_pe_flags_set{pe_flags_set, false};
  tsavedglobal<tpeversion> saved_os_version{pe_os_version, tpeversion()};
};

}  // namespace scanner_test

#endif
