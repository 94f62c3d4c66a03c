/*
 * Checks the UTF-16 string type and its code page conversions against literal units and bytes. The
 * storage tests work on strings alone. The conversion tests run in a fixture that saves global
 * settings, because several calls take no code page argument and read it from those globals, so a
 * test must assign them before the call. The map file tests add a temporary folder, write
 * character maps into it and load them by page number or by name. units_of and set_units carry
 * strings to and from vectors for the comparisons.
 */
#include "base/widestr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/charset.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// Owns a tcompilerwidestring for the length of a test.
struct WideString {
  tcompilerwidestring *s = nullptr;
  WideString() { new_widestring(s); }
  ~WideString() { dispose_widestring(s); }
  // The destructor disposes of s, so a copied wrapper would dispose of the same string twice.
  WideString(const WideString &) = delete;
  WideString &operator=(const WideString &) = delete;
};

// Copies by length and not up to a zero unit, so embedded zeros show up in comparisons.
std::vector<uint16_t> units_of(const tcompilerwidestring *s) {
  const tcompilerwidechar *p = widestring_chars(s);
  return std::vector<uint16_t>(p, p + widestring_length(s));
}

// Setting the length to 0 first keeps the storage, so a refilled string retains its earlier
// capacity.
void set_units(tcompilerwidestring *s, const std::vector<uint16_t> &units) {
  widestring_set_length(s, 0);
  for (uint16_t u : units) widestring_append_char(s, u);
}

// Restores the globals the conversions read.
class WideStrTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so a test may assign these globals
  // without putting them back itself.
  tsavedglobal<tsettings> saved_settings_{active_settings};
  tsavedglobal<uint16_t> saved_system_code_page_{default_system_code_page};
  tsavedglobal<std::string> saved_map_directory_{codepage_map_directory};
};

}  // namespace

// ---------------------------------------------------------------------------
// The string itself

TEST(WideStringStorage, NewStringIsEmptyAndPointsAtZeroUnit) {
  WideString w;
  EXPECT_EQ(widestring_length(w.s), 0);
  EXPECT_EQ(w.s->capacity, 0);
  // Even with capacity 0 the character pointer must lead to a readable zero unit, through both the
  // mutable and the const overload.
  ASSERT_NE(widestring_chars(w.s), nullptr);
  EXPECT_EQ(*widestring_chars(w.s), 0);
  const tcompilerwidestring *cs = w.s;
  EXPECT_EQ(*widestring_chars(cs), 0);
}

TEST(WideStringStorage, DisposeClearsTheVariable) {
  // Left uninitialised, because new_widestring assigns the variable without needing an earlier
  // value.
  tcompilerwidestring *s;
  new_widestring(s);
  widestring_append_char(s, 'x');
  dispose_widestring(s);
  EXPECT_EQ(s, nullptr);
}

TEST(WideStringStorage, AppendGrowsBySixteenUnits) {
  WideString w;
  for (int i = 0; i < 16; ++i) widestring_append_char(w.s, uint16_t('a' + i));
  // Sixteen units fill the first block exactly; it is the 17th that brings the next one.
  EXPECT_EQ(w.s->capacity, 16);
  widestring_append_char(w.s, 'q');
  EXPECT_EQ(w.s->capacity, 32);
  EXPECT_EQ(widestring_length(w.s), 17);
  EXPECT_EQ(widestring_char_at(w.s, 0), 'a');
  EXPECT_EQ(widestring_char_at(w.s, 16), 'q');
  // Linear growth: the next step is 48, not a doubling.
  for (int i = 17; i < 33; ++i) widestring_append_char(w.s, 'r');
  EXPECT_EQ(w.s->capacity, 48);
}

TEST(WideStringStorage, ReserveIsExactAndNeverShrinks) {
  WideString w;
  widestring_reserve(w.s, 5);
  // Reserving gives exactly 5 and setting the length below gives exactly 40; the steps of 16
  // belong to appending.
  EXPECT_EQ(w.s->capacity, 5);
  EXPECT_EQ(widestring_length(w.s), 0);
  widestring_reserve(w.s, 3);
  EXPECT_EQ(w.s->capacity, 5);
  widestring_set_length(w.s, 2);
  EXPECT_EQ(w.s->capacity, 5);
  widestring_set_length(w.s, 40);
  EXPECT_EQ(w.s->capacity, 40);
  EXPECT_EQ(widestring_length(w.s), 40);
}

