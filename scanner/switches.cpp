/*
 * Turns the compiler's switch directives into changes of the active settings. Some switches write
 * those settings at once; the others are parked in one shared pending state, where later
 * directives overwrite or extend them, until a flush moves them over. A push saves the values that
 * a flush would produce, and a pop hands the saved values back as pending ones, so a further flush
 * is needed before they count. Message states travel as linked records whose chains the pending
 * state, the active settings and the switch stack may share, which is why their linking and
 * freeing need care. Language modes and mode switches work on the active settings, optionally on
 * the start-up settings too, and then derive dependent switches, sizes and macros.
 */
#include "scanner/switches.h"

#include <unordered_set>

#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/widestr.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/scanner.h"
#include "symbols/predefmacros.h"

// A next_ value with a flag counts only while its flag is set. The verbosity text, the calling
// convention name and the message chain have no such flag: a non-empty text or a non-null head is
// itself the sign of a pending change.
tpendingstate pending_state;
// Another name for the chain head inside pending_state, not a second variable: a write through
// either is seen by both.
tmessagestaterecord*& pending_message_states = pending_state.next_message_states;

// Puts the new record at the head, so the chain runs from newest to oldest. The flush depends on
// that order: after state A and then state B are queued for message 5, it meets B first and
// ignores A.
void queue_message_state_change(int32_t number, tmsgstate state) {
  tmessagestaterecord* record = new tmessagestaterecord;
  record->next = pending_message_states;
  record->number = number;
  record->state = state;
  pending_message_states = record;
}

// ---------------------------------------------------------------------------
// Switch letters

namespace {

// What a letter switch does.
enum tswitchkind : uint8_t {
  sk_ignored,           // note 2008
  sk_local,             // pending change of a local switch
  sk_module,            // module switch, at once
  sk_illegal,           // warning 2009
  sk_unsupported,       // warning 2041
  sk_record_packing,    // pending record packing 4 / 1
  sk_optimization,      // optimizer switches, at once
  sk_enum_size,         // minimum enumeration size 4 / 1, at once
  sk_unsupported_on,    // "+": warning 2041; "-": nothing
};

// The kind decides how number is read: as a tlocalswitch for sk_local, as a tmoduleswitch for
// sk_module. For the other kinds it is 0 and not looked at.
struct tswitchentry {
  tswitchkind kind;
  uint8_t number;  // the tlocalswitch or tmoduleswitch
};

constexpr tswitchentry ignored{sk_ignored, 0};
constexpr tswitchentry illegal{sk_illegal, 0};
constexpr tswitchentry unsupported{sk_unsupported, 0};
constexpr tswitchentry local(tlocalswitch sw) { return {sk_local, sw}; }
constexpr tswitchentry module(tmoduleswitch sw) { return {sk_module, sw}; }

// Indexed by letter, A to Z.
constexpr tswitchentry turbo_switch_table[26] = {
    {sk_record_packing, 0},             // A
    local(cs_full_boolean_eval),        // B
    local(cs_do_assertion),             // C
    module(cs_debuginfo),               // D
    module(cs_fp_emulation),            // E
    ignored,                            // F
    local(cs_imported_data),            // G
    local(cs_refcountedstrings),        // H
    local(cs_check_io),                 // I
    local(cs_typed_const_writable),     // J
    unsupported,                        // K
    unsupported,                        // L
    local(cs_generate_rtti),            // M
    unsupported,                        // N
    {sk_optimization, 0},               // O
    local(cs_openstring),               // P
    local(cs_check_overflow),           // Q
    local(cs_check_range),              // R
    local(cs_check_stack),              // S
    local(cs_typed_addresses),          // T
    {sk_unsupported_on, 0},             // U
    local(cs_strict_var_strings),       // V
    local(cs_generate_stackframes),     // W
    module(cs_extsyntax),               // X
    unsupported,                        // Y
    {sk_enum_size, 0},                  // Z
};

// Differs from the turbo table at A, G, J, U and Z only; a change to another letter normally
// belongs in both tables. The order of the rows is the index, so a row can be neither left out nor
// moved.
constexpr tswitchentry mac_switch_table[26] = {
    unsupported,                        // A
    local(cs_full_boolean_eval),        // B
    local(cs_do_assertion),             // C
    module(cs_debuginfo),               // D
    module(cs_fp_emulation),            // E
    ignored,                            // F
    ignored,                            // G
    local(cs_refcountedstrings),        // H
    local(cs_check_io),                 // I
    local(cs_external_var),             // J
    unsupported,                        // K
    unsupported,                        // L
    local(cs_generate_rtti),            // M
    unsupported,                        // N
    {sk_optimization, 0},               // O
    local(cs_openstring),               // P
    local(cs_check_overflow),           // Q
    local(cs_check_range),              // R
    local(cs_check_stack),              // S
    local(cs_typed_addresses),          // T
    illegal,                            // U
    local(cs_strict_var_strings),       // V
    local(cs_generate_stackframes),     // W
    module(cs_extsyntax),               // X
    unsupported,                        // Y
    local(cs_externally_visible),       // Z
};

// The upper-case letter, or 0 when the character is no letter.
char switch_letter_of(char letter) {
  // The distance from 'a' carried over to 'A' gives the capital: 'r' is 17 past 'a', and 17 past
  // 'A' is 'R'.
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return 0;
}

// Needs a letter from A to Z, because the index is not checked: 'C' gives row 2, while the 0 that
// switch_letter_of returns for a non-letter would fall outside the table. Callers test for that 0
// first. The table is chosen anew on each call, so the same letter can change its meaning after a
// mode change.
const tswitchentry& switch_entry_of(char upper_letter) {
  const tswitchentry* table = active_settings.mode_switch_set.contains(m_mac)
                                  ? mac_switch_table
                                  : turbo_switch_table;
  return table[upper_letter - 'A'];
}

// Writes straight to the active settings, without passing through the pending state. The caller
// has already limited state to '+' or '-', so whatever is not '+' counts as off here.
void apply_module_switch(tmoduleswitch sw, char letter, char state) {
  // The position is tested before the switch itself, so a misplaced emulation switch gets only the
  // message about its place.
  if (!global_directives_allowed()) {
    emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
    return;
  }
  // Floating-point emulation does not exist for this target.
  if (sw == cs_fp_emulation) {
    emit_message_1arg(msg_scan_the_switch_is_not_supported_by, std::string("$") + letter);
    return;
  }
  tmoduleswitches& switches = active_settings.module_switch_set;
  if (state == '+') {
    switches.include(sw);
  } else if (!(sw == cs_debuginfo &&
               active_settings.global_switch_set.contains(cs_use_lineinfo))) {
    // Debug information stays on while line information is on globally.
    switches.exclude(sw);
  }
}

}  // namespace

