// The task handler: the main loop over the components of the uses graph,
// the choice of the module to continue, the tasks with their snapshots,
// recompiling and reloading, and finishing a unit at once.  The module
// parser is replaced by entry points that move a module on by one state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/verbose.h"
#include "driver/globstat.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "tests/support/message_recorder.h"

namespace {

// The order in which the fake parser continued modules.
std::vector<std::string> steps;

void finish_compiled(tmodule* m) {
  m->in_interface = false;
  m->interface_compiled = true;
  m->crc_final = true;
  m->state = ms_compiled;
}
void fake_continue_program(tmodule* m, bool) {
  steps.push_back(m->module_name);
  finish_compiled(m);
}
void fake_interface(tmodule* m) {
  steps.push_back(m->module_name + ":intf");
  m->interface_compiled = true;
  m->in_interface = false;
  m->state = ms_compiling_waitimpl;
}
void fake_implementation(tmodule* m) {
  steps.push_back(m->module_name + ":impl");
  finish_compiled(m);
}
// A parser that compiles a module in one step, or fails when its name
// says so.
bool fake_module_parser(tmodule* m) {
  steps.push_back(m->module_name + ":compile");
  if (m->module_name == "BROKEN")
    m->state = ms_moduleerror;
  else
    finish_compiled(m);
  return true;
}

class TaskHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    recorder = std::make_unique<tmessagecapture>(true);
    steps.clear();
    start_parser_globals();
    create_task_handler();
    module_parser_entries = default_module_parser_entries();
    module_parser_entries.continue_program = fake_continue_program;
    module_parser_entries.continue_unit_interface = fake_interface;
    module_parser_entries.continue_unit_implementation = fake_implementation;
    module_parser_hook = fake_module_parser;
  }
  void TearDown() override {
    module_parser_entries = default_module_parser_entries();
    module_parser_hook = module_parser_not_available;
    free_task_handler();
    end_parser_globals();
    tasks_changed = false;
    recorder.reset();
  }

  tppumodule* make_main(const std::string& name, tmodulestate state, bool is_unit = false) {
    auto* m = new tppumodule(nullptr, name, name + ".pas", is_unit);
    m->state = state;
    m->is_main_module = true;
    add_to_loaded_modules(m);
    main_module = m;
    return m;
  }
  tppumodule* make_unit(const std::string& name, tmodulestate state) {
    auto* m = new tppumodule(main_module, name, name + ".pas", true);
    m->state = state;
    add_to_loaded_modules(m);
    return m;
  }
  static void uses(tmodule* user, tmodule* used, bool from_interface) {
    user->in_interface = from_interface;
    user->append_used_unit(used, true, nullptr);
    used->record_dependent_module(user, from_interface);
  }
  void run() {
    current_task_handler->enqueue_module(main_module);
    current_task_handler->task_main_loop();
  }

  std::unique_ptr<tmessagecapture> recorder;
};

TEST_F(TaskHandlerTest, ProgramWithoutUnitsIsCompiledAndProcessedInOneStep) {
  tmodule* program = make_main("hello", ms_compile);
  run();
  EXPECT_EQ(steps, std::vector<std::string>{"PROGRAM:compile"});
  EXPECT_EQ(program->state, ms_processed);
  EXPECT_EQ(program->compile_count, 1);
  EXPECT_TRUE(program->scc_finished);
  // The processed module lost its task; no task is left.
  EXPECT_EQ(program->task, nullptr);
  EXPECT_EQ(current_task_handler->count, 0);
  EXPECT_EQ(current_task_handler->first, nullptr);
  EXPECT_TRUE(current_task_handler->queued_modules().empty());
  EXPECT_TRUE(recorder->internal_errors.codes.empty());
}

