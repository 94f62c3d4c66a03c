// The case label tree and the case node.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symppu.h"

// ---------------------------------------------------------------------------
// Label tree

TLinkedListItem* TLinkedListCaseLabelItem::make_copy() const {
  // The copied item points at the same label as the original, so copying a list leaves the tree
  // and its ownership untouched.
  return new TLinkedListCaseLabelItem(case_label);
}

Tconstexprint case_labels_lowest(const tcaselabel* root) {
  while (root->lower_tree != nullptr) root = root->lower_tree;
  return root->low_value;
}

Tconstexprint case_labels_highest(const tcaselabel* root) {
  while (root->upper_tree != nullptr) root = root->upper_tree;
  return root->high_value;
}

// Frees a subtree bottom-up. Null is accepted, which lets an empty case and an emptied load guard
// pass through without a test of their own.
void free_case_labels(pcaselabel root) {
  if (root == nullptr) return;
  free_case_labels(root->upper_tree);
  free_case_labels(root->lower_tree);
  // The strings belong to the label, so they go with it; an ordinal label has none.
  if (root->label_kind == ltConstString) {
    delete root->low_string;
    delete root->high_string;
  }
  delete root;
}

pcaselabel copy_case_labels(const tcaselabel* root) {
  if (root == nullptr) return nullptr;
  // The member-wise copy also takes the four owning pointers. They are cleared at once and then
  // filled with deep copies, since two trees owning the same node would both delete it.
  auto* copy = new tcaselabel(*root);
  copy->upper_tree = nullptr;
  copy->lower_tree = nullptr;
  copy->low_string = nullptr;
  copy->high_string = nullptr;
  if (root->label_kind == ltConstString) {
    copy->low_string = static_cast<tstringconstnode*>(root->low_string->copy_tree());
    copy->high_string = static_cast<tstringconstnode*>(root->high_string->copy_tree());
  }
  copy->upper_tree = copy_case_labels(root->upper_tree);
  copy->lower_tree = copy_case_labels(root->lower_tree);
  return copy;
}

// Compares node by node, so the order of insertion matters. Labels 1 and 5 of different blocks
// give root 1 with upper 5, or root 5 with lower 1, and these two trees compare as different.
bool case_labels_equal(const tcaselabel* a, const tcaselabel* b) {
  // When at least one side is null, the pointers are equal only if both are, that is, if both
  // subtrees end here.
  if (a == nullptr || b == nullptr) return a == b;
  if (a->label_kind == ltConstString || b->label_kind == ltConstString) {
    if (a->label_kind != b->label_kind || !nodes_equal(a->low_string, b->low_string) ||
        !nodes_equal(a->high_string, b->high_string))
      return false;
  } else if (!constexpr_equal(a->low_value, b->low_value) ||
             !constexpr_equal(a->high_value, b->high_value)) {
    return false;
  }
  return case_labels_equal(a->lower_tree, b->lower_tree) &&
         case_labels_equal(a->upper_tree, b->upper_tree);
}

// Writes a label before its subtrees: kind byte, bounds, block number, subtree byte, then upper
// and lower. load_case_labels reads in exactly this order, so a change here needs the same change
// there. The root must not be null.
void write_case_labels(Tcompilerppufile& file, const tcaselabel* root) {
  file.write_byte(root->label_kind == ltConstString ? 1 : 0);
  if (root->label_kind == ltConstString) {
    root->low_string->write_to_unit_file(file);
    root->high_string->write_to_unit_file(file);
  } else {
    file.write_const_int(root->low_value);
    file.write_const_int(root->high_value);
  }
  file.write_int32(root->block_number);
  // Bit 2 announces a lower subtree and bit 1 an upper one: a leaf writes 0, a label with both
  // writes 3. The reader has no other sign of where the tree ends.
  file.write_byte(static_cast<uint8_t>((root->lower_tree != nullptr ? 2 : 0) |
                                       (root->upper_tree != nullptr ? 1 : 0)));
  // The upper subtree goes first although its bit is the lower one; the loader relies on this.
  if (root->upper_tree != nullptr) write_case_labels(file, root->upper_tree);
  if (root->lower_tree != nullptr) write_case_labels(file, root->lower_tree);
}

