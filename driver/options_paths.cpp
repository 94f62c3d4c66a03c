// The path, output and define options.

#include <cstdio>
#include <fstream>

#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

namespace {

bool is_identifier(const std::string& name) {
  if (name.empty()) return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

void check_identifier(const std::string& name, const std::string& text, const char* option) {
  if (is_identifier(name)) return;
  if (name.empty())
    emit_message_1arg(msg_option_argument_to_is_missing, option);
  else
    emit_message_1arg(msg_option_malformed_parameter, text);
  stop_options(1);
}

void add_search_directories(TSearchPathList& option_list, TSearchPathList& global_list,
                            const std::string& directories, bool from_command_line) {
  if (from_command_line)
    option_list.add_directories(directories, false);
  else
    global_list.add_directories(directories, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Path, output and define options

void interpret_path_option(TOption& option, const std::string& text, std::string& rest,
                           bool from_command_line) {
  if (rest.empty()) report_illegal_option(text);
  const char letter = rest[0];
  std::string value = rest.substr(1);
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
    case 'E': exe_unit_output_dir = normalise_dir_path(value, false); break;
    case 'U': unit_output_dir = normalise_dir_path(value, false); break;
    default: break;
  }
}

void interpret_include_option(TOption& option, const std::string&, std::string& rest,
                              bool from_command_line) {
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
  expand_build_macros(value, true);
  const std::size_t slash = value.rfind('/');
  if (slash != std::string::npos) exe_unit_output_dir = normalise_dir_path(value.substr(0, slash + 1), false);
  output_exe_name = slash == std::string::npos ? value : value.substr(slash + 1);
}

void interpret_define_option(TOption&, const std::string& text, std::string& rest) {
  const std::size_t assign = rest.find(":=");
  std::string value = rest;
  expand_build_macros(value, true);
  const std::string name = assign == std::string::npos ? value : value.substr(0, assign);
  check_identifier(name, text, "-d");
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
