// The first pass of the conversion node: locations, the lowerings into
// runtime-helper calls and temp blocks, and the internal errors of kinds
// that must not reach it.  Each conversion is given its kind and result
// type as the type check would have chosen them.

#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "tests/support/internal_errors.h"

namespace {

// A value the code generator finds at a chosen location; no variable.
class tplaced : public tvar {
public:
  // A conversion looks at where its operand's value lies, so a test picks the location here
  // instead of arranging code that would yield it. The kind nothingn also keeps the node from
  // passing as a loadn with a symbol.
  tplaced(tdef* def, TCGLoc where) : tvar(7, def, nothingn), loc(where) {}
  // Reports the chosen location and returns nullptr, which leaves the node itself in the tree. The
  // conversion reads expectloc after its operand's pass.
  tnode* first_pass() override {
    expectloc = loc;
    return nullptr;
  }
  TCGLoc loc;
};

// Supplies the types and builders for the tests below. A test makes definitions through keep,
// wraps an operand with conversion, runs lowered, and then inspects the tree it gets back. The
// tests delete their trees but not the definitions that went through keep.
class NcnvPassTest : public NodeKindsTest {
protected:
  // The order matters: the base fixture comes first because its definitions are used here, and the
  // refresh of the system unit comes last so that the helper declarations pick up the types
  // assigned in between.
  void SetUp() override {
    NodeKindsTest::SetUp();
    native_sint_def = longint_def;
    auto ord = [&](tordtype kind, int64_t low, int64_t high) {
      return keep(corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                  constexpr_from_int64(high), false));
    };
    widechar_def = ord(uwidechar, 0, 65535);
    // Covers the whole signed 32-bit range, unlike boolean_def, so the Boolean cases have a pair
    // of types that differ in size.
    longbool_def = ord(bool32bit, INT32_MIN, INT32_MAX);
    shortstring_def = short_string();
    // The string types the helpers are declared with; the cases make
    // strings of their own code pages besides.
    ansistring_def = ansi_string(0);
    unicodestring_def = unicode_string();
    longstring_def = long_string();
    // The helpers take and return the types set above.
    system_unit->refresh();
  }

  // The length counts characters. Storage takes one byte more, so a string of 40 occupies 41
  // bytes.
  tstringdef* short_string(uint8_t length = 255) {
    return keep(cstringdef->create(ctor_def_create_short_string_type{}, length, true));
  }
  // Each call makes a separate definition, so two strings with the same code page are still
  // different objects when the tests compare result types by pointer.
  tstringdef* ansi_string(uint16_t code_page) {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page, true));
  }
  tstringdef* unicode_string() {
    return keep(cstringdef->create(ctor_def_create_unicode_string_type{}, true));
  }
  tstringdef* long_string() {
    return keep(cstringdef->create(ctor_def_create_long_string_type{}, 1000, true));
  }
  // The bounds decide the layout: 0..7 fits one byte while 0..255 takes 32. The set tests assign
  // set_alloc_size before they call this, since the sizes they expect rest on one-byte units.
  tsetdef* set_of(int64_t low, int64_t high) {
    return keep(csetdef->create(ctor_def_create{}, byte_def, low, high, true));
  }
  // The argument is the highest index, not the length: 0 gives an array of one character and 9 an
  // array of ten. The element type has to be assigned separately after creation.
  tarraydef* char_array(int32_t high) {
    tarraydef* array = keep(carraydef->create(ctor_def_create{}, 0, high, longint_def));
    array->assign_element_type(ansichar_def);
    return array;
  }

  // A conversion of the operand as the type check leaves it: the operand
  // checked, the kind and the result type chosen.
  ttypeconvnode* conversion(tnode* operand, tdef* target, tconverttype kind,
                            bool explicit_cast = false) {
    // The two constructors differ in whether the node counts as an explicit cast, which several
    // lowerings below treat differently from an implicit conversion of the same types.
    auto* node = static_cast<ttypeconvnode*>(
        explicit_cast ? ttypeconvnode_impl->create(ctor_node_create_explicit{}, operand, target)
                      : ttypeconvnode_impl->create(ctor_node_create{}, operand, target));
    // Just the operand is checked. The node's own kind and result type are written by hand below,
    // so a test can pair a kind with types of its choice, even a pair that is an internal error.
    run_type_check(node->left);
    node->resultdef = target;
    node->convtype = kind;
    return node;
  }
  // The pass may put another node in place of the conversion, and it does so through the local
  // pointer. Callers must go on with the returned node and not with the pointer they passed in,
  // which may be gone.
  static tnode* lowered(tnode* node) {
    run_first_pass(node);
    return node;
  }

  // Uses EXPECT because gtest's fatal assertions work only in functions returning void, and this
  // one returns the number.
  static int64_t value_of(tnode* node) {
    EXPECT_EQ(node->nodetype, ordconstn);
    return constexpr_to_int64(static_cast<tordconstnode*>(node)->value);
  }
  // Nodes that create, use and delete one temp share a single ttempinfo, so comparing these
  // pointers shows whether they mean the same temp. The argument must be one of those temp nodes.
  static ttempinfo* temp_of(tnode* node) { return static_cast<ttempbasenode*>(node)->tempinfo; }

  tdef* longbool_def = nullptr;
};

