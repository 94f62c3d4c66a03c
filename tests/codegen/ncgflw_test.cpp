// Code generation of loops, if statements and jumps on the recording
// target, and the generic exception frames.  Conditions are boolean temps
// in memory, so that the loops' and ifs' own labels and jumps are what the
// lines show.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "codegen/cgexcept.h"
#include "codegen/cgpass.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgflw.h"
#include "hlcgobj_fixture.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas_temp.h"
#include "symbols/defutil.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/nodes/system_unit_fixture.h"
#include "tests/support/message_recorder.h"

namespace {

using lines_t = std::vector<std::string>;

// Fixture for generating one statement at a time. Tests build node trees by hand through the class
// variables, call generate_node_code and compare the current code list as text lines. SetUp
// supplies the state the nodes read: a routine with an exit label, no loop labels, an empty
// flow-control state and known alignment settings. The helpers then make the result readable by
// giving generated labels fixed names.
class FlowControlTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgbas();
    init_ncgflw();
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
    // Exit statements jump to this label. The break and continue labels stay null, which is the
    // state outside a loop; the tests for misplaced jumps depend on that, and loops are checked to
    // put the nulls back.
    asm_data->new_jump_label(routine.exit_label);
    routine.break_label = nullptr;
    routine.continue_label = nullptr;
    flow_control_state = tflowcontrol{};
    // The two pairs of values differ so that an expected line shows which setting produced it:
    // "align 16 max 10" comes from jump_align, "align 8 max 3" from extra_align.
    active_settings.align_info.jump_align = 16;
    active_settings.align_info.jump_align_max_skip = 10;
    active_settings.align_info.extra_align = 8;
    active_settings.align_info.extra_align_max_skip = 3;
  }

  // The items of the code list as lines: labels by the names the test gave
  // them ("NAME:"), the recorded instructions with the labels named the
  // same way, and alignment items ("align 16 max 10").  The list is
  // emptied.
  lines_t code() {
    lines_t result;
    TAsmList* list = current_asm_data->current_list.get();
    // Items of other kinds, for example temp allocation notes, are skipped. A test that needs
    // those has to walk the list itself before calling this method, since the items are gone
    // afterwards.
    for (auto* item = list->first; item != nullptr; item = item->next) {
      if (auto* label = dynamic_cast<tai_label*>(item)) {
        result.push_back(name_of(label->label) + ":");
      } else if (auto* comment = dynamic_cast<tai_comment*>(item)) {
        result.push_back(renamed(comment->text));
      } else if (auto* align = dynamic_cast<tai_align_abstract*>(item)) {
        result.push_back("align " + std::to_string(align->alignment) + " max " +
                         std::to_string(align->max_bytes));
      }
    }
    // Emptying the list makes the next call return just the code generated since this one. The
    // lines are copies, so they outlive the items.
    list->free_all_items();
    return result;
  }

  // A boolean condition in memory: the temp's reference node.
  tnode* condition() {
    auto* create = static_cast<ttempcreatenode*>(
        ttempcreatenode_impl->create(ctor_node_create{}, boolean_def, 1, tt_normal, false));
    // The fixture keeps the create node because the reference and delete nodes are both made from
    // it, while the caller's tree owns only the reference returned.
    creates.emplace_back(create);
    // The delete node owns the temp's record and frees it with the fixture.
    deletes.emplace_back(ttempdeletenode_impl->create(ctor_node_create{}, create));
    // The temp has to be created before code that reads the reference is generated. The lines this
    // produces are thrown away below, together with anything else on the list, so call condition()
    // before generating the code under test.
    generate_node_code(create);
    tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, create);
    reference->resultdef = boolean_def;
    current_asm_data->current_list->free_all_items();
    return reference;
  }

  // The lines with the loading of the condition left out and its test
  // written "test C to LABEL".
  static lines_t tested(const lines_t& lines) {
    lines_t result;
    for (const std::string& line : lines) {
      // Every load is dropped, not just the condition's, so this filter suits tests whose
      // remaining code has no loads of interest.
      if (line.rfind("load ", 0) == 0) continue;
      // The target is the last word of the line. A line that starts with "jump if ", contains "
      // OC_NE " and ends in " LOOP" becomes "test C to LOOP"; jumps on another comparison are kept
      // unchanged.
      if (line.rfind("jump if ", 0) == 0 && line.find(" OC_NE ") != std::string::npos)
        result.push_back("test C to " + line.substr(line.rfind(' ') + 1));
      else
        result.push_back(line);
    }
    return result;
  }

  // A statement whose code shows where it stands: "jump EXIT".
  tnode* exit_statement() { return texitnode_impl->create(ctor_node_create{}, nullptr); }

  // The key is the label's generated name, so one entry renames both the placed label and the
  // jumps that mention it in recorded text.
  void name(TAsmLabel* label, const std::string& text) { names[label->name()] = text; }
  std::string name_of(TAsmLabel* label) {
    auto found = names.find(label->name());
    return found != names.end() ? found->second : label->name();
  }
  std::string renamed(std::string text) {
    for (const auto& [label, given] : names) {
      // After a replacement the search goes on behind the inserted name, so a given name that
      // itself contains the label cannot be replaced again without end.
      for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
        const size_t end = at + label.size();
        // A match counts only when the label's name ends there. With a label called X1, the text
        // "X12" is left alone because a digit follows, while "X1:" is renamed. The cast is needed
        // because std::isalnum is undefined for negative char values.
        if (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) {
          at = end;
          continue;
        }
        text.replace(at, label.size(), given);
        at += given.size();
      }
    }
    return text;
  }

  std::map<std::string, std::string> names;
  // Members are destroyed in reverse order, so the delete nodes go first, while the create nodes
  // they were made from still exist.
  std::vector<std::unique_ptr<tnode>> creates;
  std::vector<std::unique_ptr<tnode>> deletes;

  // These members are constructed before SetUp runs, so they wrap the class variables while those
  // still hold the values from before init_ncgbas and init_ncgflw. A new class variable that the
  // two calls set needs an entry here too.
  tsavedglobal<const twhilerepeatnodeclass*> saved_while{twhilerepeatnode_impl};
  tsavedglobal<const tifnodeclass*> saved_if{tifnode_impl};
  tsavedglobal<const tfornodeclass*> saved_for{tfornode_impl};
  tsavedglobal<const texitnodeclass*> saved_exit{texitnode_impl};
  tsavedglobal<const tbreaknodeclass*> saved_break{tbreaknode_impl};
  tsavedglobal<const tcontinuenodeclass*> saved_continue{tcontinuenode_impl};
  tsavedglobal<const tgotonodeclass*> saved_goto{tgotonode_impl};
  tsavedglobal<const tlabelnodeclass*> saved_label{tlabelnode_impl};
  tsavedglobal<const traisenodeclass*> saved_raise{traisenode_impl};
  tsavedglobal<const ttryexceptnodeclass*> saved_try_except{ttryexceptnode_impl};
  tsavedglobal<const ttryfinallynodeclass*> saved_try_finally{ttryfinallynode_impl};
  tsavedglobal<const tonnodeclass*> saved_on{tonnode_impl};
  tsavedglobal<const tnothingnodeclass*> saved_nothing{tnothingnode_impl};
  tsavedglobal<const tstatementnodeclass*> saved_statement{tstatementnode_impl};
  tsavedglobal<const tblocknodeclass*> saved_block{tblocknode_impl};
  tsavedglobal<const tasmnodeclass*> saved_asm{tasmnode_impl};
  tsavedglobal<const ttempcreatenodeclass*> saved_create{ttempcreatenode_impl};
  tsavedglobal<const ttemprefnodeclass*> saved_ref{ttemprefnode_impl};
  tsavedglobal<const ttempdeletenodeclass*> saved_delete{ttempdeletenode_impl};
  tsavedglobal<const tfinalizetempsnodeclass*> saved_finalize{tfinalizetempsnode_impl};
  tsavedglobal<const tcgexceptionstatehandlerclass*> saved_handler{exception_state_handler_class};
  // Tests assign the flow-control state and the settings freely, for example by including
  // cs_opt_size, so both are wrapped as well.
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
  tsavedglobal<tsettings> saved_settings{active_settings};
};

