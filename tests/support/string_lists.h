#ifndef ZEK_TESTS_SUPPORT_STRING_LISTS_H
#define ZEK_TESTS_SUPPORT_STRING_LISTS_H

// The texts of a list of command strings (search paths, libraries, the
// lines of a link script), in order, for comparing with EXPECT_EQ.

#include <string>
#include <vector>

#include "base/clinkedlists.h"

inline std::vector<std::string> strings_of(const TCmdStrList& list) {
  std::vector<std::string> result;
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next)
    result.push_back(static_cast<TCmdStrListItem*>(item)->str);
  return result;
}

// A list that does not exist holds no text.
inline std::vector<std::string> strings_of(const TCmdStrList* list) {
  return list != nullptr ? strings_of(*list) : std::vector<std::string>();
}

#endif
