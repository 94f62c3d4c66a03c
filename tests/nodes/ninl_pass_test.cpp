// The first pass of the built-in node, called on built-in nodes as the type
// check leaves them: the expected locations of the built-ins that stay, the
// rewrites into simpler nodes, the real-function helper calls, the
// unsupported built-ins and the side-effect answers.

#include <gtest/gtest.h>

#include <numbers>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "node_kinds_fixture.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_record.h"
#include "tests/support/internal_errors.h"

namespace {

// Checks what first_pass answers for built-in function nodes put together by hand. A test builds a
// node with builtin(), calls first_pass() and reads one of two outcomes: a null result means the
// node itself stays and its expectloc is the answer, while a non-null result is a replacement tree
// that the test owns and walks from the root down. Input that should not get this far must end in
// a numbered internal error instead. The type definitions and switches are globals shared with the
// code under test, so SetUp puts them in a known state first.
class NinlPassTest : public NodeKindsTest {
protected:
  // The base SetUp runs first, so the definitions and switches chosen here override whatever it
  // leaves in the same globals. size_sint_def and ptr_sint_def both become LongInt, which matches
  // the result type the tests give to length, high and sizeof.
  void SetUp() override {
    NodeKindsTest::SetUp();
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, false));
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    size_sint_def = longint_def;
    ptr_sint_def = longint_def;
    // Both checks start off because they decide the outcome for succ and pred: without them the
    // node stays, and with one of them on an ordinary node becomes checked arithmetic. A test that
    // needs a check switches it on itself.
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_overflow);
    // Off, so that sqrt goes to zek_sqrt_real. The software-float test turns it on and expects
    // float32_sqrt or float64_sqrt instead.
    active_settings.module_switch_set.exclude(cs_fp_emulation);
  }

  // A load of a local variable of the type: its first pass keeps it in
  // memory (LOC_REFERENCE).
  tnode* value(tdef* def, int32_t id = 1) { return var(def, id); }

  // The built-in as the type check leaves it: one argument stands in left
  // itself unless as_chain; several form a chain holding the last first.
  static std::unique_ptr<tinlinenode> builtin(int32_t number, std::vector<tnode*> arguments,
                                              tdef* result, bool as_chain = false) {
    // Stays null for an empty argument list, as with in_pi_real or in_get_frame; the node is then
    // created without a left child.
    tnode* left = nullptr;
    if (arguments.size() == 1 && !as_chain) {
      left = arguments[0];
      // A lone argument is checked here because there is no chain node whose check_list_types()
      // could do it.
      run_type_check(left);
    } else {
      // Each round makes a new head that links to the chain so far, so {a, b} ends as b followed
      // by a, and chain_node(1) holds the last value given. Arguments passed in source order thus
      // give the usual last-first chain; the Slice test passes its array last to get it at
      // position 1.
      for (tnode* argument : arguments) left = tcallparanode_impl->create(ctor_node_create{}, argument, left);
      if (left != nullptr) static_cast<tcallparanode*>(left)->check_list_types();
    }
    // The false asks for an ordinary node. With true the node is asked for as a constant, which
    // the first pass answers with an internal error.
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, false, left));
    // The arguments were type-checked but the built-in node itself was not, so the result type is
    // filled in by hand.
    node->resultdef = result;
    return std::unique_ptr<tinlinenode>(node);
  }

  // Makes an enumeration from its highest value and a gap flag, without entering constants for it.
  // Setting the flag directly gives a test an enumeration that counts as having assigned values
  // without declaring them. enumeration(4, false) covers 0 to 4.
  tenumdef* enumeration(int32_t high, bool gaps) {
    tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
    def->set_max_value(high);
    def->has_value_gaps = gaps;
    return def;
  }

  // The first node below `node` (itself included) of the kind, walking
  // left children through conversions.
  static tnode* through_conversions(tnode* node) {
    while (node != nullptr && node->nodetype == typeconvn) node = static_cast<tunarynode*>(node)->left;
    return node;
  }
};

// ---------------------------------------------------------------------------
// Built-ins that stay for the code generator

