// The first pass of the built-in node: the dispatch by number, the expected
// locations of the built-ins the code generator produces itself, the
// rewrites of built-ins into simpler nodes, the calls of the real-function
// helpers, and the answers other passes ask about a built-in node.  The
// lowerings into statement blocks (Inc and Dec under checks, SetLength,
// Copy, New, Assert, PopCnt, the atomics) and Pack and Unpack live in files
// of their own.

#include <bitset>
#include <cstddef>
#include <numbers>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"

namespace {

// A Boolean constant of the node's result type, range check off.
tnode* boolean_constant(bool value, tdef* def) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value ? 1 : 0), def,
                                    false);
}

// The location kind a built-in left in place takes from its argument.
TCGLoc argument_location(const tnode* argument) {
  return argument != nullptr ? argument->expectloc : LOC_INVALID;
}

// A rotation of a Byte or Word value is carried out in a 32-bit register,
// which would bring the bits that leave the value's top back in above it
// rather than at its bottom.  The value is repeated over the whole 32 bits
// first (multiplied by $01010101 or $00010001): every rotation of that
// pattern by any count has the rotation of the narrow value in its low
// bits, which the conversion back to the value's type keeps.  Nil for a
// rotation of a 32- or 64-bit value, which needs nothing.
tnode* widened_narrow_rotation(tinlinenode* node) {
  tdef* result_type = node->resultdef;
  if (result_type == nullptr || !def_is_integer(result_type)) return nullptr;
  const int64_t size = result_type->byte_size();
  if (size != 1 && size != 2) return nullptr;
  const bool with_count = node->inlinenumber == in_ror_x_y || node->inlinenumber == in_rol_x_y;
  tnode*& value = with_count ? node->chain_value_slot(2) : node->operand_slot();
  tnode* pattern = taddnode_impl->create(
      ctor_node_create_internal{}, muln,
      ttypeconvnode_impl->create(ctor_node_create_internal{}, value, ulong_def),
      tordconstnode_impl->create(ctor_node_create{},
                                 constexpr_from_int64(size == 1 ? 0x01010101 : 0x00010001),
                                 ulong_def, false));
  pattern->flags.include(nf_internal);
  value = pattern;
  tnode* wide = create_inline_node(node->inlinenumber, false, node->left);
  node->left = nullptr;
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, wide, result_type);
}

}  // namespace

// ---------------------------------------------------------------------------
// The dispatch

