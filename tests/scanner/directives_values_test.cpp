// The directives with a value (packing, code generation, language,
// message states, RTTI) and those for messages, paths, linking and the
// executable.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/clinkedlists.h"
#include "installed_directives_fixture.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "tests/support/string_lists.h"

namespace scanner_test {
namespace {

// Runs directives that take an argument and checks what they leave behind: settings, fields of the
// current module, global values for the executable, and messages by number and level. These places
// outlive a scan, so the tests that loop over cases put start values back before each one. Some
// directives act at once while others wait for the next token, which is why many texts end in `a`.
// The helper walks a linked list from its first item and returns the names in list order, which
// the link tests compare exactly.
std::vector<std::string> names_of(const tlinkcontainer& list) {
  std::vector<std::string> result;
  for (auto* item = static_cast<tlinkcontaineritem*>(list.first); item != nullptr;
       item = static_cast<tlinkcontaineritem*>(item->next))
    result.push_back(item->name);
  return result;
}

TEST_F(InstalledDirectiveTest, PackingAtOnceOrFromTheNextToken) {
  active_settings.record_pack_size = 1;
  active_settings.enum_pack_size = 4;
  // Each PROBE records the record and enum packing in force. `$A8` and `$Z2` act at once, giving
  // {8, 4} and later {8, 2}. PACKRECORDS 16 and PACKENUM 1 are held back, so the probes right
  // after them still see the old values; only once `a` has been read does the last probe show {16,
  // 1}.
  scan("{$A8}{$PROBE}{$PACKRECORDS 16}{$PROBE}{$Z2}{$PROBE}{$PACKENUM 1}{$PROBE} a {$PROBE}");
  EXPECT_EQ(probed, (std::vector<std::pair<int, int>>{{8, 4}, {8, 4}, {8, 2}, {8, 2}, {16, 1}}));

  struct tcase {
    const char* text;
    int8_t record_packing;  // after the next token
    int32_t message;        // 0: none
  };
  // The setting is compared as a signed byte, hence the casts: 255 becomes -1 and 253 becomes -3.
  const std::vector<tcase> cases = {
      {"{$PACKRECORDS C} a", static_cast<int8_t>(255), 0},
      {"{$PACKRECORDS DEFAULT} a", builtin_settings.record_pack_size, 0},
      {"{$PACKRECORDS 3} a", 2, msg_scan_illegal_record_alignment_specifier},
      {"{$ALIGN ON} a", 4, 0},
      {"{$ALIGN 32} a", 32, 0},
      {"{$ALIGN MAC68K} a", 2, msg_scan_illegal_record_alignment_specifier},
      {"{$MODE MACPAS}{$ALIGN MAC68K} a", static_cast<int8_t>(253), 0},
      {"{$MODE MACPAS}{$ALIGN POWER} a", static_cast<int8_t>(255), 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    active_settings.mode_switch_set = default_mode;
    // A MODE directive uses up the one mode change a module may make, so the permission is given
    // back for the cases that begin with one.
    current_module->mode_directive_allowed = true;
    // 2 is the value a refused directive has to leave alone: `{$PACKRECORDS 3}` reports its error
    // and the setting is still 2 after the token.
    active_settings.record_pack_size = 2;
    scan(c.text);
    EXPECT_EQ(active_settings.record_pack_size, c.record_packing);
    EXPECT_EQ(messages.numbers_at_levels(vl_error),
              c.message == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.message});
  }
}

TEST_F(InstalledDirectiveTest, ValueDirectivesSetTheirSettingOrRefuseTheValue) {
  struct tcase {
    const char* text;
    // Evaluated after the scan against the global settings. Cases whose function just returns true
    // are about the message alone.
    std::function<bool()> holds;
    int32_t message;  // 0: none
  };
  const std::vector<tcase> cases = {
      {"{$PACKSET 4} a", [] { return active_settings.set_alloc_size == 4; }, 0},
      {"{$PACKSET FIXED} a", [] { return active_settings.set_alloc_size == 0; }, 0},
      {"{$PACKSET 16} a", [] { return active_settings.set_alloc_size == 1; },
       msg_scan_illegal_set_packing_value},
      {"{$MAXFPUREGISTERS 8} a", [] { return active_settings.max_fpu_registers == 8; }, 0},
      {"{$MAXFPUREGISTERS DEFAULT} a", [] { return active_settings.max_fpu_registers == -1; }, 0},
      {"{$MAXFPUREGISTERS 9} a", [] { return active_settings.max_fpu_registers == 0; },
       msg_scan_illegal_value_for_fpu_register_limit},
      {"{$MINFPCONSTPREC 64} a",
       [] {
         // An explicit precision sets two things, the type and the flag that a precision was
         // given.
         return active_settings.min_float_const_precision == s64real &&
                active_settings.min_float_const_precision_given;
       }, 0},
      {"{$MINFPCONSTPREC 32} a",
       [] {
         // 32 yields the same type as DEFAULT, so only the flag tells the two apart.
         return active_settings.min_float_const_precision == s32real &&
                active_settings.min_float_const_precision_given;
       }, 0},
      {"{$MINFPCONSTPREC 64}{$MINFPCONSTPREC DEFAULT} a",
       [] {
         // The 64 before DEFAULT changes both the type and the flag first; the case therefore
         // shows that DEFAULT takes both back and does not merely leave them untouched.
         return active_settings.min_float_const_precision == s32real &&
                !active_settings.min_float_const_precision_given;
       }, 0},
      {"{$MINFPCONSTPREC 80} a",
       [] { return active_settings.min_float_const_precision == s32real; },
       msg_scan_illegal_minimal_floating_point_constant_precision},
      {"{$INTERFACES CORBA} a",
       [] { return active_settings.interface_kind == it_interfacecorba; }, 0},
      {"{$INTERFACES JAVA} a", [] { return active_settings.interface_kind == it_interfacecom; },
       msg_scan_illegal_interface_type_specified_valids_are},
      {"{$OPTIMIZATION ON} a",
       [] {
         // The whole set is compared, so a switch that ON adds beyond these five, or leaves out,
         // fails the case.
         return active_settings.optimizer_switch_set ==
                toptimizerswitches{cs_opt_level1, cs_opt_level2, cs_opt_peephole,
                                   cs_opt_remove_empty_proc, cs_opt_unused_para};
       },
       0},
      {"{$OPTIMIZATION NOSUCH} a", [] { return true; }, msg_scan_illegal_optimization_specified},
      {"{$ASMMODE NOSUCH} a", [] { return true; }, msg_scan_illegal_assembler_style_specified},
      {"{$ASMCPU CURRENT} a",
       [] { return active_settings.asm_cpu_kind == active_settings.target_cpu_kind; }, 0},
      {"{$ASMCPU Z80} a", [] { return true; },
       msg_scan_illegal_assembler_cpu_instruction_set_specified},
      {"{$CALLING} a", [] { return true; }, msg_parser_procedure_directive_expected},
      // None of the syscall conventions is known yet.
      // A known convention of another target; an unknown word.
      {"{$SYSCALL LEGACY} a", [] { return true; },
       msg_scan_specified_syscall_convention_is_not_useable},
      {"{$SYSCALL BOGUS} a", [] { return true; }, msg_scan_invalid_syscall_convention_specified},
      {"{$CODEPAGE UTF8} a", [] { return active_settings.source_text_code_page == 65001; }, 0},
      // An unknown page still marks the code page as given.
      {"{$CODEPAGE NOSUCHPAGE} a",
       [] {
         return active_settings.source_text_code_page == 28591 &&
                active_settings.module_switch_set.contains(cs_explicit_codepage) &&
                !active_settings.module_switch_set.contains(cs_system_codepage);
       },
       msg_option_unknown_codepage},
      {"{$MODE DELPHI}{$MULTILINESTRINGTRIMLEFT ALL} a",
       [] { return active_settings.multiline_trim_left == 65535; }, 0},
      {"{$MODE DELPHI}{$MULTILINESTRINGTRIMLEFT AUTO} a",
       [] { return active_settings.multiline_trim_left == 0 && active_settings.multiline_trim_auto; },
       0},
      {"{$MODE DELPHI}{$MULTILINESTRINGTRIMLEFT 70000} a",
       [] { return active_settings.multiline_trim_left == 7; },
       msg_scan_the_value_of_multilinestringtrimleft_cannot_be},
      // Without multi-line strings the value is taken after the error.
      {"{$MULTILINESTRINGLINEENDING CRLF} a",
       [] { return active_settings.string_line_ending == le_crlf; },
       msg_scan_illegal_compiler_directive_error},
      {"{$MODE DELPHI}{$TEXTBLOCK NATIVE} a",
       [] { return active_settings.string_line_ending == le_platform; }, 0},
      {"{$MODE DELPHI}{$TEXTBLOCK SOURCE} a",
       [] { return active_settings.string_line_ending == le_lf; },
       msg_scan_unknown_line_ending_type_specified_valid},
      {"{$WARN NO_RETVAL MAYBE} a", [] { return true; }, msg_scan_illegal_state_for_warn_directive},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    // The complete copy has to come before the single assignments below, which it would overwrite.
    // It also removes whatever the case before has changed.
    active_settings = saved_settings.saved();
    active_settings.mode_switch_set = default_mode;
    active_settings.source_text_code_page = 28591;
    // These start values differ from what an accepted directive would store, so a refused one can
    // be recognised: `PACKSET 16` leaves 1, `MAXFPUREGISTERS 9` leaves 0 and a trim value of 70000
    // leaves 7.
    active_settings.set_alloc_size = 1;
    active_settings.max_fpu_registers = 0;
    active_settings.multiline_trim_left = 7;
    active_settings.string_line_ending = le_lf;
    // Switched on so that the NOSUCHPAGE case can show it being removed, even though the page
    // itself stays at 28591.
    active_settings.module_switch_set.include(cs_system_codepage);
    current_module->mode_directive_allowed = true;
    scan(c.text);
    EXPECT_TRUE(c.holds());
    // The list must match exactly, so a second error or warning next to the expected one fails the
    // case too.
    EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_warning),
              c.message == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.message});
  }
}