pcaselabel load_case_labels(Tcompilerppufile& file) {
  // Kept by the guard until the whole subtree is read.
  struct tguard {
    pcaselabel label = new tcaselabel;
    ~tguard() { free_case_labels(label); }
  } guard;
  pcaselabel label = guard.label;
  if (file.read_byte() != 0) {
    // The kind is set before the strings are read. If reading the second one unwinds, the guard
    // sees a string label and also frees the first.
    label->label_kind = ltConstString;
    label->low_string = static_cast<tstringconstnode*>(
        tstringconstnode_impl->create(ctor_node_load{}, stringconstn, file));
    label->high_string = static_cast<tstringconstnode*>(
        tstringconstnode_impl->create(ctor_node_load{}, stringconstn, file));
  } else {
    label->low_value = file.read_const_int();
    label->high_value = file.read_const_int();
  }
  label->block_number = file.read_int32();
  const uint8_t subtrees = file.read_byte();
  // Each recursive call returns a finished subtree, which is linked at once and from then on is
  // covered by this level's guard.
  if ((subtrees & 1) != 0) label->upper_tree = load_case_labels(file);
  if ((subtrees & 2) != 0) label->lower_tree = load_case_labels(file);
  // Ownership passes to the caller; the guard's destructor then frees null, which does nothing.
  guard.label = nullptr;
  return label;
}

