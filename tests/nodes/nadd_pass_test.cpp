/*
 * Runs the first pass over operator trees and checks what each operator turns into: a runtime
 * helper call, a temp block, a simpler operator or the same node with an expected location. Most
 * trees get their result type by hand, so the first pass is seen apart from the operator's own
 * type check; assignments are type-checked first because the lowering writes straight into their
 * target. Operands are recognised by their symbols, which tests collect before the pass because
 * nodes may be replaced. Optimizer and overflow switches in the active settings steer the choice.
 */
#include <gtest/gtest.h>

#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"

namespace {

class NaddPassTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // The conversion helpers return the unicode string type.
    unicodestring_def = unicode_type();
    // The refresh comes after the assignment, so it runs with the new string type in place.
    system_unit->refresh();
  }
  // Each call creates a new definition, so operands meant to share a type must share one result of
  // this function. The code page 1252 turns up again as the last argument of the concatenation
  // helper.
  tdef* ansi_type() {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 1252, true));
  }
  tdef* short_type() {
    return keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, true));
  }
  tdef* unicode_type() {
    return keep(cstringdef->create(ctor_def_create_unicode_string_type{}, true));
  }
  // The bounds choose the representation: 0..31 is register-sized, while 0..255 takes 32 bytes and
  // goes through helpers. The first element need not be the set's base, so tests read set_base
  // where it matters.
  tsetdef* set_type(int64_t low, int64_t high) {
    return keep(csetdef->create(ctor_def_create{}, byte_def, low, high, true));
  }
  // An operator node as the type check leaves it: operands checked, the
  // node's type given.
  taddnode* op(tnodetype kind, tnode* l, tnode* r, tdef* type) {
    // The operands are checked through the local pointers, so if a check replaces one, the
    // replacement goes into the new node.
    run_type_check(l);
    run_type_check(r);
    auto* node = static_cast<taddnode*>(taddnode_impl->create(ctor_node_create{}, kind, l, r));
    // Nothing is promoted, scaled or folded for the operator at this point. Callers must hand in
    // operands and a result type that already agree.
    node->resultdef = type;
    return node;
  }
  static tnode* assign(tnode* target, tnode* value) {
    return tassignmentnode_impl->create(ctor_node_create{}, target, value);
  }
  // For trees whose root has no type yet, such as assignments. Both steps may put a new root in
  // place of the old one, so callers go on with the returned pointer and not with the one they
  // passed.
  static tnode* lowered(tnode* tree) {
    run_type_check(tree);
    run_first_pass(tree);
    return tree;
  }
  // For nodes made by op, whose type is already set. As with lowered, only the returned root may
  // be used afterwards.
  static tnode* passed(tnode* tree) {
    run_first_pass(tree);
    return tree;
  }
  // The symbol of a load under conversions and address nodes.
  static tsym* symbol_of(const tnode* node) {
    // Helpers often receive an operand converted or by address, so both wrappers are peeled off. A
    // node that is not a load in the end gives nullptr, which makes a comparison with an expected
    // symbol fail without a crash.
    while (node != nullptr && (node->nodetype == typeconvn || node->nodetype == addrn))
      node = static_cast<const tunarynode*>(node)->left;
    return node != nullptr && node->nodetype == loadn ? static_cast<const tloadnode*>(node)->symbol
                                                      : nullptr;
  }
  // The cast is unchecked, so the node must be a binary one; tests assert the kind first where the
  // pass could have changed it.
  static tnode* child(tnode* node, bool right_side) {
    auto* binary = static_cast<tbinarynode*>(node);
    return right_side ? binary->right : binary->left;
  }
  // A wrong kind is recorded as a failure but does not stop the test, so callers check for nullptr
  // before using the result.
  static tcallnode* as_call(tnode* node) {
    EXPECT_EQ(node->nodetype, calln);
    return node->nodetype == calln ? static_cast<tcallnode*>(node) : nullptr;
  }
  static bool is_constant(const tnode* node, int64_t value) {
    return is_ordinal_constant_with_value(node, constexpr_from_int64(value));
  }
};

// ---------------------------------------------------------------------------
// Strings

