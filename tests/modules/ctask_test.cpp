// The task handler: the main loop over the components of the uses graph,
// the choice of the module to continue, the tasks with their snapshots,
// recompiling and reloading, and finishing a unit at once.  Units come from
// unit files written by the tests; a program compiled from source runs
// through the real module steps against a small system unit that a test
// compiles first with the compiler's own unit writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/verbose.h"
#include "driver/systems.h"
#include "link/link.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/globstat.h"
#include "modules/pmodules_driver.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "tables/ncgrtti.h"
#include "tests/modules/unit_file_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// The smallest system unit the program steps accept: the compiler makes
// the base types itself and looks up these three by name.
constexpr const char* system_source =
    "unit system;\n"
    "interface\n"
    "type\n"
    "  HRESULT = LongInt;\n"
    "  TTypeKind = (tkUnknown, tkInteger);\n"
    "  Char = AnsiChar;\n"
    "implementation\n"
    "end.\n";

class TaskHandlerTest : public UnitLoadTest {
protected:
  tsavedglobal<const trttiwriterclass*> saved_writer_class{rtti_writer_class};
  void SetUp() override {
    // The target as the compiler's start-up describes it (its linker
    // among it); the unit-load fixture then sets its own fields.
    init_target_registrations();
    default_target(system_wasm32_wasip1);
    UnitLoadTest::SetUp();
    init_keyword_index();
    create_symtable_globals();
    create_task_handler();
    // The libraries and the linker as the compiler's start-up makes them.
    make_import_library_instance();
    make_export_library_instance();
    make_linker_instance();
    // The type-information writer as the compiler's start-up installs it:
    // compiled units write their tables.
    init_ncgrtti();
  }
  void TearDown() override {
    free_linker_instance();
    free_export_library_instance();
    free_import_library_instance();
    free_task_handler();
    UnitLoadTest::TearDown();
    free_symtable_globals();
    done_keyword_index();
  }

  // Compiles the system unit above as the main module of a run of its own,
  // which writes "units/system.zaz" with the compiler's unit writer, and
  // the start-up unit of the WASI targets as a hand-made file.  The run's
  // modules are freed afterwards and the test's program is registered
  // again, so this comes first in a test.
  void provide_system_unit() {
    add_unit_dir("units");
    const std::string source = path("units/system.pas");
    std::ofstream(source) << system_source;
    end_parser_globals();
    start_parser_globals();
    auto* system = new tppumodule(nullptr, "", source, false);
    system->state = ms_compile;
    system->is_main_module = true;
    add_to_loaded_modules(system);
    main_module = system;
    current_task_handler->enqueue_module(system);
    current_task_handler->task_main_loop();
    ASSERT_EQ(system->state, ms_processed);
    ASSERT_TRUE(std::filesystem::exists(path("units/system.zaz")));
    // The units these tests write hold no code: nothing of them is linked.
    write_unit(path("units/si_prc.zaz"),
               {.name = "si_prc", .header_flags = unit_flag_nothing_to_link});
    end_parser_globals();
    start_parser_globals();
    register_program();
    shown.clear();
    ASSERT_TRUE(internal_errors.empty());
  }
  // The position of the first recorded line with the number and text;
  // shown.size() when there is none.
  std::size_t position_of(int32_t number, const std::string& text) const {
    const auto it = std::find_if(shown.begin(), shown.end(), [&](const trecordedmessage& m) {
      return m.number == number && m.text == text;
    });
    return static_cast<std::size_t>(it - shown.begin());
  }

