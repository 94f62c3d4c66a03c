// The operands of the inline-assembler instructions: the WebAssembly
// operand keeps the size it is given, binds to no function result and
// stays as it was.

#include <gtest/gtest.h>

#include <memory>

#include "inlineasm/rautils.h"
#include "inlineasm/rawasm.h"

namespace {

TEST(InlineAsmOperandTest, SizeIsKeptAndNoFunctionResultIsBound) {
  std::unique_ptr<TOperand> operand(twasmoperand_class.create(ctor_operand_create{}));
  EXPECT_EQ(operand->size, 0);
  for (int32_t bytes : {1, 2, 4, 8, 0}) {
    operand->set_size_from_bytes(bytes);
    EXPECT_EQ(operand->size, bytes);
  }
  operand->set_size_from_bytes(4);
  operand->opr.typ = OPR_CONSTANT;
  operand->opr.val = 7;
  EXPECT_FALSE(operand->bind_function_result());
  EXPECT_EQ(operand->opr.typ, OPR_CONSTANT);
  EXPECT_EQ(operand->opr.val, 7);
  EXPECT_EQ(operand->size, 4);
}

}  // namespace