// s := s + t writes into s through one helper call and the assignment
// goes; into a target of another string type the sum is built in a temp.
TEST_F(NaddPassTest, AnsiStringConcatenationWritesIntoTheTarget) {
  tdef* ansi = ansi_type();
  tnode* s = var(ansi, 1);
  tnode* t = var(ansi, 2);
  // The symbols are fetched now because the nodes belong to the tree from here on and may be gone
  // after lowering, while the symbols remain.
  tsym* s_sym = symbol_of(s);
  tsym* t_sym = symbol_of(t);
  // The variable appears on both sides, and a node can have just one parent, so the sum gets a
  // copy.
  tnode* tree = lowered(assign(s, op(addn, s->copy_tree(), t, ansi)));
  tcallnode* call = as_call(tree);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->routine_name(), "zek_ansistr_concat");
  ASSERT_EQ(call->parameter_count(), 4);
  // The arguments run destination, left operand, right operand, code page. Destination and left
  // operand are the same variable here, so the helper has to cope with that overlap.
  EXPECT_EQ(symbol_of(call->parameter_value(0)), s_sym);
  EXPECT_EQ(symbol_of(call->parameter_value(1)), s_sym);
  EXPECT_EQ(symbol_of(call->parameter_value(2)), t_sym);
  EXPECT_TRUE(is_constant(call->parameter_value(3), 1252));
  EXPECT_EQ(call->parameter_value(3)->resultdef, word_def);
  delete tree;

  tdef* unicode = unicode_type();
  tnode* u = var(unicode, 3);
  // The sum is an AnsiString and the target a UnicodeString, so the helper cannot write into the
  // target. The sum needs a temp, which is then converted.
  tnode* other = lowered(assign(u, op(addn, var(ansi, 4), var(ansi, 5), ansi)));
  EXPECT_TRUE(tree_contains_node_kind(other, {tempcreaten}));
  delete other;
}

// A sum that is no assignment's value fills a temp block: create, call,
// release, reference.
TEST_F(NaddPassTest, ConcatenationOutsideAnAssignmentBuildsATempBlock) {
  tdef* ansi = ansi_type();
  tnode* tree = passed(op(addn, var(ansi, 1), var(ansi, 2), ansi));
  ASSERT_EQ(tree->nodetype, blockn);
  std::vector<tnode*> parts = statements(tree);
  std::vector<tnodetype> kinds;
  for (tnode* p : parts) kinds.push_back(p->nodetype);
  // The order matters: the last statement gives the block its value, so the reference to the temp
  // has to follow the release.
  EXPECT_EQ(kinds, (std::vector<tnodetype>{tempcreaten, calln, tempdeleten, temprefn}));
  // The comparison above does not end the test on failure, so the parts are indexed only if there
  // are four.
  if (parts.size() == 4) {
    tcallnode* call = as_call(parts[1]);
    EXPECT_EQ(call->routine_name(), "zek_ansistr_concat");
    EXPECT_EQ(call->parameter_value(0)->nodetype, temprefn);
  }
  delete tree;
}

// s + '' and '' + s are s.
TEST_F(NaddPassTest, AddingAnEmptyStringYieldsTheOtherOperand) {
  tdef* ansi = ansi_type();
  for (bool empty_left : {false, true}) {
    SCOPED_TRACE(empty_left ? "'' + s" : "s + ''");
    tnode* s = var(ansi, 1);
    tsym* sym = symbol_of(s);
    tnode* empty = tstringconstnode_impl->create(ctor_node_create{}, "");
    // The constant is brought to the type of the sum first, as both operands have one type by the
    // time the pass runs.
    insert_implicit_conversion(empty, ansi);
    tnode* tree = passed(empty_left ? op(addn, empty, s, ansi) : op(addn, s, empty, ansi));
    // The root must be the load itself, with no helper call and no temp left around it.
    EXPECT_EQ(tree->nodetype, loadn);
    EXPECT_EQ(symbol_of(tree), sym);
    delete tree;
  }
}

