// Stand-ins for the parts of the scanner that are not written yet: the
// calling conventions of the target, and token recording and replay.  Each
// does the harmless minimum; the units that bring the real operations
// replace these definitions.

#include "base/verbose.h"
#include "scanner/directives.h"
#include "scanner/scanner.h"
#include "scanner/switches.h"

// The target descriptions do not list the calling conventions their
// processor supports yet: every convention but none is accepted.
bool calling_convention_supported_by_target(tproccalloption convention) {
  return convention != pocall_none;
}

// Nothing starts a recording yet, so there is nothing to append to.
void tscannerfile::record_token() {}

// Nothing starts a replay yet; a scanner that believes it replays is
// inconsistent (the internal error of replaying without a stream).
void tscannerfile::replay_token() { report_internal_error(200511177); }

// No replay entry is ever made yet.
void tscannerfile::pop_replay() { replay_stack = nullptr; }