TEST_F(FlowControlTest, StartUpPutsTheCodeGeneratingClassesInTheNodeClassVariables) {
  // SetUp has already run init_ncgflw once. Clearing the variable first means the later check can
  // pass only if this second call sets it.
  exception_state_handler_class = nullptr;
  init_ncgflw();
  // Null children are enough here, as the nodes are created, cloned and inspected but no code is
  // generated from them.
  std::unique_ptr<tnode> loop(
      twhilerepeatnode_impl->create(ctor_node_create{}, nullptr, nullptr, true, false));
  std::unique_ptr<tnode> branch(
      tifnode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr));
  std::unique_ptr<tnode> leave(texitnode_impl->create(ctor_node_create{}, nullptr));
  std::unique_ptr<tnode> stop(tbreaknode_impl->create(ctor_node_create{}));
  std::unique_ptr<tnode> next(tcontinuenode_impl->create(ctor_node_create{}));
  EXPECT_NE(dynamic_cast<tcgwhilerepeatnode*>(loop.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgifnode*>(branch.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgexitnode*>(leave.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgbreaknode*>(stop.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgcontinuenode*>(next.get()), nullptr);
  // A clone has to come from the code-generating class too; a copy of the base class would lose
  // the generation methods.
  std::unique_ptr<tnode> copy(loop->clone());
  EXPECT_NE(dynamic_cast<tcgwhilerepeatnode*>(copy.get()), nullptr);
  EXPECT_EQ(exception_state_handler_class, &tcgexceptionstatehandler_class);
  std::unique_ptr<tnode> guarded(
      ttryexceptnode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr));
  // The tag type picks the constructor for the compiler's own frame, and implicit_frame must then
  // be set, although the node class is the same as for a written try statement.
  std::unique_ptr<tnode> finalised(
      ttryfinallynode_impl->create(ctor_node_create_implicit{}, nullptr, nullptr));
  std::unique_ptr<tnode> handler(tonnode_impl->create(ctor_node_create{}, nullptr, nullptr));
  std::unique_ptr<tnode> raised(
      traisenode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr));
  EXPECT_NE(dynamic_cast<tcgtryexceptnode*>(guarded.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgtryfinallynode*>(finalised.get()), nullptr);
  EXPECT_TRUE(static_cast<ttryfinallynode*>(finalised.get())->implicit_frame);
  EXPECT_NE(dynamic_cast<tcgonnode*>(handler.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgraisenode*>(raised.get()), nullptr);
}

// Runs three loops and compares complete line lists, so a missing, extra or moved label, jump or
// alignment item fails. In the while form the first jump goes to CONTINUE, where the test stands;
// a true condition goes back to LOOP and a false one falls to "jump BREAK". In the repeat form the
// body follows LOOP directly and a true condition goes to BREAK.
TEST_F(FlowControlTest, WhileAndRepeatLoopsPlaceTheirLabelsAndTestWhereTheyShould) {
  // A loop's labels are made in the order loop, continue, break: the next
  // three jump labels of the module.
  struct tcase {
    bool test_at_begin;
    bool check_negate;
    bool with_body;
    bool optimise_for_size;
    lines_t expected;
  } cases[] = {
      // while c do ;  -- the test comes first.
      {true, false, false, false,
       {"jump CONTINUE", "align 16 max 10", "LOOP:", "CONTINUE:", "test C to LOOP",
        "jump BREAK", "BREAK:"}},
      // repeat exit until c;  -- the body runs once first; a true
      // condition leaves.
      {false, true, true, false,
       {"align 16 max 10", "LOOP:", "jump EXIT", "align 16 max 10", "CONTINUE:",
        "test C to BREAK", "jump LOOP", "BREAK:"}},
      // No alignment items when optimising for size.
      {true, false, false, true,
       {"jump CONTINUE", "LOOP:", "CONTINUE:", "test C to LOOP", "jump BREAK",
        "BREAK:"}},
  };
  for (const tcase& c : cases) {
    // The switch set lives on from case to case, so the setting has to be taken out again as well
    // as put in.
    if (c.optimise_for_size)
      active_settings.optimizer_switch_set.include(cs_opt_size);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_size);
    // The condition is made before the probe label below, so that nothing comes between the probe
    // and the labels the loop makes.
    tnode* test = condition();
    std::unique_ptr<tnode> loop(twhilerepeatnode_impl->create(
        ctor_node_create{}, test, c.with_body ? exit_statement() : nullptr, c.test_at_begin,
        c.check_negate));
    // Jump labels are numbered in sequence, and the loop's own cannot be asked for before it runs,
    // so their names are worked out from a label made just before. If the probe is called X41,
    // then X42 is LOOP, X43 CONTINUE and X44 BREAK. A label made between the probe and the
    // generation would shift all three.
    TAsmLabel* probe = nullptr;
    asm_data->new_jump_label(probe);
    const std::string probe_name = probe->name();
    // The three labels the loop makes follow the probe.
    const std::string prefix = probe_name.substr(0, probe_name.find_last_not_of("0123456789") + 1);
    const int first = std::stoi(probe_name.substr(prefix.size())) + 1;
    names[prefix + std::to_string(first)] = "LOOP";
    names[prefix + std::to_string(first + 1)] = "CONTINUE";
    names[prefix + std::to_string(first + 2)] = "BREAK";
    name(routine.exit_label, "EXIT");
    generate_node_code(loop.get());
    const lines_t lines = tested(code());
    EXPECT_EQ(lines, c.expected) << c.test_at_begin << c.check_negate;
    // A loop is a statement and yields no value, hence LOC_VOID. The labels must be null again, or
    // a later break outside the loop would jump into finished code.
    EXPECT_EQ(loop->location.kind, LOC_VOID);
    EXPECT_EQ(routine.break_label, nullptr);
    EXPECT_EQ(routine.continue_label, nullptr);
    // The numbers belong to this case's labels, so the next case starts from an empty map and
    // names its own, the exit label included.
    names.clear();
  }
}

// Two loops, one inside the other, must not mix up their labels. The inner loop replaces the
// routine's break and continue labels while its body is generated and has to put the outer ones
// back, or the second break would leave the wrong loop.
TEST_F(FlowControlTest, NestedLoopsRestoreTheOuterLoopsLabelsAndKeepTheirOwnBreaks) {
  active_settings.optimizer_switch_set.include(cs_opt_size);
  // while c1 do begin while c2 do break; break; end
  tnode* inner_body = tbreaknode_impl->create(ctor_node_create{});
  // Each call of condition() empties the code list, which does no harm here because the whole tree
  // is built before any code is generated.
  tnode* inner = twhilerepeatnode_impl->create(ctor_node_create{}, condition(), inner_body, true,
                                               false);
  tnode* outer_break = tbreaknode_impl->create(ctor_node_create{});
  tnode* body = tblocknode_impl->create(
      ctor_node_create{},
      tstatementnode_impl->create(ctor_node_create{}, inner,
                                  tstatementnode_impl->create(ctor_node_create{}, outer_break,
                                                              nullptr)));
  std::unique_ptr<tnode> outer(
      twhilerepeatnode_impl->create(ctor_node_create{}, condition(), body, true, false));
  // An exit event is present before the loops run. It lets the last check tell apart a loop that
  // removes its own break events from one that resets the whole state.
  flow_control_state = tflowcontrol{fc_exit};
  generate_node_code(outer.get());
  const lines_t lines = code();
  // Labels in the order they are placed: outer loop, inner loop, inner
  // continue, inner break, outer continue, outer break.
  std::vector<std::string> placed;
  // Labels have no given names in this test, so they are told apart by position. Index 3 is the
  // inner break and index 5 the outer break, which is why exactly six placed labels are required
  // first.
  for (const std::string& line : lines)
    if (line.back() == ':') placed.push_back(line.substr(0, line.size() - 1));
  ASSERT_EQ(placed.size(), 6u);
  const std::string inner_break = placed[3];
  const std::string outer_break_label = placed[5];
  // The inner break jumps to the inner break label, the outer one to the
  // outer break label.
  std::vector<std::string> breaks;
  // Conditional jumps are left out by their " if ". The list holds plain jumps of the loops
  // themselves as well as those of the break statements, so the checks ask for membership and not
  // for an exact list.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("jump ", 0) == 0 && lines[i].find(" if ") == std::string::npos)
      breaks.push_back(lines[i].substr(5));
  EXPECT_NE(std::find(breaks.begin(), breaks.end(), inner_break), breaks.end());
  EXPECT_NE(std::find(breaks.begin(), breaks.end(), outer_break_label), breaks.end());
  const auto inner_break_at = std::find(lines.begin(), lines.end(), inner_break + ":");
  const auto outer_jump_at = std::find(lines.begin(), lines.end(), "jump " + outer_break_label);
  // The first jump to the outer break label has to come after the inner loop's end, as the outer
  // break is the second statement of the body.
  EXPECT_LT(inner_break_at, outer_jump_at);
  EXPECT_EQ(routine.break_label, nullptr);
  EXPECT_EQ(routine.continue_label, nullptr);
  // The breaks stay inside their loops; what was there before stays.
  EXPECT_EQ(flow_control_state, tflowcontrol{fc_exit});
}

// With null labels there is nowhere to jump, so the nodes report an error and emit no code. The
// event is still entered in the flow-control state, as it is for a jump that works.
TEST_F(FlowControlTest, BreakAndContinueOutsideALoopAreErrorsThatStillCountAsEvents) {
  struct tcase {
    bool is_break;
    int32_t message;
    tenumflowcontrol event;
  } cases[] = {
      {true, msg_cg_break_not_allowed, fc_break},
      {false, msg_cg_continue_not_allowed, fc_continue},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> jump;
    if (c.is_break)
      jump.reset(tbreaknode_impl->create(ctor_node_create{}));
    else
      jump.reset(tcontinuenode_impl->create(ctor_node_create{}));
    flow_control_state = tflowcontrol{};
    // The flag is cleared before each case and once more at its end, so that a reported error does
    // not carry over into the next case or test.
    error_already_shown = false;
    // A recorder per case keeps the messages apart, so that exactly one number and one text can be
    // expected.
    tmessagerecorder recorder;
    generate_node_code(jump.get());
    EXPECT_EQ(recorder.numbers(), (std::vector<int32_t>{c.message}));
    EXPECT_EQ(recorder.texts(),
              (std::vector<std::string>{c.is_break ? "BREAK not allowed" : "CONTINUE not allowed"}));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_NE(recorder.messages[0].level & vl_error, 0);
    EXPECT_TRUE(flow_control_state.contains(c.event));
    EXPECT_EQ(code(), lines_t{});
    error_already_shown = false;
  }
}

// The condition jumps to T when true and falls into "jump F" otherwise. With a single branch, the
// label of the missing branch is placed at the end and serves as the way past: F for a lone then
// part, T for a lone else part. With both, the then part ends in "jump END" to get over the else
// part.
TEST_F(FlowControlTest, IfStatementsPlaceTheirBranchesAtTheConditionsLabels) {
  struct tcase {
    bool with_then;
    bool with_else;
    lines_t expected;
  } cases[] = {
      {true, false,
       {"test C to T", "jump F", "T:", "jump EXIT", "align 16 max 10",
        "align 8 max 3", "F:"}},
      {false, true,
       {"test C to T", "jump F", "F:", "jump EXIT", "align 16 max 10",
        "align 8 max 3", "T:"}},
      {true, true,
       {"test C to T", "jump F", "T:", "jump EXIT", "align 16 max 10", "jump END",
        "align 16 max 10", "F:", "jump EXIT", "align 16 max 10", "END:"}},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> branch(tifnode_impl->create(
        ctor_node_create{}, condition(), c.with_then ? exit_statement() : nullptr,
        c.with_else ? exit_statement() : nullptr));
    // The if statement makes its labels in the order true, false, end, so the three numbers after
    // the probe get these names. When one branch is missing, no END line is expected and that
    // entry goes unused.
    TAsmLabel* probe = nullptr;
    asm_data->new_jump_label(probe);
    const std::string probe_name = probe->name();
    const std::string prefix = probe_name.substr(0, probe_name.find_last_not_of("0123456789") + 1);
    const int first = std::stoi(probe_name.substr(prefix.size())) + 1;
    names[prefix + std::to_string(first)] = "T";
    names[prefix + std::to_string(first + 1)] = "F";
    names[prefix + std::to_string(first + 2)] = "END";
    name(routine.exit_label, "EXIT");
    // The previous case left fc_exit in the state; without the reset the final check would pass
    // even if this statement's exits were not counted.
    flow_control_state = tflowcontrol{};
    generate_node_code(branch.get());
    const lines_t lines = tested(code());
    EXPECT_EQ(lines, c.expected) << c.with_then << c.with_else;
    // The exits inside count; being inside the if does not.
    EXPECT_EQ(flow_control_state, tflowcontrol{fc_exit});
    names.clear();
  }
}

// The jump is the same in both cases, and only the recorded events differ. With fc_no_direct_exit
// set beforehand, the exit adds fc_gotolabel beside fc_exit, and the flag that was there is kept.
TEST_F(FlowControlTest, AnExitInsideABlockThatNeedsTheExitCodeCountsAsAGotoLabel) {
  active_settings.optimizer_switch_set.include(cs_opt_size);
  name(routine.exit_label, "EXIT");
  struct tcase {
    tflowcontrol before;
    tflowcontrol after;
  } cases[] = {
      {tflowcontrol{}, tflowcontrol{fc_exit}},
      {tflowcontrol{fc_no_direct_exit}, tflowcontrol{fc_no_direct_exit, fc_gotolabel, fc_exit}},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> leave(exit_statement());
    flow_control_state = c.before;
    generate_node_code(leave.get());
    EXPECT_EQ(code(), lines_t{"jump EXIT"});
    EXPECT_EQ(flow_control_state, c.after);
  }
}

TEST_F(FlowControlTest, GotoJumpsToItsLabelsAssemblerLabelAndCompilerLabelsAreNoGotoTargets) {
  active_settings.optimizer_switch_set.include(cs_opt_size);
  // A label symbol that no table owns belongs to its label node.
  tlabelsym* symbol = new tlabelsym(ctor_sym_create{}, "L1");
  auto* target =
      static_cast<tcglabelnode*>(tlabelnode_impl->create(ctor_node_create{}, nullptr, symbol));
  std::unique_ptr<tnode> target_owner(target);
  auto* jump = static_cast<tgotonode*>(tgotonode_impl->create(ctor_node_create{}, symbol));
  std::unique_ptr<tnode> jump_owner(jump);
  // The goto is tied to its label node by hand, because the test generates code directly from
  // nodes it built itself.
  jump->target_label = target;
  // The assembler label is available before the label statement is generated. Asking again must
  // return the same one, as a goto and the label statement may come in either order and have to
  // agree.
  TAsmLabel* label = target->asm_label();
  EXPECT_EQ(target->asm_label(), label);
  EXPECT_EQ(label->bind, AB_LOCAL);
  name(label, "L1");

  generate_node_code(target);
  generate_node_code(jump);
  EXPECT_EQ(code(), (lines_t{"L1:", "jump L1"}));
  // A single fc_gotolabel is the whole state after both nodes, so neither the label nor the goto
  // may add another kind of event.
  EXPECT_EQ(flow_control_state, tflowcontrol{fc_gotolabel});

  // A label of the compiler's own is placed without counting; the label
  // an assembler block asked for is placed beside it.
  flow_control_state = tflowcontrol{};
  // The same node is generated a second time, now marked internal. The state was cleared first, so
  // an event still counted for it would show up in the check below.
  target->flags.include(nf_internal);
  asm_data->new_jump_label(symbol->asm_label);
  name(symbol->asm_label, "ASM");
  generate_node_code(target);
  EXPECT_EQ(code(), (lines_t{"L1:", "ASM:"}));
  EXPECT_EQ(flow_control_state, tflowcontrol{});

  // A label reached from another routine is global.
  tlabelsym* nonlocal = new tlabelsym(ctor_sym_create{}, "L2");
  // The mark is set before the first call of asm_label, since the binding checked here belongs to
  // the label which that call returns.
  nonlocal->is_nonlocal = true;
  auto* far = static_cast<tcglabelnode*>(
      tlabelnode_impl->create(ctor_node_create{}, nullptr, nonlocal));
  std::unique_ptr<tnode> far_owner(far);
  EXPECT_EQ(far->asm_label()->bind, AB_GLOBAL);
}

TEST_F(FlowControlTest, AForLoopInCodeGenerationIsAnInternalError) {
  std::unique_ptr<tnode> loop(tfornode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr,
                                                     nullptr, false));
  // The children are null because the node is expected to raise the internal error and not to
  // produce code from them.
  expect_internal_error(ie_for_node_generated, [&] { generate_node_code(loop.get()); });
}

// The recording generator, with the copy of a call's result into a
// register recorded as a line of its own.
class tresultcopyinghlcg : public ttesthlcg {
public:
  void copy_incoming_parameter_to_location(TAsmList* list, tdef*, const TCGPara&,
                                           const tlocation& destination, bool) override {
    // The line has three words, "result", "->" and the register. TryStatementTest::runnable relies
    // on that form to put a chosen value in the register. Only destination.reg is read, so the
    // text is meaningful for a register destination.
    list->append_item(new tai_comment("result -> " + text(destination.reg)));
  }
};

// The exception frames call the runtime library's frame routines; the
// system unit's table is given the two record types the frames need.
class ExceptionFrameTest : public FlowControlTest {
protected:
  // The base SetUp comes first, since the generator it leaves in place is then replaced by the one
  // that records result copies. That object is a member of the fixture and so lives as long as the
  // test's code generation needs it.
  void SetUp() override {
    FlowControlTest::SetUp();
    current_high_level_generator = &result_copying;
    // The two records get their fields in a fixed sequence, pointers first and the longint last in
    // TEXCEPTADDR. Both types are entered in the system unit's table before refresh() is called,
    // so it runs with the table complete.
    jump_buffer = keep(crecorddef->create(ctor_def_create{}, "JMP_BUF",
                                          new trecordsymtable("JMP_BUF", 0, 1)));
    jump_buffer->append_field("SP", void_pointer);
    jump_buffer->append_field("FRAME", void_pointer);
    address_record = keep(crecorddef->create(ctor_def_create{}, "TEXCEPTADDR",
                                             new trecordsymtable("TEXCEPTADDR", 0, 1)));
    address_record->append_field("BUF", void_pointer);
    address_record->append_field("NEXT", void_pointer);
    address_record->append_field("FRAMETYPE", longint_def);
    system_unit_symtable->add_symbol(new ttypesym(ctor_sym_create{}, "JMP_BUF", jump_buffer),
                                     false);
    system_unit_symtable->add_symbol(
        new ttypesym(ctor_sym_create{}, "TEXCEPTADDR", address_record), false);
    system_unit->refresh();
  }

  // The recorded lines with each call shortened to "call NAME".
  lines_t calls() {
    lines_t result;
    // This goes through code() and so empties the list as well; use one or the other for a stretch
    // of generated code. Calls to helpers not in the list below, such as zek_reraise, are left out
    // of the result without notice.
    for (const std::string& line : code()) {
      if (line.rfind("call ", 0) == 0) {
        for (const char* helper : {"zek_popaddrstack", "zek_pushexceptaddr", "zek_setjmp",
                                   "zek_raise_nested", "zek_doneexception", "zek_catches"})
          if (line.find(helper) != std::string::npos) result.push_back(std::string("call ") + helper);
      }
    }
    return result;
  }

  trecorddef* jump_buffer = nullptr;
  trecorddef* address_record = nullptr;
  tresultcopyinghlcg result_copying;
};

TEST_F(ExceptionFrameTest, AProtectedPartThatEndsNormallyLeavesWithReasonZeroOverTheHandler) {
  TAsmList* list = current_asm_data->current_list.get();
  texceptiontemps temps;
  texceptionstate state;
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  // Follows one frame through its full life: allocate the temps, open the frame, finish the
  // protected statements, close it, release the temps. The state object links the middle three
  // steps, so the same one has to be passed to them.
  handler.allocate_exception_temps(list, temps);
  // Address record, jump buffer, reason: one after the other.
  EXPECT_LT(temps.address_record.displacement, temps.jump_buffer.displacement);
  EXPECT_LT(temps.jump_buffer.displacement, temps.reason.displacement);
  // Drops the lines of the allocation so that the next check sees the opening calls alone.
  code();

  flow_control_state = tflowcontrol{fc_exit};
  handler.open_exception_frame(list, temps, tek_except, state);
  EXPECT_EQ(calls(), (lines_t{"call zek_pushexceptaddr", "call zek_setjmp"}));
  // Opening moves the earlier state, here fc_exit, into state.old_flow_control and starts a new
  // one. Events found later therefore belong to the protected statements.
  EXPECT_EQ(flow_control_state, (tflowcontrol{fc_inflowcontrol, fc_catching_exceptions}));
  EXPECT_EQ(state.old_flow_control, tflowcontrol{fc_exit});
  ASSERT_NE(state.exception_label, nullptr);

  // Stands in for a break statement among the protected statements, without generating one.
  flow_control_state.include(fc_break);
  TAsmLabel* over_handler = nullptr;
  asm_data->new_jump_label(over_handler);
  handler.finish_protected_statements(list, tek_except, temps, state, over_handler);
  // Finishing swaps the states back: the break is handed over in new_flow_control and the outer
  // state is again just fc_exit. No code is emitted for this step.
  EXPECT_EQ(flow_control_state, tflowcontrol{fc_exit});
  EXPECT_TRUE(state.new_flow_control.contains(fc_break));
  EXPECT_EQ(code(), lines_t{});

  name(over_handler, "END");
  handler.close_exception_frame(list, temps, state, exit_reason_normal, over_handler, false);
  const lines_t lines = code();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("zek_popaddrstack"), std::string::npos) << lines.front();
  // Run with each exit reason in the temp: only 0 goes to END, over the
  // handler.
  lines_t program(lines.begin() + 1, lines.end());
  for (const char* line : {"jump HANDLER", "END:", "load OS_32 1 -> ireg_out", "jump DONE",
                           "HANDLER:", "load OS_32 2 -> ireg_out", "DONE:"})
    program.push_back(line);
  for (const auto& [reason, reaches] : std::vector<std::pair<int, int>>{{0, 1}, {2, 2}, {7, 2}}) {
    tlineinterpreter run;
    // Puts the exit reason straight into the frame's temp, in place of the store that the
    // protected statements would have made.
    run.memory.at(temps.reason.displacement) = static_cast<uint8_t>(reason);
    run.run(program);
    EXPECT_EQ(run.reg("ireg_out"), static_cast<uint64_t>(reaches)) << reason;
  }

  // Only unlinking: the pop and nothing else.
  handler.close_exception_frame(list, temps, state, exit_reason_normal, over_handler, true);
  EXPECT_EQ(calls(), lines_t{"call zek_popaddrstack"});
  handler.release_exception_temps(list, temps);
}

