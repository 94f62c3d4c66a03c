#ifndef ZEK_TESTS_SUPPORT_LIST_DATA_H
#define ZEK_TESTS_SUPPORT_LIST_DATA_H

// Reading back the data that an assembler list holds, for tests.

#include <cstdint>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"

namespace test_support {

// The bytes of a list's data items, little-endian; an address contributes
// its offset.
inline std::vector<uint8_t> bytes_of(const TAsmList& list) {
  std::vector<uint8_t> bytes;
  for (TLinkedListItem* p = list.first; p != nullptr; p = p->next) {
    auto* item = static_cast<tai*>(p);
    if (item->kind == ait_string) {
      const auto& text = static_cast<tai_string*>(item)->bytes;
      bytes.insert(bytes.end(), text.begin(), text.end());
    } else if (item->kind == ait_const) {
      auto* constant = static_cast<tai_const*>(item);
      const uint64_t value = constant->symbol != nullptr
                                 ? static_cast<uint64_t>(constant->symbol_offset)
                                 : static_cast<uint64_t>(constant->value);
      for (int32_t i = 0; i < constant->byte_size(); ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    } else if (item->kind == ait_realconst) {
      auto* real = static_cast<tai_realconst*>(item);
      bytes.insert(bytes.end(), real->real_value, real->real_value + real->value_size());
    }
  }
  return bytes;
}

// The items of one kind, in list order.
template <class T>
std::vector<T*> items_of(const TAsmList& list, taitype kind) {
  std::vector<T*> found;
  for (TLinkedListItem* p = list.first; p != nullptr; p = p->next)
    if (static_cast<tai*>(p)->kind == kind) found.push_back(static_cast<T*>(p));
  return found;
}

}  // namespace test_support

#endif
