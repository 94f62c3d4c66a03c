/*
 * Checks helpers for numbers, text, heap copies, LEB128 and line reading against literal results,
 * mostly as tables whose loops put the input into the failure message. Several string helpers come
 * in two forms, one cut at 255 characters and one that keeps the full length, and inputs of 200 to
 * 400 characters tell them apart. Search results count from 1, with 0 for nothing found. LEB128
 * output passes through two small wrappers and is read back by a decoder defined here, so the
 * round trip does not rely on the tested code alone. Heap copies belong to the caller, who hands
 * them to the matching dispose function.
 */
#include "base/cutils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The writer returns how many bytes it stored, and only those are copied. A minimum above 16 would
// overrun the buffer. A 64-bit value by itself needs at most 10 bytes.
std::vector<uint8_t> leb_unsigned(uint64_t value, int32_t minimum) {
  uint8_t buffer[16];
  int32_t n = leb128_write_unsigned(value, buffer, minimum);
  return std::vector<uint8_t>(buffer, buffer + n);
}

// The signed counterpart, with the same limit of 16 on the minimum.
std::vector<uint8_t> leb_signed(int64_t value, int32_t minimum) {
  uint8_t buffer[16];
  int32_t n = leb128_write_signed(value, buffer, minimum);
  return std::vector<uint8_t>(buffer, buffer + n);
}

