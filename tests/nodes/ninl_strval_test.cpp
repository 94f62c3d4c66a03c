// The checks of Str, Val, Default, typed Reset and Rewrite, SetLength and
// Copy, called directly on built-in nodes whose arguments are type-checked
// as the built-in dispatch does first.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"

namespace {

// Calls the check routines of several built-ins directly, without the dispatch that normally leads
// to them. A test builds an argument chain, hands the node to one check function and owns what
// comes back: a tree that replaces the built-in, an error node together with messages, or null
// when the node is accepted as it stands. Tests keep pointers to their arguments so that they can
// recognise the same nodes inside the result. Messages gather in a shared list, so it is cleared
// before cases that count them one by one.
class NinlStrvalTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, false));
    // The code page 1252 comes back as the last constant of the Str call with an ansi string
    // destination, so the two have to change together.
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 1252, false));
    widestring_def = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    ptr_sint_def = longint_def;
    ptr_uint_def = ulong_def;
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_overflow);
    // Both modes change results tested below: m_delphi silences the message about a file field in
    // Default, and m_isolike_io selects the _iso helpers of Reset and Rewrite. They start off, and
    // the cases that need them switch them on.
    active_settings.mode_switch_set.exclude(m_delphi);
    active_settings.mode_switch_set.exclude(m_isolike_io);
  }

  // A built-in node whose chain holds the values in chain order (the last
  // source argument first), type-checked as the dispatch's prelude does.
  // Values in `colons` (chain positions from 1) are marked colon parameters.
  static std::unique_ptr<tinlinenode> builtin(int32_t number, const std::vector<tnode*>& values,
                                              const std::vector<int32_t>& colons = {}) {
    tnode* chain = nullptr;
    // Built from the back, so that values[0] ends as the head and is chain_node(1). For Str(v:5,
    // s) a caller passes {s, 5, v} and marks position 2 as the colon parameter.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      chain = tcallparanode_impl->create(ctor_node_create{}, *it, chain);
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, false, chain));
    // An empty list leaves the node without a left child, as the Copy() case needs, and there is
    // nothing to check then.
    if (chain != nullptr) static_cast<tcallparanode*>(node->left)->check_list_types();
    for (int32_t position : colons) node->chain_node(position)->callparaflags.include(cpf_is_colon_para);
    return std::unique_ptr<tinlinenode>(node);
  }

  // Strips conversions so that a test can look at the operand beneath. Neither the node nor the
  // child of a conversion may be null, because nodetype is read without a test.
  static const tnode* without_conversions(const tnode* node) {
    while (node->nodetype == typeconvn) node = static_cast<const ttypeconvnode*>(node)->left;
    return node;
  }
};

// ---------------------------------------------------------------------------
// Str

