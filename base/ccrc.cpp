/*
 * Computes table-driven CRC-32 and 64-bit FNV-1a values and renders such values as short printable
 * names. Both running sums take the earlier result as an argument and keep no state, so a caller
 * may feed data block by block. The name shortener builds on the checksum and leaves a readable
 * prefix where the limit allows one.
 */
#include "base/ccrc.h"

namespace {

constexpr std::array<uint32_t, 256> make_crc32_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr char name_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$";

}  // namespace

constexpr std::array<uint32_t, 256> crc32_table = make_crc32_table();

uint32_t crc32_continue(uint32_t previous, const void* buffer, int32_t length) {
  // The inversion here undoes the one at the return, so a chained call resumes from the raw
  // register.
  uint32_t c = ~previous;
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  for (int32_t i = 0; i < length; ++i) c = crc32_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::string shorten_with_crc(const std::string& name, int32_t max_length) {
  const int64_t length = static_cast<int64_t>(name.size());
  // With max_length 20, a name of 30 characters keeps 9, and the checksum covers the other 21.
  if (length <= max_length || length < 12) return name;
  // A maximum below 11 keeps no prefix; the checksum then covers the whole name.
  const size_t keep = max_length > 11 ? static_cast<size_t>(max_length - 11) : 0;
  const uint32_t crc =
      crc32_continue(0, name.data() + keep, static_cast<int32_t>(name.size() - keep));
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(keep + 12);
  result.append(name, 0, keep);
  result += "$CRC";
  for (int shift = 28; shift >= 0; shift -= 4) result += hex_digits[(crc >> shift) & 0xF];
  return result;
}

uint64_t fnv1a64_update(uint64_t hash, const void* buffer, int32_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  for (int32_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
  return hash;
}

std::string hash_to_name_chars(uint64_t value) {
  std::string result(11, ' ');
  // The last shift is 60, which leaves four bits, so the last character lies between A and P.
  for (int j = 0; j < 11; ++j) result[j] = name_alphabet[(value >> (6 * j)) & 63];
  return result;
}
