// The per-kind type checks of conversions between numbers, currency values,
// pointer constants, sets, arrays, variants and interfaces.  Each check is
// called directly on a conversion node prepared as the type check leaves
// it: operand type-checked, result type and conversion kind set.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symlookup.h"
#include "symbols/symdef_ptr.h"
#include "tests/support/internal_errors.h"

namespace {

// Exercises the check of one conversion kind at a time and examines the constant, tree or messages
// it produces. A null result means that the check leaves the node as it stands; any other result
// is a tree that the test owns beside the node, and both are freed. Where a check moves the
// operand into its result, the node's left side must be null afterwards, or the operand would be
// freed twice. Variant and GUID types are globals that must be set before the system unit is
// refreshed, since its helpers are declared with them.
enum tform { implicit_form, explicit_form, internal_form };

class NcnvKindsTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // Later tests rely on this choice: the count temporaries for dynamic arrays and the middle
    // step of conversions between enumerations and variants are expected to have this type.
    native_sint_def = longint_def;
    // The helpers take and return the types set above.
    system_unit->refresh();
  }
  // A conversion as its type check leaves it before the kind's check.
  ttypeconvnode* conversion(tnode* operand, tdef* target, tconverttype kind,
                            tform form = implicit_form) {
    // The form picks the creation call and with it the flags of the node. The checks read these
    // flags to decide about messages and about scaling.
    tnode* node = form == implicit_form
                      ? ttypeconvnode_impl->create(ctor_node_create{}, operand, target)
                  : form == explicit_form
                      ? ttypeconvnode_impl->create(ctor_node_create_explicit{}, operand, target)
                      : ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, target);
    auto* conv = static_cast<ttypeconvnode*>(node);
    // The operand is checked in place, through the node's own left side. The node itself is not
    // type-checked, since that would already run the check a test wants to call.
    run_type_check(conv->left);
    conv->resultdef = target;
    conv->convtype = kind;
    return conv;
  }
  static tnode* constructor(const std::vector<tnode*>& elements) {
    // Built backwards so that each node can be given its finished successor; an empty list still
    // yields one node without an element. The flag below is set on the head of the chain only.
    tnode* chain = nullptr;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
      chain = tarrayconstructornode_impl->create(ctor_node_create{}, *it, chain);
    if (chain == nullptr)
      chain = tarrayconstructornode_impl->create(ctor_node_create{}, nullptr, nullptr);
    // Typed as an array constructor, as where an array is expected.
    static_cast<tarrayconstructornode*>(chain)->arrayconstructornodeflags.include(
        acnf_allow_array_constructor);
    return chain;
  }
};

// ---------------------------------------------------------------------------
// Numbers and currency

TEST_F(NcnvKindsTest, OrdinalConstantsAreFoldedScaledAndFitted) {
  // Makes a currency constant from its stored number, which is 10000 times the amount: 25000
  // stands for 2.5. The mark tells the checks that the scale is already in the value.
  auto currency_value = [&](int64_t v) {
    tnode* c = constant(v, s64currency_def);
    c->flags.include(nf_is_currency);
    return c;
  };
  tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  // An enumeration without values: every value is out of its range.
  tdef* colour = keep(cenumdef->create(ctor_def_create{}));
  struct tcase {
    const char* name;
    std::function<tnode*()> operand;
    tdef* target;
    tform form;
    // This flag goes on the conversion, where it asks for scaling. A mark on the operand is
    // separate and says that the operand is scaled already.
    bool node_is_currency;
    bool range_check;
    int64_t expected;
    bool expected_currency;
    std::vector<int32_t> messages;
  };
  const std::vector<tcase> cases = {
      {"integer to currency asked to scale", [&] { return constant(5, longint_def); },
       s64currency_def, implicit_form, true, false, 50000, true, {}},
      {"internal integer to currency", [&] { return constant(5, longint_def); }, s64currency_def,
       internal_form, true, false, 5, false, {}},
      {"scaled currency to currency stays", [&] { return currency_value(50000); }, s64currency_def,
       implicit_form, true, false, 50000, true, {}},
      {"currency to an integer truncates", [&] { return currency_value(25000); }, longint_def,
       implicit_form, false, false, 2, false, {}},
      {"negative currency truncates towards 0", [&] { return currency_value(-25000); },
       longint_def, explicit_form, false, false, -2, false, {}},
      {"internal currency to an integer keeps the scale", [&] { return currency_value(25000); },
       longint_def, internal_form, false, false, 25000, false, {}},
      {"out of range, implicit", [&] { return constant(300, longint_def); }, byte_def,
       implicit_form, false, false, 44, false, {4110}},
      {"out of range, range checks on", [&] { return constant(300, longint_def); }, byte_def,
       implicit_form, false, true, 44, false, {4109}},
      {"out of range, explicit", [&] { return constant(300, longint_def); }, byte_def,
       explicit_form, false, false, 44, false, {4110}},
      {"out of an enumeration's range, implicit", [&] { return constant(5, longint_def); },
       colour, implicit_form, false, false, 5, false, {4109}},
      {"out of an enumeration's range, explicit", [&] { return constant(5, longint_def); },
       colour, explicit_form, false, false, 5, false, {4110}},
      {"out of range, internal", [&] { return constant(300, longint_def); }, byte_def,
       internal_form, false, true, 44, false, {}},
      {"negative to unsigned, explicit", [&] { return constant(-1, longint_def); }, word_def,
       explicit_form, false, false, 65535, false, {}},
      {"in range", [&] { return constant(-7, longint_def); }, smallint_def, implicit_form, false,
       true, -7, false, {}},
  };
  // Traced values: 5 times 10000 gives 50000; 25000 divided by 10000 is 2.5 and is cut to 2, and
  // -25000 gives -2. For a byte 300 becomes 300 - 256 = 44, and -1 as a word becomes 65535.
  // Internal conversions neither scale nor report, but they still fit the value to the target.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    ttypeconvnode* node = conversion(c.operand(), c.target, tc_int_2_int, c.form);
    if (c.node_is_currency) node->flags.include(nf_is_currency);
    // With range checks on, or for an implicit conversion to the enumeration, the out-of-range
    // message is 4109; in the other reported cases it is 4110. The value is fitted all the same.
    if (c.range_check) node->localswitches.include(cs_check_range);
    // The constant returned is a node of its own, so the test holds it separately and still
    // deletes the conversion.
    std::unique_ptr<tnode> result(node->check_int_2_int());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(constant_value(result.get()), c.expected);
    EXPECT_EQ(result->flags.contains(nf_is_currency), c.expected_currency);
    EXPECT_EQ(static_cast<tordconstnode*>(result.get())->typedef_, c.target);
    EXPECT_EQ(message_numbers(), c.messages);
    delete node;
  }

  // An absolute variable's retyping fits without a message.
  clear_messages();
  // 300 is fitted to 44 as in the table, but the absolute flag keeps this implicit conversion
  // quiet.
  ttypeconvnode* absolute = conversion(constant(300, longint_def), byte_def, tc_int_2_int);
  absolute->flags.include(nf_absolute);
  std::unique_ptr<tnode> fitted(absolute->check_int_2_int());
  EXPECT_EQ(constant_value(fitted.get()), 44);
  EXPECT_TRUE(shown_messages.empty());
  delete absolute;

  // A pointer target takes the low 32 bits.
  ttypeconvnode* to_pointer =
      conversion(constant(0x100000007LL, int64_def), pointer, tc_int_2_int, explicit_form);
  std::unique_ptr<tnode> address(to_pointer->check_int_2_int());
  ASSERT_EQ(address->nodetype, pointerconstn);
  EXPECT_EQ(static_cast<tpointerconstnode*>(address.get())->value, 7u);
  delete to_pointer;
}

