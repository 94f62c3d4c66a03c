/*
 * Translates between single- and double-byte code pages, UTF-16 units and UTF-8 text. A code page
 * map starts as an identity table, a table probed byte by byte through iconv, or a text map file,
 * and is handed to one process-wide registry that owns it and drops none while it lives, so the
 * raw pointers returned to callers stay valid that long. A lookup by number tries a one-entry
 * cache, then the registered maps, then builds a known page on demand; a lookup by name scans the
 * maps newest first and then falls back to the number. Even a lookup writes to the registry
 * without a lock, so calls from several threads need outside ordering. The UTF-8 functions at the
 * end use none of this state.
 */
#include "base/charset.h"

#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/cutils.h"

// ---------------------------------------------------------------------------
// tcodepagemap

tcodepagemap::tcodepagemap() = default;
tcodepagemap::~tcodepagemap() = default;

// The high byte of the unit picks a page, allocated on first use, and the low byte a slot in it.
// The first sequence added for a unit wins, so the order of calls decides which of several bytes
// with the same character is used for encoding.
void tcodepagemap::add_encoding(uint16_t unit, uint16_t bytes) {
  std::unique_ptr<uint32_t[]> &page = pages_[unit >> 8];
  if (!page) page = std::make_unique<uint32_t[]>(256);  // zero-filled
  uint32_t &entry = page[unit & 0xFF];
  // Length goes in the upper half and the bytes in the lower: 0xC6 is stored as 0x000100C6, 0x8140
  // as 0x00028140. The length keeps an entry nonzero even for byte 0, so zero can mean that
  // nothing is set.
  if (entry == 0) entry = (uint32_t(bytes > 0xFF ? 2 : 1) << 16) | bytes;
}

// Returns the packed entry, or 0 when either the page or the slot was never filled; it allocates
// nothing.
uint32_t tcodepagemap::encoding_of(uint16_t unit) const {
  const std::unique_ptr<uint32_t[]> &page = pages_[unit >> 8];
  return page ? page[unit & 0xFF] : 0;
}

// ---------------------------------------------------------------------------
// Known code pages and their names

// Code pages whose maps are built from iconv on first use.
struct ticonvcodepage {
  uint16_t code_page;
  // Passed to iconv_open as the source encoding.
  const char *iconv_name;
};

