#include "codegen/procinfo.h"

tprocinfo* current_procinfo = nullptr;

tsym* current_routine_result_symbol() {
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) return nullptr;
  return current_procinfo->procdef->result_sym;
}
