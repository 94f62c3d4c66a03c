#ifndef ZEK_DRIVER_OPTIONS_H
#define ZEK_DRIVER_OPTIONS_H

// The option reader: the command line, option files ("@file"), option
// variables ("!NAME") and configuration files, read in two passes around
// the configuration files, and the option dispatcher with the handlers of
// every option letter.  Everything it decides ends in startup_settings, the
// search paths and the other globals that the later subsystems read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "base/chashlists.h"
#include "base/classref.h"
#include "base/clinkedlists.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "driver/systems.h"

// The process arguments, stored by the main program before the option
// reader runs.
extern int program_argc;
extern char** program_argv;

// ---------------------------------------------------------------------------
// The option object

// Tag of the option object's constructor.
struct ctor_option_create {};

// The state of one run of the option reader.  It lives from the start of
// read_arguments to its end (or to stop_options) in current_option.
class TOption {
public:
  explicit TOption(ctor_option_create);
  virtual ~TOption() = default;
  TOption(const TOption&) = delete;
  TOption& operator=(const TOption&) = delete;

  bool first_pass = false;              // the first pass over the command line runs
  bool show_logo = false;               // -l
  bool no_press_enter = false;          // -h: the help writer does not pause
  bool show_driver_lines = false;       // -?F, -hF: lines for the driver program
  bool logo_written = false;            // the logo has been written once
  bool internal_linker_chosen = false;  // -Xi, -Xe-
  int32_t file_level = 0;               // configuration files open one inside the other
  std::string quick_info;               // -i quick-information letters (short)
  std::string driver_name;              // program name after -?F or -hF (short)
  // Directories of configuration and response files ("CFGDIR").
  TSearchPathList config_include_path;
  // Directories given on the command line, in the order given.
  TSearchPathList include_path;
  TSearchPathList unit_path;
  TSearchPathList object_path;
  TSearchPathList library_path;
  TSearchPathList framework_path;
  TSearchPathList package_path;
  // -FN texts, newest first.
  TCmdStrList unit_scopes;
  // -Oa values; all 0 when not given.
  talignmentinfo alignment;
  // -FP package names of the command line; owns its objects.
  TZEHashObjectList packages{true};
  tsystem chosen_target = system_none;  // -T
  tasm chosen_assembler = as_none;      // -A; as_default for "DEFAULT"
  tdbg chosen_debug_format = dbg_none;  // -g letters
  std::string subtarget;                // -t, upper case (short)
  bool link_type_chosen = false;        // -XS, -XX or -XD
  bool linker_kind_chosen = false;      // -XL or -XV
  std::string target_cpu_text;          // -P
};

using TOptionClass = TClassObject<TOption, TClassCtor<ctor_option_create, TOption>>;
extern const TClassOf<TOption, TOptionClass> toption_class;

// The class of the option object; TOption unless replaced.
extern const TOptionClass* option_class;
// The option object while options are read; nil otherwise.
extern TOption* current_option;

// ---------------------------------------------------------------------------
// Reader globals

extern bool no_default_config;            // -n
extern std::string config_file_name;      // "zek.cfg" or the name in brackets (short)
extern bool config_file_found;
extern bool subtarget_config_found;
extern std::string subtarget_config_name;  // "zek-<subtarget>.cfg" (short)
extern std::string compiler_lib_dir;       // base directory of the installed units (short)

// The folders that may be the library folder, in the order they are tried:
// the one ZEKDIR names; else /usr/local/lib/zek/<version>/, the one beside
// the compiler's own folder and /usr/lib/zek/<version>/.  The first that
// exists is compiler_lib_dir (the last when none does).
std::vector<std::string> library_dir_candidates();

// ---------------------------------------------------------------------------
// The reader

// Reads the options of COMMAND, or of the process arguments when COMMAND is
// empty, together with the configuration files, and selects the target.
// Raises ECompilerAbortSilent (stop_options) or ECompilerAbort (a fatal
// message); the option object is freed in every case.
void read_arguments(const std::string& command);

// Frees the option object and raises ECompilerAbortSilent.  The exit code
// of the process follows the error count, not the argument.
[[noreturn]] void stop_options(int32_t exit_code);

// Handles one argument of the command line or of a command string: an
// option, "@file", "!VARIABLE" or the source name.  Empty arguments are
// skipped; in the first pass "@" and "!" arguments are too.
void interpret_argument(const std::string& argument);

// The option dispatcher.  from_command_line: the option comes from the
// process arguments, a command string or an option variable, not from a
// file.
void interpret_option(const std::string& option, bool from_command_line);

