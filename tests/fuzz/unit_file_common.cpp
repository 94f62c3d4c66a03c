#include "tests/fuzz/unit_file_common.h"

#include "base/comphook.h"
#include "base/globals.h"
#include "modules/fmodule.h"
#include "tests/fuzz/fuzz_support.h"

tppumodule* fuzz_fresh_program() {
  fuzz_start_compiler();
  static const tsettings start_settings = active_settings;
  make_module_current(nullptr);
  end_parser_globals();
  start_parser_globals();
  active_settings = start_settings;
  // A unit takes the name stored in its file: every input is loaded as the
  // one unit the program uses.
  active_settings.global_switch_set.exclude(cs_check_unit_name);
  compile_status.error_total = 0;
  compile_status.warning_total = 0;
  compile_status.error_limit = 1000;
  auto* program = new tppumodule(nullptr, "", fuzz_folder() + "/prog.pas", false);
  program->state = ms_compile;
  program->is_main_module = true;
  add_to_loaded_modules(program);
  main_module = program;
  return program;
}
