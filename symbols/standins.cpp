// Stand-ins for the neighbours of the symbol classes that are not written
// yet: the assembler labels of a module's assembler data.  Each does only
// what the symbols need of it.

#include <string>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "symbols/symsym.h"

// ---------------------------------------------------------------------------
// Assembler labels

TAsmLabel* TAsmData::new_jump_label() {
  ++label_counter;
  labels.push_back(
      std::make_unique<TAsmLabel>(target_asm.label_prefix + "j" + std::to_string(label_counter)));
  return labels.back().get();
}

TAsmLabel* TAsmData::new_global_jump_label() {
  ++label_counter;
  labels.push_back(std::make_unique<TAsmLabel>(module_name_part + "$_Lj" +
                                               std::to_string(label_counter)));
  return labels.back().get();
}

