// Code generation of in-tests and case statements on the recording target.
// Case statements are run on the line interpreter for every selector value
// of a range: each block loads its number into a marker register, so that
// where a value went is read back from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codegen/cgexcept.h"
#include "codegen/cgpass.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgflw.h"
#include "codegen/nodes/ncgset.h"
#include "hlcgobj_fixture.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"

namespace {

using lines_t = std::vector<std::string>;

// A value whose code generation only announces where it is (of a node
// kind that the cost estimate reads nothing of).
class tplacednode : public ttestleaf {
public:
  tplacednode(tdef* def, const tlocation& where)
      : ttestleaf(ctor_node_create{}, nothingn, 0), placed(where) {
    resultdef = def;
    expectloc = where.kind;
  }
  explicit tplacednode(ctor_node_blank) : ttestleaf(ctor_node_blank{}) {}
  tnode* first_pass() override { return nullptr; }
  void generate_code() override { location = placed; }
  tnode* create_blank() const override { return new tplacednode(ctor_node_blank{}); }
  tlocation placed;
};

// A case block: loads its number into the marker register.
constexpr const char* marker = "ireg999";
class tblockmarker : public ttestleaf {
public:
  explicit tblockmarker(int32_t number) : ttestleaf(ctor_node_create{}, loadn, number) {}
  explicit tblockmarker(ctor_node_blank) : ttestleaf(ctor_node_blank{}) {}
  void generate_code() override {
    clear_location(location, LOC_VOID, OS_NO);
    current_asm_data->current_list->append_item(
        new tai_comment("load OS_S32 " + std::to_string(value) + " -> " + marker));
  }
  tnode* create_blank() const override { return new tblockmarker(ctor_node_blank{}); }
};

class SetCaseTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgbas();
    init_ncgset();
    flow_control_state = tflowcontrol{};
    active_settings.optimizer_switch_set = toptimizerswitches{};
  }

  tlocation in_reg(TCGLoc kind, TRegister reg, tdef* def) {
    tlocation location;
    clear_location(location, kind, size_class_of_def(def));
    location.reg = reg;
    return location;
  }
  tlocation in_memory_at(int32_t displacement) {
    tlocation location;
    clear_location_to_reference(location, LOC_REFERENCE, OS_NO, 4, tvolatilityset{});
    location.mem_ref.displacement = displacement;
    return location;
  }
  tdef* set_of(tdef* element, int64_t low, int64_t high) {
    return keep(csetdef->create(ctor_def_create{}, element, low, high, false));
  }
  tnode* constant_set(tdef* set_def, const std::vector<int32_t>& elements) {
    tconstsetbytes bytes{};
    for (int32_t e : elements) bytes[e / 8] |= static_cast<uint8_t>(1u << (e % 8));
    tnode* node = tsetconstnode_impl->create(ctor_node_create{}, &bytes, set_def);
    node->resultdef = set_def;
    return node;
  }
  std::unique_ptr<tcginnode> in_test(tnode* element, tnode* set) {
    std::unique_ptr<tcginnode> node(
        static_cast<tcginnode*>(tinnode_impl->create(ctor_node_create{}, element, set)));
    node->resultdef = boolean_def;
    return node;
  }

  // The lines of the code list with the structured-if instructions as
  // their names; the list is emptied.
  lines_t code() {
    lines_t result;
    TAsmList* code_list = current_asm_data->current_list.get();
    for (auto* item = code_list->first; item != nullptr; item = item->next) {
      if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
      else if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
      else if (auto* instruction = dynamic_cast<tai_cpu_abstract*>(item))
        result.push_back(instruction->opcode == a_if     ? "if"
                         : instruction->opcode == a_else ? "else"
                         : instruction->opcode == a_end_if ? "end_if"
                                                           : "instruction");
    }
    code_list->free_all_items();
    return result;
  }
  static size_t count_starting(const lines_t& lines, const std::string& word) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.compare(0, word.size(), word) == 0;
    return n;
  }

  tsavedglobal<const tsetelementnodeclass*> saved_element{tsetelementnode_impl};
  tsavedglobal<const tinnodeclass*> saved_in{tinnode_impl};
  tsavedglobal<const tcasenodeclass*> saved_case{tcasenode_impl};
  tsavedglobal<const tnothingnodeclass*> saved_nothing{tnothingnode_impl};
  tsavedglobal<const tstatementnodeclass*> saved_statement{tstatementnode_impl};
  tsavedglobal<const tblocknodeclass*> saved_block{tblocknode_impl};
  tsavedglobal<const tasmnodeclass*> saved_asm{tasmnode_impl};
  tsavedglobal<const ttempcreatenodeclass*> saved_create{ttempcreatenode_impl};
  tsavedglobal<const ttemprefnodeclass*> saved_ref{ttemprefnode_impl};
  tsavedglobal<const ttempdeletenodeclass*> saved_delete{ttempdeletenode_impl};
  tsavedglobal<const tfinalizetempsnodeclass*> saved_finalize{tfinalizetempsnode_impl};
  tsavedglobal<const tgotonodeclass*> saved_goto{tgotonode_impl};
  tsavedglobal<const tlabelnodeclass*> saved_label{tlabelnode_impl};
  tsavedglobal<const twhilerepeatnodeclass*> saved_while{twhilerepeatnode_impl};
  tsavedglobal<const tifnodeclass*> saved_if{tifnode_impl};
  tsavedglobal<const tfornodeclass*> saved_for{tfornode_impl};
  tsavedglobal<const texitnodeclass*> saved_exit{texitnode_impl};
  tsavedglobal<const tbreaknodeclass*> saved_break{tbreaknode_impl};
  tsavedglobal<const tcontinuenodeclass*> saved_continue{tcontinuenode_impl};
  tsavedglobal<const tcgexceptionstatehandlerclass*> saved_handler{exception_state_handler_class};
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
};

