/*
 * Turns a nested run of string or dynamic-array additions into one call of a "concat_multi"
 * runtime routine, instead of one concatenation per plus sign. The two chain tests say whether a
 * node qualifies, and the matching lowering function then builds the replacement tree. Both
 * lowerings flatten the chain, work on copies of its operands and pack them into an array
 * constructor. The result goes straight into the target of the enclosing assignment where
 * in_place_assignment permits it, and otherwise into a temp. The lowerings read node->resultdef,
 * so the chain must be type-checked beforehand.
 */
#include "nodes/nopt.h"

#include <memory>
#include <string>
#include <vector>

#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"

namespace {

// Both the node and its left must be additions, so a chain has at least three operands: (a + b) +
// c passes, a + b does not.
bool is_chain_of(const tnode* node, bool (*type_test)(const tdef*)) {
  if (node == nullptr || node->nodetype != addn || !type_test(node->resultdef)) return false;
  const tnode* inner = static_cast<const tbinarynode*>(node)->left;
  return inner != nullptr && inner->nodetype == addn;
}

bool is_string_type(const tdef* def) { return def != nullptr && def->kind == stringdef; }

// The operands of the chain in source order: the innermost left first.
std::vector<tnode*> chain_operands(tnode* node) {
  // For (a + b) + c the walk collects c, b, a and the return reverses it. Only left is followed,
  // so an addition in a right operand stays a single operand. The pointers still belong to the
  // tree.
  std::vector<tnode*> reversed;
  tnode* current = node;
  while (current->nodetype == addn) {
    auto* addition = static_cast<tbinarynode*>(current);
    reversed.push_back(addition->right);
    current = addition->left;
  }
  reversed.push_back(current);
  return {reversed.rbegin(), reversed.rend()};
}

// The prepared operands as an array constructor in source order.
tnode* array_constructor_of(const std::vector<tnode*>& operands) {
  tnode* rest = nullptr;
  // Built from the last operand backwards, because each element links to the rest of the list. The
  // list must not be empty: the head is dereferenced below.
  for (auto it = operands.rbegin(); it != operands.rend(); ++it)
    rest = tarrayconstructornode_impl->create(ctor_node_create{}, *it, rest);
  static_cast<tarrayconstructornode*>(rest)->arrayconstructornodeflags.include(
      acnf_allow_array_constructor);
  return rest;
}

// The assignment whose value is `node` and whose target can take the result
// directly, or nil.
tassignmentnode* in_place_assignment(const tnode* node, bool (*fits)(const tdef*, const tdef*)) {
  // Depends on the global current_assignment_node. The chain must be the whole right side, not
  // just a part of it.
  tassignmentnode* assignment = current_assignment_node;
  if (assignment == nullptr || assignment->right != node) return nullptr;
  if (!fits(assignment->left->resultdef, node->resultdef)) return nullptr;
  if (!check_var_argument(assignment->left, false)) return nullptr;
  return assignment;
}

}  // namespace

bool is_string_concat_chain(const tnode* node) { return is_chain_of(node, is_string_type); }

bool is_dynarray_concat_chain(const tnode* node) { return is_chain_of(node, def_is_dynamic_array); }

tnode* lower_string_concat_chain(tnode* node) {
  tdef* result_type = node->resultdef;
  const auto* string_type = static_cast<const tstringdef*>(result_type);
  const bool is_short = string_type->string_kind == st_shortstring;
  std::vector<tnode*> operands;
  for (tnode* operand : chain_operands(node)) {
    tnode* copy = operand->copy_tree();
    // A short string operand keeps its own type, whatever its maximum length; other operands are
    // converted to the result type.
    if (!(is_short && def_is_shortstring(copy->resultdef)))
      insert_implicit_conversion(copy, result_type);
    // For short strings the array holds the addresses of the operands rather than the strings.
    if (is_short) {
      copy = taddrnode_impl->create(ctor_node_create{}, copy);
      copy->flags.include(nf_internal);
    }
    operands.push_back(copy);
  }
  tnode* elements = array_constructor_of(operands);
  std::string name = std::string("zek_") + string_type->helper_name_part() + "_concat_multi";
  if (name.size() > 255) name.resize(255);
  // Only ansistring calls carry the result's code page, as one more parameter in front of the
  // list.
  auto with_code_page = [&](tnode* rest) {
    if (string_type->string_kind != st_ansistring) return rest;
    return parameter(tordconstnode_impl->create(ctor_node_create{},
                                                constexpr_from_int64(string_type->code_page),
                                                word_def, true),
                     rest);
  };

  // Short string types match each other even when their definitions differ; for other strings the
  // target must have the very same definition.
  auto fits = [](const tdef* target, const tdef* chain) {
    return target == chain || (def_is_shortstring(target) && def_is_shortstring(chain));
  };
  if (tassignmentnode* assignment = in_place_assignment(node, fits)) {
    tnode* call = tcallnode_impl->create(
        ctor_node_create_compiler_routine_call{}, name,
        with_code_page(parameter(elements, parameter(assignment->left->copy_tree(), nullptr))));
    // The call already stores into the target, so the flag tells the enclosing assignment that its
    // work is done.
    assignment->assignmentnodeflags.include(anf_assign_done_in_right);
    return call;
  }

  return temp_block(result_type, true, [&](tnode* destination) {
    tnode* arguments = with_code_page(parameter(elements, parameter(destination, nullptr)));
    return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name, arguments);
  });
}

