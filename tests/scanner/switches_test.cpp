// Switch letters, the pending switch changes with their flush, the state
// test of IFOPT, and the switch stack of PUSH and POP.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/systeminfo.h"
#include "directive_fixture.h"
#include "modules/fmodule.h"
#include "scanner/switches.h"
#include "tests/support/saved_global.h"

namespace scanner_test {
namespace {

// The switch functions work on globals: pending_state, the switch stack and active_settings. A
// handler records a change in the pending state, and apply_pending_switches moves it into the
// active settings, so a test that checks a recorded switch must flush first. A value left behind
// would leak into the next test, which is why both SetUp and TearDown reset them.
class SwitchTest : public DirectiveTest {
protected:
  void SetUp() override {
    DirectiveTest::SetUp();
    pending_state = tpendingstate();
    switch_state_stack_depth = 0;
    active_settings.message_states = nullptr;
    // Sources with {$PUSH} and {$POP} reach the handlers through this registration; tests that
    // call directive_push directly do not need it.
    add_directive("PUSH", directive_all, directive_push);
    add_directive("POP", directive_all, directive_pop);
  }
  void TearDown() override {
    // The message records belong to no one in particular; the tests free
    // the chains they made.
    apply_pending_switches();
    // The flush just above moves queued message records into the active chain, so freeing that
    // chain releases them too. The null state set next keeps the settings from pointing at freed
    // records.
    free_message_state_list(active_settings.message_states);
    apply_message_states(nullptr);
    pending_state = tpendingstate();
    switch_state_stack_depth = 0;
    if (module != nullptr) {
      // Cleared before the delete so that the global does not point to a dead module.
      current_module = nullptr;
      delete module;
    }
    DirectiveTest::TearDown();
  }
  // A current module whose global directives are (not) allowed.
  void make_module(bool global_directives_allowed) {
    // The test owns the module and TearDown deletes it. Call this at most once per test, since a
    // second call would overwrite the pointer to the first module.
    module = new tmodule(nullptr, "SWITCHES", "", false);
    module->global_directives_allowed = global_directives_allowed;
    current_module = module;
  }
  tmodule* module = nullptr;
};

bool range_checks() { return active_settings.local_switch_set.contains(cs_check_range); }

TEST_F(SwitchTest, LetterSwitchesActByTheTableOfTheMode) {
  struct tcase {
    tmodeswitches mode;
    char letter;
    char state;
    int32_t message;       // 0: none
    std::string argument;  // of the message
  };
  // The same letter can mean different things by mode: U+ is unsupported in the default mode but
  // illegal in the macpas mode. The state counts too, as U- passes silently where U+ warns. A
  // lower case letter is reported in upper case, so 'e' gives $E.
  const std::vector<tcase> cases = {
      {default_mode, 'F', '+', msg_scan_ignored_compiler_switch, "$F"},
      {default_mode, 'K', '+', msg_scan_unsupported_switch, "$K"},
      {default_mode, 'U', '-', 0, ""},
      {default_mode, 'U', '+', msg_scan_unsupported_switch, "$U"},
      {default_mode, 'E', '+', msg_scan_the_switch_is_not_supported_by, "$E"},
      {default_mode, 'e', '-', msg_scan_the_switch_is_not_supported_by, "$E"},
      {default_mode, '1', '+', msg_scan_illegal_compiler_switch, ""},
      {default_mode, 'R', '*', msg_scan_illegal_compiler_switch, ""},
      {macpas_mode, 'U', '+', msg_scan_illegal_compiler_switch, "$U"},
      {macpas_mode, 'G', '+', msg_scan_ignored_compiler_switch, "$G"},
      {macpas_mode, 'A', '+', msg_scan_unsupported_switch, "$A"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + c.state);
    messages.clear();
    active_settings.mode_switch_set = c.mode;
    const tsettings before = active_settings;
    handle_switch_letter(c.letter, c.state);
    // Flushing before the comparison brings out a change that was only recorded; without it the
    // settings would look equal even if a letter had queued something.
    apply_pending_switches();
    if (c.message == 0) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages.messages[0].number, c.message);
      // The argument is searched for with its quotes, so the rows with an empty argument look for
      // two adjoining quotes in the message.
      EXPECT_NE(messages.messages[0].text.find("\"" + c.argument + "\""), std::string::npos)
          << messages.messages[0].text;
    }
    // None of these letters changes a setting (E never changes).
    EXPECT_TRUE(active_settings == before);
  }
}

