// The node base classes: creation from the globals in force, ownership and
// child hand-over, the node-tree stream of unit files with its errors,
// structural equality, deep copies with goto targets, the tree dump and the
// kind predicates.

#include "nodes/node.h"
#include "optimize/optutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/finput.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "nodes/nflw.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "test_node_classes.h"
#include "tests/support/files.h"

namespace {

Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }

// Each int is narrowed to one char, so 255 becomes the byte 0xFF. Appending char by char also
// keeps zero bytes, which a string literal passed as a C string would cut off.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

class NodeTest : public NodeTestBase {
protected:
  void SetUp() override {
    NodeTestBase::SetUp();
    init_symdef_ord();
    init_symdef_array();
    // mkdtemp replaces the X characters in place, so the template has to be a writable string, and
    // folder can take its value only after the call has succeeded.
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-node-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown, so the
    // base class still gets its turn.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    NodeTestBase::TearDown();
  }

  std::string path(const char* name) const { return (folder / name).string(); }

  // The data of every entry of a unit file, in order (the end entry left
  // out).
  static std::vector<std::string> entries_of(const std::string& name) {
    const std::string file = read_file(name);
    std::vector<std::string> result;
    // The entries start behind a header of 40 bytes. Each has 6 bytes of its own before the data:
    // the size in the first four, the entry number in the sixth. An entry with 2 data bytes at 40
    // thus has them at 46 and 47, and the next entry starts at 48.
    size_t at = 40;
    while (at + 6 <= file.size()) {
      int32_t size;
      // Entries follow each other without padding, so the size may lie at an odd address; memcpy
      // reads it without needing alignment.
      std::memcpy(&size, file.data() + at, 4);
      if (static_cast<uint8_t>(file[at + 5]) == entry_number_end) break;
      result.push_back(file.substr(at + 6, static_cast<size_t>(size)));
      at += 6 + static_cast<size_t>(size);
    }
    return result;
  }

  // Writes the trees as entries of their own, references built first
  // unless the caller did.
  void write_trees(const std::string& name, const std::vector<tnode*>& trees,
                   bool build_references = true) {
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.create_for_writing());
    for (tnode* tree : trees) {
      // Writing expects the references to be built already. A nil tree has none to build but is
      // still written, as a record of its own. Callers that pass false must have called
      // build_deref_info themselves.
      if (tree != nullptr && build_references) tree->build_deref_info();
      write_node_tree(file, tree);
    }
    // Holds the checksum of the latest call only; a caller comparing two files has to copy it
    // before writing the second.
    last_crc = file.crc;
    file.finish_and_close();
  }

  // Reads the first tree of the file back, references resolved.
  std::unique_ptr<tnode> read_tree(const std::string& name) {
    Tcompilerppufile file(name);
    // EXPECT is used here because the ASSERT macros return without a value and so do not compile
    // in a function that returns one.
    EXPECT_TRUE(file.open_for_reading());
    std::unique_ptr<tnode> tree(load_node_tree(file));
    // Resolving waits until the load has returned the complete tree, since a link may name a node
    // that comes later in the stream.
    if (tree != nullptr) tree->resolve_deref_info();
    EXPECT_FALSE(file.error);
    return tree;
  }

  // A unit file whose first entry (number `number`) holds the bytes.
  std::string file_with_entry(const std::string& data, uint8_t number = ibnodetree) {
    const std::string name = path("raw.zaz");
    Tcompilerppufile file(name);
    EXPECT_TRUE(file.create_for_writing());
    file.write_data(data.data(), static_cast<int32_t>(data.size()));
    // The number is given when the entry is finished, after its data. This allows damaged data
    // under the right number as well as good data under a wrong one.
    file.finish_entry(number);
    file.finish_and_close();
    return name;
  }

  template <class T>
  T* keep(T* def) {
    // Tests use the returned definition as a plain pointer and do not delete it; in_module takes
    // care of it.
    return in_module(def);
  }
  torddef* ord(tordtype kind, int64_t low, int64_t high) {
    return keep(corddef->create(ctor_def_create{}, kind, s(low), s(high), false));
  }

  std::filesystem::path folder;
  uint32_t last_crc = 0;
};

// ---------------------------------------------------------------------------
// Creation and ownership

TEST_F(NodeTest, NewNodesTakeTheContextInForce) {
  // The globals are set before the leaf is made, because the constructor copies them. Changing
  // them afterwards would not reach the node.
  current_block_type = bt_body;
  current_source_position = tfileposinfo{12, 7, 2, 3};
  active_settings.local_switch_set = tlocalswitches{cs_check_range, cs_zerobasedstrings};
  compile_status.verbosity_mask = 0x1234;
  std::unique_ptr<tnode> node(leaf(5));
  EXPECT_EQ(node->nodetype, ordconstn);
  EXPECT_EQ(node->block_type, bt_body);
  EXPECT_EQ(node->fileposinfo, (tfileposinfo{12, 7, 2, 3}));
  EXPECT_EQ(node->localswitches, (tlocalswitches{cs_check_range, cs_zerobasedstrings}));
  EXPECT_EQ(node->verbosity, 0x1234);
  // From here on the fields do not come from the globals: a new node has no location, type, flags
  // or optimiser record, and index 0 means it has not been written yet.
  EXPECT_EQ(node->expectloc, LOC_INVALID);
  EXPECT_EQ(node->location.kind, LOC_INVALID);
  EXPECT_EQ(node->resultdef, nullptr);
  EXPECT_TRUE(node->flags.empty());
  EXPECT_TRUE(node->transient_flags.empty());
  EXPECT_EQ(node->optinfo, nullptr);
  EXPECT_EQ(node->unit_file_index, 0);
}

