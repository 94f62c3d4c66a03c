// Help and information output: the layout of help lines, the screen rows
// they take, the help pages, the -i page, its lists and its XML file, the
// quick values, and that every option the help names is one the option
// reader accepts.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "driver/options_help.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The driver's start-up state before options are read, with an option
// object as in the second pass; every message but the debug ones (which
// report each option) is shown and captured.
class HelpOutput : public ::testing::Test {
protected:
  void SetUp() override {
    init_systems();
    init_target_registrations();
    default_target(system_wasm32_wasip1);
    init_file_utils();
    set_global_defaults();
    setup_messages();
    compile_status.verbosity_mask = vl_all & ~vl_debug;
    clear_predefined_macros();
    active_settings = startup_settings;
    // What setting up reported is not the test's.
    recorder.clear();
    current_option = option_class->create(ctor_option_create{});
  }
  void TearDown() override {
    delete current_option;
    current_option = nullptr;
    release_globals();
    done_file_utils();
    release_messages();
  }

  // Dispatches one option; false when option reading stopped.
  static bool dispatch(const std::string& option) {
    try {
      interpret_option(option, true);
    } catch (const ECompilerAbortSilent&) {
      return false;
    } catch (const ECompilerAbort&) {
      return false;
    }
    return true;
  }

  // Dispatches an option that writes and stops; its output lines.
  std::vector<std::string> output_of(const std::string& option) {
    recorder.clear();
    EXPECT_FALSE(dispatch(option)) << option;
    return recorder.lines();
  }

