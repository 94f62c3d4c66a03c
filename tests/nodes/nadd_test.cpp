/*
 * Checks add nodes, which stand for two-operand operators, in their stored form, equality,
 * copying, dump text and class lookup, and checks common_real_type, which picks the float type for
 * a pair of operand types. The node tests build their trees with the add helper and delete them by
 * hand at the end, while loaded and copied trees are held in a unique_ptr. The last two tests are
 * tables that need no add node.
 */
#include "nodes/nadd.h"

#include <gtest/gtest.h>

#include "node_kinds_fixture.h"

namespace {

class NaddTest : public NodeKindsTest {
protected:
  // The caller owns the result, and the operands go with it: the tests delete just the add node.
  taddnode* add(tnodetype kind, tnode* l, tnode* r) {
    return static_cast<taddnode*>(taddnode_impl->create(ctor_node_create{}, kind, l, r));
  }
};

TEST_F(NaddTest, StoredWithFlagsAndRealType) {
  taddnode* node = add(orn, constant(1, boolean_def), constant(0, boolean_def));
  node->addnodeflags.include(anf_short_bool);
  node->resultrealdef = s64real_def;
  std::unique_ptr<tnode> back = round_trip(node);
  auto* stored = static_cast<taddnode*>(back.get());
  EXPECT_TRUE(nodes_equal(stored, node));
  EXPECT_EQ(stored->addnodeflags, node->addnodeflags);
  EXPECT_EQ(stored->resultrealdef, s64real_def);
  EXPECT_TRUE(has_short_bool_flag(stored));
  delete node;
}

TEST_F(NaddTest, EqualityCopiesAndDump) {
  taddnode* a = add(addn, constant(1, longint_def), constant(2, longint_def));
  taddnode* b = add(addn, constant(2, longint_def), constant(1, longint_def));
  a->transient_flags.include(tnf_swapable);
  b->transient_flags.include(tnf_swapable);
  EXPECT_TRUE(nodes_equal(b, a));  // exchanged operands of a swappable node
  // The operands still match crosswise, so the result below can differ only because resultrealdef
  // takes part in the comparison.
  b->resultrealdef = s32real_def;
  EXPECT_FALSE(nodes_equal(b, a));

  a->addnodeflags.include(anf_has_pointerdiv);
  a->resultrealdef = s64real_def;
  std::unique_ptr<tnode> copy(a->copy_tree());
  auto* copied = static_cast<taddnode*>(copy.get());
  EXPECT_EQ(copied->addnodeflags, a->addnodeflags);
  EXPECT_EQ(copied->resultrealdef, s64real_def);

  EXPECT_NE(dump(a).find("addnodeflags = [anf_has_pointerdiv]\n"), std::string::npos);
  a->addnodeflags.include(anf_short_bool);
  // Set flags are joined by a comma without a blank, and an empty set still prints its brackets,
  // as the check on b shows.
  EXPECT_NE(dump(a).find("addnodeflags = [anf_has_pointerdiv,anf_short_bool]\n"),
            std::string::npos);
  EXPECT_NE(dump(b).find("addnodeflags = []\n"), std::string::npos);
  delete a;
  delete b;
}

TEST_F(NaddTest, EveryOperatorKindLoadsAsAnOperatorNode) {
  for (tnodetype kind : {addn, subn, muln, slashn, andn, orn, xorn, symdifn, starstarn, ltn, lten,
                         gtn, gten, equaln, unequaln})
    EXPECT_EQ(node_class_table[kind], taddnode_impl) << node_type_names[kind];
}

TEST_F(NaddTest, CommonRealType) {
  tdef* comp_def = keep(cfloatdef->create(ctor_def_create{}, s64comp, false));
  tdef* extended_def = keep(cfloatdef->create(ctor_def_create{}, s80real, false));
  struct tcase {
    const char* name;
    tdef* left;
    tdef* right;
    bool excess;
    tdef* expected;
  };
  // The result need not be the type of either operand: Comp with Single gives s64real_def. Excess
  // precision widens two Singles to s64real_def, but a lone float operand keeps its own type even
  // with the switch on, as the last row shows.
  const std::vector<tcase> cases = {
      {"Single and Double", s32real_def, s64real_def, false, s64real_def},
      {"Double and Single", s64real_def, s32real_def, false, s64real_def},
      {"Extended and Double", extended_def, s64real_def, false, extended_def},
      {"Double and Comp", s64real_def, comp_def, false, s64real_def},
      {"Comp and Single", comp_def, s32real_def, false, s64real_def},
      {"two Singles", s32real_def, s32real_def, false, s32real_def},
      {"two Singles with excess precision", s32real_def, s32real_def, true, s64real_def},
      {"only the right a float", longint_def, s32real_def, false, s32real_def},
      {"only the left a float", s32real_def, longint_def, true, s32real_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both branches set the switch, so a row does not inherit it from the row before.
    if (c.excess)
      active_settings.local_switch_set.include(cs_excessprecision);
    else
      active_settings.local_switch_set.exclude(cs_excessprecision);
    EXPECT_EQ(common_real_type(c.left, c.right), c.expected);
  }
  // With no float on either side there is no type to return, and the call ends in an internal
  // error.
  expect_internal_error(ie_common_real_type_without_float,
                        [&] { common_real_type(longint_def, int64_def); });
}

}  // namespace
