// Stand-ins for the parts of the scanner that are not written yet: token
// recording and replay.  Each goes when its owner lands.

#include "base/verbose.h"
#include "scanner/scanner.h"

// Nothing starts a recording yet, so there is nothing to append to.
void tscannerfile::record_token() {}

// Nothing starts a replay yet; a scanner that believes it replays is
// inconsistent (the internal error of replaying without a stream).
void tscannerfile::replay_token() { report_internal_error(200511177); }

// No replay entry is ever made yet.
void tscannerfile::pop_replay() { replay_stack = nullptr; }
