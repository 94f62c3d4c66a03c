#include "nodes/nopt.h"

#include <gtest/gtest.h>

#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"

namespace {

class NoptTest : public NodeKindsTest {
protected:
  tdef* ansi_type() {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 1252, true));
  }
  // Also the predefined ShortString, the type of a short-string addition.
  tdef* short_type() {
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, true));
    return shortstring_def;
  }
  static tnode* add(tnode* a, tnode* b) {
    return taddnode_impl->create(ctor_node_create{}, addn, a, b);
  }
  static tnode* assign(tnode* target, tnode* value) {
    return tassignmentnode_impl->create(ctor_node_create{}, target, value);
  }
  static tnode* lowered(tnode* tree) {
    run_type_check(tree);
    run_first_pass(tree);
    return tree;
  }
  // The array constructor passed to an open array parameter, under the
  // conversion to the parameter's type.
  static tnode* constructor_of(tnode* argument) {
    while (argument->nodetype == typeconvn) argument = static_cast<tunarynode*>(argument)->left;
    EXPECT_EQ(argument->nodetype, arrayconstructorn);
    return argument;
  }
  // The elements of an array constructor, in order.
  static std::vector<tnode*> elements(tnode* constructor) {
    std::vector<tnode*> result;
    for (tnode* e = constructor; e != nullptr; e = static_cast<tbinarynode*>(e)->right)
      result.push_back(static_cast<tbinarynode*>(e)->left);
    return result;
  }
  static tsym* symbol_of(tnode* node) {
    while (node->nodetype == typeconvn || node->nodetype == addrn)
      node = static_cast<tunarynode*>(node)->left;
    return node->nodetype == loadn ? static_cast<tloadnode*>(node)->symbol : nullptr;
  }
  static tsym* symbol_of_load(tnode* node) { return static_cast<tloadnode*>(node)->symbol; }
};

// s := a + b + c on ansi strings is one call writing into s, with the
// string type's code page; the operands keep their order.
TEST_F(NoptTest, AnsiStringChainIsOneCallIntoTheTarget) {
  tdef* ansi = ansi_type();
  tnode* s = var(ansi, 1);
  tnode* a = var(ansi, 2);
  tnode* b = var(ansi, 3);
  tnode* c = var(ansi, 4);
  tsym* target = symbol_of_load(s);
  std::vector<tsym*> order = {symbol_of_load(a), symbol_of_load(b), symbol_of_load(c)};
  tnode* tree = lowered(assign(s, add(add(a, b), c)));
  ASSERT_EQ(tree->nodetype, calln);
  auto* call = static_cast<tcallnode*>(tree);
  EXPECT_EQ(call->routine_name(), "zek_ansistr_concat_multi");
  // The operands go as an open array, followed by its hidden high value.
  ASSERT_EQ(call->parameter_count(), 4);
  EXPECT_EQ(symbol_of(call->parameter_value(0)), target);
  tnode* constructor = constructor_of(call->parameter_value(1));
  ASSERT_EQ(constructor->nodetype, arrayconstructorn);
  EXPECT_TRUE(static_cast<tarrayconstructornode*>(constructor)
                  ->arrayconstructornodeflags.contains(acnf_allow_array_constructor));
  std::vector<tnode*> parts = elements(constructor);
  ASSERT_EQ(parts.size(), 3u);
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(symbol_of(parts[i]), order[i]) << i;
  EXPECT_TRUE(is_ordinal_constant_with_value(call->parameter_value(2), constexpr_from_int64(2)));
  EXPECT_TRUE(is_ordinal_constant_with_value(call->parameter_value(3), constexpr_from_int64(1252)));
  EXPECT_EQ(call->parameter_value(3)->resultdef, word_def);
  delete tree;
}

// a + b alone stays an addition; a chain of four keeps the source order.
TEST_F(NoptTest, OnlyChainsOfTwoAdditionsAreRewritten) {
  tdef* ansi = ansi_type();
  tnode* pair = add(var(ansi, 1), var(ansi, 2));
  checked(pair);
  EXPECT_FALSE(is_string_concat_chain(pair));
  delete pair;

  std::vector<tnode*> loads;
  for (int32_t i = 0; i < 4; ++i) loads.push_back(var(ansi, 10 + i));
  std::vector<tsym*> order;
  for (tnode* l : loads) order.push_back(symbol_of_load(l));
  tnode* chain = add(add(add(loads[0], loads[1]), loads[2]), loads[3]);
  tnode* tree = lowered(assign(var(ansi, 20), chain));
  ASSERT_EQ(tree->nodetype, calln);
  std::vector<tnode*> parts =
      elements(constructor_of(static_cast<tcallnode*>(tree)->parameter_value(1)));
  ASSERT_EQ(parts.size(), 4u);
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(symbol_of(parts[i]), order[i]) << i;
  delete tree;
}

