// The type check of the binary operator node: what an operator means for
// the types of its operands, the conversions that give both operands the
// type the operation is carried out in, the result type and the messages
// for what is not allowed.  The order of the steps matters: user operators
// come before the built-in meanings, and the final steps (fixed
// comparisons, result type, currency scaling, folding) run for every
// operand kind that does not end the check earlier.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

namespace {

// Ordinal operands of the arithmetic rules: the integers, booleans and
// characters and, on this target, the currency type, which is an ordinal
// kind.  Enumerations are not among them: two enumerations are compared
// as themselves, not promoted to integers (see `check_fallback`).
bool is_ordinal_operand(const tdef* def) {
  return def != nullptr && def->kind == orddef &&
         (def_is_ordinal(def) || ord_kind_of(def) == scurrency);
}

bool is_pointer_def(const tdef* def) { return def != nullptr && def->kind == pointerdef; }
bool is_procvar_def(const tdef* def) { return def != nullptr && def->kind == procvardef; }
bool is_classref_def(const tdef* def) { return def != nullptr && def->kind == classrefdef; }

// A pointer to char or widechar, or a char or widechar array, open or not.
bool is_char_sequence(const tdef* def) {
  return def_is_pchar(def) || def_is_char_array(def) || def_is_open_char_array(def) ||
         def_is_pwidechar(def) || def_is_widechar_array(def) || def_is_open_widechar_array(def);
}

// Char-like in the sense of the string branch: a char sequence or a char.
bool is_char_like(const tdef* def) {
  return is_char_sequence(def) || def_is_char(def) || def_is_widechar(def);
}

// Leaves out a single widechar on purpose of the callers' tests: in check_strings a wide sequence
// can select st_unicodestring, while a lone widechar only selects st_widestring.
bool is_wide_sequence(const tdef* def) {
  return def_is_pwidechar(def) || def_is_widechar_array(def) || def_is_open_widechar_array(def);
}

bool has_declared_code_page(const tdef* def) {
  if (!def_is_ansistring(def)) return false;
  // Page 0 and code_page_none both count as undeclared, so check_strings gives such a string no
  // precedence over the other operand.
  const uint16_t page = static_cast<const tstringdef*>(def)->code_page;
  return page != 0 && page != code_page_none;
}

int64_t pointed_size(const tdef* pointer) {
  const tdef* pointed = static_cast<const tpointerdef*>(pointer)->pointed_def;
  // A pointer without a pointed type counts as pointing to single bytes, so its differences are
  // not divided and its offsets are not scaled.
  return pointed != nullptr ? pointed->byte_size() : 1;
}

bool pointer_math_declared(const tdef* def) {
  // False for a zero-based array, which therefore needs cs_pointermath or a char sequence type to
  // take part in pointer arithmetic.
  return is_pointer_def(def) && static_cast<const tpointerdef*>(def)->has_pointer_math;
}

bool extended_syntax_or_internal(const tnode* node) {
  return active_settings.module_switch_set.contains(cs_extsyntax) ||
         node->flags.contains(nf_internal);
}

// The working values of one run of the check.
class taddcheck {
public:
  explicit taddcheck(taddnode* n) : node(n) {}
  // Returns the tree that replaces the node, or null when the node stays, possibly with converted
  // operands.
  tnode* run();

private:
  // A reference to the operand slot in the node itself, so a conversion inserted through it
  // changes the tree at once. The cached ld, rd, lt and rt do not follow.
  tnode*& left() { return node->left; }
  tnode*& right() { return node->right; }
  tnodetype kind() const { return node->nodetype; }
  bool is_equality() const { return kind() == equaln || kind() == unequaln; }

  // Has to run after an operand was converted or replaced and before the cached types and node
  // kinds are read again; otherwise later tests judge the operand as it was before the conversion.
  void refresh() {
    ld = node->left->resultdef;
    rd = node->right->resultdef;
    lt = node->left->nodetype;
    rt = node->right->nodetype;
  }
  std::string operator_text() const { return operator_text_of_node_kind(kind()); }
  // Only reports. The check goes on unless the caller returns, so callers must leave the node in a
  // state that the following steps can handle.
  void not_supported(const std::string& left_name, const std::string& right_name) {
    emit_message_guarded_3args(msg_type_operation_not_supported_for_types_and, operator_text(),
                               left_name, right_name);
  }
  void not_supported() { not_supported(ld->qualified_type_name(), rd->qualified_type_name()); }

  // The steps that return bool share one convention: true means the check is over and run hands
  // back `result`, which may still be null to keep the node; false leads on to finish.
  bool prepare(tnode*& result);
  void choose_real_type();
  void convert_constant_strings();
  void convert_four_char_constants();
  bool check_ordinals(tnode*& result);
  bool check_booleans(tnode*& result);
  void promote_integers();
  bool check_real_division(tnode*& result);
  bool check_other_kinds(tnode*& result);
  void check_sets();
  bool check_pointer_pair(tnode*& result);
  void check_strings();
  void check_class_types();
  void check_class_references();
  void check_procvar_against_nil();
  bool check_dynarray_concat(tnode*& result);
  void check_dynarray_comparison();
  void check_pointer_arithmetic(bool pointer_on_right);
  void check_fallback();
  tnode* finish();

