/*
 * Constant nodes are built by hand on top of a fixture that first fills the global type
 * definitions, then sent through check_types, first_pass, emit_data or a unit file. The tests
 * compare the resulting fields, bytes and messages. Messages pile up in shown_messages for the
 * length of a test, so a test either clears the list between cases or counts on from the earlier
 * total. Type checking may replace a node, which is why many nodes pass through the checked helper
 * before use. Settings and type slots are globals that the fixture saves and puts back, so a test
 * may change them freely.
 */
#include <bit>
// Constant nodes: the type chosen for integer constants, range checks of
// ordinal and floating-point constants, comparison, the nil conversion of
// pointer constants, string literal types and code-page conversions, set
// operations, the stream form, the nodes made for constant symbols, the
// sizes emit_data reports, the dumps and the tree-query answers.

#include "nodes/ncon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symvar.h"
#include "symbols/symglobals.h"
#include "test_node_classes.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace {

// Two builders because one signed argument cannot cover the whole range: the upper bound of qword,
// ~0ULL, does not fit int64_t and has to go through the unsigned one.
Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }
Tconstexprint u(uint64_t v) { return constexpr_from_qword(v); }

class NconTest : public NodeTestBase {
protected:
  // Order matters here: the init calls precede the first definition, and void_def must exist
  // before void_pointer is created from it. The bounds given to each ordinal matter as well,
  // because the tests on type choice and range checks depend on them.
  void SetUp() override {
    NodeTestBase::SetUp();
    init_symdef_ord();
    init_symdef_ptr();
    init_symdef_array();
    init_symvar();
    byte_def = ord(u8bit, s(0), s(255));
    shortint_def = ord(s8bit, s(-128), s(127));
    word_def = ord(u16bit, s(0), s(65535));
    smallint_def = ord(s16bit, s(-32768), s(32767));
    ulong_def = ord(u32bit, s(0), s(4294967295LL));
    longint_def = ord(s32bit, s(-2147483648LL), s(2147483647LL));
    qword_def = ord(u64bit, s(0), u(~0ULL));
    int64_def = ord(s64bit, s(std::numeric_limits<int64_t>::min()),
                    s(std::numeric_limits<int64_t>::max()));
    void_def = ord(uvoid, s(0), s(0));
    boolean_def = ord(pasbool1, s(0), s(1));
    ansichar_def = ord(uchar, s(0), s(255));
    widechar_def = ord(uwidechar, s(0), s(65535));
    s32real_def = real(s32real);
    s64real_def = real(s64real);
    void_pointer = keep(cpointerdef->create(ctor_def_create{}, void_def));
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    widestring_def = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
    register_ncon_node_classes();
  }

  template <typename T>
  T* keep(T* def) {
    // Definitions go to in_module rather than to a smart pointer, so tests never delete them. The
    // pointer comes back with its own type, which lets callers set fields such as set_base.
    return in_module(def);
  }
  tdef* ord(tordtype kind, Tconstexprint low, Tconstexprint high) {
    return keep(corddef->create(ctor_def_create{}, kind, low, high, false));
  }
  tdef* real(tfloattype kind) { return keep(cfloatdef->create(ctor_def_create{}, kind, false)); }
  tdef* ansi(uint16_t code_page) {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page, false));
  }

  // Type-checks a node; a replacement takes its place.
  static tnode* checked(tnode* node) {
    // A null result means the node itself stays. Otherwise the old node is freed here, so the
    // pointer passed in must not be used after the call; callers wrap the returned one.
    tnode* replacement = node->check_types();
    if (replacement == nullptr) return node;
    delete node;
    return replacement;
  }

  // Writes a tree to a unit file and reads it back.
  std::unique_ptr<tnode> round_trip(tnode* tree) {
    // The process id keeps test programs running at the same time out of each other's files.
    // Within one process the same name is used again, which works because the folder is removed at
    // the end of each call.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("ncon_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string name = (folder / "consts.zaz").string();
    {
      // The inner block ends the writer's life before the same file is opened for reading.
      Tcompilerppufile file(name);
      EXPECT_TRUE(file.create_for_writing());
      // Must come before the write: it prepares the references to definitions that go into the
      // file in place of pointers. The matching resolve_deref_info after loading turns them back
      // into pointers, and comparisons of definitions such as typedef_ rely on it.
      tree->build_deref_info();
      write_node_tree(file, tree);
      file.finish_and_close();
    }
    Tcompilerppufile file(name);
    EXPECT_TRUE(file.open_for_reading());
    std::unique_ptr<tnode> back(load_node_tree(file));
    back->resolve_deref_info();
    std::filesystem::remove_all(folder);
    return back;
  }

  static std::string dump(const tnode* node) {
    std::ostringstream out;
    node->dump_data(out);
    return out.str();
  }

  // Back before the definitions they point to are freed.
  tsavedglobal<tdef* [global_def_slot_count]> saved_slots{global_def_slots};
  // Members are constructed before SetUp runs, so these two hold the state from before the fixture
  // touched the globals.
  tsavedglobal<tsettings> saved_settings{active_settings};
};

// ---------------------------------------------------------------------------
// Ordinal constants

