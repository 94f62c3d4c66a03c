// Built-in routines of whole programs through the front end on the
// recording target (compile_harness.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "compile_harness.h"

namespace {

class BuiltinCompileTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  tcompileharness harness;
};

TEST_F(BuiltinCompileTest, IncOfAPointerAndUnalignedOfAValue) {
  ASSERT_TRUE(harness.compile(
      "program t;\n"
      "var x: longint; p: ^longint;\n"
      "begin\n"
      "  p := nil;\n"
      "  inc(p, 3);\n"
      "  x := unaligned(x + 1);\n"
      "end.\n",
      "", "t.pp"))
      << harness.listing();
  const tcompiledroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  // The pointer steps by 3 LongInts.
  EXPECT_TRUE(std::any_of(main->lines.begin(), main->lines.end(), [](const std::string& line) {
    return line.rfind("OP_ADD OS_32 12 ", 0) == 0;
  })) << harness.listing();
  // A value in a register has no alignment to change.
  const auto warning = std::find_if(harness.messages.begin(), harness.messages.end(),
                                    [](const trecordedmessage& m) { return m.text == "Unaligned is useless here."; });
  ASSERT_NE(warning, harness.messages.end()) << harness.listing();
  EXPECT_NE(warning->level & vl_warning, 0);
}

}  // namespace
