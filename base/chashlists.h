#ifndef ZEK_BASE_CHASHLISTS_H
#define ZEK_BASE_CHASHLISTS_H

// Name-keyed containers and the string hash they share.

#include <cstdint>
#include <string>

// MurmurHash3, x86 32-bit form; the tag-hash sets pass their tag as seed.
uint32_t hash_bytes(const void* data, int32_t length, uint32_t seed = 0);
inline uint32_t hash_string(const std::string& s) {
  return hash_bytes(s.data(), static_cast<int32_t>(s.size()));
}

#endif
