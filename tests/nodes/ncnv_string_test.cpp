// The type checks of the string and character conversions, each called
// through the conversion node's type-check table on a node whose operand is
// type-checked and whose type and kind are set as the conversion's type
// check sets them.

#include <gtest/gtest.h>

#include "base/cmsgs.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "msgidx.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nmat.h"
#include "symbols/symasm.h"
#include "node_kinds_fixture.h"
#include "tests/support/internal_errors.h"

namespace {

// Fixture for tests that run in three steps. conversion() builds a node with its target type and
// kind set by hand, checked_by_kind() runs that kind's check and settles which node survives, and
// the readers further down take the resulting tree apart. The string types that the checks look up
// are globals, so SetUp() fills them before a test builds a node.
class NcnvStringTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // The short string test expects its shift and or to be typed native_uint_def, which is
    // LongWord-sized here because it is set to ulong_def.
    native_uint_def = ulong_def;
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, true));
    longstring_def = keep(cstringdef->create(ctor_def_create_long_string_type{}, 1000, true));
    ansistring_def = ansi(0);
    widestring_def = keep(cstringdef->create(ctor_def_create_wide_string_type{}, true));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, true));
    // Tests that need another source code page set it per case and put 28591 back before their
    // later checks. Setting it here as well covers a test that an ASSERT ended before it got that
    // far.
    active_settings.source_text_code_page = 28591;
    // The helpers take and return the string types set above.
    system_unit->refresh();
  }
  // gtest calls this even when an ASSERT has ended the test body early, so the two messages are
  // switched off again for the next test in that case too.
  void TearDown() override {
    // The explicit string typecast warnings are off by default; tests that
    // turn them on leave them so.
    set_message_state(4106, ms_off);
    set_message_state(4107, ms_off);
    NodeKindsTest::TearDown();
  }

  // Each call makes a new definition, even for a code page used before. Results are compared by
  // pointer, so a test has to keep the definition it passed as the target. StringToString uses a
  // second ansi(1252) to get two distinct types with one code page.
  tdef* ansi(uint16_t code_page) {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page, true));
  }
  // Both bounds are inclusive: 0..3 and 1..4 each give four elements. The index type is
  // longint_def whatever the bounds are.
  tdef* char_array(int32_t low, int32_t high, tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, longint_def));
    def->assign_element_type(element);
    return def;
  }

  // A conversion of the operand to the target with the kind chosen.
  static ttypeconvnode* conversion(tnode* operand, tdef* target, tconverttype kind,
                                   bool explicit_cast = false) {
    // The operand is type-checked but the conversion node is not. Its own type check would choose
    // a kind; here resultdef and convtype are written directly, so that the check of exactly the
    // requested kind runs, even on operands that do not suit it.
    tnode* node = explicit_cast
                      ? ttypeconvnode_impl->create(ctor_node_create_explicit{}, operand, target)
                      : ttypeconvnode_impl->create(ctor_node_create{}, operand, target);
    auto* conv = static_cast<ttypeconvnode*>(node);
    run_type_check(conv->left);
    conv->resultdef = target;
    conv->convtype = kind;
    return conv;
  }
  // The kind's check on the conversion; the replacement, or the node.
  static std::unique_ptr<tnode> checked_by_kind(ttypeconvnode* conv) {
    // A null answer means that the node stays, perhaps with a changed operand or kind, and the
    // node itself is handed back. Otherwise the replacement takes its place.
    tnode* replacement = conv->check_by_kind(conv->convtype);
    if (replacement == nullptr) return std::unique_ptr<tnode>(conv);
    // The tests read the replacement after this delete, so an operand that moves into the
    // replacement must no longer belong to the old node by now.
    delete conv;
    return std::unique_ptr<tnode>(replacement);
  }

  static void type_check(std::unique_ptr<tnode>& tree) {
    // release() gives up ownership without freeing. If the check puts another node in the slot,
    // reset() takes over that one, and the old node is not freed a second time.
    tnode* slot = tree.release();
    run_type_check(slot);
    tree.reset(slot);
  }

  // The definition need not be a character type: CharToChar passes byte_def to reach the check's
  // internal error.
  static tnode* char_constant(int64_t code, tdef* def) {
    tnode* node = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(code), def, false);
    run_type_check(node);
    return node;
  }
  // The units are appended one by one, so values beyond ASCII such as 0xE9 go in as they are. The
  // wide string serves only to build the node and is disposed of here; the caller gets just the
  // node, which conversion() type-checks later.
  static tnode* unicode_constant(const std::vector<uint16_t>& units) {
    tcompilerwidestring* w = nullptr;
    new_widestring(w);
    for (uint16_t unit : units) widestring_append_char(w, unit);
    tnode* node = tstringconstnode_impl->create(ctor_node_create_from_widestring{}, w);
    dispose_widestring(w);
    return node;
  }

  // A helper call: its name, its forced result type and its arguments in
  // source order.
  struct thelpercall {
    std::string name;
    // These point into the tree that was examined and are not owned, so that tree has to stay
    // alive for as long as the arguments are read.
    std::vector<tnode*> arguments;
    tdef* result = nullptr;
  };
  static thelpercall helper_call(const tnode* node) {
    EXPECT_EQ(node->nodetype, calln);
    // EXPECT_EQ records a failure and carries on, and a fatal ASSERT cannot be used in a function
    // that returns a value. The explicit return keeps a wrong node from being cast to a call; the
    // caller then sees an empty name and no arguments.
    if (node->nodetype != calln) return {};
    auto* call = static_cast<const tcallnode*>(node);
    thelpercall result{call->routine_name(), {}, call->result_typedef};
    for (int32_t i = 0; i < call->parameter_count(); ++i)
      result.arguments.push_back(call->parameter_value(i));
    return result;
  }
  // The block of a helper that fills a temp of `def`: the temp, the call
  // with the temp first, the release, the temp's reference.  Answers the
  // call.
  static thelpercall temp_block_call(const tnode* tree, tdef* def) {
    EXPECT_EQ(tree->nodetype, blockn);
    if (tree->nodetype != blockn) return {};
    std::vector<tnode*> parts = statements(tree);
    EXPECT_EQ(parts.size(), 4u);
    // The parts are indexed below, so a block of another length ends here with an empty call
    // instead of reading past the vector.
    if (parts.size() != 4) return {};
    EXPECT_EQ(parts[0]->nodetype, tempcreaten);
    auto* temp = static_cast<ttempcreatenode*>(parts[0]);
    EXPECT_EQ(temp->tempinfo->temptypedef, def);
    EXPECT_EQ(temp->tempinfo->temptype, tt_persistent);
    // The helper writes its result into the temp, so the temp has to have a place in memory.
    EXPECT_FALSE(temp_flags_of(*temp->tempinfo).contains(ti_may_be_in_reg));
    EXPECT_EQ(temp->size, def->byte_size());
    thelpercall call = helper_call(parts[1]);
    EXPECT_FALSE(call.arguments.empty());
    if (!call.arguments.empty()) {
      EXPECT_EQ(call.arguments[0]->nodetype, temprefn);
      // Sharing one tempinfo is what ties the nodes together: the temp that is created, the one
      // that the helper fills and the one that the block yields must be the same.
      EXPECT_EQ(static_cast<ttemprefnode*>(call.arguments[0])->tempinfo, temp->tempinfo);
    }
    EXPECT_EQ(parts[2]->nodetype, tempdeleten);
    // The release comes before the reference that gives the block its value. It therefore has to
    // turn the persistent temp into a normal one, which can still be read by that last statement.
    EXPECT_TRUE(static_cast<ttempdeletenode*>(parts[2])->release_to_normal);
    EXPECT_EQ(parts[3]->nodetype, temprefn);
    EXPECT_EQ(static_cast<ttemprefnode*>(parts[3])->tempinfo, temp->tempinfo);
    return call;
  }

  // The node type is tested first, so the casts after it are reached only for an ordinal constant.
  // The type is compared by pointer: the right value with another definition, say 1 as a LongWord
  // where a Word is expected, does not match.
  static bool is_constant(const tnode* node, int64_t value, const tdef* def) {
    return node->nodetype == ordconstn &&
           static_cast<int64_t>(static_cast<const tordconstnode*>(node)->value.value) == value &&
           static_cast<const tordconstnode*>(node)->typedef_ == def;
  }
  // The length is passed explicitly, so #0 bytes count: 'ab' padded to four elements reads as 4
  // bytes, not 2. The node is cast without a test, so callers establish first that it is a string
  // constant.
  static std::string bytes_of(const tnode* node) {
    auto* s = static_cast<const tstringconstnode*>(node);
    return std::string(s->char_data(), static_cast<size_t>(s->length));
  }
  // Null for a node that is not a plain load. Tests take the symbol of the operand before the
  // conversion and compare it afterwards, which shows that the variable itself reached the helper,
  // without a further conversion around it.
  static tsym* symbol_of(const tnode* node) {
    return node->nodetype == loadn ? static_cast<const tloadnode*>(node)->symbol : nullptr;
  }
};

