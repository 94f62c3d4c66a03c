#ifndef ZEK_BASE_WIDESTR_H
#define ZEK_BASE_WIDESTR_H

// The compiler's UTF-16 strings (the text of wide and Unicode string
// constants), conversions between them and single-byte text in a code page,
// code-page availability, and counting the characters of host text.
//
// Code pages are 16-bit numbers: 65001 is UTF-8, 28591 ISO 8859-1, 20127
// US-ASCII.  A code page without a byte map (UTF-8 in the byte-by-byte
// conversions, UTF-16, an unknown number) converts as ISO 8859-1: byte b is
// unit b, and a unit above 255 becomes "?".

#include <cstdint>
#include <string>
#include <vector>

using tcompilerwidechar = uint16_t;
using tcompilerwidecharptr = tcompilerwidechar *;
using tcompilerwidechararray = std::vector<tcompilerwidechar>;

// A growable array of UTF-16 code units.  `data` holds exactly `capacity`
// units; units from `length` on are unused.
class tcompilerwidestring {
 public:
  tcompilerwidechararray data;
  int64_t capacity = 0;
  int64_t length = 0;
};

// The directory below which code-page map files are looked for (in its
// "charset" subdirectory); empty: no map files are loaded.
extern std::string codepage_map_directory;
// The host's default code page; the driver sets it from the locale.
extern uint16_t default_system_code_page;

// Creates an empty string (no storage) in s.
void new_widestring(tcompilerwidestring *&s);
// Frees s and sets it to nullptr.
void dispose_widestring(tcompilerwidestring *&s);

int64_t widestring_length(const tcompilerwidestring *s);
// The unit at a 0-based index; the index is not checked against the length.
tcompilerwidechar widestring_char_at(const tcompilerwidestring *s, int64_t index);
// The first code unit; for a string without storage, a constant zero unit
// that must not be written.
tcompilerwidecharptr widestring_chars(tcompilerwidestring *s);
const tcompilerwidechar *widestring_chars(const tcompilerwidestring *s);

// Grows the storage to exactly n units when the capacity is below n.
void widestring_reserve(tcompilerwidestring *s, int64_t n);
// Sets the length, reserving first; units added to the string are zero.
void widestring_set_length(tcompilerwidestring *s, int64_t n);
// Appends one unit, growing the capacity by 16 units when it is full.
void widestring_append_char(tcompilerwidestring *s, tcompilerwidechar c);
// Appends the units of t (which may be s itself).
void widestring_append(tcompilerwidestring *s, const tcompilerwidestring *t);
// The destination gets the length and units of the source.
void widestring_copy(const tcompilerwidestring *source, tcompilerwidestring *destination);
// 0 for the same string; else the first differing units' difference, or
// when the common part is equal the difference of the lengths (limited to
// the range of int).
int widestring_compare(const tcompilerwidestring *a, const tcompilerwidestring *b);
// Whether some unit is above 127.
bool widestring_has_non_ascii(const tcompilerwidestring *s);

// A byte of source text as a unit in the current source code page
// (active_settings.source_text_code_page): the byte itself for 65001, else
// the map's unit, 0 beyond the map's last character.
tcompilerwidechar ansichar_to_widechar(uint8_t c);
// The first byte of a unit's encoding in the current source code page ("?"
// when it has none).
uint8_t widechar_to_ansichar(tcompilerwidechar c);

// s gets `length` units from the bytes: each byte as its own value without
// translation; with translation, decoded from UTF-8 for code page 65001
// (the length becomes the number of units made), else each byte through the
// code page's map as in ansichar_to_widechar.
void bytes_to_widestring(const char *bytes, int64_t length, uint16_t code_page, tcompilerwidestring *s,
                         bool translate);
// Writes one byte per unit into buffer (room for the string's length): the
// first byte of the unit's encoding in the code page, "?" when it has none.
// Code page 0 or 65535 is the current source code page; 65001 is internal
// error 2015092701.
void widestring_to_bytes(const tcompilerwidestring *s, char *buffer, uint16_t code_page);
// widestring_to_bytes into a caller's array of array_length bytes; nothing
// happens when the string or the array is empty, and no more than
// array_length bytes are written.
void widestring_to_char_array(const tcompilerwidestring *s, char *array, int64_t array_length,
                              uint16_t code_page);
// widestring_to_bytes into a string of the same length.
std::string widestring_to_string(const tcompilerwidestring *s, uint16_t code_page);
// The UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string widestring_to_utf8(const tcompilerwidestring *text);

// Converts `length` bytes byte by byte: the unit of each source byte in the
// source map (0 beyond its last character), then the first byte of that
// unit's encoding in the destination map.  source and destination may be
// the same buffer.
void convert_codepage_bytes(const char *source, int64_t length, uint16_t source_code_page, char *destination,
                            uint16_t destination_code_page);

// Whether a map for the code page is known or can be loaded as "cp<number>"
// from codepage_map_directory + "charset".  65001 is always available.
bool codepage_available(uint16_t code_page);
// The same for a code page name (compared in lower case), loading a map of
// the lower-cased name.
bool codepage_name_available(const std::string &name);
// The number of the code page known under the lower-cased name, 0 when none.
uint16_t codepage_of_name(const std::string &name);

// The number of characters of text in the host's default code page: UTF-8
// characters, each with its following combining marks counted once, when
// that is 65001; else the bytes before the first one that converts to 0 in
// ISO 8859-1, when the code page has a map; else length.
int64_t string_char_count(const char *bytes, int64_t length);
int64_t short_string_char_count(const std::string &s);

// The numbers of this unit's internal errors.
// The parser raises the same number on purpose (ie_type_operand_generic_missing).
inline constexpr int32_t ie_widestring_utf8_code_page = 2015092701;

#endif
