// Code generation of binary operators on the recording target.  Operands
// are leaves placed where a test wants them (memory, registers, register
// variables, constants); each leaf records its own evaluation as a line
// that sets a marker register, so running the recorded lines shows which
// operands were evaluated, in which order, and what the operator computed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "codegen/nodes/ncgadd.h"
#include "codegen/nodes/ncgcon.h"
#include "hlcgobj_fixture.h"
#include "nodes/nset.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ptr.h"

namespace {

using lines_t = std::vector<std::string>;

// An operand whose code is a marker ("load OS_32 1 -> mark_reg_NAME") and
// whose location is the one the test placed.  It notes whether the
// operator generated it inside flow control.
class tplaced : public ttestleaf {
public:
  // ttestleaf is not given the type, so the body stores it in resultdef. The operator chooses
  // between its boolean, ordinal, set and float paths by the operands' types, so a leaf without
  // one could not steer it.
  tplaced(const std::string& operand_name, tdef* def, const tlocation& at)
      : ttestleaf(ctor_node_create{}, nothingn, 0), name(operand_name), placed(at) {
    resultdef = def;
  }
  // The location is filled in only here, as a copy of placed. The operator may then rewrite the
  // leaf's location, for instance into LOC_JUMP, and placed still holds what the test asked for.
  void generate_code() override {
    current_asm_data->current_list->append_item(
        new tai_comment("load OS_32 1 -> mark_reg_" + name));
    // The flag has to be sampled during evaluation. The operator restores flow_control_state once
    // the operand is done, so a reading taken after generation would show the restored value.
    in_flow_control = flow_control_state.contains(fc_inflowcontrol);
    location = placed;
  }
  std::string name;
  tlocation placed;
  bool in_flow_control = false;
};

// A set element that stands for its element's value, as the set nodes'
// code generator makes it.
class tplacedelement : public tsetelementnode {
public:
  using tsetelementnode::tsetelementnode;
  // Only the left child, the element itself, is generated. A range's upper bound in the right
  // child gets no code here, so a range has to be refused by the operator and cannot be noticed at
  // this point.
  void generate_code() override {
    generate_node_code(left);
    duplicate_location(location, left->location);
  }
};

// The recording generator with checked operations: the unchecked
// operation, then "overflow flag of OP" when a check is asked for (the
// overflow location becomes LOC_FLAGS); the check itself is "overflow
// check", naming whether it received those flags.
class tcheckinghlcg : public ttesthlcg {
public:
  // The two checked operations record the same instruction line as their unchecked forms and put
  // the overflow note after it. Dropping the lines that start with "overflow" therefore leaves a
  // program that computes the same result.
  void apply_op_constant_register_into_register_checked(TAsmList* list, topcg operation,
                                                        tdef* def, int64_t value,
                                                        TRegister source, TRegister destination,
                                                        bool check, tlocation& overflow) override {
    apply_op_constant_register_into_register(list, operation, def, value, source, destination);
    note_check(list, operation, check, overflow);
  }
  void apply_op_registers_into_register_checked(TAsmList* list, topcg operation, tdef* def,
                                                TRegister source1, TRegister source2,
                                                TRegister destination, bool check,
                                                tlocation& overflow) override {
    apply_op_registers_into_register(list, operation, def, source1, source2, destination);
    note_check(list, operation, check, overflow);
  }
  // The location and type of the checked value are ignored. Only the kind of the overflow location
  // shows in the line, which is how a test tells a check fed by a checked operation from one that
  // got no flags.
  void emit_overflow_check_at(TAsmList* list, const tlocation&, tdef*,
                              const tlocation& overflow) override {
    list->append_item(new tai_comment(overflow.kind == LOC_FLAGS ? "overflow check of flags"
                                                                 : "overflow check"));
  }

private:
  // Without a check the overflow location is left as the caller passed it. Setting LOC_FLAGS in
  // that case would make a later check claim flags that no operation produced.
  static void note_check(TAsmList* list, topcg operation, bool check, tlocation& overflow) {
    if (!check) return;
    list->append_item(new tai_comment("overflow flag of " + operation_name(operation)));
    clear_location(overflow, LOC_FLAGS, OS_NO);
  }
};

// Drives one operator node at a time: a test builds it with node(), generates it into the current
// code list, takes the lines with code(), and runs them in a tlineinterpreter. The node's final
// location says where the result is: a register for run_for_register, a pair of labels for
// run_for_jump.
class AddNodeTest : public HighLevelGeneratorTest {
protected:
  // The base set-up runs first, then the two init calls put the code-generating classes in the
  // node class variables. The saved_ members are initialised when the fixture is constructed,
  // before this runs, so they hold the values from before those calls.
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgcon();
    init_ncgadd();
    // This points at a member of the fixture, so the generator lives exactly as long as the test
    // object. The nodes are declared after it and are destroyed before it.
    current_high_level_generator = &checking;
    flow_control_state = tflowcontrol{};
    // Tests that need a one-byte set raise this to 1 before creating the set type. Under 0, a set
    // of 0..31 takes four bytes.
    active_settings.set_alloc_size = 0;
  }

