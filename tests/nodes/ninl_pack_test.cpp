// Pack and Unpack: the checks of the arrays and of a constant start, and the
// copying loop the first pass builds.

#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/verbose.h"
#include "node_kinds_fixture.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "symbols/symdef_record.h"

namespace {

// Fixture for the Pack and Unpack tests. The helpers build an untyped call out of array
// definitions and a start value, type-check its arguments and hand the node back owned by the
// caller. A test then passes it to check_pack_unpack, looks at the recorded messages and, for a
// valid call, may go on to lower_pack_unpack to examine the generated statements. The expected
// numbers all rest on the two arrays made in SetUp.
class NinlPackTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // With range checks off, a constant start that does not fit gives 4110; with them on it gives
    // 4109. Tests that don't set the switch themselves rely on this state.
    active_settings.local_switch_set.exclude(cs_check_range);
    packed = array(0, 7, true);
    unpacked = array(1, 10, false);
    // Leaves the message list empty, so that a test sees just what its own checks report.
    clear_messages();
  }

  // The index type is longint. Leaving out element, or passing null, gives an array of
  // boolean_def.
  tarraydef* array(int32_t low, int32_t high, bool bitpacked, tdef* element = nullptr) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, longint_def));
    def->assign_element_type(element != nullptr ? element : boolean_def);
    if (bitpacked) def->array_options.include(ado_IsBitPacked);
    return def;
  }

  // A built-in node whose chain holds the values in chain order (the first
  // value is chain node 1), its arguments type-checked as the dispatch's
  // prelude does.
  static std::unique_ptr<tinlinenode> builtin(int32_t number, const std::vector<tnode*>& values) {
    tnode* chain = nullptr;
    // Each new parameter node goes in front of the chain built so far, so the values are walked
    // backwards: {a, b, c} creates c, then b, then a, and a ends up as node 1. The list must hold
    // at least one value, because the head of the chain is used below.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      chain = tcallparanode_impl->create(ctor_node_create{}, *it, chain);
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, false, chain));
    static_cast<tcallparanode*>(node->left)->check_list_types();
    return std::unique_ptr<tinlinenode>(node);
  }
  // The packed array comes first and the start index last, so the arrays are arguments 1 and 2.
  std::unique_ptr<tinlinenode> unpack(tdef* from, tdef* to, tnode* index) {
    return builtin(in_unpack_x_y_z, {var(from, 1), var(to, 2), index});
  }
  // The index sits between the arrays here, so the packed target is argument 3, not 2.
  std::unique_ptr<tinlinenode> pack(tdef* from, tnode* index, tdef* to) {
    return builtin(in_pack_x_y_z, {var(from, 1), index, var(to, 2)});
  }

  // Eight elements, 0..7, against ten in unpacked, 1..10. A copy therefore fits for the starts 1,
  // 2 and 3; changing either range changes the expected messages and bounds below.
  tarraydef* packed = nullptr;
  tarraydef* unpacked = nullptr;
};