TEST_F(NconTest, IntegerConstantsTakeTheSmallestTypeSignedFirst) {
  // At each width the signed type is tried before the unsigned one. So 127 is a shortint, 128 no
  // longer fits and becomes a byte, and 256 goes to smallint although word could hold it too. For
  // -129 the byte is out of the question and smallint is next. Only values above the int64 maximum
  // reach qword.
  struct {
    Tconstexprint value;
    tdef** expected;
  } const cases[] = {
      {s(100), &shortint_def},        {s(127), &shortint_def},
      {s(128), &byte_def},            {s(255), &byte_def},
      {s(256), &smallint_def},        {s(-129), &smallint_def},
      {s(32768), &word_def},          {s(40000), &word_def},
      {s(65536), &longint_def},       {s(2147483648LL), &ulong_def},
      {s(3000000000LL), &ulong_def},  {s(4294967296LL), &int64_def},
      {s(-2147483649LL), &int64_def}, {u(9223372036854775808ULL), &qword_def},
  };
  for (const auto& c : cases) {
    std::unique_ptr<tordconstnode> node(create_integer_constant(c.value));
    EXPECT_EQ(node->typedef_, *c.expected) << constexpr_to_str(c.value);
    EXPECT_TRUE(node->range_check);
    EXPECT_TRUE(constexpr_equal(node->value, c.value));
  }
  // The second argument is a lower limit on the type, not a fixed choice. The value 1 alone would
  // be a shortint and is raised to longint; 300 does not fit the requested byte, so its own type,
  // smallint, wins.
  std::unique_ptr<tordconstnode> widened(create_integer_constant_at_least(s(1), longint_def));
  EXPECT_EQ(widened->typedef_, longint_def);
  std::unique_ptr<tordconstnode> kept(create_integer_constant_at_least(s(300), byte_def));
  EXPECT_EQ(kept->typedef_, smallint_def);
}

TEST_F(NconTest, OrdinalCheckFitsTheValueToItsType) {
  // A subrange 0..10 stored in one byte, so that the declared range and the storage size differ.
  tdef* small_range = ord(u8bit, s(0), s(10));
  struct {
    bool range_check;
    bool internal;
    int32_t messages;
  } const cases[] = {{true, false, 1}, {false, false, 1}, {false, true, 0}};
  // Warnings have to be let through, or the message counts below might miss one.
  compile_status.verbosity_mask |= vl_warning;
  for (const auto& c : cases) {
    shown_messages.clear();
    std::unique_ptr<tordconstnode> node(
        tordconstnode_impl->create(ctor_node_create{}, s(300), small_range, c.range_check));
    // The mark has to be set before check_types, which reads it to decide whether to stay silent.
    if (c.internal) node->flags.include(nf_internal);
    EXPECT_EQ(node->check_types(), nullptr);
    EXPECT_EQ(node->resultdef, small_range);
    EXPECT_EQ(static_cast<int32_t>(shown_messages.size()), c.messages);
    // The value is cut to the storage size, not to the declared range: 300 is 0x12C, its low byte
    // 0x2C is 44, and 44 is still above the upper bound of 10.
    EXPECT_EQ(node->value.value, 300u & 0xFF);  // truncated to one byte
  }
  // Taken as a difference, because the loop above has already raised the total. With range_check
  // on, the message counts as an error.
  const int32_t errors_before = compile_status.error_total;
  std::unique_ptr<tordconstnode> checked_node(
      tordconstnode_impl->create(ctor_node_create{}, s(300), small_range, true));
  checked_node->check_types();
  EXPECT_EQ(compile_status.error_total, errors_before + 1);
  // A generic parameter's value is left alone.
  std::unique_ptr<tordconstnode> generic(
      tordconstnode_impl->create(ctor_node_create{}, s(300), small_range, true));
  generic->flags.include(nf_generic_para);
  generic->check_types();
  EXPECT_EQ(generic->value.value, 300u);
}

TEST_F(NconTest, OrdinalValueOfReportsNonOrdinalsAndNonConstants) {
  std::unique_ptr<tnode> five(create_integer_constant(s(5)));
  // Neither this call nor the ones below require a type check first; the value is read straight
  // from the fresh node.
  EXPECT_EQ(ordinal_value_of(five.get()).value, 5u);
  EXPECT_TRUE(shown_messages.empty());
  std::unique_ptr<tnode> text(tstringconstnode_impl->create(ctor_node_create{}, std::string("x")));
  const Tconstexprint from_string = ordinal_value_of(text.get());
  // After the message the caller still gets a usable result, a signed zero, so it can carry on.
  EXPECT_EQ(from_string.value, 0u);
  EXPECT_TRUE(from_string.is_signed);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("Ordinal expression expected"), std::string::npos);
  // A string is a constant of the wrong sort, while this node is no constant at all, and the two
  // get different messages. The list is not cleared in between, so the count goes on to 2.
  std::unique_ptr<tnode> statement(tnothingnode_impl->create(ctor_node_create{}));
  ordinal_value_of(statement.get());
  ASSERT_EQ(shown_messages.size(), 2u);
  EXPECT_NE(shown_messages[1].text.find("Constant Expression expected"), std::string::npos);
}

TEST_F(NconTest, TrueConstantNeedsABooleanOrdinal) {
  std::unique_ptr<tnode> yes(tordconstnode_impl->create(ctor_node_create{}, s(1), boolean_def, false));
  std::unique_ptr<tnode> no(tordconstnode_impl->create(ctor_node_create{}, s(0), boolean_def, false));
  EXPECT_TRUE(is_true_constant(yes.get()));
  EXPECT_FALSE(is_true_constant(no.get()));
  // The value is 1, but its type is shortint. Asking whether it is true is then a caller's mistake
  // and raises an internal error instead of answering yes or no.
  std::unique_ptr<tnode> number(create_integer_constant(s(1)));
  expect_internal_error(2013111601, [&] { is_true_constant(number.get()); });
}

// ---------------------------------------------------------------------------
// Floating-point constants