// Looks the letter up in the table of the current mode and acts on the kind found there. Depending
// on the kind, the change is in force on return or waits for apply_pending_switches.
void handle_switch_letter(char letter, char state) {
  const char upper = switch_letter_of(letter);
  if (upper == 0 || (state != '+' && state != '-')) {
    emit_message_1arg(msg_scan_illegal_compiler_switch, "");
    return;
  }
  const std::string argument = std::string("$") + upper;
  const tswitchentry& entry = switch_entry_of(upper);
  switch (entry.kind) {
    case sk_ignored:
      emit_message_1arg(msg_scan_ignored_compiler_switch, argument);
      break;
    case sk_local:
      // Since state is '+' or '-' here, the branch of the callee that falls back to the start-up
      // value is not reached from a switch letter.
      record_pending_local_switch(static_cast<tlocalswitch>(entry.number), state);
      break;
    case sk_module:
      apply_module_switch(static_cast<tmoduleswitch>(entry.number), upper, state);
      break;
    case sk_illegal:
      emit_message_1arg(msg_scan_illegal_compiler_switch, argument);
      break;
    case sk_unsupported:
      emit_message_1arg(msg_scan_unsupported_switch, argument);
      break;
    case sk_record_packing:
      record_pending_record_packing(state == '+' ? 4 : 1);
      break;
    case sk_optimization:
      // The whole set is replaced, not merged: '+' leaves exactly these five switches on, whatever
      // was chosen before, and '-' leaves none.
      if (state == '+')
        active_settings.optimizer_switch_set =
            toptimizerswitches{cs_opt_level1, cs_opt_level2, cs_opt_peephole,
                               cs_opt_remove_empty_proc, cs_opt_unused_para};
      else
        active_settings.optimizer_switch_set = toptimizerswitches{};
      break;
    case sk_enum_size:
      active_settings.enum_pack_size = state == '+' ? 4 : 1;
      break;
    case sk_unsupported_on:
      if (state == '+') emit_message_1arg(msg_scan_unsupported_switch, argument);
      break;
  }
}

// Answers whether the switch currently has the given state. Only the active settings are read, so
// a change that is still pending does not show until it has been flushed. Invalid input is
// reported and answers false.
bool check_switch_state(char letter, char state) {
  const char upper = switch_letter_of(letter);
  if (upper == 0 || (state != '+' && state != '-')) {
    emit_message_1arg(msg_scan_illegal_compiler_switch, "");
    return false;
  }
  const tswitchentry& entry = switch_entry_of(upper);
  bool value = false;
  switch (entry.kind) {
    case sk_local:
      value = active_settings.local_switch_set.contains(static_cast<tlocalswitch>(entry.number));
      break;
    case sk_module:
      value =
          active_settings.module_switch_set.contains(static_cast<tmoduleswitch>(entry.number));
      break;
    case sk_enum_size:
      // Only a size of exactly 4 counts as on; with a size of 1 or 2 the question for '-' is
      // answered true.
      value = active_settings.enum_pack_size == 4;
      break;
    // Kinds without a stored on/off value keep value false, so for them '-' is answered true and
    // '+' false.
    default:
      break;
  }
  return state == '+' ? value : !value;
}

