#ifndef ZEK_BASE_COMPHOOK_H
#define ZEK_BASE_COMPHOOK_H

// What a host of the compiler can replace or observe: the compile status
// record, the table of output and service hooks with their defaults, the
// exceptions that end a compilation and the interrupt handling.

#include <csignal>
#include <signal.h>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

class tinputfile;

// ---------------------------------------------------------------------------
// Message levels: one 32-bit mask shared by the message calls, the hooks and
// the verbosity mask.  Only the low 24 bits take part in the display test;
// vl_line_info and vl_main_source are flags.

inline constexpr int32_t vl_fatal = 0x1;             // F: fatal error, stops
inline constexpr int32_t vl_error = 0x2;             // E: error
inline constexpr int32_t vl_normal = 0x4;            // O: banner, help, usage
inline constexpr int32_t vl_warning = 0x8;           // W
inline constexpr int32_t vl_note = 0x10;             // N
inline constexpr int32_t vl_hint = 0x20;             // H
inline constexpr int32_t vl_info = 0x1000;           // I: general information
inline constexpr int32_t vl_status = 0x2000;         // progress line
inline constexpr int32_t vl_unit_info = 0x4000;      // U: unit information
inline constexpr int32_t vl_tried = 0x8000;          // T: tried and used files
inline constexpr int32_t vl_conditional = 0x10000;   // C: conditional compilation
inline constexpr int32_t vl_debug = 0x20000;         // D: debug information
inline constexpr int32_t vl_tools = 0x40000;         // X: invoked tools
inline constexpr int32_t vl_timestamps = 0x80000;    // every line starts with the time
inline constexpr int32_t vl_line_info = 0x10000000;  // L: carries the source position
inline constexpr int32_t vl_main_source = 0x20000000;  // prefix names main source and module
inline constexpr int32_t vl_all = 0xFFFFFF;          // every displayable level
inline constexpr int32_t vl_default = 7;             // fatal + error + normal

// ---------------------------------------------------------------------------
// The compile status

struct TCompilerStatus {
  // Names of the module and source of the last reported position.
  std::string module_name;     // upper case, at most 255 characters
  // The file names whole: paths are never cut.
  std::string unit_file_name;
  std::string source_path;     // absolute directory
  std::string source_name;
  int32_t position_line = 0;
  int32_t position_column = 0;
  std::string module_state_name;  // at most 32 characters
  // Counters.
  int32_t lines_compiled = 0;
  int32_t error_total = 0;
  int32_t warning_total = 0;
  int32_t note_total = 0;
  int32_t hint_total = 0;
  uint64_t generated_code_size = 0;  // all bits set: unknown
  uint64_t generated_data_size = 0;  // all bits set: unknown
  // Written by the module parser for a host; nothing inside reads them.
  bool compiling_program = false;
  bool compiling_package = false;
  bool compiling_library = false;
  // Output settings.
  bool show_message_numbers = false;
  int32_t verbosity_mask = 0;
  int32_t error_limit = 0;
  bool warnings_as_errors = false;
  bool notes_as_errors = false;
  bool hints_as_errors = false;
  bool stopped = false;  // the error-limit stop has been issued
  bool use_stderr = false;
  bool redirect_open = false;
  bool bug_report_open = false;
  bool gcc_style = false;
  bool sources_available = false;
  bool full_file_names = false;
  std::FILE* redirect_file = nullptr;
  std::FILE* bug_report_file = nullptr;  // "zekdebug.txt"
  // The lines for a redirect or bug-report file that is a plain file are
  // held here and written when the file is closed: until the compile has
  // ended, a file it reads later (a unit's source, an include file) may
  // turn out to be that file, which must then be left as it was.
  bool redirect_held = false;
  bool bug_report_held = false;
  std::string redirect_lines;
  std::string bug_report_lines;
};
using PCompilerStatus = TCompilerStatus*;

extern TCompilerStatus compile_status;

// ---------------------------------------------------------------------------
// Hooks.  Each starts with its default.

// Progress report; true asks to stop the compilation.
using tstatusfunction = bool (*)();
// Writes one message line of the given level; true asks to stop.
using tcommentfunction = bool (*)(int32_t level, const std::string& s);
using tinternalerrorfunction = bool (*)(int32_t i);
using tinternalerrorexfunction = bool (*)(int32_t i, const std::string& s);
// Whether a message of this level is shown.
using tcheckverbosityfunction = bool (*)(int32_t i);
using tinitsymbolinfoproc = void (*)();
using tdonesymbolinfoproc = void (*)();
using textractsymbolinfoproc = void (*)();
using topeninputfilefunc = tinputfile* (*)(const std::string& filename);
// Modification time of a file as a 32-bit file time; -1 when missing.
using tgetnamedfiletimefunc = int32_t (*)(const std::string& filename);

