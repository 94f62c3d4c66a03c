// The target and linking options.

#include <cstdio>
#include <fstream>

#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

// ---------------------------------------------------------------------------
// Target and linking options

void interpret_target_option(TOption& option, const std::string& text, std::string& rest) {
  const std::string name = upper_string(rest);
  if (option.chosen_target == system_none) {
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

void interpret_subtarget_option(TOption& option, const std::string&, std::string& rest) {
  const std::string name = upper_string(rest);
  if (name.empty()) {
    emit_message_1arg(msg_option_argument_to_is_missing, "-t");
  } else if (!option.subtarget.empty() && option.subtarget != name) {
    emit_message_1arg(msg_option_subtarget_is_already_set_to, option.subtarget);
  } else {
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
  if (!rest.empty()) report_illegal_option(text);
  if (off)
    startup_settings.global_switch_set.exclude(cs_link_nolink);
  else
    startup_settings.global_switch_set.include(cs_link_nolink);
}

void interpret_linker_option(TOption&, const std::string& text, std::string& rest) {
  if (rest.empty()) report_illegal_option(text);
  linker_options += " " + rest;
}

void interpret_no_config_option(TOption&, const std::string& text, std::string& rest) {
  if (!rest.empty()) report_illegal_option(text);
  no_default_config = true;
}

void interpret_exe_suffix_option(TOption&, const std::string&, std::string& rest) {
  emit_message_1arg(msg_option_ignoring_compiler_executable_suffix, rest);
}
