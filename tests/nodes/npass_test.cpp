// The pass drivers: replacement of nodes in their slot, the message context
// of each node, the error flag and the tnf_error mark, the first pass with
// its type check, simplification and the calls mark of the routine.

#include "nodes/npass.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "symbols/symdef_ord.h"
#include "symbols/symglobals.h"
#include "test_node_classes.h"

namespace {

// What a scripted node saw when one of its passes ran.
struct tseen {
  std::string event;
  tfileposinfo position;
  tlocalswitches switches;
  int32_t verbosity = 0;
};

// Log shared by the scripted nodes, in the order their hooks run. SetUp empties it, and tests that
// loop over cases or run a second pass clear it themselves, as leftovers would show up in the next
// comparison.
inline std::vector<tseen> events;
// Raised by the constructor and lowered by the destructor. A test that makes two nodes and lets
// one replace the other expects 1 afterwards, which fails both when the old node leaks and when
// the new one is freed.
inline int32_t scripted_alive = 0;

// A node whose passes do what the test says.  Without a script, check_types
// gives it `default_type`, first_pass sets expectloc and both keep it;
// try_simplify keeps it.
class tscripted : public tunarynode {
public:
  using script = std::function<tnode*(tscripted&)>;

  tscripted(const char* n, tnode* child = nullptr) : tunarynode(ctor_node_create{}, calln, child),
                                                     name(n) {
    ++scripted_alive;
  }
  ~tscripted() override { --scripted_alive; }

  // The event is logged before the script runs, so a check that fails is still seen. A script
  // replaces the default behaviour entirely: one that returns null without setting resultdef
  // leaves the node untyped for the driver to deal with.
  tnode* check_types() override {
    note("check");
    if (on_check) return on_check(*this);
    resultdef = default_type;
    return nullptr;
  }
  tnode* first_pass() override {
    note("first");
    if (on_first) return on_first(*this);
    expectloc = LOC_REGISTER;
    return nullptr;
  }
  // The event text differs with for_inline, so the expected lists, which say "simplify:", also pin
  // that the driver passes true.
  tnode* try_simplify(bool for_inline) override {
    note(for_inline ? "simplify" : "simplify-not-inline");
    return on_simplify ? on_simplify(*this) : nullptr;
  }
  tnode* create_blank() const override { return new tscripted(""); }

  // Reads the globals at the moment the hook runs, so the record holds whatever context the driver
  // had put in place for this node, not the one the node was made in.
  void note(const char* what) {
    events.push_back({std::string(what) + ":" + name, current_source_position,
                      active_settings.local_switch_set, compile_status.verbosity_mask});
  }

  std::string name;
  script on_check, on_first, on_simplify;
  // Shared by the scripted nodes. SetUp points it at typed, and TearDown clears it before typed is
  // deleted.
  static inline tdef* default_type = nullptr;
};

std::vector<std::string> event_names() {
  std::vector<std::string> names;
  for (const tseen& seen : events) names.push_back(seen.event);
  return names;
}

class NpassTest : public NodeTestBase {
protected:
  void SetUp() override {
    NodeTestBase::SetUp();
    init_symdef_ord();
    typed = corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(0),
                            constexpr_from_int64(1), false);
    error_def = corddef->create(ctor_def_create{}, uvoid, constexpr_from_int64(0),
                                constexpr_from_int64(0), false);
    tscripted::default_type = typed;
    // saved_error_type took the old value when the fixture was built, before SetUp runs, so this
    // assignment is undone when the fixture is destroyed.
    error_type = error_def;
    events.clear();
    scripted_alive = 0;
    error_already_shown = false;
    compile_status.verbosity_mask |= vl_error;
  }
  void TearDown() override {
    tscripted::default_type = nullptr;
    delete typed;
    delete error_def;
    NodeTestBase::TearDown();
  }

