// The steps of a program or library source: the header with the uses
// clause, the main part with the module-level routines, the program-wide
// tables and the hand-over to the linker.  Units use the routine-creation
// operations too.

#include "parser/pmodules_program.h"

#include <memory>
#include <string>

#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/globals.h"
#include "debuginfo/dbgbase.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fpackage.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nfilevar.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pgenutil.h"
#include "parser/pmodules.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "symbols/symasm.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tables/ngenutil.h"

bool keep_modules_after_link = false;

std::string read_dotted_name() {
  std::string name = scanner().raw_pattern;
  expect_token(_ID);
  while (scanner().token == _POINT) {
    expect_token(_POINT);
    name += '.';
    name += scanner().raw_pattern;
    expect_token(_ID);
  }
  return name;
}

namespace {

bool at_token(ttoken token) {
  const tscannerfile& s = scanner();
  return s.token == token || s.keyword_token == token;
}

// PROGRAM, the name and the parameter list.
void parse_program_name_and_parameters(tmodule* module, tprogramparameters& parameters) {
  expect_token(_PROGRAM);
  module->rename(read_dotted_name());
  current_export_library->prepare_exports(module->real_module_name);
  if (scanner().token == _LKLAMMER) read_program_parameters(parameters);
  define_pic_macros();
}

// LIBRARY and the name.
void parse_library_header(tmodule* module) {
  expect_token(_LIBRARY);
  module->rename(read_dotted_name());
  module->is_library = true;
  current_export_library->prepare_exports(module->real_module_name);
  if (target_info.flags.contains(tf_library_needs_pic)) {
    active_settings.module_switch_set.include(cs_create_pic);
    startup_settings.module_switch_set.include(cs_create_pic);
  }
  define_pic_macros();
}

// One program-parameter symbol per parameter, in the implementation table.
void declare_program_parameters(tmodule* module, const tprogramparameters& parameters) {
  if (parameters.empty()) return;
  if (lookup_system_type_if_present("TEXT") == nullptr)
    report_internal_error(ie_program_parameters_without_text);
  for (const tprogramparameter& parameter : parameters) {
    tsym* sym = cprogramparasym->create(ctor_sym_create{}, parameter.name, parameter.index);
    sym->file_pos = parameter.position;
    module->local_symtable->add_symbol(sym, true);
  }
}

// Every program parameter must be declared as a variable of the program
// block; the declaration hides the parameter's own symbol.  One that is
// still visible was never declared: "Identifier not found" at its place in
// the heading.
void report_undeclared_program_parameters(TSymtable* table) {
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym->kind == programparasym && sym->visibility != vis_hidden)
      emit_message_at_1arg(sym->file_pos, msg_sym_identifier_not_found,
                           sym->display_name());
  }
}

// Whether the target is one of the WASI targets (not the embedded one).
bool is_wasi_target() {
  return target_info.system == system_wasm32_wasip1 ||
         target_info.system == system_wasm32_wasip1threads ||
         target_info.system == system_wasm32_wasip2;
}

// Fatal 10026 with the error count; the module fails.
void stop_after_errors(tmodule* module) {
  module->state = ms_moduleerror;
  compile_status.stopped = true;
  emit_message_1arg(msg_unit_there_were_errors_compiling_module_stopping,
                    std::to_string(counted_errors()));
}

// Removes the symbols of the routine's alias names from the module's
// table: a routine that is dropped or has no code keeps no other name.
void remove_alias_names(tcgprocinfo* info) {
  TCmdStrList& names = info->procdef->alias_names;
  while (names.first != nullptr) names.take_first_string();
}

}  // namespace

