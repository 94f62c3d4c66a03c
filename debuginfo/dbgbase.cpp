#include "debuginfo/dbgbase.h"

#include "modules/fmodule.h"

TDebugInfo* current_debug_info = nullptr;

void create_module_debug_info(tmodule* module, bool make_current) {
  module->debuginfo = new TDebugInfo;
  if (make_current) current_debug_info = module->debuginfo;
}

void free_module_debug_info(tmodule* module, bool& was_current) {
  was_current = module->debuginfo != nullptr && current_debug_info == module->debuginfo;
  if (was_current) current_debug_info = nullptr;
  delete module->debuginfo;
  module->debuginfo = nullptr;
}