  // A scripted node made at a position of its own, with its own switches
  // and verbosity.
  tscripted* scripted(const char* name, int32_t line, tlocalswitches switches = {},
                      int32_t verbosity = 0x77) {
    // A node picks up its position, switches and verbosity from the globals while it is
    // constructed. The three guards hold the wanted values for the new expression and put the old
    // ones back on return.
    tsavedglobal position(current_source_position, tfileposinfo{line, 1, 1, 0});
    tsavedglobal local_switches(active_settings.local_switch_set, switches);
    tsavedglobal verbosity_mask(compile_status.verbosity_mask, verbosity);
    return new tscripted(name);
  }

  // Makes the caller's context: a position, switches and verbosity that no
  // scripted node has.
  void set_caller_context(tlocalswitches switches = {}) {
    current_source_position = tfileposinfo{999, 9, 9, 0};
    active_settings.local_switch_set = switches;
    compile_status.verbosity_mask = 0x1234 | vl_error;
  }
  void expect_caller_context(tlocalswitches switches = {}) {
    EXPECT_EQ(current_source_position, (tfileposinfo{999, 9, 9, 0}));
    EXPECT_EQ(active_settings.local_switch_set, switches);
    EXPECT_EQ(compile_status.verbosity_mask, 0x1234 | vl_error);
  }

  torddef* typed = nullptr;
  torddef* error_def = nullptr;
  tprocinfo routine;  // the routine being compiled

private:
  tsavedglobal<tdef*> saved_error_type{error_type};
  // Points current_procinfo at routine for the life of the fixture. routine is declared earlier,
  // so it is constructed before this guard and destroyed after it, and the old pointer is back
  // before routine goes.
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo, &routine};
};

// ---------------------------------------------------------------------------
// Type check

TEST_F(NpassTest, TypedNodesAreLeftAloneAndKeepTheErrorFlag) {
  for (bool flag_before : {false, true}) {
    SCOPED_TRACE(flag_before);
    tnode* slot = scripted("a", 1);
    slot->resultdef = typed;
    tnode* const node = slot;
    error_already_shown = flag_before;
    run_type_check(slot);
    EXPECT_EQ(slot, node);
    EXPECT_EQ(error_already_shown, flag_before);
    EXPECT_TRUE(events.empty());
    delete slot;
  }
}

TEST_F(NpassTest, TypedNodeWithAnErrorRaisesTheFlagAgain) {
  std::unique_ptr<tnode> node(scripted("a", 1));
  node->resultdef = error_def;
  node->transient_flags.include(tnf_error);
  tnode* slot = node.get();
  // Starts as true so that the false expected below must have been written by the driver. The
  // error flag was clear on entry, so the true result comes from the tnf_error mark alone.
  bool changed = true;
  EXPECT_TRUE(run_type_check_reporting(slot, changed));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(events.empty());
}

