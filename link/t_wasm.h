#ifndef ZEK_LINK_T_WASM_H
#define ZEK_LINK_T_WASM_H

// The linkers and the import and export libraries of the four WebAssembly
// targets: the three WASI targets and the embedded one.
//
// The WASI targets link with the internal linker, or with "wasm-ld" with
// -Xe; the embedded target always links with "wasm-ld" (link/t_embed.h).

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/systeminfo.h"
#include "link/link.h"

// The external linker of the WASI targets: runs "wasm-ld".  A program
// starts with the unit "si_prc", a library with "si_dll".
class tlinkerwasi : public TExternalLinker {
public:
  explicit tlinkerwasi(ctor_linker_create = {});
  void init_command_templates() override;
  void choose_startup_unit(bool is_library) override;
  bool link_program() override;
  bool link_library() override;

private:
  bool link(bool is_library);
};

// The internal linker of the WASI targets: reads WebAssembly object files
// and writes the linked module (TWasmExeOutput) by the WASI link script.
class TInternalLinkerWasi : public TInternalLinker {
public:
  explicit TInternalLinkerWasi(ctor_linker_create = {});
  void choose_startup_unit(bool is_library) override;
  void build_link_script() override;
  // A data section of the inputs that no OBJSECTION line names (a variable
  // declared in a section of its own name) gets an exe section and a data
  // segment of that name after ".data", one per name in the order the
  // names first occur, as wasm-ld places them.
  void place_unnamed_sections() override;
  // Initialised data: ".rodata", ".data", the named sections and
  // "zek.resources"; zeroed data: ".bss", ".tbss" and "zek.reshandles".
  int64_t initialised_data_bytes_total(TExeOutput* output) override;
  int64_t zeroed_data_bytes_total(TExeOutput* output) override;
};

// Registers the internal and the external linker of the WASI targets.
void register_wasi_linkers();

// The parameters of a wasm-ld command line: the template's parameters
// with the output and map names, the object files (each quoted for the
// shell), and the options the target and the settings ask for.  With
// initial_memory_left_to_linker the initial memory the settings ask for is
// left out, and wasm-ld takes what the program needs.
std::string wasm_ld_parameters(const std::string& parameters_template,
                               const std::string& output_name, const TCmdStrList& object_files,
                               bool is_library, bool embedded, bool has_exports,
                               const std::string& extra_options,
                               bool initial_memory_left_to_linker = false);

// Reads each object file that wasm-ld is to link as the internal linker
// reads it, with its checks of structure, symbols, relocations and function
// bodies: wasm-ld copies function bodies as they stand, so a damaged object
// would become a module that no engine accepts.  Each fault is reported as
// the internal linker reports it, naming the file (error 8038 for a
// function body); false when one was found.  Nothing is checked while the
// link is only written into the assemble-and-link script.
bool check_objects_for_wasm_ld(const TCmdStrList& object_files);

// The import library of these targets: imports are resolved by the
// WebAssembly module's import section, so there is nothing to write.
class timportlibwasi : public timportlib {
public:
  using timportlib::timportlib;
  void produce_import_library() override;
};

// The export library of these targets: an exported routine becomes an
// export-name item of the module's exports list (al_exports), from which the
// object writer makes the module's exports; a routine exported as promising
// is marked for its generated wrapper instead (set_wasm_promising_export).
// Exported variables and bare names give nothing.  A name exported twice in
// one module is error 3008.  The export items of a library compiled in the
// branchful exception mode are noted for their guards (guarded_exports).
class texportlibwasi : public texportlib {
public:
  using texportlib::texportlib;
  void add_exported_routine(std::unique_ptr<texported_item> item) override;
  void add_exported_variable(std::unique_ptr<texported_item> item) override;
  // Starts a module: no name is exported yet.
  void prepare_exports(const std::string& module_name) override;
  void finish_exports() override;

  // The names exported by the module so far.
  std::unordered_set<std::string> exported_names;
};

// Registers timportlibwasi and texportlibwasi for the system id.
void register_wasi_export_import_libraries(tsystem system);

#endif
