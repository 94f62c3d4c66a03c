/*
 * Builds small syntax trees by hand and checks what type checking and the first pass turn them
 * into: array and string indexing, record field access, class-table loads and parent-frame loads.
 * A test usually makes its types through the fixture's helpers, hands the root node to checked, in
 * some cases runs the first pass too, and then looks at node kinds, result types and message
 * numbers. Both passes can put another node in the root's place, so the root variable has to be
 * read again afterwards. Compiler switches and the current routine are state shared with the code
 * under test, and tests that change them set them back. The last test covers streaming, copying
 * and dumping, mostly on trees that were never type-checked.
 */
#include <gtest/gtest.h>

#include "msgidx.h"
#include "node_kinds_fixture.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"

namespace {

// Ownership differs by kind: types go through keep and are not deleted by the tests, while a tree
// is deleted by the test that built it, through its root alone.
class NmemAccessTest : public NodeKindsTest {
protected:
  // Runs before each test, so both string types are new definitions every time and must not be
  // compared with ones from another test.
  void SetUp() override {
    NodeKindsTest::SetUp();
    // String literals are typed as short strings or ansistrings.
    shortstring_def = shortstring();
    ansistring_def = ansistring();
  }
  torddef* ord(tordtype kind, int64_t low, int64_t high) {
    return keep(corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                constexpr_from_int64(high), false));
  }
  // The bounds are passed apart from the index type, so a caller must keep low and high in step
  // with range. The element type can only be set after creation.
  tarraydef* array_of(int32_t low, int32_t high, tdef* range, tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, range));
    def->assign_element_type(element);
    return def;
  }
  // Has no bounds of its own; code that needs the upper bound must get it from a hidden parameter,
  // as the range-check test sets up.
  tarraydef* open_array() {
    tarraydef* def = keep(carraydef->create(ctor_def_create_open{}));
    def->assign_element_type(longint_def);
    return def;
  }
  // Every call makes a separate definition. A test that compares types by pointer has to call this
  // once and hold on to the result.
  tdef* ansistring() {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65001}, false));
  }
  tdef* shortstring() {
    return keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  }
  // A class with the layout record of its class table.
  tobjectdef* a_class() {
    tobjectdef* klass = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TK", nullptr, false));
    trecorddef* layout =
        keep(crecorddef->create(ctor_def_create{}, "vmt", new trecordsymtable("vmt", 0, 1)));
    // Class-table loads that go through the first pass or the object check use a class built this
    // way. The round-trip test only copies and streams its load node and does without the record.
    klass->member_table->add_symbol(new ttypesym(ctor_sym_create{}, "VMTDEF", layout), false);
    return klass;
  }
  // The contents of the block's statements, the leading empty one skipped.
  static std::vector<tnodetype> statement_kinds(tnode* block) {
    std::vector<tnodetype> kinds;
    // A block's left is its first statement; a statement's right leads to the next one and its
    // left holds the content. Empty contents are dropped wherever they stand, not just at the
    // front.
    for (tnode* s = static_cast<tblocknode*>(block)->left; s != nullptr;
         s = static_cast<tstatementnode*>(s)->right)
      if (static_cast<tstatementnode*>(s)->left->nodetype != nothingn)
        kinds.push_back(static_cast<tstatementnode*>(s)->left->nodetype);
    return kinds;
  }
  // Both operands become children of the new node, so deleting the result deletes them as well.
  tnode* index(tnode* array, tnode* at) { return tvecnode_impl->create(ctor_node_create{}, array, at); }
  // The type the index of a type-checked indexing node was converted to.
  static tdef* index_type(const tnode* vec) {
    // The cast is unchecked: the node must still be an indexing node, which a range-checked open
    // array no longer is, since it turns into a block.
    return static_cast<const tvecnode*>(vec)->right->resultdef;
  }
  // The change stays in the active settings until it is undone, so a switch turned on for one tree
  // must be turned off before the next is built.
  static void set_switch(tlocalswitch which, bool on) {
    if (on)
      active_settings.local_switch_set.include(which);
    else
      active_settings.local_switch_set.exclude(which);
  }
};

// ---------------------------------------------------------------------------
// Index types

