// The code-generation pass.

#include "codegen/cgpass.h"

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "nodes/node.h"
#include "optimize/optutils.h"

tflowcontrol flow_control_state;

void generate_node_code(tnode* node) {
  if (node == nullptr) report_internal_error(ie_pass_nil_node);
  if (node->transient_flags.contains(tnf_error)) {
    error_already_shown = true;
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

  if (error_already_shown) node->transient_flags.include(tnf_error);
  error_already_shown = error_already_shown || saved.error_shown;
}

void generate_routine_body_code(tnode*& root) {
  if (current_asm_data->current_list->first != nullptr)
    report_internal_error(ie_pass_code_list_not_empty);
  error_already_shown = false;
  if (!root->transient_flags.contains(tnf_error)) generate_node_code(root);
}
