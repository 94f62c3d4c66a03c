// Conversion insertion, set constructors made from array constructors and
// the conversion of variable-argument elements.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/ncnv.h"
#include "nodes/nset.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/support/internal_errors.h"

namespace {

// Checks how conversions are inserted into expression trees, how array constructors become sets,
// how variable-argument elements are converted and how a converted routine is moved to another
// routine variable type. A test builds a small tree from fixture helpers, hands its root over in a
// pointer that the called code may replace, then inspects and deletes what that pointer holds.
// Nodes linked into a tree are freed with its root, so tests compare node addresses to see whether
// an operand was reused or left alone. Messages and mode switches are global, so tests that loop
// over cases reset them on each pass.
class NcnvInsertTest : public NodeKindsTest {
protected:
  // One constructor node per element, chained through `right`.
  static tnode* constructor(const std::vector<tnode*>& elements) {
    // The chain is built from the last element backwards, because each node needs its finished
    // successor when it is created. For {a, b} the node of b comes first and the node of a then
    // points to it, so walking `right` gives source order.
    tnode* chain = nullptr;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
      chain = tarrayconstructornode_impl->create(ctor_node_create{}, *it, chain);
    // An empty list still gives one node, with neither element nor successor. The code under test
    // therefore gets a constructor node for `[]` and not a null pointer.
    if (chain == nullptr) chain = tarrayconstructornode_impl->create(ctor_node_create{}, nullptr, nullptr);
    return chain;
  }
  // The range node is meant to be an element of constructor(). Its ends are only linked, not
  // type-checked, so a test that needs typed ends must run the type check on them itself.
  static tnode* range(tnode* low, tnode* high) {
    return tarrayconstructorrangenode_impl->create(ctor_node_create{}, low, high);
  }
  // Reads the set as a bitmap in which value v is bit v % 8 of byte v / 8: value 10 is bit 2 of
  // byte 1. The result is ascending and free of duplicates whatever the source order was. The cast
  // is unchecked, so callers first assert that the node is a setconstn.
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
  // The variable already has the requested type. Comparing addresses shows that no node was put
  // around it, and deleting `slot` then frees the variable exactly once.
  tnode* value = var(longint_def);
  tnode* slot = value;
  insert_implicit_conversion(slot, longint_def);
  EXPECT_EQ(slot, value);
  EXPECT_EQ(slot->resultdef, longint_def);
  delete slot;

  // Only a conversion to Currency that the compiler did not make itself
  // asks for the scaled form.
  struct Case {
    tconversionmode mode;
    tdef** target;
    bool is_explicit;
    bool is_internal;
    bool is_currency;
  } cases[] = {{cm_implicit, &int64_def, false, false, false},
               {cm_explicit, &int64_def, true, false, false},
               {cm_internal, &int64_def, true, true, false},
               {cm_implicit, &s64currency_def, false, false, true},
               {cm_explicit, &s64currency_def, true, false, true},
               {cm_internal, &s64currency_def, true, true, false}};
  // Every case converts a smallint variable, so the source type always differs from the target and
  // a conversion is needed. Only the mode and the target decide between a plain conversion and the
  // scaled form.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " to " + (*c.target)->display_name());
    tnode* v = var(smallint_def);
    // The operand gets a recognisable line, which the end of the loop body expects to find on the
    // new conversion.
    v->fileposinfo.line = 17;
    tnode* node = v;
    insert_type_conversion(node, *c.target, c.mode);
    // In the plain cases the root is the conversion itself. In the scaled cases the root is a
    // product, and this pointer is moved to its left operand so that the last checks serve both
    // shapes.
    tnode* conversion = node;
    if (c.is_currency) {
      // The scaled form: the conversion (copied, made internal) times 10000.
      ASSERT_EQ(node->nodetype, muln);
      EXPECT_TRUE(node->flags.contains(nf_is_currency));
      EXPECT_EQ(node->resultdef, *c.target);
      conversion = static_cast<tbinarynode*>(node)->left;
      ASSERT_EQ(conversion->nodetype, typeconvn);
      // The mark belongs to the product, whose value is scaled. The inner conversion still holds
      // the unscaled number: it is internal and unmarked, so it does not ask for a second scaling.
      EXPECT_TRUE(conversion->flags.contains(nf_internal));
      EXPECT_FALSE(conversion->flags.contains(nf_is_currency));
    } else {
      ASSERT_EQ(node->nodetype, typeconvn);
      EXPECT_EQ(static_cast<tunarynode*>(node)->left, v);
      // An internal conversion carries both flags, explicit and internal, while cm_explicit sets
      // only the first and cm_implicit neither.
      EXPECT_EQ(node->flags.contains(nf_explicit), c.is_explicit);
      EXPECT_EQ(node->flags.contains(nf_internal), c.is_internal);
      EXPECT_FALSE(node->flags.contains(nf_is_currency));
    }
    EXPECT_EQ(conversion->resultdef, *c.target);
    EXPECT_EQ(conversion->fileposinfo.line, 17);
    delete node;
  }
}

