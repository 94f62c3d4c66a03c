/*
 * Writes a module as assembler text and turns that text into an object file with an external
 * assembler. TExternalAssembler drives the run: it checks the size, opens the output file, has the
 * text written, closes it, then builds a command line, finds the program, and runs it or queues it
 * for a script. TExternalAssemblerOutputFile holds the text in a fixed buffer and records write
 * failures, which keep the assembler from being started. The free functions at the end add source
 * lines, register notes and number encodings to that text, sharing the position and input file
 * kept in the assembler object.
 */
#include "objects/agbase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/cfileutl.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/finput.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/script.h"
#include "msgidx.h"
#include "symbols/symsym.h"
#include "wasm/cpubase.h"

// Result of the last program search and the id it was made for. find_assembler_program reads the
// pair as a cache, so the two have to change together. The id 255 means that no search has been
// made; an assembler with that id would count as already searched.
std::string last_assembler_program;
uint8_t last_searched_assembler_id = 255;

// Forces the next find_assembler_program to search again. The cache is keyed by the assembler id
// alone, so a change of the utilities directory or of the name prefix goes unnoticed until this is
// called.
void reset_assembler_program_search() {
  last_assembler_program.clear();
  last_searched_assembler_id = 255;
}

namespace {

// The largest count of bytes the buffer holds without a flush.
constexpr std::size_t buffer_limit = asm_output_buffer_size - 1;

}  // namespace

// ---------------------------------------------------------------------------
// The text file

TExternalAssemblerOutputFile::TExternalAssemblerOutputFile(ctor_asm_output_file_create,
                                                           TExternalAssembler* owner_assembler)
    : owner(owner_assembler), buffer(new char[asm_output_buffer_size]) {}

// Closes the file but does not write out what is still in the buffer. A complete text needs
// close_asm_output first.
TExternalAssemblerOutputFile::~TExternalAssemblerOutputFile() {
  if (text_file != nullptr) std::fclose(text_file);
}

// Gets rid of the assembler text once the assembler step has succeeded, unless the switches ask to
// keep it.
void TExternalAssemblerOutputFile::discard_text_file() {
  if (global_switch(cs_asm_leave)) return;
  // With an external script the assembler has not run yet and still needs the text, so the
  // deletion is queued instead. It has to be queued after the assemble command, which is the order
  // run_assembler_step keeps.
  if (global_switch(cs_asm_extern)) {
    if (current_asm_script != nullptr)
      current_asm_script->queue_delete_command(owner->asm_file_name);
    return;
  }
  remove_output_file(owner->asm_file_name);
}

// Ends the line with the newline of the system the assembler will run on: the target's when
// assembling there, else the host's. An empty setting falls back to a line feed.
void TExternalAssemblerOutputFile::end_line() {
  const std::string& newline =
      global_switch(cs_assemble_on_target) ? target_info.newline : source_info.newline;
  const std::string_view ending = newline.empty() ? std::string_view("\n") : newline;
  // The postfix and the ending go straight to append, so the decorator's line_filter does not see
  // them. Setting at_line_start makes the next put write the prefix.
  if (decorator != nullptr) {
    const std::string postfix = decorator->line_postfix();
    append(postfix.data(), postfix.size());
    const std::string decorated = decorator->line_ending(std::string(ending));
    append(decorated.data(), decorated.size());
    at_line_start = true;
    return;
  }
  append(ending.data(), ending.size());
}

void TExternalAssemblerOutputFile::write_char(char c) { put(std::string_view(&c, 1)); }
// Cuts the text to its first 255 bytes without notice; longer text has to go through write_text.
void TExternalAssemblerOutputFile::write_short(std::string_view s) { put(s.substr(0, 255)); }
void TExternalAssemblerOutputFile::write_text(std::string_view s) { put(s); }
void TExternalAssemblerOutputFile::write_zero_terminated(const char* s) {
  put(std::string_view(s, std::strlen(s)));
}
void TExternalAssemblerOutputFile::write_line_char(char c) {
  write_char(c);
  end_line();
}
void TExternalAssemblerOutputFile::write_line_short(std::string_view s) {
  write_short(s);
  end_line();
}
void TExternalAssemblerOutputFile::write_line_text(std::string_view s) {
  write_text(s);
  end_line();
}

// Remembers the current size as the point from which drop_if_empty judges whether anything was
// added. Text such as a file header can be written before the mark and still count as empty.
void TExternalAssemblerOutputFile::mark_empty() { empty_mark = total_size; }

