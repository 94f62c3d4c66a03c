// Language modes and mode switches: what a mode sets besides its switches,
// its macro, the effects of single mode switches, and the start-up
// settings that the command-line forms change too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/widestr.h"
#include "msgidx.h"
#include "scanner/switches.h"
#include "scanner_fixture.h"
#include "symbols/predefmacros.h"

namespace scanner_test {
namespace {

const char* const mode_macros[] = {"ZEK_DELPHI", "ZEK_TP",  "ZEK_OBJZEK",
                                   "ZEK_MACPAS", "ZEK_ISO", "ZEK_EXTENDEDPASCAL"};

class ModeTest : public ScannerTest {
protected:
  void SetUp() override {
    ScannerTest::SetUp();
    clear_predefined_macros();
    pending_state = tpendingstate();
    active_settings = builtin_settings;
    startup_settings = builtin_settings;
    default_system_code_page = 28591;
    // Making the macro table may have said something.
    messages.clear();
  }
  void TearDown() override {
    clear_predefined_macros();
    pending_state = tpendingstate();
    ScannerTest::TearDown();
  }

  // The mode macros defined now.
  static std::vector<std::string> defined_mode_macros() {
    std::vector<std::string> result;
    for (const char* macro : mode_macros)
      if (macro_is_defined(macro)) result.push_back(macro);
    return result;
  }
  static bool local(tlocalswitch sw) { return active_settings.local_switch_set.contains(sw); }
  static bool mode(tmodeswitch sw) { return active_settings.mode_switch_set.contains(sw); }