  // The main module, in a state the module parser left it in.  Its compile
  // has begun, and the task handler freed the start-up macro stack before
  // it; a later state leaves it as that start did.
  tppumodule* main_in(tmodulestate state) {
    if (state != ms_compile) {
      delete macro_symtable_stack;
      macro_symtable_stack = nullptr;
    }
    program->state = state;
    return program;
  }
  // A unit compiled from source, registered by the program.
  tppumodule* unit_in(const std::string& name, tmodulestate state) {
    tppumodule* m = unit(name);
    m->state = state;
    return m;
  }
  // `user` uses `used` from its interface or its implementation.
  static void uses(tmodule* user, tmodule* used, bool from_interface) {
    const bool saved = user->in_interface;
    user->in_interface = from_interface;
    user->append_used_unit(used, true, nullptr);
    user->in_interface = saved;
    used->record_dependent_module(user, from_interface);
  }
  // The interface and the checksums are final, as after a finished compile.
  static void compiled(tmodule* m, uint32_t crc, uint32_t interface_crc, uint32_t indirect_crc) {
    m->state = ms_compiled;
    m->in_interface = false;
    m->interface_compiled = true;
    m->crc = crc;
    m->interface_crc = interface_crc;
    m->indirect_crc = indirect_crc;
    m->crc_final = true;
  }
  void run() {
    current_task_handler->enqueue_module(main_module);
    current_task_handler->task_main_loop();
  }
};

// ---------------------------------------------------------------------------
// Whole runs of the main loop

TEST_F(TaskHandlerTest, ProgramInCompileIsHandedToTheModuleParser) {
  // No system unit is on the unit path: the program's header step ends
  // with the fatal message of the unit search.
  std::ofstream(program->main_source) << "program hello; begin end.\n";
  EXPECT_EQ(fatal_of([&] { run(); }), 10022);
  EXPECT_EQ(shown.back().text, "Can't find unit system used by hello");
  EXPECT_EQ(messages.texts_of(3104), std::vector<std::string>{"Compiling " + program->main_source});
  EXPECT_EQ(program->compile_count, 1);
  EXPECT_FALSE(program->is_unit);
  EXPECT_EQ(program->module_name, "HELLO");  // the program parser read the header
  EXPECT_EQ(program->state, ms_compile);
  // The interrupted step keeps the task.
  EXPECT_NE(program->task, nullptr);
}

TEST_F(TaskHandlerTest, CompiledProgramIsProcessedAndLosesItsTask) {
  tmodule* p = main_in(ms_compiled);
  p->interface_compiled = true;
  p->crc_final = true;
  run();
  EXPECT_EQ(p->state, ms_processed);
  EXPECT_TRUE(p->scc_finished);
  EXPECT_EQ(p->task, nullptr);
  EXPECT_EQ(current_task_handler->count, 0);
  EXPECT_EQ(current_task_handler->first, nullptr);
  EXPECT_TRUE(current_task_handler->queued_modules().empty());
  EXPECT_TRUE(internal_errors.empty());
}

TEST_F(TaskHandlerTest, ComponentsOfTheUsesGraph) {
  // The program uses A; A uses B in its implementation; B uses A in its
  // interface.  A and B form one component that the program waits for.
  tmodule* p = main_in(ms_compiling_wait);
  tmodule* a = unit_in("A", ms_compiling_waitimpl);
  tmodule* b = unit_in("B", ms_compiling_waitintf);
  a->interface_compiled = true;
  a->in_interface = false;
  uses(p, a, true);
  uses(a, b, false);
  uses(b, a, true);

  current_task_handler->compute_components();
  EXPECT_EQ(a->scc_root, a);
  EXPECT_EQ(b->scc_root, a);
  EXPECT_EQ(a->scc_next, b);
  EXPECT_EQ(p->scc_root, p);
  EXPECT_EQ(current_task_handler->component_size(a), 2);
  start_module_graph_walk();
  current_task_handler->compute_tree_state(p);
  EXPECT_TRUE(p->scc_waits_for_other);
  EXPECT_FALSE(a->scc_waits_for_other);
  start_module_graph_walk();
  EXPECT_EQ(current_task_handler->find_ready_component(p), a);
  // B can go on (A's interface is there); A waits for B's interface.
  tmodule* waits_for = nullptr;
  EXPECT_TRUE(current_task_handler->can_continue(b, waits_for));
  EXPECT_FALSE(current_task_handler->can_continue(a, waits_for));
  EXPECT_EQ(waits_for, b);
}

