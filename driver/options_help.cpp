// The help and information options and their output: the logo, the paged
// help text, the -i information page, its single lists and its XML form,
// and the quick values for scripts.

#include "driver/options_help.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "base/cfileutl.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "inlineasm/rabase.h"
#include "msgidx.h"

namespace {

// The help pauses before a line that would bring a screen past this many
// rows.
constexpr int32_t help_rows_per_screen = 22;
// Rows already taken when the first help line is written: the two lines of
// the logo, the usage line and the line the user typed.
constexpr int32_t help_rows_at_start = 4;
// Widest option text of a help line, widest output line.
constexpr std::size_t help_option_max_length = 32;
constexpr std::size_t help_line_max_length = 255;

// The -i letters that select information lists (and "x", the XML file).
constexpr std::string_view information_letters = "abcfimortuwx";

// Calls f with each line of a catalogue text (lines are joined with line
// feeds there).
template <class F>
void for_each_text_line(const std::string& text, F f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    f(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

int64_t char_count(const std::string& text) {
  return string_char_count(text.data(), static_cast<int64_t>(text.size()));
}

// Appends blanks up to width characters, or one blank when the text is
// already that wide.
std::string fill_column(std::string text, int32_t width) {
  const int64_t count = char_count(text);
  text.append(count >= width ? 1 : static_cast<std::size_t>(width - count), ' ');
  return text;
}

void write_line(const std::string& line) { emit_text(vl_normal, line); }

// Reads the answer to the pause of the help pages; at the end of the input
// the answer is empty.
std::string read_answer_line() {
  std::string answer;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    answer += buffer;
    if (!answer.empty() && answer.back() == '\n') break;
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

// The help waits for Enter only when someone can answer: the messages go to
// a terminal and standard input is one.  Written into a file or a pipe, or
// read from one, the help runs straight through, so that a compiler started
// with no arguments by a script or with an idle input never waits.
bool help_may_pause() {
  if (compile_status.redirect_open) return false;
  const int output = compile_status.use_stderr ? STDERR_FILENO : STDOUT_FILENO;
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(output) == 1;
}

// ---------------------------------------------------------------------------
// The lists of the information output

std::vector<const tsysteminfo*> registered_target_list() {
  std::vector<const tsysteminfo*> targets;
  for (const auto& target : registered_targets)
    if (target) targets.push_back(target.get());
  return targets;
}

std::vector<std::string> target_short_names() {
  std::vector<std::string> names;
  for (const tsysteminfo* target : registered_target_list()) names.push_back(target->short_name);
  return names;
}

// Non-empty names of a name table.
template <std::size_t N>
std::vector<std::string> named_items(const char* const (&table)[N]) {
  std::vector<std::string> names;
  for (const char* name : table)
    if (name[0] != '\0') names.emplace_back(name);
  return names;
}

std::vector<std::string> supported_abi_names() {
  std::vector<std::string> names;
  for (const tabiinfo& abi : abi_info_table)
    if (abi.supported) names.emplace_back(abi.name);
  return names;
}

std::vector<std::string> supported_optimization_names() {
  std::vector<std::string> names;
  for (int32_t k = 0; k < cs_opt_count; ++k)
    if (supported_optimizer_switches.contains(static_cast<toptimizerswitch>(k)))
      names.emplace_back(optimizer_switch_names[k]);
  return names;
}

std::vector<std::string> asm_mode_names() {
  std::vector<std::string> names;
  for (const auto& mode : asm_mode_table)
    if (mode && !mode->name.empty()) names.push_back(mode->name);
  return names;
}

std::string backend_name() { return cg_backend_names[current_cg_backend]; }

// The items of a list letter of -i (the letter is known to be one).
std::vector<std::string> information_list(char letter) {
  switch (letter) {
    case 'a': return supported_abi_names();
    case 'b': return {backend_name()};
    case 'c': return named_items(cpu_type_names);
    case 'f': return named_items(fpu_type_names);
    case 'i': return asm_mode_names();
    case 'm': return named_items(mode_switch_names);
    case 'o': return supported_optimization_names();
    case 'r': return named_items(feature_names);
    case 't': return target_short_names();
    case 'w': return named_items(wpo_switch_names);
    default: return {};  // "u": no controller types
  }
}

// ---------------------------------------------------------------------------
// The information page

// A template line of the page: the text around a placeholder.
struct tlisttemplate {
  std::string_view line;
  std::size_t position;
  std::size_t length;

  std::string with(const std::string& text) const {
    std::string result(line.substr(0, position));
    result += text;
    result += line.substr(position + length);
    return result;
  }
};

void write_item_lines(const tlisttemplate& form, const std::vector<std::string>& items) {
  for (const std::string& item : items) write_line(form.with(item));
}

// Packs the items into lines of "," separated items.  A line is written when
// the next item would make it as wide as width or wider; it then ends in
// ",".  A line is never written empty, so an item wider than width stands
// on a line of its own.
void write_packed_lines(const tlisttemplate& form, const std::vector<std::string>& items,
                        std::size_t width) {
  std::string line;
  for (const std::string& item : items) {
    if (line.size() + item.size() < width) {
      if (!line.empty()) line += ',';
    } else if (!line.empty()) {
      write_line(form.with(line + ","));
      line.clear();
    }
    line += item;
  }
  if (!line.empty()) write_line(form.with(line));
}

enum tinfoplaceholder {
  ip_ostargets,
  ip_instructionsets,
  ip_fpuinstructionsets,
  ip_abitargets,
  ip_optimizations,
  ip_wpoptimizations,
  ip_modeswitches,
  ip_asmmodes,
  ip_controllertypes,
  ip_featurelist,
  ip_codegenerationbackend,
  ip_llvmversions,
  ip_count
};

// In the order they are tried: the first one found in a line decides.
constexpr const char* info_placeholders[ip_count] = {
    "$OSTARGETS",    "$INSTRUCTIONSETS", "$FPUINSTRUCTIONSETS", "$ABITARGETS",
    "$OPTIMIZATIONS", "$WPOPTIMIZATIONS", "$MODESWITCHES",      "$ASMMODES",
    "$CONTROLLERTYPES", "$FEATURELIST",  "$CODEGENERATIONBACKEND", "$LLVMVERSIONS",
};

// Width of the packed lists.
constexpr std::size_t info_pack_width = 71;
constexpr std::size_t info_mode_switch_pack_width = 61;

void write_page_line(std::string_view line) {
  const std::string upper = upper_string(std::string(line));
  for (int32_t k = 0; k < ip_count; ++k) {
    const std::size_t position = upper.find(info_placeholders[k]);
    if (position == std::string::npos) continue;
    const tlisttemplate form{line, position, std::strlen(info_placeholders[k])};
    switch (static_cast<tinfoplaceholder>(k)) {
      case ip_ostargets:
        for (const tsysteminfo* target : registered_target_list()) {
          std::string text = target->short_name + ": " + target->name;
          if (target->flags.contains(tf_under_development)) text += " {*}";
          write_line(form.with(text));
        }
        break;
      case ip_instructionsets:
        write_packed_lines(form, named_items(cpu_type_names), info_pack_width);
        break;
      case ip_fpuinstructionsets:
        write_packed_lines(form, named_items(fpu_type_names), info_pack_width);
        break;
      case ip_abitargets: write_item_lines(form, supported_abi_names()); break;
      case ip_optimizations: write_item_lines(form, supported_optimization_names()); break;
      case ip_wpoptimizations: write_item_lines(form, named_items(wpo_switch_names)); break;
      case ip_modeswitches:
        write_packed_lines(form, named_items(mode_switch_names), info_mode_switch_pack_width);
        break;
      case ip_asmmodes: write_item_lines(form, asm_mode_names()); break;
      case ip_controllertypes: break;  // none: the line is left out
      case ip_featurelist:
        write_packed_lines(form, named_items(feature_names), info_pack_width);
        break;
      case ip_codegenerationbackend: write_line(form.with(backend_name())); break;
      case ip_llvmversions: write_line(std::string()); break;
      case ip_count: break;
    }
    return;
  }
  write_line(std::string(line));
}

void write_information_page() {
  for_each_text_line(message_text(msg_option_info_page), write_page_line);
}

void write_information_lists(const std::string& letters) {
  for (char letter : letters)
    if (letter == 'x' || information_letters.find(letter) == std::string_view::npos)
      report_illegal_option("-i" + letters);
  for (std::size_t k = 0; k < letters.size(); ++k) {
    if (k > 0) write_line(std::string());
    for (const std::string& item : information_list(letters[k])) write_line(item);
  }
}

// ---------------------------------------------------------------------------
// The XML file

std::string xml_attribute_text(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      case '"': result += "&quot;"; break;
      default: result += c;
    }
  }
  return result;
}

// A section of item elements, each with the single attribute "name".
void append_xml_section(std::string& xml, const char* section, const char* element,
                        const std::vector<std::string>& names, const char* item_indent) {
  xml += "    <";
  xml += section;
  xml += ">\n";
  for (const std::string& name : names) {
    xml += item_indent;
    xml += '<';
    xml += element;
    xml += " name=\"" + xml_attribute_text(name) + "\"/>\n";
  }
  xml += "    </";
  xml += section;
  xml += ">\n";
}

std::string information_xml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<zekoutput>\n"
      "  <info>\n"
      "    <ostargets>\n";
  for (const tsysteminfo* target : registered_target_list()) {
    xml += "      <ostarget shortname=\"" + xml_attribute_text(target->short_name) + "\" name=\"" +
           xml_attribute_text(target->name) + "\"";
    if (target->flags.contains(tf_under_development)) xml += " experimental=\"1\"";
    xml += "/>\n";
  }
  xml += "    </ostargets>\n";
  const char* const six = "      ";
  append_xml_section(xml, "cpuinstructionsets", "cpuinstructionset", named_items(cpu_type_names),
                     six);
  append_xml_section(xml, "fpuinstructionsets", "cpuinstructionset", named_items(fpu_type_names),
                     six);
  append_xml_section(xml, "abis", "abi", supported_abi_names(), six);
  append_xml_section(xml, "optimizations", "optimization", named_items(optimizer_switch_names),
                     six);
  append_xml_section(xml, "wpoptimizations", "wpoptimization", named_items(wpo_switch_names), six);
  append_xml_section(xml, "modeswitches", "modeswitch", named_items(mode_switch_names), six);
  append_xml_section(xml, "asmmodes", "asmmode", asm_mode_names(), "        ");
  append_xml_section(xml, "features", "feature", named_items(feature_names), six);
  xml += "    <codegeneratorbackend>" + xml_attribute_text(backend_name()) +
         "</codegeneratorbackend>\n";
  xml +=
      "  </info>\n"
      "</zekoutput>\n";
  return xml;
}

// Writes the XML file, whole or not at all.  A file that cannot be
// created or completely written is an input/output error.  The files the
// command line names to read are noted already: the XML replaces none.
void write_information_xml(const std::string& file_name) {
  const std::string xml = information_xml();
  const auto failure = [&file_name](int32_t code) {
    return EInOutError(code, file_name + ": " + inout_error_text(code));
  };
  claim_option_output(file_name);
  const std::string staged = staged_output_name(file_name);
  std::FILE* file = std::fopen(staged.c_str(), "w");
  if (file == nullptr) throw failure(inout_result_from_errno(errno));
  const bool written = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    discard_staged_output(staged, file_name);
    throw failure(101);
  }
  if (const int32_t code = publish_staged_output(staged, file_name); code != 0)
    throw failure(code);
}

}  // namespace