// ---------------------------------------------------------------------------
// Pending changes

void record_pending_local_switch(tlocalswitch sw, char state) {
  // The first change since the last flush starts from a copy of the active set, later ones build
  // on that copy. Thus R+ followed by I- leaves both changes pending; copying every time would
  // lose the R+.
  if (!pending_state.flags.contains(psf_local_switches_changed))
    pending_state.next_local_switches = active_settings.local_switch_set;
  tlocalswitches& switches = pending_state.next_local_switches;
  // A state other than '-' or '+' puts the switch back to its start-up value.
  if (state == '-')
    switches.exclude(sw);
  else if (state == '+')
    switches.include(sw);
  else if (startup_settings.local_switch_set.contains(sw))
    switches.include(sw);
  else
    switches.exclude(sw);
  pending_state.flags.include(psf_local_switches_changed);
}

// Replaces the complete pending set, including single switch changes recorded since the last
// flush. The pop relies on this to discard what was changed after the push.
void record_pending_local_switch_set(const tlocalswitches& switches) {
  pending_state.next_local_switches = switches;
  pending_state.flags.include(psf_local_switches_changed);
}

void record_pending_verbosity_letter(char letter, char state) {
  // Letter and state are stored together or not at all, so the text is always made of whole pairs.
  // With the limit of 255, 127 pairs (254 characters) fit; the next would need 256 and is dropped.
  std::string& text = pending_state.next_verbosity_text;
  // The text is a short string: letters beyond its 255 characters are lost.
  if (text.size() + 2 > short_string_max_length) return;
  text.push_back(letter);
  text.push_back(state);
}

// Letters recorded earlier are cleared because the flush applies the mask first and the letters
// after it: left in place, they would override this newer mask. Letters recorded after this call
// still refine it.
void record_pending_full_verbosity(int32_t verbosity) {
  pending_state.next_verbosity = verbosity;
  pending_state.next_verbosity_text.clear();
  pending_state.flags.include(psf_verbosity_full_switched);
}

// The name is only stored here; whether it exists and suits the target is checked at the flush. A
// later name replaces an earlier one, so only the last is ever checked.
void record_pending_calling_convention(const std::string& name) {
  pending_state.next_calling_convention_name = name.substr(0, short_string_max_length);
}

// As with the other single-value settings below, a second call before the flush overwrites the
// first, and the active setting stays as it is until then.
void record_pending_alignment(const talignmentinfo& alignment) {
  pending_state.next_alignment = alignment;
  pending_state.flags.include(psf_alignment_changed);
}

// Unlike the Z letter, which sets the active size at once, a size recorded here waits for the
// flush.
void record_pending_enum_size(int8_t size) {
  pending_state.next_enum_pack_size = size;
  pending_state.flags.include(psf_packenum_changed);
}

void record_pending_record_packing(int8_t packing) {
  pending_state.next_record_pack_size = packing;
  pending_state.flags.include(psf_packrecords_changed);
}

void record_pending_set_alloc(int8_t size) {
  pending_state.next_set_alloc_size = size;
  pending_state.flags.include(psf_setalloc_changed);
}

void record_pending_asm_mode(tasmmode mode) {
  pending_state.next_asm_mode = mode;
  pending_state.flags.include(psf_asmmode_changed);
}

void record_pending_optimizer_switches(const toptimizerswitches& switches) {
  pending_state.next_optimizer_switches = switches;
  pending_state.flags.include(psf_optimizerswitches_changed);
}

// ---------------------------------------------------------------------------
// The flush

namespace {

// Applies one pending value when its flag is set, clearing the flag.
template <class T>
void apply_pending(tpendingstate& p, tpendingstateflag flag, T& target, const T& value) {
  // The stored value stays behind after its flag is cleared, so it must not be read without
  // testing the flag. Target and value share one type parameter, so a pending field needs exactly
  // the type of its setting.
  if (!p.flags.contains(flag)) return;
  target = value;
  p.flags.exclude(flag);
}

}  // namespace