// Checks both ends of a jump out of a protected block: the line the statement emits, and the exit
// reason under which the frame later takes the path for it. The unwind flags work separately for
// exits and for loop jumps, as the last case shows: a break under fc_unwind_exit remains a plain
// jump.
TEST_F(ExceptionFrameTest, AJumpOutOfAProtectedBlockUnwindsAndTheFrameRecordsItsWayOut) {
  active_settings.optimizer_switch_set.include(cs_opt_size);
  TAsmLabel* break_label = nullptr;
  TAsmLabel* continue_label = nullptr;
  asm_data->new_jump_label(break_label);
  asm_data->new_jump_label(continue_label);
  name(routine.exit_label, "EXIT");
  name(break_label, "BREAK");
  name(continue_label, "CONTINUE");
  enum tstatement { st_exit, st_break, st_continue };
  struct tcase {
    tstatement statement;
    tflowcontrol unwind;  // what the try statement around it asks for
    std::string jump;
    tenumflowcontrol event;
    int64_t reason;  // the frame's exit reason of that way out
  } cases[] = {
      {st_exit, tflowcontrol{fc_unwind_exit}, "unwind to EXIT", fc_exit, exit_reason_exit},
      {st_break, tflowcontrol{fc_unwind_loop}, "unwind to BREAK", fc_break, exit_reason_break},
      {st_continue, tflowcontrol{fc_unwind_loop}, "unwind to CONTINUE", fc_continue,
       exit_reason_continue},
      // A protected block that asks for no unwinding: plain jumps.
      {st_exit, tflowcontrol{}, "jump EXIT", fc_exit, exit_reason_exit},
      {st_break, tflowcontrol{fc_unwind_exit}, "jump BREAK", fc_break, exit_reason_break},
  };
  TAsmList* list = current_asm_data->current_list.get();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  for (const tcase& c : cases) {
    // The break and continue statements need loop labels, or they would report an error and emit
    // no jump. They are assigned directly because no loop is generated here.
    routine.break_label = break_label;
    routine.continue_label = continue_label;
    flow_control_state = tflowcontrol{};
    texceptiontemps temps;
    texceptionstate state;
    handler.allocate_exception_temps(list, temps);
    handler.open_exception_frame(list, temps, tek_normalfinally, state);
    code();
    // The flags are added after the frame is opened, because opening starts a new flow-control
    // state and flags set earlier would be moved away with the old one.
    flow_control_state = flow_control_state + c.unwind;
    std::unique_ptr<tnode> statement;
    if (c.statement == st_exit)
      statement.reset(exit_statement());
    else if (c.statement == st_break)
      statement.reset(tbreaknode_impl->create(ctor_node_create{}));
    else
      statement.reset(tcontinuenode_impl->create(ctor_node_create{}));
    generate_node_code(statement.get());
    EXPECT_EQ(code(), lines_t{c.jump});

    // The frame keeps the way out for the try statement, whose path for it
    // is taken with that exit reason only.
    TAsmLabel* way_out = nullptr;
    asm_data->new_jump_label(way_out);
    handler.finish_protected_statements(list, tek_normalfinally, temps, state, way_out);
    EXPECT_TRUE(state.new_flow_control.contains(c.event));
    // The state was empty when the frame was opened, so finishing has to leave it empty; the jump
    // shows up in state.new_flow_control alone.
    EXPECT_EQ(flow_control_state, tflowcontrol{});
    name(way_out, "OUT");
    // The frame is closed for this case's own reason, with way_out as the label to take when the
    // stored reason matches.
    handler.close_exception_frame(list, temps, state, c.reason, way_out, false);
    lines_t lines = code();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("zek_popaddrstack"), std::string::npos) << lines.front();
    lines_t program(lines.begin() + 1, lines.end());
    for (const char* line : {"load OS_32 1 -> ireg_stay", "jump DONE", "OUT:",
                             "load OS_32 1 -> ireg_out", "DONE:"})
      program.push_back(line);
    // Each run stores one reason and looks where control goes. For the exit case, exit_reason_exit
    // jumps to OUT and sets ireg_out to 1; the other values, 9 among them, fall through to "jump
    // DONE", and ireg_out is read as 0.
    for (const int64_t reason : {exit_reason_normal, exit_reason_exit, exit_reason_break,
                                 exit_reason_continue, int64_t{9}}) {
      tlineinterpreter run;
      run.memory.at(temps.reason.displacement) = static_cast<uint8_t>(reason);
      run.run(program);
      EXPECT_EQ(run.reg("ireg_out"), reason == c.reason ? 1u : 0u) << c.jump << " " << reason;
    }
    handler.release_exception_temps(list, temps);
    // Clears away what releasing the temps may have put on the list, so that the next case starts
    // with no lines.
    code();
  }
}

