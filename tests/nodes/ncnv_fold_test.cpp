// Folding and simplification of conversions: constants of every node kind
// converted to a target type, integer conversions that do nothing without
// checks, and 64-bit expressions computed in 32 bits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nmat.h"
#include "node_kinds_fixture.h"
#include "symbols/symasm.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"

namespace {

enum tcast { cast_implicit, cast_explicit, cast_internal, cast_absolute };

// A target's conversion class whose check of real constants to Currency
// gives the scaled ordinal constant, as the per-kind check does.
class tcurrencyconvnode : public ttypeconvnode {
public:
  using ttypeconvnode::ttypeconvnode;
  tnode* check_real_2_currency() override {
    const auto* constant = static_cast<const trealconstnode*>(left);
    tnode* result = tordconstnode_impl->create(
        ctor_node_create{}, constexpr_from_int64(constant->value_currency), resultdef, false);
    result->flags.include(nf_is_currency);
    return result;
  }
};

class NcnvFoldTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    auto s = [](int64_t v) { return constexpr_from_int64(v); };
    longbool_def = keep(corddef->create(ctor_def_create{}, bool32bit, s(INT32_MIN), s(INT32_MAX),
                                        false));
    boolean8_def = keep(corddef->create(ctor_def_create{}, pasbool8, s(0), s(1), false));
    digit_def = keep(corddef->create(ctor_def_create{}, u8bit, s(0), s(9), false));
    byte_pointer = keep(cpointerdef->create(ctor_def_create{}, byte_def));
    shortstring_def =
        keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0},
                                             false));
    rawbytestring = keep(cstringdef->create(ctor_def_create_ansi_string_type{},
                                            code_page_none, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
  }

  // The operand type-checked and converted to the target as the type check
  // leaves the node before it folds: resultdef and convtype set.
  ttypeconvnode* conversion(tnode* operand, tdef* target, tconverttype kind,
                            tcast cast = cast_implicit) {
    run_type_check(operand);
    tnode* node = cast == cast_implicit
                      ? ttypeconvnode_impl->create(ctor_node_create{}, operand, target)
                  : cast == cast_internal
                      ? ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, target)
                      : ttypeconvnode_impl->create(ctor_node_create_explicit{}, operand, target);
    if (cast == cast_absolute) {
      node->flags.exclude(nf_explicit);
      node->flags.include(nf_absolute);
    }
    auto* conv = static_cast<ttypeconvnode*>(node);
    conv->resultdef = target;
    conv->convtype = kind;
    shown_messages.clear();
    return conv;
  }

  // The node folded: a replacement frees the conversion (with what is left
  // of its operand); nil keeps it.
  static std::unique_ptr<tnode> fold(ttypeconvnode*& node, bool for_inline = false) {
    tnode* result = node->try_simplify(for_inline);
    if (result != nullptr) {
      delete node;
      node = nullptr;
      // As the type-check driver does with a replacement without a type.
      if (result->resultdef == nullptr) run_type_check(result);
    }
    return std::unique_ptr<tnode>(result);
  }

  static Tconstexprint value_of(const tnode* n) {
    return static_cast<const tordconstnode*>(n)->value;
  }

  tnode* string_constant(const std::string& text, tdef* def) {
    auto* constant = static_cast<tstringconstnode*>(
        tstringconstnode_impl->create(ctor_node_create{}, text));
    constant->convert_representation(def);
    return constant;
  }

  // A value of the type widened implicitly to the 64-bit type.
  tnode* widened(tdef* from, tdef* to, int32_t id) {
    tnode* node = ttypeconvnode_impl->create(ctor_node_create{}, var(from, id), to);
    run_type_check(node);
    return node;
  }
  static tnode* typed(tnode* node) {
    run_type_check(node);
    return node;
  }

  tdef* longbool_def = nullptr;
  tdef* boolean8_def = nullptr;
  tdef* digit_def = nullptr;
  tdef* byte_pointer = nullptr;
  tdef* shortstring_def = nullptr;
  tdef* ansistring_def = nullptr;
  tdef* rawbytestring = nullptr;
  tdef* unicodestring_def = nullptr;
};

// ---------------------------------------------------------------------------
// Ordinal constants