TEST_F(SwitchTest, LocalSwitchesDifferPerModeAndWaitForTheFlush) {
  struct tcase {
    tmodeswitches mode;
    char letter;
    tlocalswitch sw;
  };
  // J and the other letters are looked up in the table of the current mode: J is
  // cs_typed_const_writable by default and cs_external_var in the macpas mode.
  const std::vector<tcase> cases = {
      {default_mode, 'R', cs_check_range},         {default_mode, 'q', cs_check_overflow},
      {default_mode, 'J', cs_typed_const_writable}, {macpas_mode, 'J', cs_external_var},
      {default_mode, 'G', cs_imported_data},       {macpas_mode, 'Z', cs_externally_visible},
      {default_mode, 'P', cs_openstring},          {macpas_mode, 'B', cs_full_boolean_eval},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.letter);
    active_settings.mode_switch_set = c.mode;
    // Starting from an empty set lets the comparisons below show that the letter changed its own
    // switch and no other.
    active_settings.local_switch_set = tlocalswitches{};
    handle_switch_letter(c.letter, '+');
    EXPECT_FALSE(active_settings.local_switch_set.contains(c.sw));
    apply_pending_switches();
    EXPECT_EQ(active_settings.local_switch_set, tlocalswitches{c.sw});
    handle_switch_letter(c.letter, '-');
    apply_pending_switches();
    EXPECT_EQ(active_settings.local_switch_set, tlocalswitches{});
  }
  // Several pending changes build on each other, starting from the active
  // switches; "*" takes the command-line value.
  active_settings.mode_switch_set = default_mode;
  active_settings.local_switch_set = tlocalswitches{cs_check_io};
  startup_settings.local_switch_set.include(cs_check_stack);
  // The first record must start from the active set and the later ones from the pending set. From
  // {io}, adding range, removing io and taking stack from the startup settings gives {range,
  // stack}; if each record started from the active set, the last would undo the first two.
  record_pending_local_switch(cs_check_range, '+');
  record_pending_local_switch(cs_check_io, '-');
  record_pending_local_switch(cs_check_stack, '*');
  apply_pending_switches();
  EXPECT_EQ(active_settings.local_switch_set, (tlocalswitches{cs_check_range, cs_check_stack}));
  // The startup settings were changed for the "*" case above, so the switch is taken out again by
  // hand.
  startup_settings.local_switch_set.exclude(cs_check_stack);
}