// Moves all pending changes into force and leaves nothing pending of what it took, so a second
// call without new changes does nothing. The order matters: the verbosity mask comes before the
// letters that refine it, and restored message states come before the pending ones that override
// them.
void apply_pending_switches() {
  tpendingstate& p = pending_state;
  apply_pending(p, psf_local_switches_changed, active_settings.local_switch_set,
                p.next_local_switches);
  apply_pending(p, psf_verbosity_full_switched, compile_status.verbosity_mask, p.next_verbosity);
  apply_pending(p, psf_alignment_changed, active_settings.align_info, p.next_alignment);
  apply_pending(p, psf_packenum_changed, active_settings.enum_pack_size, p.next_enum_pack_size);
  apply_pending(p, psf_packrecords_changed, active_settings.record_pack_size,
                p.next_record_pack_size);
  apply_pending(p, psf_setalloc_changed, active_settings.set_alloc_size, p.next_set_alloc_size);
  apply_pending(p, psf_asmmode_changed, active_settings.inline_asm_mode, p.next_asm_mode);
  apply_pending(p, psf_optimizerswitches_changed, active_settings.optimizer_switch_set,
                p.next_optimizer_switches);
  if (!p.next_verbosity_text.empty()) {
    // Copied and cleared first, so the pending text is already empty while the letters are being
    // parsed.
    const std::string letters = p.next_verbosity_text;
    p.next_verbosity_text.clear();
    parse_verbosity_letters(letters);
  }
  // After a POP every message returns to its command-line state and the
  // chain in force at the PUSH applies again; the changes pending at the
  // PUSH follow.
  const bool restored = p.flags.contains(psf_message_states_restored);
  p.flags.exclude(psf_message_states_restored);
  if (restored) apply_message_states(active_settings.message_states);
  if (p.next_message_states != nullptr) {
    tmessagestaterecord* pending = p.next_message_states;
    // The chain is detached before it is applied, so a record queued from here on starts a new
    // pending chain.
    p.next_message_states = nullptr;
    // Holds the old head for the whole block: it marks where the walk ends and what the new chain
    // is linked to.
    tmessagestaterecord* const active = active_settings.message_states;
    // Without active changes every message first returns to its
    // command-line state.
    if (active == nullptr && !restored) apply_message_states(nullptr);
    // The newest record of each number counts.  The records are kept: a
    // pushed switch state may still hold the chain.  A chain that a POP put
    // back may be linked in front of the active one already: the walk ends
    // there.
    std::unordered_set<int32_t> seen(10);
    tmessagestaterecord* last = nullptr;
    // Goes from newest to oldest, and the insertion succeeds only the first time a number is met.
    // For records 5, 7, 5 the first 5 and the 7 are applied and the older 5 is skipped. Afterwards
    // last is the final record ahead of the active chain, or null when pending and active are the
    // same chain.
    for (tmessagestaterecord* r = pending; r != nullptr && r != active; r = r->next) {
      if (seen.insert(r->number).second) set_message_state(r->number, r->state);
      last = r;
    }
    // The chain goes in front of the active one, unless it is part of it
    // already (which would close a loop).
    bool already_linked = false;
    // Covers a pending head that lies deeper in the active chain. With active A, B, C and pending
    // B, the walk above runs B, C to the end; linking C to A would make the chain circular and
    // later walks endless.
    for (const tmessagestaterecord* r = active; r != nullptr; r = r->next)
      if (r == pending) already_linked = true;
    if (last != nullptr && !already_linked) {
      // If the walk stopped at the active head, this link already exists and the assignment
      // changes nothing; otherwise it joins the two chains.
      last->next = active;
      active_settings.message_states = pending;
    }
  }
  if (!p.next_calling_convention_name.empty()) {
    // The name is taken out before it is checked, so an unknown or unsupported one is reported
    // once and not again at each flush.
    const std::string name = p.next_calling_convention_name;
    p.next_calling_convention_name.clear();
    tproccalloption convention = pocall_none;
    // The name must be known and the target must list the convention; if either test fails, the
    // previous default convention stays in force.
    if (!calling_convention_of_name(upper_string(name), convention))
      emit_message_1arg(msg_parser_unknown_procedure_directive_had_to_be, name);
    else if (!target_info.supported_calling_conventions.contains(convention))
      emit_message_1arg(msg_parser_calling_convention_directive_ignored, name);
    else
      active_settings.default_calling_convention = convention;
  }
}

// ---------------------------------------------------------------------------
// The switch stack

