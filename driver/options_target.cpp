// The target and linking options: -T, -t, -P, -W, -X, -s, -E, -k, -n and
// -x.
//
// -T, -t, -X, -n and -x are also read in the first pass over the command
// line, which reads it again in full afterwards.  Their messages are given
// in the second pass only, so that one option gives each message once and
// is counted once.

#include "driver/options_target.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

namespace {

// -XL followed by a letter; the walk ends after it.
void interpret_link_library_option(TOption& option, const std::string& text, std::string& rest,
                                   std::size_t j) {
  if (j + 1 >= rest.size()) report_illegal_option(text);
  // "A" and "O" take their value from the third character of the rest:
  // "L" is meant to be the first letter after "-X".
  switch (rest[j + 1]) {
    case 'A':
      if (!lib_subst_map->add_key_value(rest.substr(std::min<std::size_t>(2, rest.size()))))
        report_illegal_option(text);
      break;
    case 'D':
      switch_to(cs_link_no_default_lib_order, true);
      break;
    case 'L':
      if (read_sign(rest, j + 2, text, false)) {
        switch_to(cs_link_lld, false);
      } else {
        switch_to(cs_link_lld, true);
        switch_to(cs_link_extern, true);
      }
      option.linker_kind_chosen = true;
      break;
    case 'O':
      if (!lib_order_map->add_key_weight(rest.substr(std::min<std::size_t>(2, rest.size()))))
        report_illegal_option(text);
      break;
    default:
      report_illegal_option(text);
  }
}

}  // namespace

void select_link_type(tlinktype link_type) {
  static const struct {
    tglobalswitch link_switch;
    const char* symbol;
  } link_types[] = {{cs_link_static, "ZEK_LINK_STATIC"},
                    {cs_link_smart, "ZEK_LINK_SMART"},
                    {cs_link_shared, "ZEK_LINK_DYNAMIC"}};
  for (std::size_t i = 0; i < std::size(link_types); ++i) {
    if (i == link_type) continue;
    switch_to(link_types[i].link_switch, false);
    undefine_predefined_macro(link_types[i].symbol);
  }
  switch_to(link_types[link_type].link_switch, true);
  define_predefined_macro(link_types[link_type].symbol);
}

// ---------------------------------------------------------------------------
// Target, subtarget, processor

void interpret_target_option(TOption& option, const std::string& text, std::string& rest) {
  const std::string name = upper_string(rest);
  if (option.chosen_target == system_none) {
    define_target_symbols(false);
    const tsystem system = find_system_by_string(name);
    if (system == system_none) report_illegal_option(text);
    option.chosen_target = system;
    set_target(system);
    define_target_symbols(true);
  } else if (!option.first_pass && name != upper_string(target_info.short_name)) {
    // The first choice stays.
    emit_message_1arg(msg_option_target_is_already_set_to, target_info.short_name);
  }
}

void interpret_subtarget_option(TOption& option, const std::string&, std::string& rest) {
  std::string name = upper_string(rest);
  cut_short(name);
  if (name.empty()) {
    if (!option.first_pass) emit_message_1arg(msg_option_argument_to_is_missing, "-t");
  } else if (!option.subtarget.empty() && option.subtarget != name) {
    if (!option.first_pass)
      emit_message_1arg(msg_option_subtarget_is_already_set_to, option.subtarget);
  } else {
    option.subtarget = std::move(name);
    subtarget_name = lower_string(option.subtarget);
  }
}

void interpret_cpu_option(TOption& option, const std::string&, std::string& rest) {
  option.target_cpu_text = rest;
}

// Every -W letter belongs to another system.
void interpret_target_specific_option(TOption&, const std::string& text, std::string& rest) {
  if (!rest.empty()) report_illegal_option(text);
}

// ---------------------------------------------------------------------------
// -X: executable and linking