// ---------------------------------------------------------------------------
// Strings and characters

TEST_F(NcnvPassTest, StringConversionsCallTheirHelpers) {
  // One row per pair of string types. The helper's name depends on both types, and some helpers
  // also need to be told the code page of the result.
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    const char* helper;
    int32_t code_page;  // -1: no code-page argument
  };
  // The code page passed is the target's, never the source's: ansi 1252 to ansi 65001 passes
  // 65001. A target of 65535 is passed as 0. The helper for long strings gets no code page
  // although its target is an ansi string, and a unicode target has none to pass.
  const std::vector<tcase> cases = {
      {"short to ansi", short_string(), ansi_string(1252), "zek_shortstr_to_ansistr", 1252},
      {"no code page is 0", short_string(), ansi_string(65535), "zek_shortstr_to_ansistr", 0},
      {"unicode to ansi", unicode_string(), ansi_string(65001), "zek_unicodestr_to_ansistr", 65001},
      {"ansi to ansi", ansi_string(1252), ansi_string(65001), "zek_ansistr_to_ansistr", 65001},
      {"long to ansi", long_string(), ansi_string(1252), "zek_longstr_to_ansistr", -1},
      {"ansi to unicode", ansi_string(1252), unicode_string(), "zek_ansistr_to_unicodestr", -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* source = var(c.from, 3);
    // The symbol is noted before the lowering, which rebuilds the tree around the operand.
    // Comparing symbols later proves that the call reads the same variable, whatever became of the
    // node.
    tsym* source_sym = static_cast<tloadnode*>(source)->symbol;
    tnode* tree = lowered(conversion(source, c.to, tc_string_2_string));
    ASSERT_EQ(tree->nodetype, calln);
    auto* call = static_cast<tcallnode*>(tree);
    EXPECT_EQ(call->routine_name(), c.helper);
    EXPECT_EQ(call->resultdef, c.to);
    ASSERT_EQ(call->parameter_count(), c.code_page < 0 ? 1 : 2);
    ASSERT_EQ(call->parameter_value(0)->nodetype, loadn);
    EXPECT_EQ(static_cast<tloadnode*>(call->parameter_value(0))->symbol, source_sym);
    if (c.code_page >= 0) {
      EXPECT_EQ(value_of(call->parameter_value(1)), c.code_page);
      // The constant has to carry the helper's parameter type, not merely the right value.
      EXPECT_EQ(call->parameter_value(1)->resultdef, word_def);
    }
    delete tree;
  }
}

// A short-string result is written by the helper into a temp, which is
// the block's value.
TEST_F(NcnvPassTest, ToShortStringGoesThroughATemp) {
  // A length other than 255 shows that both the temp and the length argument follow the target
  // type and not the general shortstring_def.
  tstringdef* target = short_string(40);
  tnode* source = var(ansi_string(1252), 3);
  tsym* source_sym = static_cast<tloadnode*>(source)->symbol;
  tnode* tree = lowered(conversion(source, target, tc_string_2_string));
  ASSERT_EQ(tree->nodetype, blockn);
  std::vector<tnode*> parts = statements(tree);
  // The statements run in the order create the temp, call the helper, delete the temp, refer to
  // the temp. The last one gives the block its value.
  ASSERT_EQ(parts.size(), 4u);
  ASSERT_EQ(parts[0]->nodetype, tempcreaten);
  auto* temp = static_cast<ttempcreatenode*>(parts[0]);
  // 40 characters and the length byte.
  EXPECT_EQ(temp->size, 41);
  EXPECT_EQ(temp->tempinfo->temptype, tt_persistent);
  EXPECT_EQ(temp->tempinfo->temptypedef, target);
  // The helper receives the temp as a destination to write to, so the temp must have an address
  // and may not live in a register.
  EXPECT_FALSE(temp_flags_of(*temp->tempinfo).contains(ti_may_be_in_reg));
  ASSERT_EQ(parts[1]->nodetype, calln);
  auto* call = static_cast<tcallnode*>(parts[1]);
  EXPECT_EQ(call->routine_name(), "zek_ansistr_to_shortstr");
  // The destination, the open string's hidden length and the source.
  ASSERT_EQ(call->parameter_count(), 3);
  ASSERT_EQ(call->parameter_value(0)->nodetype, temprefn);
  EXPECT_EQ(temp_of(call->parameter_value(0)), temp->tempinfo);
  ASSERT_EQ(call->parameter_value(1)->nodetype, ordconstn);
  // The hidden argument is the declared length, 40, and not the 41 bytes of storage. A helper told
  // 41 could write one character too many.
  EXPECT_EQ(static_cast<tordconstnode*>(call->parameter_value(1))->value.svalue(), 40);
  EXPECT_EQ(static_cast<tloadnode*>(call->parameter_value(2))->symbol, source_sym);
  ASSERT_EQ(parts[2]->nodetype, tempdeleten);
  // The delete stands before the final reference, so it must turn the persistent temp into a
  // normal one instead of ending it at once; the block's value is still to be read from it.
  EXPECT_TRUE(static_cast<ttempdeletenode*>(parts[2])->release_to_normal);
  ASSERT_EQ(parts[3]->nodetype, temprefn);
  EXPECT_EQ(temp_of(parts[3]), temp->tempinfo);
  EXPECT_EQ(tree->resultdef, target);
  delete tree;
}