  // Operand locations.
  static tlocation memory(int32_t displacement, tdef* def) {
    // The displacement is also the index into the interpreter's memory array, so an operand placed
    // at 4 reads what the test stored from memory[4] on.
    tlocation location;
    clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(def), 1,
                                tvolatilityset{});
    location.mem_ref = at(displacement);
    return location;
  }
  static tlocation constant_location(int64_t value, tdef* def) {
    tlocation location;
    clear_location(location, LOC_CONSTANT, size_class_of_def(def));
    location.const_value = value;
    return location;
  }
  // The register comes from the generator under test, so it cannot clash with the ones the
  // operator allocates later. Passing LOC_CREGISTER makes it a register variable, which the
  // operator may read but must not write.
  tlocation register_location(tdef* def, TCGLoc kind = LOC_REGISTER) {
    tlocation location;
    clear_location(location, kind, size_class_of_def(def));
    location.reg = checking.new_int_register(&list, def);
    // The allocation is made on the fixture's own scratch list and discarded, so nothing of it
    // appears among the lines that code() returns.
    list.free_all_items();
    return location;
  }

  // The leaf is returned as a bare pointer and belongs to the operator it is handed to. Adding it
  // to nodes as well would delete it twice.
  tplaced* operand(const std::string& name, tdef* def, const tlocation& at) {
    return new tplaced(name, def, at);
  }
  // Creation goes through the class variable, so the constant is of the class that init_ncgcon
  // installed. No type check pass runs on these trees, which is why resultdef is set by hand.
  tnode* ordinal_constant(int64_t value, tdef* def) {
    tnode* made =
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), def, false);
    made->resultdef = def;
    return made;
  }

  // The operator node, owned by the test, with the switches it is
  // generated under.
  tcgaddnode* node(tnodetype kind, tnode* left, tnode* right, tdef* result,
                   tlocalswitches switches = {}) {
    // Use this for the root of a tree only. An operator that becomes a child of another must come
    // from operand_node, because its parent deletes it.
    tcgaddnode* made = operand_node(kind, left, right, result, switches);
    nodes.emplace_back(made);
    return made;
  }
  // The same, owned by the node it becomes an operand of.
  static tcgaddnode* operand_node(tnodetype kind, tnode* left, tnode* right, tdef* result,
                                  tlocalswitches switches = {}) {
    // The class variable's create returns a more general node type, hence the cast; it also
    // confirms that init_ncgadd is in effect. The result type and switches are then set by hand,
    // since no earlier pass fills them in.
    auto* made = dynamic_cast<tcgaddnode*>(taddnode_impl->create(ctor_node_create{}, kind, left,
                                                                 right));
    EXPECT_NE(made, nullptr);
    made->resultdef = result;
    made->localswitches = switches;
    return made;
  }

  // The recorded lines of the routine's code list; the list is emptied.
  lines_t code() {
    // Comments become instruction lines and labels become "name:" lines, the form the interpreter
    // jumps to. Other items are left out. Because the list is emptied, each call returns only what
    // was generated since the last one, which the loops over cases depend on.
    lines_t result;
    TAsmList* code_list = current_asm_data->current_list.get();
    for (auto* item = code_list->first; item != nullptr; item = item->next) {
      if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
      else if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
    }
    code_list->free_all_items();
    return result;
  }
  // The overflow notes are not instructions, so they are taken out before the lines are run.
  static lines_t without_overflow_lines(const lines_t& lines) {
    lines_t result;
    for (const std::string& line : lines)
      if (line.rfind("overflow", 0) != 0) result.push_back(line);
    return result;
  }
  // Matching is by prefix, so "overflow check" finds both the check with flags and the one
  // without.
  static lines_t starting(const lines_t& lines, const std::string& word) {
    lines_t result;
    for (const std::string& line : lines)
      if (line.rfind(word, 0) == 0) result.push_back(line);
    return result;
  }
  // A line that is absent yields lines.size(), which compares greater than every real position. An
  // ordering test should therefore first assert that the line it measures against was found.
  static size_t index_of(const lines_t& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
  }

  // Runs the lines with the memory given and answers the value in the
  // node's result register.
  static uint64_t run_for_register(const lines_t& lines, const tnode* result,
                                   const std::vector<std::pair<int32_t, uint64_t>>& memory_bytes,
                                   tlineinterpreter& machine) {
    // Each value is written as eight little-endian bytes, cut off at byte 32, and a later pair
    // overwrites an earlier one. With {0, -7} and {4, 100}, bytes 0 to 7 first become F9 FF FF and
    // so on, then bytes 4 to 11 become 64 00 00 and so on, leaving -7 and 100 as two 32-bit
    // values. Pairs must be listed by rising displacement, or the wide write of a lower one would
    // destroy its neighbour.
    for (const auto& [displacement, value] : memory_bytes)
      for (int i = 0; i < 8 && displacement + i < 32; ++i)
        machine.memory.at(displacement + i) = static_cast<uint8_t>(value >> (8 * i));
    machine.run(without_overflow_lines(lines));
    // This needs a node whose result is in a register. The machine belongs to the caller, who can
    // preset registers or memory before the run and read the marker registers after it.
    return machine.reg(trecordinghlcg::text(result->location.reg));
  }

  // Runs the lines of a node in LOC_JUMP with its labels and answers the
  // truth it jumped to.
  static bool run_for_jump(const lines_t& lines, const tnode* result, tlineinterpreter& machine) {
    // The tail appended here gives the node's two labels a destination: the true label loads 1
    // into answer_reg and jumps over the false part, the false label loads 0. The true label comes
    // directly after the generated code, so code that ran off its end would answer true.
    lines_t program = lines;
    const std::string true_name = result->location.jump_if_true->name();
    const std::string false_name = result->location.jump_if_false->name();
    program.insert(program.end(),
                   {true_name + ":", "load OS_32 1 -> answer_reg", "jump done", false_name + ":",
                    "load OS_32 0 -> answer_reg", "done:"});
    machine.run(program);
    return machine.reg("answer_reg") != 0;
  }

  // Declaration order matters: members are destroyed in reverse, so the nodes go before the
  // generator they were generated with.
  tcheckinghlcg checking;
  std::vector<std::unique_ptr<tnode>> nodes;
  tsavedglobal<const taddnodeclass*> saved_add{taddnode_impl};
  tsavedglobal<const tordconstnodeclass*> saved_ordconst{tordconstnode_impl};
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
};