void interpret_link_option(TOption& option, const std::string& text, std::string& rest) {
  for (std::size_t j = 0; j < rest.size(); ++j) {
    switch (rest[j]) {
      case '-':
        switch_to(cs_link_strip, false);
        switch_to(cs_link_staticflag, false);
        switch_to(cs_link_map, false);
        select_link_type(lt_static);
        break;
      case 'a': switch_to(cs_large, !read_sign(rest, j + 1, text, false)); break;
      case 'c': link_shared_flag = true; break;
      case 'd': no_default_library_path = true; break;
      case 'D':
        select_link_type(lt_dynamic);
        option.link_type_chosen = true;
        break;
      case 'e':
        if (read_sign(rest, j + 1, text, false)) {
          switch_to(cs_link_extern, false);
          option.internal_linker_chosen = true;
        } else {
          switch_to(cs_link_extern, true);
        }
        break;
      case 'f': switch_to(cs_link_pthread, true); break;
      case 'g': switch_to(cs_link_separate_dbg_file, !read_sign(rest, j + 1, text, false)); break;
      case 'i':
        if (read_sign(rest, j + 1, text, false)) {
          switch_to(cs_link_extern, true);
        } else {
          switch_to(cs_link_extern, false);
          option.internal_linker_chosen = true;
        }
        break;
      case 'l':
        if (j + 1 >= rest.size() || rest[j + 1] != 'S') report_illegal_option(text);
        llvm_utilities_suffix = rest.substr(j + 2);
        return;
      case 'L':
        interpret_link_library_option(option, text, rest, j);
        return;
      case 'm': switch_to(cs_link_map, !read_sign(rest, j + 1, text, false)); break;
      case 'M':
        // "M", "P" and "R" are meant to be the first letter after "-X".
        main_routine_name = rest.substr(1);
        cut_short(main_routine_name);
        return;
      case 'n': switch_to(cs_link_native, !read_sign(rest, j + 1, text, false)); break;
      case 'p': break;
      case 'P':
        binutils_prefix = rest.substr(1);
        expand_build_macros(binutils_prefix, true);
        return;
      case 'r':
        if (!option.first_pass)
          emit_message_1arg(msg_option_option_is_ignored_for_the_current, "-Xr");
        return;
      case 'R':
        sysroot = rest.substr(1);
        expand_build_macros(sysroot, false);
        return;
      case 's': switch_to(cs_link_strip, !read_sign(rest, j + 1, text, false)); break;
      case 'S':
        select_link_type(lt_static);
        option.link_type_chosen = true;
        break;
      case 't': switch_to(cs_link_staticflag, true); break;
      case 'u':
        if (!option.first_pass)
          emit_message_1arg(msg_option_option_is_ignored_for_the_current, "-Xu");
        break;
      case 'v': switch_to(cs_link_opt_vtable, !read_sign(rest, j + 1, text, false)); break;
      case 'V':
        if (read_sign(rest, j + 1, text, false)) {
          switch_to(cs_link_vlink, false);
        } else {
          switch_to(cs_link_vlink, true);
          switch_to(cs_link_extern, true);
        }
        option.linker_kind_chosen = true;
        break;
      case 'X':
        select_link_type(lt_smart);
        option.link_type_chosen = true;
        break;
      default:  // also "9": no such linking on WebAssembly
        report_illegal_option(text);
    }
  }
}

// ---------------------------------------------------------------------------
// -s, -E, -k, -n, -x

void interpret_script_option(TOption&, const std::string& text, std::string& rest) {
  if (read_sign(rest, 0, text, false)) {
    if (!rest.empty()) report_illegal_option(text);
    switch_to(cs_asm_extern, false);
    switch_to(cs_link_nolink, false);
    switch_to(cs_link_extern, false);
    return;
  }
  switch_to(cs_asm_extern, true);
  switch_to(cs_link_nolink, true);
  switch_to(cs_link_extern, true);
  if (rest.empty()) return;
  if (rest == "h") {
    // Scripts that run on the host.
    switch_to(cs_link_on_target, false);
    switch_to(cs_assemble_on_target, false);
  } else if (rest == "t") {
    // Scripts that assemble and link on the target.
    switch_to(cs_link_on_target, true);
    switch_to(cs_assemble_on_target, true);
  } else if (rest == "T") {
    // Only linking is scripted, for the target.
    switch_to(cs_link_on_target, true);
    switch_to(cs_asm_extern, false);
  } else if (rest == "r") {
    // Register allocation is skipped and the assembler file kept.
    switch_to(cs_no_regalloc, true);
    switch_to(cs_asm_leave, true);
  } else {
    report_illegal_option(text);
  }
}

void interpret_no_link_option(TOption&, const std::string& text, std::string& rest) {
  const bool off = read_sign(rest, 0, text, true);
  if (!rest.empty()) report_illegal_option(text);
  switch_to(cs_link_nolink, !off);
}

void interpret_linker_option(TOption&, const std::string& text, std::string& rest) {
  if (rest.empty()) report_illegal_option(text);
  linker_options += ' ';
  linker_options += rest;
}

void interpret_no_config_option(TOption&, const std::string& text, std::string& rest) {
  if (!rest.empty()) report_illegal_option(text);
  no_default_config = true;
}

void interpret_exe_suffix_option(TOption& option, const std::string&, std::string& rest) {
  if (!option.first_pass) emit_message_1arg(msg_option_ignoring_compiler_executable_suffix, rest);
}