// Returns true if nothing was added since the mark, and then throws away the whole buffer,
// including text from before the mark. Bytes already flushed stay in the file, and total_size is
// not set back.
bool TExternalAssemblerOutputFile::drop_if_empty() {
  if (total_size != empty_mark) return false;
  buffer_count = 0;
  return true;
}

// Starts a new text file, closing one that is still open without flushing the buffer into it. When
// smart linking, smartlink_file_name has to run first, as the name opened is taken from the owner
// afterwards.
void TExternalAssemblerOutputFile::open_asm_output(TCutPlace kind) {
  if (owner->smart) smartlink_file_name(*owner, kind);
  if (text_file != nullptr) {
    std::fclose(text_file);
    text_file = nullptr;
  }
  // No assembler of these targets reads its text through a pipe.
  open_name = owner->asm_file_name;
  // Errors are reported once per file, so the flag starts afresh here. write_failed is not
  // cleared: a failure in an earlier file of this object still counts.
  flush_error_reported = false;
  check_path_limits(open_name);
  check_output_file(open_name);
  text_file = std::fopen(open_name.c_str(), "wb");
  // The object stays usable without an open file: later writes fill the buffer and flush_buffer
  // discards them, so the writer needs no check of its own.
  if (text_file == nullptr) {
    write_failed = true;
    flush_error_reported = true;
    emit_message_1arg(msg_exec_cant_create_assembler_file, open_name);
  }
  buffer_count = 0;
  total_size = 0;
  empty_mark = 0;
  at_line_start = true;
}

// Flushes and closes the text, and deletes it if any part could not be written. Does no more than
// empty the buffer when no file is open.
void TExternalAssemblerOutputFile::close_asm_output() {
  flush_buffer();
  if (text_file == nullptr) return;
  // The text takes over the access and modification times of the unit's file. This comes after the
  // flush, since a later write would set the modification time anew.
  if (!owner->unit_file_name.empty()) {
    struct stat unit_status {};
    if (::stat(owner->unit_file_name.c_str(), &unit_status) == 0) {
      const struct timespec times[2] = {unit_status.st_atim, unit_status.st_mtim};
      ::futimens(fileno(text_file), times);
    }
  }
  // The kind of file is asked for while the descriptor is still open; after fclose it could no
  // longer be queried.
  struct stat file_status {};
  const bool regular = ::fstat(fileno(text_file), &file_status) == 0 && S_ISREG(file_status.st_mode);
  const bool closed = std::fclose(text_file) == 0;
  text_file = nullptr;
  // fclose can fail too, for instance when the last bytes cannot be stored. The message is skipped
  // if a flush has already reported this file.
  if (!closed && !flush_error_reported) {
    write_failed = true;
    flush_error_reported = true;
    emit_message_1arg(msg_exec_cant_create_assembler_file, open_name);
  }
  // A text that could not be written completely is not kept (a device it
  // was written to stays).
  if (flush_error_reported && regular) remove_output_file(open_name);
}

// Drops the buffered text and deletes the partly written file. produce_object_file uses this when
// writing throws, so that no half text is left behind.
void TExternalAssemblerOutputFile::abandon_asm_output() {
  buffer_count = 0;
  if (text_file == nullptr) return;
  std::fclose(text_file);
  text_file = nullptr;
  remove_output_file(open_name);
}

// Moves the buffer to the file and empties it in every case, even when there is no file or the
// write fails. append relies on this to have room afterwards.
void TExternalAssemblerOutputFile::flush_buffer() {
  if (buffer_count > 0 && text_file != nullptr) {
    const std::size_t count = static_cast<std::size_t>(buffer_count);
    const bool written = std::fwrite(buffer.get(), 1, count, text_file) == count &&
                         std::fflush(text_file) == 0;
    if (!written) {
      write_failed = true;
      // A full disk or a broken file leaves no object behind: the module
      // must not pass as compiled.
      if (!flush_error_reported) {
        // Further flushes of the same file may fail as well; the flag keeps them from repeating
        // the message.
        flush_error_reported = true;
        emit_message_1arg(msg_exec_cant_create_assembler_file, open_name);
      }
    }
  }
  buffer_count = 0;
}