// The two character widths convert through one helper for each direction, with the character as
// sole argument. Two characters of the same type have no helper, and asking for one is an internal
// error.
TEST_F(NcnvPassTest, CharacterPairsCallTheirHelpers) {
  struct tcase {
    tdef* from;
    tdef* to;
    const char* helper;
  };
  for (const tcase& c : std::vector<tcase>{{ansichar_def, widechar_def, "zek_char_to_uchar"},
                                           {widechar_def, ansichar_def, "zek_uchar_to_char"}}) {
    SCOPED_TRACE(c.helper);
    tnode* tree = lowered(conversion(var(c.from), c.to, tc_char_2_char));
    ASSERT_EQ(tree->nodetype, calln);
    EXPECT_EQ(static_cast<tcallnode*>(tree)->routine_name(), c.helper);
    EXPECT_EQ(static_cast<tcallnode*>(tree)->parameter_count(), 1);
    delete tree;
  }
  ttypeconvnode* same = conversion(var(ansichar_def), ansichar_def, tc_char_2_char);
  // The lowering is called directly because the first pass would fold away a conversion between
  // equal types before it got this far.
  expect_internal_error(ie_typeconv_char_pair, [&] { same->lower_char_2_char(); });
  delete same;
}

// A character becomes a string in place; a short string needs 256 bytes
// of temp space.  One character fills an array of one; a longer array is
// reached through a short string.
TEST_F(NcnvPassTest, CharactersToStringsAndArrays) {
  struct tcase {
    const char* name;
    tdef* target;
    int32_t extra_space;
  };
  for (const tcase& c : std::vector<tcase>{{"short string", short_string(20), 256},
                                           {"ansi string", ansi_string(1252), 0}}) {
    SCOPED_TRACE(c.name);
    // The lowerings add to this estimate, so it is cleared for each row. Otherwise the ansi string
    // row, which expects 0, would still see the 256 of the row before.
    routine.estimated_temp_size = 0;
    tnode* tree = lowered(conversion(var(ansichar_def), c.target, tc_char_2_string));
    ASSERT_EQ(tree->nodetype, typeconvn);
    EXPECT_EQ(tree->expectloc, LOC_REFERENCE);
    EXPECT_EQ(routine.estimated_temp_size, c.extra_space);
    delete tree;
  }

  // The array's bounds are 0..0, so the character already has the array's size. The conversion
  // stays and takes over the operand's location, here a constant register, without a temp.
  tnode* single = lowered(conversion(new tplaced(ansichar_def, LOC_CREGISTER), char_array(0),
                                     tc_char_2_chararray));
  ASSERT_EQ(single->nodetype, typeconvn);
  EXPECT_EQ(single->expectloc, LOC_CREGISTER);
  delete single;

  // A longer array goes through a short string, which its helper copies
  // into a temp of the array type.
  tarraydef* ten = char_array(9);
  tnode* padded = lowered(conversion(var(ansichar_def), ten, tc_char_2_chararray));
  ASSERT_EQ(padded->nodetype, blockn);
  EXPECT_EQ(padded->resultdef, ten);
  std::vector<tnode*> parts = statements(padded);
  // The same four statements as for a short-string result: create, call, delete, refer.
  ASSERT_EQ(parts.size(), 4u);
  ASSERT_EQ(parts[1]->nodetype, calln);
  auto* copy = static_cast<tcallnode*>(parts[1]);
  EXPECT_EQ(copy->routine_name(), "zek_shortstr_to_chararray");
  // The temp, the hidden high value of its open array parameter, the
  // short string.
  ASSERT_EQ(copy->parameter_count(), 3);
  // The high value is the last index, 9, and not the element count, 10.
  EXPECT_TRUE(is_ordinal_constant_with_value(copy->parameter_value(1), constexpr_from_int64(9)));
  // The character's own conversion to a short string remains as a node inside the argument. Its
  // type is the general shortstring_def, not a string cut to the array's ten characters.
  tnode* inner = copy->parameter_value(2);
  ASSERT_EQ(inner->nodetype, typeconvn);
  EXPECT_EQ(inner->resultdef, shortstring_def);
  delete padded;
}

