// The global-state snapshot: saving and restoring every global it keeps,
// clearing them between modules, stacks recorded by module id across the
// reloading of a unit, the scanner's free hook, the list of live snapshots
// and the consistency checks with their explanatory lines.

#include "modules/globstat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"
#include "scanner/switches.h"
#include "symbols/symtable.h"
#include "tests/support/message_recorder.h"

namespace {

// Distinct addresses for the objects of units that are only declared here;
// the snapshot never looks inside them.
char object_storage[6];
// Tests only compare these pointers. Each one points at a single char, so code that dereferenced
// one as the real type would read outside the storage. The _a values stand for the saved state and
// the _b values for the state set up before a restore.
tprocinfo* const procinfo_a = reinterpret_cast<tprocinfo*>(&object_storage[0]);
tprocinfo* const procinfo_b = reinterpret_cast<tprocinfo*>(&object_storage[1]);
TAsmData* const asm_data_a = reinterpret_cast<TAsmData*>(&object_storage[2]);
TAsmData* const asm_data_b = reinterpret_cast<TAsmData*>(&object_storage[3]);
TDebugInfo* const debug_info_a = reinterpret_cast<TDebugInfo*>(&object_storage[4]);
TDebugInfo* const debug_info_b = reinterpret_cast<TDebugInfo*>(&object_storage[5]);

// The tests need a message that is ms_on by default, so that ms_off can only come from the queued
// change or from a restored chain.
const int32_t warning_number = msg_scan_misplaced_global_compiler_switch_ignored;

// The current state of a message (low nibble of its state byte).
int current_state_of(int32_t number) { return message_state_of(number) & 0x0F; }

// Fixture giving each test two fresh modules, with main_unit current. Tables and stacks made
// through its helpers are owned by the fixture, so a test can drop or replace pointers to them
// freely without freeing anything.
class GlobstatTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_globstat();
    main_unit = new tmodule(nullptr, "MAINUNIT", "", true);
    used_unit = new tmodule(nullptr, "USEDUNIT", "", true);
    // A snapshot records the current module and checks its stacks against it, so this has to be
    // set before any test constructs one.
    make_module_current(main_unit);
  }

  void TearDown() override {
    // Runs first because the globals may still point at the stacks deleted below. It also applies
    // a message change that is still queued, before the chain of changes is freed.
    tglobalstate::reset_globals();
    make_module_current(nullptr);
    current_token_position = tfileposinfo();
    current_source_position = tfileposinfo();
    // Must come before the next assignment, which overwrites the pointer to the chain and would
    // leak it.
    free_message_state_list(active_settings.message_states);
    active_settings = startup_settings;
    // Stacks go before the tables, since their items point at them.
    for (TSymtablestack* stack : stacks) delete stack;
    // This drops only the fixture's reference. A table also held by a module stays valid until
    // that module, deleted next, is done with it.
    for (TSymtable* table : tables) table->release();
    // A test that deletes the unit itself sets the pointer to null, which makes this delete do
    // nothing.
    delete used_unit;
    delete main_unit;
    done_globstat();
  }

  // A table of the module with that id, released when the test ends.
  TSymtable* table(int32_t module_id) {
    auto* t = new tstt_exceptsymtable;
    // The tests use three sorts of id: that of a real module, 0 for a table belonging to no
    // module, and 999, which no module has.
    t->module_id = module_id;
    tables.push_back(t);
    return t;
  }
  // A stack of the tables, the first at the bottom, freed when the test ends.
  TSymtablestack* stack_of(std::initializer_list<TSymtable*> bottom_up) {
    auto* stack = new TSymtablestack;
    for (TSymtable* t : bottom_up) stack->push(t);
    stacks.push_back(stack);
    return stack;
  }
  // The tables of the stack, top first.
  static std::vector<TSymtable*> tables_of(const TSymtablestack* stack) {
    std::vector<TSymtable*> result;
    for (psymtablestackitem item = stack->top_item; item != nullptr; item = item->next)
      result.push_back(item->symtable);
    return result;
  }

  // The value that ties a table's module_id to its module. File positions store the same number
  // narrowed to uint16_t.
  int32_t id(const tmodule* module) const { return module->unit_index; }

  // Makes the table the module's interface table or its global macro
  // table; the module holds a reference of its own.
  static void set_global_table(tmodule* module, TSymtable* t) {
    replace_table(module->global_symtable, t);
  }
  static void set_global_macro_table(tmodule* module, TSymtable* t) {
    replace_table(module->global_macro_symtable, t);
  }
  static void replace_table(TSymtable*& slot, TSymtable* t) {
    // The replaced table is not destroyed here, because the fixture still holds its own reference.
    // Stacks that list the old table therefore stay valid, and a new table cannot reuse its
    // address, which would blur the comparisons after a reload.
    if (slot != nullptr) slot->release();
    slot = t != nullptr ? t->share() : nullptr;
  }

  // The call must end in the internal error after the explanatory line.
  static void expect_internal_error(int32_t code, const std::string& line,
                                    const std::function<void()>& call) {
    // The leading :: is needed: this member hides the support function of the same name, so an
    // unqualified call would look only at the member, whose parameters differ.
    std::string printed;
    ::expect_internal_error(code, call, &printed);
    // The whole output is compared, so an extra line fails the test as surely as a wrong one.
    EXPECT_EQ(printed, line + "\n");
  }

  // Messages recorded (and so kept quiet); internal errors recorded.
  tmessagecapture capture{false};
  tmodule* main_unit = nullptr;
  tmodule* used_unit = nullptr;
  // One reference to each table is held here, on top of those the modules take.
  std::vector<TSymtable*> tables;
  std::vector<TSymtablestack*> stacks;
};

