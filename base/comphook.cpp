/*
 * Holds the compile status record and the table of replaceable hooks, with a working default for
 * most of them. A message reaches the comment hook, whose default builds the prefix, position and
 * time stamp from the status record and the verbosity mask, then writes the line to stderr, the
 * redirect file or stdout, and also to an open bug-report file. Internal errors take the same path
 * as fatal messages. A SIGINT handler installed during static initialisation just sets a flag; the
 * running code has to call check_interrupt to turn that flag into an exception.
 */
#include "base/comphook.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <limits>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/verbose.h"

TCompilerStatus compile_status;

namespace {
// The message files are closed at the end of the run.  Defined after the
// status record, so that it runs before the record is destroyed.
struct message_files_closer {
  ~message_files_closer() { close_message_files(); }
} message_files_closer_instance;
}  // namespace

// The hooks start as plain function addresses, which are constant initialisers, so they are
// already set when constructors of static objects run.
tstatusfunction status_hook = default_status_hook;
tcommentfunction comment_hook = default_comment_hook;
tinternalerrorfunction internal_error_hook = default_internal_error_hook;
tinternalerrorexfunction internal_error_text_hook = default_internal_error_text_hook;
tcheckverbosityfunction check_verbosity_hook = default_check_verbosity_hook;
tinitsymbolinfoproc init_symbol_info_hook = default_symbol_info_proc;
tdonesymbolinfoproc done_symbol_info_hook = default_symbol_info_proc;
textractsymbolinfoproc extract_symbol_info_hook = default_symbol_info_proc;
bool keep_symbol_info = false;
topeninputfilefunc open_input_file_hook = nullptr;
tgetnamedfiletimefunc get_named_file_time_hook = default_get_named_file_time_hook;

double compile_start_seconds = 0.0;
bool host_file_names_keep_case = true;

