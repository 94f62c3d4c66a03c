#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nbas_temp.h"
#include "nodes/nmem.h"
#include "nodes/ncon.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

class NflwForInTest : public NodeKindsTest {
protected:
  tarraydef* array_of(tdef* element, int32_t low, int32_t high) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, longint_def));
    def->assign_element_type(element);
    return def;
  }
  static tfornode* loop_in(tnode* block) {
    for (tnode* s : statements(block))
      if (s->nodetype == forn) return static_cast<tfornode*>(s);
    return nullptr;
  }
  // The value the loop variable gets in the loop body.
  static tnode* element_of(tfornode* loop) {
    tnode* first = statements(loop->loop_field2)[0];
    return static_cast<tbinarynode*>(first)->right;
  }
  // A type-checked load of a new variable.
  tnode* checked_var(tdef* def, int32_t id = 1) {
    tnode* load = var(def, id);
    return checked(load);
  }
  tnode* statement_at(int32_t line) {
    tnode* s = call_of(void_def, 7);
    s->fileposinfo.line = line;
    return s;
  }
};

// for x in [] do s: s is unreachable and nothing runs.
TEST_F(NflwForInTest, EmptyConstructorWarnsAndProducesNothing) {
  tarraydef* empty = array_of(void_def, 0, -1);
  empty->array_options.include(ado_IsConstructor);
  std::unique_ptr<tnode> collection(checked_var(empty));
  std::unique_ptr<tnode> tree(
      build_for_in_statement(checked_var(longint_def), statement_at(14), collection.get()));
  EXPECT_EQ(tree->nodetype, nothingn);
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{msg_cg_unreachable_code});
  EXPECT_EQ(shown_messages[0].position.line, 14);
}

// The values of an enumeration type run from Low to High, unless the
// enumeration has gaps.
TEST_F(NflwForInTest, EnumerationTypesAndGaps) {
  tenumdef* plain = keep(cenumdef->create(ctor_def_create{}));
  std::unique_ptr<tnode> type_node(ttypenode_impl->create(ctor_node_create{}, plain));
  std::unique_ptr<tnode> loop(
      build_for_in_statement(checked_var(plain), statement_at(3), type_node.get()));
  ASSERT_EQ(loop->nodetype, forn);
  auto* counted = static_cast<tfornode*>(loop.get());
  EXPECT_TRUE(is_inline_node_of(counted->right, in_low_x));
  EXPECT_TRUE(is_inline_node_of(counted->loop_field1, in_high_x));
  EXPECT_TRUE(message_numbers().empty());

  tenumdef* gaps = keep(cenumdef->create(ctor_def_create{}));
  gaps->has_value_gaps = true;
  std::unique_ptr<tnode> gap_node(ttypenode_impl->create(ctor_node_create{}, gaps));
  std::unique_ptr<tnode> refused(
      build_for_in_statement(checked_var(gaps), statement_at(4), gap_node.get()));
  EXPECT_EQ(refused->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_for_in_loop_cannot_be_used});
}

// Strings run over a temp copy: an ansi string from Low to High, a short
// string from 1 to its length.
TEST_F(NflwForInTest, StringsRunOverATempCopy) {
  struct tcase {
    const char* name;
    tdef* type;
    bool from_one;
  };
  const tcase cases[] = {
      {"ansi string", keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 65001, true)),
       false},
      {"short string", keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, true)),
       true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tnode> text(checked_var(c.type, 2));
    std::unique_ptr<tnode> tree(
        build_for_in_statement(checked_var(ansichar_def), statement_at(5), text.get()));
    ASSERT_EQ(tree->nodetype, blockn);
    std::vector<tnode*> parts = statements(tree.get());
    ASSERT_GE(parts.size(), 4u);
    EXPECT_EQ(parts[0]->nodetype, tempcreaten);
    EXPECT_EQ(parts[1]->nodetype, assignn);
    tfornode* loop = loop_in(tree.get());
    ASSERT_NE(loop, nullptr);
    if (c.from_one) {
      ASSERT_EQ(loop->right->nodetype, ordconstn);
      EXPECT_EQ(static_cast<tordconstnode*>(loop->right)->value.value, 1);
      EXPECT_TRUE(is_inline_node_of(loop->loop_field1, in_length_x));
    } else {
      EXPECT_TRUE(is_inline_node_of(loop->right, in_low_x));
      EXPECT_TRUE(is_inline_node_of(loop->loop_field1, in_high_x));
    }
    EXPECT_EQ(element_of(loop)->nodetype, vecn);
    EXPECT_EQ(parts.back()->nodetype, tempdeleten);
    // The tree goes through the passes like any statement.
    tnode* slot = tree.release();
    run_type_check(slot);
    run_first_pass(slot);
    EXPECT_TRUE(message_numbers().empty());
    delete slot;
  }
}

