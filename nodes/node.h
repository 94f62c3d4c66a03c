#ifndef ZEK_NODES_NODE_H
#define ZEK_NODES_NODE_H

// The syntax tree: the root node class and its structural bases, the node
// kinds and flags, the class table through which stored nodes are created,
// and what every node class shares: creation, destruction, the node-tree
// stream of compiled-unit files (entry 80), the readable tree dump,
// structural comparison and deep copy.
//
// Every node is created through the class-reference variable of its class
// (named after the class with the ending "_impl"), never by naming the
// class, so that the code generator can put its subclasses in place at
// start-up.  A concrete node class declares its class-reference type with
// tnodeclass_of and its class object with TClassOf (base/classref.h):
//
//   using tnothingnodeclass =
//       tnodeclass_of<tnothingnode, tnodeclass, TClassCtor<ctor_node_create, tnothingnode>>;
//   extern const tnothingnodeclass* tnothingnode_impl;
//   const TClassOf<tnothingnode, tnothingnodeclass> tnothingnode_class;   // in the .cpp
//   tnode* n = tnothingnode_impl->create(ctor_node_create{});
//
// Each concrete class has the constructors of its class-reference type
// (tag first), the load constructor (ctor_node_load, kind, file) and a
// blank constructor (ctor_node_blank), and overrides create_blank, through
// which clone makes an instance of the node's own class.
//
// A node owns its children.  A rewrite that moves a child into its
// replacement takes it out of the old node first (take_left, take_right,
// take_third), so that freeing the old node does not free the child.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>

#include "asmlists/cgbase.h"
#include "base/classref.h"
#include "base/clists.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/globtype.h"
#include "base/settypes.h"
#include "parser/pbase.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

class tdef;

// ---------------------------------------------------------------------------
// Node kinds (tnodetype itself is declared with the symbol classes, which
// name node kinds in their type-compatibility queries).

inline constexpr int32_t node_type_count = 77;
using tnodetypeset = tenumset<tnodetype, node_type_count>;

// The print name of each kind in tree dumps: the enumeration name, except
// "<emptynode>", "arrayconstructn" and "arrayconstructrangen".
extern const char* const node_type_names[node_type_count];

// The constant kinds: ordconstn, realconstn, pointerconstn, stringconstn,
// niln, setconstn and guidconstn.
extern const tnodetypeset constant_node_types;

// ---------------------------------------------------------------------------
// Node flags; stored as two set bytes.

enum tnodeflag : uint8_t {
  nf_swapped,         // the operands were exchanged (swap_operands)
  nf_write,
  nf_modify,
  nf_address_taken,
  nf_is_funcret,
  nf_isproperty,
  nf_no_lvalue,
  nf_usercode_entry,
  nf_absolute,
  nf_is_currency,
  nf_explicit,
  nf_internal,
  nf_load_procvar,
  nf_block_with_exit,
  nf_ignore_for_wpo,
  nf_generic_para,    // made inside a generic parameter; passed on to parents
};
using tnodeflags = tenumset<tnodeflag, 16>;
extern const char* const node_flag_names[16];

// State of the passes; never stored.
enum TTransientNodeFlag : uint8_t {
  tnf_pass1_done,      // the first pass finished for this node
  tnf_error,           // an error was reported for this node
  tnf_swapable,        // the operands may be compared in either order
  tnf_processing,      // being worked on
  tnf_do_not_execute,  // a child was taken out; the node must be replaced
};
using TTransientNodeFlags = tenumset<TTransientNodeFlag, 8>;

// ---------------------------------------------------------------------------
// The record the node-tree optimisers attach to a node; declared with the
// optimiser services (optimize/optutils.h).  Nodes only allocate it zeroed
// and free it.

struct toptinfo;

// ---------------------------------------------------------------------------
// Constructor tags of the node classes (see base/classref.h).

struct ctor_node_create {};  // a new node
struct ctor_node_load {};    // a node read from a unit file
struct ctor_node_blank {};   // all fields zero; only clone uses it
// Named constructors several node classes share: a node made by the
// compiler itself (nf_internal), and a cast written by the user
// (nf_explicit).
struct ctor_node_create_internal {};
struct ctor_node_create_explicit {};

class tnode;