// An array of characters to a string: the helper of the element kind and the
// string kind, the array, the AnsiString's code page, and whether the array
// starts at 0; a short string comes in a temp.
TEST_F(NcnvStringTest, CharArrayToString) {
  struct tcase {
    bool wide_elements;
    int32_t low;
    tdef* target;
    const char* helper;
    int32_t code_page;  // -1: no code-page argument
  };
  tdef* ansi1252 = ansi(1252);
  tdef* raw = ansi(code_page_none);
  const std::vector<tcase> cases = {
      {false, 0, shortstring_def, "zek_chararray_to_shortstr", -1},
      {true, 1, shortstring_def, "zek_widechararray_to_shortstr", -1},
      {false, 1, ansi1252, "zek_chararray_to_ansistr", 1252},
      {true, 0, raw, "zek_widechararray_to_ansistr", 0},
      {false, 0, longstring_def, "zek_chararray_to_longstr", -1},
      {false, 0, widestring_def, "zek_chararray_to_widestr", -1},
      {true, 3, unicodestring_def, "zek_widechararray_to_unicodestr", -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    tnode* array = var(char_array(c.low, c.low + 9, c.wide_elements ? widechar_def : ansichar_def));
    // Taken now because the array node belongs to the conversion from the next line on, and the
    // check may move it.
    tsym* array_sym = symbol_of(array);
    std::unique_ptr<tnode> tree = checked_by_kind(conversion(array, c.target, tc_chararray_2_string));
    const bool is_short = c.target == shortstring_def;
    thelpercall call = is_short ? temp_block_call(tree.get(), c.target) : helper_call(tree.get());
    if (!is_short) {
      EXPECT_EQ(call.result, c.target);
    }
    EXPECT_EQ(call.name, c.helper);
    const size_t first = is_short ? 1 : 0;
    // The arguments are the array, the code page if the target is an AnsiString, and the
    // zero-based flag. An AnsiString gets 3 and a long string 2; a short string gets 1 + 2 = 3, as
    // the temp comes first.
    ASSERT_EQ(call.arguments.size(), first + (c.code_page >= 0 ? 3 : 2));
    EXPECT_EQ(symbol_of(call.arguments[first]), array_sym);
    if (c.code_page >= 0) {
      // A target without a code page is expected as 0 here, whereas StringToString expects the
      // definition's own code_page value for the same type.
      EXPECT_TRUE(is_constant(call.arguments[first + 1], c.code_page, word_def));
    }
    // The flag says whether the lower bound is exactly 0: a low of 0 gives 1, while lows of 1 and
    // 3 both give 0.
    EXPECT_TRUE(is_constant(call.arguments.back(), c.low == 0 ? 1 : 0, boolean_def));
  }
  // Narrowing an array of WideChar gives no warning, unlike the narrowing of a single WideChar
  // variable to the same string kinds.
  EXPECT_TRUE(shown_messages.empty());
}

// A string constant that fits an array of AnsiChar is padded with #0 and
// stays; a longer one, a wide one and a string variable are copied by a
// helper into a temp of the array type.
TEST_F(NcnvStringTest, StringToCharArray) {
  tdef* chars4 = char_array(0, 3, ansichar_def);
  struct tcase {
    const char* name;
    bool iso;
    std::string text;
    std::vector<int32_t> messages;
  };
  // The warning depends on the lengths as well as the mode: under ISO, 'ab' has 2 characters for 4
  // elements and warns, while 'abcd' fits exactly and does not.
  const std::vector<tcase> padded_cases = {
      {"'ab' padded", false, "ab", {}},
      {"'ab' under ISO", true, "ab", {4130}},
      {"'abcd' as it is", false, "abcd", {}},
      {"'abcd' under ISO", true, "abcd", {}},
      {"'' padded", false, "", {}},
  };
  for (const tcase& c : padded_cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    // The switch outlives a case, so it is set or cleared each time; otherwise the ISO case would
    // affect the ones after it.
    if (c.iso) active_settings.mode_switch_set.include(m_iso);
    else active_settings.mode_switch_set.exclude(m_iso);
    std::unique_ptr<tnode> tree =
        checked_by_kind(conversion(string_constant(c.text), chars4, tc_string_2_chararray));
    ASSERT_EQ(tree->nodetype, typeconvn);
    tnode* operand = static_cast<ttypeconvnode*>(tree.get())->left;
    ASSERT_EQ(operand->nodetype, stringconstn);
    // 'ab' becomes 61 62 00 00, the empty string becomes four #0 bytes, and 'abcd' gets 4 - 4 = 0
    // bytes added.
    EXPECT_EQ(bytes_of(operand), c.text + std::string(4 - c.text.size(), '\0'));
    // The check has to leave the padded constant with a type, since nothing in this test
    // type-checks it afterwards.
    EXPECT_NE(operand->resultdef, nullptr);
    EXPECT_EQ(message_numbers(), c.messages);
  }
  ASSERT_EQ(shown_messages.size(), 0u);
  // The last padded case cleared the switch. The conversion is repeated under ISO only for the
  // text of its warning, so the resulting tree is dropped at once.
  active_settings.mode_switch_set.include(m_iso);
  checked_by_kind(conversion(string_constant("ab"), chars4, tc_string_2_chararray));
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("(length is 2)"), std::string::npos) << shown_messages[0].text;
  EXPECT_NE(shown_messages[0].text.find("(4 elements)"), std::string::npos) << shown_messages[0].text;
  shown_messages.clear();

  // 'abcde' warns under ISO too, then goes through a short string.
  std::unique_ptr<tnode> tree =
      checked_by_kind(conversion(string_constant("abcde"), chars4, tc_string_2_chararray));
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4130});
  shown_messages.clear();
  // The ISO warning would otherwise disturb the check at the end that the copies give no message.
  active_settings.mode_switch_set.exclude(m_iso);
  thelpercall call = temp_block_call(tree.get(), chars4);
  EXPECT_EQ(call.name, "zek_shortstr_to_chararray");
  ASSERT_EQ(call.arguments.size(), 2u);
  // The five characters fit a short string, so the plain constant has been converted to that type
  // before it is passed.
  EXPECT_TRUE(def_is_shortstring(call.arguments[1]->resultdef));

  struct tcopycase {
    const char* name;
    // Built once and given to a single conversion, which is freed together with its tree; the test
    // does not delete the operands itself.
    tnode* operand;
    tdef* target;
    const char* helper;
  };
  tdef* wide4 = char_array(1, 4, widechar_def);
  const std::string long_text(300, 'x');
  // With 300 characters the constant exceeds the 255 that a short string can hold, so the
  // AnsiString helper is expected instead of the one used for 'abcde'.
  tnode* long_constant = tstringconstnode_impl->create(ctor_node_create_from_buffer{}, long_text.data(),
                                                       300, nullptr);
  // A constant for an array of WideChar is not padded in place: 'ab' would fit the four elements,
  // yet it goes through the UnicodeString helper.
  const std::vector<tcopycase> copy_cases = {
      {"long constant", long_constant, chars4, "zek_ansistr_to_chararray"},
      {"constant to WideChar", string_constant("ab"), wide4, "zek_unicodestr_to_widechararray"},
      {"AnsiString", var(ansi(1252)), chars4, "zek_ansistr_to_chararray"},
      {"ShortString", var(shortstring_def), wide4, "zek_shortstr_to_widechararray"},
      {"UnicodeString", var(unicodestring_def), chars4, "zek_unicodestr_to_chararray"},
      {"WideString", var(widestring_def), wide4, "zek_widestr_to_widechararray"},
      {"long string", var(longstring_def), chars4, "zek_longstr_to_chararray"},
  };
  for (const tcopycase& c : copy_cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tnode> copied = checked_by_kind(conversion(c.operand, c.target, tc_string_2_chararray));
    thelpercall copy = temp_block_call(copied.get(), c.target);
    EXPECT_EQ(copy.name, c.helper);
    EXPECT_EQ(copy.arguments.size(), 2u);
  }
  EXPECT_TRUE(shown_messages.empty());
}

