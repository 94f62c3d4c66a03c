// The lowerings of the built-in node into statement blocks and runtime
// helper calls, called directly on built-in nodes whose arguments and result
// type are set as the type check leaves them.

#include <gtest/gtest.h>

#include <functional>

#include "base/finput.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "tests/support/internal_errors.h"

namespace {

// Each test builds a type-checked built-in node with builtin(), calls one lower_ method on it and
// walks the tree that comes back. The method returns a new tree, or nil when the node can stay.
// The original node remains the test's to free, and its arguments may have been moved into the
// result. Pointer comparison shows a moved argument, nodes_equal a copied one. Temporaries are
// followed through tempinfo, which the create, reference and delete nodes of one temp share.
class NinlLowerTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    widestring_def = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    // Checks are off by default; the Inc and Dec tests set them on the node itself through
    // localswitches.
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_overflow);
  }

  // The bounds 0..-1 are the same as those of a dynamic array, so the ado_OpenArray option is what
  // tells the two apart in lower_copy.
  tarraydef* open_array(tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
    def->array_options.include(ado_OpenArray);
    def->assign_element_type(element);
    return def;
  }

  // A type-checked built-in node whose chain holds the values in chain
  // order (the first value is chain node 1), with its result type.
  static std::unique_ptr<tinlinenode> builtin(int32_t number, const std::vector<tnode*>& values,
                                              tdef* result) {
    tnode* chain = nullptr;
    // Building from the back leaves values[0] at the head of the chain. Callers therefore list the
    // values in the order the built-in expects, which for SetLength and Copy is the last source
    // argument first.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      chain = tcallparanode_impl->create(ctor_node_create{}, *it, chain);
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, false, chain));
    // Even one value sits in a chain here. Without values there is no chain, so the list check is
    // skipped and left stays nil.
    if (chain != nullptr) static_cast<tcallparanode*>(node->left)->check_list_types();
    node->resultdef = result;
    return std::unique_ptr<tinlinenode>(node);
  }

  // The cast is unchecked, so the node must be an ordinal constant. It reads the type the constant
  // was created with, not its resultdef.
  static tdef* constant_type(const tnode* node) {
    return static_cast<const tordconstnode*>(node)->typedef_;
  }
  // The type whose initialisation information an address of a type
  // information node names.
  static tdef* rtti_of(const tnode* node) {
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(node->nodetype, addrn);
    const tnode* rtti = static_cast<const tunarynode*>(node)->left;
    EXPECT_EQ(rtti->nodetype, rttin);
    EXPECT_EQ(static_cast<const trttinode*>(rtti)->rtti_type, initrtti);
    return static_cast<const trttinode*>(rtti)->rtti_def;
  }
  // Strips all conversions around a node, however many there are, so that a test can look at the
  // operation beneath without depending on their number.
  static const tnode* unconverted(const tnode* node) {
    while (node->nodetype == typeconvn) node = static_cast<const tunarynode*>(node)->left;
    return node;
  }
};

// ---------------------------------------------------------------------------
// Inc and Dec

