// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner is written.

#include <cctype>
#include <cstdint>

#include "parser/pgenutil.h"

// Splits as the generics of the declaration parser will (the rule is fixed).
void split_generic_parameter_count(const std::string& name, std::string& base, int32_t& count) {
  base = name;
  count = 0;
  const std::size_t last_dollar = name.rfind('$');
  if (last_dollar == std::string::npos || last_dollar + 1 >= name.size()) return;
  int64_t value = 0;
  for (std::size_t i = last_dollar + 1; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isdigit(c)) return;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return;
  }
  base = name.substr(0, last_dollar);
  count = static_cast<int32_t>(value);
}