TEST_F(NcnvFoldTest, OrdinalConstantsAreFittedToTheTarget) {
  const int32_t warning = 4110, error = 4109;
  struct tcase {
    const char* name;
    int64_t value;
    tdef** from;
    tdef** target;
    tcast cast;
    bool range_check;
    bool for_inline;
    int64_t expected;
    std::vector<int32_t> messages;
  };
  const std::vector<tcase> cases = {
      {"300 to Byte implicitly", 300, &longint_def, &byte_def, cast_implicit, false, false, 44,
       {warning}},
      {"300 to Byte under range checks", 300, &longint_def, &byte_def, cast_implicit, true, false,
       44, {error}},
      // A cast written by the user still warns when the value is cut.
      {"Byte(300)", 300, &longint_def, &byte_def, cast_explicit, false, false, 44, {warning}},
      {"Byte(300) when simplifying", 300, &longint_def, &byte_def, cast_explicit, true, true, 44,
       {}},
      {"a cast the compiler made", 300, &longint_def, &byte_def, cast_internal, true, false, 44,
       {}},
      {"an absolute cast", 300, &longint_def, &byte_def, cast_absolute, true, false, 44, {}},
      {"20 to the subrange 0..9 by a cast", 20, &longint_def, &digit_def, cast_explicit, false,
       false, 20, {warning}},
      {"20 to 0..9 when simplifying", 20, &longint_def, &digit_def, cast_explicit, false, true, 20,
       {}},
      {"-1 to Word", -1, &longint_def, &word_def, cast_implicit, false, false, 65535, {warning}},
      {"-1 to LongWord by a cast", -1, &int64_def, &ulong_def, cast_explicit, false, false,
       4294967295LL, {}},
      {"-200 Int64 to LongInt", -200, &int64_def, &longint_def, cast_implicit, true, false, -200,
       {}},
      {"a widening", 200, &byte_def, &int64_def, cast_implicit, true, false, 200, {}},
      // Two Pascal booleans are range-checked, not normalised.
      {"Boolean8 2 to Boolean", 2, &boolean8_def, &boolean_def, cast_implicit, false, false, 2,
       {warning}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    ttypeconvnode* node = conversion(constant(c.value, *c.from), *c.target, tc_int_2_int, c.cast);
    if (c.range_check) node->localswitches.include(cs_check_range);
    tnode* operand = node->left;
    std::unique_ptr<tnode> result = fold(node, c.for_inline);
    ASSERT_NE(result, nullptr);
    // The operand itself is the result, retyped.
    EXPECT_EQ(result.get(), operand);
    EXPECT_EQ(message_numbers(), c.messages);
    EXPECT_EQ(value_of(result.get()), constexpr_from_int64(c.expected));
    EXPECT_EQ(value_of(result.get()).is_signed, def_is_signed(*c.target));
    EXPECT_EQ(result->resultdef, *c.target);
    EXPECT_EQ(static_cast<tordconstnode*>(result.get())->typedef_, *c.target);
    EXPECT_EQ(result->flags.contains(nf_explicit), c.cast != cast_implicit);
  }
}

TEST_F(NcnvFoldTest, CStyleBooleansAreNormalised) {
  struct tcase {
    int64_t value;
    tdef** from;
    tdef** target;
    int64_t expected;
  } cases[] = {{5, &longbool_def, &boolean_def, 1},
               {0, &longbool_def, &boolean_def, 0},
               {1, &boolean_def, &longbool_def, -1},
               {0, &boolean_def, &longbool_def, 0},
               {7, &longbool_def, &longbool_def, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + (*c.target)->display_name());
    ttypeconvnode* node = conversion(constant(c.value, *c.from), *c.target, tc_bool_2_bool);
    node->localswitches.include(cs_check_range);
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(value_of(result.get()), constexpr_from_int64(c.expected));
    EXPECT_TRUE(message_numbers().empty());
    EXPECT_EQ(result->resultdef, *c.target);
  }
}

// A folded cast to a boolean gives what the conversion gives at run time,
// so that a constant that propagation puts in place of a variable changes
// nothing: from an integer, or from a boolean of another size or kind, any
// value but 0 is true and each kind has its own true; a boolean of the
// same size and kind keeps its value.
TEST_F(NcnvFoldTest, CastsToBooleansFoldAsTheyConvertAtRunTime) {
  struct tcase {
    const char* name;
    int64_t value;
    tdef** from;
    tdef** target;
    tconverttype kind;
    int64_t expected;
  } cases[] = {
      {"LongBool(2)", 2, &longint_def, &longbool_def, tc_int_2_bool, -1},
      {"LongBool(-5)", -5, &longint_def, &longbool_def, tc_int_2_bool, -1},
      {"LongBool(0)", 0, &longint_def, &longbool_def, tc_int_2_bool, 0},
      {"Boolean(2) of a LongInt", 2, &longint_def, &boolean_def, tc_int_2_bool, 1},
      {"Boolean(2) of a Byte", 2, &byte_def, &boolean_def, tc_int_2_bool, 1},
      {"Boolean(0)", 0, &byte_def, &boolean_def, tc_int_2_bool, 0},
      {"Boolean8 2 to LongBool", 2, &boolean8_def, &longbool_def, tc_bool_2_bool, -1},
      {"Boolean8 2 to Boolean", 2, &boolean8_def, &boolean_def, tc_bool_2_bool, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ttypeconvnode* node = conversion(constant(c.value, *c.from), *c.target, c.kind, cast_explicit);
    std::unique_ptr<tnode> result = fold(node, true);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(value_of(result.get()), constexpr_from_int64(c.expected));
    EXPECT_TRUE(message_numbers().empty());
    EXPECT_EQ(result->resultdef, *c.target);
  }
}

TEST_F(NcnvFoldTest, OrdinalConstantsToPointersAndCurrency) {
  // An ordinal constant to a pointer keeps the low 32 bits of the value.
  ttypeconvnode* node =
      conversion(constant(0x100000010LL, int64_def), byte_pointer, tc_cord_2_pointer, cast_explicit);
  std::unique_ptr<tnode> pointer = fold(node);
  ASSERT_NE(pointer, nullptr);
  ASSERT_EQ(pointer->nodetype, pointerconstn);
  EXPECT_EQ(static_cast<tpointerconstnode*>(pointer.get())->value, 0x10u);
  EXPECT_EQ(pointer->resultdef, byte_pointer);
  EXPECT_TRUE(pointer->flags.contains(nf_explicit));

  // A char constant to a pointer to char is not this folding's.
  node = conversion(constant(65, ansichar_def), byte_pointer, tc_cchar_2_pchar);
  EXPECT_EQ(fold(node), nullptr);
  delete node;
  // Nor is a char to char conversion.
  node = conversion(constant(65, ansichar_def), ansichar_def, tc_char_2_char);
  EXPECT_EQ(fold(node), nullptr);
  delete node;

  // An integer becomes Currency scaled once, only where the conversion
  // asks for it.
  struct tcase {
    const char* name;
    tcast cast;
    bool operand_scaled;
    int64_t expected;
  } cases[] = {{"implicit", cast_implicit, false, 50000},
               {"explicit", cast_explicit, false, 50000},
               {"internal", cast_internal, false, 5},
               {"already scaled", cast_implicit, true, 5}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* value = constant(5, longint_def);
    if (c.operand_scaled) value->flags.include(nf_is_currency);
    node = conversion(value, s64currency_def, tc_int_2_int, c.cast);
    // As the conversion's insertion marks it.
    if (c.cast != cast_internal) node->flags.include(nf_is_currency);
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(value_of(result.get()), constexpr_from_int64(c.expected));
    EXPECT_EQ(result->resultdef, s64currency_def);
    EXPECT_EQ(result->flags.contains(nf_is_currency), c.expected == 50000);
  }
}

// ---------------------------------------------------------------------------
// Real, pointer, string and nil constants

TEST_F(NcnvFoldTest, RealConstants) {
  // Double to Single: a new constant rounded to Single.
  tnode* value = trealconstnode_impl->create(ctor_node_create{}, 0.1, s64real_def);
  value->flags.include(nf_is_currency);
  ttypeconvnode* node = conversion(value, s32real_def, tc_real_2_real, cast_explicit);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, realconstn);
  EXPECT_EQ(static_cast<trealconstnode*>(result.get())->value,
            static_cast<double>(static_cast<float>(0.1)));
  EXPECT_EQ(static_cast<trealconstnode*>(result.get())->typedef_, s32real_def);
  EXPECT_TRUE(result->flags.contains(nf_is_currency));
  EXPECT_TRUE(result->flags.contains(nf_explicit));

  // A real constant under another kind is left alone.
  node = conversion(trealconstnode_impl->create(ctor_node_create{}, 2.0, s64real_def), longint_def,
                    tc_int_2_real);
  EXPECT_EQ(fold(node), nullptr);
  delete node;

  // To Currency: what the per-kind check makes of it.
  tnode* operand = trealconstnode_impl->create(ctor_node_create{}, 1.5, s64real_def);
  run_type_check(operand);
  auto* currency = new tcurrencyconvnode(ctor_node_create{}, operand, s64currency_def);
  currency->resultdef = s64currency_def;
  currency->convtype = tc_real_2_currency;
  ttypeconvnode* currency_node = currency;
  result = fold(currency_node);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, ordconstn);
  EXPECT_EQ(value_of(result.get()), constexpr_from_int64(15000));
  EXPECT_TRUE(result->flags.contains(nf_is_currency));
  EXPECT_EQ(result->resultdef, s64currency_def);
}

