/*
 * Implements the statement lists of the node tree: a block node owns a chain of statement nodes,
 * each holding one statement in left and the next node in right. The type check runs along the
 * chain, the first pass then lowers each statement and records where its result is expected, and
 * the simplification steps splice, unwrap or drop nodes. Chains are walked in loops, and a node is
 * detached from its owner before either is deleted, because destructors free whatever is still
 * linked. The shared flag error_already_shown stops work within one statement, and the block
 * clears it before the next. Nodes are created through the class-reference variables defined at
 * the end, so a replaced class takes effect here too.
 */
#include "nodes/nbas.h"

#include "nodes/nbas_temp.h"

#include <memory>
#include <ostream>
#include <typeinfo>

#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nbas_temp.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/symdef.h"
#include "symbols/symglobals.h"

namespace {

constexpr int32_t ie_append_after_linked_statement = 200204201;
constexpr int32_t ie_specialize_in_first_pass = 2015071704;

// The block flags that a block passes on when it is unwrapped or merged.
const tnodeflags block_entry_flags = {nf_usercode_entry, nf_block_with_exit};

// Statements after an unconditional jump are unreachable up to the first
// one holding one of these kinds.
const tnodetypeset jump_kinds = {breakn, continuen, exitn, goton, raisen};
const tnodetypeset reachable_again_kinds = {asmn, labeln, tempcreaten, tempdeleten};
const tnodetypeset exit_kind = {exitn};

// Gives null both for a null node and for a node of another kind, so a loop built on it stops at
// either. Code that must also handle a tail that is no statement node has to look at the node
// itself after the loop.
inline tstatementnode* as_statement(tnode* node) {
  return node != nullptr && node->nodetype == statementn ? static_cast<tstatementnode*>(node)
                                                         : nullptr;
}

// Whether a block with these flags must stay a block of its own: it holds
// the entry of user code, or it is exactly a block with an exit that
// contains one.
bool block_must_stay(tblocknode* block) {
  // The product of two sets is their intersection, so entry holds at most the two entry flags.
  const tnodeflags entry = block->flags * block_entry_flags;
  if (entry.contains(nf_usercode_entry)) return true;
  // User code entry is ruled out by now, so the comparison only separates "has an exit" from
  // "neither flag". The flag alone is not enough: when no exit node is left in the tree, the block
  // may be unwrapped.
  return entry == tnodeflags{nf_block_with_exit} &&
         tree_contains_node_kind(block, exit_kind);
}

}  // namespace

// ---------------------------------------------------------------------------
// tnothingnode

tnothingnode::tnothingnode(ctor_node_create) : tnode(ctor_node_create{}, nothingn) {}
tnothingnode::tnothingnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {}
tnothingnode::tnothingnode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

tnode* tnothingnode::check_types() {
  resultdef = void_def;
  return nullptr;
}

tnode* tnothingnode::first_pass() {
  expectloc = LOC_VOID;
  return nullptr;
}