TEST_F(NinlPackTest, ArraysOfTheWrongPackingAreReportedWithTheirArgumentNumber) {
  struct tcase {
    const char* name;
    int32_t number;
    tdef* first;
    tdef* second;  // the other array
    std::vector<int32_t> messages;
    const char* argument;  // the number the first message names
  };
  // 4062 is expected where a packed array is missing and 4063 where an unpacked one is. The second
  // array is argument 3 for Pack but argument 2 for Unpack, which is why the numbers differ
  // between otherwise similar rows.
  const tcase cases[] = {
      {"Pack, unpacked third argument", in_pack_x_y_z, unpacked, unpacked, {4062}, "3"},
      {"Pack, packed first argument", in_pack_x_y_z, packed, packed, {4063}, "1"},
      {"Pack, an integer first", in_pack_x_y_z, longint_def, packed, {4063}, "1"},
      {"Pack, both wrong", in_pack_x_y_z, packed, unpacked, {4063}, "1"},
      {"Unpack, unpacked first argument", in_unpack_x_y_z, unpacked, unpacked, {4062}, "1"},
      {"Unpack, packed second argument", in_unpack_x_y_z, packed, packed, {4063}, "2"},
      {"Pack, valid", in_pack_x_y_z, unpacked, packed, {}, ""},
      {"Unpack, valid", in_unpack_x_y_z, packed, unpacked, {}, ""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    // A variable start keeps the check of constant starts out of these cases.
    auto node = c.number == in_pack_x_y_z ? pack(c.first, var(longint_def, 3), c.second)
                                          : unpack(c.first, c.second, var(longint_def, 3));
    // A null result means the node is not replaced; it gets the void type even when an argument
    // was reported.
    EXPECT_EQ(check_pack_unpack(node.get()), nullptr);
    EXPECT_EQ(node->resultdef, void_def);
    // Later messages are guarded by the first one.
    EXPECT_EQ(message_numbers(), c.messages);
    if (c.messages.empty()) continue;
    const std::string& text = shown_messages[0].text;
    // The colon ends the number, so that 1 would not also match 10.
    EXPECT_NE(text.find(std::string("arg no. ") + c.argument + ":"), std::string::npos) << text;
    EXPECT_NE(text.find(c.messages[0] == 4062 ? "expected \"(Bit)Packed Array\""
                                              : "expected \"(not packed) Array\""),
              std::string::npos)
        << text;
  }
}

TEST_F(NinlPackTest, AConstantStartMustLeaveRoomForThePackedArray) {
  struct tcase {
    const char* name;
    int64_t start;
    bool range_checks;
    std::vector<int32_t> messages;
    const char* text;
  };
  // The last element touched is start + 7, the packed array having eight elements. Start 3 reaches
  // 10 and fits, while 4 reaches 11, and 11 is the value reported. Start 0 would end at 7, so
  // there the start itself is reported.
  const tcase cases[] = {
      {"3 fills u[3..10]", 3, false, {}, ""},
      {"4 runs past the end", 4, false, {4110}, "(11 must be between 1 and 10)"},
      {"4 under range checks", 4, true, {4109}, "(11 must be between 1 and 10)"},
      {"0 starts before the start", 0, true, {4109}, "(0 must be between 1 and 10)"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    // The switch keeps its value from one case to the next, so both branches have to set it.
    if (c.range_checks)
      active_settings.local_switch_set.include(cs_check_range);
    else
      active_settings.local_switch_set.exclude(cs_check_range);
    auto node = unpack(packed, unpacked, constant(c.start, longint_def));
    EXPECT_EQ(check_pack_unpack(node.get()), nullptr);
    EXPECT_EQ(message_numbers(), c.messages);
    if (!c.messages.empty()) {
      EXPECT_NE(shown_messages[0].text.find(c.text), std::string::npos) << shown_messages[0].text;
    }
  }
  // A start that is not constant is checked at run time only.
  clear_messages();
  // Range checks are still on from the last case, and even so nothing is reported at compile time.
  auto node = pack(unpacked, var(longint_def, 3), packed);
  EXPECT_EQ(check_pack_unpack(node.get()), nullptr);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlPackTest, TheBuiltInTypeCheckChecksPackAndUnpack) {
  // Ownership is given up for the call and taken again from whatever slot holds afterwards.
  tnode* slot = unpack(packed, unpacked, constant(4, longint_def)).release();
  run_type_check(slot);
  std::unique_ptr<tnode> node(slot);
  EXPECT_EQ(node->resultdef, void_def);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4110});
}

TEST_F(NinlPackTest, AnEmptySourceDoesNothing) {
  // A record without fields has size 0, so the array below has ten elements and still occupies no
  // bytes. It is the byte size, not the element count, that makes the source empty.
  trecorddef* empty = keep(crecorddef->create(ctor_def_create{}, "TEmpty", new trecordsymtable("TEmpty", 0, 1)));
  tarraydef* nothing_to_copy = array(1, 10, false, empty);
  ASSERT_EQ(nothing_to_copy->byte_size(), 0);
  auto node = pack(nothing_to_copy, var(longint_def, 3), packed);
  // The replacement is a separate node with its own owner; the original call stays owned by node.
  std::unique_ptr<tnode> result(check_pack_unpack(node.get()));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->nodetype, nothingn);
}

