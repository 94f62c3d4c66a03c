#ifndef ZEK_SCANNER_SCANNER_H
#define ZEK_SCANNER_SCANNER_H

// The scanner's start-up and shut-down and the application of switch
// changes recorded while options and directives were read.

// Build and free the keyword index over the token table.  The token table
// does not exist yet, so there is nothing to index.
void init_keyword_index();
void done_keyword_index();

// Applies the switch changes recorded in the pending state to the active
// settings.  The pending message-state changes (newest first, only the
// newest of each message number) are put in front of the active settings'
// chain, and the chain then decides every message's state.
void apply_pending_switches();

#endif