namespace {

// A variable access: a load, possibly under field selections,
// dereferences and indexing.
bool is_plain_variable_access(const tnode* node) {
  // Descends through left to the base: r.items[i] goes vecn, subscriptn, loadn and gives true,
  // while a call as the base gives false.
  while (node != nullptr) {
    switch (node->nodetype) {
      case loadn:
        return true;
      case subscriptn:
      case derefn:
      case vecn:
        node = static_cast<const tunarynode*>(node)->left;
        break;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

tnode* lower_dynarray_concat_chain(tnode* node) {
  tdef* result_type = node->resultdef;
  // The block and the result temp's delete node (which owns the temp's
  // record) are held until returned: a missing helper ends the compile
  // half-way.
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  auto new_temp = [&]() {
    return ttempcreatenode_impl->create(ctor_node_create{}, result_type,
                                        static_cast<int32_t>(result_type->byte_size()),
                                        tt_persistent, true);
  };
  std::vector<tnode*> operands;
  for (tnode* operand : chain_operands(node)) {
    tnode* copy = operand->copy_tree();
    if (!is_plain_variable_access(copy)) {
      // Array constructors go into the temp without a conversion inserted here; other operands are
      // first converted to the result type.
      if (copy->resultdef == nullptr || copy->resultdef->kind != arraydef ||
          !def_is_array_constructor(copy->resultdef))
        insert_implicit_conversion(copy, result_type);
      auto* temp = new_temp();
      append_statement(last, temp);
      append_statement(last, tassignmentnode_impl->create(
                                 ctor_node_create{},
                                 ttemprefnode_impl->create(ctor_node_create{}, temp), copy));
      // This statement comes before the concat call that reads the temp, so it releases the temp
      // to normal instead of ending its life outright.
      append_statement(last,
                       ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
      copy = ttemprefnode_impl->create(ctor_node_create{}, temp);
    }
    operands.push_back(as_untyped_pointer(copy));
  }
  tnode* elements = array_constructor_of(operands);
  auto type_information = [&]() {
    return taddrnode_impl->create(
        ctor_node_create_internal{},
        trttinode_impl->create(ctor_node_create{}, result_type, initrtti, rdt_normal));
  };
  // Call this once per lowering: the elements tree is handed over to the call node and cannot
  // serve a second one. The two paths below each use it a single time.
  auto call_into = [&](tnode* destination) {
    return tcallnode_impl->create(
        ctor_node_create_compiler_routine_call{}, "zek_dynarray_concat_multi",
        parameter(elements, parameter(type_information(),
                                      parameter(as_untyped_pointer(destination), nullptr))));
  };
  auto fits = [](const tdef* target, const tdef* chain) { return target == chain; };
  if (tassignmentnode* assignment = in_place_assignment(node, fits)) {
    // The target is copied because the assignment keeps its own left. This block ends with the
    // call and has no closing value expression.
    append_statement(last, call_into(assignment->left->copy_tree()));
    assignment->assignmentnodeflags.include(anf_assign_done_in_right);
    return block.release();
  }
  auto* temp = new_temp();
  append_statement(last, temp);
  std::unique_ptr<tnode> temp_delete(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  append_statement(last, call_into(ttemprefnode_impl->create(ctor_node_create{}, temp)));
  append_statement(last, temp_delete.release());
  // The final statement refers to the temp, which makes the concatenated array the value of the
  // block.
  append_statement(last, ttemprefnode_impl->create(ctor_node_create{}, temp));
  return block.release();
}
