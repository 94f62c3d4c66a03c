#ifndef ZEK_MODULES_CTASK_H
#define ZEK_MODULES_CTASK_H

// The task handler: the compiler's main loop, which compiles the main
// module and every unit it uses in dependency order.
//
// Compiling a module's source is not one call: the module parser stops
// whenever the module must wait for a unit it uses and leaves it in one of
// the waiting states; the handler continues it later from there.  Modules
// are interleaved one step at a time.  The global state of a suspended
// module (current module, scope stacks, settings, positions, scanner) is
// kept in its task as a tglobalstate snapshot and put back before the
// module continues.
//
// Units may use each other in cycles, so the handler works on the strongly
// connected components of the uses graph, recomputed before every step: it
// picks the first unfinished component that waits for no other, continues
// one of its modules (one flagged for reload first, then one compiled from
// source before one loaded from its unit file) and, when none of them can
// go on, reloads flagged modules, recompiles modules caught in wait cycles
// or, as the last resort, recompiles the component.
//
//   create_task_handler();
//   current_task_handler->enqueue_module(main_module);
//   current_task_handler->task_main_loop();
//   free_task_handler();

#include <cstdint>
#include <memory>
#include <vector>

class tglobalstate;
class tmodule;

// One module that is being worked on, with its saved global state.
class ttask {
public:
  // The module's task field points back to the task.
  explicit ttask(tmodule* task_module);
  // Frees the snapshot; the module forgets the task when it is this one.
  ~ttask();
  ttask(const ttask&) = delete;
  ttask& operator=(const ttask&) = delete;

  // Takes (or retakes) the snapshot of the module's state, the module made
  // current first.  Nothing for a module loaded from its unit file: it has
  // no compile state.
  void save_state();
  // Puts the module's snapshot back.  Nothing for a module loaded from its
  // unit file.  A reset module, or one without a snapshot, is an internal
  // error (2026030105, 2026030106) after a debug line.
  void RestoreState();

  tmodule* module = nullptr;
  std::unique_ptr<tglobalstate> saved_state;  // nil until the first suspension
  ttask* next = nullptr;      // the next (older) task
  ttask* previous = nullptr;  // the previous (newer) task
};

class ttask_handler {
public:
  // Installs the finish hook (finish_module_hook) for this handler.
  ttask_handler();
  // Removes and frees every task left; uninstalls the finish hook when it
  // is this handler's.
  ~ttask_handler();
  ttask_handler(const ttask_handler&) = delete;
  ttask_handler& operator=(const ttask_handler&) = delete;

  // Makes sure the module has a task.  A new task clears is_reset; an
  // existing task of a reset module loses its snapshot (the module starts
  // afresh).  Sets tasks_changed in every case.
  void enqueue_module(tmodule* module);
  // Runs until the main module's tree is processed or a module ends a
  // step in ms_moduleerror.
  void task_main_loop();
  // Brings a unit that the parser needs at once to completion, continuing
  // the modules below it and compiling from source those whose unit file
  // proved stale; fatal message 10020 when it cannot be completed, 10021 or
  // 10022 when a stale unit has no source.
  void finishmodule(tmodule* module);
  // Reloads a module flagged do_reload in place; returns its task.
  ttask* reload_module(tmodule* module);
  // Recompiles a module from source (reason rr_buildcycle unless one was
  // set); returns its task.
  ttask* recompile_module(tmodule* module);
  // Debug dump of the components below the main module on standard output.
  void write_scc();

  // --- The steps of the main loop (used by the loop and by tests)

