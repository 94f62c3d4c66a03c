#ifndef ZEK_NODES_NBAS_H
#define ZEK_NODES_NBAS_H

// Statement, block and simple nodes: the block node that holds a list of
// statement nodes, the statement nodes that each hold one statement and link
// to the next, the operations with which statement lists are built, and five
// small node classes: the empty statement, the error placeholder, the
// unresolved specialization, the finalisation marker of temporaries and the
// inline assembler block.  All are created through their class-reference
// variables (tnothingnode_impl, ...), which the code generator replaces by
// subclasses that add code generation.

#include <cstdint>

#include "base/clinkedlists.h"
#include "nodes/node.h"

class TAsmList;
class tdef;
class tsym;

// ---------------------------------------------------------------------------
// Empty statement

class tnothingnode : public tnode {
public:
  explicit tnothingnode(ctor_node_create);
  tnothingnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tnothingnode(ctor_node_blank);

  tnode* check_types() override;  // void
  tnode* first_pass() override;   // LOC_VOID
  tnode* create_blank() const override;
};

using tnothingnodeclass =
    tnodeclass_of<tnothingnode, tnodeclass, TClassCtor<ctor_node_create, tnothingnode>>;
extern const tnothingnodeclass* tnothingnode_impl;

// ---------------------------------------------------------------------------
// Error placeholder: stands for an erroneous expression.  Both passes set
// error_already_shown, so that guarded messages about the enclosing
// expression stay silent.

class terrornode : public tnode {
public:
  explicit terrornode(ctor_node_create);
  terrornode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit terrornode(ctor_node_blank);

  tnode* check_types() override;  // tnf_error, error_type
  tnode* first_pass() override;   // LOC_VOID
  void mark_written() override;   // nothing
  tnode* create_blank() const override;
};

using terrornodeclass =
    tnodeclass_of<terrornode, tnodeclass, TClassCtor<ctor_node_create, terrornode>>;
extern const terrornodeclass* terrornode_impl;
// A new error node: what stands in the place of a construct that failed.
inline tnode* error_node() { return terrornode_impl->create(ctor_node_create{}); }

// ---------------------------------------------------------------------------
// A generic name with specialization parameters still to be resolved by the
// parser, which gives the fields their meaning; the node only keeps them.
// It must be replaced before the first pass (internal error 2015071704).

struct ctor_node_create_inherited {};

class tspecializenode : public tunarynode {
public:
  tspecializenode(ctor_node_create, tnode* left_node, bool want_address, tsym* generic_sym,
                  bool parse_flag);
  // create with parse_flag false, then inherited_def.
  tspecializenode(ctor_node_create_inherited, tnode* left_node, bool want_address,
                  tsym* generic_sym, tdef* inherited_def);
  tspecializenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tspecializenode(ctor_node_blank);

  tnode* check_types() override;  // undefined type
  tnode* first_pass() override;   // internal error 2015071704
  tnode* clone() const override;
  tnode* create_blank() const override;

  tsym* generic_sym = nullptr;
  bool want_address = false;
  tdef* inherited_def = nullptr;  // a record or class; nil unless create_inherited
  bool parse_flag = false;
};

using tspecializenodeclass = tnodeclass_of<
    tspecializenode, tnodeclass,
    TClassCtor<ctor_node_create, tspecializenode, tnode*, bool, tsym*, bool>,
    TClassCtor<ctor_node_create_inherited, tspecializenode, tnode*, bool, tsym*, tdef*>>;
extern const tspecializenodeclass* tspecializenode_impl;

// ---------------------------------------------------------------------------
// Marks where the temporaries of the current statement are finalised.  Two
// such markers never compare equal.

class tfinalizetempsnode : public tnode {
public:
  explicit tfinalizetempsnode(ctor_node_create);
  tfinalizetempsnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tfinalizetempsnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;  // false
  tnode* create_blank() const override;
};

using tfinalizetempsnodeclass =
    tnodeclass_of<tfinalizetempsnode, tnodeclass, TClassCtor<ctor_node_create, tfinalizetempsnode>>;
extern const tfinalizetempsnodeclass* tfinalizetempsnode_impl;

// ---------------------------------------------------------------------------
// One statement of a list: left is the statement, right the next statement
// node or nil.

class tstatementnode : public tbinarynode {
public:
  tstatementnode(ctor_node_create, tnode* statement, tnode* next);
  tstatementnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tstatementnode(ctor_node_blank);
  // Frees the rest of the list in a loop, so that a long list does not nest
  // a destructor call per statement.
  ~tstatementnode() override;

