#ifndef ZEK_OBJECTS_AGBASE_H
#define ZEK_OBJECTS_AGBASE_H

// The external assemblers: they write the module's assembler lists as text
// into a file and run an outside assembler program on it, which makes the
// object file (or, in script mode, queue the command in the
// assemble-and-link script).  TExternalAssembler holds all that does not
// depend on the text's syntax: the buffered text file, finding and calling
// the program, filling the command template, removing the text afterwards,
// and text routines the writers share (source-line, register and
// temporary comments, real-number and LEB128 texts).  A writer overrides
// write_asm_file (the whole text) and write_asm_list_items (one list).
//
//   class TMyWriter : public TExternalAssembler {
//     void write_asm_file() override { ... output_file->write_line_short("(module"); ... }
//   };

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globtype.h"
#include "objects/asmreg.h"

class tinputfile;
class TExternalAssembler;

// The size of the text file's buffer.
inline constexpr int32_t asm_output_buffer_size = 131072;

// Internal errors of the real-constant text.
inline constexpr int32_t ie_asm_real_comment_kind = 2014050604;
inline constexpr int32_t ie_asm_real_bytes_kind = 2014051001;

// Hooks that change the text on its way into the buffer: a prefix and a
// postfix for each line, a filter for the text and the line ending.  No
// writer of this system attaches one.
class IExternalAssemblerOutputFileDecorator {
public:
  virtual ~IExternalAssemblerOutputFileDecorator() = default;
  virtual std::string line_prefix() = 0;
  virtual std::string line_postfix() = 0;
  virtual std::string line_filter(const std::string& text) = 0;
  virtual std::string line_ending(const std::string& ending) = 0;
};

struct ctor_asm_output_file_create {};

// The text file of an external assembler, written through a 128 KB buffer.
// A failure to create or write the file is sticky in write_failed; the file
// is then not assembled.
class TExternalAssemblerOutputFile {
public:
  TExternalAssemblerOutputFile(ctor_asm_output_file_create, TExternalAssembler* owner_assembler);
  virtual ~TExternalAssemblerOutputFile();
  TExternalAssemblerOutputFile(const TExternalAssemblerOutputFile&) = delete;
  TExternalAssemblerOutputFile& operator=(const TExternalAssemblerOutputFile&) = delete;

  // After a successful assembly: nothing when assembler files are kept;
  // in script mode a delete command is queued; else the file is deleted
  // (a failure is ignored).
  virtual void discard_text_file();
  // The newline text of the host (of the target when assembling on it).
  virtual void end_line();

  void write_char(char c);
  void write_short(std::string_view s);  // at most 255 characters
  void write_text(std::string_view s);
  void write_zero_terminated(const char* s);
  void write_line_char(char c);
  void write_line_short(std::string_view s);
  void write_line_text(std::string_view s);

  // Remembers the size written so far; drop_if_empty empties the buffer
  // and answers true when nothing was written since.
  void mark_empty();
  bool drop_if_empty();

  // Creates the assembler file (with smart, the next smart-linking file's
  // name first); error 9002 when it cannot be created.
  void open_asm_output(TCutPlace kind);
  // Flushes and closes the file; it takes the unit file's time when the
  // module has an output directory.  A file that could not be written
  // completely (error 9002) is removed.
  void close_asm_output();
  // Closes the file without writing what is buffered and removes it: the
  // text was cut short by an abort.
  void abandon_asm_output();
  // Writes the buffered bytes (one block write) and empties the buffer.  A
  // failing write sets write_failed and gives error 9002 with the file's
  // name, once per file.
  void flush_buffer();

  IExternalAssemblerOutputFileDecorator* decorator = nullptr;
  TExternalAssembler* owner;
  int32_t total_size = 0;
  int32_t empty_mark = 0;
  int32_t buffer_count = 0;
  std::unique_ptr<char[]> buffer;
  std::FILE* text_file = nullptr;
  bool write_failed = false;
  bool at_line_start = true;

protected:
  // Appends bytes, flushing first when they would not fit; longer texts go
  // in slices of the buffer's size.
  void append(const char* bytes, std::size_t count);
  // Through the decorator (when there is one), else append.
  void put(std::string_view s);
  // The name the file was created under (for messages).
  std::string open_name;
  bool flush_error_reported = false;
};

