#include "nodes/npass.h"

#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nbas.h"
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

namespace {

// Whether run_first_pass has nothing to do for the node: it is done, or
// it has an error (which sets error_already_shown again).
bool first_pass_may_skip(const tnode* node) {
  if (node->transient_flags.contains(tnf_pass1_done)) return true;
  if (node->transient_flags.contains(tnf_error)) {
    error_already_shown = true;
    return true;
  }
  return false;
}

// The start of a round of run_first_pass's loop: the checks before the
// node's first pass, and the type check it may still need.
void prepare_first_pass_round(tnode*& slot) {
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
}

// The end of a round once the node's first pass (and the rest of its
// list) gave `replacement`: the simplification, and the replacement stored.
tnode* finish_first_pass_round(tnode*& slot, tnode* replacement) {
  if (replacement == nullptr) replacement = slot->try_simplify(true);
  if (replacement != nullptr) {
    delete slot;
    slot = replacement;
  }
  if (error_already_shown) slot->transient_flags.include(tnf_error);
  return replacement;
}

// The slot of the rest of a statement list, which follows the first pass
// of a statement node (its own pass covers only its statement) unless that
// gave an error; nil for other nodes and at the end of the list.
tnode** rest_of_statement_list(tnode* node) {
  if (node->nodetype != statementn || error_already_shown) return nullptr;
  tnode*& next = static_cast<tstatementnode*>(node)->right;
  return next != nullptr ? &next : nullptr;
}

// A statement node whose first pass waits for the rest of its list, with
// the message context of its caller.
struct tpending_statement {
  tnode** slot;
  tfileposinfo position;
  tlocalswitches switches;
  int32_t verbosity;
  bool error_shown;
};

// run_first_pass for a statement node that is neither done nor in error.
// The list is walked in a loop, with the nodes that wait for the rest of
// the list on a stack of their own, so that a long list does not nest a
// call per statement; each node is processed as a call of run_first_pass
// of its own would process it, its caller's context restored afterwards.
// The pending statements of every list being walked: a nested walk works
// on the entries above those of the walk it runs in, so that one stack,
// kept from routine to routine, serves them all.
std::vector<tpending_statement> pending_statements;

void run_statement_list_first_pass(tnode*& first) {
  enum tstate { enter, round, finish_round, end_round };
  std::vector<tpending_statement>& pending = pending_statements;
  const size_t base = pending.size();
  // Drops this walk's entries also when an abort passes through.
  struct tpending_guard {
    std::vector<tpending_statement>& pending;
    size_t base;
    ~tpending_guard() { pending.resize(base); }
  } pending_guard{pending, base};
  // Puts the caller's context back also when an abort passes through.
  tmessage_context_guard guard;
  tnode** entering = &first;
  tnode* replacement = nullptr;
  tstate state = enter;
  for (;;) {
    switch (state) {
      case enter:
        pending.push_back({entering, current_source_position, active_settings.local_switch_set,
                           compile_status.verbosity_mask, error_already_shown});
        error_already_shown = false;
        state = round;
        break;
      case round: {
        tnode*& current = *pending.back().slot;
        prepare_first_pass_round(current);
        replacement = nullptr;
        state = end_round;
        if (current->transient_flags.contains(tnf_error)) break;
        set_message_context(current);
        replacement = current->first_pass();
        state = finish_round;
        if (replacement != nullptr) break;
        if (tnode** next = rest_of_statement_list(current)) {
          if ((*next)->nodetype != statementn) {
            run_first_pass(*next);
          } else if (!first_pass_may_skip(*next)) {
            entering = next;
            state = enter;
          }
        }
        break;
      }
      case finish_round:
        replacement = finish_first_pass_round(*pending.back().slot, replacement);
        state = end_round;
        break;
      case end_round: {
        if (replacement != nullptr && !replacement->transient_flags.contains(tnf_pass1_done)) {
          state = round;
          break;
        }
        const tpending_statement done = pending.back();
        pending.pop_back();
        (*done.slot)->transient_flags.include(tnf_pass1_done);
        current_source_position = done.position;
        active_settings.local_switch_set = done.switches;
        compile_status.verbosity_mask = done.verbosity;
        error_already_shown = error_already_shown || done.error_shown;
        if (pending.size() == base) return;
        // The node that waited for this one finishes its round.
        replacement = nullptr;
        state = finish_round;
        break;
      }
    }
  }
}

}  // namespace

void run_first_pass(tnode*& slot) {
  if (first_pass_may_skip(slot)) return;
  if (slot->nodetype == statementn) {
    run_statement_list_first_pass(slot);
    return;
  }
  tmessage_context_guard guard;
  error_already_shown = false;
  tnode* replacement;
  do {
    prepare_first_pass_round(slot);
    replacement = nullptr;
    if (!slot->transient_flags.contains(tnf_error)) {
      set_message_context(slot);
      replacement = slot->first_pass();
      // A statement node that replaced the node: the rest of its list.
      if (replacement == nullptr)
        if (tnode** next = rest_of_statement_list(slot)) run_first_pass(*next);
      replacement = finish_first_pass_round(slot, replacement);
    }
  } while (replacement != nullptr && !replacement->transient_flags.contains(tnf_pass1_done));
  slot->transient_flags.include(tnf_pass1_done);
}

bool run_first_pass_checked(tnode*& slot) {
  error_already_shown = false;
  run_first_pass(slot);
  return error_already_shown;
}
