#include "optimize/wpodeadcode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/cfileutl.h"
#include "base/charset.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "objects/ogwasm_symtab.h"

namespace {

// Any non-nil marker: the set keeps names only.
int live_marker = 0;

twpoptimizerswitches liveness_switches() { return twpoptimizerswitches{cs_wpo_symbol_liveness}; }

// The checks that liveness can be gathered at all: the program must be
// linked, and with smart linking, or nothing is dropped.
void validate_linking_options() {
  const tglobalswitches& switches = startup_settings.global_switch_set;
  if (switches.contains(cs_link_nolink) || switches.contains(cs_link_on_target))
    emit_message_guarded(msg_wpo_cannot_extract_symbol_liveness_information_from_error_12014);
  else if (!switches.contains(cs_link_smart))
    emit_message_guarded(msg_wpo_collection_of_symbol_liveness_information_can);
}

// A temporary file of the lister's run: a new file of a unique name in the
// executable output folder, made by this process alone (never a file or
// link someone put there), closed and deleted however the gathering ends.
class ttemporaryfile {
public:
  explicit ttemporaryfile(const std::string& extension) {
    std::string folder = exe_unit_output_dir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string pattern = folder + "zekwpo-XXXXXX" + extension;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps creates the file exclusively, with mode 0600.
    fd_ = ::mkstemps(buffer.data(), static_cast<int>(extension.size()));
    if (fd_ >= 0) {
      name_ = buffer.data();
      ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    }
  }
  ~ttemporaryfile() { discard(); }
  ttemporaryfile(const ttemporaryfile&) = delete;
  ttemporaryfile& operator=(const ttemporaryfile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const std::string& name() const { return name_; }

  // Writes the bytes and closes the file, which stays until discarded;
  // false when they cannot all be written.
  bool write_and_close(const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

  // The whole file as the lister wrote it; false when it cannot be read.
  bool read_all(std::string& text) const {
    text.clear();
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got == 0) return true;
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
  }

private:
  int fd_ = -1;
  std::string name_;
};

// The listers looked for, in this order: LLVM's, which reads WebAssembly
// modules (with the suffix -XlS gives, under its plain name, then under
// the names of its versions, newest first), then the nm of the host's
// binary tools.
constexpr int32_t newest_llvm_version_searched = 30;
constexpr int32_t oldest_llvm_version_searched = 11;

std::vector<std::string> lister_names() {
  std::vector<std::string> names;
  if (!llvm_utilities_suffix.empty()) names.push_back("llvm-nm" + llvm_utilities_suffix);
  names.push_back("llvm-nm");
  for (int32_t version = newest_llvm_version_searched; version >= oldest_llvm_version_searched;
       --version)
    names.push_back("llvm-nm-" + std::to_string(version));
  names.push_back("gnm");
  names.push_back("nm");
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// The set of live names

void twpodeadcodeinfo::add_live_symbol(const std::string& name) {
  if (live_symbols_.lookup(name) == nullptr) live_symbols_.append(name, &live_marker);
}

void twpodeadcodeinfo::read_feedback_section(twposectionreaderintf& reader) {
  std::string line;
  while (reader.next_section_line(line)) add_live_symbol(line);
}

void twpodeadcodeinfo::write_feedback_section(twposectionwriterintf& writer) {
  writer.start_section(twpodeadcodeinfofromexternallinker_class.feedback_section_name());
  writer.write_section_line("# section format:");
  writer.write_section_line("# symbol1_that_is_live");
  writer.write_section_line("# symbol2_that_is_live");
  writer.write_section_line("# ...");
  writer.write_section_line("#");
  for (int32_t i = 0; i < live_symbols_.count(); ++i)
    writer.write_section_line(live_symbols_.name_of(static_cast<uint64_t>(i)));
}

bool twpodeadcodeinfo::is_symbol_live(const std::string& name) const {
  if (live_symbols_.lookup(name) != nullptr) return true;
  // A module holds a name as well-formed UTF-8 of at most 255 bytes, so
  // that the listing of a module may show a longer name cut.
  if (name.size() <= 255 && is_well_formed_utf8(name)) return false;
  return live_symbols_.lookup(well_formed_utf8(name, 255)) != nullptr;
}

// ---------------------------------------------------------------------------
// Gathering from the linked program

bool twpodeadcodeinfofromexternallinker::find_tool(const std::string& tool_name,
                                                   std::string& searched_name,
                                                   std::string& found_path) {
  searched_name = binutils_prefix + tool_name + source_info.exe_ext;
  found_path.clear();
  if (!utilities_dir.empty() &&
      find_file_in_path_string(searched_name, utilities_dir, false, found_path))
    return true;
  return find_executable(binutils_prefix + tool_name, false, found_path);
}

bool twpodeadcodeinfofromexternallinker::nm_line(const std::string& line) {
  if (static_cast<int32_t>(line.size()) < name_column_) {
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, "nm");
    return false;
  }
  const char type = line[static_cast<std::size_t>(type_column_ - 1)];
  if (type == 'T' || type == 't')
    add_live_symbol(line.substr(static_cast<std::size_t>(name_column_ - 1)));
  return true;
}

bool twpodeadcodeinfofromexternallinker::read_listing(std::istream& listing,
                                                      const std::string& lister) {
  std::string line;
  if (!std::getline(listing, line)) {
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, lister);
    return false;
  }
  const std::size_t space = line.find(' ');
  type_column_ = space == std::string::npos ? 1 : static_cast<int32_t>(space) + 2;
  name_column_ = type_column_ + 2;
  if (static_cast<int32_t>(line.size()) < name_column_) {
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, lister);
    return false;
  }
  do {
    if (!nm_line(line)) return false;
  } while (std::getline(listing, line));
  return true;
}

