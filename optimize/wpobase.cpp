#include "optimize/wpobase.h"

#include <cstddef>

#include "symbols/symdef_object.h"

twpoinfomanagerbase* wpo_manager = nullptr;

void tunitwpoinfobase::note_class_instantiated(tobjectdef* klass) {
  created_classes.push_back(klass);
}

void tunitwpoinfobase::note_class_maybe_instantiated(tobjectdef* klass) {
  maybe_created_classes.push_back(klass);
}

void tunitwpoinfobase::note_class_reference_instantiated(tobjectdef* klass) {
  created_class_references.push_back(klass);
}

void tunitwpoinfobase::note_vmt_slot_called(tobjectdef* klass, int32_t slot) {
  if (slot < 0) return;
  auto [entry, created] = called_vmt_slots.try_emplace(klass->vmt_label_name());
  std::vector<bool>& slots = entry->second;
  if (created) slots.resize(klass->vmt_entries.size(), false);
  if (static_cast<std::size_t>(slot) >= slots.size()) slots.resize(slot + 1, false);
  slots[static_cast<std::size_t>(slot)] = true;
}

bool tunitwpoinfobase::vmt_slot_called(const std::string& vmt_label, int32_t slot) const {
  auto found = called_vmt_slots.find(vmt_label);
  return found != called_vmt_slots.end() && slot >= 0 &&
         static_cast<std::size_t>(slot) < found->second.size() &&
         found->second[static_cast<std::size_t>(slot)];
}
