// The first pass of binary operators: it either tells the code generator
// where the value is expected or lowers the operator into simpler nodes and
// runtime-helper calls (strings, sets that do not fit a register, dynamic
// arrays, checked 64-bit products).

#include <functional>
#include <initializer_list>
#include <string>

#include "base/systeminfo.h"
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
#include "nodes/nmem.h"
#include "nodes/nopt.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"

namespace {

// Tells operators that leave a value from those that leave a condition. Division is not listed
// because first_pass gives it its location before this test is reached.
bool is_arithmetic_like_kind(tnodetype kind) {
  return kind == addn || kind == muln || kind == subn || kind == orn || kind == xorn ||
         kind == andn;
}

// A helper's argument chain from values in source order (the chain holds
// the last argument first).
tnode* arguments(std::initializer_list<tnode*> values) {
  // Each new parameter node takes the chain built so far as its tail, so {a, b, c} ends up as c ->
  // b -> a. An empty list gives nullptr.
  tnode* chain = nullptr;
  for (tnode* value : values) chain = tcallparanode_impl->create(ctor_node_create{}, value, chain);
  return chain;
}

// No result type is passed here. Where the call has to carry the operator's own type, the typed
// constructor is used instead, as in lower_set_op and lower_mul64.
tnode* helper_call(const std::string& name, std::initializer_list<tnode*> values) {
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name, arguments(values));
}

tnode* ordinal(int64_t value, tdef* def, bool range_check) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), def,
                                    range_check);
}

// In first_pass and lower_set_op a local bool of the same name hides this function, so it cannot
// be called there without renaming that local. lower_string_op relies on it.
tnode* comparison(tnodetype kind, tnode* left, tnode* right) {
  return taddnode_impl->create(ctor_node_create{}, kind, left, right);
}

tnode* negated(tnode* value) { return tnotnode_impl->create(ctor_node_create{}, value); }

bool is_ordinal_constant(const tnode* node) { return node != nullptr && node->nodetype == ordconstn; }

// The cast is unchecked: the node must already have passed is_ordinal_constant.
Tconstexprint ordinal_value(const tnode* node) {
  return static_cast<const tordconstnode*>(node)->value;
}

bool is_empty_string_constant(const tnode* node) {
  return node != nullptr && node->nodetype == stringconstn &&
         static_cast<const tstringconstnode*>(node)->length == 0;
}

// The left child of a setelementn is the element or the lower bound. A non-null right child is the
// upper bound and makes it a range.
bool is_set_element_with_range(const tnode* node) {
  return node != nullptr && node->nodetype == setelementn &&
         static_cast<const tbinarynode*>(node)->right != nullptr;
}

bool is_procvar(const tdef* def) { return def != nullptr && def->kind == procvardef; }

// Classes, interfaces, class references and the like take LOC_JUMP when
// they are wider than 8 bytes.
TCGLoc flags_or_jump_by_size(const tdef* def) {
  // A size of exactly 8 bytes still gives LOC_FLAGS.
  return def->byte_size() > 8 ? LOC_JUMP : LOC_FLAGS;
}

// The assignment whose left side can take the node's value directly: the
// node is its whole right side, the left side has the node's type (or, with
// `short_strings_fit`, both are short strings) and may be written.
tassignmentnode* assignment_target_of(const tnode* node, bool short_strings_fit) {
  // The comparison is by node identity, so in a := (b - c) * d the product can qualify but the
  // inner difference cannot: it is not the assignment's whole right side.
  tassignmentnode* assignment = current_assignment_node;
  if (assignment == nullptr || assignment->right != node) return nullptr;
  const tdef* target = assignment->left->resultdef;
  const bool fits = target == node->resultdef ||
                    (short_strings_fit && def_is_shortstring(target) &&
                     def_is_shortstring(node->resultdef));
  if (!fits || !check_var_argument(assignment->left, false)) return nullptr;
  return assignment;
}

// The call `fill` builds, writing into the assignment target when there is
// one (the assignment is then done by it) or else into a temp block.
tnode* into_target_or_temp(const tnode* node, bool short_strings_fit, bool may_be_register,
                           const std::function<tnode*(tnode* destination)>& fill) {
  // The destination is a copy because the assignment keeps its own left side. The callers' fill
  // functions hand over operand nodes already detached from the operator, so fill must not be run
  // a second time: the same nodes would end up in two trees.
  if (tassignmentnode* assignment = assignment_target_of(node, short_strings_fit)) {
    tnode* call = fill(assignment->left->copy_tree());
    assignment->assignmentnodeflags.include(anf_assign_done_in_right);
    return call;
  }
  return temp_block(node->resultdef, may_be_register, fill);
}

// The set test shortcut: the muln operand of x * C = [] (or [] = x * C)
// with C a small set constant, or nil.
tbinarynode* set_test_product(tbinarynode* node) {
  // Which side of the product holds the constant does not matter here. set_test_by_membership
  // works that out again.
  auto is_product_with_small_constant = [](const tnode* n) {
    if (n == nullptr || n->nodetype != muln) return false;
    const auto* product = static_cast<const tbinarynode*>(n);
    return is_small_set_constant(product->right) || is_small_set_constant(product->left);
  };
  if (is_empty_set_constant(node->right) && is_product_with_small_constant(node->left))
    return static_cast<tbinarynode*>(node->left);
  if (is_empty_set_constant(node->left) && is_product_with_small_constant(node->right))
    return static_cast<tbinarynode*>(node->right);
  return nullptr;
}

