#include "base/cmsgs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/cstreams.h"
#include "base/cutils.h"

// The built-in table, generated from base/messages.msg by tools/msgcomp.
#include "msgtxt.inc"

namespace {

// Longest line of a message file; longer lines are cut.
constexpr size_t max_message_file_line = 255;

void report_file_error(const std::string& file_name, size_t line_number, const char* problem) {
  std::printf("*** QUR, file %s, error in line %zu: %s\n", file_name.c_str(), line_number, problem);
}

enum tmessagefileread { mf_read, mf_not_opened, mf_refused };

// Reads the file's lines (a line feed ends a line; a carriage return before
// it is dropped), each cut to 255 characters.  A line longer than the line
// reader takes is reported, and nothing of the file is used; a file that
// fails while it is read (a directory, say) is an input/output error.
tmessagefileread read_message_file_lines(const std::string& file_name,
                                         std::vector<std::string>& lines) {
  std::ifstream file(file_name, std::ios::binary);
  if (!file) {
    return mf_not_opened;
  }
  std::string line;
  errno = 0;
  for (;;) {
    const ttextlineresult got = read_text_line(file, line, false);
    if (got == tl_end) {
      break;
    }
    if (got == tl_too_long) {
      report_file_error(file_name, lines.size() + 1, "line too long");
      return mf_refused;
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.size() > max_message_file_line) {
      line.resize(max_message_file_line);
    }
    lines.push_back(line);
  }
  if (file.bad()) {
    const int32_t code = errno != 0 ? inout_result_from_errno(errno) : 100;
    throw EInOutError(code, file_name + ": " + inout_error_text(code));
  }
  return mf_read;
}

// Parses the rest of a "# CodePage " line; false unless it is a decimal
// number that fits a code page.
bool parse_code_page(std::string_view text, uint16_t& code_page) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 5) {
    return false;
  }
  uint32_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) {
      return false;
    }
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 0xFFFF) {
    return false;
  }
  code_page = static_cast<uint16_t>(value);
  return true;
}

bool is_comment_line(const std::string& line) {
  return line.empty() || line[0] == '#' || line[0] == '%' || line[0] == ';';
}

// Position of the separator after the number of a message line: the
// character after the digits that follow the "=".
struct message_line_layout {
  size_t text_start;  // first character after "="
  size_t digit_count;
  bool multi_line;    // "[" follows the separator
};

message_line_layout layout_of(const std::string& line, size_t equals_pos) {
  message_line_layout layout{equals_pos + 1, 0, false};
  size_t p = layout.text_start;
  while (p < line.size() && is_digit(line[p])) {
    ++p;
    ++layout.digit_count;
  }
  // p is the separator; the character after it decides a multi-line message.
  layout.multi_line = p + 1 < line.size() && line[p + 1] == '[';
  return layout;
}

}  // namespace

TMessage::~TMessage() { done(); }

bool TMessage::init(int32_t n, std::span<const int32_t> slot_counts) {
  if (n < 1 || n > message_group_count || slot_counts.size() != static_cast<size_t>(n)) {
    return false;
  }
  for (int32_t count : slot_counts) {
    if (count < 0 || count > 1000) {
      return false;
    }
  }
  done();
  group_count = n;
  for (int32_t g = 0; g < n; ++g) {
    group_sizes[g] = slot_counts[g];
    index[g].assign(static_cast<size_t>(slot_counts[g]), nullptr);
    states[g].assign(static_cast<size_t>(slot_counts[g]), ms_on_global);
  }
  return true;
}

void TMessage::done() {
  for (int32_t g = 0; g < message_group_count; ++g) {
    index[g] = {};
    states[g] = {};
    group_sizes[g] = 0;
  }
  allocated_block_.reset();
  allocated_size = 0;
  text_size = 0;
  text_block = nullptr;
  group_count = 0;
  holds_builtin_text = false;
  states_changed = false;
}

bool TMessage::is_valid_number(int32_t number) const {
  if (number < 1000) {
    return false;
  }
  const int32_t group = number / 1000;
  return group <= group_count && number % 1000 < group_sizes[group - 1];
}

