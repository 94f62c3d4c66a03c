/*
 * Checks the compiler's settings records, alignment rules, name lookups and start-up defaults
 * against literal expected values. Much of the state under test is global, such as
 * active_settings, startup_settings and features, so a test that changes it either keeps a copy
 * and puts it back at the end or runs in a fixture whose TearDown resets it. Several lookup tests
 * preload the output variable with a value that the lookup would not give, which shows whether a
 * refused name leaves it alone. The table tests tie a text to the enumerator that serves as its
 * index, so reordering one side without the other fails.
 */
#include "base/globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The built-in defaults

TEST(GlobalsSettings, BuiltinDefaults) {
  const tsettings& s = builtin_settings;
  EXPECT_EQ(s.align_info, talignmentinfo{});
  // The outer parentheses keep the commas inside the braces from being read by the preprocessor as
  // separators between macro arguments.
  EXPECT_EQ(s.global_switch_set, (tglobalswitches{cs_check_unit_name, cs_link_static}));
  EXPECT_TRUE(s.target_switch_set.empty());
  EXPECT_EQ(s.module_switch_set, (tmoduleswitches{cs_extsyntax, cs_implicit_exceptions}));
  EXPECT_EQ(s.local_switch_set, (tlocalswitches{cs_check_io, cs_typed_const_writable,
                                                cs_imported_data, cs_pointermath}));
  EXPECT_EQ(s.mode_switch_set,
            (tmodeswitches{m_zek, m_string_pchar, m_cvar_support, m_nested_comment,
                           m_repeat_forward, m_initfinal, m_hintdirective, m_property,
                           m_default_inline}));
  EXPECT_TRUE(s.optimizer_switch_set.empty());
  EXPECT_TRUE(s.wpo_generate_set.empty());
  EXPECT_TRUE(s.wpo_use_set.empty());
  EXPECT_EQ(s.debug_switch_set, tdebugswitches{ds_dwarf_sets});
  EXPECT_EQ(s.set_alloc_size, 0);
  EXPECT_EQ(s.enum_pack_size, 4);
  EXPECT_EQ(s.record_pack_size, 0);
  EXPECT_EQ(s.max_fpu_registers, 0);
  EXPECT_EQ(s.verbosity_level, 7);
  EXPECT_EQ(s.target_cpu_kind, cpu_none);
  EXPECT_EQ(s.optimize_cpu_kind, cpu_none);
  EXPECT_EQ(s.asm_cpu_kind, cpu_none);
  EXPECT_EQ(s.fpu_kind, fpu_standard);
  EXPECT_EQ(s.inline_asm_mode, asmmode_standard);
  EXPECT_EQ(s.interface_kind, it_interfacecom);
  EXPECT_EQ(s.default_calling_convention, pocall_stdcall);
  EXPECT_EQ(s.source_text_code_page, 28591);
  EXPECT_EQ(s.min_float_const_precision, s32real);
  EXPECT_FALSE(s.directory_cache_disabled);
  EXPECT_EQ(s.tls_kind, tlsm_none);
  EXPECT_EQ(s.controller_kind, ct_none);
  EXPECT_EQ(s.message_states, nullptr);
  EXPECT_EQ(s.string_line_ending, le_platform);
  EXPECT_EQ(s.multiline_trim_left, 0);
  EXPECT_FALSE(s.multiline_trim_auto);
}

TEST(GlobalsSettings, RecordsCompareByValue) {
  // A copy is changed, so the built-in record stays as the reference for the comparisons below.
  tsettings a = builtin_settings;
  EXPECT_EQ(a, builtin_settings);
  a.local_switch_set.include(cs_check_range);
  EXPECT_NE(a, builtin_settings);
  // Back to equal first, so that the next difference can come from the alignment field alone. It
  // sits in a nested record, which the comparison has to reach as well.
  a = builtin_settings;
  a.align_info.var_align_max = 8;
  EXPECT_NE(a, builtin_settings);
}

TEST(GlobalsSettings, IeeeErrorsFollowTheActiveLocalSwitches) {
  // active_settings is shared by the whole process and is put back by a plain assignment at the
  // end. The checks in between are EXPECTs, which carry on after a failure; an ASSERT would return
  // early and leave the changed switches to later tests.
  const tsettings saved = active_settings;
  active_settings.local_switch_set.include(cs_ieee_errors);
  EXPECT_TRUE(ieee_errors_enabled());
  active_settings.local_switch_set.exclude(cs_ieee_errors);
  EXPECT_FALSE(ieee_errors_enabled());
  EXPECT_FALSE(target_calls_via_descriptors());
  active_settings = saved;
}