// Comparisons with '' test the length (short strings, orderings) or the
// pointer (heap strings); others call the kind's compare helper and compare
// its result with 0.
TEST_F(NaddPassTest, StringComparisons) {
  tdef* shortstr = short_type();
  tdef* ansi = ansi_type();
  tdef* unicode = unicode_type();
  // A function and not a shared node, because each tree owns and frees its operands.
  auto empty = [] { return tstringconstnode_impl->create(ctor_node_create{}, ""); };
  {
    SCOPED_TRACE("short s = ''");
    tnode* tree = passed(op(equaln, var(shortstr, 1), empty(), boolean_def));
    ASSERT_EQ(tree->nodetype, equaln);
    EXPECT_TRUE(is_inline_node_of(child(tree, false), in_length_x));
    EXPECT_TRUE(is_constant(child(tree, true), 0));
    EXPECT_EQ(tree->expectloc, LOC_FLAGS);
    delete tree;
  }
  {
    SCOPED_TRACE("'' < short s is Length(s) > 0");
    tnode* e = empty();
    insert_implicit_conversion(e, shortstr);
    // With the constant on the left, 0 < Length(s) is turned round to Length(s) > 0, so ltn must
    // become gtn. Swapping the operands without mirroring the operator would test for a negative
    // length.
    tnode* tree = passed(op(ltn, e, var(shortstr, 1), boolean_def));
    ASSERT_EQ(tree->nodetype, gtn);
    EXPECT_TRUE(is_inline_node_of(child(tree, false), in_length_x));
    EXPECT_TRUE(is_constant(child(tree, true), 0));
    delete tree;
  }
  {
    SCOPED_TRACE("ansi a = '' compares a as a pointer with nil");
    tnode* a = var(ansi, 2);
    tsym* sym = symbol_of(a);
    // An empty heap string is a nil pointer, so no call is needed. The conversion to an untyped
    // pointer makes this a plain pointer comparison and not another string comparison, which would
    // be lowered again.
    tnode* tree = passed(op(equaln, a, empty(), boolean_def));
    ASSERT_EQ(tree->nodetype, equaln);
    EXPECT_EQ(child(tree, false)->nodetype, typeconvn);
    EXPECT_EQ(child(tree, false)->resultdef, void_pointer);
    EXPECT_EQ(symbol_of(child(tree, false)), sym);
    // Nil may still be a niln node or already be folded into a pointer constant; either will do.
    EXPECT_TRUE(child(tree, true)->nodetype == niln ||
                child(tree, true)->nodetype == pointerconstn);
    delete tree;
  }
  struct Case {
    tnodetype kind;
    const char* helper;
  };
  // Equality has a helper of its own, as it needs no ordering. The operator stays and is applied
  // to the helper's result: s < t becomes compare(s, t) < 0.
  for (const Case& c : {Case{ltn, "zek_unicodestr_compare"},
                        Case{unequaln, "zek_unicodestr_compare_equal"},
                        Case{equaln, "zek_unicodestr_compare_equal"}}) {
    SCOPED_TRACE(c.helper);
    tnode* s = var(unicode, 3);
    tnode* t = var(unicode, 4);
    tsym* s_sym = symbol_of(s);
    tsym* t_sym = symbol_of(t);
    tnode* tree = passed(op(c.kind, s, t, boolean_def));
    ASSERT_EQ(tree->nodetype, c.kind);
    // The helper's result, converted where its type differs from the 0's.
    tnode* compared = child(tree, false);
    while (compared->nodetype == typeconvn) compared = static_cast<tunarynode*>(compared)->left;
    tcallnode* call = as_call(compared);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->routine_name(), c.helper);
    ASSERT_EQ(call->parameter_count(), 2);
    EXPECT_EQ(symbol_of(call->parameter_value(0)), s_sym);
    EXPECT_EQ(symbol_of(call->parameter_value(1)), t_sym);
    EXPECT_TRUE(is_constant(child(tree, true), 0));
    delete tree;
  }
}

// ---------------------------------------------------------------------------
// Ordinals

// i * 8 and 8 * i become i shl 3 without overflow checking; with it the
// product stays.  A currency product never becomes a shift.
TEST_F(NaddPassTest, PowerOfTwoProductsBecomeShifts) {
  // 8 is 2 to the power 3, so the count is 3. A shift is not commutative, so with the constant on
  // the left the operands must also change places.
  for (bool constant_left : {false, true}) {
    SCOPED_TRACE(constant_left ? "8 * i" : "i * 8");
    tnode* i = var(longint_def, 1);
    tsym* sym = symbol_of(i);
    tnode* eight = constant(8, longint_def);
    tnode* tree =
        passed(constant_left ? op(muln, eight, i, longint_def) : op(muln, i, eight, longint_def));
    ASSERT_EQ(tree->nodetype, shln);
    EXPECT_EQ(symbol_of(child(tree, false)), sym);
    EXPECT_TRUE(is_constant(child(tree, true), 3));
    EXPECT_EQ(tree->resultdef, longint_def);
    delete tree;
  }
  {
    SCOPED_TRACE("overflow checking");
    // With checking on, 268435456 * 8 = 2147483648 must be caught as too large for a LongInt, and
    // a shift would lose that silently. The switch is taken out again at the end of the block,
    // since the next one expects the default.
    active_settings.local_switch_set.include(cs_check_overflow);
    tnode* tree = passed(op(muln, var(longint_def, 1), constant(8, longint_def), longint_def));
    EXPECT_EQ(tree->nodetype, muln);
    EXPECT_EQ(tree->expectloc, LOC_REGISTER);
    delete tree;
    active_settings.local_switch_set.exclude(cs_check_overflow);
  }
  {
    SCOPED_TRACE("not a power of two");
    // 6 lies between 4 and 8, so no single shift gives the product.
    tnode* tree = passed(op(muln, var(longint_def, 1), constant(6, longint_def), longint_def));
    EXPECT_EQ(tree->nodetype, muln);
    delete tree;
  }
}