// Pages 20127 and 28591 are not listed because build_known_map makes them without iconv. A row
// added here also shows up in charset_builtin_code_pages, whether or not the local iconv supports
// it.
static const ticonvcodepage iconv_code_pages[] = {
    {437, "CP437"},   {646, "ISO646-US"}, {850, "CP850"},   {852, "CP852"},
    {856, "CP856"},   {866, "CP866"},     {874, "CP874"},   {1250, "CP1250"},
    {1251, "CP1251"}, {1252, "CP1252"},   {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"},   {1257, "CP1257"}, {1258, "CP1258"},
    {28592, "ISO-8859-2"}, {28595, "ISO-8859-5"},
};

struct tcodepagealias {
  // Must be lower case: names are lowered before an exact comparison.
  const char *name;
  uint16_t code_page;
};

// Names besides "cp" + number.
static const tcodepagealias code_page_aliases[] = {
    {"us-ascii", 20127},     {"ascii", 20127},        {"ansi_x3.4-1968", 20127},
    {"646", 646},            {"iso646-us", 646},
    {"iso-8859-1", 28591},   {"iso8859-1", 28591},    {"8859-1", 28591},
    {"latin1", 28591},
    {"iso-8859-2", 28592},   {"iso8859-2", 28592},    {"8859-2", 28592},
    {"latin2", 28592},
    {"iso-8859-5", 28595},   {"iso8859-5", 28595},    {"8859-5", 28595},
    {"ibm437", 437},         {"ibm850", 850},         {"ibm852", 852},
    {"ibm856", 856},         {"ibm866", 866},         {"windows-874", 874},
    {"windows-1250", 1250},  {"windows-1251", 1251},  {"windows-1252", 1252},
    {"windows-1253", 1253},  {"windows-1254", 1254},  {"windows-1255", 1255},
    {"windows-1256", 1256},  {"windows-1257", 1257},  {"windows-1258", 1258},
    {"utf-8", 65001},        {"utf8", 65001},
    {"utf-16", 1200},        {"utf16", 1200},         {"utf-16le", 1200},
};

// Changes only A to Z and ignores the locale, so bytes above 0x7F in a name pass through
// untouched.
static std::string lower_ascii(const std::string &text) {
  std::string result(text);
  for (char &c : result)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return result;
}

// Parses a decimal number, or a hexadecimal one with a "0x" prefix, that is
// at most `limit`.
static bool parse_number(const std::string &token, uint32_t limit, uint32_t &value) {
  size_t pos = 0;
  uint32_t base = 10;
  // A bare "0x" is too short for the prefix, stays decimal and then fails at the 'x'.
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    pos = 2;
    base = 16;
  }
  if (pos >= token.size()) return false;
  uint64_t result = 0;
  for (; pos < token.size(); ++pos) {
    char c = token[pos];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = uint32_t(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = uint32_t(c - 'A' + 10);
    else
      return false;
    result = result * base + digit;
    // Checking after each digit keeps result within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow however long the token is.
    if (result > limit) return false;
  }
  // The output is written only on success; after a false return the caller's variable is
  // unchanged.
  value = uint32_t(result);
  return true;
}

// Expects a lowered name and returns 0 when it is not recognized. The number need not have a map:
// "cp999" gives 999, while "cp70000" exceeds the limit and gives 0.
static uint16_t code_page_of_lower_name(const std::string &name) {
  for (const tcodepagealias &alias : code_page_aliases)
    if (name == alias.name) return alias.code_page;
  if (name.size() > 2 && name[0] == 'c' && name[1] == 'p') {
    uint32_t value;
    // Decimal only: "cp0x10" is not a code page name.
    if (name[2] >= '0' && name[2] <= '9' && !(name.size() > 3 && name[3] == 'x') &&
        parse_number(name.substr(2), 65535, value))
      return uint16_t(value);
  }
  return 0;
}

// Accepts letters in either case and only translates the name; it neither builds nor looks up a
// map.
uint16_t charset_code_page_of_name(const std::string &name) {
  return code_page_of_lower_name(lower_ascii(name));
}

// ---------------------------------------------------------------------------
// The registry of maps

struct tcharsetregistry {
  // Holding the maps through unique_ptr keeps their addresses fixed when the vector grows, which
  // the pointers below and those given to callers depend on.
  std::vector<std::unique_ptr<tcodepagemap>> maps;  // in order of registration
  // Points into maps without owning; holds the newest map for each number.
  std::unordered_map<uint16_t, const tcodepagemap *> by_number;
  std::unordered_set<uint16_t> failed;  // code pages iconv could not build
  // The last lookup by number; most calls ask for the source code page.
  bool cache_valid = false;
  uint16_t cache_code_page = 0;
  // May be null with cache_valid set: a failed lookup is remembered as well.
  const tcodepagemap *cache_map = nullptr;
};

// Created on the first call, so it is ready even when used during static initialization elsewhere.
static tcharsetregistry &registry() {
  static tcharsetregistry instance;
  return instance;
}

// Takes ownership and publishes the map. One with code page 0 is not entered by number and can be
// found by name only.
static const tcodepagemap *register_map(std::unique_ptr<tcodepagemap> map) {
  tcharsetregistry &reg = registry();
  // Fetched before the move, which leaves map null.
  const tcodepagemap *result = map.get();
  reg.maps.push_back(std::move(map));
  // A newer map for a number replaces the older one in number lookups.
  if (result->code_page != 0) reg.by_number[result->code_page] = result;
  // The cache may hold the map just replaced, or a null answer for the number that now has one.
  reg.cache_valid = false;
  return result;
}

// Sets last_char from the defined bytes, marks undefined bytes below it and
// records the single-byte encodings in byte order.
static void finish_single_byte_map(tcodepagemap &map, const bool defined[256]) {
  int last = 0;
  for (int b = 255; b >= 0; --b)
    if (defined[b]) {
      last = b;
      break;
    }
  // Stays 0 if no byte is defined.
  map.last_char = uint8_t(last);
  // With 0x00 to 0x7F and 0xA1 to 0xDF defined, last_char becomes 0xDF, 0x80 to 0xA0 get the
  // replacement unit, and 0xE0 to 0xFF get 0.
  for (int b = 0; b < 256; ++b) {
    if (b > last)
      map.units[b] = 0;
    else if (!defined[b])
      map.units[b] = charset_replacement_unit;
  }
}

// For pages whose byte values equal their Unicode values up to last_char, so iconv is not needed.
static std::unique_ptr<tcodepagemap> make_identity_map(uint16_t code_page, uint8_t last_char) {
  auto map = std::make_unique<tcodepagemap>();
  map->name = "cp" + std::to_string(code_page);
  map->code_page = code_page;
  map->last_char = last_char;
  // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would not end
  // for last_char 255.
  for (int b = 0; b <= last_char; ++b) {
    map->units[b] = uint16_t(b);
    map->add_encoding(uint16_t(b), uint16_t(b));
  }
  return map;
}

// Converts every byte on its own; a byte iconv refuses, or that does not
// give exactly one UTF-16 unit, has no character.
static std::unique_ptr<tcodepagemap> make_iconv_map(uint16_t code_page, const char *iconv_name) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would add a second
  // unit to the output, and fixes how the two bytes are combined below.
  iconv_t cd = iconv_open("UTF-16LE", iconv_name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto map = std::make_unique<tcodepagemap>();
  map->name = "cp" + std::to_string(code_page);
  map->code_page = code_page;
  bool defined[256] = {};
  for (int b = 0; b < 256; ++b) {
    // Drops any shift state or held-back letter left by the previous byte, including one abandoned
    // by a continue, so that each byte is judged alone.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    char in = char(b);
    char *in_ptr = &in;
    size_t in_left = 1;
    char out[16];
    char *out_ptr = out;
    size_t out_left = sizeof out;
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == size_t(-1)) continue;
    // Some converters hold a base letter back until they know whether a
    // combining mark follows; flush it.
    if (iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == size_t(-1)) continue;
    // No output at all, a surrogate pair or a sequence of several units cannot be stored in one
    // table slot.
    if (sizeof out - out_left != 2) continue;
    // Low byte first: 0x16, 0x04 gives 0x0416. The uint8_t casts prevent sign extension where char
    // is signed.
    uint16_t unit = uint16_t(uint8_t(out[0]) | (uint16_t(uint8_t(out[1])) << 8));
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    map->units[b] = unit;
    defined[b] = true;
  }
  iconv_close(cd);
  // Has to run before the loop below, which reads last_char.
  finish_single_byte_map(*map, defined);
  // Ascending order makes the lowest byte win when several bytes share a unit. Testing defined
  // keeps the replacement unit of undefined bytes from being recorded as encodable through them.
  for (int b = 0; b <= map->last_char; ++b)
    if (defined[b]) map->add_encoding(map->units[b], uint16_t(b));
  return map;
}