TEST_F(TaskHandlerTest, UnitsInACycleAreLoadedBeforeTheProgramContinues) {
  provide_system_unit();
  // The program uses A; A uses B in its implementation, B uses A in its
  // interface.
  write_unit(path("units/a.zaz"), {.name = "A",
                                   .header_flags = unit_flag_nothing_to_link,
                                   .crc = 0xA1,
                                   .interface_crc = 0xA2,
                                   .indirect_crc = 0xA3,
                                   .implementation_uses = {{"B", 0xB1, 0xB2, 0xB3}}});
  write_unit(path("units/b.zaz"), {.name = "B",
                                   .header_flags = unit_flag_nothing_to_link,
                                   .crc = 0xB1,
                                   .interface_crc = 0xB2,
                                   .indirect_crc = 0xB3,
                                   .interface_uses = {{"A", 0xA1, 0xA2, 0xA3}}});
  std::ofstream(program->main_source) << "program prog;\nuses a;\nbegin\nend.\n";
  // A hook on the compiled program keeps the units after the link, so that
  // their states can be checked.
  tsavedglobal<void (*)(tmodule*)> hook{module_compiled_hook, [](tmodule*) {}};
  run();
  EXPECT_EQ(program->state, ms_processed);
  tmodule* a = unit("A");
  tmodule* b = unit("B");
  EXPECT_EQ(a->state, ms_processed);
  EXPECT_EQ(b->state, ms_processed);
  EXPECT_TRUE(a->from_unit_file);
  EXPECT_TRUE(b->from_unit_file);
  EXPECT_EQ(a->scc_root, b->scc_root);
  EXPECT_NE(a->scc_root, program->scc_root);
  // Both units of the cycle finished loading before the program went on
  // with its main part.
  const std::size_t program_continues =
      position_of(msg_parser_parsing_implementation_of,
                  "Parsing implementation of " + program->main_source);
  ASSERT_LT(program_continues, shown.size());
  EXPECT_LT(position_of(10056, "Finished loading unit A"), program_continues);
  EXPECT_LT(position_of(10056, "Finished loading unit B"), program_continues);
  EXPECT_EQ(current_task_handler->count, 0);
  EXPECT_TRUE(internal_errors.empty());
  EXPECT_EQ(compile_status.error_total, 0);
}

TEST_F(TaskHandlerTest, MainUnitInACycleStaysCompiledUntilTheOthersAreProcessed) {
  // The main unit M uses U in its implementation and U uses M in its
  // interface.  While M's implementation was compiled, U's load read U's
  // interface and now waits for M's final checksums.
  write_unit(path("u.zaz"), {.name = "U", .interface_uses = {{"M", 0x11, 0x12, 0x13}}});
  tmodule* m = main_in(ms_compiling_waitimpl);
  m->is_unit = true;
  m->rename("M");
  m->in_interface = false;
  m->interface_compiled = true;
  m->interface_crc = 0x12;
  m->indirect_crc = 0x13;
  tppumodule* u = unit("U");
  uses(m, u, false);
  EXPECT_FALSE(u->begin_load(m));
  EXPECT_EQ(u->describe_state(), "ms_load,waitcrc");
  // M is compiled now, against U's interface.
  compiled(m, 0x11, 0x12, 0x13);
  tused_unit* entry = m->find_used_unit(u);
  ASSERT_NE(entry, nullptr);
  entry->crc = u->crc;
  entry->interface_crc = u->interface_crc;
  entry->indirect_crc = u->indirect_crc;
  tasks_changed = false;

  current_task_handler->compute_components();
  EXPECT_EQ(u->scc_root, m->scc_root);
  // M may not be finished while U is not processed; U can go on.
  tmodule* waits_for = nullptr;
  EXPECT_FALSE(current_task_handler->can_continue(m, waits_for));
  EXPECT_TRUE(current_task_handler->can_continue(u, waits_for));

  run();
  EXPECT_EQ(u->state, ms_processed);
  EXPECT_EQ(m->state, ms_processed);
  EXPECT_EQ(messages.texts_of(10056), std::vector<std::string>{"Finished loading unit U"});
  EXPECT_EQ(current_task_handler->count, 0);
  EXPECT_TRUE(internal_errors.empty());
}