// No operands are needed, because only the dynamic class is examined. The clone is checked too,
// since a copy that fell back to the general class would lose the code generation methods.
TEST_F(AddNodeTest, StartUpPutsTheOperatorClassInItsNodeClassVariable) {
  std::unique_ptr<tnode> sum(taddnode_impl->create(ctor_node_create{}, addn, nullptr, nullptr));
  EXPECT_NE(dynamic_cast<tcgaddnode*>(sum.get()), nullptr);
  std::unique_ptr<tnode> copy(sum->clone());
  EXPECT_NE(dynamic_cast<tcgaddnode*>(copy.get()), nullptr);
}

// ---------------------------------------------------------------------------
// Booleans

TEST_F(AddNodeTest, AndAndOrOfBooleansShortCircuitUnlessFullEvaluationIsAsked) {
  // The rule behind the table: an and or an or short-circuits unless full evaluation is switched
  // on, and anf_short_bool on the node overrides that switch. An xor needs both operands to know
  // its result, so neither setting changes it.
  struct tcase {
    const char* what;
    tnodetype kind;
    bool full_evaluation;
    bool short_bool_flag;
    bool short_circuits;
  } cases[] = {
      {"or", orn, false, false, true},
      {"and", andn, false, false, true},
      {"or under full evaluation", orn, true, false, false},
      {"and under full evaluation", andn, true, false, false},
      {"and marked short under full evaluation", andn, true, true, true},
      {"or marked short under full evaluation", orn, true, true, true},
      {"xor", xorn, false, false, false},
      {"xor marked short", xorn, false, true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tlocalswitches switches;
    if (c.full_evaluation) switches.include(cs_full_boolean_eval);
    for (int a = 0; a <= 1; ++a) {
      for (int b = 0; b <= 1; ++b) {
        SCOPED_TRACE("a = " + std::to_string(a) + ", b = " + std::to_string(b));
        // The tree is rebuilt for every pair of values because generation rewrites the locations
        // of the node and its operands. The two booleans sit in adjacent bytes, 0 and 1.
        tcgaddnode* op = node(c.kind, operand("a", boolean_def, memory(0, boolean_def)),
                              operand("b", boolean_def, memory(1, boolean_def)), boolean_def,
                              switches);
        if (c.short_bool_flag) op->addnodeflags.include(anf_short_bool);
        generate_node_code(op);
        const lines_t lines = code();
        tlineinterpreter machine;
        machine.memory[0] = static_cast<uint8_t>(a);
        machine.memory[1] = static_cast<uint8_t>(b);
        const bool expected = c.kind == orn ? (a || b) : c.kind == andn ? (a && b) : (a != b);
        if (c.short_circuits) {
          ASSERT_EQ(op->location.kind, LOC_JUMP);
          // A short-circuit result is made from jumps alone, so no arithmetic or logical
          // instruction may appear.
          EXPECT_TRUE(starting(lines, "OP_").empty());
          EXPECT_EQ(run_for_jump(lines, op, machine), expected);
          // b runs only where a does not decide.
          const bool b_needed = c.kind == orn ? a == 0 : a == 1;
          EXPECT_EQ(machine.reg("mark_reg_b"), b_needed ? 1u : 0u);
        } else {
          ASSERT_EQ(op->location.kind, LOC_REGISTER);
          // Only the lowest bit is compared; the higher bits of the result register are not looked
          // at. The empty list writes no memory, so the two bytes set above stay in place.
          EXPECT_EQ(run_for_register(lines, op, {}, machine) & 1, expected ? 1u : 0u);
          EXPECT_EQ(machine.reg("mark_reg_b"), 1u);
        }
        EXPECT_EQ(machine.reg("mark_reg_a"), 1u);
      }
    }
  }
}

// In an or, a true left operand settles the answer, so its true label serves the whole node. A
// false one falls to its false label, where the right operand starts, and the right operand's two
// labels become the node's. An and mirrors this with the labels exchanged.
TEST_F(AddNodeTest, ShortCircuitOrKeepsTheLeftTrueLabelAndGeneratesRightAfterTheLeftFalseLabel) {
  auto* a = operand("a", boolean_def, memory(0, boolean_def));
  auto* b = operand("b", boolean_def, memory(1, boolean_def));
  tcgaddnode* op = node(orn, a, b, boolean_def);
  generate_node_code(op);
  const lines_t lines = code();
  ASSERT_EQ(op->location.kind, LOC_JUMP);
  // The leaf was placed in memory, so finding it in LOC_JUMP shows that the operator itself turned
  // the loaded value into a jump.
  ASSERT_EQ(a->location.kind, LOC_JUMP);
  EXPECT_EQ(op->location.jump_if_true, a->location.jump_if_true);
  EXPECT_NE(op->location.jump_if_false, a->location.jump_if_false);
  EXPECT_EQ(b->location.jump_if_true, op->location.jump_if_true);
  EXPECT_EQ(b->location.jump_if_false, op->location.jump_if_false);
  const size_t false_label = index_of(lines, a->location.jump_if_false->name() + ":");
  ASSERT_LT(false_label, lines.size());
  EXPECT_LT(index_of(lines, "load OS_32 1 -> mark_reg_a"), false_label);
  EXPECT_GT(index_of(lines, "load OS_32 1 -> mark_reg_b"), false_label);
  // The right operand is conditional code; the state is restored after it.
  EXPECT_FALSE(a->in_flow_control);
  EXPECT_TRUE(b->in_flow_control);
  EXPECT_FALSE(flow_control_state.contains(fc_inflowcontrol));

  // And: the right operand follows the left true label; the false label
  // is the left one.
  auto* c = operand("c", boolean_def, memory(0, boolean_def));
  auto* d = operand("d", boolean_def, memory(1, boolean_def));
  tcgaddnode* both = node(andn, c, d, boolean_def);
  // The first half left the flag clear, so it is set here on purpose. An operator that simply
  // cleared it after the right operand, instead of restoring the earlier state, would pass the
  // first half and fail this one.
  flow_control_state.include(fc_inflowcontrol);
  generate_node_code(both);
  const lines_t and_lines = code();
  EXPECT_EQ(both->location.jump_if_false, c->location.jump_if_false);
  EXPECT_NE(both->location.jump_if_true, c->location.jump_if_true);
  EXPECT_GT(index_of(and_lines, "load OS_32 1 -> mark_reg_d"),
            index_of(and_lines, c->location.jump_if_true->name() + ":"));
  // A state that was set before stays set.
  EXPECT_TRUE(flow_control_state.contains(fc_inflowcontrol));
}

TEST_F(AddNodeTest, FullBooleanOperandsInJumpsBecomeRegistersOfTheResultType) {
  // Two nested short-circuit ors under an xor: the xor evaluates both in
  // full, turning their jumps into registers.
  auto* inner_left = operand_node(orn, operand("a", boolean_def, memory(0, boolean_def)),
                                  operand("b", boolean_def, memory(1, boolean_def)), boolean_def);
  auto* inner_right = operand_node(orn, operand("c", boolean_def, memory(2, boolean_def)),
                                   operand("d", boolean_def, memory(3, boolean_def)), boolean_def);
  tcgaddnode* op = node(xorn, inner_left, inner_right, boolean_def);
  generate_node_code(op);
  const lines_t lines = code();
  EXPECT_EQ(inner_left->location.kind, LOC_REGISTER);
  EXPECT_EQ(inner_right->location.kind, LOC_REGISTER);
  // The code is generated once and run for each row on a fresh machine. In {0, 1, 0, 1} both ors
  // are true through their right operands, so the xor gives 0; in {1, 0, 0, 0} only the left or is
  // true, so it gives 1.
  for (const auto& [a, b, c, d] : std::vector<std::array<int, 4>>{
           {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}}) {
    tlineinterpreter machine;
    const bool expected = (a || b) != (c || d);
    EXPECT_EQ(run_for_register(lines, op,
                               {{0, uint64_t(a)}, {1, uint64_t(b)}, {2, uint64_t(c)},
                                {3, uint64_t(d)}},
                               machine) &
                  1,
              expected ? 1u : 0u);
  }
}

// ---------------------------------------------------------------------------
// Ordinal arithmetic

TEST_F(AddNodeTest, OrdinalArithmeticComputesWithConstantsOnEitherSide) {
  // x is -7 in memory at 0, y is 100 in memory at 4.
  struct tcase {
    const char* what;
    tnodetype kind;
    int left;   // 0: x, 1: y, else the constant 3 (an ordinal constant node)
    int right;
    int64_t expected;
  } cases[] = {
      {"x + y", addn, 0, 1, 93},     {"3 + x", addn, 2, 0, -4},  {"x + 3", addn, 0, 2, -4},
      {"x - y", subn, 0, 1, -107},   {"y - x", subn, 1, 0, 107}, {"3 - x", subn, 2, 0, 10},
      {"x - 3", subn, 0, 2, -10},    {"x * y", muln, 0, 1, -700}, {"3 * y", muln, 2, 1, 300},
      {"x and y", andn, 0, 1, -7 & 100}, {"x or 3", orn, 0, 2, -7 | 3},
      {"3 xor y", xorn, 2, 1, 3 ^ 100},
  };
  // The bitwise rows use two's complement: -7 ends in 11111001 and 100 is 01100100, so their and
  // is 01100000, or 96. By the same reckoning -7 or 3 is -5, and 3 xor 100 is 103.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [&](int which, const char* name) -> tnode* {
      if (which == 0) return operand(name, longint_def, memory(0, longint_def));
      if (which == 1) return operand(name, longint_def, memory(4, longint_def));
      return ordinal_constant(3, longint_def);
    };
    tcgaddnode* op = node(c.kind, make(c.left, "l"), make(c.right, "r"), longint_def);
    generate_node_code(op);
    const lines_t lines = code();
    ASSERT_EQ(op->location.kind, LOC_REGISTER);
    EXPECT_EQ(op->location.value_size, OS_S32);
    tlineinterpreter machine;
    const uint64_t value =
        run_for_register(lines, op, {{0, uint64_t(int64_t{-7})}, {4, 100}}, machine);
    // The register is read as a signed 64-bit number, so a negative 32-bit result such as -4 has
    // to come back sign-extended to match.
    EXPECT_EQ(static_cast<int64_t>(value), c.expected);
    // A constant is an operand of the operation itself, not loaded first,
    // except the minuend of a subtraction.
    const bool constant_loaded = !starting(lines, "load OS_S32 3 ->").empty();
    // Of the rows with 3 on the left, the addition, the multiplication and the xor can exchange
    // their operands and use 3 directly. For 3 - x an exchange would change the result, so 3 must
    // be loaded into a register first.
    EXPECT_EQ(constant_loaded, c.kind == subn && c.left == 2);
  }
}

