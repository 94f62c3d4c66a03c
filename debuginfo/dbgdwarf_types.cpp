// The DWARF entries of types.
//
// Stand-ins until the type writers land: each writes no entry of its own,
// so a definition's entry label is followed only by its typedef and
// reference entries.

#include "debuginfo/dbgdwarf.h"

void TDebugInfoDwarf::write_ordinal_type(TAsmList&, torddef*) {}
void TDebugInfoDwarf::write_float_type(TAsmList&, tfloatdef*) {}
void TDebugInfoDwarf::write_enumeration_type(TAsmList&, tenumdef*) {}
void TDebugInfoDwarf::write_array_type(TAsmList&, tarraydef*) {}
void TDebugInfoDwarf::write_record_type(TAsmList&, trecorddef*) {}
void TDebugInfoDwarf::write_pointer_type(TAsmList&, tpointerdef*) {}
void TDebugInfoDwarf::write_string_type(TAsmList&, tstringdef*) {}
void TDebugInfoDwarf::write_procedure_type(TAsmList&, tprocvardef*) {}
void TDebugInfoDwarf::write_field(TAsmList&, tfieldvarsym*) {}
void TDebugInfoDwarf::emit_record_entry(trecorddef*, const std::string&) {}
void TDebugInfoDwarf::emit_member_symbol(tsym*) {}
void TDebugInfoDwarf::emit_field_entry(tabstractvarsym*, const std::string&, tdef*, int64_t) {}
void TDebugInfoDwarf::add_accessibility(tvisibility) {}
void TDebugInfoDwarf::emit_counted_string_struct(tstringdef*, const std::string&, tdef*, int64_t) {}
void TDebugInfoDwarf::emit_subroutine_type(tabstractprocdef*) {}

void TDebugInfoDwarf2::write_file_type(TAsmList&, tfiledef*) {}
void TDebugInfoDwarf2::write_class_type(TAsmList&, tobjectdef*) {}
void TDebugInfoDwarf2::write_variant_type(TAsmList&, tvariantdef*) {}
void TDebugInfoDwarf2::write_set_type(TAsmList&, tsetdef*) {}
void TDebugInfoDwarf2::write_untyped_parameter_type(TAsmList&, tformaldef*) {}
void TDebugInfoDwarf2::write_undefined_type(TAsmList&, tundefineddef*) {}
void TDebugInfoDwarf2::emit_set_entry(tsetdef*) {}
void TDebugInfoDwarf2::emit_object_struct(tobjectdef*, bool, const std::string&) {}

void TDebugInfoDwarf3::write_file_type(TAsmList&, tfiledef*) {}
void TDebugInfoDwarf3::write_array_type(TAsmList&, tarraydef*) {}
void TDebugInfoDwarf3::write_class_type(TAsmList&, tobjectdef*) {}
void TDebugInfoDwarf3::write_string_type(TAsmList&, tstringdef*) {}
void TDebugInfoDwarf3::write_variant_type(TAsmList&, tvariantdef*) {}
void TDebugInfoDwarf3::write_set_type(TAsmList&, tsetdef*) {}
void TDebugInfoDwarf3::write_untyped_parameter_type(TAsmList&, tformaldef*) {}
void TDebugInfoDwarf3::write_undefined_type(TAsmList&, tundefineddef*) {}
void TDebugInfoDwarf3::emit_located_string_array(const std::string&, tdef*, bool, int32_t) {}
void TDebugInfoDwarf3::emit_interface_struct_head(tobjectdef*, bool) {}
void TDebugInfoDwarf3::emit_parent_inheritance(tobjectdef*) {}
