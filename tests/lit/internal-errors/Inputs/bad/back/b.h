#pragma once
#include <cstdint>

inline constexpr int32_t ie_back_twice = 2026000002;
// The front end raises
// the same number on purpose (ie_front_shared).
inline constexpr int32_t ie_back_shared = 2026000003;
// Marked, but the other place is not.
inline constexpr int32_t ie_back_half = 2026000004;  // the same number on purpose
namespace {
constexpr int32_t ie_back_half_again = 2026000004;
}