// The external assembler: a TAssembler that writes text and runs an outside
// program.
class TExternalAssembler : public TAssembler {
public:
  // Creates its own output file and continues as the second constructor.
  // A constructor cannot reach a subclass's override: a class that
  // overrides new_text_output_file calls renew_output_file in its own
  // constructor.
  TExternalAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files);
  // create_for_output_file: the inherited constructor, then the fields;
  // with smart, prepares the smart-linking directory.
  struct ctor_for_output_file {};
  TExternalAssembler(ctor_for_output_file, const tasminfo* info,
                     TExternalAssemblerOutputFile* file, bool owns_file, bool smart_files);
  ~TExternalAssembler() override;

  // Writes the text file, then assembles it unless writing failed.  A
  // text cut short by an abort (an internal error) is removed.
  void produce_object_file() override;
  // Replaces an owned output file by one of new_text_output_file.
  void renew_output_file();

  // "0d" and the value in decimal exponent form (10, 17 or 21 digits), a
  // "+" before a non-negative value.
  virtual std::string format_single(float value);
  virtual std::string format_double(double value);
  virtual std::string format_extended(long double value);
  virtual bool use_pipe_to_assembler();
  // A new output file owned by this assembler.
  virtual TExternalAssemblerOutputFile* new_text_output_file();
  virtual bool needs_second_run();
  // Runs (or queues) the assembler; whether it succeeded.
  virtual bool run_assembler_step();
  // The writers' slots: one list, and the whole text.
  virtual void write_asm_list_items(TAsmList* list);
  virtual void write_asm_file();
  // The description's template with its "$" words replaced.
  virtual std::string build_asm_command_line();

  // The program to run: the name searched for once per compilation and
  // assembler id (9006 found, 9005 not found and script mode from then).
  std::string find_assembler_program();
  // Runs the program, or queues it in script mode; 9007 for a non-zero
  // exit code, 9008 (and script mode) when it cannot be started.
  bool call_assembler_program(const std::string& program, const std::string& parameters);

  TExternalAssemblerOutputFile* output_file = nullptr;
  bool owns_output_file = false;
  tfileposinfo last_position{};
  tinputfile* current_input_file = nullptr;
  tinputfile* last_input_file = nullptr;
  uint8_t writer_state = 0;

protected:
  // The remainder of create_for_output_file.
  void init_for_output_file(TExternalAssemblerOutputFile* file, bool owns_file);
};

// The program found last and the id it was searched for (255: none yet);
// shared by the external assemblers of one compilation.
extern std::string last_assembler_program;
extern uint8_t last_searched_assembler_id;
// Forgets both (the next assembler searches again).
void reset_assembler_program_search();

// Text routines of the writers.
// With source comments on: the file-name and source-line comments for the
// item's position (each line once per file).  With module_files_only the
// input file is looked up in the current module only.
void write_source_line_comment(TExternalAssembler& assembler, const tai& item,
                               bool module_files_only = false);
void reset_source_line_marks(TExternalAssembler& assembler);
// The wasa and Binaryen writers' per-item bookkeeping: the source position
// of the items that carry one, with its comment unless inside a
// no-line-info region (depth > 0), and the depth of those regions.
void note_item_source_position(TExternalAssembler& assembler, const tai& item,
                               int32_t no_line_info_depth);
void track_no_line_info_marker(const tai& item, int32_t& no_line_info_depth);
void write_temp_comment(TExternalAssembler& assembler, const tai_tempalloc& item);
// Comments, register items (the directly following ones of the same kind
// are consumed: item moves to the last of them), temporaries and variable
// locations; false for other kinds.
bool write_register_and_varloc_comment(TExternalAssembler& assembler, tai*& item);
void write_real_constant_with_comment(TExternalAssembler& assembler, const tai_realconst& item,
                                      std::string_view directive, bool with_comment);
// The LEB128 bytes of the value as decimal numbers separated by ",".
std::string sleb128_text(int64_t value);
std::string uleb128_text(uint64_t value);

#endif
