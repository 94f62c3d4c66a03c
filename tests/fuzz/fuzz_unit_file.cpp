// Fuzz target: the unit-file loader over one unit file, loaded as a unit
// that the main program uses, to its end or to the fatal message that ends
// it.

#include <cstddef>
#include <cstdint>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/unit_file_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tppumodule* program = fuzz_fresh_program();
  fuzz_write_input("fuzzunit.zaz", data, size);
  bool is_new = false;
  tppumodule* unit = find_or_add_unit_module(program, "FuzzUnit", "", is_new);
  program->append_used_unit(unit, true, nullptr);
  try {
    unit->begin_load(program);
  } catch (const ECompilerAbort&) {
  } catch (const ECompilerAbortSilent&) {
  }
  return 0;
}