// The bounds 5..4 give 4 - 5 + 1 = 0 elements. The check treats such a range as an internal error
// and not as a message to the user.
TEST_F(NcnvStringTest, StringToCharArrayWithInvertedRange) {
  tarraydef* inverted = keep(carraydef->create(ctor_def_create{}, 5, 4, longint_def));
  inverted->element_def = ansichar_def;
  ttypeconvnode* conv = conversion(string_constant("ab"), inverted, tc_string_2_chararray);
  // The check is called directly, because checked_by_kind() would not hand the node back once the
  // error is raised. The test keeps the pointer and deletes the node itself.
  expect_internal_error(ie_string_to_chararray_range, [&] { conv->check_by_kind(conv->convtype); });
  delete conv;
}

// A single-byte character to a short string becomes the Word (c shl 8) or 1
// and the node stays.
TEST_F(NcnvStringTest, AnsiCharVariableToShortStringIsItsWordImage) {
  tnode* c = var(ansichar_def);
  tsym* c_sym = symbol_of(c);
  std::unique_ptr<tnode> tree = checked_by_kind(conversion(c, shortstring_def, tc_char_2_string));
  ASSERT_EQ(tree->nodetype, typeconvn);
  // The Word is the memory image of a one-character short string on a little-endian target. For
  // 'A' it is ($41 shl 8) or 1 = $4101, stored as the bytes 01 41: the length, then the character.
  tnode* word = static_cast<ttypeconvnode*>(tree.get())->left;
  ASSERT_EQ(word->nodetype, typeconvn);
  EXPECT_EQ(word->resultdef, word_def);
  EXPECT_TRUE(word->flags.contains(nf_internal));
  tnode* or_node = static_cast<ttypeconvnode*>(word)->left;
  ASSERT_EQ(or_node->nodetype, orn);
  auto* disjunction = static_cast<tbinarynode*>(or_node);
  EXPECT_TRUE(is_constant(disjunction->right, 1, native_uint_def));
  ASSERT_EQ(disjunction->left->nodetype, shln);
  auto* shift = static_cast<tbinarynode*>(disjunction->left);
  ASSERT_EQ(shift->right->nodetype, ordconstn);
  EXPECT_EQ(static_cast<tordconstnode*>(shift->right)->value.value, 8u);
  ASSERT_EQ(shift->left->nodetype, typeconvn);
  // The character is widened before the shift. In a type of 8 bits, shifting by 8 would push out
  // every bit of it.
  EXPECT_EQ(shift->left->resultdef, native_uint_def);
  EXPECT_TRUE(shift->left->flags.contains(nf_internal));
  EXPECT_EQ(symbol_of(static_cast<ttypeconvnode*>(shift->left)->left), c_sym);
  EXPECT_TRUE(shown_messages.empty());
}