// ---------------------------------------------------------------------------
// In-tests

TEST_F(SetCaseTest, AConstantSetOfFewRunsBecomesJumps) {
  tdef* bytes = set_of(byte_def, 0, 255);
  struct tcase {
    std::vector<int32_t> elements;
    lines_t expected;  // after the element's move into a register
  } cases[] = {
      // The empty set: only the jump to the false label.
      {{}, {"jump FALSE"}},
      // Every byte: one unconditional jump to the true label.
      {[] {
         std::vector<int32_t> all;
         for (int32_t e = 0; e < 256; ++e) all.push_back(e);
         return all;
       }(),
       {"jump TRUE", "jump FALSE"}},
      // 3, 10..12, 20: the first range subtracts its start; later
      // comparisons are relative to it.
      {{3, 10, 11, 12, 20},
       {"load OS_32 3 -> C", "jump if W OC_EQ C OS_32 to TRUE", "OP_SUB OS_32 10 -> W",
        "load OS_32 3 -> C", "jump if W OC_B C OS_32 to TRUE", "load OS_32 10 -> C",
        "jump if W OC_EQ C OS_32 to TRUE", "jump FALSE"}},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tcginnode> node = in_test(
        new tplacednode(byte_def, in_reg(LOC_REGISTER, ireg(900, R_SUBNONE), byte_def)),
        constant_set(bytes, c.elements));
    generate_node_code(node.get());
    ASSERT_EQ(node->location.kind, LOC_JUMP);
    lines_t lines = code();
    ASSERT_FALSE(lines.empty());
    // The element's register copy: "move OS_8 OS_32 ireg900 -> W".
    const std::string working = lines.front().substr(lines.front().rfind(' ') + 1);
    lines.erase(lines.begin());
    for (std::string& line : lines) {
      auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at)) {
          const size_t end = at + from.size();
          if (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end]))) {
            at = end;
            continue;
          }
          line.replace(at, from.size(), to);
          at += to.size();
        }
      };
      replace(node->location.jump_if_true->name(), "TRUE");
      replace(node->location.jump_if_false->name(), "FALSE");
      replace(working, "W");
      // The registers that hold the constants compared with.
      if (line.compare(0, 5, "load ") == 0) line = line.substr(0, line.rfind(' ') + 1) + "C";
      if (line.compare(0, 8, "jump if ") == 0) {
        const size_t to = line.find(" OS_");
        const size_t space = line.rfind(' ', to - 1);
        line = line.substr(0, space + 1) + "C" + line.substr(to);
      }
    }
    EXPECT_EQ(lines, c.expected) << c.elements.size() << " elements";
  }
}

