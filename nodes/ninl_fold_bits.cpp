// Folding of the bit-manipulation built-ins (rotations, arithmetic right
// shifts, bit scans, population count) and of Min and Max of integers and
// of floating-point values.  Part of tinlinenode::try_simplify: each rule
// answers a replacement or nil to keep the call for the first pass.
//
// The two-argument forms and Min/Max hold a parameter chain whose first
// node carries the last source argument (the count, the second operand)
// and whose next node carries the first.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace {

const trealconstnode* as_real_constant(const tnode* node) {
  return node != nullptr && node->nodetype == realconstn
             ? static_cast<const trealconstnode*>(node)
             : nullptr;
}

int64_t width_of(const tdef* def) { return def != nullptr ? def->byte_size() : 0; }

// All bits of a width of 1, 2, 4 or 8 bytes set; 0 for another width.
uint64_t mask_of_width(int64_t width) {
  switch (width) {
    case 1: return 0xFFu;
    case 2: return 0xFFFFu;
    case 4: return 0xFFFFFFFFu;
    case 8: return ~uint64_t{0};
    default: return 0;
  }
}

// The value's low `bits` bits rotated by n (0 < n < bits).
uint64_t rotate_bits(uint64_t value, uint32_t bits, uint32_t n, bool right) {
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  value &= mask;
  const uint64_t rotated = right ? (value >> n) | (value << (bits - n))
                                 : (value << n) | (value >> (bits - n));
  return rotated & mask;
}

// The count of a constant value whose bits a rotation or shift cannot
// change may be dropped: never evaluated, unless it has side effects and
// the highest optimisation level does not allow dropping them.
bool count_may_be_dropped(tnode* count) {
  return optimizer_on(cs_opt_level4) || !has_possible_side_effects(count, tmhs_flags());
}

tnode* fold_rotate_shift(tinlinenode* node, bool for_inline) {
  const int32_t number = node->inlinenumber;
  const bool shift = number == in_sar_x || number == in_sar_x_y;
  const bool two_arguments = number == in_ror_x_y || number == in_rol_x_y || number == in_sar_x_y;

  tcallparanode* count_node = nullptr;
  tcallparanode* value_node = nullptr;
  if (two_arguments) {
    count_node = node->chain_node(1);
    value_node = node->chain_node(2);
    if (count_node == nullptr || value_node == nullptr) return nullptr;
  }
  tnode* value_expression = two_arguments ? value_node->left : node->operand_slot();
  const tordconstnode* value = as_ordinal_constant(value_expression);
  const tordconstnode* count = two_arguments ? as_ordinal_constant(count_node->left) : nullptr;

  if (two_arguments ? count != nullptr : value != nullptr) {
    // Constant count (1 for the one-argument forms).
    uint64_t c = 1;
    if (two_arguments) {
      c = count->value.value;
      if (for_inline) {
        const int64_t width = width_of(node->resultdef);
        if (shift) {
          if (width == 1 || width == 2 || width == 4)
            c &= 31;
          else if (width == 8)
            c &= 63;
          else
            report_internal_error(ie_fold_shift_count_width);
        } else {
          if (mask_of_width(width) == 0) report_internal_error(ie_fold_rotate_count_width);
          c &= static_cast<uint64_t>(width * 8 - 1);
        }
      }
      if (value == nullptr) {
        // Rotating or shifting by nothing leaves the value expression.
        if (c != 0) return nullptr;
        tnode* result = value_node->left;
        value_node->left = nullptr;
        return result;
      }
    }
    tdef* type = value->resultdef;
    const int64_t width = width_of(type);
    // A constant holds 64 bits at most.
    const uint32_t bits = static_cast<uint32_t>(std::min<int64_t>(width, 8) * 8);
    const uint32_t n = bits > 0 ? static_cast<uint32_t>(c & (bits - 1)) : 0;
    if (n == 0) {
      Tconstexprint unchanged = value->value;
      unchanged.is_signed = true;
      return ordinal_constant(unchanged, type, false);
    }
    const uint64_t v = value->value.value;
    if (shift) {
      const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
      // The vacated high bits take the sign; bits of v above the width fall
      // off with the mask.
      const uint64_t shifted = value->value.svalue() < 0
                                   ? ((mask << (bits - n)) | (v >> n)) & mask
                                   : (v >> n) & mask;
      return ordinal_constant(constexpr_from_qword(shifted), type, false);
    }
    const bool right = number == in_ror_x || number == in_ror_x_y;
    if (!right && number != in_rol_x && number != in_rol_x_y)
      report_internal_error(ie_fold_rotate_number);
    if (mask_of_width(width) == 0)
      report_internal_error(right ? ie_fold_rotate_right_width : ie_fold_rotate_left_width);
    return ordinal_constant(constexpr_from_qword(rotate_bits(v, bits, n, right)), type, false);
  }

  if (two_arguments && value != nullptr) {
    // A constant value with no bits to move or all of them set stays what
    // it is whatever the count.
    const int64_t width = width_of(node->resultdef);
    const uint64_t mask = mask_of_width(width);
    if (shift) {
      const uint64_t v = value->value.value;
      int64_t constant;
      if (v == 0)
        constant = 0;
      else if (mask != 0 && (v & mask) == mask)
        constant = -1;
      else
        return nullptr;
      if (!count_may_be_dropped(count_node->left)) return nullptr;
      return ordinal_constant(constexpr_from_int64(constant), node->resultdef, true);
    }
    if (mask == 0) report_internal_error(ie_fold_rotate_constant_width);
    const uint64_t m = value->value.value & mask;
    if (m != 0 && m != mask) return nullptr;
    if (!count_may_be_dropped(count_node->left)) return nullptr;
    return ordinal_constant(constexpr_from_qword(m), node->resultdef, true);
  }
  return nullptr;
}

