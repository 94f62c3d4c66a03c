#ifndef ZEK_TESTS_SUPPORT_INTERNAL_ERRORS_H
#define ZEK_TESTS_SUPPORT_INTERNAL_ERRORS_H

// Internal errors in tests.  They arrive by two routes: report_internal_error
// of the message unit (through internal_error_text_hook) and the base
// services' internal_error_proc.  A tinternalerrorrecorder takes both for
// its lifetime and records the codes; the message route then ends in
// ECompilerAbort as usual, the base route in ECompilerAbort too.
//
//   expect_internal_error(2021122605, [&] { list.resize_storage(4); });
//   EXPECT_EQ(internal_error_of([&] { ok(); }), 0);

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/comphook.h"
#include "base/cutils.h"
#include "base/verbose.h"

class tinternalerrorrecorder {
public:
  tinternalerrorrecorder()
      : outer_(current_),
        saved_text_hook_(internal_error_text_hook),
        saved_proc_(internal_error_proc) {
    current_ = this;
    internal_error_text_hook = record_text;
    internal_error_proc = record_proc;
  }
  ~tinternalerrorrecorder() {
    internal_error_proc = saved_proc_;
    internal_error_text_hook = saved_text_hook_;
    current_ = outer_;
  }
  tinternalerrorrecorder(const tinternalerrorrecorder&) = delete;
  tinternalerrorrecorder& operator=(const tinternalerrorrecorder&) = delete;

  // The codes in the order raised.
  std::vector<int32_t> codes;
  // The text of the last one raised with a text.
  std::string last_text;

private:
  static bool record_text(int32_t code, const std::string& text) {
    current_->codes.push_back(code);
    if (!text.empty()) current_->last_text = text;
    return false;
  }
  [[noreturn]] static void record_proc(int64_t number) {
    current_->codes.push_back(static_cast<int32_t>(number));
    throw ECompilerAbort();
  }

  inline static tinternalerrorrecorder* current_ = nullptr;
  tinternalerrorrecorder* outer_;
  tinternalerrorexfunction saved_text_hook_;
  tinternalerrorproc saved_proc_;
};

// Runs the action and answers the code of the internal error that ended it,
// 0 when it ended without one.  What it printed on standard output is kept
// out of the test's output and handed back through printed.
inline int32_t internal_error_of(const std::function<void()>& action,
                                 std::string* printed = nullptr) {
  tinternalerrorrecorder recorder;
  ::testing::internal::CaptureStdout();
  try {
    action();
  } catch (const ECompilerAbort&) {
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  if (printed != nullptr) *printed = out;
  return recorder.codes.empty() ? 0 : recorder.codes.back();
}

// The action must end in the internal error with that code.
inline void expect_internal_error(int32_t code, const std::function<void()>& action,
                                  std::string* printed = nullptr) {
  EXPECT_EQ(internal_error_of(action, printed), code);
}

#endif
