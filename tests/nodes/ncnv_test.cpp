/*
 * Builds type conversion nodes directly over variables, constants and small binary operations, and
 * checks what happens to them before any code is generated. Results are seen in three ways: the
 * numbers and texts collected in shown_messages, the node's own fields after construction, copying
 * or a trip through the stream, and the counters of a subclass that overrides some conversion
 * steps. A create call takes a tag that selects the constructor, and the tests then delete only
 * the conversion node, not its operand. Broken preconditions are expected to raise numbered
 * internal errors.
 */
#include "nodes/ncnv.h"

#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/nadd.h"
#include "node_kinds_fixture.h"

namespace {

class NcnvTest : public NodeKindsTest {
protected:
  // Both operands share one type, so the conversion placed on top is the only type change a test
  // asks for. The node comes back from checked, and callers must go on with that returned pointer.
  tnode* operation(tnodetype kind, tdef* def) {
    tnode* node = taddnode_impl->create(ctor_node_create{}, kind, var(def, 1), var(def, 2));
    return checked(node);
  }
};

TEST_F(NcnvTest, HintsOfConvertedOperations) {
  struct tcase {
    const char* name;
    tnodetype operation_kind;
    tdef* operand_type;
    tdef* target;
    std::vector<int32_t> expected;
  };
  // Expected lists are compared as a whole, so an empty one demands silence. Widening longint to
  // int64 gives 4079, 4080 or 4081 depending on the operator; the same addition kept as longint,
  // narrowed to smallint or turned into qword, which cannot hold longint's negatives, gives
  // nothing.
  const std::vector<tcase> cases = {
      {"real division to an integer", slashn, s64real_def, longint_def, {4015}},
      {"real division to currency", slashn, s64real_def, s64currency_def, {}},
      {"addition widened", addn, longint_def, int64_def, {4079}},
      {"subtraction widened", subn, longint_def, int64_def, {4080}},
      {"multiplication widened", muln, longint_def, int64_def, {4081}},
      {"addition to its own type", addn, longint_def, longint_def, {}},
      {"addition narrowed", addn, longint_def, smallint_def, {}},
      {"addition to a range that misses its negatives", addn, longint_def, qword_def, {}},
      {"addition of reals", addn, s64real_def, int64_def, {}},
      {"comparison widened", ltn, longint_def, int64_def, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The hint must not depend on how the conversion was requested, so each case runs through the
    // implicit, explicit and internal constructors. The operand is built after the list is
    // cleared, so a message from its own type check would fail the case too.
    for (int32_t form = 0; form < 3; ++form) {
      shown_messages.clear();
      tnode* operand = operation(c.operation_kind, c.operand_type);
      tnode* node =
          form == 0   ? ttypeconvnode_impl->create(ctor_node_create{}, operand, c.target)
          : form == 1 ? ttypeconvnode_impl->create(ctor_node_create_explicit{}, operand, c.target)
                      : ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, c.target);
      // No check_types call on the conversion comes before this, so the hints must already be
      // there when create returns.
      EXPECT_EQ(message_numbers(), c.expected) << "form " << form;
      delete node;
    }
  }
}

TEST_F(NcnvTest, WideningHintNamesTheTarget) {
  tnode* node = ttypeconvnode_impl->create(ctor_node_create{}, operation(addn, longint_def),
                                           int64_def);
  // An ASSERT, because the next statement indexes element 0.
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("\"" + int64_def->qualified_type_name() + "\""),
            std::string::npos)
      << shown_messages[0].text;
  delete node;
}

TEST_F(NcnvTest, ConstructorsAndTheirMarks) {
  tnode* operand = var(longint_def);
  // Set before the conversion exists, since the constructor takes its position from the operand.
  operand->fileposinfo.line = 12;
  auto* node = static_cast<ttypeconvnode*>(
      ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, int64_def));
  EXPECT_EQ(node->fileposinfo.line, 12);
  // The internal constructor sets both marks: an internal conversion also counts as explicit.
  EXPECT_TRUE(node->flags.contains(nf_explicit));
  EXPECT_TRUE(node->flags.contains(nf_internal));
  EXPECT_EQ(node->convtype, tc_none);
  delete node;

  // This form takes no target: the constructor itself fills in void_def and fixes the kind, while
  // the internal form above leaves tc_none.
  auto* procvar = static_cast<ttypeconvnode*>(
      ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{}, var(longint_def)));
  EXPECT_EQ(procvar->convtype, tc_proc_2_procvar);
  EXPECT_EQ(procvar->totypedef, void_def);
  EXPECT_FALSE(procvar->flags.contains(nf_explicit));
  delete procvar;

  expect_internal_error(ie_typeconv_without_target, [&] {
    delete ttypeconvnode_impl->create(ctor_node_create{}, var(longint_def), nullptr);
  });
}

