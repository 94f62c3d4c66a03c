// Folding and simplification of conversions: a conversion of a constant
// becomes a constant of the target type, integer conversions that do
// nothing once overflow and range checking are off disappear, and a 64-bit
// integer expression that is narrowed to 32 bits or less at once is
// computed in 32 bits instead.

#include <cstdint>
#include <memory>

#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/npass.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"

namespace {

bool explicit_or_internal(const tnode* node) {
  return node->flags.contains(nf_explicit) || node->flags.contains(nf_internal);
}

void set_flag(tnode* node, tnodeflag flag, bool on) {
  if (on)
    node->flags.include(flag);
  else
    node->flags.exclude(flag);
}

bool is_operator_kind(tnodetype kind) {
  switch (kind) {
    case addn:
    case muln:
    case subn:
    case divn:
    case modn:
    case orn:
    case xorn:
    case shrn:
    case shln:
    case andn:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Whether a 64-bit expression can be computed in 32 bits

// Whether a shift count is known to stay below 32, the width of the
// narrowed shift: a 32-bit shift uses the count's low five bits only, where
// a 64-bit one moves the value out of the low half.
bool shift_count_below_narrow_width(const tnode* count) {
  while (count->nodetype == typeconvn && !explicit_or_internal(count) &&
         static_cast<const ttypeconvnode*>(count)->left != nullptr)
    count = static_cast<const ttypeconvnode*>(count)->left;
  const Tconstexprint width = constexpr_from_int64(32);
  if (count->nodetype == ordconstn) {
    const Tconstexprint value = static_cast<const tordconstnode*>(count)->value;
    return !constexpr_is_negative(value) && value < width;
  }
  const tdef* type = count->resultdef;
  if (type == nullptr || (type->kind != orddef && type->kind != enumdef)) return false;
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(type, low, high);
  return !constexpr_is_negative(low) && high < width;
}

// The state of one walk of can_narrow_64bit_expression.
struct tnarrowcheck {
  const tordtypeset& leaf_kinds;
  Tconstexprint low, high;
  bool got_signed = false;
  bool seen_signed = false;
  bool seen_unsigned = false;
  bool got_minus_one = false;
  bool got_div_mod = false;

  bool in_range(Tconstexprint value) const { return low <= value && value <= high; }

  // A value the narrowed expression can take as it is, or through the
  // implicit widening it already has.
  bool leaf(const tnode* n) {
    const tdef* type = n->resultdef;
    if (type == nullptr || type->kind != orddef) return false;
    if (def_is_signed(type))
      seen_signed = true;
    else
      seen_unsigned = true;
    if (n->nodetype == ordconstn &&
        constexpr_equal(static_cast<const tordconstnode*>(n)->value, constexpr_from_int64(-1)))
      got_minus_one = true;
    if (leaf_kinds.contains(static_cast<const torddef*>(type)->ord_kind)) {
      if (def_is_signed(type)) got_signed = true;
      return true;
    }
    if (!def_is_integer(type) || explicit_or_internal(n)) return false;
    bool signed_leaf = false;
    if (n->nodetype == typeconvn) {
      const tnode* operand = static_cast<const ttypeconvnode*>(n)->left;
      const tdef* from = operand != nullptr ? operand->resultdef : nullptr;
      if (from == nullptr || from->kind != orddef ||
          !leaf_kinds.contains(static_cast<const torddef*>(from)->ord_kind))
        return false;
      signed_leaf = def_is_signed(from);
    } else if (n->nodetype == ordconstn) {
      const Tconstexprint value = static_cast<const tordconstnode*>(n)->value;
      if (!in_range(value)) return false;
      signed_leaf = constexpr_is_negative(value);
    } else {
      return false;
    }
    if (signed_leaf) {
      got_signed = true;
      seen_signed = true;
    } else {
      seen_unsigned = true;
    }
    return true;
  }

  // A leaf whose value is never negative: the high bits that a 64-bit
  // right shift brings down are then zeros, as in 32 bits.
  bool unsigned_leaf(const tnode* n) {
    const bool had_signed = got_signed;
    got_signed = false;
    const bool result = leaf(n) && !got_signed;
    got_signed = got_signed || had_signed;
    return result;
  }

  // `top` is the expression being narrowed itself: a division or right
  // shift there is computed in 32 bits, below it is kept whole.
  bool check(const tnode* n, bool top) {
    if (leaf(n)) return true;
    switch (n->nodetype) {
      case addn:
      case muln:
      case divn:
      case modn:
      case shln:
      case andn: {
        const auto* b = static_cast<const tbinarynode*>(n);
        const bool is_div_mod = n->nodetype == divn || n->nodetype == modn;
        if (is_div_mod) got_div_mod = true;
        // A quotient or remainder computed in 32 bits needs its operands'
        // exact values, not their low bits.
        const bool operands_fit = is_div_mod && top ? leaf(b->left) && leaf(b->right)
                                                    : check(b->left, false) &&
                                                          check(b->right, false);
        if (operands_fit && !(is_div_mod && got_minus_one) &&
            (n->nodetype != shln || shift_count_below_narrow_width(b->right)))
          return true;
        // And-ing with a narrow value gives a narrow value whatever the
        // other side is.
        return n->nodetype == andn && (leaf(b->right) || leaf(b->left));
      }
      case subn:
      case orn:
      case xorn: {
        const auto* b = static_cast<const tbinarynode*>(n);
        if (n->nodetype == subn) got_signed = true;
        return check(b->left, false) && check(b->right, false);
      }
      case shrn: {
        const auto* b = static_cast<const tbinarynode*>(n);
        if (!top) return leaf(b->left) && check(b->right, false);
        return unsigned_leaf(b->left) && check(b->right, false) &&
               shift_count_below_narrow_width(b->right);
      }
      case unaryminusn:
        got_signed = true;
        return check(static_cast<const tunarynode*>(n)->left, false);
      case notn:
        return check(static_cast<const tunarynode*>(n)->left, false);
      default:
        return false;
    }
  }
};

// Whether an operand of a signed division fits the signed type without a
// run-time test: smaller than it, or as large and signed.
bool fits_signed_type(const tnode* operand, const tdef* signed_type) {
  const tnode* value = operand;
  if (operand->nodetype == typeconvn && static_cast<const ttypeconvnode*>(operand)->left != nullptr)
    value = static_cast<const ttypeconvnode*>(operand)->left;
  const tdef* type = value->resultdef;
  if (type == nullptr) return false;
  const int64_t size = type->byte_size();
  const int64_t signed_size = signed_type->byte_size();
  return size < signed_size || (size == signed_size && def_is_signed(type));
}

// The narrowed signed div or mod `n` as a block that tests its divisor for
// -1 at run time: the quotient of the smallest value by -1 does not fit
// the narrow type (and traps in 32 bits), so that case is computed at the
// full width of the saved operands.
tnode* divisor_test_block(tnode* n, const tbinarynode* saved) {
  tdef* type = n->resultdef;
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, type,
                                            static_cast<int32_t>(type->byte_size()), tt_persistent,
                                            true);
  append_statement(last, temp);

  tnode* narrowed_divisor = static_cast<tbinarynode*>(n)->right->copy_tree();
  tnode* condition = taddnode_impl->create(
      ctor_node_create_internal{}, equaln, narrowed_divisor,
      tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(-1), type, false));
  tnode* wide = tmoddivnode_impl->create(
      ctor_node_create{}, n->nodetype, saved->left->copy_tree(),
      tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(-1),
                                 saved->right->resultdef, false));
  tnode* then_branch = tassignmentnode_impl->create(
      ctor_node_create_internal{}, ttemprefnode_impl->create(ctor_node_create{}, temp), wide);
  tnode* else_branch = tassignmentnode_impl->create(
      ctor_node_create_internal{}, ttemprefnode_impl->create(ctor_node_create{}, temp), n);
  append_statement(last, tifnode_impl->create(ctor_node_create_internal{}, condition, then_branch,
                                              else_branch));
  append_statement(last,
                   ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  append_statement(last, ttemprefnode_impl->create(ctor_node_create{}, temp));
  tnode* result = block;
  run_type_check(result);
  return result;
}

}  // namespace

