// The DWARF writer's line-number program: rows gathered after each
// routine's code, and the program's header with the directory and file
// tables at the end of the module.

#include <algorithm>
#include <filesystem>

#include "base/finput.h"
#include "base/verbose.h"
#include "debuginfo/dbgdwarf.h"
#include "modules/fmodule.h"

namespace {

// Builds the line-number program in two stages that share line_program, the directory and file
// items and the line_sequence_written flag. After a routine's code is complete, its instruction
// list is walked, labels are inserted where the source position changes, and matching opcodes are
// appended to line_program. At the end of the module the program is closed, the header and its
// tables are written from the gathered items, and the program is appended behind them. Files get
// their numbers on first use, so the tables must come after the last request for a number.
TAsmLabel* new_line_label() {
  TAsmLabel* label = nullptr;
  current_asm_data->new_label_of_type(label, alt_dbgline);
  return label;
}

// A directory relative to the current one, without trailing separator and
// with "/" as separator; "." when nothing is left.
std::string path_relative_to_current_dir(const std::string& path) {
  std::error_code error;
  // The error_code overload of current_path reports a failure through the code and returns an
  // empty path instead of throwing.
  std::string text =
      std::filesystem::path(path).lexically_proximate(std::filesystem::current_path(error)).string();
  // Separators are unified first so that the trimming below needs to test for one character. Its
  // size check keeps a lone "/" intact.
  for (char& c : text)
    if (c == '\\') c = '/';
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty()) text = ".";
  return text;
}

void put_byte(TAsmList& list, uint8_t value) { list.append_item(tai_const::create_int8(value)); }
void put_uleb(TAsmList& list, uint64_t value) {
  list.append_item(tai_const::create_unsigned_leb128(value));
}
void put_sleb(TAsmList& list, int64_t value) {
  list.append_item(tai_const::create_signed_leb128(value));
}
void put_text(TAsmList& list, const std::string& text) {
  // The terminating zero is part of the stored bytes because readers find the end of these strings
  // by it; an empty text is still one byte.
  std::string bytes = text;
  bytes.push_back('\0');
  list.append_item(tai_string::create_from_text(bytes));
}
void put_set_address(TAsmList& list, TAsmSymbol* label) {
  // A zero byte introduces an extended opcode and the next byte is its length: 5 for the opcode
  // itself plus a 4-byte address.
  put_byte(list, 0);
  put_byte(list, 5);
  put_byte(list, DW_LNE_set_address);
  list.append_item(tai_const::create_symbol_of_kind(aitconst_32bit_unaligned, label));
}
void put_end_sequence(TAsmList& list) {
  put_byte(list, 0);
  // The length is 1 because this extended opcode has no operands.
  put_byte(list, 1);
  put_byte(list, DW_LNE_end_sequence);
  list.append_item(new tai_comment("###################"));
}

// The main source file of the current module; nil when it has none.
tinputfile* main_source_file() {
  if (current_module == nullptr || current_module->source_files == nullptr) return nullptr;
  return current_module->source_files->file_of_index(1);
}

}  // namespace

// Looks the file up by directory and then by name, so equal names in two directories get different
// numbers while a repeated request returns the same one. A new directory's index is the count of
// directories held before it was added.
int32_t TDebugInfoDwarf::line_file_number(tinputfile* file) {
  const std::string dir_name = file->path.empty() ? "." : path_relative_to_current_dir(file->path);
  auto* dir = static_cast<TDirIndexItem*>(directories.lookup(dir_name));
  if (dir == nullptr) dir = new TDirIndexItem(&directories, dir_name, directories.count());
  auto* item = static_cast<TFileIndexItem*>(dir->files.lookup(file->name));
  if (item == nullptr) item = new TFileIndexItem(&dir->files, file->name, dir->index, ++last_file_number);
  return item->index;
}

