#ifndef ZEK_NODES_NFLW_H
#define ZEK_NODES_NFLW_H

// Flow-control statements: while and repeat loops, if, counted for loops
// (which become while loops before code generation), and the jump nodes:
// exit, break, continue, goto and label (nodes/nflw_jump.cpp).

#include <cstdint>
#include <iosfwd>

#include "nodes/node.h"

class tnode_walker;
class tsym;

inline constexpr int32_t ie_loop_node_missing = 2026121259;
// to_while_loop of a counter that is neither ordinal nor enumeration.
inline constexpr int32_t ie_for_counter_type = 2020012601;
// Code generation of a for node, which must have become a while loop.
inline constexpr int32_t ie_for_node_generated = 2015082501;

// ---------------------------------------------------------------------------
// Exit, break, continue, goto and label nodes

// Internal errors of the jump nodes.
inline constexpr int32_t ie_exit_value_left = 2011052801;
inline constexpr int32_t ie_goto_target_not_label = 200809021;
inline constexpr int32_t ie_goto_copy_without_label = 200610291;
// An exit value outside a function (no result symbol or return type).
inline constexpr int32_t ie_exit_value_without_result = 2026121423;

// left = the assignment of the exit value to the function result, or nil
// for a plain exit.
class texitnode : public tunarynode {
public:
  // With a value: left := result := value (converted to the return type).
  texitnode(ctor_node_create, tnode* value);
  texitnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit texitnode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  // With a value: a block of the assignment and a plain exit.
  tnode* check_types() override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using texitnodeclass =
    tnodeclass_of<texitnode, tnodeclass, TClassCtor<ctor_node_create, texitnode, tnode*>>;
extern const texitnodeclass* texitnode_impl;

class tbreaknode : public tnode {
public:
  explicit tbreaknode(ctor_node_create);
  tbreaknode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tbreaknode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tbreaknodeclass =
    tnodeclass_of<tbreaknode, tnodeclass, TClassCtor<ctor_node_create, tbreaknode>>;
extern const tbreaknodeclass* tbreaknode_impl;

class tcontinuenode : public tnode {
public:
  explicit tcontinuenode(ctor_node_create);
  tcontinuenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tcontinuenode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tcontinuenodeclass =
    tnodeclass_of<tcontinuenode, tnodeclass, TClassCtor<ctor_node_create, tcontinuenode>>;
extern const tcontinuenodeclass* tcontinuenode_impl;

// The position a goto jumps to.  It records the exception block it stands
// in and is the code link of its label symbol.
class tlabelnode : public tnode {
public:
  // The statement is ignored (neither kept nor freed).
  tlabelnode(ctor_node_create, tnode* statement, tsym* label);
  // The common part, then exception_block as signed 32 bits.
  tlabelnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tlabelnode(ctor_node_blank);
  // Frees a label symbol that no table owns; otherwise unlinks it.
  ~tlabelnode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  tnode* check_types() override;  // void
  // LOC_VOID; marks the routine pi_has_label; error 6052.
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;  // false
  // One copy per copy_tree, however often the label is reached.
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  int32_t exception_block = 0;
  mutable tlabelnode* copied_label = nullptr;  // the copy made during copy_tree; not owned
  tsym* label_symbol = nullptr;                // a tlabelsym; not stored
};

using tlabelnodeclass =
    tnodeclass_of<tlabelnode, tnodeclass, TClassCtor<ctor_node_create, tlabelnode, tnode*, tsym*>>;
extern const tlabelnodeclass* tlabelnode_impl;

class tgotonode : public tnode {
public:
  tgotonode(ctor_node_create, tsym* label);
  // The common part, target_label_index and exception_block, both as
  // signed 32 bits.
  tgotonode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tgotonode(ctor_node_blank);

  // target_label must be set.
  void write_to_unit_file(Tcompilerppufile& file) override;
  // target_label from target_label_index; internal error 200809021 when
  // that node is no label.
  void resolve_node_links() override;
  tnode* check_types() override;  // void
  // Binds the target label and checks the jump (6049, 6051, 6039, 6053);
  // a goto out of the routine becomes zek_longjmp(jump buffer, 1).
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;  // false
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  int32_t target_label_index = 0;
  tsym* label_symbol = nullptr;         // a tlabelsym; not stored
  tlabelnode* target_label = nullptr;   // not owned
  int32_t exception_block = 0;
};

using tgotonodeclass =
    tnodeclass_of<tgotonode, tnodeclass, TClassCtor<ctor_node_create, tgotonode, tsym*>>;
extern const tgotonodeclass* tgotonode_impl;

// Enters the jump node classes in the node class table.
void register_nflw_jump_node_classes();

// ---------------------------------------------------------------------------
// Loop nodes

// Bit n of the stored byte is value n.
enum tloopflag : uint8_t {
  lnf_backward,                   // a downto loop
  lnf_varstate,                   // not used by these classes
  lnf_testatbegin,                // the condition is tested before each iteration
  lnf_checknegate,                // the loop ends when the condition is true
  lnf_dont_mind_loopvar_on_exit,  // the counter's value after the loop does not matter
  lnf_simplify_processing,        // simplify_tree is working on the loop
  lnf_counter_not_used,           // the body does not use the counter
};
using tloopflags = tenumset<tloopflag, 8>;

// A binary node with two further children and loop flags; the roles of the
// children depend on the class.
class tloopnode : public tbinarynode {
public:
  // fileposinfo := left's.
  tloopnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node,
            tnode* field1, tnode* field2);
  // The binary part, loop_field1, loop_field2, then loopflags as one byte.
  tloopnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tloopnode(ctor_node_blank);
  ~tloopnode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // The inherited comparison, the same lnf_backward and equal loop fields.
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void reserved_hook() override;
  void dump_tree(std::ostream& out) const override;