  taddnode* node;
  tdef* ld = nullptr;
  tdef* rd = nullptr;
  tnodetype lt = emptynode;
  tnodetype rt = emptynode;
};

tnode* taddcheck::run() {
  tnode* result = nullptr;
  if (prepare(result)) return result;
  // Dispatch by operand kind.
  if (kind() == slashn && !def_is_vector_array(ld) && !def_is_vector_array(rd)) {
    // A division with / is taken out before the ordinal test, because 7 / 2 would otherwise be
    // promoted as a pair of integers instead of being converted to a real type.
    if (check_real_division(result)) return result;
  } else if (is_ordinal_operand(ld) && is_ordinal_operand(rd)) {
    if (check_ordinals(result)) return result;
  } else if (def_is_float(ld)) {
    // Testing the left type is enough for a mixed pair such as 1 + 2.5: choose_real_type has
    // already converted both operands, and prepare has refreshed ld since.
    if (kind() != addn && kind() != muln && kind() != subn && kind() != slashn &&
        !is_comparison_kind(kind()))
      not_supported();
  } else if (check_other_kinds(result)) {
    return result;
  }
  return finish();
}

// Steps up to the dispatch.  True ends the check with `result`.
bool taddcheck::prepare(tnode*& result) {
  // finish chooses a result type only when resultdef is null, so a type left from an earlier run
  // of the check would be kept even if the operands have changed.
  node->resultdef = nullptr;
  refresh();
  // The operator has no settled meaning while an operand's type is a generic parameter. The check
  // ends with undefined_def before any conversion is inserted.
  if (is_generic_parameter_type(ld) || is_generic_parameter_type(rd)) {
    node->resultdef = undefined_def;
    return true;
  }
  set_variable_state(left(), vs_read, tvarstateflags{vsf_must_be_valid});
  set_variable_state(right(), vs_read, tvarstateflags{vsf_must_be_valid});
  // Ends with a null result and resultdef still null, so the node stays in place without a type.
  if (error_already_shown) return true;

  if (!node->flags.contains(nf_load_procvar)) {
    // Only the modes with Turbo Pascal procedure variables call them
    // implicitly; elsewhere p = nil and p = q compare the addresses.
    insert_implicit_procvar_call(left(), true);
    insert_implicit_procvar_call(right(), true);
  } else if (!is_equality()) {
    // With nf_load_procvar the operands stay uncalled procedure variables, and only = and <> have
    // a meaning for those.
    report_internal_error(ie_add_procvar_compare_kind);
  }
  refresh();

  const tmodeswitches& modes = active_settings.mode_switch_set;
  const bool array_operators = modes.contains(m_array_operators);
  if (def_is_array_constructor(ld) || def_is_array_constructor(rd)) {
    // With array operators on, [1] + a stays a concatenation when a is a dynamic array. In other
    // uses, such as [1] * s, the constructor becomes a set, unless a user operator accepts the
    // operands as they are; that is why the overload lookup comes before the replacement.
    const bool not_an_array_concat =
        kind() != addn || !array_operators ||
        (def_is_array_constructor(ld) && !def_is_dynamic_array(rd)) ||
        (!def_is_dynamic_array(ld) && def_is_array_constructor(rd));
    tnode* self = node;
    if (not_an_array_concat &&
        !find_binary_operator_overload(self, toverload_check_flags{ocf_check_only})) {
      if (def_is_array_constructor(ld)) {
        // The replacement is a new tree without a checked type, so it is type-checked here and the
        // cached types are refreshed afterwards.
        replace_array_constructor_by_set(left());
        run_type_check(left());
      }
      if (def_is_array_constructor(rd)) {
        replace_array_constructor_by_set(right());
        run_type_check(right());
      }
      refresh();
    }
  }

  if (kind() == addn && array_operators && def_is_dynamic_array(ld) && def_is_dynamic_array(rd)) {
    // Nothing but a message comes from this lookup: it works on a local pointer, and the check
    // continues with the node itself.
    tnode* self = node;
    if (find_binary_operator_overload(
            self, toverload_check_flags{ocf_check_non_overloadable, ocf_check_only}))
      emit_message_3args(msg_parser_operator_overload_hidden_by_internal_operator,
                         ld->qualified_type_name(), "+", rd->qualified_type_name());
  }

  tnode* self = node;
  // User operators are looked up before the conversions to a common real, string or integer type.
  // After those conversions the operands might no longer have the types the operator was declared
  // for. On success self holds the tree that replaces the node.
  if (find_binary_operator_overload(self, toverload_check_flags{})) {
    result = self;
    return true;
  }
  // The lookup may have reported an error without finding an operator. An error node ends the
  // check here, so the built-in rules do not judge the same operands again.
  if (error_already_shown) {
    result = terrornode_impl->create(ctor_node_create{});
    return true;
  }

  // In declaration sections under m_delphi an enumeration beside an ordinal is turned into a
  // native integer. Without this the pair would miss the ordinal branch, since is_ordinal_operand
  // leaves enumerations out.
  const tblock_type block = node->block_type;
  if (modes.contains(m_delphi) &&
      (block == bt_type || block == bt_const_type || block == bt_var_type)) {
    tnode*& enum_side = def_is_enum(ld) && def_is_ordinal(rd)   ? left()
                        : def_is_ordinal(ld) && def_is_enum(rd) ? right()
                                                                : self;
    // self doubles as the marker for "no enumeration side": the reference is bound to it when
    // neither pairing matches, and comparing addresses detects that.
    if (&enum_side != &self) {
      enum_side =
          ttypeconvnode_impl->create(ctor_node_create_internal{}, enum_side, native_sint_def);
      run_type_check(enum_side);
      refresh();
    }
  }

  choose_real_type();
  convert_constant_strings();
  // The two steps above may have converted operands, and both the next step and the dispatch in
  // run read the cached types.
  refresh();
  convert_four_char_constants();
  return false;
}

void taddcheck::choose_real_type() {
  // Operands without any float keep this default, which check_real_division then uses for a
  // quotient of integers such as 7 / 2.
  node->resultrealdef = s64real_def;
  if (!def_is_float(ld) && !def_is_float(rd)) return;
  // A literal that is a Double only by default takes the precision of a
  // Single operand instead of widening its operation.
  const auto narrow_literal = [](tnode*& operand, const tdef* other) {
    if (operand->nodetype != realconstn ||
        !static_cast<const trealconstnode*>(operand)->narrows_to_single || !def_is_single(other))
      return false;
    insert_implicit_conversion(operand, s32real_def);
    return true;
  };
  // After the refresh, 0.5 beside an s32real variable is s32real too and takes the equal-kind path
  // below. Left as s64real it would win in common_real_type, 3 against 2 in rank, and widen the
  // whole operation.
  if (narrow_literal(left(), rd) || narrow_literal(right(), ld)) refresh();
  const auto* lf = def_is_float(ld) ? static_cast<const tfloatdef*>(ld) : nullptr;
  const auto* rf = def_is_float(rd) ? static_cast<const tfloatdef*>(rd) : nullptr;
  // Two operands of one kind need no common type. Comp and currency are left out because they are
  // not computed in their own kind here: two s64comp operands go on to common_real_type, which
  // answers s64real_def.
  if (lf != nullptr && rf != nullptr && lf->float_kind == rf->float_kind &&
      lf->float_kind != s64comp && lf->float_kind != s64currency) {
    // Excess precision applies even to equal kinds, so two s32real operands are both widened to
    // s64real and the operation is recorded as such.
    if (active_settings.local_switch_set.contains(cs_excessprecision)) {
      node->resultrealdef = s64real_def;
      insert_implicit_conversion(right(), s64real_def);
      insert_implicit_conversion(left(), s64real_def);
    } else {
      node->resultrealdef = ld;
    }
    return;
  }
  // Where the currency type is an ordinal, a currency value meeting a real
  // one is computed as a real, as in a quotient: converting the real
  // operand to currency would cut it to four decimals before the operation.
  // Only a store of the result into a currency variable rounds.
  if ((def_is_currency(ld) || def_is_currency(rd)) && def_is_float(s64currency_def)) {
    node->resultrealdef = s64currency_def;
    const bool left_scaled = left()->flags.contains(nf_is_currency);
    const bool right_scaled = right()->flags.contains(nf_is_currency);
    // The case of one scaled factor, as for ordinal currency in check_ordinals: the operand marked
    // nf_is_currency is converted implicitly and the unmarked one internally. All other
    // combinations use implicit conversions on both sides.
    if (kind() == muln && left_scaled != right_scaled) {
      if (right_scaled)
        insert_implicit_conversion(right(), s64currency_def);
      else
        insert_internal_conversion(right(), s64currency_def);
      if (left_scaled)
        insert_implicit_conversion(left(), s64currency_def);
      else
        insert_internal_conversion(left(), s64currency_def);
    } else {
      insert_implicit_conversion(right(), s64currency_def);
      insert_implicit_conversion(left(), s64currency_def);
    }
    return;
  }
  // The type is recorded as well as applied, because finish takes the result type of / from
  // resultrealdef.
  node->resultrealdef = common_real_type(ld, rd);
  insert_implicit_conversion(right(), node->resultrealdef);
  insert_implicit_conversion(left(), node->resultrealdef);
}

void taddcheck::convert_constant_strings() {
  // Handles pairs of constants only, giving both the same string type ahead of folding. A constant
  // beside a variable gets its type later, in check_strings.
  if (!is_constant_node(left()) || !is_constant_node(right())) return;
  refresh();
  if (def_is_unicodestring(rd) || def_is_unicodestring(ld)) {
    insert_implicit_conversion(right(), unicodestring_def);
    insert_implicit_conversion(left(), unicodestring_def);
    // Without this refresh a unicode string constant beside a widechar constant would still show
    // the old widechar type, match the next test and be converted on to widestring.
    refresh();
  }
  if (def_is_widestring(rd) || def_is_widestring(ld) || def_is_widechar(rd) ||
      def_is_widechar(ld)) {
    insert_implicit_conversion(right(), widestring_def);
    insert_implicit_conversion(left(), widestring_def);
  }
}

// Macintosh Pascal compares four-character constants as 32-bit numbers.
void taddcheck::convert_four_char_constants() {
  if (!active_settings.mode_switch_set.contains(m_mac) || !is_comparison_kind(kind())) return;
  auto four_chars = [](const tnode* n) {
    return n->nodetype == stringconstn && static_cast<const tstringconstnode*>(n)->length == 4;
  };
  if ((four_chars(left()) && def_is_ordinal(rd)) || (four_chars(right()) && def_is_ordinal(ld))) {
    // The other operand is ordinal, so only one side can be the string constant, and rt alone
    // tells which one to convert.
    insert_implicit_conversion(rt == stringconstn ? right() : left(), ulong_def);
    refresh();
  }
}

// Both operands ordinal.  True ends the check with `result`.
bool taddcheck::check_ordinals(tnode*& result) {
  // Short-circuit evaluation needs boolean operands, so both are converted first. The refresh then
  // lets the pair pass the boolean test below instead of being treated as integers.
  if (node->addnodeflags.contains(anf_short_bool)) {
    if (!def_is_boolean(ld)) insert_implicit_conversion(left(), boolean_def);
    if (!def_is_boolean(rd)) insert_implicit_conversion(right(), boolean_def);
    refresh();
  }
  if (def_is_boolean(ld) && def_is_boolean(rd)) return check_booleans(result);

  if (def_is_char(ld) && def_is_char(rd)) {
    if (kind() == addn) {
      // The result type is fixed here because two char constants are left unconverted, and finish
      // would then give the sum the char type of its left operand. In other cases only the left
      // operand becomes a string and the right one stays a char.
      node->resultdef = shortstring_def;
      if (!is_char_constant(left()) || !is_char_constant(right()))
        insert_implicit_conversion(left(), shortstring_def);
    } else if (!is_comparison_kind(kind())) {
      not_supported();
      // After the message a nothing node takes the operator's place, so finish does not look for a
      // result type or a folding of a meaningless operation.
      result = tnothingnode_impl->create(ctor_node_create{});
      return true;
    }
    return false;
  }

  if (def_is_widechar(ld) || def_is_widechar(rd)) {
    if (kind() == addn) {
      // The left operand becomes a string while the right one stays a single character, widened
      // first if it is not yet a widechar. For other kinds both operands are brought to widechar.
      insert_implicit_conversion(left(), unicodestring_def);
      if (ord_kind_of(rd) != uwidechar) insert_implicit_conversion(right(), widechar_def);
      node->resultdef = unicodestring_def;
    } else {
      if (ord_kind_of(ld) != uwidechar) insert_implicit_conversion(left(), widechar_def);
      if (ord_kind_of(rd) != uwidechar) insert_implicit_conversion(right(), widechar_def);
    }
    return false;
  }

  // Currency.
  if (ord_kind_of(ld) == scurrency || ord_kind_of(rd) == scurrency) {
    const bool left_currency = ord_kind_of(ld) == scurrency;
    // In a product one scaled factor is enough: 2.5 is held as 25000, and 25000 * 3 = 75000 is
    // already the scaled 7.5. The plain factor therefore gets an internal conversion instead of
    // the implicit one. Sums and comparisons need both sides at the same scale, as 1.5 + 2 is
    // 15000 + 20000.
    if (kind() == muln && left_currency != (ord_kind_of(rd) == scurrency)) {
      tnode*& other = left_currency ? right() : left();
      other = ttypeconvnode_impl->create(ctor_node_create_internal{}, other, s64currency_def);
      run_type_check(other);
    } else {
      if (!left_currency) insert_implicit_conversion(left(), s64currency_def);
      if (ord_kind_of(rd) != scurrency) insert_implicit_conversion(right(), s64currency_def);
    }
    return false;
  }

  // Two integer constants in a comparison keep their own types, so neither value is forced into
  // the type of the other before the result is worked out.
  const bool integers = def_is_integer(ld) && def_is_integer(rd);
  if (integers && is_comparison_kind(kind()) && left()->nodetype == ordconstn &&
      right()->nodetype == ordconstn)
    return false;  // folding decides

  const bool same_signedness = def_is_signed(ld) == def_is_signed(rd);
  // These operations can stay in the operands' own width, without the general promotion. For and
  // this holds at every size and signedness; or, xor and comparisons qualify only below 64 bits
  // with equal signedness.
  if (integers &&
      (kind() == andn ||
       ((is_comparison_kind(kind()) || kind() == orn || kind() == xorn) &&
        !def_is_64bit_integer(ld) && !def_is_64bit_integer(rd) && same_signedness))) {
    // True for an unsigned 32-bit or 64-bit type beside a signed one that is not wider, such as
    // LongWord with LongInt. Given the condition above, this can only happen for and.
    auto wide_unsigned_over_signed = [](const tdef* wide, const tdef* other) {
      return (def_is_32bit_integer(wide) || def_is_64bit_integer(wide)) &&
             wide->byte_size() >= other->byte_size() && !def_is_signed(wide) &&
             def_is_signed(other);
    };
    if (wide_unsigned_over_signed(rd, ld)) {
      // A LongWord and a LongInt are thus combined as LongWord. promote_integers would have moved
      // the same pair to Int64.
      insert_internal_conversion(left(), rd);
    } else if (wide_unsigned_over_signed(ld, rd)) {
      insert_internal_conversion(right(), ld);
    } else {
      tdef* common = int_type_for_range_union(ld, rd, true);
      insert_implicit_conversion(left(), common);
      insert_implicit_conversion(right(), common);
    }
    return false;
  }

  // A constant that fits the other operand takes its type and avoids promotion. Beside a Byte, a
  // signed constant 5 lies within 0..255 and becomes a Byte; 300 does not fit, stays as it is, and
  // the pair is promoted below.
  if (integers && is_comparison_kind(kind()) && !same_signedness) {
    if (left()->nodetype == ordconstn && fit_constant_to_other_operand(left(), rd)) return false;
    if (right()->nodetype == ordconstn && fit_constant_to_other_operand(right(), ld)) return false;
  }
  promote_integers();
  return false;
}

bool taddcheck::check_booleans(tnode*& result) {
  switch (kind()) {
    case ltn:
    case lten:
    case gtn:
    case gten:
      insert_implicit_conversion(left(), boolean_def);
      insert_implicit_conversion(right(), boolean_def);
      return false;
    case equaln:
    case unequaln: {
      // b = True is b, b <> True and b = False are not b.
      const bool left_constant = left()->nodetype == ordconstn;
      if (left_constant || right()->nodetype == ordconstn) {
        tnode* constant = left_constant ? left() : right();
        tnode* other = left_constant ? node->take_right() : node->take_left();
        const bool is_true = !constexpr_equal(static_cast<tordconstnode*>(constant)->value,
                                              constexpr_from_int64(0));
        result = is_true == (kind() == equaln)
                     ? other
                     : tnotnode_impl->create(ctor_node_create{}, other);
        return true;
      }
      insert_implicit_conversion(left(), boolean_def);
      insert_implicit_conversion(right(), boolean_def);
      return false;
    }
    case orn:
    case xorn:
    case andn: {
      const bool left_c = def_is_c_boolean(ld);
      const bool right_c = def_is_c_boolean(rd);
      if ((kind() == xorn || kind() == andn) && (left_c || right_c)) {
        // Carried out on one-byte Pascal booleans, the result converted
        // back to the C boolean type.
        node->resultdef = nullptr;
        tdef* target = left_c && (!right_c || ld->byte_size() >= rd->byte_size()) ? ld : rd;
        auto to_boolean8 = [](tnode*& operand) {
          auto* conversion = static_cast<ttypeconvnode*>(
              ttypeconvnode_impl->create(ctor_node_create{}, operand, boolean8_def));
          conversion->convtype = tc_bool_2_bool;
          operand = conversion;
          run_first_pass(operand);
        };
        if (left_c) to_boolean8(left());
        if (right_c) to_boolean8(right());
        tnode* operation =
            taddnode_impl->create(ctor_node_create{}, kind(), node->take_left(), node->take_right());
        auto* conversion = static_cast<ttypeconvnode*>(
            ttypeconvnode_impl->create(ctor_node_create_explicit{}, operation, target));
        conversion->convtype = tc_bool_2_bool;
        result = conversion;
        return true;
      }
      auto to_type_of = [](tnode*& operand, tdef* def) {
        auto* conversion = static_cast<ttypeconvnode*>(
            ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, def));
        conversion->convtype = tc_bool_2_bool;
        operand = conversion;
        run_type_check(operand);
      };
      if (ld->byte_size() > rd->byte_size() || (left_c && !right_c))
        to_type_of(right(), ld);
      else if (rd->byte_size() > ld->byte_size() || (right_c && !left_c))
        to_type_of(left(), rd);
      return false;
    }
    default:
      not_supported();
      result = tnothingnode_impl->create(ctor_node_create{});
      return true;
  }
}