TEST(WideStringStorage, SetLengthClearsUnitsItAdds) {
  WideString w;
  // Four units are written first so that the storage still holds b and c after the cut to length
  // 1. Growing to 3 must then show zeros there, not the old letters.
  set_units(w.s, {'a', 'b', 'c', 'd'});
  widestring_set_length(w.s, 1);
  widestring_set_length(w.s, 3);
  EXPECT_EQ(units_of(w.s), (std::vector<uint16_t>{'a', 0, 0}));
}

TEST(WideStringStorage, AppendAndCopy) {
  WideString a, b;
  set_units(a.s, {'a', 'b'});
  set_units(b.s, {0x20AC, 'c'});
  // The destination comes first here, while widestring_copy below takes the source first and the
  // destination second.
  widestring_append(a.s, b.s);
  EXPECT_EQ(units_of(a.s), (std::vector<uint16_t>{'a', 'b', 0x20AC, 'c'}));
  // Appending a string to itself doubles it.
  widestring_append(a.s, a.s);
  // The source grows during this call, so its length must be taken before the append; 4 units
  // become 8, still within the first block of 16.
  EXPECT_EQ(units_of(a.s), (std::vector<uint16_t>{'a', 'b', 0x20AC, 'c', 'a', 'b', 0x20AC, 'c'}));

  widestring_copy(b.s, a.s);
  EXPECT_EQ(units_of(a.s), (std::vector<uint16_t>{0x20AC, 'c'}));
  EXPECT_EQ(a.s->capacity, 16);  // a copy does not shrink the storage
  widestring_copy(a.s, a.s);
  EXPECT_EQ(units_of(a.s), (std::vector<uint16_t>{0x20AC, 'c'}));

  WideString empty;
  widestring_copy(empty.s, a.s);
  EXPECT_EQ(widestring_length(a.s), 0);
}

TEST(WideStringStorage, Compare) {
  struct Case {
    std::vector<uint16_t> a, b;
    int sign;
  };
  // The first differing unit decides before the length does: the one-unit string 0xFFFF ranks
  // above the two-unit ab. Length counts when one string is a prefix of the other.
  const Case cases[] = {
      {{'a', 'b'}, {'a', 'b', 'c'}, -1},
      {{'a', 'b', 'c'}, {'a', 'b'}, 1},
      {{'a', 'b'}, {'a', 'b'}, 0},
      {{'a', 'b'}, {'a', 'c'}, -1},
      {{0xFFFF}, {'a', 'b'}, 1},  // units compare unsigned
      {{}, {}, 0},
      {{}, {'a'}, -1},
  };
  for (const Case &c : cases) {
    WideString a, b;
    set_units(a.s, c.a);
    set_units(b.s, c.b);
    int result = widestring_compare(a.s, b.s);
    // Reduces the result to -1, 0 or 1, since the tests fix its sign and not its size; a result of
    // 5 gives 1 - 0 = 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << "case of lengths " << c.a.size() << ", " << c.b.size();
  }
  WideString same;
  set_units(same.s, {'x', 'y'});
  EXPECT_EQ(widestring_compare(same.s, same.s), 0);
}

TEST(WideStringStorage, HasNonAscii) {
  WideString w;
  EXPECT_FALSE(widestring_has_non_ascii(w.s));
  set_units(w.s, {'a', 127});
  EXPECT_FALSE(widestring_has_non_ascii(w.s));
  widestring_append_char(w.s, 128);
  EXPECT_TRUE(widestring_has_non_ascii(w.s));
  // Units beyond the length do not count.
  widestring_set_length(w.s, 2);
  EXPECT_FALSE(widestring_has_non_ascii(w.s));
}