// Options from an environment variable.
void read_environment_options(const std::string& name);

// Looks for a configuration file: the current directory, then "." + name in
// the home directory, the configuration directory ("QUR_CONFIG_PATH", else
// "../etc/" beside the executable) and "/etc/".  found_path := where it is
// (the name itself when it is nowhere).
bool check_config_file(const std::string& name, std::string& found_path);

// The consistency checks of exception modes, debug format and linking.
void check_option_combinations();

// Message 11006 with the option, message 11007, then stop_options.
[[noreturn]] void report_illegal_option(const std::string& option);

// Looks at rest[position]: a "+" or "-" there is removed and the result is
// true for "-" (switch off).  Any other character makes the option illegal
// when illegal_otherwise is set; otherwise, and at the end of the rest, the
// result is false (switch on).  A switch letter at index i passes i + 1.
bool read_sign(std::string& rest, std::size_t position, const std::string& option,
               bool illegal_otherwise);

// Whether the option takes effect in the first pass.
bool is_first_pass_option(const std::string& option);

// Cuts the next word off a command string (blank-separated; a word may be
// quoted with double quotes).  False when no word is left.
bool take_command_word(std::string& command, std::string& word);

// ---------------------------------------------------------------------------
// Handlers of the path, output and define options.  Each receives the
// option object, the whole option and the text after the option letter.

void interpret_path_option(TOption& option, const std::string& text, std::string& rest,
                           bool from_command_line);                       // -F
void interpret_include_option(TOption& option, const std::string& text, std::string& rest,
                              bool from_command_line);                    // -I
void interpret_exe_path_option(TOption& option, const std::string& text, std::string& rest);  // -e
void interpret_output_option(TOption& option, const std::string& text, std::string& rest);    // -o
void interpret_define_option(TOption& option, const std::string& text, std::string& rest);    // -d
void interpret_undefine_option(TOption& option, const std::string& text, std::string& rest);  // -u
void interpret_deffile_option(TOption& option, const std::string& text, std::string& rest);   // -D

// Handlers of the target and linking options.
void interpret_target_option(TOption& option, const std::string& text, std::string& rest);     // -T
void interpret_subtarget_option(TOption& option, const std::string& text, std::string& rest);  // -t
void interpret_cpu_option(TOption& option, const std::string& text, std::string& rest);        // -P
void interpret_target_specific_option(TOption& option, const std::string& text,
                                      std::string& rest);                                     // -W
void interpret_link_option(TOption& option, const std::string& text, std::string& rest);       // -X
void interpret_script_option(TOption& option, const std::string& text, std::string& rest);     // -s
void interpret_no_link_option(TOption& option, const std::string& text, std::string& rest);    // -E
void interpret_linker_option(TOption& option, const std::string& text, std::string& rest);     // -k
void interpret_no_config_option(TOption& option, const std::string& text, std::string& rest);  // -n
void interpret_exe_suffix_option(TOption& option, const std::string& text, std::string& rest); // -x

// Handlers of the help and information options.  wait: "-?" pauses after
// each screen, "-h" does not.
void interpret_help_option(TOption& option, const std::string& text, std::string& rest,
                           bool wait);                                                        // -? -h
void interpret_logo_option(TOption& option, const std::string& text, std::string& rest);       // -l
void interpret_info_option(TOption& option, const std::string& text, std::string& rest);       // -i

// Help and information output; the writers of pages end with stop_options.
void write_logo();
[[noreturn]] void write_help_pages();
[[noreturn]] void write_information(const std::string& letters);
void write_quick_information();

// Reads one configuration or response file.
void interpret_file(const std::string& file_name);

// ---------------------------------------------------------------------------
// Predefined symbols

// The symbols of target_info: defined (true) or undefined (false).
void define_target_symbols(bool define);
// The compiler's base symbols, and the subtarget's when one is set.
void define_base_symbols();
// Processor, FPU and ABI symbols.
void define_processor_symbols();
// ENDIAN_LITTLE or ENDIAN_BIG and their kin.
void define_endian_symbols();
// The static link type with its symbol.
void select_default_link_type();
// The version symbols and the remaining feature symbols, at the end of
// option reading.
void define_version_and_feature_symbols();

// The numbers of the internal errors of a switch that the target implies
// but that cannot be set.
inline constexpr int32_t ie_implied_cld = 2013092801;
inline constexpr int32_t ie_implied_far_procs = 2013092802;
inline constexpr int32_t ie_implied_wasm_threads = 2025022701;

#endif