// (e1 in x) or (e2 in x) ... over the elements of the small constant, or
// nil when the constant is empty or x may have side effects.
tnode* set_test_by_membership(tbinarynode* product) {
  // When both factors are small constants, the right one is enumerated and the left one is tested
  // as the set.
  const bool constant_on_right = is_small_set_constant(product->right);
  auto* constant = static_cast<tsetconstnode*>(constant_on_right ? product->right : product->left);
  tnode* set = constant_on_right ? product->left : product->right;
  // The set expression is copied into each membership test, so it may be evaluated once per
  // element, which side effects would make visible. An empty constant would produce no test at all
  // and leave the result null.
  if (constant->element_count() == 0 || has_possible_side_effects(set, tmhs_flags{})) return nullptr;
  tdef* element_def = static_cast<tsetdef*>(constant->resultdef)->element_def;
  tnode* result = nullptr;
  for (int32_t e = 0; e < 256; ++e) {
    // The constant is a bitmap of 256 bits, low bit first: element 10 is byte 1, bit 2.
    if (((*constant->value)[e / 8] & (1u << (e % 8))) == 0) continue;
    tnode* test = tinnode_impl->create(ctor_node_create{}, ordinal(e, element_def, false),
                                       set->copy_tree());
    // The tests are joined from the left: for [1, 3, 7] the result is ((1 in x) or (3 in x)) or (7
    // in x). The first test stands alone, so a single element needs no "or".
    result = result == nullptr
                 ? test
                 : taddnode_impl->create(ctor_node_create_internal{}, orn, result, test);
  }
  return result;
}

}  // namespace

// The limit of four elements bounds the chain of membership tests and the number of copies of the
// other set. An empty constant passes this test and is turned away later.
bool is_small_set_constant(const tnode* node) {
  return node != nullptr && node->nodetype == setconstn &&
         static_cast<const tsetconstnode*>(node)->value != nullptr &&
         static_cast<const tsetconstnode*>(node)->element_count() <= 4;
}

