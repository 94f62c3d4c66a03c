#include "scanner/scanner.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "base/chashlists.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/finput.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "scanner/switches.h"
#include "symbols/predefmacros.h"

// ---------------------------------------------------------------------------
// Globals

tscannerfreehook scanner_free_hook = nullptr;
tfileposinfo current_token_position;
tsavedswitchesstate switch_state_stack[switch_state_stack_size];
int32_t switch_state_stack_depth = 0;

namespace {

tscannerfile* installed_scanner = nullptr;

// What the read pointer of an input without text points at: a terminating
// 0 alone, so that reading it goes to load_next_buffer, which reports the
// end.  Nothing ever writes to it.
char empty_input_text[1] = {'\0'};

constexpr char end_of_file_char = 26;

constexpr bool is_digit_of_base(unsigned char c, int32_t base) {
  switch (base) {
    case 16: return is_hex_digit(c);
    case 8: return c >= '0' && c <= '7';
    case 2: return c == '0' || c == '1';
    default: return is_digit(c);
  }
}
constexpr bool is_string_blank(char c) { return c == ' ' || c == '\t' || c == '\v'; }
// Only a to z change: the identifier texts are compared in this form.
constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool in_type_block() {
  return current_block_type == bt_type || current_block_type == bt_const_type ||
         current_block_type == bt_var_type;
}

// The value of a control letter: ^M is 13, ^@ is 0, ^[ is 27.
unsigned char control_letter_value(unsigned char upper_letter) {
  return static_cast<unsigned char>(upper_letter < 64 ? upper_letter + 64 : upper_letter - 64);
}

// The value of a number text with its optional "$", "%" or "&" prefix; false
// for a text without digits or one whose value leaves 64 bits.
bool number_text_value(const std::string& text, uint64_t& value, int32_t& base) {
  std::size_t i = 0;
  base = 10;
  if (!text.empty()) {
    switch (text[0]) {
      case '$': base = 16; i = 1; break;
      case '%': base = 2; i = 1; break;
      case '&': base = 8; i = 1; break;
      default: break;
    }
  }
  if (i >= text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!is_digit_of_base(c, base)) return false;
    uint64_t digit = 0;
    if (is_digit(c))
      digit = c - '0';
    else
      digit = static_cast<uint64_t>((c | 0x20) - 'a' + 10);
    if (value > (UINT64_MAX - digit) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + digit;
  }
  return true;
}

// Appends one UTF-16 unit, doubling the storage when it is full (the
// string's own growth adds 16 units at a time, too little for long texts).
void append_wide_unit(tcompilerwidestring* s, tcompilerwidechar unit) {
  if (s->length >= s->capacity) widestring_reserve(s, std::max<int64_t>(64, s->capacity * 2));
  widestring_append_char(s, unit);
}

}  // namespace

tscannerfile* active_scanner() {
  if (installed_scanner != nullptr) return installed_scanner;
  return current_module != nullptr ? current_module->scanner : nullptr;
}

void install_active_scanner(tscannerfile* scanner) { installed_scanner = scanner; }

// ---------------------------------------------------------------------------
// Creation and destruction

void tscannerfile::init_fields() {
  buffer = empty_input_text;
  read_pointer = empty_input_text;
  raw_pattern.reserve(short_string_max_length + 1);
  pattern.reserve(short_string_max_length + 1);
  preproc_pattern.reserve(short_string_max_length + 1);
  string_pattern.reserve(256);
  new_widestring(wide_pattern);
  ignored_directives = std::make_unique<TViHashList>();
}

tscannerfile::tscannerfile() {
  init_fields();
  current_char = end_of_file_char;
}

tscannerfile::tscannerfile(const std::string& file_name, bool owns_input) {
  init_fields();
  current_block_type = bt_general;
  topeninputfilefunc open = open_input_file_hook ? open_input_file_hook : default_open_input_file;
  input_file = open(file_name);
  if (owns_input)
    input_file->is_memory = true;
  else if (current_module != nullptr && current_module->source_files)
    current_module->source_files->enlist_file(input_file);
  // A file no module took over stays with the scanner.
  owns_main_input_ = owns_input || input_file->ref_index == 0;
}

tscannerfile::~tscannerfile() {
  if (scanner_free_hook != nullptr) scanner_free_hook(this);
  // A report that reaches the error limit cannot leave a destructor; the
  // message has been shown and counted, so the compilation fails anyway.
  try {
    if (conditional_stack != nullptr) {
      if (current_module != nullptr &&
          (current_module->state == ms_compiled || current_module->state == ms_processed) &&
          counted_errors() == 0)
        report_open_conditionals();
      else
        discard_open_conditionals();
    }
    while (replay_stack != nullptr) pop_replay();
  } catch (const ECompilerAbort&) {
  }
  // Levels a report stopped at (the error limit) are freed all the same.
  discard_open_conditionals();
  // Close every input still open; free the texts the scanner made and a
  // main input it owns.  Include files belong to the module.
  tinputfile* f = input_file;
  while (f != nullptr) {
    tinputfile* enclosing = f->next;
    if (!f->closed) f->close_and_release();
    const bool bottom = enclosing == nullptr;
    if (bottom ? owns_main_input_ : f->is_memory) delete f;
    f = enclosing;
  }
  input_file = nullptr;
  dispose_widestring(wide_pattern);
}

// ---------------------------------------------------------------------------
// Inputs

void tscannerfile::point_at_buffer_of(tinputfile* f) {
  if (f != nullptr && f->buffer) {
    buffer = f->buffer.get();
  } else {
    buffer = empty_input_text;
  }
  read_pointer = buffer;
}

void tscannerfile::open_first_file() {
  if (!open_input_file()) {
    emit_message_1arg(msg_scan_cannot_open_file,
                      input_file != nullptr ? input_file->path + input_file->name : std::string());
    end_after_fatal();
  }
  load_next_buffer();
}

bool tscannerfile::open_input_file() {
  if (input_file == nullptr || !input_file->reopen()) return false;
  point_at_buffer_of(input_file);
  buffer_offset = input_file->buffer_start;
  line_number = 0;
  line_start = 0;
  token_offset = 0;
  next_token_offset = 0;
  input_released_ = false;
  if (!input_file->is_memory) current_source_file_name = input_file->name;
  return true;
}

void tscannerfile::release_input_file() {
  if (input_file != nullptr) input_file->close_and_release();
  point_at_buffer_of(nullptr);
  buffer_offset = 0;
  line_number = 0;
  line_start = 0;
  token_offset = 0;
  next_token_offset = 0;
  input_released_ = true;
}

