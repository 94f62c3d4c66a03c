// Configuration files and the predefined symbols.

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
#include "symbols/predefmacros.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

namespace fs = std::filesystem;

// Messages, settings, targets and the macro store as the driver sets them
// up, an option object as in the second pass, and a directory of its own
// as the current directory.
class ConfigFile : public ::testing::Test {
protected:
  // The steps run from the outside in: directory and environment first, then the global tables,
  // then the option object. TearDown undoes them, so a resource added here needs its release
  // there.
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/zek-cfg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Taken before the change of directory, so that TearDown can go back. From here on a plain
    // name such as "a.cfg" means a file under root_.
    saved_cwd_ = fs::current_path();
    fs::current_path(root_);
    // The old values are recorded before the calls below overwrite them. A variable that was not
    // set is kept as nullopt, which lets TearDown remove it again instead of giving it a value.
    for (const char* name : {"HOME", "QUR_CONFIG_PATH", "QUR_ERROR_FILE", "ZEK_CFG_TEST_VAR"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", root_.c_str(), 1);
    ::unsetenv("QUR_CONFIG_PATH");
    ::unsetenv("QUR_ERROR_FILE");
    ::unsetenv("ZEK_CFG_TEST_VAR");

    init_systems();
    init_target_registrations();
    default_target(system_wasm32_wasip1);
    init_file_utils();
    set_global_defaults();
    setup_messages();
    // The tests look for informative lines such as "Interpreting option" and "Macro defined", not
    // only for errors, so no verbosity class is masked out.
    compile_status.verbosity_mask = vl_all;
    clear_predefined_macros();
    // Copied after set_global_defaults has filled startup_settings, so both records start out with
    // the same defaults.
    active_settings = startup_settings;
    source_file_name.clear();
    // What setting up reported is not the test's.
    recorder.clear();
    // The global pointer owns the object, and TearDown deletes it. A test that deletes it early
    // has to set the pointer to null.
    current_option = option_class->create(ctor_option_create{});
  }

  void TearDown() override {
    // Deleting a null pointer does nothing, so this also holds for a test that ends without an
    // option object.
    delete current_option;
    current_option = nullptr;
    release_globals();
    done_file_utils();
    release_messages();
    for (const auto& [name, value] : saved_env_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // The process leaves the temporary directory before it is removed.
    fs::current_path(saved_cwd_);
    std::error_code ec;
    // The overload with an error code reports a failed removal in ec instead of throwing out of
    // TearDown; the result is ignored.
    fs::remove_all(root_, ec);
  }

  // Reads the file; false when the reading stopped.  written := what the
  // file wrote to standard output.
  static bool read(const std::string& name, std::string* written = nullptr) {
    // The capture has to be ended before another one starts. Both kinds of abort are therefore
    // caught below, so that a stopped reading still arrives at GetCapturedStdout.
    testing::internal::CaptureStdout();
    bool completed = true;
    try {
      interpret_file(name);
    } catch (const ECompilerAbortSilent&) {
      completed = false;
    } catch (const ECompilerAbort&) {
      completed = false;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    if (written != nullptr) *written = out;
    return completed;
  }

  // The index of the first line given to the comment hook that holds the
  // text; -1 when none.
  int index_of(const std::string& text) const {
    // Indexes follow the order in which the messages arrived, so comparing two of them tells which
    // message came first.
    const std::vector<std::string> lines = recorder.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    // -1 is smaller than any real index, so an "is before" comparison also holds when its
    // left-hand text is missing. Callers that depend on the left-hand text check it for >= 0
    // first.
    return -1;
  }
  bool shown(const std::string& text) const { return index_of(text) >= 0; }

  fs::path root_;
  // Every line given to the comment hook.
  tmessagerecorder recorder;

private:
  fs::path saved_cwd_;
  // Name and former value of the variables recorded in SetUp; nullopt means the variable was not
  // set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  // -t names a subtarget for the rest of the process.
  tsavedglobal<std::string> saved_subtarget_{subtarget_name};
};

// ---------------------------------------------------------------------------
// Lines and options

TEST_F(ConfigFile, OptionLinesCommentsAndMessages) {
  // The first option has a tab and a blank before it and commas and a blank after it; none of
  // these become part of the option. The comment and the empty line are passed over, and the names
  // are looked up in upper case.
  write_file(root_ / "a.cfg", "; a comment\n\n\t -dOne,, \n-dTwo\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(macro_is_defined("ONE"));
  EXPECT_TRUE(macro_is_defined("TWO"));
  EXPECT_EQ(current_option->file_level, 0);
  const int reading = index_of("Reading options from file a.cfg");
  const int start = index_of("Start of reading config file a.cfg");
  const int end = index_of("End of reading config file a.cfg");
  // With reading known to be 0 or more, the two strict comparisons below also prove that start and
  // end were found.
  ASSERT_GE(reading, 0);
  EXPECT_LT(reading, start);
  EXPECT_LT(start, end);
  // The closing quote directly after "-dOne" shows that the trailing commas were removed before
  // the option was interpreted.
  EXPECT_TRUE(shown("Interpreting option \"-dOne\""));
  EXPECT_FALSE(shown("No option inside"));
}

TEST_F(ConfigFile, LineEndingsOfEveryKind) {
  // Four options end in CR LF, a lone CR, a lone LF and the end of the file. If a lone CR did not
  // end a line, "-dCR" and "-dLF" would run together and LF would not be defined.
  write_file(root_ / "a.cfg", "-dCRLF\r\n-dCR\r-dLF\n-dLAST");
  ASSERT_TRUE(read("a.cfg"));
  for (const char* name : {"CRLF", "CR", "LF", "LAST"}) EXPECT_TRUE(macro_is_defined(name)) << name;
}

TEST_F(ConfigFile, IllegalLineIsAnErrorAndReadingGoesOn) {
  // The bad line comes first, so AFTER can only be defined if reading continues past the error.
  // The error is counted, yet interpret_file returns normally.
  write_file(root_ / "a.cfg", "stray\n-dAFTER\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(shown("Illegal parameter: stray"));
  EXPECT_EQ(counted_errors(), 1);
  EXPECT_TRUE(macro_is_defined("AFTER"));
}

TEST_F(ConfigFile, EmptyFileHoldsNoOption) {
  // A #DEFINE in a skipped region does not count as something read, so the closing message is "No
  // option inside" instead of "End of reading".
  write_file(root_ / "a.cfg", "; only a comment\n#IFDEF NOSUCH\n#DEFINE X\n#ENDIF\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(shown("No option inside a.cfg config file"));
  EXPECT_FALSE(shown("End of reading config file"));
  EXPECT_FALSE(macro_is_defined("X"));
}

TEST_F(ConfigFile, SkippedOptionStillCountsAsRead) {
  // Unlike a skipped #DEFINE, a skipped option line does mark the file as having content, although
  // the option itself is not applied.
  write_file(root_ / "a.cfg", "#IFDEF NOSUCH\n-dSKIPPED\n#ENDIF\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_FALSE(macro_is_defined("SKIPPED"));
  EXPECT_TRUE(shown("End of reading config file a.cfg"));
  EXPECT_FALSE(shown("No option inside"));
}

TEST_F(ConfigFile, ResponseFileLineIsRefused) {
  // No b.cfg is created: the line is refused for its "@", and the refusal stops the reading.
  write_file(root_ / "a.cfg", "@b.cfg\n");
  EXPECT_FALSE(read("a.cfg"));
  EXPECT_TRUE(shown("Nested response files are not supported"));
}

// ---------------------------------------------------------------------------
// Conditions

TEST_F(ConfigFile, IfdefElseEndifFollowTheSymbols) {
  define_predefined_macro("YES");
  // The blocks cover a true #IFDEF, a false #IFDEF and a true #IFNDEF, the first three with an
  // #ELSE branch. The last one shows that directive and symbol are matched without regard to case
  // and that words after the symbol are ignored.
  write_file(root_ / "a.cfg",
             "#IFDEF YES\n-dA1\n#ELSE\n-dA2\n#ENDIF\n"
             "#IFDEF NO\n-dB1\n#ELSE\n-dB2\n#ENDIF\n"
             "#IFNDEF NO\n-dC1\n#ELSE\n-dC2\n#ENDIF\n"
             "#ifdef yes extra words\n-dD1\n#endif\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(macro_is_defined("A1"));
  EXPECT_FALSE(macro_is_defined("A2"));
  EXPECT_FALSE(macro_is_defined("B1"));
  EXPECT_TRUE(macro_is_defined("B2"));
  EXPECT_TRUE(macro_is_defined("C1"));
  EXPECT_FALSE(macro_is_defined("C2"));
  EXPECT_TRUE(macro_is_defined("D1"));
  EXPECT_TRUE(shown("Interpreting file option \"#IFDEF YES\""));
}

TEST_F(ConfigFile, ElseInsideASkippedRegionStaysSkipped) {
  // INNER is defined, so the inner #IFDEF would hold if it stood alone. Only the undefined OUTER
  // around it keeps X1 out.
  define_predefined_macro("INNER");
  // In the first block the #ELSE of the inner condition must not switch reading on, while the
  // #ELSE of OUTER does, which gives X3 alone. In the second block the inner condition is false,
  // so its #ELSE would select Y2 if the enclosing skipped region were not taken into account.
  write_file(root_ / "a.cfg",
             "#IFDEF OUTER\n#IFDEF INNER\n-dX1\n#ELSE\n-dX2\n#ENDIF\n#ELSE\n-dX3\n#ENDIF\n"
             "#IFDEF OUTER\n#IFDEF NOSUCH\n-dY1\n#ELSE\n-dY2\n#ENDIF\n#ENDIF\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_FALSE(macro_is_defined("X1"));
  EXPECT_FALSE(macro_is_defined("X2"));
  EXPECT_TRUE(macro_is_defined("X3"));
  EXPECT_FALSE(macro_is_defined("Y1"));
  EXPECT_FALSE(macro_is_defined("Y2"));
}

TEST_F(ConfigFile, EnvironmentReferencesInConditions) {
  ::setenv("ZEK_CFG_TEST_VAR", "value", 1);
  ::setenv("ZEK_CFG_TEST_EMPTY", "", 1);
  // A name between two "$" is looked up in the environment, not among the macros. A set variable
  // satisfies #IFDEF and an unset one satisfies #IFNDEF; a lone "$" names nothing and counts as
  // undefined.
  write_file(root_ / "a.cfg",
             "#IFDEF $ZEK_CFG_TEST_VAR$\n-dSET\n#ENDIF\n"
             "#IFDEF $ZEK_CFG_TEST_EMPTY$\n-dEMPTY\n#ENDIF\n"
             "#IFNDEF $ZEK_CFG_TEST_UNSET_VAR$\n-dUNSET\n#ENDIF\n"
             "#IFNDEF $ZEK_CFG_TEST_VAR$\n-dNOTSET\n#ENDIF\n"
             "#IFDEF $\n-dDOLLAR\n#ENDIF\n");
  // ZEK_CFG_TEST_EMPTY is not among the variables SetUp records, so the test removes it itself
  // after the reading.
  ASSERT_TRUE(read("a.cfg"));
  ::unsetenv("ZEK_CFG_TEST_EMPTY");
  EXPECT_TRUE(macro_is_defined("SET"));
  EXPECT_FALSE(macro_is_defined("EMPTY"));
  EXPECT_TRUE(macro_is_defined("UNSET"));
  EXPECT_FALSE(macro_is_defined("NOTSET"));
  EXPECT_FALSE(macro_is_defined("DOLLAR"));
}

// Fifteen is the deepest nesting accepted; the next test goes one level further. Together they fix
// the limit from both sides.
TEST_F(ConfigFile, FifteenNestedConditionsAreAccepted) {
  std::string text;
  for (int i = 0; i < 15; ++i) text += "#IFDEF WASI\n";
  text += "-dDEEP\n";
  for (int i = 0; i < 15; ++i) text += "#ENDIF\n";
  // The symbol only has to exist before the file is read. It makes all fifteen conditions true, so
  // DEEP also shows that the innermost region is active.
  define_predefined_macro("WASI");
  write_file(root_ / "a.cfg", text);
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(macro_is_defined("DEEP"));
}

TEST_F(ConfigFile, SixteenthNestedConditionIsFatal) {
  std::string text = "; first line\n";
  for (int i = 0; i < 16; ++i) text += "#IFNDEF X\n";
  write_file(root_ / "a.cfg", text);
  EXPECT_FALSE(read("a.cfg"));
  EXPECT_TRUE(shown("In options file a.cfg at line 17 too many #IF(N)DEFs encountered"));
}

TEST_F(ConfigFile, UnbalancedDirectivesAreFatal) {
  write_file(root_ / "endif.cfg", "-dA\n#ENDIF\n-dB\n");
  EXPECT_FALSE(read("endif.cfg"));
  EXPECT_TRUE(shown("In options file endif.cfg at line 2 unexpected #ENDIFs encountered"));
  EXPECT_FALSE(macro_is_defined("B"));

  // Without this, messages of the previous file could satisfy the checks for the next one.
  recorder.clear();
  write_file(root_ / "else.cfg", "#ELSE\n");
  EXPECT_FALSE(read("else.cfg"));
  EXPECT_TRUE(shown("In options file else.cfg at line 1 #ELSE directive without #IF(N)DEF found"));

  recorder.clear();
  // A condition left open can only be noticed at the end of the file, and even there it is fatal.
  write_file(root_ / "open.cfg", "#IFDEF A\n-dC\n");
  EXPECT_FALSE(read("open.cfg"));
  EXPECT_TRUE(shown("Open conditional at the end of the options file"));
}

// ---------------------------------------------------------------------------
// DEFINE, UNDEF, WRITE, INCLUDE, CFGDIR, SECTION

TEST_F(ConfigFile, DefineAndUndefine) {
  // The name ends at the comma, so "bar" is not defined as a second symbol. Names are stored in
  // upper case, which lets "#UNDEF other" remove "Other". The #DEFINE without a name neither stops
  // the reading nor prevents the normal end message.
  write_file(root_ / "a.cfg", "#DEFINE Foo, bar\n#DEFINE Other\n#UNDEF other\n#DEFINE\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(macro_is_defined("FOO"));
  EXPECT_FALSE(macro_is_defined("BAR"));
  EXPECT_FALSE(macro_is_defined("OTHER"));
  EXPECT_TRUE(shown("Macro defined: FOO"));
  EXPECT_TRUE(shown("Macro undefined: OTHER"));
  EXPECT_TRUE(shown("End of reading config file a.cfg"));
}

TEST_F(ConfigFile, DefineAloneCountsAsRead) {
  // Counterpart of the skipped #DEFINE in EmptyFileHoldsNoOption: one that is carried out is
  // enough for the file to count as read.
  write_file(root_ / "a.cfg", "#DEFINE ONLY\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(shown("End of reading config file a.cfg"));
}

TEST_F(ConfigFile, WriteReplacesMacrosAndEnvironment) {
  ::setenv("ZEK_CFG_TEST_VAR", "envvalue", 1);
  // One blank after the directive is a separator and any further blank belongs to the text, so "
  // two blanks" keeps one. A bare #WRITE gives an empty line, the "!" ends the name $ZEKVERSION,
  // and a #WRITE in a skipped region writes nothing.
  write_file(root_ / "a.cfg",
             "#WRITE Version $ZEKVERSION!\n#WRITE\n#WRITE env=$ZEK_CFG_TEST_VAR$\n"
             "#WRITE  two blanks\n#IFDEF NOSUCH\n#WRITE hidden\n#ENDIF\n");
  std::string out;
  ASSERT_TRUE(read("a.cfg", &out));
  EXPECT_EQ(out, "Version 3.3.1!\n\nenv=envvalue\n two blanks\n");
}

TEST_F(ConfigFile, IncludeReadsTheFileAndSharesTheFileLevel) {
  // hidden.cfg does not exist, and a missing file is fatal, so reading can only complete if the
  // skipped #INCLUDE is not followed. "-dA" stands after the second #INCLUDE to show that a.cfg is
  // continued once b.cfg is done.
  write_file(root_ / "a.cfg", "#IFDEF NOSUCH\n#INCLUDE hidden.cfg\n#ENDIF\n#INCLUDE b.cfg\n-dA\n");
  // The included file opens and closes a condition of its own, which must leave the state of a.cfg
  // undisturbed.
  write_file(root_ / "b.cfg", "#IFDEF NOSUCH\n-dHIDDEN\n#ENDIF\n-dB\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(macro_is_defined("A"));
  EXPECT_TRUE(macro_is_defined("B"));
  EXPECT_FALSE(macro_is_defined("HIDDEN"));
  EXPECT_FALSE(shown("Reading options from file hidden.cfg"));
  EXPECT_LT(index_of("Start of reading config file b.cfg"),
            index_of("End of reading config file a.cfg"));
  // The level is back at its starting value after both files have been left.
  EXPECT_EQ(current_option->file_level, 0);
}

TEST_F(ConfigFile, IncludingItselfNestsUntilTooManyFiles) {
  // Including a file that is already being read is not refused as such; only the nesting depth
  // ends the recursion.
  write_file(root_ / "a.cfg", "#INCLUDE a.cfg\n");
  EXPECT_FALSE(read("a.cfg"));
  EXPECT_TRUE(shown("Too many config files nested"));
  int starts = 0;
  for (const std::string& line : recorder.lines())
    if (line.find("Start of reading config file a.cfg") != std::string::npos) ++starts;
  // Fifteen nested readings of a.cfg are started, and the attempt after them is the fatal one.
  EXPECT_EQ(starts, 15);
}

TEST_F(ConfigFile, DirectoryAndMissingFileAreFatal) {
  // A directory gets a message of its own, separate from that for a file that cannot be opened.
  fs::create_directories(root_ / "adir");
  EXPECT_FALSE(read("adir"));
  EXPECT_TRUE(shown("Config file adir is a directory"));
  recorder.clear();
  EXPECT_FALSE(read("nosuch.cfg"));
  EXPECT_TRUE(shown("Unable to open file nosuch.cfg"));
}

TEST_F(ConfigFile, CfgdirAddsDirectoriesForIncludedFiles) {
  fs::create_directories(root_ / "one");
  fs::create_directories(root_ / "two");
  // part.cfg exists only in "two", neither in the current directory nor in "one", so it can only
  // be found through the second entry of the path.
  write_file(root_ / "two" / "part.cfg", "-dFROMTWO\n");
  ::setenv("ZEK_CFG_TEST_VAR", (root_ / "two").c_str(), 1);
  // One #CFGDIR line gives two directories separated by ";". The second is written as an
  // environment reference, so it has to be replaced before the directory is added.
  write_file(root_ / "a.cfg", "#CFGDIR " + (root_ / "one").string() +
                                  ";$ZEK_CFG_TEST_VAR$\n#INCLUDE part.cfg\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(macro_is_defined("FROMTWO"));
  EXPECT_EQ(current_option->config_include_path.count, 2);
}

TEST_F(ConfigFile, SectionsFollowTheSymbolsAtLevelZero) {
  define_predefined_macro("WASI");
  // Lines before the first #SECTION are applied. "#SECTION WASI" inside the #IFDEF has no effect
  // because it is not at level zero, so NOSUCH still governs and NESTED stays undefined. The later
  // "#SECTION wasi" is at level zero and matches without regard to case. COMMON is read although
  // the test defines only WASI.
  write_file(root_ / "a.cfg",
             "-dBEFORE\n#SECTION NOSUCH\n-dIN_NOSUCH\n"
             "#IFDEF WASI\n#SECTION WASI\n-dNESTED\n#ENDIF\n"
             "#SECTION wasi\n-dIN_WASI\n#SECTION COMMON\n-dIN_COMMON\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_TRUE(macro_is_defined("BEFORE"));
  EXPECT_FALSE(macro_is_defined("IN_NOSUCH"));
  EXPECT_FALSE(macro_is_defined("NESTED"));
  EXPECT_TRUE(macro_is_defined("IN_WASI"));
  EXPECT_TRUE(macro_is_defined("IN_COMMON"));
}

TEST_F(ConfigFile, UnknownDirectivesAreIgnored) {
  // The blank after "#" keeps the second line from being recognised as #DEFINE. Neither line
  // counts as something read.
  write_file(root_ / "a.cfg", "#PRAGMA something\n# DEFINE X\n");
  ASSERT_TRUE(read("a.cfg"));
  EXPECT_FALSE(macro_is_defined("X"));
  EXPECT_TRUE(shown("No option inside a.cfg config file"));
}

// ---------------------------------------------------------------------------
// Predefined symbols

class PredefinedSymbols : public ConfigFile {};

TEST_F(PredefinedSymbols, TargetSymbolsOfEachTarget) {
  const struct {
    tsystem system;
    std::vector<const char*> defined;
    // Names that must not be defined for this target, among them some that belong to another one:
    // WASIP1 is expected for both wasip1 targets but not for wasip2.
    std::vector<const char*> absent;
  } cases[] = {
      {system_wasm32_wasip1,
       {"WASIP1", "WASI", "ZEK_CROSSCOMPILING", "ZEK_CPUCROSSCOMPILING", "ZEK_SECTION_THREADVARS",
        "ZEK_HAS_WINLIKERESOURCES"},
       {"ZEK_NO_GENERIC_STACK_CHECK", "ZEK_WINLIKEWIDESTRING"}},
      {system_wasm32_wasip1threads,
       {"WASIP1THREADS", "WASI", "WASIP1", "ZEK_SECTION_THREADVARS", "ZEK_HAS_WINLIKERESOURCES"},
       {"ZEK_NO_GENERIC_STACK_CHECK"}},
      {system_wasm32_wasip2, {"WASIP2", "WASI", "ZEK_HAS_WINLIKERESOURCES"}, {"WASIP1"}},
      {system_wasm32_embedded,
       {"EMBEDDED", "ZEK_CROSSCOMPILING", "ZEK_CPUCROSSCOMPILING", "ZEK_NO_GENERIC_STACK_CHECK",
        "ZEK_SECTION_THREADVARS"},
       {"WASI", "WASIP1", "ZEK_HAS_WINLIKERESOURCES"}},
  };
  for (const auto& c : cases) {
    // Starts from an empty store, so a symbol of the previous target cannot hide a missing one or
    // appear as an unwanted one.
    clear_predefined_macros();
    ASSERT_TRUE(set_target(c.system));
    define_target_symbols(true);
    for (const char* name : c.defined) EXPECT_TRUE(macro_is_defined(name)) << name;
    for (const char* name : c.absent) EXPECT_FALSE(macro_is_defined(name)) << name;
    // The same function called with false takes the symbols away again, which is checked for the
    // whole defined list.
    define_target_symbols(false);
    for (const char* name : c.defined) EXPECT_FALSE(macro_is_defined(name)) << name;
  }
}

TEST_F(PredefinedSymbols, BaseSymbolsAndTheSubtarget) {
  define_base_symbols();
  for (const char* name : {"WASIP1", "ZEK", "VER3", "VER3_3", "VER3_3_1",
                           "ZEK_HAS_OPERATOR_ENUMERATOR", "ZEK_HAS_FEATURE_SUPPORT"})
    EXPECT_TRUE(macro_is_defined(name)) << name;
  // ZEK_SUBTARGET exists only when a subtarget is set; before that the lookup gives null.
  EXPECT_EQ(find_predefined_macro("ZEK_SUBTARGET"), nullptr);

  // The subtarget produces two symbols: one with the name built into it, ZEK_SUBTARGET_FOO, and
  // ZEK_SUBTARGET with the name as its value.
  current_option->subtarget = "FOO";
  define_base_symbols();
  EXPECT_TRUE(macro_is_defined("ZEK_SUBTARGET_FOO"));
  const tmacro* value = find_predefined_macro("ZEK_SUBTARGET");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->value_text(), "FOO");
  EXPECT_TRUE(value->is_compile_time_variable);

  // With macro support switched on, the same call makes ZEK_SUBTARGET a macro with a value instead
  // of a compile-time variable. The switch has to be set before the symbols are defined again.
  startup_settings.module_switch_set.include(cs_support_macro);
  define_base_symbols();
  value = find_predefined_macro("ZEK_SUBTARGET");
  EXPECT_FALSE(value->is_compile_time_variable);
  EXPECT_TRUE(value->has_value);
}

TEST_F(PredefinedSymbols, ProcessorFpuAndAbi) {
  define_processor_symbols();
  for (const char* name : {"CPU", "FPUSTANDARD", "ZEK_ABI_DEFAULT", "CPUWASM", "CPUWASM32",
                           "CPU32", "CPUINT64", "STR_CONCAT_PROCS", "INTERNAL_BACKTRACE"})
    EXPECT_TRUE(macro_is_defined(name)) << name;
  // The store is not cleared between the two calls, so the second one has to remove the symbols of
  // the former processor and FPU kinds as well as add the new ones.
  startup_settings.fpu_kind = fpu_none;
  startup_settings.target_cpu_kind = cpu_wasm32;
  define_processor_symbols();
  EXPECT_FALSE(macro_is_defined("FPUSTANDARD"));
  EXPECT_TRUE(macro_is_defined("FPUNONE"));
  EXPECT_FALSE(macro_is_defined("CPU"));
  EXPECT_TRUE(macro_is_defined("CPUWASM32"));
}

TEST_F(PredefinedSymbols, Endianness) {
  define_endian_symbols();
  EXPECT_TRUE(macro_is_defined("ENDIAN_LITTLE"));
  EXPECT_TRUE(macro_is_defined("ZEK_LITTLE_ENDIAN"));
  EXPECT_FALSE(macro_is_defined("ENDIAN_BIG"));
  // Changed in the global target record without clearing the store, so the little-endian symbols
  // have to be removed by the second call.
  target_info.endian = endian_big;
  define_endian_symbols();
  EXPECT_FALSE(macro_is_defined("ENDIAN_LITTLE"));
  EXPECT_FALSE(macro_is_defined("ZEK_LITTLE_ENDIAN"));
  EXPECT_TRUE(macro_is_defined("ENDIAN_BIG"));
  EXPECT_TRUE(macro_is_defined("ZEK_BIG_ENDIAN"));
  // Put back by hand because target_info is global. A failed EXPECT does not leave the test, so
  // this line is still reached.
  target_info.endian = endian_little;
}

TEST_F(PredefinedSymbols, StaticLinkType) {
  // Symbol and switch for smart linking are both set beforehand, to show that choosing the default
  // replaces them with the static ones and does not merely add to them.
  define_predefined_macro("ZEK_LINK_SMART");
  startup_settings.global_switch_set.include(cs_link_smart);
  select_default_link_type();
  EXPECT_FALSE(macro_is_defined("ZEK_LINK_SMART"));
  EXPECT_TRUE(macro_is_defined("ZEK_LINK_STATIC"));
  EXPECT_TRUE(startup_settings.global_switch_set.contains(cs_link_static));
  EXPECT_FALSE(startup_settings.global_switch_set.contains(cs_link_smart));
}

TEST_F(PredefinedSymbols, VersionAndFeatureSymbols) {
  define_version_and_feature_symbols();
  const struct {
    const char* name;
    // The values are compared as text. The full version gives two digits each to release and
    // patch: 3 * 10000 + 3 * 100 + 1 = 30301.
    const char* value;
  } values[] = {{"ZEK_VERSION", "3"},
                {"ZEK_RELEASE", "3"},
                {"ZEK_PATCH", "1"},
                {"ZEK_FULLVERSION", "30301"},
                {"ZEK_STACKALIGNMENT", "16"}};
  for (const auto& v : values) {
    const tmacro* macro = find_predefined_macro(v.name);
    ASSERT_NE(macro, nullptr) << v.name;
    EXPECT_TRUE(macro->has_value) << v.name;
    EXPECT_EQ(macro->value_text(), v.value) << v.name;
  }
  EXPECT_TRUE(macro_is_defined("ZEK_WIDESTRING_EQUAL_UNICODESTRING"));
  EXPECT_FALSE(macro_is_defined("ZEK_HAS_DYNAMIC_PACKAGES"));
  EXPECT_FALSE(macro_is_defined("ZEK_HAS_FEATURE_HEAP"));

  // Before this switch is set ZEK_HAS_FEATURE_HEAP is absent; with it the same call defines the
  // symbols of the single features.
  startup_settings.module_switch_set.include(cs_compilesystem);
  define_version_and_feature_symbols();
  int features_defined = 0;
  // Each symbol is the prefix followed by the feature's name, so the loop counts the defined ones
  // over the whole name table. A change to the set of features changes the expected number.
  for (int32_t k = 0; k < f_count; ++k)
    if (macro_is_defined(std::string("ZEK_HAS_FEATURE_") + feature_names[k])) ++features_defined;
  EXPECT_EQ(features_defined, 25);
  EXPECT_TRUE(macro_is_defined("ZEK_HAS_FEATURE_MONITOR"));

  // The former call defined feature symbols; clearing them makes the checks below depend only on
  // the call that follows with f_heap excluded.
  clear_predefined_macros();
  features.exclude(f_heap);
  define_version_and_feature_symbols();
  EXPECT_FALSE(macro_is_defined("ZEK_HAS_FEATURE_HEAP"));
  EXPECT_TRUE(macro_is_defined("ZEK_HAS_FEATURE_RTTI"));
}

TEST_F(PredefinedSymbols, CommandLineDefinesReachTheConfigFile) {
  // Lies in the current directory and is not named on the command line, so it has to be found as
  // the default configuration file. SAWFOO appears only if "-dFOO" takes effect before the file's
  // condition is evaluated.
  write_file(root_ / "zek.cfg", "#IFDEF FOO\n#DEFINE SAWFOO\n#ENDIF\n");
  // read_arguments is started here without an option object, so the fixture's own is deleted and
  // the pointer set to null.
  delete current_option;
  current_option = nullptr;
  // prog.pp is not created, so the run may end in an abort. Both kinds are ignored, as only the
  // symbols defined up to that point matter.
  try {
    read_arguments("-dFOO -dX:=1 prog.pp");
  } catch (const ECompilerAbortSilent&) {
  } catch (const ECompilerAbort&) {
  }
  EXPECT_TRUE(macro_is_defined("SAWFOO"));
  const tmacro* x = find_predefined_macro("X");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->is_compile_time_variable);
  EXPECT_EQ(x->value_text(), "1");

  // Removes FOO, X and SAWFOO of the first run, so the results below belong to the second.
  clear_predefined_macros();
  try {
    // "-Sm" stands before "-dX:=1" and turns X from a compile-time variable into a macro with a
    // value. FOO is not defined this time, so the configuration file must not define SAWFOO.
    read_arguments("-Sm -dX:=1 -uFOO prog.pp");
  } catch (const ECompilerAbortSilent&) {
  } catch (const ECompilerAbort&) {
  }
  // Looked up again because the earlier pointer came from the store that has since been cleared.
  x = find_predefined_macro("X");
  ASSERT_NE(x, nullptr);
  EXPECT_FALSE(x->is_compile_time_variable);
  EXPECT_TRUE(x->has_value);
  EXPECT_FALSE(macro_is_defined("SAWFOO"));
}

}  // namespace
