// Statement, block and simple nodes: building statement lists, the passes
// of blocks and statements with their error flag, the simplifications of
// blocks and statements, the simple nodes' passes and equality, and the
// stream form of blocks and assembler position markers.

#include "nodes/nbas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "parser/psystem.h"
#include "wasm/cpubase.h"
#include "codegen/procinfo.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symglobals.h"
#include "test_node_classes.h"
#include "tests/support/files.h"

namespace {

// The values of the probes in the order of their type checks. SetUp empties it, and a test that
// runs a second check clears it in between.
inline std::vector<int32_t> checked;

// A statement that records its type check, and reports an error (sets
// error_already_shown) when its value is negative.
class tprobe : public ttestleaf {
public:
  explicit tprobe(int32_t v) : ttestleaf(ctor_node_create{}, ordconstn, v) {}
  tnode* check_types() override {
    checked.push_back(value);
    if (value < 0) error_already_shown = true;
    resultdef = probe_type;
    return nullptr;
  }
  // The location depends on the sign, so a test can tell from expectloc whether this pass ran and
  // which probe gave a block its location.
  tnode* first_pass() override {
    expectloc = value < 0 ? LOC_REFERENCE : LOC_REGISTER;
    return nullptr;
  }
  // Static, so that probes can be built from a value alone. SetUp points it at the fixture's
  // definition, and it must be set before a probe is type-checked.
  static inline tdef* probe_type = nullptr;
};

class NbasTest : public NodeTestBase {
protected:
  void SetUp() override {
    NodeTestBase::SetUp();
    init_symdef_ord();
    // The bounds are zero for the integer type too: the tests compare these definitions by address
    // and do not use their ranges.
    auto make = [](tordtype kind) {
      return corddef->create(ctor_def_create{}, kind, constexpr_from_int64(0),
                             constexpr_from_int64(0), false);
    };
    // void_def, error_type and undefined_def get separate objects of the same kind, so that an
    // address comparison can tell which of them a node was given.
    void_type_def.reset(make(uvoid));
    error_def.reset(make(uvoid));
    undefined.reset(make(uvoid));
    probe_def.reset(make(s32bit));
    void_def = void_type_def.get();
    error_type = error_def.get();
    undefined_def = undefined.get();
    tprobe::probe_type = probe_def.get();
    // Starts without level 2 optimisation, since it changes what a block's simplification removes.
    // Tests that need it switch it on themselves.
    active_settings.optimizer_switch_set.exclude(cs_opt_level2);
    checked.clear();
    error_already_shown = false;
  }
  void TearDown() override {
    // The definition goes away with the fixture, so the static pointer is cleared and does not
    // outlive it.
    tprobe::probe_type = nullptr;
    NodeTestBase::TearDown();
  }

  // The content goes to left and the following statement to right; a null next ends the list.
  static tstatementnode* statement(tnode* content, tnode* next = nullptr) {
    return tstatementnode_impl->create(ctor_node_create{}, content, next);
  }
  static tblocknode* block(tnode* first) { return tblocknode_impl->create(ctor_node_create{}, first); }
  // A block holding the nodes as its statements.
  static tblocknode* block_of(std::initializer_list<tnode*> contents) {
    tstatementnode* last = nullptr;
    tblocknode* result = create_internal_block(last);
    for (tnode* content : contents) append_statement(last, content);
    // Drop the leading empty statement of the internal block.
    tstatementnode* first = static_cast<tstatementnode*>(result->left);
    // The second statement becomes the head, or nullptr if no contents were given. first->right
    // has to be cleared before the delete, or the rest of the list would be freed with the empty
    // statement.
    result->left = first->right;
    first->right = nullptr;
    delete first;
    // Internal blocks are born strippable. Clearing the flags gives tests a plain block, and those
    // about splicing set the flag again.
    result->blocknodeflags.clear();
    return result;
  }
  // The kinds (and test-leaf values) of the block's statements.
  static std::vector<std::string> contents_of(const tblocknode* b) {
    std::vector<std::string> result;
    for (tnode* s = b->left; s != nullptr; s = static_cast<tstatementnode*>(s)->right) {
      tnode* content = static_cast<tstatementnode*>(s)->left;
      // A leaf holding 1 gives ordconstn1, a node that is not a test leaf just its kind, such as
      // notn, and missing content gives nil. The dynamic_cast yields null for a null content, so
      // nothing is appended to nil.
      std::string text = content == nullptr ? "nil" : node_type_names[content->nodetype];
      if (auto* l = dynamic_cast<ttestleaf*>(content)) text += std::to_string(l->value);
      result.push_back(text);
    }
    return result;
  }