TEST_F(NcnvKindsTest, PointerConstantsToOrdinalsAndPointers) {
  tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  // Each call makes a new pointer constant with address 7, since every conversion owns its
  // operand.
  auto address = [&] { return tpointerconstnode_impl->create(ctor_node_create{}, 7, void_pointer); };

  ttypeconvnode* retyped = conversion(address(), pointer, tc_int_2_int, explicit_form);
  std::unique_ptr<tnode> same(retyped->check_int_2_int());
  ASSERT_EQ(same->nodetype, pointerconstn);
  // The returned constant may not have been type-checked yet. In that case its type is found only
  // in the type it was created with.
  EXPECT_EQ(same->resultdef == nullptr ? static_cast<tpointerconstnode*>(same.get())->typedef_
                                       : same->resultdef,
            pointer);
  delete retyped;

  ttypeconvnode* to_currency = conversion(address(), s64currency_def, tc_int_2_int, explicit_form);
  to_currency->flags.include(nf_is_currency);
  std::unique_ptr<tnode> scaled(to_currency->check_int_2_int());
  // The address is scaled like a number, 7 times 10000. The result carries no currency mark,
  // unlike the scaled integer constants in the test above.
  EXPECT_EQ(constant_value(scaled.get()), 70000);
  EXPECT_FALSE(scaled->flags.contains(nf_is_currency));
  delete to_currency;

  ttypeconvnode* to_integer = conversion(address(), ulong_def, tc_int_2_int, explicit_form);
  std::unique_ptr<tnode> plain(to_integer->check_int_2_int());
  EXPECT_EQ(constant_value(plain.get()), 7);
  delete to_integer;
}

TEST_F(NcnvKindsTest, CurrencyScaleOfNonConstantOperands) {
  // Asked to scale: the product of an internal copy and 10000.
  ttypeconvnode* scale = conversion(var(longint_def), s64currency_def, tc_int_2_int);
  scale->flags.include(nf_is_currency);
  std::unique_ptr<tnode> product(scale->check_int_2_int());
  ASSERT_EQ(product->nodetype, muln);
  EXPECT_TRUE(product->flags.contains(nf_is_currency));
  tnode* copy = left_of(product.get());
  ASSERT_EQ(copy->nodetype, typeconvn);
  // Being internal and unmarked, the copy converts the number without scaling. If it asked for
  // scaling too, the value would be multiplied by 10000 twice.
  EXPECT_TRUE(copy->flags.contains(nf_internal));
  EXPECT_FALSE(copy->flags.contains(nf_is_currency));
  EXPECT_EQ(constant_value(right_of(product.get())), 10000);
  // The factor is marked as well, so it counts as an already scaled value and stays 10000.
  EXPECT_EQ(right_of(product.get())->flags.contains(nf_is_currency), true);
  delete scale;

  // A scaled operand read as a number: the quotient of a copy and 10000.
  tnode* operand = var(s64currency_def);
  operand->flags.include(nf_is_currency);
  ttypeconvnode* unscale = conversion(operand, int64_def, tc_int_2_int);
  std::unique_ptr<tnode> quotient(unscale->check_int_2_int());
  // An integer target gets an integer division, which drops the fraction just as the constant case
  // turns 25000 into 2.
  ASSERT_EQ(quotient->nodetype, divn);
  tnode* divided = left_of(quotient.get());
  EXPECT_TRUE(divided->flags.contains(nf_internal));
  // The dividend is still the scaled number, so it keeps the mark. As an internal conversion it is
  // not divided a second time.
  EXPECT_TRUE(divided->flags.contains(nf_is_currency));
  EXPECT_EQ(constant_value(right_of(quotient.get())), 10000);
  delete unscale;

  // Internal conversions and plain ones are left to the first pass.
  tnode* scaled_operand = var(s64currency_def);
  scaled_operand->flags.include(nf_is_currency);
  ttypeconvnode* internal = conversion(scaled_operand, int64_def, tc_int_2_int, internal_form);
  EXPECT_EQ(internal->check_int_2_int(), nullptr);
  delete internal;
  ttypeconvnode* plain = conversion(var(smallint_def), longint_def, tc_int_2_int);
  EXPECT_EQ(plain->check_int_2_int(), nullptr);
  delete plain;
}

