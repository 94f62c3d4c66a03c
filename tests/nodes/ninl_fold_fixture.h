#ifndef ZEK_TESTS_NODES_NINL_FOLD_FIXTURE_H
#define ZEK_TESTS_NODES_NINL_FOLD_FIXTURE_H

// The fixture of the tests of built-in folding on bits, Min and Max and
// floating-point values: calls built as the built-in type check leaves
// them (arguments type-checked, resultdef set), folded as a pass does, and
// readers of the constants that come out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "node_kinds_fixture.h"

namespace {

class NinlFoldFixture : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    active_settings.local_switch_set.exclude(cs_ieee_errors);
    active_settings.optimizer_switch_set.exclude(cs_opt_level4);
    error_already_shown = false;
  }

  static tnode* typed(tnode* node) {
    run_type_check(node);
    return node;
  }
  tnode* int_constant(int64_t value, tdef* def) { return typed(constant(value, def)); }
  tnode* qword_constant(uint64_t value) {
    return typed(tordconstnode_impl->create(ctor_node_create{}, constexpr_from_qword(value),
                                            qword_def, false));
  }
  tnode* real(double value, tdef* def = nullptr) {
    return typed(
        trealconstnode_impl->create(ctor_node_create{}, value, def != nullptr ? def : s64real_def));
  }
  tnode* typed_var(tdef* def, int32_t id = 1) { return typed(var(def, id)); }

  // One argument stands in left itself unless as_chain; several form a
  // parameter chain, the last first.
  static tinlinenode* call(int32_t number, std::vector<tnode*> arguments, tdef* result,
                           bool as_chain = false) {
    tnode* left = nullptr;
    if (arguments.size() == 1 && !as_chain) {
      left = arguments[0];
    } else {
      for (tnode* argument : arguments)
        left = tcallparanode_impl->create(ctor_node_create{}, argument, left);
    }
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, false, left));
    node->resultdef = result;
    return node;
  }

  // The call folded; a replacement frees the call and is type-checked as
  // the pass driver does; nil (the call kept) frees the call.
  std::unique_ptr<tnode> fold(tinlinenode* node, bool for_inline = false) {
    std::unique_ptr<tinlinenode> owner(node);
    shown_messages.clear();
    tnode* result = node->try_simplify(for_inline);
    if (result != nullptr && result->resultdef == nullptr) run_type_check(result);
    return std::unique_ptr<tnode>(result);
  }

  static const tordconstnode* as_ordinal(const tnode* node) {
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(node != nullptr ? node->nodetype : errorn, ordconstn);
    return node != nullptr && node->nodetype == ordconstn
               ? static_cast<const tordconstnode*>(node)
               : nullptr;
  }
  static const trealconstnode* as_real(const tnode* node) {
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(node != nullptr ? node->nodetype : errorn, realconstn);
    return node != nullptr && node->nodetype == realconstn
               ? static_cast<const trealconstnode*>(node)
               : nullptr;
  }
  static uint64_t bits_of(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  // The NaN the folding makes.
  static constexpr uint64_t folded_nan_bits = 0xFFFC000000000000u;
};

}  // namespace

#endif
