// The entry and exit code of routine bodies and inline eligibility, over
// the routine information of the compile sequence.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "codegen/cgpass.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nmat.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "parser/psub.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using parser_test::RoutineBodyTest;

// The statements of a block's top-level list, in order.
std::vector<tnode*> statements_of(tnode* block) {
  // A null node or one that is not a block gives an empty list, so a test can search the result
  // without checking the node first.
  std::vector<tnode*> result;
  if (block == nullptr || block->nodetype != blockn) return result;
  // The left of a block is its first statement node. In each statement node, left is the statement
  // itself and right is the next node, or null at the end.
  for (tnode* s = static_cast<tblocknode*>(block)->left; s != nullptr;
       s = static_cast<tstatementnode*>(s)->right)
    result.push_back(static_cast<tstatementnode*>(s)->left);
  return result;
}

// A callback for walk_nodes, with arg pointing to the vector that receives the nodes. Returning
// fen_false lets the walk go on, so one walk collects the nodes in the order it visits them.
foreachnoderesult collect_asm_node(tnode*& slot, void* arg) {
  if (slot->nodetype == asmn) static_cast<std::vector<tnode*>*>(arg)->push_back(slot);
  return fen_false;
}

TEST_F(RoutineBodyTest, EntryAndExitCodePlacesTheMarkersAroundTheBody) {
  tcgprocinfo& body = make_routine(2);
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  // Kept because compiling puts a new block around the body: body.code is then another node, and
  // this pointer is the way to find the user's code inside it.
  tnode* user_code = body.code;
  body.compile_routine_body();
  ASSERT_NE(body.code, nullptr);
  ASSERT_EQ(body.code->nodetype, blockn);
  EXPECT_FALSE(static_cast<tblocknode*>(body.code)->blocknodeflags.contains(bnf_strippable));

  // Tree order: parameter load, stack check, entry, initialisation, then
  // the body, then the exit label; all five are position markers.
  std::vector<tnode*> markers;
  walk_nodes(body.code, collect_asm_node, &markers);
  const std::vector<tnode*> expected = {body.parameter_load_marker, body.stack_check_marker,
                                        body.entry_marker, body.initialisation_marker,
                                        body.exit_label_marker};
  // The nodes are compared by address, so this checks the order and also that the tree has no
  // other assembler node.
  EXPECT_EQ(markers, expected);
  for (tnode* marker : markers)
    EXPECT_TRUE(static_cast<tasmnode*>(marker)->is_position_marker());

  // The body sits between the initialisation marker and the exit label,
  // unwrapped: nothing needs finalising, so no try/finally.
  const std::vector<tnode*> top = statements_of(body.code);
  // Gives the index of a node in the top-level list, or -1 when it is not there. The result for
  // the body is checked before the others are compared with it.
  auto position_of = [&top](const tnode* node) {
    for (std::size_t i = 0; i < top.size(); ++i)
      if (top[i] == node) return static_cast<int>(i);
    return -1;
  };
  const int body_at = position_of(user_code);
  ASSERT_GE(body_at, 0);
  EXPECT_LT(position_of(body.initialisation_marker), body_at);
  EXPECT_GT(position_of(body.exit_label_marker), body_at);
  EXPECT_FALSE(tree_contains_node_kind(body.code, tnodetypeset{tryfinallyn}));
  EXPECT_FALSE(body.flags.contains(pi_has_implicit_finally));
  // Set although there is no finally part: the flag does not depend on the frame.
  EXPECT_TRUE(body.temps_finalised);
  // The exit block of a plain routine is empty: exits may leave directly.
  EXPECT_FALSE(flow_control_state.contains(fc_no_direct_exit));
  EXPECT_TRUE(body.code->transient_flags.contains(tnf_pass1_done));
  EXPECT_NE(body.find_user_code_entry(), nullptr);
}

