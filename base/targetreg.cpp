/*
 * Keeps descriptions of systems, assemblers, archivers, resource tools and debug formats in one
 * slot per id, and makes one system the current target. Selecting a target copies its record into
 * target_info, then uses the ids in that record to pick the matching tools, and derives the
 * processor, system and full names. The build macros read those names through target_names_query,
 * which selection installs and shutdown puts back. A description must be registered before the
 * selection that needs it.
 */
#include "base/targetreg.h"

#include <cstddef>
#include <cstdio>

#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"

// ---------------------------------------------------------------------------
// Globals

std::array<std::unique_ptr<tsysteminfo>, system_count> registered_targets;
// The index of a slot is the id of its description; a null slot means that id has no description,
// so test it before use.
std::array<std::unique_ptr<tasminfo>, as_count> registered_assemblers;
std::array<std::unique_ptr<tarinfo>, ar_count> registered_archivers;
std::array<std::unique_ptr<tresinfo>, res_count> registered_resources;
std::array<std::unique_ptr<tdbginfo>, dbg_count> registered_debug_formats;

tasminfo target_asm;
tarinfo target_ar;
tresinfo target_res;
tdbginfo target_dbg;
tsystemcpu target_cpu = tsystemcpu::cpu_no;
std::string target_cpu_name;
std::string target_os_name;
std::string target_full_name;
std::string subtarget_name;

// Indexed by the ordinal of tsystemcpu, so the order must follow that enumeration: cpu_wasm32 is
// 17 and entry 17 is "wasm32".
const char* const system_cpu_names[system_cpu_count] = {
    "",        "i386",  "m68k",    "alpha",   "powerpc", "sparc",     "vm",
    "ia64",    "x86_64", "mips",   "arm",     "powerpc64", "avr",     "mipsel",
    "jvm",     "i8086", "aarch64", "wasm32",  "sparc64", "riscv32",   "riscv64",
    "xtensa",  "z80",   "mips64",  "mips64el", "loongarch64",
};

namespace {

// Whether set_source_info has registered a host.
bool host_registered = false;

void cut_to(std::string& text, std::size_t length) {
  if (text.size() > length) text.resize(length);
}

// Holds every text of a description to the length of its field.
void cut_fields(tsysteminfo& info) {
  cut_to(info.name, 88);
  cut_to(info.short_name, 14);
  cut_to(info.unit_env, 16);
  cut_to(info.extra_defines, 40);
  for (std::string* ext : {&info.exe_ext, &info.def_ext, &info.script_ext, &info.smart_ext,
                           &info.unit_ext, &info.unit_lib_ext, &info.asm_ext})
    cut_to(*ext, 5);
  cut_to(info.obj_ext, 6);
  cut_to(info.res_ext, 4);
  cut_to(info.res_obj_ext, 7);
  cut_to(info.shared_lib_ext, 10);
  cut_to(info.static_lib_ext, 6);
  cut_to(info.static_lib_prefix, 6);
  cut_to(info.shared_lib_prefix, 4);
  cut_to(info.shared_c_lib_ext, 10);
  cut_to(info.static_c_lib_ext, 6);
  cut_to(info.static_c_lib_prefix, 6);
  cut_to(info.shared_c_lib_prefix, 4);
  cut_to(info.import_lib_prefix, 10);
  cut_to(info.import_lib_ext, 6);
  cut_to(info.c_prefix, 2);
  cut_to(info.newline, 2);
}

void print_warning_line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

// The names of the selected target for the build macros.
void registry_target_names(ttargetnames& names) {
  names.cpu_name = target_cpu_name;
  names.os_name = target_os_name;
  names.full_name = target_full_name;
  names.subtarget_name = subtarget_name;
  names.abi_name = abi_info_table[target_info.abi].name;
  names.use_8_3 = source_info.flags.contains(tf_use_8_3) || target_info.flags.contains(tf_use_8_3);
}

const TClassOf<TAbstractResourceFile, TAbstractResourceFileClass> abstract_resource_file_class_object;

}  // namespace