TEST_F(InstalledDirectiveTest, WarnQueuesMessageStatesForTheNextToken) {
  // The trailing `a` is needed, because the queued states take effect with the next token.
  scan("{$WARN SYMBOL_DEPRECATED ERROR}{$WARN 5024 OFF}{$WARN CONSTRUCTING_ABSTRACT -} a");
  // Only the low four bits are compared as the state. One name can stand for two messages,
  // SYMBOL_DEPRECATED for 5043 and 5066 and CONSTRUCTING_ABSTRACT for 4046 and 4122, while a
  // number changes just its own message. A minus means the same as OFF.
  EXPECT_EQ(message_state_of(5043) & 0x0F, ms_error);
  EXPECT_EQ(message_state_of(5066) & 0x0F, ms_error);
  EXPECT_EQ(message_state_of(5024) & 0x0F, ms_off);
  EXPECT_EQ(message_state_of(4046) & 0x0F, ms_off);
  EXPECT_EQ(message_state_of(4122) & 0x0F, ms_off);
  EXPECT_TRUE(messages.numbers_at_levels(vl_error | vl_warning).empty());

  // A user warning switched off is not shown from the next token on.
  messages.clear();
  // OFF is in force once `a` is read, so `hidden` is dropped. ERROR is in force once `b` is read,
  // so `raised` is shown, and the check below finds the warning's number at error level.
  scan("{$WARN 2024 OFF} a {$WARNING hidden}{$WARN 2024 ERROR} b {$WARNING raised}");
  EXPECT_EQ(messages.texts_of(msg_scan_user_defined_warning), std::vector<std::string>{"User defined: raised"});
  EXPECT_EQ(messages.numbers_at_levels(vl_error),
            std::vector<int32_t>{msg_scan_user_defined_warning});
}