TEST_F(NinlPassTest, BuiltinsThatStayGetTheirExpectedLocation) {
  // The bounds 0 to -1 describe an empty range. It is the ado_IsDynamicArray option that lets high
  // through the first pass; the static array of the internal-error test lacks it and ends in a
  // fault.
  tarraydef* dynamic = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
  dynamic->array_options.include(ado_IsDynamicArray);
  dynamic->assign_element_type(byte_def);
  tdef* byte_set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  struct tcase {
    const char* name;
    int32_t number;
    std::vector<tnode*> arguments;
    tdef* result;
    TCGLoc expected;
  };
  // The argument nodes are created once, while this table is built, and go to the node made from
  // their row, so a row is good for a single run. Rows with two arguments give the second variable
  // the id 2 to keep it apart from the first.
  const tcase cases[] = {
      {"abs of an integer", in_abs_long, {value(longint_def)}, longint_def, LOC_REGISTER},
      {"square of a real", in_sqr_real, {value(s64real_def)}, s64real_def, LOC_FPUREGISTER},
      {"rotation", in_ror_x, {value(ulong_def)}, ulong_def, LOC_REGISTER},
      {"rotation by a count", in_rol_x_y, {value(ulong_def), value(byte_def, 2)}, ulong_def,
       LOC_REGISTER},
      {"arithmetic shift", in_sar_x, {value(longint_def)}, longint_def, LOC_REGISTER},
      {"bit scan", in_bsr_x, {value(ulong_def)}, ulong_def, LOC_REGISTER},
      {"caller address", in_get_caller_addr, {}, void_pointer, LOC_REGISTER},
      {"include", in_include_x_y, {value(byte_set), value(byte_def, 2)}, void_def, LOC_VOID},
      {"finalize", in_finalize_x, {value(ansistring_def)}, void_def, LOC_VOID},
      {"initialize", in_initialize_x, {value(ansistring_def)}, void_def, LOC_VOID},
      {"prefetch", in_prefetch_var, {value(longint_def)}, void_def, LOC_VOID},
      {"length of an ansistring", in_length_x, {value(ansistring_def)}, longint_def, LOC_REGISTER},
      // The length byte of a short string is read where the string lies.
      {"length of a short string", in_length_x, {value(shortstring_def)}, byte_def,
       LOC_REFERENCE},
      {"high of a dynamic array", in_high_x, {value(dynamic)}, longint_def, LOC_REGISTER},
      {"unaligned", in_unaligned_x, {value(longint_def)}, longint_def, LOC_REFERENCE},
      {"volatile", in_volatile_x, {value(longint_def)}, longint_def, LOC_REFERENCE},
      // The in-place operators are where their variable is.
      {"and-assign", in_and_assign_x_y, {value(longint_def), value(longint_def, 2)}, void_def,
       LOC_REFERENCE},
      {"neg-assign", in_neg_assign_x, {value(longint_def)}, void_def, LOC_REFERENCE},
      {"succ without checks", in_succ_x, {value(byte_def)}, byte_def, LOC_REGISTER},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = builtin(c.number, c.arguments, c.result);
    // Null means there is no replacement: the built-in stays in the tree, and what the pass
    // settled about it is read from expectloc.
    EXPECT_EQ(node->first_pass(), nullptr);
    EXPECT_EQ(node->expectloc, c.expected);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlPassTest, GetFrameMarksTheRoutineAsNeedingItsFrame) {
  // Cleared beforehand, so that the two flags found below must have been set by this first pass.
  routine.flags = tprocinfoflags();
  auto node = builtin(in_get_frame, {}, void_pointer);
  EXPECT_EQ(node->first_pass(), nullptr);
  // The frame is expected in LOC_CREGISTER, unlike the caller address, for which the table above
  // expects LOC_REGISTER.
  EXPECT_EQ(node->expectloc, LOC_CREGISTER);
  EXPECT_TRUE(routine.flags.contains(pi_needs_stackframe));
  EXPECT_TRUE(routine.flags.contains(pi_uses_get_frame));
}

TEST_F(NinlPassTest, PredAndSuccStayForAnInternalNodeEvenUnderChecks) {
  // With this switch on, an ordinary pred is rewritten into a checked subtraction, as the test of
  // succ and pred under checks shows. A node made by the internal constructor is exempt and must
  // stay as it is.
  active_settings.local_switch_set.include(cs_check_range);
  tnode* chain = value(byte_def);
  run_type_check(chain);
  // Created directly, because builtin() goes through create_inline_node and offers no way to pick
  // the internal constructor. The argument check and the result type, which builtin() would take
  // care of, are therefore done by hand.
  std::unique_ptr<tinlinenode> node(static_cast<tinlinenode*>(
      tinlinenode_impl->create(ctor_node_create_internal{}, in_pred_x, false, chain)));
  node->resultdef = byte_def;
  EXPECT_EQ(node->first_pass(), nullptr);
  EXPECT_EQ(node->expectloc, LOC_REGISTER);
}

// ---------------------------------------------------------------------------
// Rewrites

TEST_F(NinlPassTest, LoAndHiBecomeShiftsAndTruncatingConversions) {
  struct tcase {
    int32_t number;
    tdef* argument;
    tdef* result;
    int64_t shift;  // 0: no shift
  };
  // The high half is reached by shifting right by half the operand's width, which gives 8, 16 and
  // 32 for the three sizes. The low half needs no shift, because the conversion to the narrower
  // type drops the upper bits. For the word $1234, hi shifts by 8 to get $12 and lo keeps $34.
  const tcase cases[] = {
      {in_hi_word, word_def, byte_def, 8},   {in_lo_word, word_def, byte_def, 0},
      {in_hi_long, longint_def, word_def, 16}, {in_lo_long, longint_def, word_def, 0},
      {in_hi_qword, qword_def, ulong_def, 32}, {in_lo_qword, int64_def, ulong_def, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(inline_number_name(c.number));
    tnode* argument = value(c.argument);
    auto node = builtin(c.number, {argument}, c.result);
    std::unique_ptr<tnode> result(node->first_pass());
    ASSERT_NE(result, nullptr);
    // The argument has moved into the replacement. Both trees are freed at the end of the round,
    // so the built-in must have let go of it.
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(result->nodetype, typeconvn);
    EXPECT_EQ(result->resultdef, c.result);
    // The conversion has to be internal, since cutting off the upper half is the purpose of the
    // operation and not a range fault.
    EXPECT_TRUE(result->flags.contains(nf_internal));
    tnode* inner = static_cast<tunarynode*>(result.get())->left;
    if (c.shift == 0) {
      EXPECT_EQ(through_conversions(inner), argument);
    } else {
      // The shift must sit directly under the truncating conversion, while its own operands may be
      // wrapped in further conversions. The order matters: truncating $1234 to a byte before the
      // shift would leave nothing of the high half.
      ASSERT_EQ(inner->nodetype, shrn);
      EXPECT_EQ(through_conversions(static_cast<tbinarynode*>(inner)->left), argument);
      const tnode* count = through_conversions(static_cast<tbinarynode*>(inner)->right);
      ASSERT_EQ(count->nodetype, ordconstn);
      EXPECT_EQ(static_cast<const tordconstnode*>(count)->value.svalue(), c.shift);
    }
  }
}

TEST_F(NinlPassTest, SuccAndPredUnderChecksBecomeCheckedArithmetic) {
  tenumdef* colours = enumeration(4, false);
  struct tcase {
    const char* name;
    int32_t number;
    tdef* type;
    tlocalswitch check;
    tnodetype operation;
  };
  const tcase cases[] = {
      {"succ of a byte under overflow checks", in_succ_x, byte_def, cs_check_overflow, addn},
      {"pred of a longint under range checks", in_pred_x, longint_def, cs_check_range, subn},
      {"succ of an enumeration under range checks", in_succ_x, colours, cs_check_range, addn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both checks are cleared before one is set, so that a row sees just the check it names and
    // not one left on by the row before.
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_overflow);
    active_settings.local_switch_set.include(c.check);
    auto node = builtin(c.number, {value(c.type)}, c.type);
    std::unique_ptr<tnode> result(node->first_pass());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(result->resultdef, c.type);
    // Conversions back to T around the checked arithmetic; for an
    // enumeration a 32-bit range spanning it carries the check.
    if (c.type == colours) {
      // Walks past the conversions back to the enumeration and stops at the first node that is
      // something else, which must be the conversion to the 32-bit range. For succ of the value 4
      // the sum is 5, outside 0 to 4, and this is the step where that would show.
      tnode* checked = result.get();
      while (checked->nodetype == typeconvn && checked->resultdef == colours)
        checked = static_cast<tunarynode*>(checked)->left;
      ASSERT_EQ(checked->nodetype, typeconvn);
      // An ordinary conversion is needed here because it carries the check. The internal kind
      // belongs to cases such as lo and hi, where losing bits is intended.
      EXPECT_FALSE(checked->flags.contains(nf_internal));
      ASSERT_EQ(checked->resultdef->kind, orddef);
      const auto* range = static_cast<const torddef*>(checked->resultdef);
      EXPECT_EQ(range->ord_kind, s32bit);
      EXPECT_EQ(range->low.svalue(), 0);
      EXPECT_EQ(range->high.svalue(), 4);
    }
    // Succ and pred differ in the operator alone: the right operand is the constant 1 for both,
    // either added or subtracted.
    tnode* arithmetic = through_conversions(result.get());
    ASSERT_EQ(arithmetic->nodetype, c.operation);
    const tnode* one = through_conversions(static_cast<tbinarynode*>(arithmetic)->right);
    ASSERT_EQ(one->nodetype, ordconstn);
    EXPECT_EQ(static_cast<const tordconstnode*>(one)->value.svalue(), 1);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlPassTest, AssignedBecomesAComparisonWithNil) {
  tnode* pointer = value(void_pointer);
  // The final true keeps the pointer inside a chain node although it is the one argument, so the
  // rewrite has to fetch it from there.
  auto node = builtin(in_assigned_x, {pointer}, boolean_def, true);
  std::unique_ptr<tnode> result(node->first_pass());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, unequaln);
  EXPECT_TRUE(result->flags.contains(nf_load_procvar));
  EXPECT_EQ(static_cast<tbinarynode*>(result.get())->left, pointer);
  EXPECT_EQ(static_cast<tbinarynode*>(result.get())->right->nodetype, niln);
  // The emptied chain node stays behind in the built-in, because the comparison now holds the
  // pointer.
  EXPECT_EQ(node->chain_node(1)->left, nullptr);
}

TEST_F(NinlPassTest, TypeInfoIsTheAddressOfTheFullTypeInformation) {
  auto node = builtin(in_typeinfo_x, {value(longint_def)}, void_pointer);
  std::unique_ptr<tnode> result(node->first_pass());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, addrn);
  // The node under the address names the type information by three values: the type described, the
  // full table and the normal data form. They are checked separately, because a wrong table would
  // still give an address of the right shape.
  const tnode* rtti = static_cast<tunarynode*>(result.get())->left;
  ASSERT_EQ(rtti->nodetype, rttin);
  EXPECT_EQ(static_cast<const trttinode*>(rtti)->rtti_def, longint_def);
  EXPECT_EQ(static_cast<const trttinode*>(rtti)->rtti_type, fullrtti);
  EXPECT_EQ(static_cast<const trttinode*>(rtti)->rtti_data_type, rdt_normal);
}

TEST_F(NinlPassTest, TypeInfoOfAnEnumerationWithAssignedValues) {
  tenumdef* gaps = enumeration(5, true);
  // A generic parameter that turned out to be such an enumeration: nil.
  auto* parameter = new ttypesym(ctor_sym_create{}, "T", gaps);
  // This mark separates the two halves of the test: the same enumeration gives nil when it is
  // named through a generic parameter and an internal error when it is not.
  parameter->sym_options.include(sp_generic_para);
  scope->add_symbol(parameter, false);
  auto node = builtin(in_typeinfo_x, {ttypenode_impl->create(ctor_node_create{}, gaps)},
                      void_pointer);
  // The type node was created from the definition alone, so the symbol is attached by hand, after
  // builtin() has checked the argument and before the first pass runs.
  static_cast<ttypenode*>(node->left)->type_sym = parameter;
  std::unique_ptr<tnode> result(node->first_pass());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->nodetype, niln);
  // Anything else should have been refused by the type check.
  auto plain = builtin(in_typeinfo_x, {value(gaps)}, void_pointer);
  // The lambda deletes the result so that a tree returned in place of the expected error would not
  // leak.
  expect_internal_error(ie_first_pass_typeinfo_enum, [&] { delete plain->first_pass(); });
}

