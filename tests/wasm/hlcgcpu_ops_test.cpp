// The WebAssembly high-level generator's operations, comparisons,
// branches, calls and checks: the instruction sequences they emit, the
// operand-stack height they leave, the overflow tests run on a small
// interpreter of the emitted instructions, and the operations the target
// refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symvar.h"
#include "tests/codegen/hlcgobj_fixture.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"
#include "wasm/wasmtypes.h"

namespace {

using lines_t = std::vector<std::string>;

// The text of an instruction: its name and its operands ("local.get R5",
// "i32.const 9", "call zek_rangeerror", "br_if j3", "if () -> (i32)").
std::string instruction_text(const taicpu& ins) {
  std::string text(opcode_text_names[ins.opcode]);
  if (ins.opcode == a_call) {
    // The routine's name without the unit prefix and the signature.
    std::string name(ins.operands[0]->op_ref->target_symbol->name());
    // The unit prefix must go before the signature, because its separator contains dollar signs
    // itself. P_$$_FOO$LONGINT becomes FOO; cutting at the first dollar sign straight away would
    // leave P_.
    if (const size_t unit = name.find("_$$_"); unit != std::string::npos)
      name = name.substr(unit + 4);
    if (const size_t signature = name.find('$'); signature != std::string::npos)
      name.resize(signature);
    return text + " " + name;
  }
  for (int32_t i = 0; i < ins.operand_count; ++i) {
    const toper& operand = *ins.operands[i];
    text += " ";
    switch (operand.op_kind) {
      case top_const:
        text += std::to_string(operand.op_const);
        break;
      case top_reg:
        text += register_to_generic_text(operand.op_reg);
        break;
      case top_ref:
        // With a symbol, only its name is shown and the displacement is left out. Without one, the
        // number is a local's index for local.get and local.set and an offset for other
        // instructions, as in "i32.load 0".
        if (operand.op_ref->target_symbol != nullptr)
          text += operand.op_ref->target_symbol->name();
        else if (ins.opcode == a_local_get || ins.opcode == a_local_set)
          text += "local" + std::to_string(operand.op_ref->displacement);
        else
          text += std::to_string(operand.op_ref->displacement);
        break;
      case top_functype:
        text += operand.op_functype->to_text();
        break;
      default:
        // An operand kind not handled above still leaves a mark in the text, so an exact
        // comparison fails visibly instead of passing without it.
        text += "?";
    }
  }
  if (ins.is_goto_branch) text += " (goto)";
  return text;
}

// Runs emitted instructions on 64-bit values: locals are the registers
// read and written, i32 values are kept zero-extended.  Calls are recorded
// by name.
class tstackrun {
public:
  // Tests put the inputs here before run() and read the results afterwards. A register that was
  // never set reads as 0, because the map creates it on first access.
  std::map<TRegister, uint64_t> registers;
  std::vector<std::string> calls;