TEST_F(InstalledDirectiveTest, ModeAndGlobalOnlyDirectives) {
  // One mode per module; MACPAS again in mac mode is accepted.
  scan("{$MODE TP}{$MODE DELPHI}");
  // The refused second MODE must not disturb the first, so the mode is still the one set by TP.
  EXPECT_EQ(active_settings.mode_switch_set, tp_mode);
  EXPECT_EQ(messages.texts_of(msg_scan_mode_switch_not_allowed_here),
            std::vector<std::string>{"Mode switch \"DELPHI\" not allowed here"});
  messages.clear();
  current_module->mode_directive_allowed = true;
  scan("{$MODE MACPAS}{$MODE MACPAS}");
  EXPECT_FALSE(messages.contains(msg_scan_mode_switch_not_allowed_here));

  // After the first declaration: warning 2010, nothing changes, and MODE
  // is no longer allowed.
  messages.clear();
  active_settings.mode_switch_set = default_mode;
  current_module->mode_directive_allowed = true;
  // Puts the module in the state it has after its first declaration, without having to scan one.
  current_module->global_directives_allowed = false;
  scan("{$MODE DELPHI}{$MODESWITCH CLASS}{$NAMESPACE X}{$UNITPATH u}{$CODEPAGE UTF8} a");
  // One warning for each of the five directives in the text.
  EXPECT_EQ(messages.count_of(msg_scan_misplaced_global_compiler_switch_ignored), 5);
  EXPECT_EQ(active_settings.mode_switch_set, default_mode);
  EXPECT_FALSE(current_module->mode_directive_allowed);
  EXPECT_EQ(current_module->default_namespace, nullptr);
}