tnode* fold_bit_scan(tinlinenode* node) {
  const tordconstnode* argument = as_ordinal_constant(node->operand_slot());
  if (argument == nullptr) return nullptr;
  const bool lowest = node->inlinenumber == in_bsf_x;
  const uint64_t mask = mask_of_width(width_of(argument->resultdef));
  if (mask == 0) report_internal_error(lowest ? ie_fold_bsf_width : ie_fold_bsr_width);
  const uint64_t bits = argument->value.value & mask;
  // No bit set: 255.
  uint64_t index = 255;
  if (bits != 0)
    index = lowest ? static_cast<uint64_t>(std::countr_zero(bits))
                   : static_cast<uint64_t>(63 - std::countl_zero(bits));
  return ordinal_constant(constexpr_from_qword(index), node->resultdef, false);
}

tnode* fold_popcnt(tinlinenode* node) {
  const tordconstnode* argument = as_ordinal_constant(node->operand_slot());
  if (argument == nullptr) return nullptr;
  // The bits of the value as the argument's type stores it, so that a
  // negative value counts its two's complement within that width.
  const int64_t width = width_of(argument->resultdef);
  uint64_t bits = argument->value.value;
  if (width > 0 && width < 8) bits &= (uint64_t{1} << (width * 8)) - 1;
  return ordinal_constant(constexpr_from_qword(static_cast<uint64_t>(std::popcount(bits))),
                          node->resultdef, false);
}

