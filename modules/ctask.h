#ifndef ZEK_MODULES_CTASK_H
#define ZEK_MODULES_CTASK_H

// The task handler: the compiler's main loop, which compiles the main
// module and every unit it uses in dependency order.
//
// Compiling modules is not there yet: the main loop reports that with a
// fatal message, so a compile ends with "Compilation aborted" and exit
// code 1.

#include <cstdint>
#include <vector>

class tmodule;

class ttask_handler {
public:
  ttask_handler() = default;
  ttask_handler(const ttask_handler&) = delete;
  ttask_handler& operator=(const ttask_handler&) = delete;

  // Gives the module a task; a module that has one keeps it.
  void enqueue_module(tmodule* module);
  // Compiles the queued modules; returns when the main module is done or
  // passes an abort exception on.
  void task_main_loop();

  // The modules queued so far, oldest first (not owned).
  const std::vector<tmodule*>& queued_modules() const { return queued_; }

private:
  std::vector<tmodule*> queued_;
};

// The one task handler, from create_task_handler to free_task_handler.
extern ttask_handler* current_task_handler;

void create_task_handler();
void free_task_handler();

// When set, task_main_loop calls it instead of compiling.  Tests use it to
// end a compile in a chosen way (an abort, an error, a warning).
using ttaskmainloophook = void (*)(ttask_handler& handler);
extern ttaskmainloophook task_main_loop_hook;

#endif