TEST_F(NcnvTest, StoredCopiedAndPrinted) {
  auto* node = static_cast<ttypeconvnode*>(
      ttypeconvnode_impl->create(ctor_node_create_explicit{}, constant(7, longint_def), int64_def));
  // These fields are set by hand because no type check has run to choose them. The stream keeps
  // the kind, the node flags, the target and the explicit mark, but drops assignment_side and
  // warn_pointer_to_signed. nodes_equal still holds, so it ignores those two.
  node->convtype = tc_int_2_int;
  node->convnodeflags.include(tcnf_proc_2_procvar_get_offset_only);
  node->assignment_side = true;
  node->warn_pointer_to_signed = true;

  std::unique_ptr<tnode> back = round_trip(node);
  auto* stored = static_cast<ttypeconvnode*>(back.get());
  EXPECT_TRUE(nodes_equal(stored, node));
  EXPECT_EQ(stored->convtype, tc_int_2_int);
  EXPECT_EQ(stored->convnodeflags, node->convnodeflags);
  EXPECT_EQ(stored->totypedef, int64_def);
  EXPECT_TRUE(stored->flags.contains(nf_explicit));
  EXPECT_FALSE(stored->assignment_side);
  EXPECT_FALSE(stored->warn_pointer_to_signed);

  // Copying keeps more than the stream does: assignment_side survives here, while
  // warn_pointer_to_signed is reset in both.
  std::unique_ptr<tnode> copy(node->copy_tree());
  auto* copied = static_cast<ttypeconvnode*>(copy.get());
  EXPECT_EQ(copied->convtype, tc_int_2_int);
  EXPECT_EQ(copied->convnodeflags, node->convnodeflags);
  EXPECT_TRUE(copied->assignment_side);
  EXPECT_FALSE(copied->warn_pointer_to_signed);

  const std::string text = dump(node);
  EXPECT_NE(text.find(", totypedef = " + int64_def->display_name() +
                      ", convtype = tc_int_2_int, assignment_side = TRUE, convnodeflags = "
                      "[tcnf_proc_2_procvar_get_offset_only]"),
            std::string::npos)
      << text;
  node->convnodeflags = ttypeconvnodeflags{};
  node->assignment_side = false;
  EXPECT_NE(dump(node).find("assignment_side = FALSE, convnodeflags = []"), std::string::npos);
  delete node;
}

TEST_F(NcnvTest, AStoredKindOutOfRangeIsRefused) {
  auto* node = static_cast<ttypeconvnode*>(
      ttypeconvnode_impl->create(ctor_node_create{}, constant(7, longint_def), int64_def));
  // Only a cast can produce such a kind. The error may come from either half of round_trip; the
  // test does not tell writing from reading.
  node->convtype = static_cast<tconverttype>(45);
  expect_internal_error(ie_typeconv_kind_range, [&] { round_trip(node); });
  // Puts a valid kind back before the node is destroyed.
  node->convtype = tc_none;
  delete node;
}

// A target's conversion class: its overrides are reached through the tables.
class ttargetconvnode : public ttypeconvnode {
public:
  using ttypeconvnode::ttypeconvnode;
  // Returning null means the node stays, as it does for the real type checks.
  tnode* check_int_2_int() override {
    ++checks;
    return nullptr;
  }
  tnode* lower_nothing() override {
    ++lowerings;
    return nullptr;
  }
  void emit_int_2_int() override { ++emits; }
  void emit_nothing() override { ++emits; }
  int32_t checks = 0, lowerings = 0, emits = 0;
};

TEST_F(NcnvTest, TablesReachTheTargetsOperations) {
  ttargetconvnode node(ctor_node_create{}, var(longint_def), int64_def);
  EXPECT_EQ(node.check_by_kind(tc_int_2_int), nullptr);
  EXPECT_EQ(node.checks, 1);
  // Kinds without a type check keep the node.
  for (tconverttype kind : {tc_none, tc_equal, tc_ansistring_2_pchar, tc_class_2_intf})
    EXPECT_EQ(node.check_by_kind(kind), nullptr);
  EXPECT_EQ(node.checks, 1);
  // Nine kinds share lower_nothing.
  for (tconverttype kind : {tc_equal, tc_not_possible, tc_intf_2_string, tc_intf_2_guid,
                            tc_dynarray_2_openarray, tc_pwchar_2_string, tc_elem_2_openarray,
                            tc_arrayconstructor_2_dynarray, tc_arrayconstructor_2_array})
    node.first_pass_by_kind(kind);
  EXPECT_EQ(node.lowerings, 9);
  // Kinds whose type check always replaces the node have no lowering.
  for (tconverttype kind : {tc_none, tc_pchar_2_string, tc_chararray_2_string, tc_real_2_currency,
                            tc_variant_2_dynarray, tc_array_2_dynarray, tc_procvar_2_funcref})
    expect_internal_error(ie_typeconv_first_pass_without_entry,
                          [&] { node.first_pass_by_kind(kind); });
  // One emit comes from tc_int_2_int and one from each of the four kinds after it. Both emit
  // overrides feed the same counter, hence 1 + 4 = 5.
  node.generate_by_kind(tc_int_2_int);
  for (tconverttype kind : {tc_none, tc_string_2_string, tc_set_to_set, tc_procvar_2_funcref})
    node.generate_by_kind(kind);
  EXPECT_EQ(node.emits, 5);
  // The base class leaves emitting to the code generator.
  ttypeconvnode plain(ctor_node_create{}, var(longint_def), int64_def);
  expect_internal_error(211, [&] { plain.generate_by_kind(tc_real_2_real); });
  EXPECT_FALSE(plain.check_target_conversion());
  EXPECT_FALSE(plain.allow_target_explicit_cast());
  EXPECT_FALSE(ttypeconvnode::needs_conversion_for_equal_types(longint_def, longint_def));
}

TEST_F(NcnvTest, KindNames) {
  // A name table out of step with the enumeration by one entry would return a neighbour's name
  // here.
  EXPECT_STREQ(convert_type_name(tc_none), "tc_none");
  EXPECT_STREQ(convert_type_name(tc_int_2_int), "tc_int_2_int");
  EXPECT_STREQ(convert_type_name(tc_class_2_intf), "tc_class_2_intf");
  EXPECT_STREQ(convert_type_name(tc_procvar_2_funcref), "tc_procvar_2_funcref");
}

}  // namespace
