// The path, output and define options and the target and linking options:
// what each letter sets, the order in which directories from the command
// line and from configuration files end up, the illegal forms, and the
// output names that -o, -FE and -FU give a module.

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

#include "base/charset.h"
#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/finput.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "driver/options.h"
#include "driver/options_target.h"
#include "driver/systems.h"
#include "modules/fpackage.h"
#include "symbols/predefmacros.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace {

namespace fs = std::filesystem;

// Drives the compiler's option reader in-process and checks the globals, settings, macros and
// messages it leaves behind. The fixture moves into a temporary directory, sets the compiler's
// globals up and creates the option object behind current_option. Tests then feed single options
// through dispatch, or a whole command string through read, and inspect the result. Nearly all of
// this state is process-wide, so SetUp and TearDown must mirror each other. An illegal option
// leaves current_option null, which is why loops over several cases call restart first.
bool global_on(tglobalswitch s) { return startup_settings.global_switch_set.contains(s); }

// The driver's set-up before options are read, in a directory of its own;
// every message is shown and captured.
class PathTargetOptions : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/zek-pathopts-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "work");
    saved_cwd_ = fs::current_path();
    fs::current_path(root_ / "work");
    for (const char* name : {"HOME", "QUR_CONFIG_PATH", "QUR_ERROR_FILE", "ZEKDIR"}) {
      const char* value = std::getenv(name);
      // An empty optional records that the variable was not set at all, so that TearDown can unset
      // it again instead of leaving an empty string behind.
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("QUR_CONFIG_PATH", root_.c_str(), 1);
    ::unsetenv("QUR_ERROR_FILE");
    ::unsetenv("ZEKDIR");

    init_systems();
    init_target_registrations();
    // Expected values further down depend on this target: "$ZEKOS" becomes "wasip1", as in the
    // "wasip1/" that -FE$ZEKOS gives.
    default_target(system_wasm32_wasip1);
    init_file_utils();
    set_global_defaults();
    setup_messages();
    // Many tests check that a text was not shown; with a narrower mask such a check could pass
    // just because the message was filtered out.
    compile_status.verbosity_mask = vl_all;
    clear_predefined_macros();
    active_settings = startup_settings;
    no_default_config = false;
    source_file_name.clear();
    // What setting up reported is not the test's.
    recorder.clear();
    // The global pointer owns this object. It is deleted by restart or TearDown, and it is null
    // after an illegal option.
    current_option = option_class->create(ctor_option_create{});
  }
  void TearDown() override {
    // Deleting a null pointer does nothing, which covers the tests whose last option was illegal.
    delete current_option;
    current_option = nullptr;
    // -Ft shortens this list, -FM sets the map directory and -Fr the pending message file. They
    // are put back here so that the next test does not start with them.
    file_search_variants = {fsv_as_written, fsv_lower_case, fsv_upper_case, fsv_short_name};
    codepage_map_directory.clear();
    pending_message_file_name.clear();
    release_globals();
    done_file_utils();
    release_messages();
    for (const auto& [name, value] : saved_env_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // The working directory lies inside root_, so the process moves out before the tree is
    // removed.
    fs::current_path(saved_cwd_);
    std::error_code ec;
    // The overload with an error code reports a failed removal through ec instead of throwing out
    // of TearDown.
    fs::remove_all(root_, ec);
  }

  // Dispatches the options in order as the second pass does; false when
  // option reading stopped.
  static bool dispatch(const std::vector<std::string>& options, bool from_command_line = true) {
    try {
      // An abort leaves the loop, so options after the failing one are not interpreted. Tests use
      // this by placing a harmless option last and checking whether it took effect.
      for (const std::string& option : options) interpret_option(option, from_command_line);
    } catch (const ECompilerAbortSilent&) {
      // Both abort classes mean the same to a test: reading stopped. Messages recorded before the
      // throw can still be inspected.
      return false;
    } catch (const ECompilerAbort&) {
      return false;
    }
    return true;
  }
  // Runs the whole reader over a command string; false when it stopped.
  static bool read(const std::string& command) {
    try {
      // Unlike dispatch, this takes one string with all arguments and also reads the configuration
      // file in the working directory, which the search path test relies on.
      read_arguments(command);
    } catch (const ECompilerAbortSilent&) {
      return false;
    } catch (const ECompilerAbort&) {
      return false;
    }
    return true;
  }
  // A fresh option object and a clean message log for the next case.
  void restart() {
    // Only the messages, the two counters and the option object are renewed. startup_settings, the
    // output names, the search lists and the defined macros survive, so a test that needs them
    // fresh must reset them itself.
    recorder.clear();
    compile_status.error_total = 0;
    compile_status.warning_total = 0;
    delete current_option;
    current_option = option_class->create(ctor_option_create{});
  }

  // How many of the lines given to the comment hook hold the text.
  int count_shown(const std::string& text) const {
    // Counts lines, not occurrences: a line holding the text twice counts once. The match is a
    // substring match, so "Illegal parameter: -o" would also be found in a line about a longer
    // option beginning with -o.
    int n = 0;
    for (const std::string& line : recorder.lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  bool shown(const std::string& text) const { return count_shown(text) > 0; }

  // HOME and QUR_CONFIG_PATH point here, while the tests run in the "work" directory below it.
  fs::path root_;
  // Every line given to the comment hook.
  tmessagerecorder recorder;

private:
  fs::path saved_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  // -t names a subtarget for the rest of the process.
  tsavedglobal<std::string> saved_subtarget_{subtarget_name};
};

// ---------------------------------------------------------------------------
// -F

TEST_F(PathTargetOptions, FileLettersSetTheirGlobals) {
  // Only "out" is created. The values for tools, units and uni get their trailing slash too, so
  // the slash does not depend on the directory being there.
  fs::create_directories(root_ / "work" / "out");
  ASSERT_TRUE(dispatch({"-Faunit1,unit2", "-FCwindres", "-FRreslink", "-FF", "-FL/lib/ld.so",
                        "-FDtools", "-FEout", "-FUunits/", "-FMuni", "-Fwfeedback/in.wpo",
                        "-FWout.wpo"}));
  EXPECT_EQ(autoload_units, "unit1,unit2");
  EXPECT_EQ(rc_compiler_name, "windres");
  EXPECT_EQ(res_linker_name, "reslink");
  EXPECT_TRUE(use_own_res_compiler);
  EXPECT_EQ(dynamic_linker, "/lib/ld.so");
  EXPECT_EQ(utilities_dir, "tools/");
  EXPECT_EQ(exe_unit_output_dir, "out/");
  EXPECT_EQ(unit_output_dir, "units/");
  EXPECT_EQ(unicode_dir, "uni/");
  // One -FM sets both the Unicode directory and the directory for code page maps.
  EXPECT_EQ(codepage_map_directory, "uni/");
  EXPECT_EQ(wpo_feedback_input_file, "feedback/in.wpo");
  EXPECT_EQ(wpo_feedback_output_file, "out.wpo");
  EXPECT_EQ(counted_errors(), 0);

  // The message file is loaded by the next message.
  ASSERT_TRUE(dispatch({"-Frerrors.msg"}));
  EXPECT_EQ(pending_message_file_name, "errors.msg");
  // Cleared before the next dispatch, because any message shown there would otherwise try to load
  // errors.msg, which this test never creates.
  pending_message_file_name.clear();

  // Build macros are replaced in the value.
  ASSERT_TRUE(dispatch({"-FE$ZEKOS", "-Fa" + std::string(300, 'u')}));
  EXPECT_EQ(exe_unit_output_dir, "wasip1/");
  // The 300 characters passed to -Fa are cut to 255.
  EXPECT_EQ(autoload_units.size(), 255u);
}

TEST_F(PathTargetOptions, DirectoryCacheAndReducedSearch) {
  ASSERT_TRUE(dispatch({"-Fd"}));
  EXPECT_TRUE(startup_settings.directory_cache_disabled);
  ASSERT_TRUE(dispatch({"-Fd-"}));
  EXPECT_FALSE(startup_settings.directory_cache_disabled);

  ASSERT_TRUE(dispatch({"-Ft"}));
  EXPECT_EQ(file_search_variants, (tfilesearchvariants{fsv_as_written, fsv_lower_case}));
  EXPECT_TRUE(shown("Reduced file search: Not searching for uppercased or 8.3 unit filenames."));

  // The text after -Fg is accepted and reading goes on; the option only produces the hint.
  ASSERT_TRUE(dispatch({"-Fgsomething"}));
  EXPECT_TRUE(shown("You are using the obsolete switch -Fg, please use -Fl"));
}

TEST_F(PathTargetOptions, SourceCodePageByName) {
  const struct {
    const char* option;
    uint16_t code_page;
    bool unknown;
  } cases[] = {{"-Fcutf8", 65001, false},  {"-FcUtf-8", 65001, false},
               {"-Fccp1252", 1252, false}, {"-Fccp866", 866, false},
               {"-Fcnosuch", 28591, true}, {"-Fc", 28591, true}};
  for (const auto& c : cases) {
    restart();
    // restart leaves startup_settings alone, so without this the cs_explicit_codepage set by one
    // case would satisfy the check of the next. m_systemcodepage is switched on below so that its
    // removal by -Fc can be seen.
    startup_settings = builtin_settings;
    active_settings = startup_settings;
    startup_settings.mode_switch_set.include(m_systemcodepage);
    active_settings.mode_switch_set.include(m_systemcodepage);
    ASSERT_TRUE(dispatch({c.option})) << c.option;
    EXPECT_EQ(startup_settings.source_text_code_page, c.code_page) << c.option;
    EXPECT_TRUE(startup_settings.module_switch_set.contains(cs_explicit_codepage)) << c.option;
    EXPECT_FALSE(startup_settings.mode_switch_set.contains(m_systemcodepage)) << c.option;
    // An unknown or empty name counts as one error but does not stop option reading; the code page
    // is then 28591.
    EXPECT_EQ(counted_errors(), c.unknown ? 1 : 0) << c.option;
    EXPECT_EQ(shown("Unknown codepage"), c.unknown) << c.option;
  }
}

TEST_F(PathTargetOptions, CodePageMapFileIsLoadedUnderItsNumber) {
  write_file(root_ / "work" / "61234.txt", "0x41 0x0391\n0x42 0x0392\n");
  // The option names the file without ".txt". The file part, 61234, becomes the number under which
  // the map is found.
  ASSERT_TRUE(dispatch({"-Fm" + (root_ / "work" / "61234").string()}));
  const tcodepagemap* map = charset_find_map(61234);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(charset_unit_of_byte(map, 0x41), 0x0391);

  // The file part must be a code page number, and the file must load.
  for (const std::string& option : std::vector<std::string>{
           "-Fmabc", "-Fm", "-Fm0", "-Fm70000", "-Fm" + (root_ / "work" / "61235").string()}) {
    // 70000 is above 65535, the largest number that fits in 16 bits. 61235 is a number in range,
    // but no such file was written.
    restart();
    EXPECT_FALSE(dispatch({option})) << option;
    EXPECT_TRUE(shown("Illegal parameter: " + option)) << option;
  }
}

TEST_F(PathTargetOptions, IllegalFileLetters) {
  for (const char* option : {"-F", "-Ff/Library/Frameworks", "-Fx", "-FL", "-FN", "-Fdx",
                             "-Fw", "-FW", "-Fd--"}) {
    // An illegal option leaves no option object, so each round needs a new one before it can
    // dispatch.
    restart();
    EXPECT_FALSE(dispatch({option})) << option;
    EXPECT_TRUE(shown(std::string("Illegal parameter: ") + option)) << option;
    EXPECT_TRUE(shown("-? writes help pages")) << option;
    EXPECT_EQ(current_option, nullptr) << option;
  }
}

// Package names of the command line wait in the option object; those of a
// file join the package list at once.
TEST_F(PathTargetOptions, UnitScopesAndPackagesAreKeptInTheOptionObject) {
  // Saves the current list and puts null in its place, so that start_package_list begins without
  // the packages of other tests. The old pointer comes back when this object goes out of scope,
  // after end_package_list.
  tsavedglobal<TViHashList*> saved_packages{package_list, nullptr};
  start_package_list();
  ASSERT_TRUE(dispatch({"-FNa.b;c", "-FNd", "-FPpkg1"}));
  // The false argument marks these options as coming from a configuration file, which sends the
  // package names to package_list instead of the option object.
  ASSERT_TRUE(dispatch({"-FNe", "-FPpkg2", "-FPPKG2"}, false));
  // Each -FN goes to the front, whichever source it came from: "a.b;c", then "d" before it, then
  // "e" before both. The semicolon does not split the value.
  EXPECT_EQ(strings_of(current_option->unit_scopes),
            (std::vector<std::string>{"e", "d", "a.b;c"}));
  ASSERT_EQ(current_option->packages.count(), 1);
  EXPECT_EQ(current_option->packages.name_of(0), "pkg1");
  // pkg2 and PKG2 are one package: the lookup key is upper case, and the entry keeps the spelling
  // that was given first.
  ASSERT_EQ(package_list->count(), 1);
  const auto* entry = static_cast<tpackageentry*>(package_list->lookup("PKG2"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->real_package_name, "pkg2");
  EXPECT_TRUE(entry->is_direct);
  end_package_list();
}

// Directories of the command line end up in front of those of the
// configuration file; each line of the file goes to the front of what the
// file gave before, except -I, which appends.
TEST_F(PathTargetOptions, SearchPathOrderOfCommandLineAndConfigFile) {
  for (const char* dir : {"cmd", "cmd2", "f1", "f2", "fi", "fi2", "ii", "lib", "sys/lib", "obj",
                          "pkg"})
    fs::create_directories(root_ / "work" / dir);
  write_file(root_ / "work" / "zek.cfg",
             "-Fuf1\n-Fuf2\n-Fifi\n-Iii\n-Fifi2\n-Fl=/lib\n-Foobj\n-Fppkg\n");
  // The command line repeats kinds of paths that the file also gives, so the lists below show how
  // both sources merge.
  ASSERT_TRUE(read("-XR" + (root_ / "work" / "sys").string() +
                   " -Fucmd;cmd2 -Ficmd -Ficmd2 -Focmd prog.pp"));
  const std::vector<std::string> units = strings_of(*unit_search_path);
  // Only the leading entries are compared, which leaves room for further directories behind them.
  ASSERT_GE(units.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(units.begin(), units.begin() + 4),
            (std::vector<std::string>{"./cmd/", "./cmd2/", "./f2/", "./f1/"}));
  // In the file, fi comes first, ii is appended behind it and fi2 goes to the front, giving fi2,
  // fi, ii. The two -Ficmd options stay ahead of these in the order they were written.
  EXPECT_EQ(strings_of(*include_search_path),
            (std::vector<std::string>{"./cmd/", "./cmd2/", "./fi2/", "./fi/", "./ii/"}));
  const std::vector<std::string> objects = strings_of(*object_search_path);
  ASSERT_GE(objects.size(), 2u);
  EXPECT_EQ(objects[0], "./cmd/");
  EXPECT_EQ(objects[1], "./obj/");
  // "=dir" is based on the system root of -XR.
  const std::vector<std::string> libraries = strings_of(*library_search_path);
  ASSERT_FALSE(libraries.empty());
  // "=/lib" becomes the root "work/sys" plus "/lib". The root was passed as an absolute path, yet
  // the entry is stored relative to the working directory.
  EXPECT_EQ(libraries[0], "./sys/lib/");
  EXPECT_EQ(strings_of(*package_search_path), (std::vector<std::string>{"./pkg/"}));
}

// ---------------------------------------------------------------------------
// -I, -e, -o and the output names of a module

TEST_F(PathTargetOptions, ExecutablePathAndOutputName) {
  // -o is split at the last slash: "/tmp/build/" becomes the output directory and "prog.wasm" the
  // name of the executable.
  ASSERT_TRUE(dispatch({"-e/opt/zek/bin", "-o/tmp/build/prog.wasm"}));
  EXPECT_EQ(compiler_exe_path, "/opt/zek/bin/");
  EXPECT_EQ(exe_unit_output_dir, "/tmp/build/");
  EXPECT_EQ(output_exe_name, "prog.wasm");

  // A bare name leaves the output directory as it was.
  ASSERT_TRUE(dispatch({"-oother.wasm"}));
  EXPECT_EQ(exe_unit_output_dir, "/tmp/build/");
  EXPECT_EQ(output_exe_name, "other.wasm");

  restart();
  EXPECT_FALSE(dispatch({"-o"}));
  EXPECT_TRUE(shown("Illegal parameter: -o"));
}

TEST_F(PathTargetOptions, OutputOptionsReachTheModuleFileNames) {
  ASSERT_TRUE(dispatch({"-o/tmp/exe/hello.wasm", "-FU/tmp/units"}));
  tmodulebase main_module("prog");
  main_module.is_main_module = true;
  main_module.derive_file_names("src/prog.pp", true);
  EXPECT_EQ(main_module.executable_name, "/tmp/exe/hello.wasm");
  // -o and -FU do not get in each other's way: the executable follows the directory in -o, while
  // the unit and object files follow -FU.
  EXPECT_EQ(main_module.unit_file_name, "/tmp/units/prog" + target_info.unit_ext);
  EXPECT_EQ(main_module.object_file_name, "/tmp/units/prog" + target_info.obj_ext);

  // -FE alone: units and the executable go there.
  restart();
  // restart keeps these two globals. Left as they were, the earlier -FU would still direct the
  // unit file and the name hello.wasm would still be used for the executable.
  unit_output_dir.clear();
  output_exe_name.clear();
  ASSERT_TRUE(dispatch({"-FE/tmp/all"}));
  tmodulebase unit("u");
  unit.derive_file_names("src/u.pp", true);
  EXPECT_EQ(unit.unit_file_name, "/tmp/all/u" + target_info.unit_ext);
  main_module.derive_file_names("src/prog.pp", true);
  EXPECT_EQ(main_module.executable_name, "/tmp/all/prog" + target_info.exe_ext);
}

// ---------------------------------------------------------------------------
// -d, -u

TEST_F(PathTargetOptions, DefinesAndUndefines) {
  ASSERT_TRUE(dispatch({"-dFOO", "-dBAR:=1", "-d_x9:=", "-dOS:=$ZEKOS"}));
  EXPECT_TRUE(macro_is_defined("FOO"));
  const tmacro* bar = find_predefined_macro("BAR");
  ASSERT_NE(bar, nullptr);
  // A value given with ":=" makes a compile-time variable as long as macros are off; -Sm below
  // changes that.
  EXPECT_TRUE(bar->is_compile_time_variable);
  EXPECT_EQ(bar->value_text(), "1");
  // Names are stored in upper case, so "_x9" is found as "_X9". An empty text after ":=" still
  // defines the name, with an empty value.
  ASSERT_NE(find_predefined_macro("_X9"), nullptr);
  EXPECT_EQ(find_predefined_macro("_X9")->value_text(), "");
  EXPECT_EQ(find_predefined_macro("OS")->value_text(), "wasip1");

  // After -Sm the value makes a macro.
  ASSERT_TRUE(dispatch({"-Sm", "-dMAC:=a:=b"}));
  const tmacro* mac = find_predefined_macro("MAC");
  ASSERT_NE(mac, nullptr);
  EXPECT_FALSE(mac->is_compile_time_variable);
  EXPECT_TRUE(mac->has_value);
  // The option is split at the first ":=" only: "MAC:=a:=b" gives the name MAC and the value
  // "a:=b".
  EXPECT_EQ(mac->value_text(), "a:=b");

  ASSERT_TRUE(dispatch({"-uFOO"}));
  EXPECT_FALSE(macro_is_defined("FOO"));
}

TEST_F(PathTargetOptions, BadDefineNamesStopOptionReading) {
  const struct {
    const char* option;
    const char* message;
  } cases[] = {
      {"-d", "Argument to \"-d\" is missing"},
      {"-d:=1", "Argument to \"-d\" is missing"},
      {"-d1X", "Malformed parameter: -d1X"},
      {"-dA-B:=1", "Malformed parameter: -dA-B:=1"},
      {"-dA B", "Malformed parameter: -dA B"},
      // A build macro in the name moves the ":=": the name is malformed,
      // never read beyond the replaced text.
      {"-d$ZEKCPU:=", "Malformed parameter: -d$ZEKCPU:="},
      {"-u", "Argument to \"-u\" is missing"},
      {"-u1", "Malformed parameter: -u1"},
      {"-uA.B", "Malformed parameter: -uA.B"},
  };
  for (const auto& c : cases) {
    restart();
    // The second option is valid on its own, so a missing AFTER below shows that the bad name
    // stopped the reading.
    EXPECT_FALSE(dispatch({c.option, "-dAFTER"})) << c.option;
    EXPECT_TRUE(shown(c.message)) << c.option;
    // Bad names have messages of their own; the general message for illegal options must not
    // appear as well.
    EXPECT_FALSE(shown("Illegal parameter")) << c.option;
    EXPECT_FALSE(macro_is_defined("AFTER")) << c.option;
    EXPECT_EQ(counted_errors(), 1) << c.option;
  }
}

// ---------------------------------------------------------------------------
// -D

TEST_F(PathTargetOptions, DefinitionFileVersions) {
  const struct {
    const char* option;
    uint16_t major;
    uint16_t minor;
    bool warning;
  } cases[] = {{"-Dv2.5", 2, 5, false},      {"-Dv7", 7, 0, false},
               {"-Dv65535.0", 65535, 0, false}, {"-Dv2.x", 1, 0, true},
               {"-Dvx.2", 1, 2, true},       {"-Dv", 1, 0, true},
               {"-Dv65536", 1, 0, true},     {"-Dv1.2.3", 1, 0, true},
               {"-Dv-1", 1, 0, true}};
  for (const auto& c : cases) {
    restart();
    // 9.9 is not expected by any case, so a version that was never written cannot be mistaken for
    // the fallback 1.0.
    dll_major_version = 9;
    dll_minor_version = 9;
    // Switched off in every round, so that the last check shows each form turning it on, the
    // malformed ones included.
    startup_settings.global_switch_set.exclude(cs_link_deffile);
    ASSERT_TRUE(dispatch({c.option})) << c.option;
    // The two halves fail differently. In "x.2" only the major number falls back, giving 1.2,
    // whereas "2.x" loses both and gives 1.0. 65535 is the largest value accepted; 65536 gives
    // 1.0.
    EXPECT_EQ(dll_major_version, c.major) << c.option;
    EXPECT_EQ(dll_minor_version, c.minor) << c.option;
    // substr(3) removes "-Dv". The text is kept as written even when the numbers could not be
    // read.
    EXPECT_EQ(dll_version_text, std::string(c.option).substr(3)) << c.option;
    EXPECT_EQ(shown("Wrong format for VERSION directive \"" + std::string(c.option).substr(3) +
                    "\""),
              c.warning)
        << c.option;
    EXPECT_TRUE(global_on(cs_link_deffile)) << c.option;
  }
}

TEST_F(PathTargetOptions, DefinitionFileLetters) {
  ASSERT_TRUE(dispatch({"-D"}));
  EXPECT_TRUE(global_on(cs_link_deffile));
  ASSERT_TRUE(dispatch({"-D-"}));
  EXPECT_FALSE(global_on(cs_link_deffile));

  // Date and time are taken as plain text without a check. Neither letter turns on
  // cs_link_deffile, which the preceding -D- switched off.
  ASSERT_TRUE(dispatch({"-DDnot a date", "-DT25:99"}));
  EXPECT_EQ(date_text, "not a date");
  EXPECT_EQ(time_text, "25:99");
  EXPECT_FALSE(global_on(cs_link_deffile));

  ASSERT_TRUE(dispatch({"-Dw"}));
  EXPECT_TRUE(window_api_flag);
  EXPECT_TRUE(global_on(cs_link_deffile));
  // The minus is handled first and clears the window flag; then "d" takes the rest, "My program",
  // as the description, and the definition file switch ends up on.
  ASSERT_TRUE(dispatch({"-D-dMy program"}));
  EXPECT_FALSE(window_api_flag);
  EXPECT_TRUE(global_on(cs_link_deffile));
  EXPECT_EQ(description_text, "My program");

  restart();
  EXPECT_FALSE(dispatch({"-Dx"}));
  EXPECT_TRUE(shown("Illegal parameter: -Dx"));
}

// ---------------------------------------------------------------------------
// -T, -t

TEST_F(PathTargetOptions, SecondTargetKeepsTheFirstAndWarnsInTheSecondPassOnly) {
  current_option->first_pass = true;
  // The first -T wins, and the first pass passes over the second one silently.
  ASSERT_TRUE(dispatch({"-Twasip2", "-TWasip1"}));
  EXPECT_EQ(target_info.system, system_wasm32_wasip2);
  EXPECT_FALSE(shown("Target is already set"));
  EXPECT_TRUE(macro_is_defined("WASIP2"));
  EXPECT_FALSE(macro_is_defined("WASIP1"));

  current_option->first_pass = false;
  ASSERT_TRUE(dispatch({"-Twasip2", "-TWASIP2", "-Twasip1", "-Tlinux"}));
  EXPECT_EQ(target_info.system, system_wasm32_wasip2);
  // Naming the current target again is accepted in any letter case, so the two warnings come from
  // -Twasip1 and -Tlinux. With a target already set, even the unknown name linux only warns.
  EXPECT_EQ(count_shown("Target is already set to: Wasip2"), 2);

  restart();
  // With a new option object no target counts as set, so the same -Tlinux is now illegal and stops
  // the reading.
  EXPECT_FALSE(dispatch({"-Tlinux"}));
  EXPECT_TRUE(shown("Illegal parameter: -Tlinux"));
}

TEST_F(PathTargetOptions, Subtarget) {
  current_option->first_pass = true;
  ASSERT_TRUE(dispatch({"-tsmall", "-tbig", "-t"}));
  EXPECT_EQ(current_option->subtarget, "SMALL");
  EXPECT_FALSE(shown("Subtarget"));
  EXPECT_EQ(counted_errors(), 0);

  current_option->first_pass = false;
  // -tSmall matches the subtarget from the first pass and stays silent, -tbig warns, and the bare
  // -t reports a missing argument. None of them stops the reading, as the define at the end shows.
  ASSERT_TRUE(dispatch({"-tSmall", "-tbig", "-t", "-dREAD_ON"}));
  EXPECT_EQ(current_option->subtarget, "SMALL");
  EXPECT_EQ(count_shown("Subtarget is already set to: SMALL"), 1);
  EXPECT_EQ(count_shown("Argument to \"-t\" is missing"), 1);
  EXPECT_TRUE(macro_is_defined("READ_ON"));
}

// ---------------------------------------------------------------------------
// -X

TEST_F(PathTargetOptions, LinkTypeSelection) {
  ASSERT_TRUE(dispatch({"-XX"}));
  EXPECT_TRUE(current_option->link_type_chosen);
  EXPECT_TRUE(global_on(cs_link_smart));
  EXPECT_TRUE(macro_is_defined("ZEK_LINK_SMART"));

  ASSERT_TRUE(dispatch({"-XD"}));
  EXPECT_TRUE(global_on(cs_link_shared));
  EXPECT_FALSE(global_on(cs_link_smart));
  EXPECT_TRUE(macro_is_defined("ZEK_LINK_DYNAMIC"));
  EXPECT_FALSE(macro_is_defined("ZEK_LINK_SMART"));

  // Set by hand so that the checks after -X- show these switches being cleared and not merely
  // never set.
  startup_settings.global_switch_set.include(cs_link_strip);
  startup_settings.global_switch_set.include(cs_link_map);
  startup_settings.global_switch_set.include(cs_link_staticflag);
  ASSERT_TRUE(dispatch({"-X-"}));
  EXPECT_TRUE(global_on(cs_link_static));
  EXPECT_FALSE(global_on(cs_link_shared));
  EXPECT_FALSE(global_on(cs_link_strip));
  EXPECT_FALSE(global_on(cs_link_map));
  EXPECT_FALSE(global_on(cs_link_staticflag));
  EXPECT_TRUE(macro_is_defined("ZEK_LINK_STATIC"));
  EXPECT_FALSE(macro_is_defined("ZEK_LINK_DYNAMIC"));

  // -X- does not count as a choice.
  restart();
  // link_type_chosen lives in the option object, so it takes the new one from restart to see that
  // -X- leaves it false.
  ASSERT_TRUE(dispatch({"-X-"}));
  EXPECT_FALSE(current_option->link_type_chosen);
  ASSERT_TRUE(dispatch({"-XS"}));
  EXPECT_TRUE(current_option->link_type_chosen);
}

TEST_F(PathTargetOptions, LinkSwitchLetters) {
  ASSERT_TRUE(dispatch({"-Xasmgvnt", "-Xcdf"}));
  for (tglobalswitch s : {cs_large, cs_link_strip, cs_link_map, cs_link_separate_dbg_file,
                          cs_link_opt_vtable, cs_link_native, cs_link_staticflag, cs_link_pthread})
    EXPECT_TRUE(global_on(s)) << static_cast<int>(s);
  EXPECT_TRUE(link_shared_flag);
  EXPECT_TRUE(no_default_library_path);
  // In a group of letters a minus belongs to the letter directly before it, so one option can
  // switch several off.
  ASSERT_TRUE(dispatch({"-Xa-s-m-g-v-n-p"}));
  for (tglobalswitch s : {cs_large, cs_link_strip, cs_link_map, cs_link_separate_dbg_file,
                          cs_link_opt_vtable, cs_link_native})
    EXPECT_FALSE(global_on(s)) << static_cast<int>(s);

  // The linker kind.
  ASSERT_TRUE(dispatch({"-Xe-"}));
  EXPECT_FALSE(global_on(cs_link_extern));
  EXPECT_TRUE(current_option->internal_linker_chosen);
  // internal_linker_chosen was set by -Xe- and would stay set, so -Xi- is tested on a new object.
  restart();
  ASSERT_TRUE(dispatch({"-Xi-"}));
  EXPECT_TRUE(global_on(cs_link_extern));
  EXPECT_FALSE(current_option->internal_linker_chosen);
  ASSERT_TRUE(dispatch({"-Xi"}));
  EXPECT_FALSE(global_on(cs_link_extern));
  EXPECT_TRUE(current_option->internal_linker_chosen);

  restart();
  // Switched off first, so that the check below shows -XLL turning on the external linker itself.
  startup_settings.global_switch_set.exclude(cs_link_extern);
  ASSERT_TRUE(dispatch({"-XLL"}));
  EXPECT_TRUE(global_on(cs_link_lld));
  EXPECT_TRUE(global_on(cs_link_extern));
  EXPECT_TRUE(current_option->linker_kind_chosen);
  // The text after the minus is ignored. The minus withdraws only the choice of lld; linking stays
  // external.
  ASSERT_TRUE(dispatch({"-XLL-whatever follows"}));
  EXPECT_FALSE(global_on(cs_link_lld));
  EXPECT_TRUE(global_on(cs_link_extern));

  ASSERT_TRUE(dispatch({"-XV"}));
  EXPECT_TRUE(global_on(cs_link_vlink));
  ASSERT_TRUE(dispatch({"-XV-"}));
  EXPECT_FALSE(global_on(cs_link_vlink));
  EXPECT_TRUE(global_on(cs_link_extern));

  ASSERT_TRUE(dispatch({"-XLD"}));
  EXPECT_TRUE(global_on(cs_link_no_default_lib_order));
}

TEST_F(PathTargetOptions, LinkValueLetters) {
  ::setenv("ZEK_PATHOPTS_PREFIX", "wasm32-", 1);
  // "$NAME$" takes a variable from the environment and "$ZEKOS" is a build macro. Both are
  // replaced while the option is read, so the variable can be unset before the values are checked.
  ASSERT_TRUE(dispatch({"-XMstart_here", "-XP$ZEK_PATHOPTS_PREFIX$", "-XR/sysroot/$ZEKOS",
                        "-XlS-14", "-XLAc=wasic", "-XLOc=20", "-XLOm=5"}));
  ::unsetenv("ZEK_PATHOPTS_PREFIX");
  EXPECT_EQ(main_routine_name, "start_here");
  EXPECT_EQ(binutils_prefix, "wasm32-");
  EXPECT_EQ(sysroot, "/sysroot/wasip1");
  EXPECT_EQ(llvm_utilities_suffix, "-14");
  EXPECT_EQ(lib_subst_map->value_of("c"), "wasic");
  ASSERT_EQ(lib_order_map->count(), 2);
  EXPECT_EQ(lib_order_map->entry_at(0).key, "c");
  EXPECT_EQ(lib_order_map->entry_at(0).weight, 20);
  EXPECT_EQ(lib_order_map->entry_at(1).weight, 5);

  // -Xr drops its rest; -Xu goes on with the letters after it.
  ASSERT_TRUE(dispatch({"-Xr/usr/lib", "-Xus"}));
  EXPECT_TRUE(shown("Option \"-Xr\" is ignored for the current target platform."));
  EXPECT_TRUE(shown("Option \"-Xu\" is ignored for the current target platform."));
  EXPECT_TRUE(global_on(cs_link_strip));
}

TEST_F(PathTargetOptions, FirstPassLinkOptionsWarnOnce) {
  current_option->first_pass = true;
  ASSERT_TRUE(dispatch({"-Xr", "-Xu", "-xexe"}));
  EXPECT_FALSE(shown("ignored"));
  current_option->first_pass = false;
  ASSERT_TRUE(dispatch({"-Xr", "-Xu", "-xexe"}));
  // One message each for -Xr and -Xu; -x has a text of its own, counted on the next line.
  EXPECT_EQ(count_shown("is ignored for the current target platform."), 2);
  EXPECT_EQ(count_shown("Ignoring compiler executable suffix exe."), 1);
}

TEST_F(PathTargetOptions, IllegalTargetAndLinkOptions) {
  for (const char* option :
       {"-Tlinux", "-T", "-Wm", "-WA", "-X9", "-Xq", "-Xl", "-Xlx", "-XL", "-XLQ", "-XLA",
        "-XLAnokey", "-XLOa=b", "-XLOa", "-Xp/usr/lib", "-k", "-n1", "-E-x", "-Ex", "-E+-",
        "-s-x", "-sq", "-shx", "-s+q"}) {
    // Among these forms, -XLAnokey has no "=", -XLOa=b has a weight that is not a number, and -E+-
    // and -s+q carry text after a form that is complete without it.
    restart();
    EXPECT_FALSE(dispatch({option})) << option;
    EXPECT_TRUE(shown(std::string("Illegal parameter: ") + option)) << option;
    EXPECT_EQ(current_option, nullptr) << option;
  }
}

// ---------------------------------------------------------------------------
// -s, -E, -k, -n, -P, -W

TEST_F(PathTargetOptions, ScriptsInsteadOfTools) {
  const struct {
    const char* option;
    std::vector<tglobalswitch> on;
    std::vector<tglobalswitch> off;
  } cases[] = {
      {"-s", {cs_asm_extern, cs_link_nolink, cs_link_extern}, {}},
      {"-s+", {cs_asm_extern, cs_link_nolink, cs_link_extern}, {}},
      {"-sh",
       {cs_asm_extern, cs_link_nolink, cs_link_extern},
       {cs_link_on_target, cs_assemble_on_target}},
      {"-st",
       {cs_asm_extern, cs_link_nolink, cs_link_extern, cs_link_on_target, cs_assemble_on_target},
       {}},
      {"-sT", {cs_link_nolink, cs_link_extern, cs_link_on_target}, {cs_asm_extern}},
      {"-sr", {cs_asm_extern, cs_link_nolink, cs_no_regalloc, cs_asm_leave}, {}},
      {"-s-", {}, {cs_asm_extern, cs_link_nolink, cs_link_extern}},
  };
  for (const auto& c : cases) {
    restart();
    // Each case starts from the built-in settings, since restart would keep the switches turned on
    // by the case before.
    startup_settings = builtin_settings;
    // -sh is expected to clear the two on-target switches, so they must be on beforehand or the
    // check would hold anyway. Comparing with a std::string compares the characters; two plain
    // char pointers would compare addresses.
    if (c.option == std::string("-sh"))
      for (tglobalswitch s : {cs_link_on_target, cs_assemble_on_target})
        startup_settings.global_switch_set.include(s);
    if (c.option == std::string("-s-"))
      for (tglobalswitch s : {cs_asm_extern, cs_link_nolink, cs_link_extern})
        startup_settings.global_switch_set.include(s);
    ASSERT_TRUE(dispatch({c.option})) << c.option;
    for (tglobalswitch s : c.on) EXPECT_TRUE(global_on(s)) << c.option << " " << int(s);
    for (tglobalswitch s : c.off) EXPECT_FALSE(global_on(s)) << c.option << " " << int(s);
  }
}

TEST_F(PathTargetOptions, LinkerTextsAndSmallOptions) {
  ASSERT_TRUE(dispatch({"-k-s", "-k-L", "-E"}));
  // Each -k appends its text with a space in front, so the result also starts with one.
  EXPECT_EQ(linker_options, " -s -L");
  EXPECT_TRUE(global_on(cs_link_nolink));
  ASSERT_TRUE(dispatch({"-E-"}));
  EXPECT_FALSE(global_on(cs_link_nolink));
  ASSERT_TRUE(dispatch({"-E+"}));
  EXPECT_TRUE(global_on(cs_link_nolink));

  // -W, -V1.2 and -mfoo have no checks of their own below; the test only requires that they do not
  // stop the reading.
  ASSERT_TRUE(dispatch({"-n", "-Pwasm32", "-W", "-V1.2", "-mfoo"}));
  EXPECT_TRUE(no_default_config);
  EXPECT_EQ(current_option->target_cpu_text, "wasm32");
}

TEST_F(PathTargetOptions, SelectLinkTypeKeepsExactlyOne) {
  // The sequence enters and leaves each of the three types, with lt_smart coming back at the end,
  // so a switch or symbol left over from the previous type would raise a count to 2.
  for (tlinktype type : {lt_smart, lt_dynamic, lt_static, lt_smart}) {
    select_link_type(type);
    int switches_on = 0;
    for (tglobalswitch s : {cs_link_static, cs_link_smart, cs_link_shared})
      if (global_on(s)) ++switches_on;
    int symbols_defined = 0;
    for (const char* symbol : {"ZEK_LINK_STATIC", "ZEK_LINK_SMART", "ZEK_LINK_DYNAMIC"})
      if (macro_is_defined(symbol)) ++symbols_defined;
    EXPECT_EQ(switches_on, 1);
    EXPECT_EQ(symbols_defined, 1);
  }
  EXPECT_TRUE(global_on(cs_link_smart));
}

}  // namespace