// Character variables to the other strings: a helper of the character kind
// and the string kind, with the AnsiString's code page, after the warning
// that the pair of kinds gives.
TEST_F(NcnvStringTest, CharVariableToStringCallsAHelper) {
  struct tcase {
    bool wide_char;
    tdef* target;
    bool explicit_cast;
    const char* helper;
    int32_t code_page;
    std::vector<int32_t> messages;
  };
  tdef* ansi1252 = ansi(1252);
  tdef* raw = ansi(code_page_none);
  // The message follows the direction and the form of the cast: single-byte to wide gives 4104, or
  // 4106 if explicit; wide to single-byte gives 4105, or 4107 if explicit. Where the widths agree
  // there is none, explicit or not.
  const std::vector<tcase> cases = {
      {false, ansi1252, false, "zek_char_to_ansistr", 1252, {}},
      {false, longstring_def, false, "zek_char_to_longstr", -1, {}},
      {false, unicodestring_def, false, "zek_char_to_unicodestr", -1, {4104}},
      {false, widestring_def, true, "zek_char_to_widestr", -1, {4106}},
      {true, raw, false, "zek_uchar_to_ansistr", 0, {4105}},
      {true, shortstring_def, false, "zek_uchar_to_shortstr", -1, {4105}},
      {true, longstring_def, true, "zek_uchar_to_longstr", -1, {4107}},
      {true, unicodestring_def, false, "zek_uchar_to_unicodestr", -1, {}},
      {true, widestring_def, true, "zek_uchar_to_widestr", -1, {}},
  };
  // The explicit forms are off unless asked for.
  set_message_state(4106, ms_on);
  set_message_state(4107, ms_on);
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    shown_messages.clear();
    tnode* ch = var(c.wide_char ? widechar_def : ansichar_def);
    tsym* ch_sym = symbol_of(ch);
    std::unique_ptr<tnode> tree =
        checked_by_kind(conversion(ch, c.target, tc_char_2_string, c.explicit_cast));
    // A ShortString result is taken straight from the call here. There is no temp block, unlike
    // for arrays and pointers.
    thelpercall call = helper_call(tree.get());
    EXPECT_EQ(call.name, c.helper);
    EXPECT_EQ(call.result, c.target);
    ASSERT_EQ(call.arguments.size(), c.code_page >= 0 ? 2u : 1u);
    EXPECT_EQ(symbol_of(call.arguments[0]), ch_sym);
    if (c.code_page >= 0) {
      EXPECT_TRUE(is_constant(call.arguments[1], c.code_page, word_def));
    }
    EXPECT_EQ(message_numbers(), c.messages);
  }

  // The warning names the two types.
  shown_messages.clear();
  checked_by_kind(conversion(var(ansichar_def), unicodestring_def, tc_char_2_string));
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("from \"" + ansichar_def->qualified_type_name() + "\" to \"" +
                                        unicodestring_def->qualified_type_name() + "\""),
            std::string::npos)
      << shown_messages[0].text;
}