TEST_F(NinlPassTest, ConstantAnswersOfIsManagedTypeAndIsConstValue) {
  struct tcase {
    const char* name;
    int32_t number;
    tnode* argument;
    int64_t expected;
  };
  // Both questions are settled from the argument at this stage, one by its type and the other by
  // whether it is a constant node, and the answer becomes a Boolean constant of 1 or 0.
  const tcase cases[] = {
      {"managed ansistring", in_ismanagedtype_x, value(ansistring_def), 1},
      {"unmanaged longint", in_ismanagedtype_x, value(longint_def), 0},
      {"a constant", in_isconstvalue_x, constant(3, longint_def), 1},
      {"a variable", in_isconstvalue_x, value(longint_def), 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = builtin(c.number, {c.argument}, boolean_def);
    std::unique_ptr<tnode> result(node->first_pass());
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(result.get())->value.svalue(), c.expected);
    // The returned constant may not have been type-checked yet. Its resultdef is then null and the
    // type is found in typedef_, so the test accepts Boolean in either place.
    EXPECT_EQ(result->resultdef != nullptr ? result->resultdef : static_cast<tordconstnode*>(result.get())->typedef_,
              boolean_def);
    EXPECT_FALSE(static_cast<tordconstnode*>(result.get())->range_check);
  }
}