TEST_F(NinlLowerTest, IncAndDecStayWithoutChecksOrOnPointers) {
  tdef* typed_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  struct tcase {
    const char* name;
    tdef* variable;
    tlocalswitches checks;
  };
  // A Byte needs the lowering only when a check is on. Pointers stay as they are under either
  // check.
  const tcase cases[] = {
      {"byte, no checks", byte_def, {}},
      {"pointer, range checks", typed_pointer, {cs_check_range}},
      {"pointer, overflow checks", typed_pointer, {cs_check_overflow}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = builtin(in_inc_x, {var(c.variable)}, void_def);
    // Replaces the whole set on the node, so nothing from the active settings takes part in the
    // decision.
    node->localswitches = c.checks;
    // Nil means that the node itself goes on to code generation. It is then marked LOC_VOID, as
    // Inc is a statement and yields no value.
    EXPECT_EQ(node->lower_inc_dec(), nullptr);
    EXPECT_EQ(node->expectloc, LOC_VOID);
  }
}

TEST_F(NinlLowerTest, IncOnAByteUnderRangeChecksBecomesACheckedAssignment) {
  for (int32_t number : {in_inc_x, in_dec_x}) {
    SCOPED_TRACE(number);
    // Remains part of the original node, which lives until the end of the iteration, so it can
    // still be compared with its copies in the result.
    tnode* variable = var(byte_def);
    auto node = builtin(number, {variable}, void_def);
    node->localswitches = tlocalswitches{cs_check_range};
    std::unique_ptr<tnode> result(node->lower_inc_dec());
    ASSERT_NE(result, nullptr);
    // The dumped tree is attached to the trace and appears only when an expectation below fails.
    std::ostringstream out;
    result->dump_tree(out);
    SCOPED_TRACE(out.str());
    const std::vector<tnode*> body = statements(result.get());
    ASSERT_EQ(kinds(body), "assignn ");
    // b := Byte(b + 1): the target is a copy of the variable.
    const tnode* target = left_of(body[0]);
    ASSERT_EQ(target->nodetype, loadn);
    EXPECT_TRUE(nodes_equal(target, variable));
    // The mark that the variable is modified belongs to the argument of Inc; the copies must not
    // carry it over.
    EXPECT_FALSE(target->flags.contains(nf_modify));
    const tnode* value = right_of(body[0]);
    // The sum is converted back to Byte, and this is where a result such as 255 + 1 = 256 leaves
    // the range.
    EXPECT_EQ(value->resultdef, byte_def);
    const tnode* sum = unconverted(value);
    EXPECT_EQ(sum->nodetype, number == in_inc_x ? addn : subn);
    EXPECT_TRUE(nodes_equal(unconverted(left_of(sum)), variable));
    // No amount was given, so the lowering supplies 1.
    EXPECT_EQ(constant_value(unconverted(right_of(sum))), 1);
    // The returned block has already been through the first pass, so the caller receives it ready
    // for use.
    EXPECT_TRUE(result->transient_flags.contains(tnf_pass1_done));
  }
  EXPECT_TRUE(shown_messages.empty());
}

// The conversions from the outside in, up to the first other node.
std::vector<const ttypeconvnode*> conversions(const tnode* node) {
  std::vector<const ttypeconvnode*> found;
  // The loop leaves the outermost conversion at index 0 and the one nearest the operand at the
  // end.
  for (; node->nodetype == typeconvn; node = static_cast<const tunarynode*>(node)->left)
    found.push_back(static_cast<const ttypeconvnode*>(node));
  return found;
}

TEST_F(NinlLowerTest, IncOfAnEnumerationWorksInLongIntThroughA32BitRange) {
  auto* colour = keep(cenumdef->create(ctor_def_create{}));
  colour->set_min_value(0);
  colour->set_max_value(3);
  // Inc keeps its chain in source order: the variable first, then the amount.
  auto node = builtin(in_inc_x, {var(colour), constant(2, longint_def)}, void_def);
  // Only overflow checking is on; this alone is enough to have the lowering take place.
  node->localswitches = tlocalswitches{cs_check_overflow};
  std::unique_ptr<tnode> result(node->lower_inc_dec());
  ASSERT_NE(result, nullptr);
  std::ostringstream out;
  result->dump_tree(out);
  SCOPED_TRACE(out.str());
  const std::vector<tnode*> body = statements(result.get());
  ASSERT_EQ(kinds(body), "assignn ");
  const tnode* value = right_of(body[0]);
  EXPECT_EQ(value->resultdef, colour);
  // colour(range(LongInt(e) + 2)), the range a 32-bit signed 0..3.
  const auto outer = conversions(value);
  // Two conversions are required before indexing: outer[0] leads to the enumeration and outer[1]
  // to the range type.
  ASSERT_GE(outer.size(), 2u);
  const tdef* range = outer[1]->resultdef;
  ASSERT_EQ(range->kind, orddef);
  // The range type is 32 bits wide although 0..3 would fit in a byte. The value it has to judge is
  // a LongInt sum: with e = 2, Inc(e, 2) gives 4, which is above the bound 3.
  EXPECT_EQ(static_cast<const torddef*>(range)->ord_kind, s32bit);
  EXPECT_EQ(ordinal_low_bound(range).svalue(), 0);
  EXPECT_EQ(ordinal_high_bound(range).svalue(), 3);
  // The range conversion of a built-in the user wrote is checked.
  EXPECT_FALSE(outer[1]->flags.contains(nf_internal));
  const tnode* sum = unconverted(value);
  ASSERT_EQ(sum->nodetype, addn);
  EXPECT_EQ(sum->resultdef, longint_def);
  EXPECT_EQ(constant_value(unconverted(right_of(sum))), 2);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlLowerTest, IncOfACostlyVariableTakesItsAddressOnce) {
  tdef* array = keep(carraydef->create(ctor_def_create{}, 0, 9, longint_def));
  static_cast<tarraydef*>(array)->assign_element_type(byte_def);
  tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, array));
  // The variable is p^[i], an element of an array reached through a pointer. The index is a second
  // variable, so copying the expression would repeat both the dereference and the indexing.
  tnode* variable = tvecnode_impl->create(
      ctor_node_create{}, tderefnode_impl->create(ctor_node_create{}, var(pointer)), var(longint_def, 2));
  auto node = builtin(in_dec_x, {variable}, void_def);
  // States the premise of the test: below this complexity the lowering could simply copy the
  // variable, as in the Byte test, and no temp would appear.
  ASSERT_GT(estimate_complexity(node->argument_value(0)), 3u);
  node->localswitches = tlocalswitches{cs_check_range};
  std::unique_ptr<tnode> result(node->lower_inc_dec());
  ASSERT_NE(result, nullptr);
  std::ostringstream out;
  result->dump_tree(out);
  SCOPED_TRACE(out.str());
  const std::vector<tnode*> body = statements(result.get());
  // The temp is created, given the address, used by the one assignment and then deleted.
  ASSERT_EQ(kinds(body), "tempcreaten assignn assignn tempdeleten ");
  const auto* temp = static_cast<const ttempcreatenode*>(body[0]);
  // The temp holds an untyped pointer, so the dereference needs a conversion back to the element's
  // type; that is why unconverted() is used on the nodes below.
  EXPECT_EQ(temp->tempinfo->temptypedef, void_pointer);
  // Persistent, since the address has to survive from one statement of the block to the next.
  EXPECT_EQ(temp->tempinfo->temptype, tt_persistent);
  // P := @v; P^ := P^ - 1.
  EXPECT_EQ(left_of(body[1])->nodetype, temprefn);
  EXPECT_EQ(unconverted(right_of(body[1]))->nodetype, addrn);
  EXPECT_EQ(unconverted(left_of(body[2]))->nodetype, derefn);
  EXPECT_EQ(unconverted(right_of(body[2]))->nodetype, subn);
  // Create and delete must name the same temp, or the storage would never be given back.
  EXPECT_EQ(static_cast<const ttempdeletenode*>(body[3])->tempinfo, temp->tempinfo);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlLowerTest, IncWithAThirdArgumentIsAnInternalError) {
  auto node = builtin(in_inc_x, {var(byte_def), constant(1, longint_def), constant(2, longint_def)},
                      void_def);
  // A Byte without checks is returned as nil right away, so a check is turned on to have the
  // lowering go through the arguments.
  node->localswitches = tlocalswitches{cs_check_range};
  expect_internal_error(2025050601, [&] { node->lower_inc_dec(); });
}

