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
#include "base/clinkedlists.h"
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
  tpackage* package = nullptr;  // owned; nil until the package is opened
  std::string real_package_name;
  int32_t use_count = 0;   // units taken from the package
  bool is_direct = false;  // named directly, not only required by another package
};

// Entries keyed by upper-case package name, in the order they were added;
// nil outside a compilation.
extern TViHashList* package_list;

// Adds a package name to package_list (no package yet, use count 0).  A
// name already listed, in any letter case, is not added again; unless
// duplicates are ignored that is error 13003.  The -FP option registers
// with ignore_duplicates and is_direct true, the requires clause of a
// package with ignore_duplicates false and is_direct true.
void register_package_name(const std::string& name, bool ignore_duplicates, bool is_direct);

// Opens every listed package (reading its description file) and the
// packages they require, which join the list as not direct; then links
// each package to the packages it requires.  Does nothing for a target
// without tf_supports_packages.
void open_listed_packages();

// One more unit taken from the package.
void count_package_use(tpackage* package);

// Warning 13028 for each used unit taken from a package that was only
// required by another package.
void warn_indirect_package_units(TLinkedList* used_units);

class tmodule;
// Hands the current export library what a unit that goes into the package
// being compiled offers, each under its assembler name: the static
// variables, the routines and the resource strings of both unit tables
// (of the implementation only those made public or referred to from
// elsewhere), the type-information, class and interface tables of its
// types with their members, the unit's initialisation and finalisation
// routines, thread-variable list and resource-string bounds, and its
// indirect symbols.  Internal error 2016080501 for a symbol of a kind a
// unit table does not hold.
void export_unit_symbols_to_package(tmodule* unit);
// The current module's imports from the package libraries, for the loaded
// modules not taken from packages: the variables, routines and resource
// strings they use of units copied into a package, then the assembler
// symbols they refer to that a package unit defines globally (a data
// symbol through its "$indirect" name).  Internal errors 2014101001 for a
// used symbol of no loaded module, 2014101002 for one of another kind,
// 2016062401 for an indirect reference without its suffix.
void create_indirect_package_references();

class TLinker;
// Appends the library of every package a unit was taken from to the
// linker's shared libraries, without the target's shared-library prefix
// and extension.
void link_used_package_libraries(TLinker& linker);

// Registers the start and end of the package list with the init/done
// registry (runs once; later calls do nothing).
void init_packages();
// The start and end themselves: a new empty list; every package freed once
// and the list dropped.
void start_package_list();
void end_package_list();

// Internal errors of the package list.
inline constexpr int32_t ie_package_already_opened = 2013053104;
inline constexpr int32_t ie_package_not_opened = 2015111301;
inline constexpr int32_t ie_required_package_missing = 2015111302;
inline constexpr int32_t ie_required_package_slot_taken = 2015111303;
inline constexpr int32_t ie_counted_package_not_listed = 2015100302;
inline constexpr int32_t ie_used_package_not_listed = 2015112304;
inline constexpr int32_t ie_package_without_unit_stream = 2015103002;
inline constexpr int32_t ie_package_unit_not_loaded = 2026020415;
inline constexpr int32_t ie_package_export_symbol_kind = 2016080501;
inline constexpr int32_t ie_imported_symbol_without_module = 2014101001;
inline constexpr int32_t ie_imported_symbol_kind = 2014101002;
inline constexpr int32_t ie_indirect_symbol_without_suffix = 2016062401;

#endif