// Short strings pass their addresses; a chain whose target has another
// type, or that is no assignment's value, goes through a temp.
TEST_F(NoptTest, ShortStringsAndTempBlocks) {
  tdef* shortstr = short_type();
  {
    SCOPED_TRACE("short strings into a short string");
    tnode* tree = lowered(
        assign(var(shortstr, 1), add(add(var(shortstr, 2), var(shortstr, 3)), var(shortstr, 4))));
    ASSERT_EQ(tree->nodetype, calln);
    auto* call = static_cast<tcallnode*>(tree);
    EXPECT_EQ(call->routine_name(), "zek_shortstr_concat_multi");
    // The destination, the open string's hidden length, the sources.
    ASSERT_EQ(call->parameter_count(), 3);
    for (tnode* e : elements(constructor_of(call->parameter_value(2)))) {
      EXPECT_EQ(e->nodetype, addrn);
      EXPECT_TRUE(e->flags.contains(nf_internal));
    }
    delete tree;
  }
  tdef* ansi = ansi_type();
  {
    SCOPED_TRACE("target of another type");
    tnode* tree =
        lowered(assign(var(shortstr, 5), add(add(var(ansi, 6), var(ansi, 7)), var(ansi, 8))));
    // The chain fills a temp; the assignment converts that afterwards.
    EXPECT_TRUE(tree_contains_node_kind(tree, {tempcreaten}));
    ASSERT_EQ(tree->nodetype, calln);
    EXPECT_NE(static_cast<tcallnode*>(tree)->routine_name(), "zek_ansistr_concat_multi");
    delete tree;
  }
  {
    SCOPED_TRACE("chain as a parameter");
    tnode* chain = add(add(var(ansi, 9), var(ansi, 10)), var(ansi, 11));
    checked(chain);
    tnode* tree = chain;
    run_first_pass(tree);
    ASSERT_EQ(tree->nodetype, blockn);
    std::vector<tnode*> kinds;
    tnode* s = static_cast<tunarynode*>(tree)->left;
    std::vector<tnodetype> seen;
    for (; s != nullptr; s = static_cast<tbinarynode*>(s)->right)
      if (static_cast<tunarynode*>(s)->left->nodetype != nothingn)
        seen.push_back(static_cast<tunarynode*>(s)->left->nodetype);
    EXPECT_EQ(seen, (std::vector<tnodetype>{tempcreaten, calln, tempdeleten, temprefn}));
    delete tree;
  }
}

// Dynamic-array chains are rewritten only with array operators; a call is
// stored in a temp first, a variable is passed directly.
TEST_F(NoptTest, DynamicArrayChainsNeedArrayOperators) {
  tsavedglobal<tsettings> saved{active_settings};
  tarraydef* dynamic = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
  dynamic->array_options.include(ado_IsDynamicArray);
  dynamic->assign_element_type(longint_def);
  auto chain = [&] { return add(add(call_of(dynamic), var(dynamic, 2)), var(dynamic, 3)); };

  active_settings.mode_switch_set.exclude(m_array_operators);
  tnode* plain = lowered(assign(var(dynamic, 1), chain()));
  EXPECT_FALSE(tree_contains_node_kind(plain, {arrayconstructorn}));
  delete plain;

  active_settings.mode_switch_set.include(m_array_operators);
  tnode* target = var(dynamic, 1);
  tsym* target_sym = symbol_of_load(target);
  tnode* tree = lowered(assign(target, chain()));
  ASSERT_EQ(tree->nodetype, blockn);
  std::vector<tnodetype> seen;
  tcallnode* call = nullptr;
  for (tnode* s = static_cast<tunarynode*>(tree)->left; s != nullptr;
       s = static_cast<tbinarynode*>(s)->right) {
    tnode* statement = static_cast<tunarynode*>(s)->left;
    if (statement->nodetype == nothingn) continue;
    seen.push_back(statement->nodetype);
    if (statement->nodetype == calln) call = static_cast<tcallnode*>(statement);
  }
  std::string names;
  for (tnodetype kind : seen) names += std::string(node_type_names[kind]) + " ";
  // The call's value is stored in a temp (the managed assignment is itself
  // lowered to a runtime call), then the chain is joined into the target.
  EXPECT_EQ(names, "tempcreaten calln tempdeleten calln ");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->routine_name(), "zek_dynarray_concat_multi");
  // The operands go as an open array, followed by its hidden high value.
  ASSERT_EQ(call->parameter_count(), 4);
  EXPECT_EQ(symbol_of(call->parameter_value(0)), target_sym);
  EXPECT_EQ(call->parameter_value(1)->nodetype, addrn);
  std::vector<tnode*> parts = elements(constructor_of(call->parameter_value(2)));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(is_ordinal_constant_with_value(call->parameter_value(3), constexpr_from_int64(2)));
  EXPECT_EQ(static_cast<tunarynode*>(parts[0])->left->nodetype, temprefn);
  EXPECT_EQ(static_cast<tunarynode*>(parts[1])->left->nodetype, loadn);
  delete tree;
}

}  // namespace