void directive_push() {
  if (switch_state_stack_depth >= switch_state_stack_size) {
    emit_message(msg_scan_too_many_levels_of_push);
    // A fatal message ends the compilation; should a changed message state
    // let it return, nothing is pushed.
    throw ECompilerAbort();
  }
  const tpendingstate& p = pending_state;
  // Slots are reused by later pushes, so every field that the pop reads has to be written here; a
  // new saved setting needs a line in both functions.
  tsavedswitchesstate& entry = switch_state_stack[switch_state_stack_depth];
  // Here and for the settings below, the pending value is saved if there is one, otherwise the
  // active one. An R+ that is still pending at the push is therefore saved as on, although no
  // flush has taken place. The pending state itself is left untouched.
  entry.alignment = p.flags.contains(psf_alignment_changed) ? p.next_alignment
                                                           : active_settings.align_info;
  entry.verbosity = p.flags.contains(psf_verbosity_full_switched) ? p.next_verbosity
                                                                  : compile_status.verbosity_mask;
  entry.local_switches = p.flags.contains(psf_local_switches_changed)
                             ? p.next_local_switches
                             : active_settings.local_switch_set;
  entry.enum_pack_size = p.flags.contains(psf_packenum_changed) ? p.next_enum_pack_size
                                                               : active_settings.enum_pack_size;
  entry.record_pack_size = p.flags.contains(psf_packrecords_changed)
                               ? p.next_record_pack_size
                               : active_settings.record_pack_size;
  entry.set_alloc_size = p.flags.contains(psf_setalloc_changed) ? p.next_set_alloc_size
                                                               : active_settings.set_alloc_size;
  entry.asm_mode = p.flags.contains(psf_asmmode_changed) ? p.next_asm_mode
                                                         : active_settings.inline_asm_mode;
  entry.optimizer_switches = p.flags.contains(psf_optimizerswitches_changed)
                                 ? p.next_optimizer_switches
                                 : active_settings.optimizer_switch_set;
  // Only the two chain heads are saved, apart from each other; the records are shared, not copied.
  // They must therefore stay allocated as long as a stack entry can reach them.
  entry.message_changes = p.next_message_states;
  entry.active_message_states = active_settings.message_states;
  entry.verbosity_letters = p.next_verbosity_text;
  ++switch_state_stack_depth;
}

namespace {

// The message records made since a PUSH that its POP leaves without a
// holder: those of the active and pending chains that no entry still on the
// switch stack (the popped one included) reaches.
void free_message_records_since_push() {
  // Works by reachability: first every record that a stack entry can still reach is marked, then
  // the unmarked ones of the current chains are deleted. It must run after the depth has been
  // lowered and before the pop overwrites the two current heads.
  std::unordered_set<const tmessagestaterecord*> kept;
  auto keep = [&kept](const tmessagestaterecord* r) {
    // Chains can share their tails. Meeting a record that is already marked ends the walk, since
    // everything behind it was marked along with it.
    for (; r != nullptr && kept.insert(r).second; r = r->next) {
    }
  };
  // The bound includes the depth itself: it has already been lowered, so that slot is the entry
  // being popped, whose chains are about to be used again.
  for (int32_t i = 0; i <= switch_state_stack_depth; ++i) {
    keep(switch_state_stack[i].active_message_states);
    keep(switch_state_stack[i].message_changes);
  }
  // Records are collected before any is deleted, because the active and the pending chain may
  // share some: deleting during the walk would free a record twice or follow a freed link. The
  // walk can stop at the first kept record, as all behind it are kept too.
  std::unordered_set<tmessagestaterecord*> dropped;
  auto drop = [&](tmessagestaterecord* r) {
    for (; r != nullptr && !kept.contains(r) && dropped.insert(r).second; r = r->next) {
    }
  };
  drop(active_settings.message_states);
  drop(pending_state.next_message_states);
  for (tmessagestaterecord* r : dropped) delete r;
}

}  // namespace

// Records the saved values as pending, so most settings change only at the next flush. Without a
// matching push it reports that and changes nothing.
void directive_pop() {
  if (switch_state_stack_depth <= 0) {
    emit_message(msg_scan_a_pop_without_a_preceding_push);
    return;
  }
  --switch_state_stack_depth;
  // The slot stays readable although the depth no longer counts it; only a later push overwrites
  // it.
  const tsavedswitchesstate& entry = switch_state_stack[switch_state_stack_depth];
  record_pending_local_switch_set(entry.local_switches);
  // Has to come before the saved letters are put back, because it clears the pending verbosity
  // text.
  record_pending_full_verbosity(entry.verbosity);
  // Verbosity letters pending at the push apply over the mask, as they
  // would have then.
  pending_state.next_verbosity_text = entry.verbosity_letters;
  record_pending_alignment(entry.alignment);
  record_pending_enum_size(entry.enum_pack_size);
  record_pending_record_packing(entry.record_pack_size);
  record_pending_set_alloc(entry.set_alloc_size);
  record_pending_asm_mode(entry.asm_mode);
  record_pending_optimizer_switches(entry.optimizer_switches);
  // Must precede the two assignments below: until then the current heads are what leads to the
  // records made since the push, and afterwards those could no longer be found and freed.
  free_message_records_since_push();
  pending_state.next_message_states = entry.message_changes;
  // The chain head changes at once, but the states of the individual messages do not; the flag set
  // next makes the flush bring them in line with this chain.
  active_settings.message_states = entry.active_message_states;
  pending_state.flags.include(psf_message_states_restored);
}

