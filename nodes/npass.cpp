#include "nodes/npass.h"

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/node.h"
#include "symbols/symglobals.h"

namespace {

constexpr int32_t ie_first_pass_on_gutted_node = 2022112401;

// The local switches whose checks call run-time helpers.
const tlocalswitches checks_that_call = {cs_check_overflow, cs_check_range, cs_check_stack};

// Messages about the node report its position, and its switches and
// verbosity are in force while it is processed.
inline void set_message_context(const tnode* node) {
  current_source_position = node->fileposinfo;
  active_settings.local_switch_set = node->localswitches;
  compile_status.verbosity_mask = node->verbosity;
}

// The caller's message context and error flag, put back when a driver
// returns (also when an abort passes through).  An error found inside
// stays visible in the flag.
class tmessage_context_guard {
public:
  tmessage_context_guard()
      : position_(current_source_position),
        switches_(active_settings.local_switch_set),
        verbosity_(compile_status.verbosity_mask),
        error_shown_(error_already_shown) {}
  ~tmessage_context_guard() {
    active_settings.local_switch_set = switches_;
    current_source_position = position_;
    compile_status.verbosity_mask = verbosity_;
    error_already_shown = error_already_shown || error_shown_;
  }
  tmessage_context_guard(const tmessage_context_guard&) = delete;
  tmessage_context_guard& operator=(const tmessage_context_guard&) = delete;

private:
  tfileposinfo position_;
  tlocalswitches switches_;
  int32_t verbosity_;
  bool error_shown_;
};

}  // namespace

void run_type_check_step(tnode*& slot, bool& changed) {
  error_already_shown = false;
  tnode* replacement;
  do {
    set_message_context(slot);
    replacement = slot->check_types();
    if (replacement != nullptr) {
      changed = true;
      const bool generic_para = slot->flags.contains(nf_generic_para);
      delete slot;
      slot = replacement;
      if (generic_para) replacement->flags.include(nf_generic_para);
    }
  } while (replacement != nullptr && replacement->resultdef == nullptr);
  if (error_already_shown) {
    slot->transient_flags.include(tnf_error);
    if (slot->resultdef == nullptr) slot->resultdef = error_type;
  }
}

void run_type_check_worker(tnode*& slot, bool& changed) {
  changed = false;
  if (slot->resultdef != nullptr) {
    if (slot->transient_flags.contains(tnf_error)) error_already_shown = true;
    return;
  }
  tmessage_context_guard guard;
  run_type_check_step(slot, changed);
}

void run_type_check(tnode*& slot) {
  bool changed;
  run_type_check_worker(slot, changed);
}

bool run_type_check_checked(tnode*& slot) {
  error_already_shown = false;
  bool changed;
  run_type_check_worker(slot, changed);
  return error_already_shown;
}

bool run_type_check_reporting(tnode*& slot, bool& changed) {
  error_already_shown = false;
  run_type_check_worker(slot, changed);
  return error_already_shown;
}

void run_first_pass(tnode*& slot) {
  if (slot->transient_flags.contains(tnf_pass1_done)) return;
  if (slot->transient_flags.contains(tnf_error)) {
    error_already_shown = true;
    return;
  }
  tmessage_context_guard guard;
  error_already_shown = false;
  tnode* replacement;
  do {
    if (slot->transient_flags.contains(tnf_do_not_execute))
      report_internal_error(ie_first_pass_on_gutted_node);
    // The switches in force here are the caller's in the first round and
    // the previous node's afterwards.
    if (active_settings.local_switch_set.intersects(checks_that_call))
      if (current_procinfo != nullptr) current_procinfo->flags.include(pi_do_call);
    if (slot->resultdef == nullptr) {
      bool changed = false;
      run_type_check_step(slot, changed);
    }
    replacement = nullptr;
    if (!slot->transient_flags.contains(tnf_error)) {
      set_message_context(slot);
      replacement = slot->first_pass();
      if (replacement == nullptr) replacement = slot->try_simplify(true);
      if (replacement != nullptr) {
        delete slot;
        slot = replacement;
      }
      if (error_already_shown) slot->transient_flags.include(tnf_error);
    }
  } while (replacement != nullptr && !replacement->transient_flags.contains(tnf_pass1_done));
  slot->transient_flags.include(tnf_pass1_done);
}

bool run_first_pass_checked(tnode*& slot) {
  error_already_shown = false;
  run_first_pass(slot);
  return error_already_shown;
}