// ---------------------------------------------------------------------------
// Sets

TEST_F(NcnvPassTest, SetsOfAnotherLayoutAreLoadedByTheHelper) {
  // With one-byte units a set of eight elements takes a single byte, so the narrow and the wide
  // sets really differ in size.
  active_settings.set_alloc_size = 1;
  struct tcase {
    const char* name;
    int64_t low, high;
    // The size is that of the source in bytes. The difference is how many bytes the source's first
    // byte lies beyond the target's.
    int64_t size, difference;
  };
  // For 16..23 the first element is bit 16, which is in byte 16 / 8 = 2. The wide set starts at
  // byte 0, so the difference is 2 - 0 = 2. For 0..7 both start at byte 0 and the difference is 0,
  // yet the sizes 1 and 32 still call for the helper.
  const std::vector<tcase> cases = {
      {"0..7", 0, 7, 1, 0},
      {"16..23", 16, 23, 1, 2},
  };
  tsetdef* wide = set_of(0, 255);
  // 256 elements at eight to the byte.
  ASSERT_EQ(wide->byte_size(), 32);
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tsetdef* narrow = set_of(c.low, c.high);
    tnode* source = var(narrow, 3);
    tsym* source_sym = static_cast<tloadnode*>(source)->symbol;
    tnode* tree = lowered(conversion(source, wide, tc_set_to_set));
    ASSERT_EQ(tree->nodetype, blockn);
    std::vector<tnode*> parts = statements(tree);
    ASSERT_EQ(parts.size(), 4u);
    auto* temp = static_cast<ttempcreatenode*>(parts[0]);
    EXPECT_EQ(temp->size, 32);
    ASSERT_EQ(parts[1]->nodetype, calln);
    auto* call = static_cast<tcallnode*>(parts[1]);
    EXPECT_EQ(call->routine_name(), "zek_varset_load");
    // The arguments are the source, its size, the destination temp, the destination's size and the
    // byte difference, in this order.
    ASSERT_EQ(call->parameter_count(), 5);
    EXPECT_EQ(static_cast<tloadnode*>(call->parameter_value(0))->symbol, source_sym);
    EXPECT_EQ(value_of(call->parameter_value(1)), c.size);
    EXPECT_EQ(temp_of(call->parameter_value(2)), temp->tempinfo);
    EXPECT_EQ(value_of(call->parameter_value(3)), 32);
    EXPECT_EQ(value_of(call->parameter_value(4)), c.difference);
    for (int32_t i : {1, 3, 4}) EXPECT_EQ(call->parameter_value(i)->resultdef, longint_def);
    EXPECT_EQ(parts[2]->nodetype, tempdeleten);
    EXPECT_EQ(temp_of(parts[3]), temp->tempinfo);
    delete tree;
  }
}

// A set outside memory is first stored into a temp of its own type.
TEST_F(NcnvPassTest, SetInARegisterIsStoredFirst) {
  active_settings.set_alloc_size = 1;
  tsetdef* narrow = set_of(0, 7);
  // The helper reads its source from memory, and a set in a register has no address to hand over.
  tnode* tree = lowered(conversion(new tplaced(narrow, LOC_REGISTER), set_of(0, 255),
                                   tc_set_to_set));
  ASSERT_EQ(tree->nodetype, blockn);
  // Statement 0 creates the temp for the result, so the call is statement 1.
  auto* call = static_cast<tcallnode*>(statements(tree)[1]);
  tnode* source = call->parameter_value(0);
  // The source argument is a block of its own, nested in the call: it creates a second temp,
  // assigns the set to it, releases it and yields a reference to it.
  ASSERT_EQ(source->nodetype, blockn);
  std::vector<tnode*> parts = statements(source);
  ASSERT_EQ(parts.size(), 4u);
  auto* temp = static_cast<ttempcreatenode*>(parts[0]);
  // The temp keeps the narrow type because this step only moves the set into memory. Changing the
  // layout is still the helper's work.
  EXPECT_EQ(temp->tempinfo->temptypedef, narrow);
  EXPECT_FALSE(temp_flags_of(*temp->tempinfo).contains(ti_may_be_in_reg));
  EXPECT_EQ(parts[1]->nodetype, assignn);
  EXPECT_EQ(parts[2]->nodetype, tempdeleten);
  EXPECT_EQ(temp_of(parts[3]), temp->tempinfo);
  delete tree;
}

