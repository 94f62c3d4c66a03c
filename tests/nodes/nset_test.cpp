/*
 * Checks case statements, set membership, ranges and Objective-C expressions by building small
 * trees by hand and running them through the type check and the first pass. Label tests mostly
 * skip the passes and compare a printed form of the label tree. Tests of folding and lowering let
 * the driver put another node in the slot, then look at its kind and at the ids that tell
 * statements apart. Diagnostics are read from the shown_messages list; that list, the mode
 * switches and the error flag outlast a single tree, so loops that depend on them reset them for
 * each row.
 */
#include "nodes/nset.h"
#include "symbols/symdef_ord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nflw.h"
#include "nodes/nobjc.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"

namespace {

class NsetTest : public NodeKindsTest {
protected:
  static Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }
  tcasenode* case_of(tnode* selector) {
    return tcasenode_impl->create(ctor_node_create{}, selector);
  }
  // A statement that stays where it is put; its id tells it apart.
  static tnode* statement(int32_t id) { return new tcallvalue(id, void_def); }
  // Anything that is not a calln node is taken for a ttestleaf, so pass only nodes made by the
  // test helpers; a real tcallnode would be misread as well.
  static int32_t id_of(const tnode* node) {
    if (node->nodetype == calln) return static_cast<const tcallvalue*>(node)->id;
    return static_cast<const ttestleaf*>(node)->value;
  }
  tnode* string_constant(const std::string& text) {
    tnode* node = tstringconstnode_impl->create(ctor_node_create{}, text);
    run_type_check(node);
    return node;
  }
  // A set constant of `def` holding the elements.
  tnode* set_constant(tdef* def, std::initializer_list<int32_t> elements) {
    tconstsetbytes bytes{};
    // One bit per value, lowest bit first: 44 sets bit 4 of byte 5, as 44 = 5 * 8 + 4. Elements
    // must be non-negative and fit the byte table.
    for (int32_t e : elements) bytes[e / 8] |= static_cast<uint8_t>(1 << (e % 8));
    return tsetconstnode_impl->create(ctor_node_create{}, &bytes, def);
  }
  tsetdef* set_of(tdef* element, int64_t low, int64_t high) {
    return keep(csetdef->create(ctor_def_create{}, element, low, high, false));
  }
  // The shape of a label tree: "low..high:block" with the subtrees in
  // brackets, lower first.
  static std::string shape(const tcaselabel* label) {
    if (label == nullptr) return "-";
    std::string text;
    if (label->label_kind == ltOrdinal)
      text = constexpr_to_str(label->low_value) + ".." + constexpr_to_str(label->high_value);
    else
      text = label->low_string->value_as_string() + ".." + label->high_string->value_as_string();
    text += ":" + std::to_string(label->block_number);
    // A leaf prints no brackets; with one subtree the missing side prints as "-", so
    // "5..9:0[1..4:1 -]" has a lower child and no upper one.
    if (label->lower_tree != nullptr || label->upper_tree != nullptr)
      text += "[" + shape(label->lower_tree) + " " + shape(label->upper_tree) + "]";
    return text;
  }
};

// ---------------------------------------------------------------------------
// Label tree

TEST_F(NsetTest, OrdinalLabelsMergeAndFormTheTreeInInsertionOrder) {
  struct tlabel {
    int32_t block;
    int64_t low, high;
  };
  struct tcase {
    const char* name;
    std::vector<tlabel> labels;
    const char* shape;
    std::vector<int32_t> messages;
  };
  // Ranges join only when they touch and belong to the same block: 1..4 and 5..9 of block 0 become
  // 1..9, but as blocks 1 and 0 they stay apart. New labels go below the existing root without
  // rebalancing, so rising labels form a chain to the right. A label that overlaps is reported and
  // dropped whole, even in its own block: after 1..5, the label 5..7 adds nothing, not even 6..7.
  const tcase cases[] = {
      {"one block", {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}}, "1..3:0", {}},
      {"three blocks", {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}}, "1..1:0[- 2..2:1[- 3..3:2]]", {}},
      {"lower range joins", {{0, 5, 9}, {0, 1, 4}}, "1..9:0", {}},
      {"lower range of another block", {{0, 5, 9}, {1, 1, 4}}, "5..9:0[1..4:1 -]", {}},
      {"overlap", {{0, 1, 5}, {1, 3, 3}}, "1..5:0", {msg_parser_duplicate_case_label}},
      {"overlap of the same block", {{0, 1, 5}, {0, 5, 7}}, "1..5:0",
       {msg_parser_duplicate_case_label}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    std::unique_ptr<tcasenode> node(case_of(var(longint_def)));
    for (const tlabel& l : c.labels) node->add_ordinal_label(l.block, s(l.low), s(l.high));
    EXPECT_EQ(shape(node->case_labels), c.shape);
    EXPECT_EQ(message_numbers(), c.messages);
  }
}