// ---------------------------------------------------------------------------
// Save and restore

TEST_F(GlobstatTest, RestoreGivesBackEverySavedGlobal) {
  // State A, which the snapshot keeps.
  TSymtablestack* stack_a = stack_of({table(id(main_unit))});
  TSymtablestack* macros_a = stack_of({table(id(main_unit))});
  tscannerfile scanner_a;
  tscannerfile scanner_b;
  ::symtable_stack = stack_a;
  macro_symtable_stack = macros_a;
  current_procinfo = procinfo_a;
  current_block_type = bt_type;
  current_token_position = {12, 3, 1, static_cast<uint16_t>(id(main_unit))};
  // Entries 0 and 1 get different contents, so a restore that mixed them up or copied only the
  // first would be noticed.
  switch_state_stack[0].verbosity = 77;
  switch_state_stack[0].record_pack_size = 2;
  switch_state_stack[1].local_switches.include(cs_check_range);
  switch_state_stack_depth = 2;
  headings_only = true;
  current_source_position = {14, 5, 1, static_cast<uint16_t>(id(main_unit))};
  active_settings.record_pack_size = 8;
  active_settings.local_switch_set.include(cs_check_overflow);
  compile_status.verbosity_mask = 0x1234;
  current_asm_data = asm_data_a;
  current_debug_info = debug_info_a;
  current_source_file_name = "a.pas";
  install_active_scanner(&scanner_a);
  // A directive's change still pending when the module is suspended.
  queue_message_state_change(warning_number, ms_off);

  tglobalstate state(false);

  // The pending change was applied before the settings were taken.
  EXPECT_EQ(pending_message_states, nullptr);
  // An assertion rather than an expectation, since the next line dereferences the pointer.
  ASSERT_NE(state.settings.message_states, nullptr);
  EXPECT_EQ(state.settings.message_states->number, warning_number);
  // Copied after the snapshot on purpose: taking it applies the queued change, so only now do the
  // settings hold the message chain they are compared with later.
  const tsettings settings_a = active_settings;
  const tsavedswitchesstate first_entry_a = switch_state_stack[0];
  const tsavedswitchesstate second_entry_a = switch_state_stack[1];
  EXPECT_EQ(state.scanner, &scanner_a);
  // The name is recorded although restoring does not put it back; after the restore below, the
  // global is empty.
  EXPECT_EQ(state.source_file_name, "a.pas");
  EXPECT_FALSE(state.stacks_by_id);

  // State B: another module with every global different.
  make_module_current(used_unit);
  ::symtable_stack = stack_of({table(id(used_unit))});
  macro_symtable_stack = stack_of({table(id(used_unit))});
  current_procinfo = procinfo_b;
  current_block_type = bt_body;
  current_token_position = {99, 9, 2, static_cast<uint16_t>(id(used_unit))};
  switch_state_stack[0] = tsavedswitchesstate();
  switch_state_stack[5].verbosity = 1;
  switch_state_stack_depth = 6;
  headings_only = false;
  current_source_position = {98, 8, 2, static_cast<uint16_t>(id(used_unit))};
  // The chain is remembered, not freed, before the settings are overwritten. The snapshot's
  // settings still point at it, and the check after the restore expects this very pointer back.
  tmessagestaterecord* chain_a = active_settings.message_states;
  active_settings = startup_settings;
  active_settings.record_pack_size = 1;
  // Overwriting the settings does not by itself put the messages back to their defaults; this call
  // does. The ms_off seen after the restore must then come from the restore itself.
  apply_message_states(nullptr);
  ASSERT_EQ(current_state_of(warning_number), ms_on);
  compile_status.verbosity_mask = 0x1;
  current_asm_data = asm_data_b;
  current_debug_info = debug_info_b;
  current_source_file_name = "b.pas";
  install_active_scanner(&scanner_b);

  state.restore();

  // Restoring also switches the current module back; the test does not call make_module_current
  // for it.
  EXPECT_EQ(current_module, main_unit);
  EXPECT_EQ(::symtable_stack, stack_a);
  EXPECT_EQ(macro_symtable_stack, macros_a);
  EXPECT_EQ(current_procinfo, procinfo_a);
  EXPECT_EQ(current_block_type, bt_type);
  EXPECT_EQ(current_token_position, (tfileposinfo{12, 3, 1, static_cast<uint16_t>(id(main_unit))}));
  EXPECT_EQ(switch_state_stack[0], first_entry_a);
  EXPECT_EQ(switch_state_stack[1], second_entry_a);
  // Entry 5 lies above the saved depth of 2, yet the value written in state B is gone. The whole
  // array is restored, not just the entries in use.
  EXPECT_EQ(switch_state_stack[5], tsavedswitchesstate());
  EXPECT_EQ(switch_state_stack_depth, 2);
  EXPECT_TRUE(headings_only);
  EXPECT_EQ(current_source_position,
            (tfileposinfo{14, 5, 1, static_cast<uint16_t>(id(main_unit))}));
  EXPECT_TRUE(active_settings == settings_a);
  EXPECT_EQ(active_settings.message_states, chain_a);
  // The restored chain is in force again.
  EXPECT_EQ(current_state_of(warning_number), ms_off);
  EXPECT_EQ(compile_status.verbosity_mask, 0x1234);
  EXPECT_EQ(current_asm_data, asm_data_a);
  EXPECT_EQ(current_debug_info, debug_info_a);
  // The source file name is the module's business, not the snapshot's.
  EXPECT_EQ(current_source_file_name, "");
}