TEST_F(ExceptionFrameTest, ALoopInsideAProtectedBlockKeepsItsOwnBreaksButAnExitStillUnwinds) {
  active_settings.optimizer_switch_set.include(cs_opt_size);
  name(routine.exit_label, "EXIT");
  // while c do begin break; exit; end  -- inside a block that unwinds
  // both ways out.
  tnode* body = tblocknode_impl->create(
      ctor_node_create{},
      tstatementnode_impl->create(
          ctor_node_create{}, tbreaknode_impl->create(ctor_node_create{}),
          tstatementnode_impl->create(ctor_node_create{}, exit_statement(), nullptr)));
  std::unique_ptr<tnode> loop(
      twhilerepeatnode_impl->create(ctor_node_create{}, condition(), body, true, false));
  // The state is written directly, without opening a frame; the statements take the need to unwind
  // from these flags.
  flow_control_state = tflowcontrol{fc_inflowcontrol, fc_catching_exceptions, fc_unwind_exit,
                                    fc_unwind_loop};
  generate_node_code(loop.get());
  const lines_t lines = code();
  // The loop's labels, placed in the order loop, continue, break.
  lines_t placed;
  for (const std::string& line : lines)
    if (line.back() == ':') placed.push_back(line.substr(0, line.size() - 1));
  ASSERT_EQ(placed.size(), 3u) << ::testing::PrintToString(lines);
  // Index 2 is the loop's break label. The break must reach it with a plain jump, as it does not
  // leave the protected block, and the loop therefore has to suspend fc_unwind_loop for its body.
  // The exit does leave the block, so fc_unwind_exit still applies to it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "jump " + placed[2]), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "unwind to " + placed[2]), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "unwind to EXIT"), lines.end())
      << ::testing::PrintToString(lines);
  // After the loop the protected block unwinds its own breaks again.
  EXPECT_TRUE(flow_control_state.contains(fc_unwind_loop));
  EXPECT_TRUE(flow_control_state.contains(fc_exit));
  EXPECT_FALSE(flow_control_state.contains(fc_break));
}

