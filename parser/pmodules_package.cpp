// The package step: a package source (PACKAGE, its name, REQUIRES, CONTAINS,
// END and ".") in one step.  Its units are loaded like used units, checked
// against the packages they may come from, and, on a target that makes
// packages, their public symbols are exported into the package library
// with its description file.

#include <memory>
#include <string>

#include "base/comphook.h"
#include "base/globals.h"
#include "debuginfo/dbgbase.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/fpackage.h"
#include "modules/fpackage_pcp.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "optimize/wpobase.h"
#include "parser/pbase.h"
#include "parser/pmodules.h"
#include "parser/psystem.h"
#include "symbols/symdef_procdef.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

constexpr int32_t ie_required_package_not_listed = 2015112301;

tscannerfile& package_scanner() { return *active_scanner(); }

// The word at the current token, as its token or as the word an
// identifier stands for.
bool at_package_word(ttoken token) {
  const tscannerfile& s = package_scanner();
  return s.token == token || s.keyword_token == token;
}

// Forgets the packages named so far, freeing their entries.
void empty_package_list() {
  if (package_list == nullptr) return;
  for (int32_t i = 0; i < package_list->count(); ++i) {
    auto* entry = static_cast<tpackageentry*>(package_list->data_at(static_cast<uint64_t>(i)));
    if (entry == nullptr) continue;
    delete entry->package;
    delete entry;
  }
  package_list->release_all();
}

// Fatal 10026 with the error count; the module fails.
void stop_after_errors(tmodule* module) {
  compile_status.stopped = true;
  module->state = ms_moduleerror;
  emit_message_1arg(msg_unit_there_were_errors_compiling_module_stopping,
                    std::to_string(counted_errors()));
}

tpackage* package_of(const tmodule* unit) { return static_cast<tpackage*>(unit->package_entry); }

bool is_used_by(const tmodule* module, const tmodule* unit) {
  if (module->used_units == nullptr) return false;
  for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next)
    if (static_cast<tused_unit*>(item)->module == unit) return true;
  return false;
}

// The notes and errors of the units that ended up in the package.
void check_package_units(tmodule* module) {
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* unit = static_cast<tmodule*>(item);
    if (unit == module) continue;
    if (unit->package_entry == nullptr) {
      if (unit->module_flags.contains(mf_package_deny))
        emit_message_1arg(msg_package_unit_can_not_be_part_of, unit->real_module_name);
      if (!is_used_by(module, unit))
        emit_message_2args(msg_package_unit_is_implicitly_imported_into_package,
                           unit->real_module_name, module->real_module_name);
    } else if (is_used_by(module, unit)) {
      emit_message_2args(msg_package_unit_is_already_contained_in_package,
                         unit->real_module_name, package_of(unit)->real_package_name);
    }
  }
}

// REQUIRES and its comma-separated package names.
void parse_requires_clause() {
  expect_token(_REQUIRES);
  do {
    register_package_name(read_dotted_name(), false, true);
  } while (accept_token(_COMMA));
  expect_token(_SEMICOLON);
}

// CONTAINS and its comma-separated unit names.
void parse_contains_clause(tmodule* module) {
  expect_token(_CONTAINS);
  do {
    const std::string name = read_dotted_name();
    tmodule* unit = add_used_unit_from_file(module, name, true, true);
    if (unit->module_name == "SYSTEM" && system_unit_symtable == nullptr &&
        unit->global_symtable != nullptr)
      use_system_unit_table(module, unit->global_symtable);
  } while (accept_token(_COMMA));
  expect_token(_SEMICOLON);
}