void tscannerfile::park_input_file() {
  // The disk file nearest the top: texts read on top of a file leave it
  // open, and it must not hold its handle while the scanner waits.
  tinputfile* f = input_file;
  while (f != nullptr && f->is_memory) f = f->next;
  if (f == nullptr || f->closed) return;
  if (f == input_file) {
    const int32_t offset =
        read_pointer != nullptr ? static_cast<int32_t>(read_pointer - buffer) + buffer_offset
                                : buffer_offset;
    f->set_buffer_start(offset);
    f->suspend();
    buffer = nullptr;
    read_pointer = nullptr;
    buffer_offset = 0;
  } else {
    // Its read position is the one saved when the text above was entered.
    f->set_buffer_start(f->buffer_start + f->saved_position);
    f->saved_position = 0;
    f->suspend();
  }
}

bool tscannerfile::resume_input_file() {
  tinputfile* f = input_file;
  if (f == nullptr || f->is_memory) return false;
  if (!f->closed || input_released_) return true;
  if (!f->resume()) {
    emit_message_1arg(msg_scan_cannot_open_file, f->path + f->name);
    end_after_fatal();
  }
  point_at_buffer_of(f);
  buffer_offset = f->buffer_start;
  return true;
}

void tscannerfile::save_input_state() {
  tinputfile* f = input_file;
  if (f == nullptr) return;
  f->saved_position =
      read_pointer != nullptr && buffer != nullptr ? static_cast<int32_t>(read_pointer - buffer) : 0;
  f->saved_line_start = line_start;
  f->saved_line_number = line_number;
}

void tscannerfile::restore_input_state() {
  tinputfile* f = input_file;
  if (f == nullptr) return;
  if (f->buffer) {
    buffer = f->buffer.get();
    read_pointer = buffer + f->saved_position;
  } else if (f->is_memory) {
    // A text without a buffer reads as an empty text.
    point_at_buffer_of(nullptr);
  } else {
    // A parked file: resume_input_file gives it its buffer again.
    buffer = nullptr;
    read_pointer = nullptr;
  }
  buffer_offset = f->buffer_start;
  line_start = f->saved_line_start;
  line_number = f->saved_line_number;
  if (!f->is_memory) current_source_file_name = f->name;
}

void tscannerfile::enter_input_file(tinputfile* f) {
  save_input_state();
  released_below_.push_back(input_released_);
  f->next = input_file;
  input_file = f;
  restore_input_state();
  // Nothing of the new input has been opened yet.
  input_released_ = true;
}

void tscannerfile::return_to_enclosing_file() {
  tinputfile* f = input_file;
  if (f == nullptr || f->next == nullptr) return;
  if (f->is_memory) {
    --macro_nesting;
  } else if (!include_depth_below.empty()) {
    include_depth = include_depth_below.back();
    include_depth_below.pop_back();
  } else {
    --include_depth;
  }
  if (!f->closed) f->close_and_release();
  input_file = f->next;
  if (f->is_memory) delete f;
  restore_input_state();
  // Whether the enclosing input had ended before the other was entered.
  input_released_ = !released_below_.empty() && released_below_.back() != 0;
  if (!released_below_.empty()) released_below_.pop_back();
  if (input_released_) point_at_buffer_of(nullptr);
}

tscannerfile::tmacroexpansion tscannerfile::expand_text_macro(tmacro* macro, int32_t origin) {
  if (origin < 0) {
    // A name in the source text itself: a fresh count.
    expansions_in_one_ = 0;
    expansion_depth_met_ = false;
    expansion_stopped_ = false;
    expansion_start_ = current_token_position;
    if (macro_nesting == 0) macro_origins_.clear();
  }
  if (expansion_stopped_) return me_unchanged;
  const int32_t depth = origin < 0 ? 0 : macro_origins_[origin].depth;
  if (expansion_depth_met_) {
    // A macro named inside its own expansion cannot end; once the depth
    // limit showed that, it is not expanded again in this expansion.
    // Without this a value naming it twice would be expanded 2^16 times.
    for (int32_t at = origin; at >= 0; at = macro_origins_[at].enclosing)
      if (macro_origins_[at].macro == macro) return me_unchanged;
  }
  if (macro_expansions >= max_macro_expansions || macro_nesting >= max_macro_nesting ||
      depth >= max_macro_expansions) {
    if (!expansion_depth_met_) emit_message(msg_scan_expanding_of_macros_exceeds_a_depth);
    expansion_depth_met_ = origin >= 0;
    return me_unchanged;
  }
  if (expansions_in_one_ >= max_macro_expansions_in_one) {
    expansion_stopped_ = true;
    int32_t outermost = origin;
    while (macro_origins_[outermost].enclosing >= 0)
      outermost = macro_origins_[outermost].enclosing;
    // Reported at the name in the source that started it.
    emit_message_at_2args(expansion_start_, msg_scan_expanding_macro_takes_more_than_expansions,
                          macro_origins_[outermost].macro->display_name(),
                          std::to_string(max_macro_expansions_in_one));
    return me_unchanged;
  }
  ++expansions_in_one_;
  macro->is_used = true;
  ++macro_expansions;
  const tfileposinfo at = macro_value_position(macro);
  push_text_as_input(macro->name(), macro->value_bytes.data(), macro->value_length, at.line,
                     at.fileindex, false);
  input_file->macro_origin = static_cast<int32_t>(macro_origins_.size());
  macro_origins_.push_back(tmacroorigin{macro, origin, depth + 1});
  if (current_char == '\0') {
    // An empty value: go on after it.
    load_next_buffer();
    --macro_expansions;
    return me_empty_value;
  }
  read_next_token(false);
  --macro_expansions;
  return me_token_read;
}

void tscannerfile::push_text_as_input(const std::string& name, const char* text, int32_t length,
                                      int32_t line, int32_t file_ref, bool internal) {
  // The current character is read again after the text.  The input below
  // stays open with its buffer: a text is short, and reopening and
  // rereading a file block for every macro expansion would cost far more.
  if (read_pointer != nullptr && read_pointer > buffer) --read_pointer;
  topeninputfilefunc open = open_input_file_hook ? open_input_file_hook : default_open_input_file;
  tinputfile* f = open("_Macro_." + name);
  enter_input_file(f);
  ++macro_nesting;
  f->set_memory_text(text, length);
  point_at_buffer_of(f);
  buffer_offset = 0;
  f->ref_index = file_ref;
  // The input's macro flag marks compiler-made text for the scanner.
  f->is_macro = internal;
  input_released_ = false;
  line_number = line;
  line_start = 0;
  token_offset = 0;
  next_token_offset = 0;
  current_char = *read_pointer;
  if (current_char != '\0') ++read_pointer;
}

char tscannerfile::read_char_across_files() {
  read_char();
  while (current_char == end_of_file_char) {
    load_next_buffer();
    if (current_char == end_of_file_char && (input_file == nullptr || input_file->next == nullptr))
      report_end_of_file();
  }
  return current_char;
}

bool tscannerfile::at_main_end() const {
  return current_char == end_of_file_char && (input_file == nullptr || input_file->next == nullptr);
}