TEST_F(TaskHandlerTest, ModuleCompiledFromSourceIsPreferredToOneFromItsUnitFile) {
  // A (from its unit file) uses B in its interface; B (from source) uses A
  // in its implementation.  A's load waits for B's interface.
  write_unit(path("a.zaz"), {.name = "A", .interface_uses = {{"B", 0xB1, 0xB2, 0xB3}}});
  tmodule* p = main_in(ms_compiling_wait);
  tppumodule* a = unit("A");
  tppumodule* b = unit_in("B", ms_compiling_waitintf);
  uses(p, a, true);
  uses(b, a, false);
  EXPECT_FALSE(a->begin_load(p));
  EXPECT_EQ(a->describe_state(), "ms_load,waitintf");
  ASSERT_TRUE(a->from_unit_file);
  // B's interface is compiled now; it waits to finish.
  b->state = ms_compiling_waitfinish;
  b->in_interface = false;
  b->interface_compiled = true;
  b->interface_crc = 0xB2;
  b->indirect_crc = 0xB3;
  tasks_changed = false;
  current_task_handler->compute_components();
  EXPECT_EQ(a->scc_root, b->scc_root);
  tmodule* waits_for = nullptr;
  EXPECT_TRUE(current_task_handler->can_continue(a, waits_for));
  EXPECT_TRUE(current_task_handler->can_continue(b, waits_for));

  // B, compiled from source, goes first although A comes first in the
  // component's list: its completion step runs (and stops at once, as B
  // has no initialisation and finalisation record here).
  shown.clear();
  expect_internal_error(2012091801, [&] { run(); });
  EXPECT_EQ(b->state, ms_compiling_waitfinish);
  // A was not continued: its interface is still unread.
  EXPECT_EQ(a->describe_state(), "ms_load,waitintf");
  EXPECT_FALSE(a->interface_compiled);
}

TEST_F(TaskHandlerTest, EachWaitingStateContinuesWithItsParserStep) {
  const tmodulestate waiting[] = {ms_compiling_wait, ms_compiling_waitintf,
                                  ms_compiling_waitimpl, ms_compiling_waitfinish,
                                  ms_compiled_waitcrc};
  // The program's header step leaves it waiting, as the main module always
  // waits once; its main part is a token the statement block does not take.
  provide_system_unit();
  std::ofstream(program->main_source) << "program prog;\nx\n";
  current_task_handler->continue_module(program);
  ASSERT_EQ(program->state, ms_compiling_wait);
  tppumodule* u = unit_in("U", ms_registered);
  // U's source goes on with a token that is not the ";" its interface and
  // implementation steps read first after a uses clause.
  std::ofstream(path("u.pas")) << "x\n";
  // U's scanner reads its files for U, as the driver opens it.
  make_module_current(u);
  auto* source = new tscannerfile(path("u.pas"), false);
  u->scanner = source;
  u->main_scanner = source;
  source->open_first_file();
  source->read_next_token(true);
  for (tmodulestate state : waiting) {
    SCOPED_TRACE(static_cast<int>(state));
    tmodule* m = state == ms_compiling_wait ? static_cast<tmodule*>(program) : u;
    m->state = state;
    u->uses_semicolon_pending = true;
    const auto step = [&] { current_task_handler->continue_module(m); };
    switch (state) {
      case ms_compiling_waitintf:
      case ms_compiling_waitimpl:
        // Syntax error, ";" expected.
        EXPECT_EQ(fatal_of(step), 2003);
        break;
      case ms_compiling_waitfinish:
        // complete_unit without the record of the unit's routines.
        expect_internal_error(2012091801, step);
        break;
      case ms_compiled_waitcrc: {
        // The checksum step of a unit with errors stops the compile.
        tsavedglobal<int32_t> errors{compile_status.error_total, 1};
        tsavedglobal<bool> stopped{compile_status.stopped, false};
        EXPECT_EQ(fatal_of(step), 10026);
        break;
      }
      default: {
        // The program's main part: its message, then the error at "x".
        shown.clear();
        EXPECT_EQ(fatal_of(step), 2003);
        EXPECT_EQ(shown.back().text, "Syntax error, \"BEGIN\" expected but \"identifier X\" found");
        EXPECT_LT(position_of(msg_parser_parsing_implementation_of,
                              "Parsing implementation of " + program->main_source),
                  shown.size());
        // The compile ended there: its stacks, current again for the step,
        // go with the program's compile state, as at the end of a module.
        program->release_compile_state();
        break;
      }
    }
    EXPECT_EQ(m->state, state == ms_compiled_waitcrc ? ms_moduleerror : state);
    EXPECT_NE(m->task, nullptr);
    tglobalstate::reset_globals();
  }
  // A module without a state, or one that failed, is never continued.
  for (tmodulestate state : {ms_unknown, ms_moduleerror}) {
    u->state = state;
    expect_internal_error(ie_task_bad_state, [&] { current_task_handler->continue_module(u); });
  }
}

