// The module parser: the steps that compile a unit from its source (header
// and interface uses clause, interface, implementation, completion and the
// final checksum step), the unit hint directives, the feature macros and
// the release of implementation data once the unit file is written.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "debuginfo/dbgbase.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "msgidx.h"
#include "nodes/nfilevar.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pgenutil.h"
#include "parser/pmodules.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "symbols/predefmacros.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tables/ngenutil.h"

namespace {

// Internal errors of the unit steps.
constexpr int32_t ie_implementation_in_interface = 200212285;
// Reported when complete_unit runs on a module without its init_final_routines record.
// continue_unit_implementation creates the record, and the final checksum step resets it, so
// running the completion again after that step ends here.
constexpr int32_t ie_no_init_final_record = 2012091801;

// Verbosity bit of the memory line written when a unit is finished.
constexpr int32_t memory_line_verbosity = 0x2000;

// The total lives in the shared compile_status, not in the module, so the steps below test it
// again after each stretch of work that may have raised it.
bool error_total_counted() { return compile_status.error_total > 0; }

// Fatal 10026 once per run; the state change serves a message
// configuration in which the fatal message does not end the compile.
// The module's state is set first, as the fatal message ends the compile
// in the usual configuration.
void stop_after_errors(tmodule* module) {
  module->state = ms_moduleerror;
  if (compile_status.stopped) return;
  // Set before the message for the same reason as the state. A module that fails later still gets
  // ms_moduleerror but reports nothing more.
  compile_status.stopped = true;
  emit_message_1arg(msg_unit_there_were_errors_compiling_module_stopping,
                    std::to_string(compile_status.error_total));
}

// Unchecked downcast: the caller must know that the module really is a tppumodule.
// add_used_units_to_scope, which allows for other modules, uses dynamic_cast instead.
tppumodule* as_unit_module(tmodule* module) { return static_cast<tppumodule*>(module); }

tstoredsymtable* stored(TSymtable* table) { return static_cast<tstoredsymtable*>(table); }

// The outermost input of the scanner: the unit's own source file, not an
// include file.
tinputfile* main_input_file() {
  tscannerfile* scanner = active_scanner();
  if (scanner == nullptr) return nullptr;
  // The scanner's current input is the innermost file and next leads outwards through the
  // including files, so the entry without a next is the unit's source.
  tinputfile* file = scanner->input_file;
  while (file != nullptr && file->next != nullptr) file = file->next;
  return file;
}

// The file name without directory and extension.
std::string bare_file_name(const std::string& file_name) {
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
  // kept. Only the last dot counts: "src/my.unit.pas" gives start 4, base "my.unit.pas" and the
  // result "my.unit".
  const std::size_t start = file_name.find_last_of("/\\") + 1;
  std::string base = file_name.substr(start);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return base;
}

// Deletes the assembler symbols of the routine's alias names from the
// current assembler data.
void remove_routine_alias_symbols(tprocdef* def) {
  if (current_asm_data == nullptr) return;
  auto& symbols = current_asm_data->symbol_dictionary;
  // An alias for which no assembler symbol exists is skipped, so this also works for a routine
  // that was never compiled.
  for (auto* item = static_cast<TCmdStrListItem*>(def->alias_names.first); item != nullptr;
       item = static_cast<TCmdStrListItem*>(item->next))
    if (TAsmSymbol* symbol = symbols.lookup(item->str)) symbols.remove_first(symbol);
}

// Whether the module made any code or data: an error-free compile whose
// assembler data holds at least one item.
bool module_has_code_or_data(const tmodule* module) {
  if (error_total_counted()) return false;
  const TAsmData* data = module->asmdata;
  if (data == nullptr) return false;
  // Both a missing list and an empty list count as nothing; the first list with an item settles
  // the answer.
  for (const std::unique_ptr<TAsmList>& list : data->lists)
    if (list != nullptr && !list->is_empty()) return true;
  return false;
}

// A module-level routine (initialisation or finalisation) for the
// implementation table, with its alias name, its body read.
tcgprocinfo* create_unit_routine(tmodule* module, const char* suffix, const char* alias_prefix,
                                 tproctypeoption kind) {
  TSymtable* table = module->local_symtable;
  tcgprocinfo* info = create_main_routine(build_assembler_name("", table, suffix), kind, table);
  // The guard watches info through its address while the body is read. The exchange in the return
  // hands the routine to the caller and leaves null behind for the guard's destructor.
  tmainroutineguard guard(module, &info);
  info->procdef->alias_names.append_string(build_assembler_name(alias_prefix, table, ""));
  info->read_body_tree();
  return std::exchange(info, nullptr);
}

// Step 5 of the completion for one of the two routines: replaces a missing
// or empty routine by an implicit one when it is needed, then compiles it
// (adding the module flag) or drops its alias symbols.
void finish_init_final_routine(tmodule* module, tcgprocinfo*& info, bool finalisation,
                               bool needed, tmoduleflag flag) {
  // A written routine with a body is kept even when one is needed; only a missing or empty one is
  // replaced.
  if (needed && (info == nullptr || is_empty_code_tree(info->code))) {
    if (info != nullptr) {
      // Must come before the release, because the alias names are read from the routine's procdef.
      // The implicit routine created next then meets no leftover symbols of the dropped one.
      remove_routine_alias_symbols(info->procdef);
      release_main_routine(module, info);
      info = nullptr;
    }
    info = create_implicit_init_final_routine(module, finalisation, module->local_symtable);
  }
  if (info == nullptr) return;
  // A routine that is not needed is still compiled when the source gave it a body. With needed
  // false and an empty body, its symbols are dropped and the module flag stays unset, so the flag
  // tells that a compiled routine exists.
  if (needed || !is_empty_code_tree(info->code)) {
    info->redirect_captured_variables_recursively();
    info->code = node_utilities_class->wrap_routine_body(info->procdef, info->code);
    info->compile_routine_tree();
    module->module_flags.include(flag);
  } else {
    remove_routine_alias_symbols(info->procdef);
  }
  info->free_code();
  release_main_routine(module, info);
  // info refers to the caller's variable, so clearing it keeps the guard in complete_unit from
  // meeting a routine that was already released.
  info = nullptr;
}

// Unlinks a definition that is about to be removed from its table: a
// routine leaves its symbol's overloads, and the definitions of its local
// table (of a record or object: of its own table) are unlinked the same way.
void unlink_definition(tdef* def);

void unlink_definitions_of(TSymtable* table) {
  if (table == nullptr) return;
  // Empty slots in the definition list are skipped. Nothing is removed from this table here; only
  // links held by procedure symbols change.
  for (int32_t i = table->def_list->count() - 1; i >= 0; --i)
    if (tdef* def = table->def_list->item_at(i)) unlink_definition(def);
}

// Recurses through unlink_definitions_of: for a routine that declares a local record with methods,
// the routine leaves its own symbol, then the record's member table is walked and each method
// leaves its symbol as well.
void unlink_definition(tdef* def) {
  if (auto* routine = dynamic_cast<tprocdef*>(def)) {
    // A routine whose proc_sym is null or of another class has no overload list to leave, and the
    // cast then gives null.
    if (auto* sym = dynamic_cast<tprocsym*>(routine->proc_sym)) sym->overloads.remove_first(routine);
    unlink_definitions_of(routine->local_symtable);
  } else if (auto* record = dynamic_cast<tabstractrecorddef*>(def)) {
    unlink_definitions_of(record->member_table);
  }
}

// A definition without a place in the unit file that the module may free.
bool is_unregistered(const tdef* def) {
  return def->def_id == -2 && !def->def_options.contains(df_not_registered_no_free);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared by the unit, program and package steps

bool unit_name_matches_file(const std::string& unit_name, const std::string& file_name,
                            const std::string& registered_name) {
  // Only the file name is put in upper case, so unit_name must arrive in upper case already.
  const std::string expected = upper_string(bare_file_name(file_name));
  const std::string short_name = unit_name.substr(0, 8);
  // A name longer than 8 characters may also match by its first 8: MYLONGUNIT in mylongun.pas
  // passes, as the short name MYLONGUN equals the expected one. A name of up to 8 characters has
  // to match in full.
  const bool long_file_mismatch =
      unit_name != expected && (unit_name.size() <= 8 || short_name != expected);
  // A registered name of more than 8 characters must equal the unit name exactly, whatever the
  // file is called; a shorter one is not compared at all.
  const bool renamed_long = registered_name.size() > 8 && registered_name != unit_name;
  return !long_file_mismatch && !renamed_long;
}

// feature_names is indexed by the numeric value of tfeature, so the table and the enumeration must
// keep the same order and length. A feature that is off defines nothing.
void define_feature_macros() {
  for (int32_t f = 0; f < f_count; ++f)
    if (features.contains(static_cast<tfeature>(f)))
      define_predefined_macro(std::string("ZEK_HAS_FEATURE_") + feature_names[f]);
}

// Reads hint words in any order until another token follows, and leaves that token for the caller.
// The result tells whether at least one directive was read.
bool parse_unit_hint_directives(tmoduleoptions& options,
                                std::unique_ptr<std::string>& deprecated_message) {
  tscannerfile& scanner = *active_scanner();
  bool any = false;
  for (;;) {
    tmoduleoption option;
    switch (scanner.keyword_token) {
      case _LIBRARY: option = mo_hint_library; break;
      case _PLATFORM: option = mo_hint_platform; break;
      case _DEPRECATED: option = mo_hint_deprecated; break;
      case _EXPERIMENTAL: option = mo_hint_experimental; break;
      case _UNIMPLEMENTED: option = mo_hint_unimplemented; break;
      default: return any;
    }
    // DEPRECATED is read once; a second one ends the directives.
    if (option == mo_hint_deprecated && options.contains(mo_hint_deprecated)) return any;
    options.include(option);
    scanner.read_next_token(true);
    any = true;
    // The message is optional. A one-character literal arrives as _CCHAR with its text in pattern,
    // while a longer one is a _CSTRING with its text in string_pattern.
    if (option == mo_hint_deprecated && (scanner.token == _CSTRING || scanner.token == _CCHAR)) {
      const std::string& text = scanner.token == _CSTRING ? scanner.string_pattern : scanner.pattern;
      // text is only a reference into the scanner, so the copy has to be made before the next
      // token is read. Longer messages are cut at max_deprecation_message_length.
      deprecated_message =
          std::make_unique<std::string>(text.substr(0, max_deprecation_message_length));
      options.include(mo_has_deprecated_msg);
      scanner.read_next_token(true);
    }
  }
}

// Called once for each section of the unit. For the interface, below is null and the used units
// are pushed first, with the unit's own table going on top afterwards. For the implementation, the
// own interface table is already on the stack, so the units go below it and its names still hide
// theirs.
void add_used_units_to_scope(tmodule* module, TSymtable* below) {
  if (module->used_units == nullptr) return;
  for (auto* entry = static_cast<tused_unit*>(module->used_units->first); entry != nullptr;
       entry = static_cast<tused_unit*>(entry->next)) {
    // Selects the units of the section being read by comparing with the module's in_interface
    // flag, which must therefore be switched before the implementation call. Interface units are
    // not put on the stack a second time.
    if (!entry->in_uses || entry->in_interface != module->in_interface) continue;
    tmodule* used = entry->module;
    // A snapshot of the checksums as this module saw them; a later change in the used module does
    // not reach the entry by itself.
    entry->crc = used->crc;
    entry->interface_crc = used->interface_crc;
    entry->indirect_crc = used->indirect_crc;

    const auto* found = dynamic_cast<const tppumodule*>(used);
    if (found != nullptr && !found->found_namespace.empty() && entry->unitsym != nullptr) {
      // A unit Lists found through the namespace Core gets the symbol name "Core.Lists". The name
      // is built before the old symbol is deleted, as it reads that symbol's real_name.
      const std::string name = found->found_namespace + "." + entry->unitsym->real_name;
      // A symbol that no table took over belongs to the entry.
      if (entry->owns_unitsym) delete entry->unitsym;
      entry->unitsym = cunitsym->create(ctor_sym_create{}, name, used);
      // The new symbol belongs to the entry even if the old one did not, which makes the insertion
      // below pick it up.
      entry->owns_unitsym = true;
    } else if (auto* unit_symbol = dynamic_cast<tunitsym*>(entry->unitsym)) {
      unit_symbol->module = used;
    }
    // While the interface is read the local table is null, so the symbols go into the interface
    // table; once the implementation table exists they go there.
    TSymtable* target =
        module->local_symtable != nullptr ? module->local_symtable : module->global_symtable;
    // A unit added by the compiler itself (system, default and option
    // units) had its symbol inserted when it was added.
    if (entry->unitsym != nullptr && entry->owns_unitsym) {
      static_cast<tabstractuniTSymtable*>(target)->add_unit_symbol_with_namespaces(entry->unitsym);
      // The table owns the symbol from here on. Leaving the flag set would let it be inserted or
      // deleted again.
      entry->owns_unitsym = false;
    }

    if (below != nullptr)
      symtable_stack->insert_below(used->global_symtable, below);
    else
      symtable_stack->push(used->global_symtable);
    if (active_settings.mode_switch_set.contains(m_mac) && used->global_macro_symtable != nullptr)
      macro_symtable_stack->push(used->global_macro_symtable);
  }
}

void free_routine_implementation_data(TSymtable* symtable) {
  if (symtable == nullptr) return;
  for (int32_t i = 0; i < symtable->def_list->count(); ++i) {
    tdef* def = symtable->def_list->item_at(i);
    tprocdef* routine = def != nullptr ? def->as_procdef() : nullptr;
    if (routine == nullptr) continue;
    TSymtable* local = routine->local_symtable;
    // Inline routines keep their local table, and so does a routine whose local table is a
    // staticsymtable. Both still lose their implementation data and callee-side parameter
    // locations below.
    if (local != nullptr && local->symtable_type != staticsymtable &&
        !routine->proc_options.contains(po_inline)) {
      // Nested routines are handled first, while their table still exists. The routine's pointer
      // is then cleared before the release, so it never refers to a table that was given up.
      free_routine_implementation_data(local);
      routine->local_symtable = nullptr;
      local->release();
    }
    routine->impl_data.reset();
    routine->clear_param_locations(calleeside);
  }
}

void remove_unregistered_entries(tmodule* module) {
  TSymtable* table = module->local_symtable;
  if (table == nullptr) return;
  // Runs from the end, so removing an entry does not shift those still to be visited.
  for (int32_t i = table->def_list->count() - 1; i >= 0; --i) {
    tdef* def = table->def_list->item_at(i);
    if (def == nullptr || !is_unregistered(def)) continue;
    // Has to precede the removal: afterwards the overload lists of procedure symbols could still
    // point to a definition that is gone.
    unlink_definition(def);
    table->remove_def(def);
  }
  for (int32_t i = table->sym_list->count() - 1; i >= 0; --i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    // A symbol without a module id has no place in the unit file, which makes this the counterpart
    // of the definition test above.
    if (sym != nullptr && !sym->has_module_id()) table->remove_symbol(sym);
  }
}

// ---------------------------------------------------------------------------
// The unit steps

bool parse_unit_header(tmodule* module) {
  // The status tells a host what the main module is: a unit is no program.
  if (module->is_main_module) compile_status.compiling_program = false;
  tmodeswitches& modes = active_settings.mode_switch_set;
  if (modes.contains(m_mac)) module->mode_directive_allowed = false;

  expect_token(_UNIT);
  tscannerfile& scanner = *active_scanner();
  // Taken before expect_token moves the scanner on. For a dotted name the loop below appends each
  // part, so "unit Core.Lists;" gives "Core.Lists".
  std::string unit_name = scanner.raw_pattern;
  expect_token(_ID);
  while (scanner.token == _POINT) {
    expect_token(_POINT);
    unit_name += ".";
    unit_name += scanner.raw_pattern;
    expect_token(_ID);
  }

  // The names come from the unit's own file, not from an include file.
  tinputfile* main_file = main_input_file();
  const std::string main_file_name =
      main_file != nullptr ? main_file->path + main_file->name : module->main_source;
  // The main module is registered as "PROGRAM" until its header names it;
  // a unit compiled as the main module is expected to carry its file's name.
  std::string registered_name = module->module_name;
  if (module == main_module && registered_name == "PROGRAM")
    registered_name = upper_string(bare_file_name(main_file_name));
  module->derive_file_names(main_file_name, true);
  note_compile_input(main_file_name, module);
  claim_module_outputs(*module);
  // Replaces the module's name, which is why the earlier one was saved in registered_name: the
  // check that follows needs both.
  module->rename(unit_name);

  if (active_settings.global_switch_set.contains(cs_check_unit_name) &&
      !unit_name_matches_file(module->module_name, main_file_name, registered_name))
    emit_message_2args(msg_unit_illegal_unit_name_expecting, module->real_module_name,
                       registered_name);

  if (module->module_name == "SYSTEM") active_settings.module_switch_set.include(cs_compilesystem);

  if (current_export_library != nullptr)
    current_export_library->prepare_exports(module->real_module_name);

  parse_unit_hint_directives(module->module_options, module->deprecated_message);
  expect_token(_SEMICOLON);
  define_pic_macros();

  // The unit's table, held as the implementation table until the uses
  // clause is read, with the unit's own symbol.
  auto* table = new tglobalsymtable(module->module_name, module->unit_index);
  module->local_symtable = table;
  table->add_unit_symbol_with_namespaces(
      cunitsym->create(ctor_sym_create{}, module->real_module_name, module));

  // ready gathers whether everything the interface needs is loaded. Once false it stays false, and
  // the unit then waits instead of reading its interface.
  bool ready = load_system_unit(module);
  define_feature_macros();

  expect_token(_INTERFACE);
  module->global_directives_allowed = false;
  emit_message_1arg(msg_unit_loading_interface_units_from, module->module_name);
  compile_status.module_name = module->real_module_name;

  if (module->module_name == "OBJPAS") modes.exclude(m_objpas);
  if (module->module_name == "MACPAS") modes.exclude(m_mac);
  // Stays on while the interface is read; continue_unit_interface switches it off before the
  // implementation.
  headings_only = true;

  const bool compiling_system = active_settings.module_switch_set.contains(cs_compilesystem);
  // The call stands before "&& ready" so that the default units are loaded even if the system unit
  // was not ready. The used units below follow the same order.
  if (!compiling_system) ready = load_default_units(module) && ready;

  module->uses_semicolon_pending = false;
  if (!compiling_system && scanner.token == _USES) {
    module->adopt_pending_namespaces();
    parse_uses_clause(module);
    ready = load_used_units(module, true) && ready && !tasks_changed;
    // Loading the used units can lead back to this unit and finish it on the way. Nothing is left
    // to do then, so the step reports success.
    if (module->state == ms_compiled || module->state == ms_processed) {
      emit_message_1arg(msg_parser_unit_has_been_already_compiled_meanwhile,
                        module->real_module_name);
      return true;
    }
    // The ";" after the uses clause stays unread until continue_unit_interface has put the used
    // units in scope. The flag carries this across a possible wait.
    module->uses_semicolon_pending = true;
  }

  // The same table changes its role from implementation to interface table; nothing is copied.
  // With the local table null, add_used_units_to_scope now targets this one.
  module->global_symtable = table;
  module->local_symtable = nullptr;

  if (!ready) module->state = ms_compiling_waitintf;
  module->wpo_info = std::make_unique<tunitwpoinfo>();

  // A true result does not mean that the unit is finished: in state ms_compiling_waitintf its
  // interface is still unread and continue_unit_interface is left to be run later.
  if (module->state != ms_compiling_waitintf) return continue_unit_interface(module);
  return true;
}

bool continue_unit_interface(tmodule* module) {
  // Other modules may have been compiled since the header was read, so the current module has to
  // be set again before any scanning.
  make_module_current(module);
  add_used_units_to_scope(module, nullptr);
  module->grow_unit_maps();
  if (module->uses_semicolon_pending) {
    expect_token(_SEMICOLON);
    module->uses_semicolon_pending = false;
  }

  // Pushed after the used units, so the unit's own names are found before theirs.
  symtable_stack->push(module->global_symtable);
  emit_message_1arg(msg_parser_parsing_interface_of_unit, module->real_module_name);
  parse_interface_declaration_part();

  const bool mac_mode = active_settings.mode_switch_set.contains(m_mac);
  if (mac_mode) {
    auto* exported = new tmacrosymtable(true);
    if (TSymtable* local = module->local_macro_symtable) {
      // The exported table gets duplicates, since the local table keeps its own macros. Symbols
      // that are not macros are passed over.
      for (int32_t i = 0; i < local->sym_list->count(); ++i)
        if (auto* macro = dynamic_cast<tmacro*>(local->sym_list->item_at(static_cast<uint64_t>(i))))
          exported->add_symbol(macro->duplicate(), false);
    }
    if (module->global_macro_symtable != nullptr) module->global_macro_symtable->release();
    module->global_macro_symtable = exported;
  }

  // With the stop already reported this branch is not taken, which is why the checksum step below
  // tests the error total again.
  if (error_total_counted() && !compile_status.stopped) {
    symtable_stack->pop(module->global_symtable);
    stop_after_errors(module);
    return false;
  }

  // Only the implementation (or, in Mac mode, the end of an interface-only
  // unit) may follow the interface.
  if (!(mac_mode && token() == _END)) require_token_ahead(_IMPLEMENTATION);
  // Done before compute_crcs_only, so that the checksums are taken after the interface table has
  // received its generated classes.
  synthesize_interface_thunk_classes(module->global_symtable, true, false);
  if (!error_total_counted()) as_unit_module(module)->compute_crcs_only();
  // From here on add_used_units_to_scope selects the units of the implementation's uses clause.
  // continue_unit_implementation raises an internal error if the flag is still set.
  module->in_interface = false;
  module->interface_compiled = true;
  module->interface_only = mac_mode && accept_token(_END);
  headings_only = false;

  // Created for an interface-only unit too, because the later steps push, walk and pop this table
  // without testing for null.
  module->local_symtable = new tstaticsymtable(module->real_module_name, module->unit_index);

  if (!module->interface_only) {
    expect_token(_IMPLEMENTATION);
    emit_message_1arg(msg_unit_loading_implementation_units_from, module->module_name);
    module->uses_semicolon_pending = false;
    if (active_scanner()->token == _USES) {
      parse_uses_clause(module);
      // Units that are not loaded yet, or a changed task list, put the implementation off. The ";"
      // is left pending as in the header, so the resumed step can read it.
      if (!load_used_units(module, false) || tasks_changed)
        module->state = ms_compiling_waitimpl;
      module->uses_semicolon_pending = true;
    }
  }

  if (module->state == ms_compiled || module->state == ms_processed)
    symtable_stack->pop(module->global_symtable);

  if (!error_total_counted() && as_unit_module(module)->flag_dependents_with_stale_crcs())
    module->state = ms_compiling_waitimpl;

  if (module->state != ms_compiling_waitimpl) return continue_unit_implementation(module);
  return false;
}

bool continue_unit_implementation(tmodule* module) {
  make_module_current(module);
  add_used_units_to_scope(module, module->global_symtable);
  module->grow_unit_maps();
  if (module->uses_semicolon_pending) {
    expect_token(_SEMICOLON);
    module->uses_semicolon_pending = false;
  }

  module->global_symtable->sealed = true;
  // The implementation table ends up above the interface table; complete_unit pops the two in the
  // reverse order.
  symtable_stack->push(module->local_symtable);

  tcgprocinfo* init_routine = nullptr;
  tcgprocinfo* final_routine = nullptr;
  tmainroutineguard guard(module, &init_routine, &final_routine);
  if (!module->interface_only) {
    emit_message_1arg(msg_parser_parsing_implementation_of, module->module_name);
    if (module->in_interface) report_internal_error(ie_implementation_in_interface);
    // No separate call reads the implementation's declarations: they are read as part of this
    // routine's body. The finalisation can therefore be looked for only after this call returns.
    init_routine = create_unit_routine(module, "init$", "INIT$", potype_unitinit);
    module->main_code_position = init_routine->entry_position;
    if (active_scanner()->token == _FINALIZATION)
      final_routine = create_unit_routine(module, "finalize$", "FINALIZE$", potype_unitfinalize);
  }

  // Must come before the test of waiting_for below, as units that wait for each other in a circle
  // would otherwise never reach completion.
  module->drop_cyclic_wait_links();
  module->init_final_routines = std::make_unique<tinitfinalroutines>();
  // The record holds the routines from here on.
  module->init_final_routines->init_routine = std::exchange(init_routine, nullptr);
  module->init_final_routines->final_routine = std::exchange(final_routine, nullptr);

  // With nothing to wait for, the unit is completed at once. Otherwise the record keeps both
  // routines alive until complete_unit is run later.
  if (module->waiting_for.empty()) return complete_unit(module);
  module->state = ms_compiling_waitfinish;
  return false;
}

bool complete_unit(tmodule* module) {
  // Remembered because this step can run while another module is current; each return below
  // restores it first.
  tmodule* const previous = current_module;
  make_module_current(module);
  if (module->init_final_routines == nullptr) report_internal_error(ie_no_init_final_record);
  tcgprocinfo* init_routine = module->init_final_routines->init_routine;
  tcgprocinfo* final_routine = module->init_final_routines->final_routine;
  // The routines move from the record to the local variables watched by the guard, so that they
  // have one owner at a time.
  module->init_final_routines->init_routine = nullptr;
  module->init_final_routines->final_routine = nullptr;
  tmainroutineguard guard(module, &init_routine, &final_routine);

  TSymtable* interface_table = module->global_symtable;
  TSymtable* implementation_table = module->local_symtable;

  // The unit's closing "." is checked before compiler-made text is read.
  if (!error_total_counted()) require_token_ahead(_POINT);
  implement_pending_specializations();
  synthesize_interface_thunk_classes(interface_table, false, true);
  synthesize_interface_thunk_classes(implementation_table, true, true);
  synthesize_attribute_constructor_calls(module->attribute_lists.get());

  if (!error_total_counted()) {
    write_class_tables(interface_table, true);
    write_class_tables(implementation_table, false);
  }
  implement_synthetic_routines(interface_table);
  implement_synthetic_routines(implementation_table);

  // If either table holds something to initialise or finalise, both routines are needed.
  // closes_files below affects the finalisation alone, so a unit with just a file variable can get
  // an implicit finalisation without an initialisation.
  const bool needs_init_final = stored(interface_table)->contents_need_init_final() ||
                                stored(implementation_table)->contents_need_init_final();
  finish_init_final_routine(module, init_routine, false,
                            needs_init_final || node_utilities_class->init_routine_forced(), mf_init);
  // The finalisation closes the files of the unit's variables.
  const bool closes_files = !active_settings.module_switch_set.contains(cs_compilesystem) &&
                            (globals_hold_files(interface_table) ||
                             globals_hold_files(implementation_table));
  finish_init_final_routine(module, final_routine, true,
                            needs_init_final || closes_files ||
                                node_utilities_class->final_routine_forced(),
                            mf_finalize);

  symtable_stack->pop(implementation_table);
  symtable_stack->pop(interface_table);
  // The earlier check only looked at the dot; it is read here, after both tables have left the
  // stack.
  expect_module_end_dot();

  // The error total is tested again after these reports, so whatever they count as an error stops
  // the unit before its output is written.
  if (!error_total_counted()) {
    stored(interface_table)->report_unresolved_forwards();
    stored(interface_table)->report_unused_private_members();
    stored(implementation_table)->report_unused_symbols();
    stored(implementation_table)->report_unused_private_members();
    stored(implementation_table)->report_unresolved_forwards();
    stored(implementation_table)->report_undefined_labels();
    module->hint_unused_units();
  }

  if (error_total_counted() && !compile_status.stopped) {
    // Released before the stop, since the fatal message may not return.
    module->init_final_routines.reset();
    stop_after_errors(module);
    make_module_current(previous);
    return false;
  }

  write_objc_metadata(interface_table, implementation_table);
  maybe_add_variants_unit(module);
  write_type_info_of_symtable(interface_table, true);
  write_type_info_of_symtable(implementation_table, false);
  node_utilities_class->write_unit_threadvar_table();
  write_resource_strings();
  node_utilities_class->write_unit_wideinit_table();
  node_utilities_class->write_unit_resstrinit_table();
  if (active_settings.module_switch_set.contains(cs_debuginfo) && current_debug_info != nullptr)
    current_debug_info->write_unit_debug_info();
  if (module->import_libraries.count() > 0 && current_import_library != nullptr)
    current_import_library->produce_import_library();

  if (module_has_code_or_data(module)) {
    add_unit_object_file(module);
    insert_call_frame_information();
    create_object_file(module);
  } else {
    // Reached when no assembler list holds an item or when errors were counted. No object file is
    // made, so the flags that announce debug information in it are cleared too.
    module->unit_header_flags |= unit_flag_nothing_to_link;
    module->module_flags.exclude(mf_has_stabs_debuginfo);
    module->module_flags.exclude(mf_has_dwarf_debuginfo);
  }

  // No later module may find this one's marks on its classes.
  module->wpo_info->clear_registration_marks();
  module->drop_wait_links();

  // While a used module is incomplete, or a dependent is compiled or being recompiled, the unit
  // file is not written yet. The checksums are computed and marked final, and
  // complete_unit_crc_check is left for later.
  if (!error_total_counted() && (module->find_incomplete_used_module() != nullptr ||
                            as_unit_module(module)->has_compiled_or_recompiling_dependent())) {
    as_unit_module(module)->compute_crcs_only();
    module->crc_final = true;
    module->state = ms_compiled_waitcrc;
    make_module_current(previous);
    return false;
  }
  // Restored before the call, because the checksum step saves and restores the current module
  // itself.
  make_module_current(previous);
  return complete_unit_crc_check(module);
}

bool complete_unit_crc_check(tmodule* module) {
  tmodule* const previous = current_module;
  make_module_current(module);
  const bool ok = !error_total_counted();
  // Saved before the unit file is written, as writing can set new checksums; the messages below
  // compare old with new.
  const uint32_t old_interface_crc = module->interface_crc;
  const uint32_t old_indirect_crc = module->indirect_crc;

  if (ok) write_unit_file(as_unit_module(module));

  if (!active_settings.module_switch_set.contains(cs_compilesystem)) {
    if (module->interface_crc != old_interface_crc)
      emit_message_1arg(msg_unit_interface_crc_changed_for_unit, module->unit_file_name);
    if (module->indirect_crc != old_indirect_crc)
      emit_message_1arg(msg_unit_indirect_interface_objects_classes_crc_changed,
                        module->unit_file_name);
  }

  // Comes after the unit file is written, so the tables are trimmed only once their contents have
  // been stored.
  remove_unregistered_entries(module);
  // When symbol information is wanted, the routine data must survive until
  // extract_main_module_symbol_info has run below.
  if (!note_symbol_info_wanted()) {
    free_routine_implementation_data(module->global_symtable);
    free_routine_implementation_data(module->local_symtable);
  }

  if (error_total_counted()) {
    module->init_final_routines.reset();
    stop_after_errors(module);
  } else {
    emit_message_1arg(msg_unit_finished_compiling_unit, module->module_name);
    module->init_final_routines.reset();
    module->release_compile_state();
    // Tests a single bit: a mask of 0x2001 prints the line, while 0x1fff does not, although other
    // bits are set.
    if ((compile_status.verbosity_mask & memory_line_verbosity) != 0) {
      const std::string line = heap_usage_line() + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
    module->state = ms_compiled;
    extract_main_module_symbol_info(module);
  }

  make_module_current(previous);
  return ok;
}
