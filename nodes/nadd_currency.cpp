// Operand rewrites of the binary operator's type check: keeping currency
// values in their scaled form (the number times 10000, marked
// nf_is_currency), appending one element to a dynamic array in place, and
// giving a comparison's integer constant the other operand's type.

#include "base/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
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

// p div 10000 rounded to the nearest whole, halves away from zero: the
// truncated quotient plus (p mod 10000) div 5000, which is 1 or -1 where
// the remainder is at least half the scale (the remainder has p's sign).
int64_t rounded_unscale(int64_t product) {
  return product / currency_scale + product % currency_scale / (currency_scale / 2);
}

// A product of two scaled values, scaled twice, divided by the scale once
// and rounded as above.  A constant product folds; otherwise the product
// is computed once into a temp that the quotient and the remainder read.
tnode* unscale_product(tnode* product) {
  product->flags.include(nf_is_currency);
  product->flags.include(nf_internal);
  run_type_check(product);
  if (tnode* folded = product->try_simplify(false)) {
    delete product;
    product = folded;
  }
  if (product->nodetype == ordconstn && !error_already_shown) {
    const Tconstexprint value = static_cast<tordconstnode*>(product)->value;
    delete product;
    return scaled_constant(rounded_unscale(constexpr_to_int64(value)));
  }
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  tdef* const def = product->resultdef;
  const auto size = static_cast<int32_t>(def->byte_size());
  auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
      ctor_node_create_initialised{}, def, size, tt_persistent, true, product));
  append_statement(last, temp);
  auto* result = static_cast<ttempcreatenode*>(
      ttempcreatenode_impl->create(ctor_node_create{}, def, size, tt_persistent, true));
  append_statement(last, result);
  auto read = [](ttempcreatenode* create) {
    tnode* ref = ttemprefnode_impl->create(ctor_node_create{}, create);
    ref->flags.include(nf_is_currency);
    return ref;
  };
  auto internal = [](tnode* node) {
    node->flags.include(nf_internal);
    node->flags.include(nf_is_currency);
    return node;
  };
  tnode* quotient =
      internal(tmoddivnode_impl->create(ctor_node_create{}, divn, read(temp), scale()));
  tnode* remainder =
      internal(tmoddivnode_impl->create(ctor_node_create{}, modn, read(temp), scale()));
  tnode* half = internal(tmoddivnode_impl->create(ctor_node_create{}, divn, remainder,
                                                  scaled_constant(currency_scale / 2)));
  tnode* sum =
      internal(taddnode_impl->create(ctor_node_create_internal{}, addn, quotient, half));
  append_statement(last, tassignmentnode_impl->create(ctor_node_create_internal{}, read(result),
                                                      sum));
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, temp));
  append_statement(last,
                   ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, result));
  append_statement(last, read(result));
  block->flags.include(nf_is_currency);
  return block;
}

tnode* adjust_product(taddnode* node) {
  tnode*& left = node->left;
  tnode*& right = node->right;
  if (node->flags.contains(nf_is_currency)) {
    if (is_scaled(left) && is_scaled(right)) return unscale_product(node->copy_tree());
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
  if (is_scaled(left)) return unscale_product(node->copy_tree());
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
