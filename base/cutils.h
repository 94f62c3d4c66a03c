#ifndef ZEK_BASE_CUTILS_H
#define ZEK_BASE_CUTILS_H

// General routines: numbers and alignment, case tables, strings, LEB128 and
// the internal-error procedure variable of the base services.
//
// Short strings are std::string values of at most 255 characters: routines
// whose result is a short string cut it there.  Long strings are std::string
// without a limit.  Positions in strings count from 1; 0 means "none".

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

// The longest text a short string holds.
inline constexpr std::size_t short_string_max_length = 255;

// Reports an internal error.  Starts as internal_error_fallback; the message
// system installs its own report when it starts.  Never returns.
using tinternalerrorproc = void (*)(int64_t number);
extern tinternalerrorproc internal_error_proc;

// Writes "Internal error <number>" to standard output and ends the process
// with exit code 255.
[[noreturn]] void internal_error_fallback(int64_t number);

// ASCII-only case tables: only a-z and A-Z change case.  They are filled at
// compile time, so they are usable from any static initialiser;
// build_case_tables fills them again (it is idempotent).
extern unsigned char upper_case_table[256];
extern unsigned char lower_case_table[256];

void build_case_tables();

// Start-up of this unit: installs internal_error_fallback as the internal
// error procedure and builds the case tables.
void cutils_init();

// A set of byte-sized characters.
class tcharset {
public:
  constexpr tcharset() = default;
  tcharset(std::initializer_list<char> chars) {
    for (char c : chars) include(c);
  }
  // Every character of the text.
  explicit tcharset(std::string_view chars) {
    for (char c : chars) include(c);
  }
  // The characters first .. last (inclusive).
  static tcharset range(unsigned char first, unsigned char last) {
    tcharset s;
    s.include_range(first, last);
    return s;
  }

  void include(char c) { bits_.set(static_cast<unsigned char>(c)); }
  void exclude(char c) { bits_.reset(static_cast<unsigned char>(c)); }
  void include_range(unsigned char first, unsigned char last) {
    for (unsigned c = first; c <= last; ++c) bits_.set(c);
  }
  bool contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }
  bool empty() const { return bits_.none(); }
  std::size_t count() const { return bits_.count(); }

  tcharset operator+(const tcharset& o) const { return tcharset(bits_ | o.bits_); }
  tcharset operator*(const tcharset& o) const { return tcharset(bits_ & o.bits_); }
  tcharset operator-(const tcharset& o) const { return tcharset(bits_ & ~o.bits_); }
  bool operator==(const tcharset& o) const { return bits_ == o.bits_; }

private:
  explicit tcharset(const std::bitset<256>& bits) : bits_(bits) {}
  std::bitset<256> bits_;
};

// ---------------------------------------------------------------------------
// Numbers and alignment

int32_t min_int32(int32_t a, int32_t b);
int64_t min_int64(int64_t a, int64_t b);
uint64_t min_qword(uint64_t a, uint64_t b);
int32_t max_int32(int32_t a, int32_t b);
int64_t max_int64(int64_t a, int64_t b);
uint64_t max_qword(uint64_t a, uint64_t b);

// Rounds up to a multiple of a positive alignment; negative values round
// towards minus infinity.  An alignment of 0 leaves the value unchanged.
int32_t align_int32(int32_t value, int32_t alignment);
int64_t align_int64(int64_t value, int64_t alignment);
uint64_t align_qword(uint64_t value, uint64_t alignment);

// The largest power of two dividing both (the lowest set bit of a | b);
// 0 when both are 0.
uint32_t largest_common_power_of_two(uint32_t a, uint32_t b);

// The byte size (1, 2, 4 or 8) of the load unit for one element of the
// given bit size in a bit-packed array.
int32_t small_size_category(int32_t bit_size);

// Compares a mod d and b mod d for d = 2, 4, 8, ... up to limit; at the
// first d where they differ, true when a's remainder is the smaller.
bool low_bits_less(uint32_t a, uint32_t b, uint32_t limit);