void TMessage::clear_index() {
  for (int32_t g = 0; g < group_count; ++g) {
    std::fill(index[g].begin(), index[g].end(), nullptr);
  }
}

// Walks the entries of the text block and stores a pointer to each text in
// its slot.  An entry is "NNNNN" + separator + optional "-" + text; entries
// whose number is not in the catalogue are skipped.
void TMessage::build_index() {
  const char* p = text_block;
  const char* const end = text_block + text_size;
  while (p < end) {
    const void* terminator = std::memchr(p, 0, static_cast<size_t>(end - p));
    // Without a terminator inside the size the entry ends at the end of the
    // block, where the last terminator lies.
    const char* entry_end = terminator ? static_cast<const char*>(terminator) : end;
    if (entry_end - p >= 5 && is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3]) &&
        is_digit(p[4])) {
      const int32_t number =
          (p[0] - '0') * 10000 + (p[1] - '0') * 1000 + (p[2] - '0') * 100 + (p[3] - '0') * 10 + (p[4] - '0');
      if (is_valid_number(number)) {
        const char* text = p + 5;
        if (text < entry_end) {
          ++text;  // the separator
        }
        const int32_t g = number / 1000 - 1;
        const int32_t i = number % 1000;
        if (text < entry_end && *text == '-') {
          states[g][i] = ms_off_global;
          ++text;
        }
        index[g][i] = text;
      }
    }
    p = entry_end + 1;
  }
}

bool TMessage::load_builtin_text(const char* text, int32_t size, uint16_t code_page) {
  if (text == nullptr || size < 0) {
    return false;
  }
  clear_index();
  allocated_block_.reset();
  allocated_size = 0;
  text_block = text;
  text_size = size;
  text_code_page = code_page;
  holds_builtin_text = true;
  build_index();
  return true;
}

bool TMessage::load_file(const std::string& file_name) {
  std::vector<std::string> lines;
  const tmessagefileread read = read_message_file_lines(file_name, lines);
  if (read == mf_not_opened) {
    std::printf("*** QUR, can not open message file %s\n", file_name.c_str());
  }
  if (read != mf_read) {
    return false;
  }

  // First pass: check every line and count the size of the text block.
  bool failed = false;
  bool multi_line = false;
  bool multi_line_empty = false;
  uint16_t code_page = 0;
  size_t size = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const size_t line_number = n + 1;
    // A zero byte would split the entry in the text block.
    if (line.find('\0') != std::string::npos) {
      report_file_error(file_name, line_number, "zero byte in line");
      failed = true;
      continue;
    }
    if (multi_line) {
      if (line == "]") {
        multi_line = false;
        if (multi_line_empty) {
          ++size;  // the terminator of a message without lines
        }
      } else {
        size += line.size() + 1;
        multi_line_empty = false;
      }
      continue;
    }
    if (is_comment_line(line)) {
      if (line.size() > 11 && line.compare(0, 11, "# CodePage ") == 0 &&
          !parse_code_page(std::string_view(line).substr(11), code_page)) {
        report_file_error(file_name, line_number, "code page is not a number");
        failed = true;
      }
      continue;
    }
    const size_t equals_pos = line.find('=');
    if (equals_pos == std::string::npos) {
      report_file_error(file_name, line_number, "no = found");
      failed = true;
      continue;
    }
    const message_line_layout layout = layout_of(line, equals_pos);
    if (layout.digit_count == 0) {
      report_file_error(file_name, line_number, "no number found");
    }
    if (layout.digit_count != 5) {
      report_file_error(file_name, line_number, "number length is not 5");
      failed = true;
    }
    if (layout.multi_line) {
      multi_line = true;
      multi_line_empty = true;
      size += 6;  // the number and the separator
    } else {
      size += line.size() - layout.text_start + 1;
    }
  }
  if (multi_line) {
    report_file_error(file_name, lines.size(), "still in multiline mode");
    failed = true;
  }
  if (failed) {
    return false;
  }

  // Second pass: copy the messages into a new block, each with a terminator;
  // the lines of a multi-line message are joined by line feeds.
  std::unique_ptr<char[]> block(new char[size + 1]);
  char* out = block.get();
  for (const std::string& line : lines) {
    if (multi_line) {
      if (line == "]") {
        multi_line = false;
        if (multi_line_empty) {
          *out++ = '\0';
        } else {
          out[-1] = '\0';  // replaces the line feed after the last line
        }
      } else {
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\n';
        multi_line_empty = false;
      }
      continue;
    }
    if (is_comment_line(line)) {
      continue;
    }
    const message_line_layout layout = layout_of(line, line.find('='));
    if (layout.multi_line) {
      std::memcpy(out, line.data() + layout.text_start, 6);
      out += 6;
      multi_line = true;
      multi_line_empty = true;
    } else {
      const size_t length = line.size() - layout.text_start;
      std::memcpy(out, line.data() + layout.text_start, length);
      out += length;
      *out++ = '\0';
    }
  }
  *out = '\0';  // a guard behind the counted size

  // Over the built-in table the file's messages replace those of the same
  // numbers; over an earlier file everything is replaced.
  if (!holds_builtin_text) {
    clear_index();
  }
  allocated_block_ = std::move(block);
  text_block = allocated_block_.get();
  text_size = static_cast<int32_t>(size);
  allocated_size = static_cast<int32_t>(size);
  text_code_page = code_page;
  build_index();
  holds_builtin_text = false;
  return true;
}

