#ifndef ZEK_OBJECTS_OWBASE_H
#define ZEK_OBJECTS_OWBASE_H

// Between the object model and the files: tobjectwriter, a buffered output
// file that the object writer and the linker's image writer append to;
// tobjectreader, one whole input file in memory read from a position; and
// the bases of an object-file format's writer (TObjOutput) and reader
// (TObjInput).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classref.h"
#include "base/cstores.h"
#include "base/cstreams.h"
#include "objects/ogbase.h"

// Internal errors of the writer and reader bases.
inline constexpr int32_t ie_objwriter_unsupported_variant = 2015041901;
inline constexpr int32_t ie_objreader_unsupported_variant = 2015081401;
inline constexpr int32_t ie_objoutput_section_without_data = 2004030707;
inline constexpr int32_t ie_objoutput_section_position = 200604031;

class tobjectwriter;
class tobjectreader;

struct ctor_objwriter_create {};
struct ctor_objwriter_create_unsupported_variant {};
using tobjectwriterclass =
    TClassObject<tobjectwriter, TClassCtor<ctor_objwriter_create, tobjectwriter>,
                 TClassCtor<ctor_objwriter_create_unsupported_variant, tobjectwriter,
                            const std::string&>>;

// A hash of a stream of bytes that does not depend on how the stream is cut
// into pieces: 64 bits, a word at a time.  Not a cryptographic hash.
class tcontenthash {
public:
  void add(const uint8_t* bytes, std::size_t length);
  uint64_t value() const;

private:
  void mix(uint64_t word);

  uint64_t state_ = 0x9E3779B97F4A7C15ull;
  uint64_t length_ = 0;
  uint64_t pending_ = 0;  // the bytes of an unfinished word, first byte lowest
  uint32_t pending_count_ = 0;
};

// Whether the bytes are those of a file this compile wrote in full through
// a tobjectwriter that was to keep it known (an object of code the
// compiler generated itself): same length, same hash.  The linker takes
// such an object as written instead of checking its code again; a file
// changed since then, or any other file, does not match.
bool written_by_this_compile(const uint8_t* bytes, std::size_t length);

class tobjectwriter {
public:
  // No file open; the buffer is allocated and kept for the writer's life.
  explicit tobjectwriter(ctor_objwriter_create);
  // The constructor that opens one library file for all objects of a
  // smart-linked unit; the plain writer has none: internal error 2015041901.
  tobjectwriter(ctor_objwriter_create_unsupported_variant, const std::string& file_name);
  // A writer still open finishes its file first.
  virtual ~tobjectwriter();
  tobjectwriter(const tobjectwriter&) = delete;
  tobjectwriter& operator=(const tobjectwriter&) = delete;

  // Creates the file, under a staged name beside it (staged_output_name);
  // message 9003, naming the file, and false when it cannot.
  virtual bool open_new_file(const std::string& file_name);
  // Flushes and closes the file and gives it its name; a file that got no
  // bytes is deleted.  A close or rename that fails deletes it and raises
  // EInOutError.
  virtual void finish_file();
  // Records the name of a global symbol of the file being written; nothing
  // here.
  virtual void note_global_symbol(const std::string& name);
  virtual void append_bytes(const void* buffer, uint32_t length);
  void append_zeros(uint32_t count);
  // Every block of the store, in order.
  void append_dynamic_array(const tdynamicarray& bytes);
  void flush_buffer();
  // Closes the file and deletes it, whatever it holds: the output of a
  // write that was broken off.
  void abandon_file();
  // After a write of the file failed with that error (a full disk):
  // abandons the file and gives message 9003 naming it, with the error's
  // number.
  void report_failed_write(const EInOutError& error);
  // The file last opened by open_new_file.
  const std::string& file_name() const { return file_name_; }
  // The name the file is written under until it is complete.
  const std::string& staged_file_name() const { return staged_name_; }

  static constexpr int32_t buffer_size = 32768;

  bool opened = false;
  int32_t bufidx = 0;
  int32_t FileSize = 0;
  int32_t ObjectSize = 0;
  // Whether the files it finishes become known to written_by_this_compile;
  // set before the first byte of a file.
  bool keep_known = false;

protected:
  std::unique_ptr<TCFileStream> stream_;
  std::string file_name_;
  // The name the open file is written under until it is finished.
  std::string staged_name_;
  std::unique_ptr<uint8_t[]> buffer_;
  // Of the bytes of the open file so far.
  tcontenthash content_hash_;
};

extern const tobjectwriterclass& object_writer_class;

struct ctor_objreader_create {};
struct ctor_objreader_create_unsupported_variant {};
using tobjectreaderclass =
    TClassObject<tobjectreader, TClassCtor<ctor_objreader_create, tobjectreader>,
                 TClassCtor<ctor_objreader_create_unsupported_variant, tobjectreader,
                            const std::string&, bool>>;