// At most 5 runs become jumps (8 when optimising for size); against a
// small set, with an element below 32, at most 3.
TEST_F(SetCaseTest, TheNumberOfRunsLimitsTheJumps) {
  std::unique_ptr<tcginnode> node = in_test(nullptr, nullptr);
  struct tcase {
    int32_t runs;
    bool small_set, for_size, possible;
  } cases[] = {
      {5, false, false, true}, {6, false, false, false}, {6, false, true, true},
      {8, false, true, true},  {9, false, true, false},  {3, true, false, true},
      {4, true, true, false},
  };
  for (const tcase& c : cases) {
    if (c.for_size)
      active_settings.optimizer_switch_set.include(cs_opt_size);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_size);
    tconstsetbytes value{};
    // Runs of two elements three apart: 0-1, 3-4, 6-7, ...
    for (int32_t r = 0; r < c.runs; ++r)
      for (int32_t e = 3 * r; e < 3 * r + 2; ++e) value[e / 8] |= static_cast<uint8_t>(1u << (e % 8));
    Tsetparts parts{};
    uint8_t count = 0;
    EXPECT_EQ(node->split_set_into_ranges(value, parts, count, c.small_set), c.possible)
        << c.runs << " runs";
    if (c.possible) {
      EXPECT_EQ(count, c.runs);
      EXPECT_TRUE(parts[c.runs].is_range);
      EXPECT_EQ(parts[c.runs].range_start, 3 * (c.runs - 1));
      EXPECT_EQ(parts[c.runs].range_stop, 3 * (c.runs - 1) + 1);
    }
  }
}

// An element in a register variable keeps its value whichever way the test
// goes: jumps, small sets, guarded and masked bit tests.
TEST_F(SetCaseTest, AnElementInARegisterVariableIsNeverChanged) {
  const TRegister variable = ireg(900, R_SUBNONE);
  tdef* bytes = set_of(byte_def, 0, 255);
  tdef* small = set_of(byte_def, 0, 31);
  tdef* from_16 = set_of(byte_def, 16, 255);
  tdef* subrange = keep(corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(20),
                                        constexpr_from_int64(40), false));
  struct tcase {
    const char* what;
    tdef* element_def;
    std::function<tnode*()> set;
  } cases[] = {
      {"jumps", byte_def, [&] { return constant_set(bytes, {3, 10, 11, 12, 20}); }},
      {"small set", byte_def,
       [&] { return new tplacednode(small, in_reg(LOC_REGISTER, ireg(901, R_SUBNONE), small)); }},
      {"guarded", longint_def, [&] { return new tplacednode(bytes, in_memory_at(0)); }},
      {"based", subrange, [&] { return new tplacednode(from_16, in_memory_at(0)); }},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tcginnode> node =
        in_test(new tplacednode(c.element_def, in_reg(LOC_CREGISTER, variable, c.element_def)),
                c.set());
    generate_node_code(node.get());
    for (const std::string& line : code())
      EXPECT_EQ(line.find("-> ireg900"), std::string::npos) << c.what << ": " << line;
  }
}

