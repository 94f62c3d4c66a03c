#ifndef ZEK_TESTS_SCANNER_SCANNER_FIXTURE_H
#define ZEK_TESTS_SCANNER_SCANNER_FIXTURE_H

// What the scanner tests share: source files in a folder of their own, a
// scanner over them, the tokens it reads with their texts and positions,
// and every message shown on the way (with its number).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"

namespace scanner_test {

// The switch sets of the language modes, as the MODE directive sets them.
inline const tmodeswitches default_mode = {
    m_zek,          m_string_pchar,   m_cvar_support, m_nested_comment, m_repeat_forward,
    m_initfinal,    m_hintdirective,  m_property,     m_default_inline};
inline const tmodeswitches delphi_mode = {
    m_delphi,          m_class,           m_objpas,           m_result,
    m_string_pchar,    m_tp_procvar,      m_pointer_2_procedure, m_autoderef,
    m_initfinal,       m_default_ansistring, m_out,           m_default_para,
    m_hintdirective,   m_duplicate_names, m_property,         m_default_inline,
    m_except,          m_advanced_records, m_array_operators, m_prefixed_attributes,
    m_underscoreisseparator, m_function_references, m_anonymous_functions, m_multiline_strings};
inline const tmodeswitches tp_mode = {m_tp7, m_tp_procvar, m_duplicate_names};
inline const tmodeswitches macpas_mode = {m_mac,           m_cvar_support,   m_mac_procvar,
                                          m_default_inline, m_nested_procvars, m_non_local_goto,
                                          m_isolike_unary_minus};
inline const tmodeswitches iso_mode = {
    m_iso,         m_tp_procvar,           m_duplicate_names, m_nested_procvars,
    m_non_local_goto, m_isolike_unary_minus, m_isolike_io,   m_isolike_program_para,
    m_isolike_mod};

// One token as read: the token, its keyword token, its text (identifier
// as written, number text, 8-bit string, or the wide string's units as
// code points joined by blanks) and its position.
struct tread {
  ttoken token = NOTOKEN;
  ttoken keyword = NOTOKEN;
  std::string text;
  int32_t line = 0;
  uint16_t column = 0;
};

struct tshownmessage {
  int32_t number = 0;
  int32_t level = 0;
  std::string text;
  // Where the message was reported (current_source_position).
  int32_t line = 0;
  uint16_t column = 0;
};

inline std::vector<tshownmessage> shown_messages;

inline bool capture_message(int32_t level, const std::string& text) {
  tshownmessage message;
  message.level = level;
  message.text = text;
  message.line = current_source_position.line;
  message.column = current_source_position.column;
  // The text starts with "(number) " while message numbers are shown.
  if (text.size() > 2 && text[0] == '(') message.number = std::atoi(text.c_str() + 1);
  shown_messages.push_back(message);
  return false;
}

// The code units of a wide string as decimal numbers joined by blanks.
inline std::string wide_text(const tcompilerwidestring* s) {
  std::string text;
  for (int64_t i = 0; i < widestring_length(s); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(widestring_char_at(s, i));
  }
  return text;
}

class ScannerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string folder_pattern =
        (std::filesystem::temp_directory_path() / "zek-scanner-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder_pattern.data()), nullptr);
    folder = folder_pattern;
    setup_messages();
    init_keyword_index();
    saved_settings = active_settings;
    saved_status = compile_status;
    saved_comment_hook = comment_hook;
    saved_block_type = current_block_type;
    comment_hook = capture_message;
    // Every message but the progress lines.
    compile_status.verbosity_mask = vl_all & ~vl_status;
    compile_status.show_message_numbers = true;
    compile_status.error_total = 0;
    compile_status.warning_total = 0;
    compile_status.lines_compiled = 0;
    compile_status.error_limit = 1000;
    active_settings.mode_switch_set = default_mode;
    active_settings.module_switch_set.exclude(cs_support_macro);
    active_settings.source_text_code_page = 28591;
    active_settings.string_line_ending = le_lf;
    active_settings.multiline_trim_left = 0;
    active_settings.multiline_trim_auto = false;
    shown_messages.clear();
    install_active_scanner(nullptr);
  }
  void TearDown() override {
    scanner.reset();
    install_active_scanner(nullptr);
    comment_hook = saved_comment_hook;
    active_settings = saved_settings;
    compile_status = saved_status;
    current_block_type = saved_block_type;
    release_messages();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string write_file(const std::string& name, const std::string& content) const {
    const std::string full = (folder / name).string();
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full;
  }

  // A scanner over a new file of that text, opened at its first character.
  tscannerfile& open_text(const std::string& text, const std::string& name = "source.pas") {
    scanner.reset();
    scanner = std::make_unique<tscannerfile>(write_file(name, text), false);
    scanner->open_first_file();
    return *scanner;
  }

  // The current token of the scanner as a record.
  static tread current_token(const tscannerfile& s) {
    tread r;
    r.token = s.token;
    r.keyword = s.keyword_token;
    r.line = current_token_position.line;
    r.column = current_token_position.column;
    switch (s.token) {
      case _ID: r.text = s.raw_pattern; break;
      case _INTCONST:
      case _REALNUMBER:
      case _CCHAR: r.text = s.pattern; break;
      case _CSTRING: r.text = s.string_pattern; break;
      case _CWSTRING:
      case _CWCHAR: r.text = wide_text(s.wide_pattern); break;
      default:
        if (s.keyword_token != _NOID) r.text = s.raw_pattern;
        break;
    }
    return r;
  }

  // Reads tokens up to and without _EOF.
  std::vector<tread> read_all(tscannerfile& s, int32_t limit = 1000000) {
    std::vector<tread> result;
    for (int32_t i = 0; i < limit; ++i) {
      s.read_next_token(true);
      if (s.token == _EOF) break;
      result.push_back(current_token(s));
    }
    return result;
  }

  std::vector<tread> tokens_of(const std::string& text) { return read_all(open_text(text)); }

  // The tokens alone.
  static std::vector<ttoken> kinds(const std::vector<tread>& reads) {
    std::vector<ttoken> result;
    for (const tread& r : reads) result.push_back(r.token);
    return result;
  }

  // Whether the action ended the compilation.
  template <typename F>
  static bool aborts(F action) {
    try {
      action();
    } catch (const ECompilerAbort&) {
      return true;
    }
    return false;
  }

  static int32_t count_of(int32_t number) {
    int32_t n = 0;
    for (const tshownmessage& m : shown_messages)
      if (m.number == number) ++n;
    return n;
  }
  static const tshownmessage* message_of(int32_t number) {
    for (const tshownmessage& m : shown_messages)
      if (m.number == number) return &m;
    return nullptr;
  }
  // The message numbers shown, those of the given levels only.
  static std::vector<int32_t> numbers_of_level(int32_t level_mask) {
    std::vector<int32_t> result;
    for (const tshownmessage& m : shown_messages)
      if ((m.level & level_mask) != 0) result.push_back(m.number);
    return result;
  }

  std::filesystem::path folder;
  std::unique_ptr<tscannerfile> scanner;
  tsettings saved_settings;
  TCompilerStatus saved_status;
  tcommentfunction saved_comment_hook = nullptr;
  tblock_type saved_block_type = bt_none;
};

}  // namespace scanner_test

#endif
