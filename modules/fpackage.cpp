/*
 * Keeps the run's list of packages, opens them, and takes units from them in place of separately
 * compiled ones. Names are registered first, and open_listed_packages then gives each entry its
 * package object and ties packages to the ones they require. Unit loading searches those objects
 * in list order. Use counts gathered on the entries later decide which package libraries reach the
 * linker. Everything shares package_list, whose keys are upper-case names and whose entries own
 * their packages.
 */
#include "modules/fpackage.h"

#include <memory>

#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/fpackage_pcp.h"
#include "modules/fppu.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"

namespace {

tpackageentry* entry_at(int32_t index) {
  return static_cast<tpackageentry*>(package_list->data_at(static_cast<uint64_t>(index)));
}

// Does not look for an existing entry, so callers check the list first. The key is the upper-case
// form of the name after it is cut to 255 characters, while the entry keeps the spelling as given.
tpackageentry* new_entry(const std::string& name, bool is_direct) {
  auto* entry = new tpackageentry;
  entry->real_package_name = name.substr(0, 255);
  entry->is_direct = is_direct;
  package_list->append(upper_short(entry->real_package_name), entry);
  return entry;
}

}  // namespace

// Null until start_package_list runs and again after end_package_list, so code that may run
// outside that span tests it first.
TViHashList* package_list = nullptr;

tpackage::tpackage(std::string_view name)
    : real_package_name(name.substr(0, 255)), package_name(upper_short(real_package_name)) {}

// Frees the records made by add_contained_unit, but not the modules they point to.
tpackage::~tpackage() {
  for (int32_t i = 0; i < contained_modules.count(); ++i)
    delete static_cast<tcontainedunit*>(contained_modules.data_at(static_cast<uint64_t>(i)));
}

// The package keeps ownership of the returned record, so callers must not delete it.
tcontainedunit* tpackage::add_contained_unit(std::string_view module_name, tmodulebase* module,
                                             std::string_view unit_file_name) {
  auto* unit = new tcontainedunit{module, std::string(unit_file_name), 0, 0};
  contained_modules.append(module_name, unit);
  return unit;
}

tcontainedunit* tpackage::contained_unit(std::string_view module_name) const {
  return static_cast<tcontainedunit*>(contained_modules.lookup(module_name));
}

// Drops any earlier list first, so a second start neither leaks nor inherits entries.
void start_package_list() {
  end_package_list();
  package_list = new TViHashList;
}

// Packages hold pointers to one another in required_packages, but each is deleted just once,
// through its own entry. Calling this with no list does nothing.
void end_package_list() {
  if (package_list == nullptr) return;
  for (int32_t i = 0; i < package_list->count(); ++i) {
    auto* entry = static_cast<tpackageentry*>(package_list->data_at(static_cast<uint64_t>(i)));
    delete entry->package;
    entry->package = nullptr;
    delete entry;
  }
  delete package_list;
  package_list = nullptr;
}

void init_packages() {
  // Keeps a repeated call from registering the start and end pair twice.
  static bool registered = false;
  if (registered) return;
  registered = true;
  register_init_done(start_package_list, end_package_list);
}

// ---------------------------------------------------------------------------
// Packages in a compilation

void register_package_name(const std::string& name, bool ignore_duplicates, bool is_direct) {
  // A name may arrive before the list has been started.
  if (package_list == nullptr) start_package_list();
  // Keys are upper case, so the name is compared in upper case: -FPfoo and
  // -FPFOO name one package.
  if (package_list->lookup(upper_short(name.substr(0, 255))) != nullptr) {
    if (!ignore_duplicates) emit_message_1arg(msg_package_duplicate_package, name);
    return;
  }
  new_entry(name, is_direct);
}

// Works in two passes, because a required package may stand later in the list than the one that
// needs it. The first pass opens packages and adds missing names; the second can then find each
// requirement's object. A second call on a filled list ends in an internal error, as the entries
// already have packages.
void open_listed_packages() {
  if (!target_info.flags.contains(tf_supports_packages) || package_list == nullptr) return;
  // The list grows while the packages' requirements are added.
  for (int32_t i = 0; i < package_list->count(); ++i) {
    tpackageentry* entry = entry_at(i);
    if (entry->package != nullptr) report_internal_error(ie_package_already_opened);
    emit_text(vl_info, "Loading package: " + entry->real_package_name);
    auto* package = new tpcppackage(entry->real_package_name);
    // Stored before the file is read, so the list already owns the package if reading is broken
    // off.
    entry->package = package;
    package->read_pcp_file();
    for (int32_t j = 0; j < package->required_packages.count(); ++j) {
      const std::string& required = package->required_packages.name_of(static_cast<uint64_t>(j));
      // Appended entries are reached by the same loop, which reads count() afresh each round. With
      // only A listed, A requiring B and B requiring C, the list grows to A, B, C and all three
      // are opened. The false marks them as not asked for directly, which
      // warn_indirect_package_units relies on.
      if (package_list->lookup(upper_short(required)) == nullptr) new_entry(required, false);
    }
  }
  for (int32_t i = 0; i < package_list->count(); ++i) {
    tpackage* package = entry_at(i)->package;
    if (package == nullptr) report_internal_error(ie_package_not_opened);
    for (int32_t j = 0; j < package->required_packages.count(); ++j) {
      // A slot must still be empty here: reading supplies only the name, and this pass fills in
      // the pointer, which is borrowed from the entry.
      if (package->required_packages.data_at(static_cast<uint64_t>(j)) != nullptr)
        report_internal_error(ie_required_package_slot_taken);
      const std::string& required = package->required_packages.name_of(static_cast<uint64_t>(j));
      auto* required_entry = static_cast<tpackageentry*>(package_list->lookup(upper_short(required)));
      if (required_entry == nullptr) report_internal_error(ie_required_package_missing);
      package->required_packages.store_data_at(static_cast<uint64_t>(j), required_entry->package);
    }
  }
}

