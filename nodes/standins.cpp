// Stand-ins for what the node classes ask of parts not written yet: the
// type checks and first passes of the conversion, operator, built-in and
// call nodes (they type-check to the type they name until their steps
// land), the built-in node's checking and lowering slots, the operator
// searches (they find nothing) and the node kinds whose classes are still
// missing.  Where a node would reach a missing part, the stand-in reports
// the internal error of that part, except where it says otherwise.

#include <ostream>

#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nopt.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"

// ---------------------------------------------------------------------------
// Checks of the type checker not written yet

void check_local_proc_to_procvar(tdef*, tdef*) {}
// No user-defined operator is found.
bool find_binary_operator_overload(tnode*&, bool) { return false; }
bool find_unary_operator_overload(tnode*&, bool) { return false; }

// ---------------------------------------------------------------------------
// Conversions

// Folds what the conversion's least type check folded: an ordinal, real or
// string constant operand into a constant of an ordinal, float or string
// target type.
tnode* ttypeconvnode::try_simplify(bool) {
  if (left->nodetype == ordconstn && totypedef->kind == orddef) {
    auto* constant = static_cast<tordconstnode*>(left);
    return tordconstnode_impl->create(ctor_node_create{}, constant->value, totypedef, false);
  }
  if (left->nodetype == stringconstn && totypedef->kind == stringdef) {
    // The copy is typed anew in its new representation.
    tnode* folded = string_constant_of_type(left, totypedef);
    folded->resultdef = nullptr;
    return folded;
  }
  if (left->nodetype == realconstn && totypedef->kind == floatdef)
    return trealconstnode_impl->create(ctor_node_create{},
                                       static_cast<trealconstnode*>(left)->value, totypedef);
  return nullptr;
}

tnode* ttypeconvnode::first_pass() {
  run_first_pass(left);
  expectloc = left->expectloc;
  return nullptr;
}

void ttypeconvnode::mark_written() { left->mark_written(); }

// The per-kind type checks keep the node and check nothing more.
tnode* ttypeconvnode::check_int_2_int() { return nullptr; }
tnode* ttypeconvnode::check_cord_2_pointer() { return nullptr; }
tnode* ttypeconvnode::check_chararray_2_string() { return nullptr; }
tnode* ttypeconvnode::check_string_2_chararray() { return nullptr; }
tnode* ttypeconvnode::check_string_2_string() { return nullptr; }
tnode* ttypeconvnode::check_char_2_string() { return nullptr; }
tnode* ttypeconvnode::check_char_2_chararray() { return nullptr; }
tnode* ttypeconvnode::check_int_2_real() { return nullptr; }
tnode* ttypeconvnode::check_real_2_real() { return nullptr; }
tnode* ttypeconvnode::check_real_2_currency() { return nullptr; }
tnode* ttypeconvnode::check_cchar_2_pchar() { return nullptr; }
tnode* ttypeconvnode::check_cstring_2_pchar() { return nullptr; }
tnode* ttypeconvnode::check_cstring_2_int() { return nullptr; }
tnode* ttypeconvnode::check_char_2_char() { return nullptr; }
tnode* ttypeconvnode::check_arrayconstructor_2_set() { return nullptr; }
tnode* ttypeconvnode::check_set_to_set() { return nullptr; }
tnode* ttypeconvnode::check_pchar_2_string() { return nullptr; }
tnode* ttypeconvnode::check_intf_2_string() { return nullptr; }
tnode* ttypeconvnode::check_intf_2_guid() { return nullptr; }
tnode* ttypeconvnode::check_dynarray_2_openarray() { return nullptr; }
tnode* ttypeconvnode::check_pwchar_2_string() { return nullptr; }
tnode* ttypeconvnode::check_variant_2_dynarray() { return nullptr; }
tnode* ttypeconvnode::check_dynarray_2_variant() { return nullptr; }
tnode* ttypeconvnode::check_variant_2_enum() { return nullptr; }
tnode* ttypeconvnode::check_enum_2_variant() { return nullptr; }
// The routine-variable type a routine converts to is worked out here; a
// conversion that has still to work it out cannot go on.
tnode* ttypeconvnode::check_proc_2_procvar() {
  if (def_is_void(totypedef)) report_internal_error(ie_proc_to_procvar_type_missing);
  return nullptr;
}
tnode* ttypeconvnode::check_variant_2_interface() { return nullptr; }
tnode* ttypeconvnode::check_interface_2_variant() { return nullptr; }
tnode* ttypeconvnode::check_array_2_dynarray() { return nullptr; }
tnode* ttypeconvnode::check_elem_2_openarray() { return nullptr; }
tnode* ttypeconvnode::check_arrayconstructor_2_dynarray() { return nullptr; }
tnode* ttypeconvnode::check_arrayconstructor_2_array() { return nullptr; }
tnode* ttypeconvnode::check_anonproc_2_funcref() { return nullptr; }
tnode* ttypeconvnode::check_procvar_2_funcref() { return nullptr; }
tnode* ttypeconvnode::lower_int_2_int() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_cstring_2_pchar() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_cstring_2_int() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_string_2_chararray() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_char_2_string() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_char_2_chararray() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_nothing() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_array_2_pointer() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_int_2_real() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_real_2_real() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_pointer_2_array() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_cchar_2_pchar() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_bool_2_int() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_int_2_bool() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_bool_2_bool() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_proc_2_procvar() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_nil_2_methodprocvar() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_set_to_set() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_cord_2_pointer() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_ansistring_2_pchar() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_arrayconstructor_2_set() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_class_2_intf() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_char_2_char() { report_internal_error(ie_typeconv_lowering_missing); }
tnode* ttypeconvnode::lower_string_2_string() { report_internal_error(ie_typeconv_lowering_missing); }

