// Folding of built-in calls: the constant-only built-ins on constants and
// without them, and the ordinal built-ins Lo, Hi, Ord, Chr, Length,
// Assigned, Low, High, Pred, Succ, Assert and Abs.  The calls are built as
// the built-in type check leaves them: arguments type-checked, resultdef
// set.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"

namespace {

// Fixture for folding one built-in call at a time. SetUp builds the definitions that the global
// type set lacks, call() wraps type-checked arguments in a built-in node, and fold() or
// expect_kept() runs try_simplify on it. Ownership follows the outcome: a fold frees the call and
// hands the replacement to the test, while a call that stays is freed by expect_kept(). Arguments
// may move into the replacement, so tests compare raw pointers to tell a moved node from a copy.
class NinlFoldTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // Signed sizes and pointer-sized integers are mapped to 32-bit types. The Macintosh-mode case
    // of Ord reads ptr_uint_def back as the type a pointer is converted to.
    size_sint_def = longint_def;
    ptr_uint_def = ulong_def;
    string20 = keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{20}, false));
    ansistring_def =
        keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
    // The low bound is not zero on purpose: Length must be 9 - 5 + 1 = 5, whereas code that
    // ignored the low bound would answer 10.
    static_array = keep(carraydef->create(ctor_def_create{}, 5, 9, longint_def));
    static_array->assign_element_type(byte_def);
    open_array = keep(carraydef->create(ctor_def_create_open{}));
    open_array->assign_element_type(byte_def);
    // Read as a plain range, 0..-1 would have the length -1 - 0 + 1 = 0. The ado_IsDynamicArray
    // option marks the length as unknown until run time, so the tests expect the call to stay
    // rather than become 0.
    dynamic_array = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
    dynamic_array->array_options.include(ado_IsDynamicArray);
    dynamic_array->assign_element_type(byte_def);
    // (a = 5, b = 7) and a set of it.
    enumeration = keep(cenumdef->create(ctor_def_create{}));
    // The bounds match the two constants added below, 5 and 7. Low must therefore give 5, not 0,
    // and the successor of b is 8, which lies outside the type.
    enumeration->set_min_value(5);
    enumeration->set_max_value(7);
    enum_a = add_constant("a", 5);
    enum_b = add_constant("b", 7);
    enum_set = keep(csetdef->create(ctor_def_create{}, enumeration, 5, 7, false));
    // Both checks are off as the baseline, because Pred and Succ move a constant inside an
    // addition only without them. A test that needs a check includes it again under a
    // tsavedglobal.
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_overflow);
  }

  // Enters the constant in the enumeration's own symbol table, so `enumeration` must have been
  // created before the first call. The bounds are not touched here; SetUp sets them.
  tenumsym* add_constant(const char* name, int32_t value) {
    tenumsym* sym = cenumsym->create(ctor_sym_create{}, name, enumeration, value);
    enumeration->enum_symtable->add_symbol(sym, false);
    return sym;
  }

  // Hands the node back after the check so that building and checking fit in one expression, as in
  // the argument lists below.
  static tnode* typed(tnode* node) {
    run_type_check(node);
    return node;
  }
  tnode* int_constant(int64_t value, tdef* def) { return typed(constant(value, def)); }
  tnode* typed_var(tdef* def, int32_t id = 1) { return typed(var(def, id)); }

  // The call as the type check leaves it.  One argument stands in left
  // itself unless as_chain; several form a parameter chain, last first.
  static tinlinenode* call(int32_t number, std::vector<tnode*> arguments, tdef* result,
                           bool is_const = false, bool as_chain = false) {
    // Stays nil for an empty argument list, which is how the test for a constant-only call without
    // arguments gets its node.
    tnode* left = nullptr;
    if (arguments.size() == 1 && !as_chain) {
      left = arguments[0];
    } else {
      // Each pass links the new argument in front of the earlier ones. For Ptr(1, 2) the head of
      // the chain holds the offset 2 and the next node the segment 1.
      for (tnode* argument : arguments)
        left = tcallparanode_impl->create(ctor_node_create{}, argument, left);
    }
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, is_const, left));
    // The call itself never goes through the type check here, so its result type has to be set by
    // hand before try_simplify can rely on it.
    node->resultdef = result;
    return node;
  }

  // The call folded; a replacement frees it and is type-checked as the
  // type-check driver does, nil keeps it.
  std::unique_ptr<tnode> fold(tinlinenode*& node, bool for_inline = false) {
    // Drops messages left by building and checking the arguments, so that what a test reads
    // afterwards comes from this fold and the type check of its result.
    shown_messages.clear();
    tnode* result = node->try_simplify(for_inline);
    if (result != nullptr) {
      // Deleting the call must not take a moved argument with it; several tests look at the
      // argument through the result after this point. The caller's pointer is cleared through the
      // reference, so that a later delete does nothing.
      delete node;
      node = nullptr;
      // This check can add messages of its own and change the constant, as the Succ(255) cases
      // below show. A result that already has a type is left as the fold made it.
      if (result->resultdef == nullptr) run_type_check(result);
    }
    return std::unique_ptr<tnode>(result);
  }
  // A call expected to stay.
  void expect_kept(tinlinenode* node, bool for_inline = false) {
    // Guards the node while fold() runs, in case the call is left early.
    std::unique_ptr<tinlinenode> owner(node);
    std::unique_ptr<tnode> result = fold(node, for_inline);
    EXPECT_EQ(result, nullptr);
    // fold() may already have freed the node and set `node` to nil, which would leave the owner
    // with a stale pointer. Releasing it first and then deleting through `node` frees a kept call
    // once and does nothing for a replaced one.
    owner.release();
    delete node;
  }

  // The cast is unchecked: the caller must have established that the node is an ordconstn. The
  // value is read as signed, so a constant of -1 compares as -1.
  static int64_t value_of(const tnode* n) {
    return static_cast<const tordconstnode*>(n)->value.svalue();
  }

  tdef* string20 = nullptr;
  tarraydef* static_array = nullptr;
  tarraydef* open_array = nullptr;
  tarraydef* dynamic_array = nullptr;
  tenumdef* enumeration = nullptr;
  tenumsym* enum_a = nullptr;
  tenumsym* enum_b = nullptr;
  tdef* enum_set = nullptr;
};

