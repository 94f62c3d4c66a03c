// Operand rewrites of the binary operator's type check: keeping currency
// values in their scaled form (the number times 10000, marked
// nf_is_currency), appending one element to a dynamic array in place, and
// giving a comparison's integer constant the other operand's type.

#include <cstdint>
#include <string>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/compinnr.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace {

constexpr int64_t currency_scale = 10000;

bool is_scaled(const tnode* node) { return node->flags.contains(nf_is_currency); }

tnode* scale() { return tordconstnode::create_currency_scale(s64currency_def); }

// operand * 10000, marked scaled, checked and lowered.
void scale_operand(tnode*& operand) {
  operand = taddnode_impl->create(ctor_node_create_internal{}, muln, operand, scale());
  operand->flags.include(nf_is_currency);
  run_type_check(operand);
  run_first_pass(operand);
  operand->flags.include(nf_is_currency);
}

// A scaled currency constant that is a whole number: it loses its scaling,
// which the product takes over.
bool unscale_whole_constant(tnode* operand) {
  if (operand->nodetype != ordconstn || !def_is_currency(operand->resultdef) || !is_scaled(operand))
    return false;
  auto* constant = static_cast<tordconstnode*>(operand);
  const Tconstexprint divisor = constexpr_from_int64(currency_scale);
  if (!constexpr_equal(constexpr_mod(constant->value, divisor), constexpr_from_int64(0)))
    return false;
  constant->value = constexpr_div(constant->value, divisor);
  constant->flags.exclude(nf_is_currency);
  return true;
}

// A scaled product conversion * 10000 whose conversion is unscaled: the
// conversion alone, copied.
tnode* unscaled_conversion_of(const tnode* operand) {
  if (operand->nodetype != muln || !def_is_currency(operand->resultdef) || !is_scaled(operand))
    return nullptr;
  const auto* product = static_cast<const tbinarynode*>(operand);
  const tnode* factor = product->right;
  const tnode* value = product->left;
  if (factor->nodetype != ordconstn || !def_is_currency(factor->resultdef) ||
      !constexpr_equal(static_cast<const tordconstnode*>(factor)->value,
                       constexpr_from_int64(currency_scale)))
    return nullptr;
  if (value->nodetype != typeconvn || !def_is_currency(value->resultdef) || is_scaled(value))
    return nullptr;
  return value->copy_tree();
}

// An internal currency constant in the scaled form.
tnode* scaled_constant(int64_t value) {
  tnode* constant =
      tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), s64currency_def,
                                 false);
  constant->flags.include(nf_is_currency);
  constant->flags.include(nf_internal);
  return constant;
}

// The product of two scaled values divided by the scale once and rounded
// to the nearest, halves away from zero, from the full 128-bit product of
// the magnitudes; false when the result leaves the currency range.  The
// run-time helper computes the same.
bool scaled_product(int64_t a, int64_t b, int64_t& result) {
  const bool negative = (a < 0) != (b < 0);
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t a0 = ua & 0xffffffffU;
  const uint64_t a1 = ua >> 32;
  const uint64_t b0 = ub & 0xffffffffU;
  const uint64_t b1 = ub >> 32;
  const uint64_t p00 = a0 * b0;
  const uint64_t p01 = a0 * b1;
  const uint64_t p10 = a1 * b0;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffU) + (p10 & 0xffffffffU);
  const uint64_t high = a1 * b1 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  // The product's four 32-bit words, the highest first.
  const uint64_t words[4] = {high >> 32, high & 0xffffffffU, mid & 0xffffffffU,
                             p00 & 0xffffffffU};
  constexpr auto scale = static_cast<uint64_t>(currency_scale);
  uint64_t remainder = 0;
  uint64_t quotient = 0;
  bool fits = true;
  for (int i = 0; i < 4; ++i) {
    const uint64_t part = (remainder << 32) | words[i];
    if (i < 2 && part / scale != 0) fits = false;
    quotient = (quotient << 32) | (part / scale);
    remainder = part % scale;
  }
  if (remainder >= scale / 2) ++quotient;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (quotient > limit) fits = false;
  result = static_cast<int64_t>(negative ? 0 - quotient : quotient);
  return fits;
}

// A product of two scaled values, scaled twice, divided by the scale once
// and rounded as above.  Two constants fold; otherwise the run-time helper
// computes it, so that the double scaling never overflows by itself.
tnode* unscale_product(const taddnode* node) {
  const tnode* left = node->left;
  const tnode* right = node->right;
  if (left->nodetype == ordconstn && right->nodetype == ordconstn) {
    int64_t value = 0;
    if (!scaled_product(constexpr_to_int64(static_cast<const tordconstnode*>(left)->value),
                        constexpr_to_int64(static_cast<const tordconstnode*>(right)->value),
                        value)) {
      emit_message(msg_parser_overflow_in_arithmetic_operation);
      value = 0;
    }
    return scaled_constant(value);
  }
  const std::string name = node->localswitches.contains(cs_check_overflow)
                               ? "zek_mul_currency_checkoverflow"
                               : "zek_mul_currency";
  // The chain holds the last argument first.
  tnode* arguments = tcallparanode_impl->create(
      ctor_node_create{}, right->copy_tree(),
      tcallparanode_impl->create(ctor_node_create{}, left->copy_tree(), nullptr));
  tnode* call = tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, name,
                                       arguments, node->resultdef);
  call->flags.include(nf_is_currency);
  return call;
}