// The class-reference type every node class's reference converts to: what
// the stream needs to create a node of a stored kind.
using tnodeclass =
    TClassObject<tnode, TClassCtor<ctor_node_load, tnode, tnodetype, Tcompilerppufile&>>;

namespace nodeclass_detail {
template <typename List, typename... More>
struct append_ctors;
template <typename... Have, typename... More>
struct append_ctors<tclass_type_list<Have...>, More...> {
  using type = tclass_type_list<Have..., More...>;
};
}  // namespace nodeclass_detail

// The class-reference type of a node class: that of its parent class
// (`Parent`, at least tnodeclass) with the named constructors the class
// adds.  create() answers the class of the constructor's declaration.
template <typename Node, typename Parent, typename... Ctors>
class tnodeclass_of : public Parent, public Ctors... {
public:
  using base_type = Node;
  using ctor_list = typename nodeclass_detail::append_ctors<typename Parent::ctor_list,
                                                            Ctors...>::type;
  using Parent::construct;
  using Ctors::construct...;

  template <typename Tag, typename... A>
  auto create(Tag tag, A&&... args) const {
    return this->construct(tag, std::forward<A>(args)...);
  }
};

// ---------------------------------------------------------------------------
// The root node class

class tnode : public TZEObject {
public:
  // nodetype as given; block type, position, local switches and verbosity
  // from the globals in force; no type, no flags, locations invalid.
  tnode(ctor_node_create, tnodetype kind);
  // Reads the common part of a stored node (block type, position, local
  // switches, verbosity, the stored type reference and the flags); the
  // locations are invalid and resultdef stays nil until resolve_deref_info.
  tnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  // Every field zero (block type bt_none, kind emptynode).
  explicit tnode(ctor_node_blank);
  // Frees the optimiser record.  Subclasses free their children first.
  ~tnode() override;

  tnode(const tnode&) = delete;
  tnode& operator=(const tnode&) = delete;

  // --- Operations of every node class.  Those marked "abstract" report the
  // abstract-method error until a class overrides them.

  // Writes what the load constructor reads, in the same order; the
  // structural classes append their children as nested node records.
  virtual void write_to_unit_file(Tcompilerppufile& file);
  // Before writing: references to definitions and symbols become stored
  // references (here resultdef); the structural classes recurse.
  virtual void build_deref_info();
  // After loading: the reverse.
  virtual void resolve_deref_info();
  // Called on every loaded node once the whole tree is read, to turn stored
  // node indices into node references; nothing here.
  virtual void resolve_node_links();
  // abstract: lowers the node and sets expectloc; nil keeps the node, a
  // new tree replaces it.
  virtual tnode* first_pass();
  // abstract: type-checks the node and its children and sets resultdef;
  // nil keeps the node, a new tree replaces it.
  virtual tnode* check_types();
  // Constant folding and simplification; nil (here) or a replacement.
  virtual tnode* try_simplify(bool for_inline);
  // Marks the expression as a place that is written to; nothing here.
  virtual void mark_written();
  // abstract; no class implements it and nothing calls it.
  virtual void unused_abstract_slot();
  // abstract: emits the node's code and sets location (code-generator
  // classes only).
  virtual void generate_code();
  // Compares the class's own fields and children with those of `other`,
  // which nodes_equal guarantees to be of the same class and kind; true
  // here.
  virtual bool fields_equal(const tnode* other) const;
  // A deep copy: a blank instance of the node's own class with the fields
  // copied (not the block type, the stored type reference, the optimiser
  // record or the unit-file index); subclasses copy their own fields and
  // clone their children.
  virtual tnode* clone() const;
  // No effect in every class; nothing calls it.
  virtual void reserved_hook();
  // The node's one-line description, without a line end.
  virtual void dump_info(std::ostream& out) const;
  // The node's own data and children; nothing here.
  virtual void dump_data(std::ostream& out) const;
  // The node as a parenthesised block.
  virtual void dump_tree(std::ostream& out) const;
  // Whether `node` is the child field this class adds; false here.
  virtual bool holds_child(const tnode* node) const;
  // How many of the structural child fields the node's class has: 0 here,
  // 1 (left) for unary, 2 (left, right) for binary and 3 for tertiary
  // classes.  The tree walkers use it instead of a run-time type test.
  virtual int32_t structural_child_count() const;
  // abstract: a blank instance (ctor_node_blank) of the node's own class.
  virtual tnode* create_blank() const;