// A static array's index becomes a type with the array's bounds whose kind
// holds both the index and the bounds; no new type when kind and bounds
// agree already.
TEST_F(NmemAccessTest, StaticArrayIndexTypes) {
  // tnode_type is the type of the index expression. kind is compared only when new_type is set;
  // otherwise the array's own range type is expected.
  struct tcase {
    const char* name;
    tordtype range_kind;
    int64_t low, high;
    tdef* tnode_type;
    bool new_type;
    tordtype kind;
  };
  // A byte index (0..255) into 1..10 fits u8bit, but into -1..300 it needs s16bit to cover both
  // ranges. The int64 row is the exception: the kind stops at s32bit instead of growing to 64
  // bits.
  const tcase cases[] = {
      {"byte index, s8bit 1..10", s8bit, 1, 10, byte_def, true, u8bit},
      {"smallint index, s8bit -5..5", s8bit, -5, 5, smallint_def, true, s16bit},
      {"shortint index, s8bit -5..5", s8bit, -5, 5, shortint_def, false, s8bit},
      {"byte index, s16bit -1..300", s16bit, -1, 300, byte_def, true, s16bit},
      {"int64 index, s8bit 1..10", s8bit, 1, 10, int64_def, true, s32bit},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    torddef* range = ord(c.range_kind, c.low, c.high);
    tnode* vec = index(var(array_of(c.low, c.high, range, longint_def)), var(c.tnode_type, 2));
    checked(vec);
    ASSERT_EQ(vec->nodetype, vecn);
    EXPECT_EQ(vec->resultdef, longint_def);
    tdef* type = index_type(vec);
    ASSERT_EQ(type->kind, orddef);
    auto* made = static_cast<torddef*>(type);
    // The bounds come from the array and not from the kind: the first row gives a u8bit type of
    // 1..10, not 0..255.
    if (c.new_type) {
      EXPECT_NE(type, range);
      EXPECT_EQ(made->ord_kind, c.kind);
      EXPECT_EQ(constexpr_to_int64(made->low), c.low);
      EXPECT_EQ(constexpr_to_int64(made->high), c.high);
    } else {
      // The range type itself, widened to LongInt without range checks.
      EXPECT_EQ(type, longint_def);
      // The index is now a conversion node, so index_type sees the widened type and the range type
      // is found one level down, on the conversion's operand.
      const tnode* inner = static_cast<const tunarynode*>(static_cast<const tvecnode*>(vec)->right)->left;
      EXPECT_EQ(inner->resultdef, range);
    }
    delete vec;
  }
}

// Open arrays take LongInt for a variable signed index, LongWord otherwise;
// dynamic arrays and long strings always LongWord; a short string a byte
// range up to its length.
TEST_F(NmemAccessTest, IndexTypesOfOtherIndexedTypes) {
  // A maximum of 3 instead of 255 lets the test tell a range cut to the string's length from a
  // full byte.
  tdef* short3 = keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{3}, false));
  struct tcase {
    const char* name;
    tdef* indexed;
    // Built once with the table and owned by its row's tree from then on, so a row can be used for
    // one tree only.
    tnode* at;
    tdef* expected;  // nil: a new u8bit 0..3
  };
  const tcase cases[] = {
      {"open array, constant", open_array(), constant(2, longint_def), ulong_def},
      {"open array, signed variable", open_array(), var(smallint_def, 3), longint_def},
      {"open array, unsigned variable", open_array(), var(word_def, 4), ulong_def},
      {"ansistring", ansistring(), var(longint_def, 5), ulong_def},
      {"short string of 3", short3, var(longint_def, 6), nullptr},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* vec = index(var(c.indexed), c.at);
    checked(vec);
    tdef* type = index_type(vec);
    if (c.expected != nullptr) {
      EXPECT_EQ(type, c.expected);
    } else {
      ASSERT_EQ(type->kind, orddef);
      EXPECT_EQ(static_cast<torddef*>(type)->ord_kind, u8bit);
      EXPECT_EQ(constexpr_to_int64(static_cast<torddef*>(type)->high), 3);
    }
    delete vec;
  }
}

// Index 0 of a heap string is its hidden header: refused unless strings are
// zero-based; a short string's element 0 is its length.
TEST_F(NmemAccessTest, ElementZeroOfStrings) {
  struct tcase {
    const char* name;
    tdef* string;
    bool zero_based;
    bool refused;
  };
  const tcase cases[] = {
      {"ansistring", ansistring(), false, true},
      {"short string", shortstring(), false, false},
      {"ansistring, zero-based", ansistring(), true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    set_switch(cs_zerobasedstrings, c.zero_based);
    tnode* vec = index(var(c.string), constant(0, longint_def));
    checked(vec);
    // The refused row is typed as well: the message does not stop the node from getting its
    // character type.
    EXPECT_EQ(vec->resultdef, ansichar_def);
    if (c.refused)
      EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_cg_element_zero_of_an_ansi_wide});
    else
      EXPECT_TRUE(message_numbers().empty());
    delete vec;
    // Reset after each row, so that an error shown for the refused one cannot influence the rows
    // that follow.
    error_already_shown = false;
  }
  set_switch(cs_zerobasedstrings, false);
}

