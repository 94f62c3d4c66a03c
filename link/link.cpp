/*
 * Keeps the linker, import library and export library in use, choosing the class of each by the
 * ids in the current target's description, and turns symbols into export items. Target units must
 * register their classes first; the make functions then look up the class and create the object,
 * or fall back on the base class. The export functions build a texported_item and hand it over to
 * current_export_library. The base export library drops such items and reports once per object
 * that shared libraries are not supported.
 */
#include "link/link.h"

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"

void timportlib::produce_import_library() {
  if (not_supported_reported) return;
  not_supported_reported = true;
  emit_message(msg_exec_creation_of_dynamic_shared_libraries_not);
}

// The copy points to the same sym and def, and the caller receives a newly allocated item.
TLinkedListItem* texported_item::make_copy() const {
  auto* copy = new texported_item;
  copy->sym = sym;
  copy->def = def;
  copy->index = index;
  copy->name = name;
  copy->options = options;
  copy->is_variable = is_variable;
  return copy;
}

// The four operations that call this share one flag, so whichever runs first reports and the
// others stay silent. make_export_library_instance brings a new object and with it a cleared flag.
void texportlib::warn_once_unsupported() {
  if (not_supported_reported) return;
  not_supported_reported = true;
  emit_message(msg_exec_creation_of_dynamic_shared_libraries_not);
}

void texportlib::report_duplicate_export(const std::string& name) {
  if (!ignore_duplicates) emit_message_1arg(msg_parser_duplicate_exported_function_name, name);
}

// The library owns the item but has no use for it here, so it is destroyed on return.
void texportlib::add_exported_routine(std::unique_ptr<texported_item>) { warn_once_unsupported(); }

bool exports_need_exception_guard() {
  return current_module != nullptr && current_module->is_library &&
         active_settings.target_switch_set.contains(ts_wasm_bf_exceptions);
}

void texportlib::add_exported_variable(std::unique_ptr<texported_item>) { warn_once_unsupported(); }

void texportlib::prepare_exports(const std::string&) { warn_once_unsupported(); }

void texportlib::finish_exports() { warn_once_unsupported(); }

void texportlib::remember_init_routine(const std::string& name) {
  init_routine_name = name.substr(0, 255);
}

void texportlib::remember_final_routine(const std::string& name) {
  final_routine_name = name.substr(0, 255);
}

TLinker* current_linker = nullptr;
timportlib* current_import_library = nullptr;
texportlib* current_export_library = nullptr;

namespace {

// The linker class the target selects: the external one with -Xe when the
// target registered one, else the internal one; nil when neither is.
const tlinkerclass* target_linker_class() {
  if (active_settings.global_switch_set.contains(cs_link_extern)) {
    if (const tlinkerclass* external = linker_class_of(target_info.link_extern))
      return external;
  }
  return linker_class_of(target_info.link);
}

}  // namespace

void make_linker_instance() {
  delete current_linker;
  // Cleared before the new object is made, so that an exception from create leaves nil and not a
  // pointer to the deleted object.
  current_linker = nullptr;
  // A new linker has written nothing yet, so the flag of an earlier link must not remain.
  linked_output_written = false;
  const tlinkerclass* linker_class = target_linker_class();
  current_linker =
      linker_class != nullptr ? linker_class->create(ctor_linker_create{}) : new TLinker;
}

void free_linker_instance() {
  delete current_linker;
  current_linker = nullptr;
}

std::array<const texportlibclass*, library_scanner_slot_offset> export_library_classes{};
std::array<timportlibraryslot, 2 * library_scanner_slot_offset> import_library_classes{};

void add_export_library_class(tsystem system, const texportlibclass* library_class) {
  export_library_classes[system] = library_class;
}

void add_import_library_class(tsystem system, const timportlibclass* library_class) {
  import_library_classes[system].import_library = library_class;
}

void add_library_scanner_class(tsystem system, const tdllscannerclass* scanner_class) {
  // Scanner classes use the upper half of the table: system id 5 has its import class at 5 and its
  // scanner at 133. The slots are unions, so each half must be read through the member it was
  // stored with.
  import_library_classes[system + library_scanner_slot_offset].library_scanner = scanner_class;
}

const tdllscannerclass* library_scanner_class_of(tsystem system) {
  return import_library_classes[system + library_scanner_slot_offset].library_scanner;
}

void make_import_library_instance() {
  delete current_import_library;
  current_import_library = nullptr;
  // target_info must already describe the chosen target, since its system id is the index.
  const timportlibclass* library_class = import_library_classes[target_info.system].import_library;
  current_import_library = library_class != nullptr
                               ? library_class->create(ctor_importlib_create{})
                               : new timportlib(ctor_importlib_create{});
}

void free_import_library_instance() {
  delete current_import_library;
  current_import_library = nullptr;
}

void make_export_library_instance() {
  delete current_export_library;
  current_export_library = nullptr;
  const texportlibclass* library_class = export_library_classes[target_info.system];
  current_export_library = library_class != nullptr
                               ? library_class->create(ctor_exportlib_create{})
                               : new texportlib(ctor_exportlib_create{});
}

void free_export_library_instance() {
  delete current_export_library;
  current_export_library = nullptr;
}

// ---------------------------------------------------------------------------
// Exporting symbols

namespace {

// An export entry under the given name (at most 255 characters).
std::unique_ptr<texported_item> named_export_item(tsym* sym, const std::string& name,
                                                  int32_t index, texportoptions options,
                                                  tprocdef* def = nullptr) {
  auto item = std::make_unique<texported_item>();
  item->sym = sym;
  item->def = def;
  item->name = name.substr(0, 255);
  item->index = index;
  item->options = options;
  // options is this function's own copy, so adding eo_name does not alter the caller's set.
  item->options.include(eo_name);
  return item;
}

}  // namespace

void export_routine_under_name(tsym* sym, const std::string& name, int32_t index,
                               texportoptions options) {
  // The pointer is used unchecked, so make_export_library_instance must have run before anything
  // is exported.
  current_export_library->add_exported_routine(named_export_item(sym, name, index, options));
}

void export_variable_under_name(tsym* sym, const std::string& name, int32_t index,
                                texportoptions options) {
  auto item = named_export_item(sym, name, index, options);
  // Set before the move, after which item is empty.
  item->is_variable = true;
  current_export_library->add_exported_variable(std::move(item));
}

void export_bare_name(const std::string& name, texportoptions options) {
  export_variable_under_name(nullptr, name, 0, options);
}

void export_procdef_names(tsym* sym, tprocdef* def, texportoptions options) {
  const std::string own = def->assembler_name();
  current_export_library->add_exported_routine(named_export_item(sym, own, 0, options, def));
  // Aliases equal to the assembler name are skipped, since that name has just been exported: with
  // the assembler name "f" and the aliases "f" and "g", the items are "f" and "g".
  for (auto* item = static_cast<const TCmdStrListItem*>(def->alias_names.first); item != nullptr;
       item = static_cast<const TCmdStrListItem*>(item->next))
    if (item->str != own)
      current_export_library->add_exported_routine(
          named_export_item(sym, item->str, 0, options, def));
}

void export_all_procdefs_of_symbol(tprocsym* sym, texportoptions options) {
  // Each overload passes its own definition, because an item without one stands for the symbol's
  // first.
  for (int32_t i = 0; i < sym->overloads.count(); ++i)
    export_procdef_names(sym, sym->overloads.item_at(i), options);
}