TEST_F(AddNodeTest, AConstantOnTheLeftIsMovedToTheRight) {
  auto* x = operand("x", longint_def, register_location(longint_def));
  tcgaddnode* op = node(addn, ordinal_constant(5, longint_def), x, longint_def);
  generate_node_code(op);
  const lines_t lines = code();
  // The exchange is done on the tree itself: the children change places and nf_swapped records it.
  // Code that reads left and right after generation must allow for that.
  EXPECT_EQ(op->left, x);
  EXPECT_EQ(op->right->nodetype, ordconstn);
  EXPECT_TRUE(op->flags.contains(nf_swapped));
  ASSERT_EQ(starting(lines, "OP_").size(), 1u);
  // The constant appears as the operation's source operand, which shows that no register was
  // loaded with it.
  EXPECT_EQ(starting(lines, "OP_")[0].rfind("OP_ADD OS_S32 5 -> ", 0), 0u);

  // A constant that is still on the left after loading (not an ordinal
  // constant node) is swapped as well, but never for a subtraction.
  auto* y = operand("y", longint_def, register_location(longint_def));
  tcgaddnode* sum = node(addn, operand("k", longint_def, constant_location(9, longint_def)), y,
                         longint_def);
  generate_node_code(sum);
  EXPECT_EQ(sum->left, y);
  EXPECT_EQ(starting(code(), "OP_ADD OS_S32 9 -> ").size(), 1u);
}