  // Whether a line given to the comment hook holds the text.
  bool help_shown(const std::string& text) const {
    for (const std::string& line : recorder.lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Every line given to the comment hook.
  tmessagerecorder recorder;
  // -t names a subtarget for the rest of the process.
  tsavedglobal<std::string> saved_subtarget_{subtarget_name};
};

// ---------------------------------------------------------------------------
// One help line

TEST_F(HelpOutput, HelpLinesAreSelectedByTheirFirstTwoCharacters) {
  const struct {
    const char* line;
    bool driver_lines;
    bool shown;
  } cases[] = {
      {"**1a_x", false, true},  {"*L1a_x", false, true}, {"*g1a_x", false, true},
      {"W*1a_x", false, true},  {"F*1a_x", false, false}, {"F*1a_x", true, true},
      {"1*1a_x", false, false}, {"A*1a_x", false, false}, {"*O1a_x", false, false},
      {"*", false, false},      {"", false, false},
  };
  for (const auto& c : cases) {
    std::string output;
    int32_t level = -1;
    EXPECT_EQ(format_help_line(c.line, c.driver_lines, output, level), c.shown) << c.line;
  }
}

TEST_F(HelpOutput, HelpLinesAreIndentedAndTheOptionFilledToItsColumn) {
  const struct {
    const char* line;
    int32_t level;
    const char* output;
  } cases[] = {
      {"**0*_Put + after a switch", 0, " Put + after a switch"},
      {"**1a_Keep the file", 1, "  -a     Keep the file"},
      {"**2Cr_Range checking", 2, "      -Cr        Range checking"},
      {"**3CPPACKSET=<y>_<y> sets", 3, "         -CPPACKSET=<y> <y> sets"},
      // Exactly as wide as the column: one blank after it.
      {"**2Adefault_x", 2, "      -Adefault  x"},
      {"**2Abinaryen_x", 2, "      -Abinaryen x"},
      // "@" options and the single blank keep their text; "*" is no option.
      {"**1@<x>_Read options", 1, "  @<x>   Read options"},
      {"**1 _!<x> reads", 1, "         !<x> reads"},
      {"**2*_e : Show errors", 2, "      e : Show errors"},
      {"**3*_w : Warnings", 3, "         w : Warnings"},
      // The description may hold further "_".
      {"**1a_one_two", 1, "  -a     one_two"},
      // A line without "_" has no description.
      {"**1B", 1, "  -B     "},
  };
  for (const auto& c : cases) {
    std::string output;
    int32_t level = -1;
    ASSERT_TRUE(format_help_line(c.line, false, output, level)) << c.line;
    EXPECT_EQ(output, c.output) << c.line;
    EXPECT_EQ(level, c.level) << c.line;
  }
  // The option text is at most 32 characters, the line at most 255.
  std::string output;
  int32_t level = 0;
  ASSERT_TRUE(format_help_line("**1" + std::string(40, 'o') + "_d", false, output, level));
  EXPECT_EQ(output, "  -" + std::string(32, 'o') + " d");
  ASSERT_TRUE(format_help_line("**0*_" + std::string(300, 'd'), false, output, level));
  EXPECT_EQ(output.size(), 255u);
}

TEST_F(HelpOutput, ALevelDigitOutOfRangeIsAnInternalError) {
  std::string output;
  int32_t level = 0;
  EXPECT_THROW(format_help_line("**4a_x", false, output, level), ECompilerAbort);
  EXPECT_TRUE(help_shown("2013112906"));
  // A line of another system is skipped before its level is looked at.
  EXPECT_FALSE(format_help_line("*O9a_x", false, output, level));
}

TEST(HelpLineRows, EveryEightyCharactersStartANewRow) {
  const struct {
    std::size_t length;
    int32_t rows;
  } cases[] = {{0, 1}, {1, 1}, {79, 1}, {80, 2}, {159, 2}, {160, 3}, {200, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(help_line_rows(std::string(c.length, 'x')), c.rows) << c.length;
}

// ---------------------------------------------------------------------------
// The help pages

TEST_F(HelpOutput, HelpWithoutWaitingWritesEverySelectedLine) {
  program_argument0 = "/usr/bin/zek";
  const std::vector<std::string> lines = output_of("-h");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Velmar Compiler version 3.3.1 [2026/10/15] for wasm32");
  EXPECT_NE(lines[2].find("/usr/bin/zek [options] <inputfile> [options]"), std::string::npos);
  EXPECT_FALSE(help_shown("*** press enter ***"));

  // Each selected line of the help text appears once, in order; a level-0
  // line after deeper ones has an empty line before it.
  std::vector<std::string> expected;
  int32_t previous = 0;
  for (const std::string& line : text_lines(message_text(msg_option_help_pages))) {
    std::string output;
    int32_t level = 0;
    if (!format_help_line(line, false, output, level)) continue;
    if (level == 0 && previous != 0) expected.emplace_back();
    expected.push_back(output);
    previous = level;
  }
  ASSERT_GT(expected.size(), 200u);
  const std::vector<std::string> written(lines.begin() + 3, lines.end());
  EXPECT_EQ(written, expected);
  // Lines for compiler drivers only with -?F or -hF.
  EXPECT_FALSE(help_shown("-?F<x>"));
}

TEST_F(HelpOutput, TheDriverFormShowsTheDriverLinesAndName) {
  const std::vector<std::string> lines = output_of("-hFmydriver");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "mydriver [options] <inputfile> [options]");
  EXPECT_TRUE(help_shown("-?F<x>"));
}

TEST_F(HelpOutput, TheLogoIsWrittenOncePerRun) {
  write_logo();
  write_logo();
  EXPECT_EQ(recorder.size(), 2u);
  EXPECT_EQ(recorder.lines()[0], "Velmar Compiler version 3.3.1 [2026/10/15] for wasm32");
  // -l sets the flag, -l- clears it, anything else is illegal.
  EXPECT_TRUE(dispatch("-l"));
  EXPECT_TRUE(current_option->show_logo);
  EXPECT_TRUE(dispatch("-l-"));
  EXPECT_FALSE(current_option->show_logo);
  EXPECT_FALSE(dispatch("-lx"));
  EXPECT_TRUE(help_shown("Illegal parameter: -lx"));
}

// Every option the help names is accepted by the option reader.  Options
// with a placeholder are tried with the sample value of this table; a
// group heading maps to nothing.  A new help line with a placeholder must
// be added here.
TEST_F(HelpOutput, EveryOptionOfTheHelpIsAccepted) {
  const std::map<std::string, std::string> samples = {
      {"ao<x>", "-ao--x"}, {"A<x>", ""}, {"Allvm-mc-<n>", "-Allvm-mc-15"},
      {"C<x>", ""}, {"Ca<x>", "-Cadefault"}, {"Cc<x>", "-Cccdecl"},
      {"Cf<x>", "-Cfstandard"}, {"CF<x>", "-CF64"}, {"Ch<n>[,m]", "-Ch2048,4096"},
      {"Cp<x>", "-Cpwasm32"}, {"CP<x>=<y>", ""}, {"CPPACKSET=<y>", "-CPPACKSET=8"},
      {"CPPACKENUM=<y>", "-CPPACKENUM=NORMAL"}, {"CPPACKRECORD=<y>", "-CPPACKRECORD=16"},
      {"Cs<n>", "-Cs2048"}, {"CT<x>", ""}, {"CT<x>-", "-CTwasmthreads-"},
      {"CV<x>", "-CVlocal-exec"}, {"d<x>", "-dFOO"}, {"d<x>:=<y>", "-dBAR:=1"},
      {"Dd<x>", "-Ddtext"}, {"DD<x>", "-DD2026/01/02"}, {"DT<x>", "-DT12:00"},
      {"Dv<x>", "-Dv2.5"}, {"e<x>", "-e/tmp/"}, {"F<x>", ""},
      {"Fa<x>[,y]", "-Faunita,unitb"}, {"Fc<x>", "-Fcutf8"}, {"FC<x>", "-FCrc"},
      {"FD<x>", "-FD/tmp"}, {"Fe<x>", ""},  // redirects the messages to a file
      {"FE<x>", "-FE/tmp"}, {"Fi<x>", "-Fi/tmp"}, {"Fl<x>", "-Fl/tmp"},
      {"FL<x>", "-FL/lib/ld.so"}, {"Fm<x>", ""},  // needs a mapping table file
      {"FM<x>", "-FM/tmp"}, {"FN<x>", "-FNSystem"}, {"Fo<x>", "-Fo/tmp"},
      {"Fp<x>", "-Fp/tmp"}, {"FP<x>", "-FPpkg"}, {"Fr<x>", ""},  // replaces the catalogue
      {"FR<x>", "-FRld"}, {"Fu<x>", "-Fu/tmp"}, {"FU<x>", "-FU/tmp"},
      {"Fw<x>", "-Fwfeedback.wpo"}, {"FW<x>", "-FWfeedback.wpo"}, {"go<x>", ""},
      {"ix<x>", ""}, {"I<x>", "-I/tmp"}, {"k<x>", "-k-s"}, {"m<x>", "-mfoo"},
      {"M<x>", ""}, {"M<x>[+|-]", "-Mnestedcomments-"}, {"o<x>", "-oprogram"},
      {"O<x>", ""}, {"Oa<x>=<y>", ""}, {"OaPROC=<y>", "-OaPROC=8"},
      {"OaLOOP=<y>", "-OaLOOP=8"}, {"OaJUMP=<y>", "-OaJUMP=8"},
      {"OaCONSTMIN=<y>", "-OaCONSTMIN=4"}, {"OaCONSTMAX=<y>", "-OaCONSTMAX=8"},
      {"OaVARMIN=<y>", "-OaVARMIN=4"}, {"OaVARMAX=<y>", "-OaVARMAX=8"},
      {"OaLOCALMIN=<y>", "-OaLOCALMIN=4"}, {"OaLOCALMAX=<y>", "-OaLOCALMAX=8"},
      {"OaRECORDMIN=<y>", "-OaRECORDMIN=4"}, {"OaRECORDMAX=<y>", "-OaRECORDMAX=8"},
      {"Oo[NO]<x>", "-OoNOPEEPHOLE"}, {"Op<x>", "-Opwasm32"}, {"OW<x>", "-OWall"},
      {"Ow<x>", "-Owdevirtcalls"}, {"P<x>", "-Pwasm32"}, {"R<x>", ""}, {"S<x>", ""},
      {"Se<x>", "-Se10w"}, {"Sf<x>", "-SfHEAP"}, {"SI<x>", ""}, {"t<x>", "-tsub"},
      {"T<x>", ""}, {"u<x>", "-uFOO"}, {"V<x>", "-V3.3"}, {"v<x>", "-vewn"},
      {"XlS<x>", "-XlS-15"}, {"XLA<x>=<y>", "-XLAc=zc"}, {"XLO<x>=<w>", "-XLOc=10"},
      {"XM<x>", "-XMmain"}, {"XP<x>", "-XPwasm32-"}, {"XR<x>", "-XR/tmp"},
      {"Xr<x>", "-Xr/tmp"}, {"x<x>", "-x-3.3"}, {"?F<x>", ""}, {"hF<x>", ""},
  };
  const std::string saved_exe_path = compiler_exe_path;  // -e changes it
  int32_t tried = 0;
  for (const std::string& line : text_lines(message_text(msg_option_help_pages))) {
    const std::size_t underscore = line.find('_', 3);
    ASSERT_NE(underscore, std::string::npos) << line;
    const std::string option = line.substr(3, underscore - 3);
    if (option == "*" || option == " " || option[0] == '@') continue;
    // Help and information write their output and stop.
    if (option == "?" || option == "h" || option[0] == 'i') continue;
    std::string text = "-" + option;
    if (option.find_first_of("<[") != std::string::npos) {
      const auto sample = samples.find(option);
      ASSERT_NE(sample, samples.end()) << "no sample value for the help option -" << option;
      if (sample->second.empty()) continue;
      text = sample->second;
    }
    recorder.clear();
    dispatch(text);
    EXPECT_FALSE(help_shown("Illegal parameter")) << text;
    if (current_option == nullptr) current_option = option_class->create(ctor_option_create{});
    ++tried;
  }
  compiler_exe_path = saved_exe_path;
  EXPECT_GT(tried, 150);
}

// ---------------------------------------------------------------------------
// Information

TEST_F(HelpOutput, InformationListsOneItemPerLine) {
  EXPECT_EQ(output_of("-it"),
            (std::vector<std::string>{"Embedded", "Wasip1", "Wasip1threads", "Wasip2"}));
  current_option = option_class->create(ctor_option_create{});
  EXPECT_EQ(output_of("-iab"), (std::vector<std::string>{"DEFAULT", "", "ZEK"}));
  current_option = option_class->create(ctor_option_create{});
  EXPECT_EQ(output_of("-ifc"), (std::vector<std::string>{"NONE", "STANDARD", "", "WASM32"}));
  current_option = option_class->create(ctor_option_create{});
  const std::vector<std::string> optimizations = output_of("-io");
  EXPECT_EQ(optimizations.size(), 10u);
  EXPECT_EQ(optimizations.front(), "PEEPHOLE");
  EXPECT_EQ(optimizations.back(), "FORLOOP");
  current_option = option_class->create(ctor_option_create{});
  // No controller types: the list is empty.
  EXPECT_EQ(output_of("-iui"), (std::vector<std::string>{"", "STANDARD"}));
}

TEST_F(HelpOutput, AnUnknownInformationLetterIsIllegal) {
  for (const char* option : {"-iaz", "-iax", "-ix", "-iSX", "-iT", "-iVq", "-iZ"}) {
    recorder.clear();
    if (current_option == nullptr) current_option = option_class->create(ctor_option_create{});
    const bool list = option[2] >= 'a' && option[2] <= 'z';
    if (list) {
      EXPECT_FALSE(dispatch(option)) << option;
    } else {
      // Quick letters are collected and checked when they are written.
      ASSERT_TRUE(dispatch(option)) << option;
      EXPECT_THROW(write_quick_information(), ECompilerAbortSilent) << option;
    }
    EXPECT_TRUE(help_shown(std::string("Illegal parameter: ") + option)) << option;
    // Nothing of a list is written before the error.
    EXPECT_FALSE(help_shown("DEFAULT")) << option;
  }
}

TEST_F(HelpOutput, TheInformationPageFillsInItsLists) {
  const std::vector<std::string> lines = output_of("-i");
  const auto has_line = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has_line("  Embedded: Embedded {*}"));
  EXPECT_TRUE(has_line("  Wasip1: The WebAssembly System Interface Preview 1 (WASI 0.1)"));
  EXPECT_TRUE(has_line("  Wasip2: The WebAssembly System Interface Preview 2 (WASI 0.2) {*}"));
  EXPECT_TRUE(has_line("  NONE,STANDARD"));
  EXPECT_TRUE(has_line("  STANDARD"));
  EXPECT_TRUE(has_line("  ZEK"));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('$'), std::string::npos) << line;
    EXPECT_EQ(line.find("microcontroller"), std::string::npos) << line;
  }
  // The packed mode switches: every name once, lines kept short, each but
  // the last ending in ",".
  const auto first = std::find(lines.begin(), lines.end(), "Supported mode switches:");
  ASSERT_NE(first, lines.end());
  std::string joined;
  for (auto it = first + 1; it != lines.end() && it->rfind("  ", 0) == 0; ++it) {
    EXPECT_LE(it->size(), 2u + 61u) << *it;
    joined += it->substr(2);
  }
  std::string expected;
  for (const char* name : mode_switch_names) {
    if (name[0] == '\0') continue;
    if (!expected.empty()) expected += ',';
    expected += name;
  }
  EXPECT_EQ(joined, expected);
}