bool can_narrow_64bit_expression(const tnode* expression, bool& got_signed,
                                 const tordtypeset& leaf_kinds, Tconstexprint low,
                                 Tconstexprint high) {
  tnarrowcheck walk{leaf_kinds, low, high};
  const bool result =
      walk.check(expression, true) && (!walk.got_div_mod || walk.seen_signed != walk.seen_unsigned);
  got_signed = walk.got_signed;
  return result;
}

void narrow_64bit_expression(int32_t depth, tnode*& n, tdef* target, bool force_unsigned,
                             tdef* signed_type, tdef* unsigned_type) {
  // Below the top, a division or right shift depends on the high bits of
  // its operands: it is kept whole and its result converted.
  // So is a left shift by a count that may reach 32 (met on the side of an
  // and-ing with a narrow value).
  if (depth > 0 && (n->nodetype == divn || n->nodetype == modn || n->nodetype == shrn ||
                    (n->nodetype == shln &&
                     !shift_count_below_narrow_width(static_cast<tbinarynode*>(n)->right)))) {
    insert_internal_conversion(n, target);
    return;
  }
  if (is_operator_kind(n->nodetype)) {
    auto* b = static_cast<tbinarynode*>(n);
    b->flags.exclude(nf_internal);
    if (force_unsigned || !def_is_signed(b->resultdef)) {
      narrow_64bit_expression(depth + 1, b->left, unsigned_type, force_unsigned, signed_type,
                              unsigned_type);
      narrow_64bit_expression(depth + 1, b->right, unsigned_type, force_unsigned, signed_type,
                              unsigned_type);
      b->resultdef = unsigned_type;
      return;
    }
    const bool needs_test = (b->nodetype == divn || b->nodetype == modn) &&
                            !(fits_signed_type(b->left, signed_type) &&
                              fits_signed_type(b->right, signed_type));
    std::unique_ptr<tnode> saved(needs_test ? b->copy_tree() : nullptr);
    narrow_64bit_expression(depth + 1, b->left, signed_type, force_unsigned, signed_type,
                            unsigned_type);
    narrow_64bit_expression(depth + 1, b->right, signed_type, force_unsigned, signed_type,
                            unsigned_type);
    b->resultdef = signed_type;
    if (needs_test) n = divisor_test_block(n, static_cast<const tbinarynode*>(saved.get()));
    return;
  }
  switch (n->nodetype) {
    case typeconvn: {
      auto* conversion = static_cast<ttypeconvnode*>(n);
      conversion->totypedef = target;
      conversion->resultdef = nullptr;
      conversion->convtype = tc_none;
      run_type_check(n);
      return;
    }
    case unaryminusn:
    case notn: {
      auto* u = static_cast<tunarynode*>(n);
      u->flags.exclude(nf_internal);
      tdef* type = !force_unsigned && def_is_signed(u->resultdef) ? signed_type : unsigned_type;
      narrow_64bit_expression(depth + 1, u->left, type, force_unsigned, signed_type,
                              unsigned_type);
      u->resultdef = type;
      return;
    }
    default:
      insert_internal_conversion(n, target);
      return;
  }
}

