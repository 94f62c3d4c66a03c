// Stand-ins for the parts of the scanner that are not written yet: the
// directive dispatch, the conditional levels, token recording and replay,
// and the place where a macro's value starts.  Each does the harmless
// minimum; the units that bring the real operations replace these
// definitions.

#include "base/verbose.h"
#include "scanner/scanner.h"

// Directives are not run yet: the comment skipper that called this skips
// the directive's comment like any other comment.
void tscannerfile::handle_directive() {}

// No conditional level can be open before the conditional directives
// exist: there is nothing to report or to close.
void tscannerfile::report_open_conditionals() {}
void tscannerfile::discard_open_conditionals() { conditional_stack = nullptr; }

// Nothing starts a recording yet, so there is nothing to append to.
void tscannerfile::record_token() {}

// Nothing starts a replay yet; a scanner that believes it replays is
// inconsistent (the internal error of replaying without a stream).
void tscannerfile::replay_token() { report_internal_error(200511177); }

// No replay entry is ever made yet.
void tscannerfile::pop_replay() { replay_stack = nullptr; }

// The macro symbols do not record where a value was defined yet: an
// expansion is placed at the identifier being expanded.
tfileposinfo macro_value_position(const tmacro*) { return current_token_position; }
