#ifndef ZEK_TESTS_SYMBOLS_MESSAGE_NUMBERS_H
#define ZEK_TESTS_SYMBOLS_MESSAGE_NUMBERS_H

// The number of every line a recorder took, in order, with 0 for a line
// that showed none: a line without a number where one was expected shows
// up in the comparison instead of being left out.

#include <cstdint>
#include <vector>

#include "tests/support/message_recorder.h"

namespace {

inline std::vector<int32_t> all_message_numbers(const tmessagerecorder& recorder) {
  std::vector<int32_t> numbers;
  numbers.reserve(recorder.messages.size());
  for (const trecordedmessage& m : recorder.messages) numbers.push_back(m.number);
  return numbers;
}

}  // namespace

#endif