TEST_F(NinlStrvalTest, StrCallsTheHelperOfValueAndDestination) {
  auto* colours = keep(cenumdef->create(ctor_def_create{}));
  struct tcase {
    tdef* value;
    tdef* destination;
    int32_t width;      // 0: none
    int32_t precision;  // 0: none
    const char* helper;
    std::vector<int64_t> constants;  // the constant arguments in order, -99: not a constant
    int32_t intrinsic;
  };
  // Marks an argument that is not compared as a constant. It has to differ from the numbers the
  // table really expects, such as -1 and -32767, or a wanted comparison would be skipped.
  const int32_t s = -99;
  // Without a width the integer, Boolean and enumeration helpers receive -1, while the real and
  // currency helpers receive -32767 as width and -1 as precision. The integer rows also expect
  // in_str_x_string as the intrinsic code of the call, the others 0.
  const tcase cases[] = {
      {longint_def, shortstring_def, 0, 0, "zek_shortstr_sint", {s, -1, s}, in_str_x_string},
      {longint_def, shortstring_def, 5, 0, "zek_shortstr_sint", {s, 5, s}, in_str_x_string},
      {ulong_def, unicodestring_def, 0, 0, "zek_unicodestr_uint", {s, -1, s}, in_str_x_string},
      {int64_def, widestring_def, 0, 0, "zek_widestr_int64", {s, -1, s}, in_str_x_string},
      {qword_def, static_array(0, 9, ansichar_def), 0, 0, "zek_chararray_qword", {s, -1, s}, in_str_x_string},
      {boolean_def, shortstring_def, 0, 0, "zek_shortstr_bool", {s, -1, s}, 0},
      // Real values: width, precision, float kind (s64real is 1); an ansi
      // string destination adds its code page.
      {s64real_def, ansistring_def, 8, 3, "zek_ansistr_float", {s, 8, 3, 1, s, 1252}, 0},
      {s32real_def, shortstring_def, 0, 0, "zek_shortstr_float", {s, -32767, -1, 0, s}, 0},
      {s64currency_def, shortstring_def, 0, 0, "zek_shortstr_currency", {s, -32767, -1, s}, 0},
      {colours, static_array(0, 9, ansichar_def), 0, 0, "zek_chararray_enum", {s, -1, s, s, s}, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    tnode* value = var(c.value, 1);
    tnode* destination = var(c.destination, 2);
    // Assembled last argument first: destination, precision, width, value. Width 8 and precision 3
    // therefore give {destination, 3, 8, value}.
    std::vector<tnode*> chain{destination};
    std::vector<int32_t> colons;
    if (c.precision != 0) {
      chain.push_back(constant(c.precision, longint_def));
      // Positions count from 1, so the size right after the push is the position of the node just
      // added. With both present the precision is at 2 and the width at 3; a width alone is at 2.
      colons.push_back(static_cast<int32_t>(chain.size()));
    }
    if (c.width != 0) {
      chain.push_back(constant(c.width, longint_def));
      colons.push_back(static_cast<int32_t>(chain.size()));
    }
    chain.push_back(value);
    auto node = builtin(in_str_x_string, chain, colons);
    std::unique_ptr<tnode> result(check_str(node.get()));
    const tcallnode* call = as_call(result.get());
    EXPECT_EQ(call->routine_name(), c.helper);
    EXPECT_EQ(call->intrinsiccode, c.intrinsic);
    ASSERT_EQ(call->parameter_count(), static_cast<int32_t>(c.constants.size()));
    EXPECT_EQ(without_conversions(call->parameter_value(0)), value);
    // Starts at 1 because parameter 0 is the value to be written, which was compared by identity
    // above.
    for (size_t i = 1; i < c.constants.size(); ++i) {
      if (c.constants[i] != s) {
        EXPECT_EQ(constant_value(call->parameter_value(static_cast<int32_t>(i))), c.constants[i]) << i;
      }
    }
    // The destination is the last parameter unless an ansi string adds its code page behind it.
    // zek_ansistr_float has six parameters, so the destination is at index 4 and 1252 at index 5.
    const int32_t destination_index = def_is_ansistring(c.destination) ? call->parameter_count() - 2
                                                                       : call->parameter_count() - 1;
    EXPECT_EQ(call->parameter_value(destination_index), destination);
    // The value and the destination now belong to the call, so the built-in must have given up its
    // chain.
    EXPECT_EQ(node->left, nullptr);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlStrvalTest, StrRejectsWrongShapes) {
  struct tcase {
    const char* name;
    // A function and not a ready node, so that the node is built inside the loop after the list
    // was cleared, and a message raised while building it would be noticed too.
    std::function<std::unique_ptr<tinlinenode>()> make;
    int32_t message;
  };
  // The chains run last argument first, so colon position 1 in the second row puts a colon
  // parameter where the destination belongs. The precision in the last row is refused because the
  // value is an integer; the real row of the test above accepts one.
  const tcase cases[] = {
      {"only a value", [this] { return builtin(in_str_x_string, {var(longint_def)}); },
       msg_parser_wrong_number_of_parameters_specified_for},
      {"destination is a colon parameter",
       [this] { return builtin(in_str_x_string, {constant(5, longint_def), var(longint_def)}, {1}); },
       msg_parser_wrong_number_of_parameters_specified_for},
      {"pointer value", [this] { return builtin(in_str_x_string, {var(shortstring_def), var(void_pointer)}); },
       msg_type_integer_expression_expected_but_got},
      {"integer destination", [this] { return builtin(in_str_x_string, {var(longint_def), var(longint_def)}); },
       msg_type_integer_expression_expected_but_got},
      {"char value", [this] { return builtin(in_str_x_string, {var(shortstring_def), var(ansichar_def)}); },
       msg_type_integer_expression_expected_but_got},
      {"real width",
       [this] {
         return builtin(in_str_x_string, {var(shortstring_def), var(s64real_def), var(longint_def)}, {2});
       },
       msg_type_integer_expression_expected_but_got},
      {"precision on an integer",
       [this] {
         return builtin(in_str_x_string,
                        {var(shortstring_def), constant(2, longint_def), constant(5, longint_def), var(longint_def)},
                        {2, 3});
       },
       msg_parser_illegal_use_of},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    auto node = c.make();
    std::unique_ptr<tnode> result(check_str(node.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->nodetype, errorn);
    // Exactly one message is expected, so the check may not add further complaints about the same
    // call after the first.
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{c.message});
  }
  // The pointer's type is named.
  clear_messages();
  auto node = builtin(in_str_x_string, {var(shortstring_def), var(void_pointer)});
  std::unique_ptr<tnode> result(check_str(node.get()));
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find(void_pointer->qualified_type_name()), std::string::npos);
}

// ---------------------------------------------------------------------------
// Val

TEST_F(NinlStrvalTest, ValCallsTheHelperAndAssignsTheConvertedResult) {
  // Val(s, i, c) with LongInt i and c: the code variable is passed itself.
  tnode* source = var(shortstring_def, 1);
  tnode* destination = var(longint_def, 2);
  tnode* code = var(longint_def, 3);
  // The chain runs code, destination, source, while the parameters of the helper call run the
  // other way, with the source before the code.
  auto node = builtin(in_val_x, {code, destination, source});
  std::unique_ptr<tnode> result(check_val(node.get()));
  EXPECT_TRUE(shown_messages.empty());
  std::vector<tnode*> list = statements(result.get());
  // A single statement shows that no temp was made; the next test finds three or four where one is
  // needed.
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]->nodetype, assignn);
  auto* assignment = static_cast<tbinarynode*>(list[0]);
  EXPECT_EQ(assignment->left, destination);
  const tcallnode* call = as_call(without_conversions(assignment->right));
  EXPECT_EQ(call->routine_name(), "zek_val_sint_shortstr");
  EXPECT_EQ(call->intrinsiccode, in_val_x);
  ASSERT_EQ(call->parameter_count(), 3);
  // The leading constant is 4, the size of a LongInt in bytes. The sint and uint helpers have this
  // extra parameter, whereas the int64, qword, real and currency helpers in the next test do
  // without it.
  EXPECT_EQ(constant_value(call->parameter_value(0)), 4);
  EXPECT_EQ(call->parameter_value(1), source);
  EXPECT_EQ(call->parameter_value(2), code);
  // The value is converted to the destination: an internal conversion
  // around a normal one.
  ASSERT_EQ(assignment->right->nodetype, typeconvn);
  EXPECT_TRUE(assignment->right->flags.contains(nf_internal));
  EXPECT_EQ(static_cast<ttypeconvnode*>(assignment->right)->left->nodetype, typeconvn);
}

