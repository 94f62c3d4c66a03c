#ifndef ZEK_TESTS_MODULES_MESSAGE_RECORDER_H
#define ZEK_TESTS_MODULES_MESSAGE_RECORDER_H

// What the module tests see of the messages: every shown message as its
// numbered text, and the numbers of the internal errors raised.  A
// tmessagerecorder installs the recorders for its lifetime and puts the
// compile status and the hooks back afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/comphook.h"
#include "base/verbose.h"

namespace {

std::vector<int32_t> internal_errors;
bool record_internal_error(int32_t code, const std::string&) {
  internal_errors.push_back(code);
  return false;
}
std::vector<std::string> messages;
bool record_comment(int32_t, const std::string& text) {
  messages.push_back(text);
  return false;
}

class tmessagerecorder {
public:
  // The catalogue is loaded; with show_all every message is shown with its
  // number and recorded, else only internal errors are recorded.
  explicit tmessagerecorder(bool show_all) {
    setup_messages();
    saved_status_ = compile_status;
    saved_comment_hook_ = comment_hook;
    saved_internal_error_hook_ = internal_error_text_hook;
    if (show_all) {
      compile_status.verbosity_mask = vl_all;
      compile_status.show_message_numbers = true;
      compile_status.error_limit = 1000;
      compile_status.error_total = 0;
      comment_hook = record_comment;
    }
    internal_error_text_hook = record_internal_error;
    internal_errors.clear();
    messages.clear();
  }
  ~tmessagerecorder() {
    internal_error_text_hook = saved_internal_error_hook_;
    comment_hook = saved_comment_hook_;
    compile_status = saved_status_;
    release_messages();
  }
  tmessagerecorder(const tmessagerecorder&) = delete;
  tmessagerecorder& operator=(const tmessagerecorder&) = delete;

private:
  TCompilerStatus saved_status_;
  tcommentfunction saved_comment_hook_ = nullptr;
  tinternalerrorexfunction saved_internal_error_hook_ = nullptr;
};

// The internal error raised by `action` (0 when none), with what it
// printed on standard output.
template <typename F>
int32_t internal_error_of(F action, std::string* printed = nullptr) {
  internal_errors.clear();
  ::testing::internal::CaptureStdout();
  try {
    action();
  } catch (const ECompilerAbort&) {
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  if (printed != nullptr) *printed = out;
  return internal_errors.empty() ? 0 : internal_errors.back();
}

}  // namespace

#endif