void TDebugInfoDwarf::add_routine_line_table(TAsmList* code) {
  // Tells close_line_program that a routine has supplied a sequence, so it does not add a minimal
  // one.
  line_sequence_written = true;
  // The main file is asked for before the files met in the code, so it is numbered ahead of those
  // that are new here.
  if (tinputfile* main = main_source_file(); main != nullptr) line_file_number(main);
  TAsmList& program = *line_program;
  TAsmSectiontype section = sec_code;
  tfileposinfo last_position;
  int32_t last_line = 0;
  int32_t previous_file = 1;
  int32_t previous_line = 1;
  int32_t previous_column = 0;
  TAsmSymbol* previous_label = nullptr;
  int32_t no_line_depth = 0;
  // Must agree with default_is_stmt in the header, which is 1.
  bool is_stmt = true;
  bool rows_written = false;
  TLinkedListItem* last_item = nullptr;

  // Labels and comments are inserted in front of the current item, so the walk does not meet its
  // own insertions.
  for (TLinkedListItem* entry = code->first; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<tai*>(entry);
    switch (item->kind) {
      case ait_section: section = static_cast<tai_section*>(item)->section_type; break;
      // No source line equals -1, so the next instruction with a line gets a row even if the line
      // is unchanged.
      case ait_force_line: last_line = -1; break;
      case ait_function_name:
        program.append_item(
            new tai_comment("function: " + static_cast<tai_function_name*>(item)->name));
        break;
      case ait_marker: {
        const TAsmMarker marker = static_cast<tai_marker*>(item)->marker;
        // A depth rather than a flag, so that nested regions without line information end with the
        // outermost marker.
        if (marker == mark_NoLineInfoStart) ++no_line_depth;
        else if (marker == mark_NoLineInfoEnd) --no_line_depth;
        break;
      }
      default: break;
    }
    if (section == sec_code && item->kind == ait_instruction) {
      const tfileposinfo position = static_cast<tailineinfo*>(item)->source_position;
      // File indexes are counted per module, so both indexes are compared. Index 0 carries no file
      // and leaves the current one in force.
      if (position.fileindex != 0 && (position.fileindex != last_position.fileindex ||
                                      position.moduleindex != last_position.moduleindex)) {
        tmodule* module = module_by_id(position.moduleindex);
        tinputfile* file = module != nullptr && module->source_files != nullptr
                               ? module->source_files->file_of_index(position.fileindex)
                               : nullptr;
        if (file != nullptr) {
          const int32_t number = line_file_number(file);
          // Compares DWARF numbers, not indexes, since two different index pairs can lead to the
          // same file and then need no DW_LNS_set_file.
          if (number != previous_file) {
            code->insert_item_before(new tai_comment("path: " + file->path), item);
            code->insert_item_before(new tai_comment("file: " + file->name), item);
            code->insert_item_before(new tai_comment("indx: " + std::to_string(number)), item);
            program.append_item(new tai_comment("path: " + file->path));
            program.append_item(new tai_comment("file: " + file->name));
            put_byte(program, DW_LNS_set_file);
            put_uleb(program, static_cast<uint64_t>(number));
            previous_file = number;
          }
          // Forces a row after a change of file, as the new position may have the same line number
          // as the old one.
          last_line = -1;
        }
      }
      const int32_t line = no_line_depth > 0 ? 0 : position.line;
      if (line != last_line && (line != 0 || no_line_depth > 0)) {
        rows_written = true;
        TAsmLabel* label = new_line_label();
        code->insert_item_before(new tai_label(label), item);
        program.append_item(new tai_comment("[" + std::to_string(line) + ":" +
                                            std::to_string(position.column) + "]"));
        // The first row sets an absolute address. Later rows advance by the distance between two
        // labels, which the assembler resolves, in bytes because minimum_instruction_length is 1.
        if (previous_label == nullptr) {
          put_set_address(program, label);
        } else {
          put_byte(program, DW_LNS_advance_pc);
          program.append_item(
              tai_const::create_symbol_difference(aitconst_uleb128bit, previous_label, label));
        }
        previous_label = label;
        if (position.column != previous_column) {
          put_byte(program, DW_LNS_set_column);
          put_uleb(program, position.column);
          previous_column = position.column;
        }
        if (line == 0 && is_stmt) {
          put_byte(program, DW_LNS_negate_stmt);
          is_stmt = false;
        } else if (line > 0 && !is_stmt) {
          put_byte(program, DW_LNS_negate_stmt);
          is_stmt = true;
        }
        const int32_t diff = line - previous_line;
        if (diff >= 0 && diff <= 126) {
          put_byte(program, static_cast<uint8_t>(diff + 13));
        } else {
          if (diff != 0) {
            put_byte(program, DW_LNS_advance_line);
            put_sleb(program, diff);
          }
          put_byte(program, DW_LNS_copy);
        }
        previous_line = line;
      }
      last_line = line;
      last_position = position;
    }
    last_item = entry;
  }
  // The end label stands behind the last item, so the closing address is the first one past the
  // routine's code.
  if (last_item != nullptr) {
    TAsmLabel* end_label = new_line_label();
    code->insert_item_after(new tai_label(end_label), last_item);
    put_set_address(program, end_label);
  }
  if (rows_written) put_end_sequence(program);
}