// ---------------------------------------------------------------------------
// Language modes, mode switches and the application type

tapptype application_type = app_none;

// Keeps CONSOLE defined just while the type is app_cui or app_com. Undefining for the old type
// comes first, so a change from one of these to the other ends with the macro defined.
void change_application_type(tapptype new_type) {
  if (application_type == app_cui || application_type == app_com)
    undefine_predefined_macro("CONSOLE");
  application_type = new_type;
  if (new_type == app_cui || new_type == app_com) define_predefined_macro("CONSOLE");
}

namespace {

// The name is compared exactly and is stored in capitals, so a lower-case name does not match.
struct tlanguagemode {
  const char* name;
  tmodeswitches switches;
};

const tmodeswitches zek_mode_switches = {
    m_zek,          m_string_pchar, m_cvar_support, m_nested_comment, m_repeat_forward,
    m_initfinal,    m_hintdirective, m_property,    m_default_inline};

const tmodeswitches delphi_mode_switches = {
    m_delphi,           m_class,          m_objpas,
    m_result,           m_string_pchar,   m_tp_procvar,
    m_pointer_2_procedure, m_autoderef,   m_initfinal,
    m_default_ansistring, m_out,          m_default_para,
    m_hintdirective,    m_duplicate_names, m_property,
    m_default_inline,   m_except,         m_advanced_records,
    m_array_operators,  m_prefixed_attributes, m_underscoreisseparator,
    m_function_references, m_anonymous_functions, m_multiline_strings};

const tmodeswitches iso_mode_switches = {
    m_iso,         m_tp_procvar,           m_duplicate_names, m_nested_procvars,
    m_non_local_goto, m_isolike_unary_minus, m_isolike_io,   m_isolike_program_para,
    m_isolike_mod};

// Copies the switch sets above, so they have to stay ahead of it: objects at namespace scope in
// one source file are initialized in the order of their definition.
const tlanguagemode language_modes[] = {
    {"DEFAULT", zek_mode_switches},
    {"ZEK", zek_mode_switches},
    {"OBJZEK",
     {m_zek, m_objzek, m_class, m_objpas, m_result, m_string_pchar, m_cvar_support,
      m_nested_comment, m_repeat_forward, m_initfinal, m_out, m_default_para, m_hintdirective,
      m_property, m_default_inline, m_except, m_multiline_strings}},
    {"DELPHI", delphi_mode_switches},
    {"DELPHIUNICODE",
     delphi_mode_switches + tmodeswitches{m_systemcodepage, m_default_unicodestring}},
    {"TP", {m_tp7, m_tp_procvar, m_duplicate_names}},
    {"MACPAS",
     {m_mac, m_cvar_support, m_mac_procvar, m_default_inline, m_nested_procvars,
      m_non_local_goto, m_isolike_unary_minus}},
    {"ISO", iso_mode_switches},
    // The ISO mode's switches with m_extpas in place of its language switch.
    {"EXTENDEDPASCAL", iso_mode_switches - tmodeswitches{m_iso} + tmodeswitches{m_extpas}},
};

// The macro of the first language switch of the set that has one; nil for
// the default modes.
const char* mode_macro_of(const tmodeswitches& switches) {
  // The order decides when a set holds several of these switches. DELPHIUNICODE has no entry of
  // its own; it contains m_delphi and so gets ZEK_DELPHI.
  static const struct {
    tmodeswitch mode;
    const char* macro;
  } mode_macros[] = {{m_delphi, "ZEK_DELPHI"}, {m_tp7, "ZEK_TP"},   {m_objzek, "ZEK_OBJZEK"},
                     {m_mac, "ZEK_MACPAS"},    {m_iso, "ZEK_ISO"}, {m_extpas, "ZEK_EXTENDEDPASCAL"}};
  for (const auto& entry : mode_macros)
    if (switches.contains(entry.mode)) return entry.macro;
  return nullptr;
}

}  // namespace

namespace {

// Applies a change to the active settings, and with also_startup to the
// start-up settings as well.
template <typename F>
void on_settings(bool also_startup, F change) {
  // The change may run twice, so it should act on the settings passed to it and leave out anything
  // that must happen once, such as messages.
  change(active_settings);
  if (also_startup) change(startup_settings);
}

void set_local_switch(tsettings& s, tlocalswitch sw, bool on) {
  if (on)
    s.local_switch_set.include(sw);
  else
    s.local_switch_set.exclude(sw);
}

}  // namespace

