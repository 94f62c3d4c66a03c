/*
 * Drives a compile as a set of tasks, one per module, advanced step by step. Each round of the
 * main loop splits the graph of used units into cyclic components, works out which are finished,
 * picks an unfinished one that depends on no other unfinished component, and moves one of its
 * members a step. Around a step the module's global state is restored from its task's snapshot and
 * saved again. If no member can move, members are reloaded or recompiled from source. A second
 * driver, finishmodule, finishes one unit and what it uses inside a running step. The component
 * fields live in the modules, so compute_components must run before compute_tree_state, with a new
 * graph walk for each.
 */
#include "modules/ctask.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/comphook.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/globstat.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "parser/pmodules.h"
#include "symbols/symtable.h"

// Cleared at the start of each step in continue_module and set by enqueue_module, so after a step
// it tells whether the step queued a module.
bool tasks_changed = false;
ttask_handler* task_handler = nullptr;
// A reference, not a copy: it follows task_handler through create_task_handler and
// free_task_handler.
ttask_handler*& current_task_handler = task_handler;
// Filled by the constructor of ttask_handler and emptied by its destructor, so it does not point
// at a destroyed handler.
tfinishmodulehook finish_module_hook;

namespace {

// Every module the compiler creates is a compiled-unit module.
tppumodule* ppu(tmodule* module) { return static_cast<tppumodule*>(module); }

// Null when the module has no task: it was never queued, or remove_task has taken it out.
ttask* task_of(const tmodule* module) { return static_cast<ttask*>(module->task); }

// Writes a debug line on standard output, after any message still
// buffered.  Debug lines are neither numbered nor filtered.
void print_debug_line_after_messages(const std::string& line) {
  flush_message_output();
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The line goes out first because report_internal_error gets only a code and control does not come
// back from it.
[[noreturn]] void fail_with_line(const std::string& line, int32_t code) {
  print_debug_line_after_messages(line);
  report_internal_error(code);
}

std::string name_and_state(const tmodule* module) {
  return module->module_name + " " + module->describe_state();
}

const char* flag_text(bool flag) { return flag ? "TRUE" : "FALSE"; }

// Graph walks: a module is visited in the walk in progress when it carries
// the walk's number.
bool visited(const tmodule* module) { return module->walk_mark == current_module_graph_walk(); }
void mark_visited(tmodule* module) { module->walk_mark = current_module_graph_walk(); }

bool compiled_or_processed(const tmodule* module) {
  return module->state == ms_compiled || module->state == ms_processed;
}

template <class Action>
void for_each_used(const tmodule* module, Action action) {
  for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next)
    action(*static_cast<tused_unit*>(item));
}

// Whether x waits on the used unit of the entry: for the checksums that x
// relies on, the unit's interface or its whole file is not complete yet.
bool waits_on(tmodule* x, const tused_unit& entry) {
  // A unit used in the interface part counts in any case; one used elsewhere counts only when
  // crc_dependencies sets "all". "full" asks for more: the used unit's own checksum must be final
  // too.
  bool all = false;
  bool full = false;
  ppu(x)->crc_dependencies(all, full);
  const tmodule* used = entry.module;
  return ((entry.in_interface || all) && !used->interface_compiled) || (full && !used->crc_final);
}

// --- Components (Tarjan)

void clear_component_fields(tmodule* module, int32_t& counted) {
  // Finished components are not entered, so their fields keep what compute_tree_state left there.
  // Index 0 is what marks a module as not yet reached by tcomponentsearch, so this walk must cover
  // the unfinished graph before the search starts.
  if (module->scc_finished || visited(module)) return;
  mark_visited(module);
  ++counted;
  module->scc_root = nullptr;
  module->scc_next = nullptr;
  module->scc_index = 0;
  module->scc_lowlink = 0;
  module->scc_on_stack = false;
  module->scc_tree_crc_wait = nullptr;
  for_each_used(module, [&](tused_unit& entry) { clear_component_fields(entry.module, counted); });
}

// Tarjan's algorithm by recursion; the counter starts at 1 for the first module because index 0
// means "not reached". If A uses B and B uses A, A gets index 1 and B index 2; B then finds A on
// the stack and lowers its lowlink to 1, so B closes nothing. Back in A, index and lowlink are
// both 1: B and A are popped, A becomes the root of both, and scc_next runs A, B, null.
struct tcomponentsearch {
  std::vector<tmodule*> stack;
  int32_t counter = 0;