// Character constants become string constants, except a WideChar beyond
// ASCII that cannot be written in a single-byte source code page.
TEST_F(NcnvStringTest, CharConstantToString) {
  struct tcase {
    const char* name;
    bool wide_char;
    int64_t code;
    uint16_t source_code_page;
    tdef* target;
    tconststringtype kind;
    std::string bytes;  // narrow results
    std::vector<int32_t> messages;
  };
  tdef* ansi1252 = ansi(1252);
  tdef* utf8 = ansi(65001);
  // The Euro, U+20AC, is byte 80 in code page 1252 and E2 82 AC in UTF-8. An AnsiString gets the
  // bytes of its own code page; a ShortString has none and gets those of the source, hence three
  // bytes in a UTF-8 source. A UTF-8 target is folded even when the source is single-byte.
  const std::vector<tcase> cases = {
      {"AnsiChar to ShortString", false, 'A', 28591, shortstring_def, cst_shortstring, "A", {}},
      {"AnsiChar to AnsiString", false, 0xE9, 28591, ansi1252, cst_ansistring, "\xE9", {}},
      {"ASCII WideChar to ShortString", true, 'z', 28591, shortstring_def, cst_shortstring, "z", {}},
      {"Euro in a UTF-8 source", true, 0x20AC, 65001, ansi1252, cst_ansistring, "\x80", {}},
      {"Euro in a UTF-8 source to ShortString", true, 0x20AC, 65001, shortstring_def,
       cst_shortstring, "\xE2\x82\xAC", {}},
      {"Euro to UTF-8 AnsiString", true, 0x20AC, 28591, utf8, cst_ansistring, "\xE2\x82\xAC", {}},
      {"two-byte UTF-8", true, 0xE9, 28591, utf8, cst_ansistring, "\xC3\xA9", {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    active_settings.source_text_code_page = c.source_code_page;
    std::unique_ptr<tnode> tree = checked_by_kind(conversion(
        char_constant(c.code, c.wide_char ? widechar_def : ansichar_def), c.target, tc_char_2_string));
    ASSERT_EQ(tree->nodetype, stringconstn);
    EXPECT_EQ(static_cast<tstringconstnode*>(tree.get())->kind, c.kind);
    EXPECT_EQ(tree->resultdef, c.target);
    EXPECT_EQ(bytes_of(tree.get()), c.bytes);
    EXPECT_EQ(message_numbers(), c.messages);
  }
  active_settings.source_text_code_page = 28591;

  // A wide target gets one code unit.
  for (bool wide_char : {false, true}) {
    std::unique_ptr<tnode> tree = checked_by_kind(conversion(
        char_constant(wide_char ? 0x20AC : 0xE9, wide_char ? widechar_def : ansichar_def),
        unicodestring_def, tc_char_2_string));
    ASSERT_EQ(tree->nodetype, stringconstn);
    auto* s = static_cast<tstringconstnode*>(tree.get());
    EXPECT_EQ(s->kind, cst_unicodestring);
    ASSERT_EQ(s->length, 1);
    // The AnsiChar $E9 is read in source code page 28591, where it stands for U+00E9, so the
    // number stays the same.
    EXPECT_EQ(widestring_char_at(s->wide_value, 0), wide_char ? 0x20AC : 0xE9);
  }

  // The Euro in a single-byte source warns and is converted at run time.
  shown_messages.clear();
  // Code page 1252 does have a byte for the Euro, and the same target was folded above under a
  // UTF-8 source. The source code page alone makes the difference.
  std::unique_ptr<tnode> tree =
      checked_by_kind(conversion(char_constant(0x20AC, widechar_def), ansi1252, tc_char_2_string));
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4108});
  thelpercall call = helper_call(tree.get());
  EXPECT_EQ(call.name, "zek_uchar_to_ansistr");
  ASSERT_EQ(call.arguments.size(), 2u);
  EXPECT_TRUE(is_constant(call.arguments[0], 0x20AC, widechar_def));
  EXPECT_TRUE(is_constant(call.arguments[1], 1252, word_def));
}

