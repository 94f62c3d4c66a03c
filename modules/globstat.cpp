/*
 * Copies the compiler's globals into a snapshot object and writes them back later, leaving the
 * scope stacks themselves in place and keeping only pointers to them. When stacks are kept by id,
 * saving writes a module id into each stack entry, and restoring uses those ids to look up the
 * tables anew. A file-wide list holds a pointer to each live snapshot; the constructor and
 * destructor maintain it. The scanner's free hook walks that list so that no listed snapshot keeps
 * a pointer to a freed scanner, which works only between init_globstat and done_globstat.
 */
#include "modules/globstat.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/finput.h"
#include "base/verbose.h"
#include "debuginfo/dbgbase.h"
#include "modules/fmodule.h"
#include "symbols/symtable.h"

namespace {

// ---------------------------------------------------------------------------
// The live snapshots

// Grows by this many slots when full.
constexpr std::size_t live_list_growth = 10;

// The list does not own the snapshots; whoever creates a snapshot also destroys it.
std::vector<tglobalstate*> live_states;

void add_live_state(tglobalstate* state) {
  // Reserving here, before push_back finds the vector full, replaces the library's own growth step
  // with a fixed one.
  if (live_states.size() == live_states.capacity())
    live_states.reserve(live_states.capacity() + live_list_growth);
  live_states.push_back(state);
}

// The slot of a removed snapshot takes the last entry.
void remove_live_state(const tglobalstate* state) {
  // Removing A from [A, B, C] leaves [C, B], so indexes into the list do not stay valid across a
  // removal. A state that is not listed is ignored.
  auto found = std::find(live_states.begin(), live_states.end(), state);
  if (found == live_states.end()) return;
  *found = live_states.back();
  live_states.pop_back();
}

// ---------------------------------------------------------------------------
// Explanatory lines of the consistency checks

const char* kind_name(TSymTableStackKind kind) {
  return kind == stsk_global ? "stsk_global" : "stsk_macro";
}

// The module's name, a blank and its state text (both parts empty for no
// module).
std::string module_and_state(const tmodule* module) {
  if (module == nullptr) return " ";
  std::string text = module->module_name;
  text += ' ';
  text += module->describe_state();
  return text;
}

// Writes the line on standard output (after any message still buffered),
// then reports the internal error.
[[noreturn]] void fail_with_line(const std::string& line, int32_t code) {
  flush_message_output();
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  report_internal_error(code);
}

// A module being loaded from its compiled-unit file has no scope stacks.
bool loading_from_unit_file(const tmodule* module) { return module->state == ms_load; }

// The module's interface (global) table or its global macro table.
TSymtable* unit_table_of(const tmodule* module, TSymTableStackKind kind) {
  return kind == stsk_global ? module->global_symtable
                             : module->global_macro_symtable;
}

// The module id of the module, 0 for none.
int32_t id_of(const tmodule* module) { return module != nullptr ? module->unit_index : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// The snapshot

tglobalstate::tglobalstate(bool by_id) {
  // Stands outside the try block: if adding fails, there is no entry to take out again.
  add_live_state(this);
  try {
    save_global_state(by_id);
  } catch (...) {
    // The destructor does not run for an object that was never made.
    remove_live_state(this);
    throw;
  }
}

tglobalstate::~tglobalstate() { remove_live_state(this); }

void tglobalstate::save_global_state(bool by_id) {
  stacks_by_id = by_id;
  module = current_module;
  // With no current module the stacks are still kept; only a module in ms_load gets null stacks.
  if (module == nullptr || !loading_from_unit_file(module)) {
    symtable_stack = ::symtable_stack;
    if (by_id) save_symtable_stack(symtable_stack, stsk_global);
    macro_stack = macro_symtable_stack;
    if (by_id) save_symtable_stack(macro_stack, stsk_macro);
  } else {
    symtable_stack = nullptr;
    macro_stack = nullptr;
  }
  procinfo = current_procinfo;
  block_type = current_block_type;
  token_position = current_token_position;
  apply_pending_switches();
  // Copies the whole array, including slots above the current depth; the depth saved next tells
  // which entries count.
  std::copy(std::begin(switch_state_stack), std::end(switch_state_stack), std::begin(switch_stack));
  switch_stack_depth = switch_state_stack_depth;
  headings_only = ::headings_only;
  source_position = current_source_position;
  settings = active_settings;
  verbosity = compile_status.verbosity_mask;
  asm_data = current_asm_data;
  debug_info = current_debug_info;
  source_file_name = current_source_file_name;
  scanner = active_scanner();
}

void tglobalstate::restore_global_state() {
  // Must come first: the assignments below then win over whatever making the module current sets.
  make_module_current(module);
  current_token_position = token_position;
  current_block_type = block_type;
  std::copy(std::begin(switch_stack), std::end(switch_stack), std::begin(switch_state_stack));
  switch_state_stack_depth = switch_stack_depth;
  ::headings_only = headings_only;
  ::symtable_stack = symtable_stack;
  // The stack is patched in place, entry by entry, so the global pointer itself does not change
  // here.
  if (stacks_by_id) reload_symtable_stack(::symtable_stack, stsk_global);
  macro_symtable_stack = macro_stack;
  if (stacks_by_id) reload_symtable_stack(macro_symtable_stack, stsk_macro);
  current_procinfo = procinfo;
  current_source_position = source_position;
  active_settings = settings;
  compile_status.verbosity_mask = verbosity;
  // Needs active_settings already restored, since it works from the message states held there.
  apply_message_states(active_settings.message_states);
  current_asm_data = asm_data;
  current_debug_info = debug_info;
}

void tglobalstate::reset_globals() {
  ::symtable_stack = nullptr;
  macro_symtable_stack = nullptr;
  current_procinfo = nullptr;
  current_block_type = bt_none;
  apply_pending_switches();
  std::fill(std::begin(switch_state_stack), std::end(switch_state_stack), tsavedswitchesstate());
  switch_state_stack_depth = 0;
  ::headings_only = false;
  current_asm_data = nullptr;
  current_debug_info = nullptr;
  current_source_file_name.clear();
  install_active_scanner(nullptr);
}

void tglobalstate::save_symtable_stack(TSymtablestack* stack, TSymTableStackKind kind) {
  if (stack == nullptr) return;
  const int32_t own_id = id_of(current_module);
  // Example with own id 3 and entries of ids 3, 0 and 7: each id is recorded, 3 and 0 need no
  // check, and 7 must name a known module whose table for this kind is the very table in the
  // entry.
  for (psymtablestackitem item = stack->top_item; item != nullptr; item = item->next) {
    const int32_t id = item->symtable->module_id;
    item->module_id = id;
    if (id <= 0 || id == own_id) continue;
    const tmodule* owner = module_by_id(id);
    // Compares pointers because a reload puts this same lookup's result into the entry; a
    // different table would be silently replaced then.
    if (owner != nullptr && item->symtable == unit_table_of(owner, kind)) continue;
    const std::string head =
        "tglobalstate.save_symtable_stack " + module_and_state(current_module);
    if (owner == nullptr)
      fail_with_line(head + " " + kind_name(kind) + " unknown moduleid: " + std::to_string(id),
                     ie_globstat_unknown_module_id);
    if (kind == stsk_global)
      fail_with_line(head + " globalsymstack: item is not globalsymtable of " +
                         module_and_state(owner),
                     ie_globstat_not_global_symtable);
    fail_with_line(head + " globalmacrosymstack: item is not globalmacrosymtable of " +
                       module_and_state(owner),
                   ie_globstat_not_global_macro_symtable);
  }
}

void tglobalstate::reload_symtable_stack(TSymtablestack* stack, TSymTableStackKind kind) {
  // Tested before the null check, so restoring by id fails for a module in ms_load even when its
  // saved stacks are null.
  if (module != nullptr && loading_from_unit_file(module))
    fail_with_line("tglobalstate.reload_symtable_stack " + module_and_state(module),
                   ie_globstat_reload_while_loading);
  if (stack == nullptr) return;
  const int32_t own_id = id_of(module);
  for (psymtablestackitem item = stack->top_item; item != nullptr; item = item->next) {
    // Reads the id kept in the entry, not the one in its table, because the old table may be gone
    // once its unit was reloaded.
    const int32_t id = item->module_id;
    if (id <= 0 || id == own_id) continue;
    const tmodule* owner = module_by_id(id);
    // A unit that was freed since the stack was saved cannot give a table.
    if (owner == nullptr)
      fail_with_line("tglobalstate.reload_symtable_stack " + module_and_state(module) + " " +
                         kind_name(kind) + " unknown moduleid: " + std::to_string(id),
                     ie_globstat_unknown_module_id);
    item->symtable = unit_table_of(owner, kind);
  }
}

// ---------------------------------------------------------------------------
// The list of live snapshots and the scanner hook

int32_t live_global_state_count() { return static_cast<int32_t>(live_states.size()); }

tglobalstate* live_global_state(int32_t index) {
  // The negative test comes before the cast, which would turn -1 into a huge unsigned value.
  if (index < 0 || static_cast<std::size_t>(index) >= live_states.size()) return nullptr;
  return live_states[static_cast<std::size_t>(index)];
}

void scanner_freed_notification(tscannerfile* scanner) {
  // Goes on after a match, since several snapshots may hold the same scanner.
  for (tglobalstate* state : live_states) {
    if (state->scanner != scanner) continue;
    state->scanner = nullptr;
    state->token_position = tfileposinfo();
    state->block_type = bt_none;
  }
}

void init_globstat() { scanner_free_hook = scanner_freed_notification; }

void done_globstat() {
  scanner_free_hook = nullptr;
  // Swapping with an empty vector also releases the storage, which clear() would keep. Snapshots
  // still alive are not deleted, and their destructors later find no entry and do nothing.
  std::vector<tglobalstate*>().swap(live_states);
}
