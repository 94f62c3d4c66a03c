/*
 * Reads and writes a binary file that consists of a header followed by entries, each a small
 * tentry record (size, kind, number) and its data. A reader opens or attaches a stream, moves with
 * next_entry or seek_entry, and takes values out in the order they were written. A writer puts
 * values first and then names the entry with finish_entry, which fills in the record reserved
 * ahead of the data. Both directions share one buffer, and buffer_start + buffer_index is the file
 * position of the next byte. Failures mostly collect in `error`, which stays set until a stream is
 * attached again, so callers can check it after a run of calls.
 */
#include "symbols/entfile.h"

#include <cstring>

#include "base/cfileutl.h"
#include "base/cutils.h"

namespace {

// The one-byte overload changes nothing; it lets read_value call swap_bytes for every width it is
// used with.
inline uint8_t swap_bytes(uint8_t v) { return v; }
inline uint16_t swap_bytes(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t swap_bytes(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t swap_bytes(uint64_t v) { return __builtin_bswap64(v); }
// Signed values take the detour through the unsigned type because the builtin works on unsigned
// bits: 0x01020304 becomes 0x04030201.
inline int32_t swap_bytes(int32_t v) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
}
inline int64_t swap_bytes(int64_t v) {
  return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(v)));
}

// The length of a short string is stored in one byte, so 255 is the largest that can be written.
constexpr size_t max_short_string_length = 255;

}  // namespace

tentryfile::tentryfile(const std::string& name)
    : buffer(new uint8_t[entry_file_buffer_size]),
      file_name(name) {}

tentryfile::~tentryfile() { finish_and_close(); }

// Where the answer is false, the writing methods store nothing and only advance the positions.
bool tentryfile::may_write() const { return true; }

// The code is dropped; only the fact that something failed is kept.
void tentryfile::raise_error(int32_t /*code*/) { error = true; }

// Deletes the stream only when this object owns it. An attached stream stays with its caller. Both
// fields are reset, so a second call does nothing.
void tentryfile::release_stream() {
  if (owns_stream) delete stream;
  stream = nullptr;
  owns_stream = false;
}

void tentryfile::finish_and_close() {
  if (mode == entry_file_closed) return;
  // Buffered bytes must go out before the stream is released, since flush_buffer writes nothing
  // without a stream.
  if (mode == entry_file_writing) flush_buffer();
  release_stream();
  mode = entry_file_closed;
  closed = true;
  // Clearing this makes a later resume() return false instead of reopening the file.
  suspended = false;
}

// Flushing in the middle of an entry moves buffer_start, so finish_entry will then patch that
// entry's record through the stream and not in the buffer.
void tentryfile::flush() {
  if (mode == entry_file_writing) flush_buffer();
}

// Reads the three decimal digits at offsets 3 to 5 of the header: '2', '0', '7' give 2, 20 and
// finally 207. A character that is no digit gives 0.
int32_t tentryfile::header_version() {
  const char* h = static_cast<const char*>(header_data());
  int32_t value = 0;
  for (int i = 3; i < 6; ++i) {
    if (h[i] < '0' || h[i] > '9') return 0;
    value = value * 10 + (h[i] - '0');
  }
  return value;
}

// ---------------------------------------------------------------------------
// Reading

bool tentryfile::open_for_reading() {
  if (mode != entry_file_closed) finish_and_close();
  TCStream* opened = nullptr;
  try {
    // stream_error is shared state that may hold an old failure, so it is cleared to make the test
    // after the create call speak for this open alone.
    stream_error = 0;
    opened = file_stream_class->create(ctor_create_file{}, file_name, file_mode_read);
    if (stream_error != 0) {
      delete opened;
      return false;
    }
  } catch (const std::exception&) {
    delete opened;
    return false;
  }
  const bool attached = attach_read_stream(opened);
  if (!attached) {
    // attach_read_stream never takes ownership, so a refused stream is still ours to delete here.
    delete opened;
    return false;
  }
  // Set only after attaching, because attach_read_stream resets owns_stream to false.
  owns_stream = true;
  return true;
}