// ---------------------------------------------------------------------------
// Set constructors

TEST_F(NcnvInsertTest, ConstantConstructorsBecomeOneSetConstant) {
  // Single elements are linked before ranges, whatever order the name shows: "[2..4, 7]" is built
  // as 7 followed by 2..4. The expected bits do not depend on that order.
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
    // The duplicate and the reversed range both leave a message behind, so the list and the error
    // mark are cleared before each case. Otherwise later comparisons would also see the earlier
    // numbers.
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
    // The constants are built as longint, yet the set gets byte_def as its element type.
    EXPECT_EQ(def->element_def, byte_def);
    // The bounds follow the values present and not the range of the element type: 7 with 2..4
    // gives 2 and 7, and [5, 1] gives 1 and 5.
    EXPECT_EQ(def->set_low, c.low);
    EXPECT_EQ(def->set_max, c.high);
    EXPECT_EQ(message_numbers(), c.messages);
    delete slot;
  }
}

// A null element type sets this case apart from "[3..1]" above. That set is just as empty and has
// the same zero bounds, but its constants have already fixed the element type as byte_def.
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

// Constant elements are gathered in one set constant, here on the left of an addition, while the
// variable becomes an element node that is added at run time.
TEST_F(NcnvInsertTest, CharRangeAndVariableBecomeConstantPlusElementNode) {
  tnode* x = var(ansichar_def);
  tnode* slot = constructor(
      {range(constant('a', ansichar_def), constant('c', ansichar_def)), x});
  replace_array_constructor_by_set(slot);
  ASSERT_EQ(slot->nodetype, addn);
  auto* add = static_cast<tbinarynode*>(slot);
  ASSERT_EQ(add->left->nodetype, setconstn);
  ASSERT_EQ(add->right->nodetype, setelementn);
  // The element node holds the very node passed in, not a copy, so deleting the root also frees x.
  // Its right side is empty because x is a single value and not a range.
  EXPECT_EQ(static_cast<tbinarynode*>(add->right)->left, x);
  EXPECT_EQ(static_cast<tbinarynode*>(add->right)->right, nullptr);
  // The range 'a'..'c' covers the character codes 97, 98 and 99.
  EXPECT_EQ(bits_of(add->left), (std::vector<int32_t>{97, 98, 99}));
  const tsetdef* def = set_type(add->left);
  EXPECT_EQ(def->element_def, ansichar_def);
  // For characters the bounds span all 256 codes. They are not narrowed to 97..99 as they are for
  // the integer constants above.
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
    // The elements come from a callback, so the nodes of a case are created only when its turn
    // comes and then belong to the constructor built from them.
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
    // The outcome is a set constant even when an element was refused. For [1.5] nothing is left
    // and the set is empty; for ['a', x..flag] only bit 97, the code of 'a', remains.
    ASSERT_EQ(slot->nodetype, setconstn);
    EXPECT_EQ(bits_of(slot), c.bits);
    delete slot;
  }
}

