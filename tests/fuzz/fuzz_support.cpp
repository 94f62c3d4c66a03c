#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/comphook.h"
#include "base/globals.h"
#include "driver/compiler.h"

namespace {

bool swallow_message(int32_t, const std::string&) { return false; }

bool no_status() { return false; }

// The folder and all the run wrote into it (inputs, the runtime library's
// unit files, output) go at the end of the process.
std::string* folder_to_remove = nullptr;

void remove_fuzz_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(*folder_to_remove, ignored);
}

}  // namespace

const std::string& fuzz_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_to_remove = new std::string(pattern);
    std::atexit(remove_fuzz_folder);
    return pattern;
  }();
  return folder;
}

void fuzz_init_units() {
  static bool done = false;
  if (done) return;
  done = true;
  // Relative names (include files, output names) resolve in the folder.
  std::filesystem::current_path(fuzz_folder());
  // The registrations of targets and classes, as the compiler's main does.
  init_units();
}

void fuzz_start_compiler() {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz_init_units();
  start_compiler("-n fuzz.pp");
  // ZEK_FUZZ_SHOW_MESSAGES shows them, for looking into one input.
  // The status lines (line counts and heap use) go with them.
  if (std::getenv("ZEK_FUZZ_SHOW_MESSAGES") == nullptr) {
    comment_hook = swallow_message;
    status_hook = no_status;
  }
  compile_status.verbosity_mask = vl_all;
}

bool fuzz_abort_on_internal_error(int32_t number, const std::string& text) {
  std::fprintf(stderr, "Internal error %d%s%s\n", number, text.empty() ? "" : ": ",
               text.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string fuzz_write_input(const std::string& name, const uint8_t* data, std::size_t size) {
  const std::string path = fuzz_folder() + "/" + name;
  // A new file each time, never the one an earlier run may still hold.
  std::remove(path.c_str());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}