// The general promotion of integer operands.
void taddcheck::promote_integers() {
  const tordtype lk = ord_kind_of(ld);
  const tordtype rk = ord_kind_of(rd);
  // The order of the tests is the rule: Int64 is tested before QWord, so an Int64 beside a QWord
  // is computed as Int64.
  if (lk == s64bit || rk == s64bit) {
    if (lk != s64bit) insert_implicit_conversion(left(), int64_def);
    if (rk != s64bit) insert_implicit_conversion(right(), int64_def);
    return;
  }
  // With no Int64 present, a QWord draws the other operand to QWord even when that operand is
  // signed.
  if (lk == u64bit || rk == u64bit) {
    if (lk != u64bit) insert_implicit_conversion(left(), qword_def);
    if (rk != u64bit) insert_implicit_conversion(right(), qword_def);
    return;
  }
  // Int64 and QWord have been dealt with, so this takes the remaining types wider than a native
  // ordinal and computes in one type chosen from both ranges.
  if (def_is_wider_than_native_ordinal(ld) || def_is_wider_than_native_ordinal(rd)) {
    tdef* common = int_type_for_range_union(ld, rd, false);
    insert_implicit_conversion(right(), common);
    insert_implicit_conversion(left(), common);
    return;
  }
  if (lk == u32bit || rk == u32bit) {
    // A non-negative constant beside a LongWord is a LongWord.
    auto fit_constant = [](tnode*& operand) {
      if (is_integer_constant(operand) &&
          !constexpr_is_negative(static_cast<tordconstnode*>(operand)->value))
        insert_implicit_conversion(operand, native_uint_def);
    };
    if (lk == u32bit) fit_constant(right());
    if (rk == u32bit) fit_constant(left());
    // The signedness must be read after the constants were fitted: in w + 1 with a LongWord w, the
    // 1 is unsigned by now, and the sum avoids both the message and Int64.
    refresh();
    const bool left_signed = def_is_signed(ld);
    const bool right_signed = def_is_signed(rd);
    // A subtraction goes to Int64 even for two unsigned operands, because the difference can be
    // negative: 3 - 5 is -2. It is also exempt from the message on mixed signedness.
    if (left_signed || right_signed || kind() == subn) {
      if (kind() != subn)
        emit_message_guarded(msg_type_mixing_signed_expressions_and_longwords_gives);
      // Two unsigned operands can only be here for a subtraction, as the enclosing condition
      // shows.
      if ((!left_signed && !right_signed) || kind() == orn || kind() == xorn)
        node->flags.include(nf_internal);
      insert_implicit_conversion(left(), int64_def);
      insert_implicit_conversion(right(), int64_def);
    } else {
      if (ord_kind_of(ld) != u32bit) insert_implicit_conversion(left(), native_uint_def);
      if (ord_kind_of(rd) != u32bit) insert_implicit_conversion(right(), native_uint_def);
    }
    return;
  }
  const tmodeswitches& modes = active_settings.mode_switch_set;
  // Unsigned operands narrower than LongWord are computed as native unsigned, except in a
  // subtraction: with Byte values 3 - 5 must give -2. The m_iso and m_extpas modes use the signed
  // type for every kind.
  if (!def_is_signed(ld) && !def_is_signed(rd) && !modes.contains(m_iso) &&
      !modes.contains(m_extpas) && kind() != subn) {
    insert_implicit_conversion(right(), native_uint_def);
    insert_implicit_conversion(left(), native_uint_def);
  } else {
    insert_implicit_conversion(left(), native_sint_def);
    insert_implicit_conversion(right(), native_sint_def);
  }
}

