#ifndef ZEK_BASE_CSAVED_H
#define ZEK_BASE_CSAVED_H

// Puts a global back as it was when the guard was made, at the end of the
// guard's scope, also when an abort leaves it:
//
//   tsaved saved_info(current_procinfo);            // keeps a copy
//   tsaved block(current_block_type, bt_const);     // and sets a new value

#include <type_traits>

template <typename T>
class tsaved {
public:
  explicit tsaved(T& slot) : slot_(slot), value_(slot) {}
  tsaved(T& slot, std::type_identity_t<T> value) : slot_(slot), value_(slot) { slot_ = value; }
  ~tsaved() { slot_ = value_; }
  tsaved(const tsaved&) = delete;
  tsaved& operator=(const tsaved&) = delete;

private:
  T& slot_;
  T value_;
};

#endif