// Starts reading from a stream that the caller keeps owning. The mode becomes entry_file_reading
// only once load_header has accepted the header; a negative result from it refuses the stream.
bool tentryfile::attach_read_stream(TCStream* new_stream) {
  if (mode != entry_file_closed) finish_and_close();
  if (!new_stream) return false;
  stream = new_stream;
  owns_stream = false;
  closed = false;
  suspended = false;
  file_size = new_stream->measure_size();
  const int32_t header_bytes = load_header();
  if (header_bytes < 0) {
    // Nothing is kept of a refused stream.
    stream = nullptr;
    closed = true;
    return false;
  }
  // The buffer starts out empty just behind the header, so the first read refills it from there.
  buffer_start = header_bytes;
  buffer_fill = 0;
  buffer_index = 0;
  mode = entry_file_reading;
  entry = tentry{0, 0, 0};
  entry_index = 0;
  entry_start = 0;
  entry_header_buffer_start = 0;
  error = false;
  return true;
}

// Replaces a used-up buffer with the next block. buffer_start moves by the old fill: a block of
// 1000 bytes at 16 is followed by one at 1016. A buffer_fill of 0 afterwards tells the callers
// that no more bytes can be had.
void tentryfile::refill_buffer() {
  buffer_start += buffer_fill;
  buffer_fill = 0;
  buffer_index = 0;
  if (!stream) return;
  try {
    const int32_t got = stream->read_bytes(buffer.get(), entry_file_buffer_size);
    buffer_fill = got > 0 ? got : 0;
  } catch (const std::exception&) {
    // A failing disk reads as the end of the file; the reader sees `error`.
    error = true;
  }
}

// Copies across as many refills as needed and returns fewer bytes than asked only when the data
// runs out. It leaves entry_index alone, so callers reading entry data must advance it themselves.
int32_t tentryfile::read_raw(void* destination, int32_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  int32_t total = 0;
  while (count > 0) {
    if (buffer_index >= buffer_fill) {
      refill_buffer();
      if (buffer_fill == 0) break;
    }
    int32_t n = buffer_fill - buffer_index;
    if (n > count) n = count;
    std::memcpy(out + total, buffer.get() + buffer_index, static_cast<size_t>(n));
    buffer_index += n;
    total += n;
    count -= n;
  }
  return total;
}

void tentryfile::skip_bytes(int32_t count) {
  if (count <= 0) return;
  if (count <= buffer_fill - buffer_index) {
    buffer_index += count;
    return;
  }
  // Past the buffer: seek when the stream can get there, otherwise read
  // through (a range stream refuses positions beyond its end).
  const int64_t target = int64_t{buffer_start} + buffer_index + count;
  if (stream && target <= INT32_MAX) {
    const int32_t old_error = stream_error;
    const int32_t reached = stream->reposition(static_cast<int32_t>(target), 0);
    const bool moved = reached == target;
    // A refused seek is no failure, as reading through still follows, so the earlier stream_error
    // is put back.
    stream_error = old_error;
    if (moved) {
      buffer_start = static_cast<int32_t>(target);
      buffer_fill = 0;
      buffer_index = 0;
      return;
    }
  }
  // The unread rest of the buffer counts towards the skip; only what remains is read through block
  // by block.
  count -= buffer_fill - buffer_index;
  buffer_index = buffer_fill;
  while (count > 0) {
    refill_buffer();
    if (buffer_fill == 0) return;
    const int32_t n = count < buffer_fill ? count : buffer_fill;
    buffer_index = n;
    count -= n;
  }
}