bool taddcheck::check_real_division(tnode*& result) {
  // 7.5 / 2.5 is 75000 / 25000, and both give 3. Changing resultdef in place, without a conversion
  // node, makes the conversions below take the stored numbers as plain integers.
  if (def_is_currency(ld) && def_is_currency(rd) && !def_is_float(s64currency_def)) {
    // The scaling cancels in the quotient.
    left()->resultdef = int64_def;
    right()->resultdef = int64_def;
  }
  if (active_settings.fpu_kind == fpu_none) {
    emit_message(msg_parser_floating_point_not_supported_for_this);
    result = terrornode_impl->create(ctor_node_create{});
    return true;
  }
  // Needed for integer operands, which choose_real_type left unconverted when it returned early
  // with the default real type.
  insert_implicit_conversion(right(), node->resultrealdef);
  insert_implicit_conversion(left(), node->resultrealdef);
  return false;
}

// The operand kinds that are not both ordinal and whose left one is not a
// float.  True ends the check with `result`.
bool taddcheck::check_other_kinds(tnode*& result) {
  // The tests below overlap, so their order decides the meaning of an operand pair. Whatever
  // matches none of them ends in check_fallback.
  if (def_is_set(ld)) {
    check_sets();
    return false;
  }
  // The kinds for which a char pointer beside a char array is treated as a pair of pointers. For
  // <, <=, > and >= such a pair goes to the string branch.
  const bool char_pointer_operation = kind() == addn || kind() == subn || is_equality();
  auto pchar_or_nil = [](const tdef* def, tnodetype node_kind) {
    return def_is_pchar(def) || node_kind == niln;
  };
  // A string literal is excluded, so comparing a PChar with 'abc' goes on to the string branch
  // instead of comparing addresses.
  auto char_array_value = [](const tdef* def, tnodetype node_kind) {
    return def_is_char_array(def) && node_kind != stringconstn;
  };
  // Has to precede the string test: two PChar values are both char-like and would otherwise be
  // compared or subtracted as strings instead of as pointers.
  if ((is_pointer_def(ld) && is_pointer_def(rd)) ||
      (char_pointer_operation && ((pchar_or_nil(ld, lt) && char_array_value(rd, rt)) ||
                                  (pchar_or_nil(rd, rt) && char_array_value(ld, lt)))))
    return check_pointer_pair(result);
  if (def_is_string(rd) || def_is_string(ld) || lt == stringconstn || rt == stringconstn ||
      (is_char_like(rd) && is_char_like(ld))) {
    check_strings();
    return false;
  }
  if (is_implicitly_dereferenced_def(rd) || is_implicitly_dereferenced_def(ld)) {
    check_class_types();
    return false;
  }
  if (is_classref_def(ld) || is_classref_def(rd)) {
    check_class_references();
    return false;
  }
  // Covers a procedure variable beside nil only. Two procedure variables match none of these tests
  // and are compared in check_fallback.
  if ((is_procvar_def(ld) && rt == niln) || (is_procvar_def(rd) && lt == niln)) {
    check_procvar_against_nil();
    return false;
  }
  // Must come before the comparison test below, which two dynamic arrays would satisfy as well.
  // One dynamic side is enough, so a + [x] is handled here too.
  if (kind() == addn && (def_is_dynamic_array(ld) || def_is_dynamic_array(rd)))
    return check_dynarray_concat(result);
  if ((def_is_dynamic_array(ld) && (rt == niln || def_is_dynamic_array(rd))) ||
      (def_is_dynamic_array(rd) && lt == niln)) {
    check_dynarray_comparison();
    return false;
  }
  if (is_pointer_def(rd) || (def_is_zero_based_array(rd) && rt != stringconstn)) {
    check_pointer_arithmetic(true);
    return false;
  }
  if (is_pointer_def(ld) || (def_is_zero_based_array(ld) && lt != stringconstn)) {
    check_pointer_arithmetic(false);
    return false;
  }
  check_fallback();
  return false;
}

