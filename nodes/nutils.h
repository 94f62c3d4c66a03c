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

#include "base/constexp.h"
#include "base/settypes.h"
#include "nodes/node.h"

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

  tforeachprocmethod order_;
  staticforeachnodefunction callback_;
  void* arg_;
};

// The further child slots of the node kinds whose classes hold children
// outside left, right and third: calln (callinitblock, methodpointer,
// funcretnode, vmt_entry, callcleanupblock), callparan (parainit,
// fparacopyback), the loop kinds ifn, whilerepeatn, forn and tryexceptn
// (their two further children), casen (the statement of each case block,
// then the else block), raisen and tryfinallyn (third), asn (only its call,
// when it has one) and tempcreaten (the temp's initialisation).  The unit
// of each of those classes installs the function of its kinds; it calls
// walker.walk_slot on each slot and answers false when the walker must not
// go on with left and right (an `as` node with a call).  An empty entry
// has no further slots.
using tnode_extra_slots_function = bool (*)(tnode* node, tnode_walker& walker);
extern std::array<tnode_extra_slots_function, node_type_count> node_extra_slots;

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

// Internal error 200610141 when a node of the tree has a kind outside the
// set.
void assert_tree_node_kinds(tnode* node, const tnodetypeset& kinds);
bool tree_contains_node_kind(tnode* node, const tnodetypeset& kinds);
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
// The floating-point registers the expression needs.
int32_t fpu_register_need(const tnode* node);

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
// What the queries need of node classes not written yet: loads, field
// accesses, conversions, parameters, temps, built-ins, operators, constants
// and loops.  Each of those units installs its implementation in
// nutils_link (deriving from the current one).  The defaults are the
// cautious answers for nodes of which nothing is known: a load, field access
// or temp reference costs 1, a conversion keeps nothing, a built-in is
// costly and has side effects, no node is a loop node, and a constant's
// value is 0.

// How a built-in adds to the cost estimate; the built-in unit maps its
// built-in numbers onto these groups.
enum tinline_cost_kind : uint8_t {
  ick_costly,          // 255
  ick_unary,           // +1, go on with left (lo, hi, length, pred, succ, trunc, ...)
  ick_size_query,      // +1, stop at a type node, else go on with left (sizeof, typeof)
  ick_two_arguments,   // +1, the first argument, then the second (inc, dec, include, ...)
  ick_leaf,            // +1, stop (typeinfo, get_frame, ...)
  ick_abs_long,        // +3, go on with left
  ick_sqr_real,        // +2, go on with left
  ick_transcendental,  // +15, go on with left (cos, sqrt, arctan, ln, sin)
};

class tnutils_link {
public:
  virtual ~tnutils_link() = default;

  // Loads: the cost of a load node without its left (thread variable 5;
  // 0 for a variable in a register, else 1; +1 for a parameter loaded
  // through a reference).
  virtual uint32_t load_cost(const tnode* load) const;
  // A load of an absolute variable at a fixed address or of a volatile one.
  virtual bool load_has_side_effects(const tnode* load) const;
  // A load of a parameter passed const or constref.
  virtual bool load_is_constant_parameter(const tnode* load) const;

  // Field access: the cost without left (2 through an implicit pointer or
  // to unaligned bit-packed data; 1 for a register-sized field at an odd
  // bit offset; else 0).
  virtual uint32_t subscript_cost(const tnode* subscript) const;
  // The record is reached through an implicitly dereferenced type.
  virtual bool subscript_of_implicit_deref(const tnode* subscript) const;

  // Conversions: whether the conversion keeps the value's bits.
  virtual bool conversion_keeps_value(const tnode* conversion) const;
  // The cost without left: 0 for a value-keeping conversion and a pointer
  // to array conversion of a constant or register value, else 1.
  virtual uint32_t typeconv_cost(const tnode* conversion) const;
  // An integer-to-integer conversion (tc_int_2_int).
  virtual bool is_int_to_int_conversion(const tnode* conversion) const;

  // A managed value passed to an out parameter.
  virtual bool callpara_is_managed_out(const tnode* parameter) const;

  // Temp references: the cost (0 for a temp that may live in a register and
  // needs no initialisation, else 1); a constant temp; the initialisation
  // the temp runs on creation (nil when none).
  virtual uint32_t tempref_cost(const tnode* reference) const;
  virtual bool tempref_is_constant(const tnode* reference) const;
  virtual tnode* tempref_executed_init(tnode* reference) const;

  // Built-ins.
  virtual tinline_cost_kind inline_cost_kind(const tnode* inline_node) const;
  virtual bool inline_has_side_effects(const tnode* inline_node) const;
  virtual int32_t inline_number(const tnode* inline_node) const;

  // Operators: an and/or node marked for short-circuit evaluation.
  virtual bool has_short_bool_flag(const tnode* operator_node) const;

  // Constants: the value of an ordinal constant; the address of a pointer
  // constant.
  virtual Tconstexprint ordinal_constant_value(const tnode* constant) const;
  virtual uint64_t pointer_constant_value(const tnode* constant) const;

  // Loops (if, while/repeat, for): the node is one, and the mark the
  // simplifier sets while the loop simplifies itself.
  virtual bool is_loop_node(const tnode* node) const;
  virtual bool loop_simplify_processing(const tnode* loop) const;
  virtual void set_loop_simplify_processing(tnode* loop, bool on) const;
};
extern const tnutils_link* nutils_link;

// The base of a unit's link: it answers what its own classes know and
// passes every other question to the link installed before it.
class tnutils_link_chain : public tnutils_link {
public:
  explicit tnutils_link_chain(const tnutils_link* previous) : previous_(previous) {}

  uint32_t load_cost(const tnode* load) const override;
  bool load_has_side_effects(const tnode* load) const override;
  bool load_is_constant_parameter(const tnode* load) const override;
  uint32_t subscript_cost(const tnode* subscript) const override;
  bool subscript_of_implicit_deref(const tnode* subscript) const override;
  bool conversion_keeps_value(const tnode* conversion) const override;
  uint32_t typeconv_cost(const tnode* conversion) const override;
  bool is_int_to_int_conversion(const tnode* conversion) const override;
  bool callpara_is_managed_out(const tnode* parameter) const override;
  uint32_t tempref_cost(const tnode* reference) const override;
  bool tempref_is_constant(const tnode* reference) const override;
  tnode* tempref_executed_init(tnode* reference) const override;
  tinline_cost_kind inline_cost_kind(const tnode* inline_node) const override;
  bool inline_has_side_effects(const tnode* inline_node) const override;
  int32_t inline_number(const tnode* inline_node) const override;
  bool has_short_bool_flag(const tnode* operator_node) const override;
  Tconstexprint ordinal_constant_value(const tnode* constant) const override;
  uint64_t pointer_constant_value(const tnode* constant) const override;
  bool is_loop_node(const tnode* node) const override;
  bool loop_simplify_processing(const tnode* loop) const override;
  void set_loop_simplify_processing(tnode* loop, bool on) const override;

protected:
  const tnutils_link* previous_;
};

#endif