// The alignment to use for a field or variable: raised to a minimum,
// lowered to a maximum.
int32_t clamp_alignment(int32_t natural, int32_t minimum, int32_t maximum);

int32_t make_odd(int32_t n);

// True for a positive power of two, setting exponent; exponent is left
// unchanged otherwise.
bool test_power_of_two(int64_t value, int32_t& exponent);

// The least power of two >= value with its exponent, for 1 <= value <= 2^63;
// otherwise 0 with exponent -1.
uint64_t round_up_to_power_of_two(uint64_t value, int32_t& exponent);

uint8_t reverse_byte_bits(uint8_t value);
uint16_t reverse_word_bits(uint16_t value);
uint32_t reverse_dword_bits(uint32_t value);

// ---------------------------------------------------------------------------
// Character classes (ASCII only)

constexpr bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// A letter or "_", and those or a digit.
constexpr bool is_identifier_start(unsigned char c) { return is_letter(c) || c == '_'; }
constexpr bool is_identifier_char(unsigned char c) { return is_identifier_start(c) || is_digit(c); }

// ---------------------------------------------------------------------------
// The switches in force (active_settings)

enum tglobalswitch : uint8_t;
enum toptimizerswitch : uint8_t;

bool global_switch(tglobalswitch s);
bool optimizer_on(toptimizerswitch s);

// ---------------------------------------------------------------------------
// Case conversion and comparison (ASCII only, through the tables)

inline char upper_char(char c) {
  return static_cast<char>(upper_case_table[static_cast<unsigned char>(c)]);
}
inline char lower_char(char c) {
  return static_cast<char>(lower_case_table[static_cast<unsigned char>(c)]);
}

std::string upper_short(const std::string& s);
std::string lower_short(const std::string& s);
void upper_short_in_place(std::string& s);

// Converted copies of long strings.  The rvalue forms convert the given
// string in its own buffer, so a string passed by std::move comes back
// without being copied.
std::string upper_string(const std::string& s);
std::string upper_string(std::string&& s);
std::string lower_string(const std::string& s);
std::string lower_string(std::string&& s);

// Lower case of a character including the accented capitals of the DOS
// code page 437.
char lower_char_extended(char c);

// Byte comparison of the common length, then length(a) - length(b).
int32_t compare_short(const std::string& a, const std::string& b);
// compare_short of the upper-cased texts.
int32_t compare_text_short(const std::string& a, const std::string& b);
// -1, 0 or 1: the bytes of the common length, then the lengths.
int32_t compare_byte_ranges(const void* p, const void* q, std::size_t length_p,
                            std::size_t length_q);

// ---------------------------------------------------------------------------
// Strings

// Replaces every occurrence of pattern (exact case) by replacement.  The
// search starts again from the front after each replacement, so a
// replacement that completes an occurrence with its neighbours is replaced
// as well.
void replace_all(std::string& s, const std::string& pattern, const std::string& replacement);
void replace_all_short(std::string& s, const std::string& pattern,
                       const std::string& replacement);
// The same, finding the pattern regardless of ASCII letter case.
void replace_all_ignoring_case(std::string& s, const std::string& pattern,
                               const std::string& replacement);
void replace_all_ignoring_case_short(std::string& s, const std::string& pattern,
                                     const std::string& replacement);

// Wildcard match: "?" matches one character, "*" any run.  Built for
// patterns that are a prefix followed by "*", such as ".text*".
bool matches_wildcard(const std::string& pattern, const std::string& text);

// Decimal text with "." between groups of three digits: -1.234.567.
std::string group_thousands(int32_t value);
// The value as 8 upper-case hexadecimal digits.
std::string upper_hex8(uint32_t value);

int32_t last_char_position(char c, const std::string& s);
int32_t last_substring_position(const std::string& sub, const std::string& s);
int64_t first_char_in_set(const tcharset& set, const std::string& s);

// Without leading and trailing spaces and tabs.
std::string trim_blanks(const std::string& s);
std::string trim_blanks_string(const std::string& s);

