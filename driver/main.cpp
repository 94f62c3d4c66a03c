// The process entry of the compiler.

#include <csignal>

#include "base/globutil.h"
#include "base/sanitizer.h"
#include "driver/compiler.h"
#include "driver/options.h"

int main(int argc, char** argv) {
  program_argc = argc;
  program_argv = argv;
  if (argc > 0) program_argument0 = argv[0];
  init_units();
  install_abort_exit_handler();
#ifdef SIGXFSZ
  // A write past the file-size limit fails and is reported with the file's
  // name, as a full disk is, instead of ending the compile half-way.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifndef ZEK_ADDRESS_SANITIZER
  // One compile, then the process ends: what is only memory goes with it.
  memory_left_to_process_exit = true;
#endif
  const int32_t result = run_compile_process_on_compile_stack("");
  done_units();
  return result;
}
