#include "debuginfo/dbgbase.h"

#include "modules/fmodule.h"

TDebugInfo* current_debug_info = nullptr;

namespace {
const TClassOf<TDebugInfo, TDebugInfoClass> debug_info_class_object;
}  // namespace
const TDebugInfoClass& debug_info_base_class = debug_info_class_object;

void TDebugInfo::begin_type_entry(TAsmList&, tdef*) {}
void TDebugInfo::end_type_entry(TAsmList&, tdef*) {}
void TDebugInfo::write_ordinal_type(TAsmList&, torddef*) {}
void TDebugInfo::write_float_type(TAsmList&, tfloatdef*) {}
void TDebugInfo::write_file_type(TAsmList&, tfiledef*) {}
void TDebugInfo::write_enumeration_type(TAsmList&, tenumdef*) {}
void TDebugInfo::write_array_type(TAsmList&, tarraydef*) {}
void TDebugInfo::write_record_type(TAsmList&, trecorddef*) {}
void TDebugInfo::write_class_type(TAsmList&, tobjectdef*) {}
void TDebugInfo::write_class_reference_type(TAsmList&, tclassrefdef*) {}
void TDebugInfo::write_pointer_type(TAsmList&, tpointerdef*) {}
void TDebugInfo::write_string_type(TAsmList&, tstringdef*) {}
void TDebugInfo::write_procedure_type(TAsmList&, tprocvardef*) {}
void TDebugInfo::write_variant_type(TAsmList&, tvariantdef*) {}
void TDebugInfo::write_set_type(TAsmList&, tsetdef*) {}
void TDebugInfo::write_untyped_parameter_type(TAsmList&, tformaldef*) {}
void TDebugInfo::write_undefined_type(TAsmList&, tundefineddef*) {}
void TDebugInfo::write_routine(TAsmList&, tprocdef*) {}
void TDebugInfo::begin_symbol_entry(TAsmList&, tsym*) {}
void TDebugInfo::end_symbol_entry(TAsmList&, tsym*) {}
void TDebugInfo::write_static_variable(TAsmList&, tstaticvarsym*) {}
void TDebugInfo::write_parameter(TAsmList&, tparavarsym*) {}
void TDebugInfo::write_local_variable(TAsmList&, tlocalvarsym*) {}
void TDebugInfo::write_field(TAsmList&, tfieldvarsym*) {}
void TDebugInfo::write_unit_symbol(TAsmList&, tunitsym*) {}
void TDebugInfo::write_constant(TAsmList&, tconstsym*) {}
void TDebugInfo::write_type_symbol(TAsmList&, ttypesym*) {}
void TDebugInfo::write_label(TAsmList&, tlabelsym*) {}
void TDebugInfo::write_absolute_variable(TAsmList&, tabsolutevarsym*) {}
void TDebugInfo::write_property(TAsmList&, tpropertysym*) {}

void TDebugInfo::emit_definition(TAsmList&, tdef*) {}
void TDebugInfo::emit_symbol(TAsmList&, tsym*) {}
void TDebugInfo::emit_table_definitions(TAsmList&, TSymtable*) {}
void TDebugInfo::emit_table_symbols(TAsmList&, TSymtable*) {}
void TDebugInfo::emit_symbol_list(TAsmList&, tparalist*) {}
void TDebugInfo::emit_table_routines(TAsmList&, TSymtable*) {}
void TDebugInfo::clear_unit_visit_marks() {}
void TDebugInfo::emit_used_unit_definitions(TAsmList&, tmodule*) {}
void TDebugInfo::emit_queued_definitions(TAsmList&) {}

void create_module_debug_info(tmodule* module, bool make_current) {
  module->debuginfo = new TDebugInfo(ctor_debuginfo_create{});
  if (make_current) current_debug_info = module->debuginfo;
}

void free_module_debug_info(tmodule* module, bool& was_current) {
  was_current = module->debuginfo != nullptr && current_debug_info == module->debuginfo;
  if (was_current) current_debug_info = nullptr;
  delete module->debuginfo;
  module->debuginfo = nullptr;
}
