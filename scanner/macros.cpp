// The macro, include and output-name directives.

#include "scanner/macros.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/cfileutl.h"
#include "base/cutils.h"
#include "base/drvglobals.h"
#include "base/finput.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/directives.h"
#include "scanner/scanexpr.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/predefmacros.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

tsetcexpressionreader setc_expression_reader = read_setc_expression;

namespace {

constexpr char end_of_file_char = 26;

// ---------------------------------------------------------------------------
// Where macro values start

// The macro symbols have no field for the position of their value, so it
// is kept here by macro.  The name and the value's length are kept with it:
// a macro freed with its table may leave its address to a new macro, which
// must not inherit the old position.
struct tvalueplace {
  std::string name;
  int32_t length = 0;
  tfileposinfo position;
};

std::unordered_map<const tmacro*, tvalueplace>& value_places() {
  static std::unordered_map<const tmacro*, tvalueplace> places;
  return places;
}

void record_value_position(const tmacro* macro, const tfileposinfo& position) {
  value_places()[macro] = tvalueplace{macro->name(), macro->value_length, position};
}

// ---------------------------------------------------------------------------
// Finding or making the macro of a directive

// The table the directives define macros in: the current module's local
// macro table, or the initial one while no module (or no local table)
// exists.
TSymtable* definition_table() {
  if (current_module != nullptr && current_module->local_macro_symtable != nullptr)
    return current_module->local_macro_symtable;
  if (initial_macro_symtable == nullptr) initial_macro_symtable = new tmacrosymtable(false);
  return initial_macro_symtable;
}

// The macro of the (upper-case) name in the definition table.  A macro
// found elsewhere (a used unit's, a predefined one) is not changed: a new
// macro of that name is made in the definition table and hides it.
tmacro* local_macro(const std::string& name) {
  TSymtable* table = definition_table();
  tmacro* macro = lookup_macro(name);
  if (macro != nullptr && macro->owner == table) return macro;
  macro = dynamic_cast<tmacro*>(table->find_symbol(name));
  if (macro != nullptr) return macro;
  macro = new tmacro(name);
  table->add_symbol(macro, true);
  return macro;
}

void clear_macro_value(tmacro* macro) {
  macro->clear_value();
  macro->has_value = false;
  forget_macro_value_position(macro);
}

// Skips blanks and reads the macro's name; error 2106 for an empty name.
bool read_macro_name(tscannerfile* s, std::string& name) {
  s->skip_space();
  name = s->read_id();
  if (!name.empty()) return true;
  emit_message(msg_scan_a_macro_compiler_variable_name_cannot);
  return false;
}

void store_value(tmacro* macro, const std::string& value) {
  char* target = macro->allocate_value(static_cast<int32_t>(value.size()));
  if (!value.empty()) value.copy(target, value.size());
}

// The value of a DEFINE up to the closing brace at brace depth 0, which is
// left for the scanner.  Inner braces are counted and kept; line breaks are
// counted and kept as line feeds.
std::string read_macro_value(tscannerfile* s) {
  std::string value;
  int32_t depth = 0;
  for (;;) {
    char c = s->current_char;
    if (c == '}') {
      if (depth == 0) return value;
      --depth;
    } else if (c == '{') {
      ++depth;
    } else if (c == '\n' || c == '\r') {
      s->handle_line_break();
      c = s->current_char;
    } else if (c == end_of_file_char) {
      s->report_end_of_file();
    }
    if (value.size() >= static_cast<std::size_t>(max_macro_value_length)) {
      emit_message(msg_scan_macro_buffer_overflow_while_reading_or);
      end_after_fatal();
    }
    value.push_back(c);
    s->read_char();
  }
}

// ---------------------------------------------------------------------------
// File names

std::size_t directory_part_length(const std::string& file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The extension of the file part, from its last dot; "" without one.
std::string extension_of(const std::string& file_name) {
  const std::size_t start = directory_part_length(file_name);
  const std::size_t dot = file_name.find_last_of('.');
  if (dot == std::string::npos || dot < start) return std::string();
  return file_name.substr(dot);
}

std::string without_extension(const std::string& file_name) {
  return file_name.substr(0, file_name.size() - extension_of(file_name).size());
}

// The nearest input below the texts read on top of files: the file whose
// name and directory "the current input file" means.
tinputfile* current_disk_input(const tscannerfile* s) {
  tinputfile* f = s->input_file;
  while (f != nullptr && f->is_memory) f = f->next;
  return f;
}

// A text read as a string constant: in single quotes, a quote inside
// doubled, so that the text cannot end the constant early.
std::string quoted_constant(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    result.push_back(c);
    if (c == '\'') result.push_back('\'');
  }
  result.push_back('\'');
  return result;
}

// ---------------------------------------------------------------------------
// Including

void include_field(tscannerfile* s, const std::string& argument) {
  std::string field = upper_string(argument.substr(1));
  if (!field.empty() && field.back() == '%') field.pop_back();
  bool quoted = true;
  std::string text = include_field_text(field, quoted);
  if (text.empty()) emit_message_1arg(msg_scan_include_environment_not_found_in_environment, field);
  if (quoted) text = quoted_constant(text);
  // An unquoted field always has digits; nothing is read for an empty one.
  if (text.empty()) return;
  const int32_t file_ref = s->input_file != nullptr ? s->input_file->ref_index : 0;
  s->push_text_as_input(field, text.data(), static_cast<int32_t>(text.size()), s->line_number,
                        file_ref, false);
}

// argument: the directive's argument; here_path and here_name: the
// directory and name of the file that holds the directive.
// here_depth: the include depth of that file, which may have ended while
// the directive was read; here_origin: the macro expansion whose text
// holds the directive (-1 for none).
void include_file(tscannerfile* s, const std::string& argument, const std::string& here_path,
                  const std::string& here_name, int32_t here_depth, int32_t here_origin) {
  std::string directory, found;
  const bool present = search_include_file(argument, here_path, here_name, directory, found);

  const int32_t depth = std::max(s->include_depth, here_depth);
  if (depth >= max_include_depth) {
    emit_message(msg_scan_including_include_files_exceeds_a_depth);
    end_after_fatal();
  }
  if (!present) {
    emit_message_1arg(msg_scan_cannot_open_include_file, argument);
    end_after_fatal();
  }
  note_compile_input(found, current_module);

  s->include_depth_below.push_back(s->include_depth);
  s->include_depth = depth + 1;
  // The character after the directive is read again once the include file
  // has ended; until then nothing of the enclosing file is current.
  if (s->read_pointer != nullptr && s->buffer != nullptr && s->read_pointer > s->buffer)
    --s->read_pointer;
  s->current_char = '\0';
  s->park_input_file();
  topeninputfilefunc open = open_input_file_hook ? open_input_file_hook : default_open_input_file;
  tinputfile* f = open(found);
  // The directory written in the directive, kept with the file.
  f->scanner_text = directory;
  s->enter_input_file(f);
  f->macro_origin = here_origin;
  if (current_module != nullptr && current_module->source_files)
    current_module->source_files->enlist_file(f);
  if (f->ref_index == 0) s->unlisted_include_files.emplace_back(f);
  if (!s->open_input_file()) {
    emit_message_1arg(msg_scan_cannot_open_include_file, argument);
    end_after_fatal();
  }
  emit_message_1arg(msg_scan_start_reading_include_file, f->path + f->name);
  s->load_next_buffer();
}

// ---------------------------------------------------------------------------
// Output names

// Skips blanks and reads the quoted text of LIBPREFIX, LIBSUFFIX and
// EXTENSION; anything but a quote is a fatal syntax error.
std::string read_output_name_part(tscannerfile* s) {
  s->skip_space();
  if (s->current_char != '\'') {
    emit_message_2args(msg_scan_syntax_error_expected_but_found, "'",
                       std::string(1, s->current_char));
    end_after_fatal();
  }
  std::string text;
  s->read_quoted_text(text);
  return text;
}

void derive_current_module_file_names() {
  if (current_module == nullptr) return;
  current_module->derive_file_names(current_module->main_source, current_module->allow_output);
  if (current_module->allow_output) claim_module_outputs(*current_module);
}

}  // namespace

