// LEB128 writers, readers and patchers, and the bounded readers.

#include "objects/ogleb128.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "base/verbose.h"

namespace {

// A LEB128 value takes at most ten bytes for 64 bits.
constexpr int32_t max_leb_bytes = 10;

// The encodings, into a small buffer; each answers the number of bytes.
int32_t encode_uleb(uint8_t* out, uint64_t value) {
  int32_t n = 0;
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (value != 0) b |= 0x80;
    out[n++] = b;
  } while (value != 0);
  return n;
}

int32_t encode_sleb(uint8_t* out, int64_t value) {
  int32_t n = 0;
  for (;;) {
    uint8_t b = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;  // arithmetic
    const bool done = (value == 0 && (b & 0x40) == 0) || (value == -1 && (b & 0x40) != 0);
    if (!done) b |= 0x80;
    out[n++] = b;
    if (done) return n;
  }
}

// The five-byte forms hold a 32-bit field: the low 32 bits of the value,
// read as unsigned or as signed.  A fifth byte with more bits (0x08 and up
// for an address of 2 GiB or more in the signed form) is refused by
// readers.
void encode_uleb_fixed5(uint8_t* out, uint64_t wide) {
  uint32_t value = static_cast<uint32_t>(wide);
  for (int32_t i = 0; i < 5; ++i) {
    out[i] = static_cast<uint8_t>((value & 0x7F) | (i < 4 ? 0x80 : 0));
    value >>= 7;
  }
}

void encode_sleb_fixed5(uint8_t* out, int64_t wide) {
  int32_t value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
  for (int32_t i = 0; i < 5; ++i) {
    out[i] = static_cast<uint8_t>((value & 0x7F) | (i < 4 ? 0x80 : 0));
    value >>= 7;
  }
}

void write_to(tdynamicarray& sink, const uint8_t* bytes, int32_t n) { sink.write_bytes(bytes, n); }
void write_to(std::vector<uint8_t>& sink, const uint8_t* bytes, int32_t n) {
  sink.insert(sink.end(), bytes, bytes + n);
}
void write_to(TObjSection& sink, const uint8_t* bytes, int32_t n) {
  sink.write_bytes(bytes, static_cast<uint32_t>(n));
}
void write_to(tobjectwriter& sink, const uint8_t* bytes, int32_t n) {
  sink.append_bytes(bytes, static_cast<uint32_t>(n));
}

uint8_t read_one(tdynamicarray& source) {
  uint8_t b = 0;
  source.read_bytes(&b, 1);
  return b;
}

// Reads a LEB128 value; answers the accumulated bits, the shift reached and
// the last byte.
uint64_t decode_leb(tdynamicarray& source, int32_t& shift, uint8_t& last) {
  uint64_t value = 0;
  shift = 0;
  do {
    const int32_t before = source.position();
    last = read_one(source);
    if (source.position() == before) {
      last = 0;  // the end of the data ends the value
      break;
    }
    // Groups beyond bit 63 are read but not kept.
    if (shift < 64) {
      value |= static_cast<uint64_t>(last & 0x7F) << shift;
      shift += 7;
    }
  } while ((last & 0x80) != 0);
  return value;
}

}  // namespace

int32_t encode_uleb_into(uint8_t* out, uint64_t value) { return encode_uleb(out, value); }
int32_t encode_sleb_into(uint8_t* out, int64_t value) { return encode_sleb(out, value); }

int32_t uleb_length(uint64_t value) {
  int32_t n = 1;
  while (value > 0x7F) {
    value >>= 7;
    ++n;
  }
  return n;
}