void tscannerfile::load_next_buffer() {
  if (input_file == nullptr) {
    current_char = end_of_file_char;
    return;
  }
  // The main file has ended and stays ended.
  if (at_main_end()) return;
  for (;;) {
    tinputfile* f = input_file;
    if (input_released_ && f->next == nullptr) {
      // Released at its end (a text read on top of it may have ended since).
      current_char = end_of_file_char;
      return;
    }
    if (current_char == '\0' && !f->is_memory && f->buffer && buffer == f->buffer.get() &&
        read_pointer - buffer < f->buffer_size) {
      // A 0 byte inside the text reads as a blank.
      current_char = ' ';
      ++read_pointer;
      return;
    }
    if (current_char == end_of_file_char || f->end_of_file) {
      const bool was_memory = f->is_memory;
      // The message below is reported at the end of the ended input; the
      // token being read (its last character may be the input's last)
      // keeps its own position.
      save_token_positions();
      set_global_positions();
      if (f->next == nullptr) {
        main_end_offset_ = token_offset;
        main_end_position_ = current_token_position;
      }
      release_input_file();
      if (f->next == nullptr) {
        restore_token_positions();
        current_char = end_of_file_char;
        return;
      }
      return_to_enclosing_file();
      resume_input_file();
      emit_message_1arg(msg_scan_back_in, input_file->name);
      restore_token_positions();
      if (!was_memory && comment_style == comment_delphi) {
        // A "//" comment ran to the end of an included file: end it here;
        // the line break that follows counts the line again.
        current_char = '\n';
        --line_number;
        return;
      }
    } else {
      f->read_next_block();
      point_at_buffer_of(f);
      buffer_offset = f->buffer_start;
      // A file that cannot deliver a block (it is closed) has ended.
      if (!f->buffer) f->end_of_file = true;
      if (line_number == 0) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer);
        if (f->buffer_size > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
          read_pointer += 3;
          if (active_settings.source_text_code_page != 65001 && current_module != nullptr &&
              !current_module->global_directives_allowed) {
            emit_message(msg_scan_it_is_not_possible_to_include);
            end_after_fatal();
          }
          emit_message(msg_scan_utf_8_signature_found_using_utf);
          active_settings.source_text_code_page = 65001;
          active_settings.module_switch_set.exclude(cs_system_codepage);
          active_settings.module_switch_set.include(cs_explicit_codepage);
        }
        line_number = 1;
        if (active_settings.global_switch_set.contains(cs_asm_source))
          f->record_line_start(1, static_cast<int32_t>(read_pointer - buffer) + buffer_offset);
      }
    }
    // The next character; a 0 is looked at again by the loop (the end of
    // the buffer's data, or a 0 byte inside the text).
    current_char = *read_pointer;
    if (current_char != '\0') {
      ++read_pointer;
      return;
    }
  }
}

void tscannerfile::handle_line_break() {
  // The buffer ends by its length: a 0 byte inside the text is read later
  // as a blank.
  const tinputfile* f = input_file;
  const bool at_buffer_end =
      f != nullptr && *read_pointer == '\0' && !f->end_of_file &&
      !(f->buffer && buffer == f->buffer.get() && read_pointer - buffer < f->buffer_size);
  if (at_buffer_end) {
    // The buffer ends right after the line break: the other half of a
    // CR LF pair may start the next block.
    const char before = current_char;
    load_next_buffer();
    if (before + current_char != 23 && read_pointer > buffer) --read_pointer;
  } else if (*read_pointer + current_char == 23) {
    ++read_pointer;
  }
  current_char = '\n';
  line_start = static_cast<int32_t>(read_pointer - buffer) + buffer_offset;
  ++line_number;
  if (input_file != nullptr && active_settings.global_switch_set.contains(cs_asm_source))
    input_file->record_line_start(line_number, line_start);
  save_token_positions();
  set_global_positions();
  ++compile_status.lines_compiled;
  check_status();
  restore_token_positions();
}

// ---------------------------------------------------------------------------
// Positions

void tscannerfile::compute_position(uint32_t& offset, tfileposinfo& pos) const {
  if (read_pointer != nullptr && buffer != nullptr)
    offset = static_cast<uint32_t>(read_pointer - buffer) + static_cast<uint32_t>(buffer_offset);
  else
    offset = static_cast<uint32_t>(buffer_offset);
  pos.line = line_number;
  pos.column = static_cast<uint16_t>(offset - static_cast<uint32_t>(line_start));
  pos.fileindex = input_file != nullptr ? static_cast<uint16_t>(input_file->ref_index) : 0;
  pos.moduleindex = current_module != nullptr ? current_module->unit_index : 0;
}

void tscannerfile::set_global_positions() {
  // Once the main file has ended and let go of its text (a module made
  // current again after its used units were loaded), the position is
  // where that text ended.
  if (input_released_ && at_main_end()) {
    token_offset = main_end_offset_;
    current_token_position = main_end_position_;
    current_source_position = main_end_position_;
    return;
  }
  compute_position(token_offset, current_token_position);
  current_source_position = current_token_position;
}

void tscannerfile::set_next_token_position() {
  compute_position(next_token_offset, next_token_position);
}

void tscannerfile::take_pending_next_token() {
  token = next_token;
  next_token = NOTOKEN;
  token_offset = next_token_offset;
  current_token_position = next_token_position;
  current_source_position = next_token_position;
  next_token_offset = 0;
}

void tscannerfile::save_token_positions() {
  saved_positions.token_offset = token_offset;
  saved_positions.source_position = current_source_position;
  saved_positions.token_position = current_token_position;
}

void tscannerfile::restore_token_positions() {
  token_offset = saved_positions.token_offset;
  current_source_position = saved_positions.source_position;
  current_token_position = saved_positions.token_position;
}

std::string tscannerfile::input_file_name() const {
  return input_file != nullptr ? input_file->name : std::string();
}

// ---------------------------------------------------------------------------
// Failures

void tscannerfile::report_end_of_file() {
  // An end of the main file is reported where its text ended.
  if (at_main_end() && input_released_) current_source_position = main_end_position_;
  report_open_conditionals();
  if (in_multiline_string)
    emit_message_2args(msg_scan_unterminated_multi_line_string_starting_at,
                       std::to_string(multiline_start_line), std::to_string(multiline_start_column));
  else
    emit_message(msg_scan_unexpected_end_of_file);
  end_after_fatal();
}

void tscannerfile::complain_illegal_char(char c) {
  const unsigned char code = static_cast<unsigned char>(c);
  const std::string shown =
      code > 31 ? std::string("'") + c + "'" : "#" + std::to_string(static_cast<int>(code));
  char hex[8];
  std::snprintf(hex, sizeof hex, "$%02X", static_cast<unsigned>(code));
  emit_message_2args(msg_scan_illegal_character, shown, hex);
  end_after_fatal();
}

// ---------------------------------------------------------------------------
// Identifiers, numbers and blanks

