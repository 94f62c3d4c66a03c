#ifndef ZEK_LINK_LINK_H
#define ZEK_LINK_LINK_H

// The linker object and the import and export libraries of the current
// target, made at compiler start and freed at compiler end.
//
// The target's description selects the classes: the four WebAssembly
// targets get their own linker and libraries (link/t_wasm.h); any other
// target gets the base classes, where the linker only collects the shared
// libraries it is given and the export library answers every export with
// error 9019 (once).

#include <cstdint>
#include <memory>
#include <string>

#include "base/clinkedlists.h"
#include "base/settypes.h"

class tmodule;
class tsym;

// Links the object files of a program or library.
class TLinker {
public:
  TLinker() = default;
  virtual ~TLinker() = default;
  TLinker(const TLinker&) = delete;
  TLinker& operator=(const TLinker&) = delete;

  // The shared libraries to link against; a name already present is not
  // added again.
  TCmdStrList shared_libraries{TCmdStrList::create_unique};

  // Makes a static library of a module's smart-linked object files; the
  // base class reports error 9035 and answers false.
  virtual bool build_static_archive();
  // Sets startup_unit to the unit with the start-up code of a program or
  // library; the base class chooses none.
  virtual void choose_startup_unit(bool is_library);
  // Takes over what one compiled module needs linked.
  virtual void take_module_link_files(tmodule* module);
  // Links the program or the library; the base class reports error 9018
  // (9019) and answers false.
  virtual bool link_program();
  virtual bool link_library();

  std::string startup_unit;  // empty: none
};

// Options of an exported item (a byte-sized set).
enum texportoption : uint8_t {
  eo_none,
  eo_resident,
  eo_index,
  eo_name,
  eo_no_sym_name,
  eo_promising_first,
  eo_promising_last,
  eo_count
};
using texportoptions = tenumset<texportoption, eo_count>;

class tprocdef;
class tprocsym;

// A routine or variable that a library or package exports.
class texported_item : public TLinkedListItem {
public:
  texported_item() = default;
  TLinkedListItem* make_copy() const override;

  tsym* sym = nullptr;  // nil for a bare name
  // The routine definition exported; nil: the symbol's first.
  tprocdef* def = nullptr;
  int32_t index = -1;   // -1: none
  std::string name;     // the export name; empty: none
  texportoptions options;
  bool is_variable = false;
};

// Writes the import library of the routines a module imports.
class timportlib {
public:
  timportlib() = default;
  virtual ~timportlib() = default;
  timportlib(const timportlib&) = delete;
  timportlib& operator=(const timportlib&) = delete;

  // Writes the import library of the module's imported routines; the base
  // class reports error 9019 once.
  virtual void produce_import_library();

  bool not_supported_reported = false;
};

// Collects the routines and variables a library exports.
//
// The library takes over the items it is given.  The base class exports
// nothing: each operation reports error 9019 the first time one is called.
class texportlib {
public:
  texportlib() = default;
  virtual ~texportlib() = default;
  texportlib(const texportlib&) = delete;
  texportlib& operator=(const texportlib&) = delete;

  virtual void add_exported_routine(std::unique_ptr<texported_item> item);
  virtual void add_exported_variable(std::unique_ptr<texported_item> item);
  // Prepares the exports of the module named so; writes them out.  The
  // base class reports error 9019 once.
  virtual void prepare_exports(const std::string& module_name);
  virtual void finish_exports();
  // Error 9019 "Creation of Dynamic/Shared Libraries not supported" unless
  // reported already.
  void warn_once_unsupported();
  // Error 3008 "Duplicate exported function name" with the name, unless
  // duplicates are ignored (a package's exports).
  void report_duplicate_export(const std::string& name);

  bool not_supported_reported = false;
  bool ignore_duplicates = false;
};

// Hands the current export library a new item for the symbol, under the
// name (cut to 255 characters) and index, with the options and eo_name.
void export_routine_under_name(tsym* sym, const std::string& name, int32_t index,
                               texportoptions options);
// The same for a variable: the item is marked as a variable.
void export_variable_under_name(tsym* sym, const std::string& name, int32_t index,
                                texportoptions options);
// Exports the routine under its assembler name (index 0), then under each
// of its alias names that differs from the assembler name, in order; each
// item names that definition.
void export_procdef_names(tsym* sym, tprocdef* def, texportoptions options);
// export_procdef_names for every definition of the symbol, in order.
void export_all_procdefs_of_symbol(tprocsym* sym, texportoptions options);

// The instances; nil outside compiler start and end.
extern TLinker* current_linker;
extern timportlib* current_import_library;
extern texportlib* current_export_library;

// Make the instance (replacing one that is left) and free it, leaving nil.
void make_linker_instance();
void free_linker_instance();
void make_import_library_instance();
void free_import_library_instance();
void make_export_library_instance();
void free_export_library_instance();

// Compiles (or copies) the resource files the current module names into
// the output directory, at the end of every module.
void build_module_resources();
// At the end of a program or library, before it is linked: converts the
// compiled resources of every loaded module and of the main module into
// the program's resource object.
void link_module_resources();

#endif
