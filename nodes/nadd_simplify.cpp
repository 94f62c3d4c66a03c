// Constant folding and algebraic simplification of binary operators:
// taddnode::try_simplify.  The rules run in one fixed order; the first that
// yields a replacement ends the simplification (a few change the node in
// place).  Pairs of constants fold to one constant; one constant operand
// gives the integer, subtraction, real and boolean identities; the
// reassociations, range tests, rotations and other patterns run only
// under the level-2 optimizer switch.  Rewrites that would change an IEEE
// result (a zero operand of a real operation) need fast math.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/constexp.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"

namespace {

Tconstexprint ce(int64_t v) { return constexpr_from_int64(v); }

bool fast_math() { return optimizer_on(cs_opt_fastmath); }

bool pure(tnode* node) { return !has_possible_side_effects(node, tmhs_flags{}); }
bool pure_with_exceptions(tnode* node) {
  return !has_possible_side_effects(node, tmhs_flags{mhs_exceptions});
}

tnode* ordinal(Tconstexprint value, tdef* def, bool range_check) {
  return tordconstnode_impl->create(ctor_node_create{}, value, def, range_check);
}
tnode* boolean_constant(bool value, tdef* def, bool range_check) {
  return ordinal(ce(value ? 1 : 0), def, range_check);
}
tnode* add_node(tnodetype kind, tnode* a, tnode* b) {
  return taddnode_impl->create(ctor_node_create{}, kind, a, b);
}
tnode* internal_add_node(tnodetype kind, tnode* a, tnode* b) {
  return taddnode_impl->create(ctor_node_create_internal{}, kind, a, b);
}

Tconstexprint ord_value(const tnode* node) { return static_cast<const tordconstnode*>(node)->value; }
double real_value(const tnode* node) { return static_cast<const trealconstnode*>(node)->value; }

bool is_integer_or_pointer(const tdef* def) { return def_is_integer(def) || def_is_pointer(def); }

// Type-checks the node in the slot and lets it simplify itself once more,
// as the type check of a finished operator does.
void check_and_simplify(tnode*& slot) {
  run_type_check(slot);
  if (tnode* simplified = slot->try_simplify(false)) {
    delete slot;
    slot = simplified;
    run_type_check(slot);
  }
}

// The argument of a built-in node with one argument, taken out of it.
tnode* take_single_argument(tnode* inline_node) {
  auto* in = static_cast<tinlinenode*>(inline_node);
  if (in->left != nullptr && in->left->nodetype == callparan)
    return static_cast<tunarynode*>(in->left)->take_left();
  return in->take_left();
}

tnode* single_argument_list(tnode* value) {
  return tcallparanode_impl->create(ctor_node_create{}, value, nullptr);
}

// The comparison that holds exactly when this one does not.
tnodetype negated(tnodetype kind) {
  switch (kind) {
    case ltn: return gten;
    case gten: return ltn;
    case lten: return gtn;
    case gtn: return lten;
    case equaln: return unequaln;
    case unequaln: return equaln;
    default: return kind;
  }
}

// ---------------------------------------------------------------------------
// Pairs of constants

bool folds_as_ordinals(const taddnode* node) {
  const tnode* l = node->left;
  const tnode* r = node->right;
  const tnodetype k = node->nodetype;
  if (is_integer_constant(l) && is_integer_constant(r)) return true;
  if (is_boolean_constant(l) && is_boolean_constant(r) &&
      (is_comparison_kind(k) || k == orn || k == xorn || k == slashn || k == andn))
    return true;
  if (is_enum_constant(l) && is_enum_constant(r) &&
      (operator_allowed_on_enumerations(k) || node->flags.contains(nf_internal)))
    return true;
  if (is_integer_constant(l) && is_pointer_or_nil_constant(r) && (k == addn || k == subn)) return true;
  if (is_pointer_or_nil_constant(l) && is_integer_constant(r) && k == addn) return true;
  if (is_pointer_or_nil_constant(l) && is_pointer_or_nil_constant(r) &&
      (k == subn || is_comparison_kind(k)))
    return true;
  return l->nodetype == ordconstn && r->nodetype == ordconstn && def_is_currency(l->resultdef) &&
         def_is_currency(r->resultdef);
}

tnode* pointer_result(Tconstexprint value, tdef* def) {
  return tpointerconstnode_impl->create(ctor_node_create{},
                                        static_cast<uint32_t>(constexpr_to_qword(value)), def);
}

tnode* fold_ordinals(taddnode* node, bool keep_type) {
  tnode* l = node->left;
  tnode* r = node->right;
  tdef* ld = l->resultdef;
  tdef* result_type = node->resultdef;
  Tconstexprint lv = constant_ordinal_value(l);
  Tconstexprint rv = constant_ordinal_value(r);
  const bool left_scaled = l->flags.contains(nf_is_currency);
  const bool right_scaled = r->flags.contains(nf_is_currency);
  if (left_scaled && !right_scaled) rv = rv * ce(10000);
  if (right_scaled && !left_scaled) lv = lv * ce(10000);
  const bool any_pointer = is_pointer_or_nil_constant(l) || is_pointer_or_nil_constant(r);
  const bool overflow_checks = node->localswitches.contains(cs_check_overflow);

  auto mark = [&](tnode* result) {
    if (def_is_currency(result_type) && result->nodetype == ordconstn)
      result->flags.include(nf_is_currency);
    return result;
  };
  // Two signed operands give a signed result: one beyond the signed range
  // overflowed too.
  auto overflowed = [&](const Tconstexprint& value) {
    return value.overflow || (lv.is_signed && rv.is_signed && !value.is_signed &&
                              value.value > static_cast<uint64_t>(INT64_MAX));
  };
  auto integer_result = [&](Tconstexprint value, bool range_check) -> tnode* {
    if (overflowed(value)) {
      emit_message(msg_parser_overflow_in_arithmetic_operation);
      return create_integer_constant(ce(0));
    }
    if (def_is_integer(ld)) return mark(make_ordinal_constant(value, result_type, keep_type, range_check));
    return mark(ordinal(value, result_type, !def_is_enum(ld)));
  };
  // A fold after the type check (keep_type) meets constants that an
  // optimisation put in place of variables: a result that overflows, or
  // leaves the node's type under overflow checking, stays an operation, so
  // that the program fails or wraps at run time as it does unoptimised
  // (the type check reports the constants a program spells out).
  auto left_to_run_time = [&](const Tconstexprint& value) {
    if (!keep_type || any_pointer) return false;
    if (overflowed(value)) return true;
    if (!overflow_checks || !def_is_integer(ld) || result_type == nullptr ||
        result_type->kind != orddef)
      return false;
    Tconstexprint low;
    Tconstexprint high;
    ordinal_bounds(result_type, low, high);
    return value < low || high < value;
  };
  // An operand whose type the program gave makes the result what the
  // operation computes in the node's type at run time.
  const bool run_time_typed = (is_type_given_constant(l) || is_type_given_constant(r)) &&
                              !any_pointer && def_is_integer(ld) && result_type != nullptr &&
                              def_is_integer(result_type) && !def_is_currency(result_type);
  auto arithmetic_result = [&](Tconstexprint value) -> tnode* {
    if (left_to_run_time(value)) return nullptr;
    if (run_time_typed) return make_run_time_ordinal_constant(value, result_type, overflow_checks);
    if (overflowed(value)) {
      emit_message(msg_parser_overflow_in_arithmetic_operation);
      return create_integer_constant(ce(0));
    }
    if (any_pointer) return pointer_result(value, result_type);
    return integer_result(value, overflow_checks);
  };
  auto comparison_result = [&](bool value) { return boolean_constant(value, boolean_def, true); };

  switch (node->nodetype) {
    case addn: return arithmetic_result(rv + lv);
    case subn:
      if (is_pointer_or_nil_constant(l) && is_pointer_or_nil_constant(r) &&
          node->localswitches.contains(cs_typed_addresses) &&
          !node->addnodeflags.contains(anf_has_pointerdiv) && def_is_pointer(ld) &&
          static_cast<tpointerdef*>(ld)->pointed_def != nullptr &&
          static_cast<tpointerdef*>(ld)->pointed_def->byte_size() > 1)
        report_internal_error(ie_add_fold_undivided_pointer_difference);
      return arithmetic_result(lv - rv);
    case muln: {
      Tconstexprint product = lv * rv;
      // Two scaled operands under a product marked as currency make the
      // product scaled twice, which the rounding division built around it
      // brings back: it folds as it is.  Otherwise the product of the
      // (now scaled) operands is divided by the scale once, rounded to the
      // nearest whole, halves away from zero, as at run time.
      const bool twice_scaled =
          left_scaled && right_scaled && node->flags.contains(nf_is_currency);
      if (!overflowed(product) && def_is_currency(result_type) && !twice_scaled) {
        const Tconstexprint quotient = product / ce(10000);
        product = quotient + constexpr_mod(product, ce(10000)) / ce(5000);
        if (!node->flags.contains(nf_is_currency)) product = product / ce(10000);
      }
      return arithmetic_result(product);
    }
    case ltn: return comparison_result(lv < rv);
    case lten: return comparison_result(!(rv < lv));
    case gtn: return comparison_result(rv < lv);
    case gten: return comparison_result(!(lv < rv));
    case equaln: return comparison_result(lv == rv);
    case unequaln: return comparison_result(!(lv == rv));
    case orn:
    case xorn:
    case andn: {
      const Tconstexprint value =
          node->nodetype == orn ? (lv | rv) : node->nodetype == xorn ? (lv ^ rv) : (lv & rv);
      if (run_time_typed) return make_run_time_ordinal_constant(value, result_type, false);
      if (def_is_integer(ld)) return mark(make_ordinal_constant(value, result_type, keep_type, false));
      return mark(ordinal(value, result_type, true));
    }
    case slashn: {
      double a = constexpr_to_real(constant_ordinal_value(l));
      double b = constexpr_to_real(constant_ordinal_value(r));
      if (left_scaled && !right_scaled) a /= 10000.0;
      if (right_scaled && !left_scaled) b /= 10000.0;
      return real_constant(a / b, node->resultrealdef);
    }
    default: report_internal_error(ie_add_fold_ordinal_kind);
  }
}

tnode* fold_reals(taddnode* node) {
  double lv = real_value(node->left);
  double rv = real_value(node->right);
  const bool left_scaled = node->left->flags.contains(nf_is_currency);
  const bool right_scaled = node->right->flags.contains(nf_is_currency);
  const bool scaled = node->flags.contains(nf_is_currency);
  auto result = [&](double value, bool currency) {
    tnode* folded = real_constant(value, node->resultrealdef);
    if (currency) folded->flags.include(nf_is_currency);
    return folded;
  };
  auto comparison_result = [&](bool value) { return boolean_constant(value, boolean_def, true); };
  switch (node->nodetype) {
    case addn: return result(lv + rv, scaled);
    case subn: return result(lv - rv, scaled);
    case muln:
      if (scaled) {
        if (left_scaled && right_scaled) {
          rv /= 10000.0;
        } else if (!left_scaled && !right_scaled) {
          if (std::fabs(lv) < std::fabs(rv))
            lv *= 10000.0;
          else
            rv *= 10000.0;
        }
      } else {
        if (left_scaled) lv /= 10000.0;
        if (right_scaled) rv /= 10000.0;
      }
      return result(lv * rv, scaled);
    case slashn:
      if (scaled && left_scaled && right_scaled) return result((lv / rv) * 10000.0, true);
      return result(lv / rv, left_scaled && !right_scaled);
    case ltn: return comparison_result(lv < rv);
    case lten: return comparison_result(lv <= rv);
    case gtn: return comparison_result(lv > rv);
    case gten: return comparison_result(lv >= rv);
    case equaln: return comparison_result(lv == rv);
    case unequaln: return comparison_result(!(lv == rv));
    default: report_internal_error(ie_add_fold_real_kind);
  }
}

bool is_wide_kind_constant(const tnode* node) {
  return node->nodetype == stringconstn &&
         is_wide_const_string_kind(static_cast<const tstringconstnode*>(node)->kind);
}

// The bytes of a narrow string constant or a char constant.
std::string narrow_bytes(const tnode* node) {
  if (node->nodetype == ordconstn)
    return std::string(1, static_cast<char>(constexpr_to_qword(ord_value(node)) & 0xff));
  const auto* s = static_cast<const tstringconstnode*>(node);
  if (s->length == 0) return std::string();
  return std::string(s->char_data(), static_cast<std::size_t>(s->length));
}

// The bytes of the two narrow operands of an addition, joined and followed
// by the terminating zero.  The addition is replaced by the folded constant
// and freed with its operands, so a string constant on the left gives up
// its bytes to the result: a long chain a + b + c + ... folds from the
// left, and copying the ever longer left side at each step would make it
// quadratic.
std::vector<char> joined_narrow_bytes(taddnode* node) {
  std::vector<char> bytes;
  if (node->left->nodetype == stringconstn) {
    auto* left = static_cast<tstringconstnode*>(node->left);
    bytes = std::move(left->value);
    bytes.resize(static_cast<std::size_t>(left->length));
    left->value.clear();
    left->length = 0;
  } else {
    const std::string a = narrow_bytes(node->left);
    bytes.assign(a.begin(), a.end());
  }
  if (node->right->nodetype == stringconstn) {
    const auto* right = static_cast<const tstringconstnode*>(node->right);
    if (right->length > 0)
      bytes.insert(bytes.end(), right->char_data(), right->char_data() + right->length);
  } else {
    const std::string b = narrow_bytes(node->right);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  bytes.push_back('\0');
  return bytes;
}

tnode* comparison_of_order(tnodetype kind, int32_t order) {
  bool value = false;
  switch (kind) {
    case ltn: value = order < 0; break;
    case lten: value = order <= 0; break;
    case gtn: value = order > 0; break;
    case gten: value = order >= 0; break;
    case equaln: value = order == 0; break;
    case unequaln: value = order != 0; break;
    default: break;
  }
  return boolean_constant(value, boolean_def, true);
}

// The order of two texts as Extended Pascal relates strings: the shorter
// one counts as padded with blanks to the length of the longer.
template <typename Unit>
int32_t blank_padded_order(const Unit* a, std::size_t a_length, const Unit* b,
                           std::size_t b_length) {
  const std::size_t n = a_length > b_length ? a_length : b_length;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t x = i < a_length ? static_cast<uint32_t>(a[i]) : uint32_t{' '};
    const uint32_t y = i < b_length ? static_cast<uint32_t>(b[i]) : uint32_t{' '};
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool blank_padded_relations() {
  return active_settings.mode_switch_set.contains(m_extpas);
}

tnode* fold_strings(taddnode* node) {
  const tnodetype kind = node->nodetype;
  if (is_wide_kind_constant(node->left) && is_wide_kind_constant(node->right)) {
    const auto* l = static_cast<const tstringconstnode*>(node->left);
    const auto* r = static_cast<const tstringconstnode*>(node->right);
    if (kind != addn && blank_padded_relations()) {
      const tcompilerwidestring* a = l->wide_value;
      const tcompilerwidestring* b = r->wide_value;
      return comparison_of_order(
          kind, blank_padded_order(a->data.data(), static_cast<std::size_t>(a->length),
                                   b->data.data(), static_cast<std::size_t>(b->length)));
    }
    if (kind == addn) {
      tcompilerwidestring* joined = nullptr;
      new_widestring(joined);
      widestring_copy(l->wide_value, joined);
      widestring_append(joined, r->wide_value);
      tnode* result = tstringconstnode_impl->create(ctor_node_create_from_widestring{}, joined);
      dispose_widestring(joined);
      return result;
    }
    if (!is_comparison_kind(kind)) report_internal_error(ie_add_fold_wide_string_kind);
    return comparison_of_order(kind, widestring_compare(l->wide_value, r->wide_value));
  }
  if (kind == addn) {
    tdef* target = node->resultdef;
    if (def_is_ansistring(target) && static_cast<tstringdef*>(target)->code_page == code_page_none)
      target = ansistring_def_for_code_page();
    tnode* result = tstringconstnode_impl->create(ctor_node_create_from_buffer{}, nullptr, 0, target);
    static_cast<tstringconstnode*>(result)->value = joined_narrow_bytes(node);
    static_cast<tstringconstnode*>(result)->length =
        static_cast<int32_t>(static_cast<tstringconstnode*>(result)->value.size() - 1);
    run_type_check(result);
    if (target != nullptr && target->kind == stringdef) {
      static_cast<tstringconstnode*>(result)->convert_representation(target);
      result->resultdef = target;
    }
    return result;
  }
  if (!is_comparison_kind(kind)) report_internal_error(ie_add_fold_string_kind);
  const std::string a = narrow_bytes(node->left);
  const std::string b = narrow_bytes(node->right);
  if (blank_padded_relations())
    return comparison_of_order(
        kind, blank_padded_order(reinterpret_cast<const unsigned char*>(a.data()), a.size(),
                                 reinterpret_cast<const unsigned char*>(b.data()), b.size()));
  return comparison_of_order(kind, compare_byte_ranges(a.data(), b.data(), a.size(), b.size()));
}

bool is_plain_set_constant(const tnode* node) {
  return node->nodetype == setconstn && static_cast<const tsetconstnode*>(node)->left == nullptr &&
         static_cast<const tsetconstnode*>(node)->value != nullptr;
}

tnode* fold_sets(taddnode* node) {
  const tconstsetbytes& a = *static_cast<const tsetconstnode*>(node->left)->value;
  const tconstsetbytes& b = *static_cast<const tsetconstnode*>(node->right)->value;
  tconstsetbytes result{};
  auto subset = [](const tconstsetbytes& x, const tconstsetbytes& y) {
    for (std::size_t i = 0; i < x.size(); ++i)
      if ((x[i] & ~y[i]) != 0) return false;
    return true;
  };
  switch (node->nodetype) {
    case addn:
    case muln:
    case subn:
    case symdifn:
      for (std::size_t i = 0; i < result.size(); ++i) {
        switch (node->nodetype) {
          case addn: result[i] = a[i] | b[i]; break;
          case muln: result[i] = a[i] & b[i]; break;
          case subn: result[i] = a[i] & static_cast<uint8_t>(~b[i]); break;
          default: result[i] = a[i] ^ b[i]; break;
        }
      }
      return tsetconstnode_impl->create(ctor_node_create{}, &result, node->resultdef);
    case lten: return boolean_constant(subset(a, b), boolean_def, true);
    case gten: return boolean_constant(subset(b, a), boolean_def, true);
    case equaln: return boolean_constant(a == b, boolean_def, true);
    case unequaln: return boolean_constant(a != b, boolean_def, true);
    default: report_internal_error(ie_add_fold_set_kind);
  }
}

// ---------------------------------------------------------------------------
// Integer identities and subtraction (rules A and S)

// The reassociated constant operand type-checked and simplified again, then
// converted back to the operation's former type unless that is a pointer.
void refold_operand(tnode*& folded, tdef* old_type) {
  folded->resultdef = nullptr;
  check_and_simplify(folded);
  if (!def_is_pointer(old_type)) {
    folded = internal_conversion(folded, old_type);
    run_type_check(folded);
  }
}

// A type-checked copy of the rebuilt node in its former type.
tnode* retyped_copy(const taddnode* node, tdef* old_type) {
  tnode* copy = node->copy_tree();
  copy->resultdef = nullptr;
  tnode* result = internal_conversion(copy, old_type);
  run_type_check(result);
  return result;
}

// (c1 op x) op c or (x op c1) op c becomes x op (c1 op c) with the
// constants folded; the node is rebuilt in place and a copy returned.
tnode* reassociate_constants(taddnode* node) {
  auto* inner = static_cast<taddnode*>(node->left);
  tdef* old_type = node->resultdef;
  const bool constant_first = is_integer_constant(inner->left);
  if (constant_first) {
    // (c1 op x) op c: the inner node becomes c1 op c, the outer one
    // (folded) op x.
    std::swap(inner->right, node->right);
  } else {
    // (x op c1) op c: the inner node becomes c op c1, the outer one x op
    // (folded).
    std::swap(inner->left, node->right);
    std::swap(node->left, node->right);
  }
  tnode*& folded = constant_first ? node->left : node->right;
  refold_operand(folded, old_type);
  if (def_is_pointer(old_type) && !constant_first) {
    tdef* pointed = static_cast<tpointerdef*>(old_type)->pointed_def;
    if (pointed != nullptr && pointed->byte_size() > 1) {
      folded = tmoddivnode_impl->create(ctor_node_create{}, divn, folded,
                                        ordinal(ce(pointed->byte_size()), ptr_sint_def, false));
      run_type_check(folded);
    }
  }
  return retyped_copy(node, old_type);
}

// Whether folding the constants of (x op c1) op c into x op (c1 op c)
// keeps what the two operations compute.  A sum or product of the
// constants beyond 64 bits (which constant propagation may bring together)
// is left to run time, where it wraps or traps as the switches say.  A
// checked sum or product must trap exactly where the two operations would:
// that holds when both constants of a sum have the same sign, or both
// factors of a product are positive, and the folded constant lies in the
// operation's type: then the inner result overflows only where the whole
// does.  Bitwise operations and pointer arithmetic never trap.
bool reassociation_keeps_overflow_check(const taddnode* node) {
  const auto* inner = static_cast<const taddnode*>(node->left);
  const tnodetype kind = node->nodetype;
  if (kind != addn && kind != muln) return true;
  if (def_is_pointer(node->resultdef)) return true;
  const Tconstexprint c = ord_value(node->right);
  const Tconstexprint c1 =
      ord_value(is_integer_constant(inner->left) ? inner->left : inner->right);
  const Tconstexprint folded = kind == addn ? c1 + c : c1 * c;
  // Two signed constants give a signed result: one beyond the signed
  // range overflowed too.
  if (folded.overflow || (c.is_signed && c1.is_signed && !folded.is_signed &&
                          folded.value > static_cast<uint64_t>(INT64_MAX)))
    return false;
  if (!node->localswitches.contains(cs_check_overflow) &&
      !inner->localswitches.contains(cs_check_overflow))
    return true;
  const Tconstexprint zero = ce(0);
  if (kind == addn ? (c < zero) != (c1 < zero) : !(c > zero) || !(c1 > zero)) return false;
  return ordinal_low_bound(node->resultdef) <= folded &&
         folded <= ordinal_high_bound(node->resultdef);
}

// Rules A1 to A5; A1 changes the node and lets the others run.
tnode* integer_identities(taddnode* node) {
  const tnodetype kind = node->nodetype;
  if ((kind == addn || kind == muln || kind == orn || kind == xorn || kind == andn) &&
      is_integer_constant(node->left) && is_integer_or_pointer(node->right->resultdef))
    node->swap_operands();
  if (!is_integer_constant(node->right) || !is_integer_or_pointer(node->left->resultdef)) return nullptr;
  const Tconstexprint c = ord_value(node->right);
  if (c == ce(0)) {
    if (kind == addn || kind == subn || kind == orn || kind == xorn) return node->take_left();
    if ((kind == muln || kind == andn) && (optimizer_on(cs_opt_level4) || pure(node->left)))
      return ordinal(ce(0), node->resultdef, true);
  }
  if (c == ce(1) && kind == muln) return internal_conversion(node->take_left(), node->resultdef);
  if (node->left->nodetype == kind &&
      (kind == addn || kind == muln || kind == orn || kind == xorn || kind == andn) &&
      type_compatibility(node->resultdef, node->left->resultdef, node->left->nodetype) == te_exact &&
      (is_integer_constant(left_of(node->left)) || is_integer_constant(right_of(node->left))) &&
      reassociation_keeps_overflow_check(node))
    return reassociate_constants(node);
  if (c == ce(-1) && kind == muln) {
    tdef* ld = node->left->resultdef;
    return internal_conversion(tunaryminusnode_impl->create(ctor_node_create{}, node->take_left()), ld);
  }
  return nullptr;
}

tnode* subtraction_rewrites(taddnode* node) {
  tnode* l = node->left;
  tnode* r = node->right;
  tdef* rd = r->resultdef;
  if (def_is_signed(rd) && is_integer_constant(l) && ord_value(l) == ce(-1))
    return tnotnode_impl->create(ctor_node_create{}, r->copy_tree());
  if (is_integer_constant(l) && is_integer_or_pointer(rd)) {
    if (ord_value(l) == ce(0))
      return internal_conversion(tunaryminusnode_impl->create(ctor_node_create{}, r->copy_tree()), rd);
  } else if (l->nodetype == niln && def_is_pointer(rd)) {
    return internal_conversion(
        tunaryminusnode_impl->create(ctor_node_create{},
                                     internal_conversion(r->copy_tree(), node->resultdef)),
        node->resultdef);
  }
  if (r->nodetype == modn && is_integer_constant(right_of(r)) && nodes_equal(left_of(r), l) && pure(l)) {
    tnode* divisor = static_cast<tbinarynode*>(r)->take_right();
    tnode* dividend = node->take_left();
    return add_node(muln, tmoddivnode_impl->create(ctor_node_create{}, divn, dividend, divisor->copy_tree()),
                    divisor);
  }
  if (def_is_signed(l->resultdef) && is_integer_constant(r) && ord_value(r) == ce(1) &&
      l->nodetype == unaryminusn)
    return tnotnode_impl->create(ctor_node_create{}, left_of(l)->copy_tree());
  return nullptr;
}

// ---------------------------------------------------------------------------
// Real identities (rules R1 to R5)

// The zero rules change IEEE results (signed zeros, NaN and infinities), so
// they apply only under fast math.  x - x and x / x fold only once the tree
// is checked (keep_type), as in integer_pair_rules.
tnode* real_identities(taddnode* node, bool keep_type) {
  const tnodetype kind = node->nodetype;
  tnode* l = node->left;
  tnode* r = node->right;
  if (kind == addn && l->nodetype == unaryminusn)
    return add_node(subn, node->take_right(), static_cast<tunarynode*>(l)->take_left());
  if (kind == addn && r->nodetype == unaryminusn)
    return add_node(subn, node->take_left(), static_cast<tunarynode*>(r)->take_left());
  if (kind == subn && r->nodetype == unaryminusn)
    return add_node(addn, node->take_left(), static_cast<tunarynode*>(r)->take_left());
  if ((kind == muln || kind == slashn) && l->nodetype == unaryminusn && r->nodetype == unaryminusn)
    return add_node(kind, static_cast<tunarynode*>(l)->take_left(),
                    static_cast<tunarynode*>(r)->take_left());
  auto doubled = [&](tnode* operand) -> tnode* {
    if (pure_with_exceptions(operand) && estimate_complexity(operand) < 2)
      return internal_add_node(addn, operand->copy_tree(), operand->copy_tree());
    return nullptr;
  };
  if (is_real_constant(l)) {
    const double c = real_value(l);
    if (c == 0.0 && fast_math()) {
      if (kind == addn) return node->take_right();
      if ((kind == muln || kind == slashn) && pure_with_exceptions(r)) return node->take_left();
      if (kind == subn)
        return internal_conversion(tunaryminusnode_impl->create(ctor_node_create{}, node->take_right()),
                                   r->resultdef);
    }
    if (c == 1.0 && kind == muln) return r->copy_tree();
    if (c == 2.0 && kind == muln)
      if (tnode* sum = doubled(r)) return sum;
  } else if (is_real_constant(r)) {
    const double c = real_value(r);
    if (c == 0.0) {
      // x - 0.0 is x for every x; x + 0.0 is not for -0.0.
      if (kind == subn || (kind == addn && fast_math())) return l->copy_tree();
      if (kind == muln && fast_math() && pure_with_exceptions(l)) return r->copy_tree();
    }
    if (c == 1.0 && (kind == muln || kind == slashn)) return l->copy_tree();
    if (c == 2.0 && kind == muln)
      if (tnode* sum = doubled(l)) return sum;
  } else if (keep_type && (kind == subn || kind == slashn) && fast_math() &&
             optimizer_on(cs_opt_level2) && nodes_equal(l, r) && pure_with_exceptions(l)) {
    return real_constant(kind == subn ? 0.0 : 1.0, l->resultdef);
  }
  return nullptr;
}

bool is_normal_number(double v) { return std::fpclassify(v) == FP_NORMAL; }
bool is_exact_power_of_two(double v) {
  if (!is_normal_number(v)) return false;
  int exponent = 0;
  return std::fabs(std::frexp(v, &exponent)) == 0.5;
}

// Division by a constant becomes multiplication by its reciprocal; true
// when the node was changed.
bool reciprocal_rule(taddnode* node) {
  if (node->nodetype != slashn) return false;
  tnode* r = node->right;
  tdef* rd = r->resultdef;
  if (def_is_currency(rd) || def_is_comp(rd)) return false;
  // Only a quotient of floating types: a currency quotient is computed on
  // scaled values (marked nf_is_currency), whose scaling constants the
  // folding of constant pairs treats apart, so a reciprocal among them
  // is scaled again.
  const tdef* ld = node->left->resultdef;
  if (!def_is_binary_real(node->resultdef) || ld == nullptr || ld->kind != floatdef ||
      def_is_currency(ld) || def_is_comp(ld) || rd == nullptr ||
      (rd->kind != floatdef && rd->kind != orddef))
    return false;
  if (node->flags.contains(nf_is_currency) || node->left->flags.contains(nf_is_currency) ||
      r->flags.contains(nf_is_currency))
    return false;
  const bool applies =
      (fast_math() && r->nodetype == ordconstn) ||
      (is_real_constant(r) && ((fast_math() && is_normal_number(real_value(r))) ||
                               is_exact_power_of_two(real_value(r))));
  if (!applies) return false;
  if (r->nodetype == ordconstn) {
    const Tconstexprint value = ord_value(r);
    if (value == ce(0)) return false;
    node->nodetype = muln;
    tnode* reciprocal = real_constant(1.0 / constexpr_to_real(value), node->resultdef);
    run_type_check(reciprocal);
    delete node->right;
    node->right = reciprocal;
    return true;
  }
  auto* constant = static_cast<trealconstnode*>(r);
  node->nodetype = muln;
  std::unique_ptr<trealconstnode> rounded(static_cast<trealconstnode*>(
      real_constant(1.0 / constant->value, constant->typedef_ != nullptr ? constant->typedef_ : rd)));
  constant->value = rounded->value;
  constant->value_currency = rounded->value_currency;
  return true;
}

// ---------------------------------------------------------------------------
// Boolean identities (rules B1 to B3)

bool is_routine_address(const tnode* node) {
  if (node->nodetype != typeconvn || !def_is_untyped_pointer(node->resultdef)) return false;
  const tnode* inner = left_of(const_cast<tnode*>(node));
  if (inner == nullptr || inner->nodetype != typeconvn ||
      static_cast<const ttypeconvnode*>(inner)->convtype != tc_proc_2_procvar)
    return false;
  const tnode* load = left_of(const_cast<tnode*>(inner));
  return load != nullptr && load->nodetype == loadn && load->resultdef != nullptr &&
         load->resultdef->kind == procdef;
}

tnode* boolean_identities(taddnode* node) {
  const tnodetype kind = node->nodetype;
  if (def_is_boolean(node->left->resultdef) && def_is_boolean(node->right->resultdef)) {
    for (int side = 0; side < 2; ++side) {
      tnode* constant = side == 0 ? node->left : node->right;
      tnode* other = side == 0 ? node->right : node->left;
      if (!is_boolean_constant(constant)) continue;
      const bool k = !(ord_value(constant) == ce(0));
      auto take = [&](bool the_constant) {
        return (side == 0) == the_constant ? node->take_left() : node->take_right();
      };
      if ((kind == andn && k) || (kind == orn && !k) || (kind == xorn && !k)) return take(false);
      if (pure(other) && ((kind == orn && k) || (kind == andn && !k))) return take(true);
      if (kind == xorn && k) return tnotnode_impl->create(ctor_node_create{}, take(false));
      break;
    }
  }
  if (kind != equaln && kind != unequaln) return nullptr;
  if (is_routine_address(node->left) && nodes_equal(node->left, node->right))
    return boolean_constant(kind == equaln, node->resultdef, false);
  tnode* l = strip_noop_conversions(node->left);
  tnode* r = strip_noop_conversions(node->right);
  if (is_inline_node_of(l, in_typeinfo_x) && is_inline_node_of(r, in_typeinfo_x)) {
    const tnode* a = static_cast<tinlinenode*>(l)->argument_value(0);
    const tnode* b = static_cast<tinlinenode*>(r)->argument_value(0);
    auto usable = [](const tnode* arg) {
      return arg != nullptr && arg->resultdef != nullptr && arg->resultdef->kind != errordef &&
             arg->resultdef->kind != undefineddef;
    };
    if (usable(a) && usable(b)) {
      const bool same = a->resultdef == b->resultdef;
      return boolean_constant(kind == equaln ? same : !same, node->resultdef, false);
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Rules under the level-2 optimizer switch (O1 to O14)

bool is_string_or_char_const(const tnode* node) {
  return node->nodetype == stringconstn || is_char_constant(node);
}

// c1 op (c2 op x) becomes (c1 op c2) op x.
tnode* reassociate_right(taddnode* node) {
  auto* inner = static_cast<taddnode*>(node->right);
  tdef* old_type = node->resultdef;
  std::swap(node->left, inner->right);  // node: x op (c2 op c1)... see below
  // inner is now c2 op c1 with the operands in the wrong order for a
  // concatenation; put c1 first again.
  std::swap(inner->left, inner->right);
  std::swap(node->left, node->right);
  refold_operand(node->left, old_type);
  return retyped_copy(node, old_type);
}

// (x op c1) op c2 becomes x op (c1 op c2).
tnode* reassociate_left(taddnode* node) {
  auto* inner = static_cast<taddnode*>(node->left);
  tdef* old_type = node->resultdef;
  // inner: x op c1 -> c1 op c2; node: x op inner.
  tnode* x = inner->left;
  inner->left = inner->right;
  inner->right = node->right;
  node->right = inner;
  node->left = x;
  refold_operand(node->right, old_type);
  return retyped_copy(node, old_type);
}

struct tbound {
  bool ok = false;
  bool is_lower = false;
  Tconstexprint value;
  tnode* expression = nullptr;
};

// One comparison read as a bound of its non-constant operand.
tbound bound_of(tnode* comparison, bool negate) {
  tbound b;
  tnode* l = left_of(comparison);
  tnode* r = right_of(comparison);
  tnodetype kind = comparison->nodetype;
  tnode* constant = nullptr;
  if (r->nodetype == ordconstn) {
    constant = r;
    b.expression = l;
  } else if (l->nodetype == ordconstn) {
    constant = l;
    b.expression = r;
    kind = mirrored_kind(kind);
  } else {
    return b;
  }
  if (negate) kind = negated(kind);
  const Tconstexprint c = ord_value(constant);
  switch (kind) {
    case ltn: b.value = c - ce(1); b.is_lower = false; break;
    case lten: b.value = c; b.is_lower = false; break;
    case gtn: b.value = c + ce(1); b.is_lower = true; break;
    case gten: b.value = c; b.is_lower = true; break;
    default: return b;
  }
  b.ok = !b.value.overflow;
  return b;
}

bool is_order_comparison(const tnode* node) {
  return node->nodetype == ltn || node->nodetype == lten || node->nodetype == gtn ||
         node->nodetype == gten;
}

// A value as a constant of the unsigned type of its width.
tnode* unsigned_constant(Tconstexprint value, tdef* type) {
  const int64_t size = type->byte_size();
  uint64_t bits = value.value;
  if (size < 8) bits &= (uint64_t{1} << (size * 8)) - 1;
  return ordinal(constexpr_from_qword(bits), type, false);
}

tnode* range_test(taddnode* node) {
  const bool is_or = node->nodetype == orn;
  if (!is_or && node->nodetype != andn) return nullptr;
  if (!is_order_comparison(node->left) || !is_order_comparison(node->right)) return nullptr;
  if (!pure(node->left) || !pure(node->right)) return nullptr;
  const tbound a = bound_of(node->left, is_or);
  const tbound b = bound_of(node->right, is_or);
  if (!a.ok || !b.ok || a.is_lower == b.is_lower || !nodes_equal(a.expression, b.expression)) return nullptr;
  const tbound& low = a.is_lower ? a : b;
  const tbound& high = a.is_lower ? b : a;
  if (high.value < low.value) return nullptr;
  tdef* xdef = low.expression->resultdef;
  if (!def_is_ordinal(xdef) && !def_is_enum(xdef)) return nullptr;
  tdef* t = unsigned_type_of_same_size(xdef);
  if (t == nullptr) return nullptr;
  tnode* shifted = internal_conversion(
      internal_add_node(subn, internal_conversion(low.expression->copy_tree(), t),
                        unsigned_constant(low.value, t)),
      t);
  return internal_add_node(is_or ? gtn : lten, shifted, unsigned_constant(high.value - low.value, t));
}

bool is_equality_constant(const tnode* node) {
  return is_integer_constant(node) || is_pointer_or_nil_constant(node) || is_char_constant(node);
}

tnode* equalities_joined(taddnode* node) {
  if (node->nodetype != andn || node->left->nodetype != equaln || node->right->nodetype != equaln)
    return nullptr;
  if (!pure(node->left) || !pure_with_exceptions(node->right)) return nullptr;
  auto split = [](tnode* equality, tnode*& x, tnode*& c) {
    tnode* l = left_of(equality);
    tnode* r = right_of(equality);
    if (is_equality_constant(r)) {
      x = l;
      c = r;
    } else if (is_equality_constant(l)) {
      x = r;
      c = l;
    } else {
      return false;
    }
    return true;
  };
  tnode *x1, *c1, *x2, *c2;
  if (!split(node->left, x1, c1) || !split(node->right, x2, c2)) return nullptr;
  if (x1->resultdef == nullptr || x2->resultdef == nullptr ||
      x1->resultdef->byte_size() != x2->resultdef->byte_size())
    return nullptr;
  tdef* u = nullptr;
  switch (x1->resultdef->byte_size()) {
    case 1: u = byte_def; break;
    case 2: u = word_def; break;
    case 4: u = ulong_def; break;
    case 8: u = qword_def; break;
    default: report_internal_error(ie_add_equalities_size);
  }
  auto as_u = [u](tnode* operand) { return internal_conversion(operand->copy_tree(), u); };
  return internal_add_node(
      equaln,
      internal_add_node(orn, internal_add_node(xorn, as_u(x1), as_u(c1)),
                        internal_add_node(xorn, as_u(x2), as_u(c2))),
      ordinal(ce(0), u, false));
}

tnode* boolean_pair_rules(taddnode* node) {
  if (node->nodetype != orn && node->nodetype != andn) return nullptr;
  if (nodes_equal(node->left, node->right) && pure(node->left)) return node->take_left();
  auto known = [](const tnode* n) { return n->expectloc != LOC_INVALID && n->expectloc != LOC_JUMP; };
  if (pure_with_exceptions(node->right) && is_short_circuit_op(node) &&
      estimate_complexity(node->right) < 3 && known(node->left) && known(node->right)) {
    node->localswitches.include(cs_full_boolean_eval);
    node->addnodeflags.exclude(anf_short_bool);
    return node->copy_tree();
  }
  return nullptr;
}

tnode* length_against_zero(taddnode* node) {
  tnodetype kind = node->nodetype;
  if (!is_comparison_kind(kind)) return nullptr;
  tnode* length;
  tnode* other;
  if (is_inline_node_of(node->left, in_length_x)) {
    length = node->left;
    other = node->right;
  } else if (is_inline_node_of(node->right, in_length_x)) {
    length = node->right;
    other = node->left;
    kind = mirrored_kind(kind);
  } else {
    return nullptr;
  }
  if (!is_integer_constant(other) || !(ord_value(other) == ce(0))) return nullptr;
  auto* in = static_cast<tinlinenode*>(length);
  tnode* argument = in->argument_value(0);
  if (argument == nullptr || def_is_shortstring(argument->resultdef)) return nullptr;
  switch (kind) {
    case lten:
    case equaln:
    case gtn:
    case unequaln: {
      tnode* is_nil = internal_add_node(
          equaln, internal_conversion(take_single_argument(length), void_pointer),
          tpointerconstnode_impl->create(ctor_node_create{}, 0, void_pointer));
      if (kind == lten || kind == equaln) return is_nil;
      return tnotnode_impl->create(ctor_node_create{}, is_nil);
    }
    case ltn:
    case gten:
      if (!length->transient_flags.contains(tnf_pass1_done))
        emit_message(kind == ltn ? msg_type_comparison_might_be_always_false_due
                                 : msg_type_comparison_might_be_always_true_due);
      if (!pure(argument)) return nullptr;
      return boolean_constant(kind == gten, node->resultdef, true);
    default: return nullptr;
  }
}

// x - x, x xor x, x < x and the like.  Only once the tree is checked
// (keep_type): folded while it is checked, the 0 would be a constant of
// the source to the division, remainder or index reading it, whose error
// would stop the compile where the program faults at run time, if ever.
tnode* integer_pair_rules(taddnode* node, bool keep_type) {
  if (keep_type && optimizer_on(cs_opt_level3) && nodes_equal(node->left, node->right) &&
      pure(node->left)) {
    switch (node->nodetype) {
      case subn: case ltn: case gtn: case unequaln: case xorn:
        return ordinal(ce(0), node->resultdef, true);
      case lten: case gten: case equaln:
        return ordinal(ce(1), node->resultdef, true);
      case orn: case andn:
        return node->take_left();
      default: break;
    }
  }
  return length_against_zero(node);
}

bool is_length_of_open_or_dynamic_array(const tnode* node) {
  if (!is_inline_node_of(node, in_length_x)) return false;
  const tnode* argument = static_cast<const tinlinenode*>(node)->argument_value(0);
  return argument != nullptr &&
         (def_is_dynamic_array(argument->resultdef) || def_is_open_array(argument->resultdef));
}

tnode* high_of(tnode* length) {
  return tinlinenode_impl->create(ctor_node_create{}, in_high_x, false, take_single_argument(length));
}

tnode* length_against_high(taddnode* node) {
  const tnodetype kind = node->nodetype;
  if ((kind == ltn || kind == gten) && is_length_of_open_or_dynamic_array(node->right))
    return add_node(kind == ltn ? lten : gtn, node->take_left(), high_of(node->right));
  if ((kind == lten || kind == gtn) && is_length_of_open_or_dynamic_array(node->left))
    return add_node(kind == lten ? ltn : gten, high_of(node->left), node->take_right());
  return nullptr;
}

tnode* rotation(taddnode* node) {
  if (node->nodetype != addn && node->nodetype != orn) return nullptr;
  tnode* l = node->left;
  tnode* r = node->right;
  const bool left_shl = l->nodetype == shln && r->nodetype == shrn;
  if (!left_shl && !(l->nodetype == shrn && r->nodetype == shln)) return nullptr;
  tnode* x = left_of(l);
  if (!nodes_equal(x, left_of(r)) || !def_is_integer(x->resultdef) ||
      static_cast<torddef*>(x->resultdef)->ord_kind == customint || !pure(x))
    return nullptr;
  tnode* k = right_of(l);
  tnode* m = right_of(r);
  const int64_t bits = 8 * x->resultdef->byte_size();
  auto is_bits_minus = [bits](tnode* n, tnode* amount) {
    return n->nodetype == subn && is_integer_constant(left_of(n)) &&
           ord_value(left_of(n)) == ce(bits) && nodes_equal(right_of(n), amount);
  };
  auto rotate = [](int32_t number, tnode* shift) {
    auto* s = static_cast<tbinarynode*>(shift);
    tnode* amount = s->take_right();
    tnode* value = s->take_left();
    return tinlinenode_impl->create(
        ctor_node_create{}, number, false,
        tcallparanode_impl->create(ctor_node_create{}, amount, single_argument_list(value)));
  };
  const bool constants = is_integer_constant(k) && is_integer_constant(m) &&
                         ce(0) < ord_value(k) && ce(0) < ord_value(m) &&
                         ord_value(m) == ce(bits) - ord_value(k);
  if (constants || (is_bits_minus(m, k) && pure(k)))
    return rotate(left_shl ? in_rol_x_y : in_ror_x_y, l);
  if (is_bits_minus(k, m)) return rotate(left_shl ? in_ror_x_y : in_rol_x_y, r);
  return nullptr;
}

bool match_bit_selection(tnode* p, tnode* q, tnode* r, tnode* not_q, void*) {
  (void)p;
  (void)r;
  return not_q->nodetype == notn && nodes_equal(left_of(not_q), q);
}
tnode* build_bit_selection(tnode* p, tnode* q, tnode* r, tnode*, void*) {
  return internal_add_node(
      xorn, r->copy_tree(),
      internal_add_node(andn, internal_add_node(xorn, r->copy_tree(), p->copy_tree()), q->copy_tree()));
}

tnode* bit_selection(taddnode* node) {
  if (node->nodetype != orn || node->left->nodetype != andn || node->right->nodetype != andn)
    return nullptr;
  if (!def_is_ordinal(node->left->resultdef)) return nullptr;
  tnode* a = left_of(node->left);
  tnode* b = right_of(node->left);
  tnode* c = left_of(node->right);
  tnode* d = right_of(node->right);
  if (a->nodetype != notn && b->nodetype != notn && c->nodetype != notn && d->nodetype != notn)
    return nullptr;
  if (def_is_boolean(node->resultdef) && !pure_with_exceptions(node) && is_short_circuit_op(node))
    return nullptr;
  if (!pure(node)) return nullptr;
  tnode* result = nullptr;
  if (match_commutative_4(a, b, c, d, match_bit_selection, nullptr, build_bit_selection, nullptr, result))
    return result;
  return nullptr;
}

bool has_one_bit(Tconstexprint value) {
  const uint64_t v = value.value;
  return v != 0 && (v & (v - 1)) == 0;
}

tnode* single_bit_test(taddnode* node) {
  if (node->nodetype != equaln && node->nodetype != unequaln) return nullptr;
  const bool and_left = node->left->nodetype == andn && node->right->nodetype == ordconstn;
  const bool and_right = node->right->nodetype == andn && node->left->nodetype == ordconstn;
  if (!and_left && !and_right) return nullptr;
  tnode* masked = and_left ? node->left : node->right;
  tnode* k = and_left ? node->right : node->left;
  if (!has_one_bit(ord_value(k))) return nullptr;
  tnode* mask = nullptr;
  if (is_integer_constant(left_of(masked)) && ord_value(left_of(masked)) == ord_value(k))
    mask = left_of(masked);
  else if (is_integer_constant(right_of(masked)) && ord_value(right_of(masked)) == ord_value(k))
    mask = right_of(masked);
  if (mask == nullptr) return nullptr;
  tdef* mask_type = mask->resultdef;
  tnode* moved = and_left ? node->take_left() : node->take_right();
  return add_node(negated(node->nodetype), moved, ordinal(ce(0), mask_type, false));
}

// Concatenations of equal string types lean to the left.
void rotate_string_chain(taddnode* node) {
  tbinarynode* current = node;
  while (current->right != nullptr && current->right->nodetype == current->nodetype) {
    auto* r = static_cast<tbinarynode*>(current->right);
    tdef* t = current->resultdef;
    if (t == nullptr || !def_is_string(t) || r->left == nullptr || r->right == nullptr) break;
    auto exact = [t](const tnode* n) {
      return n->resultdef != nullptr && type_compatibility(t, n->resultdef, n->nodetype) == te_exact;
    };
    if (!exact(r) || !exact(current->left) || !exact(r->left) || !exact(r->right)) break;
    // a op (b op c) -> (a op b) op c
    tnode* a = current->left;
    tnode* b = r->left;
    tnode* c = r->right;
    r->left = a;
    r->right = b;
    current->left = r;
    current->right = c;
    current = r;
  }
}

// Whether one of the nodes holds a currency value in its scaled form: the
// folding of two real constants scales such constants by their marks, so
// constants of a currency computation are never brought together.
bool currency_scaled(std::initializer_list<const tnode*> nodes) {
  for (const tnode* n : nodes)
    if (n != nullptr && n->flags.contains(nf_is_currency)) return true;
  return false;
}

tnode* optimizer_rules(taddnode* node, bool keep_type) {
  const tnodetype kind = node->nodetype;
  tnode* l = node->left;
  tnode* r = node->right;
  tdef* ld = l->resultdef;
  tdef* rd = r->resultdef;
  // O1, O2: (x + c1) - c2 and (x - c1) + c2 with real constants.
  if (fast_math() && node->resultdef == ld && is_real_constant(r) &&
      !currency_scaled({node, l, r})) {
    if (kind == subn && l->nodetype == addn && is_real_constant(right_of(l)) &&
        !currency_scaled({right_of(l)})) {
      tnode* copy = node->copy_tree();
      copy->nodetype = addn;
      copy->resultdef = nullptr;
      auto* b = static_cast<tbinarynode*>(copy);
      b->right = tunaryminusnode_impl->create(ctor_node_create{}, b->right);
      return copy;
    }
    if (kind == addn && l->nodetype == subn && is_real_constant(right_of(l)) &&
        !currency_scaled({right_of(l)})) {
      tnode* copy = node->copy_tree();
      copy->resultdef = nullptr;
      auto* inner = static_cast<tbinarynode*>(left_of(copy));
      inner->nodetype = addn;
      inner->resultdef = nullptr;
      inner->right = tunaryminusnode_impl->create(ctor_node_create{}, inner->right);
      return copy;
    }
  }
  // O3: (x op c1) op c2.
  if (l->nodetype == kind && node->resultdef == ld) {
    tnode* inner_right = right_of(l);
    const bool strings = kind == addn && is_string_or_char_const(r) && is_string_or_char_const(inner_right);
    const bool reals = (kind == addn || kind == muln || kind == subn) && fast_math() &&
                       is_real_constant(r) && is_real_constant(inner_right) &&
                       !currency_scaled({node, l, r, inner_right});
    if (strings || reals) {
      if (kind == subn) {
        tnode*& slot = static_cast<tbinarynode*>(l)->right;
        slot = tunaryminusnode_impl->create(ctor_node_create{}, slot);
        run_type_check(slot);
      }
      tnode* result = reassociate_left(node);
      if (kind == subn) {
        // The copy inside the conversion: x - ((-c1) - c2) reads as
        // x + ((-c1) - c2).
        tnode*& rebuilt = static_cast<tunarynode*>(result)->left;
        rebuilt->nodetype = addn;
        rebuilt->resultdef = nullptr;
        result->resultdef = nullptr;
        run_type_check(result);
      }
      return result;
    }
  }
  // O4: c1 op (c2 op x).
  if (r->nodetype == kind && node->resultdef == rd) {
    tnode* inner_left = left_of(r);
    const bool strings = kind == addn && is_string_or_char_const(l) && is_string_or_char_const(inner_left);
    const bool reals = (kind == addn || kind == muln) && fast_math() && is_real_constant(l) &&
                       is_real_constant(inner_left) && !currency_scaled({node, l, r, inner_left});
    if (strings || reals) return reassociate_right(node);
  }
  // O5 changes the node and lets the rules below run.
  if (kind == addn) rotate_string_chain(node);
  l = node->left;
  r = node->right;
  ld = l->resultdef;
  rd = r->resultdef;
  if (def_is_boolean(ld) && def_is_boolean(rd)) {
    if (tnode* result = range_test(node)) return result;
    if (tnode* result = equalities_joined(node)) return result;
    if (tnode* result = boolean_pair_rules(node)) return result;
  }
  if (def_is_integer(ld) && def_is_integer(rd))
    if (tnode* result = integer_pair_rules(node, keep_type)) return result;
  if (tnode* result = length_against_high(node)) return result;
  if (kind == muln && def_is_binary_real(ld) && def_is_binary_real(rd) && nodes_equal(l, r) && pure(l))
    return internal_conversion(
        tinlinenode_impl->create(ctor_node_create{}, in_sqr_real, false, node->take_left()),
        node->resultdef);
  if (tnode* result = rotation(node)) return result;
  if (tnode* result = bit_selection(node)) return result;
  return single_bit_test(node);
}

}  // namespace

// ---------------------------------------------------------------------------

tnode* taddnode::try_simplify(bool keep_type) {
  if (tnode* scaled = adjust_currency_scaling(this)) return scaled;
  if (nodetype == slashn && ieee_errors_enabled() &&
      ((right->nodetype == ordconstn && ord_value(right) == ce(0)) ||
       (is_real_constant(right) && real_value(right) == 0.0))) {
    // A divisor that became 0 only once the tree was checked (x - x) is no
    // error in the source: the division faults at run time, if it runs.
    if (keep_type) return nullptr;
    emit_message(msg_parser_division_by_zero);
    return real_constant(1.0, s64real_def);
  }
  if (folds_as_ordinals(this)) return fold_ordinals(this, keep_type);
  bool outcome = false;
  if (comparison_result_by_range(this, outcome)) {
    const bool constant_left = is_integer_constant(left);
    if (has_possible_side_effects(constant_left ? right : left, tmhs_flags{})) return nullptr;
    return boolean_constant(outcome, boolean_def, true);
  }
  if (tnode* result = integer_identities(this)) return result;
  if (nodetype == subn)
    if (tnode* result = subtraction_rewrites(this)) return result;
  if (is_real_constant(left) && is_real_constant(right)) return fold_reals(this);
  if (def_is_binary_real(resultdef))
    if (tnode* result = real_identities(this, keep_type)) return result;
  if (reciprocal_rule(this)) return nullptr;
  const bool narrow = [&] {
    auto narrow_operand = [](const tnode* n) {
      return (n->nodetype == stringconstn &&
              !is_wide_const_string_kind(static_cast<const tstringconstnode*>(n)->kind)) ||
             is_char_constant(n);
    };
    return narrow_operand(left) && narrow_operand(right);
  }();
  if (narrow || (is_wide_kind_constant(left) && is_wide_kind_constant(right)) ||
      (left->nodetype == stringconstn && right->nodetype == stringconstn))
    return fold_strings(this);
  if (is_plain_set_constant(left) && is_plain_set_constant(right)) return fold_sets(this);
  if (tnode* result = boolean_identities(this)) return result;
  if (!optimizer_on(cs_opt_level2)) return nullptr;
  return optimizer_rules(this, keep_type);
}
