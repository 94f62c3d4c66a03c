#pragma once
#include <cstdint>

inline constexpr int32_t ie_front_one = 2026000001;
inline constexpr int32_t ie_front_twice = 2026000002;
// The back end raises the same number on purpose (ie_back_shared).
inline constexpr int32_t ie_front_shared = 2026000003;