  std::unique_ptr<tdef> void_type_def, error_def, undefined, probe_def;

private:
  // The savers are declared after the definitions and so are destroyed before them, while the
  // definitions the globals were set to still exist.
  tsavedglobal<tdef*> saved_void{void_def};
  tsavedglobal<tdef*> saved_error{error_type};
  tsavedglobal<tdef*> saved_undefined{undefined_def};
  tsavedglobal<toptimizerswitches> saved_optimizer{active_settings.optimizer_switch_set};
};

// ---------------------------------------------------------------------------
// Statement lists

TEST_F(NbasTest, InternalBlockAppendAndTheEmptyStatementGivingWay) {
  tstatementnode* last = nullptr;
  tblocknode* b = create_internal_block(last);
  EXPECT_TRUE(b->blocknodeflags.contains(bnf_strippable));
  // A new internal block holds a single empty statement, which is both its head and the last
  // statement.
  EXPECT_EQ(b->left, last);
  EXPECT_EQ(last->left->nodetype, nothingn);

  append_statement(last, leaf(1));
  append_statement(last, leaf(2));
  EXPECT_EQ(contents_of(b), (std::vector<std::string>{"nothingn", "ordconstn1", "ordconstn2"}));
  EXPECT_EQ(last_statement_of_block(b), last);

  auto* first = static_cast<tstatementnode*>(b->left);
  tstatementnode* after_first = static_cast<tstatementnode*>(first->right);
  // An empty statement with a successor gives way to it. The successor is handed back and already
  // unlinked from first, so the caller has to hang it in the old place and delete first, which
  // then frees nothing else.
  tnode* replacement = first->try_simplify(false);
  EXPECT_EQ(replacement, after_first);
  EXPECT_EQ(first->right, nullptr);
  b->left = replacement;
  delete first;
  EXPECT_EQ(contents_of(b), (std::vector<std::string>{"ordconstn1", "ordconstn2"}));

  tstatementnode* middle = static_cast<tstatementnode*>(b->left);
  tnode* refused = leaf(3);
  // Appending works at the end of a list only. middle already has a successor, so the call stops
  // before it takes the node, and the test still owns refused.
  expect_internal_error(200204201, [&] { append_statement(middle, refused); });
  delete refused;
  delete b;
  tblocknode* empty = block(nullptr);
  EXPECT_EQ(last_statement_of_block(empty), nullptr);
  delete empty;
}

TEST_F(NbasTest, StatementDropsFollowingEmptyStatementsAndUnwrapsOneStatementBlocks) {
  tstatementnode* chain = statement(leaf(1),
                                    statement(tnothingnode_impl->create(ctor_node_create{}),
                                              statement(tnothingnode_impl->create(ctor_node_create{}),
                                                        statement(leaf(2)))));
  // A null result means that the statement itself stays. The two empty statements after it were
  // removed in place, so 1, empty, empty, 2 becomes 1, 2.
  EXPECT_EQ(chain->try_simplify(false), nullptr);
  tblocknode* holder = block(chain);
  EXPECT_EQ(contents_of(holder), (std::vector<std::string>{"ordconstn1", "ordconstn2"}));
  delete holder;

  struct tcase {
    const char* name;
    tnodeflags flags;
    bool with_exit;
    bool unwrapped;
  };
  // A user code entry keeps its block. nf_block_with_exit does so only if an exit is really
  // inside: without one the flag does not stop the unwrapping.
  const tcase cases[] = {
      {"plain", {}, false, true},
      {"user code entry", {nf_usercode_entry}, false, false},
      {"exit flag, exit inside", {nf_block_with_exit}, true, false},
      {"exit flag, no exit", {nf_block_with_exit}, false, true},
      {"both flags, exit inside", {nf_block_with_exit, nf_usercode_entry}, true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The exit sits below a notn node, so it is found only by searching the tree and not by
    // looking at the statement's direct content.
    tnode* inner_content = c.with_exit ? unary(leaf(0, exitn), notn) : leaf(5);
    tblocknode* inner = block(statement(inner_content));
    inner->flags = c.flags;
    tstatementnode* next = statement(leaf(9));
    tstatementnode* outer = statement(inner, next);
    tnode* replacement = outer->try_simplify(false);
    // On unwrapping, the inner content and the following statement move to the replacement and
    // outer lets go of both. That is why replacement and outer are deleted separately here, while
    // in the other case outer still owns the whole tree.
    if (c.unwrapped) {
      ASSERT_NE(replacement, nullptr);
      EXPECT_EQ(static_cast<tstatementnode*>(replacement)->left, inner_content);
      EXPECT_EQ(static_cast<tstatementnode*>(replacement)->right, next);
      EXPECT_EQ(outer->right, nullptr);
      delete replacement;
    } else {
      EXPECT_EQ(replacement, nullptr);
    }
    delete outer;
  }
}

TEST_F(NbasTest, BlockOfOneBlockOrOneEmptyStatement) {
  tblocknode* inner = block(statement(leaf(1)));
  inner->flags.include(nf_internal);
  tblocknode* outer = block(statement(inner));
  outer->flags = {nf_usercode_entry, nf_block_with_exit, nf_write};
  tnode* replacement = outer->try_simplify(false);
  EXPECT_EQ(replacement, inner);
  // The inner block keeps its own nf_internal and takes over the user code entry and exit flags
  // from the outer one. nf_write is not handed on.
  EXPECT_EQ(inner->flags, (tnodeflags{nf_internal, nf_usercode_entry, nf_block_with_exit}));
  // Since the inner block was returned as the replacement, outer no longer owns it and both are
  // deleted.
  delete outer;
  delete replacement;

  tblocknode* empty = block(statement(tnothingnode_impl->create(ctor_node_create{})));
  // The block stays and loses its one empty statement. The second call shows that a block without
  // statements is accepted and left as it is.
  EXPECT_EQ(empty->try_simplify(false), nullptr);
  EXPECT_EQ(empty->left, nullptr);
  EXPECT_EQ(empty->try_simplify(false), nullptr);
  delete empty;
}

TEST_F(NbasTest, UnreachableStatementsAfterAJumpGoOnlyWhenOptimisingOrInlining) {
  struct tcase {
    const char* name;
    bool level2;
    bool for_inline;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> all = {"ordconstn1", "exitn0", "ordconstn2", "notn",
                                        "labeln3",    "ordconstn4", "goton5"};
  // An empty expected list stands for an unchanged block. In the other two rows ordconstn2 and
  // notn after the exit are dropped, and removal stops at labeln3, which a jump can still reach.
  const tcase cases[] = {
      {"neither", false, false, {}},
      {"level 2", true, false, {"ordconstn1", "exitn0", "labeln3", "ordconstn4", "goton5"}},
      {"inline", false, true, {"ordconstn1", "exitn0", "labeln3", "ordconstn4", "goton5"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.level2)
      active_settings.optimizer_switch_set.include(cs_opt_level2);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_level2);
    // The label is inside a statement of its own; a goto at the end has
    // nothing after it.
    tblocknode* b = block_of({leaf(1), leaf(0, exitn), leaf(2), unary(leaf(7, ordconstn)),
                              leaf(3, labeln), leaf(4), leaf(5, goton)});
    EXPECT_EQ(b->try_simplify(c.for_inline), nullptr);
    EXPECT_EQ(contents_of(b), c.expected.empty() ? all : c.expected);
    delete b;
  }
}

TEST_F(NbasTest, StrippableBlocksAreSplicedUnlessTheyHoldAnExitTheyAreMarkedFor) {
  active_settings.optimizer_switch_set.include(cs_opt_level2);
  struct tcase {
    const char* name;
    bool with_exit;
    tnodeflags inner_flags;
    std::vector<std::string> expected;
  };
  // The content of a spliced block takes its place in the outer list. An exit inside prevents this
  // only when the block is also marked with nf_block_with_exit; then the outer list still shows
  // blockn.
  const tcase cases[] = {
      {"plain", false, {nf_usercode_entry}, {"ordconstn1", "ordconstn2", "ordconstn3", "ordconstn4"}},
      {"exit, not marked", true, {}, {"ordconstn1", "notn", "ordconstn3", "ordconstn4"}},
      {"exit, marked", true, {nf_block_with_exit}, {"ordconstn1", "blockn", "ordconstn4"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* second = c.with_exit ? static_cast<tnode*>(unary(leaf(0, exitn))) : leaf(2);
    tblocknode* inner = block_of({second, leaf(3)});
    // block_of cleared the flags, so the block is made strippable again here.
    inner->blocknodeflags.include(bnf_strippable);
    inner->flags = c.inner_flags;
    tblocknode* outer = block_of({leaf(1), inner, leaf(4)});
    EXPECT_EQ(outer->try_simplify(false), nullptr);
    EXPECT_EQ(contents_of(outer), c.expected);
    // The user code entry must not be lost with the spliced block, so the outer block takes it
    // over.
    EXPECT_EQ(outer->flags.contains(nf_usercode_entry),
              c.inner_flags.contains(nf_usercode_entry));
    delete outer;
  }
  // A strippable block that is not strippable stays.
  tblocknode* kept = block_of({leaf(2)});
  tblocknode* outer = block_of({leaf(1), kept});
  // Even simplifying for inlining leaves a block alone that lacks bnf_strippable.
  outer->try_simplify(true);
  EXPECT_EQ(contents_of(outer), (std::vector<std::string>{"ordconstn1", "blockn"}));
  delete outer;
}

// ---------------------------------------------------------------------------
// Passes

TEST_F(NbasTest, AnErrorInABlockStatementDoesNotStopTheNextButStopsAChain) {
  // A block checks its statements one by one and goes on after an error, so the third probe is
  // reached. Its result type is that of the last statement, here the probe's type.
  tnode* b = block_of({new tprobe(1), new tprobe(-2), new tprobe(3)});
  run_type_check(b);
  EXPECT_EQ(checked, (std::vector<int32_t>{1, -2, 3}));
  EXPECT_EQ(b->resultdef, probe_def.get());

  checked.clear();
  // Without a block around it, the first statement checks its successors itself and stops at the
  // error, so probe 3 is missing from the record. A statement's own type is void.
  tnode* chain = statement(new tprobe(1), statement(new tprobe(-2), statement(new tprobe(3))));
  run_type_check(chain);
  EXPECT_EQ(checked, (std::vector<int32_t>{1, -2}));
  EXPECT_EQ(chain->resultdef, void_def);
  delete chain;
  delete b;
}

TEST_F(NbasTest, BlockFirstPassLowersEveryStatementAndEndsWithTheLastLocation) {
  tnode* b = block_of({new tprobe(-1), new tprobe(2)});
  run_type_check(b);
  // Probe -1 raised the flag during the type check, so it is lowered again to start the first pass
  // without an error.
  error_already_shown = false;
  run_first_pass(b);
  auto* first = static_cast<tstatementnode*>(static_cast<tblocknode*>(b)->left);
  // The erroneous statement is not lowered, but the flag is cleared for
  // the next one.
  EXPECT_TRUE(first->transient_flags.contains(tnf_error));
  // The probe's first pass would have set LOC_REFERENCE for a negative value; LOC_INVALID shows
  // that it was not called.
  EXPECT_EQ(first->left->expectloc, LOC_INVALID);
  EXPECT_EQ(static_cast<tstatementnode*>(first->right)->expectloc, LOC_REGISTER);
  EXPECT_EQ(b->expectloc, LOC_REGISTER);
  EXPECT_TRUE(first->right->transient_flags.contains(tnf_pass1_done));
  delete b;
}

TEST_F(NbasTest, SimpleNodesPasses) {
  tnode* nothing = tnothingnode_impl->create(ctor_node_create{});
  run_first_pass(nothing);
  EXPECT_EQ(nothing->resultdef, void_def);
  EXPECT_EQ(nothing->expectloc, LOC_VOID);

  tnode* error = terrornode_impl->create(ctor_node_create{});
  error_already_shown = false;
  // The error node raises the error flag in its type check, which the call reports by returning
  // true.
  EXPECT_TRUE(run_type_check_checked(error));
  EXPECT_EQ(error->resultdef, error_type);
  EXPECT_TRUE(error->transient_flags.contains(tnf_error));
  // Lowered again so that the next check sees the flag raised by first_pass and not the one left
  // from the type check.
  error_already_shown = false;
  error->first_pass();
  EXPECT_TRUE(error_already_shown);

  tnode* marker = create_asm_position_marker();
  EXPECT_TRUE(static_cast<tasmnode*>(marker)->is_position_marker());
  // A position marker is an assembler node whose list is null, which differs from one with an
  // empty list.
  EXPECT_EQ(static_cast<tasmnode*>(marker)->asm_list, nullptr);
  run_first_pass(marker);
  EXPECT_EQ(marker->expectloc, LOC_VOID);

  tnode* specialize = tspecializenode_impl->create(ctor_node_create_inherited{}, leaf(1), true,
                                                   nullptr, probe_def.get());
  EXPECT_FALSE(static_cast<tspecializenode*>(specialize)->parse_flag);
  EXPECT_EQ(static_cast<tspecializenode*>(specialize)->inherited_def, probe_def.get());
  run_type_check(specialize);
  EXPECT_EQ(specialize->resultdef, undefined_def);
  // The type check settles for undefined_def, but this node cannot be lowered: its first pass is
  // an internal error.
  expect_internal_error(2015071704, [&] { run_first_pass(specialize); });
  for (tnode* n : {nothing, error, marker, specialize}) delete n;
}

// An assembler block marks the routine being compiled; a position marker
// does not, and outside a routine body nothing is marked.
TEST_F(NbasTest, AssemblerBlocksMarkTheRoutine) {
  tprocinfo routine;
  // The fixture does not save current_procinfo, so the test does it. The pointer must be put back
  // at the end because routine is a local object.
  tprocinfo* const saved = current_procinfo;
  current_procinfo = &routine;
  std::unique_ptr<tnode> marker(create_asm_position_marker());
  marker->check_types();
  EXPECT_FALSE(routine.flags.contains(pi_has_assembler_block));
  std::unique_ptr<tnode> block(tasmnode_impl->create(ctor_node_create{}, new TAsmList()));
  block->check_types();
  EXPECT_TRUE(routine.flags.contains(pi_has_assembler_block));
  current_procinfo = nullptr;
  // Without a routine the type check must not touch current_procinfo, yet it still gives the node
  // its void type.
  block->check_types();
  EXPECT_EQ(block->resultdef, void_def);
  current_procinfo = saved;
}

// A list entry that is no assembler item has no stored form.
TEST_F(NbasTest, AssemblerItemsNeedTheirClasses) {
  auto* list = new TAsmList();
  // The base list item is accepted by the list but is no assembler item. Both the walk before
  // storing and the one after loading refuse it.
  list->append_item(new TLinkedListItem());
  std::unique_ptr<tnode> block(tasmnode_impl->create(ctor_node_create{}, list));
  expect_internal_error(ie_asm_item_missing, [&] { block->build_deref_info(); });
  expect_internal_error(ie_asm_item_missing, [&] { block->resolve_deref_info(); });
}

TEST_F(NbasTest, AssemblerAndFinaliseMarkersNeverCompareEqual) {
  tnode* a = tasmnode_impl->create(ctor_node_create{}, new TAsmList());
  tnode* b = tasmnode_impl->create(ctor_node_create{}, new TAsmList());
  // Two empty lists do not make assembler nodes equal, so comparing them must not be used to test
  // a copy. The clone below is checked through its list instead, which is a separate object.
  EXPECT_FALSE(nodes_equal(a, b));
  tnode* copy = a->clone();
  ASSERT_NE(static_cast<tasmnode*>(copy)->asm_list, nullptr);
  EXPECT_NE(static_cast<tasmnode*>(copy)->asm_list, static_cast<tasmnode*>(a)->asm_list);
  tnode* f = tfinalizetempsnode_impl->create(ctor_node_create{});
  tnode* g = tfinalizetempsnode_impl->create(ctor_node_create{});
  EXPECT_FALSE(nodes_equal(f, g));
  tnode* n1 = tnothingnode_impl->create(ctor_node_create{});
  tnode* n2 = tnothingnode_impl->create(ctor_node_create{});
  EXPECT_TRUE(nodes_equal(n1, n2));
  for (tnode* n : {a, b, copy, f, g, n1, n2}) delete n;
}

TEST_F(NbasTest, ALongBlockIsFreedWithoutDeepRecursion) {
  std::vector<int32_t> freed;
  // The test leaves note their values here as they are destroyed. The pointer is reset right after
  // the delete, since it points to a local vector.
  freed_leaves = &freed;
  tstatementnode* last = nullptr;
  tblocknode* b = create_internal_block(last);
  const int32_t count = 200000;
  for (int32_t i = 0; i < count; ++i) append_statement(last, leaf(i));
  delete b;
  freed_leaves = nullptr;
  ASSERT_EQ(freed.size(), static_cast<size_t>(count));
  // Value 0 comes first and 199999 last, so the list is freed from front to back. One nested call
  // for each of the 200000 statements could exhaust the stack.
  EXPECT_EQ(freed.front(), 0);
  EXPECT_EQ(freed.back(), count - 1);
}

TEST_F(NbasTest, BlocksAndPositionMarkersSurviveTheStream) {
  // Loading finds the class for a stored node kind in this table, and this fixture's SetUp does
  // not fill in these four entries.
  node_class_table[blockn] = tblocknode_impl;
  node_class_table[statementn] = tstatementnode_impl;
  node_class_table[nothingn] = tnothingnode_impl;
  node_class_table[asmn] = tasmnode_impl;
  std::string pattern = (std::filesystem::temp_directory_path() / "zek-nbas-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string name = pattern + "/blocks.zaz";

  tstatementnode* last = nullptr;
  tblocknode* tree = create_internal_block(last);
  // A marker and an assembler node with an empty list are stored side by side, because the stored
  // form has to keep a null list apart from an empty one.
  append_statement(last, create_asm_position_marker());
  append_statement(last, tasmnode_impl->create(ctor_node_create{}, new TAsmList()));
  {
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.create_for_writing());
    tree->build_deref_info();
    write_node_tree(file, tree);
    file.finish_and_close();
  }
  std::unique_ptr<tnode> loaded;
  {
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.open_for_reading());
    loaded.reset(load_node_tree(file));
    ASSERT_NE(loaded, nullptr);
    loaded->resolve_deref_info();
    EXPECT_FALSE(file.error);
  }
  auto* b = dynamic_cast<tblocknode*>(loaded.get());
  ASSERT_NE(b, nullptr);
  // The block came from create_internal_block, so the strippable flag is expected to be stored and
  // loaded with it.
  EXPECT_EQ(b->blocknodeflags, TBlockNodeFlags{bnf_strippable});
  EXPECT_EQ(contents_of(b), (std::vector<std::string>{"nothingn", "asmn", "asmn"}));
  auto* second = static_cast<tstatementnode*>(static_cast<tstatementnode*>(b->left)->right);
  auto* marker = static_cast<tasmnode*>(second->left);
  EXPECT_TRUE(marker->is_position_marker());
  EXPECT_EQ(marker->asm_list, nullptr);
  auto* assembler = static_cast<tasmnode*>(static_cast<tstatementnode*>(second->right)->left);
  ASSERT_NE(assembler->asm_list, nullptr);
  EXPECT_TRUE(assembler->asm_list->is_empty());
  delete tree;
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

// A block's items are stored with the tree and load into a list that
// counts its sections; an operand count above two in the stored tree is a
// damaged file, and the partly loaded list and tree are freed.
TEST_F(NbasTest, AssemblerItemsSurviveTheStreamAndADamagedCountStopsTheLoad) {
  node_class_table[asmn] = tasmnode_impl;
  fill_asm_item_class_table();
  std::string pattern = (std::filesystem::temp_directory_path() / "zek-nbas-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string name = pattern + "/items.zaz";

  auto* list = new TAsmList();
  begin_section(*list, sec_code, "code", 1);
  list->append_item(tai_const::create_int32(7));
  auto* instruction = instruction_item_class->create(ctor_cpu_create{}, a_i32_const);
  instruction->set_const_operand(0, 5);
  // The mask serves as a pattern to search for in the file. Its four bytes are equal, so the byte
  // order does not matter.
  instruction->operands[0]->type_mask = 0x5A5A5A5A;
  instruction->set_const_operand(1, 6);
  instruction->operand_count = 2;
  list->append_item(instruction);
  std::unique_ptr<tnode> block(tasmnode_impl->create(ctor_node_create{}, list));
  {
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.create_for_writing());
    block->build_deref_info();
    write_node_tree(file, block.get());
    file.finish_and_close();
  }
  {
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.open_for_reading());
    std::unique_ptr<tnode> loaded(load_node_tree(file));
    ASSERT_NE(loaded, nullptr);
    loaded->resolve_deref_info();
    EXPECT_FALSE(file.error);
    TAsmList* items = static_cast<tasmnode*>(loaded.get())->asm_list;
    ASSERT_NE(items, nullptr);
    // The section count is built up again as the items are added during loading.
    EXPECT_EQ(items->section_count, 1);
    auto* last = dynamic_cast<tai_cpu_abstract*>(items->last);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->operand_count, 2);
    EXPECT_EQ(last->operands[1]->op_const, 6);
  }

  // The operand count is the byte before the first operand's kind and type
  // mask.
  std::string bytes = read_file(name);
  const size_t mask = bytes.find("\x5A\x5A\x5A\x5A");
  ASSERT_NE(mask, std::string::npos);
  // The byte before the mask is the operand's kind and the one before that the count. Checking for
  // 2 confirms this position before the byte is changed.
  ASSERT_EQ(bytes[mask - 2], 2);
  // 3 is the smallest count that the load has to refuse.
  bytes[mask - 2] = 3;
  write_file(name, bytes);
  {
    tmessagecapture capture{false};
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.open_for_reading());
    // A damaged file ends in a read error shown to the user and an abort. The empty list of
    // internal error codes shows that it is not treated as a fault of the compiler.
    EXPECT_THROW(load_node_tree(file), ECompilerAbort);
    EXPECT_TRUE(capture.internal_errors.codes.empty());
    ASSERT_FALSE(capture.messages.messages.empty());
    EXPECT_NE(capture.messages.messages.back().text.find("Error reading ZAZ-File"),
              std::string::npos);
  }
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

}  // namespace
