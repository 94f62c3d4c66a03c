// The handlers of the path, output, define, target, linking, help and
// information options, the configuration-file reader and the predefined
// symbols, in the simple form the option reader needs for now: the target
// option selects a registered target, defines and undefines reach the macro
// table, paths reach the option object and the search paths, option files
// are read line by line.  Options of these groups that are not handled here
// are accepted without effect.

#include <cstdio>
#include <fstream>

#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

namespace {

// Accepts ASCII letters, digits and the underscore only, with no digit in front: "_a1" passes,
// "1a" fails at the first-character test, and an empty name is refused before name[0] is looked
// at.
bool is_identifier(const std::string& name) {
  if (name.empty()) return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Comes back quietly only for a usable name. An empty name is reported with the option's own
// letters, a malformed one with the whole option text, and both then end option reading with exit
// code 1.
void check_identifier(const std::string& name, const std::string& text, const char* option) {
  if (is_identifier(name)) return;
  if (name.empty())
    emit_message_1arg(msg_option_argument_to_is_missing, option);
  else
    emit_message_1arg(msg_option_malformed_parameter, text);
  stop_options(1);
}

// Lists from the command line wait in the option object, while those from a file go straight into
// the global list. The final true puts a file's directories in front of the ones already there.
void add_search_directories(TSearchPathList& option_list, TSearchPathList& global_list,
                            const std::string& directories, bool from_command_line) {
  if (from_command_line)
    option_list.add_directories(directories, false);
  else
    global_list.add_directories(directories, true);
}

// Removes tabs, blanks and commas from both ends.
std::string trim_option_line(const std::string& line) {
  // The set also holds the carriage return, because std::getline strips only the line feed and a
  // file with CRLF line ends would otherwise leave it at the end of the option.
  const std::size_t first = line.find_first_not_of("\t ,\r");
  // A line made only of these characters has no first position to keep, and substr would throw if
  // it were given npos.
  if (first == std::string::npos) return std::string();
  const std::size_t last = line.find_last_not_of("\t ,\r");
  // For a tab, "-dX", a comma and a carriage return, first is 1 and last is 3, so three characters
  // remain: "-dX".
  return line.substr(first, last - first + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Path, output and define options

void interpret_path_option(TOption& option, const std::string& text, std::string& rest,
                           bool from_command_line) {
  // Has to come first: the letter is taken from rest[0], and substr(1) throws on an empty string.
  if (rest.empty()) report_illegal_option(text);
  const char letter = rest[0];
  std::string value = rest.substr(1);
  // Expanded after the letter has been split off, so a replacement can change the value but not
  // which case is chosen.
  expand_build_macros(value, true);
  switch (letter) {
    case 'i':
      add_search_directories(option.include_path, *include_search_path, value, from_command_line);
      break;
    case 'l':
      add_search_directories(option.library_path, *library_search_path, value, from_command_line);
      break;
    case 'o':
      add_search_directories(option.object_path, *object_search_path, value, from_command_line);
      break;
    case 'u':
      add_search_directories(option.unit_path, *unit_search_path, value, from_command_line);
      break;
    // The E and U folders are single values, so a later option replaces an earlier one, whereas
    // the search lists above keep growing.
    case 'E': exe_unit_output_dir = normalise_dir_path(value, false); break;
    case 'U': unit_output_dir = normalise_dir_path(value, false); break;
    default: break;
  }
}

void interpret_include_option(TOption& option, const std::string&, std::string& rest,
                              bool from_command_line) {
  // Both branches pass false, so directories from a file are appended here, unlike those of -Fi,
  // which go in with true.
  if (from_command_line)
    option.include_path.add_directories(rest, false);
  else
    include_search_path->add_directories(rest, false);
}

void interpret_exe_path_option(TOption&, const std::string&, std::string& rest) {
  compiler_exe_path = normalise_dir_path(rest, false);
}

void interpret_output_option(TOption&, const std::string& text, std::string& rest) {
  if (rest.empty()) report_illegal_option(text);
  std::string value = rest;
  // Expansion comes before the search for the slash, so folders brought in by a macro end up in
  // the directory part.
  expand_build_macros(value, true);
  const std::size_t slash = value.rfind('/');
  // The slash stays with the folder: "out/bin/prog" has its last slash at 7 and gives "out/bin/"
  // and "prog", and "/prog" still gives "/". A name without a slash leaves the output folder as it
  // was.
  if (slash != std::string::npos) exe_unit_output_dir = normalise_dir_path(value.substr(0, slash + 1), false);
  output_exe_name = slash == std::string::npos ? value : value.substr(slash + 1);
}

void interpret_define_option(TOption&, const std::string& text, std::string& rest) {
  const std::size_t assign = rest.find(":=");
  std::string value = rest;
  expand_build_macros(value, true);
  const std::string name = assign == std::string::npos ? value : value.substr(0, assign);
  check_identifier(name, text, "-d");
  // Without ":=" the symbol is merely defined. With it, cs_support_macro decides whether the text
  // becomes a macro value or a compile-time variable. "LEVEL:=3" has assign at 5, so the name is
  // "LEVEL" and the value, from position 7, is "3".
  if (assign == std::string::npos)
    define_predefined_macro(name);
  else if (startup_settings.module_switch_set.contains(cs_support_macro))
    set_predefined_macro_value(name, value.substr(assign + 2));
  else
    set_predefined_compile_time_variable(name, value.substr(assign + 2));
}

void interpret_undefine_option(TOption&, const std::string& text, std::string& rest) {
  check_identifier(rest, text, "-u");
  undefine_predefined_macro(rest);
}

void interpret_deffile_option(TOption&, const std::string&, std::string&) {}

// ---------------------------------------------------------------------------
// Target and linking options

void interpret_target_option(TOption& option, const std::string& text, std::string& rest) {
  const std::string name = upper_string(rest);
  // The first accepted target wins. Later ones are only compared with it, ignoring case: the same
  // name passes silently, another one gives a message and changes nothing.
  if (option.chosen_target == system_none) {
    // define_target_symbols reads target_info, so the symbols of the present target must be
    // removed before set_target and those of the new one defined after it.
    define_target_symbols(false);
    const tsystem system = find_system_by_string(name);
    if (system == system_none) report_illegal_option(text);
    option.chosen_target = system;
    set_target(system);
    define_target_symbols(true);
  } else if (name != upper_string(target_info.short_name)) {
    emit_message_1arg(msg_option_target_is_already_set_to, target_info.short_name);
  }
}

// The first subtarget stays. Repeating it in any letter case is accepted silently, and a different
// one is reported and dropped.
void interpret_subtarget_option(TOption& option, const std::string&, std::string& rest) {
  const std::string name = upper_string(rest);
  if (name.empty()) {
    emit_message_1arg(msg_option_argument_to_is_missing, "-t");
  } else if (!option.subtarget.empty() && option.subtarget != name) {
    emit_message_1arg(msg_option_subtarget_is_already_set_to, option.subtarget);
  } else {
    // Stored in upper case, the form define_base_symbols appends to its prefix: "mini" leads to
    // ZEK_SUBTARGET_MINI.
    option.subtarget = name;
  }
}

void interpret_cpu_option(TOption& option, const std::string&, std::string& rest) {
  option.target_cpu_text = rest;
}

void interpret_target_specific_option(TOption&, const std::string& text, std::string& rest) {
  if (!rest.empty()) report_illegal_option(text);
}

void interpret_link_option(TOption&, const std::string&, std::string&) {}

void interpret_script_option(TOption&, const std::string&, std::string&) {}

void interpret_no_link_option(TOption&, const std::string& text, std::string& rest) {
  const bool off = read_sign(rest, 0, text, true);
  // Any text still in rest once read_sign has dealt with the sign is refused.
  if (!rest.empty()) report_illegal_option(text);
  if (off)
    startup_settings.global_switch_set.exclude(cs_link_nolink);
  else
    startup_settings.global_switch_set.include(cs_link_nolink);
}

void interpret_linker_option(TOption&, const std::string& text, std::string& rest) {
  if (rest.empty()) report_illegal_option(text);
  // The leading blank keeps successive options apart: "-s" followed by "-x" adds " -s -x".
  linker_options += " " + rest;
}

void interpret_no_config_option(TOption&, const std::string& text, std::string& rest) {
  if (!rest.empty()) report_illegal_option(text);
  no_default_config = true;
}

void interpret_exe_suffix_option(TOption&, const std::string&, std::string& rest) {
  emit_message_1arg(msg_option_ignoring_compiler_executable_suffix, rest);
}

// ---------------------------------------------------------------------------
// Help and information

void interpret_help_option(TOption& option, const std::string&, std::string& rest, bool wait) {
  // Must be set before the pages are written, since write_help_pages finishes by ending option
  // reading.
  option.no_press_enter = !wait;
  write_help_pages();
  (void)rest;
}

void interpret_logo_option(TOption& option, const std::string& text, std::string& rest) {
  // A true result from read_sign means "off", as in interpret_no_link_option, hence the negation.
  option.show_logo = !read_sign(rest, 0, text, true);
  if (!rest.empty()) report_illegal_option(text);
}

// Without letters the information is written at once. Otherwise the letters of several options add
// up, "V" and then "D" giving "VD", until write_quick_information answers them together.
void interpret_info_option(TOption& option, const std::string&, std::string& rest) {
  if (rest.empty()) write_information(rest);
  option.quick_info += rest;
}

// Writes the logo once per option object, however many writers ask for it. Without a current
// option there is no flag to remember this, so each call writes it.
void write_logo() {
  if (current_option != nullptr) {
    if (current_option->logo_written) return;
    current_option->logo_written = true;
  }
  std::string text = message_text(msg_option_logo);
  std::size_t start = 0;
  // With <= the piece after a final line feed counts too: "A\n" gives "A" and then an empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    emit_text(vl_normal, text.substr(start, end - start));
    start = end + 1;
  }
}

void write_help_pages() {
  write_logo();
  const std::string text = message_text(msg_option_help_pages);
  std::size_t start = 0;
  // With < a final line feed adds no empty line, unlike the loop in write_logo.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    emit_text(vl_normal, text.substr(start, end - start));
    start = end + 1;
  }
  stop_options(0);
}

void write_information(const std::string&) {
  write_logo();
  stop_options(0);
}

// Needs a current option, as the pointer is used without a test. The letters "VD" produce the
// version, a blank and the build date on one line; an unknown letter is reported together with the
// whole collected string.
void write_quick_information() {
  std::string output;
  const std::string& letters = current_option->quick_info;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    std::string value;
    switch (letters[i]) {
      case 'V':
      case 'W': value = short_version_text(); break;
      case 'D': value = zek_build_date; break;
      default: report_illegal_option("-i" + letters);
    }
    if (!output.empty()) output += ' ';
    output += value;
  }
  // Nothing was asked for, so option reading carries on; once something is printed, it ends with
  // code 0.
  if (output.empty()) return;
  std::puts(output.c_str());
  stop_options(0);
}

// ---------------------------------------------------------------------------
// Configuration and response files: option lines and comments

void interpret_file(const std::string& file_name) {
  TOption& option = *current_option;
  // Counts files being read inside one another: the fifteenth level is accepted, the sixteenth
  // gives the message. The decrement at the end keeps files read one after another from adding up.
  if (++option.file_level > 15) emit_message(msg_option_too_many_config_files_nested);
  emit_message_1arg(msg_option_reading_options_from_file, file_name);
  std::ifstream file(file_name);
  if (!file) emit_message_1arg(msg_option_unable_to_open_file, file_name);
  emit_message_1arg(msg_option_start_of_reading_config_file, file_name);
  // Selects the closing message. Only lines beginning with "-" or "@" set it, so a file of
  // comments and illegal lines counts as having no option.
  bool option_read = false;
  std::string line;
  while (std::getline(file, line)) {
    const std::string text = trim_option_line(line);
    // Tested on the trimmed text, so an indented ";" or "#" also starts a comment.
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '-' || text[0] == '@') {
      option_read = true;
      interpret_option(text, false);
    } else {
      emit_message_1arg(msg_option_illegal_parameter, text);
    }
  }
  if (option_read)
    emit_message_1arg(msg_option_end_of_reading_config_file, file_name);
  else
    emit_message_1arg(msg_option_no_option_inside_config_file, file_name);
  --option.file_level;
}

