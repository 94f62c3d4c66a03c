// The high-level code generator's parameters on the recording target:
// records of odd sizes in integer registers, records split between
// registers and the stack, shifted register parts, undefined values,
// floats in integer registers, results, and the internal errors.

#include <gtest/gtest.h>

#include "hlcgobj_fixture.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_procdef.h"

namespace {

using lines_t = std::vector<std::string>;

// Passes values to parameter locations built by hand and checks the code recorded for moving them
// there. A test gives a TCGPara its byte size and then appends parts, each a register or a stack
// slot; the value's bytes are laid over the parts in the order they were added. The pass call
// records its instructions in list, and lines() returns those recorded since its previous call,
// either for comparison as text or to be run by the interpreter.
class ParameterTest : public HighLevelGeneratorTest {
protected:
  // An array of `bytes` bytes standing for a record of that size.
  tdef* bytes_of(int32_t bytes) {
    auto* def = keep(new tarraydef(ctor_def_create{}, 0, bytes - 1, longint_def));
    // Byte elements make the size equal to the element count: for 7 the indexes run 0 to 6, which
    // is seven bytes.
    def->element_def = byte_def;
    return def;
  }
  static TCGParaLocation* add_register(TCGPara& parameter, TRegister reg, TCgSize size,
                                       tdef* def, int8_t shift = 0) {
    TCGParaLocation* part = parameter.append_location();
    part->loc_kind = LOC_REGISTER;
    part->loc_size = size;
    part->loc_def = def;
    part->loc_reg = reg;
    // A negative value means a shift to the left: -24 puts a byte's value into bits 24 to 31.
    part->shift_bits = shift;
    return part;
  }
  static TCGParaLocation* add_stack(TCGPara& parameter, int32_t displacement, TCgSize size,
                                    tdef* def) {
    TCGParaLocation* part = parameter.append_location();
    part->loc_kind = LOC_REFERENCE;
    part->loc_size = size;
    part->loc_def = def;
    part->stack_ref.index_reg = ireg(1, R_SUBNONE);
    part->stack_ref.disp = displacement;
    return part;
  }
};

// 3, 5, 6 and 7 bytes in one 8-byte register: 4-, 2- and 1-byte loads, each
// shifted past the bytes before it.
TEST_F(ParameterTest, OddSizedRecordsAreAssembledFromSmallerLoads) {
  TCGPara seven;
  // The part is eight bytes wide but the record only seven, so a single 8-byte load would read one
  // byte past its end.
  seven.byte_size = 7;
  add_register(seven, ireg(0, R_SUBNONE), OS_64, qword_def);
  hlcg().pass_memory_as_parameter(&list, bytes_of(7), at(0), seven);
  EXPECT_EQ(lines(), (lines_t{"load OS_32 OS_64 [0] -> ireg0", "load OS_16 OS_64 [4] -> ireg4",
                              "OP_SHL OS_64 32 -> ireg4", "OP_OR OS_64 ireg4 -> ireg0",
                              "load OS_8 OS_64 [6] -> ireg5", "OP_SHL OS_64 48 -> ireg5",
                              "OP_OR OS_64 ireg5 -> ireg0"}));
  for (int32_t size : {3, 5, 6, 7}) {
    // With -8 the value sits one byte higher in the register; seven bytes still fit, as 56 + 8 is
    // exactly 64 bits.
    for (int8_t shift : {int8_t{0}, int8_t{-8}}) {
      TCGPara parameter;
      parameter.byte_size = size;
      add_register(parameter, ireg(0, R_SUBNONE), OS_64, qword_def, shift);
      tlineinterpreter machine;
      // All sixteen bytes differ, so a byte taken from the wrong place, or from outside the record
      // at 2, changes the result.
      for (int32_t i = 0; i < 16; ++i) machine.memory[i] = static_cast<uint8_t>(0x11 * (i + 1));
      hlcg().pass_memory_as_parameter(&list, bytes_of(size), at(2), parameter);
      machine.run(lines());
      // Three bytes from address 2 are 0x33, 0x44 and 0x55, read as 0x554433; with a shift of -8
      // the register must hold 0x55443300.
      EXPECT_EQ(machine.reg("ireg0"), machine.read_bytes(2, size) << -shift) << size;
    }
  }
}

TEST_F(ParameterTest, LargerRecordsAreSplitOverTheirParts) {
  TCGPara sixteen;
  sixteen.byte_size = 16;
  add_register(sixteen, ireg(0, R_SUBNONE), OS_64, qword_def);
  add_register(sixteen, ireg(2, R_SUBNONE), OS_64, qword_def);
  hlcg().pass_memory_as_parameter(&list, bytes_of(16), at(0), sixteen);
  EXPECT_EQ(lines(), (lines_t{"load OS_64 OS_64 [0] -> ireg0", "load OS_64 OS_64 [8] -> ireg2"}));

  // 12 bytes aligned to 16: the stack part takes the rest with the
  // alignment common to 16 and the 8 bytes already passed.
  tdef* twelve = bytes_of(12);
  TCGPara split;
  split.byte_size = 12;
  // After 8 bytes in the register, an address aligned to 16 is only known to be aligned to 8,
  // hence "align 8" in the block copy below.
  split.align_bytes = 16;
  add_register(split, ireg(0, R_SUBNONE), OS_64, qword_def);
  add_stack(split, 0, OS_32, bytes_of(4));
  hlcg().pass_memory_as_parameter(&list, twelve, at(0), split);
  EXPECT_EQ(lines(), (lines_t{"load OS_64 OS_64 [0] -> ireg0", "block 4 [8] -> [ireg1+0] align 8"}));

  TCGPara not_last;
  not_last.byte_size = 12;
  // The same 12 bytes with the parts swapped: a stack part takes all that remains, so another part
  // after it is an error.
  add_stack(not_last, 0, OS_64, qword_def);
  add_register(not_last, ireg(0, R_SUBNONE), OS_32, ulong_def);
  expect_internal_error(2017073001, [&] { hlcg().pass_memory_as_parameter(&list, twelve, at(0), not_last); });
  TCGPara odd_first;
  odd_first.byte_size = 7;
  // Seven bytes can be assembled in a lone register, but are refused when a second register
  // follows the first.
  add_register(odd_first, ireg(0, R_SUBNONE), OS_64, qword_def);
  add_register(odd_first, ireg(2, R_SUBNONE), OS_64, qword_def);
  expect_internal_error(2010052902, [&] { hlcg().pass_memory_as_parameter(&list, bytes_of(7), at(0), odd_first); });
}

// A part that wants its value shifted gets a shifted copy, which moves on
// with the part's whole size (the shifted bits are not cut off); the given
// register keeps its value.
TEST_F(ParameterTest, ShiftedPartsReceiveAShiftedCopy) {
  TCGPara parameter;
  parameter.byte_size = 1;
  add_register(parameter, ireg(0, R_SUBNONE), OS_32, ulong_def, -24);
  hlcg().pass_register_as_parameter(&list, byte_def, ireg(30, R_SUBNONE), parameter);
  EXPECT_EQ(lines(), (lines_t{"move OS_32 OS_32 ireg30 -> ireg4", "OP_SHL OS_32 24 -> ireg4",
                              "move OS_32 OS_32 ireg4 -> ireg0"}));
  // A constant is shifted while generating, so no copy or shift is recorded: 3 shifted left by 24
  // is 50331648.
  hlcg().pass_constant_as_parameter(&list, byte_def, 3, parameter);
  EXPECT_EQ(lines(), (lines_t{"load OS_32 50331648 -> ireg0"}));
}

TEST_F(ParameterTest, UndefinedValuesFillOnlyStackSlots) {
  TCGPara in_register;
  in_register.byte_size = 4;
  add_register(in_register, ireg(0, R_SUBNONE), OS_32, ulong_def);
  // A register part needs no code, since whatever the register already holds will do as an
  // undefined value.
  hlcg().pass_undefined_value_as_parameter(&list, longint_def, in_register);
  EXPECT_EQ(lines(), lines_t{});
  TCGPara on_stack;
  on_stack.byte_size = 4;
  on_stack.align_bytes = 4;
  add_stack(on_stack, 12, OS_32, longint_def);
  hlcg().pass_undefined_value_as_parameter(&list, longint_def, on_stack);
  EXPECT_EQ(lines(), (lines_t{"store OS_S32 0 -> [ireg1+12]"}));
}

TEST_F(ParameterTest, AFloatForAnIntegerRegisterGoesThroughMemory) {
  TCGPara parameter;
  parameter.byte_size = 8;
  add_register(parameter, ireg(0, R_SUBNONE), OS_64, qword_def);
  const TRegister real = make_register(R_FPUREGISTER, R_SUBNONE, 8);
  hlcg().pass_float_register_as_parameter(&list, s64real_def, real, parameter);
  const lines_t code = lines();
  ASSERT_EQ(code.size(), 3u);
  // Only the start of the line is compared, because the temporary's address is not part of what
  // the test fixes.
  EXPECT_EQ(code[0].compare(0, 21, "fstore OS_F64 OS_F64 "), 0) << code[0];
  EXPECT_EQ(code[1].compare(0, 8, "address "), 0) << code[1];
  // The address taken in the line before is in ireg4, and the integer load reads the stored bits
  // through it without converting them.
  EXPECT_EQ(code[2].compare(0, 24, "load OS_64 OS_64 [ireg4+"), 0) << code[2];
  EXPECT_EQ(code[2].substr(code[2].size() - 10), "] -> ireg0");
}

TEST_F(ParameterTest, TheCallerSideResultLocation) {
  auto* routine = keep(cprocdef->create(ctor_def_create{}, 2, false));
  routine->return_def = longint_def;
  // The second argument overrides the routine's own return type, so the location must describe an
  // Int64 although the routine returns a LongInt.
  const TCGPara forced = hlcg().call_result_parameter(routine, int64_def);
  ASSERT_NE(forced.first_location, nullptr);
  EXPECT_EQ(forced.first_location->loc_kind, LOC_REGISTER);
  EXPECT_EQ(forced.para_def, int64_def);
}

TEST_F(ParameterTest, PartsOfKindsNotTakenAreInternalErrors) {
  TCGPara in_void;
  in_void.byte_size = 4;
  in_void.append_location()->loc_kind = LOC_VOID;
  tlocation jump;
  clear_location_to_jump(jump, nullptr, nullptr);
  // Each row hands the LOC_VOID part to a different entry point, and each has its own error
  // number, which shows which one refused it. The actions are stored as lambdas so that nothing
  // runs before the loop expects the error.
  struct tcase {
    int32_t code;
    std::function<void()> action;
  } cases[] = {
      {2010120415, [&] { hlcg().pass_register_as_parameter(&list, longint_def, ireg(9), in_void); }},
      {2010120416, [&] { hlcg().pass_constant_as_parameter(&list, longint_def, 1, in_void); }},
      {2010120419, [&] { hlcg().pass_location_as_parameter(&list, longint_def, jump, in_void); }},
      {2014032101, [&] { hlcg().pass_memory_as_parameter(&list, longint_def, at(0), in_void); }},
      {2010120422, [&] { hlcg().pass_float_register_as_parameter(&list, s64real_def, ireg(9), in_void); }},
      {2010120423, [&] { hlcg().pass_float_memory_as_parameter(&list, s64real_def, at(0), in_void); }},
      {2012071202, [&] { hlcg().pass_vector_location_as_parameter(&list, longint_def, jump, in_void, nullptr); }},
  };
  for (const tcase& c : cases) expect_internal_error(c.code, c.action);
}

}  // namespace