TEST_F(NcnvKindsTest, OrdinalsToReals) {
  // The stored 25000 is divided by 10000 and gives 2.5. The real constant loses the mark because
  // it now holds the amount itself.
  tnode* scaled = constant(25000, s64currency_def);
  scaled->flags.include(nf_is_currency);
  ttypeconvnode* node = conversion(scaled, s64real_def, tc_int_2_real);
  std::unique_ptr<tnode> real(node->check_int_2_real());
  ASSERT_EQ(real->nodetype, realconstn);
  EXPECT_DOUBLE_EQ(static_cast<trealconstnode*>(real.get())->value, 2.5);
  EXPECT_FALSE(real->flags.contains(nf_is_currency));
  delete node;

  ttypeconvnode* plain = conversion(constant(3, longint_def), s64real_def, tc_int_2_real);
  std::unique_ptr<tnode> three(plain->check_int_2_real());
  EXPECT_DOUBLE_EQ(static_cast<trealconstnode*>(three.get())->value, 3.0);
  delete plain;

  tnode* variable = var(s64currency_def);
  variable->flags.include(nf_is_currency);
  ttypeconvnode* divide = conversion(variable, s64real_def, tc_int_2_real);
  std::unique_ptr<tnode> quotient(divide->check_int_2_real());
  // For a real target the division is a real one by 10000.0, so the fraction survives, whereas the
  // integer target above uses divn.
  ASSERT_EQ(quotient->nodetype, slashn);
  EXPECT_EQ(left_of(quotient.get())->nodetype, typeconvn);
  EXPECT_TRUE(left_of(quotient.get())->flags.contains(nf_is_currency));
  ASSERT_EQ(right_of(quotient.get())->nodetype, realconstn);
  EXPECT_DOUBLE_EQ(static_cast<trealconstnode*>(right_of(quotient.get()))->value, 10000.0);
  delete divide;

  ttypeconvnode* ordinary = conversion(var(longint_def), s64real_def, tc_int_2_real);
  // An ordinary integer variable needs no change to the tree, so the check returns null.
  EXPECT_EQ(ordinary->check_int_2_real(), nullptr);
  delete ordinary;
}

TEST_F(NcnvKindsTest, FloatToCompWarns) {
  tdef* comp = keep(cfloatdef->create(ctor_def_create{}, s64comp, false));
  struct tcase {
    const char* name;
    tdef* source;
    tdef* target;
    tform form;
    std::vector<int32_t> messages;
  } cases[] = {
      {"double to comp", s64real_def, comp, implicit_form, {4014}},
      {"explicit", s64real_def, comp, explicit_form, {}},
      {"internal", s64real_def, comp, internal_form, {}},
      {"comp to comp", comp, comp, implicit_form, {}},
      {"single to double", s32real_def, s64real_def, implicit_form, {}},
  };
  // The message appears only if the target is comp, the source is another float type and the
  // conversion is implicit. Changing any one of these silences it.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    ttypeconvnode* node = conversion(var(c.source), c.target, tc_real_2_real, c.form);
    // This check never replaces the node in these cases, so its whole visible effect is the
    // message.
    EXPECT_EQ(node->check_real_2_real(), nullptr);
    EXPECT_EQ(message_numbers(), c.messages);
    delete node;
  }
}

TEST_F(NcnvKindsTest, RealsToCurrency) {
  struct tcase {
    double value;
    // The mark says that the real value is scaled already, so it is only rounded and not
    // multiplied.
    bool marked;
    int64_t expected;
  } cases[] = {{1.5, false, 15000}, {-0.00005, false, 0}, {2.5, true, 2}, {3.5, true, 4}};
  // Traced values: 1.5 times 10000 is 15000, and -0.00005 times 10000 is -0.5, which rounds to 0.
  // The marked 2.5 gives 2 and 3.5 gives 4, so halves go to the even neighbour.
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value));
    tnode* operand = trealconstnode_impl->create(ctor_node_create{}, c.value, s64real_def);
    if (c.marked) operand->flags.include(nf_is_currency);
    ttypeconvnode* node = conversion(operand, s64currency_def, tc_real_2_currency);
    std::unique_ptr<tnode> result(node->check_real_2_currency());
    EXPECT_EQ(constant_value(result.get()), c.expected);
    EXPECT_TRUE(result->flags.contains(nf_is_currency));
    delete node;
  }

  // A variable: rounded after scaling, then retyped internally.
  ttypeconvnode* node = conversion(var(s64real_def), s64currency_def, tc_real_2_currency);
  std::unique_ptr<tnode> result(node->check_real_2_currency());
  // The variable has moved into the new tree. The node must let go of it, because both are
  // deleted.
  EXPECT_EQ(node->left, nullptr);
  ASSERT_EQ(result->nodetype, typeconvn);
  EXPECT_TRUE(result->flags.contains(nf_internal));
  EXPECT_TRUE(result->flags.contains(nf_is_currency));
  EXPECT_EQ(static_cast<ttypeconvnode*>(result.get())->totypedef, s64currency_def);
  // From the outside in, the tree is an internal conversion to currency, a rounding call, a
  // product and the variable. Rounding has to come after the multiplication, or the four decimals
  // would be lost.
  tnode* rounded = left_of(result.get());
  ASSERT_EQ(rounded->nodetype, inlinen);
  EXPECT_EQ(static_cast<tinlinenode*>(rounded)->inlinenumber, in_round_real);
  EXPECT_TRUE(rounded->flags.contains(nf_is_currency));
  tnode* product = left_of(rounded);
  ASSERT_EQ(product->nodetype, muln);
  EXPECT_TRUE(product->flags.contains(nf_is_currency));
  EXPECT_EQ(left_of(product)->nodetype, loadn);
  delete node;

  // An operand already scaled is only rounded.
  tnode* scaled = var(s64real_def);
  scaled->flags.include(nf_is_currency);
  ttypeconvnode* already = conversion(scaled, s64currency_def, tc_real_2_currency);
  std::unique_ptr<tnode> only_rounded(already->check_real_2_currency());
  // The variable sits directly below the rounding call. There is no product in between, as the
  // operand's mark shows that it is already scaled.
  EXPECT_EQ(left_of(left_of(only_rounded.get()))->nodetype, loadn);
  delete already;

  // The target must be a currency type. With int64 the check raises an internal error, and the
  // node still belongs to the test.
  ttypeconvnode* wrong = conversion(var(s64real_def), int64_def, tc_real_2_currency);
  expect_internal_error(ie_real_to_currency_target, [&] { wrong->check_real_2_currency(); });
  delete wrong;
}

// ---------------------------------------------------------------------------
// Ordinal constants to pointers