TEST_F(ExceptionFrameTest, AnOnClauseForAClassOfAnotherUnitRefersToItsClassTableAsExternal) {
  // A unit besides the current module, with an exception class of its own.
  auto other = std::make_unique<tmodule>(nullptr, "OTHERUNIT", "", true);
  other->global_symtable = new tglobalsymtable("OTHERUNIT", other->unit_index);
  // Both classes are built by the same steps, with a type symbol, the oo_has_vmt option and a
  // VMTDEF record in the member table, so that they differ in name and owning table only.
  auto exception_class = [&](TSymtable* table, const char* class_name) {
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, odt_class, class_name, nullptr, false);
    table->add_def(def);
    table->add_symbol(new ttypesym(ctor_sym_create{}, class_name, def), false);
    def->object_options.include(oo_has_vmt);
    trecorddef* layout = keep(crecorddef->create(ctor_def_create{}, "VMTDEF",
                                                 new trecordsymtable("VMTDEF", 0, 1)));
    layout->append_field("SIZE", longint_def);
    def->member_table->add_symbol(new ttypesym(ctor_sym_create{}, "VMTDEF", layout), false);
    return def;
  };
  tobjectdef* foreign = exception_class(other->global_symtable, "EFOREIGN");
  tobjectdef* own = exception_class(scope, "EOWN");
  TAsmList* list = current_asm_data->current_list.get();
  const tcgexceptionstatehandler& handler = *exception_state_handler_class;
  // Looks a symbol up by name among the external symbols the current module has referenced, and
  // returns null when it is not there. Null is the expected answer for the module's own class.
  auto referenced = [&](const std::string& symbol_name) -> const TAsmSymbol* {
    for (int32_t i = 0; i < module->external_asm_symbols.count(); ++i)
      if (module->external_asm_symbols.item_at(i)->name() == symbol_name)
        return module->external_asm_symbols.item_at(i);
    return nullptr;
  };
  struct tcase {
    tobjectdef* def;
    // The foreign class stands in the table twice on purpose. The second on clause must reuse the
    // symbol of the first, which the final count of 1 confirms; that count also rules out an entry
    // for the own class.
    bool external;
  } cases[] = {{own, false}, {foreign, true}, {foreign, true}};
  for (const tcase& c : cases) {
    TAsmLabel* next_handler = nullptr;
    asm_data->new_jump_label(next_handler);
    // Both variables are filled in by start_on_clause. Starting the register at NR_NO makes it
    // visible whether one was assigned.
    tdef* value_def = nullptr;
    TRegister value_register = NR_NO;
    handler.start_on_clause(list, c.def, next_handler, value_def, value_register);
    EXPECT_EQ(calls(), lines_t{"call zek_catches"});
    EXPECT_NE(value_register, NR_NO);
    const std::string table_name = c.def->vmt_label_name();
    const TAsmSymbol* symbol = referenced(table_name);
    if (!c.external) {
      EXPECT_EQ(symbol, nullptr) << table_name;
      continue;
    }
    ASSERT_NE(symbol, nullptr) << table_name;
    EXPECT_EQ(symbol->bind, AB_EXTERNAL);
    EXPECT_EQ(symbol->typ, AT_DATA);
  }
  // Asked twice, the class table is one referenced symbol.
  EXPECT_EQ(module->external_asm_symbols.count(), 1);
}