// ---------------------------------------------------------------------------
// Formatting the help text

bool format_help_line(const std::string& line, bool driver_lines, std::string& output,
                      int32_t& level) {
  if (line.size() < 2) return false;
  const char system_column = line[0];
  const char os_column = line[1];
  if (system_column != '*' && system_column != 'W' && !(system_column == 'F' && driver_lines))
    return false;
  if (os_column != '*' && os_column != 'L' && os_column != 'g') return false;

  int32_t indentation = 0;
  int32_t width = 0;
  switch (line.size() > 2 ? line[2] : '\0') {
    case '0': level = 0; indentation = 0; width = 0; break;
    case '1': level = 1; indentation = 2; width = 7; break;
    case '2': level = 2; indentation = 6; width = 11; break;
    case '3': level = 3; indentation = 9; width = 11; break;
    default: report_internal_error(ie_help_option_level);
  }

  const std::size_t underscore = line.find('_', 3);
  std::string option = line.substr(3, underscore == std::string::npos ? std::string::npos
                                                                      : underscore - 3);
  if (option.size() > help_option_max_length) option.resize(help_option_max_length);
  std::string column;
  if (option == "*")
    column.clear();  // no option: the description follows the indentation
  else if (option == " " || (!option.empty() && option[0] == '@'))
    column = fill_column(std::move(option), width);
  else
    column = fill_column("-" + option, width);

  output = fill_column(std::string(), indentation);
  output += column;
  if (underscore != std::string::npos) output.append(line, underscore + 1, std::string::npos);
  if (output.size() > help_line_max_length) output.resize(help_line_max_length);
  return true;
}

