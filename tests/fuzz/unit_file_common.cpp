#include "tests/fuzz/unit_file_common.h"

#include "base/comphook.h"
#include "base/globals.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "tests/fuzz/fuzz_support.h"

tppumodule* fuzz_fresh_program() {
  fuzz_start_compiler();
  // The settings every module of a compile starts from (the exception mode
  // and the other target switches the options complete): a unit file made
  // under other ones is refused before its contents are read.
  static const tsettings start_settings = startup_settings;
  make_module_current(nullptr);
  // The tasks of the last run (a used unit it queued for compiling from
  // source) go before their modules; a new handler starts clean, and no
  // wait is pending, or the loader would start no unit at all.
  free_task_handler();
  end_parser_globals();
  start_parser_globals();
  create_task_handler();
  tasks_changed = false;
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
