// The type checks of the built-ins that change a variable and of Insert,
// Delete and Concat, called directly on built-in nodes whose arguments are
// type-checked as the built-in dispatch does first.

#include <gtest/gtest.h>

#include <functional>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "tests/support/internal_errors.h"

namespace {

// Each test hands freshly built nodes to builtin(), runs one check_* function on the node and
// examines what comes back. A null return means the node was kept and changed in place, so the
// test reads its chain. A non-null return is a replacement tree, which the test must own. Raw
// pointers to argument nodes are kept only to compare identity while that tree lives.
class NinlModifyTest : public NodeKindsTest {
protected:
  // The base class runs first because the lines below use its definitions, such as longint_def and
  // ulong_def.
  void SetUp() override {
    NodeKindsTest::SetUp();
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    widestring_def = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    // Fixes the signed size type at LongInt and the unsigned pointer type at LongWord. The pointer
    // cases of the Inc test expect exactly longint_def and ulong_def as converted amount types.
    size_sint_def = longint_def;
    ptr_uint_def = ulong_def;
    // The helpers take the string types set above.
    system_unit->refresh();
    // Both checks start switched off, since with range checks on Inc leaves its amount
    // unconverted. A test that wants them on has to include the switch itself.
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_overflow);
  }

  // Links array constructor nodes from the last element to the first, so each new node takes the
  // finished tail as its right side: {1, 2} gives node 1 followed by node 2. At least one element
  // is required, because the flag below is set through the head of the chain.
  static tnode* constructor(const std::vector<tnode*>& elements) {
    tnode* chain = nullptr;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
      chain = tarrayconstructornode_impl->create(ctor_node_create{}, *it, chain);
    // Only the head node carries the flag; the element nodes behind it are left as created.
    static_cast<tarrayconstructornode*>(chain)->arrayconstructornodeflags.include(
        acnf_allow_array_constructor);
    return chain;
  }

  // A built-in node whose chain holds the values in chain order (the first
  // value is chain node 1), type-checked as the dispatch's prelude does.
  static std::unique_ptr<tinlinenode> builtin(int32_t number, const std::vector<tnode*>& values) {
    // The chain grows from its tail, so values[0] ends up at its head. Which argument belongs
    // there depends on the built-in: Insert, Delete, Concat and SetTextBuf are given last argument
    // first, whereas Inc, Include, Assert and the atomics start with the first argument.
    tnode* chain = nullptr;
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      chain = tcallparanode_impl->create(ctor_node_create{}, *it, chain);
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, false, chain));
    // An empty list leaves the built-in without a left side and there is nothing to type-check.
    // The missing-argument cases rely on this.
    if (chain != nullptr) static_cast<tcallparanode*>(node->left)->check_list_types();
    return std::unique_ptr<tinlinenode>(node);
  }
  // Counts from 1: number 2 takes one step to the right and returns that node's value. The chain
  // length is not tested, so the number must exist. Called after a check, it returns the value
  // with any conversion the check has put around it.
  static tnode* chain_value(const tinlinenode* node, int32_t number) {
    tnode* item = node->left;
    for (int32_t i = 1; i < number; ++i) item = static_cast<tcallparanode*>(item)->right;
    return static_cast<tcallparanode*>(item)->left;
  }
};

// ---------------------------------------------------------------------------
// Insert, Delete and Concat on strings