// Decodes what the writers produce, for round-trip checks.
int64_t read_signed(const std::vector<uint8_t>& bytes) {
  // Collected unsigned, so that shifting bits into the top position is well defined.
  uint64_t result = 0;
  unsigned shift = 0;
  uint8_t b = 0;
  // After the loop b still holds the last byte, whose bit 6 is the sign of the whole number.
  for (uint8_t x : bytes) {
    b = x;
    // The tenth byte is shifted by 63, so only its lowest bit survives. The test keeps longer
    // input from shifting by 64 or more, which would be undefined.
    if (shift < 64) result |= static_cast<uint64_t>(b & 127) << shift;
    shift += 7;
  }
  // Fills the bits above the last group when the number is negative. For C0 BB 78 the shift ends
  // at 21 and 0x78 has bit 6 set, so bits 21 and up become ones and the result is -123456. After
  // ten bytes the shift is 70 and there is nothing left to fill.
  if (shift < 64 && (b & 64) != 0) result |= ~uint64_t{0} << shift;
  return static_cast<int64_t>(result);
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers and alignment

TEST(CUtilsNumbers, MinMax) {
  EXPECT_EQ(min_int32(-3, 2), -3);
  EXPECT_EQ(max_int32(-3, 2), 2);
  EXPECT_EQ(min_int64(INT64_MIN, 0), INT64_MIN);
  EXPECT_EQ(max_int64(INT64_MIN, 0), 0);
  // Unsigned: the "negative-looking" value is the larger.
  EXPECT_EQ(min_qword(~uint64_t{0}, 1), 1u);
  EXPECT_EQ(max_qword(~uint64_t{0}, 1), ~uint64_t{0});
}

TEST(CUtilsNumbers, AlignInt) {
  struct Case {
    int64_t value, alignment, expected;
  };
  // Rounding goes away from zero, so -13 with alignment 8 gives -16, not -8. Multiples stay as
  // they are, and an alignment of 0 returns the value unchanged.
  const Case cases[] = {
      {13, 8, 16}, {-13, 8, -16}, {13, 0, 13},  {16, 8, 16}, {0, 8, 0},
      {-16, 8, -16}, {1, 1, 1},   {-1, 4, -4},  {5, 2, 6},   {-13, 0, -13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(align_int32(static_cast<int32_t>(c.value), static_cast<int32_t>(c.alignment)),
              c.expected)
        << c.value << " " << c.alignment;
    EXPECT_EQ(align_int64(c.value, c.alignment), c.expected) << c.value << " " << c.alignment;
  }
  // These values need more than 32 bits, so only the 64-bit form is tried.
  EXPECT_EQ(align_int64(int64_t{1} << 40, 16), int64_t{1} << 40);
  EXPECT_EQ(align_int64((int64_t{1} << 40) + 1, 16), (int64_t{1} << 40) + 16);
}

TEST(CUtilsNumbers, AlignQword) {
  EXPECT_EQ(align_qword(13, 8), 16u);
  EXPECT_EQ(align_qword(16, 8), 16u);
  EXPECT_EQ(align_qword(13, 0), 13u);
  // The top bit is set, so the value would be negative as a signed number. It must still round
  // upwards.
  EXPECT_EQ(align_qword(0x8000000000000001ull, 16), 0x8000000000000010ull);
}

TEST(CUtilsNumbers, LargestCommonPowerOfTwo) {
  EXPECT_EQ(largest_common_power_of_two(0, 0), 0u);
  // The answer is the lowest bit set in either number: 8 and 12 share 4, while 3 is odd and brings
  // the result down to 1. Zero is divisible by every power and leaves the other number to decide,
  // and two zeros give 0.
  EXPECT_EQ(largest_common_power_of_two(8, 12), 4u);
  EXPECT_EQ(largest_common_power_of_two(16, 0), 16u);
  EXPECT_EQ(largest_common_power_of_two(6, 3), 1u);
  EXPECT_EQ(largest_common_power_of_two(0x80000000u, 0), 0x80000000u);
}

TEST(CUtilsNumbers, SmallSizeCategory) {
  struct Case {
    int32_t bits, expected;
  };
  // The result does not simply grow with the bit count: 8 bits give 1 but 3 bits give 2, and 12
  // bits give 2 but 11 give 4. Anything outside 1 to 32 gives 8.
  const Case cases[] = {
      {1, 1},  {2, 1},  {4, 1},  {8, 1},  {3, 2},  {5, 2},   {6, 2},   {7, 2},
      {9, 2},  {10, 2}, {12, 2}, {16, 2}, {11, 4}, {13, 4},  {14, 4},  {15, 4},
      {17, 4}, {24, 4}, {31, 4}, {32, 4}, {0, 8},  {-1, 8},  {33, 8},  {64, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(small_size_category(c.bits), c.expected) << c.bits;
}

// The remainders modulo 2, 4, 8 and so on up to the limit are compared, and the first that differ
// decide. In effect the lowest differing bit counts, so 4 and 12, which differ only in bit 3, are
// equal for limit 8 and ordered for limit 16.
TEST(CUtilsNumbers, LowBitsLess) {
  struct Case {
    uint32_t a, b, limit;
    bool expected;
  };
  const Case cases[] = {
      {0, 1, 8, true},    // differ mod 2: 0 < 1
      {1, 0, 8, false},   // differ mod 2: 1 > 0
      {2, 4, 8, false},   // same mod 2; mod 4: 2 > 0
      {4, 2, 8, true},    // mod 4: 0 < 2
      {4, 12, 8, false},  // same mod 2, 4 and 8
      {4, 12, 16, true},  // mod 16: 4 < 12
      {12, 4, 16, false},
      {5, 5, 64, false},
      {0, 1, 1, false},   // no d <= 1: nothing compared
      {0, 0x40000000u, 0xFFFFFFFFu, true},
      {0x40000000u, 0, 0xFFFFFFFFu, false},
      {0, 0x80000000u, 0xFFFFFFFFu, false},  // d stops after 2^31
  };
  for (const Case& c : cases)
    EXPECT_EQ(low_bits_less(c.a, c.b, c.limit), c.expected) << c.a << " " << c.b << " " << c.limit;
}

TEST(CUtilsNumbers, ClampAlignment) {
  EXPECT_EQ(clamp_alignment(4, 0, 2), 2);
  EXPECT_EQ(clamp_alignment(4, 8, 16), 8);
  // A maximum of 0 means no upper limit, so the natural alignment stands.
  EXPECT_EQ(clamp_alignment(4, 0, 0), 4);
  EXPECT_EQ(clamp_alignment(4, 4, 2), 4);   // minimum wins when it reaches natural
  EXPECT_EQ(clamp_alignment(8, 2, 4), 4);   // minimum below natural: maximum applies
  EXPECT_EQ(clamp_alignment(2, 1, 16), 2);
}

TEST(CUtilsNumbers, MakeOdd) {
  EXPECT_EQ(make_odd(4), 5);
  EXPECT_EQ(make_odd(5), 5);
  EXPECT_EQ(make_odd(0), 1);
}

// The exponent is written only on success, so the 99 set before the loop must survive the refused
// values.
TEST(CUtilsNumbers, TestPowerOfTwo) {
  int32_t e = 99;
  EXPECT_TRUE(test_power_of_two(1, e));
  EXPECT_EQ(e, 0);
  EXPECT_TRUE(test_power_of_two(1024, e));
  EXPECT_EQ(e, 10);
  EXPECT_TRUE(test_power_of_two(int64_t{1} << 62, e));
  EXPECT_EQ(e, 62);
  e = 99;
  // INT64_MIN has a single bit set, but as a negative number it is refused like -4.
  for (int64_t v : {int64_t{0}, int64_t{3}, int64_t{-4}, int64_t{6}, INT64_MIN})
    EXPECT_FALSE(test_power_of_two(v, e)) << v;
  EXPECT_EQ(e, 99);
}

TEST(CUtilsNumbers, RoundUpToPowerOfTwo) {
  struct Case {
    uint64_t value, expected;
    int32_t exponent;
  };
  // Values above 2^63 have no next power within 64 bits. They give 0 with exponent -1, the same
  // answer as for 0, so the result alone does not tell the two cases apart.
  const Case cases[] = {
      {5, 8, 3},
      {0, 0, -1},
      {1, 1, 0},
      {2, 2, 1},
      {3, 4, 2},
      {1024, 1024, 10},
      {1025, 2048, 11},
      {uint64_t{1} << 63, uint64_t{1} << 63, 63},
      {(uint64_t{1} << 63) + 1, 0, -1},
      {~uint64_t{0}, 0, -1},
  };
  for (const Case& c : cases) {
    // Started at 99 in each row, so an exponent left unwritten cannot pass for a correct one.
    int32_t e = 99;
    EXPECT_EQ(round_up_to_power_of_two(c.value, e), c.expected) << c.value;
    EXPECT_EQ(e, c.exponent) << c.value;
  }
}

TEST(CUtilsNumbers, ReverseBits) {
  EXPECT_EQ(reverse_byte_bits(0x01), 0x80);
  EXPECT_EQ(reverse_byte_bits(0x12), 0x48);
  EXPECT_EQ(reverse_byte_bits(0xF0), 0x0F);
  EXPECT_EQ(reverse_word_bits(0x0001), 0x8000);
  // The bytes change places as well as their bits: 0x34 reverses to 0x2C and 0x12 to 0x48, which
  // gives 0x2C48.
  EXPECT_EQ(reverse_word_bits(0x1234), 0x2C48);
  EXPECT_EQ(reverse_dword_bits(0x00000001u), 0x80000000u);
  EXPECT_EQ(reverse_dword_bits(0x12345678u), 0x1E6A2C48u);
  for (uint32_t v : {0u, 1u, 0xDEADBEEFu, 0x80000000u})
    EXPECT_EQ(reverse_dword_bits(reverse_dword_bits(v)), v);
}

// ---------------------------------------------------------------------------
// Case tables and comparison

TEST(CUtilsCase, TablesChangeOnlyAsciiLetters) {
  // An unsigned counter is needed here, since an unsigned char would wrap at 255 and the loop
  // would not end.
  for (unsigned c = 0; c < 256; ++c) {
    unsigned up = c >= 'a' && c <= 'z' ? c - 32 : c;
    unsigned low = c >= 'A' && c <= 'Z' ? c + 32 : c;
    EXPECT_EQ(upper_case_table[c], up) << c;
    EXPECT_EQ(lower_case_table[c], low) << c;
  }
  // Rebuilding and the unit start leave them the same.
  cutils_init();
  // The cast matters where plain char is signed, because bytes above 127 would then index in front
  // of the table.
  EXPECT_EQ(upper_case_table[static_cast<unsigned char>('q')], 'Q');
  EXPECT_EQ(lower_case_table[0xC4], 0xC4);
  EXPECT_EQ(internal_error_proc, &internal_error_fallback);
}

TEST(CUtilsCase, Conversions) {
  EXPECT_EQ(upper_char('a'), 'A');
  EXPECT_EQ(upper_char('{'), '{');
  EXPECT_EQ(lower_char('Z'), 'z');
  EXPECT_EQ(upper_short("Hello, wOrld 1\xE4"), "HELLO, WORLD 1\xE4");
  EXPECT_EQ(lower_short("Hello, wOrld 1\xC4"), "hello, world 1\xC4");
  // The short form cuts its result at 255 characters, whereas upper_string below keeps all 300.
  EXPECT_EQ(upper_short(std::string(300, 'a')), std::string(255, 'A'));
  std::string s = "mixed Case";
  upper_short_in_place(s);
  EXPECT_EQ(s, "MIXED CASE");
  EXPECT_EQ(upper_string(std::string(300, 'a')), std::string(300, 'A'));
  EXPECT_EQ(lower_string("ABC def"), "abc def");
}

TEST(CUtilsCase, UpperStringOfMovedStringKeepsItsBuffer) {
  // A string passed by move is converted in its own buffer, whether or not
  // it has letters to convert.
  std::string upper(100, 'X');
  const char* buffer = upper.data();
  std::string r = upper_string(std::move(upper));
  // An equal data pointer proves that nothing was copied. The text has 100 characters because a
  // very short one may be stored inside the string object itself, where a move cannot hand the
  // buffer over.
  EXPECT_EQ(r.data(), buffer);
  EXPECT_EQ(r, std::string(100, 'X'));

  std::string lower(100, 'x');
  buffer = lower.data();
  r = lower_string(upper_string(std::move(lower)));
  EXPECT_EQ(r.data(), buffer);
  EXPECT_EQ(r, std::string(100, 'x'));
}

TEST(CUtilsCase, LowerCharExtended) {
  struct Case {
    unsigned char in, out;
  };
  // The distances differ, 128 to 135 being +7 and 142 to 132 being -10, so no fixed offset as for
  // ASCII letters can do this. Values that are already lower case, such as 129 and 135, and values
  // without a partner map to themselves.
  const Case cases[] = {
      {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'@', '@'}, {'[', '['},
      {128, 135}, {142, 132}, {143, 134}, {144, 130}, {153, 148},
      {154, 129}, {165, 164}, {226, 231}, {228, 229}, {232, 227},
      {129, 129}, {135, 135}, {200, 200}, {255, 255}, {0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<unsigned char>(lower_char_extended(static_cast<char>(c.in))), c.out)
        << static_cast<unsigned>(c.in);
}

TEST(CUtilsCase, Compare) {
  EXPECT_EQ(compare_short("abc", "abc"), 0);
  EXPECT_LT(compare_short("abc", "abd"), 0);
  EXPECT_GT(compare_short("abd", "abc"), 0);
  // When one text is the start of the other, the result is the difference in length, here 2 - 4.
  // For differing characters only the sign is checked.
  EXPECT_EQ(compare_short("ab", "abcd"), -2);
  EXPECT_EQ(compare_short("abcd", "ab"), 2);
  EXPECT_GT(compare_short("\xE0", "a"), 0);  // bytes compare unsigned
  EXPECT_LT(compare_short("ABC", "abc"), 0);
  EXPECT_EQ(compare_text_short("ABC", "abc"), 0);
  EXPECT_LT(compare_text_short("abc", "ABD"), 0);
  EXPECT_EQ(compare_text_short("abc", "ABCde"), -2);

  EXPECT_EQ(compare_byte_ranges("abc", "abc", 3, 3), 0);
  EXPECT_EQ(compare_byte_ranges("abc", "abd", 3, 3), -1);
  EXPECT_EQ(compare_byte_ranges("abd", "abc", 3, 3), 1);
  // Unlike compare_short, this returns just -1, 0 or 1, even when only the lengths differ.
  EXPECT_EQ(compare_byte_ranges("ab", "abc", 2, 3), -1);
  EXPECT_EQ(compare_byte_ranges("abc", "ab", 3, 2), 1);
  EXPECT_EQ(compare_byte_ranges("\xFF", "\x01", 1, 1), 1);
  // Null pointers are accepted here together with zero lengths.
  EXPECT_EQ(compare_byte_ranges(nullptr, nullptr, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Strings

TEST(CUtilsStrings, ReplaceAll) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  };
  // Removing the inner "ab" from "aabb" joins the outer letters into a new "ab", which goes too. A
  // replacement that itself contains the pattern is not searched again, so "a" to "aa" doubles
  // each letter once and ends.
  const Case cases[] = {
      {"aXa", "a", "b", "bXb"},
      {"$X/$X/lib", "$X", "wasm32", "wasm32/wasm32/lib"},
      {"none", "z", "y", "none"},
      {"", "a", "b", ""},
      {"abc", "", "x", "abc"},             // empty pattern: nothing to find
      {"aabb", "ab", "", ""},              // removal forms a new occurrence
      {"a.b.c", ".", "", "abc"},
      {"aXa", "a", "aa", "aaXaa"},         // replacement holds the pattern
      {"aXa", "a", "ba", "baXba"},         // ... at another position
      {"abab", "ab", "ab", "abab"},
      {"AbA", "a", "b", "AbA"},            // exact case
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    replace_all(s, c.pattern, c.replacement);
    EXPECT_EQ(s, c.expected) << c.text << " / " << c.pattern << " / " << c.replacement;
    // Both functions change the string in place, so the short form needs a fresh copy of the
    // input.
    s = c.text;
    replace_all_short(s, c.pattern, c.replacement);
    EXPECT_EQ(s, c.expected) << "short: " << c.text;
  }
}

TEST(CUtilsStrings, ReplaceAllEndsOnCascades) {
  // Each replacement forms a new occurrence with its left neighbour; the
  // text would grow without useful end.
  std::string s = "aab";
  // "aab" becomes "abbaa", whose first two letters form "ab" again, giving "bbaabaa", and so on
  // without end. Only a bound on the size is checked, as the exact stopping point is not fixed
  // here.
  replace_all(s, "ab", "bbaa");
  EXPECT_LT(s.size(), 100000u);
  s = "aab";
  replace_all_short(s, "ab", "bbaa");
  EXPECT_LE(s.size(), 255u);
}

TEST(CUtilsStrings, ReplaceAllShortCutsAt255) {
  std::string s(200, 'a');
  replace_all_short(s, "a", "xy");
  // The full result would have 400 characters.
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s.substr(0, 4), "xyxy");
}

TEST(CUtilsStrings, ReplaceAllIgnoringCase) {
  std::string s = "Path/$ZEKDIR/units/$zekdir";
  replace_all_ignoring_case(s, "$ZekDir", "/opt/zek");
  // The double slashes are right: the slash before each name stays and the replacement brings its
  // own.
  EXPECT_EQ(s, "Path//opt/zek/units//opt/zek");
  s = "aXA";
  // The replacement holds the pattern in both cases, yet each original letter is replaced just
  // once.
  replace_all_ignoring_case_short(s, "a", "Aa");
  EXPECT_EQ(s, "AaXAa");
  s = "keep Case";
  replace_all_ignoring_case(s, "CASE", "word");
  EXPECT_EQ(s, "keep word");
}

TEST(CUtilsStrings, MatchesWildcard) {
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
  };
  // A star may stand for no characters, so ".text*" accepts ".text". The dot in ".wasm_globals.*"
  // is an ordinary character, so a name without it fails.
  const Case cases[] = {
      {".text*", ".text.main", true},
      {".text*", ".text", true},
      {".text*", ".data", false},
      {".text*", ".tex", false},
      {".wasm_globals.*", ".wasm_globals.g1", true},
      {".wasm_globals.*", ".wasm_globals", false},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"a?c", "abc", true},
      {"a?c", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"a*c", "abbc", true},
      {"a*c", "abbd", false},
      {"abc", "a?c", true},  // a "?" in the text matches any pattern character
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_wildcard(c.pattern, c.text), c.expected)
        << "'" << c.pattern << "' vs '" << c.text << "'";
}

TEST(CUtilsStrings, GroupThousands) {
  struct Case {
    int32_t value;
    const char* expected;
  };
  // Digits are grouped from the right and the sign is not counted, so -123 gets no separator. The
  // smallest int32_t is included because its magnitude does not fit the type and it cannot simply
  // be negated.
  const Case cases[] = {
      {-1234567, "-1.234.567"},
      {-123, "-123"},
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {-100000, "-100.000"},
      {123456, "123.456"},
      {std::numeric_limits<int32_t>::max(), "2.147.483.647"},
      {std::numeric_limits<int32_t>::min(), "-2.147.483.648"},
  };
  for (const Case& c : cases) EXPECT_EQ(group_thousands(c.value), c.expected) << c.value;
}

TEST(CUtilsStrings, Positions) {
  EXPECT_EQ(last_char_position('/', "a/b/c"), 4);
  EXPECT_EQ(last_char_position('/', "abc"), 0);
  EXPECT_EQ(last_char_position('a', "a"), 1);
  EXPECT_EQ(last_substring_position("ab", "abcab"), 4);
  EXPECT_EQ(last_substring_position("ab", "ab"), 1);
  // An empty pattern counts as not found, as does one longer than the text.
  EXPECT_EQ(last_substring_position("", "abc"), 0);
  EXPECT_EQ(last_substring_position("abcd", "abc"), 0);
  EXPECT_EQ(last_substring_position("x", "abc"), 0);
  const tcharset digits = tcharset::range('0', '9');
  EXPECT_EQ(first_char_in_set(digits, "abc7d9"), 4);
  EXPECT_EQ(first_char_in_set(digits, "abc"), 0);
  // The character 0xFF is negative where char is signed, and the set must still treat it as 255.
  EXPECT_EQ(first_char_in_set(tcharset{'\xFF'}, "a\xFF"), 2);
}

TEST(CUtilsStrings, TrimBlankAndPad) {
  EXPECT_EQ(trim_blanks(" \t a b \t"), "a b");
  EXPECT_EQ(trim_blanks(" \t "), "");
  EXPECT_EQ(trim_blanks("x\n"), "x\n");  // only spaces and tabs
  EXPECT_EQ(trim_blanks_string("  " + std::string(300, 'x') + " "), std::string(300, 'x'));
  EXPECT_EQ(trim_blanks(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(blank_string(3), "   ");
  EXPECT_EQ(blank_string(0), "");
  // A negative count is treated as zero instead of becoming a huge length.
  EXPECT_EQ(blank_string(-2), "");
  EXPECT_EQ(blank_string(1000).size(), 255u);
  EXPECT_EQ(pad_right("ab", 4), "ab  ");
  // Padding never shortens: a text already wider than asked comes back whole.
  EXPECT_EQ(pad_right("abcde", 4), "abcde");
  EXPECT_EQ(pad_right("ab", 300).size(), 255u);
  EXPECT_EQ(pad_right_string("ab", 300).size(), 300u);
  EXPECT_EQ(pad_right_string("abc", -1), "abc");
}

TEST(CUtilsStrings, TakeToken) {
  struct Case {
    const char* text;
    char separator;
    const char* token;
    const char* rest;
  };
  // Leading separators are skipped, and the one after a plain token is consumed. After a quoted
  // token it stays, so the rest is " c" and not "c". Without a closing quote the whole text is
  // taken with its opening quote, though doubled quotes inside still become one.
  const Case cases[] = {
      {"'a b' c", ' ', "a b", " c"},
      {"  one two three", ' ', "one", "two three"},
      {"a,b,c", ',', "a", "b,c"},
      {"last", ',', "last", ""},
      {"", ',', "", ""},
      {"   ", ',', "", ""},
      {"\"x \"\"y\"\" z\" tail", ' ', "x \"y\" z", " tail"},
      {"'it''s' x", ' ', "it's", " x"},
      {"'\"' x", ' ', "\"", " x"},           // the other quote is plain text
      {"'open text", ' ', "'open text", ""},  // no closing quote: all of it
      {"'a''b", ' ', "'a'b", ""},
      {"''", ' ', "", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(take_token(s, c.separator), c.token) << c.text;
    EXPECT_EQ(s, c.rest) << c.text;
    s = c.text;
    EXPECT_EQ(take_token_string(s, c.separator), c.token) << c.text;
    EXPECT_EQ(s, c.rest) << c.text;
  }
}

TEST(CUtilsStrings, NumberTexts) {
  EXPECT_EQ(qword_to_text(~uint64_t{0}), "18446744073709551615");
  EXPECT_EQ(int64_to_text(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(int32_to_text(-42), "-42");
  EXPECT_EQ(int64_to_signed_text(0), "+0");
  EXPECT_EQ(int64_to_signed_text(7), "+7");
  EXPECT_EQ(int64_to_signed_text(-7), "-7");
  // A positive number gets a space where the minus would stand, so both signs give equal widths.
  // There are 18 digits after the point and always a signed exponent of four digits.
  EXPECT_EQ(real_to_text(1.5L), " 1.500000000000000000E+0000");
  EXPECT_EQ(real_to_text(-0.0025L), "-2.500000000000000000E-0003");
  EXPECT_EQ(real_to_text(0.0L), " 0.000000000000000000E+0000");
  EXPECT_EQ(real_to_text(std::numeric_limits<long double>::infinity()), "+Inf");
  EXPECT_EQ(real_to_text(-std::numeric_limits<long double>::infinity()), "-Inf");
  EXPECT_EQ(real_to_text(std::numeric_limits<long double>::quiet_NaN()), "Nan");
}

TEST(CUtilsStrings, IsInt32Text) {
  struct Case {
    const char* text;
    bool expected;
  };
  // The prefixes $ and 0x mark hexadecimal, & octal and % binary, so "&8" and "%2" hold invalid
  // digits. Hexadecimal may use all 32 bits: $FFFFFFFF passes although 4294967295 is above the
  // decimal limit, and $100000000 needs a 33rd bit. Leading blanks are allowed, trailing ones are
  // not.
  const Case cases[] = {
      {"0", true},           {"123", true},          {"-123", true},
      {"+5", true},          {"  42", true},         {"2147483647", true},
      {"-2147483648", true}, {"2147483648", false},  {"-2147483649", false},
      {"$FF", true},         {"0x7fffffff", true},   {"$FFFFFFFF", true},
      {"$100000000", false}, {"&17", true},          {"&8", false},
      {"%101", true},        {"%2", false},          {"", false},
      {"-", false},          {"$", false},           {"12a", false},
      {"42 ", false},        {"4 2", false},         {"99999999999999999999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_int32_text(c.text), c.expected) << "'" << c.text << "'";
}

TEST(CUtilsStrings, Escapes) {
  const tcharset specials{'\n', '\r', '"', '\\'};
  // Line feed and carriage return turn into a backslash and a letter. The quote and the backslash
  // only get a backslash in front.
  EXPECT_EQ(escape_with_backslash("a\"b\\c\nd\re", specials), "a\\\"b\\\\c\\nd\\re");
  // Line feed and carriage return stay as they are when not in the set.
  EXPECT_EQ(escape_with_backslash("a\nb\"", tcharset{'"'}), "a\nb\\\"");
  EXPECT_EQ(escape_with_backslash("plain", specials), "plain");

  tcharset controls = tcharset::range(0, 31);
  controls.include('\x7F');
  controls.include('\xFF');
  // Each escape is a backslash, a 0 and at least two octal digits. Tab is 9, octal 11, and gives
  // \011, while 127 is octal 177 and gives \0177.
  EXPECT_EQ(escape_octal("a\tb", controls), "a\\011b");
  EXPECT_EQ(escape_octal(std::string("\0", 1), controls), "\\000");
  EXPECT_EQ(escape_octal("\x7F", controls), "\\0177");
  EXPECT_EQ(escape_octal("\xFF", controls), "\\0377");
  EXPECT_EQ(escape_octal("@", tcharset{'@'}), "\\0100");  // 64: four digits
  EXPECT_EQ(escape_octal("?", tcharset{'?'}), "\\077");   // 63: three digits
  // 200 tabs at four characters each would make 800, so the result is cut.
  EXPECT_EQ(escape_octal(std::string(200, '\t'), controls).size(), 255u);
}

TEST(CUtilsStrings, UnquoteString) {
  struct Case {
    const char* text;
    bool ok;
    const char* result;
  };
  // Success needs a closing quote, and whatever follows it is dropped. In "'abc''" the last two
  // quotes form a doubled one, so nothing closes the text. On failure the string is left
  // untouched.
  const Case cases[] = {
      {"'abc'", true, "abc"},
      {"'it''s'", true, "it's"},
      {"''", true, ""},
      {"''''", true, "'"},
      {"'a' tail", true, "a"},
      {"abc", false, "abc"},
      {"'abc", false, "'abc"},
      {"'abc''", false, "'abc''"},
      {"", false, ""},
      {"\"abc\"", false, "\"abc\""},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(unquote_string(s), c.ok) << c.text;
    EXPECT_EQ(s, c.result) << c.text;
  }
  std::string long_text = "'" + std::string(400, 'q') + "'";
  EXPECT_TRUE(unquote_string(long_text));
  EXPECT_EQ(long_text, std::string(400, 'q'));
}

TEST(CUtilsStrings, CharsetAlgebra) {
  tcharset a{'a', 'b'};
  tcharset b("bc");
  // The operators follow set algebra: + is union, * is intersection and - is difference.
  EXPECT_EQ(a + b, tcharset("abc"));
  EXPECT_EQ(a * b, tcharset{'b'});
  EXPECT_EQ(a - b, tcharset{'a'});
  // Both ends belong to the range, hence 256 members.
  EXPECT_EQ(tcharset::range(0, 255).count(), 256u);
  EXPECT_TRUE(tcharset().empty());
}

// ---------------------------------------------------------------------------
// Heap copies

TEST(CUtilsHeap, PcharCopies) {
  char* p = short_to_new_pchar("abc");
  EXPECT_STREQ(p, "abc");
  dispose_pchar(p);
  // The pointer is passed by reference and reset, so a second call finds null and does nothing.
  EXPECT_EQ(p, nullptr);
  dispose_pchar(p);  // nil stays nil

  p = string_to_new_pchar("");
  // An empty text still gets its own block, which holds only the terminator and must be disposed
  // of.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], '\0');
  dispose_pchar(p);

  std::string with_zero("a\0b", 3);
  p = string_to_new_pchar_exact(with_zero);
  // The exact form keeps the zero inside the text and adds a terminator, so four bytes are
  // compared. strcmp would stop after the "a".
  EXPECT_EQ(std::memcmp(p, "a\0b\0", 4), 0);
  dispose_pchar(p);

  const uint8_t bytes[] = {1, 0, 2};
  // The two lengths follow the two blocks. Five bytes are joined and a zero is added behind them.
  p = join_to_new_pchar(bytes, "xy", 3, 2);
  EXPECT_EQ(std::memcmp(p, "\x01\x00\x02xy\x00", 6), 0);
  dispose_pchar(p);
}

TEST(CUtilsHeap, ShortStringCopies) {
  char* p = new_short_string("hello");
  // The first byte holds the length and the characters follow. It is read as unsigned because 255,
  // as expected below, would be -1 in a signed char.
  EXPECT_EQ(static_cast<unsigned char>(p[0]), 5u);
  EXPECT_EQ(std::string(p + 1, 5), "hello");
  dispose_short_string(p);
  EXPECT_EQ(p, nullptr);

  p = string_to_new_short_string(std::string(300, 'z'));
  EXPECT_EQ(static_cast<unsigned char>(p[0]), 255u);
  EXPECT_EQ(std::string(p + 1, 255), std::string(255, 'z'));
  dispose_short_string(p);
}

// ---------------------------------------------------------------------------
// LEB128

TEST(CUtilsLeb128, Sizes) {
  EXPECT_EQ(leb128_size_unsigned(0), 1);
  EXPECT_EQ(leb128_size_unsigned(127), 1);
  EXPECT_EQ(leb128_size_unsigned(128), 2);
  // Each byte carries seven bits, so nine bytes cover 63 and the last bit needs a tenth.
  EXPECT_EQ(leb128_size_unsigned(~uint64_t{0}), 10);
  // In the signed form bit 6 of the last byte is the sign, so one byte reaches only from -64 to
  // 63.
  EXPECT_EQ(leb128_size_signed(63), 1);
  EXPECT_EQ(leb128_size_signed(64), 2);
  EXPECT_EQ(leb128_size_signed(-64), 1);
  EXPECT_EQ(leb128_size_signed(-65), 2);
  EXPECT_EQ(leb128_size_signed(0), 1);
  EXPECT_EQ(leb128_size_signed(INT64_MAX), 10);
  EXPECT_EQ(leb128_size_signed(INT64_MIN), 10);
}

TEST(CUtilsLeb128, Writes) {
  using bytes = std::vector<uint8_t>;
  // Padding keeps the continuation bit set on each byte but the last, so the value stays 1 while
  // its length is fixed at five.
  EXPECT_EQ(leb_unsigned(1, 5), (bytes{0x81, 0x80, 0x80, 0x80, 0x00}));
  // 300 is 2 * 128 + 44. The low group 0x2C gets the continuation bit and becomes 0xAC, followed
  // by 0x02.
  EXPECT_EQ(leb_unsigned(300, 0), (bytes{0xAC, 0x02}));
  EXPECT_EQ(leb_unsigned(300, 4), (bytes{0xAC, 0x82, 0x80, 0x00}));
  EXPECT_EQ(leb_unsigned(300, 1), (bytes{0xAC, 0x02}));  // minimum below own length
  EXPECT_EQ(leb_unsigned(0, 0), (bytes{0x00}));
  EXPECT_EQ(leb_unsigned(624485, 0), (bytes{0xE5, 0x8E, 0x26}));
  EXPECT_EQ(leb_signed(1, 5), (bytes{0x81, 0x80, 0x80, 0x80, 0x00}));
  // A negative number is padded with ones, not zeros, to keep its sign.
  EXPECT_EQ(leb_signed(-1, 3), (bytes{0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(leb_signed(-1, 0), (bytes{0x7F}));
  // The single byte 0x40 would read as -64, so 64 needs an extra byte to carry a clear sign bit.
  EXPECT_EQ(leb_signed(64, 0), (bytes{0xC0, 0x00}));
  EXPECT_EQ(leb_signed(-64, 0), (bytes{0x40}));
  EXPECT_EQ(leb_signed(-123456, 0), (bytes{0xC0, 0xBB, 0x78}));
}

TEST(CUtilsLeb128, WritesMatchSizesAndRoundTrip) {
  // Chosen around the points where the length changes, for example 63 and 64, or 8191, the largest
  // value that fits two signed bytes.
  const int64_t values[] = {0, 1, -1, 63, 64, -64, -65, 127, 128, 8191, -8193,
                            INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
  for (int64_t v : values) {
    uint8_t buffer[16];
    EXPECT_EQ(leb128_write_signed(v, buffer, 0), leb128_size_signed(v)) << v;
    EXPECT_EQ(leb128_write_unsigned(static_cast<uint64_t>(v), buffer, 0),
              leb128_size_unsigned(static_cast<uint64_t>(v)))
        << v;
    // 0 leaves the natural length, while 5 and 10 force padding on shorter encodings. The padded
    // bytes must not alter the decoded value.
    for (int32_t minimum : {0, 5, 10})
      EXPECT_EQ(read_signed(leb_signed(v, minimum)), v) << v << " min " << minimum;
  }
}

// The statement runs in a child process, so neither the redirected output nor the exit touches the
// test program itself.
TEST(CUtilsErrors, FallbackEndsWith255) {
  // The report goes to standard output; route it to standard error, which
  // the death test matches.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        internal_error_fallback(200501);
      },
      testing::ExitedWithCode(255), "^Internal error 200501\n$");
}

TEST(CUtilsTextLines, LineEndsAndTheLengthLimit) {
  // Exactly the longest line that is accepted. One more character must be refused.
  const std::string longest(max_text_file_line_length, 'a');
  struct tcase {
    std::string text;
    bool cr_ends;
    std::vector<std::string> lines;  // "!" marks a line refused as too long
  };
  // With cr_ends a lone carriage return ends a line and "\r\n" counts as a single end, while
  // without it the carriage return stays in the text. Text after the last line feed still counts
  // as a line, but a final line feed does not add an empty one.
  const std::vector<tcase> cases = {
      {"", false, {}},
      {"a\nb", false, {"a", "b"}},
      {"a\n\n", false, {"a", ""}},
      {"a\r\nb\rc", false, {"a\r", "b\rc"}},
      {"a\r\nb\rc\n", true, {"a", "b", "c"}},
      {std::string("a\0b\n", 4), false, {std::string("a\0b", 3)}},
      {longest + "\nz", false, {longest, "z"}},
      {longest + "a\nz", false, {"!"}},
      {"z\n" + longest + "a", true, {"z", "!"}},
  };
  for (const tcase& c : cases) {
    // Some texts are as long as the line limit, so only the start goes into the message.
    SCOPED_TRACE(c.text.substr(0, 20));
    std::istringstream in(c.text);
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
      // The result must be looked at before the line is used, since only the remaining case
      // delivers one. Reading stops at the first refused line, so the "z" behind it is not
      // expected.
      const ttextlineresult got = read_text_line(in, line, c.cr_ends);
      if (got == tl_end) break;
      if (got == tl_too_long) {
        lines.push_back("!");
        break;
      }
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
  }
}