// The constructor saves bt_const, save() replaces it with bt_var, and bt_none is set before
// restoring, so bt_var can only come from the second save. The count of 1 shows that saving again
// does not list the snapshot twice.
TEST_F(GlobstatTest, SavingAgainRetakesTheSnapshotInPlace) {
  current_block_type = bt_const;
  tglobalstate state(false);
  current_block_type = bt_var;
  headings_only = true;
  state.save();
  current_block_type = bt_none;
  headings_only = false;
  state.restore();
  EXPECT_EQ(current_block_type, bt_var);
  EXPECT_TRUE(headings_only);
  EXPECT_EQ(live_global_state_count(), 1);
}

TEST_F(GlobstatTest, ResetGlobalsClearsTheModuleGlobals) {
  tscannerfile scanner;
  ::symtable_stack = stack_of({table(id(main_unit))});
  macro_symtable_stack = stack_of({table(id(main_unit))});
  current_procinfo = procinfo_a;
  current_block_type = bt_except;
  switch_state_stack[3].verbosity = 5;
  switch_state_stack_depth = 4;
  headings_only = true;
  current_asm_data = asm_data_a;
  current_debug_info = debug_info_a;
  current_source_file_name = "a.pas";
  install_active_scanner(&scanner);
  queue_message_state_change(warning_number, ms_off);
  const tfileposinfo position{7, 7, 1, static_cast<uint16_t>(id(main_unit))};
  current_source_position = position;
  current_token_position = position;

  tglobalstate::reset_globals();

  EXPECT_EQ(::symtable_stack, nullptr);
  EXPECT_EQ(macro_symtable_stack, nullptr);
  EXPECT_EQ(current_procinfo, nullptr);
  EXPECT_EQ(current_block_type, bt_none);
  // Every entry is checked, not only those below the old depth of 4, so no switches leak into the
  // next module.
  EXPECT_TRUE(std::all_of(std::begin(switch_state_stack), std::end(switch_state_stack),
                          [](const tsavedswitchesstate& e) { return e == tsavedswitchesstate(); }));
  EXPECT_EQ(switch_state_stack_depth, 0);
  EXPECT_FALSE(headings_only);
  EXPECT_EQ(current_asm_data, nullptr);
  EXPECT_EQ(current_debug_info, nullptr);
  EXPECT_EQ(current_source_file_name, "");
  EXPECT_EQ(active_scanner(), nullptr);
  // The pending switches took effect.
  EXPECT_EQ(pending_message_states, nullptr);
  EXPECT_EQ(current_state_of(warning_number), ms_off);
  // What belongs to no module stays.
  EXPECT_EQ(current_module, main_unit);
  EXPECT_EQ(current_source_position, position);
  EXPECT_EQ(current_token_position, position);
}