// Indexing something that is no array, string, pointer or variant.
TEST_F(NmemAccessTest, IndexingAnIntegerNeedsAnArray) {
  tnode* vec = index(var(longint_def), constant(1, longint_def));
  checked(vec);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_type_array_type_required});
  delete vec;
}

// A character of a constant string folds only within the string.
TEST_F(NmemAccessTest, CharactersOfConstantStringsFold) {
  // Positions count from 1 here: 3 is the last character of "abc", 0 lies before the first and 4
  // is one past the end.
  for (int64_t position : {3, 0, 4}) {
    SCOPED_TRACE(position);
    tnode* vec = index(tstringconstnode_impl->create(ctor_node_create{}, std::string("abc")),
                       constant(position, longint_def));
    checked(vec);
    // A null result means nothing was folded. Otherwise the result is a separate tree and vec
    // stays intact, which is why both are deleted below; the new node needs its own type check
    // before its type can be read.
    tnode* folded = static_cast<tvecnode*>(vec)->try_simplify(false);
    if (folded != nullptr) checked(folded);
    if (position == 3) {
      ASSERT_NE(folded, nullptr);
      ASSERT_EQ(folded->nodetype, ordconstn);
      EXPECT_EQ(constexpr_to_int64(static_cast<tordconstnode*>(folded)->value), 'c');
      EXPECT_EQ(folded->resultdef, ansichar_def);
    } else {
      EXPECT_EQ(folded, nullptr);
    }
    delete folded;
    delete vec;
  }
}

// Writing a character of an ansistring makes the string unique first, once.
TEST_F(NmemAccessTest, WrittenAnsistringCharacterIsMadeUnique) {
  tdef* string = ansistring();
  tnode* vec = index(var(string), var(longint_def, 2));
  // The flag asks for the call; the first pass carries it out by wrapping the string operand and
  // then clears the flag.
  static_cast<tvecnode*>(vec)->vecnodeflags.include(vnf_callunique);
  checked(vec);
  run_first_pass(vec);
  auto* node = static_cast<tvecnode*>(vec);
  EXPECT_FALSE(node->vecnodeflags.contains(vnf_callunique));
  ASSERT_EQ(node->left->nodetype, typeconvn);
  // The call's result is converted back to the very same string type, so the indexing node sees no
  // change in its operand's type.
  EXPECT_EQ(node->left->resultdef, string);
  const tnode* call = static_cast<tunarynode*>(node->left)->left;
  ASSERT_EQ(call->nodetype, calln);
  EXPECT_EQ(static_cast<const tcallnode*>(call)->routine_name(), "zek_ansistr_unique");
  EXPECT_EQ(static_cast<const tcallnode*>(call)->parameter_count(), 1);
  // A second first pass adds no second call.
  run_first_pass(vec);
  // Compares the node's address, not its kind, so a call that was rebuilt or wrapped in another
  // one would fail too.
  EXPECT_EQ(static_cast<tunarynode*>(node->left)->left, call);
  delete vec;
}