// ---------------------------------------------------------------------------
// Conversions

TEST_F(WideStrTest, Utf8Decoding) {
  struct Case {
    std::string bytes;
    std::vector<uint16_t> units;
  };
  // A broken piece is the longest valid start of a sequence: E2 82 before A gives one U+FFFD, but
  // C0 80 gives two, because C0 can start nothing. Literals are split after an escape, as in
  // "a\xFF" "b", because the b would otherwise be read as another hex digit.
  const Case cases[] = {
      {"", {}},
      {"Az", {'A', 'z'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},  // U+1F600, a surrogate pair
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},  // U+10FFFF
      // Malformed input: one U+FFFD per broken piece, then decoding goes on.
      {"\x80", {0xFFFD}},
      {"a\xFF" "b", {'a', 0xFFFD, 'b'}},
      {"\xC0\x80", {0xFFFD, 0xFFFD}},            // overlong
      {"\xE2\x82" "A", {0xFFFD, 'A'}},           // missing continuation
      {"\xE2\x82", {0xFFFD}},                    // cut off at the end
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // encoded surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
  };
  for (const Case &c : cases) {
    WideString w;
    bytes_to_widestring(c.bytes.data(), int64_t(c.bytes.size()), 65001, w.s, true);
    EXPECT_EQ(units_of(w.s), c.units) << "bytes of length " << c.bytes.size();
  }
}