  void run(const TAsmList& list) {
    // Only instructions are kept, so labels and other list items take no index. Jumps inside run()
    // are therefore positions in this vector, not in the list.
    std::vector<const taicpu*> code;
    for (const TLinkedListItem* item = list.first; item != nullptr; item = item->next)
      if (const auto* ins = dynamic_cast<const taicpu*>(item)) code.push_back(ins);
    // A first pass pairs the structured instructions before anything runs. For an if at 0, else at
    // 2 and end_if at 4, else_of[0] is 2 while end_of[0] and end_of[2] are both 4, so skipping
    // either branch takes a single lookup.
    std::map<size_t, size_t> else_of, end_of;
    std::vector<size_t> open;
    for (size_t pc = 0; pc < code.size(); ++pc) {
      const TAsmOp op = code[pc]->opcode;
      if (op == a_if || op == a_block) open.push_back(pc);
      if (op == a_else) else_of[open.back()] = pc;
      if (op == a_end_if || op == a_end_block) {
        end_of[open.back()] = pc;
        if (else_of.count(open.back()) != 0) end_of[else_of[open.back()]] = pc;
        open.pop_back();
      }
    }
    for (size_t pc = 0; pc < code.size(); ++pc) {
      const taicpu& ins = *code[pc];
      const TAsmOp op = ins.opcode;
      // The right operand is on top and is popped first. Results are cut to 32 bits and stored
      // zero-extended, so an i32 subtraction 0 - 1 leaves 0xFFFFFFFF.
      auto binary32 = [&](const std::function<uint64_t(uint32_t, uint32_t)>& f) {
        const auto b = static_cast<uint32_t>(pop());
        const auto a = static_cast<uint32_t>(pop());
        push(static_cast<uint32_t>(f(a, b)));
      };
      auto binary64 = [&](const std::function<uint64_t(uint64_t, uint64_t)>& f) {
        const uint64_t b = pop();
        const uint64_t a = pop();
        push(f(a, b));
      };
      auto s32 = [](uint32_t v) { return static_cast<int32_t>(v); };
      auto s64 = [](uint64_t v) { return static_cast<int64_t>(v); };
      switch (op) {
        case a_local_get: push(registers[ins.operands[0]->op_reg]); break;
        case a_local_set: registers[ins.operands[0]->op_reg] = pop(); break;
        case a_i32_const: push(static_cast<uint32_t>(ins.operands[0]->op_const)); break;
        case a_i64_const: push(static_cast<uint64_t>(ins.operands[0]->op_const)); break;
        case a_drop: pop(); break;
        case a_i32_add: binary32([](uint32_t a, uint32_t b) { return a + b; }); break;
        case a_i32_sub: binary32([](uint32_t a, uint32_t b) { return a - b; }); break;
        case a_i32_mul: binary32([](uint32_t a, uint32_t b) { return a * b; }); break;
        case a_i32_and: binary32([](uint32_t a, uint32_t b) { return a & b; }); break;
        case a_i32_xor: binary32([](uint32_t a, uint32_t b) { return a ^ b; }); break;
        case a_i32_shr_u: binary32([](uint32_t a, uint32_t b) { return a >> (b & 31); }); break;
        case a_i32_eq: binary32([](uint32_t a, uint32_t b) { return a == b; }); break;
        case a_i32_ne: binary32([](uint32_t a, uint32_t b) { return a != b; }); break;
        case a_i32_lt_u: binary32([](uint32_t a, uint32_t b) { return a < b; }); break;
        case a_i32_gt_u: binary32([](uint32_t a, uint32_t b) { return a > b; }); break;
        case a_i32_lt_s: binary32([&](uint32_t a, uint32_t b) { return s32(a) < s32(b); }); break;
        case a_i32_eqz: push(static_cast<uint32_t>(pop()) == 0); break;
        case a_i64_add: binary64([](uint64_t a, uint64_t b) { return a + b; }); break;
        case a_i64_sub: binary64([](uint64_t a, uint64_t b) { return a - b; }); break;
        case a_i64_mul: binary64([](uint64_t a, uint64_t b) { return a * b; }); break;
        case a_i64_and: binary64([](uint64_t a, uint64_t b) { return a & b; }); break;
        case a_i64_xor: binary64([](uint64_t a, uint64_t b) { return a ^ b; }); break;
        case a_i64_shr_u: binary64([](uint64_t a, uint64_t b) { return a >> (b & 63); }); break;
        case a_i64_div_u:
          binary64([&](uint64_t a, uint64_t b) {
            // WebAssembly traps on division by zero, where C++ leaves it undefined. The trap is
            // recorded and 0 is pushed, so that the run can finish and the test can then reject it
            // through trapped.
            if (b == 0) trapped = true;
            return b == 0 ? 0 : a / b;
          });
          break;
        case a_i64_div_s:
          binary64([&](uint64_t a, uint64_t b) {
            // The lowest value divided by -1 has no 64-bit result: it traps in WebAssembly and is
            // undefined in C++. It is therefore caught before the division along with a zero
            // divisor.
            if (b == 0 || (s64(a) == INT64_MIN && s64(b) == -1)) {
              trapped = true;
              return uint64_t{0};
            }
            return static_cast<uint64_t>(s64(a) / s64(b));
          });
          break;
        case a_i64_eq: binary64([](uint64_t a, uint64_t b) { return a == b; }); break;
        case a_i64_ne: binary64([](uint64_t a, uint64_t b) { return a != b; }); break;
        case a_i64_lt_u: binary64([](uint64_t a, uint64_t b) { return a < b; }); break;
        case a_i64_gt_u: binary64([](uint64_t a, uint64_t b) { return a > b; }); break;
        case a_i64_eqz: push(pop() == 0); break;
        // The sign is extended by going through int32_t and int64_t: 0xFFFFFFFF becomes -1 and so
        // 64 one bits. The unsigned form below leaves it at 4294967295.
        case a_i64_extend_i32_s: push(static_cast<uint64_t>(int64_t{s32(static_cast<uint32_t>(pop()))})); break;
        case a_i64_extend_i32_u: push(static_cast<uint32_t>(pop())); break;
        case a_i32_wrap_i64: push(static_cast<uint32_t>(pop())); break;
        case a_if:
          // The loop still increments pc, so execution goes on with the instruction after the
          // else, or after the end_if when there is no else.
          if (pop() == 0) pc = else_of.count(pc) != 0 ? else_of[pc] : end_of[pc];
          break;
        // An else is reached only by running through the true branch, since a false condition
        // lands just past it. The other branch is therefore skipped.
        case a_else: pc = end_of[pc]; break;
        case a_end_if:
        case a_block:
        case a_end_block:
          break;
        // A call leaves the operand stack alone, which suits only routines without parameters or
        // results. The full symbol name is recorded, not the shortened form that
        // instruction_text() gives.
        case a_call: calls.push_back(ins.operands[0]->op_ref->target_symbol->name()); break;
        default:
          // This includes br and br_if, so code that branches to labels has to be tested by its
          // text. ADD_FAILURE does not end the test, hence the explicit return.
          ADD_FAILURE() << "cannot run: " << instruction_text(ins);
          return;
      }
    }
  }

