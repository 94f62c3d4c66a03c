#ifndef ZEK_BASE_CSTREAMS_H
#define ZEK_BASE_CSTREAMS_H

// Byte streams with 32-bit positions.  Failures set stream_error instead of
// raising; callers test it after the operation.  The exception is the file
// stream, whose block reads and writes and end test raise EInOutError.
//
// stream_error values:
//   102  read_exactly got fewer bytes than asked
//   103  write_exactly wrote fewer bytes than asked; file seek with a bad origin
//   155  range stream created over no stream
//   156  range stream: start outside its base, or a seek outside the range
//   204  memory stream: storage could not be allocated
//   other: the input/output result of the last file operation (open, create,
//        close, seek, truncate), see inout_result_from_errno

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/classref.h"

// Error number of the last stream operation that sets it (0 = success).
extern int32_t stream_error;

class TCStream {
public:
  virtual ~TCStream() = default;

  virtual void change_size(int32_t new_size);
  virtual int32_t read_bytes(void* buffer, int32_t count) = 0;
  virtual int32_t write_bytes(const void* buffer, int32_t count) = 0;
  // Origin 0 from the start, 1 from the current position, 2 from the end.
  virtual int32_t reposition(int32_t offset, uint16_t origin) = 0;

  int32_t get_position();
  void set_position(int32_t position);
  // The position that reposition (0, 2) answers; the position is kept.
  int32_t measure_size();

  // stream_error := 0, then 102 (103) when fewer than count bytes moved.
  void read_exactly(void* buffer, int32_t count);
  void write_exactly(const void* buffer, int32_t count);
  // Moves up to count bytes from source in chunks of 1024; answers how many
  // were written here.  Stops early when a chunk writes nothing.
  int32_t copy_bytes_from(TCStream& source, int32_t count);

  // Little-endian numbers through read_exactly / write_exactly.
  uint8_t read_byte();
  uint16_t read_word();
  uint32_t read_dword();
  void write_byte(uint8_t value);
  void write_word(uint16_t value);
  void write_dword(uint32_t value);
  // An int32 length followed by that many bytes.
  std::string read_string();
  void write_string(const std::string& s);
};

// The input/output error of a file operation, raised by the file stream's
// block reads and writes and its end test.  error_code is the classic
// runtime number (2 file not found, 5 access denied, 101 write error, ...).
class EInOutError : public std::runtime_error {
public:
  EInOutError(int32_t code, const std::string& text);
  explicit EInOutError(int32_t code);

  int32_t error_code;
};

// The classic runtime number for an errno value (0 for 0).
int32_t inout_result_from_errno(int error_number);
// The text of a classic runtime input/output number.
std::string inout_error_text(int32_t code);

// Open modes of create_file: 0 opens an existing file for reading (1 for
// writing, 2 for both); 65535 creates the file, replacing an existing one.
constexpr uint16_t file_mode_read = 0;
constexpr uint16_t file_mode_create = 65535;

// Output files that appear whole or not at all.  A writer creates the file
// under staged_output_name (a short name of its own in the final one's
// folder, unique within this process), writes it and, once it is complete, gives it its final name with
// publish_staged_output; a write that failed calls discard_staged_output.
// A final name that exists and is not a plain file (a device such as
// /dev/null, a pipe) is written in place: its staged name is the final name
// itself, and it is never renamed over, removed or given another mode.  A
// symbolic link that leads to a plain file stays: the file it leads to is
// replaced.
// Before anything is written, the final name passes check_path_limits and
// check_output_file (base/cfileutl.h): a name the system cannot take, or
// that of a file the compile reads, stops the compile.
std::string staged_output_name(const std::string& final_name);
// Renames the staged file to its final name: 0, or the classic input/output
// number of the failure, the staged file then removed.
int32_t publish_staged_output(const std::string& staged_name, const std::string& final_name);
// Removes the staged file and, when it is a plain file, the final name:
// what a failed write leaves is no file at all, as when it was written in
// place, or the device or pipe as it was.
void discard_staged_output(const std::string& staged_name, const std::string& final_name);
// Whether the name is that of an existing file that is neither a plain file
// nor a folder (a device, a pipe, a socket), following links.
bool is_special_output(const std::string& name);
// Removes an output file of the compiler: only a plain file (not a device,
// a pipe or a link someone put there) is removed.
void remove_output_file(const std::string& name);
// Gives a linked program, a plain file the compiler wrote, the mode of an
// executable; a device or pipe keeps its own.
void make_output_executable(const std::string& name);
// Writes the bytes of the file source into the existing file target as it
// is (a device or a pipe): 0, or the classic input/output number of the
// failure.
int32_t copy_into_output(const std::string& source, const std::string& target);