tnode* adjust_product(taddnode* node) {
  tnode*& left = node->left;
  tnode*& right = node->right;
  if (node->flags.contains(nf_is_currency)) {
    if (is_scaled(left) && is_scaled(right)) return unscale_product(node);
    if (!is_scaled(left) && !is_scaled(right)) {
      tnode* copy = node->copy_tree();
      copy->flags.include(nf_internal);
      tnode* result = taddnode_impl->create(ctor_node_create_internal{}, muln, copy, scale());
      result->flags.include(nf_is_currency);
      return result;
    }
    return nullptr;
  }
  if (unscale_whole_constant(left) || unscale_whole_constant(right)) {
    node->flags.include(nf_is_currency);
    return node->copy_tree();
  }
  // One operand's scaling is dropped, so that exactly one stays scaled and
  // the product is scaled.  The node is marked here: checked again as a
  // copy, the other operand would lose its scaling too (or, unchecked, the
  // product would stay unmarked), and either way the scale would be lost.
  for (tnode** slot : {&right, &left}) {
    if (tnode* conversion = unscaled_conversion_of(*slot)) {
      delete *slot;
      *slot = conversion;
      node->flags.include(nf_is_currency);
      return nullptr;
    }
  }
  if (is_scaled(left) != is_scaled(right)) {
    node->flags.include(nf_is_currency);
    return nullptr;
  }
  if (is_scaled(left)) return unscale_product(node);
  return nullptr;
}

tnode* adjust_quotient(taddnode* node) {
  tnode*& left = node->left;
  tnode*& right = node->right;
  auto real_scale = [] { return trealconstnode::create_currency_scale(s64currency_def); };
  if (node->flags.contains(nf_is_currency)) {
    if (is_scaled(left) != is_scaled(right)) return nullptr;
    node->flags.exclude(nf_is_currency);
    node->flags.include(nf_internal);
    tnode* result =
        taddnode_impl->create(ctor_node_create_internal{}, muln, node->copy_tree(), real_scale());
    result->flags.include(nf_is_currency);
    return result;
  }
  if (!is_scaled(left) && is_scaled(right)) {
    left = taddnode_impl->create(ctor_node_create_internal{}, muln, left, real_scale());
    left->flags.include(nf_is_currency);
    run_type_check(left);
  } else if (is_scaled(left) && !is_scaled(right)) {
    node->flags.include(nf_is_currency);
  }
  return nullptr;
}

}  // namespace

tnode* adjust_currency_scaling(taddnode* node) {
  if (node->flags.contains(nf_internal)) return nullptr;
  if (!def_is_currency(node->left->resultdef) && !def_is_currency(node->right->resultdef))
    return nullptr;
  switch (node->nodetype) {
    case addn:
    case subn:
    case ltn:
    case lten:
    case gtn:
    case gten:
    case equaln:
    case unequaln:
      if (!is_scaled(node->right)) scale_operand(node->right);
      if (!is_scaled(node->left)) scale_operand(node->left);
      return nullptr;
    case muln:
      return adjust_product(node);
    case slashn:
      return adjust_quotient(node);
    default:
      return nullptr;
  }
}

int32_t count_array_constructor_elements(const tnode* first) {
  int32_t count = 0;
  for (const tnode* element = first; element != nullptr;
       element = static_cast<const tbinarynode*>(element)->right) {
    const tnode* value = static_cast<const tbinarynode*>(element)->left;
    if (value == nullptr) continue;
    if (value->nodetype == arrayconstructorrangen) report_internal_error(ie_add_append_of_range);
    ++count;
  }
  return count;
}

tnode* try_dynarray_append_as_insert(taddnode* node) {
  tassignmentnode* assignment = current_assignment_node;
  if (assignment == nullptr || assignment->right != node) return nullptr;
  const bool constructor_left = node->left->nodetype == arrayconstructorn;
  const bool constructor_right = node->right->nodetype == arrayconstructorn;
  if (!constructor_left && !constructor_right) return nullptr;
  if (!nodes_equal(node->left, assignment->left) && !nodes_equal(node->right, assignment->left))
    return nullptr;
  if (!check_var_argument(assignment->left, false)) return nullptr;
  if ((constructor_left && count_array_constructor_elements(node->left) != 1) ||
      (constructor_right && count_array_constructor_elements(node->right) != 1))
    return nullptr;
  auto* constructor = static_cast<tbinarynode*>(constructor_left ? node->left : node->right);
  const int64_t index = constructor_left ? 0 : 2147483647;
  tnode* element = constructor->left;
  constructor->left = nullptr;
  // Source order element, destination, index: the chain holds the last
  // argument first.
  tnode* arguments = tcallparanode_impl->create(
      ctor_node_create{},
      tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(index), size_sint_def,
                                 false),
      tcallparanode_impl->create(ctor_node_create{}, assignment->left->copy_tree(),
                                 tcallparanode_impl->create(ctor_node_create{}, element, nullptr)));
  assignment->assignmentnodeflags.include(anf_assign_done_in_right);
  return tinlinenode_impl->create(ctor_node_create{}, in_insert_x_y_z, false, arguments);
}

bool fit_constant_to_other_operand(tnode*& constant, tdef* def) {
  const Tconstexprint value = static_cast<tordconstnode*>(constant)->value;
  if (!constexpr_less_equal(ordinal_low_bound(def), value) ||
      !constexpr_less_equal(value, ordinal_high_bound(def)))
    return false;
  insert_implicit_conversion(constant, def);
  return true;
}
