#ifndef ZEK_MODULES_FPACKAGE_H
#define ZEK_MODULES_FPACKAGE_H

// Packages: bundles of compiled units.  A package lists the units it
// contains and the packages it requires; the global package_list holds one
// entry per package known to the compilation.  Reading and writing package
// description files and taking units from packages build on these records.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chashlists.h"
#include "base/clists.h"

class tmodulebase;

// A unit contained in a package: its module, the unit file's name without
// directory, and where the unit's data lies in the package (0 until the
// package description is read or written).
struct tcontainedunit {
  tmodulebase* module = nullptr;
  std::string unit_file_name;
  int32_t offset = 0;
  int32_t size = 0;
};

class tpackage : public TZEObject {
public:
  // The name as given and upper-cased; empty lists.
  explicit tpackage(std::string_view name);
  // Frees the contained-unit records (not their modules) and the lists;
  // the required packages belong to the package list.
  ~tpackage() override;
  tpackage(const tpackage&) = delete;
  tpackage& operator=(const tpackage&) = delete;

  // Records a contained unit under the unit's upper-case module name.
  tcontainedunit* add_contained_unit(std::string_view module_name, tmodulebase* module,
                                     std::string_view unit_file_name);
  tcontainedunit* contained_unit(std::string_view module_name) const;

  std::string real_package_name;  // at most 255 characters
  std::string package_name;       // upper case
  TViHashList contained_modules;  // of tcontainedunit, owned here
  TViHashList required_packages;  // of tpackage, keyed by package name; not owned
};

// One package known to the compilation.
struct tpackageentry {
  tpackage* package = nullptr;  // owned
  std::string real_package_name;
  int32_t number = 0;
  bool flag = false;
};

// Entries keyed by package name; nil outside a compilation.
extern TViHashList* package_list;

// Registers the start and end of the package list with the init/done
// registry (runs once; later calls do nothing).
void init_packages();
// The start and end themselves: a new empty list; every package freed once
// and the list dropped.
void start_package_list();
void end_package_list();

#endif