// Replaces the mode switches as a whole, so mode switches set singly before are lost, then sets
// the switches and sizes that go with the mode. An unknown name returns false before anything has
// changed.
bool apply_language_mode_name(const std::string& name, bool also_startup) {
  const tlanguagemode* mode = nullptr;
  for (const tlanguagemode& m : language_modes)
    if (name == m.name) mode = &m;
  if (mode == nullptr) return false;
  // Kept for the end, where the macro of the previous mode has to be found after the set itself
  // has been replaced.
  const tmodeswitches old_switches = active_settings.mode_switch_set;
  const tmodeswitches& now = mode->switches;
  active_settings.mode_switch_set = now;
  if (also_startup) startup_settings.mode_switch_set = now;
  // Pending changes are flushed before the mode sets its own values. A pending local switch set or
  // enumeration size left over would replace those values at the next flush.
  apply_pending_switches();
  apply_mode_switch_effects(m_none, also_startup);

  const bool mac = now.contains(m_mac);
  const bool iso_like = now.contains(m_iso) || now.contains(m_extpas);
  const bool delphi = now.contains(m_delphi);
  const bool tp = now.contains(m_tp7);
  on_settings(also_startup, [&](tsettings& s) {
    if (mac || iso_like) {
      s.local_switch_set.include(cs_bitpacking);
      s.local_switch_set.include(cs_check_all_case_coverage);
    }
    if (delphi || tp || mac || iso_like) s.module_switch_set.include(cs_support_goto);
    // Set in both directions: on for DEFAULT, ZEK and OBJZEK, and off for the other modes, even if
    // it was on before.
    set_local_switch(s, cs_pointermath, now.contains(m_zek) || now.contains(m_objzek));
    // TP and Delphi modes use 1 for both sizes, MACPAS takes 2 for enumerations with the built-in
    // set size, and the rest return to the built-in values, so no size survives from the previous
    // mode.
    if (tp || delphi) {
      s.enum_pack_size = 1;
      s.set_alloc_size = 1;
    } else if (mac) {
      s.enum_pack_size = 2;
      s.set_alloc_size = builtin_settings.set_alloc_size;
    } else {
      s.enum_pack_size = builtin_settings.enum_pack_size;
      s.set_alloc_size = builtin_settings.set_alloc_size;
    }
  });
  // Exceptions switched on for the whole compilation hold in every mode of
  // the module; the start-up modes keep what the option gave.
  if (active_settings.global_switch_set.contains(cs_support_exceptions))
    active_settings.mode_switch_set.include(m_except);
  on_settings(also_startup, [&](tsettings& s) {
    if (delphi || tp) s.local_switch_set.include(cs_strict_var_strings);
    if (delphi) {
      s.local_switch_set.include(cs_excessprecision);
      s.local_switch_set.include(cs_openstring);
    }
  });

  // The old macro goes first. On a change from DELPHI to DELPHIUNICODE both are ZEK_DELPHI, and
  // the opposite order would leave it undefined.
  if (const char* old_macro = mode_macro_of(old_switches)) undefine_predefined_macro(old_macro);
  if (const char* new_macro = mode_macro_of(active_settings.mode_switch_set))
    define_predefined_macro(new_macro);
  return true;
}

// Accepts a mode switch name in either case with an optional sign: "class-" becomes CLASS and off,
// while a name without a sign means on. Returns false for an unknown name, before any setting is
// touched.
bool apply_mode_switch_text(const std::string& text, bool also_startup) {
  std::string name = upper_string(text);
  bool on = true;
  if (!name.empty() && (name.back() == '+' || name.back() == '-')) {
    on = name.back() == '+';
    name.pop_back();
  }
  tmodeswitch found = m_none;
  // The position in mode_switch_names is the enumerator's value, so both have to keep the same
  // order.
  for (int32_t k = m_class; k < m_count; ++k) {
    if (name == mode_switch_names[k]) {
      found = static_cast<tmodeswitch>(k);
      break;
    }
  }
  if (found == m_none) return false;
  // None of the targets belongs to the Darwin or iOS families, which alone
  // have the Objective-C runtime and C blocks.
  if (on && (found == m_objectivec1 || found == m_objectivec2 || found == m_blocks)) {
    emit_message_1arg(msg_option_the_feature_is_not_or_not,
                      found == m_blocks ? "Blocks" : "Objective-C");
    // The message is fatal; should a changed message state let it return,
    // the switch stays off.
    throw ECompilerAbort();
  }
  // With also_startup the change starts from the start-up set, because the result is copied back
  // there at the end; switches that were only active would otherwise become start-up switches.
  if (also_startup) active_settings.mode_switch_set = startup_settings.mode_switch_set;
  tmodeswitches& switches = active_settings.mode_switch_set;
  if (on) {
    switches.include(found);
    if (found == m_objectivec2) switches.include(m_objectivec1);
    if (found == m_objectivec1 || found == m_objectivec2) switches.include(m_class);
  } else {
    switches.exclude(found);
    if (found == m_objectivec2) switches.exclude(m_objectivec1);
    // Classes stay on if m_objzek or m_delphi is set, since the modes with those switches include
    // m_class themselves.
    if ((found == m_objectivec1 || found == m_objectivec2) && !switches.contains(m_objzek) &&
        !switches.contains(m_delphi))
      switches.exclude(m_class);
  }
  // Runs before the copy to the start-up settings because it can remove the other string type from
  // the active set, and the copy has to include that.
  apply_mode_switch_effects(found, also_startup);
  if (also_startup) startup_settings.mode_switch_set = active_settings.mode_switch_set;
  return true;
}

