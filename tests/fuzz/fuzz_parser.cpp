// Fuzz target: a source text through the whole front end.  The input is
// the main source of a whole compiler run, with the runtime library's units
// at hand; they are compiled from the library's sources once per process,
// before the first input, into a folder of the target's own, and the
// system unit, once read, stays loaded from one input to the next.  A
// program that compiles is not linked (-Cn): the link reads the runtime
// library's objects again for every input and checks nothing of the input
// that the object writer has not checked already.  An internal error is a fault of the compiler, so it ends the run as a
// finding; messages and aborts are what bad input is meant to get.  The
// error limit is set out of reach (-Se100000): the compile that reaches it
// stops wherever the last error is reported, and many readers free what
// they hold only after reporting, so that every such place would be found
// as a leak of an ending compile.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/comphook.h"
#include "driver/compiler.h"
#include "modules/fmodule.h"
#include "tests/fuzz/fuzz_support.h"

#ifndef ZEK_RTL_SOURCE_DIR
#error "ZEK_RTL_SOURCE_DIR names the folder of the runtime library's sources"
#endif
#ifndef ZEK_RTL_UNITS
#error "ZEK_RTL_UNITS lists the runtime library's units, comma-separated, in compile order"
#endif

namespace {

bool swallow_message(int32_t, const std::string&) { return false; }

bool no_status() { return false; }

// Messages are dropped unless ZEK_FUZZ_SHOW_MESSAGES is set (for looking
// into one input).
void install_message_hook() {
  if (std::getenv("ZEK_FUZZ_SHOW_MESSAGES") == nullptr) {
    comment_hook = swallow_message;
    status_hook = no_status;
  }
}

// One command word; quoted, so that a folder with blanks stays one word.
std::string option_word(std::string_view option, const std::string& path) {
  return " \"" + std::string(option) + path + "\"";
}

std::string make_folder(const std::string& name) {
  const std::string folder = fuzz_folder() + "/" + name;
  std::filesystem::create_directories(folder);
  return folder;
}

// Compiles the runtime library's units into the target's "rtl" folder, the
// system unit first; answers the folder.  A unit that does not compile
// leaves nothing worth fuzzing, so that stops the target.
const std::string& runtime_library_folder() {
  static const std::string folder = [] {
    const std::string rtl = make_folder("rtl");
    std::string_view units = ZEK_RTL_UNITS;
    while (!units.empty()) {
      const std::size_t comma = units.find(',');
      const std::string unit(units.substr(0, comma));
      units = comma == std::string_view::npos ? std::string_view() : units.substr(comma + 1);
      std::string command = "-n -Twasip1";
      command += unit == "system" ? std::string(" -Us") : option_word("-Fu", rtl);
      command += option_word("-FU", rtl) + option_word("-FE", rtl);
      command += option_word("", std::string(ZEK_RTL_SOURCE_DIR) + "/" + unit + ".pp");
      install_message_hook();
      if (run_compile(command) != 0) {
        std::fprintf(stderr, "The runtime library unit %s does not compile\n", unit.c_str());
        std::abort();
      }
    }
    // From here on every compile runs with the same options: the system
    // unit the first input reads stays loaded for the next ones.
    keep_system_unit_between_compiles(true);
    return rtl;
  }();
  return folder;
}

}  // namespace

// A compile makes and frees many large blocks; the address sanitizer's
// filling of each new block (a help against reads of what was never
// written, which it does not report anyway) costs more than the compile's
// own work.  ASAN_OPTIONS set outside still override this.
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=0"; }

// libFuzzer calls this once before the first input: the runtime library is
// compiled here, so that its time counts against no input's timeout (the
// replay driver does not call it; the first input compiles it there).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The entropic schedule's bookkeeping visits every feature an input
  // reaches, and an input reaches tens of thousands across the compiler:
  // with it the fuzzer spent two thirds of its time there.  The target
  // asks for the plain schedule first, so that an -entropic=1 given on the
  // command line still wins.
  static std::vector<char*> arguments;
  static char plain_schedule[] = "-entropic=0";
  if (*argc > 0) {
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, plain_schedule);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
  }
  fuzz_init_units();
  runtime_library_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_init_units();
  static const std::string rtl = runtime_library_folder();
  // What the compile writes (unit files of the input) stays out of the
  // runtime library's folder.
  static const std::string output = make_folder("out");
  const std::string file = fuzz_write_input("fuzzprog.pp", data, size);
  install_message_hook();
  internal_error_text_hook = fuzz_abort_on_internal_error;
  run_compile("-n -Twasip1 -Cn -Se100000" + option_word("-Fu", rtl) + option_word("-FU", output) +
              option_word("-FE", output) + option_word("", file));
  internal_error_text_hook = default_internal_error_text_hook;
  return 0;
}