  std::vector<uint64_t> stack;
  bool trapped = false;

private:
  void push(uint64_t v) { stack.push_back(v); }
  uint64_t pop() {
    // Code that pops more than it pushed fails the test here, and the run continues with a 0
    // instead of reading from an empty vector.
    if (stack.empty()) {
      ADD_FAILURE() << "operand stack empty";
      return 0;
    }
    const uint64_t v = stack.back();
    stack.pop_back();
    return v;
  }
};

class WasmOperationsTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    // The base fixture comes first, so that its setup cannot replace this generator afterwards.
    // The low-address check is switched off because the sequences expected below contain no such
    // instructions.
    current_high_level_generator = &wasm;
    active_settings.local_switch_set.exclude(cs_check_low_addr_load);
  }

  // The emitted instructions and labels as text; the list is emptied.
  lines_t code() {
    lines_t result;
    for (const TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
      if (const auto* ins = dynamic_cast<const taicpu*>(item))
        result.push_back(instruction_text(*ins));
      else if (const auto* label = dynamic_cast<const tai_label*>(item))
        result.push_back(label->label->name() + ":");
    }
    // Each call thus returns only what was emitted since the last one. The generator's
    // stack_height is separate and is not reset, so a test that leaves a value on the stack must
    // lower it itself.
    list.free_all_items();
    return result;
  }

  TRegister new_register(tdef* def) { return wasm.new_int_register(&list, def); }
  static std::string name(TRegister reg) { return register_to_generic_text(reg); }

  // The ordinal kind and the bounds are independent: u8bit with 0..9 is a byte-sized type that
  // allows only ten values, which is what the range checks need.
  tdef* subrange(tordtype kind, int64_t low, int64_t high) {
    return keep(corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                constexpr_from_int64(high), false));
  }
  static tlocation in_register_location(TRegister reg, TCgSize size) {
    tlocation location;
    clear_location(location, LOC_REGISTER, size);
    location.reg = reg;
    return location;
  }

  thlcgwasm wasm;
};

// ---------------------------------------------------------------------------
// Operations between registers and with memory

TEST_F(WasmOperationsTest, RegisterOperationsGoThroughTheStackAndLeaveItEmpty) {
  const TRegister a = new_register(longint_def);
  const TRegister b = new_register(longint_def);
  const TRegister c = new_register(longint_def);
  list.free_all_items();

  // c := b - a
  wasm.apply_op_registers_into_register(&list, OP_SUB, longint_def, a, b, c);
  // The second source is pushed first because i32.sub subtracts the top of the stack from the
  // value below it. The order would not show with an addition, so a subtraction is used.
  EXPECT_EQ(code(), (lines_t{"local.get " + name(b), "local.get " + name(a), "i32.sub",
                             "local.set " + name(c)}));
  // A unary operation reads only its one source.
  wasm.apply_op_register_to_register(&list, OP_NOT, longint_def, a, c);
  // WebAssembly has no integer NOT, so all bits are inverted by an xor with -1: 5 becomes -6.
  // Register c is only the destination here and must not be read.
  EXPECT_EQ(code(), (lines_t{"local.get " + name(a), "i32.const -1", "i32.xor",
                             "local.set " + name(c)}));
  // An operation with a constant is simplified first: + 0 is a move of the
  // register onto itself (nothing), and 0 a load of the constant.
  wasm.apply_op_constant_to_register(&list, OP_ADD, longint_def, 0, a);
  EXPECT_EQ(code(), lines_t{});
  wasm.apply_op_constant_to_register(&list, OP_AND, longint_def, 0, a);
  EXPECT_EQ(code(), (lines_t{"i32.const 0", "local.set " + name(a)}));
  wasm.apply_op_constant_register_into_register(&list, OP_SHL, longint_def, 3, a, c);
  EXPECT_EQ(code(), (lines_t{"local.get " + name(a), "i32.const 3", "i32.shl",
                             "local.set " + name(c)}));
  EXPECT_EQ(wasm.stack_height, 0);
}

// The registers are made by hand, because the allocator picks the subregister from the type. One
// is R_SUBD and the other R_SUBQ, and mixing them in one operation must end in the internal error.
TEST_F(WasmOperationsTest, OperandsOfDifferentSubRegistersAreRefused) {
  const TRegister a = make_register(R_INTREGISTER, R_SUBD, 40);
  const TRegister b = make_register(R_INTREGISTER, R_SUBQ, 41);
  expect_internal_error(2025100701, [&] {
    wasm.apply_op_registers_into_register(&list, OP_ADD, longint_def, a, b, a);
  });
}

TEST_F(WasmOperationsTest, ConstantOperationOnMemoryPreparesTheAddressOnce) {
  const TRegister base = new_register(void_pointer);
  list.free_all_items();
  treference reference = at(-4);
  reference.base_register = base;
  wasm.apply_op_constant_to_memory(&list, OP_ADD, longint_def, 5, reference);
  // The address is pushed twice: the load takes one, the store the other.
  const lines_t address{"local.get " + name(base), "i32.const 4", "i32.sub"};
  lines_t expected = address;
  expected.insert(expected.end(), address.begin(), address.end());
  // With the address A on the stack twice, the load replaces the upper copy by the value, the
  // addition turns it into value + 5, and the store then finds A below the sum. This avoids a
  // temporary for the address.
  expected.insert(expected.end(), {"i32.load 0", "i32.const 5", "i32.add", "i32.store 0"});
  EXPECT_EQ(code(), expected);
  EXPECT_EQ(wasm.stack_height, 0);
  // Nothing to do and a plain store.
  wasm.apply_op_constant_to_memory(&list, OP_OR, longint_def, 0, at(8));
  EXPECT_EQ(code(), lines_t{});
}

// ---------------------------------------------------------------------------
// Operations with overflow detection, run