// ---------------------------------------------------------------------------
// SetLength and Copy

TEST_F(NinlLowerTest, SetLengthOfADynamicArrayToZeroClearsIt) {
  tarraydef* array = dynamic_array(longint_def);
  tnode* variable = var(array);
  // The length comes first and the variable last, the reverse of the source order.
  auto node = builtin(in_setlength_x, {constant(0, longint_def), variable}, void_def);
  std::unique_ptr<tnode> result(node->lower_setlength());
  const tcallnode* call = as_call(result.get());
  // A single constant length of 0 needs neither a temp nor a block; the result is the helper call
  // itself.
  EXPECT_EQ(call->routine_name(), "zek_dynarray_clear");
  ASSERT_EQ(call->parameter_count(), 2);
  const tnode* pointer = call->parameter_value(0);
  ASSERT_EQ(pointer->nodetype, typeconvn);
  EXPECT_EQ(static_cast<const ttypeconvnode*>(pointer)->totypedef, void_pointer);
  // The variable node is moved into the call, beneath the conversion to an untyped pointer.
  EXPECT_EQ(left_of(pointer), variable);
  // The helper receives the type information of the whole array type, not that of its element.
  EXPECT_EQ(rtti_of(call->parameter_value(1)), array);
}

TEST_F(NinlLowerTest, SetLengthOfADynamicArrayFillsADimensionTemp) {
  struct tcase {
    const char* name;
    std::vector<int64_t> lengths;  // in source order
  };
  // The last case has a 0 in front of further dimensions. It must not take the shortcut to the
  // clear helper, which applies to a lone length of 0.
  const tcase cases[] = {
      {"SetLength(a, 5)", {5}},
      {"SetLength(m, 3, 4)", {3, 4}},
      {"SetLength(c, 0, 0, 7)", {0, 0, 7}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tarraydef* array = dynamic_array(longint_def);
    // Adds one array level per extra length, so {3, 4} gives an array of arrays of LongInt.
    for (size_t i = 1; i < c.lengths.size(); ++i) array = dynamic_array(array);
    tnode* variable = var(array);
    // The chain holds the last length first and the variable last.
    std::vector<tnode*> values;
    for (auto it = c.lengths.rbegin(); it != c.lengths.rend(); ++it) values.push_back(constant(*it, longint_def));
    values.push_back(variable);
    auto node = builtin(in_setlength_x, values, void_def);
    std::unique_ptr<tnode> result(node->lower_setlength());
    const std::vector<tnode*> body = statements(result.get());
    const size_t n = c.lengths.size();
    // One temp, one assignment per length, the call and the release. For two lengths that is
    // "tempcreaten assignn assignn calln tempdeleten ".
    std::string expected = "tempcreaten ";
    for (size_t i = 0; i < n; ++i) expected += "assignn ";
    expected += "calln tempdeleten ";
    ASSERT_EQ(kinds(body), expected);
    const auto* dims = static_cast<const ttempcreatenode*>(body[0]);
    // Each length takes a 4-byte native integer, so two dimensions need 8 bytes and three need 12.
    EXPECT_EQ(dims->size, static_cast<int32_t>(4 * n));
    EXPECT_EQ(dims->tempinfo->temptype, tt_persistent);
    const tdef* dims_type = dims->tempinfo->temptypedef;
    ASSERT_EQ(dims_type->kind, arraydef);
    EXPECT_EQ(static_cast<const tarraydef*>(dims_type)->element_def, native_sint_def);
    // Element i holds the length of dimension i + 1.
    std::vector<int64_t> stored(n, -1);
    // body[0] creates the temp, so the assignments occupy 1 to n. They are sorted by the index
    // they write to, which leaves their order in the block open. A -1 left in stored reveals an
    // element that was never set, which matters because 0 is a valid length.
    for (size_t i = 1; i <= n; ++i) {
      const tnode* element = left_of(body[i]);
      ASSERT_EQ(element->nodetype, vecn);
      EXPECT_EQ(left_of(element)->nodetype, temprefn);
      const int64_t index = constant_value(right_of(element));
      ASSERT_LT(index, static_cast<int64_t>(n));
      stored[index] = constant_value(right_of(body[i]));
    }
    EXPECT_EQ(stored, c.lengths);
    const tcallnode* call = as_call(body[n + 1]);
    EXPECT_EQ(call->routine_name(), "zek_dynarray_setlength");
    ASSERT_EQ(call->parameter_count(), 4);
    EXPECT_EQ(left_of(call->parameter_value(0)), variable);
    EXPECT_EQ(rtti_of(call->parameter_value(1)), array);
    // The number of dimensions tells the helper how many lengths it may read from the temp.
    EXPECT_EQ(constant_value(call->parameter_value(2)), static_cast<int64_t>(n));
    EXPECT_EQ(constant_type(call->parameter_value(2)), native_sint_def);
    // The lengths are passed by the address of element 0; the helper reaches the others from
    // there.
    const tnode* address = call->parameter_value(3);
    ASSERT_EQ(address->nodetype, addrn);
    EXPECT_EQ(constant_value(right_of(left_of(address))), 0);
    // The temp may go only after the call, which still reads the lengths through the address.
    EXPECT_EQ(static_cast<const ttempdeletenode*>(body[n + 2])->tempinfo, dims->tempinfo);
  }
}

TEST_F(NinlLowerTest, SetLengthOfAStringCallsTheHelperOfItsKind) {
  tdef* raw = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page_none, false));
  tdef* latin = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 1252, false));
  struct tcase {
    tdef* type;
    const char* helper;
    int64_t code_page;  // -1: none passed
  };
  // Only the AnsiString helper takes a code page. A string type with code_page_none passes 0, the
  // same as the default string, while 1252 is passed on unchanged.
  const tcase cases[] = {
      {shortstring_def, "zek_shortstr_setlength", -1},
      {ansistring_def, "zek_ansistr_setlength", 0},
      {raw, "zek_ansistr_setlength", 0},
      {latin, "zek_ansistr_setlength", 1252},
      {widestring_def, "zek_widestr_setlength", -1},
      {unicodestring_def, "zek_unicodestr_setlength", -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.type->display_name());
    tnode* variable = var(c.type);
    tnode* length = constant(10, longint_def);
    auto node = builtin(in_setlength_x, {length, variable}, void_def);
    std::unique_ptr<tnode> result(node->lower_setlength());
    const tcallnode* call = as_call(result.get());
    EXPECT_EQ(call->routine_name(), c.helper);
    // The arguments now belong to the call, so the node must have let go of them, or they would be
    // freed twice.
    EXPECT_EQ(node->left, nullptr);
    ASSERT_EQ(call->parameter_count(), c.code_page < 0 ? 2 : 3);
    EXPECT_EQ(call->parameter_value(0), variable);
    EXPECT_EQ(call->parameter_value(1), length);
    if (c.code_page >= 0) {
      EXPECT_EQ(constant_value(call->parameter_value(2)), c.code_page);
      EXPECT_EQ(constant_type(call->parameter_value(2)), word_def);
    }
  }
}