// An array of arrays of the loop variable's type is viewed as one flat
// array [0 .. n*m-1]; a one-dimensional array is indexed directly.
TEST_F(NflwForInTest, ArraysOfArraysAreIteratedFlat) {
  tarraydef* row = array_of(byte_def, 1, 3);
  tarraydef* matrix = array_of(row, 1, 2);
  std::unique_ptr<tnode> collection(checked_var(matrix, 2));
  std::unique_ptr<tnode> tree(
      build_for_in_statement(checked_var(byte_def), statement_at(6), collection.get()));
  tfornode* loop = loop_in(tree.get());
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(element_of(loop)->nodetype, vecn);
  // The loop indexes the variable viewed as the flat array; the view is as
  // cheap as the variable, so it is not copied into a temp.
  tnode* viewed = static_cast<tbinarynode*>(element_of(loop))->left;
  ASSERT_NE(viewed, nullptr);
  ASSERT_EQ(viewed->nodetype, typeconvn);
  EXPECT_EQ(static_cast<tunarynode*>(viewed)->left->nodetype, loadn);
  auto* flat = static_cast<tarraydef*>(viewed->resultdef);
  EXPECT_EQ(flat->low_range, 0);
  EXPECT_EQ(flat->high_range, 5);
  EXPECT_EQ(flat->element_def, byte_def);
  tnode* slot = tree.release();
  run_type_check(slot);
  run_first_pass(slot);
  EXPECT_TRUE(message_numbers().empty());
  delete slot;

  std::unique_ptr<tnode> plain_collection(checked_var(row, 3));
  std::unique_ptr<tnode> plain(
      build_for_in_statement(checked_var(byte_def), statement_at(7), plain_collection.get()));
  tfornode* plain_loop = loop_in(plain.get());
  ASSERT_NE(plain_loop, nullptr);
  EXPECT_EQ(static_cast<tbinarynode*>(element_of(plain_loop))->left->nodetype, loadn);
  EXPECT_TRUE(is_inline_node_of(plain_loop->right, in_low_x));
}

// A flattened collection with side effects is evaluated once: into the
// temp, not also as a statement of its own.
TEST_F(NflwForInTest, AFlattenedCallIsEvaluatedOnce) {
  tarraydef* matrix = array_of(array_of(byte_def, 0, 1), 0, 1);
  tnode* call = call_of(matrix);
  std::unique_ptr<tnode> collection(checked(call));
  tnode* tree = build_for_in_statement(checked_var(byte_def), statement_at(9), collection.get());
  int32_t calls = 0;
  walk_nodes(
      tree,
      [](tnode*& slot, void* count) {
        if (slot->nodetype == calln) ++*static_cast<int32_t*>(count);
        return fen_false;
      },
      &calls);
  // The copy assigned to the temp, and the body's statement.
  EXPECT_EQ(calls, 2);
  delete tree;
}

// A collection without an enumerator is error 5067 naming its type.
TEST_F(NflwForInTest, NoEnumeratorIs5067) {
  std::unique_ptr<tnode> collection(checked_var(longint_def, 2));
  std::unique_ptr<tnode> tree(
      build_for_in_statement(checked_var(longint_def), statement_at(8), collection.get()));
  EXPECT_EQ(tree->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_sym_cannot_find_an_enumerator_for_the});
}