struct toverflowcase {
  const char* name;
  topcg operation;
  const char* type;  // "longint", "cardinal", "int64", "qword", "byte"
  uint64_t source2;  // the left operand
  uint64_t source1;  // the right operand
  int overflows;     // -1: no test (LOC_VOID)
};

class WasmOverflowTest : public WasmOperationsTest,
                         public ::testing::WithParamInterface<toverflowcase> {
protected:
  tdef* type_named(const std::string& type) {
    if (type == "longint") return longint_def;
    if (type == "cardinal") return ulong_def;
    if (type == "int64") return int64_def;
    if (type == "qword") return qword_def;
    // Any name not listed above means the byte type, which serves as the size for which no
    // overflow test is made.
    return byte_def;
  }
};

// dst := source2 op source1, once into a new register and once into the
// right operand's own register, which the test must see as it was.
TEST_P(WasmOverflowTest, OverflowRegisterIsOneExactlyWhenTheResultDoesNotFit) {
  const toverflowcase& c = GetParam();
  tdef* def = type_named(c.type);
  // Operands are cut to the width of the type: -1 becomes 0xFFFFFFFF for a LongInt, matching the
  // zero-extended i32 values of tstackrun. Eight bytes are handled apart, since shifting a 64-bit
  // value by 64 is undefined.
  const uint64_t mask = def->byte_size() == 8 ? ~uint64_t{0}
                                              : (uint64_t{1} << (8 * def->byte_size())) - 1;
  for (const bool into_source : {false, true}) {
    SCOPED_TRACE(into_source ? "into the right operand" : "into a new register");
    const TRegister a = new_register(def);
    const TRegister b = new_register(def);
    // In the second round the destination is register a, so writing the result replaces the right
    // operand. A test that read a after that would judge the wrong numbers.
    const TRegister d = into_source ? a : new_register(def);
    tlocation overflow;
    list.free_all_items();
    wasm.apply_op_registers_into_register_checked(&list, c.operation, def, a, b, d, true,
                                                  overflow);
    EXPECT_EQ(wasm.stack_height, 0);
    // For a type without a test, the location must say so with LOC_VOID. The emitted code is then
    // discarded and not run.
    if (c.overflows < 0) {
      EXPECT_EQ(overflow.kind, LOC_VOID);
      list.free_all_items();
      continue;
    }
    ASSERT_EQ(overflow.kind, LOC_REGISTER);
    EXPECT_EQ(overflow.value_size, OS_S32);
    tstackrun run;
    run.registers[a] = c.source1 & mask;
    run.registers[b] = c.source2 & mask;
    run.run(list);
    list.free_all_items();
    EXPECT_FALSE(run.trapped);
    EXPECT_TRUE(run.stack.empty());
    // The register must hold exactly 0 or 1, not just some nonzero value. No division may have
    // trapped on the way, and nothing may be left on the operand stack.
    EXPECT_EQ(run.registers[overflow.reg], static_cast<uint64_t>(c.overflows));
  }
}

// Negative operands are written as their two's complement bits; the test masks them to the width
// of the type later.
constexpr uint64_t u(int64_t v) { return static_cast<uint64_t>(v); }

