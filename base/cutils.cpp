/*
 * Supplies the low-level helpers other code builds on: ASCII case mapping, alignment and bit
 * arithmetic, string editing and tokenising, number formatting, heap copies of strings, LEB128
 * encoding and line input. Many string routines come in two forms, one held to
 * short_string_max_length and one for the whole string, with a shared private body doing the work
 * where the job is complex. Case conversion and case-blind comparison go through two writable
 * global tables, so a change to a table alters their results at once. The tables and the error
 * handler hold usable values from static initialisation; cutils_init puts both back to those
 * values at run time.
 */
#include "base/cutils.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <utility>

#include "base/globals.h"

// A handler stored here stays in force only until cutils_init runs, which puts the fallback back.
tinternalerrorproc internal_error_proc = internal_error_fallback;

// The tables are constant-initialised so that code running in other static
// initialisers can already rely on them.
#define ZEK_UPPER(c) static_cast<unsigned char>((c) >= 'a' && (c) <= 'z' ? (c) - 32 : (c))
#define ZEK_LOWER(c) static_cast<unsigned char>((c) >= 'A' && (c) <= 'Z' ? (c) + 32 : (c))
#define ZEK_ROW(f, b)                                                                  \
  f((b) + 0), f((b) + 1), f((b) + 2), f((b) + 3), f((b) + 4), f((b) + 5), f((b) + 6), \
      f((b) + 7), f((b) + 8), f((b) + 9), f((b) + 10), f((b) + 11), f((b) + 12),      \
      f((b) + 13), f((b) + 14), f((b) + 15)
// Sixteen rows of sixteen give one entry for each byte value, with f applied to the index itself
// at compile time.
#define ZEK_TABLE(f)                                                                  \
  {ZEK_ROW(f, 0),   ZEK_ROW(f, 16),  ZEK_ROW(f, 32),  ZEK_ROW(f, 48),                 \
   ZEK_ROW(f, 64),  ZEK_ROW(f, 80),  ZEK_ROW(f, 96),  ZEK_ROW(f, 112),                \
   ZEK_ROW(f, 128), ZEK_ROW(f, 144), ZEK_ROW(f, 160), ZEK_ROW(f, 176),                \
   ZEK_ROW(f, 192), ZEK_ROW(f, 208), ZEK_ROW(f, 224), ZEK_ROW(f, 240)}

// Must be indexed through unsigned char, since a plain char may be negative. Only a-z change, so
// 97 maps to 65, and bytes from 128 up map to themselves.
unsigned char upper_case_table[256] = ZEK_TABLE(ZEK_UPPER);
unsigned char lower_case_table[256] = ZEK_TABLE(ZEK_LOWER);

#undef ZEK_TABLE
#undef ZEK_ROW
#undef ZEK_LOWER
#undef ZEK_UPPER

// Does not return: std::exit runs the atexit handlers and static destructors, then ends the
// process with status 255.
void internal_error_fallback(int64_t number) {
  std::printf("Internal error %" PRId64 "\n", number);
  std::fflush(stdout);
  std::exit(255);
}