// A returned node takes the place of this one; nullptr keeps this node, with expectloc telling
// where its value will be. The steps depend on their order: the first three look at the tree's
// shape before the operands are lowered, and each later one relies on the earlier ones having
// returned for the types they handle.
tnode* taddnode::first_pass() {
  // 1. Chains of concatenations become one call.
  if (is_string_concat_chain(this)) return lower_string_concat_chain(this);
  if (active_settings.mode_switch_set.contains(m_array_operators) && is_dynarray_concat_chain(this))
    return lower_dynarray_concat_chain(this);

  // 2. x * [a, b] = [] as membership tests.
  if (active_settings.optimizer_switch_set.contains(cs_opt_level1) &&
      (nodetype == equaln || nodetype == unequaln) && def_is_set(left->resultdef) &&
      !def_is_register_sized_set(left->resultdef))
    if (tbinarynode* product = set_test_product(this))
      if (tnode* result = set_test_by_membership(product))
        return nodetype == equaln ? negated(result) : result;

  // 3. s + ([] + x) is s + x.
  if (nodetype == addn && def_is_set(resultdef) && right->nodetype == addn &&
      is_empty_set_constant(static_cast<tbinarynode*>(right)->left)) {
    // The operands are detached before the new union is built, so that they do not go away with
    // the old nodes. What stays behind is the inner union with its empty set.
    auto* inner = static_cast<tbinarynode*>(right);
    tnode* inner_right = inner->take_right();
    return taddnode_impl->create(ctor_node_create{}, addn, take_left(), inner_right);
  }

  // 4.
  run_first_pass(left);
  // Both operands are lowered before their types are read below, since lowering can put a
  // different node in the slot.
  run_first_pass(right);
  if (error_already_shown) return nullptr;

  tdef* left_def = left->resultdef;
  tdef* right_def = right->resultdef;
  const bool comparison = is_comparison_kind(nodetype);

  // 5.
  if (nodetype == slashn) {
    // This comes before the ordinal step, so a quotient is expected in a floating-point register
    // whatever its operand types are.
    expectloc = LOC_FPUREGISTER;
    return nullptr;
  }

  // 6. Ordinals.
  if (left_def->kind == orddef && right_def->kind == orddef) {
    // A product with a power of two becomes a shift. A shift reports no overflow, so this is done
    // only with overflow checking off, and currency products are kept out of it.
    int32_t exponent = 0;
    if (!localswitches.contains(cs_check_overflow) && nodetype == muln &&
        !def_is_currency(resultdef) &&
        ((is_ordinal_constant(left) && test_power_of_two_const(ordinal_value(left), exponent)) ||
         (is_ordinal_constant(right) && test_power_of_two_const(ordinal_value(right), exponent)))) {
      // Both operands are brought to the result type first, so that the shift works at the full
      // width of the product. A conversion can wrap the constant in another node, which is why
      // both sides are tested again below.
      insert_internal_conversion(left, resultdef);
      insert_internal_conversion(right, resultdef);
      tnode* shifted = nullptr;
      if (is_ordinal_constant(left) && test_power_of_two_const(ordinal_value(left), exponent)) {
        // The constant node is reused with the exponent as its value: 8 * x becomes x shl 3.
        static_cast<tordconstnode*>(left)->value = constexpr_from_int64(exponent);
        tnode* constant = take_left();
        shifted = tshlshrnode_impl->create(ctor_node_create{}, shln, take_right(), constant);
      } else if (is_ordinal_constant(right) &&
                 test_power_of_two_const(ordinal_value(right), exponent)) {
        // The mirrored case: x * 16 becomes x shl 4, with the constant already on the side the
        // shift wants it.
        static_cast<tordconstnode*>(right)->value = constexpr_from_int64(exponent);
        tnode* constant = take_right();
        shifted = tshlshrnode_impl->create(ctor_node_create{}, shln, take_left(), constant);
      }
      if (shifted != nullptr) {
        // The shift is given the product's type directly, so that whatever reads the value sees
        // the same type as before.
        shifted->resultdef = resultdef;
        return shifted;
      }
      // The conversion did not leave a constant: an ordinary product.
      expectloc = LOC_REGISTER;
      return nullptr;
    }
    if (def_is_boolean(left_def) && def_is_boolean(right_def)) {
      // Short-circuit evaluation is tested first because it ends in jumps. Of the rest,
      // comparisons leave flags, and operators such as xor or a fully evaluated "and" leave a
      // register value.
      expectloc = is_short_circuit_op(this) ? LOC_JUMP : comparison ? LOC_FLAGS : LOC_REGISTER;
      return nullptr;
    }
    if (def_is_char(left_def)) {
      // Adding two characters makes a string, so such a node must have been given string operands
      // before this pass. What remains for characters is comparison.
      if (nodetype == addn) report_internal_error(ie_add_char_addition_in_first_pass);
      expectloc = LOC_FLAGS;
      return nullptr;
    }
    // narrow_mul_to_32x32 is both test and rewrite: when it returns true, the operands have
    // already been replaced by 32-bit ones. It therefore has to come last in the condition, after
    // the tests that change nothing.
    if (nodetype == muln && def_is_64bit_integer(resultdef) && !mul_32_to_64_needs_helper() &&
        narrow_mul_to_32x32(this)) {
      expectloc = LOC_REGISTER;
      return nullptr;
    }
    // Only overflow-checked products of these 64-bit kinds go to lower_mul64. With checking off
    // they fall through to the plain register result below.
    const tordtype left_kind = as_ord(left_def)->ord_kind;
    if ((left_kind == u64bit || left_kind == s64bit || left_kind == scurrency) &&
        localswitches.contains(cs_check_overflow) && nodetype == muln) {
      if (tnode* lowered = lower_mul64()) return lowered;
      expectloc = LOC_REGISTER;
      return nullptr;
    }
    expectloc = is_arithmetic_like_kind(nodetype) ? LOC_REGISTER : LOC_FLAGS;
    return nullptr;
  }

  // 7. Sets.
  if (def_is_set(left_def)) {
    // Sets that fit a register are left to the code generator, except for a union with a range
    // such as s + [a..b], which goes through lower_set_op like the larger sets.
    if (def_is_register_sized_set(left_def) && !is_set_element_with_range(right)) {
      expectloc = comparison ? LOC_FLAGS : LOC_REGISTER;
      return nullptr;
    }
    if (tnode* lowered = lower_set_op()) return lowered;
    expectloc = LOC_CREFERENCE;
    return nullptr;
  }

  // 8.
  if (def_is_pchar(left_def))
    return is_arithmetic_like_kind(nodetype) ? lower_register_result() : lower_flags_result();

  // 9. Strings.
  if (def_is_string(left_def)) {
    // The location set here counts only if lower_string_op returns nullptr, since a replacement
    // node gets a location of its own.
    const tstringtype kind = static_cast<tstringdef*>(left_def)->string_kind;
    if (kind == st_ansistring || kind == st_widestring || kind == st_unicodestring)
      expectloc = LOC_REGISTER;
    else if (kind == st_longstring)
      expectloc = LOC_REFERENCE;
    else if (def_is_char(right_def)) {
      // A short string's helpers take strings on both sides, so a single character is converted
      // first. The operands' first pass is already over, so the new conversion node has to be
      // given its own.
      insert_implicit_conversion(right, shortstring_def);
      run_first_pass(right);
    }
    return lower_string_op();
  }

  // 10. Floats.
  if (left_def->kind == floatdef || right_def->kind == floatdef) {
    // One floating-point operand is enough to get here. The location is set before the fused form
    // is tried, so it is already in place when that returns nullptr and the node stays.
    expectloc = is_arithmetic_like_kind(nodetype) ? LOC_FPUREGISTER : LOC_FLAGS;
    return try_fused_multiply_add(this, left_def, right_def);
  }

  // 11.
  if (left_def->kind == pointerdef)
    return is_arithmetic_like_kind(nodetype) ? lower_register_result() : lower_flags_result();

  // 12.
  if (is_implicitly_dereferenced_def(left_def) || left_def->kind == classrefdef) {
    expectloc = flags_or_jump_by_size(left_def);
    return nullptr;
  }

  // 13. A procedure variable compared with nil.
  if (is_procvar(left_def) && right->nodetype == niln) {
    // The size is taken from the procedure variable, not from nil. A method pointer wider than 8
    // bytes is compared in parts and so ends in jumps.
    expectloc = flags_or_jump_by_size(left_def);
    return nullptr;
  }
  if (is_procvar(right_def) && left->nodetype == niln) {
    expectloc = flags_or_jump_by_size(right_def);
    return nullptr;
  }

  // 14.
  if (right_def->kind == pointerdef) return lower_register_result();

  // 15.
  if (is_procvar(left_def) && is_procvar(right_def) && types_are_equal(left_def, right_def)) {
    expectloc = flags_or_jump_by_size(left_def);
    return nullptr;
  }

  // 16.
  if (left_def->kind == enumdef) {
    expectloc = flags_or_jump_by_size(left_def);
    return nullptr;
  }

  // 17.
  if (def_is_dynamic_array(left_def) || def_is_dynamic_array(right_def))
    return lower_dynarray_concat();

  // 18.
  expectloc = LOC_REGISTER;
  // Whatever no earlier step claimed is expected in a register.
  return nullptr;
}