void taddcheck::check_sets() {
  switch (kind()) {
    case addn:
    case subn:
    case muln:
    case symdifn:
    case lten:
    case gten:
    case equaln:
    case unequaln:
      break;
    default:
      emit_message_guarded(msg_type_operation_not_implemented_for_sets);
      break;
  }
  // The right operand may be a single element instead of a set. Its rd is then the ordinal type of
  // the element, which is why the tests below compare rd with lset->element_def.
  const bool element = rt == setelementn;
  if (!def_is_set(rd) && !element) {
    emit_message_guarded(msg_type_type_mismatch);
    return;
  }
  if (types_are_equal(ld, rd)) return;
  auto* lset = static_cast<tsetdef*>(ld);
  tsetdef* rset = def_is_set(rd) ? static_cast<tsetdef*>(rd) : nullptr;
  // The set with the narrower range is converted to the type of the wider one. A set without an
  // element type fits into any set that has one.
  if (rset != nullptr && rset->element_def != nullptr &&
      (lset->element_def == nullptr || range_within(ld, rd))) {
    insert_implicit_conversion(left(), rd);
    return;
  }
  // The mirrored case: the right operand fits into the left set. A lone element is converted to
  // the element type, not to the set type.
  if ((rset != nullptr && (rset->element_def == nullptr || range_within(rd, ld))) ||
      (element && lset->element_def != nullptr && range_within(rd, lset->element_def))) {
    insert_implicit_conversion(right(), element ? lset->element_def : ld);
    return;
  }
  // A new set type covering both.
  Tconstexprint right_low;
  // Reached when neither side covers the other. For sets over 0..10 and 5..20 the lower minimum is
  // 0 and the higher maximum is 20, so both operands are converted to a new set type over 0..20.
  Tconstexprint right_high;
  if (rset != nullptr && rset->element_def != nullptr) {
    right_low = constexpr_from_int64(rset->set_base);
    right_high = constexpr_from_int64(rset->set_max);
  } else if (rset != nullptr) {
    right_low = constexpr_from_int64(lset->set_base);
    right_high = constexpr_from_int64(lset->set_max);
  } else {
    ordinal_bounds(rd, right_low, right_high);
  }
  // The right bounds serve as the default, so a left set without an element type does not widen
  // the new set.
  Tconstexprint left_low = right_low;
  Tconstexprint left_high = right_high;
  if (lset->element_def != nullptr) {
    left_low = constexpr_from_int64(lset->set_base);
    left_high = constexpr_from_int64(lset->set_max);
  }
  // A lone element beside a set without an element type supplies its own type for the new set.
  tdef* element_type = lset->element_def != nullptr ? lset->element_def : rd;
  auto* common = csetdef->create(
      ctor_def_create{}, element_type, constexpr_to_int64(min_constexpr(left_low, right_low)),
      constexpr_to_int64(max_constexpr(left_high, right_high)), true);
  insert_implicit_conversion(left(), common);
  insert_implicit_conversion(right(), element ? common->element_def : common);
}