// ---------------------------------------------------------------------------
// Constant-only built-ins

TEST_F(NinlFoldTest, ConstantOnlyBuiltinsFoldToConstants) {
  // The definitions are given as addresses of the global pointers and read when a case runs. The
  // expected value is unsigned because it is compared with the stored 64 bits, not with a signed
  // reading of them.
  struct tcase {
    const char* name;
    int32_t number;
    int64_t argument;
    tdef** argument_def;
    bool for_inline;
    uint64_t expected;
    tdef** expected_def;  // nil: the smallest integer type holding the value
  };
  // Swap exchanges the two halves of its operand, whose width comes from the built-in number:
  // $1234 becomes $3412, and $12345678 becomes $56781234 with the bytes inside each half
  // unchanged. Negating the most negative Int64 gives 2^63, the same bit pattern as the input.
  // Sqr(3) gets the smallest type that holds 9, but in the first pass it has Int64, the type given
  // to the call.
  const tcase cases[] = {
      {"Sqr(3)", in_const_sqr, 3, &longint_def, false, 9, nullptr},
      {"Sqr(3), first pass", in_const_sqr, 3, &longint_def, true, 9, &int64_def},
      {"Sqr(-3)", in_const_sqr, -3, &longint_def, false, 9, nullptr},
      {"Abs(-5)", in_const_abs, -5, &longint_def, false, 5, nullptr},
      {"Abs of the most negative", in_const_abs, INT64_MIN, &int64_def, true,
       static_cast<uint64_t>(INT64_MIN), &int64_def},
      {"Odd(3)", in_const_odd, 3, &longint_def, false, 1, &boolean_def},
      {"Odd(-4)", in_const_odd, -4, &longint_def, false, 0, &boolean_def},
      {"Swap($1234)", in_const_swap_word, 0x1234, &word_def, false, 0x3412, &word_def},
      {"Swap($12345678)", in_const_swap_long, 0x12345678, &ulong_def, false, 0x56781234,
       &ulong_def},
      {"Swap($0000000100000002)", in_const_swap_qword, 0x0000000100000002, &int64_def, false,
       0x0000000200000001, &int64_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tinlinenode* node =
        call(c.number, {int_constant(c.argument, *c.argument_def)}, int64_def, true);
    std::unique_ptr<tnode> result = fold(node, c.for_inline);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(result.get())->value.value, c.expected);
    tdef* expected_def = nullptr;
    // int_type_for_value writes its choice into expected_def, so the table does not have to spell
    // out which type is the smallest.
    if (c.expected_def != nullptr)
      expected_def = *c.expected_def;
    else
      int_type_for_value(constexpr_from_int64(static_cast<int64_t>(c.expected)), expected_def);
    EXPECT_EQ(result->resultdef, expected_def);
    // Silence is required for Abs of the most negative value too, although 2^63 does not fit in a
    // signed 64-bit integer.
    EXPECT_TRUE(shown_messages.empty());
  }
  // A square beyond 2^64 - 1 is the overflow error, and the constant 0.
  tinlinenode* node =
      call(in_const_sqr, {int_constant(int64_t{1} << 32, int64_def)}, int64_def, true);
  // The square of 2^32 is exactly 2^64, the first value that no longer fits in 64 unsigned bits.
  std::unique_ptr<tnode> result = fold(node, true);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, ordconstn);
  EXPECT_EQ(static_cast<tordconstnode*>(result.get())->value.value, 0u);
  // Only the presence of a message is checked here, not its number.
  EXPECT_FALSE(shown_messages.empty());
}