// The multiplication limits are exact: 46340 squared is 2147395600 and fits a LongInt, 46341
// squared is 2147488281 and does not. For Int64 the same edge lies between 3037000499 and
// 3037000500. As unsigned, 65535 * 65537 is 4294967295, the largest Cardinal. The rows with 0, and
// with the lowest Int64 and -1, matter because dividing back could trap there, by a zero divisor
// or by a quotient that does not fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, WasmOverflowTest,
    ::testing::Values(
        toverflowcase{"LongIntAddFits", OP_ADD, "longint", 2147483646, 1, 0},
        toverflowcase{"LongIntAddOverflows", OP_ADD, "longint", 2147483647, 1, 1},
        toverflowcase{"LongIntAddNegativeOverflows", OP_ADD, "longint", u(-2147483648LL), u(-1),
                      1},
        toverflowcase{"LongIntSubFits", OP_SUB, "longint", 0, 1, 0},
        toverflowcase{"LongIntSubOverflows", OP_SUB, "longint", u(-2147483648LL), 1, 1},
        toverflowcase{"LongIntSubOfNegativeOverflows", OP_SUB, "longint", 2147483647, u(-1), 1},
        toverflowcase{"CardinalAddOverflows", OP_ADD, "cardinal", 4294967295u, 1, 1},
        toverflowcase{"CardinalAddFits", OP_ADD, "cardinal", 4294967294u, 1, 0},
        toverflowcase{"CardinalSubBorrows", OP_SUB, "cardinal", 3, 5, 1},
        toverflowcase{"CardinalSubFits", OP_SUB, "cardinal", 5, 3, 0},
        toverflowcase{"Int64AddFromBit63", OP_ADD, "int64", u(INT64_MAX), 1, 1},
        toverflowcase{"Int64AddFits", OP_ADD, "int64", u(-1), 1, 0},
        toverflowcase{"Int64SubOverflows", OP_SUB, "int64", u(INT64_MIN), 1, 1},
        toverflowcase{"QWordAddOverflows", OP_ADD, "qword", ~uint64_t{0}, 1, 1},
        // Multiplications: a 32-bit product is checked in 64 bits.
        toverflowcase{"LongIntMul65536Squared", OP_IMUL, "longint", 65536, 65536, 1},
        toverflowcase{"LongIntMulJustFits", OP_IMUL, "longint", 46340, 46340, 0},
        toverflowcase{"LongIntMulJustOverflows", OP_IMUL, "longint", 46341, 46341, 1},
        toverflowcase{"LongIntMulLowestFits", OP_IMUL, "longint", u(-65536), 32768, 0},
        toverflowcase{"LongIntMulMinusOneByLowest", OP_IMUL, "longint", u(-1),
                      u(-2147483648LL), 1},
        toverflowcase{"LongIntMulNegativeFits", OP_IMUL, "longint", u(-7), 9, 0},
        toverflowcase{"CardinalMul65536Squared", OP_MUL, "cardinal", 65536, 65536, 1},
        toverflowcase{"CardinalMulAllOnesFits", OP_MUL, "cardinal", 65535, 65537, 0},
        // A 64-bit product is checked by dividing back.
        toverflowcase{"Int64MulTwoTo63", OP_IMUL, "int64", u(int64_t{1} << 32),
                      u(int64_t{1} << 31), 1},
        toverflowcase{"Int64MulTwoTo62Fits", OP_IMUL, "int64", u(int64_t{1} << 32),
                      u(int64_t{1} << 30), 0},
        toverflowcase{"Int64MulSquareJustOverflows", OP_IMUL, "int64", 3037000500u, 3037000500u,
                      1},
        toverflowcase{"Int64MulSquareJustFits", OP_IMUL, "int64", 3037000499u, 3037000499u, 0},
        toverflowcase{"Int64MulByZero", OP_IMUL, "int64", u(INT64_MIN), 0, 0},
        toverflowcase{"Int64MulZeroByLowest", OP_IMUL, "int64", 0, u(INT64_MIN), 0},
        toverflowcase{"Int64MulLowestByMinusOne", OP_IMUL, "int64", u(INT64_MIN), u(-1), 1},
        toverflowcase{"Int64MulMinusOneByLowest", OP_IMUL, "int64", u(-1), u(INT64_MIN), 1},
        toverflowcase{"Int64MulMinusOneFits", OP_IMUL, "int64", 5, u(-1), 0},
        toverflowcase{"Int64MulLowestByOne", OP_IMUL, "int64", u(INT64_MIN), 1, 0},
        toverflowcase{"QWordMulTwoTo64", OP_MUL, "qword", u(int64_t{1} << 32),
                      u(int64_t{1} << 32), 1},
        toverflowcase{"QWordMulAllOnesFits", OP_MUL, "qword", 0xFFFFFFFFu, 0x100000001u, 0},
        // Other sizes get no test.
        toverflowcase{"ByteAddUntested", OP_ADD, "byte", 255, 1, -1}),
    [](const ::testing::TestParamInfo<toverflowcase>& info) { return info.param.name; });

TEST_F(WasmOperationsTest, CheckedOperationWithAConstantTestsTheConstant) {
  const TRegister r = new_register(longint_def);
  tlocation overflow;
  list.free_all_items();
  // Source and destination are the same register. 65536 * 65536 is 4294967296, whose low 32 bits
  // are 0, so r ends as 0 while the overflow register is 1.
  wasm.apply_op_constant_register_into_register_checked(&list, OP_IMUL, longint_def, 65536, r, r,
                                                        true, overflow);
  ASSERT_EQ(overflow.kind, LOC_REGISTER);
  tstackrun run;
  run.registers[r] = 65536;
  run.run(list);
  EXPECT_EQ(run.registers[r], 0u);
  EXPECT_EQ(run.registers[overflow.reg], 1u);
  list.free_all_items();
  // Without the check flag there is no overflow location.
  wasm.apply_op_constant_register_into_register_checked(&list, OP_ADD, longint_def, 1, r, r,
                                                        false, overflow);
  // The variable still described a register from the first call, so the unchecked operation must
  // set it to LOC_VOID itself; otherwise a caller would test a stale flag.
  EXPECT_EQ(overflow.kind, LOC_VOID);
  EXPECT_EQ(code(), (lines_t{"local.get " + name(r), "i32.const 1", "i32.add",
                             "local.set " + name(r)}));
}

// The register of a 64-bit signed addition holds bit 63 of the test,
// wrapped to an i32.
TEST_F(WasmOperationsTest, SignedAddOverflowRegisterComesFromTheSignBit) {
  const TRegister a = new_register(int64_def);
  const TRegister b = new_register(int64_def);
  const TRegister d = new_register(int64_def);
  tlocation overflow;
  list.free_all_items();
  wasm.apply_op_registers_into_register_checked(&list, OP_ADD, int64_def, a, b, d, true,
                                                overflow);
  const lines_t lines = code();
  ASSERT_GE(lines.size(), 3u);
  // Shifting right by 63 brings bit 63 down to bit 0 and clears the rest, so the wrap to an i32
  // loses nothing and gives 0 or 1.
  EXPECT_EQ(lines[lines.size() - 3], "i64.shr_u");
  EXPECT_EQ(lines[lines.size() - 2], "i32.wrap_i64");
  EXPECT_EQ(lines.back(), "local.set " + name(overflow.reg));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "i64.const 63"), 1);
}

