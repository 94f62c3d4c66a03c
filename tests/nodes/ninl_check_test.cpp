/*
 * Builds inline nodes for numbered built-ins, runs each through checked() and examines what is
 * left: the result type, the recorded messages, or the node that took the built-in's place.
 * checked() works on the caller's tree variable and may put another root there, so the tests
 * inspect and delete that variable, not the node they first built. Most tests are tables whose
 * rows differ in argument type, mode switch or cast. The open-array tests also depend on
 * high_parameter, which the helper that builds the parameter records for the later comparison.
 */
#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/internal_errors.h"

namespace {

class NinlCheckTest : public NodeKindsTest {
protected:
  // The base set-up has to come first: these assignments then replace whatever it left in the
  // three string type variables, and not the other way round.
  void SetUp() override {
    NodeKindsTest::SetUp();
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, true));
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, true));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, true));
  }
  static tnode* builtin(int32_t number, tnode* argument) {
    return create_inline_node(number, false, argument);
  }
  // A chain holding the arguments in chain order (the first is left).
  static tnode* chain(std::initializer_list<tnode*> values) {
    // Built from the back, because each new parameter node takes the chain made so far as its
    // tail. For {a, b} the node of b is made first with no tail, then the node of a with b behind
    // it, so a is the head. An empty list gives nullptr.
    tnode* result = nullptr;
    for (auto it = std::rbegin(values); it != std::rend(values); ++it)
      result = tcallparanode_impl->create(ctor_node_create{}, *it, result);
    return result;
  }
  // The length is cut to uint8_t, so len must lie within 0 to 255; 256 would arrive as 0.
  tdef* short_string(int len) {
    return keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t(len), true));
  }
  // The gap mark is set by hand and no members are declared, so a check can learn about the gaps
  // from has_value_gaps alone.
  tenumdef* enum_with_gaps() {
    tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
    def->set_max_value(5);
    def->has_value_gaps = true;
    return def;
  }
  // A bare open array with no routine and no high parameter behind it. It suffices where only the
  // kind of the argument is checked; for Length, High or SizeOf use open_array_parameter().
  tarraydef* open_array_type() {
    tarraydef* array = keep(carraydef->create(ctor_def_create_open{}));
    array->assign_element_type(longint_def);
    return array;
  }
  // An open-array value parameter of a routine, with its high parameter.
  tnode* open_array_parameter(tdef* element) {
    // The load node receives only the array parameter and its symbol table, so the check has to
    // find the bound from those. That is why the high parameter is added to the same
    // para_symtable, named after the array with $high in front and marked vo_is_high_para.
    tprocdef* routine_def = new tprocdef(2, false);
    scope->add_def(routine_def);
    tarraydef* array = keep(carraydef->create(ctor_def_create_open{}));
    array->assign_element_type(element);
    auto* parameter = new tparavarsym(ctor_sym_create{}, "A", 1, vs_value, array, tvaroptions{});
    routine_def->para_symtable->add_symbol(parameter, false);
    high_parameter = new tparavarsym(ctor_sym_create{}, "$highA", 2, vs_value, longint_def,
                                     tvaroptions{vo_is_high_para});
    routine_def->para_symtable->add_symbol(high_parameter, false);
    return tloadnode_impl->create(ctor_node_create{}, parameter, routine_def->para_symtable);
  }
  // Compares the symbol by identity, so a load of some other longint parameter does not pass for
  // the bound.
  bool loads_high_parameter(const tnode* node) const {
    return node->nodetype == loadn && static_cast<const tloadnode*>(node)->symbol == high_parameter;
  }
  // Written by each open_array_parameter() call. A tree must be compared before the next such
  // parameter is built, or its load no longer matches.
  tsym* high_parameter = nullptr;
};