// Moves to the next entry and returns its number, or 0 with `error` set when there is no usable
// one. Data of the current entry that was not read is skipped first, so a reader may leave an
// entry early.
uint8_t tentryfile::next_entry() {
  if (entry.size > entry_index) skip_bytes(entry.size - entry_index);
  tentry header;
  if (read_raw(&header, sizeof header) < static_cast<int32_t>(sizeof header)) {
    // Cut short before its end entry: report it so that a reader looping
    // until the end entry stops.
    entry = tentry{0, 0, 0};
    entry_index = 0;
    error = true;
    return 0;
  }
  if (change_endian) header.size = swap_bytes(static_cast<int32_t>(header.size));
  if (header.size < 0 || header.size > file_bytes_left()) {
    // An entry larger than the rest of the file is damaged: its size must
    // not bound what its counts may allocate.
    entry = tentry{0, 0, 0};
    entry_index = 0;
    error = true;
    return 0;
  }
  entry = header;
  // While reading, entry_start is the position of the entry's first data byte; while writing, it
  // is that of the entry's record.
  entry_start = buffer_start + buffer_index;
  entry_index = 0;
  if (header.kind == entry_kind_main || header.kind == entry_kind_sub) return header.number;
  // An unknown kind is reported, but the entry stays current with its size, so another call can
  // skip over it.
  error = true;
  return 0;
}

// Searches forward only, from the entry after the current one. Sub entries with the wanted number
// are passed over. The end entry stops the search and counts as found only if its number was the
// one asked for.
bool tentryfile::seek_entry(uint8_t number) {
  for (;;) {
    const uint8_t found = next_entry();
    if (found == 0 || found == entry_number_end) return found == number;
    if (found == number && entry.kind == entry_kind_main) return true;
  }
}

void tentryfile::read_data(void* destination, int32_t count) {
  if (count <= 0) return;
  // A request beyond the entry is refused whole: nothing is consumed and the destination keeps its
  // old contents.
  if (entry_bytes_left() < count) {
    error = true;
    return;
  }
  if (read_raw(destination, count) < count) error = true;
  entry_index += count;
}

// Reads at most what the entry still holds and reports the amount in `actual`; getting less than
// asked does not set `error`.
void tentryfile::read_data_upto(void* destination, int32_t count, int32_t& actual) {
  int32_t left = entry_bytes_left();
  if (left < 0) left = 0;
  if (count > left) count = left;
  actual = count > 0 ? read_raw(destination, count) : 0;
  entry_index += actual;
}

// Common path of the fixed-width reads. The value must lie wholly inside the entry, otherwise it
// returns zero, sets `error` and consumes nothing. Bytes are copied with memcpy since the buffer
// position need not be aligned, and swapped when change_endian is set.
template <typename T>
T tentryfile::read_value() {
  T value{};
  constexpr int32_t width = static_cast<int32_t>(sizeof(T));
  if (entry.size - entry_index < width) {
    error = true;
    return T{};
  }
  if (buffer_fill - buffer_index >= width) {
    std::memcpy(&value, buffer.get() + buffer_index, sizeof(T));
    buffer_index += width;
  } else if (read_raw(&value, width) < width) {
    error = true;
    value = T{};
  }
  entry_index += width;
  if (change_endian) value = swap_bytes(value);
  return value;
}

uint8_t tentryfile::read_byte() { return read_value<uint8_t>(); }
bool tentryfile::read_bool() { return read_value<uint8_t>() != 0; }
uint16_t tentryfile::read_word() { return read_value<uint16_t>(); }
int32_t tentryfile::read_int32() { return read_value<int32_t>(); }
uint32_t tentryfile::read_uint32() { return read_value<uint32_t>(); }
int64_t tentryfile::read_int64() { return read_value<int64_t>(); }
uint64_t tentryfile::read_uint64() { return read_value<uint64_t>(); }
// The widths of these target-named types are part of the file format: aint and auint take 8 bytes,
// asizeint, asizeuint and pint take 4. The matching write methods must use the same widths.
int64_t tentryfile::read_aint() { return read_value<int64_t>(); }
int32_t tentryfile::read_asizeint() { return read_value<int32_t>(); }
uint32_t tentryfile::read_asizeuint() { return read_value<uint32_t>(); }
int32_t tentryfile::read_pint() { return read_value<int32_t>(); }
uint64_t tentryfile::read_auint() { return read_value<uint64_t>(); }