TEST_F(NinlLowerTest, SetLengthOfAnythingElseOrWithoutALengthIsAnInternalError) {
  // A LongInt variable is neither an array nor a string, so no helper fits.
  auto node = builtin(in_setlength_x, {constant(1, longint_def), var(longint_def)}, void_def);
  expect_internal_error(2026122060, [&] { node->lower_setlength(); });
  // The chain holds only the variable, so there is no length to set.
  auto alone = builtin(in_setlength_x, {var(dynamic_array(longint_def))}, void_def);
  expect_internal_error(2026121900, [&] { alone->lower_setlength(); });
}

TEST_F(NinlLowerTest, CopyOfStringsCallsTheHelperOfTheResultKind) {
  struct tcase {
    tdef* source;
    tdef* result;
    const char* helper;
  };
  // The helper follows the type of the result, except that a Char source with a ShortString result
  // has a helper of its own.
  const tcase cases[] = {
      {ansistring_def, ansistring_def, "zek_ansistr_copy"},
      {widestring_def, widestring_def, "zek_widestr_copy"},
      {unicodestring_def, unicodestring_def, "zek_unicodestr_copy"},
      {ansichar_def, shortstring_def, "zek_char_copy"},
      {shortstring_def, shortstring_def, "zek_shortstr_copy"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    for (bool with_count : {false, true}) {
      SCOPED_TRACE(with_count ? "Copy(s, 2, 3)" : "Copy(s, 2)");
      tnode* source = var(c.source);
      tnode* start = constant(2, longint_def);
      // Last argument first: the start, then the source. A count goes in front of both.
      std::vector<tnode*> values = {start, source};
      if (with_count) values.insert(values.begin(), constant(3, longint_def));
      auto node = builtin(in_copy_x, values, c.result);
      std::unique_ptr<tnode> result(node->lower_copy());
      const tcallnode* call = as_call(result.get());
      EXPECT_EQ(call->routine_name(), c.helper);
      EXPECT_EQ(node->left, nullptr);
      ASSERT_EQ(call->parameter_count(), 3);
      EXPECT_EQ(call->parameter_value(0), source);
      EXPECT_EQ(call->parameter_value(1), start);
      const tnode* count = call->parameter_value(2);
      // Without a count: the largest LongInt.
      EXPECT_EQ(constant_value(count), with_count ? 3 : 2147483647);
      // The supplied count is a native signed integer, whereas a count from the source is the
      // caller's own node.
      if (!with_count) {
        EXPECT_EQ(constant_type(count), native_sint_def);
      }
    }
  }
}

TEST_F(NinlLowerTest, CopyOfArraysCallsTheDynamicArrayCopy) {
  struct tcase {
    const char* name;
    bool open;
    tdef* element;
    bool with_range;
  };
  const tcase cases[] = {
      {"Copy(a)", false, longint_def, false},
      {"Copy(a, 1, 2) of managed elements", false, ansistring_def, true},
      {"Copy(open)", true, word_def, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tarraydef* source_type = c.open ? open_array(c.element) : dynamic_array(c.element);
    // An open array cannot be its own result type, so the copy is a new dynamic array with the
    // same element type. A dynamic array is copied to its own type.
    tarraydef* result_type = c.open ? dynamic_array(c.element) : source_type;
    tnode* source = var(source_type);
    std::vector<tnode*> values = {source};
    // Inserted as the count 2 and then the start 1, which together with the source reads Copy(a,
    // 1, 2).
    if (c.with_range) values.insert(values.begin(), {constant(2, longint_def), constant(1, longint_def)});
    auto node = builtin(in_copy_x, values, result_type);
    std::unique_ptr<tnode> result(node->lower_copy());
    const tcallnode* call = as_call(result.get());
    EXPECT_EQ(call->routine_name(), "zek_array_to_dynarray_copy");
    EXPECT_EQ(call->result_typedef, result_type);
    EXPECT_EQ(node->left, nullptr);
    // The parameters are the source's address, the result's type information, start, count, the
    // source's length, the element size and the element's type information.
    ASSERT_EQ(call->parameter_count(), 7);
    const tnode* address = call->parameter_value(0);
    // A dynamic array variable already is a pointer and only needs a conversion, while for an open
    // array the address has to be taken.
    EXPECT_EQ(address->nodetype, c.open ? addrn : typeconvn);
    EXPECT_EQ(left_of(address), source);
    EXPECT_EQ(rtti_of(call->parameter_value(1)), result_type);
    // Without a range the copy starts at 0 and the count is the largest LongInt, 2147483647, so
    // the whole array is meant.
    EXPECT_EQ(constant_value(call->parameter_value(2)), c.with_range ? 1 : 0);
    EXPECT_EQ(constant_value(call->parameter_value(3)), c.with_range ? 2 : 2147483647);
    const tnode* length = call->parameter_value(4);
    ASSERT_EQ(length->nodetype, inlinen);
    EXPECT_EQ(static_cast<const tinlinenode*>(length)->inlinenumber, in_length_x);
    EXPECT_TRUE(nodes_equal(left_of(length), source));
    // The source is already used for the address, and a node can have only one parent, so Length
    // needs a copy of it.
    EXPECT_NE(left_of(length), source);
    EXPECT_EQ(constant_value(call->parameter_value(5)), c.element->byte_size());
    const tnode* element_rtti = call->parameter_value(6);
    // Managed elements need their type information for the copy. For plain ones a nil constant
    // typed as an untyped pointer stands in that place.
    if (c.element->needs_init_final()) {
      EXPECT_EQ(rtti_of(element_rtti), c.element);
    } else {
      EXPECT_EQ(constant_value(element_rtti), 0);
      EXPECT_EQ(constant_type(element_rtti), void_pointer);
    }
  }
}

TEST_F(NinlLowerTest, CopyOfAnUnexpectedShapeIsAnInternalError) {
  // A dynamic-array result from a source that is no array.
  auto wrong_source = builtin(in_copy_x, {var(longint_def)}, dynamic_array(longint_def));
  expect_internal_error(2012100704, [&] { wrong_source->lower_copy(); });
  // Four arguments.
  tarraydef* array = dynamic_array(longint_def);
  // Copy has at most a source, a start and a count, so a fourth value cannot come from a checked
  // call.
  auto four = builtin(in_copy_x,
                      {constant(1, longint_def), constant(1, longint_def), constant(1, longint_def), var(array)},
                      array);
  expect_internal_error(2012100703, [&] { four->lower_copy(); });
}

// ---------------------------------------------------------------------------
// New, Assert and PopCnt

TEST_F(NinlLowerTest, NewGetsMemoryAndInitialisesManagedContent) {
  // Runs the same lowering for both kinds of record, so that the only difference in the block is
  // the call to the initialise helper.
  for (bool managed : {true, false}) {
    SCOPED_TRACE(managed ? "record with an AnsiString field" : "record of integers");
    auto* record = keep(crecorddef->create(ctor_def_create{}, "TRec", new trecordsymtable("TRec", 0, 1)));
    record->append_field("A", longint_def);
    record->append_field("S", managed ? static_cast<tdef*>(ansistring_def) : word_def);
    // Guards the premise: the expected statements below depend on whether the record has managed
    // content.
    ASSERT_EQ(record->needs_init_final(), managed);
    tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, record));
    // Here left is a type node and not a parameter chain, so builtin() cannot be used to make the
    // call.
    auto node = static_cast<tinlinenode*>(
        create_inline_node(in_new_x, false, ttypenode_impl->create(ctor_node_create{}, pointer)));
    std::unique_ptr<tnode> owned(node);
    node->resultdef = pointer;
    std::unique_ptr<tnode> result(node->lower_new());
    const std::vector<tnode*> body = statements(result.get());
    ASSERT_EQ(kinds(body), managed ? "tempcreaten assignn calln tempdeleten temprefn "
                                   : "tempcreaten assignn tempdeleten temprefn ");
    const auto* memory = static_cast<const ttempcreatenode*>(body[0]);
    EXPECT_EQ(memory->tempinfo->temptypedef, pointer);
    EXPECT_EQ(memory->tempinfo->temptype, tt_persistent);
    // X := zek_getmem(SizeOf(TRec)).
    const tcallnode* getmem = as_call(right_of(body[1]));
    EXPECT_EQ(getmem->routine_name(), "zek_getmem");
    ASSERT_EQ(getmem->parameter_count(), 1);
    // The size is that of the record pointed to, not that of the pointer.
    EXPECT_EQ(constant_value(getmem->parameter_value(0)), record->byte_size());
    EXPECT_EQ(constant_type(getmem->parameter_value(0)), longint_def);
    if (managed) {
      const tcallnode* initialize = as_call(body[2]);
      EXPECT_EQ(initialize->routine_name(), "zek_initialize");
      ASSERT_EQ(initialize->parameter_count(), 2);
      // The fresh memory is initialised through the temp that already holds its address, so the
      // assignment has to come first.
      EXPECT_EQ(initialize->parameter_value(0)->nodetype, temprefn);
      EXPECT_EQ(rtti_of(initialize->parameter_value(1)), record);
    }
    // The temp is released to a normal one that ends the block.
    const auto* release = static_cast<const ttempdeletenode*>(body[body.size() - 2]);
    EXPECT_EQ(release->tempinfo, memory->tempinfo);
    EXPECT_TRUE(release->release_to_normal);
    EXPECT_EQ(static_cast<const ttemprefnode*>(body.back())->tempinfo, memory->tempinfo);
  }
}

