// Writes the seeds of the unit-file fuzz target with the compiler's own
// unit writer: units with empty and with filled interfaces, with a used
// unit, and with an inline routine whose stored body is an assembler block
// holding items of every kind a unit file carries (the compiler itself
// never keeps such a body for inlining, so only a seed puts one there).
// The first argument is the folder the seeds go to.  With a second, the
// seeds of the package target go there: package description files written
// by the package writer, holding such units.  Every seed is loaded back
// once it is written: one that does not load cleanly fails the writer.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "base/constexp.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/fpackage_pcp.h"
#include "modules/fppu.h"
#include "nodes/nbas.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/unit_file_common.h"
#include "wasm/cpubase.h"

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

// The items of an assembler block: a section with its alignment, data of
// each constant kind, a label, texts, markers and allocation notes, and
// instructions with register, reference, constant and local operands.
TAsmList* assembler_items(TAsmData& data, tabstractnormalvarsym* local) {
  auto* list = new TAsmList();
  TAsmLabel* label = nullptr;
  data.new_jump_label(label);
  begin_section(*list, sec_code, "code", 4);
  list->append_item(tai_const::create_int32(7));
  list->append_item(tai_const::create_symbol_address_plus(label, 4));
  list->append_item(tai_realconst::create_single(1.5f));
  list->append_item(tai_realconst::create_double(-0.25));
  list->append_item(tai_realconst::create_comp(-9));
  list->append_item(new tai_label(label));
  list->append_item(new tai_comment("a comment"));
  list->append_item(tai_string::create_from_text(std::string("ab\0c", 4)));
  list->append_item(new tai_directive(asd_extern, "name"));
  list->append_item(new tai_symbolpair(spk_set_global, "alias", "target"));
  list->append_item(new tai_marker(mark_AsmBlockEnd));
  list->append_item(tai_tempalloc::create_release_note(-16, 8));
  list->append_item(tai_regalloc::create_usage_mark(make_register(R_INTREGISTER, R_SUBD, 9)));
  list->append_item(tai_seh_directive::create_with_register_offset(
      ash_savereg, make_register(R_INTREGISTER, R_SUBD, 3), 40));

  auto* load = static_cast<tai_cpu_abstract*>(
      instruction_item_class->create(ctor_cpu_create{}, a_i32_load));
  treference reference;
  reference.displacement = -12;
  reference.scale = 4;
  reference.addressing = addr_full;
  reference.base_register = make_register(R_INTREGISTER, R_SUBD, 2);
  load->set_reference_operand(0, reference);
  load->set_register_operand(1, make_register(R_INTREGISTER, R_SUBD, 1));
  load->operand_count = 2;
  list->append_item(load);
  auto* constant = instruction_item_class->create(ctor_cpu_create{}, a_i32_const);
  constant->set_const_operand(0, -2);
  constant->operand_count = 1;
  list->append_item(constant);
  auto* local_get = instruction_item_class->create(ctor_cpu_create{}, a_local_get);
  local_get->set_local_operand(0, local, 4, NR_NO, 1, false, false);
  local_get->operand_count = 1;
  list->append_item(local_get);
  return list;
}

// An inline routine "<name>Asm" with a parameter and a local variable,
// whose stored body is a block holding an assembler block.
void add_routine_with_assembler_block(TSymtable* table, const std::string& name,
                                      TAsmData& data, tdef* local_type) {
  tprocsym* sym = cprocsym->create(ctor_sym_create{}, name + "Asm");
  tprocdef* def = cprocdef->create(ctor_def_create{}, 2, false);
  table->add_def(def);
  table->add_symbol(sym, false);
  def->proc_sym = sym;
  sym->overloads.append(def);
  // The base types are not made here: the unit holds its own void type, as
  // every stored routine has a result type.
  torddef* result = corddef->create(ctor_def_create{}, uvoid, constexpr_from_int64(0),
                                    constexpr_from_int64(0), false);
  table->add_def(result);
  def->return_def = result;
  def->proc_options.include(po_inline);
  def->impl_data->is_forward = false;
  // Numbered as the parser numbers a written parameter.
  def->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "a", 10, vs_value, local_type, tvaroptions{}), false);
  def->rebuild_param_list();
  auto* local = new tlocalvarsym(ctor_sym_create{}, "x", vs_value, local_type, tvaroptions{});
  def->local_symtable->add_symbol(local, false);
  tnode* block = tasmnode_impl->create(ctor_node_create{}, assembler_items(data, local));
  def->inline_info = std::make_unique<tinlininginfo>();
  def->inline_info->code = tblocknode_impl->create(
      ctor_node_create{}, tstatementnode_impl->create(ctor_node_create{}, block, nullptr));
  def->set_has_inline_tree(true);
}

// Compiles nothing: fills the unit's interface by hand and writes its file
// as the module parser does; answers the file's name.
std::string write_seed(const std::string& name, int32_t types, bool uses_other,
                       bool with_class = false, uint32_t header_flags = 0,
                       bool with_assembler = false) {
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
  TAsmData data(ctor_asmdata_create{}, name);
  if (with_assembler) {
    TSymtable* table = unit->global_symtable;
    add_ordinal_type(table, name + "Local", 100);
    tdef* local_type = table->def_list->item_at(table->def_list->count() - 1);
    add_routine_with_assembler_block(table, name, data, local_type);
  }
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

// Loads the seed as the unit-file target loads its input: no message of
// error level may come of it.
bool seed_loads(const std::string& file) {
  const std::string input = fuzz_folder() + "/fuzzunit.zaz";
  std::filesystem::copy_file(file, input, std::filesystem::copy_options::overwrite_existing);
  tppumodule* program = fuzz_fresh_program();
  bool is_new = false;
  tppumodule* unit = find_or_add_unit_module(program, "FuzzUnit", "", is_new);
  program->append_used_unit(unit, true, nullptr);
  bool loaded = true;
  try {
    unit->begin_load(program);
  } catch (const ECompilerAbort&) {
    loaded = false;
  } catch (const ECompilerAbortSilent&) {
    loaded = false;
  }
  make_module_current(nullptr);
  return loaded && compile_status.error_total == 0;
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
    bool with_assembler;
  } seeds[] = {{"Empty", 0, false, false, false},
               {"Types", 4, false, false, false},
               {"User", 2, true, false, false},
               {"Classes", 1, false, true, false},
               {"Assembler", 1, false, false, true}};
  for (const auto& seed : seeds) {
    try {
      const std::string file = write_seed(seed.name, seed.types, seed.uses_other,
                                          seed.with_class, 0, seed.with_assembler);
      std::filesystem::copy_file(file, target / (lower_string(seed.name) + ".zaz"),
                                 std::filesystem::copy_options::overwrite_existing);
      if (!seed_loads(file)) {
        std::fprintf(stderr, "seed %s: the written unit does not load\n", seed.name);
        return 1;
      }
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