TEST_F(AddNodeTest, RegisterVariablesAreOperandsButNeverChanged) {
  tlocation variable = register_location(longint_def, LOC_CREGISTER);
  auto* x = operand("x", longint_def, variable);
  tcgaddnode* op = node(subn, x, operand("y", longint_def, memory(4, longint_def)), longint_def);
  generate_node_code(op);
  const lines_t lines = code();
  const std::string kept = trecordinghlcg::text(variable.reg);
  // Any line whose destination is the variable's register would change the variable, whatever the
  // instruction, so every recorded line is searched.
  for (const std::string& line : lines)
    EXPECT_EQ(line.find("-> " + kept), std::string::npos) << line;
  EXPECT_NE(op->location.reg, variable.reg);
  tlineinterpreter machine;
  // The variable has no memory behind it, so its value is put straight into the register. With 8
  // in memory at 4 the subtraction gives 50 - 8 = 42.
  machine.reg(kept) = 50;
  EXPECT_EQ(static_cast<int64_t>(run_for_register(lines, op, {{4, 8}}, machine)), 42);
}

// One unsigned operand on either side is enough to choose the unsigned instruction, although the
// result type is the signed longint in every row. The last row shows that signed operands narrower
// than the result still multiply signed.
TEST_F(AddNodeTest, MultiplicationIsSignedOnlyWhenBothOperandsAreSigned) {
  struct tcase {
    tdef* left;
    tdef* right;
    const char* operation;
  } cases[] = {
      {longint_def, longint_def, "OP_IMUL"},
      {longint_def, ulong_def, "OP_MUL"},
      {ulong_def, longint_def, "OP_MUL"},
      {ulong_def, ulong_def, "OP_MUL"},
      {smallint_def, shortint_def, "OP_IMUL"},
  };
  for (const tcase& c : cases) {
    tcgaddnode* op = node(muln, operand("a", c.left, memory(0, c.left)),
                          operand("b", c.right, memory(4, c.right)), longint_def);
    generate_node_code(op);
    const lines_t operations = starting(code(), "OP_");
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].substr(0, operations[0].find(' ')), c.operation);
  }
}