tnode* tinlinenode::first_pass() {
  if (left != nullptr) {
    if (left->nodetype == callparan)
      static_cast<tcallparanode*>(left)->first_pass_of_list();
    else
      run_first_pass(left);
  }
  // A built-in asked for as a constant is folded by its type check.
  if (inlinenodeflags.contains(inf_inlineconst)) report_internal_error(ie_first_pass_inline_const);

  switch (inlinenumber) {
    case in_lo_word: case in_hi_word: case in_lo_long: case in_hi_long:
    case in_lo_qword: case in_hi_qword:
      return lower_lo_hi();
    case in_ord_x: case in_chr_byte:
      report_internal_error(ie_first_pass_ord_chr);
    case in_length_x:
      return lower_length();
    case in_write_x: case in_writeln_x: case in_read_x: case in_readln_x:
    case in_str_x_string: case in_val_x: case in_reset_typedfile: case in_rewrite_typedfile:
    case in_settextbuf_file_x: case in_reset_typedfile_name: case in_rewrite_typedfile_name:
      report_internal_error(ie_first_pass_replaced_by_check);
    case in_assigned_x:
      return lower_assigned();
    case in_ofs_x:
      report_internal_error(ie_first_pass_ofs);
    case in_sizeof_x: case in_typeof_x:
      return lower_sizeof_typeof();
    case in_low_x:
      report_internal_error(ie_first_pass_low);
    case in_high_x:
      return lower_high();
    case in_seg_x:
      return lower_seg();
    case in_pred_x: case in_succ_x:
      return lower_pred_succ();
    case in_inc_x: case in_dec_x:
      return lower_inc_dec();
    case in_include_x_y: case in_exclude_x_y:
      return lower_include_exclude();
    case in_assert_x_y:
      return lower_assert();
    case in_typeinfo_x:
      return lower_typeinfo();
    case in_setlength_x:
      return lower_setlength();
    case in_finalize_x: case in_initialize_x:
      expectloc = LOC_VOID;
      return nullptr;
    case in_new_x:
      return lower_new();
    case in_copy_x:
      return lower_copy();
    case in_slice_x: {
      // Slice is only meaningful as an open-array argument, where the call
      // takes it apart before the first pass.
      // The position is that of the sliced array, the first argument (the
      // chain holds the arguments in source order).
      const tnode* argument =
          left != nullptr && left->nodetype == callparan ? chain_node(1) : left;
      emit_message_guarded_at(argument != nullptr ? argument->fileposinfo : fileposinfo,
                              msg_type_type_mismatch);
      expectloc = LOC_REGISTER;
      return nullptr;
    }
    case in_unaligned_x: case in_aligned_x: case in_volatile_x:
      expectloc = argument_location(operand_slot());
      return nullptr;
    case in_get_frame:
      return lower_get_frame();
    case in_get_caller_addr: case in_get_caller_frame:
      expectloc = LOC_REGISTER;
      return nullptr;
    case in_pack_x_y_z: case in_unpack_x_y_z:
      return lower_pack_unpack();
    case in_abs_long:
      return lower_abs_long();
    case in_ror_x: case in_ror_x_y: case in_rol_x: case in_rol_x_y:
      if (tnode* replacement = widened_narrow_rotation(this)) return replacement;
      expectloc = LOC_REGISTER;
      return nullptr;
    case in_sar_x_y: case in_sar_x:
      return lower_sar();
    case in_bsf_x: case in_bsr_x:
      return lower_bit_scan();
    // No class of this system lowers Box and Unbox: they are reported as
    // unsupported rather than reaching their abstract slots.
    case in_box_x:
      emit_message_guarded_1arg(msg_cg_the_function_used_is_not_supported, "BOX");
      expectloc = LOC_REGISTER;
      return nullptr;
    case in_unbox_x_y:
      emit_message_guarded_1arg(msg_cg_the_function_used_is_not_supported, "UNBOX");
      expectloc = LOC_REGISTER;
      return nullptr;
    case in_popcnt_x:
      return lower_popcnt();
    case in_and_assign_x_y: case in_or_assign_x_y: case in_xor_assign_x_y:
    case in_sar_assign_x_y: case in_shl_assign_x_y: case in_shr_assign_x_y:
    case in_rol_assign_x_y: case in_ror_assign_x_y:
      return lower_op_assign();
    case in_neg_assign_x: case in_not_assign_x:
      return lower_unary_op_assign();
    case in_gettypekind_x:
      return lower_gettypekind();
    case in_ismanagedtype_x:
      return boolean_constant(operand_slot()->resultdef->needs_init_final(), resultdef);
    case in_prefetch_var:
      expectloc = LOC_VOID;
      return nullptr;
    case in_trunc_real:
      return lower_trunc();
    case in_round_real:
      return lower_round();
    case in_frac_real:
      return lower_frac();
    case in_int_real:
      return lower_int();
    case in_exp_real:
      return lower_exp();
    case in_cos_real:
      return lower_cos();
    case in_pi_real:
      return lower_pi();
    case in_abs_real:
      return lower_abs_real();
    case in_sqr_real:
      return lower_sqr_real();
    case in_sqrt_real:
      return lower_sqrt();
    case in_arctan_real:
      return lower_arctan();
    case in_ln_real:
      return lower_ln();
    case in_sin_real:
      return lower_sin();
    case in_fma_single: case in_fma_double: case in_fma_extended: case in_fma_float128:
      return lower_fma();
    case in_max_single: case in_max_double: case in_min_single: case in_min_double:
    case in_min_dword: case in_min_longint: case in_max_dword: case in_max_longint:
    case in_min_qword: case in_min_int64: case in_max_qword: case in_max_int64:
      return lower_min_max();
    case in_isconstvalue_x:
      return boolean_constant(is_constant_node(operand_slot()), resultdef);
    case in_atomic_inc: case in_atomic_dec: case in_atomic_xchg: case in_atomic_cmp_xchg:
      return lower_atomic();
    default:
      return lower_unknown();
  }
}

// ---------------------------------------------------------------------------
// Rewrites done by the dispatch

