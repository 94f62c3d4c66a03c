#ifndef ZEK_SYMBOLS_ENTFILE_H
#define ZEK_SYMBOLS_ENTFILE_H

// Entry files: the buffered binary files that compiled-unit files and
// package description files are made of.  A file is a fixed header (given by
// a subclass) followed by numbered entries, each a 6-byte entry header and
// its data, back to back; the last entry header is the end entry (size 0,
// number 255).
//
// Numbers are written in the byte order of the writing machine; a reader
// whose file was written in the other order (change_endian, set by the
// subclass from its header) swaps what the typed reads return.  Reads past
// the end of the current entry never fail: they set the sticky `error` flag
// and yield 0, 0.0, an empty string or nil, and the loader tests the flag
// once after reading a unit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cstreams.h"

// Entry kinds.
inline constexpr uint8_t entry_kind_main = 1;
inline constexpr uint8_t entry_kind_sub = 2;
// The number of the end entry, and of an entry not yet finished.
inline constexpr uint8_t entry_number_end = 255;

// Size of the read and write buffer.
inline constexpr int32_t entry_file_buffer_size = 16384;

// The 6-byte header in front of every entry's data.
struct __attribute__((packed)) tentry {
  int32_t size;    // data bytes that follow, in the writer's byte order
  uint8_t kind;    // entry_kind_main or entry_kind_sub
  uint8_t number;  // what the entry holds; 255 is the end of the file
};
static_assert(sizeof(tentry) == 6, "an entry header is 6 bytes on disk");

// The common first 20 bytes of every entry-file header.
struct tentryheader {
  char id[3];         // identification of the file kind
  char version[3];    // format version, three decimal digits
  uint16_t compiler;  // compiler version
  uint16_t cpu;       // processor of the code the file describes
  uint16_t target;    // target system
  uint32_t flags;
  uint32_t size;      // file length after the header
};
static_assert(sizeof(tentryheader) == 20, "the common entry-file header is 20 bytes on disk");

// File modes.
inline constexpr uint8_t entry_file_closed = 0;
inline constexpr uint8_t entry_file_reading = 1;
inline constexpr uint8_t entry_file_writing = 2;

class tentryfile {
public:
  // Keeps the name (cut to 255 characters) and allocates the buffer.  A
  // subclass constructor fills its header with init_header: a virtual call
  // from here would not reach the subclass yet.
  explicit tentryfile(const std::string& name);
  // Closes the file (flushing what is being written) and frees the buffer.
  virtual ~tentryfile();
  tentryfile(const tentryfile&) = delete;
  tentryfile& operator=(const tentryfile&) = delete;

  // --- Operations a subclass supplies or may change.

  // Fills the in-memory header of a new file.
  virtual void init_header() = 0;
  // Reads and checks the header from the stream; answers the number of
  // header bytes read, negative on failure.
  virtual int32_t load_header() = 0;
  // Whether written data reaches the stream.
  virtual bool may_write() const;
  // Resets the subclass's per-file write state when writing starts.
  virtual void reset_for_writing() = 0;
  virtual int32_t header_size() const = 0;
  virtual void* header_data() = 0;
  // Reports a format error; here it only sets `error`.
  virtual void raise_error(int32_t code);
  // Flushes what is being written, frees an owned stream; mode 0 again.
  // The header is not written here: the owner calls store_header first.
  virtual void finish_and_close();
  // Creates the file `file_name` (when may_write) and starts writing.
  virtual bool create_for_writing();
  // Writes the final header at the start of the file.
  virtual void store_header() = 0;
  // Appends data to the current entry.
  virtual void write_data(const void* data, int32_t count);

  // --- Lifecycle.

  void flush();
  // The header's version digits as a number; 0 when they are no number.
  int32_t header_version();

  // --- Reading.

  // Opens `file_name` for reading through file_stream_class; false (no
  // exception) when the file cannot be opened or its header is refused.
  bool open_for_reading();
  // Reads from a stream already open (for instance a range of a larger
  // file); the stream stays the caller's.  Reading starts at the first
  // entry header.
  bool attach_read_stream(TCStream* new_stream);

  // Skips the rest of the current entry and reads the next entry header;
  // answers its number, or 0 with `error` set for an invalid or missing one.
  uint8_t next_entry();
  // Reads entries until the main entry `number`, the end entry or an error;
  // answers whether the entry was found.
  bool seek_entry(uint8_t number);
  bool entry_exhausted() const { return entry_index >= entry.size; }
  int32_t entry_size() const { return entry.size; }
  int32_t entry_bytes_left() const { return entry.size - entry_index; }
  // Bytes of the file after what has been read.  Everything a count read
  // from the file describes is stored after the count, at least a byte
  // each: a larger count comes from a damaged file and must size nothing.
  int32_t file_bytes_left() const {
    const int32_t left = file_size - (buffer_start + buffer_index);
    return left > 0 ? left : 0;
  }

