// Fuzz target: the scanner with its directives over a source text, read
// token by token to its end or to the fatal message that ends it.

#include <cstddef>
#include <cstdint>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symconstsym.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Enough for any input the fuzzer makes; a scanner that reads more tokens
// than this from a short text is caught by the time limit instead.
constexpr int32_t max_tokens = 1000000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_start_compiler();
  static const tsettings start_settings = active_settings;
  active_settings = start_settings;
  // Macros on, so that their definitions and expansions are reached.
  active_settings.module_switch_set.include(cs_support_macro);
  compile_status.error_total = 0;
  compile_status.warning_total = 0;
  compile_status.error_limit = 1000;

  const std::string file = fuzz_write_input("source.pas", data, size);
  // The input's macros live in a table of their own, above the predefined
  // ones.  With no module the directives define into the initial table, so
  // that table is the input's own while it runs: a macro of one input must
  // not change how the next one reads (a later input would fail with an
  // earlier input's expansion).
  auto* macros = new tmacrosymtable(false);
  macro_symtable_stack->push(macros);
  TSymtable* const predefined = initial_macro_symtable;
  initial_macro_symtable = macros;
  {
    tscannerfile scanner(file, false);
    install_active_scanner(&scanner);
    try {
      scanner.open_first_file();
      for (int32_t i = 0; i < max_tokens; ++i) {
        scanner.read_next_token(true);
        if (scanner.token == _EOF) break;
      }
    } catch (const ECompilerAbort&) {
    } catch (const ECompilerAbortSilent&) {
    }
    install_active_scanner(nullptr);
  }
  initial_macro_symtable = predefined;
  macro_symtable_stack->pop(macros);
  macros->release();
  return 0;
}