TEST_F(NinlStrvalTest, ValPassesATempForAMissingOrOtherSizedCode) {
  struct tcase {
    tdef* destination;
    tdef* source;
    tdef* code;  // nil: none
    const char* helper;
    int32_t arguments;
  };
  // The code column holds either a type of another size than LongInt or none, and both call for a
  // temp. The last two rows have 300 characters each and differ in the lower bound alone: an array
  // from 0 is read as an ansi string, one from 1 as a short string.
  const tcase cases[] = {
      {longint_def, shortstring_def, word_def, "zek_val_sint_shortstr", 3},
      {int64_def, shortstring_def, nullptr, "zek_val_int64_shortstr", 2},
      {qword_def, ansistring_def, nullptr, "zek_val_qword_ansistr", 2},
      {byte_def, unicodestring_def, smallint_def, "zek_val_uint_unicodestr", 3},
      {s64real_def, widestring_def, nullptr, "zek_val_real_widestr", 2},
      {s64currency_def, shortstring_def, nullptr, "zek_val_currency_shortstr", 2},
      {longint_def, static_array(0, 299, ansichar_def), nullptr, "zek_val_sint_ansistr", 3},
      {longint_def, static_array(1, 300, ansichar_def), nullptr, "zek_val_sint_shortstr", 3},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    tnode* code = c.code != nullptr ? var(c.code, 3) : nullptr;
    // The code variable goes in front when there is one, because the chain holds the last argument
    // first; without it the destination is chain node 1.
    std::vector<tnode*> chain;
    if (code != nullptr) chain.push_back(code);
    chain.push_back(var(c.destination, 2));
    chain.push_back(var(c.source, 1));
    auto node = builtin(in_val_x, chain);
    std::unique_ptr<tnode> result(check_val(node.get()));
    std::vector<tnode*> list = statements(result.get());
    // The temp, the assignment of the result, the copy to the code
    // variable when there is one, the temp's end.
    ASSERT_EQ(list.size(), code != nullptr ? 4u : 3u);
    EXPECT_EQ(list[0]->nodetype, tempcreaten);
    const tcallnode* call = as_call(without_conversions(static_cast<tbinarynode*>(list[1])->right));
    EXPECT_EQ(call->routine_name(), c.helper);
    ASSERT_EQ(call->parameter_count(), c.arguments);
    // The code is the last parameter of the call, so its index is one less than the count. It has
    // to be the temp even where the program gave no code variable.
    EXPECT_EQ(call->parameter_value(c.arguments - 1)->nodetype, temprefn);
    if (code != nullptr) {
      ASSERT_EQ(list[2]->nodetype, assignn);
      EXPECT_EQ(static_cast<tbinarynode*>(list[2])->left, code);
      EXPECT_EQ(without_conversions(static_cast<tbinarynode*>(list[2])->right)->nodetype, temprefn);
    }
    // The temp may end no earlier than this, because the copy to the code variable still reads it.
    EXPECT_EQ(list.back()->nodetype, tempdeleten);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlStrvalTest, ValRejectsWrongShapes) {
  struct tcase {
    const char* name;
    std::function<std::unique_ptr<tinlinenode>()> make;
    int32_t message;
  };
  // In the rows with a code variable the other two arguments are valid, so that one fault is
  // tested at a time. Int64 is refused as the type of the code although the test above accepts it
  // as a destination.
  const tcase cases[] = {
      {"one argument", [this] { return builtin(in_val_x, {var(shortstring_def)}); },
       msg_parser_wrong_number_of_parameters_specified_for},
      {"Int64 code",
       [this] { return builtin(in_val_x, {var(int64_def, 3), var(longint_def, 2), var(shortstring_def, 1)}); },
       msg_type_integer_expression_expected_but_got},
      {"real code",
       [this] { return builtin(in_val_x, {var(s64real_def, 3), var(longint_def, 2), var(shortstring_def, 1)}); },
       msg_type_integer_expression_expected_but_got},
      {"pointer destination", [this] { return builtin(in_val_x, {var(void_pointer, 2), var(shortstring_def, 1)}); },
       msg_type_integer_or_real_expression_expected},
      {"boolean destination", [this] { return builtin(in_val_x, {var(boolean_def, 2), var(shortstring_def, 1)}); },
       msg_type_integer_or_real_expression_expected},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    auto node = c.make();
    std::unique_ptr<tnode> result(check_val(node.get()));
    EXPECT_EQ(result->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{c.message});
  }
}

TEST_F(NinlStrvalTest, ValIntegerKindWords) {
  // The word becomes part of the helper's name, as in zek_val_uint_unicodestr. The types of up to
  // 32 bits share uint or sint according to their sign, and the two 64-bit types have words of
  // their own.
  const std::pair<tdef*, const char*> cases[] = {
      {byte_def, "uint"}, {word_def, "uint"}, {ulong_def, "uint"}, {shortint_def, "sint"},
      {longint_def, "sint"}, {qword_def, "qword"}, {int64_def, "int64"},
  };
  for (const auto& [def, word] : cases) {
    std::string found;
    val_integer_kind(def, found);
    EXPECT_EQ(found, word);
  }
  // A Boolean should not get this far: check_val refuses such a destination with a message, so
  // meeting one here counts as an internal error.
  expect_internal_error(2020080101, [&] {
    std::string found;
    val_integer_kind(boolean_def, found);
  });
}

// ---------------------------------------------------------------------------
// Default

TEST_F(NinlStrvalTest, DefaultOfSimpleTypesIsAConstant) {
  auto* record_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  // Ordinals, strings and reals give a constant of their own kind, while a pointer, a dynamic
  // array and a class give a pointer constant. Records and static arrays have no such constant and
  // load a zero variable, which the next test covers.
  const std::pair<tdef*, tnodetype> cases[] = {
      {longint_def, ordconstn},      {boolean_def, ordconstn},          {shortstring_def, stringconstn},
      {ansistring_def, stringconstn}, {s64real_def, realconstn},         {record_pointer, pointerconstn},
      {dynamic_array(longint_def), pointerconstn}, {tobject_def, pointerconstn},
  };
  for (const auto& [def, kind] : cases) {
    SCOPED_TRACE(def->display_name());
    // Default is asked about a type, so its argument is a type node and not a variable.
    auto node = builtin(in_default_x, {ttypenode_impl->create(ctor_node_create{}, def)});
    std::unique_ptr<tnode> result(check_default(node.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->nodetype, kind);
    if (kind == ordconstn) {
      EXPECT_EQ(constant_value(result.get()), 0);
    }
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlStrvalTest, DefaultOfARecordLoadsOneZeroVariablePerType) {
  auto* record = keep(crecorddef->create(ctor_def_create{}, "TRec", new trecordsymtable("TRec", 0, 1)));
  record->append_field("a", longint_def);
  scope->add_symbol(new ttypesym(ctor_sym_create{}, "TRec", record), false);
  // The symbol was added as TRec and is looked up as TREC, the upper-case form. The link from the
  // definition back to its symbol is set by hand.
  record->type_symbol = scope->find_symbol("TREC");
  // Builds a fresh Default node per call, so a symbol common to two results must have been found
  // again and cannot come from a shared node.
  auto load_of = [&](tdef* def) {
    auto node = builtin(in_default_x, {ttypenode_impl->create(ctor_node_create{}, def)});
    std::unique_ptr<tnode> result(check_default(node.get()));
    EXPECT_EQ(result->nodetype, loadn);
    return std::unique_ptr<tnode>(result.release());
  };
  std::unique_ptr<tnode> first = load_of(record);
  std::unique_ptr<tnode> second = load_of(record);
  tsym* sym = static_cast<tloadnode*>(first.get())->symbol;
  // The very same symbol is required: the second use has to find the variable that the first one
  // created instead of adding another.
  EXPECT_EQ(static_cast<tloadnode*>(second.get())->symbol, sym);
  ASSERT_EQ(sym->kind, staticvarsym);
  auto* variable = static_cast<tstaticvarsym*>(sym);
  // For the program the variable behaves as a constant: it is read-only, marked as a default
  // variable and as a typed constant, and counts as initialised although no statement assigns it.
  EXPECT_EQ(variable->var_kind, vs_const);
  EXPECT_TRUE(variable->var_options.contains(vo_is_default_var));
  EXPECT_TRUE(variable->var_options.contains(vo_is_typed_const));
  EXPECT_EQ(variable->var_state, vs_initialised);
  // A Pascal identifier cannot begin with a dollar sign, so this name cannot clash with one from
  // the source program.
  EXPECT_EQ(sym->real_name.substr(0, 2), "$_");
  // A static array has a zero variable of its own.
  std::unique_ptr<tnode> array = load_of(static_array(0, 3, longint_def));
  EXPECT_NE(static_cast<tloadnode*>(array.get())->symbol, sym);
  EXPECT_TRUE(shown_messages.empty());
  // Outside a routine there is no zero variable.
  current_procinfo = nullptr;
  // The function is called directly with a record that has a zero variable by now. With
  // current_procinfo null the answer is an error node all the same.
  std::unique_ptr<tnode> outside(default_zero_variable_load(record));
  EXPECT_EQ(outside->nodetype, errorn);
}

TEST_F(NinlStrvalTest, DefaultOfARecordWithAFileField) {
  // The size of a file comes from the system unit's FileRec.
  auto* file_record = keep(crecorddef->create(ctor_def_create{}, "FileRec", new trecordsymtable("FileRec", 0, 1)));
  file_record->append_field("handle", longint_def);
  scope->add_symbol(new ttypesym(ctor_sym_create{}, "FileRec", file_record), false);
  auto* record = keep(crecorddef->create(ctor_def_create{}, "TFileRec", new trecordsymtable("TFileRec", 0, 1)));
  record->append_field("f", keep(cfiledef->create(ctor_def_create_typed_file{}, longint_def)));
  scope->add_symbol(new ttypesym(ctor_sym_create{}, "TFileRec", record), false);
  record->type_symbol = scope->find_symbol("TFILEREC");
  // The order matters: the second round turns Delphi mode on and nothing turns it off again, so
  // the round without it has to come first.
  for (const bool delphi : {false, true}) {
    SCOPED_TRACE(delphi);
    clear_messages();
    if (delphi) active_settings.mode_switch_set.include(m_delphi);
    auto node = builtin(in_default_x, {ttypenode_impl->create(ctor_node_create{}, record)});
    std::unique_ptr<tnode> result(check_default(node.get()));
    EXPECT_EQ(result->nodetype, loadn);
    // The load is produced in both modes. Outside Delphi mode the message comes in addition to it,
    // and no error node takes its place.
    EXPECT_EQ(message_numbers(), delphi ? std::vector<int32_t>{} : std::vector<int32_t>{msg_type_this_type_is_not_supported_for});
  }
}

// ---------------------------------------------------------------------------
// Typed Reset and Rewrite

TEST_F(NinlStrvalTest, TypedResetAndRewriteCallTheHelperWithTheElementSize) {
  // Three elements of 4 bytes give an element size of 12, the constant expected as the last
  // parameter. Starting the bounds at 1 makes a mistake visible: counting from 0 to 3 would give
  // 16.
  tdef* file_type = keep(cfiledef->create(ctor_def_create_typed_file{}, static_array(1, 3, longint_def)));
  struct tcase {
    int32_t number;
    bool iso;
    bool with_name;
    const char* helper;
  };
  const tcase cases[] = {
      {in_reset_typedfile, false, false, "zek_reset_typed"},
      {in_rewrite_typedfile, false, false, "zek_rewrite_typed"},
      {in_reset_typedfile, true, false, "zek_reset_typed_iso"},
      {in_rewrite_typedfile, true, false, "zek_rewrite_typed_iso"},
      {in_reset_typedfile_name, false, true, "zek_reset_typed_name"},
      {in_rewrite_typedfile_name, false, true, "zek_rewrite_typed_name"},
      {in_reset_typedfile_name, true, true, "zek_reset_typed_name_iso"},
      {in_rewrite_typedfile_name, true, true, "zek_rewrite_typed_name_iso"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    // Set or cleared in each row, because the table goes from iso rows back to plain ones and the
    // switch would otherwise stay on.
    if (c.iso)
      active_settings.mode_switch_set.include(m_isolike_io);
    else
      active_settings.mode_switch_set.exclude(m_isolike_io);
    tnode* file = var(file_type, 1);
    tnode* name = c.with_name ? var(shortstring_def, 2) : nullptr;
    // With a name the chain is {name, file}, last argument first, while the helper takes the file,
    // then the name, then the size.
    auto node = c.with_name ? builtin(c.number, {name, file}) : builtin(c.number, {file});
    std::unique_ptr<tnode> result(check_typed_reset_rewrite(node.get()));
    const tcallnode* call = as_call(result.get());
    EXPECT_EQ(call->routine_name(), c.helper);
    ASSERT_EQ(call->parameter_count(), c.with_name ? 3 : 2);
    EXPECT_EQ(call->parameter_value(0), file);
    if (c.with_name) {
      EXPECT_EQ(call->parameter_value(1), name);
    }
    EXPECT_EQ(constant_value(call->parameter_value(call->parameter_count() - 1)), 12);
  }
}

// ---------------------------------------------------------------------------
// SetLength

TEST_F(NinlStrvalTest, SetLengthChecksLengthsAgainstTheDestination) {
  struct tcase {
    const char* name;
    std::function<tdef*()> destination;
    int32_t lengths;
    std::vector<int32_t> messages;  // empty: accepted (nil)
  };
  // There may be no more lengths than dynamic dimensions. Two lengths suit an array of array, but
  // in a dynamic array of static arrays the second one would have to resize a fixed part, so the
  // count is refused. For a string, a second length is reported as a type mismatch and a missing
  // one as a wrong count.
  const tcase cases[] = {
      {"string without length", [] { return shortstring_def; }, 0,
       {msg_parser_wrong_number_of_parameters_specified_for}},
      {"string", [] { return ansistring_def; }, 1, {}},
      {"string with two lengths", [] { return shortstring_def; }, 2, {msg_type_type_mismatch}},
      {"dynamic array", [this] { return dynamic_array(longint_def); }, 1, {}},
      {"array of array", [this] { return dynamic_array(dynamic_array(longint_def)); }, 2, {}},
      {"array of static array", [this] { return dynamic_array(static_array(0, 3, longint_def)); }, 2,
       {msg_parser_wrong_number_of_parameters_specified_for}},
      {"integer", [] { return longint_def; }, 1, {msg_type_type_mismatch}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    std::vector<tnode*> chain;
    std::vector<tnode*> lengths;
    for (int32_t i = 0; i < c.lengths; ++i) {
      // The lengths are word variables so that the conversion checked below can be seen; a length
      // that already had the native type would prove nothing. Ids from 10 on keep them apart from
      // the destination, which has id 1.
      lengths.push_back(var(word_def, 10 + i));
      chain.push_back(lengths.back());
    }
    // The destination is the first source argument and therefore comes last in the chain, which
    // leaves the lengths at positions 1 and up.
    chain.push_back(var(c.destination(), 1));
    auto node = builtin(in_setlength_x, chain);
    std::unique_ptr<tnode> result(check_setlength(node.get()));
    // Void is expected for refused calls as well as for accepted ones.
    EXPECT_EQ(node->resultdef, void_def);
    EXPECT_EQ(message_numbers(), c.messages);
    if (c.messages.empty()) {
      // Null means accepted: the node goes on as SetLength, with its chain changed in place.
      EXPECT_EQ(result, nullptr);
      // The lengths become native signed integers.
      for (int32_t i = 1; i <= c.lengths; ++i)
        EXPECT_EQ(node->chain_node(i)->left->resultdef, native_sint_def);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->nodetype, errorn);
    }
  }
}

// ---------------------------------------------------------------------------
// Copy

TEST_F(NinlStrvalTest, CopyAcceptsItsFormsAndSetsTheResultType) {
  tarraydef* array = dynamic_array(longint_def);
  struct tcase {
    tdef* source;
    int32_t arguments;
    tdef* result;
  };
  // The result has the type of the source, except that a char gives a short string. The form with
  // one argument copies a whole array; the next test shows it refused for strings.
  const tcase cases[] = {
      {array, 1, array},
      {array, 3, array},
      {shortstring_def, 3, shortstring_def},
      {shortstring_def, 2, shortstring_def},
      {ansistring_def, 3, ansistring_def},
      {widestring_def, 3, widestring_def},
      {unicodestring_def, 3, unicodestring_def},
      {ansichar_def, 3, shortstring_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source->display_name() + " " + std::to_string(c.arguments));
    std::vector<tnode*> chain;
    // The number of arguments is what counts, so the values are arbitrary. Three arguments give
    // the chain {1, 2, source}, which stands for Copy(source, 2, 1).
    for (int32_t i = 1; i < c.arguments; ++i) chain.push_back(constant(i, longint_def));
    chain.push_back(var(c.source, 1));
    auto node = builtin(in_copy_x, chain);
    std::unique_ptr<tnode> result(check_copy(node.get()));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(node->resultdef, c.result);
  }
  // An open array gives a new dynamic array of its elements.
  auto* open = keep(carraydef->create(ctor_def_create_open{}));
  open->assign_element_type(word_def);
  auto node = builtin(in_copy_x, {var(open, 1)});
  std::unique_ptr<tnode> result(check_copy(node.get()));
  EXPECT_EQ(result, nullptr);
  // The check makes this definition itself, so there is no known pointer to compare with, and its
  // properties are examined instead.
  ASSERT_TRUE(def_is_dynamic_array(node->resultdef));
  EXPECT_EQ(static_cast<tarraydef*>(node->resultdef)->element_def, word_def);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlStrvalTest, CopyReportsWrongFormsWithTheDeclarations) {
  // The type name is taken from size_sint_def and not written out, so that the expected text
  // follows whatever definition is in force.
  const std::string dynamic_line = "Copy(Dynamic Array;" + size_sint_def->qualified_type_name() + "=`<low>`;" +
                                   size_sint_def->qualified_type_name() + "=`<length>`);";
  struct tcase {
    const char* name;
    tdef* source;  // nil: no arguments at all
    int32_t arguments;
    int32_t first;
    bool dynamic_line;
  };
  // One argument is a type mismatch on a short string but a wrong count on an ansi string. The
  // short string rows also list the dynamic-array declaration and the ansi string rows do not.
  // Copy() has no source type to go by and is still expected to list it.
  const tcase cases[] = {
      {"Copy(s) on a short string", shortstring_def, 1, msg_type_type_mismatch, true},
      {"Copy(s, 1, 2, 3) on a short string", shortstring_def, 4,
       msg_parser_wrong_number_of_parameters_specified_for, true},
      {"Copy(a, 1, 2, 3) on an ansi string", ansistring_def, 4,
       msg_parser_wrong_number_of_parameters_specified_for, false},
      {"Copy(a) on an ansi string", ansistring_def, 1, msg_parser_wrong_number_of_parameters_specified_for, false},
      {"Copy(d, 1, 2, 3) on a dynamic array", dynamic_array(longint_def), 4,
       msg_parser_wrong_number_of_parameters_specified_for, true},
      {"Copy()", nullptr, 0, msg_parser_wrong_number_of_parameters_specified_for, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    std::vector<tnode*> chain;
    // Without a source the chain stays empty and the node has no left child, a case check_copy
    // must answer with a message and an error node.
    if (c.source != nullptr) {
      for (int32_t i = 1; i < c.arguments; ++i) chain.push_back(constant(i, longint_def));
      chain.push_back(var(c.source, 1));
    }
    auto node = builtin(in_copy_x, chain);
    std::unique_ptr<tnode> result(check_copy(node.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->nodetype, errorn);
    ASSERT_FALSE(shown_messages.empty());
    EXPECT_EQ(shown_messages.front().number, c.first);
    // Every further line is a declaration; the dynamic-array form comes
    // last when it is listed.
    for (size_t i = 1; i < shown_messages.size(); ++i)
      EXPECT_EQ(shown_messages[i].number, msg_sym_found_declaration_error);
    // The size test keeps the leading error, when it stands alone, from being taken for a
    // declaration line.
    const bool last_is_dynamic =
        shown_messages.size() > 1 && shown_messages.back().text.find(dynamic_line) != std::string::npos;
    EXPECT_EQ(last_is_dynamic, c.dynamic_line);
  }
}

TEST(NinlStrvalPi, PiIsTheNearestDouble) {
  // Bits are compared and not values, so the expectation does not depend on how a decimal literal
  // is converted. The pattern has sign 0 and exponent field 0x400, which means a factor of 2, and
  // its fraction gives about 1.5707963; multiplied, that is 3.1415926.
  EXPECT_EQ(std::bit_cast<uint64_t>(pi_value()), 0x400921FB54442D18ull);
}

}  // namespace