namespace {

// Takes over the label on every path: it is linked into an empty slot, merged into a neighbour and
// deleted, or rejected and deleted. The caller must not use the pointer afterwards. The slot is a
// reference so that an empty subtree pointer, or the root itself, can be filled in place.
void insert_ordinal_label(pcaselabel& slot, pcaselabel label) {
  pcaselabel s = slot;
  if (s == nullptr) {
    slot = label;
    return;
  }
  // A label lies wholly below s only if both its ends do. Against s = 5..8, the label 3..4 goes
  // lower, while 3..6 starts below but ends inside and falls through to the duplicate message.
  if (constexpr_less(label->low_value, s->low_value)) {
    if (constexpr_less(label->high_value, s->low_value)) {
      // A label of the same block that ends right before s widens s instead of adding a node: 3..4
      // against 5..7 gives 3..7. Merging looks only at nodes met on the way down, so adding 1, 3,
      // 2 for one block leaves the two labels 1..2 and 3.
      if (label->block_number == s->block_number &&
          constexpr_equal(label->high_value + constexpr_from_int64(1), s->low_value)) {
        s->low_value = label->low_value;
        delete label;
      } else {
        insert_ordinal_label(s->lower_tree, label);
      }
      return;
    }
  } else if (constexpr_less(s->high_value, label->low_value)) {
    // The mirror case: 8 against 5..7 of the same block gives 5..8.
    if (label->block_number == s->block_number &&
        constexpr_equal(s->high_value + constexpr_from_int64(1), label->low_value)) {
      s->high_value = label->high_value;
      delete label;
    } else {
      insert_ordinal_label(s->upper_tree, label);
    }
    return;
  }
  // Reached when the label shares at least one value with s, be it partly, inside it or around it.
  delete label;
  emit_message(msg_parser_duplicate_case_label);
}

// Takes over the label like the ordinal insertion, but does not merge: each accepted string label
// stays a node of its own. The tree is ordered by compare_string_constants, so a search has to use
// the same comparison.
void insert_string_label(pcaselabel& slot, pcaselabel label) {
  pcaselabel s = slot;
  if (s == nullptr) {
    slot = label;
  } else if (compare_string_constants(s->low_string, label->high_string) > 0) {
    insert_string_label(s->lower_tree, label);
  } else if (compare_string_constants(s->high_string, label->low_string) < 0) {
    insert_string_label(s->upper_tree, label);
  } else {
    // A plain delete would leave behind the two string nodes the label owns.
    free_case_labels(label);
    emit_message(msg_parser_duplicate_case_label);
  }
}

const tvarstateflags must_be_valid{vsf_must_be_valid};

// The bound nodes of string labels store their type like every node, so
// their references are built and resolved with the case node's; a bound
// written without them could not be stored.
void build_label_deref_info(tcaselabel* label, bool build) {
  // The loop follows the upper links and recursion is used only for lower ones, so labels written
  // in rising order, which form a long upper chain, do not deepen the call stack.
  for (; label != nullptr; label = label->upper_tree) {
    build_label_deref_info(label->lower_tree, build);
    if (label->label_kind != ltConstString) continue;
    for (tstringconstnode* bound : {label->low_string, label->high_string}) {
      if (build)
        bound->build_deref_info();
      else
        bound->resolve_deref_info();
    }
  }
}

// Whether the ordinal type's bounds are the whole signed or unsigned range
// of a machine size.
bool spans_whole_machine_size(const tdef* def) {
  const int64_t bits = def->byte_size() * 8;
  if (bits != 8 && bits != 16 && bits != 32 && bits != 64) return false;
  Tconstexprint low, high;
  ordinal_bounds(def, low, high);
  // The widest size is compared on its own because the unsigned limit computed below, 2 * half -
  // 1, does not fit a signed 64-bit number here.
  if (bits == 64) {
    return (constexpr_equal(low, constexpr_from_int64(INT64_MIN)) &&
            constexpr_equal(high, constexpr_from_int64(INT64_MAX))) ||
           (constexpr_equal(low, constexpr_from_int64(0)) &&
            constexpr_equal(high, constexpr_from_qword(~uint64_t{0})));
  }
  // For 8 bits half is 128, so the accepted ranges are -128..127 and 0..255. A subrange such as
  // 0..200 stored in a byte matches neither.
  const int64_t half = int64_t{1} << (bits - 1);
  return (constexpr_equal(low, constexpr_from_int64(-half)) &&
          constexpr_equal(high, constexpr_from_int64(half - 1))) ||
         (constexpr_equal(low, constexpr_from_int64(0)) &&
          constexpr_equal(high, constexpr_from_int64(2 * half - 1)));
}

// Singles out the sized boolean kinds, for which check_coverage counts two values instead of using
// the type's bounds. A null type gives false.
bool is_c_boolean(const tdef* def) {
  if (def == nullptr || def->kind != orddef) return false;
  switch (static_cast<const torddef*>(def)->ord_kind) {
    case bool8bit: case bool16bit: case bool32bit: case bool64bit:
      return true;
    default:
      return false;
  }
}

// A temp holding the selector: block (temp, temp := selector), the
// selector replaced by a reference to the temp, and the temp's release.
struct tselectortemp {
  // Receives the creation of the temp and the assignment first; last marks where further
  // statements are appended.
  tblocknode* block = nullptr;
  tstatementnode* last = nullptr;
  // Not part of the block yet: the caller appends it after the last statement that uses the temp.
  tnode* release = nullptr;
};

// The selector passed in moves into the assignment, and the caller's variable is overwritten with
// a new reference to the temp. The selector must already have its type, since the temp takes its
// type and size from resultdef.
tselectortemp put_selector_in_temp(tnode*& selector) {
  tselectortemp result;
  result.block = create_internal_block(result.last);
  tnode* temp = ttempcreatenode_impl->create(ctor_node_create{}, selector->resultdef,
                                             static_cast<int32_t>(selector->resultdef->byte_size()),
                                             tt_persistent, true);
  run_type_check(temp);
  // The pointer is taken after the type check, so the references and the release below name the
  // node that the check left in temp.
  auto* create = static_cast<ttempcreatenode*>(temp);
  append_statement(result.last, temp);
  tnode* assignment = tassignmentnode_impl->create(
      ctor_node_create{}, ttemprefnode_impl->create(ctor_node_create{}, create), selector);
  append_statement(result.last, assignment);
  result.release = ttempdeletenode_impl->create(ctor_node_create{}, create);
  selector = ttemprefnode_impl->create(ctor_node_create{}, create);
  run_type_check(selector);
  return result;
}

tnode* constant_of_selector(const Tconstexprint& value, tdef* def) {
  return tordconstnode_impl->create(ctor_node_create{}, value, def, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// tcasenode

tcasenode::tcasenode(ctor_node_create, tnode* selector)
    : tunarynode(ctor_node_create{}, casen, selector) {}

tcasenode::tcasenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  // The selector was read by the base constructor; from here on the reads follow
  // write_to_unit_file step by step.
  else_block = load_node_from_unit_file(file);
  const int32_t count = file.read_int32();
  // A damaged count stops at the first failed read.
  for (int32_t i = 0; i < count && !file.error; ++i)
    store_block(i, load_node_from_unit_file(file));
  case_labels = load_case_labels(file);
  // The counts are not stored in the unit file, so the first request computes them again.
  counts_valid = false;
}

tcasenode::tcasenode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

tcasenode::~tcasenode() {
  delete else_block;
  free_case_labels(case_labels);
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    tcaseblock* block = case_blocks.item_at(i);
    if (block == nullptr) continue;
    delete block->block_statement;
    delete block;
  }
}

// Gives null for an index outside the list. Together with take_statement, which accepts null, a
// label without a block yields an empty branch.
tcaseblock* tcasenode::block_at(int32_t index) const {
  return index >= 0 && index < case_blocks.count() ? case_blocks.item_at(index) : nullptr;
}

void tcasenode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  write_node_to_unit_file(file, else_block);
  file.write_int32(case_blocks.count());
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    tcaseblock* block = case_blocks.item_at(i);
    // A missing record and a record without a statement are written alike. Loading goes through
    // store_block, which makes a record for both.
    write_node_to_unit_file(file, block != nullptr ? block->block_statement : nullptr);
  }
  // A case node always has labels when it is stored: the parser rejects a
  // case without any.
  if (case_labels == nullptr) report_internal_error(ie_case_written_without_labels);
  write_case_labels(file, case_labels);
}

