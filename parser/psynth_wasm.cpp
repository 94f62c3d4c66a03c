// The WebAssembly suspending and promising wrappers.  A routine imported
// with SUSPENDING is not imported itself: an import that takes the host's
// suspender as an extra parameter is declared instead, and the routine
// gets a body that passes the system unit's __zek_wasm_suspender to it.  A
// routine exported as promising gets a wrapper that takes the suspender,
// stores it and calls the routine; the wrapper is what is exported.  Both
// are written as text and parsed by the ordinary parser.

#include <string>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "link/link.h"
#include "parser/pgentext.h"
#include "parser/psynth.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"

namespace {

constexpr int32_t ie_unknown_parameter_mode = 2023061108;
constexpr int32_t ie_promising_without_asm_data = 2026123880;

constexpr const char* suspender_parameter = "__zek_wasm_susp: WasmExternRef";

bool is_function(const tprocdef* def) { return !def_is_void(def->return_def); }

// The type as a parameter declaration names it: open arrays and arrays of
// const by their element, every other type by its fully qualified name.
std::string parameter_type_name(tdef* type) {
  bool is_array = false;
  return thunk_type_name(type, false, is_array);
}

}  // namespace

std::string pascal_string_literal(const std::string& text) {
  // Printable characters go between quotes, a quote doubled; every other
  // byte is written by its code, so no name can end the literal early or
  // put a line break into the generated text.
  std::string result;
  result.reserve(text.size() + 2);
  bool quoted = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      if (!quoted) result += '\'';
      quoted = true;
      result += c;
      if (c == '\'') result += '\'';
    } else {
      if (quoted) result += '\'';
      quoted = false;
      result += '#';
      result += std::to_string(byte);
    }
  }
  if (quoted) result += '\'';
  if (result.empty()) result = "''";
  return result;
}

void suspender_parameter_declarations(std::string& text, const tprocdef* def) {
  if (def->para_list == nullptr) return;
  bool first = true;
  for (int32_t i = 0; i < def->para_list->count(); ++i) {
    const tparavarsym* para = def->para_list->item_at(i);
    if (para->var_options.contains(vo_is_hidden_para)) continue;
    if (!first) text += ';';
    first = false;
    switch (para->var_kind) {
      case vs_value: break;
      case vs_const: text += "const "; break;
      case vs_var: text += "var "; break;
      case vs_out: text += "out "; break;
      case vs_constref: text += "constref "; break;
      default: report_internal_error(ie_unknown_parameter_mode);
    }
    text += para->real_name;
    if (para->var_type != nullptr && para->var_type->kind != formaldef)
      text += ":" + parameter_type_name(para->var_type);
  }
}

std::string wasm_wrapper_heading(const std::string& name, const tprocdef* def, bool last) {
  std::string text = is_function(def) ? "function " : "procedure ";
  text += name + "(";
  if (!last) {
    text += suspender_parameter;
    text += ';';
    suspender_parameter_declarations(text, def);
    if (text.back() == ';') text.pop_back();
  } else {
    suspender_parameter_declarations(text, def);
    if (text.back() != '(') text += ';';
    text += suspender_parameter;
  }
  text += ')';
  if (is_function(def)) text += ": " + def->return_def->fully_qualified_type_name();
  return text;
}

std::string wasm_suspending_import_text(const tprocdef* def, bool last) {
  std::string text = wasm_wrapper_heading(wasm_suspending_import_name(def), def, last);
  // The module and the import name become string literals of their own,
  // so no character of either changes the declaration read back.
  text += "; external";
  if (def->import_dll != nullptr) text += " " + pascal_string_literal(*def->import_dll);
  if (def->import_name != nullptr)
    text += " name " + pascal_string_literal(*def->import_name);
  else if (def->import_number != 0)
    text += " index " + std::to_string(def->import_number);
  text += ';';
  return text;
}

std::string wasm_suspending_body_text(const tprocdef* def, bool last) {
  std::string text =
      "var __zek_wasm_suspender_copy:WasmExternRef; begin "
      "__zek_wasm_suspender_copy:=__zek_wasm_suspender; ";
  if (is_function(def)) text += " result:=";
  text += wasm_suspending_import_name(def) + "(";
  std::string arguments;
  synthetic_argument_list(arguments, def);
  if (!last) {
    text += "__zek_wasm_suspender_copy";
    if (!arguments.empty()) text += "," + arguments;
  } else {
    text += arguments;
    if (!arguments.empty()) text += ',';
    text += "__zek_wasm_suspender_copy";
  }
  text += ");";
  text += " __zek_wasm_suspender:=__zek_wasm_suspender_copy;";
  text += " end;";
  return text;
}