TEST_F(InstalledDirectiveTest, NamespacesGoToTheHeadOfTheListLastFirst) {
  // With no list in use, NAMESPACES has to fall back on `pending_namespaces`, which is the case
  // tested first.
  tsavedglobal<TCmdStrList*> saved_active{active_namespaces, nullptr};
  // Names left in the list from elsewhere would make the exact comparison below fail for the wrong
  // reason, so the test stops here if there are any.
  ASSERT_TRUE(pending_namespaces.is_empty());
  scan("{$NAMESPACES A, B.c}{$NAMESPACE Org.Example}");
  // Each name goes in front of those before it: A first, then B.c ahead of it. NAMESPACE adds
  // nothing to this list; its name goes to the module as the default namespace.
  EXPECT_EQ(strings_of(pending_namespaces), (std::vector<std::string>{"B.c", "A"}));
  ASSERT_NE(current_module->default_namespace, nullptr);
  EXPECT_EQ(*current_module->default_namespace, "Org.Example");
  while (!pending_namespaces.is_empty()) pending_namespaces.take_first_string();

  // With a list in use, the names go there.
  TCmdStrList in_use;
  // One name already in the list shows where the new one goes: Y is put ahead of Z, not behind it.
  in_use.append_string("Z");
  active_namespaces = &in_use;
  scan("{$NAMESPACES Y}");
  EXPECT_EQ(strings_of(in_use), (std::vector<std::string>{"Y", "Z"}));
}

TEST_F(InstalledDirectiveTest, RttiNeedsTheSystemUnitAndStoresWhatItRead) {
  // No system unit has been set up yet, so even a clause that is accepted further down is refused
  // here.
  scan("{$RTTI INHERIT}");
  EXPECT_EQ(messages.numbers_at_levels(vl_error),
            std::vector<int32_t>{msg_scan_a_the_rtti_directive_cannot_be});

  // With a system unit: the clause is stored even after an error.
  auto* system_table = new tglobalsymtable("SYSTEM", 0);
  tsavedglobal<TSymtable*> saved_system{system_unit_symtable, system_table};
  struct tcase {
    const char* text;
    uint8_t clause;
    int32_t message;
  };
  // The clause is stored as 2 for EXPLICIT, 1 for INHERIT and 0 for a word that is neither.
  // INHERIT COLOURS keeps its 1 although the option after it is refused.
  for (const tcase& c : std::vector<tcase>{
           {"{$RTTI EXPLICIT}", 2, msg_scan_a_explicit_clause_requires_at_least},
           {"{$RTTI INHERIT}", 1, 0},
           {"{$RTTI SOMETIMES}", 0, msg_scan_a_invalid_rtti_clause_expected_explicit},
           {"{$RTTI INHERIT COLOURS}", 1, msg_scan_a_invalid_rtti_option_expected_methods}}) {
    SCOPED_TRACE(c.text);
    messages.clear();
    // None of the cases expects 7, so a stored 0 can be told from a clause that was never written.
    current_module->rtti_directive.clause = 7;
    scan(c.text);
    EXPECT_EQ(current_module->rtti_directive.clause, c.clause);
    EXPECT_EQ(messages.numbers_at_levels(vl_error),
              c.message == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.message});
  }
  // The table was made with `new`, and the test gives it up itself. The checks in the loop are
  // EXPECTs, which do not leave the test, so this line is reached even when one of them fails.
  system_table->release();
}

// ---------------------------------------------------------------------------
// Messages, paths, linking and the executable