TEST_F(NinlFoldTest, PtrIsSegmentTimesSixteenPlusOffset) {
  struct tcase {
    int64_t segment, offset;
    uint32_t expected;
    bool range_error;
  };
  // Traced: 1 * 16 + 2 = 18, and -1 * 16 + 2 = -14, which as 32 unsigned bits is 4294967282. The
  // negative segment reports a range error and still gives a pointer constant with the wrapped
  // value.
  const tcase cases[] = {{1, 2, 18, false}, {0, 0, 0, false}, {-1, 2, uint32_t(-16 + 2), true}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.segment);
    tinlinenode* node = call(in_const_ptr,
                             {int_constant(c.segment, longint_def),
                              int_constant(c.offset, longint_def)},
                             void_pointer, true);
    // Folds without fold(), so the result is not type-checked afterwards; that is why typedef_ is
    // examined below and not resultdef.
    tnode* result = node->try_simplify(false);
    delete node;
    std::unique_ptr<tnode> owner(result);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, pointerconstn);
    EXPECT_EQ(static_cast<tpointerconstnode*>(result)->value, c.expected);
    EXPECT_EQ(static_cast<tpointerconstnode*>(result)->typedef_, void_pointer);
    EXPECT_EQ(message_numbers(),
              c.range_error ? std::vector<int32_t>{msg_parser_range_check_error_while_evaluating_constants}
                            : std::vector<int32_t>{});
    // Nothing else empties the list in this loop, and the next case compares all the message
    // numbers.
    shown_messages.clear();
  }
}

TEST_F(NinlFoldTest, ConstantOnlyBuiltinsWithoutConstantsGiveAnErrorNode) {
  struct tcase {
    const char* name;
    int32_t number;
    // A function instead of nodes, because the call takes its arguments over and frees them; each
    // case builds its own when it runs.
    std::function<std::vector<tnode*>()> arguments;
    int32_t message;
    std::string text;
  };
  // The type of the argument picks the message. An integer that is merely not constant is an
  // illegal expression, while a Double or a Char is reported as a non-integer with its type's
  // name. In Ptr(1, c) the first argument is fine, so the second one must be found and named.
  const tcase cases[] = {
      {"Sqr(i)", in_const_sqr, [&] { return std::vector<tnode*>{typed_var(longint_def)}; },
       msg_parser_illegal_expression, "Illegal expression"},
      {"Sqr(d)", in_const_sqr, [&] { return std::vector<tnode*>{typed_var(s64real_def)}; },
       msg_type_integer_expression_expected_but_got,
       "Integer expression expected, but got \"" + s64real_def->display_name() + "\""},
      {"Ptr(i, 2)", in_const_ptr,
       [&] { return std::vector<tnode*>{typed_var(longint_def), int_constant(2, longint_def)}; },
       msg_parser_illegal_expression, "Illegal expression"},
      {"Ptr(1, c)", in_const_ptr,
       [&] { return std::vector<tnode*>{int_constant(1, longint_def), typed_var(ansichar_def)}; },
       msg_type_integer_expression_expected_but_got,
       "Integer expression expected, but got \"" + ansichar_def->display_name() + "\""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tnode*> arguments = c.arguments();
    tinlinenode* node = call(c.number, arguments, longint_def, true);
    // The offending argument's position (a parameter node gives its value
    // its own).
    tfileposinfo where;
    where.line = 42;
    where.column = 7;
    // Constants keep their own position. An error reported at 42:7 therefore points at the
    // argument that caused it and not at its constant neighbour.
    for (tnode* argument : arguments)
      if (argument->nodetype != ordconstn) argument->fileposinfo = where;
    // Every case reports an error, so the flag is reset to keep one case from influencing the
    // next.
    error_already_shown = false;
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->nodetype, errorn);
    ASSERT_EQ(message_numbers(), std::vector<int32_t>{c.message});
    // A substring is enough; the shown text may carry more around the message itself.
    EXPECT_EQ(shown_messages[0].text.find(c.text) != std::string::npos, true)
        << shown_messages[0].text;
    EXPECT_EQ(shown_messages[0].position.line, 42);
    EXPECT_EQ(shown_messages[0].position.column, 7);
  }
}