TEST_F(NinlModifyTest, InsertIntoStringsPicksTheHelperByDestinationAndSource) {
  struct tcase {
    tdef* destination;
    bool char_source;
    const char* helper;
    bool converted;  // the source becomes a value of the destination's type
  };
  // Only the short string has a separate helper for a character source; an ansi string takes the
  // same helper for both and converts the source. An undefined destination also goes to the ansi
  // string helper, but its source stays unconverted.
  const tcase cases[] = {
      {shortstring_def, false, "zek_shortstr_insert", false},
      {shortstring_def, true, "zek_shortstr_insert_char", false},
      {unicodestring_def, false, "zek_unicodestr_insert", false},
      {widestring_def, false, "zek_widestr_insert", false},
      {ansistring_def, false, "zek_ansistr_insert", true},
      {ansistring_def, true, "zek_ansistr_insert", true},
      {undefined_def, false, "zek_ansistr_insert", false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    tnode* source = c.char_source ? constant('a', ansichar_def) : var(shortstring_def, 2);
    tnode* destination = var(c.destination, 1);
    tnode* index = constant(2, longint_def);
    // Insert(source, destination, index) is written backwards here, while the helper call expected
    // below has the source first again.
    auto node = builtin(in_insert_x_y_z, {index, destination, source});
    std::unique_ptr<tnode> result(check_insert(node.get()));
    const tcallnode* call = as_call(result.get());
    EXPECT_EQ(call->routine_name(), c.helper);
    // The helper gets the source (in the code page of an ansi string
    // destination), the destination and the index.
    ASSERT_EQ(call->parameter_count(), 3);
    // A converted source no longer needs to be the node built above, so only its type is compared.
    // In the other cases the very same node must arrive, neither copied nor wrapped.
    if (c.converted)
      EXPECT_EQ(call->parameter_value(0)->resultdef, c.destination);
    else
      EXPECT_EQ(call->parameter_value(0), source);
    EXPECT_EQ(call->parameter_value(1), destination);
    EXPECT_EQ(call->parameter_value(2), index);
    // The arguments have moved into the call. If the chain still hung below the built-in, node and
    // result would both hold the same argument nodes.
    EXPECT_EQ(node->left, nullptr);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlModifyTest, DeleteFromStringsAndDynamicArrays) {
  // Unlike Insert there is no source to look at, so the destination type alone selects the helper.
  // The undefined type again falls to the ansi string one.
  const std::pair<tdef*, const char*> cases[] = {
      {shortstring_def, "zek_shortstr_delete"},
      {unicodestring_def, "zek_unicodestr_delete"},
      {widestring_def, "zek_widestr_delete"},
      {ansistring_def, "zek_ansistr_delete"},
      {undefined_def, "zek_ansistr_delete"},
  };
  for (const auto& [type, helper] : cases) {
    SCOPED_TRACE(helper);
    tnode* destination = var(type);
    tnode* index = constant(1, longint_def);
    tnode* count = constant(2, longint_def);
    // The chain runs count, index, destination and the helper takes them in the opposite order, so
    // a swap of index and count would show up in the identity checks below.
    auto node = builtin(in_delete_x_y_z, {count, index, destination});
    std::unique_ptr<tnode> result(check_delete(node.get()));
    const tcallnode* call = as_call(result.get());
    EXPECT_EQ(call->routine_name(), helper);
    ASSERT_EQ(call->parameter_count(), 3);
    EXPECT_EQ(call->parameter_value(0), destination);
    EXPECT_EQ(call->parameter_value(1), index);
    EXPECT_EQ(call->parameter_value(2), count);
  }
  // Delete(a, 1, 2) on a dynamic array: the array as an untyped pointer,
  // the index, the count and the array type's initialisation information.
  tarraydef* array = dynamic_array(longint_def);
  tnode* destination = var(array);
  auto node = builtin(in_delete_x_y_z, {constant(2, longint_def), constant(1, longint_def), destination});
  std::unique_ptr<tnode> result(check_delete(node.get()));
  const tcallnode* call = as_call(result.get());
  EXPECT_EQ(call->routine_name(), "zek_dynarray_delete");
  ASSERT_EQ(call->parameter_count(), 4);
  // The pointer conversion must wrap the original variable node itself; its left side is compared
  // by identity, not by type.
  const tnode* pointer = call->parameter_value(0);
  ASSERT_EQ(pointer->nodetype, typeconvn);
  EXPECT_EQ(static_cast<const ttypeconvnode*>(pointer)->totypedef, void_pointer);
  EXPECT_EQ(static_cast<const ttypeconvnode*>(pointer)->left, destination);
  // The two constants differ on purpose of telling them apart: index 1 must be parameter 1 and
  // count 2 parameter 2, although the chain was built as {2, 1, a}.
  EXPECT_EQ(static_cast<const tordconstnode*>(call->parameter_value(1))->value.svalue(), 1);
  EXPECT_EQ(static_cast<const tordconstnode*>(call->parameter_value(2))->value.svalue(), 2);
  // The information is passed as the address of an RTTI node, which has to name the array type
  // itself, not its element type, and ask for the initialisation kind.
  const tnode* information = call->parameter_value(3);
  ASSERT_EQ(information->nodetype, addrn);
  const tnode* rtti = static_cast<const taddrnode*>(information)->left;
  ASSERT_EQ(rtti->nodetype, rttin);
  EXPECT_EQ(static_cast<const trttinode*>(rtti)->rtti_def, array);
  EXPECT_EQ(static_cast<const trttinode*>(rtti)->rtti_type, initrtti);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlModifyTest, WrongShapesReport3026AndTheAcceptedForms) {
  struct tcase {
    const char* name;
    // The built-in node lives only inside this function and is destroyed when it returns, so the
    // error node handed back must not depend on it.
    std::function<tnode*()> run;
    std::vector<std::string> found;  // the ends of the 5088 texts, in order
  };
  // The string helpers' forms come first, under the built-in's name (the
  // wide-string helper only on targets with Windows-like wide strings),
  // then the forms the helpers do not show.
  const std::vector<std::string> insert_forms{
      "Insert(const ShortString[255];var ShortString[0];LongInt);",
      "Insert(AnsiChar;var ShortString[0];LongInt);",
      "Insert(const UnicodeString(1200);var UnicodeString(1200);LongInt);",
      "Insert(const RawByteString;var RawByteString;LongInt);",
      "Insert(Dynamic Array;var Dynamic Array;LongInt);",
      "Insert(Element;var Dynamic Array;LongInt);"};
  // Two kinds of wrong shape are covered: a wrong number of arguments (two for Delete and Insert,
  // none for Concat) and the right number with an unsuitable destination. Both kinds give the full
  // list of accepted forms for that built-in.
  const tcase cases[] = {
      {"Delete",
       [this] {
         auto node = builtin(in_delete_x_y_z, {constant(1, longint_def), var(shortstring_def)});
         return check_delete(node.get());
       },
       {"Delete(var ShortString[0];LongInt;LongInt);",
        "Delete(var UnicodeString(1200);LongInt;LongInt);",
        "Delete(var RawByteString;LongInt;LongInt);",
        "Delete(var Dynamic Array;LongInt;LongInt);"}},
      {"Insert",
       [this] {
         auto node = builtin(in_insert_x_y_z, {constant(1, longint_def), var(shortstring_def)});
         return check_insert(node.get());
       },
       insert_forms},
      {"Insert",
       [this] {
         // A destination that is neither a string nor a dynamic array.
         auto node = builtin(in_insert_x_y_z,
                             {constant(1, longint_def), var(longint_def), var(shortstring_def, 2)});
         return check_insert(node.get());
       },
       insert_forms},
      {"Concat",
       [] {
         auto node = builtin(in_concat_x, {});
         return check_concat(node.get());
       },
       {"Concat(String[;String;...])", "Concat(Dynamic Array[;Dynamic Array;...])"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The messages are read by position from 0, so those of the previous case have to go first.
    clear_messages();
    std::unique_ptr<tnode> result(c.run());
    EXPECT_EQ(result->nodetype, errorn);
    // One 3026 is followed by one 5088 for each form: 1 + 4 = 5 messages for Delete, 1 + 6 = 7 for
    // Insert and 1 + 2 = 3 for Concat. The assertion stops the test here on a shorter list, before
    // the loop indexes past its end.
    ASSERT_EQ(shown_messages.size(), 1 + c.found.size());
    EXPECT_EQ(shown_messages[0].number, 3026);
    EXPECT_NE(shown_messages[0].text.find(std::string("\"") + c.name + "\""), std::string::npos);
    for (size_t i = 0; i < c.found.size(); ++i) {
      EXPECT_EQ(shown_messages[i + 1].number, 5088);
      const std::string& text = shown_messages[i + 1].text;
      // An ends-with test that leaves the start of the text open. The size comparison must come
      // first: for a text shorter than the expected ending the unsigned subtraction would wrap
      // round and compare would throw out_of_range.
      EXPECT_TRUE(text.size() >= c.found[i].size() &&
                  text.compare(text.size() - c.found[i].size(), c.found[i].size(), c.found[i]) == 0)
          << text;
    }
  }
}

TEST_F(NinlModifyTest, ConcatOfStringsBecomesAdditionsInSourceOrder) {
  tnode* first = string_constant("a");
  tnode* middle = var(shortstring_def);
  tnode* last = string_constant("b");
  // The chain holds the last operand first.
  auto node = builtin(in_concat_x, {last, middle, first});
  std::unique_ptr<tnode> result(check_concat(node.get()));
  // Three operands nest to the left, as in ("a" + s) + "b": the outer addition has the last
  // operand on its right and the addition of the first two on its left.
  ASSERT_EQ(result->nodetype, addn);
  auto* outer = static_cast<taddnode*>(result.get());
  EXPECT_EQ(outer->right, last);
  ASSERT_EQ(outer->left->nodetype, addn);
  EXPECT_EQ(static_cast<taddnode*>(outer->left)->left, first);
  EXPECT_EQ(static_cast<taddnode*>(outer->left)->right, middle);

  // A first operand that is no string, char array or char is converted to
  // ShortString; the conversion's own check decides.
  tnode* number = var(longint_def, 3);
  // This is Concat(number, s), so the integer is the first operand and its conversion is expected
  // on the left side of the single addition.
  auto numeric = builtin(in_concat_x, {var(shortstring_def, 4), number});
  std::unique_ptr<tnode> sum(check_concat(numeric.get()));
  ASSERT_EQ(sum->nodetype, addn);
  const tnode* converted = static_cast<taddnode*>(sum.get())->left;
  ASSERT_EQ(converted->nodetype, typeconvn);
  EXPECT_EQ(static_cast<const ttypeconvnode*>(converted)->totypedef, shortstring_def);
}

// ---------------------------------------------------------------------------
// Insert, Delete and Concat on dynamic arrays

TEST_F(NinlModifyTest, InsertOfOneElementPassesAVariableByAddressAndAnythingElseThroughATemp) {
  tarraydef* array = dynamic_array(longint_def);
  // through_temp says whether the element's value must first be stored in a temporary so that the
  // helper can be given an address.
  struct tcase {
    const char* name;
    std::function<tnode*()> source;
    bool through_temp;
  };
  // The sources are functions, so that each pass of the loop builds a new tree; a node that went
  // into one call cannot be used in another.
  const tcase cases[] = {
      {"variable", [this] { return var(longint_def, 5); }, false},
      {"constant", [this] { return constant(5, longint_def); }, true},
      // Insert(i + 1, a, 0) and Insert(f(), a, 0): no address can be taken.
      {"expression",
       [this] {
         return taddnode_impl->create(ctor_node_create{}, addn, var(longint_def, 5), constant(1, longint_def));
       },
       true},
      {"call", [] { return call_of(longint_def); }, true},
      // A narrower variable is widened first: its conversion has no address.
      {"byte variable", [this] { return var(byte_def, 5); }, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = builtin(in_insert_x_y_z, {constant(0, longint_def), var(array), c.source()});
    std::unique_ptr<tnode> result(check_insert(node.get()));
    std::vector<tnode*> parts = statements(result.get());
    // A plain variable needs no statement besides the call. Otherwise the temporary is created
    // before the call and deleted after it, which keeps it alive while the helper reads through
    // its address.
    EXPECT_EQ(kinds(parts), c.through_temp ? "tempcreaten calln tempdeleten " : "calln ");
    // With a temporary the call is the second statement, since the creation stands before it;
    // without one it is the first.
    const tcallnode* call = as_call(parts[c.through_temp ? 1 : 0]);
    EXPECT_EQ(call->routine_name(), "zek_dynarray_insert");
    ASSERT_EQ(call->parameter_count(), 5);
    const tnode* data = call->parameter_value(2);
    ASSERT_EQ(data->nodetype, addrn);
    const tnode* target = static_cast<const taddrnode*>(data)->left;
    // In both cases the data parameter is an address. What differs is its target: the variable's
    // own load node or a reference to the temporary.
    EXPECT_EQ(target->nodetype, c.through_temp ? temprefn : loadn);
    if (c.through_temp) {
      auto* temp = static_cast<ttempcreatenode*>(parts[0]);
      // The temporary has the array's element type, not the source's. For the Byte variable this
      // is where the widened LongInt value is kept.
      EXPECT_EQ(temp->tempinfo->temptypedef, longint_def);
      EXPECT_EQ(temp->tempinfo->temptype, tt_normal);
    }
    // Parameter 3 is the number of elements to insert, here the constant 1 because the source is a
    // single element.
    EXPECT_EQ(static_cast<const tordconstnode*>(call->parameter_value(3))->value.svalue(), 1);
    EXPECT_EQ(call->parameter_value(4)->nodetype, addrn);
    EXPECT_EQ(node->left, nullptr);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlModifyTest, InsertOfArraysCopiesThemToATempAndPassesTheirLength) {
  tarraydef* array = dynamic_array(longint_def);
  // Insert([1, 2], a, 1) with Byte elements: the constructor becomes the
  // array type.
  auto from_constructor = builtin(
      in_insert_x_y_z,
      {constant(1, longint_def), var(array), constructor({constant(1, byte_def), constant(2, byte_def)})});
  // The constructor holds Byte constants while the array holds LongInt, so the source has to be
  // converted to the array type before it is stored. The type of the temporary below shows that
  // this happened.
  std::unique_ptr<tnode> block(check_insert(from_constructor.get()));
  std::vector<tnode*> parts = statements(block.get());
  ASSERT_EQ(kinds(parts), "tempcreaten calln tempdeleten ");
  EXPECT_EQ(static_cast<ttempcreatenode*>(parts[0])->tempinfo->temptypedef, array);
  const tcallnode* call = as_call(parts[1]);
  // A dynamic array temporary is passed through a conversion, not through an address node as a
  // single element or a static array is.
  EXPECT_EQ(call->parameter_value(2)->nodetype, typeconvn);
  // The number of elements is left to a Length node on the source, where the single-element insert
  // passes the constant 1.
  ASSERT_EQ(call->parameter_value(3)->nodetype, inlinen);
  EXPECT_EQ(static_cast<const tinlinenode*>(call->parameter_value(3))->inlinenumber, in_length_x);

  // Insert(b, a, 1) with a static array of the same element type: the
  // address of the copy's first element.
  tarraydef* fixed = static_array(1, 4, longint_def);
  // The static array has bounds 1 to 4 and keeps its own type in the temporary; it is not turned
  // into a dynamic array first.
  auto from_static = builtin(in_insert_x_y_z, {constant(1, longint_def), var(array), var(fixed, 2)});
  std::unique_ptr<tnode> block2(check_insert(from_static.get()));
  parts = statements(block2.get());
  ASSERT_EQ(kinds(parts), "tempcreaten calln tempdeleten ");
  EXPECT_EQ(static_cast<ttempcreatenode*>(parts[0])->tempinfo->temptypedef, fixed);
  // The address is taken of an indexed element (vecn) and not of the temporary as a whole.
  const tnode* data = as_call(parts[1])->parameter_value(2);
  ASSERT_EQ(data->nodetype, addrn);
  EXPECT_EQ(static_cast<const taddrnode*>(data)->left->nodetype, vecn);
  EXPECT_TRUE(shown_messages.empty());

  // Insert(s, a, 1) with a string source and an array of Integer: 4033.
  auto wrong = builtin(in_insert_x_y_z, {constant(1, longint_def), var(array), var(shortstring_def, 3)});
  // A source that is neither an element nor an array of the right type yields an error node and
  // exactly one message. The exact comparison works because no message was shown up to this point.
  std::unique_ptr<tnode> error(check_insert(wrong.get()));
  EXPECT_EQ(error->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4033});
}

TEST_F(NinlModifyTest, ConcatOfArraysMergesConstructorsAndCallsTheHelper) {
  // Concat([1], [2]) alone is the merged constructor [1, 2].
  auto only = builtin(in_concat_x, {constructor({constant(2, longint_def)}), constructor({constant(1, longint_def)})});
  // With constructors alone no helper call, block or temporary is made; the result is itself a
  // constructor node.
  std::unique_ptr<tnode> merged(check_concat(only.get()));
  ASSERT_EQ(merged->nodetype, arrayconstructorn);
  std::vector<int64_t> values;
  // Constructor nodes are linked through right and carry their element in left. The operands were
  // given last first, {[2], [1]}, so reading 1, 2 here proves that merging restored the source
  // order.
  for (tnode* item = merged.get(); item != nullptr; item = static_cast<tbinarynode*>(item)->right)
    values.push_back(static_cast<tordconstnode*>(static_cast<tunarynode*>(item)->left)->value.svalue());
  EXPECT_EQ(values, (std::vector<int64_t>{1, 2}));

  // Concat([1], [2], a): the constructors are merged before the temps.
  tarraydef* array = dynamic_array(longint_def);
  auto mixed = builtin(in_concat_x, {var(array), constructor({constant(2, longint_def)}),
                                     constructor({constant(1, longint_def)})});
  std::unique_ptr<tnode> block(check_concat(mixed.get()));
  std::vector<tnode*> parts = statements(block.get());
  // Three groups are expected: parts 0 to 2 for the variable a, 3 to 5 for the merged constructor
  // and 6 to 9 for the result. Without merging, the two constructors would need a group each.
  EXPECT_EQ(kinds(parts),
            "tempcreaten assignn tempdeleten tempcreaten assignn tempdeleten tempcreaten calln tempdeleten temprefn ");
  const tcallnode* call = as_call(parts[7]);
  EXPECT_EQ(call->routine_name(), "zek_dynarray_concat_multi");
  ASSERT_EQ(call->parameter_count(), 3);
  // The operands' temps in source order: the merged constructor (the
  // second temp made, as the operands are taken last first) comes first.
  const tnode* operands = call->parameter_value(2);
  ASSERT_EQ(operands->nodetype, arrayconstructorn);
  const tnode* first = static_cast<const tunarynode*>(operands)->left;
  ASSERT_EQ(first->nodetype, typeconvn);
  // A reference and the creation of its temporary belong together through a shared tempinfo
  // pointer, so comparing the pointers shows which temporary is meant. Part 3 creates the one for
  // the constructor.
  EXPECT_EQ(static_cast<const ttemprefnode*>(static_cast<const tunarynode*>(first)->left)->tempinfo,
            static_cast<ttempcreatenode*>(parts[3])->tempinfo);
  // The block ends with a reference to the temporary created by part 6, the one made for the
  // call's result, and not to one of the operands' temporaries.
  EXPECT_EQ(static_cast<ttemprefnode*>(parts[9])->tempinfo, static_cast<ttempcreatenode*>(parts[6])->tempinfo);
}

// ---------------------------------------------------------------------------
// Inc and Dec, Include and Exclude

TEST_F(NinlModifyTest, IncConvertsTheAmountToTheVariableWidthOnlyWithChecksOff) {
  tdef* typed_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  struct tcase {
    const char* name;
    tdef* variable;
    tdef* amount;
    bool checks;
    tdef* converted_to;  // nil: left as it is
  };
  // For ordinals the amount takes the variable's type. For pointers the signedness of the amount
  // decides: ShortInt becomes LongInt and Byte becomes LongWord. With range checks on, the LongInt
  // amount for a Byte variable keeps its type.
  const tcase cases[] = {
      {"byte by longint", byte_def, longint_def, false, byte_def},
      {"byte by longint, range checks", byte_def, longint_def, true, nullptr},
      {"pointer by signed", typed_pointer, shortint_def, false, longint_def},
      {"pointer by unsigned", typed_pointer, byte_def, false, ulong_def},
      {"char by longint", ansichar_def, longint_def, false, ansichar_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The switch is set in both directions on every pass; otherwise the one case with range checks
    // would leave it on for the cases after it.
    if (c.checks)
      active_settings.local_switch_set.include(cs_check_range);
    else
      active_settings.local_switch_set.exclude(cs_check_range);
    auto node = builtin(in_inc_x, {var(c.variable), var(c.amount, 2)});
    // Null means that no replacement was made, so the conversion has to be looked for in the
    // built-in's own chain, where the amount is node 2.
    EXPECT_EQ(check_inc_dec(node.get()), nullptr);
    EXPECT_EQ(node->resultdef, void_def);
    tnode* amount = chain_value(node.get(), 2);
    if (c.converted_to == nullptr) {
      EXPECT_EQ(amount->resultdef, c.amount);
    } else {
      ASSERT_EQ(amount->nodetype, typeconvn);
      EXPECT_EQ(amount->resultdef, c.converted_to);
    }
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlModifyTest, IncErrors) {
  tdef* record = keep(crecorddef->create(ctor_def_create{}, "TRec", new trecordsymtable("TRec", 0, 1)));
  // Without arguments: 4000.
  auto empty = builtin(in_inc_x, {});
  EXPECT_EQ(check_inc_dec(empty.get()), nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4000});
  // A non-integer amount: 4007.
  clear_messages();
  // Dec goes through the same check function as Inc. The variable is a valid integer here, so the
  // real amount alone causes the message.
  auto real_amount = builtin(in_dec_x, {var(longint_def), var(s64real_def, 2)});
  EXPECT_EQ(check_inc_dec(real_amount.get()), nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4007});
  // A record: Inc may be overloaded for it, so the operator search reports
  // 3283 when it finds none and leaves an empty node as the value assigned
  // (with an operator, the call of it is assigned to the variable).
  clear_messages();
  auto on_record = builtin(in_inc_x, {var(record)});
  // Unlike the two errors before, this one returns a tree: an assignment node is built even though
  // no operator was found, and the test has to own it.
  std::unique_ptr<tnode> assigned(check_inc_dec(on_record.get()));
  ASSERT_NE(assigned, nullptr);
  EXPECT_EQ(assigned->nodetype, assignn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{3283});
  // An undefined type (a generic parameter) gives a nothing node.
  clear_messages();
  auto generic = builtin(in_inc_x, {var(undefined_def)});
  std::unique_ptr<tnode> nothing(check_inc_dec(generic.get()));
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->nodetype, nothingn);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlModifyTest, IncludeConvertsTheElementToTheSetsElementType) {
  tdef* set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  // 300 does not fit the set's base range of 0 to 255. Only the type of the converted element is
  // checked, and the messages are cleared before the next case.
  auto node = builtin(in_include_x_y, {var(set), constant(300, longint_def)});
  EXPECT_EQ(check_include_exclude(node.get()), nullptr);
  EXPECT_EQ(chain_value(node.get(), 2)->resultdef, byte_def);
  // On a non-set: 4000.
  clear_messages();
  auto wrong = builtin(in_exclude_x_y, {var(longint_def), constant(3, longint_def)});
  EXPECT_EQ(check_include_exclude(wrong.get()), nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4000});
}

// ---------------------------------------------------------------------------
// The in-place operators and the atomics

TEST_F(NinlModifyTest, InPlaceOperatorsConvertTheOperand) {
  // The bitwise operators convert the operand to the variable's type, Word here. Shifts and
  // rotates treat it as a count and convert it to LongInt, whatever the width of the variable.
  const std::pair<int32_t, tdef*> cases[] = {
      {in_and_assign_x_y, word_def}, {in_xor_assign_x_y, word_def},
      {in_shl_assign_x_y, longint_def}, {in_ror_assign_x_y, longint_def}};
  for (const auto& [number, converted_to] : cases) {
    SCOPED_TRACE(number);
    // The operand is chain node 1 and the variable node 2, the reverse of Inc. The conversion is
    // therefore looked for at node 1.
    auto node = builtin(number, {var(byte_def, 2), var(word_def)});
    EXPECT_EQ(check_op_assign(node.get()), nullptr);
    EXPECT_EQ(chain_value(node.get(), 1)->resultdef, converted_to);
  }
  EXPECT_TRUE(shown_messages.empty());
  // A real operand, a real variable, negating a real: 4007 each.
  auto wrong = builtin(in_or_assign_x_y, {var(s64real_def, 2), var(word_def)});
  EXPECT_EQ(check_op_assign(wrong.get()), nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4007});
  clear_messages();
  auto on_real = builtin(in_or_assign_x_y, {var(word_def, 2), var(s64real_def)});
  EXPECT_EQ(check_op_assign(on_real.get()), nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4007});
  clear_messages();
  // Negation has a single argument that hangs directly below the built-in without a parameter
  // node. builtin() would wrap it, so the node is made by hand and its argument type-checked
  // separately.
  auto negate = static_cast<tinlinenode*>(create_inline_node(in_neg_assign_x, false, var(s64real_def)));
  std::unique_ptr<tnode> owned(negate);
  run_type_check(negate->left);
  EXPECT_EQ(check_unary_op_assign(negate), nullptr);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4007});
  // A third chain node is an internal error.
  auto three = builtin(in_and_assign_x_y, {var(word_def, 2), var(word_def), var(word_def, 3)});
  // The chain must hold exactly an operand and a variable. More than that cannot come from source
  // text with a user's mistake in it, so it is raised as an internal error and not shown as a
  // message.
  expect_internal_error(2017032503, [&] { check_op_assign(three.get()); });
}