// Equal layouts need no call: the operand stays as it is (with its own
// type); a set constant only takes the target type.
TEST_F(NcnvPassTest, SetsOfOneLayoutNeedNoCall) {
  active_settings.set_alloc_size = 1;
  // With one-byte units, 0..7 and 1..6 both occupy one byte that starts at element 0, so the same
  // bits mean the same elements in either type.
  tsetdef* a = set_of(0, 7);
  tsetdef* b = set_of(1, 6);
  tnode* source = var(a, 3);
  tnode* tree = lowered(conversion(source, b, tc_set_to_set));
  // The conversion has been replaced by its operand, so deleting tree frees the operand, and
  // source must not be deleted as well.
  EXPECT_EQ(tree, source);
  EXPECT_EQ(tree->resultdef, a);
  delete tree;

  tconstsetbytes bytes{};
  tnode* constant_set = tsetconstnode_impl->create(ctor_node_create{}, &bytes, a);
  tsetdef* wide = set_of(0, 255);
  // The layouts differ here, 1 byte against 32, but the operand is a constant, so it is retyped in
  // place and no helper is called.
  tree = lowered(conversion(constant_set, wide, tc_set_to_set));
  EXPECT_EQ(tree, constant_set);
  EXPECT_EQ(tree->resultdef, wide);
  delete tree;
}

// ---------------------------------------------------------------------------
// The first pass itself

TEST_F(NcnvPassTest, PointerToSignedWarnsOnce) {
  for (bool flagged : {true, false}) {
    // Messages pile up across rounds, so the list is emptied to keep the first round's warning out
    // of the second.
    shown_messages.clear();
    ttypeconvnode* node = conversion(var(void_pointer), longint_def, tc_int_2_int, true);
    // The flag is set by hand because the conversion's own type check, which did not run, is not
    // there to set it. The first pass warns on the flag alone: the types are the same in both
    // rounds.
    node->warn_pointer_to_signed = flagged;
    tnode* tree = lowered(node);
    EXPECT_EQ(message_numbers(), flagged ? std::vector<int32_t>{4082} : std::vector<int32_t>{});
    delete tree;
  }
}

// Two groups are covered: kinds that share the error for having no entry in the first pass, and
// kinds that raise a number of their own.
TEST_F(NcnvPassTest, KindsThatMustNotReachTheFirstPass) {
  struct tcase {
    tconverttype kind;
    int32_t error;
  };
  const std::vector<tcase> cases = {
      {tc_none, ie_typeconv_first_pass_without_entry},
      {tc_pchar_2_string, ie_typeconv_first_pass_without_entry},
      {tc_real_2_currency, ie_typeconv_first_pass_without_entry},
      {tc_variant_2_enum, ie_typeconv_first_pass_without_entry},
      {tc_anonproc_2_funcref, ie_typeconv_first_pass_without_entry},
      {tc_cchar_2_pchar, 200104021},
      {tc_cstring_2_int, 200510014},
      {tc_arrayconstructor_2_set, 200104022},
      {tc_cord_2_pointer, 200104043},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(convert_type_name(c.kind));
    // The types are the same in each row and fit few of the kinds, which shows that the kind alone
    // decides the error.
    tnode* tree = conversion(var(longint_def), int64_def, c.kind);
    expect_internal_error(c.error, [&] { run_first_pass(tree); });
    // After the error the conversion is still in place and still belongs to the test.
    delete tree;
  }
}

// An explicit reinterpretation through memory keeps the variable out of
// registers.
TEST_F(NcnvPassTest, ExplicitReinterpretationForbidsRegisters) {
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    bool explicit_cast;
    bool in_register;
  };
  // The first two rows differ only in the cast being explicit, and just the cast takes the
  // variable out of its register. The third is explicit too, but both types are ordinals, so the
  // value can be converted in the register despite the change of size.
  const std::vector<tcase> cases = {
      {"Double cast to Int64", s64real_def, int64_def, true, false},
      {"Double converted to Int64", s64real_def, int64_def, false, true},
      {"LongInt cast to Int64", longint_def, int64_def, true, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* operand = var(c.from);
    auto* sym = static_cast<tabstractvarsym*>(static_cast<tloadnode*>(operand)->symbol);
    // Set beforehand so that the test can see whether the lowering takes it away again.
    sym->register_class = vr_intreg;
    tnode* tree = lowered(conversion(operand, c.to, tc_int_2_int, c.explicit_cast));
    EXPECT_EQ(sym->register_class == vr_intreg, c.in_register);
    delete tree;
  }
}

