#include "link/link.h"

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