void tscannerfile::read_identifier_text() {
  raw_pattern.clear();
  pattern.clear();
  const bool internal = input_file != nullptr && input_file->is_macro;
  bool reported = false;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(current_char);
    if (!(is_identifier_char(c) || (c == '$' && dollar_in_identifiers) || (c == 1 && internal)))
      break;
    if (raw_pattern.size() < short_string_max_length) {
      raw_pattern.push_back(current_char);
      pattern.push_back(upper_ascii(current_char));
    } else if (!reported) {
      reported = true;
      emit_message(msg_scan_constant_strings_cannot_be_longer_than);
    }
    read_char();
  }
}

void tscannerfile::store_number_char(char c) {
  if (pattern.size() < short_string_max_length) {
    pattern.push_back(c);
  } else if (!number_cut_reported_) {
    number_cut_reported_ = true;
    emit_message(msg_scan_constant_strings_cannot_be_longer_than);
  }
}

void tscannerfile::read_number_text() {
  pattern.clear();
  number_cut_reported_ = false;
  int32_t base = 10;
  switch (current_char) {
    case '$': base = 16; break;
    case '%': base = 2; break;
    case '&': base = 8; break;
    default: break;
  }
  if (base != 10) {
    pattern.push_back(current_char);
    read_char();
  }
  const bool underscores = mode_on(m_underscoreisseparator);
  bool any_digit = false;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(current_char);
    if (is_digit_of_base(c, base)) {
      store_number_char(current_char);
      any_digit = true;
    } else if (!(c == '_' && underscores && any_digit)) {
      break;
    }
    read_char();
  }
}

std::string tscannerfile::read_id() {
  read_identifier_text();
  return pattern;
}

int32_t tscannerfile::read_value() {
  read_number_text();
  uint64_t value = 0;
  int32_t base = 10;
  if (!number_text_value(pattern, value, base)) return 0;
  if (base == 10) return value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
  return value <= UINT32_MAX ? static_cast<int32_t>(static_cast<uint32_t>(value)) : 0;
}

int64_t tscannerfile::read_value64() {
  read_number_text();
  uint64_t value = 0;
  int32_t base = 10;
  if (!number_text_value(pattern, value, base)) return 0;
  if (base == 10) return value <= INT64_MAX ? static_cast<int64_t>(value) : 0;
  return static_cast<int64_t>(value);
}

void tscannerfile::skip_space() {
  for (;;) {
    switch (current_char) {
      case ' ':
      case '\t':
      case '\v':
      case '\f':
        read_char();
        break;
      case '\n':
      case '\r':
        handle_line_break();
        read_char();
        break;
      case end_of_file_char:
        load_next_buffer();
        if (at_main_end()) return;
        break;
      default:
        return;
    }
  }
}

// ---------------------------------------------------------------------------
// Comments

void tscannerfile::enter_comment() {
  if (mode_on(m_nested_comment))
    ++comment_level;
  else
    comment_level = 1;
  if (comment_level > 1) {
    save_token_positions();
    set_global_positions();
    emit_message_1arg(msg_scan_comment_level_found, std::to_string(comment_level));
    restore_token_positions();
  }
}

void tscannerfile::leave_comment() {
  if (mode_on(m_nested_comment))
    --comment_level;
  else
    comment_level = 0;
}

void tscannerfile::skip_brace_comment(bool read_first) {
  comment_style = comment_tp;
  if (read_first) read_char();
  enter_comment();
  if (current_char == '$') handle_directive();
  const bool iso = mode_on(m_iso);
  while (comment_level > 0) {
    switch (current_char) {
      case '\n':
      case '\r':
        handle_line_break();
        break;
      case end_of_file_char:
        load_next_buffer();
        if (at_main_end()) report_end_of_file();
        continue;
      case '}':
        leave_comment();
        break;
      case '{':
        enter_comment();
        break;
      case '*':
        if (iso) {
          read_char();
          if (current_char == ')') {
            leave_comment();
            break;
          }
          // Any other character after the star is looked at as it is.
          continue;
        }
        break;
      default:
        break;
    }
    read_char();
  }
  comment_style = comment_none;
}

void tscannerfile::skip_paren_comment(bool read_first) {
  comment_style = comment_oldtp;
  enter_comment();
  if (read_first) read_char();
  if (current_char == '$') handle_directive();
  const bool iso = mode_on(m_iso);
  // after_open_star: "(*" was just read, its level not counted yet.
  enum { plain, after_star, after_paren, after_open_star } state = plain;
  while (comment_level > 0) {
    switch (current_char) {
      case ')':
        if (state == after_star || state == after_open_star) leave_comment();
        state = plain;
        break;
      case '*':
        if (state == after_paren) {
          state = after_open_star;
        } else {
          if (state == after_open_star) enter_comment();
          state = after_star;
        }
        break;
      case '(':
        if (state == after_open_star) enter_comment();
        state = after_paren;
        break;
      case '}':
        if (iso) leave_comment();
        break;
      case '\n':
      case '\r':
        if (state == after_open_star) enter_comment();
        handle_line_break();
        state = plain;
        break;
      case end_of_file_char:
        load_next_buffer();
        if (at_main_end()) report_end_of_file();
        continue;
      default:
        if (state == after_open_star) enter_comment();
        state = plain;
        break;
    }
    read_char();
  }
  comment_style = comment_none;
}

void tscannerfile::skip_line_comment() {
  comment_style = comment_delphi;
  enter_comment();
  read_char();
  if (current_char == '$') emit_message(msg_scan_compiler_switches_are_not_supported_in);
  while (current_char != '\n' && current_char != '\r' && current_char != end_of_file_char)
    read_char();
  leave_comment();
  comment_style = comment_none;
}

// ---------------------------------------------------------------------------
// Tokens

void tscannerfile::read_fraction_digits() {
  const bool underscores = mode_on(m_underscoreisseparator);
  bool any_digit = false;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(current_char);
    if (is_digit(c)) {
      store_number_char(current_char);
      any_digit = true;
    } else if (!(c == '_' && underscores && any_digit)) {
      break;
    }
    read_char();
  }
}

void tscannerfile::read_exponent() {
  store_number_char('E');
  read_char();
  if (current_char == '+' || current_char == '-') {
    store_number_char(current_char);
    read_char();
  }
  if (!is_digit(static_cast<unsigned char>(current_char))) complain_illegal_char(current_char);
  read_fraction_digits();
}

void tscannerfile::read_number_rest() {
  token = _INTCONST;
  if (current_char == '.') {
    set_next_token_position();
    read_char();
    if (current_char == ')') {
      next_token = _RECKKLAMMER;
      read_char();
      return;
    }
    if (current_char == '.') {
      next_token = _POINTPOINT;
      read_char();
      return;
    }
    if (!is_digit(static_cast<unsigned char>(current_char))) {
      next_token = _POINT;
      return;
    }
    store_number_char('.');
    read_fraction_digits();
    token = _REALNUMBER;
  }
  if (current_char == 'E' || current_char == 'e') {
    read_exponent();
    token = _REALNUMBER;
  }
}