// The elements are type-checked by hand before they are linked, because constructor() does no
// checking and the test asks about ordinal types directly.
TEST_F(NcnvInsertTest, OrdinalOnlyCheck) {
  tnode* low = var(ansichar_def);
  tnode* high = constant(3, ansichar_def);
  tnode* one = constant(1, longint_def);
  run_type_check(low);
  run_type_check(high);
  run_type_check(one);
  // A single value and a range are mixed here: both ends of the range are characters and the
  // single value is an integer. The check accepts different ordinal types side by side.
  tnode* ordinal = constructor({one, range(low, high)});
  EXPECT_TRUE(array_constructor_is_ordinal_only(ordinal));
  delete ordinal;
  // With no element there is nothing that could fail to be ordinal, so the empty constructor
  // counts as ordinal-only.
  tnode* empty = constructor({});
  EXPECT_TRUE(array_constructor_is_ordinal_only(empty));
  delete empty;
  tnode* real_value = trealconstnode_impl->create(ctor_node_create{}, 1.5, s64real_def);
  run_type_check(real_value);
  tnode* real = constructor({real_value});
  EXPECT_FALSE(array_constructor_is_ordinal_only(real));
  delete real;
  // A null pointer is not treated as an empty constructor. It raises an internal error, so callers
  // must pass at least the one empty node.
  expect_internal_error(ie_ordinal_check_without_constructor,
                        [] { array_constructor_is_ordinal_only(nullptr); });
}

// The error leaves the operand with its owner, so the test deletes the variable itself afterwards.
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
    // Only "Currency to C" overrides this default. Its root is a division and not a conversion
    // node.
    tnodetype converted_kind = typeconvn;  // of a converted variable
  } cases[] = {
      {"real constant to C", [&] { return trealconstnode_impl->create(ctor_node_create{}, 1.5, s32real_def); },
       true, s64real_def, {msg_type_converting_constant_real_value_to_double}},
      {"Single variable to C", [&] { return var(s32real_def); }, true, s64real_def, {}},
      {"Double variable to C", [&] { return var(s64real_def); }, true, nullptr, {}},
      {"Single in array of const", [&] { return var(s32real_def); }, false, s64real_def, {}},
      {"Int64 to C", [&] { return var(int64_def); }, true, nullptr, {}},
      {"Byte to C", [&] { return var(byte_def); }, true, longint_def, {}},
      {"Byte in array of const", [&] { return var(byte_def); }, false, longint_def, {}},
      // A scaled Currency value is divided by 10000.0 on its way to Double.
      {"Currency to C", [&] { return var(s64currency_def); }, true, s64real_def, {}, slashn},
      {"Currency in array of const", [&] { return var(s64currency_def); }, false, nullptr, {}},
      {"Boolean to C", [&] { return var(boolean_def); }, true, nullptr, {}},
      {"pointer to C", [&] { return var(void_pointer); }, true, nullptr, {}},
  };
  // The same type can fare differently by destination: a Currency variable becomes a Double for C
  // but stays as it is in an array of const. Single and Byte are widened in both, to Double and
  // longint.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* original = c.make();
    // The conversion is chosen by the type of the element, so that type has to be known before the
    // call.
    run_type_check(original);
    // The kind is noted before the conversion runs, because folding may put another node in place
    // of the original, which then can no longer be asked.
    const bool constant_value = original->nodetype == realconstn;
    tnode* node = original;
    convert_varargs_elements(node, c.c_varargs);
    // A constant may fold into a constant of the new type.
    if (c.converted_to == nullptr) {
      EXPECT_EQ(node, original);
    } else {
      EXPECT_EQ(node->resultdef, c.converted_to);
      // For the real constant only the result type is compared, since either a conversion node or
      // a folded constant would be right.
      if (!constant_value) {
        EXPECT_EQ(node->nodetype, c.converted_kind);
      }
    }
    EXPECT_EQ(message_numbers(), c.messages);
    delete node;
  }
}

TEST_F(NcnvInsertTest, VarargsRejectsTypesThatCannotBePassed) {
  tdef* array_of_longint = keep(carraydef->create(ctor_def_create{}, 0, 3, longint_def));
  static_cast<tarraydef*>(array_of_longint)->element_def = longint_def;
  // An array value is refused in both kinds of list, so the C and the array of const paths must
  // give the same single message.
  for (bool c_varargs : {true, false}) {
    shown_messages.clear();
    error_already_shown = false;
    tnode* original = var(array_of_longint);
    run_type_check(original);
    tnode* node = original;
    convert_varargs_elements(node, c_varargs);
    // A refused element stays in place without a conversion around it, so the tree remains whole
    // and is freed as usual.
    EXPECT_EQ(node, original);
    EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_type_wrong_type_in_array_constructor}));
    delete node;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Retargeting routine-to-routine-variable conversions