// n spaces (at most 255; none for n <= 0).
std::string blank_string(int32_t n);
// Spaces appended up to the width.
std::string pad_right(const std::string& s, int32_t width);
std::string pad_right_string(const std::string& s, int32_t width);

// Takes the next token off s: a quoted text ("..." or '...', doubled quotes
// standing for one) or the text up to the separator.  s loses the token.
std::string take_token(std::string& s, char separator);
std::string take_token_string(std::string& s, char separator);

// Scientific notation as the Pascal runtime writes an extended value:
// " 1.500000000000000000E+0000", "-2.5...E-0003", "Nan", "+Inf", "-Inf".
std::string real_to_text(long double value);
std::string qword_to_text(uint64_t value);
std::string int64_to_text(int64_t value);
std::string int32_to_text(int32_t value);
// With "+" in front of values >= 0.
std::string int64_to_signed_text(int64_t value);

// True when the whole text reads as a 32-bit integer: leading blanks, an
// optional sign, then decimal digits, or "$"/"0x" hexadecimal, "&" octal or
// "%" binary digits.
bool is_int32_text(const std::string& text);

// Line feed -> "\n" and carriage return -> "\r" when in the set; other
// characters of the set get a backslash in front.
std::string escape_with_backslash(const std::string& s, const tcharset& set);
// Characters of the set become a backslash and their octal code (3 digits
// below 64, 4 digits from 64 on).
std::string escape_octal(const std::string& s, const tcharset& set);

// 'text' with doubled quotes -> text; false and s unchanged when s is not
// a closed quoted text.
bool unquote_string(std::string& s);

// ---------------------------------------------------------------------------
// Heap copies; the caller frees them with dispose_pchar or
// dispose_short_string.

// Zero-terminated copy.
char* short_to_new_pchar(const std::string& s);
char* string_to_new_pchar(const std::string& s);
char* string_to_new_pchar_exact(const std::string& s);
// The bytes, then the text and a terminating 0.
char* join_to_new_pchar(const void* bytes, const char* text, std::size_t bytes_length,
                        std::size_t text_length);
// Length byte followed by the characters (cut to 255).
char* new_short_string(const std::string& s);
char* string_to_new_short_string(const std::string& s);
void dispose_pchar(char*& p);
void dispose_short_string(char*& p);

// ---------------------------------------------------------------------------
// LEB128

int32_t leb128_size_unsigned(uint64_t value);
int32_t leb128_size_signed(int64_t value);
// Writes the value, padded to at least minimum_length bytes, and returns the
// number of bytes written.  minimum_length 0 gives the shortest encoding.
int32_t leb128_write_unsigned(uint64_t value, uint8_t* buffer, int32_t minimum_length);
int32_t leb128_write_signed(int64_t value, uint8_t* buffer, int32_t minimum_length);

// ---------------------------------------------------------------------------
// Lines of text files

// The longest line read from a text file (configuration, response, message
// and code-page map files): 1 MB.  A special file such as /dev/zero never
// ends its line; a longer line ends the reading with an error instead.
inline constexpr std::size_t max_text_file_line_length = std::size_t{1} << 20;

enum ttextlineresult { tl_line, tl_end, tl_too_long };

// Reads the next line up to a line feed, which is not kept; with cr_ends a
// carriage return (alone or before a line feed) ends the line as well.
// tl_end at the end of the input with nothing read; tl_too_long, with the
// rest of the line left unread, when the line is longer than
// max_text_file_line_length.  A read error sets the stream's badbit and
// reads as the end.
ttextlineresult read_text_line(std::istream& in, std::string& line, bool cr_ends);

// Cuts the text to the longest a short string holds.
inline void cut_short(std::string& s) {
  if (s.size() > short_string_max_length) s.resize(short_string_max_length);
}

// The text cut to the longest a short string holds (255 characters).
inline std::string short_text(const std::string& text) {
  return text.size() > 255 ? text.substr(0, 255) : text;
}

// A blank between words: a space, a tab or a line end.
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the value is a positive power of two.
inline bool is_power_of_two(int64_t value) { return value > 0 && (value & (value - 1)) == 0; }

#endif