// Two pointers, or a char pointer with a char array.  True ends the check.
bool taddcheck::check_pointer_pair(tnode*& result) {
  // The array becomes a pointer to its characters, so a PChar and a char array are compared or
  // subtracted as addresses, not as text.
  if (def_is_char_array(rd)) {
    insert_implicit_conversion(right(), char_pointer);
    refresh();
  } else if (def_is_char_array(ld)) {
    insert_implicit_conversion(left(), char_pointer);
    refresh();
  }
  switch (kind()) {
    case subn: {
      if (!extended_syntax_or_internal(node)) {
        not_supported();
      } else {
        // An untyped pointer takes the type of the other side; only two different typed pointers
        // are reported as a mismatch.
        if (def_is_untyped_pointer(rd)) {
          if (is_address_of_multibyte(right()))
            emit_message_guarded_1arg(msg_type_arithmetic_on_untyped_pointer_is_unportable,
                                      operator_text());
          insert_implicit_conversion(right(), ld);
        } else if (def_is_untyped_pointer(ld)) {
          insert_implicit_conversion(left(), rd);
        } else if (!types_are_equal(ld, rd)) {
          complain_type_mismatch(ld, rd);
        }
        // An untyped right pointer may just have received the type of the left one, and the
        // difference type and element size below are both read from rd.
        refresh();
      }
      tdef* difference = static_cast<tpointerdef*>(rd)->difference_type();
      node->resultdef = difference;
      const int64_t size = pointed_size(rd);
      // For 4-byte elements at addresses 1016 and 1000 the byte difference is 16, and the tree
      // becomes 16 div 4 = 4. The operand of the division is a copy marked anf_has_pointerdiv;
      // without the mark, checking that copy would wrap it in another division, again and again.
      if (!node->addnodeflags.contains(anf_has_pointerdiv) && size > 1) {
        auto* marked = static_cast<taddnode*>(node->copy_tree());
        marked->addnodeflags.include(anf_has_pointerdiv);
        result = tmoddivnode_impl->create(
            ctor_node_create{}, divn, marked,
            tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(size), difference,
                                       false));
      }
      // A pointer difference ends the check here and skips finish, which is why resultdef was set
      // above. With a null result the node itself is the difference: its elements are one byte in
      // size, or it is already marked.
      return true;
    }
    case ltn:
    case lten:
    case gtn:
    case gten:
      // Ordering pointers needs extended syntax, while = and <> below do not. Different pointer
      // types may be ordered without a message only under m_delphi, and then only with
      // cs_pointermath on or with pointer math declared for both types.
      if (!extended_syntax_or_internal(node)) {
        not_supported();
      } else if (def_is_untyped_pointer(rd)) {
        insert_implicit_conversion(right(), ld);
      } else if (def_is_untyped_pointer(ld)) {
        insert_implicit_conversion(left(), rd);
      } else if (!(active_settings.mode_switch_set.contains(m_delphi) && is_pointer_def(ld) &&
                   is_pointer_def(rd) &&
                   (active_settings.local_switch_set.contains(cs_pointermath) ||
                    (pointer_math_declared(ld) && pointer_math_declared(rd)))) &&
                 !types_are_equal(ld, rd)) {
        complain_type_mismatch(ld, rd);
      }
      return false;
    case equaln:
    case unequaln:
      // nil and other untyped pointers adopt the type of the opposite side, so no mismatch is
      // reported for them.
      if (def_is_untyped_pointer(rd))
        insert_implicit_conversion(right(), ld);
      else if (def_is_untyped_pointer(ld))
        insert_implicit_conversion(left(), rd);
      else if (!types_are_equal(ld, rd))
        complain_type_mismatch(ld, rd);
      return false;
    default:
      not_supported();
      return false;
  }
}

void taddcheck::check_strings() {
  if (kind() != addn && !is_comparison_kind(kind())) {
    not_supported();
    return;
  }
  const bool refcounted = active_settings.local_switch_set.contains(cs_refcountedstrings);
  // The first matching kind wins, tested from unicode strings down to long strings, and short
  // strings remain when nothing else matches. An AnsiString beside a WideChar is therefore handled
  // as st_widestring.
  tstringtype string_kind = st_shortstring;
  if (def_is_unicodestring(rd) || def_is_unicodestring(ld) ||
      (active_settings.mode_switch_set.contains(m_default_unicodestring) && refcounted &&
       (is_wide_sequence(rd) || lt == stringconstn || is_wide_sequence(ld) ||
        rt == stringconstn)))
    string_kind = st_unicodestring;
  else if (def_is_widestring(rd) || def_is_widestring(ld) || is_wide_sequence(rd) ||
           def_is_widechar(rd) || is_wide_sequence(ld) || def_is_widechar(ld))
    string_kind = st_widestring;
  else if (def_is_ansistring(rd) || def_is_ansistring(ld) ||
           (refcounted &&
            [&] {
              auto narrow = [](const tdef* def) {
                // A ShortString holds at most 255 characters, so a char array of 255 bytes can
                // still use one while an array of 256 bytes calls for an AnsiString. Pointers and
                // open arrays have no fixed length and count as long.
                return def_is_pchar(def) || def_is_open_char_array(def) ||
                       (def_is_char_array(def) && def->byte_size() > 255);
              };
              return narrow(rd) || lt == stringconstn || narrow(ld) || rt == stringconstn;
            }()))
    string_kind = st_ansistring;
  else if (def_is_longstring(rd) || def_is_longstring(ld))
    string_kind = st_longstring;

  switch (string_kind) {
    case st_shortstring:
      if (!def_is_shortstring(ld)) insert_implicit_conversion(left(), shortstring_def);
      // A char on the right is left alone, while a char on the left is converted, which matches
      // the handling of two chars in check_ordinals.
      if (!def_is_shortstring(rd) && !def_is_char(rd))
        insert_implicit_conversion(right(), shortstring_def);
      break;
    case st_longstring:
      if (!def_is_longstring(rd)) insert_implicit_conversion(right(), longstring_def);
      if (!def_is_longstring(ld)) insert_implicit_conversion(left(), longstring_def);
      break;
    case st_ansistring:
      // When exactly one side declares a code page, the other is converted to that same string
      // type. When both declare one, neither is converted here. When neither does, only operands
      // that are not yet AnsiStrings are converted.
      if (has_declared_code_page(ld) && !has_declared_code_page(rd)) {
        insert_implicit_conversion(right(), ld);
      } else if (has_declared_code_page(rd) && !has_declared_code_page(ld)) {
        insert_implicit_conversion(left(), rd);
      } else {
        if (!def_is_ansistring(ld)) insert_implicit_conversion(left(), ansistring_def_for_code_page());
        if (!def_is_ansistring(rd))
          insert_implicit_conversion(right(), ansistring_def_for_code_page());
      }
      break;
    case st_widestring:
      if (!def_is_widestring(rd)) insert_implicit_conversion(right(), widestring_def);
      if (!def_is_widestring(ld)) insert_implicit_conversion(left(), widestring_def);
      break;
    case st_unicodestring:
      if (!def_is_unicodestring(rd)) insert_implicit_conversion(right(), unicodestring_def);
      if (!def_is_unicodestring(ld)) insert_implicit_conversion(left(), unicodestring_def);
      break;
  }
}

void taddcheck::check_class_types() {
  if (!is_equality()) {
    not_supported();
    return;
  }
  const bool left_class = is_implicitly_dereferenced_def(ld);
  const bool right_class = is_implicitly_dereferenced_def(rd);
  if (left_class && right_class) {
    // The derived side is converted to the type of its ancestor. Unrelated types also take the
    // second path, and the conversion from left to right then has to settle whether they can be
    // compared.
    if (def_derives_from(rd, ld))
      insert_implicit_conversion(right(), ld);
    else
      insert_implicit_conversion(left(), rd);
  } else if (right_class) {
    insert_implicit_conversion(left(), rd);
  } else {
    insert_implicit_conversion(right(), ld);
  }
}

