// The process entry of the compiler.

#include "base/globutil.h"
#include "driver/compiler.h"
#include "driver/options.h"

int main(int argc, char** argv) {
  program_argc = argc;
  program_argv = argv;
  if (argc > 0) program_argument0 = argv[0];
  init_units();
  install_abort_exit_handler();
  const int32_t result = run_compile_process_on_compile_stack("");
  done_units();
  return result;
}
