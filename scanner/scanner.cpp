#include "scanner/scanner.h"

#include <unordered_set>

#include "base/globals.h"
#include "base/verbose.h"
#include "scanner/switches.h"

void apply_pending_switches() {
  if (pending_message_states == nullptr) return;
  tmessagestaterecord* pending = pending_message_states;
  pending_message_states = nullptr;

  // Keep the newest record of each number, in chain order; free the rest.
  std::unordered_set<int32_t> seen;
  tmessagestaterecord* kept_first = nullptr;
  tmessagestaterecord* kept_last = nullptr;
  while (pending != nullptr) {
    tmessagestaterecord* record = pending;
    pending = record->next;
    record->next = nullptr;
    if (!seen.insert(record->number).second) {
      delete record;
      continue;
    }
    if (kept_last == nullptr)
      kept_first = record;
    else
      kept_last->next = record;
    kept_last = record;
  }
  kept_last->next = active_settings.message_states;
  active_settings.message_states = kept_first;
  apply_message_states(active_settings.message_states);
}

// ---------------------------------------------------------------------------
// The scanner object

tscannerfreehook scanner_free_hook = nullptr;
tfileposinfo current_token_position;
tsavedswitchesstate switch_state_stack[switch_state_stack_size];
int32_t switch_state_stack_depth = 0;

namespace {

tscannerfile* installed_scanner = nullptr;

}  // namespace

tscannerfile::~tscannerfile() {
  if (scanner_free_hook != nullptr) scanner_free_hook(this);
}

tscannerfile* active_scanner() { return installed_scanner; }

void install_active_scanner(tscannerfile* scanner) { installed_scanner = scanner; }