TEST_F(NinlPassTest, GetTypeKindIsTheTypeKindConstant) {
  // TTypeKind with its first constants.
  tenumdef* kinds = keep(cenumdef->create(ctor_def_create{}));
  // The highest value is 2, so the enumeration stops before the kind of a real type; the last
  // check of the test depends on that gap.
  kinds->set_max_value(2);
  const char* names[] = {"tkUnknown", "tkInteger", "tkChar"};
  tenumsym* symbols[3];
  for (int32_t i = 0; i < 3; ++i) {
    symbols[i] = cenumsym->create(ctor_sym_create{}, names[i], kinds, i);
    kinds->enum_symtable->add_symbol(symbols[i], false);
  }
  // ttypekind_def is a global, replaced for this test and put back when the saver goes out of
  // scope, so that later tests do not meet this three-constant enumeration.
  tsavedglobal<tdef*> saved{ttypekind_def, kinds};
  auto node = builtin(in_gettypekind_x, {value(longint_def)}, kinds);
  std::unique_ptr<tnode> result(node->first_pass());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, ordconstn);
  EXPECT_EQ(static_cast<tordconstnode*>(result.get())->value.svalue(), int64_t{tkInteger});
  EXPECT_EQ(static_cast<tordconstnode*>(result.get())->typedef_, kinds);
  // A kind the enumeration lacks.
  auto real = builtin(in_gettypekind_x, {value(s64real_def)}, kinds);
  expect_internal_error(ie_first_pass_type_kind_missing, [&] { delete real->first_pass(); });
}