// An element whose type reaches beyond the set's range is tested under a
// guard that yields 0 outside it; an element inside the range is not.
TEST_F(SetCaseTest, AnElementThatMayLieOutsideTheSetIsGuarded) {
  tdef* bytes = set_of(byte_def, 0, 255);
  struct tcase {
    tdef* element_def;
    bool guarded;
  } cases[] = {{longint_def, true}, {ulong_def, true}, {byte_def, false}};
  for (const tcase& c : cases) {
    std::unique_ptr<tcginnode> node = in_test(
        new tplacednode(c.element_def, in_reg(LOC_REGISTER, ireg(900, R_SUBNONE), c.element_def)),
        new tplacednode(bytes, in_memory_at(0)));
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_REGISTER);
    const lines_t lines = code();
    EXPECT_EQ(count_starting(lines, "if"), c.guarded ? 1u : 0u);
    if (!c.guarded) continue;
    // push, if, stack down, result := 0, else, the bit test, end_if.
    size_t at = 0;
    while (at < lines.size() && lines[at] != "if") ++at;
    ASSERT_GE(at, 1u);
    ASSERT_LT(at + 3, lines.size());
    EXPECT_EQ(lines[at - 1].rfind("push ", 0), 0u) << lines[at - 1];
    EXPECT_NE(lines[at - 1].find(" OC_A 255 "), std::string::npos) << lines[at - 1];
    EXPECT_EQ(lines[at + 1], "stack down 1");
    EXPECT_EQ(lines[at + 2].rfind("load OS_32 0 -> ", 0), 0u) << lines[at + 2];
    EXPECT_EQ(lines[at + 3], "else");
    EXPECT_EQ(lines.back().rfind("move OS_32 OS_8", 0), 0u) << lines.back();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "end_if"), 1);
  }
}

// The first pass announces a jump result exactly when the test becomes
// comparisons.
TEST_F(SetCaseTest, TheFirstPassExpectsJumpsForAFewRunsOfAConstantSet) {
  tdef* bytes = set_of(byte_def, 0, 255);
  std::unique_ptr<tcginnode> by_jumps = in_test(
      new tplacednode(byte_def, in_reg(LOC_REGISTER, ireg(900, R_SUBNONE), byte_def)),
      constant_set(bytes, {1, 2, 3, 9}));
  EXPECT_EQ(by_jumps->first_pass(), nullptr);
  EXPECT_EQ(by_jumps->expectloc, LOC_JUMP);
  std::unique_ptr<tcginnode> by_bits = in_test(
      new tplacednode(byte_def, in_reg(LOC_REGISTER, ireg(900, R_SUBNONE), byte_def)),
      new tplacednode(bytes, in_memory_at(0)));
  EXPECT_EQ(by_bits->first_pass(), nullptr);
  EXPECT_EQ(by_bits->expectloc, LOC_REGISTER);
}

TEST_F(SetCaseTest, AConstantElementOutsideTheSetIsAnInternalError) {
  tdef* bytes = set_of(byte_def, 0, 255);
  tlocation constant;
  clear_location(constant, LOC_CONSTANT, OS_32);
  constant.const_value = 300;
  std::unique_ptr<tcginnode> node = in_test(new tplacednode(longint_def, constant),
                                            new tplacednode(bytes, in_memory_at(0)));
  expect_internal_error(2007020402, [&] { generate_node_code(node.get()); });
  code();
}

// ---------------------------------------------------------------------------
// Case statements

struct tlabelspec {
  int64_t low, high;
  int32_t block;
};

class CaseStatementTest : public SetCaseTest {
protected:
  // A case over a selector in a register of the type, with a marker block
  // per block number and an else block (-1) when asked for.
  std::unique_ptr<tcgcasenode> case_of(tdef* selector_def, const std::vector<tlabelspec>& labels,
                                       bool with_else) {
    std::unique_ptr<tcgcasenode> node(static_cast<tcgcasenode*>(tcasenode_impl->create(
        ctor_node_create{},
        new tplacednode(selector_def, in_reg(LOC_REGISTER, ireg(900, R_SUBNONE), selector_def)))));
    int32_t blocks = 0;
    for (const tlabelspec& label : labels) blocks = std::max(blocks, label.block + 1);
    for (int32_t b = 0; b < blocks; ++b) node->store_block(b, new tblockmarker(b));
    for (const tlabelspec& label : labels)
      node->add_ordinal_label(label.block, constexpr_from_int64(label.low),
                              constexpr_from_int64(label.high));
    if (with_else) node->set_else_block(new tblockmarker(-1));
    return node;
  }
  // Where each selector value of low..high goes (the block number, -1 for
  // the else block, -2 when no block ran).
  std::vector<int64_t> run(const lines_t& lines, tdef* selector_def, int64_t low, int64_t high) {
    std::vector<int64_t> result;
    for (int64_t v = low; v <= high; ++v) {
      tlineinterpreter machine;
      machine.reg("ireg900") = static_cast<uint64_t>(v);
      machine.reg(marker) = static_cast<uint64_t>(-2);
      machine.run(lines);
      int64_t went = static_cast<int64_t>(machine.reg(marker));
      if (size_class_of_def(selector_def) != OS_64) went = static_cast<int32_t>(went);
      result.push_back(went);
    }
    return result;
  }
  static std::vector<int64_t> expected(const std::vector<tlabelspec>& labels, bool with_else,
                                       int64_t low, int64_t high) {
    std::vector<int64_t> result;
    for (int64_t v = low; v <= high; ++v) {
      int64_t went = with_else ? -1 : -2;
      for (const tlabelspec& label : labels)
        if (v >= label.low && v <= label.high) went = label.block;
      result.push_back(went);
    }
    return result;
  }
};