// A module without routine sequences still gets one: the main file, address 0 and the end.
// Otherwise the flag is just cleared for the next use. A missing main file is an internal error
// here, while add_routine_line_table goes on without one.
void TDebugInfoDwarf::close_line_program() {
  if (!line_sequence_written) {
    tinputfile* main = main_source_file();
    if (main == nullptr) report_internal_error(ie_dwarf_no_main_source);
    put_byte(*line_program, DW_LNS_set_file);
    put_uleb(*line_program, static_cast<uint64_t>(line_file_number(main)));
    put_byte(*line_program, 0);
    put_byte(*line_program, 5);
    put_byte(*line_program, DW_LNE_set_address);
    line_program->append_item(tai_const::create_unaligned_int32(0));
    put_end_sequence(*line_program);
  } else {
    line_sequence_written = false;
  }
}

void TDebugInfoDwarf::write_module_frame() {
  // No start and end markers of the module on the WebAssembly targets.
  TAsmList& start = current_asm_data->list(al_start);
  TAsmList abbrev_front;
  begin_section(abbrev_front, sec_debug_abbrev, "", 0, secorder_default);
  abbrev_front.append_item(tai_symbol::create(section_symbol("debug_abbrevsection0"), 0));
  abbrev_front.append_item(tai_symbol::create(section_symbol("debug_abbrev0"), 0));
  start.prepend_list(abbrev_front);
  TAsmList line_front;
  begin_section(line_front, sec_debug_line, "", 0, secorder_default);
  line_front.append_item(tai_symbol::create(section_symbol("debug_linesection0"), 0));
  line_front.append_item(tai_symbol::create(section_symbol("debug_line0"), 0));
  // Prepended after the abbreviation part, so the line section's start symbols come first in the
  // list.
  start.prepend_list(line_front);

  // Must run before the tables are built, because it may give the main file its number.
  close_line_program();

  TAsmList& line = current_asm_data->list(al_dwarf_line);
  begin_section(line, sec_debug_line, "", 0, secorder_default);
  line.append_item(new tai_comment("=== header start ==="));
  TAsmSymbol* line_end = section_symbol("edebug_line0");
  TAsmSymbol* header_end = section_symbol("ehdebug_line0");
  TAsmLabel* length_end = nullptr;
  current_asm_data->new_address_label(length_end);
  // The unit length counts from behind its own field to the end symbol placed after the program.
  line.append_item(tai_const::create_symbol_difference(offset_abs_kind, length_end, line_end));
  line.append_item(new tai_label(length_end));
  const int32_t version = written_version();
  line.append_item(tai_const::create_unaligned_int16(static_cast<uint16_t>(version)));
  if (version >= 5) {
    put_byte(line, 4);  // address_size
    put_byte(line, 0);  // segment_selector_size
  }
  TAsmLabel* header_length_end = nullptr;
  current_asm_data->new_address_label(header_length_end);
  // Measured from behind this field to header_end, so a reader can skip the tables and find the
  // first opcode.
  line.append_item(
      tai_const::create_symbol_difference(offset_abs_kind, header_length_end, header_end));
  line.append_item(new tai_label(header_length_end));
  put_byte(line, 1);  // minimum_instruction_length
  if (version >= 4) put_byte(line, 1);  // maximum_operations_per_instruction
  put_byte(line, 1);    // default_is_stmt
  // The next three values define the special opcodes and must change together with the diff + 13
  // calculation and its limit of 126 in add_routine_line_table.
  put_byte(line, 0);    // line_base
  put_byte(line, 127);  // line_range
  put_byte(line, 13);   // opcode_base
  // Operand counts of the standard opcodes 1 to 12, one fewer than opcode_base.
  for (uint8_t length : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) put_byte(line, length);

  // Directory items other than ".", in list order; file items by number.
  std::vector<TDirIndexItem*> dirs;
  std::vector<TFileIndexItem*> files;
  for (int32_t i = 0; i < directories.count(); ++i) {
    auto* dir = static_cast<TDirIndexItem*>(directories.item_at(static_cast<uint64_t>(i)));
    if (dir == nullptr) continue;
    // The current directory is left out because index 0 stands for it; its files are still
    // collected below.
    if (dir->name() != ".") dirs.push_back(dir);
    for (int32_t j = 0; j < dir->files.count(); ++j)
      if (auto* file = static_cast<TFileIndexItem*>(dir->files.item_at(static_cast<uint64_t>(j))))
        files.push_back(file);
  }
  // The tables store no file numbers: a reader derives them from the position, so the order must
  // follow the index.
  std::sort(files.begin(), files.end(),
            [](const TFileIndexItem* a, const TFileIndexItem* b) { return a->index < b->index; });
  // The two zeros are the modification time and the file size, where 0 means not known.
  const auto put_file = [&line](const TFileIndexItem* file) {
    put_text(line, file->name());
    put_uleb(line, static_cast<uint64_t>(file->dir_index));
    put_uleb(line, 0);
    put_uleb(line, 0);
  };
  // Before version 5 each table ends with a zero byte instead of starting with a count.
  if (version < 5) {
    line.append_item(new tai_comment("include_directories"));
    for (const TDirIndexItem* dir : dirs) put_text(line, dir->name());
    put_byte(line, 0);
    line.append_item(new tai_comment("file_names"));
    for (const TFileIndexItem* file : files) put_file(file);
    put_byte(line, 0);
  } else {
    put_byte(line, 1);
    put_uleb(line, DW_LNCT_path);
    put_uleb(line, DW_FORM_string);
    // One more than dirs, for the current directory that is written first as entry 0.
    put_uleb(line, dirs.size() + 1);
    line.append_item(new tai_comment("include_directories"));
    put_text(line, current_directory_text());
    for (const TDirIndexItem* dir : dirs) put_text(line, dir->name());
    // Four pairs of content and form describe a file entry, in the order in which put_file writes
    // its values.
    put_byte(line, 4);
    put_uleb(line, DW_LNCT_path);
    put_uleb(line, DW_FORM_string);
    put_uleb(line, DW_LNCT_directory_index);
    put_uleb(line, DW_FORM_udata);
    put_uleb(line, DW_LNCT_timestamp);
    put_uleb(line, DW_FORM_udata);
    put_uleb(line, DW_LNCT_size);
    put_uleb(line, DW_FORM_udata);
    // Version 5 counts files from 0. The main file is written as an extra entry 0, so the numbers
    // used by the program keep pointing at the entries that follow.
    put_uleb(line, files.size() + 1);
    line.append_item(new tai_comment("file_names"));
    tinputfile* main = main_source_file();
    put_text(line, main != nullptr ? main->name : std::string());
    put_uleb(line, 0);
    put_uleb(line, 0);
    put_uleb(line, 0);
    for (const TFileIndexItem* file : files) put_file(file);
  }
  line.append_item(tai_symbol::create(header_end, 0));
  line.append_item(new tai_comment("=== header end ==="));
  line.append_list(*line_program);
  line.append_item(tai_symbol::create(line_end, 0));
}