std::string TMessage::get_text(int32_t number, std::span<const std::string_view> args) const {
  const char* text = nullptr;
  if (is_valid_number(number)) {
    text = index[number / 1000 - 1][number % 1000];
  }
  if (text == nullptr) {
    return "msg nr " + std::to_string(number);
  }
  const size_t length = std::strlen(text);
  std::string result;
  size_t reserve = length;
  for (std::string_view arg : args) {
    reserve += arg.size();
  }
  result.reserve(reserve);
  size_t copied = 0;  // start of the text not yet copied
  for (size_t p = 0; p + 1 < length; ++p) {
    if (text[p] != '$' || text[p + 1] < '1' || text[p + 1] > '9') {
      continue;
    }
    const size_t arg = static_cast<size_t>(text[p + 1] - '1');
    if (arg >= args.size()) {
      continue;  // no such argument: the placeholder stays
    }
    result.append(text + copied, p - copied);
    result.append(args[arg]);
    copied = p + 2;
    ++p;
  }
  result.append(text + copied, length - copied);
  return result;
}

bool TMessage::has_message(int32_t number) const {
  return is_valid_number(number) && index[number / 1000 - 1][number % 1000] != nullptr;
}

bool TMessage::set_state(int32_t number, tmsgstate state) {
  if (!is_valid_number(number)) {
    return false;
  }
  tmsgstate& byte = states[number / 1000 - 1][number % 1000];
  const uint8_t value = (state & 0xF0) != 0 ? static_cast<uint8_t>(state)
                                             : static_cast<uint8_t>((byte & 0xF0) | (state & 0x0F));
  if (value != byte) {
    byte = static_cast<tmsgstate>(value);
    states_changed = true;
  }
  return true;
}

void TMessage::reset_states() {
  if (!states_changed) {
    return;
  }
  for (int32_t g = 0; g < group_count; ++g) {
    for (tmsgstate& byte : states[g]) {
      byte = static_cast<tmsgstate>((byte >> 4) * 0x11);
    }
  }
  states_changed = false;
}

bool load_builtin_messages(TMessage& catalogue) {
  return catalogue.load_builtin_text(builtin_message_text, builtin_message_size, builtin_message_code_page);
}

TMessage* create_builtin_catalogue() {
  auto catalogue = std::make_unique<TMessage>();
  if (!catalogue->init(message_group_count, builtin_message_group_sizes) || !load_builtin_messages(*catalogue)) {
    return nullptr;
  }
  return catalogue.release();
}

void read_buffer_line(std::string& line, const char*& cursor) {
  line.clear();
  if (cursor == nullptr) {
    return;
  }
  const char* p = cursor;
  size_t count = 0;
  while (*p != '\0' && *p != '\n' && count < max_message_file_line) {
    ++p;
    ++count;
  }
  line.assign(cursor, count);
  if (*p == '\n') {
    ++p;
  }
  cursor = *p == '\0' ? nullptr : p;
}