namespace {

// The token readers of read_next_token: a word (keyword or identifier)
// and the symbols of more than one character. A reader that meets a
// comment instead skips it and answers false: the next token is to be
// read.

void read_word_token(tscannerfile& s) {
  s.read_identifier_text();
  s.token = _ID;
  s.keyword_token = _ID;
  const ttoken word = find_keyword_token(s.pattern);
  if (word != NOTOKEN) {
    s.keyword_token = word;
    const tokenrec& entry = token_table[word];
    if (entry.keyword_modes.intersects(active_settings.mode_switch_set))
      s.token = entry.operator_token != NOTOKEN ? entry.operator_token : word;
  }
}

void read_ampersand_token(tscannerfile& s) {
  if (mode_on(m_zek) || mode_on(m_delphi)) {
    s.read_number_text();
    if (s.pattern == "&") {
      // An escaped identifier: &begin is the identifier BEGIN.
      if (!is_identifier_start(static_cast<unsigned char>(s.current_char))) {
        emit_message_2args(msg_scan_syntax_error_expected_but_found, "identifier",
                           std::string(1, s.current_char));
        end_after_fatal();
      }
      s.read_identifier_text();
      s.token = _ID;
      s.keyword_token = _ID;
    } else {
      s.token = _INTCONST;
    }
  } else if (mode_on(m_mac)) {
    s.read_char();
    s.token = _AMPERSAND;
  } else {
    s.complain_illegal_char(s.current_char);
  }
}

bool read_paren_token(tscannerfile& s) {
  s.read_char();
  if (s.current_char == '*') {
    s.skip_paren_comment(true);
    return false;
  }
  if (s.current_char == '.') {
    s.read_char();
    s.token = _LECKKLAMMER;
  } else {
    s.token = _LKLAMMER;
  }
  return true;
}

void read_star_token(tscannerfile& s) {
  s.read_char();
  if (s.current_char == '=') {
    s.read_char();
    s.token = _STARASN;
  } else if (s.current_char == '*') {
    s.read_char();
    s.token = _STARSTAR;
  } else {
    s.token = _STAR;
  }
}

void read_point_token(tscannerfile& s) {
  s.read_char();
  if (s.current_char == ')') {
    s.read_char();
    s.token = _RECKKLAMMER;
  } else if (s.current_char == '.') {
    s.read_char();
    if (s.current_char == '.') {
      s.read_char();
      s.token = _POINTPOINTPOINT;
    } else {
      s.token = _POINTPOINT;
    }
  } else {
    s.token = _POINT;
  }
}

bool read_slash_token(tscannerfile& s) {
  s.read_char();
  if (s.current_char == '/') {
    s.skip_line_comment();
    return false;
  }
  if (s.current_char == '=') {
    s.read_char();
    s.token = _SLASHASN;
  } else {
    s.token = _SLASH;
  }
  return true;
}

void read_less_token(tscannerfile& s) {
  s.read_char();
  if (in_type_block()) {
    s.token = _LSHARPBRACKET;
  } else if (s.current_char == '<') {
    s.read_char();
    s.token = _OP_SHL;
  } else if (s.current_char == '=') {
    s.read_char();
    s.token = _LTE;
  } else if (s.current_char == '>') {
    s.read_char();
    s.token = _NE;
  } else {
    s.token = _LT;
  }
}

void read_greater_token(tscannerfile& s) {
  s.read_char();
  if (in_type_block()) {
    s.token = _RSHARPBRACKET;
  } else if (s.current_char == '<') {
    s.read_char();
    s.token = _SYMDIF;
  } else if (s.current_char == '=') {
    s.read_char();
    s.token = _GTE;
  } else if (s.current_char == '>') {
    s.read_char();
    s.token = _OP_SHR;
  } else {
    s.token = _GT;
  }
}

}  // namespace

void tscannerfile::read_next_token(bool allow_recording) {
  // The loop starts again after a comment and after an empty macro value
  // (so that long runs of them need no deep recursion).
  for (;;) {
    apply_pending_switches();
    if (allow_recording && record_target != nullptr) record_token();
    allow_recording = false;
    if (replay_source != nullptr) {
      replay_token();
      previous_token = token;
      return;
    }
    if (next_token != NOTOKEN) {
      take_pending_next_token();
      previous_token = token;
      return;
    }

    // Blanks, line breaks, ends of included inputs and brace comments.
    for (;;) {
      const char c = current_char;
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        skip_space();
      } else if (c == end_of_file_char) {
        load_next_buffer();
        if (at_main_end()) break;
      } else if (c == '{') {
        skip_brace_comment(true);
      } else {
        break;
      }
    }
    if (!at_main_end()) {
      set_global_positions();
    } else if (input_released_) {
      // The end of the main file is where its text ended.
      token_offset = main_end_offset_;
      current_token_position = main_end_position_;
      current_source_position = main_end_position_;
    } else {
      set_global_positions();
    }

    const unsigned char c = static_cast<unsigned char>(current_char);
    if (is_identifier_start(c)) {
      // The input the name began in: reading it may end a macro's value.
      const int32_t origin = input_file != nullptr ? input_file->macro_origin : -1;
      read_word_token(*this);
      if (token == _ID && active_settings.module_switch_set.contains(cs_support_macro)) {
        tmacro* macro = lookup_macro(pattern);
        if (macro != nullptr && macro->has_value && !macro->is_compile_time_variable) {
          const tmacroexpansion done = expand_text_macro(macro, origin);
          if (done == me_token_read) return;
          if (done == me_empty_value) continue;
        }
      }
      previous_token = token;
      return;
    }

    keyword_token = _NOID;
    switch (current_char) {
      case end_of_file_char:
        token = _EOF;
        report_open_conditionals();
        break;
      case '#':
      case '\'':
      case '^':
      case '`':
        read_string_constant();
        break;
      case '$':
        read_number_text();
        token = _INTCONST;
        break;
      case '%':
        if (!mode_on(m_zek) && !mode_on(m_delphi)) complain_illegal_char(current_char);
        read_number_text();
        token = _INTCONST;
        break;
      case '&':
        read_ampersand_token(*this);
        break;
      case '(':
        if (!read_paren_token(*this)) continue;
        break;
      case ')':
        read_char();
        token = _RKLAMMER;
        break;
      case '*':
        read_star_token(*this);
        break;
      case '+':
        read_char();
        if (current_char == '=') {
          read_char();
          token = _PLUSASN;
        } else {
          token = _PLUS;
        }
        break;
      case ',':
        read_char();
        token = _COMMA;
        break;
      case '-':
        read_char();
        if (current_char == '=') {
          read_char();
          token = _MINUSASN;
        } else {
          token = _MINUS;
        }
        break;
      case '.':
        read_point_token(*this);
        break;
      case '/':
        if (!read_slash_token(*this)) continue;
        break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        read_number_text();
        read_number_rest();
        break;
      case ':':
        read_char();
        if (current_char == '=') {
          read_char();
          token = _ASSIGNMENT;
        } else {
          token = _COLON;
        }
        break;
      case ';':
        read_char();
        token = _SEMICOLON;
        break;
      case '<':
        read_less_token(*this);
        break;
      case '=':
        read_char();
        token = _EQ;
        break;
      case '>':
        read_greater_token(*this);
        break;
      case '@':
        read_char();
        token = _KLAMMERAFFE;
        break;
      case '[':
        read_char();
        token = _LECKKLAMMER;
        break;
      case ']':
        read_char();
        token = _RECKKLAMMER;
        break;
      case '|':
        if (!mode_on(m_mac)) complain_illegal_char(current_char);
        read_char();
        token = _PIPE;
        break;
      case '\x01':
        // Compiler-made names begin with character 1.
        if (input_file == nullptr || !input_file->is_macro) complain_illegal_char(current_char);
        read_identifier_text();
        token = _ID;
        break;
      default:
        complain_illegal_char(current_char);
    }
    previous_token = token;
    return;
  }
}

