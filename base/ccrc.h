#ifndef ZEK_BASE_CCRC_H
#define ZEK_BASE_CCRC_H

// Checksums and name hashes: the CRC-32 of compiled-unit files and
// fingerprints, the "$CRC" shortening of over-long names, and the 64-bit
// FNV-1a hash with its 11-character identifier rendering.

#include <array>
#include <cstdint>
#include <string>

// The table of the reflected CRC-32 polynomial EDB88320: entry i is i shifted
// right eight times, xor-ed with the polynomial whenever a 1 bit drops out.
// Built at compile time, so it is complete before any use.
extern const std::array<uint32_t, 256> crc32_table;

// The standard CRC-32 (IEEE 802.3, zlib) of `length` bytes, continued from
// `previous`: 0 starts a new checksum, and feeding the result of one block as
// `previous` of the next gives the checksum of both together.  A length of 0
// or less answers `previous`.
uint32_t crc32_continue(uint32_t previous, const void* buffer, int32_t length);

// A name longer than `max_length` (and at least 12 characters long) becomes
// its first max_length - 11 characters, "$CRC" and the CRC-32 of the rest as
// 8 upper-case hexadecimal digits: max_length + 1 characters in all.  Other
// names come back unchanged.
std::string shorten_with_crc(const std::string& name, int32_t max_length);

// The FNV-1a 64-bit offset basis.
constexpr uint64_t fnv1a64_initial() { return 0xCBF29CE484222325ull; }

// FNV-1a 64-bit over `length` bytes, continued from `hash`; a length of 0 or
// less leaves the hash unchanged.
uint64_t fnv1a64_update(uint64_t hash, const void* buffer, int32_t length);

// The value as 11 characters of the alphabet A-Z a-z 0-9 _ $, six bits each,
// lowest bits first (the last character holds the top four bits).
std::string hash_to_name_chars(uint64_t value);

#endif