tnode* taddnode::lower_register_result() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* taddnode::lower_flags_result() {
  expectloc = LOC_FLAGS;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Strings

tnode* taddnode::lower_string_op() {
  if (nodetype == addn) {
    // Adding '' hands back the other operand itself, with no helper call and no temp. With two
    // empty constants the right one is returned, which is just as empty.
    if (is_empty_string_constant(left)) return take_right();
    if (is_empty_string_constant(right)) return take_left();
    auto* string_type = static_cast<tstringdef*>(resultdef);
    // The helper is chosen by the result's string kind, not by that of the operands.
    const std::string name = std::string("zek_") + string_type->helper_name_part() + "_concat";
    // Both operands are detached before fill is defined, because the call it builds takes them
    // over.
    tnode* left_value = take_left();
    tnode* right_value = take_right();
    auto fill = [&](tnode* destination) {
      // The ansistring helper has one more argument than the others: the code page the result is
      // to have.
      if (string_type->string_kind == st_ansistring)
        return helper_call(name, {destination, left_value, right_value,
                                  ordinal(string_type->code_page, word_def, true)});
      return helper_call(name, {destination, left_value, right_value});
    };
    // Short strings of different maximum lengths may be written straight into the target, which is
    // what the first true allows. Other string kinds need the exact type.
    return into_target_or_temp(this, true, true, fill);
  }
  if (!is_comparison_kind(nodetype)) report_internal_error(ie_add_string_op_kind);

  // Extended Pascal relates strings as if the shorter one were padded with
  // blanks to the length of the longer: a string of blanks equals ''.
  if (active_settings.mode_switch_set.contains(m_extpas)) {
    // This has to come before the shortcut for empty constants: a length test would find '   '
    // different from '', while the padded comparison finds them equal.
    const std::string name = std::string("zek_") +
                             static_cast<tstringdef*>(left->resultdef)->helper_name_part() +
                             "_compare_padded";
    tnode* left_value = take_left();
    tnode* right_value = take_right();
    tnode* call = helper_call(name, {left_value, right_value});
    // The helper's result is related to zero by the same operator: a < b becomes call < 0.
    return comparison(nodetype, call, ordinal(0, shortint_def, false));
  }

  if (is_empty_string_constant(left) || is_empty_string_constant(right)) {
    tnodetype kind = nodetype;
    // The constant is moved to the right, so that one set of cases serves both orders. The
    // relation has to turn with it: '' < s becomes s > ''.
    if (is_empty_string_constant(left)) {
      swap_operands();
      kind = mirrored_kind(kind);
    }
    tnode* value = take_left();
    // Against '' an ordering depends on the length alone: s > '' is length(s) > 0, and s < '' is
    // length(s) < 0, which is false for every string.
    const bool ordering = kind == ltn || kind == lten || kind == gtn || kind == gten;
    if (def_is_shortstring(value->resultdef) || ordering)
      return comparison(kind,
                        tinlinenode_impl->create(ctor_node_create{}, in_length_x, false, value),
                        ordinal(0, shortint_def, false));
    if (def_is_widestring(value->resultdef) &&
        target_info.flags.contains(tf_winlikewidestring)) {
      // On these targets a wide string is tested by its length rather than by its pointer.
      // Inequality is made by negating the test for emptiness.
      tnode* empty =
          comparison(equaln, tinlinenode_impl->create(ctor_node_create{}, in_length_x, false, value),
                     ordinal(0, shortint_def, false));
      return kind == unequaln ? negated(empty) : empty;
    }
    // Only = and <> on the remaining string kinds get here. For these the empty string is the nil
    // pointer, so comparing the pointer is enough and no length has to be read.
    return comparison(kind, as_untyped_pointer(value),
                      tpointerconstnode_impl->create(ctor_node_create{}, 0, void_pointer));
  }

  // Equality has a helper of its own, which need not find out which string comes first. Both
  // helpers' results are compared with zero.
  const std::string name =
      std::string("zek_") + static_cast<tstringdef*>(left->resultdef)->helper_name_part() +
      (nodetype == equaln || nodetype == unequaln ? "_compare_equal" : "_compare");
  tnode* left_value = take_left();
  tnode* right_value = take_right();
  // The call first: a missing helper ends the compile, and the zero made
  // before it would be lost.
  tnode* call = helper_call(name, {left_value, right_value});
  return comparison(nodetype, call, ordinal(0, shortint_def, false));
}

// ---------------------------------------------------------------------------
// Dynamic arrays

tnode* taddnode::lower_dynarray_concat() {
  // Comparing two arrays for equality needs no helper, so the node stays as it is with its result
  // in the flags.
  if (nodetype == equaln || nodetype == unequaln) {
    expectloc = LOC_FLAGS;
    return nullptr;
  }
  if (nodetype != addn) report_internal_error(ie_add_dynarray_op_kind);
  // Adding [] returns the other operand itself, so no new array is built.
  if (is_empty_array_constructor(left)) return take_right();
  if (is_empty_array_constructor(right)) return take_left();
  tdef* result_type = resultdef;
  tnode* left_value = take_left();
  tnode* right_value = take_right();
  auto fill = [&](tnode* destination) {
    // The arrays are passed as untyped pointers, which say nothing about the elements. The address
    // of the result type's run-time type information supplies that.
    tnode* type_information = taddrnode_impl->create(
        ctor_node_create_internal{},
        trttinode_impl->create(ctor_node_create{}, result_type, initrtti, rdt_normal));
    return helper_call("zek_dynarray_concat",
                       {as_untyped_pointer(destination), type_information,
                        as_untyped_pointer(left_value), as_untyped_pointer(right_value)});
  };
  // The assignment target must have exactly the result's type. The first false switches off the
  // allowance made for short strings.
  return into_target_or_temp(this, false, true, fill);
}

// ---------------------------------------------------------------------------
// Sets

namespace {

// An element value as the set helpers take it: minus the set's base.
tnode* adjusted_element(tnode* element, const tsetdef* set_type) {
  // The element is widened to a signed native integer before the subtraction, so that the
  // difference is not computed in the element's own, possibly narrow type. With a base of 8,
  // element 10 becomes 2.
  return taddnode_impl->create(ctor_node_create{}, subn,
                               internal_conversion(element, native_sint_def),
                               ordinal(set_type->set_base, native_sint_def, false));
}

}  // namespace

tnode* taddnode::lower_set_op() {
  const bool comparison = is_comparison_kind(nodetype);
  // A comparison's own result is a boolean, so the set type then has to come from an operand.
  auto* set_type = static_cast<tsetdef*>(comparison ? left->resultdef : resultdef);
  // A function rather than a single node, because every call needs a size constant of its own: a
  // node belongs to one tree.
  auto size = [set_type]() { return ordinal(set_type->byte_size(), native_sint_def, false); };
  // The call is given this node's result type, so that a comparison helper's answer is seen as the
  // boolean the comparison had.
  auto typed_call = [this](const std::string& name, std::initializer_list<tnode*> values) {
    return tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, name,
                                  arguments(values), resultdef);
  };

  switch (nodetype) {
    case gten:
    case lten: {
      // a >= b is the same as b <= a, so one containment helper serves both operators once the
      // operands are exchanged.
      if (nodetype == gten) swap_operands();
      tnode* left_value = take_left();
      tnode* right_value = take_right();
      return typed_call("zek_varset_contains_sets", {left_value, right_value, size()});
    }
    case equaln:
    case unequaln: {
      tnode* left_value = take_left();
      tnode* right_value = take_right();
      // The helper answers whether the sets are equal, so inequality negates it.
      tnode* call = typed_call("zek_varset_comp_sets", {left_value, right_value, size()});
      return nodetype == unequaln ? negated(call) : call;
    }
    case addn:
      // A union with a single element or range leaves the switch for the code below it. The
      // element is looked for on the right side only.
      if (right->nodetype == setelementn) break;
      return lower_set_op_by_helper("zek_varset_add_sets");
    case subn:
      return lower_set_op_by_helper("zek_varset_sub_sets");
    case symdifn:
      return lower_set_op_by_helper("zek_varset_symdif_sets");
    case muln:
      return lower_set_op_by_helper("zek_varset_mul_sets");
    default:
      report_internal_error(ie_add_set_op_kind);
  }

  // A union with one element or range: [x], s + [x], s + [a..b].
  auto* element = static_cast<tbinarynode*>(right);
  // The bounds are taken out of the element node, which stays behind empty. A null upper bound
  // means a single element.
  tnode* low = element->take_left();
  tnode* high = element->take_right();
  // A lone [x] is built from nothing, so no source set is passed. A range added to the empty set
  // does not come here: it takes the general path with the empty set as its source.
  if (high == nullptr && is_empty_set_constant(left)) {
    tnode* adjusted = adjusted_element(low, set_type);
    return into_target_or_temp(this, false, false, [&](tnode* destination) {
      return helper_call("zek_varset_create_element", {adjusted, size(), destination});
    });
  }
  if (tassignmentnode* assignment = assignment_target_of(this, false)) {
    // There are three ways to write into the target: t := s + [a..b] calls the range helper, s :=
    // s + [x] becomes an include into s, and t := s + [x] calls the single-element helper. Include
    // takes the element as it is; the helpers take it minus the set's base.
    tnode* result;
    if (high != nullptr) {
      tnode* set = take_left();
      result = helper_call("zek_varset_set_range",
                           {set, assignment->left->copy_tree(), adjusted_element(low, set_type),
                            adjusted_element(high, set_type), size()});
    } else if (nodes_equal(left, assignment->left)) {
      // The arguments of a built-in are chained in source order.  Include
      // reads the set as well as writing it: its variable is no plain
      // write target, or the life information would miss the read.
      tnode* element = tcallparanode_impl->create(
          ctor_node_create{}, internal_conversion(low, set_type->element_def), nullptr);
      tnode* variable = assignment->left->copy_tree();
      variable->flags.exclude(nf_write);
      result = tinlinenode_impl->create(
          ctor_node_create_internal{}, in_include_x_y, false,
          tcallparanode_impl->create(ctor_node_create{}, variable, element));
    } else {
      tnode* set = take_left();
      result = helper_call("zek_varset_set",
                           {set, assignment->left->copy_tree(),
                            internal_conversion(adjusted_element(low, set_type), native_sint_def),
                            size()});
    }
    assignment->assignmentnodeflags.include(anf_assign_done_in_right);
    return result;
  }
  // With no usable target the same two helpers write into a temp. The include form has no place
  // here, since it changes an existing variable and would alter the operand.
  tnode* adjusted_low = adjusted_element(low, set_type);
  tnode* adjusted_high = high != nullptr ? adjusted_element(high, set_type) : nullptr;
  tnode* set = take_left();
  return temp_block(resultdef, false, [&](tnode* destination) {
    if (adjusted_high != nullptr)
      return helper_call("zek_varset_set_range",
                         {set, destination, adjusted_low, adjusted_high, size()});
    return helper_call("zek_varset_set", {set, destination, adjusted_low, size()});
  });
}

