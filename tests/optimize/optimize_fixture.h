#ifndef ZEK_TESTS_OPTIMIZE_OPTIMIZE_FIXTURE_H
#define ZEK_TESTS_OPTIMIZE_OPTIMIZE_FIXTURE_H

// The fixture of the optimiser tests: the node-kind fixture (types, node
// classes, a routine being compiled) with builders for statement lists,
// loops, branches and loads of one variable.

#include <initializer_list>
#include <string>

#include "../nodes/node_kinds_fixture.h"
#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nset.h"
#include "optimize/optutils.h"

namespace {

class OptimizeTest : public NodeKindsTest {
protected:
  // A block of the statements in order.
  static tnode* block(std::initializer_list<tnode*> statements) {
    tnode* list = nullptr;
    for (auto it = std::rbegin(statements); it != std::rend(statements); ++it)
      list = tstatementnode_impl->create(ctor_node_create{}, *it, list);
    return tblocknode_impl->create(ctor_node_create{}, list);
  }
  static tnode* while_loop(tnode* condition, tnode* body) {
    return twhilerepeatnode_impl->create(ctor_node_create{}, condition, body, true, false);
  }
  static tnode* if_node(tnode* condition, tnode* then_branch, tnode* else_branch) {
    return tifnode_impl->create(ctor_node_create{}, condition, then_branch, else_branch);
  }
  // A statement told apart by its number.
  tnode* statement(int32_t id) { return call_of(void_def, id); }
  tnode* condition() { return call_of(boolean_def, 99); }

  // A new local variable and loads of it.
  tsym* local(const std::string& name) {
    auto* sym = new tlocalvarsym(ctor_sym_create{}, name, vs_value, longint_def, tvaroptions{});
    scope->add_symbol(sym, false);
    return sym;
  }
  static tnode* load(tsym* sym) { return tloadnode_impl->create(ctor_node_create{}, sym, nullptr); }
  tnode* assign(tsym* target, tnode* value) {
    tnode* node = tassignmentnode_impl->create(ctor_node_create{}, load(target), value);
    return checked(node);
  }

  static Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }
  static int32_t weight_of(const tnode* node) {
    return node->execution_weight != 0 ? node->execution_weight : -1;
  }
};

}  // namespace

#endif