TEST_F(NcnvFoldTest, PointerConstants) {
  for (tcast cast : {cast_implicit, cast_explicit}) {
    SCOPED_TRACE(cast);
    tnode* value = tpointerconstnode_impl->create(ctor_node_create{}, 0x1234u, void_pointer);
    ttypeconvnode* node = conversion(value, byte_pointer, tc_equal, cast);
    value->flags.include(nf_explicit);
    std::unique_ptr<tnode> result = fold(node);
    ASSERT_EQ(result.get(), value);
    EXPECT_EQ(result->resultdef, byte_pointer);
    EXPECT_EQ(result->flags.contains(nf_explicit), cast == cast_explicit);

    node = conversion(tpointerconstnode_impl->create(ctor_node_create{}, 0xFFFFFFF0u, void_pointer),
                      ulong_def, tc_int_2_int, cast);
    result = fold(node);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nodetype, ordconstn);
    EXPECT_EQ(value_of(result.get()), constexpr_from_qword(0xFFFFFFF0u));
    EXPECT_EQ(result->resultdef, ulong_def);
    // Only an implicit conversion checks the address against the range.
    EXPECT_EQ(static_cast<tordconstnode*>(result.get())->range_check, cast == cast_implicit);
    EXPECT_EQ(result->flags.contains(nf_explicit), cast == cast_explicit);
  }
}