// Builds and registers a page that has no registered map yet; null means the number is unknown or
// iconv does not support it.
static const tcodepagemap *build_known_map(uint16_t code_page) {
  if (code_page == 20127) return register_map(make_identity_map(20127, 127));
  if (code_page == 28591) return register_map(make_identity_map(28591, 255));
  tcharsetregistry &reg = registry();
  // A page iconv refused once is not tried again for the life of the registry.
  if (reg.failed.count(code_page)) return nullptr;
  for (const ticonvcodepage &known : iconv_code_pages) {
    if (known.code_page != code_page) continue;
    std::unique_ptr<tcodepagemap> map = make_iconv_map(code_page, known.iconv_name);
    if (!map) {
      reg.failed.insert(code_page);
      return nullptr;
    }
    return register_map(std::move(map));
  }
  return nullptr;
}

// Registered maps are consulted before the built-in ones, so a loaded file with a known number
// overrides the built-in page from then on. Returns null when no map can be had.
const tcodepagemap *charset_find_map(uint16_t code_page) {
  tcharsetregistry &reg = registry();
  if (reg.cache_valid && reg.cache_code_page == code_page) return reg.cache_map;
  const tcodepagemap *map;
  auto found = reg.by_number.find(code_page);
  if (found != reg.by_number.end())
    map = found->second;
  else
    map = build_known_map(code_page);  // may register, which clears the cache
  // The cache is filled only after the build because register_map clears cache_valid. A null
  // result is cached too; a later registration invalidates it.
  reg.cache_valid = true;
  reg.cache_code_page = code_page;
  reg.cache_map = map;
  return map;
}

