// Fuzz target: the package description reader over one ".pcp" file, then
// every unit the file says it contains taken from it, as the unit loader
// takes units from a listed package.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/cfileutl.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fpackage.h"
#include "modules/fpackage_pcp.h"
#include "modules/fppu.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/unit_file_common.h"

namespace {

// Units tried per input, so that a file naming thousands stays quick.
constexpr int32_t max_units_tried = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tppumodule* program = fuzz_fresh_program();
  start_package_list();
  package_search_path = std::make_unique<TSearchPathList>();
  package_search_path->add_directories(fuzz_folder(), false);
  fuzz_write_input("fuzzpack.pcp", data, size);
  register_package_name("fuzzpack", true, true);
  auto* entry = static_cast<tpackageentry*>(package_list->lookup("FUZZPACK"));
  auto* package = new tpcppackage("fuzzpack");
  entry->package = package;
  try {
    package->read_pcp_file();
    const int32_t units = package->contained_modules.count();
    for (int32_t i = 0; i < units && i < max_units_tried; ++i) {
      bool is_new = false;
      tppumodule* unit = find_or_add_unit_module(
          program, package->contained_modules.name_of(static_cast<uint64_t>(i)), "", is_new);
      if (!is_new) continue;
      program->append_used_unit(unit, true, nullptr);
      try {
        unit->begin_load(program);
      } catch (const ECompilerAbort&) {
      } catch (const ECompilerAbortSilent&) {
      }
    }
  } catch (const ECompilerAbort&) {
  } catch (const ECompilerAbortSilent&) {
  }
  make_module_current(nullptr);
  end_package_list();
  start_package_list();
  return 0;
}