// ---------------------------------------------------------------------------
// Macro value positions

tfileposinfo macro_value_position(const tmacro* macro) {
  const auto& places = value_places();
  const auto it = places.find(macro);
  if (it != places.end() && it->second.name == macro->name() &&
      it->second.length == macro->value_length)
    return it->second.position;
  // A macro whose value was not read from source here (a predefined one or
  // one of a compiled unit): its expansion is placed at the identifier.
  return current_token_position;
}

void forget_macro_value_position(const tmacro* macro) { value_places().erase(macro); }

// ---------------------------------------------------------------------------
// DEFINE, DEFINEC, UNDEF, UNDEFC, SETC

void define_macro(bool text_macro) {
  tscannerfile* s = active_scanner();
  std::string name;
  if (!read_macro_name(s, name)) return;
  tmacro* macro = local_macro(name);
  macro->is_defined = true;
  macro->is_compile_time_variable = false;
  clear_macro_value(macro);
  emit_message_1arg(msg_parser_macro_defined, macro->name());
  macro->is_used = true;

  if (!active_settings.module_switch_set.contains(cs_support_macro)) {
    s->skip_space();
    if (s->current_char == ':') {
      s->read_char();
      if (s->current_char == '=') emit_message(msg_scan_macro_support_has_been_turned_off);
    }
    return;
  }

  s->skip_space();
  if (!text_macro) {
    // The value is optional: it follows ":=".
    if (s->current_char != ':') return;
    s->read_char();
    if (s->current_char != '=') return;
    s->read_char();
    s->skip_space();
  }
  macro->has_value = true;
  if (is_keyword_in_mode(name)) emit_message(msg_scan_keyword_redefined_as_macro_has_no);

  s->set_global_positions();
  const tfileposinfo value_start = current_token_position;
  const std::string value = read_macro_value(s);
  if (!value.empty()) {
    store_value(macro, value);
    record_value_position(macro, value_start);
  }
}