extern tstatusfunction status_hook;
extern tcommentfunction comment_hook;
extern tinternalerrorfunction internal_error_hook;
extern tinternalerrorexfunction internal_error_text_hook;
extern tcheckverbosityfunction check_verbosity_hook;
extern tinitsymbolinfoproc init_symbol_info_hook;
extern tdonesymbolinfoproc done_symbol_info_hook;
// Called by the module parser once the main module compiled without errors.
extern textractsymbolinfoproc extract_symbol_info_hook;
// While set, compiled modules and their symbol tables are kept to the end.
// The module parser sets it when extract_symbol_info_hook is not the default
// or a module is compiled with browser information.
extern bool keep_symbol_info;
// Opens a source file for the scanner.  Nil until the input-file unit
// installs its default (a new tdosinputfile of the name).
extern topeninputfilefunc open_input_file_hook;
extern tgetnamedfiletimefunc get_named_file_time_hook;

// The heap in use and the heap size in Kb, grouped by thousands, then
// " Kb Used": "1.234/5.678 Kb Used".
std::string heap_usage_line();

// The defaults.
bool default_status_hook();
// The message line writer: position, level prefix, time stamp, colour on a
// terminal, redirect file and bug-report file.
bool default_comment_hook(int32_t level, const std::string& s);
bool default_internal_error_hook(int32_t i);
bool default_internal_error_text_hook(int32_t i, const std::string& s);
bool default_check_verbosity_hook(int32_t i);
void default_symbol_info_proc();
int32_t default_get_named_file_time_hook(const std::string& filename);

// ---------------------------------------------------------------------------
// Values the message line reads from elsewhere.

// Seconds since local midnight when the compilation started; the time
// stamps of "-vs" count from here.  The compile driver sets it.
extern double compile_start_seconds;
// Whether the host's file system keeps letter case (case-sensitive or
// case-aware); when false, GCC-style names are lowered.  The host described
// is case-sensitive; the target registry sets this from the host record.
extern bool host_file_names_keep_case;

// ---------------------------------------------------------------------------
// Exceptions that end a compilation

// The user interrupted the compilation.
class EControlCAbort : public std::exception {
public:
  const char* what() const noexcept override;
};

// The compilation ends; the driver reports "Compilation aborted".
class ECompilerAbort : public std::exception {
public:
  const char* what() const noexcept override;
};

// A fatal message ends the compilation; should a changed message state let
// it return, the compilation ends here all the same.
[[noreturn]] inline void end_after_fatal() { throw ECompilerAbort(); }

// The compilation ends without a further message: the reason was reported.
class ECompilerAbortSilent : public std::exception {
public:
  const char* what() const noexcept override;
};

// ---------------------------------------------------------------------------
// Interrupt handling.  A signal handler cannot throw, so the handler only
// records the interrupt; check_interrupt (called by check_status and the
// message calls) raises EControlCAbort in the running code.

using tsignalproc = void (*)(int);

// Records an interrupt for signal 2 (SIGINT); other signals are ignored.
void sigint_to_abort(int signal_number);
// Set by sigint_to_abort, cleared when check_interrupt raises.
extern volatile std::sig_atomic_t interrupt_requested;
// The installed handler (sigint_to_abort) and the handler it replaced.
extern tsignalproc interrupt_handler_proc;
extern struct sigaction previous_interrupt_action;
// Installs interrupt_handler_proc for SIGINT, keeping the previous handler.
// Runs at start-up; a second call does nothing.
void install_interrupt_handler();
// Raises EControlCAbort when an interrupt is pending.
void check_interrupt();

// ---------------------------------------------------------------------------
// Helpers

// Whether the file is a terminal.  Tested on the first call only; every
// later call returns that answer, whatever file is passed.
bool is_terminal_cached(std::FILE* f);
// Writes the text in bold and the colour (0 black .. 7 white) when
// is_terminal_cached says so, plainly otherwise.  No line end.
void write_coloured(std::FILE* f, int32_t colour, const std::string& text);
// The name with "\" turned into "/" and, on a host whose file system does
// not keep case, "A".."Z" lowered; whole, however long.
std::string gcc_file_name(const std::string& name);
// Decimal text of the number.
std::string decimal_text(int32_t value);
// Copies at most 255 characters of source into dest; both may be the same.
void copy_short_string(const std::string& source, std::string& dest);

#endif
