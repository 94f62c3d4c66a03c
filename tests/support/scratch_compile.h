#ifndef ZEK_TESTS_SUPPORT_SCRATCH_COMPILE_H
#define ZEK_TESTS_SUPPORT_SCRATCH_COMPILE_H

// What the in-process compile harnesses share: a scratch folder of the
// test, the compile of one source text in it against the runtime library
// the build compiled, and the messages of that compile.  A harness
// derives from it and installs its target's classes around run_source().

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/globals.h"
#include "codegen/hlcgobj.h"
#include "driver/compiler.h"
#include "driver/systems.h"
#include "tests/support/message_recorder.h"
#include "tests/support/runtime_library.h"

namespace {

class tscratchcompile {
public:
  // `prefix` starts the folder's name.
  explicit tscratchcompile(const std::string& prefix)
      : saved_code_generators_(create_code_generators_hook) {
    // The units start once per process, as the compiler's main program
    // starts them.  They install the target's code generators, which stay
    // only as long as this harness: the tests after it in the same process
    // that compile routine bodies without a target keep their checked
    // trees.
    static const tcreatecodegeneratorshook installed = [] {
      init_units();
      return create_code_generators_hook;
    }();
    create_code_generators_hook = installed;
    // Each test gets its own folder: ctest runs the tests of one binary as
    // parallel processes, and two checkouts may run the same test at once.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(::testing::TempDir()) /
              (prefix +
               (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                : std::string("any")) +
               "." + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~tscratchcompile() {
    std::filesystem::remove_all(folder_);
    create_code_generators_hook = saved_code_generators_;
  }
  tscratchcompile(const tscratchcompile&) = delete;
  tscratchcompile& operator=(const tscratchcompile&) = delete;

  // Writes `text` as the file `file_name` and compiles it with the extra
  // options, for the WASI preview 1 target unless they name one; the
  // compile's result and messages replace those of the last.  The
  // assembler, the settings and the features the compile chose are given
  // back, so that generator tests after it in the same process keep the
  // plain label names and the alignments they started with, and parser
  // tests the features they set themselves.
  int32_t run_source(const std::string& text, const std::string& options,
                     const std::string& file_name) {
    messages.clear();
    const std::filesystem::path source = folder_ / file_name;
    std::ofstream(source) << text;
    const std::string out = folder_.string();
    tmessagerecorder recorder;
    const tasminfo saved_asm = target_asm;
    const tsettings saved_settings = active_settings;
    const auto saved_features = features;
    const std::string target = options.find("-T") == std::string::npos ? "-Twasip1 " : "";
    // -Cn: the harnesses look at the code, not at a linked program; the
    // link command waits in the script.
    result = run_compile("-n -Cn -vewnhi " + target + options + " \"-Fu" + rtl_unit_folder() +
                         "\" \"-FU" + out + "\" \"-FE" + out + "\" \"" + source.string() + "\"");
    target_asm = saved_asm;
    active_settings = saved_settings;
    features = saved_features;
    // The directive records of the compile are gone with it.
    active_settings.message_states = nullptr;
    messages = recorder.messages;
    return result;
  }

  // Whether any message line contains the text.
  bool has_message(const std::string& text) const {
    return std::any_of(messages.begin(), messages.end(), [&text](const trecordedmessage& m) {
      return m.line.find(text) != std::string::npos;
    });
  }
  // The messages, one "message: " line each: for failure output.
  std::string message_listing() const {
    std::string out;
    for (const trecordedmessage& m : messages) out += "message: " + m.line + "\n";
    return out;
  }

  int32_t result = -1;
  std::vector<trecordedmessage> messages;

private:
  std::filesystem::path folder_;
  tcreatecodegeneratorshook saved_code_generators_;
};

}  // namespace

#endif
