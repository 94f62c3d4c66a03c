#ifndef ZEK_TESTS_SYMBOLS_INTERNAL_ERRORS_H
#define ZEK_TESTS_SYMBOLS_INTERNAL_ERRORS_H

// Internal errors of the symbol tests: a test installs record_internal_error
// as internal_error_text_hook, so the codes reported land in internal_errors
// instead of being printed; reporting still stops with ECompilerAbort.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/comphook.h"

namespace {

inline std::vector<int32_t> internal_errors;

inline bool record_internal_error(int32_t code, const std::string&) {
  internal_errors.push_back(code);
  return false;
}

// Expects the call to stop on exactly one internal error, of the code.
inline void expect_internal_error(int32_t code, const std::function<void()>& call) {
  internal_errors.clear();
  EXPECT_THROW(call(), ECompilerAbort);
  ASSERT_EQ(internal_errors.size(), 1u);
  EXPECT_EQ(internal_errors[0], code);
}

}  // namespace

#endif
