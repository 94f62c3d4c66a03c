// Folding of built-in calls: the entry of tinlinenode::try_simplify, the
// constant-only built-ins (Sqr, Abs, Odd, Ptr, the Swap forms and the
// exception-handler data register on constants) and the ordinal built-ins
// (Lo, Hi, Ord, Chr, Length, Assigned, Low, High, Pred, Succ, Assert and
// Abs of an integer).  A replacement that reuses an argument takes it out
// of the call first, so that freeing the call leaves it alone.

#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "wasm/cpubase.h"

namespace {

Tconstexprint signed_value(int64_t v) { return constexpr_from_int64(v); }

// The argument of a one-argument built-in taken out of the call: the
// expression in left, or the value of the one parameter node there.
tnode* take_first_argument(tinlinenode* node) {
  if (node->left != nullptr && node->left->nodetype == callparan) {
    auto* parameter = static_cast<tcallparanode*>(node->left);
    tnode* value = parameter->left;
    // The emptied parameter node stays behind in the call. Callers therefore look at the argument
    // and decide whether to fold before they come here, since afterwards the call no longer has a
    // value to inspect.
    parameter->left = nullptr;
    return value;
  }
  return node->take_left();
}

// This asks active_settings, the settings in force while folding runs. The folding methods also
// consult localswitches, which is a different set, so the two tests cannot be swapped for one
// another.
bool switch_in_force(tlocalswitch flag) { return active_settings.local_switch_set.contains(flag); }

// Swap of a constant: the two halves of its low `bits` bits exchanged, read
// back in the type's signedness, so that a negative value or one with the top
// bit of its low half set gives what the run-time routine gives.
Tconstexprint swap_halves(const Tconstexprint& v, uint32_t bits, const tdef* def) {
  // For example, with bits = 16 the value 0x1234 has halves 0x12 and 0x34: 0x34 moves up to
  // 0x3400, 0x12 moves down, and the result is 0x3412.
  const uint32_t half = bits / 2;
  const uint64_t half_mask = (uint64_t{1} << half) - 1;
  // Shifting a 64-bit value by 64 is undefined in C++, so the full-width mask is written out
  // instead of computed.
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  // Masking drops the sign extension of a negative constant. Otherwise its upper bits would be
  // shifted down into the swapped result.
  const uint64_t low = v.value & mask;
  uint64_t swapped = ((low & half_mask) << half) | (low >> half);
  if (def == nullptr || !def_is_signed(def)) return constexpr_from_qword(swapped);
  // Below 64 bits the sign has to be extended by hand. Swapping a signed 16-bit 0x0080 gives
  // 0x8000, whose top bit is set, so the bits above are filled in and the value reads as -32768.
  // At 64 bits the cast below is enough.
  if (bits < 64 && ((swapped >> (bits - 1)) & 1) != 0) swapped |= ~mask;
  return constexpr_from_int64(static_cast<int64_t>(swapped));
}

}  // namespace

