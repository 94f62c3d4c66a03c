#ifndef ZEK_TESTS_SUPPORT_SAVED_GLOBAL_H
#define ZEK_TESTS_SUPPORT_SAVED_GLOBAL_H

// Puts a global back as it was when the guard was made, at the end of the
// guard's scope (or the fixture that holds it):
//
//   tsavedglobal saved_hook(comment_hook);            // keeps a copy
//   tsavedglobal quiet(comment_hook, silent_comment);  // and sets a new one
//   tsavedglobal paths(unit_search_path, std::make_unique<TSearchPathList>());
//   tsavedglobal slots(global_def_slots);              // a whole array
//
// The form with a new value moves the old value out instead of copying it,
// so it also serves globals that cannot be copied, such as a unique_ptr:
// the guard owns the old object meanwhile, and at the end the new one is
// freed and the old one goes back in its place.

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

template <typename T>
class tsavedglobal {
public:
  explicit tsavedglobal(T& global) : global_(global), saved_(global) {}
  tsavedglobal(T& global, std::type_identity_t<T> value)
      : global_(global), saved_(std::move(global)) {
    global_ = std::move(value);
  }
  ~tsavedglobal() { global_ = std::move(saved_); }
  tsavedglobal(const tsavedglobal&) = delete;
  tsavedglobal& operator=(const tsavedglobal&) = delete;

  // The value the global had when the guard was made.
  const T& saved() const { return saved_; }

private:
  T& global_;
  T saved_;
};

// A global array is kept element by element.
template <typename T, std::size_t N>
class tsavedglobal<T[N]> {
public:
  explicit tsavedglobal(T (&global)[N]) : global_(global) {
    std::copy(global, global + N, saved_.begin());
  }
  ~tsavedglobal() { std::copy(saved_.begin(), saved_.end(), global_); }
  tsavedglobal(const tsavedglobal&) = delete;
  tsavedglobal& operator=(const tsavedglobal&) = delete;

  const std::array<T, N>& saved() const { return saved_; }

private:
  T (&global_)[N];
  std::array<T, N> saved_;
};

#endif