void tcasenode::build_deref_info() {
  tunarynode::build_deref_info();
  if (else_block != nullptr) else_block->build_deref_info();
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    tcaseblock* block = case_blocks.item_at(i);
    if (block != nullptr && block->block_statement != nullptr)
      block->block_statement->build_deref_info();
  }
  build_label_deref_info(case_labels, true);
}

void tcasenode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  if (else_block != nullptr) else_block->resolve_deref_info();
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    tcaseblock* block = case_blocks.item_at(i);
    if (block != nullptr && block->block_statement != nullptr)
      block->block_statement->resolve_deref_info();
  }
  build_label_deref_info(case_labels, false);
}

// Takes ownership of the statement, which may be null. Storing block 3 in an empty list leaves
// three null entries before it and a count of 4, so every loop over the blocks has to expect null
// entries. The number must not be negative.
void tcasenode::store_block(int32_t block_number, tnode* statement) {
  auto* block = new tcaseblock;
  block->block_statement = statement;
  while (case_blocks.count() <= block_number) case_blocks.append(nullptr);
  tcaseblock* old = case_blocks.item_at(block_number);
  // A second store at the same number replaces the block and frees the earlier statement, so no
  // one else may still hold it.
  if (old != nullptr) {
    delete old->block_statement;
    delete old;
  }
  case_blocks.store_at(block_number, block);
}

void tcasenode::set_else_block(tnode* statement) { else_block = statement; }

// Inserts at the tree's edge when it can and from the root otherwise. Without the shortcut, labels
// in rising order would each walk the whole upper chain, making the total work grow with the
// square of their number.
void tcasenode::add_ordinal_label(int32_t block_number, Tconstexprint low, Tconstexprint high) {
  auto* label = new tcaselabel;
  label->block_number = block_number;
  label->label_kind = ltOrdinal;
  label->low_value = low;
  label->high_value = high;
  counts_valid = false;
  // The cached extremes belong to the tree whose root is extremes_root. A different root, as after
  // loading a tree, means they must be looked up again.
  if (case_labels != extremes_root) find_label_extremes();
  // A label above the highest one (or below the lowest) would go down the
  // tree's right (left) edge to that label, which alone can be its
  // neighbour: the insertion starts there, with the same result.
  if (highest_label != nullptr && constexpr_less(highest_label->high_value, low)) {
    // insert_ordinal_label takes its slot by reference. The local variable serves as that slot; it
    // is not null, so only the node or its upper link changes and the tree needs no relinking.
    pcaselabel start = highest_label;
    insert_ordinal_label(start, label);
    // With highest 10..12, a label 20 becomes its upper child and the new highest. A label 13 of
    // the same block only widens it to 10..13, and the node stays the highest.
    if (highest_label->upper_tree != nullptr) highest_label = highest_label->upper_tree;
    return;
  }
  if (lowest_label != nullptr && constexpr_less(high, lowest_label->low_value)) {
    pcaselabel start = lowest_label;
    insert_ordinal_label(start, label);
    if (lowest_label->lower_tree != nullptr) lowest_label = lowest_label->lower_tree;
    return;
  }
  insert_ordinal_label(case_labels, label);
  // A label between the extremes leaves both nodes in place. This is true after the first label,
  // which has just become the root.
  if (case_labels != extremes_root) find_label_extremes();
}

void tcasenode::find_label_extremes() {
  extremes_root = case_labels;
  lowest_label = nullptr;
  highest_label = nullptr;
  // A tree of string labels has no ordinal extremes, so both pointers stay null and the shortcuts
  // are not taken.
  if (case_labels == nullptr || case_labels->label_kind != ltOrdinal) return;
  lowest_label = case_labels;
  while (lowest_label->lower_tree != nullptr) lowest_label = lowest_label->lower_tree;
  highest_label = case_labels;
  while (highest_label->upper_tree != nullptr) highest_label = highest_label->upper_tree;
}

// The label gets its own copies of the bounds, so the caller keeps low and high. Both must be
// string constant nodes, as the casts are unchecked.
void tcasenode::add_string_label(int32_t block_number, const tnode* low, const tnode* high) {
  auto* label = new tcaselabel;
  label->block_number = block_number;
  label->label_kind = ltConstString;
  label->low_string = static_cast<tstringconstnode*>(low->copy_tree());
  label->high_string = static_cast<tstringconstnode*>(high->copy_tree());
  insert_string_label(case_labels, label);
}

