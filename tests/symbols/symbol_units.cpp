// Start-up of the symbol units for every test of this program, in the
// order of the compiler's own start-up: the class-reference variables and
// the unit-file loaders of the definition and symbol classes.  (The
// WebAssembly classes are left out; their tests install them themselves.)

#include <gtest/gtest.h>

#include "symbols/symcpu.h"

namespace {

class SymbolUnits : public ::testing::Environment {
public:
  void SetUp() override {
    init_symbol_units();
  }
};

[[maybe_unused]] ::testing::Environment* const symbol_units =
    ::testing::AddGlobalTestEnvironment(new SymbolUnits);

}  // namespace