// Copies bytes into the buffer, flushing when they would not fit. The count goes into total_size
// before anything is written, so that size covers buffered and lost bytes too.
void TExternalAssemblerOutputFile::append(const char* bytes, std::size_t count) {
  total_size += static_cast<int32_t>(count);
  if (static_cast<std::size_t>(buffer_count) + count > buffer_limit) flush_buffer();
  // Text larger than the limit goes out in slices of up to the full buffer size, each flushed at
  // once. A text of exactly asm_output_buffer_size bytes passes as one slice and leaves count at
  // 0, so the final copy moves nothing.
  while (count > buffer_limit) {
    const std::size_t slice = std::min<std::size_t>(count, asm_output_buffer_size);
    std::memcpy(buffer.get(), bytes, slice);
    buffer_count = static_cast<int32_t>(slice);
    bytes += slice;
    count -= slice;
    flush_buffer();
  }
  std::memcpy(buffer.get() + buffer_count, bytes, count);
  buffer_count += static_cast<int32_t>(count);
}

// Common path of the write methods. With a decorator, the prefix is written before the first piece
// of a line, and each piece is filtered by itself, so a filter does not see the line as a whole.
void TExternalAssemblerOutputFile::put(std::string_view s) {
  if (decorator == nullptr) {
    append(s.data(), s.size());
    return;
  }
  if (at_line_start) {
    const std::string prefix = decorator->line_prefix();
    append(prefix.data(), prefix.size());
    at_line_start = false;
  }
  const std::string filtered = decorator->line_filter(std::string(s));
  append(filtered.data(), filtered.size());
}

// ---------------------------------------------------------------------------
// The assembler

TExternalAssembler::TExternalAssembler(ctor_assembler_create, const tasminfo* info,
                                       bool smart_files)
    : TAssembler(ctor_assembler_create{}, info, smart_files) {
  init_for_output_file(new_text_output_file(), true);
}

TExternalAssembler::TExternalAssembler(ctor_for_output_file, const tasminfo* info,
                                       TExternalAssemblerOutputFile* file, bool owns_file,
                                       bool smart_files)
    : TAssembler(ctor_assembler_create{}, info, smart_files) {
  init_for_output_file(file, owns_file);
}

TExternalAssembler::~TExternalAssembler() {
  // A file handed in with owns_file false belongs to the caller and outlives this object.
  if (owns_output_file) delete output_file;
}

// Shared by both constructors. The file is deleted by this object only if owns_file is true. The
// line -1 matches no real line, so the first source line is seen as new.
void TExternalAssembler::init_for_output_file(TExternalAssemblerOutputFile* file, bool owns_file) {
  output_file = file;
  owns_output_file = owns_file;
  last_position = tfileposinfo{};
  last_position.line = -1;
  if (!smart) return;
  // One object per smart-linking unit: the files go into a directory of
  // their own, emptied of the files of an earlier run.
  namespace fs = std::filesystem;
  const std::string directory = with_extension(asm_file_name, target_info.smart_ext);
  output_directory = normalise_dir_path(directory, false);
  std::error_code error;
  if (fs::is_directory(directory, error)) {
    // Files are matched by the end of their name, one extension at a time. An empty extension is
    // skipped because it would match every file in the directory.
    for (const std::string& extension : {target_info.obj_ext, target_info.asm_ext}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (!extension.empty() && name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
          fs::remove(entry.path(), error);
      }
    }
  } else {
    fs::create_directory(directory, error);
  }
}

// Replaces an owned file by a fresh one from new_text_output_file. A call made from the base
// constructor cannot reach a derived class's override, whereas one made here after construction
// can. Pointers to the old file are invalid afterwards; a borrowed file is left alone.
void TExternalAssembler::renew_output_file() {
  if (!owns_output_file) return;
  delete output_file;
  output_file = new_text_output_file();
}