void taddcheck::check_class_references() {
  if (!is_equality()) {
    not_supported();
    return;
  }
  if (is_classref_def(ld) && is_classref_def(rd)) {
    // Derivation exists between the classes, not between the reference types, so the test uses the
    // pointed classes while the conversion uses the reference types.
    tdef* left_class = static_cast<tclassrefdef*>(ld)->pointed_def;
    tdef* right_class = static_cast<tclassrefdef*>(rd)->pointed_def;
    if (def_derives_from(right_class, left_class))
      insert_implicit_conversion(right(), ld);
    else
      insert_implicit_conversion(left(), rd);
  } else if (is_classref_def(rd)) {
    insert_implicit_conversion(left(), rd);
  } else {
    insert_implicit_conversion(right(), ld);
  }
}

// A method pointer or nested routine variable seen as its record: the
// field holding the code address.
tsym* code_address_field(int32_t missing_error) {
  // A missing record, a missing symbol table and a missing field all end in the same internal
  // error. The number comes from the caller, so the report tells which check needed the field.
  const TSymtable* fields =
      methodpointer_def != nullptr ? methodpointer_def->own_symtable(gs_record) : nullptr;
  tsym* proc = fields != nullptr ? fields->find_symbol("proc") : nullptr;
  if (proc == nullptr) report_internal_error(missing_error);
  return proc;
}

// Views the operand as the method pointer record and selects its proc field, so that only the code
// address is compared. The operand slot is replaced through the reference and checked at once,
// because the caller reads its new type.
void code_address_of(tnode*& operand, tsym* proc) {
  tnode* as_record =
      ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, methodpointer_def);
  operand = tsubscriptnode_impl->create(ctor_node_create{}, proc, as_record);
  run_type_check(operand);
}

bool is_plain_code_address(const tdef* def) {
  return static_cast<const tabstractprocdef*>(def)->is_plain_code_address_for_target();
}

void taddcheck::check_procvar_against_nil() {
  if (!is_equality()) not_supported();
  // The field is looked up even when both sides turn out to be plain code addresses, so the record
  // must exist for every comparison of this sort.
  tsym* proc = code_address_field(ie_add_method_record_without_proc);
  if (is_procvar_def(rd) && !is_plain_code_address(rd)) code_address_of(right(), proc);
  if (is_procvar_def(ld) && !is_plain_code_address(ld)) code_address_of(left(), proc);
  // Uses the operands' current types instead of ld and rd, which still describe the procedure
  // variable from before code_address_of replaced it. lt remains valid, since the nil side was not
  // touched.
  if (lt == niln)
    insert_explicit_conversion(left(), right()->resultdef);
  else
    insert_explicit_conversion(right(), left()->resultdef);
}

// A dynamic-array concatenation.  True ends the check with `result`.
bool taddcheck::check_dynarray_concat(tnode*& result) {
  // a + [] is just a, so the remaining operand is taken out of the node and replaces it. With two
  // empty constructors the left one is kept.
  if (is_empty_array_constructor(right())) {
    result = node->take_left();
    return true;
  }
  if (is_empty_array_constructor(left())) {
    result = node->take_right();
    return true;
  }
  // Has to be tried before the conversions below, which would replace the [x] constructor that
  // this pattern looks for.
  if ((result = try_dynarray_append_as_insert(node)) != nullptr) return true;
  if (!def_is_dynamic_array(ld)) insert_implicit_conversion(left(), rd);
  if (!def_is_dynamic_array(rd)) insert_implicit_conversion(right(), ld);
  return false;
}

void taddcheck::check_dynarray_comparison() {
  if (!is_equality()) not_supported();
  // nil on the left takes the array type of the right side. Otherwise the right operand, whether
  // nil or another array, is converted to the left type.
  if (lt == niln)
    insert_explicit_conversion(left(), rd);
  else
    insert_implicit_conversion(right(), ld);
}

// A pointer (or a zero-based array taken as one) with an integer; the
// pointer on the right (3 + p) or on the left (p + 3, p - 3).
void taddcheck::check_pointer_arithmetic(bool pointer_on_right) {
  // Both names refer to the operand slots of the node, so one body serves p + 3 and 3 + p, and
  // assigning to integer_side replaces the operand in the tree.
  tnode*& pointer_side = pointer_on_right ? right() : left();
  tnode*& integer_side = pointer_on_right ? left() : right();
  // Remembers the type before an array is converted to a pointer, because the permission tests
  // below ask about the operand as it was written.
  tdef* original = pointer_side->resultdef;
  int64_t element_size = 1;
  tdef* pointer_type = original;
  if (is_pointer_def(original)) {
    element_size = pointed_size(original);
  } else {
    tdef* element = static_cast<tarraydef*>(original)->element_def;
    element_size = element->byte_size();
    pointer_type = tpointerdef::get_shared(element);
    insert_implicit_conversion(pointer_side, pointer_type);
  }
  // Set before the permission tests, so the node has a pointer type even when a message follows,
  // and finish does not derive another type from the left operand.
  node->resultdef = pointer_type;
  tdef* arith_type = static_cast<tpointerdef*>(pointer_type)->signed_arith_type();
  insert_implicit_conversion(integer_side, arith_type);
  refresh();

  // p + 3, 3 + p and p - 3 have a meaning, but 3 - p does not. A disallowed kind returns before
  // the offset is scaled.
  const bool allowed_kind = kind() == addn || (!pointer_on_right && kind() == subn);
  if (!allowed_kind) {
    not_supported();
    return;
  }
  const tnodetype pointer_node_kind = pointer_on_right ? rt : lt;
  if (pointer_node_kind == niln) {
    if (pointer_on_right)
      not_supported(ld->qualified_type_name(), "NIL");
    else
      not_supported("NIL", rd->qualified_type_name());
  }
  // Two conditions must hold together: extended syntax or an internal node, and a reason to allow
  // arithmetic on this type, namely a char sequence, cs_pointermath or pointer math declared for
  // the pointer type.
  const bool permitted = extended_syntax_or_internal(node) &&
                         (is_char_sequence(original) ||
                          active_settings.local_switch_set.contains(cs_pointermath) ||
                          pointer_math_declared(original));
  if (!permitted) not_supported();
  if (!pointer_on_right && is_pointer_def(original) && is_address_of_multibyte(left()))
    emit_message_guarded_1arg(msg_type_arithmetic_on_untyped_pointer_is_unportable,
                              operator_text());
  // Offsets count elements: with 4-byte elements p + 3 becomes p + 3 * 4, an offset of 12 bytes.
  // The integer was converted to arith_type before, so the product is formed in the pointer's own
  // arithmetic type.
  if (element_size > 1) {
    integer_side = taddnode_impl->create(
        ctor_node_create{}, muln, integer_side,
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(element_size),
                                   arith_type, true));
    run_type_check(integer_side);
  }
}