class tobjectreader {
public:
  explicit tobjectreader(ctor_objreader_create);
  // The constructor through which the linker opens a static library; the
  // plain reader has none: internal error 2015081401.
  tobjectreader(ctor_objreader_create_unsupported_variant, const std::string& file_name,
                bool flag);
  virtual ~tobjectreader();
  tobjectreader(const tobjectreader&) = delete;
  tobjectreader& operator=(const tobjectreader&) = delete;

  virtual const std::string& source_file_name() const;
  virtual int32_t total_size() const;
  virtual int32_t read_position() const;
  // Whether the reader steps through archive members; false here.
  virtual bool walks_archive() const;
  // Reads the whole file into memory; the error "Can't open object file: "
  // and false when it cannot.
  virtual bool open_whole_file(const std::string& file_name);
  // Takes bytes already in memory as the file of that name; false, with
  // nothing open, when they are more than a file may hold.
  bool open_bytes(const std::string& file_name, std::vector<uint8_t> bytes);
  virtual void release_file();
  // The position is kept within 0 .. TotalSize, so that a position past the
  // end reads nothing.
  virtual void set_read_position(int32_t position);
  // Copies count bytes from the position and advances it; when fewer
  // remain, copies those and answers false.
  virtual bool read_bytes(void* buffer, int32_t count);
  // The same, writing the bytes into the store at its position.
  bool read_into_dynamic_array(tdynamicarray& bytes, int32_t count);
  // Whether bytes remain to be read.
  bool has_bytes_left() const { return ReadPos < TotalSize; }
  // The bytes of the open file, for field readers that step through them
  // and move ReadPos themselves; only a reader of exactly this class has
  // them (a subclass may read and position otherwise), nil for the others
  // and while no file is open.
  const uint8_t* memory_bytes() const {
    if (!opened) return nullptr;
    if (exact_class_ < 0) exact_class_ = is_exact_class() ? 1 : 0;
    return exact_class_ != 0 ? bytes_.data() : nullptr;
  }

  bool opened = false;
  std::string FileName;  // at most 255 characters
  int32_t ReadPos = 0;
  int32_t TotalSize = 0;

protected:
  std::vector<uint8_t> bytes_;

private:
  bool is_exact_class() const;
  // Whether the reader is of exactly this class, found once: -1 until then.
  mutable int8_t exact_class_ = -1;
};

extern const tobjectreaderclass& object_reader_class;

// ---------------------------------------------------------------------------
// Format writer and reader bases.

class TObjOutput;
struct ctor_objoutput_create {};
// The format writer of the target, made for one object file through its
// class object.
using TObjOutputClass =
    TClassObject<TObjOutput, TClassCtor<ctor_objoutput_create, TObjOutput, tobjectwriter*>>;

class TObjOutput {
public:
  explicit TObjOutput(tobjectwriter* writer);
  TObjOutput(ctor_objoutput_create, tobjectwriter* writer) : TObjOutput(writer) {}
  virtual ~TObjOutput() = default;
  TObjOutput(const TObjOutput&) = delete;
  TObjOutput& operator=(const TObjOutput&) = delete;

  // The format writes its file here; abstract.
  virtual bool write_object_contents(TObjData* data);

  // A new object data of ObjDataClass, with its debug sections prepared
  // when line or debug information is on.
  TObjData* make_object_data(const std::string& name);
  // The fatal text "Can't create object " when the file cannot be created.
  bool open_output_file(const std::string& name);
  // Writes nothing once errors were counted; finishes the file, or deletes
  // it when the writing itself counted an error.
  bool write_object_file(TObjData* data);
  // Passes the adapted name of a global, private-extern or common symbol to
  // the writer.
  void note_global_object_symbol(const TObjSymbol* symbol);
  // The bytes of every data section at the file position the section was
  // placed at.
  void write_section_data(TObjData* data);

  const TObjDataClass* ObjDataClass;
  tobjectwriter* Writer;  // not owned
};

class TObjInput {
public:
  TObjInput() = default;
  virtual ~TObjInput() = default;
  TObjInput(const TObjInput&) = delete;
  TObjInput& operator=(const TObjInput&) = delete;

  // The format reads the file into a new object data; abstract.
  virtual bool read_object_file(tobjectreader* reader, TObjData*& data);
  // Whether the file is of this format; false here.
  virtual bool accepts_object_file(tobjectreader* reader);

  // The error text, " while reading " and the input file's name.
  void report_read_error(const std::string& text);
  // Reads the bytes of every section that has a byte store from its
  // DataPos; false after a short read, which is reported.
  bool load_section_bytes(TObjData* data);

  const TObjDataClass* ObjDataClass = nullptr;
  tobjectreader* Reader = nullptr;
  std::string InputFileName;  // at most 255 characters
};

#endif
