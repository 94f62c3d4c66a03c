#ifndef ZEK_DEBUGINFO_DBGREG_H
#define ZEK_DEBUGINFO_DBGREG_H

// The registry of debug-information formats: the description of every
// format, kept in the target registry, and the class of its writer.

#include <array>

#include "base/targetreg.h"
#include "debuginfo/dbgbase.h"

// One writer class per format; nil when the format has no writer.
extern std::array<const TDebugInfoClass*, dbg_count> debug_info_classes;

// Stores a copy of the description under its id in the target registry
// (a second registration of an id prints a warning line on standard
// output and replaces the record) and the writer class beside it.
void add_debug_info_format(const tdbginfo& info, const TDebugInfoClass* writer_class);

// The registrations in start-up order: the format without output
// (dbg_none, "NONE", with TDebugInfo) first, the DWARF versions 2 to 5
// (with their writer classes) late.
void register_debug_format_none();
void register_dwarf_debug_formats();

#endif
