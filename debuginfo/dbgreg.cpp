/*
 * Fills two tables indexed by format id, one with descriptions and one with writer classes. Each
 * registration goes through add_debug_info_format, which updates both so that they stay in step.
 */
#include "debuginfo/dbgreg.h"

#include <cstdio>

#include "debuginfo/dbgdwarf.h"

std::array<const TDebugInfoClass*, dbg_count> debug_info_classes{};

void add_debug_info_format(const tdbginfo& info, const TDebugInfoClass* writer_class) {
  std::unique_ptr<tdbginfo>& slot = registered_debug_formats[info.id];
  if (slot) {
    std::fputs("Warning: DebugInfo is already registered!\n", stdout);
    *slot = info;
  } else {
    slot = std::make_unique<tdbginfo>(info);
  }
  // Applies to new and replaced records alike; "DWARF2" with 6 characters stays whole.
  if (slot->id_text.size() > 12) slot->id_text.resize(12);
  // The pointer is not owned, and the last registration wins.
  debug_info_classes[info.id] = writer_class;
}

void register_debug_format_none() { add_debug_info_format({dbg_none, "NONE"}, &debug_info_base_class); }

void register_dwarf_debug_formats() {
  add_debug_info_format({dbg_dwarf2, "DWARF2"}, &debug_info_dwarf2_class);
  add_debug_info_format({dbg_dwarf3, "DWARF3"}, &debug_info_dwarf3_class);
  add_debug_info_format({dbg_dwarf4, "DWARF4"}, &debug_info_dwarf4_class);
  add_debug_info_format({dbg_dwarf5, "DWARF5"}, &debug_info_dwarf5_class);
}
