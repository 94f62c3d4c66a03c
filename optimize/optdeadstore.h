#ifndef ZEK_OPTIMIZE_OPTDEADSTORE_H
#define ZEK_OPTIMIZE_OPTDEADSTORE_H

// Dead-store elimination (the entry eliminate_dead_stores is in
// optimize/opttree.h).

#include <cstdint>

class tassignmentnode;

// The entry was called without life information.
inline constexpr int32_t ie_dead_stores_without_life_info = 2013110201;

// The assignment stores into a variable of the routine being compiled
// (a local, a parameter passed by value or as const, or an implementation
// variable no other routine reaches) whose address is never taken, a value
// that may go without losing an effect, and the variable is not live after
// it.  Needs life information.
bool is_dead_store(const tassignmentnode* assignment);

#endif
