// The DWARF entries of variables, parameters, constants, properties and
// routines.
//
// Stand-ins until the symbol writers land: they write nothing; no access
// path resolves and every routine uses the normal calling convention.

#include "debuginfo/dbgdwarf.h"

void TDebugInfoDwarf::write_routine(TAsmList&, tprocdef*) {}
void TDebugInfoDwarf::begin_symbol_entry(TAsmList&, tsym*) {}
void TDebugInfoDwarf::write_static_variable(TAsmList&, tstaticvarsym*) {}
void TDebugInfoDwarf::write_parameter(TAsmList&, tparavarsym*) {}
void TDebugInfoDwarf::write_local_variable(TAsmList&, tlocalvarsym*) {}
void TDebugInfoDwarf::write_constant(TAsmList&, tconstsym*) {}
void TDebugInfoDwarf::write_type_symbol(TAsmList&, ttypesym*) {}
void TDebugInfoDwarf::write_label(TAsmList&, tlabelsym*) {}
void TDebugInfoDwarf::write_absolute_variable(TAsmList&, tabsolutevarsym*) {}
void TDebugInfoDwarf::write_property(TAsmList&, tpropertysym*) {}
void TDebugInfoDwarf::emit_variable_symbol(tabstractnormalvarsym*) {}
void TDebugInfoDwarf::emit_variable_entry(tabstractnormalvarsym*, const std::string&, tdef*,
                                          int64_t, tdwarfvarsymflags) {}
void TDebugInfoDwarf::emit_constant_entry(tconstsym*, bool) {}
bool TDebugInfoDwarf::resolve_access_path(tpropaccesslist*, tabstractvarsym*&, int64_t&) {
  return false;
}
void TDebugInfoDwarf::add_frame_base(tprocdef*) {}
int32_t TDebugInfoDwarf::dwarf_calling_convention(tprocdef*) { return DW_CC_normal; }