TEST_F(NinlLowerTest, AssertBecomesAnInternalIfThatCallsTheHelper) {
  // The file is registered so that index 1 in the position below can be resolved to the name that
  // the helper receives.
  module->source_files->enlist_file(new tdosinputfile("a.pas"));
  tnode* condition = var(boolean_def);
  tnode* message = string_constant("msg");
  auto node = builtin(in_assert_x_y, {condition, message}, void_def);
  node->fileposinfo.line = 12;
  node->fileposinfo.fileindex = 1;
  current_source_position = node->fileposinfo;
  std::unique_ptr<tnode> result(node->lower_assert());
  ASSERT_EQ(result->nodetype, ifn);
  EXPECT_TRUE(result->flags.contains(nf_internal));
  const auto* test = static_cast<const tifnode*>(result.get());
  // if not (condition) then zek_assert('msg', 'a.pas', 12, frame), no else.
  ASSERT_EQ(test->left->nodetype, notn);
  EXPECT_EQ(left_of(test->left), condition);
  EXPECT_EQ(test->loop_field1, nullptr);
  const tcallnode* call = as_call(test->right);
  EXPECT_EQ(call->routine_name(), "zek_assert");
  ASSERT_EQ(call->parameter_count(), 4);
  EXPECT_EQ(call->parameter_value(0), message);
  const tnode* file = call->parameter_value(1);
  ASSERT_EQ(file->nodetype, stringconstn);
  EXPECT_EQ(static_cast<const tstringconstnode*>(file)->value_as_string(), "a.pas");
  EXPECT_EQ(constant_value(call->parameter_value(2)), 12);
  const tnode* frame = call->parameter_value(3);
  ASSERT_EQ(frame->nodetype, inlinen);
  EXPECT_EQ(static_cast<const tinlinenode*>(frame)->inlinenumber, in_get_frame);
  // The frame built-in takes no argument; it is a node of its own that is left for later lowering.
  EXPECT_EQ(left_of(frame), nullptr);
  EXPECT_EQ(node->left, nullptr);
}