// The arguments are functions so that a row's nodes come into being only when the row runs and go
// away with its tree. The expected type is held as the address of the type variable and read at
// the comparison.
TEST_F(NinlCheckTest, ValueBuiltinsGetTheirResultTypes) {
  tdef* single = s32real_def;
  struct tcase {
    const char* name;
    int32_t number;
    std::function<tnode*()> argument;
    tdef* const* expected;
  };
  // Lo and Hi give an unsigned type of half the size: byte for a word, word for a longint, ulong
  // for a qword. Length and High of a short string fit a byte, while the other lengths are
  // longint. Bit scans answer in the unsigned type of the operand size, so int64 gives qword, and
  // smallint is widened to ulong under BsrDWord. The rotate chain has the count first, so its
  // result follows the second element, the byte. Sin and Sqrt turn an integer into s64real,
  // whereas Abs keeps a single.
  const tcase cases[] = {
      {"Lo(Word)", in_lo_word, [&] { return var(word_def); }, &byte_def},
      {"Hi(LongInt)", in_hi_long, [&] { return var(longint_def); }, &word_def},
      {"Lo(QWord)", in_lo_qword, [&] { return var(qword_def); }, &ulong_def},
      {"Length(ShortString)", in_length_x, [&] { return var(shortstring_def); }, &byte_def},
      {"Length(AnsiString)", in_length_x, [&] { return var(ansistring_def); }, &longint_def},
      {"Length('abc')", in_length_x,
       [] { return tstringconstnode_impl->create(ctor_node_create{}, std::string("abc")); },
       &longint_def},
      {"Length(Char)", in_length_x, [&] { return var(ansichar_def); }, &longint_def},
      {"High(string[20])", in_high_x, [&] { return var(short_string(20)); }, &byte_def},
      {"SizeOf(Int64)", in_sizeof_x, [&] { return var(int64_def); }, &longint_def},
      {"TypeOf", in_typeof_x, [&] { return var(longint_def); }, &void_pointer},
      {"Assigned(Pointer)", in_assigned_x,
       [&] { return chain({var(void_pointer)}); }, &boolean_def},
      {"TypeInfo", in_typeinfo_x, [&] { return var(longint_def); }, &void_pointer},
      {"Succ(Word)", in_succ_x, [&] { return var(word_def); }, &word_def},
      {"BsfQWord", in_bsf_x, [&] { return var(int64_def); }, &qword_def},
      {"BsrDWord", in_bsr_x, [&] { return var(smallint_def); }, &ulong_def},
      {"PopCnt(Word)", in_popcnt_x, [&] { return var(word_def); }, &word_def},
      {"RorByte(count first)", in_ror_x_y,
       [&] { return chain({var(longint_def, 1), var(byte_def, 2)}); }, &byte_def},
      {"Min(LongInt)", in_min_longint,
       [&] { return chain({var(longint_def, 1), var(longint_def, 2)}); }, &longint_def},
      {"Trunc(Double)", in_trunc_real, [&] { return var(s64real_def); }, &int64_def},
      {"Sin(LongInt)", in_sin_real, [&] { return var(longint_def); }, &s64real_def},
      {"Abs(Single)", in_abs_real, [&] { return var(single); }, &s32real_def},
      {"Sqrt(LongInt)", in_sqrt_real, [&] { return var(longint_def); }, &s64real_def},
      {"Pi", in_pi_real, [] { return nullptr; }, &s64real_def},
      {"Get_Frame", in_get_frame, [] { return nullptr; }, &void_pointer},
      {"Prefetch", in_prefetch_var, [&] { return var(longint_def); }, &void_def},
      {"IsManagedType", in_ismanagedtype_x, [&] { return var(longint_def); }, &boolean_def},
      {"Unaligned", in_unaligned_x, [&] { return chain({var(word_def)}); }, &word_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree = builtin(c.number, c.argument());
    checked(tree);
    EXPECT_TRUE(message_numbers().empty());
    // Built-ins of constants are folded at once, into a constant of the
    // type the built-in has.
    EXPECT_TRUE(tree->nodetype == inlinen || tree->nodetype == ordconstn) << c.name;
    // Types are compared by identity: an equivalent but separate definition would fail here.
    EXPECT_EQ(tree->resultdef, *c.expected);
    delete tree;
  }
}

// The whole message list is compared, so a second message following from the first error fails a
// row just as a missing one does.
TEST_F(NinlCheckTest, WrongArgumentsGiveTheirMessages) {
  struct tcase {
    const char* name;
    int32_t number;
    std::function<tnode*()> argument;
    std::vector<int32_t> messages;
    std::function<void()> setup;
  };
  // The rows with an empty list mark the limits of a rule: in Delphi mode Hi warns for a longint
  // but not for a word, and Pred accepts an enumeration with gaps. The two Slice rows fail at
  // different arguments; the second passes a real array so that the check gets as far as the
  // count.
  const tcase cases[] = {
      {"Lo(Double)", in_lo_word, [&] { return var(s64real_def); },
       {msg_type_integer_expression_expected_but_got}, [] {}},
      {"Hi(LongInt) in Delphi mode", in_hi_long, [&] { return var(longint_def); },
       {msg_type_lo_hi_dword_qword_returns_the},
       [] { active_settings.mode_switch_set.include(m_delphi); }},
      {"Hi(Word) in Delphi mode", in_hi_word, [&] { return var(word_def); }, {},
       [] { active_settings.mode_switch_set.include(m_delphi); }},
      {"Length(Pointer)", in_length_x, [&] { return var(void_pointer); },
       {msg_type_type_mismatch}, [] {}},
      {"Length(LongInt)", in_length_x, [&] { return var(longint_def); },
       {msg_type_type_mismatch}, [] {}},
      {"Length(Double)", in_length_x, [&] { return var(s64real_def); },
       {msg_type_type_mismatch}, [] {}},
      {"Ord(Double)", in_ord_x, [&] { return var(s64real_def); },
       {msg_type_ordinal_expression_expected}, [] {}},
      {"Ord(Pointer)", in_ord_x, [&] { return var(void_pointer); },
       {msg_type_ordinal_expression_expected}, [] {}},
      {"Succ(Double)", in_succ_x, [&] { return var(s64real_def); },
       {msg_type_ordinal_expression_expected}, [] {}},
      {"Succ of an enumeration with gaps", in_succ_x, [&] { return var(enum_with_gaps()); },
       {msg_type_succ_or_pred_on_enums_with}, [] {}},
      {"Pred of an enumeration with gaps in Delphi mode", in_pred_x,
       [&] { return var(enum_with_gaps()); }, {},
       [] { active_settings.mode_switch_set.include(m_delphi); }},
      {"TypeInfo of an enumeration with gaps", in_typeinfo_x,
       [&] { return var(enum_with_gaps()); }, {msg_type_no_type_info_available_for_this},
       [] {}},
      {"High(Double)", in_high_x, [&] { return var(s64real_def); },
       {msg_type_type_mismatch}, [] {}},
      {"PopCnt(Double)", in_popcnt_x, [&] { return var(s64real_def); },
       {msg_type_integer_expression_expected_but_got}, [] {}},
      {"BsfByte(Boolean)", in_bsf_x, [&] { return var(boolean_def); },
       {msg_type_integer_expression_expected_but_got}, [] {}},
      {"TypeOf of an object without VMT", in_typeof_x,
       [&] {
         return var(keep(cobjectdef->create(ctor_def_create{}, odt_object, "TPlain", nullptr,
                                            false)));
       },
       {msg_type_typeof_can_only_be_used_on}, [] {}},
      {"Slice of a scalar", in_slice_x,
       [&] { return chain({var(longint_def, 1), var(longint_def, 2)}); },
       {msg_type_type_mismatch}, [] {}},
      {"Slice of an array with a real count", in_slice_x,
       [&] { return chain({var(open_array_type(), 1), var(s64real_def, 2)}); },
       {msg_type_integer_expression_expected_but_got}, [] {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the settings after each row. Without it the m_delphi set by the Hi(LongInt) row
    // would still be on at the Succ row for an enumeration with gaps, where the expected message
    // depends on the mode being off.
    tsavedglobal<tsettings> saved{active_settings};
    shown_messages.clear();
    c.setup();
    tnode* tree = builtin(c.number, c.argument());
    checked(tree);
    EXPECT_EQ(message_numbers(), c.messages);
    delete tree;
  }
}

// The table above compares messages only. This pins that the message is a mere warning: the node
// still gets word, the same type as without Delphi mode.
TEST_F(NinlCheckTest, TheLoHiWarningKeepsTheType) {
  active_settings.mode_switch_set.include(m_delphi);
  tnode* tree = builtin(in_hi_long, var(longint_def));
  checked(tree);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_type_lo_hi_dword_qword_returns_the});
  EXPECT_EQ(tree->resultdef, word_def);
  delete tree;
}

TEST_F(NinlCheckTest, OpenArraysUseTheirHighParameter) {
  // Length(a) = high + 1, never a constant.
  tnode* length = builtin(in_length_x, open_array_parameter(longint_def));
  checked(length);
  EXPECT_TRUE(message_numbers().empty());
  // The element count is known only at run time, through the bound: five elements arrive with a
  // high of 4, and the tree computes 4 + 1. The built-in itself is gone and an addition stands in
  // its place.
  ASSERT_EQ(length->nodetype, addn);
  EXPECT_TRUE(loads_high_parameter(static_cast<taddnode*>(length)->left));
  EXPECT_TRUE(is_ordinal_constant_with_value(static_cast<taddnode*>(length)->right,
                                             constexpr_from_int64(1)));
  delete length;

  // High(a) is the high parameter itself.
  tnode* high = builtin(in_high_x, open_array_parameter(longint_def));
  checked(high);
  EXPECT_TRUE(loads_high_parameter(high)) << dump(high);
  delete high;

  // SizeOf(a) is (high + 1) * 4 for 4-byte elements and high + 1 for bytes.
  struct tcase {
    tdef* const* element;
    bool multiplied;
  };
  // SizeOf is checked with a current routine set, unlike Length and High above; it is taken away
  // again after the loop. The scope receives the definition as well.
  routine.procdef = new tprocdef(2, false);
  scope->add_def(routine.procdef);
  for (const tcase& c : {tcase{&longint_def, true}, tcase{&byte_def, false}}) {
    tnode* size = builtin(in_sizeof_x, open_array_parameter(*c.element));
    checked(size);
    // With a high of 4 the longint array gives (4 + 1) * 4 = 20 bytes. For bytes the factor would
    // be 1, so the multiplication is left out and the addition is the root.
    if (c.multiplied) {
      ASSERT_EQ(size->nodetype, muln);
      EXPECT_TRUE(is_ordinal_constant_with_value(static_cast<taddnode*>(size)->right,
                                                 constexpr_from_int64(4)));
      EXPECT_EQ(static_cast<taddnode*>(size)->left->nodetype, addn);
    } else {
      EXPECT_EQ(size->nodetype, addn);
    }
    delete size;
  }
  routine.procdef = nullptr;
}

// A char pointer carries no stored length, so the characters have to be counted at run time and
// the built-in becomes a call. An untyped pointer is refused instead, as the message table shows.
TEST_F(NinlCheckTest, LengthOfCharPointersCallsTheRuntime) {
  tnode* tree = builtin(in_length_x, var(pointer_to(ansichar_def)));
  checked(tree);
  ASSERT_EQ(tree->nodetype, calln);
  EXPECT_EQ(static_cast<tcallnode*>(tree)->routine_name(), "zek_pchar_length");
  delete tree;
}

// What decides is the character width, not whether the types are the same: the source is an ansi
// string type of its own, distinct from ansistring_def, and its conversion is still dropped. Going
// to a unicode string changes the width, so that conversion has to stay.
TEST_F(NinlCheckTest, LengthDropsAConversionBetweenStringsOfOneWidth) {
  struct tcase {
    const char* name;
    tdef* const* target;
    bool dropped;
  };
  for (const tcase& c : {tcase{"AnsiString(s)", &ansistring_def, true},
                         tcase{"UnicodeString(s)", &unicodestring_def, false}}) {
    SCOPED_TRACE(c.name);
    tnode* source = var(keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 65001, true)));
    // The operand gets its type from a check of its own and the conversion gets its resultdef by
    // hand below. Both are thus typed without the conversion's own check having run, which might
    // have altered the node under test.
    run_type_check(source);
    // The conversion as the parser leaves it when it keeps one.
    tnode* converted = ttypeconvnode_impl->create(ctor_node_create{}, source, *c.target);
    converted->flags.include(nf_explicit);
    converted->resultdef = *c.target;
    tnode* tree = builtin(in_length_x, converted);
    checked(tree);
    EXPECT_EQ(static_cast<tinlinenode*>(tree)->left->nodetype, c.dropped ? loadn : typeconvn)
        << dump(tree);
    EXPECT_EQ(tree->resultdef, longint_def);
    delete tree;
  }
}