// ---------------------------------------------------------------------------
// Try statements

// Try statements on the recording target, run through the line
// interpreter: runtime calls are counted ("calls_NAME"), the calls'
// results are 0 except the frames' "zek_setjmp", which answers the values
// a case gives (0 is the first return, anything else an exception), a
// re-raise ends the run, and labels the test names leave a mark
// ("at_NAME") when control passes.
class TryStatementTest : public ExceptionFrameTest {
protected:
  void SetUp() override {
    ExceptionFrameTest::SetUp();
    // Without alignment items the recorded lines are shorter, and the programs run below consist
    // of calls, jumps, moves and labels.
    active_settings.optimizer_switch_set.include(cs_opt_size);
    name(routine.exit_label, "EXIT");
  }
  // An internal label statement: a place that code passes, without
  // flow-control events.
  tnode* place(const std::string& label_name) {
    // No symbol table gets this symbol, so it belongs to the label node and is freed with it.
    tlabelsym* symbol = new tlabelsym(ctor_sym_create{}, label_name);
    auto* node =
        static_cast<tcglabelnode*>(tlabelnode_impl->create(ctor_node_create{}, nullptr, symbol));
    node->flags.include(nf_internal);
    // Asking for the assembler label here creates it before any code is generated. It is thus
    // numbered ahead of the labels that name_next_labels predicts, provided place() is called
    // first.
    name(node->asm_label(), label_name);
    marked.push_back(label_name);
    return node;
  }

  // The recorded lines made runnable (see the class comment).
  lines_t runnable(const lines_t& lines, const std::vector<int>& setjmp_results) {
    lines_t result;
    // Answers are handed out in the order in which the calls stand in the lines, not in the order
    // they are run. With {1, 0} the first zek_setjmp in the text gives 1, the second 0, and calls
    // beyond the list give 0.
    size_t setjmp_calls = 0;
    int pending = 0;
    for (const std::string& line : lines) {
      std::vector<std::string> w;
      std::istringstream in(line);
      for (std::string t; in >> t;) w.push_back(t);
      if (w.size() == 2 && w[0] == "call") {
        // The value is reset at each call, so the answer chosen for a zek_setjmp reaches that
        // call's own result line and not the result of a later helper.
        pending = 0;
        w[1] = helper_name(w[1]);
        if (w[1] == "zek_setjmp") {
          pending = setjmp_calls < setjmp_results.size() ? setjmp_results[setjmp_calls] : 0;
          ++setjmp_calls;
        }
        // The call itself becomes an addition to a counter register, which lets a test ask
        // afterwards how often control passed it.
        result.push_back("OP_ADD OS_32 1 -> calls_" + w[1]);
        // A re-raise does not come back.
        if (w[1] == "zek_reraise") result.push_back("jump STOPPED");
      } else if (w.size() == 3 && w[0] == "result") {
        // The recorded line says just where the result goes. Here it gets a value, which the
        // frame's code then tests to choose between the protected statements and the handler.
        result.push_back("load OS_32 " + std::to_string(pending) + " -> " + w[2]);
      } else if (w.size() == 5 && w[0] == "store" && w[3] == "->") {
        // Five words mean a constant store. It is split in two by way of a helper register: "store
        // S 2 -> [D]" becomes "load S 2 -> const_value" and "store S S const_value -> [D]". Stores
        // with a different number of words are passed on unchanged.
        result.push_back("load " + w[1] + " " + w[2] + " -> const_value");
        result.push_back("store " + w[1] + " " + w[1] + " const_value -> " + w[4]);
      } else {
        result.push_back(line);
        if (!line.empty() && line.back() == ':') {
          const std::string label = line.substr(0, line.size() - 1);
          // The mark follows the label line, so it counts whether control jumps to the label or
          // falls into it. Labels not in the marked list leave no trace.
          if (std::find(marked.begin(), marked.end(), label) != marked.end())
            result.push_back("OP_ADD OS_32 1 -> at_" + label);
        }
      }
    }
    return result;
  }

  // The runtime helper a call names ("zek_setjmp" of its assembler name).
  static std::string helper_name(const std::string& called) {
    // Cuts the part from "zek_" up to the next "$": "A_zek_setjmp$B" gives "zek_setjmp". Without a
    // "$" the length is larger than the text and substr stops at its end. Names without "zek_" are
    // returned whole.
    const size_t start = called.find("zek_");
    if (start == std::string::npos) return called;
    return called.substr(start, called.find('$', start) - start);
  }

  // Runs the lines; the parameter slots lie past the temps.
  tlineinterpreter run(lines_t program) {
    program.push_back("STOPPED:");
    tlineinterpreter machine;
    // Memory is filled with ones, so a boolean temp that nothing has written reads as true; the
    // loop test with its until condition depends on this. It also means that a reason of 2 or 3
    // read back must really have been stored.
    machine.memory.assign(256, 1);
    // Gives the register that parameter slots are addressed by a base of 128, the middle of the
    // 256 bytes, so writing parameters does not overwrite the exit reasons and conditions below.
    machine.reg(trecordingcg::text(make_register(R_INTREGISTER, R_SUBNONE, 1))) = 128;
    machine.run(program);
    return machine;
  }

  // The displacement of the first constant store of `value` ("store SIZE
  // VALUE -> [D]"); -1 when there is none.
  static int32_t stored_constant_at(const lines_t& lines, int value) {
    // The leading space keeps longer numbers from matching: a search for 2 looks for " 2 -> [" and
    // does not find it in a line that stores 12.
    const std::string middle = " " + std::to_string(value) + " -> [";
    for (const std::string& line : lines) {
      if (line.rfind("store ", 0) != 0) continue;
      const size_t at = line.find(middle);
      if (at == std::string::npos) continue;
      // "[ireg3+20]": the frame's base register is 0 in the runs.
      const size_t end = line.find(']', at);
      // Takes the digits between the last "+" before the bracket and the bracket itself, so
      // "[ireg3+20]" gives 20.
      const size_t plus = line.rfind('+', end);
      return std::stoi(line.substr(plus + 1, end - plus - 1));
    }
    return -1;
  }