TEST_F(InstalledDirectiveTest, UserMessagesAndTheirLevels) {
  // Without a level MESSAGE gives a note. A quoted text has its doubled quote reduced to one,
  // while a plain text runs up to the closing brace and so keeps its trailing blank.
  scan("{$MESSAGE 'hello'}{$MESSAGE WARN 'it''s'}{$MESSAGE HINT plain text }{$INFO i}");
  EXPECT_EQ(messages.numbers_at_levels(vl_warning | vl_note | vl_hint | vl_info),
            (std::vector<int32_t>{msg_scan_user_defined_note, msg_scan_user_defined_warning,
                                  msg_scan_user_defined_hint, msg_scan_user_defined_info}));
  EXPECT_EQ(messages.texts_of(msg_scan_user_defined_warning), std::vector<std::string>{"User defined: it's"});
  EXPECT_EQ(messages.texts_of(msg_scan_user_defined_hint),
            std::vector<std::string>{"User defined: plain text "});
  // A fatal message ends the compilation, but it has to be recorded before that, as the next check
  // shows. MESSAGE with the level FATAL must end it in the same way.
  EXPECT_TRUE(aborts([this] { scan("{$FATAL stop here}"); }));
  EXPECT_EQ(messages.texts_of(msg_scan_user_defined_fatal), std::vector<std::string>{"User defined: stop here"});
  messages.clear();
  EXPECT_TRUE(aborts([this] { scan("{$MESSAGE FATAL 'f'} a"); }));
}

TEST_F(InstalledDirectiveTest, FilesToLinkAndResources) {
  scan("{$LINK foo}{$L 'my file.o' extra}{$LINK dir/bar.obj}"
       "{$LINKLIB m}{$LINKLIB libm.a}{$LINKLIB m2, static}{$LINKLIB 'q', SHARED}"
       "{$LINKLIB m3, BOTH}{$LINKLIB ''}{$LINKLIB \"quoted\"}");
  // `.o` is added only to a name without an extension, so `bar.obj` stays as it is. Quotes allow a
  // blank in the name, and the word after the closing quote is ignored.
  EXPECT_EQ(names_of(module->link_other_objects),
            (std::vector<std::string>{"foo.o", "my file.o", "dir/bar.obj"}));
  // A library becomes static either through its `.a` extension, as with `libm.a`, or through the
  // word after the comma, which may be in lower case.
  EXPECT_EQ(names_of(module->link_other_static_libraries),
            (std::vector<std::string>{"libm.a", "m2"}));
  // Shared is what a library gets when no mode is given. m3 lands here as well, although its mode
  // BOTH is reported as an error. Double quotes are removed like single ones, and the empty name
  // adds nothing.
  EXPECT_EQ(names_of(module->link_other_shared_libraries),
            (std::vector<std::string>{"m", "q", "m3", "quoted"}));
  // Only the unnumbered error of the unknown link mode.
  EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_warning), std::vector<int32_t>{0});

  // {$R *.res} names the resource after the main source; newest first.
  messages.clear();
  scan("{$R *.res}{$RESOURCE icons}");
  EXPECT_EQ(strings_of(module->resource_files), (std::vector<std::string>{"icons.res", "prog.res"}));
  EXPECT_TRUE(module->module_flags.contains(mf_has_resourcefiles));
  // From here on the two refusals are tested: first a target that takes a single resource file,
  // then one that takes none. Each has its own message.
  target_res.flags.include(res_single_file);
  scan("{$R more.res}");
  EXPECT_EQ(messages.count_of(msg_scan_only_one_resource_file_is_supported), 1);
  target_info.res = res_none;
  scan("{$R more.res}");
  EXPECT_EQ(messages.count_of(msg_scan_resource_files_are_not_supported_for), 1);
  // Still the two files from the first scan: neither refused directive may add its file.
  EXPECT_EQ(strings_of(module->resource_files).size(), 2u);
}

TEST_F(InstalledDirectiveTest, MainRoutineName) {
  // Giving the same name twice is no conflict, so no message about overriding may appear.
  scan("{$PASCALMAINNAME start}{$PASCALMAINNAME start}");
  EXPECT_EQ(main_routine_name, "start");
  ASSERT_NE(module->main_name, nullptr);
  EXPECT_FALSE(messages.contains(msg_scan_overriding_name_of_main_procedure_multiple));
  scan("{$PASCALMAINNAME other}");
  EXPECT_EQ(messages.texts_of(msg_scan_overriding_name_of_main_procedure_multiple),
            std::vector<std::string>{
                "Overriding name of \"main\" procedure multiple times, was previously set to "
                "\"start\""});
  // The message about overriding does not hold the change back; the later name wins.
  EXPECT_EQ(*module->main_name, "other");
  // Back to "main": the module keeps no name of its own.
  module->main_name.reset();
  // The name is kept in two places and both go back to their start; otherwise `main` would be
  // compared with the earlier `other`.
  main_routine_name = "main";
  scan("{$PASCALMAINNAME main}");
  EXPECT_EQ(module->main_name, nullptr);
}

