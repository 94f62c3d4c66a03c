// Linked into every test binary: the target's objects that the compiler's
// start-up makes before any unit runs (the parameter manager), made once
// before the tests and freed after them.

#include <gtest/gtest.h>

#include "codegen/paramgr.h"
#include "wasm/cpupara.h"

namespace {

class ttargetenvironment : public ::testing::Environment {
public:
  void SetUp() override { init_cpupara(); }
  void TearDown() override { done_paramgr(); }
};

[[maybe_unused]] ::testing::Environment* const target_environment =
    ::testing::AddGlobalTestEnvironment(new ttargetenvironment);

}  // namespace