  // Copies count bytes of the entry; with fewer left sets `error` and
  // reads nothing.
  void read_data(void* destination, int32_t count);
  // Copies what is left of the entry up to count bytes.
  void read_data_upto(void* destination, int32_t count, int32_t& actual);
  // Advances through the file, past the current buffer when needed.
  void skip_bytes(int32_t count);
  // Copies bytes from the file, refilling the buffer as needed, without
  // entry bookkeeping; answers how many it got (fewer at the physical end).
  int32_t read_raw(void* destination, int32_t count);

  uint8_t read_byte();
  // A byte that stores a value of enumeration E whose last value is
  // `last`; a larger byte is damage: the read fails and answers E(0).
  template <typename E>
  E read_enum(E last) {
    const uint8_t value = read_byte();
    if (value <= static_cast<uint8_t>(last)) return static_cast<E>(value);
    error = true;
    return static_cast<E>(0);
  }
  bool read_bool();
  uint16_t read_word();
  int32_t read_int32();
  uint32_t read_uint32();
  int64_t read_int64();
  uint64_t read_uint64();
  // The target-dependent integer types, with their fixed widths on the
  // WebAssembly target.
  int64_t read_aint();
  int32_t read_asizeint();
  uint32_t read_asizeuint();
  int32_t read_pint();
  uint64_t read_auint();
  // Size 8: an IEEE double; size 4: an IEEE single, widened.
  double read_real_of_size(int32_t size);
  double read_double() { return read_real_of_size(8); }
  // The size in which floating-point values are stored.
  static constexpr int32_t stored_real_size() { return 8; }
  // A length byte and that many characters.  On error the destination is
  // empty (the length byte has been consumed).
  void read_short_string(std::string& destination);
  std::string read_short_string();
  // The same as a separately allocated string; nil on error.
  std::unique_ptr<std::string> read_short_string_copy();
  // A signed 32-bit length and that many characters.
  std::string read_ansi_string();
  // highest_index + 1 bytes of a set; with change_endian every byte's bits
  // are reversed.  On error the destination is all zero.
  void read_set_bytes(void* destination, int32_t highest_index);
  // Fill arrays of the length they already have, from the entry ...
  void read_byte_array(std::vector<uint8_t>& array);
  void read_char_array(std::vector<char>& array);
  // ... or from the file without entry bookkeeping.
  void read_into_byte_array(std::vector<uint8_t>& array);
  void read_into_char_array(std::vector<char>& array);

  // --- Writing.

  // Starts writing to the stream (nil in checksum-only mode): the current
  // header goes to the start as a placeholder and the first entry begins.
  bool attach_write_stream(TCStream* new_stream);
  // Puts the placeholder of a new entry (number 255, size 0).
  void begin_entry();
  // Completes the current entry with its number and begins the next one.
  void finish_entry(uint8_t number);
  // Copies bytes into the buffer (when may_write), no entry bookkeeping.
  void write_raw(const void* data, int32_t count);
  void flush_buffer();

  void write_byte(uint8_t value);
  void write_bool(bool value);
  void write_word(uint16_t value);
  void write_int32(int32_t value);
  void write_uint32(uint32_t value);
  void write_int64(int64_t value);
  void write_uint64(uint64_t value);
  void write_aint(int64_t value);
  void write_asizeint(int32_t value);
  void write_asizeuint(uint32_t value);
  void write_pint(int32_t value);
  void write_auint(uint64_t value);
  void write_double(double value);
  // At most 255 characters are written.
  void write_short_string(const std::string& text);
  void write_ansi_string(const std::string& text);
  void write_set_bytes(const void* data, int32_t highest_index);

  // --- Positions and ranges.

  // The stream's position (buffered bytes not counted); the remembered
  // position while suspended; 0 without a stream.
  int32_t position();
  // Positions the stream; while suspended only the remembered position
  // changes.  The buffer is left alone: writers flush first.
  void seek_to(int32_t new_position);
  // A window onto that byte range of the open stream; nil without a stream
  // or for a start outside it.  The caller frees it before this file closes.
  std::unique_ptr<TCRangeStream> sub_stream(int32_t start, int32_t size);

  // --- Suspending a file being read.

  // Closes the file for the time being, keeping buffer and counters.  Only
  // a file this object opened itself can be reopened by name, so a stream
  // handed in is left open.
  void suspend();
  // Reopens it and continues where reading stopped; false when it cannot be
  // reopened.
  bool resume();

  // --- Fields.

  std::unique_ptr<uint8_t[]> buffer;
  int32_t buffer_start = 0;
  int32_t buffer_fill = 0;
  int32_t buffer_index = 0;
  int32_t entry_header_buffer_start = 0;
  int32_t entry_start = 0;
  int32_t entry_index = 0;
  tentry entry = {0, 0, 0};
  bool closed = true;
  bool suspended = false;
  int32_t suspended_position = 0;
  TCStream* stream = nullptr;
  uint8_t mode = entry_file_closed;
  bool owns_stream = false;
  std::string file_name;
  int32_t file_size = 0;
  uint8_t entry_kind = entry_kind_main;
  bool change_endian = false;
  bool error = false;

  // Buffer start += fill, then reads the next block.
  void refill_buffer();

private:
  // A fixed-width value of the entry, swapped when change_endian.
  template <typename T>
  T read_value();
  // Frees the stream when owned; nil either way.
  void release_stream();
};

#endif