  // --- Shared operations

  // Gives the node the next number of node_index_counter when it has none.
  int32_t ensure_unit_file_index();
  // The optimiser record, allocated zeroed on first use.
  toptinfo* ensure_optinfo();
  // clone, with the gotos of the copy that jump to labels inside the
  // copied tree redirected to the copies of those labels.  Only the
  // labels' copy links of the source change (they are cleared again).
  tnode* copy_tree() const;

  // --- Fields

  int32_t unit_file_index = 0;  // number while a tree is written or read; 0 = none
  tnodetype nodetype = emptynode;
  tblock_type block_type = bt_none;  // the block being parsed when the node was made
  TCGLoc expectloc = LOC_INVALID;    // set by the first pass
  tlocation location;                // set by code generation
  tnodeflags flags;
  TTransientNodeFlags transient_flags;
  tdef* resultdef = nullptr;         // nil = not type-checked
  tderef resultdef_ref;              // stored form of resultdef
  tfileposinfo fileposinfo;          // where the node was made; messages use it
  tlocalswitches localswitches;      // local switches in force where it was made
  // The floating-point registers the node's expression needs, as worked
  // out during the code generation pass `fpu_need_pass` (0: never).
  uint32_t fpu_need_pass = 0;
  int32_t fpu_need = 0;
  int32_t verbosity = 0;             // verbosity in force where it was made
  // The estimated execution weight that assign_node_weights gave the node,
  // which the code generator reads; 0 until the node is weighed.  Held
  // here, so that weighing a tree needs no optimiser record per node.
  int32_t execution_weight = 0;
  std::unique_ptr<toptinfo> optinfo; // nil until ensure_optinfo
  // The node executed next, set by the optimisers' successor linking; nil
  // where control does not go on or for nodes below statement level.  Not
  // owned, not copied.
  tnode* successor = nullptr;
};

// Frees, when the scope ends, whatever node the variable holds then.  A
// rewrite that may end the compile half-way keeps a node it still owns in
// such a variable (which a pass may replace in place) and sets it to nil
// once the node is handed on.
template <typename TNode>
class tnode_slot_guard {
public:
  explicit tnode_slot_guard(TNode*& slot) : slot_(slot) {}
  ~tnode_slot_guard() { delete slot_; }
  tnode_slot_guard(const tnode_slot_guard&) = delete;
  tnode_slot_guard& operator=(const tnode_slot_guard&) = delete;

private:
  TNode*& slot_;
};

// ---------------------------------------------------------------------------
// Structural bases

class tunarynode : public tnode {
public:
  // Takes `left` over; nf_generic_para of the child is passed on.
  tunarynode(ctor_node_create, tnodetype kind, tnode* left_node);
  // The common part, then `left` as a nested record.
  tunarynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tunarynode(ctor_node_blank);
  ~tunarynode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // The inherited result, and left against other's left unless this
  // node's left is nil.
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  // Whether node is `left`.
  bool holds_child(const tnode* node) const override;
  int32_t structural_child_count() const override;

  // Returns left, leaves the field nil and marks the node tnf_do_not_execute.
  tnode* take_left();

  tnode* left = nullptr;  // owned
};

class tbinarynode : public tunarynode {
public:
  tbinarynode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node);
  tbinarynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tbinarynode(ctor_node_blank);
  ~tbinarynode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  // Whether node is `right` (left is not tested).
  bool holds_child(const tnode* node) const override;
  int32_t structural_child_count() const override;

  tnode* take_right();
  // Exchanges left and right and toggles nf_swapped; returns the node.
  tbinarynode* swap_operands();
  // Dumps a chain of binary nodes linked through right (statement and
  // parameter lists): each element with its left.
  void dump_list(std::ostream& out) const;

  tnode* right = nullptr;  // owned
};

// The left child of a unary (or binary) node, and the right child of a
// binary node.
inline tnode* left_of(const tnode* node) { return static_cast<const tunarynode*>(node)->left; }
inline tnode* right_of(const tnode* node) {
  return static_cast<const tbinarynode*>(node)->right;
}