tnode* taddnode::lower_set_op_by_helper(const std::string& helper_name) {
  auto* set_type = static_cast<tsetdef*>(resultdef);
  tnode* left_value = take_left();
  tnode* right_value = take_right();
  // These helpers take the destination third, after both sources, unlike the concatenation
  // helpers, which take it earlier.
  auto fill = [&](tnode* destination) {
    return helper_call(helper_name, {left_value, right_value, destination,
                                     ordinal(set_type->byte_size(), native_sint_def, false)});
  };
  // This follows into_target_or_temp, with one difference: the call is given its first pass here,
  // after the assignment has been marked as done.
  if (tassignmentnode* assignment = assignment_target_of(this, false)) {
    tnode* call = fill(assignment->left->copy_tree());
    assignment->assignmentnodeflags.include(anf_assign_done_in_right);
    run_first_pass(call);
    return call;
  }
  return temp_block(resultdef, false, fill);
}

// ---------------------------------------------------------------------------
// 64-bit products

bool constant_fits_32bit(Tconstexprint value, bool& may_be_signed, bool& may_be_unsigned) {
  // Values above High(Int64) are unsigned and never fit.
  const bool negative = value.is_signed && value.svalue() < 0;
  const bool above_int64 = !value.is_signed && value.value > uint64_t{INT64_MAX};
  // The two flags tell which 32-bit types may hold the value: 7 sets both, -5 only the signed one,
  // 3000000000 only the unsigned one. They mean something only when the function returns true: for
  // 2^40 the unsigned flag is set although the value does not fit.
  may_be_signed = !above_int64 && (negative || value.value <= 2147483647u);
  may_be_unsigned = !negative;
  if (negative) return value.svalue() >= -2147483648LL;
  return value.value <= 4294967295u;
}