// High is the index of the last character. For 'abc' that is 3 when counting starts at one, equal
// to the length, and 2 with cs_zerobasedstrings, hence the subtraction of 1.
TEST_F(NinlCheckTest, HighOfAHeapStringIsItsLength) {
  for (bool zero_based : {false, true}) {
    SCOPED_TRACE(zero_based);
    tsavedglobal<tsettings> saved{active_settings};
    if (zero_based) active_settings.local_switch_set.include(cs_zerobasedstrings);
    tnode* tree = builtin(in_high_x, var(ansistring_def));
    checked(tree);
    // Points into the tree and steps past the subtraction if there is one, so the checks below
    // serve both cases. It owns nothing; only tree is deleted.
    const tnode* length = tree;
    if (zero_based) {
      ASSERT_EQ(tree->nodetype, subn);
      EXPECT_TRUE(is_ordinal_constant_with_value(static_cast<taddnode*>(tree)->right,
                                                 constexpr_from_int64(1)));
      length = static_cast<taddnode*>(tree)->left;
    }
    ASSERT_EQ(length->nodetype, inlinen) << dump(tree);
    EXPECT_EQ(static_cast<const tinlinenode*>(length)->inlinenumber, in_length_x);
    EXPECT_EQ(length->resultdef, longint_def);
    delete tree;
  }
}