TEST_F(GlobstatTest, SnapshotOfALoadingModuleHoldsNoStacks) {
  // Must be set before the snapshot is made, because the state at saving time decides whether
  // stacks are kept.
  main_unit->state = ms_load;
  ::symtable_stack = stack_of({table(id(main_unit))});
  macro_symtable_stack = stack_of({table(id(main_unit))});
  tglobalstate state(false);
  EXPECT_EQ(state.symtable_stack, nullptr);
  EXPECT_EQ(state.macro_stack, nullptr);

  ::symtable_stack = stack_of({});
  // Empty stacks are still non-null pointers, so the null results below show that the restore
  // overwrites the globals even when it has nothing to put there.
  macro_symtable_stack = stack_of({});
  state.restore();
  EXPECT_EQ(::symtable_stack, nullptr);
  EXPECT_EQ(macro_symtable_stack, nullptr);
}

// ---------------------------------------------------------------------------
// Stacks recorded by module id

TEST_F(GlobstatTest, StacksByIdSurviveTheReloadingOfAUsedUnit) {
  TSymtable* own = table(id(main_unit));
  TSymtable* used_interface = table(id(used_unit));
  TSymtable* used_macros = table(id(used_unit));
  // Id 0 names no module, so this entry is neither checked on saving nor replaced on restoring.
  TSymtable* compiler_made = table(0);
  // Saving by id requires each foreign entry to be the table its module currently holds; without
  // these two calls the snapshot would end in an internal error.
  set_global_table(used_unit, used_interface);
  set_global_macro_table(used_unit, used_macros);
  TSymtablestack* stack = stack_of({compiler_made, used_interface, own});
  TSymtablestack* macros = stack_of({used_macros});
  ::symtable_stack = stack;
  macro_symtable_stack = macros;

  tglobalstate state(true);
  EXPECT_TRUE(state.stacks_by_id);
  std::vector<int32_t> ids;
  // The ids are written into the items of the live stack itself, which is why they can be read
  // here without going through the snapshot.
  for (psymtablestackitem item = stack->top_item; item != nullptr; item = item->next)
    ids.push_back(item->module_id);
  EXPECT_EQ(ids, (std::vector<int32_t>{id(main_unit), id(used_unit), 0}));
  EXPECT_EQ(macros->top_item->module_id, id(used_unit));

  // The used unit is reloaded: it gets new tables.
  TSymtable* reloaded_interface = table(id(used_unit));
  TSymtable* reloaded_macros = table(id(used_unit));
  set_global_table(used_unit, reloaded_interface);
  set_global_macro_table(used_unit, reloaded_macros);
  tglobalstate::reset_globals();

  state.restore();
  EXPECT_EQ(::symtable_stack, stack);
  // The same stack object returns with its entries updated in place. From the top: the current
  // module's own table is kept, the used unit's id leads to its new interface table, and the entry
  // with id 0 stays.
  EXPECT_EQ(tables_of(stack), (std::vector<TSymtable*>{own, reloaded_interface, compiler_made}));
  EXPECT_EQ(tables_of(macros), (std::vector<TSymtable*>{reloaded_macros}));
}