// With range checks, an open-array parameter indexed by a variable becomes:
// the index in a temp, a test against high + 1 that calls zek_rangeerror,
// the indexing through the temp.
TEST_F(NmemAccessTest, OpenArrayIndexIsRangeCheckedExplicitly) {
  tprocdef* routine_def = new tprocdef(2, false);
  scope->add_def(routine_def);
  tarraydef* array = open_array();
  auto* parameter = new tparavarsym(ctor_sym_create{}, "a", 1, vs_value, array, tvaroptions{});
  routine_def->para_symtable->add_symbol(parameter, false);
  // An open array's length is known only at run time, so the explicit test takes its bound from
  // this hidden parameter, which follows the array and is marked by vo_is_high_para.
  auto* high = new tparavarsym(ctor_sym_create{}, "higha", 2, vs_value, longint_def,
                               tvaroptions{vo_is_high_para});
  routine_def->para_symtable->add_symbol(high, false);
  set_switch(cs_check_range, true);
  tnode* vec = index(tloadnode_impl->create(ctor_node_create{}, parameter, routine_def->para_symtable),
                     var(longint_def, 2));
  checked(vec);
  set_switch(cs_check_range, false);
  ASSERT_EQ(vec->nodetype, blockn);
  // The indexing stands last because a block yields the value of its last statement. The temp's
  // delete node therefore comes before the access that still reads the temp.
  EXPECT_EQ(statement_kinds(vec), (std::vector<tnodetype>{tempcreaten, assignn, ifn, tempdeleten, vecn}));
  tnode* test = nullptr;
  tnode* access = nullptr;
  for (tnode* s = static_cast<tblocknode*>(vec)->left; s != nullptr;
       s = static_cast<tstatementnode*>(s)->right) {
    tnode* content = static_cast<tstatementnode*>(s)->left;
    if (content->nodetype == ifn) test = content;
    if (content->nodetype == vecn) access = content;
  }
  ASSERT_NE(test, nullptr);
  // With high = 4 the comparison is index >= 5: index 4 passes and index 5 calls the error
  // routine.
  EXPECT_EQ(static_cast<tifnode*>(test)->left->nodetype, gten);
  const tnode* raise = static_cast<tifnode*>(test)->right;
  ASSERT_EQ(raise->nodetype, calln);
  EXPECT_EQ(static_cast<const tcallnode*>(raise)->routine_name(), "zek_rangeerror");
  // Test and access share the temp, so an index expression with side effects would run once.
  EXPECT_EQ(static_cast<tvecnode*>(access)->right->nodetype, temprefn);
  // The explicit test has already covered this access, so the inner node has the switch off and is
  // not checked a second time.
  EXPECT_FALSE(access->localswitches.contains(cs_check_range));
  delete vec;

  // A constant index is tested without a temp.
  set_switch(cs_check_range, true);
  // The parameter symbol belongs to the routine's symbol table and not to the deleted tree, so it
  // can be loaded again.
  vec = index(tloadnode_impl->create(ctor_node_create{}, parameter, routine_def->para_symtable),
              constant(3, longint_def));
  checked(vec);
  set_switch(cs_check_range, false);
  ASSERT_EQ(vec->nodetype, blockn);
  EXPECT_EQ(statement_kinds(vec), (std::vector<tnodetype>{ifn, vecn}));
  delete vec;
}

// ---------------------------------------------------------------------------
// Field access

TEST_F(NmemAccessTest, FieldLocationFollowsTheRecordsLocation) {
  struct tcase {
    const char* name;
    int fields;
    TCGLoc record_location;
    TCGLoc expected;
  };
  // One LongInt field makes a record of 4 bytes, two make 8. A field of the small record is part
  // of its register, while the 8-byte record has to be accessed in memory. The constant forms stay
  // constant.
  const tcase cases[] = {
      {"8 bytes in a register", 2, LOC_REGISTER, LOC_REFERENCE},
      {"4 bytes in a register", 1, LOC_REGISTER, LOC_SUBSETREG},
      {"constant register", 1, LOC_CREGISTER, LOC_CSUBSETREG},
      {"constant reference", 2, LOC_CREFERENCE, LOC_CREFERENCE},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* members = new trecordsymtable("r", 0, 1);
    trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", members));
    tfieldvarsym* first = record->append_field("a", longint_def);
    if (c.fields == 2) record->append_field("b", longint_def);
    // The pointer is kept so that the location can be changed once the node is in the tree; the
    // field node owns it and deletes it.
    tvar* operand = new tvar(1, record);
    tnode* field = tsubscriptnode_impl->create(ctor_node_create{}, first, operand);
    checked(field);
    run_first_pass(field);
    EXPECT_EQ(field->resultdef, longint_def);
    // The operand's location as the code generator will see it.
    operand->expectloc = c.record_location;
    // Called directly, after the full first pass has run, so that the field's location is worked
    // out again from the operand location just set.
    static_cast<tsubscriptnode*>(field)->first_pass();
    EXPECT_EQ(field->expectloc, c.expected);
    delete field;
  }
}