// Lists the numbers in ascending order without building anything, so a listed page can still fail
// in charset_find_map.
std::vector<uint16_t> charset_builtin_code_pages() {
  // The two identity pages, which the iconv table does not contain.
  std::vector<uint16_t> result{20127, 28591};
  for (const ticonvcodepage &known : iconv_code_pages) result.push_back(known.code_page);
  std::sort(result.begin(), result.end());
  return result;
}

// Map names are stored in lower case, so the lookup ignores ASCII case. "Latin1" matches no
// built-in map's name, since that map is called "cp28591", and reaches it through the alias table
// instead.
const tcodepagemap *charset_find_map_by_name(const std::string &name) {
  std::string lower = lower_ascii(name);
  tcharsetregistry &reg = registry();
  // Going backwards lets a map loaded again under the same name hide the earlier one, which stays
  // alive for those still holding it.
  for (auto it = reg.maps.rbegin(); it != reg.maps.rend(); ++it)
    if ((*it)->name == lower) return it->get();
  uint16_t code_page = code_page_of_lower_name(lower);
  return code_page != 0 ? charset_find_map(code_page) : nullptr;
}

// ---------------------------------------------------------------------------
// Map files

static void set_error(std::string *error_text, const std::string &text) {
  // A null error_text means the caller needs only the failure itself.
  if (error_text) *error_text = text;
}

// Each line holds a byte value and a UTF-16 unit, or "codepage" and a number; '#' starts a
// comment. The map is registered only after the whole file has passed, so an error returns null
// and leaves the registry unchanged.
const tcodepagemap *charset_load_map_file(const std::string &file_name, const std::string &map_name,
                                          uint16_t code_page, std::string *error_text) {
  std::ifstream file(file_name, std::ios::binary);
  if (!file) {
    set_error(error_text, file_name + ": cannot open");
    return nullptr;
  }
  auto map = std::make_unique<tcodepagemap>();
  map->name = lower_ascii(map_name);
  bool defined[256] = {};
  bool any_byte = false;
  uint32_t file_code_page = 0;
  std::vector<std::pair<uint16_t, uint16_t>> entries;  // (bytes, unit) in file order
  std::string line;
  size_t line_number = 0;
  for (;;) {
    const ttextlineresult got = read_text_line(file, line, false);
    if (got == tl_end) break;
    ++line_number;
    if (got == tl_too_long) {
      set_error(error_text, file_name + ":" + std::to_string(line_number) + ": line too long");
      return nullptr;
    }
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::vector<std::string> fields;
    size_t pos = 0;
    // Splits on blanks, tabs and carriage returns; the last lets files with CRLF line ends work
    // although the file is opened in binary mode.
    while (pos < line.size()) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
      size_t start = pos;
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
      if (pos > start) fields.push_back(line.substr(start, pos - start));
    }
    if (fields.empty()) continue;
    std::string where = file_name + ":" + std::to_string(line_number) + ": ";
    if (lower_ascii(fields[0]) == "codepage") {
      // Zero is refused because it stands for "no number given" further down. If the line is
      // repeated, the last one counts.
      if (fields.size() != 2 || !parse_number(fields[1], 65535, file_code_page) || file_code_page == 0) {
        set_error(error_text, where + "expected \"codepage\" and a number from 1 to 65535");
        return nullptr;
      }
      continue;
    }
    uint32_t bytes, unit;
    if (fields.size() > 2 || !parse_number(fields[0], 0xFFFF, bytes)) {
      set_error(error_text, where + "expected a byte value and a UTF-16 unit");
      return nullptr;
    }
    // Such a line maps nothing, but it does not undo a mapping made by another line for the same
    // byte.
    if (fields.size() == 1) continue;  // an undefined byte
    if (!parse_number(fields[1], 0xFFFF, unit)) {
      set_error(error_text, where + "the UTF-16 unit is not a number from 0 to 0xFFFF");
      return nullptr;
    }
    // Only single bytes go into the direct table: "0xC6 0x0416" sets units[0xC6], while "0x8140
    // 0x3000" is kept just for encoding. A repeated byte takes the unit of its last line.
    if (bytes <= 0xFF) {
      map->units[bytes] = uint16_t(unit);
      defined[bytes] = true;
      any_byte = true;
    }
    entries.emplace_back(uint16_t(bytes), uint16_t(unit));
  }
  // The loop also ends when reading fails; without this check a truncated table would be accepted
  // as complete.
  if (file.bad()) {
    set_error(error_text, file_name + ": read error");
    return nullptr;
  }
  if (!any_byte) {
    set_error(error_text, file_name + ": no byte is mapped");
    return nullptr;
  }
  // The caller's number takes precedence, then the one in the file, then one implied by the map
  // name, such as 1251 for "cp1251". If all are missing it stays 0 and the map is reachable by
  // name only.
  if (code_page == 0) code_page = uint16_t(file_code_page);
  if (code_page == 0) code_page = code_page_of_lower_name(map->name);
  // UTF-8 and UTF-16 are not byte maps; a file cannot stand in for them.
  if (code_page == 65001 || code_page == 1200) {
    set_error(error_text, file_name + ": code page " + std::to_string(code_page) + " cannot be a byte map");
    return nullptr;
  }
  map->code_page = code_page;
  // Leaves the units of defined bytes as they are, so the comparison in the next loop still sees
  // what the file set.
  finish_single_byte_map(*map, defined);
  for (const auto &[seq, entry_unit] : entries) {
    // Skip single bytes whose entry a later line replaced.
    if (seq <= 0xFF && map->units[seq] != entry_unit) continue;
    map->add_encoding(entry_unit, seq);
  }
  return register_map(std::move(map));
}