TEST_F(NcnvKindsTest, OrdinalConstantsToPointers) {
  tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  struct tcase {
    const char* name;
    int64_t value;
    tform form;
    uint32_t expected;
    std::vector<int32_t> messages;
  } cases[] = {
      {"0 implicitly", 0, implicit_form, 0, {4090}},
      {"0 explicitly", 0, explicit_form, 0, {}},
      {"1 implicitly", 1, implicit_form, 1, {4001}},
      {"1 explicitly", 1, explicit_form, 1, {}},
      {"beyond 32 bits", 0x100000000LL, explicit_form, 0, {3035}},
      {"the highest unsigned value", 4294967295LL, explicit_form, 0xFFFFFFFFu, {}},
      {"the lowest signed value", -2147483648LL, explicit_form, 0x80000000u, {}},
      {"below the signed range", -2147483649LL, explicit_form, 0x7FFFFFFFu, {3035}},
  };
  // Values from -2147483648 to 4294967295 fit into 32 bits as signed or unsigned numbers and pass
  // without message 3035. Outside that range the low 32 bits are kept: 0x100000000 gives 0 and
  // -2147483649 gives 0x7FFFFFFF.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    // The constant is int64 in every case, so that values beyond 32 bits reach the check uncut.
    // Implicit conversions report 4090 for 0 and 4001 for 1, while the explicit ones are silent.
    ttypeconvnode* node = conversion(constant(c.value, int64_def), pointer, tc_cord_2_pointer, c.form);
    std::unique_ptr<tnode> result(node->check_cord_2_pointer());
    ASSERT_EQ(result->nodetype, pointerconstn);
    EXPECT_EQ(static_cast<tpointerconstnode*>(result.get())->value, c.expected);
    EXPECT_EQ(static_cast<tpointerconstnode*>(result.get())->typedef_, pointer);
    EXPECT_EQ(message_numbers(), c.messages);
    delete node;
  }
  // The check expects a constant operand. A variable here is an internal error and not a message
  // to the user.
  ttypeconvnode* not_constant = conversion(var(longint_def), pointer, tc_cord_2_pointer);
  expect_internal_error(ie_cord_to_pointer_operand, [&] { not_constant->check_cord_2_pointer(); });
  delete not_constant;
}

// ---------------------------------------------------------------------------
// Sets

TEST_F(NcnvKindsTest, ArrayConstructorsToSets) {
  tsetdef* bytes = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  // The empty constructor becomes the empty set of the target.
  ttypeconvnode* empty = conversion(constructor({}), bytes, tc_arrayconstructor_2_set);
  std::unique_ptr<tnode> none(empty->check_arrayconstructor_2_set());
  ASSERT_EQ(none->nodetype, setconstn);
  // With no elements there is no element type to reconcile, so the set constant takes the target
  // type directly and needs no conversion around it.
  EXPECT_EQ(none->resultdef, bytes);
  EXPECT_EQ(empty->left, nullptr);
  delete empty;

  // Elements: a set value of its own type, converted on to the target by
  // the constructor of the node's form.
  for (tform form : {implicit_form, explicit_form, internal_form}) {
    SCOPED_TRACE(static_cast<int>(form));
    ttypeconvnode* node = conversion(
        constructor({constant(1, byte_def), constant(3, byte_def)}), bytes, tc_arrayconstructor_2_set, form);
    std::unique_ptr<tnode> result(node->check_arrayconstructor_2_set());
    // The set value has a type of its own, so it is converted on.
    ASSERT_EQ(result->nodetype, typeconvn);
    EXPECT_EQ(static_cast<ttypeconvnode*>(result.get())->totypedef, bytes);
    // The explicit and the internal form both lead to an explicit conversion. The internal flag is
    // not handed on, so the two results look alike here.
    EXPECT_EQ(result->flags.contains(nf_explicit), form != implicit_form);
    EXPECT_FALSE(result->flags.contains(nf_internal));
    ASSERT_EQ(left_of(result.get())->nodetype, setconstn);
    EXPECT_EQ(node->left, nullptr);
    delete node;
  }

  // The operand must be an array constructor. An integer variable raises the internal error.
  ttypeconvnode* wrong = conversion(var(longint_def), bytes, tc_arrayconstructor_2_set);
  expect_internal_error(ie_arrayconstructor_to_set_operand,
                        [&] { wrong->check_arrayconstructor_2_set(); });
  delete wrong;
}

TEST_F(NcnvKindsTest, SetConstantsAreRetypedAndRangeChecked) {
  tsetdef* wide = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  tsetdef* narrow = keep(csetdef->create(ctor_def_create{}, byte_def, 1, 10, false));
  tsetdef* small = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 7, false));
  // Makes a constant of type `wide` with every value from low to high, both included. If low is
  // above high, as in 1 and 0, the loop does not run and the set is empty.
  auto set_of = [&](int32_t low, int32_t high) {
    tconstsetbytes bits{};
    for (int32_t v = low; v <= high; ++v) bits[v / 8] |= static_cast<uint8_t>(1u << (v % 8));
    return tsetconstnode_impl->create(ctor_node_create{}, &bits, wide);
  };
  struct tcase {
    const char* name;
    int32_t low, high;
    tsetdef* target;
    bool range_check;
    std::vector<int32_t> messages;
  } cases[] = {
      {"too high, checked", 1, 20, narrow, true, {3035}},
      {"too high, unchecked", 1, 20, narrow, false, {}},
      {"too low, checked", 0, 5, narrow, true, {3035}},
      {"inside, checked", 2, 9, narrow, true, {}},
      {"empty, checked", 1, 0, narrow, true, {}},
      {"small into wide", 0, 7, wide, true, {}},
      {"wide into small", 0, 7, small, true, {}},
  };
  // The target `narrow` allows 1 to 10. The set 1..20 breaks the upper bound and 0..5 the lower
  // one, while 2..9 fits. An empty set has no value that could be out of range, so it passes even
  // with checks on.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tsavedglobal<tsettings> saved{active_settings};
    // Both branches set the switch outright, so no case depends on how the fixture left it. It is
    // set before the node is created, and in the active settings rather than on the node.
    if (c.range_check)
      active_settings.local_switch_set.include(cs_check_range);
    else
      active_settings.local_switch_set.exclude(cs_check_range);
    clear_messages();
    ttypeconvnode* node = conversion(set_of(c.low, c.high), c.target, tc_set_to_set);
    std::unique_ptr<tnode> result(node->check_set_to_set());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->nodetype, setconstn);
    EXPECT_EQ(result->resultdef, c.target);
    // The declared type and the result type must change together, otherwise a later type check
    // could bring the old set type back.
    EXPECT_EQ(static_cast<tsetconstnode*>(result.get())->typedef_, c.target);
    EXPECT_EQ(message_numbers(), c.messages);
    EXPECT_EQ(node->left, nullptr);
    delete node;
  }
  // A set of 0..7 held in a variable is left to the first pass.
  ttypeconvnode* variable = conversion(var(small), wide, tc_set_to_set);
  EXPECT_EQ(variable->check_set_to_set(), nullptr);
  delete variable;
}