// Abs can be computed in the precision of its operand. A widening the compiler added is therefore
// removed and the result stays s32real, while a cast written in the source is a request for
// s64real and is kept.
TEST_F(NinlCheckTest, PrecisionKeepingRealFunctionsSeeThroughImplicitConversions) {
  struct tcase {
    const char* name;
    bool explicit_cast;
    tdef* const* expected;
  };
  for (const tcase& c : {tcase{"Abs(x) converted implicitly", false, &s32real_def},
                         tcase{"Abs(Double(x))", true, &s64real_def}}) {
    SCOPED_TRACE(c.name);
    tnode* conversion = ttypeconvnode_impl->create(ctor_node_create{}, var(s32real_def),
                                                   s64real_def);
    if (c.explicit_cast) conversion->flags.include(nf_explicit);
    tnode* tree = builtin(in_abs_real, conversion);
    checked(tree);
    EXPECT_EQ(tree->resultdef, *c.expected);
    EXPECT_EQ(static_cast<tinlinenode*>(tree)->left->nodetype,
              c.explicit_cast ? typeconvn : loadn);
    delete tree;
  }
}

TEST_F(NinlCheckTest, TruncOfMarkedCurrencyDividesBy10000) {
  // A currency of the float kind, converted implicitly to a real.
  s64currency_def = keep(cfloatdef->create(ctor_def_create{}, s64currency, false));
  tnode* money = var(s64currency_def);
  run_type_check(money);
  // The mark sits on the operand beneath the conversion, so the check of Trunc has to look through
  // the conversion to find it.
  money->flags.include(nf_is_currency);
  tnode* real = ttypeconvnode_impl->create(ctor_node_create{}, money, s64real_def);
  real->resultdef = s64real_def;
  tnode* tree = builtin(in_trunc_real, real);
  checked(tree);
  // A currency is held as an integer scaled by 10000, so 12.3456 is 123456 and 123456 div 10000 =
  // 12. The integer division does the truncating, and no Trunc node remains at the root.
  ASSERT_EQ(tree->nodetype, divn) << dump(tree);
  EXPECT_EQ(static_cast<taddnode*>(tree)->left->nodetype, typeconvn);
  EXPECT_EQ(static_cast<taddnode*>(tree)->left->resultdef, int64_def);
  EXPECT_TRUE(is_ordinal_constant_with_value(static_cast<taddnode*>(tree)->right,
                                             constexpr_from_int64(10000)));
  delete tree;
}

