#ifndef ZEK_NODES_HTYPECHK_H
#define ZEK_NODES_HTYPECHK_H

// The shared checks of the type checker that the node classes apply to
// expressions that are read, written or have their address taken:
// variable states, assignability, register restrictions and operator
// overloads.  The type checker is not written yet: the stand-ins in
// nodes/standins.cpp accept every expression, record nothing and find no
// user-defined operator.

#include <cstdint>

#include "base/globtype.h"
#include "base/settypes.h"
#include "symbols/symconst.h"

class tnode;
class tdef;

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

// Records that the variable under the expression is read, written or both.
void set_variable_state(tnode* expression, tvarstate state, const tvarstateflags& state_flags);
// Whether the expression may be assigned to; with `report` the reason why
// not is reported.
bool check_assignment_target(tnode* target, bool report);
// Whether the address of the expression may be taken (constants and void
// allowed); with `report` the reason why not is reported.
bool check_addressable(tnode* expression, bool report);
// Whether the expression can be passed to a var parameter.
bool check_var_argument(tnode* expression, bool report);
// Marks a written string element so that the string is made unique.
void mark_string_index_for_unique(tnode* target);
// Error 4030 for a nested routine assigned to a non-nested routine variable.
void check_local_proc_to_procvar(tdef* value_type, tdef* target_type);
// Records why the variable under the expression may not live in a register.
void forbid_register_allocation(tnode* expression, const tregableinfoflags& reasons);
void forbid_register_allocation_simple(tnode* node, const tregableinfoflags& reasons);
// True when a user-defined operator matches the operator node, which is
// then replaced by a call of it.
bool find_binary_operator_overload(tnode*& node, bool flag);
bool find_unary_operator_overload(tnode*& node, bool flag);
// Warning 4048 or hint 4049 when the value's size differs from the type's.
void warn_conversion_size_mismatch(const tfileposinfo& position, tnode* value, tdef* target);

#endif
