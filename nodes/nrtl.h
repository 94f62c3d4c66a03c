#ifndef ZEK_NODES_NRTL_H
#define ZEK_NODES_NRTL_H

// The runtime helpers that lowerings call by name: each with its
// parameters in source order (kind, name and type as the system unit
// declares them) and its result type.  The runtime library is written
// against this table, and every lowering that calls a helper enters it here.

#include <cstdint>
#include <span>
#include <string_view>

#include "symbols/symconst.h"

struct truntime_helper_param {
  tvarspez kind;
  std::string_view name;
  std::string_view type_name;  // as declared in the system unit
};

struct truntime_helper {
  std::string_view name;
  std::span<const truntime_helper_param> params;
  std::string_view result_type;  // empty for a procedure
};

extern const std::span<const truntime_helper> runtime_helper_table;

// The entry of that name; nil when there is none.
const truntime_helper* find_runtime_helper(std::string_view name);

#endif