tnode* tinlinenode::lower_lo_hi() {
  int32_t count = 0;
  switch (inlinenumber) {
    case in_hi_word: count = 8; break;
    case in_hi_long: count = 16; break;
    case in_hi_qword: count = 32; break;
    default: break;
  }
  tnode* value = operand_slot();
  operand_slot() = nullptr;
  if (count != 0)
    value = tshlshrnode_impl->create(
        ctor_node_create{}, shrn, value,
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(count),
                                   native_sint_def, false));
  // Without a count the conversion cuts the value to the low half.
  tnode* result = ttypeconvnode_impl->create(ctor_node_create_internal{}, value, resultdef);
  run_first_pass(result);
  return result;
}

tnode* tinlinenode::lower_sizeof_typeof() {
  expectloc = LOC_REGISTER;
  tnode*& argument = operand_slot();
  tdef* def = argument->resultdef;
  tnode* base = nullptr;
  tobjectdef* klass = nullptr;
  switch (def->kind) {
    case objectdef:
      klass = static_cast<tobjectdef*>(def);
      base = tloadvmtaddrnode_impl->create(ctor_node_create{}, argument);
      break;
    case classrefdef:
      klass = static_cast<tobjectdef*>(static_cast<tclassrefdef*>(def)->pointed_def);
      base = argument;
      break;
    case undefineddef:
      return nullptr;
    default:
      report_internal_error(ie_first_pass_sizeof_kind);
  }
  argument = nullptr;
  if (inlinenumber == in_typeof_x)
    return ttypeconvnode_impl->create(ctor_node_create_explicit{}, base, void_pointer);
  // The instance size is read from the class table at run time.
  tnode* table = ttypeconvnode_impl->create(ctor_node_create_explicit{}, base,
                                            tpointerdef::get_shared(klass->vmt_layout_record()));
  return subscript_field_by_name(tderefnode_impl->create(ctor_node_create{}, table),
                                 "VINSTANCESIZE");
}

tnode* tinlinenode::lower_pred_succ() {
  expectloc = LOC_REGISTER;
  const tlocalswitches& switches = active_settings.local_switch_set;
  if ((!switches.contains(cs_check_overflow) && !switches.contains(cs_check_range)) ||
      flags.contains(nf_internal))
    return nullptr;
  tdef* type = resultdef;
  const Tconstexprint low = ordinal_low_bound(type);
  const Tconstexprint high = ordinal_high_bound(type);
  const Tconstexprint one = constexpr_from_int64(1);
  tdef* one_type = nullptr;
  int_type_for_range(min_constexpr(low, one), max_constexpr(high, one), one_type);
  tnode* amount = tordconstnode_impl->create(ctor_node_create{}, one, one_type, false);
  run_type_check(amount);
  if (!def_is_integer(amount->resultdef))
    amount = ttypeconvnode_impl->create(ctor_node_create_internal{}, amount, native_sint_def);
  tnode* value = operand_slot();
  operand_slot() = nullptr;
  if (!def_is_integer(value->resultdef))
    value = ttypeconvnode_impl->create(ctor_node_create_internal{}, value, native_sint_def);
  tnode* sum = taddnode_impl->create(ctor_node_create{}, inlinenumber == in_succ_x ? addn : subn,
                                     value, amount);
  // The implicit conversion carries the range check: to T itself, or for
  // an enumeration or character to a 32-bit range spanning T.
  tdef* checked_type = type;
  if (!def_is_integer(type))
    checked_type = corddef->create(ctor_def_create{}, s32bit, low, high, true);
  tnode* result = ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      ttypeconvnode_impl->create(ctor_node_create{}, sum, checked_type), type);
  run_first_pass(result);
  return result;
}

tnode* tinlinenode::lower_typeinfo() {
  tnode* argument = operand_slot();
  tdef* def = argument->resultdef;
  if (def->kind == enumdef && static_cast<tenumdef*>(def)->root_enum()->has_value_gaps) {
    // Only a generic parameter that turned out to be such an enumeration
    // gets this far; it has no type information.
    const bool generic_parameter =
        argument->nodetype == typen && static_cast<ttypenode*>(argument)->type_sym != nullptr &&
        static_cast<ttypenode*>(argument)->type_sym->sym_options.contains(sp_generic_para);
    if (!generic_parameter) report_internal_error(ie_first_pass_typeinfo_enum);
    return tnilnode_impl->create(ctor_node_create{});
  }
  return taddrnode_impl->create(ctor_node_create_internal{},
                                trttinode_impl->create(ctor_node_create{}, def, fullrtti,
                                                       rdt_normal));
}

