// The parsers of comma-separated switch lists given to options and
// directives.

#include <charconv>
#include <cstddef>
#include <string_view>

#include "base/cutils.h"
#include "driver/systems.h"
#include "symbols/predefmacros.h"

std::string auto_getter_prefix;
std::string auto_setter_prefix;

namespace {

// The next item of a list, trimmed; empty at the end of the list.
std::string next_item(std::string& list, char separator) {
  return trim_blanks_string(take_token_string(list, separator));
}

// The decimal value of the text; 0 when it is no number.
int32_t decimal_or_zero(const std::string& text) {
  const std::string value = trim_blanks_string(text);
  int32_t result = 0;
  const char* first = value.data();
  const char* last = first + value.size();
  const auto [end, error] = std::from_chars(first, last, result);
  if (error != std::errc() || end != last) return 0;
  return result;
}

// Sets a minimum, raising the maximum of the same kind when it is lower.
void store_minimum(int32_t value, int32_t& minimum, int32_t& maximum) {
  minimum = value;
  if (minimum > maximum) maximum = minimum;
}

// Looks the name up in a table of switch names (index = bit); empty table
// entries never match.
template <std::size_t N>
int32_t switch_index(const char* const (&names)[N], const std::string& name) {
  for (std::size_t k = 0; k < N; ++k)
    if (names[k][0] != '\0' && name == names[k]) return static_cast<int32_t>(k);
  return -1;
}

// Splits off a leading "NO": true when the item clears its switch.
bool take_no_prefix(std::string& item) {
  if (item.size() >= 2 && item[0] == 'N' && item[1] == 'O') {
    item.erase(0, 2);
    return true;
  }
  return false;
}

// The lists of named switches: each item is a name of the table, with
// "NO" in front to clear it.  special handles names outside the table and
// answers whether it did.
template <typename SetType, std::size_t N, typename Special>
bool parse_named_switch_list(const std::string& text, SetType& switches,
                             const char* const (&names)[N], Special special) {
  using element = typename SetType::element_type;
  std::string list = upper_string(text);
  bool ok = true;
  for (;;) {
    std::string item = next_item(list, ',');
    if (item.empty()) break;
    const bool clear = take_no_prefix(item);
    if (special(item, clear)) continue;
    const int32_t index = switch_index(names, item);
    if (index < 0) {
      ok = false;
      continue;
    }
    if (clear)
      switches.exclude(static_cast<element>(index));
    else
      switches.include(static_cast<element>(index));
  }
  return ok;
}

}  // namespace

bool parse_alignment_settings(const std::string& text, talignmentinfo& alignment) {
  std::string list = upper_string(text);
  talignmentinfo parsed;
  bool ok = true;
  for (;;) {
    const std::string name = next_item(list, '=');
    if (name.empty()) break;
    const int32_t value = decimal_or_zero(next_item(list, ','));
    if (name == "PROC")
      parsed.proc_align = value;
    else if (name == "LOOP")
      parsed.loop_align = value;
    else if (name == "JUMP")
      parsed.jump_align = value;
    else if (name == "CONSTMIN")
      store_minimum(value, parsed.const_align_min, parsed.const_align_max);
    else if (name == "VARMIN")
      store_minimum(value, parsed.var_align_min, parsed.var_align_max);
    else if (name == "LOCALMIN")
      store_minimum(value, parsed.local_align_min, parsed.local_align_max);
    else if (name == "RECORDMIN")
      store_minimum(value, parsed.record_align_min, parsed.record_align_max);
    else if (name == "CONSTMAX")
      parsed.const_align_max = value;
    else if (name == "VARMAX")
      parsed.var_align_max = value;
    else if (name == "LOCALMAX")
      parsed.local_align_max = value;
    else if (name == "RECORDMAX")
      parsed.record_align_max = value;
    else
      ok = false;
  }
  if (!ok) return false;
  return merge_alignment(alignment, parsed);
}

bool parse_optimizer_switch_list(const std::string& text, toptimizerswitches& switches) {
  // Register variables need no switch; the name is accepted and changes
  // nothing.
  return parse_named_switch_list(text, switches, optimizer_switch_names,
                                 [](const std::string& item, bool) { return item == "REGVAR"; });
}

bool parse_wpo_switch_list(const std::string& text, twpoptimizerswitches& switches) {
  return parse_named_switch_list(text, switches, wpo_switch_names,
                                 [&switches](const std::string& item, bool clear) {
                                   if (item != "ALL") return false;
                                   for (int32_t k = 0; k < cs_wpo_count; ++k) {
                                     const auto value = static_cast<twpoptimizerswitch>(k);
                                     if (clear)
                                       switches.exclude(value);
                                     else
                                       switches.include(value);
                                   }
                                   return true;
                                 });
}

bool parse_debug_switch_list(const std::string& text, tdebugswitches& switches) {
  return parse_named_switch_list(text, switches, debug_switch_names,
                                 [](const std::string&, bool) { return false; });
}

bool parse_target_switch_list(const std::string& text, ttargetswitches& switches,
                              bool global_context) {
  std::string list = text;
  bool ok = true;
  for (;;) {
    std::string item = next_item(list, ',');
    if (item.empty()) break;
    bool clear = false;
    if (item.back() == '-') {
      clear = true;
      item.pop_back();
    }
    std::string value;
    bool has_value = false;
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos) {
      has_value = true;
      value.assign(item, equals + 1, std::string::npos);
      item.resize(equals);
    }
    const std::string name = upper_string(trim_blanks_string(item));

    int32_t index = -1;
    for (int32_t k = 0; k < ts_count; ++k) {
      if (target_switch_table[k].name[0] != '\0' && name == target_switch_table[k].name) {
        index = k;
        break;
      }
    }
    if (index < 0) {
      ok = false;
      continue;
    }
    const ttargetswitchinfo& info = target_switch_table[index];
    const auto bit = static_cast<ttargetswitch>(index);
    if (info.global_only && !global_context) {
      ok = false;
      continue;
    }

    if (!info.has_value) {
      // A value is an error, but the switch still takes effect.
      if (has_value) ok = false;
      if (switches.contains(bit) == clear && info.define[0] != '\0') {
        if (clear)
          undefine_predefined_macro(info.define);
        else
          define_predefined_macro(info.define);
      }
      if (clear)
        switches.exclude(bit);
      else
        switches.include(bit);
      continue;
    }

    // A value switch stores its value; its bit does not change.
    if (clear || !has_value) {
      ok = false;
      continue;
    }
    std::string& prefix = bit == ts_auto_getter_prefix ? auto_getter_prefix : auto_setter_prefix;
    prefix = value;
    if (prefix.size() > short_string_max_length) prefix.resize(short_string_max_length);
  }
  return ok;
}