bool ttypeconvnode::fields_equal(const tnode* other) const {
  return tunarynode::fields_equal(other) &&
         totypedef == static_cast<const ttypeconvnode*>(other)->totypedef;
}

// ---------------------------------------------------------------------------
// Binary operators

tnode* taddnode::check_types() {
  run_type_check(left);
  run_type_check(right);
  resultdef = is_comparison_kind(nodetype) ? boolean_def : left->resultdef;
  return nullptr;
}

tnode* taddnode::first_pass() {
  // A chain of concatenations becomes one runtime call.
  if (nodetype == addn) {
    if (is_string_concat_chain(this)) return lower_string_concat_chain(this);
    if (active_settings.mode_switch_set.contains(m_array_operators) &&
        is_dynarray_concat_chain(this))
      return lower_dynarray_concat_chain(this);
  }
  run_first_pass(left);
  run_first_pass(right);
  expectloc = is_comparison_kind(nodetype) ? LOC_JUMP : LOC_REGISTER;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Built-ins

tnode* tinlinenode::check_types() {
  if (left != nullptr && left->nodetype == callparan)
    static_cast<tcallparanode*>(left)->check_list_types();
  else if (left != nullptr)
    run_type_check(left);
  tnode* first = argument_value(0);
  resultdef = void_def;
  if (first == nullptr) return nullptr;
  // Pred and Succ answer their argument's type; Low and High of a static
  // array its index type; Length, and Low and High of a string or dynamic
  // array, the size integer (LongInt here).
  const bool bound = inlinenumber == in_low_x || inlinenumber == in_high_x;
  if (inlinenumber == in_pred_x || inlinenumber == in_succ_x)
    resultdef = first->resultdef;
  else if (bound && first->resultdef != nullptr && first->resultdef->kind == arraydef &&
           !def_is_dynamic_array(first->resultdef))
    resultdef = static_cast<tarraydef*>(first->resultdef)->range_def;
  else if (inlinenumber == in_length_x ||
           (bound &&
            (def_is_string(first->resultdef) || def_is_dynamic_array(first->resultdef))))
    resultdef = longint_def;
  return nullptr;
}

tnode* tinlinenode::first_pass() {
  if (left != nullptr && left->nodetype == callparan)
    static_cast<tcallparanode*>(left)->first_pass_of_list();
  else if (left != nullptr)
    run_first_pass(left);
  expectloc = def_is_void(resultdef) ? LOC_VOID : LOC_REGISTER;
  return nullptr;
}

// The checking and lowering slots of the built-in node.
tnode* tinlinenode::check_unknown() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_pack_unpack() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_pi() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_arctan() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_abs_real() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_sqr_real() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_sqrt() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_ln() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_cos() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_sin() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_exp() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_frac() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_round() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_trunc() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_int() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_abs_long() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_inc_dec() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_include_exclude() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_get_frame() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_setlength() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_copy() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_new() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_length() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_high() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_box() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_unbox() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_assigned() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_assert() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_popcnt() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_bit_scan() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::check_seg() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_seg() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_sar() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_fma() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_min_max() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_op_assign() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_unary_op_assign() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_atomic() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_unknown() { report_internal_error(ie_inline_slot_missing); }

// Of the built-ins made so far, Dec and SetLength change a variable.
bool inline_node_has_side_effects(const tnode* inline_node) {
  const int32_t number = static_cast<const tinlinenode*>(inline_node)->inlinenumber;
  return number != in_pred_x && number != in_succ_x;
}

// ---------------------------------------------------------------------------
// Classes not written yet


