/*
 * Stores UTF-16 text in growable arrays and converts it to and from bytes. Storage grows only
 * through widestring_reserve, which keeps `capacity` equal to the size of `data`; the other string
 * routines then move `length` within it. Single-byte conversions look up a map once through
 * map_or_latin1 and then translate unit by unit, while UTF-8 takes separate branches where it is
 * decoded or counted. The availability checks may load map files as a side effect, and later
 * lookups then find those maps.
 */
#include "base/widestr.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/charset.h"
#include "base/cutils.h"
#include "base/globals.h"

std::string codepage_map_directory;
uint16_t default_system_code_page = 20127;

static const tcompilerwidechar empty_widechar = 0;

// The map of a code page, or ISO 8859-1 for a code page without one.
static const tcodepagemap *map_or_latin1(uint16_t code_page) {
  const tcodepagemap *map = charset_find_map(code_page);
  return map ? map : charset_find_map(28591);
}

// Only ASCII A to Z change, so the result does not depend on the locale.
static std::string lower_name(const std::string &name) {
  std::string result(name);
  for (char &c : result)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return result;
}

// The folder that holds the map files.
static std::string map_file_directory() {
  std::string directory = codepage_map_directory;
  // back() needs a non-empty string, so both callers return early when codepage_map_directory is
  // empty. "/maps" and "/maps/" both give "/maps/charset".
  if (directory.back() != '/') directory += '/';
  return directory + "charset";
}

// ---------------------------------------------------------------------------
// tcompilerwidestring

void new_widestring(tcompilerwidestring *&s) { s = new tcompilerwidestring; }

void dispose_widestring(tcompilerwidestring *&s) {
  delete s;
  s = nullptr;
}

int64_t widestring_length(const tcompilerwidestring *s) { return s->length; }

tcompilerwidechar widestring_char_at(const tcompilerwidestring *s, int64_t index) {
  // An index between length and capacity reads a leftover unit, and one from capacity on is
  // outside the vector.
  return s->data[size_t(index)];
}

tcompilerwidecharptr widestring_chars(tcompilerwidestring *s) {
  // The empty unit is read-only; writing through it is a fault of the caller
  // and traps.
  return s->capacity > 0 ? s->data.data() : const_cast<tcompilerwidecharptr>(&empty_widechar);
}

const tcompilerwidechar *widestring_chars(const tcompilerwidestring *s) {
  return s->capacity > 0 ? s->data.data() : &empty_widechar;
}

void widestring_reserve(tcompilerwidestring *s, int64_t n) {
  // Storage never shrinks. When it does grow, the units may move, so pointers taken earlier from
  // widestring_chars become invalid.
  if (s->capacity >= n) return;
  // reserve first so that the storage is exactly n units; new units are 0.
  s->data.reserve(size_t(n));
  s->data.resize(size_t(n), 0);
  s->capacity = n;
}

void widestring_set_length(tcompilerwidestring *s, int64_t n) {
  // Shortening leaves the old units in place. With capacity 8, going from length 5 to 2 and then
  // to 4 reserves nothing, so units 2 and 3 would show old text without the fill.
  if (s->capacity < n) widestring_reserve(s, n);
  // Units left over from an earlier, longer length are cleared as well.
  if (n > s->length) std::fill(s->data.begin() + s->length, s->data.begin() + n, tcompilerwidechar(0));
  s->length = n;
}

void widestring_append_char(tcompilerwidestring *s, tcompilerwidechar c) {
  // Appending to an empty string reserves 16 units, and the 17th append raises that to 32. The
  // test must come before the write, because the unit at index length exists only while length is
  // below capacity.
  if (s->length >= s->capacity) widestring_reserve(s, s->length + 16);
  s->data[size_t(s->length)] = c;
  ++s->length;
}

void widestring_append(tcompilerwidestring *s, const tcompilerwidestring *t) {
  int64_t added = t->length;  // read before s (possibly t) grows
  if (added <= 0) return;
  // Both data pointers are fetched after this call because it may move the storage, which t shares
  // when it is s. Appending a 3-unit string to itself reserves 6 and copies units 0 to 2 onto 3 to
  // 5, so the ranges do not overlap.
  widestring_reserve(s, s->length + added);
  std::memcpy(s->data.data() + s->length, t->data.data(), size_t(added) * sizeof(tcompilerwidechar));
  s->length += added;
}