TEST_F(NcnvFoldTest, StringConstants) {
  // To another string type: converted in place.
  tnode* value = tstringconstnode_impl->create(ctor_node_create{}, std::string("abc"));
  ttypeconvnode* node = conversion(value, shortstring_def, tc_string_2_string);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_EQ(result.get(), value);
  EXPECT_EQ(result->resultdef, shortstring_def);
  EXPECT_EQ(static_cast<tstringconstnode*>(result.get())->kind, cst_shortstring);

  // A wide constant does not become a short string here, but does become a
  // heap string.
  node = conversion(string_constant("abc", unicodestring_def), shortstring_def, tc_string_2_string);
  EXPECT_EQ(fold(node), nullptr);
  delete node;
  node = conversion(string_constant("abc", unicodestring_def), ansistring_def, tc_string_2_string,
                    cast_internal);
  result = fold(node);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->resultdef, ansistring_def);
  EXPECT_EQ(static_cast<tstringconstnode*>(result.get())->value_as_string(), "abc");

  // An AnsiString without a code page becomes the source code page's,
  // unless the compiler asked for it.
  tsavedglobal<tsettings> settings{active_settings};
  tsavedglobal<tdef*> predefined{global_def_slots[gds_ansistring_def]};
  global_def_slots[gds_ansistring_def] = ansistring_def;
  active_settings.module_switch_set.include(cs_explicit_codepage);
  active_settings.source_text_code_page = 1252;
  for (tdef* target : {ansistring_def, rawbytestring}) {
    SCOPED_TRACE(target->display_name());
    node = conversion(tstringconstnode_impl->create(ctor_node_create{}, std::string("x")), target,
                      tc_string_2_string);
    result = fold(node);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->resultdef, ansistring_def_for_code_page());
    EXPECT_EQ(static_cast<tstringdef*>(result->resultdef)->code_page, 1252);

    node = conversion(tstringconstnode_impl->create(ctor_node_create{}, std::string("x")), target,
                      tc_string_2_string, cast_internal);
    result = fold(node);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->resultdef, target);
  }
}