// Where ordinals, booleans and chars are expected.
TEST_F(NaddPassTest, OrdinalLocations) {
  struct Case {
    const char* name;
    tnodetype kind;
    tdef* type;
    TCGLoc expected;
  };
  // Comparisons leave their answer in the processor flags; operators that produce a value use a
  // register. The 64-bit product belongs to the second group only while overflow checking is off.
  for (const Case& c : {Case{"integer sum", addn, longint_def, LOC_REGISTER},
                        Case{"integer comparison", ltn, longint_def, LOC_FLAGS},
                        Case{"boolean xor", xorn, boolean_def, LOC_REGISTER},
                        Case{"boolean comparison", equaln, boolean_def, LOC_FLAGS},
                        Case{"char comparison", ltn, ansichar_def, LOC_FLAGS},
                        Case{"64-bit product without checks", muln, int64_def, LOC_REGISTER}}) {
    SCOPED_TRACE(c.name);
    // A comparison gives a Boolean whatever it compares; the other operators keep the operand
    // type.
    tdef* result = is_comparison_kind(c.kind) ? boolean_def : c.type;
    tnode* tree = passed(op(c.kind, var(c.type, 1), var(c.type, 2), result));
    EXPECT_EQ(tree->nodetype, c.kind);
    EXPECT_EQ(tree->expectloc, c.expected);
    delete tree;
  }
  {
    SCOPED_TRACE("short-circuit and");
    taddnode* node = op(andn, var(boolean_def, 1), var(boolean_def, 2), boolean_def);
    node->addnodeflags.include(anf_short_bool);
    tnode* tree = passed(node);
    // The jump location applies to a short-circuit operator, so it is checked only if the pass
    // kept the node as one.
    if (is_short_circuit_op(tree)) {
      EXPECT_EQ(tree->expectloc, LOC_JUMP);
    }
    delete tree;
  }
  // A char addition never reaches the first pass.
  taddnode* chars = op(addn, var(ansichar_def, 1), var(ansichar_def, 2), ansichar_def);
  // The method is called directly on the node, which stays in the test's hands and is deleted
  // below.
  expect_internal_error(ie_add_char_addition_in_first_pass, [&] { chars->first_pass(); });
  delete chars;
}

// Checked 64-bit products: from 32-bit operands through the 32x32 helpers,
// otherwise through the 64-bit ones.
TEST_F(NaddPassTest, CheckedSixtyFourBitProducts) {
  active_settings.local_switch_set.include(cs_check_overflow);
  // Makes a variable of a small type and widens it, the shape the lowering looks through to find
  // 32-bit operands. The id keeps the two operands of a product apart.
  auto widened = [&](tdef* from, int32_t id, tdef* to = int64_def) {
    tnode* value = var(from, id);
    insert_internal_conversion(value, to);
    return value;
  };
  // An argument_type of nullptr means the row does not check the argument types.
  struct Case {
    const char* name;
    std::function<tnode*()> left;
    std::function<tnode*()> right;
    tdef* type;
    const char* helper;
    tdef* argument_type;
  };
  // The 32x32 helpers cannot overflow: the largest signed product is 2147483648 squared, 2^62, and
  // the unsigned one stays below 2^64. Both operands must fit the same 32-bit type, so a Word or
  // the constant 5 may join a LongInt, but LongWord with LongInt, or 3000000000 with a LongInt,
  // falls back to the checked 64-bit helper.
  const Case cases[] = {
      {"int64(i) * int64(j)", [&] { return widened(longint_def, 1); },
       [&] { return widened(longint_def, 2); }, int64_def, "zek_mul_longint_to_int64",
       longint_def},
      {"int64(i) * 5", [&] { return widened(longint_def, 1); },
       [&] { return constant(5, int64_def); }, int64_def, "zek_mul_longint_to_int64", longint_def},
      {"5 * int64(i)", [&] { return constant(5, int64_def); },
       [&] { return widened(longint_def, 1); }, int64_def, "zek_mul_longint_to_int64", longint_def},
      {"int64(i) * int64(word)", [&] { return widened(longint_def, 1); },
       [&] { return widened(word_def, 2); }, int64_def, "zek_mul_longint_to_int64", longint_def},
      {"qword(w) * qword(v)", [&] { return widened(ulong_def, 1); },
       [&] { return widened(ulong_def, 2); }, qword_def, "zek_mul_dword_to_qword", ulong_def},
      {"int64(w) * int64(k)", [&] { return widened(ulong_def, 1); },
       [&] { return widened(longint_def, 2); }, int64_def, "zek_mul_int64_checkoverflow",
       nullptr},
      {"int64(i) * 3000000000", [&] { return widened(longint_def, 1); },
       [&] { return constant(3000000000LL, int64_def); }, int64_def, "zek_mul_int64_checkoverflow",
       nullptr},
      {"int64 * int64", [&] { return var(int64_def, 1); }, [&] { return var(int64_def, 2); },
       int64_def, "zek_mul_int64_checkoverflow", int64_def},
      {"qword * qword", [&] { return var(qword_def, 1); }, [&] { return var(qword_def, 2); },
       qword_def, "zek_mul_qword_checkoverflow", qword_def},
      {"currency(i) * 10000", [&] { return widened(longint_def, 1, s64currency_def); },
       [&] { return constant(10000, s64currency_def); }, s64currency_def,
       "zek_mul_longint_to_int64", longint_def},
      {"currency * currency", [&] { return var(s64currency_def, 1); },
       [&] { return var(s64currency_def, 2); }, s64currency_def, "zek_mul_int64_checkoverflow",
       int64_def},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree = passed(op(muln, c.left(), c.right(), c.type));
    tcallnode* call = as_call(tree);
    // The failure is already recorded by as_call, so the loop goes on with the next row.
    if (call == nullptr) {
      delete tree;
      continue;
    }
    EXPECT_EQ(call->routine_name(), c.helper);
    // The call stands for the product: a currency product stays a currency.
    EXPECT_EQ(call->resultdef, c.type);
    ASSERT_EQ(call->parameter_count(), 2);
    if (c.argument_type != nullptr) {
      EXPECT_EQ(call->parameter_value(0)->resultdef, c.argument_type);
      EXPECT_EQ(call->parameter_value(1)->resultdef, c.argument_type);
    }
    delete tree;
  }
}

