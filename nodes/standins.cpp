// Stand-ins for the node classes that are not written yet (loads and
// assignments, field access, conversions, calls, built-ins, operators,
// flow control, case statements).  None of those classes can be made yet,
// so a node of their kinds reaching the node core is inconsistent: each
// stand-in reports the internal error of its missing class, except where
// it says otherwise.

#include "base/verbose.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"

uint32_t load_node_cost(const tnode*) { report_internal_error(ie_load_node_missing); }
bool load_node_has_side_effects(const tnode*) { report_internal_error(ie_load_node_missing); }
bool is_constant_parameter_load(const tnode*) { report_internal_error(ie_load_node_missing); }
tsym* loaded_symbol(const tnode*) { report_internal_error(ie_load_node_missing); }
tnode* create_assignment_node(tnode*, tnode*) {
  report_internal_error(ie_assignment_node_missing);
}

uint32_t subscript_node_cost(const tnode*) { report_internal_error(ie_subscript_node_missing); }
bool is_implicit_deref_subscript(const tnode*) {
  report_internal_error(ie_subscript_node_missing);
}

bool conversion_keeps_value(const tnode*) { report_internal_error(ie_typeconv_node_missing); }
uint32_t typeconv_node_cost(const tnode*) { report_internal_error(ie_typeconv_node_missing); }
bool is_int_to_int_conversion(const tnode*) { report_internal_error(ie_typeconv_node_missing); }
bool walk_as_node_slots(tnode*, tnode_walker&) { report_internal_error(ie_typeconv_node_missing); }

bool is_managed_out_parameter(const tnode*) { report_internal_error(ie_call_node_missing); }
bool walk_call_node_slots(tnode*, tnode_walker&) { report_internal_error(ie_call_node_missing); }
bool walk_callpara_node_slots(tnode*, tnode_walker&) {
  report_internal_error(ie_call_node_missing);
}

tinline_cost_kind inline_node_cost_kind(const tnode*) {
  report_internal_error(ie_inline_node_missing);
}
bool inline_node_has_side_effects(const tnode*) { report_internal_error(ie_inline_node_missing); }
int32_t inline_node_number(const tnode*) { report_internal_error(ie_inline_node_missing); }

bool has_short_bool_flag(const tnode*) { report_internal_error(ie_add_node_missing); }

// No loop node class exists yet, so no node is a loop node.
bool is_loop_node(const tnode*) { return false; }
bool loop_simplify_processing(const tnode*) { report_internal_error(ie_loop_node_missing); }
void set_loop_simplify_processing(tnode*, bool) { report_internal_error(ie_loop_node_missing); }
bool walk_loop_node_slots(tnode*, tnode_walker&) { report_internal_error(ie_loop_node_missing); }

void retarget_goto_to_label_copy(tnode*) { report_internal_error(ie_goto_label_node_missing); }
void clear_label_copy(tnode*) { report_internal_error(ie_goto_label_node_missing); }

bool walk_case_blocks(tnode*, tnode_walker&) { report_internal_error(ie_case_node_missing); }