tnode* tinlinenode::lower_gettypekind() {
  tdef* kinds = ttypekind_def != nullptr
                    ? ttypekind_def
                    : static_cast<ttypesym*>(lookup_system_type("TTYPEKIND"))->type_def;
  const int32_t number = static_cast<int32_t>(type_kind_number_of(operand_slot()->resultdef));
  tsym* symbol =
      kinds->kind == enumdef ? static_cast<tenumdef*>(kinds)->symbol_for_value(number) : nullptr;
  if (symbol == nullptr) report_internal_error(ie_first_pass_type_kind_missing);
  if (symbol->kind != enumsym) report_internal_error(ie_first_pass_type_kind_not_enum);
  return create_ordinal_constant_from_symbol_value(static_cast<tenumsym*>(symbol));
}

// ---------------------------------------------------------------------------
// Lowering slots with expected locations

tnode* tinlinenode::lower_abs_long() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* tinlinenode::lower_bit_scan() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* tinlinenode::lower_sar() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* tinlinenode::lower_include_exclude() {
  expectloc = LOC_VOID;
  return nullptr;
}

tnode* tinlinenode::lower_length() {
  // A short string's length byte is read where the string lies.
  const tnode* argument = operand_slot();
  if (argument->resultdef->kind == stringdef &&
      static_cast<const tstringdef*>(argument->resultdef)->string_kind == st_shortstring)
    expectloc = argument->expectloc;
  else
    expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* tinlinenode::lower_high() {
  // Other arrays and strings were replaced by the type check or folding.
  if (!def_is_dynamic_array(operand_slot()->resultdef))
    report_internal_error(ie_first_pass_high_not_dynamic_array);
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* tinlinenode::lower_op_assign() {
  expectloc = argument_location(chain_value_slot(2));
  return nullptr;
}

tnode* tinlinenode::lower_unary_op_assign() {
  expectloc = argument_location(operand_slot());
  return nullptr;
}

tnode* tinlinenode::lower_get_frame() {
  if (current_procinfo != nullptr) {
    current_procinfo->flags.include(pi_needs_stackframe);
    current_procinfo->flags.include(pi_uses_get_frame);
  }
  expectloc = LOC_CREGISTER;
  return nullptr;
}

tnode* tinlinenode::lower_assigned() {
  tnode*& slot = chain_value_slot(1);
  tnode* value = slot;
  slot = nullptr;
  tnode* comparison = taddnode_impl->create(ctor_node_create{}, unequaln, value,
                                            tnilnode_impl->create(ctor_node_create{}));
  comparison->flags.include(nf_load_procvar);
  return comparison;
}

// ---------------------------------------------------------------------------
// The real functions

tnode* tinlinenode::call_real_helper(const char* name, bool check_fpu_exceptions) {
  tnode*& slot = operand_slot();
  tnode* operand = slot;
  slot = nullptr;
  auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
      ctor_node_create_compiler_routine_call{}, name,
      tcallparanode_impl->create(ctor_node_create{}, operand, nullptr)));
  if (check_fpu_exceptions) call->callflags.include(cnf_check_fpu_exceptions);
  return call;
}

tnode* tinlinenode::lower_pi() {
  // The best real type of this target is Double.
  return trealconstnode_impl->create(ctor_node_create{}, std::numbers::pi, s64real_def);
}

tnode* tinlinenode::lower_arctan() { return call_real_helper("zek_arctan_real", false); }

tnode* tinlinenode::lower_abs_real() {
  return ttypeconvnode_impl->create(ctor_node_create{}, call_real_helper("zek_abs_real", true),
                                    resultdef);
}

// The square of a real stays a built-in: the code generator multiplies the
// value by itself, as the WebAssembly instructions do.
tnode* tinlinenode::lower_sqr_real() {
  expectloc = LOC_FPUREGISTER;
  return nullptr;
}