void read_program_parameters(tprogramparameters& parameters) {
  const bool keep = active_settings.mode_switch_set.contains(m_isolike_program_para);
  expect_token(_LKLAMMER);
  do {
    const std::string name = scanner().raw_pattern;
    const std::string key = scanner().pattern;
    const tfileposinfo position = current_token_position;
    expect_token(_ID);
    if (keep && key != "INPUT" && key != "OUTPUT")
      parameters.push_back({name, static_cast<int32_t>(parameters.size()) + 1, position});
  } while (accept_token(_COMMA));
  expect_token(_RKLAMMER);
}

// ---------------------------------------------------------------------------
// The header

bool parse_program_header(tmodule* module, bool is_library) {
  headings_only = false;
  // The status tells a host what the main module is.
  compile_status.compiling_program = true;
  if (is_library) compile_status.compiling_library = true;
  tprogramparameters parameters;
  module->derive_file_names(module->main_source, true);
  claim_module_outputs(*module);
  bool header_read = true;
  if (is_library)
    parse_library_header(module);
  else if (at_token(_PROGRAM))
    parse_program_name_and_parameters(module, parameters);
  else {
    header_read = false;
    current_export_library->prepare_exports(module->real_module_name);
    define_pic_macros();
  }

  open_listed_packages();
  module->in_interface = false;
  module->interface_compiled = true;
  if (module->local_symtable != nullptr) module->local_symtable->release();
  module->local_symtable = new tstaticsymtable(module->real_module_name, module->unit_index);

  bool ready = load_system_unit(module);
  if (header_read) expect_token(_SEMICOLON);
  module->global_directives_allowed = false;
  define_feature_macros();
  ready = load_default_units(module) && ready;
  ready = load_option_units(module) && ready;

  declare_program_parameters(module, parameters);

  if (at_token(_USES)) {
    module->adopt_pending_namespaces();
    parse_uses_clause(module);
    ready = load_used_units(module, false) && ready;
    module->uses_semicolon_pending = true;
  } else {
    module->uses_semicolon_pending = false;
    if (tasks_changed) ready = false;
  }

  // The main module always waits once, so that the task handler can load
  // what it uses first.
  if (module->is_main_module) ready = false;
  if (!ready) {
    module->state = ms_compiling_wait;
    return false;
  }
  return continue_program(module, is_library);
}

// ---------------------------------------------------------------------------
// The main part