void directive_define() { define_macro(false); }

void directive_definec() { define_macro(true); }

void directive_undef() {
  tscannerfile* s = active_scanner();
  std::string name;
  if (!read_macro_name(s, name)) return;
  tmacro* macro = local_macro(name);
  macro->is_defined = false;
  macro->is_compile_time_variable = false;
  clear_macro_value(macro);
  emit_message_1arg(msg_parser_macro_undefined, macro->name());
  macro->is_used = true;
}

void directive_setc() {
  tscannerfile* s = active_scanner();
  std::string name;
  if (!read_macro_name(s, name)) return;
  tmacro* macro = local_macro(name);
  macro->is_defined = true;
  macro->is_compile_time_variable = true;
  clear_macro_value(macro);
  emit_message_1arg(msg_parser_macro_defined, macro->name());
  macro->is_used = true;
  if (is_keyword_in_mode(name)) emit_message(msg_scan_keyword_redefined_as_macro_has_no);

  s->skip_space();
  if (s->current_char == ':') s->read_char();
  if (s->current_char != '=') {
    emit_message(msg_scan_syntax_error_while_parsing_a_conditional);
    return;
  }
  s->read_char();

  const tsetcvalue value = setc_expression_reader();
  if (!value.boolean_or_integer)
    emit_message_3args(msg_scan_compile_time_expression_wanted_but_got, "Boolean, Integer",
                       value.type_name, "SETC");
  std::string text = value.text;
  if (value.is_boolean) text = value.boolean_value ? "TRUE" : "FALSE";
  if (text.empty()) {
    emit_message(msg_scan_syntax_error_while_parsing_a_conditional);
    return;
  }
  emit_message_2args(msg_parser_macro_set_to, macro->name(), text);
  store_value(macro, text);
}

// ---------------------------------------------------------------------------
// INCLUDE and I

bool find_include_file(const std::string& directory, const std::string& name,
                       std::string& found) {
  std::string here;
  if (tscannerfile* s = active_scanner())
    if (const tinputfile* current = current_disk_input(s)) here = current->path;
  return find_include_file_from(here, directory, name, found);
}

bool find_include_file_from(const std::string& here, const std::string& directory,
                            const std::string& name, std::string& found) {
  if (starts_at_root(directory)) return find_file_in_path_string(name, directory, true, found);
  const std::string relative = directory + name;
  const std::string first_places = here + ";" + current_dir_prefix(target_info);
  if (find_file_in_path_string(relative, first_places, true, found)) return true;
  if (current_module != nullptr && current_module->include_search_path &&
      current_module->include_search_path->locate_file(relative, true, found))
    return true;
  if (include_search_path && include_search_path->locate_file(relative, true, found)) return true;
  found = relative;
  return false;
}

