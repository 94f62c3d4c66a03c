#ifndef ZEK_LINK_T_WASM_H
#define ZEK_LINK_T_WASM_H

// The linkers and the import and export libraries of the four WebAssembly
// targets: the three WASI targets and the embedded one.
//
// Until the WebAssembly linker is written, linking and taking over a
// module's link files do nothing: no program or library file is written,
// and no "not supported" message is given either.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/systeminfo.h"
#include "link/link.h"

// The linker of the WASI targets: a program starts with the unit "si_prc",
// a library with "si_dll".
class tlinkerwasi : public TLinker {
public:
  void choose_startup_unit(bool is_library) override;
  void take_module_link_files(tmodule* module) override;
  bool link_program() override;
  bool link_library() override;
};

// The linker of the embedded target: no start-up unit.
class tlinkerembedded : public TLinker {
public:
  void take_module_link_files(tmodule* module) override;
  bool link_program() override;
  bool link_library() override;
};

// The import library of these targets: imports are resolved by the
// WebAssembly module's import section, so there is nothing to write.
class timportlibwasi : public timportlib {
public:
  void produce_import_library() override;
};

// The export library of these targets: an exported routine becomes an
// export-name item of the module's exports list (al_exports), from which the
// object writer makes the module's exports; a routine exported as promising
// is marked for its generated wrapper instead (set_wasm_promising_export).
// Exported variables and bare names give nothing.  A name exported twice in
// one module is error 3008.
class texportlibwasi : public texportlib {
public:
  void add_exported_routine(std::unique_ptr<texported_item> item) override;
  void add_exported_variable(std::unique_ptr<texported_item> item) override;
  // Starts a module: no name is exported yet.
  void prepare_exports(const std::string& module_name) override;
  void finish_exports() override;

  // The names exported by the module so far.
  std::unordered_set<std::string> exported_names;
};

// Whether the target is one of the four WebAssembly targets.
bool is_wasm_target(tsystem system);

#endif