namespace {

constexpr std::size_t short_string_max = 255;

// Heap figures in Kb, clamped to what group_thousands takes.
int32_t kilobytes(std::size_t bytes) {
  // Rounds down: 1536 bytes give 1. The clamp to 2147483647 keeps the narrowing cast from wrapping
  // to a negative figure.
  const std::size_t kb = bytes / 1024;
  return static_cast<int32_t>(
      std::min<std::size_t>(kb, static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
}

void put(std::FILE* f, const std::string& s) {
  if (!s.empty()) std::fwrite(s.data(), 1, s.size(), f);
}

}  // namespace

std::string heap_usage_line() {
  const struct mallinfo2 heap = mallinfo2();
  // Blocks that malloc maps directly are counted in hblkhd but in neither uordblks nor arena, so
  // they are added to both figures.
  std::string memory = group_thousands(kilobytes(heap.uordblks + heap.hblkhd));
  memory += '/';
  memory += group_thousands(kilobytes(heap.arena + heap.hblkhd));
  memory += " Kb Used";
  return memory;
}

// ---------------------------------------------------------------------------
// Hook defaults

bool default_status_hook() {
  const TCompilerStatus& st = compile_status;
  if ((st.verbosity_mask & vl_status) == 0) return false;
  if (st.lines_compiled != 1 && st.position_line % 100 != 0) return false;
  if (st.position_line > 0) {
    put(stdout, st.module_name);
    std::fprintf(stdout, ":%" PRId32 " ", st.position_line);
  }
  put(stdout, heap_usage_line() + "\n");
  std::fflush(stdout);
  return false;
}

bool default_comment_hook(int32_t level, const std::string& s) {
  TCompilerStatus& st = compile_status;
  const int32_t mask = st.verbosity_mask;
  // A level the mask hides gives 0 here, hence no prefix and no colour. The mask normally lacks
  // the flag bits, so they drop out: level 0x10000002 with mask 7 gives 2, which matches vl_error
  // below.
  const int32_t shown_level = mask & level;

  // Level prefix.
  std::string prefix;
  if (!st.gcc_style) {
    switch (shown_level) {
      case vl_hint:
        prefix = st.hints_as_errors ? "Hint: (treated as error)" : level_prefixes[4];
        break;
      case vl_note:
        prefix = st.notes_as_errors ? "Note: (treated as error)" : level_prefixes[3];
        break;
      case vl_warning:
        prefix = st.warnings_as_errors ? "Warning: (treated as error)" : level_prefixes[2];
        break;
      case vl_error:
        prefix = level_prefixes[1];
        break;
      case vl_fatal:
        prefix = level_prefixes[0];
        break;
      default:
        break;
    }
    if ((mask & vl_main_source) != 0) {
      if (!main_source_name.empty() && !st.module_name.empty()) {
        prefix += '(';
        prefix += main_source_name;
        prefix += '/';
        prefix += st.module_name;
        prefix += ')';
      } else if (!main_source_name.empty() || !st.module_name.empty()) {
        prefix += '(';
        prefix += main_source_name.empty() ? st.module_name : main_source_name;
        prefix += ')';
      }
    } else if (shown_level == vl_unit_info) {
      prefix = "(" + st.module_name + ")";
      // Pads short module names so that the texts line up: "(SYS)" has 5 characters and gets 5
      // blanks, before the separating blank added further down.
      if (prefix.size() < 10) prefix.append(10 - prefix.size(), ' ');
    }
  } else if (shown_level == vl_hint || shown_level == vl_note || shown_level == vl_warning) {
    prefix = "warning:";
  } else if (shown_level == vl_error || shown_level == vl_fatal) {
    prefix = "error:";
  }

  // Source position.
  std::string position;
  if ((level & vl_line_info) != 0 && !st.source_name.empty() && st.position_line > 0) {
    char numbers[40];
    if (st.gcc_style) {
      position = gcc_file_name(st.source_name);
      if (st.position_column > 0)
        std::snprintf(numbers, sizeof numbers, ":%" PRId32 ":%" PRId32 ":", st.position_line,
                      st.position_column);
      else
        std::snprintf(numbers, sizeof numbers, ":%" PRId32 ":", st.position_line);
    } else {
      position = st.source_name;
      if (st.position_column > 0)
        std::snprintf(numbers, sizeof numbers, "(%" PRId32 ",%" PRId32 ")", st.position_line,
                      st.position_column);
      else
        std::snprintf(numbers, sizeof numbers, "(%" PRId32 ")", st.position_line);
    }
    position += numbers;
    // The path goes directly in front of the name with no separator added, so source_path has to
    // bring its own.
    if (st.full_file_names) {
      if (st.sources_available)
        position.insert(0, st.source_path);
      else
        position.insert(0, st.unit_file_name + ":");
    }
  }
  // Blanks are added just to parts that exist, so a message without position and prefix starts
  // with its own text.
  if (!position.empty()) position += ' ';
  if (!prefix.empty()) prefix += ' ';

  // Time stamp.
  std::string time_stamp;
  if ((mask & vl_timestamps) != 0) {
    double elapsed = now_seconds() - compile_start_seconds;
    // Both times count from midnight: a start at 86390 and a present time of 20 give -86370,
    // corrected to 30 seconds. One passed midnight is covered.
    if (elapsed < 0) elapsed += 86400.0;  // midnight was passed
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "[%.3f] ", elapsed);
    time_stamp = buffer;
  }

  int32_t colour = -1;
  if (shown_level == vl_fatal || shown_level == vl_error)
    colour = 1;  // red
  else if (shown_level == vl_warning)
    colour = 5;  // magenta

  // Every displayable bit of the level must be in the mask; the flags above vl_all do not count.
  // With mask 7, level 0x10000002 leaves 0 and is shown, while 0x10000008 leaves 8 and is hidden.
  if (level != 0 && (level & vl_all & ~mask) == 0) {
    if (st.use_stderr) {
      put(stderr, time_stamp);
      put(stderr, position);
      if (colour >= 0)
        write_coloured(stderr, colour, prefix);
      else
        put(stderr, prefix);
      put(stderr, s);
      std::fputc('\n', stderr);
      std::fflush(stderr);
    } else if (st.redirect_open) {
      std::string line;
      line.reserve(time_stamp.size() + position.size() + prefix.size() + s.size() + 1);
      line += time_stamp;
      line += position;
      line += prefix;
      line += s;
      line += '\n';
      if (st.redirect_held) {
        st.redirect_lines += line;
      } else {
        put(st.redirect_file, line);
        std::fflush(st.redirect_file);
      }
    } else {
      put(stdout, time_stamp);
      put(stdout, position);
      if (colour >= 0)
        write_coloured(stdout, colour, prefix);
      else
        put(stdout, prefix);
      put(stdout, s);
      std::fputc('\n', stdout);
    }
  }

  // The bug-report file takes every message, shown or not.
  if (st.bug_report_open) {
    // The level is written as eight hex digits, such as "10000008:". For a message hidden by the
    // mask this is what identifies the level, because its prefix is empty.
    char level_text[16];
    std::snprintf(level_text, sizeof level_text, "%08" PRIX32 ":", static_cast<uint32_t>(level));
    std::string line = level_text;
    line += time_stamp;
    line += position;
    line += prefix;
    line += s;
    line += '\n';
    if (st.bug_report_held)
      st.bug_report_lines += line;
    else
      put(st.bug_report_file, line);
  }
  return false;
}

// Calls the default text routine directly, so replacing internal_error_text_hook does not change
// what this one does.
bool default_internal_error_hook(int32_t i) {
  return default_internal_error_text_hook(i, std::string());
}

bool default_internal_error_text_hook(int32_t i, const std::string& s) {
  std::string text = "Internal error " + decimal_text(i);
  if (!s.empty()) {
    text += ": ";
    text += s;
  }
  // Goes through the hook, so a replaced comment_hook receives internal errors too. The result
  // true asks the caller to stop, whatever the comment hook returned.
  comment_hook(vl_fatal | vl_line_info, text);
  return true;
}

bool default_check_verbosity_hook(int32_t i) {
  // The bug-report file takes hidden messages as well, so while it is open every level has to
  // count as wanted.
  if (compile_status.bug_report_open) return true;
  if (i == 0) return false;
  return (i & vl_all & ~compile_status.verbosity_mask) == 0;
}

void default_symbol_info_proc() {}

int32_t default_get_named_file_time_hook(const std::string& filename) {
  struct stat info;
  if (::stat(filename.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  // Keeps the low 32 bits as a pattern: 2147483648 comes out as -2147483648. A directory counts as
  // missing.
  return static_cast<int32_t>(static_cast<uint32_t>(info.st_mtime));
}

// ---------------------------------------------------------------------------
// Exceptions

const char* EControlCAbort::what() const noexcept { return "Ctrl-C Signaled!"; }
const char* ECompilerAbort::what() const noexcept { return "Compilation Aborted"; }
const char* ECompilerAbortSilent::what() const noexcept { return "Compilation Aborted"; }

// ---------------------------------------------------------------------------
// Interrupt handling

volatile std::sig_atomic_t interrupt_requested = 0;
tsignalproc interrupt_handler_proc = sigint_to_abort;
struct sigaction previous_interrupt_action;

namespace {
bool interrupt_handler_installed = false;
}

// Runs in signal context, so it does no more than store to a sig_atomic_t. Several interrupts
// before the next check merge into one.
void sigint_to_abort(int signal_number) {
  if (signal_number == SIGINT) interrupt_requested = 1;
}

void install_interrupt_handler() {
  // A second installation would overwrite previous_interrupt_action with this program's own
  // handler. It also means that changing interrupt_handler_proc after a successful installation
  // has no effect.
  if (interrupt_handler_installed) return;
  struct sigaction action;
  action.sa_handler = interrupt_handler_proc;
  sigemptyset(&action.sa_mask);
  // Restart interrupted system calls: the interrupt is acted on at the
  // next status check, not by failing the read or wait in progress.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, &previous_interrupt_action) == 0)
    interrupt_handler_installed = true;
}

void check_interrupt() {
  if (interrupt_requested != 0) {
    // Cleared before the throw, so that a later check, for instance while the abort is being
    // reported, does not raise again for the same interrupt.
    interrupt_requested = 0;
    throw EControlCAbort();
  }
}

namespace {
// The interrupt handler is in place from start-up to the end of the run.
struct interrupt_unit_start {
  interrupt_unit_start() { install_interrupt_handler(); }
} interrupt_unit_start_instance;
}  // namespace

// ---------------------------------------------------------------------------
// Helpers

bool is_terminal_cached(std::FILE* f) {
  // -1 means not tested yet; a null file on the first call settles the answer as no terminal.
  static int cached = -1;
  if (cached < 0) cached = (f != nullptr && ::isatty(::fileno(f)) == 1) ? 1 : 0;
  return cached == 1;
}

void write_coloured(std::FILE* f, int32_t colour, const std::string& text) {
  const bool terminal = is_terminal_cached(f);
  // Bold, then the colour as 30 plus its number: colour 1 sends code 31. The mask with 7 keeps the
  // number to one digit.
  if (terminal) std::fprintf(f, "\x1b[1m\x1b[3%" PRId32 "m", colour & 7);
  put(f, text);
  if (terminal) std::fputs("\x1b[0m", f);
}

// Lowers ASCII letters byte by byte and leaves other bytes alone: "Src\Foo.pas" becomes
// "Src/Foo.pas", or "src/foo.pas" when the host does not keep case.
std::string gcc_file_name(const std::string& name) {
  std::string result = name;
  for (char& c : result) {
    if (c == '\\')
      c = '/';
    else if (!host_file_names_keep_case && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string decimal_text(int32_t value) { return std::to_string(value); }

void copy_short_string(const std::string& source, std::string& dest) {
  // The copy is complete before dest is touched, which is what lets source and dest be the same
  // string. A source of 300 characters is cut to 255.
  std::string temporary(source, 0, std::min(source.size(), short_string_max));
  dest.swap(temporary);
}