void put_uleb(tdynamicarray& sink, uint64_t value) {
  uint8_t b[max_leb_bytes];
  write_to(sink, b, encode_uleb(b, value));
}
void put_uleb(TObjSection& sink, uint64_t value) {
  uint8_t b[max_leb_bytes];
  write_to(sink, b, encode_uleb(b, value));
}
void put_uleb(tobjectwriter& sink, uint64_t value) {
  uint8_t b[max_leb_bytes];
  write_to(sink, b, encode_uleb(b, value));
}
void put_uleb(std::vector<uint8_t>& sink, uint64_t value) {
  uint8_t b[max_leb_bytes];
  write_to(sink, b, encode_uleb(b, value));
}
void put_sleb(tdynamicarray& sink, int64_t value) {
  uint8_t b[max_leb_bytes];
  write_to(sink, b, encode_sleb(b, value));
}
void put_sleb(TObjSection& sink, int64_t value) {
  uint8_t b[max_leb_bytes];
  write_to(sink, b, encode_sleb(b, value));
}
void put_sleb(std::vector<uint8_t>& sink, int64_t value) {
  uint8_t b[max_leb_bytes];
  write_to(sink, b, encode_sleb(b, value));
}
void put_uleb_fixed5(tdynamicarray& sink, uint64_t value) {
  uint8_t b[5];
  encode_uleb_fixed5(b, value);
  write_to(sink, b, 5);
}
void put_uleb_fixed5(TObjSection& sink, uint64_t value) {
  uint8_t b[5];
  encode_uleb_fixed5(b, value);
  write_to(sink, b, 5);
}
void put_sleb_fixed5(tdynamicarray& sink, int64_t value) {
  uint8_t b[5];
  encode_sleb_fixed5(b, value);
  write_to(sink, b, 5);
}
void put_sleb_fixed5(TObjSection& sink, int64_t value) {
  uint8_t b[5];
  encode_sleb_fixed5(b, value);
  write_to(sink, b, 5);
}

void put_byte(tdynamicarray& sink, uint8_t value) { sink.write_bytes(&value, 1); }

