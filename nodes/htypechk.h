#ifndef ZEK_NODES_HTYPECHK_H
#define ZEK_NODES_HTYPECHK_H

// The shared checks of the type checker that the node classes apply to
// expressions that are read, written, passed by reference or have their
// address taken: assignability, variable states and register restrictions
// (nodes/htypechk.cpp).  Operator overloads are not searched yet: the
// stand-ins in nodes/standins.cpp find no user-defined operator.

#include <cstdint>
#include <string>

#include "base/globtype.h"
#include "base/settypes.h"
#include "symbols/symconst.h"

class tnode;
enum tnodetype : uint8_t;
class tdef;
class tprocdef;

enum tvarstateflag : uint8_t {
  vsf_must_be_valid,              // the value is used, so it must have been set
  vsf_use_hints,                  // a possibly uninitialised use is a hint, not a warning
  vsf_use_hint_for_string_result, // the hint also for a string function result
};
using tvarstateflags = tenumset<tvarstateflag, 8>;

enum tregableinfoflag : uint8_t {
  ra_addr_regable,     // the variable may still live in a register holding its address
  ra_addr_taken,       // its address escapes
  ra_different_scope,  // it is used from a nested routine
};
using tregableinfoflags = tenumset<tregableinfoflag, 8>;

// What check_assignable lets stand where a variable is required.
enum tassignable_option : uint8_t {
  asg_property,  // a property, with its restrictions
  asg_void,      // an operand of the void type
  asg_constant,  // constants, function results and other values
  asg_address,   // labels, resource strings, string results in Delphi mode
  asg_packed,    // bit-packed fields and elements off a byte boundary
  asg_range,     // an indexing by a range (a slice)
};
using tassignable_options = tenumset<tassignable_option, 8>;

// Whether the expression may stand where a variable is required; with
// `report` the reason why not is reported (4004, 4028, 4029, 4031, 4032,
// 4037, 4113, 3203, 3208, 3221, 3223).  A silent failure leaves no
// conversion marked as assignment side.
bool check_assignable(tnode* node, const tassignable_options& options, bool report);
// The wrappers with fixed options.
bool check_var_argument(tnode* expression, bool report);
bool check_formal_var_argument(tnode* expression, bool report);
bool check_formal_constref_argument(tnode* expression, bool report);
bool check_formal_const_argument(tnode* expression, bool report);
bool check_assignment_target(tnode* target, bool report);
bool check_loop_variable(tnode* counter, bool report);
bool check_addressable(tnode* expression, bool report);

// Records that the variable under the expression is read, written or both;
// warns about (or hints at) a use before it is set and marks the writing
// load nodes.  Internal error 200310081 on a parameter node.
void set_variable_state(tnode* expression, tvarstate state, const tvarstateflags& state_flags);
// The state a variable in `old_state` gets when `given` is recorded.
tvarstate next_variable_state(tvarstate old_state, tvarstate given);
// 5036/5037/5057/5058/5089-5092: a variable that may be used before set.
void report_uninitialised(const tfileposinfo& position, bool use_hint, bool local, bool managed,
                          const std::string& name);
// Marks a written string element so that the string is made unique.
void mark_string_index_for_unique(tnode* target);
// Error 4030 for a nested routine assigned to a non-nested routine variable
// (nothing under nested routine variables, nor for an anonymous routine).
void check_local_proc_to_procvar(tdef* value_type, tdef* target_type);
// Whether the node converts a routine to a routine variable (looking
// through a conversion to the untyped pointer in the Turbo and Macintosh
// routine-variable modes); `routine` is the converted routine, nil when its
// operand is not a routine definition.
bool is_proc_to_procvar_conversion(tnode* node, tprocdef*& routine);
// Whether the node (through a conversion that keeps the type) loads a
// function's result under the function's own name, inside that function;
// `routine` is the function.
bool is_own_function_result_load(tnode* node, tprocdef*& routine);
// Records why the variable under the expression may not live in a register.
// With `records_only` only a variable of a record type is affected.
void forbid_register_allocation(tnode* expression, const tregableinfoflags& reasons,
                                bool records_only = false);
void forbid_register_allocation_simple(tnode* node, const tregableinfoflags& reasons);
// True when a user-defined operator matches the operator node, which is
// then replaced by a call of it.
bool find_binary_operator_overload(tnode*& node, bool flag);
bool find_unary_operator_overload(tnode*& node, bool flag);
// Warning 4048 or hint 4049 when the value's size differs from the type's.
void warn_conversion_size_mismatch(const tfileposinfo& position, tnode* value, tdef* target);
// The relational operators, and + and - with enumeration arithmetic on.
bool operator_allowed_on_enumerations(tnodetype kind);
// Whether a default value can be made of the type.
bool type_supports_default_value(const tdef* def);
// Whether the conversion keeps the value's bits.
bool conversion_keeps_value(const tnode* conversion);
// Whether the conversion may stand where a variable is written; may keep
// the operand's variable out of registers.
bool conversion_is_assignable(tnode* conversion);

#endif