// ---------------------------------------------------------------------------
// Arrays

TEST_F(NcnvKindsTest, DynamicArraysPassedAsOpenArrays) {
  tarraydef* dynamic = dynamic_array(longint_def);
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  // The open array is created without an element type and gets it here. It has to match the
  // element type of the dynamic array.
  open->assign_element_type(longint_def);
  struct tcase {
    const char* name;
    std::function<tnode*()> operand;
    std::vector<int32_t> messages;
  } cases[] = {
      {"a variable", [&] { return var(dynamic); }, {}},
      {"nil", [&] { return tnilnode_impl->create(ctor_node_create{}); }, {4028}},
      {"a retyped pointer constant",
       [&] {
         return ttypeconvnode_impl->create(
             ctor_node_create_internal{},
             tpointerconstnode_impl->create(ctor_node_create{}, 0, void_pointer), void_pointer);
       },
       {4028}},
  };
  // The nil constant and the pointer constant of value 0 are both reported with 4028, and yet both
  // still give a complete dereference. The message does not stop the conversion.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    ttypeconvnode* node = conversion(c.operand(), open, tc_dynarray_2_openarray);
    std::unique_ptr<tnode> result(node->check_dynarray_2_openarray());
    EXPECT_EQ(message_numbers(), c.messages);
    ASSERT_EQ(result->nodetype, derefn);
    // A dynamic array without elements is a nil pointer, so this dereference must not be subject
    // to the pointer check.
    EXPECT_TRUE(static_cast<tderefnode*>(result.get())->derefnodeflags.contains(drnf_no_checkpointer));
    tnode* pointer = left_of(result.get());
    // The pointer type comes from get_shared, which allows a comparison by address: asking again
    // for the same open array has to give the same definition.
    EXPECT_EQ(pointer->resultdef, tpointerdef::get_shared(open));
    if (pointer->nodetype == typeconvn) {
      EXPECT_TRUE(pointer->flags.contains(nf_internal));
      EXPECT_EQ(static_cast<ttypeconvnode*>(pointer)->totypedef, tpointerdef::get_shared(open));
    } else {
      // A nil or pointer constant folds into a constant of the pointer type.
      EXPECT_TRUE(pointer->nodetype == niln || pointer->nodetype == pointerconstn);
    }
    // The operand now lives below the dereference, so the node must have given it up.
    EXPECT_EQ(node->left, nullptr);
    delete node;
  }
}

TEST_F(NcnvKindsTest, StaticArrayToDynamicArray) {
  tarraydef* dynamic = dynamic_array(longint_def);
  // The bounds 0 and 9 include both ends, so the expected length is 10.
  tarraydef* ten = static_array(0, 9, longint_def);
  tnode* source = var(ten, 4);
  ttypeconvnode* node = conversion(source, dynamic, tc_array_2_dynarray);
  std::unique_ptr<tnode> block(node->check_array_2_dynarray());
  std::vector<tnode*> parts = statements(block.get());
  // The order matters: both temporaries exist first, the count is set, the length call allocates
  // the storage, and only then is the array copied. The closing reference makes the array
  // temporary the value of the block.
  EXPECT_EQ(kinds(parts),
            "tempcreaten tempcreaten assignn calln tempdeleten assignn tempdeleten temprefn ");
  ASSERT_EQ(parts.size(), 8u);
  auto* array = static_cast<ttempcreatenode*>(parts[0]);
  auto* count = static_cast<ttempcreatenode*>(parts[1]);
  EXPECT_EQ(array->tempinfo->temptypedef, dynamic);
  EXPECT_EQ(count->tempinfo->temptypedef, native_sint_def);
  // The length is passed by address, so it has to be stored in a temporary before the call.
  EXPECT_EQ(constant_value(right_of(parts[2])), 10);
  auto* call = static_cast<tcallnode*>(parts[3]);
  EXPECT_EQ(call->routine_name(), "zek_dynarray_setlength");
  ASSERT_EQ(call->parameter_count(), 4);
  EXPECT_EQ(call->parameter_value(1)->nodetype, addrn);
  EXPECT_EQ(constant_value(call->parameter_value(2)), 1);
  EXPECT_EQ(call->parameter_value(3)->nodetype, addrn);
  // The count is finished after the call and is deleted outright. The array temporary is released
  // to normal instead, because the reference at the end of the block still reads it.
  EXPECT_FALSE(static_cast<ttempdeletenode*>(parts[4])->release_to_normal);
  // One assignment copies the whole array into the new storage.
  EXPECT_EQ(right_of(parts[5]), source);
  // The target is the new storage, dereferenced and retyped as the static array. Both sides then
  // have the same type and one assignment covers all ten elements.
  ASSERT_EQ(left_of(parts[5])->nodetype, typeconvn);
  EXPECT_EQ(static_cast<ttypeconvnode*>(left_of(parts[5]))->totypedef, ten);
  EXPECT_EQ(left_of(left_of(parts[5]))->nodetype, derefn);
  EXPECT_TRUE(static_cast<ttempdeletenode*>(parts[6])->release_to_normal);
  EXPECT_EQ(node->left, nullptr);
  delete node;
}

