// Linked into every test binary: the target's objects that the compiler's
// start-up makes before any unit runs (the parameter manager, and the
// writer classes of the debug formats, one of which every module record
// gets), made once before the tests and freed after them.

#include <gtest/gtest.h>

#include "codegen/paramgr.h"
#include "debuginfo/dbgdwarf.h"
#include "debuginfo/dbgreg.h"
#include "wasm/cpupara.h"

namespace {

class ttargetenvironment : public ::testing::Environment {
public:
  void SetUp() override {
    init_cpupara();
    // The writer classes the target registrations store, for tests that
    // make modules without running them.
    if (debug_info_classes[dbg_none] == nullptr) {
      debug_info_classes[dbg_none] = &debug_info_base_class;
      debug_info_classes[dbg_dwarf2] = &debug_info_dwarf2_class;
      debug_info_classes[dbg_dwarf3] = &debug_info_dwarf3_class;
      debug_info_classes[dbg_dwarf4] = &debug_info_dwarf4_class;
      debug_info_classes[dbg_dwarf5] = &debug_info_dwarf5_class;
    }
  }
  void TearDown() override { done_paramgr(); }
};

[[maybe_unused]] ::testing::Environment* const target_environment =
    ::testing::AddGlobalTestEnvironment(new ttargetenvironment);

}  // namespace
