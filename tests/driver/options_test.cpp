// The option reader: the dispatcher and the switch options, reading options
// from command strings and environment variables, the search for
// configuration files, the steps around the source name and the search
// paths, and the predefined-macro store it fills.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "scanner/switches.h"
#include "symbols/predefmacros.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace {

namespace fs = std::filesystem;

// An empty list gives an empty string, so a comparison in a test fails with readable text instead
// of following a null pointer.
std::string first_string(const TCmdStrList& list) {
  return list.first ? static_cast<TCmdStrListItem*>(list.first)->str : std::string();
}

// Messages, settings, targets and the macro store as the driver sets them
// up before reading options; every message is shown and captured.
class OptionEnvironment : public ::testing::Test {
protected:
  // The targets are registered before one is chosen as default. The verbosity mask is set after
  // the global defaults and opened fully, so tests can also look for search and macro lines, not
  // just errors. The recorder is emptied last, because exact comparisons of its lines would
  // otherwise include output from this set-up.
  void SetUp() override {
    init_systems();
    init_target_registrations();
    default_target(system_wasm32_wasip1);
    init_file_utils();
    set_global_defaults();
    setup_messages();
    compile_status.verbosity_mask = vl_all;
    clear_predefined_macros();
    // The store installs these at start-up; other tests may have replaced
    // them.
    active_settings = startup_settings;
    // With the sizes at zero, a number found later, such as the 256 of the embedded target, must
    // come from reading the options.
    heap_size = 0;
    max_heap_size = 0;
    stack_size = 0;
    source_file_name.clear();
    // What setting up reported is not the test's.
    recorder.clear();
  }
  // Tests that stop option reading leave current_option null, and deleting null does nothing, so
  // this covers both endings. The pointer is cleared because it is a global that the next test
  // would otherwise find dangling.
  void TearDown() override {
    delete current_option;
    current_option = nullptr;
    // The files the options named are the next case's no longer.
    forget_option_files();
    release_globals();
    done_file_utils();
    release_messages();
  }