// The exports, object file and package files of a package without errors.
void finish_package(tmodule* module, tpcppackage& package) {
  for (TLinkedListItem* item = loaded_units->first; item != nullptr;) {
    TLinkedListItem* next = item->next;
    auto* unit = static_cast<tmodule*>(item);
    if (unit->package_entry != nullptr) count_package_use(package_of(unit));
    if (unit->is_unit && unit->global_symtable == nullptr) {
      loaded_units->unlink_item(unit);
      unloaded_units->append_item(unit);
    }
    item = next;
  }

  current_export_library->ignore_duplicates = true;
  if (module->used_units != nullptr) {
    for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next) {
      tmodule* unit = static_cast<tused_unit*>(item)->module;
      if (unit == nullptr) continue;
      if (system_unit_symtable == nullptr && unit->module_name == "SYSTEM" &&
          unit->global_symtable != nullptr)
        use_system_unit_table(module, unit->global_symtable);
      if (unit->package_entry == nullptr) export_unit_symbols_to_package(unit);
    }
  }
  if (active_settings.module_switch_set.contains(cs_debuginfo) && current_debug_info != nullptr)
    current_debug_info->write_unit_debug_info();
  current_export_library->finish_exports();
  current_export_library->ignore_duplicates = false;

  if (package_list != nullptr && package_list->count() != 0)
    create_indirect_package_references();
  if (module->import_libraries.count() != 0) current_import_library->produce_import_library();
  if (active_settings.module_switch_set.contains(cs_debuginfo) && current_debug_info != nullptr)
    current_debug_info->write_unit_references(current_asm_data->list(al_procedures));
  add_unit_object_file(module);
  create_object_file(module);
  module->wpo_info->clear_registration_marks();

  keep_modules_after_link = module_compiled_hook != nullptr ||
                            !active_settings.wpo_generate_set.empty();
  // Symbols wanted to the end keep the modules and their tables.
  if (note_symbol_info_wanted()) keep_modules_after_link = true;
  if (!keep_modules_after_link) free_routine_implementation_data(module->local_symtable);

  if (module->is_unit) return;
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* unit = static_cast<tmodule*>(item);
    if (unit == module) continue;
    if (unit->package_entry != nullptr) {
      tpackage* required = package_of(unit);
      if (package_list == nullptr ||
          package_list->lookup(required->package_name) == nullptr)
        report_internal_error(ie_required_package_not_listed);
      package.add_required_package(required);
    } else {
      package.add_contained_module(unit);
      warn_indirect_package_units(unit->used_units.get());
    }
  }
  package.set_library_name_from(module);
  if (!module->is_main_module) return;
  link_module_resources();
  if (active_settings.global_switch_set.contains(cs_link_deffile) &&
      module_definition_file != nullptr)
    module_definition_file->write_definition_file();
  package.write_pcp_file();
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* unit = static_cast<tmodule*>(item);
    if (unit->package_entry == nullptr) current_linker->take_module_link_files(unit);
  }
  // The modules stay: the driver frees the units once the main module is
  // done.
  if (!keep_modules_after_link) release_units_after_main = true;
  link_used_package_libraries(*current_linker);
  current_linker->link_library();
  if (errors_counted() && !compile_status.stopped) stop_after_errors(module);
}

}  // namespace

bool compile_package(tmodule* module) {
  // The status tells a host that a package is compiled, for as long as
  // this step runs (however it ends).
  compile_status.compiling_program = true;
  compile_status.compiling_package = true;
  struct tpackageflag {
    ~tpackageflag() { compile_status.compiling_package = false; }
  } package_flag;
  headings_only = false;
  if (!target_info.flags.contains(tf_supports_packages))
    emit_message(msg_parser_dynamic_packages_not_supported_for_target);

  module->derive_file_names(module->main_source, true);
  claim_module_outputs(*module);
  expect_token(_ID);  // PACKAGE, an identifier with that keyword
  module->rename(read_dotted_name());
  module->is_package = true;
  current_export_library->prepare_exports(module->real_module_name);
  auto package = std::make_unique<tpcppackage>(module->real_module_name);

  if (target_info.flags.contains(tf_library_needs_pic)) {
    active_settings.module_switch_set.include(cs_create_pic);
    startup_settings.module_switch_set.include(cs_create_pic);
  }
  define_pic_macros();
  expect_token(_SEMICOLON);

  module->global_directives_allowed = false;
  module->in_interface = false;
  module->interface_compiled = true;
  if (module->local_symtable != nullptr) module->local_symtable->release();
  module->local_symtable = new tstaticsymtable(module->real_module_name, module->unit_index);
  empty_package_list();
  module->adopt_pending_namespaces();

  if (at_package_word(_REQUIRES)) parse_requires_clause();

  open_listed_packages();
  if (package_list != nullptr && package_list->count() != 0) {
    add_used_unit(module, "system", false);
    use_system_unit_table(module, symtable_stack->top());
    define_feature_macros();
  }

  if (at_package_word(_CONTAINS)) parse_contains_clause(module);

  module->grow_unit_maps();
  check_package_units(module);

  TSymtable* table = module->local_symtable;
  if (!module->real_module_name.empty())
    table->add_symbol(cunitsym->create(ctor_sym_create{}, module->real_module_name, module), true);
  emit_message_1arg(msg_parser_parsing_implementation_of, module->main_source);
  symtable_stack->push(table);
  module->wpo_info = std::make_unique<tunitwpoinfo>();

  auto* stored_table = static_cast<tstoredsymtable*>(table);
  if (!errors_counted()) stored_table->report_undefined_labels();
  symtable_stack->pop(table);
  expect_token(_END);
  expect_module_end_dot();
  if (!errors_counted()) {
    stored_table->report_unused_symbols();
    stored_table->report_unused_private_members();
    stored_table->report_unresolved_forwards();
  }

  // The step is the whole package: it answers true (no further step) and
  // leaves the module compiled or failed.
  if (errors_counted()) {
    module->state = ms_moduleerror;
    if (!compile_status.stopped) stop_after_errors(module);
    return true;
  }
  finish_package(module, *package);
  if (errors_counted()) {
    module->state = ms_moduleerror;
    return true;
  }
  module->crc_final = true;
  module->state = ms_compiled;
  extract_main_module_symbol_info(module);
  return true;
}
