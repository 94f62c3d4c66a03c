#include "symbols/predefmacros.h"

#include <unordered_map>

#include "base/cutils.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "msgidx.h"

namespace {

std::unordered_map<std::string, tpredefinedmacro>& macro_table() {
  static std::unordered_map<std::string, tpredefinedmacro> table;
  return table;
}

// The macro of the name, made (undefined, without value) when absent.
tpredefinedmacro& macro_of(const std::string& name) {
  std::string key = upper_string(name);
  auto [it, inserted] = macro_table().try_emplace(key);
  if (inserted) it->second.key = std::move(key);
  return it->second;
}

void store_value(tpredefinedmacro& macro, const std::string& value, bool compile_time_variable) {
  macro.is_compile_time_variable = compile_time_variable;
  macro.has_value = !compile_time_variable;
  emit_message_2args(msg_parser_macro_set_to, macro.key, value);
  macro.value = value;
  macro.defined = true;
}

// The target-switch parser defines and undefines the symbols of target
// switches through these hooks.
[[maybe_unused]] const bool hooks_installed = [] {
  define_predefined_macro_hook = define_predefined_macro;
  undefine_predefined_macro_hook = undefine_predefined_macro;
  return true;
}();

}  // namespace

void define_predefined_macro(const std::string& name) {
  if (name.empty()) report_internal_error(2004121202);
  tpredefinedmacro& macro = macro_of(name);
  emit_message_1arg(msg_parser_macro_defined, macro.key);
  macro.defined = true;
}

void set_predefined_macro_value(const std::string& name, const std::string& value) {
  if (name.empty()) report_internal_error(2004121203);
  store_value(macro_of(name), value, false);
}

void set_predefined_compile_time_variable(const std::string& name, const std::string& value) {
  if (name.empty()) report_internal_error(2004121204);
  store_value(macro_of(name), value, true);
}

void undefine_predefined_macro(const std::string& name) {
  if (name.empty()) report_internal_error(2004121205);
  auto it = macro_table().find(upper_string(name));
  if (it == macro_table().end()) return;
  tpredefinedmacro& macro = it->second;
  emit_message_1arg(msg_parser_macro_undefined, macro.key);
  macro.defined = false;
  macro.is_compile_time_variable = false;
  macro.has_value = false;
  macro.value.clear();
}

bool macro_is_defined(const std::string& name) {
  const tpredefinedmacro* macro = find_predefined_macro(name);
  return macro != nullptr && macro->defined;
}

const tpredefinedmacro* find_predefined_macro(const std::string& name) {
  auto it = macro_table().find(upper_string(name));
  return it == macro_table().end() ? nullptr : &it->second;
}

void clear_predefined_macros() { macro_table().clear(); }