std::string include_field_text(const std::string& name, bool& quoted) {
  quoted = true;
  const tcompiledatetime& start = compile_start_datetime;
  const auto unquoted = [&quoted](int32_t number) {
    quoted = false;
    return std::to_string(number);
  };
  if (name == "TIME") return !time_text.empty() ? time_text : current_time_text();
  if (name == "DATE") return !date_text.empty() ? date_text : current_date_text();
  if (name == "DATEYEAR") return unquoted(start.year);
  if (name == "DATEMONTH") return unquoted(start.month);
  if (name == "DATEDAY") return unquoted(start.day);
  if (name == "TIMEHOUR") return unquoted(start.hour);
  if (name == "TIMEMINUTE") return unquoted(start.minute);
  if (name == "TIMESECOND") return unquoted(start.second);
  if (name == "FILE") {
    const uint16_t index = current_token_position.fileindex;
    if (current_module != nullptr && current_module->source_files && index != 0) {
      const std::string file = current_module->source_files->name_of_index(index);
      if (!file.empty()) return file;
    }
    tscannerfile* s = active_scanner();
    const tinputfile* current = s != nullptr ? current_disk_input(s) : nullptr;
    return current != nullptr ? current->name : std::string();
  }
  if (name == "LINE") return std::to_string(current_token_position.line);
  if (name == "LINENUM") return unquoted(current_token_position.line);
  if (name == "ZEKVERSION") return short_version_text();
  if (name == "ZEKDATE") return "2026/10/15";
  if (name == "ZEKTARGET" || name == "ZEKTARGETCPU") return target_cpu_name;
  if (name == "ZEKTARGETOS") return target_info.short_name;
  if (name == "CURRENTROUTINE") {
    // Outside a routine body there is no routine: the text is empty.
    const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
    if (routine != nullptr && routine->proc_sym != nullptr) return routine->proc_sym->real_name;
    return std::string();
  }
  const char* value = env_value_pchar(name);
  std::string text = value != nullptr ? value : "";
  release_env_pchar(value);
  return text;
}

bool search_include_file(const std::string& argument, const std::string& here_path,
                         const std::string& here_name, std::string& directory,
                         std::string& found) {
  const std::string argument_name = normalise_file_name(argument);
  const std::size_t dir_length = directory_part_length(argument_name);
  directory = argument_name.substr(0, dir_length);
  std::string name = argument_name.substr(dir_length);
  if (!name.empty() && name[0] == '*') {
    // *.inc: the current file's name with that extension.
    name = without_extension(here_name) + name.substr(1);
  }

  bool present = find_include_file_from(here_path, directory, name, found);
  if (!present) {
    const std::string extension = lower_string(extension_of(name));
    if (extension != ".inc" && extension != ".pp" && extension != ".pas") {
      for (const char* added : {".inc", ".pp", ".pas"}) {
        present = find_include_file_from(here_path, directory, name + added, found);
        if (present) break;
      }
    }
  }
  if (!present && extension_of(name) == "." && name.size() > 1)
    present = find_include_file_from(here_path, directory, name.substr(0, name.size() - 1), found);

  return present;
}

bool search_include_file_here(const std::string& argument) {
  std::string here_path, here_name, directory, found;
  if (tscannerfile* s = active_scanner()) {
    if (const tinputfile* current = current_disk_input(s)) {
      here_path = current->path;
      here_name = current->name;
    }
  }
  return search_include_file(argument, here_path, here_name, directory, found);
}

void directive_include() {
  tscannerfile* s = active_scanner();
  // The file that holds the directive: reading the rest of the comment may
  // already end it (a directive at the very end of an include file).
  std::string here_path, here_name;
  const int32_t here_depth = s->include_depth;
  const int32_t here_origin = s->input_file != nullptr ? s->input_file->macro_origin : -1;
  if (const tinputfile* current = current_disk_input(s)) {
    here_path = current->path;
    here_name = current->name;
  }
  s->skip_space();
  // The whole name: a path is never cut.
  std::string rest = s->read_comment_text_long(false);
  const std::string argument = take_token_string(rest, ' ');
  if (argument.empty()) return;
  if (argument[0] == '%')
    include_field(s, argument);
  else
    include_file(s, argument, here_path, here_name, here_depth, here_origin);
}

// ---------------------------------------------------------------------------
// LIBPREFIX, LIBSUFFIX, EXTENSION

void directive_libprefix() {
  library_name_prefix = read_output_name_part(active_scanner());
  derive_current_module_file_names();
}

void directive_libsuffix() {
  library_name_suffix = read_output_name_part(active_scanner());
  derive_current_module_file_names();
}

void directive_extension() {
  const std::string extension = read_output_name_part(active_scanner());
  if (output_exe_name.empty()) output_exe_name = main_source_name;
  output_exe_name = without_extension(output_exe_name) + "." + extension;
  derive_current_module_file_names();
}