void tcasenode::compute_counts() {
  cached_label_count = 0;
  cached_covered_count = 0;
  // Values are counted only for an ordinal selector, so the selector needs its type before the
  // counts are asked for. For a string case the covered count stays 0.
  const bool ordinal = left != nullptr && def_is_ordinal(left->resultdef);
  bool first = true;
  // Pre-order: a label, its lower subtree, its upper subtree.
  std::vector<const tcaselabel*> pending;
  if (case_labels != nullptr) pending.push_back(case_labels);
  while (!pending.empty()) {
    const tcaselabel* label = pending.back();
    pending.pop_back();
    ++cached_label_count;
    if (ordinal) {
      // Each label adds high - low, and each one after the first adds one more. Labels 1..3 and 7
      // give 2 + 0 + 1 = 3 for four values. Counting one less than the true number lets a full
      // 64-bit range, 2^64 values, fit in uint64_t.
      cached_covered_count += constexpr_sub(label->high_value, label->low_value).value;
      if (!first) ++cached_covered_count;
    }
    first = false;
    // The upper subtree is pushed first so that the lower one is popped first.
    if (label->upper_tree != nullptr) pending.push_back(label->upper_tree);
    if (label->lower_tree != nullptr) pending.push_back(label->lower_tree);
  }
  counts_valid = true;
}

int32_t tcasenode::label_count() {
  if (!counts_valid) compute_counts();
  return cached_label_count;
}

uint64_t tcasenode::covered_value_count() {
  if (!counts_valid) compute_counts();
  return cached_covered_count;
}

tnode* tcasenode::check_types() {
  run_type_check(left);
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    tcaseblock* block = case_blocks.item_at(i);
    if (block != nullptr && block->block_statement != nullptr)
      run_type_check(block->block_statement);
  }
  if (else_block != nullptr) run_type_check(else_block);
  resultdef = void_def;
  // Folding comes last, so that the branch it copies has already been type-checked.
  return try_simplify(false);
}

// Null means that the case stays as it is. A selected branch is returned as a copy because the
// case node still owns its blocks and deletes them.
tnode* tcasenode::try_simplify(bool) {
  if (left == nullptr || left->nodetype != ordconstn) return nullptr;
  // A branch holding a label is reachable by a goto, and the copy of the
  // selected branch would not be the label's statement: the case stays.
  const auto holds_label = [this] {
    if (holds_label_statement(else_block)) return true;
    for (int32_t i = 0; i < case_blocks.count(); ++i) {
      tcaseblock* block = case_blocks.item_at(i);
      if (block != nullptr && holds_label_statement(block->block_statement)) return true;
    }
    return false;
  };
  const Tconstexprint value = static_cast<tordconstnode*>(left)->value;
  const tcaselabel* label = case_labels;
  while (label != nullptr) {
    if (label->label_kind == ltOrdinal && !constexpr_less(value, label->low_value) &&
        !constexpr_greater(value, label->high_value)) {
      if (label->block_number >= case_blocks.count())
        report_internal_error(ie_case_fold_block_number);
      tcaseblock* block = case_blocks.item_at(label->block_number);
      if (block == nullptr || block->block_statement == nullptr)
        report_internal_error(ie_case_fold_block_missing);
      if (holds_label()) return nullptr;
      return block->block_statement->copy_tree();
    }
    // The tree is searched by bounds: with a label 5..7, the value 9 goes to the upper subtree and
    // 2 to the lower one. Running out of nodes means that no label matches.
    label = constexpr_less(label->high_value, value) ? label->upper_tree : label->lower_tree;
  }
  if (else_block != nullptr) return holds_label() ? nullptr : else_block->copy_tree();
  // The message is given before the test for labels, so it appears even when the case is kept. In
  // these two modes it names the unmatched value.
  const tmodeswitches& modes = active_settings.mode_switch_set;
  if (modes.contains(m_iso) || modes.contains(m_extpas))
    emit_message_guarded_1arg(msg_cg_case_statement_does_not_handle_ordinal,
                              constexpr_to_str(value));
  else
    emit_message_guarded(msg_cg_case_statement_does_not_handle_all);
  if (holds_label()) return nullptr;
  return tnothingnode_impl->create(ctor_node_create{});
}