TEST_F(RoutineBodyTest, EntryAndExitCodeWrapsTheBodyWhenItNeedsAnImplicitFinally) {
  // Both globals are changed below, so their values are saved first.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tfeatures> saved_features{features};
  active_settings.module_switch_set.include(cs_implicit_exceptions);
  features.include(f_exceptions);
  tcgprocinfo& body = make_routine(2);
  // The wrapping is asked for by this flag, together with the switch and the feature set above.
  // The plain routine in the previous test is given no such flag and gets no frame.
  body.flags.include(pi_needs_implicit_finally);
  // A body with a statement: an empty protected part would be dropped.
  body.code = tblocknode_impl->create(
      ctor_node_create{},
      tstatementnode_impl->create(ctor_node_create{},
                                  texitnode_impl->create(ctor_node_create{}, nullptr), nullptr));
  tnode* user_code = body.code;
  // The entry of the user's code is marked by hand, because this test calls
  // add_entry_and_exit_code directly and does not go through compile_routine_body.
  body.code->flags.include(nf_usercode_entry);
  body.add_entry_and_exit_code();
  const std::vector<tnode*> top = statements_of(body.code);
  tnode* frame = nullptr;
  for (tnode* s : top)
    if (s->nodetype == tryfinallyn) frame = s;
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(static_cast<ttryfinallynode*>(frame)->implicit_frame);
  // The protected part is the original block itself, not a copy of it.
  EXPECT_EQ(static_cast<ttryfinallynode*>(frame)->left, user_code);
  // The temporaries are finalised in the finally part, so this happens on an exception as well as
  // on a normal exit.
  EXPECT_TRUE(tree_contains_node_kind(static_cast<ttryfinallynode*>(frame)->right,
                                      tnodetypeset{finalizetempsn}));
  EXPECT_TRUE(body.flags.contains(pi_has_implicit_finally));
  EXPECT_TRUE(body.temps_finalised);
  // The exit label marker follows the frame.
  bool frame_seen = false, marker_after_frame = false;
  // Passing the frame sets frame_seen, so the marker counts only when it comes later in the list.
  for (tnode* s : top) {
    if (s == frame) frame_seen = true;
    if (frame_seen && s == body.exit_label_marker) marker_after_frame = true;
  }
  EXPECT_TRUE(marker_after_frame);
}

TEST_F(RoutineBodyTest, EntryAndExitCodePlacesTheNestedExitLabelBeforeTheExitLabel) {
  tcgprocinfo& body = make_routine(2);
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  // The label node frees a label that no table owns.
  body.nested_exit_label = clabelsym->create(ctor_sym_create{}, "$nestedexit");
  body.add_entry_and_exit_code();
  const std::vector<tnode*> top = statements_of(body.code);
  int label_at = -1, marker_at = -1;
  for (std::size_t i = 0; i < top.size(); ++i) {
    // Compared by symbol, so another label in the list would not be taken for the nested exit.
    if (top[i]->nodetype == labeln &&
        static_cast<tlabelnode*>(top[i])->label_symbol == body.nested_exit_label)
      label_at = static_cast<int>(i);
    if (top[i] == body.exit_label_marker) marker_at = static_cast<int>(i);
  }
  ASSERT_GE(label_at, 0);
  // Nothing may stand between the two: a nested exit arrives at the same place as an ordinary one.
  EXPECT_EQ(label_at + 1, marker_at);
}

// ---------------------------------------------------------------------------
// Inline eligibility

struct trefusalcase {
  const char* name;
  tprocinfoflag flag;
  // The start of the expected message text, including its quotation marks.
  const char* reason;
};

