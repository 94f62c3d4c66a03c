// The high-level code generator's operations, comparisons and jumps on the
// recording target: rewriting an operation with a constant, operations
// into a register, comparisons of memory with locations, and the internal
// errors.

#include <gtest/gtest.h>

#include "hlcgobj_fixture.h"

namespace {

using OperationTest = HighLevelGeneratorTest;
using lines_t = std::vector<std::string>;

// Feeds operations and comparisons to a generator whose target records instructions as text, then
// checks either the text or its effect. For the effect, tlineinterpreter runs the recorded lines
// on registers and memory the test has filled in. Recorded lines gather in list, and lines() hands
// over only those added since its last call, so each result is collected before the next operation
// is judged alone. Unsupported input must end in a numbered internal error.
TEST_F(OperationTest, ConstantOperandsAreSimplified) {
  // The rows probe the limits of each rewrite. A mask of 255 changes nothing in a Byte but clears
  // half a Word, a multiplication by 8 becomes a shift by 3, and a 32-bit rotation by 33 is one by
  // 1. Signed division by 4 stays, since an arithmetic shift would turn -7 into -2 instead of -1.
  struct tcase {
    tdef* def;
    topcg op;
    int64_t value;
    bool overflow_checks;
    topcg expected_op;
    int64_t expected_value;
  } cases[] = {
      {byte_def, OP_AND, 255, false, OP_NONE, 255},
      {word_def, OP_AND, 255, false, OP_AND, 255},
      {longint_def, OP_AND, 0, false, OP_MOVE, 0},
      {word_def, OP_OR, 65535, false, OP_MOVE, 65535},
      {word_def, OP_OR, 0, false, OP_NONE, 0},
      {longint_def, OP_ADD, 0, false, OP_NONE, 0},
      {longint_def, OP_MUL, 8, false, OP_SHL, 3},
      {longint_def, OP_MUL, 8, true, OP_MUL, 8},
      {longint_def, OP_IMUL, -8, false, OP_IMUL, -8},
      {longint_def, OP_IMUL, 1, false, OP_NONE, 1},
      {longint_def, OP_MUL, 0, false, OP_MOVE, 0},
      {byte_def, OP_MUL, 256, false, OP_MUL, 256},
      {ulong_def, OP_DIV, 4, false, OP_SHR, 2},
      {longint_def, OP_IDIV, 4, false, OP_IDIV, 4},
      {longint_def, OP_ROL, 33, false, OP_ROL, 1},
      {int64_def, OP_ROR, 64, false, OP_NONE, 0},
      {byte_def, OP_ROL, 9, false, OP_ROL, 1},
      {longint_def, OP_NEG, 0, false, OP_NEG, 0},
  };
  for (const tcase& c : cases) {
    // The switch set outlives a row, so each row sets or clears the check itself instead of
    // inheriting the previous row's choice.
    if (c.overflow_checks)
      active_settings.local_switch_set.include(cs_check_overflow);
    else
      active_settings.local_switch_set.exclude(cs_check_overflow);
    topcg op = c.op;
    int64_t value = c.value;
    hlcg().simplify_op_with_constant(c.def, op, value);
    EXPECT_EQ(op, c.expected_op) << operation_name(c.op) << " " << c.value;
    EXPECT_EQ(value, c.expected_value) << operation_name(c.op) << " " << c.value;
  }
  topcg op = OP_ROL;
  int64_t value = 3;
  expect_internal_error(2019050521, [&] { hlcg().simplify_op_with_constant(s64real_def, op, value); });
}

// destination := source2 op source1, also when the destination is source1.
TEST_F(OperationTest, OperationsIntoARegisterKeepTheOperandOrder) {
  const TRegister a = ireg(20, R_SUBNONE), b = ireg(21, R_SUBNONE), d = ireg(22, R_SUBNONE);
  // Addition commutes, so with a as source and destination one instruction is enough.
  hlcg().apply_op_registers_into_register(&list, OP_ADD, longint_def, a, b, a);
  EXPECT_EQ(lines(), (lines_t{"OP_ADD OS_S32 ireg21 -> ireg20"}));
  struct tcase {
    topcg op;
    TRegister destination;
    // With a = 7 and b = 100 the result is b op a: OP_SUB gives 93, not -93, whichever register
    // receives it.
    int64_t expected;
  } cases[] = {{OP_SUB, a, 100 - 7}, {OP_SUB, d, 100 - 7}, {OP_SHL, a, 100 << 7},
               {OP_ADD, a, 107}, {OP_SUB, b, 93}};
  for (const tcase& c : cases) {
    // A fresh machine each round, since a destination of a or b overwrites an input.
    tlineinterpreter machine;
    machine.reg("ireg20") = 7;
    machine.reg("ireg21") = 100;
    hlcg().apply_op_registers_into_register(&list, c.op, longint_def, a, b, c.destination);
    machine.run(lines());
    EXPECT_EQ(static_cast<int64_t>(machine.reg(trecordinghlcg::text(c.destination))), c.expected)
        << operation_name(c.op);
  }
}

// Operations on memory and bit fields load, apply and store back.
TEST_F(OperationTest, OperationsOnLocationsWriteBack) {
  tlineinterpreter machine;
  machine.memory[8] = 40;
  tlocation memory;
  clear_location_to_reference(memory, LOC_REFERENCE, OS_32, 4, tvolatilityset{});
  memory.mem_ref = at(8);
  // 40 + 2 is stored as 42, which the negation must read back to reach -42.
  hlcg().apply_op_constant_to_location(&list, OP_ADD, longint_def, 2, memory);
  hlcg().apply_unary_op_to_location(&list, OP_NEG, longint_def, memory);
  tlocation field;
  clear_location(field, LOC_SUBSETREF, OS_32);
  field.sub_ref = in_memory(12, 3, 5);
  // All ones make the five-bit field 31 and set the three bits below it, which must survive the
  // write-back.
  machine.memory[12] = 0xFF;
  hlcg().apply_op_constant_to_location(&list, OP_SUB, longint_def, 9, field);
  machine.run(lines());
  EXPECT_EQ(static_cast<int32_t>(machine.read_bytes(8, 4)), -42);
  // 31 - 9 = 22 in bits 3..7, the bits below kept.
  EXPECT_EQ(machine.memory[12], (22 << 3) | 7);
}

// "compare X with Y and jump" jumps when Y cmp X: with the constant 5 as the
// location and OC_LT, the jump is taken when 5 < memory.
TEST_F(OperationTest, ComparisonsJumpWhenTheSecondOperandHolds) {
  TAsmLabel* label = nullptr;
  current_asm_data->new_jump_label(label);
  tlocation five;
  clear_location(five, LOC_CONSTANT, OS_32);
  five.const_value = 5;
  for (int32_t memory_value : {4, 5, 6}) {
    tlineinterpreter machine;
    machine.memory[0] = static_cast<uint8_t>(memory_value);
    hlcg().compare_memory_with_location_and_jump(&list, longint_def, OC_LT, at(0), five, label);
    lines_t code = lines();
    // Falling through stores 0 and skips to the end, while a taken jump stores 1, so ireg99 tells
    // which path ran.
    code.push_back("load OS_S32 0 -> ireg99");
    code.push_back("jump end");
    code.push_back(label->name() + ":");
    code.push_back("load OS_S32 1 -> ireg99");
    code.push_back("end:");
    machine.run(code);
    EXPECT_EQ(machine.reg("ireg99"), memory_value > 5 ? 1u : 0u) << memory_value;
  }
  // The register is Y and the constant X, so the jump tests ireg30 below 10, unsigned. The loop's
  // three rounds used ireg4 to ireg9, as lines() does not restart the numbering, so the constant
  // lands in ireg10.
  hlcg().compare_constant_with_register_and_jump(&list, longint_def, OC_B, 10, ireg(30), label);
  EXPECT_EQ(lines(), (lines_t{"load OS_S32 10 -> ireg10", "jump if ireg30d OC_B ireg10 OS_S32 to " +
                                                              label->name()}));
}

TEST_F(OperationTest, MisusedOperationsAreInternalErrors) {
  tlocation jump;
  clear_location_to_jump(jump, nullptr, nullptr);
  tlocation overflow;
  TAsmLabel* label = nullptr;
  current_asm_data->new_jump_label(label);
  // The first seven rows use a jump location, which holds no operand value. Two more give a unary
  // entry point a two-operand operation, and the last two call the checked forms with the flag
  // true.
  struct tcase {
    int32_t code;
    std::function<void()> action;
  } cases[] = {
      {2010120428, [&] { hlcg().apply_op_constant_to_location(&list, OP_ADD, longint_def, 1, jump); }},
      {2010120429, [&] { hlcg().apply_op_register_to_location(&list, OP_ADD, longint_def, ireg(9), jump); }},
      {2010120418, [&] { hlcg().apply_op_memory_to_location(&list, OP_ADD, longint_def, at(0), jump); }},
      {2020050703, [&] { hlcg().apply_unary_op_to_location(&list, OP_NEG, longint_def, jump); }},
      {2010120430, [&] { hlcg().compare_constant_with_location_and_jump(&list, longint_def, OC_EQ, 1, jump, label); }},
      {2010120431, [&] { hlcg().compare_location_with_register_and_jump(&list, longint_def, OC_EQ, jump, ireg(9), label); }},
      {2010120432, [&] { hlcg().compare_memory_with_location_and_jump(&list, longint_def, OC_EQ, at(0), jump, label); }},
      {2020050711, [&] { hlcg().apply_unary_op_to_register(&list, OP_ADD, longint_def, ireg(9)); }},
      {2020050712, [&] { hlcg().apply_unary_op_to_memory(&list, OP_SUB, longint_def, at(0)); }},
      {2010122910, [&] { hlcg().apply_op_constant_register_into_register_checked(&list, OP_ADD, longint_def, 1, ireg(9), ireg(10), true, overflow); }},
      {2010122911, [&] { hlcg().apply_op_registers_into_register_checked(&list, OP_ADD, longint_def, ireg(9), ireg(10), ireg(11), true, overflow); }},
  };
  for (const tcase& c : cases) expect_internal_error(c.code, c.action);
  // Starting as a register proves that the LOC_VOID below comes from the call, which accepts the
  // same operation once the flag is false.
  clear_location(overflow, LOC_REGISTER, OS_32);
  hlcg().apply_op_registers_into_register_checked(&list, OP_ADD, longint_def, ireg(9), ireg(10),
                                                  ireg(11), false, overflow);
  EXPECT_EQ(overflow.kind, LOC_VOID);
}

}  // namespace