// Even index 0 has no register on this target. The fold then answers the constant -1 and reports
// one range error, unlike the cases above, which answer an error node.
TEST_F(NinlFoldTest, ExceptionDataRegisterDoesNotExistHere) {
  tinlinenode* node =
      call(in_const_eh_return_data_regno, {int_constant(0, longint_def)}, longint_def, true);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, ordconstn);
  EXPECT_EQ(value_of(result.get()), -1);
  EXPECT_EQ(message_numbers(),
            std::vector<int32_t>{msg_type_range_check_error_while_evaluating_constants_error});
}

TEST_F(NinlFoldTest, ConstantOnlyInternalErrors) {
  // The test keeps the node in a unique_ptr because an internal error yields no replacement and
  // leaves the call to its owner.
  std::unique_ptr<tnode> empty(call(in_const_sqr, {}, longint_def, true));
  expect_internal_error(ie_fold_const_without_arguments,
                        [&] { static_cast<tinlinenode*>(empty.get())->try_simplify(false); });
  // in_length_x folds when it is an ordinary call, but here is_const is true. The flag selects the
  // constant-only path, and that path does not know this number.
  std::unique_ptr<tnode> other(call(in_length_x, {int_constant(1, longint_def)}, longint_def, true));
  expect_internal_error(ie_fold_const_unknown_number,
                        [&] { static_cast<tinlinenode*>(other.get())->try_simplify(false); });
}

// ---------------------------------------------------------------------------
// Ordinal built-ins