void widestring_copy(const tcompilerwidestring *source, tcompilerwidestring *destination) {
  if (source == destination) return;
  widestring_reserve(destination, source->length);
  if (source->length > 0)
    std::memcpy(destination->data.data(), source->data.data(),
                size_t(source->length) * sizeof(tcompilerwidechar));
  destination->length = source->length;
}

int widestring_compare(const tcompilerwidestring *a, const tcompilerwidestring *b) {
  if (a == b) return 0;
  int64_t common = std::min(a->length, b->length);
  const tcompilerwidechar *pa = a->data.data();
  const tcompilerwidechar *pb = b->data.data();
  // The order is by code unit, not by code point: a surrogate pair starting with 0xD800 sorts
  // before 0xFFFD. A difference of two 16-bit units always fits in int.
  for (int64_t i = 0; i < common; ++i)
    if (pa[i] != pb[i]) return int(pa[i]) - int(pb[i]);
  int64_t difference = a->length - b->length;
  // The 64-bit difference is clamped before it is narrowed, as a plain cast could flip its sign.
  // "ab" against "abcd" gives -2.
  if (difference > INT_MAX) return INT_MAX;
  if (difference < INT_MIN) return INT_MIN;
  return int(difference);
}

bool widestring_has_non_ascii(const tcompilerwidestring *s) {
  const tcompilerwidechar *p = s->data.data();
  for (int64_t i = 0; i < s->length; ++i)
    if (p[i] > 127) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Conversions

tcompilerwidechar ansichar_to_widechar(uint8_t c) {
  uint16_t code_page = active_settings.source_text_code_page;
  if (code_page == 65001) return c;
  return charset_unit_of_byte(map_or_latin1(code_page), c);
}

uint8_t widechar_to_ansichar(tcompilerwidechar c) {
  return charset_bytes_of_unit(map_or_latin1(active_settings.source_text_code_page), c).bytes[0];
}

void bytes_to_widestring(const char *bytes, int64_t length, uint16_t code_page, tcompilerwidestring *s,
                         bool translate) {
  // Makes room for one unit per byte, the largest number any branch below writes.
  widestring_set_length(s, length);
  if (length <= 0) return;
  // Unsigned bytes keep 0xE9 as unit 0x00E9; a signed char would be extended to 0xFFE9.
  const unsigned char *source = reinterpret_cast<const unsigned char *>(bytes);
  tcompilerwidechar *dest = s->data.data();
  if (!translate) {
    for (int64_t i = 0; i < length; ++i) dest[i] = source[i];
    return;
  }
  if (code_page == 65001) {
    // UTF-8 never gives more units than bytes.
    s->length = int64_t(utf8_to_utf16(bytes, size_t(length), dest));
    return;
  }
  const tcodepagemap *map = map_or_latin1(code_page);
  for (int64_t i = 0; i < length; ++i) dest[i] = charset_unit_of_byte(map, source[i]);
}

// Converts the first `count` units of s into buffer.
static void units_to_bytes(const tcompilerwidestring *s, int64_t count, char *buffer, uint16_t code_page) {
  // Resolved before the UTF-8 test, since the source code page may itself be 65001.
  if (code_page == 0 || code_page == 65535) code_page = active_settings.source_text_code_page;
  if (code_page == 65001) {
    internal_error_proc(ie_widestring_utf8_code_page);
    // The buffer stays unwritten if the error call returns; widestring_to_string then yields zero
    // bytes.
    return;
  }
  const tcodepagemap *map = map_or_latin1(code_page);
  const tcompilerwidechar *units = s->data.data();
  for (int64_t i = 0; i < count; ++i) buffer[i] = char(charset_bytes_of_unit(map, units[i]).bytes[0]);
}

void widestring_to_bytes(const tcompilerwidestring *s, char *buffer, uint16_t code_page) {
  units_to_bytes(s, s->length, buffer, code_page);
}

void widestring_to_char_array(const tcompilerwidestring *s, char *array, int64_t array_length,
                              uint16_t code_page) {
  if (s->length <= 0 || array_length <= 0) return;
  // A longer string is cut at the array's end; after a shorter one the rest of the array is left
  // alone, with no terminator added.
  units_to_bytes(s, std::min(s->length, array_length), array, code_page);
}

std::string widestring_to_string(const tcompilerwidestring *s, uint16_t code_page) {
  std::string result(size_t(std::max<int64_t>(s->length, 0)), '\0');
  if (!result.empty()) units_to_bytes(s, s->length, result.data(), code_page);
  return result;
}

void convert_codepage_bytes(const char *source, int64_t length, uint16_t source_code_page, char *destination,
                            uint16_t destination_code_page) {
  const tcodepagemap *from = map_or_latin1(source_code_page);
  const tcodepagemap *to = map_or_latin1(destination_code_page);
  for (int64_t i = 0; i < length; ++i) {
    // Each byte is read before the same index is written, which is what lets both pointers name
    // one buffer.
    uint16_t unit = charset_unit_of_byte(from, uint8_t(source[i]));
    destination[i] = char(charset_bytes_of_unit(to, unit).bytes[0]);
  }
}

// ---------------------------------------------------------------------------
// Code-page availability

bool codepage_available(uint16_t code_page) {
  if (code_page == 65001) return true;
  if (charset_find_map(code_page)) return true;
  if (codepage_map_directory.empty()) return false;
  // Code page 1250 looks for "cp1250". A failed load is not remembered here, so the next call
  // tries again.
  charset_load_map(map_file_directory(), "cp" + std::to_string(code_page));
  // The file may register itself under another number.
  return charset_find_map(code_page) != nullptr;
}

bool codepage_name_available(const std::string &name) {
  std::string lower = lower_name(name);
  if (charset_code_page_of_name(lower) == 65001) return true;
  if (charset_find_map_by_name(lower)) return true;
  if (codepage_map_directory.empty()) return false;
  return charset_load_map(map_file_directory(), lower) != nullptr;
}

// Loads nothing: a map that exists only as a file gives 0 until something such as
// codepage_name_available has loaded it.
uint16_t codepage_of_name(const std::string &name) {
  std::string lower = lower_name(name);
  if (charset_code_page_of_name(lower) == 65001) return 65001;
  const tcodepagemap *map = charset_find_map_by_name(lower);
  return map ? map->code_page : 0;
}

// ---------------------------------------------------------------------------
// Character counts

int64_t string_char_count(const char *bytes, int64_t length) {
  if (length <= 0) return 0;
  if (default_system_code_page == 65001) {
    int64_t count = 0;
    size_t pos = 0, total = size_t(length);
    while (pos < total) {
      // The loop ends only if this length is at least 1. An "e" followed by the combining accent
      // U+0301 takes 3 bytes and counts once.
      pos += utf8_char_length(bytes + pos, total - pos);
      ++count;
    }
    return count;
  }
  // This call may load the map that the lookup below then finds.
  if (!codepage_available(default_system_code_page)) return length;
  // The length of the text converted into ISO 8859-1, up to its first 0
  // byte, without building the converted text.
  const tcodepagemap *from = map_or_latin1(default_system_code_page);
  const tcodepagemap *latin1 = charset_find_map(28591);
  for (int64_t i = 0; i < length; ++i) {
    uint16_t unit = charset_unit_of_byte(from, uint8_t(bytes[i]));
    // A unit above 255 becomes "?", not 0, so it does not end the count. The bytes "ab", 0, "c"
    // give 2.
    if (charset_bytes_of_unit(latin1, unit).bytes[0] == 0) return i;
  }
  return length;
}

int64_t short_string_char_count(const std::string &s) {
  return string_char_count(s.data(), int64_t(s.size()));
}

std::string widestring_to_utf8(const tcompilerwidestring* text) {
  std::string out;
  const int64_t count = widestring_length(text);
  for (int64_t i = 0; i < count; ++i) {
    uint32_t c = widestring_char_at(text, i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
      const uint32_t low = widestring_char_at(text, i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i then skips
        // the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        // Only the high half is replaced; i stays, so the next unit is decoded on its own.
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Reached by a low half without a high one before it, and by a high half that is the last
      // unit.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // 0xE9 becomes the bytes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // 0x1F600 becomes the bytes F0 9F 98 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