TEST_F(NconTest, RealConstantsAreRoundedAndCheckedForRange) {
  std::unique_ptr<trealconstnode> single(
      trealconstnode_impl->create(ctor_node_create{}, 0.1, s32real_def));
  // The constructor already rounds to the target type. The nearest single to 0.1 differs from the
  // nearest double, so comparing with plain 0.1 would fail.
  EXPECT_EQ(single->value, static_cast<double>(0.1f));
  std::unique_ptr<trealconstnode> price(
      trealconstnode_impl->create(ctor_node_create{}, 1.23456, s64real_def));
  // The currency form is the value times 10000, rounded: 1.23456 gives 12345.6 and so 12346.
  EXPECT_EQ(price->value_currency, 12346);

  tdef* comp_def = real(s64comp);
  // The largest single is about 3.4e38, so 1e39 overflows it, but this is reported only with
  // cs_ieee_errors on. The limit of comp is that of a signed 64-bit integer, about 9.22e18, and
  // 1e19 is reported even with the switch off. Of the two infinities only the positive one gives a
  // message.
  struct {
    double value;
    tdef* def;
    bool ieee_errors;
    bool message;
  } const cases[] = {
      {1e39, s32real_def, true, true},
      {1e39, s32real_def, false, false},
      {1e19, comp_def, false, true},
      {-std::numeric_limits<double>::infinity(), s64real_def, true, false},
      {std::numeric_limits<double>::infinity(), s64real_def, true, true},
  };
  for (const auto& c : cases) {
    shown_messages.clear();
    // Reset together with the list, so an error shown for one case cannot influence the next.
    error_already_shown = false;
    if (c.ieee_errors)
      active_settings.local_switch_set.include(cs_ieee_errors);
    else
      active_settings.local_switch_set.exclude(cs_ieee_errors);
    std::unique_ptr<trealconstnode> node(
        trealconstnode_impl->create(ctor_node_create{}, c.value, c.def));
    EXPECT_EQ(node->check_types(), nullptr);
    EXPECT_EQ(shown_messages.size(), c.message ? 1u : 0u) << c.value;
  }

  // The constructor refuses a definition that is not a float, and then a float kind it does not
  // handle.
  expect_internal_error(2002022402,
                        [&] { trealconstnode_impl->create(ctor_node_create{}, 1.0, longint_def); });
  expect_internal_error(2013102701,
                        [&] { trealconstnode_impl->create(ctor_node_create{}, 1.0, real(s128real)); });
  // Kept for last, because with no floating-point unit even the s64real constant that worked above
  // is refused. The fixture restores the setting.
  active_settings.fpu_kind = fpu_none;
  expect_internal_error(2008022401,
                        [&] { trealconstnode_impl->create(ctor_node_create{}, 1.0, s64real_def); });
}

TEST_F(NconTest, SignedZerosAndNaNsAreNotEqualConstants) {
  auto make = [&](double v) {
    return std::unique_ptr<tnode>(trealconstnode_impl->create(ctor_node_create{}, v, s64real_def));
  };
  EXPECT_TRUE(nodes_equal(make(1.5).get(), make(1.5).get()));
  // A plain == would call the zeros equal, yet exchanging them can change a result: 1/0.0 is plus
  // infinity and 1/-0.0 is minus infinity.
  EXPECT_FALSE(nodes_equal(make(0.0).get(), make(-0.0).get()));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(nodes_equal(make(nan).get(), make(nan).get()));
  // Fast math gives up the sign of zero but not the rule for NaN, which stays unequal even to a
  // node built from the same value.
  active_settings.optimizer_switch_set.include(cs_opt_fastmath);
  EXPECT_TRUE(nodes_equal(make(0.0).get(), make(-0.0).get()));
  EXPECT_FALSE(nodes_equal(make(nan).get(), make(nan).get()));
  // Different float kinds never compare equal.
  std::unique_ptr<tnode> single(trealconstnode_impl->create(ctor_node_create{}, 1.5, s32real_def));
  EXPECT_FALSE(nodes_equal(make(1.5).get(), single.get()));
}

// ---------------------------------------------------------------------------
// Pointer constants and nil

TEST_F(NconTest, UntypedNullPointerBecomesNil) {
  tnode* untyped = checked(tpointerconstnode_impl->create(ctor_node_create{}, 0u, void_pointer));
  // Ownership starts only after checked has returned, because the node first created has been
  // deleted and replaced by the nil node.
  std::unique_ptr<tnode> guard(untyped);
  EXPECT_EQ(untyped->nodetype, niln);
  // Becoming nil takes both a zero value and an untyped pointer. The typed zero here and the
  // untyped 64 below each miss one of the two conditions and stay pointer constants.
  tdef* typed_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  std::unique_ptr<tnode> typed(checked(tpointerconstnode_impl->create(ctor_node_create{}, 0u, typed_pointer)));
  EXPECT_EQ(typed->nodetype, pointerconstn);
  EXPECT_EQ(typed->resultdef, typed_pointer);
  std::unique_ptr<tnode> address(checked(tpointerconstnode_impl->create(ctor_node_create{}, 64u, void_pointer)));
  EXPECT_EQ(address->nodetype, pointerconstn);
  EXPECT_EQ(dump(address.get()), "value = $00000040\n");
  // The tree queries read both kinds of value.
  EXPECT_EQ(constant_ordinal_value(address.get()).value, 64u);
  std::unique_ptr<tnode> number(create_integer_constant(s(-3)));
  EXPECT_EQ(constant_ordinal_value(number.get()).svalue(), -3);
}

// ---------------------------------------------------------------------------
// String constants

TEST_F(NconTest, StringLiteralsAreTypedAsConstantCharArrays) {
  // The empty text is the edge case: its bounds are 0..-1, an array without elements, while "abc"
  // gets 0..2.
  for (const std::string& text : {std::string("abc"), std::string()}) {
    std::unique_ptr<tstringconstnode> literal(tstringconstnode_impl->create(ctor_node_create{}, text));
    literal->check_types();
    ASSERT_EQ(literal->resultdef->kind, arraydef);
    auto* array = static_cast<tarraydef*>(literal->resultdef);
    EXPECT_EQ(array->low_range, 0);
    EXPECT_EQ(array->high_range, static_cast<int32_t>(text.size()) - 1);
    EXPECT_TRUE(array->array_options.contains(ado_IsConstString));
    EXPECT_EQ(array->element_def, ansichar_def);
    // check_types made this array definition itself, so it is handed to the module like those of
    // the fixture.
    keep(literal->resultdef);
    literal->first_pass();
    EXPECT_EQ(literal->expectloc, LOC_CREFERENCE);
  }
}