// ---------------------------------------------------------------------------
// Preprocessor expressions

ttoken tscannerfile::read_preproc_token() {
  skip_space();
  ttoken result = NOTOKEN;
  switch (current_char) {
    case end_of_file_char:
      report_open_conditionals();
      return _EOF;
    case '$':
    case '%':
      read_number_text();
      preproc_pattern = pattern;
      return _INTCONST;
    case '&':
      read_number_text();
      if (pattern == "&") {
        read_identifier_text();
        preproc_pattern = pattern;
        return _ID;
      }
      preproc_pattern = pattern;
      return _INTCONST;
    case '`':
      if (!mode_on(m_multiline_strings)) return NOTOKEN;
      [[fallthrough]];
    case '\'': {
      std::string text;
      read_quoted_text(text);
      string_pattern = text;
      preproc_pattern = text;
      return _CSTRING;
    }
    case '(': result = _LKLAMMER; break;
    case ')': result = _RKLAMMER; break;
    case '*': result = _STAR; break;
    case '+': result = _PLUS; break;
    case ',': result = _COMMA; break;
    case '-': result = _MINUS; break;
    case '.': result = _POINT; break;
    case '/': result = _SLASH; break;
    case '[': result = _LECKKLAMMER; break;
    case ']': result = _RECKKLAMMER; break;
    case '<':
      read_char();
      if (current_char == '=') {
        read_char();
        return _LTE;
      }
      if (current_char == '>') {
        read_char();
        return _NE;
      }
      return _LT;
    case '=':
      read_char();
      return _EQ;
    case '>':
      read_char();
      if (current_char == '=') {
        read_char();
        return _GTE;
      }
      return _GT;
    case '}':
      // The end of the directive; left for the directive to consume.
      return _END;
    default:
      break;
  }
  if (result != NOTOKEN) {
    read_char();
    return result;
  }
  const unsigned char c = static_cast<unsigned char>(current_char);
  if (is_digit(c)) {
    read_number_text();
    result = _INTCONST;
    if (current_char == '.') {
      read_char();
      if (!is_digit(static_cast<unsigned char>(current_char))) complain_illegal_char(current_char);
      store_number_char('.');
      read_fraction_digits();
      result = _REALNUMBER;
    }
    if (current_char == 'E' || current_char == 'e') {
      read_exponent();
      result = _REALNUMBER;
    }
    preproc_pattern = pattern;
    return result;
  }
  if (is_identifier_start(c)) {
    read_identifier_text();
    preproc_pattern = pattern;
    const ttoken word = find_keyword_token(pattern);
    if (word == NOTOKEN) return _ID;
    const tokenrec& entry = token_table[word];
    if (!entry.keyword_modes.intersects(active_settings.mode_switch_set)) return _ID;
    const ttoken delivered = entry.operator_token != NOTOKEN ? entry.operator_token : word;
    switch (delivered) {
      case _PLUS: case _MINUS: case _STAR: case _SLASH: case _EQ:
      case _GT: case _LT: case _GTE: case _LTE: case _NE:
      case _OP_IN: case _OP_OR: case _OP_AND: case _OP_DIV: case _OP_MOD:
      case _OP_SHL: case _OP_SHR: case _OP_XOR:
        return delivered;
      default:
        return _ID;
    }
  }
  complain_illegal_char(current_char);
}

void tscannerfile::read_quoted_text(std::string& text) {
  text.clear();
  const char quote = current_char;
  if (quote == '`') {
    if (!mode_on(m_multiline_strings)) complain_illegal_char(quote);
  } else if (quote != '\'') {
    return;
  }
  bool reported = false;
  read_char();
  for (;;) {
    const char c = current_char;
    if (c == quote) {
      read_char();
      // A doubled quote stands for one; any other character ends the text.
      if (current_char != quote) return;
    } else if (c == end_of_file_char) {
      report_end_of_file();
    } else if (c == '\n' || c == '\r') {
      if (quote != '`') {
        emit_message(msg_scan_string_exceeds_line);
        end_after_fatal();
      }
      // A backtick string keeps its line breaks as they are; the lines
      // still count (a CR LF pair once).
      if (c == '\n' || *read_pointer != '\n') {
        ++line_number;
        line_start = static_cast<int32_t>(read_pointer - buffer) + buffer_offset;
      }
    }
    if (text.size() < short_string_max_length) {
      text.push_back(current_char);
    } else if (!reported) {
      reported = true;
      emit_message(msg_scan_constant_strings_cannot_be_longer_than);
    }
    read_char();
  }
}

// ---------------------------------------------------------------------------
// String and character constants

void tscannerfile::make_string_wide() {
  if (string_is_wide_) return;
  string_is_wide_ = true;
  // The bytes collected so far are characters of the source code page; in
  // a UTF-8 source they can only be character codes (#128 .. #255), which
  // stand for themselves.
  const uint16_t code_page = active_settings.source_text_code_page;
  bytes_to_widestring(string_pattern.data(), static_cast<int64_t>(string_pattern.size()), code_page,
                      wide_pattern, code_page != 65001);
  string_pattern.clear();
}

void tscannerfile::store_wide_unit(uint32_t code_point) {
  if (code_point > 0xFFFF) {
    const uint32_t v = code_point - 0x10000;
    append_wide_unit(wide_pattern, static_cast<tcompilerwidechar>(0xD800 + (v >> 10)));
    append_wide_unit(wide_pattern, static_cast<tcompilerwidechar>(0xDC00 + (v & 0x3FF)));
  } else {
    append_wide_unit(wide_pattern, static_cast<tcompilerwidechar>(code_point));
  }
}

