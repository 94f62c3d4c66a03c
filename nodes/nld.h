#ifndef ZEK_NODES_NLD_H
#define ZEK_NODES_NLD_H

// Loads and assignments.  The load and assignment node classes are not
// written yet; what the node core asks of them is declared here and stood
// in for by nodes/standins.cpp, which reports the internal error of the
// missing class.

#include <cstdint>

class tnode;
class tsym;

inline constexpr int32_t ie_load_node_missing = 2026121252;
inline constexpr int32_t ie_assignment_node_missing = 2026121253;

// The cost of a load node without its left: 5 for a thread variable; else
// 0 for a variable held in a register, else 1; +1 for a parameter loaded
// through a reference.
uint32_t load_node_cost(const tnode* load);
// A load of an absolute variable at a fixed address or of a volatile one.
bool load_node_has_side_effects(const tnode* load);
// A load of a parameter passed const or constref.
bool is_constant_parameter_load(const tnode* load);
// The symbol a load node loads (its symtableentry).
tsym* loaded_symbol(const tnode* load);

// A new assignment of `right` to `left`, made through the assignment
// node's class reference.
tnode* create_assignment_node(tnode* left, tnode* right);

#endif