TEST_F(NinlModifyTest, AtomicsWorkOnSignedIntegersAndPointers) {
  tdef* typed_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  // Inc on a LongWord works as LongInt.
  auto on_longword = builtin(in_atomic_inc, {var(ulong_def)});
  EXPECT_EQ(check_atomic(on_longword.get()), nullptr);
  // Both the result and the target change to the signed type of the same width, although the
  // variable was declared unsigned.
  EXPECT_EQ(on_longword->resultdef, longint_def);
  EXPECT_EQ(chain_value(on_longword.get(), 1)->resultdef, longint_def);
  // Exchange on a pointer works on the pointer-sized signed integer.
  auto exchange = builtin(in_atomic_xchg, {var(typed_pointer), var(typed_pointer, 2)});
  EXPECT_EQ(check_atomic(exchange.get()), nullptr);
  // The exchange is done on integers, yet its result is a pointer again: the untyped one, not the
  // typed pointer of the arguments.
  EXPECT_EQ(exchange->resultdef, void_pointer);
  EXPECT_EQ(chain_value(exchange.get(), 1)->resultdef, ptr_sint_def);
  EXPECT_EQ(chain_value(exchange.get(), 2)->resultdef, ptr_sint_def);
  EXPECT_TRUE(shown_messages.empty());
  // Compare-exchange: a LongBool success flag stays, an integer one gets an
  // implicit conversion to Boolean (whose own check reports it).
  tdef* longbool = keep(corddef->create(ctor_def_create{}, bool32bit, constexpr_from_int64(0),
                                        constexpr_from_int64(1), false));
  // The flag is the fourth argument. The first three stay LongInt in both passes, so a difference
  // in the outcome can only come from the flag's type.
  for (tdef* flag : {longbool, longint_def}) {
    auto node = builtin(in_atomic_cmp_xchg,
                        {var(longint_def), var(longint_def, 2), var(longint_def, 3), var(flag, 4)});
    EXPECT_EQ(check_atomic(node.get()), nullptr);
    tnode* success = chain_value(node.get(), 4);
    if (flag == longbool) {
      EXPECT_EQ(success->nodetype, loadn);
    } else {
      ASSERT_EQ(success->nodetype, typeconvn);
      EXPECT_EQ(static_cast<ttypeconvnode*>(success)->totypedef, boolean_def);
    }
  }
  clear_messages();
  // Inc on a pointer: 4007; exchange on a real: 4134.
  auto inc_pointer = builtin(in_atomic_inc, {var(typed_pointer)});
  check_atomic(inc_pointer.get());
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4007});
  clear_messages();
  auto exchange_real = builtin(in_atomic_xchg, {var(s64real_def), var(s64real_def, 2)});
  check_atomic(exchange_real.get());
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4134});
}

