#include "scanner/switches.h"

tmessagestaterecord* pending_message_states = nullptr;

void queue_message_state_change(int32_t number, tmsgstate state) {
  tmessagestaterecord* record = new tmessagestaterecord;
  record->next = pending_message_states;
  record->number = number;
  record->state = state;
  pending_message_states = record;
}
