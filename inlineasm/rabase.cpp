/*
 * Keeps a table indexed by mode id, holding copies of the records passed in, so a caller may
 * discard its own; releasing empties the slots for a fresh round of registration.
 */
#include "inlineasm/rabase.h"

#include <cstdio>

#include "base/cutils.h"
#include "base/verbose.h"

std::array<std::unique_ptr<tasmmodeinfo>, asmmode_count> asm_mode_table;

void add_asm_mode_record(const tasmmodeinfo& info) {
  std::unique_ptr<tasmmodeinfo>& slot = asm_mode_table[info.id];
  if (slot) {
    // Overwrites in place, so pointers to the record stay valid.
    std::fputs("Warning: Asmmode is already registered!\n", stdout);
    *slot = info;
  } else {
    slot = std::make_unique<tasmmodeinfo>(info);
  }
  if (slot->name.size() > 12) slot->name.resize(12);
}

bool find_asm_mode_by_name(const std::string& name, tasmmode& mode) {
  std::string key = upper_string(name);
  if (key == "DEFAULT") key = "STANDARD";
  bool found = false;
  for (const auto& slot : asm_mode_table) {
    // Only the key is upper-cased, so a mode registered in lower case never matches.
    if (slot && slot->name == key) {
      mode = slot->id;
      found = true;
    }
  }
  return found;
}

void release_asm_mode_table() {
  for (auto& slot : asm_mode_table) slot.reset();
}

const TClassOf<tbaseasmreader, tcbaseasmreader> tbaseasmreader_class;

// Nothing is returned, so this call must not come back.
TAsmList* tbaseasmreader::read_asm_block() { abstract_method_error("tbaseasmreader.read_asm_block"); }
