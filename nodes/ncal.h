#ifndef ZEK_NODES_NCAL_H
#define ZEK_NODES_NCAL_H

// Calls and call parameters.  Their node classes are not written yet;
// what the node core asks of them is stood in for by nodes/standins.cpp.

#include <cstdint>

class tnode;
class tnode_walker;

inline constexpr int32_t ie_call_node_missing = 2026121256;

// A managed value passed to an out parameter.
bool is_managed_out_parameter(const tnode* parameter);
// The walker's visit of a call's further slots (callinitblock,
// methodpointer, funcretnode, vmt_entry, callcleanupblock) and of a
// parameter's (parainit, fparacopyback); true: go on with left and right.
bool walk_call_node_slots(tnode* call, tnode_walker& walker);
bool walk_callpara_node_slots(tnode* parameter, tnode_walker& walker);

#endif
