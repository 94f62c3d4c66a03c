#ifndef ZEK_BASE_CHARSET_H
#define ZEK_BASE_CHARSET_H

// Code-page maps between single-byte (or lead/trail double-byte) character
// sets and UTF-16, and UTF-8 decoding.
//
// Where the maps come from:
//   20127 (US-ASCII, bytes 0..127) and 28591 (ISO 8859-1, bytes 0..255) are
//   built-in identity tables.  437, 646, 850, 852, 856, 866, 874, 1250..1258,
//   28592 (ISO 8859-2) and 28595 (ISO 8859-5) are built on first use from the
//   C library's iconv, one byte at a time.  Further maps are loaded from text
//   files and registered under a name (and a number when they have one).
//   UTF-8 (65001) and UTF-16 (1200) need no table: UTF-8 is decoded by
//   utf8_to_utf16, and UTF-16 is the unit format itself; neither has a map.
//
// Names: a map is found by its lower-case name.  Every known code page
// answers to "cp" followed by its number, and to the usual aliases
// ("us-ascii", "iso-8859-1", "8859-1", "latin1", "iso-8859-2", "8859-2",
// "iso-8859-5", "8859-5", "windows-1252", "ibm437", "utf-8", "utf8",
// "utf-16", ...).
//
// Map file format (a plain text file, "<map name>.txt" when loaded from a
// directory):
//   - one entry per line; "#" starts a comment that runs to the end of the
//     line; blank lines are ignored; fields are separated by spaces or tabs;
//   - "codepage N" (N decimal, 1..65535) gives the number the map is
//     registered under; without it the number comes from the map name
//     ("cp" followed by a decimal number, or a known alias), else the map is
//     known by name only;
//   - "BYTE UNIT" maps BYTE to the UTF-16 code unit UNIT; both are written
//     in hexadecimal with a "0x" prefix or in decimal; BYTE 0x00..0xFF is a
//     single byte; BYTE 0x0100..0xFFFF is a two-byte sequence, lead byte in
//     the high 8 bits, used only when encoding UNIT;
//   - "BYTE" alone marks the byte as undefined (it is skipped);
//   - a later entry for the same byte replaces an earlier one; when several
//     bytes map to one unit, the first listed is used to encode that unit.
//   The last mapped byte of the map is the highest single byte that has an
//   entry; bytes below it without an entry decode to U+FFFD.  This format
//   reads the mapping tables that the Unicode consortium publishes
//   ("0x80<TAB>0x20AC<TAB>#EURO SIGN").  For example:
//       # Windows-1252, upper half
//       codepage 1252
//       0x00 0x0000
//       ...
//       0x80 0x20AC   # EURO SIGN
//       0x81          # undefined

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The code unit that stands for a byte without a character.
constexpr uint16_t charset_replacement_unit = 0xFFFD;

// The encoding of one UTF-16 unit in a map: one or two bytes.
struct tcharsetbytes {
  uint8_t length;    // 1 or 2
  uint8_t bytes[2];  // the bytes in order (lead byte first)
};

// A code-page map.  Created and owned by this layer; a map once registered
// stays valid until the process ends.
class tcodepagemap {
 public:
  std::string name;        // lower-case name under which it was registered
  uint16_t code_page = 0;  // 0 when the map is known by name only
  uint8_t last_char = 0;   // last byte value that has a unit
  uint16_t units[256] = {};  // byte -> unit for bytes 0..last_char

  tcodepagemap();
  ~tcodepagemap();
  tcodepagemap(const tcodepagemap &) = delete;
  tcodepagemap &operator=(const tcodepagemap &) = delete;

  // Records that byte sequence `bytes` (a single byte below 0x100, else a
  // lead/trail pair) encodes `unit`; the first sequence recorded for a unit
  // is kept.
  void add_encoding(uint16_t unit, uint16_t bytes);
  // The encoded form recorded for unit: 0 when none, else
  // (length << 16) | bytes.
  uint32_t encoding_of(uint16_t unit) const;

 private:
  // unit -> encoded form, in pages of 256 units made on first use.
  std::unique_ptr<uint32_t[]> pages_[256];
};

// The map registered for a code page number, built on first use for the
// built-in and iconv-backed code pages; nullptr when there is none (also for
// 65001 and 1200, which have no byte map).
const tcodepagemap *charset_find_map(uint16_t code_page);

// The code pages that have a built-in map (the identity tables and those
// built from iconv), in ascending order, whether or not iconv can build
// them here: charset_find_map answers nullptr for one it cannot.
std::vector<uint16_t> charset_builtin_code_pages();

// The map known under a name (compared in lower case): a registered map of
// that name, else the map of the code page the name stands for; nullptr
// when none.
const tcodepagemap *charset_find_map_by_name(const std::string &name);

// The code page number a name stands for ("cp" + number, or a known alias,
// compared in lower case), whether or not a map exists for it; 0 when the
// name is unknown.  "utf-8" gives 65001, "utf-16" gives 1200.
uint16_t charset_code_page_of_name(const std::string &name);

// Loads "<directory>/<map_name>.txt" and registers it under map_name in
// lower case.  A map name holding a path separator is refused.  Returns
// nullptr when the file is missing or malformed.
const tcodepagemap *charset_load_map(const std::string &directory, const std::string &map_name,
                                     std::string *error_text = nullptr);

// Loads the map file `file_name` and registers it under map_name (lower-
// cased) as the map of code_page; with code_page 0 the number comes from the
// file or the name as described above.  Returns nullptr when the file is
// missing or malformed, with the reason in *error_text when given.
const tcodepagemap *charset_load_map_file(const std::string &file_name, const std::string &map_name,
                                          uint16_t code_page, std::string *error_text = nullptr);

// The last byte value the map has a unit for.
uint8_t charset_last_char(const tcodepagemap *map);

// The unit of a byte: 0 beyond the map's last character.
uint16_t charset_unit_of_byte(const tcodepagemap *map, uint8_t byte);

// The encoding of a unit in the map; "?" (one byte) when it has none.
tcharsetbytes charset_bytes_of_unit(const tcodepagemap *map, uint16_t unit);

// Decodes `length` bytes of UTF-8 into UTF-16 units at `destination`, which
// must have room for `length` units (never more are produced), and returns
// the number of units written.  Characters above U+FFFF become surrogate
// pairs.  A malformed sequence (a stray or missing continuation byte, an
// overlong form, an encoded surrogate, a value above U+10FFFF) gives one
// U+FFFD for its longest valid beginning, at least one byte, and decoding
// goes on after it.
size_t utf8_to_utf16(const char *source, size_t length, uint16_t *destination);

// The number of bytes of the UTF-8 character at `text` together with the
// combining marks (Unicode categories Mn, Mc and Me) that follow it; at
// least 1 when length > 0, at most length; 0 when length is 0.  Malformed
// bytes count as one character of their own.
size_t utf8_char_length(const char *text, size_t length);

// Whether the bytes are well-formed UTF-8, as a WebAssembly name must be:
// no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_well_formed_utf8(std::string_view text);
// The text as well-formed UTF-8 of at most max_bytes bytes: each byte that
// begins no well-formed character becomes U+FFFD, and the text is cut
// before the first character that would pass the limit.
std::string well_formed_utf8(std::string_view text, size_t max_bytes = SIZE_MAX);

#endif
