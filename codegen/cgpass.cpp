// The code-generation pass.

#include "codegen/cgpass.h"

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "nodes/node.h"
#include "optimize/optutils.h"
#include "symbols/defutil.h"

tflowcontrol flow_control_state;

namespace {

// A value node that stopped at an error of its own or of an operand has
// no location.  The node that uses it goes on and reads that location
// (its own error is already shown, and the routine's code is dropped at
// the end because of the error), so the value gets a memory location at
// address 0, which every kind of value may have.
void give_erroneous_value_a_location(tnode* node) {
  if (node->location.kind != LOC_INVALID || node->resultdef == nullptr ||
      def_is_void(node->resultdef))
    return;
  clear_location_to_reference(node->location, LOC_REFERENCE, size_class_of_def(node->resultdef), 1,
                              tvolatilityset{});
}

}  // namespace

void generate_node_code(tnode* node) {
  if (node == nullptr) report_internal_error(ie_pass_nil_node);
  if (node->transient_flags.contains(tnf_error)) {
    error_already_shown = true;
    give_erroneous_value_a_location(node);
    return;
  }
  if (node->transient_flags.contains(tnf_do_not_execute))
    report_internal_error(ie_pass_detached_node);

  // The context of the enclosing node, restored on every way out.
  struct tsavedcontext {
    bool error_shown = error_already_shown;
    tlocalswitches switches = active_settings.local_switch_set;
    tfileposinfo position = current_source_position;
    int32_t weight =
        current_code_generator != nullptr ? current_code_generator->execution_weight : 0;
    ~tsavedcontext() {
      active_settings.local_switch_set = switches;
      current_source_position = position;
      if (current_code_generator != nullptr) current_code_generator->execution_weight = weight;
    }
  } saved;

  current_source_position = node->fileposinfo;
  active_settings.local_switch_set = node->localswitches;
  error_already_shown = false;
  if (current_code_generator != nullptr)
    current_code_generator->execution_weight =
        node->execution_weight != 0 ? node->execution_weight
        : node->optinfo != nullptr  ? node->optinfo->execution_weight
                                    : unweighted_execution_weight;

  node->generate_code();

  if (error_already_shown) {
    node->transient_flags.include(tnf_error);
    give_erroneous_value_a_location(node);
  }
  error_already_shown = error_already_shown || saved.error_shown;
}

void generate_routine_body_code(tnode*& root) {
  if (current_asm_data->current_list->first != nullptr)
    report_internal_error(ie_pass_code_list_not_empty);
  error_already_shown = false;
  if (!root->transient_flags.contains(tnf_error)) generate_node_code(root);
}