// ---------------------------------------------------------------------------
// Alignment

struct MergeCase {
  // Printed with a failure, since the loop gives no other hint of which row went wrong.
  const char* what;
  talignmentinfo destination;
  talignmentinfo source;
  // The return value of the merge. False means that at least one source value was refused, not
  // that the destination stayed as it was.
  bool ok;
  // The whole destination after the merge, so a row also catches a change in a field it does not
  // mention.
  talignmentinfo expected;
};

// Builds a record that differs from a default-constructed one only in what change sets, which
// keeps the rows below short. The parameter is a plain function pointer, so the lambdas passed in
// must not capture anything; their auto& parameter becomes talignmentinfo& in the conversion.
talignmentinfo with(void (*change)(talignmentinfo&)) {
  talignmentinfo a;
  change(a);
  return a;
}

TEST(GlobalsAlignment, MergeAlignment) {
  // In these rows 16, 32 and 256 are accepted as code alignments, while 3, 6, 512 and -4 are
  // refused and leave the old value: a destination of 4 merged with 3 stays 4. A zero in the
  // source means not given, so a jump alignment of 8 survives a merge with an empty record.
  const MergeCase cases[] = {
      {"PROC=16 replaces", with([](auto& a) { a.proc_align = 4; }),
       with([](auto& a) { a.proc_align = 16; }), true, with([](auto& a) { a.proc_align = 16; })},
      {"PROC=3 is refused", with([](auto& a) { a.proc_align = 4; }),
       with([](auto& a) { a.proc_align = 3; }), false, with([](auto& a) { a.proc_align = 4; })},
      {"PROC=256 is accepted", {}, with([](auto& a) { a.proc_align = 256; }), true,
       with([](auto& a) { a.proc_align = 256; })},
      {"PROC=512 is refused", {}, with([](auto& a) { a.proc_align = 512; }), false, {}},
      {"negative LOOP is refused", {}, with([](auto& a) { a.loop_align = -4; }), false, {}},
      {"0 leaves the destination", with([](auto& a) { a.jump_align = 8; }), {}, true,
       with([](auto& a) { a.jump_align = 8; })},
      {"a bad value does not stop the others",
       {},
       with([](auto& a) {
         // The 6 is refused and makes the merge return false, yet the 32 and the 8 set after it
         // still reach the destination. A caller must therefore not take false to mean that
         // nothing was merged.
         a.proc_align = 6;
         a.loop_align = 32;
         a.var_align_min = 8;
       }),
       false,
       with([](auto& a) {
         a.loop_align = 32;
         a.var_align_min = 8;
       })},
      {"jump skip copied when positive", with([](auto& a) { a.jump_align_max_skip = 7; }),
       with([](auto& a) { a.jump_align_max_skip = 3; }), true,
       with([](auto& a) { a.jump_align_max_skip = 3; })},
      {"jump skip 0 kept", with([](auto& a) { a.jump_align_max_skip = 7; }), {}, true,
       with([](auto& a) { a.jump_align_max_skip = 7; })},
      {"extra skip needs extra alignment", with([](auto& a) { a.extra_align_max_skip = 7; }),
       with([](auto& a) { a.extra_align_max_skip = 2; }), true,
       with([](auto& a) { a.extra_align_max_skip = 7; })},
      {"extra skip with extra alignment", {},
       with([](auto& a) {
         // The skip counts here because extra_align is set in the same source. In the row before,
         // the source gives a skip of 2 without extra_align, and the destination keeps its 7.
         a.extra_align = 16;
         a.extra_align_max_skip = 0;
       }),
       true, with([](auto& a) { a.extra_align = 16; })},
      {"minimums take the larger",
       with([](auto& a) {
         // Minimums are merged field by field: 4 against 2 stays 4, 8 against 16 becomes 16 and 2
         // against 4 becomes 4. The source says nothing about the record minimum, so the 1
         // remains.
         a.const_align_min = 4;
         a.var_align_min = 8;
         a.local_align_min = 2;
         a.record_align_min = 1;
       }),
       with([](auto& a) {
         a.const_align_min = 2;
         a.var_align_min = 16;
         a.local_align_min = 4;
       }),
       true,
       with([](auto& a) {
         a.const_align_min = 4;
         a.var_align_min = 16;
         a.local_align_min = 4;
         a.record_align_min = 1;
       })},
      {"VARMAX=0 keeps the destination", with([](auto& a) { a.var_align_max = 16; }), {}, true,
       with([](auto& a) { a.var_align_max = 16; })},
      {"a smaller maximum wins", with([](auto& a) { a.var_align_max = 16; }),
       with([](auto& a) { a.var_align_max = 8; }), true,
       with([](auto& a) { a.var_align_max = 8; })},
      {"a larger maximum does not", with([](auto& a) { a.record_align_max = 8; }),
       with([](auto& a) { a.record_align_max = 32; }), true,
       with([](auto& a) { a.record_align_max = 8; })},
      {"an unset maximum takes the source", {},
       with([](auto& a) {
         // An unset maximum stands for no limit yet, not for the smallest one. Taking the plain
         // minimum of both sides would keep the destination unset and lose the 32, 16 and 4.
         a.const_align_max = 32;
         a.local_align_max = 16;
         a.max_c_record_align = 4;
       }),
       true,
       with([](auto& a) {
         a.const_align_max = 32;
         a.local_align_max = 16;
         a.max_c_record_align = 4;
       })},
  };
  for (const MergeCase& c : cases) {
    // The merge writes into its first argument and the table is const, so each row works on its
    // own copy.
    talignmentinfo d = c.destination;
    EXPECT_EQ(merge_alignment(d, c.source), c.ok) << c.what;
    // Compared for refused rows too, because what a failed merge leaves behind is part of the
    // rule.
    EXPECT_EQ(d, c.expected) << c.what;
  }
}