TEST_F(NinlPassTest, SizeOfAndTypeOfOfClassesReadTheClassTable) {
  // A class whose class-table layout record has the instance size field.
  trecorddef* layout = keep(crecorddef->create(ctor_def_create{}, "TVMT", new trecordsymtable("TVMT", 0, 1)));
  // The field has to exist in the layout record, and the class has to offer that record as VMTDEF,
  // because the size is read through this description instead of being folded to a number.
  layout->append_field("vInstanceSize", longint_def);
  tobjectdef* klass = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TK", nullptr, false));
  klass->member_table->add_symbol(new ttypesym(ctor_sym_create{}, "VMTDEF", layout), false);
  tdef* reference = keep(cclassrefdef->create(ctor_def_create{}, klass));

  // SizeOf(instance): the instance-size field of the dereferenced table.
  tnode* instance = value(klass);
  auto size = builtin(in_sizeof_x, {instance}, longint_def);
  std::unique_ptr<tnode> read(size->first_pass());
  // The location is recorded on the old node even though a replacement is returned.
  EXPECT_EQ(size->expectloc, LOC_REGISTER);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->nodetype, subscriptn);
  EXPECT_EQ(static_cast<tsubscriptnode*>(read.get())->field->display_name(), "vInstanceSize");
  // From here the tree is followed through its left children: the field is read from a dereference
  // of an explicit cast of the loaded class-table address of the instance. The last link must be
  // the very node passed in.
  tnode* deref = static_cast<tunarynode*>(read.get())->left;
  ASSERT_EQ(deref->nodetype, derefn);
  tnode* cast = static_cast<tunarynode*>(deref)->left;
  ASSERT_EQ(cast->nodetype, typeconvn);
  EXPECT_TRUE(cast->flags.contains(nf_explicit));
  tnode* table = static_cast<tunarynode*>(cast)->left;
  ASSERT_EQ(table->nodetype, loadvmtaddrn);
  EXPECT_EQ(static_cast<tunarynode*>(table)->left, instance);

  // TypeOf(class reference): the reference itself cast to Pointer.
  tnode* ref = value(reference, 2);
  // A class reference already holds the address of the class table, so a plain cast is expected
  // here and no loadvmtaddrn node as for the instance above.
  auto type_of = builtin(in_typeof_x, {ref}, void_pointer);
  std::unique_ptr<tnode> cast_ref(type_of->first_pass());
  ASSERT_NE(cast_ref, nullptr);
  ASSERT_EQ(cast_ref->nodetype, typeconvn);
  EXPECT_TRUE(cast_ref->flags.contains(nf_explicit));
  EXPECT_EQ(static_cast<ttypeconvnode*>(cast_ref.get())->totypedef, void_pointer);
  EXPECT_EQ(static_cast<tunarynode*>(cast_ref.get())->left, ref);

  // An undefined argument stays; any other type is a fault.
  auto undefined = builtin(in_sizeof_x, {value(undefined_def)}, longint_def);
  EXPECT_EQ(undefined->first_pass(), nullptr);
  auto other = builtin(in_sizeof_x, {value(longint_def)}, longint_def);
  expect_internal_error(ie_first_pass_sizeof_kind, [&] { delete other->first_pass(); });
}