TEST_F(RoutineBodyTest, InliningIsRefusedForTheFirstMatchingReason) {
  const std::vector<trefusalcase> cases = {
      {"assembler block", pi_has_assembler_block, "\"assembler\""},
      {"global goto", pi_has_global_goto, "\"global goto\""},
      {"label of another routine", pi_has_interproclabel, "\"global goto\""},
      {"nested exit", pi_has_nested_exit, "\"nested exit\""},
      {"C varargs", pi_calls_c_varargs, "\"called C-style varargs functions\""},
      {"inherited", pi_has_inherited, "\"inherited\""},
      {"own frame", pi_uses_get_frame, "\"get_frame\""},
  };
  for (const trefusalcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The routine information goes before the routine it refers to. Both are made anew, so flags
    // and options from the previous case cannot decide this one.
    drop_routine_info();
    delete routine;
    tcgprocinfo& body = make_routine(2);
    body.flags.include(c.flag);
    // An assembler block outranks every later reason.
    if (c.flag != pi_has_assembler_block) body.flags.include(pi_uses_get_frame);
    messages.clear();
    EXPECT_FALSE(body.check_inlining_possible());
    EXPECT_TRUE(routine->impl_options.contains(pio_inline_not_possible));
    // One message gives the reason and one says that inlining is disabled. With two reasons set
    // there are still only two messages, since the check stops at the first.
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].number, msg_parser_not_yet_supported_inside_inline_procedure);
    EXPECT_EQ(messages.messages[0].text,
              std::string(c.reason) + " not yet supported inside inline procedure/function");
    EXPECT_EQ(messages.messages[1].number, msg_parser_inlining_disabled);
    // Most cases also carry pi_uses_get_frame, yet only the case that tests it gets
    // pio_inline_forbidden. For "global goto", for example, the check has ended before it reaches
    // the frame.
    EXPECT_EQ(routine->impl_options.contains(pio_inline_forbidden), c.flag == pi_uses_get_frame);
  }
}

TEST_F(RoutineBodyTest, InliningChecksParametersAndNestedAccess) {
  // Runs the check on a new routine and returns its result with the text of the first message, or
  // an empty text when it was silent. The prepare function is called after make_routine, so the
  // routine it changes is the new one.
  auto check = [this](const std::function<void(tcgprocinfo&)>& prepare) {
    drop_routine_info();
    delete routine;
    tcgprocinfo& body = make_routine(2);
    prepare(body);
    messages.clear();
    const bool possible = body.check_inlining_possible();
    return std::make_pair(possible, messages.messages.empty() ? std::string()
                                                              : messages.messages[0].text);
  };
  // Without a reason it may be inlined, silently.
  EXPECT_EQ(check([](tcgprocinfo&) {}), std::make_pair(true, std::string()));
  // A generic routine is never inlined, without a message.
  EXPECT_EQ(check([this](tcgprocinfo&) { routine->def_options.include(df_generic); }),
            std::make_pair(false, std::string()));
  EXPECT_EQ(check([this](tcgprocinfo&) { routine->impl_options.include(pio_nested_access); }),
            std::make_pair(false, std::string("\"access to local from nested scope\" not yet "
                                              "supported inside inline procedure/function")));

  // Parameters: an array of const is named before an open array.
  init_symdef_array();
  // The test owns the parameters, and the routines' lists only point to them. The vector also
  // keeps those of earlier checks alive until the end of the test.
  std::vector<std::unique_ptr<tparavarsym>> parameters;
  tarraydef* open = carraydef->create(ctor_def_create_open{});
  open->assign_element_type(integer);
  tarraydef* of_const = carraydef->create(ctor_def_create_open{});
  of_const->array_options.include(ado_IsArrayOfConst);
  of_const->assign_element_type(integer);
  // The types are copied into the returned function, because it runs later, inside check, when the
  // argument of this call is no longer needed to exist.
  auto with_parameters = [&](std::vector<tdef*> types) {
    return [&, types](tcgprocinfo&) {
      // The parameters are numbered 10, 20 and so on in the order of the list.
      uint16_t number = 10;
      for (tdef* type : types) {
        parameters.emplace_back(cparavarsym->create(ctor_sym_create{}, "p", number, vs_const,
                                                    type, tvaroptions{}));
        number += 10;
        routine->para_list->append(parameters.back().get());
      }
    };
  };
  const std::string suffix = " not yet supported inside inline procedure/function";
  EXPECT_EQ(check(with_parameters({integer, open})),
            std::make_pair(false, "\"open array\"" + suffix));
  // The first parameter that cannot be inlined decides the reason. Here that is the open array,
  // and the array of const behind it is not named.
  EXPECT_EQ(check(with_parameters({open, of_const})),
            std::make_pair(false, "\"open array\"" + suffix));
  // Both arrays are created as open arrays and differ only in ado_IsArrayOfConst, so that option
  // has to be tested first for this reason to appear.
  EXPECT_EQ(check(with_parameters({of_const, open})),
            std::make_pair(false, "\"array of const\"" + suffix));
  EXPECT_EQ(check(with_parameters({integer})), std::make_pair(true, std::string()));
  // The last routine's list still points into the local vector, so the routine is deleted before
  // the vector is. The null pointer keeps it from being deleted again later.
  drop_routine_info();
  delete routine;
  routine = nullptr;
  // The array types belong to the program's table.
}