namespace {

// Fits the value of an ordinal constant to the target type of its
// conversion (the caller's constant keeps its kind); false when the
// conversion stays for its run-time range check.
bool fit_ordinal_constant(ttypeconvnode* node, tordconstnode* constant, tdef* from, tdef* target,
                          bool for_inline) {
  const tnodeflags& flags = node->flags;
  const tlocalswitches& localswitches = node->localswitches;
  // A fold after the type check meets constants that an
  // optimisation put in place of variables: an implicit conversion
  // of one that does not fit keeps the run-time range check, or
  // cuts the value silently without it, as the unoptimised program
  // does (the type check reports the constants a program spells
  // out).
  const bool implicit = !flags.contains(nf_absolute) && !flags.contains(nf_explicit) &&
                        !flags.contains(nf_internal);
  if (for_inline && implicit && localswitches.contains(cs_check_range)) {
    Tconstexprint low;
    Tconstexprint high;
    ordinal_bounds(target, low, high);
    if (constant->value < low || high < constant->value) return false;
  }
  if (!flags.contains(nf_generic_para)) {
    // A constant of a given type converted to another of its size
    // keeps its bits, as the run-time conversion does.
    const bool reinterpreted = implicit && constant->type_given && from != nullptr &&
                               def_is_integer(from) && def_is_integer(target) &&
                               from->byte_size() == target->byte_size() &&
                               !localswitches.contains(cs_check_range);
    const bool silent = flags.contains(nf_absolute) || flags.contains(nf_internal) ||
                        reinterpreted ||
                        (for_inline && (flags.contains(nf_explicit) || implicit));
    fit_constant_to_type(target, constant->value, silent, flags.contains(nf_explicit),
                         localswitches.contains(cs_check_range));
  }
  const int64_t target_size = target->byte_size();
  if (from != nullptr && target_size < from->byte_size() &&
      (target_size == 1 || target_size == 2 || target_size == 4)) {
    if (!def_is_signed(target)) {
      const uint64_t mask = target_size == 1   ? 0xFFu
                            : target_size == 2 ? 0xFFFFu
                                               : 0xFFFFFFFFu;
      constant->value = constexpr_and(constant->value, constexpr_from_qword(mask));
      constant->value.is_signed = false;
    } else {
      constant->value = constexpr_and(constant->value, constexpr_from_int64(-1));
      constant->value.is_signed = true;
    }
  }
  return true;
}

// An ordinal constant converted to an ordinal type: the constant with the
// target type, or nil when the conversion stays.
tnode* fold_ordinal_constant(ttypeconvnode* node, tordconstnode* constant, tdef* target,
                             bool for_inline) {
  const tnodeflags& flags = node->flags;
  set_flag(constant, nf_explicit,
           flags.contains(nf_absolute) || flags.contains(nf_explicit) ||
               flags.contains(nf_internal));
  // An integer cast gives the constant its type; conversions that the
  // operators insert keep that.
  if ((flags.contains(nf_absolute) || flags.contains(nf_explicit)) && def_is_integer(target))
    constant->type_given = true;
  tdef* from = constant->resultdef;
  // The value the conversion gives at run time: from an integer, or
  // between booleans of other sizes or kinds, any value other than 0
  // is true and each kind has its own true; only a boolean of the
  // same size and kind keeps its bits.
  const bool normalised =
      def_is_boolean(target) && from != nullptr &&
      (!def_is_boolean(from) || def_is_c_boolean(from) || def_is_c_boolean(target) ||
       from->byte_size() != target->byte_size());
  if (normalised) {
    const bool is_true = !constexpr_equal(constant->value, constexpr_from_int64(0));
    if (def_is_pascal_boolean(target))
      constant->value = constexpr_from_qword(is_true ? 1 : 0);
    else
      constant->value = constexpr_from_int64(is_true ? -1 : 0);
  } else if (!fit_ordinal_constant(node, constant, from, target, for_inline)) {
    return nullptr;
  }
  constant->resultdef = target;
  constant->typedef_ = target;
  constant->value.is_signed = def_is_signed(target);
  return node->take_left();
}

// An integer constant converted to currency: scaled when the conversion
// is a currency one and the constant is not yet.
tnode* fold_ordinal_constant_to_currency(ttypeconvnode* node, tordconstnode* constant,
                                         tdef* target) {
  tnode* result;
  if (node->flags.contains(nf_is_currency) && !node->flags.contains(nf_internal) &&
      !constant->flags.contains(nf_is_currency)) {
    result = tordconstnode_impl->create(
        ctor_node_create{}, scale_constant_to_currency(constant->value), target, false);
    result->flags.include(nf_is_currency);
  } else {
    result = tordconstnode_impl->create(ctor_node_create{}, constant->value, target, false);
  }
  return result;
}

// A real constant converted to another real type or to currency; nil for
// other conversions.
tnode* fold_real_constant(ttypeconvnode* node, tdef* target) {
  tnode* result;
  if (node->convtype == tc_real_2_currency)
    result = node->check_real_2_currency();
  else if (node->convtype == tc_real_2_real)
    result = node->check_real_2_real();
  else
    return nullptr;
  if (result == nullptr) result = node->take_left();
  if (result->nodetype == realconstn) {
    auto* old = static_cast<trealconstnode*>(result);
    result = trealconstnode_impl->create(ctor_node_create{}, old->value, target);
    if (old->flags.contains(nf_is_currency)) result->flags.include(nf_is_currency);
    if (explicit_or_internal(node)) result->flags.include(nf_explicit);
    delete old;
  }
  return result;
}

// A pointer constant converted to a pointer or an ordinal type; nil when
// the conversion is not folded.
tnode* fold_pointer_constant(ttypeconvnode* node, tdef* target) {
  auto* constant = static_cast<tpointerconstnode*>(node->left);
  if (target->kind == pointerdef) {
    constant->resultdef = target;
    set_flag(constant, nf_explicit, explicit_or_internal(node));
    return node->take_left();
  }
  if (def_is_ordinal(target)) {
    tnode* result = tordconstnode_impl->create(ctor_node_create{},
                                               constexpr_from_qword(constant->value), target,
                                               !node->flags.contains(nf_explicit));
    if (explicit_or_internal(node)) result->flags.include(nf_explicit);
    return result;
  }
  return nullptr;
}

// A string constant converted to a string type, or an empty heap string
// converted to a pointer (nil); nil when the conversion is not folded.
tnode* fold_string_constant(ttypeconvnode* node, tdef* target) {
  auto* constant = static_cast<tstringconstnode*>(node->left);
  tdef* from = constant->resultdef;
  const tconverttype convtype = node->convtype;
  if (target->kind == stringdef &&
      (convtype == tc_equal ||
       (convtype == tc_string_2_string &&
        (!(def_is_widechar_array(from) || def_is_wide_or_unicode_string(from)) ||
         def_is_heap_string(target))))) {
    const uint16_t code_page = static_cast<tstringdef*>(target)->code_page;
    if (def_is_ansistring(target) && (code_page == 0 || code_page == code_page_none) &&
        !node->flags.contains(nf_internal))
      constant->convert_representation(ansistring_def_for_code_page());
    else
      constant->convert_representation(target);
    return node->take_left();
  }
  if (convtype != tc_cstring_2_pchar && def_is_heap_string(from) && constant->length == 0 &&
      target->kind == pointerdef && tstringconstnode::empty_string_is_nil())
    return tnilnode_impl->create(ctor_node_create{});
  return nullptr;
}

// Nil converted to an ordinal, a pointer or another type that is a plain
// address; nil when the conversion is not folded.
tnode* fold_nil(ttypeconvnode* node, tdef* target) {
  if (target->kind == orddef) {
    tnode* result =
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(0), target, true);
    if (explicit_or_internal(node)) result->flags.include(nf_explicit);
    return result;
  }
  if (target->kind == pointerdef) {
    tnode* result = tnilnode_impl->create(ctor_node_create{});
    result->resultdef = target;
    if (explicit_or_internal(node)) result->flags.include(nf_explicit);
    return result;
  }
  // A method pointer, nested routine variable or block is more than an
  // address: its nil is made by the conversion's lowering.
  if (target->kind == procvardef &&
      !static_cast<tabstractprocdef*>(target)->is_plain_code_address_for_target())
    return nullptr;
  if (!def_is_open_array(target)) {
    node->left->resultdef = target;
    if (explicit_or_internal(node)) node->left->flags.include(nf_explicit);
    return node->take_left();
  }
  return nullptr;
}

