/*
 * Exercises nodes that stand for a built-in by its number: creating, storing, copying, comparing
 * and dumping them. Trees come from create_inline_node or straight from tinlinenode_impl->create
 * and then pass through round_trip, copy_tree, nodes_equal or dump. The flags travel with a node
 * when it is stored or copied, while equality goes by the number. The remaining tests are tables
 * over two lookups, one from number to name and one from integer type to helper kind.
 */
#include "nodes/ninl.h"

#include <gtest/gtest.h>

#include "node_kinds_fixture.h"

namespace {

class NinlTest : public NodeKindsTest {};

TEST_F(NinlTest, NumbersAndFlagsSurviveTheUnitFile) {
  struct tcase {
    int32_t number;
    bool is_const;
  };
  const tcase cases[] = {
      {in_none, true}, {in_wasm32_set_base_pointer, true}, {in_sizeof_x, false},
      {in_atomic_cmp_xchg, true}, {in_const_swap_qword, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.number);
    // The argument is the ordinal constant 7, so the loop also checks that a child node survives
    // round_trip.
    std::unique_ptr<tnode> node(create_inline_node(c.number, c.is_const, constant(7, longint_def)));
    std::unique_ptr<tnode> back = round_trip(node.get());
    ASSERT_EQ(back->nodetype, inlinen);
    auto* stored = static_cast<tinlinenode*>(back.get());
    EXPECT_EQ(stored->inlinenumber, c.number);
    EXPECT_EQ(stored->inlinenodeflags.contains(inf_inlineconst), c.is_const);
    EXPECT_TRUE(nodes_equal(stored, node.get()));
    ASSERT_NE(stored->left, nullptr);
    EXPECT_EQ(stored->left->nodetype, ordconstn);
  }
}

TEST_F(NinlTest, InternalCreationClearsTheConstantFlag) {
  std::unique_ptr<tnode> internal(
      tinlinenode_impl->create(ctor_node_create_internal{}, in_const_abs, true, nullptr));
  auto* node = static_cast<tinlinenode*>(internal.get());
  // The creation call above passed true for the constant flag, yet the set has to end up empty.
  EXPECT_TRUE(node->inlinenodeflags == tinlinenodeflags());
  EXPECT_TRUE(node->flags.contains(nf_internal));
  EXPECT_EQ(node->inlinenumber, in_const_abs);

  // The flags are copied but not compared; the number is compared.
  const std::unique_ptr<tnode> original(create_inline_node(in_const_abs, true, nullptr));
  std::unique_ptr<tnode> copy(original->copy_tree());
  EXPECT_TRUE(static_cast<tinlinenode*>(copy.get())->inlinenodeflags.contains(inf_inlineconst));
  // Same number, different flags: copy holds inf_inlineconst and node holds none, so only a
  // comparison that skips the flags can succeed.
  EXPECT_TRUE(nodes_equal(copy.get(), node));
  std::unique_ptr<tnode> other(create_inline_node(in_const_odd, true, nullptr));
  EXPECT_FALSE(nodes_equal(other.get(), copy.get()));
}

TEST_F(NinlTest, DumpNamesTheNumber) {
  std::unique_ptr<tnode> node(create_inline_node(in_sizeof_x, false, nullptr));
  const std::string text = dump(node.get());
  const std::string line = text.substr(0, text.find('\n'));
  const std::string tail = ", inlinenumber = in_sizeof_x";
  // For a shorter line the unsigned subtraction below would wrap and substr would throw, so the
  // test has to stop here.
  ASSERT_GE(line.size(), tail.size()) << text;
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << text;
}

TEST_F(NinlTest, NumberNames) {
  struct tcase {
    int32_t number;
    const char* name;
  };
  const tcase cases[] = {
      {-1, "in_none"},          {1, "in_lo_word"},
      {8, ""},                  {55, ""},
      {115, ""},                {150, "in_max_quad"},
      {205, "in_mmx_pcmpgtd"},  {1000, "in_isconstvalue_x"},
      {1103, "in_atomic_cmp_xchg"},
      {10055, "in_wasm32_i64_atomic_rmw_cmpxchg"},
      {10076, "in_wasm32_set_base_pointer"},
      {10077, ""},
  };
  for (const tcase& c : cases) EXPECT_EQ(inline_number_name(c.number), c.name) << c.number;
}

TEST_F(NinlTest, IntegerHelperKind) {
  struct tcase {
    tdef* def;
    const char* kind;
  };
  const tcase cases[] = {
      {byte_def, "sint"},   {word_def, "sint"},      {shortint_def, "sint"},
      {smallint_def, "sint"}, {longint_def, "sint"}, {ulong_def, "uint"},
      {qword_def, "qword"}, {int64_def, "int64"},    {s64currency_def, "int64"},
  };
  // Byte and Word give sint here although they are unsigned. text_io_integer_kind gives uint for
  // the same types, so the two lookups are not interchangeable.
  for (const tcase& c : cases) EXPECT_EQ(integer_helper_kind(c.def), c.kind) << c.def->display_name();
  for (tdef* other : {boolean_def, ansichar_def, s64real_def})
    expect_internal_error(ie_integer_helper_not_integer, [&] { integer_helper_kind(other); });
}

}  // namespace