  tsavedglobal<tsettings> saved_startup{startup_settings};
  tsavedglobal<uint16_t> saved_code_page{default_system_code_page};
};

TEST_F(ModeTest, EachModeSetsItsSwitchesPackingAndMacro) {
  struct tcase {
    std::string name;
    std::string macro;  // "" for none
    int8_t enum_size;
    int8_t set_size;
    bool pointer_math;
    bool goto_on;
    bool bit_packing;  // also full case coverage
    bool strict_var_strings;
    bool delphi_extras;  // excess precision and open strings
  };
  const std::vector<tcase> cases = {
      {"DEFAULT", "", 4, 0, true, false, false, false, false},
      {"ZEK", "", 4, 0, true, false, false, false, false},
      // m_objzek is looked at before m_mac; m_zek has no macro.
      {"OBJZEK", "ZEK_OBJZEK", 4, 0, true, false, false, false, false},
      {"DELPHI", "ZEK_DELPHI", 1, 1, false, true, false, true, true},
      {"DELPHIUNICODE", "ZEK_DELPHI", 1, 1, false, true, false, true, true},
      {"TP", "ZEK_TP", 1, 1, false, true, false, true, false},
      {"MACPAS", "ZEK_MACPAS", 2, 0, false, true, true, false, false},
      {"ISO", "ZEK_ISO", 4, 0, false, true, true, false, false},
      {"EXTENDEDPASCAL", "ZEK_EXTENDEDPASCAL", 4, 0, false, true, true, false, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    active_settings = builtin_settings;
    clear_predefined_macros();
    ASSERT_TRUE(apply_language_mode_name(c.name, false));
    EXPECT_EQ(defined_mode_macros(),
              c.macro.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.macro});
    EXPECT_EQ(active_settings.enum_pack_size, c.enum_size);
    EXPECT_EQ(active_settings.set_alloc_size, c.set_size);
    EXPECT_EQ(local(cs_pointermath), c.pointer_math);
    EXPECT_EQ(active_settings.module_switch_set.contains(cs_support_goto), c.goto_on);
    EXPECT_EQ(local(cs_bitpacking), c.bit_packing);
    EXPECT_EQ(local(cs_check_all_case_coverage), c.bit_packing);
    EXPECT_EQ(local(cs_strict_var_strings), c.strict_var_strings);
    EXPECT_EQ(local(cs_excessprecision), c.delphi_extras);
    EXPECT_EQ(local(cs_openstring), c.delphi_extras);
    // Every mode allows inlining but TP, ISO and EXTENDEDPASCAL.
    EXPECT_EQ(local(cs_do_inline), mode(m_default_inline));
  }
  // One language switch each: EXTENDEDPASCAL is not also ISO.
  EXPECT_TRUE(mode(m_extpas));
  EXPECT_FALSE(mode(m_iso));
  EXPECT_TRUE(mode(m_isolike_io));
}

TEST_F(ModeTest, DelphiThenTpKeepsWhatDelphiTurnedOn) {
  ASSERT_TRUE(apply_language_mode_name("DELPHI", false));
  ASSERT_TRUE(apply_language_mode_name("TP", false));
  EXPECT_TRUE(local(cs_strict_var_strings));
  EXPECT_TRUE(local(cs_excessprecision));
  EXPECT_TRUE(local(cs_openstring));
  EXPECT_EQ(active_settings.enum_pack_size, 1);
  EXPECT_EQ(active_settings.set_alloc_size, 1);
  EXPECT_EQ(defined_mode_macros(), std::vector<std::string>{"ZEK_TP"});
  EXPECT_EQ(active_settings.mode_switch_set,
            (tmodeswitches{m_tp7, m_tp_procvar, m_duplicate_names}));
  // Back to the default mode: the packing returns to the built-in values
  // and no mode macro is left.
  ASSERT_TRUE(apply_language_mode_name("ZEK", false));
  EXPECT_EQ(active_settings.enum_pack_size, 4);
  EXPECT_EQ(active_settings.set_alloc_size, 0);
  EXPECT_TRUE(defined_mode_macros().empty());
}

TEST_F(ModeTest, UnknownModeChangesNothing) {
  const tsettings before = active_settings;
  EXPECT_FALSE(apply_language_mode_name("FOO", true));
  // Mode names come upper-cased from the callers.
  EXPECT_FALSE(apply_language_mode_name("delphi", true));
  EXPECT_TRUE(active_settings == before);
  EXPECT_TRUE(startup_settings == builtin_settings);
  EXPECT_TRUE(defined_mode_macros().empty());
}

TEST_F(ModeTest, StartupSettingsChangeOnlyWhenAsked) {
  ASSERT_TRUE(apply_language_mode_name("DELPHI", false));
  EXPECT_TRUE(startup_settings == builtin_settings);
  ASSERT_TRUE(apply_language_mode_name("MACPAS", true));
  EXPECT_EQ(startup_settings.mode_switch_set, active_settings.mode_switch_set);
  EXPECT_EQ(startup_settings.enum_pack_size, 2);
  EXPECT_TRUE(startup_settings.local_switch_set.contains(cs_bitpacking));
  EXPECT_TRUE(startup_settings.module_switch_set.contains(cs_support_goto));
}

TEST_F(ModeTest, PendingSwitchesApplyBeforeTheModeAndExceptionsJoinIt) {
  // A pending enumeration size would otherwise undo the mode's.
  record_pending_enum_size(4);
  record_pending_local_switch(cs_check_range, '+');
  active_settings.global_switch_set.include(cs_support_exceptions);
  ASSERT_TRUE(apply_language_mode_name("TP", true));
  EXPECT_TRUE(local(cs_check_range));
  apply_pending_switches();
  EXPECT_EQ(active_settings.enum_pack_size, 1);
  // Exceptions on for the compilation: m_except in the active mode only.
  EXPECT_TRUE(mode(m_except));
  EXPECT_FALSE(startup_settings.mode_switch_set.contains(m_except));
}

TEST_F(ModeTest, StringTypeSwitchesAndTheirMacros) {
  ASSERT_TRUE(apply_language_mode_name("DELPHIUNICODE", false));
  EXPECT_TRUE(macro_is_defined("UNICODE"));
  EXPECT_TRUE(macro_is_defined("ZEK_UNICODESTRINGS"));
  EXPECT_TRUE(local(cs_refcountedstrings));

  // In DELPHI, ANSISTRINGS- leaves no default string type.
  ASSERT_TRUE(apply_language_mode_name("DELPHI", false));
  EXPECT_FALSE(macro_is_defined("UNICODE"));
  EXPECT_TRUE(local(cs_refcountedstrings));
  ASSERT_TRUE(apply_mode_switch_text("ANSISTRINGS-", false));
  EXPECT_FALSE(local(cs_refcountedstrings));
  EXPECT_FALSE(mode(m_default_ansistring));

  // UNICODESTRINGS+ replaces ANSISTRINGS and defines the macros.
  ASSERT_TRUE(apply_mode_switch_text("ANSISTRINGS", false));
  ASSERT_TRUE(apply_mode_switch_text("UNICODESTRINGS+", false));
  EXPECT_FALSE(mode(m_default_ansistring));
  EXPECT_TRUE(mode(m_default_unicodestring));
  EXPECT_TRUE(local(cs_refcountedstrings));
  EXPECT_TRUE(macro_is_defined("UNICODE"));
  EXPECT_TRUE(macro_is_defined("ZEK_UNICODESTRINGS"));

  // And ANSISTRINGS+ replaces UNICODESTRINGS, taking its macros away.
  ASSERT_TRUE(apply_mode_switch_text("ansistrings+", false));
  EXPECT_TRUE(mode(m_default_ansistring));
  EXPECT_FALSE(mode(m_default_unicodestring));
  EXPECT_FALSE(macro_is_defined("UNICODE"));
  EXPECT_FALSE(macro_is_defined("ZEK_UNICODESTRINGS"));
}

TEST_F(ModeTest, SwitchTexts) {
  struct tcase {
    std::string text;
    bool accepted;
    tmodeswitch sw;  // m_none: no switch to look at
    bool on;
  };
  const std::vector<tcase> cases = {
      {"CLASS", true, m_class, true},
      {"class+", true, m_class, true},  // any case
      {"Class-", true, m_class, false},
      {"CBLOCKS-", true, m_blocks, false},
      {"MULTILINESTRINGS", true, m_multiline_strings, true},
      {"NOSUCHSWITCH", false, m_none, false},
      {"ZEK", false, m_none, false},  // the language switches have no name
      {"", false, m_none, false},
      {"+", false, m_none, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(apply_mode_switch_text(c.text, false), c.accepted);
    if (c.sw != m_none) {
      EXPECT_EQ(mode(c.sw), c.on);
    }
  }
  EXPECT_TRUE(messages.empty());

  ASSERT_TRUE(apply_mode_switch_text("ALLOWINLINE-", false));
  EXPECT_FALSE(local(cs_do_inline));
  ASSERT_TRUE(apply_mode_switch_text("ALLOWINLINE+", false));
  EXPECT_TRUE(local(cs_do_inline));
}

TEST_F(ModeTest, ObjectiveCAndBlocksAreFatalOnEveryTarget) {
  struct tcase {
    std::string text;
    std::string feature;
  };
  const std::vector<tcase> cases = {
      {"OBJECTIVEC1", "Objective-C"}, {"OBJECTIVEC2+", "Objective-C"}, {"CBLOCKS+", "Blocks"}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    const tmodeswitches before = active_settings.mode_switch_set;
    EXPECT_TRUE(aborts([&] { apply_mode_switch_text(c.text, false); }));
    ASSERT_EQ(messages.count_of(msg_option_the_feature_is_not_or_not), 1);
    EXPECT_NE(messages.messages.back().text.find("\"" + c.feature + "\""), std::string::npos);
    EXPECT_EQ(active_settings.mode_switch_set, before);
  }
  // Switching them off is allowed; OBJECTIVEC2- also drops OBJECTIVEC1 and
  // the classes that came with it, but not in a mode that has classes.
  active_settings.mode_switch_set.include(m_objectivec1);
  active_settings.mode_switch_set.include(m_objectivec2);
  active_settings.mode_switch_set.include(m_class);
  EXPECT_TRUE(apply_mode_switch_text("OBJECTIVEC2-", false));
  EXPECT_FALSE(mode(m_objectivec1));
  EXPECT_FALSE(mode(m_class));
  ASSERT_TRUE(apply_language_mode_name("DELPHI", false));
  active_settings.mode_switch_set.include(m_objectivec1);
  EXPECT_TRUE(apply_mode_switch_text("OBJECTIVEC1-", false));
  EXPECT_TRUE(mode(m_class));
}

TEST_F(ModeTest, SwitchTextWithStartupStartsFromTheStartupSwitches) {
  // A directive changed the active mode switches; the command-line form
  // starts again from the start-up ones and stores its result there.
  active_settings.mode_switch_set.include(m_objpas);
  ASSERT_TRUE(apply_mode_switch_text("RESULT", true));
  EXPECT_FALSE(mode(m_objpas));
  EXPECT_TRUE(mode(m_result));
  EXPECT_EQ(startup_settings.mode_switch_set, active_settings.mode_switch_set);
  // Without it the start-up switches stay.
  ASSERT_TRUE(apply_mode_switch_text("OUT", false));
  EXPECT_FALSE(startup_settings.mode_switch_set.contains(m_out));
}

TEST_F(ModeTest, SystemCodePage) {
  struct tcase {
    uint16_t host_code_page;
    uint16_t expected;
    bool warned;
  };
  const std::vector<tcase> cases = {
      {65001, 65001, false},  // UTF-8 needs no map
      {1252, 1252, false},
      {4711, 28591, true},  // no map: the built-in code page
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.host_code_page);
    messages.clear();
    default_system_code_page = c.host_code_page;
    active_settings.module_switch_set.include(cs_explicit_codepage);
    ASSERT_TRUE(apply_mode_switch_text("SYSTEMCODEPAGE", true));
    EXPECT_EQ(active_settings.source_text_code_page, c.expected);
    EXPECT_EQ(startup_settings.source_text_code_page, c.expected);
    EXPECT_TRUE(active_settings.module_switch_set.contains(cs_system_codepage));
    EXPECT_FALSE(active_settings.module_switch_set.contains(cs_explicit_codepage));
    if (c.warned) {
      ASSERT_EQ(messages.count_of(msg_scan_current_system_codepage_is_not_available), 1);
      EXPECT_NE(messages.messages[0].text.find("\"4711\""), std::string::npos);
      EXPECT_NE(messages.messages[0].text.find("\"28591\""), std::string::npos);
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
  // Off: back to the built-in code page, unless one was chosen explicitly.
  ASSERT_TRUE(apply_mode_switch_text("SYSTEMCODEPAGE-", false));
  EXPECT_FALSE(active_settings.module_switch_set.contains(cs_system_codepage));
  EXPECT_EQ(active_settings.source_text_code_page, 28591);
  active_settings.module_switch_set.include(cs_explicit_codepage);
  active_settings.source_text_code_page = 1251;
  ASSERT_TRUE(apply_language_mode_name("DELPHI", false));
  EXPECT_EQ(active_settings.source_text_code_page, 1251);
}

}  // namespace
}  // namespace scanner_test