TEST_F(TaskHandlerTest, ComponentOfUnitsInACycleIsFinishedBeforeTheProgram) {
  // The program uses A; A uses B in its implementation; B uses A in its
  // interface.  A and B form one component that the program waits for.
  tmodule* program = make_main("prog", ms_compiling_wait);
  tmodule* a = make_unit("A", ms_compiling_waitimpl);
  tmodule* b = make_unit("B", ms_compiling_waitintf);
  a->interface_compiled = true;
  uses(program, a, true);
  uses(a, b, false);
  uses(b, a, true);
  a->in_interface = false;

  current_task_handler->compute_components();
  EXPECT_EQ(a->scc_root, a);
  EXPECT_EQ(b->scc_root, a);
  EXPECT_EQ(a->scc_next, b);
  EXPECT_EQ(program->scc_root, program);
  EXPECT_EQ(current_task_handler->component_size(a), 2);
  start_module_graph_walk();
  current_task_handler->compute_tree_state(program);
  EXPECT_TRUE(program->scc_waits_for_other);
  EXPECT_FALSE(a->scc_waits_for_other);
  start_module_graph_walk();
  EXPECT_EQ(current_task_handler->find_ready_component(program), a);

  run();
  // B's interface first (A cannot go on before it), then A, then B's
  // implementation, and the program last.
  EXPECT_EQ(steps, (std::vector<std::string>{"B:intf", "A:impl", "B:impl", "PROGRAM"}));
  for (tmodule* m : {program, a, b}) EXPECT_EQ(m->state, ms_processed) << m->module_name;
  EXPECT_EQ(current_task_handler->count, 0);
}

TEST_F(TaskHandlerTest, MainUnitInACycleStaysCompiledUntilTheOthersAreProcessed) {
  // The main unit M uses U in its implementation and U uses M in its
  // interface.
  tmodule* m = make_main("M", ms_compiling_waitimpl, true);
  m->interface_compiled = true;
  tmodule* u = make_unit("U", ms_compiling_waitintf);
  uses(m, u, false);
  uses(u, m, true);
  // M's implementation can go on once U's interface is there; M is then
  // compiled but must not be processed while U is not.
  module_parser_entries.continue_unit_implementation = [](tmodule* x) {
    steps.push_back(x->module_name + ":impl");
    finish_compiled(x);
    if (x == main_module) {
      tmodule* other = module_by_id(x->unit_index + 1);
      EXPECT_NE(other->state, ms_processed);
    }
  };
  run();
  EXPECT_EQ(steps, (std::vector<std::string>{"U:intf", "M:impl", "U:impl"}));
  EXPECT_EQ(m->state, ms_processed);
  EXPECT_EQ(u->state, ms_processed);
}

TEST_F(TaskHandlerTest, ModuleCompiledFromSourceIsPreferredToOneFromItsUnitFile) {
  // A and B use each other from their implementations; both can go on.
  tmodule* program = make_main("prog", ms_compiling_wait);
  tmodule* a = make_unit("A", ms_compiling_waitimpl);
  tmodule* b = make_unit("B", ms_compiling_waitimpl);
  a->interface_compiled = true;
  b->interface_compiled = true;
  uses(program, a, true);
  uses(a, b, false);
  uses(b, a, false);
  a->in_interface = false;
  b->in_interface = false;
  a->from_unit_file = true;
  tmodule* waits = nullptr;
  current_task_handler->compute_components();
  EXPECT_TRUE(current_task_handler->can_continue(a, waits));
  EXPECT_TRUE(current_task_handler->can_continue(b, waits));
  // B, compiled from source, goes first although A comes first in the
  // component's list.
  run();
  EXPECT_EQ(steps, (std::vector<std::string>{"B:impl", "A:impl", "PROGRAM"}));
}