// ---------------------------------------------------------------------------
// Comparisons and compare and branch

TEST_F(WasmOperationsTest, ComparisonsTestTheSecondOperandAgainstTheFirst) {
  const TRegister r1 = new_register(longint_def);
  const TRegister r2 = new_register(longint_def);
  TAsmLabel* label = nullptr;
  current_asm_data->new_jump_label(label);
  list.free_all_items();

  // Jumps when r2 < r1.
  wasm.compare_registers_and_jump(&list, longint_def, OC_LT, r1, r2, label);
  EXPECT_EQ(code(), (lines_t{"local.get " + name(r2), "local.get " + name(r1), "i32.lt_s",
                             "br_if " + label->name()}));
  EXPECT_EQ(wasm.stack_height, 0);

  // A location that is a constant: the register is tested against it.
  tlocation constant;
  clear_location(constant, LOC_CONSTANT, OS_32);
  constant.const_value = 7;
  wasm.compare_register_with_location(&list, ulong_def, OC_B, constant, r1);
  EXPECT_EQ(code(), (lines_t{"local.get " + name(r1), "i32.const 7", "i32.lt_u"}));
  // Without a jump the i32 result stays on the stack for the caller. The test has no consumer for
  // it, so it lowers the counted height by hand.
  EXPECT_EQ(wasm.stack_height, 1);
  wasm.stack_height_down(&list, 1);
  list.free_all_items();

  // location cmp register: r2 >= r1 by the swapped condition.
  wasm.compare_location_with_register(&list, longint_def, OC_GTE, r1,
                                      in_register_location(r2, OS_S32));
  // The register is pushed first, which puts the location on the right, so r2 >= r1 is emitted as
  // r1 <= r2. With r2 = 5 and r1 = 3, both forms are true.
  EXPECT_EQ(code(), (lines_t{"local.get " + name(r1), "local.get " + name(r2), "i32.le_s"}));
  wasm.stack_height_down(&list, 1);
  list.free_all_items();

  // A value already on the operand stack lies below the register: the
  // condition is swapped.
  treference on_stack;
  clear_reference(on_stack, 1, tvolatilityset{});
  on_stack.base_register = NR_EVAL_STACK_TOP_POINTER_REG;
  // Only the counted height is raised, to stand for a value pushed earlier; the item list is
  // emptied again before the comparison.
  wasm.stack_height_up(&list, 1);
  list.free_all_items();
  wasm.compare_memory_with_register(&list, longint_def, OC_GT, on_stack, r1);
  // The value cannot be moved from beneath the register, so r1 > value becomes value < r1: with 3
  // on the stack and r1 = 5, the result is true. Two operands go and one result comes, so the
  // height stays 1.
  EXPECT_EQ(code(), (lines_t{"local.get " + name(r1), "i32.lt_s"}));
  EXPECT_EQ(wasm.stack_height, 1);
}

// A LOC_VOID location holds nothing that could be compared. The constant, register and memory
// forms each refuse it with a number of their own, which tells the caller's path apart.
TEST_F(WasmOperationsTest, ComparisonOfAnUnsupportedLocationIsRefused) {
  const TRegister r = new_register(longint_def);
  tlocation jump;
  clear_location(jump, LOC_VOID, OS_NO);
  expect_internal_error(2010120430, [&] {
    wasm.compare_location_with_constant(&list, longint_def, OC_EQ, 0, jump);
  });
  expect_internal_error(2010120431, [&] {
    wasm.compare_register_with_location(&list, longint_def, OC_EQ, jump, r);
  });
  expect_internal_error(2010120432, [&] {
    wasm.compare_memory_with_location(&list, longint_def, OC_EQ, at(0), jump);
  });
}

// ---------------------------------------------------------------------------
// Branches

TEST_F(WasmOperationsTest, BranchesReachOnlyTheExitBreakAndContinueLabels) {
  TAsmLabel* exit_label = nullptr;
  TAsmLabel* break_label = nullptr;
  TAsmLabel* foreign = nullptr;
  current_asm_data->new_jump_label(exit_label);
  current_asm_data->new_jump_label(break_label);
  current_asm_data->new_jump_label(foreign);
  // Registering the two labels with the current routine is what makes them valid targets for
  // jump_to_label(). The third stays unregistered: it is accepted as a goto, which the instruction
  // is marked with, but refused as an ordinary jump.
  routine.exit_label = exit_label;
  routine.break_label = break_label;
  wasm.jump_to_label(&list, exit_label);
  wasm.jump_to_label(&list, break_label);
  wasm.jump_to_goto_label(&list, foreign);
  wasm.mark_unreachable(&list);
  EXPECT_EQ(code(), (lines_t{"br " + exit_label->name(), "br " + break_label->name(),
                             "br " + foreign->name() + " (goto)", "unreachable"}));
  expect_internal_error(2019091806, [&] { wasm.jump_to_label(&list, foreign); });
  list.free_all_items();
}

// ---------------------------------------------------------------------------
// Calls