// One 8-bit character given by its code (#65, ^M).
void tscannerfile::append_char_code() {
  read_char();
  int32_t base = 10;
  int32_t max_digits = 9;
  switch (current_char) {
    case '$': base = 16; max_digits = 7; break;
    case '&': base = 8; max_digits = 8; break;
    case '%': base = 2; max_digits = 22; break;
    default: break;
  }
  std::string text;
  if (base != 10) {
    text.push_back(current_char);
    read_char();
  }
  int32_t digits = 0;
  while (digits < max_digits && is_digit_of_base(static_cast<unsigned char>(current_char), base)) {
    text.push_back(current_char);
    ++digits;
    read_char();
  }
  uint64_t value = 0;
  if (!number_text_value(text, value, base) || value > UINT32_MAX) {
    emit_message(msg_scan_illegal_char_constant);
    return;
  }
  if (value <= 255 && text.size() <= 3) {
    const unsigned char b = static_cast<unsigned char>(value);
    if (string_is_wide_)
      append_wide_unit(wide_pattern, ansichar_to_widechar(b));
    else
      string_pattern.push_back(static_cast<char>(b));
    return;
  }
  if (value > 1114111) {
    emit_message(msg_scan_illegal_char_constant);
    return;
  }
  make_string_wide();
  store_wide_unit(static_cast<uint32_t>(value));
}

// A character of quoted text.
void tscannerfile::store_string_byte(unsigned char c) {
  if (c >= 128 && active_settings.source_text_code_page == 65001) {
    make_string_wide();
    uint32_t value = 0;
    int32_t follow = 0;
    if (c >= 0xF0) {
      value = c & 0x0F;
      follow = 3;
    } else if (c >= 0xE0) {
      value = c & 0x0F;
      follow = 2;
    } else {
      value = c & 0x1F;
      follow = 1;
    }
    bool malformed = false;
    for (int32_t i = 0; i < follow; ++i) {
      read_char();
      const unsigned char n = static_cast<unsigned char>(current_char);
      if (n < 0x80 || n > 0xBF) malformed = true;
      value = (value << 6) | (n & 0x3F);
    }
    if (follow == 3 && value < 0x10000) malformed = true;
    // Beyond the last code point there is no UTF-16 form at all.
    const bool beyond = value > 0x10FFFF;
    if (malformed || beyond) emit_message(msg_scan_malformed_utf_8_string);
    if (!beyond) store_wide_unit(value);
    return;
  }
  if (string_is_wide_)
    append_wide_unit(wide_pattern, ansichar_to_widechar(c));
  else
    string_pattern.push_back(static_cast<char>(c));
}

// A line break inside a multi-line string, stored as string_line_ending
// says; a line feed right after a carriage return completes the pair.
void tscannerfile::store_multiline_line_break(char c) {
  const tlineendingtype ending = active_settings.string_line_ending;
  if (c == '\n' && previous_char_was_cr_) {
    // The second half of a CR LF pair: kept only when the source's own
    // line breaks are kept; the line was counted at the CR.
    if (ending == le_source) store_string_byte('\n');
    previous_char_was_cr_ = false;
    line_start = static_cast<int32_t>(read_pointer - buffer) + buffer_offset;
    return;
  }
  switch (ending) {
    case le_cr: store_string_byte('\r'); break;
    case le_crlf:
      store_string_byte('\r');
      store_string_byte('\n');
      break;
    case le_lf: store_string_byte('\n'); break;
    case le_platform: {
      const std::string& newline = target_info.newline.empty() ? std::string("\n") : target_info.newline;
      for (char n : newline) store_string_byte(static_cast<unsigned char>(n));
      break;
    }
    case le_source: store_string_byte(static_cast<unsigned char>(c)); break;
  }
  previous_char_was_cr_ = c == '\r';
  ++line_number;
  // Columns of what follows on the new line count from its start.
  line_start = static_cast<int32_t>(read_pointer - buffer) + buffer_offset;
}

void tscannerfile::read_quoted_part() {
  const bool backtick = current_char == '`';
  // The first part of a constant that began with a backtick.
  const bool opening_part = backtick && string_began_with_backtick_ && !string_has_backtick_part_;
  if (backtick) {
    if (!mode_on(m_multiline_strings)) complain_illegal_char(current_char);
    uint32_t offset = 0;
    tfileposinfo at;
    compute_position(offset, at);
    multiline_start_line = static_cast<uint32_t>(at.line);
    multiline_start_column = at.column;
    string_has_backtick_part_ = true;
    in_multiline_string = true;
  }
  const bool quoted_multiline_allowed = !backtick && mode_on(m_multiline_strings);
  const bool trim_auto = active_settings.multiline_trim_auto;
  const uint16_t trim_left = active_settings.multiline_trim_left;

  int32_t quote_count = backtick ? 0 : 1;  // quotes in a row
  int32_t blank_count = 0;                 // blanks since the line start
  bool at_line_start = true;               // only blanks since the last line break
  bool after_line_break = false;           // a line break was just stored
  bool opening_trim = opening_part;        // right after the opening backtick
  previous_char_was_cr_ = false;
  read_char();
  for (;;) {
    const char c = current_char;
    bool line_break_stored = false;
    switch (c) {
      case ' ':
      case '\t':
      case '\v':
        ++blank_count;
        if (string_has_backtick_part_ && (after_line_break || opening_trim) &&
            (trim_auto || trim_left > 0)) {
          int32_t n = trim_auto ? multiline_start_column : trim_left;
          while (n > 0 && is_string_blank(current_char)) {
            read_char();
            --n;
          }
          after_line_break = false;
          opening_trim = false;
          previous_char_was_cr_ = false;
          // The character after them is handled as any other.
          continue;
        }
        store_string_byte(static_cast<unsigned char>(c));
        break;
      case '\n':
      case '\r':
        if (!in_multiline_string) {
          if (previous_part_multiline_) {
            emit_message_2args(msg_scan_unterminated_multi_line_string_starting_at,
                               std::to_string(multiline_start_line),
                               std::to_string(multiline_start_column));
            end_after_fatal();
          }
          if (!(quoted_multiline_allowed && quote_count >= 3 && (quote_count & 1) != 0)) {
            emit_message(msg_scan_string_exceeds_line);
            end_after_fatal();
          }
          // Three, five, ... quotes ended the line: a quoted multi-line
          // string begins.  What was collected so far is dropped.
          opening_quote_count_ = quote_count;
          multiline_start_line = static_cast<uint32_t>(current_source_position.line);
          multiline_start_column = current_source_position.column;
          in_multiline_string = true;
          quoted_multiline = true;
          string_pattern.clear();
          string_is_wide_ = false;
          widestring_set_length(wide_pattern, 0);
        }
        store_multiline_line_break(c);
        line_break_stored = true;
        at_line_start = true;
        blank_count = 0;
        quote_count = 0;
        break;
      case end_of_file_char:
        report_end_of_file();
      case '\'':
        ++quote_count;
        if (!in_multiline_string) {
          read_char();
          if (current_char == '\'') {
            // A doubled quote stands for one.
            store_string_byte('\'');
            ++quote_count;
            break;
          }
          previous_part_multiline_ = false;
          return;
        }
        if (!backtick && at_line_start && quote_count == opening_quote_count_) {
          // The closing quotes of a quoted multi-line string.
          in_multiline_string = false;
          closing_indentation_ = blank_count;
          read_char();
          previous_part_multiline_ = true;
          return;
        }
        store_string_byte('\'');
        break;
      case '`':
        if (backtick) {
          read_char();
          if (current_char == '`') {
            store_string_byte('`');
            at_line_start = false;
            break;
          }
          in_multiline_string = false;
          previous_part_multiline_ = true;
          return;
        }
        store_string_byte('`');
        break;
      default:
        at_line_start = false;
        quote_count = 0;
        store_string_byte(static_cast<unsigned char>(c));
        break;
    }
    after_line_break = line_break_stored;
    opening_trim = false;
    if (!line_break_stored) previous_char_was_cr_ = false;
    read_char();
  }
}