// for v in s do body, s a set: every value of the element range is tested
// for membership in a copy of the set, in ascending order.
TEST_F(NflwForInTest, SetsRunOverTheElementRangeTestingMembership) {
  tsetdef* set_type = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  std::unique_ptr<tnode> collection(checked_var(set_type, 2));
  tnode* body = statement_at(9);
  std::unique_ptr<tnode> tree(
      build_for_in_statement(checked_var(byte_def), body, collection.get()));
  std::vector<tnodetype> kinds;
  for (tnode* s : statements(tree.get())) kinds.push_back(s->nodetype);
  EXPECT_EQ(kinds, (std::vector<tnodetype>{tempcreaten, assignn, tempcreaten, forn, tempdeleten,
                                           tempdeleten}));
  EXPECT_EQ(static_cast<ttempcreatenode*>(statements(tree.get())[0])->tempinfo->temptypedef,
            set_type);
  tfornode* loop = loop_in(tree.get());
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->left->nodetype, temprefn);
  ASSERT_EQ(loop->right->nodetype, inlinen);
  EXPECT_EQ(static_cast<tinlinenode*>(loop->right)->inlinenumber, in_low_x);
  ASSERT_EQ(loop->loop_field1->nodetype, inlinen);
  EXPECT_EQ(static_cast<tinlinenode*>(loop->loop_field1)->inlinenumber, in_high_x);
  ASSERT_EQ(loop->loop_field2->nodetype, ifn);
  auto* test = static_cast<tbinarynode*>(loop->loop_field2);
  ASSERT_EQ(test->left->nodetype, inn);
  EXPECT_EQ(static_cast<tbinarynode*>(test->left)->left->nodetype, temprefn);
  EXPECT_EQ(static_cast<tbinarynode*>(test->left)->right->nodetype, temprefn);
  std::vector<tnode*> body_statements = statements(test->right);
  ASSERT_EQ(body_statements.size(), 2u);
  EXPECT_EQ(body_statements[0]->nodetype, assignn);
  EXPECT_EQ(body_statements[1], body);

  // The empty-set type runs nothing.
  tsetdef* empty = keep(csetdef->create(ctor_def_create{}, nullptr, 0, 0, false));
  std::unique_ptr<tnode> none(checked_var(empty, 3));
  std::unique_ptr<tnode> nothing(
      build_for_in_statement(checked_var(byte_def), statement_at(10), none.get()));
  EXPECT_EQ(nothing->nodetype, nothingn);
}

// for v in [5, 1, 3] do body: the constructor becomes its set, so the body
// runs once per value, ascending; the emptied constructor stays with the
// caller.  A constructor that cannot be a set is iterated as an array.
TEST_F(NflwForInTest, OrdinalConstructorsRunOverTheirSet) {
  auto make_constructor = [&](std::vector<tnode*> elements) {
    tnode* chain = nullptr;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
      chain = tarrayconstructornode_impl->create(ctor_node_create{}, *it, chain);
    static_cast<tarrayconstructornode*>(chain)->arrayconstructornodeflags.include(
        acnf_allow_array_constructor);
    return chain;
  };
  tnode* list = make_constructor({constant(5, longint_def), constant(1, longint_def),
                                  constant(3, longint_def)});
  std::unique_ptr<tnode> collection(checked(list));
  ASSERT_EQ(collection->nodetype, arrayconstructorn);
  std::unique_ptr<tnode> tree(
      build_for_in_statement(checked_var(longint_def), statement_at(11), collection.get()));
  EXPECT_TRUE(message_numbers().empty());
  std::vector<tnode*> parts = statements(tree.get());
  ASSERT_GE(parts.size(), 2u);
  ASSERT_EQ(parts[1]->nodetype, assignn);
  tnode* copied = static_cast<tbinarynode*>(parts[1])->right;
  ASSERT_EQ(copied->nodetype, setconstn);
  const auto& bits = *static_cast<tsetconstnode*>(copied)->value;
  EXPECT_EQ(bits[0], (1u << 1) | (1u << 3) | (1u << 5));
  ASSERT_NE(loop_in(tree.get()), nullptr);
  EXPECT_EQ(loop_in(tree.get())->loop_field2->nodetype, ifn);
  for (tnode* n = collection.get(); n != nullptr; n = static_cast<tbinarynode*>(n)->right)
    EXPECT_EQ(static_cast<tbinarynode*>(n)->left, nullptr);

  // A WideChar variable cannot be a set element (without Unicode strings by
  // default): the constructor is iterated as an array.
  tdef* widechar = keep(corddef->create(ctor_def_create{}, uwidechar, constexpr_from_int64(0),
                                        constexpr_from_int64(65535), false));
  active_settings.mode_switch_set.exclude(m_default_unicodestring);
  tnode* chars = make_constructor({var(widechar, 4)});
  std::unique_ptr<tnode> char_collection(checked(chars));
  ASSERT_EQ(char_collection->nodetype, arrayconstructorn);
  std::unique_ptr<tnode> array_loop(
      build_for_in_statement(checked_var(widechar), statement_at(12), char_collection.get()));
  tfornode* loop = loop_in(array_loop.get());
  ASSERT_NE(loop, nullptr);
  EXPECT_NE(loop->loop_field2->nodetype, ifn);
}

}  // namespace