TEST_F(NinlPassTest, PiIsTheDoubleNearestToPi) {
  auto node = builtin(in_pi_real, {}, s64real_def);
  std::unique_ptr<tnode> result(node->first_pass());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, realconstn);
  // Compared for exact equality. The 16-digit literal converts to the double nearest to pi, so a
  // value one step away in the last bit would fail.
  EXPECT_EQ(static_cast<trealconstnode*>(result.get())->value, 3.141592653589793);
  EXPECT_EQ(static_cast<trealconstnode*>(result.get())->typedef_, s64real_def);
}

// ---------------------------------------------------------------------------
// Real functions

TEST_F(NinlPassTest, RealFunctionsCallTheirHelpers) {
  struct tcase {
    int32_t number;
    const char* helper;
    bool fpu_checked;
    bool converted;  // the call converted to the node's result type
  };
  // Abs and sqrt are the two whose call is wrapped in a conversion to the built-in's result type.
  // Arctan is the one call without the check for floating-point exceptions.
  const tcase cases[] = {
      {in_arctan_real, "zek_arctan_real", false, false},
      {in_abs_real, "zek_abs_real", true, true},
      {in_sqrt_real, "zek_sqrt_real", true, true},
      {in_ln_real, "zek_ln_real", true, false},
      {in_cos_real, "zek_cos_real", true, false},
      {in_sin_real, "zek_sin_real", true, false},
      {in_exp_real, "zek_exp_real", true, false},
      {in_int_real, "zek_int_real", true, false},
      {in_frac_real, "zek_frac_real", true, false},
      {in_round_real, "zek_round_real", true, false},
      {in_trunc_real, "zek_trunc_real", true, false},
  };
  for (const tcase& c : cases) {
    // The operand may stand in left itself or inside a chain node, and the pass has to find it in
    // both shapes. A fresh operand is made per round because the call takes it over.
    for (bool as_chain : {false, true}) {
      SCOPED_TRACE(std::string(c.helper) + (as_chain ? " from a chain" : ""));
      tnode* operand = value(s64real_def);
      auto node = builtin(c.number, {operand}, s64real_def, as_chain);
      std::unique_ptr<tnode> result(node->first_pass());
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(node->operand_slot(), nullptr);
      tnode* call_node = result.get();
      if (c.converted) {
        ASSERT_EQ(call_node->nodetype, typeconvn);
        // An ordinary conversion, in contrast to the software-float calls, whose outer conversion
        // is internal.
        EXPECT_FALSE(call_node->flags.contains(nf_internal));
        EXPECT_EQ(static_cast<ttypeconvnode*>(call_node)->totypedef, s64real_def);
        call_node = static_cast<tunarynode*>(call_node)->left;
      }
      ASSERT_EQ(call_node->nodetype, calln);
      auto* call = static_cast<tcallnode*>(call_node);
      EXPECT_EQ(call->routine_name(), c.helper);
      EXPECT_EQ(call->callflags.contains(cnf_check_fpu_exceptions), c.fpu_checked);
      ASSERT_EQ(call->parameter_count(), 1);
      EXPECT_EQ(call->parameter_value(0), operand);
    }
  }
}