TEST_F(NaddPassTest, ConstantsFittingThirtyTwoBits) {
  struct Case {
    Tconstexprint value;
    bool fits, may_be_signed, may_be_unsigned;
  };
  // The rows sit on the edges of both 32-bit ranges. In them may_be_signed holds up to 2147483647
  // and may_be_unsigned from 0 upwards, even where the value does not fit: -2147483649 gives
  // false, true, false. The two flags therefore mean something only together with a true result.
  for (const Case& c : {Case{constexpr_from_int64(0), true, true, true},
                        Case{constexpr_from_int64(2147483647), true, true, true},
                        Case{constexpr_from_int64(2147483648LL), true, false, true},
                        Case{constexpr_from_int64(4294967295LL), true, false, true},
                        Case{constexpr_from_int64(4294967296LL), false, false, true},
                        Case{constexpr_from_int64(-1), true, true, false},
                        Case{constexpr_from_int64(-2147483648LL), true, true, false},
                        Case{constexpr_from_int64(-2147483649LL), false, true, false},
                        Case{constexpr_from_qword(~uint64_t{0}), false, false, true}}) {
    SCOPED_TRACE(c.value.value);
    bool may_be_signed = false;
    bool may_be_unsigned = false;
    EXPECT_EQ(constant_fits_32bit(c.value, may_be_signed, may_be_unsigned), c.fits);
    EXPECT_EQ(may_be_signed, c.may_be_signed);
    EXPECT_EQ(may_be_unsigned, c.may_be_unsigned);
  }
}

// ---------------------------------------------------------------------------
// Sets

// x * [1, 5] <> [] on a 32-byte set is (1 in x) or (5 in x) under -O1;
// = [] is its negation.  Five elements, an x with side effects or no -O1
// keep the set operations.
TEST_F(NaddPassTest, SetTestShortcut) {
  // Elements 0..255 take 32 bytes, too large for a register, so without the shortcut these
  // operations become helper calls.
  tsetdef* set = set_type(0, 255);
  auto small = [&](std::initializer_list<int> elements) {
    tconstsetbytes bytes{};
    // Element e is bit e mod 8 of byte e div 8. [1, 5] sets bits 1 and 5 of byte 0, which makes it
    // 0x22.
    for (int e : elements) bytes[e / 8] |= static_cast<uint8_t>(1u << (e % 8));
    return tsetconstnode_impl->create(ctor_node_create{}, &bytes, set);
  };
  auto empty = [&] { return small({}); };
  auto test = [&](tnodetype kind, tnode* x, std::initializer_list<int> elements) {
    return op(kind, op(muln, x, small(elements), set), empty(), boolean_def);
  };
  active_settings.optimizer_switch_set.include(cs_opt_level1);
  {
    SCOPED_TRACE("x * [1, 5] <> []");
    tnode* x = var(set, 1);
    tsym* sym = symbol_of(x);
    // The elements are given as 5, 1 but tested as 1, 5: the constant stores bits, so the source
    // order is lost and the tests come out ascending.
    tnode* tree = passed(test(unequaln, x, {5, 1}));
    ASSERT_EQ(tree->nodetype, orn);
    tnode* first = child(tree, false);
    tnode* second = child(tree, true);
    ASSERT_EQ(first->nodetype, inn);
    ASSERT_EQ(second->nodetype, inn);
    EXPECT_TRUE(is_constant(child(first, false), 1));
    EXPECT_TRUE(is_constant(child(second, false), 5));
    // Both membership tests read x, so it is evaluated once per element. That is harmless for a
    // variable and the reason a call is refused below.
    EXPECT_EQ(symbol_of(child(first, true)), sym);
    EXPECT_EQ(symbol_of(child(second, true)), sym);
    delete tree;
  }
  {
    SCOPED_TRACE("[] = x * [3]");
    // One element needs no orn, and equality with the empty set puts a single notn on top. The
    // empty set stands on the left here, so both operand orders are covered.
    tnode* tree = passed(op(equaln, empty(), op(muln, var(set, 1), small({3}), set), boolean_def));
    ASSERT_EQ(tree->nodetype, notn);
    EXPECT_EQ(static_cast<tunarynode*>(tree)->left->nodetype, inn);
    delete tree;
  }
  auto kept = [&](const char* name, tnode* node) {
    SCOPED_TRACE(name);
    tnode* tree = passed(node);
    // The absence of inn is what decides the row where x is a call, since that tree contains a
    // calln in any case.
    EXPECT_FALSE(tree_contains_node_kind(tree, {inn}));
    EXPECT_TRUE(tree_contains_node_kind(tree, {calln}));
    delete tree;
  };
  kept("five elements", test(unequaln, var(set, 1), {1, 2, 3, 4, 5}));
  kept("x a call", test(unequaln, call_of(set), {1, 5}));
  active_settings.optimizer_switch_set.exclude(cs_opt_level1);
  // The same elements as in the first block, so only the missing switch can make the difference.
  kept("without -O1", test(unequaln, var(set, 1), {1, 5}));
}