TEST_F(NconTest, ValueAsStringStopsAtTheFirstZero) {
  const char bytes[] = {'a', 'b', '\0', 'c'};
  // Four bytes with a zero in the middle. The length still counts all four, so code that needs the
  // full content must use it with the bytes and not value_as_string. With no definition given, the
  // kind stays cst_conststring.
  std::unique_ptr<tstringconstnode> node(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 4, nullptr));
  EXPECT_EQ(node->kind, cst_conststring);
  EXPECT_EQ(node->length, 4);
  EXPECT_EQ(node->value_as_string(), "ab");
  std::unique_ptr<tstringconstnode> typed(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 2, ansistring_def));
  EXPECT_EQ(typed->kind, cst_ansistring);
  EXPECT_EQ(typed->ansi_def, ansistring_def);
}

TEST_F(NconTest, NarrowToWideDecodesWithTheSourceCodePage) {
  active_settings.source_text_code_page = 28591;
  const char bytes[] = {'A', static_cast<char>(0xE9)};
  // An ansistring of another code page is still read as source text.
  std::unique_ptr<tstringconstnode> node(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 2, ansi(1251)));
  // Under code page 1251 the byte 0xE9 would decode to U+0439. The expected U+00E9 is what 28591
  // gives, so the source setting decides and not the string's own type.
  node->convert_representation(unicodestring_def);
  EXPECT_EQ(node->kind, cst_unicodestring);
  EXPECT_EQ(node->resultdef, unicodestring_def);
  ASSERT_EQ(widestring_length(node->wide_value), 2);
  EXPECT_EQ(widestring_char_at(node->wide_value, 1), 0xE9);
  EXPECT_EQ(node->length, 2);
  // The old bytes stay beside the wide value and the dump shows them.
  EXPECT_EQ(node->value_as_string(), std::string(bytes, 2));

  // UTF-8 source: the length counts code units, not bytes.
  active_settings.source_text_code_page = 65001;
  std::unique_ptr<tstringconstnode> utf8(
      tstringconstnode_impl->create(ctor_node_create{}, std::string("\xC3\xA9x")));
  utf8->convert_representation(widestring_def);
  EXPECT_EQ(utf8->kind, cst_widestring);
  // Three bytes, C3 A9 78, decode to two code units.
  EXPECT_EQ(utf8->length, 2);
  EXPECT_EQ(widestring_char_at(utf8->wide_value, 0), 0xE9);
}

TEST_F(NconTest, WideToAnsiEncodesInTheTargetCodePage) {
  active_settings.source_text_code_page = 28591;
  tcompilerwidestring* text = nullptr;
  // One wide string serves both conversions below, so it is disposed of only at the end of the
  // test.
  new_widestring(text);
  for (tcompilerwidechar c : {tcompilerwidechar{'a'}, tcompilerwidechar{0xE9}, tcompilerwidechar{0x20AC}})
    widestring_append_char(text, c);
  std::unique_ptr<tstringconstnode> utf8(
      tstringconstnode_impl->create(ctor_node_create_from_widestring{}, text));
  utf8->convert_representation(ansi(65001));
  EXPECT_EQ(utf8->kind, cst_ansistring);
  // The wide storage is given up once the bytes are made, the reverse of narrow to wide, where the
  // old bytes stay.
  EXPECT_EQ(utf8->wide_value, nullptr);
  // One byte for the letter, two for U+00E9 and three for U+20AC make 6.
  EXPECT_EQ(utf8->length, 6);
  EXPECT_EQ(utf8->value_as_string(), "a\xC3\xA9\xE2\x82\xAC");

  std::unique_ptr<tstringconstnode> latin(
      tstringconstnode_impl->create(ctor_node_create_from_widestring{}, text));
  latin->convert_representation(ansistring_def);  // code page 0: the source code page
  // One byte per character this time. U+20AC has no place in 28591 and becomes a question mark,
  // without changing the length.
  EXPECT_EQ(latin->length, 3);
  EXPECT_EQ(latin->value_as_string(), "a\xE9?");
  dispose_widestring(text);
}

TEST_F(NconTest, AnsiConversionWithoutAMapReportsTheCodePage) {
  active_settings.source_text_code_page = 28591;
  const char bytes[] = {'a', static_cast<char>(0xE9)};
  // Neither side is UTF-8: one message for the missing map, bytes kept,
  // new type taken.
  std::unique_ptr<tstringconstnode> node(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 2, nullptr));
  tdef* unknown = ansi(61234);
  node->convert_representation(unknown);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("Unknown codepage \"61234\""), std::string::npos);
  EXPECT_EQ(node->resultdef, unknown);
  EXPECT_EQ(node->kind, cst_ansistring);
  EXPECT_EQ(node->value_as_string(), std::string(bytes, 2));

  // From UTF-8 to a code page without a map: the constant stays as it was.
  shown_messages.clear();
  std::unique_ptr<tstringconstnode> from_utf8(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, "\xC3\xA9", 2, ansi(65001)));
  from_utf8->convert_representation(unknown);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_EQ(from_utf8->kind, cst_ansistring);
  // No type check has run on this node, so its type was null before the call. The failed
  // conversion returned without setting one, unlike the case above, which took the new type and
  // kept the bytes.
  EXPECT_EQ(from_utf8->resultdef, nullptr);
  EXPECT_EQ(from_utf8->length, 2);

  // From a mapped code page to UTF-8 the bytes are re-encoded.
  shown_messages.clear();
  std::unique_ptr<tstringconstnode> to_utf8(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 2, nullptr));
  to_utf8->convert_representation(ansi(65001));
  EXPECT_TRUE(shown_messages.empty());
  EXPECT_EQ(to_utf8->value_as_string(), "a\xC3\xA9");
  // The byte E9 grows into C3 A9, so the length must be updated from 2 to 3 along with the text.
  EXPECT_EQ(to_utf8->length, 3);

  // Targets must be string definitions; anything else is an internal error rather than a message
  // to the user.
  expect_internal_error(200510011, [&] { to_utf8->convert_representation(longint_def); });
}