bool continue_program(tmodule* module, bool is_library) {
  make_module_current(module);
  module->grow_unit_maps();
  add_used_units_to_scope(module, nullptr);
  if (module->uses_semicolon_pending) {
    expect_token(_SEMICOLON);
    module->uses_semicolon_pending = false;
  }

  TSymtable* table = module->local_symtable;
  if (!module->real_module_name.empty())
    table->add_symbol(cunitsym->create(ctor_sym_create{}, module->real_module_name, module), true);
  emit_message_1arg(msg_parser_parsing_implementation_of, module->main_source);
  symtable_stack->push(table);
  module->wpo_info = std::make_unique<tunitwpoinfo>();

  tcgprocinfo* main_info = nullptr;
  tcgprocinfo* final_info = nullptr;
  tcgprocinfo* init_info = nullptr;
  tmainroutineguard guard(module, &main_info, &final_info, &init_info);

  // The main block.
  const std::string main_name =
      is_library ? build_assembler_name("", table, "main") : std::string("main");
  main_info = create_main_routine(main_name, potype_proginit, table);
  main_info->procdef->alias_names.append_string("PASCALMAIN");
  if (is_library) {
    node_utilities_class->register_library_init_routine(main_info->procdef);
    // The generated tables cannot reach the export library: the names go
    // to it from here.
    current_export_library->remember_init_routine(main_info->procdef->assembler_name());
  }
  main_info->read_body_tree();
  module->main_code_position = main_info->entry_position;
  // After an error (a parameter's name declared as something else than a
  // variable, say) the check would only repeat it.
  if (!errors_counted()) report_undeclared_program_parameters(table);

  // An explicit finalisation part.
  if (at_token(_FINALIZATION)) {
    final_info = create_main_routine(build_assembler_name("", table, "finalize$"),
                                     potype_unitfinalize, table);
    final_info->procdef->alias_names.prepend_string(build_assembler_name("FINALIZE$", table, ""));
    final_info->procdef->alias_names.append_string("PASCALFINALIZE");
    final_info->read_body_tree();
  }

  // The closing "." is checked before compiler-made text is read.
  if (!errors_counted()) {
    require_token_ahead(_POINT);
    implement_pending_specializations();
  }
  synthesize_interface_thunk_classes(table, true, true);
  synthesize_attribute_constructor_calls(module->attribute_lists.get());
  if (!errors_counted()) write_class_tables(table, false);
  implement_synthetic_routines(table);

  auto* stored_table = static_cast<tstoredsymtable*>(table);
  const bool needs_init_final = stored_table->contents_need_init_final();
  if (needs_init_final || node_utilities_class->init_routine_forced())
    init_info = create_implicit_init_final_routine(module, false, table);
  // The finalisation closes the files of the program's variables.
  const bool closes_files = globals_hold_files(table);
  const bool needs_final =
      needs_init_final || closes_files || node_utilities_class->final_routine_forced();
  if (needs_final && (final_info == nullptr || is_empty_code_tree(final_info->code))) {
    if (final_info != nullptr) {
      remove_alias_names(final_info);
      release_main_routine(module, final_info);
      final_info = nullptr;
    }
    final_info = create_implicit_init_final_routine(module, true, table);
  }

  if (is_library) {
    tdef* exit_routine = lookup_system_routine("zek_lib_exit");
    auto* exit_def = dynamic_cast<tprocdef*>(exit_routine);
    node_utilities_class->register_library_final_routine(exit_def);
    if (exit_def != nullptr) current_export_library->remember_final_routine(exit_def->assembler_name());
  }
  if (!errors_counted()) stored_table->report_undefined_labels();

  // The routines made in the main block (anonymous functions among them)
  // are compiled with it: their accesses to captured variables are
  // rewritten first, as for those of any other routine.
  main_info->redirect_captured_variables_recursively();
  main_info->compile_routine_tree();
  main_info->free_code();
  release_main_routine(module, main_info);
  main_info = nullptr;

  if (init_info != nullptr) {
    module->module_flags.include(mf_init);
    init_info->code = node_utilities_class->wrap_routine_body(init_info->procdef, init_info->code);
    init_info->compile_routine_body();
    init_info->free_code();
    release_main_routine(module, init_info);
    init_info = nullptr;
  }
  if (final_info != nullptr) {
    if (needs_final || !is_empty_code_tree(final_info->code)) {
      final_info->redirect_captured_variables_recursively();
      final_info->code = node_utilities_class->wrap_routine_body(final_info->procdef, final_info->code);
      final_info->compile_routine_tree();
      module->module_flags.include(mf_finalize);
    }
    final_info->free_code();
    release_main_routine(module, final_info);
    final_info = nullptr;
  }

  symtable_stack->pop(table);
  expect_module_end_dot();
  finish_program(module, is_library);
  return true;
}

// ---------------------------------------------------------------------------
// Module-level routines

tcgprocinfo* create_main_routine(const std::string& name, tproctypeoption kind,
                                 TSymtable* symtable) {
  if (current_procinfo != nullptr) report_internal_error(ie_main_routine_inside_routine);
  tprocsym* sym = cprocsym->create(ctor_sym_create{}, "$" + name);
  sym->register_with_module();
  sym->add_references(1);
  symtable->add_symbol(sym, true);
  tprocdef* def =
      node_utilities_class->create_main_routine_definition(target_info.c_prefix + name, kind, sym);
  const bool is_stub =
      kind == potype_mainstub || kind == potype_pkgstub || kind == potype_libmainstub;
  if (!is_stub) {
    // The routine's locals are the module's: its own table goes.
    if (def->local_symtable != nullptr) def->local_symtable->release();
    def->local_symtable = static_cast<tstoredsymtable*>(symtable);
  } else {
    def->calling_convention = pocall_cdecl;
    def->proc_options.include(po_hascallingconvention);
  }
  check_and_complete_routine_heading(def, thccflags{hcc_check, hcc_insert_hidden_paras});
  tcgprocinfo* info = cprocinfo->create(ctor_procinfo_create{}, nullptr);
  info->procdef = def;
  if (kind != potype_pkgstub) info->flags.include(pi_do_call);
  return info;
}