// Signed and unsigned bounds are compared as numbers.
TEST_F(NsetTest, NegativeSignedBoundSortsBelowUnsignedBounds) {
  std::unique_ptr<tcasenode> node(case_of(var(int64_def)));
  // The upper bound has the same 64 bits as -1. Compared as bit patterns, -3..-1 would fall inside
  // this range and be refused as a duplicate; compared as numbers it goes to the lower side.
  node->add_ordinal_label(0, constexpr_from_qword(5), constexpr_from_qword(~uint64_t{0}));
  node->add_ordinal_label(1, s(-3), s(-1));
  EXPECT_EQ(shape(node->case_labels), "5..18446744073709551615:0[-3..-1:1 -]");
  EXPECT_TRUE(message_numbers().empty());
}

TEST_F(NsetTest, OverlappingStringLabelsAreRefused) {
  std::unique_ptr<tcasenode> node(case_of(var(longint_def)));
  std::unique_ptr<tnode> a(string_constant("a")), b(string_constant("b")),
      c(string_constant("c")), d(string_constant("d")), e(string_constant("e"));
  node->add_string_label(0, a.get(), c.get());
  // b..d overlaps a..c and is refused as a whole. Had its free part been kept, d would be covered
  // already and the next label, d..e, would be refused too.
  node->add_string_label(1, b.get(), d.get());
  node->add_string_label(1, d.get(), e.get());
  EXPECT_EQ(shape(node->case_labels), "a..c:0[- d..e:1]");
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_duplicate_case_label});
}

// ---------------------------------------------------------------------------
// Case node: folding, coverage and lowering