tnode* tinlinenode::lower_sqrt() {
  if (!active_settings.module_switch_set.contains(cs_fp_emulation))
    return ttypeconvnode_impl->create(ctor_node_create{}, call_real_helper("zek_sqrt_real", true),
                                      resultdef);
  // Software floating point: the helper of the operand's own width, on
  // the value reinterpreted as that width's record type.
  tnode*& slot = operand_slot();
  const tdef* def = slot->resultdef;
  const tfloattype kind =
      def->kind == floatdef ? static_cast<const tfloatdef*>(def)->float_kind : s80real;
  const char* type_name = nullptr;
  const char* helper = nullptr;
  switch (kind) {
    case s32real: type_name = "FLOAT32REC"; helper = "float32_sqrt"; break;
    case s64real: type_name = "FLOAT64"; helper = "float64_sqrt"; break;
    default: report_internal_error(ie_first_pass_soft_sqrt_kind);
  }
  tdef* bits = static_cast<ttypesym*>(lookup_system_type(type_name))->type_def;
  tnode* operand = slot;
  slot = nullptr;
  tnode* call = tcallnode_impl->create(
      ctor_node_create_compiler_routine_call{}, helper,
      tcallparanode_impl->create(
          ctor_node_create{},
          ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, bits), nullptr));
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, call, resultdef);
}

tnode* tinlinenode::lower_ln() { return call_real_helper("zek_ln_real", true); }
tnode* tinlinenode::lower_cos() { return call_real_helper("zek_cos_real", true); }
tnode* tinlinenode::lower_sin() { return call_real_helper("zek_sin_real", true); }
tnode* tinlinenode::lower_exp() { return call_real_helper("zek_exp_real", true); }
tnode* tinlinenode::lower_int() { return call_real_helper("zek_int_real", true); }
tnode* tinlinenode::lower_frac() { return call_real_helper("zek_frac_real", true); }
tnode* tinlinenode::lower_round() { return call_real_helper("zek_round_real", true); }
tnode* tinlinenode::lower_trunc() { return call_real_helper("zek_trunc_real", true); }

// ---------------------------------------------------------------------------
// Slots that only report

tnode* tinlinenode::lower_fma() {
  emit_message_guarded_1arg(msg_cg_the_function_used_is_not_supported, "FMA");
  return nullptr;
}

tnode* tinlinenode::lower_min_max() {
  emit_message_guarded_1arg(msg_cg_the_function_used_is_not_supported, "MIN/MAX");
  return nullptr;
}

tnode* tinlinenode::lower_seg() { report_internal_error(ie_first_pass_seg); }
tnode* tinlinenode::lower_unknown() { report_internal_error(ie_first_pass_unknown); }
// The dispatch reports Box and Unbox as unsupported; only a subclass that
// calls these slots itself reaches them.
tnode* tinlinenode::lower_box() { abstract_method_error("tinlinenode.lower_box"); }
tnode* tinlinenode::lower_unbox() { abstract_method_error("tinlinenode.lower_unbox"); }

// ---------------------------------------------------------------------------
// Questions about built-in nodes

namespace {

// The built-ins 0..255 that do more than yield a value: text I/O, Str, Val,
// Reset and Rewrite with their typed forms, SetTextBuf, Inc, Dec, Include,
// Exclude, Break, Continue, SetLength, Finalize, New, Dispose, Exit, Copy,
// Initialize, Leave, Cycle and the in-place operators.
std::bitset<256> make_side_effect_set() {
  std::bitset<256> set;
  const int ranges[][2] = {{14, 17}, {20, 20}, {24, 26}, {32, 40}, {44, 52}, {84, 95}};
  for (const auto& range : ranges)
    for (int n = range[0]; n <= range[1]; ++n) set.set(static_cast<std::size_t>(n));
  return set;
}

const std::bitset<256> inline_side_effect_set = make_side_effect_set();

}  // namespace

bool inline_node_has_side_effects(const tnode* inline_node) {
  const auto* node = static_cast<const tinlinenode*>(inline_node);
  const int32_t number = node->inlinenumber;
  if (number >= 0 && number < 256 && inline_side_effect_set.test(static_cast<std::size_t>(number)))
    return true;
  return number == in_assert_x_y && node->localswitches.contains(cs_do_assertion);
}

bool inline_usable_as_statement(const tnode* inline_node) {
  const auto* node = static_cast<const tinlinenode*>(inline_node);
  switch (node->inlinenumber) {
    case in_atomic_inc: case in_atomic_dec: case in_atomic_xchg: case in_atomic_cmp_xchg:
      return true;
    default:
      return node->resultdef != nullptr && def_is_void(node->resultdef);
  }
}