// Compares the covered values with those of the selector's type. It needs an ordinal selector with
// its type set, and may add an else block.
void tcasenode::check_coverage() {
  tdef* selector_type = left->resultdef;
  Tconstexprint low, high;
  ordinal_bounds(selector_type, low, high);
  // One less than the number of values, to match covered_value_count: an enumeration with bounds
  // 0..2 gives 2, and a sized boolean gives 1 for its two values.
  const uint64_t span =
      is_c_boolean(selector_type) ? 1 : constexpr_sub(high, low).value;
  if (else_block != nullptr) {
    // With every value covered by a label, the else part cannot be reached. If some are left over,
    // the else part handles them and there is nothing to report.
    if (covered_value_count() == span)
      emit_message_at(else_block->fileposinfo, msg_cg_unreachable_code);
    return;
  }
  // A selector spanning a whole machine word counts as covered, unless
  // every case must cover its type; labels for every value always do.
  if (!localswitches.contains(cs_check_all_case_coverage) && !def_is_enum(selector_type) &&
      !def_is_boolean(selector_type) && spans_whole_machine_size(selector_type))
    return;
  if (covered_value_count() >= span) return;
  emit_message_guarded(msg_cg_case_statement_does_not_handle_all);
  const tmodeswitches& modes = active_settings.mode_switch_set;
  if (modes.contains(m_iso) || modes.contains(m_extpas)) {
    // In these modes an unmatched value calls the range error routine at run time. The new else
    // block missed the check in check_types, so it is type-checked right here.
    else_block =
        tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_rangeerror", nullptr);
    run_type_check(else_block);
  }
}

tnode* tcasenode::first_pass() {
  expectloc = LOC_VOID;
  // Coverage is checked before an empty else part is dropped: even an empty one states that the
  // remaining values are meant to do nothing, so the message about unhandled values must not
  // appear.
  if (def_is_ordinal(left->resultdef)) check_coverage();
  if (else_block != nullptr && is_empty_code_tree(else_block)) {
    delete else_block;
    else_block = nullptr;
  }
  run_first_pass(left);
  set_variable_state(left, vs_read, must_be_valid);
  if (error_already_shown) return nullptr;

  const bool string_labels = case_labels != nullptr && case_labels->label_kind == ltConstString;
  // A string case becomes a chain of comparisons, each with its own copy of the selector. One that
  // check_addressable does not accept is first put in a temp, so that it is evaluated once instead
  // of once per test.
  tselectortemp selector_temp;
  if (string_labels && !check_addressable(left, false) && case_blocks.count() > 0)
    selector_temp = put_selector_in_temp(left);

  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    tcaseblock* block = case_blocks.item_at(i);
    if (block != nullptr && block->block_statement != nullptr)
      run_first_pass(block->block_statement);
  }
  if (else_block != nullptr) {
    run_first_pass(else_block);
    // Without blocks only the else part can run, so it replaces the case. It is detached first, or
    // the destructor would free the tree being returned.
    if (case_blocks.count() == 0) {
      tnode* result = else_block;
      else_block = nullptr;
      return result;
    }
  } else if (case_blocks.count() == 0) {
    return tnothingnode_impl->create(ctor_node_create{});
  }

  if (string_labels) {
    tstatementnode* last = nullptr;
    tblocknode* result = create_internal_block(last);
    // The temp has to be filled before the first comparison and released after the whole chain,
    // hence the order: setup, tests, release.
    if (selector_temp.block != nullptr) {
      tnode* init = selector_temp.block;
      run_first_pass(init);
      append_statement(last, init);
    }
    append_statement(last, string_case_to_ifs());
    if (selector_temp.release != nullptr) append_statement(last, selector_temp.release);
    return result;
  }
  if (def_is_boolean(left->resultdef)) return boolean_case_to_if();
  if (case_labels != nullptr && case_labels->lower_tree == nullptr &&
      case_labels->upper_tree == nullptr && case_labels->label_kind == ltOrdinal)
    return single_label_to_if();
  // Several ordinal labels remain, so the case node itself is kept; its children have had their
  // first pass.
  return nullptr;
}

namespace {

// Takes the statement out of the block.
tnode* take_statement(tcaseblock* block) {
  if (block == nullptr) return nullptr;
  tnode* statement = block->block_statement;
  // The statement now belongs to the caller's new tree. Leaving the pointer here would make the
  // case node's destructor delete it a second time.
  block->block_statement = nullptr;
  return statement;
}

}  // namespace

tnode* tcasenode::boolean_case_to_if() {
  tnode* then_branch = nullptr;
  tnode* else_branch = nullptr;
  // With two blocks, one holds the true label and the other the false one. Which of them is the
  // root depends on which was added first.
  const bool root_true = case_labels->low_value.value != 0;
  if (case_blocks.count() == 2) {
    // False is 0 and sorts below true as 1, so under a true root the other label is the lower
    // child; under a false root it is the upper child.
    if (root_true) {
      then_branch = take_statement(block_at(case_labels->block_number));
      if (case_labels->lower_tree != nullptr)
        else_branch = take_statement(block_at(case_labels->lower_tree->block_number));
    } else {
      if (case_labels->upper_tree != nullptr)
        then_branch = take_statement(block_at(case_labels->upper_tree->block_number));
      else_branch = take_statement(block_at(case_labels->block_number));
    }
  } else if (case_blocks.count() == 1) {
    // Labels false and true on the same block were merged on insertion into the single label 0..1,
    // which is why differing bounds mean both values.
    if (!constexpr_equal(case_labels->low_value, case_labels->high_value)) {
      // Both values select the block: the selector need not be evaluated.
      return take_statement(block_at(case_labels->block_number));
    }
    tnode* block = take_statement(block_at(case_labels->block_number));
    // The value without a label goes to the else part, which may be null and then leaves that
    // branch empty.
    tnode* other = else_block;
    else_block = nullptr;
    then_branch = root_true ? block : other;
    else_branch = root_true ? other : block;
  } else {
    report_internal_error(ie_boolean_case_blocks);
  }
  // The selector moves into the if node; clearing left keeps the case node from freeing it too.
  tnode* condition = left;
  left = nullptr;
  return tifnode_impl->create(ctor_node_create{}, condition, then_branch, else_branch);
}