void put_float32(tdynamicarray& sink, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[4];
  for (int32_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
  sink.write_bytes(b, 4);
}

void put_float64(tdynamicarray& sink, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[8];
  for (int32_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
  sink.write_bytes(b, 8);
}

void put_wasm_name(tdynamicarray& sink, std::string_view name) {
  // A name of the format is UTF-8; names from the source or the file
  // system may be in any code page.
  if (name.size() <= 255 && is_well_formed_utf8(name)) {
    put_uleb(sink, name.size());
    sink.write_bytes(name.data(), static_cast<int32_t>(name.size()));
    return;
  }
  const std::string valid = well_formed_utf8(name, 255);
  put_uleb(sink, valid.size());
  sink.write_bytes(valid.data(), static_cast<int32_t>(valid.size()));
}

void put_value_type(tdynamicarray& sink, TWasmBasicType type) {
  put_byte(sink, wasm_value_type_byte(type));
}

void put_value_type_vector(tdynamicarray& sink, const TWasmResultType& types) {
  put_uleb(sink, types.size());
  for (TWasmBasicType type : types) put_value_type(sink, type);
}

void put_zero_bytes(tdynamicarray& sink, uint64_t count) {
  static const uint8_t zeros[1024] = {};
  while (count > 0) {
    const uint64_t part = std::min<uint64_t>(count, sizeof zeros);
    sink.write_bytes(zeros, static_cast<int32_t>(part));
    count -= part;
  }
}

void copy_dynamic_array_bytes(tdynamicarray& source, tdynamicarray& destination,
                              uint64_t count) {
  uint8_t chunk[4096];
  while (count > 0) {
    const int32_t want = static_cast<int32_t>(std::min<uint64_t>(count, sizeof chunk));
    const int32_t got = source.read_bytes(chunk, want);
    if (got <= 0) return;
    destination.write_bytes(chunk, got);
    count -= static_cast<uint64_t>(got);
  }
}

uint64_t get_uleb(tdynamicarray& source) {
  int32_t shift;
  uint8_t last;
  return decode_leb(source, shift, last);
}

int64_t get_sleb(tdynamicarray& source) {
  int32_t shift;
  uint8_t last;
  uint64_t value = decode_leb(source, shift, last);
  if ((last & 0x40) != 0 && shift < 64) value |= ~uint64_t{0} << shift;
  return static_cast<int64_t>(value);
}

namespace {

// The value of the LEB128 field at the position, as get_uleb and get_sleb
// read it, from the bytes it may take fetched in one read; the position is
// left behind those bytes.
uint64_t decode_leb_field(tdynamicarray& source, bool is_signed) {
  uint8_t b[max_leb_bytes];
  const int32_t n = source.read_bytes(b, max_leb_bytes);
  uint64_t value = 0;
  int32_t shift = 0;
  for (int32_t i = 0; i < n; ++i) {
    value |= static_cast<uint64_t>(b[i] & 0x7F) << shift;
    shift += 7;
    if ((b[i] & 0x80) == 0) {
      if (is_signed && (b[i] & 0x40) != 0 && shift < 64) value |= ~uint64_t{0} << shift;
      return value;
    }
  }
  // The data ended, or ten bytes did not end the value: no sign to extend.
  return value;
}

}  // namespace

void add_to_uleb_fixed5(tdynamicarray& bytes, uint64_t addend) {
  const int32_t start = bytes.position();
  const uint64_t value = decode_leb_field(bytes, false);
  bytes.set_position(start);
  put_uleb_fixed5(bytes, value + addend);
}

void add_to_sleb_fixed5(tdynamicarray& bytes, int64_t addend) {
  const int32_t start = bytes.position();
  const auto value = static_cast<int64_t>(decode_leb_field(bytes, true));
  bytes.set_position(start);
  put_sleb_fixed5(bytes, static_cast<int64_t>(static_cast<uint64_t>(value) +
                                              static_cast<uint64_t>(addend)));
}

void add_to_int32(tdynamicarray& bytes, int32_t addend) {
  const int32_t start = bytes.position();
  uint8_t b[4] = {};
  bytes.read_bytes(b, 4);
  uint32_t value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                   static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  value += static_cast<uint32_t>(addend);
  for (int32_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  bytes.set_position(start);
  bytes.write_bytes(b, 4);
}

// ---------------------------------------------------------------------------
// Bounded readers

uint64_t TWasmBoundedReader::bytes_left() const {
  const int64_t position = Reader->read_position();
  int64_t end = Reader->total_size();
  if (bounded_to_section)
    end = std::min<int64_t>(end, int64_t{section_payload_start} + section_payload_size);
  return end > position ? static_cast<uint64_t>(end - position) : 0;
}

bool TWasmBoundedReader::read_section_bytes(void* buffer, uint32_t count) {
  // What is read: the count, or what is left of the section when the
  // count passes its end or 2 GiB (the read then fails).
  const int64_t position = Reader->read_position();
  int64_t want = count;
  bool whole_count = true;
  if (bounded_to_section) {
    const int64_t end = int64_t{section_payload_start} + section_payload_size;
    if (position + want > end) {
      want = std::max<int64_t>(end - position, 0);
      whole_count = false;
    }
  }
  if (whole_count && count > static_cast<uint32_t>(INT32_MAX)) {
    want = static_cast<int64_t>(bytes_left());
    whole_count = false;
  }
  if (const uint8_t* whole = Reader->memory_bytes()) {
    // A plain reader: its bytes are copied in place.
    const int64_t n = std::min<int64_t>(want, Reader->TotalSize - position);
    if (n > 0) std::memcpy(buffer, whole + position, static_cast<std::size_t>(n));
    Reader->ReadPos = static_cast<int32_t>(position + std::max<int64_t>(n, 0));
    return whole_count && n == want;
  }
  if (!whole_count) {
    if (want > 0) Reader->read_bytes(buffer, static_cast<int32_t>(want));
    return false;
  }
  return Reader->read_bytes(buffer, static_cast<int32_t>(count));
}

// The bytes a LEB128 value may take from the position, read in one step;
// the caller puts the position behind the bytes it used.
uint32_t TWasmBoundedReader::read_leb_bytes(uint8_t* bytes, int64_t& start) {
  start = Reader->read_position();
  const uint32_t count =
      static_cast<uint32_t>(std::min<uint64_t>(bytes_left(), static_cast<uint64_t>(max_leb_bytes)));
  if (count > 0) Reader->read_bytes(bytes, static_cast<int32_t>(count));
  return count;
}

const uint8_t* TWasmBoundedReader::leb_bytes(uint8_t* copy, uint32_t& count, int64_t& start,
                                             bool& direct) {
  const uint8_t* whole = Reader->memory_bytes();
  direct = whole != nullptr;
  if (!direct) {
    count = read_leb_bytes(copy, start);
    return copy;
  }
  // The reader is a plain one: its position and size are the fields.
  start = Reader->ReadPos;
  int64_t end = Reader->TotalSize;
  if (bounded_to_section)
    end = std::min<int64_t>(end, int64_t{section_payload_start} + section_payload_size);
  count = end > start ? static_cast<uint32_t>(std::min<int64_t>(end - start, max_leb_bytes)) : 0;
  return whole + start;
}

void TWasmBoundedReader::move_after(int64_t position, bool direct) {
  if (direct) Reader->ReadPos = static_cast<int32_t>(position);
  else Reader->set_read_position(static_cast<int32_t>(position));
}

bool TWasmBoundedReader::read_uleb64(uint64_t& value) {
  value = 0;
  uint8_t copy[max_leb_bytes];
  uint32_t count = 0;
  int64_t start = 0;
  bool direct = false;
  const uint8_t* bytes = leb_bytes(copy, count, start, direct);
  int32_t shift = 0;
  for (uint32_t n = 0; n < count; ++n) {
    const uint8_t b = bytes[n];
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) {
      move_after(start + n + 1, direct);
      return true;
    }
  }
  // The bytes ran out, or ten of them did not end the value.
  move_after(start + count, direct);
  return false;
}

bool TWasmBoundedReader::read_sleb64(int64_t& value) {
  uint8_t copy[max_leb_bytes];
  uint32_t count = 0;
  int64_t start = 0;
  bool direct = false;
  const uint8_t* bytes = leb_bytes(copy, count, start, direct);
  uint64_t bits = 0;
  int32_t shift = 0;
  for (uint32_t n = 0; n < count; ++n) {
    const uint8_t b = bytes[n];
    bits |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) {
      if ((b & 0x40) != 0 && shift < 64) bits |= ~uint64_t{0} << shift;
      value = static_cast<int64_t>(bits);
      move_after(start + n + 1, direct);
      return true;
    }
  }
  value = static_cast<int64_t>(bits);
  move_after(start + count, direct);
  return false;
}

bool TWasmBoundedReader::read_uleb32(uint32_t& value) {
  value = 0;
  uint64_t wide;
  if (!read_uleb64(wide) || wide > UINT32_MAX) return false;
  value = static_cast<uint32_t>(wide);
  return true;
}

bool TWasmBoundedReader::read_sleb32(int32_t& value) {
  value = 0;
  int64_t wide;
  if (!read_sleb64(wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  value = static_cast<int32_t>(wide);
  return true;
}

bool TWasmBoundedReader::read_wasm_name(std::string& name) {
  name.clear();
  uint32_t length;
  if (!read_uleb32(length)) return false;
  if (length == 0) return true;
  // The length comes from the file: it sizes nothing before it is known to
  // fit in what remains.
  if (length > bytes_left()) return false;
  name.resize(length);
  if (!read_section_bytes(name.data(), length) || !is_well_formed_utf8(name)) {
    name.clear();
    return false;
  }
  return true;
}