TEST_F(NinlPassTest, SqrtWithSoftwareFloatsCallsTheHelperOfItsWidth) {
  // The record types the software helpers take.
  tdef* float32rec = keep(crecorddef->create(ctor_def_create{}, "float32rec", new trecordsymtable("float32rec", 0, 1)));
  // One 32-bit field makes the record as wide as the 32-bit real that is converted to it.
  static_cast<trecorddef*>(float32rec)->append_field("bits", ulong_def);
  scope->add_symbol(new ttypesym(ctor_sym_create{}, "FLOAT32REC", float32rec), false);
  scope->add_symbol(new ttypesym(ctor_sym_create{}, "FLOAT64", qword_def), false);
  active_settings.module_switch_set.include(cs_fp_emulation);
  struct tcase {
    tdef* type;
    const char* helper;
    tdef* bits;
  };
  const tcase cases[] = {{s32real_def, "float32_sqrt", float32rec},
                         {s64real_def, "float64_sqrt", qword_def}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    tnode* operand = value(c.type);
    auto node = builtin(in_sqrt_real, {operand}, c.type);
    std::unique_ptr<tnode> result(node->first_pass());
    ASSERT_NE(result, nullptr);
    // Read from the root, the tree is conversion, call, conversion, operand: the operand is turned
    // into the bits type before the call and the result back into the real type after it, both
    // times by an internal conversion.
    ASSERT_EQ(result->nodetype, typeconvn);
    EXPECT_TRUE(result->flags.contains(nf_internal));
    EXPECT_EQ(static_cast<ttypeconvnode*>(result.get())->totypedef, c.type);
    ASSERT_EQ(static_cast<tunarynode*>(result.get())->left->nodetype, calln);
    auto* call = static_cast<tcallnode*>(static_cast<tunarynode*>(result.get())->left);
    EXPECT_EQ(call->routine_name(), c.helper);
    EXPECT_FALSE(call->callflags.contains(cnf_check_fpu_exceptions));
    ASSERT_EQ(call->parameter_count(), 1);
    tnode* argument = call->parameter_value(0);
    ASSERT_EQ(argument->nodetype, typeconvn);
    EXPECT_TRUE(argument->flags.contains(nf_internal));
    EXPECT_EQ(static_cast<ttypeconvnode*>(argument)->totypedef, c.bits);
    EXPECT_EQ(static_cast<tunarynode*>(argument)->left, operand);
  }
}

// ---------------------------------------------------------------------------
// Unsupported built-ins and faults

TEST_F(NinlPassTest, UnsupportedBuiltinsReport6056AndStay) {
  struct tcase {
    int32_t number;
    std::vector<tnode*> arguments;
    const char* feature;
  };
  const tcase cases[] = {
      {in_fma_double, {value(s64real_def), value(s64real_def, 2), value(s64real_def, 3)}, "FMA"},
      {in_max_longint, {value(longint_def), value(longint_def, 2)}, "MIN/MAX"},
      {in_min_single, {value(s32real_def), value(s32real_def, 2)}, "MIN/MAX"},
      {in_box_x, {value(longint_def)}, "BOX"},
      {in_unbox_x_y, {value(void_pointer), value(longint_def, 2)}, "UNBOX"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.feature);
    // Cleared per row because exactly one message is expected, counting whatever is reported while
    // the node is built.
    clear_messages();
    auto node = builtin(c.number, c.arguments, longint_def);
    // Null does not mean success here: the node stays, and the fault shows in the message list
    // alone.
    EXPECT_EQ(node->first_pass(), nullptr);
    ASSERT_EQ(shown_messages.size(), 1u);
    EXPECT_EQ(shown_messages[0].number, msg_cg_the_function_used_is_not_supported);
    EXPECT_NE(shown_messages[0].text.find(c.feature), std::string::npos);
  }
  clear_messages();
}

TEST_F(NinlPassTest, SliceOutsideAnOpenArrayArgumentIsATypeMismatchAtTheArgument) {
  tarraydef* array = keep(carraydef->create(ctor_def_create{}, 0, 9, longint_def));
  array->assign_element_type(byte_def);
  tfileposinfo where;
  where.line = 7;
  where.column = 3;
  // The parser gives Slice its arguments in source order: the array is
  // chain node 1 (the helper puts the last value it is given first).
  auto node = builtin(in_slice_x, {constant(2, longint_def), value(array)}, array);
  // The position is set on the chain node and not on the array value inside it, so finding 7 and 3
  // in the message shows which of the two the pass took it from.
  node->chain_node(1)->fileposinfo = where;
  clear_messages();
  EXPECT_EQ(node->first_pass(), nullptr);
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{msg_type_type_mismatch});
  EXPECT_EQ(shown_messages[0].position.line, 7);
  EXPECT_EQ(shown_messages[0].position.column, 3);
  clear_messages();
}