// Three outcomes are told apart: a helper call between different AnsiString code pages, a wide
// constant folded into a constant of the target type, and a node that stays, with or without a
// warning.
TEST_F(NcnvStringTest, StringToString) {
  tdef* ansi1252 = ansi(1252);
  tdef* utf8 = ansi(65001);
  tdef* raw = ansi(code_page_none);
  set_message_state(4106, ms_on);
  set_message_state(4107, ms_on);

  // Helpers between AnsiString code pages: "no code page" is passed as it is.
  for (tdef* target : {utf8, raw}) {
    tnode* s = var(ansi1252);
    tsym* s_sym = symbol_of(s);
    std::unique_ptr<tnode> tree = checked_by_kind(conversion(s, target, tc_string_2_string));
    thelpercall call = helper_call(tree.get());
    EXPECT_EQ(call.name, "zek_ansistr_to_ansistr");
    EXPECT_EQ(call.result, target);
    ASSERT_EQ(call.arguments.size(), 2u);
    EXPECT_EQ(symbol_of(call.arguments[0]), s_sym);
    EXPECT_TRUE(is_constant(call.arguments[1],
                            static_cast<const tstringdef*>(target)->code_page, word_def));
  }

  // Constants of the wide kinds take the target's form where nothing is lost.
  struct tconstcase {
    const char* name;
    std::vector<uint16_t> units;
    tdef* target;
    bool folded;
    std::vector<int32_t> messages;
  };
  // Code page 1252 has a byte for $E9, so that constant is folded. RawByteString names no code
  // page to encode for, so even 'h' stays and warns. A ShortString takes ASCII only; beyond that
  // the node stays without a message.
  const std::vector<tconstcase> constant_cases = {
      {"to an AnsiString", {'h', 0xE9}, ansi1252, true, {}},
      {"to RawByteString", {'h'}, raw, false, {4105}},
      {"ASCII to ShortString", {'h', 'i'}, shortstring_def, true, {}},
      {"beyond ASCII to ShortString", {0xE9}, shortstring_def, false, {}},
      {"to a long string", {'h'}, longstring_def, false, {4105}},
  };
  for (const tconstcase& c : constant_cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    std::unique_ptr<tnode> tree =
        checked_by_kind(conversion(unicode_constant(c.units), c.target, tc_string_2_string));
    EXPECT_EQ(tree->nodetype, c.folded ? stringconstn : typeconvn);
    if (c.folded) {
      EXPECT_EQ(tree->resultdef, c.target);
    }
    EXPECT_EQ(message_numbers(), c.messages);
  }

  // Warnings of the other pairs; the node stays.
  struct tvarcase {
    const char* name;
    tdef* source;
    tdef* target;
    bool explicit_cast;
    std::vector<int32_t> messages;
  };
  // The last pair consists of two separate definitions with code page 1252. Because the code pages
  // agree, no helper is called, unlike in the loop at the top of this test.
  const std::vector<tvarcase> variable_cases = {
      {"UnicodeString to ShortString", unicodestring_def, shortstring_def, false, {4105}},
      {"WideString to AnsiString", widestring_def, ansi1252, true, {4107}},
      {"ShortString to UnicodeString", shortstring_def, unicodestring_def, false, {4104}},
      {"AnsiString to WideString", ansi1252, widestring_def, true, {4106}},
      {"UnicodeString to WideString", unicodestring_def, widestring_def, false, {}},
      {"AnsiString to ShortString", ansi1252, shortstring_def, false, {}},
      {"AnsiString to the same code page", ansi1252, ansi(1252), false, {}},
  };
  for (const tvarcase& c : variable_cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    std::unique_ptr<tnode> tree =
        checked_by_kind(conversion(var(c.source), c.target, tc_string_2_string, c.explicit_cast));
    EXPECT_EQ(tree->nodetype, typeconvn);
    EXPECT_EQ(message_numbers(), c.messages);
  }
}

