#include "modules/ctask.h"

#include <algorithm>

#include "base/comphook.h"
#include "base/verbose.h"

ttask_handler* current_task_handler = nullptr;
ttaskmainloophook task_main_loop_hook = nullptr;

void ttask_handler::enqueue_module(tmodule* module) {
  if (std::find(queued_.begin(), queued_.end(), module) == queued_.end())
    queued_.push_back(module);
}

void ttask_handler::task_main_loop() {
  if (task_main_loop_hook != nullptr) {
    task_main_loop_hook(*this);
    return;
  }
  if (queued_.empty()) return;
  // A fatal text counts an error and raises ECompilerAbort.
  emit_text(vl_fatal, "Compiling source files is not implemented yet");
}

void create_task_handler() {
  delete current_task_handler;
  current_task_handler = new ttask_handler;
}

void free_task_handler() {
  delete current_task_handler;
  current_task_handler = nullptr;
}