TEST_F(WasmOperationsTest, IndirectCallConsumesTheTableIndexAndThenItsParameters) {
  std::unique_ptr<tprocvardef> type(cprocvardef->create(ctor_def_create{}, 2, false));
  // The return type and the two parameters added below determine the signature (i32, i32) -> (i32)
  // that call_indirect must name.
  type->return_def = longint_def;
  for (uint16_t number = 1; number <= 2; ++number)
    type->para_symtable->add_symbol(
        cparavarsym->create(ctor_sym_create{}, "P" + std::to_string(number), number, vs_value,
                            longint_def, tvaroptions()),
        false);
  type->rebuild_param_list();
  const TRegister target = new_register(longint_def);
  list.free_all_items();
  // The two parameters are on the stack.
  wasm.stack_height_up(&list, 2);
  list.free_all_items();
  TCGPara result = wasm.emit_call_through_register(&list, type.get(), target, tcgparaarray{});
  // The table index is pushed on top of the two parameters and taken again by call_indirect, so
  // the height is still 2. The parameters and the result are accounted for only by the next call:
  // 2 - 2 + 1 = 1.
  EXPECT_EQ(wasm.stack_height, 2);
  wasm.adjust_stack_height_for_call(&list, type.get());
  EXPECT_EQ(wasm.stack_height, 1);
  EXPECT_EQ(code(), (lines_t{"local.get " + name(target), "call_indirect (i32, i32) -> (i32)"}));
  result.release_if_temporary();
}

TEST_F(WasmOperationsTest, SmallUnsignedConstantsArePassedSignExtended) {
  struct tcase {
    tdef* def;
    int64_t value;
    std::string pushed;
  };
  const TRegister r = new_register(longint_def);
  list.free_all_items();
  // The constant is read as a signed number of the type's size: 200 is 0xC8 in a byte, and 200 -
  // 256 = -56; 65535 in a word gives -1. In the 0..100 subrange, 100 is below 128, so it stays the
  // same.
  for (const tcase& c : {tcase{byte_def, 200, "i32.const -56"},
                         tcase{word_def, 65535, "i32.const -1"},
                         tcase{subrange(u8bit, 0, 100), 100, "i32.const 100"},
                         tcase{longint_def, -3, "i32.const -3"}}) {
    // The parameter is described by hand as one register part of the type's own size, so no
    // routine definition is needed. The check looks at the first line only, which is the constant
    // being pushed.
    TCGPara parameter;
    TCGParaLocation* part = parameter.append_location();
    part->loc_kind = LOC_REGISTER;
    part->loc_reg = r;
    part->loc_def = c.def;
    part->loc_size = size_class_of_def(c.def);
    parameter.para_def = c.def;
    parameter.byte_size = c.def->byte_size();
    parameter.cg_size = part->loc_size;
    wasm.pass_constant_as_parameter(&list, c.def, c.value, parameter);
    const lines_t lines = code();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.pushed);
  }
}

// ---------------------------------------------------------------------------
// Checks

TEST_F(WasmOperationsTest, RangeChecks) {
  active_settings.local_switch_set.include(cs_check_range);
  const TRegister value = new_register(longint_def);
  list.free_all_items();
  const tlocation location = in_register_location(value, OS_S32);

  // 0..9 from a LongInt: one unsigned comparison after subtracting 0.
  wasm.emit_range_check(&list, location, longint_def, subrange(u8bit, 0, 9));
  // One unsigned comparison covers both bounds: -1 - 0 is 0xFFFFFFFF, which is above 9 just as 10
  // is. The if consumes the result, so the error call runs only for values outside the range.
  EXPECT_EQ(code(), (lines_t{"local.get " + name(value), "i32.const 0", "i32.sub",
                             "i32.const 9", "i32.gt_u", "if", "call zek_rangeerror", "end_if"}));
  EXPECT_EQ(wasm.stack_height, 0);

  // Byte into Word always fits.
  wasm.emit_range_check(&list, location, byte_def, word_def);
  EXPECT_EQ(code(), lines_t{});

  // -5..-1 never fits a Cardinal: the error without a test.
  wasm.emit_range_check(&list, location, subrange(s8bit, -5, -1), ulong_def);
  // The two ranges have no value in common, so the outcome is known at compile time and the
  // register is not even loaded.
  EXPECT_EQ(code(), (lines_t{"call zek_rangeerror"}));
  EXPECT_EQ(wasm.stack_height, 0);

  // Without the switch nothing.
  active_settings.local_switch_set.exclude(cs_check_range);
  wasm.emit_range_check(&list, location, longint_def, subrange(u8bit, 0, 9));
  EXPECT_EQ(code(), lines_t{});
}

TEST_F(WasmOperationsTest, RangeCheckRunsOnTheBounds) {
  active_settings.local_switch_set.include(cs_check_range);
  const TRegister value = new_register(longint_def);
  list.free_all_items();
  // The check is emitted once and run for each value. Subtracting -3 maps the range onto 0..10 in
  // 32 bits: -4 becomes 0xFFFFFFFF, 7 becomes 10 and 8 becomes 11. The extremes of LongInt wrap to
  // large unsigned numbers and are rejected too.
  wasm.emit_range_check(&list, in_register_location(value, OS_S32), longint_def,
                        subrange(s8bit, -3, 7));
  for (const int64_t v : {int64_t{-4}, int64_t{-3}, int64_t{0}, int64_t{7}, int64_t{8},
                          int64_t{INT32_MIN}, int64_t{INT32_MAX}}) {
    // A new run for each value starts with an empty call list, so the count below is that of this
    // value alone.
    tstackrun run;
    run.registers[value] = static_cast<uint32_t>(v);
    run.run(list);
    EXPECT_EQ(run.calls.size(), v < -3 || v > 7 ? 1u : 0u) << v;
  }
  list.free_all_items();
}

