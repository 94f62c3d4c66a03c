// The files of a run: what it reads and what it writes, so that no output
// replaces or extends an input.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/cfileutl.h"
#include "base/verbose.h"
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
  bool claimed = false;  // an output
  bool of_options = false;  // noted by the option reader: kept for the run
  tmessagefilekind message_file = mfk_none;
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

std::string note_key(const tcompilefile& file) {
  std::string key = file.name;
  key += '\0';
  key += std::to_string(file.owner);
  key += static_cast<char>('0' + file.role);
  key += file.claimed ? 'c' : 'r';
  key += file.of_options ? 'o' : 'm';
  key += static_cast<char>('0' + file.message_file);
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

tcompilefile describe_file(const std::string& name, uint16_t owner, tcompilefilerole role,
                           bool claimed) {
  tcompilefile file;
  file.name = name;
  file.path = starts_at_root(name) ? name : cached_current_dir() + name;
  file.normal = normalised_path(file.path);
  file.owner = owner;
  file.role = role;
  file.claimed = claimed;
  return file;
}

// Whether the file, noted at index or not noted (npos), exists now; its
// identity is taken when it did not exist before.
bool exists_now(tcompilefile& file, size_t index) {
  if (file.exists) return true;
  if (index != std::string::npos) {
    take_identity(file, index);
    return file.exists;
  }
  struct stat status;
  file.exists = ::stat(file.path.c_str(), &status) == 0;
  if (file.exists) {
    file.device = status.st_dev;
    file.inode = status.st_ino;
  }
  return file.exists;
}

// Whether both name the same file: the same device and inode where both
// exist, the same normalised path where neither does.
bool same_compile_file(tcompilefile& a, size_t a_index, tcompilefile& b, size_t b_index) {
  const bool a_exists = exists_now(a, a_index);
  const bool b_exists = exists_now(b, b_index);
  if (a_exists && b_exists) return a.device == b.device && a.inode == b.inode;
  if (a_exists != b_exists) return false;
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

// The noted files that can be the same file as this one: those of the
// same normalised path and those of the same identity, in the order they
// were noted.
std::vector<size_t> candidates_for(const tcompilefile& file) {
  std::vector<size_t> candidates;
  if (auto found = files_by_path.find(file.normal); found != files_by_path.end())
    candidates = found->second;
  if (file.exists) {
    auto found = files_by_identity.find(tfileidentity{file.device, file.inode});
    if (found != files_by_identity.end())
      candidates.insert(candidates.end(), found->second.begin(), found->second.end());
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

// The refusal, fatal message 11069.  A message file that is refused takes
// no line of it: the messages go where they went before it was named.
[[noreturn]] void refuse(const tcompilefile& output, const tcompilefile& input) {
  const std::string output_name = output.name;
  const std::string input_name = input.name;
  if (output.message_file != mfk_none) give_up_message_file(output.message_file);
  emit_message_2args(msg_option_output_file_is_an_input, output_name, input_name);
  // A fatal message ends the compile; should the message be turned off,
  // the output is still not written.
  throw ECompilerAbort();
}

// Refuses the newest file when it and a noted one are the same file and
// one would be written over what the compile reads.
void check_against_noted(size_t index) {
  const std::vector<size_t> candidates = candidates_for(compile_files[index]);
  for (const size_t other_index : candidates) {
    if (other_index == index) continue;
    if (compile_files[other_index].forgotten) continue;
    const bool file_overwrites = overwrites(compile_files[index], compile_files[other_index]);
    const bool other_overwrites = overwrites(compile_files[other_index], compile_files[index]);
    if (!file_overwrites && !other_overwrites) continue;
    if (!same_compile_file(compile_files[index], index, compile_files[other_index], other_index))
      continue;
    if (file_overwrites)
      refuse(compile_files[index], compile_files[other_index]);
    else
      refuse(compile_files[other_index], compile_files[index]);
  }
}

void note_file(tcompilefile file) {
  if (file.name.empty()) return;
  std::string key = note_key(file);
  if (noted_keys.contains(key)) return;
  const size_t index = compile_files.size();
  compile_files.push_back(std::move(file));
  noted_keys.insert(std::move(key));
  tcompilefile& noted = compile_files[index];
  files_by_path[noted.normal].push_back(index);
  if (noted.claimed) claimed_by_owner[noted.owner].push_back(index);
  take_identity(noted, index);
  check_against_noted(index);
}

// Indexes the kept files anew.
void rebuild_indexes() {
  files_by_path.clear();
  files_by_identity.clear();
  claimed_by_owner.clear();
  noted_keys.clear();
  for (size_t index = 0; index < compile_files.size(); ++index) {
    const tcompilefile& file = compile_files[index];
    files_by_path[file.normal].push_back(index);
    if (file.exists)
      files_by_identity[tfileidentity{file.device, file.inode}].push_back(index);
    if (file.claimed) claimed_by_owner[file.owner].push_back(index);
    noted_keys.insert(note_key(file));
  }
}

}  // namespace

void note_read_file(const std::string& name, uint16_t owner, tcompilefilerole role) {
  note_file(describe_file(name, owner, role, false));
}

void claim_written_file(const std::string& name, uint16_t owner, tcompilefilerole role) {
  note_file(describe_file(name, owner, role, true));
}

void forget_claims_of(uint16_t owner) {
  auto claimed = claimed_by_owner.find(owner);
  if (claimed == claimed_by_owner.end()) return;
  for (const size_t index : claimed->second) {
    tcompilefile& file = compile_files[index];
    if (file.of_options) continue;
    file.forgotten = true;
    noted_keys.erase(note_key(file));
  }
  std::erase_if(claimed->second,
                [](size_t index) { return !compile_files[index].of_options; });
}

void claim_output_file(const std::string& name) { claim_written_file(name, 0, cf_linked); }

void note_option_input(const std::string& name) {
  tcompilefile file = describe_file(name, 0, cf_read, false);
  file.of_options = true;
  note_file(std::move(file));
}

void claim_option_output(const std::string& name, tmessagefilekind message_file) {
  tcompilefile file = describe_file(name, 0, cf_linked, true);
  file.of_options = true;
  file.message_file = message_file;
  note_file(std::move(file));
}

void release_option_output(tmessagefilekind message_file) {
  for (tcompilefile& file : compile_files) {
    if (file.message_file != message_file || file.forgotten) continue;
    file.forgotten = true;
    noted_keys.erase(note_key(file));
  }
}

void check_output_file(const std::string& name) {
  if (name.empty()) return;
  tcompilefile output = describe_file(name, 0, cf_linked, true);
  exists_now(output, std::string::npos);
  for (const size_t index : candidates_for(output)) {
    tcompilefile& input = compile_files[index];
    if (input.claimed || input.forgotten || input.role != cf_read) continue;
    if (same_compile_file(output, std::string::npos, input, index)) refuse(output, input);
  }
}

void forget_compile_files() {
  std::erase_if(compile_files, [](const tcompilefile& file) { return !file.of_options; });
  rebuild_indexes();
}

void forget_option_files() {
  compile_files.clear();
  compile_files.shrink_to_fit();
  rebuild_indexes();
}