TEST_F(NcnvFoldTest, EmptyHeapStringToPointerIsNil) {
  struct tcase {
    const char* name;
    bool heap_string;
    const char* text;
    tconverttype kind;
    bool folds;
  } cases[] = {{"empty AnsiString", true, "", tc_ansistring_2_pchar, true},
               {"empty ShortString", false, "", tc_ansistring_2_pchar, false},
               {"non-empty AnsiString", true, "a", tc_ansistring_2_pchar, false},
               {"a literal to PChar", true, "", tc_cstring_2_pchar, false}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    ttypeconvnode* node =
        conversion(string_constant(c.text, c.heap_string ? ansistring_def : shortstring_def),
                   void_pointer, c.kind, cast_explicit);
    std::unique_ptr<tnode> result = fold(node);
    EXPECT_EQ(result != nullptr, c.folds);
    if (result != nullptr) {
      EXPECT_EQ(result->nodetype, niln);
    } else {
      delete node;
    }
  }
}

TEST_F(NcnvFoldTest, Nil) {
  // To an ordinal: the constant 0 of the target.
  ttypeconvnode* node =
      conversion(tnilnode_impl->create(ctor_node_create{}), longint_def, tc_int_2_int, cast_explicit);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, ordconstn);
  EXPECT_EQ(value_of(result.get()), constexpr_from_int64(0));
  EXPECT_EQ(result->resultdef, longint_def);
  EXPECT_TRUE(result->flags.contains(nf_explicit));

  // To a pointer: a nil node of the pointer type.
  node = conversion(tnilnode_impl->create(ctor_node_create{}), byte_pointer, tc_equal);
  result = fold(node);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->nodetype, niln);
  EXPECT_EQ(result->resultdef, byte_pointer);
  EXPECT_FALSE(result->flags.contains(nf_explicit));

  // A method pointer is more than an address: not folded.
  tprocvardef* method = keep(cprocvardef->create(ctor_def_create{}, 2, false));
  method->proc_options.include(po_methodpointer);
  node = conversion(tnilnode_impl->create(ctor_node_create{}), method, tc_nil_2_methodprocvar);
  EXPECT_EQ(fold(node), nullptr);
  delete node;

  // A plain routine variable and other types take the nil node as it is.
  tprocvardef* plain = keep(cprocvardef->create(ctor_def_create{}, 2, false));
  for (tdef* target : {static_cast<tdef*>(plain), ansistring_def}) {
    tnode* nil_node = tnilnode_impl->create(ctor_node_create{});
    node = conversion(nil_node, target, tc_equal, cast_internal);
    result = fold(node);
    ASSERT_EQ(result.get(), nil_node);
    EXPECT_EQ(result->resultdef, target);
    EXPECT_TRUE(result->flags.contains(nf_explicit));
  }
}

// ---------------------------------------------------------------------------
// Integer conversions without checks

TEST_F(NcnvFoldTest, ConversionsBetweenEqualTypesDisappearWithoutChecks) {
  struct tcase {
    const char* name;
    tlocalswitch check;  // cs_check_stack: none of the two
    bool disappears;
  } cases[] = {{"no checks", cs_check_stack, true},
               {"range checks", cs_check_range, false},
               {"overflow checks", cs_check_overflow, false}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* operand = var(longint_def);
    ttypeconvnode* node = conversion(operand, longint_def, tc_int_2_int);
    node->localswitches.exclude(cs_check_range);
    node->localswitches.exclude(cs_check_overflow);
    node->localswitches.include(c.check);
    std::unique_ptr<tnode> result = fold(node);
    EXPECT_EQ(result.get(), c.disappears ? operand : nullptr);
    if (result == nullptr) {
      delete node;
    } else {
      EXPECT_EQ(result->resultdef, longint_def);
    }
  }
}

TEST_F(NcnvFoldTest, BooleanToIntegerChainsCollapse) {
  tnode* inner = ttypeconvnode_impl->create(ctor_node_create{}, var(boolean_def), longint_def);
  run_type_check(inner);
  static_cast<ttypeconvnode*>(inner)->convtype = tc_bool_2_int;
  ttypeconvnode* node = conversion(inner, word_def, tc_int_2_int);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_EQ(result.get(), inner);
  EXPECT_EQ(static_cast<ttypeconvnode*>(inner)->totypedef, word_def);
  EXPECT_EQ(inner->resultdef, word_def);
  EXPECT_EQ(static_cast<ttypeconvnode*>(inner)->convtype, tc_bool_2_int);

  // Under range checks both stay.
  inner = ttypeconvnode_impl->create(ctor_node_create{}, var(boolean_def), longint_def);
  run_type_check(inner);
  static_cast<ttypeconvnode*>(inner)->convtype = tc_bool_2_int;
  node = conversion(inner, word_def, tc_int_2_int);
  node->localswitches.include(cs_check_range);
  EXPECT_EQ(fold(node), nullptr);
  delete node;
}

