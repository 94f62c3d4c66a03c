#include "modules/pmodules_driver.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "asmlists/aasmdata.h"
#include "base/clinkedlists.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/globstat.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "parser/pmodules.h"
#include "parser/psub.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/symdef.h"
#include "symbols/symglobals.h"
#include "symbols/symstack.h"
#include "symbols/symtable.h"

bool release_units_after_main = false;
int32_t current_exception_block = 0;
int32_t exception_block_counter = 0;
void (*module_compiled_hook)(tmodule*) = nullptr;
TLinkedList* all_used_units = nullptr;
TLinkedList* unloaded_units = nullptr;

TRTTIWriter* rtti_writer = nullptr;
TCmdStrList* object_file_names = nullptr;

namespace {

// The file name without its extension (the directory stays).
std::string without_extension(const std::string& name) {
  const std::size_t separator = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return name;
  return name.substr(0, dot);
}

void reset_exception_blocks() {
  current_exception_block = 0;
  exception_block_counter = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Compiling one module

bool start_module_parser(tmodule* module) {
  // The module owns the scanner before the file is opened, so that a
  // source that cannot be opened leaves nothing behind.
  auto* scanner = new tscannerfile(module->main_source, false);
  module->scanner = scanner;
  module->main_scanner = scanner;
  install_active_scanner(scanner);
  scanner->open_first_file();
  module->local_macro_symtable = new tmacrosymtable(false);
  if (initial_macro_symtable != nullptr) macro_symtable_stack->push(initial_macro_symtable);
  macro_symtable_stack->push(module->local_macro_symtable);
  scanner->read_next_token(true);
  if (scanner->token == _UNIT || module != main_module) {
    module->is_unit = true;
    return parse_unit_header(module);
  }
  if (scanner->token != _ID) return parse_program_header(module, scanner->token == _LIBRARY);
  // "package" is no reserved word: an identifier whose keyword is package.
  if (scanner->keyword_token == _PACKAGE) {
    module->is_package = true;
    return compile_package(module);
  }
  return parse_program_header(module, false);
}

bool compile_module(tmodule* module) {
  if (current_procinfo != nullptr) report_internal_error(ie_compile_procinfo_left);
  if (current_struct_def != nullptr) report_internal_error(ie_compile_structure_left);
  ++module->compile_count;
  current_source_file_name = module->main_source;
  clear_module_parser_globals();
  emit_message_1arg(msg_parser_compiling, module->main_source);
  // The stacks belong to the module and are freed with its compile state.
  module->release_compile_stacks();
  module->compile_symtable_stack = symtable_stack = new tdefawaresymtablestack();
  module->compile_macro_stack = macro_symtable_stack = new TSymtablestack();
  // A compile that ends by an exception is not resumed: the stacks made
  // above go with it (the release of the module's compile state then finds
  // none).
  struct tstacks_on_abort {
    tmodule* module;
    bool kept = false;
    ~tstacks_on_abort() {
      if (!kept) module->release_compile_stacks();
    }
  } stacks{module};
  system_unit_symtable = nullptr;
  reset_exception_blocks();
  // Every module starts from the command-line settings.
  active_settings = startup_settings;
  make_module_current(module);
  if (module->state != ms_compile) report_internal_error(ie_compile_not_ms_compile);
  current_asm_data = module->asmdata;
  try {
    const bool result = start_module_parser(module);
    stacks.kept = true;
    return result;
  } catch (const ECompilerAbort&) {
    throw;
  } catch (const ECompilerAbortSilent&) {
    throw;
  } catch (const EControlCAbort&) {
    throw;
  } catch (const std::exception&) {
    if (!internal_exception_reported) {
      internal_exception_reported = true;
      emit_message(msg_general_compilation_raised_exception_internally);
    }
    throw;
  }
}

namespace {

// Removes the files a module that failed only as it closed has written:
// nothing is left of a module whose compile ends with an error.
void remove_outputs_of_failed_module(const tmodule& module) {
  remove_output_file(module.object_file_name);
  if (module.is_unit) {
    remove_output_file(module.unit_file_name);
    return;
  }
  if (!module.is_main_module ||
      active_settings.global_switch_set.contains(cs_link_nolink))
    return;
  remove_output_file(module.is_library ? module.linked_library_name() : module.executable_name);
  if (active_settings.global_switch_set.contains(cs_link_map))
    remove_output_file(module.map_file_name);
}

}  // namespace

void end_of_module(tmodule* module) {
  const bool is_main = module == main_module;
  if (is_main && compile_status.error_total == 0 && module_compiled_hook != nullptr)
    module_compiled_hook(module);
  const int32_t errors_before_release = counted_errors();
  module->release_compile_state();
  // An error reported as the module closes (its scanner's report of a
  // conditional left open, say) fails the module after its files were
  // written.
  if (module->state == ms_compiled && counted_errors() > errors_before_release) {
    module->state = ms_moduleerror;
    remove_outputs_of_failed_module(*module);
  }
  apply_message_states(active_settings.message_states);
  reset_exception_blocks();
  const bool main_compiled = is_main && module->state == ms_compiled;
  // Commands queued by a tool that was missing or failed are written also
  // after errors: they are what the user runs instead.
  if (main_compiled) {
    current_source_file_name.clear();
    close_asm_script();
  }
  if (main_compiled && release_units_after_main && loaded_units != nullptr) {
    // The main module's own lists must not keep pointing at the freed
    // units: the task handler walks them once more before it returns.
    auto drop_entries = [](TLinkedList& list, auto module_of) {
      TLinkedListItem* item = list.first;
      while (item != nullptr) {
        TLinkedListItem* next = item->next;
        if (module_of(item) != main_module) {
          list.unlink_item(item);
          delete item;
        }
        item = next;
      }
    };
    drop_entries(*module->used_units,
                 [](TLinkedListItem* item) { return static_cast<tused_unit*>(item)->module; });
    drop_entries(*module->dependent_units,
                 [](TLinkedListItem* item) { return static_cast<tdependent_unit*>(item)->module; });
    TLinkedListItem* item = loaded_units->first;
    while (item != nullptr) {
      TLinkedListItem* next = item->next;
      auto* unit = static_cast<tmodule*>(item);
      if (unit != module && !is_system_unit_to_keep(unit)) {
        // A unit still queued loses its task first.
        if (unit->task != nullptr && current_task_handler != nullptr)
          current_task_handler->remove_task(static_cast<ttask*>(unit->task));
        loaded_units->unlink_item(unit);
        delete unit;
      }
      item = next;
    }
    if (unloaded_units != nullptr) unloaded_units->free_all_items();
  }
  free_message_state_list(active_settings.message_states);
}

// ---------------------------------------------------------------------------
// The objects of later subsystems made at start-up

std::string asm_script_file_name() {
  if (startup_settings.global_switch_set.contains(cs_link_on_target))
    return exe_unit_output_dir + without_extension(main_source_name) + "_zoru";
  return exe_unit_output_dir + "zoru";
}

std::string module_definition_file_name() {
  return exe_unit_output_dir + without_extension(main_source_name) + target_info.def_ext;
}

// ---------------------------------------------------------------------------
// The front-end face of the type-information writer

const TClassOf<TRTTIWriter, trttiwriterclass> trttiwriter_class;
const trttiwriterclass* rtti_writer_class = &trttiwriter_class;

TRTTIWriter::TRTTIWriter() {
  write_comments = startup_settings.global_switch_set.contains(cs_asm_rtti_source);
  if (target_info.flags.contains(tf_requires_proper_alignment)) {
    data_alignment = static_cast<int8_t>(std::min(target_info.alignment.max_c_record_align, 8));
    field_packing = static_cast<int8_t>(-1);  // 255: natural alignment of each field
  } else {
    data_alignment = 1;
    field_packing = 1;
  }
}

void TRTTIWriter::write_rtti(tdef*, trttitype) { abstract_method_error("TRTTIWriter.write_rtti"); }

void TRTTIWriter::write_rtti_data(ttai_typedconstbuilder&, tdef*, trttitype) {
  abstract_method_error("TRTTIWriter.write_rtti_data");
}

void TRTTIWriter::write_rtti_reference(ttai_typedconstbuilder&, tdef*, trttitype) {
  abstract_method_error("TRTTIWriter.write_rtti_reference");
}

void TRTTIWriter::write_header(ttai_typedconstbuilder&, tdef*, uint8_t) {
  abstract_method_error("TRTTIWriter.write_header");
}

void TRTTIWriter::write_rtti_name(ttai_typedconstbuilder&, tdef*) {
  abstract_method_error("TRTTIWriter.write_rtti_name");
}

void TRTTIWriter::write_attribute_table(ttai_typedconstbuilder&, trtti_attribute_list*) {
  abstract_method_error("TRTTIWriter.write_attribute_table");
}

void TRTTIWriter::write_attribute_table_of(ttai_typedconstbuilder&, tdef*, trttitype) {
  abstract_method_error("TRTTIWriter.write_attribute_table_of");
}

void TRTTIWriter::write_comment(ttai_typedconstbuilder&, std::string_view) {
  abstract_method_error("TRTTIWriter.write_comment");
}

uint8_t TRTTIWriter::visibility_code(tvisibility visibility) {
  switch (visibility) {
    case vis_private: return 0;
    case vis_protected: return 1;
    case vis_public: return 2;
    case vis_published: return 3;
    case vis_strictprivate: return 4;
    case vis_strictprotected: return 5;
    default: report_internal_error(ie_visibility_rank);
  }
}

TAsmSymbol* TRTTIWriter::type_info_label(tdef* def, trttitype rtti_kind, bool indirect) {
  return type_info_label_with_suffix(def, rtti_kind, indirect, std::string());
}

TAsmSymbol* TRTTIWriter::type_info_label_with_suffix(tdef* def, trttitype rtti_kind,
                                                     bool indirect, const std::string& suffix) {
  const std::string name = def->type_info_label(rtti_kind) + suffix;
  TAsmSymbol* symbol = current_asm_data->reference_symbol(name, AT_DATA, indirect);
  TSymtable* unit_table = tdef::unit_level_symtable(def->owner);
  if (current_module != nullptr && unit_table != nullptr &&
      !unit_table->belongs_to_current_module())
    current_module->declare_referenced_asm_symbol(name, AB_EXTERNAL, AT_DATA);
  return symbol;
}

TAsmSymbol* TRTTIWriter::type_info_label_o2s(tdef* def, trttitype rtti_kind, bool indirect) {
  return type_info_label_with_suffix(def, rtti_kind, indirect, "_o2s");
}

TAsmSymbol* TRTTIWriter::type_info_label_s2o(tdef* def, trttitype rtti_kind, bool indirect) {
  return type_info_label_with_suffix(def, rtti_kind, indirect, "_s2o");
}

bool any_module_has_init_code() {
  if (current_module != nullptr && current_module->module_flags.contains(mf_init)) return true;
  if (loaded_units == nullptr) return false;
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next)
    if (static_cast<tmodule*>(item)->module_flags.contains(mf_init)) return true;
  return false;
}

void start_compile_driver_globals() {
  fill_node_class_table();
  fill_asm_item_class_table();
  if (stack_size == 0) stack_size = target_info.stack_size;
  delete rtti_writer;
  rtti_writer = rtti_writer_class->create(ctor_rtti_writer_create{});
  make_asm_script_instance(asm_script_file_name());
  delete module_definition_file;
  module_definition_file = new tdeffile(module_definition_file_name());
  // Asked for with -D, the definition file is an output of the compile.
  if (startup_settings.global_switch_set.contains(cs_link_deffile))
    claim_compile_output(module_definition_file->file_name);
  delete object_file_names;
  object_file_names = new TCmdStrList();
  if (tree_log_enabled) open_tree_log();
  switch (target_info.system) {
    case system_wasm32_wasip1:
    case system_wasm32_wasip1threads:
    case system_wasm32_wasip2:
      // The default maximum of a shared memory; one given (-Ch) stays, and
      // it is never below the minimum given.
      if (max_heap_size == 0 && startup_settings.target_switch_set.contains(ts_wasm_threads))
        max_heap_size = std::max<int64_t>(0x10000000, heap_size);
      break;
    default:
      break;
  }
}

void end_compile_driver_globals() {
  delete rtti_writer;
  rtti_writer = nullptr;
  // A compilation that ended early (a tool that failed counts as an error
  // and stops it) still leaves the commands it queued.
  try {
    close_asm_script();
  } catch (const EInOutError& e) {
    try {
      emit_message_1arg(msg_general_i_o_error, e.what());
    } catch (const ECompilerAbort&) {
    }
    if (counted_errors() == 0) count_error();
  }
  free_asm_script_instance();
  delete module_definition_file;
  module_definition_file = nullptr;
  delete object_file_names;
  object_file_names = nullptr;
}
