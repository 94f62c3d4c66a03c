// Writes the seeds of the unit-file fuzz target with the compiler's own
// unit writer: units with empty and with filled interfaces, and with a
// used unit.  The first argument is the folder the seeds go to.  With a
// second, the seeds of the package target go there: package description
// files written by the package writer, holding such units.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "modules/fmodule.h"
#include "modules/fpackage_pcp.h"
#include "modules/fppu.h"
#include "base/constexp.h"
#include "base/cutils.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/unit_file_common.h"

namespace {

void add_ordinal_type(TSymtable* table, const std::string& name, int64_t high) {
  torddef* def = corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(0),
                                 constexpr_from_int64(high), false);
  table->add_def(def);
  table->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
}

// A class with class-table entries; its abstract-method count, written just
// before the entry count, marks the place of that count in the file.
void add_class_type(TSymtable* table, const std::string& name) {
  tobjectdef* def = cobjectdef->create(ctor_def_create{}, odt_class, name, nullptr, false);
  table->add_def(def);
  def->abstract_method_count = 0x5A5A5A5A;
  def->vmt_entries.resize(3);
  table->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
}

// Compiles nothing: fills the unit's interface by hand and writes its file
// as the module parser does; answers the file's name.
std::string write_seed(const std::string& name, int32_t types, bool uses_other,
                       bool with_class = false, uint32_t header_flags = 0) {
  tppumodule* program = fuzz_fresh_program();
  init_symdef_ord();
  init_symsym();
  init_symvar();
  std::string other_file;
  tppumodule* other = nullptr;
  if (uses_other) {
    other_file = write_seed(name + "Used", 1, false);
    program = fuzz_fresh_program();
  }
  bool is_new = false;
  tppumodule* unit = find_or_add_unit_module(program, name, "", is_new);
  if (uses_other) {
    other = find_or_add_unit_module(program, name + "Used", "", is_new);
    other->begin_load(program);
  }
  unit->state = ms_compiling_waitintf;
  unit->unit_header_flags = header_flags;
  unit->derive_file_names(fuzz_folder() + "/" + lower_string(name) + ".pas", false);
  unit->global_symtable = new tglobalsymtable(unit->real_module_name, unit->unit_index);
  unit->grow_unit_maps();
  make_module_current(unit);
  if (other != nullptr) unit->append_used_unit(other, true, nullptr);
  for (int32_t i = 0; i < types; ++i)
    add_ordinal_type(unit->global_symtable, name + "T" + std::to_string(i), 9 + i);
  if (with_class) add_class_type(unit->global_symtable, name + "Class");
  static_cast<tstoredsymtable*>(unit->global_symtable)->register_contents();
  unit->compute_crcs_only();
  unit->in_interface = false;
  unit->interface_compiled = true;
  write_unit_file(unit);
  const std::string file = unit->unit_file_name;
  make_module_current(nullptr);
  return file;
}

// A package named "fuzzpack", as the package target reads it, holding
// statically linked units; answers the file's name.
std::string write_package_seed(const std::vector<std::string>& unit_names) {
  std::vector<std::unique_ptr<tppumodule>> units;
  for (const std::string& name : unit_names) {
    const std::string file = write_seed(name, 2, false, false, unit_flag_static_linked);
    units.push_back(std::make_unique<tppumodule>(nullptr, name, "", true));
    units.back()->unit_file_name = file;
  }
  fuzz_fresh_program();
  tpcppackage package("fuzzpack");
  package.set_pcp_file_name(fuzz_folder() + "/fuzzpack.ppk", false);
  package.ppl_file_name = "libfuzzpack.wasm";
  tpackage required("Base");
  package.add_required_package(&required);
  for (const auto& unit : units) package.add_contained_module(unit.get());
  package.write_pcp_file();
  return package.pcp_file_name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <seed folder> [<package seed folder>]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path target = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(target);
  const struct {
    const char* name;
    int32_t types;
    bool uses_other;
    bool with_class;
  } seeds[] = {{"Empty", 0, false, false},
               {"Types", 4, false, false},
               {"User", 2, true, false},
               {"Classes", 1, false, true}};
  for (const auto& seed : seeds) {
    try {
      const std::string file = write_seed(seed.name, seed.types, seed.uses_other, seed.with_class);
      std::filesystem::copy_file(file, target / (lower_string(seed.name) + ".zaz"),
                                 std::filesystem::copy_options::overwrite_existing);
    } catch (const ECompilerAbort&) {
      std::fprintf(stderr, "seed %s: the writer ended with a fatal message\n", seed.name);
      return 1;
    }
  }
  if (argc == 3) {
    const std::filesystem::path packages = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(packages);
    const struct {
      const char* name;
      std::vector<std::string> units;
    } package_seeds[] = {{"one", {"PackedTypes"}}, {"two", {"PackedA", "PackedB"}}};
    for (const auto& seed : package_seeds) {
      try {
        const std::string file = write_package_seed(seed.units);
        std::filesystem::copy_file(file, packages / (std::string(seed.name) + ".pcp"),
                                   std::filesystem::copy_options::overwrite_existing);
      } catch (const ECompilerAbort&) {
        std::fprintf(stderr, "package seed %s: the writer ended with a fatal message\n", seed.name);
        return 1;
      }
    }
  }
  return 0;
}