bool twpodeadcodeinfofromexternallinker::find_lister(std::string& first_searched,
                                                     std::string& searched,
                                                     std::string& found_path) {
  const std::vector<std::string> names = lister_names();
  first_searched = binutils_prefix + names.front() + source_info.exe_ext;
  found_path.clear();
  if (!utilities_dir.empty())
    for (const std::string& name : names) {
      searched = binutils_prefix + name + source_info.exe_ext;
      if (find_file_in_path_string(searched, utilities_dir, false, found_path)) return true;
    }
  for (const std::string& name : names) {
    searched = binutils_prefix + name + source_info.exe_ext;
    if (find_executable(binutils_prefix + name, false, found_path)) return true;
  }
  return false;
}

void twpodeadcodeinfofromexternallinker::gather_from_program() {
  gather_from_module(main_module != nullptr ? linked_output_file_name(main_module)
                                            : std::string());
}

void twpodeadcodeinfofromexternallinker::gather_from_module(const std::string& program) {
  std::string first_searched;
  std::string searched;
  std::string lister;
  if (!find_lister(first_searched, searched, lister)) {
    emit_message_guarded_2args(msg_wpo_cannot_find_or_to_extract_symbol, first_searched, searched);
    return;
  }
  const std::string shown = lister + " -p ";
  // A module written into a pipe or a device cannot be read back.
  if (is_special_output(program)) {
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, shown);
    return;
  }
  // The lister reads a copy of the module that carries a symbol table of
  // its functions: a linked module names them only in its "name" section.
  std::vector<uint8_t> copy;
  uint32_t symbols = 0;
  std::string reason;
  ttemporaryfile module_copy(".wasm");
  if (!wasm_module_file_with_symbol_table(program, copy, symbols, reason) ||
      !module_copy.is_open() || !module_copy.write_and_close(copy)) {
    if (verbosity_accepts(vl_tools))
      comment_hook(vl_tools, "Cannot list \"" + program + "\": " +
                                 (reason.empty() ? std::string("no copy written") : reason));
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, shown);
    return;
  }
  copy = {};
  ttemporaryfile listing(".sym");
  if (!listing.is_open()) {
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, shown);
    return;
  }
  flush_message_output();
  int32_t exit_code = 127;
  try {
    exit_code = execute_program_args_to(lister, {"-p", module_copy.name()}, listing.descriptor());
  } catch (const std::system_error&) {
    exit_code = 127;
  }
  module_copy.discard();
  if (exit_code != 0) {
    listing.discard();
    emit_message_guarded_2args(msg_wpo_error_executing_exitcode_to_extract_symbol, shown,
                               std::to_string(exit_code));
    return;
  }
  std::string text;
  const bool read = listing.read_all(text);
  listing.discard();
  if (!read) {
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, shown);
    return;
  }
  std::istringstream lines(text);
  read_listing(lines, shown);
}

// ---------------------------------------------------------------------------
// Class objects

twpoptimizerswitches twpodeadcodeinfoclass::switches_it_collects_for() const {
  return liveness_switches();
}

twpoptimizerswitches twpodeadcodeinfoclass::switches_it_serves() const {
  return liveness_switches();
}

void twpodeadcodeinfoclass::validate_options() const { validate_linking_options(); }

twpoptimizerswitches twpodeadcodeinfofromexternallinkerclass::switches_it_collects_for() const {
  return liveness_switches();
}

twpoptimizerswitches twpodeadcodeinfofromexternallinkerclass::switches_it_serves() const {
  return liveness_switches();
}

void twpodeadcodeinfofromexternallinkerclass::validate_options() const {
  validate_linking_options();
  // Reported besides the check above, which may have shown an error
  // already: both faults are the user's to mend.
  if (startup_settings.global_switch_set.contains(cs_link_strip))
    emit_message(msg_wpo_cannot_extract_symbol_liveness_information_from_error_12013);
}

const twpodeadcodeinfoclass twpodeadcodeinfo_class;
const twpodeadcodeinfofromexternallinkerclass twpodeadcodeinfofromexternallinker_class;
