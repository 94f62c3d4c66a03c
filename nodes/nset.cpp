// Set elements, the `in` operator and ranges.

#include "nodes/nset.h"

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"

namespace {

// Types and simplifies set elements, ranges and `in` tests in the node tree. Each check_types runs
// the check on its operands first and stops working out a type once an error has been shown; a
// null return keeps the node, any other result takes its place. For `in`, check_types turns a
// bracketed list into a set, looks for an overloaded operator, converts the element and ends in
// try_simplify, which answers with a Boolean constant where the outcome is already known. Each
// first_pass runs over the operands and sets the expected location. The class objects at the end
// link the node kinds to their classes.
const tvarstateflags must_be_valid{vsf_must_be_valid};

// A constant of Boolean, type-checked.
tnode* boolean_constant(bool value, bool range_check) {
  tnode* result = tordconstnode_impl->create(ctor_node_create{},
                                             constexpr_from_int64(value ? 1 : 0), boolean_def,
                                             range_check);
  run_type_check(result);
  return result;
}

// try_simplify asks this before a fold that would drop a non-constant left operand; only a false
// answer lets the operand go.
bool may_have_side_effects(tnode* node) {
  return has_possible_side_effects(node, tmhs_flags{mhs_exceptions});
}

}  // namespace

// ---------------------------------------------------------------------------
// tsetelementnode

tsetelementnode::tsetelementnode(ctor_node_create, tnode* element, tnode* range_end)
    : tbinarynode(ctor_node_create{}, setelementn, element, range_end) {}

tsetelementnode::tsetelementnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}

tsetelementnode::tsetelementnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

// A null right operand means a single element, otherwise the node holds a range such as 1..5. The
// type comes from the left operand alone, and resultdef is left untouched after an error.
tnode* tsetelementnode::check_types() {
  run_type_check(left);
  if (right != nullptr) run_type_check(right);
  set_variable_state(left, vs_read, must_be_valid);
  if (!error_already_shown) resultdef = left->resultdef;
  return nullptr;
}

tnode* tsetelementnode::first_pass() {
  run_first_pass(left);
  if (right != nullptr) run_first_pass(right);
  if (!error_already_shown) expectloc = left->expectloc;
  return nullptr;
}

tnode* tsetelementnode::create_blank() const { return new tsetelementnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// trangenode

trangenode::trangenode(ctor_node_create, tnode* low, tnode* high)
    : tbinarynode(ctor_node_create{}, rangen, low, high) {
  if (is_narrow_string_constant(left) && is_char_constant(right)) {
    // 'abc'..'z' compares up to 'z'#0, so that every string that starts
    // with 'z' lies in the range.
    const auto character =
        static_cast<char>(constexpr_to_qword(static_cast<tordconstnode*>(right)->value) & 0xff);
    // The character has to be read out before this point, because the node that holds it is freed
    // here and its slot refilled on the next line.
    delete right;
    // The braces build a string of two bytes, the character and a zero. With parentheses the first
    // argument would be taken as a length.
    right = tstringconstnode_impl->create(ctor_node_create{}, std::string{character, '\0'});
    // The new constant has not been through the type check that the old operand may already have
    // had, so it gets its own.
    run_type_check(right);
  }
}

trangenode::trangenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}

trangenode::trangenode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

tnode* trangenode::check_types() {
  run_type_check(left);
  run_type_check(right);
  set_variable_state(left, vs_read, must_be_valid);
  set_variable_state(right, vs_read, must_be_valid);
  if (error_already_shown) return nullptr;
  // An operand flagged as a generic parameter has no final type yet, so the comparison is skipped
  // if either side is one.
  if (!left->flags.contains(nf_generic_para) && !right->flags.contains(nf_generic_para) &&
      type_compatibility(left->resultdef, right->resultdef, left->nodetype) == te_incompatible)
    complain_type_mismatch(left->resultdef, right->resultdef);
  if (!flags.contains(nf_generic_para) && left->nodetype == ordconstn &&
      right->nodetype == ordconstn) {
    // Only two constant bounds can be compared here. 9..3 is reported, 5..5 passes because the
    // test is strict, and -1..-5 is reported because its lower bound is negative too.
    const Tconstexprint low = static_cast<tordconstnode*>(left)->value;
    const Tconstexprint high = static_cast<tordconstnode*>(right)->value;
    // 0..-1 with a signed -1 is left alone: it stands for an unsigned
    // upper end written as a negative number.
    if (constexpr_less(high, low) && !(!constexpr_is_negative(low) && constexpr_is_negative(high)))
      emit_message_guarded(msg_parser_high_range_limit_low_range_limit);
  }
  // The low bound's type stands for the whole range.
  resultdef = left->resultdef;
  return nullptr;
}