// The loop runs over the packed array's indices; the unpacked position is
// start - low(packed) + counter, range-checked against the unpacked array.
TEST_F(NinlPackTest, FirstPassCopiesEveryPackedElementInALoop) {
  for (int32_t number : {in_unpack_x_y_z, in_pack_x_y_z}) {
    SCOPED_TRACE(number == in_pack_x_y_z ? "Pack" : "Unpack");
    tnode* start = var(longint_def, 3);
    auto node = number == in_pack_x_y_z ? pack(unpacked, start, packed) : unpack(packed, unpacked, start);
    ASSERT_EQ(check_pack_unpack(node.get()), nullptr);
    // The block is owned apart from the call, and node stays alive because its argument slots are
    // compared with the block's nodes below.
    std::unique_ptr<tnode> block(node->lower_pack_unpack());
    const std::vector<tnode*> body = statements(block.get());
    // The start, a variable, is read once into a temp before the loop (the
    // loop may write it); the temp goes after the loop.
    ASSERT_EQ(body.size(), 6u);
    ASSERT_EQ(body[0]->nodetype, tempcreaten);
    ASSERT_EQ(body[1]->nodetype, assignn);
    EXPECT_EQ(static_cast<tbinarynode*>(body[1])->left->nodetype, temprefn);
    ASSERT_EQ(body[2]->nodetype, tempcreaten);
    auto* counter = static_cast<ttempcreatenode*>(body[2]);
    // A counter temp whose resultdef is not set yet is accepted; one that is set must have the
    // packed array's index type.
    EXPECT_EQ(counter->resultdef == nullptr ? packed->range_def : counter->resultdef, packed->range_def);
    ASSERT_EQ(body[4]->nodetype, tempdeleten);
    ASSERT_EQ(body[5]->nodetype, tempdeleten);

    ASSERT_EQ(body[3]->nodetype, forn);
    auto* loop = static_cast<tfornode*>(body[3]);
    // The loop keeps the counter in left, the first value in right, the last value in loop_field1
    // and the body in loop_field2.
    EXPECT_EQ(loop->left->nodetype, temprefn);
    ASSERT_EQ(loop->right->nodetype, inlinen);
    EXPECT_EQ(static_cast<tinlinenode*>(loop->right)->inlinenumber, in_low_x);
    ASSERT_EQ(loop->loop_field1->nodetype, inlinen);
    EXPECT_EQ(static_cast<tinlinenode*>(loop->loop_field1)->inlinenumber, in_high_x);
    EXPECT_FALSE(loop->loopflags.contains(lnf_backward));

    ASSERT_EQ(loop->loop_field2->nodetype, assignn);
    auto* copy = static_cast<tassignmentnode*>(loop->loop_field2);
    // Pack writes the packed element, so it is the target on the left; Unpack reads it from the
    // right.
    tnode* packed_element = number == in_pack_x_y_z ? copy->left : copy->right;
    tnode* unpacked_element = number == in_pack_x_y_z ? copy->right : copy->left;
    ASSERT_EQ(packed_element->nodetype, vecn);
    // The array operand must not be the very node held by the call, since block and node each
    // delete their own tree.
    EXPECT_NE(static_cast<tbinarynode*>(packed_element)->left, node->chain_value_slot(number == in_pack_x_y_z ? 3 : 1));
    EXPECT_EQ(static_cast<tbinarynode*>(packed_element)->right->nodetype, temprefn);
    ASSERT_EQ(unpacked_element->nodetype, vecn);

    // explicit(unpacked index type, implicit(span 1..10, (start - 0) + counter))
    tnode* position = static_cast<tbinarynode*>(unpacked_element)->right;
    ASSERT_EQ(position->nodetype, typeconvn);
    EXPECT_TRUE(position->flags.contains(nf_explicit));
    EXPECT_EQ(static_cast<ttypeconvnode*>(position)->totypedef, unpacked->range_def);
    tnode* checked_position = static_cast<tunarynode*>(position)->left;
    ASSERT_EQ(checked_position->nodetype, typeconvn);
    // The inner conversion is the one that carries the range check, so it must be neither explicit
    // nor internal. With start 3 and counter 7 it sees 3 - 0 + 7 = 10, which fits 1..10; with
    // start 4 it would see 11.
    EXPECT_FALSE(checked_position->flags.contains(nf_explicit));
    EXPECT_FALSE(checked_position->flags.contains(nf_internal));
    tdef* span = static_cast<ttypeconvnode*>(checked_position)->totypedef;
    ASSERT_EQ(span->kind, orddef);
    EXPECT_EQ(static_cast<torddef*>(span)->low.svalue(), 1);
    EXPECT_EQ(static_cast<torddef*>(span)->high.svalue(), 10);
    tnode* sum = static_cast<tunarynode*>(checked_position)->left;
    ASSERT_EQ(sum->nodetype, addn);
    EXPECT_EQ(static_cast<tbinarynode*>(sum)->right->nodetype, temprefn);
    tnode* offset = static_cast<tbinarynode*>(sum)->left;
    ASSERT_EQ(offset->nodetype, subn);
    // The start is read from its temp here, not from the variable, which the loop may have
    // changed.
    EXPECT_EQ(static_cast<tbinarynode*>(offset)->left->nodetype, temprefn);
    tnode* low = static_cast<tbinarynode*>(offset)->right;
    ASSERT_EQ(low->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(low)->value.svalue(), 0);
    EXPECT_TRUE(static_cast<tordconstnode*>(low)->range_check);
  }
}

// Start 2 ends at 2 + 7 = 9 and passes the check. A constant cannot change during the loop, so the
// temp, its assignment and its deletion drop out, and three of the six statements remain: create
// the counter, loop, delete the counter.
TEST_F(NinlPackTest, FirstPassNeedsNoTempForAConstantStartOrPlainArrays) {
  auto node = unpack(packed, unpacked, constant(2, longint_def));
  ASSERT_EQ(check_pack_unpack(node.get()), nullptr);
  std::unique_ptr<tnode> block(node->lower_pack_unpack());
  const std::vector<tnode*> body = statements(block.get());
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0]->nodetype, tempcreaten);
  EXPECT_EQ(body[1]->nodetype, forn);
  EXPECT_EQ(body[2]->nodetype, tempdeleten);
}

}  // namespace
