#include "debuginfo/dbgdwarf.h"

#include "base/verbose.h"

TDwarfDefLabels* TDwarfLabHashSet::labels_for(const tdef*) { return nullptr; }

TDebugInfoDwarf::TDebugInfoDwarf(ctor_debuginfo_create tag) : TDebugInfo(tag) {}
TDebugInfoDwarf::~TDebugInfoDwarf() = default;
void TDebugInfoDwarf::open_entry(int32_t, bool, const std::vector<tdwarf_value>&) {}
void TDebugInfoDwarf::add_attribute(int32_t, int32_t, const tdwarf_value&) {}
void TDebugInfoDwarf::add_attribute_value(int32_t, int32_t, const std::vector<tdwarf_value>&) {}
void TDebugInfoDwarf::add_block1_attribute(int32_t, int32_t) {}
void TDebugInfoDwarf::add_address_attribute(int32_t, TAsmSymbol*) {}
void TDebugInfoDwarf::add_reference_attribute(int32_t, TAsmSymbol*) {}
void TDebugInfoDwarf::add_offset_attribute_header(int32_t) {}
void TDebugInfoDwarf::add_section_offset_attribute(int32_t, TAsmSymbol*) {}
void TDebugInfoDwarf::add_section_offset_difference_attribute(int32_t, TAsmSymbol*, TAsmSymbol*) {}
void TDebugInfoDwarf::close_entry() {}
void TDebugInfoDwarf::end_children() {}
TDwarfDefLabels* TDebugInfoDwarf::labels_of_def(tdef*) { return nullptr; }
TAsmSymbol* TDebugInfoDwarf::entry_label_of_def(tdef*) { return nullptr; }
TAsmSymbol* TDebugInfoDwarf::reference_label_of_def(tdef*) { return nullptr; }
TAsmSymbol* TDebugInfoDwarf::struct_label_of_def(tdef*) { return nullptr; }
void TDebugInfoDwarf::add_die_reference(TAsmSymbol*) {}
std::string TDebugInfoDwarf::symbol_plain_name(tsym*) { return {}; }
std::string TDebugInfoDwarf::symbol_name_for_dwarf(tsym*, bool) { return {}; }
void TDebugInfoDwarf::write_unit_header_rest() {}
int32_t TDebugInfoDwarf::written_version() const { abstract_method_error("written_version"); }
void TDebugInfoDwarf::begin_type_entry(TAsmList&, tdef*) {}
void TDebugInfoDwarf::end_type_entry(TAsmList&, tdef*) {}
void TDebugInfoDwarf::write_unit_debug_info() {}
void TDebugInfoDwarf::write_unit_references(TAsmList&) {}
void TDebugInfoDwarf::write_module_frame() {}
void TDebugInfoDwarf::add_routine_line_table(TAsmList*) {}
int32_t TDebugInfoDwarf::line_file_number(tinputfile*) { return 0; }
void TDebugInfoDwarf::close_line_program() {}
std::string TDebugInfoDwarf::section_symbol_name(std::string_view s) { return std::string(s); }
std::string TDebugInfoDwarf::producer_text() { return {}; }
std::string TDebugInfoDwarf::unit_file_name() { return {}; }
std::string TDebugInfoDwarf::current_directory_text() { return {}; }
TAsmList& TDebugInfoDwarf::info_list() { return current_asm_data->list(al_dwarf_info); }
TAsmList& TDebugInfoDwarf::abbrev_list() { return current_asm_data->list(al_dwarf_abbrev); }
void TDebugInfoDwarf::advance_abbrev_cursor(int64_t, bool) {}
void TDebugInfoDwarf::open_new_abbreviation() {}
void TDebugInfoDwarf::close_new_abbreviation() {}
int32_t TDebugInfoDwarf::settle_abbreviation() { return 0; }
void TDebugInfoDwarf::emit_abbrev_node(const abbrev_trie_node*) {}
void TDebugInfoDwarf::free_trie(abbrev_trie_node*) {}
void TDebugInfoDwarf::place_label(TAsmSymbol*, int32_t) {}

int32_t TDebugInfoDwarf2::written_version() const { return 2; }
void TDebugInfoDwarf3::add_die_reference(TAsmSymbol*) {}
std::string TDebugInfoDwarf3::symbol_plain_name(tsym*) { return {}; }
int32_t TDebugInfoDwarf3::written_version() const { return 3; }
int32_t TDebugInfoDwarf4::written_version() const { return 4; }
int32_t TDebugInfoDwarf5::written_version() const { return 5; }
void TDebugInfoDwarf5::write_unit_header_rest() {}

namespace {
const TClassOf<TDebugInfoDwarf2, TDebugInfoClass> dwarf2_class_object;
const TClassOf<TDebugInfoDwarf3, TDebugInfoClass> dwarf3_class_object;
const TClassOf<TDebugInfoDwarf4, TDebugInfoClass> dwarf4_class_object;
const TClassOf<TDebugInfoDwarf5, TDebugInfoClass> dwarf5_class_object;
}  // namespace
const TDebugInfoClass& debug_info_dwarf2_class = dwarf2_class_object;
const TDebugInfoClass& debug_info_dwarf3_class = dwarf3_class_object;
const TDebugInfoClass& debug_info_dwarf4_class = dwarf4_class_object;
const TDebugInfoClass& debug_info_dwarf5_class = dwarf5_class_object;