TEST_F(HelpOutput, TheXmlFileListsEverythingAndNothingGoesToTheOutput) {
  char pattern[] = "/tmp/zek-help-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir(pattern);
  const fs::path file = dir / "info.xml";
  EXPECT_TRUE(output_of("-ix" + file.string()).empty());
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  EXPECT_EQ(lines[1], "<zekoutput>");
  EXPECT_EQ(lines[2], "  <info>");
  EXPECT_EQ(lines[3], "    <ostargets>");
  EXPECT_EQ(lines[4], "      <ostarget shortname=\"Embedded\" name=\"Embedded\" experimental=\"1\"/>");
  EXPECT_EQ(lines.back(), "</zekoutput>");
  int32_t optimizations = 0;
  for (const std::string& line : lines) {
    if (line.find("<optimization ") != std::string::npos) ++optimizations;
    if (line.find("<asmmode ") != std::string::npos) {
      EXPECT_EQ(line, "        <asmmode name=\"STANDARD\"/>");
    }
  }
  EXPECT_EQ(optimizations, cs_opt_count);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "    <codegeneratorbackend>ZEK</codegeneratorbackend>"),
            lines.end());
  fs::remove_all(dir);
}

TEST_F(HelpOutput, AnXmlFileThatCannotBeCreatedIsAnInputOutputError) {
  try {
    interpret_option("-ix/nonexistent-directory-of-zek/info.xml", true);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-directory-of-zek/info.xml"),
              std::string::npos);
  }
  EXPECT_FALSE(fs::exists("/nonexistent-directory-of-zek/info.xml"));
}