  // The list node by node in a loop (each node as the binary node's forms
  // handle it).
  void build_deref_info() override;
  void resolve_deref_info() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;

  // void; the statement, then (unless it had an error) the rest of the list,
  // in a loop along the list.
  tnode* check_types() override;
  // The statement; run_first_pass follows with the rest of the list (unless
  // the statement had an error) before the node is simplified.
  tnode* first_pass() override;
  // Drops empty statements that follow, lets an empty statement give way
  // to its successor, and replaces a statement holding a one-statement
  // block by that block's statement.
  tnode* try_simplify(bool for_inline) override;
  // The whole list.
  void dump_tree(std::ostream& out) const override;
  tnode* create_blank() const override;
};

using tstatementnodeclass =
    tnodeclass_of<tstatementnode, tnodeclass,
                  TClassCtor<ctor_node_create, tstatementnode, tnode*, tnode*>>;
extern const tstatementnodeclass* tstatementnode_impl;

// ---------------------------------------------------------------------------
// A block: left is the first statement node (nil for an empty block).

enum TBlockNodeFlag : uint8_t {
  bnf_strippable,  // made by the compiler; may be merged into an enclosing list
};
using TBlockNodeFlags = tenumset<TBlockNodeFlag, 8>;

class tblocknode : public tunarynode {
public:
  tblocknode(ctor_node_create, tnode* first_statement);
  // The common part, left, then blocknodeflags as one set byte.
  tblocknode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tblocknode(ctor_node_blank);
  // Frees the statement list in a loop, so that a long list does not nest
  // a destructor call per statement.
  ~tblocknode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  // Every statement, each with a clear error flag; the block's type is
  // that of its last non-empty statement.
  tnode* check_types() override;
  // Every statement node, each with a clear error flag; expectloc of the
  // last statement.
  tnode* first_pass() override;
  // Unwraps a block holding only a block, empties one holding only an empty
  // statement; with optimisation level 2 or for inlining also drops
  // unreachable statements after jumps and merges strippable blocks.
  tnode* try_simplify(bool for_inline) override;
  tnode* clone() const override;
  tnode* create_blank() const override;

  TBlockNodeFlags blocknodeflags;
};

using tblocknodeclass =
    tnodeclass_of<tblocknode, tnodeclass, TClassCtor<ctor_node_create, tblocknode, tnode*>>;
extern const tblocknodeclass* tblocknode_impl;

// ---------------------------------------------------------------------------
// Inline assembler block, or a marker of a position in the code.

enum TAsmNodeFlag : uint8_t {
  asmnf_get_asm_position,  // only marks a position in the code
  asmnf_has_registerlist,
};
using TAsmNodeFlags = tenumset<TAsmNodeFlag, 8>;

class tasmnode : public tnode {
public:
  // Takes the list over.
  tasmnode(ctor_node_create, TAsmList* list);
  tasmnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tasmnode(ctor_node_blank);
  ~tasmnode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // void; a real assembler block marks the routine pi_has_assembler_block.
  tnode* check_types() override;
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;  // false
  tnode* clone() const override;
  tnode* create_blank() const override;

  bool is_position_marker() const { return asmnodeflags.contains(asmnf_get_asm_position); }

  TAsmNodeFlags asmnodeflags;
  TAsmList* asm_list = nullptr;                // owned; nil for a position marker
  TLinkedListItem* position_item = nullptr;    // set by code generation
};

// The position marker is made by create_asm_position_marker: an instance
// of the installed class without a list, with asmnf_get_asm_position.
using tasmnodeclass =
    tnodeclass_of<tasmnode, tnodeclass, TClassCtor<ctor_node_create, tasmnode, TAsmList*>>;
extern const tasmnodeclass* tasmnode_impl;
tasmnode* create_asm_position_marker();

// ---------------------------------------------------------------------------
// Statement lists

// A strippable block holding one statement with an empty statement; that
// statement is the tail to append to.
tblocknode* create_internal_block(tstatementnode*& last_statement);
// The last statement node of the block; nil for an empty block.
tstatementnode* last_statement_of_block(const tblocknode* block);
// The last statement node of the list that starts at `first`; nil when
// `first` is no statement node.
tstatementnode* last_statement_of_block_list(tnode* first);
// Links a statement node holding `node` after `last_statement` and makes it
// the new tail; internal error 200204201 when the tail has a successor.
void append_statement(tstatementnode*& last_statement, tnode* node);

// Enters the statement, block and simple node classes and the temp node
// classes in the node class table (the unresolved specialization and the
// finalisation marker are never stored).
void register_nbas_node_classes();

#endif