bool is_32bit_constant_operand(const tnode* node, bool& may_be_signed, bool& may_be_unsigned) {
  // Both flags are cleared first, so an operand that is no constant leaves them false rather than
  // undefined.
  may_be_signed = false;
  may_be_unsigned = false;
  if (!is_ordinal_constant(node)) return false;
  return constant_fits_32bit(ordinal_value(node), may_be_signed, may_be_unsigned);
}

// The operand has to be a conversion whose source is an integer of less than 64 bits, so 8-bit and
// 16-bit sources count as well.
bool is_widened_32bit_operand(const tnode* node) {
  if (node == nullptr || node->nodetype != typeconvn) return false;
  const tnode* inner = static_cast<const tunarynode*>(node)->left;
  return inner != nullptr && def_is_integer(inner->resultdef) &&
         !def_is_64bit_ordinal(inner->resultdef);
}

// Turns a product of two values widened from at most 32 bits into one of the narrow values
// themselves. On failure the node is left as it was, operand order included; on success the
// conversions are gone and both operands have the same 32-bit type.
bool narrow_mul_to_32x32(taddnode* node) {
  bool swapped = false;
  // A constant is moved to the right, so that only the right side has to be tested for one. With
  // two constants the left is still no conversion, and the order is put back.
  if (is_ordinal_constant(node->left)) {
    node->swap_operands();
    swapped = true;
  }
  auto undo = [&]() {
    if (swapped) node->swap_operands();
    return false;
  };
  if (!is_widened_32bit_operand(node->left)) return undo();
  const bool is_signed = def_is_signed(static_cast<tunarynode*>(node->left)->left->resultdef);
  bool qualifies = false;
  bool may_be_signed = false;
  bool may_be_unsigned = false;
  if (is_32bit_constant_operand(node->right, may_be_signed, may_be_unsigned)) {
    // The constant must fit the 32-bit type of the left operand's signedness: a longint may be
    // multiplied by -5 but not by 3000000000, and a dword the other way round.
    qualifies = is_signed ? may_be_signed : may_be_unsigned;
  } else if (is_widened_32bit_operand(node->right)) {
    const tdef* inner = static_cast<tunarynode*>(node->right)->left->resultdef;
    // Equal signedness qualifies. So does a signed left with a byte or word on the right, because
    // a longint holds all their values; a dword would not fit. An unsigned left with a signed
    // right is refused.
    qualifies = def_is_signed(inner) == is_signed ||
                (is_signed &&
                 (as_ord(inner)->ord_kind == u8bit || as_ord(inner)->ord_kind == u16bit));
  }
  if (!qualifies) return undo();

  auto unwrap = [](tnode*& slot) {
    if (slot->nodetype != typeconvn) return;
    // The inner node is detached before the conversion is deleted, or it would be deleted with it.
    // A constant is no conversion and stays in place.
    tnode* inner = static_cast<tunarynode*>(slot)->take_left();
    delete slot;
    slot = inner;
  };
  unwrap(node->left);
  unwrap(node->right);
  // The left operand decides the type for both sides, which is sound because the tests above made
  // the right one fit it: longint * byte is multiplied as two longints.
  tdef* narrow = def_is_signed(node->left->resultdef) ? longint_def : ulong_def;
  insert_internal_conversion(node->left, narrow);
  insert_internal_conversion(node->right, narrow);
  // The new conversions came after the operands' first pass, so they are given theirs here.
  run_first_pass(node->left);
  run_first_pass(node->right);
  return true;
}