void tscannerfile::read_string_constant() {
  quoted_multiline = false;
  in_multiline_string = false;
  string_began_with_backtick_ = current_char == '`';
  string_has_backtick_part_ = false;
  previous_part_multiline_ = false;
  previous_char_was_cr_ = false;
  string_is_wide_ = false;
  opening_quote_count_ = 0;
  closing_indentation_ = 0;
  string_pattern.clear();
  widestring_set_length(wide_pattern, 0);

  if (current_char == '^') {
    read_char();
    const unsigned char letter = static_cast<unsigned char>(upper_ascii(current_char));
    if (in_type_block() || previous_token == _ID || previous_token == _NIL ||
        previous_token == _OPERATOR || previous_token == _RKLAMMER ||
        previous_token == _RECKKLAMMER || previous_token == _CARET) {
      // The "^" of a pointer type or of a dereference.
      token = _CARET;
      return;
    }
    string_pattern.push_back(static_cast<char>(control_letter_value(letter)));
    read_char();
  }

  for (bool more = true; more;) {
    switch (current_char) {
      case '#':
        append_char_code();
        previous_part_multiline_ = false;
        break;
      case '^': {
        read_char();
        const unsigned char value =
            control_letter_value(static_cast<unsigned char>(upper_ascii(current_char)));
        if (string_is_wide_)
          append_wide_unit(wide_pattern, ansichar_to_widechar(value));
        else
          string_pattern.push_back(static_cast<char>(value));
        read_char();
        previous_part_multiline_ = false;
        break;
      }
      case '\'':
      case '`':
        read_quoted_part();
        break;
      default:
        more = false;
        break;
    }
  }

  if (quoted_multiline && !string_has_backtick_part_) {
    if (string_is_wide_)
      trim_multiline_widestring(wide_pattern->length, closing_indentation_, opening_quote_count_);
    else
      trim_multiline_string(static_cast<int64_t>(string_pattern.size()), closing_indentation_,
                            opening_quote_count_);
  }
  if (string_is_wide_) {
    token = widestring_length(wide_pattern) == 1 ? _CWCHAR : _CWSTRING;
  } else if (string_pattern.size() == 1) {
    token = _CCHAR;
    pattern = string_pattern;
  } else {
    token = _CSTRING;
  }
  quoted_multiline = false;
}

namespace {

// The layout of a quoted multi-line string taken out of its text, in
// place; answers the new length.  misindented is set when a line is
// indented less than the closing line.
template <typename Unit>
int64_t trim_multiline_units(Unit* text, int64_t length, int32_t indentation, int32_t quote_count,
                             bool& misindented) {
  const auto is_break = [](Unit u) { return u == 10 || u == 13; };
  const tlineendingtype ending = active_settings.string_line_ending;
  const int64_t platform_length =
      target_info.newline.empty() ? 1 : static_cast<int64_t>(target_info.newline.size());
  // The length of the stored line break starting at i (for le_source: a
  // CR LF pair counts as one).
  const auto break_length = [&](int64_t i, int64_t end) -> int64_t {
    switch (ending) {
      case le_crlf: return 2;
      case le_platform: return platform_length;
      case le_source: return i + 1 < end && text[i] == 13 && text[i + 1] == 10 ? 2 : 1;
      default: return 1;
    }
  };
  // 1. The line break after the opening quotes.
  int64_t start = std::min(break_length(0, length), length);
  // 2. The closing quotes stored before the last one.
  int64_t end = length - std::max(0, quote_count - 1);
  if (end < start) end = start;
  // 3. The indentation of every line.
  int64_t out = 0;
  int64_t column = 0;
  bool in_indentation = indentation > 0;
  for (int64_t i = start; i < end; ++i) {
    const Unit u = text[i];
    if (is_break(u)) {
      text[out++] = u;
      column = 0;
      in_indentation = indentation > 0;
      continue;
    }
    if (in_indentation) {
      ++column;
      if (u == ' ' || u == '\t' || u == '\v') {
        if (column >= indentation) in_indentation = false;
      } else {
        // Text inside the indentation: lost, and reported.
        misindented = true;
        in_indentation = false;
      }
      continue;
    }
    text[out++] = u;
  }
  // 4. The line break before the closing line.
  if (out > 0 && is_break(text[out - 1])) {
    int64_t n = 1;
    switch (ending) {
      case le_crlf: n = 2; break;
      case le_platform: n = platform_length; break;
      case le_source: n = out >= 2 && text[out - 2] == 13 && text[out - 1] == 10 ? 2 : 1; break;
      default: break;
    }
    out -= std::min(n, out);
  }
  return out;
}

}  // namespace

void tscannerfile::trim_multiline_string(int64_t length, int32_t indentation, int32_t quote_count) {
  length = std::min<int64_t>(length, static_cast<int64_t>(string_pattern.size()));
  bool misindented = false;
  const int64_t kept =
      trim_multiline_units(string_pattern.data(), length, indentation, quote_count, misindented);
  string_pattern.resize(static_cast<std::size_t>(kept));
  if (misindented)
    emit_message_3args(msg_scan_incorrectly_indented_multi_line_string_need,
                       std::to_string(indentation), std::to_string(multiline_start_line),
                       std::to_string(multiline_start_column));
}

void tscannerfile::trim_multiline_widestring(int64_t length, int32_t indentation,
                                             int32_t quote_count) {
  length = std::min<int64_t>(length, widestring_length(wide_pattern));
  bool misindented = false;
  const int64_t kept = trim_multiline_units(widestring_chars(wide_pattern), length, indentation,
                                            quote_count, misindented);
  widestring_set_length(wide_pattern, kept);
  if (misindented)
    emit_message_3args(msg_scan_incorrectly_indented_multi_line_string_need,
                       std::to_string(indentation), std::to_string(multiline_start_line),
                       std::to_string(multiline_start_column));
}