TEST_F(TaskHandlerTest, ModuleErrorEndsTheMainLoop) {
  tmodule* program = make_main("prog", ms_compiling_wait);
  tmodule* broken = make_unit("Broken", ms_compile);
  uses(program, broken, true);
  run();
  EXPECT_EQ(steps, std::vector<std::string>{"BROKEN:compile"});
  EXPECT_EQ(broken->state, ms_moduleerror);
  EXPECT_EQ(program->state, ms_compiling_wait);
  // The failed module keeps its task.
  EXPECT_NE(broken->task, nullptr);
}

TEST_F(TaskHandlerTest, TasksAndSnapshots) {
  tmodule* program = make_main("prog", ms_compile);
  tmodule* unit = make_unit("U", ms_compile);
  ttask_handler& handler = *current_task_handler;
  tasks_changed = false;
  handler.enqueue_module(program);
  handler.enqueue_module(unit);
  EXPECT_TRUE(tasks_changed);
  EXPECT_EQ(handler.count, 2);
  // Newest first; the module points back to its task.
  ASSERT_NE(handler.first, nullptr);
  EXPECT_EQ(handler.first->module, unit);
  EXPECT_EQ(handler.first->next->module, program);
  EXPECT_EQ(handler.first->next->previous, handler.first);
  EXPECT_EQ(unit->task, handler.first);
  EXPECT_EQ(handler.queued_modules(), (std::vector<tmodule*>{program, unit}));

  // Queuing again keeps the task and its snapshot; a reset module loses
  // the snapshot and its reset mark.
  auto* task = static_cast<ttask*>(unit->task);
  task->save_state();
  ASSERT_TRUE(task->saved_state);
  handler.enqueue_module(unit);
  EXPECT_TRUE(task->saved_state);
  unit->is_reset = true;
  handler.enqueue_module(unit);
  EXPECT_FALSE(unit->is_reset);
  EXPECT_FALSE(task->saved_state);
  EXPECT_EQ(handler.count, 2);

  // Restoring a reset module, or one without snapshot, is an internal
  // error.
  unit->is_reset = true;
  EXPECT_THROW(task->RestoreState(), ECompilerAbort);
  unit->is_reset = false;
  EXPECT_THROW(task->RestoreState(), ECompilerAbort);
  EXPECT_EQ(recorder->internal_errors.codes,
            (std::vector<int32_t>{ie_task_restore_reset, ie_task_restore_without_state}));
  // A module loaded from its unit file has no compile state to keep.
  unit->from_unit_file = true;
  task->save_state();
  EXPECT_FALSE(task->saved_state);
  EXPECT_NO_THROW(task->RestoreState());

  handler.remove_task(task);
  EXPECT_EQ(unit->task, nullptr);
  EXPECT_EQ(handler.count, 1);
  EXPECT_EQ(handler.first->previous, nullptr);
  // Freeing the handler frees the tasks left (TearDown).
}

TEST_F(TaskHandlerTest, RecompileAndReloadOfFinishedModulesAreInternalErrors) {
  make_main("prog", ms_compile);
  tmodule* unit = make_unit("U", ms_compiled);
  unit->crc_final = true;
  unit->interface_compiled = true;
  EXPECT_THROW(current_task_handler->recompile_module(unit), ECompilerAbort);
  unit->state = ms_compiling_waitimpl;
  unit->scc_finished = true;
  EXPECT_THROW(current_task_handler->recompile_module(unit), ECompilerAbort);
  unit->do_reload = true;
  EXPECT_THROW(current_task_handler->reload_module(unit), ECompilerAbort);
  EXPECT_EQ(recorder->internal_errors.codes, (std::vector<int32_t>{ie_task_recompile_compiled,
                                                   ie_task_recompile_finished,
                                                   ie_task_reload_finished}));
}

