// msgcomp: compiles the message catalogue into the compiler's built-in table.
//
//   msgcomp <catalogue.msg> <output directory>
//
// Reads a catalogue in the message-file format (base/messages.msg) and
// writes two files into the output directory:
//   msgtxt.inc  the table: one char array of zero-terminated entries
//               "NNNNN_[-]LEVELS_text" with its size and entry count
//   msgidx.h    a constant msg_<name> with the number of every entry
// The catalogue is checked more strictly than the run-time reader does: a
// malformed line, a number outside the catalogue's groups, a duplicate number
// or name, a non-ASCII byte or bad level letters are reported as
// "<file>:<line>: error: <problem>" and nothing is written; the exit code is
// then 1, so the build stops.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../base/cmsgs.h"

namespace {

// The run-time reader cuts longer lines; the catalogue must not depend on it.
constexpr size_t max_line_length = 255;
// Characters that may stand before the first "_" of a text as level letters.
constexpr std::string_view level_letters = "FEOWNHIUTCDXLS";

struct tentry {
  std::string name;
  int32_t number = 0;
  std::string text;  // "NNNNN_" and the rest, lines joined by line feeds
  size_t line = 0;
};

class tcatalogue_reader {
 public:
  explicit tcatalogue_reader(std::string file_name) : file_name_(std::move(file_name)) {}

  bool read(std::vector<tentry>& entries) {
    std::ifstream file(file_name_, std::ios::binary);
    if (!file) {
      std::cerr << "msgcomp: " << file_name_ << ": error: cannot open the catalogue\n";
      return false;
    }
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
      size_t stop = content.find('\n', start);
      if (stop == std::string::npos) {
        stop = content.size();
      }
      size_t length = stop - start;
      if (length > 0 && content[start + length - 1] == '\r') {
        --length;
      }
      lines.emplace_back(content, start, length);
      start = stop + 1;
    }

    tentry* open_entry = nullptr;
    bool open_entry_empty = true;
    bool skipping = false;
    size_t open_line = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      line_ = n + 1;
      check_bytes(line);
      if (skipping) {
        skipping = line != "]";
        continue;
      }
      if (open_entry != nullptr) {
        if (line == "]") {
          open_entry = nullptr;
          continue;
        }
        if (!open_entry_empty) {
          open_entry->text += '\n';
        }
        open_entry->text += line;
        open_entry_empty = false;
        continue;
      }
      if (line.empty() || line[0] == '#' || line[0] == '%' || line[0] == ';') {
        continue;
      }
      tentry entry;
      entry.line = line_;
      if (!parse_message_line(line, entry)) {
        // Skip the lines of a rejected multi-line message, so that they are
        // not read as messages of their own.
        const size_t equals_pos = line.find('=');
        if (equals_pos != std::string::npos && equals_pos + 7 < line.size() && line[equals_pos + 7] == '[') {
          skipping = true;
          open_line = line_;
        }
        continue;
      }
      const bool multi_line = entry.text.size() > 6 && entry.text[6] == '[';
      if (multi_line) {
        if (entry.text.size() > 7) {
          error("text after \"[\" of a multi-line message");
        }
        entry.text.resize(6);
      } else {
        check_level_letters(entry.text);
      }
      check_unique(entry);
      entries.push_back(std::move(entry));
      if (multi_line) {
        open_entry = &entries.back();
        open_entry_empty = true;
        open_line = line_;
      }
    }
    if (open_entry != nullptr || skipping) {
      error("the multi-line message begun in line " + std::to_string(open_line) +
            " has no closing \"]\" line");
    }
    return error_count_ == 0;
  }

 private:
  std::string file_name_;
  size_t line_ = 0;
  int error_count_ = 0;
  std::map<int32_t, size_t> numbers_;
  std::map<std::string, size_t> names_;

  void error(std::string_view problem) {
    std::cerr << file_name_ << ':' << line_ << ": error: " << problem << '\n';
    ++error_count_;
  }

  void check_bytes(const std::string& line) {
    if (line.size() > max_line_length) {
      error("line longer than 255 characters");
    }
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == 0) {
        error("zero byte in line");
        return;
      }
      if (byte >= 0x80 || (byte < 0x20 && c != '\t')) {
        error("character outside US-ASCII text (the catalogue is in code page 20127)");
        return;
      }
    }
  }

  // name=NNNNN_text
  bool parse_message_line(const std::string& line, tentry& entry) {
    const size_t equals_pos = line.find('=');
    if (equals_pos == std::string::npos) {
      error("no \"=\" found");
      return false;
    }
    entry.name = line.substr(0, equals_pos);
    bool good = check_name(entry.name);
    size_t p = equals_pos + 1;
    size_t digits = 0;
    int32_t number = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
      if (digits < 9) {
        number = number * 10 + (line[p] - '0');
      }
      ++p;
      ++digits;
    }
    if (digits != 5) {
      error("the message number must have exactly five digits");
      return false;
    }
    if (p >= line.size() || line[p] != '_') {
      error("\"_\" expected after the message number");
      return false;
    }
    const int32_t group = number / 1000;
    const int32_t slot = number % 1000;
    if (group < 1 || group > message_group_count) {
      error("message number " + std::to_string(number) + " is in no group of the catalogue");
      good = false;
    } else if (slot >= builtin_message_group_sizes[group - 1]) {
      error("message number " + std::to_string(number) + " does not fit group " + std::to_string(group) + " (" +
            std::to_string(builtin_message_group_sizes[group - 1]) + " slots)");
      good = false;
    }
    entry.number = number;
    entry.text = line.substr(equals_pos + 1);
    return good;
  }

  bool check_name(const std::string& name) {
    bool valid = !name.empty() && name[0] >= 'a' && name[0] <= 'z';
    for (char c : name) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
        valid = false;
      }
    }
    if (!valid) {
      error("message name \"" + name + "\" is not a lower-case identifier");
    }
    return valid;
  }

  // A "_" among the first characters of the text marks level letters; all
  // characters before it must be level letters.
  void check_level_letters(const std::string& entry_text) {
    std::string_view text(entry_text);
    text.remove_prefix(6);
    if (!text.empty() && text[0] == '-') {
      text.remove_prefix(1);
    }
    const size_t underscore = text.find('_');
    if (underscore == std::string_view::npos || underscore >= 5) {
      return;
    }
    for (char c : text.substr(0, underscore)) {
      if (level_letters.find(c) == std::string_view::npos) {
        error(std::string("\"") + c + "\" is not a level letter");
        return;
      }
    }
  }

  void check_unique(const tentry& entry) {
    const auto number = numbers_.emplace(entry.number, entry.line);
    if (!number.second) {
      error("message " + std::to_string(entry.number) + " is already defined in line " +
            std::to_string(number.first->second));
    }
    const auto name = names_.emplace(entry.name, entry.line);
    if (!name.second) {
      error("message name \"" + entry.name + "\" is already used in line " + std::to_string(name.first->second));
    }
  }
};