TEST_F(NconTest, StringConstantOfTypeFromCharsAndOtherNodes) {
  // The value is wider than a character on purpose: only the low byte of 0x141 is used, 0x41, the
  // letter A.
  std::unique_ptr<tnode> letter(tordconstnode_impl->create(ctor_node_create{}, s(0x141), ansichar_def, false));
  // Set by hand because no type check runs in this test; the conversion looks at resultdef to tell
  // narrow characters from wide ones.
  letter->resultdef = ansichar_def;
  std::unique_ptr<tstringconstnode> one(string_constant_of_type(letter.get(), shortstring_def));
  EXPECT_EQ(one->value_as_string(), "A");
  EXPECT_EQ(one->kind, cst_shortstring);
  std::unique_ptr<tnode> wide(tordconstnode_impl->create(ctor_node_create{}, s(0x20AC), widechar_def, false));
  wide->resultdef = widechar_def;
  std::unique_ptr<tstringconstnode> unit(string_constant_of_type(wide.get(), unicodestring_def));
  ASSERT_EQ(unit->length, 1);
  EXPECT_EQ(widestring_char_at(unit->wide_value, 0), 0x20AC);
  std::unique_ptr<tnode> number(create_integer_constant(s(3)));
  // For a node that is neither character nor string the result is an empty constant, not null, so
  // the caller may go on using it after the message.
  std::unique_ptr<tstringconstnode> empty(string_constant_of_type(number.get(), shortstring_def));
  EXPECT_EQ(empty->length, 0);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("String expression expected"), std::string::npos);
}

TEST_F(NconTest, StringComparisonNeedsTheSameKind) {
  auto narrow = [](const std::string& t) {
    return std::unique_ptr<tstringconstnode>(tstringconstnode_impl->create(ctor_node_create{}, t));
  };
  // A prefix sorts before the longer text, but the first differing character outweighs length: "b"
  // comes after "abc".
  EXPECT_LT(compare_string_constants(narrow("ab").get(), narrow("abc").get()), 0);
  EXPECT_GT(compare_string_constants(narrow("b").get(), narrow("abc").get()), 0);
  EXPECT_EQ(compare_string_constants(narrow("abc").get(), narrow("abc").get()), 0);
  EXPECT_TRUE(nodes_equal(narrow("abc").get(), narrow("abc").get()));
  EXPECT_FALSE(nodes_equal(narrow("abc").get(), narrow("abd").get()));
  auto a = narrow("x");
  auto b = narrow("x");
  // Same text, different kind. nodes_equal answers false, while the direct comparison treats it as
  // a broken precondition, so callers must compare kinds before calling it.
  b->kind = cst_shortstring;
  EXPECT_FALSE(nodes_equal(a.get(), b.get()));
  expect_internal_error(2009121701, [&] { compare_string_constants(a.get(), b.get()); });
}

// ---------------------------------------------------------------------------
// Set constants

TEST_F(NconTest, SetElementsAndLowerBound) {
  tconstsetbytes bytes{};
  auto* set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  std::unique_ptr<tsetconstnode> empty(tsetconstnode_impl->create(ctor_node_create{}, &bytes, set_def));
  EXPECT_TRUE(is_empty_set_constant(empty.get()));
  // Zero is also the answer for a set that does contain element 0, as the next set shows. The
  // count or is_empty_set_constant has to tell the two apart.
  EXPECT_EQ(empty->lowest_element(), 0);
  EXPECT_EQ(empty->element_count(), 0);
  bytes[0] = 1;
  bytes[2] = 0x81;  // elements 16 and 23
  std::unique_ptr<tsetconstnode> three(tsetconstnode_impl->create(ctor_node_create{}, &bytes, set_def));
  EXPECT_FALSE(is_empty_set_constant(three.get()));
  EXPECT_EQ(three->element_count(), 3);
  EXPECT_EQ(three->lowest_element(), 0);
  EXPECT_EQ(three->highest_element(), 23);
  // A null source leaves the node without any set, and the count has to cope with that.
  std::unique_ptr<tsetconstnode> none(tsetconstnode_impl->create(ctor_node_create{}, nullptr, set_def));
  EXPECT_EQ(none->value, nullptr);
  EXPECT_EQ(none->element_count(), 0);

  auto* based = keep(csetdef->create(ctor_def_create{}, byte_def, 8, 15, false));
  // Elements keep their absolute numbers until adjust_to_lower_bound moves them down by the base.
  // With base 8 that is one whole byte, so element 8 goes from byte 1, bit 0 to byte 0, bit 0.
  based->set_base = 8;
  tconstsetbytes high{};
  high[1] = 1;  // element 8
  std::unique_ptr<tsetconstnode> shifted(tsetconstnode_impl->create(ctor_node_create{}, &high, based));
  shifted->adjust_to_lower_bound();
  EXPECT_EQ((*shifted->value)[0], 1);
  EXPECT_EQ((*shifted->value)[1], 0);
  // The move works in whole bytes, so a base that is no multiple of 8 is refused.
  based->set_base = 4;
  expect_internal_error(2007091501, [&] { shifted->adjust_to_lower_bound(); });
}