tnode* trangenode::first_pass() {
  run_first_pass(left);
  run_first_pass(right);
  if (!error_already_shown) expectloc = left->expectloc;
  return nullptr;
}

tnode* trangenode::create_blank() const { return new trangenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tinnode

tinnode::tinnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node)
    : tbinopnode(ctor_node_create{}, kind, left_node, right_node) {}

tinnode::tinnode(ctor_node_create, tnode* element, tnode* set)
    : tbinopnode(ctor_node_create{}, inn, element, set) {}

tinnode::tinnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinopnode(ctor_node_load{}, kind, file) {}

tinnode::tinnode(ctor_node_blank) : tbinopnode(ctor_node_blank{}) {}

namespace {

// The kinds of ordinal that an element of a TP set may have without hint.
bool is_byte_sized_element(const tdef* def) {
  // An enumeration is judged by its highest value, not by its storage size: a maximum of 255
  // passes, 256 does not.
  if (def->kind == enumdef) return static_cast<const tenumdef*>(def)->max_value() <= 255;
  if (def->kind != orddef) return false;
  switch (static_cast<const torddef*>(def)->ord_kind) {
    case u8bit: case s8bit: case pasbool1: case pasbool8: case bool8bit: case uchar:
      return true;
    default:
      return false;
  }
}

}  // namespace

tnode* tinnode::check_types() {
  // Set before any early return, so that a failed check still leaves the node with a type. Only
  // the generic case below overrides it.
  resultdef = boolean_def;
  run_type_check(right);
  set_variable_state(right, vs_read, must_be_valid);
  if (error_already_shown) return nullptr;
  // This has to come before the overload search and the set test below, which both look at the
  // type of the right operand.
  if (def_is_array_constructor(right->resultdef)) {
    replace_array_constructor_by_set(right);
    if (error_already_shown) return nullptr;
  }
  run_type_check(left);
  set_variable_state(left, vs_read, must_be_valid);
  if (error_already_shown) return nullptr;
  if (left->resultdef == nullptr) report_internal_error(ie_in_element_without_type);

  // With a generic parameter on either side neither the conversion nor the result can be settled,
  // so the type stays undefined and the remaining steps are skipped.
  if (is_generic_parameter_type(left->resultdef) || is_generic_parameter_type(right->resultdef)) {
    resultdef = undefined_def;
    return nullptr;
  }
  tnode* self = this;
  // Tried before the right operand is required to be a set, so an overloaded `in` may take other
  // types. On success the node left in self replaces this one.
  if (find_binary_operator_overload(self, {})) return self;
  if (right->resultdef == nullptr || right->resultdef->kind != setdef) {
    emit_message_guarded(msg_sym_set_type_expected);
    if (error_already_shown) return nullptr;
  }
  auto* set_type = static_cast<tsetdef*>(right->resultdef);
  tdef* element_type = left->resultdef;
  // A 64-bit integer keeps its width: cut to 32 bits, a value far outside
  // the set would be read as one of its members.  The code generator tests
  // the whole value against the set's range first.
  const bool wide_integer = def_is_integer(element_type) && element_type->byte_size() == 8;
  if (wide_integer) {
    // Tested ahead of the TP mode branch, so a 64-bit integer stays unconverted in that mode as
    // well.
    emit_message_guarded(msg_type_the_left_operand_of_the_in);
  } else if (active_settings.mode_switch_set.contains(m_tp7)) {
    if (def_is_ordinal(element_type) && !is_byte_sized_element(element_type))
      emit_message_guarded(msg_type_the_left_operand_of_the_in);
    // The empty set has no element type to convert to; the test after these branches answers for
    // it.
    if (set_type->element_def != nullptr) insert_implicit_conversion(left, set_type->element_def);
  } else if (def_is_ordinal(element_type) && element_type->byte_size() <= 4) {
    // Two integer types are left as they are. Narrowed to a byte, 300 would become 44 and could
    // wrongly match a member; unconverted it is still seen as 300.
    if (set_type->element_def != nullptr &&
        !(def_is_integer(element_type) && def_is_integer(set_type->element_def)))
      insert_implicit_conversion(left, set_type->element_def);
  } else {
    // Reached by whatever is neither a 64-bit integer nor an ordinal of at most four bytes. It is
    // brought to longint or ulong according to its sign.
    emit_message_guarded(msg_type_the_left_operand_of_the_in);
    insert_implicit_conversion(left, def_is_signed(element_type) ? longint_def : ulong_def);
  }

  // Nothing is in the empty set: the test is False and the element is not
  // evaluated, even when it is a call.
  if (set_type->element_def == nullptr || is_empty_set_constant(right))
    return boolean_constant(false, false);
  // Runs last, so that the folding sees the operands after their conversions. A null result keeps
  // the `in` node for run time.
  return try_simplify(false);
}

