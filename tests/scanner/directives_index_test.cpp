// The directive index that install_directive_handlers fills, and the
// long-form switch directives with their six forms.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "installed_directives_fixture.h"

namespace scanner_test {
namespace {

TEST_F(InstalledDirectiveTest, TheIndexHoldsEveryNameOnceInTheTablesOfItsModes) {
  // The tables as at compiler start, without the test directive.
  init_directive_tables();
  install_directive_handlers();
  std::set<std::string> names;
  for (int32_t i = 0; i < directive_registration_count; ++i) {
    const tdirectiveregistration& r = directive_registrations[i];
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(names.insert(r.name).second) << "registered twice";
    tdirectiveitem* turbo = turbo_directives->lookup(r.name);
    tdirectiveitem* mac = mac_directives->lookup(r.name);
    EXPECT_EQ(turbo != nullptr, r.mode != directive_mac);
    EXPECT_EQ(mac != nullptr, r.mode != directive_turbo);
    for (tdirectiveitem* item : {turbo, mac}) {
      if (item == nullptr) continue;
      EXPECT_FALSE(item->is_conditional);
      EXPECT_EQ(item->handler, r.handler);
    }
  }
  EXPECT_EQ(directive_registration_count, 141);
  // With the scanner's own 22, 163 names: every mode has all of them but
  // the six turbo names and the ten Mac names of the other mode.
  EXPECT_EQ(turbo_directives->count(), 153);
  EXPECT_EQ(mac_directives->count(), 157);
  for (const char* mac_only : {"OV", "ERRORC", "LIBEXPORT"}) {
    SCOPED_TRACE(mac_only);
    EXPECT_EQ(turbo_directives->lookup(mac_only), nullptr);
    EXPECT_NE(mac_directives->lookup(mac_only), nullptr);
  }
  // Names that share a handler.
  for (const auto& [a, b] : {std::pair{"PUSH", "PUSHOPT"}, {"POP", "POPOPT"}, {"STOP", "FATAL"},
                             {"M", "MEMORY"}, {"L", "LINK"}, {"R", "RESOURCE"},
                             {"D", "DESCRIPTION"}, {"PACKENUM", "MINENUMSIZE"}}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(turbo_directives->lookup(a)->handler, turbo_directives->lookup(b)->handler);
  }
  EXPECT_EQ(mac_directives->lookup("ERRORC")->handler, mac_directives->lookup("ERROR")->handler);
}

bool local_on(tlocalswitch sw) { return active_settings.local_switch_set.contains(sw); }
bool module_on(tmoduleswitch sw) { return active_settings.module_switch_set.contains(sw); }

TEST_F(InstalledDirectiveTest, EachFormChangesItsSwitch) {
  struct tcase {
    const char* text;  // read with a token after it, so pending changes apply
    std::function<void()> before;
    std::function<bool()> holds;
  };
  const auto nothing = [] {};
  const std::vector<tcase> cases = {
      // Through the letter: the letter table decides.
      {"{$RANGECHECKS ON} a", [] { active_settings.local_switch_set.exclude(cs_check_range); },
       [] { return local_on(cs_check_range); }},
      {"{$TYPEINFO ON} a", [] { active_settings.local_switch_set.exclude(cs_generate_rtti); },
       [] { return local_on(cs_generate_rtti); }},
      {"{$MODE MACPAS}{$WRITEABLECONST ON} a",
       [] { active_settings.local_switch_set.exclude(cs_external_var); },
       [] { return local_on(cs_external_var); }},
      // Local switches.
      {"{$BITPACKING ON} a", [] { active_settings.local_switch_set.exclude(cs_bitpacking); },
       [] { return local_on(cs_bitpacking); }},
      {"{$INLINE OFF} a", [] { active_settings.local_switch_set.include(cs_do_inline); },
       [] { return !local_on(cs_do_inline); }},
      // DEFAULT takes the command-line value back.
      {"{$CHECKLOWADDRLOADS DEFAULT} a",
       [] {
         startup_settings.local_switch_set.include(cs_check_low_addr_load);
         active_settings.local_switch_set.exclude(cs_check_low_addr_load);
       },
       [] { return local_on(cs_check_low_addr_load); }},
      // A state the reader refuses changes nothing.
      {"{$CHECKLOWADDRLOADS MAYBE} a",
       [] { active_settings.local_switch_set.exclude(cs_check_low_addr_load); },
       [] { return !local_on(cs_check_low_addr_load); }},
      {"{$INLINE} a", [] { active_settings.local_switch_set.exclude(cs_do_inline); },
       [] { return !local_on(cs_do_inline); }},
      // The error of CHECKPOINTER+ leaves the change recorded.
      {"{$CHECKPOINTER ON} a", [] { active_settings.local_switch_set.exclude(cs_checkpointer); },
       [] { return local_on(cs_checkpointer); }},
      // Module switches change at once, also after the first declaration.
      {"{$GOTO ON} a",
       [] {
         current_module->global_directives_allowed = false;
         active_settings.module_switch_set.exclude(cs_support_goto);
       },
       [] { return module_on(cs_support_goto); }},
      {"{$MACRO ON} a", [] { active_settings.module_switch_set.exclude(cs_support_macro); },
       [] { return module_on(cs_support_macro); }},
      // Module flags: no state sets, "-" clears.
      {"{$DENYPACKAGEUNIT} a", nothing,
       [] { return current_module->module_flags.contains(mf_package_deny); }},
      {"{$WEAKPACKAGEUNIT ON}{$WEAKPACKAGEUNIT OFF} a", nothing,
       [] { return !current_module->module_flags.contains(mf_package_weak); }},
      // Verbosity letters: notes off from the next token on.
      {"{$NOTES OFF} a", [] { compile_status.verbosity_mask |= vl_note; },
       [] { return (compile_status.verbosity_mask & vl_note) == 0; }},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    active_settings.mode_switch_set = default_mode;
    current_module->global_directives_allowed = true;
    current_module->mode_directive_allowed = true;
    c.before();
    scan(c.text);
    EXPECT_TRUE(c.holds());
  }
}

TEST_F(InstalledDirectiveTest, ALetterFormWaitsForTheNextTokenAModuleFormDoesNot) {
  active_settings.local_switch_set.exclude(cs_check_range);
  active_settings.module_switch_set.exclude(cs_support_c_operators);
  tscannerfile& s = open_text("a {$RANGECHECKS ON}{$COPERATORS ON} b");
  install_active_scanner(&s);
  s.read_next_token(true);  // a, then the directives after it are read with b
  s.read_next_token(true);
  EXPECT_TRUE(module_on(cs_support_c_operators));
  // The token b began before the flush.
  EXPECT_FALSE(local_on(cs_check_range));
  s.read_next_token(true);
  EXPECT_TRUE(local_on(cs_check_range));
}

TEST_F(InstalledDirectiveTest, SmartLinkingFallsBackWhereTheTargetCannotDoIt) {
  // DWARF without an object-writing assembler: back to static linking.
  target_dbg.id = dbg_dwarf2;
  target_asm.flags = tasmflagset();
  active_settings.global_switch_set.exclude(cs_link_smart);
  scan("{$SMARTLINK ON} a");
  EXPECT_EQ(messages.count_of(msg_option_dwarf_debug_information_cannot_be_used_note_11046), 1);
  EXPECT_FALSE(module_on(cs_create_smart));

  // An assembler that needs an archiver without smart-link sections: the
  // external linker.
  messages.clear();
  target_dbg.id = dbg_none;
  target_asm.flags = tasmflagset{af_needar};
  active_settings.global_switch_set.exclude(cs_link_extern);
  scan("{$SMARTLINK ON} a");
  EXPECT_TRUE(module_on(cs_create_smart));
  EXPECT_EQ(messages.count_of(msg_option_smart_linking_requires_external_linker), 1);
  EXPECT_TRUE(active_settings.global_switch_set.contains(cs_link_extern));
  // Once it is on, nothing more is said.
  messages.clear();
  scan("{$SMARTLINK ON} a");
  EXPECT_FALSE(messages.contains(msg_option_smart_linking_requires_external_linker));
}

TEST_F(InstalledDirectiveTest, PicIsRefusedWithoutReadingAState) {
  target_info.flags.include(tf_no_pic_supported);
  active_settings.module_switch_set.exclude(cs_create_pic);
  scan("{$PIC MAYBE} a");
  EXPECT_EQ(messages.numbers_at_levels(vl_warning | vl_error),
            std::vector<int32_t>{msg_scan_pic_directive_or_switch_ignored});
  target_info.flags.exclude(tf_no_pic_supported);
  scan("{$PIC ON} a");
  EXPECT_TRUE(module_on(cs_create_pic));
}

}  // namespace
}  // namespace scanner_test