TEST_F(NinlLowerTest, PopCntCallsTheHelperOfTheOperandWidth) {
  // The helper is chosen by operand width, and the table covers the unsigned types of 1, 2, 4 and
  // 8 bytes.
  const std::pair<tdef*, const char*> cases[] = {{byte_def, "zek_popcnt_byte"},
                                                 {word_def, "zek_popcnt_word"},
                                                 {ulong_def, "zek_popcnt_dword"},
                                                 {qword_def, "zek_popcnt_qword"}};
  for (const auto& [type, helper] : cases) {
    SCOPED_TRACE(helper);
    // The operand may come as the value itself or as a chain of one.
    for (bool as_chain : {false, true}) {
      tnode* operand = var(type);
      std::unique_ptr<tinlinenode> node;
      if (as_chain) {
        node = builtin(in_popcnt_x, {operand}, type);
      } else {
        // Puts the operand directly in left, which builtin() never does, and so has to check it
        // and set the result type by hand.
        node.reset(static_cast<tinlinenode*>(create_inline_node(in_popcnt_x, false, operand)));
        run_type_check(node->left);
        node->resultdef = type;
      }
      std::unique_ptr<tnode> result(node->lower_popcnt());
      const tcallnode* call = as_call(result.get());
      EXPECT_EQ(call->routine_name(), helper);
      ASSERT_EQ(call->parameter_count(), 1);
      // Whichever way it came in, the operand node itself must end up as the parameter, without a
      // chain node around it.
      EXPECT_EQ(call->parameter_value(0), operand);
      EXPECT_EQ(node->left, nullptr);
    }
  }
  // A signed LongInt has the width of a helper but is not among the types the lowering accepts.
  auto node = builtin(in_popcnt_x, {var(longint_def)}, longint_def);
  expect_internal_error(2012082601, [&] { node->lower_popcnt(); });
}