  void visit(tmodule* v) {
    ++counter;
    v->scc_index = counter;
    v->scc_lowlink = counter;
    stack.push_back(v);
    v->scc_on_stack = true;
    for_each_used(v, [&](tused_unit& entry) {
      tmodule* w = entry.module;
      if (w->scc_finished) return;
      if (w->scc_index == 0) {
        visit(w);
        v->scc_lowlink = std::min(v->scc_lowlink, w->scc_lowlink);
      } else if (w->scc_on_stack && w->scc_index < v->scc_lowlink) {
        v->scc_lowlink = w->scc_index;
      }
    });
    if (v->scc_lowlink != v->scc_index) return;
    // The members leave the stack newest first, so linking each to the one
    // popped before it lists them from v in the order they were reached.
    tmodule* popped_before = nullptr;
    tmodule* w = nullptr;
    do {
      w = stack.back();
      stack.pop_back();
      w->scc_on_stack = false;
      w->scc_root = v;
      // Gives all members the root's index as lowlink. That number is unique to the component
      // within this search, and compute_tree_state compares it to tell whether two modules share a
      // component.
      w->scc_lowlink = v->scc_lowlink;
      w->scc_next = popped_before;
      popped_before = w;
    } while (w != v);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Tasks

ttask::ttask(tmodule* task_module) : module(task_module) { module->task = this; }

// The module may already be destroyed when the handler frees its tasks at
// the end of the run, so the destructor does not touch it.
ttask::~ttask() = default;

// Modules read from a unit file get no snapshot. For the others the module is made current first,
// since the snapshot is taken of the global state; an existing snapshot object is filled again
// instead of being replaced.
void ttask::save_state() {
  if (module->from_unit_file) return;
  make_module_current(module);
  if (saved_state)
    saved_state->save_global_state(true);
  else
    saved_state = std::make_unique<tglobalstate>(true);
}

// Must not be called for a module that was reset, or that has no snapshot yet: both end the
// compile. enqueue_module clears the reset mark and drops the old snapshot together, which keeps
// the two conditions in step.
void ttask::RestoreState() {
  if (module->from_unit_file) return;
  if (module->is_reset)
    fail_with_line("ttask.RestoreState is_reset " + name_and_state(module), ie_task_restore_reset);
  if (!saved_state)
    fail_with_line("ttask.RestoreState state=nil " + name_and_state(module),
                   ie_task_restore_without_state);
  saved_state->restore_global_state();
  // Asked for only after the restore, because the active scanner belongs to the restored state.
  // Its input file has to be resumed and the global positions set from it before parsing can go
  // on.
  if (tscannerfile* scanner = active_scanner()) {
    scanner->resume_input_file();
    scanner->set_global_positions();
  }
}

// ---------------------------------------------------------------------------
// The handler: tasks

ttask_handler::ttask_handler() {
  finish_module_hook.handler = this;
  finish_module_hook.routine = &ttask_handler::finishmodule;
}

// Deletes the tasks directly instead of through remove_task, which reads and writes the task's
// module.
ttask_handler::~ttask_handler() {
  while (first != nullptr) {
    ttask* task = first;
    first = task->next;
    delete task;
  }
  count = 0;
  queued_.clear();
  if (finish_module_hook.handler == this) finish_module_hook = tfinishmodulehook();
}

// The list is linked at its head while queued_ grows at its end, so the two hold the modules in
// opposite orders. The ttask constructor sets the module's link back to the task.
ttask* ttask_handler::add_task(tmodule* module) {
  auto* task = new ttask(module);
  task->next = first;
  if (first != nullptr) first->previous = task;
  first = task;
  ++count;
  queued_.push_back(module);
  return task;
}

// Frees the task, so the caller must not use the pointer afterwards. The module's own link is
// cleared only if it still names this task.
void ttask_handler::remove_task(ttask* task) {
  if (task == first) first = task->next;
  if (task->previous != nullptr) task->previous->next = task->next;
  if (task->next != nullptr) task->next->previous = task->previous;
  if (task->module->task == task) task->module->task = nullptr;
  auto found = std::find(queued_.begin(), queued_.end(), task->module);
  if (found != queued_.end()) queued_.erase(found);
  delete task;
  --count;
}

// Three cases: a module without a task gets one; a reset module keeps its task but loses the
// snapshot, which describes a parse that no longer counts; otherwise the task stays as it is. In
// each case tasks_changed is set.
void ttask_handler::enqueue_module(tmodule* module) {
  ttask* task = task_of(module);
  if (task == nullptr) {
    module->is_reset = false;
    add_task(module);
  } else if (module->is_reset) {
    module->is_reset = false;
    task->saved_state.reset();
  }
  tasks_changed = true;
}

ttask* ttask_handler::find_task(tmodule* module, bool create) {
  if (task_of(module) == nullptr && create) enqueue_module(module);
  return task_of(module);
}

// Leaves the module's saved global state active when there is a snapshot. Without one the module
// is queued, and the global state is left for the caller's next call to set up.
ttask* ttask_handler::task_with_state(tmodule* module) {
  ttask* task = task_of(module);
  if (task != nullptr && task->saved_state) {
    task->RestoreState();
    return task;
  }
  enqueue_module(module);
  return task_of(module);
}

// ---------------------------------------------------------------------------
// Components and their tree states

void ttask_handler::compute_components() {
  if (main_module == nullptr) return;
  start_module_graph_walk();
  int32_t counted = 0;
  clear_component_fields(main_module, counted);
  tcomponentsearch search;
  search.stack.reserve(static_cast<std::size_t>(counted));
  if (!main_module->scc_finished && main_module->scc_index == 0) search.visit(main_module);
}

// Works bottom up: the units a module uses are settled before the module's own flags. Inside a
// cycle a member may read a fellow member that is still in progress, so its own result can be
// incomplete; the root is entered first and left last, gathers everything, and copies its flags to
// the members. Needs a new graph walk and the components of this round.
void ttask_handler::compute_tree_state(tmodule* m) {
  if (visited(m)) return;
  mark_visited(m);
  if (m->scc_finished) report_internal_error(ie_task_finished_component_visited);
  m->scc_tree_unfinished = m->state != ms_processed;
  m->scc_waits_for_other = false;
  const bool waits_for_own_crcs =
      m->do_reload || !m->crc_final || (m->state == ms_load && !m->loading_waits_for_crc);
  m->scc_tree_crc_wait = waits_for_own_crcs ? m : nullptr;
  for_each_used(m, [&](tused_unit& entry) {
    tmodule* r = entry.module;
    if (r->scc_finished) return;
    compute_tree_state(r);
    if (r->scc_tree_unfinished) {
      m->scc_tree_unfinished = true;
      // Another component holds this one up either directly, when r lies in a different component
      // (the lowlinks differ), or through a fellow member that already found such a wait.
      if (r->scc_waits_for_other || r->scc_lowlink != m->scc_lowlink) m->scc_waits_for_other = true;
    } else if (r->scc_waits_for_other) {
      report_internal_error(ie_task_tree_state);
    }
    // A wait from another component is preferred.
    tmodule* w = r->scc_tree_crc_wait;
    if (w != nullptr && (m->scc_tree_crc_wait == nullptr || w->scc_root != m->scc_root))
      m->scc_tree_crc_wait = w;
  });
  // The rest settles the component as a whole and runs once, at its root, when the members have
  // been visited.
  if (m->scc_root != m) return;
  for (tmodule* x = m->scc_next; x != nullptr; x = x->scc_next) {
    x->scc_tree_unfinished = m->scc_tree_unfinished;
    x->scc_waits_for_other = m->scc_waits_for_other;
  }
  if (!m->scc_tree_unfinished) {
    // The component and everything below it are done for good.
    for (tmodule* x = m; x != nullptr; x = x->scc_next) {
      // From here on the searches and walks of the handler stop at these modules, and
      // reload_module and recompile_module refuse them.
      x->scc_finished = true;
      x->scc_lowlink = 0;
      x->scc_index = 0;
      if (x->scc_tree_crc_wait != nullptr) report_internal_error(ie_task_finished_with_crc_wait);
    }
    return;
  }
  // Members without a wait take the root's, then those that wait for themselves are redirected.
  // Example: A (the root) and B use each other and neither checksum is final, so A waits for A and
  // B for B. root_wait is A and "other" becomes B; A is then set to wait for B, and B, for which
  // "other" is itself, for A.
  tmodule* root_wait = m->scc_tree_crc_wait;
  if (root_wait == nullptr) return;
  for (tmodule* x = m; x != nullptr; x = x->scc_next)
    if (x->scc_tree_crc_wait == nullptr) x->scc_tree_crc_wait = root_wait;
  tmodule* other = nullptr;
  for (tmodule* x = m; x != nullptr; x = x->scc_next)
    if (x->scc_tree_crc_wait != root_wait) other = x->scc_tree_crc_wait;
  // No member is left waiting for its own checksums.
  for (tmodule* x = m; x != nullptr; x = x->scc_next)
    if (x->scc_tree_crc_wait == x) x->scc_tree_crc_wait = other == x ? root_wait : other;
}

// Returns the first component, seen from the given module, that is unfinished but waits for no
// other. It follows the used units in the same order as tcomponentsearch, so the first member met
// is the root, and callers can list the whole component through scc_next.
tmodule* ttask_handler::find_ready_component(tmodule* module) {
  if (module->scc_finished || visited(module)) return nullptr;
  mark_visited(module);
  if (module->scc_tree_unfinished && !module->scc_waits_for_other) return module;
  for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next)
    if (tmodule* found = find_ready_component(static_cast<tused_unit*>(item)->module))
      return found;
  return nullptr;
}

bool ttask_handler::component_has_unprocessed_other(const tmodule* module) const {
  // No component has been computed for the module yet, so there are no fellow members to wait for.
  if (module->scc_root == nullptr) return false;
  for (const tmodule* x = module->scc_root; x != nullptr; x = x->scc_next)
    if (x != module && x->state != ms_processed) return true;
  return false;
}

int32_t ttask_handler::component_size(const tmodule* root) const {
  int32_t size = 0;
  for (const tmodule* x = root; x != nullptr; x = x->scc_next) ++size;
  return size;
}

// ---------------------------------------------------------------------------
// One step of a module

bool ttask_handler::can_continue(tmodule* m, tmodule*& waits_for) {
  // Stays null when nothing in particular blocks the module, so a false result does not promise a
  // module to wait for.
  waits_for = nullptr;
  // The main module comes last in its component. A program or library is held back entirely while
  // another member is unprocessed; a main unit may run up to ms_compiled, since other members can
  // need its interface, and is stopped there.
  if (m == main_module && component_has_unprocessed_other(m) &&
      (!m->is_unit || m->state == ms_compiled))
    return false;
  if (m->do_reload) return ppu(m)->reload_possible(waits_for, false);
  switch (m->state) {
    case ms_load:
      return ppu(m)->load_can_continue(waits_for);
    case ms_compiling_wait:
    case ms_compiling_waitintf:
      return m->used_units_ready(true, waits_for);
    case ms_compiling_waitimpl:
      return m->used_units_ready(false, waits_for);
    case ms_compiling_waitfinish:
      return m->first_waiting_for(waits_for);
    case ms_compiled_waitcrc:
      return m->crc_wait_module(waits_for);
    default:
      return true;
  }
}

// Runs one step and returns true once the module is processed. The frame is fixed: make the module
// current, restore its snapshot, run the phase its state asks for, then save the snapshot or drop
// the task, and reset the globals so that the next module does not start from this one's.
bool ttask_handler::continue_module(tmodule* m) {
  make_module_current(m);
  ttask* task = find_task(m, true);
  if (task->saved_state) task->RestoreState();
  tasks_changed = false;
  bool processed = false;
  // A pending reload goes before the phase of the state. Such a step returns false, and the module
  // is looked at again in the next round.
  if (m->do_reload) {
    ppu(m)->reload_module();
    task->save_state();
  } else {
    switch (m->state) {
      case ms_registered:
        ppu(m)->begin_load(m->loaded_from);
        break;
      case ms_load:
        ppu(m)->continue_load();
        break;
      case ms_compile:
        if (m == main_module && macro_symtable_stack != nullptr) {
          macro_symtable_stack->clear();
          delete macro_symtable_stack;
          macro_symtable_stack = nullptr;
        }
        compile_module(m);
        break;
      case ms_compiling_wait:
        continue_program(m, m->is_library);
        break;
      case ms_compiling_waitintf:
        continue_unit_interface(m);
        break;
      case ms_compiling_waitimpl:
        continue_unit_implementation(m);
        break;
      case ms_compiling_waitfinish:
        complete_unit(m);
        break;
      case ms_compiled_waitcrc:
        complete_unit_crc_check(m);
        break;
      case ms_compiled:
      case ms_processed:
        break;
      default:
        report_internal_error(ie_task_bad_state);
    }
    // A failed module ends the main loop; its state is left as it is.
    if (m->state == ms_moduleerror) return false;
    // A main unit in a cycle stays at ms_compiled with its task until the other members are
    // processed. A program cannot get that far here, because can_continue holds it back, hence the
    // internal error.
    if (m == main_module && component_has_unprocessed_other(m)) {
      if (!m->is_unit && compiled_or_processed(m))
        report_internal_error(ie_task_main_before_component);
    } else if (m->state == ms_compiled) {
      if (!m->from_unit_file) end_of_module(m);
      // The state is tested again after end_of_module, so the interface check runs only for a unit
      // that is still compiled; ms_processed is set in either case.
      if (m->state == ms_compiled && m->is_unit) ppu(m)->check_left_interface();
      m->state = ms_processed;
    }
    processed = m->state == ms_processed;
    if (processed)
      remove_task(task);
    else
      task->save_state();
  }
  tglobalstate::reset_globals();
  return processed;
}

// ---------------------------------------------------------------------------
// The main loop

void ttask_handler::task_main_loop() {
  // Ends when the main module's whole tree is processed or a module has failed. A round either
  // recompiles flagged or changed modules, steps one member, or takes a fallback; then the
  // components are computed afresh, because a step can add used units and so merge or split them.
  if (main_module == nullptr || main_module->scc_finished) return;
  tmodule* chosen = nullptr;
  for (;;) {
    // Uses the component chosen in the previous round, before its links are rebuilt: the last step
    // may have flagged its members.
    if (main_module->state < ms_compiled && chosen != nullptr) recompile_flagged_modules(chosen);
    compute_components();
    start_module_graph_walk();
    compute_tree_state(main_module);
    if (!main_module->scc_tree_unfinished) return;
    start_module_graph_walk();
    chosen = find_ready_component(main_module);
    if (chosen == nullptr) {
      write_scc();
      // An unfinished graph must contain a component with nothing unfinished below it, so finding
      // none means the tree states contradict each other.
      report_internal_error(ie_task_no_progress);
    }
    if (recompile_flagged_modules(chosen) || recompile_changed_modules(chosen)) continue;
    // The last candidate flagged for reload wins; otherwise one compiled
    // from source before one loaded from its unit file; otherwise the first.
    tmodule* pick = nullptr;
    // Example: with U from a unit file followed by S and T from source, all able to continue, U is
    // taken first and replaced by S, and T does not replace S. If T were flagged for reload, T
    // would win.
    for (tmodule* p = chosen; p != nullptr; p = p->scc_next) {
      tmodule* waits_for = nullptr;
      if (p->state >= ms_processed || !can_continue(p, waits_for)) continue;
      if (pick == nullptr || p->do_reload ||
          (!pick->do_reload && pick->from_unit_file && !p->from_unit_file))
        pick = p;
    }
    if (pick != nullptr) {
      // The fallbacks go from the mildest to the strongest: reload what is flagged, recompile one
      // unit that is part of a wait cycle, and last recompile the members still waiting for a
      // reload.
      if (!continue_module(pick) && pick->state == ms_moduleerror) return;
    } else if (!reload_flagged_modules(chosen) && !recompile_wait_cycles(chosen)) {
      recompile_scc(chosen);
    }
  }
}

// ---------------------------------------------------------------------------
// Fallback steps of a component that cannot move

bool ttask_handler::recompile_flagged_modules(tmodule* root) {
  bool any = false;
  for (tmodule* x = root; x != nullptr;) {
    // Read before recompile_module runs, so the walk does not depend on what that does to the
    // module.
    tmodule* next = x->scc_next;
    if (x->do_recompile) {
      recompile_module(x);
      any = true;
    }
    x = next;
  }
  return any;
}

bool ttask_handler::recompile_changed_modules(tmodule* root) {
  bool any = false;
  for (tmodule* p = root; p != nullptr;) {
    tmodule* next = p->scc_next;
    bool all = false;
    bool full = false;
    // Compares the checksums a module recorded for its used units with those the units have now. A
    // module for which crc_dependencies returns false is skipped. An interface is compared only
    // once it is compiled, and the whole file only when its checksum is final and the module
    // relies on it; before that a difference would prove nothing.
    if (ppu(p)->crc_dependencies(all, full)) {
      for (TLinkedListItem* item = p->used_units->first; item != nullptr; item = item->next) {
        const auto& entry = *static_cast<tused_unit*>(item);
        if (!entry.in_interface && !all) continue;
        const tmodule* r = entry.module;
        const bool interface_changed =
            r->interface_compiled &&
            (r->interface_crc != entry.interface_crc || r->indirect_crc != entry.indirect_crc);
        const bool file_changed = r->crc_final && full && r->crc != entry.crc;
        if (interface_changed || file_changed) {
          recompile_module(p);
          any = true;
          // One changed unit is enough; p is reset now, so its remaining entries are not looked
          // at.
          break;
        }
      }
    }
    p = next;
  }
  return any;
}

// The first pass only asks, the second reloads. False also means that no member was flagged, and
// task_main_loop then tries the next fallback.
bool ttask_handler::reload_flagged_modules(tmodule* root) {
  bool flagged = false;
  for (tmodule* x = root; x != nullptr; x = x->scc_next) {
    if (!x->do_reload) continue;
    flagged = true;
    tmodule* blocking = nullptr;
    // All or nothing: one member that cannot be reloaded yet stops all.
    if (!ppu(x)->reload_possible(blocking, true)) return false;
  }
  if (!flagged) return false;
  for (tmodule* x = root; x != nullptr; x = x->scc_next)
    if (x->do_reload) reload_module(x);
  return true;
}

// Searches depth first for a way from x back to start. It goes on through a used unit only inside
// the component and only where waits_on holds, while a use of start itself ends the search at
// once. The visited marks keep it from running round a cycle that does not contain start.
bool ttask_handler::wait_path_back(tmodule* x, tmodule* start) {
  if (visited(x)) return false;
  mark_visited(x);
  for (TLinkedListItem* item = x->used_units->first; item != nullptr; item = item->next) {
    const auto& entry = *static_cast<tused_unit*>(item);
    tmodule* q = entry.module;
    if (q == start) return true;
    if (q->scc_root == x->scc_root && waits_on(x, entry) && wait_path_back(q, start)) return true;
  }
  // In this state the module is also held up by the modules in its waiting_for list, which need
  // not be among the entries followed above.
  if (x->state == ms_compiling_waitfinish)
    for (tmodule* q : x->waiting_for)
      if (q == start || wait_path_back(q, start)) return true;
  return false;
}

bool ttask_handler::recompile_wait_cycles(tmodule* root) {
  // One walk serves every member: a module searched for one member is not
  // searched again for a later one.
  start_module_graph_walk();
  for (tmodule* p = root; p != nullptr; p = p->scc_next) {
    // A member already compiled from source gains nothing from being recompiled, so the cycle is
    // broken only at one loaded from its unit file. One per call is enough, since the main loop
    // then judges the component again.
    if (!p->from_unit_file) continue;
    if (wait_path_back(p, p)) {
      recompile_module(p);
      return true;
    }
  }
  return false;
}

void ttask_handler::recompile_scc(tmodule* root) {
  // Repeated because recompiling one member may flag another, possibly one already passed. It ends
  // with the first pass that finds no flag, and so relies on recompile_module clearing the flag of
  // its module.
  for (;;) {
    bool any = false;
    for (tmodule* x = root; x != nullptr;) {
      tmodule* next = x->scc_next;
      if (x->do_reload) {
        recompile_module(x);
        any = true;
      }
      x = next;
    }
    if (!any) break;
  }
  // After the recompiles at least one member must be able to move; otherwise the main loop would
  // come back here without progress, so the components are dumped and the compile ends.
  for (tmodule* x = root; x != nullptr; x = x->scc_next) {
    tmodule* waits_for = nullptr;
    if (can_continue(x, waits_for)) return;
  }
  write_scc();
  fail_with_line("ttask_handler.recompile_scc no more do_reloads and still can not continue",
                 ie_task_recompile_scc_stuck);
}

// Refuses a module that is compiled, processed or in a finished component, since others may
// already rely on its result. Like a step, it starts from the module's own state and leaves the
// globals reset.
ttask* ttask_handler::reload_module(tmodule* m) {
  if (compiled_or_processed(m)) {
    write_scc();
    fail_with_line("ttask_handler.reload_module " + name_and_state(m), ie_task_reload_compiled);
  }
  if (m->scc_finished) {
    write_scc();
    fail_with_line("ttask_handler.reload_module " + name_and_state(m), ie_task_reload_finished);
  }
  ttask* task = task_with_state(m);
  ppu(m)->reload_module();
  task->save_state();
  tglobalstate::reset_globals();
  return task;
}

ttask* ttask_handler::recompile_module(tmodule* m) {
  if (compiled_or_processed(m)) {
    write_scc();
    fail_with_line("ttask_handler.recompile_module " + name_and_state(m),
                   ie_task_recompile_compiled);
  }
  if (m->scc_finished) {
    write_scc();
    fail_with_line("ttask_handler.recompile_module " + name_and_state(m),
                   ie_task_recompile_finished);
  }
  ttask* task = task_with_state(m);
  // Only fills a gap: a reason set earlier is kept.
  if (m->recompile_reason == rr_unknown) m->recompile_reason = rr_buildcycle;
  ppu(m)->recompile();
  // The module is reset now: queuing it again drops its old snapshot.
  enqueue_module(m);
  tglobalstate::reset_globals();
  return task;
}

// ---------------------------------------------------------------------------
// Finishing a unit at once

tmodule* ttask_handler::find_continuable_below(tmodule* x) {
  if (visited(x)) return nullptr;
  mark_visited(x);
  // A unit whose unit file proved stale is compiled from its source here;
  // without a source the check ends the compile with its fatal message.
  if (x->do_recompile) {
    ppu(x)->check_sources_for_recompile();
    return x;
  }
  // finishmodule enters a unit in finish_compiles_ after recompiling it, which lets the next
  // search accept its compiling states.
  const bool compiled_here =
      std::find(finish_compiles_.begin(), finish_compiles_.end(), x) != finish_compiles_.end();
  switch (x->state) {
    case ms_compile:
    case ms_compiling_wait:
    case ms_compiling_waitintf:
    case ms_compiling_waitimpl:
    case ms_compiling_waitfinish:
    case ms_compiled_waitcrc:
      // Only a unit that is being compiled on behalf of a finish may be
      // continued from here; any other is compiled by the main loop.
      if (!compiled_here)
        fail_with_line("ttask_handler.finishmodule " + name_and_state(x),
                       ie_task_finish_bad_state);
      [[fallthrough]];
    case ms_registered:
    case ms_load:
    case ms_compiled:
    case ms_processed: {
      for (TLinkedListItem* item = x->used_units->first; item != nullptr; item = item->next)
        if (tmodule* found = find_continuable_below(static_cast<tused_unit*>(item)->module))
          return found;
      tmodule* waits_for = nullptr;
      if (!compiled_or_processed(x) && can_continue(x, waits_for)) return x;
      return nullptr;
    }
    default:
      fail_with_line("ttask_handler.finishmodule " + name_and_state(x), ie_task_finish_bad_state);
  }
}

// Descends only through modules that are compiled or processed. At the first one that is not, it
// reports a circular reference for each unfinished unit it uses and for the first module it waits
// for, then ends the compile.
void ttask_handler::check_finished_below(tmodule* x) {
  if (visited(x)) return;
  mark_visited(x);
  if (!compiled_or_processed(x)) {
    for (TLinkedListItem* item = x->used_units->first; item != nullptr; item = item->next) {
      const tmodule* used = static_cast<tused_unit*>(item)->module;
      if (!compiled_or_processed(used))
        emit_message_2args(msg_unit_circular_unit_reference_between_and, x->real_module_name,
                           used->real_module_name);
    }
    if (!x->waiting_for.empty())
      emit_message_2args(msg_unit_circular_unit_reference_between_and, x->real_module_name,
                         x->waiting_for.front()->real_module_name);
    fail_with_line("CTASK: cannot finish module " + x->real_module_name, ie_task_cannot_finish);
  }
  for (TLinkedListItem* item = x->used_units->first; item != nullptr; item = item->next)
    check_finished_below(static_cast<tused_unit*>(item)->module);
}

void ttask_handler::finishmodule(tmodule* module) {
  // A finished component has nothing left to do below it either.
  if (module->scc_finished) return;
  std::unique_ptr<tglobalstate> caller_state;
  // The units this call compiles from source; they are finished (or the
  // compile has ended) when it returns.
  const std::size_t own_compiles = finish_compiles_.size();
  struct tforget {
    std::vector<tmodule*>& list;
    std::size_t size;
    ~tforget() { list.resize(size); }
  } forget{finish_compiles_, own_compiles};
  bool failed = false;
  for (;;) {
    start_module_graph_walk();
    tmodule* p = find_continuable_below(module);
    if (p == nullptr) break;
    // Recompiling and every step change the global state: the caller's is
    // kept from before the first of them.
    if (!caller_state) caller_state = std::make_unique<tglobalstate>(true);
    if (p->do_recompile) {
      recompile_module(p);
      // Noted after recompile_module has reset it and before the next search, which would
      // otherwise end the compile on meeting a unit in a compiling state.
      finish_compiles_.push_back(p);
      continue;
    }
    if (!continue_module(p) && p->state == ms_moduleerror) {
      failed = true;
      break;
    }
  }
  // A unit that failed has given its messages; the compile ends through
  // the error count.
  if (!failed) {
    start_module_graph_walk();
    check_finished_below(module);
  }
  // Also done after a failure, so the caller goes on with its own state. If no step was taken
  // there is nothing to put back.
  if (caller_state) caller_state->restore_global_state();
}

// Does nothing when no handler exists.
void call_finish_module_hook(tmodule* module) {
  if (finish_module_hook.handler != nullptr && finish_module_hook.routine != nullptr)
    (finish_module_hook.handler->*finish_module_hook.routine)(module);
}

// ---------------------------------------------------------------------------
// The debug dump

tmodule* ttask_handler::write_scc_module(tmodule* m, int32_t level) {
  // Worked out before the visited test, so a root reached a second time is still reported to the
  // module above it. The line of a module is printed after its used units, so the dump shows the
  // deepest units first.
  const bool unfinished_root = !m->scc_finished && m->scc_tree_unfinished && m->scc_root == m;
  if (visited(m)) return unfinished_root ? m : nullptr;
  mark_visited(m);
  tmodule* sub = nullptr;
  for (TLinkedListItem* item = m->used_units->first; item != nullptr; item = item->next) {
    tmodule* found = write_scc_module(static_cast<tused_unit*>(item)->module, level + 1);
    // Only roots of other components count as unfinished sub-components.
    if (sub == nullptr && found != nullptr && found != m->scc_root) sub = found;
  }
  std::string line(static_cast<std::size_t>(2 * level), ' ');
  line += " " + name_and_state(m);
  if (m->scc_finished) line += "  scc_finished";
  // Only the module waited for matters here; whether x can continue is ignored.
  auto wait_text = [this](tmodule* x, const char* label) {
    tmodule* waits_for = nullptr;
    can_continue(x, waits_for);
    return std::string(label) + (waits_for != nullptr ? name_and_state(waits_for) : "nil");
  };
  if (m->scc_root == m) {
    line += " SCC " + std::to_string(component_size(m)) + " WaitForSCC=" +
            flag_text(m->scc_waits_for_other);
    // Checks compute_tree_state against the graph: a root with an unfinished component below it
    // must have scc_waits_for_other set, and one without must not. A mismatch ends the compile
    // here with its own code.
    if (sub != nullptr) {
      line += " unfinished sub scc=" + name_and_state(sub);
      if (!m->scc_waits_for_other) {
        print_debug_line_after_messages(line);
        fail_with_line("ERROR: has unfinished sub scc: " + name_and_state(sub) +
                           " scc_tree_unfinished=" + flag_text(sub->scc_tree_unfinished),
                       ie_task_unfinished_sub_scc);
      }
    } else if (m->scc_waits_for_other) {
      print_debug_line_after_messages(line);
      print_debug_line_after_messages("ERROR: this scc has no unfinished sub scc:");
      for (tmodule* x = m; x != nullptr; x = x->scc_next) {
        std::string member = "  " + name_and_state(x) + " tree_unfinished=" +
                             flag_text(x->scc_tree_unfinished) +
                             " other=" + flag_text(x->scc_waits_for_other);
        if (x->scc_finished) member += " ERROR:scc_finished";
        member += wait_text(x, " WaitsFor=");
        if (x->scc_root != m)
          member += std::string(" ERROR:scc_root=") +
                    (x->scc_root != nullptr ? x->scc_root->module_name : "nil");
        print_debug_line_after_messages(member);
        for_each_used(x, [](tused_unit& entry) {
          const tmodule* used = entry.module;
          print_debug_line_after_messages("    " + name_and_state(used) + " scc_finished=" +
                           flag_text(used->scc_finished) +
                           " tree_unfinished=" + flag_text(used->scc_tree_unfinished));
        });
      }
      report_internal_error(ie_task_no_unfinished_sub_scc);
    }
    line += wait_text(m, " WaitForMod=");
  } else if (m->scc_root != nullptr) {
    line += " scc_root=" + m->scc_root->module_name;
    line += wait_text(m, " WaitForMod=");
  } else {
    line += " ERROR: scc_root=nil";
  }
  print_debug_line_after_messages(line);
  return unfinished_root ? m : sub;
}

void ttask_handler::write_scc() {
  print_debug_line_after_messages("ttask_handler.write_scc");
  if (main_module == nullptr) return;
  // This new walk makes the marks of any walk in progress stale. The callers in the handler can
  // afford that, as each goes straight on to an internal error.
  start_module_graph_walk();
  write_scc_module(main_module, 0);
}

// ---------------------------------------------------------------------------

void create_task_handler() {
  // The old handler goes first: its destructor empties the hook, which the constructor of the new
  // one then fills.
  delete task_handler;
  task_handler = new ttask_handler;
}

void free_task_handler() {
  delete task_handler;
  task_handler = nullptr;
}
