// Fuzz target: the WebAssembly object-file reader.  The input is the
// object file; it is probed and read whole, once without and once with
// threads (which lets relocations reach thread-local data).  Reading may
// fail with messages, never crash, hang, read outside the file or reach
// an internal error.  The same bytes, as a linked module, go to the reader
// of its memory limits and to the guard on thread stacks, which reads them
// with the object reader.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "objects/ogwasm.h"
#include "objects/ogwasm_memlimits.h"
#include "objects/ogwasm_stackguard.h"
#include "objects/owbase.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_start_compiler();
  uint64_t pages = 0;
  const std::vector<uint8_t> module(data, data + size);
  read_wasm_memory_initial_pages(module, pages);
  internal_error_text_hook = fuzz_abort_on_internal_error;
  guard_wasm_thread_stacks(module, TWasmStackGuardLayout{65536, 28});
  internal_error_text_hook = default_internal_error_text_hook;
  const std::string file = fuzz_write_input("input.o", data, size);
  tobjectreader reader{ctor_objreader_create{}};
  if (!reader.open_whole_file(file)) return 0;
  for (const bool threads : {false, true}) {
    if (threads)
      active_settings.target_switch_set.include(ts_wasm_threads);
    else
      active_settings.target_switch_set.exclude(ts_wasm_threads);
    // Every input starts below the error limit.
    compile_status.error_total = 0;
    compile_status.stopped = false;
    reader.set_read_position(0);
    TWasmObjInput input;
    input.accepts_object_file(&reader);
    reader.set_read_position(0);
    TObjData* read = nullptr;
    internal_error_text_hook = fuzz_abort_on_internal_error;
    try {
      input.read_object_file(&reader, read);
    } catch (const ECompilerAbort&) {
      // The stop at the error limit (a file of many unsupported sections).
    }
    internal_error_text_hook = default_internal_error_text_hook;
    delete read;
  }
  active_settings.target_switch_set.exclude(ts_wasm_threads);
  return 0;
}