  tnode* loop_field1 = nullptr;  // owned
  tnode* loop_field2 = nullptr;  // owned
  tloopflags loopflags;
};

// left = condition, right = body.
class twhilerepeatnode : public tloopnode {
public:
  twhilerepeatnode(ctor_node_create, tnode* condition, tnode* body, bool test_at_begin,
                   bool check_negate);
  twhilerepeatnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit twhilerepeatnode(ctor_node_blank);

  tnode* first_pass() override;
  tnode* check_types() override;
  // Rotates a while loop into a guarded post-test loop (optimisation
  // level 2).
  tnode* try_simplify(bool for_inline) override;
  tnode* create_blank() const override;
};

using twhilerepeatnodeclass = tnodeclass_of<
    twhilerepeatnode, tnodeclass,
    TClassCtor<ctor_node_create, twhilerepeatnode, tnode*, tnode*, bool, bool>>;
extern const twhilerepeatnodeclass* twhilerepeatnode_impl;

// left = condition, right = then-branch, loop_field1 = else-branch.
class tifnode : public tloopnode {
public:
  tifnode(ctor_node_create, tnode* condition, tnode* then_branch, tnode* else_branch);
  // Also marked nf_internal.
  tifnode(ctor_node_create_internal, tnode* condition, tnode* then_branch, tnode* else_branch);
  tifnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tifnode(ctor_node_blank);

  tnode* first_pass() override;
  tnode* check_types() override;
  // The constant-condition fold without warnings.
  tnode* try_simplify(bool for_inline) override;
  tnode* create_blank() const override;

  // With an ordinal constant condition: the selected branch (taken out of
  // the node) or a nothing node; with `warn`, warning 6018 at a dropped
  // branch.  Nil otherwise.
  tnode* fold_constant_condition(bool warn);
};

using tifnodeclass = tnodeclass_of<
    tifnode, tnodeclass, TClassCtor<ctor_node_create, tifnode, tnode*, tnode*, tnode*>,
    TClassCtor<ctor_node_create_internal, tifnode, tnode*, tnode*, tnode*>>;
extern const tifnodeclass* tifnode_impl;

// left = loop variable, right = start, loop_field1 = end, loop_field2 = body.
class tfornode : public tloopnode {
public:
  tfornode(ctor_node_create, tnode* variable, tnode* start, tnode* end, tnode* body,
           bool backward);
  tfornode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tfornode(ctor_node_blank);
  // Frees iteration_marker too.
  ~tfornode() override;

  tnode* first_pass() override;
  tnode* check_types() override;
  // Constant bounds: a loop that runs at least once loses lnf_testatbegin,
  // one that never runs becomes a nothing node.
  tnode* try_simplify(bool for_inline) override;
  // Internal error 2015082501: a for node never reaches code generation.
  void generate_code() override;
  tnode* create_blank() const override;

  // A statement block equivalent to the loop, made of temps, a guard and a
  // post-test while loop.  The body moves into it; the caller frees the
  // for node.
  tnode* to_while_loop();

  // Neither is stored, copied nor compared.
  tlabelnode* entry_label = nullptr;  // where a partly unrolled loop is entered; not owned
  tnode* iteration_marker = nullptr;  // owned; attached by the data-flow analysis
};

using tfornodeclass = tnodeclass_of<
    tfornode, tnodeclass, TClassCtor<ctor_node_create, tfornode, tnode*, tnode*, tnode*, tnode*, bool>>;
extern const tfornodeclass* tfornode_impl;

// ---------------------------------------------------------------------------
// Raise, try-except, try-finally and on nodes (nodes/nflw_exc.cpp)

class TSymtable;

// left = the exception object (nil: re-raise), right = the address,
// third = the frame; both optional.
class traisenode : public ttertiarynode {
public:
  traisenode(ctor_node_create, tnode* exception, tnode* address, tnode* frame);
  traisenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit traisenode(ctor_node_blank);