TEST_F(NcnvStringTest, CharToChar) {
  struct tcase {
    const char* name;
    bool from_wide;
    int64_t code;
    uint16_t source_code_page;
    int64_t expected;  // -1: the node stays
    std::vector<int32_t> messages;
  };
  // A WideChar beyond ASCII warns even when its value survives: $E9 stays $E9 but still gives
  // 4108, and the Euro, which has no byte in 28591, becomes '?'. In a UTF-8 source a WideChar
  // constant is not folded, not even 'A', while the AnsiChar 'b' is.
  const std::vector<tcase> cases = {
      {"ASCII WideChar", true, 'A', 28591, 'A', {}},
      {"Latin-1 WideChar", true, 0xE9, 28591, 0xE9, {4108}},
      {"Euro without a byte", true, 0x20AC, 28591, '?', {4108}},
      // Left to run time, which cannot keep it in one byte either.
      {"WideChar in a UTF-8 source", true, 0x20AC, 65001, -1, {4108}},
      {"ASCII WideChar in a UTF-8 source", true, 'A', 65001, -1, {}},
      {"AnsiChar", false, 0xE9, 28591, 0xE9, {}},
      {"AnsiChar in a UTF-8 source", false, 'b', 65001, 'b', {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    active_settings.source_text_code_page = c.source_code_page;
    tdef* target = c.from_wide ? ansichar_def : widechar_def;
    std::unique_ptr<tnode> tree = checked_by_kind(conversion(
        char_constant(c.code, c.from_wide ? widechar_def : ansichar_def), target, tc_char_2_char));
    if (c.expected < 0) {
      EXPECT_EQ(tree->nodetype, typeconvn);
    } else {
      ASSERT_EQ(tree->nodetype, ordconstn);
      type_check(tree);
      EXPECT_TRUE(is_constant(tree.get(), c.expected, target));
    }
    EXPECT_EQ(message_numbers(), c.messages);
  }
  active_settings.source_text_code_page = 28591;

  // Variables are lowered later.
  checked_by_kind(conversion(var(ansichar_def), widechar_def, tc_char_2_char));
  // A constant of another pair of types.
  ttypeconvnode* conv = conversion(char_constant(3, byte_def), widechar_def, tc_char_2_char);
  // A Byte constant is no character, so this kind should not have been chosen for it, and the
  // check raises an internal error instead of a message.
  expect_internal_error(ie_char_to_char_types, [&] { conv->check_by_kind(conv->convtype); });
  delete conv;
}

// Under the Mac mode a four-character constant is a LongWord code; every
// other string constant to an integer is refused.
TEST_F(NcnvStringTest, StringConstantToInteger) {
  struct tcase {
    const char* name;
    bool mac;
    tnode* operand;
    tdef* target;
    int64_t expected;  // -1: refused
  };
  // The first character lands in the highest byte: T, E, X, T are 54 45 58 54, giving $54455854.
  // The bytes FF 80 01 00 give $FF800100 as a positive number, without sign extension; that string
  // is built with an explicit length because it contains a #0.
  const std::vector<tcase> cases = {
      {"'TEXT' under Mac", true, string_constant("TEXT"), longint_def, 0x54455854},
      {"high bytes under Mac", true, string_constant(std::string("\xFF\x80\x01\x00", 4)), int64_def, 0xFF800100},
      {"'TEXT' outside Mac", false, string_constant("TEXT"), longint_def, -1},
      {"three characters", true, string_constant("TEX"), longint_def, -1},
      {"a typed constant", true, unicode_constant({'T', 'E', 'X', 'T'}), longint_def, -1},
      {"a non-integer", true, string_constant("TEXT"), ansichar_def, -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    // A refusal is not reported while this flag is set, as the end of the test shows. Without the
    // reset, one refused case could silence the next.
    error_already_shown = false;
    if (c.mac) active_settings.mode_switch_set.include(m_mac);
    else active_settings.mode_switch_set.exclude(m_mac);
    std::unique_ptr<tnode> tree = checked_by_kind(conversion(c.operand, c.target, tc_cstring_2_int));
    if (c.expected >= 0) {
      ASSERT_EQ(tree->nodetype, ordconstn);
      EXPECT_EQ(static_cast<int64_t>(static_cast<tordconstnode*>(tree.get())->value.value), c.expected);
      type_check(tree);
      // The code is typed as LongWord whatever integer was asked for: the targets of the folded
      // cases are LongInt and Int64.
      EXPECT_EQ(tree->resultdef, ulong_def);
      EXPECT_TRUE(shown_messages.empty());
    } else {
      EXPECT_EQ(tree->nodetype, typeconvn);
      EXPECT_EQ(message_numbers(), std::vector<int32_t>{4054});
    }
  }
  active_settings.mode_switch_set.exclude(m_mac);

  // The refusal is guarded.
  shown_messages.clear();
  error_already_shown = true;
  checked_by_kind(conversion(string_constant("TEXT"), longint_def, tc_cstring_2_int));
  EXPECT_TRUE(shown_messages.empty());
  error_already_shown = false;

  ttypeconvnode* conv = conversion(var(shortstring_def), longint_def, tc_cstring_2_int);
  // This kind is meant for string constants. A string variable as the operand is an internal
  // error, not a refusal shown to the user.
  expect_internal_error(ie_cstring_to_int_operand, [&] { conv->check_by_kind(conv->convtype); });
  delete conv;
}

// String and character constants to pointers to characters: the operand is
// brought to the string kind whose characters the pointer reads.
TEST_F(NcnvStringTest, ConstantsToCharPointers) {
  tdef* pchar = pointer_to(ansichar_def);
  tdef* pwidechar = pointer_to(widechar_def);

  std::unique_ptr<tnode> to_wide =
      checked_by_kind(conversion(string_constant("ab"), pwidechar, tc_cstring_2_pchar));
  ASSERT_EQ(to_wide->nodetype, typeconvn);
  // The constant has to become a UnicodeString first, because a pointer to WideChar reads two
  // bytes for each character.
  EXPECT_EQ(static_cast<ttypeconvnode*>(to_wide.get())->left->resultdef, unicodestring_def);

  std::unique_ptr<tnode> to_narrow =
      checked_by_kind(conversion(unicode_constant({'a', 'b'}), pchar, tc_cstring_2_pchar));
  ASSERT_EQ(to_narrow->nodetype, typeconvn);
  tnode* narrowed = static_cast<ttypeconvnode*>(to_narrow.get())->left;
  EXPECT_EQ(narrowed->nodetype, stringconstn);
  EXPECT_EQ(narrowed->resultdef, ansistring_def_for_code_page());

  std::unique_ptr<tnode> kept =
      checked_by_kind(conversion(string_constant("ab"), pchar, tc_cstring_2_pchar));
  ASSERT_EQ(kept->nodetype, typeconvn);
  EXPECT_EQ(static_cast<ttypeconvnode*>(kept.get())->left->nodetype, stringconstn);
  // A plain constant already has single-byte characters, so it is left as it was, without even a
  // change of its kind.
  EXPECT_EQ(static_cast<tstringconstnode*>(static_cast<ttypeconvnode*>(kept.get())->left)->kind,
            cst_conststring);

  // A character constant is made a string and the kind chosen again: a
  // string constant to a pointer to AnsiChar, so the wide string made of the
  // character is narrowed to the source code page's AnsiString.
  std::unique_ptr<tnode> from_char =
      checked_by_kind(conversion(char_constant('x', ansichar_def), pchar, tc_cchar_2_pchar));
  ASSERT_EQ(from_char->nodetype, typeconvn);
  auto* conv = static_cast<ttypeconvnode*>(from_char.get());
  // The node survives but its kind has changed from the one it was given, so later steps see an
  // ordinary string constant to pointer conversion.
  EXPECT_EQ(conv->convtype, tc_cstring_2_pchar);
  EXPECT_EQ(conv->left->nodetype, stringconstn);
  EXPECT_EQ(conv->left->resultdef, ansistring_def_for_code_page());
  EXPECT_EQ(conv->resultdef, pchar);
}

// Pointers to characters to strings: one helper per pointer kind and string
// kind; a short string comes in a temp.
TEST_F(NcnvStringTest, CharPointerToString) {
  tdef* pchar = pointer_to(ansichar_def);
  tdef* pwidechar = pointer_to(widechar_def);
  tdef* ansi1252 = ansi(1252);
  struct tcase {
    bool wide;
    tdef* target;
    const char* helper;
    int32_t code_page;
  };
  // The table pairs both pointer kinds with each of the five string kinds. The node's kind follows
  // the pointer, and the helper's name follows both.
  const std::vector<tcase> cases = {
      {false, shortstring_def, "zek_pchar_to_shortstr", -1},
      {true, shortstring_def, "zek_pwidechar_to_shortstr", -1},
      {false, ansi1252, "zek_pchar_to_ansistr", 1252},
      {true, ansi(code_page_none), "zek_pwidechar_to_ansistr", 0},
      {false, longstring_def, "zek_pchar_to_longstr", -1},
      {true, longstring_def, "zek_pwidechar_to_longstr", -1},
      {false, widestring_def, "zek_pchar_to_widestr", -1},
      {true, widestring_def, "zek_pwidechar_to_widestr", -1},
      {false, unicodestring_def, "zek_pchar_to_unicodestr", -1},
      {true, unicodestring_def, "zek_pwidechar_to_unicodestr", -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    tnode* p = var(c.wide ? pwidechar : pchar);
    tsym* p_sym = symbol_of(p);
    std::unique_ptr<tnode> tree = checked_by_kind(
        conversion(p, c.target, c.wide ? tc_pwchar_2_string : tc_pchar_2_string));
    const bool is_short = c.target == shortstring_def;
    thelpercall call = is_short ? temp_block_call(tree.get(), c.target) : helper_call(tree.get());
    if (!is_short) {
      EXPECT_EQ(call.result, c.target);
    }
    EXPECT_EQ(call.name, c.helper);
    const size_t first = is_short ? 1 : 0;
    // A pointer needs no zero-based flag, so there is one argument fewer than for an array:
    // pointer and code page for an AnsiString, temp and pointer for a short string, and the
    // pointer alone for the rest.
    ASSERT_EQ(call.arguments.size(), first + (c.code_page >= 0 ? 2 : 1));
    EXPECT_EQ(symbol_of(call.arguments[first]), p_sym);
    if (c.code_page >= 0) {
      EXPECT_TRUE(is_constant(call.arguments[first + 1], c.code_page, word_def));
    }
  }
  EXPECT_TRUE(shown_messages.empty());
}

// The array 0..0 has exactly one element, so it is the size of the character itself. The check
// builds no helper call or temp for it.
TEST_F(NcnvStringTest, CharToCharArrayKeepsTheNode) {
  std::unique_ptr<tnode> tree = checked_by_kind(
      conversion(var(ansichar_def), char_array(0, 0, ansichar_def), tc_char_2_chararray));
  EXPECT_EQ(tree->nodetype, typeconvn);
}

}  // namespace