void taddcheck::check_fallback() {
  if (is_procvar_def(ld) && is_procvar_def(rd) && types_are_equal(ld, rd)) {
    if (!is_equality()) not_supported();
    if (is_plain_code_address(ld)) {
      // Plain code addresses can be compared directly as untyped pointers. Other procedure
      // variables are reduced to their proc field first, as in the comparison with nil.
      insert_internal_conversion(right(), void_pointer);
      insert_internal_conversion(left(), void_pointer);
    } else {
      tsym* proc = code_address_field(ie_add_procvar_record_without_proc);
      code_address_of(right(), proc);
      code_address_of(left(), proc);
    }
    return;
  }
  // Pairs with no rule of their own are tried as native integers. No message is given here, so the
  // implicit conversions have to decide whether the operands can be used at all.
  if (!(def_is_enum(ld) && def_is_enum(rd))) {
    insert_implicit_conversion(left(), native_sint_def);
    insert_implicit_conversion(right(), native_sint_def);
    return;
  }
  if (is_comparison_kind(kind()) && ld != rd &&
      static_cast<tenumdef*>(ld)->root_enum() == static_cast<tenumdef*>(rd)->root_enum()) {
    // Two subranges of one enumeration are compared by their values in the
    // whole enumeration: neither operand is fitted (or range-checked) to
    // the other's subrange; the whole enumeration holds both.
    tdef* whole = static_cast<tenumdef*>(ld)->root_enum();
    insert_implicit_conversion(left(), whole);
    insert_implicit_conversion(right(), whole);
  } else if (operator_allowed_on_enumerations(kind()) || node->flags.contains(nf_internal)) {
    // Outside the subrange case the right operand takes the enumeration type of the left. Internal
    // nodes may also use kinds that are not allowed on enumerations in source code.
    insert_implicit_conversion(right(), ld);
  } else
    not_supported();
}

// The final steps: fixed comparisons, result type, currency, folding.
tnode* taddcheck::finish() {
  refresh();
  bool outcome = false;
  // This only produces a message; the comparison stays in the tree. Internal nodes give none.
  if (comparison_result_by_range(node, outcome) && !node->flags.contains(nf_internal))
    emit_message_guarded(outcome ? msg_type_comparison_might_be_always_true_due
                                 : msg_type_comparison_might_be_always_false_due);
  // Some branches have already fixed the type, such as pointer arithmetic and the addition of
  // characters, and that choice must not be replaced by the left operand's type.
  if (node->resultdef == nullptr) {
    if (kind() == addn) {
      node->resultdef = ld;
      if (def_is_shortstring(ld)) {
        // The sum can be longer than the left operand's declared length, as when two String[10]
        // values give 20 characters, so the general short string type is used instead of ld.
        node->resultdef = shortstring_def;
      } else if (def_is_ansistring(ld) && current_assignment_node != nullptr &&
                 current_assignment_node->right == node &&
                 current_assignment_node->left->resultdef != nullptr &&
                 def_is_ansistring(current_assignment_node->left->resultdef)) {
        // The destination's code page is kept.
        node->resultdef = current_assignment_node->left->resultdef;
      }
    } else if (is_comparison_kind(kind())) {
      node->resultdef = boolean_def;
    } else if (kind() == slashn) {
      node->resultdef = node->resultrealdef;
    } else {
      // After the conversions the left type is normally the common type of both operands, so it
      // also serves for subtraction, multiplication, bit operations and sets.
      node->resultdef = ld;
    }
  }
  // A raw product of two scaled values carries the factor twice: 2.5 * 1.5 gives 25000 * 15000 =
  // 375000000, while the scaled 3.75 is 37500. The step runs after the result type is known and
  // before folding, so that constants are folded in their adjusted form.
  if (tnode* scaled = adjust_currency_scaling(node)) return scaled;
  if (error_already_shown) return nullptr;
  // The mark is passed on only when both operands carry it, and it tells an enclosing operator
  // that this value is already scaled.
  if (!node->flags.contains(nf_internal) && left()->flags.contains(nf_is_currency) &&
      right()->flags.contains(nf_is_currency) &&
      (kind() == addn || kind() == muln || kind() == subn))
    node->flags.include(nf_is_currency);
  // Folding comes last because it works on the final operand and result types. A null answer keeps
  // the node.
  return node->try_simplify(false);
}

}  // namespace

tnode* taddnode::check_types() {
  // Both operands must have been checked before taddcheck starts, because prepare reads their
  // result types right away.
  run_type_check(left);
  run_type_check(right);
  return taddcheck(this).run();
}

bool comparison_result_by_range(const tnode* node, bool& outcome) {
  const tnodetype kind = node->nodetype;
  if (!is_comparison_kind(kind)) return false;
  const auto* binary = static_cast<const tbinarynode*>(node);
  // When both sides are integer constants the left one is taken as the constant and the right one
  // is judged by the bounds of its type.
  const bool constant_left = is_integer_constant(binary->left);
  if (!constant_left && !is_integer_constant(binary->right)) return false;
  const tnode* constant = constant_left ? binary->left : binary->right;
  const tnode* expression = constant_left ? binary->right : binary->left;
  if (expression == nullptr || expression->resultdef == nullptr ||
      !same_ordinal_family(constant->resultdef, expression->resultdef))
    return false;
  // Implicit widening is looked through, so a Byte converted to LongInt for the comparison is
  // still judged by 0..255. Explicit, absolute and internal conversions stop the walk, since the
  // converted type is then the one that counts.
  while (expression->nodetype == typeconvn && !expression->flags.contains(nf_absolute) &&
         !expression->flags.contains(nf_explicit) && !expression->flags.contains(nf_internal))
    expression = static_cast<const tunarynode*>(expression)->left;
  if (expression->resultdef == nullptr || !def_is_ordinal(expression->resultdef)) return false;
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(expression->resultdef, low, high);
  const Tconstexprint c = static_cast<const tordconstnode*>(constant)->value;
  // Returns whether the comparison is decided at all; outcome is written only in that case and
  // otherwise keeps the caller's value.
  auto decide = [&](bool when_true, bool when_false) {
    if (when_true) {
      outcome = true;
      return true;
    }
    if (when_false) {
      outcome = false;
      return true;
    }
    return false;
  };
  // In each pair the first condition makes the comparison true for the whole range and the second
  // makes it false. For a Byte b, with bounds 0 and 255, b < 300 is true since 255 < 300, b < 0 is
  // false since 0 <= 0, and b < 5 stays undecided. The constant on the left needs its own
  // conditions.
  switch (kind) {
    case ltn:
      return constant_left ? decide(constexpr_less(c, low), constexpr_greater_equal(c, high))
                           : decide(constexpr_less(high, c), constexpr_less_equal(c, low));
    case lten:
      return constant_left ? decide(constexpr_less_equal(c, low), constexpr_greater(c, high))
                           : decide(constexpr_greater_equal(c, high), constexpr_less(c, low));
    case gtn:
      return constant_left ? decide(constexpr_greater(c, high), constexpr_less_equal(c, low))
                           : decide(constexpr_less(c, low), constexpr_greater_equal(c, high));
    case gten:
      return constant_left ? decide(constexpr_greater_equal(c, high), constexpr_less(c, low))
                           : decide(constexpr_less_equal(c, low), constexpr_less(high, c));
    case equaln:
      // Only a constant outside the bounds decides an equality, and then always as false: a Byte
      // can never equal 256. For <> the same test gives true.
      return decide(false, constexpr_less(c, low) || constexpr_greater(c, high));
    case unequaln:
      return decide(constexpr_less(c, low) || constexpr_greater(c, high), false);
    default:
      return false;
  }
}