tnode* taddnode::lower_mul64() {
  if (nodetype != muln) return nullptr;
  // The constant goes to the right, so that the test for a power of two needs to look at one side
  // only.
  if (is_ordinal_constant(left)) swap_operands();
  int32_t exponent = 0;
  // As in first_pass, a shift would hide an overflow. first_pass calls this method with checking
  // on, where this branch is passed over.
  if (!localswitches.contains(cs_check_overflow) && is_ordinal_constant(right) &&
      test_power_of_two_const(ordinal_value(right), exponent)) {
    static_cast<tordconstnode*>(right)->value = constexpr_from_int64(exponent);
    tnode* constant = take_right();
    return tshlshrnode_impl->create(ctor_node_create{}, shln, take_left(), constant);
  }
  const bool currency = def_is_currency(resultdef);
  // The call stands for the product: a currency product keeps its type
  // (the helper's Int64 result holds it in the same form), so that what
  // reads the value later, such as a sum or an array-of-const element,
  // still sees a currency; a scaled one stays scaled.
  auto product_call = [&](const std::string& name) {
    // The operands are taken when the call is built, not earlier, so that the narrowed ones are
    // picked up after narrow_mul_to_32x32 has replaced them.
    tnode* left_value = take_left();
    tnode* right_value = take_right();
    tnode* call = currency ? tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{},
                                                    name, arguments({left_value, right_value}),
                                                    resultdef)
                           : helper_call(name, {left_value, right_value});
    if (flags.contains(nf_is_currency)) call->flags.include(nf_is_currency);
    return call;
  };
  // This is tried before the 64-bit helpers, as it needs just one 32 by 32 bit multiplication.
  // Narrowing gave both operands the same type, so they are either both signed or both unsigned.
  if (narrow_mul_to_32x32(this)) {
    const bool both_signed = def_is_signed(left->resultdef) && def_is_signed(right->resultdef);
    return product_call(both_signed ? "zek_mul_longint_to_int64" : "zek_mul_dword_to_qword");
  }
  if (mul_64_needs_helper()) {
    if (currency) {
      // The operands are relabelled in place, with no conversion node, so that the currency bits
      // reach the Int64 helper unchanged.
      left->resultdef = int64_def;
      right->resultdef = int64_def;
    }
    std::string name = def_is_signed(resultdef) ? "zek_mul_int64" : "zek_mul_qword";
    if (localswitches.contains(cs_check_overflow)) name += "_checkoverflow";
    return product_call(name);
  }
  // With no helper needed, the node stays and is multiplied as a plain Int64. A currency product
  // gives up its type here, unlike on the helper path.
  if (currency) resultdef = int64_def;
  return nullptr;
}

// With true in both, first_pass skips its own narrowing and lower_mul64 ends in a helper call for
// every product it does not turn into a shift.
bool taddnode::mul_32_to_64_needs_helper() { return true; }
bool taddnode::mul_64_needs_helper() { return true; }

// ---------------------------------------------------------------------------
// Floating point

bool taddnode::can_use_fma(tdef*, tdef*) { return false; }

namespace {

// The operand of a Sqr of a real.
tnode* sqr_operand(tnode* sqr) {
  // The argument may be wrapped in a parameter node or stand directly below the call. The result
  // still belongs to the Sqr, so callers copy it.
  tnode* argument = static_cast<tinlinenode*>(sqr)->left;
  if (argument != nullptr && argument->nodetype == callparan)
    argument = static_cast<tcallparanode*>(argument)->left;
  return argument;
}

tnode* minus(tnode* value) { return tunaryminusnode_impl->create(ctor_node_create{}, value); }

}  // namespace

