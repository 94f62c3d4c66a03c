#include "link/link.h"

#include "base/verbose.h"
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

void make_linker_instance() {
  delete current_linker;
  current_linker = new TLinker;
}

void free_linker_instance() {
  delete current_linker;
  current_linker = nullptr;
}

void make_import_library_instance() {
  delete current_import_library;
  current_import_library = new timportlib;
}

void free_import_library_instance() {
  delete current_import_library;
  current_import_library = nullptr;
}

void make_export_library_instance() {
  delete current_export_library;
  current_export_library = new texportlib;
}

void free_export_library_instance() {
  delete current_export_library;
  current_export_library = nullptr;
}