// Picks the folding for this built-in. A node comes back as the replacement for the call, while
// nullptr means the call stays as it is. The constant-only flag is tested first because those
// built-ins have their own numbers, handled in fold_constant_only, and must have constant
// arguments.
tnode* tinlinenode::try_simplify(bool for_inline) {
  if (inlinenodeflags.contains(inf_inlineconst)) return fold_constant_only(for_inline);
  switch (inlinenumber) {
    case in_lo_word: case in_hi_word: case in_lo_long: case in_hi_long:
    case in_lo_qword: case in_hi_qword:
      return fold_lo_hi();
    case in_ord_x:
      return fold_ord();
    case in_length_x:
      return fold_length();
    case in_chr_byte: {
      // A constant argument is folded by the conversion's own simplification.
      // With range checks the code is checked to be a byte first, as any
      // conversion of a number to a char is.
      tnode* code = take_first_argument(this);
      // An argument that is already a byte needs no check, and one that is not an integer skips
      // this step and goes straight to the char conversion.
      if (localswitches.contains(cs_check_range) && code->resultdef != nullptr &&
          def_is_integer(code->resultdef) && !types_are_equal(code->resultdef, byte_def))
        insert_implicit_conversion(code, byte_def);
      return ttypeconvnode_impl->create(ctor_node_create_internal{}, code, ansichar_def);
    }
    case in_assigned_x:
      return fold_assigned();
    case in_low_x: case in_high_x:
      return fold_low_high();
    case in_pred_x: case in_succ_x:
      return fold_pred_succ(for_inline);
    case in_assert_x_y:
      // With assertions off the whole call disappears, its condition included, so side effects in
      // the condition do not happen either. With them on, the call is kept.
      if (!switch_in_force(cs_do_assertion)) return tnothingnode_impl->create(ctor_node_create{});
      return nullptr;
    case in_abs_long:
      return fold_abs();
    case in_ror_x: case in_ror_x_y: case in_rol_x: case in_rol_x_y:
    case in_sar_x_y: case in_sar_x: case in_bsf_x: case in_bsr_x: case in_popcnt_x:
    case in_max_single: case in_max_double: case in_min_single: case in_min_double:
    case in_min_dword: case in_min_longint: case in_max_dword: case in_max_longint:
    case in_min_qword: case in_min_int64: case in_max_qword: case in_max_int64:
      return try_simplify_bits(for_inline);
    case in_trunc_real: case in_round_real: case in_frac_real: case in_int_real:
    case in_exp_real: case in_cos_real: case in_pi_real: case in_abs_real: case in_sqr_real:
    case in_sqrt_real: case in_arctan_real: case in_ln_real: case in_sin_real:
      return try_simplify_real(for_inline);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Constant-only built-ins

tnode* tinlinenode::fold_constant_only(bool for_inline) {
  // Evaluates a built-in that has no run-time form here: each argument must be an ordinal
  // constant, and anything else is an error in the program, answered with an error node. This
  // differs from the ordinal built-ins below, which return nullptr for a non-constant argument and
  // leave the call in place.
  if (left == nullptr) report_internal_error(ie_fold_const_without_arguments);

  // The arguments, last first, as the parameter chain holds them.
  tnode* arguments[2] = {left, nullptr};
  int32_t count = 1;
  // Without a parameter node, left is itself the single argument. With a chain, at most two values
  // are taken: index 0 is the last written argument and index 1 the one before it.
  if (left->nodetype == callparan) {
    auto* last = static_cast<tcallparanode*>(left);
    arguments[0] = last->left;
    if (last->right != nullptr && last->right->nodetype == callparan) {
      arguments[1] = static_cast<tcallparanode*>(last->right)->left;
      count = 2;
    }
  }
  // Every argument must be an ordinal constant; the first written is
  // reported first.
  for (int32_t i = count - 1; i >= 0; --i) {
    // Counting down visits the arguments in written order, and the loop stops at the first one
    // that is not a constant.
    const tnode* argument = arguments[i];
    if (as_ordinal_constant(argument) != nullptr) continue;
    // A missing argument has no position of its own, so the call's position is used.
    const tfileposinfo& position = argument != nullptr ? argument->fileposinfo : fileposinfo;
    const tdef* type = argument != nullptr ? argument->resultdef : nullptr;
    // An integer expression has the right type but is not constant, so naming its type would not
    // help; the plain message is used. The same holds when no type is known.
    if (type == nullptr || def_is_integer(type))
      emit_message_guarded_at(position, msg_parser_illegal_expression);
    else
      emit_message_guarded_at_1arg(position, msg_type_integer_expression_expected_but_got,
                                   type->display_name());
    return terrornode_impl->create(ctor_node_create{});
  }
  // The loop above has returned for any non-constant, so the lookups here and for vl2 cannot give
  // null.
  const tordconstnode* argument = as_ordinal_constant(arguments[0]);
  const Tconstexprint vl = argument->value;
  // vl is the last written argument and vl2 the first of two. With a single argument vl2 is zero.
  const Tconstexprint vl2 = count == 2 ? as_ordinal_constant(arguments[1])->value : signed_value(0);

  switch (inlinenumber) {
    case in_const_sqr: {
      const Tconstexprint square = constexpr_mul(vl, vl);
      // The square of a constant whose type the program gave is the
      // product the code computes, checked as that product.
      if (argument->type_given && def_is_integer(argument->resultdef))
        return make_run_time_ordinal_constant(square, argument->resultdef,
                                              localswitches.contains(cs_check_overflow));
      // Beyond 2^64 - 1: the error the same product written out gives.
      if (square.overflow) {
        // After the error a zero constant stands in for the product, so that compilation has an
        // ordinary node to go on with.
        emit_message(msg_parser_overflow_in_arithmetic_operation);
        return create_integer_constant(signed_value(0));
      }
      return make_ordinal_constant(square, resultdef, for_inline, false);
    }
    case in_const_abs: {
      // The magnitude of the most negative value is 2^63, unsigned.
      const Tconstexprint magnitude = constexpr_is_negative(vl) ? constexpr_neg(vl) : vl;
      return make_ordinal_constant(magnitude, resultdef, for_inline, false);
    }
    case in_const_odd:
      // The lowest bit of the two's complement pattern decides, so negative values work too: -3
      // ends in binary 101 and is odd.
      return ordinal_constant(constexpr_from_qword(vl.value & 1), boolean_def, true);
    // The sign test applies to signed values alone, because a large unsigned value may have its
    // top bit set without being negative. The message does not stop the folding; the pointer
    // constant is still built.
    case in_const_ptr: {
      // Ptr(segment, offset): the offset is the last argument.
      if ((vl.is_signed && vl.svalue() < 0) || (vl2.is_signed && vl2.svalue() < 0))
        emit_message_guarded(msg_parser_range_check_error_while_evaluating_constants);
      // The segment counts in units of 16 bytes: Ptr($1234, $5678) gives $12340 + $5678 = $179B8.
      // The node takes the low 32 bits of the sum.
      const uint64_t address = vl2.value * 16 + vl.value;
      return tpointerconstnode_impl->create(ctor_node_create{}, static_cast<uint32_t>(address),
                                            void_pointer);
    }
    // The built-in's number fixes the width that is swapped, while the argument's type decides how
    // the result is signed and is also the type of the new constant.
    case in_const_swap_word:
      return ordinal_constant(swap_halves(vl, 16, argument->typedef_), argument->typedef_, true);
    case in_const_swap_long:
      return ordinal_constant(swap_halves(vl, 32, argument->typedef_), argument->typedef_, true);
    case in_const_swap_qword:
      return ordinal_constant(swap_halves(vl, 64, argument->typedef_), argument->typedef_, true);
    case in_const_eh_return_data_regno: {
      const int32_t reg = exception_data_register(static_cast<int32_t>(vl.value & 0xFFFFFFFFu));
      // A result of -1 means there is no register for that number. The error is placed at the
      // argument, and a constant is returned all the same.
      if (reg == -1)
        emit_message_guarded_at(argument->fileposinfo,
                                msg_type_range_check_error_while_evaluating_constants_error);
      return create_integer_constant(signed_value(reg));
    }
    default:
      // The function ends here without a return, so it relies on report_internal_error not coming
      // back. A new constant-only built-in needs its own case above.
      report_internal_error(ie_fold_const_unknown_number);
  }
}

// ---------------------------------------------------------------------------
// Ordinal built-ins

tnode* tinlinenode::fold_lo_hi() {
  // The argument is looked up directly in left, and a value not known yet leaves the call for run
  // time. The number in the built-in's name is the argument's width; the result is half as wide
  // and unsigned.
  const tordconstnode* argument = as_ordinal_constant(left);
  if (argument == nullptr) return nullptr;
  const Tconstexprint v = argument->value;
  switch (inlinenumber) {
    case in_lo_word:
      return ordinal_constant(constexpr_and(v, signed_value(0xFF)), byte_def, true);
    // For -2 the masked value is 0xFFFE, and shifting it by 8 gives 0xFF, which fits a byte.
    // Shifting the unmasked 64-bit pattern would leave bits far above a byte.
    case in_hi_word:
      // The high part of the argument's own bits: a negative value is
      // not sign-extended into it.
      return ordinal_constant(constexpr_shr(constexpr_and(v, signed_value(0xFFFF)), signed_value(8)),
                              byte_def, true);
    case in_lo_long:
      return ordinal_constant(constexpr_and(v, signed_value(0xFFFF)), word_def, true);
    // For example, 0x12345678 gives 0x1234.
    case in_hi_long:
      return ordinal_constant(
          constexpr_shr(constexpr_and(v, signed_value(0xFFFFFFFF)), signed_value(16)), word_def,
          true);
    case in_lo_qword:
      return ordinal_constant(constexpr_and(v, signed_value(0xFFFFFFFF)), ulong_def, true);
    default:  // in_hi_qword
      return ordinal_constant(constexpr_shr(v, signed_value(32)), ulong_def, true);
  }
}

// Replaces Ord by its argument or by a conversion of it to an integer type, whether or not the
// argument is constant. The target type is settled before the argument is taken out, so the paths
// that return nullptr leave the call whole.
tnode* tinlinenode::fold_ord() {
  const tnode* argument = argument_value(0);
  if (argument == nullptr || argument->resultdef == nullptr) return nullptr;
  const tdef* type = argument->resultdef;
  tdef* target = nullptr;
  switch (type->kind) {
    case orddef:
      switch (static_cast<const torddef*>(type)->ord_kind) {
        case uvoid:
          emit_message_guarded(msg_type_ordinal_expression_expected);
          return nullptr;
        case u8bit: case u16bit: case u32bit: case u64bit: case u128bit:
        case s8bit: case s16bit: case s32bit: case s64bit: case s128bit:
        case scurrency: case customint:
          // An integer is its own ordinal value, so the argument takes the place of the call
          // unchanged.
          return take_first_argument(this);
        // These types convert to an unsigned type of the same width. The bool8bit to bool64bit
        // kinds below go to signed types instead, so a true value with all bits set reads as -1
        // and not as 255 or more.
        case pasbool1: case pasbool8: case uchar:
          target = byte_def;
          break;
        case pasbool16: case uwidechar:
          target = word_def;
          break;
        case pasbool32:
          target = ulong_def;
          break;
        case pasbool64:
          target = qword_def;
          break;
        case bool8bit:
          target = shortint_def;
          break;
        case bool16bit:
          target = smallint_def;
          break;
        case bool32bit:
          target = longint_def;
          break;
        case bool64bit:
          target = int64_def;
          break;
      }
      break;
    case enumdef:
      target = longint_def;
      break;
    case undefineddef: {
      // A generic parameter: a placeholder value, the argument dropped.
      tnode* result = ordinal_constant(signed_value(0), longint_def, false);
      result->flags.include(nf_generic_para);
      return result;
    }
    // Pointers have an ordinal value in Mac mode alone; in other modes the call is left as it is.
    case pointerdef:
      if (!active_settings.mode_switch_set.contains(m_mac)) return nullptr;
      target = ptr_uint_def;
      break;
    default:
      break;
  }
  // Reached without a target for a type kind that has no case above. Such an argument should have
  // been rejected before folding.
  if (target == nullptr) report_internal_error(ie_fold_ord_kind);
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, take_first_argument(this), target);
}

// Folds Length where the type or a string constant already tells the answer, and returns nullptr
// where the length is known only at run time.
tnode* tinlinenode::fold_length() {
  const tnode* argument = argument_value(0);
  if (argument == nullptr || argument->resultdef == nullptr) return nullptr;
  const tdef* type = argument->resultdef;
  const bool string_constant = argument->nodetype == stringconstn;
  switch (type->kind) {
    case stringdef:
    case arraydef:
      // This test has to come before the check on the type: a string constant may have a type
      // whose length normally varies, yet its own length is stored in the node.
      if (string_constant)
        return ordinal_constant(
            signed_value(static_cast<const tstringconstnode*>(argument)->length), native_sint_def,
            true);
      if (type->kind == stringdef || def_is_open_array(type) || def_is_array_of_const(type) ||
          def_is_dynamic_array(type))
        return nullptr;
      {
        // An array with bounds 3..7 gives 7 - 3 + 1 = 5. The sum is done in Tconstexprint because
        // the difference of two far apart bounds can overflow int64_t.
        const auto* array = static_cast<const tarraydef*>(type);
        const Tconstexprint count =
            constexpr_add(constexpr_sub(signed_value(array->high_range),
                                        signed_value(array->low_range)),
                          signed_value(1));
        return create_integer_constant_at_least(count, size_sint_def);
      }
    case orddef:
      // A single character counts as a string of length one.
      if (def_is_char(type) || def_is_widechar(type))
        return ordinal_constant(signed_value(1), native_sint_def, false);
      return nullptr;
    default:
      return nullptr;
  }
}

tnode* tinlinenode::fold_assigned() {
  if (left == nullptr) return nullptr;
  tnode* argument =
      left->nodetype == callparan ? static_cast<tcallparanode*>(left)->left : left;
  // Tested while the argument is still in the call, so that returning nullptr for a variable
  // leaves the call complete.
  if (!is_constant_node(argument)) return nullptr;
  argument = take_first_argument(this);
  // The comparison folds in its own simplification.
  return taddnode_impl->create(ctor_node_create{}, unequaln, argument,
                               tnilnode_impl->create(ctor_node_create{}));
}

// Answers from the argument's type, not its value, so the argument need not be constant. A bound
// that varies at run time gives nullptr and keeps the call.
tnode* tinlinenode::fold_low_high() {
  const tnode* argument = argument_value(0);
  if (argument == nullptr || argument->resultdef == nullptr) return nullptr;
  tdef* type = argument->resultdef;
  const bool high = inlinenumber == in_high_x;
  switch (type->kind) {
    case orddef:
    case enumdef:
      return low_high_of_type(type);
    // The bounds of a set are those of its element type.
    case setdef:
      return low_high_of_type(static_cast<tsetdef*>(type)->element_def);
    case arraydef: {
      const auto* array = static_cast<const tarraydef*>(type);
      // The lower bound is part of the type even for open and dynamic arrays, so it is answered
      // before they are ruled out; their upper bound depends on the actual array.
      if (!high) return ordinal_constant(signed_value(array->low_range), array->range_def, true);
      if (def_is_open_array(type) || def_is_array_of_const(type) || def_is_dynamic_array(type))
        return nullptr;
      return ordinal_constant(signed_value(array->high_range), array->range_def, true);
    }
    case stringdef: {
      // A heap string starts at index 1, or at 0 when zero-based strings are on. A short string
      // starts at 0, where its length byte lies, and its upper bound is the declared maximum: 20
      // for string[20].
      const bool heap = def_is_heap_string(type);
      if (!high)
        return ordinal_constant(signed_value(heap && !switch_in_force(cs_zerobasedstrings) ? 1 : 0),
                                byte_def, false);
      if (heap) return nullptr;
      return ordinal_constant(signed_value(static_cast<const tstringdef*>(type)->max_length),
                              byte_def, true);
    }
    // A generic parameter has no bounds yet, so zero is used as a placeholder.
    case undefineddef:
      return ordinal_constant(signed_value(0), byte_def, false);
    case errordef:
      return nullptr;
    default:
      report_internal_error(ie_fold_low_high_kind);
  }
}

tnode* tinlinenode::low_high_of_type(tdef* def) {
  // The constant that replaces the call no longer mentions the argument, so its use is recorded as
  // a read before it goes.
  set_variable_state(argument_value(0), vs_read, tvarstateflags());
  const bool high = inlinenumber == in_high_x;
  if (def != nullptr && def->kind == orddef) {
    const auto* ordinal = static_cast<const torddef*>(def);
    tnode* result = ordinal_constant(high ? ordinal->high : ordinal->low, def, true);
    run_type_check(result);
    return result;
  }
  if (def != nullptr && def->kind == enumdef) {
    const auto* enumeration = static_cast<const tenumdef*>(def);
    const int32_t v = high ? enumeration->max_value() : enumeration->min_value();
    // The constant is built from the enumeration's symbol, not from the bare number, so both
    // bounds must belong to a declared element. In an enumeration with a = 3 and b = 7, Low finds
    // 3 and gives a.
    const tsym* symbol = enumeration->symbol_for_value(v);
    if (symbol == nullptr) report_internal_error(ie_fold_enum_bound_without_symbol);
    return create_ordinal_constant_from_symbol_value(static_cast<const tenumsym*>(symbol));
  }
  report_internal_error(ie_fold_low_high_of_type_kind);
}

tnode* tinlinenode::fold_pred_succ(bool for_inline) {
  tnode* argument = argument_value(0);
  if (argument == nullptr) return nullptr;
  const bool succ = inlinenumber == in_succ_x;
  const bool internal = flags.contains(nf_internal);

  // For integers the new constant takes the call's result type and follows the call's range-check
  // switch. Other ordinals, such as chars and enumerations, keep the argument's type.
  if (const tordconstnode* constant = as_ordinal_constant(argument)) {
    const Tconstexprint w = succ ? constexpr_add(constant->value, signed_value(1))
                                 : constexpr_sub(constant->value, signed_value(1));
    tnode* result =
        def_is_integer(argument->resultdef)
            ? make_ordinal_constant(w, resultdef, for_inline, localswitches.contains(cs_check_range))
            : ordinal_constant(w, argument->resultdef, !internal);
    // The flag is carried over so that the constant is still known as internal once the call is
    // gone.
    if (internal) result->flags.include(nf_internal);
    return result;
  }

  // Succ(x + 1) is x + 2 and Pred(x - 1) is x - 2 when nothing checks the
  // arithmetic.
  if ((argument->nodetype == addn || argument->nodetype == subn) &&
      !switch_in_force(cs_check_overflow) && !switch_in_force(cs_check_range)) {
    auto* operation = static_cast<tbinarynode*>(argument);
    const Tconstexprint step = signed_value(succ ? 1 : -1);
    // The constant inside the operation is changed in place, hence the casts that remove const.
    // The operation node itself is then reused as the replacement.
    auto* left_constant = const_cast<tordconstnode*>(as_ordinal_constant(operation->left));
    auto* right_constant = const_cast<tordconstnode*>(as_ordinal_constant(operation->right));
    // The constant must have the result type, or the merged sum might be computed in another
    // width. A left constant takes the step for both operators: Succ(10 - x) becomes 11 - x.
    if (left_constant != nullptr && types_are_equal(left_constant->resultdef, resultdef)) {
      left_constant->value = constexpr_add(left_constant->value, step);
    } else if (right_constant != nullptr && types_are_equal(right_constant->resultdef, resultdef)) {
      // A subtracted constant moves the other way: Succ(x - 3) becomes x - 2, since 3 - 1 = 2, and
      // Pred(x - 3) becomes x - 4, since 3 - (-1) = 4.
      right_constant->value = operation->nodetype == subn
                                  ? constexpr_sub(right_constant->value, step)
                                  : constexpr_add(right_constant->value, step);
    } else {
      return nullptr;
    }
    return take_first_argument(this);
  }
  return nullptr;
}

tnode* tinlinenode::fold_abs() {
  const tordconstnode* argument = as_ordinal_constant(left);
  if (argument == nullptr) return nullptr;
  const Tconstexprint v = argument->value;
  const Tconstexprint magnitude = constexpr_less(v, signed_value(0)) ? constexpr_neg(v) : v;
  // The magnitude of the most negative value, 2^63, is the unsigned
  // constant that unary minus gives, unless the program typed the argument.
  if (!argument->type_given && resultdef != nullptr && !constexpr_equal(magnitude, v)) {
    Tconstexprint low;
    Tconstexprint high;
    ordinal_bounds(resultdef, low, high);
    if (high < magnitude) return create_integer_constant(magnitude);
  }
  return ordinal_constant(magnitude, resultdef, false);
}
