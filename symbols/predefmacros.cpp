#include "symbols/predefmacros.h"

#include "base/cutils.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

tpredefinedmacro::tpredefinedmacro(std::string_view name) : tsym(macrosym, name) {}

namespace {

// The target-switch parser defines and undefines the symbols of target
// switches through these hooks.
[[maybe_unused]] const bool hooks_installed = [] {
  define_predefined_macro_hook = define_predefined_macro;
  undefine_predefined_macro_hook = undefine_predefined_macro;
  return true;
}();

// Macros defined before the symbol globals exist (only tests do that) go
// into an initial macro table made on demand.
TSymtable* ensure_initial_macro_symtable() {
  if (initial_macro_symtable == nullptr) initial_macro_symtable = new tmacrosymtable(false);
  return initial_macro_symtable;
}

tpredefinedmacro* macro_in(const TSymtable* table, std::string_view key) {
  if (table == nullptr) return nullptr;
  return dynamic_cast<tpredefinedmacro*>(table->find_symbol(key));
}

// The table new macros go into: the current module's local macro table, or
// the initial one while no module is current (or the module has none).
TSymtable* definition_table() {
  if (current_module != nullptr)
    if (TSymtable* local = symlookup_link->local_macro_symtable(current_module)) return local;
  return ensure_initial_macro_symtable();
}

// The macro of the name, made (undefined, without value) when absent.
tpredefinedmacro* existing_or_new_macro(const std::string& name) {
  const std::string key = upper_string(name);
  if (tpredefinedmacro* macro = lookup_macro(key)) return macro;
  TSymtable* table = definition_table();
  if (tpredefinedmacro* macro = macro_in(table, key)) return macro;
  auto* macro = new tpredefinedmacro(key);
  table->add_symbol(macro, true);
  return macro;
}

}  // namespace

tpredefinedmacro* lookup_macro(std::string_view key) {
  if (current_module != nullptr)
    if (tpredefinedmacro* macro =
            macro_in(symlookup_link->local_macro_symtable(current_module), key))
      return macro;
  if (macro_symtable_stack == nullptr) return macro_in(initial_macro_symtable, key);
  for (psymtablestackitem item = macro_symtable_stack->top_item; item != nullptr; item = item->next)
    if (tpredefinedmacro* macro = macro_in(item->symtable, key)) return macro;
  return nullptr;
}

bool macro_is_defined(const std::string& name) {
  tpredefinedmacro* macro = lookup_macro(upper_string(name));
  if (macro == nullptr) return false;
  macro->is_used = true;
  return macro->defined;
}

void define_predefined_macro(const std::string& name) {
  if (name.empty()) report_internal_error(2004121202);
  tpredefinedmacro* macro = existing_or_new_macro(name);
  emit_message_1arg(msg_parser_macro_defined, macro->name());
  macro->defined = true;
}

void set_predefined_macro_value(const std::string& name, const std::string& value) {
  if (name.empty()) report_internal_error(2004121203);
  tpredefinedmacro* macro = existing_or_new_macro(name);
  macro->is_compile_time_variable = false;
  macro->value.clear();
  macro->has_value = true;
  emit_message_2args(msg_parser_macro_set_to, macro->name(), value);
  macro->value = value;
  macro->defined = true;
}

void set_predefined_compile_time_variable(const std::string& name, const std::string& value) {
  if (name.empty()) report_internal_error(2004121204);
  tpredefinedmacro* macro = existing_or_new_macro(name);
  macro->is_compile_time_variable = true;
  macro->value.clear();
  emit_message_2args(msg_parser_macro_set_to, macro->name(), value);
  macro->value = value;
  macro->defined = true;
}

void undefine_predefined_macro(const std::string& name) {
  if (name.empty()) report_internal_error(2004121205);
  tpredefinedmacro* macro = lookup_macro(upper_string(name));
  if (macro == nullptr) return;
  emit_message_1arg(msg_parser_macro_undefined, macro->name());
  macro->defined = false;
  macro->is_compile_time_variable = false;
  macro->value.clear();
}

const tpredefinedmacro* find_predefined_macro(const std::string& name) {
  return lookup_macro(upper_string(name));
}

void clear_predefined_macros() { ensure_initial_macro_symtable()->clear(); }
