// The four DWARF versions and what each changes.

#include "debuginfo/dbgdwarf.h"

#include "base/verbose.h"
#include "symbols/symbase.h"

// There is no value to hand back here, so abstract_method_error must not return.
int32_t TDebugInfoDwarf::written_version() const { abstract_method_error("written_version"); }

int32_t TDebugInfoDwarf2::written_version() const { return 2; }

// The form recorded in the abbreviation and the bytes written to the entry must agree in size.
// DWARF 2 gives this form the size of an address, later versions that of an offset.
void TDebugInfoDwarf3::add_die_reference(TAsmSymbol* label) {
  // The offset size: four bytes in 32-bit DWARF.
  advance_abbrev_cursor(DW_FORM_ref_addr, false);
  info_list().append_item(tai_const::create_symbol_of_kind(offset_rel_kind, label));
}

std::string TDebugInfoDwarf3::symbol_plain_name(tsym* sym) { return sym->real_name; }

int32_t TDebugInfoDwarf3::written_version() const { return 3; }
int32_t TDebugInfoDwarf4::written_version() const { return 4; }
int32_t TDebugInfoDwarf5::written_version() const { return 5; }

// The unit type comes first, and the address size stands before the abbreviation offset: 1 + 1 + 4
// = 6 bytes, against 5 in the older layout.
void TDebugInfoDwarf5::write_unit_header_rest() {
  TAsmList& info = info_list();
  info.append_item(tai_const::create_int8(DW_UT_compile));
  info.append_item(tai_const::create_int8(4));
  info.append_item(tai_const::create_symbol_of_kind(
      offset_rel_kind, current_asm_data->declare_symbol(section_symbol_name("debug_abbrev0"),
                                                        AB_LOCAL, AT_METADATA, nullptr)));
}

namespace {
// The registry keeps plain pointers to these objects, so they need static lifetime. Other files
// reach them through the references below, whose address is that of the object.
const TClassOf<TDebugInfoDwarf2, TDebugInfoClass> dwarf2_class_object;
const TClassOf<TDebugInfoDwarf3, TDebugInfoClass> dwarf3_class_object;
const TClassOf<TDebugInfoDwarf4, TDebugInfoClass> dwarf4_class_object;
const TClassOf<TDebugInfoDwarf5, TDebugInfoClass> dwarf5_class_object;
}  // namespace
const TDebugInfoClass& debug_info_dwarf2_class = dwarf2_class_object;
const TDebugInfoClass& debug_info_dwarf3_class = dwarf3_class_object;
const TDebugInfoClass& debug_info_dwarf4_class = dwarf4_class_object;
const TDebugInfoClass& debug_info_dwarf5_class = dwarf5_class_object;
