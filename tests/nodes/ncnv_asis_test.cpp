/*
 * Checks the life of `is` and `as` nodes: building, storing and loading, copying, comparing and
 * walking. Integer constants stand in for the operands, so a test can tell by value alone which
 * child sits where. The `as` node also carries a lowered call, again played by a constant, which
 * is set by hand after creation. The tests read children directly and delete the root nodes they
 * hold as plain pointers.
 */
#include <gtest/gtest.h>

#include "node_kinds_fixture.h"
#include "nodes/ncnv.h"
#include "nodes/nutils.h"

namespace {

class NcnvAsisTest : public NodeKindsTest {
protected:
  tnode* number(int64_t value) { return constant(value, longint_def); }
  // The cast is unchecked, so the caller must pass an ordinal constant node; another kind would be
  // undefined behaviour.
  static int64_t value_of(const tnode* node) {
    return static_cast<const tordconstnode*>(node)->value.svalue();
  }
};

// The values of the constants the walker reaches, in order.
foreachnoderesult record_constant(tnode*& slot, void* arg) {
  // Nodes of other kinds, such as the `as` node at the root, leave no entry in the list.
  if (slot->nodetype == ordconstn)
    static_cast<std::vector<int64_t>*>(arg)->push_back(
        static_cast<tordconstnode*>(slot)->value.svalue());
  // This result lets the walk go on: after recording 1 it still reaches 2.
  return fen_false;
}

TEST_F(NcnvAsisTest, ConstructorsMakeTheirKinds) {
  struct tcase {
    const char* name;
    tnode* node;
    tnodetype kind;
    bool internal;
  };
  const tcase cases[] = {
      {"is", tisnode_impl->create(ctor_node_create{}, number(1), number(2)), isn, false},
      {"is, internal", tisnode_impl->create(ctor_node_create_internal{}, number(1), number(2)), isn,
       true},
      {"as", tasnode_impl->create(ctor_node_create{}, number(1), number(2)), asn, false},
      {"as, internal", tasnode_impl->create(ctor_node_create_internal{}, number(1), number(2)), asn,
       true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table built all four nodes up front; each is owned from here and freed at the end of its
    // turn. The checks below are EXPECTs, so a failure does not end the loop and strand the later
    // nodes.
    std::unique_ptr<tnode> node(c.node);
    EXPECT_EQ(node->nodetype, c.kind);
    EXPECT_EQ(node->flags.contains(nf_internal), c.internal);
    EXPECT_FALSE(static_cast<tasisnode*>(node.get())->target_checks_types());
    EXPECT_EQ(value_of(static_cast<tbinarynode*>(node.get())->left), 1);
    EXPECT_EQ(value_of(static_cast<tbinarynode*>(node.get())->right), 2);
    // The casts give both arms of the conditional one pointer type, which is then compared with
    // the table's entry.
    const tnodeclass* registered = c.kind == isn ? static_cast<const tnodeclass*>(tisnode_impl)
                                                 : static_cast<const tnodeclass*>(tasnode_impl);
    EXPECT_EQ(node_class_table[c.kind], registered);
  }
  std::unique_ptr<tnode> as_node(tasnode_impl->create(ctor_node_create{}, number(1), number(2)));
  EXPECT_EQ(static_cast<tasnode*>(as_node.get())->lowered_call, nullptr);
}

// Both nodes round-trip through a unit file, the `as` node with its lowered
// call and without one.
TEST_F(NcnvAsisTest, StoredAndLoaded) {
  tnode* is_node = tisnode_impl->create(ctor_node_create_internal{}, number(1), number(2));
  std::unique_ptr<tnode> is_back = round_trip(is_node);
  // A dynamic cast proves that loading built the right class, which the node kind alone would not
  // show.
  ASSERT_NE(dynamic_cast<tisnode*>(is_back.get()), nullptr);
  EXPECT_TRUE(is_back->flags.contains(nf_internal));
  EXPECT_TRUE(nodes_equal(is_node, is_back.get()));
  delete is_node;

  for (bool with_call : {true, false}) {
    SCOPED_TRACE(with_call);
    auto* as_node =
        static_cast<tasnode*>(tasnode_impl->create(ctor_node_create{}, number(3), number(4)));
    // 7 differs from the operands 3 and 4, so a child loaded into the wrong place shows up.
    if (with_call) as_node->lowered_call = number(7);
    std::unique_ptr<tnode> back = round_trip(as_node);
    auto* as_back = dynamic_cast<tasnode*>(back.get());
    ASSERT_NE(as_back, nullptr);
    EXPECT_EQ(value_of(as_back->left), 3);
    EXPECT_EQ(value_of(as_back->right), 4);
    if (with_call) {
      ASSERT_NE(as_back->lowered_call, nullptr);
      EXPECT_EQ(value_of(as_back->lowered_call), 7);
    } else {
      EXPECT_EQ(as_back->lowered_call, nullptr);
    }
    EXPECT_TRUE(nodes_equal(as_node, back.get()));
    delete as_node;
  }
}

// A copy of an `as` node has its own copy of the lowered call; nodes whose
// lowered calls differ, or where only one has one, are not equal.
TEST_F(NcnvAsisTest, CopiedAndCompared) {
  auto* original =
      static_cast<tasnode*>(tasnode_impl->create(ctor_node_create{}, number(1), number(2)));
  original->lowered_call = number(7);
  std::unique_ptr<tnode> copy(original->copy_tree());
  auto* as_copy = dynamic_cast<tasnode*>(copy.get());
  ASSERT_NE(as_copy, nullptr);
  ASSERT_NE(as_copy->lowered_call, nullptr);
  // Different addresses but equal contents: the call was duplicated, not shared.
  EXPECT_NE(as_copy->lowered_call, original->lowered_call);
  EXPECT_TRUE(nodes_equal(original, as_copy));

  // Only the copy's call changes, 7 to 8, while the operands stay 1 and 2, so the call alone
  // decides the result.
  static_cast<tordconstnode*>(as_copy->lowered_call)->value = constexpr_from_int64(8);
  EXPECT_FALSE(nodes_equal(original, as_copy));
  delete as_copy->lowered_call;
  // Without this reset the comparisons below would read the freed call.
  as_copy->lowered_call = nullptr;
  EXPECT_FALSE(nodes_equal(original, as_copy));
  // Compared in both directions, so that the missing call is once on the right and once on the
  // left.
  EXPECT_FALSE(nodes_equal(as_copy, original));

  // An `is` node and an `as` node with the same operands differ.
  std::unique_ptr<tnode> is_node(tisnode_impl->create(ctor_node_create{}, number(1), number(2)));
  std::unique_ptr<tnode> as_node(tasnode_impl->create(ctor_node_create{}, number(1), number(2)));
  EXPECT_FALSE(nodes_equal(is_node.get(), as_node.get()));
  delete original;
}

// The walker visits an `as` node's lowered call in place of its operands,
// and the operands while there is no call.
TEST_F(NcnvAsisTest, WalkerVisitsTheLoweredCall) {
  tnode* node = tasnode_impl->create(ctor_node_create{}, number(1), number(2));
  std::vector<int64_t> seen;
  walk_nodes(node, record_constant, &seen);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));

  static_cast<tasnode*>(node)->lowered_call = number(7);
  // The callback only appends; without clearing, the list would end as 1, 2, 7.
  seen.clear();
  walk_nodes(node, record_constant, &seen);
  // The operands 1 and 2 are still attached, yet only the call's 7 is recorded.
  EXPECT_EQ(seen, (std::vector<int64_t>{7}));
  delete node;
}

}  // namespace
