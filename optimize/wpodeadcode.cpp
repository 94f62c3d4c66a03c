#include "optimize/wpodeadcode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "base/cstreams.h"
#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "msgidx.h"

extern char** environ;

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

// The listing of the symbol lister: a new file of a unique name in the
// executable output folder, made by this process alone (never a file or
// link someone put there), closed and deleted however the gathering ends.
class tlistingfile {
public:
  tlistingfile() {
    std::string folder = exe_unit_output_dir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string pattern = folder + "zekwpo-XXXXXX.sym";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps creates the file exclusively, with mode 0600.
    fd_ = ::mkstemps(buffer.data(), 4);
    if (fd_ >= 0) {
      name_ = buffer.data();
      ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    }
  }
  ~tlistingfile() { discard(); }
  tlistingfile(const tlistingfile&) = delete;
  tlistingfile& operator=(const tlistingfile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }

  // The whole listing as the lister wrote it; false when it cannot be read.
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

// Runs the program without a shell, its standard output going to the file
// descriptor.  The exit code; 127 when it cannot be started, 128 + the
// signal when a signal ended it.
int32_t run_with_output(const std::string& program, const std::vector<std::string>& arguments,
                        int output_fd) {
  std::string joined;
  for (const std::string& arg : arguments) joined += (joined.empty() ? "" : " ") + arg;
  if (verbosity_accepts(vl_tools))
    comment_hook(vl_tools,
                 "Executing \"" + program + "\" with command line \"" + joined + "\"");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return 127;
  ::posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  pid_t pid = 0;
  const bool search = program.find('/') == std::string::npos;
  const int error = search ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr,
                                            argv.data(), environ)
                           : ::posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                           argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return 127;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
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
  return live_symbols_.lookup(name) != nullptr;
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

void twpodeadcodeinfofromexternallinker::gather_from_program() {
  std::string searched;
  std::string lister;
  if (!find_tool("gnm", searched, lister) && !find_tool("nm", searched, lister)) {
    emit_message_guarded_2args(msg_wpo_cannot_find_or_to_extract_symbol, searched, "");
    return;
  }
  const std::string shown = lister + " -p ";
  tlistingfile listing;
  if (!listing.is_open()) {
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, shown);
    return;
  }
  const std::string program =
      main_module != nullptr ? linked_output_file_name(main_module) : std::string();
  // A module written into a pipe or a device cannot be read back.
  if (is_special_output(program)) {
    listing.discard();
    emit_message_guarded_1arg(msg_wpo_error_during_reading_symbol_liveness_information, shown);
    return;
  }
  const int32_t exit_code = run_with_output(lister, {"-p", program}, listing.descriptor());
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