TEST_F(NinlFoldTest, LoAndHiOfConstants) {
  struct tcase {
    int32_t number;
    int64_t argument;
    int64_t expected;
    tdef** expected_def;
  };
  // The number alone decides where the value is split: the word forms take 8 bits, the long forms
  // 16 and the qword forms 32. In_hi_word on $1234 thus gives $12, and in_lo_qword keeps the lower
  // $55667788.
  const tcase cases[] = {
      {in_lo_word, 0x1234, 0x34, &byte_def},
      {in_hi_word, 0x1234, 0x12, &byte_def},
      {in_lo_long, 0x12345678, 0x5678, &word_def},
      {in_hi_long, 0x12345678, 0x1234, &word_def},
      {in_lo_qword, 0x1122334455667788, 0x55667788, &ulong_def},
      {in_hi_qword, 0x1122334455667788, 0x11223344, &ulong_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(inline_number_name(c.number));
    // All arguments are Int64 constants, so a fold that took the width from the argument's type
    // instead of the built-in number would fail here.
    tinlinenode* node = call(c.number, {int_constant(c.argument, int64_def)}, *c.expected_def);
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(value_of(result.get()), c.expected);
    EXPECT_EQ(result->resultdef, *c.expected_def);
  }
  // With a variable there is no value to split, and the call stays.
  expect_kept(call(in_hi_word, {typed_var(word_def)}, byte_def));
}

TEST_F(NinlFoldTest, OrdByTheArgumentsType) {
  tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, byte_def));
  struct tcase {
    const char* name;
    // One of the two argument fields is filled in: this one for a global definition, the next for
    // a definition that belongs to the fixture or the test.
    tdef** argument_def;
    tdef* argument_def_direct;
    bool mac_mode;
    tdef** converted_to;  // nil: the argument itself or kept
    bool kept;
  };
  // Integers and Currency come back as they are. Boolean and AnsiChar convert to Byte, WideChar to
  // Word and an enumeration to LongInt. A pointer is accepted only in Macintosh mode; otherwise
  // the call stays.
  const tcase cases[] = {
      {"LongInt", &longint_def, nullptr, false, nullptr, false},
      {"Currency", &s64currency_def, nullptr, false, nullptr, false},
      {"Boolean", &boolean_def, nullptr, false, &byte_def, false},
      {"AnsiChar", &ansichar_def, nullptr, false, &byte_def, false},
      {"WideChar", &widechar_def, nullptr, false, &word_def, false},
      {"enumeration", nullptr, enumeration, false, &longint_def, false},
      {"pointer, Macintosh mode", nullptr, pointer, true, &ptr_uint_def, false},
      {"pointer", nullptr, pointer, false, nullptr, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Scoped to one iteration, so that the Macintosh mode of one case does not reach the plain
    // pointer case after it.
    tsavedglobal<tmodeswitches> saved_modes{active_settings.mode_switch_set};
    if (c.mac_mode) active_settings.mode_switch_set.include(m_mac);
    tdef* def = c.argument_def != nullptr ? *c.argument_def : c.argument_def_direct;
    // Kept as a raw pointer to show that the fold hands over this very node. In the kept case it
    // is freed along with the call and must not be used afterwards.
    tnode* argument = typed_var(def);
    tinlinenode* node = call(in_ord_x, {argument}, longint_def);
    if (c.kept) {
      expect_kept(node);
      continue;
    }
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    if (c.converted_to == nullptr) {
      // No conversion node may be wrapped around an argument that is already an integer.
      EXPECT_EQ(result.get(), argument);
    } else {
      ASSERT_EQ(result->nodetype, typeconvn);
      EXPECT_TRUE(result->flags.contains(nf_internal));
      EXPECT_EQ(static_cast<ttypeconvnode*>(result.get())->left, argument);
      // The type follows the argument and not the call, whose own result type is LongInt in every
      // case: Ord of a Boolean is a Byte here.
      EXPECT_EQ(result->resultdef, *c.converted_to);
    }
  }

  // A generic parameter answers a placeholder 0.
  tinlinenode* generic = call(in_ord_x, {typed_var(undefined_def)}, longint_def);
  std::unique_ptr<tnode> placeholder = fold(generic);
  ASSERT_NE(placeholder, nullptr);
  ASSERT_EQ(placeholder->nodetype, ordconstn);
  EXPECT_EQ(value_of(placeholder.get()), 0);
  EXPECT_TRUE(placeholder->flags.contains(nf_generic_para));

  // A void argument keeps the call after 4007; a real is excluded by the
  // type check.
  std::unique_ptr<tinlinenode> void_call(call(in_ord_x, {typed_var(void_def)}, longint_def));
  // This call bypasses fold(), so the list has to be emptied by hand before the message is
  // compared.
  shown_messages.clear();
  EXPECT_EQ(void_call->try_simplify(false), nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_type_ordinal_expression_expected});
  std::unique_ptr<tinlinenode> real_call(call(in_ord_x, {typed_var(s64real_def)}, longint_def));
  expect_internal_error(ie_fold_ord_kind, [&] { real_call->try_simplify(false); });
}

TEST_F(NinlFoldTest, ChrBecomesAnInternalConversionToAnsiChar) {
  tnode* argument = typed_var(byte_def);
  tinlinenode* node = call(in_chr_byte, {argument}, ansichar_def);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, typeconvn);
  EXPECT_TRUE(result->flags.contains(nf_internal));
  // The operand is moved under the conversion, not copied.
  EXPECT_EQ(static_cast<ttypeconvnode*>(result.get())->left, argument);
  EXPECT_EQ(result->resultdef, ansichar_def);
}