  // Names the next `count` jump labels of the module, in order.
  void name_next_labels(const std::vector<std::string>& given) {
    // Uses a probe label in the same way as the loop tests: with a probe X7, the first given name
    // goes to X8 and the second to X9. Call it directly before generating, after the condition and
    // the place() labels exist. The names are marked too, so runs count their passing.
    TAsmLabel* probe = nullptr;
    asm_data->new_jump_label(probe);
    const std::string probe_name = probe->name();
    const std::string prefix = probe_name.substr(0, probe_name.find_last_not_of("0123456789") + 1);
    const int first = std::stoi(probe_name.substr(prefix.size())) + 1;
    for (size_t i = 0; i < given.size(); ++i) {
      names[prefix + std::to_string(first + static_cast<int>(i))] = given[i];
      marked.push_back(given[i]);
    }
  }

  // Labels whose passing runnable() counts. The list grows through place() and name_next_labels
  // and has to be complete before the lines are converted.
  std::vector<std::string> marked;
};

TEST_F(TryStatementTest, AnExitInsideTryFinallyStoresReasonTwoRunsTheFinallyPartAndLeaves) {
  // try exit; finally FIN: end
  std::unique_ptr<tnode> statement(
      ttryfinallynode_impl->create(ctor_node_create{}, exit_statement(), place("FIN")));
  marked.push_back("EXIT");
  // The statement may replace the routine's exit label while it generates its protected part; this
  // copy serves to check that the original is back afterwards.
  TAsmLabel* const exit_label = routine.exit_label;
  flow_control_state = tflowcontrol{};
  generate_node_code(statement.get());
  EXPECT_EQ(flow_control_state, tflowcontrol{fc_exit});
  EXPECT_EQ(routine.exit_label, exit_label);
  const lines_t lines = code();
  // The constant 2 stored in the frame's temp is the exit reason. Its displacement is needed to
  // read the temp after the run, and -1 would mean that no such store was emitted.
  const int32_t reason_at = stored_constant_at(lines, 2);
  ASSERT_GE(reason_at, 0) << ::testing::PrintToString(lines);
  // The routine's exit label follows the statement's end.
  auto with_exit = [&](lines_t program) {
    for (const char* line : {"load OS_32 1 -> fell_through", "jump DONE", "EXIT:",
                             "OP_ADD OS_32 1 -> at_EXIT", "DONE:"})
      program.push_back(line);
    return program;
  };
  const lines_t program = with_exit(runnable(lines, {0}));

  // With zek_setjmp answering 0 the protected part runs: reason 2 is stored, FIN is passed once,
  // and then the exit goes on to the routine's label. The frame is unlinked once and nothing is
  // raised again.
  tlineinterpreter normal = run(program);
  EXPECT_EQ(normal.read_bytes(reason_at, 4), 2u);
  EXPECT_EQ(normal.reg("at_FIN"), 1u) << ::testing::PrintToString(program);
  EXPECT_EQ(normal.reg("at_EXIT"), 1u) << ::testing::PrintToString(program);
  EXPECT_EQ(normal.reg("fell_through"), 0u);
  EXPECT_EQ(normal.reg("calls_zek_popaddrstack"), 1u);
  EXPECT_EQ(normal.reg("calls_zek_reraise"), 0u);

  // An exception: the finally part runs and the exception goes on.
  tlineinterpreter raised = run(with_exit(runnable(lines, {1})));
  EXPECT_EQ(raised.reg("at_FIN"), 1u);
  EXPECT_EQ(raised.reg("at_EXIT"), 0u);
  EXPECT_EQ(raised.reg("calls_zek_reraise"), 1u);
  EXPECT_EQ(raised.reg("calls_zek_popaddrstack"), 1u);
}

TEST_F(TryStatementTest, AnExitFromTheCompilersFrameRunsTheFinallyPartAndLeavesAtItsEnd) {
  // The implicit frame around a body: exit; finally FIN:
  std::unique_ptr<tnode> statement(
      ttryfinallynode_impl->create(ctor_node_create_implicit{}, exit_statement(), place("FIN")));
  marked.push_back("EXIT");
  generate_node_code(statement.get());
  const lines_t lines = code();
  lines_t program = runnable(lines, {0});
  for (const char* line : {"load OS_32 1 -> at_end", "jump DONE", "EXIT:",
                           "OP_ADD OS_32 1 -> at_EXIT", "DONE:"})
    program.push_back(line);
  tlineinterpreter machine = run(program);
  EXPECT_EQ(machine.reg("at_FIN"), 1u) << ::testing::PrintToString(program);
  EXPECT_EQ(machine.reg("at_end"), 1u) << ::testing::PrintToString(program);
  EXPECT_EQ(machine.reg("at_EXIT"), 0u);
  EXPECT_EQ(machine.reg("calls_zek_reraise"), 0u);
}

TEST_F(TryStatementTest, BreakInsideTryFinallyInALoopStoresReasonThreeAndReachesTheBreakLabel) {
  // repeat try break; finally FIN: end until c  (c holds)
  tnode* body = ttryfinallynode_impl->create(ctor_node_create{},
                                             tbreaknode_impl->create(ctor_node_create{}),
                                             place("FIN"));
  // With test_at_begin false the body runs before the condition is tested. The break must leave
  // without reaching that test, which the zero count for CONTINUE shows.
  std::unique_ptr<tnode> loop(
      twhilerepeatnode_impl->create(ctor_node_create{}, condition(), body, false, true));
  // The names go to the loop's labels because the loop makes its three before its body is
  // generated. The condition and the FIN label were created above and so do not disturb the
  // numbering.
  name_next_labels({"LOOP", "CONTINUE", "BREAK"});
  flow_control_state = tflowcontrol{};
  generate_node_code(loop.get());
  EXPECT_EQ(routine.break_label, nullptr);
  // The break event travels from the protected part through the try statement to the loop, which
  // uses it up; nothing is left for the code around the loop.
  EXPECT_EQ(flow_control_state, tflowcontrol{});
  const lines_t lines = code();
  const int32_t reason_at = stored_constant_at(lines, 3);
  ASSERT_GE(reason_at, 0) << ::testing::PrintToString(lines);
  const lines_t program = runnable(lines, {0});
  tlineinterpreter machine = run(program);
  // Four bytes are read, so the whole reason is compared: 3, the reason for a break, where the
  // exit test finds 2.
  EXPECT_EQ(machine.read_bytes(reason_at, 4), 3u);
  EXPECT_EQ(machine.reg("at_FIN"), 1u) << ::testing::PrintToString(program);
  EXPECT_EQ(machine.reg("at_BREAK"), 1u) << ::testing::PrintToString(program);
  EXPECT_EQ(machine.reg("at_CONTINUE"), 0u) << ::testing::PrintToString(program);
  EXPECT_EQ(machine.reg("calls_zek_reraise"), 0u);
}

