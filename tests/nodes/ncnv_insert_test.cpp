// Conversion insertion, set constructors made from array constructors and
// the conversion of variable-argument elements.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/nset.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"
#include "tests/support/internal_errors.h"

namespace {

class NcnvInsertTest : public NodeKindsTest {
protected:
  // One constructor node per element, chained through `right`.
  static tnode* constructor(const std::vector<tnode*>& elements) {
    tnode* chain = nullptr;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
      chain = tarrayconstructornode_impl->create(ctor_node_create{}, *it, chain);
    if (chain == nullptr) chain = tarrayconstructornode_impl->create(ctor_node_create{}, nullptr, nullptr);
    return chain;
  }
  static tnode* range(tnode* low, tnode* high) {
    return tarrayconstructorrangenode_impl->create(ctor_node_create{}, low, high);
  }
  static std::vector<int32_t> bits_of(const tnode* set_constant) {
    std::vector<int32_t> bits;
    const auto& value = *static_cast<const tsetconstnode*>(set_constant)->value;
    for (int32_t v = 0; v < 256; ++v)
      if ((value[v / 8] & (1u << (v % 8))) != 0) bits.push_back(v);
    return bits;
  }
  static const tsetdef* set_type(const tnode* set_constant) {
    return static_cast<const tsetdef*>(set_constant->resultdef);
  }
};

// ---------------------------------------------------------------------------
// Conversion insertion

TEST_F(NcnvInsertTest, EqualTypeAddsNoNodeOtherTypesGetOneByMode) {
  tnode* value = var(longint_def);
  tnode* slot = value;
  insert_implicit_conversion(slot, longint_def);
  EXPECT_EQ(slot, value);
  EXPECT_EQ(slot->resultdef, longint_def);
  delete slot;

  struct Case {
    tconversionmode mode;
    bool is_explicit;
    bool is_internal;
  } cases[] = {{cm_implicit, false, false}, {cm_explicit, true, false}, {cm_internal, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    tnode* v = var(smallint_def);
    v->fileposinfo.line = 17;
    tnode* node = v;
    insert_type_conversion(node, int64_def, c.mode);
    ASSERT_EQ(node->nodetype, typeconvn);
    EXPECT_EQ(static_cast<tunarynode*>(node)->left, v);
    EXPECT_EQ(node->resultdef, int64_def);
    EXPECT_EQ(node->fileposinfo.line, 17);
    EXPECT_EQ(node->flags.contains(nf_explicit), c.is_explicit);
    EXPECT_EQ(node->flags.contains(nf_internal), c.is_internal);
    delete node;
  }
}

// ---------------------------------------------------------------------------
// Set constructors

TEST_F(NcnvInsertTest, ConstantConstructorsBecomeOneSetConstant) {
  struct Case {
    const char* name;
    std::vector<int64_t> singles;           // single constant elements
    std::vector<std::pair<int, int>> ranges;  // constant ranges after them
    std::vector<int32_t> bits;
    int32_t low, high;
    std::vector<int32_t> messages;
  } cases[] = {
      {"[1, 3, 5]", {1, 3, 5}, {}, {1, 3, 5}, 1, 5, {}},
      {"[5, 1]", {5, 1}, {}, {1, 5}, 1, 5, {}},
      {"[1, 1]", {1, 1}, {}, {1}, 1, 1, {msg_parser_range_check_error_in_set_constructor}},
      // No element: the bounds of the empty set.
      {"[3..1]", {}, {{3, 1}}, {}, 0, 0, {msg_type_the_first_value_of_a_set}},
      {"[2..4, 7]", {7}, {{2, 4}}, {2, 3, 4, 7}, 2, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    std::vector<tnode*> elements;
    for (int64_t v : c.singles) elements.push_back(constant(v, longint_def));
    for (auto [from, to] : c.ranges)
      elements.push_back(range(constant(from, longint_def), constant(to, longint_def)));
    tnode* slot = constructor(elements);
    replace_array_constructor_by_set(slot);
    ASSERT_EQ(slot->nodetype, setconstn);
    EXPECT_EQ(bits_of(slot), c.bits);
    const tsetdef* def = set_type(slot);
    EXPECT_EQ(def->element_def, byte_def);
    EXPECT_EQ(def->set_low, c.low);
    EXPECT_EQ(def->set_max, c.high);
    EXPECT_EQ(message_numbers(), c.messages);
    delete slot;
  }
}

TEST_F(NcnvInsertTest, EmptyConstructorHasNoElementTypeAndBoundsZero) {
  tnode* slot = constructor({});
  replace_array_constructor_by_set(slot);
  ASSERT_EQ(slot->nodetype, setconstn);
  EXPECT_TRUE(bits_of(slot).empty());
  EXPECT_EQ(set_type(slot)->element_def, nullptr);
  EXPECT_EQ(set_type(slot)->set_low, 0);
  EXPECT_EQ(set_type(slot)->set_max, 0);
  delete slot;
}

TEST_F(NcnvInsertTest, CharRangeAndVariableBecomeConstantPlusElementNode) {
  tnode* x = var(ansichar_def);
  tnode* slot = constructor(
      {range(constant('a', ansichar_def), constant('c', ansichar_def)), x});
  replace_array_constructor_by_set(slot);
  ASSERT_EQ(slot->nodetype, addn);
  auto* add = static_cast<tbinarynode*>(slot);
  ASSERT_EQ(add->left->nodetype, setconstn);
  ASSERT_EQ(add->right->nodetype, setelementn);
  EXPECT_EQ(static_cast<tbinarynode*>(add->right)->left, x);
  EXPECT_EQ(static_cast<tbinarynode*>(add->right)->right, nullptr);
  EXPECT_EQ(bits_of(add->left), (std::vector<int32_t>{97, 98, 99}));
  const tsetdef* def = set_type(add->left);
  EXPECT_EQ(def->element_def, ansichar_def);
  EXPECT_EQ(def->set_low, 0);
  EXPECT_EQ(def->set_max, 255);
  EXPECT_TRUE(shown_messages.empty());
  delete slot;
}

TEST_F(NcnvInsertTest, RejectedElementsAreSkippedWithTheirMessage) {
  // A real element is not ordinal; a range whose end type differs from the
  // element type taken from the first element conflicts.  The element is
  // left out of the set.
  struct Case {
    const char* name;
    std::function<std::vector<tnode*>()> make;
    int32_t message;
    std::vector<int32_t> bits;
  } cases[] = {
      {"[1.5]", [&] { return std::vector<tnode*>{trealconstnode_impl->create(ctor_node_create{}, 1.5, s64real_def)}; },
       msg_type_ordinal_expression_expected, {}},
      {"['a', x..flag]",
       [&] {
         return std::vector<tnode*>{constant('a', ansichar_def),
                                    range(var(ansichar_def, 2), var(boolean_def, 3))};
       },
       msg_type_type_conflict_between_set_elements, {97}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* slot = constructor(c.make());
    replace_array_constructor_by_set(slot);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{c.message});
    ASSERT_EQ(slot->nodetype, setconstn);
    EXPECT_EQ(bits_of(slot), c.bits);
    delete slot;
  }
}

TEST_F(NcnvInsertTest, OrdinalOnlyCheck) {
  tnode* low = var(ansichar_def);
  tnode* high = constant(3, ansichar_def);
  tnode* one = constant(1, longint_def);
  run_type_check(low);
  run_type_check(high);
  run_type_check(one);
  tnode* ordinal = constructor({one, range(low, high)});
  EXPECT_TRUE(array_constructor_is_ordinal_only(ordinal));
  delete ordinal;
  tnode* empty = constructor({});
  EXPECT_TRUE(array_constructor_is_ordinal_only(empty));
  delete empty;
  tnode* real_value = trealconstnode_impl->create(ctor_node_create{}, 1.5, s64real_def);
  run_type_check(real_value);
  tnode* real = constructor({real_value});
  EXPECT_FALSE(array_constructor_is_ordinal_only(real));
  delete real;
  expect_internal_error(ie_ordinal_check_without_constructor,
                        [] { array_constructor_is_ordinal_only(nullptr); });
}

TEST_F(NcnvInsertTest, SetFromNonConstructorIsInternalError) {
  tnode* value = var(byte_def);
  expect_internal_error(ie_set_from_non_array_constructor,
                        [&] { set_from_array_constructor(value, false); });
  delete value;
}

// ---------------------------------------------------------------------------
// Variable-argument elements

TEST_F(NcnvInsertTest, VarargsElementsByKind) {
  struct Case {
    const char* name;
    std::function<tnode*()> make;
    bool c_varargs;
    tdef* converted_to;  // nil: kept as it is
    std::vector<int32_t> messages;
  } cases[] = {
      {"real constant to C", [&] { return trealconstnode_impl->create(ctor_node_create{}, 1.5, s32real_def); },
       true, s64real_def, {msg_type_converting_constant_real_value_to_double}},
      {"Single variable to C", [&] { return var(s32real_def); }, true, s64real_def, {}},
      {"Double variable to C", [&] { return var(s64real_def); }, true, nullptr, {}},
      {"Single in array of const", [&] { return var(s32real_def); }, false, s64real_def, {}},
      {"Int64 to C", [&] { return var(int64_def); }, true, nullptr, {}},
      {"Byte to C", [&] { return var(byte_def); }, true, longint_def, {}},
      {"Byte in array of const", [&] { return var(byte_def); }, false, longint_def, {}},
      {"Currency to C", [&] { return var(s64currency_def); }, true, s64real_def, {}},
      {"Currency in array of const", [&] { return var(s64currency_def); }, false, nullptr, {}},
      {"Boolean to C", [&] { return var(boolean_def); }, true, nullptr, {}},
      {"pointer to C", [&] { return var(void_pointer); }, true, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* original = c.make();
    run_type_check(original);
    const bool constant_value = original->nodetype == realconstn;
    tnode* node = original;
    convert_varargs_elements(node, c.c_varargs);
    // A constant may fold into a constant of the new type.
    if (c.converted_to == nullptr) {
      EXPECT_EQ(node, original);
    } else {
      EXPECT_EQ(node->resultdef, c.converted_to);
      if (!constant_value) {
        EXPECT_EQ(node->nodetype, typeconvn);
      }
    }
    EXPECT_EQ(message_numbers(), c.messages);
    delete node;
  }
}

TEST_F(NcnvInsertTest, VarargsRejectsTypesThatCannotBePassed) {
  tdef* array_of_longint = keep(carraydef->create(ctor_def_create{}, 0, 3, longint_def));
  static_cast<tarraydef*>(array_of_longint)->element_def = longint_def;
  for (bool c_varargs : {true, false}) {
    shown_messages.clear();
    error_already_shown = false;
    tnode* original = var(array_of_longint);
    run_type_check(original);
    tnode* node = original;
    convert_varargs_elements(node, c_varargs);
    EXPECT_EQ(node, original);
    EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_type_wrong_type_in_array_constructor}));
    delete node;
  }
}

}  // namespace