TEST_F(AddNodeTest, OverflowChecksFollowAdditionSubtractionAndMultiplicationUnderQPlus) {
  tlocalswitches checked;
  checked.include(cs_check_overflow);
  tdef* pointer_def = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  struct tcase {
    const char* what;
    tnodetype kind;
    bool overflow_checks;
    bool internal;
    bool pointer;
    // Whether overflow lines are expected in the code. It is a field of the case, distinct from
    // the switch set of the same name outside the struct.
    bool checked;
  } cases[] = {
      {"addition", addn, true, false, false, true},
      {"subtraction", subn, true, false, false, true},
      {"multiplication", muln, true, false, false, true},
      {"and", andn, true, false, false, false},
      {"or", orn, true, false, false, false},
      {"xor", xorn, true, false, false, false},
      {"addition without checks", addn, false, false, false, false},
      {"addition made by the compiler", addn, true, true, false, false},
      {"pointer arithmetic", addn, true, false, true, false},
      {"pointer subtraction", subn, true, false, true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tdef* left_def = c.pointer ? pointer_def : longint_def;
    tcgaddnode* op = node(c.kind, operand("a", left_def, memory(0, left_def)),
                          operand("b", longint_def, memory(4, longint_def)), left_def,
                          c.overflow_checks ? checked : tlocalswitches{});
    if (c.internal) op->flags.include(nf_internal);
    // The node's own switches are in force while it is generated.
    active_settings.local_switch_set = op->localswitches;
    // The method reads the active switches, so they are installed by hand for this call. It
    // answers true for and, or and xor as well: it looks at the switches, the internal flag and
    // the pointer type, while the absence of a check for those operators is decided elsewhere.
    EXPECT_EQ(op->needs_overflow_check(), c.overflow_checks && !c.internal && !c.pointer);
    // With the active switches empty again, check lines can only come from the node's own
    // localswitches, which generate_node_code has to bring into force.
    active_settings.local_switch_set = tlocalswitches{};
    generate_node_code(op);
    const lines_t lines = code();
    if (c.checked) {
      // The check comes after the operation and receives its flags.
      ASSERT_GE(lines.size(), 2u);
      // The overflow note belongs to the operation, so it must stand directly before the check.
      // Any instruction between the two would push it out of the second-to-last place.
      EXPECT_EQ(lines[lines.size() - 2].rfind("overflow flag of ", 0), 0u);
      EXPECT_EQ(lines.back(), "overflow check of flags");
    } else {
      EXPECT_TRUE(starting(lines, "overflow").empty());
    }
  }
}

TEST_F(AddNodeTest, PointersEnumerationsAndDynamicArraysAreOrdinalOperations) {
  tdef* pointer_def = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  // The cast gives both entries the common type tdef*, which the list needs to deduce its element
  // type.
  for (tdef* def : {pointer_def, static_cast<tdef*>(dynamic_array(longint_def))}) {
    tcgaddnode* op = node(addn, operand("a", def, memory(0, def)),
                          operand("b", longint_def, memory(4, longint_def)), def);
    generate_node_code(op);
    tlineinterpreter machine;
    // The addition is plain, 1000 + 24 = 1024, with no scaling of the second operand by the
    // element size. With b at displacement 4, the first operand has to fit in the four bytes below
    // it.
    EXPECT_EQ(run_for_register(code(), op, {{0, 1000}, {4, 24}}, machine), 1024u);
  }
}

// ---------------------------------------------------------------------------
// Sets

TEST_F(AddNodeTest, SmallSetOperationsComputeOrAndNotAndXor) {
  // s = [1, 3, 5] in memory at 0, t = [3, 4] at 4, the constant k = [1, 4].
  tsetdef* set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 31, false));
  // The operands are placed four bytes apart, so another set size would make them overlap or be
  // read short.
  ASSERT_EQ(set_def->byte_size(), 4);
  // Bit n stands for element n, the base being 0. As an example, s - t is 101010 and not 011000,
  // which is 100010, the set [1, 5].
  const uint64_t s = 0b101010, t = 0b011000, k = 0b010010;
  struct tcase {
    const char* what;
    tnodetype kind;
    int left;  // 0: s, 1: t, 2: k
    int right;
    uint64_t expected;
    // A difference normally takes two instructions, a complement of the subtrahend and an and. For
    // k - s the subtrahend is in memory, so both remain even though the other operand is a
    // constant.
    int operations;  // instructions of the operation itself
  } cases[] = {
      {"s + t", addn, 0, 1, s | t, 1},       {"s * t", muln, 0, 1, s & t, 1},
      {"s >< t", symdifn, 0, 1, s ^ t, 1},   {"s - t", subn, 0, 1, s & ~t, 2},
      {"t - s", subn, 1, 0, t & ~s, 2},      {"k + s", addn, 2, 0, s | k, 1},
      // A constant subtrahend is complemented at compile time: one and.
      {"s - k", subn, 0, 2, s & ~k, 1},      {"k - s", subn, 2, 0, k & ~s, 2},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [&](int which, const char* name) -> tnode* {
      // The constant is a leaf with a LOC_CONSTANT location and not a constant node, so the
      // operator learns that it is constant only after generating it.
      if (which == 2) return operand(name, set_def, constant_location(k, set_def));
      return operand(name, set_def, memory(which * 4, set_def));
    };
    tcgaddnode* op = node(c.kind, make(c.left, "l"), make(c.right, "r"), set_def);
    generate_node_code(op);
    const lines_t lines = code();
    ASSERT_EQ(op->location.kind, LOC_REGISTER);
    EXPECT_EQ(static_cast<int>(starting(lines, "OP_").size()), c.operations);
    tlineinterpreter machine;
    EXPECT_EQ(run_for_register(lines, op, {{0, s}, {4, t}}, machine), c.expected);
  }
}

TEST_F(AddNodeTest, SetDifferenceOfOperandsOfDifferentSizesIsAnInternalError) {
  tsetdef* four = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 31, false));
  // The setting acts when a set type is created, so it changes between the two definitions. The
  // result is a four-byte and a one-byte set under the same operator.
  active_settings.set_alloc_size = 1;
  tsetdef* one = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 7, false));
  ASSERT_EQ(one->byte_size(), 1);
  tcgaddnode* op = node(subn, operand("a", four, memory(0, four)),
                        operand("b", one, memory(4, one)), four);
  expect_internal_error(ie_cgadd_set_difference_sizes, [&] { generate_node_code(op); });
}

