// The files of a compile: what it reads and what it writes, so that no
// output replaces an input.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/cfileutl.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "base/targetreg.h"
#include "modules/fmodule.h"
#include "msgidx.h"

namespace {

// A noted file, with what it was when noted: a file that existed keeps
// its device and inode (its identity does not change while the compile
// writes it, as files are rewritten in place); one that did not is
// looked at again when compared.
struct tcompilefile {
  std::string name;  // as given, for the message
  std::string path;  // from the root
  uint16_t owner = 0;  // unit_index of the module, 0 for none
  tcompilefilerole role = cf_read;
  bool claimed = false;  // an output, noted by claim_module_outputs
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<tcompilefile> compile_files;

void take_identity(tcompilefile& file) {
  struct stat status;
  file.exists = ::stat(file.path.c_str(), &status) == 0;
  if (!file.exists) return;
  file.device = status.st_dev;
  file.inode = status.st_ino;
}

std::filesystem::path normalised_path(const std::string& name) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(name, error);
  if (error) return std::filesystem::path(name).lexically_normal();
  return path;
}

// Whether both name the same file: the same device and inode where both
// exist, the same normalised path where neither does.
bool same_compile_file(tcompilefile& a, tcompilefile& b) {
  if (!a.exists) take_identity(a);
  if (!b.exists) take_identity(b);
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  if (a.exists != b.exists) return false;
  return normalised_path(a.path) == normalised_path(b.path);
}

// Whether writing output would change what the compile reads as other.
bool overwrites(const tcompilefile& output, const tcompilefile& other) {
  if (!output.claimed) return false;
  switch (other.role) {
    case cf_read:
      return true;
    case cf_rebuilt:
      return output.owner != other.owner || output.role == cf_linked;
    case cf_linked:
      return false;
  }
  return false;
}

// Refuses the new file when it and a noted one are the same file and one
// would be written over what the compile reads.
void check_against_noted(tcompilefile& file) {
  for (tcompilefile& other : compile_files) {
    const bool file_overwrites = overwrites(file, other);
    const bool other_overwrites = overwrites(other, file);
    if (!file_overwrites && !other_overwrites) continue;
    if (!same_compile_file(file, other)) continue;
    const tcompilefile& output = file_overwrites ? file : other;
    const tcompilefile& input = file_overwrites ? other : file;
    emit_message_2args(msg_option_output_file_is_an_input, output.name, input.name);
  }
}

void note_file(const std::string& name, uint16_t owner, tcompilefilerole role, bool claimed) {
  if (name.empty()) return;
  for (const tcompilefile& noted : compile_files)
    if (noted.owner == owner && noted.role == role && noted.claimed == claimed &&
        noted.name == name)
      return;
  tcompilefile file{name, starts_at_root(name) ? name : cached_current_dir() + name, owner, role,
                    claimed};
  take_identity(file);
  check_against_noted(file);
  compile_files.push_back(std::move(file));
}

}  // namespace

void note_compile_input(const std::string& name, const tmodulebase* owner, tcompilefilerole role) {
  note_file(name, owner != nullptr ? owner->unit_index : 0, role, false);
}

void claim_module_outputs(const tmodulebase& module) {
  const uint16_t owner = module.unit_index;
  std::erase_if(compile_files, [owner](const tcompilefile& file) {
    return file.claimed && file.owner == owner;
  });
  note_file(module.object_file_name, owner, cf_rebuilt, true);
  note_file(module.unit_file_name, owner, cf_rebuilt, true);
  if (!target_asm.flags.contains(af_outputbinary))
    note_file(module.assembler_file_name, owner, cf_rebuilt, true);
  if (!module.is_main_module) return;
  // Whether the module is a program or a library is known only once its
  // header has been read: both names are kept from the start.
  note_file(module.executable_name, owner, cf_linked, true);
  note_file(module.linked_library_name(), owner, cf_linked, true);
  const tglobalswitches& switches = active_settings.global_switch_set;
  if (switches.contains(cs_link_map)) note_file(module.map_file_name, owner, cf_linked, true);
  if (switches.contains(cs_link_separate_dbg_file)) {
    note_file(with_extension(module.executable_name, ".dbg"), owner, cf_linked, true);
    note_file(with_extension(module.linked_library_name(), ".dbg"), owner, cf_linked, true);
    if (!output_exe_special_path.empty()) note_file(module.debug_file_name, owner, cf_linked, true);
  }
}

void claim_compile_output(const std::string& name) { note_file(name, 0, cf_linked, true); }

void forget_compile_files() {
  compile_files.clear();
  compile_files.shrink_to_fit();
}