void release_main_routine(tmodule* module, tcgprocinfo* info) {
  // The module's table belongs to the module; a stub's own table stays
  // with its routine.
  if (info->procdef != nullptr && info->procdef->local_symtable == module->local_symtable)
    info->procdef->local_symtable = nullptr;
  if (module->procinfo == info) module->procinfo = nullptr;
  if (current_procinfo == info) current_procinfo = nullptr;
  delete info;
}

tmainroutineguard::~tmainroutineguard() {
  for (tcgprocinfo** held : held_) {
    if (held == nullptr || *held == nullptr) continue;
    release_main_routine(module_, *held);
    *held = nullptr;
  }
}

tcgprocinfo* create_implicit_init_final_routine(tmodule* module, bool finalisation,
                                                TSymtable* symtable) {
  tcgprocinfo* info;
  if (!finalisation) {
    info = create_main_routine(build_assembler_name("", symtable, "init_implicit$"),
                               potype_unitinit, symtable);
    info->procdef->alias_names.append_string(build_assembler_name("INIT$", symtable, ""));
  } else {
    info = create_main_routine(build_assembler_name("", symtable, "finalize_implicit$"),
                               potype_unitfinalize, symtable);
    info->procdef->alias_names.append_string(build_assembler_name("FINALIZE$", symtable, ""));
    if (!module->is_unit) info->procdef->alias_names.append_string("PASCALFINALIZE");
  }
  // The body is made here rather than read, so the routine is not left
  // forward for the end-of-module check.
  info->procdef->set_forward(false);
  info->code = tnothingnode_impl->create(ctor_node_create{});
  return info;
}

// ---------------------------------------------------------------------------
// The end of a program or library

void finish_program(tmodule* module, bool is_library) {
  auto* table = static_cast<tstoredsymtable*>(module->local_symtable);
  if (!errors_counted()) {
    table->report_unused_symbols();
    table->report_unused_private_members();
    table->report_unresolved_forwards();
    module->hint_unused_units();
  }
  if (errors_counted() && !compile_status.stopped) {
    stop_after_errors(module);
    return;
  }

  // Units that never got an interface table are no longer needed.
  for (TLinkedListItem* item = loaded_units->first; item != nullptr;) {
    TLinkedListItem* next = item->next;
    auto* unit = static_cast<tmodule*>(item);
    if (unit->is_unit && unit->global_symtable == nullptr) {
      loaded_units->unlink_item(unit);
      unloaded_units->append_item(unit);
    }
    item = next;
  }

  maybe_add_variants_unit(module);
  const bool keep_resources = unload_unneeded_resource_unit(module);

  current_linker->choose_startup_unit(is_library);
  tmodule* startup_unit = nullptr;
  if (is_wasi_target() && !current_linker->startup_unit_name.empty())
    startup_unit = add_used_unit(module, current_linker->startup_unit_name, true);

  node_utilities_class->write_unit_threadvar_table();
  write_type_info_of_symtable(table, false);
  write_objc_metadata(nullptr, table);
  const bool debug_info_on =
      active_settings.module_switch_set.contains(cs_debuginfo) && current_debug_info != nullptr;
  if (debug_info_on) current_debug_info->write_unit_debug_info();
  current_export_library->finish_exports();
  if (debug_info_on)
    current_debug_info->write_unit_references(current_asm_data->list(al_procedures));
  write_resource_strings();
  node_utilities_class->write_unit_wideinit_table();
  node_utilities_class->write_unit_resstrinit_table();
  node_utilities_class->write_init_final_table(module);
  node_utilities_class->write_program_threadvar_tables();
  node_utilities_class->write_resourcestring_tables();
  node_utilities_class->write_program_wideinit_tables();
  node_utilities_class->write_program_resstrinit_tables();
  node_utilities_class->write_program_symbols();
  node_utilities_class->write_resource_info(keep_resources);

  insert_call_frame_information();
  if (module->import_libraries.count() != 0) current_import_library->produce_import_library();
  add_unit_object_file(module);
  create_object_file(module);
  module->wpo_info->clear_registration_marks();

  keep_modules_after_link = module_compiled_hook != nullptr ||
                            !active_settings.wpo_generate_set.empty();
  // Symbols wanted to the end keep the modules and their tables.
  if (note_symbol_info_wanted()) keep_modules_after_link = true;
  if (!keep_modules_after_link) free_routine_implementation_data(table);

  link_and_mark_compiled(module, startup_unit, is_library);
  extract_main_module_symbol_info(module);
}

