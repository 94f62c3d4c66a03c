#ifndef ZEK_TESTS_SCANNER_SCANNER_FIXTURE_H
#define ZEK_TESTS_SCANNER_SCANNER_FIXTURE_H

// What the scanner tests share: source files in a folder of their own, a
// scanner over them, the tokens it reads with their texts and positions,
// and every message shown on the way (with its number) in messages.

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
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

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
    init_keyword_index();
    // Every message but the progress lines.
    compile_status.verbosity_mask = vl_all & ~vl_status;
    compile_status.warning_total = 0;
    compile_status.lines_compiled = 0;
    active_settings.mode_switch_set = default_mode;
    active_settings.module_switch_set.exclude(cs_support_macro);
    active_settings.source_text_code_page = 28591;
    active_settings.string_line_ending = le_lf;
    active_settings.multiline_trim_left = 0;
    active_settings.multiline_trim_auto = false;
    install_active_scanner(nullptr);
  }
  void TearDown() override {
    scanner.reset();
    install_active_scanner(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string write_in_folder(const std::string& name, const std::string& content) const {
    const std::string full = (folder / name).string();
    write_file(full, content);
    return full;
  }

  // A scanner over a new file of that text, opened at its first character.
  tscannerfile& open_text(const std::string& text, const std::string& name = "source.pas") {
    scanner.reset();
    scanner = std::make_unique<tscannerfile>(write_in_folder(name, text), false);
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

  // The settings and the block type come back after each test; the
  // catalogue, with every message shown with its number, and the messages
  // and internal errors recorded.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tblock_type> saved_block_type{current_block_type};
  tmessagecapture capture{true};
  tmessagerecorder& messages = capture.messages;

  std::filesystem::path folder;
  std::unique_ptr<tscannerfile> scanner;
};

}  // namespace scanner_test

#endif