tnode* tnothingnode::create_blank() const { return new tnothingnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// terrornode

terrornode::terrornode(ctor_node_create) : tnode(ctor_node_create{}, errorn) {}
terrornode::terrornode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {}
terrornode::terrornode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

// The error is recorded twice: the shared flag silences the messages that follow, but a block
// clears it before its next statement, while tnf_error stays with this node.
tnode* terrornode::check_types() {
  transient_flags.include(tnf_error);
  error_already_shown = true;
  resultdef = error_type;
  return nullptr;
}

tnode* terrornode::first_pass() {
  expectloc = LOC_VOID;
  error_already_shown = true;
  return nullptr;
}

void terrornode::mark_written() {}

tnode* terrornode::create_blank() const { return new terrornode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tspecializenode

tspecializenode::tspecializenode(ctor_node_create, tnode* left_node, bool want_address_,
                                 tsym* generic_sym_, bool parse_flag_)
    : tunarynode(ctor_node_create{}, specializen, left_node),
      generic_sym(generic_sym_),
      want_address(want_address_),
      parse_flag(parse_flag_) {}

// A delegating constructor can have no further member initialisers, so inherited_def is set in the
// body.
tspecializenode::tspecializenode(ctor_node_create_inherited, tnode* left_node,
                                 bool want_address_, tsym* generic_sym_, tdef* inherited_def_)
    : tspecializenode(ctor_node_create{}, left_node, want_address_, generic_sym_, false) {
  inherited_def = inherited_def_;
}

tspecializenode::tspecializenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {}
tspecializenode::tspecializenode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

tnode* tspecializenode::check_types() {
  resultdef = undefined_def;
  return nullptr;
}

// There is no return statement, so this relies on report_internal_error not coming back.
tnode* tspecializenode::first_pass() { report_internal_error(ie_specialize_in_first_pass); }

// Fields that this class adds to the unary node are copied by hand, so a new field needs a line
// here. The symbol and the definition are shared by both nodes, not duplicated.
tnode* tspecializenode::clone() const {
  auto* copy = static_cast<tspecializenode*>(tunarynode::clone());
  copy->generic_sym = generic_sym;
  copy->want_address = want_address;
  copy->inherited_def = inherited_def;
  copy->parse_flag = parse_flag;
  return copy;
}

tnode* tspecializenode::create_blank() const { return new tspecializenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tfinalizetempsnode

tfinalizetempsnode::tfinalizetempsnode(ctor_node_create)
    : tnode(ctor_node_create{}, finalizetempsn) {}
tfinalizetempsnode::tfinalizetempsnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {}
tfinalizetempsnode::tfinalizetempsnode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

tnode* tfinalizetempsnode::check_types() {
  resultdef = void_def;
  return nullptr;
}

tnode* tfinalizetempsnode::first_pass() {
  expectloc = LOC_VOID;
  return nullptr;
}

bool tfinalizetempsnode::fields_equal(const tnode*) const { return false; }

tnode* tfinalizetempsnode::create_blank() const {
  return new tfinalizetempsnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// tstatementnode

tstatementnode::tstatementnode(ctor_node_create, tnode* statement, tnode* next)
    : tbinarynode(ctor_node_create{}, statementn, statement, next) {}
tstatementnode::tstatementnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}
tstatementnode::tstatementnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

// Each node is cut from its successor before it is deleted, so its own destructor finds an empty
// right and returns at once. For A, B, C, deleting A detaches B, deletes B alone, then C alone. A
// tail that is no statement node is deleted last.
tstatementnode::~tstatementnode() {
  tnode* next = right;
  right = nullptr;
  while (tstatementnode* statement = as_statement(next)) {
    next = statement->right;
    statement->right = nullptr;
    delete statement;
  }
  delete next;
}

void tstatementnode::build_deref_info() {
  tnode* node = this;
  // The qualified call picks the unary node's form, which knows nothing of right. The binary
  // node's form would descend into the rest of the list and nest one call per statement.
  while (tstatementnode* statement = as_statement(node)) {
    statement->tunarynode::build_deref_info();
    node = statement->right;
  }
  if (node != nullptr) node->build_deref_info();
}

void tstatementnode::resolve_deref_info() {
  tnode* node = this;
  while (tstatementnode* statement = as_statement(node)) {
    statement->tunarynode::resolve_deref_info();
    node = statement->right;
  }
  if (node != nullptr) node->resolve_deref_info();
}

bool tstatementnode::fields_equal(const tnode* other) const {
  const tstatementnode* mine = this;
  const tnode* theirs = other;
  // At the start of each round theirs is known to be of the same class as mine: the caller has
  // tested the first pair, and the tests at the end of the loop cover each later one. The cast of
  // theirs below depends on this.
  for (;;) {
    if (!mine->tunarynode::fields_equal(theirs)) return false;
    const tnode* mine_next = mine->right;
    const tnode* their_next = static_cast<const tbinarynode*>(theirs)->right;
    if (mine_next == nullptr) return true;
    // The tests of nodes_equal before it compares the fields.
    if (mine_next == their_next) return true;
    // The loop handles only plain successors of this very class. Anything else goes to the general
    // comparison, which calls the virtual fields_equal of the node it finds.
    if (their_next == nullptr || mine_next->nodetype != statementn ||
        typeid(*mine_next) != typeid(*this))
      return nodes_equal(mine_next, their_next);
    if (typeid(*their_next) != typeid(*mine_next) || their_next->nodetype != statementn ||
        mine_next->transient_flags.contains(tnf_error) !=
            their_next->transient_flags.contains(tnf_error))
      return false;
    mine = static_cast<const tstatementnode*>(mine_next);
    theirs = their_next;
  }
}

tnode* tstatementnode::clone() const {
  // The head owns the partial copy, and each new node is linked to it as soon as it exists, so an
  // exception halfway frees everything copied so far.
  std::unique_ptr<tnode> copy(tunarynode::clone());
  auto* last_copy = static_cast<tstatementnode*>(copy.get());
  const tnode* next = right;
  // The exact class is tested as well as the kind, so that a successor of another class is copied
  // by its own clone after the loop.
  while (next != nullptr && next->nodetype == statementn && typeid(*next) == typeid(*this)) {
    const auto* statement = static_cast<const tstatementnode*>(next);
    last_copy->right = statement->tunarynode::clone();
    last_copy = static_cast<tstatementnode*>(last_copy->right);
    next = statement->right;
  }
  if (next != nullptr) last_copy->right = next->clone();
  return copy.release();
}

tnode* tstatementnode::check_types() {
  resultdef = void_def;
  // A statement node without a statement (possible in compiler-made lists)
  // has nothing to check.
  if (left != nullptr) run_type_check(left);
  // The rest of the list in a loop rather than by a check per node nested
  // in the previous one: each untyped statement node gets its type and its
  // statement is checked, until a statement has an error.
  tstatementnode* last_checked = this;
  // The flag is not cleared here, so an error in one statement ends the walk; the statements
  // behind it stay unchecked by this call.
  while (!error_already_shown && last_checked->right != nullptr) {
    tstatementnode* next = as_statement(last_checked->right);
    // A tail that is no statement node, or a node that already has a type, is left to
    // run_type_check, which then also answers for whatever follows it.
    if (next == nullptr || next->resultdef != nullptr) {
      run_type_check(last_checked->right);
      break;
    }
    // The type is set before the statement is checked, in the same order as for this node above. A
    // set resultdef is also what marks a node as visited for the test above.
    next->resultdef = void_def;
    if (next->left != nullptr) run_type_check(next->left);
    last_checked = next;
  }
  // An error marks the statement nodes up to the one that had it, as a
  // nested check would have.
  if (error_already_shown && last_checked != this)
    for (tstatementnode* node = as_statement(right); node != nullptr;
         node = as_statement(node->right)) {
      // With nodes S1 (this one), S2, S3 and S4 and an error in S3, last_checked is S3: S2 and S3
      // are marked and S4 is not. This loop does not mark S1 itself.
      node->transient_flags.include(tnf_error);
      if (node == last_checked) break;
    }
  return nullptr;
}

tnode* tstatementnode::first_pass() {
  // The rest of the list (right) is the driver's: run_first_pass walks the
  // list in a loop.
  if (left != nullptr) {
    // The pass can put another node in left, so expectloc is read from left only afterwards.
    run_first_pass(left);
    if (error_already_shown) return nullptr;
    expectloc = left->expectloc;
  }
  return nullptr;
}

// Returns the node that takes this one's place, or null when this one stays. A returned node must
// first be detached from this one, or this node's destructor would free it as well.
tnode* tstatementnode::try_simplify(bool) {
  // Empty statements after this one go.
  while (tstatementnode* next = as_statement(right)) {
    // Only an explicit empty statement is dropped; a node without any statement ends the run.
    if (next->left == nullptr || next->left->nodetype != nothingn) break;
    right = next->right;
    // Without this cut, deleting the node would free the rest of the list that has just been
    // linked to this one.
    next->right = nullptr;
    delete next;
  }
  // An empty statement gives way only if it has a successor. The last one in a list stays, so the
  // list does not become empty here.
  if (left != nullptr && left->nodetype == nothingn && right != nullptr) {
    tnode* next = right;
    right = nullptr;
    return next;
  }
  if (left != nullptr && left->nodetype == blockn) {
    auto* block = static_cast<tblocknode*>(left);
    if (block_must_stay(block)) return nullptr;
    tstatementnode* only = as_statement(block->left);
    // For a list { S1 }; S2 the inner node S1 receives S2 as its successor and replaces this node,
    // giving S1; S2. A block with two or more statements is left as it is.
    if (only != nullptr && only->right == nullptr) {
      only->right = right;
      right = nullptr;
      // The block is still owned by this node and goes with it, so it has to let go of the
      // statement first.
      block->left = nullptr;
      return only;
    }
  }
  return nullptr;
}

void tstatementnode::dump_tree(std::ostream& out) const { dump_list(out); }

tnode* tstatementnode::create_blank() const { return new tstatementnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tblocknode

tblocknode::tblocknode(ctor_node_create, tnode* first_statement)
    : tunarynode(ctor_node_create{}, blockn, first_statement) {}

tblocknode::tblocknode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  // The order must match write_to_unit_file: the unary node's part first, then this byte.
  blocknodeflags = read_set_byte<TBlockNodeFlags>(file);
}

tblocknode::tblocknode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

tblocknode::~tblocknode() {
  tnode* statement = left;
  // Cleared first so that the base class destructor does not free the list a second time.
  left = nullptr;
  while (statement != nullptr) {
    tnode* next = nullptr;
    if (tstatementnode* linked = as_statement(statement)) {
      next = linked->right;
      linked->right = nullptr;
    }
    delete statement;
    statement = next;
  }
}

void tblocknode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  write_set_byte(file, blocknodeflags);
}

tnode* tblocknode::check_types() {
  resultdef = void_def;
  for (tstatementnode* statement = as_statement(left); statement != nullptr;
       statement = as_statement(statement->right)) {
    // Such a node also leaves resultdef alone, so the block keeps the type of the last statement
    // that has one.
    if (statement->left == nullptr) continue;
    // An error in the previous statement must not silence the messages about this one. After the
    // loop the flag tells only about the last statement checked.
    error_already_shown = false;
    run_type_check(statement->left);
    // Overwritten in each round, so the last value stands. The statement nodes themselves get no
    // type here, only the statements they hold.
    resultdef = statement->left->resultdef;
  }
  return nullptr;
}

tnode* tblocknode::first_pass() {
  expectloc = LOC_VOID;
  // The slot of the statement being lowered: left for the first, the right
  // of the preceding statement for the others.
  tnode** slot = &left;
  // Going through the slot lets a lowered node replace the old one in the same way at the head of
  // the list and further along it.
  while (*slot != nullptr) {
    tnode* statement_node = *slot;
    if (tstatementnode* statement = as_statement(statement_node);
        statement != nullptr && statement->left != nullptr) {
      // The driver's walk along the list ends at a statement with an error. Clearing the flag and
      // passing each node again from here lets the statements behind it be lowered too.
      error_already_shown = false;
      // The pass may replace the node, so it works on a plain node pointer, and the result is
      // stored back in the slot. The old statement pointer must not be used after the call.
      tnode* lowered = statement;
      run_first_pass(lowered);
      *slot = lowered;
      if (tstatementnode* kept = as_statement(lowered); kept != nullptr && kept->left != nullptr)
        kept->expectloc = kept->left->expectloc;
      statement_node = lowered;
    }
    // Taken from whatever node now stands in the slot and overwritten in each round, so the block
    // ends with the location of its last node.
    expectloc = statement_node->expectloc;
    tstatementnode* current = as_statement(statement_node);
    if (current == nullptr) break;
    slot = &current->right;
  }
  return nullptr;
}

// Returns the inner block when this one is only a wrapper around it; otherwise changes the list in
// place and returns null.
tnode* tblocknode::try_simplify(bool for_inline) {
  tstatementnode* first = as_statement(left);
  if (first == nullptr) return nullptr;
  if (first->right == nullptr) {
    if (first->left != nullptr && first->left->nodetype == blockn) {
      tnode* inner = first->left;
      first->left = nullptr;
      // The inner block takes over the entry flags in addition to its own, so an outer block with
      // nf_usercode_entry does not lose that mark by being unwrapped.
      inner->flags += flags * block_entry_flags;
      return inner;
    }
    if (first->left != nullptr && first->left->nodetype == nothingn) {
      // The list is unlinked before its only node is deleted, which leaves a valid empty block.
      left = nullptr;
      delete first;
    }
    return nullptr;
  }
  // Everything below changes lists of two or more statements and is limited to inlining or
  // optimisation level 2.
  if (!for_inline && !active_settings.optimizer_switch_set.contains(cs_opt_level2))
    return nullptr;
  tstatementnode* current = first;
  while (current != nullptr) {
    // Only a jump held directly by the statement node counts. One nested in a conditional
    // statement does not make the following statements unreachable.
    if (current->left != nullptr && jump_kinds.contains(current->left->nodetype)) {
      // Drop what follows up to the first statement that can be reached
      // again (a label, an assembler block, or a temp's creation or end).
      tnode* next = current->right;
      while (tstatementnode* dead = as_statement(next)) {
        // The whole tree of the statement is searched, so a label deep inside a loop also ends the
        // dropping. In goto L; a; b; L: c the statements a and b go, and the label with all that
        // follows stays.
        if (tree_contains_node_kind(dead->left, reachable_again_kinds)) break;
        next = dead->right;
        dead->right = nullptr;
        delete dead;
      }
      // Until this line current->right still points to the first node behind the jump, which may
      // have been freed, so the link must be renewed before anything else walks the list.
      current->right = next;
      if (next == nullptr) break;
      current = as_statement(next);
      if (current == nullptr) break;
      continue;
    }
    tstatementnode* following = as_statement(current->right);
    if (following == nullptr) break;
    // A block is merged from the node before it, because the right of that node is what has to be
    // relinked.
    if (following->left != nullptr && following->left->nodetype == blockn) {
      auto* block = static_cast<tblocknode*>(following->left);
      // Merging passes on only the user code entry flag below, not nf_block_with_exit, so a block
      // that really contains an exit has to stay.
      if (block->blocknodeflags.contains(bnf_strippable) &&
          !(block->flags.contains(nf_block_with_exit) &&
            tree_contains_node_kind(block, exit_kind))) {
        tnode* after = following->right;
        tnode* spliced = block->left;
        block->left = nullptr;
        // With A; { B; C }; D the last inner statement C is linked to D and A to B, giving A; B;
        // C; D. An empty block just disappears, giving A; D.
        if (tstatementnode* last = last_statement_of_block_list(spliced)) {
          last->right = after;
          current->right = spliced;
        } else {
          current->right = after;
        }
        flags += block->flags * tnodeflags{nf_usercode_entry};
        // Both the inner list and the successor have been taken over, so the deletion frees only
        // the statement node and the emptied block.
        following->right = nullptr;
        delete following;
        // current does not advance, because its new successor may itself hold a strippable block.
        // Nested ones are flattened this way, one level per round.
        continue;
      }
    }
    current = following;
  }
  return nullptr;
}

tnode* tblocknode::clone() const {
  auto* copy = static_cast<tblocknode*>(tunarynode::clone());
  // Without this the copy of a compiler-made block would no longer count as strippable and would
  // stay unmerged.
  copy->blocknodeflags = blocknodeflags;
  return copy;
}

tnode* tblocknode::create_blank() const { return new tblocknode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tasmnode

tasmnode::tasmnode(ctor_node_create, TAsmList* list)
    : tnode(ctor_node_create{}, asmn), asm_list(list) {}

tasmnode::tasmnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {
  asmnodeflags = read_set_byte<TAsmNodeFlags>(file);
  // The writer stores neither items nor an end mark for a position marker, so reading on would
  // consume the data of the next record.
  if (is_position_marker()) return;
  // Held here until complete: a damaged record ends the load by an
  // exception, and the destructor does not run then.
  auto list = std::make_unique<TAsmList>();
  // A null item is the end mark that write_to_unit_file puts after the last one.
  while (TLinkedListItem* item = load_item_from_unit_file(file)) {
    list->append_item(item);
    count_section_item(*list, item);
  }
  asm_list = list.release();
}

tasmnode::tasmnode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

// Only the list is owned; position_item is left alone.
tasmnode::~tasmnode() { delete asm_list; }

void tasmnode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  write_set_byte(file, asmnodeflags);
  if (is_position_marker()) return;
  if (asm_list != nullptr)
    for (TLinkedListItem* item = asm_list->first; item != nullptr; item = item->next)
      write_item_to_unit_file(file, item);
  // The end mark is written even when there is no list, so such a node comes back with an empty
  // list instead of a null one.
  write_item_to_unit_file(file, nullptr);
}

void tasmnode::build_deref_info() {
  tnode::build_deref_info();
  if (asm_list != nullptr)
    for (TLinkedListItem* item = asm_list->first; item != nullptr; item = item->next)
      build_item_deref_info(item);
}

void tasmnode::resolve_deref_info() {
  tnode::resolve_deref_info();
  if (asm_list != nullptr)
    for (TLinkedListItem* item = asm_list->first; item != nullptr; item = item->next)
      resolve_item_deref_info(item);
}

tnode* tasmnode::check_types() {
  resultdef = void_def;
  // Outside a routine there is no procinfo to mark. A position marker contains no assembler code
  // and leaves the routine's flags unchanged.
  if (!is_position_marker() && current_procinfo != nullptr)
    current_procinfo->flags.include(pi_has_assembler_block);
  return nullptr;
}

tnode* tasmnode::first_pass() {
  expectloc = LOC_VOID;
  return nullptr;
}

// Even a node and its own clone compare unequal, so two assembler blocks are not taken for the
// same code.
bool tasmnode::fields_equal(const tnode*) const { return false; }

tnode* tasmnode::clone() const {
  auto* copy = static_cast<tasmnode*>(tnode::clone());
  copy->asmnodeflags = asmnodeflags;
  copy->position_item = position_item;
  // The items are copied into a new list because each node deletes its own; a shared list would be
  // freed twice. position_item, in contrast, is copied as a plain pointer.
  if (asm_list != nullptr) {
    copy->asm_list = new TAsmList();
    copy->asm_list->append_list_copy(*asm_list);
  }
  return copy;
}

tnode* tasmnode::create_blank() const { return new tasmnode(ctor_node_blank{}); }

tasmnode* create_asm_position_marker() {
  tasmnode* marker = tasmnode_impl->create(ctor_node_create{}, nullptr);
  // The flag has to be in place before the node is checked or written, since both treat a node
  // without it as a real assembler block.
  marker->asmnodeflags = TAsmNodeFlags{asmnf_get_asm_position};
  return marker;
}

// ---------------------------------------------------------------------------
// Statement lists

tblocknode* create_internal_block(tstatementnode*& last_statement) {
  // Starting with an empty statement gives append_statement a tail from the outset, so it needs no
  // case for an empty list. After X is appended the list is nothing; X, and simplifying the first
  // node reduces it to X.
  last_statement =
      tstatementnode_impl->create(ctor_node_create{}, tnothingnode_impl->create(ctor_node_create{}),
                                  nullptr);
  tblocknode* block = tblocknode_impl->create(ctor_node_create{}, last_statement);
  // Allows tblocknode::try_simplify to merge these statements into the enclosing list.
  block->blocknodeflags.include(bnf_strippable);
  return block;
}

tstatementnode* last_statement_of_block(const tblocknode* block) {
  return last_statement_of_block_list(block->left);
}

// Walks the whole list, so code that appends repeatedly does better to keep the tail, as
// append_statement does through its reference parameter. Something other than a statement node
// behind the last one is ignored.
tstatementnode* last_statement_of_block_list(tnode* first) {
  tstatementnode* statement = as_statement(first);
  if (statement == nullptr) return nullptr;
  while (tstatementnode* next = as_statement(statement->right)) statement = next;
  return statement;
}

void append_statement(tstatementnode*& last_statement, tnode* node) {
  // Overwriting an existing link would cut off the rest of the list, so the caller must pass the
  // true tail, and it must not be null.
  if (last_statement->right != nullptr) report_internal_error(ie_append_after_linked_statement);
  tstatementnode* added = tstatementnode_impl->create(ctor_node_create{}, node, nullptr);
  // The list now owns the new node, and through it the statement passed in.
  last_statement->right = added;
  last_statement = added;
}

// ---------------------------------------------------------------------------
// Class references

namespace {
const TClassOf<tnothingnode, tnothingnodeclass> tnothingnode_class;
const TClassOf<terrornode, terrornodeclass> terrornode_class;
const TClassOf<tspecializenode, tspecializenodeclass> tspecializenode_class;
const TClassOf<tfinalizetempsnode, tfinalizetempsnodeclass> tfinalizetempsnode_class;
const TClassOf<tstatementnode, tstatementnodeclass> tstatementnode_class;
const TClassOf<tblocknode, tblocknodeclass> tblocknode_class;
const TClassOf<tasmnode, tasmnodeclass> tasmnode_class;
}  // namespace

// The pointers themselves are not const, so another class can be installed by assignment. Their
// initial values are addresses of static objects, so they are set before any dynamic
// initialisation runs.
const tnothingnodeclass* tnothingnode_impl = &tnothingnode_class;
const terrornodeclass* terrornode_impl = &terrornode_class;
const tspecializenodeclass* tspecializenode_impl = &tspecializenode_class;
const tfinalizetempsnodeclass* tfinalizetempsnode_impl = &tfinalizetempsnode_class;
const tstatementnodeclass* tstatementnode_impl = &tstatementnode_class;
const tblocknodeclass* tblocknode_impl = &tblocknode_class;
const tasmnodeclass* tasmnode_impl = &tasmnode_class;


// The table receives the values the class-reference variables have at this moment. A subclass
// installed later would be used by create calls but not by the table, so replacements must be made
// before this call.
void register_nbas_node_classes() {
  node_class_table[nothingn] = tnothingnode_impl;
  node_class_table[errorn] = terrornode_impl;
  node_class_table[statementn] = tstatementnode_impl;
  node_class_table[blockn] = tblocknode_impl;
  node_class_table[asmn] = tasmnode_impl;
  node_class_table[tempcreaten] = ttempcreatenode_impl;
  node_class_table[temprefn] = ttemprefnode_impl;
  node_class_table[tempdeleten] = ttempdeletenode_impl;
}