TEST_F(NconTest, SetConstantsAreConstantsOfTheFirstPass) {
  // A range of 0..31 takes four bytes, small enough to be handled as an immediate value.
  auto* small = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 31, false));
  tconstsetbytes bytes{};
  bytes[0] = 0x01;
  std::unique_ptr<tsetconstnode> node(tsetconstnode_impl->create(ctor_node_create{}, &bytes, small));
  node->check_types();
  node->first_pass();
  EXPECT_EQ(node->expectloc, LOC_CONSTANT);
}

// ---------------------------------------------------------------------------
// Stream form

TEST_F(NconTest, ConstantsComeBackFromTheUnitFile) {
  // The zero in the middle shows whether the stream goes by the stored length; text cut at the
  // first zero would come back as "h".
  const char bytes[] = {'h', '\0', 'i'};
  tconstsetbytes set_bytes{};
  set_bytes[3] = 0x5A;
  auto* set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  tcompilerwidestring* wide = nullptr;
  new_widestring(wide);
  widestring_append_char(wide, 0x20AC);
  widestring_append_char(wide, 'z');
  tguid guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::vector<tnode*> originals = {
      tordconstnode_impl->create(ctor_node_create{}, s(-7), longint_def, true),
      trealconstnode_impl->create(ctor_node_create{}, 2.5, s64real_def),
      tpointerconstnode_impl->create(ctor_node_create{}, 0xDEADBEEFu, void_pointer),
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 3, ansistring_def),
      tstringconstnode_impl->create(ctor_node_create_from_widestring{}, wide),
      tsetconstnode_impl->create(ctor_node_create{}, &set_bytes, set_def),
      tnilnode_impl->create(ctor_node_create{}),
      tguidconstnode_impl->create(ctor_node_create{}, guid),
  };
  // Disposed of before the nodes are used, which is possible because the string node holds its own
  // copy.
  dispose_widestring(wide);
  for (tnode* original : originals) {
    // The vector holds plain pointers, so each node gets its owner here, at the start of its turn.
    std::unique_ptr<tnode> owner(original);
    std::unique_ptr<tnode> back = round_trip(original);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nodetype, original->nodetype);
    EXPECT_TRUE(nodes_equal(original, back.get())) << node_type_names[original->nodetype];
  }
  std::unique_ptr<tordconstnode> checked_ord(
      tordconstnode_impl->create(ctor_node_create{}, s(1), longint_def, true));
  auto back_ord = round_trip(checked_ord.get());
  // The range check request is not stored: a constant read back is not checked a second time. Its
  // type does survive.
  EXPECT_FALSE(static_cast<tordconstnode*>(back_ord.get())->range_check);
  EXPECT_EQ(static_cast<tordconstnode*>(back_ord.get())->typedef_, longint_def);
  std::unique_ptr<tstringconstnode> labelled(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 3, ansistring_def));
  // Any non-null address will do, as the test never follows it. It proves that the label, which
  // belongs to one compilation's output, is not carried over.
  labelled->data_label = reinterpret_cast<TAsmSymbol*>(&labelled);
  auto back_string = round_trip(labelled.get());
  auto* s_back = static_cast<tstringconstnode*>(back_string.get());
  EXPECT_EQ(s_back->data_label, nullptr);
  EXPECT_EQ(s_back->ansi_def, ansistring_def);
  ASSERT_EQ(s_back->length, 3);
  // Compared with an explicit length, since value_as_string would stop at the embedded zero.
  EXPECT_EQ(std::string(s_back->char_data(), 3), std::string(bytes, 3));
  // The buffer holds one more byte than the length says, a closing zero, and loading has to
  // restore it.
  EXPECT_EQ(s_back->value.back(), '\0');
}

TEST_F(NconTest, ClonesCopyValuesButNotTheRangeCheck) {
  std::unique_ptr<tordconstnode> ord_node(
      tordconstnode_impl->create(ctor_node_create{}, s(9), longint_def, true));
  std::unique_ptr<tnode> copy(ord_node->clone());
  // Equality ignores range_check, so the clone still equals its source although this field
  // differs.
  EXPECT_FALSE(static_cast<tordconstnode*>(copy.get())->range_check);
  EXPECT_TRUE(nodes_equal(ord_node.get(), copy.get()));
  tcompilerwidestring* wide = nullptr;
  new_widestring(wide);
  widestring_append_char(wide, 'q');
  std::unique_ptr<tstringconstnode> wide_node(
      tstringconstnode_impl->create(ctor_node_create_from_widestring{}, wide));
  dispose_widestring(wide);
  std::unique_ptr<tnode> wide_copy(wide_node->clone());
  auto* wc = static_cast<tstringconstnode*>(wide_copy.get());
  // Each node needs its own wide storage. With a shared pointer, converting or destroying one node
  // would pull the text away from the other.
  EXPECT_NE(wc->wide_value, wide_node->wide_value);
  EXPECT_TRUE(nodes_equal(wide_node.get(), wc));
}

// ---------------------------------------------------------------------------
// Constant symbols