namespace {

// Removes the program the linker wrote, when it is a regular file: a path
// of another kind (a device, a pipe) is left as it is.
void remove_linked_output_of_failed_program(const tmodule& module) {
  if (global_switch(cs_link_nolink)) return;
  const std::string name = linked_output_file_name(&module);
  if (!name.empty()) remove_output_file(name);
}

}  // namespace

void link_and_mark_compiled(tmodule* module, tmodule* startup_unit, bool is_library) {
  // Nothing is linked after errors, also when the stop after errors was
  // reported already: the module failed.
  if (errors_counted()) {
    module->state = ms_moduleerror;
    return;
  }
  if (module->is_main_module && !module->is_unit) {
    link_program(module, startup_unit, is_library);
    // The feedback of a gathering run describes the program just linked;
    // after a failed link there is none to describe.  When it cannot be
    // gathered, the compile fails and the program goes.
    if (!errors_counted() && wpo_manager != nullptr) {
      try {
        wpo_manager->extract_and_write_feedback();
      } catch (...) {
        remove_linked_output_of_failed_program(*module);
        throw;
      }
      if (errors_counted()) remove_linked_output_of_failed_program(*module);
    }
    if (errors_counted()) {
      module->state = ms_moduleerror;
      if (!compile_status.stopped) stop_after_errors(module);
      return;
    }
  }
  module->crc_final = true;
  module->state = ms_compiled;
}

void link_program(tmodule* module, tmodule* startup_unit, bool is_library) {
  // The resource object joins the main module's files before they are
  // taken over.
  link_module_resources();
  if (startup_unit != nullptr) current_linker->take_module_link_files(startup_unit);
  module->used_units = std::make_unique<TLinkedList>();
  bool checkpointer_used = false;
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* unit = static_cast<tmodule*>(item);
    if (unit->package_entry != nullptr) {
      count_package_use(static_cast<tpackage*>(unit->package_entry));
      continue;
    }
    if (unit == startup_unit) continue;
    current_linker->take_module_link_files(unit);
    if (unit->module_flags.contains(mf_checkpointer_called)) checkpointer_used = true;
  }
  // The modules stay: the driver frees the units once the main module is
  // done, and only the driver.
  if (!keep_modules_after_link) release_units_after_main = true;
  if (checkpointer_used)
    emit_message_1arg(msg_exec_program_uses_experimental_checkpointer_option,
                      module->module_name);
  link_used_package_libraries(*current_linker);
  if (active_settings.global_switch_set.contains(cs_link_deffile) &&
      module_definition_file != nullptr)
    module_definition_file->write_definition_file();
  if (is_library)
    current_linker->link_library();
  else
    current_linker->link_program();
}
