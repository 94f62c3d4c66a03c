#ifndef ZEK_NODES_NINL_H
#define ZEK_NODES_NINL_H

// The built-in routines.  The built-in node exists so far in its least
// form: it keeps its number and arguments, and type-checks to the type of
// its first argument for Pred and Succ and to the void type otherwise; the
// checks, folding and lowering of each built-in come with the type
// checker.

#include <cstdint>

#include "nodes/compinnr.h"
#include "nodes/node.h"

enum tinlinenodeflag : uint8_t {
  inf_inlineconst,  // the built-in was asked for as a constant
};
using tinlinenodeflags = tenumset<tinlinenodeflag, 8>;

class tinlinenode : public tunarynode {
public:
  tinlinenode(ctor_node_create, int32_t number, bool is_const, tnode* arguments);
  // Also marked nf_internal.
  tinlinenode(ctor_node_create_internal, int32_t number, bool is_const, tnode* arguments);
  tinlinenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tinlinenode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  // The inherited comparison and the same number.
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  // The value of argument `index` (0 = the first), reading the parameter
  // list when the arguments are one; nil when there is none.
  tnode* argument_value(int32_t index) const;
  int32_t argument_count() const;

  int32_t inlinenumber = 0;
  tinlinenodeflags inlinenodeflags;
};

using tinlinenodeclass = tnodeclass_of<
    tinlinenode, tnodeclass, TClassCtor<ctor_node_create, tinlinenode, int32_t, bool, tnode*>,
    TClassCtor<ctor_node_create_internal, tinlinenode, int32_t, bool, tnode*>>;
extern const tinlinenodeclass* tinlinenode_impl;

inline constexpr int32_t ie_inline_node_missing = 2026121257;

// How a built-in adds to the cost estimate; the built-in numbers map onto
// these groups.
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

tinline_cost_kind inline_node_cost_kind(const tnode* inline_node);
// Whether the built-in has side effects.
bool inline_node_has_side_effects(const tnode* inline_node);
// The built-in's number (inlinenumber).
int32_t inline_node_number(const tnode* inline_node);

#endif