class ttertiarynode : public tbinarynode {
public:
  ttertiarynode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node,
                tnode* third_node);
  ttertiarynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttertiarynode(ctor_node_blank);
  ~ttertiarynode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  // Whether node is `third` (left and right are not tested).
  bool holds_child(const tnode* node) const override;
  int32_t structural_child_count() const override;

  tnode* take_third();

  tnode* third = nullptr;  // owned
};

// A binary operator whose operands may be exchanged.  Its create is a
// constructor of the class reference (tbinopnodeclass), so every operator
// class can be made through it.
class tbinopnode : public tbinarynode {
public:
  tbinopnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node);
  tbinopnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tbinopnode(ctor_node_blank);

  // The binary comparison; failing that, with tnf_swapable on this node,
  // left against other's right and right against other's left.
  bool fields_equal(const tnode* other) const override;
};

using tbinopnodeclass =
    tnodeclass_of<tbinopnode, tnodeclass,
                  TClassCtor<ctor_node_create, tbinopnode, tnodetype, tnode*, tnode*>>;

// ---------------------------------------------------------------------------
// The node class table: the class that implements each kind, for loading
// stored nodes.  Filled at start-up from the class-reference variables,
// after the code generator installed its classes (fill_node_class_table of
// parser/psystem.h); nil for emptynode, objcselectorn, objcprotocoln,
// specializen and finalizetempsn.

using tnodeclassarray = std::array<const tnodeclass*, node_type_count>;
extern tnodeclassarray node_class_table;

// ---------------------------------------------------------------------------
// Node-tree stream

// The unit-file entry number of a node tree ("P").
inline constexpr uint8_t ibnodetree = 80;

// While one tree is written or read: the nodes by unit_file_index (index 0
// stays empty; not owning) and the last index given out.
extern TZETypedObjectList<tnode>* node_index_list;
extern int32_t node_index_counter;
void open_node_index_list();
void close_node_index_list();

// The tree as one entry 80 of its own; nil is the bytes 255, 0.  The owner
// calls build_deref_info on the root first.
void write_node_tree(Tcompilerppufile& file, tnode* root);
// Reads the next entry, which must be entry 80 (fatal message 10014
// otherwise), resolves the node links of the tree and returns its root.
// The owner calls resolve_deref_info on the root afterwards.
tnode* load_node_tree(Tcompilerppufile& file);
// One node record (marker 255, kind, index, the class's fields and
// children); nil is written as kind 0.
void write_node_to_unit_file(Tcompilerppufile& file, tnode* node);
tnode* load_node_from_unit_file(Tcompilerppufile& file);
// The node loaded under that index (nil when none was); internal error
// 200311073 for an index below 1 or beyond the list, or without an open
// list.
tnode* node_by_unit_file_index(int32_t index);

// ---------------------------------------------------------------------------
// Printing; indentation is tree_indent (base/verbose.h).

// The tree, or tree_indent, "nil" and a line end for nil.
void dump_node(std::ostream& out, const tnode* node);
// "(" file name ":" line "," column ")"; the file name is "inconsistent"
// when the position's module or input file is not known.
void dump_file_position(std::ostream& out, const tfileposinfo& position);

// ---------------------------------------------------------------------------
// Equality

// Structural equality of two trees, either of which may be nil: same
// class, same kind, tnf_error on both or neither, and fields_equal.  Node
// flags do not take part.
bool nodes_equal(const tnode* a, const tnode* b);

// ---------------------------------------------------------------------------
// Kind predicates; each is false for nil.

bool is_constant_node(const tnode* node);
bool is_integer_constant(const tnode* node);
bool is_char_constant(const tnode* node);
bool is_widechar_constant(const tnode* node);
bool is_boolean_constant(const tnode* node);
bool is_enum_constant(const tnode* node);
bool is_real_constant(const tnode* node);
bool is_pointer_or_nil_constant(const tnode* node);
// A string constant typed as a char array, a short string or an ansistring.
bool is_narrow_string_constant(const tnode* node);
// A string constant typed as a widechar array, a widestring or a
// unicodestring.
bool is_wide_string_constant(const tnode* node);
bool is_string_or_char_constant(const tnode* node);

#endif