TEST_F(NodeTest, GenericParameterMarkPassesFromAnyChildToItsParent) {
  auto marked = [] {
    tnode* child = leaf(0);
    // The mark has to be on the child before the parent is made, as the parent picks it up in its
    // constructor.
    child->flags.include(nf_generic_para);
    return child;
  };
  struct Case {
    const char* what;
    // A factory rather than a node, so each tree is built inside its own case and is owned by a
    // unique_ptr at once.
    std::function<tnode*()> make;
    bool expected;
  };
  const Case cases[] = {
      {"unary, marked left", [&] { return unary(marked()); }, true},
      {"unary, nil left", [] { return unary(nullptr); }, false},
      {"binary, marked right only", [&] { return binary(leaf(1), marked()); }, true},
      {"binary, unmarked", [] { return binary(leaf(1), leaf(2)); }, false},
      {"tertiary, marked third only", [&] { return tertiary(leaf(1), nullptr, marked()); }, true},
      {"operator, marked left", [&] { return binop(marked(), leaf(2)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<tnode> node(c.make());
    EXPECT_EQ(node->flags.contains(nf_generic_para), c.expected);
  }
}

TEST_F(NodeTest, ChildrenAreFreedThirdRightLeft) {
  std::vector<int32_t> freed;
  // The leaves report their values to this vector while being destroyed. The global points to a
  // local, so it is reset before the vector goes out of scope and before other leaves are freed.
  freed_leaves = &freed;
  delete tertiary(leaf(1), leaf(2), leaf(3));
  freed_leaves = nullptr;
  EXPECT_EQ(freed, (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(NodeTest, TakenChildrenLeaveTheNodeMarkedAndEmpty) {
  std::unique_ptr<ttertiarynode> node(tertiary(leaf(1), leaf(2), leaf(3)));
  // Taking a child hands it to the caller and clears the slot. Without the clearing, both the new
  // owner and the node's destructor would delete it.
  std::unique_ptr<tnode> left(node->take_left());
  EXPECT_EQ(static_cast<ttestleaf*>(left.get())->value, 1);
  EXPECT_EQ(node->left, nullptr);
  // Checked after the first take, so losing a single child is already enough to set the mark.
  EXPECT_TRUE(node->transient_flags.contains(tnf_do_not_execute));
  std::unique_ptr<tnode> right(node->take_right());
  std::unique_ptr<tnode> third(node->take_third());
  EXPECT_EQ(static_cast<ttestleaf*>(right.get())->value, 2);
  EXPECT_EQ(static_cast<ttestleaf*>(third.get())->value, 3);
  EXPECT_EQ(node->right, nullptr);
  EXPECT_EQ(node->third, nullptr);
}

TEST_F(NodeTest, SwappingOperandsTogglesTheMark) {
  // The raw pointers are kept for comparing identity only; the node owns both leaves once it is
  // made.
  tnode* a = leaf(1);
  tnode* b = leaf(2);
  std::unique_ptr<tbinarynode> node(binop(a, b));
  EXPECT_EQ(node->swap_operands(), node.get());
  EXPECT_EQ(node->left, b);
  EXPECT_EQ(node->right, a);
  EXPECT_TRUE(node->flags.contains(nf_swapped));
  // A second swap restores the order and removes the mark, so nf_swapped tells whether the
  // operands are in reverse order now, not whether they were ever swapped.
  node->swap_operands();
  EXPECT_EQ(node->left, a);
  EXPECT_FALSE(node->flags.contains(nf_swapped));
}

TEST_F(NodeTest, EachClassClaimsOnlyTheChildItAdds) {
  std::unique_ptr<ttertiarynode> node(tertiary(leaf(1), leaf(2), leaf(3)));
  tnode* left = node->left;
  tnode* right = node->right;
  tnode* third = node->third;
  // The answer covers only the child slot the class itself introduces. A tertiary node says no for
  // its left and right although it has them, so a caller looking for any child must ask the base
  // classes too.
  EXPECT_TRUE(node->holds_child(third));
  EXPECT_FALSE(node->holds_child(right));
  EXPECT_FALSE(node->holds_child(left));
  std::unique_ptr<tbinarynode> pair(binary(leaf(1), leaf(2)));
  EXPECT_TRUE(pair->holds_child(pair->right));
  EXPECT_FALSE(pair->holds_child(pair->left));
  std::unique_ptr<tunarynode> one(unary(leaf(1)));
  EXPECT_TRUE(one->holds_child(one->left));
  EXPECT_FALSE(left->holds_child(nullptr));
}

TEST_F(NodeTest, OptimiserRecordIsMadeOnceAndZeroed) {
  std::unique_ptr<tnode> node(leaf(1));
  toptinfo* info = node->ensure_optinfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->dfa_index, 0);
  EXPECT_TRUE(info->def.empty());
  EXPECT_EQ(info->execution_weight, 0);
  // The same pointer comes back, so a record already filled in is not replaced by a fresh one.
  EXPECT_EQ(node->ensure_optinfo(), info);
}

TEST_F(NodeTest, OperationsLeftAbstractReportTheAbstractMethodError) {
  std::unique_ptr<tnode> node(leaf(1));
  // These three operations raise the error number for a call to an abstract method, while
  // try_simplify has a usable default that returns null.
  expect_internal_error(211, [&] { node->check_types(); });
  expect_internal_error(211, [&] { node->first_pass(); });
  expect_internal_error(211, [&] { node->generate_code(); });
  EXPECT_EQ(node->try_simplify(true), nullptr);
}

// ---------------------------------------------------------------------------
// Stream

TEST_F(NodeTest, NilTreeIsTheTwoBytesOfANilRecord) {
  const std::string name = path("nil.zaz");
  write_trees(name, {nullptr});
  const std::vector<std::string> entries = entries_of(name);
  ASSERT_EQ(entries.size(), 1u);
  // A nil record is the marker 255 followed by kind 0, with no index or fields after it. Reading
  // it yields a null pointer, and the index list is closed again afterwards.
  EXPECT_EQ(entries[0], bytes({255, 0}));
  EXPECT_EQ(read_tree(name), nullptr);
  EXPECT_EQ(node_index_list, nullptr);
}

TEST_F(NodeTest, NodeRecordHasItsFieldsInOrder) {
  current_block_type = bt_const;
  current_source_position = tfileposinfo{3, 4, 1, 0};
  active_settings.local_switch_set = tlocalswitches{cs_check_overflow, cs_zerobasedstrings};
  // The four bytes differ from each other, as do those of the leaf value below, so a wrong byte
  // order or width shows up in the comparison.
  compile_status.verbosity_mask = 0x01020304;
  std::unique_ptr<tnode> node(leaf(0x0A0B0C0D));
  node->flags = tnodeflags{nf_write, nf_generic_para};
  const std::string name = path("record.zaz");
  write_trees(name, {node.get()});
  const std::vector<std::string> entries = entries_of(name);
  ASSERT_EQ(entries.size(), 1u);
  // Sets are stored with element n in bit n mod 8 of byte n div 8. Switch 34 is bit 2 of the fifth
  // byte, giving 0x04, and flag 15 is bit 7 of the second, giving 0x80. Numbers are stored with
  // the low byte first. The record is 30 bytes long: 2 for marker and kind, 4 for the index and 24
  // for the rest.
  const std::string expected =
      bytes({255, ordconstn}) + bytes({1, 0, 0, 0}) +  // marker, kind, index
      bytes({bt_const}) + bytes({0, 1, 3, 4}) +        // block type, compact position
      bytes({0x01, 0, 0, 0, 0x04}) +                   // local switches 0 and 34
      bytes({4, 3, 2, 1}) +                            // verbosity
      bytes({0, 0, 0, 0}) +                            // resultdef reference (offset 0)
      bytes({0x02, 0x80}) +                            // node flags 1 and 15
      bytes({0x0D, 0x0C, 0x0B, 0x0A});                 // the class's own value
  EXPECT_EQ(entries[0], expected);
  // Writing gives the node its index and leaves it in the node, so the tree in memory is changed
  // by being written.
  EXPECT_EQ(node->unit_file_index, 1);
}

TEST_F(NodeTest, TreesRoundTripWithTypesSwitchesAndChildren) {
  torddef* byte_type = ord(u8bit, 0, 255);
  torddef* int_type = ord(s32bit, -2147483648LL, 2147483647LL);
  current_block_type = bt_body;
  active_settings.local_switch_set = tlocalswitches{cs_check_stack, cs_zerobasedstrings};
  compile_status.verbosity_mask = 77;
  current_source_position = tfileposinfo{300, 9, 2, 0};
  std::unique_ptr<tnode> tree(tertiary(binop(leaf(1), leaf(2)), nullptr, unary(leaf(3))));
  tree->resultdef = int_type;
  // Of the marks set here, nf_internal belongs to the stored flags, whereas the transient flag and
  // expectloc are pass state and must come back at their defaults.
  tree->flags.include(nf_internal);
  tree->transient_flags.include(tnf_pass1_done);
  tree->expectloc = LOC_REFERENCE;
  auto* op = static_cast<tbinopnode*>(static_cast<ttertiarynode*>(tree.get())->left);
  op->resultdef = byte_type;
  // Swapped before writing, so the stream holds leaf 2 first. After reading, the left operand must
  // have the value 2 and the mark must still be set.
  op->swap_operands();
  const std::string name = path("tree.zaz");
  write_trees(name, {tree.get()});

  std::unique_ptr<tnode> back = read_tree(name);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(nodes_equal(tree.get(), back.get()));
  auto* top = dynamic_cast<ttesttertiary*>(back.get());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->nodetype, ifn);
  EXPECT_EQ(top->resultdef, int_type);
  EXPECT_EQ(top->block_type, bt_body);
  // A position read back belongs to the current module.
  EXPECT_EQ(top->fileposinfo,
            (tfileposinfo{300, 9, 2, static_cast<uint16_t>(module->unit_index)}));
  EXPECT_EQ(top->localswitches, (tlocalswitches{cs_check_stack, cs_zerobasedstrings}));
  EXPECT_EQ(top->verbosity, 77);
  EXPECT_EQ(top->flags, tnodeflags{nf_internal});
  EXPECT_TRUE(top->transient_flags.empty());  // pass state is never stored
  EXPECT_EQ(top->expectloc, LOC_INVALID);
  EXPECT_EQ(top->right, nullptr);
  auto* back_op = dynamic_cast<ttestbinop*>(top->left);
  ASSERT_NE(back_op, nullptr);
  EXPECT_EQ(back_op->resultdef, byte_type);
  EXPECT_TRUE(back_op->flags.contains(nf_swapped));
  EXPECT_EQ(static_cast<ttestleaf*>(back_op->left)->value, 2);
  auto* back_unary = dynamic_cast<ttestunary*>(top->third);
  ASSERT_NE(back_unary, nullptr);
  // A node without a type is stored with an empty reference and must come back untyped, not with
  // the type of its parent.
  EXPECT_EQ(back_unary->left->resultdef, nullptr);
  // Indices are given out in the order the nodes are first written.
  EXPECT_EQ(top->unit_file_index, 1);
  EXPECT_EQ(back_op->unit_file_index, 2);
  // A node is numbered before its children, and left comes before right and third: the top is 1,
  // the operator 2, its leaves 3 and 4, the unary node 5 and its leaf 6. The nil right child uses
  // no number.
  EXPECT_EQ(back_unary->left->unit_file_index, 6);
}

TEST_F(NodeTest, WritingATreeAgainGivesTheSameBytes) {
  std::unique_ptr<tnode> tree(binary(leaf(1), binary(leaf(2), nullptr)));
  // The references are built once here and write_trees is told not to build them again, so both
  // entries start from the same state. The second write also reuses the indices given out by the
  // first.
  tree->build_deref_info();
  const std::string name = path("twice.zaz");
  write_trees(name, {tree.get(), tree.get()}, false);
  const std::vector<std::string> entries = entries_of(name);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], entries[1]);
}

TEST_F(NodeTest, PositionsAndTypeReferencesStayOutOfTheChecksums) {
  current_source_position = tfileposinfo{1, 1, 1, 0};
  std::unique_ptr<tnode> first(unary(leaf(4)));
  write_trees(path("a.zaz"), {first.get()});
  // Copied now because the next write_trees overwrites last_crc.
  const uint32_t crc_a = last_crc;
  current_source_position = tfileposinfo{900, 80, 3, 0};
  std::unique_ptr<tnode> second(unary(leaf(4)));
  second->resultdef = ord(u8bit, 0, 255);
  write_trees(path("b.zaz"), {second.get()});
  EXPECT_EQ(last_crc, crc_a);
  // The stored bytes do differ, which shows that the equal checksums come from leaving fields out
  // and not from identical files.
  EXPECT_NE(entries_of(path("a.zaz"))[0], entries_of(path("b.zaz"))[0]);
}

TEST_F(NodeTest, NodeLinksAreResolvedOnceTheWholeTreeIsRead) {
  // The goto comes before its label in the stream.
  tnode* label = ttestlabel_impl->create(ctor_node_create{});
  tnode* jump = ttestgoto_impl->create(ctor_node_create{}, label);
  std::unique_ptr<tnode> tree(binary(jump, binary(label, nullptr)));
  write_trees(path("links.zaz"), {tree.get()});
  std::unique_ptr<tnode> back = read_tree(path("links.zaz"));
  auto* back_goto = dynamic_cast<ttestgoto*>(static_cast<tbinarynode*>(back.get())->left);
  ASSERT_NE(back_goto, nullptr);
  tnode* back_label = static_cast<tbinarynode*>(static_cast<tbinarynode*>(back.get())->right)->left;
  // The link must lead to the label inside the tree read back, not to the one in the original
  // tree.
  EXPECT_EQ(back_goto->target, back_label);
  EXPECT_EQ(back_goto->resolve_calls, 1);
  EXPECT_EQ(node_index_list, nullptr);
}

TEST_F(NodeTest, LoadedIndicesGrowTheListInSteps) {
  std::unique_ptr<tnode> node(leaf(7));
  // Writing keeps an index that is already set, so the single leaf is stored as number 1500 and
  // forces the list to grow far beyond one entry on loading.
  node->unit_file_index = 1500;
  write_trees(path("far.zaz"), {node.get()});
  Tcompilerppufile file(path("far.zaz"));
  ASSERT_TRUE(file.open_for_reading());
  // load_node_from_unit_file reads one node from the current entry. The steps that load_node_tree
  // would otherwise do, moving to the entry and opening the index list, are done by hand here so
  // that the list can be examined before it is closed.
  ASSERT_EQ(file.next_entry(), ibnodetree);
  open_node_index_list();
  std::unique_ptr<tnode> back(load_node_from_unit_file(file));
  EXPECT_EQ(node_index_list->capacity(), 2048);
  // The count is the highest index plus one, as slot 0 exists but is never handed out. Slots that
  // were skipped, such as 1499, give null, while 0 and anything from 1501 on is an error.
  EXPECT_EQ(node_index_list->count(), 1501);
  EXPECT_EQ(node_by_unit_file_index(1500), back.get());
  EXPECT_EQ(node_by_unit_file_index(1499), nullptr);
  expect_internal_error(200311073, [] { node_by_unit_file_index(0); });
  expect_internal_error(200311073, [] { node_by_unit_file_index(1501); });
  close_node_index_list();
  // Once the list is closed, even an index that would be in range is an error.
  expect_internal_error(200311073, [] { node_by_unit_file_index(1); });
}

TEST_F(NodeTest, DamagedStreamsStopWithTheirInternalErrors) {
  // A leaf record after marker, kind and index: block type, position,
  // switches, verbosity, reference, flags and the leaf's value.
  const std::string leaf_rest = bytes({0, 0, 1, 1, 0}) + std::string(19, '\0');
  struct Case {
    const char* what;
    std::string data;
    int32_t code;
  };
  // An empty entry counts as a bad marker. A kind in range but without a class has an error of its
  // own. The last index is 0x7FFFFFFF, positive but too large for a list, and must be refused
  // instead of making the list grow that far.
  const Case cases[] = {
      {"marker", bytes({254, ordconstn}), 200208151},
      {"empty entry", "", 200208151},
      {"kind beyond the last", bytes({255, 77}), 200208152},
      {"kind without class", bytes({255, specializen, 1, 0, 0, 0}), 200208153},
      {"objcselectorn", bytes({255, objcselectorn, 1, 0, 0, 0}), 200208153},
      {"index 0", bytes({255, ordconstn, 0, 0, 0, 0}) + leaf_rest, 200311072},
      {"negative index", bytes({255, ordconstn, 0xFF, 0xFF, 0xFF, 0xFF}) + leaf_rest, 200311072},
      {"index past any list", bytes({255, ordconstn, 0xFF, 0xFF, 0xFF, 0x7F}) + leaf_rest,
       200311072},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = file_with_entry(c.data);
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.open_for_reading());
    expect_internal_error(c.code, [&] { load_node_tree(file); });
    // The list has to be closed on the error path too, otherwise the next load would start with
    // one left over.
    EXPECT_EQ(node_index_list, nullptr);
  }
}

TEST_F(NodeTest, AnEntryOfAnotherNumberIsAFatalReadError) {
  // The data is a valid nil record, so the entry number is the only thing to object to. That ends
  // in a shown message and an abort, not in an internal error.
  const std::string name = file_with_entry(bytes({255, 0}), 81);
  Tcompilerppufile file(name);
  ASSERT_TRUE(file.open_for_reading());
  EXPECT_THROW(load_node_tree(file), ECompilerAbort);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("Error reading ZAZ-File"), std::string::npos);
  EXPECT_TRUE(internal_errors.empty());
}