// ---------------------------------------------------------------------------
// Narrowing 64-bit expressions

TEST_F(NcnvFoldTest, AMixedAdditionNarrowedToWordIsComputedIn32Bits) {
  // Word(a + b), a LongInt and b LongWord: a + b is an Int64 addition.
  for (bool checks : {false, true}) {
    SCOPED_TRACE(checks ? "with range checks" : "without checks");
    tnode* sum = typed(taddnode_impl->create(ctor_node_create{}, addn,
                                             widened(longint_def, int64_def, 1),
                                             widened(ulong_def, int64_def, 2)));
    ASSERT_EQ(sum->resultdef, int64_def);
    ttypeconvnode* node = conversion(sum, word_def, tc_int_2_int, cast_explicit);
    if (checks) node->localswitches.include(cs_check_range);
    EXPECT_EQ(fold(node), nullptr);
    ASSERT_EQ(node->left, sum);
    auto* add = static_cast<tbinarynode*>(sum);
    if (checks) {
      EXPECT_EQ(add->resultdef, int64_def);
      EXPECT_EQ(add->right->resultdef, int64_def);
    } else {
      EXPECT_EQ(add->resultdef, longint_def);
      // Both operands are LongInts straight from their own types: a loses
      // its widening, b is converted.
      EXPECT_EQ(add->left->nodetype, loadn);
      EXPECT_EQ(add->left->resultdef, longint_def);
      ASSERT_EQ(add->right->nodetype, typeconvn);
      EXPECT_EQ(add->right->resultdef, longint_def);
      EXPECT_EQ(static_cast<ttypeconvnode*>(add->right)->totypedef, longint_def);
      EXPECT_EQ(static_cast<ttypeconvnode*>(add->right)->left->resultdef, ulong_def);
      EXPECT_EQ(static_cast<ttypeconvnode*>(add->right)->convtype, tc_int_2_int);
    }
    delete node;
  }
}

TEST_F(NcnvFoldTest, UnsignedExpressionsNarrowToLongWord) {
  // LongWord(x * y) of two LongWords widened to QWord: the conversion
  // disappears and the multiplication is one of LongWords.
  tnode* product = typed(taddnode_impl->create(ctor_node_create{}, muln,
                                               widened(ulong_def, qword_def, 1),
                                               widened(ulong_def, qword_def, 2)));
  ttypeconvnode* node = conversion(product, ulong_def, tc_int_2_int);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_EQ(result.get(), product);
  EXPECT_EQ(result->resultdef, ulong_def);

  // A division below the top is not narrowed by the walk from the top; the
  // conversion made for it narrows it in turn, an unsigned division of the
  // two LongWords.
  tnode* quotient = typed(tmoddivnode_impl->create(ctor_node_create{}, divn,
                                                   widened(ulong_def, qword_def, 3),
                                                   widened(ulong_def, qword_def, 4)));
  tnode* sum = typed(taddnode_impl->create(ctor_node_create{}, addn, quotient,
                                           widened(word_def, qword_def, 5)));
  node = conversion(sum, word_def, tc_int_2_int);
  EXPECT_EQ(fold(node), nullptr);
  auto* add = static_cast<tbinarynode*>(node->left);
  EXPECT_EQ(add->resultdef, ulong_def);
  ASSERT_EQ(add->left, quotient);
  EXPECT_EQ(quotient->resultdef, ulong_def);
  for (tnode* operand : {static_cast<tbinarynode*>(quotient)->left,
                         static_cast<tbinarynode*>(quotient)->right}) {
    EXPECT_EQ(operand->nodetype, loadn);
    EXPECT_EQ(operand->resultdef, ulong_def);
  }
  delete node;
}

