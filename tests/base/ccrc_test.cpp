/*
 * Pins the exact values of the CRC-32, the FNV-1a hash and the two functions that turn such
 * numbers into name text. Both checksums take the value so far and return the next one, so a long
 * input can be fed block by block. The shortened names and the hash characters are compared letter
 * by letter, because a changed result would give the same name a different spelling.
 */
#include "base/ccrc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Crc32, TableHoldsTheReflectedPolynomial) {
  EXPECT_EQ(crc32_table[0], 0u);
  EXPECT_EQ(crc32_table[1], 0x77073096u);
  // Seven shifts bring 128 down to 1, and the eighth XORs in the polynomial, so this entry is the
  // polynomial itself.
  EXPECT_EQ(crc32_table[128], 0xEDB88320u);
  EXPECT_EQ(crc32_table[255], 0x2D02EF8Du);
}

TEST(Crc32, ComputesTheStandardChecksum) {
  struct tcase {
    const char* text;
    uint32_t crc;
  };
  const tcase cases[] = {
      {"", 0u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const tcase& c : cases)
    EXPECT_EQ(crc32_continue(0, c.text, static_cast<int32_t>(std::strlen(c.text))), c.crc)
        << c.text;
}

TEST(Crc32, ContinuesOverSeveralBlocks) {
  const char text[] = "123456789";
  // Splits 0 and 9 make one of the two blocks empty.
  for (int32_t split = 0; split <= 9; ++split) {
    const uint32_t first = crc32_continue(0, text, split);
    EXPECT_EQ(crc32_continue(first, text + split, 9 - split), 0xCBF43926u) << split;
  }
  // An empty or negative length leaves any previous value unchanged.
  EXPECT_EQ(crc32_continue(0x12345678u, text, 0), 0x12345678u);
  EXPECT_EQ(crc32_continue(0x12345678u, text, -5), 0x12345678u);
}

TEST(ShortenWithCrc, KeepsShortNamesAndShortensLongOnes) {
  struct tcase {
    std::string name;
    int32_t max_length;
    std::string expected;
  };
  const tcase cases[] = {
      // Shorter than 12 characters: never shortened.
      {"abcdefghijk", 5, "abcdefghijk"},
      // Not longer than the maximum.
      {"abcdefghijklmnopqrst", 20, "abcdefghijklmnopqrst"},
      // 30 characters, maximum 20: 9 kept, the CRC of the other 21.
      {"abcdefghijklmnopqrstuvwxyz0123", 20, "abcdefghi$CRCA03F216C"},
      {"Unit_With_A_Rather_Long_Identifier_Name", 32, "Unit_With_A_Rather_Lo$CRC0ED8FF37"},
      // A maximum below 11 keeps no prefix: the CRC covers the whole name.
      {"abcdefghijkl", 5, "$CRCF6781B24"},
  };
  for (const tcase& c : cases) {
    const std::string result = shorten_with_crc(c.name, c.max_length);
    EXPECT_EQ(result, c.expected) << c.name;
    if (c.name.size() >= 12 && static_cast<int32_t>(c.name.size()) > c.max_length &&
        c.max_length >= 11) {
      // The prefix has max_length - 11 characters, then come "$CRC" and eight hex digits. For 20
      // that is 9 + 4 + 8 = 21, one more than the maximum.
      EXPECT_EQ(result.size(), static_cast<size_t>(c.max_length) + 1) << c.name;
    }
  }
}

TEST(Fnv1a64, MatchesThePublishedVectors) {
  EXPECT_EQ(fnv1a64_initial(), 0xCBF29CE484222325ull);
  EXPECT_EQ(fnv1a64_update(fnv1a64_initial(), "a", 1), 0xAF63DC4C8601EC8Cull);
  EXPECT_EQ(fnv1a64_update(fnv1a64_initial(), "foobar", 6), 0x85944171F73967E8ull);
  // Continuing block by block gives the hash of the whole.
  EXPECT_EQ(fnv1a64_update(fnv1a64_update(fnv1a64_initial(), "foo", 3), "bar", 3),
            0x85944171F73967E8ull);
  EXPECT_EQ(fnv1a64_update(42, "foobar", 0), 42u);
  EXPECT_EQ(fnv1a64_update(42, "foobar", -1), 42u);
}

TEST(HashToNameChars, RendersSixBitsPerCharacterLowestFirst) {
  struct tcase {
    uint64_t value;
    const char* expected;
  };
  // The alphabet is A-Z, a-z, 0-9, "_" and "$". Ten characters take 60 bits, so the eleventh has
  // four left and reaches at most 15, "P".
  const tcase cases[] = {
      {0, "AAAAAAAAAAA"},
      {1, "BAAAAAAAAAA"},
      {63, "$AAAAAAAAAA"},
      {64, "ABAAAAAAAAA"},
      {62ull << 6, "A_AAAAAAAAA"},
      {52ull << 54, "AAAAAAAAA0A"},
      {0xFFFFFFFFFFFFFFFFull, "$$$$$$$$$$P"},
  };
  for (const tcase& c : cases) EXPECT_EQ(hash_to_name_chars(c.value), c.expected) << c.value;
}