// ---------------------------------------------------------------------------
// Equality

TEST_F(NodeTest, EqualityComparesClassKindErrorMarkAndFields) {
  auto with_error = [](tnode* node) {
    node->transient_flags.include(tnf_error);
    return node;
  };
  struct Case {
    const char* what;
    tnode* a;
    tnode* b;
    bool equal;
  };
  // The comparison is not symmetric for children: a nil left on the first side is not compared at
  // all, so unary(nil) equals unary(leaf) but not the other way round. Callers must mind the order
  // of the arguments. Differing error marks make nodes unequal, while stored flags such as
  // nf_write are ignored.
  const Case cases[] = {
      {"two nils", nullptr, nullptr, true},
      {"nil and a node", nullptr, leaf(1), false},
      {"a node and nil", leaf(1), nullptr, false},
      {"same leaf", leaf(1), leaf(1), true},
      {"other value", leaf(1), leaf(2), false},
      {"other kind", leaf(1, ordconstn), leaf(1, realconstn), false},
      {"other class, same kind", unary(nullptr, addn), binop(nullptr, nullptr, addn), false},
      {"error mark on one", with_error(leaf(1)), leaf(1), false},
      {"error mark on both", with_error(leaf(1)), with_error(leaf(1)), true},
      {"node flags do not count", [] {
         tnode* n = leaf(1);
         n->flags.include(nf_write);
         return n;
       }(), leaf(1), true},
      {"children differ", binary(leaf(1), leaf(2)), binary(leaf(1), leaf(3)), false},
      {"nil left on this side skips the child", unary(nullptr), unary(leaf(1)), true},
      {"nil left on the other side", unary(leaf(1)), unary(nullptr), false},
      {"tertiary third differs", tertiary(leaf(1), leaf(2), leaf(3)),
       tertiary(leaf(1), leaf(2), leaf(4)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nodes_equal(c.a, c.b), c.equal);
    // The table holds plain pointers built all at once, so each pair is freed here, after its
    // comparison; deleting a nil entry does nothing.
    delete c.a;
    delete c.b;
  }
}

TEST_F(NodeTest, SwappedOperatorsAreEqualOnlyWhenTheFirstIsSwapable) {
  std::unique_ptr<tbinopnode> a(binop(leaf(1), leaf(2)));
  std::unique_ptr<tbinopnode> b(binop(leaf(1), leaf(2)));
  // The operands of b are now 2 and 1 against 1 and 2 in a, so only a crosswise comparison can
  // match them.
  b->swap_operands();
  EXPECT_FALSE(nodes_equal(a.get(), b.get()));
  // The mark is read from the first argument alone. With it on b, comparing a to b still fails,
  // but comparing b to a succeeds.
  b->transient_flags.include(tnf_swapable);
  EXPECT_FALSE(nodes_equal(a.get(), b.get()));
  EXPECT_TRUE(nodes_equal(b.get(), a.get()));
  a->transient_flags.include(tnf_swapable);
  EXPECT_TRUE(nodes_equal(a.get(), b.get()));
  std::unique_ptr<tbinopnode> c(binop(leaf(1), leaf(3)));
  // Here a is swapable, yet leaf 3 has no partner in either order, so the mark does not make
  // different operands equal.
  EXPECT_FALSE(nodes_equal(a.get(), c.get()));
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(NodeTest, ClonesCopyPassStateButNotStorageState) {
  current_block_type = bt_body;
  std::unique_ptr<ttertiarynode> tree(tertiary(leaf(1), nullptr, unary(leaf(3))));
  tree->resultdef = ord(u8bit, 0, 255);
  tree->flags.include(nf_explicit);
  tree->transient_flags.include(tnf_pass1_done);
  tree->transient_flags.include(tnf_swapable);
  tree->expectloc = LOC_REGISTER;
  // The fields from here on get values other than their defaults, so a field the copy resets can
  // be told from one it takes over.
  tree->location.kind = LOC_CREGISTER;
  tree->location.reg = make_register(R_INTREGISTER, R_SUBD, 99);
  tree->unit_file_index = 4;
  tree->resultdef_ref.data_index = 8;
  tree->ensure_optinfo();
  tree->verbosity = 5;

  std::unique_ptr<tnode> copy(tree->clone());
  auto* top = dynamic_cast<ttesttertiary*>(copy.get());
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(nodes_equal(tree.get(), copy.get()));
  // The storage state is reset: no block type although the source had bt_body, no optimiser
  // record, index 0 and reference -1. A copy that kept index 4 would share its number with the
  // original when written.
  EXPECT_EQ(top->block_type, bt_none);
  EXPECT_EQ(top->optinfo, nullptr);
  EXPECT_EQ(top->unit_file_index, 0);
  EXPECT_EQ(top->resultdef_ref.data_index, -1);
  EXPECT_EQ(top->transient_flags, tree->transient_flags);
  EXPECT_EQ(top->flags, tnodeflags{nf_explicit});
  EXPECT_EQ(top->resultdef, tree->resultdef);
  EXPECT_EQ(top->expectloc, LOC_REGISTER);
  EXPECT_EQ(top->location.kind, LOC_CREGISTER);
  EXPECT_EQ(top->location.reg, make_register(R_INTREGISTER, R_SUBD, 99));
  EXPECT_EQ(top->verbosity, 5);
  // Children are copied as well, down to the leaf under the third child. Shared ones would be
  // deleted by both trees.
  EXPECT_NE(top->left, tree->left);
  EXPECT_EQ(top->right, nullptr);
  ASSERT_NE(top->third, nullptr);
  EXPECT_NE(static_cast<tunarynode*>(top->third)->left,
            static_cast<tunarynode*>(tree->third)->left);
}

// ---------------------------------------------------------------------------
// Dumps

TEST_F(NodeTest, NodeInfoLineHasItsItemsInOrder) {
  current_source_position = tfileposinfo{4, 2, 1, 60000};  // no such module
  std::unique_ptr<tnode> node(leaf(9));
  struct Case {
    const char* what;
    // The changes pile up on one node, so the order of the cases matters: the third still shows
    // the locations that the second has set.
    std::function<void()> change;
    std::string expected;
  };
  const std::string head = "ordconstn, resultdef = <nil> (inconsistent:4,2)";
  // The flags are given out of order on purpose, as the line lists them by bit. The cmplx item
  // appears only once tnf_pass1_done is set, and the class's own value always closes the line.
  const Case cases[] = {
      {"untyped, before the first pass", [] {},
       head + ", loc = LOC_INVALID, expectloc = LOC_INVALID, flags = [], value = 9"},
      {"flags in bit order",
       [&] {
         node->flags = tnodeflags{nf_generic_para, nf_swapped, nf_is_funcret};
         node->location.kind = LOC_REFERENCE;
         node->expectloc = LOC_CREFERENCE;
       },
       head + ", loc = LOC_REF, expectloc = LOC_CREF, flags = "
              "[nf_swapped,nf_is_funcret,nf_generic_para], value = 9"},
      {"complexity after the first pass",
       [&] {
         node->flags.clear();
         node->transient_flags.include(tnf_pass1_done);
       },
       head + ", loc = LOC_REF, expectloc = LOC_CREF, flags = [], cmplx = 0, value = 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    std::ostringstream out;
    node->dump_info(out);
    EXPECT_EQ(out.str(), c.expected);
  }

  {
    SCOPED_TRACE("the estimate of a product of two real constants");
    std::unique_ptr<tnode> product(
        binop(leaf(1, realconstn), leaf(2, realconstn), muln));
    product->transient_flags.include(tnf_pass1_done);
    std::ostringstream out;
    product->dump_info(out);
    EXPECT_NE(out.str().find(", cmplx = 8"), std::string::npos) << out.str();
  }

  // Without the pass mark the complexity is left out again, so optinfo is followed directly by the
  // value.
  node->transient_flags.clear();
  toptinfo* info = node->ensure_optinfo();
  // Sixteen hexadecimal digits, padded with zeros, and the terminating null.
  char address[17];
  std::snprintf(address, sizeof address, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info)));
  std::ostringstream out;
  node->dump_info(out);
  EXPECT_NE(out.str().find(std::string(", optinfo = ") + address + ", value = 9"),
            std::string::npos);
}

TEST_F(NodeTest, TypedNodesShowBothNamesOfTheirType) {
  torddef* type = ord(u8bit, 0, 255);
  std::unique_ptr<tnode> node(leaf(1));
  node->resultdef = type;
  std::ostringstream out;
  node->dump_info(out);
  // The expected text stops at the opening bracket of the position, so only this prefix is
  // compared with the output.
  const std::string expected = "ordconstn, resultdef = " + type->readable_type_name() + " = \"" +
                               type->display_name() + "\" (";
  EXPECT_EQ(out.str().substr(0, expected.size()), expected);
}

TEST_F(NodeTest, PositionsNameTheInputFileOfTheirModule) {
  auto module = std::make_unique<tppumodule>(nullptr, "Dumped", "", true);
  // Files are numbered from 1 in the order they are enlisted, making first.pas number 1 and
  // second.inc number 2. The dump shows the name without its folder.
  module->source_files->enlist_file(new tdosinputfile("/some/dir/first.pas"));
  module->source_files->enlist_file(new tdosinputfile("/some/dir/second.inc"));
  struct Case {
    tfileposinfo position;
    const char* expected;
  };
  // Line and column are printed as they stand, even a negative line. File numbers 0 and 3 lie
  // outside the two files, and the last module index belongs to no module; these print the word
  // inconsistent in place of a name.
  const Case cases[] = {
      {{-3, 65535, 2, module->unit_index}, "(second.inc:-3,65535)"},
      {{10, 1, 1, module->unit_index}, "(first.pas:10,1)"},
      {{10, 1, 3, module->unit_index}, "(inconsistent:10,1)"},
      {{10, 1, 0, module->unit_index}, "(inconsistent:10,1)"},
      {{7, 8, 1, static_cast<uint16_t>(module->unit_index + 1)}, "(inconsistent:7,8)"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    dump_file_position(out, c.position);
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST_F(NodeTest, TreesAndListsAreDumpedAsIndentedBlocks) {
  current_source_position = tfileposinfo{1, 1, 1, 60000};
  std::unique_ptr<tnode> tree(binary(unary(leaf(1)), nullptr));
  const std::string info = " (inconsistent:1,1), loc = LOC_INVALID, expectloc = LOC_INVALID, "
                           "flags = []";
  const std::string n = "resultdef = <nil>";
  std::ostringstream out;
  dump_node(out, tree.get());
  // Every level indents by three more spaces, a missing child is printed as nil, and the closing
  // bracket gets a line of its own.
  EXPECT_EQ(out.str(), "(statementn, " + n + info + "\n" +
                           "   (notn, " + n + info + "\n" +
                           "      (ordconstn, " + n + info + ", value = 1\n" +
                           "      )\n" +
                           "   )\n" +
                           "   nil\n" +
                           ")\n");
  // The indent is a global shared by the dump functions. It must be empty again, or the next dump
  // would start shifted to the right.
  EXPECT_EQ(tree_indent, "");

  // A list is a chain through the right children. dump_list prints each link as a block of its own
  // with just its left child, followed by an empty line, so a long list does not drift to the
  // right as a tree would.
  std::unique_ptr<tbinarynode> list(binary(leaf(1), binary(nullptr, nullptr)));
  std::ostringstream listed;
  list->dump_list(listed);
  EXPECT_EQ(listed.str(), "(statementn, " + n + info + "\n" +
                              "   (ordconstn, " + n + info + ", value = 1\n" +
                              "   )\n" +
                              "\n" +
                              ")\n" +
                              "(statementn, " + n + info + "\n" +
                              "   nil\n" +
                              "\n" +
                              ")\n");
  EXPECT_EQ(tree_indent, "");
}

TEST_F(NodeTest, PrintNamesOfTheKinds) {
  EXPECT_STREQ(node_type_names[emptynode], "<emptynode>");
  // The printed names are not always those of the enumerators; these two are shortened, and
  // comparing dumps depends on the exact text.
  EXPECT_STREQ(node_type_names[arrayconstructorn], "arrayconstructn");
  EXPECT_STREQ(node_type_names[arrayconstructorrangen], "arrayconstructrangen");
  EXPECT_STREQ(node_type_names[loadparentfpn], "loadparentfpn");
  EXPECT_STREQ(node_type_names[finalizetempsn], "finalizetempsn");
  for (const char* name : node_type_names) EXPECT_LE(std::strlen(name), 24u);
}

// ---------------------------------------------------------------------------
// Kind predicates

TEST_F(NodeTest, KindPredicatesLookAtKindAndType) {
  torddef* integer = ord(s32bit, -2147483648LL, 2147483647LL);
  torddef* ansichar = ord(uchar, 0, 255);
  torddef* widechar = ord(uwidechar, 0, 65535);
  torddef* boolean = ord(pasbool1, 0, 1);
  tenumdef* enumeration = keep(cenumdef->create(ctor_def_create{}));
  tstringdef* shortstring =
      keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  tstringdef* ansistring =
      keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
  tstringdef* widestring = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
  tstringdef* unicodestring =
      keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
  // The last argument of create is the index type, integer here. The element type is assigned
  // separately, and it decides whether string constants of this array type count as narrow or
  // wide.
  tarraydef* chars = keep(carraydef->create(ctor_def_create{}, 0, 3, integer));
  chars->assign_element_type(ansichar);
  tarraydef* widechars = keep(carraydef->create(ctor_def_create{}, 0, 3, integer));
  widechars->assign_element_type(widechar);

  // The enumerators are indices into the predicates table below, so both must keep the same order.
  // predicate_count sizes the table; an enumerator added without its function would leave a null
  // pointer there.
  enum { integer_c, char_c, widechar_c, boolean_c, enum_c, real_c, pointer_nil, narrow, wide,
         string_or_char, constant, predicate_count };
  using predicate = bool (*)(const tnode*);
  const predicate predicates[predicate_count] = {
      is_integer_constant, is_char_constant,          is_widechar_constant,
      is_boolean_constant, is_enum_constant,          is_real_constant,
      is_pointer_or_nil_constant, is_narrow_string_constant, is_wide_string_constant,
      is_string_or_char_constant, is_constant_node};
  struct Case {
    const char* what;
    tnodetype kind;
    tdef* type;
    std::vector<int> true_for;
  };
  // Ordinal and string constants need a type for anything beyond is_constant_node, so the untyped
  // ones match that alone. Real, pointer and nil constants are recognised by kind without a type.
  // The integer-typed load matches nothing, since a type by itself does not make a constant.
  const Case cases[] = {
      {"integer", ordconstn, integer, {integer_c, constant}},
      {"char", ordconstn, ansichar, {char_c, string_or_char, constant}},
      {"widechar", ordconstn, widechar, {widechar_c, string_or_char, constant}},
      {"boolean", ordconstn, boolean, {boolean_c, constant}},
      {"enumeration", ordconstn, enumeration, {enum_c, constant}},
      {"untyped ordinal", ordconstn, nullptr, {constant}},
      {"real", realconstn, nullptr, {real_c, constant}},
      {"pointer", pointerconstn, nullptr, {pointer_nil, constant}},
      {"nil", niln, nullptr, {pointer_nil, constant}},
      {"short string", stringconstn, shortstring, {narrow, string_or_char, constant}},
      {"ansistring", stringconstn, ansistring, {narrow, string_or_char, constant}},
      {"char array", stringconstn, chars, {narrow, string_or_char, constant}},
      {"widestring", stringconstn, widestring, {wide, string_or_char, constant}},
      {"unicodestring", stringconstn, unicodestring, {wide, string_or_char, constant}},
      {"widechar array", stringconstn, widechars, {wide, string_or_char, constant}},
      {"untyped string", stringconstn, nullptr, {constant}},
      {"set", setconstn, nullptr, {constant}},
      {"guid", guidconstn, nullptr, {constant}},
      {"integer-typed load", loadn, integer, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<tnode> node(leaf(0, c.kind));
    node->resultdef = c.type;
    // Each node is put to every predicate, so true_for also states which ones must say no.
    for (int p = 0; p < predicate_count; ++p) {
      SCOPED_TRACE(p);
      const bool expected =
          std::find(c.true_for.begin(), c.true_for.end(), p) != c.true_for.end();
      EXPECT_EQ(predicates[p](node.get()), expected);
    }
  }
  // A null node has to be answered with false, not dereferenced.
  for (predicate p : predicates) EXPECT_FALSE(p(nullptr));
}

}  // namespace