// The e in the text is written \x65, since a plain e right after \x9F would be taken as part of
// that escape.
TEST_F(WideStrTest, Utf8TextRoundTrip) {
  // UTF-8 text decodes to its UTF-16 units; re-encoding them gives the text.
  const std::string text = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80!";
  WideString w;
  bytes_to_widestring(text.data(), int64_t(text.size()), 65001, w.s, true);
  ASSERT_EQ(units_of(w.s), (std::vector<uint16_t>{'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x20AC, ' ', 0xD83D, 0xDE00, '!'}));
  // widestring_to_bytes ends in an internal error for 65001, so the test does the encoding itself.
  std::string encoded;
  for (int64_t i = 0; i < widestring_length(w.s); ++i) {
    uint32_t cp = widestring_char_at(w.s, i);
    // Joins a surrogate pair and steps i past its second half. For D83D DE00 this is 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. A high surrogate must have a low one after it, which the assertion
    // above has established.
    if (cp >= 0xD800 && cp <= 0xDBFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (widestring_char_at(w.s, ++i) - 0xDC00);
    if (cp < 0x80) {
      encoded += char(cp);
    } else if (cp < 0x800) {
      encoded += char(0xC0 | (cp >> 6));
      encoded += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      encoded += char(0xE0 | (cp >> 12));
      encoded += char(0x80 | ((cp >> 6) & 0x3F));
      encoded += char(0x80 | (cp & 0x3F));
    } else {
      // The 21 bits are split 3, 6, 6 and 6: 0x1F600 gives 0, 0x1F, 0x18 and 0, hence F0 9F 98 80.
      encoded += char(0xF0 | (cp >> 18));
      encoded += char(0x80 | ((cp >> 12) & 0x3F));
      encoded += char(0x80 | ((cp >> 6) & 0x3F));
      encoded += char(0x80 | (cp & 0x3F));
    }
  }
  EXPECT_EQ(encoded, text);
}

TEST_F(WideStrTest, Latin1RoundTripOfEveryByte) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  // Latin-1 bytes equal the first 256 Unicode values, so translating and plain widening must
  // agree.
  for (bool translate : {false, true}) {
    WideString w;
    bytes_to_widestring(bytes.data(), 256, 28591, w.s, translate);
    ASSERT_EQ(widestring_length(w.s), 256);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(widestring_char_at(w.s, b), b);
    // widestring_to_bytes is given no buffer size; the caller must provide room for one byte per
    // unit.
    std::string back(256, '\0');
    widestring_to_bytes(w.s, back.data(), 28591);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(widestring_to_string(w.s, 28591), bytes);
  }
}

TEST_F(WideStrTest, UntranslatedBytesKeepTheirValueInUtf8) {
  WideString w;
  // With translation off, the two bytes are widened one by one instead of being joined into 0xE9.
  bytes_to_widestring("\xC3\xA9", 2, 65001, w.s, false);
  EXPECT_EQ(units_of(w.s), (std::vector<uint16_t>{0xC3, 0xA9}));
}

TEST_F(WideStrTest, SourceCodePageCharacters) {
  struct Case {
    uint16_t code_page;
    uint8_t byte;
    uint16_t unit;
  };
  // Two kinds of missing character differ: a byte past the end of the map gives 0, as 200 does in
  // US-ASCII, while a hole inside the map gives 0xFFFD, as 0x81 does in 1252.
  const Case cases[] = {
      {65001, 233, 233},     // the byte itself
      {28591, 233, 233},
      {20127, 'A', 'A'},
      {20127, 200, 0},       // beyond the last character of US-ASCII
      {1252, 0x80, 0x20AC},
      {1252, 0x81, 0xFFFD},  // a byte without a character
      {866, 0x80, 0x0410},   // Cyrillic capital A
  };
  for (const Case &c : cases) {
    active_settings.source_text_code_page = c.code_page;
    EXPECT_EQ(ansichar_to_widechar(c.byte), c.unit) << "code page " << c.code_page << " byte " << int(c.byte);
  }
  active_settings.source_text_code_page = 1252;
  EXPECT_EQ(widechar_to_ansichar(0x20AC), 0x80);
  // In this direction a unit that the code page lacks becomes a question mark.
  EXPECT_EQ(widechar_to_ansichar(0x0410), '?');
  active_settings.source_text_code_page = 20127;
  EXPECT_EQ(widechar_to_ansichar(0xE9), '?');
  EXPECT_EQ(widechar_to_ansichar('z'), 'z');
}

TEST_F(WideStrTest, IconvCodePage1252) {
  WideString w;
  bytes_to_widestring("a\x80\xE9\x81", 4, 1252, w.s, true);
  EXPECT_EQ(units_of(w.s), (std::vector<uint16_t>{'a', 0x20AC, 0xE9, 0xFFFD}));
  set_units(w.s, {0x20AC, 0x201C, 'x', 0x0410});
  EXPECT_EQ(widestring_to_string(w.s, 1252), "\x80\x93x?");

  const tcodepagemap *map = charset_find_map(1252);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(charset_last_char(map), 0xFF);
  // Comparing pointers shows that the name and the number lead to one shared map, not to two equal
  // ones.
  EXPECT_EQ(charset_find_map_by_name("Windows-1252"), map);
}

TEST_F(WideStrTest, ConvertCodePageBytes) {
  char out[4];
  // 0x80 is the euro sign in 1252, which Latin-1 lacks, so it becomes a question mark; 0xE9 and
  // 0xFF mean the same in both pages.
  convert_codepage_bytes("\x80\xE9" "a\xFF", 4, 1252, out, 28591);
  EXPECT_EQ(std::string(out, 4), "?\xE9" "a\xFF");
  // In place, and through a code page with a shorter map.
  char text[] = "\xE9z\x80";
  // One byte is written for each byte read, so source and destination may be the same buffer.
  convert_codepage_bytes(text, 3, 28591, text, 20127);
  EXPECT_EQ(std::string(text, 3), "?z?");
  convert_codepage_bytes("\xC8", 1, 20127, out, 28591);  // beyond the map: unit 0
  EXPECT_EQ(out[0], '\0');
}

TEST_F(WideStrTest, WideStringToBytesCodePages) {
  WideString w;
  set_units(w.s, {0x20AC, 'b'});
  char buffer[2];
  // Both 0 and 65535 stand for the current source code page, here 1252.
  for (uint16_t current : {uint16_t(0), uint16_t(65535)}) {
    active_settings.source_text_code_page = 1252;
    widestring_to_bytes(w.s, buffer, current);
    EXPECT_EQ(std::string(buffer, 2), "\x80" "b");
  }

  // UTF-8 is refused as a target: the euro sign alone would need three bytes, more than this
  // two-byte buffer holds.
  expect_internal_error(2015092701, [&] { widestring_to_bytes(w.s, buffer, 65001); });
  // The current source code page resolves to UTF-8 here.
  active_settings.source_text_code_page = 65001;
  expect_internal_error(2015092701, [&] { widestring_to_bytes(w.s, buffer, 0); });
}

TEST_F(WideStrTest, WideStringToCharArray) {
  WideString w;
  set_units(w.s, {'a', 'b', 'c'});
  // The dashes reveal which cells a call has written.
  char array[4] = {'-', '-', '-', '-'};
  widestring_to_char_array(w.s, array, 2, 28591);  // never past the array
  EXPECT_EQ(std::string(array, 4), "ab--");
  widestring_to_char_array(w.s, array, 0, 28591);
  EXPECT_EQ(std::string(array, 4), "ab--");
  WideString empty;
  // A string shorter than the array does not pad it, so the earlier ab stays.
  widestring_to_char_array(empty.s, array, 4, 28591);
  EXPECT_EQ(std::string(array, 4), "ab--");
}

TEST_F(WideStrTest, CodePageNamesAndAvailability) {
  // With no map directory set, the answers cannot come from map files on the machine.
  codepage_map_directory.clear();
  struct Case {
    const char *name;
    uint16_t code_page;
  };
  const Case cases[] = {
      {"CP1252", 1252},   {"cp437", 437},         {"iso-8859-2", 28592}, {"8859-2", 28592},
      {"8859-5", 28595},  {"ISO-8859-1", 28591},  {"us-ascii", 20127},   {"UTF-8", 65001},
      {"utf8", 65001},    {"cp866", 866},         {"nonsense", 0},       {"utf-16", 0},
      {"cp12345", 0},     {"", 0},
  };
  for (const Case &c : cases) {
    // A result of 0 means that the name is unknown or unusable, and availability must agree with
    // it.
    EXPECT_EQ(codepage_of_name(c.name), c.code_page) << c.name;
    EXPECT_EQ(codepage_name_available(c.name), c.code_page != 0) << c.name;
  }
  for (uint16_t cp : {437, 646, 850, 852, 856, 866, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                      20127, 28591, 28592, 28595, 65001})
    EXPECT_TRUE(codepage_available(cp)) << cp;
  EXPECT_FALSE(codepage_available(1200));
  EXPECT_FALSE(codepage_available(12345));
  // The character set table knows UTF-16 as 1200, although codepage_of_name gives 0 for it and the
  // page counts as unavailable.
  EXPECT_EQ(charset_code_page_of_name("UTF-16"), 1200);
}

TEST_F(WideStrTest, StringCharCount) {
  struct Case {
    uint16_t host_code_page;
    std::string text;
    int64_t count;
  };
  // In US-ASCII the byte 0xE9 lies past the map and decodes to unit 0, so counting ends there as
  // at a real zero byte. Without a map the zero byte does not stop the count. Texts with a zero
  // byte pass their length, because a bare literal would be cut there.
  const Case cases[] = {
      {65001, "", 0},
      {65001, "M\xC3\xA4" "del", 5},          // six bytes, five letters
      {65001, "e\xCC\x81x", 2},               // e + combining acute accent
      {65001, "a\xCC\x81\xCC\xA3" "b", 2},    // two marks on one letter
      {65001, "\xE2\x82\xAC\xF0\x9F\x98\x80", 2},
      {65001, "\xFF\xFE" "a", 3},             // malformed bytes still advance
      {28591, "ab\xE9" "cd", 5},
      {28591, std::string("ab\0cd", 5), 2},   // up to the first 0
      {20127, "ab\xE9" "cd", 2},              // 0xE9 is beyond US-ASCII
      {1252, "\x80\x81x", 3},
      {12345, std::string("a\xE9\0b", 4), 4},    // no map: the length itself
  };
  codepage_map_directory.clear();
  for (const Case &c : cases) {
    // string_char_count takes its code page from this global.
    default_system_code_page = c.host_code_page;
    EXPECT_EQ(string_char_count(c.text.data(), int64_t(c.text.size())), c.count)
        << "code page " << c.host_code_page << " text of " << c.text.size() << " bytes";
  }
  default_system_code_page = 65001;
  EXPECT_EQ(short_string_char_count("\xC3\xA9t\xC3\xA9"), 3);
}

TEST(Utf8CharLength, IncludesFollowingCombiningMarks) {
  EXPECT_EQ(utf8_char_length("", 0), 0u);
  EXPECT_EQ(utf8_char_length("ab", 2), 1u);
  // The result is in bytes: 1 for the e and 2 for each of the two marks; the x starts the next
  // character.
  EXPECT_EQ(utf8_char_length("e\xCC\x81\xCC\x82x", 6), 5u);
  EXPECT_EQ(utf8_char_length("\xE0\xA4\x95\xE0\xA4\xBF", 6), 6u);  // Devanagari KA + vowel sign I (Mc)
  EXPECT_EQ(utf8_char_length("\xE2\x82", 2), 2u);                  // a cut-off sequence is one piece
  EXPECT_EQ(utf8_char_length("a\xCC", 2), 1u);                     // a cut-off mark is not a mark
}

// ---------------------------------------------------------------------------
// Map files

class CharsetMapFileTest : public WideStrTest {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/zek-charset-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Maps live in this subfolder, while codepage_map_directory names its parent.
    std::filesystem::create_directory(root_ / "charset");
  }
  void TearDown() override {
    // Passing an error code keeps a failed cleanup from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    WideStrTest::TearDown();
  }
  void write_map(const std::string &file_name, const std::string &text) {
    write_file(root_ / "charset" / file_name, text);
  }
  // The fixture removes the files but unloads no map, so the tests below use different page
  // numbers.
  std::filesystem::path root_;
};

TEST_F(CharsetMapFileTest, CodePageLoadedFromTheMapDirectory) {
  write_map("cp9701.txt",
            "# a test map\n"
            "0x00 0x0000\n"
            "0x41\t0x0041\t# LATIN CAPITAL LETTER A\n"
            "0x42 0x03B2   # GREEK SMALL LETTER BETA\n"
            "0x43          # undefined\n"
            "0x60 0x0000\n"
            "0x61 0x0041\n"   // a second byte for A: the first one encodes it
            "0x7F 0x20AC\r\n"
            "0x8140 0x3042\n");  // a two-byte sequence, for encoding only
  // This failed lookup must not be remembered, since the same call has to succeed once the
  // directory is set.
  EXPECT_FALSE(codepage_available(9701));  // no directory set yet
  codepage_map_directory = root_.string();  // without a trailing separator
  ASSERT_TRUE(codepage_available(9701));

  WideString w;
  bytes_to_widestring("AB\x43\x61\x7F\x80", 6, 9701, w.s, true);
  // 0x43 is listed without a unit and gives 0xFFFD; 0x80 lies past the last mapped byte, 0x7F, and
  // gives 0.
  EXPECT_EQ(units_of(w.s), (std::vector<uint16_t>{'A', 0x03B2, 0xFFFD, 'A', 0x20AC, 0}));
  set_units(w.s, {'A', 0x03B2, 0x20AC, 0x3042, 'z'});
  // A encodes to 0x41, not 0x61. The unit 0x3042 leaves just its first byte, 0x81, because the
  // output has one byte per unit; charset_bytes_of_unit below returns both.
  EXPECT_EQ(widestring_to_string(w.s, 9701), "AB\x7F\x81?");

  const tcodepagemap *map = charset_find_map(9701);
  ASSERT_NE(map, nullptr);
  // The two-byte entry 0x8140 does not raise the last single byte.
  EXPECT_EQ(charset_last_char(map), 0x7F);
  EXPECT_EQ(charset_unit_of_byte(map, 0x80), 0);
  tcharsetbytes two = charset_bytes_of_unit(map, 0x3042);
  EXPECT_EQ(two.length, 2);
  EXPECT_EQ(two.bytes[0], 0x81);
  EXPECT_EQ(two.bytes[1], 0x40);
  EXPECT_EQ(codepage_of_name("CP9701"), 9701);
}

TEST_F(CharsetMapFileTest, NamedMapWithItsOwnNumber) {
  write_map("mymap.txt", "codepage 9702\n0x00 0x0000\n0x41 0x00C5\n");
  codepage_map_directory = root_.string() + "/";
  // codepage_of_name does not load a map; the availability check that follows does, so the order
  // of these calls matters.
  EXPECT_EQ(codepage_of_name("MyMap"), 0);  // not loaded yet
  ASSERT_TRUE(codepage_name_available("MyMap"));
  EXPECT_EQ(codepage_of_name("MYMAP"), 9702);
  EXPECT_TRUE(codepage_available(9702));
  active_settings.source_text_code_page = 9702;
  EXPECT_EQ(ansichar_to_widechar('A'), 0x00C5);
}

TEST_F(CharsetMapFileTest, MissingAndMalformedMapsAreRefused) {
  codepage_map_directory = root_.string() + "/";
  EXPECT_FALSE(codepage_available(9703));
  EXPECT_FALSE(codepage_name_available("absent"));

  struct Case {
    const char *name;
    const char *text;
    // Text that the error message must contain, such as the file name and line number.
    const char *reason;
  };
  const Case cases[] = {
      {"bad1", "0x41 0x0041\nzz 0x0042\n", "bad1.txt:2:"},
      {"bad2", "0x41 0x10000\n", "UTF-16 unit"},
      {"bad3", "0x10000 0x0041\n", "bad3.txt:1:"},
      {"bad4", "0x41 0x41 0x42\n", "bad4.txt:1:"},
      {"bad5", "codepage 70000\n0x41 0x41\n", "codepage"},
      {"bad6", "# only a comment\n", "no byte is mapped"},
      {"bad7", "0x8140 0x3042\n", "no byte is mapped"},
      {"bad8", "codepage 65001\n0x41 0x41\n", "cannot be a byte map"},
  };
  for (const Case &c : cases) {
    write_map(std::string(c.name) + ".txt", c.text);
    EXPECT_FALSE(codepage_name_available(c.name)) << c.name;
    std::string error;
    // The availability check gives no reason, so the loader is called directly for its message. It
    // takes the charset folder itself, not the parent.
    EXPECT_EQ(charset_load_map((root_ / "charset").string(), c.name, &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(CharsetMapFileTest, MapNamesCannotLeaveTheMapDirectory) {
  // A map one level up, reachable only through a path in the name.
  std::ofstream(root_ / "escape.txt") << "0x41 0x0041\n";
  codepage_map_directory = root_.string() + "/";
  // The file holds a valid entry, so the refusal must come from the name.
  EXPECT_FALSE(codepage_name_available("../escape"));
  std::string error;
  EXPECT_EQ(charset_load_map((root_ / "charset").string(), "../escape", &error), nullptr);
  EXPECT_NE(error.find("not a map name"), std::string::npos);
}

TEST_F(CharsetMapFileTest, MapFileForAGivenCodePageReplacesTheOlderMap) {
  write_map("9704.txt", "0x00 0x0000\n0x41 0x0042\n");
  // These files have no codepage line; the number comes from the last argument.
  ASSERT_NE(charset_load_map_file((root_ / "charset" / "9704.txt").string(), "first", 9704), nullptr);
  write_map("9704b.txt", "0x00 0x0000\n0x41 0x0043\n");
  ASSERT_NE(charset_load_map_file((root_ / "charset" / "9704b.txt").string(), "second", 9704), nullptr);
  EXPECT_EQ(charset_unit_of_byte(charset_find_map(9704), 'A'), 'C');
  // Replacement affects the lookup by number; the older map can still be found by its own name, in
  // either letter case.
  EXPECT_EQ(charset_unit_of_byte(charset_find_map_by_name("FIRST"), 'A'), 'B');
  EXPECT_EQ(charset_load_map_file((root_ / "charset" / "none.txt").string(), "none", 9705), nullptr);
}