namespace {

// The bytes the module's data blocks take: the object file an assembler
// makes holds them all, as zeros where they have no value.
// The fewest bytes the object of these lists can hold: every reserved
// block, string and floating-point constant at its size, and at least one
// byte for each other constant and each instruction.  Counted without an
// encoder, in one walk over the lists.
uint64_t object_bytes_at_least(const TAsmData* data) {
  uint64_t total = 0;
  if (data == nullptr) return total;
  for (int32_t type = al_start; type <= al_end; ++type) {
    const TAsmList* list = data->lists[type].get();
    if (list == nullptr) continue;
    for (const TLinkedListItem* item = list->first; item != nullptr; item = item->next) {
      const auto* tai_item = static_cast<const tai*>(item);
      switch (tai_item->kind) {
        case ait_datablock:
          // A negative size is counted as 0; converted to unsigned it would become a huge number
          // and the module would be refused.
          total += static_cast<uint64_t>(
              std::max(static_cast<const tai_datablock*>(tai_item)->size, 0));
          break;
        case ait_string:
          total += static_cast<uint64_t>(static_cast<const tai_string*>(tai_item)->length());
          break;
        case ait_realconst:
          total += static_cast<const tai_realconst*>(tai_item)->stored_size;
          break;
        // The real size is not known without encoding, so 1 keeps the total a lower bound. For
        // example, a block of 2147483647 bytes passes on its own, but one instruction more gives
        // 2147483648 and exceeds the limit.
        case ait_const:
        case ait_instruction:
          total += 1;
          break;
        default:
          break;
      }
    }
  }
  return total;
}

}  // namespace

// Runs the whole path from the lists to the object. The size check comes before the file is
// opened, so a refused module leaves no text file to clean up.
void TExternalAssembler::produce_object_file() {
  // An object file is read back with 32-bit signed sizes: contents that pass
  // 2 GiB - 1 are refused before the assembler text is written, as the
  // internal assembler refuses them, rather than handed to an assembler
  // that spends minutes and gigabytes on them for an object no reader
  // takes.
  if (object_bytes_at_least(current_asm_data) > static_cast<uint64_t>(INT32_MAX)) {
    emit_message(msg_asmw_data_segment_too_large);
    throw ECompilerAbort();
  }
  output_file->open_asm_output(cut_normal);
  // The state of the source line comments is set back for each object, so that the first item
  // writes its file name and line again.
  last_position = tfileposinfo{};
  last_position.line = -1;
  last_input_file = nullptr;
  writer_state = 0;
  try {
    write_asm_file();
  } catch (...) {
    output_file->abandon_asm_output();
    throw;
  }
  output_file->close_asm_output();
  // An incomplete text must not reach the assembler. The failure has already been reported by the
  // output file.
  if (!output_file->write_failed) run_assembler_step();
}

namespace {

// "0d" and the value with the given significant digits and exponent
// digits, a sign place that is "+" for a non-negative value.
std::string decimal_exponent_text(long double value, int digits, int exponent_digits) {
  // NaN and infinity are handled first because their printed form has no exponent, and the split
  // at "E" below relies on one.
  if (std::isnan(value)) return "0dNan";
  if (std::isinf(value)) return value < 0 ? "0d-Inf" : "0d+Inf";
  char text[128];
  // One digit stands before the point, hence digits - 1 after it. For 1.5 with 10 digits and 2
  // exponent digits this prints "1.500000000E+00", and the result is "0d+1.500000000E+00". With 17
  // and 3 the exponent is widened to "000".
  std::snprintf(text, sizeof text, "%.*LE", digits - 1, value);
  std::string s = text;
  const std::size_t e = s.find('E');
  const std::string mantissa = s.substr(0, e);
  const char exponent_sign = s[e + 1];
  std::string exponent = s.substr(e + 2);
  // Only leading zeros are removed, so an exponent that needs more digits than asked for keeps
  // them all.
  while (exponent.size() > static_cast<std::size_t>(exponent_digits) && exponent[0] == '0')
    exponent.erase(0, 1);
  while (exponent.size() < static_cast<std::size_t>(exponent_digits)) exponent.insert(0, "0");
  // The sign is read from the printed text rather than from the value, so a negative zero keeps
  // its minus.
  const bool negative = !mantissa.empty() && mantissa[0] == '-';
  return std::string("0d") + (negative ? "" : "+") + mantissa + "E" + exponent_sign + exponent;
}

}  // namespace

std::string TExternalAssembler::format_single(float value) {
  return decimal_exponent_text(value, 10, 2);
}

std::string TExternalAssembler::format_double(double value) {
  return decimal_exponent_text(value, 17, 3);
}

std::string TExternalAssembler::format_extended(long double value) {
  return decimal_exponent_text(value, 21, 4);
}

bool TExternalAssembler::use_pipe_to_assembler() {
  // Only the GNU and Clang assemblers of other targets read a pipe; none
  // of them is registered here.
  return false;
}

TExternalAssemblerOutputFile* TExternalAssembler::new_text_output_file() {
  return new TExternalAssemblerOutputFile(ctor_asm_output_file_create{}, this);
}

