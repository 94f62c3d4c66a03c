// The DWARF writer's compile unit: the headers of the information and
// address-range sections, the compile-unit entry with the unit's contents
// as its children, and the end markers.

#include <filesystem>

#include "base/globals.h"
#include "base/globutil.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "debuginfo/dbgdwarf.h"
#include "modules/fmodule.h"
#include "symbols/symbase.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"

namespace {

// A path with "/" as separator.
std::string with_slashes(std::string text) {
  // The text arrives by value, so the replacement works on a private copy and the caller's string
  // keeps its separators.
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// A DWARF length field does not count itself. The callers therefore place this label directly
// behind the field and write the field as end symbol minus label.
TAsmLabel* new_length_label() {
  TAsmLabel* label = nullptr;
  current_asm_data->new_address_label(label);
  return label;
}

}  // namespace

// Needs no object, since the free function section_symbol calls it by class name. The label prefix
// of the target goes in front, so "debug_info0" must be passed without it.
std::string TDebugInfoDwarf::section_symbol_name(std::string_view suffix) {
  return target_asm.label_prefix + std::string(suffix);
}

std::string TDebugInfoDwarf::producer_text() {
  return std::string("Velmar ") + zek_full_version_text + " " + std::string(dwarf_producer_date);
}

// The error_code overload does not throw. On failure it yields an empty path, and the result is
// then "/". Otherwise a slash is added only when missing: "/work" becomes "/work/", while "/"
// stays as it is.
std::string TDebugInfoDwarf::current_directory_text() {
  std::error_code error;
  std::string dir = with_slashes(std::filesystem::current_path(error).string());
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

std::string TDebugInfoDwarf::unit_file_name() {
  tmodule* module = current_module;
  if (module == nullptr) return {};
  std::string source = module->main_source;
  // File index 1 is the main source, the same index the position in write_unit_debug_info uses.
  // The module's main_source serves only when that entry cannot be had.
  if (module->source_files != nullptr && module->source_files->count > 0) {
    const tinputfile* main = module->source_files->file_of_index(1);
    if (main != nullptr) source = main->path + main->name;
  }
  std::error_code error;
  // A purely textual step that does not touch the disk: "/src/app/main.pas" seen from "/src" gives
  // "app/main.pas". When no relative path can be formed, for instance because the source is
  // already relative and the directory absolute, the source comes back unchanged.
  const std::filesystem::path relative =
      std::filesystem::path(source).lexically_proximate(std::filesystem::current_path(error));
  return with_slashes(relative.empty() ? source : relative.string());
}

// Writes what follows the version field up to DWARF 4: the offset of the abbreviation table, then
// the address size of 4 bytes. DWARF 5 orders these fields differently and has its own method.
void TDebugInfoDwarf::write_unit_header_rest() {
  TAsmList& info = info_list();
  info.append_item(tai_const::create_symbol_of_kind(offset_rel_kind, section_symbol("debug_abbrev0")));
  info.append_item(tai_const::create_int8(4));
}

// Sets up the state of one unit, writes the unit and drops the state again. current_module must be
// set, as it is used without a check.
void TDebugInfoDwarf::write_unit_debug_info() {
  tmodule* module = current_module;
  module->module_flags.include(mf_has_dwarf_debuginfo);

  const tfileposinfo saved_position = current_source_position;
  // The destructor restores the position on every way out of the method, an exception included.
  struct position_guard {
    tfileposinfo saved;
    ~position_guard() { current_source_position = saved; }
  } guard{saved_position};
  tfileposinfo main_position;
  main_position.line = 1;
  main_position.fileindex = 1;
  main_position.moduleindex = module->unit_index;
  current_source_position = main_position;

  // The set exists only while a unit is being written, so finding one here means that a second
  // unit was started before the first was finished.
  if (def_label_set) report_internal_error(ie_dwarf_second_unit);
  int32_t size = 0;
  // Either table may be absent. With 100 local and 50 global definitions the size is 4 * 100 + 2 *
  // 50 = 500.
  if (module->local_symtable != nullptr) size += 4 * module->local_symtable->def_list->count();
  if (module->global_symtable != nullptr) size += 2 * module->global_symtable->def_list->count();
  def_label_set = std::make_unique<TDwarfLabHashSet>(size);

  // Abbreviation numbers belong to one unit's table. Code 0 is reserved: it ends a list of
  // children and the table itself.
  last_abbrev_number = 0;
  labelled_defs = std::make_unique<std::vector<tdef*>>();
  pending_defs = std::make_unique<std::vector<tdef*>>();

  if (system_unit_symtable != nullptr) {
    tsym* vardata = system_unit_symtable->find_symbol("TVARDATA");
    if (vardata != nullptr && vardata->kind == typesym) tvardata_def = vardata->symbol_type();
  }

  TAsmList& info = info_list();
  TAsmList& abbrev = abbrev_list();
  TAsmList& aranges = current_asm_data->list(al_dwarf_aranges);
  TAsmList& ranges = current_asm_data->list(al_dwarf_ranges);

  begin_section(info, sec_debug_info, "", 0, secorder_default);
  // Defined ahead of the length field, because the address-range header refers to the first byte
  // of the unit header.
  TAsmSymbol* info_start = section_symbol("debug_info0");
  info.append_item(tai_symbol::create(info_start, 0));
  begin_section(abbrev, sec_debug_abbrev, "", 0, secorder_default);

  // Address-range header.
  begin_section(aranges, sec_debug_aranges, "", 0, secorder_default);
  // Used here ahead of its definition; the symbol is placed only after the last item, when the
  // whole content is known.
  TAsmSymbol* aranges_end = section_symbol("earanges0");
  TAsmLabel* aranges_length_end = new_length_label();
  aranges.append_item(
      tai_const::create_symbol_difference(offset_abs_kind, aranges_length_end, aranges_end));
  aranges.append_item(new tai_label(aranges_length_end));
  // The version of the address-range table, which remains 2 whichever DWARF version the unit
  // itself has.
  aranges.append_item(tai_const::create_unaligned_int16(2));
  aranges.append_item(tai_const::create_symbol_of_kind(offset_rel_kind, info_start));
  aranges.append_item(tai_const::create_int8(4));
  aranges.append_item(tai_const::create_int8(0));
  // Padding. The address and length pairs take 8 bytes each and must start at a multiple of 8; the
  // header has 4 + 2 + 4 + 1 + 1 = 12 bytes, so 4 more bring it to 16.
  aranges.append_item(tai_const::create_unaligned_int32(0));
  begin_section(ranges, sec_debug_ranges, "", 0, secorder_default);

  // Unit header.
  TAsmSymbol* info_end = section_symbol("edebug_info0");
  TAsmLabel* info_length_end = new_length_label();
  info.append_item(tai_const::create_symbol_difference(offset_abs_kind, info_length_end, info_end));
  info.append_item(new tai_label(info_length_end));
  info.append_item(tai_const::create_unaligned_int16(static_cast<uint16_t>(written_version())));
  write_unit_header_rest();

  // Compile-unit entry.
  open_entry(DW_TAG_compile_unit, true,
             {DW_AT_name, DW_FORM_string, dwarf_name_value(unit_file_name()),
              DW_AT_producer, DW_FORM_string, dwarf_name_value(producer_text()),
              DW_AT_comp_dir, DW_FORM_string, dwarf_name_value(current_directory_text()),
              DW_AT_language, DW_FORM_data1,
              active_settings.debug_switch_set.contains(ds_dwarf_cpp) ? DW_LANG_C_plus_plus
                                                                       : DW_LANG_Pascal83,
              DW_AT_identifier_case, DW_FORM_data1, DW_ID_case_insensitive});
  TAsmSymbol* line_start = section_symbol("debug_line0");
  // Targets with relative addresses get the distance from the start of the line section; the
  // others get a reference to the symbol itself.
  if (target_info.flags.contains(tf_dwarf_relative_addresses))
    add_section_offset_difference_attribute(DW_AT_stmt_list, section_symbol("debug_linesection0"),
                                            line_start);
  else
    add_section_offset_attribute(DW_AT_stmt_list, line_start);
  if (mode_on(m_objectivec1)) add_attribute(DW_AT_APPLE_major_runtime_vers, DW_FORM_data1, 1);
  // The base address of the unit is 0, so offsets that count from the base equal the addresses
  // themselves.
  add_attribute(DW_AT_low_pc, DW_FORM_data4, 0);
  // Ends only the attributes. What follows becomes a child of the compile unit until end_children.
  close_entry();

  // The unit's contents.
  TSymtable* interface_table = module->global_symtable;
  TSymtable* implementation_table = module->local_symtable;
  if (interface_table != nullptr) emit_table_symbols(info, interface_table);
  if (implementation_table != nullptr) emit_table_symbols(info, implementation_table);
  if (interface_table != nullptr) emit_table_routines(info, interface_table);
  if (implementation_table != nullptr) emit_table_routines(info, implementation_table);
  // Must come before the walk over the used units, so that it does not start with marks left by an
  // earlier one.
  clear_unit_visit_marks();
  emit_used_unit_definitions(info, module);
  if (interface_table != nullptr) emit_table_definitions(info, interface_table);
  if (implementation_table != nullptr) emit_table_definitions(info, implementation_table);
  // The queue is emptied last but still before end_children, so that its entries also lie inside
  // the compile unit.
  emit_queued_definitions(info);

  end_children();
  // Placed behind the end of the children, so that the unit length covers that marker too.
  info.append_item(tai_symbol::create(info_end, 0));
  abbrev.append_item(tai_const::create_int8(0));
  // A pair of zeros ends the address ranges. With it, the items this method writes behind the
  // length field come to 2 + 4 + 1 + 1 + 4 + 8 = 20 bytes.
  aranges.append_item(tai_const::create_unaligned_int32(0));
  aranges.append_item(tai_const::create_unaligned_int32(0));
  aranges.append_item(tai_symbol::create(aranges_end, 0));

  // The definitions outlive this unit, so their marks are taken back while the list still names
  // them. Dropping def_label_set afterwards is what lets the next unit pass the check at the
  // start.
  for (tdef* def : *labelled_defs) def->debug_state = dbg_state_unused;
  def_label_set.reset();
  labelled_defs.reset();
  pending_defs.reset();
}

void TDebugInfoDwarf::write_unit_references(TAsmList&) {
  // The debug sections of the used units need no references to stay in
  // the linked module on the WebAssembly targets.
}

TAsmSymbol* section_symbol(std::string_view suffix) {
  return current_asm_data->declare_symbol(TDebugInfoDwarf::section_symbol_name(suffix),
                                          AB_LOCAL, AT_METADATA, nullptr);
}