TEST_F(WasmOperationsTest, OverflowCheckCallsTheErrorOutsideABlock) {
  active_settings.local_switch_set.include(cs_check_overflow);
  const TRegister result = new_register(longint_def);
  const TRegister flag = new_register(longint_def);
  list.free_all_items();
  wasm.emit_overflow_check_at(&list, in_register_location(result, OS_S32), longint_def,
                              in_register_location(flag, OS_S32));
  const lines_t lines = code();
  ASSERT_EQ(lines.size(), 8u);
  // A flag equal to 0 branches out of the block and past the error call. A branch to a block
  // continues after its end, which is why the label must follow end_block and be the one named by
  // br_if.
  EXPECT_EQ(lines[0], "block");
  EXPECT_EQ(lines[1], "local.get " + name(flag));
  EXPECT_EQ(lines[2], "i32.const 0");
  EXPECT_EQ(lines[3], "i32.eq");
  EXPECT_EQ(lines[4].substr(0, 6), "br_if ");
  EXPECT_EQ(lines[5], "call zek_overflow");
  EXPECT_EQ(lines[6], "end_block");
  EXPECT_EQ(lines[7], lines[4].substr(6) + ":");
  EXPECT_EQ(wasm.stack_height, 0);

  // No test was made: nothing to check.
  tlocation none;
  // A location of LOC_VOID is what a checked operation returns for types without a test, so
  // callers can pass it on without looking at it.
  clear_location(none, LOC_VOID, OS_NO);
  wasm.emit_overflow_check_at(&list, in_register_location(result, OS_S32), longint_def, none);
  EXPECT_EQ(code(), lines_t{});
}

TEST_F(WasmOperationsTest, PendingExceptionBranchesToTheRaiseLabelInBranchfulMode) {
  wasm.branch_on_pending_exception(&list);
  EXPECT_EQ(code(), lines_t{});

  active_settings.target_switch_set.include(ts_wasm_bf_exceptions);
  // The record is created after the switch is included, and it must already have its raise label,
  // as that is the target of the branch expected below.
  tcpuprocinfo record(nullptr);
  ASSERT_NE(record.raise_label, nullptr);
  // Declared after record, this object is destroyed before it when the test ends.
  tsavedglobal<tprocinfo*> saved_routine{current_procinfo};
  current_procinfo = &record;
  wasm.branch_on_pending_exception(&list);
  EXPECT_EQ(code(), (lines_t{"call zek_raised_exception_flag", "br_if " +
                                                                 record.raise_label->name()}));
  // The flag routine leaves one i32 and br_if takes it, so the height must be even again on the
  // path that continues.
  EXPECT_EQ(wasm.stack_height, 0);
}

// ---------------------------------------------------------------------------
// Refused operations

TEST_F(WasmOperationsTest, OperationsOfOtherTargetsAreRefused) {
  const TRegister r = new_register(longint_def);
  tlocation location = in_register_location(r, OS_S32);
  TAsmLabel* label = nullptr;
  current_asm_data->new_jump_label(label);
  // Each row pairs the expected error number with a call. The null definitions and dummy operands
  // do not matter, since the refusal is all that is expected. The overflow check refused here is
  // the form without a location for the flag; emit_overflow_check_at(), tested above, is the one
  // this target supports.
  const std::vector<std::pair<int32_t, std::function<void()>>> refusals{
      {2012090201, [&] { wasm.reserved_abstract_operation(); }},
      {2012060130, [&] { wasm.move_vector_register(&list, longint_def, longint_def, r, r, nullptr); }},
      {2012060131,
       [&] { wasm.load_memory_to_vector_register(&list, longint_def, longint_def, at(0), r, nullptr); }},
      {2012060132,
       [&] { wasm.store_vector_register_to_memory(&list, longint_def, longint_def, r, at(0), nullptr); }},
      {2012090202,
       [&] {
         wasm.load_location_to_vector_register(&list, longint_def, longint_def, location, r, nullptr);
       }},
      {2012060133,
       [&] { wasm.apply_vector_op_register_to_register(&list, OP_ADD, longint_def, r, r, nullptr); }},
      {2012060134,
       [&] { wasm.move_int_register_to_vector_register(&list, longint_def, longint_def, r, r, nullptr); }},
      {2012060135,
       [&] { wasm.move_vector_register_to_int_register(&list, longint_def, longint_def, r, r, nullptr); }},
      {2012102101, [&] { wasm.emit_overflow_check(&list, location, longint_def); }},
      {2012090203, [&] { wasm.allocate_stack_space(&list, 16); }},
      {2012090204, [&] { wasm.emit_interface_method_thunk(&list, nullptr, "THUNK", 0); }},
      {2012090205, [&] { wasm.adjust_self_parameter(&list, nullptr, 4); }},
      {2012090206, [&] { wasm.jump_out_of_protected_block(&list, label); }},
  };
  // The lambdas refer to the registers, location and label of this test, so they have to run
  // before it returns.
  for (const auto& [code_number, action] : refusals) expect_internal_error(code_number, action);
  list.free_all_items();
}

}  // namespace