TEST_F(NcnvKindsTest, ArrayConstructorsToDynamicArrays) {
  tarraydef* dynamic = dynamic_array(longint_def);
  tsetdef* bytes = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  const tconstsetbytes none{};
  // An empty list can arrive as a constructor without elements or as an empty set constant. Both
  // must give nil, which is how a dynamic array without elements is represented.
  for (tnode* empty : {constructor({}), static_cast<tnode*>(tsetconstnode_impl->create(
                                            ctor_node_create{}, &none, bytes))}) {
    ttypeconvnode* node = conversion(empty, dynamic, tc_arrayconstructor_2_dynarray);
    std::unique_ptr<tnode> result(node->check_arrayconstructor_2_dynarray());
    EXPECT_EQ(result->nodetype, niln);
    delete node;
  }

  ttypeconvnode* node = conversion(
      constructor({constant(1, longint_def), constant(2, longint_def), constant(3, longint_def)}),
      dynamic, tc_arrayconstructor_2_dynarray);
  std::unique_ptr<tnode> block(node->check_arrayconstructor_2_dynarray());
  EXPECT_EQ(node->left, nullptr);
  std::vector<tnode*> parts = statements(block.get());
  // Compared with the static array above there is no assignment for the count. The element
  // assignments sit in a block of their own, after the length call, since they write into the
  // storage it allocates.
  EXPECT_EQ(kinds(parts), "tempcreaten tempcreaten calln tempdeleten blockn tempdeleten temprefn ");
  ASSERT_EQ(parts.size(), 7u);
  auto* count = static_cast<ttempcreatenode*>(parts[1]);
  // The number of elements is known when the block is built, so it is given as the start value of
  // the count temporary.
  ASSERT_NE(count->initial_value, nullptr);
  EXPECT_EQ(constant_value(count->initial_value), 3);
  auto* call = static_cast<tcallnode*>(parts[2]);
  EXPECT_EQ(call->routine_name(), "zek_dynarray_setlength");
  EXPECT_EQ(call->parameter_count(), 4);
  std::vector<tnode*> assignments = statements(parts[4]);
  ASSERT_EQ(assignments.size(), 3u);
  for (int64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(assignments[i]->nodetype, assignn);
    tnode* target = left_of(assignments[i]);
    ASSERT_EQ(target->nodetype, vecn);
    EXPECT_EQ(left_of(target)->nodetype, temprefn);
    // Dynamic arrays are indexed from 0. Element i therefore receives the constant i + 1, which
    // also shows that source order is kept.
    EXPECT_EQ(constant_value(right_of(target)), i);
    EXPECT_EQ(constant_value(right_of(assignments[i])), i + 1);
  }
  delete node;

  // The target has to be a dynamic array. With longint the check raises an internal error before
  // it could work out an element type.
  ttypeconvnode* not_array =
      conversion(constructor({constant(1, longint_def)}), longint_def, tc_arrayconstructor_2_dynarray);
  expect_internal_error(ie_arrayconstructor_to_dynarray_target,
                        [&] { not_array->check_arrayconstructor_2_dynarray(); });
  delete not_array;
}

TEST_F(NcnvKindsTest, ArrayConstructorsToStaticArraysStartAtTheLowBound) {
  // A low bound other than 0 is chosen on purpose: indexes counted from 0 would give 0 and 1 and
  // the test would notice.
  tarraydef* pair = static_array(5, 6, longint_def);
  ttypeconvnode* node = conversion(constructor({constant(10, longint_def), constant(20, longint_def)}),
                                   pair, tc_arrayconstructor_2_array);
  std::unique_ptr<tnode> block(node->check_arrayconstructor_2_array());
  std::vector<tnode*> parts = statements(block.get());
  // A static array has its storage from the start, so there is no count temporary and no length
  // call, only one assignment per element.
  EXPECT_EQ(kinds(parts), "tempcreaten assignn assignn tempdeleten temprefn ");
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(static_cast<ttempcreatenode*>(parts[0])->tempinfo->temptypedef, pair);
  // The first element goes to index 5 and the second to index 6, with the values 10 and 20.
  EXPECT_EQ(constant_value(right_of(left_of(parts[1]))), 5);
  EXPECT_EQ(constant_value(right_of(parts[1])), 10);
  EXPECT_EQ(constant_value(right_of(left_of(parts[2]))), 6);
  EXPECT_EQ(constant_value(right_of(parts[2])), 20);
  EXPECT_TRUE(static_cast<ttempdeletenode*>(parts[3])->release_to_normal);
  delete node;

  // Passing a single element as an open array needs no new tree at this stage, so the check
  // returns null.
  ttypeconvnode* elem = conversion(var(longint_def), pair, tc_elem_2_openarray);
  EXPECT_EQ(elem->check_elem_2_openarray(), nullptr);
  delete elem;
}

TEST_F(NcnvKindsTest, MalformedArrayConstructorsAreInternalErrors) {
  tarraydef* dynamic = dynamic_array(longint_def);
  tarraydef* pair = static_array(0, 1, longint_def);
  // The range node is used directly as the operand, in the place where a constructor node belongs.
  auto range = [&] {
    return tarrayconstructorrangenode_impl->create(ctor_node_create{}, constant(1, longint_def),
                                                   constant(2, longint_def));
  };
  // Only a lone head node may lack an element, which then means an empty list. Here the second
  // node lacks one after a proper first element, so the chain is broken.
  auto missing_element = [&] {
    return tarrayconstructornode_impl->create(ctor_node_create{}, constant(1, longint_def),
                                              tarrayconstructornode_impl->create(
                                                  ctor_node_create{}, nullptr, nullptr));
  };
  // The right side of a constructor node must be another constructor node or null. Here it is a
  // plain constant, so the walk along the chain cannot go on.
  auto bad_continuation = [&] {
    return tarrayconstructornode_impl->create(ctor_node_create{}, constant(1, longint_def),
                                              constant(2, longint_def));
  };
  struct tcase {
    const char* name;
    std::function<tnode*()> operand;
    tdef* target;
    tconverttype kind;
    // The same three faults have separate error numbers for dynamic and static targets, so a
    // failure tells which of the two checks raised it.
    int32_t error;
  } cases[] = {
      {"dynamic, range", range, dynamic, tc_arrayconstructor_2_dynarray, ie_dynarray_constructor_range},
      {"dynamic, missing element", missing_element, dynamic, tc_arrayconstructor_2_dynarray,
       ie_dynarray_constructor_no_element},
      {"dynamic, bad continuation", bad_continuation, dynamic, tc_arrayconstructor_2_dynarray,
       ie_dynarray_constructor_continuation},
      {"static, range", range, pair, tc_arrayconstructor_2_array, ie_array_constructor_range},
      {"static, missing element", missing_element, pair, tc_arrayconstructor_2_array,
       ie_array_constructor_no_element},
      {"static, bad continuation", bad_continuation, pair, tc_arrayconstructor_2_array,
       ie_array_constructor_continuation},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The operand is built as the malformed tree without a type check.
    auto* node = static_cast<ttypeconvnode*>(
        ttypeconvnode_impl->create(ctor_node_create{}, c.operand(), c.target));
    node->resultdef = c.target;
    node->convtype = c.kind;
    // The kind stored in the case decides which member function is called. It has to agree with
    // the kind set on the node above.
    expect_internal_error(c.error, [&] {
      if (c.kind == tc_arrayconstructor_2_dynarray)
        node->check_arrayconstructor_2_dynarray();
      else
        node->check_arrayconstructor_2_array();
    });
    // The node is deleted after the error as well, together with whatever of the malformed tree it
    // still owns.
    delete node;
  }
}