// Each row keeps the conversion node and checks the location it announces to the code generator,
// given the location of its operand.
TEST_F(NcnvPassTest, WhereTheValueIsExpected) {
  struct tcase {
    const char* name;
    tconverttype kind;
    tdef* from;
    tdef* to;
    TCGLoc operand;
    // Decisive for the Boolean rows: a Boolean in memory cast to a byte is read where it lies,
    // while the same conversion without the cast needs a register.
    bool explicit_cast;
    TCGLoc expected;
  };
  // For integers the sizes decide. Widening 4 bytes in memory to 8 needs a register, but narrowing
  // 8 to 4 can read part of the value in place. A constant register survives only when the size
  // stays the same. A jump can stay a jump for boolean_def but becomes a register value for the
  // 32-bit Boolean. A pointer turned into an array becomes a reference to what it points at, and
  // the reverse puts an address into a register.
  const std::vector<tcase> cases = {
      {"widened from memory", tc_int_2_int, longint_def, int64_def, LOC_REFERENCE, false,
       LOC_REGISTER},
      {"narrowed in memory", tc_int_2_int, int64_def, longint_def, LOC_REFERENCE, false,
       LOC_REFERENCE},
      {"narrowed constant register", tc_int_2_int, longint_def, byte_def, LOC_CREGISTER, false,
       LOC_REGISTER},
      {"widened constant register", tc_int_2_int, byte_def, longint_def, LOC_CREGISTER, false,
       LOC_REGISTER},
      {"same size constant register", tc_int_2_int, longint_def, ulong_def, LOC_CREGISTER, false,
       LOC_CREGISTER},
      // Between equal types the folding would drop the conversion first.
      {"bit field", tc_int_2_int, byte_def, shortint_def, LOC_SUBSETREF, false, LOC_REGISTER},
      {"cast Boolean read in place", tc_bool_2_int, boolean_def, byte_def, LOC_CREFERENCE, true,
       LOC_CREFERENCE},
      {"Boolean converted", tc_bool_2_int, boolean_def, byte_def, LOC_CREFERENCE, false,
       LOC_REGISTER},
      {"cast to Boolean in place", tc_int_2_bool, byte_def, boolean_def, LOC_REFERENCE, true,
       LOC_REFERENCE},
      {"ordinal to Boolean", tc_int_2_bool, longint_def, boolean_def, LOC_REFERENCE, false,
       LOC_REGISTER},
      {"jump to Boolean", tc_bool_2_bool, longbool_def, boolean_def, LOC_JUMP, false, LOC_JUMP},
      {"jump to C Boolean", tc_bool_2_bool, boolean_def, longbool_def, LOC_JUMP, false,
       LOC_REGISTER},
      {"real", tc_real_2_real, s32real_def, s64real_def, LOC_REFERENCE, false, LOC_FPUREGISTER},
      {"pointer to array", tc_pointer_2_array, void_pointer, char_array(3), LOC_REGISTER, false,
       LOC_REFERENCE},
      {"array to pointer", tc_array_2_pointer, char_array(3), void_pointer, LOC_REFERENCE, false,
       LOC_REGISTER},
      {"ansi string to pointer", tc_ansistring_2_pchar, ansi_string(1252), void_pointer,
       LOC_REFERENCE, false, LOC_REGISTER},
      {"string constant to pointer", tc_cstring_2_pchar, short_string(), void_pointer,
       LOC_CREFERENCE, false, LOC_REGISTER},
      {"string to array", tc_string_2_chararray, short_string(), char_array(3), LOC_CREFERENCE,
       false, LOC_CREFERENCE},
      {"same type", tc_equal, longint_def, longint_def, LOC_CREGISTER, false, LOC_CREGISTER},
      {"interface name", tc_intf_2_string, longint_def, short_string(), LOC_CREFERENCE, false,
       LOC_CREFERENCE},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree =
        lowered(conversion(new tplaced(c.from, c.operand), c.to, c.kind, c.explicit_cast));
    ASSERT_EQ(tree->nodetype, typeconvn);
    EXPECT_EQ(tree->expectloc, c.expected);
    delete tree;
  }
}