bool TExternalAssembler::needs_second_run() { return false; }

// Assembles the text, now or by way of the script, and returns whether that went well; a queued
// command counts as success. On failure the text file is kept.
bool TExternalAssembler::run_assembler_step() {
  if (!global_switch(cs_asm_extern)) {
    if (!smart)
      emit_message_1arg(msg_exec_assembling, module_name);
    else if (smart_file_count < 2)
      emit_message_1arg(msg_exec_assembling_with_smartlinking, module_name);
  }
  bool result = true;
  // The program has to be looked up before the call: if the search fails it turns on
  // cs_asm_extern, and call_assembler_program then queues the command instead of running it.
  do {
    const std::string command_line = build_asm_command_line();
    const std::string program = find_assembler_program();
    result = call_assembler_program(program, command_line);
  } while (result && needs_second_run());
  // A failure was counted with its own message (9007 or 9008).
  if (result) output_file->discard_text_file();
  return result;
}

void TExternalAssembler::write_asm_list_items(TAsmList*) {}
// Writes nothing at this level. Unless a derived class overrides it, produce_object_file gives the
// assembler an empty text.
void TExternalAssembler::write_asm_file() {}

// Fills in the command template of the assembler description. Placeholders are matched without
// regard to case, so "-o $obj $asm" becomes "-o", the quoted object name and the quoted text name.
std::string TExternalAssembler::build_asm_command_line() {
  const bool on_target = global_switch(cs_assemble_on_target);
  auto quoted_name = [on_target](const std::string& name) {
    return quote_for_script(path_as_tool_argument(on_target ? fix_script_file_name(name) : name));
  };
  // An entry whose replaced is false is passed over, and its word stays in the command as written.
  // This happens to "$TRIPLET" for assemblers without the af_llvm flag.
  struct tplaceholder {
    const char* word;
    std::string value;
    bool replaced;
  };
  const tplaceholder placeholders[] = {
      {"$TRIPLET", description->flags.contains(af_llvm) ? make_target_triple() : std::string(),
       description->flags.contains(af_llvm)},
      {"$ASM", quoted_name(asm_file_name), true},
      {"$OBJ", quoted_name(object_file_name), true},
      {"$PIC", active_settings.module_switch_set.contains(cs_create_pic) ? "-KPIC" : "", true},
      {"$NOWARN", global_switch(cs_asm_source) ? "" : "-W", true},
      {"$ENDIAN", target_info.endian == endian_big ? "-mbig" : "-mlittle", true},
      {"$BIGOBJ", "", true},
      {"$EXTRAOPT", asm_extra_option, true},
  };
  // One pass over the template: a replaced value is never searched again,
  // so a file name holding "$OBJ" or "$EXTRAOPT" stays what it is.
  const std::string& pattern = description->command;
  std::string result;
  std::size_t i = 0;
  while (i < pattern.size()) {
    bool matched = false;
    if (pattern[i] == '$') {
      for (const tplaceholder& placeholder : placeholders) {
        const std::size_t length = std::strlen(placeholder.word);
        if (placeholder.replaced && pattern.size() - i >= length &&
            upper_string(pattern.substr(i, length)) == placeholder.word) {
          result += placeholder.value;
          i += length;
          matched = true;
          break;
        }
      }
    }
    // A "$" that starts no known placeholder is copied like any other character.
    if (!matched) result += pattern[i++];
  }
  return result;
}

// Gives the program name to call. When assembling on the target, the name is only put together,
// with no search and no use of the cache, because the host cannot look there. Otherwise the first
// call for an assembler id searches and later ones return the cached result.
std::string TExternalAssembler::find_assembler_program() {
  std::string name = description->program;
  if (description->flags.contains(af_llvm)) name += llvm_utilities_suffix;
  if (global_switch(cs_assemble_on_target))
    return binutils_prefix + with_extension(name, target_info.exe_ext);
  name = binutils_prefix + name;
  if (!source_info.exe_ext.empty()) name = with_extension(name, source_info.exe_ext);
  if (description->id != last_searched_assembler_id) {
    last_searched_assembler_id = description->id;
    std::string found;
    bool present = false;
    // The configured utilities directory takes precedence over the general search for executables.
    if (!utilities_dir.empty()) present = find_file_case(utilities_dir, name, false, found);
    if (!present) present = find_executable(name, false, found);
    if (present) {
      last_assembler_program = found;
      emit_message_1arg(msg_exec_using_assembler, found);
    } else {
      // A queued command names the program, so that the script finds it
      // along the user's "PATH".
      last_assembler_program = name;
      if (!global_switch(cs_asm_extern)) {
        emit_message_1arg(msg_exec_assembler_not_found_switching_to_external, name);
        // Changes the global switch, so from here on assembler commands are queued for the script
        // rather than run.
        active_settings.global_switch_set.include(cs_asm_extern);
      }
    }
  }
  return last_assembler_program;
}

