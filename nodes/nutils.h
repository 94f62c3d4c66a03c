#ifndef ZEK_NODES_NUTILS_H
#define ZEK_NODES_NUTILS_H

// Tree walkers and tree queries: the generic walker over a node tree (which
// children each kind has, in which order, and how a callback steers the
// walk), the fixed-point simplifier built on it, and the questions other
// node units ask of whole trees: the cost estimate that decides whether an
// expression is worth keeping in a temporary, the floating-point register
// need, side effects, conditional code, node counts within a budget,
// constant-ness, and a family of small predicates and rewrites.
//
// The walker visits every child by its slot (the field that holds it), so
// a callback may replace the node it is given.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/constexp.h"
#include "base/settypes.h"
#include "nodes/node.h"

class tpropaccesslist;
class TSymtable;
class tdef;
class tsym;
class ttempcreatenode;

// ---------------------------------------------------------------------------
// Walkers

// A callback's answer.
enum foreachnoderesult : uint8_t {
  fen_false,            // go on; nothing found
  fen_norecurse_false,  // skip this node's children; nothing found
  fen_true,             // go on; found
  fen_norecurse_true,   // skip this node's children; found
};

// The order of a walk.
enum tforeachprocmethod : uint8_t {
  pm_preprocess,    // the children, then the node
  pm_postprocess,   // the node, then its children
  pm_postandagain,  // the node, its children, then the node again
};

// A callback: the node's slot (it may store a replacement there) and the
// walk's argument.
using staticforeachnodefunction = foreachnoderesult (*)(tnode*& slot, void* arg);

// The state of one walk: its order, callback and argument, and whether any
// callback answered "found".
class tnode_walker {
public:
  tnode_walker(tforeachprocmethod order, staticforeachnodefunction callback, void* arg)
      : order_(order), callback_(callback), arg_(arg) {}

  // One walker step on a slot (nothing for nil).
  void walk_slot(tnode*& slot);
  // The children of the node, in the walker's order of kinds.
  void walk_children(tnode* node);

  bool result = false;

private:
  void call_back(tnode*& slot);
  bool walk_extra_slots(tnode* node);
  // walk_slot for a statement node: the list is walked in a loop.
  void walk_statement_list(tnode*& first);

  tforeachprocmethod order_;
  staticforeachnodefunction callback_;
  void* arg_;
  // The slots of statement nodes whose callback follows the rest of their
  // list (the walks of nested lists share it).
  std::vector<tnode**> pending_;
};

// Walks the tree in the slot; true when any callback answered fen_true or
// fen_norecurse_true.
bool walk_nodes_ordered(tforeachprocmethod order, tnode*& slot,
                        staticforeachnodefunction callback, void* arg);
// walk_nodes_ordered with pm_postprocess.
bool walk_nodes(tnode*& slot, staticforeachnodefunction callback, void* arg);

// The same with a method of an object as the callback.
template <typename T>
using tforeachnodemethod = foreachnoderesult (T::*)(tnode*& slot, void* arg);

namespace nutils_detail {
template <typename T>
struct tmethod_call {
  T* object;
  tforeachnodemethod<T> method;
  void* arg;
  static foreachnoderesult call(tnode*& slot, void* self) {
    auto* m = static_cast<tmethod_call*>(self);
    return (m->object->*(m->method))(slot, m->arg);
  }
};
}  // namespace nutils_detail

template <typename T>
bool walk_nodes_method_ordered(tforeachprocmethod order, tnode*& slot, T* object,
                               tforeachnodemethod<T> method, void* arg) {
  nutils_detail::tmethod_call<T> call{object, method, arg};
  return walk_nodes_ordered(order, slot, &nutils_detail::tmethod_call<T>::call, &call);
}
template <typename T>
bool walk_nodes_method(tnode*& slot, T* object, tforeachnodemethod<T> method, void* arg) {
  return walk_nodes_method_ordered(pm_postprocess, slot, object, method, arg);
}

// Every load of the symbol from in the tree becomes a load of the symbol to
// (in its own table), type-checked again: a routine body that read one
// Self reads another.
void retarget_symbol_loads(tnode*& tree, tsym* from, tsym* to);