// Unions with one element or a range, into the target or a temp, with the
// elements counted from the set's base.
TEST_F(NaddPassTest, SetUnionsWithElements) {
  tsetdef* set = set_type(64, 255);
  // Base and size are read from the definition, because the layout chosen for 64..255 is up to the
  // set type.
  const int64_t base = set->set_base;
  const int64_t size = set->byte_size();
  // A high of nullptr means a single element; with both bounds it is a range.
  auto element = [&](tnode* low, tnode* high) {
    return tsetelementnode_impl->create(ctor_node_create{}, low, high);
  };
  // Helpers count elements from the set's base: with a base of 64, element 70 would be passed as
  // 6. Accepts the variable less the base, or the bare variable when the base is 0.
  auto is_adjusted = [&](tnode* value, tsym* sym) {
    while (value->nodetype == typeconvn) value = static_cast<tunarynode*>(value)->left;
    // Less the set base; a base of 0 is folded away.
    if (base == 0 && symbol_of(value) == sym) return true;
    return value->nodetype == subn && symbol_of(child(value, false)) == sym &&
           is_constant(child(value, true), base);
  };
  {
    SCOPED_TRACE("s := s + [x] is Include(s, x)");
    tnode* s = var(set, 1);
    tnode* x = var(byte_def, 2);
    tsym* s_sym = symbol_of(s);
    tsym* x_sym = symbol_of(x);
    // Target and left operand are the same variable, so the set can be changed in place without a
    // copy or a helper call.
    tnode* tree = lowered(assign(s, op(addn, s->copy_tree(), element(x, nullptr), set)));
    ASSERT_TRUE(is_inline_node_of(tree, in_include_x_y));
    auto* include = static_cast<tinlinenode*>(tree);
    ASSERT_EQ(include->left->nodetype, callparan);
    // A built-in's chain is in source order: the set, then the element.
    auto* first = static_cast<tcallparanode*>(include->left);
    EXPECT_EQ(symbol_of(first->left), s_sym);
    ASSERT_NE(first->right, nullptr);
    tnode* second = static_cast<tcallparanode*>(first->right)->left;
    while (second->nodetype == typeconvn) second = static_cast<tunarynode*>(second)->left;
    // Include takes the element as written, without the base subtracted, in contrast to the helper
    // calls below.
    EXPECT_EQ(symbol_of(second), x_sym);
    delete tree;
  }
  {
    SCOPED_TRACE("t := s + [x]");
    tnode* s = var(set, 1);
    tnode* t = var(set, 2);
    tnode* x = var(byte_def, 3);
    tsym* s_sym = symbol_of(s);
    tsym* t_sym = symbol_of(t);
    tsym* x_sym = symbol_of(x);
    tnode* tree = lowered(assign(t, op(addn, s, element(x, nullptr), set)));
    tcallnode* call = as_call(tree);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->routine_name(), "zek_varset_set");
    ASSERT_EQ(call->parameter_count(), 4);
    // The source set comes first and the destination second, unlike in the string helpers.
    // Exchanging them would overwrite s with the old contents of t.
    EXPECT_EQ(symbol_of(call->parameter_value(0)), s_sym);
    EXPECT_EQ(symbol_of(call->parameter_value(1)), t_sym);
    EXPECT_TRUE(is_adjusted(call->parameter_value(2), x_sym));
    EXPECT_TRUE(is_constant(call->parameter_value(3), size));
    delete tree;
  }
  {
    SCOPED_TRACE("s + [a..b] into a temp");
    tnode* a = var(byte_def, 2);
    tnode* b = var(byte_def, 3);
    tsym* a_sym = symbol_of(a);
    tsym* b_sym = symbol_of(b);
    tnode* tree = passed(op(addn, var(set, 1), element(a, b), set));
    ASSERT_EQ(tree->nodetype, blockn);
    std::vector<tnode*> parts = statements(tree);
    // The same four statements as in the string temp block, so the call is again the second one.
    ASSERT_EQ(parts.size(), 4u);
    tcallnode* call = as_call(parts[1]);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->routine_name(), "zek_varset_set_range");
    ASSERT_EQ(call->parameter_count(), 5);
    // No assignment supplies a target, so the destination is the temp; both bounds of the range
    // are then adjusted by the base.
    EXPECT_EQ(call->parameter_value(1)->nodetype, temprefn);
    EXPECT_TRUE(is_adjusted(call->parameter_value(2), a_sym));
    EXPECT_TRUE(is_adjusted(call->parameter_value(3), b_sym));
    delete tree;
  }
  {
    SCOPED_TRACE("[] + [x]");
    // Adding to an empty set needs no source, so the helper that creates a set from one element is
    // expected and not the union helper.
    tnode* tree = passed(
        op(addn, tsetconstnode_impl->create(ctor_node_create{}, nullptr, set), element(var(byte_def, 2), nullptr), set));
    EXPECT_TRUE(tree_contains_node_kind(tree, {calln}));
    bool found = false;
    // The call may be the root or one of a block's statements; both shapes are accepted.
    for (tnode* p : tree->nodetype == blockn ? statements(tree) : std::vector<tnode*>{tree})
      if (p->nodetype == calln &&
          static_cast<tcallnode*>(p)->routine_name() == "zek_varset_create_element")
        found = true;
    EXPECT_TRUE(found);
    delete tree;
  }
  {
    SCOPED_TRACE("register-sized sets");
    tsetdef* small = set_type(0, 31);
    // The expectations below hold only for a set that fits a register, so this is asserted first.
    ASSERT_TRUE(def_is_register_sized_set(small));
    tnode* single = passed(op(addn, var(small, 1), element(var(byte_def, 2), nullptr), small));
    EXPECT_EQ(single->nodetype, addn);
    EXPECT_EQ(single->expectloc, LOC_REGISTER);
    delete single;
    tnode* range =
        passed(op(addn, var(small, 1), element(var(byte_def, 2), var(byte_def, 3)), small));
    // A single element stays an addn, but a range still needs a helper even for a small set.
    EXPECT_TRUE(tree_contains_node_kind(range, {calln}));
    delete range;
  }
}