// Directory "maps" and name "cp1251" give "maps/cp1251.txt". An empty directory leaves the path
// relative to the current one.
const tcodepagemap *charset_load_map(const std::string &directory, const std::string &map_name,
                                     std::string *error_text) {
  // The name comes from options and source directives: it names a file in
  // the directory and nothing else.
  if (map_name.empty() || map_name.find('/') != std::string::npos ||
      map_name.find('\0') != std::string::npos) {
    set_error(error_text, "\"" + map_name + "\" is not a map name");
    return nullptr;
  }
  std::string file_name = directory;
  if (!file_name.empty() && file_name.back() != '/') file_name += '/';
  file_name += map_name;
  file_name += ".txt";
  // Passing 0 leaves the code page number to the file or, failing that, to the map name.
  return charset_load_map_file(file_name, map_name, 0, error_text);
}

uint8_t charset_last_char(const tcodepagemap *map) { return map->last_char; }

// Bytes above last_char give 0, whereas undefined bytes below it give the replacement unit, so
// callers can tell the two apart.
uint16_t charset_unit_of_byte(const tcodepagemap *map, uint8_t byte) {
  return byte > map->last_char ? 0 : map->units[byte];
}

// Unpacks the entry made by add_encoding, high byte first: 0x00028140 becomes the two bytes 0x81,
// 0x40. A unit without an encoding becomes a single '?', so the result is at least one byte long.
tcharsetbytes charset_bytes_of_unit(const tcodepagemap *map, uint16_t unit) {
  uint32_t encoded = map->encoding_of(unit);
  if (encoded == 0) return tcharsetbytes{1, {uint8_t('?'), 0}};
  if ((encoded >> 16) == 1) return tcharsetbytes{1, {uint8_t(encoded), 0}};
  return tcharsetbytes{2, {uint8_t(encoded >> 8), uint8_t(encoded)}};
}

// ---------------------------------------------------------------------------
// UTF-8

// Decodes the character at p (len > 0) into code_point and returns the bytes
// it takes.  A malformed sequence gives U+FFFD and the length of its longest
// valid beginning (at least 1).
static size_t decode_utf8(const unsigned char *p, size_t len, uint32_t &code_point) {
  unsigned char lead = p[0];
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t need;
  uint32_t value;
  // Range of the first continuation byte; it excludes overlong forms,
  // surrogates and values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 are left out since they could begin only overlong forms of ASCII; they end in
  // the last branch with the stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    code_point = charset_replacement_unit;
    return 1;
  }
  for (size_t i = 1; i <= need; ++i) {
    // i equals the number of bytes accepted so far, so the offending byte is not consumed. For E2
    // 82 41 the check fails at i = 2, two bytes become one U+FFFD, and 0x41 is decoded next as a
    // letter.
    if (i >= len || p[i] < low || p[i] > high) {
      code_point = charset_replacement_unit;
      return i;
    }
    // Each step adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (p[i] & 0x3Fu);
    // The narrowed range holds only for the first continuation byte; later ones may be anything
    // from 0x80 to 0xBF.
    low = 0x80;
    high = 0xBF;
  }
  code_point = value;
  return need + 1;
}

