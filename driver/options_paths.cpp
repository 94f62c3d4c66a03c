// The path, output and define options: -F with its letters, -I, -e, -o, -d,
// -u and -D.
//
// Directories given on the command line are collected in the option object
// and merged in front of the global search paths when option reading ends;
// directories from configuration files go straight into the global lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cfileutl.h"
#include "base/charset.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "driver/options.h"
#include "msgidx.h"
#include "modules/fpackage.h"
#include "scanner/switches.h"
#include "symbols/predefmacros.h"

namespace {

bool identifier_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_identifier(const std::string& name) {
  if (name.empty() || !identifier_start(name[0])) return false;
  for (char c : name)
    if (!identifier_start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// The name of -d and -u must be an identifier; otherwise 11054 (no name)
// or 11055 (a bad one), and option reading ends.
void check_identifier(const std::string& name, const std::string& text, const char* option) {
  if (is_identifier(name)) return;
  if (name.empty())
    emit_message_1arg(msg_option_argument_to_is_missing, option);
  else
    emit_message_1arg(msg_option_malformed_parameter, text);
  stop_options(1);
}

// Digits only, with a value from 0 to 65535.
bool decimal_word(const std::string& text, uint16_t& value) {
  if (text.empty()) return false;
  uint32_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint32_t>(c - '0');
    if (result > 65535) return false;
  }
  value = static_cast<uint16_t>(result);
  return true;
}

// The position just after the last directory separator; 0 without one.
std::size_t file_part_start(const std::string& name) {
  const std::size_t slash = name.rfind(host_dir_sep());
  return slash == std::string::npos ? 0 : slash + 1;
}

// Each directory of a ";"- or ":"-separated list whole, or fatal message
// 11070 or 11071 when the system cannot take it.
void check_directory_list(const std::string& directories) {
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find_first_of(";:", start);
    if (end == std::string::npos) end = directories.size();
    std::string element = trim_blanks_string(directories.substr(start, end - start));
    unquote_string(element);
    if (!element.empty() && element[0] == '=') element.erase(0, 1);
    check_path_limits(element);
    start = end + 1;
  }
}

// A ";"-separated list of directories: from the command line to the end
// of the option object's list, from a file to the front of the global one.
void add_search_directories(TSearchPathList& option_list, TSearchPathList& global_list,
                            const std::string& directories, bool from_command_line) {
  check_directory_list(directories);
  if (from_command_line)
    option_list.add_directories(directories, false);
  else
    global_list.add_directories(directories, true);
}

// -Fc: the source code page, by name.
void select_source_code_page(const std::string& value) {
  apply_mode_switch_text("SYSTEMCODEPAGE-", true);
  const std::string name = upper_string(value);
  if (name == "UTF8" || name == "UTF-8") {
    startup_settings.source_text_code_page = 65001;
  } else if (const uint16_t code_page = codepage_of_name(value); code_page != 0) {
    startup_settings.source_text_code_page = code_page;
  } else {
    emit_message_1arg(msg_option_unknown_codepage, value);
  }
  startup_settings.module_switch_set.include(cs_explicit_codepage);
}

// -Fm: a code-page map file; its file part is the number of the code page
// and ".txt" is appended to find the file.
void load_code_page_map(const std::string& text, const std::string& value) {
  uint16_t code_page = 0;
  if (!decimal_word(value.substr(file_part_start(value)), code_page) || code_page == 0)
    report_illegal_option(text);
  if (charset_load_map_file(value + ".txt", value, code_page) == nullptr)
    report_illegal_option(text);
}

// -Fw, -FW: a whole-program optimisation feedback file.
std::string feedback_file_name(const std::string& text, std::string value) {
  if (value.empty()) report_illegal_option(text);
  expand_build_macros(value, true);
  check_path_limits(value);
  const std::size_t start = file_part_start(value);
  std::string directory = value.substr(0, start);
  if (!directory.empty()) directory = normalise_dir_path(directory, false);
  return directory + value.substr(start);
}

// -Dv: "major[.minor]", each from 0 to 65535; major 1, minor 0 unless
// given.  A bad text gives warning 2049; what was set before stays.
void parse_dll_version(const std::string& version) {
  dll_minor_version = 0;
  dll_major_version = 1;
  const std::size_t dot = version.find('.');
  bool valid = true;
  if (dot != std::string::npos) {
    uint16_t minor = 0;
    valid = decimal_word(version.substr(dot + 1), minor);
    if (valid) dll_minor_version = minor;
  }
  if (valid) {
    uint16_t major = 0;
    valid = decimal_word(version.substr(0, dot), major);
    if (valid) dll_major_version = major;
  }
  if (!valid) emit_message_1arg(msg_scan_wrong_format_for_version_directive, version);
}

}  // namespace