double tentryfile::read_real_of_size(int32_t size) {
  if (size == 8) {
    // Read as an integer so that read_value can swap the bytes before they are taken as a
    // floating-point value.
    const uint64_t bits = read_value<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  if (size == 4) {
    const uint32_t bits = read_value<uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  error = true;
  return 0.0;
}

void tentryfile::read_short_string(std::string& destination) {
  const uint8_t length = read_byte();
  // The length byte is checked against the rest of the entry before the string is resized. If the
  // length byte itself could not be read it is 0, which gives an empty string.
  if (entry_bytes_left() < length) {
    error = true;
    destination.clear();
    return;
  }
  destination.resize(length);
  read_data(destination.data(), length);
}

std::string tentryfile::read_short_string() {
  std::string text;
  read_short_string(text);
  return text;
}

// Differs from read_short_string in its failure result: nullptr for a length beyond the entry,
// whereas an empty string gives a valid pointer.
std::unique_ptr<std::string> tentryfile::read_short_string_copy() {
  const uint8_t length = read_byte();
  if (entry_bytes_left() < length) {
    error = true;
    return nullptr;
  }
  auto text = std::make_unique<std::string>(length, '\0');
  read_data(text->data(), length);
  return text;
}

std::string tentryfile::read_ansi_string() {
  const int32_t length = read_int32();
  // Checked before allocating, so a damaged length cannot request more memory than the entry has
  // bytes.
  if (entry_bytes_left() < length) {
    error = true;
    return std::string();
  }
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  read_data(text.data(), length);
  return text;
}

// Reads the bytes 0 to highest_index, so 31 means 32 bytes. When they do not fit in the entry the
// destination is zeroed, leaving an empty set.
void tentryfile::read_set_bytes(void* destination, int32_t highest_index) {
  const int32_t count = highest_index + 1;
  if (count <= 0) return;
  uint8_t* bytes = static_cast<uint8_t*>(destination);
  if (entry_bytes_left() < count) {
    error = true;
    std::memset(bytes, 0, static_cast<size_t>(count));
    return;
  }
  read_data(bytes, count);
  if (change_endian)
    for (int32_t i = 0; i < count; ++i) bytes[i] = reverse_byte_bits(bytes[i]);
}

// The vector's current size decides how much is read, so the caller must size it beforehand.
void tentryfile::read_byte_array(std::vector<uint8_t>& array) {
  read_data(array.data(), static_cast<int32_t>(array.size()));
}

void tentryfile::read_char_array(std::vector<char>& array) {
  read_data(array.data(), static_cast<int32_t>(array.size()));
}

// Goes directly to read_raw, outside the entry's accounting: entry_index does not move and a short
// read does not set `error`.
void tentryfile::read_into_byte_array(std::vector<uint8_t>& array) {
  read_raw(array.data(), static_cast<int32_t>(array.size()));
}

void tentryfile::read_into_char_array(std::vector<char>& array) {
  read_raw(array.data(), static_cast<int32_t>(array.size()));
}

// ---------------------------------------------------------------------------
// Writing

bool tentryfile::create_for_writing() {
  if (mode != entry_file_closed) finish_and_close();
  TCStream* created = nullptr;
  // Without permission to write, no file is created and attaching goes on with a null stream, so
  // that positions are still counted.
  if (may_write()) {
    // Not onto a file the compile reads (the unit files are written under
    // a staged name that passed the check already).
    check_path_limits(file_name);
    check_output_file(file_name);
    try {
      stream_error = 0;
      created = file_stream_class->create(ctor_create_file{}, file_name, file_mode_create);
      if (stream_error != 0) {
        delete created;
        return false;
      }
    } catch (const std::exception&) {
      delete created;
      return false;
    }
  }
  const bool attached = attach_write_stream(created);
  // Ownership is taken after attaching, which resets the flag.
  owns_stream = attached && created != nullptr;
  return attached;
}

bool tentryfile::attach_write_stream(TCStream* new_stream) {
  if (mode != entry_file_closed) finish_and_close();
  bool write_failed = false;
  if (may_write()) {
    stream = new_stream;
    owns_stream = false;
    closed = false;
    mode = entry_file_writing;
    try {
      stream->set_position(0);
      // The header bypasses the buffer, which is why buffer_start begins at header_size() below.
      stream->write_exactly(header_data(), header_size());
      write_failed = stream_error != 0;
    } catch (const std::exception&) {
      write_failed = true;
    }
  }
  // While writing, buffer_fill is the capacity of the buffer, not the number of valid bytes as in
  // reading.
  buffer_fill = entry_file_buffer_size;
  buffer_start = header_size();
  buffer_index = 0;
  reset_for_writing();
  // A failed header write does not change the return value; it shows up here, in `error`.
  error = write_failed;
  entry_kind = entry_kind_main;
  begin_entry();
  return true;
}

// Reserves room for the entry's record, whose size and number are known only at the end. write_raw
// is used so that the record does not count in entry_index. If nothing follows, the placeholder
// remains as an empty entry numbered entry_number_end.
void tentryfile::begin_entry() {
  entry = tentry{0, entry_kind, entry_number_end};
  entry_index = 0;
  entry_header_buffer_start = buffer_start;
  entry_start = buffer_start + buffer_index;
  const tentry placeholder = entry;
  write_raw(&placeholder, sizeof placeholder);
}

// Completes the record of the data written since begin_entry and reserves the next one. With the
// buffer at 4096 and the entry at 4200, the record is patched at buffer offset 104. Once the
// buffer has been flushed, even halfway through the placeholder, it is rewritten through the
// stream.
void tentryfile::finish_entry(uint8_t number) {
  entry.kind = entry_kind;
  entry.number = number;
  entry.size = entry_index;
  const tentry header = entry;
  if (entry_header_buffer_start == buffer_start) {
    // The placeholder is still in the buffer.
    if (may_write())
      std::memcpy(buffer.get() + (entry_start - buffer_start), &header, sizeof header);
  } else {
    if (may_write()) {
      // The pending data must be out first, so that `back` is the end of everything written and
      // later blocks continue there.
      flush_buffer();
      if (stream) {
        try {
          const int32_t back = stream->get_position();
          stream->set_position(entry_start);
          stream->write_exactly(&header, sizeof header);
          if (stream_error != 0) error = true;
          stream->set_position(back);
        } catch (const std::exception&) {
          error = true;
        }
      }
    }
    entry_header_buffer_start = buffer_start;
  }
  entry_start = buffer_start + buffer_index;
  begin_entry();
}

// Entry data goes through here because entry_index becomes the entry's size in finish_entry.
void tentryfile::write_data(const void* data, int32_t count) {
  if (count <= 0) return;
  write_raw(data, count);
  entry_index += count;
}

void tentryfile::write_raw(const void* data, int32_t count) {
  if (count <= 0) return;
  if (!may_write()) {
    if (buffer_fill <= 0) return;  // writing never started
    // Nothing is stored, but the positions move as if it were.
    const int64_t total = int64_t{buffer_index} + count;
    // Mirrors the flushes of the loop below. If buffer_fill were 1000, index 900 plus 300 bytes
    // would give 1200: buffer_start moves by 1000 and buffer_index becomes 200.
    buffer_start += static_cast<int32_t>(total / buffer_fill * buffer_fill);
    buffer_index = static_cast<int32_t>(total % buffer_fill);
    return;
  }
  if (mode != entry_file_writing) return;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    int32_t n = buffer_fill - buffer_index;
    if (n > count) n = count;
    std::memcpy(buffer.get() + buffer_index, in, static_cast<size_t>(n));
    buffer_index += n;
    in += n;
    count -= n;
    // Flushing as soon as the buffer is full keeps at least one byte free at the top of the loop,
    // so each pass makes progress.
    if (buffer_index >= buffer_fill) flush_buffer();
  }
}

void tentryfile::flush_buffer() {
  if (may_write() && stream && buffer_index > 0) {
    try {
      stream->write_exactly(buffer.get(), buffer_index);
      if (stream_error != 0) error = true;
    } catch (const std::exception&) {
      // A full or failing disk: the writer sees `error` and must not report
      // the file as written.
      error = true;
    }
  }
  // The positions advance even after a failed write, which keeps later entry positions consistent;
  // the failure is carried by `error`.
  buffer_start += buffer_index;
  buffer_index = 0;
}

void tentryfile::write_byte(uint8_t value) { write_data(&value, 1); }
void tentryfile::write_bool(bool value) {
  const uint8_t b = value ? 1 : 0;
  write_data(&b, 1);
}
// Values are written in the byte order of the host. Any swapping is left to the reader, through
// change_endian.
void tentryfile::write_word(uint16_t value) { write_data(&value, 2); }
void tentryfile::write_int32(int32_t value) { write_data(&value, 4); }
void tentryfile::write_uint32(uint32_t value) { write_data(&value, 4); }
void tentryfile::write_int64(int64_t value) { write_data(&value, 8); }
void tentryfile::write_uint64(uint64_t value) { write_data(&value, 8); }
void tentryfile::write_aint(int64_t value) { write_data(&value, 8); }
void tentryfile::write_asizeint(int32_t value) { write_data(&value, 4); }
void tentryfile::write_asizeuint(uint32_t value) { write_data(&value, 4); }
void tentryfile::write_pint(int32_t value) { write_data(&value, 4); }
void tentryfile::write_auint(uint64_t value) { write_data(&value, 8); }
void tentryfile::write_double(double value) { write_data(&value, 8); }

// Writes the length byte and the text as one block. Text beyond 255 bytes is cut: 300 bytes are
// stored as a length of 255 and the first 255 bytes.
void tentryfile::write_short_string(const std::string& text) {
  uint8_t bytes[max_short_string_length + 1];
  const size_t length = text.size() < max_short_string_length ? text.size() : max_short_string_length;
  bytes[0] = static_cast<uint8_t>(length);
  std::memcpy(bytes + 1, text.data(), length);
  write_data(bytes, static_cast<int32_t>(length + 1));
}

// The length is a 4-byte count, the layout read_ansi_string expects; empty text writes the count
// alone.
void tentryfile::write_ansi_string(const std::string& text) {
  const int32_t length = static_cast<int32_t>(text.size());
  write_int32(length);
  if (length > 0) write_data(text.data(), length);
}

void tentryfile::write_set_bytes(const void* data, int32_t highest_index) {
  write_data(data, highest_index + 1);
}

// ---------------------------------------------------------------------------
// Positions, ranges, suspending

int32_t tentryfile::position() {
  // The position is that of the stream, which during buffered reading lies behind the whole loaded
  // block and not at the next unread byte.
  if (suspended) return suspended_position;
  if (!stream) return 0;
  return stream->get_position();
}

void tentryfile::seek_to(int32_t new_position) {
  if (suspended) {
    // Takes effect when resume() positions the reopened stream.
    suspended_position = new_position;
    return;
  }
  if (stream) stream->set_position(new_position);
}

std::unique_ptr<TCRangeStream> tentryfile::sub_stream(int32_t start, int32_t size) {
  if (!stream) return nullptr;
  const int32_t old_error = stream_error;
  // Cleared to detect a failure of this construction alone. On success the earlier value is
  // restored; on failure the new one is left for the caller.
  stream_error = 0;
  auto range = std::make_unique<TCRangeStream>(stream, start, size);
  if (stream_error != 0) return nullptr;
  stream_error = old_error;
  return range;
}

// Gives up the file handle but keeps the buffer, the entry state and the mode, so reading can
// continue after resume(). Only a stream opened here by name qualifies, because resume() has
// nothing but file_name to reopen it with.
void tentryfile::suspend() {
  if (closed || mode != entry_file_reading || !owns_stream) return;
  suspended_position = stream->get_position();
  release_stream();
  owns_stream = true;  // reopened by name on resume
  closed = true;
  suspended = true;
}

// For a file that is not suspended, simply tells whether it is open. When reopening fails the
// suspended state is kept, so the call can be repeated.
bool tentryfile::resume() {
  if (!(closed && suspended)) return !closed;
  TCStream* reopened = nullptr;
  try {
    stream_error = 0;
    reopened = file_stream_class->create(ctor_create_file{}, file_name, file_mode_read);
    if (stream_error != 0) {
      delete reopened;
      return false;
    }
    // The kept buffer expects the stream to stand just behind its block; otherwise the next refill
    // would load the wrong bytes.
    reopened->set_position(suspended_position);
  } catch (const std::exception&) {
    delete reopened;
    return false;
  }
  stream = reopened;
  owns_stream = true;
  closed = false;
  suspended = false;
  return true;
}