// The destination needs room for at most length units, since no sequence yields more units than it
// has bytes: four bytes give two units, and a malformed part gives one for at least one byte.
// Returns the number of units written and adds no terminator.
size_t utf8_to_utf16(const char *source, size_t length, uint16_t *destination) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(source);
  size_t in = 0, out = 0;
  while (in < length) {
    if (p[in] < 0x80) {
      destination[out++] = p[in++];
      continue;
    }
    uint32_t code_point;
    in += decode_utf8(p + in, length - in, code_point);
    if (code_point >= 0x10000) {
      // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give
      // 0xD83D and whose lower ten bits 0x200 give 0xDE00.
      code_point -= 0x10000;
      destination[out++] = uint16_t(0xD800 + (code_point >> 10));
      destination[out++] = uint16_t(0xDC00 + (code_point & 0x3FF));
    } else {
      destination[out++] = uint16_t(code_point);
    }
  }
  return out;
}

// Code points of the Unicode general categories Mn, Mc and Me (Unicode 14),
// as sorted inclusive ranges.
struct tcoderange {
  uint32_t first, last;
};

// Must stay sorted and free of overlaps, because is_combining_mark searches it by halves and then
// tests a single range.
static const tcoderange combining_marks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x074A},
    {0x07A6, 0x07B0}, {0x07EB, 0x07F3}, {0x07FD, 0x07FD}, {0x0816, 0x0819},
    {0x081B, 0x0823}, {0x0825, 0x0827}, {0x0829, 0x082D}, {0x0859, 0x085B},
    {0x0898, 0x089F}, {0x08CA, 0x08E1}, {0x08E3, 0x0903}, {0x093A, 0x093C},
    {0x093E, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0981, 0x0983},
    {0x09BC, 0x09BC}, {0x09BE, 0x09C4}, {0x09C7, 0x09C8}, {0x09CB, 0x09CD},
    {0x09D7, 0x09D7}, {0x09E2, 0x09E3}, {0x09FE, 0x09FE}, {0x0A01, 0x0A03},
    {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D},
    {0x0A51, 0x0A51}, {0x0A70, 0x0A71}, {0x0A75, 0x0A75}, {0x0A81, 0x0A83},
    {0x0ABC, 0x0ABC}, {0x0ABE, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD},
    {0x0AE2, 0x0AE3}, {0x0AFA, 0x0AFF}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C},
    {0x0B3E, 0x0B44}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B55, 0x0B57},
    {0x0B62, 0x0B63}, {0x0B82, 0x0B82}, {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8},
    {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7}, {0x0C00, 0x0C04}, {0x0C3C, 0x0C3C},
    {0x0C3E, 0x0C44}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56},
    {0x0C62, 0x0C63}, {0x0C81, 0x0C83}, {0x0CBC, 0x0CBC}, {0x0CBE, 0x0CC4},
    {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0CE2, 0x0CE3},
    {0x0D00, 0x0D03}, {0x0D3B, 0x0D3C}, {0x0D3E, 0x0D44}, {0x0D46, 0x0D48},
    {0x0D4A, 0x0D4D}, {0x0D57, 0x0D57}, {0x0D62, 0x0D63}, {0x0D81, 0x0D83},
    {0x0DCA, 0x0DCA}, {0x0DCF, 0x0DD4}, {0x0DD6, 0x0DD6}, {0x0DD8, 0x0DDF},
    {0x0DF2, 0x0DF3}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x0F18, 0x0F19},
    {0x0F35, 0x0F35}, {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F3F},
    {0x0F71, 0x0F84}, {0x0F86, 0x0F87}, {0x0F8D, 0x0F97}, {0x0F99, 0x0FBC},
    {0x0FC6, 0x0FC6}, {0x102B, 0x103E}, {0x1056, 0x1059}, {0x105E, 0x1060},
    {0x1062, 0x1064}, {0x1067, 0x106D}, {0x1071, 0x1074}, {0x1082, 0x108D},
    {0x108F, 0x108F}, {0x109A, 0x109D}, {0x135D, 0x135F}, {0x1712, 0x1715},
    {0x1732, 0x1734}, {0x1752, 0x1753}, {0x1772, 0x1773}, {0x17B4, 0x17D3},
    {0x17DD, 0x17DD}, {0x180B, 0x180D}, {0x180F, 0x180F}, {0x1885, 0x1886},
    {0x18A9, 0x18A9}, {0x1920, 0x192B}, {0x1930, 0x193B}, {0x1A17, 0x1A1B},
    {0x1A55, 0x1A5E}, {0x1A60, 0x1A7C}, {0x1A7F, 0x1A7F}, {0x1AB0, 0x1ACE},
    {0x1B00, 0x1B04}, {0x1B34, 0x1B44}, {0x1B6B, 0x1B73}, {0x1B80, 0x1B82},
    {0x1BA1, 0x1BAD}, {0x1BE6, 0x1BF3}, {0x1C24, 0x1C37}, {0x1CD0, 0x1CD2},
    {0x1CD4, 0x1CE8}, {0x1CED, 0x1CED}, {0x1CF4, 0x1CF4}, {0x1CF7, 0x1CF9},
    {0x1DC0, 0x1DFF}, {0x20D0, 0x20F0}, {0x2CEF, 0x2CF1}, {0x2D7F, 0x2D7F},
    {0x2DE0, 0x2DFF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xA66F, 0xA672},
    {0xA674, 0xA67D}, {0xA69E, 0xA69F}, {0xA6F0, 0xA6F1}, {0xA802, 0xA802},
    {0xA806, 0xA806}, {0xA80B, 0xA80B}, {0xA823, 0xA827}, {0xA82C, 0xA82C},
    {0xA880, 0xA881}, {0xA8B4, 0xA8C5}, {0xA8E0, 0xA8F1}, {0xA8FF, 0xA8FF},
    {0xA926, 0xA92D}, {0xA947, 0xA953}, {0xA980, 0xA983}, {0xA9B3, 0xA9C0},
    {0xA9E5, 0xA9E5}, {0xAA29, 0xAA36}, {0xAA43, 0xAA43}, {0xAA4C, 0xAA4D},
    {0xAA7B, 0xAA7D}, {0xAAB0, 0xAAB0}, {0xAAB2, 0xAAB4}, {0xAAB7, 0xAAB8},
    {0xAABE, 0xAABF}, {0xAAC1, 0xAAC1}, {0xAAEB, 0xAAEF}, {0xAAF5, 0xAAF6},
    {0xABE3, 0xABEA}, {0xABEC, 0xABED}, {0xFB1E, 0xFB1E}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A},
    {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A},
    {0x10A3F, 0x10A3F}, {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC},
    {0x10F46, 0x10F50}, {0x10F82, 0x10F85}, {0x11000, 0x11002}, {0x11038, 0x11046},
    {0x11070, 0x11070}, {0x11073, 0x11074}, {0x1107F, 0x11082}, {0x110B0, 0x110BA},
    {0x110C2, 0x110C2}, {0x11100, 0x11102}, {0x11127, 0x11134}, {0x11145, 0x11146},
    {0x11173, 0x11173}, {0x11180, 0x11182}, {0x111B3, 0x111C0}, {0x111C9, 0x111CC},
    {0x111CE, 0x111CF}, {0x1122C, 0x11237}, {0x1123E, 0x1123E}, {0x112DF, 0x112EA},
    {0x11300, 0x11303}, {0x1133B, 0x1133C}, {0x1133E, 0x11344}, {0x11347, 0x11348},
    {0x1134B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11363}, {0x11366, 0x1136C},
    {0x11370, 0x11374}, {0x11435, 0x11446}, {0x1145E, 0x1145E}, {0x114B0, 0x114C3},
    {0x115AF, 0x115B5}, {0x115B8, 0x115C0}, {0x115DC, 0x115DD}, {0x11630, 0x11640},
    {0x116AB, 0x116B7}, {0x1171D, 0x1172B}, {0x1182C, 0x1183A}, {0x11930, 0x11935},
    {0x11937, 0x11938}, {0x1193B, 0x1193E}, {0x11940, 0x11940}, {0x11942, 0x11943},
    {0x119D1, 0x119D7}, {0x119DA, 0x119E0}, {0x119E4, 0x119E4}, {0x11A01, 0x11A0A},
    {0x11A33, 0x11A39}, {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47}, {0x11A51, 0x11A5B},
    {0x11A8A, 0x11A99}, {0x11C2F, 0x11C36}, {0x11C38, 0x11C3F}, {0x11C92, 0x11CA7},
    {0x11CA9, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D},
    {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D8A, 0x11D8E}, {0x11D90, 0x11D91},
    {0x11D93, 0x11D97}, {0x11EF3, 0x11EF6}, {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36},
    {0x16F4F, 0x16F4F}, {0x16F51, 0x16F87}, {0x16F8F, 0x16F92}, {0x16FE4, 0x16FE4},
    {0x16FF0, 0x16FF1}, {0x1BC9D, 0x1BC9E}, {0x1CF00, 0x1CF2D}, {0x1CF30, 0x1CF46},
    {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B},
    {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0x1DA00, 0x1DA36}, {0x1DA3B, 0x1DA6C},
    {0x1DA75, 0x1DA75}, {0x1DA84, 0x1DA84}, {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF},
    {0x1E000, 0x1E006}, {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024},
    {0x1E026, 0x1E02A}, {0x1E130, 0x1E136}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2EF},
    {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A}, {0xE0100, 0xE01EF},
};