// ---------------------------------------------------------------------------
// Tasks, snapshots, recompiles and reloads

TEST_F(TaskHandlerTest, TasksAndSnapshots) {
  tmodule* p = main_in(ms_compile);
  tmodule* u = unit_in("U", ms_compile);
  ttask_handler& handler = *current_task_handler;
  tasks_changed = false;
  handler.enqueue_module(p);
  handler.enqueue_module(u);
  EXPECT_TRUE(tasks_changed);
  EXPECT_EQ(handler.count, 2);
  // Newest first; the module points back to its task.
  ASSERT_NE(handler.first, nullptr);
  EXPECT_EQ(handler.first->module, u);
  EXPECT_EQ(handler.first->next->module, p);
  EXPECT_EQ(handler.first->next->previous, handler.first);
  EXPECT_EQ(u->task, handler.first);
  EXPECT_EQ(handler.queued_modules(), (std::vector<tmodule*>{p, u}));

  // Queuing again keeps the task and its snapshot; a reset module loses
  // the snapshot and its reset mark.
  auto* task = static_cast<ttask*>(u->task);
  task->save_state();
  ASSERT_TRUE(task->saved_state);
  handler.enqueue_module(u);
  EXPECT_TRUE(task->saved_state);
  u->is_reset = true;
  handler.enqueue_module(u);
  EXPECT_FALSE(u->is_reset);
  EXPECT_FALSE(task->saved_state);
  EXPECT_EQ(handler.count, 2);

  // Restoring a reset module, or one without snapshot, is an internal
  // error.
  u->is_reset = true;
  EXPECT_THROW(task->RestoreState(), ECompilerAbort);
  u->is_reset = false;
  EXPECT_THROW(task->RestoreState(), ECompilerAbort);
  EXPECT_EQ(internal_errors,
            (std::vector<int32_t>{ie_task_restore_reset, ie_task_restore_without_state}));
  // A module loaded from its unit file has no compile state to keep.
  u->from_unit_file = true;
  task->save_state();
  EXPECT_FALSE(task->saved_state);
  EXPECT_NO_THROW(task->RestoreState());

  handler.remove_task(task);
  EXPECT_EQ(u->task, nullptr);
  EXPECT_EQ(handler.count, 1);
  EXPECT_EQ(handler.first->previous, nullptr);
  // Freeing the handler frees the tasks left (TearDown).
}

TEST_F(TaskHandlerTest, RecompileAndReloadOfFinishedModulesAreInternalErrors) {
  main_in(ms_compile);
  tmodule* u = unit_in("U", ms_compiled);
  u->crc_final = true;
  u->interface_compiled = true;
  EXPECT_THROW(current_task_handler->recompile_module(u), ECompilerAbort);
  u->state = ms_compiling_waitimpl;
  u->scc_finished = true;
  EXPECT_THROW(current_task_handler->recompile_module(u), ECompilerAbort);
  u->do_reload = true;
  EXPECT_THROW(current_task_handler->reload_module(u), ECompilerAbort);
  EXPECT_EQ(internal_errors, (std::vector<int32_t>{ie_task_recompile_compiled,
                                                   ie_task_recompile_finished,
                                                   ie_task_reload_finished}));
}

