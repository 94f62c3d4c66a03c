#ifndef ZEK_CODEGEN_CGPASS_H
#define ZEK_CODEGEN_CGPASS_H

// The code-generation pass over a routine's node tree.  Every node's code
// is generated through generate_node_code, never by calling
// tnode::generate_code directly: it makes the node's position, local
// switches and execution weight current for the duration, and marks the
// node tnf_error when the node reported an error.  A node's code generator
// emits through current_high_level_generator into the current code list,
// generates its children first, and leaves its result in its location.
//
//   generate_routine_body_code(body);   // once per routine, code list empty
//   ... generate_node_code(left); use left->location ...

#include <cstdint>

#include "base/settypes.h"

class tnode;

// What statement code generators have emitted and are inside of; the
// routine compile sequence empties the set before a body is generated.
enum tenumflowcontrol : uint8_t {
  fc_exit,
  fc_break,
  fc_continue,
  fc_inflowcontrol,
  fc_gotolabel,
  fc_catching_exceptions,
  fc_unwind_exit,
  fc_unwind_loop,
  fc_lefthandled,
  fc_no_direct_exit,  // an exit must pass through the routine's exit code
};
// A 16-bit set: bit n is value n.
using tflowcontrol = tenumset<tenumflowcontrol, 16>;
static_assert(fc_no_direct_exit < tflowcontrol::size, "the set is held in 16 bits");
extern tflowcontrol flow_control_state;

// Internal errors of the pass: a nil node; a node whose children were
// taken out; a routine body whose code list is not empty at the start.
inline constexpr int32_t ie_pass_nil_node = 200208221;
inline constexpr int32_t ie_pass_detached_node = 2022112402;
inline constexpr int32_t ie_pass_code_list_not_empty = 200405201;

// The weight of code the optimiser has not weighted.
inline constexpr int32_t unweighted_execution_weight = 100;

// Runs the node's code generation in the node's own context.
void generate_node_code(tnode* node);
// Generates a routine's body into the current code list of the module's
// assembler data; afterwards error_already_shown tells whether any node of
// the body reported an error.
void generate_routine_body_code(tnode*& root);

#endif
