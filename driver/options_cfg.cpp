// Configuration and response files.

#include <cstdio>
#include <fstream>

#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

namespace {

// Removes tabs, blanks and commas from both ends.
std::string trim_option_line(const std::string& line) {
  const std::size_t first = line.find_first_not_of("\t ,\r");
  if (first == std::string::npos) return std::string();
  const std::size_t last = line.find_last_not_of("\t ,\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration and response files: option lines and comments

void interpret_file(const std::string& file_name) {
  TOption& option = *current_option;
  if (++option.file_level > 15) emit_message(msg_option_too_many_config_files_nested);
  emit_message_1arg(msg_option_reading_options_from_file, file_name);
  std::ifstream file(file_name);
  if (!file) emit_message_1arg(msg_option_unable_to_open_file, file_name);
  emit_message_1arg(msg_option_start_of_reading_config_file, file_name);
  bool option_read = false;
  std::string line;
  while (std::getline(file, line)) {
    const std::string text = trim_option_line(line);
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