TEST_F(HelpOutput, QuickValues) {
  const struct {
    const char* letters;
    const char* output;  // nullptr: nothing is written and reading goes on
  } cases[] = {
      {"V", "3.3.1\n"},         {"VD", "3.3.1 2026/10/15\n"}, {"W", "3.3.1\n"},
      {"D", "2026/10/15\n"},    {"TO", "wasip1\n"},            {"TP", "wasm32\n"},
      {"SP", "x86_64\n"},       {"V_TO", "3.3.1 wasip1\n"},     {"TT", "\n"},
      {"_", nullptr},
  };
  for (const auto& c : cases) {
    if (current_option == nullptr) current_option = option_class->create(ctor_option_create{});
    current_option->quick_info = c.letters;
    testing::internal::CaptureStdout();
    bool stopped = false;
    try {
      write_quick_information();
    } catch (const ECompilerAbortSilent&) {
      stopped = true;
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopped, c.output != nullptr) << c.letters;
    EXPECT_EQ(output, c.output ? c.output : "") << c.letters;
  }
  // The host's name in lower case (the option record of the last case,
  // which did not stop, is used again).
  if (current_option == nullptr) current_option = option_class->create(ctor_option_create{});
  current_option->quick_info = "SO";
  testing::internal::CaptureStdout();
  EXPECT_THROW(write_quick_information(), ECompilerAbortSilent);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lower_string(source_info.short_name) + "\n");
}

TEST_F(HelpOutput, QuickLettersAreCollectedAndListLettersWrittenAtOnce) {
  EXPECT_TRUE(dispatch("-iV"));
  EXPECT_TRUE(dispatch("-iTO"));
  EXPECT_EQ(current_option->quick_info, "VTO");
  EXPECT_FALSE(dispatch("-it"));
}

}  // namespace