// Bit-packed fields that fill whole bytes at a byte boundary are aligned.
TEST_F(NmemAccessTest, UnalignedBitPackedFields) {
  struct tcase {
    const char* name;
    int32_t bit_offset;
    tdef* type;
    bool unaligned;
  };
  // 16 bits from bit 8 fill bytes 1 and 2 exactly. From bit 4 they start in the middle of a byte,
  // and 0..4095 takes 12 bits, which end in the middle of one.
  const tcase cases[] = {
      {"16 bits at 8", 8, word_def, false},
      {"16 bits at 4", 4, word_def, true},
      {"12 bits at 0", 0, ord(u16bit, 0, 4095), true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* members = new trecordsymtable("r", 0, 1);
    members->field_alignment_setting = bit_field_alignment;
    trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", members));
    tfieldvarsym* field = record->append_field("f", c.type);
    // Set by hand, in bits, so that a record with a single field can have it start at any
    // position.
    field->field_offset = c.bit_offset;
    tnode* access = tsubscriptnode_impl->create(ctor_node_create{}, field, new tvar(1, record));
    checked(access);
    EXPECT_EQ(accesses_unaligned_bitpacked_data(access), c.unaligned);
    delete access;
  }
}

// ---------------------------------------------------------------------------
// Class-table and parent-frame loads

TEST_F(NmemAccessTest, ClassTableLoadTypes) {
  tobjectdef* klass = a_class();
  tdef* reference = keep(cclassrefdef->create(ctor_def_create{}, klass));

  tnode* of_instance = tloadvmtaddrnode_impl->create(ctor_node_create{}, var(klass));
  checked(of_instance);
  ASSERT_NE(of_instance->resultdef, nullptr);
  // Checked by kind and class, not against the reference type made above, as the node may supply a
  // definition of its own. This has to come before the first pass, which replaces the node.
  ASSERT_EQ(of_instance->resultdef->kind, classrefdef);
  EXPECT_EQ(static_cast<tabstractpointerdef*>(of_instance->resultdef)->pointed_def, klass);
  // An instance is replaced by its class table, converted to the reference.
  run_first_pass(of_instance);
  EXPECT_EQ(of_instance->nodetype, typeconvn);
  delete of_instance;

  tnode* of_reference = tloadvmtaddrnode_impl->create(ctor_node_create{}, var(reference, 2));
  checked(of_reference);
  EXPECT_EQ(of_reference->resultdef, reference);
  delete of_reference;

  tnode* of_integer = tloadvmtaddrnode_impl->create(ctor_node_create{}, var(longint_def, 3));
  checked(of_integer);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_pointer_to_object_expected});
  delete of_integer;
}

// Without checks the class table of an instance is its first word; with
// range checks it is read into temps and checked by the runtime.
TEST_F(NmemAccessTest, ObjectCheck) {
  tobjectdef* klass = a_class();
  tnode* instance = var(klass);
  // The operand must already be type-checked. The result takes it over, so only the result is
  // deleted.
  tnode* plain = insert_object_check(checked(instance));
  EXPECT_EQ(plain->nodetype, typeconvn);
  delete plain;

  // The longer form depends on cs_check_object; the range-check switch is not touched here.
  set_switch(cs_check_object, true);
  tnode* second = var(klass, 2);
  tnode* checked_table = insert_object_check(checked(second));
  set_switch(cs_check_object, false);
  ASSERT_EQ(checked_table->nodetype, blockn);
  std::string routine_name;
  for (tnode* s = static_cast<tblocknode*>(checked_table)->left; s != nullptr;
       s = static_cast<tstatementnode*>(s)->right) {
    tnode* content = static_cast<tstatementnode*>(s)->left;
    if (content->nodetype == calln) routine_name = static_cast<tcallnode*>(content)->routine_name();
  }
  // Both temps are deleted before the final temp reference, which stands last as the value of the
  // block. There is a single call, so the name found by the loop is that of the runtime check.
  EXPECT_EQ(statement_kinds(checked_table), (std::vector<tnodetype>{tempcreaten, ifn, tempcreaten, calln, tempdeleten,
                                           tempdeleten, temprefn}));
  EXPECT_EQ(routine_name, "zek_check_object_ext");
  delete checked_table;

  tnode* integer = var(longint_def, 3);
  checked(integer);
  // The error is raised before the operand is taken over, so the integer node still belongs to the
  // test and is deleted here.
  expect_internal_error(ie_object_check_not_object, [&] { insert_object_check(integer); });
  delete integer;
}