TAbstractResourceFile::TAbstractResourceFile(ctor_resource_file_create, const std::string&) {
  abstract_method_error("TAbstractResourceFile.create");
}

const TAbstractResourceFileClass& abstract_resource_file_class = abstract_resource_file_class_object;

// ---------------------------------------------------------------------------
// Registration

void add_target_description(const tsysteminfo& info) {
  std::unique_ptr<tsysteminfo>& slot = registered_targets[info.system];
  // A repeated registration warns but still wins. It overwrites the record in place, so pointers
  // to the record stay valid.
  if (slot) {
    print_warning_line("Warning: Target is already registered!");
    *slot = info;
  } else {
    slot = std::make_unique<tsysteminfo>(info);
  }
  cut_fields(*slot);
}

void add_archiver_description(const tarinfo& info) {
  std::unique_ptr<tarinfo>& slot = registered_archivers[info.id];
  if (slot) {
    print_warning_line("Warning: ar is already registered!");
    *slot = info;
  } else {
    slot = std::make_unique<tarinfo>(info);
  }
  cut_to(slot->add_file_prefix, 10);
  cut_to(slot->create_command, 60);
  cut_to(slot->archive_command, 60);
  cut_to(slot->finish_command, 11);
}

void add_resource_description(const tresinfo& info,
                              const TAbstractResourceFileClass* resource_class) {
  std::unique_ptr<tresinfo>& slot = registered_resources[info.id];
  if (slot)
    *slot = info;
  else
    slot = std::make_unique<tresinfo>(info);
  // Only the pointer is kept, so the class object must live as long as the registry and the copy
  // in target_res.
  slot->resource_file_class = resource_class;
  cut_to(slot->compiler_program, 10);
  cut_to(slot->compiler_command, 50);
  cut_to(slot->rc_program, 10);
  cut_to(slot->rc_command, 50);
}

void set_source_info(const tsysteminfo& info) {
  // The flag, not the name in source_info, decides: after default_target has filled source_info
  // from the target, a first host registration replaces it without a warning.
  if (host_registered) print_warning_line("Warning: Source OS Redefined!");
  source_info = info;
  cut_fields(source_info);
  host_registered = true;
}

// ---------------------------------------------------------------------------
// Selection

bool set_target(tsystem system) {
  // A tsystem is a byte and can hold values past the table, so the range is tested first. On
  // failure the previous target stays in force.
  if (static_cast<std::size_t>(system) >= registered_targets.size() || !registered_targets[system])
    return false;
  target_info = *registered_targets[system];
  // target_info must be set before this call, which checks the assembler's supported targets
  // against target_info.system. The setters' results are ignored, so a missing tool does not make
  // the selection fail.
  set_target_asm(target_info.assem);
  // A target whose archiver has no description gets an empty one, not the
  // archiver of the target selected before.
  target_ar = tarinfo{};
  set_target_ar(target_info.ar);
  set_target_res(target_info.res);
  set_target_dbg(target_info.dbg);
  target_cpu = target_info.cpu;
  target_os_name = lower_string(target_info.short_name);
  cut_to(target_os_name, 14);
  target_cpu_name = system_cpu_names[static_cast<std::size_t>(target_cpu)];
  target_full_name = target_cpu_name + "-" + target_os_name;
  // With the processor names above this cut removes nothing: the longest, "loongarch64", gives at
  // most 11 + 1 + 14 = 26 characters.
  cut_to(target_full_name, 28);
  target_names_query = registry_target_names;
  return true;
}

bool set_target_asm(tasm id) {
  if (static_cast<std::size_t>(id) >= registered_assemblers.size()) return false;
  const tasminfo* info = registered_assemblers[id].get();
  if (!info) return false;
  // system_none in the set stands for every target, so such an assembler is accepted whatever is
  // selected. A refusal leaves target_asm unchanged.
  if (!info->supported_targets.contains(system_none) &&
      !info->supported_targets.contains(target_info.system))
    return false;
  target_asm = *info;
  return true;
}