TEST_F(AddNodeTest, SetPlusElementOrsTheElementsBitFromTheSetBase) {
  // A one-byte set of 8..15: its bit 0 is element 8.
  active_settings.set_alloc_size = 1;
  tsetdef* set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 8, 15, false));
  ASSERT_EQ(set_def->set_base, 8);
  ASSERT_EQ(set_def->byte_size(), 1);
  // The element comes second, as the type check leaves it; the operand
  // order chosen for generation puts it first, and it goes back to the
  // right before the operation.
  tnode* set = operand("s", set_def, memory(0, set_def));
  // The null second child means a single element and not a range.
  tnode* element = new tplacedelement(ctor_node_create{},
                                      operand("e", byte_def, memory(4, byte_def)), nullptr);
  element->resultdef = byte_def;
  tcgaddnode* op = node(addn, set, element, set_def);
  generate_node_code(op);
  const lines_t lines = code();
  // The node was built with the element on the right, so this holds only if the operator undoes
  // any exchange made to choose the evaluation order.
  EXPECT_EQ(op->right, element);
  EXPECT_EQ(op->location.value_size, OS_8);
  // The bit is 1 shifted left by e - 8: element 13 sets bit 5, turning 0x01 into 0x21. In the last
  // two rows the element is already present, 15 as 0x80 and 12 as 0x10, so the set must come out
  // unchanged.
  for (const auto& [before, e] : std::vector<std::pair<uint64_t, uint64_t>>{
           {0x00, 8}, {0x01, 13}, {0x80, 15}, {0x10, 12}}) {
    tlineinterpreter machine;
    EXPECT_EQ(run_for_register(lines, op, {{0, before}, {4, e}}, machine),
              before | (uint64_t{1} << (e - 8)))
        << "element " << e;
  }
}

TEST_F(AddNodeTest, SetPlusElementRefusesRangesAndOtherOperations) {
  tsetdef* set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 31, false));
  auto element = [&](bool range) {
    // A second child, here 3, makes the element the range 1..3; without it the node stands for 1
    // alone.
    tnode* made = new tplacedelement(ctor_node_create{}, ordinal_constant(1, byte_def),
                                     range ? ordinal_constant(3, byte_def) : nullptr);
    made->resultdef = byte_def;
    return made;
  };
  tcgaddnode* with_range =
      node(addn, operand("s", set_def, memory(0, set_def)), element(true), set_def);
  expect_internal_error(ie_cgadd_set_element_range, [&] { generate_node_code(with_range); });
  // The element is a single value here, so the range check cannot be what refuses it. The separate
  // error code shows that the operator kind is the cause.
  tcgaddnode* difference =
      node(subn, operand("s", set_def, memory(0, set_def)), element(false), set_def);
  expect_internal_error(ie_cgadd_set_element_kind, [&] { generate_node_code(difference); });
}

// ---------------------------------------------------------------------------
// Dispatch, comparisons and what the target supplies

// An operator whose ordinal comparison records that it ran.
class tcomparingaddnode : public tcgaddnode {
public:
  using tcgaddnode::tcgaddnode;
  // It counts the call and produces neither code nor a result location, so a node of this class
  // can be generated but its lines cannot be run for a value.
  void generate_ordinal_comparison() override { ++ordinal_comparisons; }
  int ordinal_comparisons = 0;
};

TEST_F(AddNodeTest, ComparisonsGoToTheirFamilysComparison) {
  // Booleans are compared as ordinals.
  auto* compare = new tcomparingaddnode(ctor_node_create{}, equaln,
                                        operand("a", boolean_def, memory(0, boolean_def)),
                                        operand("b", boolean_def, memory(1, boolean_def)));
  // The node is built with new because the class variable would create the general class and not
  // this one. It is handed to nodes at once, as no other owner exists.
  nodes.emplace_back(compare);
  compare->resultdef = boolean_def;
  generate_node_code(compare);
  EXPECT_EQ(compare->ordinal_comparisons, 1);

  // The generic class leaves the comparisons and float operations to the
  // target.
  tsetdef* set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 31, false));
  struct tcase {
    tnodetype kind;
    tdef* def;
    const char* slot;
  } cases[] = {
      {ltn, longint_def, "tcgaddnode.generate_ordinal_comparison"},
      {unequaln, boolean_def, "tcgaddnode.generate_ordinal_comparison"},
      {lten, set_def, "tcgaddnode.generate_set_comparison"},
      {gtn, s64real_def, "tcgaddnode.generate_float_comparison"},
      {addn, s64real_def, "tcgaddnode.generate_float_arithmetic"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.slot);
    // The second operand starts at 8 so that it stays clear of a first operand that is an
    // eight-byte float.
    tcgaddnode* op = node(c.kind, operand("a", c.def, memory(0, c.def)),
                          operand("b", c.def, memory(8, c.def)), boolean_def);
    // A new recorder for each case starts with no codes, so the comparison with a single 211 also
    // shows that generation stopped at the first error.
    tinternalerrorrecorder recorder;
    EXPECT_THROW(generate_node_code(op), ECompilerAbort);
    EXPECT_EQ(recorder.codes, std::vector<int32_t>{211});
    // All the cases raise the same code, so only the text, which names the method, shows which
    // family the operator was sent to.
    EXPECT_EQ(recorder.last_text, std::string("abstract method called: ") + c.slot);
  }
}