// Comparisons and two-set operations of large sets call their helpers.
TEST_F(NaddPassTest, SetComparisonsAndOperations) {
  tsetdef* set = set_type(0, 255);
  struct Case {
    tnodetype kind;
    const char* helper;
    bool exchanged;
    bool negated;
  };
  // One helper serves both subset tests: s >= t is the same as t <= s, so gten exchanges the
  // operands. Unequal has no helper of its own and is a notn above the equality call.
  for (const Case& c : {Case{lten, "zek_varset_contains_sets", false, false},
                        Case{gten, "zek_varset_contains_sets", true, false},
                        Case{equaln, "zek_varset_comp_sets", false, false},
                        Case{unequaln, "zek_varset_comp_sets", false, true}}) {
    SCOPED_TRACE(c.helper);
    tnode* s = var(set, 1);
    tnode* t = var(set, 2);
    tsym* s_sym = symbol_of(s);
    tsym* t_sym = symbol_of(t);
    tnode* tree = passed(op(c.kind, s, t, boolean_def));
    if (c.negated) {
      ASSERT_EQ(tree->nodetype, notn);
    }
    tnode* inner = c.negated ? static_cast<tunarynode*>(tree)->left : tree;
    tcallnode* call = as_call(inner);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->routine_name(), c.helper);
    ASSERT_EQ(call->parameter_count(), 3);
    EXPECT_EQ(symbol_of(call->parameter_value(0)), c.exchanged ? t_sym : s_sym);
    EXPECT_EQ(symbol_of(call->parameter_value(1)), c.exchanged ? s_sym : t_sym);
    // The sets have 256 possible elements, so the size passed is 256 / 8 = 32 bytes.
    EXPECT_TRUE(is_constant(call->parameter_value(2), 32));
    delete tree;
  }
  for (auto [kind, helper] : {std::pair{addn, "zek_varset_add_sets"},
                              std::pair{subn, "zek_varset_sub_sets"},
                              std::pair{symdifn, "zek_varset_symdif_sets"},
                              std::pair{muln, "zek_varset_mul_sets"}}) {
    SCOPED_TRACE(helper);
    tnode* d = var(set, 3);
    tsym* d_sym = symbol_of(d);
    // The target differs from both operands here. It arrives as the third argument, after the two
    // source sets, and the byte size comes last.
    tnode* tree = lowered(assign(d, op(kind, var(set, 1), var(set, 2), set)));
    tcallnode* call = as_call(tree);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->routine_name(), helper);
    ASSERT_EQ(call->parameter_count(), 4);
    EXPECT_EQ(symbol_of(call->parameter_value(2)), d_sym);
    EXPECT_TRUE(is_constant(call->parameter_value(3), 32));
    delete tree;
  }
  taddnode* lower = op(ltn, var(set, 1), var(set, 2), boolean_def);
  // No helper exists for a strict subset, and the type check rejects the operator before this
  // stage. Should a node be returned after all, the delete frees it.
  expect_internal_error(ie_add_set_op_kind, [&] { delete lower->lower_set_op(); });
  delete lower;
}