// ---------------------------------------------------------------------------
// Predefined symbols

void define_target_symbols(bool define) {
  // Used in both directions, so a call with false removes the same names that a call with true
  // defined, provided target_info has not changed in between. Empty names are skipped, which makes
  // doubled or trailing semicolons harmless.
  const auto set = [define](const std::string& name) {
    if (name.empty()) return;
    if (define)
      define_predefined_macro(name);
    else
      undefine_predefined_macro(name);
  };
  set(target_info.short_name);
  const std::string& list = target_info.extra_defines;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    // The last name has no semicolon after it and runs to the end of the list: "A;B" gives "A",
    // then "B".
    if (end == std::string::npos) end = list.size();
    set(list.substr(start, end - start));
    start = end + 1;
  }
}

void define_base_symbols() {
  define_predefined_macro("ZEK");
  // The subtarget symbol appears only if the subtarget was already stored when this runs.
  if (current_option != nullptr && !current_option->subtarget.empty())
    define_predefined_macro("ZEK_SUBTARGET_" + current_option->subtarget);
}

void define_processor_symbols() {
  // The names are looked up by the kinds set at the time of the call. Nothing here removes symbols
  // of earlier kinds, so the settings should be final by then.
  define_predefined_macro(std::string("CPU") + cpu_type_names[startup_settings.target_cpu_kind]);
  define_predefined_macro(std::string("FPU") + fpu_type_names[startup_settings.fpu_kind]);
}

void define_endian_symbols() {
  // Any value other than endian_little is treated as big-endian.
  const bool little = target_info.endian == endian_little;
  // One pair is defined while the other is undefined, so a repeated call after a change of target
  // does not leave both byte orders set.
  for (const char* name : {"ENDIAN_LITTLE", "ZEK_LITTLE_ENDIAN"})
    little ? define_predefined_macro(name) : undefine_predefined_macro(name);
  for (const char* name : {"ENDIAN_BIG", "ZEK_BIG_ENDIAN"})
    little ? undefine_predefined_macro(name) : define_predefined_macro(name);
}

// Keeps the macro table and the global switches in step: static linking is turned on in both, and
// the smart and dynamic variants are cleared in both, whatever was set before.
void select_default_link_type() {
  undefine_predefined_macro("ZEK_LINK_SMART");
  define_predefined_macro("ZEK_LINK_STATIC");
  undefine_predefined_macro("ZEK_LINK_DYNAMIC");
  startup_settings.global_switch_set.include(cs_link_static);
  startup_settings.global_switch_set.exclude(cs_link_smart);
  startup_settings.global_switch_set.exclude(cs_link_shared);
}

void define_version_and_feature_symbols() {}