TEST_F(NinlFoldTest, LengthOfConstantsAndStaticTypes) {
  struct tcase {
    const char* name;
    std::function<tnode*()> argument;
    int64_t expected;  // -1: not folded
  };
  // A string constant counts its characters, a single character of either width is 1, and a static
  // array gives 9 - 5 + 1 = 5. For string[20] the 20 is only the capacity, so the call has to
  // stay, as it does for the other strings and arrays sized at run time. An integer argument is
  // also left alone, without an error.
  const tcase cases[] = {
      {"'abc'", [&] { return typed(tstringconstnode_impl->create(ctor_node_create{}, "abc")); }, 3},
      {"a Char", [&] { return typed_var(ansichar_def); }, 1},
      {"a WideChar", [&] { return typed_var(widechar_def); }, 1},
      {"array[5..9]", [&] { return typed_var(static_array); }, 5},
      {"an open array", [&] { return typed_var(open_array); }, -1},
      {"a dynamic array", [&] { return typed_var(dynamic_array); }, -1},
      {"an AnsiString", [&] { return typed_var(ansistring_def); }, -1},
      {"a string[20]", [&] { return typed_var(string20); }, -1},
      {"an Integer", [&] { return typed_var(longint_def); }, -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tinlinenode* node = call(in_length_x, {c.argument()}, longint_def);
    if (c.expected < 0) {
      expect_kept(node);
      continue;
    }
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(value_of(result.get()), c.expected);
    // Length keeps the type given to the call, unlike Sqr above, which picks the smallest type for
    // its value.
    EXPECT_EQ(result->resultdef, longint_def);
  }
}

TEST_F(NinlFoldTest, AssignedOfAConstantBecomesAComparisonWithNil) {
  tnode* nil = typed(tnilnode_impl->create(ctor_node_create{}));
  // The last argument of call() forces a parameter chain even though there is a single argument;
  // without it the nil node would sit in left directly.
  tinlinenode* node = call(in_assigned_x, {nil}, boolean_def, false, true);
  // Uses try_simplify directly, since fold() would type-check an untyped comparison and the test
  // wants to see the node as the fold built it.
  tnode* result = node->try_simplify(false);
  delete node;
  std::unique_ptr<tnode> owner(result);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, unequaln);
  // The left side is the original argument, still alive after the call was deleted; the right side
  // is a second nil node.
  EXPECT_EQ(static_cast<taddnode*>(result)->left, nil);
  EXPECT_EQ(static_cast<taddnode*>(result)->right->nodetype, niln);

  // A pointer variable is not a constant, so its test is left in place for later stages.
  expect_kept(call(in_assigned_x, {typed_var(void_pointer)}, boolean_def, false, true));
}

TEST_F(NinlFoldTest, LowAndHighOfTypes) {
  struct tcase {
    const char* name;
    std::function<tnode*()> argument;
    bool high;
    bool zero_based;
    // INT64_MIN serves as the mark because -1 or 0 could be real bounds; no case in the table
    // expects it as a value.
    int64_t expected;  // INT64_MIN: not folded
    std::function<tdef*()> expected_def;
  };
  const int64_t kept = INT64_MIN;
  // Wraps a definition in a function, the form expected_def has. Kept cases pass nil there, which
  // is fine because the loop moves on before calling it.
  auto def = [](tdef* d) { return [d] { return d; }; };
  // A set answers for its element type, so High gives 7 with the enumeration as type. An array
  // answers in its index type, LongInt, not in its element type Byte. For strings, Low is 1 or,
  // when zero-based, 0 for an AnsiString, whose High depends on the run-time length and stays. A
  // string[20] has the fixed bounds 0 and 20. A generic parameter gives a placeholder 0 even for
  // High.
  const tcase cases[] = {
      {"Low(Byte)", [&] { return typed_var(byte_def); }, false, false, 0, def(byte_def)},
      {"High(Byte)", [&] { return typed_var(byte_def); }, true, false, 255, def(byte_def)},
      {"High(ShortInt)", [&] { return typed_var(shortint_def); }, true, false, 127,
       def(shortint_def)},
      {"Low(enumeration)", [&] { return typed_var(enumeration); }, false, false, 5,
       def(enumeration)},
      {"High(set of enumeration)", [&] { return typed_var(enum_set); }, true, false, 7,
       def(enumeration)},
      {"Low(array[5..9])", [&] { return typed_var(static_array); }, false, false, 5,
       def(longint_def)},
      {"High(array[5..9])", [&] { return typed_var(static_array); }, true, false, 9,
       def(longint_def)},
      {"High(open array)", [&] { return typed_var(open_array); }, true, false, kept, nullptr},
      {"High(dynamic array)", [&] { return typed_var(dynamic_array); }, true, false, kept,
       nullptr},
      {"Low(AnsiString)", [&] { return typed_var(ansistring_def); }, false, false, 1,
       def(byte_def)},
      {"Low(AnsiString), zero-based", [&] { return typed_var(ansistring_def); }, false, true, 0,
       def(byte_def)},
      {"High(AnsiString)", [&] { return typed_var(ansistring_def); }, true, false, kept, nullptr},
      {"Low(string[20])", [&] { return typed_var(string20); }, false, false, 0, def(byte_def)},
      {"High(string[20])", [&] { return typed_var(string20); }, true, false, 20, def(byte_def)},
      {"High(generic parameter)", [&] { return typed_var(undefined_def); }, true, false, 0,
       def(byte_def)},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the switches at the end of each iteration, so that cs_zerobasedstrings affects one
    // case only.
    tsavedglobal<tlocalswitches> saved{active_settings.local_switch_set};
    if (c.zero_based) active_settings.local_switch_set.include(cs_zerobasedstrings);
    tinlinenode* node = call(c.high ? in_high_x : in_low_x, {c.argument()}, longint_def);
    if (c.expected == kept) {
      expect_kept(node);
      continue;
    }
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(value_of(result.get()), c.expected);
    EXPECT_EQ(result->resultdef, c.expected_def());
    EXPECT_TRUE(shown_messages.empty());
  }

  std::unique_ptr<tinlinenode> real_call(call(in_high_x, {typed_var(s64real_def)}, longint_def));
  // A real type has no ordinal bounds; reaching the fold with one is an internal error, not a
  // message to the user.
  expect_internal_error(ie_fold_low_high_kind, [&] { real_call->try_simplify(false); });
}