// A label with one value becomes x = low, a range becomes (x >= low) and (x <= high). The
// statement and the else part move into the new if node, while the selector is copied and stays
// with the case.
tnode* tcasenode::single_label_to_if() {
  tnode* statement = take_statement(block_at(case_labels->block_number));
  tnode* other = else_block;
  else_block = nullptr;
  tdef* selector_type = left->resultdef;
  // A single comparison evaluates the selector once, so no temp is needed whatever the selector
  // does.
  if (constexpr_equal(case_labels->low_value, case_labels->high_value)) {
    tnode* condition =
        taddnode_impl->create(ctor_node_create_internal{}, equaln, left->copy_tree(),
                              constant_of_selector(case_labels->low_value, selector_type));
    return tifnode_impl->create(ctor_node_create_internal{}, condition, statement, other);
  }
  // Uses two copies of the selector. It must therefore be given a cheap one without side effects,
  // or a reference to a temp.
  auto range_test = [&](tnode* selector) {
    tnode* lower = taddnode_impl->create(ctor_node_create_internal{}, gten, selector->copy_tree(),
                                         constant_of_selector(case_labels->low_value, selector_type));
    tnode* upper = taddnode_impl->create(ctor_node_create_internal{}, lten, selector->copy_tree(),
                                         constant_of_selector(case_labels->high_value, selector_type));
    return taddnode_impl->create(ctor_node_create_internal{}, andn, lower, upper);
  };
  if (!has_possible_side_effects(left, tmhs_flags{mhs_exceptions}) &&
      estimate_complexity(left) <= 1)
    return tifnode_impl->create(ctor_node_create_internal{}, range_test(left), statement, other);
  // The selector is evaluated once, into a temp.
  tnode* selector = left->copy_tree();
  tselectortemp temp = put_selector_in_temp(selector);
  // The if goes between the assignment and the release, both of which work on the same temp.
  append_statement(temp.last,
                   tifnode_impl->create(ctor_node_create_internal{}, range_test(selector),
                                        statement, other));
  append_statement(temp.last, temp.release);
  // range_test made its own copies, so the reference left in selector is no longer used and
  // belongs to no tree.
  delete selector;
  return temp.block;
}

tnode* tcasenode::string_case_to_ifs() {
  // The labels of each block, gathered in pre-order.
  std::vector<std::unique_ptr<TLinkedList>> labels_of_block;
  for (int32_t i = 0; i < case_blocks.count(); ++i)
    labels_of_block.push_back(std::make_unique<TLinkedList>());
  std::vector<tcaselabel*> pending;
  if (case_labels != nullptr) pending.push_back(case_labels);
  while (!pending.empty()) {
    tcaselabel* label = pending.back();
    pending.pop_back();
    if (label->block_number < 0 || label->block_number >= case_blocks.count())
      report_internal_error(ie_case_fold_block_number);
    // The list item refers to the label without owning it; the label stays in the tree.
    labels_of_block[label->block_number]->append_item(new TLinkedListCaseLabelItem(label));
    if (label->upper_tree != nullptr) pending.push_back(label->upper_tree);
    if (label->lower_tree != nullptr) pending.push_back(label->lower_tree);
  }
  // The chain is built from the inside out: it starts with the else part, and going from the last
  // block to the first makes the first block's test the outermost. Two blocks give: if c0 then s0
  // else if c1 then s1 else the else part.
  tnode* chain = else_block;
  else_block = nullptr;
  for (int32_t i = case_blocks.count() - 1; i >= 0; --i) {
    tnode* condition = nullptr;
    for (TLinkedListItem* item = labels_of_block[i]->first; item != nullptr; item = item->next) {
      const tcaselabel* label = static_cast<TLinkedListCaseLabelItem*>(item)->case_label;
      tnode* test;
      // Equal bounds need one comparison. The labels 'a' and 'c'..'f' of one block become (s =
      // 'a') or ((s >= 'c') and (s <= 'f')).
      if (compare_string_constants(label->low_string, label->high_string) == 0) {
        test = taddnode_impl->create(ctor_node_create{}, equaln, left->copy_tree(),
                                     label->low_string->copy_tree());
      } else {
        tnode* lower = taddnode_impl->create(ctor_node_create{}, gten, left->copy_tree(),
                                             label->low_string->copy_tree());
        tnode* upper = taddnode_impl->create(ctor_node_create{}, lten, left->copy_tree(),
                                             label->high_string->copy_tree());
        test = taddnode_impl->create(ctor_node_create{}, andn, lower, upper);
      }
      condition = condition == nullptr
                      ? test
                      : taddnode_impl->create(ctor_node_create{}, orn, condition, test);
    }
    tnode* statement = take_statement(block_at(i));
    if (condition == nullptr) {
      // A block that no label selects is never run.
      delete statement;
      continue;
    }
    chain = tifnode_impl->create(ctor_node_create{}, condition, statement, chain);
  }
  // Null here means that there is neither an else part nor a block selected by a label.
  if (chain == nullptr) chain = tnothingnode_impl->create(ctor_node_create{});
  // These nodes were made after check_types had run on the case, so they still need their types.
  run_type_check(chain);
  return chain;
}