// The target converts integers to reals itself: no helper is called, the
// value is expected in a floating-point register, and an operand narrower
// than 32 bits is widened to LongInt first.
TEST_F(NcnvPassTest, IntegersToRealsAreLeftToTheCodeGenerator) {
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    // Whether a conversion to LongInt is expected between the operand and the conversion to real.
    bool widened;
  };
  // Byte and ShortInt have 8 bits and are widened. LongWord, at 32 bits, is left alone and keeps
  // its unsigned type, as do the 64-bit sources, Currency among them.
  const std::vector<tcase> cases = {
      {"LongInt to Double", longint_def, s64real_def, false},
      {"LongWord to Double", ulong_def, s64real_def, false},
      {"Int64 to Double", int64_def, s64real_def, false},
      {"QWord to Single", qword_def, s32real_def, false},
      {"Currency to Double", s64currency_def, s64real_def, false},
      {"Byte to Double", byte_def, s64real_def, true},
      {"ShortInt to Single", shortint_def, s32real_def, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* tree =
        lowered(conversion(new tplaced(c.from, LOC_REFERENCE), c.to, tc_int_2_real));
    ASSERT_EQ(tree->nodetype, typeconvn);
    EXPECT_EQ(tree->resultdef, c.to);
    EXPECT_EQ(tree->expectloc, LOC_FPUREGISTER);
    // The outer conversion goes on to the real type in both cases; what varies is whether its
    // operand is now a second conversion.
    tnode* operand = static_cast<ttypeconvnode*>(tree)->left;
    if (c.widened) {
      ASSERT_EQ(operand->nodetype, typeconvn);
      EXPECT_EQ(operand->resultdef, longint_def);
    } else {
      EXPECT_NE(operand->nodetype, typeconvn);
      EXPECT_EQ(operand->resultdef, c.from);
    }
    delete tree;
  }
}

// A routine made a nested routine variable needs the maker's frame; a
// plain code address is a register value.
TEST_F(NcnvPassTest, RoutinesToRoutineVariables) {
  struct tcase {
    const char* name;
    // The nesting level of the target type. The source is always made with level 2, so 3 marks a
    // nested routine variable.
    uint8_t level;
    bool anonymous;
    bool nested_convention;
    bool needs_frame;
  };
  // A frame is needed when the target is nested, except that an anonymous source needs one only if
  // the target also uses the nested calling convention.
  const std::vector<tcase> cases = {
      {"plain", 2, false, false, false},
      {"nested", 3, false, false, true},
      {"anonymous to nested", 3, true, false, false},
      {"anonymous to nested convention", 3, true, true, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag stays set on the routine once a lowering adds it, so a row that expects no frame
    // needs a fresh start.
    routine.flags = tprocinfoflags{};
    auto* target = keep(cprocvardef->create(ctor_def_create{}, c.level, true));
    if (c.nested_convention) target->proc_options.include(po_delphi_nested_cc);
    auto* source = keep(cprocvardef->create(ctor_def_create{}, 2, true));
    if (c.anonymous) source->proc_options.include(po_anonymous);
    tnode* tree = lowered(conversion(new tplaced(source, LOC_CREFERENCE), target,
                                     tc_proc_2_procvar));
    EXPECT_EQ(routine.flags.contains(pi_needs_stackframe), c.needs_frame);
    // A target that holds more than a code address does not fit the register case, and the
    // conversion then keeps the operand's own location, here a constant reference.
    EXPECT_EQ(tree->expectloc, target->is_plain_code_address_for_target() ? LOC_REGISTER
                                                                          : LOC_CREFERENCE);
    delete tree;
  }
}

// ---------------------------------------------------------------------------
// Classes to interfaces

TEST_F(NcnvPassTest, ClassToInterfaceImplementedDirectly) {
  auto* intf = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IFoo",
                                       static_cast<tobjectdef*>(iunknown_def), false));
  auto* base = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TBase",
                                       static_cast<tobjectdef*>(tobject_def), false));
  auto* derived = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TDerived", base, false));
  // The interface is listed on the base class alone, so the conversion from TDerived succeeds only
  // if the search goes on to the parent class.
  base->implemented_interfaces->push_back(
      std::make_unique<TImplementedInterface>(ctor_intf_create{}, intf));
  for (tdef* from : {static_cast<tdef*>(base), static_cast<tdef*>(derived)}) {
    tnode* tree = lowered(conversion(var(from), intf, tc_class_2_intf));
    ASSERT_EQ(tree->nodetype, typeconvn);
    EXPECT_EQ(tree->expectloc, LOC_REGISTER);
    delete tree;
  }
  auto* other = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IBar",
                                        static_cast<tobjectdef*>(iunknown_def), false));
  // Neither TDerived nor its parent TBase lists IBar, so the search ends without an entry.
  tnode* missing = conversion(var(derived), other, tc_class_2_intf);
  expect_internal_error(ie_typeconv_interface_entry_missing, [&] { run_first_pass(missing); });
  delete missing;

  // Delegation to a field or getter is for COM and CORBA interfaces only.
  auto* dispatch = keep(cobjectdef->create(ctor_def_create{}, odt_dispinterface, "IDisp",
                                           nullptr, false));
  auto entry = std::make_unique<TImplementedInterface>(ctor_intf_create{}, dispatch);
  // The raw pointer is taken before the move. The entry itself stays where it is when its
  // unique_ptr moves into the list, so the loop below can keep changing its kind.
  TImplementedInterface* delegated = entry.get();
  base->implemented_interfaces->push_back(std::move(entry));
  struct tcase {
    tinterfaceentrytype kind;
    int32_t error;
  };
  for (const tcase& c : std::vector<tcase>{{etFieldValue, ie_typeconv_field_interface_kind},
                                           {etStaticMethodResult,
                                            ie_typeconv_getter_interface_kind}}) {
    // Both rounds reuse one entry. It is found in the list, so the error comes from its kind
    // together with the type of interface, not from a missing entry.
    delegated->entry_kind = c.kind;
    tnode* tree = conversion(var(base), dispatch, tc_class_2_intf);
    expect_internal_error(c.error, [&] { run_first_pass(tree); });
    delete tree;
  }
}