TEST_F(NinlPassTest, BuiltinsEarlierStagesReplaceAreInternalErrors) {
  tdef* static_array = keep(carraydef->create(ctor_def_create{}, 0, 9, longint_def));
  static_cast<tarraydef*>(static_array)->assign_element_type(byte_def);
  struct tcase {
    int32_t number;
    tdef* argument;
    int32_t error;
  };
  // For high the argument type decides: a static array and a short string are faults here, while
  // the dynamic array in the table of locations gets through.
  const tcase cases[] = {
      {in_ord_x, ansichar_def, ie_first_pass_ord_chr},
      {in_chr_byte, byte_def, ie_first_pass_ord_chr},
      {in_write_x, longint_def, ie_first_pass_replaced_by_check},
      {in_val_x, longint_def, ie_first_pass_replaced_by_check},
      {in_rewrite_typedfile_name, longint_def, ie_first_pass_replaced_by_check},
      {in_ofs_x, longint_def, ie_first_pass_ofs},
      {in_low_x, longint_def, ie_first_pass_low},
      {in_seg_x, longint_def, ie_first_pass_seg},
      {in_high_x, static_array, ie_first_pass_high_not_dynamic_array},
      {in_high_x, shortstring_def, ie_first_pass_high_not_dynamic_array},
      {in_mmx_pcmpeqb, longint_def, ie_first_pass_unknown},
      {in_wasm32_memory_size, longint_def, ie_first_pass_unknown},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(inline_number_name(c.number));
    auto node = builtin(c.number, {value(c.argument)}, longint_def);
    expect_internal_error(c.error, [&] { delete node->first_pass(); });
  }
  // A built-in asked for as a constant has been folded by its type check.
  tnode* argument = value(longint_def);
  run_type_check(argument);
  // The true asks for a constant, which builtin() has no parameter for, so the node is set up by
  // hand. The same abs of a variable is accepted in the table of locations; the constant request
  // alone makes it a fault.
  std::unique_ptr<tinlinenode> constant_call(
      static_cast<tinlinenode*>(create_inline_node(in_abs_long, true, argument)));
  constant_call->resultdef = longint_def;
  expect_internal_error(ie_first_pass_inline_const, [&] { delete constant_call->first_pass(); });
  // The abstract slots are only reached by a subclass that calls them.
  auto box = builtin(in_box_x, {value(longint_def)}, void_pointer);
  // The two methods are called directly, since the first pass of a box built-in reports it as
  // unsupported and returns null without raising this error.
  expect_internal_error(211, [&] { delete box->lower_box(); });
  expect_internal_error(211, [&] { delete box->lower_unbox(); });
}

// ---------------------------------------------------------------------------
// Questions about built-in nodes

TEST_F(NinlPassTest, SideEffectsAndUseAsAStatement) {
  struct tcase {
    int32_t number;
    tdef* result;
    bool side_effects;
    bool statement;
  };
  // The two answers are independent. Copy counts as having side effects but may not stand as a
  // statement, while prefetch and the two atomic rows may stand as statements without counting as
  // having side effects.
  const tcase cases[] = {
      {in_write_x, void_def, true, true},
      {in_readln_x, void_def, true, true},
      {in_str_x_string, void_def, true, true},
      {in_reset_x, void_def, true, true},
      {in_inc_x, void_def, true, true},
      {in_exclude_x_y, void_def, true, true},
      {in_break, void_def, true, true},
      {in_continue, void_def, true, true},
      {in_setlength_x, void_def, true, true},
      {in_copy_x, ansistring_def, true, false},
      {in_cycle, void_def, true, true},
      {in_reset_typedfile_name, void_def, true, true},
      {in_not_assign_x, void_def, true, true},
      {in_concat_x, ansistring_def, false, false},
      {in_assigned_x, boolean_def, false, false},
      {in_pred_x, byte_def, false, false},
      {in_addr_x, void_pointer, false, false},
      {in_slice_x, longint_def, false, false},
      {in_gettypekind_x, longint_def, false, false},
      {in_prefetch_var, void_def, false, true},
      {in_sqrt_real, s64real_def, false, false},
      {in_atomic_inc, longint_def, false, true},
      {in_atomic_cmp_xchg, longint_def, false, true},
      {in_wasm32_memory_grow, longint_def, false, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(inline_number_name(c.number));
    // No arguments are given: the number and the result type are enough for both questions.
    auto node = builtin(c.number, {}, c.result);
    EXPECT_EQ(inline_node_has_side_effects(node.get()), c.side_effects);
    EXPECT_EQ(inline_usable_as_statement(node.get()), c.statement);
  }
  // Assert has effects only where the node's own switches compile it.
  auto assertion = builtin(in_assert_x_y, {}, void_def);
  assertion->localswitches.exclude(cs_do_assertion);
  EXPECT_FALSE(inline_node_has_side_effects(assertion.get()));
  assertion->localswitches.include(cs_do_assertion);
  EXPECT_TRUE(inline_node_has_side_effects(assertion.get()));
}

}  // namespace