TEST_F(CaseStatementTest, EveryStrategySendsEachValueToItsBlock) {
  auto singles = [](int32_t n) {
    std::vector<tlabelspec> labels;
    for (int32_t i = 0; i < n; ++i) labels.push_back({2 * i + 1, 2 * i + 1, i % 7});
    return labels;
  };
  struct tcase {
    const char* what;
    tdef* selector_def;
    std::vector<tlabelspec> labels;
    bool level1, with_else;
    int64_t low, high;
  } cases[] = {
      {"subtraction chain", byte_def,
       {{0, 0, 0}, {3, 5, 1}, {7, 7, 2}, {9, 20, 0}, {22, 22, 3}}, false, true, 0, 30},
      {"subtraction chain from the type's low bound", byte_def,
       {{0, 4, 0}, {5, 5, 1}, {6, 10, 2}}, false, false, 0, 15},
      {"signed, negative lowest: comparison chain", longint_def,
       {{-10, -5, 0}, {-4, -4, 1}, {-2, 3, 2}, {4, 9, 3}, {12, 12, 0}}, false, true, -15, 15},
      {"one value", longint_def, {{7, 7, 0}}, true, true, 0, 10},
      {"one range", longint_def, {{3, 6, 0}}, true, true, 0, 10},
      {"63 labels: subtraction chain", longint_def, singles(63), true, true, -2, 130},
      {"64 labels: comparison tree", longint_def, singles(64), true, true, -2, 132},
      {"100 ranges and values: comparison tree", longint_def,
       [] {
         std::vector<tlabelspec> labels;
         for (int32_t i = 0; i < 100; ++i)
           labels.push_back({5 * i - 200, 5 * i - 200 + (i % 3), i % 5});
         return labels;
       }(),
       true, false, -210, 310},
  };
  for (const tcase& c : cases) {
    if (c.level1)
      active_settings.optimizer_switch_set.include(cs_opt_level1);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_level1);
    std::unique_ptr<tcgcasenode> node = case_of(c.selector_def, c.labels, c.with_else);
    generate_node_code(node.get());
    const lines_t lines = code();
    EXPECT_EQ(run(lines, c.selector_def, c.low, c.high),
              expected(c.labels, c.with_else, c.low, c.high))
        << c.what;
  }
}

// With cs_opt_level1 and no jump tables, 64 labels use the comparison tree
// (no subtraction; the labels relinked into a balanced tree under the case
// node) and 63 the subtraction chain.
TEST_F(CaseStatementTest, SixtyFourLabelsMakeAComparisonTree) {
  active_settings.optimizer_switch_set.include(cs_opt_level1);
  for (int32_t n : {63, 64}) {
    std::vector<tlabelspec> labels;
    for (int32_t i = 0; i < n; ++i) labels.push_back({2 * i, 2 * i, i % 3});
    std::unique_ptr<tcgcasenode> node = case_of(longint_def, labels, false);
    generate_node_code(node.get());
    const lines_t lines = code();
    if (n == 63) {
      EXPECT_GT(count_starting(lines, "OP_SUB"), 0u);
      continue;
    }
    EXPECT_EQ(count_starting(lines, "OP_SUB"), 0u);
    // The root is the middle label, and the tree is 6 levels deep.
    ASSERT_NE(node->case_labels, nullptr);
    EXPECT_EQ(constexpr_to_int64(node->case_labels->low_value), 2 * 31);
    std::function<int32_t(const tcaselabel*)> depth = [&](const tcaselabel* t) {
      return t == nullptr ? 0 : 1 + std::max(depth(t->lower_tree), depth(t->upper_tree));
    };
    EXPECT_EQ(depth(node->case_labels), 7);
    EXPECT_EQ(node->label_count(), 64);
  }
}