class NcnvRetargetTest : public NcnvInsertTest {
protected:
  void SetUp() override {
    NcnvInsertTest::SetUp();
    // Saved after the base setup, so the copy holds the switches as the base fixture left them.
    // Tests go back to this state between cases.
    saved_modes = active_settings.mode_switch_set;
  }
  void TearDown() override {
    // The switches are put back before the base class tears down, in the reverse order of SetUp.
    active_settings.mode_switch_set = saved_modes;
    NcnvInsertTest::TearDown();
  }
  // In these tests level 2 gives a plain routine variable and level 3 a nested one. A method
  // pointer differs from a plain variable only by the added option.
  tprocvardef* procvar(uint8_t level, tdef* result, bool method_pointer = false) {
    tprocvardef* def = keep(cprocvardef->create(ctor_def_create{}, level, false));
    def->return_def = result;
    if (method_pointer) def->proc_options.include(po_methodpointer);
    return def;
  }
  tprocdef* routine(tdef* result) {
    tprocdef* def = keep(new tprocdef(2, false));
    def->return_def = result;
    return def;
  }
  // The routine converted to the routine variable type, type-checked.
  static tnode* converted(tnode* operand, tdef* procvar_type) {
    auto* conversion = static_cast<ttypeconvnode*>(
        ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{}, operand));
    // The creation call takes only the operand, so the target has to be filled in before the type
    // check, which works out the conversion from it.
    conversion->totypedef = procvar_type;
    tnode* slot = conversion;
    run_type_check(slot);
    return slot;
  }
  tmodeswitches saved_modes;
};