// Internal error 200610141 when a node of the tree has a kind outside the
// set.
void assert_tree_node_kinds(tnode* node, const tnodetypeset& kinds);
bool tree_contains_node_kind(tnode* node, const tnodetypeset& kinds);
// A label statement of the program in the tree (not one the compiler made
// for its own use): a goto from outside may land there, so the tree must
// not be dropped as dead code.
bool holds_label_statement(tnode* node);
// Lets every node simplify itself (try_simplify for inlining) until a walk
// changes nothing; replacements are type-checked.  The condition of a loop
// is simplified before the loop node itself.
void simplify_tree(tnode*& slot);
// Every node of the tree gets the position.
void set_tree_fileposinfo(tnode*& slot, const tfileposinfo& position);
// Removes the flags from every node of the tree.
void clear_tree_flags(tnode* node, const tnodeflags& node_flags,
                      const TTransientNodeFlags& transient);
// Adds (on) or removes the local switch in every node of the tree.
void set_tree_local_switch(tnode* node, tlocalswitch local_switch, bool on);
// Makes the tree ready to be type-checked and lowered again: nf_write,
// nf_modify and tnf_pass1_done go; assignment nodes lose their type.
void reset_tree_for_recheck(tnode* node);

// ---------------------------------------------------------------------------
// Queries

// The cost of evaluating the expression, 0 .. 255; 255 stands for an
// expression too costly to evaluate twice.
uint32_t estimate_complexity(const tnode* node);
// The floating-point registers the expression needs.  Within one code
// generation pass (started by start_fpu_need_pass) each node's answer is
// kept, so that asking it at every level of a deep expression stays linear.
int32_t fpu_register_need(const tnode* node);
void start_fpu_need_pass();

enum tmhs_flag : uint8_t {
  mhs_exceptions,  // operations that may raise an exception count too
};
using tmhs_flags = tenumset<tmhs_flag, 1>;

bool has_possible_side_effects(tnode* node, const tmhs_flags& options);
// An if, a loop, a try-except or a short-circuit and/or in the tree.
bool has_conditional_code(tnode* node);
// The nodes of the tree, counting at most `limit`.
int32_t count_tree_nodes(tnode* node, int32_t limit);
// The same without parameter, block, statement and empty-statement nodes.
int32_t count_code_nodes(tnode* node, int32_t limit);
// No code at all: nil, empty blocks and statement lists, nothing nodes.
bool is_empty_code_tree(const tnode* node);
// A constant node, a constant temp or a const parameter.
bool is_constant_value(const tnode* node);
// The value is known never to be 0.
bool is_known_nonzero(const tnode* node);

// An and/or node evaluated with short-circuit.
bool is_short_circuit_op(const tnode* node);
bool is_ordinal_constant_with_value(const tnode* node, const Tconstexprint& value);
// The value of an ordinal, pointer or nil constant; internal error
// 2002080202 for any other kind.
Tconstexprint constant_ordinal_value(const tnode* node);
// A built-in node of that built-in number.
bool is_inline_node_of(const tnode* node, int32_t inline_number);

// ---------------------------------------------------------------------------
// Statement shapes

// Stores the first statements.size() statement nodes of the chain from
// `node`; false when the chain ends, or holds another kind, first.
bool collect_statements(tnode* node, std::span<tnode*> statements);
// The single statement of a tree: an assignment, call or built-in is its own
// content; a block gives that of its statements; a chain of one statement
// gives that statement; false otherwise.
bool single_statement_content(tnode* node, tnode*& content);
// Follows statement chains to their last statement and blocks to their
// first; the first node that is neither.
tnode* last_statement_content(tnode* node);

// ---------------------------------------------------------------------------
// Rewrites

// The slot of the first node under `slot` (following left) that is not a
// conversion keeping the value.
tnode*& strip_noop_conversions(tnode*& slot);
// Skips every "dereference of an address-of" pair.
tnode* skip_deref_of_address(tnode* node);
// Frees the destination's node and moves the source's node there; the
// source becomes nil.
void move_node_into(tnode*& destination, tnode*& source);

using TMatchProc2 = bool (*)(tnode* a, tnode* b, void* arg);
using TTransformProc2 = tnode* (*)(tnode* a, tnode* b, void* arg);
using TMatchProc4 = bool (*)(tnode* a, tnode* b, tnode* c, tnode* d, void* arg);
using TTransformProc4 = tnode* (*)(tnode* a, tnode* b, tnode* c, tnode* d, void* arg);

// match (a, b), else match (b, a) with a and b exchanged when it succeeds;
// on a match result := transform (a, b) and true.
bool match_commutative_2(tnode*& a, tnode*& b, TMatchProc2 match, void* match_arg,
                         TTransformProc2 transform, void* transform_arg, tnode*& result);
// The first of the orderings (a,b,c,d), (a,b,d,c), (b,a,c,d), (b,a,d,c),
// (c,d,a,b), (c,d,b,a), (d,c,a,b), (d,c,b,a) that matches is transformed.
bool match_commutative_4(tnode* a, tnode* b, tnode* c, tnode* d, TMatchProc4 match,
                         void* match_arg, TTransformProc4 transform, void* transform_arg,
                         tnode*& result);

