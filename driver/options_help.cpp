// The help and information options and their output.

#include <cstdio>
#include <fstream>

#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

// ---------------------------------------------------------------------------
// Help and information

void interpret_help_option(TOption& option, const std::string&, std::string&, bool wait) {
  option.no_press_enter = !wait;
  write_help_pages();
}

void interpret_logo_option(TOption& option, const std::string& text, std::string& rest) {
  option.show_logo = !read_sign(rest, 0, text, true);
  if (!rest.empty()) report_illegal_option(text);
}

void interpret_info_option(TOption& option, const std::string&, std::string& rest) {
  if (rest.empty()) write_information(rest);
  option.quick_info += rest;
}

void write_logo() {
  if (current_option != nullptr) {
    if (current_option->logo_written) return;
    current_option->logo_written = true;
  }
  std::string text = message_text(msg_option_logo);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    emit_text(vl_normal, text.substr(start, end - start));
    start = end + 1;
  }
}

void write_help_pages() {
  write_logo();
  const std::string text = message_text(msg_option_help_pages);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    emit_text(vl_normal, text.substr(start, end - start));
    start = end + 1;
  }
  stop_options(0);
}

void write_information(const std::string&) {
  write_logo();
  stop_options(0);
}

void write_quick_information() {
  std::string output;
  const std::string& letters = current_option->quick_info;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    std::string value;
    switch (letters[i]) {
      case 'V':
      case 'W': value = short_version_text(); break;
      case 'D': value = zek_build_date; break;
      default: report_illegal_option("-i" + letters);
    }
    if (!output.empty()) output += ' ';
    output += value;
  }
  if (output.empty()) return;
  std::puts(output.c_str());
  stop_options(0);
}