TEST_F(TaskHandlerTest, RecompileChangedModulesUsesReasonBuildCycle) {
  // U's interface is compiled and relies on V's interface checksum, which
  // has changed since U recorded it.
  tmodule* program = make_main("prog", ms_compiling_wait);
  tmodule* u = make_unit("U", ms_compiling_waitimpl);
  tmodule* v = make_unit("V", ms_compiling_waitimpl);
  v->interface_compiled = true;
  v->interface_crc = 1;
  uses(program, u, true);
  uses(u, v, true);
  uses(v, u, true);
  u->interface_compiled = true;
  u->sources_available = true;
  v->interface_crc = 2;
  current_task_handler->compute_components();
  EXPECT_TRUE(current_task_handler->recompile_changed_modules(u));
  EXPECT_EQ(u->state, ms_compile);
  EXPECT_EQ(u->recompile_reason, rr_buildcycle);
  EXPECT_FALSE(u->is_reset);  // cleared by queuing it again
  ASSERT_NE(u->task, nullptr);
  EXPECT_FALSE(static_cast<ttask*>(u->task)->saved_state);
  // A reason set before stays.
  v->recompile_reason = rr_crcchanged;
  v->interface_compiled = false;
  current_task_handler->recompile_module(v);
  EXPECT_EQ(v->recompile_reason, rr_crcchanged);
}

TEST_F(TaskHandlerTest, FinishModuleReportsACircularReference) {
  tmodule* program = make_main("prog", ms_compiling_wait);
  tmodule* a = make_unit("Alpha", ms_load);
  tmodule* b = make_unit("Beta", ms_load);
  uses(program, a, true);
  uses(a, b, true);
  uses(b, a, true);
  // The parser asks for Beta at once; both loads wait for the other's
  // interface, so Beta cannot be completed.
  // A module below that is still being compiled cannot be finished at all.
  program->state = ms_compiling_wait;
  testing::internal::CaptureStdout();
  EXPECT_THROW(call_finish_module_hook(program), ECompilerAbort);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ttask_handler.finishmodule PROGRAM ms_compiling_wait\n");
  EXPECT_EQ(recorder->internal_errors.codes, std::vector<int32_t>{ie_task_finish_bad_state});
  try {
    call_finish_module_hook(b);
    FAIL() << "no abort";
  } catch (const ECompilerAbort&) {
  }
  ASSERT_FALSE(recorder->messages.empty());
  EXPECT_NE(recorder->messages.lines().back().find("Circular unit reference between Beta and Alpha"),
            std::string::npos)
      << recorder->messages.lines().back();
  // A finished module needs nothing.
  b->scc_finished = true;
  recorder->messages.clear();
  EXPECT_NO_THROW(call_finish_module_hook(b));
  EXPECT_TRUE(recorder->messages.empty());
}

TEST_F(TaskHandlerTest, FinishHookBelongsToTheHandler) {
  EXPECT_EQ(finish_module_hook.handler, current_task_handler);
  free_task_handler();
  EXPECT_EQ(finish_module_hook.handler, nullptr);
  create_task_handler();
}

TEST_F(TaskHandlerTest, NoComponentCanMoveIsAnInternalErrorWithDump) {
  // A program whose only component waits for another one that does not
  // exist: the tree state is set up inconsistently on purpose.
  tmodule* program = make_main("prog", ms_compiling_wait);
  tmodule* unit = make_unit("U", ms_compiling_waitintf);
  uses(program, unit, true);
  uses(unit, program, true);
  // One component; the main program may not go on while U is unprocessed,
  // and U waits for the program's interface: nothing can move.
  testing::internal::CaptureStdout();
  EXPECT_THROW(run(), ECompilerAbort);
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_EQ(recorder->internal_errors.codes, std::vector<int32_t>{ie_task_recompile_scc_stuck});
  EXPECT_NE(dump.find("ttask_handler.write_scc"), std::string::npos);
  EXPECT_NE(dump.find(" PROGRAM ms_compiling_wait SCC 2 WaitForSCC=FALSE WaitForMod=nil"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("   U ms_compiling_waitintf scc_root=PROGRAM WaitForMod=PROGRAM"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("recompile_scc no more do_reloads and still can not continue"),
            std::string::npos);
}

}  // namespace
