#ifndef ZEK_NODES_NSET_H
#define ZEK_NODES_NSET_H

// Sets and case statements: set elements and ranges, the `in` operator, the
// case label tree and the case node.

#include <cstdint>
#include <iosfwd>

#include "base/clinkedlists.h"
#include "base/clists.h"
#include "base/constexp.h"
#include "nodes/node.h"

class TAsmLabel;
class tlabelnode;
class tnode_walker;
class tstringconstnode;

// `in`: an element without a result type after its type check.
inline constexpr int32_t ie_in_element_without_type = 20021126;
// Constant folding of a case finds a block number beyond the blocks, or a
// block without a statement.
inline constexpr int32_t ie_case_fold_block_number = 2014022101;
inline constexpr int32_t ie_case_fold_block_missing = 2014022102;
// A boolean case with more than two blocks.
inline constexpr int32_t ie_boolean_case_blocks = 200805031;
// A clone of a case node whose block record is missing.
inline constexpr int32_t ie_case_clone_block_missing = 200411302;
// A case node without labels is written to a unit file.
inline constexpr int32_t ie_case_written_without_labels = 2026121440;

// ---------------------------------------------------------------------------
// Set element, `in` and range nodes

// An element of a set constructor: left = the element or the start of a
// range, right = the end of the range or nil.
class tsetelementnode : public tbinarynode {
public:
  tsetelementnode(ctor_node_create, tnode* element, tnode* range_end);
  tsetelementnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tsetelementnode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tsetelementnodeclass =
    tnodeclass_of<tsetelementnode, tnodeclass,
                  TClassCtor<ctor_node_create, tsetelementnode, tnode*, tnode*>>;
extern const tsetelementnodeclass* tsetelementnode_impl;

// element in set: left = the element, right = the set.
class tinnode : public tbinopnode {
public:
  tinnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node);
  tinnode(ctor_node_create, tnode* element, tnode* set);
  tinnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tinnode(ctor_node_blank);

  tnode* check_types() override;
  // Constant elements and sets, x in [x] and x in [] without side effects.
  tnode* try_simplify(bool keep_type) override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tinnodeclass =
    tnodeclass_of<tinnode, tbinopnodeclass, TClassCtor<ctor_node_create, tinnode, tnode*, tnode*>>;
extern const tinnodeclass* tinnode_impl;

// low..high in set constructors, subrange types and case labels.
class trangenode : public tbinarynode {
public:
  // A narrow string low with a character high makes high the two-character
  // string high + #0.
  trangenode(ctor_node_create, tnode* low, tnode* high);
  trangenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit trangenode(ctor_node_blank);

  tnode* check_types() override;
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using trangenodeclass =
    tnodeclass_of<trangenode, tnodeclass, TClassCtor<ctor_node_create, trangenode, tnode*, tnode*>>;
extern const trangenodeclass* trangenode_impl;

// ---------------------------------------------------------------------------
// Case label tree

enum TLabelType : uint8_t { ltOrdinal, ltConstString };

// One label: the range of selector values that selects case block
// block_number.  All ranges of lower_tree lie below it, those of upper_tree
// above it.
struct tcaselabel {
  int32_t block_number = 0;
  tcaselabel* lower_tree = nullptr;  // owned
  tcaselabel* upper_tree = nullptr;  // owned
  TAsmLabel* range_label = nullptr;  // set by code generation; not stored
  TLabelType label_kind = ltOrdinal;
  // ltOrdinal
  Tconstexprint low_value;
  Tconstexprint high_value;
  // ltConstString: owned
  tstringconstnode* low_string = nullptr;
  tstringconstnode* high_string = nullptr;
};
using pcaselabel = tcaselabel*;

// Carries a label in the per-block label lists of a string case.
class TLinkedListCaseLabelItem : public TLinkedListItem {
public:
  explicit TLinkedListCaseLabelItem(pcaselabel label) : case_label(label) {}
  TLinkedListItem* make_copy() const override;

  pcaselabel case_label = nullptr;  // not owned
};

// low_value of the leftmost / high_value of the rightmost label of a
// non-empty ordinal tree.
Tconstexprint case_labels_lowest(const tcaselabel* root);
Tconstexprint case_labels_highest(const tcaselabel* root);
void free_case_labels(pcaselabel root);
pcaselabel copy_case_labels(const tcaselabel* root);
// Same shape and bounds; block numbers and kinds are not compared.
bool case_labels_equal(const tcaselabel* a, const tcaselabel* b);
void write_case_labels(Tcompilerppufile& file, const tcaselabel* root);
pcaselabel load_case_labels(Tcompilerppufile& file);

// ---------------------------------------------------------------------------
// Case node

struct tcaseblock {
  // Code generation's; empty when the block is made.
  TAsmLabel* block_code_label = nullptr;
  bool block_code_flag = false;
  tlabelnode* block_label_node = nullptr;
  tnode* block_statement = nullptr;  // owned by the case node
};

// left = the selector.
class tcasenode : public tunarynode {
public:
  tcasenode(ctor_node_create, tnode* selector);
  // The selector, the else part, the block count and statements, then the
  // label tree.
  tcasenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tcasenode(ctor_node_blank);
  ~tcasenode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  tnode* first_pass() override;
  tnode* check_types() override;
  // Folds a constant selector to its block, the else part or nothing.
  tnode* try_simplify(bool keep_type) override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void reserved_hook() override;
  void dump_tree(std::ostream& out) const override;
  tnode* create_blank() const override;

  // A new block record holding the statement at that index; the list
  // grows as needed.
  void store_block(int32_t block_number, tnode* statement);
  void set_else_block(tnode* statement);
  // Insert a label; an overlap reports 3037 and inserts nothing.
  void add_ordinal_label(int32_t block_number, Tconstexprint low, Tconstexprint high);
  void add_string_label(int32_t block_number, const tnode* low, const tnode* high);
  int32_t label_count();
  // The number of selector values the labels cover, minus one.
  uint64_t covered_value_count();

  int32_t cached_label_count = 0;
  uint64_t cached_covered_count = 0;
  bool counts_valid = false;
  TZETypedList<tcaseblock> case_blocks;  // records owned
  tnode* else_block = nullptr;           // owned
  pcaselabel case_labels = nullptr;      // owned

private:
  // The nodes of the lowest and the highest ordinal label of the tree
  // whose root was extremes_root: labels written in rising or falling
  // order go straight to them instead of down the whole tree.
  void find_label_extremes();
  const tcaselabel* extremes_root = nullptr;
  tcaselabel* lowest_label = nullptr;
  tcaselabel* highest_label = nullptr;

  void compute_counts();
  void check_coverage();
  tnode* boolean_case_to_if();
  tnode* single_label_to_if();
  tnode* string_case_to_ifs();
  tcaseblock* block_at(int32_t index) const;
};

using tcasenodeclass =
    tnodeclass_of<tcasenode, tnodeclass, TClassCtor<ctor_node_create, tcasenode, tnode*>>;
extern const tcasenodeclass* tcasenode_impl;

// The walker's visit of a case node's blocks (the statement of each case
// block, then the else block); true: go on with left and right.
bool walk_case_blocks(tnode* case_node, tnode_walker& walker);

// Enters the set and case node classes in the node class table.
void register_nset_node_classes();

#endif