  // How many of the lines given to the comment hook hold the text.
  int count_shown(const std::string& text) const {
    // Counts lines, not occurrences: a line that holds the text twice adds one. Tests use the
    // count where a message must appear exactly once, for example in just one of the two passes.
    int n = 0;
    for (const std::string& line : recorder.lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  bool shown(const std::string& text) const { return count_shown(text) > 0; }

  // Every line given to the comment hook.
  tmessagerecorder recorder;
  // -t names a subtarget for the rest of the process.
  tsavedglobal<std::string> saved_subtarget_{subtarget_name};
};

// An option object as in the second pass, for calling the dispatcher.
class OptionDispatch : public OptionEnvironment {
protected:
  // The base set-up has to come first, since it prepares the globals before an option object is
  // made. The object is created through option_class, the same reference that a test can point at
  // a subclass.
  void SetUp() override {
    OptionEnvironment::SetUp();
    current_option = option_class->create(ctor_option_create{});
  }
  // Dispatches the options in order; false when option reading stopped.
  static bool dispatch(const std::vector<const char*>& options) {
    // Both abort exceptions become a plain false, and the options after the one that threw are not
    // read. Another exception type passes through and fails the test. Errors that are merely
    // counted do not throw, so true does not mean that no error was reported.
    try {
      for (const char* option : options) interpret_option(option, true);
    } catch (const ECompilerAbortSilent&) {
      return false;
    } catch (const ECompilerAbort&) {
      return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// The dispatcher's conventions

TEST_F(OptionDispatch, ReadSignRemovesTheSignAndAnswersOff) {
  // The position counts from zero. In "r-o" position 1 is the minus, so the answer is true and
  // "ro" remains. A letter at that place, or a position just past the end as in "r" with 1,
  // changes nothing and answers false.
  const struct {
    const char* rest;
    std::size_t position;
    bool off;
    const char* rest_after;
  } cases[] = {
      {"r-o", 1, true, "ro"}, {"r+o", 1, false, "ro"}, {"ro", 1, false, "ro"},
      {"r", 1, false, "r"},   {"-", 0, true, ""},      {"", 0, false, ""},
  };
  for (const auto& c : cases) {
    std::string rest = c.rest;
    EXPECT_EQ(read_sign(rest, c.position, "-C", false), c.off) << c.rest;
    EXPECT_EQ(rest, c.rest_after) << c.rest;
  }
  // With the illegal flag any character but a sign ends option reading.
  std::string rest = "x";
  // The "-Bx" argument does not take part in the test of the sign; it is the text shown in the
  // message. Stopping also frees the option object, which is why current_option is expected to be
  // null below.
  EXPECT_THROW(read_sign(rest, 0, "-Bx", true), ECompilerAbortSilent);
  EXPECT_TRUE(shown("Illegal parameter: -Bx"));
  EXPECT_TRUE(shown("-? writes help pages"));
  EXPECT_EQ(current_option, nullptr);
}

// Some of these options count only when text follows their letters: "-Fefile" and "-Wmx" are
// taken, while "-Fe" and "-Wm" are not. Others, such as "-T" and "-Ca", are taken bare. No fixture
// is used, because the answer depends on the option text alone.
TEST(OptionFirstPass, OnlyTheFirstPassOptionsAreTaken) {
  for (const char* option : {"-Twasip2", "-T", "-Us", "-XS", "-dFOO", "-i", "-l", "-n", "-tfoo",
                             "-uFOO", "-vw", "-xfoo", "-Ca", "-CbX", "-CfNONE", "-CpWASM32",
                             "-Fefile", "-Ffdir", "-Wmx", "-Wpx"})
    EXPECT_TRUE(is_first_pass_option(option)) << option;
  for (const char* option : {"-Cr", "-C", "-Fe", "-Ff", "-Fu.", "-Wm", "-O2", "-h", "-?",
                             "x.pp", "@file", "!VAR", "-", ""})
    EXPECT_FALSE(is_first_pass_option(option)) << option;
}

TEST(OptionCommandString, WordsAreCutAtBlanksAndQuotesGroupThem) {
  const struct {
    const char* command;
    std::vector<std::string> words;
  } cases[] = {
      {"  -a   -b  ", {"-a", "-b"}},
      {"\"with blank.pp\" -O2", {"with blank.pp", "-O2"}},
      // A quoted word without blanks ends at its own quote and does not
      // swallow the next quoted word.
      {"\"a.pp\" \"b c\"", {"a.pp", "b c"}},
      {"\"open -x", {"open", "-x"}},
      {"", {}},
  };
  // Each call cuts one word off the front of command and answers false once nothing is left, which
  // ends the loop. In the case with an unclosed quote, the blank still ends the word, giving
  // "open" and then "-x".
  for (const auto& c : cases) {
    std::string command = c.command;
    std::string word;
    std::vector<std::string> words;
    while (take_command_word(command, word)) words.push_back(word);
    EXPECT_EQ(words, c.words) << c.command;
  }
}

TEST_F(OptionDispatch, SourceNamesAndTheirReplacement) {
  EXPECT_TRUE(dispatch({"first.pp", "second.pp"}));
  EXPECT_EQ(source_file_name, "second.pp");
  EXPECT_TRUE(shown("Only one source file supported, changing source file to compile from "
                    "\"first.pp\" into \"second.pp\""));
  // A path is kept whole; one with a name the system cannot take is refused.
  const std::string long_path = std::string(150, 'd') + "/" + std::string(150, 'n') + ".pp";
  // The whole path is 304 bytes long, but its two parts have 150 and 153 bytes, each within the
  // limit of 255. The single name of 300 bytes tried next exceeds it, and the refusal leaves the
  // earlier source name in place.
  EXPECT_TRUE(dispatch({long_path.c_str()}));
  EXPECT_EQ(source_file_name, long_path);
  EXPECT_FALSE(dispatch({std::string(300, 'n').c_str()}));
  EXPECT_TRUE(shown("holds a name longer than the 255 bytes the system allows"));
  EXPECT_EQ(source_file_name, long_path);
}

TEST_F(OptionDispatch, FirstPassIgnoresEverythingElse) {
  // The object is switched to the first pass by hand. "-Z" would stop reading in the second pass
  // as an illegal option; here it is skipped without being judged, so the macro option behind it
  // is still reached.
  current_option->first_pass = true;
  EXPECT_TRUE(dispatch({"x.pp", "-O2", "-Z", "-dFIRST"}));
  EXPECT_TRUE(source_file_name.empty());
  EXPECT_TRUE(startup_settings.optimizer_switch_set.empty());
  EXPECT_TRUE(macro_is_defined("FIRST"));
  EXPECT_TRUE(shown("Interpreting firstpass option \"-dFIRST\""));
  EXPECT_FALSE(shown("-O2"));
}

TEST_F(OptionDispatch, ResponseFileInsideAFileIsRefused) {
  // No other.txt exists in this test: the refusal comes from the leading @ alone, counts as one
  // error and ends reading.
  EXPECT_FALSE(dispatch({"@other.txt"}));
  EXPECT_TRUE(shown("Nested response files are not supported"));
  EXPECT_EQ(counted_errors(), 1);
}

// ---------------------------------------------------------------------------
// Switch options

TEST_F(OptionDispatch, SwitchOptionsChangeTheStartupSettings) {
  // The reference is static so that the lambdas below can use it without capturing it. Only a
  // lambda without captures converts to the plain function pointer held in check.
  static const tsettings& s = startup_settings;
  // Options in a row are dispatched in order to one option object, so a later one can undo an
  // earlier one. For "-Ch2048,1024" the maximum is raised to the minimum, giving 2048 twice, with
  // a message. A dollar sign marks a hexadecimal number: $10000 is read as 65536.
  const struct {
    std::vector<const char*> options;
    bool (*check)();
    const char* message;  // a text that must be shown, or nullptr
  } cases[] = {
      {{"-Cr-o"}, [] {
         // A sign belongs to the letter just before it, so r is switched off and the o after it is
         // switched on.
         return !s.local_switch_set.contains(cs_check_range) &&
                s.local_switch_set.contains(cs_check_overflow);
       }, nullptr},
      {{"-Cr+"}, [] { return s.local_switch_set.contains(cs_check_range); }, nullptr},
      {{"-CR", "-Cr-"}, [] {
         // "-CR" brings in the range and the object checks together; the later "-Cr-" takes out
         // the range check and leaves the object check.
         return !s.local_switch_set.contains(cs_check_range) &&
                s.local_switch_set.contains(cs_check_object);
       }, nullptr},
      {{"-Cit3ENOX-"}, [] {
         // Seven letters stand in one option. The first six switch on the six checks tested here,
         // and the final minus applies to the X alone, so cs_create_smart stays out.
         const tlocalswitches& l = s.local_switch_set;
         return l.contains(cs_check_io) && l.contains(cs_check_stack) &&
                l.contains(cs_ieee_errors) && l.contains(cs_check_fpu_exceptions) &&
                l.contains(cs_check_low_addr_load) && l.contains(cs_check_ordinal_size) &&
                !s.module_switch_set.contains(cs_create_smart);
       }, nullptr},
      {{"-Ch2048,1024"}, [] { return heap_size == 2048 && max_heap_size == 2048; },
       "The specified HeapMax value is smaller than the HeapMin value"},
      {{"-Ch4096,$10000"}, [] { return heap_size == 4096 && max_heap_size == 65536; }, nullptr},
      {{"-Cs1024"}, [] { return stack_size == 1024; }, nullptr},
      {{"-Cs67107839"}, [] { return stack_size == 67107839; }, nullptr},
      {{"-CPPACKRECORD=16"}, [] { return s.record_pack_size == 16; }, nullptr},
      {{"-CPPACKENUM=1", "-CPpackenum=NORMAL"}, [] { return s.enum_pack_size == 4; }, nullptr},
      {{"-CPPACKSET=8"}, [] { return s.set_alloc_size == 8; }, nullptr},
      {{"-CcCDECL"}, [] { return s.default_calling_convention == pocall_cdecl; }, nullptr},
      {{"-Cfnone"}, [] { return s.fpu_kind == fpu_none; }, nullptr},
      {{"-Cpwasm32"}, [] { return s.target_cpu_kind == cpu_wasm32; }, nullptr},
      {{"-CF64"},
       [] { return s.min_float_const_precision == s64real && s.min_float_const_precision_given; },
       nullptr},
      {{"-CF32"},
       [] { return s.min_float_const_precision == s32real && s.min_float_const_precision_given; },
       nullptr},
      {{"-CFDEFAULT"},
       [] { return s.min_float_const_precision == s32real && !s.min_float_const_precision_given; },
       nullptr},
      {{"-CVlocal-exec"}, [] { return s.tls_kind == tlsm_local_exec; }, nullptr},
      {{"-CVGLOBAL-DYNAMIC"}, [] { return s.tls_kind == tlsm_global_dynamic; }, nullptr},
      {{"-CTwasmthreads"}, [] { return s.target_switch_set.contains(ts_wasm_threads); }, nullptr},
      {{"-Cg"}, [] { return !s.module_switch_set.contains(cs_create_pic); },
       "PIC directive or switch ignored"},
      {{"-O3s"}, [] {
         // The 3 and the s are read separately: the level brings the for-loop optimisation with
         // it, and s adds size without changing the level.
         const toptimizerswitches& o = s.optimizer_switch_set;
         return o.contains(cs_opt_level3) && o.contains(cs_opt_forloop) &&
                o.contains(cs_opt_size) && !o.contains(cs_opt_level4);
       }, nullptr},
      {{"-O4", "-O-2"}, [] {
         // The minus clears what "-O4" had set, and the 2 behind it then builds the set anew. The
         // whole set is compared, so a switch left over from level 4 would fail the case.
         const toptimizerswitches& o = s.optimizer_switch_set;
         return o == toptimizerswitches{cs_opt_level1, cs_opt_level2, cs_opt_peephole,
                                        cs_opt_remove_empty_proc, cs_opt_unused_para};
       }, nullptr},
      {{"-OoDFA,NOPEEPHOLE"}, [] {
         return s.optimizer_switch_set.contains(cs_opt_nodedfa) &&
                !s.optimizer_switch_set.contains(cs_opt_peephole);
       }, nullptr},
      {{"-OaPROC=16"}, [] { return current_option->alignment.proc_align == 16; }, nullptr},
      {{"-Op1"}, [] { return true; }, "obsolete switch -Op<nr>, please use -Op<name>"},
      {{"-OWall"}, [] { return s.wpo_generate_set.count() == 3; }, nullptr},
      {{"-gw"}, [] { return current_option->chosen_debug_format == dbg_dwarf2; }, nullptr},
      {{"-gw4"}, [] {
         // The digit selects the format version; without it, as in the case above, version 2 is
         // chosen. Choosing a format also switches debug information on.
         return current_option->chosen_debug_format == dbg_dwarf4 &&
                s.module_switch_set.contains(cs_debuginfo);
       }, nullptr},
      {{"-g"}, [] { return current_option->chosen_debug_format == target_info.dbg; }, nullptr},
      {{"-gtt"}, [] { return trash_state == 1; }, nullptr},
      {{"-gtttt"}, [] { return trash_state == 3; }, nullptr},
      {{"-gtt", "-gt-"}, [] { return trash_state == -1; }, nullptr},
      {{"-gh", "-g-"}, [] {
         // "-g-" undoes more than the debug information: the heap tracing that "-gh" asked for
         // goes too, and the format falls back to none.
         return !s.global_switch_set.contains(cs_use_heaptrc) &&
                !s.module_switch_set.contains(cs_debuginfo) &&
                current_option->chosen_debug_format == dbg_none;
       }, nullptr},
      {{"-gc-"}, [] { return !s.local_switch_set.contains(cs_checkpointer); }, nullptr},
      {{"-a"}, [] { return s.global_switch_set.contains(cs_asm_leave); }, nullptr},
      {{"-alnrt", "-a-"}, [] {
         // A bare "-a-" clears the kept assembler file and the listing switches together, not just
         // the switch that "-a" itself sets.
         const tglobalswitches& g = s.global_switch_set;
         return !g.contains(cs_asm_leave) && !g.contains(cs_asm_source) &&
                !g.contains(cs_asm_nodes) && !g.contains(cs_asm_regalloc) &&
                !g.contains(cs_asm_tempalloc);
       }, nullptr},
      {{"-alo--debug info"}, [] {
         // The letter o ends the reading of letters: the text after it is stored whole, with its
         // dashes and its blank. The l in front of it still takes effect.
         return s.global_switch_set.contains(cs_asm_source) && asm_extra_option == "--debug info";
       }, nullptr},
      {{"-ap"}, [] {
         // Piping to the assembler does not imply keeping its source file, unlike the other "-a"
         // forms with letters.
         return !s.global_switch_set.contains(cs_asm_leave) &&
                s.global_switch_set.contains(cs_asm_pipe);
       }, nullptr},
      {{"-ap", "-ap-"}, [] { return !s.global_switch_set.contains(cs_asm_pipe); }, nullptr},
      {{"-bl"}, [] {
         return s.module_switch_set.contains(cs_browser) &&
                s.module_switch_set.contains(cs_local_browser);
       }, nullptr},
      {{"-bl", "-b-"}, [] {
         return !s.module_switch_set.contains(cs_browser) &&
                !s.module_switch_set.contains(cs_local_browser);
       }, nullptr},
      {{"-B"}, [] { return build_all; }, nullptr},
      {{"-B", "-B-"}, [] { return !build_all; }, nullptr},
      {{"-Us"}, [] { return s.module_switch_set.contains(cs_compilesystem); }, nullptr},
      {{"-Us", "-U-"}, [] { return !s.module_switch_set.contains(cs_compilesystem); }, nullptr},
      {{"-gc-", "-Ur"}, [] { return release_units; }, nullptr},
      {{"-Us", "-Sf-"}, [] { return features.empty(); }, nullptr},
      {{"-Us", "-SfNOHEAP"}, [] { return !features.contains(f_heap) && features.contains(f_rtti); },
       nullptr},
      {{"-Sgmc"}, [] {
         const tmoduleswitches& m = s.module_switch_set;
         return m.contains(cs_support_goto) && m.contains(cs_support_macro) &&
                m.contains(cs_support_c_operators);
       }, nullptr},
      {{"-Sgmai", "-S-"}, [] {
         // The letters g, m, a and i set switches in two different sets, module and local, and
         // "-S-" has to clear both.
         return !s.module_switch_set.contains(cs_support_goto) &&
                !s.module_switch_set.contains(cs_support_macro) &&
                !s.local_switch_set.contains(cs_do_assertion) &&
                !s.local_switch_set.contains(cs_do_inline);
       }, nullptr},
      {{"-SIcorba"}, [] { return s.interface_kind == it_interfacecorba; }, nullptr},
      {{"-Sd"}, [] { return s.mode_switch_set.contains(m_delphi); }, nullptr},
      {{"-Sd", "-Sx-"}, [] {
         // "-Sx-" takes exceptions out of the mode chosen before it, while the mode itself stays
         // selected.
         return s.mode_switch_set.contains(m_delphi) && !s.mode_switch_set.contains(m_except);
       }, nullptr},
      {{"-St"}, [] { return true; }, "You are using the obsolete switch -St"},
      {{"-Mdelphi", "-Mobjzek"}, [] {
         // A second mode replaces the first instead of adding to it. The active settings have to
         // follow the start-up settings, and the macro of the earlier mode has to go, or sources
         // would see two modes at once.
         return s.mode_switch_set.contains(m_objzek) && !s.mode_switch_set.contains(m_delphi) &&
                active_settings.mode_switch_set == s.mode_switch_set &&
                macro_is_defined("ZEK_OBJZEK") && !macro_is_defined("ZEK_DELPHI");
       }, nullptr},
      {{"-Madvancedrecords", "-MTYPEHELPERS+"}, [] {
         // A mode switch is added to the set already there, in either letter case, and a trailing
         // plus means the same as no sign.
         return s.mode_switch_set.contains(m_advanced_records) &&
                s.mode_switch_set.contains(m_type_helpers);
       }, nullptr},
      {{"-MADVANCEDRECORDS", "-MADVANCEDRECORDS-"}, [] {
         return !s.mode_switch_set.contains(m_advanced_records);
       }, nullptr},
      {{"-RDEFAULT"}, [] { return s.inline_asm_mode == asmmode_standard; }, nullptr},
      {{"-Awasm"}, [] { return current_option->chosen_assembler == as_wasm32_wasm; }, nullptr},
      {{"-ADefault"}, [] { return current_option->chosen_assembler == as_default; }, nullptr},
      {{"-p-"}, [] { return !s.module_switch_set.contains(cs_profile); }, nullptr},
      {{"-pg-"}, [] { return !s.module_switch_set.contains(cs_profile); }, nullptr},
      {{"-vwn"}, [] { return (compile_status.verbosity_mask & vl_note) != 0; }, nullptr},
      {{"-m", "-Vanything"}, [] { return true; }, nullptr},
  };
  // Options write to globals, so everything they can touch is put back before each case; otherwise
  // the outcome of one case would depend on those before it.
  for (const auto& c : cases) {
    std::string name;
    for (const char* option : c.options) name += std::string(option) + " ";
    // Both copies are reset because a mode option changes the active settings along with the
    // start-up settings.
    startup_settings = builtin_settings;
    active_settings = builtin_settings;
    // Starting with all features in the set gives "-Sf-" and "-SfNOHEAP" something to remove. With
    // an empty set the first would pass without doing anything.
    features.clear();
    for (int32_t k = 0; k < f_count; ++k) features.include(static_cast<tfeature>(k));
    build_all = false;
    release_units = false;
    // Minus one is the off state, to which "-gt-" returns. Starting from it, "-gtt" gives 1 and
    // "-gtttt" gives 3, one less than the number of t letters.
    trash_state = -1;
    asm_extra_option.clear();
    clear_predefined_macros();
    // Notes start out hidden so that the "-vwn" case can show them being switched on. The other
    // kinds stay visible for the cases that expect a message.
    compile_status.verbosity_mask = vl_all & ~vl_note;
    recorder.clear();
    // The chosen debug format, assembler and alignment live in the option object and not in the
    // settings, so each case needs a new one.
    delete current_option;
    current_option = option_class->create(ctor_option_create{});
    ASSERT_TRUE(dispatch(c.options)) << name;
    EXPECT_TRUE(c.check()) << name;
    if (c.message) {
      EXPECT_TRUE(shown(c.message)) << name << "expects " << c.message;
    }
    EXPECT_FALSE(shown("Illegal parameter")) << name;
  }
}

TEST_F(OptionDispatch, EndiannessOptionRedefinesTheEndianSymbols) {
  // Each direction must remove the symbols of the other byte order as well as define its own;
  // otherwise conditional code could find both defined. The second half runs on the state left by
  // the first, so it also tests the way back.
  ASSERT_TRUE(dispatch({"-Cb"}));
  EXPECT_EQ(target_info.endian, endian_big);
  EXPECT_TRUE(macro_is_defined("ENDIAN_BIG"));
  EXPECT_FALSE(macro_is_defined("ENDIAN_LITTLE"));
  ASSERT_TRUE(dispatch({"-Cb-"}));
  EXPECT_EQ(target_info.endian, endian_little);
  EXPECT_TRUE(macro_is_defined("ZEK_LITTLE_ENDIAN"));
  EXPECT_FALSE(macro_is_defined("ZEK_BIG_ENDIAN"));
}

TEST_F(OptionDispatch, ReleaseUnitsSwitchesPointerChecksOff) {
  // The switch is put in by hand because "-gc", the option for it, is refused as unsupported.
  startup_settings.local_switch_set.include(cs_checkpointer);
  ASSERT_TRUE(dispatch({"-Ur"}));
  EXPECT_TRUE(release_units);
  EXPECT_FALSE(startup_settings.local_switch_set.contains(cs_checkpointer));
  EXPECT_TRUE(shown("Experimental CheckPointer option not enabled"));
}

TEST_F(OptionDispatch, ErrorsThatDoNotStopReading) {
  // The feature switch without -Us and -gh with -gv are errors, but the
  // options after them are still read.
  ASSERT_TRUE(dispatch({"-SfNOHEAP", "-gv", "-gh", "-Sg"}));
  EXPECT_TRUE(shown("Feature switches are only supported while compiling the system unit."));
  EXPECT_TRUE(shown("You can not use both options (-gh) (-gv) at same time."));
  EXPECT_TRUE(startup_settings.module_switch_set.contains(cs_support_goto));
  EXPECT_FALSE(features.contains(f_heap));
  // One error comes from the feature switch and one from "-gh" following "-gv". The last option,
  // "-Sg", still takes effect after both.
  EXPECT_EQ(counted_errors(), 2);
}

TEST_F(OptionDispatch, IllegalOptionsStopOptionReading) {
  // Several entries sit next to accepted ones in the table above. "-Cs1023" and "-Cs67107840" are
  // one outside the accepted 1024 and 67107839. "-CPPACKENUM=normal" fails although the upper-case
  // NORMAL is accepted: letter case is ignored in the name but not in the value. "-B+x" fails
  // because text follows the sign.
  for (const char* option :
       {"-", "-Z", "-Cv", "-Ca", "-CaNOSUCHABI", "-Ccnosuch", "-Cfsoft", "-CFquad", "-Ch1023",
        "-Chmany", "-Ch4096,", "-Ch4096,x", "-Cs1023", "-Cs67107840", "-Cs", "-CPPACKSET=3",
        "-CPPACKENUM=8", "-CPPACKRECORD=64", "-CPPACKRECORD", "-CPNOSUCH=1",
        "-CPPACKENUM=normal", "-Cp386", "-CTNOSUCHSWITCH", "-CVinitial-exec", "-Cy", "-a5",
        "-ax", "-Anosuch", "-A", "-bx", "-Bx", "-B+x", "-fpic", "-f", "-gw7", "-gonosuch", "-gq",
        "-Mnosuchmode", "-M", "-Ox", "-Oanosuch=1", "-OoNOSUCH", "-Opx86", "-OWnosuch",
        "-Ownosuch", "-p", "-px", "-pgx", "-p-x", "-Rintel", "-SInone", "-Sq", "-Ux", "-vmX"}) {
    recorder.clear();
    // The error count is global, so it is reset here to keep the errors of one entry from being
    // carried into the next.
    compile_status.error_total = 0;
    delete current_option;
    current_option = option_class->create(ctor_option_create{});
    EXPECT_FALSE(dispatch({option})) << option;
    EXPECT_TRUE(shown(std::string("Illegal parameter: ") + option)) << option;
    EXPECT_TRUE(shown("-? writes help pages")) << option;
    EXPECT_EQ(current_option, nullptr) << option;
  }
  // -Sf- must be the last text of the option.
  recorder.clear();
  // No delete is needed first, since the last stop in the loop has already freed the object and
  // left the pointer null.
  current_option = option_class->create(ctor_option_create{});
  // "-Us" goes first because a feature switch without it is an error of its own, which would blur
  // the cause of the refusal.
  EXPECT_FALSE(dispatch({"-Us", "-Sf-x"}));
  EXPECT_TRUE(shown("Illegal parameter: -Sf-x"));
}

TEST_F(OptionDispatch, UnsupportedOptionsAreFatal) {
  // Only switching these on is refused: the table of accepted options above holds "-gc-" and
  // "-pg-", which switch them off.
  for (const char* option : {"-gc", "-pg"}) {
    recorder.clear();
    delete current_option;
    current_option = option_class->create(ctor_option_create{});
    EXPECT_FALSE(dispatch({option})) << option;
    EXPECT_TRUE(shown(std::string("Option \"") + option + "\" is not, or not yet, supported"))
        << option;
  }
}

// ---------------------------------------------------------------------------
// Options from environment variables

TEST_F(OptionDispatch, EnvironmentOptionsAreSplitAtBlanksAndQuotes) {
  ::setenv("ZEK_OPTION_TEST", " \t-dA\r'-dB'  \"name with blank.pp\" -dC", 1);
  // The value mixes blanks, a tab and a carriage return as separators and uses both kinds of
  // quotes. The quotes are removed, and the blanks between double quotes stay part of the source
  // name. The options have taken effect when the call returns, so the variable can be removed
  // before the checks.
  read_environment_options("ZEK_OPTION_TEST");
  ::unsetenv("ZEK_OPTION_TEST");
  EXPECT_TRUE(macro_is_defined("A"));
  EXPECT_TRUE(macro_is_defined("B"));
  EXPECT_TRUE(macro_is_defined("C"));
  EXPECT_EQ(source_file_name, "name with blank.pp");
  EXPECT_TRUE(shown("Reading options from environment ZEK_OPTION_TEST"));
}

TEST_F(OptionDispatch, UnsetEnvironmentVariableHoldsNoOptions) {
  ::unsetenv("ZEK_OPTION_UNSET");
  // An unset variable is reported in a message and does not stop reading.
  read_environment_options("ZEK_OPTION_UNSET");
  EXPECT_TRUE(shown("No option inside (env) ZEK_OPTION_UNSET config file"));
}

// ---------------------------------------------------------------------------
// read_arguments in a directory of its own, with its own home and
// configuration directory

class ReadArguments : public OptionEnvironment {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/zek-options-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "config");
    // The working directory and the environment belong to the whole process, so both are
    // remembered here and restored in TearDown for the tests that follow.
    saved_cwd_ = fs::current_path();
    fs::current_path(root_ / "work");
    for (const char* name : {"HOME", "QUR_CONFIG_PATH", "QUR_ERROR_FILE", "ZEKDIR"}) {
      const char* value = std::getenv(name);
      // An empty optional records that the variable was not set. That differs from an empty value,
      // and TearDown needs the difference to choose between unsetting and setting.
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("QUR_CONFIG_PATH", (root_ / "config").c_str(), 1);
    ::unsetenv("QUR_ERROR_FILE");
    ::unsetenv("ZEKDIR");
    // The base set-up runs last, so it already sees the private directories and environment.
    OptionEnvironment::SetUp();
  }
  // The option class is pointed back at the standard one because a test may have replaced it. The
  // process leaves the temporary directory before the tree is removed. The error_code form of
  // remove_all keeps a failed clean-up from throwing.
  void TearDown() override {
    OptionEnvironment::TearDown();
    option_class = &toption_class;
    for (const auto& [name, value] : saved_env_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    fs::current_path(saved_cwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Runs the reader; false when it stopped.
  static bool read(const std::string& command) {
    // read_arguments makes and frees its own option object, so this fixture creates none. As in
    // the dispatcher fixture, only the two abort exceptions count as stopping.
    try {
      read_arguments(command);
    } catch (const ECompilerAbortSilent&) {
      return false;
    } catch (const ECompilerAbort&) {
      return false;
    }
    return true;
  }

  fs::path root_;

private:
  fs::path saved_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(ReadArguments, ConfigFileSearchOrder) {
  write_file(root_ / "work" / "zek.cfg", "");
  write_file(root_ / "home" / ".zek.cfg", "");
  write_file(root_ / "config" / "zek.cfg", "");
  std::string found;

  // All three files exist at first, and each step removes the one just found to uncover the next
  // place: the working directory, the home directory with a dotted name, then the configuration
  // directory.
  EXPECT_TRUE(check_config_file("zek.cfg", found));
  EXPECT_EQ(found, "zek.cfg");
  // A hit in the working directory is not announced; search lines appear for the places tried
  // after it.
  EXPECT_FALSE(shown("Configfile search: "));

  fs::remove(root_ / "work" / "zek.cfg");
  EXPECT_TRUE(check_config_file("zek.cfg", found));
  EXPECT_EQ(found, (root_ / "home" / ".zek.cfg").string());

  // QUR_CONFIG_PATH has no trailing separator: it is normalised.
  fs::remove(root_ / "home" / ".zek.cfg");
  recorder.clear();
  EXPECT_TRUE(check_config_file("zek.cfg", found));
  EXPECT_EQ(found, (root_ / "config" / "zek.cfg").string());
  EXPECT_EQ(recorder.lines(), (std::vector<std::string>{
                          "Configfile search: " + (root_ / "home" / ".zek.cfg").string(),
                          "Configfile search: " + (root_ / "config" / "zek.cfg").string()}));

  fs::remove(root_ / "config" / "zek.cfg");
  // The last place is /etc, which the test does not control, so it asks for a name that no machine
  // is likely to have there. After a failed search, found holds the bare name.
  EXPECT_FALSE(check_config_file("zek-nosuch-test.cfg", found));
  EXPECT_EQ(found, "zek-nosuch-test.cfg");
  EXPECT_TRUE(shown("Configfile search: /etc/zek-nosuch-test.cfg"));
}

TEST_F(ReadArguments, CommandStringReadsItsOptionsAndTheConfigFile) {
  write_file(root_ / "work" / "zek.cfg", "-dFROMCONFIG\n");
  ASSERT_TRUE(read("-dFROMCOMMAND prog.pp"));
  EXPECT_TRUE(config_file_found);
  EXPECT_TRUE(macro_is_defined("FROMCONFIG"));
  EXPECT_TRUE(macro_is_defined("FROMCOMMAND"));
  EXPECT_EQ(main_source_name, "prog.pp");
  EXPECT_EQ(current_option, nullptr);
  // Defaults decided at the end.
  EXPECT_TRUE(startup_settings.target_switch_set.contains(ts_wasm_bf_exceptions));
  EXPECT_TRUE(macro_is_defined("ZEK_WASM_BRANCHFUL_EXCEPTIONS"));
  EXPECT_TRUE(startup_settings.global_switch_set.contains(cs_link_static));
  EXPECT_EQ(startup_settings.tls_kind, tlsm_local_exec);
  EXPECT_TRUE(caller_clears_stack_conventions.contains(pocall_syscall));
  EXPECT_FALSE(cdecl_like_conventions.contains(pocall_syscall));
  EXPECT_TRUE(cdecl_like_conventions.contains(pocall_cdecl));
}

TEST_F(ReadArguments, ConfigNameInBracketsReplacesTheDefault) {
  write_file(root_ / "work" / "zek.cfg", "-dFROMDEFAULT\n");
  write_file(root_ / "work" / "my.cfg", "-dFROMMINE\n");
  // The bracketed text is taken off the command before the words are read as options, so it does
  // not end up as the source name.
  ASSERT_TRUE(read("[my.cfg] prog.pp"));
  EXPECT_EQ(config_file_name, "my.cfg");
  EXPECT_TRUE(macro_is_defined("FROMMINE"));
  EXPECT_FALSE(macro_is_defined("FROMDEFAULT"));
  EXPECT_EQ(source_file_name, "prog.pp");
}

TEST_F(ReadArguments, NoDefaultConfigStillReadsTheSubtargetFile) {
  write_file(root_ / "work" / "zek.cfg", "-dFROMDEFAULT\n");
  write_file(root_ / "config" / "zek-foo.cfg", "-dFROMSUBTARGET\n");
  // "-n" shuts out zek.cfg but not the file of the subtarget, whose name is built by putting the
  // subtarget between "zek-" and ".cfg". That file lies in the configuration directory, so the
  // same search is seen to apply to it.
  ASSERT_TRUE(read("-n -tfoo prog.pp"));
  EXPECT_FALSE(config_file_found);
  EXPECT_TRUE(subtarget_config_found);
  EXPECT_EQ(subtarget_config_name, "zek-foo.cfg");
  EXPECT_TRUE(macro_is_defined("FROMSUBTARGET"));
  EXPECT_FALSE(macro_is_defined("FROMDEFAULT"));
}

TEST_F(ReadArguments, MissingSubtargetFileIsAnError) {
  // The message gives the subtarget in upper case but the file name in lower case. The error is
  // counted once although the command is read in two passes.
  EXPECT_FALSE(read("-n -tbar prog.pp"));
  EXPECT_TRUE(shown("Subtarget BAR specified but no corresponding config file zek-bar.cfg found."));
  EXPECT_EQ(counted_errors(), 1);
  EXPECT_EQ(current_option, nullptr);
}

TEST_F(ReadArguments, EnvironmentArgumentsAreReadInTheSecondPassOnly) {
  ::setenv("ZEK_OPTION_TEST", "-dFROMENV", 1);
  ASSERT_TRUE(read("-n -vd !ZEK_OPTION_TEST prog.pp"));
  ::unsetenv("ZEK_OPTION_TEST");
  EXPECT_TRUE(macro_is_defined("FROMENV"));
  // An exact count is needed here: a test for presence alone could not tell one reading from two.
  EXPECT_EQ(count_shown("Reading further options from (env) ZEK_OPTION_TEST"), 1);
}

TEST_F(ReadArguments, NoSourceNameIsFatal) {
  // "-n" also keeps a configuration file belonging to the machine, such as one in /etc, from
  // influencing the result.
  EXPECT_FALSE(read("-n -O2"));
  EXPECT_TRUE(shown("No source file name in command line"));
  EXPECT_EQ(current_option, nullptr);
}

TEST_F(ReadArguments, ErrorsStopBeforeTheSourceIsLookedAt) {
  // This command has two faults, an unsupported architecture and no source name. Only the first is
  // reported, because counted errors stop reading before the source name is examined.
  EXPECT_FALSE(read("-n -Px86_64"));
  EXPECT_TRUE(shown("Unsupported target architecture -Px86_64"));
  EXPECT_FALSE(shown("No source file name"));
  // Without this reset, the error counted by the first call would still stand when the second one
  // checks for errors.
  compile_status.error_total = 0;
  EXPECT_TRUE(read("-n -Pwasm32 prog.pp"));
}

TEST_F(ReadArguments, NoProcessArgumentsWriteTheHelpPages) {
  // The argument vector is built as main receives it, with writable strings and a null at the end.
  // An empty command makes the reader turn to these globals, and a count of one means that nothing
  // follows the program name.
  char program[] = "zek";
  char* arguments[] = {program, nullptr};
  program_argc = 1;
  program_argv = arguments;
  EXPECT_FALSE(read(""));
  program_argc = 0;
  // The array is local to the test, so the global pointer must not outlive it.
  program_argv = nullptr;
  EXPECT_TRUE(shown("Velmar Compiler version 3.3.1"));
  // Writing the help pages ends reading, so the call answers false, yet it does not count as an
  // error.
  EXPECT_EQ(counted_errors(), 0);
}

TEST_F(ReadArguments, ProcessArgumentsAreReadInBothPasses) {
  char a0[] = "zek", a1[] = "-n", a2[] = "-vc", a3[] = "prog.pp";
  char* arguments[] = {a0, a1, a2, a3, nullptr};
  program_argc = 4;
  program_argv = arguments;
  // The result is held back so that the globals are restored before anything is checked.
  const bool completed = read("");
  program_argc = 0;
  program_argv = nullptr;
  EXPECT_TRUE(completed);
  EXPECT_EQ(source_file_name, "prog.pp");
  EXPECT_TRUE(shown("Interpreting firstpass option \"-vc\""));
  EXPECT_TRUE(shown("Interpreting option \"-vc\""));
}

TEST_F(ReadArguments, SourceExtensionIsFoundPpBeforePas) {
  fs::create_directories(root_ / "work" / "src");
  write_file(root_ / "work" / "src" / "prog.pas", "");
  ASSERT_TRUE(read("-n src/prog"));
  // The given text "src/prog" is split: the directory keeps its separator, and the extension that
  // was found is added to the name.
  EXPECT_EQ(main_source_dir, "src/");
  EXPECT_EQ(main_source_name, "prog.pas");
  // The source directory comes first in the unit path.
  EXPECT_EQ(first_string(*unit_search_path), "./src/");

  write_file(root_ / "work" / "src" / "prog.pp", "");
  // The directory cache keeps what it has read for the rest of a run.
  done_file_utils();
  init_file_utils();
  ASSERT_TRUE(read("-n src/prog"));
  EXPECT_EQ(main_source_name, "prog.pp");
}

TEST_F(ReadArguments, PascalExtensionPIsTriedOnlyInMacMode) {
  write_file(root_ / "work" / "prog.p", "");
  ASSERT_TRUE(read("-n prog"));
  // No extension matched, so the name stays as given and reading still succeeds.
  EXPECT_EQ(main_source_name, "prog");
  ASSERT_TRUE(read("-n -Mmacpas prog"));
  EXPECT_EQ(main_source_name, "prog.p");
}

TEST_F(ReadArguments, MissingOutputDirectoryStops) {
  EXPECT_FALSE(read("-n -FEnosuchdir prog.pp"));
  // The separator in the message was added by the reader; the option was given without one.
  EXPECT_TRUE(shown("Path \"nosuchdir/\" does not exist"));
}

TEST_F(ReadArguments, TwoExceptionModesStop) {
  EXPECT_FALSE(read("-n -CTWASMEXCEPTIONS -CTNOEXCEPTIONS prog.pp"));
  EXPECT_TRUE(shown("Only one WebAssembly exception support mode can be specified."));
}

TEST_F(ReadArguments, ChosenExceptionModeSuppressesTheBranchfulDefault) {
  ASSERT_TRUE(read("-n -CTWASMEXCEPTIONS prog.pp"));
  EXPECT_TRUE(macro_is_defined("ZEK_WASM_EXNREF_EXCEPTIONS"));
  EXPECT_FALSE(macro_is_defined("ZEK_WASM_BRANCHFUL_EXCEPTIONS"));
  EXPECT_FALSE(startup_settings.target_switch_set.contains(ts_wasm_bf_exceptions));
}

TEST_F(ReadArguments, EmbeddedTargetHasTheSmallHeap) {
  ASSERT_TRUE(read("-n -Tembedded prog.pp"));
  EXPECT_EQ(target_info.system, system_wasm32_embedded);
  EXPECT_EQ(heap_size, 256);
}

TEST_F(ReadArguments, SizeOptimisationAlignsToOneUnlessGiven) {
  // "-Os" lowers the alignments that were not given to 1, while the explicit LOOP=8 survives. The
  // largest variable alignment is not lowered and keeps the value of the target.
  ASSERT_TRUE(read("-n -Os -OaLOOP=8 prog.pp"));
  const talignmentinfo& align = startup_settings.align_info;
  EXPECT_EQ(align.proc_align, 1);
  EXPECT_EQ(align.jump_align, 1);
  EXPECT_EQ(align.loop_align, 8);
  EXPECT_EQ(align.var_align_max, target_info.alignment.var_align_max);
}

TEST_F(ReadArguments, KeepingTheAssemblerFileSwitchesToTheExternalAssembler) {
  ASSERT_TRUE(read("-n -a prog.pp"));
  EXPECT_EQ(target_asm.id, target_info.assem_extern);
  EXPECT_TRUE(shown("Switching assembler to default source writing assembler"));
}

// Unit scopes given in several -FN texts keep their order, in front of
// those already there.  The option object is made through the class
// reference, so a subclass can stand in for the -FN handler.
class TScopedOption : public TOption {
public:
  // Prepending puts the later text in front, so unit_scopes holds "c" before "a;b". To end with a,
  // b, c, the reader has to reverse the texts again when it moves them to the final list, and
  // split at the semicolon without turning a and b round.
  explicit TScopedOption(ctor_option_create tag) : TOption(tag) {
    unit_scopes.prepend_string("a;b");
    unit_scopes.prepend_string("c");
  }
};
// This lives at namespace scope because option_class keeps its address until TearDown sets it
// back.
const TClassOf<TScopedOption, TOptionClass> tscopedoption_class;

TEST_F(ReadArguments, UnitScopesKeepTheOrderGiven) {
  // This entry is there before reading begins and must end up behind the scopes from the options.
  unit_scope_list->append_string("old");
  option_class = &tscopedoption_class;
  ASSERT_TRUE(read("-n prog.pp"));
  EXPECT_EQ(strings_of(*unit_scope_list), (std::vector<std::string>{"a", "b", "c", "old"}));
}

// ---------------------------------------------------------------------------
// The predefined-macro store

TEST_F(OptionEnvironment, PredefinedMacrosAreKeyedInUpperCase) {
  define_predefined_macro("Foo");
  EXPECT_TRUE(macro_is_defined("FOO"));
  EXPECT_TRUE(macro_is_defined("foo"));
  set_predefined_macro_value("Bar", "1+2");
  set_predefined_compile_time_variable("Baz", "7");
  const tmacro* bar = find_predefined_macro("bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->has_value);
  EXPECT_FALSE(bar->is_compile_time_variable);
  EXPECT_EQ(bar->value_text(), "1+2");
  const tmacro* baz = find_predefined_macro("BAZ");
  ASSERT_NE(baz, nullptr);
  EXPECT_TRUE(baz->is_compile_time_variable);
  // The variable's 7 does not count as a macro value: has_value stays false although the entry is
  // defined and a message reports it as set.
  EXPECT_FALSE(baz->has_value);
  EXPECT_TRUE(baz->is_defined);
  // A macro value replaces a compile-time variable.
  set_predefined_macro_value("baz", "8");
  // The pointer fetched earlier is used again on purpose: redefining changes the existing entry in
  // place, so the pointer sees the new value.
  EXPECT_FALSE(baz->is_compile_time_variable);
  EXPECT_EQ(baz->value_text(), "8");

  undefine_predefined_macro("foo");
  // Undefining an unknown name creates no entry and writes no message, which is why the list below
  // holds a single "undefined" line.
  undefine_predefined_macro("never_defined");
  EXPECT_FALSE(macro_is_defined("FOO"));
  EXPECT_EQ(find_predefined_macro("NEVER_DEFINED"), nullptr);
  EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"Macro defined: FOO", "Macro BAR set to 1+2",
                                                "Macro BAZ set to 7", "Macro BAZ set to 8",
                                                "Macro undefined: FOO"}));
  // This comes after the comparison of the recorded lines, so what the failure reports cannot
  // disturb it.
  EXPECT_THROW(define_predefined_macro(""), ECompilerAbort);
}

TEST_F(OptionEnvironment, ConsoleApplicationDefinesConsole) {
  // The type is set to none first, so that the change to a console application is a real one
  // whatever an earlier test left behind.
  application_type = app_none;
  change_application_type(app_cui);
  EXPECT_TRUE(macro_is_defined("CONSOLE"));
  change_application_type(app_gui);
  EXPECT_FALSE(macro_is_defined("CONSOLE"));
}

TEST_F(OptionEnvironment, ModeSwitchesOfOtherPlatformsAreFatal) {
  EXPECT_THROW(apply_mode_switch_text("OBJECTIVEC1", true), ECompilerAbort);
  EXPECT_TRUE(shown("The feature \"Objective-C\" is not, or not yet, supported"));
  // Switching them off is allowed.
  EXPECT_TRUE(apply_mode_switch_text("OBJECTIVEC2-", true));
  // An unknown name is answered with false and not with an exception, which leaves the caller to
  // report it.
  EXPECT_FALSE(apply_mode_switch_text("NOSUCHSWITCH", true));
  EXPECT_FALSE(apply_language_mode_name("delphi", true));  // names come upper-cased
}

}  // namespace
