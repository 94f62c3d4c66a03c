// Stand-ins for what the node classes ask of parts not written yet: the
// type checks and first passes of the conversion, operator, built-in and
// call nodes (they type-check to the type they name until their steps
// land), the built-in node's checking and lowering slots and the node kinds
// whose classes are still missing.  Where a node would reach a missing
// part, the stand-in reports the internal error of that part, except where
// it says otherwise.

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
#include "symbols/symdef_ptr.h"

// ---------------------------------------------------------------------------
// Built-ins

tnode* tinlinenode::first_pass() {
  if (left != nullptr && left->nodetype == callparan)
    static_cast<tcallparanode*>(left)->first_pass_of_list();
  else if (left != nullptr)
    run_first_pass(left);
  expectloc = def_is_void(resultdef) ? LOC_VOID : LOC_REGISTER;
  return nullptr;
}

// The checking and lowering slots of the built-in node.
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
tnode* tinlinenode::lower_seg() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_sar() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_fma() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_min_max() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_op_assign() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_unary_op_assign() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_atomic() { report_internal_error(ie_inline_slot_missing); }
tnode* tinlinenode::lower_unknown() { report_internal_error(ie_inline_slot_missing); }

// The checks of text I/O, Str and Val, Default, typed Reset and Rewrite,
// SetLength and Copy.  A built-in that is a statement answers the void type
// without checking its arguments; one that yields a value reports
// ie_inline_check_missing.
static tnode* statement_builtin(tinlinenode* node) {
  node->resultdef = void_def;
  return nullptr;
}
tnode* check_read_write(tinlinenode* node) { return statement_builtin(node); }
tnode* check_str(tinlinenode* node) { return statement_builtin(node); }
tnode* check_val(tinlinenode* node) { return statement_builtin(node); }
tnode* check_default(tinlinenode*) { report_internal_error(ie_inline_check_missing); }
tnode* check_typed_reset_rewrite(tinlinenode* node) { return statement_builtin(node); }
tnode* check_setlength(tinlinenode* node) { return statement_builtin(node); }
tnode* check_copy(tinlinenode*) { report_internal_error(ie_inline_check_missing); }

// No rotation, shift, bit scan, population count, Min or Max is folded.
tnode* tinlinenode::try_simplify_bits(bool) { return nullptr; }
// No floating-point built-in is folded.
tnode* tinlinenode::try_simplify_real(bool) { return nullptr; }

// The WebAssembly back end has no exception-handler data register.
int32_t exception_data_register(int32_t) { return -1; }

// Of the built-ins made so far, Dec and SetLength change a variable.
bool inline_node_has_side_effects(const tnode* inline_node) {
  const int32_t number = static_cast<const tinlinenode*>(inline_node)->inlinenumber;
  return number != in_pred_x && number != in_succ_x;
}

// ---------------------------------------------------------------------------
// Steps of calls that the call's first pass reaches

tnode* lower_dispatch_call(tnode*, tnode*, tdispcalltype, const std::string&, int32_t, tdef*) {
  report_internal_error(ie_call_dispatch_not_built);
}
// No call is inlined.
void tcallnode::decide_inlining() { callflags.exclude(cnf_do_inline); }
tnode* tcallnode::lower_objc_message_send() { report_internal_error(ie_call_objc_send_not_built); }

// ---------------------------------------------------------------------------
// Classes not written yet


