#ifndef ZEK_BASE_FINPUT_H
#define ZEK_BASE_FINPUT_H

// Source input files and the common part of a module.
//
// The scanner reads source text through a tinputfile: a block buffer of the
// file's text (32 KB and a terminating 0), the table of line starts through
// which an earlier source line can be read back, closing for a while and
// reopening, and in-memory text instead of a file (macro expansions).  Each
// module numbers the input files it read in a tinputfilemanager; source
// positions refer to a file by that number.  tmodulebase holds the names of a
// module, its number, its input-file manager and the names of every file the
// module produces.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clinkedlists.h"

class TCFileStream;

// ---------------------------------------------------------------------------
// Input files

// The capacity of a file's block buffer: 32 KB of text and the terminating 0.
inline constexpr int32_t input_buffer_capacity = 32769;
// The line table grows by this many entries at a time.
inline constexpr int32_t line_starts_growth = 512;

class tinputfile {
public:
  // path and name are split from the full file name; nothing is opened.
  explicit tinputfile(const std::string& full_name);
  // Closes the file when it is open.
  virtual ~tinputfile();
  tinputfile(const tinputfile&) = delete;
  tinputfile& operator=(const tinputfile&) = delete;

  // The operations on the text behind the input, given by a subclass.
  // Opens the file for reading; true on success.
  virtual bool open_source(const std::string& full_name) = 0;
  // Moves the read position; true on success.
  virtual bool seek_source(int32_t position) = 0;
  // Reads up to count bytes into dest; the number read.
  virtual int32_t read_source(char* dest, int32_t count) = 0;
  // Whether the read position is at the end of the text.
  virtual bool source_at_end() = 0;
  // Closes the file; true on success.
  virtual bool close_source() = 0;
  // Fetches file_time.
  virtual void fetch_source_time() = 0;

  // Opens the file (closing it first when open) with an empty buffer at
  // position 0.  False when it cannot be opened.
  bool reopen();
  // Closes the file and frees the buffer.  In-memory text also loses its
  // path and name.
  void close_and_release();
  void set_buffer_start(int32_t position) { buffer_start = position; }
  // Of an open file: the next block read starts at position.
  void seek(int32_t position);
  // Reads the block that follows the current one (the buffer then starts
  // at the old buffer_start + buffer_size) and puts a 0 after it.  In-memory
  // text has no further block: it only sets end_of_file.
  void read_next_block();
  // Closes an open file for the time being; the buffer is put aside (buffer
  // is nil while the file is closed) for resume to read into again.
  // buffer_start and buffer_size are kept so that resume reads the same
  // block again.
  void suspend();
  // Reopens a suspended file and reads the block it was reading; true on
  // success.  In-memory text is moved to the front of its buffer when
  // buffer_start is past it (buffer_start becomes 0, buffer_size shrinks by
  // the part dropped).  False for an open file.
  bool resume();
  // The text (length bytes, which may hold 0 bytes) becomes the buffer,
  // followed by a 0.  The input is then in memory, closed and at its end.
  void set_memory_text(const char* text, int32_t length);
  // Records the file position where a line (from 1) starts; lines below 1
  // are ignored.
  void record_line_start(int32_t line, int32_t position);
  // The text of a line without its line end, at most 255 characters; empty
  // for a line outside the line table or a file that cannot be reopened.
  // The copy also stops at a 0 byte inside the text.  A closed file is
  // reopened (and left open), and the buffer may afterwards hold another
  // block.  An entry of the line table that an assembler writer marked as
  // listed (stored bitwise inverted, so negative) counts as the position it
  // stands for.
  std::string line_text(int32_t line);
  // The file's modification time, fetched on first use; -1 for a missing
  // file.
  int32_t modification_time();

  std::string path;          // directory part with its trailing separator
  std::string name;          // file name without directory
  std::string scanner_text;  // kept for the scanner
  tinputfile* next = nullptr;  // the scanner's chain of open inputs
  // The current block of text followed by a 0; nil while closed (files).
  std::unique_ptr<char[]> buffer;
  int32_t buffer_start = 0;  // file position of buffer[0]
  int32_t buffer_size = 0;   // characters in the buffer
  // Capacity of the buffer: input_buffer_capacity for files, text length
  // + 1 for in-memory text.
  int32_t max_buffer_size = input_buffer_capacity;
  // Scanner state while another input is read on top of this one.
  int32_t saved_position = 0;
  int32_t saved_line_start = 0;
  int32_t saved_line_number = 0;
  // File position of each line's start, indexed by line number; its length
  // is line_starts_capacity.
  std::vector<int32_t> line_starts;
  int32_t line_starts_capacity = 0;
  int32_t ref_index = 0;  // 1-based number in the module's manager; 0 = none
  bool is_memory = false;   // the text is held in memory, no file behind it
  bool end_of_file = false;  // the last block has been read
  bool closed = true;        // no file is open
  bool is_macro = false;     // the text is a macro's (kept for the scanner)
  // Of a macro's value being expanded: the scanner's record of that
  // expansion (which macro, expanded from which).  An include file opened
  // from such a value (or from a file opened so) has the same record: its
  // names count toward that expansion, even once the value has been read.
  // -1 for other files and texts.
  int32_t macro_origin = -1;
  int32_t file_time = -1;    // modification time; -1 until fetched

private:
  // The buffer of a suspended file, reused when it resumes: a file is
  // suspended and resumed for every unit loaded while it is read.
  std::unique_ptr<char[]> parked_buffer_;
};