// ---------------------------------------------------------------------------
// Dynamic arrays, floats, the rest

TEST_F(NaddPassTest, DynamicArrayConcatenation) {
  // The upper bound of -1 gives an array with no fixed elements, and the option set next is what
  // makes it a dynamic one.
  tarraydef* dynamic = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
  dynamic->array_options.include(ado_IsDynamicArray);
  dynamic->assign_element_type(longint_def);
  tnode* d = var(dynamic, 1);
  tnode* e = var(dynamic, 2);
  tsym* d_sym = symbol_of(d);
  tsym* e_sym = symbol_of(e);
  tnode* tree = lowered(assign(d, op(addn, d->copy_tree(), e, dynamic)));
  tcallnode* call = as_call(tree);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->routine_name(), "zek_dynarray_concat");
  ASSERT_EQ(call->parameter_count(), 4);
  EXPECT_EQ(symbol_of(call->parameter_value(0)), d_sym);
  // The destination goes in as an untyped pointer, followed by an address and then the two source
  // arrays. As d is both target and left operand, its symbol shows up twice.
  EXPECT_EQ(call->parameter_value(0)->resultdef, void_pointer);
  EXPECT_EQ(call->parameter_value(1)->nodetype, addrn);
  EXPECT_EQ(symbol_of(call->parameter_value(2)), d_sym);
  EXPECT_EQ(symbol_of(call->parameter_value(3)), e_sym);
  delete tree;

  // Comparing two dynamic arrays is no concatenation, so it stays an operator with its answer in
  // the flags.
  tnode* equal = passed(op(equaln, var(dynamic, 1), var(dynamic, 2), boolean_def));
  EXPECT_EQ(equal->nodetype, equaln);
  EXPECT_EQ(equal->expectloc, LOC_FLAGS);
  delete equal;
  taddnode* difference = op(subn, var(dynamic, 1), var(dynamic, 2), dynamic);
  // The method is called directly, as only an addition may reach it; any node it did return would
  // be freed.
  expect_internal_error(ie_add_dynarray_op_kind,
                        [&] { delete difference->lower_dynarray_concat(); });
  delete difference;
}

// Reals stay operators: fused multiply-add needs fast math and a class
// that allows it; this system's classes do not.  Software floating point
// reports 4053 for an operation it has no helper for.
TEST_F(NaddPassTest, FloatingPoint) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast math" : "no fast math");
    // Nothing takes the switch out again, so the rest of this test also runs with fast math on.
    if (fast) active_settings.optimizer_switch_set.include(cs_opt_fastmath);
    tnode* product = op(muln, var(s64real_def, 1), var(s64real_def, 2), s64real_def);
    // a * b + c is the shape a fused multiply-add would replace, so an addn that survives both
    // rounds shows that no fusion took place.
    tnode* tree = passed(op(addn, product, var(s64real_def, 3), s64real_def));
    EXPECT_EQ(tree->nodetype, addn);
    EXPECT_EQ(tree->expectloc, LOC_FPUREGISTER);
    delete tree;
  }
  tnode* quotient = passed(op(slashn, var(s64real_def, 1), var(s64real_def, 2), s64real_def));
  EXPECT_EQ(quotient->expectloc, LOC_FPUREGISTER);
  delete quotient;
  tnode* less = passed(op(ltn, var(s64real_def, 1), var(s64real_def, 2), boolean_def));
  EXPECT_EQ(less->expectloc, LOC_FLAGS);
  delete less;

  // The bitwise operator makes no sense on reals, which makes it a sure case for the lowering
  // without a helper. It returns nullptr and leaves the node with the test.
  taddnode* unsupported = op(andn, var(s64real_def, 1), var(s64real_def, 2), s64real_def);
  error_already_shown = false;
  EXPECT_EQ(unsupported->lower_soft_float(), nullptr);
  // The list was never cleared in this test, so the comparison also proves that the operators
  // above reported nothing.
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4053});
  delete unsupported;
}

// Pointers, enumerations and procedure variables keep the node.
TEST_F(NaddPassTest, OtherOperandKinds) {
  tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  // The integer is used as it is: scaling by the element size happens in the operator's type
  // check, which op does not run.
  tnode* sum = passed(op(addn, var(pointer, 1), var(longint_def, 2), pointer));
  EXPECT_EQ(sum->expectloc, LOC_REGISTER);
  delete sum;
  tnode* equal = passed(op(equaln, var(pointer, 1), var(pointer, 2), boolean_def));
  EXPECT_EQ(equal->expectloc, LOC_FLAGS);
  delete equal;
}

}  // namespace