static bool is_combining_mark(uint32_t code_point) {
  // Guarantees that upper_bound does not return the first range, so it - 1 below is valid.
  if (code_point < combining_marks[0].first) return false;
  const tcoderange *end = std::end(combining_marks);
  // For 0x0301 it stops at the range starting 0x0483, and the one before, ending 0x036F, contains
  // the value. For 0x0400 it stops at the same place, but 0x036F is too small, so the answer is
  // false.
  const tcoderange *it = std::upper_bound(
      std::begin(combining_marks), end, code_point,
      [](uint32_t value, const tcoderange &range) { return value < range.first; });
  // it points past the last range starting at or before code_point.
  return code_point <= (it - 1)->last;
}

// Returns the bytes taken by the first character together with the combining marks after it: "e"
// followed by CC 81 (U+0301) gives 3. A mark at the very start counts as the character itself, and
// the result is 0 only for empty text.
size_t utf8_char_length(const char *text, size_t length) {
  if (length == 0) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  uint32_t code_point;
  size_t result = decode_utf8(p, length, code_point);
  while (result < length) {
    // Combining marks are never ASCII; stop early on the common case.
    if (p[result] < 0x80) break;
    // A malformed sequence decodes to U+FFFD, which is not in the table, so it ends the character
    // here.
    size_t next = decode_utf8(p + result, length - result, code_point);
    if (!is_combining_mark(code_point)) break;
    result += next;
  }
  return result;
}