void append_escaped(std::string& out, std::string_view text) {
  static const char octal[] = "01234567";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
          out += c;
        } else {
          out += '\\';
          out += octal[(byte >> 6) & 7];
          out += octal[(byte >> 3) & 7];
          out += octal[byte & 7];
        }
      }
    }
  }
}

std::string make_table(const std::vector<tentry>& entries) {
  std::string out =
      "// Generated by msgcomp from the message catalogue; do not edit.\n"
      "const char builtin_message_text[] =\n";
  int64_t size = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    const std::string& text = entries[e].text;
    // One literal per text line keeps the file readable.
    size_t start = 0;
    while (true) {
      const size_t stop = text.find('\n', start);
      out += "    \"";
      if (stop == std::string::npos) {
        append_escaped(out, std::string_view(text).substr(start));
        // The last entry's terminator is the literal's own.
        out += e + 1 < entries.size() ? "\\0\"\n" : "\"\n";
        break;
      }
      append_escaped(out, std::string_view(text).substr(start, stop + 1 - start));
      out += "\"\n";
      start = stop + 1;
    }
    size += static_cast<int64_t>(text.size()) + 1;
  }
  if (entries.empty()) {
    out += "    \"\"\n";
    size = 1;
  }
  out += "    ;\n";
  // The size leaves out the last entry's terminator.
  out += "const int32_t builtin_message_size = " + std::to_string(size - 1) + ";\n";
  out += "const int32_t builtin_message_count = " + std::to_string(entries.size()) + ";\n";
  return out;
}

std::string make_constants(const std::vector<tentry>& entries) {
  std::string out =
      "// Generated by msgcomp from the message catalogue; do not edit.\n"
      "// The number of every message of the built-in catalogue.\n"
      "#ifndef ZEK_GENERATED_MSGIDX_H\n"
      "#define ZEK_GENERATED_MSGIDX_H\n"
      "\n"
      "#include <cstdint>\n"
      "\n";
  for (const tentry& entry : entries) {
    out += "constexpr int32_t msg_" + entry.name + " = " + std::to_string(entry.number) + ";\n";
  }
  out += "\n#endif\n";
  return out;
}

// Writes the file under a temporary name and renames it, so that a failed
// run leaves no half-written output behind.
bool write_file(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::cerr << "msgcomp: " << temporary << ": error: cannot create the file\n";
      return false;
    }
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    if (!file) {
      std::cerr << "msgcomp: " << temporary << ": error: cannot write the file\n";
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::cerr << "msgcomp: " << path << ": error: cannot replace the file\n";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: msgcomp <catalogue.msg> <output directory>\n";
    return 2;
  }
  std::vector<tentry> entries;
  tcatalogue_reader reader(argv[1]);
  if (!reader.read(entries)) {
    std::cerr << "msgcomp: " << argv[1] << ": the catalogue has errors; nothing written\n";
    return 1;
  }
  const std::string directory = argv[2];
  if (!write_file(directory + "/msgtxt.inc", make_table(entries)) ||
      !write_file(directory + "/msgidx.h", make_constants(entries))) {
    return 1;
  }
  return 0;
}