TEST_F(NcnvFoldTest, WhatIsNotNarrowed) {
  struct tcase {
    const char* name;
    std::function<tnode*()> expression;
  };
  const std::vector<tcase> cases = {
      // A signed and an unsigned value under div: the Int64 nodes count as
      // signed, the LongWord operand as unsigned.
      {"LongInt(a div b)",
       [&] {
         return tmoddivnode_impl->create(ctor_node_create{}, divn,
                                         widened(longint_def, int64_def, 1),
                                         widened(ulong_def, int64_def, 2));
       }},
      {"an explicit cast to Int64 inside",
       [&] {
         tnode* cast =
             ttypeconvnode_impl->create(ctor_node_create_explicit{}, var(longint_def, 1), int64_def);
         return taddnode_impl->create(ctor_node_create{}, addn, typed(cast),
                                      widened(ulong_def, int64_def, 2));
       }},
      {"an Int64 variable",
       [&] {
         return taddnode_impl->create(ctor_node_create{}, addn, var(int64_def, 1),
                                      widened(longint_def, int64_def, 2));
       }},
      {"a constant out of the 32-bit ranges",
       [&] {
         return taddnode_impl->create(ctor_node_create{}, addn, widened(longint_def, int64_def, 1),
                                      constant(int64_t{1} << 33, int64_def));
       }},
      // (A division by the constant -1 itself is a negation by then, and so
      // is a product with it.)
      {"a division by an expression holding the constant -1",
       [&] {
         return tmoddivnode_impl->create(
             ctor_node_create{}, divn, widened(longint_def, int64_def, 1),
             tshlshrnode_impl->create(ctor_node_create{}, shln, constant(-1, int64_def),
                                      widened(longint_def, int64_def, 2)));
       }},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* expression = typed(c.expression());
    ASSERT_EQ(expression->resultdef, int64_def);
    tnode* before = expression->copy_tree();
    ttypeconvnode* node = conversion(expression, longint_def, tc_int_2_int);
    EXPECT_EQ(fold(node), nullptr);
    EXPECT_EQ(node->left, expression);
    EXPECT_TRUE(nodes_equal(node->left, before)) << dump(node->left);
    EXPECT_EQ(expression->resultdef, int64_def);
    delete before;
    delete node;
  }
}

TEST_F(NcnvFoldTest, ASignedDivisionThatMayMeetMinusOneIsTestedAtRunTime) {
  // LongInt(c div b), c an Int64 constant and b a LongInt: the dividend
  // has the Int64 type, which does not fit LongInt, so a divisor of -1 is
  // computed at 64 bits.  (A constant divisor would let the folding decide
  // the test at once; a sum as an operand is not narrowed at all, as its
  // 32-bit value may differ from its 64-bit one.)
  tnode* quotient = typed(tmoddivnode_impl->create(ctor_node_create{}, divn,
                                                   constant(-7, int64_def),
                                                   widened(longint_def, int64_def, 1)));
  ttypeconvnode* node = conversion(quotient, longint_def, tc_int_2_int);
  std::unique_ptr<tnode> result = fold(node);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->nodetype, blockn) << dump(result.get());
  EXPECT_EQ(result->resultdef, longint_def);

  std::vector<tnode*> statements;
  for (tnode* s = static_cast<tblocknode*>(result.get())->left; s != nullptr;
       s = static_cast<tstatementnode*>(s)->right)
    if (static_cast<tstatementnode*>(s)->left->nodetype != nothingn)
      statements.push_back(static_cast<tstatementnode*>(s)->left);
  ASSERT_EQ(statements.size(), 4u) << dump(result.get());
  EXPECT_EQ(statements[0]->nodetype, tempcreaten);
  EXPECT_EQ(statements[1]->nodetype, ifn);
  EXPECT_EQ(statements[2]->nodetype, tempdeleten);
  EXPECT_TRUE(static_cast<ttempdeletenode*>(statements[2])->release_to_normal);
  EXPECT_EQ(statements[3]->nodetype, temprefn);

  auto* test = static_cast<tifnode*>(statements[1]);
  EXPECT_TRUE(test->flags.contains(nf_internal));
  EXPECT_EQ(test->left->nodetype, equaln);
  // Then: the division of the dividend by -1 at 64 bits, by then folded to
  // the constant 7; else: the narrowed division.
  ASSERT_EQ(test->right->nodetype, assignn);
  const tnode* wide = static_cast<tbinarynode*>(test->right)->right;
  ASSERT_EQ(wide->nodetype, ordconstn) << dump(test->right);
  EXPECT_TRUE(constexpr_equal(static_cast<const tordconstnode*>(wide)->value,
                              constexpr_from_int64(7)));
  auto* narrow = static_cast<tbinarynode*>(static_cast<tbinarynode*>(test->loop_field1)->right);
  ASSERT_EQ(narrow, quotient);
  EXPECT_EQ(narrow->resultdef, longint_def);
  EXPECT_EQ(narrow->right->resultdef, longint_def);
}