int32_t help_line_rows(const std::string& line) {
  if (line.empty()) return 1;
  return static_cast<int32_t>(char_count(line) / 80) + 1;
}

// ---------------------------------------------------------------------------
// The option handlers

void interpret_help_option(TOption& option, const std::string&, std::string& rest, bool wait) {
  if (!rest.empty() && rest[0] == 'F') {
    option.show_driver_lines = true;
    option.driver_name = rest.substr(1);
    if (option.driver_name.size() > short_string_max_length)
      option.driver_name.resize(short_string_max_length);
  }
  if (!wait) option.no_press_enter = true;
  write_help_pages();
}

void interpret_logo_option(TOption& option, const std::string& text, std::string& rest) {
  option.show_logo = !read_sign(rest, 0, text, true);
  if (!rest.empty()) report_illegal_option(text);
}

void interpret_info_option(TOption& option, const std::string&, std::string& rest) {
  if (rest.empty() || information_letters.find(rest[0]) != std::string_view::npos)
    write_information(rest);
  option.quick_info += rest;
  if (option.quick_info.size() > short_string_max_length)
    option.quick_info.resize(short_string_max_length);
}

// ---------------------------------------------------------------------------
// The writers

void write_logo() {
  if (current_option != nullptr) {
    if (current_option->logo_written) return;
    current_option->logo_written = true;
  }
  for_each_text_line(message_text(msg_option_logo),
                     [](std::string_view line) { write_line(std::string(line)); });
}