// ---------------------------------------------------------------------------
// The atomics

TEST_F(NinlLowerTest, AtomicsCallTheHelperOfOperationAndWidth) {
  tdef* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  struct tcase {
    int32_t number;
    tdef* type;
    int32_t arguments;
    const char* helper;
  };
  // The suffix is the operand width in bits, and a pointer counts as 32. Inc and Dec without an
  // amount have helpers of their own; with an amount they use add and sub, as the next test shows.
  const tcase cases[] = {
      {in_atomic_inc, longint_def, 1, "zek_atomic_inc_32"},
      {in_atomic_dec, shortint_def, 1, "zek_atomic_dec_8"},
      {in_atomic_xchg, smallint_def, 2, "zek_atomic_xchg_16"},
      {in_atomic_xchg, pointer, 2, "zek_atomic_xchg_32"},
      {in_atomic_cmp_xchg, int64_def, 3, "zek_atomic_cmp_xchg_64"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    // An exchange on a typed pointer is given the untyped pointer as its result type.
    tdef* result_type = c.type == pointer ? void_pointer : c.type;
    std::vector<tnode*> values;
    // Different ids give distinct variables, so a swapped parameter order would be noticed.
    for (int32_t i = 0; i < c.arguments; ++i) values.push_back(var(c.type, i + 1));
    std::vector<tnode*> expected = values;
    auto node = builtin(c.number, values, result_type);
    std::unique_ptr<tnode> result(node->lower_atomic());
    // The call converted to the built-in's type is the result.
    ASSERT_EQ(result->nodetype, typeconvn);
    EXPECT_EQ(static_cast<const ttypeconvnode*>(result.get())->totypedef, result_type);
    EXPECT_TRUE(result->flags.contains(nf_internal));
    const tcallnode* call = as_call(left_of(result.get()));
    EXPECT_EQ(call->routine_name(), c.helper);
    // The variable first, then the other roles in their order.
    ASSERT_EQ(call->parameter_count(), c.arguments);
    for (int32_t i = 0; i < c.arguments; ++i) EXPECT_EQ(call->parameter_value(i), expected[i]);
    EXPECT_EQ(node->left, nullptr);
  }
}

TEST_F(NinlLowerTest, AtomicIncrementByAnAmountYieldsTheHelperResultPlusTheAmount) {
  // With an amount the helper's result is not yet the answer: if the helper returns 10, an
  // increment by 5 yields 10 + 5 = 15 and a decrement yields 10 - 5 = 5. The temp carries this
  // value to the end of the block.
  for (int32_t number : {in_atomic_inc, in_atomic_dec}) {
    SCOPED_TRACE(number);
    tnode* variable = var(longint_def);
    tnode* amount = constant(5, longint_def);
    auto node = builtin(number, {variable, amount}, longint_def);
    std::unique_ptr<tnode> result(node->lower_atomic());
    const std::vector<tnode*> body = statements(result.get());
    ASSERT_EQ(kinds(body), "tempcreaten assignn tempdeleten temprefn ");
    const auto* value = static_cast<const ttempcreatenode*>(body[0]);
    EXPECT_EQ(value->tempinfo->temptypedef, longint_def);
    // Y := LongInt(zek_atomic_add_32(i, 5)) + 5.
    const tnode* sum = right_of(body[1]);
    ASSERT_EQ(sum->nodetype, number == in_atomic_inc ? addn : subn);
    const tcallnode* call = as_call(unconverted(left_of(sum)));
    EXPECT_EQ(call->routine_name(), number == in_atomic_inc ? "zek_atomic_add_32" : "zek_atomic_sub_32");
    ASSERT_EQ(call->parameter_count(), 2);
    EXPECT_EQ(call->parameter_value(0), variable);
    EXPECT_EQ(call->parameter_value(1), amount);
    EXPECT_EQ(constant_value(right_of(sum)), 5);
    // The amount is needed twice, once as a parameter and once in the sum. The original goes to
    // the helper, so the sum must hold a copy.
    EXPECT_NE(right_of(sum), amount);
    EXPECT_EQ(static_cast<const ttempdeletenode*>(body[2])->tempinfo, value->tempinfo);
    // A reference to the temp ends the block and is its value, even though the delete node stands
    // before it.
    EXPECT_EQ(static_cast<const ttemprefnode*>(body[3])->tempinfo, value->tempinfo);
  }
}

TEST_F(NinlLowerTest, AtomicCompareExchangeSetsTheSuccessVariable) {
  tnode* variable = var(longint_def, 1);
  tnode* new_value = var(longint_def, 2);
  tnode* comparand = var(longint_def, 3);
  tnode* success = var(boolean_def, 4);
  // The optional fourth argument receives the outcome of the comparison.
  auto node = builtin(in_atomic_cmp_xchg, {variable, new_value, comparand, success}, longint_def);
  std::unique_ptr<tnode> result(node->lower_atomic());
  const std::vector<tnode*> body = statements(result.get());
  ASSERT_EQ(kinds(body), "tempcreaten assignn assignn tempdeleten temprefn ");
  const tcallnode* call = as_call(unconverted(right_of(body[1])));
  EXPECT_EQ(call->routine_name(), "zek_atomic_cmp_xchg_32");
  // The success variable is not passed on; the helper takes three parameters with or without it.
  ASSERT_EQ(call->parameter_count(), 3);
  EXPECT_EQ(call->parameter_value(0), variable);
  EXPECT_EQ(call->parameter_value(1), new_value);
  EXPECT_EQ(call->parameter_value(2), comparand);
  // ok := (c = Y).
  EXPECT_EQ(left_of(body[2]), success);
  const tnode* compare = right_of(body[2]);
  ASSERT_EQ(compare->nodetype, equaln);
  // The original comparand moved into the call, so the test for success works on a copy. It is
  // true when the value the helper returned equals the comparand.
  EXPECT_TRUE(nodes_equal(unconverted(left_of(compare)), comparand));
  EXPECT_EQ(right_of(compare)->nodetype, temprefn);
  EXPECT_EQ(static_cast<const ttemprefnode*>(body[4])->tempinfo,
            static_cast<const ttempcreatenode*>(body[0])->tempinfo);
}

TEST_F(NinlLowerTest, AtomicsOfUnexpectedShapesAreInternalErrors) {
  struct tcase {
    const char* name;
    int32_t number;
    tdef* result;
    int32_t error;
  };
  // An unsigned 32-bit result is refused even though helpers of that width exist; the operands are
  // expected to be signed integers or pointers here.
  const tcase cases[] = {
      {"unknown number", in_inc_x, longint_def, 2022093008},
      {"real result", in_atomic_xchg, s64real_def, 2022093009},
      {"unsigned result", in_atomic_xchg, ulong_def, 2022100101},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The two operands have the result's type, so each case differs from a valid exchange only in
    // its number or in that type.
    auto node = builtin(c.number, {var(c.result), var(c.result, 2)}, c.result);
    expect_internal_error(c.error, [&] { node->lower_atomic(); });
  }
}

}  // namespace