TEST_F(NinlFoldTest, PredAndSuccOfConstants) {
  struct tcase {
    const char* name;
    int32_t number;
    int64_t value;
    tdef** def;
    bool for_inline;
    bool range_checks;
    int64_t expected;
    tdef** expected_def;  // nil: the smallest integer type holding the value
    // The constant's own range check; its type check reports by it.
    bool range_check;
    // The single entry -1 means that the messages are not compared; an empty list means that there
    // must be none.
    std::vector<int32_t> messages;
  };
  // The pass decides whether the type may grow. During the type check Succ(255) is 256 in the
  // smallest type that holds it, and Pred(0) is -1. In the first pass the Byte type is kept, so
  // 256 is cut to its low 8 bits, 0. A Char stays a Char: the successor of 'a' is 'b'.
  const tcase cases[] = {
      {"Succ(255), type check", in_succ_x, 255, &byte_def, false, false, 256, nullptr, true, {}},
      // The constant's type check cuts the value; whether it warns is its own
      // rule.
      {"Succ(255), first pass", in_succ_x, 255, &byte_def, true, false, 0, &byte_def, false,
       {-1}},
      {"Succ(255), first pass, range checks", in_succ_x, 255, &byte_def, true, true, 0,
       &byte_def, true, {msg_type_range_check_error_while_evaluating_constants_error}},
      {"Pred(0)", in_pred_x, 0, &longint_def, false, false, -1, nullptr, true, {}},
      {"Succ('a')", in_succ_x, 'a', &ansichar_def, false, false, 'b', &ansichar_def, true, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tinlinenode* node = call(c.number, {int_constant(c.value, *c.def)}, *c.def);
    // The switch is set on the node and not in active_settings. Both branches write it, so the
    // case does not depend on what the node was created with.
    if (c.range_checks)
      node->localswitches.include(cs_check_range);
    else
      node->localswitches.exclude(cs_check_range);
    std::unique_ptr<tnode> result = fold(node, c.for_inline);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(value_of(result.get()), c.expected);
    tdef* expected_def = nullptr;
    if (c.expected_def != nullptr)
      expected_def = *c.expected_def;
    else
      int_type_for_value(constexpr_from_int64(c.expected), expected_def);
    EXPECT_EQ(result->resultdef, expected_def);
    // The flag is false only for the first pass without range checks; there the cut to 0 is
    // allowed to happen without the constant being marked for checking.
    EXPECT_EQ(static_cast<tordconstnode*>(result.get())->range_check, c.range_check);
    if (c.messages != std::vector<int32_t>{-1}) {
      EXPECT_EQ(message_numbers(), c.messages);
    }
  }

  // Succ of an enumeration's highest value is out of range.
  tnode* b = typed(create_ordinal_constant_from_symbol_value(enum_b));
  tinlinenode* node = call(in_succ_x, {b}, enumeration);
  // b is 7, the highest value, so the successor would be 8. The constant keeps the enumeration
  // type and a range error is reported; the value itself is not examined.
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->resultdef, enumeration);
  EXPECT_EQ(message_numbers(),
            std::vector<int32_t>{msg_type_range_check_error_while_evaluating_constants_error});
}