std::string wasm_promising_wrapper_text(const tprocdef* def, bool last) {
  std::string text = wasm_wrapper_heading(wasm_promising_export_name(def, last), def, last);
  text += "; begin __zek_wasm_suspender:=__zek_wasm_susp;";
  if (is_function(def)) text += " result:=";
  std::string qualifier;
  synthetic_unit_qualifier(qualifier, def);
  text += qualifier + def->proc_sym->real_name + "(";
  synthetic_argument_list(text, def);
  text += "); end;";
  return text;
}

void implement_wasm_suspending(tprocdef* def, bool last) {
  // The import first, while the routine still has its import data.
  parse_generated_routine(wasm_suspending_import_text(def, last), nullptr, false);
  // Then the routine becomes an ordinary one with a body.
  def->proc_options.exclude(po_external);
  def->proc_options.exclude(po_has_importdll);
  def->proc_options.exclude(po_has_importname);
  def->import_dll.reset();
  def->import_name.reset();
  def->import_number = 0;
  def->set_forward(true);
  parse_generated_routine(wasm_suspending_body_text(def, last), def, false);
}

tprocdef* create_wasm_promising_wrapper(tprocdef* def, bool last) {
  tprocdef* wrapper = nullptr;
  parse_generated_routine_to(wasm_promising_wrapper_text(def, last), nullptr, false, wrapper);
  return wrapper;
}

void export_wasm_promising_wrapper(tprocdef* def, bool last) {
  auto* wasm_routine = dynamic_cast<tcpuprocdef*>(def);
  if (wasm_routine == nullptr) report_internal_error(ie_promising_wrapper_routine_kind);
  const std::string& export_name = last ? wasm_routine->promising_last_export_name
                                        : wasm_routine->promising_first_export_name;
  if (export_name.empty()) return;
  tprocdef* wrapper = create_wasm_promising_wrapper(def, last);
  // A wrapper whose text did not parse has been reported at its place.
  if (wrapper == nullptr) return;
  if (current_asm_data == nullptr) report_internal_error(ie_promising_without_asm_data);
  current_asm_data->list(al_exports).append_item(
      new tai_export_name(export_name, wrapper->assembler_name(), ie_Func));
}

void implement_wasm_promising(tprocdef* def) {
  export_wasm_promising_wrapper(def, false);
  export_wasm_promising_wrapper(def, true);
}

std::string export_guard_text(const std::string& name, const tprocdef* def) {
  std::string text = is_function(def) ? "function " : "procedure ";
  text += name;
  std::string parameters;
  suspender_parameter_declarations(parameters, def);
  if (!parameters.empty()) text += "(" + parameters + ")";
  if (is_function(def)) text += ": " + def->return_def->fully_qualified_type_name();
  text += ';';
  // The guard is exported in the routine's place, so its parameters and
  // result travel as the routine's do.
  const char* convention = calling_convention_names[def->calling_convention];
  if (def->proc_options.contains(po_hascallingconvention) && *convention != '\0')
    text += std::string(" ") + convention + ";";
  text += " begin try ";
  if (is_function(def)) text += "result:=";
  std::string qualifier;
  synthetic_unit_qualifier(qualifier, def);
  text += qualifier + def->proc_sym->real_name + "(";
  synthetic_argument_list(text, def);
  text +=
      "); except repeat try \x01System.__zek_export_exception_escaped; except end; "
      "until false; end; end;";
  return text;
}

void make_export_guards() {
  auto* library = current_export_library;
  if (library == nullptr || library->guarded_exports.empty()) return;
  auto pending = std::move(library->guarded_exports);
  library->guarded_exports.clear();
  if (counted_errors() != 0) return;
  auto& guards = library->export_guards;
  for (auto& [item, def] : pending) {
    auto found = guards.find(def);
    if (found == guards.end()) {
      tprocdef* guard = nullptr;
      const std::string name =
          "__zek_export_guard_" + def->proc_sym->declared_name() + "_" + def->id_as_hex_text();
      parse_generated_routine_to(export_guard_text(name, def), nullptr, false, guard);
      // A text that did not parse has been reported at its place.
      if (guard == nullptr) continue;
      // Used by its exports, which no check of unused symbols sees.
      if (guard->proc_sym != nullptr) guard->proc_sym->use_count += 1;
      found = guards.emplace(def, guard->assembler_name()).first;
    }
    item->internal_name = found->second;
  }
}
