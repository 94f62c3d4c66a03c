// Fuzz target: the whole-program optimisation feedback reader.  The input
// is read as the feedback file of a run that uses every whole-program
// optimisation (devirtualisation and symbol liveness sections included),
// which ends where compiling would begin.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/comphook.h"
#include "driver/compiler.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool swallow_message(int32_t, const std::string&) { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_init_units();
  const std::string file = fuzz_write_input("feedback.wpo", data, size);
  comment_hook = swallow_message;
  run_compile("-n -OwDEVIRTCALLS,OPTVMTS,SYMBOLLIVENESS -Fw" + file + " fuzz.pp");
  return 0;
}