// The count decides whether link_used_package_libraries passes the library on, so uses must be
// counted before that runs. package_name is already upper case and serves as the key directly.
void count_package_use(tpackage* package) {
  auto* entry = package_list != nullptr
                    ? static_cast<tpackageentry*>(package_list->lookup(package->package_name))
                    : nullptr;
  if (entry == nullptr) report_internal_error(ie_counted_package_not_listed);
  ++entry->use_count;
}

void link_used_package_libraries(TLinker& linker) {
  if (package_list == nullptr) return;
  for (int32_t i = 0; i < package_list->count(); ++i) {
    const tpackageentry* entry = entry_at(i);
    // Packages that were listed or required but never counted as used are not linked.
    if (entry->use_count <= 0 || entry->package == nullptr) continue;
    const auto* package = dynamic_cast<const tpcppackage*>(entry->package);
    if (package == nullptr) continue;
    std::string name = package->ppl_file_name;
    const std::string& prefix = target_info.shared_lib_prefix;
    const std::string& extension = target_info.shared_lib_ext;
    // The linker list gets the bare name: with prefix "lib" and extension ".so", "libfoo.so"
    // becomes "foo.so" here and "foo" below. A name lacking either part keeps the rest unchanged.
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
    if (!extension.empty() && name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      name.resize(name.size() - extension.size());
    linker.shared_library_files.append_string(name);
  }
}

// Reports units whose package came in only as another package's requirement. Units that were not
// loaded from a package have no package_entry and are skipped.
void warn_indirect_package_units(TLinkedList* used_units) {
  if (used_units == nullptr) return;
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next) {
    const tmodule* module = static_cast<tused_unit*>(item)->module;
    if (module == nullptr || module->package_entry == nullptr) continue;
    const auto* package = static_cast<const tpackage*>(module->package_entry);
    auto* entry = package_list != nullptr
                      ? static_cast<tpackageentry*>(package_list->lookup(package->package_name))
                      : nullptr;
    if (entry == nullptr) report_internal_error(ie_used_package_not_listed);
    if (!entry->is_direct)
      emit_message_2args(msg_package_unit_is_imported_from_indirectly_required,
                         module->real_module_name, package->real_package_name);
  }
}

// ---------------------------------------------------------------------------
// Units taken from packages

bool tppumodule::try_load_from_packages() {
  // load_from_package uses the list without a null test, so this check must come first.
  if (package_list == nullptr || package_list->count() == 0) return false;
  if (!load_from_package()) return false;
  // Reached only after a complete load: the unit counts as compiled and needs no reload.
  do_reload = false;
  state = ms_compiled;
  close_unit_file();
  if (all_used_units == nullptr) all_used_units = new TLinkedList;
  all_used_units->append_item(new tused_unit(this, true, false, nullptr));
  return true;
}

// The first package in list order that contains the unit supplies it; later ones are not
// consulted, even when opening the unit file fails.
bool tppumodule::load_from_package() {
  for (int32_t i = 0; i < package_list->count(); ++i) {
    // Packages listed for a target without package support are never
    // opened: such an entry supplies no unit.
    auto* package = dynamic_cast<tpcppackage*>(entry_at(i)->package);
    if (package == nullptr) continue;
    tcontainedunit* unit = package->contained_unit(module_name);
    if (unit == nullptr) continue;
    // A module already recorded for this unit is kept.
    if (unit->module == nullptr) unit->module = this;
    std::unique_ptr<TCStream> stream = package->unit_stream(this);
    if (!stream) report_internal_error(ie_package_without_unit_stream);
    // The unit file reads from the stream, which lives only here.
    struct tclosefile {
      // Declared after the stream, so it is destroyed before it: the unit file is closed on every
      // return while its stream still exists. Moving it above the stream would reverse that. After
      // a successful load try_load_from_packages closes the file once more, so close_unit_file has
      // to accept a repeated call.
      tppumodule* module;
      ~tclosefile() { module->close_unit_file(); }
    } close_at_end{this};
    if (!open_unit_file_on_stream(stream.get())) return false;
    // Set before the unit's contents are loaded, and later read by warn_indirect_package_units to
    // find the package.
    package_entry = package;
    emit_message_2args(msg_unit_loading_unit_from_package, module_name, package->package_name);
    load_interface_entries();
    if (!load_from_unit_file()) report_internal_error(ie_package_unit_not_loaded);
    emit_message_1arg(msg_unit_finished_loading_unit, module_name);
    return true;
  }
  return false;
}
