#pragma once
#include <cstdint>

inline constexpr int32_t ie_front_one = 2026000001;
// The back end raises the same number on purpose (ie_back_shared).
inline constexpr int32_t ie_front_shared = 2026000003;