// An input file over a file of the host.
class tdosinputfile : public tinputfile {
public:
  explicit tdosinputfile(const std::string& full_name);
  ~tdosinputfile() override;

  // Opens only a file that exists (a directory does not count), checked
  // without the directory cache: the compiler may have written it.
  bool open_source(const std::string& full_name) override;
  bool seek_source(int32_t position) override;
  int32_t read_source(char* dest, int32_t count) override;
  bool source_at_end() override;
  bool close_source() override;
  void fetch_source_time() override;

  // The open file; nil while closed, and for a file that is no regular
  // file (a pipe, a FIFO, a device).
  std::unique_ptr<TCFileStream> stream;

private:
  // A file that cannot seek is read whole at its first opening and served
  // from memory from then on, also when it is opened again: what a pipe
  // gave cannot be read twice.
  bool read_whole(const std::string& full_name);
  bool held_ = false;
  std::string held_text_;
  std::size_t held_position_ = 0;
};

// The default of open_input_file_hook: a new, closed tdosinputfile of the
// name.  It is installed in the hook while the program's static objects
// are set up, before main runs.
tinputfile* default_open_input_file(const std::string& filename);

// The modification time of a file through get_named_file_time_hook; -1 for
// a missing file.
int32_t file_time_of_name(const std::string& name);

// The input files of a module, numbered from 1 in the order they were
// enlisted.  The manager owns them.
class tinputfilemanager {
public:
  tinputfilemanager() = default;
  ~tinputfilemanager();
  tinputfilemanager(const tinputfilemanager&) = delete;
  tinputfilemanager& operator=(const tinputfilemanager&) = delete;

  // Takes the file over and gives it the next number; in-memory inputs are
  // not enlisted (they stay with whoever made them).
  void enlist_file(tinputfile* file);
  // The file of a 1-based number; nil outside 1 .. count.
  tinputfile* file_of_index(int32_t index) const;
  // Its name and directory; empty when there is no such file.
  std::string name_of_index(int32_t index) const;
  std::string path_of_index(int32_t index) const;

  // files[0 .. count - 1] are the enlisted files; the rest of the array
  // (up to capacity) is unused.
  std::vector<tinputfile*> files;
  int32_t count = 0;
  int32_t capacity = 0;
};

// ---------------------------------------------------------------------------
// Modules

// The states of a module, driven by the task handler.
enum tmodulestate : uint8_t {
  ms_unknown,
  ms_registered,
  ms_load,
  ms_compile,
  ms_compiling_wait,
  ms_compiling_waitintf,
  ms_compiling_waitimpl,
  ms_compiling_waitfinish,
  ms_compiled_waitcrc,
  ms_compiled,
  ms_processed,
  ms_moduleerror
};
inline constexpr int32_t module_state_count = ms_moduleerror + 1;

// Display names of the states ("Unknown" .. "Error"), at most 32 characters.
extern const char* const module_state_names[module_state_count];
inline const char* module_state_display_name(tmodulestate state) {
  return module_state_names[state];
}
// The names of the state values ("ms_unknown" .. "ms_moduleerror"), as the
// debug lines of the module and scheduling code print them.
extern const char* const module_state_value_names[module_state_count];

// The number given to the last module created (0 before the first); each
// new module takes the next value.
extern uint16_t module_counter;

// What the LIBPREFIX and LIBSUFFIX directives set: the texts around the
// module name in a shared library's file name.  Without them the target's
// shared-library prefix and no suffix are used.
extern std::optional<std::string> library_name_prefix;
extern std::optional<std::string> library_name_suffix;

class tmodulebase : public TLinkedListItem {
public:
  explicit tmodulebase(const std::string& name);
  ~tmodulebase() override;
  tmodulebase(const tmodulebase&) = delete;
  tmodulebase& operator=(const tmodulebase&) = delete;

  // Derives file_path, output_path and the names of the files the module
  // produces from a source or unit file name, the output options and the
  // target's file-name conventions.  With output_allowed the unit and
  // executable output directories apply, and for the main module the
  // output name given with "-o".
  void derive_file_names(const std::string& file_name, bool output_allowed);
  // The file a library links to: shared_library_name, with the
  // executable extension added where the target gives shared libraries no
  // extension of their own and the name has none.
  std::string linked_library_name() const;

  uint16_t unit_index = 0;  // unique in the run; positions carry it
  tmodulestate state = ms_registered;
  std::unique_ptr<tinputfilemanager> source_files;
  bool allow_output = false;     // as last passed to derive_file_names
  std::string module_name;       // upper case, at most 255 characters
  std::string real_module_name;  // as written, at most 255 characters
  std::string given_file_name;   // the name the file names were derived from
  std::string main_source;       // the module's main source file
  std::string object_file_name;
  std::string assembler_file_name;
  std::string unit_file_name;
  std::string import_library_name;
  std::string static_library_name;
  std::string shared_library_name;
  std::string export_object_name;
  std::string map_file_name;
  std::string executable_name;
  std::string debug_file_name;
  std::string file_path;    // directory of given_file_name, normalised
  std::string output_path;  // directory the outputs go into
  bool is_main_module = false;
};

#endif
