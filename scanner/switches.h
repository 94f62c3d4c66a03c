#ifndef ZEK_SCANNER_SWITCHES_H
#define ZEK_SCANNER_SWITCHES_H

// Switch changes recorded by directives and options and applied together.
// For now only the chain of pending message-state changes.

#include <cstdint>

#include "base/verbose.h"

// Pending message-state changes, newest first; applied with the other
// pending switches.
extern tmessagestaterecord* pending_message_states;

// Pushes a change of the message's state at the head of the pending chain.
void queue_message_state_change(int32_t number, tmsgstate state);

#endif