TEST_F(GlobstatTest, StacksNotByIdAreRestoredAsTheyWere) {
  TSymtable* used_interface = table(id(used_unit));
  set_global_table(used_unit, used_interface);
  TSymtablestack* stack = stack_of({used_interface});
  ::symtable_stack = stack;
  tglobalstate state(false);
  // The module now holds another table, but without ids the restore does not look it up, so the
  // old pointer remains in the stack.
  set_global_table(used_unit, table(id(used_unit)));
  state.restore();
  EXPECT_EQ(tables_of(stack), (std::vector<TSymtable*>{used_interface}));
}

// ---------------------------------------------------------------------------
// Consistency checks

TEST_F(GlobstatTest, SavingByIdChecksEveryForeignEntry) {
  // The used unit's state text is the module's own description: the name
  // of its state value.
  main_unit->state = ms_compile;
  used_unit->state = ms_compiled;
  set_global_table(used_unit, table(id(used_unit)));
  set_global_macro_table(used_unit, table(id(used_unit)));
  TSymtable* unknown = table(999);
  // Carries the right module id but is neither of the tables set above, so the check has to
  // compare the tables themselves and not just their ids.
  TSymtable* not_the_interface = table(id(used_unit));

  struct Case {
    TSymTableStackKind kind;
    TSymtable* entry;
    int32_t code;
    std::string line;
  };
  const std::string head = "tglobalstate.save_symtable_stack MAINUNIT ms_compile";
  const Case cases[] = {
      {stsk_global, unknown, ie_globstat_unknown_module_id,
       head + " stsk_global unknown moduleid: 999"},
      {stsk_macro, unknown, ie_globstat_unknown_module_id,
       head + " stsk_macro unknown moduleid: 999"},
      {stsk_global, not_the_interface, ie_globstat_not_global_symtable,
       head + " globalsymstack: item is not globalsymtable of USEDUNIT ms_compiled"},
      {stsk_macro, not_the_interface, ie_globstat_not_global_macro_symtable,
       head + " globalmacrosymstack: item is not globalmacrosymtable of USEDUNIT ms_compiled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The current module's own table is accepted although it was never set as main_unit's
    // interface or macro table; only foreign entries are checked.
    TSymtablestack* good = stack_of({table(id(main_unit))});
    // The faulty entry sits below a good one, so the check must walk the whole stack and not stop
    // at the top.
    TSymtablestack* bad = stack_of({c.entry, table(id(main_unit))});
    ::symtable_stack = c.kind == stsk_global ? bad : good;
    macro_symtable_stack = c.kind == stsk_macro ? bad : good;
    expect_internal_error(c.code, c.line, [] { tglobalstate state(true); });
    // A snapshot that could not be taken is not left in the list.
    EXPECT_EQ(live_global_state_count(), 0);
  }

  // Without recording by id nothing is checked.
  ::symtable_stack = stack_of({unknown});
  EXPECT_EQ(internal_error_of([] { tglobalstate unchecked(false); }), 0);
}

TEST_F(GlobstatTest, ReloadingStacksOfALoadingModuleIsAnInternalError) {
  ::symtable_stack = stack_of({table(id(main_unit))});
  tglobalstate state(true);
  // Changed only after saving. Had the module been loading earlier, the snapshot would hold no
  // stacks and there would be nothing to reload.
  main_unit->state = ms_load;
  expect_internal_error(ie_globstat_reload_while_loading,
                        "tglobalstate.reload_symtable_stack MAINUNIT ms_load",
                        [&] { state.restore(); });
}

TEST_F(GlobstatTest, ReloadingAnEntryOfAFreedUnitIsAnInternalError) {
  TSymtable* used_interface = table(id(used_unit));
  set_global_table(used_unit, used_interface);
  ::symtable_stack = stack_of({used_interface});
  tglobalstate state(true);
  // Read before the delete, since the expected message needs the id of a module that no longer
  // exists.
  const int32_t freed_id = id(used_unit);
  delete used_unit;
  used_unit = nullptr;
  expect_internal_error(ie_globstat_unknown_module_id,
                        "tglobalstate.reload_symtable_stack MAINUNIT ms_registered stsk_global "
                        "unknown moduleid: " + std::to_string(freed_id),
                        [&] { state.restore(); });
}

// ---------------------------------------------------------------------------
// The scanner hook and the list of live snapshots

TEST_F(GlobstatTest, AFreedScannerIsForgottenByTheSnapshotsHoldingIt) {
  auto freed = std::make_unique<tscannerfile>();
  tscannerfile kept;
  const tfileposinfo position{5, 6, 1, static_cast<uint16_t>(id(main_unit))};
  current_token_position = position;
  current_source_position = position;
  current_block_type = bt_var;
  current_source_file_name = "a.pas";

  install_active_scanner(freed.get());
  tglobalstate first(false);
  tglobalstate second(false);
  install_active_scanner(&kept);
  tglobalstate other(false);

  // Uninstalled first so that the active scanner never points at a freed object; the snapshots
  // still hold it until the hook clears them.
  install_active_scanner(nullptr);
  freed.reset();

  // The token position and block type are reset along with the scanner, while the source position,
  // which had the same value, is kept.
  for (tglobalstate* state : {&first, &second}) {
    EXPECT_EQ(state->scanner, nullptr);
    EXPECT_EQ(state->token_position, tfileposinfo());
    EXPECT_EQ(state->block_type, bt_none);
    // Nothing else changes.
    EXPECT_EQ(state->source_position, position);
    EXPECT_EQ(state->module, main_unit);
    EXPECT_EQ(state->source_file_name, "a.pas");
  }
  EXPECT_EQ(other.scanner, &kept);
  EXPECT_EQ(other.token_position, position);
  EXPECT_EQ(other.block_type, bt_var);
}

TEST_F(GlobstatTest, TheFreeHookIsInstalledOnlyBetweenStartAndShutDown) {
  EXPECT_EQ(scanner_free_hook, &scanner_freed_notification);
  done_globstat();
  EXPECT_EQ(scanner_free_hook, nullptr);
  tscannerfile scanner;
  install_active_scanner(&scanner);
  {
    // A snapshot made after shut-down released the list is not harmed by
    // a scanner freed without the hook, and its end does not fail.
    tglobalstate state(false);
    {
      tscannerfile other;
    }
    EXPECT_EQ(state.scanner, &scanner);
  }
  // Pairs with the done_globstat call in TearDown. The snapshot's inner scope has ended by now, so
  // it was destroyed while the list was still shut down.
  init_globstat();
}

TEST_F(GlobstatTest, TheListHoldsExactlyTheLiveSnapshots) {
  std::vector<std::unique_ptr<tglobalstate>> states;
  for (int i = 0; i < 25; ++i) states.push_back(std::make_unique<tglobalstate>(false));
  EXPECT_EQ(live_global_state_count(), 25);
  // Remove from the front, the middle and the end.
  for (int index : {0, 12, 24, 5}) states[static_cast<std::size_t>(index)].reset();
  EXPECT_EQ(live_global_state_count(), 21);
  std::vector<tglobalstate*> listed;
  for (int32_t i = 0; i < live_global_state_count(); ++i) listed.push_back(live_global_state(i));
  std::vector<tglobalstate*> expected;
  for (const auto& state : states)
    if (state) expected.push_back(state.get());
  // Both sides are sorted because the test asks only which snapshots are listed, not in what
  // order.
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  // With 21 snapshots the valid indexes are 0 to 20, so 21 is the first one past the end and gives
  // null.
  EXPECT_EQ(live_global_state(21), nullptr);
  states.clear();
  EXPECT_EQ(live_global_state_count(), 0);
}

}  // namespace
