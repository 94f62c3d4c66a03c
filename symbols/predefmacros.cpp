/*
 * Looks up, defines and undefines macros across the current module's local table, the macro table
 * stack and the initial table. The defining operations share one path: the name is upper-cased, an
 * existing macro is reused wherever lookup finds it, and a new one is made only when none exists.
 * Undefining keeps the symbol in its table and resets its state, so a non-null macro is not
 * necessarily a defined one; is_defined decides.
 */
#include "symbols/predefmacros.h"

#include <cstdint>

#include "base/cutils.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

namespace {

// Macros defined before the symbol globals exist (only tests do that) go
// into an initial macro table made on demand.
TSymtable* ensure_initial_macro_symtable() {
  if (initial_macro_symtable == nullptr) initial_macro_symtable = new tmacrosymtable(false);
  return initial_macro_symtable;
}

// A missing table, an absent name and a symbol of another kind all give null, so callers need not
// test the table first.
tmacro* macro_in(const TSymtable* table, std::string_view key) {
  if (table == nullptr) return nullptr;
  return dynamic_cast<tmacro*>(table->find_symbol(key));
}

// The table new macros go into: the current module's local macro table, or
// the initial one while no module is current (or the module has none).
TSymtable* definition_table() {
  if (current_module != nullptr)
    if (TSymtable* local = current_module->local_macro_symtable) return local;
  return ensure_initial_macro_symtable();
}

// The macro of the name, made (undefined, without value) when absent.
tmacro* existing_or_new_macro(const std::string& name) {
  const std::string key = upper_string(name);
  // A macro found in an outer table is changed in place rather than hidden by a new local one.
  if (tmacro* macro = lookup_macro(key)) return macro;
  TSymtable* table = definition_table();
  // Lookup may not have searched this table: with a stack but no current module, it looks only at
  // the stack, while new macros go into the initial table. Without this second search the same key
  // could be added twice.
  if (tmacro* macro = macro_in(table, key)) return macro;
  auto* macro = new tmacro(key);
  table->add_symbol(macro, true);
  return macro;
}

// Copies the value's characters into the macro's value buffer.
void store_value(tmacro* macro, const std::string& value) {
  // The characters are copied without a terminator, so the length given to allocate_value marks
  // the end. An empty value still makes the allocation call but copies nothing.
  const int32_t length = static_cast<int32_t>(value.size());
  char* buffer = macro->allocate_value(length);
  if (length > 0) value.copy(buffer, value.size());
}

}  // namespace

tmacro* lookup_macro(std::string_view key) {
  if (current_module != nullptr)
    if (tmacro* macro = macro_in(current_module->local_macro_symtable, key))
      return macro;
  if (macro_symtable_stack == nullptr) return macro_in(initial_macro_symtable, key);
  // The first match from the top wins even when it is undefined, so an undefined macro in an inner
  // table hides a defined one further out.
  for (psymtablestackitem item = macro_symtable_stack->top_item; item != nullptr; item = item->next)
    if (tmacro* macro = macro_in(item->symtable, key)) return macro;
  return nullptr;
}

bool macro_is_defined(const std::string& name) {
  tmacro* macro = lookup_macro(upper_string(name));
  if (macro == nullptr) return false;
  // The mark is set before the state is tested, so asking about an undefined macro also counts as
  // use.
  macro->is_used = true;
  return macro->is_defined;
}

// Only is_defined changes here; a macro that already has a value keeps it.
void define_predefined_macro(const std::string& name) {
  if (name.empty()) report_internal_error(ie_define_macro_without_name);
  tmacro* macro = existing_or_new_macro(name);
  emit_message_1arg(msg_parser_macro_defined, macro->name());
  macro->is_defined = true;
}

void set_predefined_macro_value(const std::string& name, const std::string& value) {
  if (name.empty()) report_internal_error(ie_macro_value_without_name);
  tmacro* macro = existing_or_new_macro(name);
  macro->is_compile_time_variable = false;
  macro->clear_value();
  // Set for an empty value too, which keeps such a macro distinct from one defined without a
  // value.
  macro->has_value = true;
  emit_message_2args(msg_parser_macro_set_to, macro->name(), value);
  store_value(macro, value);
  macro->is_defined = true;
}

// Unlike set_predefined_macro_value, this leaves has_value as it finds it.
void set_predefined_compile_time_variable(const std::string& name, const std::string& value) {
  if (name.empty()) report_internal_error(ie_compile_time_variable_without_name);
  tmacro* macro = existing_or_new_macro(name);
  macro->is_compile_time_variable = true;
  emit_message_2args(msg_parser_macro_set_to, macro->name(), value);
  store_value(macro, value);
  macro->is_defined = true;
}

void undefine_predefined_macro(const std::string& name) {
  if (name.empty()) report_internal_error(ie_undefine_macro_without_name);
  // Plain lookup is used so that undefining an unknown name does not create a macro.
  tmacro* macro = lookup_macro(upper_string(name));
  if (macro == nullptr) return;
  emit_message_1arg(msg_parser_macro_undefined, macro->name());
  macro->is_defined = false;
  macro->is_compile_time_variable = false;
  macro->clear_value();
}

const tmacro* find_predefined_macro(const std::string& name) {
  return lookup_macro(upper_string(name));
}

// Macros in a module's local table, or in other tables on the stack, are not touched.
void clear_predefined_macros() { ensure_initial_macro_symtable()->clear(); }