void write_help_pages() {
  const bool driver_lines = current_option != nullptr && current_option->show_driver_lines;
  const bool no_pause =
      (current_option != nullptr && current_option->no_press_enter) || !help_may_pause();
  write_logo();
  int32_t rows = help_rows_at_start;
  const std::string program = driver_lines ? current_option->driver_name : program_argument0;
  emit_message_1arg(msg_option_options_inputfile_options, normalise_file_name(program));

  const std::string help = message_text(msg_option_help_pages);
  int32_t previous_level = 0;
  std::string output;
  for_each_text_line(help, [&](std::string_view text) {
    int32_t level = 0;
    if (!format_help_line(std::string(text), driver_lines, output, level)) return;
    if (level == 0 && previous_level != 0) {
      write_line(std::string());
      ++rows;
    }
    const int32_t needed = help_line_rows(output);
    if (rows + needed > help_rows_per_screen) {
      if (!no_pause) {
        emit_message(msg_option_press_enter);
        if (upper_string(read_answer_line()) == "Q") stop_options(0);
      }
      rows = 0;
    }
    write_line(output);
    previous_level = level;
    rows += needed;
  });
  stop_options(0);
}

void write_information(const std::string& letters) {
  if (letters.empty())
    write_information_page();
  else if (letters == "x")
    report_illegal_option("-ix");  // no file name
  else if (letters[0] == 'x')
    write_information_xml(letters.substr(1));
  else
    write_information_lists(letters);
  stop_options(0);
}

void write_quick_information() {
  // A copy: an illegal letter frees the option object.
  const std::string letters = current_option->quick_info;
  std::string output;
  bool output_due = false;
  const auto add = [&output](const std::string& value) {
    if (value.empty()) return;
    if (!output.empty()) output += ' ';
    output += value;
  };
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char next = i + 1 < letters.size() ? letters[i + 1] : '\0';
    switch (letters[i]) {
      case 'D': add(zek_build_date); break;
      case 'V': add(short_version_text()); break;
      case 'W': add(long_version_text()); break;
      case '_': break;
      case 'S':
        if (next == 'O')
          add(lower_string(source_info.short_name));
        else if (next == 'P')
          add(system_cpu_names[static_cast<std::size_t>(source_info.cpu)]);
        else
          report_illegal_option("-i" + letters);
        ++i;
        break;
      case 'T':
        if (next == 'O') {
          add(target_os_name);
        } else if (next == 'P') {
          add(target_cpu_name);
        } else if (next == 'T') {
          add(lower_string(current_option->subtarget));
          output_due = true;
        } else {
          report_illegal_option("-i" + letters);
        }
        ++i;
        break;
      default: report_illegal_option("-i" + letters);
    }
  }
  if (output.empty() && !output_due) return;
  std::puts(output.c_str());
  stop_options(0);
}
