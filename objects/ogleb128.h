#ifndef ZEK_OBJECTS_OGLEB128_H
#define ZEK_OBJECTS_OGLEB128_H

// LEB128 and the byte-stream helpers of the WebAssembly writers and
// readers.  Integers are LEB128: 7 value bits per byte, least significant
// group first, bit 7 set on every byte but the last; the signed form
// sign-extends from bit 6 of the last byte.  The 5-byte form always takes
// five bytes (the continuation bit on the first four), holds a 32-bit field
// (the low 32 bits of the value, unsigned or signed: an address of 2 GiB or
// more is a negative number in the signed form) and can be rewritten in
// place once a relocation is resolved.
//
// The writers append to one of four sinks: a tdynamicarray at its
// position, an object section at its end, the output file, or a byte
// vector at its end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/cstores.h"
#include "objects/ogbase.h"
#include "objects/owbase.h"
#include "wasm/wasmtypes.h"

// Internal error of a value type without a byte.
inline constexpr int32_t ie_wasm_value_type_without_byte = ie_wasm_unknown_value_type_byte;

// Number of bytes of the minimal unsigned encoding.
int32_t uleb_length(uint64_t value);

// The minimal encodings into a buffer of at least ten bytes; each answers
// the number of bytes, so that a writer can gather a record and store it
// in one write.
int32_t encode_uleb_into(uint8_t* out, uint64_t value);
int32_t encode_sleb_into(uint8_t* out, int64_t value);

void put_uleb(tdynamicarray& sink, uint64_t value);
void put_uleb(TObjSection& sink, uint64_t value);
void put_uleb(tobjectwriter& sink, uint64_t value);
void put_uleb(std::vector<uint8_t>& sink, uint64_t value);
void put_sleb(tdynamicarray& sink, int64_t value);
void put_sleb(TObjSection& sink, int64_t value);
void put_sleb(std::vector<uint8_t>& sink, int64_t value);
void put_uleb_fixed5(tdynamicarray& sink, uint64_t value);
void put_uleb_fixed5(TObjSection& sink, uint64_t value);
void put_sleb_fixed5(tdynamicarray& sink, int64_t value);
void put_sleb_fixed5(TObjSection& sink, int64_t value);
void put_byte(tdynamicarray& sink, uint8_t value);
inline void put_byte(std::vector<uint8_t>& sink, uint8_t value) { sink.push_back(value); }
// IEEE 754 bits, little-endian.
void put_float32(tdynamicarray& sink, float value);
void put_float64(tdynamicarray& sink, double value);
// The length in bytes (minimal unsigned LEB128) and the bytes; a name is
// well-formed UTF-8 (a malformed byte becomes U+FFFD) of at most 255 bytes,
// longer texts are cut before the character that passes the limit.
void put_wasm_name(tdynamicarray& sink, std::string_view name);
// One value-type byte; internal error 2024011702 for wbt_Unknown.
void put_value_type(tdynamicarray& sink, TWasmBasicType type);
// The element count and one value-type byte per element.
void put_value_type_vector(tdynamicarray& sink, const TWasmResultType& types);
void put_zero_bytes(tdynamicarray& sink, uint64_t count);
// Copies count bytes read at the source's position to the destination's
// position; stops early when the source has no more bytes.
void copy_dynamic_array_bytes(tdynamicarray& source, tdynamicarray& destination,
                              uint64_t count);

// Readers and patchers of a store at its position, advancing it.  They
// serve fields this system wrote itself; groups beyond bit 63 are ignored
// and the end of the data ends a value.
uint64_t get_uleb(tdynamicarray& source);
int64_t get_sleb(tdynamicarray& source);
// Reads the LEB128 value at the position and writes value plus addend over
// it in the 5-byte form; the position ends behind the field.
void add_to_uleb_fixed5(tdynamicarray& bytes, uint64_t addend);
void add_to_sleb_fixed5(tdynamicarray& bytes, int64_t addend);
// The same for a little-endian 32-bit field, with 32-bit wrap-around.
void add_to_int32(tdynamicarray& bytes, int32_t addend);

// The bounded readers of the object-file reader: they read through the
// file reader and, while section bounds are in force, only inside the
// payload of the section being read.  Each answers whether it succeeded.
class TWasmBoundedReader {
public:
  explicit TWasmBoundedReader(tobjectreader* reader = nullptr) : Reader(reader) {}

  // Reads count bytes; when section bounds are in force and the count
  // crosses the section's end, reads up to that end and fails.
  bool read_section_bytes(void* buffer, uint32_t count);
  // On failure the 64-bit readers leave the value of the bytes read so far.
  // A value of more than ten bytes fails.
  bool read_uleb64(uint64_t& value);
  bool read_sleb64(int64_t& value);
  // On failure the 32-bit readers leave 0.
  bool read_uleb32(uint32_t& value);
  bool read_sleb32(int32_t& value);
  // A length and that many bytes, which must be well-formed UTF-8; a length
  // beyond the bytes that remain fails before anything is read.
  bool read_wasm_name(std::string& name);

  // Bytes left before the section's end (while bounded) or the file's end.
  uint64_t bytes_left() const;

  tobjectreader* Reader;
  bool bounded_to_section = false;
  int32_t section_payload_start = 0;
  uint32_t section_payload_size = 0;

private:
  // Reads the bytes a LEB128 value may take (at most ten, within the
  // bounds) and gives their count; `start` is the position before them.
  uint32_t read_leb_bytes(uint8_t* bytes, int64_t& start);
  // The same bytes in place, from a reader that holds its file in memory,
  // or nil; `direct` tells which, and move_after puts the position behind
  // the bytes used either way.
  const uint8_t* leb_bytes(uint8_t* copy, uint32_t& count, int64_t& start, bool& direct);
  void move_after(int64_t position, bool direct);
};

#endif