namespace {

// The length of the well-formed UTF-8 character at p (1 to 4), or 0 when
// the bytes there are none: a stray continuation byte, an overlong form,
// a surrogate, a value above U+10FFFF or a sequence cut short.
size_t well_formed_utf8_length(const unsigned char* p, const unsigned char* end) {
  // The caller must ensure p < end, as this byte is read before any length check.
  const unsigned char c = *p;
  if (c < 0x80) return 1;
  size_t more = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Comes before the reads of p[1] and beyond, so a sequence cut off by the end of the text is
  // refused without reading past it.
  if (static_cast<size_t>(end - p - 1) < more) return 0;
  // Only this byte can reveal overlong forms, surrogates and values above U+10FFFF; the rest need
  // just the plain continuation range.
  if (p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i <= more; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return more + 1;
}

}  // namespace

// Stops at the first malformed byte; empty text counts as well formed.
bool is_well_formed_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    const size_t n = well_formed_utf8_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// Copies whole characters until the next one would exceed max_bytes, so the result is never cut
// inside a character. Malformed bytes are replaced one at a time, unlike in decode_utf8: E2 82 41
// gives two U+FFFD and then "A".
std::string well_formed_utf8(std::string_view text, size_t max_bytes) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const unsigned char* const end = p + text.size();
  std::string result;
  while (p < end) {
    const size_t n = well_formed_utf8_length(p, end);
    // U+FFFD takes three bytes in UTF-8, so a replaced byte can make the result longer than the
    // input.
    const size_t needed = n == 0 ? 3 : n;
    // Stopping instead of skipping keeps the result a true beginning of the text: with a limit of
    // 4, "abc" and a two-byte letter give "abc", even if a shorter character follows.
    if (result.size() + needed > max_bytes) break;
    if (n == 0) {
      // U+FFFD for the malformed byte.
      result += "\xEF\xBF\xBD";
      ++p;
    } else {
      result.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return result;
}
