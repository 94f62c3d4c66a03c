// Start-up of the symbol units for every test of this program, in the
// order of the compiler's own start-up: the class-reference variables and
// the unit-file loaders of the definition and symbol classes.  (The
// WebAssembly classes are left out; their tests install them themselves.)

#include <gtest/gtest.h>

#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

class SymbolUnits : public ::testing::Environment {
public:
  void SetUp() override {
    init_symdef();
    init_symdef_ord();
    init_symdef_ptr();
    init_symdef_record();
    init_symdef_array();
    init_symdef_proc();
    init_symdef_procdef();
    init_symdef_object();
    init_symsym();
    init_symvar();
  }
};

[[maybe_unused]] ::testing::Environment* const symbol_units =
    ::testing::AddGlobalTestEnvironment(new SymbolUnits);

}  // namespace