TEST_F(NinlFoldTest, PredAndSuccOfAnAdditionMoveTheConstant) {
  struct tcase {
    const char* name;
    int32_t number;
    tnodetype operation;
    bool constant_left;
    tdef** constant_def;
    // cs_do_assertion has nothing to do with arithmetic, which lets it stand for the absence of a
    // check in this table.
    tlocalswitch check;  // cs_do_assertion: no check in force
    int64_t expected;    // INT64_MIN: not folded
  };
  const int64_t kept = INT64_MIN;
  // The direction depends on the side and the operation. Pred(x - 1) is x - 2, so the constant
  // grows although the built-in steps down, while Succ(5 - x) is 6 - x. With a check in force x +
  // 1 might fail where x + 2 does not, or the reverse, so the call stays. It also stays when the
  // constant's type differs from that of the operation.
  const tcase cases[] = {
      {"Succ(x + 1)", in_succ_x, addn, false, &longint_def, cs_do_assertion, 2},
      {"Pred(x - 1)", in_pred_x, subn, false, &longint_def, cs_do_assertion, 2},
      {"Pred(x + 1)", in_pred_x, addn, false, &longint_def, cs_do_assertion, 0},
      {"Succ(1 + x)", in_succ_x, addn, true, &longint_def, cs_do_assertion, 2},
      {"Succ(5 - x)", in_succ_x, subn, true, &longint_def, cs_do_assertion, 6},
      {"Succ(x + 1), overflow checks", in_succ_x, addn, false, &longint_def, cs_check_overflow,
       kept},
      {"Succ(x + 1), range checks", in_succ_x, addn, false, &longint_def, cs_check_range, kept},
      {"Succ(x + Byte(1))", in_succ_x, addn, false, &byte_def, cs_do_assertion, kept},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tsavedglobal<tlocalswitches> saved{active_settings.local_switch_set};
    if (c.check != cs_do_assertion) active_settings.local_switch_set.include(c.check);
    const int64_t start = c.operation == subn && c.constant_left ? 5 : 1;
    // Held separately because the fold changes this node in place; its value is read again after
    // the fold.
    tnode* constant_node = int_constant(start, *c.constant_def);
    tnode* x = typed_var(longint_def);
    tnode* operation =
        c.constant_left ? taddnode_impl->create(ctor_node_create{}, c.operation, constant_node, x)
                        : taddnode_impl->create(ctor_node_create{}, c.operation, x, constant_node);
    // The operation is not type-checked, so it gets its result type by hand, the same LongInt as
    // the call.
    operation->resultdef = longint_def;
    tinlinenode* node = call(c.number, {operation}, longint_def);
    if (c.expected == kept) {
      expect_kept(node);
      continue;
    }
    std::unique_ptr<tnode> result = fold(node);
    // The addition itself is the result, with only its constant changed, and the wrapping call is
    // gone.
    ASSERT_EQ(result.get(), operation);
    EXPECT_EQ(result->nodetype, c.operation);
    EXPECT_EQ(value_of(constant_node), c.expected);
  }
}

TEST_F(NinlFoldTest, AssertDisappearsWithAssertionsOff) {
  for (bool assertions : {false, true}) {
    SCOPED_TRACE(assertions);
    tsavedglobal<tlocalswitches> saved{active_settings.local_switch_set};
    if (assertions)
      active_settings.local_switch_set.include(cs_do_assertion);
    else
      active_settings.local_switch_set.exclude(cs_do_assertion);
    // Only the condition is passed, as a chain of one and without a message.
    tinlinenode* node = call(in_assert_x_y, {typed_var(boolean_def)}, void_def, false, true);
    if (assertions) {
      expect_kept(node);
      continue;
    }
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    // An empty statement replaces the call, and the condition goes with it, so it is not evaluated
    // when assertions are off.
    EXPECT_EQ(result->nodetype, nothingn);
  }
}

TEST_F(NinlFoldTest, AbsOfAnIntegerConstant) {
  struct tcase {
    int64_t value;
    uint64_t expected;
  };
  for (const tcase& c : {tcase{-5, 5}, tcase{7, 7}, tcase{0, 0}}) {
    SCOPED_TRACE(c.value);
    tinlinenode* node = call(in_abs_long, {int_constant(c.value, longint_def)}, longint_def);
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(result.get())->value.value, c.expected);
    // The LongInt type is kept here, whereas in_const_abs above gives the smallest type for the
    // value.
    EXPECT_EQ(result->resultdef, longint_def);
  }
  expect_kept(call(in_abs_long, {typed_var(longint_def)}, longint_def));
}

TEST_F(NinlFoldTest, OtherNumbersKeepTheCall) {
  // in_const_sqr is in the list because the number alone is not enough: without the is_const flag
  // it is not folded, even with a constant argument.
  for (int32_t number : {int32_t{in_none}, int32_t{in_sizeof_x}, int32_t{in_const_sqr},
                         int32_t{in_write_x}}) {
    SCOPED_TRACE(number);
    expect_kept(call(number, {int_constant(3, longint_def)}, longint_def));
  }
}

}  // namespace