// A parent-frame load names the routine whose frame is wanted. Creating the node already checks it
// against the routine being compiled: with outer current, outer is accepted, nested is refused
// because it does not enclose outer, and null is refused with an error of its own.
TEST_F(NmemAccessTest, ParentFrameLoads) {
  tprocdef* outer = new tprocdef(2, false);
  scope->add_def(outer);
  tprocdef* nested = new tprocdef(3, false);
  scope->add_def(nested);
  routine.procdef = outer;
  // The routine being compiled itself is accepted.
  tnode* own = tloadparentfpnode_impl->create(ctor_node_create{}, outer, lpf_forload);
  checked(own);
  EXPECT_EQ(own->resultdef, parentfp_void_pointer);
  expect_internal_error(ie_parentfp_not_enclosing, [&] {
    tloadparentfpnode_impl->create(ctor_node_create{}, nested, lpf_forload);
  });
  expect_internal_error(ie_parentfp_without_routine, [&] {
    tloadparentfpnode_impl->create(ctor_node_create{}, nullptr, lpf_forload);
  });
  // Equal only with the same routine and kind.
  tnode* same = tloadparentfpnode_impl->create(ctor_node_create{}, outer, lpf_forload);
  tnode* other_kind = tloadparentfpnode_impl->create(ctor_node_create{}, outer, lpf_forpara);
  // own has been type-checked and same has not, so equality does not depend on that.
  EXPECT_TRUE(nodes_equal(own, same));
  EXPECT_FALSE(nodes_equal(own, other_kind));
  delete same;
  delete other_kind;
  delete own;
  // Cleared so that the current routine does not go on pointing to a definition made for this
  // test.
  routine.procdef = nullptr;
}

// ---------------------------------------------------------------------------
// Stream form, copy and dump

TEST_F(NmemAccessTest, RoundTripsKeepOwnFields) {
  trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", new trecordsymtable("r", 0, 1)));
  tfieldvarsym* field = record->append_field("a", longint_def);
  auto* record_var = new tlocalvarsym(ctor_sym_create{}, "rv", vs_value, record, tvaroptions{});
  scope->add_symbol(record_var, false);
  tnode* subscript = tsubscriptnode_impl->create(
      ctor_node_create{}, field, tloadnode_impl->create(ctor_node_create{}, record_var, scope));
  std::unique_ptr<tnode> back = round_trip(subscript);
  EXPECT_TRUE(nodes_equal(back.get(), subscript));
  // The same symbol object comes back: the stream refers to the field and does not duplicate it.
  EXPECT_EQ(static_cast<tsubscriptnode*>(back.get())->field, field);
  EXPECT_NE(dump(subscript).find("field = a"), std::string::npos);
  std::unique_ptr<tnode> copy(subscript->copy_tree());
  EXPECT_TRUE(nodes_equal(copy.get(), subscript));
  delete subscript;

  tnode* vec = index(var(array_of(1, 3, ord(s8bit, 1, 3), longint_def)), constant(2, longint_def));
  static_cast<tvecnode*>(vec)->vecnodeflags.include(vnf_callunique);
  back = round_trip(vec);
  EXPECT_TRUE(static_cast<tvecnode*>(back.get())->vecnodeflags.contains(vnf_callunique));
  copy.reset(vec->copy_tree());
  EXPECT_TRUE(static_cast<tvecnode*>(copy.get())->vecnodeflags.contains(vnf_callunique));
  delete vec;

  tobjectdef* klass = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TK", nullptr, false));
  auto* vmt = static_cast<tloadvmtaddrnode*>(
      tloadvmtaddrnode_impl->create(ctor_node_create{}, var(klass, 4)));
  vmt->for_call = true;
  // A copy keeps for_call although the stream form drops it, so code that needs the mark after
  // reading a tree back has to set it again.
  copy.reset(vmt->copy_tree());
  EXPECT_TRUE(static_cast<tloadvmtaddrnode*>(copy.get())->for_call);
  back = round_trip(vmt);
  // for_call is not stored.
  EXPECT_FALSE(static_cast<tloadvmtaddrnode*>(back.get())->for_call);
  delete vmt;

  tprocdef* outer = new tprocdef(2, false);
  scope->add_def(outer);
  // Must be set before the load is created, as creation compares the wanted routine with this one.
  routine.procdef = outer;
  tnode* frame = tloadparentfpnode_impl->create(ctor_node_create{}, outer, lpf_forpara);
  back = round_trip(frame);
  EXPECT_TRUE(nodes_equal(back.get(), frame));
  EXPECT_EQ(static_cast<tloadparentfpnode*>(back.get())->kind, lpf_forpara);
  delete frame;
  routine.procdef = nullptr;
}

}  // namespace
