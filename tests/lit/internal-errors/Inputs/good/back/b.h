#pragma once
#include <cstdint>

// The front end raises the same number on purpose (ie_front_shared).
inline constexpr int32_t ie_back_shared = 2026000003;