TEST_F(NcnvFoldTest, NarrowingCheckOfExpressions) {
  static const tordtypeset leaf_kinds{u8bit, u16bit, u32bit, s8bit, s16bit, s32bit};
  struct tcase {
    const char* name;
    std::function<tnode*()> expression;
    bool narrows;
    bool got_signed;
  };
  const std::vector<tcase> cases = {
      {"unsigned addition",
       [&] {
         return taddnode_impl->create(ctor_node_create{}, addn, widened(ulong_def, qword_def, 1),
                                      widened(word_def, qword_def, 2));
       },
       true, false},
      {"a subtraction is signed",
       [&] {
         return taddnode_impl->create(ctor_node_create{}, subn, widened(ulong_def, qword_def, 1),
                                      widened(word_def, qword_def, 2));
       },
       true, true},
      {"a negation is signed",
       [&] {
         return tunaryminusnode_impl->create(ctor_node_create{},
                                             widened(longint_def, int64_def, 1));
       },
       true, true},
      {"and with one narrow side",
       [&] {
         return taddnode_impl->create(ctor_node_create{}, andn, var(qword_def, 1),
                                      widened(word_def, qword_def, 2));
       },
       true, false},
      {"or with one wide side",
       [&] {
         return taddnode_impl->create(ctor_node_create{}, orn, var(qword_def, 1),
                                      widened(word_def, qword_def, 2));
       },
       false, false},
      {"a shift right of a wide value",
       [&] {
         return tshlshrnode_impl->create(ctor_node_create{}, shrn,
                                         taddnode_impl->create(ctor_node_create{}, addn,
                                                               widened(ulong_def, qword_def, 1),
                                                               widened(ulong_def, qword_def, 2)),
                                         constant(3, qword_def));
       },
       false, false},
      // A 32-bit shift uses the low five bits of its count only.
      {"a shift left by a count that may reach 32",
       [&] {
         return tshlshrnode_impl->create(ctor_node_create{}, shln,
                                         widened(ulong_def, qword_def, 1), var(longint_def, 2));
       },
       false, false},
      {"a shift left by a constant of 33",
       [&] {
         return tshlshrnode_impl->create(ctor_node_create{}, shln,
                                         widened(ulong_def, qword_def, 1), constant(33, longint_def));
       },
       false, false},
      {"a shift left by 31",
       [&] {
         return tshlshrnode_impl->create(ctor_node_create{}, shln,
                                         widened(ulong_def, qword_def, 1), constant(31, longint_def));
       },
       true, true},
      {"a shift right of a narrow value by 33",
       [&] {
         return tshlshrnode_impl->create(ctor_node_create{}, shrn,
                                         widened(ulong_def, qword_def, 1), constant(33, longint_def));
       },
       false, false},
      // The sum's carry into the high half changes the quotient.
      {"a division of a sum",
       [&] {
         return tmoddivnode_impl->create(
             ctor_node_create{}, divn,
             taddnode_impl->create(ctor_node_create{}, addn, widened(ulong_def, qword_def, 1),
                                   constant(7, qword_def)),
             constant(2, qword_def));
       },
       false, false},
      {"a sum of divisions",
       [&] {
         return taddnode_impl->create(
             ctor_node_create{}, addn, widened(ulong_def, qword_def, 3),
             tmoddivnode_impl->create(
                 ctor_node_create{}, divn,
                 taddnode_impl->create(ctor_node_create{}, addn, widened(ulong_def, qword_def, 1),
                                       constant(7, qword_def)),
                 constant(2, qword_def)));
       },
       true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* expression = typed(c.expression());
    bool got_signed = false;
    EXPECT_EQ(can_narrow_64bit_expression(expression, got_signed, leaf_kinds,
                                          constexpr_from_int64(INT32_MIN),
                                          constexpr_from_int64(UINT32_MAX)),
              c.narrows);
    if (c.narrows) {
      EXPECT_EQ(got_signed, c.got_signed);
    }
    delete expression;
  }
}

}  // namespace