// ---------------------------------------------------------------------------
// -F: files and directories

void interpret_path_option(TOption& option, const std::string& text, std::string& rest,
                           bool from_command_line) {
  if (rest.empty()) report_illegal_option(text);
  const char letter = rest[0];
  std::string value = rest.substr(1);
  expand_build_macros(value, true);
  // The letters that name one file or folder: the whole name, or a clear
  // error when the system cannot take it.
  if (std::string_view("CDeEFLmMrRUwW").find(letter) != std::string_view::npos)
    check_path_limits(value);
  switch (letter) {
    case 'a':
      autoload_units = value;
      cut_short(autoload_units);
      break;
    case 'c':
      select_source_code_page(value);
      break;
    case 'C':
      rc_compiler_name = value;
      break;
    case 'd':
      if (value.empty())
        startup_settings.directory_cache_disabled = true;
      else if (value == "-")
        startup_settings.directory_cache_disabled = false;
      else
        report_illegal_option(text);
      // The searches of the option reader itself follow the setting too.
      active_settings.directory_cache_disabled = startup_settings.directory_cache_disabled;
      break;
    case 'D':
      utilities_dir = normalise_dir_path(value, false);
      break;
    case 'e':
      open_redirect_file(value);
      break;
    case 'E':
      // "." keeps its "./": an empty folder would mean "beside the source".
      exe_unit_output_dir = normalise_dir_path(value, true);
      break;
    case 'F':
      use_own_res_compiler = true;
      break;
    case 'g':
      emit_message_2args(msg_option_you_are_using_the_obsolete_switch_warning_11019, "-Fg",
                         "-Fl");
      break;
    case 'i':
      add_search_directories(option.include_path, *include_search_path, value, from_command_line);
      break;
    case 'l':
      check_directory_list(value);
      if (from_command_line)
        option.library_path.add_directories_with_base(sysroot, value, false);
      else
        library_search_path->add_directories_with_base(sysroot, value, true);
      break;
    case 'L':
      if (value.empty()) report_illegal_option(text);
      dynamic_linker = value;
      break;
    case 'm':
      load_code_page_map(text, value);
      break;
    case 'M':
      unicode_dir = normalise_dir_path(value, false);
      // The code-page maps are looked for below the unicode directory.
      codepage_map_directory = unicode_dir;
      break;
    case 'N':
      if (value.empty()) report_illegal_option(text);
      option.unit_scopes.prepend_string(value);
      break;
    case 'o':
      add_search_directories(option.object_path, *object_search_path, value, from_command_line);
      break;
    case 'p':
      add_search_directories(option.package_path, *package_search_path, value, from_command_line);
      break;
    case 'P':
      // From the command line registered once option reading ends, in the
      // order given; from a file at once.
      if (from_command_line)
        new TZEHashObject(&option.packages, value);
      else
        register_package_name(value, true, true);
      break;
    case 'r':
      pending_message_file_name = value;
      note_option_input(value);
      break;
    case 'R':
      res_linker_name = value;
      break;
    case 't':
      file_search_variants = {fsv_as_written, fsv_lower_case};
      emit_message(msg_general_reduced_file_search_not_searching_for);
      break;
    case 'u':
      add_search_directories(option.unit_path, *unit_search_path, value, from_command_line);
      break;
    case 'U':
      unit_output_dir = normalise_dir_path(value, true);
      break;
    case 'w':
      wpo_feedback_input_file = feedback_file_name(text, value);
      note_option_input(wpo_feedback_input_file);
      break;
    case 'W':
      wpo_feedback_output_file = feedback_file_name(text, value);
      break;
    default:  // also "f": no framework directories on WebAssembly
      report_illegal_option(text);
  }
}

