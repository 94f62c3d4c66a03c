// The files of a compile: what it reads and what it writes, so that no
// output replaces an input.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
  std::string normal;  // the path normalised when the file was noted
  uint16_t owner = 0;  // unit_index of the module, 0 for none
  tcompilefilerole role = cf_read;
  bool claimed = false;  // an output, noted by claim_module_outputs
  bool exists = false;
  bool forgotten = false;  // an output its module named anew
  dev_t device = 0;
  ino_t inode = 0;
};

struct tfileidentity {
  dev_t device;
  ino_t inode;
  bool operator==(const tfileidentity&) const = default;
};

struct tfileidentityhash {
  size_t operator()(const tfileidentity& id) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(id.device) * 0x9e3779b97f4a7c15ull ^
                                 static_cast<uint64_t>(id.inode));
  }
};

// The noted files in the order they were noted, and indexes into it: by
// normalised path, by identity (of those known to exist), the claimed
// outputs of each module, and what makes a note a repeat.  A compile
// notes a few files per module, so each new file is compared only with
// the noted files that can be the same file, not with all of them.
std::vector<tcompilefile> compile_files;
std::unordered_map<std::string, std::vector<size_t>> files_by_path;
std::unordered_map<tfileidentity, std::vector<size_t>, tfileidentityhash> files_by_identity;
std::unordered_map<uint16_t, std::vector<size_t>> claimed_by_owner;
std::unordered_set<std::string> noted_keys;

std::string note_key(const std::string& name, uint16_t owner, tcompilefilerole role,
                     bool claimed) {
  std::string key = name;
  key += '\0';
  key += std::to_string(owner);
  key += static_cast<char>('0' + role);
  key += claimed ? 'c' : 'r';
  return key;
}

void take_identity(tcompilefile& file, size_t index) {
  struct stat status;
  file.exists = ::stat(file.path.c_str(), &status) == 0;
  if (!file.exists) return;
  file.device = status.st_dev;
  file.inode = status.st_ino;
  files_by_identity[tfileidentity{file.device, file.inode}].push_back(index);
}

std::string normalised_path(const std::string& name) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(name, error);
  if (error) return std::filesystem::path(name).lexically_normal().string();
  return path.string();
}

// Whether both name the same file: the same device and inode where both
// exist, the same normalised path where neither does.
bool same_compile_file(size_t a_index, size_t b_index) {
  tcompilefile& a = compile_files[a_index];
  if (!a.exists) take_identity(a, a_index);
  tcompilefile& b = compile_files[b_index];
  if (!b.exists) take_identity(b, b_index);
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  if (a.exists != b.exists) return false;
  return a.normal == b.normal;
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

// Refuses the newest file when it and a noted one are the same file and
// one would be written over what the compile reads.  The noted files that
// can be the same are those of the same normalised path and those of the
// same identity; they are compared in the order they were noted.
void check_against_noted(size_t index) {
  std::vector<size_t> candidates;
  {
    const tcompilefile& file = compile_files[index];
    if (auto found = files_by_path.find(file.normal); found != files_by_path.end())
      candidates = found->second;
    if (file.exists) {
      auto found = files_by_identity.find(tfileidentity{file.device, file.inode});
      if (found != files_by_identity.end())
        candidates.insert(candidates.end(), found->second.begin(), found->second.end());
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const size_t other_index : candidates) {
    if (other_index == index) continue;
    const tcompilefile& other = compile_files[other_index];
    const tcompilefile& file = compile_files[index];
    if (other.forgotten) continue;
    const bool file_overwrites = overwrites(file, other);
    const bool other_overwrites = overwrites(other, file);
    if (!file_overwrites && !other_overwrites) continue;
    if (!same_compile_file(index, other_index)) continue;
    const tcompilefile& output = file_overwrites ? compile_files[index] : other;
    const tcompilefile& input = file_overwrites ? other : compile_files[index];
    emit_message_2args(msg_option_output_file_is_an_input, output.name, input.name);
  }
}

void note_file(const std::string& name, uint16_t owner, tcompilefilerole role, bool claimed) {
  if (name.empty()) return;
  std::string key = note_key(name, owner, role, claimed);
  if (noted_keys.contains(key)) return;
  const size_t index = compile_files.size();
  std::string path = starts_at_root(name) ? name : cached_current_dir() + name;
  std::string normal = normalised_path(path);
  compile_files.push_back(
      tcompilefile{name, std::move(path), std::move(normal), owner, role, claimed});
  noted_keys.insert(std::move(key));
  files_by_path[compile_files[index].normal].push_back(index);
  if (claimed) claimed_by_owner[owner].push_back(index);
  take_identity(compile_files[index], index);
  check_against_noted(index);
}

}  // namespace

void note_compile_input(const std::string& name, const tmodulebase* owner, tcompilefilerole role) {
  note_file(name, owner != nullptr ? owner->unit_index : 0, role, false);
}

void claim_module_outputs(const tmodulebase& module) {
  const uint16_t owner = module.unit_index;
  if (auto claimed = claimed_by_owner.find(owner); claimed != claimed_by_owner.end()) {
    for (const size_t index : claimed->second) {
      tcompilefile& file = compile_files[index];
      file.forgotten = true;
      noted_keys.erase(note_key(file.name, file.owner, file.role, file.claimed));
    }
    claimed->second.clear();
  }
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
  files_by_path.clear();
  files_by_identity.clear();
  claimed_by_owner.clear();
  noted_keys.clear();
}