// Returns a Boolean constant when the answer is known and null when it is not. A constant element
// is dealt with completely in the first block and never gets to the tests below it.
tnode* tinnode::try_simplify(bool) {
  if (left->nodetype == ordconstn) {
    const Tconstexprint value = static_cast<tordconstnode*>(left)->value;
    if (right->nodetype == setconstn) {
      // The whole value counts: one outside 0..255 is in no set.
      const bool in_range = !constexpr_less(value, constexpr_from_int64(0)) &&
                            !constexpr_greater(value, constexpr_from_int64(255));
      // Zero is only a placeholder for a value out of range; in_range already makes the answer
      // False and keeps the index within the bitmap.
      const uint32_t element = in_range ? static_cast<uint32_t>(value.value) : 0;
      const auto* set = static_cast<const tsetconstnode*>(right);
      // The set is a bitmap with eight elements to a byte, lowest bit first: element 10 is bit 2
      // of byte 1.
      const bool in_set = in_range && set->value != nullptr &&
                          ((*set->value)[element / 8] >> (element % 8) & 1) != 0;
      return boolean_constant(in_set, true);
    }
    // Even when the members are unknown, the bounds of the set type can decide. With bounds 0 to
    // 31, the constant 40 gives False, while 12 has to wait for run time.
    if (right->resultdef != nullptr && right->resultdef->kind == setdef) {
      const auto* set_type = static_cast<const tsetdef*>(right->resultdef);
      if (constexpr_less(value, constexpr_from_int64(set_type->set_low)) ||
          constexpr_greater(value, constexpr_from_int64(set_type->set_max)))
        return boolean_constant(false, true);
    }
    return nullptr;
  }
  if (right->nodetype == addn) {
    auto* sum = static_cast<tbinarynode*>(right);
    // Matches `x in [x]`, held as an empty set constant plus one element. The element must have no
    // right operand, since a range such as x..y is not this case.
    if (sum->left != nullptr && sum->left->nodetype == setconstn &&
        static_cast<tsetconstnode*>(sum->left)->element_count() == 0 && sum->right != nullptr &&
        sum->right->nodetype == setelementn &&
        static_cast<tsetelementnode*>(sum->right)->right == nullptr) {
      const tnode* element = static_cast<tsetelementnode*>(sum->right)->left;
      // The element may have been wrapped in a conversion to the set's element type, so the
      // expression beneath one conversion is compared as well.
      const bool same = nodes_equal(element, left) ||
                        (element != nullptr && element->nodetype == typeconvn &&
                         nodes_equal(static_cast<const tunarynode*>(element)->left, left));
      // Equal text is not enough: in `f in [f]` two calls may give different values, and folding
      // would drop both.
      if (same && !may_have_side_effects(left)) return boolean_constant(true, true);
    }
  }
  if (is_empty_set_constant(right) && !may_have_side_effects(left))
    return boolean_constant(false, false);
  return nullptr;
}

tnode* tinnode::first_pass() {
  // The outcome is expected in a register whatever the operands use, unlike the nodes above, which
  // take over the location of their left operand.
  expectloc = LOC_REGISTER;
  run_first_pass(right);
  run_first_pass(left);
  return nullptr;
}

tnode* tinnode::create_blank() const { return new tinnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Class references

namespace {
const TClassOf<tsetelementnode, tsetelementnodeclass> tsetelementnode_class;
const TClassOf<tinnode, tinnodeclass> tinnode_class;
const TClassOf<trangenode, trangenodeclass> trangenode_class;
const TClassOf<tcasenode, tcasenodeclass> tcasenode_class;
}  // namespace

// Nodes are created through these pointers. They are not const themselves, so they can be pointed
// at a derived class.
const tsetelementnodeclass* tsetelementnode_impl = &tsetelementnode_class;
const tinnodeclass* tinnode_impl = &tinnode_class;
const trangenodeclass* trangenode_impl = &trangenode_class;
const tcasenodeclass* tcasenode_impl = &tcasenode_class;

// The pointers are read at the time of the call. One redirected earlier puts its new class in the
// table; a later change does not reach it.
void register_nset_node_classes() {
  node_class_table[setelementn] = tsetelementnode_impl;
  node_class_table[inn] = tinnode_impl;
  node_class_table[rangen] = trangenode_impl;
  node_class_table[casen] = tcasenode_impl;
}