// Queues the command or runs it at once. Returns false when the program ends with a non-zero code
// or cannot be started; run_assembler_step then keeps the text file.
bool TExternalAssembler::call_assembler_program(const std::string& program,
                                                const std::string& parameters) {
  auto queue = [&]() {
    if (current_asm_script == nullptr) return;
    std::string label = module_name;
    // Smart linking assembles several files for one module, so the label carries the file number,
    // as in "name(3)".
    if (smart) label += "(" + std::to_string(smart_file_count) + ")";
    current_asm_script->queue_assemble_command(program, parameters, label);
  };
  if (global_switch(cs_asm_extern)) {
    queue();
    return true;
  }
  // Pending messages are written first, so that they come before the output of the program started
  // next.
  flush_message_output();
  try {
    const int32_t code = execute_program(program, parameters);
    if (code != 0) {
      emit_message_1arg(msg_exec_error_while_assembling_exitcode, std::to_string(code));
      return false;
    }
  } catch (const std::system_error& error) {
    emit_message_1arg(msg_exec_cant_call_the_assembler_error_switching,
                      std::to_string(error.code().value()));
    // Later calls go straight to the script instead of failing to start the program again. The
    // text must stay for the queued command, which returning false ensures.
    active_settings.global_switch_set.include(cs_asm_extern);
    // The script carries the command that could not be run here.
    queue();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Text routines

namespace {

std::string comment_prefix(const TExternalAssembler& assembler) {
  return assembler.description->comment;
}

// The input file of a position: of the current module, or (unless only
// the current module's files count) of the module of that index.
tinputfile* input_file_of(const tfileposinfo& position, bool module_files_only) {
  const tmodulebase* module = current_module;
  if (!module_files_only && (module == nullptr || position.moduleindex != module->unit_index))
    module = module_by_id(position.moduleindex);
  if (module == nullptr || module->source_files == nullptr) return nullptr;
  return module->source_files->file_of_index(position.fileindex);
}

// Makes all lines of the file count as not yet written. A written line has its start offset stored
// as the bit complement, which is negative even for offset 0 (~0 is -1), where a plain minus would
// not show.
void unmark_lines(tinputfile* file) {
  if (file == nullptr) return;
  for (int32_t& start : file->line_starts)
    if (start < 0) start = ~start;
}

const char* allocation_word(TRegAllocType action) {
  switch (action) {
    case ra_alloc: return "allocated";
    case ra_dealloc: return "released";
    case ra_sync: return "sync";
    case ra_resize: return "resized";
    case ra_markused: return "used";
  }
  return "";
}

}  // namespace

// Writes the source line an item comes from as a comment, with the file name before it when the
// file changes. A line is written once until its mark is cleared. Items without a position are
// ignored.
void write_source_line_comment(TExternalAssembler& assembler, const tai& item,
                               bool module_files_only) {
  const auto* with_position = dynamic_cast<const tailineinfo*>(&item);
  if (with_position == nullptr) return;
  const tfileposinfo& position = with_position->source_position;
  TExternalAssemblerOutputFile& out = *assembler.output_file;
  const std::string comment = comment_prefix(assembler);
  if (position.fileindex != assembler.last_position.fileindex ||
      position.moduleindex != assembler.last_position.moduleindex) {
    assembler.current_input_file = input_file_of(position, module_files_only);
    if (assembler.current_input_file != nullptr && !assembler.current_input_file->is_memory)
      assembler.current_input_file->reopen();
    // The same line number in another file is a different line; -1 keeps the comparison below from
    // taking it for the previous one.
    assembler.last_position.line = -1;
  }
  tinputfile* file = assembler.current_input_file;
  if (file != nullptr && file != assembler.last_input_file) {
    out.write_line_text(comment + "[" + file->name + "]");
    // The marks of the file being left are cleared before it is released, so its lines are written
    // again if the text returns to it.
    if (assembler.last_input_file != nullptr) {
      unmark_lines(assembler.last_input_file);
      assembler.last_input_file->close_and_release();
    }
  }
  const int32_t line = position.line;
  // Line numbers come from the item and may lie outside the table, so they are checked before
  // indexing. A negative start means that the line has been written already.
  if (file != nullptr && line != assembler.last_position.line && line > 0 &&
      line < static_cast<int32_t>(file->line_starts.size()) && line < file->line_starts_capacity &&
      file->line_starts[line] >= 0) {
    std::string text = file->line_text(line);
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // Each byte outside printable ASCII becomes a dot, including tabs within the line and every
    // byte of a multi-byte character, so that the comment stays on one plain line.
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '.';
    out.write_line_text(comment + "[" + std::to_string(line) + "] " + text);
    // Marked only after line_text has been called, since the entry holds the offset of the line
    // until then.
    file->line_starts[line] = ~file->line_starts[line];
  }
  assembler.last_position = position;
  assembler.last_input_file = file;
}

// Makes the item's position the current one, so that messages given while it is written point to
// its source. Inside a no-line-info section the position is still followed, but no source line is
// written.
void note_item_source_position(TExternalAssembler& assembler, const tai& item,
                               int32_t no_line_info_depth) {
  const taitype kind = item.kind;
  if (kind != ait_string && kind != ait_instruction && kind != ait_datablock &&
      kind != ait_symbol_end && kind != ait_typedconst && kind != ait_force_line)
    return;
  if (const auto* positioned = dynamic_cast<const tailineinfo*>(&item))
    current_source_position = positioned->source_position;
  if (global_switch(cs_asm_source) && no_line_info_depth == 0)
    write_source_line_comment(assembler, item, true);
}

// Counts nested sections without line information. The item must be a marker, as the cast is not
// checked. An end without a start is ignored; a negative depth would also be non-zero and would
// suppress the source lines from then on.
void track_no_line_info_marker(const tai& item, int32_t& no_line_info_depth) {
  const TAsmMarker marker = static_cast<const tai_marker&>(item).marker;
  if (marker == mark_NoLineInfoStart)
    ++no_line_info_depth;
  else if (marker == mark_NoLineInfoEnd && no_line_info_depth > 0)
    --no_line_info_depth;
}

// Clears the marks so that source lines can be written again. Two files are enough, because
// write_source_line_comment clears a file's marks when it moves on to another.
void reset_source_line_marks(TExternalAssembler& assembler) {
  unmark_lines(assembler.current_input_file);
  if (assembler.last_input_file != assembler.current_input_file)
    unmark_lines(assembler.last_input_file);
}

// An allocated temporary at position 16 of size 4 gives "Temp 16,4 allocated" after the comment
// sign.
void write_temp_comment(TExternalAssembler& assembler, const tai_tempalloc& item) {
  assembler.output_file->write_line_text(
      comment_prefix(assembler) + "Temp " + std::to_string(item.position) + "," +
      std::to_string(item.size) + " " + (item.is_allocation ? "allocated" : "released"));
}

// Handles the items that exist only as comments and returns whether the item was one. They count
// as handled even when their switch is off and nothing is written, so the caller need not know
// them.
bool write_register_and_varloc_comment(TExternalAssembler& assembler, tai*& item) {
  TExternalAssemblerOutputFile& out = *assembler.output_file;
  const std::string comment = comment_prefix(assembler);
  switch (item->kind) {
    case ait_comment:
      out.write_line_text(comment + static_cast<tai_comment*>(item)->text);
      return true;
    case ait_regalloc: {
      if (global_switch(cs_asm_regalloc)) {
        auto* first = static_cast<tai_regalloc*>(item);
        std::string names = wasm_register_name(first->register_);
        // Neighbouring items with the same action share one line. The caller's item is moved to
        // the last one merged, so stepping on from it does not write the others again.
        while (item->next != nullptr && static_cast<tai*>(item->next)->kind == ait_regalloc &&
               static_cast<tai_regalloc*>(item->next)->action == first->action) {
          item = static_cast<tai*>(item->next);
          names += "," + wasm_register_name(static_cast<tai_regalloc*>(item)->register_);
        }
        out.write_line_text("\t" + comment + "Register " + names + " " +
                            allocation_word(first->action));
      }
      return true;
    }
    case ait_tempalloc:
      if (global_switch(cs_asm_tempalloc))
        write_temp_comment(assembler, *static_cast<tai_tempalloc*>(item));
      return true;
    case ait_varloc: {
      const auto* varloc = static_cast<tai_varloc*>(item);
      std::string location = wasm_register_name(varloc->new_register);
      // A value held in two registers is shown with the high one first, as "high:low".
      if (varloc->new_register_high != NR_NO)
        location = wasm_register_name(varloc->new_register_high) + ":" + location;
      out.write_line_text(comment + "Var " +
                          (varloc->variable != nullptr ? varloc->variable->real_name : "") +
                          " located in register " + location);
      return true;
    }
    default:
      return false;
  }
}

// Writes a floating-point constant as a list of decimal byte values after the directive, preceded
// on request by a readable comment. Kinds other than the three listed lead to an internal error.
void write_real_constant_with_comment(TExternalAssembler& assembler, const tai_realconst& item,
                                      std::string_view directive, bool with_comment) {
  TExternalAssemblerOutputFile& out = *assembler.output_file;
  const std::string comment = comment_prefix(assembler);
  const bool writable = item.real_kind == aitrealconst_s32bit ||
                        item.real_kind == aitrealconst_s64bit ||
                        item.real_kind == aitrealconst_s64comp;
  if (with_comment) {
    switch (item.real_kind) {
      case aitrealconst_s32bit: {
        float value;
        std::memcpy(&value, item.real_value, sizeof value);
        out.write_line_text(comment + "s32bit real value: " + assembler.format_single(value));
        break;
      }
      case aitrealconst_s64bit: {
        double value;
        std::memcpy(&value, item.real_value, sizeof value);
        out.write_line_text(comment + "s64bit real value: " + assembler.format_double(value));
        break;
      }
      case aitrealconst_s64comp: {
        int64_t value;
        std::memcpy(&value, item.real_value, sizeof value);
        out.write_line_text(comment + "s64comp real value: " +
                            assembler.format_extended(static_cast<long double>(value)));
        if (item.stored_size != 8)
          out.write_line_text(comment + "s64comp value type size is 8 but datasize is " +
                              std::to_string(item.stored_size));
        break;
      }
      default:
        report_internal_error(ie_asm_real_comment_kind);
        return;
    }
  }
  if (!writable) {
    report_internal_error(ie_asm_real_bytes_kind);
    return;
  }
  const int32_t size = item.value_size();
  // The value is held in the byte order of the host, so the bytes are taken from the end when the
  // target's order differs.
  const bool reverse = target_info.endian != source_info.endian;
  std::string text(directive);
  for (int32_t i = 0; i < size; ++i) {
    if (i > 0) text += ",";
    text += std::to_string(item.real_value[reverse ? size - 1 - i : i]);
  }
  // The space beyond the value is filled with zeros. A 32-bit 1.0 for a little-endian target gives
  // "0,0,128,63", and with a stored size of 6 it becomes "0,0,128,63,0,0".
  for (int32_t i = size; i < item.stored_size; ++i) text += ",0";
  out.write_line_text(text);
}

// Signed LEB128 as decimal bytes, seven bits each, lowest first.
std::string sleb128_text(int64_t value) {
  std::string text;
  for (;;) {
    uint8_t byte = static_cast<uint8_t>(value & 0x7f);
    value >>= 7;
    // The rest must be pure sign, and bit 0x40 of the last byte must agree with it, as a reader
    // extends the sign from there. So 64 gives "192,0" because "64" alone would read as -64, while
    // -1 is just "127" and -128 is "128,127".
    const bool done = (value == 0 && (byte & 0x40) == 0) || (value == -1 && (byte & 0x40) != 0);
    if (!done) byte |= 0x80;
    if (!text.empty()) text += ",";
    text += std::to_string(byte);
    if (done) return text;
  }
}

// Unsigned LEB128 as decimal bytes: 300 gives 44 with the continuation bit, then 2, so "172,2".
// The test stands at the end of the loop so that 0 still yields one byte, "0".
std::string uleb128_text(uint64_t value) {
  std::string text;
  do {
    uint8_t byte = static_cast<uint8_t>(value & 0x7f);
    value >>= 7;
    if (value != 0) byte |= 0x80;
    if (!text.empty()) text += ",";
    text += std::to_string(byte);
  } while (value != 0);
  return text;
}
