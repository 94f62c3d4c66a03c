// Linked into every test binary: the target's objects that the compiler's
// start-up makes before any unit runs (the parameter manager, and the
// writer class of the debug format without output, which every module
// record gets), made once before the tests and freed after them.

#include <gtest/gtest.h>

#include "codegen/paramgr.h"
#include "debuginfo/dbgreg.h"
#include "wasm/cpupara.h"

namespace {

class ttargetenvironment : public ::testing::Environment {
public:
  void SetUp() override {
    init_cpupara();
    if (debug_info_classes[dbg_none] == nullptr) debug_info_classes[dbg_none] = &debug_info_base_class;
  }
  void TearDown() override { done_paramgr(); }
};

[[maybe_unused]] ::testing::Environment* const target_environment =
    ::testing::AddGlobalTestEnvironment(new ttargetenvironment);

}  // namespace