// ---------------------------------------------------------------------------
// Variants and interfaces

TEST_F(NcnvKindsTest, VariantConversionsBecomeHelperCallsOrRetypings) {
  variant_def = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  olevariant_def = keep(cvariantdef->create(ctor_def_create{}, vt_olevariant));
  // The helpers take and return the variant type set above.
  system_unit->refresh();
  tarraydef* dynamic = dynamic_array(longint_def);
  // Looked up only after the refresh, so that it is the definition the helpers use. The descendant
  // below has to share that very ancestor to be recognised.
  tdef* dispatch = lookup_system_type("IDISPATCH")->symbol_type();
  auto* derived = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IMine",
                                          static_cast<tobjectdef*>(dispatch), false));
  // This one descends from IUnknown only, so it must go through the general interface helper and
  // not the IDISPATCH one.
  auto* other = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IOther",
                                        static_cast<tobjectdef*>(iunknown_def), false));
  tdef* colour = keep(cenumdef->create(ctor_def_create{}));
  struct tcase {
    const char* name;
    tdef* source;
    tdef* target;
    tconverttype kind;
    // A pointer to the member function lets one loop drive all the checks, as they take no
    // arguments and return a tree.
    tnode* (ttypeconvnode::*check)();
    const char* helper;  // nil: a double internal conversion
    // This is usually the target, but not for "enumeration to OleVariant": the target is
    // olevariant_def and the result is expected to be variant_def.
    tdef* result_type;
  } cases[] = {
      {"variant to dynamic array", variant_def, dynamic, tc_variant_2_dynarray,
       &ttypeconvnode::check_variant_2_dynarray, "zek_variant_to_dynarray", dynamic},
      {"dynamic array to variant", dynamic, variant_def, tc_dynarray_2_variant,
       &ttypeconvnode::check_dynarray_2_variant, "zek_dynarray_to_variant", variant_def},
      {"variant to IDispatch", variant_def, dispatch, tc_variant_2_interface,
       &ttypeconvnode::check_variant_2_interface, "zek_variant_to_idispatch", dispatch},
      {"variant to a descendant of IDispatch", variant_def, derived, tc_variant_2_interface,
       &ttypeconvnode::check_variant_2_interface, "zek_variant_to_idispatch", derived},
      {"variant to another interface", variant_def, other, tc_variant_2_interface,
       &ttypeconvnode::check_variant_2_interface, "zek_variant_to_interface", other},
      {"descendant of IDispatch to variant", derived, variant_def, tc_interface_2_variant,
       &ttypeconvnode::check_interface_2_variant, "zek_idispatch_to_variant", variant_def},
      {"other interface to variant", other, olevariant_def, tc_interface_2_variant,
       &ttypeconvnode::check_interface_2_variant, "zek_interface_to_variant", olevariant_def},
      {"variant to enumeration", variant_def, colour, tc_variant_2_enum,
       &ttypeconvnode::check_variant_2_enum, nullptr, colour},
      {"enumeration to OleVariant", colour, olevariant_def, tc_enum_2_variant,
       &ttypeconvnode::check_enum_2_variant, nullptr, variant_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* operand = var(c.source);
    ttypeconvnode* node = conversion(operand, c.target, c.kind);
    std::unique_ptr<tnode> result((node->*c.check)());
    // Each of these checks takes over the operand, whether it builds a call or a pair of
    // conversions.
    EXPECT_EQ(node->left, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->resultdef, c.result_type);
    if (c.helper != nullptr) {
      ASSERT_EQ(result->nodetype, calln);
      auto* call = static_cast<tcallnode*>(result.get());
      EXPECT_EQ(call->routine_name(), c.helper);
      tnode* first = call->parameter_value(0);
      // The helper takes a dynamic array as an untyped pointer, so the argument is wrapped in an
      // explicit conversion. That wrapper is taken off before the operand is compared below.
      if (c.kind == tc_dynarray_2_variant) {
        ASSERT_EQ(first->nodetype, typeconvn);
        EXPECT_EQ(static_cast<ttypeconvnode*>(first)->totypedef, void_pointer);
        EXPECT_TRUE(first->flags.contains(nf_explicit));
        EXPECT_FALSE(first->flags.contains(nf_internal));
        first = left_of(first);
      }
      if (c.kind == tc_interface_2_variant) {
        // The interface is passed as the helper's IDispatch or IUnknown.
        ASSERT_EQ(first->nodetype, typeconvn);
        // The expected type is read from the helper that was really chosen. The same line
        // therefore holds for the IDISPATCH helper and for the general one.
        EXPECT_EQ(first->resultdef,
                  call->called_procdef->para_list->item_at(0)->var_type);
        first = left_of(first);
      }
      EXPECT_EQ(first, operand);
      // Dynamic arrays need a second argument that describes their type, in both directions. The
      // interface helpers take the value alone.
      const bool with_type_information = c.kind == tc_variant_2_dynarray || c.kind == tc_dynarray_2_variant;
      EXPECT_EQ(call->parameter_count(), with_type_information ? 2 : 1);
      if (with_type_information) {
        tnode* address = call->parameter_value(1);
        // The second argument is the address of the type information of the dynamic array,
        // whichever side of the conversion the array is on.
        ASSERT_EQ(address->nodetype, addrn);
        ASSERT_EQ(left_of(address)->nodetype, rttin);
        EXPECT_EQ(static_cast<trttinode*>(left_of(address))->rtti_def, dynamic);
      }
    } else {
      ASSERT_EQ(result->nodetype, typeconvn);
      EXPECT_TRUE(result->flags.contains(nf_internal));
      // An enumeration and a variant are joined through an integer: the operand is first converted
      // to native_sint_def, and the outer internal conversion then gives the final type.
      tnode* inner = left_of(result.get());
      ASSERT_EQ(inner->nodetype, typeconvn);
      EXPECT_EQ(static_cast<ttypeconvnode*>(inner)->totypedef, native_sint_def);
      EXPECT_EQ(left_of(inner), operand);
    }
    delete node;
  }
}