bool set_target_ar(tar id) {
  if (static_cast<std::size_t>(id) >= registered_archivers.size() || !registered_archivers[id])
    return false;
  target_ar = *registered_archivers[id];
  return true;
}

bool set_target_res(tres id) {
  if (static_cast<std::size_t>(id) >= registered_resources.size() || !registered_resources[id]) {
    // Clears the earlier choice, so a target without a resource description does not inherit one;
    // the other setters leave their global alone on failure.
    target_res = tresinfo{};
    return false;
  }
  target_res = *registered_resources[id];
  return true;
}

bool set_target_dbg(tdbg id) {
  if (static_cast<std::size_t>(id) >= registered_debug_formats.size() ||
      !registered_debug_formats[id])
    return false;
  target_dbg = *registered_debug_formats[id];
  return true;
}

bool default_target(tsystem system) {
  const bool selected = set_target(system);
  // With no host description the target stands in for it. This also runs after a failed selection
  // and then copies whatever target_info holds.
  if (source_info.name.empty()) source_info = target_info;
  return selected;
}

// ---------------------------------------------------------------------------
// Lookup

tsystem find_system_by_string(const std::string& text) {
  // Both sides are raised to upper case, so "WASIP1" and "wasip1" find the same target. Among
  // equal short names the lowest ordinal wins.
  const std::string key = upper_string(text);
  for (const auto& info : registered_targets)
    if (info && upper_string(info->short_name) == key) return info->system;
  return system_none;
}

tasm find_asm_by_string(const std::string& text) {
  // Here only the searched text is raised, so id_text must be registered in upper case to be
  // found.
  const std::string key = upper_string(text);
  for (const auto& info : registered_assemblers)
    if (info && info->id_text == key) return info->id;
  return as_none;
}

tdbg find_dbg_by_string(const std::string& text) {
  const std::string key = upper_string(text);
  for (const auto& info : registered_debug_formats)
    if (info && info->id_text == key) return info->id;
  return dbg_none;
}

// ---------------------------------------------------------------------------
// Start and end

void init_systems() {
  // Empties only the descriptions in force; records already in the registry stay and can still be
  // selected.
  target_info = tsysteminfo{};
  source_info = tsysteminfo{};
  host_registered = false;
}

void done_systems() {
  for (auto& slot : registered_targets) slot.reset();
  for (auto& slot : registered_assemblers) slot.reset();
  for (auto& slot : registered_archivers) slot.reset();
  for (auto& slot : registered_resources) slot.reset();
  for (auto& slot : registered_debug_formats) slot.reset();
  target_info = tsysteminfo{};
  target_asm = tasminfo{};
  target_ar = tarinfo{};
  target_res = tresinfo{};
  target_dbg = tdbginfo{};
  target_cpu = tsystemcpu::cpu_no;
  target_cpu_name.clear();
  target_os_name.clear();
  target_full_name.clear();
  source_info = tsysteminfo{};
  host_registered = false;
  // Without this the macros would go on asking the registry and get the names just cleared; the
  // default query answers for the default target again.
  target_names_query = default_target_names;
}

// ---------------------------------------------------------------------------
// Target triple

std::string target_triple_cpu_part() { return "wasm32"; }

// Depends on the current target_info: the embedded target gives "wasm32-none-elf", while wasip1,
// and also the empty description before a selection, gives "wasm32-unknown".
std::string make_target_triple() {
  // A bare-metal target has no operating system and links ELF-style
  // objects; the others have no operating-system part of their own.
  if (target_info.system == system_wasm32_embedded)
    return target_triple_cpu_part() + "-none-elf";
  return target_triple_cpu_part() + "-unknown";
}