tnode* fold_min_max_integer(tinlinenode* node) {
  tcallparanode* second = node->chain_node(1);
  tcallparanode* first = node->chain_node(2);
  if (second == nullptr || first == nullptr) return nullptr;
  const int32_t number = node->inlinenumber;
  const bool is_min = number == in_min_dword || number == in_min_longint ||
                      number == in_min_qword || number == in_min_int64;
  // Min takes P from the first argument, Max from the second.
  tnode* p = is_min ? first->left : second->left;
  tnode* q = is_min ? second->left : first->left;
  const tordconstnode* p_constant = as_ordinal_constant(p);
  const tordconstnode* q_constant = as_ordinal_constant(q);

  // A constant at or beyond the bound of the result type decides the
  // result without the other operand, which is then not evaluated.
  tdef* type = node->resultdef;
  auto bound_test = [&](const tordconstnode* x, tnode* other) -> tnode* {
    if (!def_is_integer(type)) report_internal_error(ie_fold_min_max_bound_type);
    const bool at_low = constexpr_less_equal(x->value, ordinal_low_bound(type));
    const bool at_high = constexpr_greater_equal(x->value, ordinal_high_bound(type));
    if (at_low) return is_min ? ordinal_constant(x->value, type, false) : other->copy_tree();
    if (at_high) return is_min ? other->copy_tree() : ordinal_constant(x->value, type, false);
    return nullptr;
  };

  if (p_constant != nullptr) {
    tnode* result = nullptr;
    if (q_constant != nullptr) {
      const Tconstexprint a = p_constant->value;
      const Tconstexprint b = q_constant->value;
      Tconstexprint chosen;
      switch (number) {
        case in_min_dword: case in_max_dword: {
          const uint32_t x = static_cast<uint32_t>(a.value);
          const uint32_t y = static_cast<uint32_t>(b.value);
          chosen = constexpr_from_qword(is_min ? std::min(x, y) : std::max(x, y));
          break;
        }
        case in_min_longint: case in_max_longint: {
          const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(a.value));
          const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(b.value));
          chosen = constexpr_from_int64(is_min ? std::min(x, y) : std::max(x, y));
          break;
        }
        default:
          // The 64-bit forms compare with each value's own signedness.
          if (is_min)
            chosen = constexpr_less(b, a) ? b : a;
          else
            chosen = constexpr_greater(b, a) ? b : a;
          break;
      }
      result = ordinal_constant(chosen, type, false);
    }
    if (tnode* bounded = bound_test(p_constant, q)) {
      delete result;
      return bounded;
    }
    return result;
  }
  if (q_constant != nullptr) return bound_test(q_constant, p);
  return nullptr;
}

tnode* fold_min_max_real(tinlinenode* node) {
  tcallparanode* second = node->chain_node(1);
  tcallparanode* first = node->chain_node(2);
  if (second == nullptr || first == nullptr) return nullptr;
  const bool is_min = node->inlinenumber == in_min_single || node->inlinenumber == in_min_double;
  tnode* a_node = first->left;
  tnode* b_node = second->left;
  const trealconstnode* a = as_real_constant(a_node);
  const trealconstnode* b = as_real_constant(b_node);
  const double infinity = HUGE_VAL;
  tdef* type = node->resultdef;

  if (a != nullptr) {
    const double x = a->value;
    if (std::isnan(x)) return b_node->copy_tree();
    if (x == -infinity) return is_min ? real_constant(-infinity, type) : b_node->copy_tree();
    if (x == infinity) return is_min ? b_node->copy_tree() : real_constant(infinity, type);
    if (b == nullptr) return nullptr;
    // Unordered or equal: the second value.
    const double y = b->value;
    return real_constant((is_min ? x < y : x > y) ? x : y, type);
  }
  if (b != nullptr) {
    const double y = b->value;
    if (std::isnan(y)) return real_constant(folded_nan(), type);
    if (y == -infinity) return is_min ? real_constant(-infinity, type) : a_node->copy_tree();
    if (y == infinity) return is_min ? a_node->copy_tree() : real_constant(infinity, type);
  }
  return nullptr;
}

}  // namespace

tnode* tinlinenode::try_simplify_bits(bool for_inline) {
  switch (inlinenumber) {
    case in_ror_x: case in_ror_x_y: case in_rol_x: case in_rol_x_y:
    case in_sar_x_y: case in_sar_x:
      return fold_rotate_shift(this, for_inline);
    case in_bsf_x: case in_bsr_x:
      return fold_bit_scan(this);
    case in_popcnt_x:
      return fold_popcnt(this);
    case in_min_dword: case in_min_longint: case in_max_dword: case in_max_longint:
    case in_min_qword: case in_min_int64: case in_max_qword: case in_max_int64:
      return fold_min_max_integer(this);
    case in_max_single: case in_max_double: case in_min_single: case in_min_double:
      return fold_min_max_real(this);
    default:
      return nullptr;
  }
}