// A variant gives whichever interface of the object it holds: an interface
// type with a GUID other than IUnknown and IDispatch is asked of it by that
// GUID ("zek_intf_as" of the helper's IUnknown or IDispatch).
TEST_F(NcnvKindsTest, VariantToInterfaceWithGuidAsksForIt) {
  variant_def = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  // The GUID constant's type stands in for the system unit's TGUID.
  tsavedglobal<tdef*> saved_guid{tguid_def, static_array(0, 15, byte_def)};
  system_unit->refresh();
  tdef* dispatch = lookup_system_type("IDISPATCH")->symbol_type();
  // Both the GUID and the valid flag are set. The interfaces of the test above are given neither,
  // and there the helper's result is used without asking for a GUID.
  auto with_guid = [&](tdef* parent) {
    auto* def = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IWanted",
                                        static_cast<tobjectdef*>(parent), false));
    def->interface_guid = std::make_unique<tguid>();
    def->interface_guid->d1 = 0x2468ACE0;
    def->object_options.include(oo_has_valid_guid);
    return def;
  };
  struct tcase {
    const char* name;
    tdef* target;
    const char* helper;
    // The type the helper itself returns, before the wanted interface is asked of it.
    tdef* held;
  } cases[] = {
      {"descendant of IUnknown", with_guid(iunknown_def), "zek_variant_to_interface", iunknown_def},
      {"descendant of IDispatch", with_guid(dispatch), "zek_variant_to_idispatch", dispatch},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* operand = var(variant_def);
    ttypeconvnode* node = conversion(operand, c.target, tc_variant_2_interface);
    std::unique_ptr<tnode> result(node->check_variant_2_interface());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->resultdef, c.target);
    // Conversions may lie around the call to adjust its type. They are skipped, as only the call
    // and its arguments matter here.
    tnode* as_call = result.get();
    while (as_call->nodetype == typeconvn) as_call = left_of(as_call);
    ASSERT_EQ(as_call->nodetype, calln);
    auto* ask = static_cast<tcallnode*>(as_call);
    EXPECT_EQ(ask->routine_name(), "zek_intf_as");
    // The second argument must be the GUID of the wanted interface. Its first field is compared
    // with the number set in with_guid, which rules out the GUID of the ancestor.
    tnode* guid = ask->parameter_value(1);
    ASSERT_NE(guid, nullptr);
    ASSERT_EQ(guid->nodetype, guidconstn);
    EXPECT_EQ(static_cast<tguidconstnode*>(guid)->value.d1, 0x2468ACE0u);
    // The first argument is the interface taken from the variant. The calls are nested: the helper
    // runs on the variant first, and its result is then asked for the wanted interface.
    tnode* held = ask->parameter_value(0);
    ASSERT_NE(held, nullptr);
    while (held->nodetype == typeconvn) held = left_of(held);
    ASSERT_EQ(held->nodetype, calln);
    EXPECT_EQ(static_cast<tcallnode*>(held)->routine_name(), c.helper);
    EXPECT_EQ(held->resultdef, c.held);
    // The variant is handed to the inner helper without a copy, so the operand is freed with the
    // result and not with the node.
    EXPECT_EQ(static_cast<tcallnode*>(held)->parameter_value(0), operand);
    delete node;
  }
}

TEST_F(NcnvKindsTest, InterfaceNamesAndGuids) {
  // Both variants of the interface have a GUID and its text and differ only in the valid flag. Any
  // difference in the outcome therefore comes from the flag.
  auto interface = [&](bool valid) {
    auto* def = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IThing",
                                        static_cast<tobjectdef*>(iunknown_def), false));
    def->interface_guid = std::make_unique<tguid>();
    def->interface_guid->d1 = 0x12345678;
    def->interface_guid_text = std::make_unique<std::string>("{12345678-0000-0000-0000-000000000000}");
    if (valid)
      def->object_options.include(oo_has_valid_guid);
    else
      def->object_options.exclude(oo_has_valid_guid);
    return def;
  };
  for (bool valid : {true, false}) {
    SCOPED_TRACE(valid);
    tobjectdef* def = interface(valid);
    clear_messages();
    ttypeconvnode* to_string = conversion(var(def), shortstring_def, tc_intf_2_string);
    std::unique_ptr<tnode> text(to_string->check_intf_2_string());
    ASSERT_EQ(text->nodetype, stringconstn);
    // The text is delivered even if the GUID is not valid. The flag decides only whether message
    // 4135 is reported.
    EXPECT_EQ(static_cast<tstringconstnode*>(text.get())->value_as_string(), *def->interface_guid_text);
    EXPECT_EQ(message_numbers(), valid ? std::vector<int32_t>{} : std::vector<int32_t>{4135});
    delete to_string;

    clear_messages();
    ttypeconvnode* to_guid = conversion(var(def), void_pointer, tc_intf_2_guid);
    std::unique_ptr<tnode> guid(to_guid->check_intf_2_guid());
    ASSERT_EQ(guid->nodetype, guidconstn);
    // The same holds for the GUID constant: its value is passed on in both cases, and message 4083
    // is added for the invalid one.
    EXPECT_EQ(static_cast<tguidconstnode*>(guid.get())->value, *def->interface_guid);
    EXPECT_EQ(message_numbers(), valid ? std::vector<int32_t>{} : std::vector<int32_t>{4083});
    delete to_guid;
  }

  // The valid flag is set but the data behind it is removed. Both checks need the data itself, so
  // the flag alone must lead to an internal error in each.
  tobjectdef* bare = interface(true);
  bare->interface_guid.reset();
  bare->interface_guid_text.reset();
  ttypeconvnode* no_name = conversion(var(bare), shortstring_def, tc_intf_2_string);
  expect_internal_error(ie_interface_without_name, [&] { no_name->check_intf_2_string(); });
  delete no_name;
  ttypeconvnode* no_guid = conversion(var(bare), void_pointer, tc_intf_2_guid);
  expect_internal_error(ie_interface_without_guid, [&] { no_guid->check_intf_2_guid(); });
  delete no_guid;
}

}  // namespace