// A method pointer holds a code address and an instance. Assigned must look at the code alone, so
// the argument becomes a field access of type code_pointer.
TEST_F(NinlCheckTest, AssignedOfAMethodPointerTestsItsCode) {
  tprocvardef* method = keep(cprocvardef->create(ctor_def_create{}, 2, false));
  method->proc_options.include(po_methodpointer);
  tnode* tree = builtin(in_assigned_x, chain({var(method)}));
  checked(tree);
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(tree->resultdef, boolean_def);
  // Assigned takes its argument as a chain: the first left is the parameter node, the second the
  // value in it. The chain survives the check and only its content is replaced.
  const tnode* value = static_cast<tcallparanode*>(static_cast<tinlinenode*>(tree)->left)->left;
  ASSERT_EQ(value->nodetype, subscriptn);
  EXPECT_EQ(value->resultdef, code_pointer);
  delete tree;
}

TEST_F(NinlCheckTest, NumbersWithoutARuleStop) {
  // A built-in number without a row stops with fatal 6063 naming it.
  for (int32_t number : {200, int32_t{in_none}, int32_t{in_break}, 10000}) {
    SCOPED_TRACE(number);
    // Each number must produce exactly one message, so the one from the previous round has to go
    // first.
    shown_messages.clear();
    tnode* tree = builtin(number, constant(1, longint_def));
    // The fatal message is recorded before the exception leaves the check, which is why it can be
    // read afterwards. The tree still belongs to the test and is deleted below.
    EXPECT_THROW(checked(tree), ECompilerAbort);
    ASSERT_EQ(message_numbers(), std::vector<int32_t>{msg_cg_unknown_internal_procedure_number});
    // The quotes are part of the search text, so 200 is not found inside a longer number such as
    // 2000.
    EXPECT_NE(shown_messages[0].text.find('"' + std::to_string(number) + '"'), std::string::npos)
        << shown_messages[0].text;
    delete tree;
  }
  // Built-ins the parser never leaves as nodes are internal errors.
  for (auto [number, code] : {std::pair{in_ofs_x, 2000101001}, std::pair{in_finalize_x, 200204231},
                              std::pair{in_initialize_x, 200204231}}) {
    tnode* tree = builtin(number, var(longint_def));
    // The tree is captured by reference: the delete below frees whatever root the interrupted
    // check left in the variable.
    expect_internal_error(code, [&] { checked(tree); });
    delete tree;
  }
}

TEST_F(NinlCheckTest, SegIsZero) {
  tnode* tree = builtin(in_seg_x, var(longint_def));
  checked(tree);
  // The result is a constant although the argument is a variable, so nothing of the argument is
  // left to evaluate.
  EXPECT_TRUE(is_ordinal_constant_with_value(tree, constexpr_from_int64(0)));
  EXPECT_EQ(tree->resultdef, longint_def);
  delete tree;
}

}  // namespace