TEST_F(SwitchTest, ARangeCheckSwitchHoldsFromTheNextTokenOn) {
  tscannerfile& s = open_active("a {$R+,Q+} b c {$R-} d");
  std::vector<bool> range;
  std::vector<bool> overflow;
  for (;;) {
    s.read_next_token(true);
    if (s.token == _EOF) break;
    // The state is sampled right after a token, when directives met on the way to it are still
    // pending. {$R+,Q+} is read together with b, so b still sees both switches off and c is the
    // first to see them on.
    range.push_back(range_checks());
    overflow.push_back(active_settings.local_switch_set.contains(cs_check_overflow));
  }
  // a, b (the directive was read with b), c, d
  EXPECT_EQ(range, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(overflow, (std::vector<bool>{false, false, true, true}));
  // {$R-} before d: off from the token after d.
  s.read_next_token(true);
  EXPECT_FALSE(range_checks());
}

TEST_F(SwitchTest, PackingOptimizationAndEnumerationLetters) {
  handle_switch_letter('A', '-');
  // The pack size waits for the flush like a local switch, so the starting value 0 is still there.
  // After the flush A- gives 1 and A+ gives 4.
  EXPECT_EQ(active_settings.record_pack_size, 0);
  apply_pending_switches();
  EXPECT_EQ(active_settings.record_pack_size, 1);
  handle_switch_letter('A', '+');
  apply_pending_switches();
  EXPECT_EQ(active_settings.record_pack_size, 4);

  // O and Z change at once.
  active_settings.optimizer_switch_set = toptimizerswitches{cs_opt_size};
  handle_switch_letter('O', '+');
  EXPECT_EQ(active_settings.optimizer_switch_set,
            (toptimizerswitches{cs_opt_level1, cs_opt_level2, cs_opt_peephole,
                                cs_opt_remove_empty_proc, cs_opt_unused_para}));
  handle_switch_letter('O', '-');
  EXPECT_EQ(active_settings.optimizer_switch_set, toptimizerswitches{});
  handle_switch_letter('Z', '-');
  EXPECT_EQ(active_settings.enum_pack_size, 1);
  handle_switch_letter('Z', '+');
  EXPECT_EQ(active_settings.enum_pack_size, 4);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SwitchTest, ModuleSwitchesOnlyWhereGlobalDirectivesAreAllowed) {
  make_module(true);
  // Excluded first so that X+ has something to change. Module switches act at once, so no flush is
  // needed before the check.
  active_settings.module_switch_set.exclude(cs_extsyntax);
  handle_switch_letter('X', '+');
  EXPECT_TRUE(active_settings.module_switch_set.contains(cs_extsyntax));

  // Debug information stays on while line information is on globally.
  active_settings.module_switch_set.include(cs_debuginfo);
  active_settings.global_switch_set.include(cs_use_lineinfo);
  // D- is ignored without a message while cs_use_lineinfo is set. The same letter works once that
  // global switch is gone.
  handle_switch_letter('D', '-');
  EXPECT_TRUE(active_settings.module_switch_set.contains(cs_debuginfo));
  active_settings.global_switch_set.exclude(cs_use_lineinfo);
  handle_switch_letter('D', '-');
  EXPECT_FALSE(active_settings.module_switch_set.contains(cs_debuginfo));
  EXPECT_TRUE(messages.empty());

  // The same module now refuses global directives: X- leaves the switch on and reports it as
  // misplaced.
  module->global_directives_allowed = false;
  handle_switch_letter('X', '-');
  EXPECT_TRUE(active_settings.module_switch_set.contains(cs_extsyntax));
  EXPECT_EQ(messages.count_of(msg_scan_misplaced_global_compiler_switch_ignored), 1);
  // E is refused as misplaced first.
  handle_switch_letter('E', '+');
  // The check of the place comes before the check of the letter, so E adds a second misplaced
  // message and no "not supported" one.
  EXPECT_EQ(messages.count_of(msg_scan_misplaced_global_compiler_switch_ignored), 2);
  EXPECT_EQ(messages.count_of(msg_scan_the_switch_is_not_supported_by), 0);
}

TEST_F(SwitchTest, StateTestReadsTheActiveSettings) {
  active_settings.local_switch_set = tlocalswitches{cs_check_range};
  active_settings.module_switch_set.include(cs_extsyntax);
  active_settings.enum_pack_size = 4;
  struct tcase {
    char letter;
    char state;
    bool expected;
  };
  // The state asked for is compared with the current one, so R+ and R- give opposite answers for
  // the same setting. Lower case letters work too, and K, which is unsupported as a switch, is
  // answered with false and no message.
  const std::vector<tcase> cases = {
      {'R', '+', true},  {'R', '-', false}, {'q', '+', false}, {'Q', '-', true},
      {'X', '+', true},  {'A', '+', false}, {'A', '-', true},  {'Z', '+', true},
      {'K', '+', false}, {'O', '-', true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + c.state);
    EXPECT_EQ(check_switch_state(c.letter, c.state), c.expected);
  }
  // Z+ depends on the enumeration size: it was true at 4 and is false at 1.
  active_settings.enum_pack_size = 1;
  EXPECT_FALSE(check_switch_state('Z', '+'));
  EXPECT_TRUE(messages.empty());
  // A pending change is not seen before the flush.
  handle_switch_letter('R', '-');
  EXPECT_TRUE(check_switch_state('R', '+'));
  apply_pending_switches();
  EXPECT_TRUE(check_switch_state('R', '-'));

  // A character that is no switch letter and a state other than + or - both answer false and
  // report an illegal switch, hence the count of two.
  EXPECT_FALSE(check_switch_state('#', '+'));
  EXPECT_FALSE(check_switch_state('R', 'x'));
  EXPECT_EQ(messages.count_of(msg_scan_illegal_compiler_switch), 2);
}

TEST_F(SwitchTest, FlushAppliesEveryRecordedValueOnce) {
  talignmentinfo alignment;
  alignment.proc_align = 16;
  record_pending_alignment(alignment);
  record_pending_enum_size(2);
  record_pending_set_alloc(4);
  record_pending_asm_mode(asmmode_none);
  record_pending_optimizer_switches(toptimizerswitches{cs_opt_size});
  record_pending_full_verbosity(0x1234);
  // Recording alone leaves the active value as it was.
  EXPECT_EQ(active_settings.align_info.proc_align, 0);
  apply_pending_switches();
  EXPECT_EQ(active_settings.align_info, alignment);
  EXPECT_EQ(active_settings.enum_pack_size, 2);
  EXPECT_EQ(active_settings.set_alloc_size, 4);
  EXPECT_EQ(active_settings.inline_asm_mode, asmmode_none);
  EXPECT_EQ(active_settings.optimizer_switch_set, toptimizerswitches{cs_opt_size});
  // The verbosity is kept in compile_status, not in active_settings, but goes through the same
  // flush.
  EXPECT_EQ(compile_status.verbosity_mask, 0x1234);
  EXPECT_EQ(pending_state.flags, tpendingstateflags{});

  // Flags cleared: a later change of the active values stays.
  active_settings.enum_pack_size = 1;
  apply_pending_switches();
  EXPECT_EQ(active_settings.enum_pack_size, 1);
}

TEST_F(SwitchTest, PendingMessageStatesNewestFirstInFrontOfTheActiveChain) {
  // Queued records go in front of the chain, and the first one found for a message number decides.
  // The chain ends up as ignored off, unsupported on, unsupported off, so K+ is reported and F+ is
  // silent.
  queue_message_state_change(msg_scan_unsupported_switch, ms_off);
  queue_message_state_change(msg_scan_unsupported_switch, ms_on);  // newest wins
  queue_message_state_change(msg_scan_ignored_compiler_switch, ms_off);
  apply_pending_switches();
  EXPECT_EQ(pending_message_states, nullptr);
  handle_switch_letter('K', '+');
  handle_switch_letter('F', '+');
  EXPECT_EQ(messages.count_of(msg_scan_unsupported_switch), 1);
  EXPECT_EQ(messages.count_of(msg_scan_ignored_compiler_switch), 0);
  int32_t records = 0;
  for (const tmessagestaterecord* r = active_settings.message_states; r != nullptr; r = r->next)
    ++records;
  // The older record for the same number is not removed, only hidden by the newer one, so three
  // remain.
  EXPECT_EQ(records, 3);
  ASSERT_NE(active_settings.message_states, nullptr);
  EXPECT_EQ(active_settings.message_states->number, msg_scan_ignored_compiler_switch);
}

TEST_F(SwitchTest, CallingConventionNames) {
  // The target decides which conventions it accepts.
  tsavedglobal<tsysteminfo> target(target_info);
  // The set leaves out pascal on purpose: the name is known, but this target refuses it, which
  // must give a different message from an unknown name.
  target_info.supported_calling_conventions = {pocall_cdecl, pocall_internproc, pocall_stdcall};
  record_pending_calling_convention("cdecl");
  apply_pending_switches();
  EXPECT_EQ(active_settings.default_calling_convention, pocall_cdecl);
  // The name is looked up at the flush, not when recorded. An unknown one leaves the earlier cdecl
  // in force.
  record_pending_calling_convention("NOSUCH");
  apply_pending_switches();
  EXPECT_EQ(active_settings.default_calling_convention, pocall_cdecl);
  EXPECT_EQ(messages.texts_of(msg_parser_unknown_procedure_directive_had_to_be),
            strings{"Unknown procedure directive had to be ignored: \"NOSUCH\""});
  // The pending name is emptied even when it was refused.
  EXPECT_TRUE(pending_state.next_calling_convention_name.empty());
  // A convention the target does not accept is ignored with a warning.
  record_pending_calling_convention("pascal");
  apply_pending_switches();
  EXPECT_EQ(active_settings.default_calling_convention, pocall_cdecl);
  EXPECT_EQ(messages.texts_of(msg_parser_calling_convention_directive_ignored),
            strings{"Calling convention directive ignored: \"pascal\""});
  EXPECT_TRUE(pending_state.next_calling_convention_name.empty());
}

TEST_F(SwitchTest, PushAndPopRestoreTheSwitches) {
  // The token a takes {$R+} with it and still sees it off; reading b first applies it, then meets
  // PUSH, R- and A-. So b is on, c is off, d is off because POP was read with it, and e is on
  // again.
  tscannerfile& s = open_active("{$R+} a {$PUSH}{$R-}{$A-} b c {$POP} d e");
  std::vector<bool> range;
  for (;;) {
    s.read_next_token(true);
    if (s.token == _EOF) break;
    range.push_back(range_checks());
  }
  // Each directive holds from the token after the one it was read with.
  EXPECT_EQ(range, (std::vector<bool>{false, true, false, false, true}));
  // {$A-} had made this 1 by the time c was read; POP brought back the 0 from before the push.
  EXPECT_EQ(active_settings.record_pack_size, 0);
  EXPECT_EQ(switch_state_stack_depth, 0);

  // A pending value counts at the push.
  handle_switch_letter('Q', '+');
  directive_push();
  EXPECT_TRUE(switch_state_stack[0].local_switches.contains(cs_check_overflow));
  directive_pop();
  apply_pending_switches();
  EXPECT_TRUE(active_settings.local_switch_set.contains(cs_check_overflow));
}

TEST_F(SwitchTest, PopBringsBackTheMessageStatesOfThePush) {
  // The record is still queued at the push, so the push has to save it along with the active
  // chain.
  queue_message_state_change(msg_scan_unsupported_switch, ms_off);
  directive_push();
  apply_pending_switches();
  queue_message_state_change(msg_scan_unsupported_switch, ms_on);
  apply_pending_switches();
  // The newer record turns the message on, so this call adds the one report. After the pop the
  // saved "off" state holds again and the second K+ leaves the count at 1.
  handle_switch_letter('K', '+');
  EXPECT_EQ(messages.count_of(msg_scan_unsupported_switch), 1);
  directive_pop();
  apply_pending_switches();
  handle_switch_letter('K', '+');
  EXPECT_EQ(messages.count_of(msg_scan_unsupported_switch), 1);
  // The chain of the push is the active one again; the record made after
  // the push is no longer in it (the POP freed it: the sanitizer build
  // reports a leak or a second free otherwise).
  EXPECT_EQ(active_settings.message_states, switch_state_stack[0].message_changes);
  EXPECT_EQ(active_settings.message_states->next, nullptr);
}

TEST_F(SwitchTest, TheSwitchStackHoldsTwentyOneLevels) {
  // This fills the stack. The next push must abort and leave the depth at 21, so the saved levels
  // can still be popped.
  for (int32_t i = 0; i < 21; ++i) directive_push();
  EXPECT_EQ(switch_state_stack_depth, 21);
  EXPECT_TRUE(aborts([] { directive_push(); }));
  EXPECT_EQ(messages.count_of(msg_scan_too_many_levels_of_push), 1);
  EXPECT_EQ(switch_state_stack_depth, 21);
  for (int32_t i = 0; i < 21; ++i) directive_pop();
  EXPECT_EQ(messages.count_of(msg_scan_a_pop_without_a_preceding_push), 0);
  // A pop on an empty stack gives a message and does not abort, and the depth stays at 0 instead
  // of going negative.
  directive_pop();
  EXPECT_EQ(messages.count_of(msg_scan_a_pop_without_a_preceding_push), 1);
  EXPECT_EQ(switch_state_stack_depth, 0);
}

}  // namespace
}  // namespace scanner_test
