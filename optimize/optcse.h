#ifndef ZEK_OPTIMIZE_OPTCSE_H
#define ZEK_OPTIMIZE_OPTCSE_H

// Common subexpressions and hoisted constants.  The entry points
// eliminate_common_subexpressions and hoist_repeated_real_constants are
// declared with the other node-tree passes in optimize/opttree.h.

#include <cstdint>
#include <vector>

#include "base/clists.h"
#include "base/cstores.h"

class tnode;
class ttempcreatenode;

// The candidates of one side-effect free expression (a CSE domain), kept
// in step: the node, the field holding it, the first equal earlier
// candidate (or -1), the number of later equal ones, and which of them may
// still be reused.
struct tlists {
  std::vector<tnode*> candidates;
  std::vector<tnode**> locations;
  std::vector<int32_t> first_equal;
  std::vector<int32_t> repeats;
  TDynSet available;
};

// The subtree is side-effect free: every node of a kind the pass knows,
// no call but the pure built-ins, no load of a volatile variable.
bool test_cse_domain(tnode* node);

// One distinct value of the constant hoisting.
struct tconstentry {
  tnode* value_copy = nullptr;  // owned
  int64_t use_weight = 0;
  ttempcreatenode* temp_creation = nullptr;
};
using tconstentries = std::vector<tconstentry>;

// A load of a thread variable, or of any static variable in
// position-independent code.
bool is_costly_reference(const tnode* node);

#endif
