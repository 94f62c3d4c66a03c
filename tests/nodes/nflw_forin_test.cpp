#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ord.h"

namespace {

class NflwForInTest : public NodeKindsTest {
protected:
  tarraydef* array_of(tdef* element, int32_t low, int32_t high) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, longint_def));
    def->assign_element_type(element);
    return def;
  }
  // The statements of a block, without the empty ones.
  static std::vector<tnode*> statements(tnode* block) {
    std::vector<tnode*> result;
    for (tnode* s = static_cast<tunarynode*>(block)->left; s != nullptr;
         s = static_cast<tbinarynode*>(s)->right)
      if (static_cast<tunarynode*>(s)->left->nodetype != nothingn)
        result.push_back(static_cast<tunarynode*>(s)->left);
    return result;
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
  // The flat view is copied into a temp, which the loop indexes.
  tnode* viewed = nullptr;
  for (tnode* s : statements(tree.get()))
    if (s->nodetype == assignn) viewed = static_cast<tbinarynode*>(s)->right;
  ASSERT_NE(viewed, nullptr);
  ASSERT_EQ(viewed->nodetype, typeconvn);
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

}  // namespace