TEST_F(NpassTest, ReplacementsAreCheckedUntilOneIsKeptOrTyped) {
  struct Case {
    const char* what;
    bool second_is_typed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"untyped replacement is checked in turn", false, {"check:a", "check:b"}},
      {"typed replacement ends the loop", true, {"check:a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    tscripted* second = scripted("b", 2);
    if (c.second_is_typed) second->resultdef = typed;
    tscripted* first = scripted("a", 1);
    // Ownership passes with the return value: the driver stores second in the slot and frees
    // first, so neither first nor the lambda inside it may be used afterwards.
    first->on_check = [second](tscripted&) { return second; };
    tnode* slot = first;
    bool changed = false;
    EXPECT_FALSE(run_type_check_reporting(slot, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(slot, second);
    EXPECT_EQ(slot->resultdef, typed);
    EXPECT_EQ(event_names(), c.expected);
    EXPECT_EQ(scripted_alive, 1);  // the replaced node was freed
    delete slot;
  }
}

TEST_F(NpassTest, ReplacementInheritsTheGenericParameterMark) {
  tscripted* second = scripted("b", 2);
  tscripted* first = scripted("a", 1);
  first->flags.include(nf_generic_para);
  first->on_check = [second](tscripted&) { return second; };
  tnode* slot = first;
  run_type_check(slot);
  EXPECT_EQ(slot, second);
  EXPECT_TRUE(slot->flags.contains(nf_generic_para));
  delete slot;
}

TEST_F(NpassTest, EachNodeIsCheckedInItsOwnContextAndTheCallersIsRestored) {
  // Each of the two nodes and the caller has its own line, switch and verbosity, so a driver that
  // checks b in a's context, or leaves b's behind, is caught by a different expectation below.
  tscripted* second = scripted("b", 20, {cs_check_io}, 0x20);
  tscripted* first = scripted("a", 10, {cs_check_range}, 0x10);
  first->on_check = [second](tscripted&) { return second; };
  set_caller_context({cs_do_inline});
  tnode* slot = first;
  run_type_check(slot);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].position.line, 10);
  EXPECT_EQ(events[0].switches, tlocalswitches{cs_check_range});
  EXPECT_EQ(events[0].verbosity, 0x10);
  EXPECT_EQ(events[1].position.line, 20);
  EXPECT_EQ(events[1].switches, tlocalswitches{cs_check_io});
  EXPECT_EQ(events[1].verbosity, 0x20);
  expect_caller_context({cs_do_inline});
  delete slot;
}

TEST_F(NpassTest, AnErrorMarksTheNodeAndGivesItTheErrorType) {
  struct Case {
    const char* what;
    bool sets_type;
    tdef* expected_type;
  };
  const Case cases[] = {
      {"left untyped", false, nullptr},
      {"typed by the check", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tscripted* node = scripted("a", 1);
    node->on_check = [&](tscripted& self) -> tnode* {
      error_already_shown = true;
      if (c.sets_type) self.resultdef = typed;
      return nullptr;
    };
    tnode* slot = node;
    EXPECT_TRUE(run_type_check_checked(slot));
    EXPECT_TRUE(slot->transient_flags.contains(tnf_error));
    // The error type only fills a gap: a node that its check left untyped gets error_def, while
    // one that was given a type keeps it, and both carry the mark.
    EXPECT_EQ(slot->resultdef, c.sets_type ? static_cast<tdef*>(typed) : error_def);
    // A later pass over the tree sets the flag again without a new check.
    events.clear();
    EXPECT_TRUE(run_type_check_checked(slot));
    EXPECT_TRUE(events.empty());
    delete slot;
  }
}

TEST_F(NpassTest, TheErrorFlagIsMergedBackIntoTheCallers) {
  struct Case {
    const char* what;
    bool before;
    bool error_inside;
    bool after;
  };
  // The flag afterwards is the old value or'ed with the outcome of the check. Set before and clean
  // inside stays set, since the driver clears the flag for the check and then merges the caller's
  // value in.
  const Case cases[] = {
      {"clean tree, flag clear", false, false, false},
      {"clean tree, flag set", true, false, true},
      {"error inside, flag clear", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tscripted* node = scripted("a", 1);
    node->on_check = [&](tscripted& self) -> tnode* {
      // Each check starts with the flag clear.
      EXPECT_FALSE(error_already_shown);
      if (c.error_inside) error_already_shown = true;
      self.resultdef = typed;
      return nullptr;
    };
    tnode* slot = node;
    error_already_shown = c.before;
    run_type_check(slot);
    EXPECT_EQ(error_already_shown, c.after);
    delete slot;
  }
}

// A parent whose child already failed reports no follow-up error: the
// guarded message stays silent while the flag is set.
TEST_F(NpassTest, FollowUpErrorsOfAFailedChildStaySilent) {
  tscripted* child = scripted("child", 2);
  child->on_check = [](tscripted& self) -> tnode* {
    emit_message_guarded_2args(msg_type_incompatible_types_got_expected, "A", "B");
    self.resultdef = nullptr;
    return nullptr;
  };
  tscripted* parent = scripted("parent", 1);
  parent->left = child;
  parent->on_check = [](tscripted& self) -> tnode* {
    // The child is checked inside the parent's own check. That driver call returns with the error
    // flag set, so the next guarded message, about C and D, is dropped, and the total rises by one
    // instead of two.
    run_type_check(self.left);
    emit_message_guarded_2args(msg_type_incompatible_types_got_expected, "C", "D");
    self.resultdef = self.left->resultdef;
    return nullptr;
  };
  const int32_t errors_before = compile_status.error_total;
  tnode* slot = parent;
  EXPECT_TRUE(run_type_check_checked(slot));
  EXPECT_EQ(compile_status.error_total, errors_before + 1);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("\"A\""), std::string::npos);
  EXPECT_TRUE(slot->transient_flags.contains(tnf_error));
  EXPECT_TRUE(static_cast<tunarynode*>(slot)->left->transient_flags.contains(tnf_error));
  EXPECT_EQ(static_cast<tunarynode*>(slot)->left->resultdef, error_def);
  delete slot;
}

// ---------------------------------------------------------------------------
// First pass

TEST_F(NpassTest, FirstPassChecksLowersAndMarksTheNode) {
  // The node starts untyped, so the first pass has to run the type check itself before first_pass,
  // and simplification comes last, on the lowered node.
  tnode* slot = scripted("a", 1);
  set_caller_context();
  run_first_pass(slot);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"check:a", "first:a", "simplify:a"}));
  EXPECT_EQ(slot->resultdef, typed);
  EXPECT_EQ(slot->expectloc, LOC_REGISTER);
  EXPECT_TRUE(slot->transient_flags.contains(tnf_pass1_done));
  EXPECT_FALSE(error_already_shown);
  expect_caller_context();
  events.clear();
  run_first_pass(slot);  // done already
  EXPECT_TRUE(events.empty());
  delete slot;
}