  // 4009 for an object that is no class; address and frame become
  // pointers.
  tnode* check_types() override;
  // A block calling zek_raiseexception(object, address, frame), or
  // zek_popaddrstack and zek_reraise for a re-raise.
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using traisenodeclass = tnodeclass_of<
    traisenode, tnodeclass, TClassCtor<ctor_node_create, traisenode, tnode*, tnode*, tnode*>>;
extern const traisenodeclass* traisenode_impl;

// left = the protected statements, right = the handlers (a chain of on
// nodes, or plain statements), loop_field1 = the else part.
class ttryexceptnode : public tloopnode {
public:
  ttryexceptnode(ctor_node_create, tnode* protected_part, tnode* handlers, tnode* else_part);
  ttryexceptnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttryexceptnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  // An empty protected part: a nothing node.
  tnode* try_simplify(bool for_inline) override;
  tnode* create_blank() const override;

  // Two jump buffers in the routine's temp estimate.
  virtual void reserve_jmp_buf_space();
};

using ttryexceptnodeclass =
    tnodeclass_of<ttryexceptnode, tnodeclass,
                  TClassCtor<ctor_node_create, ttryexceptnode, tnode*, tnode*, tnode*>>;
extern const ttryexceptnodeclass* ttryexceptnode_impl;

struct ctor_node_create_implicit {};

// left = the protected statements, right = the finally statements, third =
// an optional tree for the exceptional path.
class ttryfinallynode : public ttertiarynode {
public:
  ttryfinallynode(ctor_node_create, tnode* protected_part, tnode* finally_part);
  // A frame the compiler wraps around a body.
  ttryfinallynode(ctor_node_create_implicit, tnode* protected_part, tnode* finally_part);
  // The tertiary part only: implicit_frame is not stored.
  ttryfinallynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttryfinallynode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  // An empty protected part: the finally part; an empty finally part of a
  // user frame: the protected part.
  tnode* try_simplify(bool for_inline) override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  // One jump buffer in the routine's temp estimate.
  virtual void reserve_jmp_buf_space();

  bool implicit_frame = false;
};

using ttryfinallynodeclass =
    tnodeclass_of<ttryfinallynode, tnodeclass,
                  TClassCtor<ctor_node_create, ttryfinallynode, tnode*, tnode*>,
                  TClassCtor<ctor_node_create_implicit, ttryfinallynode, tnode*, tnode*>>;
extern const ttryfinallynodeclass* ttryfinallynode_impl;

// left = the next handler, right = the handler's statement.
class tonnode : public tbinarynode {
public:
  tonnode(ctor_node_create, tnode* next_handler, tnode* statement);
  // The binary part; neither the table nor the class is stored.
  tonnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tonnode(ctor_node_blank);
  // Gives up the reference to exception_symtable.
  ~tonnode() override;

  // 4009 for a handler type that is no class.
  tnode* check_types() override;
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;  // false
  tnode* clone() const override;
  tnode* create_blank() const override;

  TSymtable* exception_symtable = nullptr;  // one reference owned; nil without a variable
  tdef* exception_class = nullptr;
};

using tonnodeclass =
    tnodeclass_of<tonnode, tnodeclass, TClassCtor<ctor_node_create, tonnode, tnode*, tnode*>>;
extern const tonnodeclass* tonnode_impl;

// Enters the exception node classes in the node class table.
void register_nflw_exception_node_classes();

// ---------------------------------------------------------------------------
// For-in loops (nodes/nflw_forin.cpp)

class tprocdef;
class tpropertysym;

// The statement tree of "for v in e do body": the loop variable and the body
// pass to the result (or are freed with an error node); the expression
// stays with the caller, which frees it.  Both are type-checked already.
tnode* build_for_in_statement(tnode* loop_variable, tnode* body, tnode* expression);
tnode* build_type_range_loop(tnode* loop_variable, tnode* body, tnode* expression);
tnode* build_string_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression);
tnode* build_array_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression);
tnode* build_set_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression);
tnode* build_enumerator_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression,
                                    tprocdef* getter, tprocdef* move_next,
                                    tpropertysym* current);
tnode* build_objc_fast_enumeration_loop(tnode* loop_variable, tnode* body, tnode* expression);

// Replaces every for node of the tree by its while loop (inner loops
// first), runs the checked first pass on each replacement and frees the
// for node; true when any was replaced.
bool convert_for_loops_in_tree(tnode*& tree);

// Enters the classes of this unit in the node class table.
void register_nflw_node_classes();

// The node is a loop node (tloopnode or a subclass).
bool is_loop_node(const tnode* node);
// The mark (lnf_simplify_processing) simplify_tree sets on a loop node
// while the loop simplifies itself.
bool loop_simplify_processing(const tnode* loop);
void set_loop_simplify_processing(tnode* loop, bool on);
// The walker's visit of the two further children of ifn, whilerepeatn,
// forn and tryexceptn; true: go on with left and right.
bool walk_loop_node_slots(tnode* loop, tnode_walker& walker);

// copy_tree: a goto of the copy whose label was copied with it jumps to
// the label's copy; a label of the source forgets its copy.
void retarget_goto_to_label_copy(tnode* goto_node);
void clear_label_copy(tnode* label_node);

#endif