TEST_F(TryStatementTest, ControlFlowInAFinallyPartIsAnErrorButAGotoOrALabelIsNot) {
  // Real loop labels are supplied so that break and continue are not refused for standing outside
  // a loop. The error expected below is then the one for finally parts.
  TAsmLabel* break_label = nullptr;
  TAsmLabel* continue_label = nullptr;
  asm_data->new_jump_label(break_label);
  asm_data->new_jump_label(continue_label);
  enum tstatement { st_break, st_continue, st_exit, st_goto_and_label, st_label };
  struct tcase {
    tstatement statement;
    bool error;
  } cases[] = {
      {st_break, true}, {st_continue, true}, {st_exit, true},
      {st_goto_and_label, false}, {st_label, false},
  };
  for (const tcase& c : cases) {
    // The labels are set anew for each case, so the check after the statement compares with a
    // known value even if an earlier case had changed them.
    routine.break_label = break_label;
    routine.continue_label = continue_label;
    tnode* finally_part = nullptr;
    if (c.statement == st_break) {
      finally_part = tbreaknode_impl->create(ctor_node_create{});
    } else if (c.statement == st_continue) {
      finally_part = tcontinuenode_impl->create(ctor_node_create{});
    } else if (c.statement == st_exit) {
      finally_part = exit_statement();
    } else {
      tlabelsym* symbol = new tlabelsym(ctor_sym_create{}, "L");
      auto* target = static_cast<tcglabelnode*>(
          tlabelnode_impl->create(ctor_node_create{}, nullptr, symbol));
      if (c.statement == st_label) {
        finally_part = target;
      } else {
        // The goto and its target both stand inside the finally part. As in the goto test, the
        // node is linked to its label by hand.
        auto* jump = static_cast<tgotonode*>(tgotonode_impl->create(ctor_node_create{}, symbol));
        jump->target_label = target;
        finally_part = tblocknode_impl->create(
            ctor_node_create{},
            tstatementnode_impl->create(
                ctor_node_create{}, jump,
                tstatementnode_impl->create(ctor_node_create{}, target, nullptr)));
      }
    }
    std::unique_ptr<tnode> statement(
        ttryfinallynode_impl->create(ctor_node_create{}, place("P"), finally_part));
    flow_control_state = tflowcontrol{};
    error_already_shown = false;
    tmessagerecorder recorder;
    generate_node_code(statement.get());
    if (c.error) {
      EXPECT_EQ(recorder.numbers(),
                (std::vector<int32_t>{msg_cg_control_flow_statements_are_not_allowed}))
          << c.statement;
      EXPECT_EQ(recorder.texts(),
                (std::vector<std::string>{
                    "Control flow statements are not allowed in a finally block"}));
    } else {
      EXPECT_EQ(recorder.numbers(), std::vector<int32_t>{}) << c.statement;
    }
    // The routine's labels are the loop's again, whatever happened.
    EXPECT_EQ(routine.break_label, break_label);
    EXPECT_EQ(routine.continue_label, continue_label);
    code();
    error_already_shown = false;
  }
}

TEST_F(TryStatementTest, AnExceptionRaisedInAnExceptPartWithoutOnClausesIsRaisedNested) {
  // try P: except E: end
  std::unique_ptr<tnode> statement(
      ttryexceptnode_impl->create(ctor_node_create{}, place("P"), nullptr, place("E")));
  // The earlier exit event must come through unchanged: neither the try statement nor its parts
  // may add an event or lose this one.
  flow_control_state = tflowcontrol{fc_exit};
  generate_node_code(statement.get());
  EXPECT_EQ(flow_control_state, tflowcontrol{fc_exit});
  const lines_t lines = code();
  // The second answer belongs to the frame around the except part, which catches an exception
  // raised there. With {1, 0} control enters the handler, passes E and finishes the exception.
  // With {1, 1} the inner frame reports an exception at once, so E is not passed, zek_raise_nested
  // is called, and the caught exception is still finished once.
  struct tcase {
    std::vector<int> setjmp_results;  // the try's frame, the except part's frame
    uint64_t except_part, raised_nested, done;
  } cases[] = {
      {{0}, 0, 0, 0},     // no exception: past the handler
      {{1, 0}, 1, 0, 1},  // handled: the exception is finished
      // Raised again in the except part: the runs give each frame one
      // answer, so the exception is there before the except part starts.
      {{1, 1}, 0, 1, 1},
  };
  for (const tcase& c : cases) {
    // The code is generated once and made runnable anew for each case, because the answers are
    // written into the lines.
    const lines_t program = runnable(lines, c.setjmp_results);
    tlineinterpreter machine = run(program);
    // An exception arrives at once: the protected part is left out.
    EXPECT_EQ(machine.reg("at_P"), c.setjmp_results[0] == 0 ? 1u : 0u);
    EXPECT_EQ(machine.reg("at_E"), c.except_part) << ::testing::PrintToString(program);
    EXPECT_EQ(machine.reg("calls_zek_raise_nested"), c.raised_nested)
        << ::testing::PrintToString(program);
    EXPECT_EQ(machine.reg("calls_zek_doneexception"), c.done);
    EXPECT_EQ(machine.reg("calls_zek_reraise"), 0u);
  }
}

TEST_F(TryStatementTest, AnExceptionVariablesTempIsGivenBackAfterItsOnClause) {
  // try P: except on E: EOWN do S: end
  tobjectdef* exception_class =
      cobjectdef->create(ctor_def_create{}, odt_class, "EOWN", nullptr, false);
  scope->add_def(exception_class);
  scope->add_symbol(new ttypesym(ctor_sym_create{}, "EOWN", exception_class), false);
  // As for the other on clause test, the class gets the VMT option and a VMTDEF record in its
  // member table before it is used as an exception class.
  exception_class->object_options.include(oo_has_vmt);
  trecorddef* layout =
      keep(crecorddef->create(ctor_def_create{}, "VMTDEF", new trecordsymtable("VMTDEF", 0, 1)));
  layout->append_field("SIZE", longint_def);
  exception_class->member_table->add_symbol(new ttypesym(ctor_sym_create{}, "VMTDEF", layout),
                                            false);
  auto* handler =
      static_cast<tonnode*>(tonnode_impl->create(ctor_node_create{}, nullptr, place("S")));
  handler->exception_class = exception_class;
  // The on clause has a symbol table of its own holding the variable E, so the code generator
  // finds there the variable to which it must give a temp.
  handler->exception_symtable = new tstt_exceptsymtable();
  auto* variable = static_cast<tabstractnormalvarsym*>(clocalvarsym->create(
      ctor_sym_create{}, "E", vs_value, exception_class, tvaroptions()));
  handler->exception_symtable->add_symbol(variable, true);
  std::unique_ptr<tnode> statement(
      ttryexceptnode_impl->create(ctor_node_create{}, place("P"), handler, nullptr));
  generate_node_code(statement.get());

  // Once the statement is generated the variable no longer has a valid location. The size,
  // alignment and temp position written earlier can still be read from the record, and the
  // position is what the search below goes by.
  EXPECT_EQ(variable->local_location.kind, LOC_INVALID);
  // The variable is an object reference: sized and aligned as an untyped
  // pointer whatever its class.
  EXPECT_EQ(variable->local_location.value_size, size_class_of_def(void_pointer));
  EXPECT_EQ(variable->local_location.mem_ref.align_bytes, void_pointer->natural_alignment());
  const int32_t position = variable->local_location.mem_ref.temp_position.position;
  // The lines with the temp notes: the variable's temp is given back after
  // its statement and the nested frame's end, before the handler's jump
  // to the end of the try statement.
  lines_t lines;
  TAsmList* list = current_asm_data->current_list.get();
  // The list is walked directly because code() leaves out the allocation notes. Notes for other
  // temps are filtered out by position.
  for (auto* item = list->first; item != nullptr; item = item->next) {
    if (auto* note = dynamic_cast<tai_tempalloc*>(item)) {
      if (note->position == position)
        lines.push_back(note->is_allocation ? "VAR ALLOCATED" : "VAR GIVEN BACK");
    } else if (auto* label = dynamic_cast<tai_label*>(item)) {
      lines.push_back(name_of(label->label) + ":");
    } else if (auto* comment = dynamic_cast<tai_comment*>(item)) {
      if (comment->text.rfind("call ", 0) == 0 &&
          comment->text.find("zek_") != std::string::npos)
        lines.push_back("call " + helper_name(comment->text.substr(5)));
    }
  }
  const lines_t expected_order = {"VAR ALLOCATED", "S:", "call zek_raise_nested",
                                  "call zek_doneexception", "VAR GIVEN BACK"};
  // The expected lines have to appear in this order but need not be neighbours: each search starts
  // where the last one ended. S may be followed by other calls, for instance, as long as the
  // nested raise comes later.
  auto at = lines.begin();
  for (const std::string& line : expected_order) {
    at = std::find(at, lines.end(), line);
    ASSERT_NE(at, lines.end()) << line << " in " << ::testing::PrintToString(lines);
  }
  // The order check would accept a second release further on, so the counts make sure that the
  // temp is allocated once and given back once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "VAR GIVEN BACK"), 1)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "VAR ALLOCATED"), 1);
  code();
}

}  // namespace