// Brings the settings that depend on mode switches in line with the active mode set, which must
// already hold the change. With m_none all groups are worked out again, as after a change of
// language mode; a switch without a group here has no effect.
void apply_mode_switch_effects(tmodeswitch sw, bool also_startup) {
  const bool all = sw == m_none;
  if (all || sw == m_default_ansistring || sw == m_default_unicodestring) {
    const tmodeswitches& mode = active_settings.mode_switch_set;
    if (!mode.contains(m_default_ansistring) && !mode.contains(m_default_unicodestring)) {
      on_settings(also_startup,
                  [](tsettings& s) { s.local_switch_set.exclude(cs_refcountedstrings); });
      undefine_predefined_macro("ZEK_UNICODESTRINGS");
      undefine_predefined_macro("UNICODE");
    } else {
      // The string type just chosen replaces the other one.
      on_settings(also_startup, [sw](tsettings& s) {
        // Applies only if the switch was just turned on. With ANSISTRINGS set, turning on
        // UNICODESTRINGS leaves UNICODESTRINGS alone. With m_none neither test holds, so
        // DELPHIUNICODE keeps both of its string switches, and the test for the macros below then
        // finds the Unicode one.
        if (sw == m_default_ansistring && s.mode_switch_set.contains(m_default_ansistring))
          s.mode_switch_set.exclude(m_default_unicodestring);
        if (sw == m_default_unicodestring && s.mode_switch_set.contains(m_default_unicodestring))
          s.mode_switch_set.exclude(m_default_ansistring);
        s.local_switch_set.include(cs_refcountedstrings);
      });
      // The macros follow the string type also when ANSISTRINGS replaces
      // UNICODESTRINGS.
      if (active_settings.mode_switch_set.contains(m_default_unicodestring)) {
        define_predefined_macro("ZEK_UNICODESTRINGS");
        define_predefined_macro("UNICODE");
      } else {
        undefine_predefined_macro("ZEK_UNICODESTRINGS");
        undefine_predefined_macro("UNICODE");
      }
    }
  }
  if (all || sw == m_default_inline) {
    // Read from the active set for both settings, because a caller changing a single switch
    // updates the start-up mode set only after this function returns.
    const bool inline_on = active_settings.mode_switch_set.contains(m_default_inline);
    on_settings(also_startup,
                [inline_on](tsettings& s) { set_local_switch(s, cs_do_inline, inline_on); });
  }
  if (all || sw == m_systemcodepage) {
    if (active_settings.mode_switch_set.contains(m_systemcodepage)) {
      uint16_t code_page = default_system_code_page;
      // 65001 is accepted without asking codepage_available; another page that is not available is
      // reported and replaced by the built-in source code page.
      if (code_page != 65001 && !codepage_available(code_page)) {
        emit_message_2args(msg_scan_current_system_codepage_is_not_available,
                           std::to_string(code_page),
                           std::to_string(builtin_settings.source_text_code_page));
        code_page = builtin_settings.source_text_code_page;
      }
      on_settings(also_startup, [code_page](tsettings& s) {
        s.source_text_code_page = code_page;
        // The two code page marks exclude each other: choosing the system page drops an explicit
        // choice made earlier.
        s.module_switch_set.exclude(cs_explicit_codepage);
        s.module_switch_set.include(cs_system_codepage);
      });
    } else {
      on_settings(also_startup, [](tsettings& s) {
        // A code page that was given explicitly survives; without one the source text returns to
        // the built-in page.
        s.module_switch_set.exclude(cs_system_codepage);
        if (!s.module_switch_set.contains(cs_explicit_codepage))
          s.source_text_code_page = builtin_settings.source_text_code_page;
      });
    }
  }
}

bool global_directives_allowed() {
  // With no current module global directives are allowed, and the null test has to come first
  // because the second half dereferences the pointer.
  return current_module == nullptr || current_module->global_directives_allowed;
}