TEST_F(NconTest, ConstantSymbolsBecomeTheirNodes) {
  std::unique_ptr<tconstsym> ordinal(
      cconstsym->create(ctor_sym_create_ordinal{}, "Max", constord, s(10), longint_def));
  std::unique_ptr<tnode> ord_node(create_constant_from_symbol(ordinal.get()));
  ASSERT_EQ(ord_node->nodetype, ordconstn);
  // As with clones, a constant taken from a symbol does not ask for another range check.
  EXPECT_FALSE(static_cast<tordconstnode*>(ord_node.get())->range_check);
  EXPECT_EQ(static_cast<tordconstnode*>(ord_node.get())->value.value, 10u);

  // An ordinal symbol without a type cannot give a typed node, so this is an internal error and
  // not a message.
  std::unique_ptr<tconstsym> untyped(
      cconstsym->create(ctor_sym_create_ordinal{}, "Bad", constord, s(1), nullptr));
  expect_internal_error(200403232, [&] { create_constant_from_symbol(untyped.get()); });

  const std::string long_text(300, 'x');
  std::unique_ptr<tconstsym> text(
      cconstsym->create(ctor_sym_create_text{}, "Long", conststring, long_text, ansistring_def));
  // The switch decides, not the symbol's type, which is ansistring in both runs. Without
  // reference-counted strings the 300 characters are cut to 255, the most a short string can hold,
  // with a message; with them all 300 are kept.
  active_settings.local_switch_set.exclude(cs_refcountedstrings);
  std::unique_ptr<tnode> cut(create_constant_from_symbol(text.get()));
  EXPECT_EQ(static_cast<tstringconstnode*>(cut.get())->length, 255);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("String constant too long"), std::string::npos);
  active_settings.local_switch_set.include(cs_refcountedstrings);
  std::unique_ptr<tnode> whole(create_constant_from_symbol(text.get()));
  EXPECT_EQ(static_cast<tstringconstnode*>(whole.get())->length, 300);

  const double pi = 3.25;
  std::unique_ptr<tconstsym> real_sym(
      cconstsym->create(ctor_sym_create_with_data{}, "R", constreal, &pi, s64real_def));
  // A generic parameter has no known value yet, so the node gets 0.0 and the nf_generic_para mark
  // that later checks look at.
  real_sym->sym_options.include(sp_generic_para);
  std::unique_ptr<tnode> placeholder(create_constant_from_symbol(real_sym.get()));
  EXPECT_EQ(static_cast<trealconstnode*>(placeholder.get())->value, 0.0);
  EXPECT_TRUE(placeholder->flags.contains(nf_generic_para));
  // Added to the first option, not put in its place: together they mean that the parameter's value
  // is known, and 3.25 is used.
  real_sym->sym_options.include(sp_generic_const);
  std::unique_ptr<tnode> known(create_constant_from_symbol(real_sym.get()));
  EXPECT_EQ(static_cast<trealconstnode*>(known.get())->value, 3.25);

  std::unique_ptr<tconstsym> nil_sym(
      cconstsym->create(ctor_sym_create_ordinal{}, "N", constnil, s(0), void_pointer));
  std::unique_ptr<tnode> nil_node(create_constant_from_symbol(nil_sym.get()));
  EXPECT_EQ(nil_node->nodetype, niln);

  // Resource strings have no constant node: their text is fetched by a load, so asking for one is
  // an internal error.
  std::unique_ptr<tconstsym> resource(
      cconstsym->create(ctor_sym_create_text{}, "Res", constresourcestring, "hello", ansistring_def));
  expect_internal_error(200205103, [&] { create_constant_from_symbol(resource.get()); });
}

// ---------------------------------------------------------------------------
// Data sizes, first pass and dumps

