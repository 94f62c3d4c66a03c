#include "modules/fpackage.h"

#include "base/cutils.h"
#include "base/globutil.h"

TViHashList* package_list = nullptr;

tpackage::tpackage(std::string_view name)
    : real_package_name(name.substr(0, 255)), package_name(upper_short(real_package_name)) {}

tpackage::~tpackage() {
  for (int32_t i = 0; i < contained_modules.count(); ++i)
    delete static_cast<tcontainedunit*>(contained_modules.data_at(static_cast<uint64_t>(i)));
}

tcontainedunit* tpackage::add_contained_unit(std::string_view module_name, tmodulebase* module,
                                             std::string_view unit_file_name) {
  auto* unit = new tcontainedunit{module, std::string(unit_file_name), 0, 0};
  contained_modules.append(module_name, unit);
  return unit;
}

tcontainedunit* tpackage::contained_unit(std::string_view module_name) const {
  return static_cast<tcontainedunit*>(contained_modules.lookup(module_name));
}

void start_package_list() {
  end_package_list();
  package_list = new TViHashList;
}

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
  static bool registered = false;
  if (registered) return;
  registered = true;
  register_init_done(start_package_list, end_package_list);
}