TEST_F(InstalledDirectiveTest, StackAndHeapSizes) {
  struct tcase {
    const char* text;
    int32_t stack;
    int64_t heap;
    int64_t max_heap;
    std::vector<int32_t> messages;
  };
  // A stack size outside the limits is refused whole: 67107839 is taken, 67107840 is not and
  // leaves 0. A heap maximum below the heap size is dropped while the heap size stays, as with
  // 2000 and 1000. A heap of 500 is not stored and gives no warning, yet its maximum of 600 is.
  // Heap values above 4294967296, which is 1 shifted left by 32, are cut to that.
  const std::vector<tcase> cases = {
      {"{$M 1000}", 0, 0, 0, {msg_scan_the_specified_stack_size_is_not}},
      {"{$M 65536,2000,1000}", 65536, 2000, 0, {msg_scan_the_specified_heapmax_value_is_smaller}},
      {"{$MEMORY 67107839, 500, 600}", 67107839, 0, 600, {}},
      {"{$M 2048,5000000000,6000000000}", 2048, int64_t{1} << 32, int64_t{1} << 32, {}},
      {"{$M 67107840}", 0, 0, 0, {msg_scan_the_specified_stack_size_is_not}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    // Zero is the mark for a value that was not stored, so all three are reset before each case.
    stack_size = 0;
    heap_size = 0;
    max_heap_size = 0;
    scan(c.text);
    EXPECT_EQ(stack_size, c.stack);
    EXPECT_EQ(heap_size, c.heap);
    EXPECT_EQ(max_heap_size, c.max_heap);
    EXPECT_EQ(messages.numbers_at_levels(vl_warning), c.messages);
  }
}

TEST_F(InstalledDirectiveTest, ExecutableValuesWarnAndAreKept) {
  // The version is accepted for the main module only; the end of the test switches this off and
  // expects a different message.
  module->is_main_module = true;
  struct tcase {
    const char* text;
    uint16_t major, minor;
    bool set;
    std::vector<int32_t> warnings;
  };
  const int32_t os = msg_scan_setpeosversion_is_not_supported_by_the;
  const int32_t format = msg_scan_wrong_format_for_version_directive;
  // Both parts must fit in 16 bits, so 70000 is refused in either place, but with different
  // results. As the minor part it leaves version 0.0 marked as set; as the major part it leaves
  // the old version untouched. The warning about the target comes in every case and does not keep
  // a good value from being stored.
  const std::vector<tcase> cases = {
      {"{$SETPEOSVERSION 6}", 6, 0, true, {os}},
      {"{$SETPEOSVERSION 6.1}", 6, 1, true, {os}},
      {"{$SETPEOSVERSION 6.70000}", 0, 0, true, {os, format}},
      {"{$SETPEOSVERSION 70000}", 9, 9, false, {os, format}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    // 9.9 and not set is a result no accepted text here gives, so an untouched version is easy to
    // tell from a stored one.
    pe_os_version = tpeversion{9, 9, false};
    scan(c.text);
    EXPECT_EQ(pe_os_version.major, c.major);
    EXPECT_EQ(pe_os_version.minor, c.minor);
    EXPECT_EQ(pe_os_version.set, c.set);
    EXPECT_EQ(messages.numbers_at_levels(vl_warning), c.warnings);
  }
  // The messages were cleared before each case, so only the text from the last one, 70000, is left
  // to compare.
  EXPECT_EQ(messages.texts_of(format),
            std::vector<std::string>{"Wrong format for VERSION directive \"70000\""});

  // Only the main module has a version.
  messages.clear();
  module->is_main_module = false;
  scan("{$SETPEOSVERSION 6.1}");
  EXPECT_TRUE(messages.contains(msg_scan_version_only_for_exes_or_dlls));

  // Flags: the low 16 bits are or-ed in, also after the error.
  pe_flags = 1;
  // `$10002` is hexadecimal and too large for 16 bits. It is reported once, but its low part, 2,
  // still counts: 1 or 2 or 4 gives 7.
  scan("{$SETPEFLAGS $10002}{$SETPEFLAGS 4}");
  EXPECT_EQ(pe_flags, 7);
  EXPECT_TRUE(pe_flags_set);
  EXPECT_EQ(messages.count_of(msg_scan_illegal_argument_for_setpeflags), 1);

  // The blanks around the text are removed, while the one between its words stays.
  scan("{$DESCRIPTION  a module }");
  EXPECT_EQ(description_text, "a module");
  EXPECT_TRUE(description_set);
}

}  // namespace
}  // namespace scanner_test