// The other node must be a case node, since the cast is unchecked. The cached counts are left out,
// as they can be computed again from the labels.
bool tcasenode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const tcasenode*>(other);
  if (!tunarynode::fields_equal(other) || !case_labels_equal(case_labels, o->case_labels) ||
      case_blocks.count() != o->case_blocks.count() || !nodes_equal(else_block, o->else_block))
    return false;
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    const tcaseblock* a = case_blocks.item_at(i);
    const tcaseblock* b = o->case_blocks.item_at(i);
    // A missing record differs from a record without a statement, even though neither runs code.
    if ((a == nullptr) != (b == nullptr)) return false;
    if (a != nullptr && !nodes_equal(a->block_statement, b->block_statement)) return false;
  }
  return true;
}

// Makes deep copies of the blocks, the else part and the labels, so both nodes can be changed and
// deleted independently.
tnode* tcasenode::clone() const {
  auto* copy = static_cast<tcasenode*>(tunarynode::clone());
  copy->else_block = else_block != nullptr ? else_block->clone() : nullptr;
  copy->case_labels = copy_case_labels(case_labels);
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    const tcaseblock* block = case_blocks.item_at(i);
    // Unlike the other loops over the blocks, cloning does not tolerate a gap in the list: every
    // number up to the count must have been stored.
    if (block == nullptr) report_internal_error(ie_case_clone_block_missing);
    copy->store_block(
        i, block->block_statement != nullptr ? block->block_statement->clone() : nullptr);
  }
  // The copy has the same labels and selector, so the cached counts hold for it as well.
  copy->cached_label_count = cached_label_count;
  copy->cached_covered_count = cached_covered_count;
  copy->counts_valid = counts_valid;
  return copy;
}

void tcasenode::reserved_hook() {}

// Prints the selector, the blocks and the else part, each one level deeper. The labels are not
// printed.
void tcasenode::dump_tree(std::ostream& out) const {
  out << tree_indent << '(';
  dump_info(out);
  out << '\n';
  indent_more();
  dump_node(out, left);
  for (int32_t i = 0; i < case_blocks.count(); ++i) {
    const tcaseblock* block = case_blocks.item_at(i);
    // The printed id is the block's index in the list, the number that the labels store as
    // block_number.
    out << tree_indent << "(caseblock blockid: " << i << '\n';
    indent_more();
    dump_node(out, block != nullptr ? block->block_statement : nullptr);
    indent_less();
    out << tree_indent << ")\n";
  }
  if (else_block != nullptr) {
    // With no blocks the number is -1.
    out << tree_indent << "(else: " << case_blocks.count() - 1 << '\n';
    indent_more();
    dump_node(out, else_block);
    indent_less();
    out << tree_indent << ")\n";
  }
  indent_less();
  out << tree_indent << ")\n";
}

tnode* tcasenode::create_blank() const { return new tcasenode(ctor_node_blank{}); }

bool walk_case_blocks(tnode* case_node, tnode_walker& walker) {
  // The cast is unchecked, so the walker may call this for case nodes only.
  auto* node = static_cast<tcasenode*>(case_node);
  for (int32_t i = 0; i < node->case_blocks.count(); ++i) {
    tcaseblock* block = node->case_blocks.item_at(i);
    if (block != nullptr) walker.walk_slot(block->block_statement);
  }
  // The else slot is passed on even when it is null, whereas a missing block record has no slot to
  // pass and is skipped.
  walker.walk_slot(node->else_block);
  return true;
}