TEST_F(RoutineBodyTest, AutoInliningTakesOnlySmallCheapBodies) {
  tcgprocinfo& body = make_routine(2);
  auto constant = [this] {
    return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(7), integer, false);
  };
  // Each division costs 10: `divisions` of them over constants.
  auto divisions = [&](int count) {
    // Each step puts the tree so far on the left of a new division. With a count of 2 this gives 2
    // divisions and 3 constants, which is 5 nodes at a complexity of 20. With a count of 3 it
    // gives 7 nodes at 30.
    tnode* tree = constant();
    for (int i = 0; i < count; ++i)
      tree = tmoddivnode_impl->create(ctor_node_create{}, divn, tree, constant());
    return tree;
  };
  struct tsizecase {
    const char* name;
    // A function and not a finished tree, so that a tree is built only when its case runs and then
    // belongs to the body.
    std::function<tnode*()> make;
    bool inlined;
  };
  // The statement node in the third case adds a sixth node but no complexity, so it is the node
  // count alone that tips the result.
  const std::vector<tsizecase> cases = {
      {"one constant", constant, true},
      // Complexity 20 leaves room for 5 nodes.
      {"complexity 20 in 5 nodes", [&] { return divisions(2); }, true},
      {"complexity 20 in 6 nodes",
       [&] { return tstatementnode_impl->create(ctor_node_create{}, divisions(2), nullptr); },
       false},
      {"complexity 30", [&] { return divisions(3); }, false},
  };
  for (const tsizecase& c : cases) {
    SCOPED_TRACE(c.name);
    body.code = c.make();
    EXPECT_EQ(body.small_enough_for_auto_inlining(), c.inlined);
    // Frees this case's tree before the next one is assigned to body.code.
    body.free_code();
  }
}

TEST_F(RoutineBodyTest, TheInlineBodyIsACopyThatExitsOnlyItself) {
  tcgprocinfo& body = make_routine(2);
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  // Set so that the test can see the routine's flags being stored with the copy.
  body.flags.include(pi_do_call);
  body.store_inline_body();
  ASSERT_TRUE(routine->has_inline_tree());
  ASSERT_NE(routine->inline_info, nullptr);
  tnode* kept = routine->inline_info->code;
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept, body.code);
  EXPECT_EQ(kept->nodetype, blockn);
  // Only the copy is marked as a block that an exit leaves, so an exit in inlined code ends that
  // block and not the routine around it. The routine's own body stays unmarked.
  EXPECT_TRUE(kept->flags.contains(nf_block_with_exit));
  EXPECT_FALSE(body.code->flags.contains(nf_block_with_exit));
  EXPECT_TRUE(routine->inline_info->flags.contains(pi_do_call));
  // Storing again replaces the kept body.
  body.store_inline_body();
  // The pointer in kept may be stale after the second call, so the code is read from inline_info
  // again.
  EXPECT_NE(routine->inline_info->code, nullptr);
}

}  // namespace