TEST_F(CaseStatementTest, ACaseWithoutElseEndsWhereValuesWithoutLabelGo) {
  std::unique_ptr<tcgcasenode> node = case_of(byte_def, {{1, 1, 0}, {5, 9, 1}}, false);
  generate_node_code(node.get());
  EXPECT_EQ(node->else_label, node->end_label);
  const lines_t lines = code();
  // The end label is placed once, last; no else code.
  EXPECT_EQ(lines.back(), node->end_label->name() + ":");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), node->end_label->name() + ":"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("load OS_S32 -1 -> ireg999")), 0);
  // The blocks' labels are cleared afterwards.
  for (tcaseblock* block : node->case_blocks) EXPECT_EQ(block->block_code_label, nullptr);

  std::unique_ptr<tcgcasenode> with_else = case_of(byte_def, {{1, 1, 0}}, true);
  generate_node_code(with_else.get());
  EXPECT_NE(with_else->else_label, with_else->end_label);
  code();
}

// A block without statement gets no code and ends at the end label; with
// cs_opt_level2 so does a block of only an empty statement.
TEST_F(CaseStatementTest, EmptyBlocksGetNoCode) {
  for (bool level2 : {false, true}) {
    if (level2)
      active_settings.optimizer_switch_set.include(cs_opt_level2);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_level2);
    std::unique_ptr<tcgcasenode> node = case_of(byte_def, {{1, 1, 0}, {3, 3, 1}, {5, 5, 2}}, true);
    // Block 1 has no statement, block 2 a block with an empty statement.
    node->store_block(1, nullptr);
    node->store_block(
        2, tblocknode_impl->create(
               ctor_node_create{},
               tstatementnode_impl->create(ctor_node_create{},
                                           tnothingnode_impl->create(ctor_node_create{}),
                                           nullptr)));
    generate_node_code(node.get());
    const lines_t lines = code();
    EXPECT_EQ(run(lines, byte_def, 0, 6), (std::vector<int64_t>{-1, 0, -1, -2, -1, -2, -1}))
        << level2;
    // The labels of blocks that have code are placed; an empty block has
    // one only without cs_opt_level2.
    EXPECT_EQ(count_starting(lines, "jump " + node->end_label->name()), level2 ? 1u : 2u);
  }
}

// With cs_opt_level2 a block that is only a goto gets no code: its labels
// branch straight to the goto's target.
TEST_F(CaseStatementTest, ABlockThatOnlyJumpsBranchesToTheGotosTarget) {
  init_ncgflw();
  active_settings.optimizer_switch_set.include(cs_opt_level2);
  auto* symbol = new tlabelsym(ctor_sym_create{}, "target");
  std::unique_ptr<tnode> target(tlabelnode_impl->create(ctor_node_create{}, nullptr, symbol));
  std::unique_ptr<tcgcasenode> node = case_of(byte_def, {{1, 1, 0}, {3, 3, 1}}, true);
  tnode* jump = tgotonode_impl->create(ctor_node_create{}, symbol);
  static_cast<tgotonode*>(jump)->target_label = static_cast<tlabelnode*>(target.get());
  node->store_block(1, jump);
  generate_node_code(node.get());
  const std::string target_name =
      static_cast<tcglabelnode*>(target.get())->asm_label()->name();
  const lines_t lines = code();
  size_t branches = 0, jumps = 0;
  for (const std::string& line : lines) {
    if (line.size() > target_name.size() &&
        line.compare(line.size() - target_name.size(), target_name.size(), target_name) == 0)
      (line.rfind("jump if ", 0) == 0 ? branches : jumps)++;
  }
  EXPECT_EQ(branches, 1u);
  EXPECT_EQ(jumps, 0u);  // the goto itself generates nothing
  EXPECT_TRUE(flow_control_state.contains(fc_gotolabel));
  node.reset();
}

}  // namespace