TEST_F(NpassTest, ReplacementsOfTheFirstPassAreLoweredInTurn) {
  struct Case {
    const char* what;
    std::function<void(tscripted& a, tscripted* b)> script;
    std::vector<std::string> expected;
  };
  // How much of the work b gets depends on its state. Untyped, it is checked and lowered; typed,
  // it is only lowered; with tnf_pass1_done set, none of its hooks run. a is simplified only when
  // its first_pass keeps it, hence no "simplify:a" in the first three rows.
  const Case cases[] = {
      {"first pass replaces by an untyped node",
       [](tscripted& a, tscripted* b) { a.on_first = [b](tscripted&) { return b; }; },
       {"check:a", "first:a", "check:b", "first:b", "simplify:b"}},
      {"first pass replaces by a typed node",
       [&](tscripted& a, tscripted* b) {
         b->resultdef = typed;
         a.on_first = [b](tscripted&) { return b; };
       },
       {"check:a", "first:a", "first:b", "simplify:b"}},
      {"first pass replaces by a lowered node",
       [&](tscripted& a, tscripted* b) {
         b->resultdef = typed;
         b->transient_flags.include(tnf_pass1_done);
         a.on_first = [b](tscripted&) { return b; };
       },
       {"check:a", "first:a"}},
      {"simplification replaces the kept node",
       [](tscripted& a, tscripted* b) { a.on_simplify = [b](tscripted&) { return b; }; },
       {"check:a", "first:a", "simplify:a", "check:b", "first:b", "simplify:b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    tscripted* b = scripted("b", 2);
    tscripted* a = scripted("a", 1);
    c.script(*a, b);
    tnode* slot = a;
    EXPECT_FALSE(run_first_pass_checked(slot));
    EXPECT_EQ(slot, b);
    EXPECT_TRUE(slot->transient_flags.contains(tnf_pass1_done));
    EXPECT_EQ(event_names(), c.expected);
    EXPECT_EQ(scripted_alive, 1);
    delete slot;
  }
}

TEST_F(NpassTest, ErroneousNodesAreNotLoweredAgain) {
  tnode* slot = scripted("a", 1);
  slot->resultdef = error_def;
  slot->transient_flags.include(tnf_error);
  EXPECT_TRUE(run_first_pass_checked(slot));
  // The missing tnf_pass1_done shows that the driver left before it began lowering; a node that
  // fails during its own first pass does get the mark, as the next test shows.
  EXPECT_FALSE(slot->transient_flags.contains(tnf_pass1_done));
  EXPECT_TRUE(events.empty());
  delete slot;
}

TEST_F(NpassTest, ErrorsOfTheFirstPassMarkTheNodeDoneAndErroneous) {
  struct Case {
    const char* what;
    bool in_check;
    std::vector<std::string> expected;
  };
  // An error in the type check ends the pass at once, but one raised in first_pass does not: the
  // node is still offered to simplification. Either way it ends up marked both done and erroneous.
  const Case cases[] = {
      {"error while type-checking", true, {"check:a"}},
      {"error while lowering", false, {"check:a", "first:a", "simplify:a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    tscripted* node = scripted("a", 1);
    auto fail = [](tscripted&) -> tnode* {
      error_already_shown = true;
      return nullptr;
    };
    if (c.in_check)
      node->on_check = fail;
    else
      node->on_first = fail;
    tnode* slot = node;
    set_caller_context();
    EXPECT_TRUE(run_first_pass_checked(slot));
    EXPECT_TRUE(slot->transient_flags.contains(tnf_error));
    EXPECT_TRUE(slot->transient_flags.contains(tnf_pass1_done));
    EXPECT_EQ(event_names(), c.expected);
    expect_caller_context();
    delete slot;
  }
}

TEST_F(NpassTest, CheckedFirstPassClearsAFlagLeftFromBefore) {
  tnode* slot = scripted("a", 1);
  error_already_shown = true;
  EXPECT_FALSE(run_first_pass_checked(slot));
  EXPECT_FALSE(error_already_shown);
  delete slot;
  // The unchecked form merges the caller's flag back.
  slot = scripted("b", 1);
  error_already_shown = true;
  run_first_pass(slot);
  EXPECT_TRUE(error_already_shown);
  delete slot;
}

TEST_F(NpassTest, NodeWithATakenChildStopsTheFirstPass) {
  tscripted* node = scripted("a", 1, {}, 0x77);
  node->left = leaf(1);
  std::unique_ptr<tnode> child(node->take_left());
  tnode* slot = node;
  set_caller_context();
  // The refusal comes before the type check, as no event is logged, and the caller's context must
  // be back even on this way out.
  expect_internal_error(2022112401, [&] { run_first_pass(slot); });
  EXPECT_TRUE(events.empty());
  expect_caller_context();
  delete slot;
}

TEST_F(NpassTest, ChecksThatCallHelpersMarkTheRoutine) {
  struct Case {
    const char* what;
    tlocalswitches caller;
    tlocalswitches first_node;
    bool replaced;
    bool marked;
  };
  // The switches are looked at before the node's own are installed. In the first round these are
  // the caller's, so a check set in the node alone does not mark the routine; in a second round
  // they are still those of the replaced node, so a's overflow check marks it while b is handled.
  const Case cases[] = {
      {"no checks", {cs_check_io, cs_check_object}, {cs_check_io}, false, false},
      {"range checks of the caller", {cs_check_range}, {}, false, true},
      {"overflow checks of the caller", {cs_check_overflow}, {}, false, true},
      {"stack checks of the caller", {cs_check_stack}, {}, false, true},
      {"checks of the node alone", {}, {cs_check_range}, false, false},
      {"node's checks count for its replacement", {}, {cs_check_overflow}, true, true},
      {"both rounds", {cs_check_range}, {cs_check_range}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    routine.flags = tprocinfoflags{};
    tscripted* b = scripted("b", 2);
    tscripted* a = scripted("a", 1, c.first_node);
    if (c.replaced) a->on_first = [b](tscripted&) { return b; };
    tnode* slot = a;
    set_caller_context(c.caller);
    run_first_pass(slot);
    EXPECT_EQ(routine.flags.contains(pi_do_call), c.marked);
    EXPECT_EQ(routine.flags.count(), c.marked ? 1u : 0u);  // no other flag
    expect_caller_context(c.caller);
    delete slot;
    // Without a script no slot ever took b over, so it has to be freed here.
    if (!c.replaced) delete b;
  }

  // Outside a routine body there is no routine to mark.
  current_procinfo = nullptr;
  tnode* slot = scripted("a", 1);
  // Range checks are on, so the driver reaches the point where it would mark a routine and must
  // cope with the null pointer; finishing the pass is the proof.
  set_caller_context({cs_check_range});
  run_first_pass(slot);
  EXPECT_TRUE(slot->transient_flags.contains(tnf_pass1_done));
  delete slot;
}

}  // namespace