// ---------------------------------------------------------------------------
// Objective-C fast enumeration

namespace {

class FastEnumerationTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    active_settings.mode_switch_set.include(m_objectivec1);
    active_settings.mode_switch_set.include(m_objectivec2);
    objc_id_def = pointer_to(void_def);
    protocol = keep(cobjectdef->create(ctor_def_create{}, odt_objcprotocol,
                                       "NSFastEnumerationProtocol", nullptr, false));
    protocol->member_table->add_symbol(
        new tprocsym(ctor_sym_create{}, "countByEnumeratingWithState_objects_count"), true);
    state = keep(crecorddef->create(ctor_def_create_compiler_record{}, "NSFastEnumerationState",
                                    1, 1));
    state->append_field("state", ulong_def);
    state->append_field("itemsPtr", pointer_to(objc_id_def));
    state->append_field("mutationsPtr", pointer_to(ulong_def));
    ns_fast_enumeration_protocol_def = protocol;
    ns_fast_enumeration_state_def = state;
    // The units whose routines the loop calls.
    for (const char* unit : {"SYSTEM", "OBJC"}) {
      auto* table = new tglobalsymtable(unit, 0);
      units.push_back(table);
      table->add_symbol(new tprocsym(ctor_sym_create{}, std::string(unit) == "SYSTEM"
                                                            ? "FILLCHAR"
                                                            : "OBJC_ENUMERATIONMUTATION"),
                        false);
      symtable_stack->push(table);
    }
  }
  void TearDown() override {
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      symtable_stack->pop(*it);
      (*it)->release();
    }
    NodeKindsTest::TearDown();
  }

  // The loop variable and the collection stay the test's when the build
  // stops with an internal error.
  void expect_loop_internal_error(int32_t code) {
    std::unique_ptr<tnode> collection(checked_var(protocol, 2));
    std::unique_ptr<tnode> variable(checked_var(objc_id_def));
    expect_internal_error(
        code, [&] { build_for_in_statement(variable.get(), nullptr, collection.get()); });
  }
  std::unique_ptr<tnode> loop_over(tnode* body) {
    std::unique_ptr<tnode> collection(checked_var(protocol, 2));
    return std::unique_ptr<tnode>(
        build_for_in_statement(checked_var(objc_id_def), body, collection.get()));
  }
  tnode* checked_var(tdef* def, int32_t id = 1) {
    tnode* load = var(def, id);
    return checked(load);
  }
  static const twhilerepeatnode* as_loop(const tnode* node) {
    EXPECT_EQ(node->nodetype, whilerepeatn);
    return static_cast<const twhilerepeatnode*>(node);
  }

  tobjectdef* protocol = nullptr;
  trecorddef* state = nullptr;
  std::vector<TSymtable*> units;
  tsavedglobal<tdef*> saved_id{objc_id_def};
  tsavedglobal<tdef*> saved_protocol{ns_fast_enumeration_protocol_def};
  tsavedglobal<tdef*> saved_state{ns_fast_enumeration_state_def};
  tsavedglobal<tmodeswitches> saved_mode{active_settings.mode_switch_set};
};