TEST_F(NcnvRetargetTest, PlainRoutineVariableBecomesNestedOne) {
  tprocvardef* plain = procvar(2, void_def);
  tprocvardef* nested = procvar(3, void_def);
  tprocvardef* nested_function = procvar(3, longint_def);
  // Each row after the first changes a single condition of the first one. A row that fails
  // therefore points at the condition that was not honoured.
  struct Case {
    const char* what;
    bool nested_procvars, tp_procvar;
    tdef* old_type;
    tdef* target;
    bool converted;
    bool retargets;
  } cases[] = {
      {"plain to nested", true, false, plain, nested, true, true},
      {"nested procvars off", false, false, plain, nested, true, false},
      {"Turbo-style procvars on", true, true, plain, nested, true, false},
      {"target not nested", true, false, plain, plain, true, false},
      {"already nested", true, false, nested, nested, true, false},
      {"routine does not fit the target", true, false, plain, nested_function, true, false},
      {"not a routine conversion", true, false, plain, nested, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass starts from the saved switches, removes both modes and adds back only those of the
    // case, so no case depends on its predecessor or on the defaults.
    active_settings.mode_switch_set = saved_modes;
    active_settings.mode_switch_set.exclude(m_nested_procvars);
    active_settings.mode_switch_set.exclude(m_tp_procvar);
    if (c.nested_procvars) active_settings.mode_switch_set.include(m_nested_procvars);
    if (c.tp_procvar) active_settings.mode_switch_set.include(m_tp_procvar);
    tnode* operand = call_of(routine(void_def));
    tnode* slot = c.converted ? converted(operand, c.old_type) : operand;
    tnode* before = slot;
    EXPECT_EQ(retarget_routine_to_nested_procvar(slot, c.target), c.retargets);
    if (c.retargets) {
      ASSERT_EQ(slot->nodetype, typeconvn);
      auto* conversion = static_cast<ttypeconvnode*>(slot);
      // The type check first made a conversion to the old type. After retargeting, the kind, the
      // requested type and the result type must agree on the new target, with the original call
      // still below.
      EXPECT_EQ(conversion->convtype, tc_proc_2_procvar);
      EXPECT_EQ(conversion->totypedef, c.target);
      EXPECT_EQ(slot->resultdef, c.target);
      EXPECT_EQ(conversion->left, operand);
    } else {
      EXPECT_EQ(slot, before);
    }
    delete slot;
  }
}

TEST_F(NcnvRetargetTest, ClassMethodGetsItsClassTableAsBase) {
  active_settings.mode_switch_set.exclude(m_tp_procvar);
  tobjectdef* klass = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TK", nullptr, false));
  auto* sym = new tprocsym(ctor_sym_create{}, "M");
  klass->member_table->add_symbol(sym, false);
  // A class method of the class (a method pointer, as it is not static).
  auto* method = new tprocdef(2, false);
  method->return_def = void_def;
  method->proc_options.include(po_classmethod);
  klass->member_table->add_def(method);
  // The old type is a method pointer marked as a class method, and the target lacks that mark.
  // This difference is what retargeting has to bridge.
  tprocvardef* class_method_pointer = procvar(2, void_def, true);
  class_method_pointer->proc_options.include(po_classmethod);
  tprocvardef* target = procvar(2, void_def, true);

  // Each case deletes its whole tree, including the load, so a fresh load is made every time. The
  // overload is fixed at once by choose_procdef.
  auto load_of_method = [&] {
    auto* load = static_cast<tloadnode*>(tloadnode_impl->create(
        ctor_node_create_procedure_load{}, sym, method, klass->member_table));
    load->choose_procdef(method, true);
    return load;
  };
  tloadnode* load = load_of_method();
  tnode* slot = converted(load, class_method_pointer);
  ASSERT_TRUE(retarget_class_method_to_method_pointer(slot, target));
  ASSERT_EQ(slot->nodetype, typeconvn);
  EXPECT_EQ(slot->resultdef, target);
  ASSERT_EQ(static_cast<ttypeconvnode*>(slot)->left, load);
  // The load was created without an object to work on. Retargeting supplies one: a class table
  // address above a type node that names the class.
  ASSERT_NE(load->left, nullptr);
  ASSERT_EQ(load->left->nodetype, loadvmtaddrn);
  // A result type on the new node shows that the added base was type-checked too, and not merely
  // linked in.
  EXPECT_NE(load->left->resultdef, nullptr);
  tnode* type = static_cast<tunarynode*>(load->left)->left;
  ASSERT_EQ(type->nodetype, typen);
  EXPECT_EQ(static_cast<ttypenode*>(type)->type_def, klass);
  delete slot;

  // Not retargeted: a static class method, an instance method, a target
  // that is no method pointer, and Turbo-style routine variables.
  tprocvardef* static_method_pointer = procvar(2, void_def, true);
  static_method_pointer->proc_options.include(po_classmethod);
  static_method_pointer->proc_options.include(po_staticmethod);
  tprocvardef* instance_method_pointer = procvar(2, void_def, true);
  tprocvardef* plain = procvar(2, void_def);
  struct Case {
    const char* what;
    tdef* old_type;
    tdef* target;
    bool tp_procvar;
  } cases[] = {
      {"static class method", static_method_pointer, target, false},
      {"instance method", instance_method_pointer, target, false},
      {"plain routine variable target", class_method_pointer, plain, false},
      {"Turbo-style procvars", class_method_pointer, target, true},
      {"method pointer of another result", class_method_pointer, procvar(2, longint_def, true),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode is switched on before the conversion is built, so it is in force for the type check
    // as well as for the retargeting.
    if (c.tp_procvar) active_settings.mode_switch_set.include(m_tp_procvar);
    tloadnode* other = load_of_method();
    tnode* kept = converted(other, c.old_type);
    tnode* before = kept;
    EXPECT_FALSE(retarget_class_method_to_method_pointer(kept, c.target));
    EXPECT_EQ(kept, before);
    // A refusal must leave no trace: the root is unchanged and the load has not been given a class
    // table.
    EXPECT_EQ(other->left, nullptr);
    delete kept;
    active_settings.mode_switch_set.exclude(m_tp_procvar);
  }
}

// A constructor the caller keeps is emptied but stays one list, so that
// freeing its head frees every node.
TEST_F(NcnvInsertTest, KeptConstructorStaysLinkedAndEmptied) {
  tnode* list = constructor({constant(1, byte_def), var(ansichar_def), constant(3, byte_def)});
  // Passing false leaves the list with the caller. The elements move into the set, so the list and
  // the set share no node and are deleted separately.
  tnode* set = set_from_array_constructor(list, false);
  int32_t nodes = 0;
  for (tnode* n = list; n != nullptr; n = static_cast<tbinarynode*>(n)->right, ++nodes)
    EXPECT_EQ(static_cast<tbinarynode*>(n)->left, nullptr);
  // All three nodes are still reachable from the head, although none of them holds an element any
  // more.
  EXPECT_EQ(nodes, 3);
  EXPECT_EQ(set->nodetype, addn);
  delete set;
  delete list;
}
