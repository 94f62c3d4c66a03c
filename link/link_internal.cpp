// The internal linker: its link script, the passes over it, the reading of
// object files and libraries, and the whole link from the first message to
// the size report.

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/ccrc.h"
#include "base/cstreams.h"
#include "base/drvglobals.h"
#include "base/globutil.h"
#include "base/cfileutl.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/ldscript.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "objects/ogmap.h"

// The image being built, shared by the script passes and the readers of objects. run_internal_link
// creates it and its scope object sets it back to null, so code that runs outside a link must
// expect null here.
TExeOutput* current_exe_output = nullptr;

namespace {

// The plain object reader of the format-neutral base, for linkers whose
// target sets none.
class tbaseobjinputclass : public TObjInputClass {
public:
  TObjInput* construct(ctor_objinput_create) const override { return new TObjInput; }
};
// It needs static lifetime: the constructor of TInternalLinker stores its address, and the
// archives opened later are handed the same pointer.
const tbaseobjinputclass base_object_input_class;

// The twenty keywords of the script language.
enum tscriptkeyword : uint8_t {
  // The order must match keyword_names, because keyword_of casts an array index straight to this
  // type.
  kw_readobject,
  kw_readstaticlibrary,
  kw_group,
  kw_endgroup,
  kw_entryname,
  kw_issharedlibrary,
  kw_imagebase,
  kw_stabs,
  kw_symbol,
  kw_provide,
  kw_exesection,
  kw_endexesection,
  kw_objsection,
  kw_zeros,
  kw_byte,
  kw_word,
  kw_long,
  kw_quad,
  kw_header,
  kw_symbols,
  // Sizes keyword_names, so it has to stay behind the last real keyword. kw_unknown shares its
  // value, 20, which no index into the names can reach.
  kw_count,
  kw_unknown = kw_count
};

// A keyword added to the enum but not here would leave a null pointer at the end of the array,
// which keyword_of would then compare as a text.
constexpr std::array<const char*, kw_count> keyword_names = {
    "READOBJECT", "READSTATICLIBRARY", "GROUP",  "ENDGROUP",   "ENTRYNAME",
    "ISSHAREDLIBRARY", "IMAGEBASE",     "STABS",  "SYMBOL",     "PROVIDE",
    "EXESECTION", "ENDEXESECTION",     "OBJSECTION", "ZEROS",  "BYTE",
    "WORD",       "LONG",              "QUAD",   "HEADER",     "SYMBOLS"};

// Expects the word in upper case already, as split_script_line delivers it; "group" in small
// letters would come back as kw_unknown.
tscriptkeyword keyword_of(const std::string& upper) {
  for (std::size_t k = 0; k < keyword_names.size(); ++k)
    if (upper == keyword_names[k]) return static_cast<tscriptkeyword>(k);
  return kw_unknown;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// Strips spaces and tabs, no other white space. For an all-blank text the first loop runs to the
// end, both bounds meet and the result is empty.
std::string trimmed_copy(const std::string& s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && is_blank_char(s[first])) ++first;
  while (last > first && is_blank_char(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// A comment: an empty (or blank) line, or one whose first character is "#".
bool is_comment_line(const std::string& line) {
  // The "#" must stand in the first column. A line such as "  # note" is not a comment: it is
  // split like any other and yields the unknown keyword "#".
  return (!line.empty() && line[0] == '#') || trimmed_copy(line).empty();
}

// Changes ASCII letters alone, so the result does not depend on the locale and other bytes pass
// through as they are.
std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Takes the parameter token off s (which starts at the parameter): a text in
// double or single quotes runs to the matching quote, a doubled quote
// standing for one; within single quotes the shell's form of a quote
// ('\'', which the script writer uses for names that hold one) also stands
// for one.  Otherwise the token runs to the next blank.  s keeps what
// follows the token after one separating blank.
std::string take_parameter_token(std::string& s) {
  // Leading blanks go first, so several blanks between keyword and parameter do not produce an
  // empty token.
  std::size_t first = 0;
  while (first < s.size() && is_blank_char(s[first])) ++first;
  s.erase(0, first);
  std::string result;
  if (!s.empty() && (s[0] == '"' || s[0] == '\'')) {
    const char quote = s[0];
    // k starts behind the opening quote. Given 'a b' c, the loop collects "a b", stops at the
    // second quote and leaves "c" in s.
    std::size_t k = 1;
    while (k < s.size()) {
      if (s[k] == quote) {
        // The doubled quote has to be tested before the closing one, or "a""b" would end after the
        // a instead of giving a"b.
        if (k + 1 < s.size() && s[k + 1] == quote) {
          result += quote;
          k += 2;
          continue;
        }
        // Four characters are consumed for one: 'it'\''s' gives it's. Within double quotes this
        // form has no meaning, so there the quote simply closes the token.
        if (quote == '\'' && s.compare(k, 4, "'\\''") == 0) {
          result += '\'';
          k += 4;
          continue;
        }
        // Removes the text up to and including the closing quote, then at most one blank. Whatever
        // else follows stays in s, where check_link_script can complain about it.
        s.erase(0, k + 1);
        if (!s.empty() && is_blank_char(s[0])) s.erase(0, 1);
        return result;
      }
      result += s[k];
      ++k;
    }
    // No closing quote: the rest is the token.
    s.clear();
    return result;
  }
  std::size_t k = 0;
  while (k < s.size() && !is_blank_char(s[k])) ++k;
  result = s.substr(0, k);
  // The blank that ended the token goes too, when there is one; at the end of the text k equals
  // the size and nothing beyond it may be erased.
  s.erase(0, k < s.size() ? k + 1 : k);
  return result;
}

// Splits at the last "/", so "lib/libc.a" gives "libc.a" and a name without a separator comes back
// whole.
std::string file_part(const std::string& name) {
  const std::size_t sep = name.find_last_of('/');
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

// A missing image or a missing section counts as 0 bytes, which lets the size report run for
// images that lack, for example, a .bss.
int64_t exe_section_size(TExeOutput* output, const char* name) {
  if (output == nullptr) return 0;
  const TExeSection* section = output->exe_section_by_name(name);
  return section != nullptr ? static_cast<int64_t>(section->Size) : 0;
}

// The gate between the stages of a link. It looks at the total error count, so an error from
// before the link closes it as well.
bool no_errors() { return counted_errors() == 0; }

}  // namespace

// Feeds the file through the checksum in blocks, carrying the value over from one to the next. A
// file that cannot be opened gives 0 together with an error, so callers have to look at the error
// count rather than at the result.
uint32_t file_crc32(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) {
    emit_text(vl_error, "Can't open file: " + file_name);
    return 0;
  }
  uint32_t crc = 0;
  std::vector<char> block(65536);
  for (;;) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = in.gcount();
    crc = crc32_continue(crc, block.data(), static_cast<int32_t>(got));
    // A short read marks the end. A file of exactly 65536 bytes takes a second round that reads 0
    // bytes and leaves the loop here.
    if (got < static_cast<std::streamsize>(block.size())) break;
  }
  return crc;
}

// ---------------------------------------------------------------------------
// Creation

TInternalLinker::TInternalLinker() : object_input_class(&base_object_input_class) {
  // Both globals are shared by all linkers, and the destructor frees whatever they hold then. Two
  // linkers with overlapping lives would therefore free each other's image and map.
  current_exe_output = nullptr;
  current_link_map = nullptr;
}

TInternalLinker::~TInternalLinker() {
  delete current_link_map;
  current_link_map = nullptr;
  delete current_exe_output;
  current_exe_output = nullptr;
}

void TInternalLinker::register_import(const std::string& library_name,
                                      const std::string& symbol_name,
                                      const std::string& mangled_name, int32_t ordinal,
                                      bool is_variable) {
  // Names are cut to 255 characters before the lookup, so two names that differ only beyond that
  // point count as the same entry.
  const std::string library = library_name.substr(0, 255);
  const std::string symbol = symbol_name.substr(0, 255);
  TImportLibrary* imports = import_libraries.lookup(library);
  if (imports == nullptr) imports = new TImportLibrary(&import_libraries, library);
  // The first registration of a symbol in a library wins; a repeated one is dropped even if its
  // ordinal or mangled name differs.
  if (imports->ImportSymbols.lookup(symbol) != nullptr) return;
  new TImportSymbol(&imports->ImportSymbols, symbol, mangled_name.substr(0, 255), ordinal,
                    is_variable);
}

void TInternalLinker::build_link_script() { abstract_method_error("TInternalLinker.build_link_script"); }

// Writes a block of three lines for each name in a comma-separated list. For .text these are
// EXESECTION .text, OBJSECTION .text* and ENDEXESECTION; the star also takes in names that
// continue, such as .text.main. The first empty name ends the list.
void TInternalLinker::add_generic_section_blocks(const std::string& names) {
  std::string rest = names;
  for (;;) {
    const std::string name = take_token_string(rest, ',');
    if (name.empty()) break;
    link_script.append_string("EXESECTION " + name);
    link_script.append_string("  OBJSECTION " + name + "*");
    link_script.append_string("ENDEXESECTION");
  }
}

void TInternalLinker::place_unnamed_sections() {}

void TInternalLinker::insert_script_line(TLinkedListItem* location, const std::string& line) {
  // Finds the position of the new line, because line_handled is addressed by index. A null
  // location runs the count to the end of the list and the line is appended.
  std::size_t index = 0;
  for (TLinkedListItem* item = link_script.first; item != nullptr && item != location;
       item = item->next)
    ++index;
  auto* added = new TCmdStrListItem(line);
  if (location != nullptr)
    link_script.insert_item_before(added, location);
  else
    link_script.append_item(added);
  // Shifts the marks of the later lines along with them. Lines can be added after the load pass,
  // when marks already exist; without this a mark would slide to a neighbouring line and
  // report_unhandled_lines would name the wrong one.
  if (index <= line_handled.size())
    line_handled.insert(line_handled.begin() + static_cast<std::ptrdiff_t>(index), false);
  ++script_line_count;
}

void TInternalLinker::list_input_files_in_script(bool add_shared_as_static) {
  // Takes the names off the list while writing them out, so the input lists are empty afterwards
  // and a second call adds nothing for them.
  while (object_files.first != nullptr) {
    const std::string name = object_files.take_first_string();
    if (!name.empty()) link_script.append_string("READOBJECT " + quote_for_script(name));
  }
  while (static_library_files.first != nullptr) {
    const std::string name = static_library_files.take_first_string();
    if (!name.empty()) link_script.append_string("READSTATICLIBRARY " + quote_for_script(name));
  }
  // Without the request, the shared libraries stay in their list, untouched, for the calling
  // linker to deal with.
  if (!add_shared_as_static) return;
  while (shared_library_files.first != nullptr) {
    const std::string name = shared_library_files.take_first_string();
    if (name.empty()) continue;
    std::string found;
    // The script gets the path found by the search with the static prefix and extension, not the
    // name as listed. A failed search is an error but does not stop the loop, so one run reports
    // all the missing libraries.
    if (find_library_file(name, target_info.static_c_lib_prefix, target_info.static_c_lib_ext,
                          found))
      link_script.append_string("READSTATICLIBRARY " + quote_for_script(found));
    else
      emit_text(vl_error, "Import library not found for " + name);
  }
}

int64_t TInternalLinker::code_bytes_total(TExeOutput* output) {
  return exe_section_size(output, ".text");
}

int64_t TInternalLinker::initialised_data_bytes_total(TExeOutput* output) {
  return exe_section_size(output, ".data");
}

int64_t TInternalLinker::zeroed_data_bytes_total(TExeOutput* output) {
  return exe_section_size(output, ".bss");
}

std::string TInternalLinker::output_program_name() {
  return current_module != nullptr ? current_module->executable_name : "";
}

std::string TInternalLinker::output_library_name() {
  return current_module != nullptr ? linked_output_file_name(current_module) : "";
}

bool TInternalLinker::link_program() {
  const std::string output = output_program_name();
  const bool result = run_internal_link(output);
  // Done even though the result is not looked at: run_internal_link returns true for a link that
  // failed with errors, so the error count decides whether there is a program to mark.
  if (no_errors()) make_output_executable(output);
  return result;
}

bool TInternalLinker::link_library() { return run_internal_link(output_library_name()); }

// ---------------------------------------------------------------------------
// The script

void TInternalLinker::split_script_line(const std::string& line, std::string& keyword,
                                        std::string& parameter, std::string& rest) {
  std::string text = line;
  // Indentation is skipped, which is why the indented OBJSECTION lines of a generated block work
  // like the others.
  std::size_t first = 0;
  while (first < text.size() && is_blank_char(text[first])) ++first;
  const std::size_t space = text.find(' ', first);
  // A keyword that stands alone, like ENDGROUP, leaves both other parts empty; they are cleared
  // because the caller's strings may hold older text.
  if (space == std::string::npos) {
    keyword = upper_case(text.substr(first));
    parameter.clear();
    rest.clear();
    return;
  }
  keyword = upper_case(text.substr(first, space - first));
  rest = text.substr(space + 1);
  parameter = trimmed_copy(take_parameter_token(rest));
  // One pair of enclosing parentheses is dropped, so (.text) and .text mean the same. The size
  // test keeps a lone "(" from being cut.
  if (parameter.size() >= 2 && parameter.front() == '(' && parameter.back() == ')')
    parameter = trimmed_copy(parameter.substr(1, parameter.size() - 2));
}

// Returns copies of the lines. A pass walks such a snapshot, so lines inserted while it runs are
// first seen by the next pass.
std::vector<std::string> TInternalLinker::script_lines() const {
  std::vector<std::string> lines;
  for (TLinkedListItem* item = link_script.first; item != nullptr; item = item->next)
    lines.push_back(static_cast<TCmdStrListItem*>(item)->str);
  return lines;
}

void TInternalLinker::print_link_script() {
  if (current_link_map == nullptr) return;
  current_link_map->put_line("Used linker script");
  current_link_map->put_line("");
  for (const std::string& line : script_lines()) current_link_map->put_line(line);
}

// Gives warnings, no errors, and then starts the bookkeeping afresh with one cleared mark per
// line. It must run before the passes, since it would wipe the marks they set.
void TInternalLinker::check_link_script() {
  const std::vector<std::string> lines = script_lines();
  for (const std::string& line : lines) {
    if (is_comment_line(line)) continue;
    std::string keyword, parameter, rest;
    split_script_line(line, keyword, parameter, rest);
    if (!trimmed_copy(rest).empty())
      emit_text(vl_warning, "Unknown part \"" + rest + "\" in \"" + line +
                                "\" internal linker script");
    if (keyword_of(keyword) == kw_unknown)
      emit_text(vl_warning, "Unknown keyword \"" + keyword + "\" in \"" + line +
                                "\" internal linker script");
  }
  script_line_count = static_cast<int32_t>(lines.size());
  line_handled.assign(lines.size(), false);
}

// Meant for after the last pass. A known keyword can still turn up here, for example a ZEROS that
// no pass reached, and so does an unknown one.
void TInternalLinker::report_unhandled_lines() {
  const std::vector<std::string> lines = script_lines();
  for (std::size_t i = 0; i < lines.size() && i < line_handled.size(); ++i)
    if (!line_handled[i])
      emit_text(vl_warning, "\"" + lines[i] + "\" internal linker script not handled");
}

namespace {

// One pass: for every line that is not a comment, the keyword and the
// parameter go to the pass's step, which answers whether it handled the
// keyword.  The load pass also marks the comments handled.
template <class Step>
void walk_script(const std::vector<std::string>& lines, std::vector<bool>& handled,
                 bool mark_comments, Step step) {
  // Grows the marks if lines came in without one, and never shrinks them or clears those of
  // earlier passes: a line counts as handled once any pass has taken it.
  if (handled.size() < lines.size()) handled.resize(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_comment_line(lines[i])) {
      if (mark_comments) handled[i] = true;
      continue;
    }
    std::string keyword, parameter, rest;
    TInternalLinker::split_script_line(lines[i], keyword, parameter, rest);
    if (step(keyword_of(keyword), parameter)) handled[i] = true;
  }
}

}  // namespace

// Reads the inputs and collects the settings of the image. The library lines between GROUP and
// ENDGROUP go to the list on top of group_stack, so their order in the script matters.
void TInternalLinker::run_load_pass() {
  TExeOutput* out = current_exe_output;
  out->begin_load_pass();
  walk_script(script_lines(), line_handled, true,
              [this, out](tscriptkeyword keyword, const std::string& parameter) {
                switch (keyword) {
                  case kw_readobject: read_object_input(parameter); return true;
                  case kw_readstaticlibrary: read_library_input(parameter, false); return true;
                  case kw_group: open_library_group(); return true;
                  case kw_endgroup: close_library_group(); return true;
                  case kw_entryname: out->set_entry_name(parameter); return true;
                  case kw_issharedlibrary: out->set_shared_library(); return true;
                  case kw_imagebase: out->set_image_base(parameter); return true;
                  // Accepted without any action, so that the line is not reported as unhandled.
                  case kw_stabs: return true;
                  case kw_symbol: out->script_define_symbol(parameter); return true;
                  case kw_provide: out->script_provide_symbol(parameter); return true;
                  default: return false;
                }
              });
}

// Fixes which object sections go into which section of the image, and in what order. SYMBOL and
// PROVIDE, already seen by the load pass, come up again here because their place among the
// sections counts now.
void TInternalLinker::run_order_pass() {
  TExeOutput* out = current_exe_output;
  out->begin_order_pass();
  walk_script(script_lines(), line_handled, false,
              [out](tscriptkeyword keyword, const std::string& parameter) {
                switch (keyword) {
                  case kw_symbol: out->order_place_symbol(parameter); return true;
                  case kw_provide: out->order_place_provided_symbol(parameter); return true;
                  case kw_exesection: out->order_open_exe_section(parameter); return true;
                  case kw_endexesection: out->order_close_exe_section(); return true;
                  case kw_objsection: out->order_add_object_sections(parameter); return true;
                  case kw_zeros: out->order_zero_fill(parameter); return true;
                  case kw_byte: out->Order_values(1, parameter); return true;
                  case kw_word: out->Order_values(2, parameter); return true;
                  case kw_long: out->Order_values(4, parameter); return true;
                  case kw_quad: out->Order_values(8, parameter); return true;
                  default: return false;
                }
              });
  out->end_order_pass();
}

// Lays out the sections in memory. It can run more than once in a link: with a separate debug file
// the set of sections changes and the layout is made again.
void TInternalLinker::run_memory_pass() {
  TExeOutput* out = current_exe_output;
  out->begin_memory_layout_pass();
  walk_script(script_lines(), line_handled, false,
              [out](tscriptkeyword keyword, const std::string& parameter) {
                switch (keyword) {
                  case kw_exesection: out->layout_exe_section_memory(parameter); return true;
                  case kw_endexesection: out->finish_exe_section_memory(); return true;
                  case kw_header: out->layout_header_memory(); return true;
                  default: return false;
                }
              });
}

// Lays out the file for the current WriteMode, so that has to be set first. SYMBOLS is handled in
// this pass alone.
void TInternalLinker::run_file_pass() {
  TExeOutput* out = current_exe_output;
  out->begin_file_layout_pass();
  walk_script(script_lines(), line_handled, false,
              [out](tscriptkeyword keyword, const std::string& parameter) {
                switch (keyword) {
                  case kw_exesection: out->layout_exe_section_file(parameter); return true;
                  case kw_endexesection: out->finish_exe_section_file(); return true;
                  case kw_header: out->layout_header_file(); return true;
                  case kw_symbols: out->layout_symbol_table_file(); return true;
                  default: return false;
                }
              });
}

// ---------------------------------------------------------------------------
// Inputs

void TInternalLinker::read_object_input(const std::string& name) {
  const std::string found = find_object_file(name, "", false);
  emit_text(vl_tried, "Reading object " + found);
  std::unique_ptr<TObjInput> input(object_input_class->create(ctor_objinput_create{}));
  std::unique_ptr<tobjectreader> reader(object_reader_class.create(ctor_objreader_create{}));
  if (!reader->open_whole_file(found)) return;
  // The count from before the read tells whether the reader explained its own failure; the general
  // message below is added only if the number has not moved.
  const int32_t errors_before = counted_errors();
  TObjData* data = nullptr;
  if (input->read_object_file(reader.get(), data)) {
    // The image takes over the object data here; on the failing path it remains with this method,
    // which deletes it.
    current_exe_output->take_object_data(data);
    return;
  }
  delete data;
  // A reader that gave up without saying why must not let the link go on
  // as if the object had been read.
  if (counted_errors() == errors_before) emit_text(vl_error, "Can't read object file: " + found);
}

TZETypedObjectList<TStaticLibrary>* TInternalLinker::current_library_list() {
  // Puts the top-level list back at the bottom when the stack is empty, so a library can be read
  // outside the passes too.
  if (group_stack.count() == 0) group_stack.append(&static_libraries);
  return group_stack.last_item();
}

// Tries three readings in turn: an archive, a single object file, and at last a text in the ld
// script language. The first that fits decides what is added to the current list.
void TInternalLinker::read_library_input(const std::string& name, bool as_needed) {
  // Import libraries, known by a file name that begins with libimp, are skipped without a message.
  // The directory does not matter, as file_part cuts it off.
  if (file_part(name).rfind("libimp", 0) == 0) return;
  emit_text(vl_tried, "Opening library " + name);
  if (archive_reader_class == nullptr) {
    // This linker has no reader for library files: say so rather than
    // link without the library.
    emit_text(vl_error, "Can't read library " + name + ": this linker reads no libraries");
    return;
  }
  std::unique_ptr<tobjectreader> reader(
      archive_reader_class->create(ctor_objreader_create_unsupported_variant{}, name, true));
  if (counted_errors() != 0) return;
  if (reader->walks_archive()) {
    // The new entry takes the reader with it, because members are read from the archive later;
    // release() keeps it from being closed here.
    current_library_list()->append(
        new TStaticLibrary(TStaticLibrary::create_archive{}, name, reader.release(),
                           object_input_class));
    return;
  }
  std::unique_ptr<TObjInput> input(object_input_class->create(ctor_objinput_create{}));
  const bool is_object = input->accepts_object_file(reader.get());
  // The test for an object has moved the read position, and both the object reader and the script
  // lexer must start at the first byte.
  reader->set_read_position(0);
  if (is_object) {
    TObjData* data = nullptr;
    if (input->read_object_file(reader.get(), data))
      current_library_list()->append(
          new TStaticLibrary(TStaticLibrary::create_object{}, data, as_needed));
    else
      delete data;
    return;
  }
  emit_text(vl_tried, "Interpreting " + name + " as ld script");
  TScriptLexer lexer(reader.get());
  reader.reset();
  read_ld_script(lexer);
}

// Adds a group entry to the current list and then makes the group's own list the current one. A
// GROUP inside a GROUP thus nests, and each ENDGROUP goes back one level.
void TInternalLinker::open_library_group() {
  auto* group = new TStaticLibrary(TStaticLibrary::create_group{});
  current_library_list()->append(group);
  group_stack.append(group->member_libraries());
}

void TInternalLinker::close_library_group() {
  // The top-level list stays: an ENDGROUP without its GROUP closes nothing.
  if (group_stack.count() > 1) group_stack.delete_at(group_stack.count() - 1);
}

// ---------------------------------------------------------------------------
// The link

namespace {

// Frees the map writer and the exe output of a link however it ends.
class tlinkscope {
public:
  explicit tlinkscope(TInternalLinker& linker) : linker_(linker) {}
  ~tlinkscope() {
    delete current_link_map;
    current_link_map = nullptr;
    // The image and the objects read into it hold no file once written.
    if (!memory_left_to_process_exit) delete current_exe_output;
    current_exe_output = nullptr;
    linker_.group_stack.release_all();
  }
  // A copy would free the two globals a second time when it goes out of scope.
  tlinkscope(const tlinkscope&) = delete;
  tlinkscope& operator=(const tlinkscope&) = delete;

private:
  TInternalLinker& linker_;
};

// Writes the image; a file that the writing broke off with an error is
// deleted, so that no half-written module is left behind (a device or a
// pipe it was written into stays).
void save_image(TExeOutput* out, const std::string& name) {
  // Checks both the result and the error count, since an error may be reported while the writing
  // itself claims success.
  const bool written = out->save_image_file(name);
  if (!written || !no_errors()) remove_output_file(name);
}

}  // namespace

// Runs the whole link in stages, each entered only while no error is counted: load, symbols,
// section order, memory layout, then writing. The result is false only if the output name is
// refused at the start; a link that failed later still returns true, so callers must ask for the
// error count.
bool TInternalLinker::run_internal_link(const std::string& output_name) {
  if (!output_spares_inputs(output_name)) return false;
  emit_message_1arg(msg_exec_linking, output_name);
  flush_message_output();
  if (exe_output_class == nullptr) abstract_method_error("TInternalLinker.exe_output_class");
  delete current_exe_output;
  current_exe_output = exe_output_class->create(ctor_exeoutput_create{});
  // Declared once the image exists and before the script is built, so that leaving early from any
  // later step frees both.
  const tlinkscope scope(*this);
  TExeOutput* out = current_exe_output;
  build_link_script();
  // The map takes its file name from the module, so without one no map is written. It has to exist
  // before print_link_script, which does nothing when there is no map.
  if (global_switch(cs_link_map) && current_module != nullptr) {
    delete current_link_map;
    current_link_map = nullptr;
    current_link_map = new texemap(current_module->map_file_name);
  }
  print_link_script();
  // Sets up line_handled, which the passes below rely on.
  check_link_script();
  group_stack.release_all();
  group_stack.append(&static_libraries);

  run_load_pass();
  if (no_errors()) place_unnamed_sections();
  if (no_errors()) {
    out->bind_undefined_symbols(&static_libraries);
    out->resolve_against_import_libraries(&import_libraries);
    out->settle_external_references();
  }
  if (no_errors()) {
    // Asks for the lines anew, as place_unnamed_sections may have added some since the load pass.
    out->before_order_pass(script_lines());
    run_order_pass();
    out->drop_unreachable_sections();
    out->combine_stab_sections();
    out->disable_empty_sections();
    out->finish_section_selection();
  }
  if (no_errors()) {
    run_memory_pass();
    // Needs the addresses from the memory pass, and must come before the image is written.
    out->apply_all_relocations();
    out->drop_symbols_of_removed_sections();
    out->list_memory_layout();
  }
  if (no_errors()) {
    if (global_switch(cs_link_separate_dbg_file)) {
      // Beside a device or a pipe, the debug file goes where the module's
      // other files go.
      const std::string debug_name =
          is_special_output(output_name) && current_module != nullptr
              ? current_module->debug_file_name
              : with_extension(output_name, ".dbg");
      // The debug file is written first because the program records its checksum, which can be
      // taken only from the finished file.
      out->WriteMode = ewm_dbgonly;
      run_file_pass();
      save_image(out, debug_name);
      if (no_errors()) {
        out->WriteMode = ewm_exeonly;
        out->drop_debug_sections();
        // Stores the bare file name without its directory, next to the checksum of the file just
        // saved.
        out->add_debug_link_section(file_part(debug_name), file_crc32(debug_name));
        // Dropping the debug sections and adding the link section has changed the section list, so
        // both layouts are made again before the program is saved.
        run_memory_pass();
        run_file_pass();
        save_image(out, output_name);
      }
    } else {
      out->WriteMode = ewm_exefull;
      run_file_pass();
      save_image(out, output_name);
    }
  }
  if (no_errors()) {
    // The rest of the map is written here, where a write that fails is
    // reported.
    if (current_link_map != nullptr) current_link_map->flush();
    report_unhandled_lines();
    const int64_t code = code_bytes_total(out);
    const int64_t data = initialised_data_bytes_total(out);
    const int64_t zeroed = zeroed_data_bytes_total(out);
    compile_status.generated_code_size = static_cast<uint64_t>(code);
    compile_status.generated_data_size = static_cast<uint64_t>(data);
    emit_message_1arg(msg_exec_size_of_code_bytes, std::to_string(code));
    emit_message_1arg(msg_exec_size_of_initialized_data_bytes, std::to_string(data));
    emit_message_1arg(msg_exec_size_of_uninitialized_data_bytes, std::to_string(zeroed));
    emit_message_1arg(msg_exec_stack_space_reserved_bytes, std::to_string(stack_size));
    // Set at the very end, so it stays untouched when any stage has failed.
    linked_output_written = true;
  }
  return true;
}