// ---------------------------------------------------------------------------
// -I, -e, -o

void interpret_include_option(TOption& option, const std::string&, std::string& rest,
                              bool from_command_line) {
  // Appended in both cases, so that -I lines of a file come after its -Fi.
  check_directory_list(rest);
  if (from_command_line)
    option.include_path.add_directories(rest, false);
  else
    include_search_path->add_directories(rest, false);
}

void interpret_exe_path_option(TOption&, const std::string&, std::string& rest) {
  check_path_limits(rest);
  compiler_exe_path = normalise_dir_path(rest, false);
}

void interpret_output_option(TOption&, const std::string& text, std::string& rest) {
  if (rest.empty()) report_illegal_option(text);
  std::string value = rest;
  expand_build_macros(value, true);
  // The whole name: one the system cannot take is an error, never cut.
  check_path_limits(value);
  const std::size_t start = file_part_start(value);
  output_exe_name = value.substr(start);
  // A device or a pipe (/dev/null, a FIFO) gets the program and nothing
  // else: its folder does not become the output folder of the objects.
  if (is_special_output(value)) {
    output_exe_special_path = value;
    return;
  }
  output_exe_special_path.clear();
  if (start > 0) exe_unit_output_dir = normalise_dir_path(value.substr(0, start), true);
}

// ---------------------------------------------------------------------------
// -d, -u

void interpret_define_option(TOption&, const std::string& text, std::string& rest) {
  // The ":=" is the one written in the option, found before the macros
  // are replaced; a replacement inside the name can move it, so the
  // positions are kept within the replaced text.
  const std::size_t assign = rest.find(":=");
  std::string value = rest;
  expand_build_macros(value, true);
  if (assign == std::string::npos) {
    check_identifier(value, text, "-d");
    define_predefined_macro(value);
    return;
  }
  const std::string name = value.substr(0, std::min(assign, value.size()));
  check_identifier(name, text, "-d");
  const std::string macro_value = assign + 2 <= value.size() ? value.substr(assign + 2)
                                                             : std::string();
  if (startup_settings.module_switch_set.contains(cs_support_macro))
    set_predefined_macro_value(name, macro_value);
  else
    set_predefined_compile_time_variable(name, macro_value);
}

void interpret_undefine_option(TOption&, const std::string& text, std::string& rest) {
  check_identifier(rest, text, "-u");
  undefine_predefined_macro(rest);
}

// ---------------------------------------------------------------------------
// -D: module definition file and the texts of the executable

void interpret_deffile_option(TOption&, const std::string& text, std::string& rest) {
  tglobalswitches& switches = startup_settings.global_switch_set;
  if (rest.empty()) {
    switches.include(cs_link_deffile);
    return;
  }
  for (std::size_t j = 0; j < rest.size(); ++j) {
    switch (rest[j]) {
      case '-':
        switches.exclude(cs_link_deffile);
        window_api_flag = false;
        break;
      case 'd':
        switches.include(cs_link_deffile);
        description_text = rest.substr(j + 1);
        cut_short(description_text);
        return;
      case 'D':
        date_text = rest.substr(j + 1);
        cut_short(date_text);
        return;
      case 'T':
        time_text = rest.substr(j + 1);
        cut_short(time_text);
        return;
      case 'v':
        switches.include(cs_link_deffile);
        dll_version_text = rest.substr(j + 1);
        cut_short(dll_version_text);
        parse_dll_version(dll_version_text);
        return;
      case 'w':
        switches.include(cs_link_deffile);
        window_api_flag = true;
        break;
      default:
        report_illegal_option(text);
    }
  }
}