TEST(GlobalsAlignment, AlignmentForSize) {
  // The alignment is the size rounded up to a power of two and capped at 32: 3 gives 4, 5 gives 8,
  // 9 gives 16, and both 17 and 1000 give 32. Zero and negative sizes give 1, so the result can be
  // used as an alignment without a further check.
  const struct {
    int64_t size;
    int32_t alignment;
  } cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8},
               {9, 16}, {16, 16}, {17, 32}, {1000, 32}};
  for (const auto& c : cases) EXPECT_EQ(alignment_for_size(c.size), c.alignment) << c.size;
}

TEST(GlobalsAlignment, ClampsUseTheActiveBounds) {
  const tsettings saved = active_settings;
  // Variables get the bounds 4 to 8 and constants 2 to 16. The pairs differ, so a clamp that read
  // the wrong pair would fail below.
  active_settings.align_info.var_align_min = 4;
  active_settings.align_info.var_align_max = 8;
  active_settings.align_info.const_align_min = 2;
  active_settings.align_info.const_align_max = 16;
  EXPECT_EQ(clamp_var_alignment(1), 4);
  EXPECT_EQ(clamp_var_alignment(16), 8);
  // The size is first turned into an alignment and then clamped: size 2 gives 2, which is raised
  // to the minimum of 4.
  EXPECT_EQ(clamp_var_alignment_for_size(2), 4);
  // Size 100 gives 32, which is cut to the maximum of 8. For constants the same 32 is cut to 16.
  EXPECT_EQ(clamp_var_alignment_for_size(100), 8);
  EXPECT_EQ(clamp_const_alignment(1), 2);
  EXPECT_EQ(clamp_const_alignment_for_size(100), 16);
  // Size 8 gives 8, which lies between 2 and 16 and passes unchanged.
  EXPECT_EQ(clamp_const_alignment_for_size(8), 8);
  active_settings = saved;
}

// ---------------------------------------------------------------------------
// Name lookups