TEST_F(TaskHandlerTest, RecompileChangedModulesUsesReasonBuildCycle) {
  // U's interface is compiled and relies on V's interface checksum, which
  // has changed since U recorded it.
  tmodule* p = main_in(ms_compiling_wait);
  tmodule* u = unit_in("U", ms_compiling_waitimpl);
  tmodule* v = unit_in("V", ms_compiling_waitimpl);
  v->interface_compiled = true;
  v->interface_crc = 1;
  uses(p, u, true);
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
  v->sources_available = true;
  current_task_handler->recompile_module(v);
  EXPECT_EQ(v->recompile_reason, rr_crcchanged);
}

TEST_F(TaskHandlerTest, NoComponentCanMoveIsAnInternalErrorWithDump) {
  // The program and U use each other from their interfaces: one
  // component; the main program may not go on while U is unprocessed, and
  // U waits for the program's interface: nothing can move.
  tmodule* p = main_in(ms_compiling_wait);
  tmodule* u = unit_in("U", ms_compiling_waitintf);
  uses(p, u, true);
  uses(u, p, true);
  std::string dump;
  expect_internal_error(ie_task_recompile_scc_stuck, [&] { run(); }, &dump);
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

// ---------------------------------------------------------------------------
// Finishing a unit at once

TEST_F(TaskHandlerTest, FinishModuleLoadsAUnitAndPutsTheCallersStateBack) {
  // The program's parser needs S at once: S and the unit it uses are
  // loaded from their files before the parser goes on.
  write_unit(path("t.zaz"), {.name = "T", .crc = 0xC1, .interface_crc = 0xC2,
                             .indirect_crc = 0xC3});
  write_unit(path("s.zaz"), {.name = "S", .interface_uses = {{"T", 0xC1, 0xC2, 0xC3}}});
  tmodule* p = main_in(ms_compiling_wait);
  tmodule* s = unit("S");
  uses(p, s, true);
  make_module_current(p);
  call_finish_module_hook(s);
  EXPECT_EQ(s->state, ms_processed);
  // T was loaded within S's load; the main loop processes it later.
  EXPECT_EQ(unit("T")->state, ms_compiled);
  EXPECT_EQ(current_module, p);
  EXPECT_EQ(messages.texts_of(10056),
            (std::vector<std::string>{"Finished loading unit T", "Finished loading unit S"}));
  // A finished unit needs nothing more.
  shown.clear();
  s->scc_finished = true;
  call_finish_module_hook(s);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(internal_errors.empty());
}

TEST_F(TaskHandlerTest, FinishModuleReportsACircularReference) {
  tmodule* p = main_in(ms_compiling_wait);
  tmodule* a = unit_in("Alpha", ms_load);
  tmodule* b = unit_in("Beta", ms_load);
  uses(p, a, true);
  uses(a, b, true);
  uses(b, a, true);
  // A module below that is still being compiled cannot be finished at all.
  std::string printed;
  expect_internal_error(ie_task_finish_bad_state, [&] { call_finish_module_hook(p); }, &printed);
  EXPECT_EQ(printed, "ttask_handler.finishmodule PROGRAM ms_compiling_wait\n");
  // The parser asks for Beta at once; both loads wait for the other's
  // interface, so Beta cannot be completed.
  EXPECT_THROW(call_finish_module_hook(b), ECompilerAbort);
  EXPECT_EQ(messages.texts_of(10020),
            std::vector<std::string>{"Circular unit reference between Beta and Alpha"});
}

TEST_F(TaskHandlerTest, FinishHookBelongsToTheHandler) {
  EXPECT_EQ(finish_module_hook.handler, current_task_handler);
  free_task_handler();
  EXPECT_EQ(finish_module_hook.handler, nullptr);
  create_task_handler();
}

}  // namespace