  // The module's task; with create one is queued when it has none.
  ttask* find_task(tmodule* module, bool create);
  // The module's task with its snapshot put back, or a newly queued task.
  ttask* task_with_state(tmodule* module);
  ttask* add_task(tmodule* module);
  void remove_task(ttask* task);
  // One step of the module; true when it is now processed.
  bool continue_module(tmodule* module);
  // Whether the module can make a step now; otherwise `waits_for` is the
  // module it waits for (nil when not known).
  bool can_continue(tmodule* module, tmodule*& waits_for);
  // Tarjan's components of the modules reachable from the main module
  // through unfinished modules.
  void compute_components();
  // Tree state (unfinished, waiting for another component, checksum wait)
  // of the module and everything below it; call after a new graph walk.
  void compute_tree_state(tmodule* module);
  // The root of the first unfinished component that waits for no other;
  // call after a new graph walk.
  tmodule* find_ready_component(tmodule* module);
  // Whether another member of the module's component is not processed.
  bool component_has_unprocessed_other(const tmodule* module) const;
  int32_t component_size(const tmodule* root) const;
  bool recompile_flagged_modules(tmodule* root);
  bool recompile_changed_modules(tmodule* root);
  bool reload_flagged_modules(tmodule* root);
  bool recompile_wait_cycles(tmodule* root);
  void recompile_scc(tmodule* root);

  // The modules that have a task, oldest first.
  const std::vector<tmodule*>& queued_modules() const { return queued_; }

  int32_t count = 0;       // number of tasks
  ttask* first = nullptr;  // the newest task

private:
  // The search of recompile_wait_cycles from x for a path back to start.
  bool wait_path_back(tmodule* x, tmodule* start);
  // The searches of finishmodule.
  tmodule* find_continuable_below(tmodule* module);
  void check_finished_below(tmodule* module);
  // Writes one module of write_scc and its used modules first; returns the
  // first unfinished component root of its subtree.
  tmodule* write_scc_module(tmodule* module, int32_t level);

  std::vector<tmodule*> queued_;
  // The units finishmodule is compiling from source, innermost call last.
  std::vector<tmodule*> finish_compiles_;
};

// Set whenever a module is queued, and by the loader and the parser when a
// used unit is not ready or a wait was added; cleared at the start of every
// module step.  While it is set the loader starts no further units.
extern bool tasks_changed;

// The one task handler, from create_task_handler to free_task_handler.
extern ttask_handler* task_handler;
// The same handler under the name the driver uses.
extern ttask_handler*& current_task_handler;

void create_task_handler();
void free_task_handler();

// The finish hook: the handler and its routine through which the module
// parser asks for a unit it needs at once (the system unit and other
// implicitly added units).  Installed by the handler's constructor.
struct tfinishmodulehook {
  ttask_handler* handler = nullptr;
  void (ttask_handler::*routine)(tmodule*) = nullptr;
};
extern tfinishmodulehook finish_module_hook;
// Calls the finish hook with the module; nothing while none is installed.
void call_finish_module_hook(tmodule* module);

// Internal errors of the task handler.
inline constexpr int32_t ie_task_no_progress = 2026022204;
inline constexpr int32_t ie_task_tree_state = 2026022201;
inline constexpr int32_t ie_task_finished_with_crc_wait = 2026032901;
inline constexpr int32_t ie_task_finished_component_visited = 2026032903;
inline constexpr int32_t ie_task_unfinished_sub_scc = 2026022205;
inline constexpr int32_t ie_task_no_unfinished_sub_scc = 2026022206;
inline constexpr int32_t ie_task_bad_state = 2024011801;
inline constexpr int32_t ie_task_main_before_component = 2026030302;
inline constexpr int32_t ie_task_recompile_scc_stuck = 2026033114;
// The unit loader raises the same number on purpose (ie_reload_compiled_module).
inline constexpr int32_t ie_task_reload_compiled = 2026022410;
inline constexpr int32_t ie_task_reload_finished = 2026022411;
// The unit loader raises the same number on purpose (ie_reload_failed).
inline constexpr int32_t ie_task_recompile_compiled = 2026022413;
inline constexpr int32_t ie_task_recompile_finished = 2026022414;
inline constexpr int32_t ie_task_finish_recompile = 2026032615;
inline constexpr int32_t ie_task_finish_bad_state = 2026030401;
inline constexpr int32_t ie_task_cannot_finish = 2026030301;
inline constexpr int32_t ie_task_restore_reset = 2026030105;
// The global state raises the same number on purpose (ie_globstat_reload_while_loading).
inline constexpr int32_t ie_task_restore_without_state = 2026030106;

#endif