TEST(GlobalsNames, CallingConventions) {
  // DEFAULT resolves to the same convention as default_calling_convention in the built-in
  // settings, and case does not matter. INTERNPROC and SYSCALL are refused like any unknown word,
  // and the output keeps the value it had.
  const struct {
    const char* text;
    bool ok;
    tproccalloption value;
  } cases[] = {
      {"DEFAULT", true, pocall_stdcall},       {"default", true, pocall_stdcall},
      {"OLDZEKCALL", true, pocall_oldzekcall}, {"cdecl", true, pocall_cdecl},
      {"VECTORCALL", true, pocall_vectorcall}, {"SYSV_ABI_CDECL", true, pocall_sysv_abi_cdecl},
      {"", false, pocall_none},                {"INTERNPROC", false, pocall_none},
      {"SYSCALL", false, pocall_none},         {"FASTCALL", false, pocall_none},
  };
  for (const auto& c : cases) {
    // Set anew for each row, so a result from the row before cannot make a refused name look right
    // or wrong.
    tproccalloption value = pocall_none;
    EXPECT_EQ(calling_convention_of_name(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(GlobalsNames, AbisOnlyTheSupportedOne) {
  // No lookup in this test yields abi_eabi, so it shows whether the output was written. It is set
  // again before every call for that reason.
  tabi abi = abi_eabi;
  EXPECT_TRUE(abi_of_name("DEFAULT", abi));
  EXPECT_EQ(abi, abi_default);
  abi = abi_eabi;
  EXPECT_TRUE(abi_of_name("default", abi));
  EXPECT_EQ(abi, abi_default);
  // The names of other ABIs are turned down in the same way as nonsense such as X, without
  // touching the output.
  for (const char* name : {"SYSV", "ELFV2", "OLDWIN32GNU", "LP32F", "", "X"}) {
    abi = abi_eabi;
    EXPECT_FALSE(abi_of_name(name, abi)) << name;
    EXPECT_EQ(abi, abi_eabi) << name;
  }
}

TEST(GlobalsNames, CpuAndFpuTypes) {
  tcputype cpu = cpu_wasm32;
  EXPECT_TRUE(cpu_type_of_name("", cpu));
  EXPECT_EQ(cpu, cpu_none);
  EXPECT_TRUE(cpu_type_of_name("wasm32", cpu));
  EXPECT_EQ(cpu, cpu_wasm32);
  EXPECT_FALSE(cpu_type_of_name("WASM64", cpu));

  // This variant stores its result in the target CPU field of the record it is given. After the
  // refused I386 the field still holds the value set by the accepted name before it.
  tsettings s = builtin_settings;
  EXPECT_TRUE(set_cpu_type_by_name("WASM32", s));
  EXPECT_EQ(s.target_cpu_kind, cpu_wasm32);
  EXPECT_FALSE(set_cpu_type_by_name("I386", s));
  EXPECT_EQ(s.target_cpu_kind, cpu_wasm32);

  tfputype fpu = fpu_none;
  EXPECT_TRUE(fpu_type_of_name("STANDARD", fpu));
  EXPECT_EQ(fpu, fpu_standard);
  EXPECT_TRUE(fpu_type_of_name("NONE", fpu));
  EXPECT_EQ(fpu, fpu_none);
  EXPECT_FALSE(fpu_type_of_name("standard", fpu));  // compared exactly
  EXPECT_FALSE(fpu_type_of_name("SSE", fpu));
}

TEST(GlobalsNames, Features) {
  // features is global and other code reads it, so the test starts from an empty set and puts the
  // saved one back at the end.
  const tfeatures saved = features;
  features.clear();
  EXPECT_TRUE(set_feature_by_name("HEAP"));
  EXPECT_TRUE(features.contains(f_heap));
  EXPECT_TRUE(set_feature_by_name("monitor"));
  EXPECT_TRUE(features.contains(f_monitor));
  // A leading NO removes the feature named by the rest, here HEAP, and leaves the others in the
  // set.
  EXPECT_TRUE(set_feature_by_name("NOHEAP"));
  EXPECT_FALSE(features.contains(f_heap));
  EXPECT_TRUE(features.contains(f_monitor));
  // Just one NO is taken off: NONOHEAP leaves NOHEAP, which is not a feature name, and is refused.
  // HEAPS shows that the name must match as a whole.
  for (const char* bad : {"NO", "", "HEAPS", "NOFOO", "NONOHEAP"})
    EXPECT_FALSE(set_feature_by_name(bad)) << bad;
  // The refused names changed nothing, so the set is the one left by the removal of HEAP.
  EXPECT_EQ(features, tfeatures{f_monitor});
  features = saved;
}

TEST(GlobalsNames, FloatPrecision) {
  // Apart from DEFAULT, the numbers 32 and 64 are the accepted texts, and the whole text must
  // match, so 32x is refused. The value starts as s128real, which no accepted row produces, so an
  // unwanted write would show.
  const struct {
    const char* text;
    bool ok;
    tfloattype value;
  } cases[] = {{"DEFAULT", true, s32real}, {"default", true, s32real}, {"32", true, s32real},
               {"64", true, s64real},      {"80", false, s128real},    {"", false, s128real},
               {"32x", false, s128real},   {"-32", false, s128real}};
  for (const auto& c : cases) {
    tfloattype value = s128real;
    EXPECT_EQ(float_precision_of_text(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// Finds a name in a table by its text; -1 when absent.
template <std::size_t N>
int index_of(const char* const (&table)[N], const std::string& name) {
  // The tables are indexed by enumerator, so the position found can be compared directly with an
  // enumerator. The first match wins, and the comparison reads every entry up to it, so those
  // entries must not be null.
  for (std::size_t k = 0; k < N; ++k)
    if (name == table[k]) return static_cast<int>(k);
  return -1;
}

TEST(GlobalsNames, TablesMapNamesToValues) {
  // The text and the enumerator need not be spelled alike: PCHARTOSTRING stands at m_string_pchar.
  // A new enumerator needs its text at the same position, or every name after it maps to the wrong
  // switch.
  EXPECT_EQ(index_of(mode_switch_names, "CLASS"), m_class);
  EXPECT_EQ(index_of(mode_switch_names, "PCHARTOSTRING"), m_string_pchar);
  EXPECT_EQ(index_of(mode_switch_names, "SYSTEMCODEPAGE"), m_systemcodepage);
  EXPECT_EQ(index_of(mode_switch_names, "MULTILINESTRINGS"), m_multiline_strings);
  for (int k = m_none; k <= m_extpas; ++k) EXPECT_STREQ(mode_switch_names[k], "") << k;

  EXPECT_EQ(index_of(optimizer_switch_names, "LEVEL1"), cs_opt_level1);
  // Here too the spelling differs, with DFA at cs_opt_nodedfa and ORDERFIELDS at
  // cs_opt_reorder_fields, so neither can be derived from the other.
  EXPECT_EQ(index_of(optimizer_switch_names, "DFA"), cs_opt_nodedfa);
  EXPECT_EQ(index_of(optimizer_switch_names, "ORDERFIELDS"), cs_opt_reorder_fields);
  EXPECT_EQ(index_of(optimizer_switch_names, "FORLOOP"), cs_opt_forloop);
  EXPECT_EQ(index_of(wpo_switch_names, "SYMBOLLIVENESS"), cs_wpo_symbol_liveness);
  EXPECT_EQ(index_of(debug_switch_names, "DWARFSETS"), ds_dwarf_sets);
  EXPECT_EQ(index_of(debug_switch_names, "DWARFOMFLINNUM"), ds_dwarf_omf_linnum);
  EXPECT_EQ(index_of(feature_names, "HEAP"), f_heap);
  EXPECT_EQ(index_of(feature_names, "UNICODESTRINGS"), f_unicodestring);
  EXPECT_EQ(index_of(feature_names, "MONITOR"), f_monitor);
  EXPECT_EQ(index_of(cpu_type_names, "WASM32"), cpu_wasm32);
  EXPECT_EQ(index_of(cg_backend_names, "ZEK"), cg_zek);
  EXPECT_EQ(current_cg_backend, cg_zek);

  // These rows are fetched by enumerator, not searched for, so the order of the table has to
  // follow the enumeration.
  EXPECT_STREQ(target_switch_table[ts_wasm_native_exnref_exceptions].name, "WASMEXCEPTIONS");
  EXPECT_STREQ(target_switch_table[ts_wasm_native_exnref_exceptions].define,
               "ZEK_WASM_EXNREF_EXCEPTIONS");
  EXPECT_TRUE(target_switch_table[ts_auto_getter_prefix].has_value);
  EXPECT_FALSE(target_switch_table[ts_auto_getter_prefix].global_only);
  EXPECT_STREQ(target_switch_table[ts_wasm_saturating_float_to_int].name,
               "SATURATINGFLOATTOINT");
  EXPECT_FALSE(target_switch_table[ts_wasm_saturating_float_to_int].global_only);

  // The exact count makes a switch added to or dropped from the set show up here. LEVEL1 has a
  // name in the table above but is not a member of this set.
  EXPECT_EQ(supported_optimizer_switches.count(), 10u);
  EXPECT_TRUE(supported_optimizer_switches.contains(cs_opt_nodecse));
  EXPECT_FALSE(supported_optimizer_switches.contains(cs_opt_level1));
}

// ---------------------------------------------------------------------------
// set_global_defaults and release_globals

std::vector<std::string> lifecycle_events;
// The registry takes plain functions without arguments, so they report through a vector at
// namespace scope.
void lifecycle_init() { lifecycle_events.push_back("init"); }
void lifecycle_done() { lifecycle_events.push_back("done"); }

// Puts the globals back after each test. TearDown also runs when an ASSERT has ended the test
// early, which a reset at the end of the test body would not.
class GlobalsDefaults : public ::testing::Test {
protected:
  void TearDown() override {
    // One test has already called release_globals itself by now, so a second call in a row must be
    // harmless.
    release_globals();
    startup_settings = builtin_settings;
    features.clear();
  }
};

TEST_F(GlobalsDefaults, SetsEveryGlobalToItsDefault) {
  // Leftovers of an earlier run are cleared.
  output_exe_name = "old";
  main_routine_name = "other";
  dll_major_version = 9;
  trash_state = 2;
  build_all = true;
  startup_settings.local_switch_set.include(cs_check_range);

  set_global_defaults();

  EXPECT_EQ(startup_settings, builtin_settings);
  EXPECT_TRUE(output_exe_name.empty());
  EXPECT_EQ(main_routine_name, "main");
  EXPECT_EQ(dll_major_version, 1);
  EXPECT_EQ(dll_minor_version, 0);
  EXPECT_EQ(dll_revision_version, 0);
  // The default is -1, not 0, so a plain zeroing of the globals would not do.
  EXPECT_EQ(trash_state, -1);
  EXPECT_FALSE(build_all);
  EXPECT_EQ(description_text, "Compiled by ZEK 3.3.1 - wasm32-wasip1");
  EXPECT_FALSE(minimum_macos_version.has_name());
  // All features start switched on. The cast avoids comparing a signed with an unsigned value.
  EXPECT_EQ(features.count(), static_cast<std::size_t>(f_count));

  for (const auto* list : {unit_search_path.get(), include_search_path.get(),
                           library_search_path.get(), object_search_path.get(),
                           framework_search_path.get(), package_search_path.get()}) {
    // An ASSERT, because the next line goes through the pointer.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->is_empty());
  }
  ASSERT_NE(unit_scope_list, nullptr);
  // Unlike the lists around it, this one is not created by the defaults, so code that uses it has
  // to allow for null.
  EXPECT_EQ(current_namespace_list, nullptr);
  ASSERT_NE(lib_subst_map, nullptr);
  ASSERT_NE(lib_order_map, nullptr);
  EXPECT_EQ(lib_order_map->count(), 0);

  // back() on an empty string is undefined, so the test must stop here if the path is missing.
  ASSERT_FALSE(compiler_exe_path.empty());
  EXPECT_EQ(compiler_exe_path.back(), '/');
}

TEST_F(GlobalsDefaults, RunsInitAndDoneProceduresAndFreesTheLists) {
  // The registration outlives the test. Without the flag, a repeated run in the same process would
  // register the pair again and see init twice.
  static bool registered = false;
  if (!registered) {
    register_init_done(lifecycle_init, lifecycle_done);
    registered = true;
  }
  // Once registered, the pair also runs for the other tests of this fixture, which may have left
  // events here.
  lifecycle_events.clear();
  set_global_defaults();
  // The init procedures run inside set_global_defaults; the done procedures wait for
  // release_globals.
  EXPECT_EQ(lifecycle_events, (std::vector<std::string>{"init"}));
  release_globals();
  EXPECT_EQ(lifecycle_events, (std::vector<std::string>{"init", "done"}));
  EXPECT_EQ(unit_search_path, nullptr);
  EXPECT_EQ(lib_subst_map, nullptr);
  EXPECT_EQ(unit_scope_list, nullptr);
}

TEST_F(GlobalsDefaults, DescriptionNamesTheSelectedTarget) {
  const ttargetnamesquery saved = target_names_query;
  target_names_query = [](ttargetnames& names) {
    // Fills in every default first, so that the full name is the one thing that differs.
    default_target_names(names);
    names.full_name = "wasm32-embedded";
  };
  set_global_defaults();
  // The description is composed during set_global_defaults, so the query can be put back before
  // the check.
  target_names_query = saved;
  EXPECT_EQ(description_text, "Compiled by ZEK 3.3.1 - wasm32-embedded");
}

}  // namespace
