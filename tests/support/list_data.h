#ifndef ZEK_TESTS_SUPPORT_LIST_DATA_H
#define ZEK_TESTS_SUPPORT_LIST_DATA_H

// Reading back the data that an assembler list holds, for tests.

#include <cstdint>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"

namespace test_support {

// The bytes of data items, little-endian; an address contributes its
// offset.
inline std::vector<uint8_t> bytes_of(const std::vector<tai*>& items) {
  std::vector<uint8_t> bytes;
  for (tai* item : items) {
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

// The items of a list in order.
inline std::vector<tai*> all_items_of(const TAsmList& list) {
  std::vector<tai*> items;
  for (TLinkedListItem* p = list.first; p != nullptr; p = p->next)
    items.push_back(static_cast<tai*>(p));
  return items;
}

inline std::vector<uint8_t> bytes_of(const TAsmList& list) { return bytes_of(all_items_of(list)); }

// The sections of a list: each from its section item up to the next one.
inline std::vector<std::vector<tai*>> sections_of(const TAsmList& list) {
  std::vector<std::vector<tai*>> sections;
  for (tai* item : all_items_of(list)) {
    if (item->kind == ait_section) sections.emplace_back();
    if (!sections.empty()) sections.back().push_back(item);
  }
  return sections;
}

// The items strictly between the placing of a label and the end of its
// symbol.
inline std::vector<tai*> items_of_label(const std::vector<tai*>& items, const TAsmSymbol* label) {
  std::vector<tai*> inside;
  bool in = false;
  for (tai* item : items) {
    if (item->kind == ait_label && static_cast<tai_label*>(item)->label == label) {
      in = true;
      continue;
    }
    if (item->kind == ait_symbol_end && static_cast<tai_symbol_end*>(item)->symbol == label) break;
    if (in) inside.push_back(item);
  }
  return inside;
}

// The symbols of the 32-bit constants among the items, in order: an
// address's symbol, nil for a nil address or a number.
inline std::vector<TAsmSymbol*> address_symbols_of(const std::vector<tai*>& items) {
  std::vector<TAsmSymbol*> symbols;
  for (tai* item : items)
    if (item->kind == ait_const && static_cast<tai_const*>(item)->const_kind == aitconst_32bit)
      symbols.push_back(static_cast<tai_const*>(item)->symbol);
  return symbols;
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