// ---------------------------------------------------------------------------
// Write marking and comparison

TEST_F(NcnvPassTest, MarkingAndComparison) {
  for (tconverttype kind : {tc_int_2_int, tc_pointer_2_array}) {
    auto* operand = new tvar(1, void_pointer);
    std::unique_ptr<ttypeconvnode> node(conversion(operand, char_array(3), kind));
    node->mark_written();
    // Writing to an array reached through a pointer changes what is pointed at and not the
    // pointer, so the mark must stop at that kind of conversion. Other kinds, such as
    // tc_int_2_int, pass it on to the operand.
    EXPECT_EQ(operand->flags.contains(nf_write), kind != tc_pointer_2_array);
  }

  // Each call builds a new operand, so two nodes from here share no child and can differ only in
  // what the arguments or the test change.
  auto make = [&](tconverttype kind, tdef* target) {
    return std::unique_ptr<ttypeconvnode>(conversion(new tvar(1, longint_def), target, kind));
  };
  std::unique_ptr<ttypeconvnode> a = make(tc_int_2_int, int64_def);
  EXPECT_TRUE(a->fields_equal(make(tc_int_2_int, int64_def).get()));
  // From here each comparison changes a single property: the kind, then the target type, then a
  // flag. Dropping one of them from fields_equal would make different conversions count as equal.
  EXPECT_FALSE(a->fields_equal(make(tc_int_2_bool, int64_def).get()));
  EXPECT_FALSE(a->fields_equal(make(tc_int_2_int, qword_def).get()));
  std::unique_ptr<ttypeconvnode> flagged = make(tc_int_2_int, int64_def);
  flagged->convnodeflags.include(tcnf_proc_2_procvar_get_offset_only);
  EXPECT_FALSE(a->fields_equal(flagged.get()));
}

}  // namespace

namespace {

// An interface delegated to a field through a property becomes the
// property's read path on the instance.
TEST_F(NcnvPassTest, ClassToInterfaceThroughAField) {
  auto* intf = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IFoo",
                                       static_cast<tobjectdef*>(iunknown_def), false));
  auto* outer = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TOuter",
                                        static_cast<tobjectdef*>(tobject_def), false));
  auto* field = new tfieldvarsym(ctor_sym_create{}, "FInner", vs_value, intf, tvaroptions{});
  outer->member_table->add_symbol(field, false);
  auto* property = new tpropertysym(ctor_sym_create{}, "Inner");
  property->property_type = intf;
  // The read path has one step, a load of the field. The lowering follows this path, so its length
  // decides how many nodes end up above the instance.
  property->access_list(palt_read).add_symbol_step(sl_load, field);
  outer->member_table->add_symbol(property, false);
  // The entry names both the property and the field behind it, and its kind says that the
  // interface is a stored value and not one the class implements itself.
  auto entry = std::make_unique<TImplementedInterface>(ctor_intf_create{}, intf);
  entry->entry_kind = etFieldValue;
  entry->getter_sym = property;
  entry->implementing_field = field;
  outer->implemented_interfaces->push_back(std::move(entry));

  tnode* instance = var(outer, 3);
  tsym* instance_sym = static_cast<tloadnode*>(instance)->symbol;
  tnode* tree = lowered(conversion(instance, intf, tc_class_2_intf));
  // The result is a plain field access, FInner on the instance. The field already has the
  // interface type, so no conversion remains around it.
  ASSERT_EQ(tree->nodetype, subscriptn);
  EXPECT_EQ(tree->resultdef, intf);
  tnode* base = static_cast<tunarynode*>(tree)->left;
  ASSERT_EQ(base->nodetype, loadn);
  // The instance is still the original variable, loaded directly below the field access.
  EXPECT_EQ(static_cast<tloadnode*>(base)->symbol, instance_sym);
  delete tree;
}

}  // namespace