// The collection is asked for batches of up to 16 items until it has none;
// each batch is walked by index, checking for mutation before each item.
TEST_F(FastEnumerationTest, BatchesAreWalkedUntilTheCollectionHasNoMore) {
  std::unique_ptr<tnode> tree = loop_over(call_of(void_def, 7));
  ASSERT_EQ(tree->nodetype, blockn);
  std::vector<tnode*> parts = statements(tree.get());
  EXPECT_EQ(kinds(parts),
            "tempcreaten tempcreaten tempcreaten tempcreaten tempcreaten tempcreaten calln "
            "assignn whilerepeatn tempdeleten tempdeleten tempdeleten tempdeleten tempdeleten "
            "tempdeleten ");
  ASSERT_EQ(parts.size(), 15u);
  // state, items, collection, mutation, count, index.
  auto temp = [&](size_t i) { return static_cast<ttempcreatenode*>(parts[i]); };
  EXPECT_EQ(temp(0)->tempinfo->temptypedef, state);
  auto* items = static_cast<tarraydef*>(temp(1)->tempinfo->temptypedef);
  ASSERT_EQ(items->kind, arraydef);
  EXPECT_EQ(items->low_range, 1);
  EXPECT_EQ(items->high_range, 16);
  EXPECT_EQ(items->element_def, objc_id_def);
  EXPECT_EQ(temp(2)->tempinfo->temptypedef, protocol);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(temp(i)->tempinfo->temptypedef, ptr_uint_def);
  EXPECT_EQ(as_call(parts[6])->called_procsym->real_name, "FILLCHAR");
  // The temps go in the order state, mutation, count, index, items,
  // collection.
  const size_t released[] = {0, 3, 4, 5, 1, 2};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(static_cast<ttempdeletenode*>(parts[9 + i])->tempinfo, temp(released[i])->tempinfo)
        << i;

  // repeat ... until index < count
  const twhilerepeatnode* outer = as_loop(parts[8]);
  EXPECT_FALSE(outer->loopflags.contains(lnf_testatbegin));
  EXPECT_TRUE(outer->loopflags.contains(lnf_checknegate));
  EXPECT_EQ(left_of(outer)->nodetype, ltn);
  std::vector<tnode*> batch = statements(right_of(outer));
  EXPECT_EQ(kinds(batch), "assignn ifn assignn assignn whilerepeatn ");
  ASSERT_EQ(batch.size(), 5u);
  const tcallnode* enumerate = as_call(right_of(batch[0]));
  EXPECT_EQ(enumerate->called_procsym->real_name, "countByEnumeratingWithState_objects_count");
  // No batch left: v := nil and leave.
  EXPECT_EQ(left_of(batch[1])->nodetype, equaln);
  EXPECT_EQ(kinds(statements(right_of(batch[1]))), "assignn breakn ");
  EXPECT_EQ(right_of(batch[3])->nodetype, ordconstn);
  EXPECT_EQ(constant_value(right_of(batch[3])), -1);

  // repeat ... until false
  const twhilerepeatnode* inner = as_loop(batch[4]);
  EXPECT_FALSE(inner->loopflags.contains(lnf_testatbegin));
  EXPECT_EQ(constant_value(left_of(inner)), 0);
  std::vector<tnode*> item = statements(right_of(inner));
  EXPECT_EQ(kinds(item), "inlinen ifn ifn assignn calln ");
  ASSERT_EQ(item.size(), 5u);
  EXPECT_EQ(static_cast<tinlinenode*>(item[0])->inlinenumber, in_inc_x);
  EXPECT_FALSE(item[0]->localswitches.contains(cs_check_overflow));
  EXPECT_FALSE(item[0]->localswitches.contains(cs_check_range));
  EXPECT_EQ(as_call(right_of(item[2]))->called_procsym->real_name,
            "OBJC_ENUMERATIONMUTATION");
  // The item comes from the state's items pointer viewed as an array.
  const tnode* element = right_of(item[3]);
  ASSERT_EQ(element->nodetype, vecn);
  EXPECT_EQ(left_of(element)->nodetype, typeconvn);
}

TEST_F(FastEnumerationTest, ModeSwitchAndDamagedCocoaUnits) {
  // Without ObjectiveC2 the loop is refused.
  active_settings.mode_switch_set.exclude(m_objectivec2);
  EXPECT_EQ(loop_over(nullptr)->nodetype, errorn);
  EXPECT_EQ(message_numbers(),
            std::vector<int32_t>{msg_parser_for_in_objective_pascal_loops_require});
  active_settings.mode_switch_set.include(m_objectivec2);

  // A state whose items field is no pointer.
  trecorddef* broken = keep(crecorddef->create(ctor_def_create_compiler_record{},
                                               "NSFastEnumerationState", 1, 1));
  broken->append_field("itemsPtr", ulong_def);
  broken->append_field("mutationsPtr", pointer_to(ulong_def));
  ns_fast_enumeration_state_def = broken;
  expect_loop_internal_error(2010061904);
  ns_fast_enumeration_state_def = state;

  // A protocol without the enumerating method.
  ns_fast_enumeration_protocol_def = keep(cobjectdef->create(
      ctor_def_create{}, odt_objcprotocol, "NSFastEnumerationProtocol", nullptr, false));
  expect_loop_internal_error(2010061901);
}

}  // namespace