TEST_F(AddNodeTest, ComparisonConditionsDependOnSignedness) {
  struct tcase {
    tnodetype kind;
    TOpCmp if_unsigned;
    TOpCmp if_signed;
  } cases[] = {
      {ltn, OC_B, OC_LT},   {lten, OC_BE, OC_LTE},  {gtn, OC_A, OC_GT},
      {gten, OC_AE, OC_GTE}, {equaln, OC_EQ, OC_EQ}, {unequaln, OC_NE, OC_NE},
  };
  for (const tcase& c : cases) {
    // The condition depends only on the node kind and the argument, so no operands are needed and
    // nothing is generated.
    tcgaddnode* op = node(c.kind, nullptr, nullptr, boolean_def);
    EXPECT_EQ(op->comparison_condition(true), c.if_unsigned);
    EXPECT_EQ(op->comparison_condition(false), c.if_signed);
  }
  tcgaddnode* sum = node(addn, nullptr, nullptr, longint_def);
  // An addition has no comparison condition. The unsigned and signed branches each refuse it with
  // their own error code, so both are tried.
  expect_internal_error(ie_cgadd_unsigned_condition, [&] { sum->comparison_condition(true); });
  expect_internal_error(ie_cgadd_signed_condition, [&] { sum->comparison_condition(false); });
}

TEST_F(AddNodeTest, OperandsThatNeverReachCodeGenerationAreInternalErrors) {
  tarraydef* fixed_array = static_array(0, 3, longint_def);
  tsetdef* large_set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
  tsetdef* small_set = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 31, false));
  struct tcase {
    const char* what;
    tnodetype kind;
    tdef* left;
    tdef* right;
    int32_t code;
  } cases[] = {
      {"a static array", addn, fixed_array, fixed_array, ie_cgadd_array_operand},
      {"a string", addn, shortstring_def, shortstring_def, ie_cgadd_string_operation},
      {"a large set", addn, large_set, large_set, ie_cgadd_set_too_large},
      {"a small set with a large one", addn, small_set, large_set, ie_cgadd_large_set_operand},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both operands share displacement 0, which does no harm because the generated code is not
    // run. In the last case the left set is small enough, so the error has to come from the check
    // on the right operand.
    tcgaddnode* op = node(c.kind, operand("a", c.left, memory(0, c.left)),
                          operand("b", c.right, memory(0, c.right)), c.left);
    expect_internal_error(c.code, [&] { generate_node_code(op); });
  }
}

// ---------------------------------------------------------------------------
// 64-bit arithmetic, which a target without 64-bit registers selects

class tsplitaddnode : public tcgaddnode {
public:
  using tcgaddnode::tcgaddnode;
  // Calling the 64-bit method directly reaches it on the recording target, whatever the normal
  // selection would choose there.
  void generate_code() override { generate_64bit_arithmetic(); }
};

TEST_F(AddNodeTest, SixtyFourBitArithmeticChecksOnlySubtractionsAndRefusesProducts) {
  tlocalswitches checked;
  checked.include(cs_check_overflow);
  struct tcase {
    tnodetype kind;
    bool constant_left;
    int64_t expected;
    // Whether the operation itself is the checked form that produces flags. This is separate from
    // whether a check line follows it.
    bool checked_operation;
  } cases[] = {
      {addn, false, (int64_t{1} << 40) + 5, false},
      {subn, false, (int64_t{1} << 40) - 5, true},
      {subn, true, 7 - (int64_t{1} << 40), true},
      {xorn, false, (int64_t{1} << 40) ^ 5, false},
  };
  // The value 2 to the power 40 has only high-half bits, so code that lost the upper 32 bits would
  // give a wrong answer in every row. Its low bits are clear, so xor with 5 gives the same number
  // as adding 5. In the third row 7 is the minuend and must keep its place.
  for (const tcase& c : cases) {
    SCOPED_TRACE(operation_name(c.kind == addn ? OP_ADD : c.kind == subn ? OP_SUB : OP_XOR));
    tnode* big = operand("x", int64_def, memory(0, int64_def));
    tnode* other = c.constant_left ? ordinal_constant(7, int64_def)
                                   : operand("y", int64_def, memory(8, int64_def));
    auto* op = new tsplitaddnode(ctor_node_create{}, c.kind, c.constant_left ? other : big,
                                 c.constant_left ? big : other);
    nodes.emplace_back(op);
    op->resultdef = int64_def;
    op->localswitches = checked;
    generate_node_code(op);
    const lines_t lines = code();
    tlineinterpreter machine;
    EXPECT_EQ(static_cast<int64_t>(run_for_register(lines, op, {{0, uint64_t{1} << 40}, {8, 5}},
                                                    machine)),
              c.expected);
    // Only the subtractions leave flags. The addition still gets its check line, but as the plain
    // "overflow check" without flags, and the xor gets neither.
    EXPECT_EQ(starting(lines, "overflow flag of").size(), c.checked_operation ? 1u : 0u);
    // A check follows every operation that may be checked.
    EXPECT_EQ(starting(lines, "overflow check").size(), c.kind == xorn ? 0u : 1u);
  }
  auto* product = new tsplitaddnode(ctor_node_create{}, muln,
                                    operand("x", int64_def, memory(0, int64_def)),
                                    operand("y", int64_def, memory(8, int64_def)));
  nodes.emplace_back(product);
  product->resultdef = int64_def;
  // The error code belongs to this operation alone, so the refusal cannot be confused with that of
  // another operand or operator check.
  expect_internal_error(ie_cgadd_64bit_multiplication, [&] { generate_node_code(product); });
}

}  // namespace