TEST_F(NsetTest, ConstantSelectorFoldsToItsBlockOrElse) {
  struct tcase {
    const char* name;
    int64_t selector;
    bool with_else;
    bool iso;
    int32_t result_id;  // 0: a nothing node
    std::vector<int32_t> messages;
  };
  // A constant selector is decided during the type check, without the first pass. 3 lies in 1..5
  // and leaves the statement with id 1; 9 lies outside and leaves the else statement with id 2 or,
  // without one, an empty node and a message.
  const tcase cases[] = {
      {"3 in 1..5", 3, true, false, 1, {}},
      {"9 with else", 9, true, false, 2, {}},
      {"9 without else", 9, false, false, 0, {msg_cg_case_statement_does_not_handle_all}},
      {"9 without else, ISO", 9, false, true, 0,
       {msg_cg_case_statement_does_not_handle_ordinal}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    active_settings.mode_switch_set.exclude(m_iso);
    if (c.iso) active_settings.mode_switch_set.include(m_iso);
    tcasenode* node = case_of(constant(c.selector, longint_def));
    node->store_block(0, statement(1));
    node->add_ordinal_label(0, s(1), s(5));
    if (c.with_else) node->set_else_block(statement(2));
    // From here on tree is the handle: folding puts another node in the slot, after which node no
    // longer points to a live object.
    tnode* tree = node;
    checked(tree);
    if (c.result_id == 0)
      EXPECT_EQ(tree->nodetype, nothingn);
    else
      EXPECT_EQ(id_of(tree), c.result_id);
    EXPECT_EQ(message_numbers(), c.messages);
    if (c.iso) {
      ASSERT_FALSE(shown_messages.empty());
      EXPECT_NE(shown_messages[0].text.find("\"9\""), std::string::npos) << shown_messages[0].text;
    }
    delete tree;
  }
}

TEST_F(NsetTest, CoverageOfTheSelectorType) {
  tenumdef* four = keep(new tenumdef(ctor_def_create{}));
  four->set_max_value(3);
  auto* one_to_ten = keep(corddef->create(ctor_def_create{}, s8bit, s(1), s(10), false));
  struct tcase {
    const char* name;
    tdef* type;
    int64_t low, high;
    bool with_else;
    bool iso;
    bool check_all;
    std::vector<int32_t> messages;
    bool gains_rangeerror;
  };
  // Missing values are reported for an enumeration and for the subrange 1..10, where 1..9 leaves
  // out 10. LongInt lacking most of its values is silent unless cs_check_all_case_coverage is on.
  // In ISO mode the incomplete enumeration case also gains an else part that calls the range error
  // routine. When the labels cover 0..255 of a Byte, the else part can never run, and that is
  // reported instead.
  const tcase cases[] = {
      {"enumeration, three of four", four, 0, 2, false, false, false,
       {msg_cg_case_statement_does_not_handle_all}, false},
      {"enumeration, ISO", four, 0, 2, false, true, false,
       {msg_cg_case_statement_does_not_handle_all}, true},
      {"enumeration, all four", four, 0, 3, false, false, false, {}, false},
      {"LongInt", nullptr, 1, 3, false, false, false, {}, false},
      {"LongInt, check all", nullptr, 1, 3, false, false, true,
       {msg_cg_case_statement_does_not_handle_all}, false},
      {"1..10 with 1..9", one_to_ten, 1, 9, false, false, false,
       {msg_cg_case_statement_does_not_handle_all}, false},
      {"Byte 0..255 with else", nullptr, 0, 255, true, false, false, {msg_cg_unreachable_code},
       false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    active_settings.mode_switch_set.exclude(m_iso);
    if (c.iso) active_settings.mode_switch_set.include(m_iso);
    tdef* type = c.type != nullptr ? c.type : c.with_else ? byte_def : longint_def;
    tcasenode* node = case_of(var(type));
    // Set on the node, not in active_settings, because the drivers run each node under the
    // switches it carries.
    if (c.check_all) node->localswitches.include(cs_check_all_case_coverage);
    // Two blocks, so that no lowering to an if applies.
    node->store_block(0, statement(1));
    node->store_block(1, statement(2));
    // The covered range is split into its first value and the rest, 0 and 1..255 for the Byte row,
    // so high must be above low.
    node->add_ordinal_label(0, s(c.low), s(c.low));
    node->add_ordinal_label(1, s(c.low + 1), s(c.high));
    if (c.with_else) node->set_else_block(statement(3));
    tnode* tree = node;
    checked(tree);
    run_first_pass(tree);
    ASSERT_EQ(tree, node);
    EXPECT_EQ(message_numbers(), c.messages);
    // The cast yields null for a missing else part, so the name is asked for only when a call node
    // is there. The node kind alone would not do, since the test's own statements are calln nodes
    // too.
    const auto* call = dynamic_cast<const tcallnode*>(node->else_block);
    EXPECT_EQ(call != nullptr && call->routine_name() == "zek_rangeerror", c.gains_rangeerror);
    delete tree;
  }
  active_settings.mode_switch_set.exclude(m_iso);
}

TEST_F(NsetTest, BooleanCasesBecomeIfs) {
  struct tcase {
    const char* name;
    std::vector<std::pair<int32_t, int64_t>> labels;  // block, value
    bool with_else;
    int32_t then_id, else_id;  // 0: none; -1: the result is the block itself
  };
  // The selector itself serves as the condition, so the branch for True comes first whatever the
  // label order: "False: A; True: B" gives then 2, else 1. When only False is labelled, the else
  // part C becomes the then branch. One block for both values needs no test and replaces the case.
  const tcase cases[] = {
      {"True: A; False: B", {{0, 1}, {1, 0}}, false, 1, 2},
      {"False: A; True: B", {{0, 0}, {1, 1}}, false, 2, 1},
      {"False: A else C", {{0, 0}}, true, 3, 1},
      {"True: A else C", {{0, 1}}, true, 1, 3},
      {"False, True: A", {{0, 0}, {0, 1}}, false, -1, -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tcasenode* node = case_of(var(boolean_def));
    int32_t blocks = 0;
    for (const auto& [block, value] : c.labels) {
      // A block is stored when its number first appears, so block numbers in a row must start at 0
      // and rise without gaps. Its statement gets the number plus one as id, which keeps 0 free
      // for none.
      if (block >= blocks) node->store_block(blocks++, statement(block + 1));
      node->add_ordinal_label(block, s(value), s(value));
    }
    if (c.with_else) node->set_else_block(statement(3));
    tnode* tree = node;
    checked(tree);
    run_first_pass(tree);
    if (c.then_id == -1) {
      EXPECT_EQ(id_of(tree), 1);
    } else {
      ASSERT_EQ(tree->nodetype, ifn);
      auto* branch = static_cast<tifnode*>(tree);
      EXPECT_EQ(branch->left->nodetype, loadn);
      EXPECT_EQ(id_of(branch->right), c.then_id);
      EXPECT_EQ(id_of(branch->loop_field1), c.else_id);
    }
    delete tree;
  }
}

TEST_F(NsetTest, SingleLabelBecomesAnIf) {
  // case x of 5: A end
  tcasenode* node = case_of(var(longint_def));
  node->store_block(0, statement(1));
  node->add_ordinal_label(0, s(5), s(5));
  tnode* tree = node;
  checked(tree);
  run_first_pass(tree);
  ASSERT_EQ(tree->nodetype, ifn);
  auto* test = static_cast<tbinarynode*>(static_cast<tifnode*>(tree)->left);
  EXPECT_EQ(test->nodetype, equaln);
  delete tree;

  // case i of 1..3: A end tests a plain variable twice.
  node = case_of(var(longint_def));
  node->store_block(0, statement(1));
  node->add_ordinal_label(0, s(1), s(3));
  tree = node;
  checked(tree);
  run_first_pass(tree);
  ASSERT_EQ(tree->nodetype, ifn);
  EXPECT_EQ(static_cast<tifnode*>(tree)->left->nodetype, andn);
  delete tree;

  // case f() of 1..3: A end evaluates f once, into a temp.
  node = case_of(call_of(longint_def));
  node->store_block(0, statement(1));
  node->add_ordinal_label(0, s(1), s(3));
  tree = node;
  checked(tree);
  run_first_pass(tree);
  // The block is there to hold the temp: both bound tests can read it, while the call itself
  // appears once in the tree.
  ASSERT_EQ(tree->nodetype, blockn);
  int32_t calls = 0;
  // The callback captures nothing, so the counter travels through the untyped argument. The
  // selector's call is recognised by id 9; the block's statement has id 1.
  walk_nodes(
      tree,
      [](tnode*& slot, void* arg) {
        // The selector's call, not the block's statement.
        if (slot->nodetype == calln && id_of(slot) == 9)
          ++*static_cast<int32_t*>(arg);
        return fen_false;
      },
      &calls);
  EXPECT_EQ(calls, 1);
  delete tree;
}

TEST_F(NsetTest, StringCaseBecomesAnIfChain) {
  // case s of 'a', 'c'..'f': A; 'x': B else C end, s a ShortString
  shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, true));
  tcasenode* node = case_of(var(shortstring_def));
  std::unique_ptr<tnode> a(string_constant("a")), c(string_constant("c")),
      f(string_constant("f")), x(string_constant("x"));
  node->store_block(0, statement(1));
  node->store_block(1, statement(2));
  node->add_string_label(0, a.get(), a.get());
  node->add_string_label(0, c.get(), f.get());
  node->add_string_label(1, x.get(), x.get());
  node->set_else_block(statement(3));
  tnode* tree = node;
  checked(tree);
  run_first_pass(tree);
  ASSERT_EQ(tree->nodetype, blockn);
  tnode* chain = static_cast<tstatementnode*>(static_cast<tblocknode*>(tree)->left)->left;
  ASSERT_EQ(chain->nodetype, ifn);
  auto* first = static_cast<tifnode*>(chain);
  // (s = 'a') or ((s >= 'c') and (s <= 'f'))
  auto* condition = static_cast<tbinarynode*>(first->left);
  ASSERT_EQ(condition->nodetype, orn);
  EXPECT_EQ(condition->left->nodetype, equaln);
  ASSERT_EQ(condition->right->nodetype, andn);
  EXPECT_EQ(static_cast<tbinarynode*>(condition->right)->left->nodetype, gten);
  EXPECT_EQ(static_cast<tbinarynode*>(condition->right)->right->nodetype, lten);
  EXPECT_EQ(id_of(first->right), 1);
  // The next block hangs in the else slot, loop_field1, of the if before it, and the else part of
  // the case ends the chain. For 'x' the first condition fails, the second holds and statement 2
  // runs.
  ASSERT_EQ(first->loop_field1->nodetype, ifn);
  auto* second = static_cast<tifnode*>(first->loop_field1);
  EXPECT_EQ(second->left->nodetype, equaln);
  EXPECT_EQ(id_of(second->right), 2);
  EXPECT_EQ(id_of(second->loop_field1), 3);
  delete tree;
}

// With no labels the selector cannot matter, so the else statement itself takes the slot; without
// an else part an empty node does.
TEST_F(NsetTest, CaseWithoutBlocksYieldsItsElseOrNothing) {
  tcasenode* node = case_of(var(longint_def));
  node->set_else_block(statement(3));
  tnode* tree = node;
  checked(tree);
  run_first_pass(tree);
  EXPECT_EQ(id_of(tree), 3);
  delete tree;

  tree = case_of(var(longint_def));
  checked(tree);
  run_first_pass(tree);
  EXPECT_EQ(tree->nodetype, nothingn);
  delete tree;
}

// Written and read back, copied and compared, a case node keeps its
// selector, blocks, labels and else part; its counts are computed anew.
TEST_F(NsetTest, CaseNodeRoundTripCopyAndCounts) {
  tcasenode* node = case_of(var(longint_def));
  node->store_block(0, constant(10, longint_def));
  node->store_block(1, constant(11, longint_def));
  // The order of these calls decides the tree: 5..9 becomes the root, 1..3 goes below it on the
  // lower side and 20..29 on the upper, and 12 then lands on the lower side of 20..29. No two
  // ranges of one block touch, so none are joined.
  node->add_ordinal_label(0, s(5), s(9));
  node->add_ordinal_label(1, s(1), s(3));
  node->add_ordinal_label(1, s(20), s(29));
  node->add_ordinal_label(0, s(12), s(12));
  node->set_else_block(constant(12, longint_def));
  tnode* checked_tree = node;
  checked(checked_tree);
  ASSERT_EQ(checked_tree, node);
  std::unique_ptr<tnode> tree(node);
  EXPECT_EQ(node->label_count(), 4);
  // 5 + 3 + 10 + 1 values, minus one.
  EXPECT_EQ(node->covered_value_count(), 18u);

  std::unique_ptr<tnode> back = round_trip(node);
  auto* loaded = static_cast<tcasenode*>(back.get());
  EXPECT_FALSE(loaded->counts_valid);
  EXPECT_EQ(shape(loaded->case_labels), shape(node->case_labels));
  EXPECT_EQ(shape(loaded->case_labels), "5..9:0[1..3:1 20..29:1[12..12:0 -]]");
  EXPECT_TRUE(nodes_equal(loaded->else_block, node->else_block));
  ASSERT_EQ(loaded->case_blocks.count(), 2);
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_TRUE(nodes_equal(loaded->case_blocks.item_at(i)->block_statement,
                            node->case_blocks.item_at(i)->block_statement));
  EXPECT_EQ(loaded->left->nodetype, loadn);
  EXPECT_EQ(loaded->label_count(), 4);

  std::unique_ptr<tnode> copy(node->copy_tree());
  EXPECT_TRUE(nodes_equal(copy.get(), node));
  // The copy was equal until now. A label added to the original alone must make the two differ,
  // which shows that the comparison looks at the labels and that the copy has a tree of its own.
  node->add_ordinal_label(1, s(40), s(40));
  EXPECT_FALSE(nodes_equal(copy.get(), node));

  const std::string text = dump(node);
  EXPECT_NE(text.find("(caseblock blockid: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("(else: 1"), std::string::npos) << text;

  // The walker reaches the blocks and the else part.
  int32_t constants = 0;
  tnode* root = node;
  walk_nodes(
      root,
      [](tnode*& slot, void* arg) {
        if (slot->nodetype == ordconstn) ++*static_cast<int32_t*>(arg);
        return fen_false;
      },
      &constants);
  // The two block statements and the else part: 10, 11 and 12. Ordinal bounds are stored as
  // values, not as nodes, so the four labels add nothing.
  EXPECT_EQ(constants, 3);
}

TEST_F(NsetTest, StringLabelsRoundTrip) {
  tcasenode* node = case_of(var(longint_def));
  std::unique_ptr<tnode> tree(node);
  std::unique_ptr<tnode> a(string_constant("alpha")), b(string_constant("beta")),
      z(string_constant("zeta"));
  node->store_block(0, constant(1, longint_def));
  node->store_block(1, constant(2, longint_def));
  // beta goes in first and becomes the root, so alpha and zeta end up on its two sides. No type
  // check runs on the case node, which is why string labels may stand under a LongInt selector
  // here.
  node->add_string_label(0, b.get(), b.get());
  node->add_string_label(1, a.get(), a.get());
  node->add_string_label(1, z.get(), z.get());
  std::unique_ptr<tnode> back = round_trip(node);
  auto* loaded = static_cast<tcasenode*>(back.get());
  EXPECT_EQ(shape(loaded->case_labels), "beta..beta:0[alpha..alpha:1 zeta..zeta:1]");
  EXPECT_TRUE(case_labels_equal(loaded->case_labels, node->case_labels));
  // Compares type pointers, so the loaded label must refer to the very same type object, not just
  // hold equal text.
  EXPECT_EQ(loaded->case_labels->low_string->resultdef, node->case_labels->low_string->resultdef);
}

// ---------------------------------------------------------------------------
// Set elements, in and ranges

TEST_F(NsetTest, InFoldsConstantsAndEmptySets) {
  tsetdef* byte_set = set_of(byte_def, 0, 255);
  tsetdef* small_set = set_of(byte_def, 0, 7);
  // A null element type makes the type of a bare [], which has no element type of its own.
  tsetdef* empty_set = set_of(nullptr, 0, 0);
  struct tcase {
    const char* name;
    std::function<tnode*()> element;
    std::function<tnode*()> set;
    int32_t folds_to;  // -1: stays an in node
  };
  // The out-of-range rows are chosen so that cutting the element to the set's width would give the
  // wrong answer: 300 - 256 and -212 + 256 are both 44, which is in the set. 12 in s is false
  // whatever s holds, as s has no room for it, while 5 depends on the variable and stays a test.
  const tcase cases[] = {
      {"3 in [1..5]", [&] { return constant(3, byte_def); },
       [&] { return set_constant(byte_set, {1, 2, 3, 4, 5}); }, 1},
      {"300 in a set constant", [&] { return constant(300, longint_def); },
       [&] { return set_constant(byte_set, {1, 44}); }, 0},
      {"-212 in a set constant", [&] { return constant(-212, longint_def); },
       [&] { return set_constant(byte_set, {44}); }, 0},
      // The whole value counts, not its low 32 bits.
      {"2^32 + 3 in a set constant", [&] { return constant(4294967299, int64_def); },
       [&] { return set_constant(byte_set, {3}); }, 0},
      {"12 in s of 0..7", [&] { return constant(12, longint_def); },
       [&] { return var(small_set, 2); }, 0},
      {"5 in s of 0..7", [&] { return constant(5, longint_def); },
       [&] { return var(small_set, 2); }, -1},
      {"x in []", [&] { return var(byte_def); }, [&] { return set_constant(empty_set, {}); }, 0},
      {"x in [] of Byte", [&] { return var(byte_def); },
       [&] { return set_constant(byte_set, {}); }, 0},
      // Nothing is in the empty set: the call is not made.
      {"f() in []", [&] { return call_of(byte_def); },
       [&] { return set_constant(empty_set, {}); }, 0},
      {"f() in [] of Byte", [&] { return call_of(byte_def); },
       [&] { return set_constant(byte_set, {}); }, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree = tinnode_impl->create(ctor_node_create{}, c.element(), c.set());
    checked(tree);
    if (c.folds_to < 0) {
      EXPECT_EQ(tree->nodetype, inn);
    } else {
      ASSERT_EQ(tree->nodetype, ordconstn);
      EXPECT_EQ(static_cast<tordconstnode*>(tree)->value.value, static_cast<uint64_t>(c.folds_to));
      EXPECT_EQ(tree->resultdef, boolean_def);
    }
    delete tree;
  }
}

// The type check drops a test against the empty set whatever the element
// is; the simplification alone keeps an element that may have effects.
TEST_F(NsetTest, EmptySetSimplificationKeepsAnElementWithEffects) {
  tsetdef* byte_set = set_of(byte_def, 0, 255);
  for (bool is_call : {false, true}) {
    SCOPED_TRACE(is_call ? "call" : "variable");
    tnode* element = is_call ? call_of(byte_def) : var(byte_def);
    tnode* set = set_constant(byte_set, {});
    run_type_check(element);
    run_type_check(set);
    std::unique_ptr<tnode> test(tinnode_impl->create(ctor_node_create{}, element, set));
    // try_simplify is called directly, without the type check of the in node that would set this,
    // so the operands are checked one by one and the result type is filled in by hand.
    test->resultdef = boolean_def;
    std::unique_ptr<tnode> simplified(test->try_simplify(false));
    // Null means no change: dropping the test would drop the call too.
    if (is_call) {
      EXPECT_EQ(simplified, nullptr);
    } else {
      ASSERT_NE(simplified, nullptr);
      ASSERT_EQ(simplified->nodetype, ordconstn);
      EXPECT_EQ(static_cast<tordconstnode*>(simplified.get())->value.value, 0u);
    }
  }
}

TEST_F(NsetTest, InOfXInSetOfXFoldsOnlyWithoutSideEffects) {
  tsetdef* byte_set = set_of(byte_def, 0, 255);
  for (bool is_call : {false, true}) {
    SCOPED_TRACE(is_call ? "call" : "variable");
    // Both uses are copies of one node, so they compare as the same expression. For a variable, x
    // in [x] is true by itself; two calls may have effects or return different values, so that
    // test stays.
    std::unique_ptr<tnode> original(is_call ? call_of(byte_def) : var(byte_def));
    auto element = [&] { return original->copy_tree(); };
    // The form of [x]: the empty constant plus one element, with no upper bound.
    tnode* set = taddnode_impl->create(
        ctor_node_create{}, addn, set_constant(byte_set, {}),
        tsetelementnode_impl->create(ctor_node_create{}, element(), nullptr));
    tnode* tree = tinnode_impl->create(ctor_node_create{}, element(), set);
    checked(tree);
    EXPECT_EQ(tree->nodetype, is_call ? inn : ordconstn);
    delete tree;
  }
}

TEST_F(NsetTest, ElementSizeHintsAndSetTypeErrors) {
  tsetdef* byte_set = set_of(byte_def, 0, 255);
  struct tcase {
    const char* name;
    tdef* element;
    bool tp;
    bool set_expected;  // the right operand is no set
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"Word, TP", word_def, true, false, {msg_type_the_left_operand_of_the_in}},
      {"Word", word_def, false, false, {}},
      {"Byte, TP", byte_def, true, false, {}},
      {"Int64", int64_def, false, false, {msg_type_the_left_operand_of_the_in}},
      {"not a set", byte_def, false, true, {msg_sym_set_type_expected}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    active_settings.mode_switch_set.exclude(m_tp7);
    if (c.tp) active_settings.mode_switch_set.include(m_tp7);
    // A Boolean right operand: no user operator could give `in` a meaning.
    tnode* tree = tinnode_impl->create(ctor_node_create{}, var(c.element),
                                       var(c.set_expected ? boolean_def : byte_set, 2));
    checked(tree);
    EXPECT_EQ(message_numbers(), c.messages);
    if (c.element == int64_def) {
      ASSERT_EQ(tree->nodetype, inn);
      // A 64-bit element keeps its width, so that no value is cut.
      EXPECT_EQ(static_cast<tinnode*>(tree)->left->resultdef, int64_def);
    }
    delete tree;
  }
  active_settings.mode_switch_set.exclude(m_tp7);

  // Byte in LongInt may be given a meaning by a user operator: without
  // one it is reported as an operator that is not overloaded, and the node
  // becomes an empty one.
  shown_messages.clear();
  error_already_shown = false;
  tnode* tree = tinnode_impl->create(ctor_node_create{}, var(byte_def), var(longint_def, 2));
  checked(tree);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{3082}));
  EXPECT_EQ(tree->nodetype, nothingn);
  delete tree;
}

TEST_F(NsetTest, RangeBoundsAndStreamForm) {
  struct tcase {
    const char* name;
    int64_t low, high;
    tdef* high_type;
    std::vector<int32_t> messages;
  };
  // 5..1 is refused, yet 0..-1 passes although its high bound is lower too. The refused range
  // still gets the type LongInt.
  const tcase cases[] = {
      {"1..5", 1, 5, longint_def, {}},
      {"5..1", 5, 1, longint_def, {msg_parser_high_range_limit_low_range_limit}},
      {"0..-1 signed", 0, -1, longint_def, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* tree = trangenode_impl->create(ctor_node_create{}, constant(c.low, longint_def),
                                          constant(c.high, c.high_type));
    checked(tree);
    EXPECT_EQ(message_numbers(), c.messages);
    EXPECT_EQ(tree->resultdef, longint_def);
    delete tree;
  }

  // 'abc'..'z' ends at 'z'#0.
  tnode* low = string_constant("abc");
  tnode* z = constant('z', ansichar_def);
  checked(z);
  // No type check runs on the range: creating it already turns the character into a string, with
  // both bounds typed beforehand.
  std::unique_ptr<tnode> range(trangenode_impl->create(ctor_node_create{}, low, z));
  auto* high = static_cast<tbinarynode*>(range.get())->right;
  ASSERT_EQ(high->nodetype, stringconstn);
  EXPECT_EQ(static_cast<tstringconstnode*>(high)->length, 2);
  EXPECT_EQ(std::string(static_cast<tstringconstnode*>(high)->char_data(), 2),
            std::string("z\0", 2));

  // The three classes keep their children through the stream.
  tsetdef* byte_set = set_of(byte_def, 0, 255);
  // One tree holds the in node, the set element node and the range node, so a single round trip
  // covers them.
  tnode* set = taddnode_impl->create(
      ctor_node_create{}, addn, set_constant(byte_set, {}),
      tsetelementnode_impl->create(ctor_node_create{}, var(byte_def),
                                   trangenode_impl->create(ctor_node_create{},
                                                           constant(1, byte_def),
                                                           constant(4, byte_def))));
  tnode* checked_in = tinnode_impl->create(ctor_node_create{}, var(byte_def), set);
  checked(checked_in);
  ASSERT_EQ(checked_in->nodetype, inn);
  std::unique_ptr<tnode> in(checked_in);
  std::unique_ptr<tnode> back = round_trip(in.get());
  EXPECT_EQ(dump(back.get()), dump(in.get()));
}

// ---------------------------------------------------------------------------
// Objective-C

TEST_F(NsetTest, ObjectiveCSelectorNames) {
  // A name is made of letters, digits, underscores and colons and may not be empty. If it has a
  // colon it must end in one, so "a:b" and ":a" fail while "foo:bar:" passes; colons alone are
  // allowed.
  const std::pair<const char*, bool> cases[] = {
      {"", false},   {":", true},      {":::", true},    {"a1_b:", true}, {"foo", true},
      {"foo:", true}, {"foo:bar:", true}, {"a:b", false}, {"a b", false}, {"fo-o", false},
      {":a", false},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_valid_objc_selector_name(name, static_cast<int32_t>(std::strlen(name))), valid);
  }
}

TEST_F(NsetTest, ObjectiveCExpressionsNeedTheModeSwitch) {
  active_settings.mode_switch_set.exclude(m_objectivec1);
  for (bool protocol : {false, true}) {
    SCOPED_TRACE(protocol ? "protocol" : "selector");
    shown_messages.clear();
    tnode* tree = protocol ? static_cast<tnode*>(new tobjcprotocolnode(ctor_node_create{},
                                                                       var(longint_def)))
                           : new tobjcselectornode(ctor_node_create{}, string_constant("a:"));
    // The message comes with an exception that ends the check, so the tree remains the test's to
    // delete.
    EXPECT_THROW(run_type_check(tree), ECompilerAbort);
    EXPECT_EQ(message_numbers(),
              std::vector<int32_t>{msg_parser_this_construct_requires_the_modeswitch_objectivec1});
    delete tree;
  }
}

TEST_F(NsetTest, InvalidSelectorStringIsReportedCut) {
  active_settings.mode_switch_set.include(m_objectivec1);
  const std::string long_name(300, '-');
  tnode* tree = new tobjcselectornode(ctor_node_create{}, string_constant(long_name));
  run_type_check(tree);
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{msg_type_invalid_selector_name});
  // The name has 300 characters. Finding a run of 255 dashes but none of 256 shows that exactly
  // 255 of them reach the message.
  EXPECT_NE(shown_messages[0].text.find(std::string(255, '-')), std::string::npos);
  EXPECT_EQ(shown_messages[0].text.find(std::string(256, '-')), std::string::npos);
  delete tree;
  active_settings.mode_switch_set.exclude(m_objectivec1);
}

}  // namespace