// Whether a boolean-to-integer conversion gives every value of the boolean's
// storage unchanged. Only then may a later integer conversion take its place,
// since another one cuts the value first (Word of a LongBool, Byte or Word of
// a ByteBool, whose True is -1).
bool bool_2_int_keeps_value(const ttypeconvnode* conversion) {
  const tdef* source = conversion->left->resultdef;
  const tdef* target = conversion->resultdef;
  const int64_t from_bytes = source->byte_size();
  const int64_t to_bytes = target->byte_size();
  if (def_is_signed(source)) return def_is_signed(target) && to_bytes >= from_bytes;
  return to_bytes > from_bytes || (to_bytes == from_bytes && !def_is_signed(target));
}

// Integer conversions that check nothing: a 64-bit expression narrowed to
// 32 bits or less is computed in 32 bits, and a conversion to the
// operand's own type or over a boolean-to-integer one goes.
tnode* drop_unchecked_integer_conversion(ttypeconvnode* node, tdef* target) {
  const tconverttype convtype = node->convtype;
  if ((convtype == tc_int_2_int || convtype == tc_int_2_bool || convtype == tc_bool_2_int) &&
      !node->localswitches.contains(cs_check_overflow) &&
      !node->localswitches.contains(cs_check_range) &&
      (target->kind == pointerdef || target->kind == orddef || target->kind == enumdef)) {
    tnode*& left = node->left;
    if (target->byte_size() <= 4 && def_is_64bit_integer(left->resultdef) &&
        (is_operator_kind(left->nodetype) || left->nodetype == unaryminusn ||
         left->nodetype == notn)) {
      static const tordtypeset leaf_kinds{u8bit, u16bit, u32bit, s8bit, s16bit, s32bit};
      bool got_signed = false;
      if (can_narrow_64bit_expression(left, got_signed, leaf_kinds, constexpr_from_int64(INT32_MIN),
                                      constexpr_from_int64(UINT32_MAX)))
        narrow_64bit_expression(0, left, nullptr, !got_signed, longint_def, ulong_def);
    }
    if (types_are_equal(left->resultdef, target)) return node->take_left();
    if (convtype == tc_int_2_int && left->nodetype == typeconvn &&
        static_cast<ttypeconvnode*>(left)->convtype == tc_bool_2_int &&
        bool_2_int_keeps_value(static_cast<ttypeconvnode*>(left))) {
      auto* inner = static_cast<ttypeconvnode*>(left);
      inner->totypedef = target;
      inner->resultdef = target;
      return node->take_left();
    }
  }
  return nullptr;
}

}  // namespace

tnode* ttypeconvnode::try_simplify(bool for_inline) {
  tdef* target = resultdef;
  tnode* result = nullptr;
  switch (left->nodetype) {
    case ordconstn: {
      auto* constant = static_cast<tordconstnode*>(left);
      if (target->kind == pointerdef && convtype != tc_cchar_2_pchar) {
        result = tpointerconstnode_impl->create(
            ctor_node_create{}, static_cast<uint32_t>(constant->value.value), target);
        if (explicit_or_internal(this)) result->flags.include(nf_explicit);
        return result;
      }
      if (def_is_ordinal(target) && convtype != tc_char_2_char)
        return fold_ordinal_constant(this, constant, target, for_inline);
      if (convtype == tc_int_2_int && def_is_currency(target))
        return fold_ordinal_constant_to_currency(this, constant, target);
      break;
    }
    case realconstn:
      return fold_real_constant(this, target);
    case pointerconstn:
      result = fold_pointer_constant(this, target);
      break;
    case stringconstn:
      result = fold_string_constant(this, target);
      break;
    case niln:
      result = fold_nil(this, target);
      break;
    default:
      break;
  }
  if (result != nullptr) return result;
  return drop_unchecked_integer_conversion(this, target);
}
