#ifndef ZEK_TESTS_SUPPORT_SAVED_GLOBAL_H
#define ZEK_TESTS_SUPPORT_SAVED_GLOBAL_H

// Puts a global back as it was when the guard was made, at the end of the
// guard's scope (or the fixture that holds it):
//
//   tsavedglobal saved_hook(comment_hook);            // keeps the value
//   tsavedglobal quiet(comment_hook, silent_comment);  // and sets a new one

#include <utility>

template <typename T>
class tsavedglobal {
public:
  explicit tsavedglobal(T& global) : global_(global), saved_(global) {}
  tsavedglobal(T& global, T value) : global_(global), saved_(global) { global_ = std::move(value); }
  ~tsavedglobal() { global_ = std::move(saved_); }
  tsavedglobal(const tsavedglobal&) = delete;
  tsavedglobal& operator=(const tsavedglobal&) = delete;

  // The value the global had when the guard was made.
  const T& saved() const { return saved_; }

private:
  T& global_;
  T saved_;
};

#endif