// Applies the same rule as the ZEK_UPPER and ZEK_LOWER macros, so a change to one has to be made
// in the other, or the tables would differ before and after cutils_init.
void build_case_tables() {
  for (unsigned c = 0; c < 256; ++c) {
    upper_case_table[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    lower_case_table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
}

void cutils_init() {
  internal_error_proc = internal_error_fallback;
  build_case_tables();
}

// ---------------------------------------------------------------------------
// Numbers and alignment

int32_t min_int32(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t min_int64(int64_t a, int64_t b) { return a < b ? a : b; }
uint64_t min_qword(uint64_t a, uint64_t b) { return a < b ? a : b; }
int32_t max_int32(int32_t a, int32_t b) { return a > b ? a : b; }
int64_t max_int64(int64_t a, int64_t b) { return a > b ? a : b; }
uint64_t max_qword(uint64_t a, uint64_t b) { return a > b ? a : b; }

// The arithmetic runs on unsigned values so that an overflow wraps instead
// of being undefined.
int32_t align_int32(int32_t value, int32_t alignment) {
  // The mask works only for an alignment that is a power of two: 8 gives m = 7. An alignment of 0
  // gives m = 0 and leaves the value unchanged.
  uint32_t m = static_cast<uint32_t>(alignment > 0 ? alignment - 1 : alignment);
  uint32_t v = static_cast<uint32_t>(value);
  // Both signs move away from zero. With alignment 8, 13 becomes (13 + 7) & ~7 = 16, while -13 has
  // its low bits cleared without the addition and becomes -16.
  if (value >= 0) return static_cast<int32_t>((v + m) & ~m);
  return static_cast<int32_t>(v & ~m);
}

// Follows the same rule as align_int32, in 64 bits.
int64_t align_int64(int64_t value, int64_t alignment) {
  uint64_t m = static_cast<uint64_t>(alignment > 0 ? alignment - 1 : alignment);
  uint64_t v = static_cast<uint64_t>(value);
  if (value >= 0) return static_cast<int64_t>((v + m) & ~m);
  return static_cast<int64_t>(v & ~m);
}

uint64_t align_qword(uint64_t value, uint64_t alignment) {
  // Without this test m would be all ones and every value would come out as 0.
  if (alignment == 0) return value;
  uint64_t m = alignment - 1;
  return (value + m) & ~m;
}

// Isolates the lowest set bit of a | b, which is the largest power of two dividing both. For 24
// and 40 the union is 56 and the result 8; two zeros give 0.
uint32_t largest_common_power_of_two(uint32_t a, uint32_t b) {
  uint32_t x = a | b;
  return x & (0u - x);
}

// Yields 1, 2, 4 or 8. The steps are not plain rounding up: 16 bits give 2, but 11 to 15 bits give
// 4. Zero, negative sizes and sizes above 32 fall through to 8.
int32_t small_size_category(int32_t bit_size) {
  switch (bit_size) {
    case 1: case 2: case 4: case 8:
      return 1;
    case 3: case 5: case 6: case 7: case 9: case 10: case 12: case 16:
      return 2;
    default:
      if (bit_size >= 11 && bit_size <= 32) return 4;
      return 8;
  }
}

// Compares ever wider low parts of a and b, so the lowest differing bit decides and the value with
// a 0 there is the lesser. 6 (110) is less than 5 (101) because bit 0 differs. A limit of 8 looks
// at bits 0 to 2; a limit below 2, or equal low bits, gives false.
bool low_bits_less(uint32_t a, uint32_t b, uint32_t limit) {
  // d runs in 64 bits so that it can pass any 32-bit limit.
  for (uint64_t d = 2; d <= limit; d <<= 1) {
    uint64_t ra = a & (d - 1);
    uint64_t rb = b & (d - 1);
    if (ra != rb) return ra < rb;
  }
  return false;
}

// The minimum is tested first and so beats a smaller maximum: natural 4, minimum 8 and maximum 4
// give 8. A maximum of 0 or less sets no cap.
int32_t clamp_alignment(int32_t natural, int32_t minimum, int32_t maximum) {
  if (minimum >= 1 && minimum >= natural) return minimum;
  if (maximum > 0 && maximum < natural) return maximum;
  return natural;
}

int32_t make_odd(int32_t n) { return n | 1; }

// value & (value - 1) clears the lowest set bit, so it is zero only when a single bit was set. The
// exponent is written only on success; a false result leaves the caller's variable as it was.
bool test_power_of_two(int64_t value, int32_t& exponent) {
  if (value <= 0 || (value & (value - 1)) != 0) return false;
  exponent = __builtin_ctzll(static_cast<uint64_t>(value));
  return true;
}

uint64_t round_up_to_power_of_two(uint64_t value, int32_t& exponent) {
  // Above 2^63 the next power does not fit in 64 bits. Zero is refused in the same way, with
  // result 0 and exponent -1.
  if (value == 0 || value > (uint64_t{1} << 63)) {
    exponent = -1;
    return 0;
  }
  // Subtracting 1 first keeps exact powers in place: 8 becomes 7, which has 3 significant bits,
  // giving 8 again, while 9 becomes 8 and gives 16. The value 1 is handled apart because
  // __builtin_clzll(0) is undefined.
  exponent = value == 1 ? 0 : 64 - __builtin_clzll(value - 1);
  return uint64_t{1} << exponent;
}

namespace {

// The 4-bit values with their bits reversed.
constexpr uint8_t reversed_nibbles[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                          0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

}  // namespace

// Reverses each nibble by lookup and swaps the two: 0x12 turns into 0x40 from its low nibble and
// 0x08 from its high one, together 0x48. The wider forms below do the same with reversed halves.
uint8_t reverse_byte_bits(uint8_t value) {
  return static_cast<uint8_t>((reversed_nibbles[value & 0xF] << 4) | reversed_nibbles[value >> 4]);
}

uint16_t reverse_word_bits(uint16_t value) {
  return static_cast<uint16_t>((reverse_byte_bits(static_cast<uint8_t>(value)) << 8) |
                               reverse_byte_bits(static_cast<uint8_t>(value >> 8)));
}

uint32_t reverse_dword_bits(uint32_t value) {
  return (static_cast<uint32_t>(reverse_word_bits(static_cast<uint16_t>(value))) << 16) |
         reverse_word_bits(static_cast<uint16_t>(value >> 16));
}

// ---------------------------------------------------------------------------
// Case conversion and comparison

namespace {

void convert_in_place(std::string& s, const unsigned char* table) {
  for (char& c : s) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
}

// Stops at the first character the table would alter, so text already in the wanted case is copied
// without a conversion pass.
bool changes_under(const std::string& s, const unsigned char* table) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (table[u] != u) return true;
  }
  return false;
}

}  // namespace

// The constructor cuts the text while copying, so nothing beyond the limit is converted.
std::string upper_short(const std::string& s) {
  std::string r(s, 0, short_string_max_length);
  convert_in_place(r, upper_case_table);
  return r;
}

std::string lower_short(const std::string& s) {
  std::string r(s, 0, short_string_max_length);
  convert_in_place(r, lower_case_table);
  return r;
}

void upper_short_in_place(std::string& s) {
  cut_short(s);
  convert_in_place(s, upper_case_table);
}

std::string upper_string(const std::string& s) {
  if (!changes_under(s, upper_case_table)) return s;
  std::string r(s);
  convert_in_place(r, upper_case_table);
  return r;
}

// Converts the caller's own buffer and moves it out, avoiding a new allocation. The argument is
// left in a moved-from state.
std::string upper_string(std::string&& s) {
  convert_in_place(s, upper_case_table);
  return std::move(s);
}

std::string lower_string(const std::string& s) {
  if (!changes_under(s, lower_case_table)) return s;
  std::string r(s);
  convert_in_place(r, lower_case_table);
  return r;
}

std::string lower_string(std::string&& s) {
  convert_in_place(s, lower_case_table);
  return std::move(s);
}

// Works from its own list of byte values and does not consult lower_case_table, so rebuilding that
// table has no effect here. Bytes above 127 that are not listed come back unchanged.
char lower_char_extended(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  switch (u) {
    case 128: u = 135; break;
    case 142: u = 132; break;
    case 143: u = 134; break;
    case 144: u = 130; break;
    case 153: u = 148; break;
    case 154: u = 129; break;
    case 165: u = 164; break;
    case 226: u = 231; break;
    case 228: u = 229; break;
    case 232: u = 227; break;
    default:
      if (u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u + 32);
      break;
  }
  return static_cast<char>(u);
}

// Only the sign of the result is meaningful: it is either the difference of the first unequal
// bytes, taken as unsigned, or the difference in length. "ab" against "abc" gives -1.
int32_t compare_short(const std::string& a, const std::string& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < n; ++k) {
    int32_t d = static_cast<int32_t>(static_cast<unsigned char>(a[k])) -
                static_cast<int32_t>(static_cast<unsigned char>(b[k]));
    if (d != 0) return d;
  }
  return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

// Folding goes to upper case, which fixes where the characters between 'Z' and 'a' sort: '_' (95)
// comes after 'a', which is compared as 65.
int32_t compare_text_short(const std::string& a, const std::string& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < n; ++k) {
    int32_t d = static_cast<int32_t>(upper_case_table[static_cast<unsigned char>(a[k])]) -
                static_cast<int32_t>(upper_case_table[static_cast<unsigned char>(b[k])]);
    if (d != 0) return d;
  }
  return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

int32_t compare_byte_ranges(const void* p, const void* q, std::size_t length_p,
                            std::size_t length_q) {
  std::size_t n = length_p < length_q ? length_p : length_q;
  // memcmp must not be given null pointers even for zero bytes, so an empty range skips the call
  // and is ordered by length alone.
  if (n > 0) {
    int c = std::memcmp(p, q, n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (length_p == length_q) return 0;
  return length_p < length_q ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Strings

namespace {

// Shared body of the replace routines.  The search restarts from the front
// after each replacement and stops when it finds the pattern where it made
// the previous replacement.  Two guards make it end in every case:
//  - a replacement that contains the pattern would be found again forever,
//    so then every occurrence is replaced once in a single left-to-right
//    pass instead;
//  - a replacement that forms new occurrences with its neighbours can
//    cascade without end ("ab" -> "bbaa"); the number of replacements is
//    capped far above what any text of that length needs otherwise.
// subject is the text searched: s itself, or its upper-cased copy for the
// case-insensitive forms (kept in step with s).
void replace_loop(std::string& s, std::string* upper_copy, const std::string& find_pattern,
                  const std::string& replacement, std::size_t limit) {
  // An empty pattern would be found at every position.
  if (find_pattern.empty()) return;
  std::string upper_replacement;
  // Case mapping works byte for byte and keeps the length, so the same position and pattern length
  // apply to both s and its upper-cased copy.
  if (upper_copy != nullptr) upper_replacement = upper_string(replacement);
  const std::string& find_replacement = upper_copy != nullptr ? upper_replacement : replacement;
  std::string& subject = upper_copy != nullptr ? *upper_copy : s;
  const std::size_t plen = find_pattern.size();

  auto replace_at = [&](std::size_t q) {
    s.replace(q, plen, replacement);
    if (upper_copy != nullptr) upper_copy->replace(q, plen, upper_replacement);
    // Cutting after each replacement keeps a growing text within the limit. With npos as the limit
    // this test cannot succeed, which is how the unlimited forms are expressed.
    if (s.size() > limit) {
      s.resize(limit);
      if (upper_copy != nullptr) upper_copy->resize(limit);
    }
  };

  // The test uses the upper-cased replacement when case is ignored, so replacing "a" by "A" also
  // takes the single-pass route.
  if (find_replacement.find(find_pattern) != std::string::npos) {
    std::size_t from = 0;
    // The cut in replace_at can leave from beyond the end of the text, which ends the pass.
    while (from < subject.size()) {
      std::size_t q = subject.find(find_pattern, from);
      if (q == std::string::npos) break;
      replace_at(q);
      // Steps over the inserted text so that it is not searched again: "a" to "aa" turns "aba"
      // into "aabaa".
      from = q + replacement.size();
    }
    return;
  }

  std::size_t budget = 4 * s.size() + 1024;
  std::size_t previous = std::string::npos;
  std::size_t from = 0;
  while (budget-- > 0) {
    // Nothing before previous - plen + 1 can match: the text there is
    // unchanged and held no occurrence before the last replacement.
    std::size_t q = subject.find(find_pattern, from);
    // Finding the pattern again at the same spot ends the work: "ab" to "a" turns "abb" into "ab"
    // and stops there. A match elsewhere carries on: "ab" to "" reduces "aabb" to "ab" and then to
    // nothing.
    if (q == std::string::npos || q == previous) break;
    replace_at(q);
    previous = q;
    // Backs up just far enough for a match that overlaps the replaced spot: q = 5 with a pattern
    // of 3 restarts at 3. The comparison keeps the unsigned subtraction from wrapping below zero.
    from = q + 1 > plen ? q + 1 - plen : 0;
  }
}

}  // namespace

void replace_all(std::string& s, const std::string& pattern, const std::string& replacement) {
  replace_loop(s, nullptr, pattern, replacement, std::string::npos);
}

void replace_all_short(std::string& s, const std::string& pattern,
                       const std::string& replacement) {
  // The cut comes before the search, so an occurrence reaching past the limit is not seen.
  cut_short(s);
  replace_loop(s, nullptr, pattern, replacement, short_string_max_length);
}

void replace_all_ignoring_case(std::string& s, const std::string& pattern,
                               const std::string& replacement) {
  // Matches are looked up in the upper-cased copy while s itself is edited, so the untouched text
  // keeps its original case.
  std::string upper_copy = upper_string(s);
  replace_loop(s, &upper_copy, upper_string(pattern), replacement, std::string::npos);
}

void replace_all_ignoring_case_short(std::string& s, const std::string& pattern,
                                     const std::string& replacement) {
  cut_short(s);
  std::string upper_copy = upper_string(s);
  replace_loop(s, &upper_copy, upper_string(pattern), replacement, short_string_max_length);
}

// A single forward scan; i and j are 1-based positions in pattern and text.
// A star takes text characters while the next pattern character does not
// match; it is not backtracked, which suffices for patterns of the form
// "prefix*".  A "?" in the text matches any pattern character.
bool matches_wildcard(const std::string& pattern, const std::string& text) {
  const std::size_t plen = pattern.size();
  const std::size_t slen = text.size();
  // An empty pattern matches only an empty text.
  if (plen == 0) return slen == 0;
  auto P = [&](std::size_t k) { return pattern[k - 1]; };
  auto S = [&](std::size_t k) { return text[k - 1]; };
  std::size_t i = 0;
  std::size_t j = 0;
  bool found = true;
  for (;;) {
    ++i;
    if (i > plen) break;
    ++j;
    if (j > slen) break;
    switch (P(i)) {
      case '?':
        found = true;
        break;
      case '*':
        found = true;
        if (i == plen) {
          // A star at the end of the pattern takes all the remaining text at once.
          j = slen;
        } else if (P(i + 1) != S(j)) {
          // Stepping i back makes the next round meet the same star with the next text character.
          // At the last character it is not stepped back, so the loop can move on and end.
          if (j < slen) --i;
        } else {
          if (j > 1) --j;
        }
        break;
      default:
        found = P(i) == S(j) || S(j) == '?';
        break;
    }
    if (!found) break;
  }
  // A match needs the whole text used up and the pattern either finished or standing at a final
  // star. "ab*" matches "ab" this way: the text runs out just as i reaches the star.
  return found && j >= slen && (i > plen || (i == plen && P(i) == '*'));
}

std::string group_thousands(int32_t value) {
  // Work on the magnitude as unsigned so that the smallest int32 has one.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[16];
  int n = 0;
  // The loop body runs at least once, so 0 produces the digit "0".
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string result;
  result.reserve(static_cast<std::size_t>(n + n / 3 + 1));
  if (value < 0) result.push_back('-');
  // Digits were stored lowest first, so k is the number of digits still to come, and a dot follows
  // whenever that is a non-zero multiple of 3. 1234567 gives "1.234.567".
  for (int k = n - 1; k >= 0; --k) {
    result.push_back(digits[k]);
    if (k > 0 && k % 3 == 0) result.push_back('.');
  }
  return result;
}

// Fills from the right and keeps the leading zeros, so the result has eight characters for any
// value: 255 gives "000000FF".
std::string upper_hex8(uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = digits[value & 15];
    value >>= 4;
  }
  return text;
}

// Positions are 1-based, which leaves 0 free to mean not found; the two searches below follow the
// same convention.
int32_t last_char_position(char c, const std::string& s) {
  std::size_t k = s.rfind(c);
  return k == std::string::npos ? 0 : static_cast<int32_t>(k + 1);
}

int32_t last_substring_position(const std::string& sub, const std::string& s) {
  // rfind reports an empty pattern as found at the end of the text, so that case is turned into
  // not found here.
  if (sub.empty() || sub.size() > s.size()) return 0;
  std::size_t k = s.rfind(sub);
  return k == std::string::npos ? 0 : static_cast<int32_t>(k + 1);
}

int64_t first_char_in_set(const tcharset& set, const std::string& s) {
  for (std::size_t k = 0; k < s.size(); ++k)
    if (set.contains(s[k])) return static_cast<int64_t>(k + 1);
  return 0;
}

namespace {

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's characters and must not outlive them.
std::string_view trimmed(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && is_space_or_tab(s[first])) ++first;
  while (last > first && is_space_or_tab(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// Removes leading and trailing blanks from s itself.
void trim_in_place(std::string& s) {
  // The tail goes first so that the erase at the front has fewer characters to move.
  std::size_t last = s.size();
  while (last > 0 && is_space_or_tab(s[last - 1])) --last;
  s.resize(last);
  std::size_t first = 0;
  while (first < s.size() && is_space_or_tab(s[first])) ++first;
  s.erase(0, first);
}

// Removes the first token from s and returns it, leaving the rest in s. With ',' as separator,
// "a,b" returns "a" and leaves "b"; with no separator the whole text is the token and s ends up
// empty. A leading quote of either kind makes separators inside it ordinary text.
std::string take_token_impl(std::string& s, char separator) {
  trim_in_place(s);
  std::string result;
  if (!s.empty() && (s[0] == '"' || s[0] == '\'')) {
    const char quote = s[0];
    std::size_t k = 1;
    while (k < s.size()) {
      if (s[k] == quote) {
        if (k + 1 < s.size() && s[k + 1] == quote) {
          // A doubled quote stands for one.
          s.erase(k, 1);
        } else {
          // Both quotes are dropped. Whatever follows the closing one, a separator included, stays
          // in s.
          result.assign(s, 1, k - 1);
          s.erase(0, k + 1);
          return result;
        }
      }
      ++k;
    }
    // No closing quote: everything is the token.
    result.swap(s);
    // The opening quote is still part of this token, and s is now empty.
    return result;
  }
  std::size_t k = s.find(separator);
  if (k == std::string::npos) {
    result.swap(s);
    return result;
  }
  result.assign(s, 0, k);
  s.erase(0, k + 1);
  return result;
}

}  // namespace

std::string trim_blanks(const std::string& s) {
  // Trimming precedes the cut, so leading blanks do not use up the permitted length.
  std::string_view t = trimmed(s);
  return std::string(t.substr(0, short_string_max_length));
}

std::string trim_blanks_string(const std::string& s) { return std::string(trimmed(s)); }

std::string blank_string(int32_t n) {
  if (n <= 0) return std::string();
  return std::string(static_cast<std::size_t>(min_int32(n, static_cast<int32_t>(short_string_max_length))), ' ');
}

// Widens only: text longer than width is kept, up to the short limit, and a width of zero or less
// adds nothing.
std::string pad_right(const std::string& s, int32_t width) {
  std::string r(s, 0, short_string_max_length);
  if (width > static_cast<int32_t>(short_string_max_length)) width = static_cast<int32_t>(short_string_max_length);
  if (width > 0 && r.size() < static_cast<std::size_t>(width)) r.resize(static_cast<std::size_t>(width), ' ');
  return r;
}

std::string pad_right_string(const std::string& s, int32_t width) {
  std::string r(s);
  if (width > 0 && r.size() < static_cast<std::size_t>(width)) r.resize(static_cast<std::size_t>(width), ' ');
  return r;
}

std::string take_token(std::string& s, char separator) {
  // The cut changes the caller's string, so the remainder left after the token is bounded too.
  cut_short(s);
  return take_token_impl(s, separator);
}

std::string take_token_string(std::string& s, char separator) {
  return take_token_impl(s, separator);
}

std::string real_to_text(long double value) {
  if (std::isnan(value)) return "Nan";
  // Infinities and NaN print without an exponent, so they have to leave before the search for 'e'
  // below.
  if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";
  // 19 significant digits: what the 64-bit mantissa of an extended holds.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.18Le", value);
  std::string_view text(buffer);
  std::size_t e = text.find('e');
  std::string result;
  result.reserve(32);
  // A blank takes the place of the minus sign, so both signs give the same width: 1.5 becomes "
  // 1.500000000000000000E+0000".
  if (text[0] != '-') result.push_back(' ');
  result.append(text.substr(0, e));
  result.push_back('E');
  result.push_back(text[e + 1]);  // exponent sign
  std::string_view exponent_digits = text.substr(e + 2);
  // printf writes at least two exponent digits; the rest is filled up to four.
  for (std::size_t k = exponent_digits.size(); k < 4; ++k) result.push_back('0');
  result.append(exponent_digits);
  return result;
}

std::string qword_to_text(uint64_t value) { return std::to_string(value); }
std::string int64_to_text(int64_t value) { return std::to_string(value); }
std::string int32_to_text(int32_t value) { return std::to_string(value); }

std::string int64_to_signed_text(int64_t value) {
  std::string r = std::to_string(value);
  if (value >= 0) r.insert(r.begin(), '+');
  return r;
}

// Accepts leading blanks, one sign, an optional base prefix and then digits to the very end, so a
// trailing blank makes it false. "-2147483648" and "$FFFFFFFF" pass, "2147483648" does not.
bool is_int32_text(const std::string& text) {
  std::size_t k = 0;
  const std::size_t n = text.size();
  while (k < n && is_space_or_tab(text[k])) ++k;
  bool negative = false;
  if (k < n && (text[k] == '+' || text[k] == '-')) {
    negative = text[k] == '-';
    ++k;
  }
  uint32_t base = 10;
  if (k < n && text[k] == '$') {
    base = 16;
    ++k;
  } else if (k < n && text[k] == '&') {
    base = 8;
    ++k;
  } else if (k < n && text[k] == '%') {
    base = 2;
    ++k;
  } else if (k + 1 < n && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X')) {
    base = 16;
    k += 2;
  }
  // A sign or prefix with no digits after it is not a number.
  if (k >= n) return false;
  // Decimal texts must fit the signed range; the other bases may use all 32
  // bits, as the runtime reads them as the bit pattern of the value.
  const uint64_t max_magnitude =
      base != 10 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (; k < n; ++k) {
    char c = text[k];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
    if (digit >= base) return false;
    magnitude = magnitude * base + digit;
    // Testing after each digit also keeps the 64-bit sum from overflowing, as it starts each step
    // at no more than 32 bits and grows by a factor of at most 16.
    if (magnitude > max_magnitude) return false;
  }
  return true;
}

// Only characters in set are escaped, so a backslash passes through bare unless set contains it.
// Line breaks in set turn into a backslash and a letter, which keeps the result on one line.
std::string escape_with_backslash(const std::string& s, const tcharset& set) {
  std::string r;
  r.reserve(s.size() + 8);
  for (char c : s) {
    if (!set.contains(c)) {
      r.push_back(c);
    } else if (c == '\n') {
      r.append("\\n");
    } else if (c == '\r') {
      r.append("\\r");
    } else {
      r.push_back('\\');
      r.push_back(c);
    }
  }
  // The limit applies to the escaped text, not to the input.
  cut_short(r);
  return r;
}

std::string escape_octal(const std::string& s, const tcharset& set) {
  std::string r;
  r.reserve(s.size() + 8);
  for (char c : s) {
    if (!set.contains(c)) {
      r.push_back(c);
      continue;
    }
    unsigned code = static_cast<unsigned char>(c);
    char buffer[8];
    // Codes below 64 get three octal digits and the others four: 10 gives \012 and 65 gives \0101.
    // The longest form, \0377, fits the buffer with its terminator.
    std::snprintf(buffer, sizeof buffer, code < 64 ? "\\%03o" : "\\%04o", code);
    r.append(buffer);
  }
  cut_short(r);
  return r;
}

// Collects into a separate text and swaps it in only at the closing quote, so s is untouched when
// the result is false. 'it''s' yields it's, and anything after the closing quote is dropped.
bool unquote_string(std::string& s) {
  if (s.empty() || s[0] != '\'') return false;
  std::string text;
  for (std::size_t k = 1; k < s.size(); ++k) {
    if (s[k] != '\'') {
      text.push_back(s[k]);
    } else if (k + 1 < s.size() && s[k + 1] == '\'') {
      text.push_back('\'');
      ++k;
    } else {
      s.swap(text);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Heap copies

namespace {

// The caller owns the block, which comes from new[] and so has to go back through delete[], as
// dispose_pchar does. Zero bytes inside the data are copied like any others, so C string functions
// may see a shorter text.
char* new_pchar(const char* data, std::size_t length) {
  char* p = new char[length + 1];
  if (length > 0) std::memcpy(p, data, length);
  p[length] = '\0';
  return p;
}

}  // namespace

char* short_to_new_pchar(const std::string& s) { return new_pchar(s.data(), s.size()); }
char* string_to_new_pchar(const std::string& s) { return new_pchar(s.data(), s.size()); }
char* string_to_new_pchar_exact(const std::string& s) { return new_pchar(s.data(), s.size()); }

char* join_to_new_pchar(const void* bytes, const char* text, std::size_t bytes_length,
                        std::size_t text_length) {
  char* p = new char[bytes_length + text_length + 1];
  if (bytes_length > 0) std::memcpy(p, bytes, bytes_length);
  if (text_length > 0) std::memcpy(p + bytes_length, text, text_length);
  p[bytes_length + text_length] = '\0';
  return p;
}

// The layout is a length byte followed by the characters, with no terminator: "abc" takes four
// bytes, the first being 3. Longer text is cut to the limit.
char* new_short_string(const std::string& s) {
  std::size_t length = s.size() < short_string_max_length ? s.size() : short_string_max_length;
  char* p = new char[length + 1];
  p[0] = static_cast<char>(static_cast<unsigned char>(length));
  if (length > 0) std::memcpy(p + 1, s.data(), length);
  return p;
}

char* string_to_new_short_string(const std::string& s) { return new_short_string(s); }

// delete[] accepts null and p is reset, so a second call through the same variable does nothing.
// Other copies of the pointer are not reset.
void dispose_pchar(char*& p) {
  delete[] p;
  p = nullptr;
}

void dispose_short_string(char*& p) {
  delete[] p;
  p = nullptr;
}

// ---------------------------------------------------------------------------
// LEB128

int32_t leb128_size_unsigned(uint64_t value) {
  // Starts at 1 because zero still takes a byte. 127 needs one byte and 128 needs two.
  int32_t n = 1;
  while ((value >>= 7) != 0) ++n;
  return n;
}

int32_t leb128_size_signed(int64_t value) {
  // Folds the sign into bit 0 so that the magnitude plus one sign bit is
  // counted in 7-bit groups.  (value >> 63 is an arithmetic shift.)
  uint64_t folded = static_cast<uint64_t>(value ^ (value >> 63)) << 1;
  // 63 and -64 both fold to 126 and need one byte; 64 folds to 128 and needs two.
  return leb128_size_unsigned(folded);
}

// Writes the low seven bits first, with bit 7 set on all bytes but the last: 300 gives AC 02 in
// hex. A larger minimum_length pads without changing the value, so 1 padded to three bytes is 81
// 80 00. The buffer must hold the longer of the natural size and the minimum.
int32_t leb128_write_unsigned(uint64_t value, uint8_t* buffer, int32_t minimum_length) {
  int32_t count = 0;
  do {
    uint8_t b = static_cast<uint8_t>(value & 127);
    value >>= 7;
    ++count;
    if (value != 0 || count < minimum_length) b |= 128;
    buffer[count - 1] = b;
  } while (value != 0 || count < minimum_length);
  return count;
}

int32_t leb128_write_signed(int64_t value, uint8_t* buffer, int32_t minimum_length) {
  int32_t count = 0;
  bool more;
  do {
    uint8_t b = static_cast<uint8_t>(value & 127);
    value >>= 7;  // arithmetic shift
    ++count;
    // A reader extends the sign from bit 6 of the last byte, so writing may stop only when the
    // remaining value equals that extension. 64 leaves 0 but has bit 6 set, so a second byte
    // follows: C0 00. Padding a negative number repeats its sign bits: -1 in two bytes is FF 7F.
    const int64_t sign_extension = (b & 64) != 0 ? -1 : 0;
    more = count < minimum_length || value != sign_extension;
    if (more) b |= 128;
    buffer[count - 1] = b;
  } while (more);
  return count;
}

// ---------------------------------------------------------------------------
// Lines of text files

ttextlineresult read_text_line(std::istream& in, std::string& line, bool cr_ends) {
  line.clear();
  using traits = std::char_traits<char>;
  int c = in.get();
  // Only an end of input before the first character counts as the end; a last line without a line
  // break is still returned as a line.
  if (c == traits::eof()) return tl_end;
  while (c != traits::eof() && c != '\n') {
    if (c == '\r' && cr_ends) {
      // Takes the line feed of a CR LF pair as well, which would otherwise be read as an extra
      // empty line. When cr_ends is false, a carriage return is stored as part of the line.
      if (in.peek() == '\n') in.get();
      break;
    }
    // A line of exactly the maximum length still passes, because its line break ends the loop
    // before this test. On failure line holds the characters read up to the limit, and the rest
    // stays unread in the stream.
    if (line.size() >= max_text_file_line_length) return tl_too_long;
    line.push_back(static_cast<char>(c));
    c = in.get();
  }
  return tl_line;
}

// Both queries read active_settings at the time of the call, so an answer can change whenever the
// settings do.
bool global_switch(tglobalswitch s) { return active_settings.global_switch_set.contains(s); }
bool optimizer_on(toptimizerswitch s) { return active_settings.optimizer_switch_set.contains(s); }
