#ifndef ZEK_ASMLISTS_AASMDATA_H
#define ZEK_ASMLISTS_AASMDATA_H

// A module's assembler data.  So far only its jump labels; the label
// makers are stand-ins (asmlists/standins.cpp) until the assembler lists
// are written.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmbase.h"

// The assembler data of a module; owns its labels.
class TAsmData {
public:
  explicit TAsmData(std::string name_part) : module_name_part(std::move(name_part)) {}

  // The next local jump label, from the label counter.
  TAsmLabel* new_jump_label();
  // The same with a global name made of the module-name part and the
  // label number, so that other routines can jump to it.
  TAsmLabel* new_global_jump_label();

  std::string module_name_part;
  int32_t label_counter = 0;
  std::vector<std::unique_ptr<TAsmLabel>> labels;
};

// The assembler data of the module being compiled; nil between modules.
// Switched with the current module and saved and restored by the
// global-state snapshot.
extern TAsmData* current_asm_data;

#endif
