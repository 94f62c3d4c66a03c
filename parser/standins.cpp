// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner lands.

#include "base/verbose.h"
#include "parser/pmodules.h"
#include "parser/psub.h"
#include "parser/psystem.h"

// ---------------------------------------------------------------------------
// The module parser

// The module parser keeps no per-module globals yet: nothing to clear.
void clear_module_parser_globals() {}

namespace {

// Ends the compile: every step of the module parser reports this fatal
// text, which counts an error and raises ECompilerAbort.
void module_parser_missing() {
  emit_text(vl_fatal, "Compiling source files is not implemented yet");
}

}  // namespace

bool parse_unit_header(tmodule*) {
  module_parser_missing();
  return true;
}
bool parse_program_header(tmodule*, bool) {
  module_parser_missing();
  return true;
}
bool compile_package(tmodule*) {
  module_parser_missing();
  return true;
}
bool continue_program(tmodule*, bool) {
  module_parser_missing();
  return true;
}
bool continue_unit_interface(tmodule*) {
  module_parser_missing();
  return true;
}
bool continue_unit_implementation(tmodule*) {
  module_parser_missing();
  return true;
}
bool complete_unit(tmodule*) {
  module_parser_missing();
  return true;
}
bool complete_unit_crc_check(tmodule*) {
  module_parser_missing();
  return true;
}

// ---------------------------------------------------------------------------
// Routine bodies and the system unit

// Opens no log: no routine body is compiled yet, so there is nothing to log.
void open_tree_log() {}

// Fills nothing: no assembler-item class exists yet.
void fill_asm_item_class_table() {}
