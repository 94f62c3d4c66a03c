#include "link/link.h"

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/t_wasm.h"
#include "msgidx.h"

bool TLinker::build_static_archive() {
  emit_message(msg_exec_creation_of_static_libraries_not_supported);
  return false;
}

void TLinker::choose_startup_unit(bool) {}

void TLinker::take_module_link_files(tmodule*) {}

bool TLinker::link_program() {
  emit_message(msg_exec_creation_of_executables_not_supported);
  return false;
}

bool TLinker::link_library() {
  emit_message(msg_exec_creation_of_dynamic_shared_libraries_not);
  return false;
}

void timportlib::produce_import_library() {
  if (not_supported_reported) return;
  not_supported_reported = true;
  emit_message(msg_exec_creation_of_dynamic_shared_libraries_not);
}

TLinkedListItem* texported_item::make_copy() const {
  auto* copy = new texported_item;
  copy->sym = sym;
  copy->index = index;
  copy->name = name;
  copy->options = options;
  copy->is_variable = is_variable;
  return copy;
}

void texportlib::warn_once_unsupported() {
  if (not_supported_reported) return;
  not_supported_reported = true;
  emit_message(msg_exec_creation_of_dynamic_shared_libraries_not);
}

void texportlib::add_exported_routine(std::unique_ptr<texported_item>) { warn_once_unsupported(); }

void texportlib::add_exported_variable(std::unique_ptr<texported_item>) { warn_once_unsupported(); }

void texportlib::prepare_exports(const std::string&) { warn_once_unsupported(); }

void texportlib::finish_exports() { warn_once_unsupported(); }

TLinker* current_linker = nullptr;
timportlib* current_import_library = nullptr;
texportlib* current_export_library = nullptr;

namespace {

// The linker the target description selects: the external one when
// external linking is asked for or the target has no internal one.
TLinker* new_target_linker() {
  const bool external =
      active_settings.global_switch_set.contains(cs_link_extern) || target_info.link == ld_none;
  switch (external ? target_info.link_extern : target_info.link) {
    case ld_int_wasi:
    case ld_wasi:
      return new tlinkerwasi;
    case ld_embedded:
      return new tlinkerembedded;
    default:
      return new TLinker;
  }
}

}  // namespace

void make_linker_instance() {
  delete current_linker;
  current_linker = new_target_linker();
}

void free_linker_instance() {
  delete current_linker;
  current_linker = nullptr;
}

void make_import_library_instance() {
  delete current_import_library;
  current_import_library =
      is_wasm_target(target_info.system) ? new timportlibwasi : new timportlib;
}

void free_import_library_instance() {
  delete current_import_library;
  current_import_library = nullptr;
}

void make_export_library_instance() {
  delete current_export_library;
  current_export_library =
      is_wasm_target(target_info.system) ? new texportlibwasi : new texportlib;
}

void free_export_library_instance() {
  delete current_export_library;
  current_export_library = nullptr;
}