// ---------------------------------------------------------------------------
// Assert, SetTextBuf, New, Box and Unbox

TEST_F(NinlModifyTest, AssertConvertsTheMessageAndWantsABoolean) {
  auto node = builtin(in_assert_x_y, {var(boolean_def), string_constant("x")});
  // The assertion switch goes on before the first check and is not taken back, so the two error
  // cases below run with it as well.
  active_settings.local_switch_set.include(cs_do_assertion);
  EXPECT_EQ(check_assert(node.get()), nullptr);
  // The message is chain node 2 and is converted in place; the condition is already Boolean.
  EXPECT_EQ(chain_value(node.get(), 2)->resultdef, shortstring_def);
  // The check also has an effect outside the node: it marks the current routine as one that makes
  // calls.
  EXPECT_TRUE(routine.flags.contains(pi_do_call));
  EXPECT_TRUE(shown_messages.empty());
  auto wrong = builtin(in_assert_x_y, {constant(5, longint_def), string_constant("x")});
  EXPECT_EQ(check_assert(wrong.get()), nullptr);
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{4006});
  // The message text has to name the type that was found in place of a Boolean.
  EXPECT_NE(shown_messages[0].text.find("LongInt"), std::string::npos) << shown_messages[0].text;
  clear_messages();
  auto empty = builtin(in_assert_x_y, {});
  check_assert(empty.get());
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4000});
}

