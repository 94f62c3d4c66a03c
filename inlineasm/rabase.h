#ifndef ZEK_INLINEASM_RABASE_H
#define ZEK_INLINEASM_RABASE_H

// The registry of inline-assembler modes: each mode has an id, a name and
// the class of the reader that reads its asm blocks.

#include <array>
#include <memory>
#include <string>

#include "base/globals.h"

// The class reference of the inline-assembler readers; defined by the
// reader base.
class tcbaseasmreader;

struct tasmmodeinfo {
  tasmmode id = asmmode_none;
  std::string name;  // at most 12 characters, upper case
  const tcbaseasmreader* reader_class = nullptr;
};
using pasmmodeinfo = tasmmodeinfo*;

// One slot per mode id; the table owns its records.
extern std::array<std::unique_ptr<tasmmodeinfo>, asmmode_count> asm_mode_table;

// Stores a copy in the slot of the record's id.  A second registration of
// an id prints a warning line on standard output and replaces the record.
void add_asm_mode_record(const tasmmodeinfo& info);
// The upper-cased name ("DEFAULT" stands for "STANDARD") among the
// registered modes; the last matching slot wins.  False, and mode
// unchanged, when none matches.
bool find_asm_mode_by_name(const std::string& name, tasmmode& mode);
// Frees every record (the unit's finalisation).
void release_asm_mode_table();

// Registers the WebAssembly-text mode: asmmode_standard, "STANDARD".  Its
// reader class follows with the reader.
void register_wasm_asm_mode();

#endif
