// Loads and assignments of whole programs through the front end on the
// recording target (compile_harness.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "compile_harness.h"

namespace {

class LoadAssignCompileTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  // The lines of the routine that contain the text.
  static std::vector<std::string> lines_with(const tcompiledroutine& routine,
                                            const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : routine.lines)
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
  tcompileharness harness;
};

TEST_F(LoadAssignCompileTest, GlobalVariablesAreStoredAndReadThroughTheirSymbols) {
  ASSERT_TRUE(harness.compile(
      "program p;\n"
      "var x, y: LongInt;\n"
      "begin\n"
      "  x := 5;\n"
      "  y := x;\n"
      "end.\n",
      "", "p.pp"))
      << harness.listing();
  const tcompiledroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  // x := 5 stores the constant at x's symbol; y := x reads x into a
  // register and stores it at y's symbol.
  const std::vector<std::string> stores_to_x = lines_with(*main, "_X+0]");
  const std::vector<std::string> stores_to_y = lines_with(*main, "_Y+0]");
  ASSERT_EQ(stores_to_x.size(), 2u) << harness.listing();
  ASSERT_EQ(stores_to_x[0].rfind("store ", 0), 0u) << harness.listing();
  // "store FROM TO REGISTER -> [X]": the register holds the constant.
  std::istringstream words(stores_to_x[0]);
  std::string word, value_register;
  for (int i = 0; i < 4 && words >> word; ++i) value_register = word;
  EXPECT_TRUE(std::any_of(main->lines.begin(), main->lines.end(),
                          [&](const std::string& line) {
                            return line.rfind("load ", 0) == 0 &&
                                   line.find(" 5 -> " + value_register) != std::string::npos;
                          }))
      << harness.listing();
  EXPECT_EQ(stores_to_x[1].rfind("load ", 0), 0u) << harness.listing();
  ASSERT_EQ(stores_to_y.size(), 1u) << harness.listing();
  EXPECT_EQ(stores_to_y[0].rfind("store ", 0), 0u) << harness.listing();
}

}  // namespace