// ---------------------------------------------------------------------------
// Node-building utilities

// When the node yields a routine variable (or an invokable interface)
// held in a variable, call result or temp, it becomes an indirect call of
// it without arguments; with mode_dependent only in the TP
// procedure-variable modes.  True when a call was inserted.
bool insert_implicit_procvar_call(tnode*& node, bool mode_dependent);

// ---------------------------------------------------------------------------
// Node-building utilities

// Internal error: the expression is neither an object nor a class reference.
inline constexpr int32_t ie_object_check_not_object = 2015052701;

// The class table of an instance or class reference (taken over), typed
// as a pointer to its class's class-table layout; with range or object
// checks on, read once into temps and checked at run time
// (zek_objecterror, zek_check_object, zek_check_object_ext).
tnode* insert_object_check(tnode* expression);
// A field or element of a bit-packed ordinal type that does not fill whole
// bytes of 8, 16, 32 or 64 bits at a byte boundary.
bool accesses_unaligned_bitpacked_data(const tnode* node);
// Internal errors of the hidden-variable loads.
inline constexpr int32_t ie_self_address_load_kind = 2020122602;
inline constexpr int32_t ie_self_load_kind = 2020122603;
inline constexpr int32_t ie_hidden_variable_kind = 2020122604;

// The local variable or parameter of that name of the routine being
// compiled or, for a nested routine, of the routines around it; nil when
// none or outside routines.
tsym* find_local_variable(std::string_view name);
// Type-checked loads of the hidden variables: self (marked as such), the
// address of self (for objects and records), the function result, the
// safecall result, the class table, and the hidden high bound of an
// open-array parameter.
tnode* make_self_load();
tnode* make_self_address_load();
tnode* make_result_load();
tnode* make_safecall_result_load();
tnode* make_vmt_load();
tnode* make_high_parameter_load(tsym* parameter);
// A new reference to the temp that the node creates.
tnode* temp_ref(ttempcreatenode* temp);
// A load of a parameter marked as self.
bool is_load_of_self_parameter(const tnode* node);

// Internal errors of the other builders.
inline constexpr int32_t ie_procvar_call_expected = 200212251;
inline constexpr int32_t ie_access_list_step_kind = 200110205;
inline constexpr int32_t ie_node_not_access_list = 200310282;
inline constexpr int32_t ie_no_such_field = 2010061902;
// The hidden global variable of a static field is missing or has no path.
inline constexpr int32_t ie_static_field_variable_missing = 2026121401;

// A call becomes the routine variable it calls through, or a load of the
// routine it calls (with a copy of its object expression as the base).
void procvar_call_to_load(tnode*& slot);
// An ordinal constant of the definition, or with use_definition false of
// the smallest fitting integer type.
tnode* make_ordinal_constant(Tconstexprint value, tdef* def, bool use_definition,
                             bool range_check);
// The integer result of folding an operation on a constant whose type the
// program gave: the value the code computes in def at run time (cut to
// def's storage), of def and itself of a given type.  With overflow_check
// a value outside def is error 3213 and gives 0, as the run time fails.
tnode* make_run_time_ordinal_constant(Tconstexprint value, tdef* def, bool overflow_check);
// Whether the node is an ordinal constant whose type the program gave.
bool is_type_given_constant(const tnode* node);
// Builds the node path of a property's access list on the slot's node.
void nodes_from_access_list(tnode*& slot, TSymtable* table, const tpropaccesslist& list);
// The access list of a node path of loads, fields, conversions and
// constant indices; error 3203 for another index.
tpropaccesslist* access_list_from_nodes(tnode* node);
// A static field is reached through its hidden global variable (or, in a
// specialisation inside a generic, on self or the class); false for other
// fields.
bool redirect_static_field_load(tsym* field, tnode*& slot);
// The field of that name of the record expression (a compiler-made name
// keeps its "$" and its case, as in the field's declaration); internal error
// 2010061902 when there is none.
tnode* subscript_field_by_name(tnode* record, std::string_view name);

// The pieces of runtime-helper calls that lowerings build.
// One node of a call's argument chain: `value` in front of `rest` (the chain
// holds the last argument first).
tnode* call_argument(tnode* value, tnode* rest);
// The value seen as an untyped pointer (an internal conversion).
tnode* as_untyped_pointer(tnode* value);
// The internal address of the type's initialisation type information.
tnode* init_type_information_address(tdef* def);

#endif