TEST_F(NinlModifyTest, SetTextBufCallsTheRoutineWithTheBufferSizeLast) {
  tarraydef* buffer = static_array(0, 1023, byte_def);
  tnode* file = var(longint_def, 2);
  // SetTextBuf(file, buffer) in reverse, so the file comes out as the first parameter of the call.
  auto node = builtin(in_settextbuf_file_x, {var(buffer), file});
  std::unique_ptr<tnode> result(check_settextbuf(node.get()));
  const tcallnode* call = as_call(result.get());
  EXPECT_EQ(call->routine_name(), "SETTEXTBUF");
  ASSERT_EQ(call->parameter_count(), 3);
  EXPECT_EQ(call->parameter_value(0), file);
  const tnode* size = call->parameter_value(2);
  ASSERT_EQ(size->nodetype, ordconstn);
  // The size is worked out from the array type: bounds 0 to 1023 give 1024 elements of one byte
  // each. It is passed as a ready LongInt constant, so no size calculation is left in the call.
  EXPECT_EQ(static_cast<const tordconstnode*>(size)->value.svalue(), 1024);
  EXPECT_EQ(static_cast<const tordconstnode*>(size)->typedef_, longint_def);
}

TEST_F(NinlModifyTest, BoxUnboxAndNew) {
  auto box = builtin(in_box_x, {var(longint_def), var(longint_def, 2)});
  check_box(box.get());
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{3026});
  EXPECT_NE(shown_messages[0].text.find("\"ZekInternalBox\""), std::string::npos);
  // The result type is set even though the message was reported, so an outer expression still
  // finds a type on the node.
  EXPECT_EQ(box->resultdef, tobject_def);
  clear_messages();
  auto unbox = builtin(in_unbox_x_y, {var(longint_def)});
  check_unbox(unbox.get());
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{3026});
  EXPECT_NE(shown_messages[0].text.find("\"ZekInternalUnBox\""), std::string::npos);
  // New takes the pointer type as left; the result is that type.
  tdef* typed_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  // The type node is the direct left side, with no parameter node around it, so builtin() does not
  // fit here. The argument is type-checked by hand before the check, in place of the list check
  // there.
  auto* created = static_cast<tinlinenode*>(
      create_inline_node(in_new_x, false, ttypenode_impl->create(ctor_node_create{}, typed_pointer)));
  std::unique_ptr<tnode> owned(created);
  run_type_check(created->left);
  check_new(created);
  EXPECT_EQ(created->resultdef, typed_pointer);
}

}  // namespace