// Tag of the file streams' virtual constructor create_file (name, mode).
struct ctor_create_file {};

class TCCustomFileStream : public TCStream {
public:
  TCCustomFileStream(ctor_create_file, const std::string& name, uint16_t mode);

  virtual bool at_end() = 0;
  const std::string& get_file_name() const { return file_name; }

protected:
  std::string file_name;
};

// A file on the host, opened by its constructor.  A failed open leaves the
// object usable only for destruction: stream_error tells the open's result.
class TCFileStream : public TCCustomFileStream {
public:
  TCFileStream(ctor_create_file, const std::string& name, uint16_t mode);
  ~TCFileStream() override;
  TCFileStream(const TCFileStream&) = delete;
  TCFileStream& operator=(const TCFileStream&) = delete;

  void change_size(int32_t new_size) override;
  int32_t read_bytes(void* buffer, int32_t count) override;
  int32_t write_bytes(const void* buffer, int32_t count) override;
  int32_t reposition(int32_t offset, uint16_t origin) override;
  bool at_end() override;

protected:
  int handle = -1;
};

// Every file opened as a stream is created through file_stream_class, so
// that a host can install another file stream class:
//   file_stream_class->create(ctor_create_file{}, name, file_mode_read)
using TCFileStreamClass =
    TClassObject<TCFileStream,
                 TClassCtor<ctor_create_file, TCFileStream, const std::string&, uint16_t>>;
extern const TClassOf<TCFileStream, TCFileStreamClass> tcfilestream_class;
extern const TCFileStreamClass* file_stream_class;

// A window of size bytes onto a base stream, starting at start.  A negative
// size reaches to the largest position.  Creation over no base sets
// stream_error to 155, a start outside the base to 156; such a stream stays
// inert (reads and writes move nothing, seeks answer 156).  The base must
// outlive the range stream.
class TCRangeStream : public TCStream {
public:
  TCRangeStream(TCStream* base, int32_t start, int32_t size);

  int32_t read_bytes(void* buffer, int32_t count) override;
  int32_t write_bytes(const void* buffer, int32_t count) override;
  // Offsets above size - 1 are refused with 156; from the end, offset 0 is
  // the range's last byte.
  int32_t reposition(int32_t offset, uint16_t origin) override;

protected:
  TCStream* base = nullptr;
  int32_t start = 0;
  int32_t last = -1;
  int32_t size = 0;
  int32_t position = 0;
};

// The reading side of memory streams over a block given by a subclass.
class TCCustomMemoryStream : public TCStream {
public:
  int32_t read_bytes(void* buffer, int32_t count) override;
  // No bounds test: a position outside 0..size reads (and writes) nothing.
  int32_t reposition(int32_t offset, uint16_t origin) override;

  void save_to_stream(TCStream& stream);
  // Creates the file through file_stream_class; a failed create raises
  // EInOutError with its result.
  void save_to_file(const std::string& name);

  void* get_memory() const { return memory; }
  int32_t get_size() const { return size; }

protected:
  // Uses the given block without taking it over.
  void set_memory(void* new_memory, int32_t new_size);

  unsigned char* memory = nullptr;
  int32_t size = 0;
  int32_t position = 0;
};

// A growable memory stream owning its storage, in steps of 4096 bytes.
class TCMemoryStream : public TCCustomMemoryStream {
public:
  TCMemoryStream() = default;
  ~TCMemoryStream() override;
  TCMemoryStream(const TCMemoryStream&) = delete;
  TCMemoryStream& operator=(const TCMemoryStream&) = delete;

  // New size: storage follows it, the position is cut to it.
  void change_size(int32_t new_size) override;
  int32_t write_bytes(const void* buffer, int32_t count) override;

  void set_capacity(int32_t new_capacity);
  int32_t get_capacity() const { return capacity; }
  void clear();
  // The whole content of stream (read from its start) becomes this stream's.
  void load_from_stream(TCStream& stream);
  // Opens the file through file_stream_class; a failed open raises
  // EInOutError with its result.
  void load_from_file(const std::string& name);

protected:
  // Rounds a positive capacity up to a multiple of 4096 and answers storage
  // of that size holding the content.  Sets stream_error to 204 when it cannot
  // allocate; the old storage and capacity are then kept.
  virtual unsigned char* regrow_storage(int32_t& new_capacity);

  int32_t capacity = 0;
};

#endif
