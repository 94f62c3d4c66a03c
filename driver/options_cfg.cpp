// Configuration and response files: option lines, comments and
// the directive language of "#IFDEF", "#IFNDEF", "#ELSE", "#ENDIF",
// "#DEFINE", "#UNDEF", "#WRITE", "#INCLUDE", "#CFGDIR" and "#SECTION".

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/cfileutl.h"
#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

namespace {

// The deepest nesting of conditions (skip has the indices 0 .. 15) and of
// configuration files open one inside the other.
constexpr int32_t max_condition_level = 15;
constexpr int32_t max_file_level = 15;

// Tabs, blanks and commas: what is removed from both ends of a line.
bool is_separator(char c) { return c == '\t' || c == ' ' || c == ','; }

// Removes tabs, blanks and commas from both ends.
void remove_separators(std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && is_separator(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && is_separator(text[last - 1])) --last;
  text = text.substr(first, last - first);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-';
}

// Cuts the longest leading run of letters, digits, "_" and "-" off the text
// and answers it as written.
std::string take_name(std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_name_char(text[i])) ++i;
  std::string name = text.substr(0, i);
  text.erase(0, i);
  return name;
}

// The value of an environment variable; empty when it is not set.
std::string environment_value(const std::string& name) {
  if (name.empty()) return std::string();
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

// The condition text of "IFDEF" and "IFNDEF", already trimmed, is true:
// "$NAME$" names an environment variable that is set to a non-empty value,
// anything else begins with a name that is a defined symbol.
bool condition_holds(std::string text) {
  if (!text.empty() && text.front() == '$' && text.back() == '$') {
    const std::string name = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    return !environment_value(name).empty();
  }
  return macro_is_defined(upper_string(take_name(text)));
}

// The rest of a "WRITE", "INCLUDE" or "CFGDIR" line: the character after
// the directive name removed, the build macros and "$NAME$" references
// replaced.
std::string directive_argument(std::string rest) {
  if (!rest.empty()) rest.erase(0, 1);
  expand_build_macros(rest, true);
  return rest;
}

// A fatal message should have ended the compile; should a message file
// have given it another level, option reading stops here all the same.
[[noreturn]] void stop_after_fatal() { stop_options(1); }

bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string absolute_name(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(name, ec);
  return ec ? name : path.lexically_normal().string();
}

// One configuration file being read.
class tconfigreader {
public:
  tconfigreader(TOption& option, const std::string& file_name)
      : option_(option), file_name_(file_name) {}

  void read(std::istream& file) {
    std::string line;
    for (;;) {
      // A line ends at a line feed, a carriage return or both.
      const ttextlineresult got = read_text_line(file, line, true);
      if (got == tl_end) break;
      ++line_number_;
      if (got == tl_too_long) {
        emit_message_1arg(msg_general_i_o_error, file_name_ + ": line " +
                                                     std::to_string(line_number_) +
                                                     " is longer than " +
                                                     std::to_string(max_text_file_line_length) +
                                                     " characters");
        stop_after_fatal();
      }
      remove_separators(line);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '#')
        interpret_directive(line);
      else
        interpret_option_line(line);
    }
  }

  // Something was read: an option line (skipped or not) or an effective
  // directive.
  bool option_read() const { return option_read_; }
  int32_t level() const { return level_; }

private:
  void interpret_option_line(const std::string& line) {
    if (line[0] == '-' || line[0] == '@') {
      // "@" reaches the dispatcher, which refuses nested response files.
      if (!skip_[level_]) interpret_option(line, false);
      option_read_ = true;
    } else {
      emit_message_1arg(msg_option_illegal_parameter, line);
    }
  }

  void interpret_directive(const std::string& line) {
    emit_message_1arg(msg_option_interpreting_file_option, line);
    std::string rest = line.substr(1);
    const std::string name = upper_string(take_name(rest));
    if (name == "SECTION")
      interpret_section(rest);
    else if (name == "IFDEF")
      open_condition(rest, false);
    else if (name == "IFNDEF")
      open_condition(rest, true);
    else if (name == "ELSE")
      interpret_else();
    else if (name == "ENDIF")
      interpret_endif();
    else if (name == "DEFINE" || name == "UNDEF")
      interpret_define(rest, name == "DEFINE");
    else if (name == "WRITE")
      interpret_write(rest);
    else if (name == "INCLUDE")
      interpret_include(rest);
    else if (name == "CFGDIR")
      interpret_cfgdir(rest);
    // Any other name is ignored without a message.
  }

  // "SECTION": at level 0 the lines that follow are read only when the
  // section's name is a defined symbol.  A section named "COMMON" is read
  // always: it holds what every configuration shares.
  void interpret_section(std::string rest) {
    remove_separators(rest);
    const std::string section = upper_string(take_name(rest));
    if (level_ != 0) return;
    skip_[0] = section != "COMMON" && !macro_is_defined(section);
  }

  // "IFDEF" (inverted false) and "IFNDEF" (inverted true).
  void open_condition(std::string rest, bool inverted) {
    remove_separators(rest);
    if (level_ >= max_condition_level) {
      emit_message_2args(msg_option_in_options_file_at_line_too, file_name_,
                         std::to_string(line_number_));
      stop_after_fatal();
    }
    ++level_;
    const bool holds = condition_holds(rest) != inverted;
    skip_[level_] = skip_[level_ - 1] || !holds;
  }

  void interpret_else() {
    if (level_ == 0) {
      emit_message_2args(msg_option_in_options_file_at_line_else, file_name_,
                         std::to_string(line_number_));
      stop_after_fatal();
    }
    skip_[level_] = skip_[level_ - 1] || !skip_[level_];
  }

  void interpret_endif() {
    skip_[level_] = false;
    if (level_ == 0) {
      emit_message_2args(msg_option_in_options_file_at_line_unexpected, file_name_,
                         std::to_string(line_number_));
      stop_after_fatal();
    }
    --level_;
  }

  void interpret_define(std::string rest, bool define) {
    if (skip_[level_]) return;
    remove_separators(rest);
    const std::string symbol = take_name(rest);
    if (!symbol.empty()) {
      if (define)
        define_predefined_macro(symbol);
      else
        undefine_predefined_macro(symbol);
    }
    option_read_ = true;
  }

  void interpret_write(const std::string& rest) {
    if (skip_[level_]) return;
    std::string text = directive_argument(rest);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    option_read_ = true;
  }

  void interpret_include(const std::string& rest) {
    if (skip_[level_]) return;
    interpret_file(directive_argument(rest));
    option_read_ = true;
  }

  void interpret_cfgdir(const std::string& rest) {
    if (skip_[level_]) return;
    option_.config_include_path.add_directories(directive_argument(rest), false);
    option_read_ = true;
  }

  TOption& option_;
  const std::string file_name_;
  bool skip_[max_condition_level + 1] = {};
  int32_t level_ = 0;
  int32_t line_number_ = 0;
  bool option_read_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Configuration and response files

void interpret_file(const std::string& file_name) {
  TOption& option = *current_option;

  // Opening: the nesting of files, the search in the CFGDIR directories
  // (else the name from the current directory), directories refused.
  if (++option.file_level > max_file_level) {
    emit_message(msg_option_too_many_config_files_nested);
    stop_after_fatal();
  }
  std::string path;
  if (!option.config_include_path.locate_file(file_name, true, path))
    path = absolute_name(file_name);
  if (is_directory(path)) {
    emit_message_1arg(msg_option_config_file_is_a_directory, file_name);
    stop_after_fatal();
  }
  emit_message_1arg(msg_option_reading_options_from_file, file_name);
  // Read by the compile: no output may replace it.
  note_option_input(path);
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (!file) {
    emit_message_1arg(msg_option_unable_to_open_file, file_name);
    --option.file_level;
    return;
  }
  emit_message_1arg(msg_option_start_of_reading_config_file, file_name);

  tconfigreader reader(option, file_name);
  reader.read(file);

  // Closing.
  if (reader.level() > 0) emit_message(msg_option_open_conditional_at_the_end_of);
  if (reader.option_read())
    emit_message_1arg(msg_option_end_of_reading_config_file, file_name);
  else
    emit_message_1arg(msg_option_no_option_inside_config_file, file_name);
  file.close();
  --option.file_level;
}