// The constants write their data through the typed-constant builder, item
// by item: addresses, comp and real items, the GUID's fields, a short
// string's length and characters, the address of a string's body (nil
// without a module's assembler data to hold the body).
TEST_F(NconTest, EmitDataWritesThroughTheTypedConstantBuilder) {
  // Set to null for the length of the test, so there is nowhere to place string bodies.
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data, nullptr};
  // A hand-made record for the GUID constant, with fields of 4, 2, 2 and 8 bytes, 16 in all. Names
  // and order must match what the node writes, and it has to be in tguid_def before the constant
  // is checked.
  trecorddef* guid_type =
      keep(new trecorddef(ctor_def_create{}, "TGUID", new trecordsymtable("TGUID", 0, 1)));
  guid_type->append_field("DATA1", ulong_def);
  guid_type->append_field("DATA2", word_def);
  guid_type->append_field("DATA3", word_def);
  guid_type->append_field("DATA4", tarraydef::get_shared_plain(byte_def, 8));
  tsavedglobal<tdef*> saved_guid(tguid_def, guid_type);
  const char bytes[] = {'h', 'i'};
  tconstsetbytes set_bytes{};
  auto* small_set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 31, false));
  auto* large_set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  tguid guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  std::unique_ptr<tstringconstnode> short_text(
      tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes, 2, nullptr));
  // After this the constant is written in place, one length byte plus two characters, 3 bytes. The
  // unicode string below contributes only a 4-byte address.
  short_text->convert_representation(shortstring_def);
  std::unique_ptr<tstringconstnode> unicode(
      tstringconstnode_impl->create(ctor_node_create{}, std::string("ab")));
  unicode->convert_representation(unicodestring_def);
  std::vector<std::unique_ptr<tnode>> constants;
  constants.emplace_back(checked(tnilnode_impl->create(ctor_node_create{})));
  constants.emplace_back(checked(tpointerconstnode_impl->create(ctor_node_create{}, 16u, void_pointer)));
  constants.emplace_back(checked(trealconstnode_impl->create(ctor_node_create{}, 2.5, real(s64comp))));
  constants.emplace_back(checked(trealconstnode_impl->create(ctor_node_create{}, 2.5, s64real_def)));
  constants.emplace_back(checked(tguidconstnode_impl->create(ctor_node_create{}, guid)));
  constants.emplace_back(std::move(short_text));
  constants.emplace_back(std::move(unicode));
  // Each builder collects into its own list, so the second half of the test can start with a fresh
  // one and compare its bytes from position 0.
  const auto new_builder = [] {
    return std::unique_ptr<ttai_typedconstbuilder>(
        typed_const_builder_class->create(ctor_tcb_create{}, ttcasmlistoptions{}));
  };
  std::unique_ptr<ttai_typedconstbuilder> builder = new_builder();
  std::vector<int64_t> sizes;
  for (const std::unique_ptr<tnode>& constant : constants)
    sizes.push_back(static_cast<tconstnode*>(constant.get())->emit_data(builder.get()));
  // In order: nil, pointer, comp, double, GUID, short string, address of the unicode string. The
  // sum, 47, is also the number of bytes expected below.
  EXPECT_EQ(sizes, (std::vector<int64_t>{4, 4, 8, 8, 16, 3, 4}));
  // Four bytes of nil, the address 16, then the comp item, where 2.5 has been rounded to the
  // integer 2. Multi-byte items are written low byte first.
  std::vector<uint8_t> expected{0, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  const double real_value = 2.5;
  // The double is compared by its bit pattern, taken apart from the lowest byte upwards so the
  // check does not depend on the byte order of the host.
  const auto real_bits = std::bit_cast<uint64_t>(real_value);
  for (int32_t i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(real_bits >> (8 * i)));
  // The GUID's first three fields are little-endian, 1, 2 and 3, followed by its eight single
  // bytes 4 to 11. Then come the length 2, the two characters and four zero bytes of address.
  for (int v : {1, 0, 0, 0, 2, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 2, int{'h'}, int{'i'}, 0, 0, 0,
                0})
    expected.push_back(static_cast<uint8_t>(v));
  EXPECT_EQ(test_support::bytes_of(builder->list), expected);
  // The unicode string's address is nil.
  const std::vector<tai_const*> items =
      test_support::items_of<tai_const>(builder->list, ait_const);
  // Guards the back() call below, which is undefined on an empty vector.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back()->symbol, nullptr);

  // Ordinals and sets are items of their size.
  builder = new_builder();
  std::unique_ptr<tnode> ordinal(
      checked(tordconstnode_impl->create(ctor_node_create{}, s(-7), smallint_def, true)));
  EXPECT_EQ(static_cast<tconstnode*>(ordinal.get())->emit_data(builder.get()), 2);
  // One element at each end of the 32-byte buffer. The last byte lies outside the 0..31 set, so
  // only the large set may write it.
  set_bytes[0] = 0x81;
  set_bytes[31] = 0x40;
  for (tsetdef* def : {small_set, large_set}) {
    std::unique_ptr<tsetconstnode> set(tsetconstnode_impl->create(ctor_node_create{}, &set_bytes, def));
    set->check_types();
    set->emit_data(builder.get());
  }
  // The smallint -7 is 0xFFF9, written F9 FF. The small set follows with 81 and three zeros, then
  // the large one with 81, 30 zeros and 40.
  expected = {0xF9, 0xFF, 0x81, 0, 0, 0, 0x81};
  expected.resize(expected.size() + 30, 0);
  expected.push_back(0x40);
  EXPECT_EQ(test_support::bytes_of(builder->list), expected);
  std::unique_ptr<tstringconstnode> wide(
      tstringconstnode_impl->create(ctor_node_create{}, std::string("ab")));
  wide->convert_representation(unicodestring_def);
  wide->first_pass();
  // What gets loaded is the address of the string's body, which fits a register; an untyped
  // literal is a memory reference instead.
  EXPECT_EQ(wide->expectloc, LOC_REGISTER);
}

TEST_F(NconTest, ResourceStringLoads) {
  std::unique_ptr<tnode> constant(tnilnode_impl->create(ctor_node_create{}));
  EXPECT_FALSE(is_resourcestring_load(constant.get()));
  // Null is a valid argument and simply answers no.
  EXPECT_FALSE(is_resourcestring_load(nullptr));
  tconstsym text(ctor_sym_create_ordinal{}, "s", constord, constexpr_from_int64(0), nullptr);
  // Changed by hand, since the ordinal constructor is only a short way to get a symbol. The answer
  // is read from the symbol at each call: setting conststring below flips it for the same load
  // node.
  text.const_kind = constresourcestring;
  std::unique_ptr<tnode> load(tloadnode_impl->create(ctor_node_create{}, &text, nullptr));
  EXPECT_TRUE(is_resourcestring_load(load.get()));
  text.const_kind = conststring;
  EXPECT_FALSE(is_resourcestring_load(load.get()));
}

TEST_F(NconTest, DumpLines) {
  std::unique_ptr<tnode> number(tordconstnode_impl->create(ctor_node_create{}, s(-5), longint_def, false));
  EXPECT_EQ(dump(number.get()), "typedef = \"" + longint_def->display_name() + "\"\nvalue = -5\n");
  std::unique_ptr<tnode> big(tordconstnode_impl->create(ctor_node_create{}, u(~0ULL), qword_def, false));
  // Printed as unsigned because the constant was built that way; a signed reading of the same bits
  // would show -1.
  EXPECT_NE(dump(big.get()).find("value = 18446744073709551615\n"), std::string::npos);
  std::unique_ptr<tnode> text(tstringconstnode_impl->create(ctor_node_create{}, std::string("hi")));
  EXPECT_EQ(dump(text.get()), "value = \"hi\"\n");
  tcompilerwidestring* wide = nullptr;
  new_widestring(wide);
  widestring_append_char(wide, 'w');
  std::unique_ptr<tnode> wide_node(tstringconstnode_impl->create(ctor_node_create_from_widestring{}, wide));
  // The node goes on to print its own copy, in the same quoted form as a narrow string.
  dispose_widestring(wide);
  EXPECT_EQ(dump(wide_node.get()), "value = \"w\"\n");
  std::unique_ptr<tnode> real_node(trealconstnode_impl->create(ctor_node_create{}, 1.5, s64real_def));
  // Searching backwards from position 0 is a test for a prefix. The digits after it are left open,
  // so the number format may change without breaking the test.
  EXPECT_EQ(dump(real_node.get()).rfind("value = ", 0), 0u);
}

}  // namespace