// Replaces a*b + c and its variants by one fma(a, b, c), which computes a*b + c with a single
// rounding. The operands are detached only in the branches that return a node, so a nullptr leaves
// the tree untouched.
tnode* try_fused_multiply_add(taddnode* node, tdef* left_def, tdef* right_def) {
  // Rounding once can give another last digit than rounding the product and the sum separately, so
  // the rewrite is tied to the fast-math switch.
  if (!active_settings.optimizer_switch_set.contains(cs_opt_fastmath) ||
      !node->can_use_fma(left_def, right_def))
    return nullptr;
  if (node->nodetype != addn && node->nodetype != subn) return nullptr;
  if (left_def->kind != floatdef || right_def->kind != floatdef) return nullptr;
  // Both operands must have the same type, single or double, since the intrinsic picked below
  // works in one precision.
  if ((float_kind_of(right_def) != s32real && float_kind_of(right_def) != s64real) ||
      !types_are_equal(right_def, left_def))
    return nullptr;
  tnode* left = node->left;
  tnode* right = node->right;
  // The operand that is not the product has to be simple, with an estimate below 3. When both
  // sides are products, the left one is fused and the right one becomes the addend.
  const bool left_product = left->nodetype == muln && estimate_complexity(right) < 3;
  const bool right_product = right->nodetype == muln && estimate_complexity(left) < 3;
  const bool left_sqr = is_inline_node_of(left, in_sqr_real) && estimate_complexity(right) < 3;
  const bool right_sqr = is_inline_node_of(right, in_sqr_real) && estimate_complexity(left) < 3;
  if (!left_product && !right_product && !left_sqr && !right_sqr) return nullptr;

  int32_t number = 0;
  switch (float_kind_of(left_def)) {
    case s32real: number = in_fma_single; break;
    case s64real: number = in_fma_double; break;
    case s80real: number = in_fma_extended; break;
    case s128real: number = in_fma_float128; break;
    default: report_internal_error(ie_add_fma_float_kind);
  }
  const bool subtract = node->nodetype == subn;
  auto fma = [number](tnode* a, tnode* b, tnode* c) {
    return tinlinenode_impl->create(ctor_node_create{}, number, false, arguments({a, b, c}));
  };
  if (left_product) {
    auto* product = static_cast<tbinarynode*>(left);
    tnode* a = product->take_left();
    tnode* b = product->take_right();
    tnode* c = node->take_right();
    // a*b - c becomes fma(a, b, -c).
    return fma(a, b, subtract ? minus(c) : c);
  }
  if (right_product) {
    auto* product = static_cast<tbinarynode*>(right);
    tnode* a = product->take_left();
    tnode* b = product->take_right();
    tnode* c = node->take_left();
    // c - a*b becomes fma(a, -b, c): negating one factor negates the product and leaves c alone.
    return fma(a, subtract ? minus(b) : b, c);
  }
  // Sqr(x) + c needs x twice, so x is copied, and only when its estimate is 0, or the work of
  // computing it would be doubled. A costlier x falls through to the right-hand test.
  if (left_sqr && estimate_complexity(sqr_operand(left)) == 0) {
    tnode* x = sqr_operand(left);
    tnode* c = node->take_right();
    return fma(x->copy_tree(), x->copy_tree(), subtract ? minus(c) : c);
  }
  if (right_sqr && estimate_complexity(sqr_operand(right)) == 0) {
    tnode* x = sqr_operand(right);
    tnode* c = node->take_left();
    // In c - Sqr(x) just one of the two copies is negated, giving fma(x, -x, c). Negating both
    // would cancel out.
    return fma(x->copy_tree(), subtract ? minus(x->copy_tree()) : x->copy_tree(), c);
  }
  return nullptr;
}

tnode* taddnode::lower_soft_float_if_enabled() {
  // With emulation off, nullptr leaves the operator to be handled as usual.
  if (!active_settings.module_switch_set.contains(cs_fp_emulation)) return nullptr;
  return lower_soft_float();
}

// Makes the operator a call to a routine named by precision and operation, such as float64_add.
// The left operand alone decides the precision, so both operands must already have the same type.
tnode* taddnode::lower_soft_float() {
  std::string prefix;
  const char* record_name = nullptr;
  switch (float_kind_of(left->resultdef)) {
    case s32real:
      prefix = "float32";
      record_name = "FLOAT32REC";
      break;
    case s64real:
      prefix = "float64";
      record_name = "FLOAT64";
      break;
    default:
      report_internal_error(ie_add_soft_float_kind);
  }
  bool exchange = false;
  const char* suffix = nullptr;
  switch (nodetype) {
    case addn: suffix = "_add"; break;
    case muln: suffix = "_mul"; break;
    case subn: suffix = "_sub"; break;
    case slashn: suffix = "_div"; break;
    case ltn: suffix = "_lt"; break;
    case lten: suffix = "_le"; break;
    // a > b is computed as b < a rather than as not (a <= b), which would be true when an operand
    // is a NaN. The same holds for >=.
    case gtn: suffix = "_lt"; exchange = true; break;
    case gten: suffix = "_le"; exchange = true; break;
    // Inequality shares the equality routine and is negated at the end, so it is true for a NaN.
    case equaln:
    case unequaln: suffix = "_eq"; break;
    default:
      // The message names the operator and both types. Nothing has been detached yet, so the node
      // is still whole when nullptr is returned.
      emit_message_guarded_3args(4053, operator_text_of_node_kind(nodetype),
                                 left->resultdef->qualified_type_name(),
                                 right->resultdef->qualified_type_name());
      return nullptr;
  }
  // This has to be set before the call is built, since the call's result is converted to resultdef
  // below.
  if (is_comparison_kind(nodetype)) resultdef = boolean_def;
  tdef* record = static_cast<ttypesym*>(lookup_system_type(record_name))->type_def;
  // The exchange must come before the operands are taken, as it works on the node's own slots.
  if (exchange) swap_operands();
  // The operands are handed over as the record type looked up above, and the result is converted
  // back from what the routine returns.
  tnode* left_value = internal_conversion(take_left(), record);
  tnode* right_value = internal_conversion(take_right(), record);
  tnode* result = internal_conversion(helper_call(prefix + suffix, {left_value, right_value}),
                                      resultdef);
  return nodetype == unequaln ? negated(result) : result;
}
